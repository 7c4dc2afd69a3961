// The Edit menu's undo and redo commands.
#include "commands/doc_commands.h"
#include "document/penwick_doc.h"

namespace doccmd {

void RegisterUndoRedoCommands(CommandTable& t) {
  t.Register(57643, "Undo", [](CPenwickDoc& d) { d.OnEditUndo(); },
             [](CPenwickDoc& d, CCmdUI& ui) { ui.Enable(d.CanUndo()); });
  t.Register(57644, "Redo", [](CPenwickDoc& d) { d.OnEditRedo(); },
             [](CPenwickDoc& d, CCmdUI& ui) { ui.Enable(d.CanRedo()); });
}

}  // namespace doccmd
