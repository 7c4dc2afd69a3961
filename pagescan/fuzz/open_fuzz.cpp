// Opens the input as a document, begins it (with the whole-document walk when the last
// byte is odd), asks the document queries and reads every object of its table.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "../tests/object_walk.h"
#include "pagescan/pdf_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The stream works on its own copy of the input bytes.
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  PdfDocTD* doc = nullptr;
  int32_t encrypted = 0;
  PdfOpenOptTD options{};
  // Empty input keeps flags at 0, since there is no last byte to read.
  options.flags = size > 0 && (data[size - 1] & 1) ? 1u : 0u;
  const int32_t rc = Pdf_FileOpen(&in, &doc, &options, &encrypted);
  // A doc that comes with a code from 3100 to 3199 is queried just like one opened with 0.
  if (doc && (rc == 0 || (rc >= 3100 && rc < 3200))) {
    Pdf_FileBegin(doc, nullptr);
    int32_t pages = 0;
    Pdf_GetPageCount(doc, &pages);
    Pdf_GetPagesNumber(doc, &pages);
    // Page numbers start at 1, while the outline and file indices below start at 0. The caps bound
    // the work when a document claims huge counts.
    for (int32_t p = 1; p <= pages && p <= 50; ++p) {
      PdfPageInfoTD info{};
      Pdf_GetPaperInfo(doc, p, &info);
      Pdf_GetSpecifyPageActions(doc, p);
    }
    PdfInfoTD info;
    Pdf_GetInfoDic(doc, &info);
    int32_t outlines = 0;
    Pdf_GetOutlineCount(doc, &outlines);
    for (int32_t i = 0; i < outlines && i < 100; ++i) {
      PdfOutlineTD o;
      Pdf_GetOutline(doc, &o, i);
    }
    Pdf_GetPDFFileOpenAction(doc);
    PdfEmbedFileListTD files{};
    Pdf_GetEmbedFilesList(doc, &files);
    for (int32_t i = 0; i < files.count && i < 20; ++i) {
      std::ostringstream out;
      Pdf_GetEmbedFileStream(doc, &files.entries[i], &out);
    }
    int32_t n = 0;
    std::istream* s = &in;
    Pdf_CheckHeaderComment(&s, &n);
    Pdf_GetBaseURI(doc, &n);
    size_t objects = 0;
    for (const auto& [gen, map] : doc->xrefTable)
      for (const auto& [num, entry] : map) {
        // Free entries are skipped before the counter moves, so 2000 objects in use are walked.
        if (!entry.inUse || ++objects > 2000) continue;
        pstest::walkObject(doc, num, gen, 10000);
      }
    Pdf_FileEnd(doc);
  }
  // A failed open may still hand out a doc, so closing depends on the pointer and not on rc.
  if (doc) Pdf_FileClose(doc);
  return 0;
}
