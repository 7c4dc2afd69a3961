// The main window's status bar with a progress bar over one of its panes,
// the scope that shows a progress control for an operation, and the
// progress reporter over a control.
#pragma once
#include "mfc/progress_ctrl.h"
#include "mfc/status_bar.h"
#include "uicommon/qm_progress.h"

namespace QXMFCCommon {

class QMStatusBar : public CStatusBar {
public:
  explicit QMStatusBar(QWidget* parent = nullptr);
  ~QMStatusBar() override;

  // Makes the (hidden) progress bar; call once the bar is the frame's.
  bool OnCreate();
  // Moves the bar over the pane (and keeps it there on every resize);
  // -1 changes nothing.
  void SetProgressBarIndex(int index);
  int GetProgressBarIndex() const { return m_nProgressIndex; }
  // Shows or hides the bar; its position is 1 afterwards either way.
  void ShowProgressBar(int show);
  CProgressCtrl* GetProgressCtrl() { return &m_progress; }

  void SetRange(int16_t lower, int16_t upper) { m_progress.SetRange(lower, upper); }
  void SetRange32(int32_t lower, int32_t upper) { m_progress.SetRange32(lower, upper); }
  void GetRange(int32_t& lower, int32_t& upper) const { m_progress.GetRange(lower, upper); }
  int GetPos() const { return m_progress.GetPos(); }
  int SetPos(int pos) { return m_progress.SetPos(pos); }
  int OffsetPos(int step) { return m_progress.OffsetPos(step); }
  int SetStep(int step) { return m_progress.SetStep(step); }
  int StepIt() { return m_progress.StepIt(); }

protected:
  // The pane's sizing text from the resource table (qxm_LoadString).
  icu::UnicodeString IndicatorText(uint32_t id) const override;
  void OnSize() override;

private:
  void PlaceBar(bool shrink);

  CProgressCtrl m_progress;
  int m_nProgressIndex = -1;
};

// Shows the control (at position 1) for its own lifetime.
class QMProgressKeeper {
public:
  explicit QMProgressKeeper(CProgressCtrl* progress);
  ~QMProgressKeeper();
  QMProgressKeeper(const QMProgressKeeper&) = default;
  QMProgressKeeper& operator=(const QMProgressKeeper&) = default;

private:
  CProgressCtrl* m_pProgress;
};

class QMProgressCtrl : public QMProgressBase {
public:
  explicit QMProgressCtrl(CProgressCtrl* progress) : m_pProgress(progress) {}
  QMProgressCtrl(const QMProgressCtrl&) = default;
  QMProgressCtrl& operator=(const QMProgressCtrl&) = default;
  // Advances the control; answers its position before.
  int OffsetPos(int step) override { return m_pProgress ? m_pProgress->OffsetPos(step) : 0; }

private:
  CProgressCtrl* m_pProgress;
};

}  // namespace QXMFCCommon
