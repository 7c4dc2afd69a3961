// The framework's dialogs without a window system: each dialog keeps its layout (title,
// control texts, enabled and hidden controls, default button) and its answer logic; the
// window layer or a test shows it and presses its buttons or types into its fields
// until it ends. Texts are Shift_JIS.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace miscfuncs {

class FrameworkDialog {
public:
  explicit FrameworkDialog(int templateId, int helpContext = 0) : templateId(templateId), helpContext(helpContext) {}
  virtual ~FrameworkDialog() = default;

  const int templateId;
  int helpContext;
  std::string title;
  std::map<int, std::string> texts;
  std::set<int> disabled, hidden;
  int defaultButton = 0;
  int focus = 0;
  void* owner = nullptr;

  bool ended() const { return ended_; }
  int result() const { return result_; }
  bool enabled(int control) const { return !disabled.count(control) && !hidden.count(control); }

  // A button (or check box) pressed. Help (1000) goes to the owner as message 869; a
  // disabled or hidden control does nothing.
  void press(int control);
  // Text typed into a field.
  void type(int control, const std::string& text);
  // An item of a list or combo box chosen (clicked, or double-clicked when twice).
  void pick(int control, int index, bool twice = false) {
    if (!ended_ && enabled(control)) picked(control, index, twice);
  }
  // A character (one or two Shift_JIS bytes) typed in a list.
  void key(int control, const std::string& character) {
    if (!ended_ && enabled(control)) typed(control, character);
  }
  // Escape: the dialog's cancelling button.
  virtual void escape() { press(2); }

  // The items of list and combo boxes, and their selections.
  std::map<int, std::vector<std::string>> lists;
  std::map<int, int> selection;

protected:
  virtual void command(int control) = 0;
  virtual void changed(int) {}
  virtual void picked(int, int, bool) {}
  virtual void typed(int, const std::string&) {}
  void end(int result) {
    ended_ = true;
    result_ = result;
  }

private:
  bool ended_ = false;
  int result_ = 0;
};

struct DialogPlace {
  int left, top;
};
// Where a dialog of that size goes: centred on the parent's rectangle (or the screen's
// when there is none), then moved back onto the screen (right and bottom first, then a
// negative left or top to 0).
DialogPlace placeDialog(int width, int height, const int* parent /* left, top, right, bottom or null */,
                        const int screen[4]);

// Shows the dialog until it ends (the host drives it): centring and the default title
// (the application window's title up to " - [", or "エラー") are applied first. Without a
// host the dialog is answered with Escape. The dialog's result; -1 when it never ended.
int runDialog(FrameworkDialog& dialog);

// The window layer's side: shows a dialog and drives it until it ends.
void setDialogHost(std::function<void(FrameworkDialog&)> host);

// The title a framework dialog without its own takes: the application window's title
// up to its first "[" (a " - " before it dropped too), or "エラー".
std::string defaultDialogTitle();

// A dialog of LwDialogBoxParam or LwCreateDialogParam ends with that result (what the
// window layer's EndDialog does for it); false for a window that is no such dialog.
bool endDialog(void* dialog, intptr_t result);
// A modeless dialog of LwCreateDialogParam goes (its procedure sees the window's last
// message, 0x82); false for a window that is no such dialog.
bool destroyDialog(void* dialog);

}  // namespace miscfuncs

extern "C" {

typedef intptr_t (*LwWindowProc)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// An application dialog from its template (the FrameworkDialog's template identifier),
// run modally through the common dialog procedure: the procedure gets the init message
// (0x110) with the parameter and the commands (0x111) of the buttons the host presses;
// the dialog's owner is the given window or the application window. The dialog's
// result, or -1 when it cannot be made (a null procedure) or never ends; the first
// failure shows "ダイアログボックスが作れません".
intptr_t LwDialogBoxParam(void* owner, LwWindowProc procedure, void* instance, int32_t templateId,
                          intptr_t parameter, int32_t helpContext);
// The same dialog without waiting (help context 0): its window, which is the dialog the
// host drives (a FrameworkDialog), or null.
void* LwCreateDialogParam(void* owner, LwWindowProc procedure, void* instance, int32_t templateId, intptr_t parameter);
// The common procedure of framework dialogs: help routing (command 1000 and message
// 869), the default title after the init message, the application procedure for the
// rest (its result's low 16 bits). 0 for a window that is no such dialog.
intptr_t CbCommonDlgProc(void* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Subclasses a window through the window host: the new procedure gets every message and
// reaches the previous one through LwGetSubDefaultProc. 1, or 0 without a host or window.
int32_t LwMakeSubClass(void* window, LwWindowProc procedure, intptr_t unused);
// Gives the window its previous procedure back.
void LwEndSubClass(void* window);
LwWindowProc LwGetSubDefaultProc(void* window);
// The shared procedure of subclassed windows; the subclassing ends by itself after the
// window's last message (non-client destruction, 0x82).
intptr_t CbSubClassWndProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // extern "C"
