#include "xtp/date_picker.h"

#include <QCalendarWidget>
#include <QEventLoop>
#include <QPushButton>
#include <QVBoxLayout>

namespace xtp {

DatePickerPopup::DatePickerPopup(QWidget* parent, const QDate& date) : QFrame(parent, Qt::Popup) {
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  m_calendar = new QCalendarWidget(this);
  m_calendar->setFirstDayOfWeek(Qt::Monday);
  m_calendar->setSelectionMode(QCalendarWidget::SingleSelection);
  m_calendar->setGridVisible(false);
  m_calendar->setSelectedDate(date.isValid() ? date : QDate::currentDate());
  m_calendar->setCurrentPage(m_calendar->selectedDate().year(), m_calendar->selectedDate().month());
  layout->addWidget(m_calendar);
  auto* today = new QPushButton(QStringLiteral("今日"), this);
  layout->addWidget(today);
  connect(m_calendar, &QCalendarWidget::clicked, this, [this] {
    m_chosen = true;
    close();
  });
  connect(m_calendar, &QCalendarWidget::activated, this, [this] {
    m_chosen = true;
    close();
  });
  connect(today, &QPushButton::clicked, this, [this] {
    m_calendar->setSelectedDate(QDate::currentDate());
    m_chosen = true;
    close();
  });
}

bool DatePickerPopup::Pick(QWidget* below, QDate& date) {
  if (below) move(below->mapToGlobal(QPoint(0, below->height())));
  adjustSize();
  m_chosen = false;
  QEventLoop loop;
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  setAttribute(Qt::WA_DeleteOnClose, false);
  show();
  // A popup closes on any click outside it.
  while (isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
  if (m_chosen) date = m_calendar->selectedDate();
  return m_chosen;
}

}  // namespace xtp
