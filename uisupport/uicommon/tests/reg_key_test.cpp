#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "uicommon/qm_regkey.h"

using namespace QXMFCCommon;

namespace {

class RegKey : public ::testing::Test {
protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "uicommon_reg_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    store_ = dir_ + "/registry.xml";
    setenv("FORMPEN_REGISTRY", store_.c_str(), 1);
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Maker\\Formpen\\5.0\\Settings", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }
  void TearDown() override {
    unsetenv("FORMPEN_REGISTRY");
    std::filesystem::remove_all(dir_);
  }
  std::string dir_, store_;
};

const UnicodeString kSettings(u"Software\\Maker\\Formpen\\5.0\\Settings");

}  // namespace

TEST_F(RegKey, ValuesOfThreeTypesRoundTrip) {
  QMRegKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettings, KEY_ALL_ACCESS), ERROR_SUCCESS);
  EXPECT_EQ(key.path(), kSettings);
  ASSERT_EQ(key.Write(u"Temp", UnicodeString(u"abc")), ERROR_SUCCESS);
  BYTE raw[16];
  DWORD count = sizeof raw;
  ASSERT_EQ(key.Read(u"Temp", raw, count), ERROR_SUCCESS);
  EXPECT_EQ(count, 8u);  // three letters and the NUL
  UnicodeString text(u"old");
  ASSERT_EQ(key.Read(u"Temp", text), ERROR_SUCCESS);
  EXPECT_EQ(text, UnicodeString(u"abc"));

  ASSERT_EQ(key.Write(u"Count", DWORD(4000000000u)), ERROR_SUCCESS);
  DWORD n = 0;
  ASSERT_EQ(key.Read(u"Count", n), ERROR_SUCCESS);
  EXPECT_EQ(n, 4000000000u);

  const BYTE place[] = {44, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF};
  ASSERT_EQ(key.Write(u"Window Position", place, sizeof place), ERROR_SUCCESS);
  count = 4;
  EXPECT_EQ(key.Read(u"Window Position", raw, count), ERROR_MORE_DATA);
  EXPECT_EQ(count, sizeof place);
  count = sizeof raw;
  ASSERT_EQ(key.Read(u"Window Position", raw, count), ERROR_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), count), std::string(reinterpret_cast<const char*>(place), sizeof place));
}

TEST_F(RegKey, MissingValuesLeaveTheTarget) {
  QMRegKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettings, KEY_READ), ERROR_SUCCESS);
  DWORD n = 77;
  EXPECT_EQ(key.Read(u"Missing", n), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(n, 77u);
  UnicodeString text(u"kept");
  EXPECT_EQ(key.Read(u"Missing", text), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(text, UnicodeString(u"kept"));
  EXPECT_EQ(key.Write(u"x", DWORD(1)), ERROR_ACCESS_DENIED);  // opened for reading
}

TEST_F(RegKey, LongStringsAnswerMoreData) {
  QMRegKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettings, KEY_ALL_ACCESS), ERROR_SUCCESS);
  UnicodeString fits, tooLong;
  for (int i = 0; i < 259; ++i) fits.append(u'x');
  tooLong = fits + u"y";
  ASSERT_EQ(key.Write(u"fits", fits), ERROR_SUCCESS);
  ASSERT_EQ(key.Write(u"long", tooLong), ERROR_SUCCESS);
  UnicodeString got;
  EXPECT_EQ(key.Read(u"fits", got), ERROR_SUCCESS);
  EXPECT_EQ(got, fits);
  got = u"unchanged";
  EXPECT_EQ(key.Read(u"long", got), ERROR_MORE_DATA);
  EXPECT_EQ(got, UnicodeString(u"unchanged"));
  // A string ends at its first NUL.
  const char16_t embedded[] = u"ab\0cd";
  ASSERT_EQ(key.Write(u"nul", reinterpret_cast<const BYTE*>(embedded), sizeof embedded), ERROR_SUCCESS);
  ASSERT_EQ(key.Read(u"nul", got), ERROR_SUCCESS);
  EXPECT_EQ(got, UnicodeString(u"ab"));
}

TEST_F(RegKey, ClosedKeysAnswerTheRegistryError) {
  QMRegKey key;
  DWORD n = 5;
  EXPECT_EQ(key.Read(u"Temp", n), ERROR_INVALID_HANDLE);
  EXPECT_EQ(key.Write(u"Temp", DWORD(1)), ERROR_INVALID_HANDLE);
  EXPECT_EQ(key.Open(HKEY_CURRENT_USER, u"Software\\Nowhere", KEY_READ), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key.handle(), nullptr);
  EXPECT_EQ(key.path(), UnicodeString(u"Software\\Nowhere"));
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettings, KEY_READ), ERROR_SUCCESS);
  key.Close();
  key.Close();  // once only
  EXPECT_EQ(key.handle(), nullptr);
}

TEST_F(RegKey, CopiesNeverShareTheHandle) {
  QMRegKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettings, KEY_ALL_ACCESS), ERROR_SUCCESS);
  {
    QMRegKey copy(key);
    EXPECT_EQ(copy.handle(), nullptr);
    EXPECT_EQ(copy.path(), kSettings);
    QMRegKey assigned;
    ASSERT_EQ(assigned.Open(HKEY_CURRENT_USER, kSettings, KEY_READ), ERROR_SUCCESS);
    assigned = key;  // its own key closed, none taken
    EXPECT_EQ(assigned.handle(), nullptr);
  }
  // The original's handle is still good after the copies are gone.
  EXPECT_EQ(key.Write(u"after", DWORD(3)), ERROR_SUCCESS);
  // Opening again closes the first key.
  EXPECT_EQ(key.Open(HKEY_CURRENT_USER, kSettings, KEY_READ), ERROR_SUCCESS);
}

TEST_F(RegKey, ValuesSurviveIntoANewProcess) {
  {
    QMRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettings, KEY_WRITE), ERROR_SUCCESS);
    ASSERT_EQ(key.Write(u"Temp", UnicodeString(u"保存")), ERROR_SUCCESS);
    ASSERT_EQ(key.Write(u"Count", DWORD(12)), ERROR_SUCCESS);
  }
  pid_t pid = fork();
  if (pid == 0) {
    QMRegKey key;
    UnicodeString text;
    DWORD n = 0;
    bool ok = key.Open(HKEY_CURRENT_USER, kSettings, KEY_READ) == ERROR_SUCCESS &&
              key.Read(u"Temp", text) == ERROR_SUCCESS && text == UnicodeString(u"保存") &&
              key.Read(u"Count", n) == ERROR_SUCCESS && n == 12;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(RegKey, DamagedStoreAnswersBadDbAndStays) {
  QMRegKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettings, KEY_ALL_ACCESS), ERROR_SUCCESS);
  std::ofstream(store_, std::ios::trunc) << "not xml";
  EXPECT_EQ(key.Write(u"Temp", UnicodeString(u"x")), ERROR_BADDB);
  QMRegKey other;
  EXPECT_EQ(other.Open(HKEY_CURRENT_USER, kSettings, KEY_READ), ERROR_BADDB);
  std::ifstream in(store_);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "not xml");
}
