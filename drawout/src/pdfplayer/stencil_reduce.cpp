// Stencil masks averaged down from their PNG a row at a time.
#include "stencil_reduce.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "fpbase/no_coverage.h"

namespace QelRender_PDF {

namespace {

struct MemoryIn {
  const uint8_t* data;
  size_t size, at;
};

void readMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* in = static_cast<MemoryIn*>(png_get_io_ptr(png));
  if (n > in->size - in->at) png_error(png, "stencil cut short");
  std::memcpy(out, in->data + in->at, n);
  in->at += n;
}

void writeMemory(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void flushMemory(png_structp) {}
[[noreturn]] void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet(png_structp, png_const_charp) {}

// What the reading makes, kept outside the function that returns to its setjmp.
struct Coverage {
  int width = 0, height = 0, outWidth = 0, outHeight = 0;
  bool paints[2] = {false, false};
  std::vector<uint8_t> row;
  std::vector<uint64_t> counts;
  std::vector<uint8_t> alpha;  // outWidth x outHeight, top-down
};

// Adds the painting pixels of one row of bits to the counts of its blocks of r columns (a
// power of two, at least 2).
FPBASE_NO_COVERAGE void addRow(const uint8_t* bits, int width, int r, const bool paints[2], uint64_t* counts) {
  if (paints[0] && paints[1]) {
    for (int j = 0; j * int64_t(r) < width; ++j) counts[j] += uint64_t(std::min<int64_t>(r, width - int64_t(j) * r));
    return;
  }
  if (!paints[0] && !paints[1]) return;
  const uint8_t flip = paints[0] ? 0xFF : 0;
  const int bytes = (width + 7) / 8, rest = width % 8;
  for (int b = 0; b < bytes; ++b) {
    unsigned v = uint8_t(bits[b] ^ flip);
    if (b == bytes - 1 && rest) v &= 0xFFu << (8 - rest);
    if (r >= 8) {
      counts[b / (r / 8)] += unsigned(__builtin_popcount(v));
      continue;
    }
    const unsigned mask = (1u << r) - 1;
    for (int g = 0; g < 8 / r; ++g) counts[b * (8 / r) + g] += unsigned(__builtin_popcount((v >> (8 - r * (g + 1))) & mask));
  }
}

// The share of the painting pixels of one row of blocks, rows pixels high, as 0 to 255.
FPBASE_NO_COVERAGE void emitRow(const Coverage& c, int r, int rows, uint8_t* out) {
  for (int j = 0; j < c.outWidth; ++j) {
    const uint64_t area = uint64_t(std::min<int64_t>(r, c.width - int64_t(j) * r)) * uint64_t(rows);
    out[j] = uint8_t((c.counts[size_t(j)] * 255 + area / 2) / area);
  }
}

bool readCoverage(const std::vector<uint8_t>& png, int r, Coverage& c) {
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet);
  if (!p) return false;
  // Past libpng's own 1,000,000 pixels a side: the sizes are bounded below.
  png_set_user_limits(p, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_infop info = png_create_info_struct(p);
  if (!info) {
    png_destroy_read_struct(&p, nullptr, nullptr);
    return false;
  }
  MemoryIn in{png.data(), png.size(), 0};
  bool ok = false;
  // libpng reports errors by longjmp; what lives across it is in the caller's Coverage.
  if (setjmp(png_jmpbuf(p)) == 0) {
    png_set_read_fn(p, &in, readMemory);
    png_read_info(p, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(p, info, &w, &h, &depth, &colourType, &interlace, nullptr, nullptr);
    png_colorp palette = nullptr;
    int colours = 0;
    png_bytep trans = nullptr;
    int transCount = 0;
    png_color_16p transColour = nullptr;
    if (depth == 1 && colourType == PNG_COLOR_TYPE_PALETTE && interlace == PNG_INTERLACE_NONE &&
        png_get_PLTE(p, info, &palette, &colours) && colours >= 1 &&
        png_get_tRNS(p, info, &trans, &transCount, &transColour) && w > 0 && h > 0 && w <= 0x7FFFFFF8u &&
        h <= 0x7FFFFFFFu) {
      // Entries past the transparency chunk are opaque; an index past the palette paints nothing.
      for (int i = 0; i < 2; ++i) c.paints[i] = i < colours && (i >= transCount || trans[i] != 0);
      c.width = int(w), c.height = int(h);
      c.outWidth = int((int64_t(w) + r - 1) / r), c.outHeight = int((int64_t(h) + r - 1) / r);
      const size_t rowBytes = png_get_rowbytes(p, info);
      if (rowBytes == size_t(c.width + 7) / 8 && int64_t(c.outWidth) * c.outHeight <= (int64_t(1) << 28)) {
        c.row.assign(rowBytes, 0);
        // Whole bytes of groups of r columns, past the last column for a width short of a byte.
        c.counts.assign(std::max<size_t>(size_t(c.outWidth), rowBytes * 8 / size_t(std::min(r, 8))) + 1, 0);
        c.alpha.assign(size_t(c.outWidth) * size_t(c.outHeight), 0);
        for (int y = 0; y < c.height; ++y) {
          png_read_row(p, c.row.data(), nullptr);
          addRow(c.row.data(), c.width, r, c.paints, c.counts.data());
          if ((y + 1) % r == 0 || y + 1 == c.height) {
            const int rows = y % r + 1;
            emitRow(c, r, rows, c.alpha.data() + size_t(y / r) * size_t(c.outWidth));
            std::fill(c.counts.begin(), c.counts.end(), 0);
          }
        }
        ok = true;
      }
    }
  }
  png_destroy_read_struct(&p, &info, nullptr);
  return ok;
}

bool writeShares(const Coverage& c, uint32_t rgb, std::vector<uint8_t>& out) {
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet);
  if (!p) return false;
  png_set_user_limits(p, PNG_UINT_31_MAX, PNG_UINT_31_MAX);  // the coverage read is the bound
  png_infop info = png_create_info_struct(p);
  if (!info) {
    png_destroy_write_struct(&p, nullptr);
    return false;
  }
  png_color palette[256];
  png_byte alpha[256];
  for (int i = 0; i < 256; ++i) {
    palette[i] = {png_byte(rgb >> 16), png_byte(rgb >> 8), png_byte(rgb)};
    alpha[i] = png_byte(i);
  }
  bool ok = false;
  if (setjmp(png_jmpbuf(p)) == 0) {
    png_set_write_fn(p, &out, writeMemory, flushMemory);
    png_set_IHDR(p, info, png_uint_32(c.outWidth), png_uint_32(c.outHeight), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(p, info, palette, 256);
    png_set_tRNS(p, info, alpha, 256, nullptr);
    // Made to be decoded at once: speed over size.
    png_set_compression_level(p, 1);
    png_write_info(p, info);
    for (int y = 0; y < c.outHeight; ++y) png_write_row(p, c.alpha.data() + size_t(y) * size_t(c.outWidth));
    png_write_end(p, info);
    ok = true;
  }
  png_destroy_write_struct(&p, &info);
  return ok;
}

}  // namespace

std::vector<uint8_t> reducedStencilPng(const std::vector<uint8_t>& png, int reduction, uint32_t rgb) {
  if (reduction < 2 || (reduction & (reduction - 1)) != 0) return {};
  Coverage c;
  std::vector<uint8_t> out;
  if (!readCoverage(png, reduction, c)) return {};
  c.row.clear(), c.counts.clear();
  if (!writeShares(c, rgb, out)) return {};
  return out;
}

}  // namespace QelRender_PDF
