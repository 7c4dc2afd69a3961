// A workbook changed through a storage drive stays a workbook LibreOffice reads.
#include <string>
#include <vector>

#include "miscfuncs/dos.h"
#include "test_support.h"

namespace {

// Converts the books to CSV in one LibreOffice run (its start-up is most of the time); the texts in
// the books' order.
std::vector<std::string> ToCsv(const mftest::ScratchDir& dir, const std::vector<std::string>& books) {
  std::string out = dir / "csv";
  std::filesystem::create_directory(out);
  std::string profile = "file://";
  for (char c : dir.path()) profile += c == ' ' ? std::string("%20") : std::string(1, c);
  std::string cmd = "cd " + mftest::Quote(dir.path()) + " && soffice " +
                    mftest::Quote("-env:UserInstallation=" + profile + "/profile") +
                    " --headless --convert-to csv --outdir " + mftest::Quote(out);
  for (const std::string& b : books) cmd += " " + mftest::Quote(b);
  EXPECT_EQ(mftest::RunTool(cmd + " > /dev/null 2>&1").exitCode, 0);
  std::vector<std::string> csv;
  for (const std::string& b : books)
    csv.push_back(mftest::ReadFile(out + "/" + std::filesystem::path(b).stem().string() + ".csv"));
  return csv;
}

TEST(StorageRoundTrip, WorkbookWithAnAddedStreamConvertsToTheSameCsv) {
  mftest::ScratchDir dir;
  std::string original = dir / "orig.xls", changed = dir / "changed.xls";
  std::filesystem::copy_file(mftest::DataPath("book_lo.xls"), original);
  std::filesystem::copy_file(mftest::DataPath("book_lo.xls"), changed);
  char drive[3];
  ASSERT_EQ(iodisp_stg_start(changed.c_str(), drive), 0);
  int h = dos_create((std::string(drive) + "\\Added").c_str(), 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_write(h, "extra", 5), 5);
  EXPECT_EQ(dos_close(h), 0);
  iodisp_end(drive);
  EXPECT_NE(mftest::ReadFile(changed), mftest::ReadFile(original));
  const std::vector<std::string> csv = ToCsv(dir, {original, changed});
  ASSERT_FALSE(csv[0].empty());
  EXPECT_EQ(csv[1], csv[0]);
}

}  // namespace
