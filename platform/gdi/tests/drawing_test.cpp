// Pens, brushes, filled and stroked paths, clip regions and blending, read
// back from the surface's pixels.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "fptest/cpu_time.h"
#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_region.h"
#include "white_surface.h"

namespace {

struct Surface : gdi_test::WhiteSurface {
  explicit Surface(int w = 100, int h = 100, int dpi = 96) : WhiteSurface(w, h, dpi) {}
};

HGDIOBJ obj(HPEN p) { return reinterpret_cast<HGDIOBJ>(p); }
HGDIOBJ obj(HBRUSH b) { return reinterpret_cast<HGDIOBJ>(b); }
HGDIOBJ obj(HRGN r) { return reinterpret_cast<HGDIOBJ>(r); }

// A context over the surface mapping wx x wy logical units on vx x vy pixels (null when none).
HDC AnisotropicContext(cairo_surface_t* s, int wx, int wy, int vx, int vy) {
  HDC dc = gdi::createContextForSurface(s, 96);
  if (!dc) return nullptr;
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, wx, wy, nullptr);
  SetViewportExtEx(dc, vx, vy, nullptr);
  return dc;
}

// Adds the pixels of two images of the same size that differ to differing, the first few
// reported with the round; returns those of ours that are not opaque white.
int CompareImages(cairo_surface_t* ours, cairo_surface_t* theirs, int round, int& differing) {
  for (cairo_surface_t* s : {ours, theirs}) cairo_surface_flush(s);
  int painted = 0;
  for (int y = 0; y < cairo_image_surface_get_height(ours); ++y) {
    const auto* a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(ours) + y * cairo_image_surface_get_stride(ours));
    const auto* b = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(theirs) + y * cairo_image_surface_get_stride(theirs));
    for (int x = 0; x < cairo_image_surface_get_width(ours); ++x) {
      painted += a[x] != 0xFFFFFFFFu;
      if (a[x] != b[x]) {
        if (differing < 5) ADD_FAILURE() << "round " << round << " pixel " << x << "," << y << std::hex << ": " << a[x] << " against " << b[x];
        ++differing;
      }
    }
  }
  return painted;
}

}  // namespace

TEST(GdiDraw, GeometricPenReadsBackAsExtLogPen) {
  const LOGBRUSH lb{BS_SOLID, 0x123456, 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_DOT | PS_ENDCAP_FLAT | PS_JOIN_MITER, 30, &lb, 0, nullptr);
  ASSERT_NE(pen, nullptr);
  EXTLOGPEN elp{};
  EXPECT_EQ(GetPenInfo(obj(pen), sizeof elp, &elp), static_cast<int>(sizeof elp));
  EXPECT_EQ(elp.elpPenStyle, PS_GEOMETRIC | PS_DOT | PS_ENDCAP_FLAT | PS_JOIN_MITER);
  EXPECT_EQ(elp.elpWidth, 30u);
  EXPECT_EQ(elp.elpColor, 0x123456u);
  EXPECT_EQ(GetObjectType(obj(pen)), OBJ_EXTPEN);
  LOGBRUSH back{};
  EXPECT_EQ(GetBrushInfo(obj(pen), &back), 0);  // a pen is no brush
  const DWORD user[2] = {1, 2};
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC, 1, &lb, 2, user), nullptr);
  DeleteObject(obj(pen));
  HPEN simple = CreatePen(PS_DASH, 1, 0xFF);
  LOGPEN lp{};
  EXPECT_EQ(GetPenInfo(obj(simple), sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, PS_DASH);
  DeleteObject(obj(simple));
}

TEST(GdiDraw, FillAndStrokeOfARecordedPath) {
  Surface t;
  HBRUSH red = CreateSolidBrush(0x0000FF);
  const LOGBRUSH lb{BS_SOLID, 0xFF0000, 0};
  HPEN blue = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 4, &lb, 0, nullptr);
  SelectObject(t.dc, obj(red));
  SelectObject(t.dc, obj(blue));
  BeginPath(t.dc);
  Rectangle(t.dc, 20, 20, 80, 80);
  EndPath(t.dc);
  EXPECT_EQ(GetPath(t.dc, nullptr, nullptr, 0), 4);
  EXPECT_EQ(StrokeAndFillPath(t.dc), 1);
  EXPECT_EQ(t.at(50, 50), 0xFF0000u);  // red fill (COLORREF is BGR)
  EXPECT_EQ(t.at(20, 50), 0x0000FFu);  // blue outline
  EXPECT_EQ(t.at(10, 10), 0xFFFFFFu);
  EXPECT_EQ(GetPath(t.dc, nullptr, nullptr, 0), -1);  // used up
  // The saved state keeps the path: a fill inside SaveDC leaves it for the outline.
  BeginPath(t.dc);
  Ellipse(t.dc, 0, 0, 10, 10);
  EndPath(t.dc);
  SaveDC(t.dc);
  FillPath(t.dc);
  RestoreDC(t.dc, -1);
  EXPECT_EQ(GetPath(t.dc, nullptr, nullptr, 0), 13);
  AbortPath(t.dc);
  HBRUSH black = CreateSolidBrush(0);
  SelectObject(t.dc, reinterpret_cast<HGDIOBJ>(black));  // let go of red
  DeleteDC(t.dc);
  t.dc = nullptr;
  EXPECT_EQ(DeleteObject(obj(black)), 1);
  EXPECT_EQ(DeleteObject(obj(red)), 1);
  EXPECT_EQ(DeleteObject(obj(blue)), 1);
}

TEST(GdiDraw, PolygonRegionsUniteAndClip) {
  const POINT tri[3] = {{0, 0}, {10, 0}, {0, 10}};
  HRGN a = CreatePolygonRgn(tri, 3, ALTERNATE);
  RECT box{};
  EXPECT_EQ(GetRgnBox(a, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);
  // Pixels whose centres are inside: the slanted edge leaves the last row and column out.
  EXPECT_EQ(box.right, 9);
  EXPECT_EQ(box.bottom, 9);
  EXPECT_TRUE(PtInRegion(a, 1, 1));
  EXPECT_FALSE(PtInRegion(a, 8, 8));
  const POINT sq[4] = {{50, 50}, {60, 50}, {60, 60}, {50, 60}};
  HRGN b = CreatePolygonRgn(sq, 4, ALTERNATE);
  EXPECT_EQ(GetRgnBox(b, &box), SIMPLEREGION);
  CombineRgn(a, a, b, RGN_OR);
  EXPECT_TRUE(PtInRegion(a, 55, 55));
  EXPECT_TRUE(PtInRegion(a, 1, 1));

  Surface t;
  SelectClipRgn(t.dc, a);
  HBRUSH black = CreateSolidBrush(0);
  RECT all{0, 0, 100, 100};
  FillRect(t.dc, &all, black);
  EXPECT_EQ(t.at(55, 55), 0u);
  EXPECT_EQ(t.at(2, 2), 0u);
  EXPECT_EQ(t.at(30, 30), 0xFFFFFFu);
  EXPECT_FALSE(PtVisible(t.dc, 30, 30));
  // The clip belongs to the saved state; a null region removes it.
  SaveDC(t.dc);
  SelectClipRgn(t.dc, nullptr);
  EXPECT_TRUE(PtVisible(t.dc, 30, 30));
  RestoreDC(t.dc, -1);
  EXPECT_FALSE(PtVisible(t.dc, 30, 30));
  // A degenerate or huge polygon gives a region without hanging.
  const POINT far[3] = {{-2000000000, -2000000000}, {2000000000, -2000000000}, {0, 2000000000}};
  HRGN big = CreatePolygonRgn(far, 3, ALTERNATE);
  ASSERT_NE(big, nullptr);
  // Rows past any surface are left out.
  EXPECT_EQ(GetRgnBox(big, &box), COMPLEXREGION);
  EXPECT_EQ(box.top, -32768);
  EXPECT_EQ(box.bottom, 32768);
  EXPECT_TRUE(PtInRegion(big, 0, 0));
  DeleteObject(obj(big));
  DeleteObject(obj(a));
  DeleteObject(obj(b));
  DeleteObject(obj(black));
}

// Boxes over the whole coordinate range, as a damaged metafile gives them: the ellipse
// covers the surface (its int width overflowed to a dot), inverting succeeds, and the
// region holds the middle.
TEST(GdiDraw, ShapesOverTheWholeCoordinateRange) {
  const int lo = INT32_MIN, hi = INT32_MAX;
  HBRUSH black = CreateSolidBrush(0);
  Surface t;
  HGDIOBJ old = SelectObject(t.dc, obj(black));
  EXPECT_TRUE(Ellipse(t.dc, lo, lo, hi, hi));
  EXPECT_EQ(t.at(50, 50), 0u);
  SelectObject(t.dc, old);
  // Past what cairo's fixed point holds the shapes are clipped, not wrapped: a band and a
  // line across the surface, a diagonal through it.
  {
    Surface u;
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const LOGBRUSH blue{BS_SOLID, RGB(0, 0, 255), 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT, 3, &blue, 0, nullptr);
    HGDIOBJ oldBrush = SelectObject(u.dc, obj(red));
    HGDIOBJ oldPen = SelectObject(u.dc, GetStockObject(NULL_PEN));
    EXPECT_TRUE(Rectangle(u.dc, lo, 40, hi, 60));
    SelectObject(u.dc, obj(pen));
    const POINT across[2] = {{lo, 20}, {hi, 20}}, diagonal[2] = {{lo / 2, lo / 2}, {hi / 2, hi / 2}};
    EXPECT_TRUE(Polyline(u.dc, across, 2));
    EXPECT_TRUE(Polyline(u.dc, diagonal, 2));
    for (int x : {2, 30, 97}) EXPECT_EQ(u.at(x, 50), 0xFF0000u) << x;
    for (int x : {2, 50, 97}) EXPECT_EQ(u.at(x, 20), 0x0000FFu) << x;
    for (int v : {5, 33, 90}) EXPECT_EQ(u.at(v, v), 0x0000FFu) << v;
    EXPECT_EQ(u.at(10, 90), 0xFFFFFFu);
    SelectObject(u.dc, oldBrush);
    SelectObject(u.dc, oldPen);
    DeleteObject(obj(red));
    DeleteObject(obj(pen));
  }
  const RECT all{lo, lo, hi, hi};
  EXPECT_TRUE(InvertRect(t.dc, &all));
  HRGN r = CreateRectRgn(hi, hi, lo, lo);
  RECT box{};
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_TRUE(PtInRegion(r, 0, 0));
  EXPECT_LT(box.left, -1000000000);
  EXPECT_GT(box.right, 1000000000);
  DeleteObject(obj(r));
  DeleteObject(obj(black));
}

// A dotted pen keeps its gaps; in a mapping that squeezes the line a billionfold, as a
// damaged metafile gives it, its billion dots in a hundred pixels are drawn as a whole
// line, at once.
TEST(GdiDraw, DotsTooFineToSeeDrawAWholeLine) {
  HPEN dotted = CreatePen(PS_DOT, 0, 0);
  Surface plain;
  SelectObject(plain.dc, obj(dotted));
  MoveToEx(plain.dc, 10, 50, nullptr);
  LineTo(plain.dc, 90, 50);
  int inked = 0;
  for (int x = 10; x < 90; ++x) inked += plain.at(x, 50) == 0;
  EXPECT_GT(inked, 20);
  EXPECT_LT(inked, 60);

  const double start = fptest::CpuSeconds();
  Surface squeezed;
  SelectObject(squeezed.dc, obj(dotted));
  SetMapMode(squeezed.dc, MM_ANISOTROPIC);
  SetWindowExtEx(squeezed.dc, 1, 2000000000, nullptr);
  SetViewportExtEx(squeezed.dc, 1, 100, nullptr);
  MoveToEx(squeezed.dc, 10, 0, nullptr);
  LineTo(squeezed.dc, 10, 2000000000);
  EXPECT_LT(fptest::CpuSeconds() - start, 1 * fptest::kSanitizerSlowdown);
  for (int y = 1; y < 99; ++y) EXPECT_EQ(squeezed.at(10, y), 0u) << y;
  SelectObject(plain.dc, GetStockObject(BLACK_PEN));
  SelectObject(squeezed.dc, GetStockObject(BLACK_PEN));
  DeleteObject(obj(dotted));
}

// A wide pen's own dots and dashes are the page objects' PDF output's ([0 2w] with round or
// square caps, [w w] flat; [3w 2w] from 1.5w with such caps, [4w w] from 2w flat): dots a width
// long and a width apart, dashes four widths long and one apart, whatever the caps. Read along
// the middle of a line 10 wide: the inked runs and gaps between its ends.
TEST(GdiDraw, WidePensDotsAndDashesHoldTheirCaps) {
  const struct {
    const char* name;
    DWORD style;
    int run, gap;
  } cases[] = {
      {"dotted, round", PS_DOT | PS_ENDCAP_ROUND, 10, 10},   {"dotted, square", PS_DOT | PS_ENDCAP_SQUARE, 10, 10},
      {"dotted, flat", PS_DOT | PS_ENDCAP_FLAT, 10, 10},     {"dashed, round", PS_DASH | PS_ENDCAP_ROUND, 40, 10},
      {"dashed, square", PS_DASH | PS_ENDCAP_SQUARE, 40, 10}, {"dashed, flat", PS_DASH | PS_ENDCAP_FLAT, 40, 10},
  };
  const LOGBRUSH lb{BS_SOLID, 0, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s(260, 40);
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | c.style | PS_JOIN_MITER, 10, &lb, 0, nullptr);
    HGDIOBJ old = SelectObject(s.dc, obj(pen));
    MoveToEx(s.dc, 20, 20, nullptr);
    LineTo(s.dc, 240, 20);
    SelectObject(s.dc, old);
    DeleteObject(obj(pen));
    std::vector<std::pair<bool, int>> runs;  // inked or not, and how long
    for (int x = 0; x < 260; ++x) {
      const bool inked = s.at(x, 20) != 0xFFFFFFu;
      if (runs.empty() || runs.back().first != inked) runs.push_back({inked, 0});
      ++runs.back().second;
    }
    // Blank, then at least four dots or dashes, the first and last cut by the ends.
    ASSERT_GE(runs.size(), 9u);
    for (size_t i = 2; i + 2 < runs.size(); ++i) EXPECT_NEAR(runs[i].second, runs[i].first ? c.run : c.gap, 1) << i;
  }
}

TEST(GdiDraw, ConstantAlphaBlendInsideAClipPath) {
  Surface t;
  HDC mem = CreateCompatibleDC(t.dc);
  HBITMAP px = CreateCompatibleBitmap(mem, 1, 1);
  HGDIOBJ old = SelectObject(mem, reinterpret_cast<HGDIOBJ>(px));
  HBRUSH black = CreateSolidBrush(0);
  RECT one{0, 0, 1, 1};
  FillRect(mem, &one, black);
  BeginPath(t.dc);
  Rectangle(t.dc, 0, 0, 50, 100);
  EndPath(t.dc);
  SelectClipPath(t.dc, RGN_AND);
  EXPECT_EQ(AlphaBlend(t.dc, 0, 0, 100, 100, mem, 0, 0, 1, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 102, 0}), 1);
  // 255 * (1 - 102/255) = 153 on white.
  const uint32_t inside = t.at(25, 50);
  EXPECT_NEAR(static_cast<int>(inside & 0xFF), 153, 1);
  EXPECT_EQ(t.at(75, 50), 0xFFFFFFu);
  SelectObject(mem, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(px));
  DeleteDC(mem);
  DeleteObject(obj(black));
}

TEST(GdiDraw, XorPenLinesUndoThemselves) {
  Surface t;
  HBRUSH grey = CreateSolidBrush(0x808080);
  RECT all{0, 0, 100, 100};
  FillRect(t.dc, &all, grey);
  HPEN pen = CreatePen(PS_SOLID, 1, 0xFFFFFF);
  SelectObject(t.dc, obj(pen));
  EXPECT_EQ(SetROP2(t.dc, R2_XORPEN), R2_COPYPEN);
  const POINT line[2] = {{10, 50}, {90, 50}};
  Polyline(t.dc, line, 2);
  EXPECT_EQ(t.at(50, 50), 0x7F7F7Fu);
  Polyline(t.dc, line, 2);
  EXPECT_EQ(t.at(50, 50), 0x808080u);
  DeleteDC(t.dc);
  t.dc = nullptr;
  DeleteObject(obj(pen));
  DeleteObject(obj(grey));
}

TEST(GdiDraw, TwipsMappingScalesPens) {
  // 150 dpi: 1440 twips are 150 pixels; a 96-twip pen is 10 pixels wide.
  Surface t(300, 300, 150);
  SetMapMode(t.dc, MM_ANISOTROPIC);
  SetWindowExtEx(t.dc, 1440, 1440, nullptr);
  SetViewportExtEx(t.dc, 150, 150, nullptr);
  const LOGBRUSH lb{BS_SOLID, 0, 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT, 96, &lb, 0, nullptr);
  SelectObject(t.dc, obj(pen));
  const POINT line[2] = {{0, 960}, {2880, 960}};  // y = 100 px
  Polyline(t.dc, line, 2);
  EXPECT_EQ(t.at(100, 96), 0u);
  EXPECT_EQ(t.at(100, 104), 0u);
  EXPECT_EQ(t.at(100, 93), 0xFFFFFFu);
  EXPECT_EQ(t.at(100, 107), 0xFFFFFFu);
  POINT p{1440, 1440};
  LPtoDP(t.dc, &p, 1);
  EXPECT_EQ(p.x, 150);
  DPtoLP(t.dc, &p, 1);
  EXPECT_EQ(p.y, 1440);
  DeleteDC(t.dc);
  t.dc = nullptr;
  DeleteObject(obj(pen));
}

// RectVisible answers as drawing shows: a rectangle is visible exactly when filling it changes a
// pixel, in a clip of rectangles (a region of two, a rectangle intersected under a mapping of two
// units a pixel), for rectangles inside, across, in the gap, touching an edge and off the surface.
TEST(GdiDraw, RectVisibleAsFillingShowsInAClipOfRectangles) {
  struct Case {
    const char* what;
    RECT r;  // logical, two units a pixel
  };
  const Case cases[] = {
      {"inside the first", {30, 30, 50, 50}},     {"across both and the gap", {60, 40, 140, 60}},
      {"in the gap", {84, 24, 116, 70}},          {"touching the first's right edge", {80, 20, 90, 40}},
      {"one pixel into the second", {118, 20, 122, 40}}, {"below the intersected rectangle", {30, 70, 60, 76}},
      {"off the surface", {300, 20, 320, 40}},    {"over everything", {-50, -50, 400, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Surface t(130, 60);
    HRGN two = CreateRectRgn(10, 10, 40, 40);
    HRGN second = CreateRectRgn(60, 10, 90, 40);
    CombineRgn(two, two, second, RGN_OR);
    SelectClipRgn(t.dc, two);
    SetMapMode(t.dc, MM_ANISOTROPIC);
    SetWindowExtEx(t.dc, 2, 2, nullptr);
    SetViewportExtEx(t.dc, 1, 1, nullptr);
    IntersectClipRect(t.dc, 0, 0, 400, 70);
    const bool visible = RectVisible(t.dc, &c.r) != 0;
    HBRUSH black = CreateSolidBrush(0);
    FillRect(t.dc, &c.r, black);
    int changed = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 130; ++x) changed += t.at(x, y) != 0xFFFFFFu;
    EXPECT_EQ(visible, changed > 0) << changed << " pixels filled";
    DeleteObject(obj(black));
    DeleteObject(obj(second));
    DeleteObject(obj(two));
  }
}

// The answer follows each context's own clip and surface when calls alternate between
// contexts and the clip changes in between (RectVisible keeps its last clip for the next call).
TEST(GdiDraw, RectVisibleAcrossContextsAndClipChanges) {
  Surface small(100, 100), large(300, 300);
  const RECT far{150, 150, 160, 160}, near{10, 10, 20, 20};
  EXPECT_FALSE(RectVisible(small.dc, &far));
  EXPECT_TRUE(RectVisible(large.dc, &far));
  EXPECT_FALSE(RectVisible(small.dc, &far));
  HRGN corner = CreateRectRgn(0, 0, 30, 30);
  SelectClipRgn(large.dc, corner);
  EXPECT_FALSE(RectVisible(large.dc, &far));
  EXPECT_TRUE(RectVisible(large.dc, &near));
  EXPECT_TRUE(RectVisible(small.dc, &near));
  // The same rectangles in a second region: a new clip, the same answers.
  SelectClipRgn(small.dc, corner);
  EXPECT_TRUE(RectVisible(small.dc, &near));
  IntersectClipRect(small.dc, 15, 15, 25, 25);
  EXPECT_TRUE(RectVisible(small.dc, &near));
  const RECT left{0, 0, 12, 12};
  EXPECT_FALSE(RectVisible(small.dc, &left));
  EXPECT_TRUE(RectVisible(large.dc, &left));
  SelectClipRgn(large.dc, nullptr);
  EXPECT_TRUE(RectVisible(large.dc, &far));
  DeleteObject(obj(corner));
}

// Clip paths that are rectangles, alone, with a second one and with a region: a rectangle
// inside them all is visible; one they leave out, or off the bitmap, is not.
TEST(GdiDraw, RectVisibleInsideClipPathsAndRegions) {
  Surface t(100, 100);
  BeginPath(t.dc);
  Rectangle(t.dc, 10, 10, 60, 60);
  EndPath(t.dc);
  SelectClipPath(t.dc, RGN_AND);
  const struct {
    RECT r;
    bool visible;
  } alone[] = {{{20, 20, 30, 30}, true}, {{55, 55, 70, 70}, true}, {{61, 20, 70, 30}, false}, {{0, 0, 9, 9}, false}};
  for (const auto& c : alone) EXPECT_EQ(RectVisible(t.dc, &c.r) != 0, c.visible) << c.r.left << "," << c.r.top;
  BeginPath(t.dc);
  Rectangle(t.dc, 30, 0, 100, 100);
  EndPath(t.dc);
  SelectClipPath(t.dc, RGN_AND);
  const RECT leftOfSecond{15, 20, 25, 30}, inBoth{35, 20, 45, 30};
  EXPECT_FALSE(RectVisible(t.dc, &leftOfSecond));
  EXPECT_TRUE(RectVisible(t.dc, &inBoth));
  HRGN top = CreateRectRgn(0, 0, 100, 25);
  ExtSelectClipRgn(t.dc, top, RGN_AND);
  const RECT below{35, 30, 45, 40}, above{35, 12, 45, 22};
  EXPECT_FALSE(RectVisible(t.dc, &below));
  EXPECT_TRUE(RectVisible(t.dc, &above));
  DeleteObject(obj(top));
  Surface wide(200, 100);
  SelectClipRgn(wide.dc, nullptr);
  const RECT off{210, 10, 220, 20}, on{150, 10, 160, 20};
  EXPECT_FALSE(RectVisible(wide.dc, &off));
  EXPECT_TRUE(RectVisible(wide.dc, &on));
}

// A saved state keeps the clip paths it had while paths are added after it, rectangles and a
// triangle (no rectangle: a fill inside its box is still cut to it), and each restore brings
// its clip back.
TEST(GdiDraw, SavedStatesKeepTheirClipPathsAsPathsAreAdded) {
  Surface t(100, 100);
  HBRUSH black = CreateSolidBrush(0);
  const RECT corner{2, 2, 8, 8}, aboveDiagonal{70, 20, 80, 30}, belowDiagonal{20, 70, 30, 80};
  const int outer = SaveDC(t.dc);
  IntersectClipRect(t.dc, 10, 10, 90, 90);
  EXPECT_FALSE(RectVisible(t.dc, &corner));
  SaveDC(t.dc);
  BeginPath(t.dc);
  const POINT triangle[] = {{10, 10}, {10, 90}, {90, 90}};  // nothing above the diagonal
  Polygon(t.dc, triangle, 3);
  EndPath(t.dc);
  SelectClipPath(t.dc, RGN_AND);
  FillRect(t.dc, &aboveDiagonal, black);
  FillRect(t.dc, &belowDiagonal, black);
  EXPECT_EQ(t.at(75, 25), 0xFFFFFFu);
  EXPECT_EQ(t.at(25, 75), 0u);
  RestoreDC(t.dc, -1);
  FillRect(t.dc, &aboveDiagonal, black);
  FillRect(t.dc, &corner, black);
  EXPECT_EQ(t.at(75, 25), 0u);
  EXPECT_EQ(t.at(5, 5), 0xFFFFFFu);
  RestoreDC(t.dc, outer);
  EXPECT_TRUE(RectVisible(t.dc, &corner));
  FillRect(t.dc, &corner, black);
  EXPECT_EQ(t.at(5, 5), 0u);
  DeleteObject(obj(black));
}

// Regions of polygons and of paths (under a mapping of fractions of a pixel), star-shaped,
// crossed and with holes, under both rules: each pixel is in exactly when its centre is,
// counted against every edge.
TEST(GdiDraw, PolygonAndPathRegionsHoldThePixelsWhoseCentresTheyHold) {
  uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 8) % uint32_t(n));
  };
  Surface t(64, 64);
  SetGraphicsMode(t.dc, GM_ADVANCED);
  // Shapes of many equal rows first (a U and a frame drawn in one line), then random ones.
  const std::vector<std::vector<POINT>> shapes = {
      {{2, 3}, {40, 3}, {40, 50}, {30, 50}, {30, 12}, {12, 12}, {12, 50}, {2, 50}},
      {{0, 0}, {50, 0}, {50, 50}, {0, 50}, {0, 0}, {10, 10}, {10, 40}, {40, 40}, {40, 10}, {10, 10}},
  };
  for (int round = 0; round < 44; ++round) {
    std::vector<POINT> pts = round < 4 ? shapes[round / 2] : std::vector<POINT>(3 + next(10));
    if (round >= 4)
      for (POINT& p : pts) p = {next(56) - 4, next(56) - 4};
    const int count = int(pts.size());
    const bool path = round % 2;
    const XFORM xf{path ? 0.375f : 1.0f, 0, 0, path ? 1.375f : 1.0f, path ? 3.25f : 0, path ? 0.625f : 0};
    SetWorldTransform(t.dc, &xf);
    for (int mode : {ALTERNATE, WINDING}) {
      SCOPED_TRACE(std::to_string(round) + (mode == WINDING ? " winding" : " alternate"));
      HRGN rgn = nullptr;
      if (path) {
        SetPolyFillMode(t.dc, mode);
        BeginPath(t.dc);
        Polygon(t.dc, pts.data(), count);
        EndPath(t.dc);
        rgn = PathToRegion(t.dc);
      } else {
        rgn = CreatePolygonRgn(pts.data(), count, mode);
      }
      ASSERT_NE(rgn, nullptr);
      int wrong = 0;
      for (int y = -6; y < 90; ++y)
        for (int x = -6; x < 60; ++x) {
          const double cx = x + 0.5, cy = y + 0.5;
          int wind = 0;
          for (int i = 0; i < count; ++i) {
            double ax = pts[i].x, ay = pts[i].y, bx = pts[(i + 1) % count].x, by = pts[(i + 1) % count].y;
            ax = ax * xf.eM11 + xf.eDx, bx = bx * xf.eM11 + xf.eDx;
            ay = ay * xf.eM22 + xf.eDy, by = by * xf.eM22 + xf.eDy;
            if ((ay <= cy) == (by <= cy)) continue;
            if (ax + (cy - ay) * (bx - ax) / (by - ay) <= cx) wind += mode == WINDING ? (by > ay ? 1 : -1) : 1;
          }
          const bool in = mode == WINDING ? wind != 0 : (wind & 1) != 0;
          wrong += in != (PtInRegion(rgn, x, y) != 0);
        }
      EXPECT_EQ(wrong, 0);
      DeleteObject(obj(rgn));
    }
  }
}

// A clip rectangle gives the pixels of the same rectangle selected as a clip path, under page
// mappings from 25 % to 400 % (odd and even sizes and places, corners given either way round, sides
// of no length, rectangles past the surface's edges) and under a turned page, whose clip is no
// rectangle in device space.
TEST(GdiDraw, ClipRectangleMatchesTheSameRectangleAsAClipPath) {
  struct Box {
    RECT r;
    const char* what;
  };
  const Box boxes[] = {
      {{150, 150, 1650, 1200}, "even"},          {{7, 13, 301, 457}, "odd"},
      {{-300, -200, 900, 700}, "past the top left"}, {{1500, 1000, 9000, 7000}, "past the bottom right"},
      {{800, 800, 800, 1500}, "no width"},       {{900, 600, 300, 200}, "corners reversed"},
      {{1, 1, 2, 2}, "inside one pixel"},        {{-5000, -5000, 20000, 20000}, "around the surface"},
  };
  const double zooms[] = {0.25, 0.33, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
  const POINT origins[] = {{0, 0}, {7, -3}};
  constexpr int kW = 120, kH = 90;
  auto map = [&](HDC dc, double zoom, POINT origin, int turn) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440000, 1440000, nullptr);
    const int v = static_cast<int>(std::round(zoom * 96 * 1000));
    SetViewportExtEx(dc, v, v, nullptr);
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    if (turn) {
      SetGraphicsMode(dc, GM_ADVANCED);
      const XFORM x{0.8f, 0.6f, -0.6f, 0.8f, 100, 0};
      SetWorldTransform(dc, &x);
    }
  };
  auto fillAll = [&](HDC dc) {
    // In device units, over the whole surface.
    SetMapMode(dc, MM_TEXT);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
    HBRUSH black = CreateSolidBrush(0x102030);
    const RECT all{0, 0, kW, kH};
    FillRect(dc, &all, black);
    DeleteObject(obj(black));
  };
  for (const Box& b : boxes)
    for (double zoom : zooms)
      for (POINT origin : origins)
        for (int turn : {0, 1}) {
          SCOPED_TRACE(testing::Message() << b.what << " at " << zoom * 100 << " % from " << origin.x << ","
                                          << origin.y << (turn ? ", turned" : ""));
          Surface byRect(kW, kH), byPath(kW, kH);
          map(byRect.dc, zoom, origin, turn);
          IntersectClipRect(byRect.dc, b.r.left, b.r.top, b.r.right, b.r.bottom);
          fillAll(byRect.dc);
          map(byPath.dc, zoom, origin, turn);
          BeginPath(byPath.dc);
          Rectangle(byPath.dc, b.r.left, b.r.top, b.r.right, b.r.bottom);
          EndPath(byPath.dc);
          SelectClipPath(byPath.dc, RGN_AND);
          fillAll(byPath.dc);
          int differ = 0, filled = 0;
          for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
              differ += byRect.at(x, y) != byPath.at(x, y);
              filled += byRect.at(x, y) != 0xFFFFFFu;
            }
          EXPECT_EQ(differ, 0) << filled << " pixels filled";
        }
}

// A translucent rectangle fill on an image is the renderer's own compositing of it, pixel for
// pixel, whether the clip holds it or cuts it, in any mapping (turned over too), on any content:
// against the same fill drawn on a view of the same image (a subsurface, which the renderer draws
// on itself).
TEST(GdiDraw, AlphaFillRectIsTheRenderersFillPixelForPixel) {
  constexpr int W = 61, H = 47;
  std::srand(177);
  auto rnd = [](int n) { return std::rand() % n; };
  int differing = 0;
  for (int round = 0; round < 600; ++round) {
    cairo_surface_t* ours = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cairo_surface_t* theirs = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    // Premultiplied content of every kind, transparent and opaque among it.
    for (cairo_surface_t* s : {ours, theirs}) cairo_surface_flush(s);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const unsigned a = rnd(4) == 0 ? 0 : rnd(4) == 0 ? 255 : unsigned(rnd(256));
        const uint32_t p = a << 24 | unsigned(rnd(int(a) + 1)) << 16 | unsigned(rnd(int(a) + 1)) << 8 | unsigned(rnd(int(a) + 1));
        for (cairo_surface_t* s : {ours, theirs})
          reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] = p;
      }
    for (cairo_surface_t* s : {ours, theirs}) cairo_surface_mark_dirty(s);
    cairo_surface_t* view = cairo_surface_create_for_rectangle(theirs, 0, 0, W, H);
    // Half the rounds in small steps, where edges fall on pixels' halves and centres.
    const bool fine = round % 2 == 0;
    const int wx = fine ? 1 + rnd(8) : 100 + rnd(2000), wy = fine ? 1 + rnd(8) : 100 + rnd(2000);
    const int vx = (rnd(2) ? 1 : -1) * (fine ? 1 + rnd(4) : 10 + rnd(300));
    const int vy = (rnd(3) ? 1 : -1) * (fine ? 1 + rnd(4) : 10 + rnd(300));
    const int ox = rnd(2 * W) - W / 2, oy = rnd(2 * H) - H / 2;
    const int span = fine ? 200 : 4000;
    const RECT clip{rnd(span) - span / 2, rnd(span) - span / 2, rnd(span) - span / 2, rnd(span) - span / 2};
    const bool clipped = rnd(3) != 0;
    const int l = rnd(span * 3 / 2) - span * 3 / 4, t = rnd(span * 3 / 2) - span * 3 / 4;
    const RECT r{l, t, l + 1 + rnd(span / 6), t + 1 + rnd(span / 6)};
    const COLORREF colour = RGB(rnd(256), rnd(256), rnd(256));
    const BYTE alpha = static_cast<BYTE>(1 + rnd(255));
    for (cairo_surface_t* s : {ours, view}) {
      HDC dc = AnisotropicContext(s, wx, wy, vx, vy);
      ASSERT_NE(dc, nullptr);
      SetViewportOrgEx(dc, ox, oy, nullptr);
      if (clipped) IntersectClipRect(dc, std::min(clip.left, clip.right), std::min(clip.top, clip.bottom),
                                     std::max(clip.left, clip.right), std::max(clip.top, clip.bottom));
      EXPECT_EQ(gdi::alphaFillRect(dc, r, colour, alpha), 1);
      DeleteDC(dc);
    }
    cairo_surface_destroy(view);
    CompareImages(ours, theirs, round, differing);
    cairo_surface_destroy(ours);
    cairo_surface_destroy(theirs);
  }
  EXPECT_EQ(differing, 0);
}

// A translucent fill within a clip path (a caller's shape made the clip: polygons crossing
// themselves, two figures, ellipses, rectangles, turned over) is the renderer's own compositing
// of it, pixel for pixel and its smoothed edges too: whether the bounds hold the shape or cut it,
// a clip rectangle holds or cuts the bounds, the shape runs off the image, under either fill
// rule; against the same fill on a view of the image (which the renderer draws on itself).
TEST(GdiDraw, AlphaFillRectWithinAClipPathIsTheRenderersFillPixelForPixel) {
  constexpr int W = 83, H = 71;
  std::srand(419);
  auto rnd = [](int n) { return std::rand() % n; };
  int differing = 0, changed = 0;
  for (int round = 0; round < 400; ++round) {
    cairo_surface_t* ours = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cairo_surface_t* theirs = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    for (cairo_surface_t* s : {ours, theirs}) cairo_surface_flush(s);
    // White, or opaque and translucent content under it.
    const bool white = round % 3 != 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const unsigned a = white ? 255 : rnd(3) == 0 ? unsigned(rnd(256)) : 255;
        const uint32_t p = white ? 0xFFFFFFFFu
                                 : a << 24 | unsigned(rnd(int(a) + 1)) << 16 | unsigned(rnd(int(a) + 1)) << 8 |
                                       unsigned(rnd(int(a) + 1));
        for (cairo_surface_t* s : {ours, theirs})
          reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] = p;
      }
    for (cairo_surface_t* s : {ours, theirs}) cairo_surface_mark_dirty(s);
    cairo_surface_t* view = cairo_surface_create_for_rectangle(theirs, 0, 0, W, H);
    const int kind = round % 4;  // polygon, two polygons, ellipse, rectangle
    const int x = rnd(1200) - 100, y = rnd(1000) - 100;
    POINT poly[10];
    for (POINT& p : poly) p = POINT{x + rnd(700), y + rnd(700)};
    const RECT r{x, y, x + 50 + rnd(600), y + 50 + rnd(600)};
    // Bounds holding the shape, or cut by up to a third of it.
    RECT bounds{x, y, x + 700, y + 700};
    if (kind >= 2) bounds = r;
    if (rnd(3) == 0)
      bounds.left += rnd((bounds.right - bounds.left) / 3 + 1), bounds.bottom -= rnd((bounds.bottom - bounds.top) / 3 + 1);
    const int clipKind = rnd(3);  // none, holding, cutting
    const RECT clip = clipKind == 1 ? RECT{-2000, -2000, 3000, 3000} : RECT{x + rnd(300), y - 50, x + 900, y + 400 + rnd(300)};
    const bool turned = rnd(5) == 0, winding = rnd(2) == 0;
    const COLORREF colour = RGB(rnd(256), rnd(256), rnd(256));
    const BYTE alpha = static_cast<BYTE>(1 + rnd(255));
    for (cairo_surface_t* s : {ours, view}) {
      HDC dc = AnisotropicContext(s, 15, 15, 1, 1);
      ASSERT_NE(dc, nullptr);
      if (turned) {
        const XFORM turn{0.8f, 0.6f, -0.6f, 0.8f, 300.0f, -150.0f};
        SetGraphicsMode(dc, GM_ADVANCED);
        SetWorldTransform(dc, &turn);
      }
      if (clipKind) IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
      SetPolyFillMode(dc, winding ? WINDING : ALTERNATE);
      BeginPath(dc);
      if (kind == 0) Polygon(dc, poly, 7);
      else if (kind == 1) Polygon(dc, poly, 5), Polygon(dc, poly + 5, 5);
      else if (kind == 2) Ellipse(dc, r.left, r.top, r.right, r.bottom);
      else Rectangle(dc, r.left, r.top, r.right, r.bottom);
      EndPath(dc);
      SelectClipPath(dc, RGN_AND);
      EXPECT_EQ(gdi::alphaFillRect(dc, bounds, colour, alpha), 1);
      DeleteDC(dc);
    }
    cairo_surface_destroy(view);
    const int painted = CompareImages(ours, theirs, round, differing);
    if (white) changed += painted;
    cairo_surface_destroy(ours);
    cairo_surface_destroy(theirs);
  }
  EXPECT_EQ(differing, 0);
  // Most rounds fill something.
  EXPECT_GT(changed, 50 * W * H / 10);
}

// The pixels that differ between drawing on a white image of w x h pixels and on a view of
// another (which the renderer draws on itself), draw given a context of 15 logical units a pixel.
template <class Draw>
int DifferingFromTheRenderers(int w, int h, int round, Draw draw) {
  cairo_surface_t* ours = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_t* theirs = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  for (cairo_surface_t* s : {ours, theirs}) {
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  cairo_surface_t* view = cairo_surface_create_for_rectangle(theirs, 0, 0, w, h);
  for (cairo_surface_t* s : {ours, view}) {
    HDC dc = AnisotropicContext(s, 15, 15, 1, 1);
    if (!dc) {
      ADD_FAILURE() << "no context";
      break;
    }
    draw(dc);
    DeleteDC(dc);
  }
  cairo_surface_destroy(view);
  int differing = 0;
  CompareImages(ours, theirs, round, differing);
  cairo_surface_destroy(ours);
  cairo_surface_destroy(theirs);
  return differing;
}

// The same on the edges of a clip path: figures of one or two points or no area, points far
// beyond the renderer's reach, a shape wholly off the image or missing the bounds, an ellipse
// of a reversed box, a clip rectangle that leaves nothing, bounds running off the image.
TEST(GdiDraw, AlphaFillRectWithinDegenerateClipPathsIsTheRenderersFill) {
  struct Case {
    const char* name;
    std::vector<POINT> poly;  // pixels (an ellipse where none)
    RECT ellipse, clip, bounds;
  };
  const RECT all{0, 0, 40, 30};
  const Case cases[] = {
      {"one point", {{5, 5}}, {}, {}, all},
      {"two points", {{5, 5}, {30, 20}}, {}, {}, all},
      {"no area", {{5, 5}, {30, 5}, {30, 5}}, {}, {}, all},
      {"far out", {{-100000000, -5}, {100000000, 10}, {20, 100000000}}, {}, {}, all},
      {"beyond fixed point", {{-5000000, 3}, {5000000, 12}, {20, 9000000}}, {}, {}, all},
      {"off the image", {{100, 100}, {200, 100}, {150, 200}}, {}, {}, all},
      {"reversed ellipse", {}, {35, 25, 3, 2}, {}, all},
      {"empty clip", {{0, 0}, {40, 3}, {20, 30}}, {}, {10, 10, 10, 10}, all},
      {"bounds off the image", {{0, 0}, {40, 3}, {20, 30}}, {}, {}, {-10, -10, 50, 40}},
      {"bounds cut the shape", {{0, 0}, {40, 3}, {20, 30}}, {}, {}, {3, 4, 30, 20}},
      {"bounds miss the shape", {{0, 0}, {10, 3}, {5, 10}}, {}, {}, {20, 15, 38, 28}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto logical = [](RECT r) { return RECT{r.left * 15, r.top * 15, r.right * 15, r.bottom * 15}; };
    EXPECT_EQ(DifferingFromTheRenderers(40, 30, round++, [&](HDC dc) {
                if (c.clip.right || c.clip.left) {
                  const RECT k = logical(c.clip);
                  IntersectClipRect(dc, k.left, k.top, k.right, k.bottom);
                }
                BeginPath(dc);
                std::vector<POINT> p = c.poly;
                for (POINT& q : p) q.x *= 15, q.y *= 15;
                if (p.size() == 1) {
                  MoveToEx(dc, p[0].x, p[0].y, nullptr);
                  LineTo(dc, p[0].x, p[0].y);
                } else if (!p.empty()) {
                  Polygon(dc, p.data(), int(p.size()));
                } else {
                  const RECT e = logical(c.ellipse);
                  Ellipse(dc, e.left, e.top, e.right, e.bottom);
                }
                EndPath(dc);
                SelectClipPath(dc, RGN_AND);
                EXPECT_EQ(gdi::alphaFillRect(dc, logical(c.bounds), RGB(200, 30, 90), 128), 1);
              }),
              0);
  }
}

// And under a clip region of two rectangles, with a second clip path intersected or joined
// (the path a fill is made within is the last one only where the rest hold its bounds).
TEST(GdiDraw, AlphaFillRectWithinAClipPathAndARegionIsTheRenderersFill) {
  for (int variant = 0; variant < 6; ++variant) {
    SCOPED_TRACE(variant);
    EXPECT_EQ(DifferingFromTheRenderers(40, 30, variant, [&](HDC dc) {
                HRGN a = CreateRectRgn(0, 0, 30, 25), b = CreateRectRgn(33, 0, 40, 30);
                CombineRgn(a, a, b, RGN_OR);
                if (variant & 1) SelectClipRgn(dc, a);
                DeleteObject(obj(a));
                DeleteObject(obj(b));
                POINT first[3] = {{15, 15}, {600, 45}, {300, 450}};
                POINT second[3] = {{0, 300}, {600, 0}, {450, 450}};
                BeginPath(dc);
                Polygon(dc, first, 3);
                EndPath(dc);
                SelectClipPath(dc, RGN_AND);
                if (variant & 6) {
                  BeginPath(dc);
                  Polygon(dc, second, 3);
                  EndPath(dc);
                  SelectClipPath(dc, variant & 2 ? RGN_AND : RGN_OR);
                }
                gdi::alphaFillRect(dc, RECT{0, 0, 450, 375}, RGB(20, 130, 90), 77);
                gdi::alphaFillRect(dc, RECT{30, 30, 300, 300}, RGB(220, 10, 190), 200);
              }),
              0);
  }
}
