// Editing in the page view with the mouse and the keys, in the main frame
// under Qt's offscreen platform: the scripted rectangle against the headless
// command harness, creating, selecting, moving and resizing, and cursors.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <cairo.h>

#include <algorithm>
#include <memory>
#include <string>

#include "../../commands/document/tests/doc_command_harness.h"
#include "../../window/tests/window_test_util.h"
#include "view_edit_fixture.h"
#include "commands/command_ids.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_object.h"
#include "view/penwick_view.h"
#include "window/child_frame.h"
#include "window/main_frame.h"

using namespace wintest;
using viewtest::EditFixture;
using viewtest::kEditExample;

namespace {

// The creation time both rectangles get (the two are made in different
// seconds at times).
constexpr int64_t kMadeAt = 1797500000;

// The same steps on a document of its own without a window: the rectangle
// made at the twips of the drag, selected, nudged right three times and one
// nudge undone.
std::string HeadlessSteps(const RECT& rect, std::string* original) {
  const icu::UnicodeString user = GetAppContext().settings ? GetAppContext().settings->m_userName : icu::UnicodeString();
  doctest::FakeApp app(false);
  app.context.hasMainWindow = true;
  app.settings->m_userName = user;
  app.doc = std::make_unique<CPenwickDoc>();
  app.context.activeDoc = app.doc.get();
  CPenwickDoc& doc = *app.doc;
  if (!doc.OnOpenDocument(kEditExample)) return "<not opened>";
  doc.SetPathName(kEditExample);
  doc.m_currentPage = 1;
  if (original) *original = cmdtest::Snapshot(doc);
  CPWObject* made = doc.NewPWObject2(-1, PWOBJ_RECT, rect, {}, 0, -1);
  doc.AddPWObject(0, made, true, true, true, true);
  made->SetCreateTime(kMadeAt);
  made->SetSelect(true, true);
  for (int i = 0; i < 3; ++i) doccmd::GetDocCommands().Execute(doc, cmdid::kNudgeRight);
  doccmd::GetDocCommands().Execute(doc, cmdid::kUndo);
  return cmdtest::Snapshot(doc);
}

}  // namespace

TEST(PageViewEdit, ScriptedRectangleEqualsTheHeadlessHarness) {
  EditFixture f;
  std::string headlessOriginal;
  // 96 pixels in is one inch: the drag spans 1440 + 120 x 15, 1440 + 80 x 15.
  const RECT dragged{1440, 1440, 1440 + 1800, 1440 + 1200};
  const std::string expected = HeadlessSteps(dragged, &headlessOriginal);
  const std::string original = cmdtest::Snapshot(*f.doc);
  EXPECT_EQ(original, headlessOriginal);

  f.frame->OnCommand(cmdid::kRectangle);
  ASSERT_EQ(f.doc->m_insertMode, 10);
  const size_t before = f.Count();
  f.Drag(f.At(96, 96), f.At(96 + 120, 96 + 80));
  ASSERT_EQ(f.Count(), before + 1);
  EXPECT_EQ(f.Last()->GetType(), PWOBJ_RECT);
  const RECT r = f.Rect(f.Last());
  EXPECT_EQ(r.left, dragged.left);
  EXPECT_EQ(r.top, dragged.top);
  EXPECT_EQ(r.right, dragged.right);
  EXPECT_EQ(r.bottom, dragged.bottom);
  EXPECT_EQ(f.doc->m_insertMode, 0);  // back to the kept mode
  EXPECT_TRUE(f.Last()->IsSelected());
  f.Last()->SetCreateTime(kMadeAt);
  f.view->setFocus();
  for (int i = 0; i < 3; ++i) QTest::keyClick(f.view, Qt::Key_Right);
  EXPECT_EQ(f.Rect(f.Last()).left, dragged.left + 3 * 60);  // 4 pixels a nudge
  // Ctrl+Z: the menu's shortcut of "元に戻す".
  f.frame->activateWindow();
  QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(cmdtest::Snapshot(*f.doc), expected);
  for (int i = 0; i < 3; ++i) f.frame->OnCommand(cmdid::kUndo);
  EXPECT_EQ(cmdtest::Snapshot(*f.doc), original);
}

TEST(PageViewEdit, CreatingByMouse) {
  EditFixture f;
  struct Case {
    const char* what;
    int mode;
    QPoint from, to;
    Qt::KeyboardModifiers mods;
    int32_t type;
    RECT rect;  // as GetRect gives it
  };
  // Press at one inch (1440 twips) in each case.
  const Case cases[] = {
      // 3 pixels is a click: the click sizes.
      {"rectangle click", 10, {96, 96}, {99, 99}, Qt::NoModifier, PWOBJ_RECT, {1440, 1440, 2440, 2440}},
      {"rectangle 4 px drag", 10, {96, 96}, {100, 100}, Qt::NoModifier, PWOBJ_RECT, {1440, 1440, 1500, 1500}},
      {"text box click", 4, {96, 96}, {96, 96}, Qt::NoModifier, PWOBJ_TEXT, {1440, 1190, 1840, 1690}},
      {"text box drag", 4, {96, 96}, {196, 146}, Qt::NoModifier, PWOBJ_TEXT, {1440, 1440, 2940, 2190}},
      {"square by Shift", 10, {96, 96}, {196, 126}, Qt::ShiftModifier, PWOBJ_RECT, {1440, 1440, 2940, 2940}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.doc->SetInsertMode(c.mode);
    const size_t before = f.Count();
    f.Drag(f.At(c.from.x(), c.from.y()), f.At(c.to.x(), c.to.y()), c.mods);
    ASSERT_EQ(f.Count(), before + 1);
    CPWObject* o = f.Last();
    EXPECT_EQ(o->GetType(), c.type);
    const RECT r = f.Rect(o);
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom);
    EXPECT_EQ(f.doc->m_insertMode, 0);
    EXPECT_TRUE(f.view->GetDragFrames().empty());
    f.doc->SetEditingObject(nullptr);
  }
}

TEST(PageViewEdit, LinesStartAtThePressAndShiftSnapsToDiagonals) {
  EditFixture f;
  struct Case {
    const char* what;
    QPoint to;
    Qt::KeyboardModifiers mods;
    POINT end;
  };
  // From (200, 200) pixels, that is (3000, 3000) twips.
  const Case cases[] = {
      {"right to left", {100, 150}, Qt::NoModifier, {1500, 2250}},
      {"about 30 degrees, Shift: 45", {300, 258}, Qt::ShiftModifier, {4500, 4500}},
      {"almost flat, Shift: horizontal", {300, 210}, Qt::ShiftModifier, {4500, 3000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.doc->SetInsertMode(16);
    f.Drag(f.At(200, 200), f.At(c.to.x(), c.to.y()), c.mods);
    CPWObject* line = f.Last();
    ASSERT_EQ(line->GetType(), PWOBJ_LINE);
    RECT r{0, 0, 0, 0};
    line->GetRect(r, 0);  // the ends as stored
    EXPECT_EQ(r.left, 3000);
    EXPECT_EQ(r.top, 3000);
    EXPECT_EQ(r.right, c.end.x);
    EXPECT_EQ(r.bottom, c.end.y);
  }
}

TEST(PageViewEdit, SelectingMovingAndResizing) {
  EditFixture f;
  // A rectangle of its own at (1440, 1440)-(2940, 2940): pixels 96-196.
  f.doc->SetInsertMode(10);
  f.Drag(f.At(96, 96), f.At(196, 196));
  CPWObject* box = f.Last();
  f.doc->DeselectAllExcept(-1);
  const size_t undos = f.doc->m_undoList.size();

  // A press on the body selects it; 3 pixels moves nothing.
  f.Drag(f.At(150, 96), f.At(153, 99));
  EXPECT_TRUE(box->IsSelected());
  EXPECT_EQ(f.Rect(box).left, 1440);
  EXPECT_EQ(f.doc->m_undoList.size(), undos);
  // 4 pixels and back again: no undo step.
  QTest::mousePress(f.Port(), Qt::LeftButton, Qt::NoModifier, f.At(150, 96));
  f.Move(f.At(154, 96), Qt::NoModifier);
  f.Move(f.At(150, 96), Qt::NoModifier);
  QTest::mouseRelease(f.Port(), Qt::LeftButton, Qt::NoModifier, f.At(150, 96));
  EXPECT_EQ(f.doc->m_undoList.size(), undos);
  // A real move: one undo step, the rectangle at the offset.
  f.Drag(f.At(150, 96), f.At(170, 106));
  EXPECT_EQ(f.Rect(box).left, 1440 + 300);
  EXPECT_EQ(f.Rect(box).top, 1440 + 150);
  EXPECT_EQ(f.doc->m_undoList.size(), undos + 1);
  // The bottom-right handle resizes; with Shift the ratio stays.
  const RECT moved = f.Rect(box);
  const QPoint corner = f.At(moved.right / 15, moved.bottom / 15);
  f.Drag(corner, corner + QPoint(30, 10), Qt::ShiftModifier);
  RECT r = f.Rect(box);
  EXPECT_EQ(r.right - r.left, r.bottom - r.top);
  EXPECT_EQ(r.right, moved.right + 450);
  // Ctrl-click on a selected object deselects it.
  f.Click(f.At((r.left + r.right) / 30, r.top / 15), Qt::ControlModifier);
  EXPECT_FALSE(box->IsSelected());
  // A locked object: its every part hits as locked, and nothing moves.
  box->SetLock(true);
  const RECT locked = f.Rect(box);
  f.Drag(f.At((locked.left + locked.right) / 30, locked.top / 15), f.At((locked.left + locked.right) / 30 + 40, 300));
  EXPECT_EQ(f.Rect(box).left, locked.left);
  EXPECT_EQ(f.view->GetCursorRole(), CPenwickView::CursorRole::kArrow);
  box->SetLock(false);
  // A partial rubber band selects nothing; a whole one selects the box.
  f.doc->DeselectAllExcept(-1);
  f.Drag(f.At(locked.left / 15 - 10, locked.top / 15 - 10), f.At(locked.left / 15 + 10, locked.bottom / 15 + 10));
  EXPECT_FALSE(box->IsSelected());
  f.Drag(f.At(locked.left / 15 - 10, locked.top / 15 - 10), f.At(locked.right / 15 + 10, locked.bottom / 15 + 10));
  EXPECT_TRUE(box->IsSelected());
}

// Grouping and ungrouping repaint what the handles covered: after each, the
// window shows the view's picture of now (no handles of the group left at
// its corners, the members' handles shown).
TEST(PageViewEdit, UngroupingLeavesNoHandlesOfTheGroup) {
  EditFixture f;
  // Two boxes apart, so that the group's corners at the top right and bottom
  // left are no member's.
  CPWObject* a = f.Put(PWOBJ_RECT, 100, 500, 160, 560);
  CPWObject* b = f.Put(PWOBJ_RECT, 260, 600, 320, 680);
  f.doc->DeselectAllExcept(-1);
  QCoreApplication::processEvents();
  f.Drag(f.At(90, 490), f.At(330, 690));
  ASSERT_TRUE(a->IsSelected() && b->IsSelected());
  auto stale = [&] {
    QCoreApplication::processEvents();
    return StalePixels(*f.frame, *f.view);
  };
  // The group's handle at its top-right corner, in the view's picture.
  auto handleAtTopRight = [&] {
    cairo_surface_t* s = f.view->RenderView();
    const QPoint p = f.At(320, 500);
    int found = 0;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx)
        found += (reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                    (p.y() + dy) * cairo_image_surface_get_stride(s))[p.x() + dx] &
                  0xFFFFFF) == 0x0000A0;
    return found;
  };
  ASSERT_EQ(stale(), 0);
  f.frame->OnCommand(cmdid::kGroup);
  ASSERT_EQ(f.Last()->GetType(), PWOBJ_GROUP);
  EXPECT_EQ(stale(), 0);
  EXPECT_GT(handleAtTopRight(), 0);
  f.frame->OnCommand(cmdid::kGroup);
  ASSERT_NE(f.Last()->GetType(), PWOBJ_GROUP);
  EXPECT_EQ(handleAtTopRight(), 0);
  EXPECT_EQ(stale(), 0);
  // Undone and done again.
  ASSERT_TRUE(f.doc->OnEditUndo());
  EXPECT_EQ(stale(), 0);
  ASSERT_TRUE(f.doc->OnEditRedo());
  EXPECT_EQ(stale(), 0);
}

TEST(PageViewEdit, CursorByModeAndHitPart) {
  EditFixture f;
  using R = CPenwickView::CursorRole;
  struct Case {
    int mode, part;
    R role;
  };
  const Case cases[] = {
      {0, 0, R::kSizeNWSE}, {0, 3, R::kSizeNESW}, {0, 4, R::kSizeNS},   {0, 7, R::kSizeWE},
      {0, 8, R::kBody},     {1, 8, R::kMoving},   {0, 9, R::kText},     {0, 15, R::kLocked},
      {0, 17, R::kVertex},  {0, -1, R::kArrow},   {0, 12, R::kArrow},   {10, -1, R::kCross},
      {36, 9, R::kPick},    {34, 8, R::kDropper}, {62, 8, R::kConnectorAttach},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.view->SetCursorA(c.mode, c.part), c.part);
    EXPECT_EQ(f.view->GetCursorRole(), c.role) << c.mode << "/" << c.part;
  }
  // The hand, marquee zoom and page text modes leave the cursor alone.
  for (int mode : {2, 44, 46}) {
    f.view->SetCursorA(0, 8);
    f.view->SetCursorA(mode, -1);
    EXPECT_EQ(f.view->GetCursorRole(), R::kBody) << mode;
  }
  // A selected object's handle wins over an unselected object above it.
  f.doc->SetInsertMode(10);
  f.Drag(f.At(96, 96), f.At(196, 196));
  CPWObject* lower = f.Last();
  f.doc->SetInsertMode(10);
  f.Drag(f.At(150, 150), f.At(250, 250));
  f.doc->DeselectAllExcept(lower->GetId());
  lower->SetSelect(true, true);
  CPWObject* hit = nullptr;
  EXPECT_EQ(f.view->HoverHitTest(POINT{f.At(196, 196).x(), f.At(196, 196).y()}, &hit), 2);
  EXPECT_EQ(hit, lower);
}

TEST(PageViewEdit, ArrowKeysMoveASelectionElseScroll) {
  EditFixture f;
  f.view->SetZoomPercent(400);
  f.doc->SetInsertMode(10);
  f.Drag(f.At(400, 400), f.At(600, 600));
  CPWObject* box = f.Last();
  ASSERT_TRUE(box->IsSelected());
  const int v = f.view->verticalScrollBar()->value();
  const RECT before = f.Rect(box);
  f.view->setFocus();
  QTest::keyClick(f.view, Qt::Key_Down);
  EXPECT_EQ(f.view->verticalScrollBar()->value(), v);
  EXPECT_GT(f.Rect(box).top, before.top);
  f.doc->DeselectAllExcept(-1);
  QTest::keyClick(f.view, Qt::Key_Down);
  EXPECT_GT(f.view->verticalScrollBar()->value(), v);
  // Escape returns to the select tool.
  f.doc->SetInsertMode(10);
  QTest::keyClick(f.view, Qt::Key_Escape);
  EXPECT_EQ(f.doc->m_insertMode, 0);
}

TEST(PageViewEdit, RightButtonSelection) {
  EditFixture f;
  f.doc->SetInsertMode(10);
  f.Drag(f.At(96, 96), f.At(196, 196));
  CPWObject* a = f.Last();
  f.doc->SetInsertMode(10);
  f.Drag(f.At(296, 96), f.At(396, 196));
  CPWObject* b = f.Last();
  f.doc->DeselectAllExcept(-1);
  auto right = [&](QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mousePress(f.Port(), Qt::RightButton, mods, p);
    QTest::mouseRelease(f.Port(), Qt::RightButton, mods, p);
  };
  right(f.At(150, 96));  // on a's top edge
  EXPECT_TRUE(a->IsSelected());
  EXPECT_FALSE(b->IsSelected());
  right(f.At(350, 96), Qt::ControlModifier);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  right(f.At(150, 96));  // a selected object keeps the selection
  EXPECT_TRUE(b->IsSelected());
  right(f.At(350, 96));
  EXPECT_TRUE(b->IsSelected());
  right(f.At(600, 600));  // nothing there: all deselected
  EXPECT_FALSE(a->IsSelected());
  EXPECT_FALSE(b->IsSelected());
}

TEST(PageViewEdit, CorrectionTapeTakesThePaperColourAtItsCorner) {
  EditFixture f;
  // From white paper left of "Customer" over its black letters: white.
  f.doc->SetInsertMode(12);
  f.Drag(f.At(80, 170), f.At(200, 200));
  CPWObject* tape = f.Last();
  ASSERT_EQ(tape->GetType(), PWOBJ_TAPE);
  EXPECT_EQ(tape->GetFillColor(), 0xFFFFFF);
  EXPECT_EQ(tape->GetLineColor(), 0xFFFFFF);
  // Started inside a red filled box: red (0x00BBGGRR).
  f.doc->SetInsertMode(10);
  f.Drag(f.At(300, 600), f.At(400, 700));
  CPWObject* box = f.Last();
  box->SetFillColor(0x0000FF);
  box->SetLineColor(0x0000FF);
  f.doc->UpdateAllViews(UpdateHint::kRedraw, nullptr);
  f.doc->SetInsertMode(12);
  f.Drag(f.At(320, 620), f.At(420, 650));
  EXPECT_EQ(f.Last()->GetFillColor(), 0x0000FF);
  EXPECT_EQ(f.doc->m_insertMode, 0);
}

TEST(PageViewEdit, PolylinePointsByClicks) {
  EditFixture f;
  const QPoint a = f.At(100, 400), b = f.At(200, 400), c = f.At(200, 500);
  auto enter = [&] {
    f.doc->SetInsertMode(42);
    f.Click(a);
    f.Move(b, Qt::NoModifier);
    f.Click(b);
    f.Move(c, Qt::NoModifier);
    f.Click(c);
  };
  // A double-click ends it closed, without a second copy of the last point.
  enter();
  EXPECT_EQ(f.doc->m_insertMode, 43);
  QTest::mouseDClick(f.Port(), Qt::LeftButton, Qt::NoModifier, c);
  auto* closed = dynamic_cast<CPWCurveObject*>(f.Last());
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->GetType(), PWOBJ_POLYLINE);
  EXPECT_EQ(closed->GetPoints().size(), 3u);
  EXPECT_EQ(closed->GetClosed(), 1);
  EXPECT_EQ(f.doc->m_insertMode, 0);
  // Selected and the focus, as every new object, once the double-click's last release is in.
  QCoreApplication::processEvents();
  EXPECT_TRUE(closed->IsSelected());
  EXPECT_EQ(f.doc->m_pFocusedObject, closed);
  EXPECT_EQ(f.doc->GetSelectedPWObjects(nullptr, false, true), 1);
  wintest::Screenshot(*f.frame, "polyline_selected");
  // A right-click ends it open; the menu step then ends the operation.
  enter();
  QTest::mousePress(f.Port(), Qt::RightButton, Qt::NoModifier, c);
  auto* open = dynamic_cast<CPWCurveObject*>(f.Last());
  ASSERT_TRUE(open && open != closed);
  EXPECT_EQ(open->GetPoints().size(), 3u);
  EXPECT_EQ(open->GetClosed(), 0);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, c, f.Port()->mapToGlobal(c));
  QApplication::sendEvent(f.Port(), &menu);
  EXPECT_EQ(f.doc->m_insertMode, 0);
  EXPECT_TRUE(open->IsSelected());
  EXPECT_FALSE(closed->IsSelected());
  // With Shift a point snaps to 15 degrees around the last one: 100 pixels
  // right and 5 down becomes level; 20 down (11 degrees) goes onto the
  // 15-degree line through its height.
  f.doc->SetInsertMode(42);
  f.Click(a);
  auto shiftClick = [&](QPoint p) {
    QTest::mousePress(f.Port(), Qt::LeftButton, Qt::ShiftModifier, p);
    QTest::mouseRelease(f.Port(), Qt::LeftButton, Qt::ShiftModifier, p);
  };
  shiftClick(a + QPoint(100, 5));
  ASSERT_EQ(f.view->GetPointList().size(), 2u);
  const POINT first = f.view->GetPointList()[0];
  EXPECT_EQ(f.view->GetPointList()[1].y, first.y);
  EXPECT_EQ(f.view->GetPointList()[1].x, first.x + 1500);
  shiftClick(a + QPoint(200, 20));
  ASSERT_EQ(f.view->GetPointList().size(), 3u);
  EXPECT_EQ(f.view->GetPointList()[2].y, first.y + 300);
  EXPECT_EQ(f.view->GetPointList()[2].x, first.x + 1500 + 1119);  // 300 x tan 75
  QTest::keyClick(f.view, Qt::Key_Escape);
  EXPECT_EQ(f.doc->m_insertMode, 0);
}
