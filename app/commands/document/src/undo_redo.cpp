// The Edit menu's undo and redo commands.
#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/penwick_doc.h"

namespace doccmd {

// Registers undo and redo, each with a function that runs it on the document and one that enables
// it only when the document can do it.
void RegisterUndoRedoCommands(CommandTable& t) {
  t.Register(
      cmdid::kUndo, "Undo", [](CPenwickDoc& d) { d.OnEditUndo(); },
      [](CPenwickDoc& d, CCmdUI& ui) { ui.Enable(d.CanUndo()); });
  t.Register(
      cmdid::kRedo, "Redo", [](CPenwickDoc& d) { d.OnEditRedo(); },
      [](CPenwickDoc& d, CCmdUI& ui) { ui.Enable(d.CanRedo()); });
}

}  // namespace doccmd
