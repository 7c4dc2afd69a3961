/*
 * Exercises the writing side of the registry calls and what it does to the store's file on disk.
 * The fixture points FORMPEN_REGISTRY at a store that does not exist yet, and the tests create
 * keys, set values and read them back through the same handle or a new one. Where the file itself
 * matters they look at its text, its inode or the other files in its folder. One test has several
 * processes write to the store at once.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "win32/registry.h"

namespace {

// A store path in a fresh folder, named by FORMPEN_REGISTRY while the test runs.
class RegistryWrite : public ::testing::Test {
protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "win32_regwrite_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // The folder "sub" is not made here, so the first key created has to make it along with the
    // file.
    store_ = dir_ + "/sub/registry.xml";
    setenv("FORMPEN_REGISTRY", store_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("FORMPEN_REGISTRY");
    std::filesystem::remove_all(dir_);
  }
  // A store that does not exist reads as empty text.
  std::string storeText() const {
    std::ifstream in(store_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The caller closes the handle. A failure is recorded but does not end the test, and the handle
  // is then null.
  HKEY create(const char16_t* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, access, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    return k;
  }
  std::string dir_, store_;
};

// The size is in bytes and includes the terminator: "y" gives (1 + 1) * 2 = 4. It comes from the
// string's length, so a NUL inside the text would not cut it short.
LSTATUS setText(HKEY k, const char16_t* name, const std::u16string& text, DWORD type = REG_SZ) {
  return RegSetValueExW(k, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * 2));
}

std::u16string getText(HKEY k, const char16_t* name) {
  BYTE buf[512];
  DWORD size = sizeof buf, type = 0;
  if (RegQueryValueExW(k, name, nullptr, &type, buf, &size) != ERROR_SUCCESS) return u"<none>";
  return std::u16string(reinterpret_cast<const char16_t*>(buf), size / 2 - 1);
}

}  // namespace

TEST_F(RegistryWrite, CreatedKeysAndValuesReachANewOpen) {
  DWORD disposition = 0;
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Maker\\5.0\\Settings", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &k, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  const BYTE bin[] = {0, 1, 0xFE, 0xFF, 0x80};
  DWORD number = 0xDEADBEEF;
  // Two strings, each with its NUL, and the closing NUL: 2 + 4 + 1 = 7 units, or 14 bytes.
  std::u16string multi(u"a\0b c\0\0", 7);
  ASSERT_EQ(setText(k, u"Temp", u"<&\"日本\r\n\t>"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k, u"Window Position", 0, REG_BINARY, bin, sizeof bin), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k, u"Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k, u"List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi.data()),
                           static_cast<DWORD>(multi.size() * 2)),
            ERROR_SUCCESS);
  // Text that XML cannot hold, and data that is not a terminated string.
  ASSERT_EQ(setText(k, u"Control", std::u16string(u"a\x01" u"b\xD800", 4)), ERROR_SUCCESS);
  // Three bytes, which is not a whole number of UTF-16 units, and no terminator.
  const BYTE odd[] = {'x', 0, 'y'};
  ASSERT_EQ(RegSetValueExW(k, u"Odd", 0, REG_SZ, odd, 3), ERROR_SUCCESS);
  ASSERT_EQ(setText(k, nullptr, u"default"), ERROR_SUCCESS);
  ASSERT_EQ(setText(k, u"temp", u"second"), ERROR_SUCCESS);  // same name, other case
  EXPECT_EQ(getText(k, u"Temp"), u"second");                 // the writer sees its own write
  RegCloseKey(k);
  // Other case names the same key, so it is opened and not made a second time.
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"software\\MAKER\\5.0\\settings", 0, nullptr, 0,
                            KEY_READ, nullptr, &k, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(k);

  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Maker\\5.0\\Settings", 0, KEY_READ, &k),
            ERROR_SUCCESS);
  EXPECT_EQ(getText(k, u"Temp"), u"second");
  EXPECT_EQ(getText(k, u""), u"default");
  BYTE buf[64];
  DWORD size = sizeof buf, type = 0;
  ASSERT_EQ(RegQueryValueExW(k, u"Window Position", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), std::string(reinterpret_cast<const char*>(bin), 5));
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(k, u"Count", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::memcmp(buf, &number, 4), 0);
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(k, u"List", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_MULTI_SZ);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buf), size / 2), multi);
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(k, u"Control", nullptr, &type, buf, &size), ERROR_SUCCESS);
  // The four units and the terminator that setText sent, five in all.
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buf), size / 2), std::u16string(u"a\x01" u"b\xD800\0", 5));
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(k, u"Odd", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // The three bytes come back as they were set, with no terminator added and no rounding to whole
  // units.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), std::string("x\0y", 3));
  RegCloseKey(k);
  // The store is well-formed XML for an outside reader.
  EXPECT_EQ(std::system(("xmllint --noout " + store_).c_str()), 0);
}

// A value set as the store holds it already leaves the store's file alone; another value, or
// the same under a name of other case, replaces it.
TEST_F(RegistryWrite, AValueSetAsItIsWritesNothing) {
  HKEY k = create(u"Software\\Maker\\Settings");
  ASSERT_EQ(setText(k, u"Path", u"/home/a"), ERROR_SUCCESS);
  struct stat before {}, after {};
  ASSERT_EQ(::stat(store_.c_str(), &before), 0);
  ASSERT_EQ(setText(k, u"Path", u"/home/a"), ERROR_SUCCESS);
  ASSERT_EQ(::stat(store_.c_str(), &after), 0);
  // A changed store is a new file in the old one's place and so has another inode; the same inode
  // means that nothing was replaced.
  EXPECT_EQ(after.st_ino, before.st_ino);
  // The first round changes the text under the same name. The second keeps that text and changes
  // just the case of the name, which must count as a change as well.
  for (const auto& [name, text] : {std::pair{u"Path", u"/home/b"}, std::pair{u"PATH", u"/home/b"}}) {
    // The baseline moves on with each round, so each write is compared with the state just before
    // it.
    before = after;
    ASSERT_EQ(setText(k, name, text), ERROR_SUCCESS);
    ASSERT_EQ(::stat(store_.c_str(), &after), 0);
    // The second letter tells the two names apart for the message, which is given as plain char
    // text.
    EXPECT_NE(after.st_ino, before.st_ino) << (name[1] == u'a' ? "Path" : "PATH");
  }
  RegCloseKey(k);
}

TEST_F(RegistryWrite, EmptyKeysStayAndKeysAboveExist) {
  // No value is set below any of these keys, so the store must record a key that is empty.
  HKEY k = create(u"A\\B\\C");
  RegCloseKey(k);
  k = create(u"A\\Other");
  RegCloseKey(k);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"A\\B\\C", 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"A", 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD subKeys = 0;
  RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
  // B and Other. C lies one level further down and is not counted.
  EXPECT_EQ(subKeys, 2u);
  RegCloseKey(k);
}

TEST_F(RegistryWrite, ReadOnlyKeyRefusesWrites) {
  HKEY k = create(u"Ro");
  RegCloseKey(k);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Ro", 0, KEY_READ, &k), ERROR_SUCCESS);
  // The handle was opened with KEY_READ, so its access decides, even though the store could be
  // written.
  EXPECT_EQ(setText(k, u"x", u"y"), ERROR_ACCESS_DENIED);
  RegCloseKey(k);
  EXPECT_EQ(storeText().find("name=\"x\""), std::string::npos);
  DWORD d = 1;
  // Opened again with full access, so that the two refusals below come from the arguments and not
  // from the handle.
  k = create(u"Ro");
  // A REG_DWORD must be four bytes long; two are refused.
  EXPECT_EQ(RegSetValueExW(k, u"short", 0, REG_DWORD, reinterpret_cast<BYTE*>(&d), 2), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExW(k, u"type", 0, 11, reinterpret_cast<BYTE*>(&d), 4), ERROR_INVALID_PARAMETER);
  RegCloseKey(k);
}

TEST_F(RegistryWrite, DamagedStoreAnswersBadDbAndIsNotReplaced) {
  HKEY k = create(u"Keep");
  ASSERT_EQ(setText(k, u"v", u"1"), ERROR_SUCCESS);
  const std::string damaged = "<registry><key path=\"HKEY_CURRENT_USER\\Keep\">";
  // The store is damaged while k is open, so the next write must look at the file again. Working
  // from what it read earlier, it would overwrite the damaged text.
  std::ofstream(store_, std::ios::trunc) << damaged;
  EXPECT_EQ(setText(k, u"v", u"2"), ERROR_BADDB);
  RegCloseKey(k);
  HKEY k2 = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k2, nullptr),
            ERROR_BADDB);
  EXPECT_EQ(k2, nullptr);
  EXPECT_EQ(storeText(), damaged);
  // Nothing was left beside it either.
  int files = 0;
  // The lock file may stay beside the store, so it is not counted; what is left is registry.xml.
  for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(store_).parent_path()))
    files += e.path().filename() != "registry.xml.lock";
  EXPECT_EQ(files, 1);
}

TEST_F(RegistryWrite, WritersInSeveralProcessesLoseNothing) {
  HKEY k = create(u"Shared");
  RegCloseKey(k);
  const int kChildren = 4, kEach = 10;
  for (int c = 0; c < kChildren; ++c) {
    if (fork() == 0) {
      HKEY mine = nullptr;
      // Each child opens the key after the fork and so has a handle of its own.
      RegOpenKeyExW(HKEY_CURRENT_USER, u"Shared", 0, KEY_WRITE, &mine);
      for (int i = 0; i < kEach; ++i) {
        // The names run from "va0" to "vd9" and no two are alike, so no child overwrites another's
        // value.
        std::u16string name = u"v" + std::u16string(1, char16_t(u'a' + c)) + std::u16string(1, char16_t(u'0' + i));
        if (setText(mine, name.c_str(), u"x") != ERROR_SUCCESS) _exit(1);
      }
      // Without _exit the child would go on with the test and in the end run TearDown, which
      // removes the folder the others still write to.
      _exit(0);
    }
  }
  // All the children must be done before the values are counted.
  for (int c = 0; c < kChildren; ++c) {
    int status = 0;
    wait(&status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Shared", 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD values = 0;
  RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                   nullptr, nullptr);
  // 4 * 10 = 40. Each write changes one store shared by all, so a writer that put back a copy read
  // before another's change would lose that value and leave fewer.
  EXPECT_EQ(values, DWORD(kChildren * kEach));
  RegCloseKey(k);
}
