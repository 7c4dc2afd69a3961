// Entry points of the text state and text position.
#include <climits>
#include <cmath>

#include "doors.h"
#include "pdfmaker/pl_api.h"

extern "C" {

PL_ERROR pl_SetTextParas(C_Pdf* pdf, PL_OperatorE op, float value) {
  return pdfw_door(pdf, [&](C_Pdf& p) { return p.setTextParameter(op, value); });
}

PL_ERROR pl_TextTo(C_Pdf* pdf, float x, float y) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!p.currentTarget || !p.currentState()) return 0;
    return p.textTo(x, y);
  });
}

PL_ERROR pl_NextLine(C_Pdf* pdf) {
  return pdfw_door(pdf, [](C_Pdf& p) { return p.nextLine(); });
}

PL_ERROR pl_SetTm(C_Pdf* pdf, float a, float b, float c, float d, float e, float f) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!p.currentTarget || !p.currentState()) return 0;
    for (float v : {a, b, c, d, e, f})
      if (!std::isfinite(v)) return p.fail(kErrRange, 24);
    // Text placed through a singular matrix could never be positioned again.
    if (static_cast<double>(a) * d - static_cast<double>(b) * c == 0.0)
      return p.fail(kErrRange, 24);
    p.flipY(&f);
    p.setTextMatrix(MatrixRecord{p.decimalPlaces, a, b, c, d, e, f});
    return 0;
  });
}

PL_ERROR pl_SetNoVertGly(C_Pdf* pdf, bool override, bool value) {
  return pdfw_door(pdf, [&](C_Pdf& p) { return p.setNoVerticalGlyphs(override, value); });
}

PL_ERROR pl_SetVertRotateText(C_Pdf* pdf, const char16_t* text) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!text) return p.fail(kErrEmptyPointer, 52, 20);
    int32_t n = 0;
    while (text[n] != 0 && n < INT32_MAX) ++n;
    return n == 0 ? 0 : p.addRotatedCharacters(UnicodeString(text, n));
  });
}

}  // extern "C"

PL_ERROR pl_SetVertRotateText(C_Pdf* pdf, const UnicodeString& text) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    return text.isEmpty() ? 0 : p.addRotatedCharacters(text);
  });
}
