// Page set-up from the hint file that tools/fixtures/layoutscan/make_layout_hints.py
// writes (margin records, lines, a box, regions) and from the pre-scan's band records.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "analyser.h"
#include "fake_pdf_engine.h"
#include "layoutscan/layoutscan_api.h"

namespace {

using namespace LAYOUTSCAN;

struct HintedAnalyser {
  fake::FakeEngine engine;
  CLayoutscan* h = nullptr;
  std::istringstream stream{"%PDF-1.4"};
  int need = -1;
  explicit HintedAnalyser(int options) {
    engine.doc.pages = {{}, {}, {}, {}, {}};
    const std::string hints = std::string(FORMPEN_TEST_DATA) + "/layout_hints.bin";
    EXPECT_EQ(Layoutscan_OpenPdfFile(&h, &stream, &need, 0, nullptr, options, hints.c_str()), 0);
  }
  ~HintedAnalyser() { Layoutscan_ClosePdfFile(h); }
  CPDFPage& setUp(int32_t number) {
    CPDFPage& page = h->page();
    page.deleteObjects();
    page.reset();
    page.setPageNumber(number);
    page.pageWidth = 11906;
    page.pageHeight = 16838;
    h->setUpPageFromHints();
    h->selectPageRegions();
    return page;
  }
};

TEST(PageSetup, MarginsFramesRulesRegions) {
  HintedAnalyser a(1);
  ASSERT_NE(a.h, nullptr);
  // Page 3: of two records covering it, the later in the file applies.
  CPDFPage& p3 = a.setUp(3);
  EXPECT_EQ(p3.headerArea, 1);
  EXPECT_FLOAT_EQ(p3.marginTop, 2000);
  EXPECT_FLOAT_EQ(p3.marginBottom, 2100);
  EXPECT_FLOAT_EQ(p3.marginLeft, 2200);
  EXPECT_FLOAT_EQ(p3.marginRight, 2300);
  // Page 1: two horizontal lines, one rule box; the box becomes a frame of origin 1.
  CPDFPage& p1 = a.setUp(1);
  ASSERT_EQ(p1.horizontalRules.size(), 2u);
  EXPECT_NEAR(p1.horizontalRules[0].key, 10.05f, 1e-4);
  EXPECT_FLOAT_EQ(p1.horizontalRules[0].from, 5);
  EXPECT_FLOAT_EQ(p1.horizontalRules[0].to, 250);
  EXPECT_EQ(p1.horizontalRules[0].style, 16);
  ASSERT_EQ(p1.protectedRects.size(), 1u);
  const RectTD& b = p1.protectedRects[0];
  EXPECT_EQ((std::vector<float>{b.x1, b.y1, b.x2, b.y2}), (std::vector<float>{5, 10, 250, 20}));
  ASSERT_EQ(p1.presetFrames.size(), 1u);
  EXPECT_FLOAT_EQ(p1.presetFrames[0].x1, 150);  // 3010 / 20, whole points
  EXPECT_EQ(p1.presetFrames[0].kind, 2);
  EXPECT_EQ(p1.presetFrames[0].origin, 1);
  EXPECT_EQ(p1.regionFlag, 1);
  ASSERT_EQ(p1.regionRecords.size(), 1u);
  EXPECT_EQ(p1.regionRecords[0][0], 0xA1);
  // Page 2: a line 4 twips out of level makes no rule but still a rule box.
  CPDFPage& p2 = a.setUp(2);
  EXPECT_TRUE(p2.horizontalRules.empty());
  EXPECT_TRUE(p2.verticalRules.empty());
  EXPECT_EQ(p2.protectedRects.size(), 1u);
  // Page 4: the first region range covering it.
  EXPECT_EQ(a.setUp(4).regionRecords.at(0)[0], 0xA1);
  // Page 5: a vertical rule at 0 from 0 to 15; its box is not kept.
  CPDFPage& p5 = a.setUp(5);
  ASSERT_EQ(p5.verticalRules.size(), 1u);
  EXPECT_FLOAT_EQ(p5.verticalRules[0].key, 0);
  EXPECT_FLOAT_EQ(p5.verticalRules[0].to, 15);
  EXPECT_TRUE(p5.protectedRects.empty());
}

TEST(PageSetup, MarginsFromBands) {
  HintedAnalyser a(1 | 0x40 | 0x10);
  ASSERT_NE(a.h, nullptr);
  a.h->bands.pageBands[5] = PageBand{40, 55, 780, -1};
  a.h->bands.headerTexts[5].joined = "h";
  CPDFPage& page = a.setUp(5);
  EXPECT_EQ(page.headerArea, 2);
  EXPECT_FLOAT_EQ(page.marginTop, 1100);
  EXPECT_FLOAT_EQ(page.marginBottom, 16838 - 15600);
  EXPECT_EQ(page.hasHeader, 1);
  // An empty header text: the body's top.
  a.h->bands.headerTexts[5].joined.clear();
  page.hasHeader = 0;
  a.setUp(5);
  EXPECT_FLOAT_EQ(a.h->page().marginTop, 800);
  EXPECT_EQ(a.h->page().hasHeader, 0);
  // A header ending at 0.4 and no footer: nothing from the bands.
  a.h->bands.pageBands[5] = PageBand{40, 0.4f, 780, -1};
  EXPECT_EQ(a.setUp(5).headerArea, 0);
  // A margin record covering the page wins over the bands.
  a.h->bands.pageBands[3] = PageBand{40, 55, 780, -1};
  EXPECT_EQ(a.setUp(3).headerArea, 1);
}

}  // namespace
