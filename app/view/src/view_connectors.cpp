// Connectors in the page view: connection points on the outlines of
// connectable objects, the ends of a connector snapped onto them, and the
// connector frames that follow an object being moved or resized.
#include <algorithm>
#include <cmath>
#include <limits>

#include "document/connector_links.h"
#include "document/penwick_doc.h"
#include "document/pw_helpers.h"
#include "document/undo_object.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_object.h"
#include "view/penwick_view.h"

namespace {

// Snaps the ends of connectors onto the outlines of connectable page objects and keeps linked
// connectors attached while those objects are dragged. Snapping searches the current page for the
// nearest outline point and records the object's id in the document's link list. During a drag,
// AddDragFrames reads those links and works out new connector points in frames only, leaving the
// objects untouched. ApplyConnectorFrames then writes the frames' points into the connectors,
// after copying the earlier state into the undo record.
double connDistance(POINT a, POINT b) { return std::hypot(double(a.x - b.x), double(a.y - b.y)); }

RECT connNormalised(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

RECT connBounds(const std::vector<POINT>& points) {
  if (points.empty()) return RECT{0, 0, 0, 0};
  RECT r{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const POINT& p : points)
    r = RECT{std::min(r.left, p.x), std::min(r.top, p.y), std::max(r.right, p.x), std::max(r.bottom, p.y)};
  return r;
}

// Where a rectangle inside `from` lies once `from` becomes `to` (a member of
// a group whose frame is moved or resized).
RECT connMapInto(const RECT& from, const RECT& to, const RECT& inner) {
  // A frame without width or height gets scale 1, which avoids a division by zero and merely
  // shifts the member. Example: from 0..100 to 50..250 gives sx = 2, so an inner left of 25 lands
  // at 50 + 25 * 2 = 100.
  const double sx = from.right != from.left ? double(to.right - to.left) / (from.right - from.left) : 1.0;
  const double sy = from.bottom != from.top ? double(to.bottom - to.top) / (from.bottom - from.top) : 1.0;
  auto x = [&](LONG v) { return static_cast<LONG>(to.left + (v - from.left) * sx); };
  auto y = [&](LONG v) { return static_cast<LONG>(to.top + (v - from.top) * sy); };
  return RECT{x(inner.left), y(inner.top), x(inner.right), y(inner.bottom)};
}

// The end keeps its place along the linked side: weighted by its distances
// to the old edge's ends, onto the same side of the new rectangle.
POINT connFollowSide(const CPWObject& object, int side, POINT end, const RECT& newRect) {
  POINT a{0, 0}, b{0, 0};
  object.GetEdge(side, a, b);
  std::vector<POINT> corners;
  AddRectCorners(corners, newRect);
  if (corners.size() < 4) return end;
  // Sides count from 1 to 4, and side n joins corners n - 1 and n % 4, so side 4 closes the
  // outline from corner 3 back to corner 0. The caller must have checked the range.
  const POINT n1 = corners[side - 1], n2 = corners[side % 4];
  const double da = connDistance(end, a), db = connDistance(end, b);
  POINT q = n1;
  // Each new corner is weighted by the distance to the opposite old one: with da = 30 and db = 10
  // the end lies three quarters of the way from n1 to n2. If both distances are zero, it stays on
  // n1.
  if (da + db > 0)
    q = POINT{static_cast<LONG>((db * n1.x + da * n2.x) / (da + db)), static_cast<LONG>((db * n1.y + da * n2.y) / (da + db))};
  if (object.GetType() == PWOBJ_ELLIPSE) {
    POINT on = q;
    if (GetEllipsePoint(newRect, q, on)) q = on;
  }
  return q;
}

// A frame of the list or of one of its frames' connector frames.
CPenwickView::DragFrame* connFindFrame(std::vector<CPenwickView::DragFrame>& frames, const CPWObject* object) {
  // Searches depth first. The result points into a vector, so it must not be kept across a
  // push_back to that vector.
  for (CPenwickView::DragFrame& f : frames) {
    if (f.object == object) return &f;
    if (CPenwickView::DragFrame* s = connFindFrame(f.subFrames, object)) return s;
  }
  return nullptr;
}

}  // namespace

// Writes the output parameters only when a point is found; callers set their own defaults. Of
// several hit objects the nearest outline wins, and at equal distance the one later in the page
// array, unless `keep` names another of them.
bool CPenwickView::FindConnectionPoint(POINT at, POINT& found, int32_t& objectId, int32_t& side, int32_t keep) {
  if (!m_doc || !m_doc->HasCurrentPage()) return false;
  // HitTest works in device coordinates while HitTestOutline takes the logical point, so both
  // forms are needed.
  const POINT device = LogicalToDevice(at);
  double best = std::numeric_limits<double>::max();
  bool any = false;
  CPWObjectArray& page = m_doc->GetPage(m_doc->m_currentPage);
  for (auto it = page.rbegin(); it != page.rend(); ++it) {
    CPWObject* o = *it;
    if (!o->IsConnectable()) continue;
    const int part = o->HitTest(device);
    if (part == -1 || part == 0) continue;
    POINT nearest{0, 0};
    int32_t id = -1, edge = 0;
    if (!o->HitTestOutline(at, nearest, id, edge) || id < 0) continue;
    const double d = connDistance(nearest, at);
    if (d < best || (d == best && id == keep && keep >= 0)) {
      best = d;
      found = nearest, objectId = id, side = edge;
      any = true;
    }
  }
  return any;
}

void CPenwickView::SnapConnectorEnds(CPWObject* object) {
  auto* c = dynamic_cast<CPWCurveObject*>(object);
  if (!m_doc || !c || object->GetType() != PWOBJ_CONNECTOR || c->GetPoints().size() < 2) return;
  CPWConnectorLinkStatList& links = m_doc->m_connectorLinks;
  const int32_t id = c->GetId();
  // A connector not yet listed starts with both ends unlinked (-1).
  if (!links.Lookup(id)) links.AddLink(id, -1, -1);
  for (int end = 0; end < 2; ++end) {
    // The points are read again for each end, so the second pass builds on the first end's snapped
    // position instead of writing the old one back.
    std::vector<POINT> points = c->GetPoints();
    POINT& p = end == 0 ? points.front() : points.back();
    POINT q{0, 0};
    int32_t linked = -1, side = 0;
    // An end on two outlines at once keeps the object it is linked to.
    const CPWConnectorLinkStat* link = links.Lookup(id);
    if (FindConnectionPoint(p, q, linked, side, link ? link->m_linkedIds[end] : -1)) {
      if (q.x != p.x || q.y != p.y) {
        p = q;
        c->Invalidate();
        c->SetPoints(points, false);
        c->Invalidate();
      }
      links.SetLink(end, linked, id);
    } else {
      // An end that touches no outline loses its former link.
      links.SetLink(end, -1, id);
    }
  }
}

int CPenwickView::ConnectorHoverHitTest(POINT client, CPWObject** hit) {
  if (hit) *hit = nullptr;
  if (!m_doc || !m_doc->HasCurrentPage()) return -1;
  CPWObjectArray& page = m_doc->GetPage(m_doc->m_currentPage);
  for (int pass = 0; pass < 2; ++pass)
    for (auto it = page.rbegin(); it != page.rend(); ++it) {
      CPWObject* o = *it;
      // The first pass takes selected objects only, the second the rest, so a selected object wins
      // over an unselected one lying later in the page array.
      if (o->IsSelected() != (pass == 0) || !o->IsConnectable()) continue;
      int part = o->IsGroup() ? static_cast<CPWGroupObject*>(o)->HitTestConnectable(client) : o->HitTest(client);
      if (part == -1) continue;
      // A filled text or field box connects anywhere inside.
      if (part == 9 && (o->GetType() == PWOBJ_TEXT || o->GetType() == PWOBJ_FIELDBOX) && o->GetFillColor() >= 0)
        part = PWHIT_BODY;
      if (hit) *hit = o;
      return part;
    }
  return -1;
}

POINT CPenwickView::ConnectorPoint(POINT at, int32_t* objectId) {
  if (objectId) *objectId = -1;
  POINT found{0, 0};
  int32_t id = -1, side = 0;
  if (!FindConnectionPoint(at, found, id, side)) return at;
  if (objectId) *objectId = id;
  return found;
}

void CPenwickView::AddDragFrames(DragFrame frame, int part, LONG dx, LONG dy) {
  CPWObject* object = frame.object;
  if (object && object->IsConnectable() && m_doc) {
    std::vector<CPWObject*> sources;
    RECT groupRect{0, 0, 0, 0};
    if (object->IsGroup()) {
      object->GetRect(groupRect, 1);
      groupRect = connNormalised(groupRect);
      if (const auto* members = object->GetMemberObjects())
        for (CPWObject* m : *members)
          if (m && m->IsConnectable()) sources.push_back(m);
    } else {
      sources.push_back(object);
    }
    const RECT moved = connNormalised(frame.rect);
    // Tells whether the object at a connector's other end travels with this drag, either selected
    // itself or inside a selected group. The dragged object itself answers false.
    auto movesToo = [&](int32_t id) {
      CPWObject* o = id >= 0 ? m_doc->FindObjectById(id) : nullptr;
      if (!o || o == object) return false;
      if (o->IsSelected()) return true;
      CPWObject* g = o->IsBelongToGroup() ? m_doc->FindObjectById(o->GetGroupId()) : nullptr;
      return g && g != object && g->IsSelected();
    };
    for (CPWObject* m : sources) {
      RECT own{0, 0, 0, 0};
      m->GetRect(own, 1);
      own = connNormalised(own);
      const RECT newRect = object->IsGroup() ? connMapInto(groupRect, moved, own) : moved;
      for (int end = 0; end < 2; ++end)
        for (CPWConnectorLinkStat* link : m_doc->m_connectorLinks.FindLinks(end, m->GetId())) {
          auto* c = dynamic_cast<CPWCurveObject*>(m_doc->FindObjectById(link->m_connectorId));
          if (!c || c->GetPoints().size() < 2) continue;
          // A selected connector moved by the body drag has a frame of its own.
          if (part == PWHIT_BODY && c->IsSelected()) continue;
          // A connector may hang on several dragged objects. Reusing its frame lets the changes to
          // both ends add up in one set of points.
          DragFrame* sub = connFindFrame(m_frames, c);
          if (!sub) sub = connFindFrame(frame.subFrames, c);
          const bool made = !sub;
          if (made) {
            DragFrame f;
            f.object = c;
            f.type = c->GetType();
            f.points = c->GetPoints();
            f.rect = connBounds(f.points);
            frame.subFrames.push_back(std::move(f));
            // Taken after the push_back, which may have moved the earlier elements.
            sub = &frame.subFrames.back();
          }
          // Already shifted as a whole; going on would move an end a second time.
          if (sub->whole) continue;
          bool whole = false;
          if (part == PWHIT_BODY) {
            const int32_t other = link->m_linkedIds[1 - end];
            CPWObject* otherObject = other >= 0 ? m_doc->FindObjectById(other) : nullptr;
            // In a body drag the connector keeps its shape if its other end is free, shares the
            // point, or moves along too, including as a member of the same dragged group. In a
            // resize `whole` stays false and only the linked end follows its side.
            whole = other < 0 || link->m_bSamePoint || movesToo(other) ||
                    (m != object && otherObject && otherObject->IsBelongToGroup() &&
                     otherObject->GetGroupId() == object->GetId());
          }
          if (whole) {
            // The offset is applied only to a frame made just now, which still holds the
            // connector's original points.
            if (made) {
              for (POINT& p : sub->points) p.x += dx, p.y += dy;
              sub->rect = connBounds(sub->points);
              sub->whole = true;
            }
            continue;
          }
          const int side = link->m_lineNos[end];
          // Without a side from 1 to 4 the end stays where it is; this also keeps the corner
          // indexes in connFollowSide within range.
          if (side < 1 || side > 4) continue;
          POINT& p = end == 0 ? sub->points.front() : sub->points.back();
          p = connFollowSide(*m, side, p, newRect);
          sub->rect = connBounds(sub->points);
        }
    }
  }
  // Added last, so the search of m_frames above sees only earlier frames; this frame's own
  // connectors are searched separately.
  m_frames.push_back(std::move(frame));
}

void CPenwickView::ApplyConnectorFrames(const DragFrame& frame, CUndoObject& record, std::vector<int32_t>& groupsSaved) {
  for (const DragFrame& sub : frame.subFrames) {
    auto* c = dynamic_cast<CPWCurveObject*>(sub.object);
    if (!c) continue;
    if (c->IsBelongToGroup()) {
      CPWGroupObject* group = nullptr;
      for (CPWObject* o : m_doc->GetPage(m_doc->m_currentPage))
        if (o->GetId() == c->GetGroupId()) group = dynamic_cast<CPWGroupObject*>(o);
      // A grouped connector is undone through its whole group. The group is copied once, before
      // its first connector changes, because a later copy would already contain new points;
      // groupsSaved carries this across calls.
      if (group && std::find(groupsSaved.begin(), groupsSaved.end(), group->GetId()) == groupsSaved.end()) {
        record.m_objects.push_back(m_doc->NewPWObject(*group, group->GetId()));
        groupsSaved.push_back(group->GetId());
      }
      c->SetPoints(sub.points, true);
      // The group's bounds depend on its members, so they are worked out again after the connector
      // changed.
      if (group) group->CalcBounds();
    } else {
      record.m_objects.push_back(m_doc->NewPWObject(*c, c->GetId()));
      c->SetPoints(sub.points, true);
    }
    ApplyConnectorFrames(sub, record, groupsSaved);
  }
}
