/*
 * Binds compound files to drive letters and compares what the DOS-style calls see there with what
 * olefile, an independent Python reader, finds in the same file. List walks a drive recursively
 * into text lines of the shape the olefile script prints, so whole trees compare as sorted
 * vectors. The tests work on files in a scratch folder of their own: they bind with
 * iodisp_stg_start or iodisp_stg_create, go through dos_ calls, and give the letter back with
 * iodisp_end before outside code reads what was written. Failed bindings are checked by their
 * return code and by the file staying as it was.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "miscfuncs/dos.h"
#include "miscfuncs/jcode.h"
#include "miscfuncs/testing.h"
#include "test_support.h"

namespace storage_drive_test {

namespace {

// Two digits a byte, high half first, so 0x4A gives "4a". The loop variable is unsigned so that
// bytes from 0x80 up do not index below the table. An empty stream gives "-", which keeps the last
// field of a listing line present.
std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out.empty() ? "-" : out;
}

// The escaped UTF-8 form olefile's lister prints for a Shift_JIS element name.
std::string Escaped(const std::string& sjis) {
  std::string out;
  uint16_t u[300];
  strsjistoucs(u, sjis.c_str(), 300);
  char buf[16];
  for (const uint16_t* p = u; *p; ++p) {
    if (*p >= 0x20 && *p < 0x7F && *p != '\\') {
      out += static_cast<char>(*p);
    } else if (*p < 0x100) {
      snprintf(buf, sizeof buf, "\\x%02x", *p);
      out += buf;
    } else {
      snprintf(buf, sizeof buf, "\\u%04x", *p);
      out += buf;
    }
  }
  return out;
}

std::string ReadAll(const std::string& path) {
  int h = dos_open(path.c_str(), 0);
  if (h < 0) return "<none>";
  std::string data;
  char buf[1000];
  for (int n; (n = dos_read(h, buf, sizeof buf)) > 0;) data.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(dos_close(h), 0);
  return data;
}

// Lists a mounted drive through dos_findfirst, as the lister prints a file.
void List(const std::string& drive, const std::string& folder, const std::string& shown, std::vector<std::string>& out) {
  DOS_FIND f;
  for (int rc = dos_findfirst((drive + folder + "*.*").c_str(), 0x27, &f); rc == 0; rc = dos_findnext(&f)) {
    std::string name = f.name;
    std::string path = shown.empty() ? Escaped(name) : shown + "/" + Escaped(name);
    // A storage shows exactly 0x30 and a stream exactly 0x20. The recursion goes on with the raw
    // Shift_JIS name in the drive path and the escaped name in the shown path; mixing them would
    // make names outside ASCII impossible to open. Each level has a DOS_FIND of its own.
    if (f.attrib == 0x30) {
      out.push_back(path + " D 0 -");
      List(drive, folder + name + "\\", path, out);
    } else {
      EXPECT_EQ(f.attrib, 0x20);
      std::string data = ReadAll(drive + folder + name);
      EXPECT_EQ(data.size(), size_t(f.size));  // a packed field: compared by value
      out.push_back(path + " S " + std::to_string(data.size()) + " " + Hex(data));
    }
  }
  dos_findclose(&f);
}

// Both paths are quoted for the shell. Sorting takes the order of directory entries out of the
// comparison, so DriveListing must sort the same way. A failing script is recorded by EXPECT_EQ,
// but the lines it printed are still returned.
std::vector<std::string> OracleListing(const std::string& file) {
  auto r = mftest::RunTool("/usr/bin/python3 " + mftest::Quote(mftest::OraclePath("ole_list.py")) + " " + mftest::Quote(file));
  EXPECT_EQ(r.exitCode, 0);
  auto lines = mftest::Lines(r.out);
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> DriveListing(const std::string& file) {
  // Zeroed so that it is a terminated string even before the call fills it: EXPECT_EQ does not
  // stop the function when the binding fails, and List still takes the buffer as a string.
  char drive[3] = {};
  EXPECT_EQ(iodisp_stg_start(file.c_str(), drive), 0);
  std::vector<std::string> lines;
  List(drive, "\\", "", lines);
  iodisp_end(drive);
  std::sort(lines.begin(), lines.end());
  return lines;
}

class StorageDrive : public ::testing::Test {
protected:
  // Works on a copy so that writes through a drive do not reach the shared fixture. copy_file
  // throws when the target exists, so a test can copy a given fixture once.
  std::string Copy(const char* fixture) {
    std::string to = dir_ / fixture;
    std::filesystem::copy_file(mftest::DataPath(fixture), to);
    return to;
  }
  // googletest makes a new fixture object for each test, so each one gets an empty folder that
  // goes away with the object.
  mftest::ScratchDir dir_;
};

TEST_F(StorageDrive, ListingsAndStreamsEqualOlefiles) {
  for (const char* fixture : {"book_lo.xls", "nested.cfb"}) {
    SCOPED_TRACE(fixture);
    std::string file = Copy(fixture);
    auto want = OracleListing(file);
    // Two empty listings would compare equal, so the reference must hold something first.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(DriveListing(file), want);
  }
}

TEST_F(StorageDrive, InputOnlyReadKeepsItsBytesAndTime) {
  std::string file = Copy("book_lo.xls");
  std::string before = mftest::ReadFile(file);
  // A fixed moment far in the past: a write at any point of the binding, the release included,
  // would move the file's time to the present and show in st_mtim below.
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
  char drive[3];
  ASSERT_EQ(iodisp_stg_start(file.c_str(), drive), 0);
  std::string book = ReadAll(std::string(drive) + "\\WORKBOOK");  // names ignore case
  EXPECT_GT(book.size(), 1000u);
  iodisp_end(drive);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(mftest::ReadFile(file), before);
}

TEST_F(StorageDrive, WhatIsMadeThroughADriveReadsBackInOlefile) {
  std::string file = dir_ / "made.cfb";
  char drive[3];
  // The first three fields of a class id are stored little-endian, so the bytes 10 08 02 00 are
  // what olefile prints as 00020810 at the end of this test; the last eight bytes print in the
  // order they stand.
  const uint8_t clsid[16] = {0x10, 0x08, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  ASSERT_EQ(iodisp_stg_create(file.c_str(), clsid, drive), 0);
  std::string d = drive;
  EXPECT_EQ(iodisp_get_drive_type(drive), 1);
  EXPECT_EQ(dos_mkdir((d + "\\Folder").c_str()), 0);
  int h = dos_create((d + "\\Folder\\Data").c_str(), 0);
  ASSERT_GE(h, 0);
  // Compound files usually keep streams below 4096 bytes in a separate mini stream. 10000 bytes
  // lie above that limit and the one-byte stream made later lies below, so both ways of storing
  // are read back.
  std::string big(10000, 'q');
  EXPECT_EQ(dos_write(h, big.data(), static_cast<int>(big.size())), 10000);
  EXPECT_EQ(dos_seek(h, 0, 0), 0);
  EXPECT_EQ(dos_seek(h, -1, 0), -1);  // a failed seek is told from position 0
  EXPECT_EQ(dos_close(h), 0);
  std::string ja = "\x95\x5C";  // 表: its second byte is a backslash
  h = dos_create((d + "\\" + ja).c_str(), 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_write(h, "x", 1), 1);
  EXPECT_EQ(dos_close(h), 0);
  h = dos_create((d + "\\Gone").c_str(), 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_delete((d + "\\Gone").c_str()), 0);
  EXPECT_EQ(dos_delete((d + "\\Gone").c_str()), -1);
  // Folder exists and F2 does not, so the -1 is a refusal of the rename itself; the attribute
  // change is refused likewise, and the listing still shows Folder.
  EXPECT_EQ(dos_rename((d + "\\Folder").c_str(), (d + "\\F2").c_str()), -1);
  EXPECT_EQ(dos_setfattr((d + "\\Folder").c_str(), 1), -1);
  DOS_DFREE df;
  // Filled with ones beforehand, so that the zeros checked below must come from the call. The
  // fields are joined with OR, which gives 0 when all four are 0.
  std::memset(&df, 0xFF, sizeof df);
  EXPECT_EQ(dos_getdfree(drive, &df), 0);
  EXPECT_EQ(df.freeClusters | df.totalClusters | df.bytesPerSector | df.sectorsPerCluster, 0);
  EXPECT_EQ(iodisp_end(drive), 1);
  EXPECT_EQ(iodisp_get_drive_type(drive), 0);
  auto listing = OracleListing(file);
  // The order is that of plain byte sorting: "Folder D" comes before "Folder/" because a space is
  // below a slash, and both come before the backslash of the escaped name. Gone must be absent; 78
  // is the hex of the single byte x.
  EXPECT_EQ(listing, (std::vector<std::string>{"Folder D 0 -", "Folder/Data S 10000 " + Hex(big), "\\u8868 S 1 78"}));
  auto r = mftest::RunTool("/usr/bin/python3 -c 'import olefile,sys; print(olefile.OleFileIO(sys.argv[1]).root.clsid)' " +
                           mftest::Quote(file));
  EXPECT_EQ(r.out, "00020810-0000-0000-C000-000000000046\n");
}

TEST_F(StorageDrive, PathsThroughMissingStoragesFail) {
  std::string file = Copy("nested.cfb");
  char drive[3];
  ASSERT_EQ(iodisp_stg_start(file.c_str(), drive), 0);
  std::string d = drive;
  EXPECT_EQ(ReadAll(d + "\\Top.txt"), "top stream\n");
  // Top.txt does exist in the root, so a lookup that passed over the missing storage would wrongly
  // find it.
  EXPECT_EQ(ReadAll(d + "\\NoSuchStorage\\Top.txt"), "<none>");
  EXPECT_EQ(ReadAll(d + "\\sub\\inner\\deep.txt"), "deep\n");
  DOS_FIND f;
  EXPECT_EQ(dos_findfirst((d + "\\Missing\\*.*").c_str(), 0x27, &f), -1);
  // Only storages with 0x10; storages and streams with 0x27.
  std::set<std::string> storages, all;
  for (int rc = dos_findfirst((d + "\\*.*").c_str(), 0x10, &f); rc == 0; rc = dos_findnext(&f)) storages.insert(f.name);
  for (int rc = dos_findfirst((d + "\\*.*").c_str(), 0x27, &f); rc == 0; rc = dos_findnext(&f)) all.insert(f.name);
  EXPECT_EQ(dos_findclose(&f), 0);
  // Two storages out of five names leave three streams in the root.
  EXPECT_EQ(storages.size(), 2u);
  EXPECT_TRUE(storages.count("Sub"));
  EXPECT_EQ(all.size(), 5u);
  iodisp_end(drive);
}

TEST_F(StorageDrive, StreamsShareCachedStoragesAndTheTableHoldsFifty) {
  std::string file = dir_ / "many.cfb";
  char drive[3];
  ASSERT_EQ(iodisp_stg_create(file.c_str(), nullptr, drive), 0);
  std::string d = drive;
  ASSERT_EQ(dos_mkdir((d + "\\S").c_str()), 0);
  std::vector<int> handles;
  // One create more than the table has room for: the first 50 get handles and the last gets -1.
  for (int i = 0; i < 51; ++i) handles.push_back(dos_create((d + "\\S\\n" + std::to_string(i)).c_str(), 0));
  for (int i = 0; i < 50; ++i) EXPECT_GE(handles[static_cast<size_t>(i)], 0);
  EXPECT_EQ(handles[50], -1);
  // Handles are distinct and never taken for native ones.
  std::set<int> distinct(handles.begin(), handles.begin() + 50);
  EXPECT_EQ(distinct.size(), 50u);
  EXPECT_EQ(dos_write(handles[0], "a", 1), 1);
  EXPECT_EQ(dos_close(handles[0]), 0);
  EXPECT_EQ(dos_write(handles[1], "b", 1), 1);  // the shared storage stays open
  // A closed handle is refused even while other streams of the same storage are still open.
  EXPECT_EQ(dos_close(handles[0]), -1);
  for (int i = 1; i < 50; ++i) EXPECT_EQ(dos_close(handles[static_cast<size_t>(i)]), 0);
  iodisp_end(drive);
  auto listing = OracleListing(file);
  // The storage S and its 50 streams make 51 lines, so the refused create left no entry in the
  // file.
  EXPECT_EQ(listing.size(), 51u);
}

TEST_F(StorageDrive, StartRefusesMissingAndForeignFiles) {
  char drive[3];
  std::string missing = dir_ / "none.xls";
  EXPECT_EQ(iodisp_stg_start(missing.c_str(), drive), -21);
  // An open that may create files would leave an empty one behind even if the binding then failed.
  EXPECT_FALSE(std::filesystem::exists(missing));
  std::string text = dir_ / "text.xls";
  mftest::WriteFile(text, "not a compound file");
  EXPECT_EQ(iodisp_stg_start(text.c_str(), drive), -21);
  EXPECT_EQ(mftest::ReadFile(text), "not a compound file");
}

TEST_F(StorageDrive, FilesHeldByAReaderBindSharedAndLettersSkipRealDrives) {
  std::string file = Copy("book_lo.xls");
  // Another reader holds the file: exclusive opening fails, shared reading does not.
  int reader = open(file.c_str(), O_RDONLY);
  ASSERT_EQ(flock(reader, LOCK_SH), 0);
  // Bit 0 stands for A, so 0x7 marks A, B and C as taken and the first free letter is D.
  miscfuncs::setRealDrives(0x7);  // A to C
  char first[3], second[3];
  ASSERT_EQ(iodisp_stg_start(file.c_str(), first), 0);
  EXPECT_STREQ(first, "D:");
  // A second read-only binding of the same file shares it.
  ASSERT_EQ(iodisp_stg_start(file.c_str(), second), 0);
  EXPECT_STREQ(second, "E:");
  // A binding made while another reader holds the file takes no new streams.
  EXPECT_EQ(dos_create((std::string(first) + "\\New").c_str(), 0), -1);
  EXPECT_GT(ReadAll(std::string(second) + "\\Workbook").size(), 1000u);
  iodisp_end(first);
  iodisp_end(second);
  char again[3];
  ASSERT_EQ(iodisp_stg_start(file.c_str(), again), 0);
  // The lowest free letter is handed out again once both bindings are gone.
  EXPECT_STREQ(again, "D:");
  iodisp_end(again);
  // The mask is kept outside the fixture object, so later tests would still see A to C as taken
  // without this.
  miscfuncs::setRealDrives(0);
  close(reader);
}

TEST_F(StorageDrive, ExclusiveBindingRefusesASecond) {
  std::string file = Copy("nested.cfb");
  char first[3], second[3];
  ASSERT_EQ(iodisp_stg_start(file.c_str(), first), 0);
  // Nobody else holds the file here, unlike in the test above, so the first binding keeps it for
  // itself and the second gets -21 instead of sharing.
  EXPECT_EQ(iodisp_stg_start(file.c_str(), second), -21);
  iodisp_end(first);
}

TEST_F(StorageDrive, DamagedFilesAreRefusedOrReadWithoutHarm) {
  for (const char* fixture : {"bad_cut_header.cfb", "bad_difat_loop.cfb", "bad_dir_cycle.cfb", "bad_dir_past_end.cfb",
                              "bad_fat_loop.cfb", "bad_huge_stream.cfb", "bad_minifat_loop.cfb"}) {
    SCOPED_TRACE(fixture);
    std::string file = Copy(fixture);
    std::string before = mftest::ReadFile(file);
    char drive[3];
    int rc = iodisp_stg_start(file.c_str(), drive);
    // Either answer is accepted, as long as the walk ends and the sizes List checks agree with the
    // bytes read. A refusal must be -21 and leave the file as it was. After a successful binding
    // the bytes are not compared, because the open below may empty a stream.
    if (rc == 0) {
      std::vector<std::string> lines;
      List(drive, "\\", "", lines);
      // Emptying a stream of a damaged file reads nothing of it.
      int h = dos_open((std::string(drive) + "\\Sub\\Data.bin").c_str(), 1);
      if (h >= 0) dos_close(h);
      iodisp_end(drive);
    } else {
      EXPECT_EQ(rc, -21);
      EXPECT_EQ(mftest::ReadFile(file), before);
    }
  }
}

}  // namespace

}  // namespace storage_drive_test
