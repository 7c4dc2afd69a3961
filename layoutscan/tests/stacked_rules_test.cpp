// Tables set between stacked horizontal rules: the extent groups of the rules and their
// frames, text rows and cells inside them, the made rules of the gutters, and the maps
// put back afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "cell.h"
#include "fake_engine.h"
#include "graphic.h"
#include "layout_objects.h"
#include "page.h"
#include "table_rows.h"

namespace {

using namespace LAYOUTSCAN;

struct StackedPage {
  AnalyserTables tables;
  CPDFPage page;
  fake::FakeItems items;
  StackedPage() {
    page.owner = &tables;
    page.pageWidth = 595 * 20;
    page.pageHeight = 842 * 20;
  }
  void rule(float y, float from, float to) {
    RuleRecordTD r;
    r.key = y;
    r.from = from;
    r.to = to;
    r.thickness = 1;
    r.style = 1;
    page.horizontalRules.insert(r);
  }
  // A word on baseline y from x, 6 per character of size 10, in reading order.
  void word(const std::u16string& s, float x, float y, float width = 0) {
    fake::TextSpec spec;
    spec.text = s;
    spec.x = x;
    spec.y = y;
    spec.size = 10;
    spec.width = width > 0 ? width : 6.0f * static_cast<float>(s.size());
    PdfItemTD item = items.text(spec);
    int32_t offset = 0;
    const float box[4] = {0, -200, 1000, 800};
    const int32_t n = page.textCounter++;
    auto* t = new CPDFText(n, item, offset, static_cast<int32_t>(2 * s.size()), box);
    t->prop.x = x;
    t->prop.y = y;
    t->prop.size = 10;
    t->prop.width = spec.width;
    t->prop.box = RectTD{x, y - 8, x + spec.width, y + 2};
    page.runMap[n] = t;
    page.readingOrder.insertAt(page.readingOrder.size(), LineOrderEntry{y, x, 0, n});
  }
  std::vector<CPDFTable*> found() {
    std::vector<CPDFTable*> v;
    for (auto& [n, o] : page.objectMap)
      if (auto* t = dynamic_cast<CPDFTable*>(o)) v.push_back(t);
    return v;
  }
  // Two rows of two cells between rules at 100, 130, 160 from 50.2 to 400.7.
  void twoByTwo(float gapFactor = 2) {
    for (float y : {100.f, 130.f, 160.f}) rule(y, 50.2f, 400.7f);
    for (float y : {118.f, 148.f}) {
      word(u"left", 60, y);
      word(u"right", 60 + 24 + 10 * gapFactor + 100, y);
    }
  }
};

TEST(StackedRules, FramesFromRuleGroups) {
  // No filled rectangles and a single rule: both maps as they were.
  {
    StackedPage s;
    s.rule(100, 50, 400);
    s.word(u"a", 60, 120);
    s.page.findRuledTextTables();
    EXPECT_EQ(s.page.horizontalRules.size(), 1u);
    EXPECT_TRUE(s.page.verticalRules.empty());
    EXPECT_TRUE(s.found().empty());
  }
  // Three rules of one extent: a frame of their span; the table widens to it, and the
  // rule maps are put back.
  {
    StackedPage s;
    s.twoByTwo();
    s.page.findRuledTextTables();
    const auto t = s.found();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_TRUE(t[0]->flags & 0x200);
    EXPECT_NEAR(t[0]->rect.x1, 50.2f, 0.01f);
    EXPECT_NEAR(t[0]->rect.x2, 400.7f, 0.01f);
    EXPECT_EQ(t[0]->rowCount, 2);
    EXPECT_EQ(t[0]->columnCount, 2);
    EXPECT_EQ(s.page.horizontalRules.size(), 3u);
    EXPECT_TRUE(s.page.verticalRules.empty());
    // Rows: the first from the made vertical rules' start (the text's top less 5) to the
    // separator 3 below its baseline.
    const auto* top = static_cast<CPDFRow*>(s.page.rowMap.at(t[0]->entries[0]));
    EXPECT_NEAR(top->rect.y1, 110 - 5, 0.6f);
    EXPECT_NEAR(top->rect.y2, 121, 0.6f);
  }
  // A rule from 48 to 398 counts with rules of 50 to 400.
  {
    StackedPage s;
    s.rule(100, 50, 400);
    s.rule(130, 48, 398);
    s.rule(160, 50, 400);
    s.word(u"left", 60, 118);
    s.word(u"right", 300, 118);
    s.word(u"left", 60, 148);
    s.word(u"right", 300, 148);
    s.page.findRuledTextTables();
    EXPECT_EQ(s.found().size(), 1u);
  }
  // Rules across most of the page: six make no frame, seven do.
  for (int n : {6, 7}) {
    StackedPage s;
    for (int i = 0; i < n; ++i) s.rule(50 + 130.0f * i, 20, 575);
    s.word(u"left", 60, 118);
    s.word(u"right", 300, 118);
    s.word(u"left", 60, 148);
    s.word(u"right", 300, 148);
    s.page.findRuledTextTables();
    EXPECT_EQ(s.found().size(), n == 7 ? 1u : 0u) << n;
  }
  // A filled bar 5 high gives no rules; one 8 high two, which stay.
  for (auto [h, rules] : {std::pair{5.f, 1u}, std::pair{8.f, 3u}}) {
    StackedPage s;
    s.rule(300, 50, 400);
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    PdfItemTD bar = s.items.path({fake::seg(2, 50, 100, 400, 100 + h)}, 13, 1, 0, grey);
    s.page.graphicMap[0] = new CPDFGraphic(bar.body.path, nullptr);
    s.page.findRuledTextTables();
    EXPECT_EQ(s.page.horizontalRules.size(), rules) << h;
  }
}

TEST(StackedRules, CellsAndRows) {
  // Runs 0.8 x size apart make one cell, 0.9 x size two.
  for (auto [gap, columns] : {std::pair{0.8f, 2}, std::pair{0.9f, 3}}) {
    StackedPage s;
    for (float y : {100.f, 130.f, 160.f}) s.rule(y, 50, 400);
    for (float y : {118.f, 148.f}) {
      s.word(u"ab", 60, y);
      s.word(u"cd", 72 + 10 * gap, y);
      s.word(u"far", 300, y);
    }
    s.page.findRuledTextTables();
    const auto t = s.found();
    ASSERT_EQ(t.size(), 1u) << gap;
    EXPECT_EQ(t[0]->columnCount, columns) << gap;
  }
  // A lone row at the end of the runs with one cell is dropped: no table.
  {
    StackedPage s;
    for (float y : {100.f, 130.f, 160.f}) s.rule(y, 50, 400);
    s.word(u"only", 60, 118);
    s.page.findRuledTextTables();
    EXPECT_TRUE(s.found().empty());
  }
}

TEST(StackedRules, ColumnRules) {
  StackedPage s;
  auto rowOf = [](float y, std::vector<std::pair<float, float>> xs) {
    TextRowTD r;
    r.y = y;
    for (auto [a, b] : xs) r.cells.push_back(TextCellTD{a, y - 8, b, y + 2, 0});
    return r;
  };
  std::vector<float> xs;
  auto rulesAt = [&] {
    xs.clear();
    for (const RuleRecordTD& r : s.page.verticalRules) xs.push_back(r.key);
    return xs;
  };
  // Two columns with a gap in every row, narrowest from 195 to 220.
  RectTD block{95, 90, 405, 160};
  int32_t ref = 0, count = 2;
  s.page.addColumnRules({rowOf(100, {{100, 195}, {225, 400}}), rowOf(130, {{100, 190}, {220, 400}})}, block, {}, ref,
                        count);
  EXPECT_EQ(rulesAt(), (std::vector<float>{95, 207.5f, 405}));
  EXPECT_EQ(ref, -1);
  EXPECT_EQ(count, 0);
  // A heading across both columns blocks the gutter; the edges are still put. The block
  // widens to the frame holding it.
  s.page.verticalRules.clear();
  block = RectTD{95, 90, 405, 160};
  ref = 1;
  s.page.addColumnRules({rowOf(100, {{100, 400}}), rowOf(130, {{100, 200}, {220, 400}})}, block,
                        {RectTD{50, 80, 450, 170}}, ref, count);
  EXPECT_EQ(rulesAt(), (std::vector<float>{50, 450}));
  // A reference row of one cell: no rule.
  s.page.verticalRules.clear();
  ref = 0;
  s.page.addColumnRules({rowOf(100, {{100, 400}})}, block, {}, ref, count);
  EXPECT_TRUE(s.page.verticalRules.empty());
}

TEST(StackedRules, HostilePages) {
  const auto start = std::chrono::steady_clock::now();
  // 400 rules of one extent 2 apart and 3,000 words between them: one frame over most
  // of the page; the vertical map is put back as it was.
  StackedPage s;
  for (int i = 0; i < 400; ++i) s.rule(20 + 2.0f * i, 50, 540);
  for (int i = 0; i < 3000; ++i) s.word(u"ab", 60.f + 40 * (i % 10), 25 + 0.26f * i);
  s.page.findRuledTextTables();
  EXPECT_TRUE(s.page.verticalRules.empty());
  // A grid of 1 x 1 filled squares gives no rules.
  StackedPage g;
  const float black[3] = {0, 0, 0};
  std::vector<PdfPathSegmentTD> squares;
  for (int i = 0; i < 100; ++i)
    for (int k = 0; k < 100; ++k) squares.push_back(fake::seg(2, 50 + 2.0f * k, 50 + 2.0f * i, 51 + 2.0f * k, 51 + 2.0f * i));
  PdfItemTD item = g.items.path(squares, 13, 1, 0, black);
  g.page.graphicMap[0] = new CPDFGraphic(item.body.path, nullptr);
  g.page.findRuledTextTables();
  EXPECT_TRUE(g.page.horizontalRules.empty());
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
}

}  // namespace
