#include "window_module.h"

#include <dlfcn.h>

#include <cstdlib>

#include "foundation/resource_strings.h"
#include "fpbase/lazy_library.h"
#include "message_window.h"
#include "shell/command_line.h"
#include "window/window_shell.h"

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The window system a start would use, as the window side names it: the Qt platform asked for,
// else the Wayland or X display; empty when nothing names one.
std::string displayName() {
  for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"})
    if (std::string value = environment(name); !value.empty()) return value;
  return std::string();
}

}  // namespace

CPWWindowModuleShell::CPWWindowModuleShell(std::string programName) : m_programName(std::move(programName)) {}

CPWWindowModuleShell::~CPWWindowModuleShell() = default;

CPWWindowShell* CPWWindowModuleShell::Shell(CPenwickApp& app) {
  if (m_opened) return m_shell.get();
  m_opened = true;
  std::string file, reason;
  if (void* module = fpbase::openProgramModule(kWindowModuleFileName, file, reason)) {
    using Entry = decltype(&FormpenWindowShell);
    if (auto entry = reinterpret_cast<Entry>(::dlsym(module, kWindowShellEntry))) {
      m_shell.reset(entry(m_programName.c_str()));
      return m_shell.get();
    }
    reason = file + " (" + fpbase::loaderReason(file, "ウィンドウがありません") + ")";
  }
  const icu::UnicodeString said = u"ウィンドウのモジュールを使用できません。";
  app.WriteError(FormpenLoadString(pwcmd::kErrorLeader) + said + u": " + icu::UnicodeString::fromUTF8(reason) + u"\n");
  m_failure = said + u"\n" + icu::UnicodeString::fromUTF8(reason);
  return nullptr;
}

bool CPWWindowModuleShell::Start(CPenwickApp& app, int& status) {
  if (displayName().empty()) {
    // Nothing to show a window on: said as the window side says it, no module opened.
    app.WriteError(FormpenLoadString(pwcmd::kErrorLeader) + FormpenLoadString(kNoDisplayError) + u"\n");
    status = ExitStatusOfCode(kNoDisplayError);
    return false;
  }
  CPWWindowShell* shell = Shell(app);
  if (!shell) {
    ShowMessageWithoutWindowModule(m_failure);
    status = kExitWindowMode;
    return false;
  }
  return shell->Start(app, status);
}

int CPWWindowModuleShell::Run(CPenwickApp& app) { return m_shell->Run(app); }

void CPWWindowModuleShell::ShowStartFailure(CPenwickApp& app, const icu::UnicodeString& text) {
  if (displayName().empty()) return;  // the error stream's line is all there is to say
  if (CPWWindowShell* shell = Shell(app))
    shell->ShowStartFailure(app, text);
  else
    ShowMessageWithoutWindowModule(text + u"\n\n" + m_failure);
}
