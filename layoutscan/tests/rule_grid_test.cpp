// The rule grid: snapping, joining, the boxes ruled lines close, and the lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "fake_engine.h"
#include "graphic.h"
#include "page.h"
#include "rule_grid.h"

namespace {

using namespace LAYOUTSCAN;
using fake::seg;

// Checks ruled-line analysis in three stages: rule positions are snapped and joined, drawn paths
// are turned into closed boxes, and points are answered from a page's box list. The snapping and
// lookup tests fill their containers by hand. The box tests go through a fixture that turns path
// segments into graphics tied to a page, then collects and sorts the boxes that page ends up with.
// Expected boxes are therefore written top to bottom, then left to right, and compared with a
// tolerance.
RuleRecordTD rule(float key, float from, float to) {
  RuleRecordTD r;
  r.key = key;
  r.from = from;
  r.to = to;
  return r;
}

std::vector<float> keys(const RuleMap& m) {
  std::vector<float> k;
  for (const RuleRecordTD& r : m) k.push_back(r.key);
  return k;
}

TEST(RuleGrid, SnappingJoinsPositionsWithinTwoOfTheMean) {
  RuleMap h;
  // The starts differ (1000, 1015, 1032), so records sharing a snapped key are not taken for
  // copies and all three survive.
  for (float y : {100.0f, 101.5f, 103.2f}) h.insert(rule(y, 10.0f * y, 10.0f * y + 5));
  snapRules(h, true);
  // 100 and 101.5 average 100.75. 103.2 is 1.7 from its neighbour but 2.45 from that mean, so it
  // keeps its own position.
  EXPECT_EQ(keys(h), (std::vector<float>{100.75f, 100.75f, 103.2f}));

  // Same start: the vertical copy goes, the horizontal one stays 0.1 further up.
  RuleMap v, h2;
  v.insert(rule(100, 50, 60));
  v.insert(rule(101, 50, 80));
  snapRules(v, false);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_FLOAT_EQ(v[0].key, 100.5f);
  h2.insert(rule(100, 50, 60));
  h2.insert(rule(101, 50, 60));
  snapRules(h2, true);
  ASSERT_EQ(h2.size(), 2u);
  EXPECT_FLOAT_EQ(h2[0].from, 49.9f);
}

// Members are destroyed in reverse order, so the graphics go before the items and the page they
// were built from, and the page before the tables it points to. Keep this declaration order.
struct Drawn {
  AnalyserTables tables;
  CPDFPage page;
  fake::FakeItems items;
  std::vector<std::unique_ptr<CPDFGraphic>> graphics;
  Drawn() {
    page.owner = &tables;
    page.setPageNumber(1);
  }
  void path(std::vector<PdfPathSegmentTD> s, int op = 9, float width = 1, int dash = 0) {
    PdfItemTD item = items.path(std::move(s), op, width, dash);
    // The graphic gets the page's address, and the collector is later handed just the page, so
    // building the graphic is what makes its path count.
    graphics.push_back(std::make_unique<CPDFGraphic>(item.body.path, &page));
  }
  void box(float x0, float y0, float x1, float y1) { path({seg(2, x0, y0, x1, y1)}); }
  void line(float x0, float y0, float x1, float y1, float width = 1, int dash = 0) {
    path({seg(6, x0, y0), seg(1, x1, y1)}, 9, width, dash);
  }
  // Sorts a copy, leaving the page's own list in its order. The comparison of y1 is exact: cells
  // of one row fall into left-to-right order because they share the same snapped top.
  std::vector<RectTD> boxes() {
    collectRuledBoxes(page);
    std::vector<RectTD> b = page.boxList;
    std::sort(b.begin(), b.end(), [](const RectTD& a, const RectTD& c) {
      return a.y1 != c.y1 ? a.y1 < c.y1 : a.x1 < c.x1;
    });
    return b;
  }
};

void expectBoxes(const std::vector<RectTD>& got, const std::vector<RectTD>& want, const char* what) {
  // Stops this helper before the loop could index past the end of want; the calling test itself
  // carries on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x1, want[i].x1, 0.5) << what << " " << i;
    EXPECT_NEAR(got[i].y1, want[i].y1, 0.5) << what << " " << i;
    EXPECT_NEAR(got[i].x2, want[i].x2, 0.5) << what << " " << i;
    EXPECT_NEAR(got[i].y2, want[i].y2, 0.5) << what << " " << i;
  }
}

TEST(RuleGrid, GridsOfLinesAndOfBoxesGiveEachCellOnce) {
  const std::vector<RectTD> nine = {{0, 0, 10, 5},   {10, 0, 20, 5},   {20, 0, 30, 5},
                                    {0, 5, 10, 10},  {10, 5, 20, 10},  {20, 5, 30, 10},
                                    {0, 10, 10, 15}, {10, 10, 20, 15}, {20, 10, 30, 15}};
  auto scaled = [&](float k, float dx, float dy) {
    std::vector<RectTD> v;
    for (RectTD r : nine) v.push_back({r.x1 * k + dx, r.y1 * k + dy, r.x2 * k + dx, r.y2 * k + dy});
    return v;
  };
  {
    Drawn d;  // 3 x 3 boxes, neighbours sharing their edges
    for (const RectTD& r : scaled(10, 100, 100)) d.box(r.x1, r.y1, r.x2, r.y2);
    expectBoxes(d.boxes(), scaled(10, 100, 100), "boxes");
  }
  {
    Drawn d;  // four lines each way, the right rule in two pieces, one rule doubled
    for (int i = 0; i < 4; ++i) {
      d.line(100, 100 + 50.0f * i, 400, 100 + 50.0f * i);
      // The fourth vertical, at x = 400, is left out here and drawn below as two pieces meeting at
      // 180, inside the middle row (150 to 200), so that row's last cell closes only if the pieces
      // are joined.
      if (i < 3) d.line(100 + 100.0f * i, 100, 100 + 100.0f * i, 250);
    }
    d.line(400, 100, 400, 180);
    d.line(400, 180, 400, 250);
    // The mean of 150 and 150.8 is 0.4 from the expected 150, just inside the 0.5 tolerance; a
    // much wider offset would fail the comparison.
    d.line(100, 150.8f, 400, 150.8f);  // snaps to 150.4
    expectBoxes(d.boxes(), scaled(10, 100, 100), "lines");
  }
  {
    Drawn d;  // dashed rules
    for (int i = 0; i < 4; ++i) {
      d.line(100, 100 + 50.0f * i, 400, 100 + 50.0f * i, 0.5f, 2);
      d.line(100 + 100.0f * i, 100, 100 + 100.0f * i, 250, 0.5f, 2);
    }
    expectBoxes(d.boxes(), scaled(10, 100, 100), "dashed");
  }
}

TEST(RuleGrid, NestedBoxesOpenBottomsAndStrayLines) {
  {
    Drawn d;
    d.box(100, 100, 400, 400);
    d.box(150, 150, 300, 300);
    d.box(200, 200, 250, 250);
    expectBoxes(d.boxes(), {{100, 100, 400, 400}, {150, 150, 300, 300}, {200, 200, 250, 250}}, "nested");
  }
  {
    Drawn d;  // a column of boxes whose last one has no lower rule
    d.line(100, 100, 100, 300);
    d.line(200, 100, 200, 300);
    // The verticals run on to 300, past the last horizontal at 200, and their ends give the third
    // box its bottom.
    for (float y : {100.0f, 150.0f, 200.0f}) d.line(100, y, 200, y);
    expectBoxes(d.boxes(), {{100, 100, 200, 150}, {100, 150, 200, 200}, {100, 200, 200, 300}}, "open bottom");
  }
  {
    Drawn d;  // a single box without its lower rule stays open; lone rules close nothing
    d.line(100, 100, 100, 300);
    d.line(200, 100, 200, 300);
    d.line(100, 100, 200, 100);
    d.line(300, 100, 500, 100);
    d.line(300, 150, 500, 150);
    EXPECT_TRUE(d.boxes().empty());
  }
  {
    Drawn d;  // a shaded cell drawn under bars: the bars are its rules, the shading none
    d.path({seg(2, 100, 100, 300, 160)}, 13);
    // Each bar is 1 thick and centred on an edge: 99.5 to 100.5 stands for a rule at 100.
    d.path({seg(2, 99.5f, 99.5f, 300.5f, 100.5f)}, 13);
    d.path({seg(2, 99.5f, 159.5f, 300.5f, 160.5f)}, 13);
    d.path({seg(2, 99.5f, 99.5f, 100.5f, 160.5f)}, 13);
    d.path({seg(2, 299.5f, 99.5f, 300.5f, 160.5f)}, 13);
    // Shading with no bars round it, which must add no box to the result.
    d.path({seg(2, 400, 100, 500, 160)}, 13);
    expectBoxes(d.boxes(), {{100, 100, 300, 160}}, "filled");
  }
}

TEST(RuleGrid, InnermostBoxOfAPoint) {
  CPDFPage page;
  const RectTD a{0, 0, 100, 100}, b{10, 10, 90, 90}, c{20, 20, 30, 30};
  struct Case {
    std::vector<RectTD> boxes;
    FloatPointTD p;
    RectTD want;
  } cases[] = {
      {{a, b, c}, {25, 25}, c},
      {{c, a}, {25, 25}, c},
      {{a, b, c}, {50, 50}, b},
      {{a, b, c}, {100, 0}, a},  // the edge counts
      {{a, b, c}, {101, 50}, {-1, -1, -1, -1}},
      {{}, {5, 5}, {-1, -1, -1, -1}},
      {{{100, 100, 0, 0}}, {5, 5}, a},  // corners in either order
  };
  for (const Case& k : cases) {
    // Replaces the previous case's boxes, so cases do not affect one another.
    page.boxList = k.boxes;
    RectArray out;
    innermostRectangles(page, {k.p}, out);
    ASSERT_EQ(out.size(), 1);
    // x1 and y2 are enough to tell the answers apart: 0/100 for a, 10/90 for b, 20/30 for c and
    // -1/-1 for no box.
    EXPECT_EQ(out[0].x1, k.want.x1) << k.p.x << "," << k.p.y;
    EXPECT_EQ(out[0].y2, k.want.y2) << k.p.x << "," << k.p.y;
  }
}

TEST(RuleGrid, EnclosingRectanglesAreDropped) {
  const RectTD a{10, 10, 100, 50}, b{12, 12, 90, 40}, near{11, 11, 99, 49}, shifted{14, 10, 100, 50};
  struct Case {
    std::vector<RectTD> in, out;
  } cases[] = {
      {{a, b}, {b}},
      {{a, a}, {a}},
      {{a, b, a, b}, {b, b}},
      {{a, near}, {a}},  // each within the other: the later one goes
      {{a, shifted}, {shifted}},
      {{a, {200, 200, 300, 300}}, {a, {200, 200, 300, 300}}},
  };
  for (const Case& c : cases) {
    RectArray r;
    for (const RectTD& x : c.in) r.push_back(x);
    dropEnclosingRects(r);
    ASSERT_EQ(r.size(), static_cast<int>(c.out.size()));
    for (int i = 0; i < r.size(); ++i) {
      EXPECT_EQ(r[i].x1, c.out[static_cast<size_t>(i)].x1);
      EXPECT_EQ(r[i].y2, c.out[static_cast<size_t>(i)].y2);
    }
  }
}

TEST(RuleGrid, PlaceholdersGoOnceABoxIsFound) {
  RectArray r;
  r.push_back({1, 1, 2, 2});  // an earlier answer stays
  r.push_back({-1, -1, -1, -1});
  r.push_back({10, 10, 20, 20});
  r.push_back({-1, -1, -1, -1});
  // The first 1 is where this point's answer starts, which shields entry 0; the placeholders on
  // both sides of the found box go.
  settlePointAnswer(r, 1, 1);
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(r[1].x1, 10);
  RectArray none;
  none.push_back({-1, -1, -1, -1});
  none.push_back({-1, -1, -1, -1});
  // With no box found, a placeholder has to survive both calls, so the point still has an answer;
  // two shrink to one.
  settlePointAnswer(none, 0, 1);
  dropEnclosingRects(none);
  EXPECT_EQ(none.size(), 1);
}

}  // namespace
