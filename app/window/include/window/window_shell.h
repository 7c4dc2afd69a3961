// The window mode of the program: the QApplication (made only here, given
// just the program's name), the main frame, the file of the command line,
// then the message loop until the frame closes.
#pragma once
#include <memory>
#include <string>

#include "shell/penwick_app.h"

class QApplication;

class CPWQtWindowShell : public CPWWindowShell {
public:
  explicit CPWQtWindowShell(std::string programName);
  ~CPWQtWindowShell() override;

  bool Start(CPenwickApp& app, int& status) override;
  int Run(CPenwickApp& app) override;
  // A message box over no window; nothing without a display.
  void ShowStartFailure(CPenwickApp& app, const icu::UnicodeString& text) override;

private:
  std::string m_programName;
  std::unique_ptr<QApplication> m_application;
};

// The window side is a module of its own (kWindowModuleFileName in the program's module folder),
// which the program opens only for a run that opens a window: a batch run maps neither the window
// toolkit nor what only the window calls. The module answers a new window shell by this entry.
inline constexpr char kWindowModuleFileName[] = "FormpenWindow.so";
inline constexpr char kWindowShellEntry[] = "FormpenWindowShell";
extern "C" CPWWindowShell* FormpenWindowShell(const char* programName);
