/*
 * Mounts disk image files as drives and checks the DOS-style file calls and the sector calls on
 * them against independent tools. A test builds an image, gets a drive name from iodisp_emu_start,
 * works through paths on that drive or through an XD_DISK, and calls iodisp_end. After changes,
 * the image file is examined once the drive has ended, by mtools, by fsck.fat or by reading its
 * bytes. The volume or the tracks begin behind a 512-byte header, so offsets into the file start
 * at 512.
 */
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "miscfuncs/dos.h"
#include "test_support.h"

namespace {

std::string Tools() { return std::string(FORMPEN_SOURCE_DIR) + "/tools/fixtures/miscfuncs/make_fat12.py"; }

// A volume behind the 512-byte header: made by mformat for 0xF0 and 0xF9, by the
// committed generator for 0xFB and 0xFE.
std::string MakeImage(const mftest::ScratchDir& dir, const char* media, const char* name = "disk.img") {
  // Returns the path of the finished image. For f0 and f9 the raw volume from mformat goes through
  // the generator, which puts it behind the header; the other media need no raw file. A failed
  // tool is reported, but the path is returned all the same.
  std::string img = dir / name;
  std::string cmd;
  if (!std::strcmp(media, "f0") || !std::strcmp(media, "f9")) {
    std::string raw = dir / (std::string(name) + ".raw");
    cmd = "mformat -C -i " + mftest::Quote(raw) + " -f " + (media[1] == '0' ? "1440" : "720") + " :: && ";
    cmd += "/usr/bin/python3 " + mftest::Quote(Tools()) + " " + media + " " + mftest::Quote(img) + " " + mftest::Quote(raw);
  } else {
    cmd = "/usr/bin/python3 " + mftest::Quote(Tools()) + " " + media + " " + mftest::Quote(img);
  }
  EXPECT_EQ(mftest::RunTool(cmd).exitCode, 0);
  return img;
}

mftest::ToolResult Mtools(const std::string& tool, const std::string& img, const std::string& args) {
  // The suffix @@512 makes mtools start at that byte offset, behind the header. Error text is
  // merged into the output, so a failing tool also spoils a comparison of contents.
  return mftest::RunTool("MTOOLS_SKIP_CHECK=1 " + tool + " -i " + mftest::Quote(img + "@@512") + " " + args + " 2>&1");
}

// fsck.fat judges the volume behind the header.
int Fsck(const mftest::ScratchDir& dir, const std::string& img) {
  // fsck.vfat is given a plain volume, so dd first copies the image without its header block. The
  // option -n keeps the check from repairing anything, and exit code 0 means that it found no
  // errors.
  std::string raw = dir / "check.raw";
  mftest::RunTool("dd if=" + mftest::Quote(img) + " of=" + mftest::Quote(raw) + " bs=512 skip=1 2>/dev/null");
  return mftest::RunTool("fsck.vfat -n " + mftest::Quote(raw) + " > /dev/null 2>&1").exitCode;
}

std::string ReadAll(const std::string& path) {
  int h = dos_open(path.c_str(), 0);
  if (h < 0) return "<none>";
  std::string data;
  // 700 is no divisor of a sector or cluster size, so reads cross their boundaries at changing
  // places.
  char buf[700];
  for (int n; (n = dos_read(h, buf, sizeof buf)) > 0;) data.append(buf, static_cast<size_t>(n));
  dos_close(h);
  return data;
}

bool Write(const std::string& path, const std::string& data) {
  int h = dos_create(path.c_str(), 0);
  if (h < 0) return false;
  bool ok = dos_write(h, data.data(), static_cast<int>(data.size())) == static_cast<int>(data.size());
  // dos_close stands first in the condition so that the handle is closed even after a failed
  // write.
  return dos_close(h) == 0 && ok;
}

// The bytes repeat after 251, a length that does not line up with sectors, so a sector read from
// the wrong place shows in a comparison.
std::string Pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) % 251);
  return s;
}

std::vector<uint16_t> Fat(const std::string& img, int sectorSize, int copy, int fatSectors) {
  std::string b = mftest::ReadFile(img);
  // Skips the header, the boot sector and the earlier FAT copies. With 1024-byte sectors and 2
  // sectors to a FAT, copy 0 starts at 1536 and copy 1 at 3584.
  size_t at = 512 + static_cast<size_t>(sectorSize) * static_cast<size_t>(1 + copy * fatSectors);
  std::vector<uint16_t> out;
  for (size_t n = 0; n < 40; ++n) {
    // Two 12-bit entries share three bytes. An even entry takes the first byte and the low half of
    // the second; an odd one takes the high half of the second and the whole third. Entry 3 thus
    // lies in bytes 4 and 5 of the table.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(b.data() + at + n / 2 * 3);
    out.push_back(n & 1 ? static_cast<uint16_t>(p[1] >> 4 | p[2] << 4) : static_cast<uint16_t>(p[0] | (p[1] & 15) << 8));
  }
  return out;
}

TEST(ImageDrive, MtoolsVolumesListAndReadAsMtoolsShows) {
  for (const char* media : {"f0", "f9"}) {
    SCOPED_TRACE(media);
    mftest::ScratchDir dir;
    std::string img = MakeImage(dir, media);
    mftest::WriteFile(dir / "big.bin", Pattern(3000, 1));
    mftest::WriteFile(dir / "a.txt", "hello\n");
    ASSERT_EQ(Mtools("mmd", img, "::/SUB").exitCode, 0);
    ASSERT_EQ(Mtools("mcopy", img, mftest::Quote(dir / "big.bin") + " ::/BIG.BIN").exitCode, 0);
    ASSERT_EQ(Mtools("mcopy", img, mftest::Quote(dir / "a.txt") + " ::/SUB/A.TXT").exitCode, 0);
    char drive[3];
    ASSERT_EQ(iodisp_emu_start(img.c_str(), drive), 0);
    std::string d = drive;
    EXPECT_EQ(iodisp_get_drive_type(drive), 2);
    std::set<std::string> names;
    DOS_FIND f;
    // The mask 0x37 admits read-only, hidden, system, directory and archive entries but no volume
    // label. A name without an extension is listed with its dot, as in "SUB.".
    for (int rc = dos_findfirst((d + "\\*.*").c_str(), 0x37, &f); rc == 0; rc = dos_findnext(&f)) names.insert(f.name);
    EXPECT_EQ(names, (std::set<std::string>{"BIG.BIN", "SUB."}));
    EXPECT_EQ(ReadAll(d + "\\big.bin"), Mtools("mtype", img, "::/BIG.BIN").out);
    EXPECT_EQ(ReadAll(d + "\\SUB\\A.TXT"), "hello\n");
    std::set<std::string> sub;
    // With the directory bit alone in the mask, A.TXT is left out and just the two dot entries
    // remain.
    for (int rc = dos_findfirst((d + "\\SUB\\*.*").c_str(), 0x10, &f); rc == 0; rc = dos_findnext(&f)) sub.insert(f.name);
    EXPECT_EQ(sub, (std::set<std::string>{".", ".."}));
    DOS_DFREE df;
    ASSERT_EQ(dos_getdfree(drive, &df), 0);
    // The 1440K volume has 2880 sectors: less 1 boot, 18 FAT and 14 root sectors, 2847 clusters of
    // one sector remain. The 720K volume has 1440 less 1, 6 and 7, which is 1426 sectors or 713
    // clusters of two.
    EXPECT_EQ(df.totalClusters, media[1] == '0' ? 2847 : 713);
    iodisp_end(drive);
  }
}

TEST(ImageDrive, FilesWrittenReadBackInMtoolsAndPassFsck) {
  mftest::ScratchDir dir;
  std::string img = MakeImage(dir, "fe");
  char drive[3];
  ASSERT_EQ(iodisp_emu_start(img.c_str(), drive), 0);
  std::string d = drive;
  std::string big = Pattern(3000, 2);
  ASSERT_TRUE(Write(d + "\\new.dat", big));
  EXPECT_EQ(dos_mkdir((d + "\\DOCS").c_str()), 0);
  ASSERT_TRUE(Write(d + "\\DOCS\\NOTE.TXT", "note"));
  ASSERT_TRUE(Write(d + "\\MOVE.ME", "moved"));
  // The target lies in another folder, so this rename moves the entry.
  EXPECT_EQ(dos_rename((d + "\\MOVE.ME").c_str(), (d + "\\DOCS\\MOVED.TXT").c_str()), 0);
  ASSERT_TRUE(Write(d + "\\GONE.TXT", "x"));
  EXPECT_EQ(dos_delete((d + "\\GONE.TXT").c_str()), 0);
  // Names beyond 8 characters or extensions beyond 3 are refused and not shortened.
  EXPECT_EQ(dos_create((d + "\\TOOLONGNAME.TXT").c_str(), 0), -1);
  EXPECT_EQ(dos_create((d + "\\A.TEXT").c_str(), 0), -1);
  EXPECT_EQ(iodisp_check_renew(drive), 1);
  // The drive ends before the image file is read back directly.
  iodisp_end(drive);
  // 3000 bytes in 1024-byte clusters: three chained clusters in both FATs.
  auto fat1 = Fat(img, 1024, 0, 2), fat2 = Fat(img, 1024, 1, 2);
  EXPECT_EQ(fat1, fat2);
  EXPECT_EQ(fat1[2], 3);
  EXPECT_EQ(fat1[3], 4);
  EXPECT_EQ(fat1[4], 0xFFF);
  EXPECT_EQ(Mtools("mtype", img, "::/NEW.DAT").out, big);
  EXPECT_EQ(Mtools("mtype", img, "::/DOCS/NOTE.TXT").out, "note");
  EXPECT_EQ(Mtools("mtype", img, "::/DOCS/MOVED.TXT").out, "moved");
  EXPECT_NE(Mtools("mtype", img, "::/GONE.TXT").exitCode, 0);
  EXPECT_EQ(Fsck(dir, img), 0);
}

TEST(ImageDrive, WriteAfterSeekPastTheEndLandsAtItsPosition) {
  mftest::ScratchDir dir;
  std::string img = MakeImage(dir, "fb");
  char drive[3];
  ASSERT_EQ(iodisp_emu_start(img.c_str(), drive), 0);
  std::string d = drive;
  int h = dos_create((d + "\\GAP.BIN").c_str(), 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_write(h, "ab", 2), 2);
  EXPECT_EQ(dos_seek(h, 2500, 0), 2500);
  EXPECT_EQ(dos_write(h, "cd", 2), 2);
  // The gap counts towards the size: 2500 plus the 2 bytes written there. It must read as zeros,
  // 2498 of them after "ab".
  EXPECT_EQ(dos_seek(h, 0, 2), 2502);
  EXPECT_EQ(dos_close(h), 0);
  // Reading the last byte of a file that ends on a cluster boundary.
  std::string full = Pattern(2048, 3);
  ASSERT_TRUE(Write(d + "\\FULL.BIN", full));
  h = dos_open((d + "\\FULL.BIN").c_str(), 0);
  EXPECT_EQ(dos_seek(h, 2047, 0), 2047);
  char last = 0;
  EXPECT_EQ(dos_read(h, &last, 1), 1);
  EXPECT_EQ(last, full[2047]);
  EXPECT_EQ(dos_write(h, "x", 1), 0);  // opened for reading
  dos_close(h);
  // Mode 1 empties a file; its clusters are free after the drive ends.
  h = dos_open((d + "\\FULL.BIN").c_str(), 1);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_close(h), 0);
  iodisp_end(drive);
  std::string want = "ab" + std::string(2498, '\0') + "cd";
  EXPECT_EQ(Mtools("mtype", img, "::/GAP.BIN").out, want);
  EXPECT_EQ(Mtools("mtype", img, "::/FULL.BIN").out, "");
  EXPECT_EQ(Fsck(dir, img), 0);
}

TEST(ImageDrive, BadClustersFullRootsAndWrongFormats) {
  mftest::ScratchDir dir;
  std::string img = MakeImage(dir, "fe");
  // Cluster 2 marked bad (0xFF7) is never handed out.
  std::string b = mftest::ReadFile(img);
  for (size_t copy = 0; copy < 2; ++copy) {
    // Entry 2 takes byte 3 of the table and the low half of byte 4. The high half belongs to entry
    // 3 and is kept. Both FAT copies get the mark.
    size_t at = 512 + 1024 * (1 + copy * 2) + 3;
    b[at] = static_cast<char>(0xF7);
    b[at + 1] = static_cast<char>((static_cast<unsigned char>(b[at + 1]) & 0xF0) | 0x0F);
  }
  mftest::WriteFile(img, b);
  char drive[3];
  ASSERT_EQ(iodisp_emu_start(img.c_str(), drive), 0);
  std::string d = drive;
  ASSERT_TRUE(Write(d + "\\ONE.TXT", "1"));
  int made = 1;
  // The files stay empty and take no clusters, so it is the root folder that runs out and not the
  // data area. ONE.TXT already holds one of its 192 entries.
  for (int i = 0; i < 200; ++i) {
    int h = dos_create((d + "\\F" + std::to_string(i) + ".TXT").c_str(), 0);
    if (h < 0) break;
    dos_close(h);
    ++made;
  }
  EXPECT_EQ(made, 192);  // the 193rd entry does not fit the root
  iodisp_end(drive);
  auto fat = Fat(img, 1024, 0, 2);
  EXPECT_EQ(fat[2], 0xFF7);
  EXPECT_EQ(fat[3], 0xFFF);  // ONE.TXT took cluster 3
  // A 0xF9 volume announced with format number 9 is refused.
  std::string f9 = MakeImage(dir, "f9", "f9.img");
  std::string h = mftest::ReadFile(f9);
  // Byte 466 of the header is the format number; the volume itself stays as it was.
  h[466] = 9;
  mftest::WriteFile(f9, h);
  EXPECT_EQ(iodisp_emu_start(f9.c_str(), drive), -24);
  EXPECT_EQ(iodisp_emu_start((dir / "none.img").c_str(), drive), -21);
}

TEST(ImageDrive, LoopingAndStrayChainsEndReadsAndWalks) {
  mftest::ScratchDir dir;
  std::string img = MakeImage(dir, "f9");
  mftest::WriteFile(dir / "a.bin", Pattern(5000, 4));
  ASSERT_EQ(Mtools("mcopy", img, mftest::Quote(dir / "a.bin") + " ::/A.BIN").exitCode, 0);
  ASSERT_EQ(Mtools("mmd", img, "::/SUB").exitCode, 0);
  // The value 2 makes the chain run 2, 3, 2 and so on without end. 0xABC is 2748, far beyond the
  // 713 clusters of this volume.
  for (uint16_t value : {uint16_t(2), uint16_t(0xABC)}) {
    SCOPED_TRACE(value);
    // The bytes come from the untouched image in each round, and the damage goes into a copy.
    std::string b = mftest::ReadFile(img);
    // A.BIN starts at cluster 2: its second cluster now points back (or off the volume).
    size_t at = 512 + 512 + 4;  // entry 3: high half of byte 4, byte 5
    b[at] = static_cast<char>((static_cast<unsigned char>(b[at]) & 0x0F) | (value & 0x0F) << 4);
    b[at + 1] = static_cast<char>(value >> 4);
    std::string copy = dir / "loop.img";
    mftest::WriteFile(copy, b);
    char drive[3];
    ASSERT_EQ(iodisp_emu_start(copy.c_str(), drive), 0);
    std::string d = drive;
    // The first 700 bytes lie in cluster 2, which is still intact, yet nothing is returned: a
    // broken chain spoils the read from its start.
    EXPECT_EQ(ReadAll(d + "\\A.BIN"), "");
    int h = dos_open((d + "\\A.BIN").c_str(), 2);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "x", 1), 0);
    dos_close(h);
    // Deleting walks the same chain, so it must also come to an end.
    EXPECT_EQ(dos_delete((d + "\\A.BIN").c_str()), 0);
    iodisp_end(drive);
  }
}

}  // namespace

namespace {

// A sector-mode image: tracks of 26 x 128, 26 x 256, then 8 x 1024 bytes.
std::string MakeSectorImage(const mftest::ScratchDir& dir, uint8_t media) {
  // The header describes tracks in entries 6 bytes apart from 472 on, with the sector count first
  // and then a size code. A sector has 128 << code bytes, so codes 0, 1 and 3 give 128, 256 and
  // 1024. The third entry serves for both tracks of cylinder 1.
  std::string h(512, '\0');
  h[470] = static_cast<char>(media);
  h[472] = 26;
  h[473] = 0;
  h[478] = 26;
  h[479] = 1;
  h[484] = 8;
  h[485] = 3;
  std::string body(3328 + 6656 + 2 * 8 * 1024, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i % 253);
  std::string img = dir / "sectors.img";
  mftest::WriteFile(img, h + body);
  return img;
}

TEST(ImageDrive, SectorModeGeometryFitAndWrites) {
  mftest::ScratchDir dir;
  std::string img = MakeSectorImage(dir, 0x93);
  std::string before = mftest::ReadFile(img);
  char drive[3];
  ASSERT_EQ(iodisp_emu_start(img.c_str(), drive), 0);
  XD_DISK d = {};
  d.mode = 0x70;
  EXPECT_EQ(xd_init(&d, drive), 1);  // 0x93 has bit 7 set
  d = {};
  // Mode and geometry must fit the image: 8 sectors, 2 heads and size code 3 are the values of the
  // third track entry.
  d.mode = 0x90;
  d.sectorsPerTrack = 8;
  d.heads = 2;
  d.sizeCode = 3;
  ASSERT_EQ(xd_init(&d, drive), 0);
  EXPECT_STREQ(d.drive, drive);
  char buf[1024];
  ASSERT_EQ(xd_read(&d, 16, buf, 1024), 0);  // cylinder 1, head 0, sector 0
  // The sector number counts 8 sectors on 2 heads to a cylinder, so 16 opens cylinder 1. Its file
  // offset uses the real sizes of the first two tracks: 512 + 3328 + 6656 = 10496.
  EXPECT_EQ(std::string(buf, 1024), before.substr(10496, 1024));
  // A write ending inside a sector keeps the rest of it.
  EXPECT_EQ(xd_write(&d, 16, "abc", 3), 0);
  // Sector 100 would lie on cylinder 6, while the image ends with cylinder 1. The size check below
  // shows that the refused write did not make the file grow.
  EXPECT_EQ(xd_write(&d, 100, "abc", 3), 23);  // past the image
  EXPECT_EQ(xd_format(&d), 1);
  EXPECT_EQ(iodisp_check_renew(drive), 1);
  iodisp_end(drive);
  std::string after = mftest::ReadFile(img);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(10496, 3), "abc");
  EXPECT_EQ(after.substr(10499), before.substr(10499));
  EXPECT_EQ(after.substr(0, 10496), before.substr(0, 10496));
  // Protected images refuse writes.
  ASSERT_EQ(iodisp_emu_start(img.c_str(), drive), 0);
  EXPECT_EQ(iodisp_set_protect(drive), 0);
  EXPECT_EQ(iodisp_check_protected(drive), 1);
  ASSERT_EQ(xd_init(&d, drive), 0);
  EXPECT_EQ(xd_write(&d, 16, "zzz", 3), 23);
  iodisp_end(drive);
  // The drive has ended, so its name no longer stands for an image.
  EXPECT_EQ(iodisp_set_protect(drive), 1);
}

}  // namespace
