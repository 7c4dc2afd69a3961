// A context on a surface with a device scale (a window drawn at a scaled
// screen's device pixels) works in device units: every whole-unit drawing
// lands on the scale's block of pixels for each unit, the raster operations
// that read and write pixels themselves included.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <functional>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_print.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_region.h"

namespace device_scale_test {

// SelectObject and DeleteObject take an HGDIOBJ, so each handle type used here has its own
// overload to cast it.
HGDIOBJ obj(HPEN p) { return reinterpret_cast<HGDIOBJ>(p); }
HGDIOBJ obj(HBRUSH b) { return reinterpret_cast<HGDIOBJ>(b); }
HGDIOBJ obj(HBITMAP b) { return reinterpret_cast<HGDIOBJ>(b); }
HGDIOBJ obj(HRGN r) { return reinterpret_cast<HGDIOBJ>(r); }

constexpr int kUnits = 48;

// A white surface of kUnits device units at `scale` pixels a unit, drawn on by `draw`.
cairo_surface_t* Drawn(int scale, const std::function<void(HDC)>& draw) {
  // Sized in pixels: 48 units at scale 2 make a 96 x 96 image.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kUnits * scale, kUnits * scale);
  cairo_surface_set_device_scale(s, scale, scale);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  HDC dc = gdi::createContextForSurface(s, 96);
  draw(dc);
  // The context goes before the surface is handed back. The caller owns the surface and must
  // destroy it.
  DeleteDC(dc);
  cairo_surface_flush(s);
  return s;
}

uint32_t Pixel(cairo_surface_t* s, int x, int y) {
  // The stride counts bytes, so the row offset is added before the cast. x and y are pixels, not
  // units, and the mask drops alpha.
  return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] &
         0xFFFFFF;
}

struct Case {
  const char* name;
  std::function<void(HDC)> draw;
};

// The second rectangle crosses both sides of the first, so a raster operation also meets pixels
// already drawn. The null brush and rop2 stay set in dc afterwards.
void Outline(HDC dc, int rop2) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 30, 30));
  HGDIOBJ old = SelectObject(dc, obj(pen));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  SetROP2(dc, rop2);
  Rectangle(dc, 5, 6, 30, 40);
  Rectangle(dc, 2, 20, 45, 22);
  // A selected object can't be deleted, so the old pen goes back first.
  SelectObject(dc, old);
  DeleteObject(obj(pen));
}

// Each case runs on a fresh white surface at both scales. A new one must keep to whole units and
// ink at least 26 of them to pass the count of 100 pixels at scale 2.
const Case kCases[] = {
    {"filled and outlined", [](HDC dc) {
       HBRUSH b = CreateSolidBrush(RGB(20, 120, 220));
       RECT r{3, 4, 20, 17};
       FillRect(dc, &r, b);
       DeleteObject(obj(b));
       Outline(dc, R2_COPYPEN);
     }},
    {"xor pen", [](HDC dc) {
       HBRUSH b = CreateSolidBrush(RGB(0, 0, 0));
       RECT r{10, 10, 26, 26};
       FillRect(dc, &r, b);
       DeleteObject(obj(b));
       // On white the pen leaves its complement, RGB(55, 225, 225); on the black square it leaves
       // its own colour.
       Outline(dc, R2_XORPEN);
     }},
    {"pattern blocks in a clip region", [](HDC dc) {
       HRGN region = CreateRectRgn(4, 4, 36, 30);
       SelectClipRgn(dc, region);
       DeleteObject(obj(region));
       HBRUSH b = CreateSolidBrush(RGB(255, 0, 128));
       HGDIOBJ old = SelectObject(dc, obj(b));
       PatBlt(dc, 0, 8, 40, 10, PATINVERT);
       PatBlt(dc, 10, 0, 8, 48, PATAND);
       SelectObject(dc, old);
       DeleteObject(obj(b));
       // The next block starts at y = 30, just below the region, so it shows only once the clip is
       // gone.
       SelectClipRgn(dc, nullptr);
       PatBlt(dc, 30, 30, 12, 12, DSTINVERT);
     }},
    {"block transfer inverting", [](HDC dc) {
       HDC memory = CreateCompatibleDC(dc);
       HBITMAP bitmap = CreateCompatibleBitmap(dc, 10, 8);
       HGDIOBJ old = SelectObject(memory, obj(bitmap));
       HBRUSH b = CreateSolidBrush(RGB(0, 255, 64));
       RECT r{0, 0, 10, 8};
       FillRect(memory, &r, b);
       DeleteObject(obj(b));
       // White inverted by RGB(0, 255, 64) gives RGB(255, 0, 191), while the plain copy below
       // keeps the source colour.
       BitBlt(dc, 7, 9, 10, 8, memory, 0, 0, SRCINVERT);
       BitBlt(dc, 25, 30, 10, 8, memory, 0, 0, SRCCOPY);
       SelectObject(memory, old);
       DeleteObject(obj(bitmap));
       DeleteDC(memory);
     }},
    {"clip rectangle and region difference", [](HDC dc) {
       IntersectClipRect(dc, 6, 6, 40, 40);
       HRGN hole = CreateRectRgn(12, 12, 20, 20);
       ExtSelectClipRgn(dc, hole, RGN_DIFF);
       DeleteObject(obj(hole));
       HBRUSH b = CreateSolidBrush(RGB(90, 90, 10));
       RECT r{0, 0, kUnits, kUnits};
       FillRect(dc, &r, b);
       DeleteObject(obj(b));
     }},
};

TEST(GdiDeviceScale, WholeUnitDrawingsCoverTheirPixelBlocks) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cairo_surface_t* one = Drawn(1, c.draw);
    cairo_surface_t* two = Drawn(2, c.draw);
    int mismatches = 0, inked = 0;
    for (int y = 0; y < 2 * kUnits; ++y)
      for (int x = 0; x < 2 * kUnits; ++x) {
        // Halving maps each 2 x 2 block to one unit: pixels 10 and 11 both compare with unit 5. A
        // smoothed or shifted edge counts as a mismatch.
        if (Pixel(two, x, y) != Pixel(one, x / 2, y / 2)) ++mismatches;
        if (Pixel(two, x, y) != 0xFFFFFF) ++inked;
      }
    EXPECT_EQ(mismatches, 0);
    // Two blank surfaces would match too, so something must have been drawn.
    EXPECT_GT(inked, 100);
    cairo_surface_destroy(one);
    cairo_surface_destroy(two);
  }
}

// The context's size and visibility answers are in its device units.
TEST(GdiDeviceScale, SizesAndVisibilityAreInUnits) {
  cairo_surface_t* s = Drawn(2, [](HDC dc) {
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), kUnits);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), kUnits);
    // beyond starts at unit 50, off the surface, but would fall inside its 96 pixels if units were
    // taken for pixels.
    RECT inside{40, 40, 47, 47}, beyond{kUnits + 2, 0, kUnits + 9, 5};
    EXPECT_TRUE(RectVisible(dc, &inside));
    EXPECT_FALSE(RectVisible(dc, &beyond));
  });
  EXPECT_EQ(gdi::surfacePixelScale(s), 2.0);
  int w = 0, h = 0;
  gdi::surfaceUnits(s, &w, &h);
  EXPECT_EQ(w, kUnits);
  EXPECT_EQ(h, kUnits);
  cairo_surface_destroy(s);
}

}  // namespace device_scale_test
