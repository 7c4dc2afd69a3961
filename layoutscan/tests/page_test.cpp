// The page object, its reset and ownership, and the small layout objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "fake_engine.h"
#include "layout_objects.h"
#include "page.h"

using namespace LAYOUTSCAN;

namespace {

// Counts its deletions, to show each owned object is deleted exactly once.
int gDeleted = 0;
// The maps hold base class pointers, so the count only works because the base destructor is
// virtual; `override` makes the build fail if that ever changes.
struct Counted : CPDFObj {
  ~Counted() override { ++gDeleted; }
};
// A separate counted type is needed here, since `paragraphMap` and `objectMap` are filled with
// paragraphs rather than plain objects.
struct CountedPara : CPDFPara {
  CountedPara() : CPDFPara(0) {}
  ~CountedPara() override { ++gDeleted; }
};
struct CountedSection : CPDFSection {
  ~CountedSection() override { ++gDeleted; }
};
struct CountedArea : CPDFArea {
  CountedArea() : CPDFArea(5, 0) {}
  ~CountedArea() override { ++gDeleted; }
};

// The paragraph is allocated bare and must be handed to a page, which then owns it. It starts with
// number 0 whatever key it gets; `registerParagraph` numbers it, while a direct store into
// `paragraphMap` leaves the 0.
CPDFPara* para(float x1, float y1, float x2, float y2, float size = 10) {
  auto* p = new CPDFPara(0);
  p->rect = {x1, y1, x2, y2};
  p->charSize = size;
  return p;
}

}  // namespace

TEST(LayoutObjects, StartValues) {
  CPDFPara p(7);
  EXPECT_EQ(p.number, 7);
  EXPECT_EQ(p.count, 1);
  EXPECT_EQ(p.kind, 0);
  EXPECT_EQ(p.charSize, 0);
  EXPECT_EQ(p.boxedMark, 0);
  // An index one past the last line gives -1 rather than reading outside the list.
  EXPECT_EQ(p.lineAt(p.lineCount()), -1);
  CPDFTable t;
  EXPECT_EQ(t.number, 0);
  EXPECT_EQ(t.entryCount, 0);
  t.addEntry(4);
  EXPECT_EQ(t.entries, std::vector<int32_t>{4});
  EXPECT_EQ(t.entryCount, 1);
  CPDFArea a(6, 3);
  EXPECT_EQ(a.objKind, 6);
  EXPECT_EQ(a.columnCount, 1);
  EXPECT_EQ(a.indexCount(), 0);
  // A negative index is refused, so the count stays at 0.
  a.addIndex(-1);
  EXPECT_EQ(a.indexCount(), 0);
  a.addIndex(2);
  // Setting an empty list does not clear the area: the index 2 added before is still there.
  a.setIndices({});
  EXPECT_EQ(a.indices(), std::vector<int32_t>{2});
  // The second argument, 5, does not end up in `value`, which starts at 0.
  KeyedListTD k(11, 5);
  EXPECT_EQ(k.kind, 11);
  EXPECT_EQ(k.value, 0);
}

TEST(Page, ResetEmptiesAndDeletesEachObjectOnce) {
  CPDFPage page;
  page.reset();  // a fresh page: nothing to delete
  gDeleted = 0;
  // An entry may be null; the reset has to cope with it, and it adds nothing to the deletion
  // count.
  page.runMap[0] = nullptr;
  page.lineMap[0] = new Counted;
  page.graphicMap[0] = new Counted;
  page.graphicMap[1] = new Counted;
  page.paragraphMap[0] = new CountedPara;
  page.objectMap[0] = new CountedPara;
  page.areaMap[0] = new CountedArea;
  page.rowMap[0] = new Counted;
  page.sectionMap[0] = new CountedSection;
  // The object inside a position record is owned by the page too, so it counts among the
  // deletions.
  page.cellPositions.insert(PositionedTD{LineOrderEntry{1, 1, 0, 0}, new Counted});
  page.horizontalRules.insert(RuleRecordTD{});
  page.imageNames[0] = "a";
  // From here on the fields get values unlike their defaults, so that a field the reset restores
  // can be told from one it leaves alone.
  page.marginTop = 5;
  page.textCounter = 9;
  page.imageCounter = 4;
  page.hasHeader = 1;
  page.singleCharPage = 0;
  page.count3 = 8;
  ASSERT_TRUE(page.reset());
  // One line, two graphics, one paragraph, one entry in `objectMap`, one area, one row, one
  // section and one cell position make 9.
  EXPECT_EQ(gDeleted, 9);
  EXPECT_TRUE(page.lineMap.empty() && page.graphicMap.empty() && page.paragraphMap.empty());
  EXPECT_TRUE(page.objectMap.empty() && page.areaMap.empty() && page.rowMap.empty());
  EXPECT_TRUE(page.sectionMap.empty() && page.cellPositions.empty() && page.horizontalRules.empty());
  EXPECT_TRUE(page.imageNames.empty() && page.runMap.empty());
  EXPECT_EQ(page.marginLeft, 1440);
  EXPECT_EQ(page.marginTop, 1800);
  EXPECT_EQ(page.marginRight, 1440);
  EXPECT_EQ(page.marginBottom, 1800);
  EXPECT_EQ(page.textCounter, 0);
  EXPECT_EQ(page.singleCharPage, 1);
  // Kept over pages: the image numbering, the header flags, the narrow total.
  EXPECT_EQ(page.imageCounter, 4);
  EXPECT_EQ(page.hasHeader, 1);
  EXPECT_EQ(page.count3, 8);
  // A second reset finds the maps empty, so the count stays at 9; a pointer left behind by the
  // first would be deleted twice.
  ASSERT_TRUE(page.reset());
  EXPECT_EQ(gDeleted, 9);
  {
    CPDFPage owner;
    owner.areaMap[1] = new CountedArea;
  }
  EXPECT_EQ(gDeleted, 10);  // the destructor deletes what the page owns
}

TEST(Page, RegisterParagraphs) {
  CPDFPage page;
  // All eleven paragraphs share one rectangle, which makes them equal by position.
  for (int i = 0; i < 11; ++i) page.registerParagraph(para(10, 10, 100, 20), false);
  EXPECT_EQ(page.paragraphMap.size(), 11u);
  // The position index does not keep every paragraph when many stand at one place. Code that must
  // reach all of them has to go through `paragraphMap`, where each has its own key.
  EXPECT_LT(page.paragraphPositions.size(), 11u);
  EXPECT_EQ(page.paragraphMap.at(10)->number, 10);
}

// The reading order of an area's paragraphs: none is lost, even many at one place.
TEST(Area, ReadingOrderKeepsEveryParagraph) {
  CPDFPage page;
  page.paragraphMap[0] = para(50, 200, 100, 210);
  page.paragraphMap[1] = para(10, 100, 40, 110);
  page.paragraphMap[2] = para(60, 100, 90, 110.5f);  // one line with 1: left to right
  CPDFArea a(5, 0);
  for (int i : {0, 1, 2, 7}) a.addIndex(i);  // 7 is not a paragraph of the page
  ASSERT_TRUE(a.sortByReadingOrder(&page));
  // Paragraphs 1 and 2 end at 110 and 110.5, close enough to be one line, so x decides: 10 comes
  // before 60. Paragraph 0 ends at 210 and follows. Index 7 is dropped from the list by the sort.
  EXPECT_EQ(a.indices(), (std::vector<int32_t>{1, 2, 0}));
  EXPECT_FALSE(a.sortByReadingOrder(nullptr));

  CPDFPage same;
  CPDFArea many(5, 1);
  for (int i = 0; i < 12; ++i) {
    same.paragraphMap[i] = para(10, 10, 100, 20);
    many.addIndex(i);
  }
  many.sortByReadingOrder(&same);
  std::vector<int32_t> got = many.indices();
  // The order among paragraphs at one place is left open; sorting the result checks only that each
  // index from 0 to 11 is there once.
  std::sort(got.begin(), got.end());
  ASSERT_EQ(got.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], i);

  CPDFPage vpage;
  vpage.paragraphMap[0] = para(80, 10, 100, 200);
  vpage.paragraphMap[1] = para(180, 10, 200, 200);
  CPDFArea v(5, 2);
  v.setVertical(1);
  v.addIndex(0);
  v.addIndex(1);
  v.sortByReadingOrder(&vpage);
  // In a vertical area reading runs from right to left, so the paragraph starting at x 180
  // precedes the one at 80.
  EXPECT_EQ(v.indices(), (std::vector<int32_t>{1, 0}));
}

TEST(Area, AverageSize) {
  CPDFPage page;
  page.paragraphMap[0] = para(0, 0, 1, 1, 10);
  page.paragraphMap[1] = para(0, 0, 1, 1, 14);
  CPDFArea a(5, 0);
  a.addIndex(0);
  a.addIndex(1);
  a.updateAverageSize(&page);
  // The mean of the two paragraph sizes: (10 + 14) / 2 = 12.
  EXPECT_FLOAT_EQ(a.averageSize, 12);
  a.addIndex(5);
  a.averageSize = 3;
  a.updateAverageSize(&page);
  EXPECT_FLOAT_EQ(a.averageSize, 3);  // a missing paragraph leaves it alone
}

TEST(Page, MergeParagraphs) {
  CPDFPage page;
  // Lines are given by their lower edge and are 10 high and 100 wide, so `y2` alone sets their
  // order.
  auto line = [&](int n, float x, float y2) {
    auto* l = new CPDFObj;
    l->rect = {x, y2 - 10, x + 100, y2};
    page.lineMap[n] = l;
  };
  line(0, 10, 50);
  line(1, 10, 30);
  line(2, 10, 70);
  line(3, 10, 30.5f);  // the same place as line 1 within the line tolerance
  line(4, 10, 90);
  page.standAloneLines[4] = page.lineMap[4]->rect;
  CPDFPara* s = para(10, 20, 110, 90);
  s->lineNumbers = {2, 3, 4, 99};  // 99: no such line
  s->count1 = 5;
  s->count2 = 1;
  CPDFPara* t = para(10, 20, 110, 50);
  t->lineNumbers = {0, 1};
  t->count1 = 7;
  // The order of registration fixes the keys used below: `s` becomes 0, the source, and `t`
  // becomes 1, the target.
  page.registerParagraph(s, false);
  page.registerParagraph(t, false);
  page.mergeParagraphInto(0, 1);
  EXPECT_EQ(t->lineNumbers, (std::vector<int32_t>{3, 0, 2}));  // line 4 is set aside
  // The counts are added whole, 5 + 7 = 12, even though some of the lines were not taken over.
  EXPECT_EQ(t->count1, 12);
  EXPECT_EQ(t->count2, 1);
  // The source keeps its own line list; merging does not empty or remove it.
  EXPECT_EQ(s->lineNumbers.size(), 4u);
  page.mergeParagraphInto(0, 42);  // no target: nothing happens
}

TEST(Page, ParagraphAcrossAnObject) {
  CPDFPage page;
  page.registerParagraph(para(10, 60, 200, 100), false);
  page.registerParagraph(para(10, 110, 200, 150), false);
  page.registerParagraph(para(10, 200, 200, 250), false);
  auto box = [](float y1, float y2) {
    CPDFObj o;
    o.rect = {50, y1, 80, y2};
    return o;
  };
  struct Case { float y1, y2; int expect; };
  // The paragraphs span y 60 to 100, 110 to 150 and 200 to 250. An object from 90 to 120 meets two
  // and gets the first; one from 150 to 160 only touches the edge of paragraph 1, which is enough.
  // Objects in a gap or below the last get none.
  for (const Case& c : {Case{101, 105, -1}, Case{90, 120, 0}, Case{101, 130, 1}, Case{150, 160, 1},
                        Case{160, 190, -1}, Case{300, 310, -1}}) {
    auto it = page.findParagraphAcross(box(c.y1, c.y2));
    EXPECT_EQ(it == page.paragraphMap.end() ? -1 : it->first, c.expect) << c.y1;
  }
  page.paragraphMap[1]->flags |= 0x40;  // consumed paragraphs are passed over
  EXPECT_EQ(page.findParagraphAcross(box(120, 220))->first, 2);
  CPDFPage tall;
  // A negative balance makes the search treat the page as vertical, comparing x instead of y.
  tall.directionBalance = -1;
  tall.registerParagraph(para(400, 10, 450, 300), true);
  tall.registerParagraph(para(300, 10, 350, 300), true);
  // Right to left: the first paragraph not right of the object must reach into it.
  for (const Case& c : {Case{320, 340, 1}, Case{360, 380, -1}, Case{420, 500, 0}, Case{100, 200, -1}}) {
    CPDFObj o;
    // The case's two numbers serve as x bounds here. For 360 to 380, paragraph 0 starts further
    // right at 400 and is passed over; paragraph 1 ends at 350, short of the object, so there is
    // no match.
    o.rect = {c.y1, 50, c.y2, 80};
    auto it = tall.findParagraphAcross(o);
    EXPECT_EQ(it == tall.paragraphMap.end() ? -1 : it->first, c.expect) << c.y1;
  }
}

TEST(Page, AreaBands) {
  CPDFPage page;
  // The test owns the areas; `areaPositions` merely refers to them.
  std::vector<std::unique_ptr<CPDFArea>> areas;
  auto area = [&](float x1, float x2, float y, int columns) {
    areas.push_back(std::make_unique<CPDFArea>(5, static_cast<int>(areas.size())));
    CPDFArea* a = areas.back().get();
    a->rect = {x1, y, x2, y + 10};
    a->columnCount = columns;
    // Inserting at the end makes an area's position equal to its order of creation, and
    // `assignAreaBand` takes that position.
    page.areaPositions.insertAt(page.areaPositions.size(), PositionedTD{LineOrderEntry{y, x1, 0, 0}, a});
    return a;
  };
  CPDFArea* a0 = area(10, 100, 10, 2);
  CPDFArea* a1 = area(110, 200, 10, 2);
  CPDFArea* a2 = area(10, 200, 40, 1);
  const std::map<int32_t, RectTD> bands = {{0, {10, 0, 100, 500}}, {1, {110, 0, 200, 500}}};
  // Areas 0 and 1 stand side by side and each fits a band, so one call gives both the new count.
  // Area 2 lies lower and is untouched.
  EXPECT_TRUE(page.assignAreaBand(0, 3, bands));
  EXPECT_EQ(a0->columnCount, 3);
  EXPECT_EQ(a1->columnCount, 3);
  EXPECT_EQ(a2->columnCount, 1);
  EXPECT_FALSE(page.assignAreaBand(2, 4, bands));  // one column, but wider than any band
  EXPECT_EQ(a2->columnCount, 1);
  EXPECT_TRUE(page.assignAreaBand(2, 4, {{0, {0, 0, 300, 500}}}));
  EXPECT_EQ(a2->columnCount, 4);
  a0->columnCount = a1->columnCount = 2;
  // The band ends at 200. One area that does not fit stops the change for its neighbour as well,
  // so no row is left half updated.
  a1->rect.x2 = 205;  // leaves its band: nothing is given
  EXPECT_FALSE(page.assignAreaBand(0, 3, bands));
  EXPECT_EQ(a0->columnCount, 2);
  EXPECT_FALSE(page.assignAreaBand(9, 3, bands));
}

namespace {
// An owner whose outputs record what they are given.
struct RecordingOwner : AnalyserTables {
  bool outputLine(CPDFPage&, int32_t line, int32_t mode) override {
    lines.push_back(line);
    modes.push_back(mode);
    return succeed;
  }
  // Numbers are recorded in the order of the calls, which is what the overlap cases compare.
  bool detachArea(CPDFPage&, CPDFArea* area, int32_t) override {
    area->flags |= 0x40;
    detached.push_back(area->number);
    return true;
  }
  bool succeed = true;
  std::vector<int32_t> lines, modes, detached;
};
}  // namespace

TEST(Page, SetAsideLines) {
  CPDFPage page;
  auto* l = new CPDFObj;
  l->rect = {10, 20, 30, 40};
  page.lineMap[3] = l;
  EXPECT_FALSE(page.setAsideLine(3, false));  // no owner
  RecordingOwner owner;
  page.owner = &owner;
  // With false the line's rectangle is only recorded in `standAloneLines`; the owner is not asked
  // to output it and the line is not marked.
  EXPECT_TRUE(page.setAsideLine(3, false));
  EXPECT_FLOAT_EQ(page.standAloneLines.at(3).y2, 40);
  EXPECT_EQ(l->flags, 0u);
  EXPECT_TRUE(page.setAsideLine(3, true));
  EXPECT_EQ(owner.lines, std::vector<int32_t>{3});
  EXPECT_EQ(l->flags, 0x40u);
  owner.succeed = false;
  // The mark from the successful call has to be cleared first, or the check below could not show
  // that a failed output leaves the line unmarked.
  l->flags = 0;
  EXPECT_FALSE(page.setAsideLine(3, true));
  EXPECT_EQ(l->flags, 0u);
  EXPECT_FALSE(page.setAsideLine(8, false));  // no such line
  AnalyserTables plain;  // the plain owner queues the line as an output item
  page.owner = &plain;
  EXPECT_TRUE(page.setAsideLine(3, true));
  ASSERT_EQ(page.outputItems.size(), 1u);
  EXPECT_EQ(page.outputItems[0].kind, 3);
  EXPECT_EQ(page.outputItems[0].number, 3);
}

TEST(Page, OverlappingAreas) {
  struct A { float x1, y1, x2, y2; int chars; uint8_t vertical; };
  struct Case { std::vector<A> areas; std::vector<int32_t> detached; };
  // In the first case the areas share x 150 to 200 and y 50 to 100; with 200 against 50
  // characters, area 1 is detached. In the fifth, area 1 starts at 120, below the end of area 0 at
  // 100, so the search from area 0 stops before reaching area 2, which does overlap it.
  const std::vector<Case> cases = {
      {{{10, 10, 200, 100, 200, 0}, {150, 50, 300, 150, 50, 0}}, {1}},          // the smaller one goes
      {{{10, 10, 200, 100, 20, 0}, {150, 50, 300, 150, 50, 0}}, {0}},
      {{{10, 10, 200, 100, 200, 0}, {210, 50, 300, 150, 50, 0}}, {}},           // side by side
      {{{10, 10, 200, 100, 200, 0}, {150, 99.5f, 300, 150, 50, 0}}, {}},        // touching within 1
      {{{10, 10, 200, 100, 200, 0}, {10, 120, 100, 150, 5, 0}, {150, 50, 300, 160, 1, 0}}, {}},  // ends at a lower one
      {{{10, 10, 200, 100, 200, 0}, {150, 50, 300, 150, 50, 1}}, {}},           // other direction
      {{{400, 10, 450, 300, 100, 1}, {350, 200, 420, 400, 10, 1}}, {1}},        // vertical
      {{{400, 10, 450, 300, 100, 1}, {300, 200, 390, 400, 10, 1}}, {}},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    CPDFPage page;
    RecordingOwner owner;
    std::vector<std::unique_ptr<CPDFArea>> areas;
    for (const A& a : cases[k].areas) {
      areas.push_back(std::make_unique<CPDFArea>(5, static_cast<int>(areas.size())));
      CPDFArea* area = areas.back().get();
      area->rect = {a.x1, a.y1, a.x2, a.y2};
      // The character count decides which of two overlapping areas goes, not the size of the
      // rectangle.
      area->count1 = a.chars;
      area->vertical = a.vertical;
      // The search relies on the order of positions, so the areas of a case must be listed in the
      // order they should be visited.
      page.areaPositions.insertAt(page.areaPositions.size(), PositionedTD{LineOrderEntry{a.y1, a.x1, 0, 0}, area});
    }
    page.releaseOverlappingAreas();  // no owner: nothing
    EXPECT_TRUE(std::all_of(areas.begin(), areas.end(), [](auto& a) { return a->flags == 0; }));
    page.owner = &owner;
    page.releaseOverlappingAreas();
    EXPECT_EQ(owner.detached, cases[k].detached) << "case " << k;
  }
}
