// The document's selection, lookup, deletion and the display switches of the current page.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "document/doc_window.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "formula/formula_variables.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_table_cell_object.h"
#include "pageobjects/pw_table_object.h"

namespace {

// Null for anything but a table; the object itself must not be null.
CPWTableObject* asTable(CPWObject* o) {
  return o->GetType() == PWOBJ_TABLE ? dynamic_cast<CPWTableObject*>(o) : nullptr;
}

}  // namespace

void CPenwickDoc::SetEditingObject(CPWObject* object) {
  AppContext& app = GetAppContext();
  // Clearing always takes effect, so no pointer outlives its object. Setting
  // needs the window (the paper is not asked: text boxes are edited in place
  // on documents without one too).
  if (object && !app.hasMainWindow) return;
  CPWObject* previous = m_pFocusedObject;
  // A text object that loses the focus is repainted; choosing the same object again repaints
  // nothing.
  if (previous && previous != object && previous->GetType() == PWOBJ_TEXT) previous->Invalidate();
  // The open edit box is saved while both pointers still name the object being left; clearing them
  // first would let the save run without it.
  if (!object && (m_pFocusedObject || m_pEditingObject))
    if (InPlaceTextEditor* box = GetActiveEditBox(); box && box->IsVisible()) box->SaveEditBoxWnd(true);
  m_pFocusedObject = object;
  m_pEditingObject = object;
}

// Null stands for the whole view of the current page.
void CPenwickDoc::InvalidateRgn(const RECT* deviceRect) {
  if (deviceRect) {
    InvalidateActiveViewRect(*deviceRect, 0);
    return;
  }
  PageArea area;
  area.page = m_currentPage;
  area.wholeView = true;
  InvalidatePageArea(area);
}

bool CPenwickDoc::KeptSource::Matches(const CPenwickDoc& doc) const {
  return page == doc.m_currentPage && SameObjects(doc);
}

// Checks that the kept answers still describe the document: same state stamp, same number of
// pages, and the same object pointers in the same order. The cheap tests come first. The objects
// of all pages lie in one flat list, so with sizes {2, 3} the second page is compared from
// position 2. Testing each page's size before std::equal keeps the iterator within that list.
bool CPenwickDoc::KeptSource::SameObjects(const CPenwickDoc& doc) const {
  if (stamp != CPWObject::StateStamp() || sizes.size() != doc.m_pages.size()) return false;
  auto at = objects.begin();
  for (size_t i = 0; i < sizes.size(); ++i) {
    const CPWObjectArray& list = *doc.m_pages[i];
    if (list.size() != sizes[i] || !std::equal(list.begin(), list.end(), at)) return false;
    at += static_cast<std::ptrdiff_t>(sizes[i]);
  }
  return true;
}

// The sizes and the flat object list must be filled together, since SameObjects finds each page's
// part by adding up the sizes.
void CPenwickDoc::KeptSource::Take(const CPenwickDoc& doc) {
  stamp = CPWObject::StateStamp();
  selection = CPWObject::SelectionStamp();
  page = doc.m_currentPage;
  sizes.clear();
  objects.clear();
  for (const CPWObjectArray* list : doc.m_pages) {
    sizes.push_back(list->size());
    objects.insert(objects.end(), list->begin(), list->end());
  }
}

// Marks answers as unknown: -1 for counts and yes/no values, where 0 is no and 1 is yes. With
// selectionOnly the field and formula answers stay, because they cover every page and do not
// depend on what is selected.
void CPenwickDoc::ForgetKeptAnswers(bool selectionOnly) const {
  for (KeptSelection& k : m_keptSelection) k = KeptSelection{};
  m_keptOnlyText[0] = m_keptOnlyText[1] = -1;
  m_keptByKey.clear();
  for (int k : {0, 1}) {
    m_keptSupport[k].reset();
    m_keptAnyLocked[k] = -1;
  }
  if (selectionOnly) return;
  m_keptFields[0] = m_keptFields[1] = -1;
  m_keptFieldCount = -1;
  m_keptFormulaTexts = -1;
}

void CPenwickDoc::CheckKeptAnswers() const {
  // Changed objects void every answer and need a new snapshot; a changed selection or page voids
  // only the selection's answers, so just those two marks are renewed.
  if (!m_keptSource.SameObjects(*this)) {
    ForgetKeptAnswers(false);
    m_keptSource.Take(*this);
  } else if (m_keptSource.selection != CPWObject::SelectionStamp() || m_keptSource.page != m_currentPage) {
    // Another selection or another page shown: what holds of every page stays.
    ForgetKeptAnswers(true);
    m_keptSource.selection = CPWObject::SelectionStamp();
    m_keptSource.page = m_currentPage;
  }
}

// Slot 1 holds the selection with locked objects and without table cells split up. It is handed
// out only if it was filled and still matches, which is tested here because this can be called
// with no scope open. The pointer belongs to the document and its contents go when the answers are
// next forgotten.
const CPWObjectArray* CPenwickDoc::KeptSelectionNow() const {
  if (!HasCurrentPage() || m_keptSelection[1].count < 0 || m_keptSource.selection != CPWObject::SelectionStamp() ||
      !m_keptSource.Matches(*this))
    return nullptr;
  return &m_keptSelection[1].objects;
}

// Opens a scope in which selection questions are answered once and then kept. Only the outermost
// scope compares the kept answers with the document; nested ones rely on that check. Code that
// changes objects, selection or page inside a scope can therefore still get the earlier answers.
CPenwickDoc::SelectionAnswers::SelectionAnswers(const CPenwickDoc* doc) : m_doc(doc) {
  if (m_doc && m_doc->m_selectionScopes++ == 0) m_doc->CheckKeptAnswers();
}

// The answers themselves stay; the next outermost scope decides whether they still hold. The
// document must outlive the scope.
CPenwickDoc::SelectionAnswers::~SelectionAnswers() {
  if (m_doc) --m_doc->m_selectionScopes;
}

// Appends to result without clearing it, and returns only the number found by this call. Result
// may be null when just the count is wanted.
int32_t CPenwickDoc::GetSelectedPWObjects(CPWObjectArray* result, bool expandCells, bool includeLocked) const {
  if (!HasCurrentPage() || m_currentPage > GetPageCount()) return 0;
  // Four slots, one for each pair of flags: expandCells adds 2 and includeLocked adds 1, so cells
  // without locked objects use slot 2. Other methods here read slots by the same numbers. Outside
  // a scope nothing is kept.
  KeptSelection* kept = m_selectionScopes > 0 ? &m_keptSelection[(expandCells ? 2 : 0) + (includeLocked ? 1 : 0)] : nullptr;
  if (kept && kept->count >= 0) {
    if (result) result->insert(result->end(), kept->objects.begin(), kept->objects.end());
    return kept->count;
  }
  if (kept) {
    kept->count = GetSelectedPWObjectsNow(&kept->objects, expandCells, includeLocked);
    if (result) result->insert(result->end(), kept->objects.begin(), kept->objects.end());
    return kept->count;
  }
  return GetSelectedPWObjectsNow(result, expandCells, includeLocked);
}

int32_t CPenwickDoc::GetSelectedPWObjectsNow(CPWObjectArray* result, bool expandCells, bool includeLocked) const {
  int32_t count = 0;
  for (CPWObject* o : *m_pages[m_currentPage - 1]) {
    if (!o->IsSelected() || (!includeLocked && o->IsLocked())) continue;
    CPWTableObject* t = expandCells ? asTable(o) : nullptr;
    // A table in cell selection mode is replaced by its selected cells: three cells count as 3,
    // not 1. With no cell selected the table counts as itself. The lock test above looks at the
    // table, not at its cells.
    if (t && t->IsCellSelectMode()) {
      std::vector<CPWObject*> cells;
      if (int n = t->GetSelectedCells(&cells); n > 0) {
        count += n;
        if (result) result->insert(result->end(), cells.begin(), cells.end());
        continue;
      }
    }
    ++count;
    if (result) result->push_back(o);
  }
  return count;
}

// Gives the selection without copying it when a scope is open. The reference points either into
// scratch or into a kept slot, so scratch must live as long as the reference is used, and so must
// the scope.
const CPWObjectArray& CPenwickDoc::SelectedPWObjectsView(CPWObjectArray& scratch, bool expandCells,
                                                         bool includeLocked) const {
  scratch.clear();
  if (m_selectionScopes == 0 || !HasCurrentPage() || m_currentPage > GetPageCount()) {
    GetSelectedPWObjects(&scratch, expandCells, includeLocked);
    return scratch;
  }
  // Called for its side effect: it fills the slot that the next line returns.
  GetSelectedPWObjects(nullptr, expandCells, includeLocked);
  return m_keptSelection[(expandCells ? 2 : 0) + (includeLocked ? 1 : 0)].objects;
}

// The key alone identifies the question. Two different find functions under one key would share
// the first one's answer for as long as it is kept, so each question needs its own key.
int CPenwickDoc::SelectionAnswer(uint32_t key, const std::function<int(const CPWObjectArray& selected)>& find) const {
  const bool kept = m_selectionScopes > 0 && HasCurrentPage() && m_currentPage <= GetPageCount();
  if (kept)
    for (const auto& [k, answer] : m_keptByKey)
      if (k == key) return answer;
  CPWObjectArray scratch;
  const int answer = find(SelectedPWObjectsView(scratch, false, true));
  if (kept) m_keptByKey.emplace_back(key, answer);
  return answer;
}

// One kept value per flag, computed at the first question; it covers all pages and so survives a
// change of selection.
bool CPenwickDoc::HasFieldObjects(bool lockedOnly) const {
  if (m_selectionScopes == 0) return HasFieldObjectsNow(lockedOnly);
  int& kept = m_keptFields[lockedOnly ? 1 : 0];
  if (kept < 0) kept = HasFieldObjectsNow(lockedOnly) ? 1 : 0;
  return kept == 1;
}

bool CPenwickDoc::HasFieldObjectsNow(bool lockedOnly) const {
  for (const CPWObjectArray* page : m_pages)
    for (const CPWObject* o : *page)
      if (o && o->IsPropertySupported(600, false) && (!lockedOnly || o->IsLocked())) return true;
  return false;
}

bool CPenwickDoc::HasFormulaTexts() const {
  if (m_selectionScopes == 0) return HasFormulaTextsNow();
  if (m_keptFormulaTexts < 0) m_keptFormulaTexts = HasFormulaTextsNow() ? 1 : 0;
  return m_keptFormulaTexts == 1;
}

bool CPenwickDoc::HasFormulaTextsNow() const {
  auto has = [](const CFormulaObject* f) { return !f->GetFormula().isEmpty() || !f->GetResultText().isEmpty(); };
  for (const CPWObjectArray* page : m_pages)
    for (CPWObject* o : *page) {
      // The callback answers false at a formula object that has a formula or a result text, and a
      // false from ForEachRecalculated counts as found.
      CFormulaObject* f = o ? o->AsFormulaObject() : nullptr;
      // As a recalculation takes them.
      if (f && !ForEachRecalculated(*f, [&has](const CFormulaObject* t) { return !has(t); })) return true;
    }
  return false;
}

bool CPenwickDoc::SelectionTakesProperty(int id, bool expandCells) const {
  if (m_selectionScopes == 0) return SelectionTakesPropertyNow(id, expandCells);
  // An empty selection takes every property. This call also fills the slot read below; without a
  // current page nothing is filled, but then the count is 0 and the method returns here.
  if (GetSelectedPWObjects(nullptr, expandCells, true) == 0) return true;
  const int k = expandCells ? 1 : 0;
  const CPWObjectArray& selected = m_keptSelection[expandCells ? 3 : 1].objects;
  if (m_keptAnyLocked[k] < 0)
    m_keptAnyLocked[k] =
        std::any_of(selected.begin(), selected.end(), [](CPWObject* o) { return IsLockedObject(*o); });
  if (m_keptAnyLocked[k] == 1) return false;
  // Built once for the selection and then asked for each id, so later questions need not visit the
  // objects again.
  if (!m_keptSupport[k]) m_keptSupport[k] = std::make_shared<const PWPropertySupport>(false, selected);
  return m_keptSupport[k]->Supported(id);
}

// Gives the answer without keeping anything: one locked or unsupporting object is enough for
// false, and an empty selection gives true.
bool CPenwickDoc::SelectionTakesPropertyNow(int id, bool expandCells) const {
  CPWObjectArray selected;
  GetSelectedPWObjects(&selected, expandCells, true);
  for (CPWObject* o : selected)
    if (!o->IsPropertySupported(id, false) || IsLockedObject(*o)) return false;
  return true;
}

bool CPenwickDoc::IsOnlyTextObjSelected(bool textBoxesOnly) const {
  // Must come before the search, which indexes the page list with m_currentPage - 1.
  if (!HasCurrentPage() || m_currentPage > GetPageCount()) return false;
  if (m_selectionScopes == 0) return IsOnlyTextObjSelectedNow(textBoxesOnly);
  int& kept = m_keptOnlyText[textBoxesOnly ? 1 : 0];
  if (kept < 0) kept = IsOnlyTextObjSelectedNow(textBoxesOnly) ? 1 : 0;
  return kept == 1;
}

// Locked objects are passed over, and nothing selected gives false. A text box together with a
// field box gives true, but false with textBoxesOnly; a table passes only in the first case, and
// only with selected cells.
bool CPenwickDoc::IsOnlyTextObjSelectedNow(bool textBoxesOnly) const {
  bool any = false;
  for (CPWObject* o : *m_pages[m_currentPage - 1]) {
    if (!o->IsSelected() || o->IsLocked()) continue;
    any = true;
    const int32_t type = o->GetType();
    if (type == PWOBJ_TEXT) continue;
    if (textBoxesOnly) return false;
    if (type == PWOBJ_FIELDBOX) continue;
    CPWTableObject* t = asTable(o);
    if (t && t->GetSelectedCells(nullptr) > 0) continue;
    return false;
  }
  return any;
}

// The order matters: formulas, focus and repainting all need the live object, so they come before
// it leaves the list and is deleted. With deleteObject false the object is only taken off the
// page, and the caller must look after it.
void CPenwickDoc::DeletePageObject(int32_t page, int32_t index, bool invalidate, bool deleteObject) {
  CPWObjectArray& objects = GetPage(page);
  if (index < 0 || index >= static_cast<int32_t>(objects.size())) throw std::out_of_range("object index");
  CPWObject* o = objects[index];
  if (auto* formulas = dynamic_cast<CFormulaObject*>(o))
    CFormulaVariableMap::UpdateFormulaText(m_pVariableMap.get(), formulas, true);
  if (o->IsTextObject()) {
    m_bRecalculate = true;
    PostRecalculate();
  }
  // Clearing the focus may save the open edit box into this object, so it has to happen before the
  // deletion.
  if (o == m_pFocusedObject || o == m_pEditingObject) SetEditingObject(nullptr);
  if (invalidate) o->Invalidate();
  objects.erase(objects.begin() + index);
  if (deleteObject) delete o;
}

bool CPenwickDoc::DeletePageObjectById(int32_t page, int32_t id) {
  CPWObjectArray& objects = GetPage(page);
  auto it = std::find_if(objects.begin(), objects.end(), [id](CPWObject* o) { return o->GetId() == id; });
  if (it == objects.end()) return false;
  // The iterator is turned into an index first, since the erase inside makes it invalid.
  DeletePageObject(page, static_cast<int32_t>(it - objects.begin()), true, true);
  DropUndoRecordsOf(id);
  return true;
}

void CPenwickDoc::SetAsDefault() {
  CPWObjectArray selected;
  // Exactly one object must be selected, locked or not; otherwise the defaults stay as they are.
  if (GetSelectedPWObjects(&selected, false, true) != 1) return;
  CPWObject* source = selected.front();
  const int32_t type = source->GetType();
  if (CPWTableObject* t = asTable(source)) {
    // The type was read before this point, so the default looked up is still the table's, while
    // the first selected cell supplies the look. The types then differ, which leads to CopyStyle
    // instead of a full Copy.
    std::vector<CPWObject*> cells;
    if (t->GetSelectedCells(&cells) > 0) source = cells.front();
  }
  CPWObject* d = m_defaultObjects.Get(type);
  if (!d) return;
  if (d->GetType() == source->GetType()) d->Copy(*source);
  else d->CopyStyle(*source);
  SetModifiedFlag(true);
  // The program's settings get the same default, copied from the document's updated one, so it is
  // not limited to this document.
  if (CPWSettings* s = GetAppContext().settings)
    if (CPWDefaultObjects* defaults = s->GetDefaultObjects())
      if (CPWObject* sd = defaults->Get(type)) sd->Copy(*d);
}

void CPenwickDoc::SelectNextObject(bool previous) {
  if (!HasCurrentPage()) return;
  CPWDocWindow& w = GetDocWindow();
  InPlaceTextEditor* box = GetActiveEditBox();
  // Saved before the selection moves, while the box still belongs to the object being left.
  if (box) box->SaveEditBoxWnd(true);
  CPWObjectArray& page = GetPage(m_currentPage);
  const int32_t n = static_cast<int32_t>(page.size());
  int32_t at = -1;
  if (!previous) {
    int32_t last = -1;
    for (int32_t i = n - 1; i >= 0 && last < 0; --i)
      if (page[i]->IsSelected()) last = i;
    if (last >= 0) {
      DeselectAllExcept(0);
      // The step starts from the outer end of the selection: with objects 1 and 3 of five
      // selected, forwards goes to 4 and backwards to 0. Past either end no object is chosen; once
      // nothing is selected, the walk starts again from the first or the last.
      at = last + 1;
    } else {
      at = 0;
    }
  } else {
    int32_t first = -1;
    for (int32_t i = 0; i < n && first < 0; ++i)
      if (page[i]->IsSelected()) first = i;
    if (first >= 0) {
      DeselectAllExcept(0);
      at = first - 1;
    } else {
      at = n - 1;
    }
  }
  if (at >= 0 && at < n) {
    CPWObject* o = page[at];
    SetEditingObject(o);
    o->SetSelect(true, true);
    o->SetSelectedFlag(true);
    w.EnsureObjectVisible(o);
    // Text is opened for editing only if an edit box was active at the start.
    if (box && o->GetType() == PWOBJ_TEXT) box->Open(o);
  }
  UpdateAllViews(UpdateHint::kSelectionChanged, this);
}

void CPenwickDoc::SetShowObjectNames(bool show) {
  // The switch is stored even with no page shown; the repainting only concerns the text objects of
  // the current page.
  m_showObjectNames = show;
  if (!HasCurrentPage()) return;
  for (CPWObject* o : GetPage(m_currentPage))
    if (o->IsTextObject()) o->Invalidate();
}

void CPenwickDoc::SetShowSequenceNumbers(bool show) {
  m_showSequenceNumbers = show;
  if (!HasCurrentPage()) return;
  for (CPWObject* o : GetPage(m_currentPage))
    if (o->IsFieldObject()) o->Invalidate();
}

void CPenwickDoc::SetStatusBarPageSize(int32_t width, int32_t height) {
  CPWSettings* s = GetAppContext().settings;
  // Without settings millimetres are shown.
  const bool mm = !s || s->m_unitType == 0;
  // Sizes come in twips, 1440 to the inch: a width of 11906 shows as 210.0 mm or 8.3 in.
  float w = mm ? static_cast<float>(width) * 25.4f / 1440.0f : static_cast<float>(width) / 1440.0f;
  float h = mm ? static_cast<float>(height) * 25.4f / 1440.0f : static_cast<float>(height) / 1440.0f;
  char text[96];
  std::snprintf(text, sizeof text, "Page Size: %.1f x %.1f %s", w, h, mm ? "mm" : "in");
  GetDocWindow().SetStatusPaneText(3, icu::UnicodeString::fromUTF8(text));
}
