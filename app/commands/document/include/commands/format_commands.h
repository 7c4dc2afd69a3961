// What the Format menu's commands of the document (line, fill, arrows, text
// formatting, output, lock, size, tables, merge data, position and trimming)
// call outside it. Each group registers its commands in the document's command
// table (doc_commands.h); each command that changes objects records one undo
// step; dialogs answer through the command dialogs.
#pragma once
#include <functional>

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
