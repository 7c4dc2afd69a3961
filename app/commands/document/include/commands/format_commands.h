// The Format menu's commands of the document (line, fill, arrows, text
// formatting, output, lock, size, tables, merge data, position and trimming)
// with their update handlers. Each command that changes objects records one
// undo step; dialogs answer through the command dialogs.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include <unicode/unistr.h>

class CCmdUI;
class CPenwickDoc;

// What the commands call outside the document; the program fills these.
struct CPWFormatCommandHooks {
  // The modeless formula dialog set up for the document and shown.
  std::function<void(CPenwickDoc&)> showFormulaDialog;
  // The display-format engine's locale set up (first use), giving its text.
  std::function<bool(icu::UnicodeString&)> initLocaleInfo;
};
void SetFormatCommandHooks(const CPWFormatCommandHooks& hooks);
CPWFormatCommandHooks& GetFormatCommandHooks();

// Runs the command of that id; false when it is not one of these commands.
bool OnFormatCommand(CPenwickDoc& doc, uint32_t id);
// The command's update handler; false when it is not one of these commands.
bool OnUpdateFormatCommand(CPenwickDoc& doc, CCmdUI& ui);
// The ids these handlers answer for, in ascending order.
const std::vector<uint32_t>& FormatCommandIds();

// The family handlers behind the dispatch, each over a range of ids.
bool OnPropertyCommand(CPenwickDoc& doc, uint32_t id);
bool OnUpdatePropertyCommand(CPenwickDoc& doc, CCmdUI& ui);
bool OnTextFormatCommand(CPenwickDoc& doc, uint32_t id);
bool OnUpdateTextFormatCommand(CPenwickDoc& doc, CCmdUI& ui);
bool OnOutputLockSizeCommand(CPenwickDoc& doc, uint32_t id);
bool OnUpdateOutputLockSizeCommand(CPenwickDoc& doc, CCmdUI& ui);
bool OnMergeDataCommand(CPenwickDoc& doc, uint32_t id);
bool OnUpdateMergeDataCommand(CPenwickDoc& doc, CCmdUI& ui);
bool OnPositionSizeCommand(CPenwickDoc& doc, uint32_t id);
bool OnUpdatePositionSizeCommand(CPenwickDoc& doc, CCmdUI& ui);
