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

  // Without a display the window mode ends with the no-display status before the module is
  // opened; a module that cannot be used ends it with kExitWindowMode, said on the error stream
  // and, where there is a display, in a message window of the program's own.
  bool Start(CPenwickApp& app, int& status) override;
  int Run(CPenwickApp& app) override;
  void ShowStartFailure(CPenwickApp& app, const icu::UnicodeString& text) override;

private:
  // The module's shell; null when the module or its entry cannot be used (said once on the
  // error stream; m_failure has it as a message window shows it). The module stays open to the
  // end of the process.
  CPWWindowShell* Shell(CPenwickApp& app);

  std::string m_programName;
  std::unique_ptr<CPWWindowShell> m_shell;
  icu::UnicodeString m_failure;
  bool m_opened = false;
};
