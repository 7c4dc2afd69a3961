// Data tray entries put on the page: a new object at a point, or the entry
// put into the object pointed at, which is replaced when its kind differs.
#include <cmath>
#include <cstdlib>

#include "command_support.h"
#include "commands/command_dialogs.h"
#include "commands/data_tray_insert.h"
#include "doc_command_helpers.h"
#include "document/penwick_doc.h"
#include "document/undo_object.h"
#include "formula/formula_variables.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_inktool_object.h"
#include "pageobjects/pw_seal_object.h"
#include "pageobjects/pw_text_object.h"

using icu::UnicodeString;

int32_t& DataTrayUseCounter() {
  static int32_t counter = 1;
  return counter;
}

namespace {

using fpcmd::Normalised;

RECT TrayFrameOf(const CPWObject& o) {
  RECT r{0, 0, 0, 0};
  o.GetRect(r, 1);
  return r;
}

// The new objects added and the old one taken off the current page, as one
// step that undo reverses.
void TrayReplaceWithObjects(CPenwickDoc& doc, CPWObject* oldObject, const std::vector<CPWObject*>& newObjects) {
  if (!doc.HasCurrentPage() || !oldObject || newObjects.empty()) return;
  auto* record = new CUndoObject(CUndoObject::kReplaced2);
  record->m_page = doc.m_currentPage;
  for (CPWObject* o : newObjects) {
    doc.AddPWObject(doc.m_currentPage, o, false, false, true, true);
    record->m_positions.push_back(o->GetId());
  }
  CPWObjectArray& page = doc.GetPage(doc.m_currentPage);
  // Positions as the page was, so that undo puts the old object back there.
  for (int32_t i = 0, original = 0; i < static_cast<int32_t>(page.size()); ++original) {
    if (page[i] != oldObject) {
      ++i;
      continue;
    }
    record->m_objects2.push_back(oldObject);
    record->m_positions2.push_back(original);
    doc.DeletePageObject(doc.m_currentPage, i, true, false);
  }
  doc.PushUndo(record, true);
}

}  // namespace

void CPenwickDoc::ReplaceObject(CPWObject* oldObject, CPWObject* newObject) {
  if (newObject) TrayReplaceWithObjects(*this, oldObject, {newObject});
}

void CPenwickDoc::FitObjectToPage(POINT point, CPWObject* object) {
  auto* image = dynamic_cast<CPWImageObject*>(object);
  if (!image || !m_pPdfDocument || !HasCurrentPage()) return;
  const bool keep = image->IsFixRatio();
  const SIZE page = m_pPdfDocument->getPageSize(m_currentPage);
  RECT r = Normalised(TrayFrameOf(*object));
  if (page.cx >= page.cy) {
    // Landscape: only the lower edge counts.
    const LONG room = std::labs(page.cy - point.y);
    if (r.bottom - r.top > room) {
      r.bottom = r.top + room;
      object->SetRect(r, false);
      image->UpdateRatios();
      image->KeepScaleAfterFrameSide(false);
    }
  } else {
    const LONG room = std::labs(page.cx - point.x);
    if (r.right - r.left > room) {
      r.right = r.left + room;
      object->SetRect(r, false);
      image->UpdateRatios();
      image->KeepScaleAfterFrameSide(true);
      image->SetFixRatio(keep);
    }
  }
  image->SetFixRatio(keep);
}

// The members of a stored group made anew: new ids, the group's layer, and
// their own copies of pictures and ink data registered in this document.
namespace {

void RelinkTrayGroup(CPenwickDoc& doc, CPWGroupObject& group, const CPWTrayEntry& entry) {
  const auto* stored = entry.GetTemplate() ? entry.GetTemplate()->GetMemberObjects() : nullptr;
  const std::vector<CPWObject*>* members = group.GetMemberObjects();
  if (!members) return;
  for (size_t i = 0; i < members->size(); ++i) {
    CPWObject* m = (*members)[i];
    if (!m) continue;
    // The copy's members are the stored ones in order (or, when some were
    // left out, those of their ids): that finds their files.
    const CPWObject* source = nullptr;
    if (stored && stored->size() == members->size()) {
      source = (*stored)[i];
    } else if (stored) {
      for (const CPWObject* s : *stored)
        if (s && s->GetId() == m->GetId()) source = s;
    }
    m->SetId(doc.m_nextObjectId++);
    m->SetBelongToGroup(true, group.GetId());
    m->SetLayerNo(group.GetLayerNo());
    UnicodeString path;
    SIZE size{0, 0};
    if (!source) continue;
    if (m->GetType() == PWOBJ_INKTOOL) {
      if (entry.GetMemberFile(source, true, path, size)) doc.UpdateInkLinkedObject(m, path);
      if (entry.GetMemberFile(source, false, path, size))
        doc.UpdateImageLinkedObject(path, size.cx > 0 && size.cy > 0 ? &size : nullptr, m);
    } else if (m->HasImage() && entry.GetMemberFile(source, false, path, size)) {
      doc.UpdateImageLinkedObject(path, size.cx > 0 && size.cy > 0 ? &size : nullptr, m);
    }
  }
  group.CalcBounds();
}

// A stored ink drawing: its picture and ink data registered, then a new ink
// object at the point, one in the target's frame in its place, or the
// target ink object given them.
CPWObject* InsertTrayInk(CPenwickDoc& doc, CPWObject* target, POINT point, const CPWTrayEntry& entry,
                         const CPWObject& stored) {
  const SIZE size = entry.GetImageSize();
  const int32_t imageId = doc.m_imageList.AddImage(&doc, entry.GetImageFile(), size.cx > 0 && size.cy > 0 ? &size : nullptr);
  if (imageId == -1) {
    ShowCommandMessage(22008);
    return nullptr;
  }
  const int32_t inkId = doc.m_inkDataList.AddInkData(&doc, entry.GetInkFile());
  if (inkId == -1) return nullptr;
  if (auto* ink = dynamic_cast<CPWInkToolObject*>(target)) {
    fpcmd::ChangeStep step(doc);
    step.Snapshot(ink);
    ink->SetImageId(imageId);
    ink->SetInkToolDataId(inkId);
    ink->UpdateRatios();
    return ink;
  }
  auto* made = dynamic_cast<CPWInkToolObject*>(doc.NewPWObject(stored, -1));
  if (!made) return nullptr;
  made->SetImageId(imageId);
  made->SetInkToolDataId(inkId);
  if (target) {
    made->SetRect(TrayFrameOf(*target), false);
    made->UpdateRatios();
    doc.ReplaceObject(target, made);
  } else {
    const RECT r = Normalised(TrayFrameOf(*made));
    made->SetRect(RECT{point.x, point.y, point.x + (r.right - r.left), point.y + (r.bottom - r.top)}, false);
    doc.FitObjectToPage(point, made);
    doc.AddPWObject(doc.m_currentPage, made, false, true, true, true);
  }
  return made;
}

}  // namespace

bool CPenwickDoc::InsertDataTrayEntry(CPWObject* target, POINT point, CPWTrayEntry* entry) {
  if (!HasCurrentPage()) return false;
  DeselectAllExcept(0);
  if (!entry || entry->GetText().isEmpty()) return false;
  CPWObject* result = nullptr;
  const int32_t kind = entry->GetKind();
  switch (kind) {
    case CPWTrayEntry::kText: {
      const UnicodeString text = entry->GetText() == UnicodeString(u"*") ? entry->GetComputedText() : entry->GetText();
      auto* box = dynamic_cast<CPWTextObject*>(target);
      if (!target) {
        result = NewTextObjectWithText(text, nullptr, point.x, point.y);
      } else if (!box || target->GetType() != PWOBJ_TEXT) {
        auto* made = dynamic_cast<CPWTextObject*>(
            NewPWObject2(-1, PWOBJ_TEXT, TrayFrameOf(*target), {}, 0, GetCurrentPageRotation()));
        if (!made) return false;
        made->SetText(text, false);
        ReplaceObject(target, made);
        result = made;
      } else {
        fpcmd::ChangeStep step(*this);
        step.Snapshot(box);
        const UnicodeString old = box->GetFormatter().getText();
        box->SetText(text, true);
        if (old != text) {
          m_bRecalculate = true;
          PostRecalculate();
        }
        CFormulaVariableMap::UpdateFormulaText(m_pVariableMap.get(), box, false);
        result = box;
      }
      break;
    }
    case CPWTrayEntry::kImage:
    case CPWTrayEntry::kSeal: {
      const bool seal = kind == CPWTrayEntry::kSeal;
      const SIZE size = entry->GetImageSize();
      const int32_t id =
          m_imageList.AddImage(this, entry->GetText(), !seal && size.cx != 0 && size.cy != 0 ? &size : nullptr);
      if (id == -1) {
        ShowCommandMessage(22008);
        return false;
      }
      const int32_t type = seal ? PWOBJ_SEAL : PWOBJ_IMAGE;
      const auto* templ = dynamic_cast<const CPWImageObject*>(entry->GetTemplate());
      auto applySeal = [&](CPWObject* o) {
        if (auto* s = dynamic_cast<CPWSealObject*>(o); s && entry->GetSealData()) s->GetSealData().Copy(*entry->GetSealData());
      };
      if (!target || target->GetType() != type) {
        RECT frame{point.x, point.y, point.x, point.y};
        if (target) frame = TrayFrameOf(*target);
        auto* made = dynamic_cast<CPWImageObject*>(NewPWObject2(-1, type, frame, {}, 0, -1));
        if (!made) return false;
        if (templ && !target) {
          const int32_t madeId = made->GetId();
          made->Copy(*templ);
          made->SetId(madeId);
          made->SetLayerNo(templ->GetLayerNo());
        }
        made->SetImageId(id);
        applySeal(made);
        if (!target) {
          // Its size at the point: the picture's (a seal's with its image
          // scale, an image's trimmed part) at the template's scales; the
          // template's frame when the picture has no size.
          SIZE base = made->GetImageSize();
          if (auto* s = dynamic_cast<CPWSealObject*>(made)) {
            base = s->GetNaturalSize();
          } else if (const RECT trim = made->GetTrimRect(); trim.right > trim.left && trim.bottom > trim.top) {
            base = SIZE{trim.right - trim.left, trim.bottom - trim.top};
          }
          RECT r{point.x, point.y, point.x + base.cx, point.y + base.cy};
          if (templ) {
            const double sx = templ->GetWidthRatio() / 100.0, sy = templ->GetHeightRatio() / 100.0;
            const double w = base.cx * sx, h = base.cy * sy;
            if (base.cx > 0 && base.cy > 0 && w >= 1 && h >= 1 && w < 1e9 && h < 1e9) {
              // A picture turned a quarter with its page has its width along the frame's height.
              const bool sideways = made->GetPictureTurn() % 180 != 0;
              r.right = point.x + static_cast<LONG>(std::trunc(sideways ? h : w));
              r.bottom = point.y + static_cast<LONG>(std::trunc(sideways ? w : h));
            } else {
              const RECT t = Normalised(TrayFrameOf(*templ));
              r.right = point.x + (t.right - t.left);
              r.bottom = point.y + (t.bottom - t.top);
            }
          }
          made->SetRect(r, false);
          made->UpdateRatios();
          if (!templ) {
            made->SetFixRatio(true);
            made->SetWidthRatio(100.0f, true);
            made->SetHeightRatio(100.0f, true);
          } else if (seal) {
            made->SetFixRatio(true);
          }
          FitObjectToPage(point, made);
          AddPWObject(m_currentPage, made, false, true, true, true);
        } else {
          made->UpdateRatios();
          ReplaceObject(target, made);
        }
        result = made;
      } else {
        fpcmd::ChangeStep step(*this);
        step.Snapshot(target);
        target->SetImageId(id);
        applySeal(target);
        if (auto* image = dynamic_cast<CPWImageObject*>(target)) {
          image->UpdateRatios();
          if (seal) image->SetFixRatio(true);
        }
        result = target;
      }
      break;
    }
    case CPWTrayEntry::kObjects: {
      const CPWObject* stored = entry->GetTemplate();
      if (!stored) return false;
      if (stored->GetType() == PWOBJ_INKTOOL) {
        result = InsertTrayInk(*this, target, point, *entry, *stored);
        if (!result) return false;
        break;
      }
      CPWObject* made = NewPWObject(*stored, -1);
      if (!made) return false;
      if (auto* group = dynamic_cast<CPWGroupObject*>(made)) {
        RelinkTrayGroup(*this, *group, *entry);
      } else if (made->HasImage() && !entry->GetImageFile().isEmpty()) {
        const SIZE size = entry->GetImageSize();
        UpdateImageLinkedObject(entry->GetImageFile(), size.cx > 0 && size.cy > 0 ? &size : nullptr, made);
      }
      if (target) {
        made->SetRect(TrayFrameOf(*target), false);
      } else {
        const RECT r = Normalised(TrayFrameOf(*made));
        made->SetRect(RECT{point.x, point.y, point.x + (r.right - r.left), point.y + (r.bottom - r.top)}, false);
      }
      // Several objects stored as one go on the page one by one.
      std::vector<CPWObject*> placed{made};
      auto* group = dynamic_cast<CPWGroupObject*>(made);
      if (entry->IsMultiObject() && group && group->GetMemberObjects() && !group->GetMemberObjects()->empty()) {
        placed.clear();
        CPWGroupObject::CopyMembers(*group, *group->GetMemberObjects(), placed, false);
        delete made;
        if (placed.empty()) return false;
      }
      if (target) {
        TrayReplaceWithObjects(*this, target, placed);
      } else {
        auto* record = new CUndoObject(CUndoObject::kAdded);
        record->m_page = m_currentPage;
        PushUndo(record, true);
        for (CPWObject* o : placed) {
          AddPWObject(m_currentPage, o, false, false, true, true);
          record->m_positions.push_back(o->GetId());
        }
      }
      for (CPWObject* o : placed) o->SetSelectedFlag(true);
      result = placed.size() == 1 ? placed.front() : nullptr;
      if (!result) UpdatePageConnectors();
      break;
    }
    default:
      return false;
  }
  int32_t& counter = DataTrayUseCounter();
  if (entry->GetUseOrder() < 1 || entry->GetUseOrder() > counter) entry->SetUseOrder(counter++);
  if (result) {
    result->Invalidate();
    result->SetSelectedFlag(true);
    SetEditingObject(result);
  }
  // The panes (the object list among them) rebuild.
  if (GetAppContext().hasMainWindow) UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
  fpcmd::RefreshPropertyPane(*this);
  SetModifiedFlag(true);
  return true;
}
