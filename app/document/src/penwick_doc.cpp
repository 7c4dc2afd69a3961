/*
 * Holds a document's pages, layers and undo records, and carries edits through to the views and
 * panes. Pages count from 1 and own their objects; new objects are built first, with an id from a
 * shared counter, and join a page in a second step. Changes reach the screen as page areas, which
 * nested batches gather and send when the outermost one ends. Deleting an object also clears the
 * focus and editing pointers that may name it. A document-wide reset can either empty everything
 * or keep the pages and drop just the state tied to the open file.
 */
#include "document/penwick_doc.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "document/page_rotation.h"
#include "document/pw_helpers.h"
#include "document/pw_settings.h"
#include "document/undo_object.h"
#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "pageobjects/pw_object.h"
#include "document/merge_data.h"
#include "formula/formula_variables.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_object_factory.h"
#include "pageobjects/pw_rect_object.h"
#include "pageobjects/pw_table_object.h"
#include "foundation/resource_strings.h"

namespace {

// Tables and groups answer false here; the callers look into their members themselves.
bool usesImage(const CPWObject* o, int32_t id) {
  switch (o->GetType()) {
    case PWOBJ_IMAGE: case PWOBJ_SEAL: case PWOBJ_INKTOOL: case PWOBJ_FIELDBOX:
      return o->GetImageId() == id;
    default:
      return false;
  }
}

}  // namespace

void CDocument::SetPathName(const icu::UnicodeString& path, bool) {
  m_strPathName = path;
  // The later of the two separators counts, so "a/b\c.pdf" gets the title "c.pdf". With neither,
  // slash is -1 and the whole path is the title.
  int32_t slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  m_strTitle = slash >= 0 ? icu::UnicodeString(path, slash + 1) : path;
}

bool CDocument::OnNewDocument() {
  DeleteContents();
  m_bModified = false;
  return true;
}

void CDocument::UpdateViews(DocumentObserver* sender, UpdateHint hint, void* object) {
  // The loop runs over a copy of the list, so an OnUpdate that adds or removes a view does not
  // upset the iteration. The cast needs the object to be a CPenwickDoc.
  for (DocumentObserver* v : std::vector<DocumentObserver*>(m_views))
    if (v != sender) v->OnUpdate(static_cast<CPenwickDoc*>(this), hint, object);
}

CPenwickDoc* GetActiveDoc() { return GetAppContext().activeDoc; }

ViewMapping* GetActivePenwickView() { return GetAppContext().activeView; }

InPlaceTextEditor* GetActiveEditBox() {
  ViewMapping* view = GetAppContext().activeView;
  return view ? view->editBox : nullptr;
}

CPenwickDoc::CPenwickDoc() {
  AppContext& app = GetAppContext();
  MakePatternBrushes(m_patternBrush1, m_patternBrush2);
  m_contextPoint = POINT{-1, -1};
  ResetVariableMap();
  if (CPWSettings* s = app.settings) m_saveType = s->m_saveType;
  m_tempTextFrames = m_tempFieldFrames = m_bClosing = false;
  // A kit that cannot start is stopped again, so that nothing half-loaded stays.
  if (app.startInkKit && !app.startInkKit() && app.stopInkKit) app.stopInkKit();
}

// The document owns its undo records, pages, header and footer objects and layers, so each is
// freed here. The page loop ends because DeletePageObjects also takes the page out of m_pages.
CPenwickDoc::~CPenwickDoc() {
  DeleteObject(reinterpret_cast<HGDIOBJ>(m_patternBrush1));
  DeleteObject(reinterpret_cast<HGDIOBJ>(m_patternBrush2));
  m_pVariableMap.reset();
  ClearUndoList();
  ClearRedoList();
  m_imageList.RemoveAll();
  m_inkDataList.RemoveAll();
  m_connectorLinks.RemoveAll();
  while (!m_pages.empty()) DeletePageObjects(GetPageCount());
  for (auto& band : m_hfObjects)
    for (CPWObjectArray* page : band) {
      for (CPWObject* o : *page) delete o;
      delete page;
    }
  for (CPWLayer* l : m_layers) delete l;
}

bool CPenwickDoc::OnNewDocument() { return CDocument::OnNewDocument(); }

void CPenwickDoc::DeleteContents() { DeleteContents(false); }

// With keepObjects the pages, images, links and settings stay, and what goes is the state of the
// open file: passwords, undo and redo, the PDF, its paths and the page rotations. Without it both
// parts are reset.
void CPenwickDoc::DeleteContents(bool keepObjects) {
  AppContext& app = GetAppContext();
  if (!keepObjects) {
    if (app.hasMainWindow && app.dataSourceViewerHasData && app.dataSourceViewerHasData() &&
        app.clearDataSourceViewer)
      app.clearDataSourceViewer();
    SetModifiedFlag(false);
    m_initialScale = 0.0f;
    m_currentPage = 0;
    m_initialPage = 1;
    m_initialViewMode = 2;
    while (!m_pages.empty()) DeletePageObjects(GetPageCount());
    m_openKind = 0;
    m_nextObjectId = 1;
    m_nextImageId = 1;
    m_imageList.RemoveAll();
    m_hfSettings.LoadDefaults();
    m_connectorLinks.RemoveAll();
    m_nextInkToolDataId = 1;
    m_inkDataList.RemoveAll();
    m_projectPassword.remove();
    m_dataSourcePath.remove();
    m_dataSource.RemoveAllSheets();
    if (app.settings && app.settings->m_pPrintSettings) {
      m_printSettings.m_printFlags = app.settings->m_pPrintSettings->m_printFlags;
      m_printSettings.m_adjustSize = app.settings->m_pPrintSettings->m_adjustSize;
    }
    m_showObjectNames = false;
    m_showSequenceNumbers = true;
    m_bAllPagesRepeat = false;
    m_bRecalculate = false;
    if (app.pdfSettings) m_pdfSettings = *app.pdfSettings;
    ResetVariableMap();
    if (app.settings) m_defaultObjects = *app.settings->GetDefaultObjects();
    m_defaultSpcObjects.Reset();
    m_bRecalculate = false;
    // The modified flag was cleared above, so this title comes out without a star.
    SetPathName(FormpenLoadString(22501), false);
  }
  m_internalFilePassword.remove();
  m_insertMode = 0;
  m_contextPoint = POINT{-1, -1};
  // Runs before the editing pointer is nulled, since it may still have to end an edit. After a
  // full reset the current page is 0 and it returns at once; with keepObjects it clears the
  // selection of the current page.
  DeselectAllExcept(0);
  m_pFocusedObject = nullptr;
  m_pEditingObject = nullptr;
  // Goes to 0 together with the undo list, because it is compared with that list's length as
  // OnSaved recorded it.
  m_savedUndoCount = 0;
  ClearUndoList();
  ClearRedoList();
  m_pLayoutscan.reset();
  m_pImageAnalyzer.reset();
  if (m_pPdfDocument) m_pPdfDocument->closeDocument();
  m_pPdfDocument.reset();
  m_internalFile.remove();
  m_internalFile.releaseFileName();
  m_sourcePath.remove();
  m_outputPath.remove();
  m_internalFileType = 0;
  m_pageToRotMap.clear();
  if (app.hasMainWindow && app.hideSecondToolWindow) app.hideSecondToolWindow();
}

// The star is part of the title text, and the endsWith tests keep repeated calls from adding or
// cutting it twice: "form" becomes "form *", and cutting two characters gives "form" back.
void CPenwickDoc::SetModifiedFlag(bool modified) {
  m_bModified = modified;
  icu::UnicodeString title = GetTitle();
  if (modified && !title.endsWith(u"*")) {
    title += u" *";
    CDocument::SetTitle(title);
  } else if (!modified && title.endsWith(u"*")) {
    title.truncate(std::max(0, title.length() - 2));
    CDocument::SetTitle(title);
  }
}

void CPenwickDoc::SetPathName(const icu::UnicodeString& path, bool addToMRU) {
  // The base class replaces the title with the bare file name, which loses the star; setting the
  // flag again puts it back for a changed document.
  CDocument::SetPathName(path, addToMRU);
  if (m_bModified) SetModifiedFlag(true);
}

// Adds to the map without clearing it, so a caller can gather ids over several calls. The key is
// the image id and the value is just 1.
void CPenwickDoc::GetUsingImageIds(std::map<int32_t, int32_t>& used) {
  for (int32_t id : m_imageList.GetImageIds()) {
    bool found = false;
    for (CPWObjectArray* page : m_pages) {
      for (CPWObject* o : *page) {
        if (usesImage(o, id)) {
          found = true;
        } else if (o->GetType() == PWOBJ_TABLE) {
          // Cells are compared by image id whatever their type, unlike the objects on the page
          // itself.
          if (const auto* cells = o->GetMemberObjects())
            for (CPWObject* c : *cells)
              if (c->GetImageId() == id) found = true;
        } else if (o->GetType() == PWOBJ_GROUP) {
          // Plain assignment loses nothing: found is still false here, since a hit on an earlier
          // object has left the loop.
          found = GetUsingImageIdsInGroup(o, id, used);
        }
        if (found) break;
      }
      if (found) break;
    }
    if (found) used[id] = 1;
  }
}

// Follows groups within groups to any depth and stops at the first member that uses the image. A
// null group, or one without a member list, counts as not using it.
bool CPenwickDoc::GetUsingImageIdsInGroup(CPWObject* group, int32_t id, std::map<int32_t, int32_t>& used) {
  const auto* members = group ? group->GetMemberObjects() : nullptr;
  if (!members) return false;
  for (CPWObject* m : *members) {
    if (usesImage(m, id)) {
      used[id] = 1;
      return true;
    }
    if (m->GetType() == PWOBJ_GROUP && GetUsingImageIdsInGroup(m, id, used)) return true;
  }
  return false;
}

void CPenwickDoc::UpdateAllViews(UpdateHint hint, void* object) {
  AppContext& app = GetAppContext();
  // Without a main window nobody is told, the views included. The panes hear of it in window mode
  // alone.
  if (!app.hasMainWindow) return;
  UpdateViews(nullptr, hint, object);
  if (!app.IsWindowMode()) return;
  for (DocumentObserver* pane : app.panes) pane->OnUpdate(this, hint, object);
}

bool CPenwickDoc::HasCurrentPage() const {
  // A page number beyond the page arrays counts as no page, so no command
  // reaches for an array that is not there.
  return m_pPdfDocument && m_pPdfDocument->isOpen() && m_currentPage >= 1 && m_currentPage <= GetPageCount();
}


// Returns the new page's number, counted from 1: the first page added to an empty document is page
// 1.
int32_t CPenwickDoc::AddPage() {
  m_pages.push_back(new CPWObjectArray());
  return GetPageCount();
}

// Indexes count from 0 and must rise strictly: {1, 3} is taken, {3, 1} and {2, 2} throw. With
// deleteObjects false the objects just leave the page, and the caller has to keep hold of them.
void CPenwickDoc::DeletePageObjectsAt(int32_t page, const std::vector<int32_t>& indexes, bool invalidate,
                                      bool deleteObjects) {
  CPWObjectArray& objects = GetPage(page);
  // All indexes are checked before the first object is touched, so a throw leaves the page as it
  // was.
  for (size_t k = 0; k < indexes.size(); ++k)
    if (indexes[k] < 0 || static_cast<size_t>(indexes[k]) >= objects.size() || (k > 0 && indexes[k] <= indexes[k - 1]))
      throw std::out_of_range("object index");
  // Holds the page areas reported meanwhile until the function ends, when the removed objects are
  // off the page and a repaint no longer meets them.
  RepaintBatch batch(*this);
  bool text = false;
  for (const int32_t i : indexes) {
    CPWObject* o = objects[i];
    if (auto* formulas = dynamic_cast<CFormulaObject*>(o))
      CFormulaVariableMap::UpdateFormulaText(m_pVariableMap.get(), formulas, true);
    // Asked now, because after the delete below the object can no longer answer.
    text = text || o->IsTextObject();
    if (o == m_pFocusedObject || o == m_pEditingObject) SetEditingObject(nullptr);
    if (invalidate && !RepaintsWhole()) o->Invalidate();
    if (deleteObjects) delete o;
    // The slot is emptied rather than erased, so that the indexes still to come keep their
    // meaning. With {1, 3}, erasing slot 1 at once would move the object of slot 3 to slot 2. One
    // erase after the loop closes the gaps.
    objects[i] = nullptr;
  }
  std::erase(objects, nullptr);
  if (text) {
    m_bRecalculate = true;
    PostRecalculate();
  }
}

// The one place that turns a page number into an array index; 0, negative numbers and numbers past
// the last page throw.
CPWObjectArray& CPenwickDoc::GetPage(int32_t page) {
  if (page < 1 || page > GetPageCount()) throw std::out_of_range("page");
  return *m_pages[page - 1];
}

// Removes the page itself along with its objects, so later pages move down by one: after page 2
// goes, the former page 3 is page 2. Callers that empty the document therefore delete from the
// end.
void CPenwickDoc::DeletePageObjects(int32_t page) {
  CPWObjectArray& objects = GetPage(page);
  while (!objects.empty()) {
    CPWObject* o = objects.back();
    // Taken off the list before it is deleted, so the page does not list a dead object while a
    // destructor runs.
    objects.pop_back();
    if (m_pFocusedObject == o) m_pFocusedObject = nullptr;
    if (m_pEditingObject == o) m_pEditingObject = nullptr;
    delete o;
  }
  delete m_pages[page - 1];
  m_pages.erase(m_pages.begin() + (page - 1));
}

namespace {

// The objects of the pages, group members too, until `stop` says so: the object it stopped at,
// or null.
template <class Stop>
CPWObject* WalkObjects(const std::vector<CPWObjectArray*>& pages, Stop stop) {
  // A stack of lists stands in for recursion. The last page is popped first, and a group's members
  // come after the rest of the list the group is in, so callers must not count on page order.
  std::vector<const std::vector<CPWObject*>*> stack(pages.begin(), pages.end());
  while (!stack.empty()) {
    const auto* list = stack.back();
    stack.pop_back();
    for (CPWObject* o : *list) {
      if (stop(*o)) return o;
      if (o->IsGroup())
        if (const auto* members = o->GetMemberObjects()) stack.push_back(members);
    }
  }
  return nullptr;
}

}  // namespace

// Finds members of groups too, where DeleteObjectById looks at the page lists alone. Null means no
// object has the id.
CPWObject* CPenwickDoc::FindObjectById(int32_t id) const {
  return WalkObjects(m_pages, [id](const CPWObject& o) { return o.GetId() == id; });
}

// Raises the counter and does not lower it: with the counter at 5 and an object of id 9 it becomes
// 10. The callback returns false each time so that the walk covers every object.
void CPenwickDoc::KeepNextObjectIdPastObjects() {
  WalkObjects(m_pages, [this](const CPWObject& o) {
    // An id of the largest value leaves the counter there: nothing is past it.
    if (o.GetId() >= m_nextObjectId) m_nextObjectId = o.GetId() == INT32_MAX ? INT32_MAX : o.GetId() + 1;
    return false;
  });
}

// Deletes each undo or redo record that names the object, by pointer or by id. Such a record would
// otherwise be played back against an object that is gone.
void CPenwickDoc::DropUndoRecordsOf(int32_t id) {
  auto refers = [id](const CUndoObject* r) {
    auto hasObj = [id](const std::vector<CPWObject*>& v) {
      return std::any_of(v.begin(), v.end(), [id](CPWObject* o) { return o->GetId() == id; });
    };
    // The positions of the other kinds are not searched, so a number there that happens to equal
    // the id does not cost them their record.
    bool idList = r->m_kind == CUndoObject::kAdded || r->m_kind == CUndoObject::kReplaced ||
                  r->m_kind == CUndoObject::kReplaced2;
    // A removal's redo names its objects by id alone.
    const bool removedIds = r->m_kind == CUndoObject::kRemoved &&
                            std::find(r->m_positions2.begin(), r->m_positions2.end(), id) != r->m_positions2.end();
    return hasObj(r->m_objects) || hasObj(r->m_objects2) || removedIds ||
           (idList && std::find(r->m_positions.begin(), r->m_positions.end(), id) != r->m_positions.end());
  };
  for (auto* list : {&m_undoList, &m_redoList}) {
    for (auto it = list->begin(); it != list->end();) {
      if (refers(*it)) {
        delete *it;
        // erase hands back the next position; stepping the old iterator after the erase would be
        // invalid.
        it = list->erase(it);
      } else {
        ++it;
      }
    }
  }
}

// Cannot be undone, as the records naming the object go with it. The first match in page order is
// deleted, and false means no page lists the id.
bool CPenwickDoc::DeleteObjectById(int32_t id) {
  for (CPWObjectArray* page : m_pages) {
    auto it = std::find_if(page->begin(), page->end(), [id](CPWObject* o) { return o->GetId() == id; });
    if (it == page->end()) continue;
    CPWObject* o = *it;
    page->erase(it);
    if (m_pFocusedObject == o) m_pFocusedObject = nullptr;
    if (m_pEditingObject == o) m_pEditingObject = nullptr;
    delete o;
    DropUndoRecordsOf(id);
    return true;
  }
  return false;
}

// Works on the current page and tells whether anything changed. The id counter starts at 1, so
// passing 0 deselects all.
bool CPenwickDoc::DeselectAllExcept(int32_t id) {
  if (m_currentPage < 1 || m_currentPage > GetPageCount()) return false;
  RepaintBatch batch(*this);
  // The selected objects as the tool bars' pass last found them while nothing
  // changed since, else as the page has them.
  CPWObjectArray selected;
  // Copied rather than referred to, so the loop below keeps its list even if deselecting changes
  // the kept one.
  if (const CPWObjectArray* kept = KeptSelectionNow())
    selected = *kept;
  else
    GetSelectedPWObjectsNow(&selected, false, true);
  // Many at once: the views repainted whole rather than each object's area.
  const bool many = static_cast<size_t>(std::count_if(selected.begin(), selected.end(),
                                                      [id](CPWObject* o) { return o->GetId() != id; })) > kBatchedAreas;
  bool changed = false;
  for (CPWObject* o : selected) {
    if (o->IsSelected() && o->GetId() != id) {
      if (m_pEditingObject == o) SetEditingObject(nullptr);
      // Repainted, so that its handles go from the page view.
      o->SetSelect(false, !many);
      // SetSelect changes nothing while this is not the active document.
      o->SetSelectedFlag(false);
      changed = true;
    }
  }
  // Goes straight to the views, past the batch opened above.
  if (changed && many) InvalidateViews();
  if (changed) UpdateAllViews(UpdateHint::kSelectionChanged, this);
  return changed;
}


void CPenwickDoc::InvalidatePageRect(const RECT& pageRect, int margin) {
  PageArea area;
  area.page = m_currentPage;
  area.rect = pageRect;
  area.margin = margin;
  InvalidatePageArea(area);
}

void CPenwickDoc::InvalidatePageArea(const PageArea& given) {
  PageArea area = given;
  // The mark keeps the area from the panes when it is dispatched.
  if (m_handlesRepaints > 0) area.handlesOnly = true;
  // With no batch open the area goes out at once. Within one it is stored until the outermost
  // batch ends, unless a whole repaint is already due, which covers it.
  if (m_repaintBatches == 0) {
    DispatchPageArea(area);
    return;
  }
  if (m_batchedWhole) return;
  // Once the list is full, the next area replaces it with a single whole repaint, so a long batch
  // cannot grow without limit.
  if (area.wholeView || m_batchedAreas.size() >= kPassedAreas) {
    m_batchedWhole = true;
    m_batchedAreas.clear();
    return;
  }
  m_batchedAreas.push_back(area);
}

CPenwickDoc::UpdateHold::UpdateHold(CPenwickDoc& doc) : m_doc(doc) { ++m_doc.m_updateHolds; }

// Holds nest by the counter, and the last one to end runs what was held, in list order.
CPenwickDoc::UpdateHold::~UpdateHold() {
  if (--m_doc.m_updateHolds > 0) return;
  std::vector<std::pair<const void*, std::function<void()>>> held;
  // Swapped out first, so the loop does not run over a list that a callback could change. The
  // count is 0 by now, so an update that asks to be held meanwhile gets false.
  held.swap(m_doc.m_heldUpdates);
  for (auto& [key, run] : held) run();
}

// False means nothing is holding, and the caller has to do the update itself. For each key the
// latest function counts and moves to the end: keys A, B, A run as B, then the second A. An empty
// function cancels what was held under its key.
bool CPenwickDoc::HoldUpdate(const void* key, std::function<void()> run) {
  if (m_updateHolds <= 0) return false;
  auto it = std::find_if(m_heldUpdates.begin(), m_heldUpdates.end(), [key](const auto& h) { return h.first == key; });
  if (it != m_heldUpdates.end()) m_heldUpdates.erase(it);
  if (run) m_heldUpdates.emplace_back(key, std::move(run));
  return true;
}

CPenwickDoc::RepaintBatch::RepaintBatch(CPenwickDoc& doc) : m_doc(doc) { ++m_doc.m_repaintBatches; }

CPenwickDoc::RepaintBatch::~RepaintBatch() {
  // An inner batch ends without sending; its areas wait for the outermost one.
  if (--m_doc.m_repaintBatches > 0) return;
  std::vector<PageArea> areas;
  areas.swap(m_doc.m_batchedAreas);
  const bool many = areas.size() > kBatchedAreas;
  if (m_doc.m_batchedWhole || many) {
    // The views repaint whole; the areas go along for the panes.
    PageArea whole;
    whole.page = m_doc.m_currentPage;
    whole.wholeView = true;
    // Parts are left out when the list overflowed, because the areas were dropped then. The
    // pointer is to a local list, so receivers may use it during the call but not keep it.
    if (!m_doc.m_batchedWhole) whole.parts = &areas;
    // Cleared before the dispatch, so a batch that an observer opens in answer does not start out
    // as whole.
    m_doc.m_batchedWhole = false;
    m_doc.DispatchPageArea(whole);
    return;
  }
  for (const PageArea& area : areas) m_doc.DispatchPageArea(area);
}

// Tells the views alone and at once, whether or not a batch is open; the panes hear nothing.
void CPenwickDoc::InvalidateViews() {
  PageArea whole;
  whole.page = m_currentPage;
  whole.wholeView = true;
  for (DocumentObserver* v : GetViews()) v->OnInvalidatePage(this, whole);
}

void CPenwickDoc::DispatchPageArea(const PageArea& area) {
  // The two marks split the receivers: picturesOnly skips the views and handlesOnly skips the
  // panes.
  if (!area.picturesOnly)
    for (DocumentObserver* v : GetViews()) v->OnInvalidatePage(this, area);
  AppContext& app = GetAppContext();
  if (!app.hasMainWindow || !app.IsWindowMode() || area.handlesOnly) return;
  for (DocumentObserver* pane : app.panes) pane->OnInvalidatePage(this, area);
}

void CPenwickDoc::InvalidateActiveViewRect(const RECT& deviceRect, int margin) {
  InvalidatePageRect(DeviceToLogicalRect(deviceRect), margin);
}

void CPenwickDoc::ResetVariableMap() { m_pVariableMap = std::make_unique<CFormulaVariableMap>(this); }

CPWObject* CPenwickDoc::NewPWObject3(bool select, const RECT& frame, int32_t type, int32_t id, int32_t seqNo,
                                     const std::vector<POINT>& points, int32_t rotation) {
  return NewPWObjectOfType(select, frame, type, id, seqNo, points, rotation);
}

// A negative id asks for a new object with the next id and a sequence number; a given id is used
// as it is, with sequence number 0. Rotation -1 stands for that of the current page.
CPWObject* CPenwickDoc::NewPWObject2(int32_t id, int32_t type, const RECT& frame, const std::vector<POINT>& points,
                                     int32_t flag, int32_t rotation) {
  int32_t seqNo = 0;
  if (id < 0) {
    // A counter at the largest id stays there (no signed overflow past it).
    id = m_nextObjectId;
    if (m_nextObjectId < INT32_MAX) ++m_nextObjectId;
    // One past the field boxes and tables counted: with three of them the new object gets 4. An
    // open NewObjectRun supplies the count without another pass over the pages.
    seqNo = (m_runFieldCount >= 0 ? m_runFieldCount : CountPWObjects(PWOBJ_FIELDBOX, PWOBJ_TABLE)) + 1;
  }
  if (rotation == -1) rotation = GetCurrentPageRotation();
  std::vector<POINT> list = points;
  if (type == PWOBJ_TABLE)
    if (auto* t = dynamic_cast<CPWTableObject*>(m_defaultObjects.Get(PWOBJ_TABLE)))
      list.push_back(POINT{t->GetRowCount(), t->GetColumnCount()});  // the table class reads rows from x
  return NewPWObject3(flag != 0, frame, type, id, seqNo, list, rotation);
}

// Builds a copy that is on no page yet. A negative id makes a new object, any other id a copy
// under that id.
CPWObject* CPenwickDoc::NewPWObject(const CPWObject& source, int32_t id) {
  RECT frame{0, 0, 0, 0};
  source.GetRect(frame, source.GetType() == PWOBJ_LINE ? 0 : 1);
  std::vector<POINT> points;
  if (source.HasPointList())
    if (auto* curve = dynamic_cast<const CPWCurveObject*>(&source)) points = curve->GetPoints();
  const int32_t type = source.GetType();
  int32_t rotation = (type == PWOBJ_TEXT || type == PWOBJ_FIELDBOX) ? source.GetRotation() : 0;
  CPWObject* o = NewPWObject2(id < 0 ? -1 : id, type, frame, points, source.IsSelected() ? 1 : 0, rotation);
  if (!o) return nullptr;
  const int32_t seq = o->GetSequenceNumber();
  const int32_t newId = o->GetId();
  o->Copy(source);
  // Set again after Copy, so the object keeps the id it was created with, whatever Copy brings
  // over from the source.
  o->SetId(newId);
  // A new copy keeps its fresh merge order; a copy under the source's id
  // (an undo snapshot) keeps the source's.
  if (seq != 0) o->SetSequenceNumber(seq, false);
  if (id < 0 && type == PWOBJ_CONNECTOR) m_connectorLinks.AddLink(newId, -1, -1);
  return o;
}

int32_t CPenwickDoc::GetCurrentPageRotation() const { return GetPageRotation(*this, m_currentPage); }

// Brings an object's geometry and stored rotation to those of the page. The stored rotation tells
// what is still to be done, so a second call changes nothing.
void CPenwickDoc::TurnToPageRotation(CPWObject& object, int32_t page) {
  const int32_t now = GetPageRotation(*this, page);
  const int32_t was = object.GetRotation();
  if (was == now) return;
  // The turn still missing, in 0 to 359: from 270 to 0 it is 90, from 90 to 0 it is 270.
  const int32_t step = ((now - was) % 360 + 360) % 360;
  // Geometry moves by quarter turns, and a page size is needed for it. A negative old rotation,
  // another angle or no PDF leaves the frame in place and updates the stored value alone.
  if (was >= 0 && step % 90 == 0 && step != 0 && m_pPdfDocument) {
    SIZE shown = m_pPdfDocument->getPageSize(page);
    // The turn needs the page as it lay before: at an old rotation of 90, a size of 612 x 792 is
    // used as 792 x 612.
    if (was % 180 != 0) std::swap(shown.cx, shown.cy);
    // The objects' own turn maps (x, y) of a page w x h to (h - y, x) at 270
    // and to (y, w - x) at 90: the paper's clockwise turn by 90 and by 270.
    object.SetRotation((360 - step) % 360, shown);
  }
  // The qualified call reaches the base class's version past any override, so the geometry turned
  // above is not turned a second time.
  object.CPWObject::SetRotation(now, SIZE{0, 0});
  // A group's frame alone turned would leave its members where they were:
  // they turn with the page each on its own, and the frame is theirs again.
  if (auto* group = object.IsGroup() ? dynamic_cast<CPWGroupObject*>(&object) : nullptr) {
    for (CPWObject* m : *group->GetMemberObjects())
      if (m) TurnToPageRotation(*m, page);
    group->CalcBounds();
  }
  // Cells get the new value through the base class too, with no turn of their own here.
  if (auto* table = object.GetType() == PWOBJ_TABLE ? dynamic_cast<CPWTableObject*>(&object) : nullptr)
    for (int r = 0; r < table->GetRowCount(); ++r)
      for (int c = 0; c < table->GetColumnCount(); ++c)
        if (CPWObject* cell = table->GetCell(r, c)) cell->CPWObject::SetRotation(now, SIZE{0, 0});
}

// Counts what the page lists hold, not the members of groups or tables. A typeA of 0 counts every
// object, and without a current page the answer is 0.
int32_t CPenwickDoc::CountPWObjects(int32_t typeA, int32_t typeB) const {
  if (!HasCurrentPage()) return 0;
  // Field boxes and tables, asked by the paste command's update: kept with
  // the selection answers.
  const bool fields = typeA == PWOBJ_FIELDBOX && typeB == PWOBJ_TABLE;
  // The kept count is used just while a selection scope is open; outside one the pages are counted
  // afresh.
  if (fields && m_selectionScopes > 0 && m_keptFieldCount >= 0) return m_keptFieldCount;
  int32_t n = 0;
  if (typeA == 0) {
    for (const CPWObjectArray* page : m_pages) n += static_cast<int32_t>(page->size());
    return n;
  }
  for (const CPWObjectArray* page : m_pages)
    for (const CPWObject* o : *page)
      if (typeA == 0 || o->GetType() == typeA || o->GetType() == typeB) ++n;
  if (fields && m_selectionScopes > 0) m_keptFieldCount = n;
  return n;
}

// Counts once for a run of new objects, so that each does not cost a pass over the pages. A nested
// run finds a count of 0 or more, leaves it alone and does not reset it at its end.
CPenwickDoc::NewObjectRun::NewObjectRun(CPenwickDoc& doc) : m_doc(doc), m_outer(doc.m_runFieldCount) {
  if (m_outer < 0) doc.m_runFieldCount = doc.CountPWObjects(PWOBJ_FIELDBOX, PWOBJ_TABLE);
}

CPenwickDoc::NewObjectRun::~NewObjectRun() {
  if (m_outer < 0) m_doc.m_runFieldCount = -1;
}

// The page takes over the object. A page below 1 means the current one; a number past the last
// page throws before the object is listed, so it then stays with the caller.
void CPenwickDoc::AddPWObject(int32_t page, CPWObject* object, bool applyDefault, bool recordUndo, bool updateViews,
                              bool invalidate) {
  if (page < 1) page = m_currentPage;
  CPWObjectArray& objects = GetPage(page);
  objects.push_back(object);
  // Keeps an open run's count right without recounting: from 3, adding a field box makes it 4, and
  // the next new object is numbered 5.
  if (m_runFieldCount >= 0 && HasCurrentPage() &&
      (object->GetType() == PWOBJ_FIELDBOX || object->GetType() == PWOBJ_TABLE))
    ++m_runFieldCount;
  // Read before the style and rotation are changed and put back after them, so that the object
  // stays where it was placed.
  RECT frame{0, 0, 0, 0};
  object->GetRect(frame, 0);
  if (applyDefault)
    if (CPWObject* d = m_defaultObjects.Get(object->GetType())) object->CopyStyle(*d);
  // The rotation of the page the object goes on (a redo may add to a page
  // other than the one shown).
  object->CPWObject::SetRotation(GetPageRotation(*this, page), SIZE{0, 0});
  object->SetRect(frame, true);
  if (recordUndo) {
    auto* record = new CUndoObject(CUndoObject::kAdded);
    record->m_page = page;
    // An addition is recorded by id, not by pointer, which is why DropUndoRecordsOf has to search
    // the positions of this kind.
    record->m_positions.push_back(object->GetId());
    // PushUndo, unlike AddUndo, does not mark the document as modified.
    PushUndo(record, true);
  }
  if (object->GetType() == PWOBJ_FIELDBOX || object->GetType() == PWOBJ_TABLE) ApplyDataSourceRow(*this, false);
  ReRegisterObject(object, false);
  if (invalidate) object->Invalidate();
  if (updateViews) UpdateAllViews(UpdateHint::kSelectionChanged, this);
}

void CPenwickDoc::ReRegisterObject(CPWObject* object, bool invalidate) {
  if (auto* formulas = dynamic_cast<CFormulaObject*>(object))
    CFormulaVariableMap::UpdateFormulaText(m_pVariableMap.get(), formulas, false);
  if (object->IsTextObject()) {
    m_bRecalculate = true;
    PostRecalculate();
  }
  if (invalidate && !RepaintsWhole()) object->Invalidate();
}

void CPenwickDoc::PostRecalculate() {
  AppContext& app = GetAppContext();
  if (app.hasMainWindow && app.postRecalculate) app.postRecalculate();
}

// Takes over the record. A new edit clears the redo list, whose records assume the state before
// it; callers that pass false keep it.
void CPenwickDoc::PushUndo(CUndoObject* record, bool clearRedo) {
  if (!record) return;
  PushLimited(m_undoList, record, true);
  if (clearRedo) ClearRedoList();
}

void CPenwickDoc::ClearUndoList() {
  for (CUndoObject* r : m_undoList) delete r;
  m_undoList.clear();
}

void CPenwickDoc::ClearRedoList() {
  for (CUndoObject* r : m_redoList) delete r;
  m_redoList.clear();
}

void CPenwickDoc::PushLimited(std::deque<CUndoObject*>& list, CUndoObject* record, bool undoList) {
  if (list.size() >= kUndoLimit) {
    delete list.front();
    list.pop_front();
    // Dropping the oldest record shifts the rest down, so the saved mark moves with them: saved at
    // 10, it becomes 9. A mark of 0 turns into -1, which no list length equals, as the saved state
    // can no longer be reached by undo.
    if (undoList) --m_savedUndoCount;
  }
  list.push_back(record);
}

void CPenwickDoc::AddUndo(CUndoObject* record) {
  if (!record) return;
  PushUndo(record, true);
  SetModifiedFlag(true);
}

void CPenwickDoc::AddChangeUndo(CPWObject* before) {
  auto* record = new CUndoObject(CUndoObject::kChanged);
  // The record keeps this very pointer, so it has to be a separate copy of the earlier state, not
  // the object on the page.
  record->m_objects.push_back(before);
  AddUndo(record);
}

void CPenwickDoc::ShowDataSourceRow(bool invalidate) { ApplyDataSourceRow(*this, invalidate); }

icu::UnicodeString CPenwickDoc::NamingFileName() const {
  return GetDefaultFileName(icu::UnicodeString(), const_cast<CPenwickDoc*>(this));
}

icu::UnicodeString CPenwickDoc::TrustedDataFileName() const { return TrustedDataFile(*this); }

std::string CPenwickDoc::MergeImagePath(const icu::UnicodeString& value) const {
  return ResolveMergeImagePath(TrustedDataFile(*this), value, GetMergeHooks().imageAllowList);
}

const std::vector<std::string>& CPenwickDoc::ImageAllowList() const { return GetMergeHooks().imageAllowList; }

void CPenwickDoc::OnSaved() {
  // The undo list's length marks the saved state.
  m_savedUndoCount = static_cast<int32_t>(m_undoList.size());
  SetModifiedFlag(false);
}

// Layer numbers come from a counter and stay with the layer, while m_currentLayer is an index from
// 0 into the list. The new layer becomes the current one.
CPWLayer* CPenwickDoc::AddLayer() {
  SetModifiedFlag(true);
  m_layers.push_back(new CPWLayer(m_nextLayerNo++, GetPageCount()));
  m_currentLayer = static_cast<int32_t>(m_layers.size()) - 1;
  UpdateAllViews(UpdateHint::kRedraw, this);
  return m_layers.back();
}

// A negative index asks for the current layer; null comes back when the index fits no layer.
CPWLayer* CPenwickDoc::GetLayer(int32_t index) const {
  if (index < 0) index = m_currentLayer;
  if (index < 0 || index >= static_cast<int32_t>(m_layers.size())) return nullptr;
  return m_layers[index];
}

CPWLayer* CPenwickDoc::FindLayer(const icu::UnicodeString& name) const {
  for (CPWLayer* l : m_layers)
    if (l->GetName() == name) return l;
  return nullptr;
}

void CPenwickDoc::DeleteLayer(const icu::UnicodeString& name) {
  auto it = std::find_if(m_layers.begin(), m_layers.end(), [&](CPWLayer* l) { return l->GetName() == name; });
  // The layer numbered 1 stays, whatever its name, and an unknown name changes nothing.
  if (it == m_layers.end() || (*it)->GetNumber() == 1) return;
  int32_t index = static_cast<int32_t>(it - m_layers.begin());
  if (index > 0) m_currentLayer = index - 1;
  int32_t number = (*it)->GetNumber();
  for (int32_t p = 1; p <= GetPageCount(); ++p) {
    // Ids are gathered first, because deleting while looping would change the page list under the
    // loop.
    std::vector<int32_t> ids;
    for (CPWObject* o : GetPage(p))
      if (o->GetLayerNo() == number) ids.push_back(o->GetId());
    for (int32_t id : ids) DeletePageObjectById(p, id);
  }
  delete *it;
  m_layers.erase(it);
  // Both lists go, since their records may concern objects of a layer that no longer exists.
  ClearUndoList();
  ClearRedoList();
  SetModifiedFlag(true);
}

void CPenwickDoc::SetLayerSwitch(int32_t layerIndex, bool visible, bool locked) {
  CPWLayer* layer = GetLayer(layerIndex);
  if (!layer) return;
  // The switches are kept per page, so this changes the current page's entry and leaves the
  // layer's other pages as they are.
  if (CPWLayerAttr* a = layer->GetAttr(m_currentPage)) {
    a->m_visible = visible ? 1 : 0;
    a->m_locked = locked;
  }
  SetModifiedFlag(true);
  // Ends the selection, so that no object stays selected on a layer just hidden or locked.
  DeselectAllExcept(0);
  UpdateAllViews(UpdateHint::kRedraw, this);
}
