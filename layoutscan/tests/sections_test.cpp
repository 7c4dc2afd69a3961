// Sections of a page made in the test: the builders of one and of several columns, the
// column planning, the body frame (one column, column bands, preset regions, option
// 0x10), margins and spacing, and pages that would keep them busy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <vector>

#include "page.h"

namespace sections_test {

using namespace LAYOUTSCAN;

// An owner whose frame writer records the areas it is given.
struct FrameOwner : AnalyserTables {
  bool writeAreaFrame(CPDFPage&, CPDFArea& area, int32_t) override {
    frames.push_back(area.number);
    return succeed;
  }
  std::vector<int32_t> frames;
  bool succeed = true;
};

struct Body {
  FrameOwner owner;
  CPDFPage page;
  explicit Body(bool vertical = false) {
    page.owner = &owner;
    page.pageWidth = 595 * 20;
    page.pageHeight = 842 * 20;
    page.directionBalance = vertical ? -10 : 10;
  }
  // A text area of one paragraph of its box.
  CPDFArea* area(RectTD r, int chars = 100, int columns = 1) {
    auto* p = new CPDFPara(0);
    p->rect = r;
    p->count1 = chars;
    p->charSize = 10;
    p->linePitch = -2;
    p->kind = page.directionBalance < 0 ? 1 : 0;
    page.registerParagraph(p, p->kind == 1);
    auto* a = new CPDFArea(5, static_cast<int32_t>(page.areaMap.size()));
    a->rect = r;
    a->count1 = chars;
    a->columnCount = columns;
    a->setVertical(page.directionBalance < 0 ? 1 : 0);
    a->addIndex(p->number);
    page.fileArea(a);
    UniteRect(page.contentBox, r);
    return a;
  }
  const CPDFSection& section(int32_t n) const { return *page.sectionMap.at(n); }
  std::vector<int32_t> column(int32_t s, int32_t c) const { return section(s).columns.at(c).areas; }
};

using Ints = std::vector<int32_t>;

TEST(Sections, SingleColumnBuilder) {
  struct Case {
    const char* what;
    int c1, c2;          // characters of the two areas side by side
    uint32_t preset;     // flags given to the second one first
    Ints column, frames;
  };
  const Case cases[] = {
      {"the one with fewer characters leaves", 80, 40, 0, {0, 1, 3}, {2}},
      {"equal counts: the first of the two leaves", 40, 40, 0, {0, 2, 3}, {1}},
      {"one already out competes with nothing", 80, 40, 0x40, {0, 1, 3}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Body b;
    b.area({72, 100, 500, 150}, 50);
    b.area({72, 160, 280, 300}, c.c1);
    b.area({300, 170, 500, 300}, c.c2)->flags |= c.preset;
    b.area({72, 320, 500, 400}, 30);
    SectionCandidateTD cand{{0, 1, 2, 3}, {72, 100, 500, 400}, 1, {}, 0, 0};
    ASSERT_TRUE(b.page.makeSingleColumnSection(cand));
    ASSERT_EQ(b.page.sectionMap.size(), 1u);
    EXPECT_EQ(b.column(0, 0), c.column);
    EXPECT_FLOAT_EQ(b.section(0).columns.at(0).box.y2, 400);
    EXPECT_EQ(b.owner.frames, c.frames);
    EXPECT_EQ(b.page.sectionCounter, 1);
  }
  // An area number the page does not hold: nothing is made.
  Body b;
  b.area({72, 100, 500, 150});
  EXPECT_FALSE(b.page.makeSingleColumnSection(SectionCandidateTD{{0, 7}, {}, 1, {}, 0, 0}));
  EXPECT_TRUE(b.page.sectionMap.empty());
  // Leaving the flow fails: so does the section.
  b.area({72, 120, 500, 160}, 10);
  b.owner.succeed = false;
  EXPECT_FALSE(b.page.makeSingleColumnSection(SectionCandidateTD{{0, 1}, {}, 1, {}, 0, 0}));
  EXPECT_TRUE(b.page.sectionMap.empty());
}

TEST(Sections, ColumnBuilder) {
  struct Case {
    const char* what;
    std::vector<RectTD> areas;
    int32_t columns;
    Ints boundaries;
    int32_t sectionColumns;
    std::vector<Ints> lists;
    std::vector<float> gaps;
    Ints frames;
  };
  const Case cases[] = {
      // The middle column takes nothing: the third runs from its end (350) and so takes
      // an area starting at 355, which its own start (400) would not.
      {"empty middle column", {{72, 100, 195, 300}, {355, 100, 520, 300}}, 3, {72, 200, 250, 350, 400, 523}, 2,
       {{0}, {1}}, {160}, {}},
      {"columns 3 apart", {{72, 100, 297, 300}, {300, 100, 523, 300}}, 2, {72, 297, 300, 523}, 2, {{0}, {1}}, {5}, {}},
      {"columns 20 apart", {{72, 100, 280, 300}, {300, 100, 523, 300}}, 2, {72, 290, 300, 523}, 2, {{0}, {1}}, {20}, {}},
      {"the last column reaches the page edge", {{72, 100, 297, 300}, {300, 100, 590, 300}}, 2, {72, 297, 300, 523},
       2, {{0}, {1}}, {5}, {}},
      {"an area of no column leaves the flow", {{72, 100, 280, 300}, {300, 100, 523, 300}, {150, 320, 450, 400}}, 2,
       {72, 290, 300, 523}, 2, {{0}, {1}}, {20}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Body b;
    SectionCandidateTD cand;
    for (const RectTD& r : c.areas) cand.areas.push_back(b.area(r)->number);
    cand.columnCount = c.columns;
    cand.boundaries = c.boundaries;
    ASSERT_TRUE(b.page.makeColumnSection(cand));
    ASSERT_EQ(b.page.sectionMap.size(), 1u);
    const CPDFSection& s = b.section(0);
    EXPECT_EQ(s.columnCount, c.sectionColumns);
    ASSERT_EQ(s.columns.size(), c.lists.size());
    for (size_t k = 0; k < c.lists.size(); ++k) EXPECT_EQ(b.column(0, static_cast<int32_t>(k)), c.lists[k]);
    EXPECT_EQ(s.columnGaps, c.gaps);
    EXPECT_EQ(b.owner.frames, c.frames);
  }
  // One column left and an area no column took: built again as a single column.
  Body b;
  b.area({72, 100, 195, 300});
  b.area({250, 320, 380, 400});
  SectionCandidateTD cand{{0, 1}, {72, 100, 523, 400}, 2, {72, 200, 400, 523}, 0, 0};
  ASSERT_TRUE(b.page.makeColumnSection(cand));
  ASSERT_EQ(b.page.sectionMap.size(), 1u);
  EXPECT_EQ(b.section(0).columnCount, 1);
  EXPECT_EQ(b.column(0, 0), (Ints{0, 1}));
  EXPECT_TRUE(b.owner.frames.empty());
}

TEST(Sections, Planning) {
  struct Case {
    const char* what;
    std::vector<RectTD> areas;
    Ints counts;
    Ints boundaries;
    Ints countsAfter;
  };
  const Case cases[] = {
      {"two bands: ends pulled to the next start - 2, outer ends to the content",
       {{97, 100, 283, 300}, {297, 100, 503, 300}}, {2, 2}, {85, 293, 295, 525}, {2, 2}},
      {"a left band only: a right column to past the content", {{97, 100, 283, 300}, {97, 310, 520, 330}}, {2, 1},
       {85, 288, 290, 525}, {2, 1}},
      {"a single column under the left one joins; a wider one ends the joining",
       {{97, 100, 283, 300}, {297, 100, 503, 300}, {100, 320, 280, 400}, {95, 420, 520, 460}, {100, 480, 280, 520}},
       {2, 2, 1, 1, 1}, {85, 293, 295, 525}, {2, 2, 2, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Body b;
    for (size_t i = 0; i < c.areas.size(); ++i) b.area(c.areas[i], 100, c.counts[i]);
    b.page.contentBox = {90, 100, 520, 800};
    SectionCandidateTD cand;
    std::set<int32_t> excluded;
    b.page.planColumnSection(0, cand, excluded, true);
    EXPECT_EQ(cand.boundaries, c.boundaries);
    EXPECT_EQ(cand.columnCount, 2);
    EXPECT_EQ(cand.areas, Ints{0});
    EXPECT_EQ(cand.kind, 0);
    Ints counts;
    for (auto& [n, a] : b.page.areaMap) counts.push_back(a->columnCount);
    EXPECT_EQ(counts, c.countsAfter);
  }
  // A thin image standing in the second band's middle marks the candidate.
  Body b;
  b.area({97, 100, 283, 300}, 100, 2);
  b.area({297, 100, 503, 300}, 100, 2);
  b.page.contentBox = {90, 100, 520, 800};
  PdfImageTD rule{};
  rule.x = 399;
  rule.y = 700;
  rule.width = 1;
  rule.height = 600;
  rule.scaleX = rule.scaleY = 1;
  b.page.imageRecords[0] = rule;
  b.page.ruleCandidates.emplace_back(11, 0);
  SectionCandidateTD cand;
  std::set<int32_t> excluded;
  b.page.planColumnSection(0, cand, excluded, false);
  EXPECT_EQ(cand.kind, 1);
  // Without an owner nothing is planned.
  b.page.owner = nullptr;
  SectionCandidateTD untouched;
  b.page.planColumnSection(0, untouched, excluded, false);
  EXPECT_TRUE(untouched.areas.empty() && untouched.boundaries.empty());
}

TEST(BodyFrame, SingleColumn) {
  {
    // Stacked areas: one section over their union, nobody leaves.
    Body b;
    b.area({72, 100, 500, 200});
    b.area({72, 210, 480, 300});
    b.area({90, 310, 500, 400});
    ASSERT_TRUE(b.owner.singleColumnLayout(b.page));
    EXPECT_EQ(b.column(0, 0), (Ints{0, 1, 2}));
    EXPECT_FLOAT_EQ(b.page.contentBox.x1, 72);
    EXPECT_FLOAT_EQ(b.page.contentBox.y2, 400);
    EXPECT_TRUE(b.owner.frames.empty());
    EXPECT_FLOAT_EQ(b.page.bottomGap, 50);
  }
  struct Case {
    const char* what;
    int c0, c1;
    Ints column, frames;
  };
  for (const Case& c : {Case{"fewer characters leave", 80, 40, {0, 2}, {1}}, Case{"on equal counts the second leaves", 40, 40, {0, 2}, {1}},
                        Case{"more characters stay", 40, 80, {1, 2}, {0}}}) {
    SCOPED_TRACE(c.what);
    Body b;
    b.area({72, 100, 280, 300}, c.c0);
    b.area({300, 100, 500, 300}, c.c1);
    b.area({72, 320, 500, 400});
    ASSERT_TRUE(b.owner.singleColumnLayout(b.page));
    EXPECT_EQ(b.column(0, 0), c.column);
    EXPECT_EQ(b.owner.frames, c.frames);
  }
  {
    // The last area stands beside its predecessor: it counts as beside itself too.
    Body b;
    b.area({72, 100, 500, 200});
    b.area({72, 210, 280, 300}, 200);
    b.area({300, 220, 500, 290}, 50);
    ASSERT_TRUE(b.owner.singleColumnLayout(b.page));
    EXPECT_EQ(b.owner.frames, Ints{2});
    EXPECT_EQ(b.column(0, 0), (Ints{0, 1}));
  }
  {
    // Text that ends 30 above the page's bottom leaves a bottom gap of 20.
    Body b;
    b.area({72, 100, 500, 812});
    ASSERT_TRUE(b.owner.singleColumnLayout(b.page));
    EXPECT_FLOAT_EQ(b.page.bottomGap, 20);
  }
  {
    // No areas: a section of one empty column, the box left alone.
    Body b;
    b.page.contentBox = {1, 2, 3, 4};
    ASSERT_TRUE(b.owner.singleColumnLayout(b.page));
    EXPECT_TRUE(b.column(0, 0).empty());
    EXPECT_FLOAT_EQ(b.page.contentBox.y2, 4);
  }
  {
    // Option 0x10: every text area with paragraphs leaves the flow, no section here.
    Body b;
    b.owner.options = kOptKeepNumbering;
    b.area({72, 100, 500, 200});
    b.area({72, 210, 500, 300});
    auto* empty = new CPDFArea(5, 2);
    empty->rect = {72, 320, 500, 400};
    b.page.fileArea(empty);
    ASSERT_TRUE(b.owner.estimateBodyFrame(b.page));
    EXPECT_EQ(b.owner.frames, (Ints{0, 1}));
    EXPECT_FALSE(empty->flags & 0x40);
    EXPECT_TRUE(b.page.sectionMap.empty());
  }
  {
    // A table area leaving the flow marks its table nested.
    Body b;
    auto* t = new CPDFTable;
    b.page.objectMap[4] = t;
    CPDFArea a(6, 0);
    a.addIndex(4);
    EXPECT_TRUE(b.owner.detachArea(b.page, &a, 1));
    EXPECT_EQ(t->flags, 0x2000u);
    EXPECT_EQ(a.flags, 0x40u);
    EXPECT_FALSE(b.owner.detachArea(b.page, nullptr, 1));
  }
}

TEST(BodyFrame, ColumnBands) {
  {
    // A heading over two columns: bands (1, 2), a candidate of each.
    Body b;
    b.area({72, 60, 523, 110}, 120);
    b.area({72, 150, 288, 400}, 700);
    b.area({307, 150, 523, 400}, 700);
    std::vector<int32_t> bands;
    SectionCandidates cands;
    ASSERT_TRUE(b.owner.measureColumnBands(b.page, bands, cands));
    EXPECT_EQ(bands, (Ints{1, 2}));
    ASSERT_EQ(cands.size(), 2u);
    EXPECT_EQ(cands.at(0).columnCount, 1);
    EXPECT_EQ(cands.at(1).columnCount, 2);
    EXPECT_EQ(cands.at(1).areas, (Ints{1, 2}));
    // Through the body frame: a section of each, the columns at the areas.
    Body c;
    c.area({72, 60, 523, 110}, 120);
    c.area({72, 150, 288, 400}, 700);
    c.area({307, 150, 523, 400}, 700);
    c.area({72, 430, 523, 500}, 300);
    ASSERT_TRUE(c.owner.estimateBodyFrame(c.page));
    ASSERT_EQ(c.page.sectionMap.size(), 3u);
    EXPECT_EQ(c.section(1).columnCount, 2);
    EXPECT_EQ(c.column(1, 0), Ints{1});
    EXPECT_EQ(c.column(1, 1), Ints{2});
    EXPECT_EQ(c.section(1).columnGaps, std::vector<float>{19});
    EXPECT_EQ(c.column(2, 0), Ints{3});
    EXPECT_TRUE(c.owner.frames.empty());
  }
  {
    // A thin strip of two short areas 10 below the heading: the page is one column.
    Body b;
    b.area({72, 60, 523, 110}, 120);
    b.area({72, 112, 288, 120}, 30);
    b.area({307, 112, 523, 120}, 30);
    std::vector<int32_t> bands;
    SectionCandidates cands;
    ASSERT_TRUE(b.owner.measureColumnBands(b.page, bands, cands));
    EXPECT_TRUE(bands.empty());
  }
  struct Case {
    const char* what;
    RectTD side;
    int chars;
  };
  for (const Case& c : {Case{"two characters beside a column", {400, 150, 500, 170}, 2},
                        Case{"an area narrower than 36", {400, 150, 430, 300}, 40}}) {
    SCOPED_TRACE(c.what);
    Body b;
    b.area({72, 100, 380, 600}, 900);
    b.area(c.side, c.chars);
    std::vector<int32_t> bands;
    SectionCandidates cands;
    ASSERT_TRUE(b.owner.measureColumnBands(b.page, bands, cands));
    EXPECT_EQ(b.owner.frames, Ints{1});
    EXPECT_EQ(bands, Ints{1});
  }
  {
    // A band of two whose candidate held one column pair closes as one column and joins
    // the single column before it.
    Body b;
    b.area({72, 100, 300, 200});
    b.area({90, 300, 523, 400}, 100, 2);
    SectionCandidates cands;
    cands[0] = SectionCandidateTD{{0}, {72, 100, 300, 200}, 1, {67, 305}, 0, 0};
    cands[1] = SectionCandidateTD{{1}, {90, 300, 523, 400}, 2, {85, 528}, 0, 0};
    RectTD box;
    b.page.contentBox = {72, 100, 523, 400};
    b.owner.layoutBandSections(b.page, {1, 2}, cands, box);
    ASSERT_EQ(cands.size(), 1u);
    EXPECT_EQ(cands.at(0).boundaries, (Ints{67, 528}));
    EXPECT_EQ(cands.at(0).areas, (Ints{0, 1}));
    EXPECT_FLOAT_EQ(box.x2, 523);
    EXPECT_EQ(b.page.areaMap.at(1)->flags, 0x80u);
  }
}

// A preset region record: its end, its column pairs (twips).
std::array<unsigned char, 48> region(int32_t end, std::vector<std::pair<int32_t, int32_t>> columns) {
  std::array<unsigned char, 48> r{};
  auto put = [&](size_t at, int32_t v) { std::memcpy(r.data() + at, &v, 4); };
  put(0, end);
  put(4, static_cast<int32_t>(columns.size()));
  for (size_t i = 0; i < columns.size(); ++i) {
    put(8 + 8 * i, columns[i].first);
    put(12 + 8 * i, columns[i].second);
  }
  return r;
}

TEST(BodyFrame, PresetRegions) {
  struct Case {
    const char* what;
    float left;
    bool taken;
  };
  for (const Case& c : {Case{"13 left of the column's start", 87, true}, Case{"14 left", 86, false}}) {
    SCOPED_TRACE(c.what);
    Body b;
    b.page.columnMode = 1;
    b.page.regionRecords = {region(8000, {{2000, 6000}, {6400, 10400}})};
    b.area({c.left, 100, 290, 300});
    b.area({330, 100, 500, 300});
    ASSERT_TRUE(b.owner.estimateBodyFrame(b.page));
    EXPECT_EQ(b.owner.frames, c.taken ? Ints{} : Ints{0});
    ASSERT_EQ(b.page.sectionMap.size(), 1u);
    // A column left empty is dropped.
    EXPECT_EQ(b.section(0).columnCount, c.taken ? 2 : 1);
    EXPECT_EQ(b.section(0).columns.rbegin()->second.areas, Ints{1});
  }
  // A region of no area gives a candidate of none; the first region starts at the top;
  // an area below the last region leaves the flow.
  Body b;
  b.area({100, 50, 400, 150});
  b.area({100, 500, 400, 550});
  b.area({100, 700, 400, 750});
  b.page.regionRecords = {region(4000, {{1800, 8400}}), region(6000, {{1800, 8400}}), region(12000, {{1800, 8400}})};
  SectionCandidates cands;
  RectTD box;
  ASSERT_TRUE(b.owner.presetRegionSections(b.page, cands, box));
  ASSERT_EQ(cands.size(), 3u);
  EXPECT_EQ(cands.at(0).areas, Ints{0});
  EXPECT_FLOAT_EQ(cands.at(0).box.y1, 0);
  EXPECT_TRUE(cands.at(1).areas.empty());
  EXPECT_EQ(cands.at(2).areas, Ints{1});
  EXPECT_EQ(b.owner.frames, Ints{2});
  EXPECT_FLOAT_EQ(box.y1, 50);
  EXPECT_FLOAT_EQ(box.y2, 550);
}

TEST(Margins, TighteningAndSpacing) {
  struct Case {
    const char* what;
    float top;
    int32_t headerArea;
    float topAfter, leftAfter, before;
  };
  const Case cases[] = {
      {"a top margin above the content stays", 1440, 0, 1440, 1440, 28.4f},
      {"one below the content comes up to it", 2880, 0, 2000, 1440, 0.4f},
      {"header state 1 keeps all four", 2880, 1, 2880, 1440, 0},
      {"header state 2 keeps top and bottom", 2880, 2, 2880, 1440, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Body b;
    b.page.marginTop = c.top;
    b.page.marginLeft = 1800;
    b.page.headerArea = c.headerArea;
    b.area({72, 100.4f, 500, 200});
    b.area({72, 230, 500, 300});
    b.page.contentBox = {72, 100.4f, 500, 300};
    SectionCandidateTD cand{{0, 1}, {72, 100.4f, 500, 300}, 1, {}, 0, 0};
    ASSERT_TRUE(b.page.makeSingleColumnSection(cand));
    b.page.sectionMap.at(0)->columns.at(0).box = {72, 100.4f, 500, 300};
    ASSERT_TRUE(b.page.fitMarginsAndSpacing());
    EXPECT_FLOAT_EQ(b.page.marginTop, c.topAfter);
    EXPECT_FLOAT_EQ(b.page.marginLeft, c.headerArea == 1 ? 1800 : 1440);
    const CPDFPara& p0 = *b.page.paragraphMap.at(0);
    EXPECT_NEAR(p0.spacingA, c.before, 1e-4);
    // 230 - 200 - 2 + 10
    EXPECT_FLOAT_EQ(p0.spacingB, 38);
  }
  {
    // Later sections measure from the section above (may be negative); a section without
    // columns counts as the whole page; an object out of the flow keeps the chain.
    Body b;
    b.area({72, 100, 500, 200});   // 0
    b.area({72, 150, 500, 170});   // 1: above the section before it ends
    b.area({72, 300, 500, 320});   // 2: written on its own
    b.area({72, 330, 500, 340});   // 3
    b.page.paragraphMap.at(2)->flags |= 0x40;
    auto* s0 = new CPDFSection;
    s0->columns[0] = SectionColumnTD{{0}, {72, 100, 500, 200}, 1, {}, 0};
    auto* s1 = new CPDFSection;
    s1->columns[0] = SectionColumnTD{{1, 2, 3}, {72, 150, 500, 340}, 1, {}, 0};
    auto* s2 = new CPDFSection;
    b.page.sectionMap = {{0, s0}, {1, s1}, {2, s2}};
    ASSERT_TRUE(b.page.fitMarginsAndSpacing());
    EXPECT_FLOAT_EQ(b.page.paragraphMap.at(1)->spacingA, -50);
    // 330 - 170 - 2 + 10
    EXPECT_FLOAT_EQ(b.page.paragraphMap.at(1)->spacingB, 168);
    EXPECT_FLOAT_EQ(b.page.paragraphMap.at(2)->spacingB, 0);
  }
  {
    // Overlapping stacked paragraphs: the upper one's space after is 0; a first object
    // above the top margin line gets 0 before.
    Body b;
    b.area({72, 50, 500, 200});
    b.area({72, 180, 500, 300});
    b.page.contentBox = {72, 50, 500, 300};
    b.page.headerArea = 1;
    auto* s = new CPDFSection;
    s->columns[0] = SectionColumnTD{{0, 1}, {72, 50, 500, 300}, 1, {}, 0};
    b.page.sectionMap[0] = s;
    ASSERT_TRUE(b.page.fitMarginsAndSpacing());
    EXPECT_FLOAT_EQ(b.page.paragraphMap.at(0)->spacingA, 0);
    EXPECT_FLOAT_EQ(b.page.paragraphMap.at(0)->spacingB, 0);
  }
  {
    // A vertical page: the top margin lies at the right edge.
    Body b(true);
    b.page.marginTop = 2880;
    b.area({300, 72, 500, 700});
    b.page.contentBox = {300, 72, 520, 700};
    auto* s = new CPDFSection;
    s->columns[0] = SectionColumnTD{{0}, {300, 72, 500, 700}, 1, {}, 0};
    b.page.sectionMap[0] = s;
    ASSERT_TRUE(b.page.fitMarginsAndSpacing());
    EXPECT_FLOAT_EQ(b.page.marginTop, 1500);  // 595 - 520 points from the right edge
    EXPECT_FLOAT_EQ(b.page.paragraphMap.at(0)->spacingA, 20);
  }
}

TEST(BodyFrame, HostilePages) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* what;
    int count;
    RectTD (*box)(int);
  };
  const Case cases[] = {
      {"1,000 areas in a grid", 1000, [](int i) { return RectTD{float(10 + (i % 40) * 14), float(10 + (i / 40) * 30), float(20 + (i % 40) * 14), float(30 + (i / 40) * 30)}; }},
      {"areas all overlapping", 500, [](int i) { return RectTD{float(50 + i % 7), float(50 + i % 5), float(500 - i % 3), float(700 - i % 11)}; }},
      {"100 one-word columns", 100, [](int i) { return RectTD{float(5 + i * 5.8f), 100, float(9 + i * 5.8f), 700}; }},
      {"a column of 1,000 lines", 1000, [](int i) { return RectTD{72, float(i * 0.8f), 500, float(i * 0.8f + 0.7f)}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool vertical : {false, true}) {
      Body b(vertical);
      for (int i = 0; i < c.count; ++i) b.area(c.box(i), 1 + i % 9);
      const auto t0 = Clock::now();
      b.owner.estimateBodyFrame(b.page);
      b.page.fitMarginsAndSpacing();
      EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 20.0);
      EXPECT_FALSE(b.page.sectionMap.empty());
    }
  }
  // Preset regions far beyond the page and column counts out of range.
  Body b;
  b.page.columnMode = 1;
  b.area({72, 100, 500, 200});
  b.page.regionRecords = {region(2000000000, {{-2000000000, 2000000000}}), region(-5, {}),
                          region(40, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}})};
  std::memset(b.page.regionRecords[1].data() + 4, 0x7F, 4);
  ASSERT_TRUE(b.owner.estimateBodyFrame(b.page));
  b.page.marginTop = b.page.marginLeft = 1e9f;
  b.page.marginRight = b.page.marginBottom = -1e9f;
  EXPECT_TRUE(b.page.fitMarginsAndSpacing());
}

// The areas form one column unless two stand side by side across the lines (after a
// 3-unit inset on every side).
TEST(Sections, AreasInOneColumn) {
  struct Case {
    const char* what;
    bool vertical;
    std::vector<RectTD> areas;
    bool one;
  } cases[] = {
      {"no area", false, {}, true},
      {"one area", false, {{72, 100, 300, 200}}, true},
      {"one above the other", false, {{72, 100, 300, 200}, {72, 210, 300, 300}}, true},
      {"side by side", false, {{72, 100, 280, 200}, {300, 100, 520, 200}}, false},
      {"touching within the inset", false, {{72, 100, 300, 205}, {72, 200, 300, 300}}, true},
      {"side by side on a vertical page", true, {{300, 100, 400, 600}, {100, 100, 200, 600}}, true},
      {"one above the other on a vertical page", true, {{100, 100, 400, 300}, {100, 400, 400, 600}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Body b(c.vertical);
    for (const RectTD& r : c.areas) b.area(r);
    EXPECT_EQ(b.page.areasInOneColumn(), c.one);
  }
}

}  // namespace sections_test
