/*
 * Turns a decoded raster into 32-bit premultiplied ARGB pixels and can hand back the raw palette
 * indices as well. gl_setDrawingOptions requests colour conversions that end in grey or RGB, which
 * suits the bilevel, grey, indexed and RGB data that gl_toPremultipliedArgb accepts. The
 * conversion checks the sizes first and then takes one of three paths: a colour table for opaque
 * one-channel data of up to 8 bits, plain packing for opaque 8-bit RGB, and a per-pixel loop for
 * the rest. Within the table path, 8-bit planes are offered to pixman before the local loop.
 */
#include "imagesvc/gs_argb.h"

#include <pixman.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace QXGraphicService_NS {

namespace {

// Scales each colour by a / 255, rounded: c = 200 at a = 128 gives (25600 + 127) / 255 = 100. With
// a = 255 a colour is unchanged, and with a = 0 the whole word is 0. Arguments must lie in 0..255,
// or a channel would spill into its neighbour.
uint32_t premultiplied(unsigned a, unsigned r, unsigned g, unsigned b) {
  auto mul = [a](unsigned c) { return (c * a + 127) / 255; };
  return (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

// Sample s of a row of packed samples, most significant bits first; the high byte of 16 bits.
unsigned sampleAt(const unsigned char* row, size_t s, int bits) {
  switch (bits) {
    case 8: return row[s];
    case 16: return row[2 * s];
    default: {
      const size_t bit = s * bits;
      // With bits = 2 and s = 5, bit is 10, so byte 1 is shifted right by 8 - 2 - 2 = 4 and masked
      // with 3. Depths 1, 2 and 4 divide 8, so no sample crosses a byte and the shift stays
      // non-negative.
      return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    }
  }
}

// Stretches a sample so that its largest value becomes 255, as in 3 * 85 and 15 * 17. 16-bit
// samples were already cut to their high byte by sampleAt and pass through like 8-bit ones.
unsigned widened(unsigned v, int bits) {
  switch (bits) {
    case 1: return v ? 255 : 0;
    case 2: return v * 85;
    case 4: return v * 17;
    default: return v;
  }
}

// Rows of 8-bit samples through a table of colours, by pixman (a palette image
// copied whole): a large plane costs what a copy costs. pixman's rows are whole
// words, so a plane of another width goes through a band of padded rows; and
// pixman composites nothing past 32,766 pixels a side, so it works in tiles of
// at most kTile a side. False when pixman does not take the sizes.
bool expandByPixman(const unsigned char* plane, size_t rowBytes, int w, int h, const uint32_t* table, uint32_t* out,
                    size_t stride) {
  constexpr int kTile = 16384;
  // stride counts pixels, while pixman wants row lengths as int byte counts, so both stride * 4
  // and the padded rowBytes must fit in an int.
  if (stride > static_cast<size_t>(INT_MAX) / 4 || rowBytes > static_cast<size_t>(INT_MAX) - 3) return false;
  auto palette = std::make_unique<pixman_indexed_t>();
  palette->color = 1;
  // All 256 entries are copied, so the caller must have filled the whole table.
  std::memcpy(palette->rgba, table, sizeof(uint32_t) * 256);
  const size_t padded = (rowBytes + 3) & ~size_t(3);
  const bool direct = padded == rowBytes && reinterpret_cast<uintptr_t>(plane) % 4 == 0;
  // A band holds about 1 MiB but at least one row: rows of 1,002 bytes are padded to 1,004, which
  // gives 1,044 rows.
  const int bandRows = std::min(kTile, direct ? h : std::max(1, static_cast<int>((size_t(1) << 20) / padded)));
  std::vector<uint32_t> band(direct ? 0 : padded / 4 * static_cast<size_t>(std::min(h, bandRows)));
  bool ok = true;
  for (int y = 0; y < h && ok; y += bandRows) {
    const int rows = std::min(bandRows, h - y);
    const unsigned char* from = plane + rowBytes * y;
    if (!direct) {
      for (int i = 0; i < rows; ++i)
        std::memcpy(reinterpret_cast<unsigned char*>(band.data()) + padded * i, from + rowBytes * i, rowBytes);
      from = reinterpret_cast<const unsigned char*>(band.data());
    }
    // kTile is a multiple of 4, so from + x stays on a word boundary in each tile.
    for (int x = 0; x < w && ok; x += kTile) {
      const int columns = std::min(kTile, w - x);
      pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8r8g8b8, columns, rows, out + stride * y + x,
                                                    static_cast<int>(stride * 4));
      pixman_image_t* in = pixman_image_create_bits(
          PIXMAN_c8, columns, rows, reinterpret_cast<uint32_t*>(const_cast<unsigned char*>(from + x)),
          static_cast<int>(padded));
      // If either image is null the loops stop, and the caller then redoes the whole plane,
      // overwriting the tiles already done.
      ok = to && in;
      if (ok) {
        pixman_image_set_indexed(in, palette.get());
        pixman_image_composite32(PIXMAN_OP_SRC, in, nullptr, to, 0, 0, 0, 0, 0, 0, columns, rows);
      }
      if (in) pixman_image_unref(in);
      if (to) pixman_image_unref(to);
    }
  }
  return ok;
}

constexpr GS_SrcCSType kToRgb[] = {GS_CS_CMYK, GS_CS_YCBCR, GS_CS_LAB, GS_CS_LOGLUV, GS_CS_YCCK, GS_CS_RGBA};

}  // namespace

void gl_setDrawingOptions(GS_RasterImage& image) {
  image.setAlphaOpt(true);
  for (GS_SrcCSType cs : kToRgb) image.setCSConvOpt(cs, GS_CS_RGB);
  image.setCSConvOpt(GS_CS_GRAYA, GS_CS_GRAY);
}

// stride counts pixels and may exceed the width. When the result is false, neither out nor indices
// has been touched, since the checks all come before the first write.
bool gl_toPremultipliedArgb(const GS_RasterImage& image, uint32_t* out, size_t stride, std::vector<uint8_t>* indices) {
  const GS_GrafData& d = image.grafData();
  const int w = image.Columns(), h = image.Rows(), bits = d.bitsPerComponent;
  if (!out || w <= 0 || h <= 0 || stride < static_cast<size_t>(w)) return false;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return false;
  int channels = 0;
  switch (d.colorSpace) {
    case GS_CS_BILEVEL: case GS_CS_GRAY: case GS_CS_INDEXED: channels = 1; break;
    case GS_CS_RGB: channels = 3; break;
    default: return false;
  }
  const bool indexed = d.colorSpace == GS_CS_INDEXED;
  if (indexed && bits == 16) return false;
  const size_t rowBytes = (static_cast<size_t>(w) * channels * bits + 7) / 8;
  const size_t pixels = static_cast<size_t>(w) * h;
  if (d.imageData.size() < rowBytes * h) return false;
  // Alpha may take one or two bytes a pixel; with two, the first byte is used.
  const size_t alphaStep = d.alphaData.size() >= pixels * 2 ? 2 : 1;
  const bool alpha = !d.alphaData.empty() && d.alphaData.size() >= pixels * alphaStep;
  const size_t maskStride = (static_cast<size_t>(w) + 7) / 8;
  // A large enough alpha plane wins over the mask. Mask rows start on a byte boundary, so 10
  // pixels take 2 bytes.
  const bool mask = !alpha && d.maskData.size() >= maskStride * h;
  const size_t entries = d.colorMap.size() / 3;
  if (indices) indices->assign(indexed ? pixels : 0, 0);
  if (channels == 1 && bits <= 8 && !alpha && !mask) {
    // One colour per sample value, looked up: a large indexed or grey plane costs a load a pixel.
    uint32_t table[256];
    for (unsigned v = 0; v < (1u << bits); ++v) {
      // An index past the colour map keeps these zeros and becomes opaque black, as in the
      // per-pixel loop.
      unsigned r = 0, g = 0, b = 0;
      if (!indexed) r = g = b = widened(v, bits);
      else if (v < entries) r = d.colorMap[3 * v], g = d.colorMap[3 * v + 1], b = d.colorMap[3 * v + 2];
      table[v] = premultiplied(255, r, g, b);
    }
    if (bits == 8 && expandByPixman(d.imageData.data(), rowBytes, w, h, table, out, stride)) {
      if (indices && indexed)
        for (int y = 0; y < h; ++y)
          std::memcpy(indices->data() + static_cast<size_t>(y) * w, d.imageData.data() + rowBytes * y, static_cast<size_t>(w));
      return true;
    }
    for (int y = 0; y < h; ++y) {
      const unsigned char* row = d.imageData.data() + rowBytes * y;
      uint32_t* to = out + stride * y;
      uint8_t* index = indices && indexed ? indices->data() + static_cast<size_t>(y) * w : nullptr;
      if (bits == 8) {
        for (int x = 0; x < w; ++x) to[x] = table[row[x]];
        if (index) std::memcpy(index, row, static_cast<size_t>(w));
        continue;
      }
      for (int x = 0; x < w; ++x) {
        const unsigned v = sampleAt(row, x, bits);
        to[x] = table[v];
        if (index) index[x] = static_cast<uint8_t>(v);
      }
    }
    return true;
  }
  if (channels == 3 && bits == 8 && !alpha && !mask) {
    // Opaque 8-bit colour (most photographs): packed as it is, nothing to multiply.
    for (int y = 0; y < h; ++y) {
      const unsigned char* row = d.imageData.data() + rowBytes * y;
      uint32_t* to = out + stride * y;
      for (int x = 0; x < w; ++x, row += 3)
        to[x] = 0xFF000000u | uint32_t(row[0]) << 16 | uint32_t(row[1]) << 8 | row[2];
    }
    return true;
  }
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = d.imageData.data() + rowBytes * y;
    uint32_t* to = out + stride * y;
    for (int x = 0; x < w; ++x) {
      const size_t p = static_cast<size_t>(y) * w + x;
      unsigned r, g, b;
      if (indexed) {
        const unsigned i = sampleAt(row, x, bits);
        if (indices) (*indices)[p] = static_cast<uint8_t>(i);
        if (i < entries) r = d.colorMap[3 * i], g = d.colorMap[3 * i + 1], b = d.colorMap[3 * i + 2];
        else r = g = b = 0;
      } else if (channels == 1) {
        r = g = b = widened(sampleAt(row, x, bits), bits);
      } else {
        r = widened(sampleAt(row, 3 * size_t(x), bits), bits);
        g = widened(sampleAt(row, 3 * size_t(x) + 1, bits), bits);
        b = widened(sampleAt(row, 3 * size_t(x) + 2, bits), bits);
      }
      unsigned a = 255;
      // A set mask bit hides its pixel, and the high bit comes first: x = 10 tests 0x20 in byte 1.
      if (alpha) a = d.alphaData[p * alphaStep];
      else if (mask && (d.maskData[maskStride * y + x / 8] & (0x80 >> (x % 8)))) a = 0;
      to[x] = premultiplied(a, r, g, b);
    }
  }
  return true;
}

}  // namespace QXGraphicService_NS
