// 10,000 mixed shapes (rectangles, ellipses, polygons, poly-lines and Bezier
// curves; opaque and translucent fills, solid, dotted and dashed outlines of
// several widths) drawn through the screen canvas onto a 1700 x 2200 pixel
// surface (a letter page at 200 dpi), and the same paths drawn by plain cairo
// calls onto a surface of the same size, without antialiasing on both sides but
// for the translucent fills: the canvas fills those through the path as a clip,
// which takes the context's smoothing, so cairo fills them smoothed too.
// The two alternate in one process; prints the medians and the ratio ours / cairo.
// Each round draws a page of shapes of its own, so that what the canvas keeps of
// shapes it drew before (for repainting a window) never helps it here: cairo
// keeps nothing.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "../common/bench_run.h"
#include "../common/random_shapes.h"

namespace {

constexpr int kShapes = 10000;
constexpr int kRounds = 7;
constexpr int kWidth = 1700, kHeight = 2200, kDpi = 200;

using benchshapes::DrawOurs;
using benchshapes::Shape;

// The shapes of round r.
const std::vector<Shape>& Shapes(int r) {
  static std::vector<std::vector<Shape>> rounds;
  while (static_cast<int>(rounds.size()) <= r)
    rounds.push_back(benchshapes::MakeShapes(2026 + static_cast<uint32_t>(rounds.size()), kShapes,
                                             benchshapes::Spread{11000, 14500, 1500, 100, 0.4f}));
  return rounds[static_cast<size_t>(r)];
}

cairo_surface_t* WhiteSurface() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

bool DrawPageOurs(cairo_surface_t* surface, int round) {
  HDC dc = gdi::createContextForSurface(surface, kDpi);
  if (!dc) return false;
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1440, 1440, nullptr);
  SetViewportExtEx(dc, kDpi, kDpi, nullptr);
  {
    CPWGdiCanvas canvas(dc, nullptr);
    for (const Shape& s : Shapes(round)) DrawOurs(canvas, s);
  }
  DeleteDC(dc);
  cairo_surface_flush(surface);
  return true;
}

void Rgb(cairo_t* cr, int32_t c, double alpha) {
  cairo_set_source_rgba(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0, alpha);
}

// The same outline as the canvas adds, in twips under the page scale.
void AddPath(cairo_t* cr, const Shape& s) {
  const POINT* p = s.pts.data();
  const int n = static_cast<int>(s.pts.size());
  switch (s.kind) {
    case 0: cairo_rectangle(cr, p[0].x, p[0].y, p[1].x - p[0].x, p[1].y - p[0].y); break;
    case 1: {
      const double cx = (p[0].x + p[1].x) / 2.0, cy = (p[0].y + p[1].y) / 2.0;
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      cairo_scale(cr, (p[1].x - p[0].x) / 2.0, (p[1].y - p[0].y) / 2.0);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(cr);
      break;
    }
    case 2:
    case 3:
      cairo_move_to(cr, p[0].x, p[0].y);
      for (int i = 1; i < n; ++i) cairo_line_to(cr, p[i].x, p[i].y);
      if (s.kind == 2) cairo_close_path(cr);
      break;
    default:
      cairo_move_to(cr, p[0].x, p[0].y);
      for (int i = 1; i + 2 < n; i += 3)
        cairo_curve_to(cr, p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y);
      break;
  }
}

void DrawCairo(cairo_t* cr, const Shape& s) {
  cairo_save(cr);
  AddPath(cr, s);
  if (s.fill != -1 && s.kind < 3) {
    Rgb(cr, s.fill, s.opacity);
    // Smoothed where the canvas smooths (a translucent fill's edges).
    if (s.opacity < 1) cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_fill_preserve(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  }
  if (s.line != -1) {
    const double w = s.width;
    Rgb(cr, s.line, 1.0);
    cairo_set_line_width(cr, w);
    const bool flat = s.kind >= 3;
    cairo_set_line_cap(cr, flat ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, flat ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    if (s.style != 0) {
      const double d[2] = {s.style == 2 ? 3 * w : w, w};
      cairo_set_dash(cr, d, 2, 0);
    }
    cairo_stroke(cr);
  }
  cairo_new_path(cr);
  cairo_restore(cr);
}

bool DrawPageCairo(cairo_surface_t* surface, int round) {
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_scale(cr, kDpi / 1440.0, kDpi / 1440.0);
  for (const Shape& s : Shapes(round)) DrawCairo(cr, s);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return ok;
}

using fpbench::Median;

// How the two pages differ: pixels apart by more than 8 levels in a channel,
// split into those within a pixel of a colour change in either page (where
// the two rasterizers' pixel rules for edges, dots and dashes decide) and the
// rest; and pixels apart by 1 to 8 levels (rounding of translucent colours).
struct Difference {
  long edge = 0, inside = 0, slight = 0;
};

Difference Compare(cairo_surface_t* a, cairo_surface_t* b) {
  const int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
  auto at = [&](cairo_surface_t* s, int stride, int x, int y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * stride)[x] & 0xFFFFFFu;
  };
  // A colour change next to (x, y) in page s, or (x, y) at the page's border.
  auto changes = [&](cairo_surface_t* s, int stride, int x, int y) {
    const uint32_t c = at(s, stride, x, y);
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const int u = x + dx, v = y + dy;
        if (u < 0 || v < 0 || u >= kWidth || v >= kHeight) return true;
        if (at(s, stride, u, v) != c) return true;
      }
    return false;
  };
  Difference d;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t pa = at(a, sa, x, y), pb = at(b, sb, x, y);
      int most = 0;
      for (int k = 0; k < 24; k += 8)
        most = std::max(most, std::abs(static_cast<int>((pa >> k) & 0xFF) - static_cast<int>((pb >> k) & 0xFF)));
      if (most == 0) continue;
      if (most <= 8) ++d.slight;
      else if (changes(a, sa, x, y) || changes(b, sb, x, y)) ++d.edge;
      else ++d.inside;
    }
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  // --png: both pages are written to the current folder for a look.
  const bool png = argc > 1 && std::string(argv[1]) == "--png";
  Shapes(kRounds);
  bool ok = true;
  std::vector<double> o, p;
  cairo_surface_t* ours = nullptr;
  cairo_surface_t* peer = nullptr;
  for (int i = 0; i <= kRounds; ++i) {
    cairo_surface_t* a = WhiteSurface();
    cairo_surface_t* b = WhiteSurface();
    double to = 0, tp = 0;
    if (i % 2 == 0) {
      to = fpbench::SecondsOf([&] { return DrawPageOurs(a, i); }, ok);
      tp = fpbench::SecondsOf([&] { return DrawPageCairo(b, i); }, ok);
    } else {
      tp = fpbench::SecondsOf([&] { return DrawPageCairo(b, i); }, ok);
      to = fpbench::SecondsOf([&] { return DrawPageOurs(a, i); }, ok);
    }
    if (i > 0) {  // the first round warms up
      o.push_back(to);
      p.push_back(tp);
    }
    if (ours) cairo_surface_destroy(ours);
    if (peer) cairo_surface_destroy(peer);
    ours = a, peer = b;
  }
  const std::string what = std::to_string(kShapes) + " shapes on " + std::to_string(kWidth) + " x " +
                           std::to_string(kHeight) + " pixels (canvas against cairo)";
  fpbench::Report(what.c_str(), "cairo", Median(o), Median(p), kRounds, fpbench::Footing::kCalls, 1.0);
  // A window painting the same page again: from the third time on the canvas
  // sets the pixels it kept of each shape (no goal: cairo keeps nothing).
  std::vector<double> again, againPeer;
  for (int i = 0; i < 4; ++i) {
    cairo_surface_t* a = WhiteSurface();
    const double t = fpbench::SecondsOf([&] { return DrawPageOurs(a, 0); }, ok);
    if (i >= 2) again.push_back(t);
    cairo_surface_destroy(a);
    cairo_surface_t* b = WhiteSurface();
    againPeer.push_back(fpbench::SecondsOf([&] { return DrawPageCairo(b, 0); }, ok));
    cairo_surface_destroy(b);
  }
  std::printf("  the same page painted again: ours %.4f s, cairo %.4f s\n", Median(again), Median(againPeer));
  const Difference d = Compare(ours, peer);
  const double all = static_cast<double>(kWidth) * kHeight / 100;
  std::printf("  %ld pixels (%.1f %%) differ by more than 8 levels: %ld (%.1f %%) within two pixels of an edge\n"
              "  (outline, dot and dash pixel rules), %ld (%.2f %%) inside shapes; %ld (%.1f %%) by 1 to 8 levels\n",
              d.edge + d.inside, (d.edge + d.inside) / all, d.edge, d.edge / all, d.inside, d.inside / all, d.slight,
              d.slight / all);
  if (png) {
    cairo_surface_write_to_png(ours, "bench_page_objects_canvas.png");
    cairo_surface_write_to_png(peer, "bench_page_objects_cairo.png");
  }
  cairo_surface_destroy(ours);
  cairo_surface_destroy(peer);
  if (!ok) std::fprintf(stderr, "drawing failed\n");
  return ok ? 0 : 1;
}
