/*
 * Turns a device-independent bitmap held in memory into a complete BMP or PNG file on a stream.
 * Both converters begin with the same parse step, which checks the header and leaves pointers into
 * the caller's buffer, so that buffer must outlive the call. Each converter then applies its own
 * table of accepted depth and compression pairs. The BMP path rebuilds the headers and largely
 * copies the pixel rows, while the PNG path decodes run-length data, turns the rows top-down and
 * makes one colour transparent. Both write from stream position 0 and report the stream's state at
 * the end.
 */
#include "metafile_dib.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace QelRender_Meta {

namespace {

// With sides held to 65536, a row is at most 262144 bytes at 32 bits, so row size times height
// stays far inside 64 bits.
constexpr int64_t kMaxSide = 1 << 16;
// Run-length bitmaps grow without bound from few bytes: their pixels are capped.
constexpr int64_t kMaxRlePixels = int64_t(1) << 26;

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

struct Dib {
  uint32_t headerSize = 0;
  int32_t width = 0, height = 0;
  uint16_t planes = 0, bitCount = 0;
  uint32_t compression = 0, imageSize = 0, xRes = 0, yRes = 0, clrUsed = 0, clrImportant = 0;
  uint32_t tableEntries = 0;
  const uint8_t* table = nullptr;
  const uint8_t* rows = nullptr;
  size_t rowBytes = 0;  // the bytes available from the rows to the end
};

// Reads and checks the header; rows located by the kind's rule.
bool parse(const uint8_t* dib, size_t available, int64_t bitsOffset, DibKind kind, Dib& d) {
  // The fields read below end at byte 40, so this one check covers them all.
  if (!dib || available < 40) return false;
  d.headerSize = le32(dib);
  d.width = int32_t(le32(dib + 4));
  d.height = int32_t(le32(dib + 8));
  d.planes = le16(dib + 12);
  d.bitCount = le16(dib + 14);
  d.compression = le32(dib + 16);
  d.imageSize = le32(dib + 20);
  d.xRes = le32(dib + 24), d.yRes = le32(dib + 28);
  d.clrUsed = le32(dib + 32), d.clrImportant = le32(dib + 36);
  if (d.headerSize < 40 || d.headerSize > available) return false;
  // A negative height, which marks a top-down bitmap, is refused here. The code below can
  // therefore assume bottom-up rows.
  if (d.width <= 0 || d.height <= 0 || d.width > kMaxSide || d.height > kMaxSide) return false;
  const uint16_t b = d.bitCount;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return false;
  uint64_t entries = d.clrUsed;
  if (b <= 8) {
    // For indexed depths a count of 0 means the full table, and an oversized count is cut to it:
    // at 4 bits both 0 and 300 give 16 entries. This keeps the table no longer than the pixel
    // values can address.
    const uint64_t full = uint64_t(1) << b;
    if (entries == 0 || entries > full) entries = full;
  }
  d.tableEntries = uint32_t(entries);
  // entries is 64 bits wide, so a huge clrUsed gives a large sum that the next check refuses, not
  // a small wrapped one.
  const uint64_t tableEnd = d.headerSize + entries * 4;
  if (tableEnd > available) return false;
  d.table = dib + d.headerSize;
  uint64_t start = tableEnd;
  if (kind == DibKind::kEmf) {
    // An offset that points into the header or table, or past the buffer, is ignored and the rows
    // are taken from the end of the table.
    if (bitsOffset > int64_t(tableEnd) && uint64_t(bitsOffset) <= available) start = uint64_t(bitsOffset);
  } else if (d.imageSize != 0 && d.imageSize < available - tableEnd) {
    // The rows are counted back from the end, which skips a gap after the table: with 1000 bytes
    // available, a table ending at 104 and an image size of 800, they start at 200.
    start = available - d.imageSize;
  }
  if (start > available) return false;
  d.rows = dib + start;
  d.rowBytes = size_t(available - start);
  return true;
}

// Rounds a row up to whole bytes and then to a multiple of 4, as DIB rows are stored: 10 pixels at
// 24 bits take 30 bytes and occupy 32.
size_t stride(const Dib& d) { return ((size_t(d.width) * d.bitCount + 7) / 8 + 3) / 4 * 4; }

void put16(std::ostream& o, uint16_t v) { o.put(char(v & 0xFF)).put(char(v >> 8)); }
void put32(std::ostream& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.put(char((v >> (8 * i)) & 0xFF));
}

// Expands BI_RLE8 or BI_RLE4 into bottom-up rows of `rowLen` bytes.
std::vector<uint8_t> expandRle(const Dib& d, size_t rowLen) {
  // Zero filled, so pixels that the data skips or leaves out get colour index 0.
  std::vector<uint8_t> img(rowLen * size_t(d.height), 0);
  const bool four = d.compression == 2;
  const uint8_t* p = d.rows;
  const uint8_t* end = d.rows + d.rowBytes;
  int64_t x = 0, y = 0;
  // Delta escapes can move the position outside the bitmap, so the bounds are tested for each
  // pixel. With 4 bits, the even pixel of a pair is the high half of the byte, and the other half
  // must be preserved.
  auto set = [&](int64_t px, uint8_t v) {
    if (px < 0 || px >= d.width || y < 0 || y >= d.height) return;
    uint8_t* row = img.data() + size_t(y) * rowLen;
    if (!four) {
      row[px] = v;
    } else if (px % 2 == 0) {
      row[px / 2] = uint8_t((row[px / 2] & 0x0F) | (v << 4));
    } else {
      row[px / 2] = uint8_t((row[px / 2] & 0xF0) | (v & 0x0F));
    }
  };
  // Truncated data ends the loop without an error, and the rows decoded so far are kept.
  while (end - p >= 2 && y < d.height) {
    const uint8_t n = p[0], v = p[1];
    p += 2;
    if (n > 0) {
      // A 4-bit run alternates the two halves of its value: n = 3 with 0x1A gives 1, 10, 1. A run
      // past the right edge is cut there and does not continue on the next row.
      for (int i = 0; i < n && x < d.width; ++i, ++x) set(x, four ? ((i % 2) ? (v & 0x0F) : (v >> 4)) : v);
      continue;
    }
    if (v == 0) {
      x = 0, ++y;
    } else if (v == 1) {
      break;
    } else if (v == 2) {
      if (end - p < 2) break;
      // The delta moves right and towards higher rows, which is up the picture because row 0 is
      // the bottom one.
      x += p[0], y += p[1];
      p += 2;
    } else {
      // Literal pixels are padded to an even byte count: 5 pixels at 4 bits need 3 bytes and
      // occupy 4.
      const size_t bytes = four ? (size_t(v) + 1) / 2 : v;
      const size_t padded = (bytes + 1) / 2 * 2;
      if (size_t(end - p) < bytes) break;
      for (int i = 0; i < v && x < d.width; ++i, ++x)
        set(x, four ? ((i % 2) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4)) : p[i]);
      // The padding byte may be missing at the end of the data, so the step is limited to what is
      // left.
      p += std::min(padded, size_t(end - p));
    }
  }
  return img;
}

struct PngOut {
  std::ostream* out;
};
// A failed stream is raised as a libpng error, which goes through pngError back to the setjmp in
// writeDibPng.
void pngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* o = static_cast<PngOut*>(png_get_io_ptr(png));
  o->out->write(reinterpret_cast<const char*>(data), std::streamsize(n));
  if (!*o->out) png_error(png, "write failed");
}
void pngFlush(png_structp png) { static_cast<PngOut*>(png_get_io_ptr(png))->out->flush(); }
// libpng requires that an error handler does not return. The jump crosses C frames and the small
// callbacks here, which hold no objects with destructors.
void pngError(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }
void pngWarning(png_structp, png_const_charp) {}

}  // namespace

bool writeDibBmp(std::ostream& out, const uint8_t* dib, size_t available, int64_t bitsOffset, DibKind kind) {
  Dib d;
  if (!parse(dib, available, bitsOffset, kind, d)) return false;
  const uint16_t b = d.bitCount;
  const uint32_t c = d.compression;
  bool ok = false;
  switch (b) {
    case 1: ok = c == 0; break;
    case 4: ok = c == 0 || c == 2; break;
    case 8: ok = c == 0 || c == 1; break;
    case 16:
    case 24: ok = (c == 0 || c == 3) && d.clrUsed == 0; break;
    case 32: ok = (c == 0 && d.clrUsed == 0) || c == 3; break;
  }
  if (!ok) return false;
  uint32_t compression = c;
  uint32_t entries = b <= 8 ? d.tableEntries : 0;
  const uint8_t* rows = d.rows;
  size_t rowBytes = d.rowBytes;
  std::vector<uint8_t> repacked;
  if (b == 32 && c == 3) {
    entries = d.clrUsed == 0 ? 0 : d.tableEntries;
    if (d.clrUsed == 0) compression = 0;
  }
  if (b == 16) {
    compression = 0;
    if (c == 3 || kind == DibKind::kWmf) {
      // The three masks follow the header.
      if (d.headerSize + 12 > available) return false;
      const uint8_t* m = dib + d.headerSize;
      const uint32_t r = le32(m), g = le32(m + 4), bl = le32(m + 8);
      if (kind == DibKind::kWmf) {
        rows = m + 12;
        rowBytes = available - d.headerSize - 12;
        compression = c;
      } else if (c == 3 && !(r == 0x7C00 && g == 0x03E0 && bl == 0x001F)) {
        // These give a mask's position and width: 0x07E0 has shift 5 and 6 bits. Counting set bits
        // equals the width because a mask's bits are contiguous.
        auto shiftOf = [](uint32_t mask) {
          int s = 0;
          while (mask && !(mask & 1)) mask >>= 1, ++s;
          return s;
        };
        auto bitsOf = [](uint32_t mask) {
          int n = 0;
          for (; mask; mask >>= 1) n += mask & 1;
          return n;
        };
        const int rs = shiftOf(r), gs = shiftOf(g), bs = shiftOf(bl);
        const int rn = bitsOf(r), gn = bitsOf(g), bn = bitsOf(bl);
        // Brings a channel to 5 bits by dropping or adding low bits: 45 of 6 bits becomes 22, and
        // 9 of 4 bits becomes 18.
        auto to5 = [](uint32_t v, int n) -> uint32_t {
          if (n <= 0) return 0;
          return n >= 5 ? v >> (n - 5) : v << (5 - n);
        };
        // The source belongs to the caller and is const, so the pixels are converted in a copy,
        // which has to live until the final write.
        repacked.assign(rows, rows + rowBytes);
        for (size_t i = 0; i + 1 < repacked.size(); i += 2) {
          const uint32_t v = le16(&repacked[i]);
          // With 5-6-5 masks, 0xF81F splits into 31, 0 and 31 and is stored as 0x7C1F.
          const uint32_t nv = to5((v & r) >> rs, rn) << 10 | to5((v & g) >> gs, gn) << 5 | to5((v & bl) >> bs, bn);
          repacked[i] = uint8_t(nv), repacked[i + 1] = uint8_t(nv >> 8);
        }
        rows = repacked.data();
      }
    }
  }
  out.seekp(0);
  out.write("BM", 2);
  // The rows follow a 14-byte file header, a 40-byte info header and the table: 16 entries put
  // them at 118.
  const uint32_t offset = 54 + 4 * entries;
  put32(out, uint32_t(rowBytes) + offset);
  put16(out, 0), put16(out, 0);
  put32(out, offset);
  // A longer source header is reduced to these 40 bytes, and its extra fields are dropped.
  put32(out, 40);
  put32(out, uint32_t(d.width)), put32(out, uint32_t(d.height));
  put16(out, d.planes), put16(out, b);
  put32(out, compression), put32(out, d.imageSize), put32(out, d.xRes), put32(out, d.yRes);
  // For EMF the adjusted table length is written, so that it agrees with the entries that follow
  // even where clrUsed was 0 or too large.
  put32(out, kind == DibKind::kEmf && b <= 8 ? entries : d.clrUsed), put32(out, d.clrImportant);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = d.table + size_t(i) * 4;
    out.put(char(e[0])).put(char(e[1])).put(char(e[2])).put(char(kind == DibKind::kEmf ? 0 : e[3]));
  }
  out.write(reinterpret_cast<const char*>(rows), std::streamsize(rowBytes));
  return bool(out);
}

bool writeDibPng(std::ostream& out, const uint8_t* dib, size_t available, int64_t bitsOffset,
                 const QXCommonNS::QXColor& transparent, DibKind kind) {
  Dib d;
  if (!parse(dib, available, bitsOffset, kind, d)) return false;
  const uint16_t b = d.bitCount;
  const uint32_t c = d.compression;
  bool ok = false;
  // A depth without a case, such as 32, leaves ok false and is refused.
  switch (b) {
    case 1: ok = c == 0; break;
    case 4: ok = c == 0 || c == 2; break;
    case 8: ok = c == 0 || c == 1; break;
    case 16: ok = kind == DibKind::kEmf && c == 0 && d.clrUsed == 0; break;
    case 24: ok = c == 0 && d.clrUsed == 0; break;
  }
  if (!ok) return false;
  // Red becomes -1 when the given colour is itself transparent. No channel can equal that, so the
  // picture stays opaque.
  const int tr = transparent.isTransparent() ? -1 : transparent.getRed();
  const int tg = transparent.getGreen(), tb = transparent.getBlue();
  const size_t w = size_t(d.width), h = size_t(d.height);
  // Bottom-up source rows.
  std::vector<uint8_t> expanded;
  const uint8_t* src = d.rows;
  size_t srcStride = stride(d);
  if (c == 1 || c == 2) {
    if (int64_t(w) * int64_t(h) > kMaxRlePixels) return false;
    // Expanded rows are packed without the 4-byte padding, so the stride must be replaced as well.
    srcStride = c == 1 ? w : (w + 1) / 2;
    expanded = expandRle(d, srcStride);
    src = expanded.data();
  } else if (srcStride * h > d.rowBytes) {
    // The loops below index rows without further checks, so uncompressed pixels have to be present
    // in full.
    return false;
  }
  std::vector<png_color> palette;
  std::vector<png_byte> alpha;
  std::vector<uint8_t> rgba;
  const bool indexed = b <= 8;
  if (indexed) {
    for (uint32_t i = 0; i < d.tableEntries; ++i) {
      const uint8_t* e = d.table + size_t(i) * 4;
      palette.push_back(png_color{e[2], e[1], e[0]});
      // Each table entry of the given colour becomes transparent, duplicates included. Entries are
      // stored blue, green, red.
      alpha.push_back(e[2] == tr && e[1] == tg && e[0] == tb ? 0 : 255);
    }
  } else {
    rgba.resize(w * h * 4);
    for (size_t y = 0; y < h; ++y) {
      // The source is bottom-up and PNG is top-down: with 3 rows, output row 0 reads source row 2.
      const uint8_t* s = src + (h - 1 - y) * srcStride;
      uint8_t* o = rgba.data() + y * w * 4;
      for (size_t x = 0; x < w; ++x, o += 4) {
        int r, g, bl;
        if (b == 24) {
          bl = s[x * 3], g = s[x * 3 + 1], r = s[x * 3 + 2];
        } else {
          const uint16_t v = le16(s + x * 2);
          // Scales 0..31 to 0..255 with truncation: 31 gives 255 and 16 gives 131.
          r = ((v >> 10) & 31) * 255 / 31, g = ((v >> 5) & 31) * 255 / 31, bl = (v & 31) * 255 / 31;
        }
        o[0] = uint8_t(r), o[1] = uint8_t(g), o[2] = uint8_t(bl);
        o[3] = r == tr && g == tg && bl == tb ? 0 : 255;
      }
    }
  }
  // Indexed rows point straight into the source or the expanded buffer, which must stay alive
  // until png_write_image is done.
  std::vector<png_bytep> rows(h);
  for (size_t y = 0; y < h; ++y)
    rows[y] = indexed ? const_cast<png_bytep>(src + (h - 1 - y) * srcStride) : rgba.data() + y * w * 4;

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!png) return false;
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);  // the rows above are made already
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  PngOut io{&out};
  // A libpng error returns here. The vectors were built before this point, so the return releases
  // them normally, and png and info are unchanged since the setjmp.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  out.seekp(0);
  png_set_write_fn(png, &io, pngWrite, pngFlush);
  if (indexed) {
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), b, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
  } else {
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  }
  png_set_pHYs(png, info, 3779, 3779, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bool(out);
}

}  // namespace QelRender_Meta
