// Workbooks as merge data in the batch job: the spreadsheet converter's CSV gives
// the same pages as the CSV run, and a workbook it refuses ends the job.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>

#include "shell_test_util.h"
#include "fptest/run_command.h"

namespace sheet_data_test {

using namespace shelltest;

namespace {

struct Ran {
  int status;
  std::string out;
};
Ran Shell(const std::string& command) {
  fptest::CommandOutput r = fptest::RunCommand(command);
  return {r.status, std::move(r.text)};
}

std::string Q(const std::string& s) { return "'" + s + "'"; }

// Files left anywhere under a folder.
std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
    if (!e.is_directory()) files.push_back(e.path().string());
  return files;
}

#define Q_SOURCE "'" FORMPEN_SOURCE_DIR "'"

struct Job {
  TestHome home;
  std::string tmp;
  Job() {
    tmp = home.root + "/temp dir";
    std::filesystem::create_directories(tmp);
    home.Set("TMPDIR", tmp);
  }
  Ran Run(const std::string& data, const std::string& out) {
    return Shell("cd " Q_SOURCE " && env -u DISPLAY -u WAYLAND_DISPLAY " + Q(FORMPEN_EXE) +
                 " -d examples/order_form.fpjx -f " + Q(data) + " -o " + Q(out) + " 2>&1");
  }
};

TEST(SheetData, AWorkbookGivesTheSamePagesAsItsCsv) {
  Job job;
  const std::string fromCsv = job.home.root + "/csv.pdf", fromXls = job.home.root + "/xls out.pdf";
  Ran a = job.Run("examples/order_form.csv", fromCsv);
  ASSERT_EQ(a.status, 0) << a.out;
  Ran b = job.Run("examples/order_form.xls", fromXls);
  ASSERT_EQ(b.status, 0) << b.out;
  EXPECT_EQ(b.out, "");
  EXPECT_EQ(Shell("qpdf --check " + Q(fromXls) + " >/dev/null 2>&1").status, 0);
  const std::string info = Shell("pdfinfo " + Q(fromXls)).out;
  EXPECT_NE(info.find("Pages:           5\n"), std::string::npos) << info;
  for (int page = 1; page <= 5; ++page) {
    const std::string range = " -f " + std::to_string(page) + " -l " + std::to_string(page) + " ";
    const std::string want = Shell("pdftotext -layout" + range + Q(fromCsv) + " -").out;
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(Shell("pdftotext -layout" + range + Q(fromXls) + " -").out, want) << "page " << page;
  }
  EXPECT_EQ(FilesUnder(job.tmp), std::vector<std::string>());
}

// The records with display formats on their cells (sheet2csv/tests/data/order_form_formats.xls,
// tools/fixtures/sheet2csv/gen_order_formats.py): the converter writes each number through its
// format, and the field boxes read the dates and the grouped numbers back as they read the CSV's
// serials and plain numbers. Record 4's era date (令和6年11月3日) is the one the date box does not
// read back (it shows the text as it stands), so its page is left out.
TEST(SheetData, AWorkbookWithDisplayFormatsFillsTheFieldBoxesAsItsCsv) {
  Job job;
  const std::string fromCsv = job.home.root + "/csv.pdf", fromXls = job.home.root + "/formats.pdf";
  Ran a = job.Run("examples/order_form.csv", fromCsv);
  ASSERT_EQ(a.status, 0) << a.out;
  Ran b = job.Run("sheet2csv/tests/data/order_form_formats.xls", fromXls);
  ASSERT_EQ(b.status, 0) << b.out;
  EXPECT_EQ(b.out, "");
  for (int page : {1, 2, 3, 5}) {
    const std::string range = " -f " + std::to_string(page) + " -l " + std::to_string(page) + " ";
    const std::string want = Shell("pdftotext -layout" + range + Q(fromCsv) + " -").out;
    EXPECT_NE(want.find("Order date"), std::string::npos);
    EXPECT_EQ(Shell("pdftotext -layout" + range + Q(fromXls) + " -").out, want) << "page " << page;
  }
  EXPECT_EQ(FilesUnder(job.tmp), std::vector<std::string>());
}

TEST(SheetData, ATextOfAnyOtherExtensionAndCharacterSetGivesTheSamePages) {
  Job job;
  const std::string fromCsv = job.home.root + "/csv.pdf", fromText = job.home.root + "/text out.pdf";
  const std::string text = job.home.root + "/orders utf16.dat";
  ASSERT_EQ(Shell("iconv -f UTF-8 -t UTF-16 " Q_SOURCE "/examples/order_form.csv > " + Q(text)).status, 0);
  Ran a = job.Run("examples/order_form.csv", fromCsv);
  ASSERT_EQ(a.status, 0) << a.out;
  Ran b = job.Run(text, fromText);
  ASSERT_EQ(b.status, 0) << b.out;
  EXPECT_EQ(b.out, "");
  EXPECT_EQ(Shell("qpdf --check " + Q(fromText) + " >/dev/null 2>&1").status, 0);
  EXPECT_EQ(Shell("pdftotext -layout " + Q(fromText) + " -").out, Shell("pdftotext -layout " + Q(fromCsv) + " -").out);
  EXPECT_EQ(FilesUnder(job.tmp), std::vector<std::string>());
}

TEST(SheetData, ARefusedWorkbookEndsTheJobWithItsReason) {
  Job job;
  const std::string damaged = job.home.root + "/damaged.xls";
  {
    std::string bytes = ReadFile(FORMPEN_SOURCE_DIR "/examples/order_form.xls");
    WriteFile(damaged, bytes.substr(0, bytes.size() / 3));
  }
  const std::string text = job.home.root + "/not a book.xls";
  WriteFile(text, "%PDF-1.4\nnot a workbook\n");
  const std::string zip = job.home.root + "/book.xlsx";
  WriteFile(zip, std::string("PK\x03\x04\x14\0\0\0\x08\0\x9c\x01", 12));
  struct Case {
    std::string path, reason;
  } cases[] = {
      {FORMPEN_SOURCE_DIR "/sheet2csv/tests/data/lo_password.xls", "暗号化"},
      {damaged, ""},
      {text, ""},
      {zip, ""},
      {FORMPEN_SOURCE_DIR "/examples/order_form_paper.pdf", ""},
  };
  for (const Case& c : cases) {
    const std::string out = job.home.root + "/out.pdf";
    Ran r = job.Run(c.path, out);
    EXPECT_NE(r.status, 0) << c.path;
    EXPECT_NE(r.out.find(c.path), std::string::npos) << r.out;
    if (!c.reason.empty()) { EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out; }
    EXPECT_FALSE(std::filesystem::exists(out)) << c.path;
    EXPECT_EQ(FilesUnder(job.tmp), std::vector<std::string>()) << c.path;
  }
}

}  // namespace

}  // namespace sheet_data_test
