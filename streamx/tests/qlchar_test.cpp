#include "streamx/qlchar.h"

#include <gtest/gtest.h>

using QelCommon::QLChar;

namespace {

using Test = bool (*)(int32_t);
struct Case {
  const char* name;
  Test test;
  int32_t c;
  bool expected;
};

const Case kCases[] = {
    {"isHardBreak", QLChar::isHardBreak, 0x000A, true},
    {"isHardBreak", QLChar::isHardBreak, 0x000C, true},
    {"isHardBreak", QLChar::isHardBreak, 0x2028, true},
    {"isHardBreak", QLChar::isHardBreak, 0x2029, true},
    {"isHardBreak", QLChar::isHardBreak, 0x000D, false},
    {"isHardBreak", QLChar::isHardBreak, 0x000B, false},
    {"isHardBreak", QLChar::isHardBreak, 0xFFFF, false},
    {"isHardBreakOrInvalid", QLChar::isHardBreakOrInvalid, 0x000A, true},
    {"isHardBreakOrInvalid", QLChar::isHardBreakOrInvalid, 0x2029, true},
    {"isHardBreakOrInvalid", QLChar::isHardBreakOrInvalid, 0xFFFF, true},
    {"isHardBreakOrInvalid", QLChar::isHardBreakOrInvalid, 0xFFFE, false},
    {"isHardBreakOrInvalid", QLChar::isHardBreakOrInvalid, 0x000D, false},
    {"isJoiningChar", QLChar::isJoiningChar, 0x200D, true},
    {"isJoiningChar", QLChar::isJoiningChar, 0x2060, true},
    {"isJoiningChar", QLChar::isJoiningChar, 0x200C, false},
    {"isZeroWidthControlCode", QLChar::isZeroWidthControlCode, 0x00AD, false},
    {"isZeroWidthControlCode", QLChar::isZeroWidthControlCode, 0x0020, false},
    {"isZeroWidthControlCode", QLChar::isZeroWidthControlCode, 0x0041, false},
    {"isZeroWidthControlCode", QLChar::isZeroWidthControlCode, 0x3000, false},
    {"isZeroWidthControlCode", QLChar::isZeroWidthControlCode, 0x200B, true},
    {"isZeroWidthControlCode", QLChar::isZeroWidthControlCode, 0xFE0F, true},
    {"isZeroWidthControlCode", QLChar::isZeroWidthControlCode, 0xFE00, true},
    {"isZeroWidthControlCode", QLChar::isZeroWidthControlCode, 0x180B, true},
    {"isZeroWidthControlCode", QLChar::isZeroWidthControlCode, 0xE0100, true},
    {"isZeroWidthControlCode", QLChar::isZeroWidthControlCode, 0xE01EF, true},
    {"isZeroWidthControlCode", QLChar::isZeroWidthControlCode, 0x0007, true},
    {"isZeroWidthControlCode", QLChar::isZeroWidthControlCode, 0x0009, true},
    {"isZeroWidthControlCode", QLChar::isZeroWidthControlCode, 0x200D, true},
    {"isHangingPunctuationEndChar", QLChar::isHangingPunctuationEndChar, 0x3001, true},
    {"isHangingPunctuationEndChar", QLChar::isHangingPunctuationEndChar, 0x3002, true},
    {"isHangingPunctuationEndChar", QLChar::isHangingPunctuationEndChar, 0xFF0C, true},
    {"isHangingPunctuationEndChar", QLChar::isHangingPunctuationEndChar, 0xFF0E, true},
    {"isHangingPunctuationEndChar", QLChar::isHangingPunctuationEndChar, 0x002E, false},
    {"isHangingPunctuationEndChar", QLChar::isHangingPunctuationEndChar, 0xFF0D, false},
    {"isArrow", QLChar::isArrow, 0x218F, false},
    {"isArrow", QLChar::isArrow, 0x2190, true},
    {"isArrow", QLChar::isArrow, 0x21FF, true},
    {"isArrow", QLChar::isArrow, 0x2200, false},
    {"isToneLetters", QLChar::isToneLetters, 0x02E4, false},
    {"isToneLetters", QLChar::isToneLetters, 0x02E5, true},
    {"isToneLetters", QLChar::isToneLetters, 0x02E9, true},
    {"isToneLetters", QLChar::isToneLetters, 0x02EA, false},
    {"isFixedWidthSpaceChar", QLChar::isFixedWidthSpaceChar, 0x1FFF, false},
    {"isFixedWidthSpaceChar", QLChar::isFixedWidthSpaceChar, 0x2000, true},
    {"isFixedWidthSpaceChar", QLChar::isFixedWidthSpaceChar, 0x200A, true},
    {"isFixedWidthSpaceChar", QLChar::isFixedWidthSpaceChar, 0x200B, false},
    {"isFixedWidthSpaceChar", QLChar::isFixedWidthSpaceChar, 0x205F, true},
    {"isFixedWidthSpaceChar", QLChar::isFixedWidthSpaceChar, 0x0020, false},
};

TEST(QLChar, ClassesByCodePoint) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.name << " U+" << std::hex << c.c);
    EXPECT_EQ(c.test(c.c), c.expected);
  }
}

TEST(QLChar, OutOfRangeCodePointsAreNoClass) {
  for (int32_t c : {-1, 0x110000, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(QLChar::isHardBreakOrInvalid(c));
    EXPECT_FALSE(QLChar::isArrow(c));
    EXPECT_FALSE(QLChar::isFixedWidthSpaceChar(c));
  }
}

}  // namespace
