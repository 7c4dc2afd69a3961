// Device depths, dashed pens, miter limits, subtractive clip paths, block
// transfers with raster operations and low-depth DIB reads, from the pixels.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_region.h"
#include "white_surface.h"

namespace raster_ops_test {

struct Surface : gdi_test::WhiteSurface {
  explicit Surface(int w = 60, int h = 60) : WhiteSurface(w, h) {}
};

HGDIOBJ obj(HPEN p) { return reinterpret_cast<HGDIOBJ>(p); }
HGDIOBJ obj(HBRUSH b) { return reinterpret_cast<HGDIOBJ>(b); }
HGDIOBJ obj(HBITMAP b) { return reinterpret_cast<HGDIOBJ>(b); }
HGDIOBJ obj(HRGN r) { return reinterpret_cast<HGDIOBJ>(r); }

// A memory context holding a section of the depth, painted with one colour.
struct Memory {
  Memory(int w, int h, WORD bits, COLORREF fill, const RGBQUAD* two = nullptr) {
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD c[2];
    } info{{40, w, h, 1, bits, BI_RGB, 0, 0, 0, 0, 0}, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
    if (two) info.c[0] = two[0], info.c[1] = two[1];
    bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, nullptr, nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, obj(bitmap));
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, b);
    DeleteObject(obj(b));
  }
  ~Memory() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(obj(bitmap));
  }
  HBITMAP bitmap;
  HDC dc;
  HGDIOBJ old;
};

TEST(GdiRasterOps, DeviceCapsTellDepthAndAbilities) {
  Surface s;
  EXPECT_EQ(GetDeviceCaps(s.dc, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(s.dc, PLANES), 1);
  EXPECT_TRUE(GetDeviceCaps(s.dc, RASTERCAPS) & RC_STRETCHDIB);
  EXPECT_EQ(GetDeviceCaps(s.dc, SHADEBLENDCAPS), SB_CONST_ALPHA | SB_PIXEL_ALPHA);
  EXPECT_EQ(WindowFromDC(s.dc), nullptr);
  int window = 0;
  HDC onWindow = gdi::createContextForWindow(s.s, &window, 96);
  EXPECT_EQ(WindowFromDC(onWindow), static_cast<HWND>(&window));
  EXPECT_EQ(GetObjectType(onWindow), OBJ_DC);
  DeleteDC(onWindow);
  Memory colour(4, 4, 24, 0xFFFFFF), mono(4, 4, 1, 0xFFFFFF);
  EXPECT_EQ(GetDeviceCaps(colour.dc, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(mono.dc, BITSPIXEL), 1);
  BITMAP bm{};
  GetBitmapInfo(mono.bitmap, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmWidthBytes, 4);
  EXPECT_EQ(bm.bmBits, nullptr);
}

TEST(GdiRasterOps, UserStyleDashesAndMiterLimit) {
  const LOGBRUSH lb{BS_SOLID, 0x000000, 0};
  const DWORD none[2] = {0, 0};
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 1, &lb, 2, none), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 1, &lb, 0, nullptr), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 1, &lb, 2, none), nullptr);
  // Dashes of 4 and gaps of 6 logical units along a horizontal line.
  Surface s;
  const DWORD dashes[2] = {4, 6};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 1, &lb, 2, dashes);
  ASSERT_NE(pen, nullptr);
  HGDIOBJ old = SelectObject(s.dc, obj(pen));
  MoveToEx(s.dc, 0, 10, nullptr);
  LineTo(s.dc, 50, 10);
  std::vector<int> row;
  for (int x = 0; x < 20; ++x) row.push_back(s.at(x, 10) == 0 ? 1 : 0);
  EXPECT_EQ(row, (std::vector<int>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
  SelectObject(s.dc, old);
  DeleteObject(obj(pen));

  // A sharp corner: the default limit of 10 draws the miter's point, a limit of 1 bevels it.
  float previous = 0;
  EXPECT_FALSE(SetMiterLimit(s.dc, 0.5f, nullptr));
  for (float limit : {10.0f, 1.0f}) {
    Surface t;
    ASSERT_TRUE(SetMiterLimit(t.dc, limit, &previous));
    EXPECT_EQ(previous, 10.0f);
    HPEN thick = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_JOIN_MITER | PS_ENDCAP_FLAT, 6, &lb, 0, nullptr);
    SelectObject(t.dc, obj(thick));
    const POINT v[3] = {{10, 50}, {30, 20}, {50, 50}};
    Polyline(t.dc, v, 3);
    SelectObject(t.dc, GetStockObject(BLACK_PEN));
    DeleteObject(obj(thick));
    EXPECT_EQ(t.at(30, 15) == 0, limit == 10.0f) << limit;
  }
  // The limit is part of the saved state.
  SaveDC(s.dc);
  SetMiterLimit(s.dc, 3, nullptr);
  RestoreDC(s.dc, -1);
  float now = 0;
  GetMiterLimit(s.dc, &now);
  EXPECT_EQ(now, 10.0f);
}

TEST(GdiRasterOps, ClipPathDifferenceAndPathRegion) {
  Surface s;
  BeginPath(s.dc);
  Rectangle(s.dc, 10, 10, 30, 30);
  EndPath(s.dc);
  ASSERT_TRUE(SelectClipPath(s.dc, RGN_DIFF));
  HBRUSH red = CreateSolidBrush(0x0000FF);
  RECT all{0, 0, 60, 60};
  FillRect(s.dc, &all, red);
  EXPECT_EQ(s.at(5, 5), 0xFF0000u);
  EXPECT_EQ(s.at(20, 20), 0xFFFFFFu);
  EXPECT_EQ(s.at(35, 20), 0xFF0000u);
  RECT box{};
  EXPECT_EQ(GetClipBox(s.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.right, 60);
  SelectClipRgn(s.dc, nullptr);
  EXPECT_EQ(GetClipBox(s.dc, &box), SIMPLEREGION);
  {
    // Under a turned world transform (and a mirrored one) the box bounds every corner of the
    // clip in logical units; two opposite corners alone left the other two outside.
    Surface t;
    IntersectClipRect(t.dc, 10, 20, 40, 30);
    SetGraphicsMode(t.dc, GM_ADVANCED);
    const float c = 0.8f, n = 0.6f;
    for (const XFORM& turn : {XFORM{c, n, -n, c, 0, 0}, XFORM{c, n, n, -c, 0, 0}}) {
      SetWorldTransform(t.dc, &turn);
      ASSERT_EQ(GetClipBox(t.dc, &box), COMPLEXREGION);
      POINT corners[4] = {{10, 20}, {40, 20}, {40, 30}, {10, 30}};
      DPtoLP(t.dc, corners, 4);
      for (const POINT& p : corners)
        EXPECT_TRUE(p.x >= box.left && p.x <= box.right && p.y >= box.top && p.y <= box.bottom) << p.x << " " << p.y;
      // 30 x 10 turned: about 30 x 26.
      EXPECT_LE(box.right - box.left, 32);
      EXPECT_LE(box.bottom - box.top, 28);
    }
  }

  // A winding star: its centre is in the region, under either rule's own result.
  const POINT star[5] = {{30, 0}, {48, 56}, {0, 20}, {60, 20}, {12, 56}};
  for (int mode : {ALTERNATE, WINDING}) {
    SetPolyFillMode(s.dc, mode);
    BeginPath(s.dc);
    Polygon(s.dc, star, 5);
    EndPath(s.dc);
    HRGN rgn = PathToRegion(s.dc);
    ASSERT_NE(rgn, nullptr);
    EXPECT_EQ(PtInRegion(rgn, 30, 30) != 0, mode == WINDING);
    EXPECT_TRUE(PtInRegion(rgn, 30, 8));
    EXPECT_FALSE(PtInRegion(rgn, 2, 50));
    DeleteObject(obj(rgn));
    EXPECT_EQ(GetPath(s.dc, nullptr, nullptr, 0), -1);  // used up
  }
  DeleteObject(obj(red));
}

TEST(GdiRasterOps, BlitsCombineExactly) {
  // Red painted onto grey by AND then OR: (grey AND red) OR red is red; white is left alone by AND.
  Surface s;
  HBRUSH grey = CreateSolidBrush(0x808080);
  RECT all{0, 0, 60, 60};
  FillRect(s.dc, &all, grey);
  DeleteObject(obj(grey));
  Memory red(10, 10, 24, 0x0000FF), white(10, 10, 24, 0xFFFFFF), black(10, 10, 24, 0);
  ASSERT_TRUE(BitBlt(s.dc, 0, 0, 10, 10, red.dc, 0, 0, SRCAND));
  EXPECT_EQ(s.at(5, 5), 0x800000u);
  ASSERT_TRUE(BitBlt(s.dc, 0, 0, 10, 10, red.dc, 0, 0, SRCPAINT));
  EXPECT_EQ(s.at(5, 5), 0xFF0000u);
  BitBlt(s.dc, 20, 0, 10, 10, white.dc, 0, 0, SRCAND);
  EXPECT_EQ(s.at(25, 5), 0x808080u);
  BitBlt(s.dc, 20, 0, 10, 10, black.dc, 0, 0, SRCPAINT);
  EXPECT_EQ(s.at(25, 5), 0x808080u);
  BitBlt(s.dc, 20, 0, 10, 10, red.dc, 0, 0, SRCINVERT);
  EXPECT_EQ(s.at(25, 5), 0x7F8080u);
  EXPECT_EQ(s.at(35, 5), 0x808080u);  // outside the destination
  // MERGEPAINT: NOT source OR destination; other operations are refused.
  ASSERT_TRUE(BitBlt(s.dc, 40, 0, 10, 10, red.dc, 0, 0, MERGEPAINT));
  EXPECT_EQ(s.at(45, 5), 0x80FFFFu);
  EXPECT_FALSE(BitBlt(s.dc, 0, 0, 10, 10, red.dc, 0, 0, 0x00330008));

  // HALFTONE averages a black and white check, the default stretch takes pixels.
  Memory check(2, 2, 24, 0xFFFFFF);
  BitBlt(check.dc, 0, 0, 1, 1, black.dc, 0, 0, SRCCOPY);
  BitBlt(check.dc, 1, 1, 1, 1, black.dc, 0, 0, SRCCOPY);
  Memory small(1, 1, 24, 0xFFFFFF);
  EXPECT_EQ(SetStretchBltMode(small.dc, HALFTONE), BLACKONWHITE);
  StretchBlt(small.dc, 0, 0, 1, 1, check.dc, 0, 0, 2, 2, SRCCOPY);
  BITMAPINFO info{{40, 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, {}};
  unsigned char px[4] = {};
  ASSERT_EQ(GetDIBits(small.dc, small.bitmap, 0, 1, px, &info, DIB_RGB_COLORS), 1);
  EXPECT_NEAR(px[0], 128, 2);

  // A one-bit section reads as its own two colours, whatever was drawn in it.
  const RGBQUAD two[2] = {{255, 255, 255, 0}, {0, 0, 255, 0}};
  Memory mono(4, 1, 1, 0x0000E0, two);
  StretchBlt(s.dc, 40, 40, 4, 1, mono.dc, 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(s.at(41, 40), 0xFF0000u);
}

TEST(GdiRasterOps, LowDepthDibsIndexTheirTables) {
  Memory m(9, 2, 24, 0xFFFFFF);
  Memory red(2, 1, 24, 0x0000FF);
  BitBlt(m.dc, 0, 0, 2, 1, red.dc, 0, 0, SRCCOPY);  // top row: red red white ...
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD c[256];
  } info{};
  info.h = {40, 9, 2, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
  ASSERT_EQ(GetDIBits(m.dc, m.bitmap, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 1);
  EXPECT_EQ(info.h.biSizeImage, 8u);
  unsigned char rows[8] = {};
  ASSERT_EQ(GetDIBits(m.dc, m.bitmap, 0, 2, rows, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 2);
  EXPECT_EQ(info.c[1].rgbRed, 255);
  // Bottom-up: the bottom row (all white) first; red is nearer black than white.
  EXPECT_EQ(rows[0], 0xFF);
  EXPECT_EQ(rows[1], 0x80);
  EXPECT_EQ(rows[4], 0x3F);
  EXPECT_EQ(rows[5], 0x80);
  info.h.biBitCount = 8;
  unsigned char eight[24] = {};
  ASSERT_EQ(GetDIBits(m.dc, m.bitmap, 1, 1, eight, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 1);
  const RGBQUAD& c = info.c[eight[0]];
  EXPECT_EQ((std::vector<int>{c.rgbRed, c.rgbGreen, c.rgbBlue}), (std::vector<int>{255, 0, 0}));
  info.h.biBitCount = 4;
  ASSERT_EQ(GetDIBits(m.dc, m.bitmap, 1, 1, eight, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 1);
  EXPECT_EQ(eight[0], 0x99);  // index 9 is red
  EXPECT_EQ(eight[1] >> 4, 15);
}

}  // namespace raster_ops_test
