/*
 * Implements a polyline and, built on it, a connector whose two ends can carry the ids of linked
 * objects. The vertices stay in page units in m_points and are turned into device pixels for hit
 * tests and screen feedback. HitTest leaves the vertex it found in m_currentVertex, and the
 * connector's DrawFocusFrame later draws guide lines through that vertex. The RegisterClass
 * methods must run before the factory can make these objects, and the connector's also fills the
 * hooks through which link records reach its ends.
 */
#include "pageobjects/pw_polyline_object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pageobjects/pw_geometry.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_region.h"
#include "object_helpers.h"
#include "pageobjects/object_document.h"
#include "pageobjects/pw_canvas.h"
#include "pageobjects/pw_line_object.h"
#include "pageobjects/pw_object_factory.h"
#include "foundation/pw_xml_util.h"
#include "uicommon/qxm_geometry.h"

namespace {

using pwobj::inList;

// The rectangle and the two unnamed numbers are ignored: the shape comes from the points alone.
CPWObject* createPolyLine(bool select, const RECT&, int32_t, int32_t id, int32_t, const std::vector<POINT>& points,
                          int32_t rotation) {
  return new CPWPolyLineObject(select, id, points, rotation);
}

CPWObject* createConnector(bool select, const RECT&, int32_t, int32_t id, int32_t, const std::vector<POINT>& points,
                           int32_t rotation) {
  return new CPWConnectorObject(select, id, points, rotation);
}

// Device points on a context in device pixels: the page mapping is dropped.
}  // namespace

// The static is built on the first call, so the hooks can be filled during start-up in whatever
// order that runs. Every caller shares the one instance.
ConnectorHooks& GetConnectorHooks() {
  static ConnectorHooks hooks;
  return hooks;
}

void CPWPolyLineObject::RegisterClass() { RegisterPWObjectClass(PWOBJ_POLYLINE, createPolyLine); }
void CPWConnectorObject::RegisterClass() {
  RegisterPWObjectClass(PWOBJ_CONNECTOR, createConnector);
  // The document's link records reach a connector's ends through these.
  ConnectorHooks& hooks = GetConnectorHooks();
  // End 0 is the start and any other value the end. An object that is not a connector is left
  // alone.
  hooks.setLinkedId = [](CPWObject* o, int end, int32_t id) {
    if (auto* c = dynamic_cast<CPWConnectorObject*>(o)) end == 0 ? c->SetStartLink(id) : c->SetEndLink(id);
  };
  hooks.endPoint = [](CPWObject* o, int end, POINT& p) {
    auto* c = dynamic_cast<CPWConnectorObject*>(o);
    // On false p is untouched, so the caller must look at the result before using it.
    if (!c || c->GetPoints().empty()) return false;
    p = end == 0 ? c->GetPoints().front() : c->GetPoints().back();
    return true;
  };
}

CPWPolyLineObject::CPWPolyLineObject(bool select, int32_t id, const std::vector<POINT>& points, int32_t rotation,
                                     int32_t type)
    : CPWCurveObject(select, id, type, points, rotation) {}

CPWObject* CPWPolyLineObject::CreateObject() { return new CPWPolyLineObject(); }

// Tool mode has a list of its own: 103 passes in both, 105 just without it and 0 just with it.
bool CPWPolyLineObject::IsPropertySupported(int id, bool toolMode) const {
  if (toolMode) return inList(id, {0, 103, 104, 200, 201, 202, 204});
  return (id >= 101 && id <= 108) || inList(id, {200, 201, 202, 204, 205, 700, 701});
}

// Works on a copy of the vertices, because the ends may be shortened for the arrow heads while hit
// tests and the heads themselves need the true ends.
void CPWPolyLineObject::CreatePath(CPWCanvas& canvas) {
  std::vector<POINT> v = m_points;
  const float c = GetLineEndSize(*this, 6, 1.0f, 1.5f, 3.0f);
  if (v.size() >= 2) {
    // With arrow type 2 the end is cut back by c along its last segment, so that the line does not
    // run on under the head.
    if (m_startArrowType == 2) QXMFCCommon::qxm_CutLine(v[1], v[0], c, true);
    if (m_endArrowType == 2) QXMFCCommon::qxm_CutLine(v[v.size() - 2], v.back(), c, true);
  }
  POINT a, b;
  // When this holds, a to b is the whole path, however many vertices there are and even if the
  // outline is closed.
  if (AxisAlignedSegment(v, a, b)) {
    canvas.MoveTo(a.x, a.y);
    canvas.LineTo(b.x, b.y);
  } else if (v.size() > 2) {
    // Closing matters from three vertices up; a closed outline of two is drawn as a plain line.
    if (m_closed == 1)
      canvas.Polygon(v.data(), static_cast<int>(v.size()));
    else
      canvas.Polyline(v.data(), static_cast<int>(v.size()));
  } else if (v.size() == 2) {
    canvas.MoveTo(v[0].x, v[0].y);
    canvas.LineTo(v[1].x, v[1].y);
  }
}

void CPWPolyLineObject::Draw(CPWCanvas& canvas) {
  // Two vertices are the least that can be drawn, and the arrow heads below rely on it when they
  // read m_points[1] and m_points[n - 2].
  if (!m_bDraw || m_points.size() < 2) return;
  DrawFrame(canvas);
  if (m_diagonalLineType >= 1 && m_diagonalLineType <= 3) {
    canvas.SaveState();
    canvas.BeginPath();
    // The diagonals run between the corners of m_rect, which may lie outside the shape, so the
    // outline is made the clip before they are added. RestoreState brings the earlier clip back.
    canvas.ResetClipRegion();
    canvas.AddClipPolygon(m_points.data(), static_cast<int>(m_points.size()));
    canvas.SelectClipRegion();
    canvas.SetPen(m_lineStyle, LineWidthTwips(m_lineWidth), m_lineColor, GetPenFlags());
    const LONG l = std::min(m_rect.left, m_rect.right), r = std::max(m_rect.left, m_rect.right);
    const LONG t = std::min(m_rect.top, m_rect.bottom), b = std::max(m_rect.top, m_rect.bottom);
    // Type 1 falls from top left to bottom right, type 2 from top right to bottom left, and type 3
    // draws both.
    if (m_diagonalLineType == 1 || m_diagonalLineType == 3) {
      canvas.MoveTo(l, t);
      canvas.LineTo(r, b);
    }
    if (m_diagonalLineType == 2 || m_diagonalLineType == 3) {
      canvas.MoveTo(r, t);
      canvas.LineTo(l, b);
    }
    canvas.EndPath();
    canvas.FillStrokePath(1.0f, nullptr);
    canvas.RestoreState();
  }
  // A closed outline has no ends, hence no arrow heads.
  if (m_closed == 1) return;
  const size_t n = m_points.size();
  // Each head takes its direction from the neighbouring vertex. With two vertices the start head
  // uses 0 and 1, the end head 1 and 0.
  if (m_startArrowType)
    CPWLineObject::DrawArrowHead(m_points[0], &canvas, *this, m_points[1], m_lineColor, m_startArrowType, m_lineWidth,
                                 1.0f, nullptr);
  if (m_endArrowType)
    CPWLineObject::DrawArrowHead(m_points[n - 1], &canvas, *this, m_points[n - 2], m_lineColor, m_endArrowType,
                                 m_lineWidth, 1.0f, nullptr);
}

int CPWPolyLineObject::HitTestOutlineBand(POINT p, int t) {
  const int n = static_cast<int>(m_points.size());
  const bool closed = m_closed == 1;
  POINT nearest{0, 0};
  // A closed outline has one segment more, from the last vertex back to the first: four vertices
  // give 4 segments closed and 3 open.
  return HitTestSegments(*this, p, m_points.data(), closed ? n : n - 1, t, closed, nearest);
}

int CPWPolyLineObject::HitTest(POINT p) {
  CPWObjectDocument* doc = ActiveObjectDocument();
  m_currentVertex = -1;
  if (!doc) return PWHIT_NONE;
  // Half the line's width on screen plus 3 pixels of reach: a width of 4 pixels gives 5 at scale 1
  // and 7 at scale 2.
  const int t = static_cast<int>(GetLineWidthPixels(m_lineWidth, *this) * 0.5f * ActiveViewScale() + 3);
  const int n = static_cast<int>(m_points.size());
  // In these two insert modes the vertices are what can be grabbed; in the others it is the
  // handles of the frame.
  if (doc->InsertMode() == 54 || doc->InsertMode() == 55) {
    for (int i = 0; i < n; ++i) {
      const POINT d = LogicalToDevicePoint(m_points[i]);
      if (std::abs(p.x - d.x) <= t && std::abs(p.y - d.y) <= t) {
        m_currentVertex = i;
        // 16 is the first vertex, 17 the last and 18 one between, so m_currentVertex is needed to
        // tell which. Where vertices overlap, the lowest index wins.
        return GetHitCode(*this, i == 0 ? 16 : i == n - 1 ? 17 : 18);
      }
    }
  } else {
    // A body hit from the rectangle is not taken over, since it speaks for the bounding box and
    // not for the line; the outline is tested below instead.
    const int h = CPWRectObject::HitTest(p);
    if (h != PWHIT_NONE && h != PWHIT_BODY) return h;
  }
  if (n < 2) return PWHIT_NONE;
  // All vertices lie on one spot, so there is no segment to measure against; a box one pixel
  // larger on each side stands in.
  if (m_rect.left == m_rect.right && m_rect.top == m_rect.bottom) {
    const RECT d = LogicalToDeviceRect(m_rect, true);
    if (p.x >= d.left - 1 && p.x <= d.right + 1 && p.y >= d.top - 1 && p.y <= d.bottom + 1)
      return GetHitCode(*this, PWHIT_BODY);
    return PWHIT_NONE;
  }
  const int band = HitTestOutlineBand(p, t);
  if (band != PWHIT_NONE) return band;
  if (m_fillColor == -1) return PWHIT_NONE;
  std::vector<POINT> device;
  for (const POINT& v : m_points) device.push_back(LogicalToDevicePoint(v));
  // GDI joins the last point to the first, so an open but filled outline can be hit inside too.
  // ALTERNATE counts crossings: the middle of a five-pointed star drawn in one stroke is outside.
  HRGN rgn = CreatePolygonRgn(device.data(), n, ALTERNATE);
  const bool inside = rgn && PtInRegion(rgn, p.x, p.y);
  if (rgn) DeleteObject(reinterpret_cast<HGDIOBJ>(rgn));
  return inside ? GetHitCode(*this, PWHIT_BODY) : PWHIT_NONE;
}

bool CPWPolyLineObject::HitTestOutline(POINT point, POINT& nearest, int32_t& id, int32_t& edge) const {
  const int n = static_cast<int>(m_points.size());
  const bool closed = m_closed == 1;
  const int count = closed ? n : n - 1;
  if (count <= 0) {
    id = -1;
    return false;
  }
  // Segments count from 1, so zero or less means none was near enough. In that case edge keeps the
  // caller's value and id becomes -1.
  const int found = FindNearestSegment(point, m_points, count, closed, nearest);
  if (found <= 0) {
    id = -1;
    return false;
  }
  edge = found;
  id = m_id;
  return true;
}

void CPWPolyLineObject::DrawOutlineXor(HDC dc) const {
  std::vector<POINT> device;
  for (const POINT& v : m_points) device.push_back(LogicalToDevicePoint(v));
  // GDI's Polyline does not close a figure, so the first point is added again: a triangle is drawn
  // from 4 points.
  if (m_closed == 1 && device.size() > 2) device.push_back(device[0]);
  // The object has to live until the line is drawn, as it sets up the context for it. Drawing the
  // same outline a second time in xor mode removes it.
  XorFeedbackDC xorDc(dc, PS_DOT, kFocusXorColor);
  ::Polyline(dc, device.data(), static_cast<int>(device.size()));
}

void CPWPolyLineObject::DrawFocusFrame(HDC dc) {
  if (m_bLock || m_points.size() < 2 || !dc) return;
  DrawOutlineXor(dc);
}

CPWConnectorObject::CPWConnectorObject(bool select, int32_t id, const std::vector<POINT>& points, int32_t rotation)
    : CPWPolyLineObject(select, id, points, rotation, PWOBJ_CONNECTOR) {}

CPWObject* CPWConnectorObject::CreateObject() { return new CPWConnectorObject(); }

CPWObject& CPWConnectorObject::Copy(const CPWObject& other) {
  CPWPolyLineObject::Copy(other);
  // The links are taken from another connector; with any other source the present ones stay.
  if (auto* c = dynamic_cast<const CPWConnectorObject*>(&other)) {
    m_startLink = c->m_startLink;
    m_endLink = c->m_endLink;
  }
  return *this;
}

void CPWConnectorObject::InitDefaultStyle() {
  m_lineColor = 0;
  m_lineStyle = 0;
  m_lineWidth = 1;
  m_closed = 0;
}

bool CPWConnectorObject::IsPropertySupported(int id, bool toolMode) const {
  if (toolMode) return inList(id, {0, 200, 201, 202, 204});
  return inList(id, {101, 102, 105, 106, 108, 200, 201, 202, 204, 803});
}

void CPWConnectorObject::Draw(CPWCanvas& canvas) {
  if (m_bDraw && m_points.size() > 1) CPWPolyLineObject::Draw(canvas);
}

// Unlike the polyline's test, this one tries the vertices in every insert mode. Frame handles and
// the inside of the shape do not count.
int CPWConnectorObject::HitTest(POINT p) {
  CPWObjectDocument* doc = ActiveObjectDocument();
  m_currentVertex = -1;
  if (!doc) return PWHIT_NONE;
  const int t = static_cast<int>(GetLineWidthPixels(m_lineWidth, *this) * 0.5f * ActiveViewScale() + 3);
  const int n = static_cast<int>(m_points.size());
  for (int i = 0; i < n; ++i) {
    const POINT d = LogicalToDevicePoint(m_points[i]);
    if (std::abs(p.x - d.x) <= t && std::abs(p.y - d.y) <= t) {
      m_currentVertex = i;
      return GetHitCode(*this, i == 0 ? 16 : i == n - 1 ? 17 : 18);
    }
  }
  if (n < 2) return PWHIT_NONE;
  return HitTestOutlineBand(p, t);
}

// COLORREF keeps blue in the high byte: a selected end is blue, an end with a negative link id red
// and a linked one green. Selection wins over the link.
COLORREF CPWConnectorObject::EndHandleColor(bool first) const {
  const size_t index = first ? 0 : m_points.size() - 1;
  if (index < m_vertexSelection.size() && m_vertexSelection[index]) return 0xFF0000;
  return (first ? m_startLink : m_endLink) < 0 ? 0x0000FF : 0x00FF00;
}

void CPWConnectorObject::DrawTracker(HDC dc) {
  if (m_points.size() < 2 || !dc) return;
  SaveDC(dc);
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
  // The brushes are kept until RestoreDC has put the old one back, because GDI objects must not be
  // deleted while selected into a context.
  std::vector<HBRUSH> brushes;
  for (size_t i = 0; i < m_points.size(); ++i) {
    const bool end = i == 0 || i == m_points.size() - 1;
    const bool selected = i < m_vertexSelection.size() && m_vertexSelection[i];
    const COLORREF colour = end ? EndHandleColor(i == 0) : selected ? 0xFF0000 : 0xFFFFFF;
    HBRUSH b = CreateSolidBrush(colour);
    brushes.push_back(b);
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(b));
    RECT r;
    GetTrackerHandleRect(m_points[i], r);
    // The two ends show as circles and the vertices between them as squares.
    if (end)
      ::Ellipse(dc, r.left, r.top, r.right, r.bottom);
    else
      ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  }
  RestoreDC(dc, -1);
  DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
  for (HBRUSH b : brushes) DeleteObject(reinterpret_cast<HGDIOBJ>(b));
}

void CPWConnectorObject::DrawFocusFrame(HDC dc) {
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (m_bLock || m_points.size() < 2 || !doc || !dc) return;
  DrawOutlineXor(dc);
  if (doc->InsertMode() != 54 && doc->InsertMode() != 55) return;
  // The last HitTest leaves -1 after a miss, and the number of vertices may have changed since a
  // hit, so both limits are checked before indexing.
  if (m_currentVertex < 0 || m_currentVertex >= static_cast<int32_t>(m_points.size())) return;
  // The count covers every page: with two or more objects selected no guide lines appear.
  int selected = 0;
  for (int32_t page = 1; page <= doc->GetPageCount(); ++page)
    for (const CPWObject* o : doc->GetPage(page))
      if (o && o->IsSelected()) ++selected;
  if (selected == 1) DrawGuideLines(LogicalToDevicePoint(m_points[m_currentVertex]), dc);
}

// The link ids follow the data of the base class, and are left out if that could not be written.
bool CPWConnectorObject::SaveToXml(QXCommonNS::QXXmlSerializer* s) {
  if (!CPWCurveObject::SaveToXml(s)) return false;
  pwxml::WriteInt(s, "slink-objid", m_startLink);
  pwxml::WriteInt(s, "elink-objid", m_endLink);
  return true;
}

bool CPWConnectorObject::LoadFromXml(int32_t version, QXCommonNS::QXElement* e, CPWObjectDocument* doc) {
  if (!CPWCurveObject::LoadFromXml(version, e, doc)) return false;
  pwxml::ReadInt(e, "slink-objid", m_startLink);
  pwxml::ReadInt(e, "elink-objid", m_endLink);
  return true;
}
