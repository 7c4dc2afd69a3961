// An Excel-written workbook whose stream entry carries a time (tests/data/excel_times.xls,
// tools/fixtures/sheet2csv/gen_excel_times.py): the time is read, and the compound file
// library is left its own copy of it (no GLib criticals; the sanitizer build sees no
// use after free when the file is released).
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ole/storage.h"

namespace {

// Shared by both tests: each sets it to zero once its handler is installed and reads it only after
// every storage object has been released.
int g_criticals = 0;

// The level is a bit mask that can carry flags beside the severity, so it is tested with & and not
// compared for equality.
void CountCriticals(const gchar*, GLogLevelFlags level, const gchar*, gpointer) {
  if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) ++g_criticals;
}

TEST(OleExcelTimes, AStreamTimeIsReadAndTheLibraryKeepsItsOwn) {
  const GLogFunc before = g_log_set_default_handler(CountCriticals, nullptr);
  g_criticals = 0;
  const std::string path = std::string(FORMPEN_TEST_DATA) + "/excel_times.xls";
  // The second round opens the same file after everything of the first was released, so damage
  // done by that release can show up here.
  for (int round = 0; round < 2; ++round) {
    ole::IStorage* root = nullptr;
    ASSERT_EQ(ole::StgOpenStorage(path.c_str(), ole::STGM_SHARE_DENY_WRITE | ole::STGM_PRIORITY, &root), ole::S_OK);
    ole::IEnumSTATSTG* list = nullptr;
    ASSERT_EQ(root->EnumElements(&list), ole::S_OK);
    ole::STATSTG st;
    uint32_t got = 0;
    // Stays 0 when no entry is named Workbook, which then fails the comparison of times below.
    uint64_t workbookTime = 0;
    int streams = 0;
    while (list->Next(1, &st, &got) == ole::S_OK && got == 1) {
      ++streams;
      if (st.name == u"Workbook") workbookTime = st.mtime;
    }
    list->Release();
    ole::IStream* stream = nullptr;
    ASSERT_EQ(root->OpenStream(u"Workbook", ole::STGM_SHARE_EXCLUSIVE, &stream), ole::S_OK);
    char bof[4] = {};
    uint32_t n = 0;
    EXPECT_EQ(stream->Read(bof, 4, &n), ole::S_OK);
    // Four bytes are read, but only the first two are compared.
    EXPECT_EQ(std::string(bof, 2), std::string("\x09\x08", 2));
    stream->Release();
    root->Release();
    EXPECT_EQ(streams, 3);
    // 2006-12-11 19:36:28 UTC, the root entry's time given to the stream.
    EXPECT_EQ(workbookTime, 128103393886400000ull);
    uint16_t date = 0, time = 0;
    EXPECT_TRUE(ole::CoFileTimeToDosDateTime(workbookTime, &date, &time));
    // A DOS date packs the years since 1980 from bit 9, the month from bit 5 and the day below: 26
    // * 512 + 12 * 32 + 11 = 13707.
    EXPECT_EQ(date, ((2006 - 1980) << 9) | (12 << 5) | 11);
  }
  // Restored only after the releases, so that messages logged while the file is being closed are
  // counted too.
  g_log_set_default_handler(before, nullptr);
  EXPECT_EQ(g_criticals, 0);
}

TEST(OleExcelTimes, SavingAFileLeavesNoCriticals) {
  const GLogFunc before = g_log_set_default_handler(CountCriticals, nullptr);
  g_criticals = 0;
  // mkdtemp writes the chosen name over the X's in place, so this has to be a mutable string.
  std::string dir = (std::filesystem::temp_directory_path() / "ole-save-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string path = dir + "/saved.cfb";
  ole::IStorage* root = nullptr;
  ASSERT_EQ(ole::StgCreateDocfile(path.c_str(), 0x1012, &root), ole::S_OK);
  ole::IStream* stream = nullptr;
  ASSERT_EQ(root->CreateStream(u"Book", 0x1012, &stream), ole::S_OK);
  uint32_t n = 0;
  EXPECT_EQ(stream->Write("\x09\x08", 2, &n), ole::S_OK);
  stream->Release();
  EXPECT_EQ(root->Commit(0), ole::S_OK);
  root->Release();
  g_log_set_default_handler(before, nullptr);
  EXPECT_EQ(g_criticals, 0);
  // The header of a compound file alone takes 512 bytes; a larger file holds more than that.
  EXPECT_GT(std::filesystem::file_size(path), 512u);
  std::filesystem::remove_all(dir);
}

}  // namespace
