/*
 * Exercises reading and saving the data tray, a stored tree of folders and items, at two levels.
 * The first tests hand small zip packages straight to ReadDataTrayPackage and look at the tree and
 * counters it fills. The fixture's tests drive the application object through load and save in a
 * temporary home: the default tray, the .1 backup, a failed write and the older archive. A save
 * drops the tree, so a load must come before the tree is touched again.
 */
#include "datatray/tray_package.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "document/project_package.h"
#include "shell/penwick_app.h"
#include "foundation/resource_strings.h"
#include "shell_test_util.h"

namespace data_tray_test {

using namespace shelltest;
namespace fs = std::filesystem;

namespace {

// The namespace bound to prefix d is a parameter so that a test can declare a wrong one; the tray
// text must use that same prefix.
std::string TrayXml(const std::string& ns, const std::string& tray) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<d:root xmlns:pw=\"" + std::string(kProjectNamespace) +
         "\" xmlns:d=\"" + ns + "\" version=\"1.0\">" + tray + "</d:root>";
}

// The assertions return from this helper alone: a failed write marks the test as failed, but the
// caller goes on.
void WritePackage(const std::string& path, const std::string& xml) {
  CPWPackageWriter w;
  ASSERT_TRUE(w.Open(path));
  ASSERT_TRUE(w.AddBytes("Formpen/datatray.xml", xml.data(), xml.size()));
  ASSERT_TRUE(w.Close());
}

// The next id is 10 and the items held are 5, 3 and 7, so of the listed recent ids just 5 and 3
// qualify.
const char kTray[] =
    "<d:datatray next-item-id=\"10\" recent-item-ids=\"5,x,0,99,3,8\"><d:folder>"
    "<d:folder id=\"1\" label=\"テキスト\"><d:item id=\"5\" label=\"five\"/></d:folder>"
    "<d:item id=\"3\" label=\"three\"/><d:item id=\"7\" label=\"seven\"/></d:folder></d:datatray>";

// The result is 0 only when the command ran and succeeded, so a tool that is not installed fails
// the test. For a pipe it is the last command's status.
int RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

TEST(DataTrayPackage, RecentIdsKeepOnlyHeldIdsUpToTheNextId) {
  TestHome home;
  const std::string path = home.root + "/datatray.dat";
  WritePackage(path, TrayXml(kDataTrayNamespace, kTray));
  TestTrayFolder root(0, u"$");
  CPWDataTrayCounters counters;
  ASSERT_TRUE(ReadDataTrayPackage(root, U(path), counters, true));
  EXPECT_EQ(counters.nextItemId, 10);
  // x reads as 0 and 0 is skipped, 99 lies above the next id, 8 is not held.
  EXPECT_EQ(std::vector<int32_t>(counters.recent.begin(), counters.recent.end()), (std::vector<int32_t>{5, 3}));
  EXPECT_TRUE(root.HasItemId(7));

  // Without the recent list the ids are not read.
  TestTrayFolder again(0, u"$");
  CPWDataTrayCounters plain;
  ASSERT_TRUE(ReadDataTrayPackage(again, U(path), plain, false));
  EXPECT_TRUE(plain.recent.empty());
}

TEST(DataTrayPackage, WrongShapesAreRefused) {
  TestHome home;
  const std::string path = home.root + "/datatray.dat";
  // In turn: a foreign namespace, a root without a datatray, an item outside a folder, a folder
  // left unclosed and an unknown element in a folder.
  const std::string shapes[] = {
      TrayXml("http://example.invalid/DataTray", kTray),
      TrayXml(kDataTrayNamespace, "<d:other/>"),
      TrayXml(kDataTrayNamespace, "<d:datatray><d:item/></d:datatray>"),
      TrayXml(kDataTrayNamespace, "<d:datatray><d:folder>"),
      TrayXml(kDataTrayNamespace, "<d:datatray><d:folder><d:unknown/></d:folder></d:datatray>"),
  };
  for (const std::string& xml : shapes) {
    SCOPED_TRACE(xml);
    WritePackage(path, xml);
    TestTrayFolder root(0, u"$");
    CPWDataTrayCounters counters;
    EXPECT_FALSE(ReadDataTrayPackage(root, U(path), counters, true));
  }
  // Starts with the signature of a zip entry, so a check of the first bytes alone would accept it.
  WriteFile(path, "PK\x03\x04 not a zip");
  TestTrayFolder root(0, u"$");
  CPWDataTrayCounters counters;
  EXPECT_FALSE(ReadDataTrayPackage(root, U(path), counters, true));
  EXPECT_FALSE(ReadDataTrayPackage(root, U(home.root + "/missing.dat"), counters, true));
}

class DataTrayApp : public ::testing::Test {
protected:
  void SetUp() override {
    app.SetDataTrayFactory(&factory);
    app.SetStreams({&out, &err, nullptr, false});
    app.m_strSettingsFolder = U(home.SettingsFolder());
    app.m_strOldSettingsFolder = U(home.OldSettingsFolder());
    fs::create_directories(home.SettingsFolder());
    fs::create_directories(home.OldSettingsFolder());
  }
  // The cast relies on the factory set above. The root is null after a save, so call this only
  // once a load has run.
  TestTrayFolder& Root() { return static_cast<TestTrayFolder&>(*app.m_pDataTrayRoot); }
  std::string Current() const { return home.SettingsFolder() + "datatray.dat"; }
  void ExpectStandardFolders() {
    const std::pair<int32_t, unsigned> standard[] = {{1, 23431}, {2, 23432}, {3, 23433}, {4, 23448}};
    for (const auto& s : standard) {
      CPWDataTrayFolder* f = app.m_pDataTrayRoot->FindChildFolder(s.first);
      ASSERT_NE(f, nullptr) << s.first;
      EXPECT_EQ(f->GetName(), FormpenLoadString(s.second));
    }
  }

  // The application is given pointers to the factory and the streams. They are declared before it
  // and so outlive it, as members are destroyed in reverse order.
  TestHome home;
  TestTrayFactory factory;
  std::ostringstream out, err;
  CPenwickApp app;
};

TEST_F(DataTrayApp, FirstStartGivesTheDefaultTray) {
  app.LoadDataTrayDat();
  ExpectStandardFolders();
  EXPECT_EQ(Root().children.size(), 4u);
  // Loading puts the default tray on disk at once, and it must match the stored sample byte for
  // byte, so a change in how the package is written shows here.
  EXPECT_EQ(ReadFile(Current()), ReadFile(std::string(FORMPEN_SOURCE_DIR) + "/app/shell/tests/data/default_datatray.dat"));
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(utf8(Root().path), "$");
}

TEST_F(DataTrayApp, SavingTwiceKeepsThePreviousSaveAsBackup) {
  app.LoadDataTrayDat();
  Root().items.push_back({1, u"first"});
  // The item went into the tree directly, so the id counter is moved past it by hand; a reload
  // drops recent ids above the counter.
  app.m_nNextDataTrayItemId = 2;
  app.AddRecentDataTrayItem(1);
  app.SaveDataTrayInfo();
  EXPECT_EQ(app.m_pDataTrayRoot, nullptr);
  const std::string first = ReadFile(Current());

  app.LoadDataTrayDat();
  EXPECT_EQ(app.m_nNextDataTrayItemId, 2);
  EXPECT_EQ(std::vector<int32_t>(app.m_recentDataTrayItems.begin(), app.m_recentDataTrayItems.end()),
            std::vector<int32_t>{1});
  ASSERT_TRUE(Root().HasItemId(1));
  Root().children[0]->items.push_back({2, u"ラベル"});
  app.m_nNextDataTrayItemId = 3;
  app.SaveDataTrayInfo();
  // The backup is the first save itself, not the default tray that was there before it.
  EXPECT_EQ(ReadFile(Current() + ".1"), first);
  EXPECT_NE(ReadFile(Current()), first);

  EXPECT_EQ(RunTool("unzip -t '" + Current() + "'"), 0);
  EXPECT_EQ(RunTool("unzip -p '" + Current() + "' Formpen/datatray.xml | xmllint --noout -"), 0);
  std::string xml;
  CPWPackageReader r;
  ASSERT_TRUE(r.Open(Current()));
  ASSERT_TRUE(r.ExtractToString("Formpen/datatray.xml", xml));
  EXPECT_NE(xml.find("next-item-id=\"3\""), std::string::npos);
  EXPECT_NE(xml.find("recent-item-ids=\"1\""), std::string::npos);
  EXPECT_NE(xml.find("xmlns:d=\"" + std::string(kDataTrayNamespace) + "\""), std::string::npos);
  EXPECT_EQ(utf8(app.m_strElementPrefix), "d");
}

TEST_F(DataTrayApp, AWrongNamespaceFallsBackToTheBackup) {
  WritePackage(Current(), TrayXml("http://example.invalid/DataTray", kTray));
  WritePackage(Current() + ".1", TrayXml(kDataTrayNamespace, kTray));
  app.LoadDataTrayDat();
  EXPECT_EQ(out.str(), utf8(FormpenLoadString(22358)) + "\n");
  EXPECT_TRUE(Root().HasItemId(7));
  EXPECT_EQ(std::vector<int32_t>(app.m_recentDataTrayItems.begin(), app.m_recentDataTrayItems.end()),
            (std::vector<int32_t>{5, 3}));
  // kTray has just folder 1 of the four; the load supplies the other three.
  ExpectStandardFolders();
}

TEST_F(DataTrayApp, AFailedSaveLeavesTheLastGoodFile) {
  app.LoadDataTrayDat();
  Root().items.push_back({1, u"kept"});
  app.SaveDataTrayInfo();
  const std::string good = ReadFile(Current());
  app.LoadDataTrayDat();
  Root().failWrite = true;
  app.SaveDataTrayInfo();
  EXPECT_EQ(ReadFile(Current()), good);
  // A failed save may leave the tray and its backup, but no half-written temporary.
  for (const auto& e : fs::directory_iterator(home.SettingsFolder()))
    EXPECT_TRUE(e.path().filename() == "datatray.dat" || e.path().filename() == "datatray.dat.1") << e.path();
}

TEST_F(DataTrayApp, MigrationFromTheOlderArchive) {
  {
    // The block closes the stream, so the archive is complete on disk before the load reads it.
    std::ofstream f(home.OldSettingsFolder() + "datatray.dat", std::ios::binary);
    CUXArchive ar(f);
    // The next id 10, a count of 4, then the recent ids 4, 12, 2 and 0.
    ar.WriteInt(10).WriteInt(4).WriteInt(4).WriteInt(12).WriteInt(2).WriteInt(0);
    TestTrayFolder::WriteArchiveRecord(ar, {{4, u"four"}, {2, u"two"}}, {{3, "old seals"}});
    ar.Close();
  }
  app.LoadDataTrayDat();
  EXPECT_EQ(app.m_nNextDataTrayItemId, 10);
  // 12 lies above the next id, 0 is no id.
  EXPECT_EQ(std::vector<int32_t>(app.m_recentDataTrayItems.begin(), app.m_recentDataTrayItems.end()),
            (std::vector<int32_t>{4, 2}));
  EXPECT_TRUE(Root().HasItemId(4));
  ExpectStandardFolders();  // the old folder 3 takes its standard name
  EXPECT_TRUE(fs::exists(home.OldSettingsFolder() + "datatray.dat"));
  app.SaveDataTrayInfo();
  EXPECT_EQ(RunTool("unzip -t '" + Current() + "'"), 0);

  // A damaged older archive: the default tray, nothing of the archive.
  fs::remove(Current());
  // With the backup gone as well, the load has to turn to the old archive again.
  fs::remove(Current() + ".1");
  // The explicit length 6 keeps the zero bytes; without it the string would end after two bytes.
  WriteFile(home.OldSettingsFolder() + "datatray.dat", std::string("\x03\x0a\x00\x00\x00\x03", 6));
  CPenwickApp second;
  second.SetDataTrayFactory(&factory);
  second.SetStreams({&out, &err, nullptr, false});
  second.m_strSettingsFolder = app.m_strSettingsFolder;
  second.m_strOldSettingsFolder = app.m_strOldSettingsFolder;
  second.LoadDataTrayDat();
  EXPECT_NE(second.m_pDataTrayRoot->FindChildFolder(4), nullptr);
}

TEST(RecentDataTrayItems, AtMostTenAndNeverTwice) {
  CPenwickApp app;
  for (int id = 1; id <= 15; ++id) app.AddRecentDataTrayItem(id);
  // Adding 1 to 15 leaves 15 down to 6. Adding 9 again moves it to the front instead of pushing 6
  // out.
  app.AddRecentDataTrayItem(9);
  std::vector<int32_t> ids(app.m_recentDataTrayItems.begin(), app.m_recentDataTrayItems.end());
  EXPECT_EQ(ids, (std::vector<int32_t>{9, 15, 14, 13, 12, 11, 10, 8, 7, 6}));
}

}  // namespace

}  // namespace data_tray_test
