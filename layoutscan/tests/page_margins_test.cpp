// The margin estimate of a page over the linked engine, held against the extent of the
// words pdftotext -bbox reads on text-only pages; its clamps and its answers on bad pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analyser.h"
#include "layoutscan/layoutscan_api.h"
#include "fptest/run_command.h"
#include "fptest/regex.h"

namespace page_margins_test {

using namespace LAYOUTSCAN;

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// x0, y0, x1, y1 of every word on the page, and the page's width and height.
struct Extent {
  double x0 = 1e9, y0 = 1e9, x1 = -1, y1 = -1, w = 0, h = 0;
};
Extent wordExtent(const std::string& pdf, int page) {
  const std::string cmd = "pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " -bbox " + quoted(pdf) + " -";
  const std::string html = fptest::RunCommand(cmd).text;
  Extent e;
  fptest::Match m;
  if (fptest::Search(html, R"re(<page width="([\d.]+)" height="([\d.]+)")re", &m)) {
    e.w = std::stod(m[1].str());
    e.h = std::stod(m[2].str());
  }
  for (const fptest::Match& w :
       fptest::FindAll(html, R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)")re")) {
    e.x0 = std::min(e.x0, std::stod(w[1].str()));
    e.y0 = std::min(e.y0, std::stod(w[2].str()));
    e.x1 = std::max(e.x1, std::stod(w[3].str()));
    e.y1 = std::max(e.y1, std::stod(w[4].str()));
  }
  return e;
}

int clampTo(double v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : static_cast<int>(v); }

TEST(PageMargins, TextPagesMatchTheWordsExtent) {
  setEngineCalls(nullptr);
  struct Case {
    const char* file;
    int page;
    bool embedded;  // fonts with their boxes
  };
  for (const Case& c : {Case{"layout_columns.pdf", 1, false}, Case{"layout_columns.pdf", 2, false},
                        Case{"layout_columns.pdf", 3, false}, Case{"layout_text.pdf", 1, false},
                        Case{"layout_fodt_columns.pdf", 2, true}}) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.page));
    const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/" + c.file;
    const Extent e = wordExtent(pdf, c.page);
    ASSERT_GT(e.x1, 0);
    CLayoutscan* h = nullptr;
    std::istream* in = nullptr;
    int need = -1;
    ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 1, nullptr), 0);
    ASSERT_GE(Layoutscan_GetPageCount(h), c.page);
    int l = 0, r = 0, t = 0, b = 0;
    ASSERT_EQ(Layoutscan_GetMargin(h, c.page, &l, &r, &t, &b), 0);
    EXPECT_NEAR(l, clampTo(e.x0 * 20, 288, 1880), 20);
    EXPECT_NEAR(r, clampTo((e.w - e.x1) * 20, 288, 1880), 20);
    if (c.embedded) {
      EXPECT_NEAR(t, clampTo(e.y0 * 20, 0, 1440), 20);
    } else {
      // The standard fonts carry no font box, so a run reaches a whole font size above
      // its baseline: the top lies above the words' by less than the cap's share.
      EXPECT_LE(t, clampTo(e.y0 * 20, 0, 1440) + 20);
      EXPECT_GE(t, clampTo(e.y0 * 20, 0, 1440) - 100);
    }
    EXPECT_NEAR(b, clampTo((e.h - e.y1) * 20, 0, 1440), 20);
    // No page is held: a query on the page reads it afresh and finds the table's cells.
    EXPECT_EQ(h->heldPage(), -1);
    if (c.page == 1 && std::string(c.file) == "layout_columns.pdf") {
      PointList pts{{100, 420}};
      RectArray out;
      ASSERT_EQ(Layoutscan_GetIndicateRectOfPage(h, 1, &pts, &out), 0);
      ASSERT_EQ(out.size(), 1);
      EXPECT_GE(out[0].x1, 0);
    }
    EXPECT_EQ(Layoutscan_ClosePdfFileFname(h, in), 13);
  }
}

TEST(PageMargins, BadPagesGiveTheDefaults) {
  setEngineCalls(nullptr);
  const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/layout_columns.pdf";
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  int need = -1;
  ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 1, nullptr), 0);
  ASSERT_EQ(Layoutscan_GetPageCount(h), 4);
  for (int page : {0, -1, 5}) {
    int l = 0, r = 0, t = 0, b = 0;
    EXPECT_EQ(Layoutscan_GetMargin(h, page, &l, &r, &t, &b), 2000);
    EXPECT_EQ(l, 1800);
    EXPECT_EQ(r, 1800);
    EXPECT_EQ(t, 1440);
    EXPECT_EQ(b, 1440);
  }
  int l = 0, r = 0, t = 0, b = 0;
  EXPECT_EQ(Layoutscan_GetMargin(nullptr, 1, &l, &r, &t, &b), 5001);
  EXPECT_EQ(l, 1800);
  EXPECT_EQ(Layoutscan_ClosePdfFileFname(h, in), 13);
}

}  // namespace page_margins_test
