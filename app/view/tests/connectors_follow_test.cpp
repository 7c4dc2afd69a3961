// Connectors drawn between boxes with the mouse stay on their boxes when the
// boxes are aligned, spread evenly, grouped and ungrouped, with undo and
// redo of each, on a page shown upright and turned.
#include <QContextMenuEvent>
#include <QTest>

#include <cmath>

#include <string>
#include <vector>

#include "../../document/tests/doc_test_util.h"
#include "commands/command_ids.h"
#include "document/connector_links.h"
#include "document/penwick_doc.h"
#include "fptest/run_command.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_object.h"
#include "view_edit_fixture.h"
#include "../../window/tests/window_test_util.h"

namespace connectors_follow_test {

namespace {

struct Fixture : viewtest::EditFixture {
  Fixture() {
    while (!doc->GetPage(1).empty()) doc->DeletePageObject(1, 0, true, true);
  }
  // A connector from one page pixel to another by two clicks in the tool.
  CPWCurveObject* Connect(QPoint from, QPoint to) {
    frame->OnCommand(cmdid::kConnector);
    const size_t before = Count();
    Click(At(from.x(), from.y()));
    Move(At(to.x(), to.y()), Qt::NoModifier);
    Click(At(to.x(), to.y()));
    if (doc->m_insertMode == 63) QTest::keyClick(view, Qt::Key_Escape);
    frame->OnCommand(cmdid::kSelectMode);
    if (Count() != before + 1) return nullptr;
    return dynamic_cast<CPWCurveObject*>(Last());
  }
  void Select(std::vector<CPWObject*> objects) {
    doc->DeselectAllExcept(-1);
    for (CPWObject* o : objects) o->SetSelect(true, true);
    doc->m_pFocusedObject = objects.back();
  }
  CPWObject* Find(int32_t id) { return doc->FindObjectById(id); }
};

struct Link {
  int32_t connector;
  int32_t ends[2];
};

// Three boxes in a row (the middle one's right side at bRight), a connector
// drawn between each pair (null where one was not made), and the links they
// should have.
struct Row {
  CPWObject* a;
  CPWObject* b;
  CPWObject* c;
  CPWCurveObject* ab;
  CPWCurveObject* bc;
  std::vector<Link> links;
};

Row DrawRow(Fixture& f, int bRight = 400) {
  Row r{f.Put(PWOBJ_RECT, 100, 300, 200, 400), f.Put(PWOBJ_RECT, 300, 360, bRight, 480),
        f.Put(PWOBJ_ELLIPSE, 600, 330, 700, 410), nullptr, nullptr, {}};
  r.ab = f.Connect({201, 370}, {299, 400});
  r.bc = f.Connect({bRight + 1, 420}, {600, 380});
  if (r.ab && r.bc)
    r.links = {{r.ab->GetId(), {r.a->GetId(), r.b->GetId()}}, {r.bc->GetId(), {r.b->GetId(), r.c->GetId()}}};
  return r;
}

// Where each linked end of the connector should be: on the linked side of
// its object as the object is now. Empty when all are there.
std::string Misplaced(Fixture& f, const Link& l) {
  auto* c = dynamic_cast<CPWCurveObject*>(f.Find(l.connector));
  const CPWConnectorLinkStat* link = f.doc->m_connectorLinks.Lookup(l.connector);
  if (!c || !link) return "no connector";
  std::string out;
  for (int e = 0; e < 2; ++e) {
    const POINT p = e == 0 ? c->GetPoints().front() : c->GetPoints().back();
    if (link->m_linkedIds[e] != l.ends[e]) {
      out += "end " + std::to_string(e) + " linked to " + std::to_string(link->m_linkedIds[e]) + "; ";
      continue;
    }
    CPWObject* o = f.Find(l.ends[e]);
    if (!o) {
      out += "end " + std::to_string(e) + "'s object gone; ";
      continue;
    }
    if (o->GetType() == PWOBJ_ELLIPSE) {
      // On the outline.
      const RECT r = f.Rect(o);
      const double rx = (r.right - r.left) / 2.0, ry = (r.bottom - r.top) / 2.0;
      const double u = (p.x - (r.left + rx)) / rx, v = (p.y - (r.top + ry)) / ry;
      if (std::abs(std::hypot(u, v) - 1) > 0.02)
        out += "end " + std::to_string(e) + " at " + std::to_string(p.x) + "," + std::to_string(p.y) + " off the ellipse; ";
      continue;
    }
    POINT a{0, 0}, b{0, 0};
    o->GetEdge(link->m_lineNos[e], a, b);
    // On the segment from a to b, within a twip.
    const double cross = double(b.x - a.x) * (p.y - a.y) - double(b.y - a.y) * (p.x - a.x);
    const double len = std::hypot(double(b.x - a.x), double(b.y - a.y));
    const double along = (double(p.x - a.x) * (b.x - a.x) + double(p.y - a.y) * (b.y - a.y)) / (len * len);
    if (len == 0 || std::abs(cross) / len > 1.5 || along < 0 || along > 1)
      out += "end " + std::to_string(e) + " at " + std::to_string(p.x) + "," + std::to_string(p.y) + " off side " +
             std::to_string(link->m_lineNos[e]) + " (" + std::to_string(a.x) + "," + std::to_string(a.y) + ")-(" +
             std::to_string(b.x) + "," + std::to_string(b.y) + "); ";
  }
  return out;
}

// The item of the path chosen from the menu bar.
bool ChooseFromMenuBar(CMainFrame& frame, const QString& title, std::vector<QString> path) {
  return wintest::ChooseInMenu(wintest::OpenMenuBarMenu(frame.menuBar(), title), path);
}

// The item of the path chosen from the menu of a right click at a client point.
bool ChooseFromContextMenu(Fixture& f, QPoint at, std::vector<QString> path) {
  QTest::mousePress(f.Port(), Qt::RightButton, {}, at);
  QTest::mouseRelease(f.Port(), Qt::RightButton, {}, at);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, f.Port()->mapToGlobal(at));
  QApplication::sendEvent(f.Port(), &event);
  return wintest::ChooseInMenu(f.frame->m_lastViewPopup, path);
}

}  // namespace

// Three boxes in a row, a connector between each pair: aligned to the top,
// spread evenly, aligned to the bottom, each undone and redone, the ends stay
// on their sides; on a page turned before the drawing and after it (where the
// row stands as a column).
TEST(ConnectorsFollow, AlignAndDistributeTakeTheEndsAlong) {
  for (int turned = 0; turned < 3; ++turned) {
    SCOPED_TRACE(turned == 0 ? "page upright" : turned == 1 ? "page turned, then drawn" : "drawn, then page turned");
    Fixture f;
    if (turned == 1) f.frame->OnCommand(32786);  // the page turned to the right
    QCoreApplication::processEvents();
    const auto [a, b, c, ab, bc, links] = DrawRow(f);
    ASSERT_TRUE(ab && bc);
    for (const Link& l : links) ASSERT_EQ(Misplaced(f, l), "");
    if (turned == 2) f.frame->OnCommand(32786);
    for (const Link& l : links) ASSERT_EQ(Misplaced(f, l), "") << "turned";

    struct Step {
      uint32_t command;
      const char* name;
    };
    // Turned after the drawing, the row of boxes is a column.
    const std::vector<Step> steps =
        turned == 2 ? std::vector<Step>{{cmdid::kAlignRight, "align right"},
                                        {cmdid::kDistributeVertically, "distribute"},
                                        {cmdid::kAlignLeft, "align left"}}
                    : std::vector<Step>{{cmdid::kAlignTop, "align top"},
                                        {cmdid::kDistributeHorizontally, "distribute"},
                                        {cmdid::kAlignBottom, "align bottom"}};
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      f.Select({f.Find(a->GetId()), f.Find(b->GetId()), f.Find(c->GetId())});
      // The boxes captured by copy: clang 14 captures no structured bindings.
      auto places = [&, a = a, b = b, c = c] {
        std::vector<LONG> out;
        for (CPWObject* o : {a, b, c}) out.push_back(f.Rect(f.Find(o->GetId())).left), out.push_back(f.Rect(f.Find(o->GetId())).top);
        return out;
      };
      const std::vector<LONG> was = places();
      const std::vector<POINT> abWas = dynamic_cast<CPWCurveObject*>(f.Find(ab->GetId()))->GetPoints();
      f.frame->OnCommand(step.command);
      wintest::Screenshot(*f.frame, ("connectors_" + std::to_string(turned) + "_" + step.name).c_str());
      EXPECT_NE(places(), was);  // the step moved a box
      for (const Link& l : links) EXPECT_EQ(Misplaced(f, l), "");
      f.frame->OnCommand(cmdid::kUndo);
      EXPECT_EQ(places(), was);
      const std::vector<POINT> abBack = dynamic_cast<CPWCurveObject*>(f.Find(ab->GetId()))->GetPoints();
      ASSERT_EQ(abBack.size(), abWas.size());
      for (size_t i = 0; i < abWas.size(); ++i)
        EXPECT_TRUE(abBack[i].x == abWas[i].x && abBack[i].y == abWas[i].y) << "undone, point " << i;
      for (const Link& l : links) EXPECT_EQ(Misplaced(f, l), "") << "undone";
      f.frame->OnCommand(cmdid::kRedo);
      for (const Link& l : links) EXPECT_EQ(Misplaced(f, l), "") << "redone";
    }
  }
}

// A rubber band drawn round the three boxes and their two connectors takes
// the connectors too: aligned in each direction and spread each way from the
// menu bar's 書式 > 配置 or the context menu's 配置, sized to one box, nudged
// and dragged, the boxes move and the connectors' ends stay on their sides,
// linked, through undo and redo, as the saved project holds them when it is
// opened again.
TEST(ConnectorsFollow, ABandSelectionTakesItsConnectorsAlong) {
  enum Via { kMenuBar, kContextMenu, kCommand, kKeysAndDrag };
  const struct {
    Via via;
    uint32_t command;
    const char* item;
  } steps[] = {{kMenuBar, 0, "左に揃える(&L)"},   {kContextMenu, 0, "右に揃える(&R)"},
               {kMenuBar, 0, "上に揃える(&T)"},   {kContextMenu, 0, "下に揃える(&B)"},
               {kMenuBar, 0, "左右均等配置(&E)"}, {kContextMenu, 0, "上下均等配置(&O)"},
               {kMenuBar, 0, "下に揃える(&B)"},   {kContextMenu, 0, "左右均等配置(&E)"},
               {kCommand, 33056, "same width"},   {kCommand, 33057, "same height"},
               {kCommand, 33058, "same size"},    {kKeysAndDrag, 0, "nudged and dragged"}};
  doctest::TempDir dir;
  int n = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.item) + (step.via == kMenuBar ? " from the menu bar" : "") +
                 (step.via == kContextMenu ? " from the context menu" : ""));
    Fixture f;
    const auto [a, b, c, ab, bc, links] = DrawRow(f, 450);
    ASSERT_TRUE(ab && bc);
    f.doc->DeselectAllExcept(-1);
    f.Drag(f.At(40, 240), f.At(760, 540));
    for (CPWObject* o : std::vector<CPWObject*>{a, b, c, ab, bc}) ASSERT_TRUE(o->IsSelected()) << o->GetId();
    // The sizes follow the box clicked last; the band keeps its selection.
    f.Click(f.At(330, 480));
    ASSERT_EQ(f.doc->m_pFocusedObject, b);
    ASSERT_TRUE(ab->IsSelected() && bc->IsSelected());
    auto places = [&, a = a, b = b, c = c] {
      std::vector<LONG> out;
      for (CPWObject* o : {a, b, c}) {
        const RECT r = f.Rect(f.Find(o->GetId()));
        out.insert(out.end(), {r.left, r.top, r.right, r.bottom});
      }
      return out;
    };
    auto points = [&, ab = ab, bc = bc] {
      std::vector<LONG> out;
      for (CPWObject* o : {ab, bc})
        for (const POINT& p : dynamic_cast<CPWCurveObject*>(f.Find(o->GetId()))->GetPoints())
          out.insert(out.end(), {p.x, p.y});
      return out;
    };
    const std::vector<LONG> was = places(), pointsWere = points();
    switch (step.via) {
      case kMenuBar:
        ASSERT_TRUE(ChooseFromMenuBar(*f.frame, "書式(&O)", {"配置(&A)", QString::fromUtf8(step.item)}));
        break;
      case kContextMenu:
        ASSERT_TRUE(ChooseFromContextMenu(f, f.At(330, 480), {"配置(&A)", QString::fromUtf8(step.item)}));
        break;
      case kCommand:
        f.frame->OnCommand(step.command);
        break;
      case kKeysAndDrag: {
        QTest::keyClick(f.view, Qt::Key_Right);
        QTest::keyClick(f.view, Qt::Key_Down);
        // By the bottom side of the box, wherever the keys left it.
        const RECT r = f.Rect(b);
        const QPoint grab = f.At(r.left / 15 + 30, r.bottom / 15);
        f.Drag(grab, grab + QPoint(40, 30));
        break;
      }
    }
    QCoreApplication::processEvents();
    wintest::Screenshot(*f.frame, ("band_" + std::to_string(++n)).c_str());
    EXPECT_NE(places(), was);
    const std::vector<LONG> done = places(), pointsDone = points();
    for (const Link& l : links) EXPECT_EQ(Misplaced(f, l), "");
    if (step.via != kKeysAndDrag) {
      f.frame->OnCommand(cmdid::kUndo);
      EXPECT_EQ(places(), was) << "undone";
      EXPECT_EQ(points(), pointsWere) << "undone";
      f.frame->OnCommand(cmdid::kRedo);
      EXPECT_EQ(places(), done) << "redone";
      EXPECT_EQ(points(), pointsDone) << "redone";
      for (const Link& l : links) EXPECT_EQ(Misplaced(f, l), "") << "redone";
    }

    const std::string saved = dir.file("band " + std::to_string(n) + ".fpjx");
    ASSERT_TRUE(f.doc->SaveToXml(icu::UnicodeString::fromUTF8(saved)));
    f.doc->SetModifiedFlag(false);
    CPenwickDoc* aligned = f.doc;
    f.doc = f.frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(saved));
    ASSERT_TRUE(f.doc && f.doc != aligned);
    EXPECT_EQ(places(), done) << "opened again";
    for (const Link& l : links) EXPECT_EQ(Misplaced(f, l), "") << "opened again";
    f.doc = aligned;
  }
}

// Boxes grouped, the page turned, the group dissolved: the members turned
// with the page, so the connectors' ends still lie on them and keep their
// links, through undo and redo, and into the saved project.
TEST(ConnectorsFollow, LinksSurviveAGroupTurnedWithThePage) {
  Fixture f;
  const auto [a, b, c, ab, bc, links] = DrawRow(f);
  ASSERT_TRUE(ab && bc);
  auto group = [&]() -> CPWObject* {
    for (CPWObject* o : f.doc->GetPage(1))
      if (o->IsGroup()) return o;
    return nullptr;
  };
  f.Select({a, b});
  f.frame->OnCommand(cmdid::kGroup);
  ASSERT_TRUE(group());
  f.frame->OnCommand(32786);
  // The members lie inside their turned frame.
  RECT frame = f.Rect(group());
  for (CPWObject* m : *group()->GetMemberObjects()) {
    const RECT r = f.Rect(m);
    EXPECT_TRUE(r.left >= frame.left && r.right <= frame.right && r.top >= frame.top && r.bottom <= frame.bottom);
  }
  const struct {
    const char* name;
    uint32_t command;
  } steps[] = {{"ungroup", cmdid::kGroup}, {"undo", cmdid::kUndo}, {"redo", cmdid::kRedo},
               {"undo", cmdid::kUndo},     {"undo grouping", cmdid::kUndo}, {"redo grouping", cmdid::kRedo}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.command == cmdid::kGroup) f.Select({group()});
    f.frame->OnCommand(step.command);
    for (const Link& l : links) EXPECT_EQ(Misplaced(f, l), "");
  }
  doctest::TempDir dir;
  const std::string saved = dir.file("linked.fpjx");
  ASSERT_TRUE(f.doc->SaveToXml(icu::UnicodeString::fromUTF8(saved)));
  const std::string xml = fptest::RunCommand("unzip -p '" + saved + "' '*project.xml'").text;
  for (const Link& l : links) {
    const std::string record = "objid-connector=\"" + std::to_string(l.connector) + "\" objid-link-st=\"" +
                               std::to_string(l.ends[0]) + "\"";
    EXPECT_NE(xml.find(record), std::string::npos) << record;
  }
  f.doc->SetModifiedFlag(false);
}

}  // namespace connectors_follow_test

