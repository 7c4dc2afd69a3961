// The raster analyser: the size limit, the falling resolutions of its
// renderer, cancelling, boxes on a rendered paper through the commands, a
// project over a scanned form, and the layout analyser asked first.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands/layout_analysis.h"
#include "doc_command_harness.h"
#include "pageobjects/pw_table_object.h"
#include "pdfoutput/pw_image_analyzer.h"
#include "pdfoutput/pw_layoutscan.h"

namespace paper_image_analyzer_test {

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

// A click finds the innermost box that holds it: ink straight above the
// click that does not enclose it (a label in the frame, the frame seen from
// outside, a mark in the margin) is passed over, and where nothing above
// encloses the click there is no box.
TEST_F(ImageAnalyzerOnPaper, AClickFindsOnlyABoxThatHoldsIt) {
  // 3 x 2 inches: a frame (0.5, 0.5)-(2.5, 1.5) in with a solid label and a
  // small ring inside, and a solid mark in the left margin.
  SetRenderPageToDib([](int, const RECT&, int dpi, int, PageRaster& out) {
    auto px = [dpi](double in) { return static_cast<int>(in * dpi); };
    out = FramedRaster(px(3), px(2), px(0.5), px(0.5), px(2.5), px(1.5));
    const PageRaster ring = FramedRaster(px(3), px(2), px(2.0), px(0.8), px(2.3), px(1.1));
    for (size_t k = 0; k < out.bgr.size(); ++k) out.bgr[k] = std::min(out.bgr[k], ring.bgr[k]);
    for (auto [l, t, r, b] : {std::array{0.7, 0.6, 1.0, 0.7}, std::array{0.2, 1.6, 0.4, 1.7}})
      for (int y = px(t); y < px(b); ++y)
        for (int x = px(l); x < px(r); ++x)
          for (int c = 0; c < 3; ++c) out.bgr[(size_t(y) * out.width + x) * 3 + c] = 0;
    return true;
  });
  auto twips = [](double in) { return static_cast<LONG>(in * 1440); };
  struct Case {
    const char* where;
    double x, y;  // inches
    int found;
    std::array<double, 4> box;  // inches
  } cases[] = {
      {"in the frame, under its label", 0.8, 1.2, 1, {0.5, 0.5, 2.5, 1.5}},
      {"in the ring", 2.15, 0.95, 1, {2.0, 0.8, 2.3, 1.1}},
      {"below the frame", 1.5, 1.8, 0, {}},
      {"under the mark in the margin", 0.3, 1.9, 0, {}},
  };
  CPWImageAnalyzer a;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    RECT frame{-1, -1, -1, -1};
    ASSERT_EQ(a.GetRectOfPage(1, POINT{twips(c.x), twips(c.y)}, frame), c.found);
    if (!c.found) continue;
    // The inner side of 3-pixel rules at 300 dpi: within 40 twips.
    EXPECT_NEAR(frame.left, twips(c.box[0]), 40);
    EXPECT_NEAR(frame.top, twips(c.box[1]), 40);
    EXPECT_NEAR(frame.right, twips(c.box[2]), 40);
    EXPECT_NEAR(frame.bottom, twips(c.box[3]), 40);
  }
}

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A project over a scanned form: a JPEG at 300 dpi written by the box
// detection's form generator (4 x 3 cells of 1.2 x 0.4 in, 2-px rules, JPEG
// artefacts), opened as the paper; the installed analysers (the raster one
// only, on a picture).
class ScannedFormProject : public ::testing::Test {
protected:
  static constexpr int kDpi = 300;
  void SetUp() override {
    const std::string path = (dir.path / "scanned form.jpg").string();
    const std::string cmd = "/usr/bin/python3 " +
                            Quoted(std::string(FORMPEN_SOURCE_DIR) + "/app/pdfoutput/tests/data/make_ruled_form.py") +
                            " " + Quoted(path) + " 300 4 3 2 0 0 31 jpeg=50";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    double l, t, r, b;
    // Generator pixels to twips of the page.
    auto twips = [](double px) { return static_cast<LONG>(std::lround(px * 1440 / kDpi)); };
    while (std::fscanf(p, "%lf %lf %lf %lf", &l, &t, &r, &b) == 4) cells.push_back(RECT{twips(l), twips(t), twips(r), twips(b)});
    ASSERT_EQ(pclose(p), 0) << cmd;
    ASSERT_EQ(cells.size(), 12u);
    f.doc.OpenInternalFile(false, icu::UnicodeString::fromUTF8(path), false);
    ASSERT_EQ(f.doc.GetPageCount(), 1);
    f.doc.m_currentPage = 1;
    // What opening a document sets for a picture paper.
    f.doc.m_internalFileType = 5;
    InstallPaperSegmentAnalyzers();
  }
  void TearDown() override { SetSegmentAnalyzerFactory(nullptr); }
  std::vector<RECT> Frames(int32_t type) {
    std::vector<RECT> out;
    for (CPWObject* o : f.doc.GetPage(1))
      if (o->GetType() == type) {
        RECT r{};
        o->GetRect(r, 1);
        out.push_back(r);
      }
    return out;
  }
  // Two rendered pixels (and a twip of rounding).
  static constexpr LONG kNear = 2 * 1440 / kDpi + 1;

  doctest::TempDir dir;
  cmdtest::DocFixture f;
  std::vector<RECT> cells;
};

TEST_F(ScannedFormProject, ClickRangeAndFieldTableFollowTheCells) {
  // The picture's page: its pixels at 300 dpi.
  const SIZE page = f.doc.m_pPdfDocument->getPageSize(1);
  EXPECT_NEAR(page.cx, (2 * kDpi + 3 * 360) * 1440 / kDpi, 5);
  EXPECT_NEAR(page.cy, (2 * kDpi + 4 * 120) * 1440 / kDpi, 5);
  EXPECT_EQ(f.doc.m_pLayoutscan, nullptr);

  // A click in a cell: one text box at its inner edge.
  const RECT& cell = cells[7];
  ASSERT_EQ(MakeObjectByLayoutscan(f.doc, PWOBJ_TEXT, POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2}), 1);
  EXPECT_EQ(f.doc.m_pLayoutscan, nullptr);  // no layout analyser on a picture
  std::vector<RECT> made = Frames(PWOBJ_TEXT);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_NEAR(made[0].left, cell.left, kNear);
  EXPECT_NEAR(made[0].top, cell.top, kNear);
  EXPECT_NEAR(made[0].right, cell.right, kNear);
  EXPECT_NEAR(made[0].bottom, cell.bottom, kNear);
  ASSERT_TRUE(f.doc.OnEditUndo());

  // A range over the page: a text box for every cell, in row order, one step.
  const size_t steps = f.doc.m_undoList.size();
  const RECT whole{0, 0, page.cx, page.cy};
  ASSERT_EQ(MakeObjectByLayoutscan(f.doc, PWOBJ_TEXT, whole), 12);
  made = Frames(PWOBJ_TEXT);
  ASSERT_EQ(made.size(), 12u);
  EXPECT_EQ(f.doc.m_undoList.size(), steps + 1);
  for (size_t k = 0; k < 12; ++k) {
    EXPECT_NEAR(made[k].left, cells[k].left, kNear) << k;
    EXPECT_NEAR(made[k].top, cells[k].top, kNear) << k;
    EXPECT_NEAR(made[k].right, cells[k].right, kNear) << k;
    EXPECT_NEAR(made[k].bottom, cells[k].bottom, kNear) << k;
  }

  // The field table from the grid: 4 rows and 3 columns on the rules.
  ASSERT_EQ(MakeTableObjectByLayoutscan(f.doc, whole), 1);
  std::vector<CPWObject*> tables;
  for (CPWObject* o : f.doc.GetPage(1))
    if (o->GetType() == PWOBJ_TABLE) tables.push_back(o);
  ASSERT_EQ(tables.size(), 1u);
  auto* table = static_cast<CPWTableObject*>(tables[0]);
  ASSERT_EQ(table->GetRowCount(), 4);
  ASSERT_EQ(table->GetColumnCount(), 3);
  RECT outline{};
  table->GetRect(outline, 1);
  EXPECT_NEAR(outline.left, cells[0].left, kNear);
  EXPECT_NEAR(outline.top, cells[0].top, kNear);
  EXPECT_NEAR(outline.right, cells[11].right, kNear);
  EXPECT_NEAR(outline.bottom, cells[11].bottom, kNear);
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(table->RowBoundary(r), cells[size_t(3 * r)].bottom, kNear) << r;
  for (int c = 0; c < 2; ++c) EXPECT_NEAR(table->ColumnBoundary(c), cells[size_t(c)].right, kNear) << c;
}

// A layout analyser that answers the frames it is given.
class FixedLayout : public CPWSegmentAnalyzer {
public:
  explicit FixedLayout(const std::vector<RECT>* frames) : m_frames(frames) {}
  int Open(const icu::UnicodeString&, const icu::UnicodeString&) override { return 1; }
  void Close() override {}
  int IsOpen() override { return 1; }
  int GetRectOfPage(int, POINT p, RECT& frame) override {
    for (const RECT& r : *m_frames)
      if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
        frame = r;
        return 1;
      }
    return 0;
  }
  int GetRectOfPageByRect(int, const RECT&, std::vector<RECT>& out) override {
    out.insert(out.end(), m_frames->begin(), m_frames->end());
    return static_cast<int>(out.size());
  }

private:
  const std::vector<RECT>* m_frames;
};

// On a PDF paper the layout analyser's frames come first; the raster one
// (real, over the rendered paper) answers only where the layout finds none.
TEST_F(ImageAnalyzerOnPaper, LayoutFramesFirstRasterOnlyWhenNone) {
  std::vector<RECT> layout{RECT{100, 100, 900, 700}};
  int made = 0;
  SetSegmentAnalyzerFactory([&](bool isLayout) -> std::unique_ptr<CPWSegmentAnalyzer> {
    ++made;
    if (isLayout) return std::make_unique<FixedLayout>(&layout);
    return std::make_unique<CPWImageAnalyzer>();
  });
  auto frames = [&] {
    std::vector<RECT> out;
    for (CPWObject* o : f.doc.GetPage(1)) {
      RECT r{};
      o->GetRect(r, 1);
      out.push_back(r);
    }
    return out;
  };
  // The first cell of the grid at (72, 120)-(192, 150) pt.
  const RECT cell{72 * 20, 120 * 20, 192 * 20, 150 * 20};
  const POINT inCell{cell.left + 300, cell.top + 200};
  // The layout's frame at a point it knows, though the raster would find another.
  ASSERT_EQ(MakeObjectByLayoutscan(f.doc, PWOBJ_TEXT, POINT{500, 400}), 1);
  EXPECT_EQ(made, 2);
  std::vector<RECT> got = frames();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].left, 100);
  EXPECT_EQ(got[0].bottom, 700);
  // Where the layout knows nothing, the raster finds the cell.
  ASSERT_EQ(MakeObjectByLayoutscan(f.doc, PWOBJ_TEXT, inCell), 1);
  got = frames();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(got[1].left, cell.left, 40);
  EXPECT_NEAR(got[1].bottom, cell.bottom, 40);
  // A range: the layout's frames inside it, and none of the raster's.
  layout = {RECT{cell.left + 10, cell.top + 10, cell.right - 10, cell.bottom - 10}};
  const RECT range{60 * 20, 110 * 20, 480 * 20, 250 * 20};
  ASSERT_EQ(MakeObjectByLayoutscan(f.doc, PWOBJ_FIELDBOX, range), 1);
  // The layout answering nothing over the range: the raster's 12 cells.
  layout.clear();
  ASSERT_EQ(MakeObjectByLayoutscan(f.doc, PWOBJ_FIELDBOX, range), 12);
  EXPECT_EQ(made, 2);  // both made once, on the first request
}

}  // namespace

}  // namespace paper_image_analyzer_test
