// The canvas over a device context, with and without a graphics object:
// pixels of translucent fills, the state protocol, clip polygons, the pen
// patterns taken from the selected pen and the image rectangle.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_region.h"
#include "gpwrap/gp_graphics.h"
#include "pageobjects/pw_gdi_canvas.h"

namespace gdi_canvas_test {

namespace {

struct Surface {
  // scale: twips a pixel (1: the context's logical units are pixels).
  explicit Surface(int scale = 1, int w = 100, int h = 100) {
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    dc = gdi::createContextForSurface(s, 96);
    if (scale != 1) {
      SetMapMode(dc, MM_ANISOTROPIC);
      SetWindowExtEx(dc, scale, scale, nullptr);
      SetViewportExtEx(dc, 1, 1, nullptr);
    }
  }
  ~Surface() {
    DeleteDC(dc);
    cairo_surface_destroy(s);
  }
  uint32_t at(int x, int y) {
    cairo_surface_flush(s);
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    return row[x] & 0xFFFFFF;
  }
  cairo_surface_t* s;
  HDC dc;
};

void Square(CPWCanvas& c, int32_t fill, int32_t line, float opacity, const RECT& r, const RECT* bounds) {
  c.SaveState();
  c.SetBrush(fill);
  c.SetPen(0, 4, line, 0x2000);
  c.BeginPath();
  c.Rectangle(r);
  c.EndPath();
  c.FillStrokePath(opacity, bounds);
  c.RestoreState();
}

}  // namespace

TEST(GdiCanvas, TranslucentFillWithoutGraphicsBlendsInsideThePathOnly) {
  Surface t;
  CPWGdiCanvas c(t.dc, nullptr);
  const RECT bounds{0, 0, 100, 100};
  Square(c, 0, -1, 0.4f, {20, 20, 60, 60}, &bounds);
  // alpha trunc(0.4 * 255) = 102: white * (1 - 102/255) = 153
  EXPECT_NEAR(static_cast<int>(t.at(40, 40) & 0xFF), 153, 1);
  EXPECT_EQ(t.at(80, 80), 0xFFFFFFu);
  EXPECT_EQ(t.at(10, 40), 0xFFFFFFu);
  EXPECT_EQ(c.StateDepth(), 0u);
  // Opacity 1 fills plainly; the outline stays out when the pen colour is -1.
  Square(c, 0x0000FF, -1, 1.0f, {70, 70, 90, 90}, &bounds);
  EXPECT_EQ(t.at(80, 80), 0xFF0000u);
}

namespace {

// A translucent fill as the canvas drew it before: the path as the clip, and a one-pixel
// bitmap of the brush's colour stretched over the bounds at the constant alpha.
void StretchedPixelFill(HDC dc, COLORREF colour, BYTE alpha, const RECT& bounds) {
  SaveDC(dc);
  SelectClipPath(dc, RGN_AND);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(mem, 1, 1);
  HGDIOBJ old = SelectObject(mem, reinterpret_cast<HGDIOBJ>(bitmap));
  HBRUSH brush = CreateSolidBrush(colour);
  const RECT pixel{0, 0, 1, 1};
  FillRect(mem, &pixel, brush);
  AlphaBlend(dc, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, mem, 0, 0, 1, 1,
             BLENDFUNCTION{AC_SRC_OVER, 0, alpha, 0});
  SelectObject(mem, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  DeleteDC(mem);
  RestoreDC(dc, -1);
}

}  // namespace

// Every pixel of translucent ellipses, polygons and rectangles (their edges, where they
// overlap, turned under a world transform and cut by bounds smaller than the shape) as the
// stretched pixel drew them, at opacities and colours across their range.
TEST(GdiCanvas, TranslucentFillsDrawAsTheStretchedPixelDid) {
  Surface ours(15, 160, 160), before(15, 160, 160);
  CPWGdiCanvas c(ours.dc, nullptr);
  uint32_t seed = 7;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
  };
  for (int i = 0; i < 60; ++i) {
    const int kind = next(3), x = next(1800), y = next(1800);
    const POINT poly[5] = {{x, y}, {x + next(700), y + next(200)}, {x + next(900), y + next(900)},
                           {x + next(200), y + next(700)}, {x + next(300), y + next(300)}};
    const RECT r{x, y, x + 100 + next(700), y + 100 + next(700)};
    const int32_t colour = next(0xFFFFFF);
    const float opacity = static_cast<float>(next(101)) / 100.0f;
    const bool turned = i % 7 == 3;
    // Bounds that cut a corner off now and then.
    RECT bounds = kind == 2 ? RECT{x, y, x + 900, y + 900} : r;
    if (i % 5 == 1) bounds.right -= 80, bounds.bottom -= 50;
    const XFORM turn{0.8f, 0.6f, -0.6f, 0.8f, 400.0f, -200.0f};
    auto path = [&](HDC dc) {
      BeginPath(dc);
      if (kind == 0) ::Ellipse(dc, r.left, r.top, r.right, r.bottom);
      else if (kind == 1) ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
      else ::Polygon(dc, poly, 5);
      EndPath(dc);
    };
    c.SaveState();
    if (turned) c.MultiplyTransform(turn);
    c.SetBrush(colour);
    c.SetPen(0, 4, -1, 0x2000);
    c.BeginPath();
    if (kind == 0) c.Ellipse(r);
    else if (kind == 1) c.Rectangle(r);
    else c.Polygon(poly, 5);
    c.EndPath();
    c.FillStrokePath(opacity, &bounds);
    c.RestoreState();
    SaveDC(before.dc);
    if (turned) {
      SetGraphicsMode(before.dc, GM_ADVANCED);
      ModifyWorldTransform(before.dc, &turn, MWT_LEFTMULTIPLY);
    }
    path(before.dc);
    if (opacity < 1.0f) {
      StretchedPixelFill(before.dc, static_cast<COLORREF>(colour),
                         static_cast<BYTE>(std::clamp(std::trunc(opacity * 255.0), 0.0, 255.0)), bounds);
    } else {
      HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(colour));
      HGDIOBJ old = SelectObject(before.dc, reinterpret_cast<HGDIOBJ>(brush));
      FillPath(before.dc);
      SelectObject(before.dc, old);
      DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
    }
    RestoreDC(before.dc, -1);
  }
  int differing = 0, painted = 0;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 160; ++x) {
      differing += ours.at(x, y) != before.at(x, y);
      painted += ours.at(x, y) != 0xFFFFFFu;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(painted, 160 * 160 / 2);
}

// Bounds reaching the ends of the coordinates' range (an object at the limits): the fill
// still covers the path where it meets the surface, its spans never overflow.
TEST(GdiCanvas, TranslucentFillBoundsAtTheCoordinateLimits) {
  Surface t;
  CPWGdiCanvas c(t.dc, nullptr);
  const RECT bounds{-20000, INT32_MIN + 1, INT32_MAX, INT32_MAX};
  Square(c, 0, -1, 0.4f, {20, 20, 60, 60}, &bounds);
  EXPECT_NEAR(static_cast<int>(t.at(40, 40) & 0xFF), 153, 1);
  EXPECT_EQ(t.at(80, 80), 0xFFFFFFu);
  const RECT wide{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  Square(c, 0, -1, 0.4f, {-2000000, 70, 2000000, 90}, &wide);
  EXPECT_NEAR(static_cast<int>(t.at(5, 80) & 0xFF), 153, 1);
  EXPECT_NEAR(static_cast<int>(t.at(95, 80) & 0xFF), 153, 1);
}

TEST(GdiCanvas, ColourMinusOneTurnsStrokeOrFillOff) {
  Surface t;
  CPWGdiCanvas c(t.dc, nullptr);
  Square(c, -1, 0, 1.0f, {20, 20, 60, 60}, nullptr);  // outline only
  EXPECT_EQ(t.at(40, 40), 0xFFFFFFu);
  EXPECT_EQ(t.at(20, 40), 0u);
  Square(c, 0x00FF00, -1, 1.0f, {20, 20, 60, 60}, nullptr);  // fill only
  EXPECT_EQ(t.at(40, 40), 0x00FF00u);
}

TEST(GdiCanvas, NothingIsPaintedBeforeSaveState) {
  Surface t;
  CPWGdiCanvas c(t.dc, nullptr);
  c.SetBrush(0);
  c.SetPen(0, 4, 0, 0x2000);
  c.BeginPath();
  c.Rectangle({20, 20, 60, 60});
  c.EndPath();
  c.FillStrokePath(1.0f, nullptr);
  EXPECT_EQ(t.at(40, 40), 0xFFFFFFu);
  EXPECT_EQ(t.at(20, 40), 0xFFFFFFu);
}

TEST(GdiCanvas, GraphicsKeepsTheOutlineOpaque) {
  Surface t;
  QxGdiPlus::QLGpGraphics g(t.dc);
  CPWGdiCanvas c(t.dc, &g);
  const RECT r{20, 20, 80, 80};
  Square(c, 0, 0, 0.4f, r, &r);
  EXPECT_NEAR(static_cast<int>(t.at(50, 50) & 0xFF), 153, 2);
  EXPECT_EQ(t.at(20, 50) & 0xFF, 0u);
  EXPECT_EQ(c.StateDepth(), 0u);
}

TEST(GdiCanvas, ClipPolygonsUniteAndResetReplaces) {
  Surface t(15, 200, 200);
  CPWGdiCanvas c(t.dc, nullptr);
  c.SaveState();
  c.ResetClipRegion();
  const POINT a[4] = {{0, 0}, {300, 0}, {300, 300}, {0, 300}};          // device 0..20
  const POINT b[4] = {{1500, 1500}, {1800, 1500}, {1800, 1800}, {1500, 1800}};  // device 100..120
  c.AddClipPolygon(a, 4);
  c.AddClipPolygon(b, 4);
  EXPECT_TRUE(PtInRegion(c.ClipRegion(), 10, 10));
  EXPECT_TRUE(PtInRegion(c.ClipRegion(), 110, 110));
  c.SelectClipRegion();
  Square(c, 0, -1, 1.0f, {0, 0, 3000, 3000}, nullptr);
  EXPECT_EQ(t.at(10, 10), 0u);
  EXPECT_EQ(t.at(110, 110), 0u);
  EXPECT_EQ(t.at(50, 50), 0xFFFFFFu);
  c.ResetClipRegion();
  c.AddClipPolygon(b, 4);
  EXPECT_FALSE(PtInRegion(c.ClipRegion(), 10, 10));
  EXPECT_TRUE(PtInRegion(c.ClipRegion(), 110, 110));
  c.RestoreState();
  // The clip ended with the bracket.
  EXPECT_TRUE(PtVisible(t.dc, 50 * 15, 50 * 15));
}

TEST(GdiCanvas, DottedSimplePenAtFifteenTwipsAPixel) {
  Surface t(15);
  CPWGdiCanvas c(t.dc, nullptr);
  HPEN pen = CreatePen(PS_DOT, 1, 0);
  HGDIOBJ old = SelectObject(t.dc, reinterpret_cast<HGDIOBJ>(pen));
  QxGdiPlus::QLGpPen gp;
  ASSERT_TRUE(c.MakeGdiplusPen(gp, 1.0f));
  const auto& d = c.LastDashPattern();
  EXPECT_EQ(d.count, 2);
  EXPECT_EQ(d.lengths[0], 0u);
  EXPECT_EQ(d.lengths[1], 22u);
  EXPECT_EQ(d.offset, 11u);
  EXPECT_EQ(d.endCap, 0);
  SelectObject(t.dc, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
}

TEST(GdiCanvas, ExtendedPenPatternsByStyleAndCap) {
  struct Case {
    int style;
    uint32_t flags;
    int count;
    uint32_t a, b;
  };
  // 30-twip pens at 15 twips a pixel: c = 30, L = 15.
  const Case cases[] = {
      {0, 0x200, 0, 0, 0},   {2, 0x000, 2, 90, 30}, {2, 0x100, 2, 90, 30},
      {2, 0x200, 2, 120, 30}, {1, 0x000, 2, 15, 30}, {1, 0x200, 2, 30, 30},
  };
  Surface t(15);
  CPWGdiCanvas c(t.dc, nullptr);
  for (const Case& k : cases) {
    c.SaveState();
    c.SetPen(k.style, 30.9f, 0, k.flags | 0x2000);
    EXTLOGPEN elp{};
    ASSERT_GT(GetPenInfo(GetCurrentObject(t.dc, OBJ_PEN), sizeof elp, &elp), 0);
    EXPECT_EQ(elp.elpWidth, 30u);  // truncated
    EXPECT_EQ(elp.elpPenStyle & PS_TYPE_MASK, PS_GEOMETRIC);
    QxGdiPlus::QLGpPen gp;
    EXPECT_TRUE(c.MakeGdiplusPen(gp, 1.0f));
    const auto& d = c.LastDashPattern();
    EXPECT_EQ(d.count, k.count) << k.style << " " << k.flags;
    if (k.count) {
      EXPECT_EQ(d.lengths[0], k.a) << k.style << " " << k.flags;
      EXPECT_EQ(d.lengths[1], k.b);
      EXPECT_EQ(d.offset, 0u);
    }
    c.RestoreState();
  }
  // A pen of colour -1 has a null brush and leaves the stroke bit clear.
  c.SaveState();
  c.SetPen(0, 15, -1, 0x200);
  EXTLOGPEN elp{};
  GetPenInfo(GetCurrentObject(t.dc, OBJ_PEN), sizeof elp, &elp);
  EXPECT_EQ(elp.elpBrushStyle, BS_NULL);
  EXPECT_EQ(c.TopState() & CPWCanvas::kStroke, 0u);
  c.RestoreState();
}

TEST(GdiCanvas, WholeImageRectangleOfASourcePart) {
  const RECT r = CPWGdiCanvas::WholeImageRect({0, 0, 2000, 1000}, {100, 50, 300, 150}, {400, 200});
  EXPECT_EQ(r.left, -1000);
  EXPECT_EQ(r.top, -500);
  EXPECT_EQ(r.right, 3000);
  EXPECT_EQ(r.bottom, 1500);
  // A source of no width keeps dest.
  const RECT z = CPWGdiCanvas::WholeImageRect({0, 0, 20, 10}, {5, 5, 5, 9}, {400, 200});
  EXPECT_EQ(z.right, 20);
}

TEST(GdiCanvas, TransformsReachTheContext) {
  Surface t;
  SetGraphicsMode(t.dc, GM_ADVANCED);
  CPWGdiCanvas c(t.dc, nullptr);
  c.SaveState();
  c.MultiplyTransform(XFORM{2, 0, 0, 2, 10, 5});
  XFORM x{};
  GetWorldTransform(t.dc, &x);
  EXPECT_FLOAT_EQ(x.eM11, 2);
  EXPECT_FLOAT_EQ(x.eDx, 10);
  c.ResetTransform();
  GetWorldTransform(t.dc, &x);
  EXPECT_FLOAT_EQ(x.eM11, 1);
  EXPECT_FLOAT_EQ(x.eDx, 0);
  c.RestoreState();
}

}  // namespace gdi_canvas_test
