// Linear and radial gradients as solid bands or pixel by pixel, and the device's named patterns.
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_region.h"
#include "gdi/gdi_text.h"
#include "pattern_record.h"
#include "screenview/render_win.h"
#include "screenview/gdiplus.h"

namespace QelGdiCtl {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Half away from zero, kept inside the coordinate range.
LONG roundHalfAway(double v) {
  if (!(v > -1e9)) return -1000000000;
  if (!(v < 1e9)) return 1000000000;
  return static_cast<LONG>(std::lround(v));
}

LONG mulDivRound(long a, long b, long c) {
  if (c == 0) return 0;
  return roundHalfAway(static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(c));
}

RECT sortedRect(const RECT& r) {
  return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
}

void fillSolid(HDC dc, const RECT& r, COLORREF colour) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
}

// The colour lightened by the opacity through its CMYK components.
COLORREF withOpacity(COLORREF c, float opacity) { return RenderWIN::tintColor(c, opacity); }

// Appends an arc of the circle (cx, cy, r) from angle a0 to a1 (radians, y down) as Beziers.
void bezierArc(HDC dc, double cx, double cy, double r, double a0, double a1) {
  const int parts = std::max(1, static_cast<int>(std::ceil(std::fabs(a1 - a0) / (kPi / 2))));
  const double step = (a1 - a0) / parts;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < parts; ++i) {
    const double s = a0 + i * step, e = s + step;
    const POINT p[3] = {
        {roundHalfAway(cx + r * (std::cos(s) - k * std::sin(s))), roundHalfAway(cy + r * (std::sin(s) + k * std::cos(s)))},
        {roundHalfAway(cx + r * (std::cos(e) + k * std::sin(e))), roundHalfAway(cy + r * (std::sin(e) - k * std::cos(e)))},
        {roundHalfAway(cx + r * std::cos(e)), roundHalfAway(cy + r * std::sin(e))}};
    PolyBezierTo(dc, p, 3);
  }
}

void ellipsePath(HDC dc, const RECT& box) {
  BeginPath(dc);
  Ellipse(dc, box.left, box.top, box.right, box.bottom);
  EndPath(dc);
}

RECT circleBox(double cx, double cy, double r) {
  return RECT{roundHalfAway(cx - r), roundHalfAway(cy - r), roundHalfAway(cx + r), roundHalfAway(cy + r)};
}

// A band of a linear shading: a rectangle in axis space (x along the axis from point 1).
struct AxisBand {
  RECT box;
  COLORREF colour;
};

// The pixels the device shows of a logical rectangle (grown by ex, ey, as its clip would be),
// written row by row where the rectangle crosses the row and put on the image surface through
// the context's clip, a block of rows at a time (about a megapixel): the buffer is kept from
// call to call and never cleared, and only the runs written are put on the page.
class PixelRuns {
public:
  PixelRuns(HDC dc, const cairo_matrix_t& toDevice, const RECT& rect, double ex, double ey)
      : l(rect.left - ex), t(rect.top - ey), r(rect.right + ex), b(rect.bottom + ey) {
    cairo_surface_t* target = gdi::contextSurface(dc);
    if (!target) return;
    double dx0 = 1e300, dy0 = 1e300, dx1 = -1e300, dy1 = -1e300;
    for (int i = 0; i < 4; ++i) {
      double x = i & 1 ? r : l, y = i & 2 ? b : t;
      cairo_matrix_transform_point(&toDevice, &x, &y);
      dx0 = std::min(dx0, x), dy0 = std::min(dy0, y), dx1 = std::max(dx1, x), dy1 = std::max(dy1, y);
    }
    toLogical = toDevice;
    if (!(dx1 > dx0) || !(dy1 > dy0) || cairo_matrix_invert(&toLogical) != CAIRO_STATUS_SUCCESS) return;
    // Only the pixels the clip leaves on the surface.
    cr = cairo_create(target);
    gdi::applyContextClip(dc, cr);
    double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    const double w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
    cx0 = std::clamp(std::max(cx0, dx0), 0.0, w), cx1 = std::clamp(std::min(cx1, dx1), 0.0, w);
    cy0 = std::clamp(std::max(cy0, dy0), 0.0, h), cy1 = std::clamp(std::min(cy1, dy1), 0.0, h);
    x0 = static_cast<int>(std::floor(cx0)), x1 = static_cast<int>(std::ceil(cx1));
    y0 = static_cast<int>(std::floor(cy0)), y1 = static_cast<int>(std::ceil(cy1));
    if (x1 <= x0 || y1 <= y0) return;
    width = x1 - x0, stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    rowsPerBlock = std::clamp((1 << 20) / std::max(1, stride / 4), 1, y1 - y0);
    pixels().resize(std::max(pixels().size(), static_cast<size_t>(stride / 4) * static_cast<size_t>(rowsPerBlock)));
    blockTop = y0;
  }
  ~PixelRuns() {
    if (!cr) return;
    if (y1 > y0) flush(y1);
    cairo_destroy(cr);
  }
  PixelRuns(const PixelRuns&) = delete;
  PixelRuns& operator=(const PixelRuns&) = delete;

  bool empty() const { return !cr || x1 <= x0 || y1 <= y0; }
  // Row y's pixels, the first at x0, to be written from first to last and then marked.
  uint32_t* row(int y) {
    if (y - blockTop == rowsPerBlock) flush(y);
    return pixels().data() + static_cast<size_t>(y - blockTop) * static_cast<size_t>(stride / 4);
  }
  void mark(int y, int first, int last) {
    cairo_rectangle(cr, first, y, last - first, 1);
    any = true;
  }
  // Whether the logical point lies in the grown rectangle.
  bool inside(double x, double y) const { return x >= l && x < r && y >= t && y < b; }

  const double l, t, r, b;
  cairo_matrix_t toLogical{};
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;

private:
  static std::vector<uint32_t>& pixels() {
    thread_local std::vector<uint32_t> kept;
    return kept;
  }
  // Puts the rows from the block's top to y on the page.
  void flush(int y) {
    if (any) {
      cairo_surface_t* image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels().data()),
                                                                   CAIRO_FORMAT_ARGB32, width, y - blockTop, stride);
      cairo_set_source_surface(cr, image, x0, blockTop);
      cairo_fill(cr);
      cairo_surface_finish(image);
      cairo_surface_destroy(image);
    }
    cairo_new_path(cr);
    blockTop = y;
    any = false;
  }
  cairo_t* cr = nullptr;
  int width = 0, stride = 0, rowsPerBlock = 1, blockTop = 0;
  bool any = false;
};

uint32_t opaquePixel(COLORREF c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

// Lays bands out in the pixels the device shows of the logical rectangle, each pixel taking the
// last band that holds its centre. The axis starts at (ox, oy) and runs along the unit vector
// (ux, uy).
void paintBands(HDC dc, const cairo_matrix_t& toDevice, const RECT& rect, double ex, double ey, double ox, double oy,
                double ux, double uy, const std::vector<AxisBand>& bands) {
  if (bands.empty()) return;
  PixelRuns runs(dc, toDevice, rect, ex, ey);
  if (runs.empty()) return;
  const double l = runs.l, t = runs.t, r = runs.r, b = runs.b;
  const cairo_matrix_t& toLogical = runs.toLogical;
  // The bands start from left to right; the furthest right any of them up to each one reaches
  // ends the search for a pixel's band.
  std::vector<LONG> reach(bands.size());
  for (size_t i = 0; i < bands.size(); ++i)
    reach[i] = std::max(bands[i].box.right, i ? reach[i - 1] : bands[i].box.right);
  const LONG top = bands[0].box.top, bottom = bands[0].box.bottom;
  // Along a row the logical point moves by (sx, sy) a pixel: the rectangle and the bands' width
  // across the axis bound the pixels worth testing.
  const double sx = toLogical.xx, sy = toLogical.yx;
  for (int y = runs.y0; y < runs.y1; ++y) {
    uint32_t* row = runs.row(y);
    double ax = 0, ay = y + 0.5;
    cairo_matrix_transform_point(&toLogical, &ax, &ay);
    double from = runs.x0, to = runs.x1;
    auto within = [&](double lo, double hi, double start, double step) {
      if (std::fabs(step) < 1e-12) {
        if (!(start >= lo && start < hi)) from = to;
        return;
      }
      const double p = (lo - start) / step - 0.5, q = (hi - start) / step - 0.5;
      from = std::max(from, std::floor(std::min(p, q)) - 1), to = std::min(to, std::ceil(std::max(p, q)) + 1);
    };
    within(l, r, ax, sx);
    within(t, b, ay, sy);
    within(top, bottom, (ay - oy) * ux - (ax - ox) * uy, sy * ux - sx * uy);
    const int first = static_cast<int>(from), last = static_cast<int>(to);
    if (first >= last) continue;
    double lx = ax + sx * (first + 0.5), ly = ay + sy * (first + 0.5);
    size_t k = 0;  // bands starting at or before the pixel's place on the axis
    for (int x = first; x < last; ++x, lx += sx, ly += sy) {
      uint32_t& out = row[x - runs.x0];
      out = 0;
      if (!runs.inside(lx, ly)) continue;
      const double u = (lx - ox) * ux + (ly - oy) * uy, v = (ly - oy) * ux - (lx - ox) * uy;
      if (!(v >= top && v < bottom)) continue;
      while (k < bands.size() && bands[k].box.left <= u) ++k;
      while (k > 0 && bands[k - 1].box.left > u) --k;
      for (size_t j = k; j > 0 && reach[j - 1] > u; --j) {
        const AxisBand& band = bands[j - 1];
        if (u < band.box.right) {
          out = opaquePixel(band.colour);
          break;
        }
      }
    }
    runs.mark(y, first, last);
  }
}

// A radial ramp from circle (a, r1) to circle (b, r2) in the pixels the device shows of the
// logical rectangle: each pixel takes the colour of the circle of the largest t through its
// centre whose radius is not negative and which the ramp paints (t from 0 to 1, and beyond
// either end where it is extended), else of the smaller t through it, as readers draw them.
void paintRadialPixels(HDC dc, const cairo_matrix_t& toDevice, const RECT& rect, double ex, double ey, double ax,
                       double ay, double r1, double bx, double by, double r2, COLORREF c1, COLORREF c2, bool extend1,
                       bool extend2) {
  PixelRuns runs(dc, toDevice, rect, ex, ey);
  if (runs.empty()) return;
  const double cdx = bx - ax, cdy = by - ay, dr = r2 - r1;
  const double A = cdx * cdx + cdy * cdy - dr * dr;
  const bool linear = std::fabs(A) < 1e-9 * std::max(1.0, cdx * cdx + cdy * cdy);
  auto paints = [&](double t) { return r1 + t * dr >= 0 && (t >= 0 || extend1) && (t <= 1 || extend2); };
  constexpr long kSteps = 4096;
  const double sx = runs.toLogical.xx, sy = runs.toLogical.yx;
  for (int y = runs.y0; y < runs.y1; ++y) {
    uint32_t* row = runs.row(y);
    double lx = runs.x0 + 0.5, ly = y + 0.5;
    cairo_matrix_transform_point(&runs.toLogical, &lx, &ly);
    for (int x = runs.x0; x < runs.x1; ++x, lx += sx, ly += sy) {
      uint32_t& out = row[x - runs.x0];
      out = 0;
      if (!runs.inside(lx, ly)) continue;
      // |p - c(t)| = r(t): A t^2 - 2 B t + C = 0.
      const double px = lx - ax, py = ly - ay;
      const double B = px * cdx + py * cdy + r1 * dr, C = px * px + py * py - r1 * r1;
      double t = 0;
      bool found = false;
      if (linear) {
        if (B != 0) t = C / (2 * B), found = paints(t);
      } else {
        const double d = B * B - A * C;
        if (d >= 0) {
          const double q = std::sqrt(d), t1 = (B + q) / A, t2 = (B - q) / A;
          const double hi = std::max(t1, t2), lo = std::min(t1, t2);
          if (paints(hi)) t = hi, found = true;
          else if (paints(lo)) t = lo, found = true;
        }
      }
      if (!found) continue;
      const long i = std::lround(std::clamp(t, 0.0, 1.0) * kSteps);
      out = opaquePixel(RenderWIN::interpolateColour(c1, c2, i, kSteps));
    }
    runs.mark(y, runs.x0, runs.x1);
  }
}

}  // namespace

COLORREF RenderWIN::interpolateColour(COLORREF c1, COLORREF c2, long i, long n) {
  COLORREF out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const long a = static_cast<long>((c1 >> shift) & 0xFF), b = static_cast<long>((c2 >> shift) & 0xFF);
    const long v = std::clamp<long>(a + mulDivRound(b - a, i, n), 0L, 255L);
    out |= static_cast<COLORREF>(v) << shift;
  }
  return out;
}

void RenderWIN::clearPatterns() {
  m_patterns.clear();
  m_shadingPatternTransforms.clear();
}

const RenderWIN::PatternRecord* RenderWIN::getPattern(const UnicodeString& name) const {
  auto it = m_patterns.find(name);
  return it == m_patterns.end() ? nullptr : it->second.get();
}

bool RenderWIN::isPatternRegistered(const UnicodeString& name) const {
  if (!m_patterns.count(name)) return false;
  auto t = m_shadingPatternTransforms.find(name);
  if (t == m_shadingPatternTransforms.end()) return true;
  XFORM w{1, 0, 0, 1, 0, 0};
  GetWorldTransform(m_hdc, &w);
  const XFORM& d = t->second;
  return w.eM11 == d.eM11 && w.eM12 == d.eM12 && w.eM21 == d.eM21 && w.eM22 == d.eM22 && w.eDx == d.eDx &&
         w.eDy == d.eDy;
}

bool RenderWIN::beginPattern(const UnicodeString& name, const QXRectT& cell, const QXRectT& bbox, QXLength xStep,
                             QXLength yStep, const QXTransMatrix& m) {
  if (!m_recordingPattern.isEmpty()) return false;
  std::unique_ptr<PatternRecord>& slot = m_patterns[name];
  if (!slot) slot = std::make_unique<PatternRecord>();
  if (slot->cell) return false;
  m_shadingPatternTransforms.erase(name);
  // Measure the bounding box on the device before anything changes.
  const RECT box = sortedRect(getLP(bbox));
  POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
  LPtoDP(m_hdc, corners, 2);
  const RECT bounds = sortedRect(RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y});
  const int dpiX = std::max(1, GetDeviceCaps(m_hdc, LOGPIXELSX)), dpiY = std::max(1, GetDeviceCaps(m_hdc, LOGPIXELSY));
  const RECT frame{0, 0, std::max<LONG>(1, mulDivRound(bounds.right - bounds.left, 2540, dpiX)),
                   std::max<LONG>(1, mulDivRound(bounds.bottom - bounds.top, 2540, dpiY))};
  HDC meta = CreateEnhMetaFileW(m_hdc, nullptr, &frame, nullptr);
  if (!meta) return false;

  saveDevice(false);
  m_recordingPattern = name;
  m_patternSavedScale = m_logScale;
  PatternRecord& rec = *slot;
  rec.kind = 0;
  rec.cellRect = getLPF(cell);
  const float bw = getLogLengthF(bbox.right) - getLogLengthF(bbox.left);
  const float bh = getLogLengthF(bbox.bottom) - getLogLengthF(bbox.top);
  rec.xStep = bw != 0 ? (rec.cellRect.right - rec.cellRect.left) * getLogLengthF(xStep) / bw : 0;
  rec.yStep = bh != 0 ? (rec.cellRect.bottom - rec.cellRect.top) * getLogLengthF(yStep) / bh : 0;
  rec.matrix = XFORM{m.a, m.b, m.c, m.d, getLogLengthF(QXLength(m.e)), getLogLengthF(QXLength(m.f))};
  m_logScale = 1;

  // The cell is drawn in the device's own units, shifted so that its bounds start at the origin.
  SIZE window{}, viewport{};
  GetWindowExtEx(m_hdc, &window);
  GetViewportExtEx(m_hdc, &viewport);
  XFORM world{1, 0, 0, 1, 0, 0};
  GetWorldTransform(m_hdc, &world);
  SetGraphicsMode(meta, GM_ADVANCED);
  SetMapMode(meta, MM_ANISOTROPIC);
  SetWindowExtEx(meta, window.cx, window.cy, nullptr);
  SetViewportExtEx(meta, viewport.cx, viewport.cy, nullptr);
  SetViewportOrgEx(meta, -bounds.left, -bounds.top, nullptr);
  SetWorldTransform(meta, &world);
  SetBkMode(meta, TRANSPARENT);
  m_patternSavedDC = m_hdc;
  m_patternMetafileDC = meta;
  m_hdc = meta;
  m_dcType = static_cast<int>(GetObjectType(meta));
  m_patternSavedGdiPlus[0] = m_gdiPlusText;
  m_patternSavedGdiPlus[1] = m_gdiPlusGraphics;
  m_patternSavedGdiPlus[2] = m_gdiPlusImage;
  m_gdiPlusText = m_gdiPlusGraphics = m_gdiPlusImage = false;
  m_patternRasterCount = 0;
  return true;
}

void RenderWIN::endPattern() {
  if (m_recordingPattern.isEmpty()) return;
  HENHMETAFILE emf = CloseEnhMetaFile(m_patternMetafileDC);
  PatternRecord& rec = *m_patterns[m_recordingPattern];
  if (rec.cell && rec.cell != emf) DeleteEnhMetaFile(rec.cell);
  rec.cell = emf;
  rec.rasterCount = m_patternRasterCount;
  m_recordingPattern.remove();
  m_hdc = m_patternSavedDC;
  m_dcType = static_cast<int>(GetObjectType(m_hdc));
  m_patternMetafileDC = nullptr;
  m_patternSavedDC = nullptr;
  m_logScale = m_patternSavedScale;
  m_gdiPlusText = m_patternSavedGdiPlus[0];
  m_gdiPlusGraphics = m_patternSavedGdiPlus[1];
  m_gdiPlusImage = m_patternSavedGdiPlus[2];
  m_inPath = false;
  restoreDevice(false);
}

bool RenderWIN::setLinearShadingPattern(const UnicodeString& name, const QXPointT& p1, const QXPointT& p2, QXColor c1,
                                        QXColor c2, const QXTransMatrix& m, bool extend1, bool extend2,
                                        QXColor background) {
  std::unique_ptr<PatternRecord>& slot = m_patterns[name];
  if (!slot) slot = std::make_unique<PatternRecord>();
  PatternRecord& rec = *slot;
  rec.kind = 1;
  GetWorldTransform(m_hdc, &rec.definition);
  m_shadingPatternTransforms[name] = rec.definition;
  const float s = std::max({1.0f, std::fabs(m.a), std::fabs(m.b), std::fabs(m.c), std::fabs(m.d)});
  rec.matrix = XFORM{m.a / s, m.b / s, m.c / s, m.d / s, getLogLengthF(QXLength(m.e)), getLogLengthF(QXLength(m.f))};
  rec.point1 = QXPointT(p1.x * s, p1.y * s);
  rec.point2 = QXPointT(p2.x * s, p2.y * s);
  rec.colour1 = c1;
  rec.colour2 = c2;
  rec.extend1 = extend1;
  rec.extend2 = extend2;
  rec.background = background;
  return true;
}

bool RenderWIN::setRadialShadingPattern(const UnicodeString& name, const QXPointT& centre1, QXLength r1,
                                        const QXPointT& centre2, QXLength r2, QXColor c1, QXColor c2,
                                        const QXTransMatrix& m, bool extend1, bool extend2, QXColor background) {
  setLinearShadingPattern(name, centre1, centre2, c1, c2, m, extend1, extend2, background);
  PatternRecord& rec = *m_patterns[name];
  rec.kind = 2;
  const float s = std::max({1.0f, std::fabs(m.a), std::fabs(m.b), std::fabs(m.c), std::fabs(m.d)});
  rec.radius1 = r1 * s;
  rec.radius2 = r2 * s;
  return true;
}

void RenderWIN::fillLinearShading(const QXRectT& rect, const QXPointT& p1, const QXPointT& p2, QXColor colour1,
                                  QXColor colour2, bool extend1, bool extend2, float opacity1, float opacity2,
                                  QXColor background) {
  if (!isVisible(rect)) return;
  RECT r = sortedRect(getLP(rect));
  RECT clip{};
  if (GetClipBox(m_hdc, &clip) != NULLREGION) {
    clip = sortedRect(clip);
    const LONG gx = static_cast<LONG>(getPixelSizeX()), gy = static_cast<LONG>(getPixelSizeY());
    r.left = std::max(r.left, clip.left - gx);
    r.top = std::max(r.top, clip.top - gy);
    r.right = std::min(r.right, clip.right + gx);
    r.bottom = std::min(r.bottom, clip.bottom + gy);
    if (r.right < r.left || r.bottom < r.top) r = RECT{r.left, r.top, r.left, r.top};
  }
  const COLORREF bg = getColorref(background);
  if (!isTransparent(bg)) fillSolid(m_hdc, r, bg);
  if (m_mirrorDC) FillRect(m_mirrorDC, &r, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (r.right <= r.left || r.bottom <= r.top) return;
  const COLORREF c1 = withOpacity(getColorref(colour1), opacity1);
  const COLORREF c2 = withOpacity(getColorref(colour2), opacity2);

  const double x1 = getLogLengthF(p1.x), y1 = getLogLengthF(p1.y);
  const double dx = getLogLengthF(p2.x) - x1, dy = getLogLengthF(p2.y) - y1;
  const double len = std::hypot(dx, dy);
  auto fillWhole = [&](COLORREF c) {
    if (isTransparent(c)) return;
    HBRUSH brush = CreateSolidBrush(c);
    HGDIOBJ old = SelectObject(m_hdc, reinterpret_cast<HGDIOBJ>(brush));
    HGDIOBJ pen = SelectObject(m_hdc, GetStockObject(NULL_PEN));
    BeginPath(m_hdc);
    Rectangle(m_hdc, r.left, r.top, r.right, r.bottom);
    EndPath(m_hdc);
    FillPath(m_hdc);
    SelectObject(m_hdc, pen);
    SelectObject(m_hdc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  };
  if (!(len > 0) || !std::isfinite(len)) {
    if (extend1) fillWhole(c1);
    else if (extend2) fillWhole(c2);
    return;
  }
  if (isTransparent(c1) || isTransparent(c2)) return;
  POINT dev[2] = {{roundHalfAway(x1), roundHalfAway(y1)}, {roundHalfAway(x1 + dx), roundHalfAway(y1 + dy)}};
  LPtoDP(m_hdc, dev, 2);
  const long D = static_cast<long>(std::hypot(static_cast<double>(dev[1].x - dev[0].x),
                                              static_cast<double>(dev[1].y - dev[0].y)));
  // On an image the bands are laid out in pixels of their own and put on the page at once,
  // through the clip: a band costs its pixels, not a clipped fill.
  const bool raster = !m_gpGraphics && !isEmfDC() && !isWmfDC() && m_recordingPattern.isEmpty() &&
                      gdi::contextSurface(m_hdc) &&
                      cairo_surface_get_type(gdi::contextSurface(m_hdc)) == CAIRO_SURFACE_TYPE_IMAGE;
  if (!raster) {
    saveDevice(false);
    // Clipped to the rectangle as a path: grown to whole pixels on the device's clip, with
    // the anti-aliasing library's clip exact, so that its edge pixels keep their share.
    auto length = [this](LONG v) { return QXLength(static_cast<float>(v / (100.0 * m_logScale) * 72.0 / 25.4)); };
    roundrect(length(r.left), length(r.top), length(r.right), length(r.bottom), QXLength(0.0f), QXLength(0.0f));
    clipPathExt();
  }
  const cairo_matrix_t toDevice = gdi::logicalToDevice(m_hdc);
  const XFORM axis{static_cast<float>(dx / len), static_cast<float>(dy / len), static_cast<float>(-dy / len),
                   static_cast<float>(dx / len), static_cast<float>(x1), static_cast<float>(y1)};
  if (!raster) ModifyWorldTransform(m_hdc, &axis, MWT_LEFTMULTIPLY);
  // The rectangle's corners in axis space: x = 0 at point 1, x = len at point 2. The bands
  // reach a pixel beyond it, so that the edge pixels the clip keeps are painted too.
  double left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
  const LONG gx = static_cast<LONG>(std::ceil(getPixelSizeX())), gy = static_cast<LONG>(std::ceil(getPixelSizeY()));
  const RECT g{r.left - gx, r.top - gy, r.right + gx, r.bottom + gy};
  for (const POINT& p : {POINT{g.left, g.top}, POINT{g.right, g.top}, POINT{g.left, g.bottom}, POINT{g.right, g.bottom}}) {
    const double u = ((p.x - x1) * dx + (p.y - y1) * dy) / len;
    const double v = (-(p.x - x1) * dy + (p.y - y1) * dx) / len;
    left = std::min(left, u), right = std::max(right, u), top = std::min(top, v), bottom = std::max(bottom, v);
  }
  const LONG T = static_cast<LONG>(std::floor(top)) - 1, B = static_cast<LONG>(std::ceil(bottom)) + 1;
  if (m_gpGraphics) {
    // A line-gradient brush along the axis, with true opacities, flat colours beyond its ends.
    setGdiPlusCoordinates();
    setGdiPlusSmoothingMode(false);
    const COLORREF raw1 = getColorref(colour1), raw2 = getColorref(colour2);
    const float px = static_cast<float>(getPixelSizeX());
    if (extend1 && left < 0) {
      QLGpPath box(static_cast<float>(left), float(T), 0.0f, float(B), 1);
      setupGpSolidBrush(opacity1, raw1);
      m_gpOwnGraphics->fillPath(m_gpBrush, &box);
    }
    QLGpPath band(0.0f, float(T), static_cast<float>(len) + px, float(B), 1);
    QLGpLineBrush brush(0, float(T), static_cast<float>(len), float(T), raw1, raw2, opacity1, opacity2);
    m_gpOwnGraphics->fillPath(&brush, &band);
    if (extend2 && right > len) {
      QLGpPath box(static_cast<float>(len), float(T), static_cast<float>(right), float(B), 1);
      setupGpSolidBrush(opacity2, raw2);
      m_gpOwnGraphics->fillPath(m_gpBrush, &box);
    }
    setGdiPlusSmoothingMode(true);
    restoreDevice(false);
    return;
  }
  std::vector<AxisBand> bands;
  auto span = [&](double a, double b, COLORREF c) {
    const RECT band{static_cast<LONG>(std::floor(a)), T, static_cast<LONG>(std::ceil(b)), B};
    if (raster) bands.push_back({band, c});
    else fillSolid(m_hdc, band, c);
  };
  long maxDiff = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    maxDiff = std::max(maxDiff, std::labs(static_cast<long>((c1 >> shift) & 0xFF) - static_cast<long>((c2 >> shift) & 0xFF)));
  const long n = std::min(D, maxDiff);
  const long w = std::max(1L, static_cast<long>(len / static_cast<double>(n + 1)));
  const long lenInt = static_cast<long>(len);
  const long x0 = left < 1 ? 0 : (static_cast<long>(left) / w) * w;
  const double spanStart = (!extend1 && left < 0) ? 0 : left;
  const double spanEnd = (!extend2 && len < right) ? len + 1 : right;
  double last = spanStart;
  COLORREF current = c1;
  for (long x = x0; x <= lenInt && x < right; x += w) {
    const COLORREF c = interpolateColour(c1, c2, x, lenInt);
    if (c == current) continue;
    if (x > left) {
      span(last, static_cast<double>(x), current);
      last = static_cast<double>(x);
    }
    current = c;
  }
  double start = last;
  if (current != c2) {
    span(last, spanEnd, current);
    start = len + 1;
  }
  if (start < spanEnd) span(start, spanEnd, c2);
  if (raster) {
    // The rectangle as its clip would take it: two thirds of a pixel wider each way.
    const double ex = getPixelSizeX() * 2 / 3, ey = getPixelSizeY() * 2 / 3;
    paintBands(m_hdc, toDevice, RECT{r.left, r.top, r.right, r.bottom}, ex, ey, x1, y1, dx / len, dy / len, bands);
    return;
  }
  restoreDevice(false);
}

void RenderWIN::fillRadialShading(const QXRectT& rect, const QXPointT& centre1, QXLength radius1,
                                  const QXPointT& centre2, QXLength radius2, QXColor colour1, QXColor colour2,
                                  bool extend1, bool extend2, float opacity1, float opacity2, QXColor background) {
  if (!isVisible(rect)) return;
  const RECT r = sortedRect(getLP(rect));
  const float r1 = std::fabs(getLogLengthF(radius1)), r2 = std::fabs(getLogLengthF(radius2));
  const QXPointF a(getLogLengthF(centre1.x), getLogLengthF(centre1.y));
  const QXPointF b(getLogLengthF(centre2.x), getLogLengthF(centre2.y));
  if (!std::isfinite(r1) || !std::isfinite(r2) || !std::isfinite(a.x) || !std::isfinite(a.y) ||
      !std::isfinite(b.x) || !std::isfinite(b.y))
    return;
  const COLORREF c1 = withOpacity(getColorref(colour1), opacity1);
  const COLORREF c2 = withOpacity(getColorref(colour2), opacity2);
  saveDevice(false);
  IntersectClipRect(m_hdc, r.left, r.top, r.right, r.bottom);
  const COLORREF bg = getColorref(background);
  if (!isTransparent(bg)) fillSolid(m_hdc, r, bg);
  if (m_mirrorDC) FillRect(m_mirrorDC, &r, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const double d = std::hypot(static_cast<double>(b.x - a.x), static_cast<double>(b.y - a.y));
  const double rmin = std::min(r1, r2), rmax = std::max(r1, r2);
  // Equal circles at one centre: every circle of the ramp is the same one, and it paints nothing.
  const bool degenerate = d == 0 && r1 == r2;
  // Equal circles apart and a cone growing away from its apex take, on an image, the colour
  // each pixel's circles give it, one pixel at a time.
  const bool cone = r1 < r2 && d > 0 && d + d * rmin / (static_cast<double>(r2) - r1) > rmax;
  const bool pixelwise = ((r1 == r2 && d > 0) || cone) && !isEmfDC() && !isWmfDC() && m_recordingPattern.isEmpty() &&
                         gdi::contextSurface(m_hdc) &&
                         cairo_surface_get_type(gdi::contextSurface(m_hdc)) == CAIRO_SURFACE_TYPE_IMAGE;
  if (!isTransparent(c1) && !isTransparent(c2) && !degenerate && pixelwise) {
    const double ex = getPixelSizeX() * 2 / 3, ey = getPixelSizeY() * 2 / 3;
    paintRadialPixels(m_hdc, gdi::logicalToDevice(m_hdc), r, ex, ey, a.x, a.y, r1, b.x, b.y, r2, c1, c2, extend1,
                      extend2);
  } else if (!isTransparent(c1) && !isTransparent(c2) && !degenerate) {
    SaveDC(m_hdc);
    if (r1 == r2 || d == 0) {
      fillRadialShadingInner(r, a, r1, b, r2, c1, c2, extend1, extend2);
    } else {
      const double e = d + d * rmin / std::fabs(static_cast<double>(r2) - r1);
      if (e <= rmax) fillRadialShadingInner(r, a, r1, b, r2, c1, c2, extend1, extend2);
      else fillRadialShadingOuter(r, a, r1, b, r2, c1, c2, extend1, extend2, e);
    }
    RestoreDC(m_hdc, -1);
    // Circle 2's outline closes the seam between the bands and the rest (inside the rectangle).
    HPEN pen = CreatePen(PS_SOLID, 0, c2);
    HGDIOBJ oldPen = SelectObject(m_hdc, reinterpret_cast<HGDIOBJ>(pen));
    HGDIOBJ oldBrush = SelectObject(m_hdc, GetStockObject(NULL_BRUSH));
    const RECT box = circleBox(b.x, b.y, r2);
    Ellipse(m_hdc, box.left, box.top, box.right, box.bottom);
    SelectObject(m_hdc, oldBrush);
    SelectObject(m_hdc, oldPen);
    DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
  }
  restoreDevice(false);
}

void RenderWIN::fillRadialShadingInner(const RECT& rect, QXPointF centre1, float r1, QXPointF centre2, float r2,
                                       COLORREF c1, COLORREF c2, bool extend1, bool extend2) {
  const RECT b1 = circleBox(centre1.x, centre1.y, r1), b2 = circleBox(centre2.x, centre2.y, r2);
  if (r1 == r2 && (centre1.x != centre2.x || centre1.y != centre2.y)) {
    // Equal circles apart: the circle slides from one centre to the other, each position
    // painted over the one before; the extensions are strips to beyond the rectangle.
    const double dx = centre2.x - centre1.x, dy = centre2.y - centre1.y, d = std::hypot(dx, dy);
    const double ux = dx / d, uy = dy / d;
    const double far = 2 * (std::hypot(static_cast<double>(rect.right - rect.left),
                                       static_cast<double>(rect.bottom - rect.top)) + d + r1);
    HGDIOBJ oldPen = SelectObject(m_hdc, GetStockObject(NULL_PEN));
    auto disc = [&](double cx, double cy, COLORREF colour) {
      HBRUSH brush = CreateSolidBrush(colour);
      HGDIOBJ old = SelectObject(m_hdc, reinterpret_cast<HGDIOBJ>(brush));
      const RECT b = circleBox(cx, cy, r1);
      Ellipse(m_hdc, b.left, b.top, b.right, b.bottom);
      SelectObject(m_hdc, old);
      DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
    };
    auto strip = [&](double cx, double cy, double sign, COLORREF colour) {
      HBRUSH brush = CreateSolidBrush(colour);
      HGDIOBJ old = SelectObject(m_hdc, reinterpret_cast<HGDIOBJ>(brush));
      const double ex = cx + sign * ux * far, ey = cy + sign * uy * far;
      const POINT q[4] = {{roundHalfAway(cx - uy * r1), roundHalfAway(cy + ux * r1)},
                          {roundHalfAway(ex - uy * r1), roundHalfAway(ey + ux * r1)},
                          {roundHalfAway(ex + uy * r1), roundHalfAway(ey - ux * r1)},
                          {roundHalfAway(cx + uy * r1), roundHalfAway(cy - ux * r1)}};
      Polygon(m_hdc, q, 4);
      SelectObject(m_hdc, old);
      DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
    };
    if (extend1) strip(centre1.x, centre1.y, -1, c1);
    POINT dv[2] = {{b1.left, b1.top}, {b2.left, b2.top}};
    LPtoDP(m_hdc, dv, 2);
    const long n = std::clamp<long>(static_cast<long>(std::hypot(static_cast<double>(dv[1].x - dv[0].x),
                                                                  static_cast<double>(dv[1].y - dv[0].y))),
                                    1, 4096);
    for (long i = 0; i <= n; ++i)
      disc(centre1.x + dx * i / n, centre1.y + dy * i / n, interpolateColour(c1, c2, i, n));
    if (extend2) strip(centre2.x, centre2.y, 1, c2);
    SelectObject(m_hdc, oldPen);
    return;
  }
  const bool shrinking = r2 <= r1;
  if (!extend1 && r1 != 0) {
    ellipsePath(m_hdc, b1);
    SelectClipPath(m_hdc, shrinking ? RGN_AND : RGN_DIFF);
  }
  // Bands on a screen or bitmap are painted as whole discs, each over the larger ones: a ring
  // clipped out of the next fill left pixels that neither the ring's fill nor the next one
  // covered. Shrinking, the discs are painted in their own order, the last circle's inside cut
  // out first where the ramp does not extend past it.
  const bool painter = !isPrinting();
  auto fillDisc = [&](const RECT& box, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ old = SelectObject(m_hdc, reinterpret_cast<HGDIOBJ>(brush));
    ellipsePath(m_hdc, box);
    FillPath(m_hdc);
    SelectObject(m_hdc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  };
  if (painter && shrinking) {
    if (!extend2 && r2 != 0) {
      ellipsePath(m_hdc, b2);
      SelectClipPath(m_hdc, RGN_DIFF);
    }
    fillSolid(m_hdc, rect, c1);
  }
  POINT d1[2] = {{b1.left, b1.top}, {b1.right, b1.bottom}}, d2[2] = {{b2.left, b2.top}, {b2.right, b2.bottom}};
  LPtoDP(m_hdc, d1, 2);
  LPtoDP(m_hdc, d2, 2);
  const long n = std::max({std::labs(long{d1[0].x} - d2[0].x), std::labs(long{d1[0].y} - d2[0].y),
                           std::labs(long{d1[1].x} - d2[1].x), std::labs(long{d1[1].y} - d2[1].y)});
  RECT remaining = rect;
  COLORREF current = c1;
  struct Band {
    RECT box;
    COLORREF colour;
  };
  std::vector<Band> bands;
  // Shrinking, each ellipse lies within the one before: the clip holds the last one only (a
  // saved state replaced at every band), so a fill never meets more clip paths than a few.
  if (shrinking && !painter) SaveDC(m_hdc);
  for (long i = 0; i < n; ++i) {
    const COLORREF c = interpolateColour(c1, c2, i, n);
    if (c == current) continue;
    POINT e[2] = {{d1[0].x + mulDivRound(d2[0].x - d1[0].x, i, n), d1[0].y + mulDivRound(d2[0].y - d1[0].y, i, n)},
                  {d1[1].x + mulDivRound(d2[1].x - d1[1].x, i, n), d1[1].y + mulDivRound(d2[1].y - d1[1].y, i, n)}};
    DPtoLP(m_hdc, e, 2);
    const RECT box = sortedRect(RECT{e[0].x, e[0].y, e[1].x, e[1].y});
    if (painter && shrinking) {
      fillDisc(box, c);
      current = c;
      continue;
    }
    if (painter) {
      bands.push_back({box, current});
      current = c;
      continue;
    }
    HBRUSH brush = CreateSolidBrush(current);
    ellipsePath(m_hdc, box);
    if (shrinking) {
      SaveDC(m_hdc);
      SelectClipPath(m_hdc, RGN_DIFF);
      FillRect(m_hdc, &remaining, brush);
      RestoreDC(m_hdc, -1);
      remaining = box;
    } else if (isPrinting()) {
      SaveDC(m_hdc);
      SelectClipPath(m_hdc, RGN_AND);
      FillRect(m_hdc, &box, brush);
      RestoreDC(m_hdc, -1);
    } else {
      HGDIOBJ old = SelectObject(m_hdc, reinterpret_cast<HGDIOBJ>(brush));
      FillPath(m_hdc);
      SelectObject(m_hdc, old);
    }
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
    if (shrinking) {
      RestoreDC(m_hdc, -1);
      SaveDC(m_hdc);
    }
    ellipsePath(m_hdc, box);
    SelectClipPath(m_hdc, shrinking ? RGN_AND : RGN_DIFF);
    current = c;
  }
  if (painter && shrinking) return;
  if (!extend2 && r2 != 0) {
    ellipsePath(m_hdc, b2);
    SelectClipPath(m_hdc, !shrinking ? RGN_AND : RGN_DIFF);
  }
  fillSolid(m_hdc, remaining, current);
  for (auto band = bands.rbegin(); band != bands.rend(); ++band) fillDisc(band->box, band->colour);
  if (shrinking) RestoreDC(m_hdc, -1);
}

void RenderWIN::fillCone(double a, double b, double r, COLORREF colour, double s, double c) {
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ old = SelectObject(m_hdc, reinterpret_cast<HGDIOBJ>(brush));
  HGDIOBJ pen = SelectObject(m_hdc, GetStockObject(NULL_PEN));
  const double half = kPi / 2 + std::asin(std::clamp(s, -1.0, 1.0));
  BeginPath(m_hdc);
  MoveToEx(m_hdc, 0, 0, nullptr);
  if (a <= 0) {
    LineTo(m_hdc, roundHalfAway(b - r * s), roundHalfAway(-r * c));
    bezierArc(m_hdc, b, 0, r, -half, half);
  } else {
    LineTo(m_hdc, roundHalfAway(b - r * s), roundHalfAway(r * c));
    bezierArc(m_hdc, b, 0, r, half, 2 * kPi - half);
  }
  CloseFigure(m_hdc);
  EndPath(m_hdc);
  FillPath(m_hdc);
  if (a > 0) {
    const int oldMode = SetPolyFillMode(m_hdc, ALTERNATE);
    BeginPath(m_hdc);
    // Centre and radius of the two circles.
    const std::array<std::array<double, 2>, 2> circles{{{b, r}, {a, a * r / b}}};
    for (const auto& [x, radius] : circles) {
      MoveToEx(m_hdc, roundHalfAway(x + radius), 0, nullptr);
      bezierArc(m_hdc, x, 0, radius, 0, 2 * kPi);
      CloseFigure(m_hdc);
    }
    EndPath(m_hdc);
    FillPath(m_hdc);
    SetPolyFillMode(m_hdc, oldMode);
  }
  SelectObject(m_hdc, pen);
  SelectObject(m_hdc, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
}

void RenderWIN::clipCone(double p, double q, double P, double Q, double s, double c) {
  const double half = kPi / 2 + std::asin(std::clamp(s, -1.0, 1.0));
  BeginPath(m_hdc);
  MoveToEx(m_hdc, roundHalfAway(P - Q * s), roundHalfAway(Q * c), nullptr);
  LineTo(m_hdc, roundHalfAway(p - q * s), roundHalfAway(q * c));
  bezierArc(m_hdc, p, 0, q, half, 2 * kPi - half);
  LineTo(m_hdc, roundHalfAway(P - Q * s), roundHalfAway(-Q * c));
  bezierArc(m_hdc, P, 0, Q, -half, half);
  CloseFigure(m_hdc);
  EndPath(m_hdc);
  SelectClipPath(m_hdc, RGN_AND);
}

void RenderWIN::fillRadialShadingOuter(const RECT& rect, QXPointF centre1, float r1, QXPointF centre2, float r2,
                                       COLORREF c1, COLORREF c2, bool extend1, bool extend2, double L) {
  const bool firstSmaller = r1 < r2;
  const QXPointF big = firstSmaller ? centre2 : centre1, small = firstSmaller ? centre1 : centre2;
  const double d = std::hypot(static_cast<double>(big.x - small.x), static_cast<double>(big.y - small.y));
  if (!(d > 0) || !(L > 0)) return;
  const double rmax = std::max(r1, r2);
  const double ux = (big.x - small.x) / d, uy = (big.y - small.y) / d;
  const double ax = big.x - ux * L, ay = big.y - uy * L;
  const int oldMode = SetPolyFillMode(m_hdc, ALTERNATE);
  const XFORM frame{static_cast<float>(ux), static_cast<float>(uy), static_cast<float>(-uy), static_cast<float>(ux),
                    static_cast<float>(ax), static_cast<float>(ay)};
  ModifyWorldTransform(m_hdc, &frame, MWT_LEFTMULTIPLY);
  const double s = std::min(1.0, rmax / L), c = std::sqrt(std::max(0.0, 1 - s * s));
  // Distances of the two circles from the apex.
  const double x1 = firstSmaller ? L - d : L, x2 = firstSmaller ? L : L - d;
  const double diagonal = std::hypot(static_cast<double>(rect.right - rect.left), static_cast<double>(rect.bottom - rect.top));
  const double F = 2 * std::max(diagonal, L), RF = rmax * F / L;
  POINT v[2] = {{0, 0}, {roundHalfAway(L), 0}};
  LPtoDP(m_hdc, v, 2);
  const long n = std::min(4096L, static_cast<long>(std::hypot(static_cast<double>(v[1].x - v[0].x),
                                                               static_cast<double>(v[1].y - v[0].y))));
  if (firstSmaller) {
    // Growing away from the apex, earlier circles stay on top: the cone up to each colour
    // change is painted, last change first, so each colour keeps the section it starts.
    if (!extend1 && r1 != 0) clipCone(x1, r1, F, RF, s, c);
    if (extend2) fillCone(0, F, RF, c2, s, c);
    else fillCone(0, x2, r2, c2, s, c);
    struct Change {
      double x, r;
      COLORREF colour;
    };
    std::vector<Change> changes;
    COLORREF current = c1;
    for (long i = 1; i < n; ++i) {
      const COLORREF col = interpolateColour(c1, c2, i, n);
      if (col == current) continue;
      const double xi = x1 + (x2 - x1) * static_cast<double>(i) / static_cast<double>(n);
      changes.push_back(Change{xi, xi * s, current});
      current = col;
    }
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) fillCone(0, it->x, it->r, it->colour, s, c);
    if (extend1 && r1 != 0) fillCone(0, x1, r1, c1, s, c);
  } else {
    if (!extend2 && r2 != 0) clipCone(x2, r2, F, RF, s, c);
    if (extend1) fillCone(x1, F, RF, c1, s, c);
    COLORREF current = c1;
    double px = x1, pr = r1;
    for (long i = 1; i < n; ++i) {
      const COLORREF col = interpolateColour(c1, c2, i, n);
      if (col == current) continue;
      const double xi = x1 + (x2 - x1) * static_cast<double>(i) / static_cast<double>(n);
      fillCone(xi, px, pr, current, s, c);
      current = col;
      px = xi;
      pr = xi * s;
    }
    if (extend2) fillCone(0, px, pr, c2, s, c);
    else fillCone(x2, px, pr, c2, s, c);
  }
  SetPolyFillMode(m_hdc, oldMode);
}

}  // namespace QelGdiCtl
