#include "command_support.h"

#include <algorithm>
#include <string>

#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "commands/doc_window.h"
#include "commands/format_commands.h"
#include "commands/layout_analysis.h"
#include "commands/merge_data.h"
#include "commands/save_commands.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "document/undo_object.h"
#include "mfc/cmd_ui.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_table_cell_object.h"
#include "pageobjects/pw_table_object.h"
#include "xtp/command_states.h"

namespace fpcmd {

std::vector<CPWObject*> SelectedObjects(CPenwickDoc& doc, bool expandCells) {
  CPWObjectArray out;
  doc.GetSelectedPWObjects(&out, expandCells, true);
  return out;
}

std::vector<CPWObject*> AllObjects(CPenwickDoc& doc) {
  std::vector<CPWObject*> out;
  for (CPWObjectArray* page : doc.m_pages)
    for (CPWObject* o : *page)
      if (o) out.push_back(o);
  return out;
}

bool IsLockedObject(const CPWObject& o) {
  if (o.GetType() == PWOBJ_CELL) {
    const auto& cell = static_cast<const CPWTableCellObject&>(o);
    if (cell.GetParentTable() && cell.GetParentTable()->IsLocked()) return true;
  }
  return o.IsLocked();
}

bool InCreateMode(CPenwickDoc& doc) { return CPenwickDoc::IsCreateObjectTypeFromInsertMode(doc.m_insertMode); }


bool CanApplyProperty(CPenwickDoc& doc, int id) {
  if (InCreateMode(doc) &&
      ((id >= 100 && id <= 102) || id == 105 || id == 106 || id == 301 || (id >= 600 && id <= 603)))
    return false;
  for (CPWObject* o : SelectedObjects(doc, false))
    if (!o->IsPropertySupported(id, false) || IsLockedObject(*o)) return false;
  return true;
}

bool AllSupportUnlocked(const std::vector<CPWObject*>& objects, int id) {
  if (objects.empty()) return false;
  return std::all_of(objects.begin(), objects.end(),
                     [id](CPWObject* o) { return o->IsPropertySupported(id, false) && !IsLockedObject(*o); });
}

CPWObject* LastSupporting(const std::vector<CPWObject*>& objects, int id) {
  for (auto it = objects.rbegin(); it != objects.rend(); ++it)
    if ((*it)->IsPropertySupported(id, false)) return *it;
  return nullptr;
}

bool HasLockedFieldObject(CPenwickDoc& doc) { return doc.HasFieldObjects(true); }

bool HasFieldObject(CPenwickDoc& doc) { return doc.HasFieldObjects(false); }

ChangeStep::ChangeStep(CPenwickDoc& doc) : m_doc(doc), m_record(new CUndoObject(CUndoObject::kChanged)) {
  m_record->m_page = doc.m_currentPage;
  doc.PushUndo(m_record, true);
}

void ChangeStep::Snapshot(CPWObject* object) {
  if (!object) return;
  if (object->GetType() == PWOBJ_CELL) {
    // Cells carry row numbers as ids, so only their table can be found again.
    auto* cell = static_cast<CPWTableCellObject*>(object);
    if (!cell->GetParentTable()) return;
    object = cell->GetParentTable();
  }
  if (!m_taken.insert(object).second) return;
  m_record->m_objects.push_back(m_doc.NewPWObject(*object, object->GetId()));
}

void RefreshPropertyPane(CPenwickDoc&) { GetDocWindow().UpdateProperties(2); }

void Finish(CPenwickDoc& doc) {
  RefreshPropertyPane(doc);
  doc.SetModifiedFlag(true);
}

void CommitEditBox() {
  InPlaceTextEditor* box = GetActiveEditBox();
  if (box && box->IsVisible()) box->SaveEditBoxWnd(true);
}

bool ToggleOldState(uint32_t id, bool& checked) {
  const xtp::CommandStateRegistry& states = xtp::GetCommandStates();
  if (!states.HasButton(id)) return false;
  checked = states.IsChecked(id);
  return true;
}

int32_t UnitSetting() {
  CPWSettings* s = GetAppContext().settings;
  return s && s->m_unitType == 0 ? 0 : 1;
}

void SetItem(CCmdUI& ui, bool enabled, bool checked) {
  ui.Enable(enabled);
  ui.SetCheck(checked ? 1 : 0);
}

}  // namespace fpcmd

CPWFormatCommandHooks& GetFormatCommandHooks() {
  static CPWFormatCommandHooks hooks;
  return hooks;
}

void SetFormatCommandHooks(const CPWFormatCommandHooks& hooks) { GetFormatCommandHooks() = hooks; }

namespace {

bool IsFormatCommandId(uint32_t id) {
  const std::vector<uint32_t>& ids = FormatCommandIds();
  return std::binary_search(ids.begin(), ids.end(), id);
}

// The arrow direction items have no enabling rule of their own: they stay
// enabled even without a page (and then change nothing).
bool AlwaysEnabled(uint32_t id) { return id >= 32967 && id <= 32970; }

}  // namespace

bool OnFormatCommand(CPenwickDoc& doc, uint32_t id) {
  // Without a shown page there is nothing to act on, and a step recorded then
  // would name no page.
  if (!doc.HasCurrentPage()) return IsFormatCommandId(id);
  return OnPropertyCommand(doc, id) || OnTextFormatCommand(doc, id) || OnOutputLockSizeCommand(doc, id) ||
         OnMergeDataCommand(doc, id) || OnPositionSizeCommand(doc, id);
}

bool OnUpdateFormatCommand(CPenwickDoc& doc, CCmdUI& ui) {
  const bool known = OnUpdatePropertyCommand(doc, ui) || OnUpdateTextFormatCommand(doc, ui) ||
                     OnUpdateOutputLockSizeCommand(doc, ui) || OnUpdateMergeDataCommand(doc, ui) ||
                     OnUpdatePositionSizeCommand(doc, ui);
  if (known && !doc.HasCurrentPage() && !AlwaysEnabled(ui.m_nID)) ui.Enable(false);
  return known;
}

const std::vector<uint32_t>& FormatCommandIds() {
  static const std::vector<uint32_t> ids = [] {
    std::vector<uint32_t> v;
    auto range = [&v](uint32_t a, uint32_t b) {
      for (uint32_t i = a; i <= b; ++i) v.push_back(i);
    };
    // Lines, fills, arrows and the selection's properties.
    range(32956, 32957);
    range(32962, 32970);
    v.push_back(33098);
    range(33100, 33105);
    v.push_back(33121);
    range(33150, 33169);
    v.push_back(33077);
    v.push_back(33086);
    v.push_back(33091);
    v.push_back(33052);
    v.push_back(33543);
    v.push_back(33692);
    range(33700, 33711);
    // Text.
    range(32973, 32975);
    range(32986, 32989);
    v.push_back(33063);
    // Output, lock, size, tables.
    v.push_back(33072);
    v.push_back(33074);
    v.push_back(33112);
    range(33056, 33058);
    range(33075, 33076);
    range(32995, 32996);
    range(33079, 33080);
    // Merge data.
    range(32990, 32994);
    v.push_back(33087);
    v.push_back(33078);
    v.push_back(33713);
    // Position, size and trimming.
    v.push_back(33117);
    v.push_back(33139);
    v.push_back(33090);
    std::sort(v.begin(), v.end());
    return v;
  }();
  return ids;
}

namespace doccmd {

void RegisterFormatCommands(CommandTable& table) {
  auto add = [&table](uint32_t id, bool (*run)(CPenwickDoc&, uint32_t), bool (*update)(CPenwickDoc&, CCmdUI&)) {
    table.Register(
        id, "format-" + std::to_string(id), [id, run](CPenwickDoc& doc) { run(doc, id); },
        [update](CPenwickDoc& doc, CCmdUI& ui) { update(doc, ui); });
  };
  for (uint32_t id : FormatCommandIds()) add(id, OnFormatCommand, OnUpdateFormatCommand);
  for (uint32_t id : {cmdid::kLayoutTextBoxes, cmdid::kLayoutFieldBoxes, cmdid::kLayoutFieldTables})
    add(id, OnLayoutScanCommand, OnUpdateLayoutScanCommand);
  for (uint32_t id : {cmdid::kFileSave, cmdid::kFileSaveAs, cmdid::kPdfOutput, cmdid::kPdfOutputSettings})
    add(id, OnSaveCommand, OnUpdateSaveCommand);
  // Nothing is re-read for a document without a shown page.
  table.Register(
      cmdid::kRecalculate, "recalculate",
      [](CPenwickDoc& doc) {
        if (IsRecalculateEnabled(doc)) OnRecalculate(doc);
      },
      [](CPenwickDoc& doc, CCmdUI& ui) { ui.Enable(IsRecalculateEnabled(doc)); });
}

}  // namespace doccmd
