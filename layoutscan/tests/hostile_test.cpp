// Hostile pages answer, or give a clear code, in reasonable time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <sstream>

#include "fptest/cpu_time.h"
#include "fake_engine.h"
#include "fake_pdf_engine.h"
#include "layoutscan/layoutscan_api.h"
#include "line.h"
#include "page_steps.h"

namespace {

using fake::seg;

// A page to build and the least number of boxes a drag over it must give. The page is made through
// a function, so that each run gets its own items.
struct Case {
  const char* name;
  std::vector<PdfItemTD> (*make)(fake::FakeItems&);
  int boxesAtLeast;
};

std::vector<PdfItemTD> emptyPage(fake::FakeItems&) { return {}; }

// 500 texts across and 20 rows down, all one unit apart: text 1234 lies at x = 234, y = 2.
std::vector<PdfItemTD> tinyTexts(fake::FakeItems& items) {
  std::vector<PdfItemTD> page;
  for (int i = 0; i < 10000; ++i) {
    fake::TextSpec t;
    t.text = u"x";
    t.size = 1;
    t.x = static_cast<float>(i % 500);
    t.y = static_cast<float>(i / 500);
    page.push_back(items.text(t));
  }
  return page;
}

// Cells of 8 by 11, 70 to a row, that share their edges, so most borders are drawn twice. Every
// tenth cell has a text in it, 500 in all.
std::vector<PdfItemTD> manyRects(fake::FakeItems& items) {
  std::vector<PdfItemTD> page;
  for (int i = 0; i < 5000; ++i) {
    const float x = static_cast<float>((i % 70) * 8), y = static_cast<float>((i / 70) * 11);
    page.push_back(items.path({seg(2, x, y, x + 8, y + 11)}, 9));
    if (i % 10 == 0) {
      fake::TextSpec t;
      t.text = u"t";
      t.x = x + 1;
      t.y = y + 5;
      page.push_back(items.text(t));
    }
  }
  return page;
}

// Three grids of five by five cells, each moved 25 right and 15 down from the one before, so their
// borders cross inside each other's cells.
std::vector<PdfItemTD> overlappingTables(fake::FakeItems& items) {
  std::vector<PdfItemTD> page;
  for (int t = 0; t < 3; ++t)
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 5; ++c) {
        const float x = 100 + 25.0f * t + 40 * c, y = 100 + 15.0f * t + 20 * r;
        page.push_back(items.path({seg(2, x, y, x + 40, y + 20)}, 9));
      }
  return page;
}

// One move and 99,999 lines in a single path. The points go 1 across and 7 down at a time until
// they wrap at 600 and 800, so the lines are slanted.
std::vector<PdfItemTD> longPath(fake::FakeItems& items) {
  std::vector<PdfPathSegmentTD> segs{seg(6, 0, 0)};
  for (int i = 1; i < 100000; ++i) segs.push_back(seg(1, static_cast<float>(i % 600), static_cast<float>((i * 7) % 800)));
  return {items.path(std::move(segs), 9)};
}

TEST(Hostile, PagesAnswerInTime) {
  const Case cases[] = {{"empty", emptyPage, 0},
                        {"10,000 tiny texts", tinyTexts, 0},
                        {"5,000 rectangles", manyRects, 1},
                        {"overlapping tables", overlappingTables, 1},
                        {"a 100,000-segment path", longPath, 0}};
  for (const Case& c : cases) {
    fake::FakeEngine engine;
    fake::FakeItems items;
    engine.doc.pages = {c.make(items)};
    std::istringstream in("%PDF-1.4");
    CLayoutscan* h = nullptr;
    int need = 0;
    ASSERT_EQ(Layoutscan_OpenPdfFile(&h, &in, &need, 0, nullptr, 1, nullptr), 0);
    ASSERT_EQ(Layoutscan_GetPageCount(h), 1);
    // Processor time, so that other load on the machine does not count against the limit.
    const double start = fptest::CpuSeconds();
    float a[2] = {0, 0}, b[2] = {1000, 1000};
    RectArray all;
    int count = 0;
    EXPECT_EQ(Layoutscan_GetIndicateRectOfPageByRect(h, 1, a, b, &count, &all), 0) << c.name;
    EXPECT_GE(all.size(), c.boxesAtLeast) << c.name;
    // The first point lies in the first cell of the overlapping tables, 100 to 140 by 100 to 120.
    // The empty page is asked too, so a click that meets no cell must still give an entry.
    PointList pts{{101, 101}, {5, 5}};
    RectArray at;
    EXPECT_EQ(Layoutscan_GetIndicateRectOfPage(h, 1, &pts, &at), 0) << c.name;
    EXPECT_GE(at.size(), 1) << c.name;
    // The whole page analysed, twice (the held page read afresh).
    EXPECT_EQ(Layoutscan_AnalyzePage(h, 1), 0) << c.name;
    EXPECT_EQ(Layoutscan_AnalyzePage(h, 1), 0) << c.name;
    const double seconds = fptest::CpuSeconds() - start;
    EXPECT_LT(seconds, 30) << c.name;
    Layoutscan_ClosePdfFile(h);
  }
}

}  // namespace

namespace {

std::vector<PdfItemTD> flowTinyTexts(fake::FakeItems& items) { return tinyTexts(items); }

// A single run of seven-letter words: a space stands at index 7, 15, 23 and so on. The width comes
// to 5 for each character.
std::vector<PdfItemTD> flowLongRun(fake::FakeItems& items) {
  fake::TextSpec t;
  t.text.assign(100000, u'w');
  for (size_t i = 7; i < t.text.size(); i += 8) t.text[i] = u' ';
  t.x = 10;
  t.y = 100;
  t.width = 500000;
  return {items.text(t)};
}

// All runs share one start point, so position cannot put them in order; they differ just in having
// one or two letters.
std::vector<PdfItemTD> flowOnePoint(fake::FakeItems& items) {
  std::vector<PdfItemTD> page;
  for (int i = 0; i < 3000; ++i) {
    fake::TextSpec t;
    t.text = i % 2 ? u"ab" : u"a";
    t.x = 100;
    t.y = 100;
    page.push_back(items.text(t));
  }
  return page;
}

// Twenty rows of twenty runs along a slanted baseline. Within a row the start moves by 4 in the
// direction of the text, 4c across and 4s down, which is far less than a run's length, so
// neighbours overlap. The matrix turns the glyphs by the same angle.
std::vector<PdfItemTD> flowTurned(fake::FakeItems& items) {
  std::vector<PdfItemTD> page;
  const float c = std::cos(37 * 3.14159265f / 180), s = std::sin(37 * 3.14159265f / 180);
  for (int i = 0; i < 400; ++i) {
    fake::TextSpec t;
    t.text = u"slanted words";
    t.x = 50 + 4.0f * static_cast<float>(i % 20) * c;
    t.y = 50 + 30.0f * static_cast<float>(i / 20) + 4.0f * static_cast<float>(i % 20) * s;
    t.matrix[0] = c;
    t.matrix[1] = s;
    t.matrix[2] = -s;
    t.matrix[3] = c;
    page.push_back(items.text(t));
  }
  return page;
}

// Forty columns of forty single characters. Columns go from right to left, 13 apart, from x = 560
// to 560 - 13 * 39 = 53, and characters go down by 10.
std::vector<PdfItemTD> flowVertical(fake::FakeItems& items) {
  std::vector<PdfItemTD> page;
  for (int col = 0; col < 40; ++col)
    for (int i = 0; i < 40; ++i) {
      fake::TextSpec t;
      t.text = u"\u7e26";
      t.font = u"MS-Mincho";
      t.encoding = "UniJIS-UCS2-V";
      t.vertical = true;
      t.x = 560 - 13.0f * static_cast<float>(col);
      t.y = 60 + 10.0f * static_cast<float>(i);
      t.width = 10;
      page.push_back(items.text(t));
    }
  return page;
}

// Runs the text flow steps directly on a page, without opening a document, once for each value of
// the option. Besides ending in time, a page must come out consistent: no line or paragraph may
// refer to a number that is missing from the page's maps.
TEST(Hostile, TextFlowStepsEndInTime) {
  const struct {
    const char* name;
    std::vector<PdfItemTD> (*make)(fake::FakeItems&);
  } cases[] = {{"10,000 tiny texts", flowTinyTexts},
               {"one run of 100,000 characters", flowLongRun},
               {"3,000 runs at one point", flowOnePoint},
               {"text turned 37 degrees", flowTurned},
               {"a vertical page without separators", flowVertical}};
  for (const auto& c : cases) {
    for (uint32_t options : {0u, 1u}) {
      SCOPED_TRACE(std::string(c.name) + (options ? " sorted" : " banded"));
      fake::FakeItems items;
      LAYOUTSCAN::AnalyserTables tables;
      tables.options = options;
      LAYOUTSCAN::CPDFPage page;
      // The page is made by hand, so its owner, which carries the options, and its size are set
      // before the steps run.
      page.owner = &tables;
      page.pageWidth = 11900;
      page.pageHeight = 16840;
      const double start = fptest::CpuSeconds();
      // The runs have to be filed on the page first, because the flow builds its lines from them.
      steps::fileRuns(page, c.make(items));
      EXPECT_TRUE(steps::runTextFlow(page));
      EXPECT_FALSE(page.lineMap.empty());
      // Every line's runs exist, and every paragraph's lines.
      for (auto& [n, obj] : page.lineMap)
        for (int32_t r : static_cast<LAYOUTSCAN::CPDFLine*>(obj)->textIndices) EXPECT_TRUE(page.runMap.count(r));
      for (auto& [n, p] : page.paragraphMap)
        for (int32_t l : p->lineNumbers) EXPECT_TRUE(page.lineMap.count(l));
      // The limit holds for one page with one option, and the checks above are part of the
      // measured time.
      const double seconds = fptest::CpuSeconds() - start;
      EXPECT_LT(seconds, 20);
    }
  }
}

}  // namespace
