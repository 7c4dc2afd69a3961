/*
 * Keeps a range, a position and a step, and mirrors the first two into a QProgressBar. Changes of
 * range or position end in Sync, which does nothing without a bar, so values can be set before
 * Create and outlive DestroyWindow. The limits may come reversed; clamping and Sync sort them.
 */
#include "mfc/progress_ctrl.h"

#include <QProgressBar>

#include <algorithm>

CProgressCtrl::~CProgressCtrl() { DestroyWindow(); }

bool CProgressCtrl::Create(QWidget* parent, bool visible) {
  DestroyWindow();
  m_bar = new QProgressBar(parent);
  m_bar->setTextVisible(false);
  m_bar->setVisible(visible);
  Sync();
  return true;
}

void CProgressCtrl::DestroyWindow() {
  delete m_bar;
  m_bar = nullptr;
}

void CProgressCtrl::SetRange32(int32_t lower, int32_t upper) {
  m_lower = lower;
  m_upper = upper;
  m_pos = std::clamp(m_pos, std::min(lower, upper), std::max(lower, upper));
  Sync();
}

void CProgressCtrl::GetRange(int32_t& lower, int32_t& upper) const {
  lower = m_lower;
  upper = m_upper;
}

int32_t CProgressCtrl::SetPos(int32_t pos) {
  const int32_t before = m_pos;
  m_pos = std::clamp(pos, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
  Sync();
  return before;
}

int32_t CProgressCtrl::OffsetPos(int32_t step) {
  // Added in 64 bits, so a large step cannot overflow before it is clamped.
  const int64_t target = int64_t(m_pos) + step;
  return SetPos(static_cast<int32_t>(std::clamp<int64_t>(target, INT32_MIN, INT32_MAX)));
}

int32_t CProgressCtrl::SetStep(int32_t step) {
  const int32_t before = m_step;
  m_step = step;
  return before;
}

int32_t CProgressCtrl::StepIt() {
  const int32_t before = m_pos;
  int64_t next = int64_t(m_pos) + m_step;
  const int64_t span = int64_t(m_upper) - m_lower;
  // Steps past the end wrap: in 0 to 100, 95 plus 10 gives 5, while landing exactly on 100 stays
  // there.
  if (span > 0 && next > m_upper) next = m_lower + (next - m_upper) % span;
  if (span > 0 && next < m_lower) next = m_upper - (m_lower - next) % span;
  m_pos = static_cast<int32_t>(std::clamp<int64_t>(next, std::min(m_lower, m_upper), std::max(m_lower, m_upper)));
  Sync();
  return before;
}

void CProgressCtrl::ShowWindow(bool show) {
  if (m_bar) m_bar->setVisible(show);
}

bool CProgressCtrl::IsWindowVisible() const { return m_bar && m_bar->isVisible(); }

void CProgressCtrl::Sync() {
  if (!m_bar) return;
  m_bar->setRange(std::min(m_lower, m_upper), std::max(m_lower, m_upper));
  m_bar->setValue(m_pos);
}
