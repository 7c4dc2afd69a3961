// The seal drawn from its description on a metric mapping at 200 dpi and on
// the preview's: the outline, the date seal's separators clipped to it, the
// text lines (a vertical name upright in its circle), and what a line width
// that rounds to nothing or an image seal leave out.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "../../formulas/textformat/tests/textformat_test_util.h"
#include "corelib/qxvalue.h"
#include "seals/seal_data_holder.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "seals/seal_data.h"
#include "seals/seal_drawing.h"

namespace seal_drawing_test {

namespace {

constexpr int kDpi = 200;

// A white surface of 25 x 25 mm whose context maps hundredths of a millimetre, y upwards.
struct MetricSurface {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 197, 197);
  HDC dc = nullptr;
  MetricSurface() {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    dc = gdi::createContextForSurface(surface, kDpi);
    SetMapMode(dc, MM_HIMETRIC);
  }
  ~MetricSurface() {
    DeleteDC(dc);
    cairo_surface_destroy(surface);
  }
  MetricSurface(const MetricSurface&) = delete;
  MetricSurface& operator=(const MetricSurface&) = delete;
  // Red pixels (red channel high, green and blue low) in a box given in hundredths of a millimetre.
  int red(int x0, int yTop, int x1, int yBottom) {
    cairo_surface_flush(surface);
    auto px = [](int v) { return static_cast<int>(v * kDpi / 2540.0); };
    int n = 0;
    for (int y = px(-yTop); y < px(-yBottom); ++y)
      for (int x = px(x0); x < px(x1); ++x) {
        const uint32_t p = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                                       y * cairo_image_surface_get_stride(surface))[x];
        n += ((p >> 16) & 0xFF) > 0xA0 && ((p >> 8) & 0xFF) < 0x90 && (p & 0xFF) < 0x90;
      }
    return n;
  }
};

// The preview's mapping at 400 %: a 96 dpi context whose unit is a hundredth
// of a millimetre magnified four times, y upwards; 15 x 15 mm.
struct PreviewSurface {
  static constexpr int kZoom = 4;
  static constexpr int kSide = 15 * 96 * kZoom * 10 / 254;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  HDC dc = nullptr;
  PreviewSurface() {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    dc = gdi::createContextForSurface(surface, 96);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2540, -2540, nullptr);
    SetViewportExtEx(dc, 96 * kZoom, 96 * kZoom, nullptr);
  }
  ~PreviewSurface() {
    DeleteDC(dc);
    cairo_surface_destroy(surface);
  }
  PreviewSurface(const PreviewSurface&) = delete;
  PreviewSurface& operator=(const PreviewSurface&) = delete;
  // The red pixels, as points in hundredths of a millimetre (y upwards).
  std::vector<POINT> Red() {
    cairo_surface_flush(surface);
    std::vector<POINT> out;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const uint32_t p = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                                       y * cairo_image_surface_get_stride(surface))[x];
        if (((p >> 16) & 0xFF) > 0xA0 && ((p >> 8) & 0xFF) < 0x90 && (p & 0xFF) < 0x90)
          out.push_back(POINT{(x * 2540 + 1270) / (96 * kZoom), -(y * 2540 + 1270) / (96 * kZoom)});
      }
    return out;
  }
};

}  // namespace

class SealDrawing : public tftest::JapaneseFormats {};

TEST_F(SealDrawing, DateSealOutlineSeparatorsAndLines) {
  CSealData data(CSealData::kDateSeal);
  CSealDataHolder holder(&data);
  const RECT r = CSealDrawing::SealRect(holder);
  EXPECT_EQ(r.left, 150);
  EXPECT_EQ(r.top, -150);
  EXPECT_EQ(r.right, 2150);
  EXPECT_EQ(r.bottom, -2150);
  MetricSurface s;
  CSealDrawing::DrawSeal(s.dc, holder);
  // The circle's leftmost and topmost points.
  EXPECT_GT(s.red(130, -1100, 200, -1200), 0);
  EXPECT_GT(s.red(1100, -130, 1200, -200), 0);
  // Separators 666 below the top and above the bottom, clipped to the circle:
  // on them near the middle, nothing at the ends of their rectangle outside it.
  EXPECT_GT(s.red(300, -790, 500, -840), 0);
  EXPECT_GT(s.red(300, -1460, 500, -1510), 0);
  EXPECT_EQ(s.red(155, -790, 190, -840), 0);
  // The lines' text in the seal's colour inside the outline, between the separators too.
  EXPECT_GT(s.red(400, -400, 1900, -1900), 60);
  EXPECT_GT(s.red(400, -900, 1900, -1400), 20);
  // Nothing outside the seal.
  EXPECT_EQ(s.red(2200, -100, 2500, -2500), 0);
}

TEST_F(SealDrawing, ThinOutlineDrawsOnlyTextAndImageSealsNothing) {
  CSealData thin(CSealData::kDateSeal);
  thin.m_LineWidth = CUXValue(QXCommonNS::QXValue(0.004, QXCommonNS::QXUnitMm));
  CSealDataHolder holder(&thin);
  MetricSurface s;
  CSealDrawing::DrawSeal(s.dc, holder);
  EXPECT_EQ(s.red(130, -1100, 200, -1200), 0);  // no outline
  EXPECT_EQ(s.red(300, -790, 500, -840), 0);    // no separator
  EXPECT_GT(s.red(500, -1050, 1800, -1250), 10);

  CSealData image(CSealData::kImageSeal);
  image.m_Size = CUXSize(CUXValue(QXCommonNS::QXValue(20.0, QXCommonNS::QXUnitMm)),
                         CUXValue(QXCommonNS::QXValue(20.0, QXCommonNS::QXUnitMm)));
  image.m_LineWidth = CUXValue(QXCommonNS::QXValue(0.5, QXCommonNS::QXUnitMm));
  CSealDataHolder imageHolder(&image);
  MetricSurface t;
  CSealDrawing::DrawSeal(t.dc, imageHolder);
  EXPECT_EQ(t.red(0, 0, 2500, -2500), 0);
}

TEST_F(SealDrawing, RoundedRectangleApprovalSeal) {
  CSealData data(CSealData::kApprovalSeal);
  data.m_nShapeKind = 1;
  data.m_nTextDir = 0;
  data.m_Size = CUXSize(CUXValue(QXCommonNS::QXValue(20.0, QXCommonNS::QXUnitMm)),
                        CUXValue(QXCommonNS::QXValue(12.0, QXCommonNS::QXUnitMm)));
  CSealDataHolder holder(&data);
  MetricSurface s;
  CSealDrawing::DrawSeal(s.dc, holder);
  // Straight sides, corners cut by quarter ellipses of 200 (one sixth of 12 mm).
  EXPECT_GT(s.red(1000, -130, 1300, -180), 0);
  EXPECT_GT(s.red(130, -600, 180, -800), 0);
  EXPECT_EQ(s.red(140, -140, 175, -175), 0);
  // The name inside the outline.
  EXPECT_GT(s.red(300, -300, 2000, -1200), 20);
}

TEST_F(SealDrawing, VerticalNameInARoundApprovalSeal) {
  CSealData data(CSealData::kApprovalSeal);  // Japanese defaults: vertical, 16 points
  ASSERT_EQ(data.m_nTextDir, 1);
  data.m_Size = CUXSize(CUXValue(QXCommonNS::QXValue(20.0, QXCommonNS::QXUnitMm)),
                        CUXValue(QXCommonNS::QXValue(20.0, QXCommonNS::QXUnitMm)));
  CSealDataHolder holder(&data);
  MetricSurface s;
  CSealDrawing::DrawSeal(s.dc, holder);
  EXPECT_GT(s.red(130, -1100, 200, -1200), 0);     // the circle
  EXPECT_GT(s.red(500, -400, 1800, -1900), 30);    // the name's two characters
  EXPECT_EQ(s.red(2200, -100, 2500, -2500), 0);
}

// The approval seal as it comes, 12 mm round with the name "名前" written
// down in 16: the two characters, one under the other, stand in the middle of
// the circle and inside it, and each is upright, the ink of a lone character
// written down covering most of its ink written across.
TEST_F(SealDrawing, TheDefaultNameStandsUprightInTheMiddleOfItsCircle) {
  CSealData data(CSealData::kApprovalSeal);
  ASSERT_EQ(data.m_nTextDir, 1);
  CSealDataHolder holder(&data);
  ASSERT_EQ(holder.GetWidth(), 1200);
  const int cx = 150 + 600, cy = -(150 + 600);
  data.m_LineWidth = CUXValue(QXCommonNS::QXValue(0.0, QXCommonNS::QXUnitMm));  // the name alone
  PreviewSurface name;
  CSealDrawing::DrawSeal(name.dc, holder);
  const std::vector<POINT> ink = name.Red();
  ASSERT_GT(ink.size(), 200u);
  RECT box{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
  double farthest = 0;
  for (const POINT& p : ink) {
    box.left = std::min(box.left, p.x), box.right = std::max(box.right, p.x);
    box.top = std::max(box.top, p.y), box.bottom = std::min(box.bottom, p.y);
    farthest = std::max(farthest, std::hypot(p.x - cx, p.y - cy));
  }
  EXPECT_LT(farthest, 600 - 50);  // clear of the 12 mm circle
  EXPECT_NEAR((box.left + box.right) / 2.0, cx, 60);
  EXPECT_NEAR((box.top + box.bottom) / 2.0, cy, 60);
  EXPECT_GT(box.top - box.bottom, 1.6 * (box.right - box.left));  // a column of two

  // Upright: "名" written down against "名" written across, both centred on
  // the seal, compared in cells of 0.4 mm.
  auto cells = [&](int direction) {
    data.m_nTextDir = direction;
    data.m_LineTexts[0] = u"名";
    PreviewSurface s;
    CSealDrawing::DrawSeal(s.dc, holder);
    std::set<std::pair<int, int>> out;
    auto cell = [](int v) { return static_cast<int>(std::floor(v / 40.0)); };
    for (const POINT& p : s.Red()) out.insert({cell(p.x - cx), cell(p.y - cy)});
    return out;
  };
  const std::set<std::pair<int, int>> down = cells(1), across = cells(0);
  ASSERT_FALSE(down.empty());
  ASSERT_FALSE(across.empty());
  size_t both = 0;
  for (const auto& c : down) both += across.count(c);
  const double overlap = static_cast<double>(both) / static_cast<double>(down.size() + across.size() - both);
  EXPECT_GT(overlap, 0.6);
}

}  // namespace seal_drawing_test
