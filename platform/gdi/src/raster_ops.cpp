// Block transfers with raster operations and the stretch mode.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "emf_internal.h"
#include "gdi_object.h"

namespace gdi {

namespace {

// blitSurface and StretchBlt both refuse an operation not listed here, and the pixel loop depends
// on that: its last branch stores the source as it is, so a code added here without a case there
// would draw as a plain copy.
bool knownRop(DWORD rop) {
  return rop == SRCCOPY || rop == SRCAND || rop == SRCPAINT || rop == SRCINVERT || rop == MERGEPAINT ||
         rop == ROP_DSna;
}

// One pixel of the source as it reads, opaque (a one-bit section's by its colours).
uint32_t opaquePixel(const Bitmap* bitmap, uint32_t p) {
  return 0xFF000000u | ((bitmap ? readPixel(bitmap, p) : p) & 0xFFFFFF);
}

// These two formats share one pixel layout and differ only in whether the top byte counts, which
// is what lets opaqueSource view the one as the other.
bool thirtyTwoBits(cairo_surface_t* s) {
  const cairo_format_t f = cairo_image_surface_get_format(s);
  return f == CAIRO_FORMAT_ARGB32 || f == CAIRO_FORMAT_RGB24;
}

// The source read as opaque: a view of its own pixels with the alpha byte ignored, so that
// nothing is copied however little of it is drawn; a one-bit section's pixels are mapped to
// its colours in a copy.
cairo_surface_t* opaqueSource(cairo_surface_t* src, const Bitmap* bitmap) {
  // Drawing still pending in cairo has to reach memory before the pixels are read directly.
  cairo_surface_flush(src);
  const int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
  unsigned char* in = cairo_image_surface_get_data(src);
  const int is = cairo_image_surface_get_stride(src);
  // The view borrows src's pixels, so src must outlive it; blitSurface destroys the view before it
  // returns. A pixel of 0x00123456 reads here as solid 0x123456 instead of as transparent.
  if (!bitmap && in && thirtyTwoBits(src)) return cairo_image_surface_create_for_data(in, CAIRO_FORMAT_RGB24, w, h, is);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  // A failed surface is returned, not null: the caller checks its status and still has to destroy
  // it.
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) return out;
  unsigned char* to = cairo_image_surface_get_data(out);
  const int os = cairo_image_surface_get_stride(out);
  for (int y = 0; y < h; ++y) {
    const auto* a = reinterpret_cast<const uint32_t*>(in + static_cast<ptrdiff_t>(y) * is);
    auto* b = reinterpret_cast<uint32_t*>(to + static_cast<ptrdiff_t>(y) * os);
    for (int x = 0; x < w; ++x) b[x] = opaquePixel(bitmap, a[x]);
  }
  cairo_surface_mark_dirty(out);
  return out;
}

// Source rectangle (device pixels) over the logical destination on cr, inside the clip.
void placeSource(DeviceContext* dc, cairo_t* cr, const RECT& dest, cairo_surface_t* src, double sx, double sy,
                 double sw, double sh, bool smooth) {
  // Leaves cr ready for a paint, with matrix, clip, antialiasing and source all changed, so a
  // caller that keeps cr must save and restore around it. The extents sw, sh, w and h must not be
  // zero, or the scale cannot be inverted; blitSurface checks them first.
  const cairo_matrix_t l2d = logicalToDevice(dc);
  const double w = double(dest.right) - dest.left, h = double(dest.bottom) - dest.top;
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  // Set before the clips are made, so that their edges are hard and a pixel is either wholly in or
  // wholly out.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  applyClip(dc, cr);
  cairo_set_matrix(cr, &l2d);
  cairo_rectangle(cr, dest.left, dest.top, w, h);
  cairo_clip(cr);
  // These three steps map the source rectangle onto the destination. With sx 5, sw 10, dest.left
  // 100 and w 20, source x 5 lands on 100 and x 15 on 120. A negative extent on one side gives a
  // negative scale, which mirrors the picture.
  cairo_translate(cr, dest.left, dest.top);
  cairo_scale(cr, w / sw, h / sh);
  cairo_translate(cr, -sx, -sy);
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  // A smoothing filter samples beyond the picture's edge; repeating the edge pixels keeps the
  // border opaque instead of fading it out.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
}

}  // namespace

// Image targets are combined bit by bit in memory; other surfaces get a cairo blend where one will
// serve. False means the arguments were refused, the source could not be made, or the operation
// has no blend for this target.
bool blitSurface(DeviceContext* dc, const RECT& dest, cairo_surface_t* src, double sx, double sy, double sw,
                 double sh, DWORD rop, bool smooth, const Bitmap* srcBitmap) {
  if (!dc || !src || !knownRop(rop) || sw == 0 || sh == 0 || dest.right == dest.left || dest.bottom == dest.top)
    return false;
  // With no cairo context there is nothing to draw on, and the call counts as done.
  if (!dc->cr) return true;
  cairo_surface_t* source = opaqueSource(src, srcBitmap && srcBitmap->monochrome ? srcBitmap : nullptr);
  if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(source);
    return false;
  }
  cairo_surface_t* target = cairo_get_target(dc->cr);
  const bool image = cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
                     (cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32 ||
                      cairo_image_surface_get_format(target) == CAIRO_FORMAT_RGB24);
  bool ok = true;
  if (!image) {
    // Blends stand for the bitwise operations.
    if (rop == SRCINVERT || rop == MERGEPAINT || rop == ROP_DSna) {
      ok = false;
    } else {
      cairo_t* cr = dc->cr;
      cairo_save(cr);
      placeSource(dc, cr, dest, source, sx, sy, sw, sh, smooth);
      // DARKEN and LIGHTEN take the smaller and larger of each channel, which equals AND and OR
      // where one side's channel is 00 or FF, as with black and white masks.
      cairo_set_operator(cr, rop == SRCAND ? CAIRO_OPERATOR_DARKEN
                             : rop == SRCPAINT ? CAIRO_OPERATOR_LIGHTEN
                                               : CAIRO_OPERATOR_OVER);
      cairo_paint(cr);
      cairo_restore(cr);
    }
  } else {
    // The source as it lands, then combined pixel by pixel where it landed: only over the
    // destination's device box, not the whole surface.
    const int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
    const cairo_matrix_t l2d = logicalToDevice(dc);
    double bx0 = 1e18, by0 = 1e18, bx1 = -1e18, by1 = -1e18;
    // Bit 0 of i picks the x edge and bit 1 the y edge. All four corners are needed because the
    // transform may turn or flip the rectangle.
    for (int i = 0; i < 4; ++i) {
      double px = i & 1 ? dest.right : dest.left, py = i & 2 ? dest.bottom : dest.top;
      cairo_matrix_transform_point(&l2d, &px, &py);
      bx0 = std::min(bx0, px), by0 = std::min(by0, py), bx1 = std::max(bx1, px), by1 = std::max(by1, py);
    }
    // Device units to the target's pixels.
    const double scale = surfacePixelScale(target);
    bx0 *= scale, by0 *= scale, bx1 *= scale, by1 *= scale;
    // One pixel of margin allows for rounding, and clamping happens before the cast so that huge
    // coordinates cannot overflow an int. A box from 10.4 to 20.2 on a 100 pixel surface gives
    // left 9 and right 22.
    const int left = static_cast<int>(std::clamp(std::floor(bx0) - 1, 0.0, double(w)));
    const int top = static_cast<int>(std::clamp(std::floor(by0) - 1, 0.0, double(h)));
    const int right = static_cast<int>(std::clamp(std::ceil(bx1) + 1, 0.0, double(w)));
    const int bottom = static_cast<int>(std::clamp(std::ceil(by1) + 1, 0.0, double(h)));
    if (right <= left || bottom <= top) {
      cairo_surface_destroy(source);
      return ok;
    }
    // Starts out transparent, so alpha afterwards tells where the source landed. It also holds the
    // whole result before the target is written, so a copy within one surface does not read pixels
    // it has already changed.
    cairo_surface_t* landed = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, right - left, bottom - top);
    cairo_surface_set_device_scale(landed, scale, scale);
    // Shifts the drawing so that the target's pixel (left, top) is pixel (0, 0) here, while
    // placeSource uses the same matrix and clip as for the target.
    cairo_surface_set_device_offset(landed, -left, -top);
    cairo_t* cr = cairo_create(landed);
    placeSource(dc, cr, dest, source, sx, sy, sw, sh, smooth);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(landed);
    cairo_surface_flush(target);
    const unsigned char* in = cairo_image_surface_get_data(landed);
    unsigned char* out = cairo_image_surface_get_data(target);
    const int is = cairo_image_surface_get_stride(landed), os = cairo_image_surface_get_stride(target);
    for (int y = top; y < bottom; ++y) {
      const auto* a = reinterpret_cast<const uint32_t*>(in + static_cast<ptrdiff_t>(y - top) * is);
      auto* d = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * os);
      for (int x = left; x < right; ++x) {
        const uint32_t landedPixel = a[x - left];
        // Pixels outside the clip or the destination were never painted, and the target keeps its
        // own there.
        if ((landedPixel >> 24) < 128) continue;
        const uint32_t s = landedPixel & 0xFFFFFF, t = d[x] & 0xFFFFFF;
        // For a channel with s 0F and t 3C: SRCAND gives 0C, SRCPAINT 3F, SRCINVERT 33, MERGEPAINT
        // FC and ROP_DSna 30. The masks drop the top byte that ~s sets.
        const uint32_t v = rop == SRCAND       ? (s & t)
                           : rop == SRCPAINT   ? (s | t)
                           : rop == SRCINVERT  ? (s ^ t)
                           : rop == MERGEPAINT ? ((~s & 0xFFFFFFu) | t)
                           : rop == ROP_DSna   ? (t & ~s & 0xFFFFFFu)
                                               : s;
        d[x] = 0xFF000000u | v;
      }
    }
    // Tells cairo that the pixels were changed behind its back.
    cairo_surface_mark_dirty(target);
    cairo_surface_destroy(landed);
  }
  cairo_surface_destroy(source);
  return ok;
}

// Into a metafile context a copy is recorded as the source pixels' picture
// (32 bits, rows from the top) stretched over the destination.
static bool recordBlt(DeviceContext* dest, const RECT& to, cairo_surface_t* src, const POINT* sp, const Bitmap* bitmap,
               DWORD rop) {
  if (rop != SRCCOPY || to.right == to.left || to.bottom == to.top) return false;
  const int iw = cairo_image_surface_get_width(src), ih = cairo_image_surface_get_height(src);
  // The corners may come in either order when the source is mirrored: x of 30 and 10 gives x0 10
  // and x1 30. Clamping keeps the reads inside the surface.
  const int x0 = std::clamp<int>(std::min(sp[0].x, sp[1].x), 0, iw), x1 = std::clamp<int>(std::max(sp[0].x, sp[1].x), 0, iw);
  const int y0 = std::clamp<int>(std::min(sp[0].y, sp[1].y), 0, ih), y1 = std::clamp<int>(std::max(sp[0].y, sp[1].y), 0, ih);
  const int w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0) return false;
  // Only the rectangle, opaque.
  const Bitmap* mono = bitmap && bitmap->monochrome ? bitmap : nullptr;
  cairo_surface_flush(src);
  const unsigned char* in = cairo_image_surface_get_data(src);
  if (!in) return false;
  const int is = cairo_image_surface_get_stride(src);
  std::vector<uint8_t> bits(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y) {
    const auto* a = reinterpret_cast<const uint32_t*>(in + size_t(y0 + y) * size_t(is)) + x0;
    for (int x = 0; x < w; ++x) {
      const uint32_t v = opaquePixel(mono, a[x]);
      std::memcpy(&bits[(size_t(y) * size_t(w) + size_t(x)) * 4], &v, 4);
    }
  }
  // The negative height marks rows running from the top, the order in which they were just copied.
  // Rows of four-byte pixels need no padding.
  BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  // Mirrored sources land mirrored.
  RECT d = to;
  // The pixels were copied unmirrored, so the flip is carried by the destination: source x running
  // from 30 to 10 onto 0 to 20 is recorded with left 20 and right 0.
  if (sp[1].x < sp[0].x) std::swap(d.left, d.right);
  if (sp[1].y < sp[0].y) std::swap(d.top, d.bottom);
  emfStretchDib(dest, d, RECT{0, 0, w, h}, reinterpret_cast<const BYTE*>(&header), sizeof header, bits.data(),
                bits.size(), DIB_RGB_COLORS, SRCCOPY);
  return true;
}

}  // namespace gdi

// Returns the mode it replaces, or 0 with nothing changed when the context is null or the mode is
// out of range.
int SetStretchBltMode(HDC hdc, int mode) {
  if (!hdc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  const int old = hdc->stretchMode;
  hdc->stretchMode = mode;
  gdi::emfValues(hdc, EMR_SETSTRETCHBLTMODE, {mode});
  return old;
}

int GetStretchBltMode(HDC hdc) { return hdc ? hdc->stretchMode : 0; }

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, int swidth, int sheight,
                DWORD rop) {
  if (!dest || !src || !gdi::knownRop(rop)) return 0;
  cairo_surface_t* s = gdi::contextSurface(src);
  // The source's pixels are read directly, so only an image surface will do.
  if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return 0;
  // Both corners go through the source context's own mapping, so the second may end up left of or
  // above the first; the extents taken from them are then negative and mirror the picture.
  POINT sp[2] = {{sx, sy}, {sx + swidth, sy + sheight}};
  LPtoDP(src, sp, 2);
  const auto* bitmap = src->memory ? gdi::objectAs<gdi::Bitmap>(src->bitmap, OBJ_BITMAP) : nullptr;
  if (dest->emf) return gdi::recordBlt(dest, RECT{x, y, x + width, y + height}, s, sp, bitmap, rop) ? 1 : 0;
  const RECT d{x, y, x + width, y + height};
  // Only HALFTONE smooths; under the other modes the nearest source pixel is taken.
  return gdi::blitSurface(dest, d, s, sp[0].x, sp[0].y, double(sp[1].x) - sp[0].x, double(sp[1].y) - sp[0].y, rop,
                          dest->stretchMode == HALFTONE, bitmap)
             ? 1
             : 0;
}

// Equal logical sizes can still scale, because each context applies its own mapping.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
  return StretchBlt(dest, x, y, width, height, src, sx, sy, width, height, rop);
}
