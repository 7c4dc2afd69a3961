// The data tray and seal commands: showing the tray, registering the
// selection as an entry, quick insertion from the context menu, pictures and
// seals picked from the tray, and a seal made in the designer.
#include <cmath>
#include <memory>

#include "command_support.h"
#include "commands/command_dialogs.h"
#include "commands/command_ids.h"
#include "commands/data_tray_insert.h"
#include "commands/doc_commands.h"
#include "document/doc_window.h"
#include "commands/object_search.h"
#include "document/penwick_doc.h"
#include "foundation/resource_strings.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_seal_object.h"
#include "mfc/cmd_ui.h"
#include "seals/seal_data.h"

using icu::UnicodeString;

// The one set of hooks shared by all tray commands. Callers test a hook before using it, so an
// unset one leaves its command without effect.
CPWDataTrayHooks& GetDataTrayHooks() {
  static CPWDataTrayHooks hooks;
  return hooks;
}

void SetDataTrayHooks(const CPWDataTrayHooks& hooks) { GetDataTrayHooks() = hooks; }

namespace {

// Ink drawing in progress disables showing the tray and registering, as does a missing paper or
// page.
bool TrayCommandsEnabled(CPenwickDoc& doc) {
  return doc.IsPaperOpen() && doc.HasCurrentPage() && !GetDocWindow().IsInkDrawing();
}

void OnShowDataTray(CPenwickDoc& doc) {
  doc.SetInsertMode(0);
  doc.UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
  if (auto& run = GetDataTrayHooks().runDataTray) run(doc, 0, UnicodeString(), 0, nullptr, false);
}

// The selection may be registered: no table or field object beside others.
bool CanRegisterSelection(CPenwickDoc& doc) {
  if (!TrayCommandsEnabled(doc)) return false;
  CPWObjectArray objects;
  doc.GetSelectedPWObjects(&objects, false, true);
  if (objects.empty()) return false;
  // A single object may be registered whatever its type; the property tests apply only to several
  // together.
  if (objects.size() == 1) return true;
  for (CPWObject* o : objects)
    if (o->IsPropertySupported(500, false) || o->IsPropertySupported(600, false)) return false;
  return true;
}

// A single object is handed to the tray itself, several are wrapped in a temporary group. The kind
// stays kObjects except for a lone image or seal.
void OnRegisterSelection(CPenwickDoc& doc) {
  CPWObjectArray objects;
  doc.GetSelectedPWObjects(&objects, false, true);
  if (objects.empty()) return;
  CPWObject* object = nullptr;
  // Declared outside the branch because object points into it until the tray has returned.
  std::unique_ptr<CPWGroupObject> group;
  int32_t kind = CPWTrayEntry::kObjects;
  if (objects.size() == 1) {
    object = objects[0];
    if (object->GetType() == PWOBJ_IMAGE) kind = CPWTrayEntry::kImage;
    else if (object->GetType() == PWOBJ_SEAL) kind = CPWTrayEntry::kSeal;
    if (object->GetType() == PWOBJ_TEXT) fpcmd::CommitEditBox();
  } else {
    fpcmd::CommitEditBox();
    // A group made only to be registered: the members are copies.
    group = std::make_unique<CPWGroupObject>(doc.m_nextObjectId, RECT{0, 0, 0, 0});
    group->SetRotation(doc.GetCurrentPageRotation(), SIZE{0, 0});
    group->SetMembers(objects);
    object = group.get();
  }
  // Unlocked while the dialog is open, so that the entry's copy is too.
  const bool selected = object->IsSelected();
  // Both flags are read before they are cleared and put back after the tray returns, since a
  // single object is the document's own and not a copy.
  const bool locked = object->IsLocked();
  object->SetSelectedFlag(false);
  object->SetLock(false);
  // The last argument tells the tray whether it was given the temporary group.
  if (auto& run = GetDataTrayHooks().runDataTray) run(doc, 1, UnicodeString(), kind, object, group != nullptr);
  object->SetLock(locked);
  object->SetSelectedFlag(selected);
}

void OnQuickInsert(CPenwickDoc& doc, uint32_t id) {
  CPWDataTrayHooks& hooks = GetDataTrayHooks();
  const POINT screen = doc.m_contextPoint;
  // The point is used up before any return, so a later call cannot insert at the place of an
  // earlier context menu.
  doc.m_contextPoint = POINT{-1, -1};
  POINT at{0, 0};
  if (!hooks.screenToPage || !hooks.screenToPage(screen, at)) return;
  // The entry's index is the offset from the first id: the first command gives 0, the third gives
  // 2.
  const int32_t n = static_cast<int32_t>(id - cmdid::kQuickInsertFirst);
  CPWTrayEntry* entry = hooks.contextEntry ? hooks.contextEntry(n) : nullptr;
  if (!entry) return;
  // An entry that could not be inserted is dropped from the context menu's entries, if that hook
  // is set.
  if (!doc.InsertDataTrayEntry(doc.m_pFocusedObject, at, entry) && hooks.dropContextEntry) hooks.dropContextEntry(n);
}

// The state selects what the tray offers: the registrations below pass 2 for images and 3 for
// seals. Strokes on the pen layer are committed before the tray opens.
void OnPickFromTray(CPenwickDoc& doc, int32_t state, uint32_t titleId) {
  doc.SetInsertMode(0);
  doc.UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
  GetDocWindow().CommitInkStrokes();
  if (auto& run = GetDataTrayHooks().runDataTray) run(doc, state, FormpenLoadString(titleId), 0, nullptr, false);
}

// Runs the designer, adds its picture to the document's image list and places a seal object of the
// scaled size on the current page.
void OnDesignSeal(CPenwickDoc& doc) {
  doc.m_bContinuous = false;
  doc.SetInsertMode(0);
  GetDocWindow().CommitInkStrokes();
  // Lives until the function ends, so the path given to the designer is still valid when AddImage
  // reads the picture.
  QXCommonNS::QXTempFile picture(nullptr, UnicodeString(u"fps"), UnicodeString(u".img"));
  CPWSealDesignRequest request;
  request.captionId = 23156;
  request.imagePath = picture.getFileName();
  // A cancel, a missing result or an empty path ends here, before the document's image list is
  // touched.
  if (!GetCommandDialogs().DesignSeal(request) || !request.result || request.imagePath.isEmpty()) return;
  const CSealData& seal = *request.result;
  const int32_t imageId = doc.m_imageList.AddImage(&doc, request.imagePath, nullptr);
  if (imageId == -1) {
    ShowCommandMessage(22008);
    return;
  }
  CPWImageHolder* holder = doc.m_imageList.GetImageHolder(imageId);
  if (!holder) return;
  const SIZE picturePx = holder->GetImageSize();
  const double scale = seal.m_fImageScale;
  // Fractions are cut off: 301 pixels at a scale of 0.25 give 75.
  const double w = std::trunc(picturePx.cx * scale), h = std::trunc(picturePx.cy * scale);
  // Written as a negated condition so that NaN is refused too, as comparisons with it are false.
  // Sizes below 1 would leave no area, and the upper limit keeps the casts to LONG in range.
  if (!(w >= 1 && h >= 1 && w < 1e9 && h < 1e9)) return;
  const POINT at = GetCenteredPosition(static_cast<LONG>(w), static_cast<LONG>(h));
  // Clears the selection before the new seal is added.
  doc.DeselectAllExcept(0);
  const RECT frame{at.x, at.y, at.x + static_cast<LONG>(w), at.y + static_cast<LONG>(h)};
  auto* object = dynamic_cast<CPWSealObject*>(doc.NewPWObject2(-1, PWOBJ_SEAL, frame, {}, 0, -1));
  if (!object) return;
  object->SetRect(frame, false);
  doc.AddPWObject(doc.m_currentPage, object, true, true, true, true);
  object->SetImageId(imageId);
  object->GetSealData().Copy(seal);
  // Comes after the frame, image id and seal data have been set, so that the ratios are worked out
  // from the finished object.
  object->UpdateRatios();
  doc.SetModifiedFlag(true);
}

void EnableTray(CPenwickDoc& doc, CCmdUI& ui) { ui.Enable(TrayCommandsEnabled(doc)); }

}  // namespace

namespace doccmd {

void RegisterDataTrayCommands(CommandTable& table) {
  table.Register(cmdid::kShowDataTray, "ShowDataTray", OnShowDataTray, EnableTray);
  table.Register(cmdid::kRegisterDataTray, "RegisterDataTray", OnRegisterSelection,
                 [](CPenwickDoc& doc, CCmdUI& ui) { ui.Enable(CanRegisterSelection(doc)); });
  // One command per context menu place; each captures its id, from which OnQuickInsert derives the
  // index.
  for (uint32_t id = cmdid::kQuickInsertFirst; id <= cmdid::kQuickInsertLast; ++id)
    table.Register(
        id, "QuickInsert" + std::to_string(id - cmdid::kQuickInsertFirst),
        [id](CPenwickDoc& doc) { OnQuickInsert(doc, id); }, EnableWithPage);
  table.Register(
      cmdid::kImageFromDataTray, "ImageFromDataTray", [](CPenwickDoc& doc) { OnPickFromTray(doc, 2, 23159); },
      EnableWithPage);
  table.Register(
      cmdid::kSealFromDataTray, "SealFromDataTray", [](CPenwickDoc& doc) { OnPickFromTray(doc, 3, 23158); },
      EnableWithPage);
  table.Register(cmdid::kDesignSeal, "DesignSeal", OnDesignSeal, EnableWithPage);
  // The button has its own id but shares the handler and the enabling rule with the menu command.
  table.Register(cmdid::kSealButton, "SealButton", OnDesignSeal, EnableWithPage);
}

}  // namespace doccmd
