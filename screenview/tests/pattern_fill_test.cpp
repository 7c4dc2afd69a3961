// Paths filled with registered patterns on the GDI device: a tiling cell played
// tile by tile in phase with pattern space, a linear shading under the path, and
// unknown names painting nothing.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "layengine/formatter.h"
#include "screenview/gdiplus.h"
#include "screenview/render_win.h"
#include "white_page.h"

namespace pattern_fill_test {

using namespace QelGdiCtl;

QXLength px(double v) { return QXLength(static_cast<float>(v * 72.0 / 96.0)); }
QXRectT box(double l, double t, double r, double b) { return QXRectT(px(l), px(t), px(r), px(b)); }

// A device whose cells can be phased, as a player's playback leaves it.
class PhasedDevice : public RenderWIN {
public:
  using RenderWIN::RenderWIN;
  void phase(float x, float y) { m_patternOffsetX = x, m_patternOffsetY = y; }
};

// The anti-aliasing library started for the pages made while it lives, or not.
struct Road {
  QXCommonNS::QXPtr<GdiPlusDllLoader> loader;
  explicit Road(bool smoothed) : loader(smoothed ? new GdiPlusDllLoader : nullptr) {
    EXPECT_EQ(QLGpGraphics::isGdiplusAvailable(), smoothed);
  }
};

struct Page : screenview_test::WhitePage {
  Page(int w, int h)
      : WhitePage(w, h, nullptr, false, [](QelEngine::Formatter* f, HDC dc) -> RenderWIN* {
          return new PhasedDevice(f, dc, 1, QXColor::getTransparent());
        }) {}
  PhasedDevice* phased() { return static_cast<PhasedDevice*>(dev.get()); }
  void fill(const QXRectT& r) {
    static_cast<QelRender::RenderDevice*>(dev.get())->rectangle(r);
    dev->fillPath();
  }
  // Registers under name a 10-pixel cell whose left 5 columns are black, repeated every 10
  // pixels; false when the device refuses it.
  bool addStripes(const UnicodeString& name, double step = 10) {
    if (!dev->beginPattern(name, box(0, 0, 10, 10), box(0, 0, 10, 10), px(step), px(step), QXTransMatrix()))
      return false;
    dev->setFillColor(QXColor(0, 0, 0));
    fill(box(0, 0, 5, 10));
    dev->endPattern();
    return true;
  }
};

TEST(PatternFills, TilingCellInPhase) {
  // On both roads: GDI plays the cell, or the anti-aliasing library draws it as a metafile.
  for (bool smoothed : {false, true}) {
    SCOPED_TRACE(smoothed);
    const Road road(smoothed);
    // Cells in phase with pattern space, moved by the device's pattern offset.
    for (int shift : {0, 3}) {
      SCOPED_TRACE(shift);
      Page p(100, 60);
      p.phased()->phase(p.dev->getLogLengthF(px(shift)), p.dev->getLogLengthF(px(shift)));
      const UnicodeString name(u"stripes");
      ASSERT_TRUE(p.addStripes(name));
      p.dev->setFillColor(name);
      p.fill(box(23, 10, 77, 50));
      int wrong = 0;
      for (int y = 12; y < 48; ++y)
        for (int x = 24; x < 76; ++x) {
          const int phase = (x - shift) % 10;
          if (phase == 0 || phase == 4 || phase == 5 || phase == 9) continue;  // edges of the stripes
          wrong += (p.at(x, y) == 0) != (phase < 5);
        }
      EXPECT_EQ(wrong, 0);
      // Nothing outside the path.
      for (int x = 0; x < 100; ++x) EXPECT_EQ(p.at(x, 5), 0xFFFFFFu) << x;
      for (int y = 0; y < 60; ++y) EXPECT_EQ(p.at(15, y), 0xFFFFFFu) << y;
      for (int y = 0; y < 60; ++y) EXPECT_EQ(p.at(85, y), 0xFFFFFFu) << y;
    }
  }
}

TEST(PatternFills, FractionalStepsDoNotDrift) {
  for (bool smoothed : {false, true}) {
    SCOPED_TRACE(smoothed);
    const Road road(smoothed);
    // Stripes every 10.75 pixels over 40 of them: each starts on the pixel edge at or just
    // before its place in pattern space, the last as well as the first.
    Page p(460, 20);
    const UnicodeString name(u"stripes");
    ASSERT_TRUE(p.addStripes(name, 10.75));
    p.dev->setFillColor(name);
    p.fill(box(0, 0, 460, 20));
    for (int k = 0; k < 40; ++k) {
      SCOPED_TRACE(k);
      const int start = int(std::floor(k * 10.75));
      int first = -1;
      for (int x = std::max(0, start - 3); x <= start + 3 && first < 0; ++x)
        if (p.at(x, 10) == 0) first = x;
      EXPECT_NEAR(first, start, 1);
      EXPECT_EQ(p.at(start + 2, 10), 0u);
      EXPECT_EQ(p.at(start + 8, 10), 0xFFFFFFu);
    }
  }
}

TEST(PatternFills, ShadingUnderThePathAndUnknownNames) {
  Page p(100, 60);
  const UnicodeString name(u"ramp");
  ASSERT_TRUE(p.dev->setLinearShadingPattern(name, QXPointT(px(20), px(0)), QXPointT(px(80), px(0)), QXColor(0, 0, 0),
                                             QXColor(255, 255, 255), QXTransMatrix(), true, true,
                                             QXColor::getTransparent()));
  p.dev->setFillColor(name);
  p.fill(box(20, 10, 80, 50));
  const uint32_t left = p.at(25, 30) & 0xFF, middle = p.at(50, 30) & 0xFF, right = p.at(75, 30) & 0xFF;
  EXPECT_LT(left, middle);
  EXPECT_LT(middle, right);
  EXPECT_NEAR(static_cast<int>(middle), 128, 12);
  EXPECT_EQ(p.at(50, 5), 0xFFFFFFu);
  EXPECT_EQ(p.at(50, 55), 0xFFFFFFu);
  // An unknown name paints nothing.
  p.dev->setFillColor(UnicodeString(u"nothing"));
  p.fill(box(0, 52, 100, 60));
  for (int x = 0; x < 100; ++x) EXPECT_EQ(p.at(x, 56), 0xFFFFFFu) << x;
}

TEST(PatternFills, StrokeThroughTheMask) {
  // On both roads, on a raster device (raster operations through the mask) and on one that is
  // not (the pattern under the stroke drawn as an image by the anti-aliasing library; without
  // it nothing). The library's graphics draw on the page, never on the canvas the pattern is
  // painted on first.
  for (bool smoothed : {false, true})
    for (bool raster : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "smoothed " << smoothed << " raster " << raster);
      const Road road(smoothed);
      Page p(100, 60);
      ASSERT_EQ(p.dev->getGdiPlusGraphics() != nullptr, smoothed);
      p.dev->setCharacterDevice(!raster);
      // The stripes of the first test as the stroke of a horizontal line 10 pixels wide.
      const UnicodeString name(u"stripes");
      ASSERT_TRUE(p.addStripes(name));
      p.dev->setStrokeLine(name, px(10), nullptr, 0, px(0));
      p.dev->moveTo(px(20), px(30));
      p.dev->lineTo(px(80), px(30));
      p.dev->strokePath(false);
      int black = 0, wrong = 0;
      for (int y = 27; y < 33; ++y)
        for (int x = 22; x < 78; ++x) {
          const int phase = x % 10;
          if (phase == 0 || phase == 4 || phase == 5 || phase == 9) continue;
          black += p.at(x, y) == 0;
          wrong += (p.at(x, y) == 0) != (phase < 5);
        }
      if (raster || smoothed) {
        EXPECT_GT(black, 100);
        EXPECT_EQ(wrong, 0);
      } else {
        EXPECT_EQ(black, 0);
      }
      // Outside the stroke the page is untouched.
      for (int x = 0; x < 100; ++x) {
        EXPECT_EQ(p.at(x, 20), 0xFFFFFFu) << x;
        EXPECT_EQ(p.at(x, 40), 0xFFFFFFu) << x;
      }
      EXPECT_EQ(p.at(10, 30), 0xFFFFFFu);
      EXPECT_EQ(p.at(90, 30), 0xFFFFFFu);
    }
}

TEST(PatternFills, ImageStrokeKeepsTheStrokeOpacity) {
  const Road road(true);
  Page p(100, 60);
  p.dev->setCharacterDevice(true);
  const UnicodeString name(u"stripes");
  ASSERT_TRUE(p.addStripes(name));
  p.dev->setStrokeLine(name, px(10), nullptr, 0, px(0));
  p.dev->setOpacity(1, 0.5f);
  p.dev->moveTo(px(20), px(30));
  p.dev->lineTo(px(80), px(30));
  p.dev->strokePath(false);
  EXPECT_NEAR(int(p.at(42, 30) & 0xFF), 128, 2);  // a black stripe at half opacity
  EXPECT_EQ(p.at(47, 30), 0xFFFFFFu);              // the cell's empty half: its canvas white
}

TEST(PatternFills, TranslucentCells) {
  // A cell filled at half opacity (a constant-alpha blend in its metafile) shows at half
  // strength wherever the pattern is used.
  for (bool smoothed : {false, true}) {
    SCOPED_TRACE(smoothed);
    const Road road(smoothed);
    Page p(100, 60);
    const UnicodeString name(u"half");
    ASSERT_TRUE(p.dev->beginPattern(name, box(0, 0, 10, 10), box(0, 0, 10, 10), px(10), px(10), QXTransMatrix()));
    p.dev->setFillColor(QXColor(0, 0, 0));
    p.dev->setOpacity(0.5f, 1);
    p.fill(box(0, 0, 5, 10));
    p.dev->setOpacity(1, 1);
    p.dev->endPattern();
    p.dev->setFillColor(name);
    p.fill(box(20, 10, 80, 50));
    // Inside a tile (the library's tiles overlap their neighbours by a pixel).
    EXPECT_NEAR(int(p.at(32, 25) & 0xFF), 128, 3);
    EXPECT_NEAR(int(p.at(42, 35) & 0xFF), 128, 3);
    EXPECT_EQ(p.at(37, 25), 0xFFFFFFu);
  }
}

TEST(PatternFills, HostileCellsNeitherCrashNorHang) {
  // Cells and steps of no size, not numbers, huge or tiny, on both roads: each fill ends
  // quickly, and paints nothing outside its path.
  const double nan = std::nan(""), inf = INFINITY;
  struct Case {
    double cell, step;
  };
  const Case cases[] = {{10, 0}, {0, 10}, {nan, 10}, {10, nan}, {inf, 10}, {10, inf},
                        {10, -10}, {1e30, 1e30}, {0.001, 0.001}, {10, 1e-6}};
  for (bool smoothed : {false, true}) {
    const Road road(smoothed);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << smoothed << " " << c.cell << " " << c.step);
      Page p(100, 60);
      const UnicodeString name(u"hostile");
      if (p.dev->beginPattern(name, box(0, 0, c.cell, c.cell), box(0, 0, c.cell, c.cell), px(c.step), px(c.step),
                              QXTransMatrix())) {
        p.dev->setFillColor(QXColor(0, 0, 0));
        p.fill(box(0, 0, 5, 5));
        p.dev->endPattern();
      }
      p.dev->setFillColor(name);
      p.fill(box(20, 10, 80, 50));
      p.dev->setStrokeLine(name, px(6), nullptr, 0, px(0));
      p.dev->moveTo(px(20), px(55));
      p.dev->lineTo(px(80), px(55));
      p.dev->strokePath(false);
      for (int x = 0; x < 100; ++x) EXPECT_EQ(p.at(x, 5), 0xFFFFFFu) << x;
    }
  }
}

}  // namespace pattern_fill_test
