#include "window_module.h"

#include <dlfcn.h>

#include "foundation/resource_strings.h"
#include "fpbase/module_folder.h"
#include "shell/command_line.h"
#include "window/window_shell.h"

CPWWindowModuleShell::CPWWindowModuleShell(std::string programName) : m_programName(std::move(programName)) {}

CPWWindowModuleShell::~CPWWindowModuleShell() = default;

CPWWindowShell* CPWWindowModuleShell::Shell(CPenwickApp& app) {
  if (m_opened) return m_shell.get();
  m_opened = true;
  // By its full path only: a bare name would be looked for along the run paths and
  // LD_LIBRARY_PATH, where an empty entry is the working folder.
  const std::string folder = fpbase::ProgramModuleFolder();
  const std::string file = folder + kWindowModuleFileName;
  std::string reason = "not a full path";
  if (!folder.empty() && folder[0] == '/') {
    if (void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      using Entry = decltype(&FormpenWindowShell);
      if (auto entry = reinterpret_cast<Entry>(::dlsym(module, kWindowShellEntry))) {
        m_shell.reset(entry(m_programName.c_str()));
        return m_shell.get();
      }
    }
    const char* error = ::dlerror();
    reason = error ? error : "no window shell";
    // The loader's text leads with the path, said once already.
    if (reason.starts_with(file + ": ")) reason.erase(0, file.size() + 2);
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
