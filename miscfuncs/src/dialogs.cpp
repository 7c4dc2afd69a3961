// The headless dialog runner, the window host and the tick clock.
#include "miscfuncs/dialogs.h"

#include <time.h>

#include <map>
#include <memory>
#include <vector>

#include "cp932.h"
#include "miscfuncs/messages.h"
#include "miscfuncs/settings.h"
#include "miscfuncs/testing.h"

namespace miscfuncs {
namespace {

std::function<void(FrameworkDialog&)> g_dialogHost;
WindowHost g_windowHost;
std::function<uint32_t()> g_ticks;

constexpr uint32_t kHelpMessage = 869;

}  // namespace

// A press on a disabled control or after the end is dropped here, so command() need not check for
// either.
void FrameworkDialog::press(int control) {
  if (ended_ || !enabled(control)) return;
  if (control == 1000) {  // Help goes to the owner; the dialog itself never sees it
    // Help context 7 goes out as 0x28007; a dialog without a context sends nothing.
    if (helpContext) sendWindowMessage(owner ? owner : LwGetAppWnd(), kHelpMessage, 0, 0x28000 + helpContext);
    return;
  }
  command(control);
}

void FrameworkDialog::type(int control, const std::string& text) {
  if (ended_ || !enabled(control)) return;
  texts[control] = text;
  changed(control);
}

// "Writer - [Doc1]" gives "Writer". A title that is missing, or empty after the cut, is replaced
// by the Japanese word for error.
std::string defaultDialogTitle() {
  void* app = LwGetAppWnd();
  std::string t = app && g_windowHost.title ? g_windowHost.title(app) : std::string();
  size_t bracket = t.find('[');
  if (bracket != std::string::npos) {
    t.resize(bracket);
    if (t.size() >= 3 && t.compare(t.size() - 3, 3, " - ") == 0) t.resize(t.size() - 3);
  }
  return t.empty() ? utf8ToCp932("エラー").value_or(std::string()) : t;
}

// The host has to drive the dialog to its end before it returns. A dialog still open then, or any
// dialog when there is no host, is escaped; one that stays open even so gives -1.
int runDialog(FrameworkDialog& dialog) {
  if (dialog.title.empty()) dialog.title = defaultDialogTitle();
  if (g_dialogHost) g_dialogHost(dialog);
  if (!dialog.ended()) dialog.escape();
  return dialog.ended() ? dialog.result() : -1;
}

void setDialogHost(std::function<void(FrameworkDialog&)> host) { g_dialogHost = std::move(host); }

void setWindowHost(WindowHost host) { g_windowHost = std::move(host); }

intptr_t sendWindowMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return g_windowHost.send ? g_windowHost.send(window, message, wParam, lParam) : 0;
}

std::string windowTitle(void* window) { return g_windowHost.title ? g_windowHost.title(window) : std::string(); }

bool windowClientRect(void* window, int rect[4]) { return g_windowHost.clientRect && g_windowHost.clientRect(window, rect); }

void* activeWindow() { return g_windowHost.active ? g_windowHost.active() : nullptr; }

void updateScreen() {
  if (g_windowHost.updateScreen) g_windowHost.updateScreen();
}

void setTickClock(std::function<uint32_t()> ticks) { g_ticks = std::move(ticks); }

// The built-in clock's milliseconds are cut to 32 bits and wrap to 0 after about 49.7 days, so
// compare ticks by their unsigned difference.
uint32_t tickCount() {
  if (g_ticks) return g_ticks();
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000);
}

DialogPlace placeDialog(int width, int height, const int* parent, const int screen[4]) {
  const int* around = parent ? parent : screen;
  int left = around[0] + (around[2] - around[0] - width) / 2;
  int top = around[1] + (around[3] - around[1] - height) / 2;
  // A 400 by 300 dialog over the parent 1700, 900, 1900, 1000 starts at 1600, 800; on a screen of
  // 0, 0, 1920, 1080 it is pushed back to 1520, 780. The tests against 0 come last, so a dialog
  // larger than the screen keeps its top left corner visible.
  if (left + width > screen[2]) left = screen[2] - width;
  if (top + height > screen[3]) top = screen[3] - height;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  return {left, top};
}

namespace {
struct SubClass {
  void* window;
  LwWindowProc previous, procedure;
};
std::vector<SubClass> g_subclasses;

// The pointer leads into the vector and is dead after a push_back or erase, so do not hold it
// across either.
SubClass* subclassOf(void* window) {
  for (auto& s : g_subclasses)
    if (s.window == window) return &s;
  return nullptr;
}
}  // namespace

namespace {

// Dialogs run through the common procedure. The dialog object is the window handle;
// its common block (procedure, help context, owner, mode, parameter) is kept beside it.
constexpr uint32_t kInitDialog = 0x0110, kCommand = 0x0111, kNcDestroy = 0x0082;

// Copied from makeDialog()'s block at kInitDialog, looked up by window for later messages and
// dropped after kNcDestroy.
struct CommonBlock {
  LwWindowProc procedure = nullptr;
  int helpContext = 0;
  void* owner = nullptr;
  bool modal = true;
  intptr_t parameter = 0;
};

// Turns a button press into a kCommand message, so that a window procedure can run a
// FrameworkDialog. finish() opens the protected end() to endDialog().
class ProcedureDialog : public FrameworkDialog {
public:
  ProcedureDialog(int templateId, int helpContext) : FrameworkDialog(templateId, helpContext) {}
  void finish(int result) { end(result); }

protected:
  void command(int control) override { CbCommonDlgProc(static_cast<FrameworkDialog*>(this), kCommand, static_cast<uintptr_t>(control), 0); }
};

// The key is the FrameworkDialog address as void*. Handles are made by casting to FrameworkDialog*
// first, so that procedureDialog() can go back the same way.
std::map<void*, CommonBlock> g_commonBlocks;
std::vector<std::unique_ptr<ProcedureDialog>> g_modeless;
bool g_reportingFailure = false;

ProcedureDialog* procedureDialog(void* window) {
  return g_commonBlocks.count(window) ? static_cast<ProcedureDialog*>(static_cast<FrameworkDialog*>(window)) : nullptr;
}

void reportCreateFailure() {
  // Should LwErrorMsg lead back here because its own dialog cannot be made either, the flag ends
  // the circle.
  if (g_reportingFailure) return;
  g_reportingFailure = true;
  LwErrorMsg(61, 0, nullptr);
  g_reportingFailure = false;
}

// Made and initialised; null when there is no procedure.
std::unique_ptr<ProcedureDialog> makeDialog(void* owner, LwWindowProc procedure, int32_t templateId,
                                            intptr_t parameter, int32_t helpContext, bool modal) {
  if (!procedure) return nullptr;
  auto d = std::make_unique<ProcedureDialog>(templateId, helpContext & 0xFFFF);
  d->owner = owner ? owner : LwGetAppWnd();
  // The block can live on the stack because CbCommonDlgProc copies it during kInitDialog.
  CommonBlock block{procedure, helpContext & 0xFFFF, d->owner, modal, parameter};
  CbCommonDlgProc(static_cast<FrameworkDialog*>(d.get()), kInitDialog, 0, reinterpret_cast<intptr_t>(&block));
  return d;
}

}  // namespace

// Ends the dialog without freeing it: LwDialogBoxParam frees a modal one, destroyDialog() a
// modeless one. A handle without a common block is refused.
bool endDialog(void* dialog, intptr_t result) {
  ProcedureDialog* d = procedureDialog(dialog);
  if (!d) return false;
  d->finish(static_cast<int>(result));
  return true;
}

bool destroyDialog(void* dialog) {
  for (auto it = g_modeless.begin(); it != g_modeless.end(); ++it) {
    if (static_cast<FrameworkDialog*>(it->get()) != dialog) continue;
    // Sent while the object still exists, because the procedure receives its address; this also
    // drops the common block before the memory goes.
    CbCommonDlgProc(dialog, kNcDestroy, 0, 0);
    g_modeless.erase(it);
    return true;
  }
  return false;
}

}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

intptr_t CbCommonDlgProc(void* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == kInitDialog) {
    if (!lParam) return 0;
    CommonBlock block = *reinterpret_cast<const CommonBlock*>(lParam);
    // Registered before the procedure runs, so that the procedure can already call endDialog()
    // while it initialises.
    g_commonBlocks[dialog] = block;
    auto* d = static_cast<FrameworkDialog*>(dialog);
    const intptr_t result = block.procedure(dialog, message, wParam, block.parameter);
    if (d->title.empty()) d->title = defaultDialogTitle();
    return result & 0xFFFF;
  }
  auto it = g_commonBlocks.find(dialog);
  if (it == g_commonBlocks.end()) return 0;
  // A copy, since a nested call can erase the map entry while the procedure is still running.
  const CommonBlock block = it->second;
  if (message == kCommand && (wParam & 0xFFFF) == 1000) {
    if (block.helpContext) sendWindowMessage(block.owner, kHelpMessage, 0, 0x28000 + block.helpContext);
    return 0;
  }
  if (message == kHelpMessage) {
    if (lParam || block.helpContext)
      sendWindowMessage(block.owner, kHelpMessage, wParam, lParam ? lParam : 0x28000 + block.helpContext);
    return 1;
  }
  const intptr_t result = block.procedure(dialog, message, wParam, lParam);
  if (message == kNcDestroy) g_commonBlocks.erase(dialog);
  // Only the low 16 bits come back: a procedure that returns -1 yields 65535 here.
  return result & 0xFFFF;
}

intptr_t LwDialogBoxParam(void* owner, LwWindowProc procedure, void* /*instance*/, int32_t templateId,
                          intptr_t parameter, int32_t helpContext) {
  std::unique_ptr<ProcedureDialog> d = makeDialog(owner, procedure, templateId, parameter, helpContext, true);
  if (!d) {
    reportCreateFailure();
    return -1;
  }
  const int result = runDialog(*d);
  // The block has to go before d is freed; otherwise the dead handle would still be accepted by
  // procedureDialog().
  CbCommonDlgProc(static_cast<FrameworkDialog*>(d.get()), kNcDestroy, 0, 0);
  return result;
}

void* LwCreateDialogParam(void* owner, LwWindowProc procedure, void* /*instance*/, int32_t templateId,
                          intptr_t parameter) {
  std::unique_ptr<ProcedureDialog> d = makeDialog(owner, procedure, templateId, parameter, 0, false);
  if (!d) {
    reportCreateFailure();
    return nullptr;
  }
  void* window = static_cast<FrameworkDialog*>(d.get());
  // g_modeless owns the dialog from here until destroyDialog(); the caller holds a bare handle.
  g_modeless.push_back(std::move(d));
  return window;
}

int32_t LwMakeSubClass(void* window, LwWindowProc procedure, intptr_t) {
  // One subclass per window: a second request gives 0 and leaves the first in place.
  if (!window || !procedure || !g_windowHost.replaceProcedure || subclassOf(window)) return 0;
  void* previous = g_windowHost.replaceProcedure(window, reinterpret_cast<void*>(&CbSubClassWndProc));
  if (!previous) return 0;
  g_subclasses.push_back({window, reinterpret_cast<LwWindowProc>(previous), procedure});
  return 1;
}

void LwEndSubClass(void* window) {
  SubClass* s = subclassOf(window);
  if (!s) return;
  if (g_windowHost.replaceProcedure) g_windowHost.replaceProcedure(window, reinterpret_cast<void*>(s->previous));
  g_subclasses.erase(g_subclasses.begin() + (s - g_subclasses.data()));
}

LwWindowProc LwGetSubDefaultProc(void* window) {
  SubClass* s = subclassOf(window);
  return s ? s->previous : nullptr;
}

intptr_t CbSubClassWndProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  SubClass* s = subclassOf(window);
  if (!s) return 0;
  intptr_t result = s->procedure(window, message, wParam, lParam);
  // s is not used after the procedure has run, because the procedure may have changed the vector.
  // LwEndSubClass looks the window up anew and does nothing if it is already gone.
  if (message == 0x0082) LwEndSubClass(window);  // the window's last message
  return result;
}

}  // extern "C"
