// A path built from integer GDI geometry or from the path a device context recorded.
#pragma once
#include <vector>

#include "gdi/gdi_types.h"
#include "gpwrap/gp_types.h"

namespace QxGdiPlus {

namespace detail {
struct GpPath;
}

class GPWRAP_API QLGpPath {
public:
  // Fill mode as GDI gives it: 2 winding, anything else alternate.
  explicit QLGpPath(int fillMode = 1);
  QLGpPath(const RECT& rect, int fillMode);
  explicit QLGpPath(HDC hdc);
  // Copies and assignments clone the path: no two objects share one.
  QLGpPath(const QLGpPath& other);
  QLGpPath& operator=(const QLGpPath& other);
  virtual ~QLGpPath();

  void addLine(const POINT& from, const POINT& to);
  void addPolyline(const POINT* points, int count);
  void addPolyline(const std::vector<POINT>& points);
  void addRectangle(const RECT& rect);
  void addEllipse(const RECT& rect);
  void addArc(int x, int y, int width, int height, float startAngle, float sweepAngle);
  void addPolygon(const POINT* points, int count);
  void addPolygon(const std::vector<POINT>& points);
  void addBezier(const POINT& p1, const POINT& p2, const POINT& p3, const POINT& p4);
  void addBeziers(const POINT* points, int count);
  void addBeziers(const std::vector<POINT>& points);
  void addCurve(const POINT* points, int count);
  void addCurve(const std::vector<POINT>& points);

  void startPathFigure();
  void closePathFigure();
  void closePathFigures();
  void reset();

  bool isPathAvailable() const { return m_path != nullptr; }
  detail::GpPath* handle() const { return m_path; }

private:
  detail::GpPath* m_path = nullptr;
};

}  // namespace QxGdiPlus
