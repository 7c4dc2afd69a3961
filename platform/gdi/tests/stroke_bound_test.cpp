// The work a stroke asks of cairo, as StrokeWork counts it, against cairo's own flattening and
// against the size of the surface it is drawn on.
#include <gtest/gtest.h>

#include <cmath>

#include <cairo.h>

#include "gdi/gdi_cairo.h"

namespace gdi_stroke_bound_test {

// A context on an image surface of that size (its clip), with a pen of that width.
struct Context {
  Context(int width, int height, double pen) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cr = cairo_create(surface);
    cairo_set_line_width(cr, pen);
  }
  ~Context() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  cairo_surface_t* surface;
  cairo_t* cr;
};

// Pieces cairo flattens a path into.
int flatPieces(cairo_t* cr) {
  cairo_path_t* p = cairo_copy_path_flat(cr);
  int n = 0;
  for (int i = 0; i < p->num_data; i += p->data[i].header.length) n += p->data[i].header.type == CAIRO_PATH_LINE_TO;
  cairo_path_destroy(p);
  return n;
}

TEST(StrokeWork, CurvesCostWhatCairoFlattensThemInto) {
  // Quarter circles from ten pixels to millions: the estimate follows cairo's own pieces
  // (their square root of the radius), never below them and within a small factor.
  for (double radius : {10.0, 1e3, 1e5, 4e6}) {
    SCOPED_TRACE(radius);
    Context c(64, 48, 1);
    const double k = 0.5522847498 * radius;
    // Centred so that the arc passes through the surface.
    const double cx = 32 - radius * M_SQRT1_2, cy = 24 - radius * M_SQRT1_2;
    cairo_move_to(c.cr, cx + radius, cy);
    cairo_curve_to(c.cr, cx + radius, cy + k, cx + k, cy + radius, cx, cy + radius);
    const int pieces = flatPieces(c.cr);
    gdi::StrokeWork work(c.cr);
    work.moveTo(cx + radius, cy);
    work.curveTo(cx + radius, cy + k, cx + k, cy + radius, cx, cy + radius);
    EXPECT_FALSE(work.outOfRange());
    // Two edges a piece and two a join between pieces, plus the caps.
    EXPECT_GE(work.work(false), 4.0 * pieces);
    EXPECT_LE(work.work(false), 16.0 * pieces + 16);
  }
}

TEST(StrokeWork, OnlyWhatThePenCanReachOnTheClipCounts) {
  // The same dashed zigzag with round caps, on the surface and far beside it; then on a clip
  // of a few pixels. Dashes and caps count only within the pen's reach of the clip.
  auto zigzag = [](gdi::StrokeWork& w, double dx) {
    w.moveTo(dx, 0);
    for (int i = 1; i <= 1000; ++i) w.lineTo(dx + (i % 2 ? 60 : 2), i * 0.04);
  };
  Context c(64, 48, 2);
  cairo_set_line_cap(c.cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(c.cr, CAIRO_LINE_JOIN_BEVEL);
  gdi::StrokeWork on(c.cr, 2, 2), beside(c.cr, 2, 2);
  zigzag(on, 0);
  zigzag(beside, 5000);
  EXPECT_GT(on.work(true), 20 * on.work(false));  // 29,000 dashes with their caps
  EXPECT_EQ(beside.work(true), beside.work(false));
  EXPECT_LT(beside.work(false), 1000);  // walked, never drawn
  // A clip of 2 x 2 pixels meets a tenth of the segments, each over a few pixels.
  cairo_rectangle(c.cr, 28, 0, 2, 2);
  cairo_clip(c.cr);
  gdi::StrokeWork corner(c.cr, 2, 2);
  zigzag(corner, 0);
  EXPECT_LT(corner.work(true), on.work(true) / 50);
}

TEST(StrokeWork, TheAllowanceGrowsWithTheSurface) {
  // A dashed line of 20,000 dashes: dashed on a 640 x 480 surface, drawn whole on 64 x 48,
  // as the pixels it can cover there hold far fewer.
  struct Case {
    int width, height;
    bool dashed;
  };
  const Case kCases[] = {{64, 48, false}, {640, 480, true}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.width);
    Context c(k.width, k.height, 1);
    gdi::StrokeWork work(c.cr, 2, 2);
    work.moveTo(0, 0);
    for (int i = 1; i <= 1000; ++i) work.lineTo(i % 2 ? 40 : 0, 0.04 * i);
    EXPECT_TRUE(work.fits());
    EXPECT_EQ(work.dashesFit(), k.dashed);
    EXPECT_GE(work.allowance(), 16.0 * k.width * k.height);
  }
  // Round caps of a pen 10^5 pixels wide on each of 10,000 short figures: more than a 64 x 48
  // surface can show (50 million edges), within what 2,000 x 1,500 pixels allow.
  for (int width : {64, 2000}) {
    Context c(width, width * 3 / 4, 1e5);
    cairo_set_line_cap(c.cr, CAIRO_LINE_CAP_ROUND);
    gdi::StrokeWork work(c.cr);
    for (int i = 0; i < 10000; ++i) {
      work.moveTo(i % 60, 10);
      work.lineTo(i % 60, 11);
    }
    EXPECT_EQ(work.fits(), width == 2000) << width;
  }
}

TEST(StrokeWork, PointsPastTheFixedPointRangeAreOutOfRange) {
  // Cairo keeps device coordinates in 24.8 fixed point: 8,388,608 pixels and beyond wrap,
  // whether at an end or at a curve's control point.
  struct Case {
    double scale, x;
    bool curve, out;
  };
  const Case kCases[] = {{1, 8e6, false, false},  {1, -8.4e6, false, true}, {1e8, 0.05, false, false},
                         {1e8, 0.1, false, true}, {1, NAN, false, true},     {1, 9e6, true, true}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.x);
    Context c(64, 48, 1);
    cairo_scale(c.cr, k.scale, k.scale);
    gdi::StrokeWork work(c.cr);
    work.moveTo(0, 0);
    if (k.curve) work.curveTo(k.x, 0, 0, 0, 0, 0);
    else work.lineTo(k.x, 0);
    EXPECT_EQ(work.outOfRange(), k.out);
    EXPECT_EQ(work.fits(), !k.out);
  }
}

TEST(StrokeWork, DashesAreWalkedAMillionAtMost) {
  // Off the surface dashes cost no edges, but cairo still steps through each of them.
  Context c(64, 48, 1);
  gdi::StrokeWork work(c.cr, 1e-3, 2);
  work.moveTo(-1000, -1000);
  work.lineTo(-1000, -100);
  EXPECT_TRUE(work.fits());
  EXPECT_FALSE(work.dashesFit());  // 1.8 million pieces
}

TEST(StrokeWork, DashesAreMeasuredAsCairoMeasuresThem) {
  // Cairo walks dashes along its fixed-point device path taken back to user space. Under a
  // nearly singular matrix a 512th of a pixel there is some 10^27 units: each of these curves,
  // dashed, runs cairo out of memory after 900 MB of edges. The first's control points fall
  // between the 256ths of a pixel that cairo rounds to; the second's lie on them and on one
  // line, but halving them as cairo flattens the curve puts points off it. An inverse past the
  // double range takes cairo into an endless walk. Under a shear the same curves measure their
  // own length, under a period.
  struct Case {
    double xx, yx, y1, y2, y3;
    bool dashed;
  };
  const Case kCases[] = {{1e-30, 1e-30, 20.001, -5, 10, false},
                         {1e-30, 1e-30, 333, -777, 1, false},
                         {1e-310, 1e-310, 333, -777, 1, false},
                         {0, 1, 20.001, -5, 10, true},
                         {0, 1, 333, -777, 1, true}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.y1);
    SCOPED_TRACE(k.xx);
    Context c(64, 48, 8915);
    const cairo_matrix_t m = {k.xx, k.yx, 2, 1, 20, 10};
    cairo_set_matrix(c.cr, &m);
    gdi::StrokeWork work(c.cr, 2 * 8915, 2);
    work.moveTo(0, 0);
    work.curveTo(0, k.y1, 0, k.y2, 0, k.y3);
    EXPECT_TRUE(work.fits());
    EXPECT_EQ(work.dashesFit(), k.dashed);
  }
}

}  // namespace gdi_stroke_bound_test
