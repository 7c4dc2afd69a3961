// The menus' keys from wherever the focus is in the main window, whatever
// state the menus showed when they were last opened; and the undo steps an
// in-place text edit leaves. Results are read from the document: its file,
// its undo list and its objects.
#include <QAction>
#include <QClipboard>
#include <QTimer>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "commands/command_ids.h"
#include "pagectl/pdfctrl_document.h"
#include "fptest/run_command.h"
#include "document/doc_window.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_polyline_object.h"
#include "pageobjects/pw_text_object.h"
#include "pdfoutput/document_pdf_output.h"
#include "textpane/edit_box_wnd.h"
#include "view/penwick_view.h"
#include "view/view_text_edit.h"
#include "window/child_frame.h"
#include "window/set_paper_dlg.h"
#include "window/frame_dialogs.h"
#include "window/main_frame.h"
#include "window/object_list_pane.h"
#include "window/proplist_pane.h"
#include "window/save_as_dlg.h"
#include "window/thumbnail_view.h"
#include "pagectl/page_view_ctrl.h"
#include "window_test_util.h"
#include "xtp/command_bars.h"
#include "xtp/docking_panes.h"
#include "xtp/report_control.h"

namespace frame_keys_test {
namespace {

using wintest::utf8;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program's window mode, as the application runs it (the panes follow
// the documents), while it lives.
struct WindowMode {
  WindowMode() { GetAppContext().hasMainWindow = true; }
  ~WindowMode() { GetAppContext().hasMainWindow = false; }
};

// The sample project copied into a folder of its own (the keys save it),
// open in the shown and active main window at 100 % beside a second tab,
// with one text box of our own at page pixels (200, 580)-(400, 620).
struct KeysWindow {
  KeysWindow() {
    char folder[] = "/tmp/frame_keysXXXXXX";
    dir = ::mkdtemp(folder);
    path = dir + "/order_form.fpjx";
    std::filesystem::copy_file(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx", path);
    frame = std::make_unique<CMainFrame>();
    EXPECT_TRUE(frame->Create());
    frame->resize(1280, 1000);
    frame->show();
    frame->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    doc = frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(path));
    EXPECT_TRUE(doc);
    // A second tab, as a person often has; the first is worked on.
    std::filesystem::copy_file(path, dir + "/other.fpjx");
    CChildFrame* first = frame->GetActiveChild();
    EXPECT_TRUE(frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(dir + "/other.fpjx")));
    frame->GetMdiClient()->setActiveSubWindow(first);
    view = frame->GetActiveChild()->GetPenwickView();
    view->SetZoomPercent(100);
    view->verticalScrollBar()->setValue(0);
    view->horizontalScrollBar()->setValue(0);
    text = static_cast<CPWTextObject*>(doc->NewPWObject2(-1, PWOBJ_TEXT, RECT{3000, 8700, 6000, 9300}, {}, 0, -1));
    doc->AddPWObject(1, text, true, false, true, true);
    text->SetText(u"abc", false);
    id = text->GetId();
    doc->SetModifiedFlag(false);
    QCoreApplication::processEvents();
  }
  ~KeysWindow() {
    frame.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  QPoint At(int x, int y) const {
    const POINT o = view->GetPageOrigin();
    return QPoint(o.x + x, o.y + y);
  }
  // Our text box as the page holds it now (undo puts copies back); null once deleted.
  CPWTextObject* Text() const {
    for (CPWObject* o : doc->GetPage(1))
      if (o->GetId() == id) return dynamic_cast<CPWTextObject*>(o);
    return nullptr;
  }
  LONG Left() const {
    RECT r{0, 0, 0, 0};
    if (CPWTextObject* t = Text()) t->GetRect(r, 0);
    return r.left;
  }
  // A rubber band from empty paper around the box selects it alone.
  void SelectByBand() {
    QWidget* port = view->viewport();
    const QPoint from = At(420, 570), to = At(190, 640);
    QTest::mousePress(port, Qt::LeftButton, {}, from);
    for (const QPoint p : {(from + to) / 2, to}) {
      QMouseEvent move(QEvent::MouseMove, QPointF(p), port->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton, {});
      QApplication::sendEvent(port, &move);
    }
    QTest::mouseRelease(port, Qt::LeftButton, {}, to);
  }
  // Every menu of the bar opened once, as a person looks through them: the
  // items take the state of this moment.
  void LookThroughMenus() {
    for (QMenu* menu : frame->GetCommandBars().GetMenus()) emit menu->aboutToShow();
  }
  // A key as the keyboard gives it: to the open menu or the widget with the
  // focus, Ctrl and a letter (and Delete) carrying its control character as
  // the X server sends it.
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    QWidget* target = QApplication::activePopupWidget();
    if (!target) target = QApplication::focusWidget();
    if (!target) target = frame.get();
    if ((mods & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
      QTest::sendKeyEvent(QTest::Click, target, key, QString(QChar(char16_t(key - Qt::Key_A + 1))), mods);
    else if (key == Qt::Key_Delete)
      QTest::sendKeyEvent(QTest::Click, target, key, QString(QChar(char16_t(0x7F))), mods);
    else
      QTest::keyClick(target, key, mods);
  }
  QWidget* ToolButton(uint32_t bar, uint32_t command) {
    QToolBar* b = frame->GetCommandBars().GetToolBar(bar);
    return b->widgetForAction(xtp::CommandBars::FindControl(b, command));
  }
  CPWViewEditBox* EditBox() const { return view->GetEditBox(); }
  // F2 on the selected box, then the text typed at its end.
  void TypeInTheBox(const char* typed) {
    Key(Qt::Key_F2);
    EXPECT_TRUE(EditBox()->IsVisible());
    Key(Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), typed);
  }
  // The box's text as it shows.
  std::string Shown() const { return Text() ? utf8(Text()->GetFormatter().getText()) : std::string("<none>"); }

  std::string dir, path;
  std::unique_ptr<CMainFrame> frame;
  CPenwickDoc* doc = nullptr;
  CPenwickView* view = nullptr;
  CPWTextObject* text = nullptr;
  int32_t id = -1;
};

// Where the focus is when the keys are pressed, reached as a person does;
// the answer is the widget that should then have it.
struct Place {
  const char* name;
  std::function<QWidget*(KeysWindow&)> go;
};

const Place kPlaces[] = {
    {"page view", [](KeysWindow& w) { return static_cast<QWidget*>(w.view); }},
    {"thumbnails",
     [](KeysWindow& w) -> QWidget* {
       w.frame->GetPaneManager().ShowPane(kPaneThumbnails);
       PWThumbnailCtrl* ctrl = w.frame->GetThumbnailView()->GetCurrentCtrl();
       QTest::mouseClick(ctrl->viewport(), Qt::LeftButton, {}, ctrl->GetThumbnailRect(1).center());
       return ctrl;
     }},
    {"property grid",
     [](KeysWindow& w) -> QWidget* {
       QTreeWidget* tree = w.frame->GetPropertyPane()->GetTree();
       QTreeWidgetItem* row = tree->topLevelItem(0);
       // The name of the first row: selects the row, edits nothing.
       QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(row).topLeft() + QPoint(8, 4));
       return tree;
     }},
    {"property grid in a floating pane",
     [](KeysWindow& w) -> QWidget* {
       QDockWidget* pane = w.frame->GetPaneManager().FindPane(kPaneProperties);
       pane->setFloating(true);
       // (the offscreen platform activates a window only when told)
       pane->activateWindow();
       QApplication::setActiveWindow(pane);
       EXPECT_TRUE(QTest::qWaitForWindowActive(pane));
       QTreeWidget* tree = w.frame->GetPropertyPane()->GetTree();
       QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(0)).topLeft() + QPoint(8, 4));
       return tree;
     }},
    {"object list",
     [](KeysWindow& w) -> QWidget* {
       w.frame->GetPaneManager().ShowPane(kPaneObjectList);
       QWidget* report = reinterpret_cast<QWidget*>(w.frame->GetObjectListPane()->GetReport());
       QWidget* port = report->findChild<QWidget*>("qt_scrollarea_viewport");
       QTest::mouseClick(port ? port : report, Qt::LeftButton, {}, QPoint(5, (port ? port : report)->height() - 5));
       return report;
     }},
    {"after the zoom box",
     [](KeysWindow& w) -> QWidget* {
       QLineEdit* zoom = w.frame->GetZoomList()->lineEdit();
       QTest::mouseClick(zoom, Qt::LeftButton);
       zoom->selectAll();
       QTest::keyClicks(zoom, "100");
       QTest::keyClick(zoom, Qt::Key_Return);
       return w.view;
     }},
    {"after the edit box closed by Escape",
     [](KeysWindow& w) -> QWidget* {
       w.TypeInTheBox("d");
       w.Key(Qt::Key_Escape);
       EXPECT_FALSE(w.EditBox()->IsVisible());
       return w.view;
     }},
    {"after the edit box closed by a tool bar button",
     [](KeysWindow& w) -> QWidget* {
       w.TypeInTheBox("d");
       QTest::mouseClick(w.ToolButton(130, 32778), Qt::LeftButton);
       EXPECT_FALSE(w.EditBox()->IsVisible());
       return w.view;
     }},
    {"after tool bar clicks",
     [](KeysWindow& w) -> QWidget* {
       QTest::mouseClick(w.ToolButton(129, cmdid::kUndo), Qt::LeftButton);
       QTest::mouseClick(w.ToolButton(129, cmdid::kRedo), Qt::LeftButton);
       return w.view;
     }},
};

}  // namespace

// The menus were last opened with nothing to save, redo or delete; then the
// box is moved by five arrows and the focus goes elsewhere. From there Ctrl+S
// writes the file, Ctrl+Z and Ctrl+Y go back and forth over every step,
// Delete removes the box and Ctrl+Z brings it back.
TEST(FrameKeys, MenuKeysWorkFromEveryPlaceWhateverTheMenusShowedLast) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.name);
    KeysWindow w;
    ASSERT_TRUE(w.doc);
    const LONG start = w.Left();
    const size_t steps = w.doc->m_undoList.size();
    w.LookThroughMenus();
    w.SelectByBand();
    ASSERT_TRUE(w.text->IsSelected());
    ASSERT_EQ(QApplication::focusWidget(), w.view);
    for (int i = 0; i < 5; ++i) w.Key(Qt::Key_Right);
    ASSERT_EQ(w.Left(), start + 5 * 60);
    QWidget* expected = place.go(w);
    EXPECT_EQ(QApplication::focusWidget(), expected);
    ASSERT_TRUE(w.Text() && w.Text()->IsSelected());
    // Back in the view, the arrows move the box again.
    // (a nudge is 4 pixels: fewer twips once zoomed in).
    if (expected == w.view) {
      const size_t placed = w.doc->m_undoList.size();
      w.Key(Qt::Key_Left);
      EXPECT_LT(w.Left(), start + 5 * 60);
      w.Key(Qt::Key_Right);
      EXPECT_EQ(w.Left(), start + 5 * 60);
      EXPECT_EQ(w.doc->m_undoList.size(), placed + 2);
    }
    const size_t taken = w.doc->m_undoList.size() - steps;
    ASSERT_GE(taken, 5u);

    const std::string before = Bytes(w.path);
    ASSERT_TRUE(w.doc->IsModified());
    w.Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(w.doc->IsModified());
    EXPECT_NE(Bytes(w.path), before);

    for (size_t i = 0; i < taken; ++i) w.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.doc->m_undoList.size(), steps);
    EXPECT_EQ(w.Left(), start);
    EXPECT_EQ(w.Shown(), "abc");
    for (size_t i = 0; i < taken; ++i) w.Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(w.doc->m_redoList.empty());
    EXPECT_EQ(w.Left(), start + 5 * 60);

    ASSERT_TRUE(w.Text());
    w.Text()->SetSelect(true, true);
    w.Key(Qt::Key_Delete);
    EXPECT_FALSE(w.Text());
    w.Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(w.Text());
    EXPECT_EQ(w.Left(), start + 5 * 60);
  }
}

// In the open box Delete takes the character after the caret although the
// menus, last opened with the box selected, showed 削除 enabled; with text
// selected in the box it takes the selection.
TEST(FrameKeys, DeleteInTheOpenBoxGoesByTheBoxNotTheLastMenu) {
  KeysWindow w;
  ASSERT_TRUE(w.doc);
  w.SelectByBand();
  w.LookThroughMenus();
  w.Key(Qt::Key_F2);
  ASSERT_TRUE(w.EditBox()->IsVisible());
  w.Key(Qt::Key_Home);
  w.Key(Qt::Key_Delete);
  w.Key(Qt::Key_Right, Qt::ShiftModifier);
  w.Key(Qt::Key_Delete);
  w.Key(Qt::Key_End);
  w.Key(Qt::Key_Delete);
  w.Key(Qt::Key_Escape);
  ASSERT_TRUE(w.Text());
  EXPECT_EQ(w.Shown(), "c");
}

namespace {

// What a text box shows: its text, the size of its first character and its frame.
struct Look {
  std::string text;
  int32_t size = 0;
  RECT frame{0, 0, 0, 0};
  bool operator==(const Look& o) const {
    return text == o.text && size == o.size && frame.left == o.frame.left && frame.top == o.frame.top &&
           frame.right == o.frame.right && frame.bottom == o.frame.bottom;
  }
};

void PrintTo(const Look& l, std::ostream* os) {
  *os << '"' << l.text << "\" size " << l.size << " at " << l.frame.left << ' ' << l.frame.top << ' ' << l.frame.right << ' '
      << l.frame.bottom;
}

Look LookOf(const CPWTextObject* t) {
  Look look;
  if (!t) return look;
  QxEditbox::EbFormatter f(t->GetFormatter());
  look.text = utf8(f.getText());
  f.selectAll();
  look.size = f.getAttr().getFontSize();
  t->GetRect(look.frame, 0);
  return look;
}

struct Session {
  const char* name;
  std::function<void(KeysWindow&)> work;
  bool step;
  const char* shown;
};

void Type(const char* text) { QTest::keyClicks(QApplication::focusWidget(), text); }

const Session kSessions[] = {
    {"opened and closed", [](KeysWindow&) {}, false, "abc"},
    {"typed and erased",
     [](KeysWindow& w) {
       Type("x");
       w.Key(Qt::Key_Backspace);
     },
     false, "abc"},
    {"typed and taken back with Ctrl+Z",
     [](KeysWindow& w) {
       Type("xy");
       w.Key(Qt::Key_Z, Qt::ControlModifier);
       w.Key(Qt::Key_Z, Qt::ControlModifier);
     },
     false, "abc"},
    // Keys whose commands are off (nothing to undo, nothing selected) reach
    // the box, which changes nothing.
    {"keys that change nothing",
     [](KeysWindow& w) {
       w.Key(Qt::Key_Z, Qt::ControlModifier);
       w.Key(Qt::Key_C, Qt::ControlModifier);
       w.Key(Qt::Key_B, Qt::ControlModifier);
       w.Key(Qt::Key_Left);
     },
     false, "abc"},
    // A size with nothing selected in the box waits for the next characters.
    {"a size from the format bar for what is typed next",
     [](KeysWindow& w) {
       QComboBox* sizes = w.frame->GetSizeList();
       sizes->setCurrentIndex(sizes->findText("20"));
       w.frame->OnFormatBox(32803);
     },
     false, "abc"},
    {"typed", [](KeysWindow&) { Type("x"); }, true, "abcx"},
    {"a size from the format bar for the whole text",
     [](KeysWindow& w) {
       w.Key(Qt::Key_A, Qt::ControlModifier);
       QComboBox* sizes = w.frame->GetSizeList();
       sizes->setCurrentIndex(sizes->findText("20"));
       w.frame->OnFormatBox(32803);
     },
     true, "abc"},
};

}  // namespace

// A text edit session leaves one undo step when it changed what the box
// shows, and none (nor a modified document) when it did not; undoing the
// step shows the box as it was, redoing it as it was left.
TEST(FrameKeys, AnEditSessionLeavesAStepOnlyWhenItChangedWhatShows) {
  for (const Session& session : kSessions) {
    for (const bool byClick : {false, true}) {
      SCOPED_TRACE(std::string(session.name) + (byClick ? ", closed by a click on the paper" : ", closed by Escape"));
      KeysWindow w;
      ASSERT_TRUE(w.doc);
      w.SelectByBand();
      w.LookThroughMenus();
      const Look opened = LookOf(w.Text());
      const size_t steps = w.doc->m_undoList.size();
      w.Key(Qt::Key_End);
      w.Key(Qt::Key_F2);
      ASSERT_TRUE(w.EditBox()->IsVisible());
      w.Key(Qt::Key_End);
      session.work(w);
      if (byClick)
        QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, w.At(700, 900));
      else
        w.Key(Qt::Key_Escape);
      ASSERT_FALSE(w.EditBox()->IsVisible());
      const Look closed = LookOf(w.Text());
      EXPECT_EQ(closed.text, session.shown);
      EXPECT_EQ(w.doc->m_undoList.size(), steps + (session.step ? 1 : 0));
      EXPECT_EQ(w.doc->IsModified(), session.step);
      EXPECT_EQ(closed == opened, !session.step);
      if (!session.step) continue;
      w.view->setFocus();
      w.Key(Qt::Key_Z, Qt::ControlModifier);
      EXPECT_EQ(LookOf(w.Text()), opened);
      EXPECT_FALSE(w.doc->IsModified());
      w.Key(Qt::Key_Y, Qt::ControlModifier);
      EXPECT_EQ(LookOf(w.Text()), closed);
    }
  }
}

namespace {

// The project's text of the file as saved.
std::string SavedProject(const std::string& path) {
  return fptest::RunCommand("unzip -p '" + path + "' Formpen/Doc000/project.xml").text;
}

}  // namespace

// Ctrl+S while typing in a box saves what was typed so far and leaves the
// box open with the keys: what is typed next goes on into it, and the next
// save holds it all. The box is open exactly while the document edits it.
TEST(FrameKeys, SavingWhileTypingKeepsTheBoxOpenForTheNextKeys) {
  KeysWindow w;
  ASSERT_TRUE(w.doc);
  w.SelectByBand();
  w.TypeInTheBox("AB");
  QWidget* box = w.EditBox()->Box().GetSafeHwnd();
  ASSERT_EQ(QApplication::focusWidget(), box);
  w.Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(w.doc->IsModified());
  const std::string first = SavedProject(w.path);
  EXPECT_NE(first.find("abcAB"), std::string::npos);
  EXPECT_TRUE(w.EditBox()->IsVisible());
  EXPECT_EQ(w.doc->m_pEditingObject, w.Text());
  EXPECT_EQ(QApplication::focusWidget(), box);
  Type("CD");
  EXPECT_TRUE(w.doc->IsModified());
  w.Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_NE(SavedProject(w.path).find("abcABCD"), std::string::npos);
  EXPECT_EQ(w.Shown(), "abcABCD");
  w.Key(Qt::Key_Escape);
  EXPECT_FALSE(w.EditBox()->IsVisible());
  EXPECT_EQ(w.Shown(), "abcABCD");
  EXPECT_FALSE(w.doc->IsModified());
}

namespace {

// The box a person types into, opened for the keys at the end of its text:
// the focus object afterwards is the box typed into.
struct BoxKind {
  const char* name;
  std::function<void(KeysWindow&)> open;
};

// A click of the text tool on empty paper makes a box that grows with its text.
void ClickANewBox(KeysWindow& w, bool vertical) {
  // (first a click elsewhere: two presses in one place, from one window to
  // the next, would be a double click)
  QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, w.At(700, 900));
  // A document whose new text boxes are vertical: its default text box is.
  if (vertical) dynamic_cast<CPWTextObject*>(w.doc->m_defaultObjects.Get(PWOBJ_TEXT))->SetVerticalText(true);
  w.frame->OnCommand(cmdid::kTextBoxByClick);
  QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, w.At(150, 800));
}

void OpenOurBox(KeysWindow& w) {
  w.SelectByBand();
  w.Key(Qt::Key_F2);
  w.Key(Qt::Key_End);
}

const BoxKind kBoxKinds[] = {
    {"a new box made by a click", [](KeysWindow& w) { ClickANewBox(w, false); }},
    {"a new vertical box made by a click", [](KeysWindow& w) { ClickANewBox(w, true); }},
    {"a box that does not grow, by F2", OpenOurBox},
    {"a box of automatic font size, by F2",
     [](KeysWindow& w) {
       w.text->SetAutoFontSize(true);
       OpenOurBox(w);
     }},
};

// How the typing is saved between "AB" and "CD"; the first is no save at all.
enum class Saving { kNone, kOnce, kTwice, kSaveAs };
const std::pair<Saving, const char*> kSavings[] = {
    {Saving::kOnce, "Ctrl+S"}, {Saving::kTwice, "Ctrl+S before C and before D"}, {Saving::kSaveAs, "save as"}};

// The text box element of the project as written, its making time left out.
std::string SavedElement(const std::string& path, int32_t id) {
  const std::string xml = fptest::RunCommand("unzip -p '" + path + "' Formpen/Doc000/project.xml").text;
  std::smatch m;
  const std::regex element("<pw:object type=\"text-box\"[^>]* id=\"" + std::to_string(id) + "\"[^>]*>.*?</pw:object>");
  if (!std::regex_search(xml, m, element)) return "<none>";
  return std::regex_replace(m.str(), std::regex(" create-time=\"[0-9]+\""), "");
}

// What a person sees and gets of one run: the box's window as it grew, the
// object after Escape, after Ctrl+Z and Ctrl+Y, its element in the project
// saved then, and the words of the PDF output.
struct Outcome {
  RECT window{0, 0, 0, 0};
  Look closed, undone, redone;
  bool modifiedAfterUndo = false;
  std::string element, words;
};

// "AB", the saving, "CD" (C and D apart when saved twice), typed into the
// box; then Escape, Ctrl+Z, Ctrl+Y, Ctrl+S and the PDF output, or (inBox)
// Ctrl+Z in the open box before Escape.
Outcome TypeAndSave(const BoxKind& kind, Saving saving, bool inBox) {
  Outcome out;
  WindowMode mode;
  KeysWindow w;
  EXPECT_TRUE(w.doc);
  if (!w.doc) return out;
  InstallDocumentPdfOutput();
  std::string name;
  w.frame->GetFrameDialogs().m_runSaveDialog = [&](CPWPdfOutSaveAsFileDlg& d) {
    d.chooser()->setDirectory(QString::fromStdString(w.dir));
    d.SetFileName(QString::fromStdString(name));
    d.accept();
    return d.result();
  };
  w.frame->m_messageBox = [](const QString&, bool) { return true; };
  kind.open(w);
  EXPECT_TRUE(w.EditBox()->IsVisible());
  CPWTextObject* typed = w.EditBox()->IsVisible() ? dynamic_cast<CPWTextObject*>(w.doc->m_pFocusedObject) : nullptr;
  EXPECT_TRUE(typed);
  if (!typed) return out;
  const int32_t id = typed->GetId();
  EXPECT_EQ(typed->IsVerticalText(), std::string(kind.name).find("vertical") != std::string::npos);
  auto text = [&]() -> CPWTextObject* {
    for (CPWObject* o : w.doc->GetPage(1))
      if (o->GetId() == id) return dynamic_cast<CPWTextObject*>(o);
    return nullptr;
  };
  const Look opened = LookOf(text());
  QWidget* box = w.EditBox()->Box().GetSafeHwnd();
  Type("AB");
  auto save = [&] {
    if (saving == Saving::kSaveAs) {
      name = "renamed.fpjx";
      w.Key(Qt::Key_F, Qt::AltModifier);
      w.Key(Qt::Key_A);
    } else {
      w.Key(Qt::Key_S, Qt::ControlModifier);
    }
    EXPECT_FALSE(w.doc->IsModified());
    EXPECT_TRUE(w.EditBox()->IsVisible());
    EXPECT_EQ(QApplication::focusWidget(), box);
  };
  if (saving != Saving::kNone) save();
  if (saving == Saving::kTwice) {
    Type("C");
    save();
    Type("D");
  } else {
    Type("CD");
  }
  EXPECT_TRUE(w.doc->IsModified());
  if (saving == Saving::kOnce && !inBox)
    wintest::Screenshot(*w.frame, ("typed_after_a_save_" + std::to_string(&kind - kBoxKinds)).c_str());
  w.EditBox()->Box().GetWindowRectInParent(&out.window);
  if (inBox) w.Key(Qt::Key_Z, Qt::ControlModifier);
  w.Key(Qt::Key_Escape);
  EXPECT_FALSE(w.EditBox()->IsVisible());
  out.closed = LookOf(text());
  if (inBox) return out;
  EXPECT_TRUE(w.doc->IsModified());
  w.Key(Qt::Key_Z, Qt::ControlModifier);
  out.undone = LookOf(text());
  EXPECT_EQ(out.undone, opened);
  out.modifiedAfterUndo = w.doc->IsModified();
  w.Key(Qt::Key_Y, Qt::ControlModifier);
  out.redone = LookOf(text());
  w.Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(w.doc->IsModified());
  out.element = SavedElement(utf8(w.doc->GetPathName()), id);
  name = "typed.pdf";
  w.frame->OnCommand(cmdid::kPdfOutput);
  out.words = fptest::RunCommand("pdftotext -bbox '" + w.dir + "/typed.pdf' - | grep '<word'").text;
  return out;
}

}  // namespace

// Saving while a box is open, by Ctrl+S once or twice or through the save as
// dialog, leaves the box as it was for the keys that follow: it grows as it
// would have, Ctrl+Z in it takes back what was typed before the save too,
// and Escape, Ctrl+Z and Ctrl+Y afterwards give what they give without the
// save; the project saved then and the PDF output hold every character where
// the box showed it.
TEST(FrameKeys, SavingWhileTypingLeavesTheBoxAsItWas) {
  for (const BoxKind& kind : kBoxKinds) {
    SCOPED_TRACE(kind.name);
    const Outcome unsaved = TypeAndSave(kind, Saving::kNone, false);
    ASSERT_NE(unsaved.closed.text.find("ABCD"), std::string::npos);
    EXPECT_EQ(unsaved.redone, unsaved.closed);
    EXPECT_NE(unsaved.element.find("ABCD"), std::string::npos) << unsaved.element;
    EXPECT_NE(unsaved.words.find("ABCD</word>"), std::string::npos) << unsaved.words;
    const Outcome unsavedInBox = TypeAndSave(kind, Saving::kNone, true);
    EXPECT_EQ(unsavedInBox.closed.text.find("AB"), std::string::npos) << unsavedInBox.closed.text;
    for (const auto& [saving, how] : kSavings) {
      SCOPED_TRACE(how);
      const Outcome saved = TypeAndSave(kind, saving, false);
      EXPECT_EQ(saved.window.right - saved.window.left, unsaved.window.right - unsaved.window.left);
      EXPECT_EQ(saved.window.bottom - saved.window.top, unsaved.window.bottom - unsaved.window.top);
      EXPECT_EQ(saved.closed, unsaved.closed);
      EXPECT_EQ(saved.undone, unsaved.undone);
      // The file holds the text as saved before "CD" (or "D"): not the box as it opened.
      EXPECT_TRUE(saved.modifiedAfterUndo);
      EXPECT_EQ(saved.redone, unsaved.redone);
      EXPECT_EQ(saved.element, unsaved.element);
      EXPECT_EQ(saved.words, unsaved.words);
      EXPECT_EQ(TypeAndSave(kind, saving, true).closed, unsavedInBox.closed);
    }
  }
}

namespace {

// The ink of a picture's part: the sum of how far each pixel is from white
// (0 to 255 a pixel), and where it is centred.
struct Ink {
  double sum = 0, x = 0, y = 0;
};

Ink InkOf(const QImage& image) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const double v = 255 - qGray(image.pixel(x, y));
      ink.sum += v;
      ink.x += v * x;
      ink.y += v * y;
    }
  if (ink.sum > 0) ink.x /= ink.sum, ink.y /= ink.sum;
  return ink;
}

// The box's part of the thumbnail and of the view (its picture brought to the
// thumbnail's scale), in the picture's pixels, a little inside the frame: the
// view's handles stay out.
std::pair<Ink, Ink> BoxInk(KeysWindow& w, PWThumbnailCtrl& ctrl, const RECT& frame) {
  ctrl.RenderView();
  QApplication::processEvents();
  EXPECT_TRUE(QTest::qWaitFor([&ctrl] { return !ctrl.HasPicturesQueued(); }, 600000));
  cairo_surface_t* s = ctrl.GetThumbnail(1);
  if (!s) return {};
  cairo_surface_flush(s);
  const QImage picture(cairo_image_surface_get_data(s), cairo_image_surface_get_width(s),
                       cairo_image_surface_get_height(s), cairo_image_surface_get_stride(s), QImage::Format_RGB32);
  const double k = double(picture.width()) / w.doc->m_pPdfDocument->getRotationPageSize(1).cx;
  const int inset = 90;  // twips: 6 pixels of the view
  const QRect part(QPoint(int(std::lround((frame.left + inset) * k)), int(std::lround((frame.top + inset) * k))),
                   QPoint(int(std::lround((frame.right - inset) * k)) - 1, int(std::lround((frame.bottom - inset) * k)) - 1));
  // The same twips of the view, the box over it.
  const POINT a = w.view->LogicalToDevice(POINT{LONG(std::lround(part.left() / k)), LONG(std::lround(part.top() / k))});
  const POINT b =
      w.view->LogicalToDevice(POINT{LONG(std::lround((part.right() + 1) / k)), LONG(std::lround((part.bottom() + 1) / k))});
  QImage view = w.view->viewport()->grab(QRect(QPoint(a.x, a.y), QPoint(b.x - 1, b.y - 1))).toImage();
  {
    // The caret, which blinks, left out.
    QxEditbox::EditBoxWnd& box = w.EditBox()->Box();
    RECT at{0, 0, 0, 0};
    box.GetWindowRectInParent(&at);
    const POINT c = box.GetCaretPos();
    const SIZE size = box.GetCaretSize();
    QPainter paint(&view);
    paint.fillRect(QRect(int(at.left + c.x - a.x) - 1, int(at.top + c.y - a.y), int(size.cx) + 2, int(size.cy)), Qt::white);
  }
  return {InkOf(picture.copy(part)), InkOf(view.scaled(part.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation))};
}

}  // namespace

// While a box is open for typing the thumbnail shows its text as the view
// does: as much ink, in the same place, after each key that adds or takes
// away characters.
TEST(FrameKeys, TheThumbnailShowsTheOpenBoxAsTheViewDoes) {
  WindowMode mode;
  KeysWindow w;
  ASSERT_TRUE(w.doc);
  w.frame->GetPaneManager().ShowPane(kPaneThumbnails);
  QApplication::processEvents();
  PWThumbnailCtrl* ctrl = w.frame->GetThumbnailView()->FindCtrl(w.doc);
  ASSERT_TRUE(ctrl);
  ASSERT_TRUE(ctrl->GetThumbnail(1));
  QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, w.At(700, 900));
  w.frame->OnCommand(cmdid::kTextBoxByClick);
  QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, w.At(440, 660));
  ASSERT_TRUE(w.EditBox()->IsVisible());
  // Large letters for what is typed: a few of the thumbnail's pixels high.
  QComboBox* sizes = w.frame->GetSizeList();
  ASSERT_GE(sizes->findText("72"), 0);
  sizes->setCurrentIndex(sizes->findText("72"));
  w.frame->OnFormatBox(32803);
  auto* text = dynamic_cast<CPWTextObject*>(w.doc->m_pFocusedObject);
  ASSERT_TRUE(text);
  RECT frame{0, 0, 0, 0};
  const std::pair<const char*, int> steps[] = {{"WMW", 0}, {"WMWMWM", 0}, {"WMW", 3}};
  double before = 0;
  for (const auto& [shown, erased] : steps) {
    SCOPED_TRACE(shown);
    if (erased)
      for (int i = 0; i < erased; ++i) w.Key(Qt::Key_Backspace);
    else
      Type(std::string(shown).substr(std::string(w.EditBox()->Box().GetFormatter().getText().length(), 'x').size()).c_str());
    ASSERT_EQ(utf8(w.EditBox()->Box().GetFormatter().getText()), shown);
    // The frame as it grew (it does not shrink again while the box is open).
    text->GetRect(frame, 0);
    const auto [thumbnail, view] = BoxInk(w, *ctrl, frame);
    EXPECT_GT(view.sum, 255 * 20.0);
    EXPECT_NEAR(thumbnail.sum, view.sum, view.sum * 0.25);
    EXPECT_NEAR(thumbnail.x, view.x, 1.0);
    EXPECT_NEAR(thumbnail.y, view.y, 1.0);
    EXPECT_NE(thumbnail.sum, before);
    before = thumbnail.sum;
    if (!erased) wintest::Screenshot(*w.frame, (std::string("thumbnail_while_typing_") + shown).c_str());
  }
  EXPECT_TRUE(w.EditBox()->IsVisible());
}

namespace {

// The tools whose points are clicked one by one, and what they make.
struct PointTool {
  const char* name;
  uint32_t command;
  int32_t type;
};

const PointTool kPointTools[] = {
    {"polyline", cmdid::kPolyline, PWOBJ_POLYLINE},
    {"connector", cmdid::kConnector, PWOBJ_CONNECTOR},
};

// Two points clicked on empty paper and the pointer moved on: the shape is
// being drawn, nothing is made yet.
void StartShape(KeysWindow& w, const PointTool& tool) {
  w.frame->OnCommand(tool.command);
  QWidget* port = w.view->viewport();
  QTest::mouseClick(port, Qt::LeftButton, {}, w.At(100, 100));
  QTest::mouseMove(port, w.At(200, 120));
  QTest::mouseClick(port, Qt::LeftButton, {}, w.At(200, 120));
  QTest::mouseMove(port, w.At(250, 200));
}

// The objects of the tool's type on page 1.
std::vector<CPWCurveObject*> Shapes(KeysWindow& w, int32_t type) {
  std::vector<CPWCurveObject*> found;
  for (CPWObject* o : w.doc->GetPage(1))
    if (o->GetType() == type) found.push_back(dynamic_cast<CPWCurveObject*>(o));
  return found;
}

}  // namespace

// While a shape's points are being clicked, Alt+F opens the file menu and
// its C closes the document; Ctrl+S saves and Ctrl+Z undoes, leaving the
// drawing under way, which Escape then finishes from the clicked points.
TEST(FrameKeys, MenusAndShortcutsWorkWhileAShapeIsDrawn) {
  for (const PointTool& tool : kPointTools) {
    SCOPED_TRACE(tool.name);
    {
      KeysWindow w;
      ASSERT_TRUE(w.doc);
      const size_t open = w.frame->GetDocumentCount();
      StartShape(w, tool);
      ASSERT_EQ(w.doc->m_insertMode & 1, 1);
      w.Key(Qt::Key_F, Qt::AltModifier);
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_TRUE(menu);
      const std::vector<QMenu*> shown = w.frame->GetCommandBars().GetVisibleMenus();
      EXPECT_NE(std::find(shown.begin(), shown.end(), menu), shown.end());
      EXPECT_EQ(menu->title(), "ファイル(&F)");
      w.Key(Qt::Key_C);
      EXPECT_EQ(w.frame->GetDocumentCount(), open - 1);
      EXPECT_FALSE(QApplication::activePopupWidget());
    }
    {
      KeysWindow w;
      ASSERT_TRUE(w.doc);
      const LONG start = w.Left();
      w.SelectByBand();
      w.Key(Qt::Key_Right);
      const size_t steps = w.doc->m_undoList.size();
      StartShape(w, tool);
      const std::string before = Bytes(w.path);
      w.Key(Qt::Key_S, Qt::ControlModifier);
      EXPECT_FALSE(w.doc->IsModified());
      EXPECT_NE(Bytes(w.path), before);
      // The menu closed by Escape, Escape again leaves the bar; the next
      // one in the view finishes the shape.
      w.Key(Qt::Key_F, Qt::AltModifier);
      ASSERT_TRUE(QApplication::activePopupWidget());
      w.Key(Qt::Key_Escape);
      w.Key(Qt::Key_Escape);
      EXPECT_FALSE(QApplication::activePopupWidget());
      ASSERT_EQ(QApplication::focusWidget(), w.view);
      EXPECT_TRUE(Shapes(w, tool.type).empty());
      w.Key(Qt::Key_Escape);
      EXPECT_EQ(w.doc->m_insertMode, 0);
      const std::vector<CPWCurveObject*> made = Shapes(w, tool.type);
      ASSERT_EQ(made.size(), 1u);
      EXPECT_EQ(made[0]->GetPoints().size(), 2u);
      EXPECT_EQ(w.doc->m_undoList.size(), steps + 1);
      w.Key(Qt::Key_Z, Qt::ControlModifier);
      w.Key(Qt::Key_Z, Qt::ControlModifier);
      EXPECT_TRUE(Shapes(w, tool.type).empty());
      EXPECT_EQ(w.Left(), start);
    }
    // Ctrl+Z undoes under the drawing; the step it takes back selects the
    // box again, so Escape then clears the selection and the drawing with it.
    {
      KeysWindow w;
      ASSERT_TRUE(w.doc);
      const LONG start = w.Left();
      w.SelectByBand();
      w.Key(Qt::Key_Right);
      const size_t steps = w.doc->m_undoList.size();
      StartShape(w, tool);
      const int drawing = w.doc->m_insertMode;
      w.Key(Qt::Key_Z, Qt::ControlModifier);
      EXPECT_EQ(w.doc->m_undoList.size(), steps - 1);
      EXPECT_EQ(w.Left(), start);
      EXPECT_EQ(w.doc->m_insertMode, drawing);
      w.Key(Qt::Key_Escape);
      EXPECT_EQ(w.doc->m_insertMode, 0);
      EXPECT_FALSE(w.Text()->IsSelected());
      EXPECT_TRUE(Shapes(w, tool.type).empty());
    }
  }
}

// Alt+F while a rectangle is dragged: the menu takes the mouse and the
// release with it, so the drag is dropped as the release would end it,
// without a rectangle; a drag afterwards makes one.
TEST(FrameKeys, AMenuOpenedDuringADragDropsTheDrag) {
  KeysWindow w;
  ASSERT_TRUE(w.doc);
  w.frame->OnCommand(cmdid::kRectangle);
  const int tool = w.doc->m_insertMode;
  QWidget* port = w.view->viewport();
  auto drag = [&](const QPoint from, const QPoint to) {
    QTest::mousePress(port, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), port->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(port, &move);
  };
  auto rectangles = [&] {
    size_t n = 0;
    for (CPWObject* o : w.doc->GetPage(1)) n += o->GetType() == PWOBJ_RECT;
    return n;
  };
  const size_t before = rectangles();
  drag(w.At(100, 700), w.At(300, 800));
  ASSERT_EQ(w.doc->m_insertMode, tool + 1);
  w.Key(Qt::Key_F, Qt::AltModifier);
  ASSERT_TRUE(QApplication::activePopupWidget());
  EXPECT_EQ(w.doc->m_insertMode, w.doc->m_previousInsertMode);
  w.Key(Qt::Key_Escape);
  w.Key(Qt::Key_Escape);
  ASSERT_EQ(QApplication::focusWidget(), w.view);
  QTest::mouseRelease(port, Qt::LeftButton, {}, w.At(300, 800));
  EXPECT_EQ(rectangles(), before);
  EXPECT_FALSE(w.doc->IsModified());
  w.frame->OnCommand(cmdid::kRectangle);
  drag(w.At(100, 700), w.At(300, 800));
  QTest::mouseRelease(port, Qt::LeftButton, {}, w.At(300, 800));
  EXPECT_EQ(rectangles(), before + 1);
}

namespace {

// The keys the menus name beside their items, each with its command.
struct MenuKey {
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  uint32_t command;
};
const MenuKey kMenuKeys[] = {
    {Qt::Key_N, Qt::ControlModifier, 33062},  {Qt::Key_O, Qt::ControlModifier, 57601},
    {Qt::Key_S, Qt::ControlModifier, 57603},  {Qt::Key_P, Qt::ControlModifier, 57607},
    {Qt::Key_Z, Qt::ControlModifier, 57643},  {Qt::Key_Y, Qt::ControlModifier, 57644},
    {Qt::Key_X, Qt::ControlModifier, 57635},  {Qt::Key_C, Qt::ControlModifier, 57634},
    {Qt::Key_V, Qt::ControlModifier, 57637},  {Qt::Key_A, Qt::ControlModifier, 57642},
    {Qt::Key_F, Qt::ControlModifier, 33656},  {Qt::Key_Delete, {}, 32907},
    {Qt::Key_F4, {}, 33657},                  {Qt::Key_F4, Qt::ShiftModifier, 33658},
    {Qt::Key_F5, {}, 32951},                  {Qt::Key_F2, {}, 33750},
    {Qt::Key_Backspace, {}, 33751},
};

}  // namespace

// With the text box selected, a step to undo and one to redo, something to
// paste and a search done, each key reaches the command of its item and no
// other; the commands themselves are only recorded.
TEST(FrameKeys, EveryKeyTheMenusNameReachesItsCommand) {
  KeysWindow w;
  ASSERT_TRUE(w.doc);
  w.SelectByBand();
  ASSERT_TRUE(w.text->IsSelected());
  w.Key(Qt::Key_Right);
  w.Key(Qt::Key_Right);
  w.Key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_FALSE(w.doc->m_redoList.empty());
  ASSERT_FALSE(w.doc->m_undoList.empty());
  // The tab bar's menu, which names keys too, was opened and closed.
  QTabBar* tabs = w.frame->GetMdiClient()->findChild<QTabBar*>();
  ASSERT_TRUE(tabs);
  QTest::mouseClick(tabs, Qt::RightButton, {}, QPoint(tabs->width() - 2, tabs->height() / 2));
  ASSERT_TRUE(w.frame->m_lastTabPopup);
  w.frame->m_lastTabPopup->close();
  w.view->setFocus();
  QApplication::clipboard()->setText("pasted");
  w.view->GetSearchState().text = u"abc";
  w.doc->SetModifiedFlag(true);
  std::vector<uint32_t> reached;
  w.frame->GetCommandBars().SetCommandHandler([&](uint32_t id) { reached.push_back(id); });
  w.view->onCommand = [&](uint32_t id) { reached.push_back(id); };
  for (const MenuKey& k : kMenuKeys) {
    SCOPED_TRACE(QKeySequence(QKeyCombination(k.mods, k.key)).toString().toStdString());
    reached.clear();
    w.view->setFocus();
    w.Key(k.key, k.mods);
    EXPECT_EQ(reached, std::vector<uint32_t>{k.command});
  }
}

// Ctrl+N shows the paper dialog, without a document and with one; its OK
// makes a new document of the pages asked for.
TEST(FrameKeys, CtrlNMakesANewDocumentThroughThePaperDialog) {
  for (const bool withDocument : {false, true}) {
    SCOPED_TRACE(withDocument ? "with a document" : "without a document");
    auto frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->Create());
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    if (withDocument) {
      ASSERT_TRUE(frame->OpenDocumentFile(u"" FORMPEN_SOURCE_DIR "/examples/order_form.fpjx"));
    }
    const size_t before = frame->GetDocumentCount();
    bool shown = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = dynamic_cast<CSetPaperDlg*>(QApplication::activeModalWidget());
      if (!dialog) return;
      answer.stop();
      shown = true;
      dialog->pageCountEdit()->setText("3");
      dialog->accept();
    });
    answer.start(10);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
    QTest::sendKeyEvent(QTest::Click, target, Qt::Key_N, QString(QChar(char16_t(14))), Qt::ControlModifier);
    EXPECT_TRUE(shown);
    ASSERT_EQ(frame->GetDocumentCount(), before + 1);
    ASSERT_TRUE(frame->GetActiveDoc());
    EXPECT_EQ(frame->GetActiveDoc()->GetPageCount(), 3);
  }
}


namespace {

// A left click on the tab of a document.
void ClickTab(KeysWindow& w, CPenwickDoc* doc) {
  QTabBar* tabs = w.frame->GetMdiClient()->findChild<QTabBar*>();
  ASSERT_TRUE(tabs);
  const QList<QMdiSubWindow*> windows = w.frame->GetMdiClient()->subWindowList(QMdiArea::CreationOrder);
  for (int i = 0; i < windows.size(); ++i)
    if (auto* child = dynamic_cast<CChildFrame*>(windows[i]); child && child->GetDocument() == doc) {
      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
      ASSERT_EQ(w.frame->GetActiveDoc(), doc);
      return;
    }
  FAIL() << "no tab";
}

// Something that takes the focus from an open box for a while, and the way
// a person comes back to the page from it.
struct Away {
  const char* name;
  std::function<void(KeysWindow&)> go;
};

const Away kAways[] = {
    {"nothing", [](KeysWindow&) {}},
    {"the other document's tab, and this one's",
     [](KeysWindow& w) {
       CPenwickDoc* other = nullptr;
       for (CChildFrame* c : w.frame->GetChildFrames())
         if (c->GetDocument() != w.doc) other = c->GetDocument();
       ClickTab(w, other);
       ClickTab(w, w.doc);
     }},
    {"the search window by Ctrl+F, closed by Escape",
     [](KeysWindow& w) {
       w.Key(Qt::Key_F, Qt::ControlModifier);
       EXPECT_TRUE(QTest::qWaitFor([&] {
         QWidget* active = QApplication::activeWindow();
         return active && active != w.frame.get() && QApplication::focusWidget();
       }));
       w.Key(Qt::Key_Escape);
       EXPECT_TRUE(QTest::qWaitForWindowActive(w.frame.get()));
       EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }));
     }},
    {"a click on the property grid, then Shift+F6",
     [](KeysWindow& w) {
       QTreeWidget* tree = w.frame->GetPropertyPane()->GetTree();
       QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(0)).topLeft() + QPoint(8, 4));
       EXPECT_EQ(QApplication::focusWidget(), tree);
       w.Key(Qt::Key_F6, Qt::ShiftModifier);
     }},
    {"the file menu opened by Alt+F and closed by Escape",
     [](KeysWindow& w) {
       w.Key(Qt::Key_F, Qt::AltModifier);
       EXPECT_TRUE(QApplication::activePopupWidget());
       // The first Escape closes the menu, the second leaves the menu bar.
       w.Key(Qt::Key_Escape);
       EXPECT_FALSE(QApplication::activePopupWidget());
       w.Key(Qt::Key_Escape);
     }},
    {"another window activated, then the main window",
     [](KeysWindow& w) {
       QWidget other;
       other.resize(200, 100);
       other.show();
       other.activateWindow();
       QApplication::setActiveWindow(&other);
       EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
       w.frame->activateWindow();
       QApplication::setActiveWindow(w.frame.get());
       EXPECT_TRUE(QTest::qWaitForWindowActive(w.frame.get()));
     }},
};

struct AwayOutcome {
  Look closed;
  std::string element;
};

// A new box made by a click on the page scrolled down in the view, "ABCDE"
// typed, the focus taken away and brought back, "FGH" typed, Escape and
// Ctrl+S. The keys after the return find the box open, over its object.
AwayOutcome TypeAcrossAway(const Away& away, bool fitWidth) {
  AwayOutcome out;
  WindowMode mode;
  KeysWindow w;
  EXPECT_TRUE(w.doc);
  if (!w.doc) return out;
  if (fitWidth) w.view->SetViewMode(Viewkit::PDFPageViewCtrl::kViewFitWidth, true);
  else w.view->SetZoomPercent(75);
  w.view->verticalScrollBar()->setValue(300);
  ClickANewBox(w, false);
  auto* typed = dynamic_cast<CPWTextObject*>(w.doc->m_pFocusedObject);
  EXPECT_TRUE(typed && w.EditBox()->IsVisible());
  if (!typed) return out;
  const int32_t id = typed->GetId();
  Type("ABCDE");
  away.go(w);
  EXPECT_TRUE(w.EditBox()->IsVisible());
  EXPECT_EQ(QApplication::focusWidget(), w.EditBox()->Box().GetSafeHwnd())
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
  // The box over its object's frame as the view shows it now.
  RECT frame{0, 0, 0, 0}, window{0, 0, 0, 0};
  typed->GetRect(frame, 0);
  w.EditBox()->Box().GetWindowRectInParent(&window);
  const POINT at = w.view->LogicalToDevice(POINT{frame.left, frame.top});
  EXPECT_LE(std::abs(window.left - at.x), 1);
  EXPECT_LE(std::abs(window.top - at.y), 1);
  Type("FGH");
  w.Key(Qt::Key_Escape);
  out.closed = LookOf(typed);
  w.Key(Qt::Key_S, Qt::ControlModifier);
  out.element = SavedElement(w.path, id);
  return out;
}

}  // namespace

// Whatever takes the focus from an open text box for a while (another
// document, the search window, the panes, a menu, another window), the keys
// typed after the return go on into the box, which keeps its text and its
// place: the box closed and the project saved are those of the same typing
// without the interruption, in the fit-width view (laid out anew at each
// tab) and at a fixed zoom.
TEST(FrameKeys, AnOpenBoxKeepsItsKeysTextAndPlaceWhileSomethingElseHasTheFocus) {
  for (const bool fitWidth : {true, false}) {
    SCOPED_TRACE(fitWidth ? "fit width" : "75 %");
    const AwayOutcome straight = TypeAcrossAway(kAways[0], fitWidth);
    ASSERT_EQ(straight.closed.text, "ABCDEFGH");
    ASSERT_NE(straight.element.find("ABCDEFGH"), std::string::npos) << straight.element;
    for (const Away& away : kAways) {
      if (&away == &kAways[0]) continue;
      SCOPED_TRACE(away.name);
      const AwayOutcome out = TypeAcrossAway(away, fitWidth);
      EXPECT_EQ(out.closed, straight.closed) << out.closed.text;
      EXPECT_EQ(out.element, straight.element);
    }
  }
}

namespace {

// The property pane's width and height as shown, and as the pane shows
// them once it is built again for the same objects.
std::pair<QString, QString> PaneSize(KeysWindow& w) {
  CPWProplistPane* pane = w.frame->GetPropertyPane();
  auto shown = [&] {
    QTreeWidgetItem* width = pane->RowOf(40059) ? pane->RowOf(40059) : pane->RowOf(40063);
    QTreeWidgetItem* height = pane->RowOf(40060) ? pane->RowOf(40060) : pane->RowOf(40064);
    return width && height ? width->text(1) + " x " + height->text(1) : QString("<none>");
  };
  const QString now = shown();
  GetDocWindow().UpdateProperties(2);
  return {now, shown()};
}

}  // namespace

// The property pane shows the size of the box being typed into as it grows
// with its text, and the stored frame once Escape ends the typing.
TEST(FrameKeys, ThePropertyPaneFollowsTheFrameOfAGrowingBox) {
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    WindowMode mode;
    KeysWindow w;
    ASSERT_TRUE(w.doc);
    ClickANewBox(w, vertical);
    ASSERT_TRUE(w.EditBox()->IsVisible());
    const QString opened = PaneSize(w).second;
    Type("ABCDEFGH");
    auto [typing, typingRebuilt] = PaneSize(w);
    EXPECT_NE(typingRebuilt, opened);
    EXPECT_EQ(typing, typingRebuilt);
    // (the pane was built again: Escape's frame must reach it by itself)
    Type("IJ");
    w.Key(Qt::Key_Escape);
    ASSERT_FALSE(w.EditBox()->IsVisible());
    auto [closed, closedRebuilt] = PaneSize(w);
    EXPECT_NE(closedRebuilt, typingRebuilt);
    EXPECT_EQ(closed, closedRebuilt);
  }
}

// A vertical box saved in the middle of its typing ends where the same
// typing without the save ends, wherever the save falls and at any zoom: the
// save gives the object its grown frame but leaves the box to grow on from
// where it is.
TEST(FrameKeys, AVerticalBoxSavedMidTypingEndsWhereItWouldWithoutTheSave) {
  const std::string typed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij";
  for (const int zoom : {100, 75})
    for (const size_t cut : {size_t(1), size_t(5), size_t(19)}) {
      SCOPED_TRACE(std::to_string(zoom) + " %, saved after " + std::to_string(cut));
      AwayOutcome outcome[2];
      for (const bool save : {false, true}) {
        WindowMode mode;
        KeysWindow w;
        ASSERT_TRUE(w.doc);
        w.view->SetZoomPercent(zoom);
        ClickANewBox(w, true);
        auto* text = dynamic_cast<CPWTextObject*>(w.doc->m_pFocusedObject);
        ASSERT_TRUE(text && text->IsVerticalText());
        Type(typed.substr(0, cut).c_str());
        if (save) w.Key(Qt::Key_S, Qt::ControlModifier);
        Type(typed.substr(cut).c_str());
        w.Key(Qt::Key_Escape);
        outcome[save].closed = LookOf(text);
        w.Key(Qt::Key_S, Qt::ControlModifier);
        outcome[save].element = SavedElement(w.path, text->GetId());
      }
      EXPECT_EQ(outcome[1].closed, outcome[0].closed);
      EXPECT_EQ(outcome[1].element, outcome[0].element);
      EXPECT_EQ(outcome[0].closed.text, typed);
    }
}

}  // namespace frame_keys_test
