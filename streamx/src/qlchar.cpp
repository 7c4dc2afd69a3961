#include "streamx/qlchar.h"

#include <unicode/uchar.h>

namespace QelCommon {

namespace {

// Standard variation selectors (Mongolian free variation selectors and VS1-VS16).
bool isVariationSelector(int32_t c) {
  return (c >= 0x180B && c <= 0x180D) || c == 0x180F || (c >= 0xFE00 && c <= 0xFE0F);
}

// Ideographic variation selectors (VS17-VS256).
bool isIdeographicVariationSelector(int32_t c) { return c >= 0xE0100 && c <= 0xE01EF; }

}  // namespace

bool QLChar::isHardBreak(int32_t c) {
  return c == 0x000A || c == 0x000C || c == 0x2028 || c == 0x2029;
}

bool QLChar::isHardBreakOrInvalid(int32_t c) { return isHardBreak(c) || c == 0xFFFF; }

bool QLChar::isJoiningChar(int32_t c) { return c == 0x200D || c == 0x2060; }

bool QLChar::isZeroWidthControlCode(int32_t c) {
  if (c == 0x00AD) return false;
  if (isVariationSelector(c)) return true;
  if (isIdeographicVariationSelector(c)) return true;
  if (u_iscntrl(c)) return true;
  return !u_isgraph(c) && !u_isblank(c);
}

bool QLChar::isHangingPunctuationEndChar(int32_t c) {
  return c == 0x3001 || c == 0x3002 || c == 0xFF0C || c == 0xFF0E;
}

bool QLChar::isArrow(int32_t c) { return c >= 0x2190 && c <= 0x21FF; }

bool QLChar::isToneLetters(int32_t c) { return c >= 0x02E5 && c <= 0x02E9; }

bool QLChar::isFixedWidthSpaceChar(int32_t c) { return (c >= 0x2000 && c <= 0x200A) || c == 0x205F; }

}  // namespace QelCommon
