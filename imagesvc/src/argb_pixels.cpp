#include "imagesvc/gs_argb.h"

#include <cstring>

namespace QXGraphicService_NS {

namespace {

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
      return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    }
  }
}

unsigned widened(unsigned v, int bits) {
  switch (bits) {
    case 1: return v ? 255 : 0;
    case 2: return v * 85;
    case 4: return v * 17;
    default: return v;
  }
}

constexpr GS_SrcCSType kToRgb[] = {GS_CS_CMYK, GS_CS_YCBCR, GS_CS_LAB, GS_CS_LOGLUV, GS_CS_YCCK, GS_CS_RGBA};

}  // namespace

void gl_setDrawingOptions(GS_RasterImage& image) {
  image.setAlphaOpt(true);
  for (GS_SrcCSType cs : kToRgb) image.setCSConvOpt(cs, GS_CS_RGB);
  image.setCSConvOpt(GS_CS_GRAYA, GS_CS_GRAY);
}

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
  const size_t alphaStep = d.alphaData.size() >= pixels * 2 ? 2 : 1;
  const bool alpha = !d.alphaData.empty() && d.alphaData.size() >= pixels * alphaStep;
  const size_t maskStride = (static_cast<size_t>(w) + 7) / 8;
  const bool mask = !alpha && d.maskData.size() >= maskStride * h;
  const size_t entries = d.colorMap.size() / 3;
  if (indices) indices->assign(indexed ? pixels : 0, 0);
  if (channels == 1 && bits <= 8 && !alpha && !mask) {
    // One colour per sample value, looked up: a large indexed or grey plane costs a load a pixel.
    uint32_t table[256];
    for (unsigned v = 0; v < (1u << bits); ++v) {
      unsigned r = 0, g = 0, b = 0;
      if (!indexed) r = g = b = widened(v, bits);
      else if (v < entries) r = d.colorMap[3 * v], g = d.colorMap[3 * v + 1], b = d.colorMap[3 * v + 2];
      table[v] = premultiplied(255, r, g, b);
    }
    for (int y = 0; y < h; ++y) {
      const unsigned char* row = d.imageData.data() + rowBytes * y;
      uint32_t* to = out + stride * y;
      uint8_t* index = indices && indexed ? indices->data() + static_cast<size_t>(y) * w : nullptr;
      if (bits == 8) {
        const unsigned char* in = row;
        uint32_t* const end = to + w;
        for (; end - to >= 8; to += 8, in += 8) {
          to[0] = table[in[0]], to[1] = table[in[1]], to[2] = table[in[2]], to[3] = table[in[3]];
          to[4] = table[in[4]], to[5] = table[in[5]], to[6] = table[in[6]], to[7] = table[in[7]];
        }
        for (; to < end; ++to, ++in) *to = table[*in];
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
      if (alpha) a = d.alphaData[p * alphaStep];
      else if (mask && (d.maskData[maskStride * y + x / 8] & (0x80 >> (x % 8)))) a = 0;
      to[x] = premultiplied(a, r, g, b);
    }
  }
  return true;
}

}  // namespace QXGraphicService_NS
