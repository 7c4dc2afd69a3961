// Test canvases and the outside oracles (rsvg-convert, ImageMagick, pngcheck, djpeg).
#pragma once
#include <cairo.h>

#include <cstdint>
#include <string>

#include "gdi/gdi_types.h"

namespace gptest {

// A unique folder, removed with the object.
class TempDir {
public:
  TempDir();
  ~TempDir();
  std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// A context over a 32-bit surface, painted opaque white.
class Canvas {
public:
  Canvas(int width, int height, int dpi = 96);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  HDC dc() const { return dc_; }
  cairo_surface_t* surface() const;
  uint32_t pixel(int x, int y) const;  // ARGB, premultiplied
  bool writePng(const std::string& path) const;
  // Pixels that differ from opaque white.
  int inked() const;
  int width() const { return width_; }
  int height() const { return height_; }

private:
  cairo_surface_t* surface_;
  HDC dc_;
  int width_, height_;
};

// Runs a command; its standard output, and the exit status in *status.
std::string run(const std::string& command, int* status = nullptr);
// Renders SVG source at its own size onto white.
bool renderSvg(const std::string& svg, const std::string& png);
// ImageMagick's count of differing pixels (-metric AE) under a fuzz in percent; -1 on failure.
long compareAE(const std::string& a, const std::string& b, int fuzzPercent);
// The scene drawn on the canvas against the SVG rendered by rsvg-convert: the
// differing pixels, the largest long when either image cannot be made.
long sceneDifference(const Canvas& canvas, const std::string& svgBody, const TempDir& dir, const std::string& name,
                     int fuzzPercent = 10);

}  // namespace gptest
