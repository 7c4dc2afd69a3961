/*
 * Rewrites the numbers in a text with kanji or other digits and turns the remaining printable
 * ASCII into fullwidth forms. convertKansuji cuts the text into runs of digits and commas and
 * hands each to one Converter method, chosen by the style; fractions are written digit by digit in
 * every style. The Converter's letter table is filled once in its constructor, and the methods
 * then find digits, units and punctuation in it by fixed positions.
 */
#include <algorithm>
#include <iterator>
#include <vector>

#include "oldcommon/qlutil.h"

namespace QelCommon {

namespace {

// The positions matter: 0 to 9 are digits, 9 + p is the unit for the power p of ten within a
// group, and 12 + g is the unit of the myriad group g, from 1 to 12.
constexpr char16_t kDefaultLetters[27] = {
    0x3007, 0x4E00, 0x4E8C, 0x4E09, 0x56DB, 0x4E94, 0x516D, 0x4E03, 0x516B, 0x4E5D,  // digits
    0x5341, 0x767E, 0x5343,                                                          // ten, hundred, thousand
    0x4E07, 0x5104, 0x5146, 0x4EAC, 0x5793, 0x79ED, 0x7A63, 0x6E9D, 0x6F97, 0x6B63, 0x8F09, 0x6975,  // myriads
    0x30FB,  // decimal point
    0x3001,  // comma
};
constexpr int kPoint = 25;
constexpr int kComma = 26;
constexpr int kLastMyriad = 24;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
char16_t fullwidth(char16_t c) { return c >= 0x21 && c <= 0x7E ? static_cast<char16_t>(c + 0xFEE0) : c; }

class Converter {
 public:
  // Starts from the defaults and overwrites them. A name other than "latin" or "kanji" is itself
  // the list of digits, zero first, and a short list leaves the remaining defaults.
  // groupingLetters can replace positions 10 to 24, so the point and comma stay.
  Converter(const QLName& letters, const UnicodeString& groupingLetters) {
    std::copy(std::begin(kDefaultLetters), std::end(kDefaultLetters), m_letters);
    const UnicodeString& name = letters.toString();
    if (name == u"latin") {
      for (int d = 0; d < 10; ++d) m_letters[d] = static_cast<char16_t>(0xFF10 + d);
    } else if (name != u"kanji") {
      for (int32_t i = 0; i < name.length() && i < 10; ++i) m_letters[i] = name.charAt(i);
    }
    for (int32_t i = 0; i < groupingLetters.length() && i < 15; ++i) m_letters[10 + i] = groupingLetters.charAt(i);
  }

  char16_t map(char16_t c) const {
    if (c == u',') return m_letters[kComma];
    if (c == u'.') return m_letters[kPoint];
    if (isDigit(c)) return m_letters[c - u'0'];
    return fullwidth(c);
  }

  void simple(const UnicodeString& run, UnicodeString& out) const {
    for (int32_t i = 0; i < run.length(); ++i) out.append(map(run.charAt(i)));
  }

  // Writes each digit and puts a unit after each group of four, so 12345 gives 一万二三四五. Here g
  // counts the groups still to come and r the digits left in the current one.
  void grouping(const std::vector<int>& digits, UnicodeString& out) const {
    const int64_t count = static_cast<int64_t>(digits.size());
    int64_t lastNonZero = -1;
    for (int64_t i = 0; i < count; ++i)
      if (digits[i] != 0) lastNonZero = i;
    int64_t g = (count - 1) / 4;
    int64_t r = (count - 1) % 4;
    for (int64_t i = 0; i < count; ++i) {
      out.append(m_letters[digits[i]]);
      if (r == 0 && g > 0) {
        if (g <= 12) {
          out.append(m_letters[12 + g]);
          // Once a unit is written and only zeros follow, they are dropped: 120000 gives 一二万. A
          // number of zeros alone has no last nonzero digit and is written in full.
          if (lastNonZero >= 0 && lastNonZero <= i) return;
        }
        --g;
      }
      r = r == 0 ? 3 : r - 1;
    }
  }

  // Writes the number as it is read, without zeros and without a one before ten, hundred or
  // thousand. 10203 gives 一万二百三, and 110 gives 百十.
  void readable(const std::vector<int>& all, UnicodeString& out) const {
    size_t start = 0;
    while (start < all.size() && all[start] == 0) ++start;
    if (start == all.size()) {
      out.append(m_letters[0]);
      return;
    }
    const int64_t count = static_cast<int64_t>(all.size() - start);
    int64_t g = (count - 1) / 4;
    int64_t r = (count - 1) % 4;
    size_t i = start;
    if (g > 12) {
      // Beyond the last myriad unit the digits are written one by one, up to its group.
      const int64_t plain = static_cast<int64_t>(r + 1) + (g - 12) * 4;
      for (int64_t n = 0; n < plain; ++n) out.append(m_letters[all[i++]]);
      out.append(m_letters[kLastMyriad]);
      // The plain digits used up group 12 and those above it, so 48 digits remain. With 53 digits,
      // g is 13 and r is 0, and 1 + 4 digits are written plainly.
      g = 11;
      r = 3;
    }
    while (i < all.size()) {
      const int64_t width = r + 1;
      bool nonZero = false;
      for (int64_t p = width - 1; p >= 0; --p) {
        const int d = all[i++];
        if (d == 0) continue;
        nonZero = true;
        if (p == 0) {
          out.append(m_letters[d]);
        } else {
          if (d != 1) out.append(m_letters[d]);
          out.append(m_letters[9 + p]);
        }
      }
      // A group of four zeros writes no myriad unit.
      if (g > 0 && nonZero) out.append(m_letters[12 + g]);
      --g;
      r = 3;
    }
  }

 private:
  char16_t m_letters[27];
};

}  // namespace

UnicodeString QLUtil::convertKansuji(const UnicodeString& text, const QLName& style, const QLName& letters,
                                     const UnicodeString& groupingLetters, const UnicodeString& /*unused*/) {
  const Converter conv(letters, groupingLetters);
  const UnicodeString& styleName = style.toString();
  const bool grouping = styleName == u"grouping";
  const bool readable = styleName == u"readable";
  UnicodeString out;
  const int32_t n = text.length();
  int32_t i = 0;
  while (i < n) {
    const char16_t c = text.charAt(i);
    if (!isDigit(c)) {
      out.append(fullwidth(c));
      ++i;
      continue;
    }
    // The run starts with a digit, so the digit list below is never empty. Commas belong to the
    // run, but only the simple style writes them.
    int32_t j = i;
    while (j < n && (isDigit(text.charAt(j)) || text.charAt(j) == u',')) ++j;
    if (grouping || readable) {
      std::vector<int> digits;
      for (int32_t p = i; p < j; ++p)
        if (isDigit(text.charAt(p))) digits.push_back(text.charAt(p) - u'0');
      if (grouping) conv.grouping(digits, out);
      else conv.readable(digits, out);
    } else {
      conv.simple(UnicodeString(text, i, j - i), out);
    }
    i = j;
    if (i >= n) break;
    if (text.charAt(i) == u'.') {
      out.append(conv.map(u'.'));
      ++i;
      while (i < n && isDigit(text.charAt(i))) out.append(conv.map(text.charAt(i++)));
      // Takes the character after the fraction as plain text. In "1.2.3" the second point
      // therefore becomes a fullwidth full stop, and 3 starts a new run.
      if (i < n) out.append(fullwidth(text.charAt(i++)));
    } else {
      out.append(fullwidth(text.charAt(i++)));
    }
  }
  return out;
}

}  // namespace QelCommon
