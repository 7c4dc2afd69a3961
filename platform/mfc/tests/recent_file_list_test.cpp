/*
 * Checks the list's order and limit, its passage through a profile and the shortening of paths. A
 * map from entry name to value stands in for the profile, and texts are compared as UTF-8 so that
 * a failure prints them readably.
 */
#include "mfc/recent_file_list.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Four entries at most, so a fifth path drops the oldest. The display length of 30 plays no part
// here, as the shortening test passes its own limits.
CRecentFileList MakeList() { return CRecentFileList(57616, u"Recent File List", u"File%d", 4, 30); }

}  // namespace

TEST(RecentFileList, NewestFirstEachOnceAtMostItsSize) {
  CRecentFileList list = MakeList();
  // The second "/b" moves up to give b, c, a; "/d" fills the list, and "/e" pushes out "/a".
  for (const char16_t* p : {u"/a", u"/b", u"/c", u"/b", u"/d", u"/e"}) list.Add(p);
  ASSERT_EQ(list.GetCount(), 4);
  EXPECT_EQ(utf8(list[0]), "/e");
  EXPECT_EQ(utf8(list[1]), "/d");
  EXPECT_EQ(utf8(list[2]), "/b");
  EXPECT_EQ(utf8(list[3]), "/c");
  list.Remove(1);
  // An index outside the list is ignored, so only one path is gone.
  list.Remove(7);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(utf8(list[1]), "/b");
}

TEST(RecentFileList, ProfileRoundTripSkipsGapsAndClearsStaleEntries) {
  // File2 is a gap and File4 repeats File1, so two paths remain and File3 moves up to index 1.
  std::map<std::string, std::string> profile = {
      {"File1", "/x/one.fpjx"}, {"File2", ""}, {"File3", "/x/three.fpjx"}, {"File4", "/x/one.fpjx"}};
  auto read = [&](const icu::UnicodeString& section, const icu::UnicodeString& entry) {
    EXPECT_EQ(utf8(section), "Recent File List");
    return icu::UnicodeString::fromUTF8(profile[utf8(entry)]);
  };
  CRecentFileList list = MakeList();
  list.ReadList(read);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(utf8(list[1]), "/x/three.fpjx");
  list.WriteList([&](const icu::UnicodeString&, const icu::UnicodeString& entry, const icu::UnicodeString& value) {
    profile[utf8(entry)] = utf8(value);
  });
  EXPECT_EQ(profile["File1"], "/x/one.fpjx");
  EXPECT_EQ(profile["File2"], "/x/three.fpjx");
  // WriteList goes through all four names, so the old values of File3 and File4 are overwritten
  // with empty ones.
  EXPECT_EQ(profile["File3"], "");
  EXPECT_EQ(profile["File4"], "");
}

TEST(RecentFileList, LongPathsKeepRootAndNearestFolders) {
  struct Case {
    const char* path;
    int max;
    const char* shown;
  };
  // The limits of 20 and 26 are met exactly by the texts shown; at 25 the folder "deeper" no
  // longer fits. The long file name has 35 units and is shown whole despite its limit of 30.
  const Case cases[] = {
      {"/home/u/short.fpjx", 30, "/home/u/short.fpjx"},
      {"/home/user/documents/forms/2026/order.fpjx", 30, "/.../forms/2026/order.fpjx"},
      {"/home/user/documents/forms/2026/order.fpjx", 20, "/.../2026/order.fpjx"},
      {"/home/user/a-very-long-file-name-of-forms.fpjx", 30, "a-very-long-file-name-of-forms.fpjx"},
      {"relative/folder/deeper/name-of-it.fpjx", 26, ".../deeper/name-of-it.fpjx"},
      {"relative/folder/deeper/name-of-it.fpjx", 25, ".../name-of-it.fpjx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const icu::UnicodeString shown = CRecentFileList::AbbreviateName(icu::UnicodeString::fromUTF8(c.path), c.max);
    EXPECT_EQ(utf8(shown), c.shown);
  }
}
