// Vertices of curves, polylines and connectors in the page view: adding one
// on the nearest segment and deleting the selected ones, each as one undo
// step, and the two commands.
#include <limits>

#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/penwick_doc.h"
#include "document/pw_helpers.h"
#include "document/undo_object.h"
#include "mfc/cmd_ui.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_object.h"
#include "view/penwick_view.h"

namespace {

// Null for no document, no focus, a locked object or another type, so callers need only this one
// test.
CPWCurveObject* vertexFocus(CPenwickDoc* doc) {
  CPWObject* o = doc ? doc->m_pFocusedObject : nullptr;
  if (!o || o->IsLocked()) return nullptr;
  const int32_t t = o->GetType();
  if (t != PWOBJ_CURVE && t != PWOBJ_POLYLINE && t != PWOBJ_CONNECTOR) return nullptr;
  return dynamic_cast<CPWCurveObject*>(o);
}

// A vertex may go while two remain.
bool vertexDeletable(const CPWCurveObject& c) { return c.GetPoints().size() > 2 && c.HasSelectedVertex(); }

// Must run before the curve changes, since the object put in the record is built from the curve as
// it stands. The record is filled after it is pushed, through the pointer still held here.
void vertexUndoStep(CPenwickDoc& doc, const CPWCurveObject& c) {
  auto* record = new CUndoObject(CUndoObject::kChanged);
  record->m_page = doc.m_currentPage;
  doc.PushUndo(record, true);
  record->m_objects.push_back(doc.NewPWObject(c, c.GetId()));
}

}  // namespace

bool CPenwickView::AddVertex(POINT at) {
  CPWCurveObject* c = vertexFocus(m_doc);
  if (!c) return false;
  const std::vector<POINT>& points = c->GetPoints();
  const size_t n = points.size();
  const bool closed = c->GetType() == PWOBJ_POLYLINE && c->GetClosed() == 1;
  // A closed polyline also has the segment from its last point back to the first: four points give
  // 4 closed, 3 open. Fewer than two points give 0, which keeps the unsigned n - 1 from wrapping.
  const size_t segments = n < 2 ? 0 : closed && n > 2 ? n : n - 1;
  size_t nearest = 0;
  double best = std::numeric_limits<double>::max();
  for (size_t i = 0; i < segments; ++i) {
    const POINT a = points[i], b = points[(i + 1) % n];
    const double d = DistanceToSegment(CPWVector2D(a.x, a.y), CPWVector2D(b.x, b.y), CPWVector2D(at.x, at.y));
    if (d < best) best = d, nearest = i;
  }
  if (segments == 0) return false;
  vertexUndoStep(*m_doc, *c);
  c->Invalidate();
  // Between the segment's two ends. On the closing segment of four points nearest is 3, so the
  // point goes in at 4, after the last.
  c->InsertVertex(static_cast<int>(nearest + 1), at.x, at.y);
  c->SetPoints(c->GetPoints(), true);
  m_doc->UpdatePageConnectors();
  m_doc->SetModifiedFlag(true);
  m_doc->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
  return true;
}

bool CPenwickView::DeleteVertices() {
  CPWCurveObject* c = vertexFocus(m_doc);
  if (!c || !vertexDeletable(*c)) return false;
  vertexUndoStep(*m_doc, *c);
  c->Invalidate();
  // From the end down, as a deletion shifts the indices after it: going up with 1 and 2 selected,
  // deleting 1 would make the loop skip the other.
  for (int i = static_cast<int>(c->GetPoints().size()) - 1; i >= 0; --i)
    if (c->IsVertexSelected(i)) c->DeleteVertex(i);
  c->SetPoints(c->GetPoints(), true);
  m_doc->UpdatePageConnectors();
  m_doc->SetModifiedFlag(true);
  m_doc->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
  return true;
}

// True means the id was one of the two, even when nothing could be changed.
bool CPenwickView::OnVertexCmdMsg(uint32_t id) {
  if (id == cmdid::kAddVertex) {
    AddVertex(m_rightPressPoint);
    return true;
  }
  if (id == cmdid::kDeleteVertex) {
    DeleteVertices();
    return true;
  }
  return false;
}

bool CPenwickView::OnUpdateVertexCmdMsg(CCmdUI& ui) {
  const CPWCurveObject* c = vertexFocus(m_doc);
  const int mode = m_doc ? m_doc->m_insertMode : 0;
  if (ui.m_nID == cmdid::kAddVertex) {
    // In mode 0 only a connector takes a new vertex; in mode 54 all three types do. AddVertex
    // itself does not test the mode.
    ui.Enable(c && ((mode == 0 && c->GetType() == PWOBJ_CONNECTOR) || mode == 54));
    return true;
  }
  if (ui.m_nID == cmdid::kDeleteVertex) {
    ui.Enable(c && mode == 54 && vertexDeletable(*c));
    return true;
  }
  return false;
}
