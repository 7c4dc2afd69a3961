// What the property commands share: the selection they act on, the common
// enabling rules, the one undo step of copies, the property pane refresh and
// the toggles' old state.
#pragma once
#include <cstdint>
#include <set>
#include <vector>

class CCmdUI;
class CPenwickDoc;
class CPWObject;
class CUndoObject;

namespace fpcmd {

// The selected objects of the current page, locked ones included; with
// expandCells a table in cell-selection mode gives its selected cells.
std::vector<CPWObject*> SelectedObjects(CPenwickDoc& doc, bool expandCells);
// Every object of every page, in page and stacking order.
std::vector<CPWObject*> AllObjects(CPenwickDoc& doc);

// The common enabling rule of the property commands.
bool CanApplyProperty(CPenwickDoc& doc, int id);
// At least one object, and each supports id and is unlocked.
bool AllSupportUnlocked(const std::vector<CPWObject*>& objects, int id);
// The last object that supports id, or null.
CPWObject* LastSupporting(const std::vector<CPWObject*>& objects, int id);
// Whether the object is locked (a cell by its table).
bool IsLockedObject(const CPWObject& object);
bool InCreateMode(CPenwickDoc& doc);
// Some object of the document supports 600 and is locked.
bool HasLockedFieldObject(CPenwickDoc& doc);
bool HasFieldObject(CPenwickDoc& doc);

// One undo step of changed objects, pushed at once (redo emptied).
class ChangeStep {
public:
  explicit ChangeStep(CPenwickDoc& doc);
  // A copy of the object as it is now; a cell is recorded through its table,
  // once per table, since cells are restored through their table.
  void Snapshot(CPWObject* object);
  CUndoObject* Record() { return m_record; }

private:
  CPenwickDoc& m_doc;
  CUndoObject* m_record;
  std::set<const CPWObject*> m_taken;
};

void RefreshPropertyPane(CPenwickDoc& doc);
// The end of a property change: the pane refreshed, the document marked modified.
void Finish(CPenwickDoc& doc);
// Stores the in-place edit box of the active view back, hiding it.
void CommitEditBox();
// The old state of a toggle: its tool bar button's check; false when no tool
// bar has a button for the command (the command then does nothing).
bool ToggleOldState(uint32_t id, bool& checked);
// The length unit of the dialogs: 0 millimetres, 1 inches.
int32_t UnitSetting();

// Enables and checks an update handler's item.
void SetItem(CCmdUI& ui, bool enabled, bool checked);

}  // namespace fpcmd
