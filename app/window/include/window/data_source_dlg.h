// "データソース": the main window's modeless viewer of the active document's
// merge data, one tab and grid per sheet, with the first and last row to use.
#pragma once
#include <QAbstractTableModel>
#include <QDialog>

#include <functional>

#include "document/merge_data.h"

class CPenwickApp;
class CPenwickDoc;
class CPWDsSheet;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;

// A sheet of a source as a grid: one row per data row, as many columns as its
// longest row; the headers carry the row numbers and the column letters. The
// sheet is looked up in the source at each read, never kept, so a source that
// replaced its sheets is never read through a freed one.
class CPWDsSheetModel : public QAbstractTableModel {
public:
  CPWDsSheetModel(const CPWDataSource* source, int32_t sheetIndex, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The label of data column j (from 0): "A" to "Z", then "AA" to "ZZ"; on
  // past 702 columns with more letters.
  static QString ColumnLabel(int column);

private:
  const CPWDsSheet* Sheet() const;

  const CPWDataSource* m_source;
  int32_t m_sheetIndex;
  int m_columns = 0;
};

class CPWDataSourceDlg : public QDialog, public CPWDataSourceViewer {
public:
  explicit CPWDataSourceDlg(QWidget* parent = nullptr, CPenwickApp* app = nullptr);

  // The document whose source is shown (the active one).
  std::function<CPenwickDoc*()> activeDocument;

  // The viewer's interface to the merge commands.
  int32_t GetPageCount() const override;
  void SetDataSource(CPWDataSource* source, bool pending) override;
  const CPWDataSource* GetDataSource() const override { return m_source; }
  bool IsPending() const override { return m_pending; }
  bool HasPage(int32_t sheetIndex) const override;
  void ActivatePageByProgram(int32_t sheetIndex) override;
  void EnableApply(bool enable) override;
  void Show(bool show) override;
  bool IsPageChangedByProgram() const override { return m_changedByProgram; }
  void ClearPageChangedByProgram() override { m_changedByProgram = false; }
  void ShowDataCell(int32_t sheet, int32_t gridRow, int32_t gridColumn) override;
  void SetStepDocument(const CPenwickDoc* doc) override { m_stepDoc = doc; }
  const CPenwickDoc* StepDocument() const { return m_stepDoc; }

  // The pages follow a change the program made to the source's current
  // sheet: its page comes up, or its row boxes show its rows while it is up.
  void SelectSheetPage(int32_t sheetIndex);
  void ShowSheetRows(int32_t sheetIndex);

  // The active page's index; -1 without pages.
  int GetActivePageIndex() const;
  // Selects grid cell (row, column) of the active page (headers are 0).
  void SelectCell(int row, int column);
  // The grid of a page, or null.
  QTableView* Grid(int page) const;
  // Apply: the rows and the sheet stored, the current sheet changed (only in
  // the active document's own source).
  void Apply();
  // Rows or a sheet chosen in the open viewer and not yet applied.
  bool HasUnappliedChoice() const;

  QTabWidget* sheetControl() const { return m_tabs; }
  QSpinBox* startRowBox() const { return m_start; }
  QSpinBox* endRowBox() const { return m_end; }
  QPushButton* applyButton() const { return m_apply; }

  void accept() override;
  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void ClearPages();
  void OnPageActivated(int index);
  void OnGridClicked(int page, const QModelIndex& index);
  void SetRows(int start, int end);
  void SavePlacement();
  bool RestorePlacement();

  CPenwickApp* m_app;
  CPWDataSource* m_source = nullptr;
  QTabWidget* m_tabs = nullptr;
  QSpinBox* m_start = nullptr;
  QSpinBox* m_end = nullptr;
  QPushButton* m_apply = nullptr;
  bool m_pending = false;
  const CPenwickDoc* m_stepDoc = nullptr;
  // The user changed the rows or the sheet since the viewer was filled or applied.
  bool m_userChoice = false;
  bool m_changedByProgram = false;
  bool m_removingPages = false;
  bool m_settingRows = false;
  bool m_placed = false;
};
