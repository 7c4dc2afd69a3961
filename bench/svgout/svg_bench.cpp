// One page of 10^5 path segments (1000 paths of 100 lines and curves) and
// 10^4 rectangles, with fills, strokes and a change of colour every 50
// shapes, written to an SVG file by the SVG creator and by cairo's SVG
// surface; then one page of 200 embedded images (PNG bytes of 64 x 64
// pixels, each its own) and 2,000 text runs whose glyphs both sides embed
// (an SVG font here, glyph symbols in cairo). Both sides write a file; they
// alternate in one process. Prints the medians, the time ratio ours / cairo
// and the size ratio.
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/bench_run.h"
#include "layengine/ql_graphic_image.h"
#include "svgout/svg_creator.h"

namespace {

using namespace SVGCreatorNS;

// WriteOurs and WriteCairo index the point list by these counts without a bounds check. The paths
// use up all 301,000 points, and the rectangles take theirs again from the front, so kRects must
// stay at or below that total.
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
    // Unsigned arithmetic wraps at 2^32, which keeps the sequence the same on each run. The next
    // line drops the low 8 bits, which repeat quickly in a generator of this kind, and yields 0 to
    // 0.9999, so a point never reaches the right or bottom edge.
    s = s * 1103515245u + 12345u;
    return static_cast<float>((s >> 8) % 10000) / 10000.0f;
  };
  // Each path needs one start point and three points per segment: 100 * 3 + 1 = 301, times 1000
  // paths. The braces fix the order of the two calls, x before y.
  for (int i = 0; i < kPaths * (kSegments * 3 + 1); ++i) pts.push_back({next() * kWidth, next() * kHeight});
  return pts;
}

const std::vector<Point>& Points() {
  // Filled on the first call. main makes that call before the first round, so generating the
  // points is not timed.
  static const std::vector<Point> pts = Walk();
  return pts;
}

// Each channel wraps at 256 on its own: Colour(50) is (1850, 4550, 2650) % 256 = (58, 198, 90).
// The index must not be negative, as % would then give negative channels.
QXColor Colour(int i) { return QXColor((i * 37) % 256, (i * 91) % 256, (i * 53) % 256); }

bool WriteOurs(const std::string& path) {
  SVGConfig config;
  config.setStreamOut(false);
  SVGPageUri pages;
  pages.setInitialUrl(UnicodeString::fromUTF8(path));
  // The creator gets the addresses of config and pages, so both are declared before it and are
  // destroyed after it.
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
    // Even k draws a curve and odd k a line. The index moves on by three in both cases, so a line
    // uses one point and skips two. WriteCairo must step the same way, or the two drawings drift
    // apart.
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
    // Only the top left corner is sure to be on the page: with x up to about 594.9, a rectangle 12
    // wide can run past the edge at 595.
    const Point& q = p[i];
    c.drawRect(QXLength(q.x), QXLength(q.y), QXLength(12.0f), QXLength(8.0f), QXLength(0.0f), QXLength(0.0f), PAINT_FILL);
  }
  c.endPage();
  c.finishRootSvg();
  c.finish();
  // file_size throws when there is no file, so false means a file that exists but is empty. The
  // creator is still alive here, so the size covers what has been written by the end of finish().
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
    // True for i = 0, so the colour is set before its first use. It is kept outside the loop
    // because the source is set again for each path, while the colour changes only on every 50th.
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
  // Finishing writes out what is still pending, so the status is read after it, to catch write
  // errors too, and before the reference is given up.
  cairo_surface_finish(s);
  const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

constexpr int kImages = 200, kTexts = 2000;

// Cairo hands over a PNG in several pieces, so each call must append to the string behind closure.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The PNG files of the images page, made once.
const std::vector<std::string>& Pngs() {
  static const std::vector<std::string> pngs = [] {
    std::vector<std::string> out;
    for (int i = 0; i < kImages; ++i) {
      cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
      cairo_t* cr = cairo_create(img);
      // 37 is odd, so the red channel takes 256 different values before it repeats. The 200
      // backgrounds therefore all differ, and no two images have the same content.
      const QXColor a = Colour(i), b = Colour(i + 101);
      cairo_set_source_rgb(cr, a.getRed() / 255.0, a.getGreen() / 255.0, a.getBlue() / 255.0);
      cairo_paint(cr);
      cairo_set_source_rgb(cr, b.getRed() / 255.0, b.getGreen() / 255.0, b.getBlue() / 255.0);
      // The radius runs from 8 to 27, so the disc stays inside the tile, whose centre is 32 from
      // each edge.
      cairo_arc(cr, 32, 32, 8 + i % 20, 0, 6.2832);
      cairo_fill(cr);
      cairo_destroy(cr);
      std::string bytes;
      cairo_surface_write_to_png_stream(img, AppendBytes, &bytes);
      cairo_surface_destroy(img);
      out.push_back(bytes);
    }
    return out;
  }();
  return pngs;
}

std::string TextOf(int i) { return "Formpen text run " + std::to_string(i); }

bool WriteOursImagesText(const std::string& path) {
  SVGConfig config;
  config.setStreamOut(false);
  SVGPageUri pages;
  pages.setInitialUrl(UnicodeString::fromUTF8(path));
  SVGCreator c(&config, &pages);
  c.initRootSvg(UnicodeString::fromUTF8(path));
  c.setCanvasSize(QXLength(kWidth), QXLength(kHeight));
  c.startPage(1, QXLengthRect(QXLength(0.0f), QXLength(0.0f), QXLength(kWidth), QXLength(kHeight)));
  for (int i = 0; i < kImages; ++i) {
    const std::string& png = Pngs()[i];
    // The bytes are copied into a new vector for each image, within the timed part.
    QXCommonNS::QXPtr<QelGraphic::QLGraphicImage> img(new QelGraphic::QLGraphicImage(
        std::vector<uint8_t>(png.begin(), png.end()), UnicodeString(), QelGraphic::GRAPHIC_PNG));
    // Twenty images to a row, 29 apart: i = 45 lands in column 5, row 2, at (145, 58). The last
    // row ends at 9 * 29 + 24 = 285, above the text, which starts at 300. Size comes before
    // position here, unlike in drawRect.
    c.drawImage(img, img->getType(), QXLength(24.0f), QXLength(24.0f), QXLength(static_cast<float>(i % 20) * 29),
                QXLength(static_cast<float>(i / 20) * 29));
  }
  SVGFont font;
  font.setFontAttribute(u"DejaVu Sans", QXLength(9.0f), 400, SVGFont::STYLE_NORMAL, u"", false);
  font.setEmbedAttribute(true, false);
  c.setFont(&font);
  c.setFillColor(QXColor(0, 0, 0));
  // Five runs to a row, rows 1.3 apart: the last, i = 1999, sits at x = 472 and y = 300 + 399 *
  // 1.3 = 818.7, still on the page. WriteCairoImagesText repeats this layout, so change both
  // together.
  for (int i = 0; i < kTexts; ++i)
    c.drawText(UnicodeString::fromUTF8(TextOf(i)), QXLength(static_cast<float>(i % 5) * 118),
               QXLength(300.0f + static_cast<float>(i / 5) * 1.3f), PAINT_FILL, nullptr, false, true);
  c.endPage();
  c.finishRootSvg();
  c.finish();
  return std::filesystem::file_size(path) > 0;
}

// A read position in a string it does not own. Each image needs a fresh reader, so that at starts
// from 0.
struct PngReader {
  const std::string* bytes;
  size_t at = 0;
};

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
  PngReader* r = static_cast<PngReader*>(closure);
  // Cairo expects exactly length bytes or an error. With 100 bytes in all and at = 96, a request
  // for 8 fails, copying nothing and leaving at unchanged.
  if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
  std::copy(r->bytes->data() + r->at, r->bytes->data() + r->at + length, data);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

bool WriteCairoImagesText(const std::string& path) {
  cairo_surface_t* s = cairo_svg_surface_create(path.c_str(), kWidth, kHeight);
  cairo_t* cr = cairo_create(s);
  for (int i = 0; i < kImages; ++i) {
    PngReader reader{&Pngs()[i]};
    // Reads and decodes the whole PNG before returning, so the reader on the stack lives long
    // enough. The decoding counts in cairo's time.
    cairo_surface_t* img = cairo_image_surface_create_from_png_stream(ReadBytes, &reader);
    // Translate and scale add to the current matrix. Without the save and restore, each image
    // would be placed and shrunk relative to the one before.
    cairo_save(cr);
    // Moved before scaling, so the step of 29 is in page units. The other way round it would
    // shrink to 29 * 0.375 = 10.875.
    cairo_translate(cr, (i % 20) * 29, (i / 20) * 29);
    cairo_scale(cr, 24.0 / 64, 24.0 / 64);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(img);
  }
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 9);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (int i = 0; i < kTexts; ++i) {
    cairo_move_to(cr, (i % 5) * 118, 300 + (i / 5) * 1.3);
    cairo_show_text(cr, TextOf(i).c_str());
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
  fpbench::Rounds paths;
  bool ok = paths.Run(kRounds, [&](bool& k) { return fpbench::SecondsOf([&] { return WriteOurs(ours); }, k); },
                      [&](bool& k) { return fpbench::SecondsOf([&] { return WriteCairo(theirs); }, k); });
  // Read now, because the second measurement writes to the same two paths.
  const double sa = static_cast<double>(std::filesystem::file_size(ours));
  const double sb = static_cast<double>(std::filesystem::file_size(theirs));
  const std::string what1 = "SVG of " + std::to_string(kPaths * kSegments) + " path segments and " +
                            std::to_string(kRects) + " rectangles (svgout against cairo)";
  fpbench::Report(what1.c_str(), "cairo", paths, fpbench::Footing::kCalls, 0);
  std::printf("  files %.0f and %.0f bytes, size ratio %.2f\n", sa, sb, sa / sb);

  // Builds the PNG files before the clock starts, as Points() does for the walk.
  Pngs();
  fpbench::Rounds images;
  // Run stands left of && ok, so the images are measured even when the first measurement failed.
  // The exit code still reports either failure.
  ok = images.Run(kRounds, [&](bool& k) { return fpbench::SecondsOf([&] { return WriteOursImagesText(ours); }, k); },
                  [&](bool& k) { return fpbench::SecondsOf([&] { return WriteCairoImagesText(theirs); }, k); }) && ok;
  const double sc = static_cast<double>(std::filesystem::file_size(ours));
  const double sd = static_cast<double>(std::filesystem::file_size(theirs));
  const std::string what2 = "SVG of " + std::to_string(kImages) + " embedded images and " + std::to_string(kTexts) +
                            " text runs (svgout against cairo)";
  fpbench::Report(what2.c_str(), "cairo", images, fpbench::Footing::kCalls, 0);
  std::printf("  files %.0f and %.0f bytes, size ratio %.2f\n", sc, sd, sc / sd);
  fpbench::RemoveTempFolder(dir);
  return ok ? 0 : 1;
}
