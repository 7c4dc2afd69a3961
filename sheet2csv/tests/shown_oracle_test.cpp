// Numbers through their formats against LibreOffice: its CSV export "as shown" of
// data/number_formats.xls (tools/fixtures/sheet2csv/gen_number_formats.py), run under
// a Japanese locale, must give the converter's text but for the listed differences,
// where the converter keeps its own rules.
#include "support.h"

#include <sheet2csv/convert.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

using namespace sheet2csv;
using namespace s2ctest;

bool HaveSoffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

std::string FileUrl(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

// Where the converter's rules and LibreOffice show a value differently: the format
// code, the converter's text, LibreOffice's text.
struct Difference {
  std::string code, ours, libreoffice;
};

std::vector<Difference> ListedDifferences() {
  return {
      // Serial 60 is the 29 February 1900 that stored serials count; LibreOffice has none.
      {"yyyy/m/d", "1900/2/29", "1900/2/28"},
      // AM/PM stays as written; LibreOffice shows the Japanese marker.
      {"H:MM AM/PM", "6:00 PM", "6:00 午後"},
      // DBNum applies to the number codes, not to the date codes.
      {"[DBNum1]ggge\"年\"m\"月\"d\"日\"", "令和5年3月15日", "令和五年三月十五日"},
      // Dates after 9999/12/31 and numbers beyond the 15-digit form show #####.
      {"YYYY-MM-DD", "#####", "10113-09-19"},
      {"0.00", "#####", "1" + std::string(300, '0') + ".00"},
      // General above 1E11 shows six digits.
      {"General", "1.23457E+11", "123456789000"},
      // DBNum1 over a fixed-digit code spells the digits one by one.
      {"[DBNum1]0", "一二三", "百二十三"},
      // DBNum3 is not rendered: its digits stay as they are.
      {"[DBNum3]General", "1234", "１２３４"},
  };
}

TEST(ShownOracle, FormattedNumbersAgreeWithLibreOfficeButForTheListedDifferences) {
  if (!HaveSoffice()) GTEST_SKIP() << "soffice is not on PATH";
  const std::string book = PrivateDataCopy("number_formats.xls");
  char csv[kPathBuffer];
  ASSERT_EQ(convert2csv(csv, book.c_str(), 1, 1, -1, 0, 0), 0);
  std::vector<std::vector<std::string>> ours = CsvRows(Utf8(Slurp(csv)));
  std::remove(csv);
  ASSERT_FALSE(ours.empty());
  ASSERT_EQ(ours.front(), std::vector<std::string>{"formats"});  // the sheet's name line
  ours.erase(ours.begin());

  const Scratch work;
  const std::string cmd = "cd " + Quote(work.dir()) + " && HOME=" + Quote(work.dir()) +
                          " LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 soffice --headless --norestore " +
                          Quote("-env:UserInstallation=" + FileUrl(work.path("profile"))) +
                          " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true'"
                          " --outdir " + Quote(work.path("out")) + " " + Quote(book) + " 2>&1";
  const ToolResult lo = RunTool(cmd);
  const std::string shown = Slurp(work.path("out/number_formats.csv"));
  ASSERT_FALSE(shown.empty()) << lo.out;
  const std::vector<std::vector<std::string>> theirs = CsvRows(shown);
  ASSERT_EQ(ours.size(), theirs.size());

  std::vector<Difference> listed = ListedDifferences();
  std::vector<bool> seen(listed.size());
  for (size_t row = 0; row < ours.size(); ++row) {
    ASSERT_EQ(ours[row].size(), 2u) << row;
    ASSERT_EQ(theirs[row].size(), 2u) << row;
    const std::string& code = ours[row][0];
    EXPECT_EQ(theirs[row][0], code) << row;
    const std::string &a = ours[row][1], &b = theirs[row][1];
    if (a == b) continue;
    size_t k = 0;
    while (k < listed.size() && !(listed[k].code == code && listed[k].ours == a)) ++k;
    if (k == listed.size()) {
      ADD_FAILURE() << "row " << row + 1 << ", " << code << ": ours " << a << ", LibreOffice " << b;
      continue;
    }
    seen[k] = true;
    EXPECT_EQ(b, listed[k].libreoffice) << code;
  }
  for (size_t k = 0; k < listed.size(); ++k)
    EXPECT_TRUE(seen[k]) << "listed but not seen: " << listed[k].code << " " << listed[k].ours;
}

}  // namespace
