// Transparency groups and soft masks: the group is drawn on a canvas of its
// own, with a one-bit coverage beside it, and composited back pixel by pixel,
// straight into the device's pixels where the canvas lies on them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "blend_modes.h"
#include "form_canvas.h"
#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_region.h"
#include "pdfcore/qxpdffunction.h"
#include "pdfcore/qxpdfname.h"
#include "screenview/render_win.h"

namespace QelGdiCtl {

namespace {

// A canvas larger than this is not made; the group is then painted directly.
constexpr int64_t kMaxCanvasPixels = int64_t{1} << 24;

RECT normalised(const RECT& r) {
  return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
}

BITMAPINFO dibInfo(int w, int h, int bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<uint16_t>(bits);
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

size_t stride(int w, int bits) { return ((static_cast<size_t>(w) * bits + 31) / 32) * 4; }

// The bitmap's rows (bottom-up, padded to 4 bytes) at 24 or 1 bits; false when any row is missing.
bool readImage(HDC dc, HBITMAP bitmap, int w, int h, int bits, std::vector<uint8_t>& out) {
  out.assign(stride(w, bits) * static_cast<size_t>(h), 0);
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
  } info{dibInfo(w, h, bits).bmiHeader, {}};
  return GetDIBits(dc, bitmap, 0, static_cast<UINT>(h), out.data(), reinterpret_cast<BITMAPINFO*>(&info),
                   DIB_RGB_COLORS) == h;
}

bool bitSet(const std::vector<uint8_t>& image, size_t rowStride, int x, int row) {
  return (image[static_cast<size_t>(row) * rowStride + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
}

uint32_t pixelAt(const std::vector<uint8_t>& image, size_t offset) {
  return static_cast<uint32_t>(image[offset + 2]) << 16 | static_cast<uint32_t>(image[offset + 1]) << 8 |
         image[offset];
}

// Smoothed drawing paints the pixels along its edges only in part, and the coverage, drawn
// without smoothing, misses some of them: a pixel no longer holding what the canvas started
// with was painted too.
void addRepainted(const std::vector<uint8_t>& source, const std::vector<uint8_t>& backdrop, blend::Start start,
                  int w, int h, std::vector<uint8_t>& coverage) {
  const size_t rgbStride = stride(w, 24), bitStride = stride(w, 1);
  const uint32_t fixed = start == blend::Start::White ? 0xFFFFFFu : 0u;
  for (int row = 0; row < h; ++row) {
    for (int x = 0; x < w; ++x) {
      const size_t at = static_cast<size_t>(row) * rgbStride + static_cast<size_t>(x) * 3;
      const uint32_t was = start == blend::Start::Backdrop ? pixelAt(backdrop, at) : fixed;
      if (pixelAt(source, at) != was)
        coverage[static_cast<size_t>(row) * bitStride + static_cast<size_t>(x / 8)] |=
            static_cast<uint8_t>(0x80u >> (x % 8));
    }
  }
}

// The rectangle grown to the logical units nearest whole device pixels, so the canvas lies on
// the device's pixels and the copies to and from it move no pixel.
RECT onWholePixels(HDC dc, const RECT& r) {
  cairo_matrix_t m = gdi::logicalToDevice(dc), inverse = m;
  if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return r;
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (int i = 0; i < 4; ++i) {
    double x = i & 1 ? r.right : r.left, y = i & 2 ? r.bottom : r.top;
    cairo_matrix_transform_point(&m, &x, &y);
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  double ax = std::floor(x0), ay = std::floor(y0), bx = std::ceil(x1), by = std::ceil(y1);
  cairo_matrix_transform_point(&inverse, &ax, &ay);
  cairo_matrix_transform_point(&inverse, &bx, &by);
  const double lim = 1e9;
  if (!(std::fabs(ax) < lim && std::fabs(ay) < lim && std::fabs(bx) < lim && std::fabs(by) < lim)) return r;
  const LONG l = static_cast<LONG>(std::lround(ax)), t = static_cast<LONG>(std::lround(ay));
  const LONG rr = static_cast<LONG>(std::lround(bx)), b = static_cast<LONG>(std::lround(by));
  return RECT{std::min(l, rr), std::min(t, b), std::max(l, rr), std::max(t, b)};
}

// The device pixels, whole, that the four corners of a logical rectangle lie in.
bool devicePixelBox(HDC dc, const RECT& r, RECT& out) {
  const cairo_matrix_t m = gdi::logicalToDevice(dc);
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (int i = 0; i < 4; ++i) {
    double x = i & 1 ? r.right : r.left, y = i & 2 ? r.bottom : r.top;
    cairo_matrix_transform_point(&m, &x, &y);
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  constexpr double kLimit = 1e9;
  x0 = std::floor(x0), y0 = std::floor(y0), x1 = std::ceil(x1), y1 = std::ceil(y1);
  if (!(std::fabs(x0) < kLimit && std::fabs(y0) < kLimit && std::fabs(x1) < kLimit && std::fabs(y1) < kLimit))
    return false;
  out = RECT{static_cast<LONG>(x0), static_cast<LONG>(y0), static_cast<LONG>(x1), static_cast<LONG>(y1)};
  return out.right > out.left && out.bottom > out.top;
}

// a then b, as GDI combines world transforms.
XFORM combine(const XFORM& a, const XFORM& b) {
  return XFORM{a.eM11 * b.eM11 + a.eM12 * b.eM21,         a.eM11 * b.eM12 + a.eM12 * b.eM22,
               a.eM21 * b.eM11 + a.eM22 * b.eM21,         a.eM21 * b.eM12 + a.eM22 * b.eM22,
               a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx, a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy};
}

bool invert(const XFORM& m, XFORM& out) {
  const double det = double(m.eM11) * m.eM22 - double(m.eM12) * m.eM21;
  if (det == 0 || !std::isfinite(det)) return false;
  const double a = m.eM22 / det, b = -m.eM12 / det, c = -m.eM21 / det, d = m.eM11 / det;
  out = XFORM{float(a), float(b), float(c), float(d), float(-(m.eDx * a + m.eDy * c)), float(-(m.eDx * b + m.eDy * d))};
  return true;
}

// Pattern space as the parent has it, carried into a canvas through the player's coordinates
// (the parent's world when the group opened, the canvas's world now): tiles and their cells
// lie as they would on the parent.
XFORM groupPatternSpace(const XFORM& parentSpace, const XFORM& playerWorld, HDC canvas) {
  XFORM world{1, 0, 0, 1, 0, 0}, back{1, 0, 0, 1, 0, 0};
  GetWorldTransform(canvas, &world);
  if (!invert(playerWorld, back)) return world;
  return combine(combine(parentSpace, back), world);
}

// The pixels a logical rectangle of a context covers, where a copy to or from it moves no
// pixel: the context maps it onto whole pixels of its image surface, one a pixel and along
// the surface's axes. Reads beyond the surface take its nearest edge pixel, as a copy reads.
struct DevicePixels {
  uint32_t* data = nullptr;
  size_t stride = 0;  // in pixels
  int width = 0, height = 0;  // the surface's
  int x = 0, y = 0;  // the rectangle's first pixel, which may lie off the surface
  cairo_surface_t* surface = nullptr;
  uint32_t padded(int i, int j) const {
    const int px = std::clamp(x + i, 0, width - 1), py = std::clamp(y + j, 0, height - 1);
    return data[static_cast<size_t>(py) * stride + static_cast<size_t>(px)];
  }
  bool inside(int i, int j) const { return x + i >= 0 && x + i < width && y + j >= 0 && y + j < height; }
  uint32_t& at(int i, int j) const {
    return data[static_cast<size_t>(y + j) * stride + static_cast<size_t>(x + i)];
  }
};

bool onePixelSurface(cairo_surface_t* s, DevicePixels& out) {
  if (!s || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE)
    return false;
  const cairo_format_t f = cairo_image_surface_get_format(s);
  if (f != CAIRO_FORMAT_ARGB32 && f != CAIRO_FORMAT_RGB24) return false;
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(s, &ox, &oy);
  if (gdi::surfacePixelScale(s) != 1 || ox != 0 || oy != 0) return false;
  cairo_surface_flush(s);
  out.surface = s;
  out.data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  out.stride = static_cast<size_t>(cairo_image_surface_get_stride(s)) / 4;
  out.width = cairo_image_surface_get_width(s);
  out.height = cairo_image_surface_get_height(s);
  return out.data && out.width > 0 && out.height > 0;
}

bool devicePixels(HDC dc, const RECT& r, int w, int h, DevicePixels& out) {
  const cairo_matrix_t m = gdi::logicalToDevice(dc);
  if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return false;
  double x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
  cairo_matrix_transform_point(&m, &x0, &y0);
  cairo_matrix_transform_point(&m, &x1, &y1);
  const double ix = std::round(x0), iy = std::round(y0);
  constexpr double kSlack = 0.5;
  if (!(std::fabs(x0 - ix) < kSlack && std::fabs(y0 - iy) < kSlack && std::fabs(x1 - x0 - w) < kSlack &&
        std::fabs(y1 - y0 - h) < kSlack && std::fabs(ix) < 1e9 && std::fabs(iy) < 1e9))
    return false;
  if (!onePixelSurface(gdi::contextSurface(dc), out)) return false;
  out.x = static_cast<int>(ix);
  out.y = static_cast<int>(iy);
  return true;
}

// Which pixels of the box a copy onto the context may write: those its clip, drawn without
// smoothing, covers at least half. Empty when the clip holds the whole box.
bool clipWrites(HDC dc, const DevicePixels& p, int w, int h, std::vector<uint8_t>& writes) {
  writes.clear();
  // Only the pixels on the surface are ever written.
  const int x0 = std::max(p.x, 0), y0 = std::max(p.y, 0);
  const int x1 = std::min<int64_t>(int64_t{p.x} + w, p.width), y1 = std::min<int64_t>(int64_t{p.y} + h, p.height);
  if (x1 <= x0 || y1 <= y0 || gdi::clipHoldsRectangle(dc, x0, y0, x1 - x0, y1 - y0)) return true;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_surface_set_device_offset(mask, -p.x, -p.y);
  cairo_t* cr = cairo_create(mask);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  const bool ok = gdi::applyContextClip(dc, cr);
  cairo_rectangle(cr, p.x, p.y, w, h);
  cairo_clip(cr);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  const unsigned char* a = cairo_image_surface_get_data(mask);
  if (ok && a && cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS) {
    const int st = cairo_image_surface_get_stride(mask);
    writes.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        writes[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)] =
            a[static_cast<ptrdiff_t>(j) * st + i] >= 128;
  }
  cairo_surface_destroy(mask);
  return ok && !writes.empty();
}

// A pixel of a one-bit bitmap as it reads: white where it is nearer white than black.
bool whiteBit(uint32_t p) {
  p &= 0xFFFFFFu;
  if (p == 0 || p == 0xFFFFFFu) return p != 0;
  const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  const int toBlack = r * r + g * g + b * b;
  const int toWhite = (255 - r) * (255 - r) + (255 - g) * (255 - g) + (255 - b) * (255 - b);
  return toWhite < toBlack;
}

bool isCmykSpace(int name) { return name == QXPDFNS::QXPDFN_DeviceCMYK || name == QXPDFNS::QXPDFN_DeviceN || name == QXPDFNS::QXPDFN_Separation; }

}  // namespace

bool RenderWIN::FormCanvas::Surface::create(int w, int h, bool mono) {
  dc = CreateCompatibleDC(nullptr);
  bitmap = mono ? CreateBitmap(w, h, 1, 1, nullptr) : CreateCompatibleBitmap(dc, w, h);
  if (!dc || !bitmap) return false;
  old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
  return true;
}

void RenderWIN::FormCanvas::Surface::free() {
  // States the group's device saved still hold the bitmap; they go first.
  if (dc) RestoreDC(dc, 1);
  if (dc && old) SelectObject(dc, old);
  if (bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  if (dc) DeleteDC(dc);
  dc = nullptr;
  bitmap = nullptr;
  old = nullptr;
}

void RenderWIN::freeForm() {
  if (m_formDevice) m_formDevice->m_mirrorDC = nullptr;
  m_formDevice.reset();
  m_softMaskDevice.reset();
  if (m_formCanvas) {
    RestoreDC(m_hdc, -1);
    if (m_mirrorDC) RestoreDC(m_mirrorDC, -1);
  }
  m_formCanvas.reset();
}

QelRender::RenderDevice* RenderWIN::beginForm(const QXRectT& box, const QXPDFName& blendMode, float alpha) {
  return beginForm(getLP(box), blendMode, alpha, 1.0f);
}

QelRender::RenderDevice* RenderWIN::beginTransparencyGroup(const QXRectT& box, const QXPDFName& blendMode,
                                                           float alpha, bool isolated, bool) {
  RenderWIN* group = beginForm(getLP(box), blendMode, alpha, 1.0f);
  if (group) m_formCanvas->isolated = isolated;
  return group;
}

RenderWIN* RenderWIN::beginForm(const RECT& box, const QXPDFName& blendName, float alpha, float resolution) {
  if (m_formDevice) return nullptr;
  blend::Mode mode;
  if (!blend::modeOfName(static_cast<int>(static_cast<QXPDFNS::QXPDFNameEnum>(blendName)), mode)) return nullptr;
  const bool blending = isRasterDevice() && !isPrinterDevice() && !isEmfDC() && !isWmfDC();
  if (!blending && (mode != blend::Mode::Normal || alpha < 1)) return nullptr;
  if (box.right <= box.left || box.bottom <= box.top) return nullptr;
  if (!(resolution > 0) || !std::isfinite(resolution) || !std::isfinite(alpha)) return nullptr;

  blend::Start start = blend::canvasStart(mode);
  if (mode == blend::Mode::Normal && !blending) start = blend::Start::White;
  if (mode == blend::Mode::Multiply) {
    const bool insideNormal = m_parentDevice && m_parentDevice->m_formBlendMode == QXPDFNS::QXPDFN_Normal &&
                              (m_parentDevice->isDisplay() || m_parentDevice->m_parentDevice);
    start = insideNormal ? blend::Start::Backdrop : blend::Start::White;
  }

  RECT rect = normalised(box);
  RECT clip{};
  if (GetClipBox(m_hdc, &clip) != NULLREGION) {
    clip = normalised(clip);
    if (clip.right > clip.left && clip.bottom > clip.top) {
      rect.left = std::max(rect.left, clip.left);
      rect.top = std::max(rect.top, clip.top);
      rect.right = std::min(rect.right, clip.right);
      rect.bottom = std::min(rect.bottom, clip.bottom);
    }
  }
  const LONG gx = static_cast<LONG>(getPixelSizeX()) * 2, gy = static_cast<LONG>(getPixelSizeY()) * 2;
  rect = RECT{rect.left - gx, rect.top - gy, rect.right + gx, rect.bottom + gy};
  if (rect.right <= rect.left || rect.bottom <= rect.top) return nullptr;
  // The whole device pixels the rectangle's four corners lie in: a turned or skewed group
  // covers more of them than two corners span.
  RECT pixels{};
  if (!devicePixelBox(m_hdc, rect, pixels)) return nullptr;
  // Pixels beyond the surface of an image never show: a canvas over one keeps to it, but for
  // a margin (the tiles of a pattern in it lie as they would on the device).
  DevicePixels surface;
  if (resolution == 1 && onePixelSurface(gdi::contextSurface(m_hdc), surface)) {
    constexpr LONG kMargin = 8;
    pixels = RECT{std::max<LONG>(pixels.left, -kMargin), std::max<LONG>(pixels.top, -kMargin),
                  std::min<LONG>(pixels.right, surface.width + kMargin),
                  std::min<LONG>(pixels.bottom, surface.height + kMargin)};
    if (pixels.right <= pixels.left || pixels.bottom <= pixels.top) return nullptr;
  }
  const double wd = (static_cast<double>(pixels.right) - pixels.left) * resolution;
  const double hd = (static_cast<double>(pixels.bottom) - pixels.top) * resolution;
  if (wd < 1 || hd < 1 || wd * hd > static_cast<double>(kMaxCanvasPixels)) return nullptr;
  const int w = static_cast<int>(wd), h = static_cast<int>(hd);
  rect = onWholePixels(m_hdc, rect);

  POINT q[2] = {{0, 0}, {1000, 0}};
  DPtoLP(m_hdc, q, 2);
  const bool turned = std::abs(q[1].x - q[0].x) < std::abs(q[1].y - q[0].y);

  auto canvas = std::make_unique<FormCanvas>();
  canvas->width = w;
  canvas->height = h;
  canvas->turned = turned;
  canvas->start = start;
  if (!canvas->colour.create(w, h, false) || !canvas->coverage.create(w, h, true)) return nullptr;
  SaveDC(canvas->colour.dc);
  SaveDC(canvas->coverage.dc);

  SaveDC(m_hdc);
  if (m_mirrorDC) SaveDC(m_mirrorDC);
  XFORM playerWorld{1, 0, 0, 1, 0, 0};
  GetWorldTransform(m_hdc, &playerWorld);
  // The canvas holds the group the way the device shows it. A page turned by a quarter, or
  // one whose logical y axis runs up the device, is turned and mirrored back on the parent
  // while the group is open, and the child turns and mirrors the player's coordinates into
  // the canvas's. A canvas mirrored against the device would hold text upside down, as text
  // stands upright on whatever context it is drawn.
  const XFORM quarter{0, 1, -1, 0, 0, 0}, flip{1, 0, 0, -1, 0, 0};
  const XFORM half{-1, 0, 0, -1, 0, 0};
  bool mirrored = false, halfTurned = false;
  if (m_advancedMode) {
    if (turned) {
      ModifyWorldTransform(m_hdc, &quarter, MWT_LEFTMULTIPLY);
      if (m_mirrorDC) ModifyWorldTransform(m_mirrorDC, &quarter, MWT_LEFTMULTIPLY);
    }
    XFORM now{1, 0, 0, 1, 0, 0};
    GetWorldTransform(m_hdc, &now);
    mirrored = double(now.eM11) * now.eM22 - double(now.eM12) * now.eM21 < 0;
    if (mirrored) {
      ModifyWorldTransform(m_hdc, &flip, MWT_LEFTMULTIPLY);
      if (m_mirrorDC) ModifyWorldTransform(m_mirrorDC, &flip, MWT_LEFTMULTIPLY);
    }
    // Turned by a quarter the wrong way round, the page stands on its head: a half turn more.
    GetWorldTransform(m_hdc, &now);
    halfTurned = now.eM11 < 0 && now.eM22 < 0;
    if (halfTurned) {
      ModifyWorldTransform(m_hdc, &half, MWT_LEFTMULTIPLY);
      if (m_mirrorDC) ModifyWorldTransform(m_mirrorDC, &half, MWT_LEFTMULTIPLY);
    }
  }
  // A world that still turns or skews, [a b; c d], is a skew [1 b/d; c/a 1] the child draws
  // with, then the scales a and d the parent keeps while the group is open.
  XFORM world{1, 0, 0, 1, 0, 0};
  GetWorldTransform(m_hdc, &world);
  float shearA = 0, shearB = 0;
  if ((world.eM12 != 0 || world.eM21 != 0) && world.eM11 != 0 && world.eM22 != 0) {
    shearA = world.eM12 / world.eM22;
    shearB = world.eM21 / world.eM11;
    if (!std::isfinite(shearA) || !std::isfinite(shearB)) shearA = shearB = 0;
    for (HDC dc : {m_hdc, m_mirrorDC}) {
      if (!dc) continue;
      XFORM x{1, 0, 0, 1, 0, 0};
      GetWorldTransform(dc, &x);
      x.eM12 = x.eM21 = 0;
      SetWorldTransform(dc, &x);
    }
  }
  if (m_advancedMode) {
    // The canvas's pixels in the parent's coordinates as they now stand.
    POINT c[2] = {{pixels.left, pixels.top}, {pixels.right, pixels.bottom}};
    DPtoLP(m_hdc, c, 2);
    rect = normalised(RECT{c[0].x, c[0].y, c[1].x, c[1].y});
  }
  m_formRect = rect;
  canvas->playerWorld = playerWorld;
  m_formAlpha = alpha;
  m_formBlendMode = static_cast<int>(static_cast<QXPDFNS::QXPDFNameEnum>(blendName));

  const int rw = rect.right - rect.left, rh = rect.bottom - rect.top;
  HDC cdc = canvas->colour.dc;
  DevicePixels page, into, mirrorPixels;
  // Where the canvas lies on the device's pixels one to one, it starts transparent and the
  // group is composited by the alpha it painted.
  canvas->transparent = blending && !isPrinting() && devicePixels(m_hdc, rect, w, h, page) &&
                        (!m_mirrorDC || devicePixels(m_mirrorDC, rect, w, h, mirrorPixels)) &&
                        onePixelSurface(gdi::bitmapSurface(canvas->colour.bitmap), into) && into.width == w &&
                        into.height == h;
  if (!canvas->transparent && m_parentDevice && m_parentDevice->m_formCanvas &&
      m_parentDevice->m_formCanvas->transparent) {
    // Composited the old way into a transparent canvas, the group would write its backdrop
    // back opaque: it is painted directly instead.
    RestoreDC(m_hdc, -1);
    if (m_mirrorDC) RestoreDC(m_mirrorDC, -1);
    return nullptr;
  }
  if (canvas->transparent) {
    for (int j = 0; j < h; ++j) std::fill_n(&into.at(0, j), w, 0u);
    cairo_surface_mark_dirty(into.surface);
    canvas->x = page.x;
    canvas->y = page.y;
  } else if (start == blend::Start::Backdrop && devicePixels(m_hdc, rect, w, h, page) &&
             onePixelSurface(gdi::bitmapSurface(canvas->colour.bitmap), into)) {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) into.at(i, j) = 0xFF000000u | (page.padded(i, j) & 0xFFFFFFu);
    cairo_surface_mark_dirty(into.surface);
  } else if (start == blend::Start::Backdrop) {
    ::StretchBlt(cdc, 0, 0, w, h, m_hdc, rect.left, rect.top, rw, rh, SRCCOPY);
  } else {
    PatBlt(cdc, 0, 0, w, h, start == blend::Start::White ? WHITENESS : BLACKNESS);
  }
  PatBlt(canvas->coverage.dc, 0, 0, w, h, BLACKNESS);

  auto child = std::make_unique<RenderWIN>(getFormatter(), cdc, 1.0f, QXColor::getTransparent());
  child->m_pixelSize = m_pixelSize;
  child->m_logScale = m_logScale;
  child->m_mirrorDC = canvas->coverage.dc;
  child->m_parentDevice = this;
  child->setupGdiPlus(m_gdiPlusText, m_gdiPlusGraphics, m_gdiPlusImage);
  child->setGraphicsMode();
  child->setBoundingBox(RECT{0, 0, w, h});
  SetGraphicsMode(canvas->coverage.dc, GM_ADVANCED);
  const XFORM back{0, -1, 1, 0, 0, 0};
  const XFORM origin{1, shearA, shearB, 1, static_cast<float>(-rect.left), static_cast<float>(-rect.top)};
  for (HDC dc : {cdc, canvas->coverage.dc}) {
    SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, rw, rh, nullptr);
    SetViewportExtEx(dc, w, h, nullptr);
    // The player's coordinates are turned and mirrored first, as on the parent, then moved
    // to the canvas's corner.
    ModifyWorldTransform(dc, &origin, MWT_LEFTMULTIPLY);
    if (halfTurned) ModifyWorldTransform(dc, &half, MWT_LEFTMULTIPLY);
    if (mirrored) ModifyWorldTransform(dc, &flip, MWT_LEFTMULTIPLY);
    if (turned && m_advancedMode) ModifyWorldTransform(dc, &back, MWT_LEFTMULTIPLY);
  }
  child->createGdiPlus();
  child->m_patternSpaceTransform = groupPatternSpace(m_patternSpaceTransform, playerWorld, cdc);
  m_formCanvas = std::move(canvas);
  m_formDevice = std::move(child);
  return m_formDevice.get();
}

QelRender::RenderDevice* RenderWIN::beginSoftMask(const QXPDFName& kind, const QXColor& backdrop, bool isolated,
                                                   bool knockout) {
  if (!m_formDevice || !m_formCanvas || m_softMaskDevice) return nullptr;
  FormCanvas& canvas = *m_formCanvas;
  if (!canvas.mask.create(canvas.width, canvas.height, false)) {
    canvas.mask.free();
    return nullptr;
  }
  m_softMaskKind = static_cast<int>(static_cast<QXPDFNS::QXPDFNameEnum>(kind));
  m_softMaskIsolated = isolated;
  m_softMaskKnockout = knockout;
  HDC dc = canvas.mask.dc;
  SaveDC(dc);
  const COLORREF c = getColorref(backdrop);
  DevicePixels clear;
  if (canvas.transparent && m_softMaskKind == QXPDFNS::QXPDFN_Alpha &&
      onePixelSurface(gdi::bitmapSurface(canvas.mask.bitmap), clear)) {
    // An alpha mask is the alpha its group paints, from none.
    for (int j = 0; j < clear.height; ++j) std::fill_n(&clear.at(0, j), clear.width, 0u);
    cairo_surface_mark_dirty(clear.surface);
  } else if (c == 0) {
    PatBlt(dc, 0, 0, canvas.width, canvas.height, BLACKNESS);
  } else if (c == 0xFFFFFF || isTransparent(c)) {
    PatBlt(dc, 0, 0, canvas.width, canvas.height, WHITENESS);
  } else {
    HBRUSH brush = CreateSolidBrush(c);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(brush));
    PatBlt(dc, 0, 0, canvas.width, canvas.height, PATCOPY);
    SelectObject(dc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  }
  auto mask = std::make_unique<RenderWIN>(getFormatter(), dc, 1.0f, QXColor::getTransparent());
  mask->m_parentDevice = this;
  // Smoothed as the group is, so a mask's edges have no steps.
  mask->setupGdiPlus(m_gdiPlusText, m_gdiPlusGraphics, m_gdiPlusImage);
  mask->setGraphicsMode();
  mask->setBoundingBox(RECT{0, 0, canvas.width, canvas.height});
  SaveDC(dc);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, m_formRect.right - m_formRect.left, m_formRect.bottom - m_formRect.top, nullptr);
  SetViewportExtEx(dc, canvas.width, canvas.height, nullptr);
  XFORM groupWorld{1, 0, 0, 1, 0, 0};
  GetWorldTransform(m_formDevice->m_hdc, &groupWorld);
  ModifyWorldTransform(dc, &groupWorld, MWT_LEFTMULTIPLY);
  mask->createGdiPlus();
  mask->m_patternSpaceTransform = groupPatternSpace(m_patternSpaceTransform, canvas.playerWorld, dc);
  mask->m_logScale = m_logScale;
  // The mask is drawn as finely as the group it masks.
  mask->m_pixelSize = m_pixelSize;
  m_softMaskDevice = std::move(mask);
  return m_softMaskDevice.get();
}

// The group on its transparent canvas composited onto the device's pixels, each by the
// group's alpha there (the canvas's, times the group's constant and its soft mask's):
// the backdrop's alpha ab, the source's as, ar = ab + as - ab as, and
// Cr = (1 - as/ar) Cb + as/ar ((1 - ab) Cs + ab B(Cb, Cs)).
bool RenderWIN::compositeTransparent(int modeValue, bool cmyk, bool hasMask, QXPDFFunction* transfer) {
  FormCanvas& canvas = *m_formCanvas;
  const auto mode = static_cast<blend::Mode>(modeValue);
  const int w = canvas.width, h = canvas.height;
  const RECT r = m_formRect;
  DevicePixels page, mirror, colour, mask;
  std::vector<uint8_t> pageWrites, mirrorWrites;
  if (!devicePixels(m_hdc, r, w, h, page) || !clipWrites(m_hdc, page, w, h, pageWrites) ||
      (m_mirrorDC && !(devicePixels(m_mirrorDC, r, w, h, mirror) && clipWrites(m_mirrorDC, mirror, w, h, mirrorWrites))) ||
      !onePixelSurface(gdi::bitmapSurface(canvas.colour.bitmap), colour) || colour.width != w || colour.height != h ||
      (hasMask && !(onePixelSurface(gdi::bitmapSurface(canvas.mask.bitmap), mask) && mask.width == w && mask.height == h)))
    return false;
  const bool alphaMask = hasMask && m_softMaskKind == QXPDFNS::QXPDFN_Alpha;
  const bool pageOpaque = cairo_image_surface_get_format(page.surface) != CAIRO_FORMAT_ARGB32;
  // The mask's value of a pixel: the luminosity of its colour, or its alpha, through the
  // transfer function; kept by value, as masks repeat few.
  std::unordered_map<uint32_t, float> values;
  auto maskValue = [&](uint32_t m) {
    m = alphaMask ? m >> 24 : m & 0xFFFFFFu;
    auto hit = values.find(m);
    if (hit != values.end()) return hit->second;
    float v = alphaMask ? static_cast<float>(m) / 255.0f
                        : (0.3f * ((m >> 16) & 0xFF) + 0.59f * ((m >> 8) & 0xFF) + 0.11f * (m & 0xFF)) / 255.0f;
    if (transfer) {
      const double in = std::clamp(v, 0.0f, 1.0f);
      v = QXPDFNS::applyFunction(transfer, 1, &in);
    }
    if (!(v >= 0)) v = 0;
    v = std::min(v, 1.0f);
    values.emplace(m, v);
    return v;
  };
  // Where the enclosing group has painted nothing, Difference still blends with what shows
  // there: the pixels of the canvases below, down to the first opaque one.
  struct Below {
    DevicePixels pixels;
    int dx, dy;
  };
  std::vector<Below> below;
  if (mode == blend::Mode::Difference && !pageOpaque) {
    int dx = 0, dy = 0;
    for (const RenderWIN* level = this; level->m_parentDevice && level->m_parentDevice->m_formDevice.get() == level &&
                                        level->m_parentDevice->m_formCanvas &&
                                        level->m_parentDevice->m_formCanvas->transparent &&
                                        !level->m_parentDevice->m_formCanvas->isolated;
         level = level->m_parentDevice) {
      dx += level->m_parentDevice->m_formCanvas->x;
      dy += level->m_parentDevice->m_formCanvas->y;
      Below b{{}, dx, dy};
      if (!onePixelSurface(gdi::contextSurface(level->m_parentDevice->m_hdc), b.pixels)) break;
      below.push_back(b);
    }
  }
  // The colour shown below a pixel of the page (premultiplied levels over one another).
  auto shownBelow = [&](int px, int py, float c[3]) {
    float a = 0;
    c[0] = c[1] = c[2] = 0;
    for (const Below& b : below) {
      const uint32_t q = b.pixels.padded(px + b.dx - b.pixels.x, py + b.dy - b.pixels.y);
      const float qa = static_cast<float>(q >> 24) / 255.0f;
      for (int k = 0; k < 3; ++k) c[k] += (1 - a) * static_cast<float>((q >> (16 - 8 * k)) & 0xFF) / 255.0f;
      a += (1 - a) * qa;
      if (a >= 1) break;
    }
    for (int k = 0; k < 3; ++k) c[k] = a > 0 ? std::min(1.0f, c[k] / a) : 1.0f;
  };
  const bool parentKnown = m_mirrorDC && mode != blend::Mode::Normal;
  const float constant = std::clamp(m_formAlpha, 0.0f, 1.0f);
  const int i0 = std::max(0, -page.x), i1 = std::min(w, page.width - page.x);
  const int j0 = std::max(0, -page.y), j1 = std::min(h, page.height - page.y);
  for (int j = j0; j < j1; ++j) {
    uint32_t* row = page.data + static_cast<size_t>(page.y + j) * page.stride;
    const uint8_t* in = pageWrites.empty() ? nullptr : &pageWrites[static_cast<size_t>(j) * static_cast<size_t>(w)];
    for (int i = i0; i < i1; ++i) {
      if (in && !in[i]) continue;
      const uint32_t src = colour.at(i, j);
      const uint32_t sa8 = src >> 24;
      if (sa8 == 0) continue;
      float as = static_cast<float>(sa8) / 255.0f * constant;
      if (hasMask) as *= maskValue(mask.at(i, j));
      if (as <= 0) continue;
      uint32_t& to = row[page.x + i];
      const float ab = pageOpaque ? 1.0f : static_cast<float>(to >> 24) / 255.0f;
      // Unpremultiplied colours.
      float cs[3], cb[3], mixed[3];
      for (int k = 0; k < 3; ++k) {
        const int shift = 16 - 8 * k;
        cs[k] = std::min(1.0f, static_cast<float>((src >> shift) & 0xFF) / static_cast<float>(sa8));
        cb[k] = ab > 0 ? std::min(1.0f, static_cast<float>((to >> shift) & 0xFF) / 255.0f / ab) : 0.0f;
      }
      // Where the parent's coverage says it has painted nothing, every mode but Difference is
      // Normal.
      const bool outsideParent = parentKnown && mode != blend::Mode::Difference && !whiteBit(mirror.padded(i, j));
      if (ab == 0 && !below.empty()) {
        // As the enclosing group will show it over what lies below: |S - Cs|.
        float shown[3];
        shownBelow(page.x + i, page.y + j, shown);
        for (int k = 0; k < 3; ++k) mixed[k] = std::fabs(shown[k] - cs[k]);
      } else if (ab > 0 && mode != blend::Mode::Normal && !outsideParent) {
        auto pack = [](const float c[3]) {
          auto b = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
          return b(c[0]) << 16 | b(c[1]) << 8 | b(c[2]);
        };
        const uint32_t blended = cmyk ? blend::blendCmyk(mode, pack(cb), pack(cs), 1.0f)
                                      : blend::compositeRgb(mode, pack(cb), pack(cs), 1.0f);
        for (int k = 0; k < 3; ++k) {
          const float b = static_cast<float>((blended >> (16 - 8 * k)) & 0xFF) / 255.0f;
          mixed[k] = (1 - ab) * cs[k] + ab * b;
        }
      } else {
        std::copy(cs, cs + 3, mixed);
      }
      const float ar = ab + as - ab * as;
      const float t = ar > 0 ? as / ar : 1.0f;
      uint32_t out = pageOpaque ? 0xFF000000u : static_cast<uint32_t>(std::lround(ar * 255)) << 24;
      for (int k = 0; k < 3; ++k) {
        const float v = ((1 - t) * cb[k] + t * mixed[k]) * (pageOpaque ? 1.0f : ar);
        out |= static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)) << (16 - 8 * k);
      }
      to = out;
    }
  }
  cairo_surface_mark_dirty(page.surface);
  // An enclosing group drawn the old way learns which pixels this one painted.
  if (m_mirrorDC) {
    const int mi0 = std::max(0, -mirror.x), mi1 = std::min(w, mirror.width - mirror.x);
    const int mj0 = std::max(0, -mirror.y), mj1 = std::min(h, mirror.height - mirror.y);
    for (int j = mj0; j < mj1; ++j)
      for (int i = mi0; i < mi1; ++i)
        if ((mirrorWrites.empty() || mirrorWrites[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)]) &&
            (colour.at(i, j) >> 24) != 0)
          mirror.at(i, j) = 0xFFFFFFFFu;
    cairo_surface_mark_dirty(mirror.surface);
  }
  return true;
}

bool RenderWIN::endForm(const QXPDFName& colourSpace, QXPDFFunction* transfer) {
  if (!m_formDevice || !m_formCanvas) return false;
  FormCanvas& canvas = *m_formCanvas;
  const bool hasMask = m_softMaskDevice != nullptr;
  m_formDevice->m_mirrorDC = nullptr;
  m_formDevice.reset();
  m_softMaskDevice.reset();
  for (HDC dc : {canvas.colour.dc, canvas.coverage.dc, canvas.mask.dc})
    if (dc) RestoreDC(dc, -1);
  const int w = canvas.width, h = canvas.height;
  const RECT r = m_formRect;
  const int rw = r.right - r.left, rh = r.bottom - r.top;
  blend::Mode mode = blend::Mode::Normal;
  blend::modeOfName(m_formBlendMode, mode);

  const bool cmyk = isCmykSpace(static_cast<int>(static_cast<QXPDFNS::QXPDFNameEnum>(colourSpace))) &&
                    blend::isSeparable(mode) && mode != blend::Mode::Screen;
  const bool luminosity = hasMask && m_softMaskKind == QXPDFNS::QXPDFN_Luminosity;
  std::unordered_map<uint32_t, float> alphas;
  // The group's pixel s over the backdrop's b (0x00RRGGBB) where the group painted; false where
  // the backdrop stays. The parent's coverage, where known, keeps blending to what it painted.
  auto blendPixel = [&](uint32_t s, uint32_t b, uint32_t maskPixel, bool outsideParent, uint32_t& out) {
    float a = m_formAlpha;
    if (luminosity) {
      auto hit = alphas.find(maskPixel);
      if (hit != alphas.end()) {
        a = hit->second;
      } else {
        const uint32_t m = maskPixel;
        float l = (0.3f * ((m >> 16) & 0xFF) + 0.59f * ((m >> 8) & 0xFF) + 0.11f * (m & 0xFF)) / 255.0f;
        if (transfer) {
          const double in = std::clamp(l, 0.0f, 1.0f);
          l = QXPDFNS::applyFunction(transfer, 1, &in);
        }
        if (!(l >= 0)) l = 0;
        l = std::min(l, 1.0f);
        a = l * m_formAlpha;
        alphas.emplace(m, a);
      }
    }
    if (a <= 0) return false;
    a = std::min(a, 1.0f);
    blend::Mode pixelMode = mode;
    if (outsideParent && mode != blend::Mode::Difference) pixelMode = blend::Mode::Normal;
    out = s;
    if (pixelMode != blend::Mode::Normal || a < 1)
      out = cmyk ? blend::blendCmyk(pixelMode, b, s, a) : blend::compositeRgb(pixelMode, b, s, a);
    return true;
  };

  if (canvas.transparent) {
    const bool done = compositeTransparent(static_cast<int>(mode), cmyk, hasMask, transfer);
    freeForm();
    return done;
  }

  // On a bitmap or window whose pixels the canvas lies on one to one, the group is blended
  // into them in place.
  DevicePixels page, mirror, colour, coverage, mask;
  std::vector<uint8_t> pageWrites, mirrorWrites;
  const bool inPlace = !isPrinting() && devicePixels(m_hdc, r, w, h, page) && clipWrites(m_hdc, page, w, h, pageWrites) &&
                       (!m_mirrorDC || (devicePixels(m_mirrorDC, r, w, h, mirror) &&
                                        clipWrites(m_mirrorDC, mirror, w, h, mirrorWrites))) &&
                       onePixelSurface(gdi::bitmapSurface(canvas.colour.bitmap), colour) &&
                       onePixelSurface(gdi::bitmapSurface(canvas.coverage.bitmap), coverage) &&
                       (!hasMask || onePixelSurface(gdi::bitmapSurface(canvas.mask.bitmap), mask)) &&
                       colour.width == w && colour.height == h && coverage.width == w && coverage.height == h &&
                       (!hasMask || (mask.width == w && mask.height == h));
  if (inPlace) {
    const bool copy = mode == blend::Mode::Normal && m_formAlpha >= 1 && !hasMask;
    // What the group painted: its coverage, and where it blends, the pixels smoothed edges
    // changed that the coverage missed.
    const uint32_t fixed = canvas.start == blend::Start::White ? 0xFFFFFFu : 0u;
    std::vector<uint8_t> painted(static_cast<size_t>(w) * static_cast<size_t>(h));
    bool any = false;
    for (int j = 0; j < h; ++j) {
      const uint32_t* src = &colour.at(0, j);
      const uint32_t* cov = &coverage.at(0, j);
      uint8_t* row = &painted[static_cast<size_t>(j) * static_cast<size_t>(w)];
      for (int i = 0; i < w; ++i) {
        bool p = whiteBit(cov[i]);
        if (!p && !copy)
          p = (src[i] & 0xFFFFFFu) !=
              (canvas.start == blend::Start::Backdrop ? page.padded(i, j) & 0xFFFFFFu : fixed);
        row[i] = p;
        any = any || p;
      }
    }
    // The canvas's pixels over the surface's, inside the clip (a copy writes them opaque).
    auto eachWritten = [w, h](const DevicePixels& d, const std::vector<uint8_t>& clip, auto&& write) {
      const int i0 = std::max(0, -d.x), i1 = std::min(w, d.width - d.x);
      const int j0 = std::max(0, -d.y), j1 = std::min(h, d.height - d.y);
      for (int j = j0; j < j1; ++j) {
        uint32_t* row = d.data + static_cast<size_t>(d.y + j) * d.stride;
        const uint8_t* in = clip.empty() ? nullptr : &clip[static_cast<size_t>(j) * static_cast<size_t>(w)];
        for (int i = i0; i < i1; ++i)
          if (!in || in[i]) write(i, j, row[d.x + i]);
      }
    };
    if (copy) {
      eachWritten(page, pageWrites, [&](int i, int j, uint32_t& to) { to = 0xFF000000u | colour.at(i, j); });
    } else if (any) {
      const bool parentKnown = m_mirrorDC && mode != blend::Mode::Normal;
      eachWritten(page, pageWrites, [&](int i, int j, uint32_t& to) {
        uint32_t out = to & 0xFFFFFFu;
        if (painted[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)]) {
          const bool outsideParent = parentKnown && !whiteBit(mirror.padded(i, j));
          blendPixel(colour.at(i, j) & 0xFFFFFFu, out, hasMask ? mask.at(i, j) & 0xFFFFFFu : 0, outsideParent, out);
        }
        to = 0xFF000000u | out;
      });
    }
    cairo_surface_mark_dirty(page.surface);
    // The enclosing group learns which pixels this one painted.
    if (m_mirrorDC) {
      eachWritten(mirror, mirrorWrites, [&](int i, int j, uint32_t& to) {
        to |= painted[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)] ? 0xFFFFFFFFu
                                                                                                : 0xFF000000u;
      });
      cairo_surface_mark_dirty(mirror.surface);
    }
    freeForm();
    return true;
  }

  bool ok = false;
  if (mode == blend::Mode::Normal && m_formAlpha >= 1 && !hasMask) {
    ok = StretchBlt(r.left, r.top, rw, rh, canvas.colour.dc, 0, 0, w, h, SRCCOPY, 0);
    // The enclosing group learns which pixels this one painted.
    if (m_mirrorDC) ::StretchBlt(m_mirrorDC, r.left, r.top, rw, rh, canvas.coverage.dc, 0, 0, w, h, SRCPAINT);
    freeForm();
    return ok;
  }
  try {
    std::vector<uint8_t> source, backdrop, coverageBits, parentCoverage, maskImage;
    bool readable = readImage(canvas.colour.dc, canvas.colour.bitmap, w, h, 24, source) &&
                    ::StretchBlt(canvas.colour.dc, 0, 0, w, h, m_hdc, r.left, r.top, rw, rh, SRCCOPY) &&
                    readImage(canvas.colour.dc, canvas.colour.bitmap, w, h, 24, backdrop) &&
                    readImage(canvas.coverage.dc, canvas.coverage.bitmap, w, h, 1, coverageBits);
    if (readable) addRepainted(source, backdrop, canvas.start, w, h, coverageBits);
    if (readable && m_mirrorDC) {
      if (mode != blend::Mode::Normal) {
        PatBlt(canvas.colour.dc, 0, 0, w, h, BLACKNESS);
        if (!::StretchBlt(canvas.colour.dc, 0, 0, w, h, m_mirrorDC, r.left, r.top, rw, rh, SRCCOPY) ||
            !readImage(canvas.colour.dc, canvas.colour.bitmap, w, h, 1, parentCoverage))
          parentCoverage.clear();
      }
      struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
      } mono{dibInfo(w, h, 1).bmiHeader, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
      StretchDIBits(m_mirrorDC, r.left, r.top, rw, rh, 0, 0, w, h, coverageBits.data(),
                    reinterpret_cast<const BITMAPINFO*>(&mono), DIB_RGB_COLORS, SRCPAINT);
    }
    if (readable && hasMask && !readImage(canvas.mask.dc, canvas.mask.bitmap, w, h, 24, maskImage)) readable = false;
    if (readable) {
      const size_t rgbStride = stride(w, 24), bitStride = stride(w, 1);
      bool painted = false;
      for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x) {
          if (!bitSet(coverageBits, bitStride, x, row)) continue;
          painted = true;
          const size_t at = static_cast<size_t>(row) * rgbStride + static_cast<size_t>(x) * 3;
          uint32_t out = 0;
          const bool outsideParent = !parentCoverage.empty() && !bitSet(parentCoverage, bitStride, x, row);
          if (!blendPixel(pixelAt(source, at), pixelAt(backdrop, at), hasMask ? pixelAt(maskImage, at) : 0,
                          outsideParent, out))
            continue;
          backdrop[at] = static_cast<uint8_t>(out & 0xFF);
          backdrop[at + 1] = static_cast<uint8_t>((out >> 8) & 0xFF);
          backdrop[at + 2] = static_cast<uint8_t>((out >> 16) & 0xFF);
        }
      }
      if (!painted) {
        // Nothing painted: the backdrop stays as it is.
        ok = true;
      } else {
        // Back through the canvas, pixel for pixel, then as the backdrop came: a picture stretched
        // straight onto the parent would smooth the edge pixels of its rectangle into the
        // pixels beside it.
        const BITMAPINFO info = dibInfo(w, h, 24);
        ok = StretchDIBits(canvas.colour.dc, 0, 0, w, h, 0, 0, w, h, backdrop.data(), &info, DIB_RGB_COLORS,
                           SRCCOPY) != 0 &&
             ::StretchBlt(m_hdc, r.left, r.top, rw, rh, canvas.colour.dc, 0, 0, w, h, SRCCOPY) != 0;
      }
    }
  } catch (const std::exception&) {
    ok = false;
  }
  freeForm();
  return ok;
}

}  // namespace QelGdiCtl
