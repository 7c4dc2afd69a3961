/*
 * Exercises the GDI layer through its public calls: coordinate mapping, saved context state,
 * paths, regions and bitmaps. Mapping tests set modes, extents and origins on a memory context and
 * push points through LPtoDP, some back through DPtoLP. Bitmap tests look below the API: they take
 * the cairo surface behind a context or bitmap and compare raw pixels, which needs a flush before
 * the read. A bitmap has to leave its context before it can be deleted, so those tests select the
 * previous one back first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_region.h"
#include "gdi_object.h"

namespace {

// The destructor runs on an early return from a failed ASSERT too, so the context is not leaked.
struct MemoryDC {
  MemoryDC() : dc(CreateCompatibleDC(nullptr)) {}
  ~MemoryDC() { DeleteDC(dc); }
  HDC dc;
};

// LPtoDP converts in place, so the point is a local copy. A failed conversion is reported, but the
// test goes on with whatever the point then holds.
POINT toDevice(HDC dc, int x, int y) {
  POINT p{x, y};
  EXPECT_EQ(LPtoDP(dc, &p, 1), 1);
  return p;
}

TEST(Mapping, FixedModesMapTheirUnitsPerInchWithYUp) {
  struct Case {
    int mode;
    // Logical units in one inch, for example 254 tenths of a millimetre or 1440 twips, so at 96
    // pixels an inch every row gives 96.
    int units;
  } cases[] = {{MM_LOMETRIC, 254}, {MM_HIMETRIC, 2540}, {MM_LOENGLISH, 100}, {MM_HIENGLISH, 1000}, {MM_TWIPS, 1440}};
  MemoryDC m;
  for (const Case& c : cases) {
    SetMapMode(m.dc, c.mode);
    POINT p = toDevice(m.dc, c.units, c.units);
    EXPECT_EQ(p.x, 96) << c.mode;
    EXPECT_EQ(p.y, -96) << c.mode;
    EXPECT_EQ(SetWindowExtEx(m.dc, 5, 5, nullptr), 1);  // ignored
    // The extent call reports success even in a fixed mode, so only a second conversion shows that
    // the scale is unchanged.
    EXPECT_EQ(toDevice(m.dc, c.units, 0).x, 96);
  }
  // SetMapMode returns the previous mode, here the last row of the table; reordering the rows
  // changes this expectation.
  EXPECT_EQ(SetMapMode(m.dc, MM_TEXT), MM_TWIPS);
  EXPECT_EQ(toDevice(m.dc, 7, 9).y, 9);
}

TEST(Mapping, AnisotropicOriginsAndExtentsRoundTrip) {
  MemoryDC m;
  SetMapMode(m.dc, MM_ANISOTROPIC);
  SetWindowExtEx(m.dc, 1440, 1440, nullptr);
  SetViewportExtEx(m.dc, 96, 48, nullptr);
  SetWindowOrgEx(m.dc, 100, 200, nullptr);
  SetViewportOrgEx(m.dc, 10, 20, nullptr);
  // x is (1540 - 100) * 96 / 1440 + 10 = 106 and y is (3080 - 200) * 48 / 1440 + 20 = 116. Both
  // divide evenly, so the way back through DPtoLP is exact.
  POINT p = toDevice(m.dc, 100 + 1440, 200 + 2880);
  EXPECT_EQ(p.x, 106);
  EXPECT_EQ(p.y, 116);
  EXPECT_EQ(DPtoLP(m.dc, &p, 1), 1);
  EXPECT_EQ(p.x, 1540);
  EXPECT_EQ(p.y, 3080);
  EXPECT_EQ(SetViewportExtEx(m.dc, 0, 5, nullptr), 0);
}

TEST(Mapping, IsotropicKeepsOneScale) {
  MemoryDC m;
  SetMapMode(m.dc, MM_ISOTROPIC);
  SetWindowExtEx(m.dc, 100, 100, nullptr);
  // The scales asked for are 2 across and 0.5 down. The smaller one wins, so 200 shrinks to 50,
  // while the minus sign of the height stays. The window extent comes first because the viewport
  // is fitted to it.
  SetViewportExtEx(m.dc, 200, -50, nullptr);
  SIZE v;
  GetViewportExtEx(m.dc, &v);
  EXPECT_EQ(v.cx, 50);
  EXPECT_EQ(v.cy, -50);
}

TEST(Mapping, WorldTransformNeedsAdvancedModeAndComposes) {
  MemoryDC m;
  const XFORM shift{1, 0, 0, 1, 10, 0};
  const XFORM twice{2, 0, 0, 2, 0, 0};
  // A new context starts in GM_COMPATIBLE, where a world transform is refused.
  EXPECT_EQ(SetWorldTransform(m.dc, &twice), 0);
  SetGraphicsMode(m.dc, GM_ADVANCED);
  ASSERT_EQ(SetWorldTransform(m.dc, &twice), 1);
  ModifyWorldTransform(m.dc, &shift, MWT_LEFTMULTIPLY);  // shift first, then double
  // (1 + 10) * 2 = 22; the other order below gives 1 * 2 + 10 = 12.
  EXPECT_EQ(toDevice(m.dc, 1, 1).x, 22);
  SetWorldTransform(m.dc, &twice);
  ModifyWorldTransform(m.dc, &shift, MWT_RIGHTMULTIPLY);  // double, then shift
  EXPECT_EQ(toDevice(m.dc, 1, 1).x, 12);
  EXPECT_EQ(SetGraphicsMode(m.dc, GM_COMPATIBLE), 0);  // not while transformed
  ModifyWorldTransform(m.dc, nullptr, MWT_IDENTITY);
  EXPECT_EQ(SetGraphicsMode(m.dc, GM_COMPATIBLE), GM_ADVANCED);
}

TEST(Mapping, RestoreDCReturnsToSavedLevels) {
  MemoryDC m;
  EXPECT_EQ(RestoreDC(m.dc, -1), 0);
  EXPECT_EQ(SaveDC(m.dc), 1);
  SetMapMode(m.dc, MM_TWIPS);
  EXPECT_EQ(SaveDC(m.dc), 2);
  SetMapMode(m.dc, MM_ANISOTROPIC);
  SetWindowOrgEx(m.dc, 5, 5, nullptr);
  EXPECT_EQ(RestoreDC(m.dc, -1), 1);
  EXPECT_EQ(GetMapMode(m.dc), MM_TWIPS);
  POINT org;
  GetWindowOrgEx(m.dc, &org);
  EXPECT_EQ(org.x, 0);
  // The restore above used up level 2, so this save takes that number again and level 1 lies
  // beneath it.
  SaveDC(m.dc);
  EXPECT_EQ(RestoreDC(m.dc, 1), 1);  // absolute: drops the newer one too
  EXPECT_EQ(GetMapMode(m.dc), MM_TEXT);
  EXPECT_EQ(RestoreDC(m.dc, -1), 0);
}

TEST(Path, ClosedTriangleKeepsItsTypes) {
  MemoryDC m;
  EXPECT_EQ(GetPath(m.dc, nullptr, nullptr, 0), -1);
  BeginPath(m.dc);
  MoveToEx(m.dc, 0, 0, nullptr);
  LineTo(m.dc, 10, 0);
  LineTo(m.dc, 10, 10);
  CloseFigure(m.dc);
  const POINT bez[3] = {{1, 1}, {2, 2}, {3, 3}};
  PolyBezierTo(m.dc, bez, 3);
  EndPath(m.dc);
  // Null arrays with a size of 0 ask for the count: a move, two lines, the move that reopens after
  // the close, and three curve points. CloseFigure adds no point, only a flag on the last one.
  ASSERT_EQ(GetPath(m.dc, nullptr, nullptr, 0), 7);
  POINT pts[7];
  BYTE types[7];
  // A buffer that is too small fails as a whole instead of being filled in part.
  EXPECT_EQ(GetPath(m.dc, pts, types, 3), -1);
  ASSERT_EQ(GetPath(m.dc, pts, types, 7), 7);
  const BYTE want[7] = {PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE, PT_MOVETO,
                        PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(types[i], want[i]) << i;
  EXPECT_EQ(pts[3].x, 0);  // the new figure starts where the closed one began
  AbortPath(m.dc);
  EXPECT_EQ(GetPath(m.dc, nullptr, nullptr, 0), -1);
}

TEST(Region, CombineModesAreSetOperations) {
  // The squares overlap from 5 to 10, so (7,7) lies in both, (2,2) only in a and (12,12) only in
  // b. CombineRgn needs an existing destination, hence the empty d.
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), d = CreateRectRgn(0, 0, 0, 0);
  struct Case {
    int mode;
    POINT p;
    bool in;
  } cases[] = {{RGN_AND, {7, 7}, true},  {RGN_AND, {2, 2}, false}, {RGN_OR, {12, 12}, true},
               {RGN_XOR, {7, 7}, false}, {RGN_XOR, {2, 2}, true},  {RGN_DIFF, {12, 12}, false},
               {RGN_DIFF, {2, 2}, true}, {RGN_COPY, {7, 7}, true}, {RGN_COPY, {12, 12}, false}};
  for (const Case& c : cases) {
    EXPECT_NE(CombineRgn(d, a, b, c.mode), RGN_ERROR);
    EXPECT_EQ(PtInRegion(d, c.p.x, c.p.y) != 0, c.in) << c.mode;
  }
  RECT box;
  EXPECT_EQ(CombineRgn(d, a, b, RGN_AND), SIMPLEREGION);
  EXPECT_EQ(GetRgnBox(d, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.bottom, 10);
  EXPECT_EQ(CombineRgn(d, a, b, 99), RGN_ERROR);
  for (HRGN r : {a, b, d}) DeleteObject(reinterpret_cast<HGDIOBJ>(r));
}

TEST(Bitmap, BottomUpSectionKeepsTheLastRowFirst) {
  BITMAPINFO info{};
  // A positive height means bottom-up rows: the 3 by 2 image has its bottom row at px[0] to px[2]
  // and its top row from px[3].
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bmp, nullptr);
  MemoryDC m;
  HGDIOBJ old = SelectObject(m.dc, reinterpret_cast<HGDIOBJ>(bmp));
  EXPECT_EQ(old, gdi::defaultBitmap());
  cairo_surface_t* s = gdi::contextSurface(m.dc);
  ASSERT_EQ(s, gdi::bitmapSurface(bmp));
  cairo_t* cr = cairo_create(s);
  cairo_rectangle(cr, 0, 0, 3, 1);  // the top row
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const auto* px = static_cast<const uint32_t*>(bits);
  EXPECT_EQ(px[0], 0u);
  EXPECT_EQ(px[3], 0xFFFF0000u);  // second row in memory
  BITMAP b;
  EXPECT_EQ(GetBitmapInfo(bmp, &b), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(b.bmWidthBytes, 12);
  MemoryDC other;
  EXPECT_EQ(SelectObject(other.dc, reinterpret_cast<HGDIOBJ>(bmp)), nullptr);  // one context at a time
  EXPECT_EQ(DeleteObject(reinterpret_cast<HGDIOBJ>(bmp)), 0);
  SelectObject(m.dc, old);
  EXPECT_EQ(DeleteObject(reinterpret_cast<HGDIOBJ>(bmp)), 1);
  info.bmiHeader.biBitCount = 16;
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  // The pointer still held the first section's address, so null here shows that the failed call
  // cleared it.
  EXPECT_EQ(bits, nullptr);
  // A 24-bit section is held as 32-bit colour: no memory of its own format.
  info.bmiHeader.biBitCount = 24;
  HBITMAP b24 = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  EXPECT_NE(b24, nullptr);
  EXPECT_EQ(bits, nullptr);
  DeleteObject(reinterpret_cast<HGDIOBJ>(b24));
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 0, 5), nullptr);
}

// Sections of 24 and 1 bits start black in every pixel, even in memory that held something
// else before; WHITENESS whitens exactly the rectangle's pixels.
TEST(Bitmap, SectionsStartBlackAndWhitenessCoversItsRectangle) {
  constexpr int kW = 37, kH = 9;
  for (WORD depth : {WORD(24), WORD(1)}) {
    SCOPED_TRACE(depth);
    // Dirties and frees a block of the image's size at 32 bits a pixel, 37 * 9 * 4 = 1332 bytes,
    // which the allocator may hand out again; a section left uncleared could then show 0x5A.
    void* used = std::malloc(size_t(kW) * kH * 4);
    std::memset(used, 0x5A, size_t(kW) * kH * 4);
    std::free(used);
    // BITMAPINFO has room for one colour only, and a 1-bit section needs two: black for 0 and
    // white for 1.
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD c[2];
    } info{{40, kW, kH, 1, depth, BI_RGB, 0, 0, 0, 0, 0}, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
    HBITMAP bmp = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, nullptr, nullptr, 0);
    ASSERT_NE(bmp, nullptr);
    cairo_surface_t* s = gdi::bitmapSurface(bmp);
    // The stride counts bytes, so the row offset is added before the cast and x then counts whole
    // pixels.
    auto pixel = [&](int x, int y) {
      cairo_surface_flush(gdi::bitmapSurface(bmp));
      return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                               size_t(y) * cairo_image_surface_get_stride(s))[x];
    };
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) ASSERT_EQ(pixel(x, y), 0xFF000000u) << x << "," << y;
    MemoryDC m;
    HGDIOBJ old = SelectObject(m.dc, reinterpret_cast<HGDIOBJ>(bmp));
    EXPECT_EQ(PatBlt(m.dc, 3, 2, 5, 4, WHITENESS), 1);
    SelectObject(m.dc, old);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Right and bottom edges are exclusive: 3 + 5 = 8 and 2 + 4 = 6.
        const bool inside = x >= 3 && x < 8 && y >= 2 && y < 6;
        ASSERT_EQ(pixel(x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
      }
    DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
  }
}

TEST(Bitmap, ContextOverACallersSurface) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  HDC dc = gdi::createContextForSurface(s, 144);
  cairo_surface_destroy(s);  // the context keeps it
  ASSERT_NE(dc, nullptr);
  // Reading the width after the caller dropped its reference shows that the surface is still
  // alive.
  EXPECT_EQ(cairo_image_surface_get_width(gdi::contextSurface(dc)), 4);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 144);
  EXPECT_EQ(DeleteDC(dc), 1);
}

}  // namespace
