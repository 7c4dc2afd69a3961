// Cutting paths into sub-path graphics.
#include <gtest/gtest.h>

#include "fake_engine.h"
#include "graphic.h"
#include "page.h"
#include "path_split.h"

namespace {

using namespace LAYOUTSCAN;
using fake::seg;

// A closed outline of the box: move, three lines, close.
void outline(std::vector<PdfPathSegmentTD>& s, float x0, float y0, float x1, float y1) {
  s.push_back(seg(6, x0, y0));
  s.push_back(seg(1, x1, y0));
  s.push_back(seg(1, x1, y1));
  s.push_back(seg(1, x0, y1));
  s.push_back(seg(7));
}

struct Split {
  AnalyserTables tables;
  CPDFPage page;
  fake::FakeItems items;
  std::unique_ptr<CPDFGraphic> g;
  std::vector<std::unique_ptr<CPDFGraphic>> pieces;
  explicit Split(std::vector<PdfPathSegmentTD> s, int pageHeight = 842) {
    page.owner = &tables;
    page.pageHeight = pageHeight * 20;
    PdfItemTD item = items.path(std::move(s), 9);
    g = std::make_unique<CPDFGraphic>(item.body.path, &page);
    splitPath(page, *g, pieces);
    g->computeBounds();
  }
};

TEST(PathSplit, SubPaths) {
  {
    std::vector<PdfPathSegmentTD> s;
    outline(s, 10, 10, 20, 20);
    outline(s, 300, 300, 320, 320);
    outline(s, 500, 10, 520, 30);
    Split t(s);
    ASSERT_EQ(t.pieces.size(), 2u);
    EXPECT_EQ(t.g->segmentCount(), 5);
    EXPECT_FLOAT_EQ(t.g->rect.x2, 20);
    EXPECT_FLOAT_EQ(t.pieces[0]->rect.x1, 300);
    EXPECT_FLOAT_EQ(t.pieces[1]->rect.y2, 30);
    for (auto& p : t.pieces) EXPECT_EQ(p->segments()[p->segmentCount() - 1].kind, 7);
    EXPECT_TRUE(t.g->closeIndices.empty());
  }
  {
    std::vector<PdfPathSegmentTD> s;  // frame first, a mark inside: the mark goes
    outline(s, 10, 10, 400, 400);
    outline(s, 100, 100, 110, 110);
    Split t(s);
    ASSERT_EQ(t.pieces.size(), 1u);
    EXPECT_FLOAT_EQ(t.pieces[0]->rect.x1, 100);
    EXPECT_FLOAT_EQ(t.g->rect.x2, 400);
  }
  {
    std::vector<PdfPathSegmentTD> s;  // mark first: the frame piece spans the path, it stays whole
    outline(s, 100, 100, 110, 110);
    outline(s, 10, 10, 400, 400);
    Split t(s);
    EXPECT_TRUE(t.pieces.empty());
    EXPECT_EQ(t.g->segmentCount(), 10);
  }
}

TEST(PathSplit, LargeRectanglesOfATallPath) {
  // Rectangle parts only, 700 tall on an 842 page: cut at the parts above 100 each way.
  std::vector<PdfPathSegmentTD> s = {seg(2, 10, 10, 300, 300), seg(2, 20, 20, 30, 30), seg(2, 10, 310, 300, 710),
                                     seg(2, 40, 40, 50, 50)};
  Split t(s);
  // Pieces run after one large part up to and including the next, the last to the end.
  ASSERT_EQ(t.pieces.size(), 2u);
  EXPECT_EQ(t.pieces[0]->segmentCount(), 2);
  EXPECT_FLOAT_EQ(t.pieces[0]->rect.y2, 710);
  EXPECT_EQ(t.pieces[1]->segmentCount(), 1);
  EXPECT_EQ(t.g->segmentCount(), 1);
  // The same path on a page where 700 is not above 0.6 of the height stays whole.
  Split tall(s, 1200);
  EXPECT_TRUE(tall.pieces.empty());
  EXPECT_EQ(tall.g->segmentCount(), 4);
}

}  // namespace
