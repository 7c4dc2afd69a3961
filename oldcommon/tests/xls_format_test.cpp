// Spreadsheet number formats: parsing, section choice, numbers, dates and eras, General and
// Japanese numerals, each against tables of codes and values.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "unicode_print.h"
#include "oldcommon/xlsformatstring.h"

namespace xls_format_test {

using namespace QelCommon;

// Holds what one fmtnum() call left behind: its return code, text and colour. render() fills it,
// shown() keeps only the text, and expectTable() compares it with a table of codes and values.
struct Rendered {
  int16_t result;
  UnicodeString text;
  uint8_t color;
};

// Uses a new engine for each call, so the fill and date settings of one case cannot reach the
// next.
Rendered render(const UnicodeString& code, double value, int width = 100, bool fill = true, bool date1904 = false) {
  XlsFormatString engine;
  engine.setFill(fill);
  engine.setDate1904(date1904 ? 1 : 0);
  CELLV cell;
  cell.type = 1;
  cell.value = value;
  // The starting text and colour are markers. A refused code leaves both alone, which tells it
  // from a valid code that shows nothing: "0 0" leaves "untouched", while "#,###" with 0 gives an
  // empty text.
  Rendered r{0, u"untouched", 0xFF};
  // With no fit test passed, the width alone decides whether the text fits.
  r.result = engine.fmtnum(cell, QLValue(width), code, r.text, r.color, nullptr, QLLength(), 0, 0, nullptr);
  return r;
}

UnicodeString shown(const UnicodeString& code, double value, int width = 100) { return render(code, value, width).text; }

// One row of a table: a format code, the number put through it and the exact text expected.
struct Case {
  const char16_t* code;
  double value;
  const char16_t* text;
};

// Formats at width 100 with fill on. The row count is passed separately because the array arrives
// as a plain pointer.
void expectTable(const Case* cases, size_t n, bool date1904 = false) {
  for (size_t i = 0; i < n; ++i) {
    const Rendered r = render(cases[i].code, cases[i].value, 100, true, date1904);
    EXPECT_EQ(r.text, UnicodeString(cases[i].text)) << UnicodeString(cases[i].code) << " with " << cases[i].value;
  }
}

TEST(XlsFormatTest, SectionsConditionsAndResults) {
  // In these rows a result of 0 or more is the index of the section used, so -1.5 under
  // "0.00;\(0.00\)" gives 1. The result is -1 where the number is shown in General form, -2 where
  // no condition matches and -3 where the value cannot be shown and # fills the width. A refused
  // code also returns 0, and only the untouched text tells it from section 0.
  struct {
    const char16_t* code;
    double value;
    int16_t result;
    const char16_t* text;
  } cases[] = {
      {u"0.00;\\(0.00\\)", -1.5, 1, u"(1.50)"},
      {u"[<0]\\-0;0", -3, 0, u"-3"},
      {u"[<=0]0;0", -3, 0, u"-3"},
      {u"0;0;\\z\\e\\r\\o", 0, 2, u"zero"},
      {u"0;0;\\z\\e\\r\\o", -4, 1, u"4"},
      {u"[>=100]0;[<0]0", 50, -2, u""},
      {u"[>=100]0;0", 50, 1, u"50"},
      {u"[>=100]0;0", 150, 0, u"150"},
      {u"@", 12.5, -1, u"12.5"},
      {u"0 0", 12, 0, u"untouched"},
      {u"0\\ 0", 12, 0, u"1 2"},
      {u"0_)0", 12, 0, u"1 2"},
      {u"[red]0", 1, 0, u"untouched"},
      {u"[Color57]0", 1, 0, u"untouched"},
      {u"[Color0]0", 1, 0, u"untouched"},
      {u"0,", 1234567, 0, u"1235"},
      {u"0,,", 1234567, 0, u"1235,"},
      {u"#,##0", 1234, 0, u"1,234"},
      {u"0;0;0;0;0", 1, 0, u"untouched"},
      {u"0;0;0;0", 1, -1, u"1"},
      {u"[h]:mm", 1.5, 0, u"36:00"},
      {u"[hH]:mm", 1.5, 0, u"36:00"},
      {u"[H]:mm", 1.5, 0, u"untouched"},
      {u"[$abc0", 1, 0, u"untouched"},
      {u"[$abc]0", 1, 0, u"abc1"},
      {u"[$-411]0", 1, 0, u"1"},
      {u"\"unclosed 0", 1, 0, u"untouched"},
      {u"yyyy/m/d", -1, -3, u"#########################################################################"
                            u"###########################"},
      {u"[>=1]0;[>=2]0;[>=3]0", 1, 0, u"untouched"},  // a condition in the third section
      {u"\"a\"0", -2, 0, u"-a2"},                       // the minus sign before a leading literal
      {u"y", 1, 0, u"untouched"},
      {u"yyy", 1, 0, u"untouched"},
  };
  // Both "[<0]\-0" and "[<=0]0" turn -3 into "-3". In the first the minus is the code's own
  // literal and the engine adds none; in the second the engine writes it. For "0,," only one comma
  // scales: 1234567 becomes 1235 and the other comma is printed.
  for (const auto& c : cases) {
    const Rendered r = render(c.code, c.value);
    EXPECT_EQ(r.result, c.result) << UnicodeString(c.code);
    EXPECT_EQ(r.text, UnicodeString(c.text)) << UnicodeString(c.code);
  }
}

TEST(XlsFormatTest, ColoursAndRecords) {
  // Named colours have indexes of their own, while numbered ones are shifted by 7: Color1 gives 8
  // and Color56 gives 63.
  EXPECT_EQ(render(u"[Red]0", 1).color, 122);
  EXPECT_EQ(render(u"[Color56]0", 1).color, 63);
  EXPECT_EQ(render(u"[Color1]0", 1).color, 8);
  EXPECT_EQ(render(u"0;[Blue]0", -1).color, 124);
  EXPECT_EQ(render(u"[Red]0 0", 1).color, 0xFF);  // invalid: colour untouched

  XlsFormatString engine;
  FMT2 f;
  // fmtget() only parses: it returns 1 and fills the record, or returns 0 for a code it refuses.
  ASSERT_EQ(engine.fmtget(u"#,##0.00_);[Red]\\(#,##0.00\\);0;@", f), 1);
  EXPECT_EQ(f.count, 4);
  EXPECT_EQ(f.sections[0].grouping, 1);
  // Counts # and 0 alike, so "#,##0" has four integer places, of which one is a forced zero.
  EXPECT_EQ(f.sections[0].intPlaces, 4);
  EXPECT_EQ(f.sections[0].intZeros, 1);
  EXPECT_EQ(f.sections[0].decPlaces, 2);
  EXPECT_EQ(f.sections[0].scaleCommas, 0);
  EXPECT_EQ(f.sections[0].kind, 1);
  EXPECT_EQ(f.sections[1].color, 122);
  EXPECT_EQ(f.sections[3].kind, 3);
  // The grouping comma is kept as a flag and left out of the pattern, and "_)" has become a quoted
  // space.
  EXPECT_EQ(f.sections[0].pattern, UnicodeString(u"###0.00\" \""));
  EXPECT_EQ(f.sections[1].pattern, UnicodeString(u"\"(\"###0.00\")\""));

  ASSERT_EQ(engine.fmtget(u"[>=-1.5]#\\ ?\?/16", f), 1);
  EXPECT_EQ(f.sections[0].condOp, 1);
  EXPECT_EQ(f.sections[0].condValue, -1.5);
  EXPECT_EQ(f.sections[0].numPlaces, 2);
  EXPECT_EQ(f.sections[0].intPlaces, 1);
  EXPECT_EQ(f.sections[0].denominator, 16);
  EXPECT_EQ(f.sections[0].denPlaces, 2);
  // A second decimal point, or a minus inside the number, makes the whole code invalid.
  EXPECT_EQ(engine.fmtget(u"[>=1.2.3]0", f), 0);
  EXPECT_EQ(engine.fmtget(u"[>=1-2]0", f), 0);
  // The condition passes through single precision.
  ASSERT_EQ(engine.fmtget(u"[<0.1]0", f), 1);
  // The stored limit is about 0.1000000015, so the double 0.1 lies just below it.
  EXPECT_EQ(f.sections[0].condValue, double(0.1f));

  EXPECT_EQ(engine.GetYearBase(), 1900);
  EXPECT_EQ(engine.GetBookVersion(), 0x0800);
  engine.setDate1904(0x10001);  // the low 16 bits
  EXPECT_TRUE(engine.isDate1904());
  EXPECT_EQ(engine.GetYearBase(), 1904);
}

TEST(XlsFormatTest, FillAndText) {
  // The character after * is repeated until the width is reached: "12" takes two of six columns
  // and leaves four dashes. With fill off it is written once.
  EXPECT_EQ(render(u"0*-", 12, 6).text, UnicodeString(u"12----"));
  EXPECT_EQ(render(u"*-0", 12, 6).text, UnicodeString(u"----12"));
  EXPECT_EQ(render(u"0*-", 12, 6, false).text, UnicodeString(u"12-"));
  XlsFormatString engine;
  EXPECT_EQ(engine.FormatString(u"0*-", 12), UnicodeString(u"12-"));
  EXPECT_FALSE(engine.isFill());
  // A wide character takes two columns of the fill.
  EXPECT_EQ(render(u"\"円\"0*x", 12, 6).text, UnicodeString(u"円12xx"));

  CELLV cell;
  cell.text = u"abc";
  UnicodeString out = u"x";
  uint8_t color = 0xFF;
  // The fourth section is the one for text. fmtstr() returns 1 when such a section formats the
  // cell.
  EXPECT_EQ(engine.fmtstr(cell, QLValue(100), u"0;0;0;[Blue]\"t:\"@", out, color), 1);
  EXPECT_EQ(out, UnicodeString(u"t:abc"));
  EXPECT_EQ(color, 124);
  // With no text section the cell's text passes through as it is and the result is 0, yet the
  // colour of the only section still applies.
  EXPECT_EQ(engine.fmtstr(cell, QLValue(100), u"[Green]0", out, color), 0);
  EXPECT_EQ(out, UnicodeString(u"abc"));
  EXPECT_EQ(color, 123);
  engine.setFill(true);
  EXPECT_EQ(engine.fmtstr(cell, QLValue(8), u"@*.", out, color), 1);
  // Three letters and five dots make up the width of 8.
  EXPECT_EQ(out, UnicodeString(u"abc....."));
  // An invalid code gives 0 as well, so the result does not tell it from a code without a text
  // section.
  EXPECT_EQ(engine.fmtstr(cell, QLValue(8), u"0 0", out, color), 0);
}

TEST(XlsFormatTest, Numbers) {
  // Halves round away from zero: 0.125 is 12.5% and shows 13%. A value that rounds to zero loses
  // its sign, so -0.001 gives "0.00". Exponents are settled after rounding: 9.999 becomes 10.00
  // and is then written 1.00E+01. The number of integer places sets the mantissa, so "00.0E+0"
  // writes 5.5 as 55.0E-1.
  const Case cases[] = {
      {u"0.00", 2.345, u"2.35"},
      {u"0.00", -0.001, u"0.00"},
      {u"0.00", -2.345, u"-2.35"},
      {u"#,##0", 1234567, u"1,234,567"},
      {u"000", 5, u"005"},
      {u"0,000", 5, u"0005"},
      {u"0,000", 1234, u"1,234"},
      {u"#,##0", 0, u"0"},
      {u"#,###", 0, u""},
      {u"???.??", 1.5, u"  1.5 "},
      {u"0%", 0.125, u"13%"},
      {u"0.0%", 0.0005, u"0.1%"},
      {u"0.0,", 1234567, u"1234.6"},
      {u"0.00E+00", 12345, u"1.23E+04"},
      {u"0.00E+00", 0.00123, u"1.23E-03"},
      {u"00.0E+0", 5.5, u"55.0E-1"},
      {u"0.00E+00", 9.999, u"1.00E+01"},
      {u"0.00E+00", 0.0099999, u"1.00E-02"},
      {u"0.00E-00", 12345, u"1.23E04"},
      {u"##0.0E+0", 12345, u"123.5E+2"},  // the point stands after the integer places
      {u"#\\ ?/?", 1.75, u"1 3/4"},
      {u"#\\ ?/?", 0.75, u" 3/4"},
      {u"?/?", 1.75, u"7/4"},
      {u"?/16", 0.3, u"5/16"},
      {u"#\\ ?/?", 2, u"2    "},
      {u"#\\ ?\?/??", 3.14159, u"3 15/106"},  // the search ends at the first denominator past 99
      {u"#\\ ?/?", 0.05, u" 1/20"},
      {u"0.00", 5000000000.75, u"5000000000.00"},
      {u"0.00", 1e15, u"1000000000000000.00"},
      {u"#,##0.00", 1234567.891, u"1,234,567.89"},
      {u"0.##", 1.5, u"1.5"},
      {u"0.#", 13, u"13."},
      {u"#.00", 0.5, u".50"},
  };
  // Two rows are easily taken for mistakes. A number as large as 5000000000.75 shows zeros for its
  // decimals, and a single ? in the denominator still allows two digits, as in 1/20.
  expectTable(cases, sizeof cases / sizeof cases[0]);
  // DBNum1 changes the digits and leaves the point in ASCII, while DBNum3 widens the comma too.
  EXPECT_EQ(shown(u"[DBNum1]0.00", 1.5), UnicodeString(u"一.五〇"));
  EXPECT_EQ(shown(u"[DBNum3]#,##0", 1234), UnicodeString(u"１，２３４"));
  // Five digits do not fit four columns, so the result is -3 and the text is one # for each
  // column.
  EXPECT_EQ(render(u"0000", 12345, 4).result, -3);
  EXPECT_EQ(render(u"0000", 12345, 4).text, UnicodeString(u"####"));
  // The text would be three kanji digits, which need six columns.
  EXPECT_EQ(render(u"[DBNum1]000", 1, 5).text, UnicodeString(u"#####"));
}

// Passed to the engine as the context pointer, so that the callback can record what it was given
// and how often it ran.
struct FitRecord {
  int calls = 0;
  UnicodeString text;
  int first = 0;
  int second = 0;
};

// Returning true means the text does not fit. The limit of 4 columns differs on purpose from the
// width of 2 passed to fmtnum(), which shows which of the two decides.
bool tooWideForFour(void* context, const UnicodeString& text, QLLength, int first, int second) {
  auto* r = static_cast<FitRecord*>(context);
  ++r->calls;
  r->text = text;
  r->first = first;
  r->second = second;
  return XlsFormatString::countKetasu(text) > 4;
}

TEST(XlsFormatTest, FitTestDecides) {
  XlsFormatString engine;
  CELLV cell;
  cell.value = 12345;
  UnicodeString out;
  uint8_t color = 0;
  FitRecord r;
  // With a fit test the width alone no longer refuses: the test sees the whole text.
  EXPECT_EQ(engine.fmtnum(cell, QLValue(2), u"0", out, color, tooWideForFour, QLLength(), 7, 9, &r), -3);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.text, UnicodeString(u"12345"));
  EXPECT_EQ(r.first, 7);
  EXPECT_EQ(r.second, 9);
  // The refusal came from the callback, but the number of # signs still follows the width passed
  // in.
  EXPECT_EQ(out, UnicodeString(u"##"));
  cell.value = 123;
  // "123" is wider than 2 columns but within the callback's 4, so it is shown in full.
  EXPECT_EQ(engine.fmtnum(cell, QLValue(2), u"0", out, color, tooWideForFour, QLLength(), 0, 0, &r), 0);
  EXPECT_EQ(out, UnicodeString(u"123"));
  cell.value = 0.5;
  // Times go through the callback as well: "12:00" has five columns and is refused.
  EXPECT_EQ(engine.fmtnum(cell, QLValue(2), u"hh:mm", out, color, tooWideForFour, QLLength(), 0, 0, &r), -3);
  EXPECT_EQ(r.text, UnicodeString(u"12:00"));
  // Kanji digits take two columns each against the width.
  EXPECT_EQ(render(u"[DBNum1]0", 12, 4).text, UnicodeString(u"一二"));
  EXPECT_EQ(render(u"[DBNum1]0", 123, 5).text, UnicodeString(u"#####"));
}

TEST(XlsFormatTest, DatesTimesAndEras) {
  // Whole numbers count days and the fraction is the time, so a value over 86400 is a number of
  // seconds. The 1900 calendar has a 29 February as serial 60, and serial 0 is day 0 of January.
  // Rounding carries upwards: 59.96 seconds with one decimal becomes 01:00.0, and 0.99999999 wraps
  // to 0:00. Serial 32515 is the last day of one era and 32516 the first of the next.
  const Case cases[] = {
      {u"yyyy/m/d", 60, u"1900/2/29"},
      {u"yyyy/m/d", 61, u"1900/3/1"},
      {u"yyyy/m/d", 0, u"1900/1/0"},
      {u"yyyy/mm/dd", 45000, u"2023/03/15"},
      {u"ddd\\ dddd", 1, u"Sun Sunday"},
      {u"aaa\\ aaaa", 61, u"木 木曜日"},
      {u"mmm mmmm mmmmm", 45000, u"untouched"},
      {u"mmm\\ mmmm\\ mmmmm", 45000, u"Mar March M"},
      {u"ggge\"年\"m\"月\"d\"日\"", 32515, u"昭和64年1月7日"},
      {u"ggge\"年\"", 32516, u"平成1年"},
      {u"gge", 4595, u"大1"},
      {u"g", 9856, u"S"},
      {u"rr", 32515, u"昭和64"},
      {u"r", 40000, u"21"},
      {u"h:mm\\ AM/PM", 0.75, u"6:00 PM"},
      {u"h:mm\\ AM/PM", 0, u"12:00 AM"},
      {u"h:mm\\ a/p", 0.5, u"12:00 p"},
      {u"[h]:mm:ss", 1.5, u"36:00:00"},
      {u"[s]", 1.5, u"129600"},
      {u"[ss]", 1.5, u"129600"},
      {u"ss.00", 30.5 / 86400, u"30.50"},
      {u"mm:ss.0", 59.96 / 86400, u"01:00.0"},
      {u"h:mm", 0.99999999, u"0:00"},
      {u"hh:mm:ss", 0.5 + 1.0 / 86400, u"12:00:01"},
      {u"yy", 45000, u"23"},
      {u"[m]", 2.0, u"2880"},
  };
  expectTable(cases, sizeof cases / sizeof cases[0]);
  // 2958465 is 9999/12/31, the last day that can be shown; one more gives -3.
  EXPECT_EQ(render(u"yyyy/m/d", 2958466).result, -3);
  EXPECT_EQ(render(u"yyyy/m/d", 2958465).text, UnicodeString(u"9999/12/31"));
  // Here serial 0 is 1904/1/1, which is 1462 days after the 1900 system's zero: 31053 + 1462 =
  // 32515, the last day of 昭和 again. A negative serial is formatted by its size with a minus in
  // front.
  const Case in1904[] = {
      {u"yyyy/m/d", -1, u"-1904/1/2"},
      {u"yyyy/m/d", 0, u"1904/1/1"},
      {u"ddd", 0, u"Fri"},
      {u"ggge", 31053, u"昭和64"},
      {u"ggge", 31054, u"平成1"},
  };
  expectTable(in1904, sizeof in1904 / sizeof in1904[0], true);
  // Elapsed hours and minutes of late serials stay exact.
  EXPECT_EQ(shown(u"[m]", 1491309), UnicodeString(u"2147484960"));
  EXPECT_EQ(shown(u"[h]", 2000000.5), UnicodeString(u"48000012"));
  EXPECT_EQ(shown(u"[s]", 20000), UnicodeString(u"1728000000"));
}

TEST(XlsFormatTest, GeneralAndKanji) {
  // The width is counted in characters and changes the form. 123.7 in three columns loses its
  // fraction without rounding up, 123456 in five columns becomes 1E+05, and in four not even that
  // fits. The exponent forms of 1e12 and -1e12 differ: 1E+12 but -10E+11.
  struct {
    double value;
    int width;
    const char* text;
  } general[] = {
      {0, 100, "0"},
      {3.14159265358979, 100, "3.14159"},
      {123456789.123, 100, "123456789.123"},
      {1e12, 100, "1E+12"},
      {-1e12, 100, "-10E+11"},
      {0.000123, 100, "0.000123"},
      {1.5e-10, 100, "1.5E-10"},
      {123.7, 3, "123"},
      {123456, 5, "1E+05"},
      {123456, 4, "####"},
      {-0.5, 100, "-0.5"},
      {0.1, 100, "0.1"},
  };
  for (const auto& g : general) {
    std::string text;
    XlsFormatString::ConvGeneral(g.value, text, g.width);
    EXPECT_EQ(text, g.text) << g.value << " in " << g.width;
  }
  std::string text;
  // Five columns leave no room for decimals, so the mantissa 1.5 rounds to 2.
  XlsFormatString::ConvertExponent(1.5e20, text, 5);
  EXPECT_EQ(text, "2E+20");
  // This helper keeps the minus even when the digits round to zero, unlike the full path, where
  // "0.00" shows -0.001 as 0.00. A carry reaches the integer part: -0.999 with two places gives
  // -1.00.
  XlsFormatString::yeFraction(text, -0.001, 0, -0.001, 2);
  EXPECT_EQ(text, "-0.00");
  XlsFormatString::yeFraction(text, -0.5, 0, -0.5, 0);
  EXPECT_EQ(text, "-1");
  XlsFormatString::yeFraction(text, -0.25, 0, -0.25, 1);
  EXPECT_EQ(text, "-0.3");
  XlsFormatString::yeFraction(text, -0.999, 0, -0.999, 2);
  EXPECT_EQ(text, "-1.00");
  // Trailing zeros are dropped here, and the point with them, but the minus stays.
  XlsFormatString::ConvertFltToStr(-0.001, text, 2);
  EXPECT_EQ(text, "-0");

  // Numbers are written with place names instead of digit by digit. DBNum1 leaves out the one
  // before 千 and 百, so 1100 is 千百, but keeps it before 万 and 億; DBNum2 writes it everywhere in
  // these rows, as in 壱阡壱百. Fractions are written digit by digit.
  const Case kanji[] = {
      {u"[DBNum1]General", 1234, u"千二百三十四"},
      {u"[DBNum2]General", 1234, u"壱阡弐百参拾四"},
      {u"[DBNum3]General", 1234, u"千２百３十４"},
      {u"[DBNum1]General", 100000001, u"一億一"},
      {u"[DBNum1]General", 10000, u"一万"},
      {u"[DBNum1]General", 0, u"〇"},
      {u"[DBNum1]General", -5, u"-五"},
      {u"[DBNum1]General", 1100, u"千百"},
      {u"[DBNum2]General", 1100, u"壱阡壱百"},
      {u"[DBNum1]General", 0.25, u"〇.二五"},
      {u"General", 0.25, u"0.25"},
      {u"\"x\"General", -2, u"x-2"},
  };
  expectTable(kanji, sizeof kanji / sizeof kanji[0]);
}

TEST(XlsFormatTest, LongCodes) {
  // A section's compiled pattern holds at most 255 characters; longer ones are refused whole.
  std::u16string longLiteral = u"0\"" + std::u16string(250, u'x') + u"\"";
  // One digit and 250 letters make 251 characters. The pattern, with its two quotes, is 253 long
  // and so still within the limit.
  EXPECT_EQ(render(UnicodeString(longLiteral.c_str()), 7, 300).text.length(), 251);
  std::u16string tooLong = u"0\"" + std::u16string(300, u'x') + u"\"";
  EXPECT_EQ(render(UnicodeString(tooLong.c_str()), 7).result, 0);
  std::u16string zeros(10000, u'0');
  const Rendered r = render(UnicodeString(zeros.c_str()), 7);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.text, UnicodeString(u"untouched"));
  // Four sections of 200 characters or more: over 800 in all, every one within bounds.
  std::u16string four;
  // Three sections of 200 characters, a fourth of 203 and three semicolons make 806 in all, so the
  // limit applies to a section and not to the whole code.
  for (int i = 0; i < 3; ++i) four += (i ? u";" : u"") + std::u16string(200, u'#');
  four += u";\"" + std::u16string(200, u't') + u"\"@";
  XlsFormatString engine;
  FMT2 f;
  ASSERT_EQ(engine.fmtget(UnicodeString(four.c_str()), f), 1);
  EXPECT_EQ(f.sections[2].intPlaces, 200);
  // Zero selects the third section, which holds only # and therefore shows nothing.
  EXPECT_EQ(engine.FormatString(UnicodeString(four.c_str()), 0), UnicodeString(u""));
  // Infinite and undefined numbers fit no placeholder.
  EXPECT_EQ(render(u"0.00", INFINITY, 5).text, UnicodeString(u"#####"));
  EXPECT_EQ(render(u"0.00", 1e300, 5).result, -3);
}

}  // namespace xls_format_test

namespace xls_format_test {

// One CSV record per line; fields may be quoted with doubled quotes inside.
std::vector<std::vector<std::string>> readCsv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    // The file is read in binary mode, so a CRLF line ending leaves its carriage return here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Starts with one field, so a line always gives one field more than it has separating commas:
    // "a,,b" gives three, with the middle one empty.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (quoted) {
        // Inside quotes a doubled quote stands for one, and the second is skipped so that it does
        // not end the field: "a""b" reads as a"b. This test has to come before the one for a
        // closing quote.
        if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          fields.back() += '"';
          ++i;
        } else if (c == '"') {
          quoted = false;
        } else {
          fields.back() += c;
        }
      } else if (c == '"') {
        // Quotes may open anywhere in a field, and a comma inside them is ordinary text. As the
        // input is split by lines first, a quoted field cannot hold a line break.
        quoted = true;
      } else if (c == ',') {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    rows.push_back(fields);
  }
  return rows;
}

// An entry is matched by code and value and replaces the text expected from the CSV file.
struct Divergence {
  const char* code;
  double value;
  const char* ours;  // what the engine writes instead of the spreadsheet program's text
};

// Where LibreOffice's text differs by design: its names and half-day markers follow the
// ja-JP locale, its 1900 calendar has no 29 February and no negative 1904 dates, its
// General shows more digits without the width rules, its exponent groups follow "##0",
// its fractions search every denominator, its DBNum forms differ in the digit 1 and the
// point, a section with a condition keeps no sign of its own there, "0,," scales twice,
// denominators stand left, and seconds are truncated where the engine rounds them. In dates its
// DBNum2 zero is 零 (the engine's digit table has 〇) and its fraction digits are cut from the
// kanji form of the whole fraction (30.25 s as 三十.二十).
const Divergence kDivergences[] = {
    {"[<=0]0;0", -3, "-3"},
    {"[>=1000]#,##0;[<0]\\-0.0;0.00", -2.25, "--2.3"},
    {"0.0,,", 1234567890, "1234567.9,"},
    {"0.00", 5000000000.75, "5000000000.00"},
    {"0,000", 5, "0005"},
    {"00.0E+0", 5.5, "55.0E-1"},
    {"##0.0E+0", 12345, "123.5E+2"},
    {"#\\ ?\?/??", 3.14159, "3 15/106"},
    {"#\\ ?/?", 0.05, " 1/20"},
    {"yyyy/m/d", 60, "1900/2/29"},
    {"ddd\\ dddd", 1, "Sun Sunday"},
    {"ddd\\ dddd", 45000, "Wed Wednesday"},
    {"mmm\\ mmmm\\ mmmmm", 45000, "Mar March M"},
    {"d\\-mmm\\-yy", 45000, "15-Mar-23"},
    {"h:mm\\ AM/PM", 0.75, "6:00 PM"},
    {"h:mm\\ AM/PM", 0, "12:00 AM"},
    {"h:mm:ss\\ AM/PM", 0.5 + 1.0 / 86400, "12:00:01 PM"},
    {"h:mm", 0.99999999, "0:00"},
    {"mm:ss.0", 59.96 / 86400, "01:00.0"},
    {"[DBNum1]General", 1234, "千二百三十四"},
    {"[DBNum3]General", 1234, "千２百３十４"},
    {"[DBNum1]General", 1100, "千百"},
    {"[DBNum2]General", 1100, "壱阡壱百"},
    {"[DBNum1]0", 123, "一二三"},
    {"[DBNum1]0.00", 1.5, "一.五〇"},
    {"General", 3.14159265358979, "3.14159"},
    {"General", 1e12, "1E+12"},
    {"General", -1e12, "-10E+11"},
    {"General", 1.23456789e11, "1.23457E+11"},
    {"General", 1234567.891, "1234567.9"},
    {"?\?/??", 0.6666, " 2/ 3"},
    {"yyyy/m/d\\ hh:mm:ss", 43831.999988, "2020/1/1 23:59:59"},
    {"mmmm", 1, "January"},
    {"hh\\ AM/PM", 0.5, "12 PM"},
    {"[$-411]ggge\"年\"m\"月\"d\"日\"", 1, "明治33年1月1日"},
    {"yyyy/m/d", -1, "-1904/1/2"},
    {"ddd", 0, "Fri"},
    {"[DBNum2]yyyy", 45000, "弐〇弐参"},
    {"[DBNum1]ss.00", 30.25 / 86400, "三十.二五"},
    {"[DBNum1]h:mm\\ AM/PM", 0.75, "六:〇 PM"},
};

void compareWithOracle(const char* file, bool date1904) {
  const auto rows = readCsv(std::string(FORMPEN_TEST_DATA) + "/xlsformat/" + file);
  // readCsv() returns no rows for a file it cannot open, so without this check a missing file
  // would pass with nothing compared.
  ASSERT_GT(rows.size(), 5u) << file;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    const double value = std::strtod(row[1].c_str(), nullptr);
    XlsFormatString engine;
    engine.setDate1904(date1904 ? 1 : 0);
    const UnicodeString ours = engine.FormatString(UnicodeString::fromUTF8(row[0]), value);
    std::string expected = row[2];
    for (const auto& d : kDivergences) {
      // The value is compared with a small tolerance because the CSV holds decimal text while some
      // entries are computed, such as 30.25 / 86400. The tolerance grows with the value, to about
      // 4.5e-8 at 45000. The date system is not part of the match, so an entry applies to both
      // files.
      if (row[0] == d.code && std::fabs(value - d.value) <= 1e-12 * std::fmax(1.0, std::fabs(value))) {
        // Fails once the spreadsheet's text equals the engine's, so that entries which no longer
        // differ are removed from the table.
        EXPECT_NE(expected, d.ours) << "no longer a divergence: " << row[0] << " with " << row[1];
        expected = d.ours;
      }
    }
    EXPECT_EQ(ours, UnicodeString::fromUTF8(expected)) << row[0] << " with " << row[1];
  }
}

TEST(XlsFormatTest, AsShownByLibreOffice) {
  compareWithOracle("formats.csv", false);
  compareWithOracle("formats_1904.csv", true);
}

}  // namespace xls_format_test

namespace xls_format_test {

// Era names and years against ICU's Japanese calendar, every 13 days from March 1900 to 2030,
// and on both sides of each era's change.
TEST(XlsFormatTest, ErasAgreeWithIcu) {
  UErrorCode status = U_ZERO_ERROR;
  // The pattern GGGGy gives the full era name and the year without padding, which is the form that
  // "ggge" writes.
  icu::SimpleDateFormat icuFormat(u"GGGGy", icu::Locale("ja_JP@calendar=japanese"), status);
  ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  // A local time zone could move midnight into the neighbouring day. The formatter takes ownership
  // of the zone object.
  icuFormat.adoptTimeZone(icu::TimeZone::createTimeZone(u"GMT"));
  std::vector<double> serials;
  // Starts at 61, the first day after the 1900 calendar's extra 29 February; earlier serials are
  // one day off from ICU's calendar.
  for (double serial = 61; serial <= 47500; serial += 13) serials.push_back(serial);
  // Each of these is the last day of an era, and the day after it is the first of the next.
  for (double edge : {4594.0, 9855.0, 32515.0, 43585.0}) {
    serials.push_back(edge);
    serials.push_back(edge + 1);
  }
  for (double serial : serials) {
    UnicodeString expected;
    // 25569 is the serial of 1970/1/1, where ICU counts from in milliseconds: serial 25570 gives
    // 86400000.
    icuFormat.format((serial - 25569) * 86400000.0, expected);
    XlsFormatString engine;
    EXPECT_EQ(engine.FormatString(u"ggge", serial), expected) << serial;
    if (serial < 1462) continue;  // before 1904 the 1904 system writes a sign
    engine.setDate1904(1);
    // The same day is 1462 lower in the 1904 system and must give the same era and year.
    EXPECT_EQ(engine.FormatString(u"ggge", serial - 1462), expected) << serial << " in 1904";
  }
}

}  // namespace xls_format_test
