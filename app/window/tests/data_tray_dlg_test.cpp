// Scripted sessions of the data tray dialog.
#include "window/data_tray_dlg.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <map>

#include "document/penwick_doc.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_text_object.h"
#include "seals/seal_data.h"
#include "view/qt_text.h"
#include "window_test_util.h"

using icu::UnicodeString;
using wintest::utf8;

namespace {

UnicodeString FromQStringForTest(const QString& s) { return UnicodeString::fromUTF8(s.toStdString()); }

std::string TrayPicture(const char* name) { return std::string(FORMPEN_SOURCE_DIR) + "/app/datatray/tests/data/" + name; }

// A root of kind 0 with the four standing folders, kinds 1 to 4. The tests find them again by
// kind, and by label in paths such as テキスト/メモ.
std::unique_ptr<CToolDataTrayFolder> TrayWithStandingFolders() {
  auto root = std::make_unique<CToolDataTrayFolder>(u"$", 0);
  const std::pair<int32_t, const char16_t*> standing[] = {{1, u"テキスト"}, {2, u"画像"}, {3, u"印影"}, {4, u"図形"}};
  for (const auto& s : standing)
    root->AddChild(static_cast<CToolDataTrayInfo*>(new CToolDataTrayFolder(s.second, s.first)));
  return root;
}

// The tray, the settings and the recorded messages belong to the fixture and not to a dialog. A
// test can therefore close one dialog and open another on the same data to see what was kept.
class TrayDialog : public ::testing::Test {
protected:
  void SetUp() override {
    wintest::Environment();
    // The numbers in names such as テキスト#1 are counted outside the dialog. Without the reset the
    // numbers a test expects would depend on the tests run before it.
    CToolDataTrayEditor::ResetNameCounters();
  }
  // Makes the dialog in the given mode with its settings and questions led to the fixture. The
  // hooks are in place before Start, which restores the folder, the column width and the sorting
  // from the settings. The answer is read when a question is asked, so a test can change it while
  // the dialog is open.
  std::unique_ptr<CToolDataTrayDlg> Open(int mode) {
    auto dlg = std::make_unique<CToolDataTrayDlg>(root.get(), mode);
    // A name not stored yet gives an empty string, which is what a first start finds; the lookup
    // also adds that empty entry to the map.
    dlg->readSetting = [this](const char* name) { return settings[name]; };
    dlg->writeSetting = [this](const char* name, const UnicodeString& v) { settings[name] = v; };
    dlg->messageBox = [this](const UnicodeString& text, CPWTrayQuestion buttons) {
      messages.push_back(utf8(text));
      questions.push_back(buttons);
      return answer;
    };
    dlg->Start();
    dlg->show();
    return dlg;
  }
  // The first column of the list's rows, from top to bottom as the list holds them.
  std::vector<std::string> ListLabels(CToolDataTrayDlg& dlg) {
    std::vector<std::string> out;
    for (int i = 0; i < dlg.List()->topLevelItemCount(); ++i)
      out.push_back(dlg.List()->topLevelItem(i)->text(0).toStdString());
    return out;
  }
  // Does nothing unless FORMPEN_TRAY_SCREENSHOTS names a folder. The folder has to exist, as
  // saving a picture does not make one, and a failed save does not fail the test.
  void Screenshot(QWidget& w, const char* name) {
    if (const char* dir = std::getenv("FORMPEN_TRAY_SCREENSHOTS"))
      w.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
  }

  std::unique_ptr<CToolDataTrayFolder> root = TrayWithStandingFolders();
  std::map<std::string, UnicodeString> settings;
  std::vector<std::string> messages;
  // Questions are answered Yes unless a test sets something else, so a delete goes through without
  // further preparation.
  CPWTrayAnswer answer = CPWTrayAnswer::kYes;
  std::vector<CPWTrayQuestion> questions;
};

TEST_F(TrayDialog, NamesCopiesAndLabels) {
  auto dlg = Open(0);
  // No object current: the figure folder opens.
  ASSERT_NE(dlg->Current(), nullptr);
  EXPECT_EQ(dlg->Current()->GetKind(), 4);
  dlg->SelectFolder(root->FindFolderByKind(1));
  EXPECT_EQ(dlg->List()->headerItem()->text(1).toStdString(), "テキスト");
  for (int i = 0; i < 3; ++i) {
    // Each new text entry is shown at once, with the text box in place of the list. OnDetails
    // switches back to the list afterwards.
    ASSERT_NE(dlg->OnNewTextItem(), nullptr);
    EXPECT_TRUE(dlg->TextBox()->isVisible());
    EXPECT_FALSE(dlg->List()->isVisible());
  }
  dlg->OnDetails();  // back to the list
  EXPECT_EQ(ListLabels(*dlg), (std::vector<std::string>{"テキスト#1", "テキスト#2", "テキスト#3"}));
  // The list came back with the last entry's row selected.
  EXPECT_EQ(dlg->SelectedEntries().size(), 1u);
  dlg->List()->clearSelection();
  dlg->List()->topLevelItem(1)->setSelected(true);
  dlg->List()->setFocus();
  // The key asks first through the message hook; the standing answer Yes then removes テキスト#2.
  QTest::keyClick(dlg->List(), Qt::Key_Delete);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "「テキスト#2」を削除します。 よろしいですか？");
  ASSERT_NE(dlg->OnNewTextItem(), nullptr);
  // The number freed by the delete is not used again: after #1, #2 and #3, with #2 deleted, the
  // next entry is #4.
  EXPECT_EQ(dlg->LabelBox()->text().toStdString(), "テキスト#4");

  // Renamed in the label box, then copied twice into its own folder.
  QTest::keyClicks(dlg->LabelBox(), "");
  dlg->LabelBox()->setText(QString::fromUtf8("メモ"));
  // Setting the text from code leaves the box unmodified, so the flag is set by hand to make it
  // look typed. The text box below gets the same treatment before CommitText.
  dlg->LabelBox()->setModified(true);
  ASSERT_TRUE(dlg->CommitLabel());
  dlg->TextBox()->setPlainText("line one\nline two");
  dlg->TextBox()->document()->setModified(true);
  dlg->CommitText();
  // The entry stores its line ends as CR LF, while the box works with a bare line feed.
  EXPECT_EQ(utf8(dlg->Current()->GetContent()), "line one\r\nline two");
  dlg->OnDetails();
  dlg->List()->clearSelection();
  for (int i = 0; i < dlg->List()->topLevelItemCount(); ++i)
    if (dlg->List()->topLevelItem(i)->text(0) == QString::fromUtf8("メモ")) dlg->List()->topLevelItem(i)->setSelected(true);
  dlg->List()->setFocus();
  // One copy serves both pastes. The first takes the name コピー～メモ; the second finds it in use and
  // becomes コピー(2)～メモ. The labels are searched for and not compared by row, so their place in the
  // list does not matter.
  QTest::keyClick(dlg->List(), Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(dlg->List(), Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(dlg->List(), Qt::Key_V, Qt::ControlModifier);
  const auto labels = ListLabels(*dlg);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "コピー～メモ"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "コピー(2)～メモ"), labels.end());

  // A 101-character label is refused; 100 are taken.
  dlg->ShowEntry(root->FindByPath(u"テキスト/メモ"));
  // The delete question from above is still recorded; clearing it makes the count below stand for
  // the refused label alone.
  messages.clear();
  dlg->LabelBox()->setText(QString(101, QChar(u'字')));
  dlg->LabelBox()->setModified(true);
  EXPECT_FALSE(dlg->CommitLabel());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "100文字以内で入力してください");
  EXPECT_TRUE(dlg->LabelError());
  // While the label is in error the entry cannot be inserted into the document either. Committing
  // a label of 100 characters lifts the error again.
  EXPECT_FALSE(dlg->InsertIntoDocument(false));
  dlg->LabelBox()->setText(QString(100, QChar(u'字')));
  EXPECT_TRUE(dlg->CommitLabel());
  EXPECT_FALSE(dlg->LabelError());
  Screenshot(*dlg, "tray_text_entry");
}

// A lies in テキスト and B in A, and both テキスト and A hold an entry named メモ, so that moving one to the
// other has to clash. The later blocks open new dialogs on the same settings to see what each mode
// gets back.
TEST_F(TrayDialog, ClashesDropsAndSettingsPerMode) {
  CToolDataTrayFolder* texts = root->FindFolderByKind(1);
  CToolDataTrayFolder* a = CToolDataTrayFolder::CreateFolder(1, u"A", true);
  texts->AddChild(static_cast<CToolDataTrayInfo*>(a));
  CToolDataTrayFolder* b = CToolDataTrayFolder::CreateFolder(1, u"B", true);
  a->AddChild(static_cast<CToolDataTrayInfo*>(b));
  for (CToolDataTrayFolder* f : {texts, a}) f->AddChild(CToolDataTrayItem::CreateItem(1, u"メモ", nullptr));
  {
    auto dlg = Open(0);
    dlg->SelectFolder(texts);
    // Cut メモ, paste where a メモ is: asked 23444; No keeps both.
    dlg->List()->topLevelItem(0)->setSelected(true);
    dlg->List()->setFocus();
    QTest::keyClick(dlg->List(), Qt::Key_X, Qt::ControlModifier);
    dlg->SelectFolder(a);
    // Changed after the cut and before the paste, as the question is asked by the paste. After No
    // the entry that was cut is still in its old folder.
    answer = CPWTrayAnswer::kNo;
    dlg->OnEditPaste();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "このフォルダに同名のアイテム「メモ」が存在しますが、上書きしてもよろしいですか？");
    EXPECT_NE(root->FindByPath(u"テキスト/メモ"), nullptr);
    // A folder dropped into its own sub-folder is refused.
    EXPECT_FALSE(dlg->DropOnFolder(a, b));
    EXPECT_EQ(b->GetParent(), a);
    dlg->SelectFolder(a);
    dlg->SortList(2, false);
    dlg->List()->setColumnWidth(0, 140);
    // Closing stores the state: the folder's path with a slash at its end, the width, the sort
    // column and the direction, where descending is 0.
    dlg->reject();
  }
  EXPECT_EQ(utf8(settings["SelectItem0"]), "テキスト/A/");
  EXPECT_EQ(utf8(settings["ColLabel"]), "140");
  EXPECT_EQ(utf8(settings["SortedCol"]), "2");
  EXPECT_EQ(utf8(settings["Ascending"]), "0");
  {
    auto dlg = Open(0);
    // Everything set in the first dialog comes back: folder A, width 140, and column 2 descending.
    EXPECT_EQ(dlg->Current(), a);
    EXPECT_EQ(dlg->List()->columnWidth(0), 140);
    EXPECT_EQ(dlg->SortColumn(), 2);
    EXPECT_FALSE(dlg->SortAscending());
  }
  {
    // Another mode keeps its own folder: images only.
    auto dlg = Open(2);
    // SelectItem2 has not been written yet, so nothing stored in mode 0 leads here: the dialog
    // opens on the image folder, the one folder at the top of its tree.
    EXPECT_EQ(dlg->Current()->GetKind(), 2);
    EXPECT_EQ(dlg->Tree()->topLevelItemCount(), 1);
    dlg->reject();
  }
  // The mode's number is part of the setting's name, so closing in mode 2 writes SelectItem2 and
  // leaves the path of mode 0 alone. The width and sort names carry no such number.
  EXPECT_EQ(utf8(settings["SelectItem2"]), "画像/");
  EXPECT_EQ(utf8(settings["SelectItem0"]), "テキスト/A/");
}

// An entry dragged from the list and dropped on a folder of the tree moves
// there, and the next click on that folder selects it: the tree is done with
// the drag once the drop is taken.
TEST_F(TrayDialog, TheFirstClickAfterADropSelectsWhatItHits) {
  CToolDataTrayFolder* texts = root->FindFolderByKind(1);
  CToolDataTrayFolder* a = CToolDataTrayFolder::CreateFolder(1, u"A", true);
  texts->AddChild(static_cast<CToolDataTrayInfo*>(a));
  CToolDataTrayInfo* memo = CToolDataTrayItem::CreateItem(1, u"メモ", nullptr);
  texts->AddChild(memo);
  auto dlg = Open(0);
  dlg->SelectFolder(texts);
  // The item's rectangle is used as a mouse position below, so the window has to be up before it
  // is measured.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  QTreeWidget* tree = dlg->Tree();
  // The folder holds its tree row as an untyped pointer, which has a value once the dialog has
  // built its tree.
  auto* target = static_cast<QTreeWidgetItem*>(a->GetTreeItem());
  ASSERT_NE(target, nullptr);
  // Scrolled into view first, so that the centre taken next lies inside the viewport, where the
  // events are sent.
  tree->scrollToItem(target);
  const QPoint at = tree->visualItemRect(target).center();
  // The list's drag takes its rows as its start does; the tree sees the drag go over it and end.
  dlg->List()->topLevelItem(0)->setSelected(true);
  // The cut is what tells the drop which entry to move. The mime data below just says that the
  // drag came from the list and does not name the entry.
  dlg->Editor().Cut({memo});
  QMimeData mime;
  mime.setData("application/x-formpen-tray-entries", "list");
  // Enter, move and drop are sent straight to the viewport in the order a real drag gives them, as
  // no system drag runs here. The move has to be accepted, or a real drag would not be allowed to
  // drop at this place.
  QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &enter);
  QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &move);
  ASSERT_TRUE(move.isAccepted());
  QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &drop);
  // Moved: a node of its own in the folder.
  EXPECT_NE(root->FindByPath(u"テキスト/A/メモ"), nullptr);
  EXPECT_EQ(root->FindByPath(u"テキスト/メモ"), nullptr);
  // The drop alone does not change the current folder. That makes the click below a real test: it
  // has to bring the dialog from テキスト to A.
  EXPECT_EQ(dlg->Current(), texts);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(dlg->Current(), a);
  EXPECT_EQ(tree->currentItem(), target);
  EXPECT_TRUE(target->isSelected());
  EXPECT_EQ(ListLabels(*dlg), std::vector<std::string>{"メモ"});
}

TEST_F(TrayDialog, PicturesSealsAndFiguresShowTheirSummary) {
  CToolDataTrayFolder* images = root->FindFolderByKind(2);
  // The three entries are put into the tray before the dialog opens, so it has to build its list,
  // preview and grid from stored data and not from its own commands.
  CToolDataTrayItem* picture =
      CToolDataTrayItem::CreateItem(2, u"赤", CPenwickDoc::NewPWObject3(false, RECT{0, 0, 1440, 960}, PWOBJ_IMAGE, 0, 0, {}, 0));
  images->AddChild(picture);
  root->ChangeImageFile(picture, UnicodeString::fromUTF8(TrayPicture("red.png")), nullptr);
  // The content * stands for a picture the entry carries itself, in place of a file path. The
  // image box shows it as it is and does not let it be edited.
  root->ChangeContent(picture, u"*");

  CToolDataTrayItem* seal =
      CToolDataTrayItem::CreateItem(3, u"印", CPenwickDoc::NewPWObject3(false, RECT{0, 0, 567, 567}, PWOBJ_SEAL, 0, 0, {}, 0));
  root->FindFolderByKind(3)->AddChild(seal);
  CSealData design(CSealData::kImageSeal);
  root->ChangeSealData(seal, &design, UnicodeString::fromUTF8(TrayPicture("blue.png")));

  auto* group = static_cast<CPWGroupObject*>(CPenwickDoc::NewPWObject3(false, RECT{0, 0, 2000, 1000}, PWOBJ_GROUP, 0, 0, {}, 0));
  group->AddMember(CPenwickDoc::NewPWObject3(false, RECT{0, 0, 100, 100}, PWOBJ_RECT, 0, 0, {}, 0));
  group->AddMember(CPenwickDoc::NewPWObject3(false, RECT{0, 0, 100, 100}, PWOBJ_ELLIPSE, 0, 0, {}, 0));
  CToolDataTrayItem* figure = CToolDataTrayItem::CreateItem(4, u"図", group);
  // The entry is marked by hand as made of several objects. The grid then calls it 複合 and gives 2
  // for the rectangle and the ellipse in the group.
  figure->SetMultiObject(true);
  root->FindFolderByKind(4)->AddChild(figure);

  auto dlg = Open(0);
  dlg->SelectFolder(images);
  ASSERT_EQ(dlg->List()->topLevelItemCount(), 1);
  EXPECT_EQ(dlg->List()->headerItem()->text(1).toStdString(), "イメージ");
  EXPECT_FALSE(dlg->List()->topLevelItem(0)->icon(1).isNull());
  Screenshot(*dlg, "tray_image_list");
  dlg->ShowEntry(picture);
  EXPECT_EQ(dlg->ImageBox()->text().toStdString(), "*");
  EXPECT_TRUE(dlg->ImageBox()->isReadOnly());
  ASSERT_NE(dlg->Preview()->pixmap().toImage().width(), 0);
  auto gridText = [&](unsigned id) -> std::string {
    // The search goes down into child rows by calling itself, which a plain auto lambda cannot do
    // by its own name; hence the std::function captured by reference.
    std::function<QTreeWidgetItem*(QTreeWidgetItem*)> find = [&](QTreeWidgetItem* item) -> QTreeWidgetItem* {
      if (item->data(0, Qt::UserRole).toUInt() == id) return item;
      for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem* f = find(item->child(i))) return f;
      return nullptr;
    };
    for (int i = 0; i < dlg->PropertyGrid()->topLevelItemCount(); ++i)
      if (QTreeWidgetItem* f = find(dlg->PropertyGrid()->topLevelItem(i))) return f->text(1).toStdString();
    return "<none>";
  };
  EXPECT_EQ(gridText(40201), "PNG");
  EXPECT_EQ(gridText(40203), "6");
  Screenshot(*dlg, "tray_image_entry");
  dlg->ShowEntry(seal);
  EXPECT_EQ(gridText(40205), "ステンシル");
  dlg->ShowEntry(figure);
  EXPECT_EQ(gridText(40200), "複合");
  EXPECT_EQ(gridText(40206), "2");
  Screenshot(*dlg, "tray_figure_entry");

  // A standing folder is not deleted.
  dlg->SelectFolder(images);
  dlg->Tree()->setFocus();
  messages.clear();
  // The answer is still Yes here, so it is the refusal that keeps the folder and not a declined
  // question.
  dlg->OnDelete();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "フォルダ「画像」は、削除することが出来ません。");
  EXPECT_NE(root->FindFolderByKind(2), nullptr);
}

TEST_F(TrayDialog, RegistrationAndPictureChanges) {
  // Held by the test and declared outside the block, so the object registered lives longer than
  // the dialog that is given a pointer to it.
  std::unique_ptr<CPWObject> text(CPenwickDoc::NewPWObject3(false, RECT{0, 0, 1000, 500}, PWOBJ_TEXT, 0, 0, {}, 0));
  static_cast<CPWTextObject*>(text.get())->SetText(u"登録", false);
  {
    // Made by hand and not through Open, because the object to register has to be set before
    // Start, which turns it into an entry and shows it.
    auto dlg = std::make_unique<CToolDataTrayDlg>(root.get(), 1);
    dlg->readSetting = [this](const char* name) { return settings[name]; };
    dlg->writeSetting = [this](const char* name, const UnicodeString& v) { settings[name] = v; };
    dlg->SetRegistration(text.get(), false);
    dlg->Start();
    dlg->show();
    ASSERT_NE(dlg->Current(), nullptr);
    EXPECT_TRUE(dlg->Current()->IsItem());
    // The text object goes to the folder of kind 1 and takes the first number, since SetUp reset
    // the counters.
    EXPECT_EQ(utf8(dlg->Current()->GetPath()), "テキスト/テキスト#1");
    EXPECT_EQ(dlg->TextBox()->toPlainText().toStdString(), "登録");
    EXPECT_TRUE(dlg->LabelBox()->hasSelectedText() || !dlg->LabelBox()->text().isEmpty());
  }

  // An image whose picture is its own asks before a file replaces it.
  CToolDataTrayItem* picture = CToolDataTrayItem::CreateItem(2, u"赤", nullptr);
  root->FindFolderByKind(2)->AddChild(picture);
  root->ChangeImageFile(picture, UnicodeString::fromUTF8(TrayPicture("red.png")), nullptr);
  root->ChangeContent(picture, u"*");
  auto dlg = Open(0);
  dlg->ShowEntry(picture);
  const QString blue = QString::fromStdString(TrayPicture("blue.png"));
  // Yes/No/Cancel: No and Cancel both keep the entry's own picture.
  for (CPWTrayAnswer declined : {CPWTrayAnswer::kNo, CPWTrayAnswer::kCancel}) {
    messages.clear();
    // Both records start empty in each round, so that the one message and questions[0] belong to
    // the answer being tried.
    questions.clear();
    answer = declined;
    dlg->ImageBox()->setText(blue);
    dlg->OnChangeImageFile();
    ASSERT_EQ(messages.size(), 1u);
    // Finding the text at position 0 means that the message starts with it; what follows is left
    // open.
    EXPECT_EQ(messages[0].rfind("元の画像を削除して次のファイルに置き換えます。", 0), 0u);
    EXPECT_EQ(questions[0], CPWTrayQuestion::kYesNoCancel);
    // Declining puts the * back into the box as well, so the box does not go on showing a path the
    // entry never took.
    EXPECT_EQ(dlg->ImageBox()->text().toStdString(), "*");
    EXPECT_EQ(picture->GetContent(), UnicodeString(u"*"));
  }
  answer = CPWTrayAnswer::kYes;
  dlg->ImageBox()->setText(blue);
  dlg->OnChangeImageFile();
  // After Yes the content is the path of the file and no longer *, and the preview is drawn from
  // the new picture.
  EXPECT_EQ(picture->GetContent(), FromQStringForTest(blue));
  EXPECT_EQ(dlg->Preview()->pixmap().toImage().pixelColor(dlg->Preview()->pixmap().width() / 2, 2).blue(), 255);

  // A new image entry from a chosen file; cancelling makes none.
  dlg->SelectFolder(root->FindFolderByKind(2));
  // An empty path is how the chooser reports a cancel. The attempt uses up no number either: the
  // entry made next is still called 画像#1.
  dlg->chooseImageFile = [] { return UnicodeString(); };
  EXPECT_EQ(dlg->OnNewImageItem(), nullptr);
  dlg->chooseImageFile = [&] { return FromQStringForTest(blue); };
  CToolDataTrayItem* made = dlg->OnNewImageItem();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(utf8(made->GetLabel()), "画像#1");
  EXPECT_FALSE(made->GetImageFile().isEmpty());
}

}  // namespace
