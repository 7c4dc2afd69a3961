// The cells of workbooks from python3-xlwt, LibreOffice (a ja-JP profile) and
// Gnumeric (BIFF8, and BIFF5 in code page 932) against LibreOffice's CSV export
// "as shown" of each, committed beside them (data/shown, made by
// tools/fixtures/sheet2csv/make_shown.sh): times with escaped literals, AM/PM,
// eras, elapsed hours, decimals of seconds, fractions, whole numbers through their
// formats, 1904 books, Gnumeric's formats numbered from 50. Every difference is one
// the converter keeps on purpose, listed with its reason.
#include "support.h"

#include <sheet2csv/convert.h>

namespace shown_cases_test {
namespace {

using namespace sheet2csv;
using namespace s2ctest;

struct Kept {
  std::string ours, libreoffice, why;
};

const std::vector<Kept>& KeptDifferences() {
  static const std::vector<Kept> kept = {
      {"6:00 PM", "6:00 午後", "AM/PM is written as the format says it; LibreOffice shows its Japanese marker"},
      {"6:00:00 AM", "6:00:00 午前", "AM/PM as written"},
      {"AM6:30", "午前6:30", "AM/PM as written (LibreOffice writes its 午前/午後 as AM/PM)"},
      {"午後6:00", "0.75", "LibreOffice does not read 午前/午後 in a workbook's format and shows the number"},
      {"午前6時00分", "0.25", "as above"},
      {"￠5 ￡5 ￢x ￥100", "¢5 £5 ¬x ¥100", "code page 932 lacks these signs: their full-width look-alikes"},
      {"cafe A s", "café Ä ß", "code page 932 lacks accented letters: Windows' best fit"},
      {"〓 〓  x", "½ ¼ \u00a0x", "no look-alike for ½ and ¼: the geta mark; the no-break space becomes a space"},
  };
  return kept;
}

// The differences of one book that are no kept ones, as messages; kept ones met go to seen.
std::vector<std::string> Compare(const std::string& name, std::set<size_t>& seen) {
  std::vector<std::string> problems;
  const std::string book = PrivateDataCopy("shown/" + name + ".xls");
  char csv[kPathBuffer];
  if (int code = convert2csv(csv, book.c_str(), 1, 1, -1, 0, 0))
    return {name + ": convert2csv " + std::to_string(code) + ", reader " + std::to_string(convert2csv_reader_code())};
  std::vector<std::vector<std::string>> ours = CsvRows(Utf8(Slurp(csv)));
  std::remove(csv);
  if (!ours.empty()) ours.erase(ours.begin());  // the sheet's name line
  const std::vector<std::vector<std::string>> theirs =
      CsvRows(Slurp(std::string(FORMPEN_TEST_DATA) + "/shown/" + name + ".csv"));
  if (ours.size() != theirs.size() || theirs.empty())
    return {name + ": " + std::to_string(ours.size()) + " rows, LibreOffice " + std::to_string(theirs.size())};
  const std::vector<Kept>& kept = KeptDifferences();
  for (size_t row = 0; row < ours.size(); ++row) {
    if (ours[row].size() != theirs[row].size()) {
      problems.push_back(name + " row " + std::to_string(row + 1) + ": other fields");
      continue;
    }
    for (size_t col = 0; col < ours[row].size(); ++col) {
      const std::string &a = ours[row][col], &b = theirs[row][col];
      if (a == b) continue;
      size_t k = 0;
      while (k < kept.size() && !(kept[k].ours == a && kept[k].libreoffice == b)) ++k;
      if (k == kept.size())
        problems.push_back(name + " row " + std::to_string(row + 1) + " (" + ours[row][0] + "): ours \"" + a +
                           "\", LibreOffice \"" + b + "\"");
      else
        seen.insert(k);
    }
  }
  return problems;
}

TEST(ShownCases, CellsReadAsLibreOfficeShowsThemButForTheKeptDifferences) {
  std::set<size_t> seen;
  for (const char* name : {"lo_shown", "lo_shown_1904", "gnumeric_shown8", "gnumeric_shown5", "xlwt_shown",
                           "xlwt_shown_1904"}) {
    for (const std::string& p : Compare(name, seen)) ADD_FAILURE() << p;
  }
  const std::vector<Kept>& kept = KeptDifferences();
  for (size_t k = 0; k < kept.size(); ++k) EXPECT_TRUE(seen.count(k)) << "kept but not met: " << kept[k].ours;
}

}  // namespace
}  // namespace shown_cases_test
