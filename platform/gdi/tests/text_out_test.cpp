// Text output, inversion, visibility and pen lines, read back from the
// surface's pixels. Ink positions are judged against the measuring calls.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_kept.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_region.h"
#include "gdi/gdi_text.h"
#include "white_surface.h"

namespace text_out_test {

namespace {

struct Surface : gdi_test::WhiteSurface {
  explicit Surface(int w = 200, int h = 120) : WhiteSurface(w, h) {}
  // Bounds of the pixels that differ from white; left > right when none.
  RECT ink() {
    RECT r{1 << 20, 1 << 20, -1, -1};
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (at(x, y) != 0xFFFFFF) {
          r.left = std::min<LONG>(r.left, x), r.right = std::max<LONG>(r.right, x + 1);
          r.top = std::min<LONG>(r.top, y), r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }
};

struct Font {
  Font(HDC dc, const char16_t* face, int height, int escapement = 0, DWORD quality = PROOF_QUALITY) : dc(dc) {
    f = CreateFontW(height, 0, escapement, escapement, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, quality, 0, face);
    old = SelectObject(dc, f);
  }
  ~Font() {
    SelectObject(dc, old);
    DeleteObject(f);
  }
  HDC dc;
  HFONT f;
  HGDIOBJ old;
};

// Pixels neither white nor the ink's black.
int greys(Surface& s) {
  int n = 0;
  for (int y = 0; y < cairo_image_surface_get_height(s.s); ++y)
    for (int x = 0; x < cairo_image_surface_get_width(s.s); ++x) n += s.at(x, y) != 0xFFFFFF && s.at(x, y) != 0;
  return n;
}

}  // namespace

// Glyphs are smoothed unless the font asks for NONANTIALIASED_QUALITY; a smoothed path
// fill covers the aliased one's pixels with grey edges, and a metafile keeps it as a fill.
TEST(GdiText, GlyphsAndSmoothedFillsAreAntialiased) {
  for (const DWORD quality : {DWORD(DEFAULT_QUALITY), DWORD(ANTIALIASED_QUALITY), DWORD(NONANTIALIASED_QUALITY)}) {
    SCOPED_TRACE(quality);
    Surface s;
    Font font(s.dc, u"DejaVu Sans", -40, 0, quality);
    SetBkMode(s.dc, TRANSPARENT);
    ASSERT_TRUE(TextOutW(s.dc, 20, 20, u"Ow", 2));
    EXPECT_GT(s.ink().right, s.ink().left);
    if (quality == NONANTIALIASED_QUALITY) EXPECT_EQ(greys(s), 0);
    else EXPECT_GT(greys(s), 40);
  }
  Surface aliased, smoothed;
  for (Surface* s : {&aliased, &smoothed}) {
    SelectObject(s->dc, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(BeginPath(s->dc));
    MoveToEx(s->dc, 100, 50, nullptr);
    for (int k = 1; k < 36; ++k)
      LineTo(s->dc, int(std::lround(60 + 40 * std::cos(k * M_PI / 18))),
             int(std::lround(50 + 30 * std::sin(k * M_PI / 18))));
    CloseFigure(s->dc);
    ASSERT_TRUE(EndPath(s->dc));
    ASSERT_TRUE(s == &aliased ? FillPath(s->dc) : gdi::fillPathSmoothed(s->dc));
  }
  EXPECT_EQ(greys(aliased), 0);
  EXPECT_GT(greys(smoothed), 100);
  const RECT a = aliased.ink(), b = smoothed.ink();
  EXPECT_NEAR(a.left, b.left, 1);
  EXPECT_NEAR(a.right, b.right, 1);
  EXPECT_NEAR(a.top, b.top, 1);
  EXPECT_NEAR(a.bottom, b.bottom, 1);
  EXPECT_EQ(smoothed.at(60, 50), 0u);

  HDC meta = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(BeginPath(meta));
  MoveToEx(meta, 0, 0, nullptr);
  LineTo(meta, 50, 10);
  LineTo(meta, 10, 50);
  CloseFigure(meta);
  ASSERT_TRUE(EndPath(meta));
  EXPECT_TRUE(gdi::fillPathSmoothed(meta));
  HENHMETAFILE emf = CloseEnhMetaFile(meta);
  ASSERT_NE(emf, nullptr);
  std::vector<uint8_t> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
  ASSERT_EQ(GetEnhMetaFileBits(emf, UINT(bytes.size()), bytes.data()), bytes.size());
  int fills = 0;
  for (size_t at = 0; at + 8 <= bytes.size();) {
    uint32_t type, size;
    std::memcpy(&type, &bytes[at], 4);
    std::memcpy(&size, &bytes[at + 4], 4);
    fills += type == EMR_FILLPATH;
    if (size < 8) break;
    at += size;
  }
  EXPECT_EQ(fills, 1);
  DeleteEnhMetaFile(emf);
}

// "Arial" reaches an installed face through the font service's aliases; the
// ink stands on the baseline and spans the measured extent.
TEST(GdiText, TextStandsOnTheBaselineWithinItsExtent) {
  Surface s;
  Font font(s.dc, u"Arial", -30);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(s.dc, &tm));
  SIZE ext{};
  ASSERT_TRUE(GetTextExtentPoint32W(s.dc, u"HHxH", 4, &ext));
  SetBkMode(s.dc, TRANSPARENT);
  SetTextAlign(s.dc, TA_BASELINE);
  ASSERT_TRUE(TextOutW(s.dc, 20, 60, u"HHxH", 4));
  const RECT ink = s.ink();
  EXPECT_EQ(ink.bottom, 60);  // H has no descender
  EXPECT_NEAR(ink.top, 60 - 0.72 * 30, 2);  // the cap height of a sans face
  EXPECT_GE(ink.left, 20);
  EXPECT_LE(ink.left, 24);
  EXPECT_LE(ink.right, 20 + ext.cx);
  EXPECT_GE(ink.right, 20 + ext.cx - 5);
}

TEST(GdiText, AlignmentMovesTheReferencePoint) {
  struct Case {
    UINT align;
    double dx, dy;  // the text's offset from its left-top placement, in extents and cells
  };
  const Case cases[] = {{TA_LEFT | TA_TOP, 0, 0},        {TA_CENTER | TA_TOP, -0.5, 0},
                        {TA_RIGHT | TA_TOP, -1, 0},      {TA_LEFT | TA_BOTTOM, 0, -1},
                        {TA_RIGHT | TA_BASELINE, -1, 0}};  // dy of the baseline case below
  RECT reference{};
  SIZE ext{};
  TEXTMETRICW tm{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    Surface s;
    Font font(s.dc, u"DejaVu Sans", -24);
    GetTextMetricsW(s.dc, &tm);
    GetTextExtentPoint32W(s.dc, u"Aq", 2, &ext);
    SetBkMode(s.dc, TRANSPARENT);
    EXPECT_EQ(SetTextAlign(s.dc, c.align), TA_LEFT | TA_TOP);
    EXPECT_EQ(GetTextAlign(s.dc), c.align);
    TextOutW(s.dc, 100, 60, u"Aq", 2);
    const RECT ink = s.ink();
    if (&c == &cases[0]) {
      reference = ink;
      continue;
    }
    const double dy = (c.align & TA_BASELINE) == TA_BASELINE ? -tm.tmAscent : c.dy * tm.tmHeight;
    EXPECT_NEAR(ink.left - reference.left, c.dx * ext.cx, 1);
    EXPECT_NEAR(ink.top - reference.top, dy, 1);
  }
}

TEST(GdiText, OpaqueBackgroundFillsTheCell) {
  Surface s;
  Font font(s.dc, u"DejaVu Sans", -20);
  TEXTMETRICW tm{};
  GetTextMetricsW(s.dc, &tm);
  SIZE ext{};
  GetTextExtentPoint32W(s.dc, u"ab", 2, &ext);
  SetBkColor(s.dc, RGB(0, 0, 255));
  SetTextColor(s.dc, RGB(255, 0, 0));
  EXPECT_EQ(GetBkMode(s.dc), OPAQUE);
  TextOutW(s.dc, 10, 10, u"ab", 2);
  EXPECT_EQ(s.at(11, 11), 0x0000FFu);                      // cell corner: background
  EXPECT_EQ(s.at(10 + ext.cx + 2, 12), 0xFFFFFFu);          // past the cell
  EXPECT_EQ(s.at(12, 10 + tm.tmHeight + 2), 0xFFFFFFu);
  const RECT ink = s.ink();
  EXPECT_NEAR(ink.right - ink.left, ext.cx, 1);
  EXPECT_NEAR(ink.bottom - ink.top, tm.tmHeight, 1);
  Surface t;
  Font f2(t.dc, u"DejaVu Sans", -20);
  SetBkMode(t.dc, TRANSPARENT);
  TextOutW(t.dc, 10, 10, u"ab", 2);
  EXPECT_EQ(t.at(11, 11), 0xFFFFFFu);
}

// Font values a damaged metafile gives. Glyphs too large for the rasteriser to size (from
// 0xFFFF pixels per em) are left out and the call still succeeds; the sanitizer build's run
// of this shows any font left behind. The most negative escapement turns the line like any.
TEST(GdiText, FontValuesOfADamagedFile) {
  for (int height : {-70000, -1000000}) {
    Surface s;
    Font font(s.dc, u"DejaVu Sans", height);
    SetBkMode(s.dc, TRANSPARENT);
    EXPECT_NE(TextOutW(s.dc, -100, -100, u"\u25A0", 1), 0) << height;
    const RECT ink = s.ink();
    EXPECT_GT(ink.left, ink.right) << height;
  }
  Surface s;
  Font font(s.dc, u"DejaVu Sans", -20, INT32_MIN);
  EXPECT_NE(TextOutW(s.dc, 100, 60, u"ab", 2), 0);
  const RECT ink = s.ink();
  EXPECT_LT(ink.left, ink.right);
}

// Escapement 2700 on an "@" face writes down the page: the full-width
// characters stand upright one em apart, the cell lying right of the reference
// line (the ascent side); the Latin letters lie on their side.
TEST(GdiText, VerticalFaceWritesDownThePage) {
  Surface s(120, 260);
  Font font(s.dc, u"@IPAexGothic", -40, 2700);
  SetBkMode(s.dc, TRANSPARENT);
  SetTextAlign(s.dc, TA_BASELINE);
  TextOutW(s.dc, 40, 10, u"漢字", 2);
  RECT ink = s.ink();
  EXPECT_GT(ink.bottom - ink.top, 70);  // two ems down
  EXPECT_LT(ink.right - ink.left, 42);
  EXPECT_GE(ink.left, 40 - 8);          // the descent side is narrow
  EXPECT_LE(ink.right, 40 + 40);
  EXPECT_GE(ink.top, 10 - 1);
  EXPECT_LE(ink.bottom, 10 + 80 + 1);

  Surface t(120, 260);
  Font latin(t.dc, u"@IPAexGothic", -40, 2700);
  SetBkMode(t.dc, TRANSPARENT);
  SetTextAlign(t.dc, TA_BASELINE);
  SIZE ext{};
  GetTextExtentPoint32W(t.dc, u"HHHH", 4, &ext);
  TextOutW(t.dc, 40, 10, u"HHHH", 4);
  ink = t.ink();
  // On its side: cap height across, the advance down, the caps right of the baseline.
  EXPECT_NEAR(ink.bottom - ink.top, ext.cx, 6);
  EXPECT_LT(ink.right - ink.left, 35);
  EXPECT_GE(ink.left, 40);
}

TEST(GdiText, WorldTurnCarriesTheText) {
  Surface a, b;
  for (HDC dc : {a.dc, b.dc}) SetBkMode(dc, TRANSPARENT);
  Font fa(a.dc, u"DejaVu Sans", -24);
  Font fb(b.dc, u"DejaVu Sans", -24);
  TextOutW(a.dc, 30, 30, u"Fg", 2);
  SetGraphicsMode(b.dc, GM_ADVANCED);
  const XFORM turn{-1, 0, 0, -1, 200, 120};
  ModifyWorldTransform(b.dc, &turn, MWT_LEFTMULTIPLY);
  TextOutW(b.dc, 200 - 30, 120 - 30, u"Fg", 2);  // the same point, turned
  const RECT ra = a.ink(), rb = b.ink();
  // Turned about the point: the ink lies up and left of it.
  EXPECT_NEAR(rb.right, 60 - ra.left, 1);
  EXPECT_NEAR(rb.bottom, 60 - ra.top, 1);
  EXPECT_NEAR(rb.left, 60 - ra.right, 1);
}

TEST(GdiText, DrawTextCentresOneLine) {
  Surface s;
  Font font(s.dc, u"DejaVu Sans", -16);
  SetBkMode(s.dc, TRANSPARENT);
  RECT calc{0, 0, 0, 0};
  const int h = DrawTextW(s.dc, u"Label", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
  TEXTMETRICW tm{};
  GetTextMetricsW(s.dc, &tm);
  EXPECT_EQ(h, tm.tmHeight);
  EXPECT_EQ(s.ink().right, -1);  // measuring draws nothing
  RECT box{20, 20, 180, 100};
  DrawTextW(s.dc, u"Label", -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  const RECT ink = s.ink();
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 2);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 60, 4);
  // Clipped to the rectangle.
  Surface t;
  Font f2(t.dc, u"DejaVu Sans", -16);
  RECT narrow{20, 20, 40, 100};
  SetBkMode(t.dc, TRANSPARENT);
  DrawTextW(t.dc, u"A long label", -1, &narrow, DT_SINGLELINE | DT_VCENTER);
  EXPECT_LE(t.ink().right, 40);
}

TEST(GdiDraw, InvertRectTurnsColoursOverAndBack) {
  Surface s(40, 40);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT all{0, 0, 40, 40};
  FillRect(s.dc, &all, red);
  const RECT r{5, 5, 15, 15};
  ASSERT_TRUE(InvertRect(s.dc, &r));
  EXPECT_EQ(s.at(5, 5), 0x00FFFFu);
  EXPECT_EQ(s.at(14, 14), 0x00FFFFu);
  EXPECT_EQ(s.at(15, 15), 0xFF0000u);
  IntersectClipRect(s.dc, 0, 0, 10, 40);
  InvertRect(s.dc, &r);
  EXPECT_EQ(s.at(6, 6), 0xFF0000u);   // inverted back inside the clip
  EXPECT_EQ(s.at(12, 6), 0x00FFFFu);  // left alone outside it
  DeleteObject(reinterpret_cast<HGDIOBJ>(red));
}

TEST(GdiDraw, RectVisibleFollowsClipAndSurface) {
  Surface s(100, 100);
  const RECT inside{10, 10, 20, 20}, outside{150, 10, 160, 20}, empty{10, 10, 10, 20};
  EXPECT_TRUE(RectVisible(s.dc, &inside));
  EXPECT_FALSE(RectVisible(s.dc, &outside));
  EXPECT_FALSE(RectVisible(s.dc, &empty));
  SaveDC(s.dc);
  IntersectClipRect(s.dc, 50, 50, 90, 90);
  EXPECT_FALSE(RectVisible(s.dc, &inside));
  const RECT overlap{40, 40, 51, 51};
  EXPECT_TRUE(RectVisible(s.dc, &overlap));
  RestoreDC(s.dc, -1);
  EXPECT_TRUE(RectVisible(s.dc, &inside));
  // Logical units go through the mapping.
  SetMapMode(s.dc, MM_TWIPS);
  const RECT far{0, 0, 1440 * 3, -1440 * 3};
  const RECT beyond{1440 * 2, -1440 * 2, 1440 * 3, -1440 * 3};
  EXPECT_TRUE(RectVisible(s.dc, &far));
  EXPECT_FALSE(RectVisible(s.dc, &beyond));
}

TEST(GdiDraw, LineToDrawsWithThePenOutsideAPath) {
  Surface s(40, 40);
  MoveToEx(s.dc, 5, 10, nullptr);
  LineTo(s.dc, 30, 10);
  EXPECT_EQ(s.ink().right, -1);  // no pen selected: nothing
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(s.dc, reinterpret_cast<HGDIOBJ>(pen));
  MoveToEx(s.dc, 5, 10, nullptr);
  LineTo(s.dc, 30, 10);
  EXPECT_EQ(s.at(15, 10), 0x0000FFu);
  EXPECT_EQ(s.at(15, 12), 0xFFFFFFu);
  POINT at{};
  GetCurrentPositionEx(s.dc, &at);
  EXPECT_EQ(at.x, 30);
  SelectObject(s.dc, GetStockObject(NULL_PEN));
  LineTo(s.dc, 30, 30);
  EXPECT_EQ(s.at(30, 20), 0xFFFFFFu);
  SelectObject(s.dc, GetStockObject(BLACK_PEN));
  LineTo(s.dc, 5, 30);
  EXPECT_EQ(s.at(15, 30), 0x000000u);
  SelectObject(s.dc, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));  // stock objects stay
  EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), OBJ_BRUSH);
  // A context reports its own kind, read from the context rather than as an object.
  EXPECT_EQ(GetObjectType(s.dc), OBJ_DC);  // over a caller's surface
  HDC memory = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetObjectType(memory), OBJ_MEMDC);
  DeleteDC(memory);
  EXPECT_EQ(GetObjectType(static_cast<HDC>(nullptr)), 0u);
}

TEST(GdiText, ExtTextOutAdvancesGlyphIdsAndRectangles) {
  // Advances given per unit spread the glyphs; a surrogate pair's sits on its first unit.
  Surface a(300, 80);
  Font fa(a.dc, u"DejaVu Sans", -20);
  SetBkMode(a.dc, TRANSPARENT);
  const int dx[3] = {60, 60, 60};
  ASSERT_TRUE(ExtTextOutW(a.dc, 10, 10, 0, nullptr, u"III", 3, dx));
  RECT ink = a.ink();
  SIZE one{};
  GetTextExtentPoint32W(a.dc, u"I", 1, &one);
  EXPECT_NEAR(ink.right - ink.left, 120 + (one.cx - 2 * 2), 6);

  // Glyph ids draw what the characters draw.
  Surface b(300, 80), c(300, 80);
  Font fb(b.dc, u"DejaVu Sans", -20);
  Font fc(c.dc, u"DejaVu Sans", -20);
  WORD ids[2] = {};
  ASSERT_EQ(GetGlyphIndicesW(b.dc, u"Ag", 2, ids, 0), 2u);
  const char16_t asText[2] = {char16_t(ids[0]), char16_t(ids[1])};
  SetBkMode(b.dc, TRANSPARENT);
  SetBkMode(c.dc, TRANSPARENT);
  ExtTextOutW(b.dc, 10, 10, ETO_GLYPH_INDEX, nullptr, asText, 2, nullptr);
  TextOutW(c.dc, 10, 10, u"Ag", 2);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 300; ++x) ASSERT_EQ(b.at(x, y), c.at(x, y)) << x << "," << y;

  // The opaque rectangle takes the background colour; the clipped one keeps the text inside.
  Surface d(300, 80);
  Font fd(d.dc, u"DejaVu Sans", -20);
  SetBkMode(d.dc, TRANSPARENT);
  SetBkColor(d.dc, RGB(0, 255, 0));
  const RECT box{5, 5, 40, 60};
  ExtTextOutW(d.dc, 10, 10, ETO_OPAQUE | ETO_CLIPPED, &box, u"WWWWWW", 6, nullptr);
  EXPECT_EQ(d.at(6, 58), 0x00FF00u);
  EXPECT_EQ(d.at(45, 20), 0xFFFFFFu);
  ink = d.ink();
  EXPECT_EQ(ink.left, 5);
  EXPECT_EQ(ink.right, 40);
}

// With the y axis pointing up (as in the metric mapping modes) text still
// stands upright, below a top-aligned reference point.
TEST(GdiText, UprightInAYUpMappingMode) {
  RECT expected{}, got{};
  for (bool yUp : {false, true}) {
    Surface s;
    if (yUp) {
      SetMapMode(s.dc, MM_ANISOTROPIC);
      SetWindowExtEx(s.dc, 1, -1, nullptr);
      SetViewportExtEx(s.dc, 1, 1, nullptr);
      SetViewportOrgEx(s.dc, 0, 120, nullptr);
    }
    Font font(s.dc, u"DejaVu Sans", -24);
    SetBkMode(s.dc, TRANSPARENT);
    SetTextAlign(s.dc, TA_LEFT | TA_TOP);
    TextOutW(s.dc, 20, yUp ? 100 : 20, u"Aq", 2);  // both at device (20, 20)
    (yUp ? got : expected) = s.ink();
  }
  ASSERT_LT(expected.left, expected.right);
  EXPECT_GE(expected.top, 20);
  EXPECT_NEAR(got.left, expected.left, 1);
  EXPECT_NEAR(got.right, expected.right, 1);
  EXPECT_NEAR(got.top, expected.top, 1);
  EXPECT_NEAR(got.bottom, expected.bottom, 1);
}

// The escapement turns with the coordinate system: 900 where y points up
// writes down the device, as 2700 where it points down, the full-width
// characters of an "@" face upright and the Latin ones on their side alike.
TEST(GdiText, EscapementTurnsWithAYUpMapping) {
  for (const char16_t* text : {u"漢字", u"Hq"}) {
    SCOPED_TRACE(static_cast<int>(text[0]));
    RECT expected{}, got{};
    for (bool yUp : {false, true}) {
      Surface s(120, 260);
      if (yUp) {
        SetMapMode(s.dc, MM_ANISOTROPIC);
        SetWindowExtEx(s.dc, 1, -1, nullptr);
        SetViewportExtEx(s.dc, 1, 1, nullptr);
        SetViewportOrgEx(s.dc, 0, 260, nullptr);
      }
      Font font(s.dc, u"@IPAexGothic", -40, yUp ? 900 : 2700);
      SetBkMode(s.dc, TRANSPARENT);
      SetTextAlign(s.dc, TA_BASELINE);
      TextOutW(s.dc, 40, yUp ? 250 : 10, text, 2);  // both at device (40, 10)
      (yUp ? got : expected) = s.ink();
    }
    ASSERT_LT(expected.left, expected.right);
    EXPECT_GT(expected.bottom - expected.top, 40);  // down the page
    EXPECT_NEAR(got.left, expected.left, 1);
    EXPECT_NEAR(got.right, expected.right, 1);
    EXPECT_NEAR(got.top, expected.top, 1);
    EXPECT_NEAR(got.bottom, expected.bottom, 1);
  }
}

}  // namespace text_out_test

namespace text_out_test {

namespace {

// One character a text at twips positions, the way a text pane draws its glyphs.
struct Placed {
  int x;
  const char16_t* text;
};
const std::vector<Placed> kPlain = {{37, u"A"},  {151, u"y"}, {263, u"\u65E5"}, {414, u"f"},
                                   {533, u"\U0001D400"}, {823, u"g"}, {979, u" "}, {1033, u"W"}};
// Characters the face has, each drawn from it: the texts go to cairo at once.
const std::vector<Placed> kLatin = {{37, u"A"},  {151, u"y"}, {263, u"j"},  {414, u"f"}, {533, u"W"},
                                   {700, u"g"},  {823, u"Q"}, {979, u" "}, {1033, u"T"}, {1190, u"p"}};
// With a text of two characters and one that is shaped.
const std::vector<Placed> kMixed = {{37, u"A"}, {151, u"\u0628"}, {263, u"gh"}, {414, u"W"}};

void drawPlaced(HDC dc, bool together, int y, const std::vector<Placed>& placed = kPlain) {
  std::vector<POLYTEXTW> texts;
  for (const Placed& p : placed) {
    POLYTEXTW t;
    t.x = p.x;
    t.y = y;
    t.lpstr = p.text;
    t.n = UINT(std::char_traits<char16_t>::length(p.text));
    if (together) texts.push_back(t);
    else ASSERT_TRUE(TextOutW(dc, t.x, t.y, t.lpstr, int(t.n)));
  }
  if (together) { ASSERT_TRUE(PolyTextOutW(dc, texts.data(), int(texts.size()))); }
}

// The edit box's mapping: twips at 96 dpi, then its zoom.
void mapTwips(HDC dc, float zoom) {
  SetGraphicsMode(dc, GM_ADVANCED);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1440, 1440, nullptr);
  SetViewportExtEx(dc, 96, 96, nullptr);
  const XFORM x{zoom, 0, 0, zoom, 0, 0};
  ModifyWorldTransform(dc, &x, MWT_LEFTMULTIPLY);
}

}  // namespace

// Several texts at once draw the pixels of each drawn alone, whether they go to cairo
// together (one plain character each, the clip applied or not) or one by one (a text
// of two characters, one that is shaped, a vertical face, an opaque background).
TEST(GdiText, PolyTextDrawsAsEachTextAlone) {
  struct Case {
    const char* name;
    float zoom;
    int escapement;
    int bkMode;
    RECT clip;  // device pixels; empty: none
    const std::vector<Placed>& texts;
    // A text box's clip (twips, off the pixel grid at an odd zoom) within the region: texts
    // wholly outside it, texts it cuts and texts inside it; empty: none.
    RECT box = {0, 0, 0, 0};
  } cases[] = {
      {"zoomed", 1.5f, 0, TRANSPARENT, {0, 0, 0, 0}, kPlain},
      {"unzoomed, clipped through glyphs", 1.0f, 0, TRANSPARENT, {9, 4, 61, 30}, kPlain},
      {"odd zoom", 1.37f, 0, TRANSPARENT, {0, 0, 0, 0}, kPlain},
      {"mixed texts", 1.5f, 0, TRANSPARENT, {0, 0, 0, 0}, kMixed},
      {"vertical face", 1.5f, 2700, TRANSPARENT, {0, 0, 0, 0}, kPlain},
      {"opaque background", 1.5f, 0, OPAQUE, {0, 0, 0, 0}, kPlain},
      {"the face's own characters", 1.37f, 0, TRANSPARENT, {0, 0, 0, 0}, kLatin},
      {"the face's own, clipped through glyphs", 1.0f, 0, TRANSPARENT, {9, 4, 61, 30}, kLatin},
      {"a box's clip in a region", 1.37f, 0, TRANSPARENT, {3, 2, 130, 58}, kLatin, {181, 137, 869, 447}},
      {"a box's clip, no region", 1.37f, 0, TRANSPARENT, {0, 0, 0, 0}, kLatin, {307, 221, 1000, 431}},
      {"a box's clip, some glyphs beside it", 1.0f, 0, TRANSPARENT, {0, 0, 0, 0}, kLatin, {402, 0, 1000, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface alone(140, 60), together(140, 60);
    for (Surface* s : {&alone, &together}) {
      mapTwips(s->dc, c.zoom);
      if (c.clip.right > c.clip.left) {
        HRGN r = CreateRectRgn(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
        SelectClipRgn(s->dc, r);
        DeleteObject(reinterpret_cast<HGDIOBJ>(r));
      }
      if (c.box.right > c.box.left) {
        IntersectClipRect(s->dc, 0, 0, 2000, 900);
        IntersectClipRect(s->dc, c.box.left, c.box.top, c.box.right, c.box.bottom);
      }
    }
    Font a(alone.dc, u"DejaVu Sans", -300, c.escapement), b(together.dc, u"DejaVu Sans", -300, c.escapement);
    for (Surface* s : {&alone, &together}) {
      SetBkMode(s->dc, c.bkMode);
      SetBkColor(s->dc, RGB(200, 220, 255));
      SetTextAlign(s->dc, TA_BASELINE);
      SetTextColor(s->dc, RGB(30, 90, 160));
    }
    drawPlaced(alone.dc, false, 420, c.texts);
    drawPlaced(together.dc, true, 420, c.texts);
    int ink = 0, differ = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 140; ++x) {
        ink += alone.at(x, y) != 0xFFFFFF;
        differ += alone.at(x, y) != together.at(x, y);
      }
    EXPECT_GT(ink, 100);
    EXPECT_EQ(differ, 0);
  }
}

// Text on the window's image takes its glyphs from the drawing store, pixel for pixel as cairo
// draws them on an image it offsets by a pixel (where the store never serves): in each face and
// size, unclipped or within a region, and drawn again from the kept coverages. Glyphs that meet
// and a region that cuts through a glyph leave the text to cairo.
TEST(GdiText, GlyphsFromTheStoreAreCairosPixels) {
  constexpr int kWide = 400;
  struct Case {
    const char16_t* face;
    float zoom;
    const char16_t* text;
    RECT clip;  // device pixels; empty: none
    bool fromStore;
  } cases[] = {
      {u"DejaVu Sans", 1.37f, u"A  y  j  f  W  Q  g", {0, 0, 0, 0}, true},
      {u"DejaVu Sans", 1.37f, u"Ayjf WQg", {0, 0, 0, 0}, false},
      {u"DejaVu Sans", 1.0f, u"A  y  j  f  W  Q  g", {9, 4, 61, 30}, false},
      {u"IPAGothic", 1.5f, u"\u6F22  \u3042  A  g", {0, 0, 0, 0}, true},
      {u"IPAexMincho", 0.8f, u"\u6F22 \u5B57 \u304B \u306A", {1, 1, 150, 60}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(&c - cases));
    gdi::dropKeptDrawings();
    Surface kept(kWide, 70);
    // The same drawing one pixel right and down, through cairo's own glyphs.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWide + 1, 71);
    cairo_surface_set_device_offset(s, 1, 1);
    cairo_t* white = cairo_create(s);
    cairo_set_source_rgb(white, 1, 1, 1);
    cairo_paint(white);
    cairo_destroy(white);
    HDC offset = gdi::createContextForSurface(s, 96);
    for (HDC dc : {kept.dc, offset}) {
      mapTwips(dc, c.zoom);
      if (c.clip.right > c.clip.left) {
        HRGN r = CreateRectRgn(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
        SelectClipRgn(dc, r);
        DeleteObject(reinterpret_cast<HGDIOBJ>(r));
      }
      SetBkMode(dc, TRANSPARENT);
      SetTextAlign(dc, TA_BASELINE);
      SetTextColor(dc, RGB(32, 64, 128));
    }
    const int n = int(std::char_traits<char16_t>::length(c.text));
    {
      Font a(kept.dc, c.face, -300), b(offset, c.face, -300);
      ASSERT_TRUE(TextOutW(kept.dc, 37, 420, c.text, n));
      ASSERT_TRUE(TextOutW(offset, 37, 420, c.text, n));
    }
    cairo_surface_flush(s);
    const auto offsetAt = [&](int x, int y) {
      const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                          (y + 1) * cairo_image_surface_get_stride(s));
      return row[x + 1] & 0xFFFFFF;
    };
    int ink = 0, differ = 0;
    std::vector<uint32_t> first;
    for (int y = 0; y < 70; ++y)
      for (int x = 0; x < kWide; ++x) {
        ink += kept.at(x, y) != 0xFFFFFF;
        differ += kept.at(x, y) != offsetAt(x, y);
        first.push_back(kept.at(x, y));
      }
    EXPECT_GT(ink, 100);
    EXPECT_EQ(differ, 0);
    // Again on a white image, from what the store kept.
    const size_t glyphs = gdi::keptTotals().glyphs;
    if (c.fromStore) {
      EXPECT_GT(glyphs, 3u);
    }
    Surface again(kWide, 70);
    mapTwips(again.dc, c.zoom);
    if (c.clip.right > c.clip.left) {
      HRGN r = CreateRectRgn(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
      SelectClipRgn(again.dc, r);
      DeleteObject(reinterpret_cast<HGDIOBJ>(r));
    }
    SetBkMode(again.dc, TRANSPARENT);
    SetTextAlign(again.dc, TA_BASELINE);
    SetTextColor(again.dc, RGB(32, 64, 128));
    {
      Font a(again.dc, c.face, -300);
      ASSERT_TRUE(TextOutW(again.dc, 37, 420, c.text, n));
    }
    EXPECT_EQ(gdi::keptTotals().glyphs, glyphs);
    int changed = 0;
    for (int y = 0; y < 70; ++y)
      for (int x = 0; x < kWide; ++x) changed += again.at(x, y) != first[size_t(y * kWide + x)];
    EXPECT_EQ(changed, 0);
    DeleteDC(offset);
    cairo_surface_destroy(s);
  }
}

// A clip of a region's rectangle and rectangles off the pixel grid is set as their common box,
// which cairo takes as it takes them one after another: the same pixels.
TEST(GdiText, ClipOfRectanglesIsTheirCommonBox) {
  const float zoom = 1.37f;
  const double k = 96.0 / 1440.0 * zoom;
  struct Case {
    const char* name;
    RECT region;              // device pixels; empty: none
    std::vector<RECT> rects;  // twips
    bool empty = false;       // they have nothing in common
  } cases[] = {
      {"region and two rectangles", {3, 2, 97, 51}, {{0, 0, 2000, 900}, {181, 137, 869, 447}}},
      {"two rectangles", {0, 0, 0, 0}, {{41, 29, 1013, 611}, {307, 221, 1000, 431}}},
      {"rectangles apart", {3, 2, 97, 51}, {{41, 29, 300, 300}, {307, 221, 1000, 431}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface gdiSide(110, 60), cairoSide(110, 60);
    mapTwips(gdiSide.dc, zoom);
    if (c.region.right > c.region.left) {
      HRGN r = CreateRectRgn(c.region.left, c.region.top, c.region.right, c.region.bottom);
      SelectClipRgn(gdiSide.dc, r);
      DeleteObject(reinterpret_cast<HGDIOBJ>(r));
    }
    for (const RECT& r : c.rects) IntersectClipRect(gdiSide.dc, r.left, r.top, r.right, r.bottom);
    cairo_t* cr = cairo_create(gdiSide.s);
    ASSERT_TRUE(gdi::applyContextClip(gdiSide.dc, cr));
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.7);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The same clips set one after another.
    cr = cairo_create(cairoSide.s);
    if (c.region.right > c.region.left) {
      cairo_rectangle(cr, c.region.left, c.region.top, c.region.right - c.region.left, c.region.bottom - c.region.top);
      cairo_clip(cr);
    }
    for (const RECT& r : c.rects) {
      cairo_move_to(cr, r.left * k, r.top * k);
      cairo_line_to(cr, r.right * k, r.top * k);
      cairo_line_to(cr, r.right * k, r.bottom * k);
      cairo_line_to(cr, r.left * k, r.bottom * k);
      cairo_close_path(cr);
      cairo_clip(cr);
    }
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.7);
    cairo_paint(cr);
    cairo_destroy(cr);
    int differ = 0, partly = 0, painted = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 110; ++x) {
        differ += gdiSide.at(x, y) != cairoSide.at(x, y);
        painted += cairoSide.at(x, y) != 0xFFFFFF;
        partly += cairoSide.at(x, y) != 0xFFFFFF && cairoSide.at(x, y) != gdiSide.at(55, 30);
      }
    EXPECT_EQ(differ, 0);
    if (!c.empty) {
      EXPECT_GT(painted, 100);
      EXPECT_GT(partly, 10) << "the edges fall inside pixels";
    } else {
      EXPECT_EQ(painted, 0);
    }
  }
}

// A metafile records each text as its own output.
TEST(GdiText, PolyTextIntoAMetafileRecordsEachText) {
  const RECT frame{0, 0, 5000, 2000};
  std::vector<BYTE> bytes[2];
  for (int together = 0; together < 2; ++together) {
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    ASSERT_NE(dc, nullptr);
    {
      Font f(dc, u"DejaVu Sans", -300);
      SetBkMode(dc, TRANSPARENT);
      SetTextAlign(dc, TA_BASELINE);
      drawPlaced(dc, together != 0, 420);
      drawPlaced(dc, together != 0, 840, kMixed);
    }
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    ASSERT_NE(emf, nullptr);
    bytes[together].resize(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(bytes[together].size()), bytes[together].data());
    DeleteEnhMetaFile(emf);
  }
  EXPECT_GT(bytes[0].size(), 200u);
  EXPECT_EQ(bytes[0], bytes[1]);
}

}  // namespace text_out_test
