#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unicode/numfmt.h>
#include <unicode/translit.h>

#include "uicommon/qxm_text.h"

namespace text_helpers_test {

using namespace QXMFCCommon;

namespace {

std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

TEST(Zen2Han, PartCases) {
  EXPECT_EQ(qxm_Zen2Han(char16_t(0xFF21)), u'A');
  EXPECT_EQ(qxm_Zen2Han(char16_t(0xFFE5)), u'\\');
  EXPECT_EQ(qxm_Zen2Han(char16_t(0x201D)), u'"');
  EXPECT_EQ(qxm_Zen2Han(char16_t(0x2019)), u'\'');
  EXPECT_EQ(qxm_Zen2Han(char16_t(0x2018)), u'`');
  EXPECT_EQ(qxm_Zen2Han(char16_t(0xFFE3)), u'~');
  for (char16_t same : {char16_t(0xFF3C), char16_t(0x3042), char16_t(0x0041), char16_t(0xFF5F)})
    EXPECT_EQ(qxm_Zen2Han(same), same);
  UnicodeString s(u"\uFF21\uFF22\u3042\uFF3C\uFFE5\uFF10");
  qxm_Zen2Han(s);
  EXPECT_EQ(s, UnicodeString(u"AB\u3042\uFF3C\\0"));
}

// ICU's transliterator maps the whole block; only the five places where the
// Japanese code page has forms of its own differ.
TEST(Zen2Han, EqualsIcuFullwidthHalfwidthExceptTheFiveCodePagePlaces) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> t(
      icu::Transliterator::createInstance("Fullwidth-Halfwidth", UTRANS_FORWARD, status));
  ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  int differences = 0;
  for (char16_t c = 0xFF01; c <= 0xFF5E; ++c) {
    UnicodeString icu(c);
    t->transliterate(icu);
    ASSERT_EQ(icu.length(), 1);
    char16_t ours = qxm_Zen2Han(c);
    if (ours != icu[0]) {
      ++differences;
      EXPECT_TRUE(c == 0xFF02 || c == 0xFF07 || c == 0xFF3C || c == 0xFF40 || c == 0xFF5E)
          << std::hex << int(c);
      EXPECT_EQ(ours, c);  // left as it is
    }
  }
  EXPECT_EQ(differences, 5);
}

TEST(NumberArea, Lists) {
  struct Case {
    const char16_t* list;
    int n;
    int expected;
  };
  const Case cases[] = {
      {u"1,3,5-7", 6, 1}, {u"1,3,5-7", 4, 0}, {u"1,3,5-7", 1, 1}, {u"1,3,5-7", 7, 1},
      {u"1,3,5-7", 8, 0}, {u" 2 - 4 ", 3, 1}, {u" 2 - 4 ", 5, 0}, {u"-3", 1, 1},
      {u"-3", 4, 0},      {u"10-", 2147483647, 1}, {u"10-", 9, 0}, {u"", 0, 1},
      {u"", 1, 0},        {u"1,,3", 0, 1},  {u"7-2", 5, 0},  {u"7-2", 7, 0},
      {u"12abc", 12, 1},  {u"abc", 0, 1},   {u"+5", 5, 1},   {u"\u3000" u"8\u3000", 8, 1},
      {u"-", 1, 1},       {u"-", 2147483647, 1}, {u"99999999999", 2147483647, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(UnicodeString(c.list)) + " / " + std::to_string(c.n));
    EXPECT_EQ(qxm_IsExistInNumberArea(UnicodeString(c.list), c.n), c.expected);
  }
}

TEST(FormatNumeric, RomanPartCases) {
  EXPECT_EQ(qxm_FormatNumericRoman(1994, u'i'), UnicodeString(u"mcmxciv"));
  EXPECT_EQ(qxm_FormatNumericRoman(4999, u'I'), UnicodeString(u"MMMMCMXCIX"));
  EXPECT_EQ(qxm_FormatNumericRoman(4000, u'i'), UnicodeString(u"mmmm"));
  EXPECT_EQ(qxm_FormatNumericRoman(5000, u'I'), UnicodeString(u"5000"));
  EXPECT_EQ(qxm_FormatNumericRoman(0, u'i'), UnicodeString(u"0"));
  EXPECT_EQ(qxm_FormatNumericRoman(-3, u'I'), UnicodeString(u"-3"));
  EXPECT_EQ(qxm_FormatNumericRoman(14, u'x'), UnicodeString(u"xiv"));  // any other style: lower
}

// ICU's algorithmic numbering systems "romanlow" and "roman".
TEST(FormatNumeric, RomanEqualsIcuNumberingSystems) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> lower(
      icu::NumberFormat::createInstance(icu::Locale("en@numbers=romanlow"), status));
  std::unique_ptr<icu::NumberFormat> upper(
      icu::NumberFormat::createInstance(icu::Locale("en@numbers=roman"), status));
  ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  for (int n = 1; n <= 3999; ++n) {
    UnicodeString l, u;
    lower->format(static_cast<int32_t>(n), l);
    upper->format(static_cast<int32_t>(n), u);
    ASSERT_EQ(qxm_FormatNumericRoman(n, u'i'), l) << n;
    ASSERT_EQ(qxm_FormatNumericRoman(n, u'I'), u) << n;
  }
}

TEST(FormatNumeric, AlphabetPartCases) {
  EXPECT_EQ(qxm_FormatNumericAlphabet(28, u'a'), UnicodeString(u"ab"));
  EXPECT_EQ(qxm_FormatNumericAlphabet(-2, u'A'), UnicodeString(u"-B"));
  EXPECT_EQ(qxm_FormatNumericAlphabet(0, u'A'), UnicodeString(u"0"));
  EXPECT_EQ(qxm_FormatNumericAlphabet(702, u'a'), UnicodeString(u"zz"));
  EXPECT_EQ(qxm_FormatNumericAlphabet(703, u'x'), UnicodeString(u"aaa"));
  EXPECT_EQ(qxm_FormatNumericAlphabet(INT_MIN, u'a'), UnicodeString(u"-fxshrxx"));
}

// openpyxl's column letters are the same bijective base 26.
TEST(FormatNumeric, AlphabetEqualsOpenpyxlColumnLetters) {
  FILE* p = ::popen(
      "/usr/bin/python3 -c 'from openpyxl.utils import get_column_letter as g\n"
      "for n in range(1, 18279): print(g(n))'",
      "r");
  ASSERT_NE(p, nullptr);
  char line[32];
  int n = 0;
  while (std::fgets(line, sizeof line, p)) {
    ++n;
    std::string want(line);
    want.pop_back();
    ASSERT_EQ(utf8(qxm_FormatNumericAlphabet(n, u'A')), want) << n;
    for (char& c : want) c = static_cast<char>(std::tolower(c));
    ASSERT_EQ(utf8(qxm_FormatNumericAlphabet(n, u'a')), want) << n;
  }
  EXPECT_EQ(::pclose(p), 0);
  EXPECT_EQ(n, 18278);
}

}  // namespace text_helpers_test
