/*
 * Converts between device-independent bitmap rows and the 32-bit pixels of a bitmap's cairo image
 * surface. CreateDIBitmap decodes rows of 1 to 32 bits into a new bitmap; GetDIBits goes the other
 * way, describing a bitmap or writing out a range of its rows. Rows are padded to 4 bytes and may
 * run from the bottom up, while the surface is addressed from the top. Indexed output picks the
 * nearest entry of a fixed table, and readPixel first maps the pixels of a monochrome bitmap to
 * its two palette colours.
 */
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi_object.h"

namespace {

constexpr int kMaxSide = 32767;

// Bytes of one row of a DIB, padded to 4; 0 when out of range.
size_t dibStride(LONG width, WORD bits) {
  if (width <= 0 || width > kMaxSide) return 0;
  // Bits rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4 words or 16
  // bytes.
  return ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
}

uint32_t opaque(BYTE r, BYTE g, BYTE b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b; }

}  // namespace

// The size comes from header, the pixel format and colour table from info, so without CBM_INIT
// info may be null. The caller owns the returned bitmap.
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
  if (!header || usage != DIB_RGB_COLORS) return nullptr;
  // The smallest value has no positive counterpart, so the negation below would overflow.
  if (header->biHeight == INT32_MIN) return nullptr;
  const LONG width = header->biWidth;
  const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  HBITMAP bitmap = CreateCompatibleBitmap(hdc, width, height);
  // Without CBM_INIT the bitmap goes back as created, with every pixel zero.
  if (!bitmap || !(init & CBM_INIT)) return bitmap;

  const BITMAPINFOHEADER* h = info ? &info->bmiHeader : nullptr;
  const WORD depth = h ? h->biBitCount : 0;
  // The widths have to agree because the row stride is worked out from the header's width but
  // applied to rows described by info.
  bool known = h && h->biCompression == BI_RGB && h->biWidth == width &&
               (depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32);
  if (!known || !bits) {
    DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    return nullptr;
  }
  const size_t stride = dibStride(width, depth);
  const bool bottomUp = h->biHeight > 0;
  const RGBQUAD* colours = info->bmiColors;
  // A count of zero stands for a full table, 256 colours at 8 bits. Deeper formats have no table
  // to look in.
  const DWORD colourCount = depth <= 8 ? (h->biClrUsed ? h->biClrUsed : 1u << depth) : 0;

  cairo_surface_t* surface = gdi::bitmapSurface(bitmap);
  // The pixels are written behind cairo's back: flush first, and mark the surface dirty once done,
  // or cairo may go on using what it knew before.
  cairo_surface_flush(surface);
  unsigned char* out = cairo_image_surface_get_data(surface);
  const int outStride = cairo_image_surface_get_stride(surface);
  const auto* in = static_cast<const unsigned char*>(bits);
  for (LONG y = 0; y < height; ++y) {
    // In a bottom-up DIB the first row in memory is the lowest: with height 3, y = 0 reads row 2.
    const unsigned char* row = in + stride * static_cast<size_t>(bottomUp ? height - 1 - y : y);
    auto* px = reinterpret_cast<uint32_t*>(out + static_cast<std::ptrdiff_t>(outStride) * y);
    for (LONG x = 0; x < width; ++x) {
      uint32_t v = 0;
      if (depth <= 8) {
        // The leftmost pixel sits in the highest bits: at 4 bits the byte 0x5A gives index 5, then
        // 10.
        unsigned index = depth == 8 ? row[x] : depth == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                                          : (row[x / 8] >> (7 - x % 8)) & 1;
        // An index past the table takes its first colour.
        const RGBQUAD& c = colours[index < colourCount ? index : 0];
        v = opaque(c.rgbRed, c.rgbGreen, c.rgbBlue);
      } else if (depth == 16) {
        unsigned w = row[2 * x] | row[2 * x + 1] << 8;
        // Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 |
        // 7 = 255 and 0 stays 0.
        auto five = [](unsigned c) { return static_cast<BYTE>((c << 3) | (c >> 2)); };
        v = opaque(five((w >> 10) & 31), five((w >> 5) & 31), five(w & 31));
      } else {
        const unsigned char* p = row + static_cast<size_t>(x) * (depth / 8);
        // Bytes lie in the order blue, green, red. The fourth byte of a 32-bit pixel is not read;
        // the result is opaque whatever it holds.
        v = opaque(p[2], p[1], p[0]);
      }
      px[x] = v;
    }
  }
  cairo_surface_mark_dirty(surface);
  return bitmap;
}

namespace {

// The colour tables of DIBs read at 1, 4 and 8 bits: black and white; the 16
// colours of the basic display; a 6 x 6 x 6 cube and 40 greys.
std::vector<uint32_t> colourTable(WORD bits, const gdi::Bitmap* b) {
  std::vector<uint32_t> t;
  if (bits == 1) {
    // A monochrome bitmap gives its own two colours, so its pixels come back as exact table
    // entries.
    if (b && b->monochrome) t = {b->palette[0], b->palette[1]};
    else t = {0x000000, 0xFFFFFF};
  } else if (bits == 4) {
    t = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
         0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  } else if (bits == 8) {
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int bl = 0; bl < 6; ++bl) t.push_back(uint32_t(r * 51) << 16 | uint32_t(g * 51) << 8 | uint32_t(bl * 51));
    // The 40 greys fill the table from 216 to 256 entries. They run from 6 to 248, leaving out
    // black and white, which the cube already has.
    for (int i = 0; i < 40; ++i) {
      const uint32_t v = static_cast<uint32_t>((i + 1) * 255 / 41);
      t.push_back(v << 16 | v << 8 | v);
    }
  }
  return t;
}

// Smallest squared distance over red, green and blue. The strict comparison lets the lower index
// win a tie, bestD below zero means nothing has been compared yet, and an empty table gives 0.
unsigned nearest(const uint32_t* table, size_t n, uint32_t rgb) {
  unsigned best = 0;
  long bestD = -1;
  for (unsigned i = 0; i < n; ++i) {
    const long dr = long((rgb >> 16) & 255) - long((table[i] >> 16) & 255);
    const long dg = long((rgb >> 8) & 255) - long((table[i] >> 8) & 255);
    const long db = long(rgb & 255) - long(table[i] & 255);
    const long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) best = i, bestD = d;
  }
  return best;
}

unsigned nearest(const std::vector<uint32_t>& table, uint32_t rgb) { return nearest(table.data(), table.size(), rgb); }

}  // namespace

namespace gdi {
uint32_t readPixel(const Bitmap* b, uint32_t argb) {
  if (!b->monochrome) return argb;
  const uint32_t pal[2] = {b->palette[0], b->palette[1]};
  // Blended or smoothed pixels settle on one of the two colours while alpha is kept: with a black
  // and white palette 0xFF808080 becomes 0xFFFFFFFF, since 127 from white is nearer than 128 from
  // black.
  return (argb & 0xFF000000u) | pal[nearest(pal, 2, argb & 0xFFFFFF)];
}
}  // namespace gdi

// With null bits only the header and colour table are filled in and the result is 1. Otherwise the
// result is the number of rows written, 0 meaning a refused request.
int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  BITMAP bm{};
  if (!info || usage != DIB_RGB_COLORS || !GetBitmapInfo(bitmap, &bm)) return 0;
  const auto* b = gdi::objectAs<gdi::Bitmap>(reinterpret_cast<HGDIOBJ>(bitmap), OBJ_BITMAP);
  BITMAPINFOHEADER& h = info->bmiHeader;
  const bool indexed = h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8;
  const std::vector<uint32_t> table = indexed ? colourTable(h.biBitCount, b) : std::vector<uint32_t>();
  // Writes 2, 16 or 256 entries after the header, for which the caller must have room; at other
  // depths the table is empty and nothing is written.
  auto fillTable = [&] {
    for (size_t i = 0; i < table.size(); ++i)
      info->bmiColors[i] = RGBQUAD{static_cast<BYTE>(table[i]), static_cast<BYTE>(table[i] >> 8),
                                   static_cast<BYTE>(table[i] >> 16), 0};
  };
  if (!bits) {
    h.biWidth = bm.bmWidth;
    h.biHeight = bm.bmHeight;
    h.biPlanes = 1;
    if (h.biBitCount == 0) h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(dibStride(bm.bmWidth, h.biBitCount) * bm.bmHeight);
    fillTable();
    return 1;
  }
  if ((h.biBitCount != 24 && h.biBitCount != 32 && !indexed) || h.biCompression != BI_RGB ||
      h.biWidth != bm.bmWidth)
    return 0;
  if (start >= static_cast<UINT>(bm.bmHeight)) return 0;
  // Compared by subtraction, since start + lines could wrap. With height 10 and start 4, a request
  // for 0xFFFFFFFF rows becomes 6.
  if (lines > static_cast<UINT>(bm.bmHeight) - start) lines = static_cast<UINT>(bm.bmHeight) - start;
  fillTable();
  const bool bottomUp = h.biHeight > 0;
  const size_t stride = dibStride(bm.bmWidth, h.biBitCount);
  cairo_surface_t* surface = gdi::bitmapSurface(bitmap);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int inStride = cairo_image_surface_get_stride(surface);
  auto* out = static_cast<unsigned char*>(bits);
  // Indexed rows: the nearest colour of the table, remembered for runs of one colour.
  uint32_t lastRgb = 0xFFFFFFFFu;
  // The start value of lastRgb has bits above the 24 of a colour, so no pixel can match it and the
  // first one is looked up. Both values carry over from row to row.
  unsigned lastIndex = 0;
  for (UINT i = 0; i < lines; ++i) {
    UINT line = start + i;  // as the caller counts rows
    LONG y = bottomUp ? bm.bmHeight - 1 - static_cast<LONG>(line) : static_cast<LONG>(line);
    // The offset is signed because the stride is negative for a bottom-up section, whose data
    // pointer is at its top row, the last one in memory.
    const auto* px = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(inStride) * y);
    unsigned char* row = out + stride * i;
    // Needed for 1 and 4 bits, whose indices are ORed into the bytes, and it leaves the padding
    // zero.
    std::memset(row, 0, stride);
    if (!b->monochrome && h.biBitCount == 24) {
      // The common case, a colour bitmap to 24-bit rows: bytes copied, no per-pixel lookups.
      unsigned char* p = row;
      for (LONG x = 0; x < bm.bmWidth; ++x, p += 3) {
        const uint32_t v = px[x];
        p[0] = static_cast<unsigned char>(v), p[1] = static_cast<unsigned char>(v >> 8),
        p[2] = static_cast<unsigned char>(v >> 16);
      }
      continue;
    }
    // Runs of one pixel value are read once.
    uint32_t lastIn = 0, v = gdi::readPixel(b, 0);
    for (LONG x = 0; x < bm.bmWidth; ++x) {
      // lastIn starts at 0 with v already read for 0, so a row that begins with zero pixels is
      // right without a lookup.
      if (px[x] != lastIn) lastIn = px[x], v = gdi::readPixel(b, lastIn);
      if (indexed) {
        const uint32_t rgb = v & 0xFFFFFF;
        if (rgb != lastRgb) lastRgb = rgb, lastIndex = nearest(table, rgb);
        if (h.biBitCount == 8) row[x] = static_cast<unsigned char>(lastIndex);
        else if (h.biBitCount == 4) row[x / 2] |= static_cast<unsigned char>(lastIndex << (x % 2 ? 0 : 4));
        else row[x / 8] |= static_cast<unsigned char>(lastIndex << (7 - x % 8));
        continue;
      }
      unsigned char* p = row + static_cast<size_t>(x) * (h.biBitCount / 8);
      p[0] = static_cast<unsigned char>(v), p[1] = static_cast<unsigned char>(v >> 8),
      p[2] = static_cast<unsigned char>(v >> 16);
      // The bitmap's stored alpha is passed on in the fourth byte, which is 255 for an opaque
      // pixel.
      if (h.biBitCount == 32) p[3] = static_cast<unsigned char>(v >> 24);
    }
  }
  return static_cast<int>(lines);
}
