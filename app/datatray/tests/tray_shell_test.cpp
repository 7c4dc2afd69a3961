// The shell's tray files on the tray's own classes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../shell/tests/shell_test_util.h"
#include "datatray/tool_data_tray.h"
#include "document/project_package.h"
#include "foundation/resource_strings.h"
#include "shell/penwick_app.h"
#include "tray_test_util.h"

namespace tray_shell_test {

using namespace shelltest;
namespace fs = std::filesystem;

namespace {

// Gives each test its own home and app. The members are destroyed in reverse order, so the app
// goes first, while the factory and the streams it points to still exist; keep app declared last.
class ShellTray : public ::testing::Test {
protected:
  void SetUp() override {
    app.SetDataTrayFactory(&factory);
    app.SetStreams({&out, &err, nullptr, false});
    app.m_strSettingsFolder = U(home.SettingsFolder());
    app.m_strOldSettingsFolder = U(home.OldSettingsFolder());
    fs::create_directories(home.SettingsFolder());
    fs::create_directories(home.OldSettingsFolder());
  }
  // The cast is to a reference, so a root that is not of the tray's own class throws std::bad_cast
  // instead of yielding null. Call it again after each load rather than keeping the result.
  CToolDataTrayFolder& Root() { return dynamic_cast<CToolDataTrayFolder&>(*app.m_pDataTrayRoot); }
  std::string Current() const { return home.SettingsFolder() + "datatray.dat"; }
  // Checks kind, label and parent of the four standing folders. The count covers all direct
  // children of the root, so a duplicated folder fails too.
  void ExpectStandingFolders(size_t count = 4) {
    const std::pair<int32_t, unsigned> standard[] = {{1, 23431}, {2, 23432}, {3, 23433}, {4, 23448}};
    for (const auto& s : standard) {
      CToolDataTrayFolder* f = Root().FindFolderByKind(s.first);
      // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
      ASSERT_NE(f, nullptr) << s.first;
      EXPECT_EQ(f->GetLabel(), FormpenLoadString(s.second));
      EXPECT_EQ(f->GetParent(), &Root());
    }
    EXPECT_EQ(Root().GetChildren()->size(), count);
  }

  TestHome home;
  CToolDataTrayFactory factory;
  std::ostringstream out, err;
  CPenwickApp app;
};

TEST_F(ShellTray, DefaultTraySaveAndLoad) {
  app.LoadDataTrayDat();
  ExpectStandingFolders();
  EXPECT_EQ(out.str(), "");
  CToolDataTrayItem* memo = traytest::TrayAddItem(*Root().FindFolderByKind(1), 1, u"メモ");
  Root().ChangeContent(memo, u"a\r\nb");
  // The entry is found again by this id after the second load, which rebuilds the tray, so the
  // memo pointer is not used past that point.
  const int32_t id = memo->GetId();
  app.AddRecentDataTrayItem(id);
  app.SaveDataTrayInfo();
  // The shell reports the status of the last command in the pipe, so the result is xmllint's: 0
  // only if the extracted XML is well-formed. Both tools must be on the path.
  EXPECT_EQ(std::system(("unzip -p '" + Current() + "' Formpen/datatray.xml | xmllint --noout -").c_str()), 0);

  app.LoadDataTrayDat();
  ExpectStandingFolders();
  CToolDataTrayInfo* again = Root().FindById(id);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetContent(), icu::UnicodeString(u"a\r\nb"));
  EXPECT_EQ(std::vector<int32_t>(app.m_recentDataTrayItems.begin(), app.m_recentDataTrayItems.end()),
            std::vector<int32_t>{id});
  // The next id must lie beyond those in use, or a new entry would share the id of a loaded one.
  EXPECT_GT(app.m_nNextDataTrayItemId, id);
}

TEST_F(ShellTray, ADamagedTrayFallsBackToTheLastSave) {
  app.LoadDataTrayDat();
  traytest::TrayAddItem(*Root().FindFolderByKind(1), 1, u"good");
  app.SaveDataTrayInfo();
  app.LoadDataTrayDat();
  app.SaveDataTrayInfo();  // the good tray is now also the backup
  std::string deep = "<?xml version=\"1.0\"?><d:root xmlns:d=\"" + std::string(kDataTrayNamespace) +
                     "\"><d:datatray><d:folder>";
  // With the folder opened above this makes 101 folders inside one another. The tags balance and
  // the package is a proper one, so neither the zip nor the XML syntax is what gets refused.
  for (int i = 0; i < 100; ++i) deep += "<d:folder>";
  for (int i = 0; i < 100; ++i) deep += "</d:folder>";
  deep += "</d:folder></d:datatray></d:root>";
  {
    CPWPackageWriter w;
    ASSERT_TRUE(w.Open(Current()));
    ASSERT_TRUE(w.AddBytes("Formpen/datatray.xml", deep.data(), deep.size()));
    ASSERT_TRUE(w.Close());
  }
  app.LoadDataTrayDat();
  EXPECT_EQ(out.str(), utf8(FormpenLoadString(22358)) + "\n");
  ExpectStandingFolders();
  // The default tray has no such entry, so finding it proves that the backup was read.
  EXPECT_NE(Root().FindByPath(u"テキスト/good"), nullptr);
}

TEST_F(ShellTray, MigrationFromTheOlderArchive) {
  auto old = traytest::TrayStandardTray();
  CToolDataTrayItem* a = traytest::TrayAddItem(*old->FindFolderByKind(3), 1, u"old entry");
  a->SetId(4);
  {
    // The inner scope closes the stream, so the archive is wholly on disk before the load reads
    // it.
    std::ofstream f(home.OldSettingsFolder() + "datatray.dat", std::ios::binary);
    CUXArchive ar(f);
    // These values precede the tree: the next id, 10, then a recent list of one id, 4, which is
    // the entry's own. The checks below look for both.
    ar.WriteInt(10).WriteInt(1).WriteInt(4);
    old->Serialize(ar);
    ar.Close();
  }
  app.LoadDataTrayDat();
  ExpectStandingFolders();
  EXPECT_NE(Root().FindById(4), nullptr);
  // Folders of id 0 took new ids after 10.
  EXPECT_GE(app.m_nNextDataTrayItemId, 10);
  EXPECT_EQ(std::vector<int32_t>(app.m_recentDataTrayItems.begin(), app.m_recentDataTrayItems.end()),
            std::vector<int32_t>{4});

  // A damaged archive: the default tray, nothing of the archive.
  app.SaveDataTrayInfo();
  // With the current file and its ".1" backup both gone, the older archive is the one left to
  // load.
  fs::remove(Current());
  fs::remove(Current() + ".1");
  // The length is given because the bytes contain zeros, at which a plain C string would end.
  WriteFile(home.OldSettingsFolder() + "datatray.dat", std::string("\x04\x0a\x00\x00\x00\x04\x00\x00\x00\x00\x02\x0a\x00\x04\x01\x00\x00\x00\x02\x01", 20));
  app.LoadDataTrayDat();
  ExpectStandingFolders();
  EXPECT_EQ(Root().FindById(4), nullptr);
}

}  // namespace

}  // namespace tray_shell_test
