/*
 * Tests file access on removable disks, from the DOS-style calls through the sector cache down to
 * the disk-access module, with an image file in place of the floppy. The fixture loads a test
 * build of that module and keeps its own handle to it, so that it can insert an image, protect it
 * or make a sector fail. Written data is judged by outside tools once iodisp_end has written the
 * cache to the image. The tests at the end run without the fixture: one lists the library's
 * exported symbols, the other checks every answer when the module cannot be loaded.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "miscfuncs/dos.h"
#include "miscfuncs/testing.h"
#include "test_support.h"

namespace {

using SetFn = void (*)(const char*, int, int);

// A raw floppy volume (no image header) made by the committed generator.
std::string MakeRaw(const mftest::ScratchDir& dir, const char* media) {
  std::string img = dir / "with-header.img";
  EXPECT_EQ(mftest::RunTool("/usr/bin/python3 " + mftest::Quote(std::string(FORMPEN_SOURCE_DIR) + "/tools/fixtures/miscfuncs/make_fat12.py") +
                            " " + media + " " + mftest::Quote(img))
                .exitCode,
            0);
  std::string raw = dir / "floppy.raw";
  // Drops the 512-byte header, so that offset 0 of the result is sector 0 of the volume.
  mftest::WriteFile(raw, mftest::ReadFile(img).substr(512));
  return raw;
}

class ExternalDisk : public ::testing::Test {
protected:
  // Path and drives are set before LwInitBIOSMng, which loads the module from that path. Opening
  // the same path twice gives the same module in memory, so what set_ changes is what the library
  // sees.
  void SetUp() override {
    miscfuncs::setVolaccessPath(VOLACCESS_TEST_MODULE);
    miscfuncs::setRealDrives(0, 0x1);  // A: is a floppy drive
    module_ = dlopen(VOLACCESS_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr);
    set_ = reinterpret_cast<SetFn>(dlsym(module_, "test_floppy_set"));
    ASSERT_EQ(LwInitBIOSMng(), 1);
  }
  void TearDown() override {
    // Takes the image out first, while the module is certain to be loaded. The test's own handle
    // is closed last, after the library has given up its own.
    set_(nullptr, 0, -1);
    LwEndBIOSMng();
    dlclose(module_);
    miscfuncs::setRealDrives(0, 0);
    miscfuncs::setVolaccessPath("");
    // Drops an answer function that may refer to local variables of the finished test.
    miscfuncs::setMessageBoxAnswer({});
  }
  void* module_ = nullptr;
  // Takes the image path, or null for an empty drive, a write-protect flag, and the number of a
  // sector whose writing fails, with -1 for none.
  SetFn set_ = nullptr;
  mftest::ScratchDir dir_;
};

TEST_F(ExternalDisk, FilesWrittenThroughTheCacheReadBackInMtools) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string raw = MakeRaw(dir_, "fe");  // found with the second descriptor
  set_(raw.c_str(), 0, -1);
  char drive[3];
  ASSERT_EQ(iodisp_ext_start("A:\\", drive), 0);
  EXPECT_STREQ(drive, "A:");
  EXPECT_EQ(iodisp_get_drive_type("A:"), 0);
  std::string data(3000, 'e');
  int h = dos_create("A:\\DOC.TXT", 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_write(h, data.data(), 3000), 3000);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_mkdir("A:\\SUB"), 0);
  DOS_FIND f;
  std::set<std::string> names;
  for (int rc = dos_findfirst("A:\\*.*", 0x37, &f); rc == 0; rc = dos_findnext(&f)) names.insert(f.name);
  EXPECT_EQ(dos_findclose(&f), 0);
  // A name without an extension is reported with its dot, hence "SUB.".
  EXPECT_EQ(names, (std::set<std::string>{"DOC.TXT", "SUB."}));
  DOS_DFREE df;
  ASSERT_EQ(dos_getdfree("A:", &df), 0);
  EXPECT_EQ(df.totalClusters, 1221);
  // Writes the cached sectors to the image, which is why the outside tools come after it. A second
  // end fails with 1, as the drive is no longer started.
  EXPECT_EQ(iodisp_end("A:"), 0);
  EXPECT_EQ(iodisp_end("A:"), 1);
  auto r = mftest::RunTool("MTOOLS_SKIP_CHECK=1 mtype -i " + mftest::Quote(raw) + " ::/DOC.TXT");
  EXPECT_EQ(r.out, data);
  EXPECT_EQ(mftest::RunTool("fsck.vfat -n " + mftest::Quote(raw) + " > /dev/null 2>&1").exitCode, 0);
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(cwd, after);  // loading the module moved nothing
}

// Writing is delayed, so create and close succeed although the sector cannot be written. The
// failure appears at iodisp_end, which asks once and returns 33 when the retry is cancelled.
TEST_F(ExternalDisk, CancelledRetryReportsUnwrittenSectors) {
  std::string raw = MakeRaw(dir_, "fb");
  // The root directory's first sector cannot be written.
  set_(raw.c_str(), 0, 5);
  int asked = 0;
  miscfuncs::setMessageBoxAnswer([&](const std::string&, int) {
    ++asked;
    // The answer that cancels; with it the question is not asked again.
    return 2;
  });
  char drive[3];
  ASSERT_EQ(iodisp_ext_start("A:\\", drive), 0);
  int h = dos_create("A:\\X.TXT", 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(iodisp_end("A:"), 33);
  EXPECT_EQ(asked, 1);
}

TEST_F(ExternalDisk, WriteProtectedDisksAndUnknownMedia) {
  std::string raw = MakeRaw(dir_, "f9");
  set_(raw.c_str(), 1, -1);
  char drive[3];
  ASSERT_EQ(iodisp_ext_start("A:\\", drive), 0);
  // Protection does not prevent starting the drive; it shows when something is opened for writing.
  EXPECT_EQ(dos_create("A:\\NEW.TXT", 0), -1);
  EXPECT_EQ(dos_open("A:\\NEW.TXT", 2), -1);
  iodisp_end("A:");
  std::string bytes = mftest::ReadFile(raw);
  // Byte 512 is the first of the second sector, where the FAT begins with the media descriptor.
  // 0xF8 is not accepted for this drive, and starting it gives 24.
  bytes[512] = static_cast<char>(0xF8);
  mftest::WriteFile(raw, bytes);
  set_(raw.c_str(), 0, -1);
  EXPECT_EQ(iodisp_ext_start("A:\\", drive), 24);
}

TEST_F(ExternalDisk, RawDriveCallsWithoutAndWithTheModule) {
  EXPECT_EQ(xdi_open("C:"), 0);  // not removable: nothing is called
  EXPECT_EQ(xdi_close("B:"), 0);
  std::string raw = MakeRaw(dir_, "fb");
  set_(raw.c_str(), 0, -1);
  EXPECT_EQ(xdi_open("A:"), 0);
  // B: becomes removable only now. Before this its close returned 0 without any effect; from here
  // on it is compared with the open drive and gives 31.
  miscfuncs::setRealDrives(0, 0x3);
  EXPECT_EQ(xdi_close("B:"), 31);  // not the drive that is open
  EXPECT_EQ(xdi_close("A:"), 0);
  EXPECT_STREQ(LwBIOSModuleName(), VOLACCESS_TEST_MODULE);
}

// The module's further entries get the arguments unchanged and give their results.
TEST_F(ExternalDisk, FurtherEntriesAreForwarded) {
  // Each entry of the test module returns a number of its own, so a forwarder that reaches the
  // wrong entry is noticed by its result.
  XD_DISK d = {};
  char info[8] = {};
  EXPECT_EQ(xdi_info("A:", info), 40);
  EXPECT_EQ(std::string(info, 4), "INFO");
  EXPECT_EQ(xdi_info("B:", nullptr), 41);
  char id[4] = {};
  EXPECT_EQ(xd_readID(&d, 7, 1, id), 42);
  EXPECT_EQ(id[0], 7);
  EXPECT_EQ(xd_recalib(&d), 43);
  EXPECT_EQ(xd_getPD(&d, info), 44);
  EXPECT_EQ(std::string(info, 2), "PD");
  EXPECT_EQ(xd_cache_stat("A:"), 45);
  auto last = reinterpret_cast<int (*)()>(dlsym(module_, "test_last_track"));
  auto count = reinterpret_cast<int (*)()>(dlsym(module_, "test_last_count"));
  auto aspiUp = reinterpret_cast<int (*)()>(dlsym(module_, "test_aspi_up"));
  char track[512];
  EXPECT_EQ(xd_ReadTrack(&d, 3, 1, track, 512), 46);
  // The module reports track and side as track * 100 + side: 3 and 1 give 301, 9 and 0 give 900.
  EXPECT_EQ(last(), 301);
  EXPECT_EQ(count(), 512);
  // The last byte is set, so the full count of 512 reached the module along with the buffer.
  EXPECT_EQ(static_cast<unsigned char>(track[511]), 0x5A);
  EXPECT_EQ(xd_WriteTrack(&d, 9, 0, track, 256), 47);
  EXPECT_EQ(last(), 900);
  EXPECT_EQ(count(), 256);
  EXPECT_EQ(xdnt_chkFUJISPEC("A:"), 48);
  EXPECT_EQ(xdnt_getQXinfo("A:", info), 49);
  EXPECT_EQ(std::string(info, 2), "QX");
  // The ASPI block entries pass device, block, buffer and count through.
  unsigned capacity[2] = {};
  auto aspiSet = reinterpret_cast<void (*)(unsigned, unsigned, int)>(dlsym(module_, "test_aspi_set"));
  ASSERT_NE(aspiSet, nullptr);
  // Sets 100 blocks of 2048 bytes and one busy answer. The first query therefore gives -6 and the
  // second the capacity. Device 7 exists in the module; device 3 does not and gives 1.
  aspiSet(100, 2048, 1);
  EXPECT_EQ(xd_aspi_info(7, capacity), -6);  // busy once
  EXPECT_EQ(xd_aspi_info(7, capacity), 0);
  EXPECT_EQ(capacity[0], 100u);
  EXPECT_EQ(capacity[1], 2048u);
  EXPECT_EQ(xd_aspi_info(3, capacity), 1);
  char block[16] = {};
  EXPECT_EQ(xd_aspi_read(7, 0x25, block, 16), 0);
  // The module fills the block with its number, so 0x25 in the last byte shows that block number
  // and count both arrived.
  EXPECT_EQ(block[15], 0x25);
  EXPECT_EQ(xd_aspi_read(3, 0, block, 16), 1);
  EXPECT_EQ(xd_aspi_init(), 50);
  EXPECT_EQ(aspiUp(), 1);
  xd_aspi_term();
  EXPECT_EQ(aspiUp(), 0);
}

// Every entry of the disk-access module is forwarded under its own name by the library.
TEST(Volaccess, LibraryExportsEveryForwarder) {
  const std::string cmd = std::string("nm -D --defined-only '") + MISCFUNCS_LIBRARY + "'";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::string> exported;
  char line[1024];
  while (std::fgets(line, sizeof line, p)) {
    char type = 0, name[900] = {};
    // Skips the address and takes type and name; the width of 899 leaves room for the terminator.
    // Type T means a global function defined in the library itself.
    if (std::sscanf(line, "%*s %c %899s", &type, name) == 2 && type == 'T') exported.insert(name);
  }
  EXPECT_EQ(pclose(p), 0);
  for (const char* n : {"xdi_open", "xdi_close", "xdi_info", "xd_init", "xd_term", "xd_read", "xd_readC", "xd_write",
                        "xd_format", "xd_readID", "xd_recalib", "xd_getPD", "xd_cache_init", "xd_cache_term",
                        "xd_cache_stat", "xd_ReadTrack", "xd_WriteTrack", "xdnt_chkFUJISPEC", "xdnt_getQXinfo",
                        "xd_aspi_init", "xd_aspi_term", "xd_aspi_read", "xd_aspi_info", "xd_device_enable"})
    EXPECT_TRUE(exported.count(n)) << n;
}

TEST(Volaccess, AbsentModuleGivesNotAvailable) {
  mftest::ScratchDir dir;
  // The scratch folder is empty, so the path is well formed but leads to no file.
  miscfuncs::setVolaccessPath(dir / "Volaccess.so");
  miscfuncs::setRealDrives(0, 0x1);
  EXPECT_EQ(LwInitBIOSMng(), 0);
  EXPECT_EQ(LwBIOSModuleName(), nullptr);
  // A: is marked as a removable drive, so the call needs the module and fails with 31 instead of
  // returning 0 as it does for other drives.
  EXPECT_EQ(xdi_open("A:"), 31);
  XD_DISK d = {};
  EXPECT_EQ(xd_init(&d, "A:"), 1);
  // xd_init has failed, so the drive name is filled in by hand to give xd_read a disk to work on.
  std::snprintf(d.drive, sizeof d.drive, "A:");
  EXPECT_EQ(xd_read(&d, 0, nullptr, 0), -1);
  EXPECT_EQ(xd_device_enable(1, 2), -1);
  // The further entries answer as an absent drive does.
  char buffer[16];
  // All calls in the braces run, in order, before the first result is checked.
  for (int rc : {xdi_info("A:", buffer), xd_readID(&d, 0, 0, buffer), xd_recalib(&d), xd_getPD(&d, buffer),
                 xd_cache_stat("A:"), xd_ReadTrack(&d, 0, 0, buffer, 16), xd_WriteTrack(&d, 0, 0, buffer, 16),
                 xdnt_chkFUJISPEC("A:"), xdnt_getQXinfo("A:", buffer), xd_aspi_init(),
                 xd_aspi_info(7, buffer), xd_aspi_read(7, 0, buffer, 16)})
    EXPECT_EQ(rc, -1);
  // Has no result to check; it must simply return when there is no module.
  xd_aspi_term();
  char drive[3];
  EXPECT_EQ(iodisp_ext_start("A:\\", drive), 21);
  miscfuncs::setVolaccessPath("Volaccess.so");  // a bare name is never searched for
  EXPECT_EQ(LwInitBIOSMng(), 0);
  miscfuncs::setRealDrives(0, 0);
  miscfuncs::setVolaccessPath("");
}

}  // namespace
