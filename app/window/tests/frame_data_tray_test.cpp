// The data tray commands in the main window: the tray dialog over the
// application's tray, seal entries through the seal designer, the context
// menu's entries, and the dialogs' context help.
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "commands/command_dialogs.h"
#include "commands/data_tray_insert.h"
#include "datatray/tool_data_tray.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_object.h"
#include "seals/seal_data.h"
#include "shell/penwick_app.h"
#include "window/context_help.h"
#include "window/data_source_dlg.h"
#include "window/data_tray_dlg.h"
#include "window/formula_dlg.h"
#include "window/main_frame.h"
#include "window/seal_sheet.h"
#include "window/text_format_dlg.h"
#include "window_test_util.h"

namespace frame_data_tray_test {

using icu::UnicodeString;
using wintest::utf8;

namespace {

std::string TrayTestData(const char* name) { return std::string(FORMPEN_SOURCE_DIR) + "/app/datatray/tests/data/" + name; }

std::string TrayTestBytes(const UnicodeString& path) {
  std::ifstream in(utf8(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::unique_ptr<CToolDataTrayFolder> TrayTestStandingFolders() {
  auto root = std::make_unique<CToolDataTrayFolder>(u"$", 0);
  const std::pair<int32_t, const char16_t*> standing[] = {{1, u"テキスト"}, {2, u"画像"}, {3, u"印影"}, {4, u"図形"}};
  for (const auto& s : standing)
    root->AddChild(static_cast<CToolDataTrayInfo*>(new CToolDataTrayFolder(s.second, s.first)));
  return root;
}

void TrayTestShot(QWidget& w, const char* name) {
  if (const char* dir = std::getenv("FORMPEN_TRAY_SCREENSHOTS")) w.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// The designer's answer: the picture copied where it is told, and the seal.
CPWScriptedDialogs::Answer TrayTestDesign(const std::string& picture, int32_t sealType, CPWSealDesignRequest* seen) {
  CPWScriptedDialogs::Answer a;
  a.design = [picture, sealType, seen](CPWSealDesignRequest& request) {
    if (seen) *seen = request;
    std::ofstream(utf8(request.imagePath), std::ios::binary) << TrayTestBytes(UnicodeString::fromUTF8(picture));
    request.result = std::make_shared<CSealData>(sealType);
  };
  return a;
}

class TrayWindow : public ::testing::Test {
protected:
  void SetUp() override {
    wintest::Environment();
    CToolDataTrayEditor::ResetNameCounters();
    previousDialogs = &GetCommandDialogs();
    SetCommandDialogs(&dialogs);
  }
  void TearDown() override { SetCommandDialogs(previousDialogs); }
  CPWScriptedDialogs dialogs;
  CPWCommandDialogs* previousDialogs = nullptr;
};

TEST_F(TrayWindow, SealEntriesAreMadeAndChangedInTheDesigner) {
  auto root = TrayTestStandingFolders();
  std::vector<std::string> messages;
  CPWTrayAnswer answer = CPWTrayAnswer::kNo;
  CToolDataTrayDlg dlg(root.get(), 0);
  std::map<std::string, UnicodeString> settings;
  dlg.readSetting = [&](const char* name) { return settings[name]; };
  dlg.writeSetting = [&](const char* name, const UnicodeString& v) { settings[name] = v; };
  dlg.messageBox = [&](const UnicodeString& text, CPWTrayQuestion) {
    messages.push_back(utf8(text));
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
  EXPECT_TRUE(root->FindFolderByKind(3)->GetChildren()->empty());

  // The seal folder's new-item button runs the designer ("印影作成").
  CPWSealDesignRequest seen;
  dialogs.answers.push_back(TrayTestDesign(TrayTestData("blue.png"), CSealData::kApprovalSeal, &seen));
  dlg.NewItemButton()->click();
  EXPECT_EQ(seen.captionId, 23156u);
  EXPECT_EQ(seen.initial, nullptr);
  EXPECT_TRUE(utf8(seen.imagePath).ends_with(".img"));
  ASSERT_EQ(root->FindFolderByKind(3)->GetChildren()->size(), 1u);
  auto* seal = dynamic_cast<CToolDataTrayItem*>(root->FindFolderByKind(3)->GetChildren()->front());
  ASSERT_NE(seal, nullptr);
  EXPECT_EQ(dlg.Current(), seal);
  EXPECT_EQ(utf8(seal->GetLabel()), "印影#1");
  EXPECT_EQ(seal->GetContent(), UnicodeString(u"*"));
  ASSERT_NE(seal->GetSealData(), nullptr);
  EXPECT_EQ(seal->GetSealData()->m_nSealType, CSealData::kApprovalSeal);
  EXPECT_EQ(TrayTestBytes(seal->GetImageFile()), TrayTestBytes(UnicodeString::fromUTF8(TrayTestData("blue.png"))));
  EXPECT_TRUE(dlg.ChangeSealButton()->isVisible());
  EXPECT_FALSE(dlg.ImageBox()->isVisible());
  EXPECT_FALSE(dlg.Preview()->pixmap().isNull());
  TrayTestShot(dlg, "tray_seal_entry");

  // Changing: the designer starts from the entry's seal and picture.
  dialogs.answers.push_back(TrayTestDesign(TrayTestData("red.png"), CSealData::kApprovalSeal, &seen));
  EXPECT_FALSE(dlg.OnChangeSeal());  // the same seal: no question, nothing changes
  EXPECT_EQ(utf8(seen.caption), "印影変更「印影#1」");
  ASSERT_NE(seen.initial, nullptr);
  EXPECT_EQ(seen.initial->m_nSealType, CSealData::kApprovalSeal);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(TrayTestBytes(seal->GetImageFile()), TrayTestBytes(UnicodeString::fromUTF8(TrayTestData("blue.png"))));

  dialogs.answers.push_back(TrayTestDesign(TrayTestData("red.png"), CSealData::kImageSeal, nullptr));
  EXPECT_FALSE(dlg.OnChangeSeal());  // declined
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("変更された印影データに置き換えます。", 0), 0u);
  EXPECT_EQ(seal->GetSealData()->m_nSealType, CSealData::kApprovalSeal);

  answer = CPWTrayAnswer::kYes;
  dialogs.answers.push_back(TrayTestDesign(TrayTestData("red.png"), CSealData::kImageSeal, nullptr));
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

// The frame with an application whose tray is given, and a document.
struct TrayFrame {
  CPenwickApp app;
  std::unique_ptr<CMainFrame> frame;
  CPenwickDoc* doc = nullptr;
  bool previousMainWindow = false;
  std::vector<std::string> runs;  // caption and mode of each dialog shown
  std::function<void(CToolDataTrayDlg&)> during;

  TrayFrame() {
    app.m_pDataTrayRoot = TrayTestStandingFolders();
    previousMainWindow = GetAppContext().hasMainWindow;
    GetAppContext().hasMainWindow = true;
    frame = std::make_unique<CMainFrame>(&app);
    EXPECT_TRUE(frame->Create());
    frame->show();
    doc = frame->OpenDocumentFile(UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx"));
    frame->m_runDataTrayDialog = [this](CToolDataTrayDlg& dialog) {
      dialog.show();
      runs.push_back(dialog.windowTitle().toStdString() + "|" + std::to_string(dialog.Current() ? dialog.Current()->GetKind() : -1));
      if (during) during(dialog);
      dialog.reject();
    };
    QTest::qWait(0);
  }
  ~TrayFrame() {
    frame.reset();
    GetAppContext().hasMainWindow = previousMainWindow;
  }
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
  w.frame->OnCommand(33085);
  ASSERT_EQ(w.runs.size(), 1u);
  EXPECT_EQ(w.runs[0], "データトレー|4");
  ASSERT_EQ(w.Root().FindFolderByKind(4)->GetChildren()->size(), 1u);
  auto* entry = dynamic_cast<CToolDataTrayItem*>(w.Root().FindFolderByKind(4)->GetChildren()->front());
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->GetObject(), nullptr);
  EXPECT_EQ(entry->GetObject()->GetType(), PWOBJ_RECT);
  EXPECT_FALSE(entry->GetObject()->IsLocked());
  EXPECT_TRUE(rect->IsLocked());
  EXPECT_EQ(w.app.m_recentDataTrayItems.front(), entry->GetId());

  // The tray shown (32901): the entry inserted with the dialog's button.
  const size_t before = w.doc->GetPage(w.doc->m_currentPage).size();
  const size_t steps = w.doc->m_undoList.size();
  w.during = [&](CToolDataTrayDlg& dialog) {
    dialog.ShowEntry(entry);
    ASSERT_TRUE(dialog.InsertButton()->isEnabled());
    QTest::mouseClick(dialog.InsertButton(), Qt::LeftButton);
    TrayTestShot(dialog, "tray_from_menu");
  };
  w.frame->OnCommand(32901);
  ASSERT_EQ(w.runs.size(), 2u);
  ASSERT_EQ(w.doc->GetPage(w.doc->m_currentPage).size(), before + 1);
  CPWObject* placed = w.doc->GetPage(w.doc->m_currentPage).back();
  EXPECT_EQ(placed->GetType(), PWOBJ_RECT);
  EXPECT_NE(placed->GetId(), rect->GetId());
  EXPECT_EQ(w.doc->m_undoList.size(), steps + 1);
  ASSERT_TRUE(w.doc->OnEditUndo());
  EXPECT_EQ(w.doc->GetPage(w.doc->m_currentPage).size(), before);

  // Pictures and seals from the tray: their captions, only their folders.
  w.during = [](CToolDataTrayDlg& dialog) { EXPECT_EQ(dialog.Tree()->topLevelItemCount(), 1); };
  w.frame->OnCommand(33081);
  w.frame->OnCommand(33082);
  ASSERT_EQ(w.runs.size(), 4u);
  EXPECT_EQ(w.runs[2], "画像選択|2");
  EXPECT_EQ(w.runs[3], "印影選択|3");

  // The context menu's first entry is the registered one; one the tray no
  // longer holds is none.
  CPWDataTrayHooks& hooks = GetDataTrayHooks();
  ASSERT_TRUE(hooks.contextEntry);
  EXPECT_EQ(hooks.contextEntry(0), static_cast<CPWTrayEntry*>(entry));
  EXPECT_EQ(hooks.contextEntry(1), nullptr);
  w.app.m_recentDataTrayItems.push_front(98765);
  EXPECT_EQ(hooks.contextEntry(0), nullptr);
  hooks.dropContextEntry(0);
  EXPECT_EQ(w.app.m_recentDataTrayItems.front(), entry->GetId());
}

TEST_F(TrayWindow, TheCaptionHelpOpensTheDialogsTopic) {
  std::vector<int> shown;
  pwwindow::ContextHelpHandler() = [&](int id) { shown.push_back(id); };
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
  const std::pair<QWidget*, int> cases[] = {{&tray, 196}, {&formula, 202}, {&viewer, 192}, {&format, 201}};
  for (const auto& [w, id] : cases) {
    EXPECT_TRUE(w->windowFlags() & Qt::WindowContextHelpButtonHint) << id;
    EXPECT_EQ(ask(w), id);
  }
  // Shift+F1 does the same (the caption button is not everywhere).
  tray.show();
  QTest::qWaitForWindowExposed(&tray);
  shown.clear();
  QTest::keyClick(&tray, Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_EQ(shown, std::vector<int>{196});
  tray.reject();

  // The seal designer: the shown page's topic.
  CSealSheet sheet(QString::fromUtf8("印影作成"), nullptr);
  sheet.show();
  const int pages[] = {197, 198, 24009};
  for (int i = 0; i < 3; ++i) {
    sheet.Tabs()->setCurrentIndex(i);
    EXPECT_EQ(ask(&sheet), pages[i]);
  }
  sheet.reject();
  pwwindow::ContextHelpHandler() = nullptr;
}

}  // namespace

}  // namespace frame_data_tray_test
