// BMP files of decoded image samples: palette images keep their depth with a colour
// table, everything else is written as 24-bit rows.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "pdfcore/qxpdfimagesamples.h"

namespace QXPDFNS {
namespace {

void le16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void le32(unsigned char* p, uint32_t v) {
  le16(p, v & 0xFFFF);
  le16(p + 2, v >> 16);
}

int32_t padOf(int64_t rowBytes) { return static_cast<int32_t>((4 - rowBytes % 4) % 4); }

}  // namespace

QXPtr<QXPDFBuffer> makeBMP(const ImageOutputRequest& q) {
  const QXPDFImageComponent& c = q.component;
  const int64_t width = c.width, height = c.height;
  if (width <= 0 || height <= 0 || !q.source) return nullptr;
  const int32_t bits = c.bitsPerComponent;
  enum { COPIED, WIDENED, RGB_ROWS, RGB_SAMPLES } mode;
  int64_t rowOut;  // bytes a stored row carries before its padding
  int32_t bpp;
  int32_t paletteBytes = q.paletteBytes;
  if (paletteBytes > 0 && (bits == 1 || bits == 4 || bits == 8)) {
    mode = COPIED;
    bpp = bits;
    rowOut = q.rowBytes;
  } else if (paletteBytes > 0) {
    mode = WIDENED;
    bpp = 8;
    paletteBytes = 1024;
    rowOut = width;
  } else if (q.rowBytes != 0) {
    mode = RGB_ROWS;
    bpp = 24;
    rowOut = q.rowBytes;
  } else {
    mode = RGB_SAMPLES;
    bpp = 24;
    rowOut = width * 3;
  }
  if (rowOut <= 0) return nullptr;
  const int64_t stride = rowOut + padOf(rowOut);
  const int64_t imageSize = stride * height;
  const int64_t fileSize = 54 + paletteBytes + imageSize;
  if (fileSize > (int64_t(1) << 30)) return nullptr;

  // The source must hold every row the file is made from, or the rows before the fill row.
  const int64_t sourceRows = q.sourceRows >= 0 ? std::min<int64_t>(q.sourceRows, height) : height;
  const int64_t have = q.source->size();
  const int64_t srcRow = mode == COPIED || mode == RGB_ROWS ? q.rowBytes
                         : mode == RGB_SAMPLES              ? (width * bits * 3 + 7) / 8
                                                            : (width * bits + 7) / 8;
  if (have < srcRow * sourceRows) return nullptr;
  if (sourceRows < height && static_cast<int64_t>(q.fillRow.size()) < srcRow) return nullptr;

  QXPtr<QXPDFBuffer> file(new QXPDFBuffer(static_cast<int>(fileSize)));
  unsigned char* f = file->getBuffer();
  std::memset(f, 0, static_cast<size_t>(fileSize));
  f[0] = 'B';
  f[1] = 'M';
  le32(f + 2, static_cast<uint32_t>(fileSize));
  le32(f + 10, static_cast<uint32_t>(54 + paletteBytes));
  le32(f + 14, 40);
  le32(f + 18, static_cast<uint32_t>(width));
  le32(f + 22, static_cast<uint32_t>(height));
  le16(f + 26, 1);
  le16(f + 28, static_cast<uint32_t>(bpp));
  le32(f + 34, static_cast<uint32_t>(imageSize));
  le32(f + 38, 2835);
  le32(f + 42, 2835);
  if ((bpp == 1 || bpp == 4 || bpp == 8) && paletteBytes < 4 * (1 << bpp)) le32(f + 46, static_cast<uint32_t>(paletteBytes / 4));

  // The colour table.
  unsigned char* table = f + 54;
  if (paletteBytes > 0) {
    if (q.palette && q.palette->getBuffer()) {
      const int64_t n = std::min<int64_t>(paletteBytes / 4, q.palette->size() / 3);
      const unsigned char* p = q.palette->getBuffer();
      const int64_t colours = q.palette->size() / 3;
      for (int64_t i = 0; i < n; ++i) {
        // /Decode maps a sample to its index ([1 0] turns the table round).
        int64_t k = i;
        if (c.hasDecodePairs())
          k = std::clamp<int64_t>(std::lround(c.getDecodedValue(static_cast<uint32_t>(i), 0)), 0, colours - 1);
        table[i * 4] = p[k * 3 + 2];
        table[i * 4 + 1] = p[k * 3 + 1];
        table[i * 4 + 2] = p[k * 3];
      }
    } else {
      // A gray ramp; samples wider than 8 bits were widened to bytes first.
      const bool wide = bits > 8;
      const uint32_t maxValue = wide ? 255 : c.maxValue;
      const int step = maxValue > 0 ? static_cast<int>(255 / maxValue) : 255;
      int64_t entry = 0;
      for (int v = 0; v < 256 && entry < paletteBytes / 4; v += step, ++entry) {
        int g = v;
        if (c.hasDecodePairs() && !wide) g = static_cast<int>(c.getDecodedValue(static_cast<uint32_t>(entry), 0) * 255.0f);
        if (c.hasDecodePairs() && wide) {
          QXPDFImageComponent eight = c;
          eight.setBits(8);
          g = static_cast<int>(eight.getDecodedValue(static_cast<uint32_t>(entry), 0) * 255.0f);
        }
        if (g < 0) g = 0;
        if (g > 255) g = 255;
        if (c.invert && mode == COPIED) g ^= 0xFF;
        table[entry * 4] = table[entry * 4 + 1] = table[entry * 4 + 2] = static_cast<unsigned char>(g);
      }
    }
  }

  unsigned char* rows = f + 54 + paletteBytes;
  const unsigned char* src = q.source->getBuffer();
  // Rows past the source are the fill row: written once, then copied.
  const unsigned char* filled = nullptr;
  auto rowAt = [&](int64_t r) { return r < sourceRows ? src + r * srcRow : q.fillRow.data(); };
  auto copyFill = [&](int64_t r, unsigned char* dst) {
    if (r < sourceRows) return false;
    if (filled) {
      std::memcpy(dst, filled, static_cast<size_t>(stride));
      return true;
    }
    filled = dst;
    return false;
  };
  switch (mode) {
    case COPIED:
    case RGB_ROWS:
      for (int64_t r = 0; r < height; ++r) {
        unsigned char* dst = rows + (height - 1 - r) * stride;
        if (copyFill(r, dst)) continue;
        const unsigned char* row = rowAt(r);
        if (mode == COPIED) {
          std::memcpy(dst, row, static_cast<size_t>(q.rowBytes));
        } else {
          for (int64_t x = 0; x + 2 < q.rowBytes; x += 3) {
            dst[x] = row[x + 2];
            dst[x + 1] = row[x + 1];
            dst[x + 2] = row[x];
          }
        }
      }
      break;
    case WIDENED: {
      std::unique_ptr<QXPDFImageIterator::ImageIterator0> it(makeImageIterator(q.source, c, 1));
      if (!it) return nullptr;
      if (sourceRows < height) {
        // The fill row follows the source's rows, which it ends exactly.
        if (have != srcRow * sourceRows) return nullptr;
        it->fill = &q.fillRow;
      }
      const int shift = bits > 8 ? bits - 8 : 0;
      for (int64_t r = 0; r < height; ++r) {
        unsigned char* dst = rows + (height - 1 - r) * stride;
        if (copyFill(r, dst)) continue;
        for (int64_t x = 0; x < width; ++x) {
          const uint32_t s = it->next() ^ it->xorMask;
          dst[x] = static_cast<unsigned char>(shift ? s >> shift : s);
        }
      }
      break;
    }
    case RGB_SAMPLES: {
      for (int64_t r = 0; r < height; ++r) {
        unsigned char* dst = rows + (height - 1 - r) * stride;
        if (copyFill(r, dst)) continue;
        const unsigned char* row = rowAt(r);
        for (int64_t x = 0; x < width; ++x) {
          int v[3];
          for (int i = 0; i < 3; ++i) {
            const int64_t k = x * 3 + i;
            switch (bits) {
              case 8: v[i] = row[k]; break;
              case 16: v[i] = row[k * 2]; break;
              case 4: v[i] = ((row[k / 2] >> (k % 2 ? 0 : 4)) & 15) * 17; break;
              case 2: v[i] = ((row[k / 4] >> (6 - 2 * (k % 4))) & 3) * 85; break;
              default: v[i] = ((row[k / 8] >> (7 - k % 8)) & 1) ? 255 : 0; break;
            }
          }
          dst[x * 3] = static_cast<unsigned char>(v[2]);
          dst[x * 3 + 1] = static_cast<unsigned char>(v[1]);
          dst[x * 3 + 2] = static_cast<unsigned char>(v[0]);
        }
      }
      break;
    }
  }
  return file;
}

}  // namespace QXPDFNS
