// The program's window side, opened from its module (window/window_shell.h) the first time a run
// needs it: starting the window mode, or a message box about a refused start.
#pragma once
#include <memory>
#include <string>

#include "shell/penwick_app.h"

class CPWWindowModuleShell : public CPWWindowShell {
public:
  explicit CPWWindowModuleShell(std::string programName);
  ~CPWWindowModuleShell() override;

  // Without the module the window mode ends as without a window side (kExitWindowMode), the
  // loader's reason on the error stream.
  bool Start(CPenwickApp& app, int& status) override;
  int Run(CPenwickApp& app) override;
  void ShowStartFailure(CPenwickApp& app, const icu::UnicodeString& text) override;

private:
  // The module's shell; null when the module or its entry cannot be opened (said once on the
  // error stream). The module stays open to the end of the process.
  CPWWindowShell* Shell(CPenwickApp& app);

  std::string m_programName;
  std::unique_ptr<CPWWindowShell> m_shell;
  bool m_opened = false;
};
