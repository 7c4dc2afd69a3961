// The selection commands: the default object, the next and previous object,
// and the display switches of the current page; whether the selection takes a
// property, which the commands' lock rule decides.
#include <algorithm>
#include <memory>

#include "command_support.h"
#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_object.h"

bool CPenwickDoc::SelectionTakesProperty(int id, bool expandCells) const {
  if (m_selectionScopes == 0) return SelectionTakesPropertyNow(id, expandCells);
  if (GetSelectedPWObjects(nullptr, expandCells, true) == 0) return true;
  const int k = expandCells ? 1 : 0;
  const CPWObjectArray& selected = m_keptSelection[expandCells ? 3 : 1].objects;
  if (m_keptAnyLocked[k] < 0)
    m_keptAnyLocked[k] =
        std::any_of(selected.begin(), selected.end(), [](CPWObject* o) { return fpcmd::IsLockedObject(*o); });
  if (m_keptAnyLocked[k] == 1) return false;
  if (!m_keptSupport[k]) m_keptSupport[k] = std::make_shared<const PWPropertySupport>(false, selected);
  return m_keptSupport[k]->Supported(id);
}

bool CPenwickDoc::SelectionTakesPropertyNow(int id, bool expandCells) const {
  CPWObjectArray selected;
  GetSelectedPWObjects(&selected, expandCells, true);
  for (CPWObject* o : selected)
    if (!o->IsPropertySupported(id, false) || fpcmd::IsLockedObject(*o)) return false;
  return true;
}

namespace doccmd {

void RegisterSelectionCommands(CommandTable& t) {
  t.Register(
      cmdid::kSetAsDefault, "SetAsDefault", [](CPenwickDoc& d) { d.SetAsDefault(); },
      [](CPenwickDoc& d, CCmdUI& ui) { ui.Enable(d.GetSelectedPWObjects(nullptr, false, true) == 1); });
  t.Register(
      cmdid::kSelectNext, "SelectNext", [](CPenwickDoc& d) { d.SelectNextObject(false); }, EnableWithPage);
  t.Register(
      cmdid::kSelectPrevious, "SelectPrevious", [](CPenwickDoc& d) { d.SelectNextObject(true); }, EnableWithPage);
  t.Register(
      cmdid::kShowObjectNames, "ShowObjectNames",
      [](CPenwickDoc& d) {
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
        ui.SetCheck(d.m_showSequenceNumbers ? 1 : 0);
      });
}

}  // namespace doccmd
