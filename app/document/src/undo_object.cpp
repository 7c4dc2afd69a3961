// Undo records and how the document applies one.
#include "document/undo_object.h"

#include <algorithm>

#include "document/penwick_doc.h"
#include "pageobjects/pw_object.h"

CUndoObject::CUndoObject(int32_t kind) : m_kind(kind) {
  if (CPenwickDoc* doc = GetActiveDoc()) m_page = doc->m_currentPage;
}

CUndoObject::~CUndoObject() {
  for (CPWObject* o : m_objects) delete o;
  for (CPWObject* o : m_objects2) delete o;
}

namespace {

// Takes the objects with these ids off the page, walking from the last object.
std::vector<std::pair<int32_t, CPWObject*>> takeById(CPWObjectArray& page, const std::vector<int32_t>& ids) {
  std::vector<std::pair<int32_t, CPWObject*>> taken;
  for (int32_t i = static_cast<int32_t>(page.size()) - 1; i >= 0; --i) {
    if (std::find(ids.begin(), ids.end(), page[i]->GetId()) != ids.end()) {
      taken.insert(taken.begin(), {i, page[i]});
      page.erase(page.begin() + i);
    }
  }
  return taken;
}

void insertAt(CPWObjectArray& page, std::vector<std::pair<int32_t, CPWObject*>> items) {
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [index, o] : items) {
    size_t at = std::min<size_t>(static_cast<size_t>(std::max(index, 0)), page.size());
    page.insert(page.begin() + at, o);
  }
}

}  // namespace

CUndoObject* CPenwickDoc::ApplyRecord(CUndoObject* r) {
  if (r->m_kind == CUndoObject::kDataSource) {
    auto* reverse = new CUndoObject(CUndoObject::kDataSource);
    reverse->m_page = r->m_page;
    reverse->m_text = m_dataSourcePath;
    reverse->m_dataSource = m_dataSource;
    m_dataSourcePath = r->m_text;
    m_dataSource = r->m_dataSource;
    m_bRecalculate = true;
    UpdateAllViews(3, this);
    return reverse;
  }
  if (r->m_page < 1 || r->m_page > GetPageCount()) return nullptr;
  CPWObjectArray& page = GetPage(r->m_page);
  int hint = 3;
  CUndoObject* reverse = r;
  auto reinserted = [this](CPWObject* o) {
    if (o->IsTextObject()) m_bRecalculate = true;
    o->Invalidate();
  };

  switch (r->m_kind) {
    case CUndoObject::kAdded:
      if (r->m_objects.empty()) {
        for (auto& [i, o] : takeById(page, r->m_positions)) r->m_objects.push_back(o);
      } else {
        for (CPWObject* o : r->m_objects) {
          page.push_back(o);
          reinserted(o);
        }
        r->m_objects.clear();
      }
      break;
    case CUndoObject::kRemoved: {
      hint = 6;
      reverse = new CUndoObject(CUndoObject::kRemoved);
      reverse->m_page = r->m_page;
      if (!r->m_objects.empty()) {
        std::vector<std::pair<int32_t, CPWObject*>> items;
        for (size_t i = 0; i < r->m_objects.size(); ++i) {
          int32_t at = i < r->m_positions.size() ? r->m_positions[i] : static_cast<int32_t>(page.size());
          items.push_back({at, r->m_objects[i]});
          reverse->m_positions2.push_back(r->m_objects[i]->GetId());
        }
        r->m_objects.clear();
        insertAt(page, items);
        for (auto& [i, o] : items) reinserted(o);
      } else {
        // A redo of the removal: the same objects leave the page again.
        for (auto& [i, o] : takeById(page, r->m_positions2)) {
          reverse->m_objects.push_back(o);
          reverse->m_positions.push_back(i);
        }
      }
      for (CPWObject* earlier : r->m_objects2) {
        if (CPWObject* current = FindObjectById(earlier->GetId())) {
          reverse->m_objects2.push_back(NewPWObject(*current, current->GetId()));
          current->Copy(*earlier);
        }
      }
      break;
    }
    case CUndoObject::kChanged:
      hint = 6;
      reverse = new CUndoObject(CUndoObject::kChanged);
      reverse->m_page = r->m_page;
      for (CPWObject* earlier : r->m_objects) {
        if (CPWObject* current = FindObjectById(earlier->GetId())) {
          reverse->m_objects.push_back(NewPWObject(*current, current->GetId()));
          current->Copy(*earlier);
          current->Invalidate();
        }
      }
      for (CPWObject* o : page)
        if (CPWConnectorLinkStat* link = m_connectorLinks.Lookup(o->GetId())) {
          link->UpdateLineNo(0);
          link->UpdateLineNo(1);
        }
      break;
    case CUndoObject::kToFront:
    case CUndoObject::kToBack: {
      const bool front = r->m_kind == CUndoObject::kToFront;
      const size_t n = std::min(r->m_positions.size(), page.size());
      // positions2 marks a record that undo has already applied (redo pending).
      if (r->m_positions2.empty()) {
        std::vector<CPWObject*> moved(front ? page.end() - n : page.begin(), front ? page.end() : page.begin() + n);
        page.erase(front ? page.end() - n : page.begin(), front ? page.end() : page.begin() + n);
        std::vector<std::pair<int32_t, CPWObject*>> items;
        for (size_t i = 0; i < n; ++i) items.push_back({r->m_positions[i], moved[i]});
        insertAt(page, items);
        r->m_positions2.push_back(1);
      } else {
        std::vector<int32_t> sorted(r->m_positions.begin(), r->m_positions.begin() + n);
        std::sort(sorted.begin(), sorted.end());
        std::vector<CPWObject*> moved;
        for (int32_t i = static_cast<int32_t>(sorted.size()) - 1; i >= 0; --i) {
          if (sorted[i] < 0 || sorted[i] >= static_cast<int32_t>(page.size())) continue;
          moved.insert(moved.begin(), page[sorted[i]]);
          page.erase(page.begin() + sorted[i]);
        }
        page.insert(front ? page.end() : page.begin(), moved.begin(), moved.end());
        r->m_positions2.clear();
      }
      for (CPWObject* o : page) o->Invalidate();
      break;
    }
    case CUndoObject::kReplaced:
    case CUndoObject::kReplaced2: {
      reverse = new CUndoObject(r->m_kind);
      reverse->m_page = r->m_page;
      for (auto& [i, o] : takeById(page, r->m_positions)) {
        reverse->m_objects2.push_back(o);
        reverse->m_positions2.push_back(i);
      }
      std::vector<std::pair<int32_t, CPWObject*>> items;
      for (size_t i = 0; i < r->m_objects2.size(); ++i) {
        int32_t at = i < r->m_positions2.size() ? r->m_positions2[i] : static_cast<int32_t>(page.size());
        items.push_back({at, r->m_objects2[i]});
        reverse->m_positions.push_back(r->m_objects2[i]->GetId());
      }
      r->m_objects2.clear();
      insertAt(page, items);
      for (auto& [i, o] : items) reinserted(o);
      break;
    }
    default:
      return nullptr;
  }
  UpdateAllViews(hint, this);
  return reverse;
}
