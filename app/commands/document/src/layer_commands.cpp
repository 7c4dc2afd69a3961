// The layer commands of the document.
#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/penwick_doc.h"

// Adds a layer through AddLayer and returns m_currentLayer as it stands afterwards; the registered
// add command runs this only when the document has a current page, and drops the returned number.
int32_t CPenwickDoc::OnAddLayer() {
  AddLayer();
  return m_currentLayer;
}

namespace doccmd {

void RegisterLayerCommands(CommandTable& t) {
  t.Register(
      cmdid::kAddLayer, "AddLayer",
      [](CPenwickDoc& d) {
        if (d.HasCurrentPage()) d.OnAddLayer();
      },
      EnableWithPage);
  t.Register(
      cmdid::kDeleteLayer, "DeleteLayer",
      [](CPenwickDoc&) {
        AppContext& app = GetAppContext();
        if (app.showMessage) app.showMessage(icu::UnicodeString(u"未実装"));
      },
      EnableWithPage);
}

}  // namespace doccmd
