/*
 * Holds the rules and steps that the command groups have in common. Enabling functions combine the
 * insert mode, the selection, property support and locks. A property change is expected to open a
 * ChangeStep, snapshot objects before altering them, and end with Finish. The registration helper
 * wraps a group's handlers so that the test for a current page is made in one place.
 */
#include "command_support.h"

#include <algorithm>
#include <string>

#include "commands/doc_commands.h"
#include "document/doc_window.h"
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

bool InCreateMode(CPenwickDoc& doc) { return CPenwickDoc::IsCreateObjectTypeFromInsertMode(doc.m_insertMode); }


// In create mode the listed ids are refused whatever is selected; other ids depend on the
// selection alone.
bool CanApplyProperty(CPenwickDoc& doc, int id) {
  if (InCreateMode(doc) &&
      ((id >= 100 && id <= 102) || id == 105 || id == 106 || id == 301 || (id >= 600 && id <= 603)))
    return false;
  return doc.SelectionTakesProperty(id);
}

bool AllSupportUnlocked(const std::vector<CPWObject*>& objects, int id) {
  // all_of is true for an empty list, so this case needs its own answer.
  if (objects.empty()) return false;
  return std::all_of(objects.begin(), objects.end(),
                     [id](CPWObject* o) { return o->IsPropertySupported(id, false) && !IsLockedObject(*o); });
}

bool SelectionSupportsUnlocked(CPenwickDoc& doc, bool expandCells, int id) {
  return doc.GetSelectedPWObjects(nullptr, expandCells, true) > 0 && doc.SelectionTakesProperty(id, expandCells);
}

CPWObject* LastSupporting(const std::vector<CPWObject*>& objects, int id) {
  for (auto it = objects.rbegin(); it != objects.rend(); ++it)
    if ((*it)->IsPropertySupported(id, false)) return *it;
  return nullptr;
}

bool HasLockedFieldObject(CPenwickDoc& doc) { return doc.HasFieldObjects(true); }

bool HasFieldObject(CPenwickDoc& doc) { return doc.HasFieldObjects(false); }

// The record is pushed at once, before any snapshot, so constructing a step already adds an undo
// entry.
ChangeStep::ChangeStep(CPenwickDoc& doc) : m_doc(doc), m_record(new CUndoObject(CUndoObject::kChanged)) {
  m_record->m_page = doc.m_currentPage;
  doc.PushUndo(m_record, true);
}

// Call it before changing the object, as the copy is what undo returns to. Null and a cell without
// a table are ignored.
void ChangeStep::Snapshot(CPWObject* object) {
  if (!object) return;
  if (object->GetType() == PWOBJ_CELL) {
    // Cells carry row numbers as ids, so only their table can be found again.
    auto* cell = static_cast<CPWTableCellObject*>(object);
    if (!cell->GetParentTable()) return;
    object = cell->GetParentTable();
  }
  // Each object is copied once per step. Two cells of one table both lead to the table, and the
  // second call must not store its already changed state.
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

// On false, checked is left unwritten and must not be used.
bool ToggleOldState(uint32_t id, bool& checked) {
  const xtp::CommandStateRegistry& states = xtp::GetCommandStates();
  if (!states.HasButton(id)) return false;
  checked = states.IsChecked(id);
  return true;
}

// Missing settings count as inches, like any unit type other than 0.
int32_t UnitSetting() {
  CPWSettings* s = GetAppContext().settings;
  return s && s->m_unitType == 0 ? 0 : 1;
}

void SetItem(CCmdUI& ui, bool enabled, bool checked) {
  ui.Enable(enabled);
  ui.SetCheck(checked ? 1 : 0);
}

void RegisterFormatCommands(doccmd::CommandTable& table, std::initializer_list<FormatCommands> commands,
                            bool (*run)(CPenwickDoc&, uint32_t), bool (*update)(CPenwickDoc&, CCmdUI&)) {
  for (const FormatCommands& c : commands)
    for (uint32_t id = c.first; id <= c.last; ++id)
      table.Register(
          id, c.last == c.first ? std::string(c.name) : c.name + std::to_string(id - c.first),
          [id, run](CPenwickDoc& doc) {
            if (doc.HasCurrentPage()) run(doc, id);
          },
          [update, always = c.enabledWithoutPage](CPenwickDoc& doc, CCmdUI& ui) {
            // The group's handler goes first, so that the missing page has the last word over what
            // it enabled.
            update(doc, ui);
            if (!doc.HasCurrentPage() && !always) ui.Enable(false);
          });
}

}  // namespace fpcmd
