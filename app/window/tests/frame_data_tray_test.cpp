// The data tray commands in the main window: the tray dialog over the
// application's tray, seal entries through the seal designer, the context
// menu's entries, and the dialogs' context help.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <QToolButton>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/command_dialogs.h"
#include "commands/data_tray_insert.h"
#include "datatray/tool_data_tray.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "foundation/resource_strings.h"
#include "fptest/full_disk.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_text_object.h"
#include "seals/seal_data.h"
#include "datatray/tray_package.h"
#include "shell/penwick_app.h"
#include "uicommon/qxm_resource.h"
#include "view/penwick_view.h"
#include "window/child_frame.h"
#include "window/command_dlgs.h"
#include "window/context_help.h"
#include "window/data_source_dlg.h"
#include "window/data_tray_dlg.h"
#include "window/formula_dlg.h"
#include "window/frame_dialogs.h"
#include "window/insert_page_dlg.h"
#include "window/main_frame.h"
#include "window/seal_sheet.h"
#include "window/set_paper_dlg.h"
#include "window/text_format_dlg.h"
#include "window_test_util.h"

namespace frame_data_tray_test {

using icu::UnicodeString;
using wintest::utf8;

namespace {

std::string TrayTestData(const char* name) { return std::string(FORMPEN_SOURCE_DIR) + "/app/datatray/tests/data/" + name; }

// Reads a whole file as raw bytes for comparing. A file that cannot be opened gives an empty
// string, so the tests that expect content also check for a size or a known text.
std::string TrayTestBytes(const UnicodeString& path) {
  std::ifstream in(utf8(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A root of kind 0 with the four standing folders: 1 text, 2 pictures, 3 seals, 4 figures. The
// tests look the folders up by these numbers, and the same numbers come back from GetKind() of the
// entries inside them.
std::unique_ptr<CToolDataTrayFolder> TrayTestStandingFolders() {
  auto root = std::make_unique<CToolDataTrayFolder>(u"$", 0);
  const std::pair<int32_t, const char16_t*> standing[] = {{1, u"テキスト"}, {2, u"画像"}, {3, u"印影"}, {4, u"図形"}};
  for (const auto& s : standing)
    root->AddChild(static_cast<CToolDataTrayInfo*>(new CToolDataTrayFolder(s.second, s.first)));
  return root;
}

// Saves a picture of the widget when the variable names a folder; otherwise it does nothing.
void TrayTestShot(QWidget& w, const char* name) {
  if (const char* dir = std::getenv("FORMPEN_TRAY_SCREENSHOTS")) w.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// The designer's answer: the picture copied where it is told, and the seal.
CPWScriptedDialogs::Answer TrayTestDesign(const std::string& picture, int32_t sealType, CPWSealDesignRequest* seen) {
  // The path and type are copied into the function, because it runs later, when the dialog asks
  // for a design. The pointer seen is kept as it is, so its target must live until the answer has
  // been used.
  CPWScriptedDialogs::Answer a;
  a.design = [picture, sealType, seen](CPWSealDesignRequest& request) {
    // The request is copied before the answer is filled in, so the test sees what the tray asked
    // for, without the result.
    if (seen) *seen = request;
    // The tray chooses the path and the designer writes the picture there, so this writes to the
    // request's path instead of handing back one of its own.
    std::ofstream(utf8(request.imagePath), std::ios::binary) << TrayTestBytes(UnicodeString::fromUTF8(picture));
    request.result = std::make_shared<CSealData>(sealType);
  };
  return a;
}

// Installs scripted command dialogs for the length of a test. A test queues answers in the order
// in which the dialogs will ask, and reads the messages collected.
class TrayWindow : public ::testing::Test {
protected:
  void SetUp() override {
    wintest::Environment();
    // New entries are numbered by counters that live on between dialogs. Resetting them makes the
    // first label end in #1 whichever tests ran before.
    CToolDataTrayEditor::ResetNameCounters();
    previousDialogs = &GetCommandDialogs();
    SetCommandDialogs(&dialogs);
  }
  // The scripted dialogs are a member and go with the fixture, so the global pointer must be put
  // back first. TearDown also runs when an ASSERT ended the test early.
  void TearDown() override { SetCommandDialogs(previousDialogs); }
  CPWScriptedDialogs dialogs;
  CPWCommandDialogs* previousDialogs = nullptr;
};

TEST_F(TrayWindow, SealEntriesAreMadeAndChangedInTheDesigner) {
  auto root = TrayTestStandingFolders();
  std::vector<std::string> messages;
  CPWTrayAnswer answer = CPWTrayAnswer::kNo;
  // The dialog writes its settings when it goes, so they outlive it.
  std::map<std::string, UnicodeString> settings;
  CToolDataTrayDlg dlg(root.get(), 0);
  // operator[] makes an empty string for a name not written yet, so the first read of a setting
  // finds it empty.
  dlg.readSetting = [&](const char* name) { return settings[name]; };
  dlg.writeSetting = [&](const char* name, const UnicodeString& v) { settings[name] = v; };
  std::vector<CPWTrayQuestion> questions;
  // The reply is captured by reference: the test sets answer before a step and the next question
  // gets it. Text and button set are kept in step, so messages[0] goes with questions[0].
  dlg.messageBox = [&](const UnicodeString& text, CPWTrayQuestion buttons) {
    messages.push_back(utf8(text));
    questions.push_back(buttons);
    return answer;
  };
  dlg.Start();
  dlg.show();
  dlg.SelectFolder(root->FindFolderByKind(3));

  // Cancelled, or OK without a seal: nothing is made.
  dialogs.answers.push_back(CPWScriptedDialogs::Cancel());
  EXPECT_EQ(dlg.OnNewSealItem(), nullptr);
  dialogs.answers.push_back(CPWScriptedDialogs::Answer());
  EXPECT_EQ(dlg.OnNewSealItem(), nullptr);
  // Neither a cancelled designer nor one closed without a seal may leave an empty entry behind.
  EXPECT_TRUE(root->FindFolderByKind(3)->GetChildren()->empty());

  // The seal folder's new-item button runs the designer ("印影作成").
  CPWSealDesignRequest seen;
  dialogs.answers.push_back(TrayTestDesign(TrayTestData("blue.png"), CSealData::kApprovalSeal, &seen));
  dlg.NewItemButton()->click();
  EXPECT_EQ(seen.captionId, 23156u);
  // A new entry has no seal to start from; when an entry is changed, initial is set.
  EXPECT_EQ(seen.initial, nullptr);
  EXPECT_TRUE(utf8(seen.imagePath).ends_with(".img"));
  ASSERT_EQ(root->FindFolderByKind(3)->GetChildren()->size(), 1u);
  auto* seal = dynamic_cast<CToolDataTrayItem*>(root->FindFolderByKind(3)->GetChildren()->front());
  ASSERT_NE(seal, nullptr);
  EXPECT_EQ(dlg.Current(), seal);
  EXPECT_EQ(utf8(seal->GetLabel()), "印影#1");
  // The content is just "*"; the picture itself is reached through GetImageFile(), and the seal
  // through GetSealData().
  EXPECT_EQ(seal->GetContent(), UnicodeString(u"*"));
  ASSERT_NE(seal->GetSealData(), nullptr);
  EXPECT_EQ(seal->GetSealData()->m_nSealType, CSealData::kApprovalSeal);
  EXPECT_EQ(TrayTestBytes(seal->GetImageFile()), TrayTestBytes(UnicodeString::fromUTF8(TrayTestData("blue.png"))));
  // For a seal the button that opens the designer is there in place of the picture's file box.
  EXPECT_TRUE(dlg.ChangeSealButton()->isVisible());
  EXPECT_FALSE(dlg.ImageBox()->isVisible());
  EXPECT_FALSE(dlg.Preview()->pixmap().isNull());
  TrayTestShot(dlg, "tray_seal_entry");

  // Changing: the designer starts from the entry's seal and picture.
  dialogs.answers.push_back(TrayTestDesign(TrayTestData("red.png"), CSealData::kApprovalSeal, &seen));
  EXPECT_FALSE(dlg.OnChangeSeal());  // the same seal: no question, nothing changes
  // The designer did write red.png this time, yet nothing was taken over: the seal that came back
  // has the same type and data as the entry's own. That is why the entry must still hold the bytes
  // of blue.png below.
  EXPECT_EQ(utf8(seen.caption), "印影変更「印影#1」");
  ASSERT_NE(seen.initial, nullptr);
  EXPECT_EQ(seen.initial->m_nSealType, CSealData::kApprovalSeal);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(TrayTestBytes(seal->GetImageFile()), TrayTestBytes(UnicodeString::fromUTF8(TrayTestData("blue.png"))));

  // A different seal type makes it a real change, so now the question comes. Cancelling it must
  // keep the old seal.
  dialogs.answers.push_back(TrayTestDesign(TrayTestData("red.png"), CSealData::kImageSeal, nullptr));
  answer = CPWTrayAnswer::kCancel;
  EXPECT_FALSE(dlg.OnChangeSeal());  // declined
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("変更された印影データに置き換えます。", 0), 0u);
  EXPECT_EQ(questions[0], CPWTrayQuestion::kYesNoCancel);
  EXPECT_EQ(seal->GetSealData()->m_nSealType, CSealData::kApprovalSeal);

  answer = CPWTrayAnswer::kYes;
  dialogs.answers.push_back(TrayTestDesign(TrayTestData("red.png"), CSealData::kImageSeal, nullptr));
  // A click on a disabled button does nothing and would look like a failed change, so the state is
  // asserted first.
  ASSERT_TRUE(dlg.ChangeSealButton()->isEnabled());
  QTest::mouseClick(dlg.ChangeSealButton(), Qt::LeftButton);
  EXPECT_EQ(seal->GetSealData()->m_nSealType, CSealData::kImageSeal);
  EXPECT_EQ(TrayTestBytes(seal->GetImageFile()), TrayTestBytes(UnicodeString::fromUTF8(TrayTestData("red.png"))));

  // A read-only seal cannot be changed.
  seal->SetReadOnly(true);
  dlg.ShowEntry(seal);
  EXPECT_FALSE(dlg.ChangeSealButton()->isEnabled());
  // The list view shows no seal button.
  dlg.OnDetails();
  EXPECT_FALSE(dlg.ChangeSealButton()->isVisible());
}

TEST_F(TrayWindow, ANewSealEntryIsDesignedInTheSealDesigner) {
  // The real designer, driven by keys: a 43 mm date seal.
  CPWFrameDialogs frameDialogs(nullptr, dialogs);
  // This replaces the fixture's scripted dialogs with an object on the stack. The last line of the
  // test puts them back, so the global pointer does not outlast frameDialogs.
  SetCommandDialogs(&frameDialogs);
  bool shown = false;
  // Runs when the frame's dialogs open one of theirs. An ASSERT in here leaves just the lambda, so
  // shown is set after the type check and asserted again outside.
  frameDialogs.m_opened = [&](QDialog& dialog) {
    auto* sheet = dynamic_cast<CSealSheet*>(&dialog);
    ASSERT_NE(sheet, nullptr);
    shown = true;
    sheet->show();
    EXPECT_EQ(sheet->windowTitle(), QString::fromUtf8("印影作成"));
    auto* width = sheet->DatePage()->findChild<QLineEdit*>("1047");
    ASSERT_NE(width, nullptr);
    // The box already holds a width; with all of it selected the typed 43 replaces it instead of
    // being added to it.
    width->selectAll();
    QTest::keyClicks(width, "43");
    TrayTestShot(*sheet, "tray_seal_designer");
    QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
  };
  auto root = TrayTestStandingFolders();
  // The dialog is opened for kind 3, the seals, so no folder has to be selected before the new
  // entry is made.
  CToolDataTrayDlg dlg(root.get(), 3);
  dlg.readSetting = [](const char*) { return UnicodeString(); };
  dlg.writeSetting = [](const char*, const UnicodeString&) {};
  dlg.Start();
  dlg.show();
  CToolDataTrayItem* seal = dlg.OnNewSealItem();
  ASSERT_TRUE(shown);
  ASSERT_NE(seal, nullptr);
  ASSERT_NE(seal->GetSealData(), nullptr);
  EXPECT_EQ(seal->GetSealData()->m_nSealType, CSealData::kDateSeal);
  // The size is kept with its unit and converted to millimetres here, so it is compared with a
  // small tolerance and not for equality.
  EXPECT_NEAR(seal->GetSealData()->m_Size.width.GetValue().getRealValue(QXCommonNS::QXUnitMm), 43.0, 1e-4);
  // The picture is drawn by the designer, so there are no bytes to compare with; the size only
  // shows that something was really written.
  EXPECT_GT(TrayTestBytes(seal->GetImageFile()).size(), 100u);
  EXPECT_FALSE(dlg.Preview()->pixmap().isNull());
  TrayTestShot(dlg, "tray_designed_seal");
  SetCommandDialogs(&dialogs);
}

// The frame with an application whose tray is given, and a document.
struct TrayFrame {
  // The frame is built with a pointer to the application, so the application is declared before it
  // and the destructor lets the frame go first.
  CPenwickApp app;
  std::unique_ptr<CMainFrame> frame;
  CPenwickDoc* doc = nullptr;
  bool previousMainWindow = false;
  std::vector<std::string> runs;  // caption and mode of each dialog shown
  // Called while the tray dialog is on the screen, before it is closed. A test puts here what a
  // person would do in the dialog, and changes it between commands.
  std::function<void(CToolDataTrayDlg&)> during;

  std::string settings;  // a folder of its own: the tray is written at each change

  TrayFrame() {
    char tmpl[] = "/tmp/tray frame XXXXXX";
    settings = ::mkdtemp(tmpl);
    // The folder is given with its closing slash; the tray's file is then found as datatray.dat
    // directly below it.
    app.m_strSettingsFolder = UnicodeString::fromUTF8(settings + "/");
    app.m_strOldSettingsFolder = UnicodeString::fromUTF8(settings + "/old/");
    // A tray that is already there is used as it is. The tests of the first use reset it, so that
    // the application has to read or make one.
    app.m_pDataTrayRoot = TrayTestStandingFolders();
    previousMainWindow = GetAppContext().hasMainWindow;
    GetAppContext().hasMainWindow = true;
    frame = std::make_unique<CMainFrame>(&app);
    EXPECT_TRUE(frame->Create());
    frame->show();
    doc = frame->OpenDocumentFile(UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx"));
    // Stands in for the modal run. The title and the kind of the current entry are noted before
    // during acts, so a run reads "データトレー|4" for a figure, or ends in -1 when nothing is current.
    // Closing with reject() means that whatever a test finds changed was done by the dialog's own
    // buttons and not by an OK.
    frame->m_runDataTrayDialog = [this](CToolDataTrayDlg& dialog) {
      dialog.show();
      runs.push_back(dialog.windowTitle().toStdString() + "|" + std::to_string(dialog.Current() ? dialog.Current()->GetKind() : -1));
      if (during) during(dialog);
      dialog.reject();
    };
    QTest::qWait(0);
  }
  ~TrayFrame() {
    // The application is still alive here, as a member it goes after this body. The settings
    // folder is removed only once the frame no longer needs it.
    frame.reset();
    GetAppContext().hasMainWindow = previousMainWindow;
    std::error_code ec;
    std::filesystem::remove_all(settings, ec);
  }
  // The tray must exist when this is called. Tests that have reset it may use it only from inside
  // the dialog or after a command has shown one. A root that is no folder would throw.
  CToolDataTrayFolder& Root() { return dynamic_cast<CToolDataTrayFolder&>(*app.m_pDataTrayRoot); }
};

TEST_F(TrayWindow, TheMenusOpenTheTrayAndItsEntriesGoOnThePage) {
  TrayFrame w;
  ASSERT_NE(w.doc, nullptr);
  for (CPWObject* o : w.doc->GetPage(w.doc->m_currentPage)) o->SetSelectedFlag(false);
  // One rectangle selected and locked: registered as a figure entry.
  CPWObject* rect = w.doc->NewPWObject2(-1, PWOBJ_RECT, RECT{1000, 1000, 3000, 2000}, {}, 0, -1);
  rect->SetRect(RECT{1000, 1000, 3000, 2000}, false);
  w.doc->GetPage(w.doc->m_currentPage).push_back(rect);
  rect->SetSelectedFlag(true);
  rect->SetLock(true);
  // Registers the selected objects as a new tray entry and shows the dialog with that entry
  // current.
  w.frame->OnCommand(33085);
  ASSERT_EQ(w.runs.size(), 1u);
  EXPECT_EQ(w.runs[0], "データトレー|4");
  ASSERT_EQ(w.Root().FindFolderByKind(4)->GetChildren()->size(), 1u);
  auto* entry = dynamic_cast<CToolDataTrayItem*>(w.Root().FindFolderByKind(4)->GetChildren()->front());
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->GetObject(), nullptr);
  EXPECT_EQ(entry->GetObject()->GetType(), PWOBJ_RECT);
  // The entry holds a copy of its own: it is unlocked, so it can be moved when inserted, while the
  // object on the page keeps its lock.
  EXPECT_FALSE(entry->GetObject()->IsLocked());
  EXPECT_TRUE(rect->IsLocked());
  // The newest entry goes to the front of the recent list, from which the context menu is filled.
  EXPECT_EQ(w.app.m_recentDataTrayItems.front(), entry->GetId());

  // The tray shown (32901): the entry inserted with the dialog's button.
  const size_t before = w.doc->GetPage(w.doc->m_currentPage).size();
  const size_t steps = w.doc->m_undoList.size();
  w.during = [&](CToolDataTrayDlg& dialog) {
    // The lambda is called within OnCommand() below, while entry and the tray are still there.
    dialog.ShowEntry(entry);
    ASSERT_TRUE(dialog.InsertButton()->isEnabled());
    QTest::mouseClick(dialog.InsertButton(), Qt::LeftButton);
    TrayTestShot(dialog, "tray_from_menu");
  };
  w.frame->OnCommand(32901);
  ASSERT_EQ(w.runs.size(), 2u);
  ASSERT_EQ(w.doc->GetPage(w.doc->m_currentPage).size(), before + 1);
  // Inserting appends to the page, so the new object is the last one. It needs an id of its own,
  // not that of the rectangle it was copied from.
  CPWObject* placed = w.doc->GetPage(w.doc->m_currentPage).back();
  EXPECT_EQ(placed->GetType(), PWOBJ_RECT);
  EXPECT_NE(placed->GetId(), rect->GetId());
  EXPECT_EQ(w.doc->m_undoList.size(), steps + 1);
  // One undo step takes the whole insertion back, so the page has its former number of objects
  // again.
  ASSERT_TRUE(w.doc->OnEditUndo());
  EXPECT_EQ(w.doc->GetPage(w.doc->m_currentPage).size(), before);

  // Pictures and seals from the tray: their captions, only their folders.
  w.during = [](CToolDataTrayDlg& dialog) { EXPECT_EQ(dialog.Tree()->topLevelItemCount(), 1); };
  w.frame->OnCommand(33081);
  w.frame->OnCommand(33082);
  // The first two runs were the registering and the plain tray, so these two are at 2 and 3.
  ASSERT_EQ(w.runs.size(), 4u);
  EXPECT_EQ(w.runs[2], "画像選択|2");
  EXPECT_EQ(w.runs[3], "印影選択|3");

  // The context menu's first entry is the registered one; one the tray no
  // longer holds is none.
  CPWDataTrayHooks& hooks = GetDataTrayHooks();
  ASSERT_TRUE(hooks.contextEntry);
  // The position counts through the recent ids, newest first. Only one entry has been registered,
  // so position 1 has nothing.
  EXPECT_EQ(hooks.contextEntry(0), static_cast<CPWTrayEntry*>(entry));
  EXPECT_EQ(hooks.contextEntry(1), nullptr);
  // No entry has this id. The menu position then gives null and does not slip on to the next id,
  // and it takes dropContextEntry() to remove the dead one and bring the registered entry back to
  // the front.
  w.app.m_recentDataTrayItems.push_front(98765);
  EXPECT_EQ(hooks.contextEntry(0), nullptr);
  hooks.dropContextEntry(0);
  EXPECT_EQ(w.app.m_recentDataTrayItems.front(), entry->GetId());
}

// A date seal from the tray while a field box is selected: the box is
// deselected and its handles go from the window, and the tray's preview
// shows the seal renewed for today.
TEST_F(TrayWindow, ASealInsertedClearsTheOldSelectionAndKeepsThePreview) {
  TrayFrame w;
  ASSERT_NE(w.doc, nullptr);
  CPenwickView* view = w.frame->GetActiveChild()->GetPenwickView();
  ASSERT_NE(view, nullptr);
  CPWObject* field = nullptr;
  // Clears the selection and picks the first field box of the page in one pass.
  for (CPWObject* o : w.doc->GetPage(w.doc->m_currentPage)) {
    o->SetSelectedFlag(false);
    if (!field && o->GetType() == PWOBJ_FIELDBOX) field = o;
  }
  ASSERT_NE(field, nullptr);
  field->SetSelect(true, true);
  // Painting happens in the event loop, so it is run before the window's pixels are looked at. The
  // count must be 0 here, otherwise a count after the insertion would say nothing about the
  // insertion.
  QTest::qWait(0);
  ASSERT_EQ(wintest::StalePixels(*w.frame, *view), 0);

  auto* seal = CToolDataTrayItem::CreateItem(3, u"日付",
                                             CPenwickDoc::NewPWObject3(false, RECT{0, 0, 567, 567}, PWOBJ_SEAL, 0, 0, {}, 0));
  w.Root().FindFolderByKind(3)->AddChild(seal);
  CSealData design(CSealData::kDateSeal);
  // The entry gets its seal design and picture through the root, as the dialog would do it,
  // without a designer being opened.
  w.Root().ChangeSealData(seal, &design, UnicodeString::fromUTF8(TrayTestData("blue.png")));
  const size_t before = w.doc->GetPage(w.doc->m_currentPage).size();
  bool previewed = false;
  w.during = [&](CToolDataTrayDlg& dialog) {
    dialog.ShowEntry(seal);
    // The preview must be there before the insertion too, so that the check after the click tells
    // whether the renewed seal kept it.
    ASSERT_FALSE(dialog.Preview()->pixmap().isNull());
    QTest::mouseClick(dialog.InsertButton(), Qt::LeftButton);
    // Taken while the dialog is still open and after the click has done its work; the value is
    // checked once the command has returned.
    previewed = !dialog.Preview()->pixmap().isNull();
    TrayTestShot(dialog, "tray_after_seal_insert");
  };
  w.frame->OnCommand(32901);
  ASSERT_EQ(w.doc->GetPage(w.doc->m_currentPage).size(), before + 1);
  EXPECT_EQ(w.doc->GetPage(w.doc->m_currentPage).back()->GetType(), PWOBJ_SEAL);
  EXPECT_TRUE(previewed);
  EXPECT_FALSE(field->IsSelected());
  QTest::qWait(0);
  EXPECT_EQ(wintest::StalePixels(*w.frame, *view), 0);
  TrayTestShot(*w.frame, "frame_after_seal_insert");

  // The seal command, through the designer, does the same.
  field->SetSelect(true, true);
  // The insertion above cleared the field's selection, so it is selected and painted again for the
  // second way in.
  QTest::qWait(0);
  ASSERT_EQ(wintest::StalePixels(*w.frame, *view), 0);
  w.frame->GetFrameDialogs().m_opened = [](QDialog& dialog) {
    auto* sheet = dynamic_cast<CSealSheet*>(&dialog);
    ASSERT_NE(sheet, nullptr);
    sheet->show();
    QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
  };
  w.frame->OnCommand(33084);
  // Takes the handler away again, so that no later dialog of this frame is answered by it.
  w.frame->GetFrameDialogs().m_opened = nullptr;
  // One seal came from the tray and one from the designer.
  ASSERT_EQ(w.doc->GetPage(w.doc->m_currentPage).size(), before + 2);
  EXPECT_EQ(w.doc->GetPage(w.doc->m_currentPage).back()->GetType(), PWOBJ_SEAL);
  EXPECT_FALSE(field->IsSelected());
  QTest::qWait(0);
  EXPECT_EQ(wintest::StalePixels(*w.frame, *view), 0);
}

TEST_F(TrayWindow, RegisteringAPictureOrSeveralObjects) {
  TrayFrame w;
  ASSERT_NE(w.doc, nullptr);
  // A reference to the document's own array, so page.size() follows the changes made by the
  // commands.
  CPWObjectArray& page = w.doc->GetPage(w.doc->m_currentPage);
  for (CPWObject* o : page) o->SetSelectedFlag(false);
  // Makes an object, appends it and selects it. The objects add up to one selection until a test
  // clears their flags.
  auto put = [&](int32_t type, RECT r) {
    CPWObject* o = w.doc->NewPWObject2(-1, type, r, {}, 0, -1);
    o->SetRect(r, false);
    page.push_back(o);
    o->SetSelectedFlag(true);
    return o;
  };
  // One picture: an image entry showing "*", its box read-only, the copy in the preview.
  const UnicodeString red = UnicodeString::fromUTF8(TrayTestData("red.png"));
  CPWObject* image = put(PWOBJ_IMAGE, RECT{1000, 1000, 2000, 1600});
  // The picture goes into the document's image list first; the object refers to it only by the id
  // that comes back.
  image->SetImageId(w.doc->m_imageList.AddImage(w.doc, red));
  w.during = [&](CToolDataTrayDlg& dialog) {
    // A failed ASSERT ends just this lambda; the frame's hook still closes the dialog, so the
    // command returns.
    ASSERT_NE(dialog.Current(), nullptr);
    EXPECT_TRUE(dialog.Current()->IsItem());
    EXPECT_EQ(dialog.Current()->GetKind(), 2);
    EXPECT_EQ(dialog.ImageBox()->text().toStdString(), "*");
    EXPECT_TRUE(dialog.ImageBox()->isReadOnly());
    EXPECT_FALSE(dialog.Preview()->pixmap().isNull());
    // The entry's file holds the same bytes as the source, so the picture was copied and not drawn
    // again.
    EXPECT_EQ(TrayTestBytes(dialog.Current()->GetImageFile()), TrayTestBytes(red));
    // Lets waiting events run, so the boxes are checked in the state the dialog settles in and not
    // just in the one it opened with.
    QTest::qWait(20);
    EXPECT_TRUE(dialog.ImageBox()->isVisible());
    EXPECT_TRUE(dialog.Preview()->isVisible());
    TrayTestShot(dialog, "tray_registered_picture");
  };
  w.frame->OnCommand(33085);
  ASSERT_EQ(w.runs.size(), 1u);
  EXPECT_EQ(w.runs[0], "データトレー|2");

  // Two rectangles: one figure entry with the multi-object flag, 複合 of 2.
  image->SetSelectedFlag(false);
  put(PWOBJ_RECT, RECT{3000, 1000, 4000, 2000});
  put(PWOBJ_RECT, RECT{4500, 1000, 5500, 2000});
  // Counted after both rectangles are on the page and before registering. Grouping them for the
  // entry must leave the page with the same number at the end.
  const size_t objects = page.size();
  w.during = [&](CToolDataTrayDlg& dialog) {
    ASSERT_NE(dialog.Current(), nullptr);
    EXPECT_EQ(dialog.Current()->GetKind(), 4);
    EXPECT_TRUE(dialog.Current()->IsMultiObject());
    ASSERT_NE(dialog.Current()->GetObject(), nullptr);
    // Several objects are stored as one group object; the flag tells the entry apart from a single
    // registered object.
    EXPECT_EQ(dialog.Current()->GetObject()->GetType(), PWOBJ_GROUP);
    QTreeWidget* grid = dialog.PropertyGrid();
    ASSERT_GT(grid->topLevelItemCount(), 0);
    // The row's place is not fixed, so the values in column 1 under the first heading are searched
    // for the word.
    bool composite = false;
    for (int i = 0; i < grid->topLevelItem(0)->childCount(); ++i)
      if (grid->topLevelItem(0)->child(i)->text(1) == QString::fromUtf8("複合")) composite = true;
    EXPECT_TRUE(composite);
  };
  w.frame->OnCommand(33085);
  ASSERT_EQ(w.runs.size(), 2u);
  // The temporary group is gone; the page keeps its own objects.
  EXPECT_EQ(page.size(), objects);
}

TEST_F(TrayWindow, TheTrayIsReadOnFirstUseAndWrittenAtTheEnd) {
  char tmpl[] = "/tmp/tray first use XXXXXX";
  const std::string home = ::mkdtemp(tmpl);
  // The application keeps the address, so the factory is declared outside the block and outlives
  // it.
  CToolDataTrayFactory factory;
  std::vector<int> folders;
  {
    TrayFrame w;
    // Removes the tray the constructor gave, so that the first command has to get one through the
    // factory. The settings folder is moved as well, to one that the frame's destructor does not
    // delete, since the file is read after the block.
    w.app.m_pDataTrayRoot.reset();
    w.app.SetDataTrayFactory(&factory);
    w.app.m_strSettingsFolder = UnicodeString::fromUTF8(home + "/");
    w.app.m_strOldSettingsFolder = UnicodeString::fromUTF8(home + "/old/");
    w.during = [&](CToolDataTrayDlg& dialog) {
      folders.push_back(dialog.Tree()->topLevelItemCount());
      // Root() is usable here, because the application has made its tray by the time the dialog
      // runs.
      dialog.SelectFolder(w.Root().FindFolderByKind(1));
      ASSERT_NE(dialog.OnNewTextItem(), nullptr);
    };
    w.frame->OnCommand(32901);
    ASSERT_NE(w.app.m_pDataTrayRoot, nullptr);
    // The second opening in the same program uses the tray already loaded; the equal folder counts
    // below show that it was not built a second time.
    w.frame->OnCommand(32901);
    w.app.SaveDataTrayInfo();
  }
  // The standing folders came from the defaults; both sessions' entries were written.
  ASSERT_EQ(folders.size(), 2u);
  // At least the four standing folders; the defaults may hold more.
  EXPECT_GE(folders[0], 4);
  EXPECT_EQ(folders[1], folders[0]);
  const std::string listing = home + "/listing.txt";
  // The tray's file is a zip package, and unzip -p writes one member's text to the listing. A
  // result of 0 shows that the package could be read.
  ASSERT_EQ(std::system(("unzip -p '" + home + "/datatray.dat' Formpen/datatray.xml > '" + listing + "'").c_str()), 0);
  const std::string xml = TrayTestBytes(UnicodeString::fromUTF8(listing));
  // Each of the two openings made one text entry, and the counter started at 1, so both numbers
  // must be in the file.
  EXPECT_NE(xml.find("テキスト#1"), std::string::npos);
  EXPECT_NE(xml.find("テキスト#2"), std::string::npos);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
}

// The tray is written at each change, while the program runs: another process reading the
// file (as the next run after a crash would) finds the entry registered, then renamed, then
// gone, without any exit of the first.
TEST_F(TrayWindow, EachChangeIsWrittenWhileTheProgramRuns) {
  char tmpl[] = "/tmp/tray written XXXXXX";
  const std::string home = ::mkdtemp(tmpl);
  const std::string tray = home + "/datatray.dat";
  // What a second process reads of the tray's description now.
  auto Listed = [&] {
    const std::string listing = home + "/listing.txt";
    // The former listing is removed first, so that a failed read cannot pass off an earlier state
    // as the present one.
    std::filesystem::remove(listing);
    if (std::system(("unzip -p '" + tray + "' Formpen/datatray.xml > '" + listing + "' 2>/dev/null").c_str()) != 0)
      return std::string("(unreadable)");
    return TrayTestBytes(UnicodeString::fromUTF8(listing));
  };
  // Declared before the frame and its application, which hold on to its address.
  CToolDataTrayFactory factory;
  TrayFrame w;
  w.app.m_pDataTrayRoot.reset();
  w.app.SetDataTrayFactory(&factory);
  w.app.m_strSettingsFolder = UnicodeString::fromUTF8(home + "/");
  w.app.m_strOldSettingsFolder = UnicodeString::fromUTF8(home + "/old/");
  ASSERT_NE(w.doc, nullptr);
  CPWObjectArray& page = w.doc->GetPage(w.doc->m_currentPage);
  for (CPWObject* o : page) o->SetSelectedFlag(false);
  CPWObject* rect = w.doc->NewPWObject2(-1, PWOBJ_RECT, RECT{1000, 1000, 3000, 2000}, {}, 0, -1);
  rect->SetRect(RECT{1000, 1000, 3000, 2000}, false);
  page.push_back(rect);
  rect->SetSelectedFlag(true);

  // Filled while the dialog is open and compared afterwards, so they show what was on the disk at
  // that moment and not what the end of the dialog wrote.
  std::string registered, renamed, afterDelete;
  int32_t id = 0;
  w.during = [&](CToolDataTrayDlg& dialog) {
    ASSERT_NE(dialog.Current(), nullptr);
    id = dialog.Current()->GetId();
    registered = Listed();
    dialog.LabelBox()->setText(QString::fromUtf8("見積の枠"));
    // setText() clears the modified mark that typing would have set. It is set by hand here, so
    // that the box looks edited when CommitLabel() is called.
    dialog.LabelBox()->setModified(true);
    ASSERT_TRUE(dialog.CommitLabel());
    renamed = Listed();
  };
  w.frame->OnCommand(33085);
  ASSERT_EQ(w.runs.size(), 1u);
  // A fresh read of the file holds the entry with its object.
  EXPECT_NE(registered.find("id=\"" + std::to_string(id) + "\""), std::string::npos) << registered;
  EXPECT_NE(renamed.find("見積の枠"), std::string::npos) << renamed;
  {
    // A second tray, read from the file alone, so nothing in it can come from the program's
    // memory. The id is stored with the entry and finds it again, and the recent list travels in
    // the counters.
    CToolDataTrayFolder fresh(u"$", 0);
    CPWDataTrayCounters counters;
    ASSERT_TRUE(ReadDataTrayPackage(fresh, UnicodeString::fromUTF8(tray), counters, true));
    auto* entry = dynamic_cast<CToolDataTrayItem*>(fresh.FindById(id));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(utf8(entry->GetLabel()), "見積の枠");
    ASSERT_NE(entry->GetObject(), nullptr);
    EXPECT_EQ(entry->GetObject()->GetType(), PWOBJ_RECT);
    EXPECT_EQ(counters.recent.front(), id);
  }
  // Removing it is written too; the file before is the backup.
  w.during = [&](CToolDataTrayDlg& dialog) {
    // Deleting asks first; the reply is given here so that the dialog does not wait.
    dialog.messageBox = [](const UnicodeString&, CPWTrayQuestion) { return CPWTrayAnswer::kYes; };
    dialog.ShowEntry(w.Root().FindById(id));
    dialog.OnDelete();
    afterDelete = Listed();
  };
  w.frame->OnCommand(32901);
  EXPECT_EQ(afterDelete.find("見積の枠"), std::string::npos) << afterDelete;
  // The text "(unreadable)" would pass the check above as well, since the label is not in it
  // either. Finding "datatray" shows that the file was really read and is a tray without the
  // entry.
  EXPECT_NE(afterDelete.find("datatray"), std::string::npos) << afterDelete;
  // The earlier version of the file is kept beside it with .1 added to the name.
  EXPECT_NE(TrayTestBytes(UnicodeString::fromUTF8(tray + ".1")).size(), 0u);
  // Looking without changing writes nothing.
  const auto stamp = std::filesystem::last_write_time(tray);
  // With no function set the hook just shows the dialog and closes it.
  w.during = nullptr;
  w.frame->OnCommand(32901);
  EXPECT_EQ(std::filesystem::last_write_time(tray), stamp);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
}

// Text and a description typed into a new text entry are the entry's once their boxes
// lose the focus: the tray's file holds them at once, 一覧 right after typing keeps them,
// and 挿入 right after typing puts the typed text on the page.
TEST_F(TrayWindow, TypedTextAndDescriptionAreTakenWhenTheirBoxesLoseTheFocus) {
  TrayFrame w;
  ASSERT_NE(w.doc, nullptr);
  const std::string tray = w.settings + "/datatray.dat";
  // The tray as it is on the disk at this moment. An unreadable package gives a text of its own,
  // which then appears in the failure message.
  auto Listed = [&] {
    const std::string listing = w.settings + "/listing.txt";
    std::filesystem::remove(listing);
    if (std::system(("unzip -p '" + tray + "' Formpen/datatray.xml > '" + listing + "' 2>/dev/null").c_str()) != 0)
      return std::string("(unreadable)");
    return TrayTestBytes(UnicodeString::fromUTF8(listing));
  };
  std::string afterText, afterList;
  int32_t id = 0;
  w.during = [&](CToolDataTrayDlg& dialog) {
    // (the offscreen platform activates a window only when told)
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    // Focus changes are only delivered in an active window. Without this the boxes would never
    // lose the focus and the typed text would not be taken.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.SelectFolder(w.Root().FindFolderByKind(1));
    CToolDataTrayItem* item = dialog.OnNewTextItem();
    ASSERT_NE(item, nullptr);
    id = item->GetId();
    QTest::mouseClick(dialog.TextBox()->viewport(), Qt::LeftButton);
    QTest::keyClicks(dialog.TextBox(), "typed text");
    // This click is the step under test: the text box loses the focus to the description box, and
    // the tray's file is read before anything else happens.
    QTest::mouseClick(dialog.MemoBox()->viewport(), Qt::LeftButton);
    afterText = Listed();
    QTest::keyClicks(dialog.MemoBox(), "typed memo");
    // No other box was clicked after the description was typed, so going to the list has to take
    // it.
    QTest::mouseClick(dialog.DetailsButton(), Qt::LeftButton);
    afterList = Listed();
  };
  w.frame->OnCommand(32901);
  EXPECT_NE(afterText.find("typed text"), std::string::npos) << afterText;
  EXPECT_NE(afterList.find("typed text"), std::string::npos) << afterList;
  EXPECT_NE(afterList.find("typed memo"), std::string::npos) << afterList;
  auto* entry = dynamic_cast<CToolDataTrayItem*>(w.Root().FindById(id));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(utf8(entry->GetContent()), "typed text");
  EXPECT_EQ(utf8(entry->GetMemo()), "typed memo");

  // Typed, then 挿入 at once as its shortcut does it: the focus stays in the text box.
  const size_t before = w.doc->GetPage(w.doc->m_currentPage).size();
  w.during = [&](CToolDataTrayDlg& dialog) {
    dialog.ShowEntry(w.Root().FindById(id));
    dialog.TextBox()->setFocus();
    // Ctrl+End puts the caret behind the existing text, so " more" continues it and the result is
    // "typed text more".
    QTest::keyClick(dialog.TextBox(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(dialog.TextBox(), " more");
    ASSERT_TRUE(dialog.InsertButton()->isEnabled());
    // click() presses the button without moving the focus, unlike the mouse clicks above. The text
    // box therefore has not lost the focus, and the insertion itself must take what was typed.
    dialog.InsertButton()->click();
  };
  w.frame->OnCommand(32901);
  ASSERT_EQ(w.doc->GetPage(w.doc->m_currentPage).size(), before + 1);
  auto* placed = dynamic_cast<CPWTextObject*>(w.doc->GetPage(w.doc->m_currentPage).back());
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(utf8(placed->GetFormatter().getText()), "typed text more");
}

// A change the tray's file cannot take for want of room is said with the file and why; the
// file stays as it was.
TEST_F(TrayWindow, AChangeOntoAFullDiskSaysSo) {
  TrayFrame w;
  ASSERT_NE(w.doc, nullptr);
  SetCommandDialogs(&dialogs);  // the frame's own message boxes are given back when it goes
  // The small disk lies inside the frame's settings folder. It is declared after the frame, so it
  // is gone before that folder is removed.
  fptest::FullDisk disk(w.settings + "/small");
  if (!disk.mounted()) GTEST_SKIP() << "needs a tmpfs of its own (root)";
  w.app.m_strSettingsFolder = UnicodeString::fromUTF8(disk.folder() + "/");
  const std::string tray = disk.file("datatray.dat");
  // Known bytes in place of a real tray. They need not be readable, because the tray in memory was
  // given by TrayFrame; they only have to be found unchanged at the end.
  std::ofstream(tray, std::ios::binary) << "PK previous tray";
  // The disk is filled after the old file is on it, so that the next write is the one that finds
  // no room.
  ASSERT_TRUE(disk.Fill());
  w.during = [&](CToolDataTrayDlg& dialog) {
    dialog.SelectFolder(w.Root().FindFolderByKind(1));
    ASSERT_NE(dialog.OnNewTextItem(), nullptr);
  };
  w.frame->OnCommand(32901);
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.messages[0], 22004u);
  // The message must hold the full path followed by the system's reason in brackets, here the one
  // for ENOSPC.
  EXPECT_NE(dialogs.messageTexts[0].indexOf(UnicodeString::fromUTF8(tray) + u" (" + FormpenErrorReason(ENOSPC) + u")"), -1)
      << utf8(dialogs.messageTexts[0]);
  EXPECT_EQ(TrayTestBytes(UnicodeString::fromUTF8(tray)), "PK previous tray");
  // The disk goes before the application does, so the settings are pointed back to the ordinary
  // folder for whatever is still written at the end.
  w.app.m_strSettingsFolder = UnicodeString::fromUTF8(w.settings + "/");
}

TEST_F(TrayWindow, TheCaptionHelpOpensTheDialogsTopic) {
  std::vector<int> shown;
  pwwindow::ContextHelpHandler() = [&](int id) { shown.push_back(id); };
  // Sends the event that the caption's help button causes, and returns the topic asked for. It
  // gives -1 when no topic or more than one was asked for, so a dialog that answers twice fails as
  // well.
  auto ask = [&](QWidget* w) {
    shown.clear();
    QEvent e(QEvent::EnterWhatsThisMode);
    QCoreApplication::sendEvent(w, &e);
    return shown.size() == 1 ? shown[0] : -1;
  };
  auto root = TrayTestStandingFolders();
  CToolDataTrayDlg tray(root.get(), 0);
  tray.readSetting = [](const char*) { return UnicodeString(); };
  tray.writeSetting = [](const char*, const UnicodeString&) {};
  CTextFormulaDlg formula(nullptr, nullptr);
  CPWDataSourceDlg viewer(nullptr, nullptr);
  CTextFormatDlg format({u"", u"1234"}, u"ja-JP");
  CPWPlacementRequest placementRequest;
  CPlacementDlg placement(placementRequest);
  CPWPositionRequest positionRequest;
  CPositionDlg position(positionRequest);
  CPWTrimmingRequest trimmingRequest;
  CTrimingRangeDlg trimming(trimmingRequest);
  CPWOutPagesRequest outPagesRequest;
  COutPagesDlg outPages(outPagesRequest);
  CPWPdfPageRequest pageRequest;
  // This dialog shows pages of a PDF, so it is given a real one; the other requests can stay as
  // they are by default.
  pageRequest.path = UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form_paper.pdf");
  CSelectPdfPageDlg page(pageRequest);
  CSetPaperDlg paper(nullptr);
  CInsertPageBlankDlg blank(1, 1);
  CInsertPageCopyDlg copy(1, 1);
  const std::pair<QWidget*, int> cases[] = {{&tray, 196},      {&formula, 202}, {&viewer, 192}, {&format, 201},
                                            {&placement, 229}, {&position, 24011}, {&trimming, 24012},
                                            {&outPages, 220},  {&page, 224},    {&paper, 211},  {&blank, 24016},
                                            {&copy, 24017}};
  for (const auto& [w, id] : cases) {
    // The flag puts the help button into the caption; without it the event below would have no way
    // to come from a person.
    EXPECT_TRUE(w->windowFlags() & Qt::WindowContextHelpButtonHint) << id;
    EXPECT_EQ(ask(w), id);
  }
  // Shift+F1 does the same (the caption button is not everywhere).
  tray.show();
  // The key goes to a window on the screen, so the test waits until the dialog is shown.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tray));
  shown.clear();
  QTest::keyClick(&tray, Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_EQ(shown, std::vector<int>{196});
  tray.reject();

  // The seal designer: the shown page's topic.
  CSealSheet sheet(QString::fromUtf8("印影作成"), nullptr);
  sheet.show();
  // One topic for each tab in tab order: with tab 1 in front the sheet must ask for 198. The topic
  // is looked up when help is asked for, not when the sheet is made.
  const int pages[] = {197, 198, 24009};
  for (int i = 0; i < 3; ++i) {
    sheet.Tabs()->setCurrentIndex(i);
    EXPECT_EQ(ask(&sheet), pages[i]);
  }
  sheet.reject();

  // Without a handler of its own the topic goes through the application's
  // help to the desktop.
  pwwindow::ContextHelpHandler() = nullptr;
  // The dialogs are not given this application; the help finds it by itself, and with it the
  // install folder set next.
  CPenwickApp app;
  app.m_strInstallFolder = u"/opt/formpen/";
  std::vector<std::string> opened;
  QXMFCCommon::qxm_SetShellOpenHandler([&](const UnicodeString& t) { opened.push_back(utf8(t)); });
  QEvent e(QEvent::EnterWhatsThisMode);
  QCoreApplication::sendEvent(&tray, &e);
  // The handler refers to opened, so it is taken away before that goes out of scope.
  QXMFCCommon::qxm_SetShellOpenHandler(nullptr);
  // The tray's topic, 196 above, is turned into a page inside the help file of the install folder,
  // and it is opened exactly once.
  EXPECT_EQ(opened, std::vector<std::string>{"/opt/formpen/FormpenHelp.chm::/html_ja/DataTray.htm"});
}

}  // namespace

}  // namespace frame_data_tray_test
