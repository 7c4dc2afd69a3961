// The main frame under Qt's offscreen platform: menus without and with a
// document, the trimmed items, tabs and the close-all command.
#include <QFileDialog>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QImage>
#include <QRegularExpression>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "../../commands/document/tests/format_test_util.h"
#include "commands/command_ids.h"
#include "document/merge_data.h"
#include "document/penwick_doc.h"
#include "window/frame_dialogs.h"
#include "uicommon/qm_status_bar.h"
#include "window/child_frame.h"
#include "window/main_frame.h"
#include "window/proplist_pane.h"
#include "view/qt_text.h"
#include "window/save_as_dlg.h"
#include "window/thumbnail_view.h"
#include "pageobjects/pw_object.h"
#include "view/penwick_view.h"
#include "mfc/win_app.h"
#include "window_test_util.h"
#include "xtp/command_bars.h"
#include "xtp/command_states.h"
#include "xtp/docking_panes.h"

using namespace wintest;

namespace {

const icu::UnicodeString kExample = icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx");

QStringList VisibleMenuTitles(CMainFrame& frame) {
  QStringList titles;
  for (QMenu* m : frame.GetCommandBars().GetVisibleMenus()) titles << m->title();
  return titles;
}

QMenu* VisibleMenu(CMainFrame& frame, const QString& title) {
  for (QMenu* m : frame.GetCommandBars().GetVisibleMenus())
    if (m->title() == title) return m;
  return nullptr;
}

// The enabled state an item shows when its menu opens.
bool ShownEnabled(CMainFrame& frame, QMenu* menu, uint32_t id) {
  frame.GetCommandBars().UpdateMenu(menu);
  QAction* a = FindCommand(menu, id);
  return a && a->isEnabled();
}

struct Frame {
  Frame() {
    frame = std::make_unique<CMainFrame>();
    EXPECT_TRUE(frame->Create());
    frame->show();
  }
  std::unique_ptr<CMainFrame> frame;
};

}  // namespace

TEST(MainFrame, WithoutADocumentOnlyTheStarMenusAndHelp) {
  Frame f;
  EXPECT_EQ(VisibleMenuTitles(*f.frame),
            (QStringList{"ファイル(&F)", "表示(&V)", "ツール(&T)", "ヘルプ(&H)"}));
  QMenu* file = VisibleMenu(*f.frame, "ファイル(&F)");
  ASSERT_TRUE(file);
  // The no-document file menu: new, open and exit only.
  EXPECT_TRUE(FindCommand(file, 57601));
  EXPECT_FALSE(FindCommand(file, 33089));
  EXPECT_TRUE(ShownEnabled(*f.frame, file, 57601));
  // The trimming applies with or without the star: no layer pane item.
  EXPECT_FALSE(FindCommand(VisibleMenu(*f.frame, "表示(&V)"), 33544));
  // The menu bar's title.
  EXPECT_EQ(f.frame->menuBar()->objectName(), "メニューバー");
}

TEST(MainFrame, ADocumentBringsTheTrimmedDocumentMenus) {
  Frame f;
  CPenwickDoc* doc = f.frame->OpenDocumentFile(kExample);
  ASSERT_TRUE(doc);
  EXPECT_EQ(VisibleMenuTitles(*f.frame), (QStringList{"ファイル(&F)", "編集(&E)", "表示(&V)", "挿入(&I)", "書式(&O)",
                                                      "ツール(&T)", "ウィンドウ(&W)", "ヘルプ(&H)"}));
  struct Item {
    const char* menu;
    uint32_t id;
    bool present;
  };
  const Item items[] = {
      {"編集(&E)", 33660, false},   {"編集(&E)", 33662, false},     {"編集(&E)", 57643, true},
      {"表示(&V)", 33648, false},   {"表示(&V)", 33544, false},     {"表示(&V)", 32843, true},
      {"挿入(&I)", 32852, false},   {"挿入(&I)", 33511, false},     {"挿入(&I)", 33641, false},
      {"挿入(&I)", 33687, true},    {"書式(&O)", 32971, false},     {"書式(&O)", 32972, false},
      {"ウィンドウ(&W)", 57648, false}, {"ウィンドウ(&W)", 33659, false}, {"ウィンドウ(&W)", 33089, true},
      {"ファイル(&F)", 33089, true},
  };
  for (const Item& i : items) {
    SCOPED_TRACE(std::string(i.menu) + " " + std::to_string(i.id));
    QMenu* menu = VisibleMenu(*f.frame, QString::fromUtf8(i.menu));
    ASSERT_TRUE(menu);
    EXPECT_EQ(FindCommand(menu, i.id) != nullptr, i.present);
  }
  // The seventh item of the format menu's ninth submenu is gone (an item
  // without a handler), the rest stay.
  QMenu* format = VisibleMenu(*f.frame, "書式(&O)");
  std::vector<QMenu*> popups;
  for (QAction* a : format->actions())
    if (a->menu()) popups.push_back(a->menu());
  ASSERT_GE(popups.size(), 9u);
  EXPECT_EQ(popups[8]->title(), "オブジェクト(&J)");
  const QList<QAction*> objectItems = popups[8]->actions();
  ASSERT_GE(objectItems.size(), 7);
  EXPECT_EQ(xtp::CommandBars::ActionId(objectItems[5]), 33086u);
  EXPECT_EQ(xtp::CommandBars::ActionId(objectItems[6]), 33098u);
  EXPECT_TRUE(FindCommand(popups[8], 33692));
}

TEST(MainFrame, CloseAllIsEnabledOnlyWithADocument) {
  Frame f;
  // The tab bar's popup and the window menu carry it in either state; the
  // no-document menus do not, so the registry tells what an item would show.
  xtp::CommandBars& bars = f.frame->GetCommandBars();
  bars.UpdateAll();
  EXPECT_FALSE(xtp::GetCommandStates().IsEnabled(33089));
  ASSERT_TRUE(f.frame->OpenDocumentFile(kExample));
  QMenu* file = VisibleMenu(*f.frame, "ファイル(&F)");
  EXPECT_TRUE(ShownEnabled(*f.frame, file, 33089));
  EXPECT_TRUE(xtp::GetCommandStates().IsEnabled(33089));
  // Running it closes the document and brings the no-document menus back.
  f.frame->OnCommand(33089);
  QTest::qWait(0);
  EXPECT_EQ(f.frame->GetDocumentCount(), 0u);
  EXPECT_TRUE(f.frame->GetChildFrames().empty());
  EXPECT_EQ(VisibleMenuTitles(*f.frame), (QStringList{"ファイル(&F)", "表示(&V)", "ツール(&T)", "ヘルプ(&H)"}));
  bars.UpdateAll();
  EXPECT_FALSE(xtp::GetCommandStates().IsEnabled(33089));
  // A disabled command does nothing.
  f.frame->OnCommand(57602);
  EXPECT_EQ(f.frame->GetDocumentCount(), 0u);
}

TEST(MainFrame, PageAndZoomBoxesFollowAndDriveTheView) {
  // Replaces a box's text with typed keys and presses Enter.
  auto TypeAndEnter = [](QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  };
  Frame f;
  QLineEdit* pageBox = f.frame->GetPageEdit();
  QComboBox* zoomBox = f.frame->GetZoomList();
  ASSERT_TRUE(pageBox && zoomBox && zoomBox->lineEdit());
  EXPECT_FALSE(pageBox->isEnabled());
  EXPECT_FALSE(zoomBox->isEnabled());

  doctest::TempDir dir;
  const std::string one = dir.file("one.pdf"), three = dir.file("three.pdf");
  std::ofstream(one, std::ios::binary) << fmttest::MakePdf({{300, 400}});
  std::ofstream(three, std::ios::binary) << fmttest::MakePdf({{300, 400}, {300, 400}, {400, 300}});
  // One page: nothing to choose in the page box, the zoom box works.
  ASSERT_TRUE(f.frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(one)));
  EXPECT_FALSE(pageBox->isEnabled());
  EXPECT_TRUE(zoomBox->isEnabled());
  ASSERT_TRUE(f.frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(three)));
  EXPECT_TRUE(pageBox->isEnabled());
  EXPECT_TRUE(zoomBox->isEnabled());
  CPenwickView* view = f.frame->GetActiveChild()->GetPenwickView();
  ASSERT_TRUE(view);
  CPenwickDoc* doc = view->GetDocument();
  EXPECT_EQ(view->GetCurrentPageNumber(), 1);

  // Each line starts where the one before left the view.
  struct PageCase {
    const char* typed;
    int page;
  };
  const PageCase pages[] = {
      {"3", 3}, {"2 / 3", 2}, {"0", 2}, {"4", 2}, {"-1", 2}, {"abc", 2}, {"", 2}, {" 1", 1},
  };
  for (const PageCase& c : pages) {
    SCOPED_TRACE(c.typed);
    TypeAndEnter(pageBox, c.typed);
    EXPECT_EQ(view->GetCurrentPageNumber(), c.page);
    EXPECT_EQ(doc->m_currentPage, c.page);
    EXPECT_EQ(pageBox->text(), QString("%1 / 3").arg(c.page));
  }

  struct ZoomCase {
    const char* typed;
    double percent;
    const char* shown;
  };
  const ZoomCase zooms[] = {
      {"150", 150, "150%"},    {"200%", 200, "200%"}, {"abc", 200, "200%"}, {"0", 200, "200%"},
      {"", 200, "200%"},       {"12.5%", 12, "12%"},  {"5", 10, "10%"},     {"99999", 6400, "6400%"},
      {" 75 %", 75, "75%"},
  };
  for (const ZoomCase& c : zooms) {
    SCOPED_TRACE(c.typed);
    TypeAndEnter(zoomBox->lineEdit(), c.typed);
    EXPECT_DOUBLE_EQ(view->GetZoomRatio() * 100.0, c.percent);
    EXPECT_EQ(zoomBox->currentText(), c.shown);
  }
  EXPECT_EQ(zoomBox->count(), 12) << "typed zooms stay out of the list";
  // A zoom chosen from the list with the arrow keys.
  zoomBox->setCurrentIndex(zoomBox->findText("100%"));
  QTest::keyClick(zoomBox, Qt::Key_Down);
  EXPECT_DOUBLE_EQ(view->GetZoomRatio() * 100.0, 50.0);
  EXPECT_EQ(zoomBox->currentText(), "50%");

  // The one-page document's window again, then no document at all.
  f.frame->GetMdiClient()->activatePreviousSubWindow();
  QTest::qWait(0);
  ASSERT_EQ(f.frame->GetActiveChild()->GetPenwickView()->GetPageCount(), 1);
  EXPECT_FALSE(pageBox->isEnabled());
  EXPECT_TRUE(zoomBox->isEnabled());
  f.frame->OnCommand(33089);
  QTest::qWait(0);
  ASSERT_EQ(f.frame->GetDocumentCount(), 0u);
  EXPECT_FALSE(pageBox->isEnabled());
  EXPECT_FALSE(zoomBox->isEnabled());
}

// In an active window, where the box has the keyboard: what is typed is the zoom, never a list
// entry that it begins ("10" is not "100%", "64" not "6400%").
TEST(MainFrame, TypedZoomIsNotCompletedIntoAListEntry) {
  Frame f;
  f.frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f.frame.get()));
  doctest::TempDir dir;
  const std::string one = dir.file("one.pdf");
  std::ofstream(one, std::ios::binary) << fmttest::MakePdf({{300, 400}});
  ASSERT_TRUE(f.frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(one)));
  CPenwickView* view = f.frame->GetActiveChild()->GetPenwickView();
  QComboBox* zoomBox = f.frame->GetZoomList();
  ASSERT_TRUE(view && zoomBox && zoomBox->lineEdit());
  struct Case { const char* typed; double percent; };
  const Case kCases[] = {{"10", 10}, {"25", 25}, {"6400", 6400}, {"20", 20}, {"64", 64}, {"12", 12}, {"1", 10}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    QLineEdit* edit = zoomBox->lineEdit();
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, c.typed);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(view->GetZoomRatio() * 100.0, c.percent);
    EXPECT_EQ(zoomBox->currentText(), CMainFrame::ZoomText(c.percent / 100.0));
  }
}

TEST(MainFrame, ToolBarButtonsShowWhatTheUpdateHandlersSay) {
  // Every control of every tool bar against the handler the menus ask.
  auto Stale = [](CMainFrame& frame) {
    QStringList stale;
    for (QToolBar* bar : frame.GetCommandBars().GetToolBars())
      for (QAction* a : bar->actions()) {
        const uint32_t id = xtp::CommandBars::ActionId(a);
        // A hidden action is disabled by Qt itself.
        if (id == 0 || !a->isVisible()) continue;
        CCmdUI ui(id);
        frame.OnUpdateCommand(ui);
        if (a->isEnabled() != ui.m_bEnabled || a->isChecked() != (ui.m_nCheck == 1))
          stale << QString("%1 enabled %2 checked %3").arg(id).arg(a->isEnabled()).arg(a->isChecked());
      }
    return stale;
  };
  auto Button = [](CMainFrame& frame, uint32_t id) {
    return xtp::CommandBars::FindControl(frame.GetCommandBars().GetToolBar(130), id);
  };
  Frame f;
  doctest::TempDir dir;
  const std::string one = dir.file("one.pdf"), three = dir.file("three.pdf");
  std::ofstream(one, std::ios::binary) << fmttest::MakePdf({{300, 400}});
  std::ofstream(three, std::ios::binary) << fmttest::MakePdf({{300, 400}, {300, 400}, {400, 300}});
  struct Case {
    const char* name;
    std::function<void()> step;
    bool first, next;        // the first-page and next-page buttons
    bool wholePage, fitWidth;  // their check marks
    bool idleOnly = false;     // a command: the bars follow once idle
  };
  const Case cases[] = {
      {"no document", [] {}, false, false, false, false},
      {"one page", [&] { ASSERT_TRUE(f.frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(one))); }, false, false,
       false, true},
      {"three pages, first", [&] { ASSERT_TRUE(f.frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(three))); },
       false, true, false, true},
      {"three pages, last", [&] { f.frame->GetActiveChild()->GetPenwickView()->GotoPageNumber(3); }, true, false,
       false, true},
      {"whole page", [&] { f.frame->OnCommand(32776); }, true, false, true, false, true},
      {"one page again", [&] { f.frame->GetMdiClient()->activatePreviousSubWindow(); }, false, false, false, true},
      {"closed", [&] { f.frame->CloseAllDocuments(); }, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.step();
    // Right after the change, and again once the idle timer has run.
    for (int wait : {0, 300}) {
      QTest::qWait(wait);
      if (c.idleOnly && wait == 0) continue;
      EXPECT_EQ(Stale(*f.frame).join("; ").toStdString(), "");
      for (uint32_t id : {32771u, 32773u, 32776u, 32777u}) ASSERT_TRUE(Button(*f.frame, id)) << id;
      EXPECT_EQ(Button(*f.frame, 32771)->isEnabled(), c.first);
      EXPECT_EQ(Button(*f.frame, 32773)->isEnabled(), c.next);
      EXPECT_EQ(Button(*f.frame, 32776)->isChecked(), c.wholePage);
      EXPECT_EQ(Button(*f.frame, 32777)->isChecked(), c.fitWidth);
    }
  }
}

TEST(MainFrame, TabsNumberTheWindowsOfADocument) {
  Frame f;
  CPenwickDoc* doc = f.frame->OpenDocumentFile(kExample);
  ASSERT_TRUE(doc);
  std::vector<CChildFrame*> frames = f.frame->GetFramesOf(doc);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]->windowTitle(), "order_form.fpjx");
  EXPECT_TRUE(frames[0]->isMaximized());
  EXPECT_EQ(f.frame->GetActiveDoc(), doc);
  EXPECT_EQ(GetAppContext().activeDoc, doc);
  EXPECT_EQ(f.frame->windowTitle(), "Formpen - order_form.fpjx");

  CChildFrame* second = f.frame->CreateNewFrame(doc);
  frames = f.frame->GetFramesOf(doc);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0]->windowTitle(), "order_form.fpjx:1");
  EXPECT_EQ(frames[1]->windowTitle(), "order_form.fpjx:2");
  EXPECT_EQ(f.frame->GetActiveChild(), second);
  // Closing one window leaves the document and its plain caption.
  second->close();
  QTest::qWait(0);
  frames = f.frame->GetFramesOf(doc);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]->windowTitle(), "order_form.fpjx");
  EXPECT_EQ(f.frame->GetDocumentCount(), 1u);
  // Closing the last one closes the document.
  frames[0]->close();
  QTest::qWait(0);
  EXPECT_EQ(f.frame->GetDocumentCount(), 0u);
  EXPECT_EQ(GetAppContext().activeDoc, nullptr);
}

TEST(MainFrame, ClosingTheLastTabLeavesNoDocumentInTheControls) {
  // The side panes follow the documents of the program's main window.
  struct MainWindow {
    bool before = GetAppContext().hasMainWindow;
    MainWindow() { GetAppContext().hasMainWindow = true; }
    ~MainWindow() { GetAppContext().hasMainWindow = before; }
  } mainWindow;
  Frame f;
  CPenwickDoc* doc = f.frame->OpenDocumentFile(kExample);
  ASSERT_TRUE(doc);
  QXMFCCommon::QMStatusBar& status = *f.frame->GetStatusBar();
  const int sizePane = status.CommandToIndex(49151), positionPane = status.CommandToIndex(49152);
  QDockWidget* properties = f.frame->GetPaneManager().FindPane(kPaneProperties);
  ASSERT_TRUE(properties);
  // A selected object, the pointer over the page and a tool's prompt.
  ASSERT_FALSE(doc->GetPage(doc->m_currentPage).empty());
  doc->GetPage(doc->m_currentPage).front()->SetSelect(true, true);
  doc->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
  CPenwickView* view = f.frame->GetActiveChild()->GetPenwickView();
  ASSERT_TRUE(view);
  // Sent to the view itself: the platform gives a move to the top window
  // under the pointer, which may be another test's.
  auto* area = qobject_cast<QAbstractScrollArea*>(view);
  QWidget* target = area ? area->viewport() : view;
  const QPointF centre = QRectF(target->rect()).center();
  QMouseEvent move(QEvent::MouseMove, centre, target->mapToGlobal(centre), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  status.SetPaneText(0, u"prompt");
  const QString pageText = f.frame->GetPageEdit()->text();
  EXPECT_EQ(pageText, QString("1 / %1").arg(doc->GetPageCount()));
  EXPECT_FALSE(f.frame->GetZoomList()->currentText().isEmpty());
  EXPECT_TRUE(status.GetPaneText(sizePane).startsWith(u"Page Size: "));
  EXPECT_TRUE(status.GetPaneText(positionPane).startsWith(u"X="));
  EXPECT_NE(properties->windowTitle(), "プロパティ");
  EXPECT_GT(f.frame->GetPropertyPane()->GetTree()->topLevelItemCount(), 0);
  Screenshot(*f.frame, "main_frame_before_last_close");

  // The tab's close button.
  QTabBar* tabs = f.frame->findChild<QTabBar*>();
  ASSERT_TRUE(tabs);
  QWidget* close = tabs->tabButton(0, QTabBar::RightSide);
  if (!close) close = tabs->tabButton(0, QTabBar::LeftSide);
  ASSERT_TRUE(close);
  QTest::mouseClick(close, Qt::LeftButton);
  QTest::qWait(0);
  ASSERT_EQ(f.frame->GetDocumentCount(), 0u);
  EXPECT_EQ(f.frame->GetPageEdit()->text(), "");
  EXPECT_EQ(f.frame->GetZoomList()->currentText(), "");
  for (int pane : {0, positionPane, sizePane}) EXPECT_EQ(status.GetPaneText(pane), u"") << pane;
  EXPECT_EQ(properties->windowTitle(), "プロパティ");
  EXPECT_EQ(f.frame->GetPropertyPane()->GetTree()->topLevelItemCount(), 0);
  Screenshot(*f.frame, "main_frame_after_last_close");

  // The next document fills them again.
  doc = f.frame->OpenDocumentFile(kExample);
  ASSERT_TRUE(doc);
  EXPECT_EQ(f.frame->GetPageEdit()->text(), pageText);
  EXPECT_TRUE(status.GetPaneText(sizePane).startsWith(u"Page Size: "));
}

TEST(MainFrame, OpenAsksForFilesAndOpensEach) {
  Frame f;
  QString offered;
  f.frame->m_chooseFiles = [&](QFileDialog& dialog) {
    offered = dialog.nameFilters().join(";;");
    return std::vector<icu::UnicodeString>{kExample, kExample + u".missing"};
  };
  // A missing file is told about, not opened; the good one is.
  icu::UnicodeString told;
  GetAppContext().showMessage = [&](const icu::UnicodeString& text) { told = text; };
  f.frame->GetCommandBars().FindAction(57601)->trigger();
  GetAppContext().showMessage = nullptr;
  EXPECT_EQ(f.frame->GetDocumentCount(), 1u);
  EXPECT_FALSE(told.isEmpty());
  // Everything it opens first, then projects, PDF and pictures, any file.
  EXPECT_EQ(offered,
            "開けるすべてのファイル (*.fpjx *.fpj *.pdf *.bmp *.jpg *.gif *.png *.wmf *.emf);;"
            "Formpen ファイル (*.fpjx *.fpj);;Formpen プロジェクト (*.fpjx *.fpj);;"
            "PDF/画像 ファイル (*.pdf *.bmp *.jpg *.gif *.png *.wmf *.emf);;PDF ファイル (*.pdf);;"
            "画像 ファイル (*.bmp *.jpg *.gif *.png *.wmf *.emf);;すべてのファイル (*)");
}

// The open dialog starts in the folder last opened from; the data dialog in
// the project's own folder, or the loaded data's.
TEST(MainFrame, TheFileDialogsStartWhereThePersonLastWas) {
  doctest::TempDir dir;
  for (const char* sub : {"a", "b", "data"}) std::filesystem::create_directories(dir.path / sub);
  const std::filesystem::path a = dir.path / "a" / "one.fpjx", b = dir.path / "b" / "two.fpjx";
  std::filesystem::copy_file(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx", a);
  std::filesystem::copy_file(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx", b);
  std::ofstream(dir.path / "data" / "rows.csv") << "x,y\n1,2\n";
  Frame f;
  auto openThrough = [&](const std::filesystem::path& file) {
    QString started;
    f.frame->m_chooseFiles = [&](QFileDialog& dialog) {
      started = dialog.directory().absolutePath();
      return std::vector<icu::UnicodeString>{icu::UnicodeString::fromUTF8(file.string())};
    };
    f.frame->GetCommandBars().FindAction(57601)->trigger();
    return started.toStdString();
  };
  openThrough(a);
  EXPECT_EQ(openThrough(b), (dir.path / "a").string());
  EXPECT_EQ(openThrough(a), (dir.path / "b").string());
  // Then opened otherwise: the data dialog starts beside it, not where the
  // open dialog was last.
  ASSERT_TRUE(f.frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(b.string())));
  CPenwickDoc* doc = f.frame->GetActiveDoc();
  ASSERT_TRUE(doc);
  ASSERT_EQ(pwwindow::ToQString(doc->GetPathName()).toStdString(), b.string());
  QString folder;
  f.frame->GetFrameDialogs().m_chooseFile = [&](const QString&, const QString& start, const QString&) {
    folder = start;
    return QString();
  };
  f.frame->OnCommand(cmdid::kLoadMergeData);
  EXPECT_EQ(folder.toStdString(), (dir.path / "b").string());
  ASSERT_TRUE(SetDataSourcePath(*doc, icu::UnicodeString::fromUTF8((dir.path / "data" / "rows.csv").string())));
  f.frame->OnCommand(cmdid::kLoadMergeData);
  EXPECT_EQ(folder.toStdString(), (dir.path / "data").string());
}

// The sample under a second name, for a second document.
struct SecondProject {
  SecondProject() { std::filesystem::copy_file(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx", file); }
  icu::UnicodeString Path() const { return icu::UnicodeString::fromUTF8(file.string()); }
  doctest::TempDir dir;
  std::filesystem::path file = dir.path / "second.fpjx";
};

TEST(MainFrame, TabBarClicks) {
  Frame f;
  SecondProject other;
  CPenwickDoc* first = f.frame->OpenDocumentFile(kExample);
  CPenwickDoc* second = f.frame->OpenDocumentFile(other.Path());
  ASSERT_TRUE(first && second);
  QTabBar* tabs = f.frame->GetMdiClient()->findChild<QTabBar*>();
  ASSERT_TRUE(tabs);
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(f.frame->GetActiveDoc(), second);
  // Right on the first tab: its window becomes active.
  QTest::mouseClick(tabs, Qt::RightButton, {}, tabs->tabRect(0).center());
  EXPECT_EQ(f.frame->GetActiveDoc(), first);
  // Right beside the tabs: the tab popup, with close-all.
  QTest::mouseClick(tabs, Qt::RightButton, {}, QPoint(tabs->width() - 2, tabs->height() / 2));
  ASSERT_TRUE(f.frame->m_lastTabPopup);
  EXPECT_TRUE(FindCommand(f.frame->m_lastTabPopup, 33089));
  f.frame->m_lastTabPopup->close();
  // Middle on the second tab closes that document's window.
  QTest::mouseClick(tabs, Qt::MiddleButton, {}, tabs->tabRect(1).center());
  QTest::qWait(0);
  QTest::qWait(0);
  EXPECT_EQ(f.frame->GetDocumentCount(), 1u);
  EXPECT_EQ(f.frame->GetActiveDoc(), first);
}

// ファイル > 閉じる leaves the other document's window filling the area as a
// tab at its zoom, as the tab's own close button does.
TEST(MainFrame, CloseFromTheMenuKeepsTheOthersMaximised) {
  SecondProject other;
  Frame f;
  f.frame->resize(1200, 900);
  CPenwickDoc* first = f.frame->OpenDocumentFile(kExample);
  ASSERT_TRUE(first);
  CChildFrame* remaining = f.frame->GetActiveChild();
  const double zoom = remaining->GetView().zoom;
  ASSERT_TRUE(f.frame->OpenDocumentFile(other.Path()));
  QMenu* file = VisibleMenu(*f.frame, "ファイル(&F)");
  ASSERT_TRUE(file);
  f.frame->GetCommandBars().UpdateMenu(file);
  QAction* close = FindCommand(file, 57602);
  ASSERT_TRUE(close && close->isEnabled());
  close->trigger();
  QTest::qWait(0);
  ASSERT_EQ(f.frame->GetDocumentCount(), 1u);
  EXPECT_EQ(f.frame->GetActiveChild(), remaining);
  EXPECT_TRUE(remaining->isMaximized());
  const QSize area = f.frame->GetMdiClient()->viewport()->size();
  EXPECT_GE(remaining->width(), area.width() - 2);
  EXPECT_GE(remaining->height(), area.height() - 2);
  EXPECT_DOUBLE_EQ(remaining->GetView().zoom, zoom);
  Screenshot(*f.frame, "main_frame_after_menu_close");
}

// A project opened again, under another spelling of its path too, brings its
// tab to the front: one document, so saves cannot overwrite each other.
TEST(MainFrame, OpeningAnOpenProjectActivatesItsTab) {
  SecondProject other;
  Frame f;
  CPenwickDoc* first = f.frame->OpenDocumentFile(kExample);
  CPenwickDoc* second = f.frame->OpenDocumentFile(other.Path());
  ASSERT_TRUE(first && second);
  ASSERT_EQ(f.frame->GetActiveDoc(), second);
  // Through ファイル > 開く, by a path with a detour.
  const std::string detour = FORMPEN_SOURCE_DIR "/examples/../examples/order_form.fpjx";
  f.frame->m_chooseFiles = [&](QFileDialog&) {
    return std::vector<icu::UnicodeString>{icu::UnicodeString::fromUTF8(detour)};
  };
  f.frame->GetCommandBars().FindAction(57601)->trigger();
  EXPECT_EQ(f.frame->GetDocumentCount(), 2u);
  EXPECT_EQ(f.frame->GetActiveDoc(), first);
  EXPECT_EQ(f.frame->GetFramesOf(first).size(), 1u);
  EXPECT_EQ(f.frame->GetMdiClient()->findChild<QTabBar*>()->count(), 2);
  Screenshot(*f.frame, "open_project_again");
}

// Close-all and exit, neighbours in the file menu, answer to keys of their own.
TEST(MainFrame, CloseAllAndExitHaveTheirOwnKeys) {
  Frame f;
  ASSERT_TRUE(f.frame->OpenDocumentFile(kExample));
  QMenu* file = VisibleMenu(*f.frame, "ファイル(&F)");
  ASSERT_TRUE(file);
  auto key = [&](uint32_t id) {
    QAction* a = FindCommand(file, id);
    return a ? QKeySequence::mnemonic(a->text()) : QKeySequence();
  };
  EXPECT_EQ(key(33089), QKeySequence(Qt::ALT | Qt::Key_X));
  // Exit's key is no other item's in the menu, its submenus aside.
  const QKeySequence exit = key(57665);
  ASSERT_FALSE(exit.isEmpty());
  for (QAction* a : file->actions())
    if (a->property("formpenCommandId").toUInt() != 57665) {
      EXPECT_NE(QKeySequence::mnemonic(a->text()), exit) << a->text().toStdString();
    }
}

// A plain PDF and a picture opened again, through ファイル > 開く under a
// path through a link, bring their tab to the front too.
TEST(MainFrame, OpeningAnOpenPdfOrPictureActivatesItsTab) {
  doctest::TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directory(dir.path / "files");
  fs::copy_file(FORMPEN_SOURCE_DIR "/examples/order_form_paper.pdf", dir.path / "files/paper.pdf");
  QImage picture(120, 80, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  ASSERT_TRUE(picture.save(QString::fromStdString((dir.path / "files/picture.png").string())));
  fs::create_directory_symlink(dir.path / "files", dir.path / "link");
  for (const char* name : {"paper.pdf", "picture.png"}) {
    SCOPED_TRACE(name);
    Frame f;
    CPenwickDoc* first = f.frame->OpenDocumentFile(icu::UnicodeString::fromUTF8((dir.path / "files" / name).string()));
    CPenwickDoc* second = f.frame->OpenDocumentFile(kExample);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(f.frame->GetActiveDoc(), second);
    const std::string again = (dir.path / "link/../link" / name).string();
    f.frame->m_chooseFiles = [&](QFileDialog&) {
      return std::vector<icu::UnicodeString>{icu::UnicodeString::fromUTF8(again)};
    };
    f.frame->GetCommandBars().FindAction(57601)->trigger();
    EXPECT_EQ(f.frame->GetDocumentCount(), 2u);
    EXPECT_EQ(f.frame->GetActiveDoc(), first);
    EXPECT_EQ(f.frame->GetFramesOf(first).size(), 1u);
    EXPECT_EQ(f.frame->GetMdiClient()->findChild<QTabBar*>()->count(), 2);
  }
}

// A zoom typed into the zoom box, and the whole-page mode, come back when the
// saved project is opened again.
TEST(MainFrame, TheSavedZoomComesBackOnReopening) {
  // As in the program: the views hear of the loaded document.
  struct MainWindow {
    bool before = GetAppContext().hasMainWindow;
    MainWindow() { GetAppContext().hasMainWindow = true; }
    ~MainWindow() { GetAppContext().hasMainWindow = before; }
  } mainWindow;
  SecondProject project;
  struct Case {
    const char* typed;  // the zoom box's text, or none for the whole-page button
    double zoom;        // expected ratio after reopening; 0: the whole page
  } cases[] = {{"150%", 1.5}, {"75", 0.75}, {nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "whole page");
    double shown = 0;
    {
      Frame f;
      f.frame->resize(1100, 800);
      ASSERT_TRUE(f.frame->OpenDocumentFile(project.Path()));
      CPenwickView* view = f.frame->GetActiveChild()->GetPenwickView();
      if (c.typed) {
        QLineEdit* edit = f.frame->GetZoomList()->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        QTest::keyClick(edit, Qt::Key_Return);
      } else {
        QAction* whole = f.frame->GetCommandBars().FindAction(32776);
        ASSERT_TRUE(whole);
        whole->trigger();
      }
      shown = view->GetZoomRatio();
      if (c.typed) { EXPECT_NEAR(shown, c.zoom, 1e-6); }
      // Saved with an edit made meanwhile (a zoom alone changes nothing to save).
      f.frame->GetActiveDoc()->SetModifiedFlag(true);
      f.frame->GetCommandBars().FindAction(57603)->trigger();
      ASSERT_FALSE(f.frame->GetActiveDoc()->IsModified());
    }
    Frame f;
    f.frame->resize(1100, 800);
    ASSERT_TRUE(f.frame->OpenDocumentFile(project.Path()));
    QCoreApplication::processEvents();
    CPenwickView* view = f.frame->GetActiveChild()->GetPenwickView();
    if (c.typed)
      EXPECT_NEAR(view->GetZoomRatio(), c.zoom, 1e-6);
    else
      EXPECT_EQ(view->GetViewMode(), 1);
  }
}

// A project saved on another page than the first opens on that page in the
// view, the page box and the thumbnails alike.
TEST(MainFrame, TheSavedPageComesBackOnReopening) {
  struct MainWindow {
    bool before = GetAppContext().hasMainWindow;
    MainWindow() { GetAppContext().hasMainWindow = true; }
    ~MainWindow() { GetAppContext().hasMainWindow = before; }
  } mainWindow;
  doctest::TempDir dir;
  const std::string pdf = dir.file("three.pdf");
  std::ofstream(pdf, std::ios::binary) << fmttest::MakePdf({{300, 400}, {300, 400}, {400, 300}});
  for (int saved : {2, 3, 1}) {
    SCOPED_TRACE(saved);
    const std::string project = dir.file("saved" + std::to_string(saved) + ".fpjx");
    {
      Frame f;
      CPenwickDoc* doc = f.frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(pdf));
      ASSERT_TRUE(doc);
      ASSERT_TRUE(f.frame->GetActiveChild()->GetPenwickView()->GotoPageNumber(saved));
      ASSERT_TRUE(doc->SaveToXml(icu::UnicodeString::fromUTF8(project)));
    }
    Frame f;
    CPenwickDoc* doc = f.frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(project));
    ASSERT_TRUE(doc);
    QCoreApplication::processEvents();
    CPenwickView* view = f.frame->GetActiveChild()->GetPenwickView();
    EXPECT_EQ(view->GetCurrentPageNumber(), saved);
    EXPECT_EQ(doc->m_currentPage, saved);
    EXPECT_EQ(f.frame->GetPageEdit()->text(), QString("%1 / 3").arg(saved));
    PWThumbnailCtrl* thumbnails = f.frame->GetThumbnailView()->GetCurrentCtrl();
    ASSERT_TRUE(thumbnails);
    EXPECT_EQ(thumbnails->GetCurrentPage(), saved);
  }
}

// The program opens the file of its command line before the window shows.
TEST(MainFrame, AFileOpenedBeforeTheWindowShowsIsTheActiveDocument) {
  auto frame = std::make_unique<CMainFrame>();
  ASSERT_TRUE(frame->Create());
  CPenwickDoc* doc = frame->OpenDocumentFile(kExample);
  ASSERT_TRUE(doc);
  frame->show();
  QTest::qWait(0);
  EXPECT_EQ(frame->GetActiveDoc(), doc);
  EXPECT_EQ(GetAppContext().activeDoc, doc);
  QMenu* file = VisibleMenu(*frame, "ファイル(&F)");
  ASSERT_TRUE(file);
  EXPECT_TRUE(ShownEnabled(*frame, file, 32913));
  EXPECT_TRUE(ShownEnabled(*frame, file, 57607));
}

// Save from the menu writes the opened project in place.
TEST(MainFrame, SaveWritesTheOpenedProject) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(Environment().root) / "save in place";
  fs::create_directories(folder);
  const fs::path copy = folder / "form.fpjx";
  fs::copy_file(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx", copy, fs::copy_options::overwrite_existing);
  Frame f;
  CPenwickDoc* doc = f.frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(copy.string()));
  ASSERT_TRUE(doc);
  QMenu* file = VisibleMenu(*f.frame, "ファイル(&F)");
  ASSERT_TRUE(file);
  EXPECT_FALSE(ShownEnabled(*f.frame, file, 57603));
  EXPECT_TRUE(ShownEnabled(*f.frame, file, 57604));
  doc->m_outputPath = u"marker.pdf";
  doc->SetModifiedFlag(true);
  ASSERT_TRUE(ShownEnabled(*f.frame, file, 57603));
  const auto before = fs::file_size(copy);
  fs::resize_file(copy, 0);
  f.frame->OnCommand(57603);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_GT(fs::file_size(copy), before / 2);
  EXPECT_FALSE(ShownEnabled(*f.frame, file, 57603));
}

// The tab and the window title show the modified marker and drop it again.
TEST(MainFrame, CaptionsFollowTheModifiedFlag) {
  Frame f;
  CPenwickDoc* doc = f.frame->OpenDocumentFile(kExample);
  ASSERT_TRUE(doc);
  CChildFrame* child = f.frame->GetFramesOf(doc).at(0);
  doc->SetModifiedFlag(true);
  // QTest's QTRY_ macros only return from a gtest body; wait, then check.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.frame->windowTitle() == "Formpen - order_form.fpjx *"; }, 3000));
  EXPECT_EQ(child->windowTitle(), QString("order_form.fpjx *"));
  EXPECT_EQ(f.frame->windowTitle(), QString("Formpen - order_form.fpjx *"));
  doc->SetModifiedFlag(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return child->windowTitle() == "order_form.fpjx"; }, 3000));
  EXPECT_EQ(child->windowTitle(), QString("order_form.fpjx"));
}

// The file dialog's columns show their Japanese values whole, a wide dialog
// giving the rest of its width to the names.
TEST(MainFrame, FileDialogColumnsFitTheirValues) {
  ASSERT_TRUE(mfcwin::InstallQtTranslations(*QCoreApplication::instance()));
  mfcwin::WatchFileDialogs(*QCoreApplication::instance());
  doctest::TempDir dir;
  std::filesystem::copy_file(FORMPEN_SOURCE_DIR "/examples/order_form_paper.pdf", dir.path / "paper.pdf");
  std::filesystem::copy_file(FORMPEN_SOURCE_DIR "/examples/order_form.xls", dir.path / "注文データ.xls");
  std::ofstream(dir.path / "big.csv") << std::string(3 << 20, 'x');
  std::filesystem::create_directory(dir.path / "sub");
  for (int width : {1400, 800}) {
    SCOPED_TRACE(width);
    QFileDialog files(nullptr, "開く", QString::fromStdString(dir.path.string()));
    files.setOption(QFileDialog::DontUseNativeDialog, true);
    files.resize(width, 600);
    files.show();
    auto* model = files.findChild<QFileSystemModel*>();
    auto* tree = files.findChild<QTreeView*>("treeView");
    ASSERT_TRUE(model && tree);
    const QModelIndex root = model->index(QString::fromStdString(dir.path.string()));
    // Each cell against the width its text needs. The folder's row has no
    // size, and the rows are sorted (folders first) some time after they come.
    auto cells = [&](const std::function<bool(const QModelIndex&, int needed)>& check) {
      for (int row = 0; row < 4; ++row) {
        if (model->index(row, 3, root).data().toString().isEmpty()) return false;  // not read yet
        for (int column = 1; column < 4; ++column) {
          const QModelIndex index = model->index(row, column, root);
          if (!check(index, tree->fontMetrics().horizontalAdvance(index.data().toString()))) return false;
        }
      }
      return true;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] {
      return model->rowCount(root) == 4 &&
             cells([&](const QModelIndex& index, int needed) { return tree->visualRect(index).width() > needed; });
    }, 5000));
    ASSERT_EQ(model->rowCount(root), 4);
    EXPECT_TRUE(cells([&](const QModelIndex& index, int needed) {
      EXPECT_GT(tree->visualRect(index).width(), needed) << index.data().toString().toStdString();
      return true;
    }));
    QHeaderView* header = tree->header();
    int others = 0;
    for (int column = 1; column < header->count(); ++column) others += header->sectionSize(column);
    // The names take what the other columns leave.
    EXPECT_EQ(header->sectionSize(0) + others, tree->viewport()->width());
    if (width == 1400) Screenshot(files, "file_dialog_columns");
  }
  QLocale::setDefault(QLocale::c());
  for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
}

namespace {

// Says Yes to the question whether to replace a file, while it lives.
struct ReplaceAnswer {
  ReplaceAnswer() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        asked = true;
        box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->click() : box->accept();
      }
    });
    timer.start(10);
  }
  QTimer timer;
  bool asked = false;
};

// A full path typed into a shown, not yet active dialog's name box (the box
// without the focus, as when the window manager is slow), then Return.
void TypeAndReturn(QFileDialog& files, const QString& path) {
  auto* name = files.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_TRUE(name);
  QTest::keyClicks(name, path);
  QTest::keyClick(name, Qt::Key_Return);
}

}  // namespace

// A full path typed and Return take that file, though its folder holds a
// folder named by the start of its name ("p" beside "pic_a.png") that the
// typing passed over: in the open dialogs (one file, several), in the save
// dialog (a new file, one replaced) and in the program's save-as dialog.
TEST(MainFrame, ATypedPathTakesItsFileWhateverFoldersBesideItAreCalled) {
  mfcwin::WatchFileDialogs(*QCoreApplication::instance());
  doctest::TempDir dir;
  std::filesystem::create_directories(dir.path / "pics/p");
  std::filesystem::create_directories(dir.path / "pics/pic");
  std::filesystem::create_directories(dir.path / "start");
  std::ofstream(dir.path / "pics/pic_a.png") << "png";
  std::ofstream(dir.path / "pics/pic_a.fpjx") << "project";
  const QString start = QString::fromStdString((dir.path / "start").string());
  const QString pics = QString::fromStdString((dir.path / "pics").string());
  struct Case {
    const char* name;
    QFileDialog::AcceptMode accept;
    QFileDialog::FileMode mode;
    const char* file;
    bool replaced;
  };
  const Case cases[] = {
      {"open", QFileDialog::AcceptOpen, QFileDialog::ExistingFile, "pic_a.png", false},
      {"open several", QFileDialog::AcceptOpen, QFileDialog::ExistingFiles, "pic_a.png", false},
      {"save a new file", QFileDialog::AcceptSave, QFileDialog::AnyFile, "pic_b.png", false},
      {"save over a file", QFileDialog::AcceptSave, QFileDialog::AnyFile, "pic_a.png", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFileDialog files(nullptr, "t", start, "画像 ファイル (*.png);;すべてのファイル (*)");
    files.setOption(QFileDialog::DontUseNativeDialog, true);
    files.setAcceptMode(c.accept);
    files.setFileMode(c.mode);
    files.show();
    const QString path = pics + "/" + c.file;
    ReplaceAnswer answer;
    TypeAndReturn(files, path);
    EXPECT_EQ(answer.asked, c.replaced);
    EXPECT_EQ(files.result(), QDialog::Accepted);
    EXPECT_EQ(files.selectedFiles(), QStringList{path});
    EXPECT_EQ(files.directory().absolutePath(), start);
  }
  // 名前を付けて保存, its chooser inside it.
  CPWSaveDialogRequest request;
  request.path = pwwindow::FromQString(start + "/form.fpjx");
  request.filter = u"Formpen ファイル (*.fpjx)|*.fpjx|編集情報付きPDF ファイル (*.pdf)|*.pdf|";
  request.filterIndex = 1;
  request.defaultExtension = u"*.fpjx";
  request.showPassword = true;
  request.options.rangeKind = 1;
  request.options.firstPage = request.options.lastPage = request.options.rangeLimit = 1;
  CPWPdfOutSaveAsFileDlg saveAs(request, false);
  saveAs.show();
  ReplaceAnswer answer;
  TypeAndReturn(*saveAs.chooser(), pics + "/pic_a.fpjx");
  EXPECT_TRUE(answer.asked);
  EXPECT_EQ(saveAs.result(), QDialog::Accepted);
  EXPECT_EQ(pwwindow::ToQString(request.path), pics + "/pic_a.fpjx");
}

// Qt's standard buttons speak Japanese like the rest of the window.
TEST(MainFrame, QtsOwnButtonsAreJapanese) {
  ASSERT_TRUE(mfcwin::InstallQtTranslations(*QCoreApplication::instance()));
  QMessageBox box(QMessageBox::Question, "Formpen", "?", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "はい(&Y)");
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "キャンセル");
  // The file dialog's columns: the type, the size and the date in Japanese.
  doctest::TempDir dir;
  std::filesystem::copy_file(FORMPEN_SOURCE_DIR "/examples/order_form_paper.pdf", dir.path / "paper.pdf");
  std::filesystem::create_directory(dir.path / "forms");
  QFileDialog files(nullptr, "開く", QString::fromStdString(dir.path.string()));
  files.setOption(QFileDialog::DontUseNativeDialog, true);
  files.show();
  auto* model = files.findChild<QFileSystemModel*>();
  ASSERT_TRUE(model);
  const QModelIndex root = model->index(QString::fromStdString(dir.path.string()));
  for (int i = 0; i < 200 && model->rowCount(root) < 2; ++i) QTest::qWait(10);
  ASSERT_EQ(model->rowCount(root), 2);
  const QModelIndex paper = model->index(QString::fromStdString((dir.path / "paper.pdf").string()));
  const QModelIndex folder = model->index(QString::fromStdString((dir.path / "forms").string()));
  EXPECT_EQ(paper.siblingAtColumn(2).data().toString(), "PDF ドキュメント");
  EXPECT_EQ(folder.siblingAtColumn(2).data().toString(), "フォルダ");
  // The size in the words of Japanese ("バイト", "KiB").
  const QString size = paper.siblingAtColumn(1).data().toString();
  EXPECT_TRUE(QRegularExpression("^[0-9.]+ (バイト|KiB|MiB)$").match(size).hasMatch()) << size.toStdString();
  // The date as Japanese writes it (year first, with slashes).
  const QString date = paper.siblingAtColumn(3).data().toString();
  EXPECT_TRUE(QRegularExpression("^\\d{4}/\\d{2}/\\d{2} \\d{1,2}:\\d{2}").match(date).hasMatch()) << date.toStdString();
  Screenshot(files, "file_dialog_japanese");
  QLocale::setDefault(QLocale::c());
  // The other tests see Qt's texts as they were.
  for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
}
