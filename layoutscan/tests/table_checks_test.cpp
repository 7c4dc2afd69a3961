// Tables the page's text does not bear out are dissolved before the text is built, and
// after the tables are made the path parts taken as rules go back to the drawing where
// no table holds them; objects inside others are marked to leave as frames.
#include <gtest/gtest.h>

#include <cstring>

#include "cell.h"
#include "fake_engine.h"
#include "graphic.h"
#include "page.h"
#include "table_rows.h"

namespace table_checks_test {

using namespace LAYOUTSCAN;
using fake::seg;

struct TablePage {
  AnalyserTables owner;
  CPDFPage page;
  fake::FakeItems items;
  TablePage() {
    page.owner = &owner;
    page.pageWidth = 595 * 20;
    page.pageHeight = 842 * 20;
  }
  CPDFCell* cell(RectTD r, bool inTable = true) {
    auto* c = new CPDFCell(page.cellCounter++);
    c->box = CellBoxTD{r.y1, r.y2, r.x1, r.x2};
    if (inTable) c->flags |= 0x200;
    const LineOrderEntry key{r.y1, r.x1, 0, c->number};
    EXPECT_TRUE(page.registerCell(key, c));
    return c;
  }
  // A run of the page; placed, it joins the cell (0x100) and is no loose text.
  int32_t text(const char16_t* s, float x, float y, CPDFCell* into = nullptr) {
    fake::TextSpec t;
    t.text = s;
    t.x = x;
    t.y = y;
    t.width = 6.0f * static_cast<float>(std::char_traits<char16_t>::length(s));
    PdfItemTD item = items.text(t);
    page.addTextItem(item);
    const int32_t n = page.runMap.rbegin()->first;
    if (into) {
      into->runs.push_back(n);
      page.runMap[n]->flags |= 0x100;
    }
    return n;
  }
  // A table of one cell (a cell run, flag 0x800) at the box, its cell holding text.
  CPDFTable* table(RectTD r, const char16_t* inCell = u"cell") {
    CPDFCell* c = cell(r);
    if (inCell) text(inCell, r.x1 + 2, r.y1 + 12, c);
    auto* t = new CPDFTable;
    t->flags |= 0x800;
    t->rect = r;
    t->addEntry(c->number);
    page.objectMap[page.objectCounter++] = t;
    return t;
  }
  // A body object of the box alone.
  CPDFTable* object(RectTD r) {
    auto* t = new CPDFTable;
    t->rect = r;
    page.objectMap[page.objectCounter++] = t;
    return t;
  }
  // A table of rows over the box, the rows as tall as each other, row k of across[k]
  // cells as wide as each other; the first cell holds the text.
  CPDFTable* grid(RectTD r, std::vector<int> across, const char16_t* inCell = u"cell") {
    auto* t = new CPDFTable;
    t->rect = r;
    const float h = (r.y2 - r.y1) / static_cast<float>(across.size());
    for (size_t k = 0; k < across.size(); ++k) {
      auto* row = new CPDFRow;
      const float w = (r.x2 - r.x1) / static_cast<float>(across[k]);
      for (int i = 0; i < across[k]; ++i) {
        const float y = r.y1 + h * static_cast<float>(k), x = r.x1 + w * static_cast<float>(i);
        CPDFCell* c = cell({x, y, x + w, y + h});
        if (k == 0 && i == 0 && inCell) text(inCell, x + 2, y + 12, c);
        row->cells.push_back(c->number);
      }
      row->rowNumber = page.rowCounter;
      page.rowMap[page.rowCounter] = row;
      t->addEntry(page.rowCounter++);
    }
    page.objectMap[page.objectCounter++] = t;
    return t;
  }
  // A graphic of n strokes of the length across the box's top left.
  CPDFGraphic* strokes(RectTD r, int n, float length) {
    std::vector<PdfPathSegmentTD> s;
    for (int i = 0; i < n; ++i) {
      const float y = r.y1 + 2 + static_cast<float>(i % 20) * 2, x = r.x1 + 2 + static_cast<float>(i / 20) * (length + 1);
      s.push_back(seg(6, x, y));
      s.push_back(seg(1, x + length, y));
    }
    return graphic(std::move(s));
  }
  CPDFGraphic* graphic(std::vector<PdfPathSegmentTD> s) {
    CPDFGraphic empty;
    auto* g = new CPDFGraphic(empty, std::move(s));
    g->computeBounds();
    page.graphicMap[page.graphicCounter++] = g;
    return g;
  }
};

TEST(TableChecks, DoubtfulTablesAreDissolved) {
  struct Case {
    const char* what;
    void (*make)(TablePage&);
    bool kept;
  };
  const Case cases[] = {
      {"a table with text in its cell and a little loose text",
       [](TablePage& p) {
         p.table({72, 100, 500, 400});
         for (int i = 0; i < 2; ++i) p.text(u"abcdefghijabcdefghijabcdefghijabcdefghij", 80, 160 + 20.0f * i);
       },
       true},
      {"over 300 loose characters across it",
       [](TablePage& p) {
         p.table({72, 100, 500, 400});
         for (int i = 0; i < 8; ++i) p.text(u"abcdefghijabcdefghijabcdefghijabcdefghij", 80, 160 + 20.0f * i);
       },
       false},
      {"narrower than 35, taller than 0.85 of the page", [](TablePage& p) { p.table({72, 20, 100, 800}); }, false},
      {"narrower than 35 but short", [](TablePage& p) { p.table({72, 20, 100, 300}); }, true},
      {"no characters in its cells", [](TablePage& p) { p.table({72, 100, 500, 400}, nullptr); }, false},
      {"fewer characters in its cells than turned ones loose inside it",
       [](TablePage& p) { p.table({72, 100, 500, 400}, u"ab")->looseChars = 3; }, false},
      {"as many in its cells as loose inside it", [](TablePage& p) { p.table({72, 100, 500, 400}, u"abc")->looseChars = 3; },
       true},
      // A cell 15 wide and 660 tall (over 0.75 of 842).
      {"a narrow tall cell in a table of 2 cells", [](TablePage& p) { p.grid({72, 100, 102, 760}, {2}); }, false},
      {"a narrow tall cell in a table of 6 cells", [](TablePage& p) { p.grid({72, 100, 162, 760}, {6}); }, true},
      // Short strokes (all of them, 16 with the one added) round an uneven grid of 5 cells.
      {"short strokes round an uneven grid with little text",
       [](TablePage& p) {
         p.grid({100, 100, 300, 200}, {2, 3}, u"ab");
         p.strokes({100, 100, 300, 200}, 15, 1);
       },
       false},
      {"long strokes round the uneven grid",
       [](TablePage& p) {
         p.grid({100, 100, 300, 200}, {2, 3}, u"ab");
         p.strokes({100, 100, 300, 200}, 15, 10);
       },
       true},
      {"short strokes round an even grid",
       [](TablePage& p) {
         p.grid({100, 100, 300, 200}, {3, 3}, u"ab");
         p.strokes({100, 100, 300, 200}, 15, 1);
       },
       true},
      {"short strokes round the uneven grid with 15 characters in it",
       [](TablePage& p) {
         p.grid({100, 100, 300, 200}, {2, 3}, u"abcdefghijklmno");
         p.strokes({100, 100, 300, 200}, 15, 1);
       },
       true},
      {"10 short strokes (11 counted) are too few",
       [](TablePage& p) {
         p.grid({100, 100, 300, 200}, {2, 3}, u"ab");
         p.strokes({100, 100, 300, 200}, 9, 1);
       },
       true},
      {"short strokes round an uneven grid over half the page",
       [](TablePage& p) {
         p.grid({20, 20, 575, 600}, {2, 3}, u"ab");
         p.strokes({20, 20, 575, 600}, 15, 1);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TablePage p;
    c.make(p);
    const size_t cells = p.page.cellPositions.size();
    p.page.dissolveDoubtfulTables();
    ASSERT_EQ(p.page.objectMap.size(), c.kept ? 1u : 0u);
    // A dissolved table gives its cells and their text back.
    size_t given = 0;
    for (const PositionedTD& e : p.page.cellPositions) given += (e.object->flags & 0x8000) != 0;
    EXPECT_EQ(given, c.kept ? 0u : cells);
    if (!c.kept) {
      for (const auto& [n, run] : p.page.runMap) EXPECT_FALSE(run->flags & 0x300);
    }
  }
}

// A table's counts come from its rows and cells afresh.
TEST(TableChecks, RefreshCountsRowsCellsAndCharacters) {
  TablePage p;
  CPDFTable* t = p.grid({100, 100, 400, 300}, {3, 1, 2}, u"abcd");
  t->cellCount = 99;
  t->refresh(&p.page);
  EXPECT_EQ(t->columnCount, 3);
  EXPECT_EQ(t->cellCount, 6);
  EXPECT_EQ(t->count1, 4);
  CPDFTable* one = p.table({100, 400, 200, 500}, u"xy");
  one->refresh(&p.page);
  EXPECT_EQ(one->columnCount, 1);
  EXPECT_EQ(one->cellCount, 1);
  EXPECT_EQ(one->count1, 2);
}

TEST(TableChecks, RuleReleaseLeavesThePathsDrawingIntact) {
  // Part flags: 0x100 taken as a rule, 0x1000 claimed by a text decoration.
  auto parts = [](CPDFGraphic& g) {
    std::vector<int32_t> f;
    for (int32_t i = 0; i < g.segmentCount(); ++i) f.push_back(g.segmentAt(i).flags);
    return f;
  };
  auto geometry = [](CPDFGraphic& g) {
    std::vector<float> v;
    for (int32_t i = 0; i < g.segmentCount(); ++i) {
      const PdfPathSegmentTD& s = g.segmentAt(i);
      v.insert(v.end(), {static_cast<float>(s.kind), s.x1, s.y1, s.x2, s.y2});
    }
    return v;
  };
  auto rule = [](TablePage& p, RectTD r, int32_t flags) {
    CPDFGraphic* g = p.graphic({seg(6, r.x1, r.y1), seg(1, r.x2, r.y1), seg(1, r.x2, r.y2)});
    for (int32_t i = 0; i < g->segmentCount(); ++i) g->segmentAt(i).flags = i == 0 ? 0 : flags;
    g->flags |= 0x100;
    return g;
  };
  {
    SCOPED_TRACE("a page without tables");
    TablePage p;
    CPDFGraphic* taken = rule(p, {100, 100, 300, 100}, 0x100);
    CPDFGraphic* claimed = rule(p, {100, 200, 300, 200}, 0x1000 | 0x100);
    const auto before = geometry(*taken);
    EXPECT_TRUE(p.page.releaseRuleParts());
    EXPECT_EQ(parts(*taken), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_FALSE(taken->flags & 0x100);
    EXPECT_EQ(parts(*claimed), (std::vector<int32_t>{0, 0x100, 0x100}));
    EXPECT_EQ(geometry(*taken), before);
  }
  {
    SCOPED_TRACE("a page with a table");
    TablePage p;
    p.table({100, 100, 400, 300});
    CPDFGraphic* inside = rule(p, {120, 150, 380, 150}, 0);
    CPDFGraphic* apart = rule(p, {100, 500, 400, 500}, 0x100);
    CPDFGraphic* across = rule(p, {50, 200, 450, 200}, 0x100);
    // A cell no table took gives its left side back from the decoration (the side
    // reaches out of the table, so the table neither holds it nor stands apart).
    CPDFCell* loose = p.cell({150, 250, 250, 350}, false);
    CPDFGraphic* side = rule(p, {150, 250, 150, 350}, 0x1000);
    loose->leftLink = RuleLinkTD{p.page.graphicCounter - 1, 1};
    loose->flags |= 0x1;
    const auto drawn = geometry(*apart);
    EXPECT_TRUE(p.page.releaseRuleParts());
    EXPECT_EQ(parts(*inside), (std::vector<int32_t>{0x100, 0x100, 0x100}));
    EXPECT_EQ(parts(*apart), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_FALSE(apart->flags & 0x100);
    EXPECT_EQ(parts(*across), (std::vector<int32_t>{0, 0x100, 0x100}));
    EXPECT_TRUE(across->flags & 0x100);
    EXPECT_EQ(side->segmentAt(1).flags, 0x100);
    EXPECT_EQ(geometry(*apart), drawn);
  }
  {
    SCOPED_TRACE("parts a graphic does not have");
    TablePage p;
    rule(p, {100, 100, 300, 100}, 0x1000);
    EXPECT_FALSE(p.page.releasePathPart(0, 3));
    EXPECT_FALSE(p.page.releasePathPart(-1, 0));
    EXPECT_FALSE(p.page.releaseClaimedPathPart(1, 0));
    EXPECT_TRUE(p.page.releasePathPart(0, 2));
  }
}

TEST(TableChecks, NestedObjectsAreMarked) {
  struct Case {
    const char* what;
    std::vector<RectTD> objects;
    int32_t balance;
    uint32_t options;
    std::vector<bool> nested;
  };
  const Case cases[] = {
      {"one inside the other", {{50, 50, 500, 400}, {100, 100, 200, 200}}, 0, 0, {false, true}},
      {"the outer after the inner", {{100, 100, 200, 200}, {50, 50, 500, 400}}, 0, 0, {true, false}},
      {"inside within 3.5", {{50, 50, 500, 400}, {46.5f, 100, 200, 403.5f}}, 0, 0, {false, true}},
      {"out by 3.7", {{50, 50, 500, 400}, {46.3f, 100, 200, 200}}, 0, 0, {false, false}},
      {"the same box twice: one of them", {{50, 50, 500, 400}, {50, 50, 500, 400}}, 0, 0, {true, false}},
      {"side by side", {{50, 50, 200, 400}, {220, 50, 500, 400}}, 0, 0, {false, false}},
      {"a vertical page: all", {{50, 50, 200, 400}, {220, 50, 500, 400}}, -10, 0, {true, true}},
      {"option 0x10: all", {{50, 50, 200, 400}, {220, 50, 500, 400}}, 0, 0x10, {true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TablePage p;
    p.page.directionBalance = c.balance;
    p.owner.options = c.options;
    for (const RectTD& r : c.objects) p.object(r);
    ASSERT_TRUE(p.page.markNestedObjects());
    std::vector<bool> nested;
    for (const auto& [n, o] : p.page.objectMap) nested.push_back((o->flags & 0x2000) != 0);
    EXPECT_EQ(nested, c.nested);
  }
  // Written objects take no part; an entry without an object fails before anything is
  // marked.
  TablePage p;
  p.object({50, 50, 500, 400})->flags |= 0x1000;
  p.object({100, 100, 200, 200});
  ASSERT_TRUE(p.page.markNestedObjects());
  EXPECT_FALSE(p.page.objectMap[1]->flags & 0x2000);
  p.object({120, 120, 150, 150});
  p.page.objectMap[9] = nullptr;
  EXPECT_FALSE(p.page.markNestedObjects());
  EXPECT_FALSE(p.page.objectMap[2]->flags & 0x2000);
}

}  // namespace table_checks_test
