/*
 * Converts between number and text forms for page text: full-width to ASCII, page lists such as
 * "1-3,8", and Roman or alphabetic numbering. The functions keep no state beyond constant tables,
 * and the text scanners share one notion of a blank. Input out of range is clamped, passed through
 * or printed in decimal, and none of it raises an error.
 */
#include <climits>
#include <cstdint>

#include <unicode/uchar.h>

#include "uicommon/qxm_text.h"

namespace QXMFCCommon {

namespace {

// The full-width form of each of U+0021..U+007E, by position.
struct WidthTables {
  // Entry i belongs to the ASCII code 0x21 + i: 'A' is 0x41, so entry 32 holds 0xFF21.
  char16_t full[94];
  WidthTables() {
    for (int i = 0; i < 94; ++i) full[i] = static_cast<char16_t>(0x21 + i + 0xFEE0);
    // Where the Japanese code page has its own forms.
    full[0x22 - 0x21] = 0x201D;
    full[0x27 - 0x21] = 0x2019;
    full[0x5C - 0x21] = 0xFFE5;
    full[0x60 - 0x21] = 0x2018;
    full[0x7E - 0x21] = 0xFFE3;
  }
};

const WidthTables& widthTables() {
  static const WidthTables t;
  return t;
}

// Rows are units, tens, hundreds and thousands. The last row stops at four, which sets the limit
// of 4999 in qxm_FormatNumericRoman.
const char* const kRoman[4][10] = {
    {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"},
    {"", "x", "xx", "xxx", "xl", "l", "lx", "lxx", "lxxx", "xc"},
    {"", "c", "cc", "ccc", "cd", "d", "dc", "dcc", "dccc", "cm"},
    {"", "m", "mm", "mmm", "mmmm", "", "", "", "", ""},
};

bool isBlank(char16_t c) { return c == 0x20 || (c >= 0x09 && c <= 0x0D) || u_isUWhiteSpace(c); }

// The leading decimal integer after blanks and a sign; 0 when there is none;
// held within the range of int.
int leadingInt(const UnicodeString& s) {
  int32_t i = 0, n = s.length();
  while (i < n && isBlank(s[i])) ++i;
  bool negative = false;
  if (i < n && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  int64_t v = 0;
  for (; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    v = v * 10 + (s[i] - u'0');
    // Held at each digit, so a long run of digits can't overflow 64 bits. The limit is one above
    // INT_MAX so that a minus sign can still reach INT_MIN.
    if (v > static_cast<int64_t>(INT_MAX) + 1) v = static_cast<int64_t>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  return static_cast<int>(v);
}

UnicodeString trimmed(const UnicodeString& s) {
  int32_t b = 0, e = s.length();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return UnicodeString(s, b, e - b);
}

}  // namespace

char16_t qxm_Zen2Han(char16_t c) {
  const WidthTables& t = widthTables();
  // A character outside the table, such as the ideographic space U+3000, comes back unchanged.
  for (int i = 0; i < 94; ++i)
    if (t.full[i] == c) return static_cast<char16_t>(0x21 + i);
  return c;
}

void qxm_Zen2Han(UnicodeString& text) {
  for (int32_t i = 0; i < text.length(); ++i) {
    char16_t c = text[i];
    char16_t h = qxm_Zen2Han(c);
    // One unit replaces one unit, so the length and the loop index stay valid.
    if (h != c) text.setCharAt(i, h);
  }
}

// Returns 1 when n is in the list, else 0. For "3,5-7,10-" and n = 6, "3" fails and "5-7" matches.
int qxm_IsExistInNumberArea(const UnicodeString& list, int n) {
  int32_t pos = 0;
  for (;;) {
    int32_t comma = list.indexOf(u',', pos);
    bool last = comma < 0;
    int32_t end = last ? list.length() : comma;
    UnicodeString item = trimmed(UnicodeString(list, pos, end - pos));
    int32_t dash = item.indexOf(u'-');
    if (dash < 0) {
      if (n == leadingInt(item)) return 1;
    } else {
      UnicodeString lower(item, 0, dash), upper(item, dash + 1);
      // An open end is filled in: "-5" means 1 to 5, and "10-" means 10 to INT_MAX.
      int lo = lower.isEmpty() ? 1 : leadingInt(lower);
      int hi = upper.isEmpty() ? INT_MAX : leadingInt(upper);
      if (lo <= n && n <= hi) return 1;
    }
    if (last) return 0;
    pos = comma + 1;
  }
}

UnicodeString qxm_FormatNumericRoman(int n, char16_t style) {
  if (n <= 0 || n > 4999) return UnicodeString::fromUTF8(std::to_string(n));
  std::string s;
  // One table entry for each decimal digit: 1994 gives "m", "cm", "xc", "iv".
  s += kRoman[3][n / 1000];
  s += kRoman[2][n / 100 % 10];
  s += kRoman[1][n / 10 % 10];
  s += kRoman[0][n % 10];
  if (style == u'I')
    for (char& c : s) c = static_cast<char>(c - 'a' + 'A');
  return UnicodeString::fromUTF8(s);
}

UnicodeString qxm_FormatNumericAlphabet(int n, char16_t style) {
  if (n == 0) return UnicodeString(u"0");
  // In 64 bits so that INT_MIN has an absolute value.
  int64_t m = n < 0 ? -static_cast<int64_t>(n) : n;
  UnicodeString letters;
  while (m > 0) {
    // These digits run from 1 to 26 with no zero, hence the m - 1. For 28, d is 1 ('b') and m
    // becomes 1, which gives 'a': the result is "ab".
    int64_t d = (m - 1) % 26;
    letters.insert(0, static_cast<char16_t>((style == u'A' ? u'A' : u'a') + d));
    m = (m - 1) / 26;
  }
  if (n < 0) letters.insert(0, u'-');
  return letters;
}

}  // namespace QXMFCCommon
