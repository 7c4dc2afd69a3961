// Undo records and how the document applies one.
#include "document/undo_object.h"

#include <algorithm>

#include "document/penwick_doc.h"
#include "document/doc_window.h"
#include "document/merge_data.h"
#include "pageobjects/pw_object.h"
#include "uicommon/qxm_trace.h"

// Carries out undo and redo steps on a page's object array and hands back the record that reverses
// each one. StepUndoRedo pops a record from one list, ApplyRecord checks it with recordFits and
// applies it, and the record it returns goes onto the other list. Object pointers travel between
// page and record, and a record's destructor deletes whatever it still lists, so a list has to be
// cleared or refilled with copies once its objects are on the page. A visible edit box or an ink
// drawing takes the step in place of these lists.
CUndoObject::CUndoObject(int32_t kind) : m_kind(kind) {
  if (CPenwickDoc* doc = GetActiveDoc()) m_page = doc->m_currentPage;
}

CUndoObject::~CUndoObject() {
  for (CPWObject* o : m_objects) delete o;
  for (CPWObject* o : m_objects2) delete o;
}

namespace {

// extra raises the upper bound for insertions: on a page of 3 objects, index 3 fails with extra 0
// but passes with extra 1, as the place after the last object.
bool validIndex(const CPWObjectArray& page, int32_t i, size_t extra = 0) {
  return i >= 0 && static_cast<size_t>(i) < page.size() + extra;
}

bool hasId(const std::vector<int32_t>& ids, int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Whether a record can be applied to the page as it is now: its positions must
// lie inside the page (a step whose page or objects went away is not applied).
bool recordFits(const CUndoObject& r, const CPWObjectArray& page, bool redo) {
  const size_t n = r.m_positions.size();
  switch (r.m_kind) {
    case CUndoObject::kRemoved: {
      // When object i goes in, i others are already back, so its position may be as high as
      // page.size() + i: on a page of 3, positions 3 and 4 both fit.
      if (!redo) {
        // Each removed object goes back at its position, in order.
        for (size_t i = 0; i < r.m_objects.size(); ++i)
          if (i >= n || !validIndex(page, r.m_positions[i], i + 1)) return false;
        return true;
      }
      // A redo takes the objects at its positions (of its ids) off the page again.
      for (size_t k = 0; k < n; ++k)
        if (!validIndex(page, r.m_positions[k]) || (k > 0 && r.m_positions[k] <= r.m_positions[k - 1]) ||
            (k < r.m_positions2.size() && page[r.m_positions[k]]->GetId() != r.m_positions2[k]))
          return false;
      return true;
    }
    case CUndoObject::kToFront:
    case CUndoObject::kToBack:
      // ApplyRecord uses size - n as an index, so there may not be more moved objects than the
      // page holds.
      if (n > page.size()) return false;
      for (int32_t p : r.m_positions)
        if (!validIndex(page, p)) return false;
      return true;
    case CUndoObject::kReplaced:
    case CUndoObject::kReplaced2:
      // Only the pairing of objects and positions is checked, because ApplyRecord clamps or tests
      // the position values itself.
      if (r.m_positions2.size() < r.m_objects2.size()) return false;
      return true;
    default:
      return true;
  }
}

}  // namespace

// Returns r itself for kAdded, kToFront and kToBack, a new record for the other kinds, and null if
// nothing was applied. It never deletes r: the caller does, unless it got r back. Note that
// m_positions holds object ids for kAdded and kReplaced, but page indexes for kRemoved, kToFront
// and kToBack.
CUndoObject* CPenwickDoc::ApplyRecord(CUndoObject* r, bool redo) {
  // Handled ahead of the page check, since a change of data source does not depend on the record's
  // page still existing.
  if (r->m_kind == CUndoObject::kDataSource) {
    auto* reverse = new CUndoObject(CUndoObject::kDataSource);
    reverse->m_page = r->m_page;
    // The current path and source go into the reverse before the next lines overwrite them.
    reverse->m_text = m_dataSourcePath;
    reverse->m_dataSource = m_dataSource;
    m_dataSourcePath = r->m_text;
    if (r->m_text.isEmpty())
      m_dataSource = CPWDataSource();
    else
      m_dataSource = r->m_dataSource;
    // Both ways: the field boxes would otherwise keep the record of the
    // source just replaced, and printing and PDF output take them as they are.
    ApplyDataSourceRow(*this, true);
    // The viewer's grids showed the sheets just replaced.
    if (CPWDataSourceViewer* viewer = GetMergeHooks().viewer) viewer->SetDataSource(&m_dataSource, false);
    m_bRecalculate = true;
    PostRecalculate();
    GetDocWindow().UpdateProperties(2);
    return reverse;
  }
  if (r->m_page < 1 || r->m_page > GetPageCount()) return nullptr;
  CPWObjectArray& page = GetPage(r->m_page);
  if (!recordFits(*r, page, redo)) return nullptr;
  const int32_t pageNo = r->m_page;
  // The copy keeps the object's id, because the next step finds the live object again by that id.
  auto snapshot = [this](CPWObject* o) { return NewPWObject(*o, o->GetId()); };
  auto makeReverse = [r]() {
    auto* n = new CUndoObject(r->m_kind);
    n->m_page = r->m_page;
    n->m_bTakePlace = r->m_bTakePlace;
    return n;
  };
  // Second-list snapshots of kind 1: objects anywhere whose numbers changed.
  auto restoreSecond = [&](CUndoObject* reverse) {
    // Swaps states: the present one goes into the reverse, the earlier one into the live object.
    // An object that is no longer found is passed over and gets no entry in the reverse.
    for (CPWObject* earlier : r->m_objects2) {
      if (CPWObject* current = FindObjectById(earlier->GetId())) {
        reverse->m_objects2.push_back(snapshot(current));
        current->Copy(*earlier);
        ReRegisterObject(current, true);
      }
    }
  };

  switch (r->m_kind) {
    case CUndoObject::kAdded:
      if (!redo) {
        // Going from the top down keeps the indexes still to be visited valid after a removal.
        // Inserting at the front of m_objects then restores page order.
        for (int32_t i = static_cast<int32_t>(page.size()) - 1; i >= 0; --i) {
          CPWObject* o = page[i];
          if (!hasId(r->m_positions, o->GetId())) continue;
          DeletePageObject(pageNo, i, false, false);
          r->m_objects.insert(r->m_objects.begin(), o);
        }
        UpdateAllViews(UpdateHint::kRedraw, this);
      } else {
        for (CPWObject* o : r->m_objects) {
          TurnToPageRotation(*o, pageNo);
          AddPWObject(pageNo, o, false, false, false, false);
          ReRegisterObject(o, true);
        }
        // The page holds these objects now; left in the list, they would be deleted along with the
        // record.
        r->m_objects.clear();
        UpdateAllViews(UpdateHint::kSelectionChanged, this);
      }
      return r;
    case CUndoObject::kRemoved: {
      // The objects themselves go back and forth between the page and the
      // record: the redo record holds their positions alone, and its reverse
      // takes them off the page again, so a whole page is held once.
      CUndoObject* reverse = makeReverse();
      reverse->m_positions = r->m_positions;
      if (!redo) {
        const size_t n = r->m_objects.size();
        // The one-pass merge needs strictly ascending positions; adjacent_find rules out equal
        // neighbours, which is_sorted lets through.
        const bool ascending = std::is_sorted(r->m_positions.begin(), r->m_positions.begin() + n) &&
                               std::adjacent_find(r->m_positions.begin(), r->m_positions.begin() + n) ==
                                   r->m_positions.begin() + n;
        for (CPWObject* o : r->m_objects) TurnToPageRotation(*o, pageNo);
        if (ascending) {
          // Merged into the page in one pass.
          CPWObjectArray merged;
          merged.reserve(page.size() + n);
          size_t next = 0, kept = 0;
          // The length of merged is the index being filled. With page A B C and objects X, Y at 1
          // and 3, it takes A, X, B, Y, C. The bound checked in recordFits keeps kept from running
          // past the page.
          while (merged.size() < page.size() + n) {
            if (next < n && static_cast<size_t>(r->m_positions[next]) == merged.size())
              merged.push_back(r->m_objects[next++]);
            else
              merged.push_back(page[kept++]);
          }
          page.swap(merged);
        } else {
          // Each position counts on the page as the insertions before it left it, so the record's
          // order matters.
          for (size_t i = 0; i < n; ++i) page.insert(page.begin() + r->m_positions[i], r->m_objects[i]);
        }
        for (CPWObject* o : r->m_objects) {
          // The redo compares these ids with the objects at its positions, so that it does not
          // take others off the page.
          reverse->m_positions2.push_back(o->GetId());
          ReRegisterObject(o, true);
        }
        r->m_objects.clear();
      } else {
        reverse->m_objects.reserve(r->m_positions.size());
        // The pointers are collected first, since the positions no longer point at these objects
        // after the removal.
        for (int32_t at : r->m_positions) reverse->m_objects.push_back(page[at]);
        DeletePageObjectsAt(pageNo, r->m_positions, true, false);
      }
      restoreSecond(reverse);
      UpdateAllViews(UpdateHint::kSelectionChanged, this);
      return reverse;
    }
    case CUndoObject::kChanged: {
      CUndoObject* reverse = makeReverse();
      // Marks the snapshots already applied, so that the search beyond this page does not apply
      // one twice.
      std::vector<bool> used(r->m_objects.size(), false);
      std::vector<std::pair<CPWObject*, CPWObject*>> restored;  // object, its state before
      auto restore = [&](CPWObject* current, size_t i) {
        used[i] = true;
        reverse->m_objects.push_back(snapshot(current));
        restored.push_back({current, reverse->m_objects.back()});
        // Called before Copy, while the object still has its old state.
        current->Invalidate();
        current->Copy(*r->m_objects[i]);
        ReRegisterObject(current, true);
      };
      for (CPWObject* o : page)
        for (size_t i = 0; i < r->m_objects.size(); ++i)
          if (!used[i] && r->m_objects[i]->GetId() == o->GetId()) {
            restore(o, i);
            TurnToPageRotation(*o, pageNo);
            break;
          }
      // Snapshots of objects elsewhere (merge order numbers of other pages,
      // group members).
      for (size_t i = 0; i < r->m_objects.size(); ++i)
        if (!used[i])
          if (CPWObject* current = FindObjectById(r->m_objects[i]->GetId())) restore(current, i);
      // Connector ends follow the objects that moved (the others stayed); a
      // connector the record put back is where it was already.
      std::vector<int32_t> settled;
      for (auto& [o, before] : restored) {
        if (o->GetType() == PWOBJ_CONNECTOR) settled.push_back(o->GetId());
        if (const auto* members = o->IsGroup() ? o->GetMemberObjects() : nullptr)
          for (const CPWObject* m : *members)
            if (m->GetType() == PWOBJ_CONNECTOR) settled.push_back(m->GetId());
      }
      // A separate pass, because settled has to list the connectors of all restored objects before
      // the first one is reattached.
      for (auto& [o, before] : restored) ReattachConnectors(o, before, &settled);
      if (pageNo == m_currentPage) UpdatePageConnectors();
      UpdateAllViews(UpdateHint::kSelectionChanged, this);
      return reverse;
    }
    case CUndoObject::kToFront:
    case CUndoObject::kToBack: {
      // These are the indexes from before the move, and the arithmetic below counts on them
      // ascending. The examples use page A B C D E with ids 1 and 3, that is B and D.
      const auto& ids = r->m_positions;
      const int32_t n = static_cast<int32_t>(ids.size());
      const int32_t size = static_cast<int32_t>(page.size());
      const bool front = r->m_kind == CUndoObject::kToFront;
      auto moveTo = [&page](int32_t from, int32_t to) {
        CPWObject* o = page[from];
        page.erase(page.begin() + from);
        page.insert(page.begin() + std::min<int32_t>(to, static_cast<int32_t>(page.size())), o);
        o->Invalidate();
      };
      if (!redo && front) {
        // From A C E B D: index 3 goes to 1, giving A B C E D, then index 4 goes to 3, giving A B
        // C D E.
        for (int32_t i = 0; i < n; ++i) moveTo(size - n + i, ids[i]);
      } else if (!redo) {
        // From B D A C E: B goes to 1 + 2 - 1 = 2, one further than its own place because D still
        // stands before it; then D goes to 3.
        for (int32_t d = 0; d < n; ++d) moveTo(0, ids[d] + (n - d) - 1);
      } else if (front) {
        // Each move to the end shifts the later ones down by one, hence - m: B leaves index 1,
        // then D leaves 3 - 1 = 2, giving A C E B D.
        for (int32_t m = 0; m < n; ++m) moveTo(ids[m] - m, size - 1);
      } else {
        // The last goes first to keep the order: D leaves index 3, which pushes B up to 1 + 1 = 2,
        // and the result is B D A C E.
        for (int32_t l = n - 1; l >= 0; --l) moveTo(ids[l] + (n - 1 - l), 0);
      }
      return r;
    }
    case CUndoObject::kReplaced:
    case CUndoObject::kReplaced2: {
      CUndoObject* reverse = makeReverse();
      reverse->m_positions2 = r->m_positions2;
      if (!redo) {
        for (int32_t i = static_cast<int32_t>(page.size()) - 1; i >= 0; --i) {
          CPWObject* o = page[i];
          if (!hasId(r->m_positions, o->GetId())) continue;
          DeletePageObject(pageNo, i, false, false);
          reverse->m_objects.insert(reverse->m_objects.begin(), o);
        }
        for (size_t i = 0; i < r->m_objects2.size(); ++i) {
          CPWObject* o = r->m_objects2[i];
          reverse->m_objects2.push_back(snapshot(o));
          int32_t at = std::clamp<int32_t>(r->m_positions2[i], 0, static_cast<int32_t>(page.size()));
          TurnToPageRotation(*o, pageNo);
          page.insert(page.begin() + at, o);
          ReRegisterObject(o, true);
          // The object itself is on the page now, so the record keeps a copy in its slot for its
          // destructor to delete.
          r->m_objects2[i] = snapshot(o);
        }
        UpdateAllViews(UpdateHint::kRedraw, this);
      } else {
        for (CPWObject* o : r->m_objects) {
          reverse->m_objects.push_back(snapshot(o));
          // The next undo finds the objects to take off by these ids.
          reverse->m_positions.push_back(o->GetId());
          TurnToPageRotation(*o, pageNo);
          AddPWObject(pageNo, o, false, false, false, false);
          ReRegisterObject(o, true);
        }
        r->m_objects.clear();
        reverse->m_objects2.resize(r->m_objects2.size(), nullptr);
        // Works from the last position to the first, so that with ascending positions a removal
        // does not shift those still to come. The null slots let the copies be filled in
        // backwards.
        for (int32_t j = static_cast<int32_t>(r->m_objects2.size()) - 1; j >= 0; --j) {
          reverse->m_objects2[j] = snapshot(r->m_objects2[j]);
          int32_t at = r->m_positions2[j];
          if (validIndex(page, at)) DeletePageObject(pageNo, at, false, true);
          r->m_objects2[j]->Invalidate();
        }
        if (r->m_bTakePlace && reverse->m_positions.size() == 1 && !r->m_positions2.empty()) {
          auto it = std::find_if(page.begin(), page.end(),
                                 [&](CPWObject* o) { return o->GetId() == reverse->m_positions[0]; });
          if (it != page.end()) {
            CPWObject* o = *it;
            page.erase(it);
            // With objects replaced at 2, 4 and 5, two of them lay below the last, so its place is
            // now 5 - 2 = 3, where the new object goes.
            const int32_t place = r->m_positions2.back() - static_cast<int32_t>(r->m_positions2.size() - 1);
            int32_t at = std::clamp<int32_t>(place, 0, static_cast<int32_t>(page.size()));
            page.insert(page.begin() + at, o);
          }
        }
        UpdateAllViews(UpdateHint::kSelectionChanged, this);
      }
      return reverse;
    }
    default:
      return nullptr;
  }
}

bool CPenwickDoc::CanUndo() const {
  CPWDocWindow& w = GetDocWindow();
  if (InPlaceTextEditor* box = GetActiveEditBox(); box && box->IsVisible()) return box->CanUndo();
  return !m_undoList.empty() || (w.IsInkDrawing() && w.IsInkKitLoaded());
}

bool CPenwickDoc::CanRedo() const {
  CPWDocWindow& w = GetDocWindow();
  if (InPlaceTextEditor* box = GetActiveEditBox(); box && box->IsVisible()) return box->CanRedo();
  return !m_redoList.empty() || (w.IsInkDrawing() && w.IsInkKitLoaded());
}

bool CPenwickDoc::StepUndoRedo(bool redo) {
  CPWDocWindow& w = GetDocWindow();
  // While the edit box is visible the step belongs to its text, and the document's own lists stay
  // untouched.
  if (InPlaceTextEditor* box = GetActiveEditBox(); box && box->IsVisible()) {
    redo ? box->Redo() : box->Undo();
    return true;
  }
  if (w.IsInkDrawing()) {
    if (w.IsInkKitLoaded()) redo ? w.InkRedo() : w.InkUndo();
    UpdateAllViews(UpdateHint::kRedraw, this);
    return true;
  }
  auto& from = redo ? m_redoList : m_undoList;
  auto& to = redo ? m_undoList : m_redoList;
  if (from.empty()) return false;
  CUndoObject* record = from.back();
  from.pop_back();
  RepaintBatch batch(*this);
  UpdateHold hold(*this);
  CUndoObject* reverse = ApplyRecord(record, redo);
  if (!reverse) {
    // A step whose page or objects no longer exist is dropped, not applied.
    QXMFCCommon::qxm_DebugTrace(QXMFCCommon::kTraceDebugger,
                                "CPenwickDoc: %s step of kind %d on page %d dropped (no longer fits the document)",
                                redo ? "redo" : "undo", record->m_kind, record->m_page);
    delete record;
    // The dropped step changed nothing, so a saved state above the shortened list moves down with
    // it: saved at 5 with 5 steps, the list falls to 4 and the count follows, leaving the document
    // unmodified.
    if (!redo && m_savedUndoCount > static_cast<int32_t>(m_undoList.size())) --m_savedUndoCount;
    SetModifiedFlag(static_cast<int32_t>(m_undoList.size()) != m_savedUndoCount);
    return false;
  }
  // Kinds that return the same record go on using it in the other list.
  if (reverse != record) delete record;
  PushLimited(to, reverse, redo);
  // Compared only after the push, because a redo makes the undo list longer.
  SetModifiedFlag(static_cast<int32_t>(m_undoList.size()) != m_savedUndoCount);
  w.UpdateProperties(2);
  return true;
}

bool CPenwickDoc::OnEditUndo() { return StepUndoRedo(false); }

// Undoes the newest step without leaving a redo for it, and only if it is of the given kind. True
// means that a step was popped, even if ApplyRecord could not apply it.
bool CPenwickDoc::TakeBackLastStep(int32_t kind) {
  if (m_undoList.empty() || m_undoList.back()->m_kind != kind) return false;
  CUndoObject* record = m_undoList.back();
  m_undoList.pop_back();
  CUndoObject* reverse = ApplyRecord(record, false);
  if (reverse && reverse != record) delete reverse;
  // For kAdded this also deletes the objects just taken off the page, which the record now holds.
  delete record;
  SetModifiedFlag(static_cast<int32_t>(m_undoList.size()) != m_savedUndoCount);
  GetDocWindow().UpdateProperties(2);
  return true;
}
bool CPenwickDoc::OnEditRedo() { return StepUndoRedo(true); }
