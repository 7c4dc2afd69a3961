#include "xtp/report_view.h"

#include <QAbstractItemModel>
#include <QBrush>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPalette>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <string>
#include <vector>

namespace xtp {

namespace {

QString ToQ(const icu::UnicodeString& s) {
  return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// Sort keys: numbers, check states and moments as numbers, texts as texts.
QVariant SortKey(const CXTPReportRecordItem* item) {
  if (!item) return {};
  if (item->HasCheckbox()) return item->IsChecked() ? 1 : 0;
  if (auto* n = dynamic_cast<const CXTPReportRecordItemNumber*>(item)) return n->GetValue();
  if (auto* d = dynamic_cast<const CXTPReportRecordItemDateTime*>(item)) return qlonglong(d->GetValue());
  return ToQ(item->GetCaption());
}

}  // namespace

// The control's rows as a two-level tree: a group's index carries no
// internal id, a record's carries its group's number plus one.
class ReportItemModel : public QAbstractItemModel {
public:
  explicit ReportItemModel(CXTPReportControl& control) : m_control(control) {}

  void Reload() {
    beginResetModel();
    m_groups.clear();
    const auto& rows = m_control.GetRows();
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].IsGroupRow() || m_groups.empty()) m_groups.push_back(Group{rows[i].IsGroupRow() ? int(i) : -1, {}});
      if (!rows[i].IsGroupRow()) m_groups.back().children.push_back(int(i));
    }
    endResetModel();
  }

  int ControlRow(const QModelIndex& index) const {
    if (!index.isValid()) return -1;
    if (index.internalId() == 0) return m_groups[size_t(index.row())].row;
    return m_groups[size_t(index.internalId() - 1)].children[size_t(index.row())];
  }
  QModelIndex IndexOfRow(int row, int column) const {
    for (size_t g = 0; g < m_groups.size(); ++g) {
      if (m_groups[g].row == row) return createIndex(int(g), column, quintptr(0));
      const auto& c = m_groups[g].children;
      for (size_t k = 0; k < c.size(); ++k)
        if (c[k] == row) {
          if (m_groups[g].row < 0) return createIndex(int(k), column, quintptr(0));
          return createIndex(int(k), column, quintptr(g + 1));
        }
    }
    return {};
  }
  bool Flat() const { return m_groups.size() == 1 && m_groups[0].row < 0; }

  QModelIndex index(int row, int column, const QModelIndex& parent) const override {
    if (row < 0 || column < 0 || column >= columnCount({})) return {};
    if (!parent.isValid()) {
      if (Flat()) return row < int(m_groups[0].children.size()) ? createIndex(row, column, quintptr(0)) : QModelIndex();
      return row < int(m_groups.size()) ? createIndex(row, column, quintptr(0)) : QModelIndex();
    }
    if (Flat() || parent.internalId() != 0) return {};
    const auto& c = m_groups[size_t(parent.row())].children;
    return row < int(c.size()) ? createIndex(row, column, quintptr(parent.row() + 1)) : QModelIndex();
  }
  QModelIndex parent(const QModelIndex& index) const override {
    if (!index.isValid() || index.internalId() == 0) return {};
    return createIndex(int(index.internalId() - 1), 0, quintptr(0));
  }
  int rowCount(const QModelIndex& parent) const override {
    if (!parent.isValid()) return Flat() ? int(m_groups[0].children.size()) : int(m_groups.size());
    if (Flat() || parent.internalId() != 0 || parent.column() != 0) return 0;
    return int(m_groups[size_t(parent.row())].children.size());
  }
  int columnCount(const QModelIndex&) const override { return int(m_control.GetColumns().size()); }

  int Row(const QModelIndex& index) const {
    if (Flat()) return m_groups[0].children[size_t(index.row())];
    return ControlRow(index);
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const int r = Row(index);
    const CXTPReportRow& row = m_control.GetRows()[size_t(r)];
    const CXTPReportColumn& column = m_control.GetColumns()[size_t(index.column())];
    if (row.IsGroupRow()) {
      const CXTPReportColumn* g = m_control.FindColumn(m_control.GetGroupColumn());
      const CXTPReportRecordItem* item = row.groupRecord->GetItem(m_control.GetGroupColumn());
      if (role == Qt::DisplayRole && index.column() == 0 && g && item)
        return ToQ(g->caption) + QStringLiteral(": ") + ToQ(item->GetCaption());
      if (role == Qt::BackgroundRole) return QPalette().alternateBase();
      if (role == Qt::UserRole) return SortKey(item);
      return {};
    }
    const CXTPReportRecordItem* item = row.record->GetItem(column.itemIndex);
    if (!item) return {};
    switch (role) {
      case Qt::DisplayRole:
        return item->HasCheckbox() ? QVariant() : QVariant(ToQ(item->GetCaption()));
      case Qt::CheckStateRole:
        if (!item->HasCheckbox()) return {};
        return item->IsChecked() ? Qt::Checked : Qt::Unchecked;
      case Qt::UserRole:
        return SortKey(item);
      default:
        return {};
    }
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    const CXTPReportRow& row = m_control.GetRows()[size_t(Row(index))];
    if (row.IsGroupRow()) return Qt::ItemIsEnabled;
    const CXTPReportRecordItem* item = row.record->GetItem(m_control.GetColumns()[size_t(index.column())].itemIndex);
    Qt::ItemFlags f = Qt::ItemIsSelectable;
    if (!item || !item->HasCheckbox() || item->IsEditable()) f |= Qt::ItemIsEnabled;
    return f;
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return ToQ(m_control.GetColumns()[size_t(section)].caption);
  }

private:
  struct Group {
    int row;
    std::vector<int> children;
  };
  CXTPReportControl& m_control;
  std::vector<Group> m_groups;
};

ReportControlView::ReportControlView(CXTPReportControl& control, QWidget* parent)
    : QTreeView(parent), m_control(control) {
  m_model = new ReportItemModel(control);
  m_sort = new QSortFilterProxyModel(this);
  m_sort->setSourceModel(m_model);
  m_sort->setSortRole(Qt::UserRole);
  m_sort->setDynamicSortFilter(false);
  setModel(m_sort);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setRootIsDecorated(true);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(-1, Qt::AscendingOrder);
  connect(header(), &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
    if (section >= 0) m_sort->sort(section, order);
  });
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SelectionToControl(); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    const QModelIndex index = indexAt(pos);
    if (index.isValid() && onRightClick) onRightClick(RowOf(index), ItemOf(index), viewport()->mapToGlobal(pos));
  });
  m_control.onChanged = [this] { Rebuild(); };
  Rebuild();
}

ReportControlView::~ReportControlView() {
  m_control.onChanged = nullptr;
  setModel(nullptr);
  delete m_model;
}

void ReportControlView::Rebuild() {
  m_syncing = true;
  const int columns = int(m_control.GetColumns().size());
  m_model->Reload();
  // No column is narrower than its title at the header's font.
  for (int c = 0; c < columns; ++c) {
    const CXTPReportColumn& column = m_control.GetColumns()[size_t(c)];
    setColumnWidth(c, std::max(column.width, header()->sectionSizeHint(c)));
    setColumnHidden(c, !column.visible);
  }
  expandAll();
  // A group's heading spans its row; sized columns follow their texts.
  if (!m_model->Flat())
    for (int r = 0; r < m_sort->rowCount(); ++r) setFirstColumnSpanned(r, QModelIndex(), true);
  for (int c = 0; c < columns; ++c)
    if (m_control.GetColumns()[size_t(c)].autoSize && !m_control.GetRows().empty())
      setColumnWidth(c, std::max({m_control.GetColumns()[size_t(c)].width, sizeHintForColumn(c), header()->sectionSizeHint(c)}));
  // The control's selection and focus, as it keeps them.
  QItemSelection selection;
  for (int row : m_control.GetSelectedRows()) {
    const QModelIndex first = IndexOf(row, m_control.GetColumns().empty() ? 0 : m_control.GetColumns()[0].itemIndex);
    if (first.isValid()) selection.select(first, first.siblingAtColumn(columns - 1));
  }
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  const int focused = m_control.GetFocusedRow();
  if (focused >= 0) {
    const QModelIndex index = IndexOf(focused, m_control.GetColumns()[0].itemIndex);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
  }
  viewport()->update();
  m_syncing = false;
}

QModelIndex ReportControlView::IndexOf(int row, int itemIndex) const {
  int column = -1;
  for (size_t c = 0; c < m_control.GetColumns().size(); ++c)
    if (m_control.GetColumns()[c].itemIndex == itemIndex) column = int(c);
  if (column < 0) return {};
  return m_sort->mapFromSource(m_model->IndexOfRow(row, column));
}

int ReportControlView::RowOf(const QModelIndex& index) const {
  const QModelIndex source = m_sort->mapToSource(index);
  return source.isValid() ? m_model->Row(source) : -1;
}

int ReportControlView::ItemOf(const QModelIndex& index) const {
  if (!index.isValid() || index.column() >= int(m_control.GetColumns().size())) return -1;
  return m_control.GetColumns()[size_t(index.column())].itemIndex;
}

void ReportControlView::SelectionToControl() {
  if (m_syncing) return;
  // The selected rows from the top of the view down.
  std::vector<int> rows;
  const QModelIndexList picked = selectionModel()->selectedRows();
  std::vector<std::pair<int, int>> ordered;
  for (const QModelIndex& i : picked) {
    const int row = RowOf(i);
    int position = visualRect(i).top() + verticalOffset();
    ordered.push_back({position, row});
  }
  std::sort(ordered.begin(), ordered.end());
  for (const auto& [position, row] : ordered) rows.push_back(row);
  m_control.SetSelectedRows(rows);
  m_control.SetFocusedRow(RowOf(currentIndex()));
  if (m_control.HasFocus() && m_control.onNotify) m_control.onNotify(CXTPReportControl::kNotifySelChanged, -1, -1);
}

void ReportControlView::focusInEvent(QFocusEvent* event) {
  m_control.SetFocus(true);
  QTreeView::focusInEvent(event);
}

void ReportControlView::focusOutEvent(QFocusEvent* event) {
  m_control.SetFocus(false);
  QTreeView::focusOutEvent(event);
}

void ReportControlView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index.isValid()) {
    setFocus(Qt::MouseFocusReason);
    m_control.SetFocus(true);
    const int row = RowOf(index);
    const int item = ItemOf(index);
    const CXTPReportRecord* record = row >= 0 ? m_control.GetRows()[size_t(row)].record : nullptr;
    const CXTPReportRecordItem* cell = record ? record->GetItem(item) : nullptr;
    // A check cell is clicked, not selected.
    if (cell && cell->HasCheckbox()) {
      m_control.ClickItem(row, item);
      viewport()->update();
      return;
    }
    QTreeView::mousePressEvent(event);
    m_control.ClickItem(row, item);
    return;
  }
  QTreeView::mousePressEvent(event);
}

}  // namespace xtp
