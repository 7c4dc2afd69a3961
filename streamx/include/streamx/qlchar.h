// Character classes for line breaking and text layout.
#pragma once
#include <cstdint>

namespace QelCommon {

class QLChar {
 public:
  QLChar() = default;
  QLChar(const QLChar&) = default;
  QLChar& operator=(const QLChar&) { return *this; }

  static bool isHardBreak(int32_t c);
  static bool isHardBreakOrInvalid(int32_t c);
  static bool isJoiningChar(int32_t c);
  static bool isZeroWidthControlCode(int32_t c);
  static bool isHangingPunctuationEndChar(int32_t c);
  static bool isArrow(int32_t c);
  static bool isToneLetters(int32_t c);
  static bool isFixedWidthSpaceChar(int32_t c);
};

}  // namespace QelCommon
