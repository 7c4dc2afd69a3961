// The flat functions drawing on a memory context, family by family, as the
// library defines them; pixels read back from the context's bitmap.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <cairo.h>
#include <cairo-script.h>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_region.h"
#include "gdiplus/gdiplus_flat.h"
#include "gp_objects.h"
#include "win32/com_stream.h"
#include "fptest/failed_write.h"
#include "fptest/run_command.h"

namespace gdiplus_flat_test {

// A top-down 32-bit section of w x h pixels.
HBITMAP makeSection(HDC dc, int w, int h) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  return CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
}

// A white 40 x 40 bitmap selected into a memory context, with a graphics over it.
class Canvas : public ::testing::Test {
protected:
  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    bitmap = makeSection(dc, kSize, kSize);
    old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
    const RECT all{0, 0, kSize, kSize};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &all, white);
    DeleteObject(reinterpret_cast<HGDIOBJ>(white));
    ASSERT_EQ(GdipCreateFromHDC(dc, &g), Ok);
    // Pixel units, half-pixel offset: coordinates name pixel edges.
    GdipSetPageUnit(g, 2);
    GdipSetPixelOffsetMode(g, 2);
  }
  void TearDown() override {
    GdipDeleteGraphics(g);
    SelectObject(dc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    DeleteDC(dc);
  }
  // 0x00RRGGBB of a pixel.
  uint32_t at(int x, int y) const {
    cairo_surface_t* s = gdi::bitmapSurface(bitmap);
    cairo_surface_flush(s);
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                        size_t(y) * cairo_image_surface_get_stride(s));
    return row[x] & 0xFFFFFF;
  }
  int count(uint32_t colour) const {
    int n = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) n += at(x, y) == colour;
    return n;
  }
  // Pixels neither white nor the colour: the smoothed edge.
  int between(uint32_t colour) const { return kSize * kSize - count(colour) - count(0xFFFFFF); }
  GpPath* rectPath(float x, float y, float w, float h) {
    GpPath* p = nullptr;
    GdipCreatePath(0, &p);
    GdipAddPathRectangle(p, x, y, w, h);
    return p;
  }
  void fill(GpPath* p, ARGB colour) {
    GpBrush* b = nullptr;
    GdipCreateSolidFill(colour, &b);
    EXPECT_EQ(GdipFillPath(g, b, p), Ok);
    GdipDeleteBrush(b);
  }
  static constexpr int kSize = 40;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  GpGraphics* g = nullptr;
};

TEST_F(Canvas, PathsFillByTheirRuleAndSmoothingMode) {
  const struct {
    int smoothing, fillMode;
    float x;  // a fractional left edge smooths only with anti-aliasing
    int inner, edges;
  } cases[] = {
      {3, 0, 10.5f, 0, 0}, {2, 0, 10.5f, 0, 20}, {4, 1, 10.5f, 100, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smoothing);
    TearDown();
    SetUp();
    GdipSetSmoothingMode(g, c.smoothing);
    // Two overlapping squares: alternate leaves the overlap empty, winding fills it.
    GpPath* p = nullptr;
    GdipCreatePath(c.fillMode, &p);
    GdipAddPathRectangle(p, c.x, 10, 20, 20);
    GdipAddPathRectangle(p, 15, 15, 10, 10);
    fill(p, 0xFF0000FFu);
    GdipDeletePath(p);
    int overlap = 0;
    for (int y = 15; y < 25; ++y)
      for (int x = 15; x < 25; ++x) overlap += at(x, y) == 0x0000FF;
    EXPECT_EQ(overlap, c.inner);
    EXPECT_EQ(between(0x0000FF) >= c.edges && (c.edges > 0 || between(0x0000FF) == 0), true) << between(0x0000FF);
  }
}

TEST_F(Canvas, PathsFromPointsValidateTheirTypes) {
  const GpPointF pts[4] = {{2, 2}, {30, 2}, {30, 30}, {2, 30}};
  const struct {
    BYTE types[4];
    int count;
    GpStatus status;
  } cases[] = {
      {{0, 1, 1, 0x81}, 4, Ok},
      {{0, 3, 3, 3}, 4, Ok},
      {{1, 1, 1, 1}, 4, InvalidParameter},  // no start
      {{0, 3, 3, 1}, 4, InvalidParameter},  // a Bezier needs three points
      {{0, 7, 1, 1}, 4, InvalidParameter},
      {{0, 1, 1, 1}, -1, InvalidParameter},
      {{0, 1, 1, 1}, 0, Ok},
  };
  for (const auto& c : cases) {
    GpPath* p = nullptr;
    EXPECT_EQ(GdipCreatePath2(pts, c.types, c.count, 0, &p), c.status);
    EXPECT_EQ(p != nullptr, c.status == Ok);
    if (p) GdipDeletePath(p);
  }
  GpPath* p = nullptr;
  EXPECT_EQ(GdipCreatePath(2, &p), InvalidParameter);
  EXPECT_EQ(GdipDeletePath(nullptr), InvalidParameter);
  // An empty rectangle adds nothing; an ellipse is four Bezier quarters.
  GdipCreatePath(0, &p);
  EXPECT_EQ(GdipAddPathRectangle(p, 1, 1, 0, 5), Ok);
  EXPECT_EQ(GdipAddPathEllipse(p, 5, 5, 30, 30), Ok);
  fill(p, 0xFF00FF00u);
  EXPECT_EQ(at(20, 20), 0x00FF00u);
  EXPECT_EQ(at(6, 6), 0xFFFFFFu);
  GdipDeletePath(p);
}

// Paths made and deleted one after another, as a renderer fills shape after shape: each new
// one holds its own points, rule and open figure, nothing of the one deleted before it.
TEST_F(Canvas, PathsMadeAfterOthersAreDeletedStartAfresh) {
  // Two squares turning the same way: the winding rule fills the inner one, alternate leaves it.
  const GpPointF nested[8] = {{2, 2}, {30, 2}, {30, 30}, {2, 30}, {10, 10}, {20, 10}, {20, 20}, {10, 20}};
  const BYTE types[8] = {0, 1, 1, 0x81, 0, 1, 1, 0x81};
  GpPath* p = nullptr;
  ASSERT_EQ(GdipCreatePath2(nested, types, 8, 1, &p), Ok);
  fill(p, 0xFFFF0000u);
  EXPECT_EQ(at(15, 15), 0xFF0000u);
  GdipDeletePath(p);
  ASSERT_EQ(GdipCreatePath2(nested, types, 8, 0, &p), Ok);
  fill(p, 0xFF00FF00u);
  EXPECT_EQ(at(5, 5), 0x00FF00u);
  EXPECT_EQ(at(15, 15), 0xFF0000u);
  GdipDeletePath(p);
  // Fewer points, the figure left open: a rectangle added after it is a figure of its own.
  const GpPointF corner[3] = {{32, 2}, {39, 2}, {39, 14}};
  const BYTE open[3] = {0, 1, 1};
  ASSERT_EQ(GdipCreatePath2(corner, open, 3, 0, &p), Ok);
  EXPECT_EQ(GdipAddPathRectangle(p, 32, 20, 6, 6), Ok);
  fill(p, 0xFF0000FFu);
  EXPECT_EQ(at(38, 4), 0x0000FFu);
  EXPECT_EQ(at(34, 22), 0x0000FFu);
  EXPECT_EQ(at(34, 17), 0xFFFFFFu);
  EXPECT_EQ(at(15, 15), 0xFF0000u);
  GdipDeletePath(p);
}

TEST_F(Canvas, PensWidthCapsAndDashes) {
  GpPen* pen = nullptr;
  ASSERT_EQ(GdipCreatePen1(0xFF000000u, 4, 0, &pen), Ok);
  REAL w = 0;
  EXPECT_EQ(GdipGetPenWidth(pen, &w), Ok);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(GdipSetPenWidth(pen, -1), InvalidParameter);
  EXPECT_EQ(GdipSetPenLineJoin(pen, 4), InvalidParameter);
  // Flat caps end at the points; square caps reach half the width beyond.
  GdipDrawLine(g, pen, 10, 5, 30, 5);
  EXPECT_EQ(at(10, 5), 0u);
  EXPECT_EQ(at(9, 5), 0xFFFFFFu);
  GdipSetPenLineCap197819(pen, 1, 1, 0);
  int cap = -1;
  GdipGetPenStartCap(pen, &cap);
  EXPECT_EQ(cap, 1);
  GdipDrawLine(g, pen, 10, 15, 30, 15);
  EXPECT_EQ(at(8, 15), 0u);
  EXPECT_EQ(at(7, 15), 0xFFFFFFu);
  // A custom dash of one width on, one off, in pen widths, with a flat dash cap.
  GdipSetPenLineCap197819(pen, 0, 0, 0);
  const REAL dashes[2] = {1, 1};
  EXPECT_EQ(GdipSetPenDashArray(pen, dashes, 2), Ok);
  const REAL zero[2] = {0, 0};
  EXPECT_EQ(GdipSetPenDashArray(pen, zero, 2), InvalidParameter);
  GdipDrawLine(g, pen, 0, 25, 40, 25);
  EXPECT_EQ(at(1, 25), 0u);
  EXPECT_EQ(at(5, 25), 0xFFFFFFu);
  EXPECT_EQ(at(9, 25), 0u);
  // A hairline thinner than a pixel still covers one.
  GdipSetPenDashStyle(pen, 0);
  GdipSetPenWidth(pen, 0.05f);
  GdipSetSmoothingMode(g, 3);
  GdipDrawLine(g, pen, 0, 35.5f, 40, 35.5f);
  EXPECT_EQ(at(20, 35), 0u);
  GdipDeletePen(pen);
}

TEST_F(Canvas, BrushesSolidTranslucentAndLinear) {
  GpPath* p = rectPath(0, 0, 40, 10);
  fill(p, 0x80FF0000u);  // half red over white
  const uint32_t c = at(20, 5);
  EXPECT_EQ(c >> 16, 0xFFu);
  EXPECT_NEAR(double(c >> 8 & 0xFF), 127, 2);
  GdipDeletePath(p);
  // A line brush from blue to red across 0..40, flipped beyond.
  GpPointF a{0, 0}, b{40, 0};
  GpBrush* line = nullptr;
  ASSERT_EQ(GdipCreateLineBrush(&a, &b, 0xFF0000FFu, 0xFFFF0000u, 1, &line), Ok);
  p = rectPath(0, 20, 40, 10);
  EXPECT_EQ(GdipFillPath(g, line, p), Ok);
  EXPECT_GT(at(2, 25) & 0xFF, 200u);
  EXPECT_GT(at(37, 25) >> 16, 200u);
  EXPECT_NEAR(double(at(20, 25) >> 16), 127, 8);
  GdipDeleteBrush(line);
  GdipDeletePath(p);
  EXPECT_EQ(GdipCreateLineBrush(&a, &a, 0, 0, 1, &line), OutOfMemory);
  EXPECT_EQ(GdipCreateLineBrush(&a, &b, 0, 0, 4, &line), InvalidParameter);
  GpBrush* solid = nullptr;
  GdipCreateSolidFill(0xFF000000u, &solid);
  EXPECT_EQ(GdipSetSolidFillColor(solid, 0xFF00FF00u), Ok);
  GdipDeleteBrush(solid);
}

TEST_F(Canvas, ClipsCombineByMode) {
  // Each mode applied to the left half after a clip of the top half.
  const struct {
    int mode;
    bool topLeft, topRight, bottomLeft, bottomRight;
  } cases[] = {
      {0, true, false, true, false},   // replace
      {1, true, false, false, false},  // intersect
      {2, true, true, true, false},    // union
      {3, false, true, true, false},   // xor
      {4, false, true, false, false},  // exclude
      {5, false, false, true, false},  // complement: in the left half, not in the top
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TearDown();
    SetUp();
    EXPECT_EQ(GdipSetClipRect(g, 0, 0, 40, 20, 0), Ok);
    EXPECT_EQ(GdipSetClipRect(g, 0, 0, 20, 40, c.mode), Ok);
    GpPath* p = rectPath(0, 0, 40, 40);
    fill(p, 0xFF000000u);
    GdipDeletePath(p);
    EXPECT_EQ(at(5, 5) == 0, c.topLeft);
    EXPECT_EQ(at(35, 5) == 0, c.topRight);
    EXPECT_EQ(at(5, 35) == 0, c.bottomLeft);
    EXPECT_EQ(at(35, 35) == 0, c.bottomRight);
  }
  EXPECT_EQ(GdipSetClipRect(g, 0, 0, 1, 1, 6), InvalidParameter);
}

TEST_F(Canvas, ClipsFromPathsRegionsAndTheDcClip) {
  // The DC's own clip holds for the library too.
  IntersectClipRect(dc, 0, 0, 20, 40);
  GpPath* tri = nullptr;
  const GpPointF pts[3] = {{0, 0}, {40, 0}, {0, 40}};
  const BYTE types[3] = {0, 1, 0x81};
  GdipCreatePath2(pts, types, 3, 0, &tri);
  EXPECT_EQ(GdipSetClipPath(g, tri, 1), Ok);
  GpRegion* saved = nullptr;
  GdipCreateRegion(&saved);
  EXPECT_EQ(GdipGetClip(g, saved), Ok);
  GdipResetClip(g);
  EXPECT_EQ(GdipSetClipRegion(g, saved, 0), Ok);
  GpPath* all = rectPath(0, 0, 40, 40);
  fill(all, 0xFF000000u);
  EXPECT_EQ(at(2, 2), 0u);
  EXPECT_EQ(at(30, 2), 0xFFFFFFu);   // outside the DC clip
  EXPECT_EQ(at(15, 35), 0xFFFFFFu);  // outside the triangle
  // A region of the GDI and an empty rectangle.
  SelectClipRgn(dc, nullptr);
  HRGN rgn = CreateRectRgn(30, 30, 40, 40);
  EXPECT_EQ(GdipSetClipHrgn(g, rgn, 0), Ok);
  fill(all, 0xFF0000FFu);
  EXPECT_EQ(at(35, 35), 0x0000FFu);
  EXPECT_EQ(at(25, 35), 0xFFFFFFu);
  DeleteObject(reinterpret_cast<HGDIOBJ>(rgn));
  GdipSetClipRect(g, 0, 0, 0, 0, 1);
  BOOL visible = 1;
  GdipIsVisibleRect(g, 30, 30, 5, 5, &visible);
  EXPECT_FALSE(visible);
  GdipResetClip(g);
  GdipIsVisibleRect(g, 30, 30, 5, 5, &visible);
  EXPECT_TRUE(visible);
  GdipIsVisibleRect(g, 50, 50, 5, 5, &visible);
  EXPECT_FALSE(visible);
  GdipDeleteRegion(saved);
  GdipDeletePath(all);
  GdipDeletePath(tri);
}

// A clip of several rectangles with edges between pixels (a ring: the alternate rule cuts the
// inner one out), set anew or intersected, then the ring filled and a line drawn without
// smoothing: cairo kept such a clip as boxes that its compositor cannot draw whole pixels through
// (it stopped the process); the fill and the line come out with the hole.
TEST_F(Canvas, ClipsOfRectanglesBetweenPixelsTakeShapesOfWholePixels) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    GdipResetClip(g);
    const RECT all{0, 0, kSize, kSize};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &all, white);
    DeleteObject(reinterpret_cast<HGDIOBJ>(white));
    // Reaching far below the device: cut to the square that cairo's fixed point holds.
    GpPath* ring = rectPath(2, 2.0000002f, 12.828613f, 2.4e14f);
    GdipAddPathRectangle(ring, 0, 0, 195.26274f, 4.7e14f);
    ASSERT_EQ(GdipSetClipPath(g, ring, mode), Ok);
    fill(ring, 0x80FF0000u);
    GpPen* pen = nullptr;
    GdipCreatePen1(0xFF0000FFu, 2, 0, &pen);
    EXPECT_EQ(GdipDrawLine(g, pen, 0, 30, 40, 30), Ok);
    GdipDeletePen(pen);
    EXPECT_EQ(at(20, 20), 0xFF7F7Fu);  // the ring
    EXPECT_EQ(at(8, 20), 0xFFFFFFu);   // the hole
    EXPECT_EQ(at(20, 30), 0x0000FFu);  // the line
    EXPECT_EQ(at(8, 30), 0xFFFFFFu);
    GdipDeletePath(ring);
  }
}

TEST_F(Canvas, StatesTransformsAndPageUnits) {
  GpMatrix* m = nullptr;
  ASSERT_EQ(GdipCreateMatrix2(2, 0, 0, 2, 5, 5, &m), Ok);
  EXPECT_EQ(GdipSetWorldTransform(g, m), Ok);
  GraphicsState first = 0, second = 0;
  GdipSaveGraphics(g, &first);
  GdipTranslateWorldTransform(g, 10, 0, 1);  // append: device units
  GdipSetClipRect(g, 0, 0, 1, 1, 0);
  GdipSaveGraphics(g, &second);
  GdipResetWorldTransform(g);
  // Restoring the first state also drops the second.
  EXPECT_EQ(GdipRestoreGraphics(g, first), Ok);
  GpMatrix* out = nullptr;
  GdipCreateMatrix(&out);
  GdipGetWorldTransform(g, out);
  REAL e[6] = {};
  GdipGetMatrixElements(out, e);
  EXPECT_EQ(std::vector<REAL>(e, e + 6), (std::vector<REAL>{2, 0, 0, 2, 5, 5}));
  EXPECT_EQ(GdipRestoreGraphics(g, second), Ok);  // gone: nothing changes
  GdipGetWorldTransform(g, out);
  GdipGetMatrixElements(out, e);
  EXPECT_EQ(e[4], 5);
  // A 2 x 2 square at (0, 0) lands at 5..9 with the clip gone too.
  GpPath* p = rectPath(0, 0, 2, 2);
  fill(p, 0xFF000000u);
  EXPECT_EQ(at(5, 5), 0u);
  EXPECT_EQ(at(8, 8), 0u);
  EXPECT_EQ(at(9, 9), 0xFFFFFFu);
  // Points at 96 dpi: 30 points are 40 pixels.
  GdipResetWorldTransform(g);
  EXPECT_EQ(GdipSetPageUnit(g, 0), InvalidParameter);
  GdipSetPageUnit(g, 3);
  GdipSetPageScale(g, 1);
  GpPath* q = rectPath(0, 27, 30, 0.75f);  // pixels 0..40 across, 36 down
  fill(q, 0xFF0000FFu);
  EXPECT_EQ(at(39, 36), 0x0000FFu);
  EXPECT_EQ(at(39, 38), 0xFFFFFFu);
  REAL dpi = 0;
  GdipGetDpiX(g, &dpi);
  EXPECT_EQ(dpi, 96);
  GpMatrix* flat = nullptr;
  GdipCreateMatrix2(0, 0, 0, 0, 0, 0, &flat);
  EXPECT_EQ(GdipSetWorldTransform(g, flat), InvalidParameter);
  // A matrix set again reads back its new elements; a non-finite one is refused and changes
  // nothing.
  EXPECT_EQ(GdipSetMatrixElements(flat, 1, 2, 3, 4, 5, 6), Ok);
  GdipGetMatrixElements(flat, e);
  EXPECT_EQ(std::vector<REAL>(e, e + 6), (std::vector<REAL>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(GdipSetMatrixElements(flat, 1, 0, 0, 1, std::numeric_limits<REAL>::quiet_NaN(), 0), InvalidParameter);
  GdipGetMatrixElements(flat, e);
  EXPECT_EQ(std::vector<REAL>(e, e + 6), (std::vector<REAL>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(GdipSetMatrixElements(nullptr, 1, 0, 0, 1, 0, 0), InvalidParameter);
  GdipDeleteMatrix(flat);
  GdipDeleteMatrix(out);
  GdipDeleteMatrix(m);
  GdipDeletePath(p);
  GdipDeletePath(q);
}

TEST_F(Canvas, ImagesFromBitmapsDibsAndStreamsWithAColourMatrix) {
  // A 2 x 2 GDI bitmap: red, green / blue, black.
  HDC src = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(src, 2, 2);
  HGDIOBJ o = SelectObject(src, reinterpret_cast<HGDIOBJ>(bm));
  const COLORREF colours[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0x000000};
  for (int i = 0; i < 4; ++i) {
    const RECT r{i % 2, i / 2, i % 2 + 1, i / 2 + 1};
    HBRUSH b = CreateSolidBrush(colours[i]);
    FillRect(src, &r, b);
    DeleteObject(reinterpret_cast<HGDIOBJ>(b));
  }
  SelectObject(src, o);
  GpImage* image = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromHBITMAP(bm, nullptr, &image), Ok);
  uint32_t w = 0, h = 0;
  GdipGetImageWidth(image, &w);
  GdipGetImageHeight(image, &h);
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(h, 2u);
  GdipSetInterpolationMode(g, 5);  // nearest neighbour
  EXPECT_EQ(GdipDrawImageRect(g, image, 0, 0, 20, 20), Ok);
  EXPECT_EQ(at(5, 5), 0xFF0000u);
  EXPECT_EQ(at(15, 5), 0x00FF00u);
  EXPECT_EQ(at(5, 15), 0x0000FFu);
  EXPECT_EQ(at(15, 15), 0u);
  // Half the alpha through a colour matrix; and a matrix that swaps red and blue.
  GpImageAttributes* attributes = nullptr;
  GdipCreateImageAttributes(&attributes);
  ColorMatrix cm{};
  for (int i = 0; i < 5; ++i) cm.m[i][i] = 1;
  cm.m[3][3] = 0.5f;
  EXPECT_EQ(GdipSetImageAttributesColorMatrix(attributes, 0, 1, &cm, nullptr, 0), Ok);
  GdipDrawImageRectRect(g, image, 20, 0, 20, 20, 0, 0, 1, 1, 2, attributes, nullptr, nullptr);
  EXPECT_NEAR(double(at(30, 10) & 0xFF), 127, 2);
  EXPECT_EQ(at(30, 10) >> 16, 0xFFu);
  ColorMatrix swap{};
  swap.m[0][2] = swap.m[2][0] = swap.m[1][1] = swap.m[3][3] = swap.m[4][4] = 1;
  GdipSetImageAttributesColorMatrix(attributes, 0, 1, &swap, nullptr, 0);
  GdipDrawImageRectRect(g, image, 20, 20, 20, 20, 0, 0, 1, 1, 2, attributes, nullptr, nullptr);
  EXPECT_EQ(at(30, 30), 0x0000FFu);
  EXPECT_EQ(GdipDrawImageRectRect(g, image, 0, 0, 1, 1, 0, 0, 1, 1, 3, nullptr, nullptr, nullptr), NotImplemented);
  GdipDisposeImageAttributes(attributes);
  // Back to a GDI bitmap over a background; a clone of one pixel; a thumbnail.
  HBITMAP back = nullptr;
  EXPECT_EQ(GdipCreateHBITMAPFromBitmap(image, &back, 0xFFFFFFFFu), Ok);
  EXPECT_NE(back, nullptr);
  DeleteObject(reinterpret_cast<HGDIOBJ>(back));
  GpImage* clone = nullptr;
  EXPECT_EQ(GdipCloneBitmapAreaI(1, 0, 1, 1, PixelFormat32bppARGB, image, &clone), Ok);
  GdipDisposeImage(clone);
  EXPECT_EQ(GdipCloneBitmapAreaI(1, 1, 2, 1, PixelFormat32bppARGB, image, &clone), InvalidParameter);
  GpImage* thumb = nullptr;
  EXPECT_EQ(GdipGetImageThumbnail(image, 4, 4, &thumb, nullptr, nullptr), Ok);
  GdipGetImageWidth(thumb, &w);
  EXPECT_EQ(w, 4u);
  GdipDisposeImage(thumb);
  GdipDisposeImage(image);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bm));
  DeleteDC(src);

  // A one-bit DIB, bottom-up, palette black and white; and a BMP through a stream.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colours[2];
  } info{{40, 8, 2, 1, 1, BI_RGB, 0, 0, 0, 0, 0}, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
  const uint8_t bits[8] = {0xF0, 0, 0, 0, 0x0F, 0, 0, 0};  // bottom row first
  GpImage* dib = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromGdiDib(reinterpret_cast<const BITMAPINFO*>(&info), const_cast<uint8_t*>(bits), &dib),
            Ok);
  PixelFormat f = 0;
  GdipGetImagePixelFormat(dib, &f);
  EXPECT_EQ(f, PixelFormat1bppIndexed);
  int size = 0;
  GdipGetImagePaletteSize(dib, &size);
  EXPECT_EQ(size, int(sizeof(ColorPalette) + sizeof(ARGB)));
  GdipDisposeImage(dib);
  IStream* empty = nullptr;
  CreateStreamOnHGlobal(nullptr, 1, &empty);
  GpImage* none = nullptr;
  EXPECT_NE(GdipLoadImageFromStream(empty, &none), Ok);
  EXPECT_EQ(none, nullptr);
  empty->Release();
  EXPECT_EQ(GdipLoadImageFromFile(u"/nonexistent/x.png", &none), FileNotFound);
}

// The encoders by MIME type, with the parameters each takes.
const ImageCodecInfo* encoderOf(std::vector<ImageCodecInfo>& all, const char16_t* mime) {
  for (const ImageCodecInfo& c : all)
    if (std::u16string(c.MimeType) == mime) return &c;
  return nullptr;
}

// Copied freely: the value pointers are set when the list is handed out.
struct Params {
  uint32_t count = 0;
  mutable EncoderParameter p[3]{};
  uint32_t values[3]{};
  Params& add(const GUID& guid, uint32_t value) {
    values[count] = value;
    p[count] = EncoderParameter{guid, 1, 4, nullptr};
    ++count;
    return *this;
  }
  const EncoderParameters* get() const {
    for (uint32_t i = 0; i < count; ++i) p[i].Value = const_cast<uint32_t*>(&values[i]);
    return reinterpret_cast<const EncoderParameters*>(this);
  }
};
constexpr GUID kQuality{0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};
constexpr GUID kCompression{0xe09d739d, 0xccd4, 0x44ee, {0x8e, 0xba, 0x3f, 0xbf, 0x8b, 0xe4, 0xfc, 0x58}};
constexpr GUID kSaveFlag{0x292266fc, 0xac40, 0x47bf, {0x8c, 0xfc, 0xa8, 0x5b, 0x89, 0xa6, 0x55, 0xde}};

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string tiffInfo(const std::string& file) {
  return fptest::RunCommand("tiffinfo " + fptest::ShellQuote(file) + " 2>&1").text;
}

// A colour PNG of many buffers' worth (noise does not compress) goes into the file as it is
// written; the file holds the same bytes as a stream does, and a cut write keeps the older file.
TEST(PngFile, LargePngIsWrittenAsItIsEncoded) {
  constexpr int kW = 640, kH = 480;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = makeSection(dc, kW, kH);
  cairo_surface_t* s = gdi::bitmapSurface(bitmap);
  ASSERT_NE(s, nullptr);
  cairo_surface_flush(s);
  uint32_t seed = 12345;
  unsigned char* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < kH; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(cairo_image_surface_get_stride(s)));
    // Noise, with runs of white and repeated rows between.
    for (int x = 0; x < kW; ++x) row[x] = y % 5 == 4 ? 0xFFFFFFFFu : 0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8);
  }
  cairo_surface_mark_dirty(s);
  GpImage* image = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image), Ok);
  uint32_t n = 0, bytes = 0;
  ASSERT_EQ(GdipGetImageEncodersSize(&n, &bytes), Ok);
  std::vector<ImageCodecInfo> all(n);
  ASSERT_EQ(GdipGetImageEncoders(n, bytes, all.data()), Ok);
  const ImageCodecInfo* png = encoderOf(all, u"image/png");
  ASSERT_NE(png, nullptr);

  const std::string dir = ::testing::TempDir() + "gp_png_file_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/large.png";
  ASSERT_EQ(GdipSaveImageToFile(image, wide(file).c_str(), &png->Clsid, nullptr), Ok);
  std::ifstream in(file, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(written.size(), size_t(512) << 10);  // many times the writer's buffer

  IStream* stream = nullptr;
  CreateStreamOnHGlobal(nullptr, 1, &stream);
  ASSERT_EQ(GdipSaveImageToStream(image, stream, &png->Clsid, nullptr), Ok);
  uint64_t end = 0;
  stream->Seek(0, STREAM_SEEK_END, &end);
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  std::string streamed(size_t(end), '\0');
  ULONG got = 0;
  stream->Read(streamed.data(), ULONG(end), &got);
  stream->Release();
  EXPECT_EQ(got, end);
  EXPECT_TRUE(written == streamed);
  // What an outside reader finds: the size and the pixels of a noise row and a white one.
  const fptest::CommandOutput r = fptest::RunCommand(
      "identify -format '%w %h %[pixel:p{3,0}] %[pixel:p{3,4}]' " + fptest::ShellQuote(file));
  const uint32_t first = reinterpret_cast<const uint32_t*>(data)[3];
  char expect[96];
  std::snprintf(expect, sizeof expect, "%d %d srgb(%u,%u,%u) srgb(255,255,255)", kW, kH, (first >> 16) & 0xFF,
                (first >> 8) & 0xFF, first & 0xFF);
  EXPECT_EQ(r.text, expect);
  for (fptest::WriteCut cut : {fptest::WriteCut::kFileSizeLimit, fptest::WriteCut::kEndingSignal})
    fptest::ExpectFailedWriteKeepsFolder(dir, cut, 200000, [&] {
      return GdipSaveImageToFile(image, wide(file).c_str(), &png->Clsid, nullptr) != Ok;
    });
  GdipDisposeImage(image);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  DeleteDC(dc);
  std::filesystem::remove_all(dir);
}

TEST_F(Canvas, EncodersWriteWhatOutsideToolsRead) {
  // A red left half on white.
  GpBrush* red = nullptr;
  GdipCreateSolidFill(0xFFFF0000u, &red);
  GpPath* half = nullptr;
  GdipCreatePath(0, &half);
  GdipAddPathRectangle(half, 0, 0, kSize / 2, kSize);
  GdipFillPath(g, red, half);
  GdipDeletePath(half);
  GdipDeleteBrush(red);
  GpImage* image = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image), Ok);
  GdipBitmapSetResolution(image, 150, 150);

  uint32_t n = 0, bytes = 0;
  ASSERT_EQ(GdipGetImageEncodersSize(&n, &bytes), Ok);
  ASSERT_EQ(n, 4u);
  std::vector<ImageCodecInfo> all(n);
  ASSERT_GE(bytes, n * sizeof(ImageCodecInfo));
  EXPECT_EQ(GdipGetImageEncoders(n + 1, bytes, all.data()), GenericError);
  ASSERT_EQ(GdipGetImageEncoders(n, bytes, all.data()), Ok);

  const std::string dir = ::testing::TempDir() + "gp_encoders_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const struct {
    const char16_t* mime;
    const char* file;
    Params params;
    const char* identify;  // size, resolution and the two halves
  } cases[] = {
      {u"image/png", "a.png", {}, "40 40 150 srgb(255,0,0) srgb(255,255,255)"},
      {u"image/bmp", "a.bmp", {}, "40 40 150 srgb(255,0,0) srgb(255,255,255)"},
      {u"image/tiff", "a.tif", Params().add(kCompression, 6), "40 40 150 srgb(255,0,0) srgb(255,255,255)"},
      {u"image/jpeg", "a.jpg", Params().add(kQuality, 95), "40 40 150 srgb(254,0,0) srgb(255,255,255)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ImageCodecInfo* codec = encoderOf(all, c.mime);
    ASSERT_NE(codec, nullptr);
    const std::string file = dir + "/" + c.file;
    ASSERT_EQ(GdipSaveImageToFile(image, wide(file).c_str(), &codec->Clsid, c.params.count ? c.params.get() : nullptr),
              Ok);
    const fptest::CommandOutput r = fptest::RunCommand(
        "identify -units PixelsPerInch -format '%w %h %[fx:round(resolution.x)] %[pixel:p{5,20}] %[pixel:p{35,20}]' " +
        fptest::ShellQuote(file));
    // JPEG's red comes back a shade off.
    EXPECT_EQ(r.text, c.identify);
    // A failed or cut write leaves the older file and no temporary.
    for (fptest::WriteCut cut : {fptest::WriteCut::kFileSizeLimit, fptest::WriteCut::kEndingSignal})
      fptest::ExpectFailedWriteKeepsFolder(dir, cut, 100, [&] {
        return GdipSaveImageToFile(image, wide(file).c_str(), &codec->Clsid, c.params.count ? c.params.get() : nullptr) !=
               Ok;
      });
    // Into a stream at its position.
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(nullptr, 1, &stream);
    stream->Write("xy", 2, nullptr);
    ASSERT_EQ(GdipSaveImageToStream(image, stream, &codec->Clsid, c.params.count ? c.params.get() : nullptr), Ok);
    uint64_t end = 0;
    stream->Seek(0, STREAM_SEEK_END, &end);
    EXPECT_EQ(end, 2 + std::filesystem::file_size(file));
    stream->Release();
  }
  // TIFF compressions by their values, CCITT on one bit per pixel.
  const ImageCodecInfo* tiff = encoderOf(all, u"image/tiff");
  const struct {
    uint32_t value;
    const char* expect;
  } compressions[] = {{2, "LZW"}, {3, "CCITT Group 3"}, {4, "CCITT Group 4"}, {5, "PackBits"}, {6, "None"}};
  for (const auto& c : compressions) {
    const std::string file = dir + "/c" + std::to_string(c.value) + ".tif";
    ASSERT_EQ(GdipSaveImageToFile(image, wide(file).c_str(), &tiff->Clsid, Params().add(kCompression, c.value).get()),
              Ok);
    EXPECT_NE(tiffInfo(file).find(std::string("Compression Scheme: ") + c.expect), std::string::npos)
        << tiffInfo(file);
  }
  // JPEG quality: a lower one writes fewer bytes.
  const ImageCodecInfo* jpeg = encoderOf(all, u"image/jpeg");
  GdipSaveImageToFile(image, wide(dir + "/q10.jpg").c_str(), &jpeg->Clsid, Params().add(kQuality, 10).get());
  EXPECT_LT(std::filesystem::file_size(dir + "/q10.jpg"), std::filesystem::file_size(dir + "/a.jpg"));
  // Refused: an unknown class id, a quality above 100, a compression out of range.
  const CLSID unknown{};
  EXPECT_EQ(GdipSaveImageToFile(image, u"never.png", &unknown, nullptr), FileNotFound);
  EXPECT_EQ(GdipSaveImageToFile(image, u"never.jpg", &jpeg->Clsid, Params().add(kQuality, 101).get()),
            InvalidParameter);
  EXPECT_EQ(GdipSaveImageToFile(image, u"never.tif", &tiff->Clsid, Params().add(kCompression, 9).get()),
            InvalidParameter);
  EXPECT_FALSE(std::filesystem::exists("never.png"));
  // Parameter lists: JPEG takes the quality, TIFF compression, depth and save flag, PNG none.
  uint32_t size = 0;
  EXPECT_EQ(GdipGetEncoderParameterListSize(image, &encoderOf(all, u"image/png")->Clsid, &size), NotImplemented);
  ASSERT_EQ(GdipGetEncoderParameterListSize(image, &tiff->Clsid, &size), Ok);
  std::vector<uint64_t> list((size + 7) / 8);
  EXPECT_EQ(GdipGetEncoderParameterList(image, &tiff->Clsid, size - 1, reinterpret_cast<EncoderParameters*>(list.data())),
            InvalidParameter);
  ASSERT_EQ(GdipGetEncoderParameterList(image, &tiff->Clsid, size, reinterpret_cast<EncoderParameters*>(list.data())), Ok);
  const auto* got = reinterpret_cast<const EncoderParameters*>(list.data());
  ASSERT_EQ(got->Count, 3u);
  EXPECT_EQ(std::memcmp(&got->Parameter[0].Guid, &kCompression, sizeof(GUID)), 0);
  EXPECT_EQ(got->Parameter[0].NumberOfValues, 5u);
  EXPECT_EQ(static_cast<const uint32_t*>(got->Parameter[0].Value)[4], 6u);

  // Multi-frame TIFF: the file appears whole at the flush.
  EXPECT_EQ(GdipSaveAdd(image, Params().add(kSaveFlag, 20).get()), WrongState);
  const std::string multi = dir + "/m.tif";
  ASSERT_EQ(GdipSaveImageToFile(image, wide(multi).c_str(), &tiff->Clsid,
                                Params().add(kSaveFlag, 18).add(kCompression, 2).get()),
            Ok);
  EXPECT_FALSE(std::filesystem::exists(multi));
  EXPECT_EQ(GdipSaveAddImage(image, image, Params().add(kSaveFlag, 18).get()), InvalidParameter);
  EXPECT_EQ(GdipSaveAddImage(image, image, Params().add(kSaveFlag, 23).get()), Ok);
  EXPECT_EQ(GdipSaveAddImage(image, image, Params().add(kSaveFlag, 23).get()), Ok);
  EXPECT_EQ(GdipSaveAdd(image, Params().add(kSaveFlag, 20).get()), Ok);
  size_t dirs = 0;
  const std::string info = tiffInfo(multi);
  for (size_t at = 0; (at = info.find("TIFF Directory", at)) != std::string::npos; ++at) ++dirs;
  EXPECT_EQ(dirs, 3u) << info;
  EXPECT_EQ(GdipSaveAdd(image, Params().add(kSaveFlag, 20).get()), WrongState);
  // A multi-frame save never flushed leaves nothing behind.
  ASSERT_EQ(GdipSaveImageToFile(image, wide(dir + "/never.tif").c_str(), &tiff->Clsid,
                                Params().add(kSaveFlag, 18).get()),
            Ok);
  GdipDisposeImage(image);
  EXPECT_FALSE(std::filesystem::exists(dir + "/never.tif"));
  std::filesystem::remove_all(dir);
}

TEST_F(Canvas, TextDrawsGlyphsOfTheFontServiceAndAddsOutlines) {
  LOGFONTA lf{};
  lf.lfHeight = -20;
  lf.lfWeight = 700;
  std::strcpy(lf.lfFaceName, "DejaVu Sans");
  GpFont* font = nullptr;
  ASSERT_EQ(GdipCreateFontFromLogfontA(dc, &lf, &font), Ok);
  REAL size = 0;
  int style = 0;
  GdipGetFontSize(font, &size);
  GdipGetFontStyle(font, &style);
  EXPECT_EQ(size, 20);
  EXPECT_EQ(style & 1, 1);
  GpFontFamily* family = nullptr;
  ASSERT_EQ(GdipGetFamily(font, &family), Ok);
  GpFont* small = nullptr;
  ASSERT_EQ(GdipCreateFont(family, 10, 0, 0, &small), Ok);
  GpFont* none = nullptr;
  EXPECT_EQ(GdipCreateFont(family, 0, 0, 0, &none), InvalidParameter);
  GpBrush* black = nullptr;
  GdipCreateSolidFill(0xFF000000u, &black);
  GpStringFormat* format = nullptr;
  GdipCreateStringFormat(0, 0, &format);
  // Centred on x = 20 at the top line y = 5: ink on both sides of the centre, none above 5.
  GdipSetStringFormatAlign(format, 1);
  const GpRectF at20{20, 5, 0, 0};
  EXPECT_EQ(GdipDrawString(g, u"HH", -1, font, &at20, format, black), Ok);
  int left = 0, right = 0, above = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      if (at(x, y) == 0xFFFFFFu) continue;
      (x < 20 ? left : right)++;
      above += y < 5;
    }
  EXPECT_GT(left, 20);
  EXPECT_NEAR(double(left), double(right), left * 0.25);
  EXPECT_EQ(above, 0);
  // The same glyphs as a path, filled: ink where the drawn string put it.
  GpPath* p = nullptr;
  GdipCreatePath(1, &p);
  const GpRectF at0{0, 20, 0, 0};
  EXPECT_EQ(GdipAddPathString(p, u"I", 1, family, 0, 20, &at0, nullptr), Ok);
  fill(p, 0xFF0000FFu);
  EXPECT_GT(count(0x0000FFu), 10);
  EXPECT_EQ(GdipSetStringFormatAlign(format, 3), InvalidParameter);
  GdipDeletePath(p);
  GdipDeleteStringFormat(format);
  GdipDeleteBrush(black);
  GdipDeleteFont(small);
  GdipDeleteFont(font);
  GdipDeleteFontFamily(family);
}

// Smoothed horizontal strings as the page viewers place glyphs: the start on the quarter pixel
// at or left of it, the baseline on the row it falls in.
TEST_F(Canvas, TextStartsOnQuarterPixelsAndStandsOnRows) {
  LOGFONTA lf{};
  lf.lfHeight = -16;
  std::strcpy(lf.lfFaceName, "DejaVu Sans");
  GpFont* font = nullptr;
  ASSERT_EQ(GdipCreateFontFromLogfontA(dc, &lf, &font), Ok);
  GpBrush* black = nullptr;
  GdipCreateSolidFill(0xFF000000u, &black);
  // The pixels after drawing "l" with its layout corner at (x, y), moved back by (dx, dy) whole pixels.
  auto drawn = [&](float x, float y, int dx, int dy) {
    const RECT all{0, 0, kSize, kSize};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &all, white);
    DeleteObject(reinterpret_cast<HGDIOBJ>(white));
    const GpRectF corner{x, y, 0, 0};
    EXPECT_EQ(GdipDrawString(g, u"l", 1, font, &corner, nullptr, black), Ok);
    std::vector<uint32_t> px;
    for (int py = 0; py < kSize - 2; ++py)
      for (int px_ = 0; px_ < kSize - 2; ++px_) px.push_back(at(px_ + dx, py + dy));
    return px;
  };
  // Along the line: eighths of a pixel give four different pictures, two eighths each.
  std::vector<std::vector<uint32_t>> along;
  for (int k = 0; k < 8; ++k) along.push_back(drawn(10 + k / 8.0f, 10, 0, 0));
  for (int k = 0; k < 8; k += 2) {
    SCOPED_TRACE(k);
    EXPECT_EQ(along[size_t(k)], along[size_t(k) + 1]);
    if (k > 0) { EXPECT_NE(along[size_t(k)], along[size_t(k) - 1]); }
  }
  EXPECT_EQ(drawn(11, 10, 1, 0), along[0]);
  // Across it: each picture is the first one, or that one a whole row lower.
  const std::vector<uint32_t> lower = drawn(10, 11, 0, 1);
  EXPECT_EQ(lower, along[0]);
  int moved = 0;
  for (int k = 1; k < 8; ++k) {
    SCOPED_TRACE(k);
    const std::vector<uint32_t> same = drawn(10, 10 + k / 8.0f, 0, 0), down = drawn(10, 10 + k / 8.0f, 0, 1);
    EXPECT_TRUE(same == along[0] || down == along[0]);
    moved += down == along[0];
  }
  EXPECT_GT(moved, 0);
  EXPECT_LT(moved, 7);
  GdipDeleteBrush(black);
  GdipDeleteFont(font);
}

// Vertical strings (direction flag 2) run down the page, the line centred on the point across
// it: a vertical ("@") face stands its ideographs upright, a plain face lays them on their side.
TEST_F(Canvas, VerticalStringsRunDownCentredOnTheirLine) {
  GpBrush* black = nullptr;
  GdipCreateSolidFill(0xFF000000u, &black);
  GpStringFormat* format = nullptr;
  GdipCreateStringFormat(2, 0, &format);
  GdipSetStringFormatAlign(format, 1);
  GdipSetStringFormatLineAlign(format, 1);
  for (const char* face : {"@IPAexGothic", "IPAexGothic"}) {
    SCOPED_TRACE(face);
    const RECT all{0, 0, kSize, kSize};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &all, white);
    LOGFONTA lf{};
    lf.lfHeight = -24;
    std::strcpy(lf.lfFaceName, face);
    GpFont* font = nullptr;
    ASSERT_EQ(GdipCreateFontFromLogfontA(dc, &lf, &font), Ok);
    // "一", a level bar, centred on (20, 20).
    const GpRectF point{20, 20, 0, 0};
    EXPECT_EQ(GdipDrawString(g, u"\u4E00", 1, font, &point, format, black), Ok);
    int left = kSize, right = -1, top = kSize, bottom = -1;
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const double ink = 255 - (at(x, y) & 0xFF);
        if (ink < 64) continue;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        sum += ink, sx += ink * x, sy += ink * y;
      }
    ASSERT_GT(sum, 0);
    EXPECT_NEAR(sx / sum, 20, 1.5);
    EXPECT_NEAR(sy / sum, 20, 3);
    if (face[0] == '@') {
      EXPECT_GT(right - left, 15);
      EXPECT_LT(bottom - top, 5);
      // Down the column by eighths of a pixel: the upright glyph keeps its picture, on the row
      // its baseline falls in.
      auto picture = [&](float y, int down) {
        FillRect(dc, &all, white);
        const GpRectF spot{20, y, 0, 0};
        EXPECT_EQ(GdipDrawString(g, u"\u4E00", 1, font, &spot, format, black), Ok);
        std::vector<uint32_t> px;
        for (int py = 0; py < kSize - 2; ++py)
          for (int px_ = 0; px_ < kSize; ++px_) px.push_back(at(px_, py + down));
        return px;
      };
      const std::vector<uint32_t> first = picture(20.3f, 0);
      int moved = 0;
      for (int k = 1; k < 8; ++k) {
        SCOPED_TRACE(k);
        const float y = 20.3f + k / 8.0f;
        const bool same = picture(y, 0) == first, lower = picture(y, 1) == first;
        EXPECT_TRUE(same || lower);
        moved += lower;
      }
      EXPECT_GT(moved, 0);
      EXPECT_LT(moved, 7);
    } else {
      EXPECT_GT(bottom - top, 15);
      EXPECT_LT(right - left, 5);
    }
    DeleteObject(reinterpret_cast<HGDIOBJ>(white));
    GdipDeleteFont(font);
  }
  GdipDeleteStringFormat(format);
  GdipDeleteBrush(black);
}

TEST_F(Canvas, MetafilesPlayIntoTheRectangle) {
  const RECT frame{0, 0, 1000, 1000};  // 10 mm square
  HDC rec = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  ASSERT_NE(rec, nullptr);
  HBRUSH red = CreateSolidBrush(0x0000FF);
  HGDIOBJ o = SelectObject(rec, reinterpret_cast<HGDIOBJ>(red));
  Rectangle(rec, 0, 0, 40, 40);
  SelectObject(rec, o);
  DeleteObject(reinterpret_cast<HGDIOBJ>(red));
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  ASSERT_NE(emf, nullptr);
  GpImage* meta = nullptr;
  ASSERT_EQ(GdipCreateMetafileFromEmf(emf, 0, &meta), Ok);
  uint32_t w = 0;
  GdipGetImageWidth(meta, &w);
  EXPECT_NEAR(double(w), 10 * 96 / 25.4, 1);
  GdipSetClipRect(g, 0, 0, 40, 20, 0);
  EXPECT_EQ(GdipDrawImageRect(g, meta, 10, 10, 20, 20), Ok);
  EXPECT_EQ(at(20, 15), 0xFF0000u);
  EXPECT_EQ(at(20, 25), 0xFFFFFFu);  // clipped
  EXPECT_EQ(at(5, 5), 0xFFFFFFu);
  GdipDisposeImage(meta);
  // The handle stays the caller's.
  ENHMETAHEADER header{};
  EXPECT_GT(GetEnhMetaFileHeader(emf, sizeof header, &header), 0u);
  DeleteEnhMetaFile(emf);
}

// The 120 rows of a 120 x 120 picture's pixels; the surface goes.
std::vector<uint8_t> TakePixels(cairo_surface_t* s) {
  cairo_surface_flush(s);
  std::vector<uint8_t> px(cairo_image_surface_get_data(s),
                          cairo_image_surface_get_data(s) + size_t(cairo_image_surface_get_stride(s)) * 120);
  cairo_surface_destroy(s);
  return px;
}

// A path stroked in pieces of a few segments draws the pixels of the same path stroked whole:
// translucent where it crosses itself, with its dashes, joins and closing corners.
TEST(StrokeInPieces, DrawsWhatOneStrokeDraws) {
  struct Case {
    const char* name;
    bool closed, dashed;
    cairo_line_join_t join;
    cairo_line_cap_t cap;
  };
  const Case cases[] = {{"open, round joins", false, false, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_CAP_ROUND},
                        {"open, dashed", false, true, CAIRO_LINE_JOIN_MITER, CAIRO_LINE_CAP_BUTT},
                        {"closed, miter joins", true, false, CAIRO_LINE_JOIN_MITER, CAIRO_LINE_CAP_SQUARE},
                        {"closed, dashed, bevel joins", true, true, CAIRO_LINE_JOIN_BEVEL, CAIRO_LINE_CAP_BUTT}};
  // A star of 7 points crossing itself, each side split into 3 straight pieces, twice over as two
  // subpaths (the second shifted), and a curve.
  GpPath path;
  for (int sub = 0; sub < 2; ++sub) {
    const double ox = 50 + sub * 7, oy = 50 + sub * 5;
    for (int k = 0; k <= 7; ++k) {
      const double a = k * 3 * 2 * M_PI / 7, b = (k + 1) * 3 * 2 * M_PI / 7;
      for (int j = 0; j < 3 && (k < 7 || j == 0); ++j) {
        const double t = j / 3.0, x = (1 - t) * std::cos(a) + t * std::cos(b), y = (1 - t) * std::sin(a) + t * std::sin(b);
        path.points.push_back({float(ox + 40 * x), float(oy + 40 * y)});
        path.types.push_back(k == 0 && j == 0 ? 0 : 1);
      }
    }
  }
  for (const GpPointF& p : {GpPointF{10, 90}, GpPointF{30, 10}, GpPointF{70, 170}, GpPointF{95, 95}})
    path.points.push_back(p), path.types.push_back(3);
  path.types[path.points.size() - 4] = 1;
  GpBrush brush;
  brush.color = 0x800000FFu;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GpPath drawn = path;
    if (c.closed) drawn.types[21] |= 0x80;  // the first star closes
    std::vector<double> dashes;
    if (c.dashed) dashes = {7, 3, 2, 3};
    auto draw = [&](size_t most, size_t piece) {
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 120);
      cairo_t* cr = cairo_create(s);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      cairo_set_line_width(cr, 4);
      cairo_set_line_join(cr, c.join);
      cairo_set_line_cap(cr, c.cap);
      if (c.dashed) cairo_set_dash(cr, dashes.data(), int(dashes.size()), 5);
      EXPECT_TRUE(strokeSet(cr, brush, drawn, dashes, 5, most, piece));
      cairo_destroy(cr);
      return TakePixels(s);
    };
    const std::vector<uint8_t> whole = draw(1000, 1000);
    for (size_t piece : {2, 5, 16}) {
      SCOPED_TRACE(piece);
      const std::vector<uint8_t> pieced = draw(10, piece);
      ASSERT_EQ(whole.size(), pieced.size());
      int worst = 0, off = 0;
      for (size_t i = 0; i < whole.size(); ++i) {
        const int d = std::abs(int(whole[i]) - int(pieced[i]));
        worst = std::max(worst, d);
        off += d > 40;
      }
      // The seams' smoothed pixels may differ a little; nothing is painted twice or left out.
      EXPECT_LE(worst, 100);
      EXPECT_LE(off, 80);
    }
  }
}

// The pixels of a path stroked on 120 x 120 white by an opaque black pen 10 wide through
// strokeSet, with dashes from the offset when there are any. Aliased, pieces that overlap add up
// to what one stroke covers, so only the shapes differ.
std::vector<uint8_t> AliasedStroke(const GpPath& path, cairo_line_join_t join, cairo_line_cap_t cap,
                                   const std::vector<double>& dashes, double offset, size_t most, size_t piece) {
  GpBrush brush;
  brush.color = 0xFF000000u;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 120);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 10);
  cairo_set_line_join(cr, join);
  cairo_set_line_cap(cr, cap);
  if (!dashes.empty()) cairo_set_dash(cr, dashes.data(), int(dashes.size()), offset);
  EXPECT_TRUE(strokeSet(cr, brush, path, dashes, offset, most, piece));
  cairo_destroy(cr);
  return TakePixels(s);
}

// Where the pieces meet on a thick opaque pen: no cap where a subpath was cut (past a bevelled
// tip, along a side), the caps of the subpath's own ends, the first corner of a closed subpath
// whose first segments are far below a device pixel, dashes with round caps, curves.
TEST(StrokeInPieces, CutsLeaveNoCapsAndKeepTheFirstCorner) {
  struct Case {
    const char* name;
    GpPath path;
    cairo_line_join_t join;
    cairo_line_cap_t cap;
    bool dashed;
  };
  auto polyline = [](const std::vector<GpPointF>& corners, size_t steps, bool closed) {
    GpPath p;
    const size_t n = corners.size(), sides = closed ? n : n - 1;
    for (size_t k = 0; k < sides; ++k) {
      const GpPointF a = corners[k], b = corners[(k + 1) % n];
      for (size_t j = 0; j < steps; ++j) {
        const float t = float(j) / float(steps);
        p.points.push_back({a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t});
        p.types.push_back(p.points.size() == 1 ? 0 : 1);
      }
    }
    if (!closed) p.points.push_back(corners.back()), p.types.push_back(1);
    if (closed) p.types.back() |= 0x80;
    return p;
  };
  const std::vector<GpPointF> wedge = {{15, 20}, {105, 60}, {15, 34}};
  const std::vector<GpPointF> zigzag = {{15, 15}, {105, 35}, {20, 60}, {100, 100}};
  std::vector<Case> cases = {
      {"closed acute wedge, bevel joins, round caps", polyline(wedge, 97, true), CAIRO_LINE_JOIN_BEVEL,
       CAIRO_LINE_CAP_ROUND, false},
      {"closed acute wedge, miter joins, square caps", polyline(wedge, 97, true), CAIRO_LINE_JOIN_MITER,
       CAIRO_LINE_CAP_SQUARE, false},
      {"open zigzag, round caps", polyline(zigzag, 89, false), CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_CAP_ROUND, false},
      {"open zigzag, square caps", polyline(zigzag, 89, false), CAIRO_LINE_JOIN_MITER, CAIRO_LINE_CAP_SQUARE, false},
      {"open zigzag, dashed, round caps", polyline(zigzag, 89, false), CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_CAP_ROUND,
       true},
      // Sides of 30,000 segments of 1/500 pixel, starting at a corner.
      {"closed square of tiny segments, miter joins", polyline({{30, 30}, {90, 30}, {90, 90}, {30, 90}}, 30000, true),
       CAIRO_LINE_JOIN_MITER, CAIRO_LINE_CAP_BUTT, false},
  };
  {
    // A wave of 40 curves, each a fifth of the height tall.
    GpPath curves;
    curves.points = {{10, 60}};
    curves.types = {0};
    for (int k = 0; k < 40; ++k) {
      const float x = 10 + 2.5f * float(k), up = k % 2 ? 20.0f : -20.0f;
      for (const GpPointF& q : {GpPointF{x + 0.8f, 60 + up}, GpPointF{x + 1.7f, 60 + up}, GpPointF{x + 2.5f, 60}})
        curves.points.push_back(q), curves.types.push_back(3);
    }
    cases.push_back({"curves, round caps", curves, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_CAP_ROUND, false});
  }
  const std::vector<double> dashes = {6, 16};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto draw = [&](size_t most, size_t piece) {
      return AliasedStroke(c.path, c.join, c.cap, c.dashed ? dashes : std::vector<double>{}, 3, most, piece);
    };
    const std::vector<uint8_t> whole = draw(size_t(1) << 30, 0);
    for (size_t piece : {7, 23}) {
      SCOPED_TRACE(piece);
      const std::vector<uint8_t> pieced = draw(4, piece);
      int off = 0;
      for (size_t i = 0; i < whole.size(); i += 4) off += whole[i] != pieced[i];
      // A seam in the middle of a segment may move a pixel on its edge, and dash ends measured
      // from the cut rather than the start a few; no cap or corner differs.
      EXPECT_LE(off, c.dashed ? 16 : 4);
    }
  }
}

// A cut forced where the dashes stay on, or among the repeats of a corner's point, leaves the
// corner as one stroke draws it: no cap where the pieces meet, the join kept. The corner of an
// acute wedge lies where the cut is forced (twice a piece); a corner repeats 40 times.
TEST(StrokeInPieces, CutsThroughADashOrARepeatedCornerKeepTheJoin) {
  constexpr size_t kPiece = 7;
  auto wedge = [](size_t first, size_t repeats, GpPointF c = {15, 40}) {
    GpPath p;
    const GpPointF a{15, 20}, b{105, 60};
    for (size_t j = 0; j <= first; ++j) {
      const float t = float(j) / float(first);
      p.points.push_back({a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t});
      p.types.push_back(j == 0 ? 0 : 1);
    }
    for (size_t j = 0; j < repeats; ++j) p.points.push_back(b), p.types.push_back(1);
    for (size_t j = 1; j <= 50; ++j) {
      const float t = float(j) / 50;
      p.points.push_back({b.X + (c.X - b.X) * t, b.Y + (c.Y - b.Y) * t});
      p.types.push_back(1);
    }
    return p;
  };
  struct Case {
    const char* name;
    GpPath path;
    cairo_line_join_t join;
    cairo_line_cap_t cap;
    std::vector<double> dashes;
  };
  const std::vector<double> alwaysOn = {1000, 1};
  const Case cases[] = {
      {"dash on through the cut, bevel joins, round caps", wedge(2 * kPiece, 0), CAIRO_LINE_JOIN_BEVEL,
       CAIRO_LINE_CAP_ROUND, alwaysOn},
      {"dash on through the cut, miter joins, square caps", wedge(2 * kPiece, 0), CAIRO_LINE_JOIN_MITER,
       CAIRO_LINE_CAP_SQUARE, alwaysOn},
      {"repeated corner, miter joins", wedge(30, 40, {75, 110}), CAIRO_LINE_JOIN_MITER, CAIRO_LINE_CAP_BUTT, {}},
      {"repeated corner, dash on, round caps", wedge(30, 40), CAIRO_LINE_JOIN_MITER, CAIRO_LINE_CAP_ROUND,
       alwaysOn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> whole = AliasedStroke(c.path, c.join, c.cap, c.dashes, 0, size_t(1) << 30, 0);
    const std::vector<uint8_t> pieced = AliasedStroke(c.path, c.join, c.cap, c.dashes, 0, 4, kPiece);
    int off = 0;
    for (size_t i = 0; i < whole.size(); i += 4) off += whole[i] != pieced[i];
    EXPECT_LE(off, 4);
  }
}

// Paths longer than one stroke takes: a serpentine of 1.2 million points is drawn (in pieces),
// as are as many segments back and forth far past the canvas; as many across 2,000 rows of a
// canvas are not.
TEST_F(Canvas, LongPathsAreStrokedInPiecesOrRefused) {
  GpPen* pen = nullptr;
  GdipCreatePen1(0xFF0000FFu, 1, 2, &pen);
  const size_t n = (size_t(1) << 20) + 150000;
  ASSERT_GT(n, kMostStrokeSegments);
  std::vector<GpPointF> pts(n);
  std::vector<BYTE> types(n, 1);
  types[0] = 0;
  // Rows 4 px apart, each crossed left to right or back in tiny steps.
  const size_t perRow = n / 8;
  for (size_t i = 0; i < n; ++i) {
    const size_t row = i / perRow, j = i % perRow;
    const double x = 2 + 36.0 * double(row % 2 ? perRow - 1 - j : j) / double(perRow - 1);
    pts[i] = {float(x), float(4.5 + 4 * row)};
  }
  GpPath* serpentine = nullptr;
  ASSERT_EQ(GdipCreatePath2(pts.data(), types.data(), int(n), 0, &serpentine), Ok);
  EXPECT_EQ(GdipDrawPath(g, pen, serpentine), Ok);
  GdipDeletePath(serpentine);
  for (int row = 0; row < 8; ++row) {
    EXPECT_EQ(at(20, 4 + 4 * row), 0x0000FFu) << row;
    EXPECT_EQ(at(20, 6 + 4 * row), 0xFFFFFFu) << row;
  }
  for (size_t i = 0; i < n; ++i) pts[i] = {20.5f, i % 2 ? 3e6f : -3e6f};
  GpPath* across = nullptr;
  ASSERT_EQ(GdipCreatePath2(pts.data(), types.data(), int(n), 0, &across), Ok);
  EXPECT_EQ(GdipDrawPath(g, pen, across), Ok);
  EXPECT_EQ(at(20, 2), 0x0000FFu);
  GdipDeletePen(pen);
  cairo_surface_t* tall = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 2000);
  cairo_t* cr = cairo_create(tall);
  cairo_set_line_width(cr, 1);
  EXPECT_FALSE(strokeSet(cr, GpBrush{}, *across, {}, 0));
  EXPECT_EQ(cairo_image_surface_get_data(tall)[size_t(cairo_image_surface_get_stride(tall)) * 1000 + 20 * 4 + 3], 0);
  cairo_destroy(cr);
  cairo_surface_destroy(tall);
  GdipDeletePath(across);
}

TEST_F(Canvas, HostileNumbersAndSizesNeitherCrashNorHang) {
  GpPen* pen = nullptr;
  GdipCreatePen1(0xFF000000u, 1, 0, &pen);
  const float nan = std::nanf(""), inf = INFINITY;
  for (float v : {nan, inf, -inf, 1e30f, -1e30f, 3e38f}) {
    GpPath* p = rectPath(v, 0, 10, v);
    fill(p, 0xFF000000u);
    GdipDrawPath(g, pen, p);
    GdipDrawLine(g, pen, 0, 0, v, v);
    GdipSetClipRect(g, v, v, v, v, 1);
    BOOL vis = 0;
    GdipIsVisibleRect(g, v, 0, 1, 1, &vis);
    GdipResetClip(g);
    GdipDeletePath(p);
    GpMatrix* m = nullptr;
    EXPECT_EQ(GdipCreateMatrix2(v, 0, 0, 1, 0, 0, &m) == Ok, std::isfinite(v));
    if (m) GdipDeleteMatrix(m);
  }
  // A million points in one path.
  std::vector<GpPointF> pts(1000000);
  std::vector<BYTE> types(pts.size(), 1);
  // A spiral of a hundred turns, filled and stroked.
  for (size_t i = 0; i < pts.size(); ++i) {
    const double t = double(i) / pts.size(), a = t * 200 * M_PI;
    pts[i] = {float(20 + 19 * t * std::cos(a)), float(20 + 19 * t * std::sin(a))};
  }
  types[0] = 0;
  GpPath* big = nullptr;
  ASSERT_EQ(GdipCreatePath2(pts.data(), types.data(), int(pts.size()), 0, &big), Ok);
  fill(big, 0xFF0000FFu);
  GdipDrawPath(g, pen, big);
  GdipDeletePath(big);
  // A clip of 10^5 rectangles combined by union.
  GdipSetClipRect(g, 0, 0, 0.1f, 0.1f, 0);
  for (int i = 0; i < 100000; ++i) GdipSetClipRect(g, float(i % 40), float(i / 2500), 0.3f, 0.3f, 2);
  GpPath* all = rectPath(0, 0, 40, 40);
  fill(all, 0xFF00FF00u);
  GdipDeletePath(all);
  // Zero-size images and fonts.
  BITMAPINFO info{};
  info.bmiHeader = {40, 0, 0, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  uint32_t px = 0;
  GpImage* image = nullptr;
  EXPECT_EQ(GdipCreateBitmapFromGdiDib(&info, &px, &image), InvalidParameter);
  GpImage* thumb = nullptr;
  GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image);
  EXPECT_EQ(GdipGetImageThumbnail(image, 0, 5, &thumb, nullptr, nullptr), InvalidParameter);
  EXPECT_EQ(GdipDrawImageRect(g, image, 0, 0, 0, 0), Ok);
  EXPECT_EQ(GdipDrawImageRect(g, image, nan, 0, inf, 1), Ok);
  GdipDisposeImage(image);
  LOGFONTA lf{};
  lf.lfHeight = 0;
  GpFont* font = nullptr;
  ASSERT_EQ(GdipCreateFontFromLogfontA(dc, &lf, &font), Ok);
  GpBrush* b = nullptr;
  GdipCreateSolidFill(0xFF000000u, &b);
  const GpRectF r{nan, 1e30f, 0, 0};
  EXPECT_EQ(GdipDrawString(g, u"x", 1, font, &r, nullptr, b), Ok);
  GpFontFamily* family = nullptr;
  GdipGetFamily(font, &family);
  GpFont* zero = nullptr;
  EXPECT_EQ(GdipCreateFont(family, 0, 0, 0, &zero), InvalidParameter);
  EXPECT_EQ(GdipCreateFont(family, nan, 0, 0, &zero), InvalidParameter);
  GdipDeleteFontFamily(family);
  GdipDeleteBrush(b);
  GdipDeleteFont(font);
  GdipDeletePen(pen);
}

// Fills and clips whose points lie far past the renderer's coordinate range are cut to the
// device rather than dropped: what lies on the bitmap is painted, curves included.
TEST_F(Canvas, FarFillsAndClipsAreCutToTheDevice) {
  auto polygon = [](std::initializer_list<GpPointF> pts) {
    std::vector<BYTE> types(pts.size(), 1);
    types[0] = 0;
    types.back() |= 0x80;
    GpPath* p = nullptr;
    GdipCreatePath2(pts.begin(), types.data(), int(pts.size()), 0, &p);
    return p;
  };
  auto farCurve = [] {
    // A curve from 10^9 above the bitmap to 10^9 below it that crosses it at x = 5, closed
    // far to the right.
    const GpPointF pts[6] = {{20, -1e9f}, {0, -3e8f}, {0, 3e8f}, {20, 1e9f}, {1e9f, 1e9f}, {1e9f, -1e9f}};
    const BYTE types[6] = {0, 3, 3, 3, 1, 0x81};
    GpPath* p = nullptr;
    GdipCreatePath2(pts, types, 6, 0, &p);
    return p;
  };
  struct Case {
    const char* what;
    GpPath* path;
    bool clip;  // set as the clip, the whole bitmap filled under it
    int inside[2], outside[2];  // a pixel painted and one left white (x < 0: none)
    int painted;                // pixels painted, or -1
  };
  const Case cases[] = {
      {"background", rectPath(-1e9f, -1e9f, 2e9f, 2e9f), false, {0, 0}, {-1, 0}, kSize * kSize},
      {"far right edge", rectPath(10, 10, 1e12f, 20), false, {39, 20}, {5, 20}, 30 * 20},
      {"far apex", polygon({{-1e10f, 20}, {30, 0}, {30, 40}}), false, {15, 2}, {35, 20}, -1},
      {"far curve", farCurve(), false, {6, 20}, {4, 20}, 35 * kSize},
      {"far clip", polygon({{-1e9f, 0}, {20, 0}, {20, 40}, {-1e9f, 40}}), true, {19, 20}, {21, 20}, 20 * kSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GpPath* all = rectPath(0, 0, kSize, kSize);
    fill(all, 0xFFFFFFFFu);
    if (c.clip) {
      EXPECT_EQ(GdipSetClipPath(g, c.path, 0), Ok);
      fill(all, 0xFF0000FFu);
      GdipResetClip(g);
    } else {
      fill(c.path, 0xFF0000FFu);
    }
    EXPECT_EQ(at(c.inside[0], c.inside[1]), 0x0000FFu);
    if (c.outside[0] >= 0) { EXPECT_EQ(at(c.outside[0], c.outside[1]), 0xFFFFFFu); }
    if (c.painted >= 0) { EXPECT_NEAR(count(0x0000FF), c.painted, kSize) << between(0x0000FF); }
    GdipDeletePath(all);
    GdipDeletePath(c.path);
  }
}

TEST_F(Canvas, AHugePenStaysWithinTheRenderersReach) {
  // Round caps of a pen stretched 10^14 times along one axis (a damaged file's transform): the
  // renderer is given a pen it can draw, so the bitmap neither runs out of memory nor stops
  // taking drawing, under a clip that is no plain intersection as without one.
  GpPen* pen = nullptr;
  GdipCreatePen1(0xFF000000u, 1, 0, &pen);
  GdipSetPenLineCap197819(pen, 2, 2, 2);
  GpMatrix* m = nullptr;
  ASSERT_EQ(GdipCreateMatrix2(195.262741f, 195.262741f, -1.17792188e14f, -1.18109101e14f, 195.262741f, 0, &m), Ok);
  ASSERT_EQ(GdipSetWorldTransform(g, m), Ok);
  GdipDeleteMatrix(m);
  // Along the first axis the points stay within the renderer's range and the pen is drawn;
  // the rectangle's other corners lie 10^16 pixels away, which no stroke reaches.
  GpPath* p = rectPath(0, 0, 3156.32935f, 197.270584f);
  EXPECT_EQ(GdipDrawLine(g, pen, 0, 0, 0.1f, 0), Ok);
  EXPECT_EQ(GdipDrawPath(g, pen, p), ValueOverflow);
  EXPECT_EQ(GdipSetClipPath(g, p, 4), Ok);
  EXPECT_EQ(GdipDrawLine(g, pen, 0, 0, 0.1f, 0), Ok);
  EXPECT_EQ(GdipDrawPath(g, pen, p), ValueOverflow);
  GdipDeletePath(p);
  GdipDeletePen(pen);
  GdipResetWorldTransform(g);
  GdipResetClip(g);
  GpPath* box = rectPath(10, 10, 10, 10);
  fill(box, 0xFF0000FFu);
  GdipDeletePath(box);
  EXPECT_EQ(at(15, 15), 0x0000FFu);
}

TEST_F(Canvas, AWidePenUnderATransformDrawsAsCairoStrokesIt) {
  // Dashes, round caps and joins of a pen 6 units wide under a turn and a scale: the very
  // pixels cairo gives the same stroke on a copy of the bitmap, its dashes a width shorter.
  cairo_surface_t* s = gdi::bitmapSurface(bitmap);
  cairo_surface_flush(s);
  const int stride = cairo_image_surface_get_stride(s);
  cairo_surface_t* ref = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  ASSERT_EQ(stride, cairo_image_surface_get_stride(ref));
  std::memcpy(cairo_image_surface_get_data(ref), cairo_image_surface_get_data(s), size_t(stride) * kSize);
  cairo_surface_mark_dirty(ref);
  GpPen* pen = nullptr;
  GdipCreatePen1(0xFF102080u, 6, 0, &pen);
  GdipSetPenLineCap197819(pen, 2, 2, 2);
  GdipSetPenLineJoin(pen, 2);
  const REAL dashes[2] = {2, 1};
  GdipSetPenDashArray(pen, dashes, 2);
  GdipSetSmoothingMode(g, 4);
  GpMatrix* m = nullptr;
  const double a = M_PI / 6;
  const REAL cosine = REAL(1.5 * std::cos(a)), sine = REAL(1.5 * std::sin(a));
  GdipCreateMatrix2(cosine, sine, -sine, cosine, 20, 4, &m);
  GdipSetWorldTransform(g, m);
  GpPath* p = rectPath(2, 2, 14, 9);
  ASSERT_EQ(GdipDrawPath(g, pen, p), Ok);
  cairo_t* cr = cairo_create(ref);
  cairo_matrix_t cm;
  GdipGetWorldTransform(g, m);
  cm = m->m;
  cairo_set_matrix(cr, &cm);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  cairo_rectangle(cr, 2, 2, 14, 9);
  cairo_set_line_width(cr, 6);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // The dashes hold their round caps: each 12 long in all, the caps' 6 of it.
  const double scaled[2] = {6, 12};
  cairo_set_dash(cr, scaled, 2, 15);
  cairo_set_source_rgb(cr, 0x10 / 255.0, 0x20 / 255.0, 0x80 / 255.0);
  cairo_stroke(cr);
  cairo_destroy(cr);
  cairo_surface_flush(ref);
  cairo_surface_flush(s);
  int differ = 0, inked = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const size_t at = size_t(y) * stride + 4 * size_t(x);
      differ += std::memcmp(cairo_image_surface_get_data(s) + at, cairo_image_surface_get_data(ref) + at, 4) != 0;
      inked += this->at(x, y) != 0xFFFFFF;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(inked, 200);
  cairo_surface_destroy(ref);
  GdipDeletePath(p);
  GdipDeleteMatrix(m);
  GdipDeletePen(pen);
}

// A graphics over a cairo script surface of that size, which writes out every operation the
// graphics sends: what a stroke costs the renderer, read without drawing.
class Script {
public:
  Script(int width, int height) {
    device = cairo_script_create_for_stream(
        [](void* out, const unsigned char* data, unsigned int length) {
          static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
          return CAIRO_STATUS_SUCCESS;
        },
        &text);
    surface = cairo_script_surface_create(device, CAIRO_CONTENT_COLOR_ALPHA, width, height);
    dc = gdi::createContextForSurface(surface, 96);
    GdipCreateFromHDC(dc, &g);
    GdipSetPageUnit(g, 2);
  }
  ~Script() {
    GdipDeleteGraphics(g);
    DeleteDC(dc);
    cairo_surface_destroy(surface);
    cairo_device_finish(device);
    cairo_device_destroy(device);
  }
  // Occurrences of a word in what was sent so far.
  int count(const std::string& word) {
    cairo_surface_flush(surface);
    cairo_device_flush(device);
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
    return n;
  }
  std::string text;
  cairo_device_t* device = nullptr;
  cairo_surface_t* surface = nullptr;
  HDC dc = nullptr;
  GpGraphics* g = nullptr;
};

TEST(StrokeBound, AStrokesWorkIsBoundedByTheSurfaceItIsDrawnOn) {
  struct Case {
    const char* what;
    int width, height;
    GpStatus status;
    int strokes, dashes;  // sent to cairo
  };
  // A zigzag of 1,000 segments across the surface, dashed every two pixels (20,000 dashes):
  // dashed where the surface has the pixels for them, else drawn whole.
  auto zigzag = [](Script& s) {
    std::vector<GpPointF> pts;
    std::vector<BYTE> types;
    for (int i = 0; i <= 1000; ++i) {
      pts.push_back({i % 2 ? 40.0f : 0.0f, 0.04f * i});
      types.push_back(i ? 1 : 0);
    }
    GpPath* p = nullptr;
    GdipCreatePath2(pts.data(), types.data(), int(pts.size()), 0, &p);
    GpPen* pen = nullptr;
    GdipCreatePen1(0xFF000000u, 1, 0, &pen);
    const REAL d[2] = {1, 1};
    GdipSetPenDashArray(pen, d, 2);
    const GpStatus st = GdipDrawPath(s.g, pen, p);
    GdipDeletePen(pen);
    GdipDeletePath(p);
    return st;
  };
  // Round caps of a pen 10^5 pixels wide on 10,000 short lines: 30 million edges of its corners.
  auto wideCaps = [](Script& s) {
    std::vector<GpPointF> pts;
    std::vector<BYTE> types;
    for (int i = 0; i < 10000; ++i) {
      pts.push_back({float(i % 60), 10});
      pts.push_back({float(i % 60), 11});
      types.insert(types.end(), {0, 1});
    }
    GpPath* p = nullptr;
    GdipCreatePath2(pts.data(), types.data(), int(pts.size()), 0, &p);
    GpPen* pen = nullptr;
    GdipCreatePen1(0xFF000000u, 1e5f, 0, &pen);
    GdipSetPenLineCap197819(pen, 2, 2, 2);
    const GpStatus st = GdipDrawPath(s.g, pen, p);
    GdipDeletePen(pen);
    GdipDeletePath(p);
    return st;
  };
  // An almost flat transform makes a one-unit pen a needle some 300,000 pixels long: its
  // round-capped dashes, 6,000 of them, are drawn whole.
  auto needle = [](Script& s) {
    GpMatrix* m = nullptr;
    GdipCreateMatrix2(195.262741f, 195.262741f, 6.23586649e-09f, 2.57848520e-09f, 0, 0, &m);
    GdipSetWorldTransform(s.g, m);
    GdipDeleteMatrix(m);
    GpPen* pen = nullptr;
    GdipCreatePen1(0xFF000000u, 1, 0, &pen);
    GdipSetPenLineCap197819(pen, 2, 2, 3);
    const REAL d[1] = {2.7151668e-06f};
    GdipSetPenDashArray(pen, d, 1);
    GpPath* p = nullptr;
    GdipCreatePath(0, &p);
    GdipAddPathRectangle(p, 0, 10, 10, 1e-6f);
    const GpStatus st = GdipDrawPath(s.g, pen, p);
    GdipResetWorldTransform(s.g);
    GdipDeletePen(pen);
    GdipDeletePath(p);
    return st;
  };
  // A nearly singular transform flattens a rectangle and a circle ten units across onto a line
  // 4,700 pixels long. Cairo walks their dashes along its fixed-point device path taken back to
  // user space, where a 500th of a pixel's rounding spans some 10^15 units: 10^11 dashes, and
  // 900 MB of edges until it runs out of memory. They are drawn whole.
  static const auto nearSingular = [](Script& s, GpPath* p) {
    GpMatrix* m = nullptr;
    GdipCreateMatrix2(1e-20f, 1e-18f, 428, 195.262741f, 20, 20, &m);
    GdipSetWorldTransform(s.g, m);
    GdipDeleteMatrix(m);
    GpPen* pen = nullptr;
    GdipCreatePen1(0xFF000000u, 1, 0, &pen);
    const REAL d[2] = {1, 1};
    GdipSetPenDashArray(pen, d, 2);
    const GpStatus st = GdipDrawPath(s.g, pen, p);
    GdipResetWorldTransform(s.g);
    GdipDeletePen(pen);
    GdipDeletePath(p);
    return st;
  };
  auto flatRectangle = [](Script& s) {
    GpPath* p = nullptr;
    GdipCreatePath(0, &p);
    GdipAddPathRectangle(p, 0, 0, 10, 10);
    return nearSingular(s, p);
  };
  auto flatCircle = [](Script& s) {
    GpPath* p = nullptr;
    GdipCreatePath(0, &p);
    GdipAddPathEllipse(p, 0, 0, 10, 10);
    return nearSingular(s, p);
  };
  // Ellipses 20 million pixels across: past the renderer's coordinate range.
  auto huge = [](Script& s) {
    GdipScaleWorldTransform(s.g, 1e8f, 1e8f, 0);
    GpPath* p = nullptr;
    GdipCreatePath(0, &p);
    for (int i = 0; i < 8; ++i) GdipAddPathEllipse(p, -0.1f, -0.1f, 0.2f, 0.2f + i * 1e-3f);
    GpPen* pen = nullptr;
    GdipCreatePen1(0xFF000000u, 0, 0, &pen);
    const GpStatus st = GdipDrawPath(s.g, pen, p);
    GdipResetWorldTransform(s.g);
    GdipDeletePen(pen);
    GdipDeletePath(p);
    return st;
  };
  struct Run {
    Case c;
    GpStatus (*draw)(Script&);
  };
  const Run kRuns[] = {
      {{"zigzag", 64, 48, Ok, 1, 0}, zigzag},           {{"zigzag", 640, 480, Ok, 1, 1}, zigzag},
      {{"wide caps", 64, 48, ValueOverflow, 0, 0}, wideCaps}, {{"wide caps", 2000, 1500, Ok, 1, 0}, wideCaps},
      {{"needle", 64, 48, Ok, 1, 0}, needle},           {{"huge", 64, 48, ValueOverflow, 0, 0}, huge},
      {{"huge", 4000, 3000, ValueOverflow, 0, 0}, huge},
      {{"flat rectangle", 64, 48, Ok, 1, 0}, flatRectangle}, {{"flat circle", 64, 48, Ok, 1, 0}, flatCircle},
  };
  for (const Run& r : kRuns) {
    SCOPED_TRACE(std::string(r.c.what) + " " + std::to_string(r.c.width));
    Script s(r.c.width, r.c.height);
    EXPECT_EQ(r.draw(s), r.c.status);
    EXPECT_EQ(s.count("stroke"), r.c.strokes);
    EXPECT_EQ(s.count("set-dash"), r.c.dashes);
  }
}

TEST_F(Canvas, ASurfaceInErrorAnswersEveryDrawing) {
  // Once cairo fails on the bitmap's surface every drawing says so, and the clip's mask goes
  // with each context however far it got.
  const long masks = gdiplus::liveClipMasks();
  GpPath* p = rectPath(5, 5, 20, 20);
  GpPath* hole = rectPath(10, 10, 5, 5);
  ASSERT_EQ(GdipSetClipPath(g, hole, 4), Ok);  // exclude: drawn through a mask
  GpPen* pen = nullptr;
  GdipCreatePen1(0xFF000000u, 1, 0, &pen);
  GpBrush* brush = nullptr;
  GdipCreateSolidFill(0xFF0000FFu, &brush);
  GpImage* image = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image), Ok);
  LOGFONTA lf{};
  lf.lfHeight = -12;
  std::strcpy(lf.lfFaceName, "DejaVu Sans");
  GpFont* font = nullptr;
  ASSERT_EQ(GdipCreateFontFromLogfontA(dc, &lf, &font), Ok);
  const GpRectF layout{0, 0, 40, 40};
  EXPECT_EQ(GdipFillPath(g, brush, p), Ok);
  // Finished, the surface fails each drawing; marked dirty then, it is in error itself, and
  // contexts made on it are cairo's inert one, which holds no mask.
  cairo_surface_t* surface = gdi::bitmapSurface(bitmap);
  cairo_surface_finish(surface);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      cairo_surface_mark_dirty(surface);
      ASSERT_NE(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    }
    if (round == 2) GdipResetClip(g);  // and without a mask
    BOOL visible = 0;
    EXPECT_EQ(GdipFillPath(g, brush, p), GenericError);
    EXPECT_EQ(GdipDrawPath(g, pen, p), GenericError);
    EXPECT_EQ(GdipDrawLine(g, pen, 0, 0, 40, 40), GenericError);
    EXPECT_EQ(GdipIsVisibleRect(g, 0, 0, 10, 10, &visible), GenericError);
    EXPECT_EQ(GdipDrawImageRect(g, image, 0, 0, 20, 20), GenericError);
    EXPECT_EQ(GdipDrawString(g, u"x", 1, font, &layout, nullptr, brush), GenericError);
    EXPECT_LE(gdiplus::liveClipMasks(), masks + 1);  // the one the clip keeps
  }
  GdipDeleteGraphics(g);
  g = nullptr;
  EXPECT_EQ(gdiplus::liveClipMasks(), masks);
  GdipDeleteFont(font);
  GdipDisposeImage(image);
  GdipDeleteBrush(brush);
  GdipDeletePen(pen);
  GdipDeletePath(hole);
  GdipDeletePath(p);
}

TEST(VectorSurface, DrawsOnARecordingWithAClipOfUnions) {
  // A printer's page is a vector surface: drawing and a clip that is no plain intersection
  // reach it as they reach a bitmap, whichever corner the surface starts at.
  for (double origin : {0.0, -20.0}) {
    SCOPED_TRACE(origin);
    const cairo_rectangle_t extents{origin, origin, 40 - origin, 40 - origin};
    cairo_surface_t* rec = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    HDC dc = gdi::createContextForSurface(rec, 96);
    ASSERT_NE(dc, nullptr);
    GpGraphics* g = nullptr;
    ASSERT_EQ(GdipCreateFromHDC(dc, &g), Ok);
    GdipSetPageUnit(g, 2);
    GdipSetPixelOffsetMode(g, 2);
    GdipSetClipRect(g, -10, 0, 20, 40, 0);
    GdipSetClipRect(g, 30, 0, 10, 40, 2);
    GpPath* p = nullptr;
    GdipCreatePath(0, &p);
    GdipAddPathRectangle(p, -20, 0, 60, 40);
    GpBrush* b = nullptr;
    GdipCreateSolidFill(0xFF0000FFu, &b);
    EXPECT_EQ(GdipFillPath(g, b, p), Ok);
    GdipDeleteBrush(b);
    GdipDeletePath(p);
    GdipDeleteGraphics(g);
    DeleteDC(dc);
    // Replayed with its origin at (20, 0) of a bitmap.
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 80, 40);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, rec, 20, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out);
    auto pixel = [&](int x, int y) {
      return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(out) +
                                               size_t(y) * cairo_image_surface_get_stride(out))[x + 20];
    };
    EXPECT_EQ(pixel(5, 20), 0xFF0000FFu);
    EXPECT_EQ(pixel(35, 20), 0xFF0000FFu);
    EXPECT_EQ(pixel(20, 20), 0u);
    EXPECT_EQ(pixel(-5, 20), origin < 0 ? 0xFF0000FFu : 0u);  // outside a surface that starts at 0
    EXPECT_EQ(pixel(-15, 20), 0u);
    cairo_surface_destroy(out);
    cairo_surface_destroy(rec);
  }
}

// A GDI bitmap of 24 bits a pixel, 5 x 3, of one colour (0x00RRGGBB).
HBITMAP filledSection(COLORREF colour) {
  BITMAPINFO info{};
  info.bmiHeader = {40, 5, 3, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  HBITMAP bm = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bm));
  const RECT all{0, 0, 5, 3};
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &all, b);
  DeleteObject(reinterpret_cast<HGDIOBJ>(b));
  SelectObject(dc, old);
  DeleteDC(dc);
  return bm;
}

const unsigned char* pixelsOf(cairo_surface_t* s) {
  cairo_surface_flush(s);
  return cairo_image_surface_get_data(s);
}

// The ARGB of the image's pixel (1, 1).
uint32_t imagePixel(const GpImage* image) {
  const unsigned char* data = pixelsOf(image->surface);
  return reinterpret_cast<const uint32_t*>(data + cairo_image_surface_get_stride(image->surface))[1];
}

// A bitmap made from a GDI bitmap keeps the pixels the GDI bitmap had. An opaque one that no
// context holds is read in place, not copied; drawn on again afterwards (through a context
// or its surface), the GDI bitmap takes a copy, and the image outlives its deletion.
TEST(BitmapFromHBITMAP, ReadsAnOpaqueBitmapInPlaceUntilItIsDrawnOnAgain) {
  HBITMAP bm = filledSection(0x0000FF);
  const unsigned char* before = pixelsOf(gdi::bitmapSurface(bm));
  GpImage* red = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromHBITMAP(bm, nullptr, &red), Ok);
  EXPECT_EQ(pixelsOf(red->surface), before);
  // A second image of the unchanged bitmap reads the same pixels.
  GpImage* again = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromHBITMAP(bm, nullptr, &again), Ok);
  EXPECT_EQ(pixelsOf(again->surface), before);
  GdipDisposeImage(again);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bm));
  const RECT all{0, 0, 5, 3};
  HBRUSH blue = CreateSolidBrush(0xFF0000);
  FillRect(dc, &all, blue);
  SelectObject(dc, old);
  EXPECT_NE(pixelsOf(gdi::bitmapSurface(bm)), before);
  EXPECT_EQ(imagePixel(red), 0xFFFF0000u);
  GpImage* blueImage = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromHBITMAP(bm, nullptr, &blueImage), Ok);
  // Painted straight on the surface the GDI bitmap hands out.
  cairo_t* cr = cairo_create(gdi::bitmapSurface(bm));
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  EXPECT_EQ(imagePixel(blueImage), 0xFF0000FFu);
  EXPECT_EQ(imagePixel(red), 0xFFFF0000u);
  const unsigned char* green = pixelsOf(gdi::bitmapSurface(bm));
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(green)[0], 0xFF00FF00u);
  // The images outlive the GDI bitmap.
  EXPECT_EQ(DeleteObject(reinterpret_cast<HGDIOBJ>(bm)), 1);
  EXPECT_EQ(imagePixel(blueImage), 0xFF0000FFu);
  GdipDisposeImage(blueImage);
  GdipDisposeImage(red);
  DeleteObject(reinterpret_cast<HGDIOBJ>(blue));
  DeleteDC(dc);
}

// Copied instead, with every pixel opaque: a bitmap a context holds, a section whose memory
// the caller writes, a bitmap with a pixel that is not opaque (first or last of a row, which
// are read in different ways), one whose surface is held.
TEST(BitmapFromHBITMAP, CopiesABitmapItCannotReadInPlace) {
  enum Case { kSelected, kCallersMemory, kFirstNotOpaque, kLastNotOpaque, kSurfaceHeld };
  for (Case c : {kSelected, kCallersMemory, kFirstNotOpaque, kLastNotOpaque, kSurfaceHeld}) {
    SCOPED_TRACE(int(c));
    HBITMAP bm = filledSection(0x0000FF);
    void* bits = nullptr;
    if (c == kCallersMemory) {
      DeleteObject(reinterpret_cast<HGDIOBJ>(bm));
      BITMAPINFO info{};
      info.bmiHeader = {40, 5, -3, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      bm = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      std::fill_n(static_cast<uint32_t*>(bits), 15, 0xFFFF0000u);
    }
    cairo_surface_t* s = gdi::bitmapSurface(bm);
    if (c == kFirstNotOpaque || c == kLastNotOpaque) {
      cairo_t* cr = cairo_create(s);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_rgba(cr, 0, 0, 0, 0);
      cairo_rectangle(cr, c == kFirstNotOpaque ? 0 : 4, 2, 1, 1);
      cairo_fill(cr);
      cairo_destroy(cr);
    }
    cairo_surface_t* held = c == kSurfaceHeld ? cairo_surface_reference(s) : nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = c == kSelected ? SelectObject(dc, reinterpret_cast<HGDIOBJ>(bm)) : nullptr;
    GpImage* image = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromHBITMAP(bm, nullptr, &image), Ok);
    EXPECT_NE(pixelsOf(image->surface), pixelsOf(s));
    EXPECT_EQ(imagePixel(image), 0xFFFF0000u);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(reinterpret_cast<const uint32_t*>(pixelsOf(image->surface))[i] >> 24, 0xFFu);
    if (c == kCallersMemory) {
      // Written by the caller afterwards: the image keeps what it was made from.
      static_cast<uint32_t*>(bits)[6] = 0xFF00FF00u;
      EXPECT_EQ(imagePixel(image), 0xFFFF0000u);
    }
    if (old) SelectObject(dc, old);
    if (held) cairo_surface_destroy(held);
    GdipDisposeImage(image);
    DeleteDC(dc);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bm));
  }
}

TEST(Module, RegisteredUnderItsLibraryNameWithEveryExport) {
  gdiplus::registerModule();
  HMODULE m = LoadLibraryW(u"gdiplus.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetProcAddress(m, "GdipCreateFromHDC"), reinterpret_cast<FARPROC>(&GdipCreateFromHDC));
  EXPECT_NE(GetProcAddress(m, "GdiplusStartup"), nullptr);
  EXPECT_EQ(GetProcAddress(m, "GdipNoSuchFunction"), nullptr);
  // Found by name whatever their place in the list: first and last written, first and last by
  // name, a name that begins another; near misses, and names before and after all of them, are not.
  const std::pair<const char*, FARPROC> found[] = {
      {"GdiplusStartup", reinterpret_cast<FARPROC>(&GdiplusStartup)},
      {"GdipDeleteRegion", reinterpret_cast<FARPROC>(&GdipDeleteRegion)},
      {"GdipAddPathEllipse", reinterpret_cast<FARPROC>(&GdipAddPathEllipse)},
      {"GdiplusShutdown", reinterpret_cast<FARPROC>(&GdiplusShutdown)},
      {"GdipCreatePath", reinterpret_cast<FARPROC>(&GdipCreatePath)},
      {"GdipCreatePath2", reinterpret_cast<FARPROC>(&GdipCreatePath2)},
      {"GdipCreatePath2I", reinterpret_cast<FARPROC>(&GdipCreatePath2I)},
      {"GdipDrawImageRectRectI", reinterpret_cast<FARPROC>(&GdipDrawImageRectRectI)},
  };
  for (const auto& [name, address] : found) EXPECT_EQ(GetProcAddress(m, name), address) << name;
  for (const char* name : {"", "A", "Gdip", "GdipCreatePath2IX", "gdipcreatepath", "GdipCreatePat", "zz"})
    EXPECT_EQ(GetProcAddress(m, name), nullptr) << name;
  GdiplusStartupInput in{1, nullptr, 1, 0};
  uintptr_t token = 0;
  GdiplusStartupOutput out{};
  EXPECT_EQ(GdiplusStartup(&token, &in, &out), Ok);
  ASSERT_NE(out.NotificationHook, nullptr);
  uintptr_t notify = 0;
  EXPECT_EQ(out.NotificationHook(&notify), Ok);
  out.NotificationUnhook(notify);
  GdiplusShutdown(token);
  // Without the hooks record a caller that runs no background thread is refused.
  EXPECT_EQ(GdiplusStartup(&token, &in, nullptr), InvalidParameter);
  FreeLibrary(m);
}

// Small smoothed fills drawn again at the same fraction of a pixel are laid from their kept
// coverage (small ones from the first time, larger ones from the second): the page's bytes
// stay those of filling each path, on white and over what is already drawn, in colours whose
// channels round differently, with the clip crossing some. The rows that differ.
struct KeptFill {
  float x, y;
  ARGB colour;
};

int rowsDifferingFromEachFill(float scale, const std::vector<KeptFill>& fills, int kW, int kH) {
  // A ring of curves and a notched triangle, in pixels from the shape's origin.
  std::vector<GpPointF> shape{{0, 4},       {0, 0.9f},    {2.2f, 0},    {4.1f, 0},     {6.3f, 0},     {8.2f, 1.7f},
                              {8.2f, 4},    {8.2f, 6.9f}, {6, 8.3f},    {4.1f, 8.3f},  {1.9f, 8.3f},  {0, 6.6f},
                              {0, 4},       {2, 4.2f},    {2.4f, 6.1f}, {4, 6.4f},     {5.9f, 6.6f},  {6.1f, 2},
                              {4.2f, 1.8f}, {2, 4.2f},    {10, 0},      {15.5f, 3.3f}, {12.1f, 3.4f}, {10.7f, 8.1f}};
  for (GpPointF& p : shape) p.X *= scale, p.Y *= scale;
  const std::vector<BYTE> types{0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 | 0x80, 0, 3, 3, 3, 3, 3, 3 | 0x80,
                                0, 1, 1, 1 | 0x80};
  EXPECT_EQ(types.size(), shape.size());
  const int clipH = kH - 4;
  auto makeSurface = [&] {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* c = cairo_create(s);
    cairo_set_source_rgb(c, 1, 1, 1);
    cairo_paint(c);
    cairo_destroy(c);
    return s;
  };
  // Through the flat functions, three times over so that the kept coverage is used.
  cairo_surface_t* ours = makeSurface();
  HDC dc = gdi::createContextForSurface(ours, 96);
  EXPECT_NE(dc, nullptr);
  IntersectClipRect(dc, 0, 0, kW, clipH);
  GpGraphics* g = nullptr;
  EXPECT_EQ(GdipCreateFromHDC(dc, &g), Ok);
  GdipSetPageUnit(g, 2);
  GdipSetSmoothingMode(g, 4);
  for (int round = 0; round < 3; ++round)
    for (const KeptFill& f : fills) {
      std::vector<GpPointF> at(shape);
      for (GpPointF& p : at) p.X += f.x, p.Y += f.y;
      GpPath* path = nullptr;
      EXPECT_EQ(GdipCreatePath2(at.data(), types.data(), int(at.size()), 0, &path), Ok);
      GpBrush* b = nullptr;
      GdipCreateSolidFill(f.colour, &b);
      EXPECT_EQ(GdipFillPath(g, b, path), Ok);
      GdipDeleteBrush(b);
      GdipDeletePath(path);
    }
  GdipDeleteGraphics(g);
  DeleteDC(dc);
  // Each path filled by the renderer itself.
  cairo_surface_t* plain = makeSurface();
  cairo_t* c = cairo_create(plain);
  cairo_rectangle(c, 0, 0, kW, clipH);
  cairo_clip(c);
  cairo_set_antialias(c, CAIRO_ANTIALIAS_GRAY);
  cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
  for (int round = 0; round < 3; ++round)
    for (const KeptFill& f : fills) {
      for (size_t i = 0; i < shape.size(); ++i) {
        const double x = double(shape[i].X + f.x), y = double(shape[i].Y + f.y);
        if ((types[i] & 7) == 0) {
          cairo_move_to(c, x, y);
        } else if ((types[i] & 7) == 3) {
          cairo_curve_to(c, x, y, double(shape[i + 1].X + f.x), double(shape[i + 1].Y + f.y),
                         double(shape[i + 2].X + f.x), double(shape[i + 2].Y + f.y));
          i += 2;
        } else {
          cairo_line_to(c, x, y);
        }
        if (types[i] & 0x80) cairo_close_path(c);
      }
      cairo_set_source_rgba(c, ((f.colour >> 16) & 0xFF) / 255.0, ((f.colour >> 8) & 0xFF) / 255.0,
                            (f.colour & 0xFF) / 255.0, 1);
      cairo_fill(c);
    }
  cairo_destroy(c);
  cairo_surface_flush(ours);
  cairo_surface_flush(plain);
  int differing = 0;
  for (int y = 0; y < kH; ++y)
    differing += std::memcmp(cairo_image_surface_get_data(ours) + y * cairo_image_surface_get_stride(ours),
                             cairo_image_surface_get_data(plain) + y * cairo_image_surface_get_stride(plain),
                             size_t(kW) * 4) != 0;
  cairo_surface_destroy(ours);
  cairo_surface_destroy(plain);
  return differing;
}

TEST(KeptCoverage, RepeatedFillsGiveTheBytesOfFillingEachPath) {
  std::vector<KeptFill> fills;
  for (int i = 0; i < 12; ++i) fills.push_back({3.3f + 12.25f * float(i), 4.6f, i % 2 ? 0xFF000080u : 0xFF3366CCu});
  for (int i = 0; i < 12; ++i) fills.push_back({7.3f + 12.25f * float(i), 6.6f, 0xFF7F017Eu});  // over the first row
  for (int i = 0; i < 12; ++i) fills.push_back({3.3f + 12.25f * float(i), 24.85f + float(i % 3), 0xFF000000u});
  for (int i = 0; i < 6; ++i) fills.push_back({100.3f + float(i) / 7, 44.6f, 0xFF808080u});
  for (int i = 0; i < 4; ++i) fills.push_back({-3.7f + 75.0f * float(i % 2), 50.6f + 3.5f * float(i / 2), 0xFF102030u});
  EXPECT_EQ(rowsDifferingFromEachFill(1, fills, 160, 60), 0);
  // Shapes of more than 64 by 64 pixels, kept from their second fill.
  std::vector<KeptFill> large;
  for (int i = 0; i < 3; ++i) large.push_back({3.3f + 60.25f * float(i), 4.6f, i % 2 ? 0xFF000080u : 0xFF3366CCu});
  for (int i = 0; i < 3; ++i) large.push_back({23.3f + 60.25f * float(i), 14.6f, 0xFF7F017Eu});
  large.push_back({-20.7f, 60.6f, 0xFF102030u});
  EXPECT_EQ(rowsDifferingFromEachFill(8.5f, large, 220, 90), 0);
}

// A photograph (8-bit RGB, opaque) read back from a JPEG is widened to 32-bit pixels where it was
// decoded: the pixels are the ones djpeg decodes from the same file, in the right places.
TEST(JpegLoad, DecodedPixelsAreDjpegsInPlace) {
  if (!fptest::HaveCommand("djpeg")) GTEST_SKIP() << "djpeg is not installed";
  constexpr int kW = 67, kH = 45;  // rows of an odd length: no pixel lies at its sample's place
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP section = makeSection(dc, kW, kH);
  cairo_surface_t* s = gdi::bitmapSurface(section);
  cairo_surface_flush(s);
  uint32_t seed = 99;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      seed = seed * 1103515245u + 12345u;
      reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s))[x] =
          0xFF000000u | (uint32_t(x * 255 / kW) << 16) | (uint32_t(y * 255 / kH) << 8) | (seed >> 24);
    }
  cairo_surface_mark_dirty(s);
  GpImage* image = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromHBITMAP(section, nullptr, &image), Ok);
  uint32_t n = 0, bytes = 0;
  ASSERT_EQ(GdipGetImageEncodersSize(&n, &bytes), Ok);
  std::vector<ImageCodecInfo> all(n);
  ASSERT_EQ(GdipGetImageEncoders(n, bytes, all.data()), Ok);
  const std::string dir = ::testing::TempDir() + "gp_jpeg_load_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/noise.jpg";
  ASSERT_EQ(GdipSaveImageToFile(image, wide(file).c_str(), &encoderOf(all, u"image/jpeg")->Clsid, nullptr), Ok);
  GdipDisposeImage(image);
  DeleteObject(reinterpret_cast<HGDIOBJ>(section));
  DeleteDC(dc);

  GpImage* loaded = nullptr;
  ASSERT_EQ(GdipLoadImageFromFile(wide(file).c_str(), &loaded), Ok);
  const fptest::CommandOutput ppm = fptest::RunCommand("djpeg -pnm " + fptest::ShellQuote(file));
  ASSERT_TRUE(ppm.ok());
  const std::string header = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
  ASSERT_EQ(ppm.text.compare(0, header.size(), header), 0) << ppm.text.substr(0, 20);
  ASSERT_EQ(ppm.text.size(), header.size() + size_t(kW) * kH * 3);
  cairo_surface_flush(loaded->surface);
  int differing = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t got = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(loaded->surface) +
                                                             size_t(y) * cairo_image_surface_get_stride(loaded->surface))[x];
      const auto* p = reinterpret_cast<const unsigned char*>(ppm.text.data()) + header.size() + (size_t(y) * kW + x) * 3;
      differing += got != (0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
  EXPECT_EQ(differing, 0);
  GdipDisposeImage(loaded);
  std::filesystem::remove_all(dir);
}

// A reduced thumbnail against cairo's smoothed scaling of the same pixels (edges padded), which
// it stands in for: noise (the worst case for any filter), with a translucent band, premultiplied.
TEST(Thumbnail, AReductionIsWithinALevelOfCairosSmoothedScaling) {
  struct Case {
    int w, h, tw, th;
  } cases[] = {{800, 400, 530, 341}, {37, 23, 12, 9}, {50, 50, 49, 20}, {9, 9, 9, 9}, {300, 40, 7, 3}, {5, 5, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.tw) + "x" +
                 std::to_string(c.th));
    auto* image = new gdiplus::GpImage;
    image->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.w, c.h);
    image->width = c.w, image->height = c.h;
    unsigned char* data = cairo_image_surface_get_data(image->surface);
    const int stride = cairo_image_surface_get_stride(image->surface);
    uint32_t seed = 12345;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t a = y % 7 == 3 ? 0x80 : 0xFF;
        auto ch = [&](int shift) { return ((seed >> shift) & 0xFF) * a / 255; };
        reinterpret_cast<uint32_t*>(data + size_t(y) * stride)[x] = a << 24 | ch(8) << 16 | ch(16) << 8 | ch(24);
      }
    cairo_surface_mark_dirty(image->surface);
    GpImage* thumb = nullptr;
    ASSERT_EQ(GdipGetImageThumbnail(image, uint32_t(c.tw), uint32_t(c.th), &thumb, nullptr, nullptr), Ok);
    cairo_surface_t* want = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.tw, c.th);
    cairo_t* cr = cairo_create(want);
    cairo_scale(cr, double(c.tw) / c.w, double(c.th) / c.h);
    cairo_set_source_surface(cr, image->surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(want);
    cairo_surface_flush(thumb->surface);
    int worst = 0;
    double total = 0;
    for (int y = 0; y < c.th; ++y)
      for (int x = 0; x < c.tw; ++x)
        for (int k = 0; k < 4; ++k) {
          const int got = cairo_image_surface_get_data(thumb->surface)[size_t(y) * cairo_image_surface_get_stride(thumb->surface) + 4 * x + k];
          const int ref = cairo_image_surface_get_data(want)[size_t(y) * cairo_image_surface_get_stride(want) + 4 * x + k];
          worst = std::max(worst, std::abs(got - ref));
          total += std::abs(got - ref);
        }
    const double mean = total / (4.0 * c.tw * c.th);
    EXPECT_LE(worst, 1);
    EXPECT_LE(mean, 0.25);
    cairo_surface_destroy(want);
    GdipDisposeImage(thumb);
    GdipDisposeImage(image);
  }
}

}  // namespace gdiplus_flat_test
