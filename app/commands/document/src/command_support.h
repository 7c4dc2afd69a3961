// What the command groups share: the selection they act on, the common
// enabling rules, the one undo step of copies, the property pane refresh,
// the toggles' old state, the Format menu's registration and the file
// dialogs' type lists.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "commands/change_step.h"

class CCmdUI;
class CPenwickDoc;
class CPWObject;
class CUndoObject;

namespace doccmd {
class CommandTable;
}

namespace fpcmd {

// Commands of the Format menu, one id or a range of ids; a range's commands
// are named with their index after the name.
struct FormatCommands {
  FormatCommands(uint32_t id, const char* name) : first(id), last(id), name(name) {}
  FormatCommands(uint32_t first, uint32_t last, const char* name, bool enabledWithoutPage = false)
      : first(first), last(last), name(name), enabledWithoutPage(enabledWithoutPage) {}
  uint32_t first;
  uint32_t last;
  const char* name;
  // Enabled even without a shown page (and then changing nothing).
  bool enabledWithoutPage = false;
};
// Registers them with one group's handlers, which run by id and answer for
// every id given. Without a shown page there is nothing to act on, and a step
// recorded then would name no page: the commands do nothing then and are
// disabled, but for those enabled without a page.
void RegisterFormatCommands(doccmd::CommandTable& table, std::initializer_list<FormatCommands> commands,
                            bool (*run)(CPenwickDoc&, uint32_t), bool (*update)(CPenwickDoc&, CCmdUI&));

// The file dialogs' type lists (resource strings).
inline constexpr unsigned kFilterProjectFile = 33502;  // with the extension twice
inline constexpr unsigned kFilterEditablePdf = 33503;  // with the extension twice
inline constexpr unsigned kFilterPdf = 33504;
inline constexpr unsigned kFilterPdfAndImages = 33505;
inline constexpr unsigned kFilterMergeData = 33508;
inline constexpr unsigned kFilterImages = 33509;
inline constexpr unsigned kFilterAllFiles = 33510;

// The common enabling rule of the property commands.
bool CanApplyProperty(CPenwickDoc& doc, int id);
// At least one object, and each supports id and is unlocked.
bool AllSupportUnlocked(const std::vector<CPWObject*>& objects, int id);
// The same of the selected objects (locked ones included, with expandCells a table in
// cell-selection mode by its selected cells), kept by the tool bars' pass.
bool SelectionSupportsUnlocked(CPenwickDoc& doc, bool expandCells, int id);
// The last object that supports id, or null.
CPWObject* LastSupporting(const std::vector<CPWObject*>& objects, int id);
bool InCreateMode(CPenwickDoc& doc);
// Some object of the document supports 600 and is locked.
bool HasLockedFieldObject(CPenwickDoc& doc);
bool HasFieldObject(CPenwickDoc& doc);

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
