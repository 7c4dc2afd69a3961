// The page object, its reset and ownership, and the small layout objects.
#include <gtest/gtest.h>

#include "fake_engine.h"
#include "layout_objects.h"
#include "page.h"

using namespace LAYOUTSCAN;

namespace {

// Counts its deletions, to show each owned object is deleted exactly once.
int gDeleted = 0;
struct Counted : CPDFObj {
  ~Counted() override { ++gDeleted; }
};
struct CountedPara : CPDFPara {
  CountedPara() : CPDFPara(0) {}
  ~CountedPara() override { ++gDeleted; }
};
struct CountedArea : CPDFArea {
  CountedArea() : CPDFArea(5, 0) {}
  ~CountedArea() override { ++gDeleted; }
};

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
  a.addIndex(-1);
  EXPECT_EQ(a.indexCount(), 0);
  a.addIndex(2);
  a.setIndices({});
  EXPECT_EQ(a.indices(), std::vector<int32_t>{2});
  KeyedListTD k(11, 5);
  EXPECT_EQ(k.kind, 11);
  EXPECT_EQ(k.value, 0);
}

TEST(Page, ResetEmptiesAndDeletesEachObjectOnce) {
  CPDFPage page;
  page.reset();  // a fresh page: nothing to delete
  gDeleted = 0;
  page.runMap[0] = nullptr;
  page.lineMap[0] = new Counted;
  page.graphicMap[0] = new Counted;
  page.graphicMap[1] = new Counted;
  page.paragraphMap[0] = new CountedPara;
  page.objectMap[0] = new CountedPara;
  page.areaMap[0] = new CountedArea;
  page.rowMap[0] = new Counted;
  page.sectionMap[0] = new Counted;
  page.cellPositions.insert(PositionedTD{LineOrderEntry{1, 1, 0, 0}, new Counted});
  page.horizontalRules.insert(RuleRecordTD{});
  page.imageNames[0] = "a";
  page.marginTop = 5;
  page.textCounter = 9;
  page.imageCounter = 4;
  page.hasHeader = 1;
  page.singleCharPage = 0;
  page.count3 = 8;
  ASSERT_TRUE(page.reset());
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
  for (int i = 0; i < 11; ++i) page.registerParagraph(para(10, 10, 100, 20), false);
  EXPECT_EQ(page.paragraphMap.size(), 11u);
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
  EXPECT_FLOAT_EQ(a.averageSize, 12);
  a.addIndex(5);
  a.averageSize = 3;
  a.updateAverageSize(&page);
  EXPECT_FLOAT_EQ(a.averageSize, 3);  // a missing paragraph leaves it alone
}
