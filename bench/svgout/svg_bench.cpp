// One page of 10^5 path segments (1000 paths of 100 lines and curves) and
// 10^4 rectangles, with fills, strokes and a change of colour every 50
// shapes, written to an SVG file by the SVG creator and by cairo's SVG
// surface. Both sides write a file; they alternate in one process. Prints
// the medians, the time ratio ours / cairo and the size ratio.
#include <cairo-svg.h>
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/bench_run.h"
#include "svgout/svg_creator.h"

namespace {

using namespace SVGCreatorNS;

constexpr int kPaths = 1000, kSegments = 100, kRects = 10000, kRounds = 7;
constexpr float kWidth = 595, kHeight = 842;

struct Point {
  float x, y;
};

// A fixed pseudo-random walk, the same for both sides.
std::vector<Point> Walk() {
  std::vector<Point> pts;
  unsigned s = 12345;
  auto next = [&s] {
    s = s * 1103515245u + 12345u;
    return static_cast<float>((s >> 8) % 10000) / 10000.0f;
  };
  for (int i = 0; i < kPaths * (kSegments * 3 + 1); ++i) pts.push_back({next() * kWidth, next() * kHeight});
  return pts;
}

const std::vector<Point>& Points() {
  static const std::vector<Point> pts = Walk();
  return pts;
}

QXColor Colour(int i) { return QXColor((i * 37) % 256, (i * 91) % 256, (i * 53) % 256); }

bool WriteOurs(const std::string& path) {
  SVGConfig config;
  config.setStreamOut(false);
  SVGPageUri pages;
  pages.setInitialUrl(UnicodeString::fromUTF8(path));
  SVGCreator c(&config, &pages);
  c.initRootSvg(UnicodeString::fromUTF8(path));
  c.setCanvasSize(QXLength(kWidth), QXLength(kHeight));
  c.startPage(1, QXLengthRect(QXLength(0.0f), QXLength(0.0f), QXLength(kWidth), QXLength(kHeight)));
  const std::vector<Point>& p = Points();
  size_t at = 0;
  c.setStrokeWidth(QXLength(0.5f));
  for (int i = 0; i < kPaths; ++i) {
    if (i % 50 == 0) c.setStrokeColor(Colour(i));
    c.startPathData();
    c.setPathMoveTo({QXLength(p[at].x), QXLength(p[at].y)});
    ++at;
    for (int k = 0; k < kSegments; ++k, at += 3) {
      if (k % 2)
        c.setPathLineTo({QXLength(p[at].x), QXLength(p[at].y)});
      else
        c.setPathCubicBezierCurveTo({QXLength(p[at].x), QXLength(p[at].y)}, {QXLength(p[at + 1].x), QXLength(p[at + 1].y)},
                                    {QXLength(p[at + 2].x), QXLength(p[at + 2].y)});
    }
    c.endPathData(PAINT_STROKE);
  }
  for (int i = 0; i < kRects; ++i) {
    if (i % 50 == 0) c.setFillColor(Colour(i + 7));
    const Point& q = p[i];
    c.drawRect(QXLength(q.x), QXLength(q.y), QXLength(12.0f), QXLength(8.0f), QXLength(0.0f), QXLength(0.0f), PAINT_FILL);
  }
  c.endPage();
  c.finishRootSvg();
  c.finish();
  return std::filesystem::file_size(path) > 0;
}

bool WriteCairo(const std::string& path) {
  cairo_surface_t* s = cairo_svg_surface_create(path.c_str(), kWidth, kHeight);
  cairo_t* cr = cairo_create(s);
  const std::vector<Point>& p = Points();
  size_t at = 0;
  cairo_set_line_width(cr, 0.5);
  QXColor stroke, fill;
  for (int i = 0; i < kPaths; ++i) {
    if (i % 50 == 0) stroke = Colour(i);
    cairo_set_source_rgb(cr, stroke.getRed() / 255.0, stroke.getGreen() / 255.0, stroke.getBlue() / 255.0);
    cairo_move_to(cr, p[at].x, p[at].y);
    ++at;
    for (int k = 0; k < kSegments; ++k, at += 3) {
      if (k % 2)
        cairo_line_to(cr, p[at].x, p[at].y);
      else
        cairo_curve_to(cr, p[at].x, p[at].y, p[at + 1].x, p[at + 1].y, p[at + 2].x, p[at + 2].y);
    }
    cairo_stroke(cr);
  }
  for (int i = 0; i < kRects; ++i) {
    if (i % 50 == 0) fill = Colour(i + 7);
    cairo_set_source_rgb(cr, fill.getRed() / 255.0, fill.getGreen() / 255.0, fill.getBlue() / 255.0);
    cairo_rectangle(cr, p[i].x, p[i].y, 12, 8);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(s);
  const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace

int main() {
  const std::string dir = fpbench::TempFolder("bench_svgout");
  const std::string ours = dir + "/ours.svg", theirs = dir + "/cairo.svg";
  Points();
  std::vector<double> a, b;
  bool ok = true;
  for (int r = 0; r < kRounds; ++r) {
    a.push_back(fpbench::SecondsOf([&] { return WriteOurs(ours); }, ok));
    b.push_back(fpbench::SecondsOf([&] { return WriteCairo(theirs); }, ok));
  }
  const double ma = fpbench::Median(a), mb = fpbench::Median(b);
  const double sa = static_cast<double>(std::filesystem::file_size(ours));
  const double sb = static_cast<double>(std::filesystem::file_size(theirs));
  std::printf("SVG of %d path segments and %d rectangles, median of %d rounds\n", kPaths * kSegments, kRects, kRounds);
  std::printf("  svgout   %8.3f s  %10.0f bytes\n", ma, sa);
  std::printf("  cairo    %8.3f s  %10.0f bytes\n", mb, sb);
  std::printf("  time ratio ours / cairo: %.2f   size ratio: %.2f\n", ma / mb, sa / sb);
  fpbench::RemoveTempFolder(dir);
  return ok ? 0 : 1;
}
