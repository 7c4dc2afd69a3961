// Character classes for line breaking, East Asian composition and XML names.
#pragma once

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace QelCommon {

using icu::UnicodeString;

class QLChar {
 public:
  QLChar& operator=(const QLChar&) { return *this; }

  static bool isHardBreak(int c);
  static bool isWhitespace(int c);
  static bool isWhitespace(const UnicodeString& s);
  static bool isEmptyOrWhitespace(const UnicodeString& s);
  static bool isCssWhitespace(int c);
  static bool isCssNewline(int c);
  static bool isSpaceChar(int c);
  static bool isFixedWidthSpaceChar(int c);
  static bool isAsciiNoHardBreak(int c);
  static bool isJoiningChar(int c);
  static bool isZeroWidthControlCode(int c);
  static char16_t last(const UnicodeString& s);
  static int last32(const UnicodeString& s);

  static bool isValidChar(int c);
  static bool isNameStartChar(int c);
  static bool isNameChar(int c);
  static bool isNCNameStartChar(int c);
  static bool isNCNameChar(int c);

  static bool isAsciiDigit(int c);
  static bool isAsciiLetter(int c);
  static bool isHexDigit(int c);
  static int hex2dig(int c);

  static UEastAsianWidth getEastAsianWidth(int c);
  static bool isZenkakuAmbiguous(UEastAsianWidth w);
  static bool isZenkaku(UEastAsianWidth w);
  static bool isZenkaku(int c);
  static bool isHankaku(UEastAsianWidth w);
  static bool isHankaku(int c);
  static bool isHankakuChar(int c);
  static bool isHankakuKana(int c);
  static bool isHalf(int c);
  static char16_t toZenkaku(char16_t c);

  static bool isAlphabetic(int c);
  static UCharCategory getCategory(int c);
  static bool isLetter(int c);
  static bool isPunct(int c);
  static bool isPunct(UCharCategory category);
  static bool isSymbol(int c);
  static ULineBreak getLineBreak(int c);
  static bool isOpenParenEtc(int c);
  static bool isCloseParenEtc(int c);
  static bool isZenkakuMidDotEtc(int c);
  static bool isHalfPunct(int c);
  static bool isMathOperator(int c);
  static bool isArrow(int c);
  static bool isToneLetters(int c);
  static bool isArabic(int c);
  static bool isBullet(int c);
  static bool isVariationSelectorCharacter(int c);

  static bool isHangingPunctuationEndChar(int c);
  static bool isFullStopChar(int c);
  static bool isNonStarterJIS(int c);
  static bool isSymbolJIS(int c);
  static bool isNonSeparateChars(int c1, int c2);
};

}  // namespace QelCommon
