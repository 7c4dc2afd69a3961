// The lines of a table cell grouped into paragraphs, with the space before the first
// and after each: one line, lines parted by their baselines with option 0x8, pieces of
// one baseline kept together, and a space after that the cell cannot hold.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "analyser.h"
#include "cell.h"
#include "fake_pdf_engine.h"
#include "layout_objects.h"
#include "layoutscan/layoutscan_api.h"
#include "line.h"

namespace cell_paragraphs_test {

using namespace LAYOUTSCAN;

struct Piece {
  float base, start, end;
};

TEST(CellParagraphs, LinesIntoParagraphsAndTheirSpacing) {
  struct Case {
    const char* what;
    CellBoxTD box;  // top, bottom, left, right
    std::vector<Piece> lines;
    std::vector<std::vector<int32_t>> paragraphs;  // line numbers of each
    float before;                                 // of the first paragraph
    bool spaceAfter;                              // the first paragraph keeps a space after
  } cases[] = {
      {"one line", {100, 160, 50, 250}, {{120, 60, 120}}, {{0}}, 10, false},
      {"two baselines", {100, 160, 50, 250}, {{120, 60, 120}, {140, 60, 200}}, {{0}, {1}}, 10, true},
      {"one baseline in pieces", {100, 160, 50, 250}, {{120, 60, 100}, {121, 110, 200}}, {{0, 1}}, 10, false},
      {"a space after the cell cannot hold", {100, 140, 50, 250}, {{110, 60, 120}, {190, 60, 120}}, {{0}, {1}}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::FakeEngine engine;
    engine.doc.pages = {{}};
    std::istringstream stream("%PDF-1.4");
    CLayoutscan* h = nullptr;
    int need = -1;
    ASSERT_EQ(Layoutscan_OpenPdfFile(&h, &stream, &need, 0, nullptr, 0, nullptr), 0);
    h->options = kOptSimpleBreaks;
    CPDFCell cell(0);
    cell.box = c.box;
    for (const Piece& p : c.lines) {
      const int32_t tag = static_cast<int32_t>(cell.lines.size()), last = 0;
      auto line = std::make_unique<CPDFLine>(&tag, &last, LineDescriptorTD{p.base, 10, p.start, p.end, 0, 0});
      line->base = p.base;
      line->height = 10;
      line->start = p.start;
      line->end = p.end;
      line->rect = RectTD{p.start, p.base - 10, p.end, p.base};
      cell.lines[tag] = std::move(line);
    }
    EXPECT_TRUE(h->buildCellParagraphs(cell));
    std::vector<std::vector<int32_t>> got;
    for (const auto& [n, p] : cell.paragraphs) got.push_back(p->lineNumbers);
    EXPECT_EQ(got, c.paragraphs);
    ASSERT_FALSE(cell.paragraphs.empty());
    const CPDFPara& first = *cell.paragraphs.begin()->second;
    EXPECT_FLOAT_EQ(first.spacingA, c.before);
    EXPECT_EQ(first.spacingB > 0, c.spaceAfter) << first.spacingB;
    // No space after reaches the cell's height.
    for (const auto& [n, p] : cell.paragraphs) EXPECT_LT(p->spacingB, c.box.bottom - c.box.top);
    Layoutscan_ClosePdfFile(h);
  }
}

}  // namespace cell_paragraphs_test
