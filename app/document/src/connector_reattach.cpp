// Connector ends follow the objects they are attached to.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "document/doc_window.h"
#include "document/penwick_doc.h"
#include "document/undo_object.h"
#include "document/pw_helpers.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_object.h"

namespace {

double distance(POINT a, POINT b) { return std::hypot(double(a.x - b.x), double(a.y - b.y)); }

// P keeps its place along the side: weighted by its distances to the old
// edge's ends.
POINT mapOntoSide(POINT p, POINT a, POINT b, POINT n1, POINT n2) {
  // Each new end is weighted by the distance to the opposite old end. With the old side
  // (0,0)-(100,0), P at (25,0) and the new side (0,0)-(200,0), da is 25 and db 75, so x is (75*0 +
  // 25*200)/100 = 50.
  const double da = distance(p, a), db = distance(p, b);
  // Zero only when the old side has shrunk to the very point P; this avoids dividing by zero.
  if (da + db == 0) return n1;
  return POINT{static_cast<LONG>((db * n1.x + da * n2.x) / (da + db)),
               static_cast<LONG>((db * n1.y + da * n2.y) / (da + db))};
}

// Where an end at P on the side of the object lies once the object is as it
// is now: the same place along the same side (before: the object as it was,
// else its own edge gives the old side).
bool followSide(const CPWObject& object, const CPWObject* before, int side, POINT p, POINT& q) {
  // Sides count from 1, and side n runs from corner n-1 to corner n % 4, so side 4 closes the
  // outline from corners[3] to corners[0]. Any other number means no known side, and q is left as
  // it was.
  if (side < 1 || side > 4) return false;
  RECT rect{0, 0, 0, 0};
  object.GetRect(rect, 1);
  std::vector<POINT> corners;
  AddRectCorners(corners, rect);
  if (corners.size() < 4) return false;
  POINT a{0, 0}, b{0, 0};
  if (before) {
    RECT old{0, 0, 0, 0};
    before->GetRect(old, 1);
    std::vector<POINT> oldCorners;
    AddRectCorners(oldCorners, old);
    if (oldCorners.size() < 4) return false;
    a = oldCorners[side - 1];
    b = oldCorners[side % 4];
  } else {
    object.GetEdge(side, a, b);
  }
  q = mapOntoSide(p, a, b, corners[side - 1], corners[side % 4]);
  // The mapping works on the bounding rectangle; for an ellipse the point is then moved onto the
  // curve, or stays on the rectangle when GetEllipsePoint fails.
  if (object.GetType() == PWOBJ_ELLIPSE) {
    POINT onEllipse = q;
    if (GetEllipsePoint(rect, q, onEllipse)) q = onEllipse;
  }
  return true;
}

// Invalidates before and after the change, so that the old course of the line is covered as well
// as the new one.
void setConnectorPoints(CPWCurveObject* c, const std::vector<POINT>& points) {
  c->Invalidate();
  c->SetPoints(points, false);
  c->Invalidate();
}

// Moves only the attached end point; the points between stay where they are. Connectors listed in
// settled are passed over.
void reattachOne(CPenwickDoc& doc, CPWObject* object, const CPWObject* before, const std::vector<int32_t>* settled) {
  const int32_t id = object->GetId();
  for (int end = 0; end < 2; ++end) {
    for (CPWConnectorLinkStat* link : doc.m_connectorLinks.FindLinks(end, id)) {
      if (settled && std::find(settled->begin(), settled->end(), link->m_connectorId) != settled->end()) continue;
      auto* c = dynamic_cast<CPWCurveObject*>(doc.FindObjectById(link->m_connectorId));
      if (!c || c->GetPoints().empty()) continue;
      // Read afresh for each end: when both ends hang on this object, the second pass must build
      // on the points the first one stored. p refers into this copy, so nothing changes until
      // setConnectorPoints.
      std::vector<POINT> points = c->GetPoints();
      POINT& p = end == 0 ? points.front() : points.back();
      POINT q{0, 0};
      if (!followSide(*object, before, link->m_lineNos[end], p, q) || (q.x == p.x && q.y == p.y)) continue;
      p = q;
      setConnectorPoints(c, points);
    }
  }
}

RECT normalisedRect(const CPWObject& o) {
  RECT r{0, 0, 0, 0};
  o.GetRect(r, 1);
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

}  // namespace

// For a group the links of its members are followed, not links to the group's own id. Members are
// paired with their former state by id; one without a counterpart falls back to its own current
// edge as the old side.
void CPenwickDoc::ReattachConnectors(CPWObject* object, const CPWObject* before, const std::vector<int32_t>* settled) {
  if (!object || !object->IsConnectable()) return;
  if (object->IsGroup()) {
    const auto* members = object->GetMemberObjects();
    const auto* old = before ? before->GetMemberObjects() : nullptr;
    if (!members) return;
    for (CPWObject* m : *members) {
      const CPWObject* was = nullptr;
      if (old)
        for (const CPWObject* o : *old)
          if (o->GetId() == m->GetId()) was = o;
      reattachOne(*this, m, was, settled);
    }
    return;
  }
  reattachOne(*this, object, before, settled);
}

void CPenwickDoc::UpdatePageConnectors() {
  if (!HasCurrentPage()) return;
  // Loops over a copy of the page's list, so the loop does not depend on that list staying
  // unchanged during the calls.
  for (CPWObject* o : std::vector<CPWObject*>(GetPage(m_currentPage))) GetDocWindow().SnapConnectorEnds(o);
}

// True when at least one end is linked to an object that still exists; a link to the connector
// itself does not count.
bool CPenwickDoc::FollowsLinkedObjects(const CPWObject* object) const {
  if (!object || object->GetType() != PWOBJ_CONNECTOR) return false;
  const CPWConnectorLinkStat* link = m_connectorLinks.Lookup(object->GetId());
  if (!link) return false;
  for (const int32_t id : link->m_linkedIds)
    if (id >= 0 && id != object->GetId() && FindObjectById(id)) return true;
  return false;
}

void CPenwickDoc::CarryConnectors(const std::vector<std::pair<CPWObject*, const CPWObject*>>& moved,
                                  CUndoObject* record) {
  // Every moved object, and every member of a moved group, by id: as it is and as it was.
  struct Moved {
    CPWObject* now;
    const CPWObject* before;
  };
  // Members are entered beside their group because connectors link to member ids. The before
  // objects are only pointed to, so the caller must keep them alive throughout the call.
  std::map<int32_t, Moved> byId;
  std::set<int32_t> groups;
  for (const auto& [object, before] : moved) {
    if (!object || !before) continue;
    byId[object->GetId()] = Moved{object, before};
    if (!object->IsGroup()) continue;
    groups.insert(object->GetId());
    const auto* members = object->GetMemberObjects();
    const auto* was = before->GetMemberObjects();
    if (!members || !was) continue;
    for (CPWObject* m : *members)
      for (const CPWObject* w : *was)
        if (m && w && w->GetId() == m->GetId()) byId[m->GetId()] = Moved{m, w};
  }
  // The offset of an object that kept its size.
  auto offsetOf = [](const Moved& m) -> std::optional<POINT> {
    const RECT a = normalisedRect(*m.before), b = normalisedRect(*m.now);
    if (a.right - a.left != b.right - b.left || a.bottom - a.top != b.bottom - b.top) return std::nullopt;
    return POINT{b.left - a.left, b.top - a.top};
  };
  // A connector can turn up through both ends or through several moved objects; visited lets it be
  // handled once, or a shift would be applied twice.
  std::set<int32_t> visited;
  std::set<int32_t> saved;
  // Objects the record already holds must not be added again, as a later copy would hold a state
  // that is already changed.
  if (record)
    for (const CPWObject* o : record->m_objects) saved.insert(o->GetId());
  for (const auto& [id, entry] : byId) {
    if (!entry.now->IsConnectable()) continue;
    for (int end = 0; end < 2; ++end)
      for (CPWConnectorLinkStat* link : m_connectorLinks.FindLinks(end, id)) {
        if (!visited.insert(link->m_connectorId).second) continue;
        auto* c = dynamic_cast<CPWCurveObject*>(FindObjectById(link->m_connectorId));
        // A connector that was itself among the moved objects already has its new points, so it is
        // left alone.
        if (!c || c->GetPoints().size() < 2 || byId.count(c->GetId())) continue;
        CPWObject* group = c->IsBelongToGroup() ? FindObjectById(c->GetGroupId()) : nullptr;
        if (group && groups.count(group->GetId())) continue;  // moved with its group
        const auto start = byId.find(link->m_linkedIds[0]), finish = byId.find(link->m_linkedIds[1]);
        const Moved* ends[2] = {start == byId.end() ? nullptr : &start->second,
                                finish == byId.end() ? nullptr : &finish->second};
        // The whole line shifts when a linked object moved without resizing and the other end is
        // unlinked, shares the same object or moved by the same offset. If both objects move by
        // (30,10), all points do; if just one moves, only its end follows.
        std::optional<POINT> whole;
        for (int e = 0; e < 2 && !whole; ++e) {
          if (!ends[e]) continue;
          const std::optional<POINT> d = offsetOf(*ends[e]);
          if (!d) continue;
          const Moved* other = ends[1 - e];
          const std::optional<POINT> od = other ? offsetOf(*other) : std::nullopt;
          if (link->m_linkedIds[1 - e] < 0 || link->m_bSamePoint || (od && od->x == d->x && od->y == d->y)) whole = d;
        }
        std::vector<POINT> points = c->GetPoints();
        bool changed = false;
        if (whole) {
          for (POINT& p : points) p.x += whole->x, p.y += whole->y;
          changed = whole->x != 0 || whole->y != 0;
        } else {
          for (int e = 0; e < 2; ++e) {
            if (!ends[e]) continue;
            POINT& p = e == 0 ? points.front() : points.back();
            POINT q{0, 0};
            if (!followSide(*ends[e]->now, ends[e]->before, link->m_lineNos[e], p, q)) continue;
            changed = changed || q.x != p.x || q.y != p.y;
            p = q;
          }
        }
        if (!changed) continue;
        // The undo copy must be taken before the points are set. For a connector in a group it is
        // the group that is recorded, once, even if several of its connectors change.
        CPWObject* kept = group ? group : c;
        if (record && saved.insert(kept->GetId()).second) record->m_objects.push_back(NewPWObject(*kept, kept->GetId()));
        setConnectorPoints(c, points);
        // The group's bounds depend on its members, so they are recalculated after the points are
        // in place.
        if (auto* g = dynamic_cast<CPWGroupObject*>(group)) g->CalcBounds();
      }
  }
}
