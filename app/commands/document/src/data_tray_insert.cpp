// Data tray entries put on the page: a new object at a point, or the entry
// put into the object pointed at, which is replaced when its kind differs.
#include <cstdlib>

#include "command_support.h"
#include "commands/command_dialogs.h"
#include "commands/data_tray_insert.h"
#include "document/penwick_doc.h"
#include "document/undo_object.h"
#include "formula/formula_variables.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_seal_object.h"
#include "pageobjects/pw_text_object.h"

using icu::UnicodeString;

int32_t& DataTrayUseCounter() {
  static int32_t counter = 1;
  return counter;
}

namespace {

RECT TrayFrameOf(const CPWObject& o) {
  RECT r{0, 0, 0, 0};
  o.GetRect(r, 1);
  return r;
}

RECT Normalised(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

}  // namespace

void CPenwickDoc::ReplaceObject(CPWObject* oldObject, CPWObject* newObject) {
  if (!HasCurrentPage() || !oldObject || !newObject) return;
  AddPWObject(m_currentPage, newObject, false, false, true, true);
  auto* record = new CUndoObject(CUndoObject::kReplaced2);
  record->m_page = m_currentPage;
  record->m_positions.push_back(newObject->GetId());
  CPWObjectArray& page = GetPage(m_currentPage);
  // Positions as the page was, so that undo puts the old object back there.
  for (int32_t i = 0, original = 0; i < static_cast<int32_t>(page.size()); ++original) {
    if (page[i] != oldObject) {
      ++i;
      continue;
    }
    record->m_objects2.push_back(oldObject);
    record->m_positions2.push_back(original);
    DeletePageObject(m_currentPage, i, true, false);
  }
  PushUndo(record, true);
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
      image->SetWidthRatio(image->GetHeightRatio(), true);
    }
  } else {
    const LONG room = std::labs(page.cx - point.x);
    if (r.right - r.left > room) {
      r.right = r.left + room;
      object->SetRect(r, false);
      image->UpdateRatios();
      image->SetHeightRatio(image->GetWidthRatio(), true);
      image->SetFixRatio(keep);
    }
  }
  image->SetFixRatio(keep);
}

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
          // Its size at the point: the template's frame, else the picture's own.
          const SIZE picture = made->GetImageSize();
          RECT r{point.x, point.y, point.x + picture.cx, point.y + picture.cy};
          if (templ) {
            const RECT t = Normalised(TrayFrameOf(*templ));
            r.right = point.x + (t.right - t.left);
            r.bottom = point.y + (t.bottom - t.top);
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
      CPWObject* made = NewPWObject(*stored, -1);
      if (!made) return false;
      if (target) {
        made->SetRect(TrayFrameOf(*target), false);
        ReplaceObject(target, made);
      } else {
        const RECT r = Normalised(TrayFrameOf(*made));
        made->SetRect(RECT{point.x, point.y, point.x + (r.right - r.left), point.y + (r.bottom - r.top)}, false);
        AddPWObject(m_currentPage, made, false, true, true, true);
      }
      result = made;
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
