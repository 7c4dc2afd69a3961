// The pick tools of the page view: the dropper takes a colour from the
// screen for the selected objects, the object reference names a text box,
// field box or table cell for a formula, and merge order clicks number the
// field objects one after another.
#include "document/doc_window.h"
#include "document/penwick_doc.h"
#include "document/undo_object.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_table_object.h"
#include "view/penwick_view.h"

namespace {

bool pickTextTarget(const CPWObject* o, int part) {
  return o && (o->GetType() == PWOBJ_TEXT || o->GetType() == PWOBJ_FIELDBOX ||
               (o->GetType() == PWOBJ_TABLE && part == CPWTableObject::kHitCell));
}

bool pickFieldTarget(const CPWObject* o, int part) {
  return o && (o->GetType() == PWOBJ_FIELDBOX || (o->GetType() == PWOBJ_TABLE && part == CPWTableObject::kHitCell));
}

}  // namespace

bool CPenwickView::PickPress(POINT client, CPWObject* object, int part, bool onSelected) {
  const int mode = m_doc->m_insertMode;
  if (mode == 34) {
    // The pressed pixel as shown.
    const int32_t colour = GetPixelColor(POINT{client.x - 1, client.y - 1}, -1);
    CPWObjectArray targets;
    m_doc->GetSelectedPWObjects(&targets, true, true);
    const int target = dropperTarget;
    if (colour >= 0 && !targets.empty() && (target == 0 || target == 1)) {
      auto* record = new CUndoObject(CUndoObject::kChanged);
      record->m_page = m_doc->m_currentPage;
      m_doc->PushUndo(record, true);
      for (CPWObject* o : targets) {
        // A table cell is kept with its table.
        CPWObject* kept = o;
        if (o->GetType() == PWOBJ_CELL)
          for (CPWObject* t : m_doc->GetPage(m_doc->m_currentPage))
            if (const auto* cells = t->GetType() == PWOBJ_TABLE ? t->GetMemberObjects() : nullptr)
              for (const CPWObject* c : *cells)
                if (c == o) kept = t;
        bool saved = false;
        for (const CPWObject* r : record->m_objects) saved = saved || r->GetId() == kept->GetId();
        if (!saved) record->m_objects.push_back(m_doc->NewPWObject(*kept, kept->GetId()));
        if (target == 0) o->SetLineColor(colour);
        else o->SetFillColor(colour);
        o->Invalidate();
      }
      m_doc->SetModifiedFlag(true);
    }
    GetDocWindow().UpdateProperties(0);
  } else if (mode == 36) {
    if (!pickTextTarget(object, part)) return false;
    CPWObject* target = object;
    if (object->GetType() == PWOBJ_TABLE) {
      auto* table = static_cast<CPWTableObject*>(object);
      if (onSelected) m_doc->DeselectAllExcept(-1);
      table->SetSelect(true, true);
      std::vector<CPWObject*> cells;
      table->GetSelectedCells(&cells);
      target = cells.empty() ? nullptr : cells.front();
    }
    if (target && onObjectReference) onObjectReference(target);
    if (object->GetType() == PWOBJ_TABLE || !onSelected) {
      object->SetSelect(true, true);
      m_doc->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
    }
    m_doc->m_pFocusedObject = object;
  } else if (mode == 38) {
    // The numbering ends with a click beside the field objects or the last number.
    if (!pickFieldTarget(object, part) || !m_doc->SetSequenceByClick(object)) {
      m_doc->SetInsertMode(m_doc->m_previousInsertMode);
      SetCursorA(m_doc->m_insertMode, -1);
      m_doc->UpdateAllViews(UpdateHint::kRedraw, nullptr);
      return false;
    }
    if (!object->IsSelected()) {
      object->SetSelect(true, true);
      m_doc->UpdateAllViews(UpdateHint::kRedraw, nullptr);
    }
    m_doc->m_pFocusedObject = object;
  } else {
    return false;
  }
  m_hitPart = part;
  // The release goes back to the tool: the pick goes on.
  m_doc->m_insertMode = mode + 1;
  m_capturing = true;
  return true;
}

void CPenwickView::PickRelease() {
  m_capturing = false;
  m_doc->m_insertMode -= 1;
  if (m_doc->m_insertMode == 34) {
    m_doc->SetInsertMode(m_doc->m_previousInsertMode);
    SetCursorA(m_doc->m_insertMode, -1);
  }
}
