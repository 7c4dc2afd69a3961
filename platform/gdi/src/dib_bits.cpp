#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"

namespace {

constexpr int kMaxSide = 32767;

// Bytes of one row of a DIB, padded to 4; 0 when out of range.
size_t dibStride(LONG width, WORD bits) {
  if (width <= 0 || width > kMaxSide) return 0;
  return ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
}

uint32_t opaque(BYTE r, BYTE g, BYTE b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b; }

}  // namespace

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
  if (!header || usage != DIB_RGB_COLORS) return nullptr;
  if (header->biHeight == INT32_MIN) return nullptr;
  const LONG width = header->biWidth;
  const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  HBITMAP bitmap = CreateCompatibleBitmap(hdc, width, height);
  if (!bitmap || !(init & CBM_INIT)) return bitmap;

  const BITMAPINFOHEADER* h = info ? &info->bmiHeader : nullptr;
  const WORD depth = h ? h->biBitCount : 0;
  bool known = h && h->biCompression == BI_RGB && h->biWidth == width &&
               (depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32);
  if (!known || !bits) {
    DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    return nullptr;
  }
  const size_t stride = dibStride(width, depth);
  const bool bottomUp = h->biHeight > 0;
  const RGBQUAD* colours = info->bmiColors;
  const DWORD colourCount = depth <= 8 ? (h->biClrUsed ? h->biClrUsed : 1u << depth) : 0;

  cairo_surface_t* surface = gdi::bitmapSurface(bitmap);
  cairo_surface_flush(surface);
  unsigned char* out = cairo_image_surface_get_data(surface);
  const int outStride = cairo_image_surface_get_stride(surface);
  const auto* in = static_cast<const unsigned char*>(bits);
  for (LONG y = 0; y < height; ++y) {
    const unsigned char* row = in + stride * static_cast<size_t>(bottomUp ? height - 1 - y : y);
    auto* px = reinterpret_cast<uint32_t*>(out + static_cast<std::ptrdiff_t>(outStride) * y);
    for (LONG x = 0; x < width; ++x) {
      uint32_t v = 0;
      if (depth <= 8) {
        unsigned index = depth == 8 ? row[x] : depth == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                                          : (row[x / 8] >> (7 - x % 8)) & 1;
        // An index past the table takes its first colour.
        const RGBQUAD& c = colours[index < colourCount ? index : 0];
        v = opaque(c.rgbRed, c.rgbGreen, c.rgbBlue);
      } else if (depth == 16) {
        unsigned w = row[2 * x] | row[2 * x + 1] << 8;
        auto five = [](unsigned c) { return static_cast<BYTE>((c << 3) | (c >> 2)); };
        v = opaque(five((w >> 10) & 31), five((w >> 5) & 31), five(w & 31));
      } else {
        const unsigned char* p = row + static_cast<size_t>(x) * (depth / 8);
        v = opaque(p[2], p[1], p[0]);
      }
      px[x] = v;
    }
  }
  cairo_surface_mark_dirty(surface);
  return bitmap;
}

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  BITMAP bm{};
  if (!info || usage != DIB_RGB_COLORS || !GetBitmapInfo(bitmap, &bm)) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (!bits) {
    h.biWidth = bm.bmWidth;
    h.biHeight = bm.bmHeight;
    h.biPlanes = 1;
    if (h.biBitCount == 0) h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(dibStride(bm.bmWidth, h.biBitCount) * bm.bmHeight);
    return 1;
  }
  if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB || h.biWidth != bm.bmWidth)
    return 0;
  if (start >= static_cast<UINT>(bm.bmHeight)) return 0;
  if (lines > static_cast<UINT>(bm.bmHeight) - start) lines = static_cast<UINT>(bm.bmHeight) - start;
  const bool bottomUp = h.biHeight > 0;
  const size_t stride = dibStride(bm.bmWidth, h.biBitCount);
  cairo_surface_t* surface = gdi::bitmapSurface(bitmap);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int inStride = cairo_image_surface_get_stride(surface);
  auto* out = static_cast<unsigned char*>(bits);
  for (UINT i = 0; i < lines; ++i) {
    UINT line = start + i;  // as the caller counts rows
    LONG y = bottomUp ? bm.bmHeight - 1 - static_cast<LONG>(line) : static_cast<LONG>(line);
    const auto* px = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(inStride) * y);
    unsigned char* row = out + stride * i;
    std::memset(row, 0, stride);
    for (LONG x = 0; x < bm.bmWidth; ++x) {
      uint32_t v = px[x];
      unsigned char* p = row + static_cast<size_t>(x) * (h.biBitCount / 8);
      p[0] = static_cast<unsigned char>(v), p[1] = static_cast<unsigned char>(v >> 8),
      p[2] = static_cast<unsigned char>(v >> 16);
      if (h.biBitCount == 32) p[3] = static_cast<unsigned char>(v >> 24);
    }
  }
  return static_cast<int>(lines);
}
