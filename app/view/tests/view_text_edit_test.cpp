// In-place text editing in the page view and the view's commands on text,
// in the main frame under Qt's offscreen platform.
#include <array>
#include <set>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "../../window/tests/window_test_util.h"
#include "commands/command_ids.h"
#include "document/penwick_doc.h"
#include "document/undo_object.h"
#include "mfc/cmd_ui.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_text_object.h"
#include "textformat/text_formatter.h"
#include "shell/formula_document.h"
#include "view/penwick_view.h"
#include "view/view_text_edit.h"
#include "window/child_frame.h"
#include "window/font_dlg.h"
#include "view/qt_text.h"
#include "window/toolkit_controls.h"
#include "window/main_frame.h"
#include "xtp/command_bars.h"
#include "xtp/command_states.h"

using namespace wintest;

namespace {

const icu::UnicodeString kTextEditExample =
    icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx");

struct TextEditFixture {
  TextEditFixture() {
    frame = std::make_unique<CMainFrame>();
    EXPECT_TRUE(frame->Create());
    frame->resize(1280, 1000);
    frame->show();
    doc = frame->OpenDocumentFile(kTextEditExample);
    EXPECT_TRUE(doc);
    view = frame->GetActiveChild()->GetPenwickView();
    view->SetZoomPercent(100);
    view->verticalScrollBar()->setValue(0);
    view->horizontalScrollBar()->setValue(0);
    doc->DeselectAllExcept(-1);
    QCoreApplication::processEvents();
    box = view->GetEditBox();
  }
  // A new selected text box of the current page holding text.
  CPWTextObject* NewText(const char16_t* text, RECT r = RECT{1440, 1440, 4320, 2160}) {
    CPWObject* o = doc->NewPWObject2(-1, PWOBJ_TEXT, r, {}, 0, -1);
    doc->AddPWObject(0, o, true, false, true, true);
    auto* t = static_cast<CPWTextObject*>(o);
    t->SetText(text, false);
    o->SetSelect(true, true);
    doc->m_pFocusedObject = o;
    return t;
  }
  QWidget* Box() const { return box->Box().GetSafeHwnd(); }
  RECT Rect(CPWObject* o) {
    RECT r{0, 0, 0, 0};
    o->GetRect(r, 0);
    return r;
  }
  std::unique_ptr<CMainFrame> frame;
  CPenwickDoc* doc = nullptr;
  CPenwickView* view = nullptr;
  CPWViewEditBox* box = nullptr;
};

TEST(ViewTextEdit, F2OpensTheBoxAlsoWhenItsRotationIsNotThePages) {
  TextEditFixture f;
  CPWTextObject* t = f.NewText(u"abc");
  CCmdUI ui(viewcmd::kEditTextBox);
  ASSERT_TRUE(f.view->OnUpdateCmdMsg(ui));
  EXPECT_TRUE(ui.m_bEnabled);
  // Turned against its page, the box still takes the typing.
  t->CPWObject::SetRotation(90, SIZE{0, 0});
  f.frame->OnCommand(viewcmd::kEditTextBox);
  ASSERT_TRUE(f.box->IsVisible());
  QTest::keyClick(f.Box(), Qt::Key_End);
  QTest::keyClicks(f.Box(), "x");
  f.box->SaveEditBoxWnd(true);
  EXPECT_EQ(t->GetFormatter().getText(), u"abcx");
  t->CPWObject::SetRotation(0, SIZE{0, 0});
  t->SetText(u"abc", false);
  f.frame->OnCommand(viewcmd::kEditTextBox);
  ASSERT_TRUE(f.box->IsVisible());
  EXPECT_EQ(f.box->Box().GetFormatter().getText(), u"abc");
  EXPECT_FLOAT_EQ(f.box->Box().GetScaling(), float(f.view->zoom));
  CCmdUI again(viewcmd::kEditTextBox);
  f.view->OnUpdateCmdMsg(again);
  EXPECT_FALSE(again.m_bEnabled);  // already open
  // Typing edits the box; storing puts the text into the object.
  QTest::keyClick(f.Box(), Qt::Key_End);
  QTest::keyClicks(f.Box(), "d");
  EXPECT_EQ(t->GetFormatter().getText(), u"abc");
  f.doc->m_bRecalculate = false;
  f.box->SaveEditBoxWnd(true);
  EXPECT_FALSE(f.box->IsVisible());
  EXPECT_EQ(t->GetFormatter().getText(), u"abcd");
  EXPECT_TRUE(f.doc->m_bRecalculate);
  EXPECT_TRUE(f.doc->IsModified());
}

// The open box stays open over its object while the window's size changes
// the fitted zoom and while the page scrolls; typing goes on into it.
TEST(ViewTextEdit, TheOpenBoxFollowsAFittedZoomAndScrolling) {
  TextEditFixture f;
  f.frame->OnCommand(32777);  // fit width
  ASSERT_EQ(f.view->GetViewMode(), CPenwickView::kViewFitWidth);
  CPWTextObject* t = f.NewText(u"ab");
  f.box->Open(t);
  ASSERT_TRUE(f.box->IsVisible());
  QTest::keyClick(f.Box(), Qt::Key_End);
  QTest::keyClicks(f.Box(), "c");
  auto placed = [&] {
    const RECT r = f.Rect(t);
    const POINT a = f.view->LogicalToDevice(POINT{r.left, r.top});
    const QRect shown = f.Box()->geometry();
    return std::abs(shown.x() - a.x) <= 1 && std::abs(shown.y() - a.y) <= 1 &&
           f.box->Box().GetScaling() == float(f.view->zoom);
  };
  const double before = f.view->GetZoomRatio();
  f.frame->resize(1000, 900);
  QCoreApplication::processEvents();
  ASSERT_NE(f.view->GetZoomRatio(), before);
  EXPECT_TRUE(f.box->IsVisible());
  EXPECT_TRUE(placed());
  f.view->verticalScrollBar()->setValue(f.view->verticalScrollBar()->value() + 120);
  QCoreApplication::processEvents();
  EXPECT_TRUE(f.box->IsVisible());
  EXPECT_TRUE(placed());
  QTest::keyClicks(f.Box(), "d");
  // A zoom asked for stores and closes the box.
  f.frame->OnCommand(32778);
  EXPECT_FALSE(f.box->IsVisible());
  EXPECT_EQ(t->GetFormatter().getText(), u"abcd");
}

TEST(ViewTextEdit, UnchangedTextSetsNoRecalculation) {
  TextEditFixture f;
  CPWTextObject* t = f.NewText(u"same");
  f.box->Open(t);
  ASSERT_TRUE(f.box->IsVisible());
  f.doc->m_bRecalculate = false;
  f.box->SaveEditBoxWnd(true);
  EXPECT_FALSE(f.doc->m_bRecalculate);
}

TEST(ViewTextEdit, DatesAreStoredNormalised) {
  TextEditFixture f;
  CTextFormatter tf;
  icu::UnicodeString serial, recognised;
  ASSERT_EQ(tf.GetSerialDate(u"2020/1/5", serial, recognised), 1);
  {
    CPWTextObject* t = f.NewText(u"");
    f.box->Open(t);
    QTest::keyClicks(f.Box(), "2020/1/5");
    f.box->SaveEditBoxWnd(true);
    EXPECT_EQ(t->GetFormatter().getText(), serial);
    EXPECT_EQ(t->GetDisplayFormat(), recognised);
    // Opened again, the date is edited in its input form.
    f.box->Open(t);
    EXPECT_NE(f.box->Box().GetFormatter().getText(), serial);
    EXPECT_TRUE(f.box->Box().GetFormatter().getText().indexOf(u"2020") >= 0);
    f.box->SaveEditBoxWnd(true);
    EXPECT_EQ(t->GetFormatter().getText(), serial);
  }
  {
    CPWTextObject* t = f.NewText(u"", RECT{1440, 4000, 4320, 4720});
    const icu::UnicodeString set = tf.GetPattern(1, 0, 2, 1);
    t->SetDisplayFormat(set);
    f.box->Open(t);
    QTest::keyClicks(f.Box(), "2020/1/5");
    f.box->SaveEditBoxWnd(true);
    EXPECT_EQ(t->GetFormatter().getText(), serial);
    EXPECT_EQ(t->GetDisplayFormat(), set);  // a set format stays
  }
}

TEST(ViewTextEdit, GrownFramesKeepTheirTopLeftCornerAtEachRotation) {
  struct Case {
    int rotation;
  } cases[] = {{0}, {90}, {180}, {270}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    TextEditFixture f;
    f.doc->m_pageToRotMap[f.doc->m_currentPage] = c.rotation;
    CPWTextObject* t = f.NewText(u"");
    const SIZE page = f.view->GetRotationPageSize(f.view->GetCurrentPageNumber());
    t->SetRotation(c.rotation, page);
    f.box->SaveEditBoxWnd2(t, true);
    ASSERT_TRUE(f.box->IsVisible());
    QTest::keyClicks(f.Box(), "grown text");
    // The frame as the growth while typing left it, and what the text needs.
    const RECT before = f.Rect(t);
    QxEditbox::EbFormatter edited(f.box->Box().GetFormatter());
    const auto need = edited.getExpandSize();
    const bool vertical = edited.getWritingMode().isVertical();
    f.box->SaveEditBoxWnd(true);
    const LONG w = (vertical ? need.height : need.width) + 20, h = (vertical ? need.width : need.height) + 20;
    const RECT r = f.Rect(t);
    // The text is drawn upright on the page as shown at every rotation: the
    // frame keeps its top-left corner and takes the text's own width.
    EXPECT_EQ(r.left, before.left);
    EXPECT_EQ(r.top, before.top);
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, h);
  }
}

TEST(ViewTextEdit, GrowthWhileTypingMovesTheFrame) {
  TextEditFixture f;
  CPWTextObject* t = f.NewText(u"");
  f.box->SaveEditBoxWnd2(t, true);
  QTest::keyClicks(f.Box(), "a longer line of text");
  RECT w;
  f.box->Box().GetWindowRectInParent(&w);
  const POINT a = f.view->DeviceToLogical(POINT{w.left, w.top});
  const POINT b = f.view->DeviceToLogical(POINT{w.right, w.bottom});
  const RECT r = f.Rect(t);
  EXPECT_EQ(r.left, a.x);
  EXPECT_EQ(r.right, b.x);
  EXPECT_EQ(r.bottom, b.y);
  f.box->SaveEditBoxWnd(true);
}

TEST(ViewTextEdit, ClearAllTextIsOneStepWithOneCopy) {
  TextEditFixture f;
  CPWTextObject* a = f.NewText(u"full");
  CPWTextObject* b = f.NewText(u"", RECT{1440, 4000, 4320, 4720});
  a->SetSelect(true, false);
  b->SetSelect(true, false);
  const size_t steps = f.doc->m_undoList.size();
  CCmdUI ui(viewcmd::kClearAllText);
  f.view->OnUpdateCmdMsg(ui);
  EXPECT_TRUE(ui.m_bEnabled);
  f.frame->OnCommand(viewcmd::kClearAllText);
  EXPECT_EQ(a->GetFormatter().getText(), u"");
  ASSERT_EQ(f.doc->m_undoList.size(), steps + 1);
  EXPECT_EQ(f.doc->m_undoList.back()->m_objects.size(), 1u);
  f.doc->OnEditUndo();
  // The undone step brings the text back (the object is replaced by its copy).
  bool found = false;
  for (CPWObject* o : f.doc->GetPage(f.doc->m_currentPage))
    if (auto* t = dynamic_cast<CPWTextObject*>(o); t && t->GetFormatter().getText() == u"full") found = true;
  EXPECT_TRUE(found);
}

// Character attributes and number formats ---------------------------------

TEST(ViewTextEdit, BoldWithTheBoxOpenOrClosed) {
  TextEditFixture f;
  CPWTextObject* a = f.NewText(u"abcd");
  CPWTextObject* b = f.NewText(u"xy", RECT{1440, 4000, 4320, 4720});
  a->SetSelect(true, false);
  xtp::GetCommandStates().SetHasButton(viewcmd::kBold, true);
  xtp::GetCommandStates().SetChecked(viewcmd::kBold, false);
  // Closed: the whole text of every selected text object.
  f.frame->OnCommand(viewcmd::kBold);
  EXPECT_TRUE(a->GetFormatter().getAttr(3).getFontBold());
  EXPECT_TRUE(b->GetFormatter().getAttr(0).getFontBold());
  // Open: only the selected characters of the box.
  f.frame->OnCommand(viewcmd::kBold);  // the button shows bold now: bold goes
  EXPECT_FALSE(b->GetFormatter().getAttr(0).getFontBold());
  f.doc->DeselectAllExcept(a->GetId());
  f.doc->m_pFocusedObject = a;
  a->GetFormatter().selectAll();
  a->GetFormatter().setAttr([] {
    QxEditbox::EbAttr x;
    x.setFontBold(false);
    return x;
  }(), QxEditbox::ATTR_WEIGHT);
  a->GetFormatter().clearSelect();
  f.box->Open(a);
  ASSERT_TRUE(f.box->IsVisible());
  QTest::keyClick(f.Box(), Qt::Key_Home);
  QTest::keyClick(f.Box(), Qt::Key_Right, Qt::ShiftModifier);
  f.frame->OnCommand(viewcmd::kBold);
  const auto& edited = f.box->Box().GetFormatter();
  EXPECT_TRUE(edited.getAttr(0).getFontBold());
  EXPECT_FALSE(edited.getAttr(1).getFontBold());
  EXPECT_TRUE(f.box->Box().CanUndo());  // the box's own step
  f.box->SaveEditBoxWnd(true);
  EXPECT_TRUE(a->GetFormatter().getAttr(0).getFontBold());
  EXPECT_FALSE(a->GetFormatter().getAttr(1).getFontBold());
}

TEST(ViewTextEdit, NumberFormatSteps) {
  TextEditFixture f;
  CTextFormatter tf;
  auto kindOf = [&](CPWTextObject* t, int32_t& decimals, int32_t& style) {
    int32_t loc = 0, grouping = 0;
    return tf.FindPattern(t->GetDisplayFormat(), style, decimals, loc, grouping);
  };
  struct Case {
    const char* name;
    const char16_t* text;
    int formatKind;  // 0: none
    int formatDecimals;
    uint32_t command;
    int kind;
    int decimals;
  } cases[] = {
      {"15 decimals stay", u"1", 1, 15, viewcmd::kMoreDecimals, 1, 15},
      {"0 decimals stay", u"1", 1, 0, viewcmd::kFewerDecimals, 1, 0},
      {"currency 2 then one more", u"1", 2, 2, viewcmd::kMoreDecimals, 1, 3},
      {"a number without a format", u"12.5", 0, 0, viewcmd::kCurrency, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.doc->DeselectAllExcept(-1);
    CPWTextObject* t = f.NewText(c.text);
    if (c.formatKind) t->SetDisplayFormat(tf.GetPattern(c.formatKind, 0, c.formatDecimals, 1));
    f.frame->OnCommand(c.command);
    int32_t decimals = -1, style = -1;
    EXPECT_EQ(kindOf(t, decimals, style), c.kind);
    EXPECT_EQ(decimals, c.decimals);
  }
  // A negative amount: ¥, then 0,0 (a grouped number), keeps its minus sign; the "(" of the
  // currency pattern's locale tag is a name, not the parentheses style.
  {
    f.doc->DeselectAllExcept(-1);
    CPWTextObject* amount = f.NewText(u"-1234.5");
    f.frame->OnCommand(viewcmd::kCurrency);
    f.frame->OnCommand(viewcmd::kThousands);
    int32_t decimals = -1, style = -1;
    EXPECT_EQ(kindOf(amount, decimals, style), 1);
    EXPECT_EQ(style, 0);
    icu::UnicodeString pattern = amount->GetDisplayFormat(), shown;
    tf.GetAutoFormat(pattern, u"-1234.5", shown);
    EXPECT_EQ(shown, u"-1,234.5");
  }
  f.doc->DeselectAllExcept(-1);
  CPWTextObject* t = f.NewText(u"abc");
  f.frame->OnCommand(viewcmd::kCurrency);
  EXPECT_EQ(t->GetDisplayFormat(), u"");
  EXPECT_EQ(t->GetFormatter().getText(), u"abc");
}

TEST(ViewTextEdit, AFaceWithTheTextToolChangesTheDefaultObject) {
  TextEditFixture f;
  f.doc->SetInsertMode(4);
  CharFormat cf;
  cf.mask = CharFormat::kFace;
  cf.face = u"IPAMincho";
  f.box->ApplyCharFormat(cf);
  auto* def = dynamic_cast<CPWTextObject*>(f.doc->m_defaultObjects.Get(PWOBJ_TEXT));
  ASSERT_TRUE(def);
  QxEditbox::EbFormatter copy(def->GetFormatter());
  copy.selectAll();
  EXPECT_EQ(copy.getAttr().getFaceName(), u"IPAMincho");
  CharFormat read;
  EXPECT_TRUE(f.box->GetCharFormat(read));
  EXPECT_EQ(read.face, u"IPAMincho");
  f.doc->SetInsertMode(0);
}

// Clipboard commands --------------------------------------------------------

struct ClipFixture : TextEditFixture {
  CPWObject* NewRect(RECT r, bool locked = false) {
    CPWObject* o = doc->NewPWObject2(-1, PWOBJ_RECT, r, {}, 0, -1);
    doc->AddPWObject(0, o, true, false, true, true);
    o->SetLock(locked);
    o->SetSelect(true, false);
    return o;
  }
  size_t Count() { return doc->GetPage(doc->m_currentPage).size(); }
};

// The tool bars' idle pass answers from what it found last while nothing
// changed: after an object added, a selection, select all, a lock, copy and
// paste, Delete, undo and redo, each button shows what its update handler
// gives when asked outside a pass.
TEST(ViewClipboard, TheToolBarsFollowEveryEditOfThePage) {
  ClipFixture f;
  std::vector<QAction*> buttons;
  for (QToolBar* bar : f.frame->GetCommandBars().GetToolBars())
    for (QAction* a : bar->actions())
      if (xtp::CommandBars::ActionId(a) != 0 && a->isVisible()) buttons.push_back(a);
  ASSERT_GT(buttons.size(), 50u);
  std::string steps;
  auto check = [&](const char* step) {
    steps += std::string(step) + "; ";
    f.frame->UpdateToolBars();
    for (QAction* a : buttons) {
      CCmdUI ui(xtp::CommandBars::ActionId(a));
      f.frame->OnUpdateCommand(ui);
      ASSERT_EQ(a->isEnabled(), ui.m_bEnabled) << ui.m_nID << " after " << steps;
      if (a->isCheckable()) { ASSERT_EQ(a->isChecked(), ui.m_nCheck == 1) << ui.m_nID << " after " << steps; }
    }
  };
  CPWObject* box = nullptr;
  auto command = [&](uint32_t id) { return [&f, id] { f.frame->OnCommand(id); }; };
  const std::vector<std::pair<const char*, std::function<void()>>> edits = {
      {"open", [] {}},
      {"a new object", [&] { box = f.NewRect(RECT{1440, 1440, 2880, 2880}); }},
      {"none selected",
       [&] {
         f.doc->DeselectAllExcept(-1);
         EXPECT_EQ(f.doc->GetSelectedPWObjects(nullptr, false, true), 0);
       }},
      {"one selected", [&] { box->SetSelect(true, true); }},
      {"locked", command(cmdid::kLock)},
      {"lock undone", command(cmdid::kUndo)},
      {"select all", command(viewcmd::kSelectAll)},
      {"paste",
       [&] {
         f.frame->OnCommand(viewcmd::kCopy);
         // Deselected from what the pass after select all kept.
         f.doc->DeselectAllExcept(-1);
         EXPECT_EQ(f.doc->GetSelectedPWObjects(nullptr, false, true), 0);
         f.frame->OnCommand(viewcmd::kPaste);
       }},
      {"delete", command(cmdid::kDelete)},
      {"undo", command(cmdid::kUndo)},
      {"redo", command(cmdid::kRedo)},
      {"all deleted",
       [&] {
         f.frame->OnCommand(viewcmd::kSelectAll);
         f.frame->OnCommand(cmdid::kDelete);
       }},
      {"all back", command(cmdid::kUndo)},
  };
  for (const auto& [name, edit] : edits) {
    edit();
    ASSERT_NO_FATAL_FAILURE(check(name));
  }
}

TEST(ViewClipboard, LockedOnlyCopyEmptiesClipboardAndBuffer) {
  ClipFixture f;
  // Something in the buffer from before.
  f.NewRect(RECT{1440, 1440, 2880, 2880});
  f.frame->OnCommand(viewcmd::kCopy);
  f.doc->DeselectAllExcept(-1);
  f.NewRect(RECT{4000, 4000, 5000, 5000}, true);
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  f.frame->OnCommand(viewcmd::kCopy);
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
  const size_t n = f.Count();
  CCmdUI ui(viewcmd::kPaste);
  f.view->OnUpdateCmdMsg(ui);
  EXPECT_FALSE(ui.m_bEnabled);
  f.frame->OnCommand(viewcmd::kPaste);
  EXPECT_EQ(f.Count(), n);
}

TEST(ViewClipboard, PastingTwicePlacesTwoHundredApart) {
  ClipFixture f;
  CPWObject* original = f.NewRect(RECT{1440, 1440, 2880, 2880});
  QGuiApplication::clipboard()->clear();
  f.frame->OnCommand(viewcmd::kCopy);
  f.doc->DeselectAllExcept(-1);
  const size_t n = f.Count();
  const size_t steps = f.doc->m_undoList.size();
  f.frame->OnCommand(viewcmd::kPaste);
  CPWObject* first = f.doc->GetPage(f.doc->m_currentPage).back();
  f.frame->OnCommand(viewcmd::kPaste);
  CPWObject* second = f.doc->GetPage(f.doc->m_currentPage).back();
  ASSERT_EQ(f.Count(), n + 2);
  EXPECT_EQ(f.doc->m_undoList.size(), steps + 2);
  EXPECT_NE(first->GetId(), original->GetId());
  EXPECT_TRUE(second->IsSelected());
  EXPECT_FALSE(second->IsLocked());
  const RECT a = f.Rect(first), b = f.Rect(second), o = f.Rect(original);
  EXPECT_EQ(a.left, o.left + 200);
  EXPECT_EQ(b.left, a.left + 200);
  EXPECT_EQ(b.top, a.top + 200);
  EXPECT_EQ(b.right - b.left, o.right - o.left);
  f.doc->OnEditUndo();
  EXPECT_EQ(f.Count(), n + 1);
}

// A thousand copied squares pasted onto their page three times: each copy takes the
// place of the one pasted before it (the selection), then the first free place 200
// right and down; a paste looks at the page's index once for each place any copy
// tries. Copies at the page's edges stay on the page.
TEST(ViewClipboard, AThousandPastedObjectsTakeOneIndexLookPerPlaceAndStayOnThePage) {
  ClipFixture f;
  const SIZE page = f.view->GetRotationPageSize(f.view->GetCurrentPageNumber());
  ASSERT_GT(page.cx, 9000);
  ASSERT_GT(page.cy, 13500);
  f.doc->DeselectAllExcept(-1);
  const size_t n = f.Count();
  // 25 columns and 40 rows, 300 apart: a copy 600 beyond a square meets the square two
  // columns and two rows on, where there is one.
  constexpr int kColumns = 25, kRows = 40;
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      const LONG x = 300 + 300 * column, y = 300 + 300 * row;
      f.NewRect(RECT{x, y, x + 100, y + 100});
    }
  f.frame->OnCommand(viewcmd::kCopy);
  auto pasteAndCountLooks = [&] {
    const uint64_t before = f.view->ObjectIndex().QueryCount();
    f.frame->OnCommand(viewcmd::kPaste);
    return f.view->ObjectIndex().QueryCount() - before;
  };
  // Each copy starts at its counterpart's place (the one pasted before it, selected)
  // and tries every place 200 on until a free one: the places it tried follow from
  // where it landed.
  const CPWObjectArray& objects = f.doc->GetPage(f.doc->m_currentPage);
  for (int paste = 0; paste < 3; ++paste) {
    SCOPED_TRACE(paste + 1);
    const uint64_t looks = pasteAndCountLooks();
    ASSERT_EQ(f.Count(), n + 1000u * (paste + 2));
    uint64_t tried = 0;
    std::set<std::pair<LONG, LONG>> places;
    for (size_t i = n + 1000u * (paste + 1); i < objects.size(); ++i) {
      const RECT made = f.Rect(objects[i]), from = f.Rect(objects[i - 1000]);
      ASSERT_EQ(made.left - from.left, made.top - from.top);
      ASSERT_GT(made.left - from.left, 0);
      ASSERT_EQ((made.left - from.left) % 200, 0);
      tried += (made.left - from.left) / 200 + 1;
      for (LONG d = 0; d <= made.left - from.left; d += 200) places.insert({from.left + d, from.top + d});
    }
    EXPECT_EQ(looks, 1 + places.size());  // one to bring the index up to the page
    if (paste == 2) { EXPECT_GT(tried, 2000u); }  // some went past squares and copies
  }
  // No two squares share a rectangle; every one is on the page.
  std::set<std::array<LONG, 4>> places;
  for (size_t i = n; i < objects.size(); ++i) {
    const RECT r = f.Rect(objects[i]);
    EXPECT_TRUE(places.insert({r.left, r.top, r.right, r.bottom}).second) << r.left << "," << r.top;
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= page.cx && r.bottom <= page.cy) << r.left << "," << r.top;
  }

  // Squares against the right and bottom edges: their copies go to the paste point,
  // then on from there, and stay on the page.
  f.doc->DeselectAllExcept(-1);
  f.NewRect(RECT{page.cx - 500, 2000, page.cx, 2500});
  f.NewRect(RECT{3000, page.cy - 500, 3500, page.cy});
  f.NewRect(RECT{page.cx - 500, page.cy - 500, page.cx, page.cy});
  f.frame->OnCommand(viewcmd::kCopy);
  for (int paste = 0; paste < 3; ++paste) {
    f.frame->OnCommand(viewcmd::kPaste);
    for (CPWObject* o : f.doc->GetPage(f.doc->m_currentPage)) {
      if (!o->IsSelected()) continue;
      const RECT r = f.Rect(o);
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= page.cx && r.bottom <= page.cy) << r.left << "," << r.top;
      EXPECT_EQ(r.right - r.left, 500);
    }
  }
}

// Copies of stacked squares (ten places holding 25 squares each, two of them one
// step apart): each copy takes the first place on from its own that neither a
// square of the page nor an earlier copy holds, and each place is looked up once.
TEST(ViewClipboard, CopiesOfStackedSquaresTakeTheFirstFreePlace) {
  ClipFixture f;
  f.doc->DeselectAllExcept(-1);
  const size_t n = f.Count();
  std::set<std::pair<LONG, LONG>> taken;  // top-left corners of the 100-twip squares
  // Nine places in a row, each on a diagonal of its own, and the tenth one step on
  // from the first, on its diagonal: all copies stay on the page.
  for (int place = 0; place < 10; ++place) {
    const LONG x = place < 9 ? 400 + 600 * place : 600, y = place < 9 ? 600 : 800;
    taken.insert({x, y});
    for (int k = 0; k < 25; ++k) f.NewRect(RECT{x, y, x + 100, y + 100});
  }
  f.frame->OnCommand(viewcmd::kCopy);
  f.doc->DeselectAllExcept(-1);
  const uint64_t before = f.view->ObjectIndex().QueryCount();
  f.frame->OnCommand(viewcmd::kPaste);
  const uint64_t looks = f.view->ObjectIndex().QueryCount() - before;
  const CPWObjectArray& objects = f.doc->GetPage(f.doc->m_currentPage);
  ASSERT_EQ(f.Count(), n + 500);
  std::set<std::pair<LONG, LONG>> asked;
  for (size_t i = n + 250; i < objects.size(); ++i) {
    const RECT from = f.Rect(objects[i - 250]);
    std::pair<LONG, LONG> at{from.left, from.top};
    asked.insert(at);
    while (taken.count(at)) {
      at = {at.first + 200, at.second + 200};
      asked.insert(at);
    }
    const RECT made = f.Rect(objects[i]);
    EXPECT_EQ(made.left, at.first) << i;
    EXPECT_EQ(made.top, at.second) << i;
    taken.insert(at);
  }
  EXPECT_EQ(looks, 1 + asked.size());
}

// Pasted field boxes number on from the document's field boxes and tables, each after
// those pasted before it; a pasted square counts for none.
TEST(ViewClipboard, PastedFieldBoxesNumberOnFromTheDocumentsFieldBoxes) {
  ClipFixture f;
  f.doc->DeselectAllExcept(-1);
  auto add = [&](int32_t type, LONG x) {
    CPWObject* o = f.doc->NewPWObject2(-1, type, RECT{x, 1000, x + 800, 1400}, {}, 0, -1);
    f.doc->AddPWObject(0, o, true, false, true, true);
    o->SetSelect(true, false);
    return o;
  };
  const int32_t before = f.doc->CountPWObjects(PWOBJ_FIELDBOX, PWOBJ_TABLE);
  EXPECT_EQ(add(PWOBJ_FIELDBOX, 1000)->GetSequenceNumber(), before + 1);
  add(PWOBJ_RECT, 2000);
  EXPECT_EQ(add(PWOBJ_FIELDBOX, 3000)->GetSequenceNumber(), before + 2);
  f.frame->OnCommand(viewcmd::kCopy);
  for (int paste = 0; paste < 2; ++paste) {
    f.frame->OnCommand(viewcmd::kPaste);
    std::vector<int32_t> numbers;
    for (CPWObject* o : f.doc->GetPage(f.doc->m_currentPage))
      if (o->IsSelected() && o->GetType() == PWOBJ_FIELDBOX) numbers.push_back(o->GetSequenceNumber());
    const int32_t first = before + 3 + 2 * paste;
    EXPECT_EQ(numbers, (std::vector<int32_t>{first, first + 1})) << paste;
  }
  EXPECT_EQ(f.doc->CountPWObjects(PWOBJ_FIELDBOX, PWOBJ_TABLE), before + 6);
  // New objects after the paste count every page again.
  EXPECT_EQ(add(PWOBJ_FIELDBOX, 5000)->GetSequenceNumber(), before + 7);
}

// A pasted total box keeps its formula as copied: it names the boxes it named, and shows
// what the copied total shows, not an error.
TEST(ViewClipboard, APastedTotalNamesTheBoxesItNamed) {
  ClipFixture f;
  f.doc->DeselectAllExcept(-1);
  CPWTextObject* a = f.NewText(u"100", RECT{1440, 1440, 4320, 2160});
  CPWTextObject* b = f.NewText(u"200", RECT{1440, 2880, 4320, 3600});
  CPWTextObject* total = f.NewText(u"", RECT{1440, 4320, 4320, 5040});
  const icu::UnicodeString formula = a->GetDefaultName() + u"+" + b->GetDefaultName();
  total->SetFormula(formula);
  f.frame->OnCommand(viewcmd::kCopy);  // the three, selected as they were made
  const size_t n = f.Count();
  f.frame->OnCommand(viewcmd::kPaste);
  ASSERT_EQ(f.Count(), n + 3);
  CPWFormulaDocument(*f.doc).RecalculateAll();
  auto* pasted = dynamic_cast<CPWTextObject*>(f.doc->GetPage(f.doc->m_currentPage).back());
  ASSERT_NE(pasted, nullptr);
  EXPECT_NE(pasted->GetId(), total->GetId());
  EXPECT_EQ(pasted->GetFormula(), formula);
  EXPECT_EQ(wintest::utf8(total->GetSolution()), "300");
  EXPECT_EQ(wintest::utf8(pasted->GetSolution()), "300");
}

TEST(ViewClipboard, DeleteRemovesOnlyUnlockedObjects) {
  ClipFixture f;
  CPWObject* locked = f.NewRect(RECT{1440, 1440, 2880, 2880}, true);
  CPWObject* free = f.NewRect(RECT{4000, 4000, 5000, 5000});
  const CPWObjectArray& page = f.doc->GetPage(f.doc->m_currentPage);
  const int32_t index = int32_t(std::find(page.begin(), page.end(), free) - page.begin());
  const size_t n = f.Count();
  f.frame->OnCommand(viewcmd::kDelete);
  EXPECT_EQ(f.Count(), n - 1);
  EXPECT_NE(std::find(page.begin(), page.end(), locked), page.end());
  EXPECT_EQ(std::find(page.begin(), page.end(), free), page.end());
  const CUndoObject* r = f.doc->m_undoList.back();
  ASSERT_EQ(r->m_objects.size(), 1u);
  EXPECT_EQ(r->m_objects[0], free);
  EXPECT_EQ(r->m_positions, std::vector<int32_t>{index});
  f.doc->OnEditUndo();
  EXPECT_EQ(f.Count(), n);
}

TEST(ViewClipboard, SpreadsheetCellsBecomeMergeDataWithFieldObjects) {
  ClipFixture f;
  f.doc->DeselectAllExcept(-1);
  auto* data = new QMimeData;
  data->setText(QStringLiteral("name\tage"));
  data->setData(QStringLiteral("text/csv"), QByteArray("name,age\r\nA,1\r\n"));
  data->setData(QStringLiteral("application/x-openoffice-biff-8;windows_formatname=\"Biff8\""), QByteArray("x"));
  QGuiApplication::clipboard()->setMimeData(data);
  const bool fields = f.doc->CountPWObjects(PWOBJ_FIELDBOX, PWOBJ_TABLE) > 0;
  if (!fields) {
    CPWObject* o = f.doc->NewPWObject2(-1, PWOBJ_FIELDBOX, RECT{1440, 8000, 4320, 8720}, {}, 0, -1);
    f.doc->AddPWObject(0, o, true, false, true, true);
  }
  const size_t n = f.Count();
  f.frame->OnCommand(viewcmd::kPaste);
  EXPECT_EQ(f.Count(), n);  // no text box made
  EXPECT_EQ(f.doc->m_dataSourcePath, u"<DATA>");
}

TEST(ViewClipboard, TextPastesAsATextBoxAndTheOpenBoxTakesItsOwn) {
  ClipFixture f;
  f.doc->DeselectAllExcept(-1);
  QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
  const size_t n = f.Count();
  f.frame->OnCommand(viewcmd::kPaste);
  ASSERT_EQ(f.Count(), n + 1);
  auto* made = dynamic_cast<CPWTextObject*>(f.doc->GetPage(f.doc->m_currentPage).back());
  ASSERT_TRUE(made);
  EXPECT_EQ(made->GetFormatter().getText(), u"pasted");
  CPWTextObject* t = f.NewText(u"ab");
  f.box->Open(t);
  QTest::keyClick(f.Box(), Qt::Key_End);
  f.frame->OnCommand(viewcmd::kPaste);
  EXPECT_EQ(f.Count(), n + 2);  // no object: the text went into the box
  EXPECT_EQ(f.box->Box().GetFormatter().getText(), u"abpasted");
  f.box->Box().SelectAll();
  f.frame->OnCommand(viewcmd::kDelete);
  EXPECT_EQ(f.box->Box().GetFormatter().getText(), u"");
  EXPECT_EQ(f.Count(), n + 2);
  f.box->SaveEditBoxWnd(true);
}

TEST(ViewClipboard, APictureCopiedIntoAnotherProjectIsSavedInIt) {
  ClipFixture f;
  char tmpl[] = "/tmp/view clip XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(tmpl);
  const std::filesystem::path picture = std::filesystem::path(FORMPEN_SOURCE_DIR) / "kits/pagectl/tests/data/picture.png";
  std::filesystem::copy_file(picture, dir / "p.png");
  CPWObject* image = f.doc->NewPWObject2(-1, PWOBJ_IMAGE, RECT{1440, 1440, 2880, 2880}, {}, 0, -1);
  f.doc->AddPWObject(0, image, true, false, true, true);
  f.doc->UpdateImageLinkedObject(icu::UnicodeString::fromUTF8((dir / "p.png").string()), nullptr, image);
  ASSERT_GE(image->GetImageId(), 0);
  image->SetSelect(true, false);
  f.frame->OnCommand(viewcmd::kCopy);

  std::filesystem::copy_file(std::filesystem::path(FORMPEN_SOURCE_DIR) / "examples/order_form.fpjx", dir / "second.fpjx");
  CPenwickDoc* second = f.frame->OpenDocumentFile(icu::UnicodeString::fromUTF8((dir / "second.fpjx").string()));
  ASSERT_TRUE(second);
  ASSERT_NE(second, f.doc);
  QCoreApplication::processEvents();
  ASSERT_EQ(f.frame->GetActiveDoc(), second);
  second->DeselectAllExcept(-1);
  QGuiApplication::clipboard()->clear();
  f.frame->OnCommand(viewcmd::kPaste);
  CPWObject* pasted = second->GetPage(second->m_currentPage).back();
  ASSERT_EQ(pasted->GetType(), PWOBJ_IMAGE);
  EXPECT_GE(pasted->GetImageId(), 0);
  const std::string saved = (dir / "saved.fpjx").string();
  ASSERT_TRUE(second->SaveToXml(icu::UnicodeString::fromUTF8(saved)));
  // The package lists the picture beside the project.
  const std::string command = "unzip -l '" + saved + "'";
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_TRUE(p);
  std::string listing;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) listing.append(buf, n);
  ::pclose(p);
  size_t files = 0;
  for (size_t at = listing.find("/Files/"); at != std::string::npos; at = listing.find("/Files/", at + 1)) ++files;
  EXPECT_GE(files, 2u) << listing;  // the paper and the pasted picture
  std::filesystem::remove_all(dir);
}

TEST(ViewClipboard, APicturePastesAsAnImageObject) {
  ClipFixture f;
  f.doc->DeselectAllExcept(-1);
  QImage picture(48, 24, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  picture.setDotsPerMeterX(3780);  // 96 dpi
  picture.setDotsPerMeterY(3780);
  QGuiApplication::clipboard()->setImage(picture);
  const size_t n = f.Count();
  f.frame->OnCommand(viewcmd::kPaste);
  ASSERT_EQ(f.Count(), n + 1);
  CPWObject* made = f.doc->GetPage(f.doc->m_currentPage).back();
  EXPECT_EQ(made->GetType(), PWOBJ_IMAGE);
  EXPECT_GE(made->GetImageId(), 0);
  const RECT r = f.Rect(made);
  EXPECT_EQ(r.right - r.left, 48 * 15);
  EXPECT_EQ(r.bottom - r.top, 24 * 15);
  EXPECT_TRUE(f.doc->m_imageList.GetImageHolder(made->GetImageId()));
}

}  // namespace

// Font and colour dialogs, the face and size boxes ----------------------------

namespace {

// The modal dialog of the type once it shows (the command runs it).
template <typename Dialog>
void vteOnDialog(std::function<void(Dialog&)> act, bool* seen) {
  QTimer::singleShot(0, [act, seen] {
    auto* d = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
    if (!d) return;
    *seen = true;
    act(*d);
  });
}

// The text's attributes at one character.
QxEditbox::EbAttr vteAttrAt(CPWTextObject* t, int32_t at) { return t->GetFormatter().getAttr(at); }

}  // namespace

TEST(FontDlg, SizesInTenthsOfAPoint) {
  struct {
    const char* text;
    int tenths;
  } typed[] = {{"10.5", 105}, {"12", 120}, {" 9 ", 90}, {"1", 10}, {"1638", 16380},
               {"0.5", 0},    {"1639", 0},  {"", 0},    {"abc", 0}, {"nan", 0}, {"-8", 0}};
  for (const auto& c : typed) EXPECT_EQ(CPWFontDlg::ParseSizeTenths(c.text), c.tenths) << c.text;
  // A description's pixel height to the nearest half point.
  EXPECT_EQ(CPWFontDlg::HeightToTenths(14, 96), 105);
  EXPECT_EQ(CPWFontDlg::HeightToTenths(-14, 96), 105);
  EXPECT_EQ(CPWFontDlg::HeightToTenths(13, 96), 100);
  EXPECT_EQ(CPWFontDlg::HeightToTenths(20, 144), 100);
}

TEST(ViewTextEdit, FontDialogShowsAndAppliesEveryValue) {
  TextEditFixture f;
  CPWTextObject* t = f.NewText(u"abc");
  // 15 points bold to start with.
  CharFormat start;
  start.mask = CharFormat::kSize | CharFormat::kBold;
  start.height = 300;
  start.effects = CharFormat::kBold;
  f.box->ApplyCharFormat(start);
  f.box->m_textColor = 0x0000FF;
  CCmdUI enabled(viewcmd::kFontDialog);
  f.frame->OnUpdateCommand(enabled);
  EXPECT_TRUE(enabled.m_bEnabled);

  bool seen = false;
  vteOnDialog<CPWFontDlg>(
      [](CPWFontDlg& d) {
        EXPECT_EQ(d.SizeBox()->currentText(), "15");
        EXPECT_EQ(d.StyleBox()->currentIndex(), 2);  // 太字
        EXPECT_FALSE(d.UnderlineBox()->isChecked());
        // The picker in the colour box's place, with the view's text colour.
        EXPECT_EQ(d.findChild<QWidget*>(QString::number(CPWFontDlg::kColorPickerId)), d.ColorPicker());
        EXPECT_EQ(d.ColorPicker()->GetColor(), 0x0000FFu);
        EXPECT_EQ(d.ColorPicker()->GetDefaultColor(), 0x0000FFu);
        // A size it cannot take keeps OK disabled.
        d.SizeBox()->setEditText("0");
        EXPECT_FALSE(d.Buttons()->button(QDialogButtonBox::Ok)->isEnabled());
        d.SizeBox()->setEditText("10.5");
        EXPECT_TRUE(d.Buttons()->button(QDialogButtonBox::Ok)->isEnabled());
        d.StyleBox()->setCurrentIndex(1);  // 斜体
        d.UnderlineBox()->setChecked(true);
        d.StrikeOutBox()->setChecked(true);
        d.ColorPicker()->OnColorSelected(0xFF0000);  // blue
        d.accept();
      },
      &seen);
  f.frame->OnCommand(viewcmd::kFontDialog);
  ASSERT_TRUE(seen);
  for (int32_t at : {0, 2}) {
    const QxEditbox::EbAttr a = vteAttrAt(t, at);
    EXPECT_EQ(a.getFontSize(), 210);  // 10.5 points
    EXPECT_FALSE(a.getFontBold());
    EXPECT_TRUE(a.getFontItalic());
    EXPECT_TRUE(a.getFontUnderline());
    EXPECT_TRUE(a.getFontStrikeout());
    EXPECT_EQ(a.m_textColor.getRGB() & 0xFFFFFF, 0x0000FFu);  // RRGGBB blue
  }
  // Cancel changes nothing.
  vteOnDialog<CPWFontDlg>([](CPWFontDlg& d) { d.SizeBox()->setEditText("30"), d.reject(); }, &seen);
  f.frame->OnCommand(viewcmd::kFontDialog);
  EXPECT_EQ(vteAttrAt(t, 0).getFontSize(), 210);

  // With the box open only its selection changes.
  f.doc->DeselectAllExcept(t->GetId());
  f.box->Open(t);
  ASSERT_TRUE(f.box->IsVisible());
  QTest::keyClick(f.Box(), Qt::Key_Home);
  QTest::keyClick(f.Box(), Qt::Key_Right, Qt::ShiftModifier);
  seen = false;
  vteOnDialog<CPWFontDlg>([](CPWFontDlg& d) { d.SizeBox()->setEditText("20"), d.accept(); }, &seen);
  f.frame->OnCommand(viewcmd::kFontDialog);
  ASSERT_TRUE(seen);
  EXPECT_EQ(f.box->Box().GetFormatter().getAttr(0).getFontSize(), 400);
  EXPECT_EQ(f.box->Box().GetFormatter().getAttr(1).getFontSize(), 210);
  f.box->SaveEditBoxWnd(true);

  // Only text objects or a text tool: a rectangle alone leaves it disabled.
  f.doc->DeselectAllExcept(-1);
  CPWObject* r = f.doc->NewPWObject2(-1, PWOBJ_RECT, RECT{100, 100, 900, 900}, {}, 0, -1);
  f.doc->AddPWObject(0, r, true, false, true, true);
  r->SetSelect(true, true);
  CCmdUI disabled(viewcmd::kFontDialog);
  f.frame->OnUpdateCommand(disabled);
  EXPECT_FALSE(disabled.m_bEnabled);
}

TEST(ViewTextEdit, MoreColoursAndThePaletteSetTheTextColour) {
  TextEditFixture f;
  CPWTextObject* t = f.NewText(u"abc");
  bool seen = false;
  vteOnDialog<QColorDialog>(
      [](QColorDialog& d) {
        d.setCurrentColor(QColor(0, 128, 255));
        d.accept();
      },
      &seen);
  f.frame->OnCommand(viewcmd::kMoreColors);
  ASSERT_TRUE(seen);
  EXPECT_EQ(f.box->m_textColor, RGB(0, 128, 255));
  EXPECT_EQ(vteAttrAt(t, 1).m_textColor.getRGB() & 0xFFFFFF, 0x0080FFu);
  // Cancelled: the colour stays.
  vteOnDialog<QColorDialog>([](QColorDialog& d) { d.reject(); }, &seen);
  f.frame->OnCommand(viewcmd::kMoreColors);
  EXPECT_EQ(f.box->m_textColor, RGB(0, 128, 255));

  // A colour of the palette beside the colour button.
  f.frame->OnTextColorChosen(RGB(0, 160, 0));
  EXPECT_EQ(f.box->m_textColor, RGB(0, 160, 0));
  EXPECT_EQ(vteAttrAt(t, 0).m_textColor.getRGB() & 0xFFFFFF, 0x00A000u);
}

TEST(ViewTextEdit, FaceAndSizeBoxesApplyAndShowTheText) {
  TextEditFixture f;
  QComboBox* faces = f.frame->GetFontList();
  QComboBox* sizes = f.frame->GetSizeList();
  ASSERT_TRUE(faces && sizes);
  ASSERT_GT(faces->count(), 1);
  CPWTextObject* t = f.NewText(u"abc");
  CharFormat start;
  start.mask = CharFormat::kSize | CharFormat::kFace;
  start.height = 240;
  start.face = pwwindow::FromQString(faces->itemText(0));
  f.box->ApplyCharFormat(start);
  f.frame->UpdateFormatBoxes();
  EXPECT_TRUE(sizes->isEnabled());
  EXPECT_EQ(sizes->currentText(), "12");
  EXPECT_EQ(faces->currentText(), faces->itemText(0));

  const int half = sizes->findText("10.5");
  ASSERT_GE(half, 0);
  sizes->setCurrentIndex(half);
  emit sizes->activated(half);
  EXPECT_EQ(vteAttrAt(t, 1).getFontSize(), 210);
  const int last = faces->count() - 1;
  faces->setCurrentIndex(last);
  emit faces->activated(last);
  EXPECT_EQ(pwwindow::ToQString(vteAttrAt(t, 2).getFaceName()), faces->itemText(last));
  EXPECT_EQ(sizes->currentText(), "10.5");

  // No text to act on: both boxes off.
  f.doc->DeselectAllExcept(-1);
  f.frame->UpdateFormatBoxes();
  EXPECT_FALSE(sizes->isEnabled());
  EXPECT_FALSE(faces->isEnabled());
}

TEST(ViewClipboard, PageTextSelectedInTheViewIsCopiedBeforeObjects) {
  TextEditFixture f;
  CPWObject* r = f.doc->NewPWObject2(-1, PWOBJ_RECT, RECT{100, 100, 900, 900}, {}, 0, -1);
  f.doc->AddPWObject(0, r, true, false, true, true);
  r->SetSelect(true, true);
  QGuiApplication::clipboard()->clear();
  // "Order date" on the paper, found and selected by the control.
  ASSERT_TRUE(f.view->Search(icu::UnicodeString(u"Order date"), false, false, true, false));
  CCmdUI copy(viewcmd::kCopy);
  f.frame->OnUpdateCommand(copy);
  EXPECT_TRUE(copy.m_bEnabled);
  f.frame->OnCommand(viewcmd::kCopy);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Order date");
  // The text alone enables the copy; without it and without objects it is off.
  f.doc->DeselectAllExcept(-1);
  CCmdUI textOnly(viewcmd::kCopy);
  f.frame->OnUpdateCommand(textOnly);
  EXPECT_TRUE(textOnly.m_bEnabled);
  f.view->ClearTextSelection();
  CCmdUI none(viewcmd::kCopy);
  f.frame->OnUpdateCommand(none);
  EXPECT_FALSE(none.m_bEnabled);
}
