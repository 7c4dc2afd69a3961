#include <cmath>
#include <vector>

#include "gdi/gdi_path.h"
#include "gp_internal.h"
#include "gpwrap/gp_path.h"

namespace QxGdiPlus {
namespace detail {

void GpPath::continueWith(const QLGpPointF* pts, size_t n, uint8_t type) {
  if (n == 0) return;
  points.push_back(pts[0]);
  types.push_back(newFigure ? kPathStart : kPathLine);
  for (size_t i = 1; i < n; ++i) {
    points.push_back(pts[i]);
    types.push_back(type);
  }
  newFigure = false;
}

void GpPath::addClosed(const QLGpPointF* pts, size_t n, uint8_t type) {
  if (n == 0) return;
  newFigure = true;
  continueWith(pts, n, type);
  closeFigure();
}

void GpPath::closeFigure() {
  if (!types.empty() && !newFigure) types.back() |= kPathClose;
  newFigure = true;
}

void GpPath::append(cairo_t* cr) const {
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t t = types[i] & kPathTypeMask;
    const QLGpPointF& p = points[i];
    if (t == kPathStart || !cairo_has_current_point(cr)) {
      cairo_move_to(cr, p.X, p.Y);
    } else if (t == kPathBezier && i + 2 < n) {
      cairo_curve_to(cr, p.X, p.Y, points[i + 1].X, points[i + 1].Y, points[i + 2].X, points[i + 2].Y);
      i += 2;
    } else {
      cairo_line_to(cr, p.X, p.Y);
    }
    if (types[i] & kPathClose) cairo_close_path(cr);
  }
}

namespace {
QLGpPointF pf(const POINT& p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

std::vector<QLGpPointF> toFloat(const POINT* pts, int count) {
  std::vector<QLGpPointF> out;
  if (!pts || count <= 0) return out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) out.push_back(pf(pts[i]));
  return out;
}

std::vector<QLGpPointF> rectangle(const RECT& r) {
  const float l = r.left, t = r.top, rt = r.right, b = r.bottom;
  return {{l, t}, {rt, t}, {rt, b}, {l, b}};
}

// Bézier segments (start point first) of the arc of the ellipse inscribed in
// the box, angles in degrees clockwise from the x axis, measured on the ellipse.
std::vector<QLGpPointF> arcBeziers(float x, float y, float w, float h, float start, float sweep) {
  const double rx = w / 2.0, ry = h / 2.0, cx = x + rx, cy = y + ry;
  if (sweep > 360) sweep = 360;
  if (sweep < -360) sweep = -360;
  // the parameter of the point the angle points at
  auto param = [&](double deg) {
    const double a = deg * M_PI / 180.0;
    double t = std::atan2(rx * std::sin(a), ry * std::cos(a));
    // keep the parameter in the same turn as the angle
    while (t - a > M_PI) t -= 2 * M_PI;
    while (a - t > M_PI) t += 2 * M_PI;
    return t;
  };
  const double t0 = param(start);
  double t1 = param(static_cast<double>(start) + sweep);
  if (std::fabs(sweep) >= 360) t1 = t0 + (sweep > 0 ? 2 * M_PI : -2 * M_PI);
  if (sweep > 0 && t1 < t0) t1 += 2 * M_PI;
  if (sweep < 0 && t1 > t0) t1 -= 2 * M_PI;
  const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(t1 - t0) / (M_PI / 2) - 1e-9)));
  const double step = (t1 - t0) / segments;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  std::vector<QLGpPointF> out;
  double t = t0;
  out.push_back({static_cast<float>(cx + rx * std::cos(t)), static_cast<float>(cy + ry * std::sin(t))});
  for (int i = 0; i < segments; ++i) {
    const double u = t + step;
    const double c0 = std::cos(t), s0 = std::sin(t), c1 = std::cos(u), s1 = std::sin(u);
    out.push_back({static_cast<float>(cx + rx * (c0 - k * s0)), static_cast<float>(cy + ry * (s0 + k * c0))});
    out.push_back({static_cast<float>(cx + rx * (c1 + k * s1)), static_cast<float>(cy + ry * (s1 - k * c1))});
    out.push_back({static_cast<float>(cx + rx * c1), static_cast<float>(cy + ry * s1)});
    t = u;
  }
  return out;
}

// A cardinal spline of tension 0.5 as Bézier points (start point first).
std::vector<QLGpPointF> curveBeziers(const std::vector<QLGpPointF>& p) {
  constexpr float kTension = 0.5f * 0.3f;
  std::vector<QLGpPointF> out;
  const size_t n = p.size();
  if (n < 2) return out;
  out.push_back(p[0]);
  for (size_t i = 0; i + 1 < n; ++i) {
    const QLGpPointF prev = i == 0 ? p[0] : p[i - 1];
    const QLGpPointF next = i + 2 < n ? p[i + 2] : p[i + 1];
    QLGpPointF c1, c2;
    if (i == 0) {
      c1 = {p[0].X + kTension * (p[1].X - p[0].X), p[0].Y + kTension * (p[1].Y - p[0].Y)};
    } else {
      c1 = {p[i].X + kTension * (p[i + 1].X - prev.X), p[i].Y + kTension * (p[i + 1].Y - prev.Y)};
    }
    if (i + 2 >= n) {
      c2 = {p[i + 1].X + kTension * (p[i].X - p[i + 1].X), p[i + 1].Y + kTension * (p[i].Y - p[i + 1].Y)};
    } else {
      c2 = {p[i + 1].X - kTension * (next.X - p[i].X), p[i + 1].Y - kTension * (next.Y - p[i].Y)};
    }
    out.push_back(c1);
    out.push_back(c2);
    out.push_back(p[i + 1]);
  }
  return out;
}

FillMode fillModeOf(int gdiMode) { return gdiMode == WINDING ? FillMode::Winding : FillMode::Alternate; }
}  // namespace

}  // namespace detail

using detail::GpPath;

QLGpPath::QLGpPath(int fillMode) {
  m_path = new GpPath;
  m_path->fillMode = detail::fillModeOf(fillMode);
}

QLGpPath::QLGpPath(const RECT& rect, int fillMode) : QLGpPath(fillMode) { addRectangle(rect); }

QLGpPath::QLGpPath(HDC hdc) {
  const int n = GetPath(hdc, nullptr, nullptr, 0);
  if (n <= 0) return;
  std::vector<POINT> pts(n);
  std::vector<BYTE> gdiTypes(n);
  if (GetPath(hdc, pts.data(), gdiTypes.data(), n) != n) return;
  m_path = new GpPath;
  m_path->fillMode = detail::fillModeOf(GetPolyFillMode(hdc));
  for (int i = 0; i < n; ++i) {
    const BYTE t = gdiTypes[i] & ~PT_CLOSEFIGURE;
    uint8_t type = t == PT_BEZIERTO ? detail::kPathBezier : t == PT_LINETO ? detail::kPathLine : detail::kPathStart;
    if (gdiTypes[i] & PT_CLOSEFIGURE) type |= detail::kPathClose;
    m_path->points.push_back(detail::pf(pts[i]));
    m_path->types.push_back(type);
  }
  m_path->newFigure = m_path->types.empty() || (m_path->types.back() & detail::kPathClose);
}

QLGpPath::QLGpPath(const QLGpPath& other) {
  if (other.m_path) m_path = new GpPath(*other.m_path);
}

QLGpPath& QLGpPath::operator=(const QLGpPath& other) {
  if (this != &other) {
    GpPath* copy = other.m_path ? new GpPath(*other.m_path) : nullptr;
    delete m_path;
    m_path = copy;
  }
  return *this;
}

QLGpPath::~QLGpPath() { delete m_path; }

void QLGpPath::addLine(const POINT& from, const POINT& to) {
  if (!m_path) return;
  const QLGpPointF pts[2] = {detail::pf(from), detail::pf(to)};
  m_path->continueWith(pts, 2, detail::kPathLine);
}

void QLGpPath::addPolyline(const POINT* points, int count) {
  if (!m_path) return;
  const auto pts = detail::toFloat(points, count);
  m_path->continueWith(pts.data(), pts.size(), detail::kPathLine);
}
void QLGpPath::addPolyline(const std::vector<POINT>& points) {
  addPolyline(points.data(), static_cast<int>(points.size()));
}

void QLGpPath::addRectangle(const RECT& rect) {
  if (!m_path) return;
  const auto pts = detail::rectangle(rect);
  m_path->addClosed(pts.data(), pts.size(), detail::kPathLine);
}

void QLGpPath::addEllipse(const RECT& rect) {
  if (!m_path) return;
  const auto pts = detail::arcBeziers(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 360);
  m_path->addClosed(pts.data(), pts.size(), detail::kPathBezier);
}

void QLGpPath::addArc(int x, int y, int width, int height, float startAngle, float sweepAngle) {
  if (!m_path || width <= 0 || height <= 0) return;
  const auto pts = detail::arcBeziers(x, y, width, height, startAngle, sweepAngle);
  m_path->continueWith(pts.data(), pts.size(), detail::kPathBezier);
}

void QLGpPath::addPolygon(const POINT* points, int count) {
  if (!m_path || count < 3) return;  // fewer than three points make no polygon
  const auto pts = detail::toFloat(points, count);
  m_path->addClosed(pts.data(), pts.size(), detail::kPathLine);
}
void QLGpPath::addPolygon(const std::vector<POINT>& points) {
  addPolygon(points.data(), static_cast<int>(points.size()));
}

void QLGpPath::addBezier(const POINT& p1, const POINT& p2, const POINT& p3, const POINT& p4) {
  const POINT pts[4] = {p1, p2, p3, p4};
  addBeziers(pts, 4);
}

void QLGpPath::addBeziers(const POINT* points, int count) {
  if (!m_path || count < 4 || (count - 1) % 3 != 0) return;
  const auto pts = detail::toFloat(points, count);
  m_path->continueWith(pts.data(), pts.size(), detail::kPathBezier);
}
void QLGpPath::addBeziers(const std::vector<POINT>& points) {
  addBeziers(points.data(), static_cast<int>(points.size()));
}

void QLGpPath::addCurve(const POINT* points, int count) {
  if (!m_path || count < 2) return;
  const auto pts = detail::curveBeziers(detail::toFloat(points, count));
  m_path->continueWith(pts.data(), pts.size(), detail::kPathBezier);
}
void QLGpPath::addCurve(const std::vector<POINT>& points) { addCurve(points.data(), static_cast<int>(points.size())); }

void QLGpPath::startPathFigure() {
  if (m_path) m_path->newFigure = true;
}

void QLGpPath::closePathFigure() {
  if (m_path) m_path->closeFigure();
}

void QLGpPath::closePathFigures() {
  if (!m_path) return;
  // every figure: the point before each start, and the last point
  for (size_t i = 1; i < m_path->types.size(); ++i)
    if ((m_path->types[i] & detail::kPathTypeMask) == detail::kPathStart) m_path->types[i - 1] |= detail::kPathClose;
  if (!m_path->types.empty()) m_path->types.back() |= detail::kPathClose;
  m_path->newFigure = true;
}

void QLGpPath::reset() {
  if (!m_path) return;
  const detail::FillMode mode = m_path->fillMode;
  *m_path = GpPath{};
  m_path->fillMode = mode;
}

}  // namespace QxGdiPlus
