#include "uicommon/qm_status_bar.h"

#include <QProgressBar>

#include "uicommon/qxm_resource.h"

namespace QXMFCCommon {

QMStatusBar::QMStatusBar(QWidget* parent) : CStatusBar(parent) {}

QMStatusBar::~QMStatusBar() { m_progress.DestroyWindow(); }

bool QMStatusBar::OnCreate() {
  if (!m_progress.GetSafeHwnd()) m_progress.Create(this, false);
  return true;
}

void QMStatusBar::PlaceBar(bool shrink) {
  QProgressBar* bar = m_progress.GetSafeHwnd();
  if (!bar || m_nProgressIndex < 0) return;
  QRect r = GetItemRect(m_nProgressIndex);
  if (shrink && r.height() > 1) r.setHeight(r.height() - 1);
  bar->setGeometry(r);
  bar->raise();
}

void QMStatusBar::SetProgressBarIndex(int index) {
  if (index == -1) return;
  m_nProgressIndex = index;
  PlaceBar(false);
  if (QProgressBar* bar = m_progress.GetSafeHwnd()) bar->update();
  m_progress.SetPos(0);
}

void QMStatusBar::ShowProgressBar(int show) {
  m_progress.ShowWindow(show != 0);
  m_progress.SetPos(1);
}

icu::UnicodeString QMStatusBar::IndicatorText(uint32_t id) const { return qxm_LoadString(id); }

void QMStatusBar::OnSize() { PlaceBar(true); }

QMProgressKeeper::QMProgressKeeper(CProgressCtrl* progress) : m_pProgress(progress) {
  if (!m_pProgress) return;
  m_pProgress->SetPos(1);
  m_pProgress->ShowWindow(true);
}

QMProgressKeeper::~QMProgressKeeper() {
  if (m_pProgress) m_pProgress->ShowWindow(false);
}

}  // namespace QXMFCCommon
