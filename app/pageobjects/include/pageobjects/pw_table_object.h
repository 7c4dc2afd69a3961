// The field table: a frame divided into a grid of merge cells whose row
// heights and column widths are fractions of the frame, and its cells, the
// field boxes it owns, names, lays out and draws. The user selects columns,
// rows or blocks of cells and drags the boundaries between them.
#pragma once
#include <vector>

#include <unicode/unistr.h>

#include "pageobjects/merge_field.h"
#include "pageobjects/pw_table_cell_object.h"

class CPWTableObject : public CPWRectObject, public CPWMergeField, public CFormulaObject {
public:
  // Hit codes beyond the base ones.
  enum : int {
    kHitColumnZone = 10,
    kHitRowZone = 11,
    kHitCell = 12,
    kHitColumnBoundary = 13,
    kHitRowBoundary = 14,
  };
  // Beyond these a grid read from a file is refused.
  static constexpr int kMaxCount = 32767;
  static constexpr int kMaxCells = 16384;

  using CellRow = std::vector<CPWTableCellObject*>;

  CPWTableObject(int32_t id = 0, const RECT& frame = RECT{0, 0, 0, 0}, int32_t seqNo = 0, int rows = 0,
                 int columns = 0, bool select = true);
  ~CPWTableObject() override;
  static CPWObject* CreateObject();
  static void RegisterClass();
  const char* GetRuntimeClassName() const override { return "CPWTableObject"; }

  CPWObject& Copy(const CPWObject& other) override;
  void Serialize(CUXArchive& ar) override;
  icu::UnicodeString GetNamePrefix() const override { return icu::UnicodeString(u"E"); }
  void CopyStyle(const CPWObject& other) override;
  void Draw(CPWCanvas& canvas) override;
  // The highlight of the selected cells, then the handles.
  void DrawTracker(HDC dc) override;
  int HitTest(POINT devicePoint) override;
  void Invalidate() override;
  void SetRect(const RECT& rect, bool repaint) override;
  void SetSelect(bool select, bool repaint) override;
  bool IsRepeatData() const override { return m_repeatData; }
  void SetRepeatData(bool b) override { m_repeatData = b; }
  int32_t GetSequenceNumber() const override { return m_sequenceNumber; }
  void SetSequenceNumber(int32_t number, bool redraw) override;
  bool SaveToXml(QXCommonNS::QXXmlSerializer* serializer) override;
  // False, with the grid as it was, for ratio lists that do not match the row
  // and cell elements or a grid beyond kMaxCount / kMaxCells.
  bool LoadFromXml(int32_t version, QXCommonNS::QXElement* element, CPWObjectDocument* doc) override;
  void SetRotation(int32_t angle, SIZE pageSize) override;
  bool IsTextObject() const override { return true; }
  bool IsFieldObject() const override { return true; }
  bool IsConnectable() const override { return true; }
  bool IsPropertySupported(int id, bool toolMode) const override;
  // The cells row by row.
  const std::vector<CPWObject*>* GetMemberObjects() const override { return &m_cellList; }

  // split: the row (column) to halve, -1 for none; only with count + 1.
  void SetRowCount(int count, int split = -1, bool notify = false, bool redrawFilled = false);
  void SetColumnCount(int count, int split = -1, bool notify = false, bool redrawFilled = false);
  void SetRowHeights(const std::vector<int>& heights);
  void SetColumnWidths(const std::vector<int>& widths);
  void LayoutCells();
  // 0 outside cell selection; else the selected cells, appended when out is given.
  int GetSelectedCells(std::vector<CPWObject*>* out) const;
  void SelectCells(const std::vector<CPWObject*>& cells);
  void DeselectAllCells(bool redraw);
  int GetSelectedRow() const;
  int GetSelectedColumn() const;
  // A page point while the button is held, or null to take the line away.
  void DragTo(const POINT* pagePoint);
  void FinishDrag(POINT pagePoint);
  void FillCellsFromData(const std::vector<std::vector<icu::UnicodeString>>& rows, int sheet, int firstRecord,
                         bool fill, bool redraw);
  void ClearCellTexts();
  void CopyCells(const std::vector<CellRow>& rows);
  void DeleteAllCells();

  // The formula side: the table's name and its cells row by row.
  int32_t GetObjectType() const override { return m_type; }
  icu::UnicodeString GetDefaultName() const override { return CPWObject::GetDefaultName(); }
  std::vector<CFormulaObject*> GetCells() const override;

  // The merge walk: the rows of one record fill the cells row by row.
  bool IsFieldTable() const override;
  int32_t GetTableRowCount() const override;
  void SetTableRows(int32_t sheet, int32_t row, const std::vector<CPWDsRow*>& rows, bool apply) override;

  int GetRowCount() const { return m_rowCount; }
  int GetColumnCount() const { return m_columnCount; }
  CPWTableCellObject* GetCell(int row, int column) const;
  const std::vector<CellRow>& GetRows() const { return m_rows; }
  const std::vector<float>& GetRowHeightRatios() const { return m_rowHeightRatios; }
  const std::vector<float>& GetColumnWidthRatios() const { return m_columnWidthRatios; }
  bool IsCellSelectMode() const { return m_cellSelectMode; }
  int GetHitState() const { return m_hitState; }
  int GetHitRow() const { return m_hitRow; }
  int GetHitColumn() const { return m_hitColumn; }
  POINT GetDragPoint() const { return m_dragPoint; }
  // The boundary below row i and right of column j (twips); -1 gives the top or left edge.
  LONG RowBoundary(int i) const;
  LONG ColumnBoundary(int j) const;

private:
  CPWTableCellObject* NewCell(int row, int column);
  void SetCount(bool rows, int count, int split, bool notify, bool redrawFilled);
  void SetSizes(bool rows, const std::vector<int>& sizes);
  void RebuildCellList();
  bool DragPointInFrame() const;
  POINT NoDragPoint() const { return POINT{m_rect.left - 1, m_rect.top - 1}; }
  void DrawDragLine(HDC dc, POINT at) const;
  // The grid of a reader, once it is known to be whole.
  void TakeGrid(std::vector<CellRow>& rows, std::vector<float>& rowRatios, std::vector<float>& columnRatios);

  int32_t m_sequenceNumber = 0;
  int16_t m_rowCount = 0;
  int16_t m_columnCount = 0;
  bool m_repeatData = true;
  std::vector<CellRow> m_rows;
  std::vector<float> m_columnWidthRatios;
  std::vector<float> m_rowHeightRatios;
  std::vector<bool> m_savedSelection;
  int32_t m_hitState = -1;
  int32_t m_hitRow = 0;
  int32_t m_hitColumn = 0;
  bool m_cellSelectMode = false;
  POINT m_dragPoint{-1, -1};
  std::vector<CPWObject*> m_cellList;
};
