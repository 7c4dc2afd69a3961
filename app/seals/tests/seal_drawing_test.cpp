// The seal drawn from its description on a metric mapping at 200 dpi: the
// outline, the date seal's separators clipped to it, the text lines, and
// what a line width that rounds to nothing or an image seal leave out.
#include <gtest/gtest.h>

#include <cairo.h>


#include "../../formulas/textformat/tests/textformat_test_util.h"
#include "corelib/qxvalue.h"
#include "document/seal_data_holder.h"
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

}  // namespace seal_drawing_test
