/*
 * Two stacked arrow buttons step a position through a range. A click first takes over the number
 * shown in the buddy edit, then offers the step to the callback, which cancels it by returning
 * true, and finally moves by one and writes the result back.
 */
#include "mfc/spin_button.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_up = new QToolButton(this);
  m_down = new QToolButton(this);
  m_up->setArrowType(Qt::UpArrow);
  m_down->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {m_up, m_down}) {
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(16, 11);
    layout->addWidget(b);
  }
  connect(m_up, &QToolButton::clicked, this, [this] { Click(true); });
  connect(m_down, &QToolButton::clicked, this, [this] { Click(false); });
}

void CSpinButtonCtrl::SetRange32(int lower, int upper) {
  m_lower = lower;
  m_upper = upper;
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
  lower = m_lower;
  upper = m_upper;
}

void CSpinButtonCtrl::SetPos32(int position) {
  m_pos = std::clamp(position, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
}

void CSpinButtonCtrl::Click(bool up) {
  if (!isEnabled()) return;
  if (m_buddy) {
    bool ok = false;
    const int shown = m_buddy->text().trimmed().toInt(&ok, 10);
    // Text that is not a whole number leaves m_pos as it was.
    if (ok) SetPos32(shown);
  }
  // In a reversed range such as 100 to 0, up moves towards 0 and so subtracts.
  const int towardsUpper = m_upper >= m_lower ? 1 : -1;
  const int delta = up ? towardsUpper : -towardsUpper;
  if (m_onDeltaPos && m_onDeltaPos(m_pos, delta)) return;
  const int before = m_pos;
  SetPos32(m_pos + delta);
  // At a limit the clamp changes nothing, and the text stays untouched.
  if (m_pos != before && m_buddy) m_buddy->setText(QString::number(m_pos));
}
