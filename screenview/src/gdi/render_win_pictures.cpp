// Raster and other converted graphics on the GDI device: decoded at the
// resolution the output needs, converted to a bitmap picture and drawn with
// per-pixel or constant alpha, an OR/AND mask, or plainly in bands; and the
// block transfer that sends bitmaps to printers as device-independent bits.
#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "drawout/render_error.h"
#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_picture.h"
#include "layengine/formatter.h"
#include "layengine/ql_graphic_image.h"
#include "layengine/ql_graphic_wingdi.h"
#include "screenview/gdiplus.h"
#include "screenview/render_win.h"
#include "win32/com_stream.h"
#include "device_mapping.h"
#include "page_pictures.h"

namespace QelGdiCtl {

namespace {

using QelGraphic::QLGraphicWinGDI;

// The type id of the anti-aliasing library's decoded image cached on a graphic.
constexpr unsigned kGdiPlusImageId = 0xA357FB73u;
constexpr DWORD kBiRle8 = 1, kBiRle4 = 2;

// Raster graphics are decoded and drawn one at a time in the process.
QXCommonNS::QXLock& rasterDrawingLock() {
  static QXCommonNS::QXLock* lock = new QXCommonNS::QXLock;
  return *lock;
}

int mulDiv(long a, long b, long c) {
  if (c == 0) return -1;
  return static_cast<int>(std::lround(double(a) * double(b) / double(c)));
}

// A device length of a logical vector, rounded, at least 1.
int devLength(HDC hdc, int dx, int dy) {
  POINT p[2] = {{0, 0}, {dx, dy}};
  LPtoDP(hdc, p, 2);
  const double d = std::hypot(double(p[1].x) - p[0].x, double(p[1].y) - p[0].y);
  return std::max(1, static_cast<int>(std::lround(std::min(d, 1e9))));
}

// A memory context holding a bitmap, and the bitmap it replaced; both undone at the end.
struct SelectedBitmap {
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  HBITMAP bitmap = nullptr;
  bool owned = false;
  int width = 0, height = 0;
  SelectedBitmap() = default;
  SelectedBitmap(const SelectedBitmap&) = delete;
  SelectedBitmap& operator=(const SelectedBitmap&) = delete;
  bool select(HDC like, HBITMAP b, bool own) {
    reset();
    bitmap = b;
    owned = own;
    BITMAP bm{};
    if (!b || !GetBitmapInfo(b, &bm)) return false;
    dc = CreateCompatibleDC(like);
    if (!dc) return false;
    old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(b));
    width = bm.bmWidth, height = bm.bmHeight;
    return true;
  }
  void reset() {
    if (dc) {
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    if (owned && bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    dc = nullptr, old = nullptr, bitmap = nullptr, owned = false, width = height = 0;
  }
  ~SelectedBitmap() { reset(); }
};

QXLength pointsOfMm(double mm) { return QXLength(static_cast<float>(mm * 72.0 / 25.4)); }

// Where a raster lies along one device axis, in logical units: its start and length.
struct PixelSpan {
  bool valid = false;
  double origin = 0, length = 0;
};

// The logical interval [a, b], mapped to the device by d = k x + o, widened to whole pixels: from
// the pixel one end falls in to the pixel the other falls in. A hair short of a pixel edge counts
// as on it: the page's whole-unit extents put a point a few thousandths of a pixel off its place
// by the far side of a page.
PixelSpan pixelSpan(double a, double b, double k, double o) {
  PixelSpan s;
  const double d0 = k * a + o, d1 = k * b + o;
  if (k == 0 || !(b >= a) || !(std::fabs(d0) < 1e7) || !(std::fabs(d1) < 1e7)) return s;
  constexpr double kHair = 1.0 / 32;
  const double first = std::floor(std::min(d0, d1) + kHair), last = std::floor(std::max(d0, d1) + kHair) + 1;
  // The logical start is the end of the device span that a maps nearer to.
  s.origin = (k > 0 ? first - o : last - o) / k;
  s.length = (last - first) / std::fabs(k);
  // Whole logical units, far inside their range.
  s.valid = std::isfinite(s.origin) && std::fabs(s.origin) < 5e8 && s.length < 5e8;
  return s;
}

}  // namespace

void RenderWIN::rasterDecodePixels(int devW, int devH, int& width, int& height) const {
  width = devW, height = devH;
  if (isMemDC()) return;
  const int xdpi = static_cast<int>(m_scaleX * GetDeviceCaps(m_hdc, LOGPIXELSX));
  const int ydpi = static_cast<int>(m_scaleY * GetDeviceCaps(m_hdc, LOGPIXELSY));
  const int r = isPrinting() ? std::max(200, xdpi / 2) : 200;
  width = mulDiv(devW, r, xdpi), height = mulDiv(devH, r, ydpi);
}

void RenderWIN::graphicDecodeSize(const QLGraphicImage* graphic, double wMm, double hMm, int devW, int devH,
                                  int& decodeW, int& decodeH) const {
  decodeW = decodeH = 0;
  if (!graphic || !graphic->isRaster()) return;
  const int P[2] = {graphic->getPixelWidth(), graphic->getPixelHeight()};
  if (!m_recordingPattern.isEmpty()) {
    decodeW = P[0], decodeH = P[1];
    return;
  }
  if (isRasterDevice() && !isEmfDC() && !isWmfDC()) {
    rasterDecodePixels(devW, devH, decodeW, decodeH);
  } else if (isEmfDC() || isWmfDC()) {
    decodeW = static_cast<int>(std::lround(std::clamp(wMm / 25.4 * 600, -1e9, 1e9)));
    decodeH = static_cast<int>(std::lround(std::clamp(hMm / 25.4 * 600, -1e9, 1e9)));
  }
  // Never above the raster's own pixels (within 1 %) nor below half of them.
  int* d[2] = {&decodeW, &decodeH};
  for (int i = 0; i < 2; ++i) {
    if (P[i] <= 0) continue;
    if (*d[i] < P[i] / 2) *d[i] = P[i] / 2;
    if (*d[i] > P[i] - P[i] / 100) *d[i] = P[i];
  }
  if (isDC() && (decodeW > 5000 || decodeH > 5000)) {
    const float s = std::min(5000.0f / decodeW, 5000.0f / decodeH);
    decodeW = 2 * static_cast<int>((decodeW * s + 1) / 2);
    decodeH = 2 * static_cast<int>((decodeH * s + 1) / 2);
  }
}

bool RenderWIN::rasterPixelsFor(const QXRectT& rect, int& width, int& height) {
  if (!m_recordingPattern.isEmpty() || !isRasterDevice() || isEmfDC() || isWmfDC()) return false;
  // The sides measured as drawPictureGraphic measures them, through the world transform.
  const float w = std::fabs((rect.right - rect.left).getPoints()), h = std::fabs((rect.bottom - rect.top).getPoints());
  constexpr float kReach = 1e7f;
  if (!(w < kReach) || !(h < kReach)) return false;
  rasterDecodePixels(devLength(m_hdc, getLogLength(QXLength(w)), 0), devLength(m_hdc, 0, getLogLength(QXLength(h))),
                     width, height);
  return true;
}

namespace {

// A length along x and one along y of the current space, in millimetres on the page: through the
// world transform (a page player draws its images in a space of its own, scaled onto the page).
void onPage(HDC hdc, float logScale, double& wMm, double& hMm) {
  XFORM w{1, 0, 0, 1, 0, 0};
  GetWorldTransform(hdc, &w);
  wMm *= logScale * std::hypot(double(w.eM11), double(w.eM12));
  hMm *= logScale * std::hypot(double(w.eM21), double(w.eM22));
}

// A raster drawn at under 48 pixels an inch of the page is strongly enlarged: it is drawn without
// smoothing.
bool stronglyEnlarged(const QLGraphicImage* graphic, HDC hdc, float logScale, double wMm, double hMm) {
  if (!graphic || !graphic->isRaster()) return false;
  onPage(hdc, logScale, wMm, hMm);
  if (!(wMm > 0) || !(hMm > 0)) return false;
  const double ppiX = graphic->getPixelWidth() / (wMm / 25.4), ppiY = graphic->getPixelHeight() / (hMm / 25.4);
  return ppiX < 48 || ppiY < 48;
}

}  // namespace

namespace {

// Tile origins along one axis in float logical units: from x0 left while above L, then right
// until R; only x0 without repetition.
std::vector<float> tilePositionsF(float x0, float w, float L, float R, bool repeat) {
  std::vector<float> out{x0};
  if (!repeat || !(w > 0)) return out;
  constexpr size_t kMaxTiles = 100000;
  float x = x0;
  for (;;) {
    const float next = x <= x0 && x > L ? x - w : std::max(x, x0) + w;
    if (!(next < R) || out.size() >= kMaxTiles) break;
    out.push_back(next);
    x = next;
  }
  return out;
}

}  // namespace

QLGpImage* RenderWIN::gdiPlusImageOf(QLGraphicImage* graphic, int width, int height) {
  auto* image = new QLGpImage;
  std::lock_guard<QXCommonNS::QXLock> streamLock(graphic->getLocalStreamLock());
  std::istream* in = graphic->getLocalStream();
  const bool loaded = in && image->load(*in);
  graphic->releaseLocalStream();
  if (!loaded || width == 0 || height == 0) return image;
  uint32_t pw = 0, ph = 0;
  image->getSize(pw, ph);
  // A JPEG is reduced from its decoded pixels as every other raster is: this GDI+ never takes
  // the file's embedded thumbnail, so the plain BMP copy a reduction might otherwise need would
  // hold the same pixels, and writing and decoding it again only costs time.
  if (uint32_t(width) < pw && uint32_t(height) < ph) image->getThumbnail(width, height);
  return image;
}

bool RenderWIN::graphicImageSmoothing(const QLGraphicImage* graphic, double wMm, double hMm) const {
  const UnicodeString& mode = m_imageSmoothingMode.toString();
  if (mode == u"false") return false;
  if (mode == u"true") return true;
  // On a window and on the bitmap devices' memory DCs alike.
  if ((isDC() || isMemDC()) && stronglyEnlarged(graphic, m_hdc, m_logScale, wMm, hMm)) return false;
  return m_gdiPlusImage;
}

bool RenderWIN::tileCoversWholePixels(const QLGraphicImage* graphic, const QXRectT& rect) const {
  if (!graphic || !graphic->isRaster() || !m_gdiPlusImage || !m_gpGraphics || isPrinting() ||
      !(isDC() || isMemDC()) || !m_recordingPattern.isEmpty() || m_imageSmoothingMode.toString() == u"false")
    return false;
  const float w = std::fabs((rect.right - rect.left).getPoints()), h = std::fabs((rect.bottom - rect.top).getPoints());
  if (!(w < 1e7f) || !(h < 1e7f)) return false;
  const int devW = devLength(m_hdc, getLogLength(QXLength(w)), 0), devH = devLength(m_hdc, 0, getLogLength(QXLength(h)));
  return graphic->getPixelWidth() > devW && graphic->getPixelHeight() > devH;
}

void RenderWIN::paintGraphicCoverage(QLGraphicImage* graphic, const QXPointT& position, QXLength width,
                                     QXLength height, const QXRectT* clip, bool repeat) {
  const RECT dest = getLP(QXRectT(position.x, position.y, position.x + width, position.y + height));
  if (!repeat && (graphic->hasAlphaChannel() || graphic->hasTransparencyMask()) && graphic->isRaster()) {
    std::stringstream bmp(std::ios::in | std::ios::out | std::ios::binary);
    if (graphic->writeAlphaBitmap(bmp)) {
      const std::string bytes = bmp.str();
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
      auto get32 = [p](size_t at) { return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24; };
      const LONG w = static_cast<LONG>(get32(18)), h = static_cast<LONG>(get32(22));
      const uint32_t offset = get32(10);
      const size_t stride = ((static_cast<size_t>(w) + 31) / 32) * 4;
      if (w > 0 && h > 0 && bytes.size() >= offset + size_t(w) * h * 4) {
        struct {
          BITMAPINFOHEADER h;
          RGBQUAD c[2];
        } info{};
        std::memcpy(&info.h, p + 14, 40);
        info.h.biBitCount = 1;
        info.h.biSizeImage = static_cast<DWORD>(stride * h);
        info.c[0] = RGBQUAD{0, 0, 0, 0};
        info.c[1] = RGBQUAD{255, 255, 255, 0};
        std::vector<uint8_t> bits(stride * h, 0);
        for (LONG y = 0; y < h; ++y) {
          const unsigned char* src = p + offset + size_t(y) * w * 4;
          uint8_t* to = bits.data() + stride * y;
          for (LONG x = 0; x < w; ++x)
            if (src[x * 4 + 3]) to[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
        StretchDIBits(m_mirrorDC, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0, 0, w, h,
                      bits.data(), reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCPAINT);
        return;
      }
    }
  }
  const RECT r = clip ? getLP(*clip) : dest;
  FillRect(m_mirrorDC, &r, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

bool RenderWIN::preprocessGraphic(QLGraphicImage* graphic) {
  // The decoded images of the anti-aliasing library are prepared only on a window that has it.
  if (!isDC() || !m_gpGraphics) return false;
  if (!graphic || !graphic->isRaster()) return true;
  if (graphic->getRenderObject(kGdiPlusImageId)) return false;
  // A very large raster is decoded once at a size a window can repaint quickly.
  const int pw = graphic->getPixelWidth(), ph = graphic->getPixelHeight();
  if (pw > 10000 || ph > 10000) {
    const float s = std::min(5000.0f / pw, 5000.0f / ph);
    const int w = 2 * static_cast<int>((pw * s + 1) / 2), h = 2 * static_cast<int>((ph * s + 1) / 2);
    QXCommonNS::QXPtr<GDIPImage> image = new GDIPImage(gdiPlusImageOf(graphic, w, h), w, h);
    graphic->setRenderObject(image.get());
  }
  return true;
}

RenderWIN::PagePictures& RenderWIN::pagePictures() {
  if (!m_pagePictures) m_pagePictures = std::make_unique<PagePictures>();
  return *m_pagePictures;
}

void RenderWIN::clearGraphicObjects(QLGraphicImage* graphic) {
  RenderDevice::clearGraphicObjects(graphic);
  if (m_pagePictures) m_pagePictures->drop(graphic);
  if (graphic && graphic->getRenderObject(kGdiPlusImageId)) graphic->clearRenderObject(kGdiPlusImageId);
}

bool RenderWIN::StretchBlt(int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop, int) {
  if (src && isPrinting()) {
    try {
      auto bitmap = reinterpret_cast<HBITMAP>(GetCurrentObject(src, OBJ_BITMAP));
      BITMAP bm{};
      if (bitmap && GetBitmapInfo(bitmap, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0) {
        const int depth = bm.bmPlanes * bm.bmBitsPixel;
        const WORD count = depth <= 1 ? 1 : depth <= 4 ? 4 : depth <= 8 ? 8 : 24;
        const int colours = count <= 8 ? 1 << count : 0;
        const DWORD compression = count == 4 ? kBiRle4 : count == 8 ? kBiRle8 : BI_RGB;
        std::vector<unsigned char> header(40 + 4 * static_cast<size_t>(colours), 0);
        auto* info = reinterpret_cast<BITMAPINFO*>(header.data());
        info->bmiHeader = {40, bm.bmWidth, bm.bmHeight, 1, count, compression, 0, 0, 0, 0, 0};
        if (GetDIBits(m_hdc, bitmap, 0, static_cast<UINT>(bm.bmHeight), nullptr, info, DIB_RGB_COLORS)) {
          BITMAPINFOHEADER& hd = info->bmiHeader;
          if (hd.biSizeImage == 0) {
            hd.biSizeImage = static_cast<DWORD>(bm.bmHeight * ((hd.biBitCount * bm.bmWidth + 31) / 32) * 4);
            hd.biCompression = BI_RGB;
          }
          std::vector<unsigned char> bits(hd.biSizeImage);
          if (GetDIBits(m_hdc, bitmap, 0, static_cast<UINT>(bm.bmHeight), bits.data(), info, DIB_RGB_COLORS) &&
              StretchDIBits(m_hdc, x, y, w, h, sx, bm.bmHeight - sy - sh, sw, sh, bits.data(), info,
                            DIB_RGB_COLORS, rop))
            return true;
        }
      }
    } catch (const std::exception&) {
      // the plain transfer below
    }
  }
  return ::StretchBlt(m_hdc, x, y, w, h, src, sx, sy, sw, sh, rop) != 0;
}

void RenderWIN::drawPictureGraphic(QLGraphicImage* graphic, const QXPointT& position, double wMm, double hMm,
                                   double grownWMm, double grownHMm, const QXRectT* clip, bool repeatX,
                                   bool repeatY) {
  const bool raster = graphic->isRaster();
  // A place beyond the range of whole logical units is on no page (nor is one that is no number).
  {
    const QXRectF reach = getLPF(QXRectT(position.x, position.y, position.x + pointsOfMm(wMm),
                                         position.y + pointsOfMm(hMm)));
    constexpr float kReach = 1e9f;
    for (float v : {reach.left, reach.top, reach.right, reach.bottom})
      if (!(std::fabs(v) < kReach)) return;
  }
  // On a window's or a bitmap's own pixels, drawn through the anti-aliasing library, along an
  // axis it is not repeated on, a raster covers the device pixels from the one its first edge
  // falls in to the one its last edge falls in, whole (the widening of the snapped size, placed
  // where the raster is), as the smoothing renderers place images. The GDI road keeps GDI's
  // rounding of the snapped size from the origin.
  PixelSpan spanX, spanY;
  // Logical units per device pixel along the device's axes, signed, where they are the world's.
  double unitX = 0, unitY = 0;
  const bool smoothingDevice = m_gpGraphics && (m_gdiPlusText || m_gdiPlusGraphics || m_gdiPlusImage);
  if (raster && smoothingDevice && (isDC() || isMemDC()) && !isPrinting() && m_recordingPattern.isEmpty()) {
    const QXRectF given = getLPF(QXRectT(position.x, position.y, position.x + pointsOfMm(wMm - grownWMm),
                                         position.y + pointsOfMm(hMm - grownHMm)));
    // The device's axes are the world's, or swapped (a page turned by a quarter).
    double m[6];
    if (logicalToDevice(m_hdc, m)) {
      const bool straight = m[1] == 0 && m[2] == 0 && m[0] != 0 && m[3] != 0;
      const bool swapped = m[0] == 0 && m[3] == 0 && m[1] != 0 && m[2] != 0;
      if (straight || swapped) {
        const double kx = straight ? m[0] : m[1], ox = straight ? m[4] : m[5];
        const double ky = straight ? m[3] : m[2], oy = straight ? m[5] : m[4];
        unitX = 1 / kx, unitY = 1 / ky;
        if (!repeatX) spanX = pixelSpan(given.left, given.right, kx, ox);
        if (!repeatY) spanY = pixelSpan(given.top, given.bottom, ky, oy);
      }
    }
  }
  // The clip rectangle (grown by half a pixel when repeating), as GDI clips: to whole device
  // pixels, its edges rounded; where the world is not the device's axes, as the device clips.
  auto clipTo = [&](const QXRectT& r, bool grow) {
    double m[6];
    if (unitX == 0 || !logicalToDevice(m_hdc, m)) return setClipRect(r, grow);
    const QXRectF l = getLPF(r);
    const double gx = grow ? std::fabs(unitX) / 2 : 0, gy = grow ? std::fabs(unitY) / 2 : 0;
    const double lx0 = std::min(l.left, l.right) - gx, lx1 = std::max(l.left, l.right) + gx;
    const double ly0 = std::min(l.top, l.bottom) - gy, ly1 = std::max(l.top, l.bottom) + gy;
    const double x0 = m[0] * lx0 + m[2] * ly0 + m[4], x1 = m[0] * lx1 + m[2] * ly1 + m[4];
    const double y0 = m[1] * lx0 + m[3] * ly0 + m[5], y1 = m[1] * lx1 + m[3] * ly1 + m[5];
    auto edge = [](double v) { return static_cast<int>(std::clamp(std::round(v), -1e8, 1e8)); };
    HRGN region = CreateRectRgn(edge(std::min(x0, x1)), edge(std::min(y0, y1)), edge(std::max(x0, x1)),
                                edge(std::max(y0, y1)));
    ExtSelectClipRgn(m_hdc, region, RGN_AND);
    if (m_mirrorDC) ExtSelectClipRgn(m_mirrorDC, region, RGN_AND);
    DeleteObject(reinterpret_cast<HGDIOBJ>(region));
  };
  std::unique_lock<QXCommonNS::QXLock> locked;
  if (raster) locked = std::unique_lock<QXCommonNS::QXLock>(rasterDrawingLock());
  // A device other than a window lets the decoded raster go after every draw; what it made of it
  // is kept for the page instead (a page player drawn in tiles draws its images once a tile).
  const bool keepsOnPage = raster && !isDC();
  if (keepsOnPage) pagePictures().startDraw();
  using Kept = PagePictures;
  const bool savedGdiPlus[3] = {m_gdiPlusText, m_gdiPlusGraphics, m_gdiPlusImage};
  bool saved = false;
  struct Cleanup {
    RenderWIN* device;
    const bool* flags;
    bool& saved;
    ~Cleanup() {
      if (saved) device->restoreDevice(false);
      device->m_gdiPlusText = flags[0], device->m_gdiPlusGraphics = flags[1], device->m_gdiPlusImage = flags[2];
    }
  } cleanup{this, savedGdiPlus, saved};
  try {
    const QXLength width(static_cast<float>(wMm * 72.0 / 25.4)), height(static_cast<float>(hMm * 72.0 / 25.4));
    // Logical and device sizes; the world's rotation.
    const int logW = getLogLength(width), logH = getLogLength(height);
    const int devW = devLength(m_hdc, logW, 0), devH = devLength(m_hdc, 0, logH);
    POINT axis[2] = {{0, 0}, {10000, 0}};
    LPtoDP(m_hdc, axis, 2);
    const double adx = std::fabs(double(axis[1].x) - axis[0].x), ady = std::fabs(double(axis[1].y) - axis[0].y);
    const bool rotated = adx != 0 && ady != 0;
    double turn = rotated ? ady / adx : 0;
    if (turn > 1) turn = 1 / turn;
    const bool visiblyRotated = rotated && turn > 0.017452;

    int decodeW = 0, decodeH = 0;
    graphicDecodeSize(graphic, wMm, hMm, devW, devH, decodeW, decodeH);
    // Smoothing: the three flags for this call; conversions of transparent rasters smooth automatically.
    const UnicodeString& mode = m_imageSmoothingMode.toString();
    if (mode == u"false" || mode == u"true") m_gdiPlusText = m_gdiPlusGraphics = (mode == u"true");
    m_gdiPlusImage = graphicImageSmoothing(graphic, wMm, hMm);
    const bool transparent = graphic->hasAlphaChannel() || graphic->hasTransparencyMask();
    // Without the anti-aliasing library the conversion does the enlarging: a strongly enlarged
    // raster is converted unsmoothed in the automatic mode.
    const bool hard =
        mode == u"false" || (mode != u"true" && stronglyEnlarged(graphic, m_hdc, m_logScale, wMm, hMm));
    UnicodeString smoothing = transparent ? UnicodeString() : mode;
    if (!transparent && isMemDC() && hard) smoothing = u"false";

    // The anti-aliasing road: the raster decoded by the library near its decode size and drawn
    // smoothed with the fill opacity.
    const bool repeat = repeatX || repeatY;
    if (!(m_lowLevelApi && transparent) && m_gpGraphics && m_gpOwnGraphics && raster && decodeW != 1 &&
        decodeH != 1 && ((m_gdiPlusImage && !repeat) || (!(getBlendCaps() & 2) && transparent))) {
      QXCommonNS::QXPtr<GDIPImage> image = static_cast<GDIPImage*>(graphic->getRenderObject(kGdiPlusImageId));
      int rw = 0, rh = 0;
      bool small = false;
      {
        std::lock_guard<QXCommonNS::QXLock> streamLock(graphic->getLocalStreamLock());
        if (std::istream* in = graphic->getLocalStream()) {
          in->clear();
          in->seekg(0, std::ios::end);
          const std::streamoff length = in->tellg();
          small = length >= 0 && length < 1024;
        }
        graphic->releaseLocalStream();
      }
      if (!small && decodeW != 0 && decodeH != 0 &&
          (int64_t(decodeW) * decodeH >= 40000 || !graphic->hasTransparencyMask())) {
        rw = decodeW, rh = decodeH;
        // On a bitmap's own pixels a reduced raster is decoded at the whole pixels it covers,
        // so it is resampled once and then copied onto them.
        if (isMemDC() && spanX.valid && spanY.valid) {
          const int nx = static_cast<int>(std::lround(spanX.length / std::fabs(unitX)));
          const int ny = static_cast<int>(std::lround(spanY.length / std::fabs(unitY)));
          if (nx > 0 && ny > 0 && nx < graphic->getPixelWidth() && ny < graphic->getPixelHeight()) rw = nx, rh = ny;
        }
        if (image && !(std::abs(image->getWidth() - rw) * 100 / rw <= 10 &&
                       std::abs(image->getHeight() - rh) * 100 / rh <= 10)) {
          graphic->clearRenderObject(kGdiPlusImageId);
          image = nullptr;
        }
      }
      const Kept::Key gdiPlusKey{graphic, Kept::GdiPlus, rw, rh};
      if (!image && keepsOnPage) image = pagePictures().gdiPlus(gdiPlusKey);
      if (!image) {
        image = new GDIPImage(gdiPlusImageOf(graphic, rw, rh), rw, rh);
        if (isDC()) {
          graphic->setRenderObject(image.get());
        } else if (keepsOnPage && image->isAvailable()) {
          uint32_t iw = 0, ih = 0;
          image->getImage()->getSize(iw, ih);
          pagePictures().keep(gdiPlusKey, image.get(), int64_t(iw) * ih);
        }
      }
      if (image->isAvailable()) {
        graphic->clearRenderObject(QLGraphicWinGDI::getStaticTypeID());
        graphic->releaseData();
        saveDevice(false);
        saved = true;
        if (clip) clipTo(*clip, repeat);
        const bool hard = !m_gdiPlusImage || repeat;
        if (hard) setGdiPlusSmoothingMode(false);
        if (transparent) setGdiPlusInterpolationMode(true);
        // Strongly enlarged rasters keep their pixels square, as the other roads draw them.
        if (hard) m_gpOwnGraphics->setInterpolationMode(5);
        setGdiPlusCoordinates();
        // The area the picture road covers: half a pixel more than the snapped size, so that
        // neighbouring graphics meet without a seam (this library draws on pixel edges).
        float wL = static_cast<float>(wMm * 100 * m_logScale), hL = static_cast<float>(hMm * 100 * m_logScale);
        if (!repeatX) wL += getPixelSizeX() / 2;
        if (!repeatY) hL += getPixelSizeY() / 2;
        QXRectF at = getLPF(QXRectT(position.x, position.y, position.x + width, position.y + height));
        if (spanX.valid) at.left = static_cast<float>(spanX.origin), wL = static_cast<float>(spanX.length);
        if (spanY.valid) at.top = static_cast<float>(spanY.origin), hL = static_cast<float>(spanY.length);
        const QXRectF area = clip ? getLPF(*clip) : QXRectF(at.left, at.top, at.left + wL, at.top + hL);
        if (wL > 0 && hL > 0 && std::isfinite(wL) && std::isfinite(hL)) {
          const std::vector<float> columns = tilePositionsF(at.left, wL, area.left, area.right, repeatX);
          const std::vector<float> rows = tilePositionsF(at.top, hL, area.top, area.bottom, repeatY);
          for (float y : rows)
            for (float x : columns) m_gpOwnGraphics->drawImage(image->getImage(), x, y, wL, hL, m_fillOpacity);
        }
        setGdiPlusSmoothingMode(true);
        setGdiPlusInterpolationMode(false);
        return;
      }
      graphic->clearRenderObject(kGdiPlusImageId);
    }
    graphic->clearRenderObject(kGdiPlusImageId);
    const unsigned convertedId = QLGraphicWinGDI::getStaticTypeID();
    QXCommonNS::QXPtr<QLGraphicWinGDI> converted = static_cast<QLGraphicWinGDI*>(graphic->getRenderObject(convertedId));
    if (converted) {
      const int cw = converted->getPixelWidth(), ch = converted->getPixelHeight();
      const bool reuse = cw == 0 || ch == 0 || (decodeW == 0 && decodeH == 0) ||
                         (decodeW != 0 && decodeH != 0 && std::abs(cw - decodeW) * 100 / decodeW == 0 &&
                          std::abs(ch - decodeH) * 100 / decodeH == 0);
      if (!reuse) {
        graphic->clearRenderObject(convertedId);
        converted = nullptr;
      } else if (converted->hasError()) {
        return;  // reported when it failed
      }
    }
    // A raster blended by its alpha on a memory device or a printer is drawn from its bitmap with
    // alpha alone, made first: its picture, which the other ways draw, is then not made.
    // A strongly enlarged raster is blended at its decode size, so it is enlarged pixel by pixel.
    const bool alphaAtDecodeSize = !m_recordingPattern.isEmpty() || hard;
    SelectedBitmap source, mask, masked;
    // A bitmap of the graphic, from what the page keeps when the device keeps nothing on the graphic.
    auto selectBitmap = [&](SelectedBitmap& into, Kept::Kind kind, int w, int h, auto make) {
      if (!keepsOnPage) return into.select(m_hdc, make(), true);
      const Kept::Key key{graphic, kind, w, h};
      if (HBITMAP kept = pagePictures().bitmap(key)) return into.select(m_hdc, kept, false);
      HBITMAP made = make();
      BITMAP bm{};
      const bool kept = made && GetBitmapInfo(made, &bm) &&
                        pagePictures().keep(key, made, int64_t(bm.bmWidth) * bm.bmHeight);
      return into.select(m_hdc, made, !kept);
    };
    const int alphaW = alphaAtDecodeSize ? decodeW : devW, alphaH = alphaAtDecodeSize ? decodeH : devH;
    auto alphaBitmap = [&] { return graphic->createAlphaBitmap(alphaW, alphaH); };
    const bool alphaFirst = !converted && raster && !isDC() && (getBlendCaps() & 2) != 0;
    if (alphaFirst) selectBitmap(source, Kept::Alpha, alphaW, alphaH, alphaBitmap);
    int cw = decodeW, ch = decodeH;
    if (isMemDC() && m_recordingPattern.isEmpty() && rotated && decodeW < devW && decodeH < devH) cw = devW, ch = devH;
    const Kept::Key convertedKey{graphic, Kept::Converted, cw, ch, RGB(255, 255, 255), smoothing};
    if (!converted && !source.dc && keepsOnPage) converted = pagePictures().converted(convertedKey);
    if (!converted && !source.dc) {
      converted = QLGraphicWinGDI::convertFrom(getLoader(), graphic, cw, ch, RGB(255, 255, 255), smoothing);
      // An EPS that does not convert is drawn from its preview; without one its own errors count.
      if (converted->hasError() && graphic->getType() == QelGraphic::GRAPHIC_EPS) {
        if (QXCommonNS::QXPtr<QLGraphicImage> preview = QelGraphic::QLGraphicEPS::getPreviewImage(graphic, getLoader()))
          converted = QLGraphicWinGDI::convertFrom(getLoader(), preview.get(), 0, 0, RGB(255, 255, 255), UnicodeString());
        else if (graphic->hasError())
          converted->setErrors(graphic->getErrors());
      }
      if (converted->hasError()) {
        if (Formatter* f = getFormatter())
          for (const QXCommonNS::QXError& e : converted->getErrors()) f->pushError(e);
        if (!isPrinting()) graphic->setRenderObject(converted.get());
        return;
      }
      if (isDC() && (converted->getPixelWidth() == 0 || converted->getPixelWidth() < graphic->getPixelWidth()))
        graphic->setRenderObject(converted.get());
      else if (keepsOnPage)
        pagePictures().keep(convertedKey, converted.get(),
                            int64_t(converted->getPixelWidth()) * converted->getPixelHeight());
    }
    IPicture* picture = converted ? converted->getIPicture() : nullptr;
    if (!picture && !source.dc) throw std::runtime_error("no picture");
    long picW = 1, picH = 1;
    short picType = PICTYPE_BITMAP;
    if (picture) {
      picture->get_Width(&picW);
      picture->get_Height(&picH);
      picture->get_Type(&picType);
    }

    // Destination size and placement.
    const float wL = static_cast<float>(wMm * 100 * m_logScale), hL = static_cast<float>(hMm * 100 * m_logScale);
    int dstW = adjustLengthByPixel(wL + (repeatX ? 0 : getPixelSizeX() / 2));
    int dstH = adjustLengthByPixel(hL + (repeatY ? 0 : getPixelSizeY() / 2));
    if (dstW < 1 || dstH < 1 || picW < 1 || picH < 1) return;
    POINT origin = getLP(position.x, position.y);
    if (spanX.valid) {
      origin.x = static_cast<LONG>(std::lround(spanX.origin));
      dstW = std::max(1, static_cast<int>(std::lround(spanX.length)));
    }
    if (spanY.valid) {
      origin.y = static_cast<LONG>(std::lround(spanY.origin));
      dstH = std::max(1, static_cast<int>(std::lround(spanY.length)));
    }
    const RECT area = clip ? getLP(*clip) : RECT{origin.x, origin.y, origin.x + dstW, origin.y + dstH};
    saveDevice(false);
    saved = true;
    if (clip) clipTo(*clip, repeatX || repeatY);
    if (picType == PICTYPE_METAFILE || picType == PICTYPE_ENHMETAFILE) {
      drawMetafilePicture(picture, picType, origin, area, dstW, dstH, picW, picH, repeatX, repeatY);
      return;
    }
    if (picType != PICTYPE_BITMAP && picType != PICTYPE_ICON) return;

    const int caps = getBlendCaps();
    const float opacity = m_fillOpacity;
    bool alphaPath = (caps & 2) != 0;
    bool maskPath = graphic->hasTransparencyMask();
    bool blackPath = transparent;
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(std::clamp(opacity, 0.0f, 1.0f) * 255), 0};
    OLE_HANDLE handle = 0;
    if (picture) picture->get_Handle(&handle);
    const auto pictureBitmap = reinterpret_cast<HBITMAP>(handle);
    QXCommonNS::QXPtr<QLGraphicWinGDI> onBlack;
    if (picType == PICTYPE_BITMAP) {
      if (alphaPath) {
        if (source.dc || (!alphaFirst && selectBitmap(source, Kept::Alpha, alphaW, alphaH, alphaBitmap))) {
          blend.AlphaFormat = AC_SRC_ALPHA;
        } else {
          maskPath = blackPath = false;
          if ((caps & 1) && opacity < 1) source.select(m_hdc, pictureBitmap, false);
          else alphaPath = false;
        }
      } else if ((caps & 1) && opacity < 1) {
        alphaPath = true;
        maskPath = blackPath = false;
        source.select(m_hdc, pictureBitmap, false);
      } else {
        if (maskPath) {
          selectBitmap(mask, Kept::Mask, decodeW, decodeH, [&] { return graphic->createMaskBitmap(decodeW, decodeH); });
          selectBitmap(masked, Kept::Masked, decodeW, decodeH,
                       [&] { return graphic->createMaskedBitmap(decodeW, decodeH); });
          if (mask.dc && masked.dc) {
            blackPath = false;
          } else {
            mask.reset(), masked.reset();
            maskPath = false;
          }
        }
        if (blackPath) {
          const Kept::Key key{graphic, Kept::Converted, decodeW, decodeH, RGB(0, 0, 0), smoothing};
          if (keepsOnPage) onBlack = pagePictures().converted(key);
          if (!onBlack) {
            onBlack = QLGraphicWinGDI::convertFrom(getLoader(), graphic, decodeW, decodeH, RGB(0, 0, 0), smoothing);
            if (keepsOnPage && !onBlack->hasError())
              pagePictures().keep(key, onBlack.get(),
                                  int64_t(onBlack->getPixelWidth()) * onBlack->getPixelHeight());
          }
          OLE_HANDLE h = 0;
          if (onBlack->hasError() || !onBlack->getIPicture() || onBlack->getIPicture()->get_Handle(&h) != S_OK) {
            if (Formatter* f = getFormatter())
              for (const QXCommonNS::QXError& e : onBlack->getErrors()) f->pushError(e);
            blackPath = false;
          } else {
            source.select(m_hdc, reinterpret_cast<HBITMAP>(h), false);
          }
        }
      }
    }
    if (alphaPath && !source.dc) alphaPath = false;

    // The band context for every way but alpha blending.
    SelectedBitmap band;
    HDC bandDC = nullptr;
    int bw = 0, bh = 0;
    struct BandDC {
      HDC& dc;
      ~BandDC() {
        if (dc) DeleteDC(dc);
      }
    } bandOwner{bandDC};
    BITMAP pictureInfo{};
    if (isRasterDevice() && (!source.dc || !alphaPath) && GetBitmapInfo(pictureBitmap, &pictureInfo)) {
      bandDC = CreateCompatibleDC(m_hdc);
      bw = std::max(1, std::min(devLength(m_hdc, dstW, 0), static_cast<int>(pictureInfo.bmWidth)));
      bh = std::max(1, std::min(devLength(m_hdc, 0, dstH), static_cast<int>(pictureInfo.bmHeight)));
      // A strongly enlarged raster keeps hard pixels, as on the GDI+ road.
      if (bandDC)
        SetStretchBltMode(bandDC, graphic->getColorDepth() == 1 || opacity < 1 ? BLACKONWHITE
                                  : hard                                       ? COLORONCOLOR
                                                                               : HALFTONE);
    }

    // Tiles on whole device pixels.
    if (repeat) {
      POINT p[2] = {{0, 0}, {dstW, dstH}};
      LPtoDP(m_hdc, p, 2);
      DPtoLP(m_hdc, p, 2);
      if (repeatX && p[1].x - p[0].x > m_pixelSize) dstW = p[1].x - p[0].x;
      if (repeatY && p[1].y - p[0].y > m_pixelSize) dstH = p[1].y - p[0].y;
      LPtoDP(m_hdc, &origin, 1);
      DPtoLP(m_hdc, &origin, 1);
    }
    // The transfers onto the device enlarge too: hard pixels for a strongly enlarged raster.
    struct StretchMode {
      HDC dc;
      int old;
      ~StretchMode() {
        if (old) SetStretchBltMode(dc, old);
      }
    } stretchMode{m_hdc, hard && isRasterDevice() ? SetStretchBltMode(m_hdc, COLORONCOLOR) : 0};
    // Enlarged without smoothing, a device pixel takes the raster pixel under its far edge (right,
    // bottom): of the runs of device pixels each raster pixel repeats in, the longer ones come
    // last. Each tile moves back by nearly half a pixel, which leaves the pixels it covers.
    auto farEdge = [&](double unit, int tile, int rasterPixels) -> LONG {
      const double u = std::fabs(unit), hair = std::max(u / 16, 1.5);
      if (!hard || unit == 0 || rasterPixels <= 0 || u / 2 - hair <= 0) return 0;
      if (std::lround(tile / u) <= rasterPixels) return 0;
      return static_cast<LONG>(-std::lround(std::copysign(u / 2 - hair, unit)));
    };
    const LONG farX = farEdge(unitX, dstW, decodeW), farY = farEdge(unitY, dstH, decodeH);
    const std::vector<long> rows = tilePositions(origin.y, dstH, area.top, area.bottom, repeatY);
    const std::vector<long> columns = tilePositions(origin.x, dstW, area.left, area.right, repeatX);
    for (long ty : rows) {
      for (long tx : columns) {
        POINT at{static_cast<LONG>(tx), static_cast<LONG>(ty)};
        if (repeat && !rotated) {
          LPtoDP(m_hdc, &at, 1);
          DPtoLP(m_hdc, &at, 1);
        }
        const int x = at.x + farX, y = at.y + farY;
        if (source.dc && alphaPath) {
          const int srcW = source.width, srcH = source.height;
          int rowsPer = std::max(32, 50000 / std::max(1, srcW));
          int down = srcH / rowsPer + 1, across = srcW / 1000 + 1;
          if (isDC() || (visiblyRotated && !isPrinting())) down = across = 1;
          for (int k = 0; k < down; ++k)
            for (int i = 0; i < across; ++i) {
              const int sx = i * srcW / across, sy = k * srcH / down;
              const int sw = (i + 1) * srcW / across - sx, sh = (k + 1) * srcH / down - sy;
              const int dx = i * dstW / across, dy = k * dstH / down;
              const int dw = (i + 1) * dstW / across - dx, dh = (k + 1) * dstH / down - dy;
              if (sw > 0 && sh > 0 && dw > 0 && dh > 0)
                AlphaBlend(m_hdc, x + dx, y + dy, dw, dh, source.dc, sx, sy, sw, sh, blend);
            }
        } else if (bandDC) {
          int bands = bh / std::max(100, 100000 / bw) + 1;
          if (!isPrinting() && bands >= 2) bands /= 2;
          for (int k = 0; k < bands; ++k) {
            const int bandRows = (k + 1) * bh / bands - k * bh / bands;
            if (bandRows <= 0) continue;
            // The target's depth (a memory context here answers its selected bitmap's).
            HBITMAP bits = CreateBitmap(bw, bandRows, static_cast<UINT>(GetDeviceCaps(m_hdc, PLANES)),
                                        static_cast<UINT>(GetDeviceCaps(m_hdc, BITSPIXEL)), nullptr);
            if (!bits) bits = CreateCompatibleBitmap(m_hdc, bw, bandRows);
            if (!bits) continue;
            const HGDIOBJ old = SelectObject(bandDC, reinterpret_cast<HGDIOBJ>(bits));
            const int dy = y + k * dstH / bands, dh = (k + 1) * dstH / bands - k * dstH / bands;
            auto slice = [&](const SelectedBitmap& from) {
              const int s0 = k * from.height / bands, s1 = (k + 1) * from.height / bands;
              ::StretchBlt(bandDC, 0, 0, bw, bandRows, from.dc, 0, s0, from.width, s1 - s0, SRCCOPY);
            };
            auto renderSlice = [&] {
              const long top = (bands - k) * picH / bands, bottom = (bands - k - 1) * picH / bands;
              picture->Render(bandDC, 0, 0, bw, bandRows, 0, top, picW, bottom - top, nullptr);
            };
            // A printer's job keeps the band as an image at the place given: on whole device
            // pixels, so that it is not resampled a fraction of a pixel off.
            auto toDevice = [&](DWORD rop) {
              if (!isPrinting() || rotated) {
                StretchBlt(x, dy, dstW, dh, bandDC, 0, 0, bw, bandRows, rop, 0);
                return;
              }
              POINT c[2] = {{x, dy}, {x + dstW, dy + dh}};
              LPtoDP(m_hdc, c, 2);
              SaveDC(m_hdc);
              SetMapMode(m_hdc, MM_TEXT);
              ModifyWorldTransform(m_hdc, nullptr, MWT_IDENTITY);
              SetWindowOrgEx(m_hdc, 0, 0, nullptr);
              SetViewportOrgEx(m_hdc, 0, 0, nullptr);
              StretchBlt(c[0].x, c[0].y, c[1].x - c[0].x, c[1].y - c[0].y, bandDC, 0, 0, bw, bandRows, rop, 0);
              RestoreDC(m_hdc, -1);
            };
            if (dh > 0) {
              if (maskPath) {
                slice(mask);
                toDevice(SRCPAINT);
                slice(masked);
                toDevice(SRCAND);
              } else if (blackPath) {
                if (source.dc) {
                  slice(source);
                  toDevice(SRCPAINT);
                }
                renderSlice();
                toDevice(SRCAND);
              } else {
                renderSlice();
                if (opacity < 1) {
                  toDevice(MERGEPAINT);
                  toDevice(SRCAND);
                } else {
                  toDevice(SRCCOPY);
                }
              }
            }
            SelectObject(bandDC, old);
            DeleteObject(reinterpret_cast<HGDIOBJ>(bits));
          }
        } else {
          picture->Render(m_hdc, x, y, dstW, dstH, 0, picH, picW, -picH, nullptr);
        }
      }
    }
    source.reset(), mask.reset(), masked.reset();
    if (!isDC()) graphic->releaseData();
  } catch (...) {
    // A graphic that cannot be drawn is reported, not lost without a word.
    QelRender::pushError(getFormatter(), QelRender::RENDER_IMAGE_EMBED, graphic->getOrgFileName());
  }
}

}  // namespace QelGdiCtl
