/*
 * Tests the tray editor's work on a tree of folders and entries: default names, copying, cutting
 * and pasting, label checks, drops and deletion. Each test gets a new standard tray and an editor
 * working on it, changes the tree through the editor and then looks at labels, parents and paths.
 * The editor's questions go to a callback that records the text and returns a preset answer, so
 * the tests run without a dialog and can check exactly what was asked.
 */
#include "datatray/tray_editor.h"

#include <gtest/gtest.h>

#include "foundation/resource_strings.h"
#include "tray_test_util.h"

using namespace traytest;
using icu::UnicodeString;

namespace {

class TrayEditor : public ::testing::Test {
protected:
  void SetUp() override {
    // The name counters belong to the class, not to one editor. Without the reset, the numbers a
    // test expects would depend on the tests run before it.
    CToolDataTrayEditor::ResetNameCounters();
    editor.ask = [this](const UnicodeString& text, CPWTrayQuestion) {
      asked.push_back(TrayUtf8(text));
      return answer;
    };
  }
  std::vector<UnicodeString> Labels(CToolDataTrayFolder* f) {
    std::vector<UnicodeString> out;
    for (CToolDataTrayInfo* c : *f->GetChildren()) out.push_back(c->GetLabel());
    return out;
  }
  std::unique_ptr<CToolDataTrayFolder> root = TrayStandardTray();
  // Members are initialized in the order they are declared, so root has to stand before the editor
  // and the texts pointer, which both use it.
  CToolDataTrayEditor editor{root.get()};
  CToolDataTrayFolder* texts = TrayStanding(*root, 1);
  std::vector<std::string> asked;
  CPWTrayAnswer answer = CPWTrayAnswer::kYes;
};

TEST_F(TrayEditor, DefaultNamesNeverGoBack) {
  for (int i = 0; i < 3; ++i) editor.AddNewItem(1, texts);
  EXPECT_EQ(Labels(texts), (std::vector<UnicodeString>{u"テキスト#1", u"テキスト#2", u"テキスト#3"}));
  ASSERT_TRUE(editor.Delete(root->FindByPath(u"テキスト/テキスト#2")));
  // Deleting number 2 doesn't free its number, so the next entry is number 4. The target here is
  // an entry, not a folder, and the new one lands beside it, as the parent check below shows.
  CToolDataTrayItem* fourth = editor.AddNewItem(1, texts->GetChildren()->front());
  EXPECT_EQ(fourth->GetLabel(), UnicodeString(u"テキスト#4"));
  // Folder counters are their own; a held label is passed over.
  TrayAddItem(*TrayStanding(*root, 2), 2, u"画像#1");
  // The folder counter starts at 1, but the entry "テキスト#1" already holds that label, so the folder
  // gets 2. That label is free because the entry that had it was deleted above.
  EXPECT_EQ(editor.AddNewFolder(texts)->GetLabel(), UnicodeString(u"テキスト#2"));
  EXPECT_EQ(editor.AddNewItem(2, texts)->GetLabel(), UnicodeString(u"画像#2"));
  EXPECT_EQ(fourth->GetParent(), texts);
  // An image entry from the text folder lands in the image folder.
  EXPECT_EQ(root->FindByPath(u"画像/画像#2")->GetKind(), 2);
  ASSERT_NE(root->FindByPath(u"画像/画像#2")->GetObject(), nullptr);
}

TEST_F(TrayEditor, CopyLabelsAndCutPaste) {
  CToolDataTrayItem* memo = TrayAddItem(*texts, 1, u"メモ");
  memo->SetReadOnly(true);
  editor.Copy({memo});
  auto first = editor.Paste(texts);
  auto second = editor.Paste(texts);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  // The prefix is numbered from the second copy on. Copies also get an id of their own and lose
  // the read-only mark.
  EXPECT_EQ(first[0]->GetLabel(), UnicodeString(u"コピー～メモ"));
  EXPECT_EQ(second[0]->GetLabel(), UnicodeString(u"コピー(2)～メモ"));
  EXPECT_FALSE(first[0]->IsReadOnly());
  EXPECT_NE(first[0]->GetId(), memo->GetId());
  EXPECT_EQ(editor.GetClipboard().size(), 1u);  // a copy stays on the clipboard

  // Cut and paste into its own folder changes nothing.
  memo->SetReadOnly(false);
  editor.Cut({memo});
  EXPECT_TRUE(editor.Paste(texts).empty());
  // The three are the original and the two copies pasted before.
  EXPECT_EQ(Labels(texts).size(), 3u);
  EXPECT_TRUE(asked.empty());
}

TEST_F(TrayEditor, MovingOntoTheSameLabelAsks) {
  CToolDataTrayFolder* other = TrayAddFolder(*texts, u"other");
  TrayAddItem(*other, 1, u"メモ");
  // The same clash is run with both answers. The first round deletes its entry at the end, so the
  // second starts with the same tree.
  for (CPWTrayAnswer a : {CPWTrayAnswer::kNo, CPWTrayAnswer::kYes}) {
    SCOPED_TRACE(a == CPWTrayAnswer::kNo ? "no" : "yes");
    CToolDataTrayItem* memo = TrayAddItem(*texts, 1, u"メモ");
    answer = a;
    asked.clear();
    editor.Cut({memo});
    auto moved = editor.Paste(other);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], TrayUtf8(FormatTrayMessage(23444, {u"メモ"})));
    // Compared with the literal text as well, so that a wrong resource string can't pass by being
    // wrong on both sides.
    EXPECT_EQ(asked[0], "このフォルダに同名のアイテム「メモ」が存在しますが、上書きしてもよろしいですか？");
    // The clipboard is emptied whether the move was accepted or refused.
    EXPECT_TRUE(editor.GetClipboard().empty());
    if (a == CPWTrayAnswer::kNo) {
      EXPECT_TRUE(moved.empty());
      EXPECT_NE(root->FindByPath(u"テキスト/メモ"), nullptr);
      EXPECT_NE(root->FindByPath(u"テキスト/other/メモ"), nullptr);
      ASSERT_TRUE(editor.Delete(memo));
    } else {
      ASSERT_EQ(moved.size(), 1u);
      EXPECT_EQ(root->FindByPath(u"テキスト/メモ"), nullptr);
      // One label is left: the moved entry has replaced the old one and doesn't stand beside it.
      EXPECT_EQ(Labels(other), std::vector<UnicodeString>{u"メモ"});
      EXPECT_EQ(other->GetChildren()->front(), moved[0]);
    }
  }
  // An entry onto a folder of its label, and a folder onto an entry: told, not moved.
  CToolDataTrayItem* named = TrayAddItem(*TrayStanding(*root, 1), 1, u"same");
  CToolDataTrayFolder* deeper = TrayAddFolder(*other, u"deeper");
  CToolDataTrayFolder* sameFolder = TrayAddFolder(*deeper, u"same");
  TrayAddItem(*other, 1, u"deeper2");
  CToolDataTrayFolder* movable = TrayAddFolder(*texts, u"deeper2");
  asked.clear();
  // With an entry on one side and a folder on the other, overwriting isn't offered. The callback
  // gets a message, and its preset answer of yes makes no difference.
  EXPECT_EQ(editor.MoveOrCopyEntry(named, deeper, false), nullptr);
  EXPECT_EQ(editor.MoveOrCopyEntry(movable, other, false), nullptr);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "このフォルダに同名のフォルダ「same」が存在するため、移動できませんでした。");
  EXPECT_EQ(asked[1], "このフォルダに同名のアイテム「deeper2」が存在するため、移動できませんでした。");
  EXPECT_EQ(sameFolder->GetParent(), deeper);
  EXPECT_EQ(named->GetParent(), texts);
}

TEST_F(TrayEditor, LabelRules) {
  CToolDataTrayItem* a = TrayAddItem(*texts, 1, u"a");
  TrayAddItem(*texts, 1, u"b");
  UnicodeString hundred, hundredOne;
  for (int i = 0; i < 100; ++i) hundred += u"字";
  hundredOne = hundred + u"字";
  struct Case {
    UnicodeString text;
    unsigned message;
  } cases[] = {{u"a", 0}, {u"c", 0}, {u"b", 22343}, {u"", 22343}, {hundred, 0}, {hundredOne, 22359}};
  for (const Case& c : cases) {
    SCOPED_TRACE(TrayUtf8(c.text));
    EXPECT_EQ(editor.CheckLabel(c.text, a), c.message);
  }
  EXPECT_EQ(TrayUtf8(CToolDataTrayEditor::LabelMessage(22359)), "100文字以内で入力してください");
  EXPECT_EQ(TrayUtf8(CToolDataTrayEditor::LabelMessage(22343)),
            "既に同じラベルが存在するかラベル名が不正です。\r\n別の名前で登録してください。");
}

TEST_F(TrayEditor, DropsAndDeletes) {
  CToolDataTrayFolder* a = TrayAddFolder(*texts, u"A");
  CToolDataTrayFolder* b = TrayAddFolder(*a, u"B");
  CToolDataTrayFolder* c = TrayAddFolder(*b, u"C");
  CToolDataTrayFolder* elsewhere = TrayAddFolder(*texts, u"E");
  // A folder can't be dropped on itself or on anything inside it, as that would cut the branch off
  // from the tree. Its present parent is refused too, since nothing would change.
  EXPECT_TRUE(CToolDataTrayEditor::IsDropRefused(a, a));
  EXPECT_TRUE(CToolDataTrayEditor::IsDropRefused(a, b));
  EXPECT_TRUE(CToolDataTrayEditor::IsDropRefused(a, c));
  EXPECT_TRUE(CToolDataTrayEditor::IsDropRefused(a, texts));  // its own parent
  EXPECT_EQ(editor.DropFolder(a, c), nullptr);
  EXPECT_EQ(c->GetParent(), b);
  EXPECT_FALSE(CToolDataTrayEditor::IsDropRefused(a, elsewhere));
  // The folder comes from the text branch, and the standing folder of another kind is no target
  // for it.
  EXPECT_FALSE(CToolDataTrayEditor::IsDropTarget(a, TrayStanding(*root, 2)));
  CToolDataTrayInfo* moved = editor.DropFolder(a, elsewhere);
  ASSERT_NE(moved, nullptr);
  // The whole branch moves with its folder. Folders are looked up with a slash at the end of the
  // path, entries without one.
  EXPECT_NE(root->FindByPath(u"テキスト/E/A/B/C/"), nullptr);
  EXPECT_EQ(root->FindByPath(u"テキスト/A/"), nullptr);

  // Standing folders stay; deleting an entry on the clipboard empties it.
  EXPECT_FALSE(editor.Delete(texts));
  CToolDataTrayItem* x = TrayAddItem(*texts, 1, u"x");
  CToolDataTrayItem* y = TrayAddItem(*texts, 1, u"y");
  editor.Copy({x, y});
  EXPECT_TRUE(editor.Delete(x));
  // Deleting x empties the whole clipboard, although y is still in the tree.
  EXPECT_TRUE(editor.GetClipboard().empty());
  // A list drop moves the clipboard's entries.
  editor.Cut({y});
  ASSERT_EQ(editor.DropEntries(elsewhere).size(), 1u);
  EXPECT_NE(root->FindByPath(u"テキスト/E/y"), nullptr);
  EXPECT_TRUE(editor.GetClipboard().empty());
}

}  // namespace
