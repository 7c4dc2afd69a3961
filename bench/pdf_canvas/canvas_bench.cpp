// 100 pages of 500 mixed shapes (rectangles, ellipses, polygons, poly-lines
// and Bezier curves; fills, translucent fills, solid, dotted and dashed
// outlines) written to a PDF file through the PDF canvas, and the same shapes
// drawn by cairo on its PDF surface. Both sides compress their content
// streams and write a file; they alternate in one process. Prints the medians,
// the time ratio ours / cairo and the size ratio.
#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pdfwriter/page_bounds.h"
#include "pageobjects/pw_pdf_canvas.h"
#include "pdfmaker/pl_api.h"
#include "pdfwriter/pdf_settings.h"
#include "pdfwriter/pw_pdf_creator.h"
#include "../common/bench_run.h"
#include "../common/random_shapes.h"

namespace {

constexpr int kPages = 100;
constexpr int kShapes = 500;
constexpr int kRounds = 7;

using benchshapes::DrawOurs;
using benchshapes::Shape;

// The seed alone tells one page from another here; the count and spread are the same for all
// pages.
std::vector<Shape> MakePage(unsigned seed) {
  return benchshapes::MakeShapes(seed, kShapes, benchshapes::Spread{10000, 15000, 2000, 200, 0.5f});
}

// Builds the shapes on the first call and returns the same vectors afterwards, so both writers
// draw identical input. Page 0 uses seed 777, page 1 uses 808 and page 99 uses 3846.
const std::vector<std::vector<Shape>>& Pages() {
  static std::vector<std::vector<Shape>> pages;
  if (pages.empty())
    for (int p = 0; p < kPages; ++p) pages.push_back(MakePage(777u + 31u * static_cast<unsigned>(p)));
  return pages;
}

// Returns true only if each step succeeded and the creator reports no error. The bounds and
// settings are passed by address, so they are declared before the creator and outlive it.
bool WriteOurs(const std::string& path) {
  CPWAllPageBounds bounds;
  // One bounds entry per page, 595 by 842 points (A4), has to be in place before the creator is
  // set up. Page numbers passed to the creator start at 1, while the shape vectors start at 0.
  for (int p = 0; p < kPages; ++p)
    bounds.AddPageBounds(0, PWFloatRect{0, 0, 595, 842}, PWFloatRect{0, 0, 595, 842}, {}, {}, {});
  CPWPdfSettings settings;
  CPWPdfCreator creator(&bounds, &settings);
  bool ok = creator.Initialize() && creator.SetupDocument() && creator.OpenPdf(icu::UnicodeString::fromUTF8(path));
  for (int p = 0; ok && p < kPages; ++p) {
    ok = creator.AddPage(p + 1);
    pl_PushState(creator.m_pPdf);
    creator.SetPageTransform(p + 1, 0);
    {
      // The inner block ends the canvas's life before the state is popped, so whatever its
      // destructor does still happens inside this page's pushed state.
      CPWPdfCanvas canvas(creator);
      for (const Shape& s : Pages()[static_cast<size_t>(p)]) DrawOurs(canvas, s);
    }
    pl_PopState(creator.m_pPdf);
  }
  ok = ok && creator.ClosePdf();
  // Finish stands first in the expression so that it runs even after an earlier step failed; with
  // ok in front, short-circuiting would skip it.
  return creator.Finish() && ok && !creator.HasError();
}

// Red sits in the lowest byte and blue in the third: 0x336699 gives red 0.6, green 0.4 and blue
// 0.2.
void Rgb(cairo_t* cr, int32_t c, double alpha) {
  cairo_set_source_rgba(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0, alpha);
}

void DrawCairo(cairo_t* cr, const Shape& s) {
  // Cap, join, width and dash are set per shape. A solid outline sets no dash, so without this
  // save and the restore below it would inherit the previous shape's pattern.
  cairo_save(cr);
  // Shape coordinates are twentieths of a point: 200 becomes 10 points.
  auto pt = [](long v) { return v / 20.0; };
  const POINT* p = s.pts.data();
  const int n = static_cast<int>(s.pts.size());
  switch (s.kind) {
    case 0: cairo_rectangle(cr, pt(p[0].x), pt(p[0].y), pt(p[1].x - p[0].x), pt(p[1].y - p[0].y)); break;
    case 1: {
      // The same four quarter arcs as the canvas.
      const long l = p[0].x, t = p[0].y, r = p[1].x, b = p[1].y;
      // Centre and control offsets are truncated to whole units before conversion. The factor k is
      // about 0.5523, so a box 2000 wide has a half width of 1000 and kx of 552.
      const long cx = (l + r) / 2, cy = (t + b) / 2;
      const double k = (std::sqrt(2.0) - 1.0) * 4.0 / 3.0;
      const long kx = static_cast<long>(k * ((r - l) / 2)), ky = static_cast<long>(k * ((b - t) / 2));
      cairo_move_to(cr, pt(l), pt(cy));
      cairo_curve_to(cr, pt(l), pt(cy - ky), pt(cx - kx), pt(t), pt(cx), pt(t));
      cairo_curve_to(cr, pt(cx + kx), pt(t), pt(r), pt(cy - ky), pt(r), pt(cy));
      cairo_curve_to(cr, pt(r), pt(cy + ky), pt(cx + kx), pt(b), pt(cx), pt(b));
      cairo_curve_to(cr, pt(cx - kx), pt(b), pt(l), pt(cy + ky), pt(l), pt(cy));
      break;
    }
    // Polygons and poly-lines build the same open path. Filling closes it implicitly; for the
    // outline, only kind 2 is closed explicitly further down.
    case 2:
    case 3:
      cairo_move_to(cr, pt(p[0].x), pt(p[0].y));
      for (int i = 1; i < n; ++i) cairo_line_to(cr, pt(p[i].x), pt(p[i].y));
      break;
    default:
      cairo_move_to(cr, pt(p[0].x), pt(p[0].y));
      // After the start point, each curve takes three points. Seven points give two curves, at i =
      // 1 and 4; with six, the last two are left out.
      for (int i = 1; i + 2 < n; i += 3)
        cairo_curve_to(cr, pt(p[i].x), pt(p[i].y), pt(p[i + 1].x), pt(p[i + 1].y), pt(p[i + 2].x), pt(p[i + 2].y));
      break;
  }
  // A colour of -1 means no fill, or no outline below. The fill preserves the path because the
  // stroke needs it again; only the fill uses the shape's opacity.
  if (s.fill != -1) {
    Rgb(cr, s.fill, s.opacity);
    cairo_fill_preserve(cr);
  }
  if (s.line != -1) {
    if (s.kind == 2) cairo_close_path(cr);
    const double w = s.width / 20.0;
    Rgb(cr, s.line, 1.0);
    cairo_set_line_width(cr, w);
    // Open shapes, kinds 3 and up, get butt caps and round joins; the closed ones get round caps
    // and mitred joins. The dash lengths below depend on this choice.
    const bool flat = s.kind >= 3;
    cairo_set_line_cap(cr, flat ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, flat ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    if (s.style == 1) {
      // With round caps a zero-length dash paints a dot of diameter w, and the 2w gap leaves w
      // visible between dots, which matches the w on, w off pattern of butt caps.
      const double d[2] = {flat ? w : 0, flat ? w : 2 * w};
      cairo_set_dash(cr, d, 2, 0);
    } else if (s.style == 2) {
      // Round caps lengthen each dash by w in total, so 3w on and 2w off looks like 4w on and w
      // off. For w = 2 the arrays are {6, 4} and {8, 2}, and the offsets 3 and 4 both start the
      // line in the middle of a dash.
      const double d[2] = {flat ? 4 * w : 3 * w, flat ? w : 2 * w};
      cairo_set_dash(cr, d, 2, flat ? 2 * w : 1.5 * w);
    }
    cairo_stroke(cr);
  }
  // The current path is not part of what cairo_save and cairo_restore cover. A shape with a fill
  // but no outline still has its path here, and it would be added to the next shape's.
  cairo_new_path(cr);
  cairo_restore(cr);
}

bool WriteCairo(const std::string& path) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
  cairo_t* cr = cairo_create(surface);
  for (int p = 0; p < kPages; ++p) {
    for (const Shape& s : Pages()[static_cast<size_t>(p)]) DrawCairo(cr, s);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing the surface writes out the rest of the file, so the status is read after it to catch
  // late write errors, and before the surface is destroyed.
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}


}  // namespace

int main(int argc, char** argv) {
  // --keep: the two files stay, for a look at what both sides drew.
  const bool keep = argc > 1 && std::string(argv[1]) == "--keep";
  const auto tmp = std::filesystem::temp_directory_path();
  // The process id in both names keeps concurrent runs from overwriting each other's files.
  const std::string ours = (tmp / ("bench_pdf_canvas_" + std::to_string(getpid()) + ".pdf")).string();
  const std::string peer = (tmp / ("bench_cairo_pdf_" + std::to_string(getpid()) + ".pdf")).string();
  // Builds the shapes now, so that their generation falls in neither side's time.
  Pages();
  bool ok = true;
  // Once each to warm up.
  WriteOurs(ours);
  WriteCairo(peer);
  fpbench::Rounds r;
  ok = r.Run(kRounds, [&](bool& k) { return fpbench::SecondsOf([&] { return WriteOurs(ours); }, k); },
             [&](bool& k) { return fpbench::SecondsOf([&] { return WriteCairo(peer); }, k); });
  // Each run overwrites the same path, so these are the sizes of the last file each side wrote.
  const double so = static_cast<double>(std::filesystem::file_size(ours));
  const double sp = static_cast<double>(std::filesystem::file_size(peer));
  const std::string what = std::to_string(kPages) + " pages of " + std::to_string(kShapes) +
                           " shapes written as PDF (PDF canvas against cairo)";
  fpbench::Report(what.c_str(), "cairo", r, fpbench::Footing::kCalls, 0);
  std::printf("  %.0f and %.0f bytes, size ratio %.3f\n", so, sp, so / sp);
  if (keep) {
    std::printf("kept %s and %s\n", ours.c_str(), peer.c_str());
  } else {
    std::filesystem::remove(ours);
    std::filesystem::remove(peer);
  }
  if (!ok) std::fprintf(stderr, "writing failed\n");
  return ok ? 0 : 1;
}
