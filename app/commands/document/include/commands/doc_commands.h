// The document's commands as handlers callable from code: each command id has
// a handler and an update handler (enabled, checked). The window's menus and
// tool bars, batch runs and tests all go through this table; the update
// results land in the command bars' state registry.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "mfc/cmd_ui.h"

class CPenwickDoc;

namespace doccmd {

using Handler = std::function<void(CPenwickDoc&)>;
using UpdateHandler = std::function<void(CPenwickDoc&, CCmdUI&)>;

struct Command {
  uint32_t id = 0;
  std::string name;
  Handler handler;
  // None: always enabled, never checked.
  UpdateHandler update;
};

class CommandTable {
public:
  // A second registration of an id replaces the first, and is kept in
  // RegisteredTwice.
  void Register(uint32_t id, std::string name, Handler handler, UpdateHandler update);
  const Command* Find(uint32_t id) const;
  // Runs the update handler and stores its answer in the command bars' registry.
  CCmdUI Update(CPenwickDoc& doc, uint32_t id) const;
  // Runs the handler when the update handler enables the command; false when
  // it was disabled or unknown (nothing changed then).
  bool Execute(CPenwickDoc& doc, uint32_t id) const;
  const std::map<uint32_t, Command>& All() const { return m_commands; }
  // The ids registered more than once: each command has one group.
  const std::set<uint32_t>& RegisteredTwice() const { return m_twice; }

private:
  std::map<uint32_t, Command> m_commands;
  std::set<uint32_t> m_twice;
};

// The document's table, with every command that has joined. Each command
// group registers itself once (RegisterXxxCommands below).
CommandTable& GetDocCommands();

// Command groups of this folder.
void RegisterInsertModeCommands(CommandTable& table);
void RegisterSelectionCommands(CommandTable& table);
void RegisterAlignStackCommands(CommandTable& table);
void RegisterUndoRedoCommands(CommandTable& table);
void RegisterGroupingCommands(CommandTable& table);
void RegisterLayerCommands(CommandTable& table);
// The Format menu's groups: lines, fills and the selection's properties; text;
// output, lock, sizes and tables; merge data and recalculation; position, size
// and trimming.
void RegisterPropertyCommands(CommandTable& table);
void RegisterTextFormatCommands(CommandTable& table);
void RegisterOutputLockSizeCommands(CommandTable& table);
void RegisterMergeDataCommands(CommandTable& table);
void RegisterPositionSizeCommands(CommandTable& table);
// Objects from the page's layout.
void RegisterLayoutScanCommands(CommandTable& table);
// Save and PDF output.
void RegisterSaveCommands(CommandTable& table);
void RegisterPictureCommands(CommandTable& table);
// The data tray and seal commands.
void RegisterDataTrayCommands(CommandTable& table);

// Enabled while the paper is open and a page is shown.
void EnableWithPage(CPenwickDoc& doc, CCmdUI& ui);

}  // namespace doccmd
