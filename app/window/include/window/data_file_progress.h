// The progress window of a data file conversion: the converter framework's
// abort check (slot 8 of its callback table) moves the bar and answers 0 once
// the user pressed Cancel. The frame takes no commands meanwhile.
#pragma once
#include <string>

#include "miscfuncs/callbacks.h"
#include "shell/sheet_converter.h"

class CCancelDialog;
class CMainFrame;

class CPWDataFileProgress : public pwshell::SheetConversionProgress {
public:
  explicit CPWDataFileProgress(CMainFrame& frame);
  ~CPWDataFileProgress() override;

  void Begin(const std::string& input) override;
  void End() override;
  bool Cancelled() const override { return m_bCancelled; }

  // The same window while the frame opens a project: the reading's progress
  // (AppContext::loadProgress) between Begin and End, with the dialog's own
  // caption. False once the user pressed Cancel.
  bool OnLoadProgress(uint64_t done, uint64_t total);
  // As the Cancel button: the next check answers that the work stops.
  void Cancel() { m_bCancelled = true; }

  // The window while a conversion runs (null before its first check).
  CCancelDialog* GetDialog() const { return m_dialog; }
  // How many checks the running or last conversion made.
  int GetCheckCount() const { return m_nChecks; }

private:
  static int32_t CheckAbort(int32_t position, int32_t total);
  int32_t Check(int32_t position, int32_t total);
  // Shows the window at the percentage and lets the frame repaint; false once cancelled.
  bool Show(int32_t percent, const icu::UnicodeString& caption);
  void SetFrameInput(bool on);

  CMainFrame& m_frame;
  CCancelDialog* m_dialog = nullptr;
  LwCallbackTable m_previous{};
  bool m_bRunning = false;
  bool m_bCancelled = false;
  int m_nChecks = 0;
};
