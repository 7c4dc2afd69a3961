// The parts of a field table in the page view: the bands above and left of
// it select columns and rows, cells are selected by dragging over them, and
// the borders between columns and rows are dragged to new places. The table
// tracks the pointer itself; the view hands it the press, the moves and the
// release.
#include "document/penwick_doc.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_table_object.h"
#include "view/penwick_view.h"

namespace {

bool tableBorderPart(int part) { return part == CPWTableObject::kHitColumnBoundary || part == CPWTableObject::kHitRowBoundary; }

CPWTableObject* tableFocus(CPenwickDoc* doc) {
  return doc ? dynamic_cast<CPWTableObject*>(doc->m_pFocusedObject) : nullptr;
}

}  // namespace

void CPenwickView::TablePartPress(CPWObject* object, int part, bool onSelected, bool ctrlOrShift) {
  auto* table = dynamic_cast<CPWTableObject*>(object);
  if (!table) return;
  if (tableBorderPart(part)) {
    // A border is dragged for the table alone.
    m_doc->DeselectAllExcept(-1);
  } else if (part >= CPWTableObject::kHitColumnZone && part <= CPWTableObject::kHitCell) {
    // Ctrl or Shift on a selected table adds to its cells; else they start anew.
    if (!(onSelected && ctrlOrShift)) table->DeselectAllCells(true);
    else table->SetSelect(true, true);
  } else {
    table->DeselectAllCells(true);
  }
}

void CPenwickView::TrackTablePart(POINT at, bool takeLineAway) {
  CPWTableObject* table = tableFocus(m_doc);
  if (!table) return;
  if (takeLineAway) {
    table->DragTo(nullptr);
    return;
  }
  SetCursorA(m_doc->m_insertMode, m_hitPart);
  table->DragTo(&at);
}

void CPenwickView::ReleaseTablePart(POINT at) {
  CPWTableObject* table = tableFocus(m_doc);
  if (table && tableBorderPart(m_hitPart)) table->FinishDrag(at);
}
