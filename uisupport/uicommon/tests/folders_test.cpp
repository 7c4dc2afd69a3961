/*
 * Checks the folder and path helpers: the module's folder, special and colour profile folders,
 * relative and absolute paths, and recursive deletion. Folder lookups are steered through the XDG
 * variables and HOME, pointed at temporary folders. These variables are not restored, so a test
 * that depends on one has to set it itself. Path arithmetic is compared with Python's os.path, run
 * once as /usr/bin/python3.
 */
#include <unistd.h>

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "uicommon/qxm_resource.h"
#include "win32/shell_folders.h"

using namespace QXMFCCommon;
using namespace uicommon_test;

TEST(Folders, ModuleFolderEndsWithSlash) {
  std::string folder = utf8(qxm_GetModuleFolderPath());
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // The link leads to the running program, so the answer does not depend on the working directory.
  EXPECT_EQ(folder, std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/");
}

TEST(Folders, FolderOfAFullPath) {
  // The result has no trailing slash except for the root itself. A bare name has no folder and
  // gives an empty string.
  const char* cases[][2] = {
      {"/a/b/c.txt", "/a/b"}, {"/a/b/", "/a/b"}, {"/a", "/"}, {"/", "/"}, {"c.txt", ""}, {"x/y", "x"}, {"", ""},
  };
  for (auto& c : cases) EXPECT_EQ(utf8(qxm_GetFolderPathFromFullPath(u(c[0]))), c[1]) << c[0];
}

TEST(Folders, ApplicationDataIsTheConfigFolder) {
  TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
  EXPECT_EQ(utf8(qxm_GetSpecialFolderPath(CSIDL_APPDATA)), dir.path + "/");
  // A folder kind with no counterpart here gives an empty path.
  EXPECT_TRUE(qxm_GetSpecialFolderPath(CSIDL_SYSTEM).isEmpty());
  // This call also creates the nested folders, as the directory check below confirms.
  UnicodeString f = qxm_GetAppDataFolderPath(u"Maker", u"Formpen", u"5.0");
  EXPECT_EQ(utf8(f), dir.path + "/Maker/Formpen/5.0/");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path + "/Maker/Formpen/5.0"));
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  ::setenv("HOME", dir.path.c_str(), 1);
  EXPECT_EQ(utf8(qxm_GetSpecialFolderPath(CSIDL_APPDATA)), dir.path + "/.config/");
}

TEST(Folders, ColourProfileFolderIsTheFirstExistingIccFolder) {
  // The second system folder is listed with a trailing slash, and the expected path still has only
  // one slash there.
  TempDir user, system1, system2;
  ::setenv("XDG_DATA_HOME", user.path.c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (system1.path + ":" + system2.path + "/").c_str(), 1);
  EXPECT_TRUE(qxm_GetProfileFolderPath().isEmpty());
  std::filesystem::create_directories(system2.path + "/color/icc");
  EXPECT_EQ(utf8(qxm_GetProfileFolderPath()), system2.path + "/color/icc/");
  // The user's folder now wins, although the system one was there first.
  std::filesystem::create_directories(user.path + "/icc");
  EXPECT_EQ(utf8(qxm_GetProfileFolderPath()), user.path + "/icc/");
  // The full list still holds both folders, the user's and the system one.
  std::vector<std::u16string> all = fpwin32::GetColorProfileFolders();
  EXPECT_EQ(all.size(), 2u);
  // Too small a buffer answers the size needed.
  DWORD size = 2;
  char16_t small[1];
  EXPECT_FALSE(GetColorDirectoryW(nullptr, small, &size));
  // The path, 4 characters for "/icc" and a terminator, at 2 bytes each. Using the byte length of
  // the path assumes that it is ASCII.
  EXPECT_EQ(size, (user.path.size() + 4 + 1) * 2);
}

// Python's os.path is the judge: join with the base's folder and normpath;
// relpath from the reference file's folder.
TEST(Folders, RelativeAndAbsolutePathsAgreeWithPythonOsPath) {
  // Each pair is the path and then the reference file, whose last component is dropped before
  // joining.
  const std::vector<std::pair<std::string, std::string>> toAbs = {
      {"c.txt", "/a/b/base.fpjx"},    {"../c.txt", "/a/b/base.fpjx"}, {"./x/./y/../z.png", "/a/base"},
      {"../../../../x", "/a/b/f"},    {"日本/画像.png", "/データ/f.fpjx"}, {"a b/%20#?.txt", "/p q/f"},
      {"x//y/", "/a/f"},              {"a:b.txt", "/a/f"},            {"", "/a/b/f"},
      {"x", "relative/base"},         {"..", "/f"},
  };
  const std::vector<std::pair<std::string, std::string>> toRel = {
      {"/a/b/c.txt", "/a/b/base.fpjx"}, {"/a/c.txt", "/a/b/base.fpjx"}, {"/x/y/z", "/a/b/f"},
      {"/a/b", "/a/b/f"},               {"/", "/a/f"},                  {"/a/b/c/", "/a/f"},
      {"/データ/画像.png", "/データ/sub/f"}, {"/a/./b/../c", "/a/f"},
  };
  std::string script = "import os,sys\na=sys.argv[1:]\n";
  // All pairs travel in one argument list; n tells the script where the first group ends and the
  // second begins.
  script += "n=" + std::to_string(toAbs.size()) + "\n";
  script +=
      "for i in range(0,2*n,2): print(os.path.normpath(os.path.join(os.path.dirname(a[i+1]),a[i])))\n"
      "for i in range(2*n,len(a),2): print(os.path.relpath(a[i],os.path.dirname(a[i+1])))\n";
  TempDir dir;
  writeFile(dir.file("paths.py"), script);
  std::string command = "/usr/bin/python3 " + dir.file("paths.py");
  // Single quotes keep blanks, '#' and '?' from the shell, so no test path may itself contain a
  // single quote.
  auto quote = [](const std::string& s) { return " '" + s + "'"; };
  for (auto& [p, b] : toAbs) command += quote(p) + quote(b);
  for (auto& [p, b] : toRel) command += quote(p) + quote(b);
  std::istringstream lines(run(command));
  std::string want;
  // The script prints one line per pair in the order the arguments were given, so both loops must
  // follow that order.
  for (auto& [p, b] : toAbs) {
    ASSERT_TRUE(std::getline(lines, want));
    EXPECT_EQ(utf8(qxm_RelPathToAbsPath(u(p), u(b))), want) << p << " against " << b;
  }
  for (auto& [p, b] : toRel) {
    ASSERT_TRUE(std::getline(lines, want));
    EXPECT_EQ(utf8(qxm_AbsPathToRelPath(u(p), u(b))), want) << p << " from " << b;
  }
  // Paths of the other form come back unchanged.
  EXPECT_EQ(utf8(qxm_RelPathToAbsPath(u"/abs/x", u"/a/f")), "/abs/x");
  EXPECT_EQ(utf8(qxm_AbsPathToRelPath(u"rel/x", u"/a/f")), "rel/x");
  // A relative reference file gives nothing to measure from, so the absolute path is kept.
  EXPECT_EQ(utf8(qxm_AbsPathToRelPath(u"/abs/x", u"relative/f")), "/abs/x");
}

TEST(Folders, DeleteFolderAndFilesRemovesLinksNotTheirTargets) {
  TempDir dir;
  std::string victim = dir.file("victim");
  std::filesystem::create_directories(victim + "/deep/er");
  writeFile(victim + "/deep/er/f.txt", "x");
  std::string outside = dir.file("outside");
  std::filesystem::create_directories(outside);
  writeFile(outside + "/keep.txt", "keep");
  // The link sits inside the doomed folder and points out of it. Deletion that followed it would
  // take keep.txt as well.
  std::filesystem::create_directory_symlink(outside, victim + "/link");
  qxm_DeleteFolderAndFiles(u(victim));
  EXPECT_FALSE(std::filesystem::exists(victim));
  EXPECT_EQ(readFile(outside + "/keep.txt"), "keep");
  qxm_DeleteFolderAndFiles(u(victim));  // gone already: nothing happens
  // An empty path must be accepted quietly; the check is only that the call returns.
  qxm_DeleteFolderAndFiles(u""); 
}
