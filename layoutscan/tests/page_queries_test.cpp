// The page model's small queries: a rule at a position, the area beside another in its
// column band, the engine item number where a line or paragraph begins, and boxed text.
#include <gtest/gtest.h>

#include <memory>

#include "fake_engine.h"
#include "graphic.h"
#include "layout_objects.h"
#include "line.h"
#include "page.h"

namespace page_queries_test {

struct QueryPage {
  AnalyserTables tables;
  CPDFPage page;
  fake::FakeItems items;
  QueryPage() {
    page.owner = &tables;
    page.pageWidth = 11900;
    page.pageHeight = 16840;
  }
  CPDFGraphic* graphic(RectTD box) {
    auto* g = new CPDFGraphic;
    g->rect = box;
    const int32_t n = page.graphicCounter++;
    page.graphicMap[n] = g;
    page.ruleCandidates.emplace_back(21, n);
    return g;
  }
  void image(float x, float y, float w, float h) {
    PdfImageTD im;
    im.x = x;
    im.y = y;
    im.width = w;
    im.height = h;
    im.scaleX = im.scaleY = 1;
    const int32_t n = static_cast<int32_t>(page.imageRecords.size());
    page.imageRecords[n] = im;
    page.ruleCandidates.emplace_back(11, n);
  }
  int32_t run(int itemNumber) {
    fake::TextSpec s{u"word"};
    s.itemNumber = itemNumber;
    PdfItemTD item = items.text(s);
    int32_t off = 0;
    const float nobox[4] = {};
    const int32_t idx = page.textCounter++;
    page.runMap[idx] = new CPDFText(idx, item, off, item.body.text.text.length, nobox);
    page.runMap[idx]->itemNumber = itemNumber;
    return idx;
  }
  CPDFArea* area(int32_t number, RectTD r, uint32_t flags = 0) {
    auto* a = new CPDFArea(1, number);
    a->rect = r;
    a->flags = flags;
    page.areaMap[number] = a;
    return a;
  }
};

TEST(PageQueries, RuleAtAPosition) {
  {
    QueryPage q;
    EXPECT_FALSE(q.page.hasRuleAt(true, 100));  // no candidates
  }
  // A flat graphic from y 95 to 96: hit from above 85 up to below 106, and taken.
  const struct {
    float position;
    bool hit;
  } flat[] = {{100, true}, {105.9f, true}, {106, false}, {85, false}, {85.1f, true}};
  for (const auto& c : flat) {
    QueryPage q;
    CPDFGraphic* g = q.graphic({50, 95, 300, 96});
    EXPECT_EQ(q.page.hasRuleAt(true, c.position), c.hit) << c.position;
    EXPECT_EQ((g->flags & 0x100) != 0, c.hit) << c.position;
    EXPECT_FALSE(q.page.hasRuleAt(false, c.position)) << "not upright";
  }
  // An upright graphic at x 200; a graphic 20 across is no rule.
  {
    QueryPage q;
    q.graphic({200, 100, 201, 500});
    EXPECT_TRUE(q.page.hasRuleAt(false, 205));
    QueryPage wide;
    wide.graphic({200, 100, 220, 500});
    EXPECT_FALSE(wide.page.hasRuleAt(false, 205));
  }
  // Images: 19.5 high is a flat rule at its top, 20 high is not; nothing is marked.
  for (const auto& [h, hit] : {std::pair{19.5f, true}, std::pair{20.0f, false}}) {
    QueryPage q;
    q.image(50, 300, 400, h);
    const RectTD r = imageRect(q.page.imageRecords.at(0));
    EXPECT_EQ(q.page.hasRuleAt(true, r.y1 + 5), hit) << h;
  }
  // A candidate whose graphic is gone ends the search: a later rule is not reached.
  QueryPage q;
  q.page.ruleCandidates.emplace_back(21, 99);
  q.graphic({50, 95, 300, 96});
  EXPECT_FALSE(q.page.hasRuleAt(true, 100));
}

TEST(PageQueries, AreaBesideInTheBand) {
  QueryPage q;
  // Bands along x: 60..300 and 300..560.
  ColumnGroup group;
  group.bands = {60, 300, 300, 560};
  CPDFArea* left = q.area(1, {72, 100, 290, 200});
  q.area(2, {72, 40, 290, 90});             // above it: passed over
  q.area(3, {72, 150, 290, 400}, 0x40);     // enlisted: passed over
  CPDFArea* placedOne = q.area(4, {72, 120, 290, 300});
  CPDFArea* beside = q.area(5, {72, 180, 290, 260});
  q.area(6, {310, 100, 550, 200});          // the other band
  group.areaNumbers = {1, 2, 3, 4, 5, 6, 7};  // 7 is no area
  std::map<int32_t, CPDFArea*> placed{{4, placedOne}};
  EXPECT_EQ(q.page.findAreaInBand(*left, group, placed), beside);
  placed[5] = beside;
  EXPECT_EQ(q.page.findAreaInBand(*left, group, placed), nullptr);
  // The first that stands in the band lies wholly below: none.
  QueryPage b;
  CPDFArea* top = b.area(1, {72, 100, 290, 200});
  b.area(2, {72, 300, 290, 400});
  b.area(3, {72, 150, 290, 250});
  ColumnGroup g2;
  g2.bands = {60, 300};
  g2.areaNumbers = {2, 3};
  EXPECT_EQ(b.page.findAreaInBand(*top, g2, {}), nullptr);
  // No band holds the area.
  CPDFArea* far = b.area(9, {400, 100, 500, 200});
  EXPECT_EQ(b.page.findAreaInBand(*far, g2, {}), nullptr);
  g2.clear();
  EXPECT_TRUE(g2.areaNumbers.empty() && g2.bands.empty());
  EXPECT_EQ(g2.groupState, 1);
  EXPECT_EQ(g2.groupCount, 0);
}

TEST(PageQueries, FirstItemNumbers) {
  QueryPage q;
  const int32_t negative = q.run(-1), seven = q.run(7);
  const int32_t tag = 0, last = 1;
  CPDFLine empty(&tag, &last, LineDescriptorTD{});
  EXPECT_EQ(q.page.firstItemNumberOfLine(empty), 0);
  CPDFLine a(&tag, &last, LineDescriptorTD{}), b(&tag, &last, LineDescriptorTD{});
  a.textIndices = {negative, seven};
  b.textIndices = {seven};
  EXPECT_EQ(q.page.firstItemNumberOfLine(a), 0);
  EXPECT_EQ(q.page.firstItemNumberOfLine(b), 7);
  q.page.lineMap[3] = new CPDFLine(&tag, &last, LineDescriptorTD{});
  static_cast<CPDFLine*>(q.page.lineMap[3])->textIndices = {seven};
  CPDFPara para(0), none(1), missing(2);
  para.lineNumbers = {3};
  missing.lineNumbers = {8};
  EXPECT_EQ(q.page.firstItemNumberOfParagraph(para), 7);
  EXPECT_EQ(q.page.firstItemNumberOfParagraph(none), 0);
  EXPECT_EQ(q.page.firstItemNumberOfParagraph(missing), 0);
}

// Coloured filled shapes: around a paragraph they box it with their fill's colour; inside
// a paragraph around one run they box that run; a white one, or an unfilled one, never
// marks anything.
TEST(PageQueries, BoxedText) {
  struct Case {
    RectTD shape;
    int op;
    float grey;
    bool paragraph, run;
  } cases[] = {
      {{66, 95, 406, 125}, 13, 0.85f, true, false},   // a grey box round the one-line paragraph
      {{66, 95, 406, 125}, 13, 1.0f, false, false},   // white shows nothing
      {{66, 95, 406, 125}, 9, 0.85f, false, false},   // stroked only
      {{70, 99, 130, 117}, 13, 0.7f, false, true},    // behind the first run only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op * 10 + c.grey);
    QueryPage q;
    const int32_t first = q.run(1), second = q.run(2);
    q.page.runMap[first]->rect = {72, 100, 128, 116};
    q.page.runMap[second]->rect = {140, 100, 400, 116};
    const int32_t tag = 0, last = 1;
    auto* line = new CPDFLine(&tag, &last, LineDescriptorTD{});
    line->textIndices = {first, second};
    q.page.lineMap[0] = line;
    auto* para = new CPDFPara(0);
    para->rect = {72, 100, 400, 116};
    para->lineNumbers = {0};
    q.page.paragraphMap[0] = para;
    ParaPositionTD pos;
    pos.key.payload = 0;
    pos.box = para->rect;
    q.page.paragraphPositions.insert(pos);
    auto* g = new CPDFGraphic;
    g->rect = c.shape;
    g->path.paintOp = c.op;
    g->path.state.fill.red = g->path.state.fill.green = g->path.state.fill.blue = c.grey;
    q.page.graphicMap[0] = g;
    q.page.markBoxedText();
    const float rgb[3] = {c.grey, c.grey, c.grey};
    const int16_t colour = static_cast<int16_t>(q.tables.colourIndexOf(rgb));
    EXPECT_EQ(para->boxedMark, c.paragraph ? 1 : 0);
    EXPECT_EQ(q.page.runMap[first]->boxedMark, c.run ? 1 : 0);
    EXPECT_EQ(q.page.runMap[second]->boxedMark, 0);
    if (c.paragraph) {
      EXPECT_EQ(para->boxStrength, 100);
      EXPECT_EQ(para->firstColourIndex, colour);
      EXPECT_EQ(para->secondColourIndex, colour);
    }
    if (c.run) { EXPECT_EQ(q.page.runMap[first]->firstColourIndex, colour); }
    EXPECT_EQ((g->flags & 0x100) != 0, c.paragraph || c.run);
  }
}

}  // namespace page_queries_test
