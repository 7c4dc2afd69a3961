// The headless dialog runner, the window host and the tick clock.
#include "miscfuncs/dialogs.h"

#include <time.h>

#include <vector>

#include "cp932.h"
#include "miscfuncs/settings.h"
#include "miscfuncs/testing.h"

namespace miscfuncs {
namespace {

std::function<void(FrameworkDialog&)> g_dialogHost;
WindowHost g_windowHost;
std::function<uint32_t()> g_ticks;

constexpr uint32_t kHelpMessage = 869;

}  // namespace

void FrameworkDialog::press(int control) {
  if (ended_ || !enabled(control)) return;
  if (control == 1000) {  // Help goes to the owner; the dialog itself never sees it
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

void setTickClock(std::function<uint32_t()> ticks) { g_ticks = std::move(ticks); }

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

SubClass* subclassOf(void* window) {
  for (auto& s : g_subclasses)
    if (s.window == window) return &s;
  return nullptr;
}
}  // namespace

}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

int32_t LwMakeSubClass(void* window, LwWindowProc procedure, intptr_t) {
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
  if (message == 0x0082) LwEndSubClass(window);  // the window's last message
  return result;
}

}  // extern "C"
