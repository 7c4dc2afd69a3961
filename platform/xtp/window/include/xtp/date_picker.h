// The date picker popup: one month, weeks from Monday, one day chosen, a
// button for today; modal below a control.
#pragma once
#include <QDate>
#include <QFrame>

class QCalendarWidget;

namespace xtp {

class DatePickerPopup : public QFrame {
public:
  DatePickerPopup(QWidget* parent, const QDate& date);
  QCalendarWidget* Calendar() const { return m_calendar; }
  // Runs the popup below the widget: true with the chosen day in date.
  bool Pick(QWidget* below, QDate& date);

private:
  QCalendarWidget* m_calendar = nullptr;
  bool m_chosen = false;
};

}  // namespace xtp
