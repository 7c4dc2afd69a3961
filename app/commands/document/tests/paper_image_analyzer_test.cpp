// The raster analyser: the size limit, the falling resolutions of its
// renderer, cancelling, and boxes on a rendered paper through the commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "commands/layout_analysis.h"
#include "doc_command_harness.h"
#include "pdfoutput/pw_image_analyzer.h"

namespace {

LONG Mm(double mm) { return static_cast<LONG>(mm / 25.4 * 1440); }

TEST(ImageAnalyzer, SizeLimitEitherWayRound) {
  struct Case {
    double w, h;
    bool over;
  } cases[] = {{230, 320, false}, {320, 230, false}, {240, 327, false}, {327, 240, false},
               {241, 300, true},  {200, 328, true},  {328, 100, true},  {0, 0, false}};
  for (const Case& c : cases)
    EXPECT_EQ(CPWImageAnalyzer::CheckLimitSizeOver(RECT{Mm(c.w), Mm(c.h), 0, 0}), c.over) << c.w << "x" << c.h;
}

// A white raster with one frame of 3-pixel rules at the given rendered pixels.
PageRaster FramedRaster(int w, int h, int x0, int y0, int x1, int y1) {
  PageRaster r{w, h, std::vector<uint8_t>(size_t(w) * h * 3, 255)};
  auto fill = [&](int a, int b, int c, int d) {
    for (int y = b; y < d; ++y)
      for (int x = a; x < c; ++x)
        for (int k = 0; k < 3; ++k) r.bgr[(size_t(y) * w + x) * 3 + k] = 0;
  };
  fill(x0 - 1, y0 - 1, x1 + 2, y0 + 2);
  fill(x0 - 1, y1 - 1, x1 + 2, y1 + 2);
  fill(x0 - 1, y0 - 1, x0 + 2, y1 + 2);
  fill(x1 - 1, y0 - 1, x1 + 2, y1 + 2);
  return r;
}

struct Recording : CPWAnalysisProgress {
  bool cancel = false;
  int shown = 0, resets = 0, positions = 0;
  void Show() override { ++shown; }
  void SetPos(int) override { ++positions; }
  void Pump() override {}
  bool Cancelled() override { return cancel; }
  void Reset() override {
    ++resets;
    cancel = false;
  }
};

class ImageAnalyzerOnPaper : public ::testing::Test {
protected:
  void SetUp() override {
    f.doc.OpenInternalFile(true, icu::UnicodeString::fromUTF8(GridsPdf()), false);
    f.doc.m_currentPage = 1;
    f.doc.m_internalFileType = 4;
  }
  void TearDown() override {
    SetRenderPageToDib(nullptr);
    SetAnalysisProgress(nullptr);
    SetSegmentAnalyzerFactory(nullptr);
  }
  static std::string GridsPdf() { return std::string(FORMPEN_SOURCE_DIR) + "/layoutscan/tests/data/layout_grids.pdf"; }
  cmdtest::DocFixture f;
};

TEST_F(ImageAnalyzerOnPaper, ResolutionFallsOnlyWhileRenderingFails) {
  std::vector<int> tries;
  int limit = 150;
  SetRenderPageToDib([&](int, const RECT&, int dpiX, int dpiY, PageRaster& out) {
    tries.push_back(dpiX);
    EXPECT_EQ(dpiX, dpiY);
    if (dpiX > limit) return false;
    // 3 x 2 inches with a frame half an inch in.
    out = FramedRaster(3 * dpiX, 2 * dpiX, dpiX / 2, dpiX / 2, 5 * dpiX / 2, 3 * dpiX / 2);
    return true;
  });
  CPWImageAnalyzer a;
  std::vector<RECT> frames{RECT{1, 1, 2, 2}};
  const RECT region{1440, 2880, 1440 + 3 * 1440, 2880 + 2 * 1440};
  EXPECT_EQ(a.GetRectOfPageByRect(1, region, frames), 2);
  EXPECT_EQ(tries, (std::vector<int>{300, 250, 150}));
  EXPECT_EQ(a.ResolutionX(), 150);
  // The frame, half an inch in, within two rendered pixels (19.2 twips each).
  const RECT want{region.left + 720, region.top + 720, region.left + 5 * 720, region.top + 3 * 720};
  EXPECT_NEAR(frames[1].left, want.left, 40);
  EXPECT_NEAR(frames[1].top, want.top, 40);
  EXPECT_NEAR(frames[1].right, want.right, 40);
  EXPECT_NEAR(frames[1].bottom, want.bottom, 40);
  // Later requests start where the last one worked; failing there is -1.
  tries.clear();
  limit = 100;
  EXPECT_EQ(a.GetRectOfPageByRect(1, region, frames), -1);
  EXPECT_EQ(tries, (std::vector<int>{150}));
  EXPECT_EQ(frames.size(), 2u);
  // Larger than the limit: -2 before anything is rendered.
  tries.clear();
  EXPECT_EQ(a.GetRectOfPageByRect(1, RECT{0, 0, Mm(250), Mm(250)}, frames), -2);
  EXPECT_TRUE(tries.empty());
}

TEST_F(ImageAnalyzerOnPaper, CancelGivesNothingAndResetsTheDialog) {
  SetRenderPageToDib([](int, const RECT&, int dpi, int, PageRaster& out) {
    out = FramedRaster(3 * dpi, 2 * dpi, dpi / 2, dpi / 2, 5 * dpi / 2, 3 * dpi / 2);
    return true;
  });
  Recording dialog;
  dialog.cancel = true;
  SetAnalysisProgress(&dialog);
  CPWImageAnalyzer a;
  std::vector<RECT> frames;
  EXPECT_EQ(a.GetRectOfPageByRect(1, RECT{0, 0, 3 * 1440, 2 * 1440}, frames), 0);
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(dialog.shown, 1);
  EXPECT_EQ(dialog.resets, 1);
  EXPECT_FALSE(dialog.cancel);
  // Not cancelled: the frame, and the dialog saw progress.
  EXPECT_EQ(a.GetRectOfPageByRect(1, RECT{0, 0, 3 * 1440, 2 * 1440}, frames), 1);
  EXPECT_GT(dialog.positions, 0);
  RECT frame{};
  dialog.cancel = true;
  EXPECT_EQ(a.GetRectOfPage(1, POINT{1440, 1440}, frame), 0);
  EXPECT_EQ(dialog.resets, 3);
}

// The paper rendered by the headless renderer: the raster analyser alone
// finds the table's twelve cells, for a range and for a click.
TEST_F(ImageAnalyzerOnPaper, RenderedPaperCellsThroughTheCommands) {
  SetSegmentAnalyzerFactory([](bool layout) -> std::unique_ptr<CPWSegmentAnalyzer> {
    if (layout) return nullptr;
    return std::make_unique<CPWImageAnalyzer>();
  });
  const int xs[] = {72, 192, 292, 472};
  std::vector<RECT> cells;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col)
      cells.push_back(RECT{xs[col] * 20, (120 + 30 * row) * 20, xs[col + 1] * 20, (150 + 30 * row) * 20});
  const RECT range{60 * 20, 110 * 20, 480 * 20, 250 * 20};
  ASSERT_EQ(MakeObjectByLayoutscan(f.doc, PWOBJ_TEXT, range), 12);
  std::vector<RECT> made;
  for (CPWObject* o : f.doc.GetPage(1)) {
    RECT r{};
    o->GetRect(r, 1);
    made.push_back(r);
  }
  ASSERT_EQ(made.size(), 12u);
  // Lines at their centres; a rendered pixel at 300 dpi is 4.8 twips, a
  // screen pixel 15: within 40 twips.
  for (size_t k = 0; k < 12; ++k) {
    EXPECT_NEAR(made[k].left, cells[k].left, 40) << k;
    EXPECT_NEAR(made[k].top, cells[k].top, 40) << k;
    EXPECT_NEAR(made[k].right, cells[k].right, 40) << k;
    EXPECT_NEAR(made[k].bottom, cells[k].bottom, 40) << k;
  }
  // A click in the last cell, clear of its text: its inner edge.
  RECT frame{};
  CPWImageAnalyzer a;
  ASSERT_EQ(a.GetRectOfPage(1, POINT{cells[11].right - 200, cells[11].bottom - 100}, frame), 1);
  EXPECT_NEAR(frame.left, cells[11].left, 40);
  EXPECT_NEAR(frame.bottom, cells[11].bottom, 40);
}

}  // namespace
