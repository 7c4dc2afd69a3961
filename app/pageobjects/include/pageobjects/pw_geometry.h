// Geometry and the active page view's coordinates, for the page objects and
// those that place them. Conversions from double to integer truncate toward
// zero.
#pragma once
#include <vector>

#include "gdi/gdi_types.h"

class ViewMapping;
struct PWDrawnAt;

constexpr double kPWEpsilon = 1e-10;

class CPWVector2D {
public:
  CPWVector2D() = default;
  CPWVector2D(double x_, double y_) : x(x_), y(y_) {}
  CPWVector2D(const CPWVector2D&) = default;
  virtual ~CPWVector2D() = default;

  virtual CPWVector2D& operator=(const CPWVector2D& o) {
    x = o.x, y = o.y;
    return *this;
  }
  virtual bool operator==(const CPWVector2D& o) const;
  virtual bool operator!=(const CPWVector2D& o) const { return !(*this == o); }
  virtual CPWVector2D operator+(const CPWVector2D& o) const { return CPWVector2D(x + o.x, y + o.y); }
  virtual CPWVector2D operator-(const CPWVector2D& o) const { return CPWVector2D(x - o.x, y - o.y); }
  virtual CPWVector2D operator*(double k) const { return CPWVector2D(x * k, y * k); }
  virtual CPWVector2D operator/(double k) const { return CPWVector2D(x / k, y / k); }
  // Dot product and 2-D cross product (x1*y2 - y1*x2).
  virtual double Dot(const CPWVector2D& o) const { return x * o.x + y * o.y; }
  virtual double Cross(const CPWVector2D& o) const { return x * o.y - y * o.x; }
  virtual double Length() const;

  double x = 0;
  double y = 0;
};

// Vectors.
double DistanceToSegment(CPWVector2D a, CPWVector2D b, CPWVector2D c);
// The projection beyond B gives C itself.
CPWVector2D NearestPointOnSegment(CPWVector2D a, CPWVector2D b, CPWVector2D c);
CPWVector2D DividePoint(CPWVector2D a, CPWVector2D b, double w1, double w2);
void MapPointBetweenSegments(POINT p0, POINT p1, POINT q0, POINT& out, POINT r, POINT q1);

// Integer points.
float GetLineAngle(int ax, int ay, int bx, int by);
float GetTan15(int angle);
POINT SnapTo15Degrees(POINT start, POINT end);
// Segments as rectangles (left, top = first point; right, bottom = second).
int IntersectSegments(const RECT& seg1, const RECT& seg2, POINT& out);
bool IntersectLines(POINT p1, POINT p2, POINT p3, POINT p4, POINT& out);
void OffsetLineEnds(double distance, POINT& p1, POINT& p2);
// count segments of the chain; std::out_of_range when a segment's end point
// is not in the list (an open chain asked for as many segments as points).
int FindNearestSegment(POINT q, const std::vector<POINT>& points, int count, bool closed, POINT& out);
int FindNearestSegmentIndex(const std::vector<POINT>& points, POINT q, int count, bool closed, POINT& out);
// The ends of segment number (1-based) of a closed chain.
void GetSegmentEnds(const std::vector<POINT>& points, POINT& out1, int number, POINT& out2);
void AddRectCorners(std::vector<POINT>& points, const RECT& rect);
int GetEllipsePoint(const RECT& rect, POINT q, POINT& out);
void CalcAnchoredSpanX(int code, RECT& rect, int x, int width);
void CalcAnchoredSpanY(int code, RECT& rect, int y, int height);

// Page-view coordinates of the active page view (unchanged without one).
RECT DeviceToLogicalRect(const RECT& r);
RECT LogicalToDeviceRect(const RECT& r, bool normalise);
// The same through a given mapping (unchanged without one).
RECT DeviceToLogicalRect(const ViewMapping* view, const RECT& r);
RECT LogicalToDeviceRect(const ViewMapping* view, const RECT& r, bool normalise);
// The active page view's zoom as the objects measure with (1 without a view).
float ActiveViewScale();
// The mapping a drawing places its parts in pixels on: its own, else a page at 100 % at 96 dpi.
const ViewMapping& DrawnMapping(const PWDrawnAt& at);
POINT DeviceToLogicalPoint(POINT p);
POINT LogicalToDevicePoint(POINT p);
SIZE DeviceToLogicalSize(SIZE s);
int DeviceToLogicalLength(int n);
float PixelsToInchesX(int n);
float PixelsToInchesY(int n);
