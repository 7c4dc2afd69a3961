// Shapes drawn again unchanged get their pixels from the ones kept the time
// before: every drawing of a scene must equal, pixel for pixel, the scene
// drawn once by the rasterizer (on a surface of another size, so nothing
// kept applies there), on surfaces of one pixel a unit and of a window's
// device scale (two, and one and a half pixels a unit).
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>

#include "fptest/cpu_time.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_region.h"

namespace shape_pixels_test {

constexpr int kSide = 240;

constexpr double kScales[] = {1, 2, 1.5};

struct Canvas {
  // `extra` device units beyond kSide, at `scale` pixels a unit.
  explicit Canvas(int extra, double scale = 1) : side(static_cast<int>(std::ceil(kSide * scale))) {
    const int n = static_cast<int>(std::ceil((kSide + extra) * scale));
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n);
    cairo_surface_set_device_scale(s, scale, scale);
    Clear();
  }
  ~Canvas() { cairo_surface_destroy(s); }
  void Clear() {
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.9, 0.95, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  uint32_t at(int x, int y) {
    cairo_surface_flush(s);
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x];
  }
  int side;  // kSide's pixels
  cairo_surface_t* s;
};

HGDIOBJ obj(HPEN p) { return reinterpret_cast<HGDIOBJ>(p); }
HGDIOBJ obj(HBRUSH b) { return reinterpret_cast<HGDIOBJ>(b); }

enum class Clip { kNone, kRectangle, kEllipse };

// Twips at a zoom that leaves fractions of pixels, then shapes with thin,
// wide and dashed pens and fills; clipped by a rectangle whose edges cut
// pixels, or by an ellipse (partly covered pixels: nothing is kept).
void Scene(cairo_surface_t* s, COLORREF ink, COLORREF paint, Clip clip) {
  HDC dc = gdi::createContextForSurface(s, 96);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 144000, 144000, nullptr);
  SetViewportExtEx(dc, 13152, 13152, nullptr);  // 137 %
  SetViewportOrgEx(dc, 7, 5, nullptr);
  if (clip == Clip::kRectangle) IntersectClipRect(dc, 100, 100, 1450, 1330);
  if (clip == Clip::kEllipse) {
    BeginPath(dc);
    Ellipse(dc, 60, 90, 1500, 1600);
    EndPath(dc);
    SelectClipPath(dc, RGN_AND);
  }
  HBRUSH brush = CreateSolidBrush(paint);
  HPEN thin = CreatePen(PS_SOLID, 0, ink);
  const LOGBRUSH lb{BS_SOLID, ink, 0};
  HPEN wide = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, 45, &lb, 0, nullptr);
  HPEN dashed = CreatePen(PS_DASH, 0, ink);
  SelectObject(dc, obj(brush));
  SelectObject(dc, obj(thin));
  Ellipse(dc, 150, 130, 900, 700);
  Rectangle(dc, 333, 777, 1201, 1111);
  SelectObject(dc, obj(wide));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Ellipse(dc, 700, 200, 1500, 1250);
  const POINT star[5] = {{200, 1500}, {600, 900}, {1000, 1500}, {150, 1100}, {1050, 1100}};
  SelectObject(dc, obj(brush));
  SetPolyFillMode(dc, ALTERNATE);
  Polygon(dc, star, 5);
  SelectObject(dc, obj(dashed));
  MoveToEx(dc, 90, 1650, nullptr);
  LineTo(dc, 1640, 60);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteDC(dc);
  DeleteObject(obj(brush));
  DeleteObject(obj(thin));
  DeleteObject(obj(wide));
  DeleteObject(obj(dashed));
}

int Differing(Canvas& a, Canvas& b) {
  int n = 0;
  for (int y = 0; y < a.side; ++y)
    for (int x = 0; x < a.side; ++x) n += a.at(x, y) != b.at(x, y);
  return n;
}

TEST(ShapePixels, DrawnAgainTheSceneKeepsEveryPixel) {
  for (const double scale : kScales)
    for (const Clip clip : {Clip::kNone, Clip::kRectangle, Clip::kEllipse}) {
      const char* name = clip == Clip::kNone ? "unclipped" : clip == Clip::kRectangle ? "rectangle" : "ellipse";
      SCOPED_TRACE(testing::Message() << name << " at " << scale << " pixels a unit");
      Canvas kept(0, scale);
      // First the rasterizer's own pixels, then the ones kept from them.
      for (int round = 0; round < 3; ++round) {
        kept.Clear();
        Scene(kept.s, 0x203040, 0x60C0F0, clip);
        Canvas once(1 + round, scale);
        Scene(once.s, 0x203040, 0x60C0F0, clip);
        EXPECT_EQ(Differing(kept, once), 0) << "round " << round;
        Canvas blank(0, scale);
        EXPECT_GT(Differing(kept, blank), 5000 * scale * scale);  // the scene did draw
      }
      // Kept shapes in other colours: the same pixels, the new colours.
      kept.Clear();
      Scene(kept.s, 0x0000FF, 0x00FF00, clip);
      Canvas once(7, scale);
      Scene(once.s, 0x0000FF, 0x00FF00, clip);
      EXPECT_EQ(Differing(kept, once), 0) << "new colours";
    }
}

TEST(ShapePixels, AnInvertingPenIsNeverTakenFromKeptPixels) {
  // Inverted four times, a line leaves the surface as it was.
  Canvas c(0), before(0);
  for (int round = 0; round < 4; ++round) {
    HDC dc = gdi::createContextForSurface(c.s, 96);
    HPEN pen = CreatePen(PS_SOLID, 1, 0xFFFFFF);
    SelectObject(dc, obj(pen));
    SetROP2(dc, R2_XORPEN);
    MoveToEx(dc, 10, 20, nullptr);
    LineTo(dc, 200, 170);
    DeleteDC(dc);
    DeleteObject(obj(pen));
    if (round == 0) { EXPECT_GT(Differing(c, before), 150); }
  }
  EXPECT_EQ(Differing(c, before), 0);
}

// A round pen millions of pixels wide in a mapping stretched a millionfold across, as a
// damaged metafile gives it: its pixels are kept without building its whole outline
// (gigabytes and seconds once), and drawn again they match the rasterizer's.
TEST(ShapePixels, AHugePenIsKeptQuickly) {
  auto draw = [](cairo_surface_t* s) {
    HDC dc = gdi::createContextForSurface(s, 96);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1, 1, nullptr);
    SetViewportExtEx(dc, 1000000, 100, nullptr);
    const LOGBRUSH lb{BS_SOLID, 0x203040, 0};
    HPEN wide = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, 33554432, &lb, 0, nullptr);
    SelectObject(dc, obj(wide));
    const POINT curve[4] = {{0, 0}, {10, 40}, {50, 40}, {60, 0}};
    EXPECT_TRUE(PolyBezier(dc, curve, 4));
    DeleteDC(dc);
    DeleteObject(obj(wide));
  };
  const double start = fptest::CpuSeconds();
  Canvas kept(0);
  for (int round = 0; round < 2; ++round) {
    kept.Clear();
    draw(kept.s);
  }
  EXPECT_LT(fptest::CpuSeconds() - start, 1 * fptest::kSanitizerSlowdown);
  Canvas once(3);
  draw(once.s);
  EXPECT_EQ(Differing(kept, once), 0);
}

// Dotted frames moved by whole pixels take the pixels kept for the first: each frame, drawn
// again at another viewport origin, equals the rasterizer's own drawing there (another miter
// limit, the same for right angles, keeps nothing), at zooms from 25 % to 400 %, for odd and even
// sizes and places, and for frames cut by the surface's edge (drawn by the rasterizer), on
// surfaces of one pixel a unit and of a window's device scale.
TEST(KeptShapes, MovedDottedFramesMatchTheRasterizer) {
  constexpr int kW = 160, kH = 160;
  const double zooms[] = {0.25, 0.33, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
  const RECT frames[] = {{150, 150, 1650, 1200}, {7, 13, 301, 457}, {600, 300, 615, 1140},
                         {45, 60, 1006, 75},    {1200, 900, 9000, 9000}, {-400, 200, 700, 800}};
  const POINT moves[] = {{1, 0}, {0, 3}, {17, 11}};
  const LOGBRUSH lb{BS_SOLID, 0x804020, 0};
  auto draw = [&](cairo_surface_t* s, double zoom, POINT origin, const RECT& r, bool rasterizer, int times) {
    HDC dc = gdi::createContextForSurface(s, 96);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440000, 1440000, nullptr);
    const int v = static_cast<int>(std::round(zoom * 96 * 1000));
    SetViewportExtEx(dc, v, v, nullptr);
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    if (rasterizer) SetMiterLimit(dc, 9.5f, nullptr);
    HPEN dotted = ExtCreatePen(PS_GEOMETRIC | PS_DOT | PS_ENDCAP_ROUND | PS_JOIN_MITER, 15, &lb, 0, nullptr);
    SelectObject(dc, obj(dotted));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    for (int i = 0; i < times; ++i) {
      BeginPath(dc);
      Rectangle(dc, r.left, r.top, r.right, r.bottom);
      EndPath(dc);
      StrokePath(dc);
    }
    DeleteDC(dc);
    DeleteObject(obj(dotted));
  };
  for (const double scale : kScales) {
    Canvas first(kW - kSide, scale), moved(kW - kSide, scale), drawn(kW - kSide, scale);
    const int w = first.side * kW / kSide, h = first.side * kH / kSide;
    for (double zoom : zooms)
      for (const RECT& r : frames)
        for (POINT m : moves) {
          SCOPED_TRACE(testing::Message() << zoom * 100 << " % frame " << r.left << "," << r.top << " " << r.right
                                          << "," << r.bottom << " moved " << m.x << "," << m.y << " at " << scale
                                          << " pixels a unit");
          first.Clear(), moved.Clear(), drawn.Clear();
          // Twice: the second time keeps its pixels.
          draw(first.s, zoom, POINT{3, 2}, r, false, 2);
          draw(moved.s, zoom, POINT{3 + m.x, 2 + m.y}, r, false, 1);
          draw(drawn.s, zoom, POINT{3 + m.x, 2 + m.y}, r, true, 1);
          int differ = 0, inked = 0;
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              differ += moved.at(x, y) != drawn.at(x, y);
              inked += drawn.at(x, y) != first.at(w - 1, h - 1);
            }
          EXPECT_EQ(differ, 0) << inked << " pixels inked";
        }
  }
}

}  // namespace shape_pixels_test
