// Text areas: paragraphs grouped into areas, the column count of an area's band, area
// merging on crowded pages and the stand-alone lines an area takes in.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <vector>

#include "line.h"
#include "page.h"

namespace {

using namespace LAYOUTSCAN;

struct AreaPage {
  AnalyserTables tables;
  CPDFPage page;
  explicit AreaPage(bool vertical = false) {
    page.owner = &tables;
    page.pageWidth = 595 * 20;
    page.pageHeight = 842 * 20;
    page.directionBalance = vertical ? -1 : 1;
  }
  CPDFPara* para(RectTD r, float pitch, int kind = 0, int chars = 10) {
    auto* p = new CPDFPara(0);
    p->rect = r;
    p->linePitch = -pitch;
    p->charSize = pitch;
    p->kind = kind;
    p->count1 = chars;
    page.registerParagraph(p, kind == 1);
    return p;
  }
  CPDFArea* area(RectTD r, int chars = 10) {
    auto* a = new CPDFArea(5, static_cast<int32_t>(page.areaMap.size()));
    a->rect = r;
    a->count1 = chars;
    a->averageSize = 10;
    page.fileArea(a);
    return a;
  }
  std::vector<std::vector<int32_t>> members() {
    std::vector<std::vector<int32_t>> v;
    for (auto& [n, a] : page.areaMap) v.push_back(a->paragraphIndices);
    return v;
  }
};

using Members = std::vector<std::vector<int32_t>>;

TEST(TextAreas, ParagraphGroups) {
  {
    // A left-aligned column, 6 apart, pitch 12: one area.
    AreaPage p;
    p.para({72, 100, 300, 136}, 12);
    p.para({72, 142, 280, 178}, 12);
    p.para({72, 184, 300, 220}, 12);
    p.page.groupParagraphs();
    EXPECT_EQ(p.members(), (Members{{0, 1, 2}}));
    EXPECT_FLOAT_EQ(p.page.areaMap.at(0)->rect.y2, 220);
    EXPECT_EQ(p.page.areaMap.at(0)->count1, 30);
  }
  {
    // A heading, then a centred paragraph 30 below at pitch 8 (g = 24): two areas.
    AreaPage p;
    p.para({200, 100, 400, 108}, 8);
    p.para({150, 138, 450, 170}, 8);
    p.page.groupParagraphs();
    EXPECT_EQ(p.members(), (Members{{0}, {1}}));
  }
  {
    // A group 5 below the last area, same left edge, 90% of its width, too far for the
    // paragraph gap (pitch 1, g = 3): taken into the last area.
    AreaPage p;
    p.para({72, 100, 372, 130}, 1);
    p.para({72, 135, 342, 160}, 1);
    p.page.groupParagraphs();
    EXPECT_EQ(p.members(), (Members{{0, 1}}));
    EXPECT_FLOAT_EQ(p.page.areaMap.at(0)->rect.y2, 160);
  }
  {
    // A vertical page, right to left: each left of the one before within g; the
    // horizontal paragraph among them is in no area.
    AreaPage p(true);
    p.para({500, 72, 530, 400}, 12, 1);
    p.para({460, 72, 490, 400}, 12, 1);
    p.para({100, 600, 400, 612}, 12, 0);
    p.para({420, 72, 450, 380}, 12, 1);
    p.page.groupParagraphs();
    EXPECT_EQ(p.members(), (Members{{0, 1, 3}}));
    EXPECT_EQ(p.page.areaMap.at(0)->vertical, 1);
  }
}

TEST(TextAreas, BandColumns) {
  struct Case {
    const char* what;
    std::vector<RectTD> others;
    int columns;
  };
  const RectTD start{50, 100, 150, 200};
  const Case cases[] = {
      {"alone", {}, 1},
      {"two beside", {{200, 100, 300, 200}, {350, 120, 450, 180}}, 3},
      {"two stacked beside", {{200, 100, 300, 140}, {200, 150, 300, 200}}, 2},
      {"three overlapping in a chain", {{148, 100, 248, 200}, {246, 100, 346, 200}, {344, 100, 444, 200}}, 4},
      {"four overlapping in a chain: not 5",
       {{148, 100, 248, 200}, {246, 100, 346, 200}, {344, 100, 444, 200}, {442, 100, 542, 200}},
       1},
      {"one below the band", {{200, 201, 300, 260}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AreaPage p;
    p.area(start);
    for (const RectTD& r : c.others) p.area(r);
    int32_t columns = 0;
    const size_t first = p.page.countColumns(0, columns);
    EXPECT_EQ(columns, c.columns);
    if (c.others.empty() || c.others[0].y1 > start.y2) EXPECT_EQ(first, p.page.areaPositions.size());
    else EXPECT_EQ(first, 1u);
  }
}

TEST(TextAreas, Merging) {
  // Stacked, left edges 7.9 apart: a gap of 5.9 merges, one of 6 does not.
  for (auto [gap, count] : {std::pair{5.9f, 1u}, std::pair{6.0f, 2u}}) {
    AreaPage p;
    p.area({72, 100, 300, 200});
    p.area({79.9f, 200 + gap, 300, 300});
    p.page.mergeAreas();
    EXPECT_EQ(p.page.areaMap.size(), count) << gap;
    EXPECT_EQ(p.page.areaPositions.size(), count) << gap;
  }
  // On a vertical page areas are renumbered, never merged.
  AreaPage v(true);
  v.area({500, 72, 530, 400});
  v.area({460, 72, 499, 400});
  v.page.mergeAreas();
  EXPECT_EQ(v.page.areaMap.size(), 2u);
  // 14 areas are left alone; 15 merge (rows of three side by side, 4 apart).
  for (int n : {14, 15}) {
    AreaPage p;
    for (int i = 0; i < n; ++i) p.para({72.0f + 170 * (i % 3), 100.0f + 44 * (i / 3), 200.0f + 170 * (i % 3), 140.0f + 44 * (i / 3)}, 1);
    ASSERT_TRUE(p.page.buildAreas());
    if (n == 14) EXPECT_EQ(p.page.areaMap.size(), 14u);
    else EXPECT_LT(p.page.areaMap.size(), 15u);
    int32_t expect = 0;
    for (const PositionedTD& e : p.page.areaPositions) EXPECT_EQ(static_cast<CPDFArea*>(e.object)->number, expect++);
  }
}

TEST(TextAreas, StandAloneLinesAndObjects) {
  AreaPage p;
  p.para({72, 100, 300, 136}, 10);
  auto line = [&](int32_t n, RectTD box, float height) {
    const int32_t tag = n, last = 0;
    auto* l = new CPDFLine(&tag, &last, LineDescriptorTD{});
    l->rect = box;
    l->height = height;
    l->start = box.x1;
    p.page.lineMap[n] = l;
    p.page.standAloneLines[n] = box;
  };
  line(0, {80, 110, 200, 120}, 10);   // inside, of the area's size: a paragraph of it
  line(1, {80, 122, 200, 134}, 25);   // inside, more than twice the size: output
  line(2, {400, 500, 450, 510}, 10);  // outside: output
  auto* table = new CPDFTable;
  table->rect = {72, 300, 300, 400};
  table->count1 = 12;
  p.page.enterTable(table);
  ASSERT_TRUE(p.page.buildAreas());
  ASSERT_EQ(p.page.areaMap.size(), 2u);
  EXPECT_EQ(p.page.areaMap.at(0)->paragraphIndices.size(), 2u);
  EXPECT_EQ(p.page.standAloneLines.size(), 2u);  // the placed line left it
  ASSERT_EQ(p.page.outputItems.size(), 2u);
  EXPECT_EQ(p.page.outputItems[0].kind, 3);
  EXPECT_EQ(p.page.outputItems[0].number, 1);
  EXPECT_EQ(p.page.outputItems[1].number, 2);
  EXPECT_TRUE(p.page.lineMap.at(1)->flags & 0x40);
  const CPDFArea* objectArea = p.page.areaMap.at(1);
  EXPECT_EQ(objectArea->objKind, 6);
  EXPECT_EQ(objectArea->count1, 12);
  EXPECT_EQ(objectArea->paragraphIndices, (std::vector<int32_t>{table->number}));
  // Without an owner the lines cannot be handed on.
  AreaPage q;
  q.page.owner = nullptr;
  q.para({72, 100, 300, 136}, 10);
  EXPECT_FALSE(q.page.buildAreas());
}

TEST(TextAreas, HostileAreas) {
  const auto start = std::chrono::steady_clock::now();
  // 1,000 paragraphs all over one another, and 1,000 in a grid of one-word columns.
  AreaPage over;
  for (int i = 0; i < 1000; ++i) over.para({72.0f + (i % 7), 100.0f + (i % 11), 300.0f - (i % 5), 140.0f + (i % 3)}, 12);
  ASSERT_TRUE(over.page.buildAreas());
  AreaPage grid;
  for (int i = 0; i < 1000; ++i)
    grid.para({20.0f + 50 * (i % 10), 20.0f + 8 * (i / 10), 60.0f + 50 * (i % 10), 26.0f + 8 * (i / 10)}, 6);
  ASSERT_TRUE(grid.page.buildAreas());
  EXPECT_GE(grid.page.areaMap.size(), 1u);
  int32_t columns = 0;
  grid.page.countColumns(0, columns);
  EXPECT_GE(columns, 1);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
}

TEST(TextAreas, ColumnBands) {
  struct Case {
    const char* what;
    std::vector<RectTD> areas;
    int32_t columns;
    std::map<int32_t, std::pair<float, float>> bands;
  };
  const Case cases[] = {
      {"side by side", {{50, 100, 250, 200}, {300, 100, 500, 200}}, 2, {{53, {53, 247}}, {303, {303, 497}}}},
      {"a third across both: unchanged", {{50, 100, 250, 200}, {300, 100, 500, 200}, {60, 210, 480, 260}}, 2,
       {{53, {53, 247}}, {303, {303, 497}}}},
      {"one overlapping the first widens it", {{50, 100, 250, 200}, {300, 100, 500, 200}, {240, 210, 260, 260}}, 2,
       {{53, {53, 260}}, {303, {303, 497}}}},
      {"one column: the content box", {{50, 100, 250, 200}}, 1, {{40, {40, 560}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AreaPage p;
    p.page.contentBox = {40, 50, 560, 800};
    for (const RectTD& r : c.areas) p.area(r)->columnCount = c.columns;
    std::map<int32_t, RectTD> bands;
    size_t stop = 99;
    p.page.collectColumnBands(0, stop, c.columns, {}, bands);
    ASSERT_EQ(bands.size(), c.bands.size());
    for (const auto& [key, range] : c.bands) {
      ASSERT_TRUE(bands.count(key)) << key;
      EXPECT_FLOAT_EQ(bands.at(key).x1, range.first);
      EXPECT_FLOAT_EQ(bands.at(key).x2, range.second);
    }
    EXPECT_EQ(stop, c.columns == 1 ? 0u : p.page.areaPositions.size());
  }
  // Taken and consumed areas change nothing; without an owner nothing happens at all.
  AreaPage p;
  p.area({50, 100, 250, 200})->columnCount = 2;
  p.area({300, 100, 500, 200})->flags |= 0x40;
  std::map<int32_t, RectTD> bands;
  size_t stop = 99;
  p.page.collectColumnBands(0, stop, 2, {0}, bands);
  EXPECT_TRUE(bands.empty());
  p.page.owner = nullptr;
  stop = 99;
  p.page.collectColumnBands(0, stop, 2, {}, bands);
  EXPECT_EQ(stop, 99u);
}

}  // namespace
