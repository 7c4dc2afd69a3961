#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/mman.h>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi_object.h"

namespace gdi {

Bitmap::~Bitmap() {
  if (surface) cairo_surface_destroy(surface);
  std::free(owned);
}

namespace {
// Frees a lent surface's memory with the surface's last reference.
const cairo_user_data_key_t kLentMemory{};

// Whether every pixel of the surface is opaque; four pixels at a time, a row at a time.
bool opaque(cairo_surface_t* s) {
  using Quad = uint32_t __attribute__((vector_size(16)));
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = data + static_cast<ptrdiff_t>(y) * stride;
    Quad all = {~0u, ~0u, ~0u, ~0u};
    int x = 0;
    for (; x + 4 <= w; x += 4) {
      Quad q;
      std::memcpy(&q, row + static_cast<size_t>(x) * 4, sizeof q);
      all &= q;
    }
    uint32_t rest = all[0] & all[1] & all[2] & all[3];
    for (; x < w; ++x) {
      uint32_t p;
      std::memcpy(&p, row + static_cast<size_t>(x) * 4, sizeof p);
      rest &= p;
    }
    if (rest < 0xFF000000u) return false;
  }
  return true;
}
}  // namespace

cairo_surface_t* ownSurface(Bitmap* b) {
  if (!b || !b->lent) return b ? b->surface : nullptr;
  b->lent = false;
  // The reader let it go: the bitmap has it to itself again.
  if (cairo_surface_get_reference_count(b->surface) == 1) return b->surface;
  cairo_surface_flush(b->surface);
  const int stride = cairo_image_surface_get_stride(b->surface);
  auto* data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(stride) * static_cast<size_t>(b->height)));
  cairo_surface_t* s = data ? cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, b->width, b->height, stride)
                            : nullptr;
  if (!s || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    // Without memory for a copy the bitmap keeps the shared surface, as a bitmap whose
    // creation failed would have none: the reader sees what is drawn from now on.
    if (s) cairo_surface_destroy(s);
    std::free(data);
    return b->surface;
  }
  std::memcpy(data, cairo_image_surface_get_data(b->surface), static_cast<size_t>(stride) * b->height);
  cairo_surface_mark_dirty(s);
  cairo_surface_destroy(b->surface);
  b->surface = s;
  b->owned = data;
  return s;
}

cairo_surface_t* bitmapSurface(HBITMAP bitmap) {
  return ownSurface(objectAs<Bitmap>(reinterpret_cast<HGDIOBJ>(bitmap), OBJ_BITMAP));
}

cairo_surface_t* shareBitmapSurface(HBITMAP bitmap) {
  auto* b = objectAs<Bitmap>(reinterpret_cast<HGDIOBJ>(bitmap), OBJ_BITMAP);
  if (!b || !b->surface || b->stock || b->selectedIn > 0 || b->bits || b->bottomUp) return nullptr;
  if (!b->lent && cairo_surface_get_reference_count(b->surface) != 1) return nullptr;
  cairo_surface_flush(b->surface);
  if (!b->lent && !opaque(b->surface)) return nullptr;
  if (b->owned) {
    if (cairo_surface_set_user_data(b->surface, &kLentMemory, b->owned, std::free) != CAIRO_STATUS_SUCCESS)
      return nullptr;
    b->owned = nullptr;
  }
  b->lent = true;
  return cairo_surface_reference(b->surface);
}

namespace {
// Bitmaps larger than this many pixels on a side are refused (cairo's own limit).
constexpr int kMaxSide = 32767;

// The whole 2 MB pages inside a bitmap that is filled at once are asked for as huge pages
// where the system gives them on request: a page's bitmap faults in a few times instead of
// thousands, and no memory outside the bitmap is taken in with it.
void onHugePages(unsigned char* data, size_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// filled: the caller sets every pixel at once, so the memory is not cleared first.
Bitmap* makeBitmap(int width, int height, bool bottomUp, bool filled = false) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if (stride <= 0) return nullptr;
  const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
  auto* data = static_cast<unsigned char*>(filled ? std::malloc(bytes) : std::calloc(bytes, 1));
  if (!data) return nullptr;
  if (filled) onHugePages(data, bytes);
  // A bottom-up section keeps its last row first in memory: the surface walks it backwards.
  unsigned char* first = bottomUp ? data + static_cast<size_t>(stride) * (height - 1) : data;
  cairo_surface_t* s =
      cairo_image_surface_create_for_data(first, CAIRO_FORMAT_ARGB32, width, height, bottomUp ? -stride : stride);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    std::free(data);
    return nullptr;
  }
  auto* b = new Bitmap;
  b->surface = s;
  b->width = width;
  b->height = height;
  b->bits = data;
  b->bottomUp = bottomUp;
  b->owned = data;
  return b;
}

HBITMAP handleOf(Bitmap* b) { return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(b)); }
}  // namespace

HGDIOBJ defaultBitmap() {
  static Bitmap* one = [] {
    Bitmap* b = makeBitmap(1, 1, false);
    b->stock = true;
    return b;
  }();
  return one;
}

HBITMAP createBitmap(int width, int height, bool bottomUp, bool filled) {
  return handleOf(makeBitmap(width, height, bottomUp, filled));
}

}  // namespace gdi

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const WORD depth = h.biBitCount;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || (depth != 1 && depth != 24 && depth != 32) ||
      h.biCompression != BI_RGB)
    return nullptr;
  if (h.biHeight == std::numeric_limits<LONG>::min()) return nullptr;
  const bool bottomUp = h.biHeight > 0;
  // A section of 24 or 1 bits is filled below, in one pass.
  HBITMAP b = gdi::createBitmap(h.biWidth, bottomUp ? h.biHeight : -h.biHeight, bottomUp && depth == 32, depth != 32);
  auto* bm = gdi::objectAs<gdi::Bitmap>(reinterpret_cast<HGDIOBJ>(b), OBJ_BITMAP);
  if (!bm) return nullptr;
  bm->bitCount = depth;
  if (depth == 32) {
    if (bits) *bits = bm->bits;
    return b;
  }
  // Held as 32-bit colour: the caller gets no memory of the section's own format.
  bm->bits = nullptr;
  if (depth == 1) {
    bm->monochrome = true;
    for (int i = 0; i < 2; ++i) {
      const RGBQUAD& q = info->bmiColors[i];
      bm->palette[i] = uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
    }
  }
  const uint32_t first = 0xFF000000u | (depth == 1 ? bm->palette[0] : 0);
  unsigned char* data = cairo_image_surface_get_data(bm->surface);
  const int stride = cairo_image_surface_get_stride(bm->surface);
  // The first row filled, the others copied from it (a copy goes many pixels at a time).
  std::fill_n(reinterpret_cast<uint32_t*>(data), bm->width, first);
  for (int y = 1; y < bm->height; ++y)
    std::memcpy(data + static_cast<ptrdiff_t>(y) * stride, data, static_cast<size_t>(bm->width) * 4);
  cairo_surface_mark_dirty(bm->surface);
  return b;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) { return gdi::createBitmap(width, height, false); }

int GetBitmapInfo(HBITMAP bitmap, BITMAP* info) {
  auto* b = gdi::objectAs<gdi::Bitmap>(reinterpret_cast<HGDIOBJ>(bitmap), OBJ_BITMAP);
  if (!b || !info) return 0;
  cairo_surface_flush(b->surface);
  *info = BITMAP{0, b->width, b->height, cairo_image_surface_get_stride(b->surface) * (b->bottomUp ? -1 : 1), 1, 32,
                 b->bits};
  if (info->bmWidthBytes < 0) info->bmWidthBytes = -info->bmWidthBytes;
  if (b->bitCount != 32) {
    info->bmBitsPixel = static_cast<WORD>(b->bitCount);
    info->bmWidthBytes = static_cast<LONG>(((static_cast<size_t>(b->width) * b->bitCount + 31) / 32) * 4);
  }
  return sizeof(BITMAP);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits) {
  if (planes == 1 && (bitCount == 24 || bitCount == 32)) {
    // A colour bitmap of the screen's kind; rows of blue, green, red (and a spare byte) padded to 16 bits.
    HBITMAP h = gdi::createBitmap(width, height, false);
    auto* b = gdi::objectAs<gdi::Bitmap>(reinterpret_cast<HGDIOBJ>(h), OBJ_BITMAP);
    if (!b || !bits) return h;
    const size_t bytes = bitCount / 8, rowBytes = (static_cast<size_t>(width) * bytes + 1) / 2 * 2;
    const auto* in = static_cast<const unsigned char*>(bits);
    unsigned char* data = cairo_image_surface_get_data(b->surface);
    const int stride = cairo_image_surface_get_stride(b->surface);
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
      const unsigned char* p = in + y * rowBytes;
      for (int x = 0; x < width; ++x, p += bytes) row[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    cairo_surface_mark_dirty(b->surface);
    return h;
  }
  if (planes != 1 || bitCount != 1) return nullptr;
  HBITMAP h = gdi::createBitmap(width, height, false);
  auto* b = gdi::objectAs<gdi::Bitmap>(reinterpret_cast<HGDIOBJ>(h), OBJ_BITMAP);
  if (!b) return nullptr;
  b->monochrome = true;
  const size_t rowBytes = ((static_cast<size_t>(width) + 15) / 16) * 2;
  const auto* in = static_cast<const unsigned char*>(bits);
  unsigned char* data = cairo_image_surface_get_data(b->surface);
  const int stride = cairo_image_surface_get_stride(b->surface);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const bool set = in && (in[y * rowBytes + x / 8] & (0x80 >> (x % 8)));
      row[x] = set ? 0xFFFFFFFFu : 0xFF000000u;
    }
  }
  cairo_surface_mark_dirty(b->surface);
  return h;
}

BOOL GdiFlush() { return 1; }
