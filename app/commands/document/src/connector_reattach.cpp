// Connector ends follow the objects they are attached to.
#include <algorithm>
#include <cmath>

#include "commands/doc_window.h"
#include "document/penwick_doc.h"
#include "document/pw_helpers.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_object.h"

namespace {

double distance(POINT a, POINT b) { return std::hypot(double(a.x - b.x), double(a.y - b.y)); }

// P keeps its place along the side: weighted by its distances to the old
// edge's ends.
POINT mapOntoSide(POINT p, POINT a, POINT b, POINT n1, POINT n2) {
  // The weights cross over: the nearer end counts more. With p at 25 on an edge from 0 to 100, da
  // is 25 and db is 75; on a new edge from 0 to 200 this gives (75 * 0 + 25 * 200) / 100 = 50.
  const double da = distance(p, a), db = distance(p, b);
  // Zero only if p and both ends coincide; this avoids a division by zero.
  if (da + db == 0) return n1;
  return POINT{static_cast<LONG>((db * n1.x + da * n2.x) / (da + db)),
               static_cast<LONG>((db * n1.y + da * n2.y) / (da + db))};
}

void reattachOne(CPenwickDoc& doc, CPWObject* object, const CPWObject* before, const std::vector<int32_t>* settled) {
  const int32_t id = object->GetId();
  RECT rect{0, 0, 0, 0};
  object->GetRect(rect, 1);
  std::vector<POINT> corners;
  AddRectCorners(corners, rect);
  for (int end = 0; end < 2; ++end) {
    for (CPWConnectorLinkStat* link : doc.m_connectorLinks.FindLinks(end, id)) {
      // Connectors listed as settled keep their points.
      if (settled && std::find(settled->begin(), settled->end(), link->m_connectorId) != settled->end()) continue;
      auto* c = dynamic_cast<CPWCurveObject*>(doc.FindObjectById(link->m_connectorId));
      if (!c || c->GetPoints().empty() || corners.size() < 4) continue;
      // Sides count from 1 to 4 and run from corner side - 1 to corner side % 4, so side 4 leads
      // from the last corner back to the first.
      const int side = link->m_lineNos[end];
      if (side < 1 || side > 4) continue;
      // A copy is edited: p refers into it, and the connector changes only through SetPoints.
      std::vector<POINT> points = c->GetPoints();
      POINT& p = end == 0 ? points.front() : points.back();
      POINT a{0, 0}, b{0, 0};
      if (before) {
        RECT old{0, 0, 0, 0};
        before->GetRect(old, 1);
        std::vector<POINT> oldCorners;
        AddRectCorners(oldCorners, old);
        a = oldCorners[side - 1];
        b = oldCorners[side % 4];
      } else {
        object->GetEdge(side, a, b);
      }
      POINT q = mapOntoSide(p, a, b, corners[side - 1], corners[side % 4]);
      if (object->GetType() == PWOBJ_ELLIPSE) {
        POINT onEllipse = q;
        // If no point on the ellipse is found, the point on the rectangle's side stays.
        if (GetEllipsePoint(rect, q, onEllipse)) q = onEllipse;
      }
      if (q.x == p.x && q.y == p.y) continue;
      p = q;
      // Invalidated before and after the change, to cover both the old and the new course.
      c->Invalidate();
      c->SetPoints(points, false);
      c->Invalidate();
    }
  }
}

}  // namespace

void CPenwickDoc::ReattachConnectors(CPWObject* object, const CPWObject* before, const std::vector<int32_t>* settled) {
  if (!object || !object->IsConnectable()) return;
  if (object->IsGroup()) {
    const auto* members = object->GetMemberObjects();
    const auto* old = before ? before->GetMemberObjects() : nullptr;
    if (!members) return;
    // Links name the members, not the group, so each member is handled alone and paired with its
    // old state by id. A member without a counterpart gets null and falls back to GetEdge.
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
  // Walks a copy of the list, so the loop stays valid even if the page's own list changes
  // meanwhile.
  for (CPWObject* o : std::vector<CPWObject*>(GetPage(m_currentPage))) GetDocWindow().SnapConnectorEnds(o);
}
