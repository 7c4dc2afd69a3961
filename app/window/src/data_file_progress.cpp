/*
 * Shows a cancellable progress dialog over the main frame while a data file is converted or
 * loaded. Begin hooks one slot of the converter's callback table and disables the frame's input;
 * the static CheckAbort then finds the running object through a global and passes the position on
 * to Show. Show moves the bar, pumps messages and remembers a cancel. End restores the table and
 * the frame, and the destructor calls it for a run left open.
 */
#include "window/data_file_progress.h"

#include <QMenuBar>
#include <QMdiArea>
#include <QToolBar>

#include <algorithm>

#include "mfc/win_app.h"
#include "window/main_frame.h"
#include "window/progress_windows.h"
#include "xtp/command_bars.h"

namespace {

// The conversion in course; the framework's callback has no context of its own.
CPWDataFileProgress* g_runningConversion = nullptr;

}  // namespace

CPWDataFileProgress::CPWDataFileProgress(CMainFrame& frame) : m_frame(frame) {}

CPWDataFileProgress::~CPWDataFileProgress() {
  if (m_bRunning) End();
}

void CPWDataFileProgress::Begin(const std::string&) {
  // An open run is ended first, or m_previous would take the hooked table as the one to restore.
  if (m_bRunning) End();
  m_bRunning = true;
  m_bCancelled = false;
  m_nChecks = 0;
  LwGetCallbacks(&m_previous);
  LwCallbackTable table = m_previous;
  table.slot[8] = reinterpret_cast<LwCallback>(&CPWDataFileProgress::CheckAbort);
  LwSetCallbacks(&table);
  g_runningConversion = this;
  SetFrameInput(false);
}

void CPWDataFileProgress::End() {
  if (!m_bRunning) return;
  m_bRunning = false;
  LwSetCallbacks(&m_previous);
  if (g_runningConversion == this) g_runningConversion = nullptr;
  if (m_dialog) m_dialog->DestroyWindow();
  m_dialog = nullptr;
  SetFrameInput(true);
}

int32_t CPWDataFileProgress::CheckAbort(int32_t position, int32_t total) {
  return g_runningConversion ? g_runningConversion->Check(position, total) : 1;
}

int32_t CPWDataFileProgress::Check(int32_t position, int32_t total) {
  const int64_t done = position < 0 ? 0 : position;
  // 64-bit arithmetic keeps done * 100 from overflowing. Position 50 of 200 gives 25; a total of
  // zero gives 0.
  const int32_t percent = total > 0 ? static_cast<int32_t>(std::min<int64_t>(100, done * 100 / total)) : 0;
  return Show(percent, icu::UnicodeString::fromUTF8("データファイルを変換しています...")) ? 1 : 0;
}

bool CPWDataFileProgress::OnLoadProgress(uint64_t done, uint64_t total) {
  const int32_t percent = total > 0 ? static_cast<int32_t>(std::min<uint64_t>(100, done * 100 / total)) : 0;
  return Show(percent, icu::UnicodeString());
}

bool CPWDataFileProgress::Show(int32_t percent, const icu::UnicodeString& caption) {
  ++m_nChecks;
  // A cancel sticks until the next Begin.
  if (m_bCancelled) return false;
  if (!m_dialog) {
    m_dialog = new CCancelDialog(&m_frame);
    m_dialog->Configure(caption, true, false);
    m_dialog->Create();
    m_dialog->GetProgress().SetRange32(0, 100);
  }
  m_dialog->GetProgress().SetPos(percent);
  mfcwin::PumpWaitingMessages();
  if (m_dialog && m_dialog->IsCancelled()) m_bCancelled = true;
  return !m_bCancelled;
}

// The frame takes no commands while the converter runs: it is not reentrant.
void CPWDataFileProgress::SetFrameInput(bool on) {
  if (QMenuBar* bar = m_frame.menuBar()) bar->setEnabled(on);
  if (QMdiArea* area = m_frame.GetMdiClient()) area->setEnabled(on);
  for (QToolBar* bar : m_frame.GetCommandBars().GetToolBars()) bar->setEnabled(on);
}
