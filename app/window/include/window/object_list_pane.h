// The object list pane's window: tool bar 260 (type menu, keyword box, date
// filter, outputs, delete) over the report of the pane's logic.
#pragma once
#include <QWidget>

#include <functional>
#include <map>

#include "commands/object_list.h"

class QAction;
class QComboBox;
class QDate;
class QLineEdit;
class QToolBar;
class QToolButton;
namespace xtp {
class ReportControlView;
}

class CPWObjectListPane : public QWidget {
public:
  explicit CPWObjectListPane(QWidget* parent = nullptr);
  ~CPWObjectListPane() override;

  CPWObjectListView& View() { return m_view; }
  xtp::ReportControlView* GetReport() const { return m_report; }
  QToolBar* GetToolBar() const { return m_toolBar; }
  QComboBox* GetKeywordBox() const { return m_keyword; }
  QLineEdit* GetStartDateBox() const { return m_start; }
  QLineEdit* GetEndDateBox() const { return m_end; }
  QComboBox* GetDateModeBox() const { return m_mode; }
  // The tool bar's action of a command (also those of its menus), or null.
  QAction* FindAction(uint32_t id) const;
  // The states of the tool bar's commands from their update handlers.
  void UpdateActions();
  // A calendar button (33634, 33635): the picked day into its box.
  void OnCalendar(uint32_t id);

  // Tests answer in place of the popups: the check menu's command (0: none),
  // the calendar's day (false: none).
  std::function<uint32_t(int itemIndex)> m_chooseCheckCommand;
  std::function<bool(QDate& date)> m_pickDate;

protected:
  // The rows catch up with the changes made while the pane was hidden.
  void showEvent(QShowEvent* event) override;

private:
  QAction* AddCommand(uint32_t id, const QString& text);
  void RefreshToolBar();

  CPWObjectListView m_view;
  xtp::ReportControlView* m_report = nullptr;
  QToolBar* m_toolBar = nullptr;
  QComboBox* m_keyword = nullptr;
  QLineEdit* m_start = nullptr;
  QLineEdit* m_end = nullptr;
  QComboBox* m_mode = nullptr;
  std::map<uint32_t, QAction*> m_actions;
  bool m_refreshing = false;
};
