#include "document/page_painter.h"

#include <algorithm>
#include <unordered_set>

#include "document/penwick_doc.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/pw_object.h"
#include "uicommon/qxm_text.h"

bool IsObjectOnOutputPage(const CPWObject& object, int32_t own, int32_t page) {
  if (!object.IsOutput()) return false;
  const int32_t type = object.GetOutputPageType();
  if (own != page) {
    if (type == 1) return true;
    return type == 2 && QXMFCCommon::qxm_IsExistInNumberArea(object.GetOutputPageArea(), page) != 0;
  }
  if (type != 2) return true;
  return QXMFCCommon::qxm_IsExistInNumberArea(object.GetOutputPageArea(), page) != 0;
}

const std::vector<std::pair<int32_t, CPWObject*>>& CPenwickDoc::ObjectsShownElsewhere() const {
  ShownElsewhere& k = m_shownElsewhere;
  // Unchanged while no object's state moved and every page lists the same objects (whichever
  // page is shown).
  if (k.source.SameObjects(*this)) return k.shown;
  k.source.Take(*this);
  k.shown.clear();
  for (size_t i = 0; i < m_pages.size(); ++i) {
    // A superset: whether an object shows on a given page is asked as it is drawn.
    for (CPWObject* object : *m_pages[i]) {
      if (!object || !object->IsOutput()) continue;
      const int32_t type = object->GetOutputPageType();
      if (type == 1 || type == 2) k.shown.emplace_back(static_cast<int32_t>(i + 1), object);
    }
  }
  return k.shown;
}

namespace {

struct TrackerKeyHash {
  size_t operator()(const CPWObject::TrackerKey& k) const {
    size_t h = static_cast<size_t>(k.kind) * 2 + (k.locked ? 1 : 0);
    for (LONG v : {k.frame.left, k.frame.top, k.frame.right, k.frame.bottom})
      h = h * 1000003u ^ static_cast<size_t>(static_cast<uint32_t>(v));
    return h;
  }
};

// Which of the objects' handles a later object of the list draws again, the
// same: those are left out, the later ones set every pixel they touch. On a
// page of stacked boxes all selected, that is all but the top box's.
std::vector<char> HandlesDrawnAgain(const std::vector<CPWObject*>& objects) {
  std::vector<char> again(objects.size(), 0);
  std::unordered_set<CPWObject::TrackerKey, TrackerKeyHash> later;
  CPWObject::TrackerKey key;
  for (size_t i = objects.size(); i-- > 0;) {
    CPWObject* object = objects[i];
    if (!object || !object->IsSelected() || !object->GetTrackerKey(key)) continue;
    again[i] = !later.insert(key).second;
  }
  return again;
}

}  // namespace

bool DrawPageObjects(CPenwickDoc& doc, int32_t page, CPWCanvas& canvas, const PWPagePaint& paint) {
  // The objects' labels follow the settings of the document drawn.
  PWDrawnAt at = canvas.DrawnAt();
  at.document = &doc;
  canvas.SetDrawnAt(at);
  const uint32_t flags = paint.flags;
  const bool output = (flags & PWPagePaint::kOutput) != 0;
  const bool marked = (flags & PWPagePaint::kMarked) != 0;
  // Handles go on the context of a screen canvas, which maps page twips.
  HDC trackerDc = nullptr;
  if (flags & PWPagePaint::kTrackers) {
    auto* screen = dynamic_cast<CPWGdiCanvas*>(&canvas);
    if (screen && !screen->m_bPrinting) trackerDc = screen->m_hDC;
  }
  auto stopped = [&paint] { return paint.stop && paint.stop(); };

  auto draw = [&](CPWObject* object, int32_t own, bool handles = true, bool itself = true) -> bool {
    if (itself && !marked) {
      object->Draw(canvas);
    } else if (itself) {
      if (!paint.listed || !paint.listed(own, object->GetId())) return true;
      const bool clearFill = object->GetFillTransparency() > 0;
      const int32_t fill = object->GetFillColor();
      if (clearFill) object->SetFillColor(-1);
      object->Draw(canvas);
      if (clearFill) object->SetFillColor(fill);
      if (paint.marker) paint.marker(canvas, *object);
    }
    if (handles && trackerDc && object->IsSelected()) object->DrawTracker(trackerDc);
    return !stopped();
  };

  const int32_t pages = doc.GetPageCount();
  if (output) {
    for (const auto& [own, object] : doc.ObjectsShownElsewhere())
      if (own != page && IsObjectOnOutputPage(*object, own, page) && !draw(object, own)) return false;
  }
  if (page >= 1 && page <= pages) {
    const std::vector<CPWObject*>& objects = paint.objects ? *paint.objects : *doc.m_pages[page - 1];
    std::vector<char> own;
    const std::vector<char>* again = nullptr;
    if (trackerDc && !output && !marked) {
      std::vector<char>& left = paint.handlesLeft ? *paint.handlesLeft : own;
      if (left.size() != objects.size()) left = HandlesDrawnAgain(objects);
      again = &left;
    }
    for (size_t i = paint.first; i < objects.size(); ++i) {
      CPWObject* object = objects[i];
      if (!object || (output && !IsObjectOnOutputPage(*object, page, page))) continue;
      const bool handles = !again || !(*again)[i];
      const bool itself = !paint.handlesOnly || !object->IsSelected() || !paint.handlesOnly(*object);
      if (!draw(object, page, handles, itself)) {
        if (paint.next && !output) *paint.next = i + 1;
        return false;
      }
    }
  }
  if (output) {
    // Header, then footer.
    for (auto& line : doc.m_hfObjects) {
      if (page < 1 || static_cast<size_t>(page) > line.size() || !line[page - 1]) continue;
      for (CPWObject* object : *line[page - 1]) {
        if (!object) continue;
        object->Draw(canvas);
        if (stopped()) return false;
      }
    }
  }
  return true;
}
