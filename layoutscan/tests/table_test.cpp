// Ruled tables from the cells of rule grids: rows, their tests, tables of rows and of
// stacked cells, the table checks, the reading order of the objects and runs placed into
// cells.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "cell.h"
#include "fake_engine.h"
#include "fptest/cpu_time.h"
#include "layout_objects.h"
#include "page.h"
#include "table_rows.h"

namespace {

using namespace LAYOUTSCAN;

RuleRecordTD ruleOf(float key, float from, float to) {
  RuleRecordTD r;
  r.key = key;
  r.from = from;
  r.to = to;
  r.thickness = 1;
  r.style = 1;
  return r;
}

struct Grid {
  AnalyserTables tables;
  CPDFPage page;
  std::vector<std::unique_ptr<CPDFCell>> unfiled;
  Grid() {
    page.owner = &tables;
    page.pageWidth = 595 * 20;
    page.pageHeight = 842 * 20;
  }
  // A ruled grid: columns at xs, rows at ys.
  void grid(const std::vector<float>& xs, const std::vector<float>& ys) {
    for (float x : xs) page.verticalRules.insert(ruleOf(x, ys.front(), ys.back()));
    for (float y : ys) page.horizontalRules.insert(ruleOf(y, xs.front(), xs.back()));
  }
  // The cells of the grid, numbered, as the table pass leaves them before tables.
  void cells() {
    page.findGridCells();
    page.cellNumbers.clear();
    int32_t n = 0;
    for (PositionedTD& p : page.cellPositions) {
      static_cast<CPDFCell*>(p.object)->number = n;
      p.key.payload = n;
      page.cellNumbers[n++] = p.key;
    }
  }
  std::vector<CPDFTable*> tablesMade() {
    std::vector<CPDFTable*> v;
    for (auto& [n, o] : page.objectMap)
      if (auto* t = dynamic_cast<CPDFTable*>(o)) v.push_back(t);
    return v;
  }
  CPDFRow* row(int32_t n) { return static_cast<CPDFRow*>(page.rowMap.at(n)); }
  // A cell of the given box straight into the maps.
  CPDFCell* cell(RectTD b, uint32_t flags = 0x20f) {
    auto* c = new CPDFCell(static_cast<int32_t>(page.cellNumbers.size()));
    c->box = CellBoxTD{b.y1, b.y2, b.x1, b.x2};
    c->flags = flags;
    PositionedTD p;
    p.key = LineOrderEntry{b.y1, b.x1, 0, c->number};
    p.object = c;
    // A cell on the key of another (nested cells) stays the test's.
    if (!page.cellPositions.insert(p).second) unfiled.emplace_back(c);
    page.cellNumbers[c->number] = p.key;
    return c;
  }
};

TEST(TableRows, TwoByTwoGridGivesTwoRows) {
  Grid g;
  CPDFTable none;
  EXPECT_TRUE(none.build(&g.page));
  EXPECT_TRUE(g.page.rowMap.empty());
  g.grid({100, 200, 300}, {100, 130, 160});
  g.cells();
  ASSERT_EQ(g.page.cellPositions.size(), 4u);
  CPDFTable t;
  ASSERT_TRUE(t.build(&g.page));
  ASSERT_EQ(g.page.rowMap.size(), 2u);
  EXPECT_EQ(g.row(0)->cells, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(g.row(1)->cells, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(g.row(0)->rowNumber, 0);
  EXPECT_EQ(g.row(1)->rowNumber, 1);
  EXPECT_FLOAT_EQ(g.row(1)->rect.y1, 130);
  EXPECT_FLOAT_EQ(g.row(1)->rect.x2, 300);
  for (const PositionedTD& p : g.page.cellPositions) EXPECT_TRUE(p.object->flags & 0x200);
  // Not a page: no rows.
  CPDFObj other;
  EXPECT_FALSE(t.build(&other));
}

TEST(TableRows, RowTests) {
  Grid g;
  CPDFCell* b = g.cell({100, 0, 150, 30});
  // Tops 2.2 apart share no row; 2.1 do.
  for (float dy : {2.2f, 2.1f}) {
    CPDFCell a(9);
    a.box = CellBoxTD{dy, 30, 150, 200};
    CPDFRow r;
    EXPECT_EQ(r.acceptsCell(a, *b, nullptr), dy < 2.15f) << dy;
  }
  // An x0 of 0.5 counts as unset and takes the next left, even a larger one.
  CPDFRow r;
  r.rect.x1 = 0.5f;
  CPDFCell a(9);
  a.box = CellBoxTD{0, 30, 150, 200};
  ASSERT_TRUE(r.acceptsCell(a, *b, nullptr));
  EXPECT_FLOAT_EQ(r.rect.x1, 100);
  EXPECT_FLOAT_EQ(r.rect.x2, 200);
  // An empty row: height y1 - y0 - 0.6, not framed, lines up, gives back nothing.
  CPDFRow empty;
  empty.rect = RectTD{0, 10, 50, 40};
  empty.computeRowHeight(&g.page);
  EXPECT_NEAR(empty.rowHeight, 29.4f, 1e-4);
  EXPECT_FALSE(empty.isFramedRow(&g.page));
  EXPECT_TRUE(empty.cellsLineUp(&g.page, true));
  // Allowance 4 (a common band under 40): a top 3.9 below lines up, 4.1 not.
  for (float dy : {3.9f, 4.1f}) {
    Grid h;
    CPDFCell* first = h.cell({100, 100, 150, 130});
    CPDFCell* second = h.cell({150, 100 + dy, 200, 130});
    CPDFRow row;
    row.cells = {first->number, second->number};
    row.rect = RectTD{100, 100, 200, 130};
    row.computeRowHeight(&h.page);
    EXPECT_FLOAT_EQ(row.cellsTop, 100 + dy > 102 ? 100 + dy : 100);
    row.cellsTop = 100;  // the band as a row of both would see it
    EXPECT_EQ(row.cellsLineUp(&h.page, false), dy < 4) << dy;
    // Framed: ruled on all four sides; released cells get 0x8000.
    EXPECT_TRUE(row.isFramedRow(&h.page));
    row.releaseCells(&h.page);
    EXPECT_EQ(first->flags & 0x8200, 0x8000u);
  }
}

TEST(Tables, GridsBecomeTables) {
  // 3 x 3 boxes: one table of three rows and three columns.
  Grid g;
  g.page.textCounter = 1;
  g.grid({100, 200, 300, 400}, {100, 130, 160, 190});
  ASSERT_TRUE(g.page.prepareRuledTables());
  auto t = g.tablesMade();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->rowCount, 3);
  EXPECT_EQ(t[0]->columnCount, 3);
  EXPECT_FLOAT_EQ(t[0]->rect.x1, 100);
  EXPECT_FLOAT_EQ(t[0]->rect.y2, 190);
  EXPECT_EQ(g.page.tableRects.size(), 1u);
  // Without text on the page the table pass makes no tables.
  Grid bare;
  bare.grid({100, 200, 300}, {100, 130, 160});
  bare.page.prepareRuledTables();
  EXPECT_TRUE(bare.tablesMade().empty());
}

TEST(Tables, RowsJoinOnlyWithoutGaps) {
  // Three rows stacked, and a fourth 3 points lower. (Drawn as rules, the cell search
  // would close the fourth row's cells from the third row's bottom rule.)
  Grid g;
  for (float y : {100.f, 130.f, 160.f, 193.f})
    for (float x : {100.f, 200.f}) g.cell({x, y, x + 100, y + 30}, 0xf);
  ASSERT_TRUE(g.page.assembleTables());
  auto t = g.tablesMade();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0]->rowCount, 3);
  EXPECT_EQ(t[1]->rowCount, 1);
  EXPECT_FLOAT_EQ(t[1]->rect.y1, 193);
  EXPECT_EQ(t[0]->number, 0);
  EXPECT_EQ(t[1]->number, 1);

  // Two single boxes of one extent, one above the other: no table; both given back.
  Grid boxes;
  boxes.cell({100, 100, 300, 130}, 0xf);
  boxes.cell({100, 130.5f, 300, 160}, 0xf);
  ASSERT_EQ(boxes.page.cellPositions.size(), 2u);
  ASSERT_TRUE(boxes.page.assembleTables());
  EXPECT_TRUE(boxes.tablesMade().empty());
  for (const PositionedTD& p : boxes.page.cellPositions) EXPECT_TRUE(p.object->flags & 0x8000);
}

TEST(Tables, StackedCellsMakeOneColumnTables) {
  Grid g;
  for (float y : {100.f, 130.f, 160.f}) g.cell({100, y, 300, y + 30}, 0xf);
  g.cell({400, 100, 450, 130}, 0xf);             // alone: no column
  g.cell({100, 300, 300, 330}, 0x800f);          // given back: left alone
  ASSERT_TRUE(g.page.tablesFromCellColumns());
  auto t = g.tablesMade();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_TRUE(t[0]->flags & 0x800);
  EXPECT_EQ(t[0]->entries, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(t[0]->rowCount, 3);
  EXPECT_EQ(t[0]->columnCount, 1);
  EXPECT_FLOAT_EQ(t[0]->rect.y2, 190);
}

TEST(Tables, TableChecks) {
  // With nine tables on the page a one-row, two-column table of cells is none.
  for (int tables : {9, 8}) {
    Grid g;
    CPDFTable t;
    t.flags |= 0x800;
    t.entries = {0, 1};
    t.rowCount = 1;
    t.columnCount = 2;
    EXPECT_EQ(t.isTable(&g.page, tables), tables < 9) << tables;
  }
  // A 2 x 2 table is rejected beside more than eight tables: 2 - 1 edges gaps < 4 < 6.
  for (int tables : {9, 1}) {
    Grid g;
    g.grid({100, 200, 300}, {100, 130, 160});
    g.cells();
    CPDFTable rows;
    ASSERT_TRUE(rows.build(&g.page));
    CPDFTable t;
    t.entries = {0, 1};
    t.rowCount = 2;
    t.columnCount = 2;
    t.rect = RectTD{100, 100, 300, 160};
    // Tables narrower than the page with many column edges are no tables either: here
    // the edges are 3, not above 2 x 2.
    EXPECT_EQ(t.isTable(&g.page, tables), tables < 9) << tables;
    t.countCellsAndChars(&g.page);
    EXPECT_EQ(t.cellCount, 4);
    t.dissolve(&g.page);
    for (const PositionedTD& p : g.page.cellPositions) EXPECT_EQ(p.object->flags & 0x8200, 0x8000u);
    EXPECT_TRUE(g.row(0)->flags & 0x8000);
  }
  CPDFTable empty;
  Grid g;
  EXPECT_FALSE(empty.isTable(&g.page, 0));
}

TEST(Tables, ObjectsInReadingOrder) {
  Grid g;
  g.grid({300, 400, 500}, {100, 130, 160});  // right, same top as the left one
  g.grid({100, 200, 250}, {100, 130, 160});
  g.cells();
  ASSERT_TRUE(g.page.assembleTables());
  auto t = g.tablesMade();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_FLOAT_EQ(g.page.objectMap.at(0)->rect.x1, 100);
  EXPECT_FLOAT_EQ(g.page.objectMap.at(1)->rect.x1, 300);
}

TEST(Tables, RunsIntoCells) {
  struct RunCase {
    RectTD box;
    int cell;     // index into the cells below, -1 none
  } cases[] = {
      {{110, 105, 140, 115}, 1},   // inside both: the smaller
      {{200, 105, 240, 115}, 0},   // only in the outer
      {{96, 105, 101, 115}, 1},    // inner left 97: just left of the cells' left
      {{290, 105, 340, 115}, -1},  // inner left 300: on the right edge
      {{110, 40, 140, 50}, -1},    // above the body
      {{410, 105, 440, 115}, -1},  // in a cell that is no table cell
      {{510, 105, 540, 115}, -1},  // in a cell given back
  };
  for (const RunCase& c : cases) {
    Grid g;
    std::vector<CPDFCell*> cells{g.cell({100, 100, 300, 160}), g.cell({100, 100, 150, 130}),
                                 g.cell({400, 100, 450, 130}, 0xf), g.cell({500, 100, 550, 130}, 0x820f)};
    std::multimap<float, CPDFCell*> bySize;
    for (CPDFCell* cell : cells) bySize.emplace((cell->cellRight() - cell->cellLeft()) * (cell->cellBottom() - cell->cellTop()), cell);
    auto* body = new CPDFTable;
    body->rect = RectTD{100, 100, 550, 160};
    g.page.objectMap[0] = body;
    fake::FakeItems items;
    fake::TextSpec s{u"run"};
    s.x = c.box.x1;
    s.y = c.box.y2;
    PdfItemTD item = items.text(s);
    int32_t off = 0;
    const float nobox[4] = {};
    CPDFText run(0, item, off, item.body.text.text.length, nobox);
    run.prop.box = c.box;
    const bool placed = g.page.attachRunToCell(&run, 7, bySize);
    EXPECT_EQ(placed, c.cell >= 0) << c.box.x1 << " " << c.box.y1;
    if (c.cell >= 0) {
      EXPECT_EQ(cells[static_cast<size_t>(c.cell)]->runs, (std::deque<int32_t>{7}));
      EXPECT_TRUE(run.flags & 0x100);
    }
  }
  // Two runs of one origin both get places; vertical runs key by (-x, y).
  Grid g;
  CPDFCell* c = g.cell({100, 100, 300, 160});
  std::multimap<float, CPDFCell*> one{{1, c}};
  auto* body = new CPDFTable;
  body->rect = RectTD{100, 100, 300, 160};
  g.page.objectMap[0] = body;
  fake::FakeItems items;
  std::vector<std::unique_ptr<CPDFText>> runs;
  for (int k = 0; k < 3; ++k) {
    fake::TextSpec s{u"x"};
    s.x = 150;
    s.y = 120;
    s.vertical = k == 2;
    PdfItemTD item = items.text(s);
    int32_t off = 0;
    const float nobox[4] = {};
    runs.push_back(std::make_unique<CPDFText>(k, item, off, item.body.text.text.length, nobox));
    runs.back()->prop.box = RectTD{150, 110, 160, 120};
    runs.back()->prop.vertical = k == 2 ? 1 : 0;
  }
  ASSERT_TRUE(g.page.attachRunToCell(runs[0].get(), 0, one));
  ASSERT_TRUE(g.page.attachRunToCell(runs[1].get(), 1, one));
  EXPECT_EQ(c->runPositions.size(), 2u);
  EXPECT_FLOAT_EQ(c->runPositions[1].runKey, 150.5f);
  c->directionBalance = -5;
  ASSERT_TRUE(g.page.attachRunToCell(runs[2].get(), 2, one));
  EXPECT_EQ(c->runPositions.size(), 3u);
  EXPECT_FLOAT_EQ(c->runPositions[0].lineKey, -150);
}

TEST(Tables, FramesFromDissolvedObjects) {
  auto table = [](CPDFPage& page, RectTD box) {
    auto* t = new CPDFTable;  // no rows: no table, dissolved
    t->rect = box;
    page.objectMap[static_cast<int32_t>(page.objectMap.size())] = t;
  };
  // A column of small tables edge to edge (gaps under 6, one left edge): one frame.
  Grid g;
  table(g.page, {100, 100, 200, 130});
  table(g.page, {100, 134, 200, 160});
  table(g.page, {100, 165, 180, 190});
  table(g.page, {300, 100, 700, 130});  // 400 wide: dissolved without a frame
  g.page.gatherObjectFrames(0, true);
  EXPECT_TRUE(g.page.objectMap.empty());
  ASSERT_EQ(g.page.presetFrames.size(), 1u);
  const PresetFrameTD& f = g.page.presetFrames[0];
  EXPECT_FLOAT_EQ(f.x0, 100);
  EXPECT_FLOAT_EQ(f.y0, 100);
  EXPECT_FLOAT_EQ(f.x1, 200);
  EXPECT_FLOAT_EQ(f.y1, 190);
  EXPECT_EQ(f.kind, 1);
  EXPECT_EQ(f.origin, 2);

  // Sixteen objects: all set aside and dissolved, valid or not; without framing no frame.
  Grid many;
  for (int k = 0; k < 16; ++k) {
    auto* p = new CPDFPara(k);
    p->rect = RectTD{100, 100.f + 20 * k, 200, 110.f + 20 * k};
    many.page.objectMap[k] = p;
  }
  many.page.gatherObjectFrames(0, false);
  EXPECT_TRUE(many.page.objectMap.empty());
  EXPECT_TRUE(many.page.presetFrames.empty());

  // A paragraph edge to edge with an earlier frame joins it only when that frame is
  // among those the call looks at.
  for (size_t first : {0u, 1u}) {
    Grid e;
    e.page.presetFrames.push_back(PresetFrameTD{100, 100, 200, 130, 1, 2});
    auto* p = new CPDFPara(0);
    p->rect = RectTD{100, 131, 200, 160};
    e.page.objectMap[0] = p;
    e.page.gatherObjectFrames(first, true);
    EXPECT_EQ(e.page.objectMap.size(), first == 0 ? 0u : 1u) << first;
    EXPECT_FLOAT_EQ(e.page.presetFrames[0].y1, first == 0 ? 160 : 130) << first;
  }
}

TEST(Tables, HostileGrids) {
  struct Case {
    int n;
    float step;
  } cases[] = {{200, 8}, {300, 1}};  // 40,000 cells; squares of 1 (no cells)
  for (const Case& c : cases) {
    Grid g;
    g.page.textCounter = 1;
    std::vector<float> xs, ys;
    for (int i = 0; i <= c.n; ++i) {
      xs.push_back(20 + c.step * static_cast<float>(i));
      ys.push_back(20 + c.step * static_cast<float>(i));
    }
    g.grid(xs, ys);
    const double t0 = fptest::CpuSeconds();
    g.cells();
    const double t1 = fptest::CpuSeconds();
    EXPECT_TRUE(g.page.assembleTables());
    const double t2 = fptest::CpuSeconds();
    // The cell search takes most of it (about 13 s for 40,000 cells); the tables little.
    EXPECT_LT(t2 - t1, 5 * fptest::kSanitizerSlowdown) << c.n;
    EXPECT_LT(t2 - t0, 120 * fptest::kSanitizerSlowdown) << c.n;
    for (CPDFTable* t : g.tablesMade()) {
      EXPECT_GE(t->rowCount, 1);
      EXPECT_LE(t->rect.x2, 20 + c.step * static_cast<float>(c.n) + 1);
    }
  }
}

}  // namespace
