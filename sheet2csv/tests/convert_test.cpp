// convert2csv end to end: workbooks to the CSV the merge-data loader reads, its
// temporary files and result codes.
#include "support.h"

#include <sheet2csv/convert.h>

#include <miscfuncs/pathutil.h>

#include <dirent.h>

#include <fstream>
#include <set>
#include <sstream>

namespace convert_test {

namespace {

using namespace sheet2csv;
using namespace s2ctest;

std::string dataPath(const std::string& name) { return PrivateDataCopy(name); }

bool haveXlrd() { return RunTool("/usr/bin/python3 -c 'import xlrd; print(1)' 2>/dev/null").out == "1\n"; }



class ConvertCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(ConvertCorpus, CsvAgreesWithXlrd) {
  if (!haveXlrd()) GTEST_SKIP() << "python3-xlrd missing";
  const std::set<std::string> before = TempFolderFiles();
  char csv[kPathBuffer];
  ASSERT_EQ(convert2csv(csv, dataPath(GetParam()).c_str(), 1, 1, -1, 0, 0), 0);
  std::string script = std::string(FORMPEN_SOURCE_DIR) + "/sheet2csv/tests/csv_oracle.py";
  ToolResult r = RunTool("/usr/bin/python3 " + Quote(script) + " " + Quote(dataPath(GetParam())) + " " + Quote(csv));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // Only the CSV is left, and the caller removes it.
  std::set<std::string> after = TempFolderFiles();
  after.erase(std::string(csv).substr(std::string(csv).rfind('/') + 1));
  EXPECT_EQ(after, before);
  std::remove(csv);
}

INSTANTIATE_TEST_SUITE_P(Workbooks, ConvertCorpus,
                         ::testing::Values("xlwt_1900.xls", "xlwt_1904.xls", "lo_1900.xls", "lo_1904.xls",
                                           "sheetjs_biff8.xls", "sheetjs_biff5.xls", "gnumeric_formulas.xls",
                                           "excel_times.xls"));

}  // namespace

}  // namespace convert_test
