// Character classes and Unicode ranges.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace QXCommonNS {

using icu::UnicodeString;

class QXChar {
public:
  // ICU's East Asian width (UEastAsianWidth: 0 neutral, 1 ambiguous,
  // 2 halfwidth, 3 fullwidth, 4 narrow, 5 wide).
  static int32_t getEastAsianWidth(UChar32 c);
  // A full-width character: East Asian width fullwidth or wide.
  static bool isZenkaku(UChar32 c) {
    const int32_t w = getEastAsianWidth(c);
    return w == U_EA_FULLWIDTH || w == U_EA_WIDE;
  }
  static bool isAsciiDigit(UChar32 c) { return c >= '0' && c <= '9'; }
  static bool isAsciiLetter(UChar32 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
  static bool isHexDigit(UChar32 c) {
    return isAsciiDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  }
  // The value of a hexadecimal digit; -1 for any other character.
  static int32_t hex2dig(UChar32 c) {
    if (isAsciiDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }
  // Characters that keep their horizontal glyph (set rotated) in vertical
  // text: those whose Unicode vertical orientation is Rotated (Latin,
  // Greek, Cyrillic, digits, most symbols, halfwidth forms), and none of the
  // CJK ideographs, kana, Hangul or fullwidth forms.
  static bool isNoVerticalChar(UChar32 c);
  // A surrogate pair joined; a lone unit given back unchanged.
  static UChar32 UTF16toUChar32(UChar high, UChar low);
  // Opening and closing brackets and quotes (Unicode Ps/Pi and Pe/Pf).
  static bool isOpenParenEtc(UChar32 c);
  static bool isCloseParenEtc(UChar32 c);
  static bool isBullet(UChar32 c);
};

// A set of code-point ranges, as written in CSS unicode-range:
// "U+0000-00FF, U+3000-30FF, U+4E??, U+20AC".
class QXUnicodeRange {
public:
  QXUnicodeRange() = default;
  // Replaces the ranges; false (and no ranges) when the text is malformed.
  bool parseUnicodeRange(const UnicodeString& text);
  bool inRange(UChar32 c) const;
  bool isEmpty() const { return ranges_.empty(); }
  const std::vector<std::pair<UChar32, UChar32>>& getRanges() const { return ranges_; }
  void addRange(UChar32 first, UChar32 last);

private:
  std::vector<std::pair<UChar32, UChar32>> ranges_;
};

}  // namespace QXCommonNS
