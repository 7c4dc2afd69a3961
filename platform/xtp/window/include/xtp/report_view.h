// The report control's window: a tree view of the control's rows (group
// headings at the top level, their records below), sortable by a click on a
// column heading through a sort model, with several rows selectable. Clicks,
// right clicks and selection changes go back to the control.
#pragma once
#include <QTreeView>

#include <functional>

#include "xtp/report_control.h"

class QSortFilterProxyModel;

namespace xtp {

class ReportItemModel;

class ReportControlView : public QTreeView {
public:
  // The control is not owned and must outlive the view.
  explicit ReportControlView(CXTPReportControl& control, QWidget* parent = nullptr);
  ~ReportControlView() override;

  CXTPReportControl& Control() { return m_control; }
  // The view index of a control row and cell, and back (-1: none).
  QModelIndex IndexOf(int row, int itemIndex) const;
  int RowOf(const QModelIndex& index) const;
  int ItemOf(const QModelIndex& index) const;
  QSortFilterProxyModel* SortModel() const { return m_sort; }

  // A right click on a cell: row, item and the screen position.
  std::function<void(int row, int itemIndex, const QPoint& screen)> onRightClick;

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  void Rebuild();
  void SelectionToControl();

  CXTPReportControl& m_control;
  ReportItemModel* m_model = nullptr;
  QSortFilterProxyModel* m_sort = nullptr;
  bool m_syncing = false;
};

}  // namespace xtp
