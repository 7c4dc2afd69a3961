/*
 * Exercises the reading side of the registry calls, which are served from an XML store, and the
 * search for font folders through fontconfig. FORMPEN_REGISTRY names the store; a test may point
 * it at another file midway, and the next open of a key has to answer from there. The font tests
 * steer the library through environment variables in the same manner. Two tests fork children, one
 * to put a time limit on a call that might block, the other to see what a new process answers. The
 * environment belongs to the whole process, so tests have to undo what they set.
 */
#include "win32/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include "win32/shell_folders.h"

namespace {

// Holds a hexadecimal number, a multi-string, a number that does not parse, a value with an empty
// name and a name outside ASCII. EnumeratesValuesInOrder depends on the order and the types here,
// so a value added to the Fonts key needs its arrays and counts changed as well. In the raw string
// a backslash stands for itself.
const char kSample[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<registry>
  <key path="HKEY_LOCAL_MACHINE\Software\Example\Fonts">
    <value name="Sample Sans (TrueType)" type="REG_SZ">/opt/fonts/sample.ttf</value>
    <value name="Count" type="REG_DWORD">0x2A</value>
    <value name="Type One" type="REG_MULTI_SZ"><string>T</string><string>/opt/fonts/one.pfm</string><string>/opt/fonts/one.pfb</string></value>
    <value name="Bad number" type="REG_DWORD">twelve</value>
    <value name="" type="REG_SZ">default</value>
    <value name="日本語" type="REG_EXPAND_SZ">%ROOT%\x</value>
  </key>
  <key path="HKEY_CURRENT_USER\EUDC\932">
    <value name="SystemDefaultEUDCFont" type="REG_SZ">eudc.tte</value>
  </key>
</registry>
)xml";

// A store file in a fresh folder, named by FORMPEN_REGISTRY while the test runs.
class Registry : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/win32_registry_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    use("sample.xml", kSample);
  }
  void TearDown() override {
    unsetenv("FORMPEN_REGISTRY");
    std::filesystem::remove_all(dir_);
  }
  // A null text sets the path without making a file, which gives a test a store that does not
  // exist.
  void use(const char* name, const char* text) {
    std::string path = dir_ + "/" + name;
    if (text) std::ofstream(path) << text;
    setenv("FORMPEN_REGISTRY", path.c_str(), 1);
  }
  std::string dir_;
  // The size is in bytes and includes the terminator: "default" takes 16 bytes, so 16 / 2 - 1
  // gives 7 units. A size below 2 would wrap around, so this fits terminated strings and nothing
  // else.
  static std::u16string text(const BYTE* data, DWORD size) {
    return std::u16string(reinterpret_cast<const char16_t*>(data), size / 2 - 1);
  }
};

TEST_F(Registry, OpensKeysWithoutRegardToCase) {
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\EXAMPLE\\fonts", 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // Size first, then the data.
  ASSERT_EQ(RegQueryValueExW(k, u"sample sans (truetype)", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  BYTE buf[256];
  // The value is 21 units and a NUL, 44 bytes, so 4 are too few. The call then reports the size
  // needed through the same variable.
  DWORD small = 4;
  EXPECT_EQ(RegQueryValueExW(k, u"Sample Sans (TrueType)", nullptr, &type, buf, &small), ERROR_MORE_DATA);
  EXPECT_EQ(small, size);
  ASSERT_EQ(RegQueryValueExW(k, u"Sample Sans (TrueType)", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(text(buf, size), u"/opt/fonts/sample.ttf");
  DWORD count = 0, cb = sizeof count;
  // A number comes back as its four raw bytes in the host's order, not as text: 0x2A in the store
  // reads as 42.
  ASSERT_EQ(RegQueryValueExW(k, u"Count", nullptr, &type, reinterpret_cast<BYTE*>(&count), &cb), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(count, 42u);
  // The size goes in as the room and comes out as the length, so it is set back to the whole
  // buffer before it is used again.
  size = sizeof buf;
  // A null name asks for the default value, which the store writes with an empty name.
  ASSERT_EQ(RegQueryValueExW(k, nullptr, nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(text(buf, size), u"default");
  EXPECT_EQ(RegQueryValueExW(k, u"Missing", nullptr, &type, buf, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  // A key above a written one exists; a sibling does not.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &k), ERROR_SUCCESS);
  HKEY sub = nullptr;
  // A path is taken relative to the open key, here Software, and not to the root.
  EXPECT_EQ(RegOpenKeyExW(k, u"Example\\Fonts", 0, KEY_READ, &sub), ERROR_SUCCESS);
  RegCloseKey(sub);
  RegCloseKey(k);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Other", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  // Before this call k still held the handle closed above, so a null here shows that a failed open
  // clears its result.
  EXPECT_EQ(k, nullptr);
}

TEST_F(Registry, EnumeratesValuesInOrder) {
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Example\\Fonts", 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD values = 0, maxName = 0, maxData = 0;
  // The longest name is counted in characters without a terminator, 22 here, so a buffer for names
  // needs one more.
  ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &maxName,
                             &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  // The value with the unreadable number is left out.
  EXPECT_EQ(values, 5u);
  EXPECT_EQ(maxName, std::u16string(u"Sample Sans (TrueType)").size());
  const char16_t* names[] = {u"Sample Sans (TrueType)", u"Count", u"Type One", u"", u"日本語"};
  const DWORD types[] = {REG_SZ, REG_DWORD, REG_MULTI_SZ, REG_SZ, REG_EXPAND_SZ};
  for (DWORD i = 0; i < values; ++i) {
    char16_t name[64];
    // cch is the room with the terminator on the way in and the length without it on the way out.
    // It has to be set anew for each value, or a short name would leave too little room for a
    // longer one after it.
    DWORD cch = maxName + 1, type = 0, size = 0;
    ASSERT_EQ(RegEnumValueW(k, i, name, &cch, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, cch), names[i]);
    EXPECT_EQ(type, types[i]);
    EXPECT_LE(size, maxData);
  }
  char16_t name[64];
  DWORD cch = 64;
  // Indexes run from 0 to values - 1; the first one past them ends the listing.
  EXPECT_EQ(RegEnumValueW(k, values, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  cch = 3;  // too short for any name but the default one
  EXPECT_EQ(RegEnumValueW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  // The multi-string: T, NUL, the metrics file, NUL, the printer file, NUL, NUL.
  BYTE buf[512];
  DWORD size = sizeof buf;
  cch = 64;
  ASSERT_EQ(RegEnumValueW(k, 2, name, &cch, nullptr, nullptr, buf, &size), ERROR_SUCCESS);
  std::u16string all(reinterpret_cast<const char16_t*>(buf), size / 2);
  // The length must be given, as the literal holds NULs. "T" and its NUL are 2 units, each path of
  // 18 with its NUL is 19, and the closing NUL makes 41.
  EXPECT_EQ(all, std::u16string(u"T\0/opt/fonts/one.pfm\0/opt/fonts/one.pfb\0\0", 41));
  RegCloseKey(k);
}

TEST_F(Registry, MissingStoreIsEmptyAndBrokenStoreIsAnError) {
  HKEY k = nullptr;
  use("missing.xml", nullptr);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"EUDC\\932", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  // A null subkey opens the root itself, which exists even without a store.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, nullptr, 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
  use("broken.xml", "<registry><key path=\"HKEY_CURRENT_USER\\A\">");
  // Damage has an error of its own, so a caller can tell a store it cannot read from a key that is
  // not there.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"A", 0, KEY_READ, &k), ERROR_BADDB);
  EXPECT_EQ(k, nullptr);
}

// A shared XDG_CONFIG_HOME: nothing is made through another user's link to a folder of
// the user's, and another user's lock file, held by them, is not waited on. The user's
// own link there is followed.
TEST_F(Registry, ASharedConfigFolderOfAnotherUserIsNotUsed) {
  // Giving files to another user with lchown needs root.
  if (geteuid() != 0) GTEST_SKIP() << "another user's files (nobody) need root";
  namespace fs = std::filesystem;
  const uid_t nobody = 65534;
  const std::string shared = dir_ + "/shared", mine = dir_ + "/mine";
  fs::create_directories(shared + "/cfg/Formpen");
  fs::create_directory(mine);
  // Open to all users and sticky, as /tmp is.
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  // Both links lead to the same folder. After the lchown below, which changes a link and not its
  // target, they differ in their owner alone, so the owner must be what decides.
  fs::create_directory_symlink(mine, shared + "/theirs");
  fs::create_directory_symlink(mine, shared + "/own");
  const std::string lock = shared + "/cfg/Formpen/registry.xml.lock";
  std::ofstream(lock).put('\n');
  for (const std::string& p : {shared + "/theirs", shared + "/cfg", shared + "/cfg/Formpen", lock})
    ASSERT_EQ(lchown(p.c_str(), nobody, nobody), 0);
  // Stands in for another user's process holding the lock. A flock belongs to one opening of the
  // file, so it conflicts with a fresh opening in a child, even though the child inherits this
  // descriptor. It stays held until every makeKey call is over.
  const int held = open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const char* old = getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  // The fixture's variable names a store directly, so it must go for XDG_CONFIG_HOME to decide.
  unsetenv("FORMPEN_REGISTRY");

  // A key made in a child, which must answer within seconds: 0 when it was made.
  auto makeKey = [](const std::string& home) {
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    const pid_t child = fork();
    if (child == 0) {
      HKEY k = nullptr;
      const LSTATUS s = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
      // _exit leaves without running the parent's exit handlers or going on with the test in the
      // child.
      _exit(s == ERROR_SUCCESS ? 0 : 1);
    }
    int status = 0;
    // 100 rounds of 50 ms give the child about five seconds. The results are 0 for a key made, 1
    // for a call that failed, -1 for a child ended by a signal and -2 for one still blocked, so a
    // hang does not pass for a refusal.
    for (int i = 0; i < 100; ++i) {
      if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      usleep(50000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -2;  // still waiting
  };
  // Another user's link, a path below that link, and another user's folder with the held lock in
  // it. Each must fail with 1; a wait on the lock would give -2.
  for (const std::string& home : {shared + "/theirs", shared + "/theirs/below", shared + "/cfg"}) {
    SCOPED_TRACE(home);
    EXPECT_EQ(makeKey(home), 1);
  }
  // The target is still empty, so the refused calls did not leave even a folder behind.
  EXPECT_TRUE(fs::is_empty(mine));
  EXPECT_EQ(makeKey(shared + "/own"), 0);
  EXPECT_TRUE(fs::exists(mine + "/Formpen/registry.xml"));
  close(held);
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

TEST(ShellFolders, FontsFolderComesFromFontconfig) {
  char tmpl[] = "/tmp/win32_fonts_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::string conf = dir + "/fonts.conf";
  // A missing folder first, then the folder of the configuration itself.
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << dir << "/missing</dir><dir>" << dir
                      << "/</dir></fontconfig>\n";
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  std::vector<std::u16string> folders = fpwin32::GetSystemFontFolders();
  char16_t path[MAX_PATH];
  HRESULT hr = SHGetFolderPathW(nullptr, CSIDL_FONTS, nullptr, SHGFP_TYPE_DEFAULT, path);
  // Variable and folder are cleared before the first check on the results, because a failing
  // ASSERT returns at once and would skip this.
  unsetenv("FONTCONFIG_FILE");
  std::filesystem::remove_all(dir);
  icu::UnicodeString data = icu::UnicodeString::fromUTF8(dir);
  std::u16string expected(reinterpret_cast<const char16_t*>(data.getBuffer()), data.length());
  ASSERT_EQ(folders.size(), 1u);
  // The missing folder is left out, and the slash that the configuration has at the end is
  // dropped.
  EXPECT_EQ(folders[0], expected);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(std::u16string(path), expected);
  // path still holds the fonts folder from the call above, so the empty string after this one
  // shows that a failure clears it.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_SYSTEM, nullptr, 0, path), E_FAIL);
  EXPECT_EQ(path[0], 0);
}

// The configuration read once answers again until it or its environment changes; a folder
// made since is found.
TEST(ShellFolders, FontsFoldersFollowTheConfiguration) {
  char tmpl[] = "/tmp/win32_fonts_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, conf = dir + "/fonts.conf", other = dir + "/other.conf";
  const auto write = [](const std::string& file, const std::vector<std::string>& dirs) {
    std::ofstream out(file);
    out << "<?xml version=\"1.0\"?>\n<fontconfig>";
    for (const std::string& d : dirs) out << "<dir>" << d << "</dir>";
    out << "</fontconfig>\n";
  };
  // Widens byte by byte, which is right for ASCII paths such as these.
  const auto utf16 = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
  std::filesystem::create_directory(dir + "/a");
  // /b is listed but not yet made, so the first answer holds /a alone.
  write(conf, {dir + "/a", dir + "/b"});
  write(other, {dir + "/b"});
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  const std::vector<std::u16string> first = fpwin32::GetSystemFontFolders();
  // The configuration stays the same here. An answer kept from it must still check which folders
  // exist, or /b would be missed.
  std::filesystem::create_directory(dir + "/b");
  const std::vector<std::u16string> made = fpwin32::GetSystemFontFolders();
  // The answer follows the order of the file, now /b before /a. /c is not made at any point and
  // stays out.
  write(conf, {dir + "/b", dir + "/a", dir + "/c"});
  const std::vector<std::u16string> rewritten = fpwin32::GetSystemFontFolders();
  setenv("FONTCONFIG_FILE", other.c_str(), 1);
  const std::vector<std::u16string> elsewhere = fpwin32::GetSystemFontFolders();
  unsetenv("FONTCONFIG_FILE");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(first, std::vector<std::u16string>{utf16(dir + "/a")});
  EXPECT_EQ(made, (std::vector<std::u16string>{utf16(dir + "/a"), utf16(dir + "/b")}));
  EXPECT_EQ(rewritten, (std::vector<std::u16string>{utf16(dir + "/b"), utf16(dir + "/a")}));
  EXPECT_EQ(elsewhere, std::vector<std::u16string>{utf16(dir + "/b")});
}

// The folders a process learnt are kept in the cache folder for the next one, and a
// configuration file added to an included folder, or one changed, is seen by it.
TEST(ShellFolders, KeptFoldersFollowTheConfigurationAcrossProcesses) {
  // The parent does not ask for the font folders in this test, so what a child knows of this
  // configuration beforehand can come from the cache folder alone.
  char tmpl[] = "/tmp/win32_fonts_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, conf = dir + "/fonts.conf";
  for (const char* d : {"/a", "/b", "/c", "/conf.d", "/cache"}) std::filesystem::create_directory(dir + d);
  const auto write = [](const std::string& file, const std::string& body) {
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<fontconfig>" << body << "</fontconfig>\n";
  };
  write(conf, "<dir>" + dir + "/a</dir><include ignore_missing=\"yes\">" + dir + "/conf.d</include>");
  write(dir + "/conf.d/10-b.conf", "<dir>" + dir + "/b</dir>");
  // Files changed a moment ago are not trusted between processes: let them settle.
  sleep(3);
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  const char* oldCache = std::getenv("XDG_CACHE_HOME");
  const std::string savedCache = oldCache ? oldCache : "";
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  // What a new process answers, one folder a line.
  const auto start = [&] {
    int fds[2];
    if (pipe(fds) != 0) return std::string("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
      std::string out;
      for (const std::u16string& f : fpwin32::GetSystemFontFolders()) out += std::string(f.begin(), f.end()) + "\n";
      (void)!::write(fds[1], out.data(), out.size());
      _exit(0);
    }
    // The parent's copy of the write end must be closed, or read would not see the end of the data
    // after the child is gone.
    close(fds[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return got;
  };
  const std::string first = start();
  const bool kept = std::filesystem::exists(dir + "/cache/Formpen/font-folders");
  const std::string again = start();
  // fonts.conf itself does not change here, just the folder it includes, so watching the main file
  // alone would miss /c. Included files are taken in order of name, which puts 20-c after 10-b.
  write(dir + "/conf.d/20-c.conf", "<dir>" + dir + "/c</dir>");
  const std::string added = start();
  // The file stays but no longer names a folder, so /b has to drop out of the kept answer.
  write(dir + "/conf.d/10-b.conf", "");
  const std::string changed = start();
  unsetenv("FONTCONFIG_FILE");
  if (oldCache)
    setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
  else
    unsetenv("XDG_CACHE_HOME");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(first, dir + "/a\n" + dir + "/b\n");
  EXPECT_TRUE(kept);
  EXPECT_EQ(again, first);
  EXPECT_EQ(added, dir + "/a\n" + dir + "/b\n" + dir + "/c\n");
  EXPECT_EQ(changed, dir + "/a\n" + dir + "/c\n");
}

}  // namespace
