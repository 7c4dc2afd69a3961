// Paths filled or stroked with a registered pattern: a shading painted under
// the path as its clip, or a tiling cell's metafile played tile by tile (by GDI,
// or as a metafile image of the anti-aliasing library), each tile under its own
// clip a pixel wider so that neighbours meet; a stroke paints the pattern
// through a mask of the stroked path, or as an image where raster operations
// are not to be had.
#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "imagesvc/gs_png.h"
#include "pattern_record.h"
#include "screenview/gdiplus.h"
#include "screenview/render_win.h"

namespace QelGdiCtl {

namespace pattern_fill {

bool isIdentity(const XFORM& m) {
  return m.eM11 == 1 && m.eM12 == 0 && m.eM21 == 0 && m.eM22 == 1 && m.eDx == 0 && m.eDy == 0;
}

// first, then second.
XFORM combined(const XFORM& first, const XFORM& second) {
  return XFORM{first.eM11 * second.eM11 + first.eM12 * second.eM21, first.eM11 * second.eM12 + first.eM12 * second.eM22,
               first.eM21 * second.eM11 + first.eM22 * second.eM21, first.eM21 * second.eM12 + first.eM22 * second.eM22,
               first.eDx * second.eM11 + first.eDy * second.eM21 + second.eDx,
               first.eDx * second.eM12 + first.eDy * second.eM22 + second.eDy};
}

LONG roundAway(double v) { return static_cast<LONG>(std::clamp(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5), -1e9, 1e9)); }

QXLength lengthOfLogical(double v, float logScale) { return QXLength(static_cast<float>(v / (100.0 * logScale) * 72.0 / 25.4)); }

// Tiles are bounded so that a tiny cell over a large path cannot run away.
constexpr long kMaxTiles = 1000000;

// How many times a cell of size `first` grows: by its first size while it is under 8 pixels
// and two of it still fit across `span`.
double growth(double first, double span, double pixel) {
  if (!(first > 0) || !(pixel > 0)) return 1;
  const double toPixels = std::ceil(8 * pixel / first), toSpan = std::ceil(span / (2 * first));
  const double times = std::min(toPixels, toSpan);
  return times > 1 ? std::min(times, 1e6) : 1;
}

// The stride that takes `count` items in at most about `budget` of them.
long stride(double count, double budget) {
  if (!(count > budget) || !(budget >= 1)) return 1;
  return static_cast<long>(std::min(1e9, std::ceil(count / budget)));
}

// A memory context of w x h device pixels that maps as `like` does, with the device pixel
// (left, top) of `like` at its origin; its bitmap filled with the colour.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  Canvas(HDC like, int left, int top, int w, int h, COLORREF colour) {
    dc = CreateCompatibleDC(like);
    bitmap = CreateCompatibleBitmap(like, w, h);
    if (!dc || !bitmap) return;
    old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT all{0, 0, w, h};
    FillRect(dc, &all, brush);
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
    SetGraphicsMode(dc, GM_ADVANCED);
    SetMapMode(dc, GetMapMode(like));
    SIZE we{}, ve{};
    POINT wo{}, vo{};
    GetWindowExtEx(like, &we);
    GetViewportExtEx(like, &ve);
    GetWindowOrgEx(like, &wo);
    GetViewportOrgEx(like, &vo);
    SetWindowExtEx(dc, we.cx, we.cy, nullptr);
    SetViewportExtEx(dc, ve.cx, ve.cy, nullptr);
    SetWindowOrgEx(dc, wo.x, wo.y, nullptr);
    SetViewportOrgEx(dc, vo.x - left, vo.y - top, nullptr);
    XFORM world{1, 0, 0, 1, 0, 0};
    GetWorldTransform(like, &world);
    SetWorldTransform(dc, &world);
  }
  bool ok() const { return dc && bitmap; }
  // Logical units of the canvas equal to its pixels.
  void identity() {
    const XFORM one{1, 0, 0, 1, 0, 0};
    SetWorldTransform(dc, &one);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas() {
    if (dc && old) SelectObject(dc, old);
    if (bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    if (dc) DeleteDC(dc);
  }
};

// The path again on another context, from its logical points and kinds.
void replayPath(HDC dc, const std::vector<POINT>& points, const std::vector<BYTE>& types) {
  BeginPath(dc);
  for (size_t i = 0; i < points.size(); ++i) {
    const BYTE kind = types[i] & ~PT_CLOSEFIGURE;
    if (kind == PT_MOVETO) {
      MoveToEx(dc, points[i].x, points[i].y, nullptr);
    } else if (kind == PT_BEZIERTO && i + 2 < points.size()) {
      PolyBezierTo(dc, &points[i], 3);
      i += 2;
    } else {
      LineTo(dc, points[i].x, points[i].y);
    }
    if (types[i] & PT_CLOSEFIGURE) CloseFigure(dc);
  }
  EndPath(dc);
}

// The pattern's pixels where the mask is not black, opaque, and nothing elsewhere: an RGBA
// PNG of w x h pixels, top row first.
bool strokeImage(HDC dc, HBITMAP mask, HBITMAP pattern, int w, int h, std::ostream& out) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t(3);
  std::vector<unsigned char> m(stride * static_cast<size_t>(h)), p(m.size());
  BITMAPINFO again = info;
  if (GetDIBits(dc, mask, 0, static_cast<UINT>(h), m.data(), &info, DIB_RGB_COLORS) != h ||
      GetDIBits(dc, pattern, 0, static_cast<UINT>(h), p.data(), &again, DIB_RGB_COLORS) != h)
    return false;
  std::stringstream stream;
  QXGraphicService_NS::GS_PNG writer(true);
  writer.init(&stream);
  if (!writer.isSuccess() || !writer.setHeader(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 8, 6) ||
      !writer.writeBegin())
    return false;
  std::vector<unsigned char> row(static_cast<size_t>(w) * 4);
  for (int y = 0; y < h; ++y) {
    const unsigned char* mr = m.data() + stride * static_cast<size_t>(y);
    const unsigned char* pr = p.data() + stride * static_cast<size_t>(y);
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(x) * 3;
      const bool on = mr[i] || mr[i + 1] || mr[i + 2];
      unsigned char* o = row.data() + static_cast<size_t>(x) * 4;
      o[0] = on ? pr[i + 2] : 0, o[1] = on ? pr[i + 1] : 0, o[2] = on ? pr[i] : 0, o[3] = on ? 255 : 0;
    }
    if (!writer.writeRow(row.data())) return false;
  }
  if (!writer.writeEnd()) return false;
  out << stream.rdbuf();
  return static_cast<bool>(out);
}

}  // namespace pattern_fill

void RenderWIN::fillPatternPath() {
  using namespace pattern_fill;
  const int n = GetPath(m_hdc, nullptr, nullptr, 0);
  const PatternRecord* rec = getPattern(m_fillPatternName);
  if (n <= 1 || !rec) return;
  // The path in device units, as GDI keeps it whatever the world transform becomes.
  std::vector<POINT> points(static_cast<size_t>(n));
  std::vector<BYTE> types(static_cast<size_t>(n));
  if (GetPath(m_hdc, points.data(), types.data(), n) != n) return;
  LPtoDP(m_hdc, points.data(), n);

  if (rec->kind == 1 || rec->kind == 2) {
    saveDevice(false);
    clipPath();
    XFORM t = rec->definition;
    if (!isIdentity(rec->matrix)) t = combined(rec->matrix, t);
    SetWorldTransform(m_hdc, &t);
    RECT box{};
    if (GetClipBox(m_hdc, &box) != NULLREGION) {
      POINT c[2] = {{box.left, box.top}, {box.right, box.bottom}};
      LPtoDP(m_hdc, c, 2);
      c[0].x += c[0].x <= c[1].x ? -1 : 1, c[1].x += c[0].x <= c[1].x ? 1 : -1;
      c[0].y += c[0].y <= c[1].y ? -1 : 1, c[1].y += c[0].y <= c[1].y ? 1 : -1;
      DPtoLP(m_hdc, c, 2);
      const QXRectT rect(lengthOfLogical(std::min(c[0].x, c[1].x), m_logScale),
                         lengthOfLogical(std::min(c[0].y, c[1].y), m_logScale),
                         lengthOfLogical(std::max(c[0].x, c[1].x), m_logScale),
                         lengthOfLogical(std::max(c[0].y, c[1].y), m_logScale));
      if (rec->kind == 1)
        fillLinearShading(rect, rec->point1, rec->point2, rec->colour1, rec->colour2, rec->extend1, rec->extend2, 1, 1,
                          rec->background);
      else
        fillRadialShading(rect, rec->point1, rec->radius1, rec->point2, rec->radius2, rec->colour1, rec->colour2,
                          rec->extend1, rec->extend2, 1, 1, rec->background);
    }
    restoreDevice(false);
    return;
  }
  if (!rec->cell || !(rec->xStep > 0) || !(rec->yStep > 0)) return;

  saveDevice(false);
  clipPath();
  XFORM t = m_patternSpaceTransform;
  if (!isIdentity(rec->matrix)) t = combined(rec->matrix, t);
  SetWorldTransform(m_hdc, &t);
  // The path's bounding box in pattern space.
  DPtoLP(m_hdc, points.data(), n);
  LONG bl = points[0].x, br = points[0].x, bt = points[0].y, bb = points[0].y;
  for (const POINT& p : points) bl = std::min(bl, p.x), br = std::max(br, p.x), bt = std::min(bt, p.y), bb = std::max(bb, p.y);
  // Without rasters in it, the cell goes through the anti-aliasing library as a metafile
  // image, placed at float positions and left unsmoothed.
  std::unique_ptr<QLGpMetafile> gpCell;
  if (m_gpGraphics && m_gpOwnGraphics && m_gdiPlusGraphics && rec->rasterCount == 0) {
    gpCell = std::make_unique<QLGpMetafile>();
    if (gpCell->create(rec->cell)) {
      setGdiPlusSmoothingMode(false);
      setGdiPlusCoordinates();
    } else {
      gpCell.reset();
    }
  }
  const bool smoothingOff = gpCell != nullptr;
  auto finish = [&] {
    if (smoothingOff) setGdiPlusSmoothingMode(true);
    restoreDevice(false);
  };
  RECT clip{};
  if (GetClipBox(m_hdc, &clip) == NULLREGION) {
    finish();
    return;
  }
  if (clip.left > clip.right) std::swap(clip.left, clip.right);
  if (clip.top > clip.bottom) std::swap(clip.top, clip.bottom);

  double left = rec->cellRect.left + m_patternOffsetX, top = rec->cellRect.top + m_patternOffsetY;
  double w = rec->cellRect.right - rec->cellRect.left, h = rec->cellRect.bottom - rec->cellRect.top;
  double xStep = rec->xStep, yStep = rec->yStep;
  if (!(w > 0) || !(h > 0)) {
    finish();
    return;
  }
  // The first cell at or before the clip's top-left corner, reaching into it.
  left += std::floor((clip.left - left) / xStep) * xStep;
  top += std::floor((clip.top - top) / yStep) * yStep;
  // Cells under 8 device pixels grow where two of them fit across the path.
  const double px = getPixelSizeX(), py = getPixelSizeY();
  const double firstW = w, firstH = h;
  const double timesW = growth(firstW, br - bl, px), timesH = growth(firstH, bb - bt, py);
  w = firstW * timesW, xStep += firstW * (timesW - 1);
  h = firstH * timesH, yStep += firstH * (timesH - 1);
  // Grown cells are played through GDI.
  if (w != firstW || h != firstH) gpCell.reset();
  // Work bounded by the pixels covered: cells closer than a quarter pixel, or the recorded
  // cells inside a grown one beyond 64 a side, are passed over in even strides.
  const long columnStride = stride((clip.right - left) / xStep, 4 * (clip.right - clip.left) / px + 4);
  const long rowStride = stride((clip.bottom - top) / yStep, 4 * (clip.bottom - clip.top) / py + 4);
  const long partStrideX = stride(timesW, 64), partStrideY = stride(timesH, 64);
  const LONG grow = static_cast<LONG>(px);
  // Each cell snapped onto the pixel edge at or before its place in pattern space; the
  // places themselves stay whole steps apart, so the snapping never adds up along a row.
  auto snap = [&](double v, bool across) {
    POINT p{static_cast<LONG>(v), static_cast<LONG>(v)};
    LPtoDP(m_hdc, &p, 1);
    DPtoLP(m_hdc, &p, 1);
    const double edge = across ? p.x : p.y, pixel = across ? px : py, step = across ? xStep : yStep;
    // Within a logical unit the round trip found the edge itself.
    const double e = edge > v + 1 ? edge - pixel : edge;
    return v - e < step ? e : v;
  };
  long tiles = 0;
  for (long row = 0; tiles < kMaxTiles; row += rowStride) {
    const double exactY = top + static_cast<double>(row) * yStep;
    if (!(exactY < clip.bottom)) break;
    const double y = yStep > py ? snap(exactY, false) : exactY;
    for (long column = 0; tiles < kMaxTiles; column += columnStride) {
      const double exactX = left + static_cast<double>(column) * xStep;
      if (!(exactX < clip.right)) break;
      const double x = xStep > px ? snap(exactX, true) : exactX;
      ++tiles;
      const RECT cell{roundAway(x), roundAway(y), roundAway(x + w), roundAway(y + h)};
      if (gpCell) {
        m_gpOwnGraphics->save();
        const QLGpPath grown(float(cell.left - grow), float(cell.top - grow), float(cell.right + grow),
                             float(cell.bottom + grow), 1);
        m_gpOwnGraphics->setClipPath(&grown, RGN_AND);
        m_gpOwnGraphics->drawImage(gpCell.get(), float(x), float(y), float(w + px), float(h + py));
        m_gpOwnGraphics->restore();
        continue;
      }
      SaveDC(m_hdc);
      IntersectClipRect(m_hdc, cell.left - grow, cell.top - grow, cell.right + grow, cell.bottom + grow);
      if (w == firstW && h == firstH) {
        PlayEnhMetaFile(m_hdc, rec->cell, &cell);
      } else {
        // A grown cell holds several of the recorded ones.
        for (long j = 0; j < static_cast<long>(timesH); j += partStrideY)
          for (long i = 0; i < static_cast<long>(timesW); i += partStrideX) {
            const double cx = firstW * static_cast<double>(i), cy = firstH * static_cast<double>(j);
            const RECT part{roundAway(x + cx), roundAway(y + cy), roundAway(x + cx + firstW), roundAway(y + cy + firstH)};
            PlayEnhMetaFile(m_hdc, rec->cell, &part);
          }
      }
      RestoreDC(m_hdc, -1);
    }
  }
  finish();
}

void RenderWIN::strokePatternPath(HPEN pen) {
  using namespace pattern_fill;
  const PatternRecord* rec = getPattern(m_strokePatternName);
  const int n = GetPath(m_hdc, nullptr, nullptr, 0);
  if (!rec || n < 2 || rec->kind > 2) return;
  if (rec->kind == 0 && (!rec->cell || !(rec->xStep > 0) || !(rec->yStep > 0))) return;
  std::vector<POINT> points(static_cast<size_t>(n)), device;
  std::vector<BYTE> types(static_cast<size_t>(n));
  if (GetPath(m_hdc, points.data(), types.data(), n) != n) return;
  device = points;
  LPtoDP(m_hdc, device.data(), n);
  // The work rectangle: the path's device box grown by half the stroke and a pixel, inside the clip.
  const int half = static_cast<int>(std::ceil(std::max(m_strokeWidth, 0) / std::max(1.0f, m_pixelSize) / 2)) + 2;
  LONG l = device[0].x, r = device[0].x, t = device[0].y, b = device[0].y;
  for (const POINT& p : device) l = std::min(l, p.x), r = std::max(r, p.x), t = std::min(t, p.y), b = std::max(b, p.y);
  RECT clip{};
  SaveDC(m_hdc);
  const XFORM one{1, 0, 0, 1, 0, 0};
  SetWorldTransform(m_hdc, &one);
  SetMapMode(m_hdc, MM_TEXT);
  SetWindowOrgEx(m_hdc, 0, 0, nullptr);
  SetViewportOrgEx(m_hdc, 0, 0, nullptr);
  const bool visible = GetClipBox(m_hdc, &clip) != NULLREGION;
  RestoreDC(m_hdc, -1);
  const LONG left = std::max<LONG>(l - half, clip.left), top = std::max<LONG>(t - half, clip.top);
  const LONG right = std::min<LONG>(r + half, clip.right), bottom = std::min<LONG>(b + half, clip.bottom);
  if (!visible || right <= left || bottom <= top || int64_t(right - left) * (bottom - top) > (int64_t(1) << 26)) return;
  const int w = static_cast<int>(right - left), h = static_cast<int>(bottom - top);

  // The stroke in white on black, and the pattern over the work rectangle on white.
  Canvas mask(m_hdc, left, top, w, h, RGB(0, 0, 0)), pattern(m_hdc, left, top, w, h, RGB(255, 255, 255));
  if (!mask.ok() || !pattern.ok()) return;
  replayPath(mask.dc, points, types);
  HGDIOBJ oldPen = SelectObject(mask.dc, reinterpret_cast<HGDIOBJ>(pen));
  StrokePath(mask.dc);
  SelectObject(mask.dc, oldPen);
  {
    POINT corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    DPtoLP(pattern.dc, corners, 4);
    BeginPath(pattern.dc);
    MoveToEx(pattern.dc, corners[0].x, corners[0].y, nullptr);
    for (int i = 1; i < 4; ++i) LineTo(pattern.dc, corners[i].x, corners[i].y);
    CloseFigure(pattern.dc);
    EndPath(pattern.dc);
    // The device paints the canvas through its own pattern fill, for this call only; the
    // anti-aliasing library's graphics draw on the page, so the canvas goes without them.
    HDC savedDC = m_hdc, savedMirror = m_mirrorDC;
    void* savedGraphics = m_gpGraphics;
    const UnicodeString savedFill = m_fillPatternName;
    const bool savedInPath = m_inPath;
    m_hdc = pattern.dc;
    m_mirrorDC = nullptr;
    m_gpGraphics = nullptr;
    m_fillPatternName = m_strokePatternName;
    m_inPath = false;
    fillPatternPath();
    m_hdc = savedDC;
    m_mirrorDC = savedMirror;
    m_gpGraphics = savedGraphics;
    m_fillPatternName = savedFill;
    m_inPath = savedInPath;
  }
  mask.identity();
  pattern.identity();
  if (!isRasterDevice() || isPostScriptPrinterDevice()) {
    // No raster operations here: the pattern under the stroke becomes an image with
    // transparency, drawn by the anti-aliasing library (without it nothing is drawn).
    if (!m_gpGraphics || !m_gpOwnGraphics) return;
    std::stringstream png;
    if (!strokeImage(mask.dc, mask.bitmap, pattern.bitmap, w, h, png)) return;
    QLGpBitmap image(png, false);
    if (!image.isValid()) return;
    m_gpOwnGraphics->save();
    SaveDC(m_hdc);
    SetWorldTransform(m_hdc, &one);
    SetMapMode(m_hdc, MM_TEXT);
    SetWindowOrgEx(m_hdc, 0, 0, nullptr);
    SetViewportOrgEx(m_hdc, 0, 0, nullptr);
    setGdiPlusCoordinates();
    setGdiPlusSmoothingMode(false);
    m_gpOwnGraphics->drawImage(&image, float(left), float(top), float(w), float(h), m_strokeOpacity);
    setGdiPlusSmoothingMode(true);
    RestoreDC(m_hdc, -1);
    m_gpOwnGraphics->restore();
    return;
  }
  // Through the mask: clear the stroke's pixels, keep the pattern only there, lay it in.
  SaveDC(m_hdc);
  SetWorldTransform(m_hdc, &one);
  SetMapMode(m_hdc, MM_TEXT);
  SetWindowOrgEx(m_hdc, 0, 0, nullptr);
  SetViewportOrgEx(m_hdc, 0, 0, nullptr);
  ::BitBlt(m_hdc, left, top, w, h, mask.dc, 0, 0, ROP_DSna);
  ::BitBlt(pattern.dc, 0, 0, w, h, mask.dc, 0, 0, SRCAND);
  ::BitBlt(m_hdc, left, top, w, h, pattern.dc, 0, 0, SRCPAINT);
  RestoreDC(m_hdc, -1);
}

}  // namespace QelGdiCtl
