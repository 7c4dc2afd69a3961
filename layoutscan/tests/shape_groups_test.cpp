// Shape groups: figure runs of graphics, groups from preset frames and figure blocks,
// small tables taken into groups, merging and regrouping, the texts and images groups
// take in, and run preparation with its cell size index.
#include <gtest/gtest.h>

#include <vector>

#include "cell.h"
#include "fake_engine.h"
#include "fptest/cpu_time.h"
#include "graphic.h"
#include "layout_objects.h"
#include "page.h"

namespace {

using namespace LAYOUTSCAN;
using fake::seg;

struct GroupPage {
  AnalyserTables tables;
  CPDFPage page;
  fake::FakeItems items;
  int32_t order = 0;
  GroupPage() {
    page.owner = &tables;
    page.pageWidth = 595 * 20;
    page.pageHeight = 842 * 20;
  }
  // A stroke from (x0, y0) to (x1, y1), drawn next.
  void stroke(float x0, float y0, float x1, float y1, int paintOp = 9) {
    PdfItemTD item = items.path({seg(6, x0, y0), seg(1, x1, y1)}, paintOp);
    item.body.path.itemNumber = order++;
    page.addItem(item);
  }
  void box(float x0, float y0, float x1, float y1, int paintOp = 9) {
    PdfItemTD item = items.path({seg(2, x0, y0, x1, y1)}, paintOp);
    item.body.path.itemNumber = order++;
    page.addItem(item);
  }
  // A run of size 10 with the box given, drawn next.
  CPDFText* text(const std::u16string& s, RectTD box, float size = 10) {
    fake::TextSpec spec;
    spec.text = s;
    spec.x = box.x1;
    spec.y = box.y2;
    spec.size = size;
    spec.width = box.x2 - box.x1;
    PdfItemTD item = items.text(spec);
    int32_t offset = 0;
    const float fb[4] = {0, -200, 1000, 800};
    const int32_t n = page.textCounter++;
    auto* t = new CPDFText(n, item, offset, static_cast<int32_t>(2 * s.size()), fb);
    t->prop.box = box;
    t->prop.size = size;
    t->prop.x = box.x1;
    t->prop.y = box.y2;
    t->itemNumber = order++;
    t->flags = 0;
    page.runMap[n] = t;
    page.drawOrder.emplace(t->itemNumber, t);
    return t;
  }
  ShapeGroupTD group(RectTD box, int items, int origin = 0, int kind = 0) {
    ShapeGroupTD g;
    g.box = box;
    g.origin = origin;
    g.kind = kind;
    for (int i = 0; i < items; ++i) g.items.emplace_back(21, i);
    return g;
  }
  size_t graphicItems(const ShapeGroupTD& g) {
    size_t n = 0;
    for (const KeyedListTD& k : g.items) n += k.kind == 21;
    return n;
  }
};

TEST(ShapeGroups, FigureRuns) {
  // Twenty short strokes side by side: a figure.
  {
    GroupPage p;
    for (int i = 0; i < 20; ++i) p.stroke(100 + 3.0f * i, 100, 101 + 3.0f * i, 102);
    auto start = p.page.graphicMap.begin(), end = start;
    int32_t bridges = 0, fill = 0;
    EXPECT_TRUE(p.page.findFigureRun(start, end, bridges, fill));
    EXPECT_TRUE(end == p.page.graphicMap.end());
  }
  // Mostly long lines over less than 60% of the page: not a figure.
  {
    GroupPage p;
    for (int i = 0; i < 20; ++i) p.stroke(100, 100 + 5.0f * i, 200, 100 + 5.0f * i);
    auto start = p.page.graphicMap.begin(), end = start;
    int32_t bridges = 0, fill = 0;
    EXPECT_FALSE(p.page.findFigureRun(start, end, bridges, fill));
  }
  // A fill of two rectangle parts ends the run before it with the rectangle-fill mark.
  {
    GroupPage p;
    for (int i = 0; i < 4; ++i) p.stroke(100 + 3.0f * i, 100, 101 + 3.0f * i, 102);
    PdfItemTD pair = p.items.path({seg(2, 100, 110, 150, 130), seg(2, 100, 110, 150, 130)}, 13);
    pair.body.path.itemNumber = p.order++;
    p.page.addItem(pair);
    auto start = p.page.graphicMap.begin(), end = start;
    int32_t bridges = 0, fill = 0;
    p.page.findFigureRun(start, end, bridges, fill);
    EXPECT_EQ(fill, 1);
    EXPECT_EQ(std::distance(p.page.graphicMap.begin(), end), 4);
  }
}

TEST(ShapeGroups, Building) {
  {
    GroupPage p;
    p.page.buildShapeGroups();
    EXPECT_TRUE(p.page.shapeGroups.empty());
  }
  // A logo of 200 small paths is one group.
  {
    GroupPage p;
    for (int i = 0; i < 200; ++i) p.stroke(300 + (i % 20) * 2.0f, 300 + (i / 20) * 2.0f, 301 + (i % 20) * 2.0f, 301 + (i / 20) * 2.0f);
    p.page.buildShapeGroups();
    ASSERT_EQ(p.page.shapeGroups.size(), 1u);
    EXPECT_EQ(p.graphicItems(p.page.shapeGroups.at(0)), 200u);
  }
  // A graphic inside two preset frames joins the first.
  {
    GroupPage p;
    p.page.presetFrames = {{50, 50, 300, 300, 1, 1}, {90, 90, 260, 260, 1, 1}};
    p.box(100, 100, 200, 200);
    p.page.buildShapeGroups();
    ASSERT_EQ(p.page.shapeGroups.size(), 1u);
    EXPECT_FLOAT_EQ(p.page.shapeGroups.at(0).box.x1, 50);
    EXPECT_TRUE(p.page.graphicMap.at(0)->flags & 0x4000);
  }
  // A figure inside a paragraph's box makes no group.
  {
    GroupPage p;
    for (int i = 0; i < 20; ++i) p.stroke(100 + 3.0f * i, 100, 101 + 3.0f * i, 102);
    auto* para = new CPDFPara(0);
    para->rect = {90, 90, 300, 120};
    p.page.objectMap[0] = para;
    p.page.buildShapeGroups();
    EXPECT_TRUE(p.page.shapeGroups.empty());
    EXPECT_FALSE(p.page.graphicMap.at(0)->flags & 0x800);
  }
}

TEST(ShapeGroups, TablesMergingRegrouping) {
  // A 220 x 220 group takes a table lying on it; 221 x 220 and 353 wide do not.
  for (auto [w, h, taken] : {std::tuple{220.f, 220.f, true}, std::tuple{221.f, 220.f, false}, std::tuple{353.f, 100.f, false}}) {
    GroupPage p;
    p.page.shapeGroups[0] = p.group({100, 100, 100 + w, 100 + h}, 4);
    auto* t = new CPDFTable;
    t->rect = {110, 110, 200, 150};
    p.page.enterTable(t);
    auto* other = new CPDFPara(0);
    other->rect = {400, 700, 500, 720};
    p.page.objectMap[p.page.objectCounter++] = other;
    p.page.buildShapeGroups();
    EXPECT_EQ(p.page.objectMap.size(), taken ? 1u : 2u) << w << " x " << h;
  }
  // Groups 10 apart down, overlapping across, merge; 24 apart they do not.
  for (auto [gap, groups] : {std::pair{10.f, 1u}, std::pair{24.f, 2u}}) {
    GroupPage p;
    p.page.shapeGroups[0] = p.group({100, 100, 200, 200}, 1);
    p.page.shapeGroups[1] = p.group({150, 200 + gap, 250, 300}, 1);
    p.page.mergeShapeGroups();
    EXPECT_EQ(p.page.shapeGroups.size(), groups) << gap;
  }
  // Widening a group made from a dissolved object.
  GroupPage p;
  p.page.shapeGroups[0] = p.group({100, 100, 200, 200}, 1, 2, 1);
  p.page.regroupShapeGraphics(true);
  const RectTD& b = p.page.shapeGroups.at(0).box;
  EXPECT_EQ((std::vector<float>{b.x1, b.y1, b.x2, b.y2}), (std::vector<float>{75, 95, 200, 225}));
  // A loose graphic touching a group's bottom edge joins it; one far away does not.
  GroupPage q;
  q.page.shapeGroups[0] = q.group({100, 100, 200, 200}, 0);
  q.box(120, 190, 180, 230);
  q.box(400, 400, 450, 450);
  q.page.regroupShapeGraphics(false);
  EXPECT_EQ(q.graphicItems(q.page.shapeGroups.at(0)), 1u);
  EXPECT_FLOAT_EQ(q.page.shapeGroups.at(0).box.y2, 230);
}

TEST(ShapeGroups, TextsAndImages) {
  // A three-character label inside a 100 x 60 box group of four items is attached; with
  // three items it is not.
  for (int items : {4, 3}) {
    GroupPage p;
    p.page.shapeGroups[0] = p.group({100, 100, 200, 160}, items);
    CPDFText* t = p.text(u"abc", {130, 120, 150, 130});
    p.page.attachGroupTexts();
    EXPECT_EQ((t->flags & 0x400) != 0, items == 4) << items;
  }
  // Thirteen full-size characters are not attached, thirteen narrow ones are.
  for (int narrow : {0, 13}) {
    GroupPage p;
    p.page.shapeGroups[0] = p.group({100, 100, 300, 160}, 4);
    CPDFText* t = p.text(u"abcdefghijklm", {110, 120, 200, 130});
    t->count3 = narrow;
    p.page.attachGroupTexts();
    EXPECT_EQ((t->flags & 0x400) != 0, narrow > 0) << narrow;
  }
  // A word in two runs: the second half follows the first, which was too long.
  {
    GroupPage p;
    p.page.shapeGroups[0] = p.group({100, 100, 300, 160}, 4);
    CPDFText* a = p.text(u"abcdefghijklmn", {110, 120, 200, 130});
    CPDFText* b = p.text(u"op", {200, 120, 210, 130});
    a->count3 = 0;  // drawn at full width
    p.page.attachGroupTexts();
    EXPECT_FALSE(a->flags & 0x400);
    EXPECT_FALSE(b->flags & 0x400);
  }
  // A JPEG inside a framed drawing of five graphics joins it; beside a drawing of three
  // it does not. A PNG over the JPEG is drawn just before it; a turned image never joins.
  for (int graphics : {5, 3}) {
    GroupPage p;
    p.page.shapeGroups[0] = p.group({100, 100, 300, 300}, graphics);
    PdfImageTD jpeg;
    jpeg.kind = 2;
    jpeg.itemNumber = 40;
    jpeg.x = 120;
    jpeg.y = 250;
    const float m[6] = {100, 0, 0, 100, 120, 150};
    std::copy(m, m + 6, jpeg.matrix);
    p.page.imageRecords[0] = jpeg;
    PdfImageTD png = jpeg;
    png.kind = 3;
    png.itemNumber = 41;
    p.page.imageRecords[1] = png;
    PdfImageTD turned = jpeg;
    turned.matrix[0] = 0;
    turned.matrix[1] = 100;
    p.page.imageRecords[2] = turned;
    p.page.attachGroupImages();
    const auto& items = p.page.shapeGroups.at(0).items;
    const bool joined = std::any_of(items.begin(), items.end(), [](const KeyedListTD& k) { return k.kind == 11; });
    EXPECT_EQ(joined, graphics == 5);
    EXPECT_EQ(p.page.usedImages.count(2), 0u);
    if (graphics == 5) { EXPECT_EQ(p.page.imageRecords.at(1).itemNumber, 39); }
  }
  // A 30-point heading inside a preset frame of origin 1 goes into its group; inside a
  // frame of origin 0 it does not. A run continuing one that stayed out stays out too.
  for (int origin : {1, 0}) {
    GroupPage p;
    p.page.presetFrames = {{50, 50, 400, 200, 1, origin}};
    CPDFText* heading = p.text(u"Title", {60, 60, 200, 90}, 30);
    CPDFText* rest = p.text(u"s", {200, 60, 215, 90}, 30);
    p.page.attachFrameTexts();
    ASSERT_EQ(p.page.shapeGroups.size(), 1u);
    EXPECT_EQ((heading->flags & 0x400) != 0, origin == 1);
    EXPECT_EQ((rest->flags & 0x400) != 0, origin == 1);
  }
}

TEST(ShapeGroups, RunPreparation) {
  // Runs but no cells: nothing is placed. Two cells of 100 x 20 both enter the index; a
  // run goes into the one holding it, the same on every call.
  for (int pass = 0; pass < 2; ++pass) {
    GroupPage p;
    CPDFText* t = p.text(u"cell", {110, 105, 140, 115});
    t->prop.angle = 0;
    p.page.prepareRuns(false);
    EXPECT_FALSE(t->flags & 0x100);
    for (float x : {100.f, 200.f}) {
      auto* c = new CPDFCell(static_cast<int32_t>(p.page.cellNumbers.size()));
      c->box = CellBoxTD{100, 120, x, x + 100};
      c->flags = 0x20f;
      PositionedTD pos;
      pos.key = LineOrderEntry{100, x, 0, c->number};
      pos.object = c;
      p.page.cellPositions.insert(pos);
      p.page.cellNumbers[c->number] = pos.key;
    }
    auto* table = new CPDFTable;
    table->rect = {100, 100, 300, 120};
    p.page.enterTable(table);
    p.page.prepareRuns(false);
    const auto* first = static_cast<CPDFCell*>(p.page.cellPositions[0].object);
    ASSERT_EQ(first->runs.size(), 1u) << pass;
  }
}

TEST(ShapeGroups, HostileFigures) {
  const double start = fptest::CpuSeconds();
  GroupPage p;
  for (int i = 0; i < 50000; ++i) p.stroke(50 + (i % 250) * 2.0f, 50 + (i / 250) * 3.0f, 51 + (i % 250) * 2.0f, 51 + (i / 250) * 3.0f);
  p.page.buildShapeGroups();
  EXPECT_GE(p.page.shapeGroups.size(), 1u);
  GroupPage lines;
  for (int i = 0; i < 5000; ++i) lines.stroke(50, 50 + 0.1f * i, 500, 50 + 0.1f * i);
  lines.page.buildShapeGroups();
  EXPECT_LT(fptest::CpuSeconds() - start, 30.0);
}

}  // namespace
