// Glyphs drawn from their kept coverage: a glyph drawn again is a copy of its first drawing,
// whole pixels away, and the first drawing is the smoothed fill of its outline.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_kept.h"
#include "gdi/gdi_region.h"
#include "white_surface.h"

namespace kept_glyph_test {

using gdi_test::WhiteSurface;

// An "o" with a stroke through it and a quadratic bowl below, in units of 1000 an em (y up):
// cubic and quadratic curves and lines, through the store's path or through cairo.
template <typename Pen>
void Draw(Pen& pen) {
  auto ring = [&pen](double cx, double cy, double rx, double ry, bool reverse) {
    constexpr double k = 0.5523;
    const double s = reverse ? -1 : 1;
    pen.moveTo(cx + rx, cy);
    pen.cubicTo(cx + rx, cy + s * k * ry, cx + k * rx, cy + s * ry, cx, cy + s * ry);
    pen.cubicTo(cx - k * rx, cy + s * ry, cx - rx, cy + s * k * ry, cx - rx, cy);
    pen.cubicTo(cx - rx, cy - s * k * ry, cx - k * rx, cy - s * ry, cx, cy - s * ry);
    pen.cubicTo(cx + k * rx, cy - s * ry, cx + rx, cy - s * k * ry, cx + rx, cy);
  };
  ring(300, 270, 260, 280, false);
  ring(300, 270, 170, 200, true);
  pen.moveTo(40, -20);
  pen.lineTo(110, -20);
  pen.lineTo(560, 620);
  pen.lineTo(490, 620);
  pen.moveTo(20, -60);
  pen.quadTo(300, -400, 580, -60);
  pen.quadTo(300, -160, 20, -60);
}

// The same figures into cairo's path (a quadratic as the cubic that draws it).
struct CairoPen {
  cairo_t* cr;
  double x = 0, y = 0;
  void moveTo(double px, double py) {
    cairo_close_path(cr);
    cairo_move_to(cr, x = px, y = py);
  }
  void lineTo(double px, double py) { cairo_line_to(cr, x = px, y = py); }
  void cubicTo(double x1, double y1, double x2, double y2, double px, double py) {
    cairo_curve_to(cr, x1, y1, x2, y2, x = px, y = py);
  }
  void quadTo(double cx, double cy, double px, double py) {
    cairo_curve_to(cr, x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y), px + 2.0 / 3 * (cx - px),
                   py + 2.0 / 3 * (cy - py), px, py);
    x = px, y = py;
  }
};

void Outline(gdi::GlyphPath& path) { Draw(path); }

// Font units to device pixels: an em of `px` pixels, turned by `degrees`, the origin at (x, y).
gdi::KeptGlyph Glyph(double px, double degrees, double x, double y) {
  gdi::KeptGlyph g;
  g.outline = 0x1234567, g.check = 0x89abcdef;
  const double k = px / 1000, a = degrees * M_PI / 180;
  g.toDevice = cairo_matrix_t{k * std::cos(a), -k * std::sin(a), k * std::sin(a), -k * std::cos(a), x, y};
  return g;
}

constexpr COLORREF kInk = 0x00803010;  // blue-ish
constexpr int kSide = 200;

struct Case {
  double px, degrees, fractionX, fractionY;
};
const Case kCases[] = {
    {9, 0, 0, 0},          {14, 0, 0.25, 0.5},  {31, 0, 37.0 / 64, 0.75},
    {9, 30, 0.5, 0.25},    {14, -75, 0.75, 0},  {31, 150, 5.0 / 64, 61.0 / 64},
};

TEST(KeptGlyph, DrawnAgainItIsItsFirstDrawingMovedByWholePixels) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.px << " px, " << c.degrees << " degrees");
    gdi::dropKeptDrawings();
    int outlines = 0;
    auto outline = [&outlines](gdi::GlyphPath& path) {
      ++outlines;
      Outline(path);
    };
    WhiteSurface first(kSide, kSide), again(kSide, kSide);
    ASSERT_TRUE(gdi::fillKeptGlyph(first.dc, Glyph(c.px, c.degrees, 60 + c.fractionX, 70 + c.fractionY), kInk, outline));
    EXPECT_EQ(outlines, 1);
    EXPECT_EQ(gdi::keptTotals().glyphs, 1u);
    ASSERT_TRUE(gdi::fillKeptGlyph(again.dc, Glyph(c.px, c.degrees, 97 + c.fractionX, 51 + c.fractionY), kInk, outline));
    EXPECT_EQ(outlines, 1) << "drawn again from its outline";
    EXPECT_EQ(gdi::keptTotals().glyphs, 1u);
    int inked = 0;
    for (int y = 0; y + 19 < kSide; ++y)
      for (int x = 0; x + 37 < kSide; ++x) {
        ASSERT_EQ(first.at(x, y + 19), again.at(x + 37, y)) << x << "," << y;
        inked += first.at(x, y + 19) != 0xFFFFFF;
      }
    EXPECT_GT(inked, int(c.px * c.px / 8));
  }
}

TEST(KeptGlyph, FirstDrawingIsTheSmoothedFillOfTheOutline) {
  // Against cairo's smoothed fill (its curves flattened finely) at the same origin: the two
  // rasterizers share out an edge pixel's coverage a little differently, nothing more.
  for (const Case& c : kCases)
    for (const double off : {0.0, 0.3 / gdi::kGlyphSteps}) {
      SCOPED_TRACE(testing::Message() << c.px << " px, " << c.degrees << " degrees, off " << off);
      gdi::dropKeptDrawings();
      WhiteSurface kept(kSide, kSide), filled(kSide, kSide);
      const gdi::KeptGlyph g = Glyph(c.px, c.degrees, 80 + c.fractionX + off, 90 + c.fractionY + off);
      ASSERT_TRUE(gdi::fillKeptGlyph(kept.dc, g, kInk, Outline));
      cairo_t* cr = cairo_create(filled.s);
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
      cairo_set_tolerance(cr, 0.01);
      cairo_set_matrix(cr, &g.toDevice);
      CairoPen pen{cr};
      Draw(pen);
      cairo_identity_matrix(cr);
      cairo_set_source_rgb(cr, (kInk & 0xFF) / 255.0, ((kInk >> 8) & 0xFF) / 255.0, (kInk >> 16) / 255.0);
      cairo_fill(cr);
      cairo_destroy(cr);
      double squares = 0, values = 0;
      int fullInk = 0, fullKept = 0;
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          const uint32_t a = kept.at(x, y), b = filled.at(x, y);
          if (a == 0xFFFFFF && b == 0xFFFFFF) continue;
          fullInk += b == kInk;
          fullKept += a == kInk && b == kInk;
          for (int shift = 0; shift < 24; shift += 8) {
            const double d = double((a >> shift) & 0xFF) - double((b >> shift) & 0xFF);
            squares += d * d;
            values += 1;
          }
        }
      ASSERT_GT(values, 0);
      const double psnr = squares == 0 ? 99 : 10 * std::log10(255.0 * 255 / (squares / values));
      EXPECT_GE(psnr, 24) << "over the inked pixels";
      // The same ink in the same place: its amount, and its centre to a twentieth of a pixel.
      double ink[2] = {}, cx[2] = {}, cy[2] = {};
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
          for (int k = 0; k < 2; ++k) {
            const double v = 255 - double((k ? filled : kept).at(x, y) >> 16);
            ink[k] += v, cx[k] += v * x, cy[k] += v * y;
          }
      EXPECT_NEAR(ink[0] / ink[1], 1, 0.07);
      EXPECT_NEAR(cx[0] / ink[0], cx[1] / ink[1], 0.05);
      EXPECT_NEAR(cy[0] / ink[0], cy[1] / ink[1], 0.05);
      // The pixels the fill covers whole, the coverage covers whole.
      EXPECT_GE(fullKept, fullInk * 95 / 100);
    }
}

// Nor is it rasterized into the store: a glyph out of view keeps nothing.
TEST(KeptGlyph, AGlyphTheClipCutsIsLeftToTheCaller) {
  gdi::dropKeptDrawings();
  WhiteSurface s(kSide, kSide);
  HRGN clip = CreateRectRgn(0, 0, 85, kSide);
  SelectClipRgn(s.dc, clip);
  DeleteObject(reinterpret_cast<HGDIOBJ>(clip));
  EXPECT_FALSE(gdi::fillKeptGlyph(s.dc, Glyph(31, 0, 80, 90), kInk, Outline));
  // Off the surface too.
  EXPECT_FALSE(gdi::fillKeptGlyph(s.dc, Glyph(31, 0, kSide - 5, 90), kInk, Outline));
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) ASSERT_EQ(s.at(x, y), 0xFFFFFFu);
  EXPECT_EQ(gdi::keptTotals().glyphs, 0u);
  // Inside the clip it is drawn.
  EXPECT_TRUE(gdi::fillKeptGlyph(s.dc, Glyph(31, 0, 20, 90), kInk, Outline));
  EXPECT_EQ(gdi::keptTotals().glyphs, 1u);
}

}  // namespace kept_glyph_test
