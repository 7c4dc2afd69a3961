/*
 * Drives the display formatter through patterns for numbers, currency, percent, dates, telephone
 * and postal codes, and compares the results as exact UTF-8 text. The locale table, the settings
 * and ICU's default locale are shared by the whole process, so the fixture resets them around each
 * test. Building a formatter fills the table and an empty locale name; patterns then go through
 * FindPattern, GetPattern or GetAutoFormat. A second fixture swaps in settings held in memory to
 * vary the locale and the user's language, and to check that kept answers equal new ones.
 */
#include "textformat/text_formatter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <unicode/numfmt.h>

#include "gdi/gdi_kept.h"
#include "textformat_test_util.h"

namespace text_formatter_test {

using namespace tftest;
using icu::UnicodeString;

namespace {

using TextFormatter = JapaneseFormats;

TEST_F(TextFormatter, LocaleTableHasJapanWithBackslashYen) {
  const UnicodeString name = CTextFormatter::InitLocaleInfo();
  EXPECT_EQ(S(name), "日本語 (日本)");
  const size_t size = CTextFormatter::GetLocaleTable().size();
  // A second call with the table already filled must return the same name and append no rows.
  EXPECT_EQ(CTextFormatter::InitLocaleInfo(), name);
  EXPECT_EQ(CTextFormatter::GetLocaleTable().size(), size);
  GetTextFormatSettings().SetLocaleName(name);
  const LocaleInfo* ja = nullptr;
  for (const LocaleInfo* info : CTextFormatter::GetLocaleTable()) {
    EXPECT_FALSE(info->m_strLocCodeName.isEmpty());
    // The symbol is written straight into patterns, as in "\#,##0", where a dot of its own could
    // not be told from the decimal point.
    EXPECT_EQ(info->Formats().currencySymbol.indexOf(u'.'), -1) << S(info->m_strLocCodeName);
    if (info->m_strLocCodeName == U("ja-JP")) ja = info;
  }
  // Fatal on purpose: the checks below dereference the row.
  ASSERT_NE(ja, nullptr);
  EXPECT_EQ(S(ja->Formats().currencySymbol), "\\");
  // The ICU pattern keeps the ¤ placeholder; the backslash is stored apart from it, as the symbol.
  EXPECT_EQ(S(ja->Formats().currencyPattern), "¤#,##0");
  EXPECT_TRUE(ja->Formats().currencyFirst);
  CTextFormatter f;
  // Compares pointers: the formatter hands out the table's own row, so such a pointer must not be
  // used after TermLocaleInfo.
  EXPECT_EQ(f.GetCurrentLocaleInfo(), ja);
}

// The table is chosen without making any formats: it must hold exactly the locales
// whose number and currency formats ICU makes as decimal ones, in ICU's order, each
// with the patterns and symbols those formats give.
TEST_F(TextFormatter, LocaleTableIsTheLocalesWithDecimalFormats) {
  // The fixture has dropped the table and no formatter is built here to fill it, so this call must
  // come first.
  CTextFormatter::InitLocaleInfo();
  const auto& table = CTextFormatter::GetLocaleTable();
  int32_t count = 0;
  const icu::Locale* locales = icu::NumberFormat::getAvailableLocales(count);
  size_t at = 0;
  for (int32_t i = 0; i < count; ++i) {
    const icu::Locale& loc = locales[i];
    // Takes locales with a country and no variant: "ja_JP" counts, while plain "ja" and
    // "en_US_POSIX" are passed over.
    if (*loc.getCountry() == 0 || *loc.getVariant() != 0) continue;
    // Two status codes, because an ICU call given a failed status does nothing; with one code a
    // number failure would also stop the currency format from being made.
    UErrorCode st1 = U_ZERO_ERROR, st2 = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> number(icu::NumberFormat::createInstance(loc, st1));
    std::unique_ptr<icu::NumberFormat> currency(icu::NumberFormat::createCurrencyInstance(loc, st2));
    // The cast gives null both for a format that is not decimal and for one that was not created,
    // so the check below covers the two cases.
    auto* n = dynamic_cast<icu::DecimalFormat*>(number.get());
    auto* c = dynamic_cast<icu::DecimalFormat*>(currency.get());
    if (U_FAILURE(st1) || U_FAILURE(st2) || !n || !c) continue;
    // Stops before table[at] could read past the end when the table has too few rows.
    ASSERT_LT(at, table.size()) << loc.getName();
    const LocaleInfo& info = *table[at];
    // A row's id is its position in the table, which is what lets a number from FindPattern be
    // used as an index.
    EXPECT_EQ(info.id, static_cast<int32_t>(at));
    EXPECT_STREQ(info.locale.getName(), loc.getName());
    UnicodeString np, cp;
    n->toPattern(np);
    c->toPattern(cp);
    const LocaleFormats& f = info.Formats();
    EXPECT_EQ(f.numberPattern, np) << loc.getName();
    EXPECT_EQ(f.currencyPattern, cp) << loc.getName();
    EXPECT_EQ(f.decimalSymbol, n->getDecimalFormatSymbols()->getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol))
        << loc.getName();
    EXPECT_EQ(f.groupingSymbol, n->getDecimalFormatSymbols()->getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol))
        << loc.getName();
    // Counts accepted locales only, so the comparison after the loop also catches surplus rows at
    // the end of the table.
    ++at;
  }
  EXPECT_EQ(at, table.size());
}

TEST_F(TextFormatter, GetPatternBuildsFamilies) {
  struct Case { int kind, style, decimals, grouping; const char* pattern; };
  // Grouping picks "#,##0" or "###0", decimals add zeros after a dot, and styles 0 to 3 choose the
  // minus form: "-", brackets, △ or ▲. So {1, 1, 1, 1} gives "#,##0.0", then the same in brackets
  // after the semicolon. Currency adds the symbol to both halves and one locale tag at the end.
  // Kind 4 and style 4 have no pattern here and give an empty string.
  const Case kCases[] = {
      {1, 0, 0, 0, "###0;-###0"},
      {1, 1, 1, 1, "#,##0.0;(#,##0.0)"},
      {1, 0, 2, 1, "#,##0.00;-#,##0.00"},
      {1, 2, 0, 1, "#,##0;△#,##0"},
      {1, 3, 3, 0, "###0.000;▲###0.000"},
      {3, 0, 0, 0, "0%"},
      {3, 0, 2, 0, "0.00%"},
      {2, 0, 0, 1, "\\#,##0;-\\#,##0[日本語 (日本)]"},
      {4, 0, 0, 0, ""},
      {1, 4, 0, 0, ""},
  };
  CTextFormatter f(&clock_);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(S(f.GetPattern(c.kind, c.style, c.decimals, c.grouping)), c.pattern);
  }
}

TEST_F(TextFormatter, CurrencyPatternWithoutMatchingLocaleHasNoSymbolOrTag) {
  CTextFormatter f(&clock_);
  // Set after the constructor, which has already run with the Japanese default: GetPattern looks
  // the name up when it is called, and a name without a row drops symbol and tag instead of
  // failing.
  GetTextFormatSettings().SetLocaleName(U("no such place"));
  EXPECT_EQ(S(f.GetPattern(2, 0, 0, 1)), "#,##0;-#,##0");
}

TEST_F(TextFormatter, FindPatternClassifies) {
  struct Case { const char* pattern; int kind, index, decimals, grouping; };
  // The index depends on the kind: the minus style for numbers, the position in the list of
  // formats for dates, telephone and postal codes. "#,##0;▲#,##0" is therefore kind 1, index 3,
  // and "aK'時'mm'分'" is kind 4, index 10. A tag that names no known locale leaves a plain number
  // pattern.
  const Case kCases[] = {
      {"", 0, 0, 0, 0},
      {"yyyy-MM-dd", 7, 0, 0, 0},
      {"yyyy/MM/dd", 4, 0, 0, 0},
      {"aK'時'mm'分'", 4, 10, 0, 0},
      {"0.0", 1, 0, 1, 0},
      {"#,##0.00;(#,##0.00)", 1, 1, 2, 1},
      {"#,##0;▲#,##0", 1, 3, 0, 1},
      {"0.00%", 3, 0, 2, 0},
      {"#,##0[どこでもない]", 1, 0, 0, 1},
      {"##-####-####", 5, 0, 0, 0},
      {"####-###-####", 5, 6, 0, 0},
      {"###-####", 6, 0, 0, 0},
  };
  CTextFormatter f(&clock_);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern);
    // No expected value is negative, so an output that FindPattern leaves unwritten shows up as
    // -1.
    int32_t index = -1, decimals = -1, loc = -1, grouping = -1;
    EXPECT_EQ(f.FindPattern(U(c.pattern), index, decimals, loc, grouping), c.kind);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(decimals, c.decimals);
    EXPECT_EQ(grouping, c.grouping);
  }
  int32_t index, decimals, loc, grouping;
  // Feeds a built currency pattern back in: its display-name tag must lead to the row of ja-JP,
  // given as an index into the table.
  EXPECT_EQ(f.FindPattern(f.GetPattern(2, 0, 0, 1), index, decimals, loc, grouping), 2);
  EXPECT_EQ(S(CTextFormatter::GetLocaleTable()[loc]->m_strLocCodeName), "ja-JP");
}

// A pattern's kind is kept: a tag names a locale of the table it was read
// with, and no locale while there is no table.
TEST_F(TextFormatter, APatternsKindFollowsTheLocaleTable) {
  CTextFormatter f(&clock_);
  const UnicodeString currency = U("#,##0[ja-JP]"), number = U("#,##0.00");
  int32_t index, decimals, loc = -1, grouping;
  auto currencyKind = [&] { return f.FindPattern(currency, index, decimals, loc, grouping); };
  EXPECT_EQ(currencyKind(), CTextFormatter::kCurrency);
  // Drops the table under a living formatter. FindPattern does not fill it again, so the tag
  // matches nothing and the same pattern counts as a number.
  CTextFormatter::TermLocaleInfo();
  EXPECT_EQ(currencyKind(), CTextFormatter::kNumber);
  CTextFormatter::InitLocaleInfo();
  // Alternates the two patterns so that a remembered answer has to restore all its outputs: the
  // number pattern must put loc back to 0 after the currency pattern set it. As 0 is also a valid
  // row, loc means something for currency only.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(currencyKind(), CTextFormatter::kCurrency);
    EXPECT_EQ(S(CTextFormatter::GetLocaleTable()[loc]->m_strLocCodeName), "ja-JP");
    EXPECT_EQ(f.FindPattern(number, index, decimals, loc, grouping), CTextFormatter::kNumber);
    EXPECT_EQ(decimals, 2);
    EXPECT_EQ(loc, 0);
  }
}

// The minus style comes from the pattern alone: the "(" of a locale tag such as "[日本語 (日本)]"
// is a name, so a currency pattern keeps the style it was made with, grouping or not.
TEST_F(TextFormatter, MinusStyleReadsThePatternNotTheLocaleTag) {
  CTextFormatter f(&clock_);
  // Indexed by minus style.
  const char* const kShown[] = {"-", "(", "△", "▲"};
  const UnicodeString display = U("[日本語 (日本)]");
  for (int kind : {1, 2})
    for (const char* tag : {"display", "code"})
      for (int style = 0; style < 4; ++style)
        for (int grouping : {0, 1}) {
          UnicodeString pattern = f.GetPattern(kind, style, 1, grouping);
          // Only currency patterns carry a tag. The code form has no bracket in it, the display
          // form has, and both must read as the same style.
          if (kind == 2 && std::string(tag) == "code")
            pattern.findAndReplace(display, U("[ja-JP]"));
          SCOPED_TRACE(S(pattern));
          int32_t index = -1, decimals = -1, loc = -1, group = -1;
          EXPECT_EQ(f.FindPattern(pattern, index, decimals, loc, group), kind);
          EXPECT_EQ(index, style);
          EXPECT_EQ(decimals, 1);
          EXPECT_EQ(group, grouping);
          // What the bar does on its next step: rebuild from what it read.
          EXPECT_EQ(S(f.GetPattern(kind, index, decimals, group)), S(f.GetPattern(kind, style, 1, grouping)));
          // GetAutoFormat takes the pattern by reference and may rewrite it, so it gets a copy.
          UnicodeString p = pattern, out;
          f.GetAutoFormat(p, U("-1234.5"), out);
          // rfind with position 0 tests for a prefix. The digits are looked for separately because
          // a currency symbol may stand between: style 2 with grouping gives "△\1,234.5".
          EXPECT_EQ(S(out).rfind(kShown[style], 0), 0u) << S(out);
          EXPECT_NE(S(out).find(grouping ? "1,234.5" : "1234.5"), std::string::npos) << S(out);
        }
  // Formats saved earlier read as they were written.
  struct Stored { const char* pattern; int kind, style, grouping; const char* shown; };
  const Stored kStored[] = {
      {"\\###0.0;-\\###0.0[日本語 (日本)]", 2, 0, 0, "-\\1234.5"},
      {"\\#,##0.0;(\\#,##0.0)[日本語 (日本)]", 2, 1, 1, "(\\1,234.5)"},
      {"\\#,##0.0;▲\\#,##0.0[ja-JP]", 2, 3, 1, "▲\\1,234.5"},
      {"#,##0.0;(#,##0.0)", 1, 1, 1, "(1,234.5)"},
      {"###0.0;△###0.0", 1, 2, 0, "△1234.5"},
  };
  for (const Stored& c : kStored) {
    SCOPED_TRACE(c.pattern);
    int32_t index = -1, decimals = -1, loc = -1, group = -1;
    EXPECT_EQ(f.FindPattern(U(c.pattern), index, decimals, loc, group), c.kind);
    EXPECT_EQ(index, c.style);
    EXPECT_EQ(group, c.grouping);
    EXPECT_EQ(Show(c.pattern, "-1234.5"), c.shown);
  }
}

TEST_F(TextFormatter, AutoFormatTable) {
  struct Case { const char* pattern; const char* value; const char* shown; };
  const Case kCases[] = {
      {"#,##0", "'1234", "1234"},
      {"#,##0", "'", "'"},
      {"#,##0", "12\n34", "12\n34"},
      {"yyyy/MM/dd", "ab\ncd", "ab\ncd"},
      {"#,##0", "+12", "12"},
      {"#,##0", "++12", "++12"},
      {"#,##0", "1234円", "1234円"},
      {"#,##0", "abc", "abc"},
      {"0.0??", "1.5", "1.5  "},
      {"0%", "0.25", "25%"},
      {"0.0?%", "0.125", "12.5 %"},
      {"#,##0.00;-#,##0.00", "-1234.5", "-1,234.50"},
      {"#,##0;(#,##0)", "-1234", "(1,234)"},
      {"#,##0;△#,##0", "-1234", "△1,234"},
      {"\\#,##0;-\\#,##0[日本語 (日本)]", "1234", "\\1,234"},
      // Halves round away from zero; what rounds to zero has no minus sign.
      {"0", "2.5", "3"},
      {"#,##0", "0.5", "1"},
      {"#,##0", "-0.5", "-1"},
      {"#,##0", "-0.4", "0"},
      {"#,##0.0", "-0.04", "0.0"},
      {"#,##0;(#,##0)", "-0.2", "0"},
      {"#,##0", "-0", "0"},
      {"0%", "-0.001", "0%"},
      {"#,##0.00", "2.675", "2.68"},
      {"", "any text", "any text"},
      {"yyyy/MM/dd", "39113.645833333336", "2007/01/31"},
      {"ggge'年'M'月'd'日'", "39113", "平成19年1月31日"},
      {"yyyy/MM/dd H:mm", "0.5", "1900/01/00 12:00"},
      {"yyyy/MM/dd", "not a date", "not a date"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.value);
    EXPECT_EQ(Show(c.pattern, c.value), c.shown);
  }
}

TEST_F(TextFormatter, NumberFormatWritesNormalisedPattern) {
  CTextFormatter f(&clock_);
  UnicodeString pattern = U("#,##0.00[日本語 (日本)]"), out;
  // The pattern is both input and output: the locale tag is stripped from it, and the caller's
  // variable holds the short form afterwards.
  ASSERT_TRUE(f.GetNumberFormat(out, U("1234.5"), pattern, false));
  EXPECT_EQ(S(out), "1,234.50");
  EXPECT_EQ(S(pattern), "#,##0.00");
}

// Values of boxes with different patterns come by turns: each shows as a
// formatter that never saw another pattern shows it, and names its own pattern.
TEST_F(TextFormatter, PatternsUsedByTurnsEachFormatAsAlone) {
  // The patterns differ in decimals, negative half, grouping or tag, so any setting left over from
  // the previous one would change the text.
  const char* const kPatterns[] = {"#,##0", "#,##0.00", "#,##0;(#,##0)", "0.0", "#", "#,##0.00[日本語 (日本)]"};
  const char* const kValues[] = {"1234.5", "-0.5", "2.5", "-1234567.891"};
  CTextFormatter byTurns(&clock_);
  // The second round returns to each pattern after the others have been used, so formats held
  // since the first round are checked too.
  for (int round = 0; round < 2; ++round)
    for (const char* value : kValues)
      for (const char* pattern : kPatterns) {
        SCOPED_TRACE(std::string(pattern) + " / " + value);
        CTextFormatter alone(&clock_);
        // Separate copies, because each call rewrites the pattern it is given.
        UnicodeString p1 = U(pattern), p2 = U(pattern), out1, out2;
        ASSERT_TRUE(alone.GetNumberFormat(out1, U(value), p1, false));
        ASSERT_TRUE(byTurns.GetNumberFormat(out2, U(value), p2, false));
        EXPECT_EQ(S(out2), S(out1));
        EXPECT_EQ(S(p2), S(p1));
      }
}

TEST_F(TextFormatter, NumberDataAndStringData) {
  CTextFormatter f(&clock_);
  int32_t decimals = -1;
  EXPECT_TRUE(f.GetNumberData(decimals, U("12.345")));
  EXPECT_EQ(decimals, 3);
  EXPECT_FALSE(f.GetNumberData(decimals, U("12 34")));
  EXPECT_FALSE(f.GetNumberData(decimals, U("2007/01/31")));
  UnicodeString out;
  // False means that the value is not text: signed and grouped numbers are left to the number
  // formats.
  EXPECT_FALSE(f.GetStringData(out, U("-1,234.5")));
  EXPECT_TRUE(f.GetStringData(out, U("'12")));
  EXPECT_EQ(S(out), "12");
  EXPECT_TRUE(f.GetStringData(out, U("abc")));
  // True with an empty result: text without an apostrophe is reported but not copied out. The "12"
  // from the call before must be gone.
  EXPECT_TRUE(out.isEmpty());
  // A typed date goes to the date formats, not to text.
  EXPECT_FALSE(f.GetStringData(out, U("2007/01/31")));
}

TEST_F(TextFormatter, TelephoneAndPostalCodes) {
  struct Case { const char* pattern; const char* value; const char* shown; };
  // Separators are removed and the digits are padded with zeros on the left to fill the pattern:
  // "12 34" becomes 0000001234 and shows as 00-0000-1234. More digits than places, as 11 for 10,
  // or a character such as 〒 leave the value as typed.
  const Case kCases[] = {
      {"##-####-####", "312345678", "03-1234-5678"},
      {"##-####-####", "0312345678", "03-1234-5678"},
      {"##-####-####", "03-1234-5678", "03-1234-5678"},
      {"(##)####-####", "03 1234 5678", "(03)1234-5678"},
      {"###-####-####", "090(1234)5678", "090-1234-5678"},
      {"##-####-####", "09012345678", "09012345678"},
      {"##-####-####", "12 34", "00-0000-1234"},
      {"###-####", "100-0123", "100-0123"},
      {"###-####", "1000123", "100-0123"},
      {"###-####", "12345678", "12345678"},
      {"###-####", "〒100", "〒100"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.value);
    EXPECT_EQ(Show(c.pattern, c.value), c.shown);
  }
  EXPECT_EQ(S(CTextFormatter::GetTelAndPostNum(U("##-####-####"), U("312345678"), 9)), "03-1234-5678");
}

TEST_F(TextFormatter, ExampleNames) {
  EXPECT_EQ(S(CTextFormatter::GetPatTelNumName(0)), "03-8888-8888  10桁(2-4-4)");
  EXPECT_EQ(S(CTextFormatter::GetPatPostNumName(0)), "100-0123 7桁");
  EXPECT_EQ(S(CTextFormatter::GetPatDateTimeName(3)), "平成19年1月31日");
  // Sample names follow the index that FindPattern reports: 10 is the pattern "aK'時'mm'分'", shown
  // here as an afternoon time.
  EXPECT_EQ(S(CTextFormatter::GetPatDateTimeName(10)), "午後3時30分");
  // An index without a sample gives one space, not an empty string.
  EXPECT_EQ(S(CTextFormatter::GetPatDateTimeName(16)), " ");
}

TEST_F(TextFormatter, QuestionPatternMasks) {
  UnicodeString p = U("0.0??;-0.?"), pos, neg;
  CTextFormatter::CheckQuestionPattern(p, pos, neg);
  EXPECT_EQ(S(p), "0.000;-0.0");
  EXPECT_EQ(S(pos), "0??");
  EXPECT_EQ(S(neg), "?");
}

TEST_F(TextFormatter, BadInputIsShownUnchanged) {
  const std::string big(100000, '7');
  // Grows by eight characters a turn to exactly 10240; the date pattern below grows by eleven and
  // ends at 10241.
  std::string longPattern;
  while (longPattern.size() < 10240) longPattern += "#,##0.00";
  std::string longDate;
  while (longDate.size() < 10240) longDate += "yyyy/MM/dd ";
  struct Case { std::string pattern, value; };
  // Covers oversized values and patterns, unclosed quotes, NaN and serials outside the calendar:
  // 2958466 is the day after 9999/12/31. In each case the expected text is the value itself.
  const Case kCases[] = {
      {"#,##0", big},
      {"0%", big},
      {"##-####-####", big},
      {"yyyy/MM/dd", big},
      {longPattern, "12"},
      {longDate, "39113"},
      {"0'x", "12"},
      {"yyyy'年", "39113"},
      {"ggge'年", "39113"},
      {"#,##0", "NaN"},
      {"yyyy/MM/dd", "NaN"},
      {"yyyy/MM/dd", "1e300"},
      {"yyyy/MM/dd", "-1e300"},
      {"yyyy/MM/dd", "2958466"},
      {"ggge'年'", "-5"},
      {"yyyy/MM/dd", "1900/01/01"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern.substr(0, 20) + " / " + c.value.substr(0, 20));
    EXPECT_EQ(Show(c.pattern.c_str(), c.value.c_str()), c.value);
  }
  CTextFormatter f(&clock_);
  UnicodeString out, p = U(longPattern.c_str());
  // Show discards the return value, so the failure result is checked by calling the functions
  // directly.
  EXPECT_FALSE(f.GetNumberFormat(out, U("12"), p, false));
  EXPECT_FALSE(f.GetDateText(U("yyyy'年"), out, 0));
  EXPECT_FALSE(f.GetTelNumFormat(U(big.c_str()), U("##-####-####"), out));
}

// Plain digits (and whole numbers written with zero decimals) are read without the locale's
// parser: the same number, of the same type, as the parser reads, in locales of other digits
// and separators too; what is no plain number still goes to the parser.
TEST_F(TextFormatter, PlainDigitsParseAsTheLocalesParserReadsThem) {
  CTextFormatter f(&clock_);
  const char* const kLocales[] = {"ja_JP", "en_US", "de_DE", "de_CH", "ar_EG", "hi_IN", "th_TH@numbers=thai"};
  // The same text can mean different numbers: "1.000" is one in en_US but a thousand in de_DE,
  // where the dot groups digits. A shortcut for plain digits has to respect that.
  const char* const kValues[] = {"0", "7", "007", " 42 ", "123456789", "999999999", "000000000",
                                 "1234567890", "12,345", "+5", "-5", "1.5", "4２", "12a",
                                 "100.00000000", "1.000", "1.000000000", "0.0", "7.", ".0", "12.50"};
  for (const char* locale : kLocales) {
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> icuParser(icu::NumberFormat::createInstance(icu::Locale(locale), st));
    ASSERT_TRUE(U_SUCCESS(st)) << locale;
    // A clone has the same settings, yet nothing done to it can disturb the parser that supplies
    // the expected values.
    std::unique_ptr<icu::NumberFormat> ours(icuParser->clone());
    for (const char* value : kValues) {
      SCOPED_TRACE(std::string(locale) + " / " + value);
      UnicodeString text = U(value);
      // Only the reference text is trimmed here; GetNumberParse gets the raw value and must cope
      // with " 42 " by itself.
      text.trim();
      icu::Formattable expected;
      icu::ParsePosition pos(0);
      icuParser->parse(text, expected, pos);
      // ICU stops quietly at the first character it cannot use: "12a" ends at index 2 of 3 without
      // an error, so the end position has to be checked as well.
      const bool whole = pos.getErrorIndex() < 0 && pos.getIndex() == text.length();
      icu::Formattable got;
      const bool read = f.GetNumberParse(U(value), got, *ours);
      if (!whole) {
        // A leading plus is the function's own second try.
        if (!text.startsWith(u"+")) { EXPECT_FALSE(read); }
        // After a partial read the expected value is just the leading part, such as 12 for "12a",
        // and is no use for comparison.
        continue;
      }
      ASSERT_TRUE(read);
      EXPECT_EQ(got.getType(), expected.getType());
      UErrorCode a = U_ZERO_ERROR, b = U_ZERO_ERROR;
      EXPECT_EQ(got.getDouble(a), expected.getDouble(b));
    }
  }
}

}  // namespace

namespace {

// Settings held in memory. The members are public so that a test can plant a locale name or
// language and read back what a formatter's constructor stored.
class Settings : public TextFormatSettings {
public:
  UnicodeString GetLocaleName() const override { return name; }
  void SetLocaleName(const UnicodeString& n) override { name = n; }
  bool IsUserLanguageJapanese() const override { return japanese; }
  UnicodeString name;
  bool japanese = true;
};

class SettingsSeam : public JapaneseFormats {
protected:
  void SetUp() override {
    JapaneseFormats::SetUp();
    // Installed after the base set-up, whose clearing of the locale name therefore goes to the
    // settings that were in place before.
    SetTextFormatSettings(&settings_);
  }
  void TearDown() override {
    // Must come before the base tear-down, which writes to the current settings, and before
    // settings_ is destroyed with the fixture.
    SetTextFormatSettings(nullptr);
    JapaneseFormats::TearDown();
  }
  Settings settings_;
};

TEST_F(SettingsSeam, ChosenLocaleStaysAndGivesItsSymbols) {
  // Locales are chosen by display name, written in the default locale's language, here Japanese.
  // It has to be set before the formatter is built.
  icu::Locale("de", "DE").getDisplayName(settings_.name);
  const UnicodeString chosen = settings_.name;
  CTextFormatter f(&clock_);
  EXPECT_EQ(settings_.name, chosen);
  ASSERT_NE(f.GetCurrentLocaleInfo(), nullptr);
  EXPECT_EQ(S(f.GetCurrentLocaleInfo()->m_strLocCodeName), "de-DE");
  // Values are written with "." and ","; the locale shows its own symbols.
  EXPECT_EQ(Show("#,##0.00", "1,234.5"), "1.234,50");
  EXPECT_EQ(Show("0.0??", "1.5"), "1,5  ");
}

TEST_F(SettingsSeam, EmptyLocaleNameTakesTheDefault) {
  // Building the formatter is the whole action under test: the constructor stores the default's
  // display name in the empty setting.
  CTextFormatter f(&clock_);
  EXPECT_EQ(S(settings_.name), "日本語 (日本)");
}

TEST_F(SettingsSeam, NonJapaneseUserHasNoEraInput) {
  settings_.japanese = false;
  CTextFormatter f(&clock_);
  UnicodeString serial, pattern;
  // The return value is 1 for the refused era date and for the accepted one below, so only the
  // serial tells them apart.
  EXPECT_EQ(f.GetSerialDate(U("H19.01.31"), serial, pattern), 1);
  EXPECT_TRUE(serial.isEmpty());
  EXPECT_EQ(f.GetSerialDate(U("2007/01/31"), serial, pattern), 1);
  EXPECT_FALSE(serial.isEmpty());
  // Sample values of the code examples are blank in these resources.
  EXPECT_TRUE(CTextFormatter::GetPatTelNumName(0).isEmpty());
  EXPECT_EQ(S(CTextFormatter::GetPatTelNumName(7)), " ");
}

// The C or POSIX locale, an unset one or one ICU does not know: the formats
// are those of the program's own, Japanese.
TEST_F(SettingsSeam, NoOrUnknownLocaleMeansJapanese) {
  for (const char* name : {"en_US_POSIX", "", "nonexistent", "xx_YY"}) {
    SCOPED_TRACE(name);
    UErrorCode st = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), st);
    // The order matters: the default locale is changed first, then the table and the stored name
    // are cleared, so that the constructor below works both out again from the new default.
    CTextFormatter::TermLocaleInfo();
    settings_.name.remove();
    CTextFormatter f(&clock_);
    ASSERT_NE(f.GetCurrentLocaleInfo(), nullptr);
    EXPECT_EQ(S(f.GetCurrentLocaleInfo()->m_strLocCodeName), "ja-JP");
    UnicodeString p = U("#,##0"), out;
    EXPECT_TRUE(f.GetAutoFormat(p, U("3600.00000000"), out));
    EXPECT_EQ(S(out), "3,600");
    p = U("ggge'年'M'月'd'日'");
    // Serial 45292 is 2024-01-01, so 45296 is 5 January; Reiwa 1 is 2019, which makes 2024 year 6.
    EXPECT_TRUE(f.GetAutoFormat(p, U("45296"), out));
    EXPECT_EQ(S(out), "令和6年1月5日");
  }
}

}  // namespace


namespace {

// All that GetAutoFormat hands back, including the pattern it may rewrite, so that one comparison
// covers the full answer.
struct AutoAnswer {
  bool ok;
  std::string pattern, out;
  bool operator==(const AutoAnswer&) const = default;
};

AutoAnswer AutoFormatOf(CTextFormatter& f, const char* pattern, const char* value) {
  UnicodeString p = U(pattern), out;
  const bool ok = f.GetAutoFormat(p, U(value), out);
  return {ok, S(p), S(out)};
}

}  // namespace

// One formatter asked again and again, with the user's language changed between the rounds,
// answers (result, shown text and the pattern read back) as a new formatter does.
TEST_F(SettingsSeam, KeptAutoFormatsAnswerAsNewFormatters) {
  const std::pair<const char*, const char*> kCases[] = {
      {"#,##0", "1234"},        {"#,##0", "abc"},          {"0.0??", "1.5"},
      {"yyyy/MM/dd", "39113"},  {"yyyy/MM/dd", "H19.01.31"}, {"ggge'年'M'月'd'日'", "45292"},
      {"", "Formpen sample"},   {"yyyy/MM/dd", "2024-01-05"},  {"#,##0", "'1234"},
  };
  CTextFormatter kept(&clock_);
  // Going back to Japanese at the end catches an answer wrongly kept from the rounds in the other
  // language.
  for (bool japanese : {true, false, true}) {
    settings_.japanese = japanese;
    // An answer is kept at the second request, so a third round is needed to have it served from
    // the store.
    for (int round = 0; round < 3; ++round) {
      for (const auto& [pattern, value] : kCases) {
        SCOPED_TRACE(std::string(pattern) + " / " + value + (japanese ? " ja" : " other"));
        CTextFormatter fresh(&clock_);
        EXPECT_EQ(AutoFormatOf(kept, pattern, value), AutoFormatOf(fresh, pattern, value));
      }
    }
  }
  // The era date is a date for Japanese users only.
  settings_.japanese = true;
  // Heisei 19 is 2007. The answer is saved before the language changes, for the comparison that
  // follows.
  const AutoAnswer ja = AutoFormatOf(kept, "yyyy/MM/dd", "H19.01.31");
  settings_.japanese = false;
  EXPECT_NE(AutoFormatOf(kept, "yyyy/MM/dd", "H19.01.31").out, ja.out);
  EXPECT_EQ(ja.out, "2007/01/31");
}

// A shown format is kept once it is asked for again, and serves the formatter that made it
// only: another one with another locale answers its own way.
TEST_F(SettingsSeam, AShownFormatIsKeptOnceAskedAgainForItsFormatterOnly) {
  // The store is shared with kept drawings and other tests, so it is emptied first and later
  // counts are taken relative to a baseline.
  gdi::dropKeptDrawings();
  CTextFormatter japanese(&clock_);
  const size_t before = gdi::keptTotals().answers;
  const AutoAnswer first = AutoFormatOf(japanese, "#,##0.00", "98765");
  EXPECT_EQ(first.out, "98,765.00");
  EXPECT_EQ(gdi::keptTotals().answers, before);
  EXPECT_EQ(AutoFormatOf(japanese, "#,##0.00", "98765"), first);
  EXPECT_EQ(gdi::keptTotals().answers, before + 1);
  icu::Locale("de", "DE").getDisplayName(settings_.name);
  // Takes its locale from the name just set, while the first formatter goes on answering in the
  // Japanese way.
  CTextFormatter german(&clock_);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(AutoFormatOf(german, "#,##0.00", "98765").out, "98.765,00");
    EXPECT_EQ(AutoFormatOf(japanese, "#,##0.00", "98765"), first);
  }
  EXPECT_EQ(gdi::keptTotals().answers, before + 2);
  // Texts asked for once are not kept.
  for (int i = 0; i < 50; ++i) AutoFormatOf(japanese, "#,##0", std::to_string(100000 + i).c_str());
  // Fifty different values, each asked once, leave the count where it was.
  EXPECT_EQ(gdi::keptTotals().answers, before + 2);
}

}  // namespace text_formatter_test
