// Random numeric formulas evaluated by the engine and by LibreOffice: equal
// after the engine's 8-decimal rule, apart from the committed table of
// differences, whose both sides are checked as listed.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formula_test_util.h"
#include "textformat/text_formatter.h"

namespace formula_crosscheck_test {

using namespace fmtest;

namespace {

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Quotes are special only in comma-separated lines; tab-separated formulas keep theirs as text.
// The CSV line "a,""b""",2 splits into a,"b" and 2.
std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (sep == ',' && c == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') cur += '"', ++i;
      else quoted = !quoted;
    } else if (c == sep && !quoted) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last field has no separator after it, so it is added here; an empty line gives one empty
  // field.
  out.push_back(cur);
  return out;
}

// A file that cannot be opened gives an empty list, which the caller has to check for.
std::vector<std::string> Lines(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// What a text box shows for the formula: "#ERROR!" or the result without trailing zeros.
std::string Shown(FakeDocument& doc, const std::string& formula) {
  icu::UnicodeString result, error;
  if (!EvaluateFormula(U("T99"), U(formula), &doc, result, error, 2)) return S(error);
  TrimTrailingZeros(result);
  return S(result);
}

TEST_F(FormulaTest, AgreesWithLibreOffice) {
  if (!Have("soffice") || !Have("python3")) GTEST_SKIP() << "soffice or python3 is not on PATH";
  // mkdtemp writes the final name over the X characters, so this has to be a writable array.
  char tmpl[] = "/tmp/formula-lo-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  ASSERT_NE(dir, nullptr);
  const std::filesystem::path root(dir);
  const std::string src = FORMPEN_SOURCE_DIR;
  const std::string gen = "python3 '" + src + "/tools/fixtures/formulas/gen_crosscheck.py' '" + root.string() +
                          "' --count 400";
  ASSERT_EQ(std::system(gen.c_str()), 0);
  // HOME and the profile both lie in the temporary directory, which keeps the run apart from the
  // user's own LibreOffice settings. In the filter options, 44 and 34 are the comma and double
  // quote that Split expects.
  const std::string cmd = "cd '" + root.string() + "' && HOME='" + root.string() +
                          "' timeout 600 soffice --headless --norestore -env:UserInstallation=file://" +
                          root.string() +
                          "/profile --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false' "
                          "--outdir '" + root.string() + "' sheet.fods >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<std::string> cases = Lines(root / "cases.tsv");
  std::vector<std::string> sheet = Lines(root / "sheet.csv");
  std::vector<std::string> diffs;
  for (const std::string& l : Lines(src + "/tools/fixtures/formulas/differences.tsv"))
    if (!l.empty() && l[0] != '#') diffs.push_back(l);
  ASSERT_FALSE(cases.empty());
  // The first line of cases.tsv holds the variable values, not a case.
  const size_t count = cases.size() - 1;
  // Case rows come first, then one row for each listed difference: 400 cases and 12 differences
  // would need 412 rows.
  ASSERT_EQ(sheet.size(), std::max<size_t>(10, count + diffs.size()));

  std::vector<std::string> values = Split(cases[0], '\t');
  ASSERT_EQ(values.size(), 10u);
  for (size_t i = 0; i < values.size(); ++i)
    doc.map.SetVariable(U("C" + std::to_string(i + 1)), U(values[i]), U(""), 1);

  int compared = 0;
  for (size_t i = 0; i < count; ++i) {
    std::vector<std::string> c = Split(cases[i + 1], '\t');
    ASSERT_EQ(c.size(), 3u);
    std::vector<std::string> row = Split(sheet[i], ',');
    ASSERT_GE(row.size(), 2u);
    SCOPED_TRACE(c[1] + "  |  " + c[2]);
    icu::UnicodeString result, error;
    // Mode 1 fails on execution errors too; mode 0 would pass them as success with an empty
    // result, which strtod reads as 0.
    ASSERT_TRUE(EvaluateFormula(U("T99"), U(c[1]), &doc, result, error, 1)) << S(error);
    const double engine = std::strtod(S(result).c_str(), nullptr);
    char* end = nullptr;
    const double calc = std::strtod(row[1].c_str(), &end);
    // The whole cell has to be a number, so an error text such as #DIV/0! stops the test instead
    // of being read as 0. The empty cell needs its own check, as strtod then also stops at the
    // terminator.
    ASSERT_TRUE(end && *end == '\0' && !row[1].empty()) << "LibreOffice gave " << row[1];
    const double rounded = std::strtod(S(FormatRounded(calc)).c_str(), nullptr);
    // Each operation rounds to 8 decimals; the products stay small, so the
    // steps add up to far less than this.
    EXPECT_NEAR(engine, rounded, 1e-5 + 1e-9 * std::fabs(rounded)) << S(result) << " vs " << row[1];
    ++compared;
  }
  // Has to match the --count given to the generator; a shorter case file would otherwise pass
  // unnoticed.
  EXPECT_EQ(compared, 400);

  for (size_t j = 0; j < diffs.size(); ++j) {
    std::vector<std::string> d = Split(diffs[j], '\t');
    ASSERT_GE(d.size(), 4u) << diffs[j];
    SCOPED_TRACE(d[0]);
    // With 400 cases, the first difference is at row index 400.
    std::vector<std::string> row = Split(sheet[count + j], ',');
    ASSERT_GE(row.size(), 2u);
    EXPECT_EQ(Shown(doc, d[0]), d[2]);
    EXPECT_EQ(row[1], d[3]);
  }
  // A failed ASSERT returns before this, so the generated files then stay in /tmp.
  std::filesystem::remove_all(root);
}

}  // namespace

}  // namespace formula_crosscheck_test
