/*
 * Drives file type detection with a test detector whose verdict is simply the content of the file
 * it is given. The fixture puts the settings and the format table into a scratch folder;
 * LwInitAutoDet brings up detector and table, LwFileAutoDet fills a record and LwAdDOCtoFileID
 * turns that record into an ID and a name. Each new table is therefore followed by another
 * LwInitAutoDet. The last test looks up engine codes in numbered settings values and needs no
 * detector.
 */
#include "miscfuncs/autodet.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "miscfuncs/settings.h"
#include "miscfuncs/testing.h"
#include "test_support.h"

namespace {

// Writes no terminator. The callers fill zeroed buffers whose fields are one byte longer than max,
// so even a text of full length stays terminated.
void detPut(char* at, const char* text, size_t max) { std::memcpy(at, text, std::min(std::strlen(text), max)); }

// Builds one table record of 317 bytes. Some numbers lie at odd offsets such as 38, hence memcpy;
// a sub number of -1 accepts any value.
std::string detTableRecord(int32_t format, int32_t sub1, int32_t sub2, const char* kind, const char* sub, const char* name) {
  std::string r(317, '\0');
  std::memcpy(&r[4], &format, 4);
  std::memcpy(&r[38], &sub1, 4);
  std::memcpy(&r[42], &sub2, 4);
  detPut(&r[50], kind, 4);
  detPut(&r[55], sub, 4);
  detPut(&r[60], name, 256);
  return r;
}

class AutoDet : public ::testing::Test {
protected:
  void SetUp() override {
    // Set before the first settings call, so that the registration and the table path land in the
    // scratch folder.
    setenv("FORMPEN_REGISTRY", (dir_ / "reg.xml").c_str(), 1);
    LwRegisterApp(reinterpret_cast<void*>(1), "A", "2.0");
    miscfuncs::setDetectorPath(TYPESNIFF_TEST_MODULE);
    ASSERT_EQ(Ci_WriteLocalString("DBSECTION\\DBDSTBL", "DBDSPATH", (dir_ / "DBDSTBL.INF").c_str()), 1);
  }
  void TearDown() override {
    LwEndAutoDet();
    miscfuncs::setDetectorPath("");
    unsetenv("FORMPEN_REGISTRY");
  }
  void table(const std::string& bytes) { mftest::WriteFile(dir_ / "DBDSTBL.INF", bytes); }
  // Detects a file whose content is the test detector's verdict.
  uint16_t detect(const std::string& verdict, char* id, char* name, int32_t* autoDet = nullptr) {
    mftest::WriteFile(dir_ / "doc.bin", verdict);
    uint8_t rec[LW_AUTODET_RECORD_SIZE];
    int32_t r = LwFileAutoDet((dir_ / "doc.bin").c_str(), rec);
    if (autoDet) *autoDet = r;
    // The record carries a 3 at offset 252 after every detection, also when the file was not
    // recognised.
    int32_t three;
    std::memcpy(&three, rec + 252, 4);
    EXPECT_EQ(three, 3);
    return LwAdDOCtoFileID(rec, id, name);
  }
  mftest::ScratchDir dir_;
};

TEST_F(AutoDet, TableSizesRecordsAndMatches) {
  // 0 bytes: only the end record.
  table("");
  ASSERT_EQ(LwInitAutoDet(), 1);
  char id[10], name[257];
  EXPECT_EQ(detect("5 1 1 0 0 1", id, name), 0x8002);
  // 634 and 700 bytes both hold two records.
  const std::string two = detTableRecord(5, 1, -1, "DOC", "W5", "Writer 5") + detTableRecord(5, -1, -1, "DOC", "ANY", "Writer");
  // 700 / 317 is 2 with 66 bytes left over; the incomplete rest must not be read as a third
  // record.
  for (const std::string& bytes : {two, two + std::string(66, '\x7f')}) {
    table(bytes);
    ASSERT_EQ(LwInitAutoDet(), 1);
    // Both records fit this verdict. The earlier one wins, its second sub number of -1 accepting
    // the 9.
    EXPECT_EQ(detect("5 1 9 0 0 1", id, name), 1);
    EXPECT_STREQ(id, "DOC");
    // The ID is two five-byte fields, the kind at 0 and the sub kind at 5.
    EXPECT_STREQ(id + 5, "W5");
    EXPECT_STREQ(name, "Writer 5");
    EXPECT_EQ(detect("5 2 9 0 0 1", id, name), 1);  // the catch-all, second by position
    EXPECT_STREQ(id + 5, "ANY");
    EXPECT_EQ(detect("6 1 1 0 0 1", id, name), 0x8002);
    EXPECT_STREQ(name, "");
  }
  // MacBinary wins over the table; refusal over a found ID.
  EXPECT_EQ(detect("5 1 1 1 0 1", id, name), 1);
  EXPECT_EQ(id[0], 0);
  EXPECT_STREQ(id + 5, "MBIN");
  // The fifth number marks a refusal: the result changes, yet the ID found is still delivered.
  EXPECT_EQ(detect("5 1 1 0 1 1", id, name), 0x0202);
  EXPECT_STREQ(id + 5, "W5");
  LwEndAutoDet();
  // Ending twice must do no harm, and the lookup below must then find no table.
  LwEndAutoDet();
  EXPECT_EQ(LwAdDOCtoFileID(reinterpret_cast<const uint8_t*>(std::string(264, '\0').data()), id, nullptr), 0x8002);
}

TEST_F(AutoDet, DetectorVerdictsDeviceNamesAndMissingParts) {
  table(detTableRecord(5, -1, -1, "DOC", "ANY", "Writer"));
  ASSERT_EQ(LwInitAutoDet(), 1);
  // RTLD_NOLOAD succeeds only if the module is already mapped, which proves that init loaded it,
  // and the counter read below is the one the detector uses.
  void* self = dlopen(TYPESNIFF_TEST_MODULE, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(self, nullptr);
  auto calls = reinterpret_cast<int32_t (*)()>(dlsym(self, "tsTestCalls"));
  char id[10];
  // A start value that no detection is expected to give, so a result left unwritten would show.
  int32_t r = -9;
  detect("5 0 0 0 0 0", id, nullptr, &r);
  EXPECT_EQ(r, 11);  // not recognised
  detect("5 0 0 0 0 -1", id, nullptr, &r);
  EXPECT_EQ(r, 11);
  detect("5 0 0 1 0 -1", id, nullptr, &r);
  EXPECT_EQ(r, 0);  // MacBinary
  detect("5 0 0 0 0 7", id, nullptr, &r);
  EXPECT_EQ(r, 0);
  int before = calls();
  uint8_t rec[LW_AUTODET_RECORD_SIZE];
  // Case and extension do not matter for device names; none of these files exists.
  for (const char* device : {"CON.xls", "nul.txt", "Aux", "prn."}) EXPECT_EQ(LwFileAutoDet((dir_ / device).c_str(), rec), 12) << device;
  EXPECT_EQ(calls(), before);  // refused before the detector
  // The whole stem counts: "cons" merely begins like a device name and is detected normally.
  mftest::WriteFile(dir_ / "cons.txt", "5 0 0 0 0 1");
  EXPECT_EQ(LwFileAutoDet((dir_ / "cons.txt").c_str(), rec), 0);
  EXPECT_EQ(calls(), before + 1);
  dlclose(self);

  std::remove((dir_ / "DBDSTBL.INF").c_str());
  EXPECT_EQ(LwInitAutoDet(), 0);  // no table: nothing stays loaded
  // 1 is the answer while no detector is loaded, even for a file that exists.
  EXPECT_EQ(LwFileAutoDet((dir_ / "cons.txt").c_str(), rec), 1);
  miscfuncs::setDetectorPath(dir_ / "absent.so");
  table("");
  EXPECT_EQ(LwInitAutoDet(), 0);
  miscfuncs::setDetectorPath("relative.so");
  EXPECT_EQ(LwInitAutoDet(), 0);
  // A detector cut short or of no ELF bytes is refused before the loader maps it: the pages past
  // its end would fault the process.
  const std::string whole = mftest::ReadFile(TYPESNIFF_TEST_MODULE);
  // The first half of a real module still begins with a proper ELF header, so checking the header
  // alone would not refuse it.
  for (const std::string& bytes : {whole.substr(0, whole.size() / 2), std::string("#!/bin/sh\n")}) {
    mftest::WriteFile(dir_ / "broken.so", bytes);
    miscfuncs::setDetectorPath(dir_ / "broken.so");
    EXPECT_EQ(LwInitAutoDet(), 0);
    EXPECT_EQ(LwFileAutoDet((dir_ / "cons.txt").c_str(), rec), 1);
  }
}

TEST_F(AutoDet, EngineCodesStopAtTheFirstMissingNumber) {
  // A settings value of exactly 13 bytes: kind at 0, sub kind at 5, engine code at 10, each
  // followed by at least one zero.
  auto value = [](const char* kind, const char* sub, const char* code) {
    std::string v(13, '\0');
    detPut(&v[0], kind, 4);
    detPut(&v[5], sub, 4);
    detPut(&v[10], code, 2);
    return v;
  };
  ASSERT_EQ(Ci_WriteLocalBin("DBSECTION\\DBWPTBL", "0000", value("DOC", "W5", "WP").data(), 13), 1);
  ASSERT_EQ(Ci_WriteLocalBin("DBSECTION\\DBWPTBL", "0001", value("XLS", "X8", "XL").data(), 13), 1);
  // Number 0002 is left out on purpose: the search stops there and does not reach this value.
  ASSERT_EQ(Ci_WriteLocalBin("DBSECTION\\DBWPTBL", "0003", value("TXT", "T", "TX").data(), 13), 1);
  char id[10] = {};
  std::strcpy(id, "XLS");
  std::strcpy(id + 5, "X8");
  EXPECT_STREQ(LwFileIDtoEngineCode(id), "XL");
  std::strcpy(id + 5, "x8");
  EXPECT_STREQ(LwFileIDtoEngineCode(id), "");  // exact comparison
  std::strcpy(id, "TXT");
  std::strcpy(id + 5, "T");
  EXPECT_STREQ(LwFileIDtoEngineCode(id), "");  // 0003 is never read
  ASSERT_EQ(Ci_WriteLocalBin("DBSECTION\\DBWPTBL", "0002", "short", 5), 1);
  EXPECT_STREQ(LwFileIDtoEngineCode(id), "");  // not 13 bytes: the end
  // Closing the gap makes 0003 reachable, and its code TX is found.
  ASSERT_EQ(Ci_WriteLocalBin("DBSECTION\\DBWPTBL", "0002", value("PPT", "P", "PP").data(), 13), 1);
  EXPECT_STREQ(LwFileIDtoEngineCode(id), "TX");
}

}  // namespace
