// Character classes and Unicode ranges.
#include "corelib/qxchar.h"
#include "char_values.h"

#include <algorithm>

namespace QXCommonNS {

// Answers character questions from ICU properties and a fixed bullet list, and keeps a set of code
// point ranges read from CSS unicode-range text. The character tests hold no state.
// parseUnicodeRange empties the range list, reads the text item by item and hands the bounds to
// addRange, which orders, clips and stores them. inRange then searches that list, so an empty list
// matches nothing.
int32_t QXChar::getEastAsianWidth(UChar32 c) {
  return u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
}

bool QXChar::isNoVerticalChar(UChar32 c) {
  if (c < 0 || c > 0x10FFFF) return false;
  return u_getIntPropertyValue(c, UCHAR_VERTICAL_ORIENTATION) == U_VO_ROTATED;
}

// Without a valid surrogate pair, high comes back unchanged and low is ignored: D83D with DE00
// gives 1F600, but 0041 with 0042 gives 0041.
UChar32 QXChar::UTF16toUChar32(UChar high, UChar low) {
  if (U16_IS_LEAD(high) && U16_IS_TRAIL(low)) return U16_GET_SUPPLEMENTARY(high, low);
  return high;
}

bool QXChar::isOpenParenEtc(UChar32 c) {
  int8_t t = u_charType(c);
  return t == U_START_PUNCTUATION || t == U_INITIAL_PUNCTUATION;
}

bool QXChar::isCloseParenEtc(UChar32 c) {
  int8_t t = u_charType(c);
  return t == U_END_PUNCTUATION || t == U_FINAL_PUNCTUATION;
}

bool QXChar::isBullet(UChar32 c) {
  switch (c) {
    case 0x00B7: case 0x2022: case 0x2023: case 0x2043: case 0x204C: case 0x204D:
    case 0x2219: case 0x25D8: case 0x25E6: case 0x2619: case 0x2765: case 0x2767:
    case 0x29BE: case 0x29BF: case 0x30FB: case 0xFF65:
      return true;
    default:
      return false;
  }
}

void QXUnicodeRange::addRange(UChar32 first, UChar32 last) {
  if (first > last) std::swap(first, last);
  if (first < 0) first = 0;
  if (last > 0x10FFFF) last = 0x10FFFF;
  // Clipping can turn the bounds round when the range lies wholly outside Unicode: 110000 to
  // 110005 now ends at 10FFFF, before its start, and is dropped.
  if (first > last) return;
  ranges_.emplace_back(first, last);
}

namespace {
using chars::hexVal;
using chars::isWhite;
}  // namespace

// A failure at any item also discards the ranges stored before it, and blank text counts as a
// failure.
bool QXUnicodeRange::parseUnicodeRange(const UnicodeString& text) {
  ranges_.clear();
  const int32_t n = text.length();
  int32_t i = 0;
  bool any = false;
  for (;;) {
    while (i < n && isWhite(text.charAt(i))) ++i;
    if (i >= n) break;
    if (any) {
      if (text.charAt(i) != ',') break;
      ++i;
      while (i < n && isWhite(text.charAt(i))) ++i;
    }
    if (i + 1 >= n || (text.charAt(i) != 'U' && text.charAt(i) != 'u') || text.charAt(i + 1) != '+') {
      ranges_.clear();
      return false;
    }
    i += 2;
    UChar32 lo = 0, hi = 0;
    int digits = 0, wild = 0;
    while (i < n && digits < 6 && (hexVal(text.charAt(i)) >= 0 || text.charAt(i) == '?')) {
      UChar c = text.charAt(i);
      if (c == '?') {
        ++wild;
        lo = lo << 4;
        hi = hi << 4 | 0xF;
      } else {
        if (wild) {
          ranges_.clear();
          return false;
        }
        lo = lo << 4 | hexVal(c);
        hi = hi << 4 | hexVal(c);
      }
      ++digits;
      ++i;
    }
    if (digits == 0) {
      ranges_.clear();
      return false;
    }
    if (!wild && i < n && text.charAt(i) == '-') {
      ++i;
      UChar32 end = 0;
      int d2 = 0;
      while (i < n && d2 < 6 && hexVal(text.charAt(i)) >= 0) {
        end = end << 4 | hexVal(text.charAt(i));
        ++d2;
        ++i;
      }
      if (d2 == 0 || end < lo) {
        ranges_.clear();
        return false;
      }
      hi = end;
    }
    if (lo > 0x10FFFF) {
      ranges_.clear();
      return false;
    }
    addRange(lo, hi);
    any = true;
  }
  if (i < n || !any) {
    ranges_.clear();
    return false;
  }
  return true;
}

bool QXUnicodeRange::inRange(UChar32 c) const {
  for (const auto& r : ranges_)
    if (c >= r.first && c <= r.second) return true;
  return false;
}

}  // namespace QXCommonNS
