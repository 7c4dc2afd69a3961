// Alignment, nudging, stacking order and the merge order numbers.
#include <algorithm>
#include <limits>
#include <map>

#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/doc_window.h"
#include "document/merge_data.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_object.h"

namespace {

RECT rectOf(const CPWObject* o) {
  RECT r{0, 0, 0, 0};
  o->GetRect(r, o->GetType() == PWOBJ_LINE ? 0 : 1);
  return r;
}

// The coordinate an alignment compares: 0 left, 1 right, 2 top, 3 bottom.
LONG edgeOf(const RECT& r, int32_t side) {
  switch (side) {
    case 0: return std::min(r.left, r.right);
    case 1: return std::max(r.left, r.right);
    case 2: return std::min(r.top, r.bottom);
    default: return std::max(r.top, r.bottom);
  }
}

// The record goes onto the undo stack while still empty; the caller keeps the raw pointer and adds
// the copies afterwards. The page is set first, from the page current at that moment.
CUndoObject* newChangeRecord(CPenwickDoc& doc) {
  auto* record = new CUndoObject(CUndoObject::kChanged);
  record->m_page = doc.m_currentPage;
  doc.PushUndo(record, true);
  return record;
}

bool carriesNumber(const CPWObject* o) {
  return o->GetType() == PWOBJ_FIELDBOX || o->GetType() == PWOBJ_TABLE;
}

}  // namespace

// Works in two passes: the first copies the selected objects for undo and finds the outermost
// edge, the second shifts objects to it. With left edges at 120 and 80, ref becomes 80 and the
// first object moves by -40.
void CPenwickDoc::AlignObjects(int32_t side) {
  if (!HasCurrentPage()) return;
  CUndoObject* record = newChangeRecord(*this);
  CPWObjectArray& page = GetPage(m_currentPage);
  LONG ref = side == 0 || side == 2 ? std::numeric_limits<LONG>::max() : 0;
  // Linked connectors take no part: their ends follow the objects afterwards.
  for (CPWObject* o : page) {
    if (!o->IsSelected()) continue;
    // Connectors that follow linked objects are copied as well, before they are skipped, because
    // CarryConnectors may still change them.
    record->m_objects.push_back(NewPWObject(*o, o->GetId()));
    if (FollowsLinkedObjects(o)) continue;
    LONG v = edgeOf(rectOf(o), side);
    ref = side == 0 || side == 2 ? std::min(ref, v) : std::max(ref, v);
  }
  std::vector<std::pair<CPWObject*, const CPWObject*>> moved;
  // Index into the copies of the first pass. Both passes walk the page in the same order with the
  // same selection test, so the n-th selected object meets its own copy.
  size_t copy = 0;
  for (CPWObject* o : page) {
    if (!o->IsSelected()) continue;
    // The index must advance before the connector test below; otherwise the objects after a
    // skipped connector would be paired with the wrong copy.
    const CPWObject* before = record->m_objects[copy++];
    if (FollowsLinkedObjects(o)) continue;
    RECT r = rectOf(o);
    LONG d = ref - edgeOf(r, side);
    if (d == 0) continue;
    // Both opposite edges shift by the same amount, so the object keeps its size.
    if (side < 2) {
      r.left += d;
      r.right += d;
    } else {
      r.top += d;
      r.bottom += d;
    }
    o->SetRect(r, true);
    moved.push_back({o, before});
  }
  CarryConnectors(moved, record);
  SetModifiedFlag(true);
}

// Without a selection it returns before an undo record is pushed, so no empty step arises.
void CPenwickDoc::NudgeObjects(int32_t direction) {
  if (!HasCurrentPage() || GetSelectedPWObjects(nullptr, false, true) == 0) return;
  CUndoObject* record = newChangeRecord(*this);
  // The step shrinks as the view is enlarged and stays at least 1: a scale of 1.5 truncates to 1
  // and gives 4, a scale of 7 gives -2 and is raised to 1. With an active view the result is then
  // converted from device to logical size.
  int step = 5 - static_cast<int>(m_viewScale);
  if (step < 1) step = 1;
  SIZE s{step, step};
  if (ViewMapping* v = GetActivePenwickView()) s = v->DeviceToLogicalSize(s);
  POINT delta{0, 0};
  switch (direction) {
    case 0: delta.y = -s.cy; break;
    case 1: delta.y = s.cy; break;
    case 2: delta.x = -s.cx; break;
    default: delta.x = s.cx; break;
  }
  CPWObjectArray& page = GetPage(m_currentPage);
  // Collected first with no old state; the loop below fills in the second half of each pair once
  // the copy exists.
  std::vector<std::pair<CPWObject*, const CPWObject*>> moved;
  for (CPWObject* o : page)
    if (o->IsSelected()) moved.push_back({o, nullptr});
  for (auto& [o, before] : moved) {
    // The copy has to be taken before Move, as it is both the undo state and the old position that
    // CarryConnectors works from.
    record->m_objects.push_back(NewPWObject(*o, o->GetId()));
    before = record->m_objects.back();
    o->Move(delta.x, delta.y, true);
  }
  // Connectors go along as in a drag; each connector once, whichever of its
  // boxes moved.
  CarryConnectors(moved, record);
  UpdateAllViews(UpdateHint::kSelectionChanged, this);
  SetModifiedFlag(true);
}

// The end of the page's array is the front. Selected objects are taken out and appended in turn,
// which keeps their order among themselves: with A and C selected, A B C D becomes B D A C.
void CPenwickDoc::BringToFront() {
  if (!HasCurrentPage()) return;
  auto* record = new CUndoObject(CUndoObject::kToFront);
  record->m_page = m_currentPage;
  PushUndo(record, true);
  CPWObjectArray& page = GetPage(m_currentPage);
  // Positions are noted before anything moves, so they describe the old order; here 0 and 2 for A
  // and C.
  for (size_t i = 0; i < page.size(); ++i)
    if (page[i]->IsSelected()) record->m_positions.push_back(static_cast<int32_t>(i));
  // Objects already appended lie at or beyond bound and are not visited again; without it the loop
  // would keep finding them selected and never end.
  size_t bound = page.size();
  for (size_t i = 0; i < bound;) {
    CPWObject* o = page[i];
    if (!o->IsSelected()) {
      ++i;
      continue;
    }
    // The index stays put after the erase, because the next object has slid into this place.
    page.erase(page.begin() + i);
    page.push_back(o);
    o->Invalidate();
    --bound;
  }
  SetModifiedFlag(true);
}

// Mirror of BringToFront: walks from the front down and inserts at the beginning. With B and D
// selected, A B C D first becomes D A B C, then B D A C, so B stays below D.
void CPenwickDoc::SendToBack() {
  if (!HasCurrentPage()) return;
  auto* record = new CUndoObject(CUndoObject::kToBack);
  record->m_page = m_currentPage;
  PushUndo(record, true);
  CPWObjectArray& page = GetPage(m_currentPage);
  for (size_t i = 0; i < page.size(); ++i)
    if (page[i]->IsSelected()) record->m_positions.push_back(static_cast<int32_t>(i));
  size_t moved = 0;
  // The first moved places hold objects already sent back, so the walk stops there. After an
  // insert i is unchanged, since everything below the taken object has moved up one place.
  for (size_t i = page.size(); i > moved;) {
    CPWObject* o = page[i - 1];
    if (!o->IsSelected() || i - 1 < moved) {
      --i;
      continue;
    }
    page.erase(page.begin() + (i - 1));
    page.insert(page.begin(), o);
    o->Invalidate();
    ++moved;
  }
  SetModifiedFlag(true);
}

// Closes gaps in the numbering over all pages: 2, 5, 9 become 1, 2, 3. A null record means that no
// undo copies are kept; otherwise the copies go to m_objects2, apart from those in m_objects.
void CPenwickDoc::RenumberSequence(CUndoObject* record) {
  std::vector<int32_t> numbers;
  std::map<int32_t, CPWObject*> byNumber;
  for (CPWObjectArray* page : m_pages)
    for (CPWObject* o : *page)
      if (carriesNumber(o)) {
        numbers.push_back(o->GetSequenceNumber());
        byNumber[o->GetSequenceNumber()] = o;
      }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  int32_t i = 1;
  for (int32_t n : numbers) {
    CPWObject* o = byNumber[n];
    if (record && n != i) record->m_objects2.push_back(NewPWObject(*o, o->GetId()));
    o->SetSequenceNumber(i, m_showSequenceNumbers && n != i);
    ++i;
  }
}

// Gives the object a new number and shifts those in between by one to make room. Going from 2 to 5
// turns 3, 4, 5 into 2, 3, 4; going from 5 to 2 turns 2, 3, 4 into 3, 4, 5. The object itself is
// not copied to the record, so the caller must do that first.
void CPenwickDoc::ModifySequence(CPWObject* object, int32_t number, CUndoObject* record) {
  const int32_t old = object->GetSequenceNumber();
  if (old == number) return;
  for (int32_t p = 1; p <= GetPageCount(); ++p)
    for (CPWObject* o : GetPage(p)) {
      if (o == object || !carriesNumber(o)) continue;
      const int32_t f = o->GetSequenceNumber();
      int32_t to = f;
      if (old < f && f <= number) to = f - 1;
      else if (number <= f && f < old) to = f + 1;
      if (to == f) continue;
      if (record) record->m_objects.push_back(NewPWObject(*o, o->GetId()));
      o->SetSequenceNumber(to, m_showSequenceNumbers && p == m_currentPage);
    }
  object->SetSequenceNumber(number, m_showSequenceNumbers);
}

// A null object, or one that already has the number, makes no undo step but still uses the number
// up. The result says whether numbers remain: with three field boxes and tables, the call that
// assigns 3 advances to 4 and returns false.
bool CPenwickDoc::SetSequenceByClick(CPWObject* object) {
  if (m_nextSequenceNo < 1) m_nextSequenceNo = 1;
  if (object && object->GetSequenceNumber() != m_nextSequenceNo) {
    CUndoObject* record = newChangeRecord(*this);
    record->m_objects.push_back(NewPWObject(*object, object->GetId()));
    ModifySequence(object, m_nextSequenceNo, record);
    ApplyDataSourceRowInStep(*this, record, true);
    SetModifiedFlag(true);
    GetDocWindow().UpdateProperties(2);
  }
  ++m_nextSequenceNo;
  return CountPWObjects(PWOBJ_FIELDBOX, PWOBJ_TABLE) >= m_nextSequenceNo;
}

namespace doccmd {

namespace {
// The count must exceed n: aligning passes 1 and so needs two selected objects, nudging passes 0
// and needs one.
void enableMoreThan(CPenwickDoc& d, CCmdUI& ui, int32_t n) {
  ui.Enable(d.HasCurrentPage() && d.GetSelectedPWObjects(nullptr, false, true) > n);
}
}  // namespace

void RegisterAlignStackCommands(CommandTable& t) {
  const struct {
    uint32_t id;
    const char* name;
    int32_t side;
  } aligns[] = {{cmdid::kAlignLeft, "AlignLeft", 0},
                {cmdid::kAlignRight, "AlignRight", 1},
                {cmdid::kAlignTop, "AlignTop", 2},
                {cmdid::kAlignBottom, "AlignBottom", 3}};
  // The side is captured by value because the table is local and is gone when the command runs.
  for (const auto& a : aligns)
    t.Register(
        a.id, a.name, [side = a.side](CPenwickDoc& d) { d.AlignObjects(side); },
        [](CPenwickDoc& d, CCmdUI& ui) { enableMoreThan(d, ui, 1); });
  const struct {
    uint32_t id;
    const char* name;
    int32_t dir;
  } nudges[] = {{cmdid::kNudgeUp, "NudgeUp", 0},
                {cmdid::kNudgeDown, "NudgeDown", 1},
                {cmdid::kNudgeLeft, "NudgeLeft", 2},
                {cmdid::kNudgeRight, "NudgeRight", 3}};
  for (const auto& n : nudges)
    t.Register(
        n.id, n.name, [dir = n.dir](CPenwickDoc& d) { d.NudgeObjects(dir); },
        [](CPenwickDoc& d, CCmdUI& ui) { enableMoreThan(d, ui, 0); });
  t.Register(
      cmdid::kBringToFront, "BringToFront", [](CPenwickDoc& d) { d.BringToFront(); }, EnableWithPage);
  t.Register(
      cmdid::kSendToBack, "SendToBack", [](CPenwickDoc& d) { d.SendToBack(); }, EnableWithPage);
}

}  // namespace doccmd
