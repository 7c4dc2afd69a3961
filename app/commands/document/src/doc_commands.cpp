// The document's command table.
#include "commands/doc_commands.h"
#include "commands/page_insert.h"
#include "commands/scan_paper.h"
#include "commands/text_align_rotation.h"

#include "pageview/view_printing.h"
#include "document/penwick_doc.h"
#include "xtp/command_states.h"

namespace doccmd {

// Registering an id again replaces the earlier command, and the id is noted in m_twice so that the
// clash can be found later.
void CommandTable::Register(uint32_t id, std::string name, Handler handler, UpdateHandler update) {
  if (m_commands.count(id)) m_twice.insert(id);
  m_commands[id] = Command{id, std::move(name), std::move(handler), std::move(update)};
}

const Command* CommandTable::Find(uint32_t id) const {
  auto it = m_commands.find(id);
  return it == m_commands.end() ? nullptr : &it->second;
}

// An unknown id comes back disabled and leaves the shared command states untouched. For a known
// one the handler's answer is also written to the registry, so the two agree after each call. A
// command without an update handler keeps the initial state of CCmdUI.
CCmdUI CommandTable::Update(CPenwickDoc& doc, uint32_t id) const {
  CCmdUI ui(id);
  const Command* c = Find(id);
  if (!c) {
    ui.m_bEnabled = false;
    return ui;
  }
  if (c->update) c->update(doc, ui);
  xtp::CommandStateRegistry& states = xtp::GetCommandStates();
  states.SetEnabled(id, ui.m_bEnabled);
  states.SetChecked(id, ui.m_nCheck == 1);
  return ui;
}

// Availability is worked out afresh through Update at the moment of the call, not taken from an
// earlier answer. False means that no handler ran.
bool CommandTable::Execute(CPenwickDoc& doc, uint32_t id) const {
  const Command* c = Find(id);
  if (!c || !Update(doc, id).m_bEnabled || !c->handler) return false;
  c->handler(doc);
  return true;
}

// The table is built on the first call and shared from then on. The order of the calls matters if
// two groups register the same id, since the later one wins.
CommandTable& GetDocCommands() {
  static CommandTable table = [] {
    CommandTable t;
    RegisterInsertModeCommands(t);
    RegisterSelectionCommands(t);
    RegisterAlignStackCommands(t);
    RegisterUndoRedoCommands(t);
    RegisterGroupingCommands(t);
    RegisterLayerCommands(t);
    RegisterPropertyCommands(t);
    RegisterTextFormatCommands(t);
    RegisterOutputLockSizeCommands(t);
    RegisterMergeDataCommands(t);
    RegisterPositionSizeCommands(t);
    RegisterLayoutScanCommands(t);
    RegisterSaveCommands(t);
    RegisterPrintCommands(t);
    RegisterPictureCommands(t);
    RegisterDataTrayCommands(t);
    RegisterPageInsertCommands(t);
    RegisterScanPaperCommands(t);
    RegisterTextAlignRotationCommands(t);
    return t;
  }();
  return table;
}

void EnableWithPage(CPenwickDoc& doc, CCmdUI& ui) { ui.Enable(doc.HasCurrentPage()); }

}  // namespace doccmd
