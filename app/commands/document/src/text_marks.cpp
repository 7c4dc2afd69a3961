// Highlights, underlines, strike-outs and correction tapes made at once over
// the page text selected in the page view.
#include "commands/text_marks.h"

#include <algorithm>

#include "document/doc_window.h"
#include "document/penwick_doc.h"
#include "document/undo_object.h"
#include "pageobjects/pw_object.h"
#include "pagectl/pdfctrl_document.h"
#include "uicommon/qxm_geometry.h"

// Turns the text rectangles reported by the selection hook into mark objects on the current page.
// Rectangles that stack exactly are joined, converted from control to page coordinates, and made
// into copies of a default object or into tapes. A single mark is recorded for undo by itself,
// while several are grouped first so that one record covers them all. The hooks are one static
// set; without a selection hook no mark is made and the result is false.
CPWPageTextHooks& GetPageTextHooks() {
  static CPWPageTextHooks hooks;
  return hooks;
}

bool MakeMarksFromTextSelection(CPenwickDoc& doc, int32_t mode) {
  CPWPageTextHooks& hooks = GetPageTextHooks();
  std::vector<RECT> rects;
  if (!doc.HasCurrentPage() || !doc.m_pPdfDocument || !hooks.selection || !hooks.selection(rects) || rects.empty())
    return false;
  // Modes 48, 50 and 52 choose default objects 1, 2 and 3, and mode 12 makes a tape. Other modes
  // are refused before the selection or the page is touched.
  const int32_t spcKind = mode == 48 ? 1 : mode == 50 ? 2 : mode == 52 ? 3 : 0;
  if (spcKind == 0 && mode != 12) return false;
  RECT bounds = rects.front();
  for (const RECT& r : rects)
    bounds = RECT{std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
                  std::max(bounds.bottom, r.bottom)};
  // A rectangle that ends where a later one of the same width starts joins it.
  std::vector<bool> joined(rects.size(), false);
  // The top is handed on to the later rectangle, which is visited in its turn, so whole chains
  // collapse into their last member: spans 0-10, 10-20 and 20-30 leave one of 0-30.
  for (size_t i = 0; i < rects.size(); ++i)
    for (size_t j = i + 1; j < rects.size(); ++j)
      if (rects[i].bottom == rects[j].top && rects[i].left == rects[j].left && rects[i].right == rects[j].right) {
        rects[j].top = rects[i].top;
        joined[i] = true;
        break;
      }
  const int32_t rotation = doc.m_pPdfDocument->getPageRotation(doc.m_currentPage);
  const SIZE turned = doc.m_pPdfDocument->getRotationPageSize(doc.m_currentPage);
  // The selection's shape, as the control measures it, decides the lines' direction.
  const bool horizontal = bounds.right - bounds.left >= bounds.bottom - bounds.top;
  doc.DeselectAllExcept(-1);
  std::vector<CPWObject*> made;
  for (size_t i = 0; i < rects.size(); ++i) {
    if (joined[i]) continue;
    RECT r = rects[i];
    QXMFCCommon::qxm_TransCoordCTRL2API_Rect(rotation, turned, r);
    CPWObject* o = nullptr;
    if (spcKind) {
      CPWObject* templ = doc.m_defaultSpcObjects.Get(spcKind);
      if (!templ) continue;
      o = doc.NewPWObject(*templ, -1);
      // Kinds 2 and 3 reduce the rectangle to a line. For a horizontal selection, {100, 200, 500,
      // 240} becomes a line at y = 239 for kind 2 and at y = 220 for kind 3.
      if (spcKind == 2) {
        r = horizontal ? RECT{r.left, r.bottom - 1, r.right, r.bottom - 1} : RECT{r.right - 1, r.top, r.right - 1, r.bottom};
      } else if (spcKind == 3) {
        const LONG y = r.top + (r.bottom - r.top) / 2, x = r.left + (r.right - r.left) / 2;
        r = horizontal ? RECT{r.left, y, r.right, y} : RECT{x, r.top, x, r.bottom};
      }
    } else {
      o = doc.NewPWObject2(-1, PWOBJ_TAPE, r, {}, 0, -1);
      if (o) {
        o->SetLineColor(-1);
        // The tape takes the colour found just outside its upper left corner, or white when there
        // is no colour hook.
        o->SetFillColor(hooks.pixelColor ? hooks.pixelColor(POINT{r.left - 1, r.top - 1}, 0xFFFFFF) : 0xFFFFFF);
      }
    }
    if (!o) continue;
    o->SetRect(r, false);
    doc.AddPWObject(0, o, false, false, true, true);
    o->SetSelect(true, true);
    made.push_back(o);
  }
  if (made.empty()) return false;
  // The insert mode is 0 while the marks are recorded and grouped, and is put back afterwards on
  // both paths.
  const int32_t kept = doc.m_insertMode;
  doc.m_insertMode = 0;
  if (made.size() == 1) {
    auto* record = new CUndoObject(CUndoObject::kAdded);
    record->m_page = doc.m_currentPage;
    record->m_positions.push_back(made.front()->GetId());
    doc.PushUndo(record, true);
    made.front()->SetSelect(false, true);
  } else {
    CPWObjectArray selected(made.begin(), made.end());
    if (CPWObject* group = doc.GroupObjects(selected, false, false)) {
      auto* record = new CUndoObject(CUndoObject::kReplaced);
      record->m_page = doc.m_currentPage;
      record->m_positions.push_back(group->GetId());
      doc.PushUndo(record, true);
    }
  }
  doc.m_insertMode = kept;
  if (hooks.clear) hooks.clear();
  doc.SetModifiedFlag(true);
  GetDocWindow().UpdateProperties(0);
  doc.UpdateAllViews(UpdateHint::kSelectionChanged, &doc);
  return true;
}
