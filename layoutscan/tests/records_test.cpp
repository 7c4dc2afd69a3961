// The records of the text work file as the reader of the record form reads them back:
// paragraph formats, text runs and gaps, cell definitions and contents, table rows on
// their column grid, and writers over streams that fail.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

#include "cell.h"
#include "fake_engine.h"
#include "graphic.h"
#include "layout_objects.h"
#include "line.h"
#include "page.h"
#include "record_reader.h"
#include "table_rows.h"

namespace {

using namespace LAYOUTSCAN;
using records::Record;

struct RecordPage {
  AnalyserTables tables;
  CPDFPage page;
  fake::FakeItems items;
  RecordPage() {
    page.owner = &tables;
    page.pageWidth = 595 * 20;
    page.pageHeight = 842 * 20;
    const float black[3] = {0, 0, 0};
    tables.colourIndexOf(black);
  }
  // A run of the page: text at (x, y) of the size, width 5 per character.
  CPDFText* run(const std::u16string& s, float x, float y, float size) {
    fake::TextSpec spec;
    spec.text = s;
    spec.x = x;
    spec.y = y;
    spec.size = size;
    spec.width = 5.0f * static_cast<float>(s.size());
    PdfItemTD item = items.text(spec);
    int32_t offset = 0;
    const float box[4] = {0, -200, 1000, 800};
    auto* t = new CPDFText(page.textCounter, item, offset, static_cast<int32_t>(2 * s.size()), box);
    t->prop.x = x;
    t->prop.y = y;
    t->prop.size = size;
    t->prop.width = spec.width;
    t->prop.box = RectTD{x, y - size, x + spec.width, y};
    t->prop.hScale = 100;
    t->prop.charSpacing = 0;
    page.runMap[page.textCounter++] = t;
    return t;
  }
  // A cell on the page's maps with the side flags.
  CPDFCell* cell(float l, float t, float r, float b, uint32_t flags = 0x20f) {
    auto* c = new CPDFCell(static_cast<int32_t>(page.cellNumbers.size()));
    c->box = CellBoxTD{t, b, l, r};
    c->top.position = t;
    c->bottom.position = b;
    c->left.position = l;
    c->right.position = r;
    c->top.style = c->bottom.style = c->left.style = c->right.style = 1;
    c->flags = flags;
    PositionedTD p;
    p.key = LineOrderEntry{t, l, 0, c->number};
    p.object = c;
    page.cellPositions.insert(p);
    page.cellNumbers[c->number] = p.key;
    return c;
  }
  // A graphic of the page stroked (or filled) in a colour; its number.
  int32_t graphic(float r, float g, float b, int paintOp = 9, float width = 1) {
    auto* gr = new CPDFGraphic();
    gr->path.paintOp = paintOp;
    gr->path.state.lineWidth = width;
    PdfColorTD& c = paintOp >= 13 ? gr->path.state.fill : gr->path.state.stroke;
    c.red = r;
    c.green = g;
    c.blue = b;
    const int32_t n = page.graphicCounter++;
    page.graphicMap[n] = gr;
    return n;
  }
  // A row of the cells, numbered n in the page's row map, measured.
  CPDFRow* row(int32_t n, std::vector<int32_t> cells) {
    auto* r = new CPDFRow;
    r->rowNumber = n;
    r->cells = std::move(cells);
    bool first = true;
    for (int32_t k : r->cells) {
      const CPDFCell* c = page.cellByNumber(k);
      if (first) r->rect = RectTD{c->cellLeft(), c->cellTop(), c->cellRight(), c->cellBottom()};
      first = false;
      r->rect.x1 = std::min(r->rect.x1, c->cellLeft());
      r->rect.x2 = std::max(r->rect.x2, c->cellRight());
      r->rect.y1 = std::min(r->rect.y1, c->cellTop());
      r->rect.y2 = std::max(r->rect.y2, c->cellBottom());
    }
    r->computeRowHeight(&page);
    page.rowMap[n] = r;
    return r;
  }
  CPDFTable* table(std::vector<int32_t> rows, RectTD box, uint32_t flags = 0) {
    auto* t = new CPDFTable;
    t->flags = flags;
    t->rect = box;
    for (int32_t r : rows) t->addEntry(r);
    t->rowCount = static_cast<int32_t>(rows.size());
    page.enterTable(t);
    page.tableWritten = t->number;
    return t;
  }
};

std::vector<Record> recordsOf(const std::ostringstream& out) {
  bool ok = false;
  std::vector<Record> r = records::readAll(out.str(), &ok);
  EXPECT_TRUE(ok);
  return r;
}

std::vector<int32_t> codesOf(const std::vector<Record>& recs) {
  std::vector<int32_t> v;
  for (const Record& r : recs) v.push_back(r.code);
  return v;
}

TEST(Records, ParagraphFormats) {
  RecordPage p;
  p.page.sectionLeftMargin = 1440;
  p.page.sectionRightMargin = 1440;
  p.page.sectionColumnCount = 1;
  p.page.bodyBox = RectTD{72, 72, 523, 770};
  struct Case {
    const char* what;
    float x0;
    int level;
    bool inCell, first;
    int lines;
    int32_t code, left, right, pitch;
  };
  // Paragraph 12 pt high, size 10, pitch -12, right edge at 400.
  const Case cases[] = {
      {"at 72 pt", 72, 0, false, false, 2, 0x1101, 0, 2360, -240},
      {"at 90 pt", 90, 0, false, false, 2, 0x1101, 360, 2360, -240},
      {"one line: no right indent", 90, 0, false, false, 1, 0x1101, 360, 0, -240},
      {"in a cell 3.9 right of its edge", 73.9f, 1, true, false, 2, 0x1501, 60, 2000, -240},
      {"first paragraph", 90, 0, false, true, 2, 0x1101, 0, 0, -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPDFPara para(0);
    para.rect = RectTD{c.x0, 100, 400, 124};
    para.charSize = 10;
    para.linePitch = -12;
    for (int i = 0; i < c.lines; ++i) para.lineNumbers.push_back(i);
    const RectTD cell{70, 90, 500, 130};
    std::ostringstream out;
    ASSERT_TRUE(para.writeFormat(out, p.page, nullptr, c.level, c.inCell ? &cell : nullptr, c.first));
    const std::vector<Record> r = recordsOf(out);
    ASSERT_EQ(codesOf(r), (std::vector<int32_t>{4, 20}));
    EXPECT_EQ(r[0].i32(0), c.code);
    EXPECT_EQ(r[0].i32(24), 200);
    EXPECT_EQ(r[0].i32(44), c.left);
    EXPECT_EQ(r[0].i32(48), c.right);
    EXPECT_EQ(r[0].i32(60), c.pitch);
    for (size_t off : {100, 104, 108, 112}) EXPECT_EQ(r[0].i32(off), 5);
    EXPECT_EQ(r[1].i32(0), static_cast<int32_t>(c.x0 * 20));
    EXPECT_EQ(r[1].i32(4), (100 - 12) * 20);
  }
  // Empty paragraphs: none for 0, one format and three ends for 3.
  std::ostringstream none, three;
  EXPECT_TRUE(CPDFPara::writeEmptyParagraphs(0, none));
  EXPECT_TRUE(none.str().empty());
  EXPECT_TRUE(CPDFPara::writeEmptyParagraphs(3, three));
  const std::vector<Record> r = recordsOf(three);
  ASSERT_EQ(codesOf(r), (std::vector<int32_t>{4, 10, 10, 10}));
  EXPECT_EQ(r[0].i32(20), 50);
  EXPECT_EQ(r[0].i32(24), 210);
  EXPECT_EQ(r[0].i32(60), -210);
}

TEST(Records, TextRunsAndGaps) {
  RecordPage p;
  auto formatOf = [&](CPDFText* t, float lineBase, float lineHeight) {
    std::ostringstream out;
    float edge = 0, runEnd = 0;
    uint8_t pending = 0;
    int32_t marks = 0;
    EXPECT_TRUE(t->writeTextRun(out, &p.page, edge, runEnd, pending, lineBase, nullptr, marks, lineHeight, nullptr, false));
    const std::vector<Record> r = recordsOf(out);
    EXPECT_EQ(codesOf(r), (std::vector<int32_t>{5, 6}));
    return r.empty() ? Record{} : r[0];
  };
  // Size 8 on a 12-point line, 5 above its base: raised by 8/3 points.
  Record f = formatOf(p.run(u"x", 100, 195, 8), 200, 12);
  EXPECT_EQ(f.i32(40), 53);
  EXPECT_EQ(f.i32(44), 0);
  // Sizes within 1 of the line: no raise.
  f = formatOf(p.run(u"x", 100, 198, 10), 200, 10);
  EXPECT_EQ(f.i32(40), 0);
  // Character spacing 1 at size 30 and 60.
  CPDFText* big = p.run(u"x", 100, 200, 30);
  big->prop.charSpacing = 1;
  EXPECT_EQ(formatOf(big, 200, 30).i32(48), 14);
  CPDFText* bigger = p.run(u"x", 100, 200, 60);
  bigger->prop.charSpacing = 1;
  EXPECT_EQ(formatOf(bigger, 200, 60).i32(48), 10);

  // Ten characters 40 points before the next run: (40 - 36) / 12 more spacing.
  CPDFText* ten = p.run(u"abcdefghij", 100, 200, 10);
  CPDFText* next = p.run(u"k", 190, 200, 10);
  ten->prop.box.x2 = 150;
  std::ostringstream out;
  float edge = 0, runEnd = 0;
  uint8_t pending = 0;
  int32_t marks = 0;
  ASSERT_TRUE(ten->writeTextRun(out, &p.page, edge, runEnd, pending, 200, nullptr, marks, 10, next, false));
  EXPECT_NEAR(ten->prop.charSpacing, 4.0f / 12 - 0.1f, 1e-4);
  EXPECT_FLOAT_EQ(runEnd, 150);
  // The next run 40 points on: the gap record first (one 36-point step and 80 twips).
  runEnd = 150;
  std::ostringstream gapOut;
  ASSERT_TRUE(next->writeTextRun(gapOut, &p.page, edge, runEnd, pending, 200, ten, marks, 10, nullptr, false));
  EXPECT_EQ(codesOf(recordsOf(gapOut)), (std::vector<int32_t>{5, 19, 5, 6}));
  EXPECT_EQ(recordsOf(gapOut)[0].i32(48), 80);

  // Gaps alone: 40 points, one step and 80 twips; 30 points, none and 600.
  for (auto [gap, steps, twips] : {std::tuple{40.f, 1, 80}, std::tuple{30.f, 0, 600}}) {
    std::ostringstream g;
    ASSERT_TRUE(writeGap(g, gap));
    const std::vector<Record> r = recordsOf(g);
    ASSERT_EQ(r.size(), static_cast<size_t>(1 + steps));
    EXPECT_EQ(r[0].i32(48), twips);
    EXPECT_EQ(r[0].i32(24), 200);
    if (steps) {
      EXPECT_EQ(r[1].code, 19);
    }
  }

  // Two list-mark characters pending in five: 4 bytes, a plain format, 6 bytes.
  CPDFText* listed = p.run(u"1. ab", 100, 200, 10);
  std::ostringstream m;
  int32_t two = 2;
  ASSERT_TRUE(listed->writeCharFormat(m, &p.page, 0, two, false));
  ASSERT_TRUE(listed->writeRunChars(m, &p.page, two, false));
  const std::vector<Record> r = recordsOf(m);
  ASSERT_EQ(codesOf(r), (std::vector<int32_t>{5, 6, 5, 6}));
  EXPECT_EQ(r[0].i32(0) & 0x1000, 0x1000);
  EXPECT_EQ(r[1].payload.size(), 4u);
  EXPECT_EQ(r[2].i32(0) & 0x1000, 0);
  EXPECT_EQ(r[1].ascii(), "1.");
  EXPECT_EQ(r[3].ascii(), " ab");
  EXPECT_EQ(two, 0);
  // Not a page: nothing.
  CPDFObj other;
  EXPECT_FALSE(listed->writeCharFormat(m, &other, 0, 0, false));
}

TEST(Records, CellDefinitionsAndContents) {
  RecordPage p;
  const int32_t red = p.graphic(1, 0, 0), black = p.graphic(0, 0, 0);
  auto definition = [&](CPDFCell* c) {
    std::ostringstream out;
    EXPECT_TRUE(c->writeDefinition(out, &p.page, false));
    std::vector<Record> r = recordsOf(out);
    EXPECT_EQ(r.size(), 1u);
    return r.empty() ? Record{} : r[0];
  };
  p.page.rowWritten = -1;
  // No rules: horizontal text, empty sides, the right edge less 20.
  Record d = definition(p.cell(100, 100, 200, 130, 0));
  EXPECT_EQ(d.i16(0), 0x100);
  EXPECT_EQ(d.i32(4), 200 * 20 - 20);
  for (size_t off = 8; off < 64; ++off) EXPECT_EQ(d.u8(off), 0) << off;
  // A top rule 3.5 above the top: flag 0x80 and an empty top.
  CPDFCell* apart = p.cell(200, 100, 300, 130);
  apart->top.position = 96.5f;
  d = definition(apart);
  EXPECT_EQ(d.i16(0), 0x180);
  EXPECT_EQ(d.u8(8), 0);
  EXPECT_EQ(d.u8(16), 1);
  // Four red sides; three black and one red: black on all four.
  const int32_t redIndex = [&] { const float c[3] = {1, 0, 0}; return p.tables.colourIndexOf(c); }();
  CPDFCell* allRed = p.cell(300, 100, 400, 130);
  allRed->leftLink.graphic = allRed->rightLink.graphic = allRed->topLink.graphic = allRed->bottomLink.graphic = red;
  d = definition(allRed);
  for (size_t off : {8, 16, 24, 32}) EXPECT_EQ(d.i16(off + 2), redIndex) << off;
  EXPECT_EQ(d.i32(12), 20);
  CPDFCell* mixed = p.cell(400, 100, 500, 130);
  mixed->leftLink.graphic = mixed->rightLink.graphic = mixed->topLink.graphic = black;
  mixed->bottomLink.graphic = red;
  d = definition(mixed);
  for (size_t off : {8, 16, 24, 32}) EXPECT_EQ(d.i16(off + 2), 0) << off;
  // Shading.
  CPDFCell* shaded = p.cell(100, 130, 200, 160, 0);
  shaded->shading = 5;
  d = definition(shaded);
  EXPECT_EQ(d.u8(56), 1);
  EXPECT_EQ(d.u8(57), 100);
  EXPECT_EQ(d.i16(58), 5);
  EXPECT_EQ(d.i16(60), 5);

  // A cell without paragraphs: the default block and the cell end.
  std::ostringstream empty;
  ASSERT_TRUE(shaded->writeContents(empty, &p.page, false));
  std::vector<Record> r = recordsOf(empty);
  ASSERT_EQ(codesOf(r), (std::vector<int32_t>{4, 8}));
  EXPECT_EQ(r[0].i32(0), 0x1501);
  EXPECT_EQ(r[0].i32(20), 1);

  // A paragraph 25 points below: two empty paragraphs, 4 points of space before kept.
  CPDFCell* filled = p.cell(200, 130, 300, 160);
  auto para = std::make_unique<CPDFPara>(0);
  para->rect = RectTD{203, 140, 250, 150};
  para->charSize = 10;
  para->spacingA = 25;
  para->lineNumbers = {0};
  const int32_t tag = 0, last = 1;
  auto line = std::make_unique<CPDFLine>(&tag, &last, LineDescriptorTD{});
  line->base = 150;
  line->height = 10;
  line->textIndices = {p.run(u"cell", 203, 150, 10)->index};
  CPDFPara* kept = para.get();
  filled->paragraphs[0] = std::move(para);
  filled->lines[0] = std::move(line);
  std::ostringstream content;
  ASSERT_TRUE(filled->writeContents(content, &p.page, false));
  r = recordsOf(content);
  ASSERT_EQ(codesOf(r), (std::vector<int32_t>{4, 10, 10, 4, 20, 5, 6, 10, 8}));
  EXPECT_FLOAT_EQ(kept->spacingA, 4);
  EXPECT_EQ(r[3].i32(0), 0x1501);
  EXPECT_EQ(r[3].i32(52), 80);
  EXPECT_EQ(r[6].ascii(), "cell");
}

TEST(Records, RowsOnTheColumnGrid) {
  RecordPage p;
  p.page.rowWritten = 0;
  // A 2 x 2 grid from 100 to 300: headers, two definitions, contents, row end each.
  {
    RecordPage g;
    g.cell(100, 100, 200, 130);
    g.cell(200, 100, 300, 130);
    g.cell(100, 130, 200, 160);
    g.cell(200, 130, 300, 160);
    g.row(0, {0, 1});
    g.row(1, {2, 3});
    CPDFTable* t = g.table({0, 1}, RectTD{100, 100, 300, 160});
    std::ostringstream out;
    ASSERT_TRUE(t->writeTable(out, &g.page, false));
    bool ok = false;
    const std::vector<records::RowRecords> rows = records::readRows(recordsOf(out), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
      EXPECT_EQ(row.columns(), 2);
      EXPECT_EQ(row.left(), 2000);
      EXPECT_EQ(row.height(), -static_cast<int32_t>(static_cast<CPDFRow*>(g.page.rowMap.at(0))->rowHeight * 20));
      EXPECT_EQ(row.rightEdges(), (std::vector<int32_t>{4000, 6000}));
    }
  }
  // The first cell 1.5 right of the table's left edge adds an empty column before it;
  // 1.0 does not.
  for (auto [shift, columns] : {std::pair{1.5f, 2}, std::pair{1.0f, 1}}) {
    RecordPage g;
    g.cell(100 + shift, 100, 300, 130);
    g.row(0, {0});
    CPDFTable* t = g.table({0}, RectTD{100, 100, 300, 130});
    g.page.rowWritten = 0;
    std::ostringstream out;
    ASSERT_TRUE(t->writeTable(out, &g.page, false));
    bool ok = false;
    const auto rows = records::readRows(recordsOf(out), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(static_cast<int>(rows[0].definitions.size()), columns) << shift;
    if (columns == 2) {
      EXPECT_EQ(rows[0].definitions[0].i16(0) & 0x80, 0x80);
      EXPECT_EQ(rows[0].rightEdges()[0], static_cast<int32_t>((100 + shift) * 20));
      EXPECT_EQ(codesOf(rows[0].contents[0]), (std::vector<int32_t>{4}));
    }
  }
  // A cell merged down from the row above: its right edge becomes a column of the lower
  // row, which is written with an empty column there.
  {
    RecordPage g;
    g.cell(100, 100, 200, 160);  // spans both rows
    g.cell(200, 100, 300, 130);
    g.cell(200, 130, 300, 160);
    g.row(0, {0, 1})->columnCount = 2;
    g.row(1, {2});
    CPDFTable* t = g.table({0, 1}, RectTD{100, 100, 300, 160});
    std::ostringstream out;
    ASSERT_TRUE(t->writeTable(out, &g.page, false));
    bool ok = false;
    const auto rows = records::readRows(recordsOf(out), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].columns(), 2);
    EXPECT_EQ(rows[1].rightEdges(), (std::vector<int32_t>{4000, 6000}));
  }
  // Boundaries: arriving as 30, 10, 20 they are kept in order; edges 4 apart are both
  // kept after the last cell (merge distance 3) but only the first inside (5).
  {
    RecordPage g;
    g.cell(0, 0, 230, 50);
    g.cell(5, 0, 210, 50);
    g.cell(10, 0, 220, 50);
    g.row(0, {0, 1, 2});
    g.cell(100, 20, 150, 40);
    CPDFRow* low = g.row(1, {3});
    low->cellsTop = 20;
    low->cellsBottom = 40;
    CPDFTable* t = g.table({0, 1}, RectTD{0, 0, 300, 50});
    std::vector<float> list;
    int32_t count = 0;
    low->collectTrailingSpanEdges(150, count, list, *t, g.page);
    EXPECT_EQ(list, (std::vector<float>{210, 220, 230}));
    EXPECT_EQ(count, 3);
    RecordPage h;
    h.cell(0, 0, 200, 50);
    h.cell(5, 0, 204, 50);
    h.row(0, {0, 1});
    h.cell(250, 20, 300, 40);
    CPDFRow* r = h.row(1, {2});
    r->rect = RectTD{0, 20, 300, 40};
    CPDFTable* ht = h.table({0, 1}, RectTD{0, 0, 300, 50});
    std::vector<float> trailing, inside;
    int32_t n1 = 0, n2 = 0;
    r->collectTrailingSpanEdges(100, n1, trailing, *ht, h.page);
    r->collectSpanEdges(0, 250, n2, inside, *ht, h.page, 0);
    EXPECT_EQ(trailing, (std::vector<float>{200, 204}));
    EXPECT_EQ(inside, (std::vector<float>{200}));
    // A last cell 3 left of the table's right edge: no trailing edges.
    RecordPage k;
    k.cell(0, 0, 200, 50);
    k.cell(0, 20, 297, 40);
    k.row(0, {0});
    CPDFRow* short1 = k.row(1, {1});
    k.table({0, 1}, RectTD{0, 0, 300, 50});
    k.page.rowWritten = 1;
    std::ostringstream out;
    ASSERT_TRUE(short1->writeRow(out, &k.page, false));
    EXPECT_EQ(records::readRows(recordsOf(out))[0].definitions.size(), 1u);
  }
  // A row without cells writes nothing; a table that is not on the page: false.
  CPDFRow none;
  p.table({}, RectTD{0, 0, 10, 10});
  std::ostringstream out;
  EXPECT_TRUE(none.writeRow(out, &p.page, false));
  EXPECT_TRUE(out.str().empty());
  p.page.tableWritten = 99;
  EXPECT_FALSE(none.writeRow(out, &p.page, false));
}

TEST(Records, CellTablesAndFailingStreams) {
  RecordPage p;
  p.cell(100, 100, 300, 140, 0x20f);
  p.cell(100, 140, 300, 170, 0x20f);
  CPDFTable* cells = p.table({0, 1}, RectTD{100, 100, 300, 170}, 0x800);
  std::ostringstream out;
  ASSERT_TRUE(cells->writeTable(out, &p.page, true));
  bool ok = false;
  const auto rows = records::readRows(recordsOf(out), &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].left(), 0);
  EXPECT_EQ(rows[0].height(), -(40 * 20 - 20));
  EXPECT_EQ(rows[0].columns(), 1);
  // Measured from the table's own left edge.
  EXPECT_EQ(rows[0].rightEdges(), (std::vector<int32_t>{4000}));

  // Every writer reports a stream that fails part-way, at every cut.
  const size_t total = out.str().size();
  for (size_t cut : {size_t{0}, size_t{5}, size_t{100}, total / 2, total - 1}) {
    SCOPED_TRACE(cut);
    records::FailingBuffer buf(cut);
    std::ostream bad(&buf);
    EXPECT_FALSE(cells->writeTable(bad, &p.page, true));
  }
  CPDFPara para(0);
  para.charSize = 10;
  for (size_t cut : {size_t{0}, size_t{8}, size_t{1000}, size_t{1420}}) {
    records::FailingBuffer buf(cut);
    std::ostream bad(&buf);
    EXPECT_FALSE(para.writeFormat(bad, p.page, nullptr, 0, nullptr, false)) << cut;
    EXPECT_FALSE(bad.good());
    records::FailingBuffer buf2(cut);
    std::ostream bad2(&buf2);
    EXPECT_FALSE(CPDFPara::writeEmptyParagraphs(2, bad2));
  }
  std::ofstream full("/dev/full", std::ios::binary);
  if (full.is_open()) {
    EXPECT_FALSE(para.writeFormat(full, p.page, nullptr, 0, nullptr, false));
    full.clear();
    EXPECT_FALSE(p.page.cellByNumber(0)->writeDefinition(full, &p.page, false));
    full.clear();
    EXPECT_FALSE(writeGap(full, 40));
  }
}

TEST(Records, HostileTables) {
  const auto start = std::chrono::steady_clock::now();
  // A 100 x 100 grid whose every other row lacks its first cell (a cell merged down from
  // above), and a table overlapping it on the same rows.
  RecordPage p;
  std::vector<int32_t> rowNumbers;
  for (int r = 0; r < 100; ++r) {
    std::vector<int32_t> cells;
    for (int k = (r % 2) ? 1 : 0; k < 100; ++k) {
      const float h = (k == 0) ? 20 : 10;
      cells.push_back(p.cell(50 + 5.0f * k, 50 + 10.0f * r, 55 + 5.0f * k, 50 + 10.0f * r + h)->number);
    }
    p.row(r, cells);
    rowNumbers.push_back(r);
  }
  CPDFTable* big = p.table(rowNumbers, RectTD{50, 50, 550, 1060});
  std::ostringstream out;
  ASSERT_TRUE(big->writeTable(out, &p.page, false));
  bool ok = false;
  const auto rows = records::readRows(records::readAll(out.str()), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(rows.size(), 100u);
  for (const auto& row : rows) EXPECT_EQ(row.definitions.size(), 100u);
  CPDFTable* overlapping = p.table({10, 11, 12}, RectTD{60, 150, 300, 180});
  std::ostringstream out2;
  EXPECT_TRUE(overlapping->writeTable(out2, &p.page, false));

  // One cell holding 10,000 runs on one line.
  RecordPage q;
  CPDFCell* crowded = q.cell(10, 10, 500, 40);
  auto para = std::make_unique<CPDFPara>(0);
  para->rect = RectTD{10, 10, 500, 40};
  para->charSize = 10;
  para->lineNumbers = {0};
  const int32_t tag = 0, last = 1;
  auto line = std::make_unique<CPDFLine>(&tag, &last, LineDescriptorTD{});
  line->base = 30;
  line->height = 10;
  for (int i = 0; i < 10000; ++i) line->textIndices.push_back(q.run(u"w", 10 + 0.04f * i, 30, 10)->index);
  crowded->paragraphs[0] = std::move(para);
  crowded->lines[0] = std::move(line);
  std::ostringstream out3;
  ASSERT_TRUE(crowded->writeContents(out3, &q.page, false));
  EXPECT_TRUE(records::readAll(out3.str(), &ok).size() > 10000);
  EXPECT_TRUE(ok);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
}

}  // namespace
