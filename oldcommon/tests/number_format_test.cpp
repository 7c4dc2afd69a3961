// Number labels by format token: decimal, alphabetic and roman against xsltproc's xsl:number,
// the other styles by their table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fptest/cpu_time.h"
#include "fptest/run_command.h"
#include "unicode_print.h"
#include "oldcommon/qlutil.h"

namespace number_format_test {

using namespace QelCommon;

UnicodeString fmt(int32_t n, const char16_t* format, const char16_t* sep = u"", int32_t size = 0,
                  const char16_t* lang = nullptr) {
  // A null language becomes a default QLLang, which differs from any named language in the style
  // table below.
  return QLUtil::formatNumber(n, format, sep, size, lang ? QLLang(UnicodeString(lang)) : QLLang(), 0);
}

std::string utf8(const UnicodeString& s) {
  // toUTF8String appends to the string it is given, so it has to start empty.
  std::string out;
  return s.toUTF8String(out);
}

TEST(QLUtil, ToString) {
  EXPECT_EQ(QLUtil::toString(0), u"0");
  // Written as a subtraction because 2147483648 does not fit an int and so cannot simply be
  // negated.
  EXPECT_EQ(QLUtil::toString(-2147483647 - 1), u"-2147483648");
  EXPECT_EQ(QLUtil::toString(1.5), u"1.5");
  EXPECT_EQ(QLUtil::toString(100000.0), u"100000");
  // Doubles change to exponent form as %g does with six digits: 100000 is still written out and
  // 1000000 is not, 0.0001 is and 0.00001 is not.
  EXPECT_EQ(QLUtil::toString(1000000.0), u"1e+06");
  EXPECT_EQ(QLUtil::toString(0.0001), u"0.0001");
  EXPECT_EQ(QLUtil::toString(0.00001), u"1e-05");
}

// Every label of 1 to 3999 in seven formats, with and without grouping, as xsltproc writes them.
TEST(QLUtil, FormatNumberAgainstXsltproc) {
  ASSERT_TRUE(fptest::HaveCommand("xsltproc")) << "setup installs xsltproc";
  // The process number in the name keeps test processes that run side by side out of each other's
  // files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("oldcommon_xsl_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    // The block closes the file, and so writes it out completely, before xsltproc reads it.
    std::ofstream doc(dir / "n.xml");
    doc << "<r>";
    // The elements carry no data. They only make the for-each run 3999 times, with position()
    // counting from 1 to 3999.
    for (int i = 0; i < 3999; ++i) doc << "<n/>";
    doc << "</r>";
  }
  const char* formats[] = {"1", "01", "001", "a", "A", "i", "I"};
  {
    std::ofstream xsl(dir / "n.xsl");
    xsl << "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
           "<xsl:output method='text' encoding='UTF-8'/><xsl:template match='/'>";
    // Prints one line per number: for each format first the ungrouped run, then the grouped one.
    // The comparison below reads the lines in this order, so the two nests of loops must stay
    // alike.
    for (const char* f : formats)
      for (int g = 0; g < 2; ++g)
        xsl << "<xsl:for-each select='/r/n'><xsl:number value='position()' format='" << f << "'"
            << (g ? " grouping-separator=',' grouping-size='3'" : "") << "/><xsl:text>&#10;</xsl:text>"
            << "</xsl:for-each>";
    xsl << "</xsl:template></xsl:stylesheet>";
  }
  const fptest::CommandOutput out =
      fptest::RunCommand("xsltproc '" + (dir / "n.xsl").string() + "' '" + (dir / "n.xml").string() + "'");
  // Removed before the result is checked, because a failing ASSERT leaves the test at once and
  // would leave the folder behind.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(out.ok());
  std::istringstream lines(out.text);
  int compared = 0;
  for (const char* f : formats)
    for (int g = 0; g < 2; ++g)
      for (int n = 1; n <= 3999; ++n) {
        std::string expected;
        // Output that ends too early stops the test here instead of comparing against empty lines.
        ASSERT_TRUE(std::getline(lines, expected));
        // The format strings are plain ASCII; -1 means that they end at their null character. A
        // size of 0 goes with the empty separator in the ungrouped run.
        const UnicodeString ours = QLUtil::formatNumber(n, UnicodeString(f, -1, US_INV), g ? u"," : u"", g ? 3 : 0,
                                                        QLLang(), 0);
        ASSERT_EQ(utf8(ours), expected) << f << " grouping " << g << " n " << n;
        ++compared;
      }
  // 7 formats, 2 groupings and 3999 numbers make 55986 comparisons.
  EXPECT_EQ(compared, 7 * 2 * 3999);
}

TEST(QLUtil, FormatNumberStyles) {
  const struct {
    // A number that a style cannot write falls back to digits: 0 as "a" gives "0" and 4000 as "i"
    // gives "4000". The digits follow the token's script, so a fullwidth roman token writes 4000
    // in fullwidth digits.
    int32_t n;
    // Characters around the first token are kept: 28 with "(a)" gives "(ab)". With "1.a" only the
    // "1" is replaced, so 4 gives "4.a".
    const char16_t* format;
    const char16_t* sep;
    // Grouping needs both a separator and a size other than 0. The sign of the size is ignored:
    // 1234567 with "." and -3 gives "1.234.567".
    int32_t size;
    // The language picks the alphabet, and the match is exact: for 27, "de" has a further letter
    // "ß", while "de-DE" starts over with "aa".
    const char16_t* lang;
    // Letters count without a zero: 702 is 26 * 26 + 26 and gives "ZZ", and 703 is the first label
    // of three letters, "AAA".
    const char16_t* expected;
  } cases[] = {
      {5, u"", u",", 3, nullptr, u"5"},
      {1234567, u"1", u",", 3, nullptr, u"1,234,567"},
      {1234567, u"1", u"", 3, nullptr, u"1234567"},
      {1234567, u"1", u",", 0, nullptr, u"1234567"},
      {1234567, u"1", u".", -3, nullptr, u"1.234.567"},
      {-123, u"1", u",", 3, nullptr, u"-,123"},
      {7, u"001", u"", 0, nullptr, u"007"},
      {1234, u"001", u"", 0, nullptr, u"1234"},
      {7, u"01", u",", 1, nullptr, u"0,7"},
      {28, u"(a)", u"", 0, nullptr, u"(ab)"},
      {0, u"a", u"", 0, nullptr, u"0"},
      {-3, u"a", u"", 0, nullptr, u"0"},
      {27, u"a", u"", 0, u"de", u"ß"},
      {27, u"a", u"", 0, u"de-DE", u"aa"},
      {2, u"A", u"", 0, u"ru", u"Б"},
      {21, u"A", u"", 0, u"fi", u"AA"},
      {2, u"Α", u"", 0, nullptr, u"Β"},
      {25, u"α", u"", 0, u"el", u"αα"},
      {5, u"а", u"", 0, u"uk", u"ѓ"},
      {702, u"A", u"", 0, nullptr, u"ZZ"},
      {703, u"A", u"", 0, nullptr, u"AAA"},
      {3999, u"i", u"", 0, nullptr, u"mmmcmxcix"},
      {4000, u"i", u"", 0, nullptr, u"4000"},
      {0, u"I", u"", 0, nullptr, u"0"},
      {12, u"Ⅰ", u"", 0, nullptr, u"Ⅻ"},
      {13, u"Ⅰ", u"", 0, nullptr, u"\u2169\u2162"},
      {14, u"ⅰ", u"", 0, nullptr, u"\u2179\u2173"},
      {1994, u"Ⅰ", u"", 0, nullptr, u"\u2180\u216D\u2180\u2169\u216D\u2163"},
      {40000, u"Ⅰ", u"", 0, nullptr, u"40000"},
      {4000, u"Ｉ", u"", 0, nullptr, u"４０００"},
      {14, u"ｉ", u"", 0, nullptr, u"ｘｉｖ"},
      {0, u"Ｉ", u"", 0, nullptr, u"０"},
      {27, u"Ａ", u"", 0, nullptr, u"ＡＡ"},
      {15, u"א", u"", 0, nullptr, u"טו"},
      {16, u"א", u"", 0, nullptr, u"טז"},
      {5784, u"א", u"'", 3, nullptr, u"ה'ןפד"},
      {5784, u"א", u"'", 0, nullptr, u"הןפד"},
      {1000, u"א", u"", 0, nullptr, u"א"},
      {1, u"甲子", u"", 0, nullptr, u"甲子"},
      {11, u"甲子", u"", 0, nullptr, u"甲戍"},
      {60, u"甲子", u"", 0, nullptr, u"癸亥"},
      {61, u"甲子", u"", 0, nullptr, u"甲子"},
      {0, u"甲子", u"", 0, nullptr, u"〇"},
      {11, u"甲", u"", 0, nullptr, u"甲甲"},
      {2024, u"一", u"", 0, nullptr, u"二〇二四"},
      {5, u"영일", u"", 0, nullptr, u"영오"},
      {10, u"일", u"", 0, nullptr, u"일영"},
      {10, u"〇一", u"", 0, nullptr, u"〇一〇"},
      {2, u"**", u"", 0, nullptr, u"**"},
      {3, u"**", u"", 0, nullptr, u"*3"},
      {3, u"*", u"", 0, nullptr, u"*3"},
      {3, u"ab", u"", 0, nullptr, u"3"},
      {3, u"いろ", u"", 0, nullptr, u"いい"},
      {2, u"第1章", u"", 0, nullptr, u"1"},
      {4, u"1.a", u"", 0, nullptr, u"4.a"},
      {7, u"١", u"", 0, nullptr, u"٧"},
      {12, u"(００１)", u"", 0, nullptr, u"(０１２)"},
      {48, u"い", u"", 0, nullptr, u"いい"},
      {46, u"ｲ", u"", 0, nullptr, u"ｲｲ"},
      {0, u"ア", u"", 0, nullptr, u"〇"},
      {0, u"가", u"", 0, nullptr, u"영"},
      {15, u"ㄱ", u"", 0, nullptr, u"ㄱㄱ"},
      {0, u"أ", u"", 0, nullptr, u"٠"},
      {1999, u"Ա", u"", 0, nullptr, u"\u054C\u054B\u0542\u0539"},
      {1999, u"ა", u"", 0, nullptr, u"\u10E9\u10E8\u10DF\u10D7"},
      {10000, u"ა", u"", 0, nullptr, u"ჵ"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fmt(c.n, c.format, c.sep, c.size, c.lang), c.expected)
        << c.n << " " << utf8(UnicodeString(c.format));
}

TEST(QLUtil, FormatNumberLongTokens) {
  // CPU time and not elapsed time, so that a busy machine does not make the limit fail.
  const double start = fptest::CpuSeconds();
  // A 5000-character digit token: the body has 5000 digits.
  UnicodeString zeros;
  for (int i = 0; i < 4999; ++i) zeros.append(u'0');
  // The token's length is the least width: 4999 zeros and the "1" give 5000 digits, with 42 filled
  // up by zeros from the left.
  const UnicodeString digits = QLUtil::formatNumber(42, zeros + u"1", u"", 0, QLLang(), 0);
  EXPECT_EQ(digits.length(), 5000);
  EXPECT_TRUE(digits.endsWith(u"42"));
  // A million digits, grouped.
  UnicodeString many;
  for (int i = 0; i < 999999; ++i) many.append(u'0');
  const UnicodeString grouped = QLUtil::formatNumber(7, many + u"1", u",", 3, QLLang(), 0);
  // A separator stands before each full group except at the very front: (1000000 - 1) / 3 = 333333
  // of them.
  EXPECT_EQ(grouped.length(), 1000000 + 333333);
  // 5000 letters of an own alphabet, and a token of lone surrogates.
  UnicodeString kana;
  for (int i = 0; i < 5000; ++i) kana.append(static_cast<char16_t>(0x3042 + i % 80));
  // The token's 5000 letters are the alphabet, and repeated letters count again. 5001 is one more
  // than the alphabet holds, so it starts over with the first letter twice.
  EXPECT_EQ(QLUtil::formatNumber(5001, kana, u"", 0, QLLang(), 0), u"\u3042\u3042");
  UnicodeString lone;
  // An unpaired surrogate is no letter. The two are kept as they are around the "a", which becomes
  // "b" for 2.
  lone.append(char16_t(0xD800)).append(u"a").append(char16_t(0xDC00));
  EXPECT_EQ(QLUtil::formatNumber(2, lone, u"", 0, QLLang(), 0), UnicodeString(char16_t(0xD800)) + u"b" +
                                                                    UnicodeString(char16_t(0xDC00)));
  // A wide margin for work that grows in step with the token. Work that grew with the square of a
  // million characters would go far past it.
  EXPECT_LT(fptest::CpuSeconds() - start, 10.0);
}

TEST(QLUtil, CleanupLeavesFormattingWorking) {
  // The second call finds everything already released and must do no harm. The German alphabet
  // afterwards shows that the tables are available again.
  QLUtil::cleanup();
  QLUtil::cleanup();
  EXPECT_EQ(fmt(27, u"a", u"", 0, u"de"), u"ß");
}

}  // namespace number_format_test
