/*
 * Lets the user choose the sheet and row range that a document takes from its data source.
 * SetDataSource makes one tab per sheet, each a read-only table over the source's own rows; the
 * spin boxes hold the range, and Apply writes the choice back with an undo step. Tabs and GetSheet
 * count sheets from 0, while the current sheet and the row range calls count from 1, hence the
 * many shifts by one. The flags m_removingPages, m_settingRows and m_changedByProgram let the
 * signal handlers tell the program's changes from the user's. The window is modeless and is
 * hidden, not closed.
 */
#include "window/data_source_dlg.h"
#include "window/context_help.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

#include "commands/data_view_link.h"
#include "document/penwick_doc.h"
#include "document/undo_object.h"
#include "foundation/resource_strings.h"
#include "shell/penwick_app.h"
#include "view/qt_text.h"

using pwwindow::FromQString;
using pwwindow::ToQString;

namespace {

const char16_t kSheetPlacementEntry[] = u"WindowPlacement";

// The grid's fixed row and column.
const QColor kDsHeaderColour(0xB6, 0xCA, 0xEA);

}  // namespace

// The widest row gives the column count. It is measured once here, so a source whose rows change
// needs a new model.
CPWDsSheetModel::CPWDsSheetModel(const CPWDataSource* source, int32_t sheetIndex, QObject* parent)
    : QAbstractTableModel(parent), m_source(source), m_sheetIndex(sheetIndex) {
  if (const CPWDsSheet* sheet = Sheet())
    for (const auto& row : sheet->m_rows) m_columns = std::max(m_columns, static_cast<int>(row->size()));
}

// Looked up afresh on each call. Null stands for a missing source or an index outside its sheets,
// and rowCount and data then report nothing.
const CPWDsSheet* CPWDsSheetModel::Sheet() const {
  if (!m_source || m_sheetIndex < 0 || m_sheetIndex >= m_source->GetSheetCount()) return nullptr;
  return m_source->m_sheets[m_sheetIndex].get();
}

int CPWDsSheetModel::rowCount(const QModelIndex& parent) const {
  const CPWDsSheet* sheet = Sheet();
  // A valid parent is a cell, and cells of a table have no children, so Qt must be told 0 there.
  return parent.isValid() || !sheet ? 0 : sheet->GetRowCount();
}

int CPWDsSheetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns; }

QVariant CPWDsSheetModel::data(const QModelIndex& index, int role) const {
  const CPWDsSheet* sheet = Sheet();
  if (!sheet || !index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  const CPWDsRow* row = sheet->GetRow(index.row());
  // Rows may be shorter than the widest one; the places past their end show empty text.
  if (!row || index.column() >= static_cast<int>(row->size())) return QString();
  return ToQString((*row)[index.column()]);
}

QVariant CPWDsSheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role == Qt::BackgroundRole) return kDsHeaderColour;
  if (role != Qt::DisplayRole) return {};
  return orientation == Qt::Vertical ? QVariant(QString::number(section + 1)) : QVariant(ColumnLabel(section));
}

QString CPWDsSheetModel::ColumnLabel(int column) {
  QString label;
  // Letters count without a zero digit, hence the n - 1 in both places. Column 25 starts at n = 26
  // and gives "Z"; column 27 starts at 28, gives "B", goes on with n = 1 and ends as "AB".
  for (int n = column + 1; n > 0; n = (n - 1) / 26) label.prepend(QChar(u'A' + (n - 1) % 26));
  return label;
}

CPWDataSourceDlg::CPWDataSourceDlg(QWidget* parent, CPenwickApp* app) : QDialog(parent), m_app(app) {
  setObjectName("FormpenDataSource");
  setModal(false);
  setWindowTitle(QString::fromUtf8("データソース"));
  pwwindow::InstallContextHelp(this, [] { return 192; });
  auto* prompt = new QLabel(QString::fromUtf8("データとして使用するシートを選択してください"), this);
  m_tabs = new QTabWidget(this);
  m_tabs->setUsesScrollButtons(true);
  auto* startLabel = new QLabel(QString::fromUtf8("開始行(&S):"), this);
  m_start = new QSpinBox(this);
  startLabel->setBuddy(m_start);
  auto* endLabel = new QLabel(QString::fromUtf8("終了行(&E):"), this);
  m_end = new QSpinBox(this);
  endLabel->setBuddy(m_end);
  for (QSpinBox* box : {m_start, m_end}) {
    // Only a placeholder range: SetDataSource and OnPageActivated widen it to the sheet's row
    // count.
    box->setRange(1, 1);
    box->setMinimumWidth(80);
  }
  auto* ok = new QPushButton(QString::fromUtf8("OK"), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QString::fromUtf8("キャンセル"), this);
  m_apply = new QPushButton(QString::fromUtf8("適用(&A)"), this);
  // Dialog buttons are auto-default in Qt and would take the Enter key while focused; without it
  // Enter stays with OK.
  for (QPushButton* b : {cancel, m_apply}) b->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt);
  layout->addWidget(m_tabs, 1);
  auto* lower = new QHBoxLayout;
  lower->addWidget(startLabel);
  lower->addWidget(m_start);
  lower->addSpacing(8);
  lower->addWidget(endLabel);
  lower->addWidget(m_end);
  lower->addStretch();
  lower->addWidget(ok);
  lower->addWidget(cancel);
  lower->addWidget(m_apply);
  layout->addLayout(lower);
  resize(720, 430);

  // The start row stays within 1..end, the end row within start..row count.
  connect(m_start, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
    if (m_settingRows) return;
    // A start past the end is pulled back to the end: with 3 to 10 shown, entering 12 as the start
    // gives 10 to 10. SetRows raises m_settingRows, so this handler does not run again for its own
    // correction.
    if (v > m_end->value()) SetRows(m_end->value(), m_end->value());
    m_apply->setEnabled(true);
    m_userChoice = true;
  });
  connect(m_end, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
    if (m_settingRows) return;
    if (v < m_start->value()) SetRows(m_start->value(), m_start->value());
    m_apply->setEnabled(true);
    m_userChoice = true;
  });
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { OnPageActivated(index); });
  connect(ok, &QPushButton::clicked, this, &CPWDataSourceDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CPWDataSourceDlg::reject);
  connect(m_apply, &QPushButton::clicked, this, [this] { Apply(); });
  // False when no placement was stored or it could not be restored; the first showEvent then
  // centres the window.
  m_placed = RestorePlacement();
}

int32_t CPWDataSourceDlg::GetPageCount() const { return m_tabs->count(); }

bool CPWDataSourceDlg::HasPage(int32_t sheetIndex) const { return sheetIndex >= 0 && sheetIndex < m_tabs->count(); }

int CPWDataSourceDlg::GetActivePageIndex() const { return m_tabs->count() ? m_tabs->currentIndex() : -1; }

QTableView* CPWDataSourceDlg::Grid(int page) const {
  // The cast holds because SetDataSource, which adds the tabs, puts a QTableView in each.
  return page >= 0 && page < m_tabs->count() ? static_cast<QTableView*>(m_tabs->widget(page)) : nullptr;
}

void CPWDataSourceDlg::ClearPages() {
  // Removing the current tab emits currentChanged, which OnPageActivated must not take for a
  // user's choice. removeTab does not delete the page, so that is done by hand; the model goes
  // with its grid, which is its parent.
  m_removingPages = true;
  while (m_tabs->count()) {
    QWidget* page = m_tabs->widget(0);
    m_tabs->removeTab(0);
    delete page;
  }
  m_removingPages = false;
}

void CPWDataSourceDlg::SetRows(int start, int end) {
  // setValue emits valueChanged, and the flag keeps that from enabling Apply. The spin boxes clamp
  // to their range, so the range must be set before this is called.
  m_settingRows = true;
  m_start->setValue(start);
  m_end->setValue(end);
  m_settingRows = false;
}

// The source is kept as a plain pointer that the page models read directly, so it must stay alive
// while its pages are shown. With pending set, Cancel takes the newly loaded source back instead
// of only hiding the window.
void CPWDataSourceDlg::SetDataSource(CPWDataSource* source, bool pending) {
  m_pending = pending;
  m_userChoice = false;
  m_source = source;
  CPenwickDoc* doc = activeDocument ? activeDocument() : nullptr;
  QString name;
  if (doc) {
    // The file's name after its last folder separator.
    const QString path = ToQString(doc->m_dataSourcePath);
    // Either kind of separator may occur, so the later one counts: "C:\data/list.csv" gives
    // "list.csv". Without a separator both searches give -1 and the whole path is the name.
    const int slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    name = slash > 0 ? path.mid(slash + 1) : path;
  }
  QString title = ToQString(FormpenLoadString(22522));
  title.replace("%s", name);
  setWindowTitle(title);
  ClearPages();
  if (source && source->GetSheetCount() > 0) {
    // Adding the first tab and choosing the current one both emit currentChanged. The handler is
    // kept quiet, and its work on the ranges and rows is done below instead.
    m_removingPages = true;
    for (int32_t i = 0; i < source->GetSheetCount(); ++i) {
      const CPWDsSheet* sheet = source->GetSheet(i);
      auto* grid = new QTableView;
      grid->setObjectName(QString("FormpenDataGrid%1").arg(3001 + i));
      grid->setModel(new CPWDsSheetModel(source, i, grid));
      grid->setSelectionMode(QAbstractItemView::SingleSelection);
      grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
      grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
      // Fixed section sizes keep a large sheet quick to show.
      grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
      grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
      connect(grid, &QTableView::clicked, this, [this, i](const QModelIndex& index) { OnGridClicked(i, index); });
      QString tab = sheet && !sheet->m_name.isEmpty() ? ToQString(sheet->m_name) : QString("Sheet-%1").arg(i + 1);
      m_tabs->addTab(grid, tab);
    }
    // The stored number counts from 1 and may not fit the sheets: with three sheets, 0 opens the
    // first page and 9 the third.
    const int32_t current = std::clamp(source->GetCurrentSheet() - 1, 0, source->GetSheetCount() - 1);
    m_tabs->setCurrentIndex(current);
    m_removingPages = false;
    // An empty sheet still gets the range 1 to 1, since the spin boxes need a valid one.
    const int rows = std::max(1, source->GetSheet(current)->GetRowCount());
    // Narrowing a range can change a spin box's value and emit valueChanged, so this needs the
    // flag as well.
    m_settingRows = true;
    m_start->setRange(1, rows);
    m_end->setRange(1, rows);
    m_settingRows = false;
    SetRows(source->GetRowStart(current + 1), source->GetRowEnd(current + 1));
    m_tabs->show();
  } else {
    m_tabs->hide();
  }
}

// Runs for tab changes by the user and by ActivatePageByProgram. It loads the sheet's stored
// range, so rows typed for the page just left and not applied are dropped.
void CPWDataSourceDlg::OnPageActivated(int index) {
  if (m_removingPages || !m_source || index < 0 || index >= m_source->GetSheetCount()) return;
  m_apply->setEnabled(true);
  // The program's own change is skipped once; the user's next one counts.
  if (!m_changedByProgram) m_userChoice = true;
  m_changedByProgram = false;
  const int rows = std::max(1, m_source->GetSheet(index)->GetRowCount());
  m_settingRows = true;
  m_start->setRange(1, rows);
  m_end->setRange(1, rows);
  m_settingRows = false;
  SetRows(m_source->GetRowStart(index + 1), m_source->GetRowEnd(index + 1));
}

void CPWDataSourceDlg::ActivatePageByProgram(int32_t sheetIndex) {
  // The current page must be turned away here: no signal would follow to clear m_changedByProgram,
  // and the user's next tab change would then not count.
  if (sheetIndex < 0 || sheetIndex >= m_tabs->count() || sheetIndex == m_tabs->currentIndex()) return;
  m_changedByProgram = true;
  m_tabs->setCurrentIndex(sheetIndex);
}

void CPWDataSourceDlg::SelectSheetPage(int32_t sheetIndex) {
  if (!HasPage(sheetIndex)) return;
  // A page change brings the rows along through OnPageActivated; on the page already shown no
  // signal comes, so they are refreshed directly.
  if (sheetIndex != m_tabs->currentIndex()) ActivatePageByProgram(sheetIndex);
  else ShowSheetRows(sheetIndex);
}

void CPWDataSourceDlg::ShowSheetRows(int32_t sheetIndex) {
  if (!m_source || !HasPage(sheetIndex) || sheetIndex != m_tabs->currentIndex() ||
      sheetIndex >= m_source->GetSheetCount())
    return;
  SetRows(m_source->GetRowStart(sheetIndex + 1), m_source->GetRowEnd(sheetIndex + 1));
}

void CPWDataSourceDlg::EnableApply(bool enable) { m_apply->setEnabled(enable); }

void CPWDataSourceDlg::Show(bool show) {
  if (show) {
    QDialog::show();
    raise();
  } else {
    hide();
  }
}

// Takes row and column counted from 1. A cell outside the sheet gives an invalid index and leaves
// the selection as it was.
void CPWDataSourceDlg::SelectCell(int row, int column) {
  QTableView* grid = Grid(GetActivePageIndex());
  if (!grid || row < 1 || column < 1) return;
  const QModelIndex index = grid->model()->index(row - 1, column - 1);
  if (!index.isValid()) return;
  grid->setCurrentIndex(index);
  grid->scrollTo(index);
}

void CPWDataSourceDlg::ShowDataCell(int32_t sheet, int32_t gridRow, int32_t gridColumn) {
  if (!HasPage(sheet)) return;
  if (m_tabs->currentIndex() != sheet) ActivatePageByProgram(sheet);
  SelectCell(gridRow, gridColumn);
}

void CPWDataSourceDlg::OnGridClicked(int page, const QModelIndex& index) {
  CPenwickDoc* doc = activeDocument ? activeDocument() : nullptr;
  if (doc && index.isValid()) SelectFieldOfDataCell(*doc, page, index.row() + 1, index.column() + 1);
}

void CPWDataSourceDlg::Apply() {
  CPenwickDoc* doc = activeDocument ? activeDocument() : nullptr;
  m_changedByProgram = false;
  if (!doc || !m_source || m_source != &doc->m_dataSource) return;
  // Read before the calls below, since a change of page reloads both boxes from the sheet.
  const int start = m_start->value(), end = m_end->value();
  const int32_t number = m_tabs->count() ? GetActivePageIndex() + 1 : m_source->GetCurrentSheet();
  if (number < 1 || number > m_source->GetSheetCount()) return;
  // Shown for another document and turned to this one with its tab: this
  // document's own step takes the change back.
  if (m_stepDoc != doc) {
    // The record must be pushed before the sheet's range is written. While m_stepDoc stays on this
    // document, further Apply calls add no second step.
    doc->PushUndo(NewDataSourceRecord(*doc), true);
    m_stepDoc = doc;
  }
  CPWDsSheet* sheet = m_source->GetSheet(number - 1);
  sheet->m_rowStart = start;
  sheet->m_rowEnd = end;
  ::SetCurrentSheet(*doc, number);
  ActivatePageByProgram(number - 1);
  m_changedByProgram = false;
  SelectCell(start, 1);
  SelectFieldOfDataCell(*doc, number - 1, start, 1);
  doc->SetModifiedFlag(true);
  // Comes after the page change above, which would switch the button on again through
  // OnPageActivated.
  m_apply->setEnabled(false);
  m_pending = false;
  m_userChoice = false;
}

// True only for a choice made by the user that differs from what the source holds. Setting the
// boxes back to the stored sheet and rows therefore counts as no choice.
bool CPWDataSourceDlg::HasUnappliedChoice() const {
  if (!isVisible() || !m_source || !m_userChoice || !m_apply->isEnabled() || !m_tabs->count()) return false;
  const int32_t number = GetActivePageIndex() + 1;
  return number != m_source->GetCurrentSheet() || m_start->value() != m_source->GetRowStart(number) ||
         m_end->value() != m_source->GetRowEnd(number);
}

// Hides without QDialog::accept, so no accepted or finished signal is sent. Apply runs even when
// its button is disabled.
void CPWDataSourceDlg::accept() {
  Apply();
  hide();
}

void CPWDataSourceDlg::reject() {
  // Only a source not yet applied is taken back; after Apply, Cancel just hides the window. If the
  // document has no data source step to take back, its path is set to empty.
  if (m_pending) {
    m_pending = false;
    // The data loaded for this viewer goes; the source before it comes back.
    if (CPenwickDoc* doc = activeDocument ? activeDocument() : nullptr; doc && m_source == &doc->m_dataSource)
      if (!doc->TakeBackLastStep(CUndoObject::kDataSource)) SetDataSourcePath(*doc, icu::UnicodeString());
  }
  hide();
}

void CPWDataSourceDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!m_placed && parentWidget()) {
    const QRect p = parentWidget()->frameGeometry();
    move(p.center() - rect().center());
    m_placed = true;
  }
  if (CPenwickDoc* doc = activeDocument ? activeDocument() : nullptr) ShowSelectedFieldsInData(*doc);
}

void CPWDataSourceDlg::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  SavePlacement();
}

void CPWDataSourceDlg::SavePlacement() {
  // A window never placed has no position worth keeping. saveGeometry returns raw bytes, so they
  // are stored as Base64 text, which RestorePlacement decodes.
  if (!m_app || !m_placed) return;
  m_app->WriteProfileString(FormpenLoadString(39609), kSheetPlacementEntry,
                            FromQString(QString::fromLatin1(saveGeometry().toBase64())));
}

bool CPWDataSourceDlg::RestorePlacement() {
  if (!m_app) return false;
  std::string saved;
  m_app->GetProfileString(FormpenLoadString(39609), kSheetPlacementEntry).toUTF8String(saved);
  return !saved.empty() && restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(saved)));
}
