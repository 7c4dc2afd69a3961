/*
 * Builds small trays in memory and checks the rules of the folder and item tree: finding nodes by
 * path, id and kind, changing them, showing them in a tree control and copying them. Each test
 * starts from a fresh standard tray with its four standing folders and adds nodes below them.
 * Changes go through the root, which hands back the changed node, or null when the change does not
 * apply to it. The time test replaces a clock shared by all items and has to put it back at its
 * end.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "datatray/tool_data_tray.h"
#include "seals/seal_data.h"
#include "tray_test_util.h"

using namespace traytest;
using icu::UnicodeString;

namespace {

struct TrayPathCase {
  const char16_t* path;
  const char16_t* found;  // label of the node found, null for none
};

TEST(DataTrayModel, PathsAndLookups) {
  auto root = TrayStandardTray();
  CToolDataTrayFolder* images = TrayStanding(*root, 2);
  CToolDataTrayFolder* b = TrayAddFolder(*images, u"B");
  CToolDataTrayItem* a = TrayAddItem(*b, 2, u"A");
  TrayAddItem(*TrayStanding(*root, 1), 1, u"メモ");
  EXPECT_EQ(TrayUtf8(a->GetPath()), "画像/B/A");
  EXPECT_EQ(TrayUtf8(b->GetPath()), "画像/B/");
  EXPECT_EQ(TrayUtf8(images->GetPath()), "画像/");

  // A slash at the end makes no difference, even after an item. Case counts, a path has to start
  // at a standing folder, and an empty path or a lone slash finds nothing, not the root.
  const TrayPathCase cases[] = {
      {u"画像/B/", u"B"}, {u"画像/B", u"B"}, {u"画像/B/A", u"A"}, {u"画像/B/A/", u"A"},
      {u"画像", u"画像"}, {u"", nullptr},    {u"/", nullptr},     {u"画像/b/a", nullptr},
      {u"B/A", nullptr},  {u"テキスト/メモ", u"メモ"},
  };
  for (const TrayPathCase& c : cases) {
    SCOPED_TRACE(TrayUtf8(c.path));
    CToolDataTrayInfo* n = root->FindByPath(c.path);
    if (!c.found) {
      EXPECT_EQ(n, nullptr);
    } else {
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->GetLabel(), UnicodeString(c.found));
    }
  }

  // Only items: a folder of the same id is never the answer.
  b->SetId(a->GetId() + 1000);
  EXPECT_EQ(root->FindById(b->GetId()), nullptr);
  EXPECT_EQ(root->FindById(a->GetId()), a);

  std::vector<UnicodeString> paths;
  // Kind 0 collects items of all kinds. They come in tree order: the text item is first although
  // the picture was added before it.
  EXPECT_EQ(root->CollectPaths(0, paths), 2);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(TrayUtf8(paths[0]), "テキスト/メモ");
  EXPECT_EQ(TrayUtf8(paths[1]), "画像/B/A");
  paths.clear();
  EXPECT_EQ(root->CollectPaths(1, paths), 1);
  EXPECT_EQ(root->CountKind(2), 1);
  EXPECT_EQ(root->CountKind(3), 0);
  EXPECT_EQ(root->FindFolderByKind(3)->GetLabel(), UnicodeString(u"印影"));
  // Kind 0 is the root's own kind, so the search answers with the root itself.
  EXPECT_EQ(root->FindFolderByKind(0), root.get());
}

TEST(DataTrayModel, IdsRemoveAndTimes) {
  int64_t now = 1000;
  // The clock reads the local variable by reference, so assigning to it moves the time for all
  // later changes.
  CToolDataTrayItem::SetClock([&] { return now; });
  auto root = TrayStandardTray();
  CToolDataTrayFolder* texts = TrayStanding(*root, 1);
  CToolDataTrayItem* first = TrayAddItem(*texts, 1, u"one");
  CToolDataTrayItem* second = TrayAddItem(*texts, 1, u"two");
  EXPECT_EQ(second->GetId(), first->GetId() + 1);
  CToolDataTrayFolder* sub = TrayAddFolder(*texts, u"sub");
  TrayAddItem(*sub, 1, u"inner");
  TrayAddItem(*texts, 1, u"three");

  // Memo: a folder keeps its time, an item renews it.
  EXPECT_EQ(root->ChangeMemo(sub, u"folder memo"), sub);
  // The clock stood at 1000 during this change, so a zero shows that the folder was not stamped at
  // all.
  EXPECT_EQ(sub->GetUpdated(), 0);
  now = 2000;
  EXPECT_EQ(root->ChangeMemo(first, u"m"), first);
  EXPECT_EQ(first->GetUpdated(), 2000);
  EXPECT_EQ(root->Rename(second, nullptr, u"zwei"), second);
  // A new label does not count as an update. The time stays zero until the content changes just
  // below.
  EXPECT_EQ(second->GetUpdated(), 0);
  EXPECT_EQ(root->ChangeContent(second, u"x\r\ny"), second);
  EXPECT_EQ(second->GetUpdated(), 2000);
  // A folder has no content to change, and the null result says so.
  EXPECT_EQ(root->ChangeContent(sub, u"no"), nullptr);

  // A sub-folder goes with its subtree; the others keep their order.
  EXPECT_TRUE(root->Remove(sub));
  std::vector<UnicodeString> labels;
  for (CToolDataTrayInfo* c : *texts->GetChildren()) labels.push_back(c->GetLabel());
  EXPECT_EQ(labels, (std::vector<UnicodeString>{u"one", u"zwei", u"three"}));
  EXPECT_EQ(root->FindByPath(u"テキスト/sub/inner"), nullptr);

  // Local time of a moment in 2040 with the four-digit year.
  second->SetUpdated(2208988800LL);
  // The value set is above 2147483647, so the time has to be kept and formatted in more than 32
  // bits.
  EXPECT_NE(TrayUtf8(second->GetUpdatedText()).find("2040/"), std::string::npos) << TrayUtf8(second->GetUpdatedText());
  // The function set above refers to a local variable of this test. Left in place, it would be
  // called by later tests after that variable is gone.
  CToolDataTrayItem::SetClock(nullptr);
}

TEST(DataTrayModel, TreeBindingAndReadOnly) {
  auto root = TrayStandardTray();
  CToolDataTrayFolder* images = TrayStanding(*root, 2);
  CToolDataTrayFolder* b = TrayAddFolder(*images, u"B");
  CToolDataTrayFolder* c = TrayAddFolder(*b, u"C");
  TrayAddItem(*b, 2, u"pic");
  RecordingTree tree;
  root->InsertIntoTree(nullptr, tree, 0, 0);
  const auto top = tree.TopNodes();
  ASSERT_EQ(top.size(), 4u);
  for (const auto& n : top) EXPECT_EQ(n.image, n.folder->GetKind());
  // Four standing folders plus B and C make six nodes. The item "pic" gets none.
  EXPECT_EQ(tree.nodes.size(), 6u);  // folders only
  // Folders below the standing ones share one pair of pictures, 5 and 6 when selected, where a
  // standing folder shows the picture numbered like its kind.
  EXPECT_EQ(tree.nodes.at(b->GetTreeItem()).image, 5);
  EXPECT_EQ(tree.nodes.at(b->GetTreeItem()).selected, 6);
  EXPECT_EQ(tree.nodes.at(c->GetTreeItem()).parent, b->GetTreeItem());
  EXPECT_TRUE(images->IsTopTreeItem(images->GetTreeItem(), tree));
  EXPECT_FALSE(b->IsTopTreeItem(b->GetTreeItem(), tree));

  root->Rename(c, &tree, u"C2");
  EXPECT_EQ(tree.nodes.at(c->GetTreeItem()).text, UnicodeString(u"C2"));
  // Deleting B's node takes C's with it, 6 - 2 = 4, and clears the handle in both folders. The
  // folders stay in the tray, as the lookup of "pic" at the end shows.
  EXPECT_TRUE(root->DeleteTreeItem(b->GetTreeItem(), tree));
  EXPECT_EQ(tree.nodes.size(), 4u);
  EXPECT_EQ(b->GetTreeItem(), nullptr);
  EXPECT_EQ(c->GetTreeItem(), nullptr);
  EXPECT_FALSE(root->DeleteTreeItem(nullptr, tree));

  // A kind filter shows that kind's folders alone.
  RecordingTree seals;
  root->InsertIntoTree(nullptr, seals, 3, 0);
  EXPECT_EQ(seals.nodes.size(), 1u);

  images->SetReadOnly(true);
  // The flag was set on the standing folder alone. Nodes further down answer by their ancestors,
  // here C two levels below.
  EXPECT_TRUE(c->IsReadOnly());
  EXPECT_TRUE(root->FindByPath(u"画像/B/pic")->IsReadOnly());
}

TEST(DataTrayModel, CopiesTakeNewIdsAndTheirOwnFiles) {
  auto root = TrayStandardTray();
  CToolDataTrayFolder* seals = TrayStanding(*root, 3);
  CToolDataTrayFolder* sub = TrayAddFolder(*seals, u"sub");
  CToolDataTrayItem* seal = TrayAddItem(*sub, 3, u"印");
  ASSERT_NE(seal->GetSealData(), nullptr);
  // A seal item added without a record of its own starts out as a date seal.
  EXPECT_EQ(seal->GetSealData()->m_nSealType, CSealData::kDateSeal);
  CSealData design(CSealData::kApprovalSeal);
  ASSERT_EQ(root->ChangeSealData(seal, &design, UnicodeString::fromUTF8(TrayData("red.png"))), seal);
  EXPECT_EQ(seal->GetContent(), UnicodeString(u"*"));
  EXPECT_EQ(seal->GetSealData()->m_nSealType, CSealData::kApprovalSeal);
  ASSERT_FALSE(seal->GetImageFile().isEmpty());
  ASSERT_FALSE(seal->GetThumbnailFile().isEmpty());
  // The thumbnail is a bitmap of at most 32 pixels a side.
  std::ifstream bmp(TrayUtf8(seal->GetThumbnailFile()), std::ios::binary);
  char magic[2] = {};
  bmp.read(magic, 2);
  // A Windows bitmap file starts with these two letters.
  EXPECT_EQ(std::string(magic, 2), "BM");

  CToolDataTrayFolder copy;
  // The copy takes over the children, not the folder as a child, so the seal sits directly below
  // the new folder.
  copy.CopyFrom(*sub);
  ASSERT_EQ(copy.GetChildren()->size(), 1u);
  auto* copied = static_cast<CToolDataTrayItem*>(copy.GetChildren()->front());
  EXPECT_NE(copied->GetId(), seal->GetId());
  EXPECT_EQ(copied->GetParent(), &copy);
  EXPECT_TRUE(copied->GetSealData()->IsEqual(*seal->GetSealData()));
  // The paths differ while the bytes are the same, so changing or removing one item's picture
  // leaves the other's alone.
  EXPECT_NE(copied->GetImageFile(), seal->GetImageFile());
  std::ifstream x(TrayUtf8(copied->GetImageFile()), std::ios::binary), y(TrayData("red.png"), std::ios::binary);
  std::stringstream xs, ys;
  xs << x.rdbuf();
  ys << y.rdbuf();
  EXPECT_EQ(xs.str(), ys.str());
}

}  // namespace
