#include "miscfuncs/settings.h"

#include <cstdlib>
#include <cstring>

#include "test_support.h"

namespace {

// A scratch store named by FORMPEN_REGISTRY, the process registered as A 2.0.
class Settings : public ::testing::Test {
protected:
  void SetUp() override {
    store_ = dir_ / "registry store.xml";
    setenv("FORMPEN_REGISTRY", store_.c_str(), 1);
    LwRegisterApp(reinterpret_cast<void*>(1), "A", "2.0");
  }
  void TearDown() override { unsetenv("FORMPEN_REGISTRY"); }
  // A value of the store as xmllint finds it.
  std::string xpath(const std::string& expr) {
    auto r = mftest::RunTool("xmllint --xpath " + mftest::Quote(expr) + " " + mftest::Quote(store_) + " 2>/dev/null");
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
  }
  mftest::ScratchDir dir_;
  std::string store_;
};

TEST_F(Settings, ProfileIntLandsUnderTheUserKeyOnly) {
  EXPECT_EQ(LwRegisterApp(reinterpret_cast<void*>(2), "B", "9"), 0);  // registered already
  EXPECT_EQ(LwRegisterApp(nullptr, "", ""), 1);
  EXPECT_STREQ(LwGetAppKey(), "SOFTWARE\\Corvane\\A\\2.0");
  ASSERT_EQ(Ci_WriteProfileInt("S", "V", 5), 1);
  EXPECT_EQ(xpath("string(/registry/key[@path='HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\A\\2.0\\S']/value[@name='V']/@type)"),
            "REG_DWORD");
  EXPECT_EQ(xpath("string(/registry/key[@path='HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\A\\2.0\\S']/value[@name='V'])"), "5");
  EXPECT_EQ(Ci_GetProfileInt("S", "V", -1), 5);
  EXPECT_EQ(Ci_GetLocalInt("S", "V", -1), -1);
  ASSERT_EQ(Ci_WriteLocalInt("S", "V", -7), 1);
  EXPECT_EQ(Ci_GetLocalInt("S", "V", 0), -7);
  EXPECT_EQ(Ci_GetProfileInt("S", "missing", 42), 42);
  EXPECT_EQ(Ci_GetProfileInt("nowhere", "V", 43), 43);
}

TEST_F(Settings, StringsAndBlocksWithTheirDefaults) {
  ASSERT_EQ(Ci_WriteProfileString("S", "T", "\x93\xFA\x96\x7B abc"), 1);  // 日本 abc
  // UTF-16 without a terminator: the store keeps its bytes as hex digits.
  const std::string t = "//key[@path='HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\A\\2.0\\S']/value[@name='T']";
  EXPECT_EQ(xpath("string(" + t + "/@type)"), "REG_SZ");
  EXPECT_EQ(xpath("string(" + t + "/@encoding)"), "hex");
  EXPECT_EQ(xpath("string(" + t + ")"), "e5652c672000610062006300");
  EXPECT_EQ(Ci_GetProfileInt("S", "T", 9), 9);  // text read as a number: the default
  char buf[32];
  EXPECT_EQ(Ci_GetProfileString("S", "T", "d", buf, sizeof buf), 8);  // as stored: no terminator
  EXPECT_STREQ(buf, "\x93\xFA\x96\x7B abc");
  EXPECT_EQ(Ci_GetProfileString("S", "T", "def", buf, 5), 3);  // no room: the default
  EXPECT_STREQ(buf, "def");
  EXPECT_EQ(Ci_GetProfileString("S", "none", nullptr, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(Ci_GetProfileString("S", "none", "\x93\xFA\x96\x7B", buf, 4), 2);  // whole characters only
  EXPECT_STREQ(buf, "\x93\xFA");

  const unsigned char block[] = {1, 0, 0xFF, 7};
  ASSERT_EQ(Ci_WriteLocalBin("S", "B", block, 4), 1);
  EXPECT_EQ(xpath("string(//key[@path='HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\A\\2.0\\S']/value[@name='B']/@type)"),
            "REG_BINARY");
  unsigned char out[8] = {};
  EXPECT_EQ(Ci_GetLocalBin("S", "B", nullptr, out, 8), 4);
  EXPECT_EQ(std::memcmp(out, block, 4), 0);
  EXPECT_EQ(Ci_GetLocalBin("S", "B", "zz", out, 2), 2);  // too small: the default's bytes
  EXPECT_EQ(std::memcmp(out, "zz", 2), 0);
  std::memset(out, 0x55, sizeof out);
  EXPECT_EQ(Ci_GetProfileBin("S", "B", nullptr, out, 8), 0);
  for (unsigned char c : out) EXPECT_EQ(c, 0);
}

TEST_F(Settings, ExplicitPathsNeedAnExistingKeyAndAValidRoot) {
  ASSERT_EQ(Ci_WriteProfileInt("S", "V", 1), 1);
  const std::string key = "SOFTWARE\\Corvane\\A\\2.0\\S";
  EXPECT_EQ(Ci_SetRegValue(1, (key + "\\new").c_str(), "X", "ab", 2, 9), 0);  // never made
  EXPECT_EQ(Ci_SetRegValue(4, key.c_str(), "X", "ab", 2, 9), 0);
  ASSERT_EQ(Ci_SetRegValue(1, key.c_str(), "X", "ab", 3, 9), 1);
  uint32_t le = 0x01020304;
  ASSERT_EQ(Ci_SetRegValue(1, key.c_str(), "L", &le, 4, 2), 1);
  char buf[16] = {};
  int32_t type = -1;
  EXPECT_EQ(Ci_GetRegValue(1, key.c_str(), "X", buf, sizeof buf, &type), 1);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(type, 9);
  EXPECT_EQ(Ci_GetRegValue(1, key.c_str(), "L", buf, sizeof buf, &type), 1);
  EXPECT_EQ(type, 1);  // stored as a dword
  EXPECT_EQ(std::memcmp(buf, &le, 4), 0);
  EXPECT_EQ(Ci_GetRegValue(1, key.c_str(), "X", buf, 2, &type), 0);  // does not fit
  type = -1;
  EXPECT_EQ(Ci_GetRegValue(1, (key + "\\none").c_str(), "X", buf, sizeof buf, &type), 0);
  EXPECT_EQ(type, -1);  // the key was not opened
  EXPECT_EQ(Ci_GetRegValue(7, key.c_str(), "X", buf, sizeof buf, &type), 0);
  EXPECT_EQ(std::system(("xmllint --noout " + mftest::Quote(store_)).c_str()), 0);
}

TEST_F(Settings, SectionKeysAreDeletedWithTheirValuesOnly) {
  ASSERT_EQ(Ci_WriteProfileInt("Gone", "V", 1), 1);
  ASSERT_EQ(Ci_WriteProfileInt("Kept", "V", 2), 1);
  ASSERT_EQ(Ci_WriteLocalInt("Gone", "V", 3), 1);
  ASSERT_EQ(Ci_WriteProfileInt("Tree\\Leaf", "V", 4), 1);
  EXPECT_EQ(Ci_DelRegKey(0, "Tree"), 0);  // a key below it
  EXPECT_EQ(Ci_DelRegKey(0, "Gone"), 1);
  EXPECT_EQ(Ci_DelRegKey(0, "Gone"), 0);
  EXPECT_EQ(Ci_GetProfileInt("Gone", "V", -1), -1);
  EXPECT_EQ(Ci_GetProfileInt("Kept", "V", -1), 2);
  EXPECT_EQ(Ci_GetLocalInt("Gone", "V", -1), 3);
  EXPECT_EQ(Ci_GetProfileInt("Tree\\Leaf", "V", -1), 4);
  EXPECT_EQ(xpath("count(//key[@path='HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\A\\2.0\\Gone'])"), "0");
  EXPECT_EQ(xpath("count(//key[@path='HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\A\\2.0\\Gone'])"), "1");
  EXPECT_EQ(Ci_DelRegKey(2, "Gone"), 1);
  EXPECT_EQ(Ci_GetLocalInt("Gone", "V", -1), -1);
}

TEST(ValueLists, ScannersTakeFieldsAndLeaveTheRest) {
  struct IntCase {
    const char* text;
    int which;  // 0 fscanprofint, 1 ...def, 2 ...posdef
    int32_t want;
    const char* rest;
  };
  const IntCase ints[] = {
      {"x1F, 12", 0, 31, "12"}, {"  b101 ,x", 0, 5, "x"}, {"O17", 0, 15, ""}, {"-12,3", 0, -12, "3"},
      {"x0x10", 0, 16, ""},    {"99999999999", 0, INT32_MAX, ""}, {"-99999999999,", 0, INT32_MIN, ""},
      {",7", 1, 8, "7"},       {"  ", 1, 8, ""},                 {"3,", 1, 3, ""}, {"-3,4", 2, 8, "4"},
      {"X-1", 1, -1, ""},
  };
  for (const auto& c : ints) {
    std::string s = c.text;
    char* rest = nullptr;
    int32_t got = c.which == 0 ? fscanprofint(s.data(), &rest)
                               : c.which == 1 ? fscanprofintdef(s.data(), &rest, 8) : fscanprofintposdef(s.data(), &rest, 8);
    EXPECT_EQ(got, c.want) << c.text;
    EXPECT_STREQ(rest, c.rest) << c.text;
  }
  struct StringCase {
    const char* text;
    uint32_t flags;
    const char* field;
    const char* rest;
  };
  const StringCase strings[] = {
      {"\"a, b\",3", 0x8000, "a, b", "3"},
      {"\"a, b\",3", 0, "\"a", "b\",3"},  // no quotes without the flag
      {" [x,y] , z", 0x4000, "x,y", "z"},
      {"one two,three", 0x8000, "one two", "three"},
      {"one two,three", 0, "one", "two,three"},  // flags 0: a blank ends the field
      {"one two,three", 0x20, "one two,three", ""},
      {"  pad  ,next", 0x01, "pad", "next"},
      {"\x95\x5C,k", 0, "\x95\x5C", "k"},  // a backslash trail byte stays in its character
      {"\"open", 0x8000, "open", ""},
  };
  for (const auto& c : strings) {
    std::string s = c.text;
    char* rest = nullptr;
    EXPECT_STREQ(fscanprofstring(s.data(), &rest, c.flags), c.field) << c.text;
    EXPECT_STREQ(rest, c.rest) << c.text;
  }
  char out[64];
  EXPECT_EQ(Ci_PrintProfileString(out, "a\tb", 0x8002) - out, 6);
  EXPECT_STREQ(out, ",\"a b\"");
  Ci_PrintProfileString(out, "t", 0xC005);
  EXPECT_STREQ(out, ". \"[t]\"");
  EXPECT_EQ(Ci_PrintProfileInt(out, -42, 0x03) - out, 5);
  EXPECT_STREQ(out, ", -42");
}

}  // namespace
