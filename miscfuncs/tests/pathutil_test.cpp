#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>

#include "miscfuncs/dos.h"
#include "miscfuncs/pathutil.h"
#include "test_support.h"

namespace {

struct CheckCase {
  const char* path;
  uint32_t flags;
  const char* normalised;
};

const CheckCase kChecks[] = {
    {"C:/a//b/./c/../d.txt", 0xCF, "C:\\a\\b\\d.txt"},
    {"a*b\\c", 0, nullptr},
    {"C:a:b", 0, nullptr},
    {".x\\y", 0, nullptr},
    {"", 0, nullptr},
    {"C:\\dir\\", 0xCC, "C:\\dir\\"},
    {"x\\.", 0x44, "x\\"},
    {"..\\a", 0x46, "..\\a"},
    {"a\\..\\b", 0x46, "b"},
    {"*.txt", 0x13, "*.txt"},
    {".profile", 0x01, ".profile"},
    {"\\\\srv\\share\\f.x", 0x8F, "\\\\srv\\share\\f.x"},
    {"a\\b\\", 0x44, "a\\b\\"},
    {"\x95\x5C\\x", 0x46, "\x95\x5C\\x"},  // 表: its second byte is no separator
};

TEST(PathCheck, NormalisesAndRefuses) {
  for (const CheckCase& c : kChecks) {
    SCOPED_TRACE(c.path);
    char out[300] = "unchanged";
    EXPECT_EQ(ffncheck(c.path, out), c.flags);
    EXPECT_STREQ(out, c.normalised ? c.normalised : "unchanged");
  }
  std::string longPart(255, 'n');
  EXPECT_EQ(ffncheck(longPart.c_str(), nullptr), 0u);
  EXPECT_NE(ffncheck(std::string(254, 'n').c_str(), nullptr), 0u);
  EXPECT_EQ(ffncheck(std::string(260, 'n').c_str(), nullptr), 0u);
}

TEST(PathCheck, SplitMergeAndSeparators) {
  char d[300], f[300], n[300], e[300];
  EXPECT_EQ(ffnsplit("C:\\dir\\name.ext", d, f, n, e), 0xCFu);
  EXPECT_STREQ(d, "C:");
  EXPECT_STREQ(f, "\\dir\\");
  EXPECT_STREQ(n, "name");
  EXPECT_STREQ(e, ".ext");
  char out[300];
  EXPECT_EQ(ffnmerge(out, "C:", "\\dir", "name", ".ext"), 1);
  EXPECT_STREQ(out, "C:\\dir\\name.ext");
  EXPECT_EQ(ffnmerge(out, nullptr, std::string(259, 'd').c_str(), "n", nullptr), 0);
  EXPECT_STREQ(out, "");
  char p1[16] = "C:\\", p2[16] = "\\", p3[16] = "C:\\dir\\", p4[16] = "";
  EXPECT_STREQ(fdeldirsep(p1), "C:\\");
  EXPECT_STREQ(fdeldirsep(p2), "\\");
  EXPECT_STREQ(fdeldirsep(p3), "C:\\dir");
  EXPECT_STREQ(fadddirsep(p3), "C:\\dir\\");
  EXPECT_STREQ(fadddirsep(p4), "\\");
  EXPECT_EQ(fadddirsep(nullptr), nullptr);
  char c1[32] = "C:\\a\\report.doc", c2[32] = "C:\\a\\";
  EXPECT_STREQ(ffnchgext(c1, ".txt"), "C:\\a\\report.txt");
  EXPECT_EQ(ffnchgext(c2, ".txt"), nullptr);
  EXPECT_STREQ(ffnbase("C:\\a\\b.c"), "b.c");
  EXPECT_STREQ(pathafile(out, "C:\\a", "b"), "C:\\a\\b");
  EXPECT_STREQ(pathafile(out, "", "b"), "b");
  EXPECT_STREQ(pathrfile(out, "C:\\a\\x.y", "b"), "C:\\a\\b");
}

TEST(PathCheck, FullPathsFromNameAndBase) {
  char out[300];
  EXPECT_EQ(fmakepath(out, "report", "C:\\work", ".txt"), 0xC7u | 0x08);
  EXPECT_STREQ(out, "C:\\work\\report.txt");
  EXPECT_NE(fmakepath(out, nullptr, "C:\\work", nullptr), 0u);
  EXPECT_STREQ(out, "C:\\WORK\\");
  EXPECT_NE(fmakepath(out, "a.b", "/tmp/Work", ".txt"), 0u);
  EXPECT_STREQ(out, "\\tmp\\Work\\a.b");  // a Linux folder keeps its case
  EXPECT_EQ(fmakepath(out, "x", "relative\\dir", nullptr), 0u);
  EXPECT_EQ(fmakepath(out, "x", "C:\\w", "txt"), 0u);  // no pure extension
}

TEST(FileCopies, CopyAndRefusals) {
  mftest::ScratchDir dir;
  mftest::WriteFile(dir / "src.bin", std::string(100000, 'k'));
  EXPECT_EQ(FileCopy((dir / "src.bin").c_str(), (dir / "dst.bin").c_str()), 0);
  EXPECT_EQ(mftest::ReadFile(dir / "dst.bin"), std::string(100000, 'k'));
  EXPECT_EQ(FileCopy((dir / "src.bin").c_str(), (dir / "con.txt").c_str()), 90);
  EXPECT_FALSE(std::filesystem::exists(dir / "con.txt"));
  EXPECT_EQ(FileCopy((dir / "src.bin").c_str(), (dir / "src.bin").c_str()), 28);
  EXPECT_EQ(mftest::ReadFile(dir / "src.bin").size(), 100000u);
  EXPECT_EQ(FileCopy((dir / "none").c_str(), (dir / "dst.bin").c_str()), 21);
  EXPECT_EQ(mftest::ReadFile(dir / "dst.bin").size(), 100000u);  // a failed copy keeps the old file
}

TEST(TemporaryNames, PrivateFolderAndExclusiveNames) {
  char tmp[260];
  GetTemporaryPath(tmp);
  struct stat st;
  ASSERT_EQ(stat(tmp, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  char a[260], b[260];
  GetTemporaryPathName(nullptr, "C:\\x\\book.xls", "y.csv", a);
  GetTemporaryPathName(nullptr, "C:\\x\\book.xls", "y.csv", b);
  EXPECT_STRNE(a, b);
  EXPECT_NE(std::string(a).find("book_tmp"), std::string::npos);
  EXPECT_EQ(std::string(a).substr(std::strlen(a) - 4), ".csv");
  // Each name is taken by an exclusive, private file.
  ASSERT_EQ(stat(a, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  unlink(a);
  unlink(b);
  mftest::ScratchDir dir;
  std::string set = dir.path() + "/";
  SetTemporaryPath(set.c_str());
  EXPECT_STREQ(GetTemporaryPath(tmp), set.c_str());
  SetTemporaryPath((dir.path() + "/missing/").c_str());
  GetTemporaryPath(tmp);
  EXPECT_STRNE(tmp, (dir.path() + "/missing/").c_str());
  SetTemporaryPath(nullptr);
}

TEST(PathCheck, RootsSearchesAndAccess) {
  EXPECT_EQ(CheckSameRootname("/a", "/b"), 1);
  EXPECT_EQ(CheckSameRootname("C:", "/b"), -1);
  EXPECT_EQ(CheckSameRootname("rel", "/b"), -2);
  mftest::ScratchDir dir;
  mftest::WriteFile(dir / "f", "x");
  EXPECT_EQ(faccess((dir / "f").c_str(), 0), 0);
  EXPECT_EQ(faccess((dir / "g").c_str(), 0), -1);
  EXPECT_NE(searchpath("sh"), nullptr);
  std::string first = searchpath("sh");
  char* second = searchpath("ls");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_NE(std::string(second).find("ls"), std::string::npos);
  EXPECT_NE(searchmyself(nullptr, "x"), nullptr);
  int values[] = {5, 3, 9, 1, 7, 3, 8, 2, 6, 4, 0};
  fqsort(values, 11, sizeof(int), [](const void* x, const void* y) {
    return *static_cast<const int*>(x) - *static_cast<const int*>(y);
  });
  for (int i = 1; i < 11; ++i) EXPECT_LE(values[i - 1], values[i]);
  void* z = fmalloc_zero(10);
  z = frealloc_zero(z, 5000);
  EXPECT_EQ(static_cast<char*>(z)[4999], 0);
  ffree(z);
}

}  // namespace
