// Rule merging and clean-up, cells from rules, the crossing test, shading and diagonals.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "fptest/cpu_time.h"
#include "cell.h"
#include "graphic.h"
#include "page.h"
#include "rule_grid.h"

namespace {

using namespace LAYOUTSCAN;

RuleRecordTD rr(float key, float from, float to, int32_t style = 1, int32_t flags = 0) {
  RuleRecordTD r;
  r.key = key;
  r.from = from;
  r.to = to;
  r.thickness = 1;
  r.style = style;
  r.flags = flags;
  return r;
}

struct Page {
  AnalyserTables tables;
  CPDFPage page;
  Page() { page.owner = &tables; }
  void v(float x, float y0, float y1) { page.verticalRules.insert(rr(x, y0, y1)); }
  void h(float y, float x0, float x1) { page.horizontalRules.insert(rr(y, x0, x1)); }
  std::vector<RectTD> cells() {
    page.findGridCells();
    std::vector<RectTD> out;
    for (const PositionedTD& p : page.cellPositions) out.push_back(static_cast<CPDFCell*>(p.object)->getRect());
    return out;
  }
  CPDFGraphic* graphic(RectTD box, int op, float grey) {
    auto g = std::make_unique<CPDFGraphic>();
    g->rect = box;
    g->path.paintOp = op;
    g->path.state.fill.red = g->path.state.fill.green = g->path.state.fill.blue = grey;
    CPDFGraphic* raw = g.get();
    page.graphicMap[page.graphicCounter++] = g.release();
    return raw;
  }
};

bool hasBox(const std::vector<RectTD>& got, RectTD want) {
  for (const RectTD& r : got)
    if (std::fabs(r.x1 - want.x1) < 0.5f && std::fabs(r.y1 - want.y1) < 0.5f && std::fabs(r.x2 - want.x2) < 0.5f &&
        std::fabs(r.y2 - want.y2) < 0.5f)
      return true;
  return false;
}

// Equal boxes stacked 8 to 22 apart keep their sides apart (the other side of
// a box never counts as a rule spanning the gap); a gap that a parallel rule
// runs across is bridged; 7.9 always, 22 never.
TEST(CellRules, RulePiecesAcrossAGap) {
  for (float gap : {8.f, 12.f, 18.f, 21.9f}) {
    SCOPED_TRACE(gap);
    Page p;
    for (int row = 0; row < 5; ++row) {
      const float top = 100 + row * (18 + gap);
      p.v(100, top, top + 18);
      p.v(417, top, top + 18);
    }
    p.page.mergeVerticalRules();
    EXPECT_EQ(p.page.verticalRules.size(), 10u);
  }
  struct Case {
    float gap;
    bool spanned;
    size_t rules;
  } cases[] = {{7.9f, false, 2}, {12, true, 2}, {12, false, 3}, {22, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gap << (c.spanned ? " spanned" : ""));
    Page p;
    p.v(100, 100, 150);
    p.v(100, 150 + c.gap, 200 + c.gap);
    // A rule 200 away, from above the first piece to below the second, or
    // one ending with the first piece.
    p.v(300, 90, c.spanned ? 220 + c.gap : 150);
    p.page.mergeVerticalRules();
    EXPECT_EQ(p.page.verticalRules.size(), c.rules);
  }
}

TEST(CellRules, FillFromRulesChecksSizesAndReach) {
  struct Case {
    RuleRecordTD l, r, t, b;
    bool ok;
    const char* what;
  } cases[] = {
      {rr(100, 100, 200), rr(106, 100, 200), rr(100, 100, 106), rr(200, 100, 106), false, "6 apart"},
      {rr(100, 100, 200), rr(107, 100, 200), rr(100, 100, 107), rr(200, 100, 107), true, "7 apart"},
      {rr(100, 100, 200), rr(150, 100, 200), rr(89.5f, 100, 150), rr(200, 100, 150), false, "top 10.5 above"},
      {rr(100, 100, 200), rr(150, 100, 200), rr(90.5f, 100, 150), rr(200, 100, 150), true, "top 9.5 above"},
      {rr(-1, 100, 200), rr(150, 100, 200), rr(100, 100, 150), rr(200, 100, 150), false, "negative"},
  };
  for (const Case& c : cases) {
    CPDFCell cell(0);
    EXPECT_EQ(cell.fillFromRules(&c.l, &c.r, &c.t, &c.b), c.ok) << c.what;
  }
  // Only a left and a top rule: the far end of the top rule and the lower end of the left.
  CPDFCell cell(0);
  const RuleRecordTD l = rr(100, 100, 180), t = rr(100, 100, 250);
  ASSERT_TRUE(cell.fillFromRules(&l, nullptr, &t, nullptr));
  const RectTD box = cell.getRect();
  EXPECT_FLOAT_EQ(box.x2, 250);
  EXPECT_FLOAT_EQ(box.y2, 180);
  EXPECT_EQ(cell.flags, 0x5u);
}

TEST(CellRules, MergingPiecesAndTwins) {
  {
    Page p;  // pieces 1.5 apart overlapping: one rule at the first position
    p.v(100, 10, 50);
    p.v(101.5f, 40, 90);
    p.page.mergeVerticalRules();
    ASSERT_EQ(p.page.verticalRules.size(), 1u);
    EXPECT_FLOAT_EQ(p.page.verticalRules[0].key, 100);
    EXPECT_FLOAT_EQ(p.page.verticalRules[0].from, 10);
    EXPECT_FLOAT_EQ(p.page.verticalRules[0].to, 90);
  }
  {
    Page p;  // 2.5 apart: never merged
    p.v(100, 10, 50);
    p.v(102.5f, 10, 50);
    p.page.mergeVerticalRules();
    EXPECT_EQ(p.page.verticalRules.size(), 2u);
  }
  {
    Page p;  // a doubled stroke: one rule in the middle, marked as paired
    p.h(100, 10, 200);
    p.h(101, 10, 200);
    p.page.mergeHorizontalRules();
    ASSERT_EQ(p.page.horizontalRules.size(), 1u);
    EXPECT_FLOAT_EQ(p.page.horizontalRules[0].key, 100.5f);
    EXPECT_EQ(p.page.horizontalRules[0].style, 0x5);
  }
  {
    Page p;
    p.page.mergeVerticalRules();
    p.page.mergeHorizontalRules();
    p.page.joinHorizontalRules();
    EXPECT_TRUE(p.page.horizontalRules.empty());
  }
  // A gap of 10 is bridged only between pieces less than 1 apart.
  for (float dy : {0.5f, 1.5f}) {
    Page p;
    p.h(100, 10, 50);
    p.h(100 + dy, 60, 90);
    p.page.joinHorizontalRules();
    EXPECT_EQ(p.page.horizontalRules.size(), dy < 1 ? 1u : 2u) << dy;
  }
}

TEST(CellRules, CleanUpOfDashesCopiesAndShortPieces) {
  {
    Page p;  // 3-point dashes, 1-point gaps: they touch, the last (3 points) goes
    for (int i = 0; i < 5; ++i) p.v(100, 100 + 4.0f * i, 103 + 4.0f * i);
    p.page.cleanVerticalRules();
    ASSERT_EQ(p.page.verticalRules.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(p.page.verticalRules[i].to - p.page.verticalRules[i].from, 4);
  }
  {
    Page p;  // 2-point dashes stay 3 or shorter: the rule disappears
    for (int i = 0; i < 5; ++i) p.v(100, 100 + 3.0f * i, 102 + 3.0f * i);
    p.page.cleanVerticalRules();
    EXPECT_TRUE(p.page.verticalRules.empty());
  }
  for (int32_t flags : {0x1, 0x5}) {
    Page p;  // drawn twice: the copy goes and the first is marked
    p.page.verticalRules.insert(rr(100, 10, 90, 1, flags));
    p.page.verticalRules.insert(rr(100.2f, 20, 80));
    p.page.cleanVerticalRules();
    ASSERT_EQ(p.page.verticalRules.size(), 1u);
    EXPECT_EQ(p.page.verticalRules[0].flags, flags == 0x1 ? 0x5 : 0x9);
  }
  {
    Page p;  // 0.4 apart, one inside the other within 3: the longer stays
    p.h(100, 10, 80);
    p.h(100.4f, 11, 90);
    p.page.cleanHorizontalRules();
    ASSERT_EQ(p.page.horizontalRules.size(), 1u);
    EXPECT_FLOAT_EQ(p.page.horizontalRules[0].to, 90);
  }
}

TEST(CellRules, CrossingReachAndRegistration) {
  for (float shortBy : {3.5f, 4.0f}) {
    Page p;
    p.v(100, 50, 200 - shortBy);
    p.h(200, 50, 300);
    int bottom = -1, top = -1;
    EXPECT_EQ(p.page.classifyCrossing(0, 0, bottom, top), shortBy < 3.6f) << shortBy;
    EXPECT_EQ(p.page.horizontalRules[0].flags & 0x100, shortBy < 3.6f ? 0x100 : 0) << shortBy;
  }
  Page p;
  auto cell = [](float l, float t, float r, float b) {
    auto* c = new CPDFCell(0);
    c->box = CellBoxTD{t, b, l, r};
    return c;
  };
  LineOrderEntry k;
  k.lineKey = 100;
  k.runKey = 100;
  EXPECT_TRUE(p.page.registerCell(k, cell(100, 100, 200, 150)));
  k.lineKey = 103.5f;
  k.runKey = 102.5f;
  EXPECT_FALSE(p.page.registerCell(k, cell(102.5f, 103.5f, 250, 180)));  // a repetition
  k.lineKey = 300;
  EXPECT_FALSE(p.page.registerCell(k, cell(100, 300, 200, 302.9f)));     // too low
  EXPECT_EQ(p.page.cellPositions.size(), 1u);
  EXPECT_EQ(p.page.cellCounter, 1);
}

TEST(CellRules, GridCellsAlongBrokenAndOpenRules) {
  {
    Page p;  // 3 x 3: nine cells, each once
    for (int i = 0; i < 4; ++i) {
      p.v(100 + 100.0f * i, 100, 250);
      p.h(100 + 50.0f * i, 100, 400);
    }
    const std::vector<RectTD> c = p.cells();
    EXPECT_EQ(c.size(), 9u);
    EXPECT_TRUE(hasBox(c, {300, 200, 400, 250}));
  }
  // A left rule in two pieces: a continuation 3.5 below joins, 4 below does not.
  for (float gap : {3.5f, 4.0f}) {
    Page p;
    p.v(100, 100, 150);
    p.v(100, 150 + gap, 200);
    p.v(200, 100, 200);
    p.h(100, 100, 200);
    p.h(200, 100, 200);
    EXPECT_EQ(hasBox(p.cells(), {100, 100, 200, 200}), gap < 3.6f) << gap;
  }
  {
    Page p;  // the right rule broken 10 above the bottom rule, the lower piece following
    p.v(100, 100, 300);
    p.v(200, 100, 190);
    p.v(200.5f, 240, 300);
    p.h(100, 100, 200);
    p.h(200, 100, 200);
    p.h(300, 100, 200);
    const std::vector<RectTD> c = p.cells();
    EXPECT_TRUE(hasBox(c, {100, 100, 200, 200}));
  }
  {
    Page p;  // a column whose last box has no lower rule
    p.v(100, 100, 300);
    p.v(200, 100, 300);
    for (float y : {100.0f, 150.0f, 200.0f}) p.h(y, 100, 200);
    const std::vector<RectTD> c = p.cells();
    EXPECT_EQ(c.size(), 3u);
    EXPECT_TRUE(hasBox(c, {100, 200, 200, 300}));
  }
}

TEST(CellRules, ShadingOfACell) {
  struct Case {
    float grey;
    bool withImage;
    bool coloured;
  } cases[] = {{1.0f, false, true}, {0.8f, false, true}, {1.0f, true, false}};
  for (const Case& k : cases) {
    Page p;
    p.page.pageWidth = 595 * 20;
    p.page.pageHeight = 842 * 20;
    CPDFGraphic* g = p.graphic({100, 100, 300, 160}, 13, k.grey);
    if (k.withImage) {
      PdfImageTD img;
      // 40 x 30 pixels at 1 pt each, its lower left corner at (150, 140).
      img.x = 150;
      img.y = 140;
      img.width = 40;
      img.height = 30;
      img.scaleX = img.scaleY = 1;
      p.page.imageRecords[0] = img;
    }
    CPDFCell cell(0);
    cell.box = CellBoxTD{100, 160, 100, 300};
    p.page.findCellShading(cell, -1, -1, -1, -1);
    EXPECT_EQ(cell.shading >= 0, k.coloured) << k.grey;
    EXPECT_FLOAT_EQ(cell.fillColour[0], k.grey);
    EXPECT_TRUE(g->flags & 0x100);
  }
  // A white fill exactly on the cell is only a candidate: a grey one after it wins.
  Page p;
  p.graphic({100, 100, 300, 160}, 13, 1.0f);
  p.graphic({100, 100, 300, 160}, 13, 0.5f);
  CPDFCell cell(0);
  cell.box = CellBoxTD{100, 160, 100, 300};
  p.page.findCellShading(cell, -1, -1, -1, -1);
  EXPECT_FLOAT_EQ(cell.fillColour[0], 0.5f);
}

TEST(CellRules, DiagonalsAndCentreSeparators) {
  Page p;
  auto* c = new CPDFCell(0);
  c->box = CellBoxTD{100, 150, 100, 200};
  LineOrderEntry k;
  k.lineKey = k.runKey = 100;
  ASSERT_TRUE(p.page.registerCell(k, c));
  OtherLineTD line;  // bottom left to top right
  line.x0 = 100;
  line.y0 = 150;
  line.x1 = 200;
  line.y1 = 100;
  line.thickness = 0.5f;
  p.page.otherLines.insert(line);
  p.page.attachDiagonals();
  EXPECT_EQ(c->flags & 0x30, 0x20u);
  EXPECT_FLOAT_EQ(c->diag2.x0, 100);
  EXPECT_FLOAT_EQ(c->diag1.x0, 0);

  Page s;  // one vertical separator at 45 % of the width
  s.page.pageWidth = 600 * 20;
  s.page.pageHeight = 800 * 20;
  s.graphic({270, 100, 271, 700}, 9, 0);
  s.page.ruleCandidates.emplace_back(21, 0);
  s.page.findCentreSeparators();
  EXPECT_EQ(s.page.columnMode, 2);
  EXPECT_EQ(s.page.centreRules.size(), 1u);

  Page v;  // a vertical page without candidates turns horizontal
  v.page.pageWidth = 600 * 20;
  v.page.pageHeight = 800 * 20;
  v.page.directionBalance = -5;
  v.page.findCentreSeparators();
  EXPECT_EQ(v.page.columnMode, 0);
  EXPECT_EQ(v.page.directionBalance, 5);
}

TEST(CellRules, RuleCandidatesAndSeparators) {
  struct Case {
    int32_t kind;
    float w, h;
    bool kept;
  } cases[] = {{21, 3, 422, true}, {21, 3, 421, false}, {21, 422, 3, true},  {21, 3.7f, 500, false},
               {11, 3, 589.5f, true}, {11, 3, 589.3f, false}, {11, 3, 422, false}};
  for (const Case& c : cases) {
    CPDFPage page;
    page.pageWidth = 595 * 20;
    page.pageHeight = 842 * 20;
    EXPECT_EQ(page.keepRuleCandidate(c.kind, 7, {100, 100, 100 + c.w, 100 + c.h}), c.kept) << c.kind << " " << c.h;
    EXPECT_EQ(page.ruleCandidates.size(), c.kept ? 1u : 0u);
  }
  // On a horizontal page a vertical line 300 long and 1 wide separates; a horizontal one not.
  for (bool vertical : {true, false}) {
    Page p;
    CPDFGraphic* g = p.graphic(vertical ? RectTD{200, 100, 201, 400} : RectTD{100, 200, 400, 201}, 9, 0);
    p.page.ruleCandidates.emplace_back(21, 0);
    int32_t kind = 0;
    const void* object = nullptr;
    EXPECT_EQ(p.page.isSeparatorCandidate(0, kind, object), vertical);
    EXPECT_EQ(kind, 21);
    EXPECT_EQ(object, g);
    EXPECT_FALSE(p.page.isSeparatorCandidate(1, kind, object));
  }
}

TEST(CellRules, TablePassNumbersCellsAndTheBoxPassLeavesThem) {
  Page p;
  auto grid = [&]() {
    for (float x : {100.0f, 200.0f, 300.0f}) p.v(x, 100, 150);
    for (float y : {100.0f, 150.0f}) p.h(y, 100, 300);
  };
  grid();
  OtherLineTD line;  // top left to bottom right of the second cell
  line.x0 = 200;
  line.y0 = 100;
  line.x1 = 300;
  line.y1 = 150;
  p.page.otherLines.insert(line);
  ASSERT_TRUE(p.page.prepareRuledTables());
  ASSERT_EQ(p.page.cellPositions.size(), 2u);
  std::vector<const CPDFObj*> before;
  for (int32_t n = 0; n < 2; ++n) {
    const PositionedTD& e = p.page.cellPositions[static_cast<size_t>(n)];
    const auto* c = static_cast<const CPDFCell*>(e.object);
    EXPECT_EQ(c->number, n);
    EXPECT_EQ(p.page.cellNumbers.at(n).runKey, e.key.runKey);
    EXPECT_EQ(c->flags & 0x30, n == 1 ? 0x10u : 0u);
    before.push_back(c);
  }
  p.page.verticalRules.clear();
  p.page.horizontalRules.clear();
  grid();
  collectRuledBoxes(p.page);
  EXPECT_EQ(p.page.boxList.size(), 2u);
  ASSERT_EQ(p.page.cellPositions.size(), 2u);
  EXPECT_EQ(p.page.cellPositions[0].object, before[0]);
  EXPECT_EQ(p.page.cellPositions[1].object, before[1]);
  EXPECT_EQ(p.page.cellCounter, 2);
}

// Rules in every arrangement: pieces, near copies, stubs and crossings. The search must end
// and give only cells that lie within the rules' extent and are at least 7 wide and high.
TEST(CellRules, RuleSoupsEndWithSaneCells) {
  std::mt19937 rng(71);
  std::uniform_real_distribution<float> pos(0, 300), len(0, 200), jitter(-4, 4);
  const double started = fptest::CpuSeconds();
  size_t total = 0;
  for (int round = 0; round < 300; ++round) {
    Page p;
    const int n = 4 + round % 40;
    std::vector<float> xs, ys;
    for (int i = 0; i < n; ++i) {
      xs.push_back(round % 2 ? std::round(pos(rng) / 50) * 50 : pos(rng));
      ys.push_back(round % 2 ? std::round(pos(rng) / 50) * 50 : pos(rng));
    }
    for (int i = 0; i < n; ++i) {
      const float a = pos(rng), b = a + len(rng);
      p.v(xs[static_cast<size_t>(i)] + (i % 3 ? 0 : jitter(rng)), i % 5 ? a : b, i % 5 ? b : a);
      const float c = pos(rng), d = c + len(rng);
      p.h(ys[static_cast<size_t>(i)] + (i % 4 ? 0 : jitter(rng)), i % 7 ? c : d, i % 7 ? d : c);
    }
    collectRuledBoxes(p.page);
    for (const RectTD& b : p.page.boxList) {
      const RectTD r{std::min(b.x1, b.x2), std::min(b.y1, b.y2), std::max(b.x1, b.x2), std::max(b.y1, b.y2)};
      EXPECT_GE(r.x2 - r.x1, 3) << round;
      EXPECT_GE(r.y2 - r.y1, 3) << round;
      EXPECT_GE(r.x1, -5) << round;
      EXPECT_LE(r.x2, 505) << round;
      EXPECT_LE(r.y2, 505) << round;
    }
    total += p.page.boxList.size();
    EXPECT_TRUE(p.page.cellPositions.empty());
  }
  EXPECT_GT(total, 0u);
  EXPECT_LT(fptest::CpuSeconds() - started, 20.0);
}

}  // namespace
