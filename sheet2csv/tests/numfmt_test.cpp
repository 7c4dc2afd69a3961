// Number formats: the date and time pass, the engine, Japanese numerals and the
// plain 15-digit form.
#include "support.h"

#include <sheet2csv/numfmt.h>

namespace numfmt_test {

namespace {

using namespace sheet2csv;
using namespace s2ctest;

struct Case {
  const char* code;  // UTF-8
  double value;
  const char* text;  // UTF-8
};

TEST(NumberFormat, RendersThroughBothPasses) {
  const Case cases[] = {
      // the lower-case date and time pass
      {"yyyy/m/d", 45000, "2023/3/15"},
      {"yyyy\"年\"m\"月\"d\"日\"", 45000, "2023年3月15日"},
      {"h:mm:ss", 0.5, "12:00:00"},
      {"[h]:mm", 1.5, "36:00"},
      {"m/d/yy", 36526, "1/1/00"},
      {"ggge\"年\"", 45000, "令和5年"},
      {"ggge\"年\"", 43585, "平成31年"},  // 2019-04-30
      {"ggge\"年\"", 43586, "令和1年"},   // 2019-05-01
      {"[DBNum1]ggge\"年\"m\"月\"d\"日\"", 45000, "令和5年3月15日"},
      {"yyyy/m/d", 73110, "2100/3/1"},    // Gregorian: 2100 is no leap year
      {"yyyy/m/d", 60, "1900/2/29"},
      {"yyyy/m/d", 61, "1900/3/1"},
      {"m\"月\"d\"日\"(aaa)", 45000, "3月15日(水)"},  // every literal is kept
      {"yyyy/mm/dd hh:mm", 45000.75, "2023/03/15 18:00"},
      {"ge.m.d", 45296, "R6.1.5"},
      {"yyyy/m/d;@", 45000, "2023/3/15"},  // the first section only
      // a minute after an hour code, whatever the literals between
      {"[$-411]h\\時mm\\分", 9.0 / 24 + 5.0 / 1440, "9時05分"},
      {"h\"時\"mm\"分\"", 9.0 / 24 + 5.0 / 1440, "9時05分"},
      {"mm:ss", 65.0 / 86400, "01:05"},
      {"yyyy/mm", 45000, "2023/03"},
      // AM/PM as written, 午前/午後 in Japanese; both switch to 12 hours
      {"h:mm\\ AM/PM", 0.75, "6:00 PM"},
      {"午前/午後h:mm", 0.25, "午前6:00"},
      {"午前/午後h:mm", 0.75, "午後6:00"},
      // elapsed counts from the serial's own days; decimals of seconds
      {"[h]:mm:ss", 563137.0 / 24, "563137:00:00"},
      {"[mm]:ss", 1.0 / 24 + 30.0 / 86400, "60:30"},
      {"h:mm:ss.00", 0.5 + 1.25 / 86400, "12:00:01.25"},
      {"mm:ss.0", 65.2 / 86400, "01:05.2"},
      {"h:mm:ss.0", 0.5 - 0.04 / 86400, "12:00:00.0"},  // rounds up into the minute
      // the engine
      {"#,##0", 1234567.4, "1,234,567"},
      {"0.00", -2.375, "-2.38"},
      {"0.00", 2.345, "2.35"},  // on the decimal form the user saw
      {"0%", 0.256, "26%"},
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.00E+00", 0.00012345, "1.23E-04"},
      {"[>=100]\"big\";\"small\"", 150, "big"},
      {"[>=100]\"big\";\"small\"", 5, "small"},
      {"General", 1234567.891, "1234567.891"},
      {"General", 1.23456789E+11, "1.23457E+11"},
      {"General", 0.05, "0.05"},
      {"YYYY/MM/DD", 45000, "2023/03/15"},
      {"0.00", 1e300, "#####"},
      {"#,##0;[Red]-#,##0", -1234, "-1,234"},
      {"#,##0;\\(#,##0\\)", -1234, "(1,234)"},  // a "(" alone is no date text
      {"#,##0;\\(#,##0\\)", 1234, "1,234"},
      {"0.0;-0.0;\"zero\"", 0, "zero"},
      {"# ?/?", 1.5, "1 1/2"},
      {"# ??" "/??", 0.3333333, "  1/3 "},  // split: ??/ would be a trigraph
      {"?/8", 0.25, "2/8"},
      {"# ??0/??0", 1.0 / 3, "   1/3  "},  // the denominator takes all its places
      {"# ??0/??0", 2.75, "2   3/4  "},
      {"# ???" "/???", 0.123, " 100/813"},
      {"0/0", 0.5, "1/2"},
      {"[$円-411]#,##0", 1500, "円1,500"},
      {"#,##0\"円\"", 1500, "1,500円"},
      {"00000", 42, "00042"},
      {"#.##", 3.1, "3.1"},
      {"GGGE\"年\"M\"月\"D\"日\"", 45000, "令和5年3月15日"},
      {"[DBNum1]General", 1234, "一千二百三十四"},
      {"[DBNum1]0", 123, "一二三"},
      {"HH:MM:SS", 0.75, "18:00:00"},
      {"H:MM AM/PM", 0.75, "6:00 PM"},
      {"YYYY-MM-DD", 3e6, "#####"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8(render_number(Sjis(c.code), c.value)), c.text) << c.code << " with " << c.value;
}

TEST(NumberFormat, JapaneseNumerals) {
  EXPECT_EQ(Utf8(kanji_number(1, 1234)), "一千二百三十四");
  EXPECT_EQ(Utf8(kanji_number(1, 10)), "一十");
  EXPECT_EQ(Utf8(kanji_number(1, 105)), "一百五");
  EXPECT_EQ(Utf8(kanji_number(1, 100000000)), "一億");
  EXPECT_EQ(Utf8(kanji_number(1, 2.05)), "二.〇五");
  EXPECT_EQ(Utf8(kanji_number(1, 3.5)), "三.五");
  EXPECT_EQ(Utf8(kanji_number(2, 20000)), "弐萬");
  EXPECT_EQ(Utf8(kanji_two_digits(1, "07")), "〇七");
  EXPECT_EQ(Utf8(kanji_two_digits(1, "40")), "四十");
  EXPECT_EQ(Utf8(kanji_two_digits(1, "12")), "十二");
  EXPECT_EQ(Utf8(kanji_two_digits(1, "25")), "二十五");
  EXPECT_EQ(Utf8(kanji_digits(2, "123")), "壱弐参");
}

TEST(NumberFormat, PlainFifteenDigitForm) {
  const std::pair<double, const char*> cases[] = {
      {0.25, "0.25"}, {0.05, "5.e-002"}, {0.005, "5.e-003"}, {1e20, "1.e+020"}, {1.5e20, "1.5e+020"},
      {3, "3"},       {123, "123"},      {-5.5, "-5.5"},     {0, "0"},         {123456789012345, "123456789012345"},
  };
  for (auto [v, t] : cases) EXPECT_EQ(plain_number(v), t) << v;
}

}  // namespace

}  // namespace numfmt_test
