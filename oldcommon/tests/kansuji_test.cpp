// Kanji numerals: the three styles by their table, the readable style against ICU's Japanese
// spell-out rules.
#include <gtest/gtest.h>

#include <unicode/rbnf.h>

#include <memory>
#include <string>

#include "fptest/cpu_time.h"
#include "unicode_print.h"
#include "oldcommon/qlutil.h"

namespace kansuji_test {

using namespace QelCommon;

// Checks numeral conversion in three ways: fixed examples, a comparison with ICU over many
// integers, and very long or malformed input. This helper takes null-terminated UTF-16 text and
// fills in the usual letters and units, so a table row or an integer needs few arguments. Texts
// held in a UnicodeString with unusual content go to the library directly.
UnicodeString kansuji(const char16_t* text, const char16_t* style, const char16_t* letters = u"kanji",
                      const char16_t* units = u"") {
  return QLUtil::convertKansuji(text, QLName(style), QLName(letters), units, UnicodeString());
}

TEST(QLUtil, ConvertKansujiStyles) {
  // Digits are grouped by four from the right: 123456789 splits into 1, 2345 and 6789, giving
  // 一億二三四五万六七八九. In the grouping style trailing zero groups vanish (120000 is 一二万), but zeros
  // before a later nonzero digit stay, as in 100000001. The readable style drops zero places
  // instead. A point is a decimal mark once and only after a digit, so .5 and the second point of
  // 1.5.3 keep a full-width point.
  const struct {
    const char16_t* text;
    const char16_t* style;
    const char16_t* letters;
    const char16_t* units;
    const char16_t* expected;
  } cases[] = {
      {u"", u"simple", u"kanji", u"", u""},
      {u"Page 12", u"simple", u"kanji", u"", u"Ｐａｇｅ 一二"},
      {u"2024", u"simple", u"kanji", u"", u"二〇二四"},
      {u"1,234", u"simple", u"kanji", u"", u"一、二三四"},
      {u"3.14", u"simple", u"kanji", u"", u"三・一四"},
      {u".5", u"simple", u"kanji", u"", u"．五"},
      {u"1.5.3", u"simple", u"kanji", u"", u"一・五．三"},
      {u"1.5,3", u"simple", u"kanji", u"", u"一・五，三"},
      {u"a,b.", u"simple", u"kanji", u"", u"ａ，ｂ．"},
      {u"123456789", u"grouping", u"kanji", u"", u"一億二三四五万六七八九"},
      {u"120000", u"grouping", u"kanji", u"", u"一二万"},
      {u"100000000", u"grouping", u"kanji", u"", u"一億"},
      {u"100000001", u"grouping", u"kanji", u"", u"一億〇〇〇〇万〇〇〇一"},
      {u"1,234", u"grouping", u"kanji", u"", u"一二三四"},
      {u"00000", u"grouping", u"kanji", u"", u"〇万〇〇〇〇"},
      {u"0", u"readable", u"kanji", u"", u"〇"},
      {u"007", u"readable", u"kanji", u"", u"七"},
      {u"0.5", u"readable", u"kanji", u"", u"〇・五"},
      {u"00x", u"readable", u"kanji", u"", u"〇ｘ"},
      {u"100010000", u"readable", u"kanji", u"", u"一億一万"},
      {u"12,345", u"readable", u"kanji", u"", u"一万二千三百四十五"},
      {u"1000000001", u"readable", u"kanji", u"", u"十億一"},
      {u"1234", u"readable", u"latin", u"", u"千２百３十４"},
      {u"12", u"simple", u"latin", u"", u"１２"},
      {u"12", u"readable", u"kanji", u"拾", u"拾二"},
      {u"123", u"readable", u"kanji", u"拾", u"百二拾三"},
      {u"2019", u"simple", u"〇壱弐", u"", u"弐〇壱九"},
  };
  for (const auto& c : cases) {
    std::string text;
    // The input is printed as UTF-8, since the failing row could not be told from the result
    // alone.
    EXPECT_EQ(kansuji(c.text, c.style, c.letters, c.units), c.expected) << UnicodeString(c.text).toUTF8String(text);
  }
}

// The readable style beside ICU's Japanese spell-out rules, from 0 to 10^6 and sampled to 10^12.
TEST(QLUtil, ConvertKansujiAgainstIcuSpellout) {
  UErrorCode status = U_ZERO_ERROR;
  icu::RuleBasedNumberFormat icu(icu::URBNF_SPELLOUT, icu::Locale::getJapanese(), status);
  ASSERT_TRUE(U_SUCCESS(status));
  auto compare = [&](int64_t n) {
    UnicodeString expected;
    icu.format(n, expected);
    const std::string digits = std::to_string(n);
    // The helper takes a bare pointer, so the buffer must be terminated. The temporary string
    // lives until the whole expression ends, which covers the call.
    const UnicodeString ours = kansuji(UnicodeString(digits.c_str(), -1, US_INV).getTerminatedBuffer(), u"readable");
    if (ours != expected) {
      std::string a, b;
      ADD_FAILURE() << n << ": " << ours.toUTF8String(a) << " ICU " << expected.toUTF8String(b);
      return false;
    }
    return true;
  };
  int failures = 0;
  // compare returns true on a match, so its negation adds one per mismatch. Stopping at 10 keeps a
  // broken conversion from printing a million messages.
  for (int64_t n = 0; n <= 1000000 && failures < 10; ++n) failures += !compare(n);
  uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 20000 && failures < 10; ++i) {
    // A xorshift generator with a fixed seed yields the same samples on every run. The three
    // shifts must run in this order, and the state must not be zero or it would stay zero.
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    failures += !compare(static_cast<int64_t>(x % 1000000000000ull));
  }
  // Round values whose groups are mostly zeros are unlikely among the samples, and 10^12 itself
  // lies outside the range of the remainder.
  for (int64_t n : {100000000ll, 1000000000000ll, 999999999999ll, 100000010000ll, 200000000002ll})
    failures += !compare(n);
  EXPECT_EQ(failures, 0);
}

TEST(QLUtil, ConvertKansujiLongAndBrokenTexts) {
  const double start = fptest::CpuSeconds();
  UnicodeString million;
  // The digits run from 1 to 9 without a zero, so no place is dropped and the output cannot be
  // shorter than the input. Four digits grow to at most eight characters: four digits, three place
  // marks and one group unit.
  for (int i = 0; i < 1000000; ++i) million.append(static_cast<char16_t>(u'1' + i % 9));
  for (const char16_t* style : {u"simple", u"grouping", u"readable"}) {
    const UnicodeString out = QLUtil::convertKansuji(million, QLName(style), QLName(u"kanji"), u"", u"");
    EXPECT_LE(out.length(), 2 * million.length());
    EXPECT_GE(out.length(), million.length());
  }
  // 60 digits: beyond the last myriad unit the digits are written one by one.
  UnicodeString sixty(u"1");
  for (int i = 0; i < 59; ++i) sixty.append(u'0');
  const UnicodeString big = kansuji(sixty.getTerminatedBuffer(), u"readable");
  // 極 stands for 10^48, so 60 - 48 = 12 digits come before it: the 1 and eleven zeros.
  EXPECT_TRUE(big.startsWith(u"一〇〇〇〇〇〇〇〇〇〇〇極")) << big.length();
  UnicodeString lone(u"1");
  // A low surrogate without its partner must pass through unchanged. It also parts the digits into
  // two numbers, so the result has 一 and 二 rather than 十二.
  lone.append(char16_t(0xDC00)).append(u"2");
  EXPECT_EQ(QLUtil::convertKansuji(lone, QLName(u"readable"), QLName(u"kanji"), u"", u""),
            UnicodeString(u"一") + UnicodeString(char16_t(0xDC00)) + u"二");
  // The limit covers all conversions above and would expose work that grows with the square of the
  // length.
  EXPECT_LT(fptest::CpuSeconds() - start, 20.0);
}

}  // namespace kansuji_test
