// Page label ranges and the catalog's /PageLabels number tree.
#include "doors.h"
#include "pdfmaker/pl_api.h"

void C_Pdf::addPageLabel(int32_t firstPage, int32_t style, const UnicodeString& prefix,
                         int32_t firstNumber) {
  if (style == PL_LABEL_NONE && prefix.isEmpty()) return;
  pageLabels[firstPage] = PageLabelRange{firstPage, style, prefix, firstNumber};
}

int32_t C_Pdf::writePageLabels() {
  if (pageLabels.empty()) return 0;
  // The number tree has to start at the first page.
  if (pageLabels.begin()->first != 0) pageLabels[0] = PageLabelRange{0, 0, UnicodeString(), 1};
  static const char* const kStyles[] = {nullptr, "D", "R", "r", "A", "a"};
  bool written = false;
  for (const auto& [index, range] : pageLabels) {
    if (index > pagesBegun - 1) break;
    if (int32_t e = putRaw(written ? "\n" : "/PageLabels\n<< /Nums [")) return e;
    written = true;
    if (int32_t e = putInt(index)) return e;
    if (int32_t e = putToken("<<")) return e;
    // Styles outside the known five write no /S, as style 0.
    if (range.style >= 1 && range.style <= 5) {
      if (int32_t e = putName("S")) return e;
      if (int32_t e = putName(kStyles[range.style])) return e;
    }
    if (int32_t e = putTextEntry(range.prefix, "P", 'c')) return e;
    if (range.firstNumber != 1) {
      if (int32_t e = putName("St")) return e;
      if (int32_t e = putInt(range.firstNumber)) return e;
    }
    if (int32_t e = putToken(">>")) return e;
  }
  if (written)
    if (int32_t e = putRaw(" ] >>\n")) return e;
  return 0;
}

extern "C" PL_ERROR pl_PutPageLabelOpt(C_Pdf* pdf, int32_t firstPage, PL_PageLabelE style,
                                       const char16_t* prefix, int32_t firstNumber) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    UnicodeString text;
    if (prefix) text = UnicodeString(prefix);
    p.addPageLabel(firstPage, style, text, firstNumber);
    return 0;
  });
}
