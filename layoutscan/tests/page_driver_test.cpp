// The page driver's decisions between the analysis steps, on pages of the scripted
// engine: which rule candidates are kept to part the page, and when the text is built a
// second time.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "analyser.h"
#include "fake_engine.h"
#include "fake_pdf_engine.h"
#include "layout_objects.h"
#include "layoutscan/layoutscan_api.h"
#include "line.h"
#include "page.h"

namespace page_driver_test {

using namespace LAYOUTSCAN;
using fake::seg;

struct Driver {
  fake::FakeEngine engine;
  fake::FakeItems items;
  CLayoutscan* h = nullptr;
  std::istringstream stream{"%PDF-1.4"};
  int need = -1;
  // A page of A4 made of the items.
  explicit Driver(std::vector<PdfItemTD> page) {
    if (page.empty()) page.push_back(items.text(fake::TextSpec{}));
    const float box[4] = {0, 0, 595, 842};
    std::copy(box, box + 4, page.front().pageInfo.visibleBox);
    engine.doc.pages = {std::move(page)};
    EXPECT_EQ(Layoutscan_OpenPdfFile(&h, &stream, &need, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(Layoutscan_GetPageCount(h), 1);
  }
  ~Driver() { Layoutscan_ClosePdfFile(h); }
};

// Thin tall strokes in the middle third of the page part it into columns while there
// are at most three of them; a fourth makes them all noise.
TEST(PageDriver, RuleCandidatesPartThePageUpToThree) {
  for (int n : {1, 3, 4, 6}) {
    SCOPED_TRACE(n);
    fake::FakeItems items;
    std::vector<PdfItemTD> page;
    for (int k = 0; k < n; ++k) {
      const float x = 250.0f + 20.0f * static_cast<float>(k);
      page.push_back(items.path({seg(6, x, 100), seg(1, x, 700)}, 9, 0.5f));
    }
    fake::TextSpec t;
    t.text = u"Some words of text";
    t.x = 72;
    t.y = 80;
    t.size = 10;
    t.width = 90;
    page.push_back(items.text(t));
    Driver d(std::move(page));
    ASSERT_EQ(d.h->takePageItems(1), 0);
    ASSERT_EQ(d.h->page().ruleCandidates.size(), static_cast<size_t>(n));
    d.h->analyseTextModel();
    const CPDFPage& p = d.h->page();
    EXPECT_EQ(p.ruleCandidates.size(), n > 3 ? 0u : static_cast<size_t>(n));
    EXPECT_EQ(p.centreRules.size(), n > 3 ? 0u : static_cast<size_t>(n));
    EXPECT_EQ(p.columnMode, n > 3 ? 0 : 2);
  }
}

// An image is listed for output when it is at least 6 units across or high, or the first
// time its object is seen on the page: a small image seen again adds nothing.
TEST(PageDriver, ImagesListedForOutput) {
  struct Case {
    float w, h;
    size_t listed;  // of two sightings of one image object
  } cases[] = {{5, 5, 1}, {6, 1, 2}, {1, 6, 2}, {5.9f, 5.9f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    fake::FakeItems items;
    std::vector<PdfItemTD> page;
    for (float y : {100.0f, 300.0f}) {
      PdfItemTD im = items.image("\xFF\xD8 a small picture \xFF\xD9", 2, 100, y, c.w, c.h, 1, 1);
      im.body.image.decoder[0] = 12;  // the image's object number
      page.push_back(im);
    }
    Driver d(std::move(page));
    ASSERT_EQ(d.h->takePageItems(1), 0);
    const CPDFPage& p = d.h->page();
    ASSERT_EQ(p.outputItems.size(), c.listed);
    for (size_t k = 0; k < c.listed; ++k) {
      EXPECT_EQ(p.outputItems[k].kind, 11);
      EXPECT_EQ(p.outputItems[k].number, static_cast<int32_t>(k));
      EXPECT_EQ(p.imageRecords.count(static_cast<int32_t>(k)), 1u);
      EXPECT_FALSE(p.outputItems[k].text.empty());
    }
  }
}

// The second pass runs for a queued line of more than two characters along the page,
// not for queued lines that are all vertical on a page that is not mostly vertical, nor
// for slanted ones alone; never on a page of several columns or with options 0x1, 0x10.
TEST(PageDriver, TheRebuildDecision) {
  struct Line {
    int32_t chars;
    bool vertical;
    int32_t angle;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, Line>> items;  // kind and the line listed
    int32_t balance;
    int32_t columns;
    uint32_t options;
    bool rebuilt;
  } cases[] = {
      {"a line of three", {{3, {3, false, 0}}}, 0, 1, 0, true},
      {"a line of two", {{3, {2, false, 0}}}, 0, 1, 0, true},
      {"vertical lines", {{3, {5, true, 0}}, {3, {4, true, 0}}}, 0, 1, 0, false},
      {"vertical lines on a vertical page", {{3, {5, true, 0}}}, 50, 1, 0, true},
      {"a slanted line", {{3, {4, false, 45}}}, 0, 1, 0, false},
      {"slanted and vertical", {{3, {4, false, 45}}, {3, {2, true, 0}}}, 20, 1, 0, true},
      {"two columns", {{3, {3, false, 0}}}, 0, 2, 0, false},
      {"option 0x1", {{3, {3, false, 0}}}, 0, 1, kOptSecondPass, false},
      {"option 0x10", {{3, {3, false, 0}}}, 0, 1, kOptKeepNumbering, false},
      {"an image", {{11, {0, false, 0}}}, 0, 1, 0, true},
      {"a frame of its own", {{5, {0, false, 0}}}, 0, 1, 0, false},
      {"nothing", {}, 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d({});
    ASSERT_EQ(d.h->takePageItems(1), 0);
    CPDFPage& page = d.h->page();
    for (const auto& [kind, l] : c.items) {
      const int32_t tag = static_cast<int32_t>(page.lineMap.size()) + 1, last = 0;
      if (kind == 3) {
        auto* line = new CPDFLine(&tag, &last, LineDescriptorTD{});
        line->count1 = l.chars;
        line->vertical = l.vertical ? 1 : 0;
        line->angle = l.angle;
        page.lineMap[tag] = line;
      }
      page.outputItems.emplace_back(kind, tag);
    }
    page.directionBalance = c.balance;
    auto* s = new CPDFSection;
    s->columnCount = c.columns;
    page.sectionMap[page.sectionCounter++] = s;
    d.h->options = c.options;
    EXPECT_EQ(d.h->wantsRebuild(), c.rebuilt);
  }
}

// A ruled grid of rows x columns cells with a word in each, its rules one path each or,
// drawn in one stroke, a single path of many segments.
void grid(fake::FakeItems& items, std::vector<PdfItemTD>& page, RectTD box, int rows, int columns, bool oneStroke,
          char16_t letter) {
  std::vector<float> xs, ys;
  for (int c = 0; c <= columns; ++c) xs.push_back(box.x1 + (box.x2 - box.x1) * static_cast<float>(c) / static_cast<float>(columns));
  for (int r = 0; r <= rows; ++r) ys.push_back(box.y1 + (box.y2 - box.y1) * static_cast<float>(r) / static_cast<float>(rows));
  std::vector<PdfPathSegmentTD> all;
  auto rule = [&](float x0, float y0, float x1, float y1) {
    std::vector<PdfPathSegmentTD> s{seg(6, x0, y0), seg(1, x1, y1)};
    if (oneStroke) all.insert(all.end(), s.begin(), s.end());
    else page.push_back(items.path(s, 9));
  };
  for (float y : ys) rule(xs.front(), y, xs.back(), y);
  for (float x : xs) rule(x, ys.front(), x, ys.back());
  if (oneStroke) page.push_back(items.path(all, 9));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      fake::TextSpec t;
      t.text = std::u16string{letter, static_cast<char16_t>(u'0' + r), static_cast<char16_t>(u'0' + c)};
      t.x = xs[static_cast<size_t>(c)] + 6;
      t.y = ys[static_cast<size_t>(r)] + 18;
      t.size = 10;
      t.width = 18;
      page.push_back(items.text(t));
    }
}

// Few cells on the page, and a table that the gathering takes away (a drawing of several
// strokes lies inside its box: a figure more than a table): the ruled tables found are
// undone unless one spans more than 0.7 of the page's width, and the text tables between
// stacked rules are looked for instead. A narrow table's own rules, drawn in one stroke
// or one by one, are no drawing inside it: without the figure both tables stay.
TEST(PageDriver, ADominantTableKeepsTheTables) {
  for (bool figure : {true, false})
    for (float width : {300.0f, 430.0f}) {
      SCOPED_TRACE(std::to_string(width) + (figure ? " with a figure" : ""));
      fake::FakeItems items;
      std::vector<PdfItemTD> page;
      grid(items, page, {72, 100, 272, 130}, 1, 3, true, u'a');
      if (figure)
        page.push_back(items.path({seg(6, 80, 104), seg(1, 90, 126), seg(1, 100, 104), seg(1, 110, 126)}, 9));
      grid(items, page, {72, 400, 72 + width, 460}, 2, 3, false, u'b');
      Driver d(std::move(page));
      ASSERT_EQ(d.h->takePageItems(1), 0);
      d.h->analyseTextModel();
      std::vector<RectTD> ruled;
      for (const auto& [n, o] : d.h->page().objectMap)
        if (!(o->flags & 0x200)) ruled.push_back(o->rect);
      ASSERT_EQ(ruled.size(), !figure ? 2u : width > 416.5f ? 1u : 0u);
      if (figure && !ruled.empty()) {
        EXPECT_NEAR(ruled[0].x2, 72 + width, 1);
        EXPECT_NEAR(ruled[0].y1, 400, 1);
      }
    }
}
}  // namespace page_driver_test
