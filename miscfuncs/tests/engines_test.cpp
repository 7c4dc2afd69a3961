/*
 * Drives the engine manager with copies of one test engine module, each described by an
 * information block built here, and found either through an allow list file or through registry
 * entries. The fixture points registry and engine folder at its scratch folder; a test fills these
 * first and then calls LwInitEngineMng, which builds the table from what it finds. Calls through
 * the Ci_ functions are checked from the other side: probe functions inside the loaded module set
 * its answers and report call counts and arguments. Those probes belong to the module, so an
 * engine has to be loaded before they are fetched, and its last unload makes them invalid.
 */
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "miscfuncs/autodet.h"
#include "miscfuncs/callbacks.h"
#include "miscfuncs/ci.h"
#include "miscfuncs/dirdialogs.h"
#include "miscfuncs/dos.h"
#include "miscfuncs/engines.h"
#include "miscfuncs/messages.h"
#include "miscfuncs/settings.h"
#include "miscfuncs/testing.h"
#include "test_support.h"

namespace engines_test {

// Values for one information block. The members with defaults come last, so a test can leave them
// out of its braces and name just the code, sort key, name and capabilities.
struct InfoSpec {
  const char* code;
  int32_t sortKey;
  const char* name;
  uint32_t caps;
  // Limits the title shown in lists: with 4, the title "Sheets" becomes "\r Shee", four characters
  // after the two-character lead.
  int32_t nameMax = 16;
  // An engine with 0x8001 here counts as a DOS engine in the tests below, one with 0 does not.
  uint16_t holderKind = 0;
  uint32_t masks = 0;  // every function mask
};

// Builds the block in a zero-filled buffer, so fields not written read as 0. Code and name are
// copied without their terminator and depend on that fill to end as strings; both must be shorter
// than their fields. Numbers go in with the host's byte order.
std::string InfoBlock(const InfoSpec& s) {
  std::string b(LW_CEINFO_SIZE, '\0');
  std::memcpy(&b[LW_CEINFO_VERSION], "3", 1);
  std::memcpy(&b[LW_CEINFO_CODE], s.code, std::strlen(s.code));
  std::memcpy(&b[LW_CEINFO_SORTKEY], &s.sortKey, 4);
  std::memcpy(&b[LW_CEINFO_HOLDERKIND], &s.holderKind, 2);
  std::memcpy(&b[LW_CEINFO_NAME], s.name, std::strlen(s.name));
  std::memcpy(&b[LW_CEINFO_CAPS], &s.caps, 4);
  // The same 24 bytes are the size of the image header and holder buffers used by the tests, and
  // what LwAllocWPPath is expected to hand out cleared.
  int32_t holder = 24;
  std::memcpy(&b[LW_CEINFO_HOLDERSIZE], &holder, 4);
  std::memcpy(&b[LW_CEINFO_NAMEMAX], &s.nameMax, 4);
  // Walks the block in steps of one 32-bit word, with both ends included, so it relies on the mask
  // words lying next to each other in this range.
  for (size_t at = LW_CEINFO_FILEMASK; at <= LW_CEINFO_MENUMASK; at += 4) std::memcpy(&b[at], &s.masks, 4);
  return b;
}

// Changes the masks in the live table record, not in the .info file on disk, so it works after
// LwInitEngineMng and lasts as long as that table. A failed ASSERT leaves just this helper; the
// calling test goes on.
void SetMasks(int32_t engine, uint32_t masks) {
  LwEngineRecord* r = LwGetEngineInfo(engine);
  ASSERT_NE(r, nullptr);
  for (size_t at = LW_CEINFO_FILEMASK; at <= LW_CEINFO_MENUMASK; at += 4) std::memcpy(r->info + at, &masks, 4);
}

using CallsFn = int (*)(int, intptr_t*);
using AnswerFn = void (*)(int, intptr_t, int);
using ListFn = void (*)(int, const uint16_t*, int);
using ResetFn = void (*)();

// Gives each test its own registration, registry file and engine folder, and takes down whatever
// tables the test leaves behind.
class Engines : public ::testing::Test {
protected:
  void SetUp() override {
    // The variable is set before LwRegisterApp so that the registration already works on the
    // scratch registry. The unregister call in between drops a registration that may still stand
    // from earlier.
    setenv("FORMPEN_REGISTRY", (dir_ / "reg.xml").c_str(), 1);
    LwUnRegisterApp();
    ASSERT_EQ(LwRegisterApp(reinterpret_cast<void*>(1), "A", "2.0"), 1);
    miscfuncs::setEngineFolder(dir_.path());
  }
  void TearDown() override {
    // LwEndEngineMng ends one table and returns how many are left, so the loop also covers tests
    // that opened a second table or have already ended theirs.
    while (LwEndEngineMng() > 0) {
    }
    miscfuncs::setEngineFolder("");
    LwUnRegisterApp();
    unsetenv("FORMPEN_REGISTRY");
  }
  // A copy of the test engine in the install folder, with its block and title.
  void Install(const std::string& file, const InfoSpec& spec, const std::string& title) {
    // copy_file throws when the target exists, so a file name can be installed once per test.
    // Every copy has a path of its own and thus loads as a separate module with separate probe
    // state.
    std::filesystem::copy_file(ENGINE_TEST_MODULE, dir_ / file);
    mftest::WriteFile(dir_ / (file + ".info"), InfoBlock(spec));
    mftest::WriteFile(dir_ / (file + ".title"), title);
  }
  // The list is read while a table is being built, so this has to come before LwInitEngineMng or
  // LwInitEngineMng2.
  void Allow(const std::string& lines) { mftest::WriteFile(dir_ / "ENGINES.LST", lines); }
  // Writes an engine as registry values under ENGINES instead of as files. A null title leaves
  // CETITLE out, which keeps the engine from being listed.
  void Registered(const char* subkey, const InfoSpec& spec, const char* title, const char* module) {
    std::string section = std::string("ENGINES\\") + subkey;
    std::string info = InfoBlock(spec);
    ASSERT_EQ(Ci_WriteLocalBin(section.c_str(), "CEINFO", info.data(), static_cast<int32_t>(info.size())), 1);
    ASSERT_EQ(Ci_WriteLocalString(section.c_str(), "DLL NAME", module), 1);
    if (title) { ASSERT_EQ(Ci_WriteLocalString(section.c_str(), "CETITLE", title), 1); }
    // Both are 16-bit values with the low byte first: 0x34, 0x12 reads back as the sub code
    // 0x1234, and 7, 0 as the menu kind 7.
    const uint8_t sub[2] = {0x34, 0x12}, menu[2] = {7, 0};
    ASSERT_EQ(Ci_WriteLocalBin(section.c_str(), "SUBCODE", sub, 2), 1);
    ASSERT_EQ(Ci_WriteLocalBin(section.c_str(), "MENU", menu, 2), 1);
  }
  // Looks up a function in the engine's module by name. The result is null when the engine is not
  // in the table or not loaded at the moment, and a pointer from here must not be used after the
  // module's last unload.
  template <class Fn>
  Fn Probe(int32_t engine, const char* name) {
    LwEngineRecord* r = LwGetEngineInfo(engine);
    return r && r->module ? reinterpret_cast<Fn>(dlsym(r->module, name)) : nullptr;
  }
  // Needs a valid engine number, since the record is used without a null check. Comparing as a
  // string works because InfoBlock leaves zeros after the code.
  std::string Code(int32_t engine) { return reinterpret_cast<const char*>(LwGetEngineInfo(engine)->info + LW_CEINFO_CODE); }

  // Destroyed with the fixture object, after TearDown has ended the tables that refer to modules
  // in this folder.
  mftest::ScratchDir dir_;
};

// The sort keys are 5, 5, 1 and 9. E3 would come first with its 1 but has no title, so WD and XL
// share key 5 and are ordered Alpha before Beta, and TX with 9 follows: numbers 0, 1 and 2.
TEST_F(Engines, RegistryListsTitledEnginesSortedByKeyThenName) {
  Registered("E1", {"XL", 5, "Beta", LW_ENG_READABLE | LW_ENG_NATIVE, 4}, "Sheets", ENGINE_TEST_MODULE);
  Registered("E2", {"WD", 5, "Alpha", LW_ENG_WRITABLE | LW_ENG_DIRECTORY}, "Words", ENGINE_TEST_MODULE);
  Registered("E3", {"M_", 1, "Untitled", LW_ENG_READABLE}, nullptr, ENGINE_TEST_MODULE);
  Registered("E4", {"TX", 9, "Text", LW_ENG_READABLE, 16, 0x8001}, "Text", ENGINE_TEST_MODULE);
  // Argument 1 takes the engines from the registry; the tests that install files pass 0.
  ASSERT_NE(LwInitEngineMng(1), nullptr);
  EXPECT_EQ(LwIsValidEngine(2), 1);
  EXPECT_EQ(LwIsValidEngine(3), 0);  // E3 has no CETITLE
  EXPECT_EQ(Code(0), "WD");          // same key: by name
  EXPECT_EQ(Code(1), "XL");
  EXPECT_EQ(Code(2), "TX");
  // The lookup goes by the two-character code, so the longer "XLS" still finds XL.
  EXPECT_EQ(LwGetEngineNo("XLS"), 1);
  // The second argument asks for capabilities, where 0 asks for none, and the third for a sub
  // code, where -1 accepts any. XL has sub code 0x1234 and is not writable, which decides the
  // three calls that follow.
  EXPECT_EQ(LwGetEngineNo2("XL", 0, -1), 1);
  EXPECT_EQ(LwGetEngineNo2("XL", 0, 0x1234), 1);
  EXPECT_EQ(LwGetEngineNo2("XL", 0, 0x1235), -1);
  EXPECT_EQ(LwGetEngineNo2("XL", LW_ENG_WRITABLE, -1), -1);
  EXPECT_EQ(LwGetEngineNo("M_"), -1);
  EXPECT_EQ(LwGetEngineNo(""), -1);
  LwEngineRecord* xl = LwGetEngineInfo(1);
  EXPECT_STREQ(xl->listTitle, "\r Shee");  // cut to the maximum name length
  EXPECT_EQ(xl->subCode, 0x1234);
  EXPECT_EQ(xl->menuKind, 0);  // 7 is no menu kind
  EXPECT_STREQ(xl->modulePath, ENGINE_TEST_MODULE);
  char subkey[260];
  ASSERT_EQ(LwGetEngSubkey(1, subkey), 1);
  EXPECT_STREQ(subkey, "E1");
  EXPECT_EQ(LwIsReadableEngine(1), 1);
  EXPECT_EQ(LwIsWriteableEngine(1), 0);
  EXPECT_EQ(LwIsDirectoryEngine(0), 1);
  EXPECT_EQ(LwIsDosEngine(2), 1);
  EXPECT_EQ(LwIsDosEngine(1), 0);
  // Codes are looked for at offsets 16 and 20 of the header. FTFF matches no engine here, so TX at
  // 20 gives 2; XL at 16 wins over WD at 20 and gives 1; QQ is unknown, and the answer is 0, WD's
  // number.
  uint8_t header[24] = {};
  std::memcpy(header + 16, "FTFFTX\0\0", 8);
  EXPECT_EQ(LwGetImageEngineNo(header), 2);
  std::memcpy(header + 16, "XL\0\0WD\0\0", 8);
  EXPECT_EQ(LwGetImageEngineNo(header), 1);
  std::memcpy(header + 16, "QQ\0\0WD\0\0", 8);
  // One table entry of 13 bytes: two five-byte fields, "XLS" and "X8", followed by the three-byte
  // engine code "XL". The first ten bytes are the key, so they must equal the file ID looked up
  // below, including the zero padding.
  EXPECT_EQ(LwGetImageEngineNo(header), 0);
  // File IDs through the registry's code table to engine numbers.
  const char value[13] = {'X', 'L', 'S', 0, 0, 'X', '8', 0, 0, 0, 'X', 'L', 0};
  ASSERT_EQ(Ci_WriteLocalBin("DBSECTION\\DBWPTBL", "0000", value, 13), 1);
  const char fileId[10] = {'X', 'L', 'S', 0, 0, 'X', '8', 0, 0, 0};
  // Both masks have to match the engine. XL is readable and native, so the first call finds it,
  // while asking for writable in the second mask fails. A mask of 0 matches nothing here, unlike
  // in LwGetEngineNo2, where it sets no condition.
  EXPECT_EQ(LwFileIDtoEngineNo(fileId, LW_ENG_READABLE, LW_ENG_NATIVE), 1);
  EXPECT_EQ(LwFileIDtoEngineNo(fileId, LW_ENG_READABLE, LW_ENG_WRITABLE), -1);
  EXPECT_EQ(LwEngineCodetoEngineNo("XL", 0, LW_ENG_READABLE), -1);  // a mask of 0
  EXPECT_EQ(LwEngineCodetoEngineNo("XLS", LW_ENG_READABLE, LW_ENG_READABLE), -1);  // exact codes only
  EXPECT_EQ(LwEngineCodetoEngineNo("WD", LW_ENG_WRITABLE, LW_ENG_DIRECTORY), 0);
  // The buffer has the holder size from the engine's block, 24 bytes, and comes cleared. The
  // caller owns it and releases it with free. Number 3 lies past the three listed engines and
  // gives null.
  void* holder = LwAllocWPPath(1);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(std::vector<char>(static_cast<char*>(holder), static_cast<char*>(holder) + 24), std::vector<char>(24, 0));
  std::free(holder);
  EXPECT_EQ(LwAllocWPPath(3), nullptr);
  // With the last table ended, the lookups no longer find anything: null for a record, -1 for a
  // number.
  EXPECT_EQ(LwEndEngineMng(), 0);
  EXPECT_EQ(LwGetEngineInfo(0), nullptr);
  EXPECT_EQ(LwGetEngineNo("XL"), -1);
}

// Two of the installed engines end up in the table. XC is not listed by its plain name, and XD is
// listed but has neither the readable nor the writable bit.
TEST_F(Engines, FilesLoadOnlyFromTheAllowList) {
  Install("xa.so", {"XA", 2, "A", LW_ENG_READABLE}, "Alpha engine");
  Install("xb.so", {"XB", 1, "B", LW_ENG_WRITABLE}, "Beta");
  Install("xc.so", {"XC", 0, "C", LW_ENG_READABLE}, "Not listed");
  Install("xd.so", {"XD", 0, "D", 0}, "Cannot read or write");
  std::filesystem::create_directory(dir_ / "sub");
  std::filesystem::copy_file(ENGINE_TEST_MODULE, dir_ / "sub/xe.so");
  // Names that must work and names that must not are mixed: a comment line, a line end with a
  // carriage return, which is stripped for xb.so, three entries with a folder part, which give no
  // engine, and a name without a file, which does not stop the scan.
  Allow("xa.so\n# a comment\nxb.so\r\nxd.so\n../xc.so\nsub/xe.so\n" + dir_.path() + "/xc.so\nmissing.so\n");
  ASSERT_NE(LwInitEngineMng(0), nullptr);
  EXPECT_EQ(LwIsValidEngine(1), 1);
  EXPECT_EQ(LwIsValidEngine(2), 0);
  // Order comes from the sort keys, not from the list: XB has key 1 and XA key 2, although xa.so
  // is listed first.
  EXPECT_EQ(Code(0), "XB");
  EXPECT_EQ(Code(1), "XA");
  EXPECT_STREQ(LwGetEngineInfo(1)->listTitle, "\r Alpha engine");
  EXPECT_EQ(LwGetEngineInfo(0)->module, nullptr);  // unloaded after the scan
  // A second table of its own; lookups keep the first.
  LwEngineTable* first = LwInitEngineMng(0);
  // Builds a table from the named files, and an empty second name counts as none. Each name must
  // be on the allow list: xc.so alone gives null, and so does xa.so together with xc.so, with no
  // table of the permitted half.
  LwEngineTable* second = LwInitEngineMng2("xa.so", "");
  EXPECT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(LwInitEngineMng2("xc.so", nullptr), nullptr);
  EXPECT_EQ(LwInitEngineMng2("xa.so", "xc.so"), nullptr);
  EXPECT_EQ(Code(0), "XB");
  // Ends the table that lookups were using. The second one takes its place, so engine 0 changes
  // from XB to XA and numbers kept from before no longer hold.
  EXPECT_EQ(LwEndEngineMng(), 1);
  EXPECT_EQ(Code(0), "XA");
}

// An empty list gives no engines, and neither does a registry without ENGINES entries. The manager
// then returns null instead of an empty table, and calls by engine number fall back to their
// failure values.
TEST_F(Engines, ANoEngineTableGivesNull) {
  Allow("");
  EXPECT_EQ(LwInitEngineMng(0), nullptr);
  EXPECT_EQ(LwInitEngineMng(1), nullptr);
  EXPECT_EQ(LwLoadEngineLibrary(0), nullptr);
  EXPECT_EQ(LwGetEngineNo("XA"), -1);
  EXPECT_EQ(Ci_Mount(0, "/"), 1);
  EXPECT_EQ(Ci_GetCw(0), -1);
}

// Loading and freeing must be paired. Two loads share one handle, the first free lowers the count
// from 2 to 1 and keeps the module, and the second free unloads it and clears the handle in the
// record.
TEST_F(Engines, LoadsAreCounted) {
  Install("xa.so", {"XA", 0, "A", LW_ENG_READABLE}, "A");
  Allow("xa.so\n");
  ASSERT_NE(LwInitEngineMng(0), nullptr);
  void* m = LwLoadEngineLibrary(0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(LwLoadEngineLibrary(0), m);
  LwFreeEngineLibrary(0);
  EXPECT_EQ(LwGetEngineInfo(0)->module, m);  // loaded twice, freed once
  // Entries are found by number. The module has one for 150 and none for 99, which gives null
  // instead of an error.
  EXPECT_NE(LwEngineProcAddress(0, 150), nullptr);
  EXPECT_EQ(LwEngineProcAddress(0, 99), nullptr);
  EXPECT_EQ(LwGetEngineInfo(0)->loadCount, 1);
  LwFreeEngineLibrary(0);
  EXPECT_EQ(LwGetEngineInfo(0)->module, nullptr);
  // The table has one engine, so number 1 is out of range.
  EXPECT_EQ(LwLoadEngineLibrary(1), nullptr);
}

TEST(ExtErrors, MappedOnlyForAFailedResult) {
  // Each row is the result, the extended error and the code expected from the two. A failure with
  // a known extended error is replaced, as 1 with 9 becomes 1000. The result stays as it is when
  // the error has no mapping (32), when there is none (7 with 0), or when the call succeeded (0
  // with 21).
  const int cases[][3] = {{1, 9, 1000}, {5, 15, 1001}, {1, 19, 1002}, {1, 31, 1014}, {1, 34, 1015},
                          {1, 32, 1},   {7, 0, 7},     {0, 21, 0}};
  for (const auto& c : cases) {
    setexterror(c[1]);
    EXPECT_EQ(LwExtErrorCode(c[0]), c[2]) << c[0] << " " << c[1];
    // The extended error is used up by the call, even where it did not change the result, so it
    // cannot colour a later failure.
    EXPECT_EQ(getexterror(), 0);
  }
}

TEST(DiskSizes, WholeUnitsAndHundredths) {
  // A unit is left only above its limit: exactly 2^30 bytes is still "1024.00 MB", one byte more
  // is "1.00 GB". Hundredths are cut, and the results fit a remainder taken in whole units of the
  // next smaller size: 10486 bytes over 1 MB are 10 KB, 10 * 100 / 1024 gives 0; 11 KB give 1100 /
  // 1024 = 1. There is no unit above GB, so 5 * 2^40 bytes show as 5120 GB.
  const std::pair<uint64_t, const char*> cases[] = {{1610612736ull, "1.50 GB"}, {1073741824ull, "1024.00 MB"},
                                                    {1073741825ull, "1.00 GB"}, {1536, "1.50 KB"},
                                                    {1048576 + 10486, "1.00 MB"}, {1048576 + 11 * 1024, "1.01 MB"}, {0, "0.00 KB"},
                                                    {5ull << 40, "5120.00 GB"}};
  for (const auto& [bytes, text] : cases) {
    char out[32];
    miscfuncs::formatDiskSize(bytes, out, sizeof out);
    EXPECT_STREQ(out, text) << bytes;
  }
}

// Every function: its mask word and bit, its entry, whether it needs a mount, its
// default, whether the result is mapped, and a call whose arguments are 11, 12, ...
struct CiCase {
  const char* name;
  // Offset of the mask word inside the information block; the bit below is tested in that word.
  size_t maskAt;
  uint32_t bit;
  int ordinal;
  bool held, mounted;
  // What the caller gets when the entry is not called, for instance because its mask bit is off.
  int32_t def;
  // How the entry's result reaches the caller: replaced through the extended error, passed on
  // unchanged, cut to its low 16 bits, or not returned at all.
  enum { mapped, plain, word, none } result;
  std::function<int32_t(int32_t)> call;
  std::vector<intptr_t> args;  // what the entry receives
};

// Runs each row twice, with its mask bit off and then on, and checks the default, the call count,
// the arguments and the result. A new forwarded function is covered by adding a row.
TEST_F(Engines, EveryFunctionForwardsByItsMaskBit) {
  Install("xa.so", {"XA", 0, "A", LW_ENG_READABLE}, "A");
  Allow("xa.so\n");
  ASSERT_NE(LwInitEngineMng(0), nullptr);
  ASSERT_NE(LwLoadEngineLibrary(0), nullptr);
  auto calls = Probe<CallsFn>(0, "test_engine_calls");
  auto answer = Probe<AnswerFn>(0, "test_engine_answer");
  ASSERT_TRUE(calls && answer);
  static char text[64] = "A:\\X";
  static char holderBuf[64] = "H";
  void* p = text;
  // Pointers are compared as numbers: the entry has to receive the very address the caller passed,
  // not a copy of the text.
  const intptr_t tp = reinterpret_cast<intptr_t>(p), hp = reinterpret_cast<intptr_t>(holderBuf);
  const size_t F = LW_CEINFO_FILEMASK, M = LW_CEINFO_MIDFMASK, S = LW_CEINFO_STREAMMASK, D = LW_CEINFO_DIRMASK;
  using R = CiCase;
  // The comma with 0 in the rows marked none gives a void function the int32_t result that the
  // call member needs. EngineMode is the row whose entry gets one argument more than the other
  // calls would suggest, the engine number in front of the 12.
  std::vector<CiCase> cases = {
      {"Exist", F, 0x08, 104, true, true, 0, R::plain, [&](int e) { return Ci_Exist(e, p); }, {tp}},
      {"Delete", F, 0x10, 105, true, true, 1, R::mapped, [&](int e) { return Ci_Delete(e, p); }, {tp}},
      {"GetText", F, 0x20, 106, true, true, 1, R::mapped, [](int e) { return Ci_GetText(e, 11, 12); }, {11, 12}},
      {"Erase", F, 0x100, 107, false, false, 1, R::mapped, [](int e) { return Ci_Erase(e, 11); }, {11}},
      {"Copy", F, 0x200, 108, true, false, 1, R::mapped, [](int e) { return Ci_Copy(e, 11, 12); }, {11, 12}},
      {"WriteDir", F, 0x400, 109, true, false, 1, R::mapped, [&](int e) { return Ci_WriteDir(e, text); }, {tp}},
      {"CopyWPtoWIN", F, 0x800, 110, true, false, 1, R::mapped, [](int e) { return Ci_CopyWPtoWIN(e, 11, 12, 13); }, {11, 12, 13}},
      {"CopyWINtoWP", F, 0x1000, 111, true, false, 1, R::mapped, [](int e) { return Ci_CopyWINtoWP(e, 11, 12, 13); }, {11, 12, 13}},
      {"MakeDir", F, 0x01, 180, true, false, 1, R::plain, [](int e) { return Ci_MakeDir(e, 11); }, {11}},
      {"Rename", F, 0x02, 181, true, true, 1, R::plain, [](int e) { return Ci_Rename(e, 11); }, {11}},
      {"ChgProperty", F, 0x04, 182, true, true, 1, R::plain, [](int e) { return Ci_ChgProperty(e, 11); }, {11}},
      {"MIDFGetCw", M, 0x04, 122, false, false, -1, R::plain, [](int e) { return Ci_MIDFGetCw(e); }, {}},
      {"MIDFPutCw", M, 0x08, 123, false, false, 1, R::plain, [](int e) { return Ci_MIDFPutCw(e, 11); }, {11}},
      {"EnumFont", M, 0x10, 124, false, false, 1, R::plain, [](int e) { return Ci_EnumFont(e, 11, 12); }, {11, 12}},
      {"EnumStyle", M, 0x20, 125, false, false, 1, R::plain, [](int e) { return Ci_EnumStyle(e, 11, 12); }, {11, 12}},
      {"EnumTerm", M, 0x40, 126, false, false, 0, R::none, [](int e) { return Ci_EnumTerm(e, 11), 0; }, {11}},
      {"Ropen", S, 0x01, 130, true, true, 1, R::mapped, [](int e) { return Ci_Ropen(e, 11); }, {11}},
      {"Rclose", S, 0x02, 131, true, true, 1, R::mapped, [](int e) { return Ci_Rclose(e); }, {}},
      {"GetCw", S, 0x04, 132, true, true, -1, R::mapped, [](int e) { return Ci_GetCw(e); }, {}},
      {"Wopen", S, 0x08, 133, true, true, 1, R::mapped, [](int e) { return Ci_Wopen(e); }, {}},
      {"Wclose", S, 0x10, 134, true, true, 1, R::mapped, [](int e) { return Ci_Wclose(e); }, {}},
      {"PutCw", S, 0x20, 135, true, true, 1, R::mapped, [](int e) { return Ci_PutCw(e, 11); }, {11}},
      {"DAOConvert", S, 0x1000, 136, false, false, 1, R::plain, [](int e) { return Ci_DAOConvert(e, 11, 12); }, {11, 12}},
      {"SearchDir", D, 0x01, 140, true, true, -1, R::plain,
       [&](int e) { return Ci_SearchDir(e, text, p, reinterpret_cast<LwArg*>(13)); }, {tp, tp, 13}},
      {"NoSearchDir", D, 0x02, 141, false, false, 0, R::none, [](int e) { return Ci_NoSearchDir(e, 11), 0; }, {11}},
      {"GetTree", D, 0x04, 142, false, false, 0, R::none, [](int e) { return Ci_GetTree(e, 11, 12, 13), 0; }, {11, 12, 13}},
      {"GetPath", D, 0x08, 143, false, false, 0, R::none, [](int e) { return Ci_GetPath(e, 11, 12, 13), 0; }, {11, 12, 13}},
      {"DirAttr", D, 0x10, 144, false, false, 1, R::word, [](int e) { return Ci_DirAttr(e, 11, 12); }, {11, 12}},
      {"GetSelHolder", D, 0x20, 145, false, false, 0, R::plain, [](int e) { return Ci_GetSelHolder(e, 11, 12); }, {11, 12}},
      {"GetCurrentPath", D, 0x40, 146, true, true, 1, R::mapped, [](int e) { return Ci_GetCurrentPath(e, 11); }, {11}},
      {"CheckDirectory", D, 0x80, 147, true, false, 1, R::plain, [&](int e) { return Ci_CheckDirectory(e, text); }, {tp}},
      {"Files", D, 0x1000, 148, true, true, -1, R::plain, [](int e) { return Ci_Files(e, 11, 12, 13); }, {11, 12, 13}},
      {"NoFiles", D, 0x2000, 149, false, false, 0, R::none, [](int e) { return Ci_NoFiles(e, 11), 0; }, {11}},
      {"MakeLn", D, 0x4000, 150, false, false, 0, R::none, [](int e) { return Ci_MakeLn(e, 11, 12, 13), 0; }, {11, 12, 13}},
      {"GetFn", D, 0x8000, 151, false, false, 0, R::none, [](int e) { return Ci_GetFn(e, 11, 12, 13), 0; }, {11, 12, 13}},
      {"FileAttr", D, 0x10000, 152, true, false, 1, R::plain, [](int e) { return Ci_FileAttr(e, 11, 12); }, {11, 12}},
      {"Compare", D, 0x20000, 153, false, false, 0, R::plain, [](int e) { return Ci_Compare(e, 11, 12, 13, 14); }, {11, 12, 13, 14}},
      {"GetName", D, 0x40000, 154, false, false, 0, R::none, [](int e) { return Ci_GetName(e, 11, 12), 0; }, {11, 12}},
      {"MakeFn", D, 0x80000, 155, false, false, 0, R::none, [&](int e) { return Ci_MakeFn(e, holderBuf, text), 0; }, {hp, tp}},
      {"WMakeFn", D, 0x100000, 156, false, false, 1, R::mapped, [&](int e) { return Ci_WMakeFn(e, hp, tp, 13, 14, 15); }, {hp, tp, 13, 14, 15}},
      {"ChgWINtoWP", D, 0x200000, 157, false, false, 0, R::none, [](int e) { return Ci_ChgWINtoWP(e, 11, 12), 0; }, {11, 12}},
      {"ChgWPtoWIN", D, 0x400000, 158, false, false, 0, R::none, [](int e) { return Ci_ChgWPtoWIN(e, 11, 12), 0; }, {11, 12}},
      {"FileType", D, 0x800000, 159, false, false, 1, R::mapped, [](int e) { return Ci_FileType(e, 11, 12, 13, 14); }, {11, 12, 13, 14}},
      {"GetFileID", D, 0x4000000, 165, false, false, 0, R::none, [](int e) { return Ci_GetFileID(e, 11, 12, 13), 0; }, {11, 12, 13}},
      {"SetFileID", D, 0x8000000, 166, false, false, 0, R::none, [](int e) { return Ci_SetFileID(e, 11, 12, 13), 0; }, {11, 12, 13}},
      {"GetListTitle", D, 0x10000000, 160, false, false, 0, R::none, [&](int e) { return Ci_GetListTitle(e, text), 0; }, {tp}},
      {"EngineMode", D, 0x40000000, 162, true, false, 0, R::none, [](int e) { return Ci_EngineMode(e, 12), 0; }, {0, 12}},
      {"MakeErrMsg", LW_CEINFO_MSGMASK, 0x01, 170, false, false, 0, R::none, [&](int e) { return Ci_MakeErrMsg(e, 11, text), 0; }, {11, tp}},
      {"ReplaceFontTable", LW_CEINFO_OPTION, 0x10, 183, false, false, 1, R::plain, [](int e) { return Ci_ReplaceFontTable(e, 11); }, {11}},
      {"MakeMenuPath", LW_CEINFO_MENUMASK, 0x01, 190, false, false, 0, R::none, [](int e) { return Ci_MakeMenuPath(e, 11, 12), 0; }, {11, 12}},
      {"GetMenuPath", LW_CEINFO_MENUMASK, 0x02, 191, false, false, 0, R::none, [](int e) { return Ci_GetMenuPath(e, 11, 12), 0; }, {11, 12}},
  };
  // Mounted once through entry 101, with the module held.
  SetMasks(0, 0xFFFFFFFF);
  // The mount entry is told to answer 0, which counts as success. The mount made here stays up
  // through the whole loop, so functions that need one get as far as their entry.
  answer(101, 0, 0);
  ASSERT_EQ(Ci_Mount(0, "/"), 0);
  EXPECT_EQ(calls(101, nullptr), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LwEngineRecord* r = LwGetEngineInfo(0);
    // The bit off: the default, no call.
    uint32_t mask;
    // Copied out and back with memcpy because the block is a plain byte array. Clearing this one
    // bit while the others stay set shows that the function looks at exactly this bit.
    std::memcpy(&mask, r->info + c.maskAt, 4);
    uint32_t off = mask & ~c.bit;
    std::memcpy(r->info + c.maskAt, &off, 4);
    int before = calls(c.ordinal, nullptr);
    if (c.result != R::none) EXPECT_EQ(c.call(0), c.def);
    else c.call(0);
    // The default alone could also be an answer from the engine; the unchanged count shows that
    // the entry was not reached.
    EXPECT_EQ(calls(c.ordinal, nullptr), before);
    std::memcpy(r->info + c.maskAt, &mask, 4);
    // On: the entry gets the arguments in order; a failure with an extended error is mapped.
    answer(c.ordinal, 0x10007, 21);
    // The answer 0x10007 tells the result kinds apart: plain keeps all of it, word keeps the low
    // half, 7, and mapped turns the extended error 21 into 1004.
    int32_t got = c.call(0);
    intptr_t args[6];
    EXPECT_EQ(calls(c.ordinal, args), before + 1);
    std::vector<intptr_t> want = c.args;
    if (c.ordinal == 162) want[0] = 0;  // the engine number itself
    // Compares as many slots as the function has arguments; the rest of the six say nothing about
    // this call.
    EXPECT_EQ(std::vector<intptr_t>(args, args + want.size()), want);
    if (c.result == R::mapped) { EXPECT_EQ(got, 1004); }
    if (c.result == R::plain) { EXPECT_EQ(got, 0x10007); }
    if (c.result == R::word) { EXPECT_EQ(got, 7); }
    // Mapping consumes the extended error, while the other kinds leave 21 for the caller to read.
    // It is cleared afterwards so that the next row starts without one.
    EXPECT_EQ(getexterror(), c.result == R::mapped ? 0 : 21);
    setexterror(0);
  }
  // Held functions need the caller's load; mounted ones a mount.
  // Codes the framework has no text for take the engine's.
  char message[128];
  EXPECT_STREQ(LwGetErrorString(7777, 0, message), "engine message 7777");
  EXPECT_STREQ(LwGetErrorString(7777, -1, message), LwGetErrorString(1, -1, message));
  // Drops the load made at the start. Exist and Copy now give their defaults, 0 and 1, whereas
  // Erase loads the module for itself. The masks are still on because SetMasks wrote them to the
  // record and not to the module.
  LwFreeEngineLibrary(0);
  EXPECT_EQ(Ci_Exist(0, p), 0);
  EXPECT_EQ(Ci_Copy(0, 1, 2), 1);
  EXPECT_EQ(Ci_Erase(0, 1), 0);  // loaded for the call: a fresh module answers 0
  EXPECT_EQ(LwGetEngineInfo(0)->module, nullptr);
  ASSERT_NE(LwLoadEngineLibrary(0), nullptr);
  // The reloaded module has forgotten its answers, but the mount count is kept in the record and
  // outlived the unload. The remove therefore succeeds once, and after it GetCw gives -1 again and
  // a further remove fails with 1.
  answer(102, 0, 0);
  EXPECT_EQ(Ci_Remove(0), 0);
  EXPECT_EQ(LwGetEngineInfo(0)->mountCount, 0);
  EXPECT_EQ(Ci_GetCw(0), -1);
  EXPECT_EQ(Ci_Remove(0), 1);
  LwFreeEngineLibrary(0);
}

// Mounting the same removable disk again just counts. The engine sees the first mount and the last
// remove, and another drive is refused in between.
TEST_F(Engines, RemovableMountsShareOneRawOpen) {
  Install("xa.so", {"XA", 0, "A", LW_ENG_READABLE, 16, 0, 0xFFFFFFFF}, "A");
  Allow("xa.so\n");
  // 1474560 bytes are 2880 sectors of 512 bytes.
  mftest::WriteFile(dir_ / "floppy.img", std::string(1474560, '\0'));
  miscfuncs::setVolaccessPath(VOLACCESS_TEST_MODULE);
  // One bit per drive, from A: upwards, so 0x3 makes both A: and B: removable.
  miscfuncs::setRealDrives(0, 0x3);
  ASSERT_EQ(LwInitBIOSMng(), 1);
  // RTLD_NOLOAD gives a handle just when the module is already in memory, so a non-null result
  // shows that LwInitBIOSMng loaded it. The handle still counts as a reference and needs the
  // dlclose below.
  void* vol = dlopen(VOLACCESS_TEST_MODULE, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(vol, nullptr);
  reinterpret_cast<void (*)(const char*, int, int)>(dlsym(vol, "test_floppy_set"))((dir_ / "floppy.img").c_str(), 0, -1);
  ASSERT_NE(LwInitEngineMng(0), nullptr);
  ASSERT_NE(LwLoadEngineLibrary(0), nullptr);
  auto calls = Probe<CallsFn>(0, "test_engine_calls");
  EXPECT_EQ(Ci_Mount(0, "A:\\"), 0);
  EXPECT_EQ(calls(101, nullptr), 1);
  EXPECT_EQ(Ci_Mount(0, "A:\\"), 0);  // counted, the engine not asked
  EXPECT_EQ(calls(101, nullptr), 1);
  EXPECT_EQ(LwGetEngineInfo(0)->mountCount, 2);
  // Refused with 34 while A: is mounted, and the two mounts of A: are left as they were.
  EXPECT_EQ(Ci_Mount(0, "B:\\"), 34);
  // Takes the count from 2 to 1 without calling entry 102; the next remove reaches 0 and does call
  // it.
  EXPECT_EQ(Ci_Remove(0), 0);
  EXPECT_EQ(calls(102, nullptr), 0);
  EXPECT_EQ(Ci_Remove(0), 0);
  EXPECT_EQ(calls(102, nullptr), 1);
  EXPECT_EQ(LwGetEngineInfo(0)->mountedPath[0], 0);
  EXPECT_EQ(Ci_Mount(0, "B:\\"), 0);  // free again for another disk
  LwFreeEngineLibrary(0);
  EXPECT_EQ(LwEndEngineMng(), 0);  // closes the raw open of the mount left
  dlclose(vol);
  LwEndBIOSMng();
  // The fixture does not reset the drives and the module path, so the test puts them back for
  // those that run after it.
  miscfuncs::setRealDrives(0, 0);
  miscfuncs::setVolaccessPath("");
}

// Opening a stream installs the engine's own conversion list for that direction and closing it
// takes the list away. Reading and writing each have their own list.
TEST_F(Engines, MidfStreamsTakeTheEngineListsUnlessTheUserNamesATable) {
  Install("xa.so", {"XA", 0, "A", LW_ENG_READABLE, 16, 0, 0xFFFFFFFF}, "A");
  Allow("xa.so\n");
  ASSERT_NE(LwInitEngineMng(0), nullptr);
  ASSERT_NE(LwLoadEngineLibrary(0), nullptr);
  auto calls = Probe<CallsFn>(0, "test_engine_calls");
  auto answer = Probe<AnswerFn>(0, "test_engine_answer");
  auto list = Probe<ListFn>(0, "test_engine_list");
  // Groups of three words: the two halves of the character, then its code, ended by a group of
  // zeros. The code is stored with its bytes swapped, and 0x82A0 is the Shift JIS form of the JIS
  // code 0x2422 that Cb_CodeconvQXtoWP returns below.
  const uint16_t readSide[] = {1, 0x41, 0xA082, 0, 0, 0};  // 1:0x41 -> 0x82A0
  const uint16_t writeSide[] = {2, 0x42, 0x2422, 0, 0, 0};
  // Slot 0 is the list for reading and slot 1 the one for writing; the length of 6 counts words,
  // including the closing group.
  list(0, readSide, 6);
  list(1, writeSide, 6);
  // With this value present the engine's lists are still the ones in use, as the conversions below
  // show.
  ASSERT_EQ(Ci_WriteProfileString("ENGOPTION\\", "ConvTable", "0ignored"), 1);
  EXPECT_EQ(Ci_MIDFROpen(0, "doc", 5, 99), 0);
  intptr_t args[6];
  // Both directions share entry 120 and differ in the mode text, "r" or "w", which the open
  // function adds itself.
  EXPECT_EQ(calls(120, args), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(args[0]), "doc");
  EXPECT_STREQ(reinterpret_cast<const char*>(args[1]), "r");
  EXPECT_EQ(args[2], 5);
  EXPECT_EQ(Cb_CodeconvQXtoWP(0x00010041), 0x2422);
  EXPECT_EQ(Ci_MIDFWOpen(0, "out", 0, 0), 0);
  // The comma makes calls fill args first, so that args[1] is read from the latest call.
  EXPECT_STREQ(reinterpret_cast<const char*>((calls(120, args), args[1])), "w");
  EXPECT_EQ(Cb_CodeconvWPtoQX(0x2422), 0x00020042u);
  EXPECT_EQ(Ci_MIDFRClose(0), 0);
  // Without a list the read direction answers 0x222E for this character; the write direction
  // answers 0 for its own.
  EXPECT_EQ(Cb_CodeconvQXtoWP(0x00010041), 0x222E);
  EXPECT_EQ(Ci_MIDFWClose(0), 0);
  EXPECT_EQ(Cb_CodeconvWPtoQX(0x2422), 0u);
  // A failed open gives the list back.
  answer(120, 3, 0);
  EXPECT_EQ(Ci_MIDFROpen(0, "doc", 0, 0), 3);
  EXPECT_EQ(Cb_CodeconvQXtoWP(0x00010041), 0x222E);
  LwFreeEngineLibrary(0);
}

// A combo box holds just the engines that have every bit of the mask, so an entry's position there
// is not its engine number. The same mask has to be passed to every function that works with the
// box.
TEST_F(Engines, ComboBoxesListEnginesWithEveryMaskBit) {
  Install("xa.so", {"XA", 0, "First", LW_ENG_READABLE | LW_ENG_WRITABLE}, "A");
  Install("xb.so", {"XB", 1, "Second", LW_ENG_READABLE}, "B");
  Install("xc.so", {"XC", 2, "Third", LW_ENG_READABLE | LW_ENG_WRITABLE | LW_ENG_HOLDER}, "C");
  Allow("xa.so\nxb.so\nxc.so\n");
  ASSERT_NE(LwInitEngineMng(0), nullptr);
  std::vector<std::string> items;
  int height = 0;
  // Stands in for the window system with three callbacks: add an entry, measure the box, set its
  // height. They refer to local variables, so the empty host at the end must replace them before
  // the test returns.
  miscfuncs::setComboHost({[&](void*, const std::string& t) { items.push_back(t); },
                           [&](void*, int& field, int& item, int& count) {
                             field = 20, item = 15, count = static_cast<int>(items.size());
                           },
                           [&](void*, int h) { height = h; }});
  LwSetWPNameToComboBox(nullptr, LW_ENG_READABLE | LW_ENG_WRITABLE);
  EXPECT_EQ(items, (std::vector<std::string>{"First", "Third"}));
  // The field plus one row more than there are entries: 20 + 15 * (2 + 1) = 65. With an explicit
  // count of 1 it is 20 + 15 * (1 + 1) = 50.
  EXPECT_EQ(height, 20 + 15 * 3);
  LwSetComboBoxHeight(nullptr, 1);
  EXPECT_EQ(height, 20 + 15 * 2);
  // XC is engine 2 in the table but entry 1 in the box, since XB is not writable and is skipped.
  // LwSelectEngineComboBox goes the opposite way, from entry 1 to XC, and gives null for entry 2,
  // which does not exist.
  EXPECT_EQ(LwGetEngineComboID("XC", LW_ENG_WRITABLE), 1);
  EXPECT_EQ(LwGetEngineComboID("XB", LW_ENG_WRITABLE), -1);
  EXPECT_STREQ(LwSelectEngineComboBox(1, LW_ENG_WRITABLE), "XC");
  EXPECT_EQ(LwSelectEngineComboBox(2, LW_ENG_WRITABLE), nullptr);
  miscfuncs::setComboHost({});
}

}  // namespace engines_test

namespace engines_test {

// A holder in a static control: the path alone for an engine without holders or
// folders, the engine's file name for a DOS-like folder engine's holder data, the path
// and that name for the others.
TEST_F(Engines, DirTextByTheEnginesKind) {
  Install("xa.so", {"XA", 0, "Plain", LW_ENG_READABLE, 16, 0, 0xFFFFFFFF}, "A");
  Install("xb.so", {"XB", 1, "Dos", LW_ENG_READABLE | LW_ENG_DIRECTORY, 16, 0x8001, 0xFFFFFFFF}, "B");
  Install("xc.so", {"XC", 2, "Holder", LW_ENG_READABLE | LW_ENG_HOLDER, 16, 0x0001, 0xFFFFFFFF}, "C");
  Allow("xa.so\nxb.so\nxc.so\n");
  ASSERT_NE(LwInitEngineMng(0), nullptr);
  std::vector<std::pair<void*, std::string>> shown;
  // Records the target and text of each 0x000C message and answers 0 to everything. It holds a
  // reference to shown, so the host is reset before that vector goes away.
  miscfuncs::setWindowHost({[&](void* w, uint32_t m, uintptr_t, intptr_t lp) -> intptr_t {
                              if (m == 0x000C) shown.emplace_back(w, reinterpret_cast<const char*>(lp));
                              return 0;
                            }});
  char holder[24] = "DOCS\\LETTER.DOC";
  LwLocation at{};
  std::snprintf(at.path, sizeof at.path, "X:\\FOLDER\\");
  at.nameRecord = holder;
  void* control = reinterpret_cast<void*>(0x44);
  // Indexed by engine number, which matches the install order because the sort keys are 0, 1 and
  // 2.
  const char* want[3] = {"X:\\FOLDER\\", "DOCS\\LETTER.DOC", "X:\\FOLDER\\DOCS\\LETTER.DOC"};
  for (int32_t e = 0; e < 3; ++e) {
    ASSERT_NE(LwLoadEngineLibrary(e), nullptr);
    at.engine = e;
    shown.clear();
    LwSetDirText(control, &at);
    // One text per call: the parts have to be joined before they are sent, not set one after
    // another.
    ASSERT_EQ(shown.size(), 1u) << e;
    EXPECT_EQ(shown[0].first, control);
    EXPECT_EQ(shown[0].second, want[e]) << e;
    LwFreeEngineLibrary(e);
  }
  shown.clear();
  // The location still names engine 2, for which LwSetDirText added the file name; here the path
  // stands alone, and the engine need not be loaded.
  LwSetDriveText(control, &at);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].second, "X:\\FOLDER\\");
  miscfuncs::setWindowHost({});
}

}  // namespace engines_test
