// The headless dialog runner, the window host and the tick clock.
#include "miscfuncs/dialogs.h"

#include <time.h>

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

void setTickClock(std::function<uint32_t()> ticks) { g_ticks = std::move(ticks); }

uint32_t tickCount() {
  if (g_ticks) return g_ticks();
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000);
}

}  // namespace miscfuncs
