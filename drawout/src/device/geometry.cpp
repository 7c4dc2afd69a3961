// Shapes as path primitives: ellipses, rounded rectangles, poly lines and
// curves, waves, elliptical arcs and registration marks.
#include <algorithm>
#include <cmath>

#include "drawout/render_device.h"
#include "geometry_constants.h"

namespace QelRender {

float kappa() {
  static const float k = static_cast<float>((std::sqrt(2.0) - 1.0) * 4.0 / 3.0);
  return k;
}

namespace {

QXColor registrationColor(const QXColor* color) {
  if (color && !color->isTransparent()) return *color;
  return QXColor(QXColor(), UnicodeString(), 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
}

constexpr double kPi = 3.14159265358979323846;
const double kTiny = std::ldexp(1.0, -23);

struct DPoint {
  double x, y;
};

// The angle of a vector from a centre, measured so that the point at angle a
// is (rx cos a, -ry sin a).
double angleOf(double vx, double vy, double rx) {
  const double q = vx / rx;
  double a = q < -1 ? kPi : q > 1 ? 0 : std::acos(q);
  if (vy > 0) a = 2 * kPi - a;
  return a;
}

DPoint quarterPoint(int k, double rx, double ry) {
  switch (((k % 4) + 4) % 4) {
    case 0: return {rx, 0};
    case 1: return {0, -ry};
    case 2: return {-rx, 0};
    default: return {0, ry};
  }
}

// Where the tangents of the ellipse at s and e meet.
DPoint tangentMeet(DPoint s, DPoint e, double rx, double ry) {
  const double a1 = s.x / (rx * rx), b1 = s.y / (ry * ry);
  const double a2 = e.x / (rx * rx), b2 = e.y / (ry * ry);
  const double det = a1 * b2 - a2 * b1;
  if (det == 0) return {(s.x + e.x) / 2, (s.y + e.y) / 2};
  DPoint i{(b2 - b1) / det, (a1 - a2) / det};
  auto clampTo = [](double v, double p, double q) {
    if (std::fabs(v - p) > kTiny && std::fabs(v - q) > kTiny && (v < std::min(p, q) || v > std::max(p, q)))
      return std::fabs(v - p) < std::fabs(v - q) ? p : q;
    return v;
  };
  i.x = clampTo(i.x, s.x, e.x);
  i.y = clampTo(i.y, s.y, e.y);
  return i;
}

}  // namespace

void RenderDevice::ellipse(QXLength x1, QXLength y1, QXLength x2, QXLength y2) {
  const float k = kappa();
  const QXLength cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
  const QXLength kx = (x2 - x1) * k / 2.0f, ky = (y2 - y1) * k / 2.0f;
  const QXPointT pts[13] = {{x1, cy}, {x1, cy - ky}, {cx - kx, y1}, {cx, y1},      {cx + kx, y1},
                            {x2, cy - ky}, {x2, cy},  {x2, cy + ky}, {cx + kx, y2}, {cx, y2},
                            {cx - kx, y2}, {x1, cy + ky}, {x1, cy}};
  polyBezier(pts, 13);
}

void RenderDevice::roundrect(QXLength x1, QXLength y1, QXLength x2, QXLength y2, QXLength rx, QXLength ry) {
  if (!(rx.getPoints() > 0)) rx = ry;
  if (!(ry.getPoints() > 0)) ry = rx;
  if (!(rx.getPoints() > 0) || !(ry.getPoints() > 0) || x1 == x2 || y1 == y2) {
    rectangle(x1, y1, x2, y2);
    return;
  }
  rx = QXLength(std::min(rx.getPoints(), std::fabs(x2 - x1) / 2));
  ry = QXLength(std::min(ry.getPoints(), std::fabs(y2 - y1) / 2));
  if (x2 < x1) rx = -rx;
  if (y2 < y1) ry = -ry;
  const float u = 1.0f - kappa();
  const QXLength ux = rx * u, uy = ry * u;
  const QXPointT first[4] = {{x1, y1 + ry}, {x1, y1 + uy}, {x1 + ux, y1}, {x1 + rx, y1}};
  polyBezier(first, 4);
  lineTo(x2 - rx, y1);
  const QXPointT c1[3] = {{x2 - ux, y1}, {x2, y1 + uy}, {x2, y1 + ry}};
  polyBezierTo(c1, 3);
  lineTo(x2, y2 - ry);
  const QXPointT c2[3] = {{x2, y2 - uy}, {x2 - ux, y2}, {x2 - rx, y2}};
  polyBezierTo(c2, 3);
  lineTo(x1 + rx, y2);
  const QXPointT c3[3] = {{x1 + ux, y2}, {x1, y2 - uy}, {x1, y2 - ry}};
  polyBezierTo(c3, 3);
  lineTo(x1, y1 + ry);
  closePath();
}

void RenderDevice::polyLine(const QXPointT* points, int count) {
  if (!points || count <= 0) return;
  moveTo(points[0].x, points[0].y);
  for (int i = 1; i < count; ++i) lineTo(points[i].x, points[i].y);
}

void RenderDevice::polyLineTo(const QXPointT* points, int count) {
  if (!points) return;
  for (int i = 0; i < count; ++i) lineTo(points[i].x, points[i].y);
}

void RenderDevice::polyBezier(const QXPointT* points, int count) {
  if (!points || count <= 3) return;
  moveTo(points[0].x, points[0].y);
  for (int i = 1; i + 2 < count; i += 3)
    bezierTo(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, points[i + 2].x, points[i + 2].y);
}

void RenderDevice::polyBezierTo(const QXPointT* points, int count) {
  if (!points || count <= 2) return;
  for (int i = 0; i + 2 < count; i += 3)
    bezierTo(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, points[i + 2].x, points[i + 2].y);
}

void RenderDevice::waveTo(QXPointT p1, QXPointT p2, QXLength height, float ratio) {
  const bool alongX = p1.y == p2.y;
  const float s = alongX ? p1.x : p1.y;
  const float e = alongX ? p2.x : p2.y;
  const float d = e - s;
  if (d == 0) return;
  const float len = height.getPoints() * ratio;
  // A zero or non-finite wave length would make no count: one segment then.
  double nd = len > 0 && std::isfinite(len) ? std::trunc(std::fabs(d) / len) : 1;
  if (!(nd >= 1)) nd = 1;
  const int n = nd > 100000 ? 100000 : static_cast<int>(nd);
  const float step = d / n;
  const float a = d < 0 ? -std::fabs(height.getPoints()) : std::fabs(height.getPoints());
  float at = s;
  for (int i = 0; i < n; ++i) {
    const bool last = i == n - 1;
    const float next = last ? e : s + step * (i + 1);
    const float mid = (at + next) / 2;
    const float sign = (i % 2 == 0) ? -a : a;
    if (alongX) {
      bezierTo(QXLength(mid), QXLength(p1.y + sign), last ? p2.x : QXLength(next), last ? p2.y : p1.y);
    } else {
      const float cross = last ? p2.x : p1.x;
      bezierTo(QXLength(cross + sign), QXLength(mid), last ? p2.x : p1.x, last ? p2.y : QXLength(next));
    }
    at = next;
  }
}

void RenderDevice::wave(const QXPointT& p1, const QXPointT& p2, QXLength height) {
  moveTo(p1.x, p1.y);
  waveTo(p1, p2, height, 3.0f);
}

QXRectT RenderDevice::arcTo(const QXTransMatrix& m, QXLength rxL, QXLength ryL, QXLength dxL, QXLength dyL,
                            bool largeArc, bool sweep) {
  const double eps = kArcEpsilon;
  double rx = rxL, ry = ryL, dx = dxL, dy = dyL;
  if (!(rx > 0) || !(ry > 0) || (std::fabs(dx) < eps && std::fabs(dy) < eps) || !std::isfinite(dx) ||
      !std::isfinite(dy))
    return QXRectT(0.0f, 0.0f, 0.0f, 0.0f);
  const double chord = std::sqrt(dx * dx + dy * dy);
  if (rx == ry && chord > 2 * rx) rx = ry = chord / 2;
  if (dx * dx / (4 * rx * rx) + dy * dy / (4 * ry * ry) > 1) {
    if (std::fabs(dx) > std::fabs(dy))
      rx = std::sqrt((dx * dx / 4) / (1 - dy * dy / (4 * ry * ry)));
    else
      ry = std::sqrt((dy * dy / 4) / (1 - dx * dx / (4 * rx * rx)));
    if (std::isnan(rx) || std::isnan(ry) || std::isinf(rx) || std::isinf(ry))
      return QXRectT(QXLength(m.e), QXLength(m.f), QXLength(m.e), QXLength(m.f));
  }
  const double X = dx / rx, Y = dy / ry;
  DPoint c1, c2;
  if (X != 0 && Y != 0) {
    // On the unit circle the centres stand off the chord's middle along its normal.
    const double len = std::hypot(X, Y);
    const double h = std::sqrt(std::max(0.0, 1 - len * len / 4));
    const double nx = -Y / len * h, ny = X / len * h;
    c1 = {rx * (X / 2 + nx), ry * (Y / 2 + ny)};
    c2 = {rx * (X / 2 - nx), ry * (Y / 2 - ny)};
  } else if (Y == 0) {
    const double arg = (1 - (dx / 2) * (dx / 2) / (rx * rx)) * ry * ry;
    const double h = arg > 0 ? std::sqrt(arg) : 0;
    c1 = {dx / 2, h};
    c2 = {dx / 2, -h};
  } else {
    const double arg = (1 - (dy / 2) * (dy / 2) / (ry * ry)) * rx * rx;
    const double h = arg > 0 ? std::sqrt(arg) : 0;
    c1 = {h, dy / 2};
    c2 = {-h, dy / 2};
  }
  auto angles = [&](const DPoint& c, double& s, double& e) {
    s = angleOf(-c.x, -c.y, rx);
    e = angleOf(dx - c.x, dy - c.y, rx);
  };
  double ts, te;
  angles(c1, ts, te);
  double extent = std::fmod(te - ts, 2 * kPi);
  if (extent < 0) extent += 2 * kPi;
  DPoint centre = c1;
  if (sweep == (largeArc == (extent >= kPi))) {
    centre = c2;
    angles(c2, ts, te);
  }
  if (std::fabs(ts - te) < kPi / 1800 && !largeArc) return QXRectT(0.0f, 0.0f, 0.0f, 0.0f);
  if (!sweep) {
    if (ts >= te) te += 2 * kPi;
  } else {
    if (ts <= te) te -= 2 * kPi;
  }
  // Pieces cut at the quarter angles strictly between the two ends.
  double cuts[8];
  int nCuts = 0;
  const double q = kPi / 2;
  if (te > ts) {
    for (double k = std::floor(ts / q) + 1; k * q < te && nCuts < 8; ++k)
      if (k * q - ts >= kTiny && te - k * q >= kTiny) cuts[nCuts++] = k;
  } else {
    for (double k = std::ceil(ts / q) - 1; k * q > te && nCuts < 8; --k)
      if (ts - k * q >= kTiny && k * q - te >= kTiny) cuts[nCuts++] = k;
  }
  auto toPage = [&](DPoint p) {
    float ox, oy;
    m.transform(static_cast<float>(p.x + centre.x), static_cast<float>(p.y + centre.y), ox, oy);
    return QXPointT(QXLength(ox), QXLength(oy));
  };
  DPoint start{-centre.x, -centre.y};
  const DPoint endPoint{dx - centre.x, dy - centre.y};
  double minX = start.x, maxX = start.x, minY = start.y, maxY = start.y;
  double a0 = ts;
  // The pieces are handed over once every number in them is finite: an ellipse far wider than
  // tall can lose them all to rounding, and is then drawn as its chord.
  QXPointT pieces[9][3];
  bool finite = true;
  auto finitePoint = [](const QXPointT& p) {
    return std::isfinite(static_cast<float>(p.x)) && std::isfinite(static_cast<float>(p.y));
  };
  for (int i = 0; i <= nCuts; ++i) {
    const bool last = i == nCuts;
    const double a1 = last ? te : cuts[i] * q;
    const DPoint e = last ? endPoint : quarterPoint(static_cast<int>(cuts[i]), rx, ry);
    const double phi = std::fabs(a1 - a0);
    const DPoint I = tangentMeet(start, e, rx, ry);
    // The factor tends to 2/3 as the piece's angle goes to 0.
    const double f = std::fabs(phi - q) < 1e-12 ? static_cast<double>(kappa())
                     : phi < 1e-6           ? 2.0 / 3.0
                                            : (4.0 / 3.0) * std::tan(phi / 4) / std::tan(phi / 2);
    const DPoint k1{start.x + f * (I.x - start.x), start.y + f * (I.y - start.y)};
    const DPoint k2{e.x + f * (I.x - e.x), e.y + f * (I.y - e.y)};
    QXPointT* piece = pieces[i];
    piece[0] = toPage(k1);
    piece[1] = toPage(k2);
    piece[2] = toPage(e);
    finite = finite && finitePoint(piece[0]) && finitePoint(piece[1]) && finitePoint(piece[2]);
    minX = std::min(minX, e.x);
    maxX = std::max(maxX, e.x);
    minY = std::min(minY, e.y);
    maxY = std::max(maxY, e.y);
    start = e;
    a0 = a1;
  }
  float endX, endY;
  m.transform(static_cast<float>(dx), static_cast<float>(dy), endX, endY);
  if (!finite) {
    if (!std::isfinite(endX) || !std::isfinite(endY)) return QXRectT(0.0f, 0.0f, 0.0f, 0.0f);
    lineTo(QXLength(endX), QXLength(endY));
    const float x0 = static_cast<float>(m.e), y0 = static_cast<float>(m.f);
    return QXRectT(QXLength(std::min(x0, endX)), QXLength(std::min(y0, endY)), QXLength(std::max(x0, endX)),
                   QXLength(std::max(y0, endY)));
  }
  for (int i = 0; i <= nCuts; ++i)
    bezierTo(pieces[i][0].x, pieces[i][0].y, pieces[i][1].x, pieces[i][1].y, pieces[i][2].x, pieces[i][2].y);
  const QXPointT corners[4] = {toPage({minX, minY}), toPage({maxX, minY}), toPage({maxX, maxY}),
                               toPage({minX, maxY})};
  QXRectT box(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
  for (const QXPointT& c : corners) {
    box.left = std::min<float>(box.left, c.x);
    box.top = std::min<float>(box.top, c.y);
    box.right = std::max<float>(box.right, c.x);
    box.bottom = std::max<float>(box.bottom, c.y);
  }
  return box;
}

QXRectT RenderDevice::arcTo(const QXSizeT& radii, const QXPointT& from, const QXPointT& to, bool largeArc,
                            bool sweep) {
  return arcTo(QXTransMatrix(1, 0, 0, 1, from.x, from.y), radii.width, radii.height, to.x - from.x, to.y - from.y,
               largeArc, sweep);
}

QXRectT RenderDevice::arc(const QXSizeT& radii, const QXPointT& from, const QXPointT& to, bool largeArc, bool sweep) {
  moveTo(from.x, from.y);
  return arcTo(radii, from, to, largeArc, sweep);
}

void RenderDevice::drawRegistrationLine(const QXPointT& p1, const QXPointT& p2, QXLength width, const QXColor* color) {
  setSolidLine(registrationColor(color), width);
  setLineCap(CAP_BUTT);
  setLineJoin(JOIN_MITER);
  moveTo(p1.x, p1.y);
  lineTo(p2.x, p2.y);
  strokePath(false);
}

void RenderDevice::drawRegistrationLine2(const QXPointT& p1, const QXPointT& p2, const QXPointT& p3, QXLength width,
                                         const QXColor* color) {
  setSolidLine(registrationColor(color), width);
  setLineCap(CAP_BUTT);
  setLineJoin(JOIN_MITER);
  moveTo(p1.x, p1.y);
  lineTo(p2.x, p2.y);
  lineTo(p3.x, p3.y);
  strokePath(false);
}

void RenderDevice::drawRegistrationCircle(const QXPointT& centre, QXLength radius, QXLength width,
                                          const QXColor* color) {
  setSolidLine(registrationColor(color), width);
  circle(centre.x, centre.y, radius);
  strokePath(false);
}

void RenderDevice::drawRegistrationCircle2(const QXPointT& c, QXLength radius, QXLength barWidth,
                                           const QXColor* color) {
  setFillColor(registrationColor(color));
  const float R = radius, h = barWidth / 2.0f;
  const float dd = R * R - h * h;
  // A bar wider than the disc leaves nothing to fill.
  if (!(dd > 0)) return;
  const float d = std::sqrt(dd);
  const QXSizeT radii(radius, radius);
  const float sx[4][6] = {{d, h, h, d, h, h}, {-d, -h, -h, -d, -h, -h}, {-h, d, -d, h, -h, h}, {h, -d, d, -h, h, -h}};
  for (const auto& s : sx) {
    const QXPointT from(c.x + s[0], c.y + s[1]);
    const QXPointT to(c.x + s[2], c.y + s[3]);
    const QXPointT corner(c.x + s[4], c.y + s[5]);
    moveTo(from.x, from.y);
    arcTo(radii, from, to, false, true);
    lineTo(corner.x, corner.y);
    fillPath();
  }
}

}  // namespace QelRender
