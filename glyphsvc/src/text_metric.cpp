#include "glyphsvc/text_metric.h"

#include "font_entry.h"

namespace QXFontService_NS {

FS_NewTextMetricEx::FS_NewTextMetricEx(const NEWTEXTMETRICEXW& tm)
    : ascent(static_cast<float>(tm.ntmTm.tmAscent)),
      descent(static_cast<float>(tm.ntmTm.tmDescent)),
      internalLeadingA(static_cast<float>(tm.ntmTm.tmInternalLeading) / 2.0f),
      internalLeadingD(static_cast<float>(tm.ntmTm.tmInternalLeading) / 2.0f),
      aveCharWidth(static_cast<float>(tm.ntmTm.tmAveCharWidth)),
      maxCharWidth(static_cast<float>(tm.ntmTm.tmMaxCharWidth)),
      pitchAndFamily(tm.ntmTm.tmPitchAndFamily) {
  for (int i = 0; i < 4; ++i) unicodeSubsetBits[i] = tm.ntmFontSig.fsUsb[i];
  for (int i = 0; i < 2; ++i) codePageBits[i] = tm.ntmFontSig.fsCsb[i];
}

bool FS_NewTextMetricEx::checkUSB(UnicodeSubsetBitFields n) const {
  const int bit = static_cast<int>(n);
  if (bit < 0 || bit > 127) return false;
  return (unicodeSubsetBits[bit / 32] >> (bit % 32)) & 1u;
}

bool FS_NewTextMetricEx::isInUnicodeRange(int code) const {
  if (fontEntry && fontEntry->unicodeRange) return fontEntry->unicodeRange->inRange(code);
  return true;
}

}  // namespace QXFontService_NS
