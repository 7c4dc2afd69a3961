/*
 * Exercises drives backed by a virtual-disk file, which comes in two forms: a store of sectors
 * used through the xd_ calls and an archive of member files used through the dos_ calls. The
 * file-system code in the 24-byte record given to iodisp_vir_create picks the form. Much of the
 * checking is done on raw bytes once iodisp_end has finished the file: a 40-byte header with the
 * data offset at 32 and the data size at 36, then the data. The fixture installs a folder writer
 * and a fixed clock, since making an archive needs the first and member times come from the
 * second. The last test reaches a device through a loaded module instead of a file.
 */
#include <dirent.h>
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "miscfuncs/dos.h"
#include "miscfuncs/pathutil.h"
#include "miscfuncs/testing.h"
#include "miscfuncs/vdisk.h"
#include "test_support.h"

namespace {

// Puts a little-endian value together byte by byte, so the offset may be odd. The top byte is
// widened before its shift because a byte from 0x80 up would not fit a signed int. There is no
// bounds check: the text must hold four bytes from the offset on.
uint32_t VdU32(const std::string& b, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t VdU16(const std::string& b, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A bin-info record: signature, caller bytes, the file-system code and the second code.
std::vector<uint8_t> VdBinInfo(const char* code) {
  std::vector<uint8_t> r(24, 0);
  r[0] = 0x02;
  r[1] = 0x1A;
  // The values 0xA2 to 0xAF are all different, so a byte shifted or lost on its way into the
  // header shows when the record is compared whole.
  for (int i = 2; i < 16; ++i) r[static_cast<size_t>(i)] = static_cast<uint8_t>(0xA0 + i);
  std::memcpy(r.data() + 16, code, 4);
  std::memcpy(r.data() + 20, "WP01", 4);
  return r;
}

// The bytes repeat after 253 positions, which matches no sector size, so data read from the wrong
// sector does not compare equal. The seed shifts the values, so two patterns made with the seeds
// used here differ from their first byte.
std::string VdPattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 13 + static_cast<size_t>(seed)) % 253);
  return s;
}

// Files of this process's private temporary folder.
int VdTempFiles() {
  char folder[260];
  GetTemporaryPath(folder);
  int n = 0;
  if (DIR* d = opendir(folder)) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

class VirtualDisk : public ::testing::Test {
protected:
  // The writer's 0 lets the creation of an archive succeed without laying any folders. The clock
  // stands still so that file times can be compared with exact numbers.
  void SetUp() override {
    miscfuncs::setInitialFolderWriter([](const uint8_t*, const char*) { return 0; });
    miscfuncs::setLocalClock([] { return miscfuncs::LocalMoment{2024, 5, 6, 1, 12, 34, 56, 789}; });
  }
  // Both hooks live outside the fixture object, so they are cleared here or later tests would run
  // with them.
  void TearDown() override {
    miscfuncs::setInitialFolderWriter({});
    miscfuncs::setLocalClock({});
  }
  mftest::ScratchDir dir_;
};

TEST(VirtualDiskTable, LooksUpCodesAndValues) {
  struct Case {
    const char* code;
    uint32_t value;
    // Elements a row leaves out are zero, and the comparison covers all 25 bytes, so the tail is
    // checked as well.
    uint8_t block[25];
  };
  const Case kCases[] = {
      {"HA00", 0x8240, {9, 0, 154, 0, 0x90, 0x40, 8, 3, 0, 0, 0, 0x40, 8, 3, 0, 0, 0, 0x40, 8, 3}},
      {"O_00", 0x4140, {7, 0, 160, 0, 0x70, 0x40, 16, 1, 0, 0, 0, 0x40, 16, 1, 0, 0, 0, 0x40, 5, 3}},
      {"O_01", 0x4140, {9, 0, 152, 0, 0x90, 0x00, 26, 0, 0, 0, 0, 0x40, 26, 1, 0, 0, 0, 0x40, 8, 3}},
      {"FTFF", 0x8000, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"UC00", 0x0400, {9, 0, 154, 0, 0x90, 0x40, 8, 3, 0, 0, 0, 0x40, 8, 3, 0, 0, 0, 0x40, 8, 3}},
      {"ZZ99", 0, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    uint8_t block[25];
    // The filler proves that the call itself writes the zeros, also for the unknown ZZ99, whose
    // value is 0 and whose block is cleared.
    std::memset(block, 0xEE, sizeof block);
    EXPECT_EQ(GetFs2Fdpd(c.code, block), c.value);
    EXPECT_EQ(std::memcmp(block, c.block, 25), 0);
  }
  EXPECT_EQ(GetFs2Fdpd("HA00", nullptr), 0x8240u);
  char code[5] = "????";
  // This lookup is no exact inverse of the first: FTFF gives 0x8000, but 0x8000 gives FT00; HA00
  // gives 0x8240, yet 0x8260 also leads to HA00.
  EXPECT_EQ(GetCf2Fs(0x8000, code), 0);
  EXPECT_STREQ(code, "FT00");
  EXPECT_EQ(GetCf2Fs(0x8260, code), 0);
  EXPECT_STREQ(code, "HA00");
  EXPECT_EQ(GetCf2Fs(0x1234, code), -1);
  // A failed lookup clears five bytes, so the buffer must have room for the code and its
  // terminator.
  EXPECT_EQ(std::memcmp(code, "\0\0\0\0\0", 5), 0);
}

TEST_F(VirtualDisk, SectorStoreRecordsSectorsInWriteOrder) {
  std::string path = dir_ / "store.vd";
  auto rec = VdBinInfo("O_00");
  char drive[3];
  ASSERT_EQ(iodisp_vir_create(path.c_str(), rec.data(), drive), 0);
  EXPECT_EQ(iodisp_get_drive_type(drive), 4);
  XD_DISK d{};
  // The mode is set before xd_init, which compares it with the store's own: 0x90 is turned away
  // and 0x70 accepted. The geometry is filled in afterwards and takes part in the reads and writes
  // that follow.
  d.mode = 0x90;
  EXPECT_EQ(xd_init(&d, drive), 1);  // another media type
  d.mode = 0x70;
  ASSERT_EQ(xd_init(&d, drive), 0);
  EXPECT_EQ(d.drive[0], drive[0]);
  d.sectorsPerTrack = 16;
  d.heads = 2;
  d.sizeCode = 3;
  d.fillByte = 0xE5;
  std::string a = VdPattern(1024, 1), b = VdPattern(1000, 2);
  // Linear 32 is cylinder 1, head 0, sector 0: index 32, a 1024-byte sector.
  EXPECT_EQ(xd_write(&d, 32, a.data(), 1024), 0);
  EXPECT_EQ(xd_write(&d, 33, b.data(), 1000), 0);  // the rest of the sector is zero
  EXPECT_EQ(xd_write(&d, 32, b.data(), 1000), 0);  // rewritten in place
  d.sizeCode = 1;
  EXPECT_EQ(xd_write(&d, 32, a.data(), 256), 23);  // not the track group's sector size
  d.sizeCode = 3;
  std::string got(2048, 'x');
  // Size code 3 means 1024 bytes, so 2048 bytes cover sectors 33 and 34. The second was not
  // written and comes back as the fill byte.
  EXPECT_EQ(xd_read(&d, 33, got.data(), 2048), 0);
  EXPECT_EQ(got.substr(0, 1000), b);
  EXPECT_EQ(got.substr(1000, 24), std::string(24, '\0'));
  EXPECT_EQ(got.substr(1024), std::string(1024, '\xE5'));  // never written
  // The call answers 0 but the sectors stay: the file checked below still holds both of them.
  EXPECT_EQ(xd_format(&d), 0);
  iodisp_end(drive);

  std::string file = mftest::ReadFile(path);
  // A 40-byte header, a descriptor of 20 bytes and two records, each a 2-byte index before 1024
  // bytes of data. Three writes were accepted, but the rewrite of sector 32 added no record.
  ASSERT_EQ(file.size(), 40u + 20 + 2 * (2 + 1024));
  EXPECT_EQ(file.substr(0, 24), std::string(rec.begin(), rec.end()));
  EXPECT_EQ(VdU16(file, 24), 40);
  EXPECT_EQ(VdU32(file, 32), 40u);
  EXPECT_EQ(VdU32(file, 36), file.size() - 40);
  // These are bytes 4 to 7, 11 to 13 and 17 to 19 of the O_00 block in the table test, each
  // widened to 16 bits.
  const uint16_t kDescriptor[10] = {0x70, 0x40, 16, 1, 0x40, 16, 1, 0x40, 5, 3};
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(VdU16(file, 40 + 2 * i), kDescriptor[i]) << i;
  // Records stand in the order of their first writing: index 32 at 60 with its data at 62, then
  // index 33 at 62 + 1024.
  EXPECT_EQ(VdU16(file, 60), 32);
  EXPECT_EQ(file.substr(62, 1000), b);
  EXPECT_EQ(VdU16(file, 62 + 1024), 33);

  // Opened again, the store reads as written and takes no writes.
  ASSERT_EQ(iodisp_vir_start(path.c_str(), drive), 0);
  XD_DISK r{};
  r.mode = 0x70;
  ASSERT_EQ(xd_init(&r, drive), 0);
  r.sectorsPerTrack = 16;
  r.heads = 2;
  r.sizeCode = 3;
  std::string again(1024, 'x');
  EXPECT_EQ(xd_read(&r, 32, again.data(), 1024), 0);
  EXPECT_EQ(again.substr(0, 1000), b);
  // Sector 40 lies inside the geometry, so the 23 comes from the store being opened and not newly
  // made. The last check of the test confirms that the file did not change.
  EXPECT_EQ(xd_write(&r, 40, a.data(), 1024), 23);
  EXPECT_EQ(dos_open((std::string(drive) + "\\A.TXT").c_str(), 0), -1);  // no files on a sector store
  DOS_DFREE f;
  EXPECT_EQ(dos_getdfree(drive, &f), -1);
  iodisp_end(drive);
  EXPECT_EQ(mftest::ReadFile(path), file);
}

TEST_F(VirtualDisk, DocumentInformationMovesTheDataOnceAndKeepsIt) {
  std::string path = dir_ / "doc.vd";
  auto rec = VdBinInfo("P_00");
  char drive[3];
  ASSERT_EQ(iodisp_vir_create(path.c_str(), rec.data(), drive), 0);
  XD_DISK d{};
  d.mode = 0x70;
  ASSERT_EQ(xd_init(&d, drive), 0);
  d.sectorsPerTrack = 16;
  d.heads = 2;
  d.sizeCode = 1;
  std::string s = VdPattern(256, 3);
  ASSERT_EQ(xd_write(&d, 5, s.data(), 256), 0);
  iodisp_end(drive);
  // Everything after the header, kept to compare with the same bytes once they have moved.
  std::string data = mftest::ReadFile(path).substr(40);

  std::string longText(140, 'L');
  ASSERT_EQ(SetDocInfo(path.c_str(), "\x93\xfa\x96\x7b", longText.c_str(), 0x11223344), 0);
  std::string file = mftest::ReadFile(path);
  // The two texts get 129 bytes each after the header: 40 + 129 = 169 is where the second starts,
  // and 169 + 129 = 298 is where the data now starts.
  EXPECT_EQ(VdU32(file, 32), 298u);
  EXPECT_EQ(VdU32(file, 8), 0x11223344u);
  EXPECT_EQ(VdU16(file, 24), 40);
  // Offset and length of each text stand side by side. The first has 4 bytes; the second had 140
  // and is cut to the 129 its room allows.
  EXPECT_EQ(VdU16(file, 26), 4);
  EXPECT_EQ(VdU16(file, 28), 169);
  EXPECT_EQ(VdU16(file, 30), 129);
  EXPECT_EQ(file.substr(298), data);
  char t1[129], t2[129];
  uint8_t back[24];
  ASSERT_EQ(GetDocInfo(path.c_str(), t1, t2, back), 0);
  EXPECT_EQ(std::string(t1, 4), "\x93\xfa\x96\x7b");
  EXPECT_EQ(t1[4], 0);
  // A text that fills its room has no terminator, so t2 must be read by length here. Shorter texts
  // such as the first are ended by a zero.
  EXPECT_EQ(std::string(t2, 129), std::string(129, 'L'));  // cut, without a terminator
  EXPECT_EQ(back[16], 'P');

  // A second set rewrites the block in place.
  ASSERT_EQ(SetDocInfo(path.c_str(), "two", "", 5), 0);
  std::string second = mftest::ReadFile(path);
  // The data already starts at 298, so nothing moves and the file keeps its size, although both
  // texts are now shorter.
  EXPECT_EQ(second.size(), file.size());
  EXPECT_EQ(second.substr(298), data);
  ASSERT_EQ(GetDocInfo(path.c_str(), t1, t2, back), 0);
  EXPECT_STREQ(t1, "two");
  EXPECT_STREQ(t2, "");

  // The store still reads through its moved data.
  ASSERT_EQ(iodisp_vir_start(path.c_str(), drive), 0);
  // The copy brings along the mode, which xd_init compares with the store's.
  XD_DISK r = d;
  ASSERT_EQ(xd_init(&r, drive), 0);
  r.sectorsPerTrack = 16;
  r.heads = 2;
  r.sizeCode = 1;
  std::string got(256, 'x');
  EXPECT_EQ(xd_read(&r, 5, got.data(), 256), 0);
  EXPECT_EQ(got, s);
  iodisp_end(drive);
}

TEST_F(VirtualDisk, HeaderCallsRefuseWhatIsNoVirtualDisk) {
  std::string bad = dir_ / "bad.vd", cut = dir_ / "cut.vd";
  // The first file has the two signature bytes swapped. The second has them right but is 22 bytes
  // long, too short for a 24-byte record. Both give 12, while a missing file gives 21.
  mftest::WriteFile(bad, std::string("\x1A\x02") + std::string(60, '\0'));
  mftest::WriteFile(cut, std::string("\x02\x1A") + std::string(20, '\0'));
  uint8_t rec[24];
  char t1[129], t2[129];
  EXPECT_EQ(GetBinInfo(bad.c_str(), rec), 12);
  EXPECT_EQ(GetBinInfo(cut.c_str(), rec), 12);
  EXPECT_EQ(GetBinInfo((dir_ / "none.vd").c_str(), rec), 21);
  EXPECT_EQ(GetDocInfo(bad.c_str(), t1, t2, rec), 12);
  EXPECT_EQ(SetDocInfo((dir_ / "none.vd").c_str(), "a", "b", 0), 21);
  // Setting the texts answers 23 for the cut file, where reading its record gave 12, and does not
  // make the file longer.
  EXPECT_EQ(SetDocInfo(cut.c_str(), "a", "b", 0), 23);
  EXPECT_EQ(mftest::ReadFile(cut).size(), 22u);

  // A header claiming more data than the file holds fails the move and keeps the file.
  std::string big = dir_ / "big.vd";
  std::string h(40, '\0');
  h[0] = 2, h[1] = 0x1A, h[24] = 40, h[28] = 40, h[32] = 40;
  // Little-endian, these bytes claim 0x7FFFFFFF bytes of data where seven follow. The move has to
  // fail before it changes anything in the file.
  h[36] = '\xFF', h[37] = '\xFF', h[38] = '\xFF', h[39] = '\x7F';
  mftest::WriteFile(big, h + "payload");
  EXPECT_EQ(SetDocInfo(big.c_str(), "a", "b", 0), 24);
  EXPECT_EQ(mftest::ReadFile(big), h + "payload");

  // Room enough between the texts, but the data lies elsewhere than the new header says:
  // it moves to 298 whole.
  std::string odd = dir_ / "odd.vd";
  std::string oh(400, '\0');
  // 400 is 0x0190, stored as 0x90 at 32 and 0x01 at 33. The second text is placed at 200 and the
  // data has 7 bytes.
  oh[0] = 2, oh[1] = 0x1A, oh[24] = 40, oh[28] = static_cast<char>(200), oh[32] = static_cast<char>(400 & 0xFF);
  oh[33] = static_cast<char>(400 >> 8), oh[36] = 7;
  mftest::WriteFile(odd, oh + "payload");
  EXPECT_EQ(SetDocInfo(odd.c_str(), "a", "b", 0), 0);
  std::string moved = mftest::ReadFile(odd);
  EXPECT_EQ(VdU32(moved, 32), 298u);
  EXPECT_EQ(moved.substr(298, 7), "payload");

  auto r = VdBinInfo("HA00");
  std::string set = dir_ / "set.vd";
  // Forty zero bytes have no signature, and SetBinInfo still accepts the file: the record it
  // writes carries the signature, which GetBinInfo then finds.
  mftest::WriteFile(set, std::string(40, '\0'));
  EXPECT_EQ(SetBinInfo(set.c_str(), r.data()), 0);
  ASSERT_EQ(GetBinInfo(set.c_str(), rec), 0);
  EXPECT_EQ(std::memcmp(rec, r.data(), 24), 0);
}

TEST_F(VirtualDisk, MadeArchiveIsWrittenInOnePassAtTheEnd) {
  std::string path = dir_ / "made.va";
  auto rec = VdBinInfo("HA00");
  // The engine lays its folders on the new drive.
  miscfuncs::setInitialFolderWriter([](const uint8_t* info, const char* drive) {
    EXPECT_EQ(std::memcmp(info + 16, "HA00", 4), 0);
    return dos_mkdir((std::string(drive) + "\\DOC").c_str());
  });
  int before = VdTempFiles();
  char drive[3];
  ASSERT_EQ(iodisp_vir_create(path.c_str(), rec.data(), drive), 0);
  std::string d = drive;
  std::string big = VdPattern(40000, 4);
  // Names ignore case: doc finds the folder DOC, and big.txt is stored in capitals, so creating
  // BIG.TXT next is refused.
  int h = dos_create((d + "\\doc\\big.txt").c_str(), 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_create((d + "\\DOC\\BIG.TXT").c_str(), 0), -1);  // already a member
  EXPECT_EQ(dos_write(h, big.data(), 40000), 40000);
  EXPECT_EQ(dos_seek(h, 100, 0), 100);
  uint32_t date = dos_getfdate(h);
  // DOS times count years from 1980 and seconds in steps of two: 2024 gives 44 and 56 seconds give
  // 28. The date is in the low half of the result and the time in the high half.
  EXPECT_EQ(date & 0xFFFF, (44u << 9) | (5 << 5) | 6);   // 2024-05-06
  EXPECT_EQ(date >> 16, (12u << 11) | (34 << 5) | 28);   // 12:34:56
  EXPECT_EQ(dos_close(h), 0);
  h = dos_create((d + "\\GONE.TXT").c_str(), 0x21);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_write(h, "x", 1), 1);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_delete((d + "\\GONE.TXT").c_str()), 0);
  EXPECT_EQ(dos_delete((d + "\\GONE.TXT").c_str()), -1);
  h = dos_create((d + "\\R.TXT").c_str(), 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_write(h, "abc", 3), 3);
  // The high half 0x1234 is the time and the low half 0x5678 the date; both are looked for in the
  // finished file below.
  EXPECT_EQ(dos_setfdate(h, 0x12345678), 0);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_rename((d + "\\R.TXT").c_str(), (d + "\\DOC\\BIG.TXT").c_str()), -1);
  EXPECT_EQ(dos_rename((d + "\\R.TXT").c_str(), (d + "\\ren.dat").c_str()), 0);
  EXPECT_EQ(dos_setfattr((d + "\\REN.DAT").c_str(), 0x21), 0);
  DOS_DFREE f;
  ASSERT_EQ(dos_getdfree(drive, &f), 0);
  // The figures do not follow the contents: 1221 - 1210 leaves 11 clusters of 1024 bytes, or 11264
  // bytes, while big.txt alone holds 40000.
  EXPECT_EQ(f.freeClusters, 1210);
  EXPECT_EQ(f.totalClusters, 1221);
  EXPECT_EQ(f.bytesPerSector, 1024);
  EXPECT_EQ(f.sectorsPerCluster, 1);

  DOS_FIND find;
  std::vector<std::string> names;
  for (int rc = dos_findfirst((d + "\\*.*").c_str(), 0x37, &find); rc == 0; rc = dos_findnext(&find))
    names.push_back(find.name);
  // The mask includes 0x10, so the folder is listed too. GONE.TXT no longer appears, and ren.dat
  // shows in capitals.
  EXPECT_EQ(names, (std::vector<std::string>{"DOC", "REN.DAT"}));
  ASSERT_EQ(dos_findfirst((d + "\\DOC\\B*.T?T").c_str(), 0x27, &find), 0);
  EXPECT_STREQ(find.name, "BIG.TXT");
  EXPECT_EQ(uint32_t(find.size), 40000u);  // a packed field: compared by value
  // The pattern is kept as a padded 8+3 name: the star fills the rest of its part with question
  // marks, so B* becomes B and seven of them, followed by T?T.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(find.state), 11), "B???????T?T");
  EXPECT_EQ(dos_findnext(&find), -1);
  EXPECT_EQ(dos_findclose(&find), 0);
  // One temporary file for each of the two members that have data. The folder has none, and that
  // of GONE.TXT went with its member.
  EXPECT_EQ(VdTempFiles(), before + 2);

  iodisp_end(drive);
  EXPECT_EQ(VdTempFiles(), before);
  std::string file = mftest::ReadFile(path);
  // Each member is a 123-byte record with its data straight after it: the folder with none, then
  // 40000 bytes and 3 bytes.
  ASSERT_EQ(file.size(), 40u + 123 + (123 + 40000) + (123 + 3));
  EXPECT_EQ(VdU32(file, 36), file.size() - 40);
  // Paths in the records begin with the drive letter in lower case, and byte 80 holds the drive's
  // number counted from 0 for A.
  char letter = static_cast<char>('a' + (drive[0] - 'A'));
  size_t at = 40;
  // The folder: no data after its record.
  EXPECT_EQ(std::string(file.data() + at), std::string(1, letter) + ":\\DOC");
  EXPECT_EQ(static_cast<uint8_t>(file[at + 80]), drive[0] - 'A');
  // Within a record the name stands at 81 as 8 + 3 characters padded with spaces, the attribute at
  // 92, the time at 102, the date at 104 and the size at 106. Records follow data of any length,
  // so these offsets need no alignment.
  EXPECT_EQ(file.substr(at + 81, 11), "DOC        ");
  EXPECT_EQ(static_cast<uint8_t>(file[at + 92]), 0x10);
  EXPECT_EQ(VdU32(file, at + 106), 0u);
  at += 123;
  EXPECT_EQ(std::string(file.data() + at), std::string(1, letter) + ":\\DOC\\BIG.TXT");
  EXPECT_EQ(file.substr(at + 81, 11), "BIG     TXT");
  EXPECT_EQ(static_cast<uint8_t>(file[at + 101]), 0x20);
  EXPECT_EQ(VdU16(file, at + 102), (12 << 11) | (34 << 5) | 28);
  EXPECT_EQ(VdU16(file, at + 104), (44 << 9) | (5 << 5) | 6);
  EXPECT_EQ(VdU32(file, at + 106), 40000u);
  EXPECT_EQ(std::string(file.data() + at + 110), "BIG.TXT");
  EXPECT_EQ(file.substr(at + 123, 40000), big);
  // The next record is found by adding the record length and the data size, so a wrong size would
  // put every later check off.
  at += 123 + 40000;
  EXPECT_EQ(std::string(file.data() + at), std::string(1, letter) + ":\\REN.DAT");
  // The rename, the new attribute and the earlier time stamp have all reached the same record;
  // changing the attribute did not renew the stamp.
  EXPECT_EQ(static_cast<uint8_t>(file[at + 92]), 0x21);
  EXPECT_EQ(VdU16(file, at + 102), 0x1234);
  EXPECT_EQ(VdU16(file, at + 104), 0x5678);
  EXPECT_EQ(file.substr(at + 123), "abc");
}

TEST_F(VirtualDisk, OpenedArchiveIsReadOnlyAndReadsInPieces) {
  std::string path = dir_ / "read.va";
  auto rec = VdBinInfo("B_00");
  char drive[3];
  ASSERT_EQ(iodisp_vir_create(path.c_str(), rec.data(), drive), 0);
  std::string d = drive, hundred = VdPattern(100, 5);
  ASSERT_EQ(dos_mkdir((d + "\\SUB").c_str()), 0);
  int h = dos_create((d + "\\SUB\\M.BIN").c_str(), 0);
  ASSERT_EQ(dos_write(h, hundred.data(), 100), 100);
  dos_close(h);
  h = dos_create((d + "\\TOP").c_str(), 0);
  dos_close(h);
  iodisp_end(drive);

  ASSERT_EQ(iodisp_vir_start(path.c_str(), drive), 0);
  // The path prefix is taken again, because the second binding chooses its letter anew.
  d = drive;
  h = dos_open((d + "\\sub\\m.bin").c_str(), 0);
  ASSERT_GE(h, 0);
  char buf[64];
  EXPECT_EQ(dos_read(h, buf, 64), 64);
  EXPECT_EQ(std::string(buf, 64), hundred.substr(0, 64));
  // 64 and 36 make up the 100 bytes; at the end a read gives 0 and no error.
  EXPECT_EQ(dos_read(h, buf, 64), 36);
  EXPECT_EQ(std::string(buf, 36), hundred.substr(64));
  EXPECT_EQ(dos_read(h, buf, 64), 0);
  EXPECT_EQ(dos_seek(h, 10, 0), 10);
  // Origin 0 counts from the start, 1 from the current place and 2 from the end: 10 + 5 = 15.
  // Further down, 100 - 200 would lie before the start and is refused.
  EXPECT_EQ(dos_seek(h, 5, 1), 15);
  EXPECT_EQ(dos_read(h, buf, 1), 1);
  EXPECT_EQ(buf[0], hundred[15]);
  EXPECT_EQ(dos_seek(h, 0, 2), 100);
  EXPECT_EQ(dos_seek(h, -200, 1), -1);
  // A write to an opened archive reports 0 bytes written, where the other changing calls below
  // answer -1.
  EXPECT_EQ(dos_write(h, "zz", 2), 0);
  // The stamp of the fixed clock was kept in the file and comes back unchanged, with the time
  // shifted into the high half.
  EXPECT_EQ(dos_getfdate(h), ((44u << 9) | (5 << 5) | 6) | ((12u << 11) | (34 << 5) | 28) << 16);
  EXPECT_EQ(dos_setfdate(h, 0), -1);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_open((d + "\\SUB\\NONE").c_str(), 0), -1);
  EXPECT_EQ(dos_create((d + "\\NEW").c_str(), 0), -1);
  EXPECT_EQ(dos_delete((d + "\\TOP").c_str()), -1);
  EXPECT_EQ(dos_mkdir((d + "\\D2").c_str()), -1);
  EXPECT_EQ(dos_rename((d + "\\TOP").c_str(), (d + "\\T2").c_str()), -1);
  EXPECT_EQ(dos_setfattr((d + "\\TOP").c_str(), 1), -1);

  // With 0x27 the folder SUB is left out and it takes 0x10 in the mask to list it. A name part of
  // more than eight characters finds nothing.
  struct Search {
    const char* pattern;
    int mask;
    std::vector<std::string> names;
  };
  const Search kSearches[] = {
      {"\\*.*", 0x37, {"SUB", "TOP"}},
      {"\\*.*", 0x27, {"TOP"}},
      {"\\SUB\\*.*", 0x27, {"M.BIN"}},
      {"\\SUB\\M.BIN", 0x20, {"M.BIN"}},
      {"\\SUB\\*.TXT", 0x27, {}},
      {"\\TOOLONGNAME.*", 0x27, {}},
  };
  for (const Search& s : kSearches) {
    SCOPED_TRACE(s.pattern);
    DOS_FIND find;
    std::vector<std::string> names;
    for (int rc = dos_findfirst((d + s.pattern).c_str(), s.mask, &find); rc == 0; rc = dos_findnext(&find))
      names.push_back(find.name);
    EXPECT_EQ(names, s.names);
  }
  iodisp_end(drive);
}

TEST_F(VirtualDisk, HostileFilesFailWithoutHangingOrOverreading) {
  // Builds a header by hand with the code at 16 and the data offset little-endian at 32. The data
  // size at 36 stays 0.
  auto header = [](const char* code, uint32_t dataOffset) {
    std::string h(40, '\0');
    h[0] = 2, h[1] = 0x1A;
    std::memcpy(h.data() + 16, code, 4);
    h[32] = static_cast<char>(dataOffset), h[33] = static_cast<char>(dataOffset >> 8);
    h[34] = static_cast<char>(dataOffset >> 16), h[35] = static_cast<char>(dataOffset >> 24);
    return h;
  };
  // Fills in just the path, the byte at 101, the size and a short name that is the same for each
  // record. The path has to stay short enough to end before byte 101.
  auto record = [](const std::string& path, uint32_t size) {
    std::string r(123, '\0');
    std::memcpy(r.data(), path.data(), path.size());
    r[101] = 0x20;
    r[106] = static_cast<char>(size), r[107] = static_cast<char>(size >> 8);
    r[108] = static_cast<char>(size >> 16), r[109] = static_cast<char>(size >> 24);
    std::memcpy(r.data() + 110, "A.TXT", 5);
    return r;
  };
  char drive[3];
  // An archive whose member claims 2 GB: found, read only as far as the file goes.
  std::string a = dir_ / "huge.va";
  mftest::WriteFile(a, header("HA00", 40) + record("a:\\A.TXT", 0x7FFFFFF0) + "tail" + record("a:\\B.TXT", 1));
  ASSERT_EQ(iodisp_vir_start(a.c_str(), drive), 0);
  std::string d = drive;
  int h = dos_open((d + "\\A.TXT").c_str(), 0);
  ASSERT_GE(h, 0);
  char buf[1024];
  // After the first record the file holds "tail" and the second record: 4 + 123 = 127 bytes,
  // whatever size is claimed.
  EXPECT_EQ(dos_read(h, buf, 1024), 4 + 123);
  EXPECT_EQ(dos_read(h, buf, 1024), 0);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_open((d + "\\B.TXT").c_str(), 0), -1);  // lies past the claimed size
  DOS_FIND find;
  EXPECT_EQ(dos_findfirst((d + "\\*.*").c_str(), 0x27, &find), 0);
  // The walk steps from record to record by the claimed size, so it leaves the file after the
  // first member and must end there.
  EXPECT_EQ(dos_findnext(&find), -1);
  iodisp_end(drive);

  // Data offsets past the end, cut headers, missing files.
  std::string far = dir_ / "far.va", shortFile = dir_ / "short.va";
  mftest::WriteFile(far, header("HA00", 0xFFFFFF00) + record("a:\\A.TXT", 1));
  mftest::WriteFile(shortFile, header("HA00", 40).substr(0, 30));
  // A far data offset does not stop an archive from being bound; it simply has no members. A
  // header cut to 30 of its 40 bytes is refused.
  ASSERT_EQ(iodisp_vir_start(far.c_str(), drive), 0);
  EXPECT_EQ(dos_open((std::string(drive) + "\\A.TXT").c_str(), 0), -1);
  EXPECT_EQ(dos_findfirst((std::string(drive) + "\\*.*").c_str(), 0x27, &find), -1);
  iodisp_end(drive);
  EXPECT_EQ(iodisp_vir_start(shortFile.c_str(), drive), -24);
  EXPECT_EQ(iodisp_vir_start((dir_ / "none.va").c_str(), drive), -21);

  // Sector stores: a descriptor past the end, a cut record, more records than the list holds.
  std::string desc(20, '\0');
  // Ten 16-bit words, low byte first, of which seven are set. The values 16 and 1 for the first
  // group give it 256-byte sectors, the size of the records in the third store.
  desc[0] = 0x70, desc[4] = 16, desc[6] = 1, desc[10] = 16, desc[12] = 1, desc[16] = 5, desc[18] = 3;
  std::string s1 = dir_ / "s1.vd", s2 = dir_ / "s2.vd", s3 = dir_ / "s3.vd";
  mftest::WriteFile(s1, header("O_00", 0x10000000) + desc);
  // One whole record for sector 32, then a single byte where the next two-byte index should be.
  // The lengths are passed because a literal would otherwise end at its zero byte.
  mftest::WriteFile(s2, header("O_00", 40) + desc + std::string("\x20\x00", 2) + std::string(1024, 'a') + "\x21");
  std::string many = header("O_00", 40) + desc;
  for (int i = 0; i < 1537; ++i) many += std::string("\x00\x00", 2) + std::string(256, 'b');
  mftest::WriteFile(s3, many);
  // A sector store is checked while it is bound, so all three are refused with -24, whereas the
  // archive with a far offset above was accepted.
  EXPECT_EQ(iodisp_vir_start(s1.c_str(), drive), -24);
  EXPECT_EQ(iodisp_vir_start(s2.c_str(), drive), -24);
  EXPECT_EQ(iodisp_vir_start(s3.c_str(), drive), -24);

  // A code without parameters cannot make a sector store; nothing stays bound after a failure.
  auto unknown = VdBinInfo("ZZ99");
  EXPECT_EQ(iodisp_vir_create((dir_ / "u.vd").c_str(), unknown.data(), drive), -1);
  // Takes away the writer that SetUp installed; without one an archive cannot be made. It is put
  // back before the creation that must succeed.
  miscfuncs::setInitialFolderWriter({});
  auto ha = VdBinInfo("HA00");
  EXPECT_EQ(iodisp_vir_create((dir_ / "n.va").c_str(), ha.data(), drive), -1);
  miscfuncs::setInitialFolderWriter([](const uint8_t*, const char*) { return 0; });
  ASSERT_EQ(iodisp_vir_create((dir_ / "ok.va").c_str(), ha.data(), drive), 0);
  // Letters are given out from the lowest free one, so A also means that bindings made earlier in
  // this test have been released.
  EXPECT_EQ(drive[0], 'A');  // the failed creations left no letter taken
  iodisp_end(drive);
}

using AspiSet = void (*)(unsigned, unsigned, int);
using AspiLast = int (*)();

TEST(AspiDrive, BlocksReadThroughTheModuleAndNoWrites) {
  char drive[3], second[3], third[3];
  // Binding succeeds before any module is loaded; the device is first asked in xd_init. Until it
  // answers, reads give 24, writes 23, and init and format 1.
  ASSERT_EQ(iodisp_aspi_start(7, drive), 0);
  EXPECT_EQ(iodisp_get_drive_type(drive), 5);
  XD_DISK d{};
  char buf[4 * 2048];
  // Without the disk-access module the device does not answer.
  EXPECT_EQ(xd_init(&d, drive), 1);
  EXPECT_EQ(xd_read(&d, 0, buf, 512), 24);
  EXPECT_EQ(xd_write(&d, 0, buf, 512), 23);
  EXPECT_EQ(xd_format(&d), 1);
  EXPECT_EQ(dos_open((std::string(drive) + "\\X").c_str(), 0), -1);
  DOS_DFREE f;
  EXPECT_EQ(dos_getdfree(drive, &f), -1);

  miscfuncs::setVolaccessPath(VOLACCESS_TEST_MODULE);
  // Loading the same module again gives the instance already in the process, so the values set
  // here are the ones the drive code meets. The path is set before LwInitBIOSMng is called.
  void* module = dlopen(VOLACCESS_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(LwInitBIOSMng(), 1);
  auto set = reinterpret_cast<AspiSet>(dlsym(module, "test_aspi_set"));
  auto lastCount = reinterpret_cast<AspiLast>(dlsym(module, "test_aspi_last_count"));
  auto lastBlock = reinterpret_cast<AspiLast>(dlsym(module, "test_aspi_last_block"));
  set(100, 2048, 5);  // busy five times, then 100 blocks of 2048 bytes
  ASSERT_EQ(xd_init(&d, drive), 0);
  EXPECT_EQ(d.cylinders, 100);
  // Blocks become cylinders and each block counts as one track of 512-byte sectors: 2048 / 512 =
  // 4.
  EXPECT_EQ(d.sectorsPerTrack, 4);
  // Four blocks from the last one read one block.
  EXPECT_EQ(xd_read(&d, 99 * 4, buf, 4 * 2048), 0);
  EXPECT_EQ(lastBlock(), 99);
  EXPECT_EQ(lastCount(), 2048);
  EXPECT_EQ(xd_readC(&d, 9, buf, 512), 0);
  // Sector 9 lies in block 9 / 4 = 2. Sector 400 would be block 100, one past the end, so that
  // read gives 24.
  EXPECT_EQ(lastBlock(), 2);
  EXPECT_EQ(xd_read(&d, 100 * 4, buf, 512), 24);
  EXPECT_EQ(xd_write(&d, 0, buf, 512), 23);
  // Blocks under 512 bytes count one sector each, and the count never grows.
  set(10, 256, 0);
  ASSERT_EQ(xd_init(&d, drive), 0);
  EXPECT_EQ(xd_read(&d, 9, buf, 100), 0);
  // At 256 bytes a block, sector 9 is block 9 and not a fraction of one, and a request for 100
  // bytes stays at 100.
  EXPECT_EQ(lastBlock(), 9);
  EXPECT_EQ(lastCount(), 100);
  set(10, 2048, 40);  // busy past every try
  // Five busy answers were waited out above; forty are more than the tries made, and the device
  // counts as not answering.
  EXPECT_EQ(xd_init(&d, drive), 1);
  set(0, 0, 0);

  ASSERT_EQ(iodisp_aspi_start(8, second), 0);
  EXPECT_EQ(iodisp_aspi_start(9, third), -1);  // two units at most
  iodisp_end(second);
  iodisp_end(drive);
  EXPECT_EQ(iodisp_get_drive_type(drive), 0);
  LwEndBIOSMng();
  // The module is let go after both drives are released and LwEndBIOSMng has run, since set and
  // the two counters point into it.
  dlclose(module);
  // The path is kept outside this test, so it is emptied again for whatever runs next.
  miscfuncs::setVolaccessPath("");
}

}  // namespace
