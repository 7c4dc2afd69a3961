// One-bit stencil images as printers receive them: a PNG of one bit a pixel
// with a palette of two colours and a transparency chunk.
#pragma once
#include <cstdint>
#include <istream>
#include <vector>

namespace QelGdiCtl {

struct StencilImage {
  int width = 0, height = 0;
  int transparentIndex = 0;  // the other index is painted
  uint8_t painted[3] = {0, 0, 0};
  // Rows top-down from row firstRow, ((width + 31) / 32) x 4 bytes each, the PNG's index bits.
  int firstRow = 0;
  std::vector<uint8_t> rows;
  size_t stride() const { return ((static_cast<size_t>(width) + 31) / 32) * 4; }
};

// False unless the stream holds a whole PNG of bit depth 1 with a palette
// and a transparency chunk, at most maxPixels pixels. With rowEnd above 0, only rows from
// rowStart up to rowEnd are read and kept (the rest of the file is not read).
bool readStencilPng(std::istream& in, StencilImage& out, uint64_t maxPixels = uint64_t(1) << 28, int rowStart = 0,
                    int rowEnd = 0);

// The w x h pixels of the stencil from column x and row y, as a PNG of the same kind; empty
// unless they lie within it.
std::vector<uint8_t> stencilPartPng(const StencilImage& image, int x, int y, int w, int h);

// How a stencil of w x h pixels is cut: d strips across, k bands down;
// with reduce, each piece is first stretched into a section of nw x nh.
struct StencilCut {
  int d = 1, k = 1;
  bool reduce = false;
  int nw = 0, nh = 0;
};
StencilCut cutStencil(int w, int h, bool raster, double devW, double devH);

}  // namespace QelGdiCtl
