#include "window_module.h"

#include <dlfcn.h>

#include "foundation/resource_strings.h"
#include "fpbase/lazy_library.h"
#include "fpbase/module_folder.h"
#include "shell/command_line.h"
#include "window/window_shell.h"

CPWWindowModuleShell::CPWWindowModuleShell(std::string programName) : m_programName(std::move(programName)) {}

CPWWindowModuleShell::~CPWWindowModuleShell() = default;

CPWWindowShell* CPWWindowModuleShell::Shell(CPenwickApp& app) {
  if (m_opened) return m_shell.get();
  m_opened = true;
  const std::string file = fpbase::ProgramModuleFolder() + kWindowModuleFileName;
  std::string reason;
  if (void* module = fpbase::openLibrary(file, reason)) {
    using Entry = decltype(&FormpenWindowShell);
    if (auto entry = reinterpret_cast<Entry>(::dlsym(module, kWindowShellEntry))) {
      m_shell.reset(entry(m_programName.c_str()));
      return m_shell.get();
    }
    reason = fpbase::loaderReason(file, "no window shell");
  }
  app.WriteError(FormpenLoadString(pwcmd::kErrorLeader) +
                 icu::UnicodeString::fromUTF8(file + " could not be loaded: " + reason + "\n"));
  return nullptr;
}

bool CPWWindowModuleShell::Start(CPenwickApp& app, int& status) {
  CPWWindowShell* shell = Shell(app);
  if (!shell) {
    status = kExitWindowMode;
    return false;
  }
  return shell->Start(app, status);
}

int CPWWindowModuleShell::Run(CPenwickApp& app) { return m_shell->Run(app); }

void CPWWindowModuleShell::ShowStartFailure(CPenwickApp& app, const icu::UnicodeString& text) {
  if (CPWWindowShell* shell = Shell(app)) shell->ShowStartFailure(app, text);
}
