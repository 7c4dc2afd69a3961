// Context help of a dialog: the caption's help button ("?") and Shift+F1
// open the help topic of the dialog's template number.
#pragma once
#include <functional>

class QWidget;

namespace pwwindow {

// dialogId answers the template number when help is asked (a sheet answers
// its shown page's).
void InstallContextHelp(QWidget* window, std::function<int()> dialogId);
// Where a topic goes; the default opens it through the application's help.
// Tests put their own.
std::function<void(int dialogId)>& ContextHelpHandler();

}  // namespace pwwindow
