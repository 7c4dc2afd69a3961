/*
 * Implements a curve guided by a list of vertices, with arrow heads at its ends and vertices that
 * can be selected one by one. m_points is the master data: UpdateFrame derives m_rect from it, and
 * m_pointCount and m_vertexSelection have to follow its length. MakeBezierPoints turns the
 * vertices into control points for the path, the focus frame and the hit test, so what is drawn
 * and what is hit agree. Curves that lie on one horizontal or vertical line are drawn as a plain
 * segment, found by AxisAlignedSegment. Vertices stay in page units and are converted only for
 * drawing on a device context or testing a mouse position.
 */
#include "pageobjects/pw_curve_object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pageobjects/object_context.h"
#include "pageobjects/pw_geometry.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "object_helpers.h"
#include "pageobjects/object_document.h"
#include "pageobjects/pw_canvas.h"
#include "pageobjects/pw_line_object.h"
#include "pageobjects/pw_object_factory.h"
#include "foundation/pw_xml_util.h"
#include "foundation/cux_archive.h"
#include "uicommon/qxm_geometry.h"

namespace {

CPWObject* createCurve(bool select, const RECT&, int32_t, int32_t id, int32_t, const std::vector<POINT>& points,
                       int32_t rotation) {
  // The frame argument is ignored, because the constructor derives the frame from the points.
  return new CPWCurveObject(select, id, PWOBJ_CURVE, points, rotation);
}

// The point at distance s from b on the segment from a to b (towards a).
POINT backFrom(POINT a, POINT b, double s) {
  // qxm_CutLine changes its points in place, so it works on copies and the shortened end is
  // returned.
  POINT p = a, q = b;
  QXMFCCommon::qxm_CutLine(p, q, static_cast<float>(s), false);
  return q;
}

double length(POINT a, POINT b) {
  return std::hypot(static_cast<double>(b.x - a.x), static_cast<double>(b.y - a.y));
}

// A vertex read from "points": leading integer, never below -20000.
LONG coordinate(const icu::UnicodeString& text) {
  std::string s;
  text.toUTF8String(s);
  const char* p = s.c_str();
  char* end = nullptr;
  long v = std::strtol(p, &end, 10);
  // Text without a leading number gives 0, and "12.7" gives 12.
  if (end == p) v = 0;
  // long can be wider than LONG, so the value is brought into range before it is narrowed.
  v = std::clamp<long>(v, -2147483647L, 2147483647L);
  // For example -25000 becomes -20000, while -19999 stays.
  return static_cast<LONG>(v < -19999 ? -20000 : v);
}

}  // namespace

// The cubic Bezier formula for one coordinate: t = 0 gives p0 and t = 1 gives p3, while p1 and p2
// only pull the curve.
double CBezierUtil::Evaluate(double t) const {
  const double u = 1 - t;
  return u * u * u * p0 + 3 * t * u * u * p1 + 3 * t * t * u * p2 + t * t * t * p3;
}

// Adds up eight chords at equal steps of t, which comes out at or slightly below the true length.
double CBezierUtil::GetLength(const CBezierUtil& x, const CBezierUtil& y) {
  double sum = 0;
  double px = x.Evaluate(0), py = y.Evaluate(0);
  for (int i = 1; i <= 8; ++i) {
    const double t = i / 8.0;
    const double cx = x.Evaluate(t), cy = y.Evaluate(t);
    const double d = std::hypot(cx - px, cy - py);
    if (d > 0) sum += d;
    px = cx, py = cy;
  }
  return sum;
}

// Writes pairs, the start and end of each step, not a running polyline, so out grows by an even
// number. Steps are about 16 units long: for a length of 100, dt is 0.16 and seven pairs result,
// the last one ending past t = 1.
void CBezierUtil::Flatten(const CBezierUtil& x, const CBezierUtil& y, std::vector<POINT>& out) {
  const double l = GetLength(x, y);
  // A curve of no length would make dt infinite; it adds no points.
  if (!(l > 0)) return;
  const double dt = 16.0 / l;
  for (double t = 0; t < 1; t += dt) {
    out.push_back(POINT{static_cast<LONG>(std::trunc(x.Evaluate(t))), static_cast<LONG>(std::trunc(y.Evaluate(t)))});
    out.push_back(POINT{static_cast<LONG>(std::trunc(x.Evaluate(t + dt))),
                        static_cast<LONG>(std::trunc(y.Evaluate(t + dt)))});
  }
}

void CPWCurveObject::RegisterClass() { RegisterPWObjectClass(PWOBJ_CURVE, createCurve); }

CPWCurveObject::CPWCurveObject(bool select, int32_t id, int32_t type, const std::vector<POINT>& points,
                               int32_t rotation)
    : CPWRectObject(select, id, RECT{0, 0, 0, 0}, type, rotation), m_points(points) {
  m_pointCount = static_cast<int32_t>(m_points.size());
  m_vertexSelection.assign(m_points.size(), false);
  // The base was given an empty rectangle, so the real frame is worked out once the points are in
  // place.
  UpdateFrame();
}

CPWObject* CPWCurveObject::CreateObject() { return new CPWCurveObject(); }

CPWObject& CPWCurveObject::Copy(const CPWObject& other) {
  CPWRectObject::Copy(other);
  if (auto* c = dynamic_cast<const CPWCurveObject*>(&other)) {
    m_points = c->m_points;
    m_pointCount = c->m_pointCount;
    m_arrowDir = c->m_arrowDir;
    m_startArrowType = c->m_startArrowType;
    m_endArrowType = c->m_endArrowType;
    m_vertexSelection = c->m_vertexSelection;
    m_closed = c->m_closed;
    m_currentVertex = c->m_currentVertex;
  }
  return *this;
}

void CPWCurveObject::CopyStyle(const CPWObject& other) {
  CPWRectObject::CopyStyle(other);
  if (auto* c = dynamic_cast<const CPWCurveObject*>(&other)) {
    // Arrows and the closed state count as style; the vertices and their selection do not.
    m_arrowDir = c->m_arrowDir;
    m_startArrowType = c->m_startArrowType;
    m_endArrowType = c->m_endArrowType;
    m_closed = c->m_closed;
  }
}

// The box around the vertices, or an empty one for fewer than two. The Bezier control points lie
// on the lines between vertices, so the curve itself stays inside; line width and arrow heads may
// reach beyond.
void CPWCurveObject::GetRect(RECT& r, int) const {
  if (m_points.size() < 2) {
    r = RECT{0, 0, 0, 0};
    return;
  }
  r = RECT{m_points[0].x, m_points[0].y, m_points[0].x, m_points[0].y};
  for (const POINT& p : m_points) {
    r.left = std::min(r.left, p.x), r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x), r.bottom = std::max(r.bottom, p.y);
  }
}

void CPWCurveObject::UpdateFrame() { GetRect(m_rect, 0); }

// Moves the curve and does not scale it: only the centre of the new rectangle counts. With a frame
// from 0 to 100 and a new one from 200 to 400, the centre goes from 50 to 300, so each x grows by
// 250 and the width stays 100.
void CPWCurveObject::SetRect(const RECT& rect, bool repaint) {
  if (repaint) Invalidate();
  if (m_bLock) return;
  UpdateFrame();
  // The given rectangle may be drawn from any corner, so its sides are sorted before they are
  // compared.
  RECT n{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
         std::max(rect.top, rect.bottom)};
  const RECT& o = m_rect;
  if (n.left != o.left || n.top != o.top || n.right != o.right || n.bottom != o.bottom) {
    // Taken in 64 bits, since the difference of two LONG centres may not fit in 32.
    const int64_t dx = int64_t(pwobj::midOf(n.left, n.right)) - pwobj::midOf(o.left, o.right);
    const int64_t dy = int64_t(pwobj::midOf(n.top, n.bottom)) - pwobj::midOf(o.top, o.bottom);
    for (POINT& p : m_points) p.x = pwobj::offsetOf(p.x, dx), p.y = pwobj::offsetOf(p.y, dy);
  }
  UpdateFrame();
  // The first Invalidate covered the old place, this one covers the new.
  if (repaint) Invalidate();
}

void CPWCurveObject::Move(int dx, int dy, bool repaint) {
  // With at least one vertex selected only those vertices move; otherwise the base moves the whole
  // object.
  if (!HasSelectedVertex()) {
    CPWRectObject::Move(dx, dy, repaint);
    return;
  }
  if (repaint) Invalidate();
  for (size_t i = 0; i < m_points.size(); ++i)
    if (i < m_vertexSelection.size() && m_vertexSelection[i]) m_points[i].x += dx, m_points[i].y += dy;
  UpdateFrame();
  if (repaint) Invalidate();
}

void CPWCurveObject::SetSelect(bool select, bool repaint) {
  CPWRectObject::SetSelect(select, repaint);
  // A selection left behind would make the next Move shift single vertices instead of the whole
  // curve.
  if (!select) ClearVertexSelection();
}

void CPWCurveObject::SetRotation(int32_t angle, SIZE page) {
  CPWRectObject::SetRotation(angle, page);
  // The vertices are turned one by one with the same angle and page size that the base was given.
  for (POINT& p : m_points) p = QXMFCCommon::qxm_TransCoordAPI2CTRL_Pnt(angle, page, p);
}

bool CPWCurveObject::IsPropertySupported(int id, bool toolMode) const {
  if (toolMode) return id == 0 || id == 200 || id == 201 || id == 202 || id == 204;
  for (int k : {101, 102, 105, 106, 108, 200, 201, 202, 204, 700, 701})
    if (id == k) return true;
  return false;
}

// Only computes where the vertices would go; m_points stays unchanged until a result is passed to
// SetPoints.
void CPWCurveObject::GetMappedPoints(const RECT& newFrame, std::vector<POINT>& out) {
  out.clear();
  for (const POINT& p : m_points) {
    POINT q;
    out.push_back(ScalePointToRect(q, newFrame, p));
  }
}

void CPWCurveObject::GetMovedPoints(POINT offset, std::vector<POINT>& out, bool selectedOnly) const {
  out = m_points;
  for (size_t i = 0; i < out.size(); ++i) {
    // With selectedOnly, the vertex last found by HitTest moves too, even if it is not selected;
    // -1 matches none.
    const bool move = !selectedOnly || (i < m_vertexSelection.size() && m_vertexSelection[i]) ||
                      static_cast<int32_t>(i) == m_currentVertex;
    if (move) out[i].x += offset.x, out[i].y += offset.y;
  }
}

void CPWCurveObject::SetPoints(const std::vector<POINT>& points, bool repaint) {
  if (repaint) Invalidate();
  // An empty list is ignored and the old vertices stay.
  if (!points.empty()) {
    m_points = points;
    m_pointCount = static_cast<int32_t>(points.size());
    // Vertices that keep their index keep their selection; added ones start unselected.
    m_vertexSelection.resize(points.size(), false);
  }
  UpdateFrame();
  if (repaint) Invalidate();
}

void CPWCurveObject::InsertVertex(int index, int x, int y) {
  index = std::clamp(index, 0, static_cast<int>(m_points.size()));
  m_points.insert(m_points.begin() + index, POINT{x, y});
  // Brought to the old vertex count first, so that the insertion below shifts the flags exactly as
  // it shifted the points.
  m_vertexSelection.resize(m_points.size() - 1, false);
  m_vertexSelection.insert(m_vertexSelection.begin() + index, false);
  m_pointCount = static_cast<int32_t>(m_points.size());
}

void CPWCurveObject::DeleteVertex(int index) {
  // At least two vertices have to remain, as a curve with fewer is not drawn.
  if (m_points.size() <= 2 || index < 0 || index >= static_cast<int>(m_points.size())) return;
  // Called before the erase, while the end points still tell where the old arrow heads are.
  Invalidate();
  m_points.erase(m_points.begin() + index);
  if (index < static_cast<int>(m_vertexSelection.size())) m_vertexSelection.erase(m_vertexSelection.begin() + index);
  m_pointCount = static_cast<int32_t>(m_points.size());
}

void CPWCurveObject::ClearVertexSelection() { m_vertexSelection.assign(m_points.size(), false); }

bool CPWCurveObject::HasSelectedVertex() const {
  return std::find(m_vertexSelection.begin(), m_vertexSelection.end(), true) != m_vertexSelection.end();
}

void CPWCurveObject::SelectVertex(int index, bool on) {
  if (index >= 0 && index < static_cast<int>(m_vertexSelection.size())) m_vertexSelection[index] = on;
}

// Builds 3 * (n - 2) + 1 control points from n vertices, and none for fewer than three, so callers
// draw two-vertex lines themselves. The curve starts at the first vertex, ends at the last and
// rounds off those between. For (0, 0), (120, 0), (120, 120) the result is (0, 0), (110, 0), (120,
// 10), (120, 120).
void CPWCurveObject::MakeBezierPoints(const std::vector<POINT>& v, std::vector<POINT>& out, bool toDevice) {
  out.clear();
  const size_t n = v.size();
  if (n < 3) return;
  for (size_t j = 0; j + 1 < n; ++j) {
    const POINT a = v[j], b = v[j + 1];
    const double l = length(a, b);
    if (j == 0) {
      out.push_back(a);
      out.push_back(backFrom(a, b, l / 12));
    }
    // A middle segment ends one piece and starts the next at its midpoint. Both handles lie on the
    // segment itself, a sixth of its length from each end, so the pieces join without a kink.
    if (j > 0 && j < n - 2) {
      out.push_back(backFrom(b, a, l / 6));
      out.push_back(POINT{a.x + (b.x - a.x) / 2, a.y + (b.y - a.y) / 2});
      out.push_back(backFrom(a, b, l / 6));
    }
    if (j == n - 2) {
      out.push_back(backFrom(b, a, l / 12));
      out.push_back(b);
    }
  }
  // Converted last, so that the handle distances are measured in page units.
  if (toDevice)
    for (POINT& p : out) p = LogicalToDevicePoint(p);
}

// When all vertices share x or y, gives the two extremes: x values 10, 50, 30 on one height give
// 10 to 50. If the vertices coincide, a and b are equal. On false a and b are left untouched,
// which DrawFocusFrame relies on.
bool CPWCurveObject::AxisAlignedSegment(const std::vector<POINT>& v, POINT& a, POINT& b) {
  if (v.empty()) return false;
  bool sameX = true, sameY = true;
  LONG minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
  for (const POINT& p : v) {
    sameX &= p.x == v[0].x;
    sameY &= p.y == v[0].y;
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  if (sameX) {
    a = POINT{v[0].x, minY}, b = POINT{v[0].x, maxY};
    return true;
  }
  if (sameY) {
    a = POINT{minX, v[0].y}, b = POINT{maxX, v[0].y};
    return true;
  }
  return false;
}

void CPWCurveObject::AddCurvePath(CPWCanvas& canvas, const std::vector<POINT>& v) {
  POINT a, b;
  // The Bezier stops short of the inner vertices, so a line that doubles back would lose part of
  // its extent; the segment shows all of it.
  if (AxisAlignedSegment(v, a, b)) {
    canvas.MoveTo(a.x, a.y);
    canvas.LineTo(b.x, b.y);
    return;
  }
  if (v.size() > 2) {
    std::vector<POINT> bez;
    MakeBezierPoints(v, bez, false);
    canvas.PolyBezier(bez.data(), static_cast<int>(bez.size()));
  } else if (v.size() == 2) {
    canvas.MoveTo(v[0].x, v[0].y);
    canvas.LineTo(v[1].x, v[1].y);
  }
}

void CPWCurveObject::CreatePath(CPWCanvas& canvas) {
  // A copy, because the ends are shortened for drawing only.
  std::vector<POINT> v = m_points;
  const float c = GetLineEndSize(*this, 6, 1.0f, 1.5f, 3.0f);
  if (v.size() >= 2) {
    // Only arrow type 2 shortens the line; each end is cut towards its neighbouring vertex.
    if (m_startArrowType == 2) QXMFCCommon::qxm_CutLine(v[1], v[0], c, true);
    if (m_endArrowType == 2) QXMFCCommon::qxm_CutLine(v[v.size() - 2], v.back(), c, true);
  }
  AddCurvePath(canvas, v);
}

void CPWCurveObject::Draw(CPWCanvas& canvas) {
  if (!m_bDraw || m_points.size() < 2) return;
  DrawFrame(canvas);
  const size_t n = m_points.size();
  // The head takes its direction from the neighbouring vertex and sits on the stored end, not on
  // the shortened one used by CreatePath.
  if (m_startArrowType)
    CPWLineObject::DrawArrowHead(m_points[0], &canvas, *this, m_points[1], m_lineColor, m_startArrowType, m_lineWidth,
                                 1.0f, nullptr);
  if (m_endArrowType)
    CPWLineObject::DrawArrowHead(m_points[n - 1], &canvas, *this, m_points[n - 2], m_lineColor, m_endArrowType,
                                 m_lineWidth, 1.0f, nullptr);
}

void CPWCurveObject::DrawTracker(HDC dc) {
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (m_points.size() < 2 || !doc || !dc) return;
  // Modes 54 and 55 are those in which HitTest picks single vertices, so each vertex gets a round
  // handle there; other modes show the base's tracker.
  if (doc->InsertMode() != 54 && doc->InsertMode() != 55) {
    CPWRectObject::DrawTracker(dc);
    return;
  }
  const int saved = SaveDC(dc);
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  // GDI colours hold blue in the high byte, so 0xFF0000 is blue.
  HBRUSH white = CreateSolidBrush(0xFFFFFF), blue = CreateSolidBrush(0xFF0000);
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
  for (size_t i = 0; i < m_points.size(); ++i) {
    const bool selected = i < m_vertexSelection.size() && m_vertexSelection[i];
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(selected ? blue : white));
    RECT r;
    GetTrackerHandleRect(m_points[i], r);
    ::Ellipse(dc, r.left, r.top, r.right, r.bottom);
  }
  // Deselects the pen and brushes first, because GDI objects should not be deleted while a context
  // still holds them.
  RestoreDC(dc, saved);
  DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
  DeleteObject(reinterpret_cast<HGDIOBJ>(white));
  DeleteObject(reinterpret_cast<HGDIOBJ>(blue));
}

void CPWCurveObject::DrawFocusFrame(HDC dc) {
  if (m_bLock || m_points.size() < 2 || !GetObjectContext().activeView || !dc) return;
  XorFeedbackDC xorDc(dc, PS_DOT, kFocusXorColor);
  // Preset for two vertices on a slanted line, where AxisAlignedSegment leaves them as they are.
  POINT a = m_points[0], b = m_points[1];
  if (AxisAlignedSegment(m_points, a, b) || m_points.size() == 2) {
    const POINT seg[2] = {LogicalToDevicePoint(a), LogicalToDevicePoint(b)};
    ::Polyline(dc, seg, 2);
    return;
  }
  std::vector<POINT> bez;
  MakeBezierPoints(m_points, bez, true);
  ::PolyBezier(dc, bez.data(), static_cast<DWORD>(bez.size()));
}

int CPWCurveObject::HitTest(POINT p) {
  CPWObjectDocument* doc = ActiveObjectDocument();
  // Reset on each test, so GetMovedPoints cannot move a vertex found by an earlier click.
  m_currentVertex = -1;
  if (!doc) return PWHIT_NONE;
  const int t = static_cast<int>(GetLineWidthPixels(m_lineWidth, *this) * 0.5f * ActiveViewScale() + 3);
  auto near = [&](POINT d) { return std::abs(p.x - d.x) <= t && std::abs(p.y - d.y) <= t; };
  const int n = static_cast<int>(m_points.size());
  if (doc->InsertMode() == 54 || doc->InsertMode() == 55) {
    for (int i = 0; i < n; ++i) {
      if (near(LogicalToDevicePoint(m_points[i]))) {
        m_currentVertex = i;
        // 16 stands for the first vertex, 17 for the last and 18 for those between.
        return GetHitCode(*this, i == 0 ? 16 : i == n - 1 ? 17 : 18);
      }
    }
  } else {
    const int h = CPWRectObject::HitTest(p);
    // Being inside the frame is not enough for a body hit: the position has to be near the curve
    // itself, which is tested below.
    if (h != PWHIT_NONE && h != PWHIT_BODY) return h;
  }
  if (n < 2) return PWHIT_NONE;
  // All vertices lie on one spot, so there is no line to follow and a small box around it is
  // tested.
  if (m_rect.left == m_rect.right && m_rect.top == m_rect.bottom) {
    RECT d = LogicalToDeviceRect(m_rect, true);
    if (p.x >= d.left - 1 && p.x <= d.right + 1 && p.y >= d.top - 1 && p.y <= d.bottom + 1)
      return GetHitCode(*this, PWHIT_BODY);
    return PWHIT_NONE;
  }
  if (n == 2) {
    // The walk of the line's hit test, boxes only.
    const POINT a = LogicalToDevicePoint(m_points[0]), b = LogicalToDevicePoint(m_points[1]);
    const int sx = a.x <= b.x ? 1 : -1, sy = a.y <= b.y ? 1 : -1;
    LONG dx = b.x - a.x, dy = b.y - a.y;
    // Prevents a division by zero. For a vertical line the slope then equals its height, so with a
    // step of 1 the second box already spans the whole line.
    if (dx == 0) dx = 1;
    if (dy == 0) dy = 1;
    const float slope = std::fabs(static_cast<float>(dy)) / std::fabs(static_cast<float>(dx));
    POINT prev = a;
    // Walks along x in steps of half the tolerance, testing the box between neighbouring points
    // widened by t. A step of 0 would never end.
    const int step = std::max(t / 2, 1);
    for (long i = 0;; i += step) {
      const POINT cur{static_cast<LONG>(a.x + i * sx), static_cast<LONG>(a.y + std::trunc(i * sy * slope))};
      if (p.x >= std::min(prev.x, cur.x) - t && p.x < std::max(prev.x, cur.x) + t &&
          p.y >= std::min(prev.y, cur.y) - t && p.y < std::max(prev.y, cur.y) + t)
        return GetHitCode(*this, PWHIT_BODY);
      // Checked after the box test, so the last stretch is covered. The loop ends only by
      // returning, so the code below sees three or more vertices.
      if (std::labs(static_cast<long>(b.x - a.x)) < i) return PWHIT_NONE;
      prev = cur;
    }
  }
  std::vector<POINT> bez;
  MakeBezierPoints(m_points, bez, false);
  // Neighbouring pieces share a control point, hence the step of 3: seven points give pieces at k
  // = 0 and k = 3.
  for (size_t k = 0; k + 3 < bez.size(); k += 3) {
    CBezierUtil x{static_cast<double>(bez[k].x), static_cast<double>(bez[k + 1].x), static_cast<double>(bez[k + 2].x),
                  static_cast<double>(bez[k + 3].x)};
    CBezierUtil y{static_cast<double>(bez[k].y), static_cast<double>(bez[k + 1].y), static_cast<double>(bez[k + 2].y),
                  static_cast<double>(bez[k + 3].y)};
    std::vector<POINT> pairs;
    CBezierUtil::Flatten(x, y, pairs);
    // The start of each pair is enough: at 96 dpi and zoom 1 they lie about one pixel apart, well
    // within the tolerance.
    for (size_t i = 0; i < pairs.size(); i += 2)
      if (near(LogicalToDevicePoint(pairs[i]))) return GetHitCode(*this, PWHIT_BODY);
  }
  return PWHIT_NONE;
}

void CPWCurveObject::Invalidate() {
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (!doc) return;
  doc->InvalidatePageRect(m_rect, 7);
  const size_t n = m_points.size();
  if (n < 2) return;
  // Arrow heads can reach beyond the frame of the vertices, so each is invalidated separately.
  // With a null canvas DrawArrowHead reports its extent in area.
  for (int end = 0; end < 2; ++end) {
    const int type = end == 0 ? m_startArrowType : m_endArrowType;
    if (!type) continue;
    RECT area{0, 0, 0, 0};
    const POINT at = end == 0 ? m_points[0] : m_points[n - 1];
    const POINT other = end == 0 ? m_points[1] : m_points[n - 2];
    CPWLineObject::DrawArrowHead(at, nullptr, *this, other, m_lineColor, type, m_lineWidth, ActiveViewScale(), &area);
    doc->InvalidateActiveViewRect(area, 0);
  }
}

bool CPWCurveObject::SaveToXml(QXCommonNS::QXXmlSerializer* s) {
  if (!CPWRectObject::SaveToXml(s)) return false;
  std::string text;
  char buf[32];
  for (const POINT& p : m_points) {
    // Gives text such as "0,0 120,0 "; the longest pair takes 24 characters and fits in buf.
    std::snprintf(buf, sizeof buf, "%d,%d ", static_cast<int>(p.x), static_cast<int>(p.y));
    text += buf;
  }
  pwxml::Write(s, "points", icu::UnicodeString::fromUTF8(text));
  pwxml::WriteInt(s, "arrow-dir", m_arrowDir);
  pwxml::WriteInt(s, "arrow-type", m_startArrowType);
  pwxml::WriteInt(s, "arrow-type-e", m_endArrowType);
  pwxml::WriteInt(s, "both-end-stat", m_closed);
  return true;
}

bool CPWCurveObject::LoadFromXml(int32_t version, QXCommonNS::QXElement* e, CPWObjectDocument* doc) {
  if (!CPWRectObject::LoadFromXml(version, e, doc)) return false;
  const icu::UnicodeString text = pwxml::Text(e, "points");
  m_points.clear();
  int32_t start = 0;
  while (start <= text.length()) {
    int32_t space = text.indexOf(u' ', start);
    if (space < 0) space = text.length();
    const icu::UnicodeString piece(text, start, space - start);
    // Ends the list at the trailing space SaveToXml writes; two spaces in a row end it as well.
    if (piece.isEmpty()) break;
    const int32_t comma = piece.indexOf(u',');
    const icu::UnicodeString xs = comma < 0 ? piece : icu::UnicodeString(piece, 0, comma);
    // A piece without a comma is taken as x, with y read as 0.
    const icu::UnicodeString ys = comma < 0 ? icu::UnicodeString() : icu::UnicodeString(piece, comma + 1);
    m_points.push_back(POINT{coordinate(xs), coordinate(ys)});
    start = space + 1;
  }
  m_pointCount = static_cast<int32_t>(m_points.size());
  pwxml::ReadInt(e, "arrow-dir", m_arrowDir);
  // Has to follow the reading of arrow-dir, which it is given.
  ReadArrowTypes(version, e, m_arrowDir, m_startArrowType, m_endArrowType);
  // Gives the flags the length of the newly read list.
  ClearVertexSelection();
  if (version == 6) {
    const QXCommonNS::QXValue v = pwxml::Attr(e, "area-close");
    // In version 6 a missing attribute means closed, and a present one only if it is exactly
    // "true".
    m_closed = (pwxml::IsAbsent(v) || pwxml::Text(e, "area-close") == icu::UnicodeString(u"true")) ? 1 : 0;
  } else {
    pwxml::ReadInt(e, "both-end-stat", m_closed);
  }
  return true;
}

void CPWCurveObject::Serialize(CUXArchive& ar) {
  CPWRectObject::Serialize(ar);
  if (ar.IsStoring()) {
    // Each value follows a tag. The count has to come before the points, because the reader needs
    // it when it meets tag 2.
    ar.WriteShort(1).WriteInt(m_pointCount);
    ar.WriteShort(2);
    for (const POINT& p : m_points) ar.WriteInt(p.x).WriteInt(p.y);
    ar.WriteShort(3).WriteInt(m_arrowDir);
    ar.WriteShort(4).WriteInt(m_startArrowType);
    ar.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker));
    return;
  }
  int32_t count = 0;
  for (;;) {
    uint16_t tag = 0;
    ar.ReadShort(tag);
    if (tag == CUXArchive::kEndMarker) break;
    switch (tag) {
      case 1: ar.ReadInt(count); break;
      case 2: {
        // Read as far as the data goes: a damaged count never allocates ahead.
        std::vector<POINT> pts;
        for (int32_t i = 0; i < count; ++i) {
          POINT p{};
          ar.ReadInt(p.x).ReadInt(p.y);
          pts.push_back(p);
        }
        m_points = std::move(pts);
        break;
      }
      case 3: ar.ReadInt(m_arrowDir); break;
      case 4: ar.ReadInt(m_startArrowType); break;
      // Unknown tags are skipped, so the known values after them can still be read.
      default: ar.SkipValue(); break;
    }
  }
  // The count comes from the points really held, not from the stored number; the selection and
  // frame are then rebuilt from them.
  m_pointCount = static_cast<int32_t>(m_points.size());
  ClearVertexSelection();
  UpdateFrame();
}
