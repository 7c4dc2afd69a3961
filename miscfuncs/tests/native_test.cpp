#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <set>
#include <string>

#include "miscfuncs/dos.h"
#include "miscfuncs/testing.h"
#include "test_support.h"

namespace {

// "/tmp/..." in Shift_JIS, as the converters pass it.
std::string Sjis(const std::string& utf8) {
  auto r = mftest::RunTool("printf %s " + mftest::Quote(utf8) + " | iconv -f UTF-8 -t CP932");
  EXPECT_EQ(r.exitCode, 0);
  return r.out;
}

std::set<std::string> Found(const std::string& pattern, int selector, std::set<std::string>* longNames = nullptr) {
  std::set<std::string> names;
  DOS_FIND f;
  for (int rc = dos_findfirst(pattern.c_str(), selector, &f); rc == 0; rc = dos_findnext(&f)) {
    names.insert(f.name);
    if (longNames) longNames->insert(f.data.fileName);
  }
  EXPECT_EQ(int32_t(f.handle), -1);  // a packed field: compared by value
  EXPECT_EQ(dos_findclose(&f), 0);  // already ended: only reset
  return names;
}

TEST(NativeFiles, JapaneseNamesReachTheFilesOsListdirShows) {
  mftest::ScratchDir dir;
  std::string name = Sjis(dir.path() + "/日本語の表.txt");
  int h = dos_create(name.c_str(), 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_write(h, "abc", 3), 3);
  EXPECT_EQ(dos_close(h), 0);
  auto ls = mftest::RunTool("/usr/bin/python3 -c 'import os,sys; print(\"\\n\".join(os.listdir(sys.argv[1])))' " +
                            mftest::Quote(dir.path()));
  EXPECT_EQ(ls.out, "日本語の表.txt\n");
  // And back: a file made natively is found and opened under its Shift_JIS name.
  mftest::WriteFile(dir / "ファイル名.dat", "12345");
  std::set<std::string> longNames;
  Found(Sjis(dir.path() + "/*.*"), 0x27, &longNames);
  EXPECT_TRUE(longNames.count(Sjis("ファイル名.dat")));
  h = dos_open(Sjis(dir.path() + "\\ファイル名.dat").c_str(), 0);
  ASSERT_GE(h, 0);
  char buf[8];
  EXPECT_EQ(dos_read(h, buf, 8), 5);
  EXPECT_EQ(dos_seek(h, -2, 2), 3);
  EXPECT_EQ(dos_seek(h, -9, 1), -1);
  EXPECT_EQ(dos_close(h), 0);
}

TEST(NativeFiles, SelectorsShortNamesAndAttributes) {
  mftest::ScratchDir dir;
  mkdir((dir / "Folder").c_str(), 0700);
  mftest::WriteFile(dir / "LONGFILENAME.TEXT", "x");
  mftest::WriteFile(dir / "short.c", "y");
  std::string ja = Sjis("表計算ファイル.xls");
  mftest::WriteFile(dir / "表計算ファイル.xls", "z");
  auto all = Found(dir.path() + "/*.*", 0x27);
  EXPECT_EQ(all, (std::set<std::string>{".", "..", "Folder", "LONGFILE.TEX", "short.c", ja.substr(0, 8) + ".xls"}));
  auto folders = Found(dir.path() + "/*", 0x10);
  EXPECT_EQ(folders, (std::set<std::string>{".", "..", "Folder"}));
  auto txt = Found(dir.path() + "/*.text", 0x27);
  EXPECT_EQ(txt, (std::set<std::string>{"LONGFILE.TEX"}));
  // A cut that would split a double-byte character keeps one byte less.
  mftest::WriteFile(dir / "aあいうえ.txt", "");
  auto odd = Found(dir.path() + "/a*.txt", 0x27);
  EXPECT_TRUE(odd.count("a" + Sjis("あいう") + ".txt"));
  mftest::WriteFile(dir / "abあいうえ.txt", "");
  EXPECT_TRUE(Found(dir.path() + "/ab*", 0x27).count("ab" + Sjis("あいう") + ".txt"));
  EXPECT_EQ(dos_getfattr((dir.path() + "/Folder").c_str()), 0x10);
  EXPECT_EQ(dos_getfattr((dir.path() + "/short.c").c_str()), 0x20);
  EXPECT_EQ(dos_setfattr((dir.path() + "/short.c").c_str(), 0x01), 0);
  EXPECT_EQ(dos_getfattr((dir.path() + "/short.c").c_str()), 0x21);
  int h = dos_create((dir.path() + "/ro.txt").c_str(), 0x01);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_getfattr((dir.path() + "/ro.txt").c_str()), 0x21);
  DOS_FIND f;
  EXPECT_EQ(dos_findfirst((dir.path() + "/none*.q").c_str(), 0x27, &f), -1);
}

TEST(NativeFiles, ReservedNamesModesAndRoutes) {
  mftest::ScratchDir dir;
  setexterror(0);
  EXPECT_EQ(dos_open((dir.path() + "\\CON.TXT").c_str(), 0), -1);
  EXPECT_EQ(getexterror(), 90);
  EXPECT_EQ(dos_create((dir.path() + "\\nul").c_str(), 0), -1);
  setexterror(0);
  EXPECT_EQ(getexterror(), 0);
  int h = dos_create((dir.path() + "\\CONS.TXT").c_str(), 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_write(h, "hello", 5), 5);
  // A file held for writing is not opened a second time.
  EXPECT_EQ(dos_open((dir.path() + "\\CONS.TXT").c_str(), 0), -1);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_open((dir.path() + "/missing.txt").c_str(), 1), -1);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.txt"));
  h = dos_open((dir.path() + "/CONS.TXT").c_str(), 1);  // truncates
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(std::filesystem::file_size(dir / "CONS.TXT"), 0u);
  EXPECT_EQ(dos_open(".\\x", 0), -1);
  EXPECT_EQ(dos_open("1:\\x", 0), -1);
  EXPECT_EQ(dos_open(nullptr, 0), -1);
  EXPECT_EQ(dos_open("C:\\x.txt", 0), -1);  // no drive C on Linux
  EXPECT_EQ(dos_open("\\\\server\\share\\x", 0), -1);
  // A rename never replaces a file.
  mftest::WriteFile(dir / "a", "a");
  mftest::WriteFile(dir / "b", "b");
  EXPECT_EQ(dos_rename((dir.path() + "/a").c_str(), (dir.path() + "/b").c_str()), -1);
  EXPECT_EQ(mftest::ReadFile(dir / "b"), "b");
  EXPECT_EQ(dos_rename((dir.path() + "/a").c_str(), (dir.path() + "/c").c_str()), 0);
  EXPECT_EQ(dos_rename("", "x"), -1);
  EXPECT_EQ(dos_delete((dir.path() + "/c").c_str()), 0);
  EXPECT_EQ(dos_delete((dir.path() + "/c").c_str()), -1);
  EXPECT_EQ(dos_mkdir((dir.path() + "/d").c_str()), 0);
  EXPECT_EQ(dos_rmdir((dir.path() + "/d").c_str()), 0);
  DOS_DFREE df;
  EXPECT_EQ(dos_getdfree(dir.path().c_str(), &df), 0);
  EXPECT_GT(df.sectorsPerCluster, 0);
  EXPECT_EQ(dos_getdfree(nullptr, &df), -1);
}

TEST(NativeFiles, DateWordsFollowLocalTime) {
  mftest::ScratchDir dir;
  int h = dos_create((dir.path() + "/t").c_str(), 0);
  ASSERT_GE(h, 0);
  // 2024-02-29 13:45:58 local time.
  uint32_t word = (13u << 11 | 45u << 5 | 29u) << 16 | ((2024u - 1980u) << 9 | 2u << 5 | 29u);
  EXPECT_EQ(dos_setfdate(h, word), 0);
  EXPECT_EQ(dos_getfdate(h), word);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_getfdate(-1), 0u);
  uint64_t ft = 0;
  EXPECT_EQ(Dostime2Filetime(0x5821, 0x6000, &ft), 1);
  uint16_t d = 0, t = 0;
  EXPECT_EQ(Filetime2Dostime(&ft, &d, &t), 1);
  EXPECT_EQ(d, 0x5821);
  EXPECT_EQ(t, 0x6000);
  EXPECT_EQ(Filetime2Dostime(nullptr, &d, &t), 0);
}

TEST(DosClock, InjectedMomentAndUntouchedLocale) {
  std::string before = setlocale(LC_ALL, nullptr);
  // Sunday 2024-01-07 12:34:56.789.
  miscfuncs::setLocalClock([] { return miscfuncs::LocalMoment{2024, 1, 7, 0, 12, 34, 56, 789}; });
  DOS_TIME t;
  dos_gettime(&t);
  EXPECT_EQ(t.hour, 12);
  EXPECT_EQ(t.minute, 34);
  EXPECT_EQ(t.second, 56);
  EXPECT_EQ(t.hundredths, 78);
  DOS_DATE d;
  EXPECT_EQ(dos_getdate(&d), 0);
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 7);
  miscfuncs::setLocalClock({});
  EXPECT_EQ(dos_getdosver(), 0x0700);
  EXPECT_EQ(before, setlocale(LC_ALL, nullptr));
}

}  // namespace
