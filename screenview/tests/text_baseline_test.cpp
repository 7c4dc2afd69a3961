// Where the devices move a text run's baseline onto a pixel row: the bitmap device drawing
// smoothed text, not its GDI road, and never a run that is not horizontal on the device.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "drawout_test/fixture_loader.h"
#include "screenview/gdiplus.h"
#include "layengine/formatter.h"
#include "screenview/rasterizer.h"
#include "screenview/render_win.h"

namespace text_baseline_test {

using namespace QelGdiCtl;
namespace fs = std::filesystem;

const char* kPage = "<document><page-viewport id=\"p\" rect=\"0 0 200 300\"/></document>";

struct Snap {
  bool moved = false;
  QXTransMatrix m;
};

// What a 150 dpi PNG device makes of m on a started page.
Snap snapOn150Dpi(const QXTransMatrix& m) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("text_baseline_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto f = drawout_test::loadFixtureText(kPage, dir.string());
  Snap r;
  {
    RenderPNG device(f.get());
    device.setRenderDPI(150);
    device.setOutputFile(UnicodeString::fromUTF8((dir / "page.png").string()), UnicodeString(), false);
    device.startPage(f->getPage(1));
    r.m = m;
    r.moved = device.snapTextBaseline(r.m);
    device.endPage(f->getPage(1));
  }
  fs::remove_all(dir);
  return r;
}

TEST(TextBaseline, SmoothedRasterTextSitsOnTheRowItFallsIn) {
  QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
  ASSERT_TRUE(QLGpGraphics::isGdiplusAvailable());
  const double px = 72.0 / 150;  // points per device pixel
  struct Case {
    float y;     // the baseline, in points from the top
    double row;  // the row it belongs on
  };
  // Just short of a boundary, half way, and just past one (a baseline exactly on one goes either
  // way, as rounding noise has it).
  const Case cases[] = {
      {float(20.99 * px), 20}, {float(40.5 * px), 40}, {float(61.02 * px), 61}, {float(75.01 * px), 75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    const Snap s = snapOn150Dpi(QXTransMatrix(1, 0, 0, 1, 12.3f, c.y));
    ASSERT_TRUE(s.moved);
    EXPECT_NEAR(s.m.f / px, c.row, 1e-3);
    EXPECT_FLOAT_EQ(s.m.e, 12.3f);  // along the line nothing moves
    EXPECT_FLOAT_EQ(s.m.a, 1);
  }
  // Runs at an angle or upright on the device keep their exact place.
  for (const QXTransMatrix& m :
       {QXTransMatrix(0.8f, 0.6f, -0.6f, 0.8f, 10, 10.3f), QXTransMatrix(0, 1, -1, 0, 10, 10.3f)}) {
    const Snap s = snapOn150Dpi(m);
    EXPECT_FALSE(s.moved);
    EXPECT_EQ(s.m, m);
  }
}

// Glyphs along a snapped run start on the quarter pixel at or left of their exact place; runs
// upright on the device and the GDI road keep them exact.
TEST(TextBaseline, GlyphsStartOnTheQuarterPixelAtOrLeftOfThem) {
  const double px = 72.0 / 150;  // points per device pixel
  auto snapX = [&](const QXTransMatrix& run, float x, bool& moved) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("text_glyphs_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto f = drawout_test::loadFixtureText(kPage, dir.string());
    {
      RenderPNG device(f.get());
      device.setRenderDPI(150);
      device.setOutputFile(UnicodeString::fromUTF8((dir / "page.png").string()), UnicodeString(), false);
      device.startPage(f->getPage(1));
      moved = device.snapGlyphOrigin(run, x, 0);
      device.endPage(f->getPage(1));
    }
    fs::remove_all(dir);
    return x;
  };
  bool moved = false;
  {
    QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
    struct Case {
      double at, quarter;  // the glyph's device x and where it starts, in pixels
    };
    // The run starts 12 pixels in and is scaled 2 along; the pen moves in its own units.
    const QXTransMatrix run(2, 0, 0, 1, float(12 * px), float(40 * px));
    for (const Case& c : {Case{20.1, 20}, Case{20.3, 20.25}, Case{20.74, 20.5}, Case{20.999, 20.75}, Case{21.01, 21}}) {
      SCOPED_TRACE(c.at);
      const float x = snapX(run, float((c.at - 12) * px / 2), moved);
      EXPECT_TRUE(moved);
      EXPECT_NEAR(x * 2 / px + 12, c.quarter, 2e-3);
    }
    const float upright = snapX(QXTransMatrix(0, 1, -1, 0, 10, 10), 3.3f, moved);
    EXPECT_FALSE(moved);
    EXPECT_FLOAT_EQ(upright, 3.3f);
    QLGpGraphics::terminateGdiplus();
  }
  EXPECT_FLOAT_EQ(snapX(QXTransMatrix(1, 0, 0, 1, 0, 0), float(20.3 * px), moved), float(20.3 * px));
  EXPECT_FALSE(moved);
}

TEST(TextBaseline, TheGdiRoadKeepsExactPositions) {
  const QXTransMatrix m(1, 0, 0, 1, 12.3f, 10.3f);
  const Snap s = snapOn150Dpi(m);  // no anti-aliasing library started
  EXPECT_FALSE(s.moved);
  EXPECT_EQ(s.m, m);
}

}  // namespace text_baseline_test
