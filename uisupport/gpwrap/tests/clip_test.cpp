/*
 * Draws through QLGpGraphics on small white canvases and reads pixels or matrices back to check
 * clipping, the handling of the device context's own mapping, and saved state. The pixel tests
 * build the graphics object in an inner block, so it is destroyed before any pixel is read. The
 * clip tests compare painted areas with a rectangle, an ellipse or a region, while the state tests
 * look at the device matrix and clip behind handle(). Expected scales such as 96/1440 rest on a
 * canvas of 96 dots per inch.
 */
#include <gtest/gtest.h>

#include <functional>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_region.h"
#include "gp_internal.h"
#include "gpwrap/gp_graphics.h"
#include "scene_helpers.h"

using namespace QxGdiPlus;
using gptest::Canvas;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
const RECT kAll{0, 0, 100, 100};

// The rectangle and the ellipse overlap only in part, so there are pixels in both, in one alone
// and in neither, and each combine mode leaves a different picture.
QLGpPath rectA() { return QLGpPath(RECT{10, 10, 60, 60}, 1); }
QLGpPath ellipseB() {
  QLGpPath p;
  p.addEllipse({30, 30, 90, 90});
  return p;
}

void fillAll(QLGpGraphics& g) { g.fillPath(QLGpSolidBrush(RGB(0, 0, 0)), QLGpPath(kAll, 1)); }

// A and B are first painted alone, and their ink then predicts every pixel of the combined result.
// For RGN_DIFF, (15,15) lies in A alone and must be painted, while (50,50) lies in both and must
// stay white.
TEST(Clip, CombineModesAreTheSetOperationPerPixel) {
  Canvas a(100, 100), b(100, 100);
  {
    QLGpGraphics ga(a.dc()), gb(b.dc());
    ga.fillPath(QLGpSolidBrush(RGB(0, 0, 0)), rectA());
    gb.fillPath(QLGpSolidBrush(RGB(0, 0, 0)), ellipseB());
  }
  // RGN_COPY ignores the first operand. The last case, 99, is no region mode and is expected to
  // act like RGN_AND.
  struct Case {
    int mode;
    std::function<bool(bool, bool)> op;
  } cases[] = {{RGN_AND, [](bool x, bool y) { return x && y; }},
               {RGN_OR, [](bool x, bool y) { return x || y; }},
               {RGN_XOR, [](bool x, bool y) { return x != y; }},
               {RGN_DIFF, [](bool x, bool y) { return x && !y; }},
               {RGN_COPY, [](bool, bool y) { return y; }},
               {99, [](bool x, bool y) { return x && y; }}};
  for (const Case& c : cases) {
    Canvas out(100, 100);
    {
      QLGpGraphics g(out.dc());
      // Starting with RGN_COPY makes the clip exactly A, so the next call combines A with B and
      // nothing else.
      g.setClipPath(rectA(), RGN_COPY);
      g.setClipPath(ellipseB(), c.mode);
      fillAll(g);
    }
    // Anything but pure white counts as covered, in the references and in the result alike, so
    // shaded edge pixels follow the same rule on both sides.
    int wrong = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        wrong += c.op(a.pixel(x, y) != kWhite, b.pixel(x, y) != kWhite) != (out.pixel(x, y) != kWhite);
    EXPECT_EQ(wrong, 0) << "mode " << c.mode;
  }
}

// A graphics without a clip must count as unbounded here. Were it treated as empty, taking A away
// would leave nothing to paint and (80,80) would stay white.
TEST(Clip, FirstCombineWithoutAClipStartsFromEverything) {
  Canvas out(100, 100);
  {
    QLGpGraphics g(out.dc());
    g.setClipPath(rectA(), RGN_DIFF);  // everything but A
    fillAll(g);
  }
  EXPECT_EQ(out.pixel(30, 30), kWhite);
  EXPECT_NE(out.pixel(80, 80), kWhite);
}

TEST(Clip, RegionsAndOtherGraphicsClips) {
  Canvas out(100, 100), other(100, 100);
  HRGN r = CreateRectRgn(0, 0, 40, 40), s = CreateRectRgn(60, 60, 100, 100);
  // The first region is both a source and the destination. It ends up as two separate squares, so
  // (50,50) between them shows that the clip is not just their bounding box.
  CombineRgn(r, r, s, RGN_OR);
  {
    QLGpGraphics g(out.dc());
    g.setClipRgn(r, RGN_COPY);
    fillAll(g);
  }
  EXPECT_NE(out.pixel(5, 5), kWhite);
  EXPECT_NE(out.pixel(95, 95), kWhite);
  EXPECT_EQ(out.pixel(50, 50), kWhite);
  {
    // The source graphics paints nothing here and just lends its clip. The checks read the other
    // canvas, where only A may be inked.
    QLGpGraphics source(out.dc()), g(other.dc());
    source.setClipPath(rectA(), RGN_COPY);
    g.copyClip(source, RGN_COPY);
    fillAll(g);
  }
  EXPECT_NE(other.pixel(30, 30), kWhite);
  EXPECT_EQ(other.pixel(80, 80), kWhite);
  DeleteObject(reinterpret_cast<HGDIOBJ>(r));
  DeleteObject(reinterpret_cast<HGDIOBJ>(s));
}

TEST(Clip, VisibilityFollowsClipAndSurface) {
  Canvas out(100, 100);
  // With no clip the surface bounds decide: 90 to 120 overlaps the 100 pixel canvas in part and is
  // visible, 110 to 120 lies wholly outside.
  QLGpGraphics g(out.dc());
  EXPECT_TRUE(g.isVisible({90, 90, 120, 120}));
  EXPECT_FALSE(g.isVisible({110, 110, 120, 120}));
  g.setClipPath(rectA(), RGN_COPY);
  EXPECT_TRUE(g.isVisible({20, 20, 30, 30}));
  EXPECT_FALSE(g.isVisible({70, 70, 90, 90}));
  QLGpGraphics window(static_cast<HWND>(nullptr));
  EXPECT_TRUE(window.isVisible({0, 0, 1, 1}));  // no answer counts as visible
}

TEST(Guard, ContextMappingNeverReachesTheOutputAndIsBackAfterEachCall) {
  Canvas plain(100, 100), mapped(100, 100);
  HDC dc = mapped.dc();
  // Order matters in this setup: the extents are ignored unless the map mode is already
  // anisotropic, and the world transform is refused before GM_ADVANCED. If the mapping leaked into
  // the output, x = 10 would become 2 * 10 + 3 = 23, then (23 - 100) * 96 / 1440, about -5, which
  // is off the canvas.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1440, 1440, nullptr);
  SetViewportExtEx(dc, 96, 96, nullptr);
  SetWindowOrgEx(dc, 100, 50, nullptr);
  SetGraphicsMode(dc, GM_ADVANCED);
  const XFORM twice{2, 0, 0, 2, 3, 4};
  SetWorldTransform(dc, &twice);
  auto mappingIsBack = [dc] {
    SIZE w, v;
    POINT o;
    XFORM x;
    GetWindowExtEx(dc, &w);
    GetViewportExtEx(dc, &v);
    GetWindowOrgEx(dc, &o);
    GetWorldTransform(dc, &x);
    return GetMapMode(dc) == MM_ANISOTROPIC && w.cx == 1440 && v.cy == 96 && o.x == 100 && o.y == 50 &&
           x.eM11 == 2 && x.eDy == 4;
  };
  // The same calls run on both canvases. The mapping is checked after each one only for the mapped
  // context, since the plain one never had these settings.
  auto scene = [&](QLGpGraphics& g, bool check) {
    QLGpPen pen(RGB(0, 0, 255), 3);
    g.drawLineI(pen, 10, 80, 90, 80);
    if (check) {
      EXPECT_TRUE(mappingIsBack());
    }
    g.translateWorldTransform(5, 0);
    if (check) {
      EXPECT_TRUE(mappingIsBack());
    }
    g.setClipPath(QLGpPath(RECT{0, 0, 60, 100}, 1), RGN_COPY);
    if (check) {
      EXPECT_TRUE(mappingIsBack());
    }
    g.fillPath(QLGpSolidBrush(RGB(255, 0, 0)), QLGpPath(RECT{10, 10, 80, 50}, 1));
    if (check) {
      EXPECT_TRUE(mappingIsBack());
    }
  };
  {
    QLGpGraphics g(plain.dc());
    scene(g, false);
  }
  {
    QLGpGraphics g(dc);
    EXPECT_TRUE(mappingIsBack());
    scene(g, true);
  }
  EXPECT_TRUE(mappingIsBack());
  // RestoreDC with -1 pops the latest saved state and returns 0 when there is none.
  EXPECT_EQ(RestoreDC(dc, -1), 0);  // the guard left no saved state behind
  int differ = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) differ += plain.pixel(x, y) != mapped.pixel(x, y);
  EXPECT_EQ(differ, 0);
  // Two blank canvases would also be equal, so this proves that the scene painted something.
  EXPECT_NE(mapped.pixel(20, 20), kWhite);
}

// Two levels are saved. The inner restore must drop the clip and the threefold scale but keep the
// offset of 10, and the outer one must bring back the twips matrix.
TEST(State, SaveAndRestoreNest) {
  Canvas c(200, 200);
  QLGpGraphics g(c.dc());
  auto matrix = [&g] { return g.handle()->deviceMatrix(); };
  auto same = [](const cairo_matrix_t& a, const cairo_matrix_t& b) {
    return a.xx == b.xx && a.yy == b.yy && a.xy == b.xy && a.yx == b.yx && a.x0 == b.x0 && a.y0 == b.y0;
  };
  g.restore();  // nothing saved: nothing happens
  g.setMapMode(MM_TWIPS);
  const cairo_matrix_t first = matrix();
  EXPECT_NEAR(first.xx, 96.0 / 1440.0, 1e-6);
  g.setMapMode(MM_LOENGLISH);  // not one the wrapper knows: unchanged
  EXPECT_TRUE(same(matrix(), first));
  g.save();
  g.setMapMode(MM_TEXT);
  g.translateWorldTransform(10, 20);
  g.save();
  g.setClipPath(QLGpPath(RECT{0, 0, 5, 5}, 1), RGN_COPY);
  g.scaleWorldTransform(3, 3);
  g.restore();
  EXPECT_DOUBLE_EQ(matrix().x0, 10);
  EXPECT_EQ(g.handle()->state.clip, nullptr);
  g.restore();
  EXPECT_TRUE(same(matrix(), first));
  g.setMapMode(MM_LOMETRIC);
  EXPECT_NEAR(matrix().xx, 96.0 / 254.0, 1e-6);
  g.setMapMode(MM_HIMETRIC);
  EXPECT_NEAR(matrix().xx, 96.0 / 2540.0, 1e-6);
  // The scale must become 96/1440 here, not stay at the 96/2540 in force before the call.
  g.setPageUnit(123);
  EXPECT_NEAR(matrix().xx, 96.0 / 1440.0, 1e-6);
}

// A new transform acts before the existing one. Moving by 5 ahead of the doubling gives 2 * 5 =
// 10, and moving by 1 more gives 2 * 1 + 10 = 12; appending instead would give 5 and then 6.
TEST(State, WorldTransformsPrependAndRoundTrip) {
  Canvas c(10, 10);
  QLGpGraphics g(c.dc());
  g.setWorldTransform(QLGpMatrix(2, 0, 0, 2, 0, 0));
  g.translateWorldTransform(5, 0);  // applied before the doubling
  QLGpMatrix m;
  g.getWorldTransform(m);
  float e[6];
  m.getMarixElements(e);
  EXPECT_FLOAT_EQ(e[0], 2);
  EXPECT_FLOAT_EQ(e[4], 10);
  g.multiplyWorldTransform(QLGpMatrix(1, 0, 0, 1, 1, 1));
  g.getWorldTransform(m);
  m.getMarixElements(e);
  EXPECT_FLOAT_EQ(e[4], 12);
  g.resetWorldTransform();
  g.getWorldTransform(m);
  m.getMarixElements(e);
  EXPECT_FLOAT_EQ(e[0], 1);
  EXPECT_FLOAT_EQ(e[4], 0);
  float dpi = 0;
  g.getDpiX(&dpi);
  EXPECT_FLOAT_EQ(dpi, 96);
}

}  // namespace
