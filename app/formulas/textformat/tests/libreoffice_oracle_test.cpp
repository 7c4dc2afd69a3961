// The engine's numbers and serial dates against LibreOffice Calc: TEXT() and
// DATEVALUE() of a generated sheet, converted headless to CSV.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "textformat/text_formatter.h"
#include "textformat_test_util.h"

namespace libreoffice_oracle_test {

using namespace tftest;
using icu::UnicodeString;

namespace {

// std::system gives 0 only when the shell finds the program, so each test can ask this first and
// report a skip instead of a failure.
bool HaveSoffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// The result goes into a double-quoted attribute, so every quote in a formula has to be escaped:
// TEXT(2.5;"0") becomes TEXT(2.5;&quot;0&quot;). A single quote may pass as it is.
std::string XmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// One formula a row; the result of each, as LibreOffice shows it.
std::vector<std::string> Evaluate(const std::vector<std::string>& formulas) {
  // mkdtemp writes the directory's name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/textformat-lo-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) return {};
  const std::filesystem::path root(dir);
  {
    // The inner block closes the stream, which flushes the sheet to disk before soffice is started
    // on it.
    std::ofstream f(root / "sheet.fods");
    f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" "
         "office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
         "<office:body><office:spreadsheet><table:table table:name=\"s\">\n";
    for (const std::string& formula : formulas)
      f << "<table:table-row><table:table-cell table:formula=\"of:=" << XmlEscape(formula)
        << "\"/></table:table-row>\n";
    f << "</table:table></office:spreadsheet></office:body></office:document>\n";
  }
  // HOME and the profile both lie inside the temporary directory, so the conversion neither reads
  // nor changes the user's own settings, and everything it leaves goes away with that directory.
  const std::string cmd = "cd '" + root.string() + "' && HOME='" + root.string() +
                          "' soffice --headless --norestore -env:UserInstallation=file://" + root.string() +
                          "/profile --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir '" +
                          root.string() + "' sheet.fods >/dev/null 2>&1";
  // Stays empty when the conversion fails. The callers compare the row count with the formula
  // count, so a failed run shows up there and not as a mismatch of values.
  std::vector<std::string> rows;
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream in(root / "sheet.csv");
    std::string line;
    while (std::getline(in, line)) {
      // One field a row: unquote it.
      if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
        std::string v;
        // Stops before the closing quote and skips the second of two doubled quotes, so "a""b" is
        // read as a"b.
        for (size_t i = 1; i + 1 < line.size(); ++i) {
          v += line[i];
          if (line[i] == '"' && line[i + 1] == '"') ++i;
        }
        line = v;
      }
      rows.push_back(line);
    }
  }
  std::filesystem::remove_all(root);
  return rows;
}

// The same format in LibreOffice's format-code syntax: literal signs quoted,
// the yen backslash escaped, exponents with their sign.
std::string ToCalcCode(const std::string& icu) {
  // The code ends up inside a string literal of the formula, so each quote is written twice. A
  // triangle takes three UTF-8 bytes, hence the three-byte compare and the extra step of 2. Every
  // E counts as an exponent, so 0.###E0 becomes 0.###E+0; a pattern with E for anything else
  // doesn't belong here.
  std::string out;
  for (size_t i = 0; i < icu.size(); ++i) {
    if (icu.compare(i, 3, "△") == 0 || icu.compare(i, 3, "▲") == 0) {
      out += "\"\"" + icu.substr(i, 3) + "\"\"";
      i += 2;
    } else if (icu[i] == '\\') {
      out += "\\\\";
    } else if (icu[i] == 'E') {
      out += "E+";
    } else if (icu[i] == '"') {
      out += "\"\"";
    } else {
      out += icu[i];
    }
  }
  return out;
}

// Undoes in Calc's results what the E+ of ToCalcCode brought in: 1.23E+3 becomes 1.23E3. Each pass
// removes one plus sign, so the loop ends.
std::string StripPlus(std::string s) {
  for (size_t p; (p = s.find("E+")) != std::string::npos;) s.erase(p + 1, 1);
  return s;
}

using LibreOfficeOracle = JapaneseFormats;

TEST_F(LibreOfficeOracle, NumbersMatchText) {
  if (!HaveSoffice()) GTEST_SKIP() << "soffice is not on PATH";
  CTextFormatter f(&clock_);
  std::vector<std::string> patterns;
  // These loops give 32 patterns; with the percent, currency and literal ones there are 46, and 15
  // values each make 690 formulas, all evaluated in a single soffice run because starting it is
  // slow.
  for (int style = 0; style < 4; ++style)
    for (int decimals = 0; decimals < 4; ++decimals)
      for (int grouping = 0; grouping < 2; ++grouping) patterns.push_back(S(f.GetPattern(1, style, decimals, grouping)));
  for (int decimals = 0; decimals < 3; ++decimals) patterns.push_back(S(f.GetPattern(3, 0, decimals, 0)));
  {
    std::string currency = S(f.GetPattern(2, 0, 2, 1));
    // Only the part before the last '[' is compared. Without a '[' rfind gives npos and substr
    // keeps the whole pattern.
    patterns.push_back(currency.substr(0, currency.rfind('[')));
  }
  for (const char* p : {"0", "0.00", "#,##0", "#,##0.00", "#,##0;-#,##0", "#,##0.00;-#,##0.00", "0.00%", "0.###E0",
                        "0.0??", "0.00??"})
    patterns.push_back(p);
  // No value lies on a rounding tie of these patterns (RoundingMatchesOnTies
  // has those).
  const char* kValues[] = {"0",         "1",          "-1",      "7.3",      "1234.5678",  "-1234.5678", "0.0123",
                           "-0.0123",   "987654321.987", "12.3456", "-98765.4321", "1000000", "0.1", "3.14159",
                           "0.6"};
  std::vector<std::string> formulas, ours;
  for (const std::string& p : patterns) {
    for (const char* v : kValues) {
      formulas.push_back("TEXT(" + std::string(v) + ";\"" + ToCalcCode(p) + "\")");
      UnicodeString pattern = U(p.c_str()), out;
      f.GetAutoFormat(pattern, U(v), out);
      // The result comes first, up to the first tab; pattern and value follow only to make a
      // failure readable.
      ours.push_back(S(out) + "\t" + p + "\t" + v);
    }
  }
  std::vector<std::string> calc = Evaluate(formulas);
  // Has to be an ASSERT: the loop below indexes ours and formulas by the rows of calc.
  ASSERT_EQ(calc.size(), formulas.size());
  for (size_t i = 0; i < calc.size(); ++i) {
    const std::string mine = ours[i].substr(0, ours[i].find('\t'));
    // The listed difference: a negative value that rounds to zero shows no
    // sign here, while Calc takes the negative section by the value's sign
    // ("-0", "(0)").
    if (mine.find_first_not_of("0.,") == std::string::npos) {
      // Strips the sign marks from Calc's text and accepts the row if only they differed, as with
      // "-0" against "0". Anything else still goes to the exact comparison below.
      std::string unsigned_ = calc[i];
      for (const char* mark : {"-", "(", ")", "△", "▲"})
        for (size_t at; (at = unsigned_.find(mark)) != std::string::npos;) unsigned_.erase(at, strlen(mark));
      if (unsigned_ == mine) continue;
    }
    EXPECT_EQ(mine, StripPlus(calc[i])) << ours[i] << " / " << formulas[i];
  }
}

TEST_F(LibreOfficeOracle, RoundingMatchesOnTies) {
  if (!HaveSoffice()) GTEST_SKIP() << "soffice is not on PATH";
  // All four values are exact in binary and so lie precisely on a tie: 2.5 between 2 and 3, 0.125
  // between 0.12 and 0.13.
  std::vector<std::string> calc =
      Evaluate({"TEXT(2.5;\"0\")", "TEXT(0.125;\"0.00\")", "TEXT(-0.5;\"#,##0\")", "TEXT(0.5;\"#,##0\")"});
  ASSERT_EQ(calc.size(), 4u);
  EXPECT_EQ(Show("0", "2.5"), calc[0]);
  EXPECT_EQ(Show("0.00", "0.125"), calc[1]);
  EXPECT_EQ(Show("#,##0", "-0.5"), calc[2]);
  EXPECT_EQ(Show("#,##0", "0.5"), calc[3]);
}

// Typed dates from 1900-03-01 to 9999-12-31 read as the serial Calc gives
// them, rounded to the day (a typed date is 100 ms short of it).
TEST_F(LibreOfficeOracle, TypedDatesMatchDateValue) {
  if (!HaveSoffice()) GTEST_SKIP() << "soffice is not on PATH";
  CTextFormatter f(&clock_);
  std::vector<std::string> formulas, typed;
  std::vector<double> serials;
  auto add = [&](int y, int m, int d) {
    char iso[40], slash[40];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", y, m, d);
    std::snprintf(slash, sizeof slash, "%04d/%02d/%02d", y, m, d);
    UnicodeString serial, pattern;
    // A text that is no date also returns 1, but with an empty serial, so both are checked.
    // Returning before the push_backs keeps the three vectors in step.
    if (f.GetSerialDate(U(slash), serial, pattern) != 1 || serial.isEmpty()) {
      ADD_FAILURE() << slash << " not read";
      return;
    }
    formulas.push_back(std::string("DATEVALUE(\"") + iso + "\")");
    typed.push_back(slash);
    serials.push_back(std::strtod(S(serial).c_str(), nullptr));
  };
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int y = 1900; y <= 9999; y += (y < 2100 ? 1 : 37)) {
    for (int m = 1; m <= 12; m += (y % 3 == 0 ? 1 : 5)) {
      // Calc counts from 1899-12-30 and gives 1900-01-01 the serial 2, where the engine has 1;
      // from 1900-03-01, serial 61, the two agree.
      if (y == 1900 && m < 3) continue;
      bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
      int last = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
      add(y, m, 1);
      add(y, m, last);
      // A varying day within 1..last: for January 2024, 14169 % 31 is 2, so the 3rd.
      add(y, m, 1 + (y * 7 + m) % last);
    }
  }
  // Steps of 37 years from 2100 end at 9981, so the last day is added by hand.
  add(9999, 12, 31);
  std::vector<std::string> calc = Evaluate(formulas);
  ASSERT_EQ(calc.size(), formulas.size());
  for (size_t i = 0; i < calc.size(); ++i) {
    EXPECT_EQ(std::floor(serials[i] + 0.5), std::strtod(calc[i].c_str(), nullptr)) << typed[i];
    // Pins the shortfall itself, which the rounding in the line above would hide.
    EXPECT_LT(serials[i], std::floor(serials[i] + 0.5)) << typed[i];
  }
}

}  // namespace

}  // namespace libreoffice_oracle_test
