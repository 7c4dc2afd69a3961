// Connectors and vertex editing in the page view, scripted with the mouse in
// the main frame under Qt's offscreen platform: results read from the
// document's objects, link records and undo list.
#include <QTest>

#include "commands/command_ids.h"
#include "document/connector_links.h"
#include "document/penwick_doc.h"
#include "mfc/cmd_ui.h"
#include "pageobjects/pw_polyline_object.h"
#include "pageobjects/pw_table_object.h"
#include "pageobjects/pw_object.h"
#include "view_edit_fixture.h"

using viewtest::EditFixture;

namespace {

// The example's page without its objects, so that only the test's are hit.
struct ConnFixture : EditFixture {
  ConnFixture() {
    while (!doc->GetPage(1).empty()) doc->DeletePageObject(1, 0, true, true);
  }
  CPWCurveObject* Curve(CPWObject* o) { return dynamic_cast<CPWCurveObject*>(o); }
  const CPWConnectorLinkStat* Link(CPWObject* c) { return doc->m_connectorLinks.Lookup(c->GetId()); }
  // Page pixels of a point in twips.
  QPoint Px(POINT p) const { return At(p.x / 15, p.y / 15); }
  // A connector from one page pixel to another by two clicks in the tool;
  // Escape ends one whose second click is beside every object.
  CPWCurveObject* Connect(QPoint from, QPoint to) {
    frame->OnCommand(cmdid::kConnector);
    EXPECT_EQ(doc->m_insertMode, 62);
    const size_t before = Count();
    Click(At(from.x(), from.y()));
    Move(At(to.x(), to.y()), Qt::NoModifier);
    Click(At(to.x(), to.y()));
    if (doc->m_insertMode == 63) QTest::keyClick(view, Qt::Key_Escape);
    if (Count() != before + 1) return nullptr;
    return Curve(Last());
  }
  bool Enabled(uint32_t id) {
    CCmdUI ui(id);
    frame->OnUpdateCommand(ui);
    return ui.m_bEnabled;
  }
};

}  // namespace

TEST(PageViewConnectors, SecondClickOnAnObjectLinksAndFinishes) {
  ConnFixture f;
  CPWObject* a = f.Put(PWOBJ_RECT, 100, 300, 200, 400);
  CPWObject* b = f.Put(PWOBJ_RECT, 400, 300, 500, 400);
  // From a's right side to b's left side, both at mid-height.
  CPWCurveObject* c = f.Connect({201, 350}, {399, 350});
  ASSERT_TRUE(c);
  EXPECT_EQ(c->GetType(), PWOBJ_CONNECTOR);
  EXPECT_NE(f.doc->m_insertMode, 63);  // finished by the click on b
  ASSERT_EQ(c->GetPoints().size(), 2u);
  EXPECT_EQ(c->GetPoints()[0].x, 3000);
  EXPECT_EQ(c->GetPoints()[0].y, 5250);
  EXPECT_EQ(c->GetPoints()[1].x, 6000);
  EXPECT_EQ(c->GetPoints()[1].y, 5250);
  const CPWConnectorLinkStat* link = f.Link(c);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->m_linkedIds[0], a->GetId());
  EXPECT_EQ(link->m_linkedIds[1], b->GetId());
  EXPECT_EQ(link->m_lineNos[0], 2);  // right
  EXPECT_EQ(link->m_lineNos[1], 4);  // left
  auto* conn = dynamic_cast<CPWConnectorObject*>(c);
  ASSERT_TRUE(conn);
  EXPECT_EQ(conn->GetStartLink(), a->GetId());
  EXPECT_EQ(conn->GetEndLink(), b->GetId());

  // Started beside any object: the start is free, and points in between
  // stay until an object is reached.
  f.frame->OnCommand(cmdid::kConnector);
  f.Click(f.At(100, 500));
  f.Move(f.At(300, 500), Qt::NoModifier);
  f.Click(f.At(300, 500));
  EXPECT_EQ(f.doc->m_insertMode, 63);
  EXPECT_EQ(f.view->GetEnteredLink(0), -1);
  f.Move(f.At(450, 401), Qt::NoModifier);
  f.Click(f.At(450, 401));  // b's bottom side
  CPWCurveObject* d = f.Curve(f.Last());
  ASSERT_TRUE(d && d != c);
  ASSERT_EQ(d->GetPoints().size(), 3u);
  EXPECT_EQ(d->GetPoints()[2].y, 6000);
  EXPECT_EQ(f.Link(d)->m_linkedIds[0], -1);
  EXPECT_EQ(f.Link(d)->m_linkedIds[1], b->GetId());
  EXPECT_EQ(f.Link(d)->m_lineNos[1], 3);
}

TEST(PageViewConnectors, LinkedEndsFollowTheirObjects) {
  ConnFixture f;
  CPWObject* a = f.Put(PWOBJ_RECT, 100, 300, 200, 400);
  CPWObject* b = f.Put(PWOBJ_RECT, 400, 300, 500, 400);
  // Linked a fifth of the way down a's right side and b's left side.
  CPWCurveObject* c = f.Connect({201, 320}, {399, 320});
  ASSERT_TRUE(c);
  f.frame->OnCommand(cmdid::kSelectMode);
  const size_t undos = f.doc->m_undoList.size();

  // a widened by the handle of its right side: the start keeps its place.
  f.Click(f.At(120, 300));
  ASSERT_TRUE(a->IsSelected());
  f.Drag(f.At(200, 350), f.At(240, 350));
  EXPECT_EQ(f.Rect(a).right, 3600);
  EXPECT_EQ(c->GetPoints()[0].x, 3600);
  EXPECT_EQ(c->GetPoints()[0].y, 4800);
  EXPECT_EQ(c->GetPoints()[1].x, 6000);  // the end stays on b
  EXPECT_EQ(f.doc->m_undoList.size(), undos + 1);  // one step for both
  // a twice as high by its bottom handle: the start stays a fifth down.
  f.Drag(f.At(170, 400), f.At(170, 500));
  EXPECT_EQ(c->GetPoints()[0].x, 3600);
  EXPECT_EQ(c->GetPoints()[0].y, 4500 + 600);
  // a moved down by its body: the start follows along the side.
  f.Drag(f.At(120, 300), f.At(120, 320));
  EXPECT_EQ(c->GetPoints()[0].x, 3600);
  EXPECT_EQ(c->GetPoints()[0].y, 5100 + 300);
  EXPECT_EQ(c->GetPoints()[1].y, 4800);
  EXPECT_EQ(f.Link(c)->m_linkedIds[0], a->GetId());
  EXPECT_EQ(f.Link(c)->m_linkedIds[1], b->GetId());
  // Undo puts the connector back with a.
  f.frame->OnCommand(cmdid::kUndo);
  EXPECT_EQ(f.Rect(a).top, 4500);
  EXPECT_EQ(c->GetPoints()[0].y, 5100);

  // With the connector selected too, it moves as a whole.
  f.doc->DeselectAllExcept(-1);
  a->SetSelect(true, true);
  c->SetSelect(true, true);
  f.doc->m_pFocusedObject = a;
  const std::vector<POINT> before = c->GetPoints();
  f.Drag(f.At(120, 300), f.At(120, 400));
  ASSERT_EQ(c->GetPoints().size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(c->GetPoints()[i].x, before[i].x);
    EXPECT_EQ(c->GetPoints()[i].y, before[i].y + 1500);
  }
  // Its end left b's outline: that end is no longer linked.
  EXPECT_EQ(f.Link(c)->m_linkedIds[0], a->GetId());
  EXPECT_EQ(f.Link(c)->m_linkedIds[1], -1);
}

TEST(PageViewConnectors, AConnectorWithOneFreeEndMovesWhole) {
  ConnFixture f;
  CPWObject* a = f.Put(PWOBJ_RECT, 100, 300, 200, 400);
  CPWCurveObject* c = f.Connect({201, 350}, {300, 500});
  ASSERT_TRUE(c);
  f.frame->OnCommand(cmdid::kSelectMode);
  ASSERT_EQ(f.Link(c)->m_linkedIds[0], a->GetId());
  ASSERT_EQ(f.Link(c)->m_linkedIds[1], -1);
  f.doc->DeselectAllExcept(-1);
  f.Click(f.At(120, 300));
  const std::vector<POINT> before = c->GetPoints();
  f.Drag(f.At(120, 300), f.At(140, 310));
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(c->GetPoints()[i].x, before[i].x + 300);
    EXPECT_EQ(c->GetPoints()[i].y, before[i].y + 150);
  }
}

TEST(PageViewConnectors, SnappingEndsOntoObjects) {
  ConnFixture f;
  CPWObject* a = f.Put(PWOBJ_RECT, 100, 300, 200, 400);
  CPWObject* e = f.Put(PWOBJ_ELLIPSE, 400, 300, 500, 400);
  // A connector put down by hand with its ends near the outlines.
  CPWObject* c = f.Put(PWOBJ_CONNECTOR, 0, 0, 0, 0, {{202, 330}, {300, 330}, {399, 352}});
  f.doc->m_connectorLinks.AddLink(c->GetId(), -1, -1);
  f.view->SnapConnectorEnds(c);
  const CPWConnectorLinkStat* link = f.Link(c);
  EXPECT_EQ(link->m_linkedIds[0], a->GetId());
  EXPECT_EQ(link->m_linkedIds[1], e->GetId());
  EXPECT_EQ(f.Curve(c)->GetPoints()[0].x, 3000);  // onto a's right side
  EXPECT_EQ(f.Curve(c)->GetPoints()[0].y, 330 * 15);
  // The end on the ellipse's outline, near its leftmost point.
  EXPECT_NEAR(f.Curve(c)->GetPoints()[2].x, 6000, 30);
  EXPECT_NEAR(f.Curve(c)->GetPoints()[2].y, 352 * 15, 30);
  // Moved away, the ends are unlinked and stay where they are.
  f.Curve(c)->SetPoints({{1000, 1000}, {1500, 1000}}, false);
  f.doc->UpdatePageConnectors();
  EXPECT_EQ(link->m_linkedIds[0], -1);
  EXPECT_EQ(link->m_linkedIds[1], -1);
  EXPECT_EQ(f.Curve(c)->GetPoints()[0].x, 1000);
}

// An end where two outlines meet keeps the object it is linked to when the
// ends snap again (as after an undo); an end linked to neither takes the
// upper one.
TEST(PageViewConnectors, AnEndOnTwoOutlinesKeepsItsObject) {
  ConnFixture f;
  CPWObject* lower = f.Put(PWOBJ_RECT, 100, 300, 200, 400);
  CPWObject* upper = f.Put(PWOBJ_RECT, 200, 320, 300, 380);  // its left side on lower's right side
  CPWObject* c = f.Put(PWOBJ_CONNECTOR, 0, 0, 0, 0, {{200, 350}, {200, 600}});
  f.doc->m_connectorLinks.AddLink(c->GetId(), lower->GetId(), -1);
  for (int again = 0; again < 2; ++again) {
    f.view->SnapConnectorEnds(c);
    EXPECT_EQ(f.Link(c)->m_linkedIds[0], lower->GetId()) << again;
    EXPECT_EQ(f.Curve(c)->GetPoints()[0].x, 3000);
  }
  f.doc->m_connectorLinks.Lookup(c->GetId())->m_linkedIds[0] = -1;
  f.doc->UpdatePageConnectors();
  EXPECT_EQ(f.Link(c)->m_linkedIds[0], upper->GetId());
}

TEST(PageViewVertices, DraggingClickingAndTheCommands) {
  ConnFixture f;
  CPWCurveObject* p = f.Curve(f.Put(PWOBJ_POLYLINE, 0, 0, 0, 0, {{100, 300}, {200, 300}, {200, 400}}));
  ASSERT_TRUE(p);
  EXPECT_FALSE(f.Enabled(cmdid::kVertexEdit));  // no focus object
  f.Click(f.At(150, 300));
  ASSERT_TRUE(p->IsSelected());
  ASSERT_TRUE(f.Enabled(cmdid::kVertexEdit));
  f.frame->OnCommand(cmdid::kVertexEdit);
  EXPECT_EQ(f.doc->m_insertMode, 54);
  EXPECT_TRUE(f.doc->m_bContinuous);
  const size_t undos = f.doc->m_undoList.size();

  struct Step {
    const char* what;
    QPoint press, release;
    Qt::KeyboardModifiers mods;
    std::vector<POINT> points;  // page pixels afterwards
    Qt::KeyboardModifiers moveMods = Qt::NoModifier;  // of a drag's moves
  };
  const Step steps[] = {
      {"the middle vertex dragged", {200, 300}, {220, 310}, Qt::NoModifier, {{100, 300}, {220, 310}, {200, 400}}},
      // Shift adds the last vertex to the selection; dragging it takes both.
      {"Shift-click the last", {200, 400}, {200, 400}, Qt::ShiftModifier, {{100, 300}, {220, 310}, {200, 400}}},
      // Shift at the press keeps the others; let go, it does not snap.
      {"both dragged", {200, 400}, {210, 420}, Qt::ShiftModifier, {{100, 300}, {230, 330}, {210, 420}}},
      // Ctrl on the body adds a vertex there, Ctrl on a vertex deletes it.
      {"Ctrl-click the body", {165, 315}, {165, 315}, Qt::ControlModifier,
       {{100, 300}, {165, 315}, {230, 330}, {210, 420}}},
      {"Ctrl-click a vertex", {230, 330}, {230, 330}, Qt::ControlModifier, {{100, 300}, {165, 315}, {210, 420}}},
      // Shift keeps a dragged vertex to 15-degree steps around where it was.
      {"Shift drag at 15 degrees", {100, 300}, {140, 289}, Qt::ShiftModifier, {{140, 290}, {165, 315}, {210, 420}},
       Qt::ShiftModifier},
  };
  size_t expectedUndos = undos;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const std::vector<POINT> was = p->GetPoints();
    const QPoint from = f.At(s.press.x(), s.press.y()), to = f.At(s.release.x(), s.release.y());
    QTest::mousePress(f.Port(), Qt::LeftButton, s.mods, from);
    if (from != to) {
      f.Move((from + to) / 2, s.moveMods);
      f.Move(to, s.moveMods);
    }
    QTest::mouseRelease(f.Port(), Qt::LeftButton, s.moveMods | (from == to ? s.mods : Qt::NoModifier), to);
    ASSERT_EQ(p->GetPoints().size(), s.points.size());
    for (size_t i = 0; i < s.points.size(); ++i) {
      EXPECT_NEAR(p->GetPoints()[i].x, s.points[i].x * 15, 15) << i;
      EXPECT_NEAR(p->GetPoints()[i].y, s.points[i].y * 15, 15) << i;
    }
    bool changed = was.size() != p->GetPoints().size();
    for (size_t i = 0; !changed && i < was.size(); ++i)
      changed = was[i].x != p->GetPoints()[i].x || was[i].y != p->GetPoints()[i].y;
    if (changed) ++expectedUndos;
    EXPECT_EQ(f.doc->m_undoList.size(), expectedUndos);
    EXPECT_EQ(f.doc->m_insertMode, 54);
    EXPECT_TRUE(p->IsSelected());
  }
  // Undo takes back the last change only.
  f.frame->OnCommand(cmdid::kUndo);
  auto* back = f.Curve(f.doc->FindObjectById(p->GetId()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetPoints()[0].x, 100 * 15);
  EXPECT_EQ(back->GetPoints()[0].y, 300 * 15);
  p = back;
  f.doc->m_pFocusedObject = p;

  // The menu commands: add at the last right press, delete the selected.
  p->SetSelect(true, true);
  QTest::mousePress(f.Port(), Qt::RightButton, Qt::NoModifier, f.At(180, 350));
  ASSERT_EQ(f.doc->m_insertMode, 54);
  ASSERT_EQ(f.doc->m_pFocusedObject, p);
  ASSERT_TRUE(f.Enabled(cmdid::kAddVertex));
  const size_t n = p->GetPoints().size();
  f.frame->OnCommand(cmdid::kAddVertex);
  ASSERT_EQ(p->GetPoints().size(), n + 1);
  EXPECT_EQ(p->GetPoints()[2].x, 180 * 15);
  p->ClearVertexSelection();
  EXPECT_FALSE(f.Enabled(cmdid::kDeleteVertex));  // none selected
  p->SelectVertex(2, true);
  ASSERT_TRUE(f.Enabled(cmdid::kDeleteVertex));
  f.frame->OnCommand(cmdid::kDeleteVertex);
  EXPECT_EQ(p->GetPoints().size(), n);
  // Two vertices are the least.
  p->SetPoints({{1500, 4500}, {3000, 4500}}, true);
  p->SelectVertex(0, true);
  EXPECT_FALSE(f.Enabled(cmdid::kDeleteVertex));

  // Vertex editing chosen again ends it.
  f.frame->OnCommand(cmdid::kVertexEdit);
  EXPECT_EQ(f.doc->m_insertMode, 0);
  EXPECT_FALSE(f.doc->m_bContinuous);
}

TEST(PageViewVertices, AConnectorEndDraggedOntoAnObjectIsLinked) {
  ConnFixture f;
  CPWObject* a = f.Put(PWOBJ_RECT, 400, 300, 500, 400);
  CPWCurveObject* c = f.Connect({100, 350}, {300, 350});
  ASSERT_TRUE(c);
  f.frame->OnCommand(cmdid::kSelectMode);
  // A press on a connector in the select tool starts vertex editing.
  f.Drag(f.At(300, 350), f.At(399, 360));
  EXPECT_EQ(f.doc->m_insertMode, 54);
  ASSERT_EQ(c->GetPoints().size(), 2u);
  EXPECT_EQ(c->GetPoints()[1].x, 6000);
  EXPECT_EQ(c->GetPoints()[1].y, 360 * 15);
  EXPECT_EQ(f.Link(c)->m_linkedIds[1], a->GetId());
  EXPECT_EQ(f.Link(c)->m_linkedIds[0], -1);
  // A press beside every object leaves vertex editing.
  f.Click(f.At(600, 600));
  EXPECT_EQ(f.doc->m_insertMode, 0);
  EXPECT_FALSE(c->IsSelected());
}

TEST(PageViewTableParts, BandsCellsAndBorders) {
  ConnFixture f;
  auto* t = dynamic_cast<CPWTableObject*>(f.Put(PWOBJ_TABLE, 100, 300, 400, 450));
  ASSERT_TRUE(t);
  t->SetRowCount(3);
  t->SetColumnCount(3);
  t->LayoutCells();
  f.doc->DeselectAllExcept(-1);
  // Page pixels of a column's and a row's middle.
  auto colMid = [&](int j) { return int((t->ColumnBoundary(j - 1) + t->ColumnBoundary(j)) / 30); };
  auto rowMid = [&](int i) { return int((t->RowBoundary(i - 1) + t->RowBoundary(i)) / 30); };
  auto selected = [&] { return t->GetSelectedCells(nullptr); };

  struct Case {
    const char* what;
    QPoint from, to;
    Qt::KeyboardModifiers mods;
    int cells;  // selected afterwards
  };
  const Case cases[] = {
      {"a click on a cell", {colMid(1), rowMid(1)}, {colMid(1), rowMid(1)}, Qt::NoModifier, 1},
      {"a drag over four cells", {colMid(0), rowMid(0)}, {colMid(1), rowMid(1)}, Qt::NoModifier, 4},
      {"the band above a column", {colMid(2), 298}, {colMid(2), 298}, Qt::NoModifier, 3},
      {"Shift adds the band left of a row", {98, rowMid(0)}, {98, rowMid(0)}, Qt::ShiftModifier, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.Drag(f.At(c.from.x(), c.from.y()), f.At(c.to.x(), c.to.y()), c.mods);
    EXPECT_TRUE(t->IsSelected());
    EXPECT_EQ(f.doc->m_pFocusedObject, t);
    EXPECT_EQ(selected(), c.cells);
    EXPECT_EQ(f.doc->m_insertMode, 0);
  }

  // The border right of the first column: its cursor, then dragged 30 pixels.
  const int border = int(t->ColumnBoundary(0) / 15);
  CPWObject* hit = nullptr;
  EXPECT_EQ(f.view->HoverHitTest(POINT{f.At(border, rowMid(1)).x(), f.At(border, rowMid(1)).y()}, &hit), 13);
  EXPECT_EQ(hit, t);
  f.view->SetCursorA(0, 13);
  EXPECT_EQ(f.view->GetCursorRole(), CPenwickView::CursorRole::kTableColumnBorder);
  const size_t undos = f.doc->m_undoList.size();
  const LONG second = t->ColumnBoundary(1);
  f.Drag(f.At(border, rowMid(1)), f.At(border + 30, rowMid(1)));
  EXPECT_NEAR(t->ColumnBoundary(0), (border + 30) * 15, 15);
  // The next border stays, but for a twip: each column's width is truncated
  // on its own, and the two shares of the dragged pair are stored anew.
  EXPECT_NEAR(t->ColumnBoundary(1), second, 1);
  EXPECT_EQ(f.doc->m_undoList.size(), undos + 1);
  RECT r{0, 0, 0, 0};
  t->GetRect(r, 1);
  EXPECT_EQ(r.left, 1500);  // the table did not move
  EXPECT_EQ(r.right, 6000);
}
