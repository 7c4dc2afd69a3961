// The selection commands: the default object, the next and previous object,
// and the display switches of the current page.
#include "command_support.h"
#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_object.h"

namespace doccmd {

// Each command gets an action and an update handler that sets the state of its menu item.
void RegisterSelectionCommands(CommandTable& t) {
  // Available for exactly one selected object, since only one can serve as the default.
  t.Register(
      cmdid::kSetAsDefault, "SetAsDefault", [](CPenwickDoc& d) { d.SetAsDefault(); },
      [](CPenwickDoc& d, CCmdUI& ui) { ui.Enable(d.GetSelectedPWObjects(nullptr, false, true) == 1); });
  // The argument is the direction: false goes forward, true goes back.
  t.Register(
      cmdid::kSelectNext, "SelectNext", [](CPenwickDoc& d) { d.SelectNextObject(false); }, EnableWithPage);
  t.Register(
      cmdid::kSelectPrevious, "SelectPrevious", [](CPenwickDoc& d) { d.SelectNextObject(true); }, EnableWithPage);
  t.Register(
      cmdid::kShowObjectNames, "ShowObjectNames",
      [](CPenwickDoc& d) {
        // The page is tested here as well as in the update handler, so the switch stays put if the
        // command runs without a page.
        if (d.HasCurrentPage()) d.SetShowObjectNames(!d.m_showObjectNames);
      },
      [](CPenwickDoc& d, CCmdUI& ui) {
        ui.Enable(d.HasCurrentPage());
        ui.SetCheck(d.m_showObjectNames ? 1 : 0);
      });
  t.Register(
      cmdid::kShowMergeOrder, "ShowMergeOrder",
      [](CPenwickDoc& d) {
        if (d.HasCurrentPage()) d.SetShowSequenceNumbers(!d.m_showSequenceNumbers);
      },
      [](CPenwickDoc& d, CCmdUI& ui) {
        ui.Enable(d.HasCurrentPage());
        // The tick is read from the document's own flag, so it stays right when the flag is
        // changed elsewhere.
        ui.SetCheck(d.m_showSequenceNumbers ? 1 : 0);
      });
}

}  // namespace doccmd
