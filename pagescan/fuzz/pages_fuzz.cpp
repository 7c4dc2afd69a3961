// Opens the input, begins it and runs every page's pass: Pdf_PageBegin, the
// Pdf_GetContent loop to its end mark, Pdf_PageEnd; in both item modes (the last
// byte's lowest bit picks the display-list mode, its second bit leaves images out, its
// next two the text runs' ordering and fake-bold merging, the fifth reads the form and
// asks for annotations and fields, the sixth for links only), the patterns and soft
// masks the paths name; then the font table, twice.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "pagescan/pdf_api.h"
#include "pagescan/pdf_forms.h"
#include "pagescan/pdf_items.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (4u << 20)) return 0;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  PdfDocTD* doc = nullptr;
  int32_t encrypted = 0;
  PdfOpenOptTD options{};
  options.flags = size > 0 && (data[size - 1] & 1) ? 0x10000000u : 0u;
  const int32_t textFlags = size > 0 ? (data[size - 1] & 4 ? 2 : 0) | (data[size - 1] & 8 ? 8 : 0) : 0;
  const bool forms = size > 0 && (data[size - 1] & 0x10);
  const int32_t formFlags = forms ? (data[size - 1] & 0x20 ? 0x60 : 0x30) : 0;
  if (forms) options.flags |= 1u;
  std::snprintf(options.codeSetName, sizeof options.codeSetName, "UTF-16");
  std::snprintf(options.languageName, sizeof options.languageName, "Japanese");
  const int32_t rc = Pdf_FileOpen(&in, &doc, &options, &encrypted);
  if (doc && (rc == 0 || (rc >= 3100 && rc < 3200)) && Pdf_FileBegin(doc, nullptr) == 0) {
    int32_t pages = 0;
    Pdf_GetPageCount(doc, &pages);
    for (int32_t p = 1; p <= pages && p <= 20; ++p) {
      int32_t number = p;
      Pdf_PageBegin(doc, &number, (size > 0 && (data[size - 1] & 2) ? 0x100 : 0) | textFlags | formFlags);
      PdfItemTD item{};
      int32_t index = 0;
      int32_t patterns[8];
      int32_t patternCount = 0;
      for (int n = 0; n < 200000; ++n) {
        if (Pdf_GetContent(doc, &item, &index) != 0) break;
        if (item.kind == PDF_ITEM_PAGE_END || item.kind == PDF_ITEM_LAST_END) break;
        // The records an item points at must be alive.
        if (item.kind == PDF_ITEM_FIELD && item.body.field.kind == PDF_FIELD_TEXT) {
          const auto* t = static_cast<const PdfTextFieldTD*>(item.body.field.kinds[PDF_FSLOT_TEXT]);
          volatile size_t n = t->V.size() + t->kids.size() + t->attrs.fullName.size();
          (void)n;
        }
        if (item.kind == PDF_ITEM_ANNOT && item.body.annot.subtypes[PDF_SLOT_SHAPE]) {
          const auto* a = static_cast<const PdfAnnotShapeTD*>(item.body.annot.subtypes[PDF_SLOT_SHAPE]);
          volatile size_t n = a->common.contents.size() + a->common.normal.size();
          for (const auto& ap : a->common.normal) n = n + ap.items->size();
          (void)n;
        }
        if (item.kind == PDF_ITEM_PATH) {
          const PdfPathStateTD& st = item.body.path.state;
          if (st.fill.space == 11 && patternCount < 8) patterns[patternCount++] = st.fill.words[0];
          PdfSoftMaskTD mask{};
          Pdf_GetSoftMask(doc, st.words[5], &mask);
        }
      }
      // Each pattern the paths name, selected and handed out.
      for (int32_t k = 0; k < patternCount; ++k) {
        if (Pdf_PatternBegin(doc, patterns[k]) == 0) {
          index = 0;
          for (int n = 0; n < 200000; ++n) {
            if (Pdf_GetContent(doc, &item, &index) != 0) break;
            if (item.kind == 33 || item.kind == PDF_ITEM_PAGE_END || item.kind == PDF_ITEM_LAST_END) break;
          }
        }
        Pdf_PatternEnd(doc);
      }
      Pdf_PageEnd(doc);
      Pdf_PageEnd(doc);
    }
    PdfFontTableTD fonts{};
    Pdf_MakeFontTblData(doc, &fonts);
    Pdf_MakeFontTblData(doc, &fonts);
    Pdf_FileEnd(doc);
  }
  if (doc) Pdf_FileClose(doc);
  return 0;
}
