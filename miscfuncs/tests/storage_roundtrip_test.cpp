// A workbook changed through a storage drive stays a workbook LibreOffice reads.
#include <string>

#include "miscfuncs/dos.h"
#include "test_support.h"

namespace {

std::string ToCsv(const mftest::ScratchDir& dir, const std::string& book, const std::string& name) {
  std::string out = dir / ("csv-" + name);
  std::filesystem::create_directory(out);
  std::string cmd = "cd " + mftest::Quote(dir.path()) + " && soffice -env:UserInstallation=file://" + dir.path() + "/profile-" +
                    name + " --headless --convert-to csv --outdir " + mftest::Quote(out) + " " + mftest::Quote(book) +
                    " > /dev/null 2>&1";
  EXPECT_EQ(mftest::RunTool(cmd).exitCode, 0);
  std::string stem = std::filesystem::path(book).stem().string();
  return mftest::ReadFile(out + "/" + stem + ".csv");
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
  std::string want = ToCsv(dir, original, "a");
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(ToCsv(dir, changed, "b"), want);
}

}  // namespace
