/*
 * Supplies plane geometry for page objects and converts between device and logical units. Points
 * are integers, so results are calculated in double or 64 bits and truncated towards zero. The
 * segment searches run through one shared loop over the distance and nearest point functions, and
 * the ellipse function uses one of them to name a side of its frame. The conversions without a
 * mapping argument take the active view and fall back to unchanged values, a scale of 1 or the
 * screen's resolution when there is none.
 */
#include "pageobjects/pw_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "fpbase/checked.h"
#include "pageobjects/object_context.h"
#include "pageobjects/pw_canvas.h"

namespace {

// Truncated towards zero and kept in the coordinates' range.
LONG trunc32(double v) { return fpbase::saturatedTrunc<LONG>(v); }

}  // namespace

// Equality has a tolerance per axis, so it is not transitive and does not suit hashing or sorting.
bool CPWVector2D::operator==(const CPWVector2D& o) const {
  return std::fabs(x - o.x) < kPWEpsilon && std::fabs(y - o.y) < kPWEpsilon;
}

double CPWVector2D::Length() const { return std::sqrt(x * x + y * y); }

// Measures to an end point if c projects outside the segment, otherwise to the line: from (4, 3)
// to the segment (0, 0) to (10, 0) the cross product is 30, divided by the length 10 gives 3. A
// segment of length 0 is caught by the first test, before the division.
double DistanceToSegment(CPWVector2D a, CPWVector2D b, CPWVector2D c) {
  if ((b - a).Dot(c - a) < kPWEpsilon) return (c - a).Length();
  if ((a - b).Dot(c - b) < kPWEpsilon) return (c - b).Length();
  return std::fabs((b - a).Cross(c - a)) / (b - a).Length();
}

CPWVector2D NearestPointOnSegment(CPWVector2D a, CPWVector2D b, CPWVector2D c) {
  double len2 = (b - a).Dot(b - a);
  // t is the share of the way from a to b. A segment without length gives 0, and thus a.
  double t = len2 == 0 ? 0 : (c - a).Dot(b - a) / len2;
  if (t <= kPWEpsilon) return a;
  if (t > 1) return c;  // beyond B: the query point itself, which FindNearestSegment relies on
  return a + (b - a) * t;
}

// The weights act crosswise: w1 and w2 are the distances from a and from b. Weights 1 and 3 give
// the point a quarter of the way from a. Their sum must not be 0.
CPWVector2D DividePoint(CPWVector2D a, CPWVector2D b, double w1, double w2) {
  return (a * w2 + b * w1) / (w1 + w2);
}

void MapPointBetweenSegments(POINT p0, POINT p1, POINT q0, POINT& out, POINT r, POINT q1) {
  double d = CPWVector2D(r.x - p0.x, r.y - p0.y).Length();
  double l = CPWVector2D(p1.x - p0.x, p1.y - p0.y).Length();
  // q1 comes first here, so the result divides the way from q1 to q0 in the ratio d to l. With d =
  // 10 and l = 30 it lies a quarter of the way from q1.
  CPWVector2D v = DividePoint(CPWVector2D(q1.x, q1.y), CPWVector2D(q0.x, q0.y), d, l);
  out = POINT{trunc32(v.x), trunc32(v.y)};
}

// y grows downwards, so its difference is negated to count angles anticlockwise; straight up is
// 90. The result lies above 0 and up to 360, and a line to the right gives 360, not 0.
float GetLineAngle(int ax, int ay, int bx, int by) {
  float angle = static_cast<float>(std::atan2(-static_cast<double>(by - ay), static_cast<double>(bx - ax))) * 57.29578f;
  if (angle <= 0) angle += 360.0f;
  return angle;
}

// Takes exact multiples of 15. Angles missing from the table yield 0, which is the right tangent
// for 0 and 180; SnapTo15Degrees never asks for 90 or 270.
float GetTan15(int angle) {
  struct Entry {
    int angle;
    float value;
  };
  static const Entry kTable[] = {
      {15, 0.267949f},   {30, 0.57735f},    {45, 1.0f},        {60, 1.732051f},   {75, 3.73205f},
      {105, -3.732051f}, {120, -1.732051f}, {135, -1.0f},      {150, -0.57735f},  {165, -0.267949f},
      {195, 0.267949f},  {210, 0.57735f},   {225, 1.0f},       {240, 1.732051f},  {255, 3.732052f},
      {285, -3.732051f}, {300, -1.732051f}, {315, -1.0f},      {330, -0.577351f}, {345, -0.267949f},
  };
  for (const Entry& e : kTable)
    if (e.angle == angle) return e.value;
  return 0.0f;
}

// Keeps one coordinate of end and moves the other onto the nearest multiple of 15 degrees. From
// (0, 0) to (100, -80) the angle is 38, f is 45 and so is g, and y becomes -100.
POINT SnapTo15Degrees(POINT start, POINT end) {
  POINT result = end;
  int e = static_cast<int>(GetLineAngle(start.x, start.y, end.x, end.y));
  // Adding 7 before the division rounds to the nearest step: 37 goes to 30, 38 to 45.
  int f = e + 7;
  int g = (f / 15) * 15;
  if (g == 360) g = 0;
  // In these two quarters x is calculated from y with the angle turned by 90 degrees. The tangent
  // therefore stays finite, and a vertical line gets the start's x.
  if ((f >= 90 && f < 180) || (f >= 270 && f <= 359))
    result.x = start.x + trunc32(GetTan15(g - 90) * static_cast<double>(end.y - start.y));
  else
    result.y = start.y - trunc32(GetTan15(g) * static_cast<double>(end.x - start.x));
  return result;
}

int IntersectSegments(const RECT& s1, const RECT& s2, POINT& out) {
  double x1 = s1.left, y1 = s1.top, x2 = s1.right, y2 = s1.bottom;
  double x3 = s2.left, y3 = s2.top, x4 = s2.right, y4 = s2.bottom;
  double g = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
  if (std::fabs(g) <= std::ldexp(1.0, -52)) return 0;
  double ub = ((x2 - x1) * (y1 - y3) - (y2 - y1) * (x1 - x3)) / g;
  out = POINT{trunc32(x3 + (x4 - x3) * ub), trunc32(y3 + (y4 - y3) * ub)};
  double ua = ((x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3)) / g;
  return (ub >= 0 && ub <= 1 && ua >= 0 && ua <= 1) ? 1 : 2;
}

// Intersects the endless line through p1 and p3 with the one through p2 and p4; mind the order of
// the arguments. The point may lie outside both pairs. Parallel lines give false and leave out
// unchanged.
bool IntersectLines(POINT p1, POINT p2, POINT p3, POINT p4, POINT& out) {
  int64_t den = int64_t(p4.y - p2.y) * (p1.x - p3.x) - int64_t(p2.x - p4.x) * (p3.y - p1.y);
  if (den == 0) return false;
  int64_t a = int64_t(p1.y) * p3.x - int64_t(p3.y) * p1.x;
  int64_t b = int64_t(p4.x) * p2.y - int64_t(p4.y) * p2.x;
  out.x = static_cast<LONG>((int64_t(p2.x - p4.x) * a - int64_t(p1.x - p3.x) * b) / den);
  out.y = static_cast<LONG>((int64_t(p3.y - p1.y) * b - int64_t(p4.y - p2.y) * a) / den);
  return true;
}

// Lengthens the line by d at both ends; a negative d shortens it. With d = 15, (0, 0) to (100, 0)
// becomes (-15, 0) to (115, 0). If both points coincide the angle is 0 and they part horizontally.
void OffsetLineEnds(double d, POINT& p1, POINT& p2) {
  double t = std::atan2(static_cast<double>(p2.y - p1.y), static_cast<double>(p2.x - p1.x));
  LONG dx = trunc32(d * std::cos(t)), dy = trunc32(d * std::sin(t));
  p1.x -= dx, p1.y -= dy;
  p2.x += dx, p2.y += dy;
}

namespace {

// count is the number of segments, not of points: four points make three open segments or four
// closed ones, the last leading back to the first point. Too large a count throws, after found has
// already run for the segments before it.
template <class Found>
void nearestSearch(POINT q, const std::vector<POINT>& pts, int count, bool closed, Found found) {
  const int n = static_cast<int>(pts.size());
  for (int i = 0; i < count; ++i) {
    int j = (closed && i == count - 1) ? 0 : i + 1;
    if (i >= n || j >= n) throw std::out_of_range("segment beyond the last point");
    CPWVector2D a(pts[i].x, pts[i].y), b(pts[j].x, pts[j].y), c(q.x, q.y);
    found(i, DistanceToSegment(a, b, c), NearestPointOnSegment(a, b, c));
  }
}

}  // namespace

// Returns the number of the segment counted from 1, as GetSegmentEnds takes it, or 0. On a tie the
// earlier segment wins.
int FindNearestSegment(POINT q, const std::vector<POINT>& pts, int count, bool closed, POINT& out) {
  double best = std::numeric_limits<double>::max();
  int result = 0;
  nearestSearch(q, pts, count, closed, [&](int i, double d, CPWVector2D n) {
    if (d < best) {
      best = d;
      out = POINT{trunc32(n.x), trunc32(n.y)};
      result = i + 1;
    }
  });
  // NearestPointOnSegment hands back q itself when q lies beyond the segment's end. A point equal
  // to q at a distance above 0 therefore means that there is no foot on the segment.
  if (result != 0 && out.x == q.x && out.y == q.y && best > 0) return 0;
  return result;
}

// Counts from 0 and gives -1 only if there are no segments. Unlike FindNearestSegment it accepts a
// point beyond the end, in which case out may be q itself.
int FindNearestSegmentIndex(const std::vector<POINT>& pts, POINT q, int count, bool closed, POINT& out) {
  double best = std::numeric_limits<double>::max();
  int result = -1;
  nearestSearch(q, pts, count, closed, [&](int i, double d, CPWVector2D n) {
    if (d < best) {
      best = d;
      out = POINT{trunc32(n.x), trunc32(n.y)};
      result = i;
    }
  });
  return result;
}

// number counts from 1. A number out of range leaves both outputs untouched, and the last one
// pairs the last point with the first.
void GetSegmentEnds(const std::vector<POINT>& pts, POINT& out1, int number, POINT& out2) {
  const int count = static_cast<int>(pts.size());
  if (number < 1 || number > count) return;
  out1 = pts[number - 1];
  out2 = (number - 1 == count - 1) ? pts[0] : pts[number];
}

// The order fixes the side numbers of a closed search: 1 top, 2 right, 3 bottom, 4 left.
void AddRectCorners(std::vector<POINT>& points, const RECT& r) {
  points.push_back(POINT{r.left, r.top});
  points.push_back(POINT{r.right, r.top});
  points.push_back(POINT{r.right, r.bottom});
  points.push_back(POINT{r.left, r.bottom});
}

// Sets out to the point where the ray from the centre through q meets the ellipse, and returns the
// frame side nearest to q, numbered from 1 as in AddRectCorners, or 0 as FindNearestSegment gives
// it.
int GetEllipsePoint(const RECT& r, POINT q, POINT& out) {
  // In 64 bits: the frame may span the whole coordinate range.
  const LONG cx = static_cast<LONG>((int64_t{r.left} + r.right) / 2), cy = static_cast<LONG>((int64_t{r.top} + r.bottom) / 2);
  const double a = static_cast<double>((int64_t{r.right} - r.left) / 2), b = static_cast<double>((int64_t{r.bottom} - r.top) / 2);
  double dx, dy;
  // Straight above or below the centre the slope would divide by zero.
  if (q.x == cx) {
    dx = 0;
    dy = q.y < cy ? -b : b;
  } else {
    double m = (static_cast<double>(q.y) - cy) / (static_cast<double>(q.x) - cx);
    // Follows from putting y = m * x into the ellipse's equation. With a = 100, b = 50 and m = 0
    // it gives 5000 / 50 = 100, the end of the half axis.
    dx = a * b / std::sqrt(std::fabs(a * a * m * m + b * b));
    // The root is positive, so the side of the centre on which q lies has to supply the sign.
    if (q.x < cx) dx = -dx;
    dy = dx * m;
  }
  // The offsets are truncated before they are added, as the attached ends have always been placed.
  out = POINT{trunc32(cx + std::trunc(dx)), trunc32(cy + std::trunc(dy))};
  std::vector<POINT> corners;
  AddRectCorners(corners, r);
  POINT nearest{0, 0};
  return FindNearestSegment(q, corners, 4, true, nearest);
}

// The codes are laid out like a numeric keypad: the column tells whether x is the left edge, the
// middle or the right edge. Other codes leave r unchanged.
void CalcAnchoredSpanX(int code, RECT& r, int x, int w) {
  switch (code) {
    case 1: case 4: case 7: r.left = x; r.right = x + w; break;
    case 2: case 5: case 8: r.left = x - w / 2; r.right = r.left + w; break;
    case 3: case 6: case 9: r.left = x - w; r.right = x; break;
    default: break;
  }
}

// The keypad's row decides: for 1 to 3 y is the bottom edge, for 7 to 9 the top. In the middle row
// h - h / 2 keeps an odd height whole: y = 100 and h = 41 give 80 to 121.
void CalcAnchoredSpanY(int code, RECT& r, int y, int h) {
  switch (code) {
    case 1: case 2: case 3: r.top = y - h; r.bottom = y; break;
    case 4: case 5: case 6: r.top = y - h / 2; r.bottom = y + h - h / 2; break;
    case 7: case 8: case 9: r.top = y; r.bottom = y + h; break;
    default: break;
  }
}

// The two corners are mapped one by one and not put in order, so a mapping that flips an axis
// returns a rectangle with that axis reversed.
RECT DeviceToLogicalRect(const ViewMapping* v, const RECT& r) {
  if (!v) return r;
  POINT a = v->DeviceToLogical(POINT{r.left, r.top}), b = v->DeviceToLogical(POINT{r.right, r.bottom});
  return RECT{a.x, a.y, b.x, b.y};
}

RECT LogicalToDeviceRect(const ViewMapping* v, const RECT& r, bool normalise) {
  RECT d = r;
  if (v) {
    POINT a = v->LogicalToDevice(POINT{r.left, r.top}), b = v->LogicalToDevice(POINT{r.right, r.bottom});
    d = RECT{a.x, a.y, b.x, b.y};
  }
  // Swaps reversed edges, for callers that need left <= right and top <= bottom.
  if (normalise) {
    if (d.left > d.right) std::swap(d.left, d.right);
    if (d.top > d.bottom) std::swap(d.top, d.bottom);
  }
  return d;
}

RECT DeviceToLogicalRect(const RECT& r) { return DeviceToLogicalRect(GetObjectContext().activeView, r); }

RECT LogicalToDeviceRect(const RECT& r, bool normalise) {
  return LogicalToDeviceRect(GetObjectContext().activeView, r, normalise);
}

// The fallback is static, so the returned reference stays valid after the call.
const ViewMapping& DrawnMapping(const PWDrawnAt& at) {
  static const ViewMapping upright;
  return at.mapping ? *at.mapping : upright;
}

float ActiveViewScale() {
  const ViewMapping* v = GetObjectContext().activeView;
  return v ? v->Scale() : 1.0f;
}

POINT DeviceToLogicalPoint(POINT p) {
  ViewMapping* v = GetObjectContext().activeView;
  return v ? v->DeviceToLogical(p) : p;
}

POINT LogicalToDevicePoint(POINT p) {
  ViewMapping* v = GetObjectContext().activeView;
  return v ? v->LogicalToDevice(p) : p;
}

SIZE DeviceToLogicalSize(SIZE s) {
  ViewMapping* v = GetObjectContext().activeView;
  return v ? v->DeviceToLogicalSize(s) : s;
}

// Only the horizontal result is used, so the length follows the x scale.
int DeviceToLogicalLength(int n) { return DeviceToLogicalSize(SIZE{n, n}).cx; }

float PixelsToInchesX(int n) {
  ViewMapping* v = GetObjectContext().activeView;
  return static_cast<float>(n / (v ? v->LogPixelsX() : GetObjectContext().screenDpiX));
}

float PixelsToInchesY(int n) {
  ViewMapping* v = GetObjectContext().activeView;
  return static_cast<float>(n / (v ? v->LogPixelsY() : GetObjectContext().screenDpiX));
}
