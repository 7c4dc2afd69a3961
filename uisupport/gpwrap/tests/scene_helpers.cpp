/*
 * Provides the canvas, temporary folder and command helpers that the tests use. A Canvas joins a
 * white cairo image surface to a device context, so drawing through the context can be read back
 * as pixels or saved as PNG. sceneDifference joins the parts: it saves the canvas, renders an
 * equivalent SVG with an external tool and counts the pixels that differ.
 */
#include "scene_helpers.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "fptest/run_command.h"

namespace gptest {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the X characters in place, so it
  // needs a writable string.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/gpwrap-XXXXXX";
  if (char* p = mkdtemp(tmpl.data())) path_ = p;
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of a destructor. The path is
  // empty if the folder was never made.
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

Canvas::Canvas(int width, int height, int dpi) : width_(width), height_(height) {
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface_);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  dc_ = gdi::createContextForSurface(surface_, dpi);
}

Canvas::~Canvas() {
  // The context draws on the surface, so it goes first.
  DeleteDC(dc_);
  cairo_surface_destroy(surface_);
}

cairo_surface_t* Canvas::surface() const { return surface_; }

uint32_t Canvas::pixel(int x, int y) const {
  cairo_surface_flush(surface());
  const unsigned char* d = cairo_image_surface_get_data(surface());
  // The stride is in bytes and may exceed four times the width, so the row is found in bytes
  // before x counts whole pixels. Both coordinates must lie inside the canvas.
  return reinterpret_cast<const uint32_t*>(d + static_cast<size_t>(cairo_image_surface_get_stride(surface())) * y)[x];
}

bool Canvas::writePng(const std::string& path) const {
  cairo_surface_flush(surface());
  return cairo_surface_write_to_png(surface(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

int Canvas::inked() const {
  int n = 0;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) n += pixel(x, y) != 0xFFFFFFFFu;
  return n;
}

std::string run(const std::string& command, int* status) {
  fptest::CommandOutput r = fptest::RunCommand(command);
  if (status) *status = r.status;
  return r.text;
}

bool renderSvg(const std::string& svg, const std::string& png) {
  const std::string src = png + ".svg";
  // The temporary stream is closed at the end of the statement, so the converter sees the complete
  // file.
  std::ofstream(src) << svg;
  int status = 0;
  run("rsvg-convert -b white -o '" + png + "' '" + src + "' 2>&1", &status);
  return status == 0;
}

long compareAE(const std::string& a, const std::string& b, int fuzzPercent) {
  int status = 0;
  // AE goes to standard error; the exit status is 1 when the images differ
  const std::string out = run("compare -metric AE -fuzz " + std::to_string(fuzzPercent) + "% '" + a + "' '" + b +
                                  "' null: 2>&1",
                              &status);
  if (status != 0 && status != 1) return -1;
  try {
    // Reads the leading number and ignores text after it. Output without a number throws and ends
    // as -1.
    return static_cast<long>(std::stod(out));
  } catch (...) {
    return -1;
  }
}

// Failures return the largest long rather than -1, so a test that allows up to some number of
// differing pixels can't pass by mistake.
long sceneDifference(const Canvas& canvas, const std::string& svgBody, const TempDir& dir, const std::string& name,
                     int fuzzPercent) {
  std::ostringstream svg;
  svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << canvas.width() << "' height='" << canvas.height()
      << "'>" << svgBody << "</svg>";
  const std::string ours = dir.file(name + ".png"), theirs = dir.file(name + "-svg.png");
  if (!canvas.writePng(ours) || !renderSvg(svg.str(), theirs)) return std::numeric_limits<long>::max();
  const long ae = compareAE(ours, theirs, fuzzPercent);
  std::fprintf(stderr, "%s: %ld pixels differ\n", name.c_str(), ae);
  return ae < 0 ? std::numeric_limits<long>::max() : ae;
}

}  // namespace gptest
