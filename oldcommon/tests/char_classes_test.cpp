// Character classes over every code point against libxml2's and unicodedata's verdicts, and the
// numeric helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "unicode_print.h"
#include "oldcommon/qlchar.h"
#include "oldcommon/qlutil.h"

namespace char_classes_test {

using namespace QelCommon;

// Both ends are inclusive. The value is the oracle's verdict for the whole run, whose meaning
// depends on the file.
struct OracleRun {
  int first, last;
  std::string value;
};

// "FIRST LAST VALUE" lines of an oracle file (tools/fixtures/oldcommon/make_oracles.py).
std::vector<OracleRun> readRuns(const char* name) {
  // A file that can't be opened gives no runs and no error here, so the tests check the number of
  // runs or characters themselves; their loops would otherwise pass without testing anything.
  std::ifstream in(std::string(FORMPEN_TEST_DATA) + "/" + name);
  std::vector<OracleRun> runs;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string a, b;
    OracleRun r;
    fields >> a >> b >> r.value;
    // The code points are written in hexadecimal without needing a "0x" prefix.
    r.first = std::stoi(a, nullptr, 16);
    r.last = std::stoi(b, nullptr, 16);
    runs.push_back(r);
  }
  return runs;
}

TEST(QLChar, XmlNamesAgainstLibxml2) {
  const std::vector<OracleRun> runs = readRuns("ncname_chars.txt");
  ASSERT_GT(runs.size(), 30u);
  // Where this library's XML 1.1 ranges and libxml2 differ: U+00D7 and U+00F7 start names here,
  // and the non-characters U+FDD0..U+FDEF, U+FFFE and U+FFFF lie inside the name ranges.
  auto differs = [](int c) { return c == 0xD7 || c == 0xF7 || (c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFE || c == 0xFFFF; };
  int checked = 0;
  for (const OracleRun& r : runs)
    for (int c = r.first; c <= r.last; ++c) {
      // "S" marks a character that may start a name and "-" one that can't occur in a name; other
      // values mean it may follow but not start.
      const bool start = r.value == "S", name = r.value != "-";
      if (differs(c)) {
        ASSERT_TRUE(QLChar::isNCNameStartChar(c)) << std::hex << c;
        ASSERT_TRUE(QLChar::isNameChar(c)) << std::hex << c;
        // Keeps the list of differences honest: if the oracle came to call one of these a name
        // start, the entry would fail here and have to go.
        ASSERT_NE(start, true) << std::hex << c;
        continue;
      }
      ASSERT_EQ(QLChar::isNCNameStartChar(c), start) << std::hex << c;
      ASSERT_EQ(QLChar::isNCNameChar(c), name) << std::hex << c;
      // The NCName classes leave out the colon, and the Name classes differ from them by the colon
      // alone.
      ASSERT_EQ(QLChar::isNameStartChar(c), start || c == ':') << std::hex << c;
      ASSERT_EQ(QLChar::isNameChar(c), name || c == ':') << std::hex << c;
      ++checked;
    }
  // The oracle must cover the code space without gaps: 1,114,112 code points less 2,048 surrogates
  // and the 36 differences (2 + 32 + 2) leave 1,112,028. The surrogates get their own loop below.
  EXPECT_EQ(checked, 0x110000 - 0x800 - 36);
  for (int c = 0xD800; c <= 0xDFFF; ++c) ASSERT_FALSE(QLChar::isNameChar(c));
  EXPECT_TRUE(QLChar::isNameChar(':'));
  EXPECT_FALSE(QLChar::isNCNameChar(':'));
  // Being in a name range and being a valid XML character are separate questions: U+FFFE is in the
  // range but isn't valid, so isNameChar can't stand in for isValidChar.
  EXPECT_TRUE(QLChar::isNameChar(0xFFFE));
  EXPECT_FALSE(QLChar::isValidChar(0xFFFE));
  EXPECT_TRUE(QLChar::isValidChar(0x10FFFF));
  EXPECT_FALSE(QLChar::isValidChar(0x110000));
  EXPECT_FALSE(QLChar::isValidChar(0xD800));
}

TEST(QLChar, EastAsianWidthAgainstUnicodedata) {
  const std::map<std::string, UEastAsianWidth> kinds = {{"N", U_EA_NEUTRAL},   {"A", U_EA_AMBIGUOUS},
                                                        {"H", U_EA_HALFWIDTH}, {"F", U_EA_FULLWIDTH},
                                                        {"Na", U_EA_NARROW},   {"W", U_EA_WIDE}};
  const int kBullets[] = {0x2022, 0x2023, 0x2043, 0x204C, 0x204D, 0x2219, 0x25D8,
                          0x25E6, 0x2619, 0x2765, 0x2767, 0x29BE, 0x29BF};
  auto isBullet = [&](int c) { return std::find(std::begin(kBullets), std::end(kBullets), c) != std::end(kBullets); };
  int rewritten = 0, checked = 0;
  for (const OracleRun& r : readRuns("east_asian_width.txt"))
    for (int c = r.first; c <= r.last; ++c) {
      // Using at() makes an unknown width class in the oracle throw instead of passing as a
      // default.
      UEastAsianWidth expected = kinds.at(r.value);
      // This library's own answers: bullets are Neutral, and so are the Ambiguous characters of
      // Latin-1 and General Punctuation.
      if (isBullet(c) ||
          (expected == U_EA_AMBIGUOUS && ((c >= 0x80 && c <= 0xFF) || (c >= 0x2000 && c <= 0x206F)))) {
        // Counts just the characters whose answer really changes; a bullet that Unicode already
        // calls Neutral doesn't add to it.
        if (expected != U_EA_NEUTRAL) ++rewritten;
        expected = U_EA_NEUTRAL;
      }
      ASSERT_EQ(QLChar::getEastAsianWidth(c), expected) << std::hex << c;
      ++checked;
    }
  // These lower bounds show that the oracle was read and that the exceptions were exercised.
  EXPECT_GT(checked, 280000);
  EXPECT_GT(rewritten, 50);
  EXPECT_EQ(QLChar::getEastAsianWidth(0x2022), U_EA_NEUTRAL);
  // U+00B7 is Ambiguous in Unicode but falls in the Latin-1 exception, while U+2460 lies outside
  // both excepted ranges and stays Ambiguous.
  EXPECT_EQ(QLChar::getEastAsianWidth(0xB7), U_EA_NEUTRAL);
  EXPECT_EQ(QLChar::getEastAsianWidth(0x2460), U_EA_AMBIGUOUS);
  // The full-width and half-width tests follow the rewritten widths, so U+00E9 and the bullet
  // U+2022 count as neither.
  EXPECT_FALSE(QLChar::isZenkaku(0xE9));
  EXPECT_FALSE(QLChar::isZenkaku(0x2022));
  EXPECT_FALSE(QLChar::isHankaku(0x2022));
  EXPECT_TRUE(QLChar::isZenkaku(0x3042));
  EXPECT_TRUE(QLChar::isHankaku(0xFF71));
  EXPECT_TRUE(QLChar::isZenkakuAmbiguous(U_EA_AMBIGUOUS));
}

TEST(QLChar, FixedSets) {
  // Carriage return is whitespace but not a hard break, so neither set contains the other's test.
  EXPECT_FALSE(QLChar::isHardBreak(0x0D));
  EXPECT_TRUE(QLChar::isWhitespace(0x0D));
  EXPECT_TRUE(QLChar::isHardBreak(0x2029));
  // The two string tests differ on the empty string: isWhitespace wants at least one character.
  EXPECT_FALSE(QLChar::isWhitespace(UnicodeString()));
  EXPECT_TRUE(QLChar::isEmptyOrWhitespace(UnicodeString()));
  EXPECT_TRUE(QLChar::isWhitespace(UnicodeString(u" \t\r\n")));
  EXPECT_TRUE(QLChar::isEmptyOrWhitespace(UnicodeString(u" \t\r\n")));
  EXPECT_FALSE(QLChar::isWhitespace(UnicodeString(u" x")));
  // An empty string has no last character and gives 0xFFFF, so callers must not take that value
  // for text.
  EXPECT_EQ(QLChar::last(UnicodeString()), 0xFFFF);
  EXPECT_EQ(QLChar::last32(UnicodeString()), 0xFFFF);
  // U+1F600 is stored as the pair D83D DE00. last32 joins the pair, last returns the trailing unit
  // DE00, and a trailing unit without its partner comes back from last32 as it is.
  EXPECT_EQ(QLChar::last32(UnicodeString(u"a\U0001F600")), 0x1F600);
  EXPECT_EQ(QLChar::last(UnicodeString(u"a\U0001F600")), 0xDE00);
  UnicodeString lone(u"a");
  lone.append(char16_t(0xDE00));
  EXPECT_EQ(QLChar::last32(lone), 0xDE00);
  // Printable ASCII moves up by 0xFEE0, so 0x41 becomes 0xFF21; the space and DEL lie outside that
  // range and come back unchanged.
  EXPECT_EQ(QLChar::toZenkaku(0x20), 0x20);
  EXPECT_EQ(QLChar::toZenkaku(0x7F), 0x7F);
  EXPECT_EQ(QLChar::toZenkaku(0x41), 0xFF21);
  EXPECT_EQ(QLChar::hex2dig('f'), 15);
  EXPECT_EQ(QLChar::hex2dig('F'), 15);
  EXPECT_EQ(QLChar::hex2dig('7'), 7);
  // The answer depends on the pair and its order: a dash goes with the same dash, and U+3033 goes
  // with a following U+3035, but U+3035 doesn't go with itself.
  EXPECT_TRUE(QLChar::isNonSeparateChars(0x2014, 0x2014));
  EXPECT_TRUE(QLChar::isNonSeparateChars(0x3033, 0x3035));
  EXPECT_FALSE(QLChar::isNonSeparateChars(0x2014, 0x2015));
  EXPECT_FALSE(QLChar::isNonSeparateChars(0x3035, 0x3035));
  // U+FE0F isn't counted although Unicode names it a variation selector; U+E0100 from the
  // supplement is.
  EXPECT_FALSE(QLChar::isVariationSelectorCharacter(0xFE0F));
  EXPECT_TRUE(QLChar::isVariationSelectorCharacter(0xE0100));
  EXPECT_FALSE(QLChar::isZeroWidthControlCode(0xAD));
  EXPECT_TRUE(QLChar::isZeroWidthControlCode(0x200B));
  EXPECT_TRUE(QLChar::isZeroWidthControlCode(0x01));
  EXPECT_FALSE(QLChar::isZeroWidthControlCode('a'));
  EXPECT_TRUE(QLChar::isOpenParenEtc('('));
  EXPECT_TRUE(QLChar::isOpenParenEtc(0x201C));
  EXPECT_TRUE(QLChar::isCloseParenEtc(0x300D));
  EXPECT_TRUE(QLChar::isHalfPunct(0xFF1A));
  EXPECT_TRUE(QLChar::isHalf(0x20AC));
  EXPECT_FALSE(QLChar::isHalf(0x2023));
  // The totals over the 16-bit range catch a character added to or dropped from either set without
  // listing the sets here.
  int jis = 0, nonStarters = 0;
  for (int c = 0; c < 0x10000; ++c) {
    jis += QLChar::isSymbolJIS(c);
    nonStarters += QLChar::isNonStarterJIS(c);
  }
  EXPECT_EQ(jis, 118);
  EXPECT_EQ(nonStarters, 56);
}

TEST(QLChar, OutsideTheCodeSpace) {
  // The functions take a plain int, so negative values and values past 0x10FFFF can arrive. They
  // must get the answer for an unassigned character, not be used as an index.
  for (int c : {-1, -0x7FFFFFFF, 0x110000, 0x7FFFFFFF}) {
    EXPECT_FALSE(QLChar::isLetter(c));
    EXPECT_FALSE(QLChar::isPunct(c));
    EXPECT_FALSE(QLChar::isAlphabetic(c));
    EXPECT_FALSE(QLChar::isNameChar(c));
    EXPECT_FALSE(QLChar::isZeroWidthControlCode(c));
    EXPECT_EQ(QLChar::getEastAsianWidth(c), U_EA_NEUTRAL);
    EXPECT_EQ(QLChar::getCategory(c), U_UNASSIGNED);
  }
}

TEST(QLUtil, RoundingAndNaN) {
  // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3, and values beyond int stop at
  // its limits. The lowest int is written as a subtraction because 2147483648 doesn't fit an int
  // literal.
  const struct {
    double x;
    int expected;
  } cases[] = {{0.5, 1}, {-0.5, -1}, {-0.4, 0}, {2.5, 3}, {-2.5, -3}, {1e20, 2147483647}, {-1e20, -2147483647 - 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(QLUtil::roundToInteger(c.x), c.expected) << c.x;
    EXPECT_EQ(QLUtil::roundToInteger(static_cast<float>(c.x)), c.expected) << c.x;
  }
  // Converting NaN to int is undefined in C++, so it needs a case of its own, and that gives 0.
  EXPECT_EQ(QLUtil::roundToInteger(QLUtil::getNaN()), 0);
  EXPECT_TRUE(QLUtil::isNaN(QLUtil::getNaN()));
  EXPECT_TRUE(QLUtil::isNaN(QLUtil::getNaNf()));
  EXPECT_FALSE(QLUtil::isNaN(1.0));
}

}  // namespace char_classes_test
