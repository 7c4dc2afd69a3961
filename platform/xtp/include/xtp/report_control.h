// The report control's content without a window: columns, records of items
// (numbers, texts, check boxes, dates), rows built from the records (grouped
// by one column, filtered by a text, sorted by a column), the selected rows
// and the focused one. The window half shows the rows and hands clicks and
// selections back; a pane's logic runs against this alone.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <unicode/unistr.h>

namespace xtp {

class CXTPReportRecordItem {
public:
  virtual ~CXTPReportRecordItem() = default;
  // The text the cell shows (check items show none).
  virtual icu::UnicodeString GetCaption() const { return m_caption; }
  void SetCaption(const icu::UnicodeString& caption) { m_caption = caption; }
  // Negative, 0 or positive as this item sorts before, with or after the other.
  virtual int Compare(const CXTPReportRecordItem& other) const;

  bool HasCheckbox() const { return m_bCheckbox; }
  void HasCheckbox(bool checkbox) { m_bCheckbox = checkbox; }
  bool IsChecked() const { return m_bChecked; }
  void SetChecked(bool checked) { m_bChecked = checked; }
  bool IsEditable() const { return m_bEditable; }
  void SetEditable(bool editable) { m_bEditable = editable; }
  // A click on the cell: an editable check box toggles.
  virtual void OnClick();

private:
  icu::UnicodeString m_caption;
  bool m_bCheckbox = false;
  bool m_bChecked = false;
  bool m_bEditable = true;
};

class CXTPReportRecordItemNumber : public CXTPReportRecordItem {
public:
  explicit CXTPReportRecordItemNumber(double value) : m_value(value) {}
  double GetValue() const { return m_value; }
  icu::UnicodeString GetCaption() const override;
  int Compare(const CXTPReportRecordItem& other) const override;

private:
  double m_value;
};

class CXTPReportRecordItemText : public CXTPReportRecordItem {
public:
  explicit CXTPReportRecordItemText(const icu::UnicodeString& text) { SetCaption(text); }
};

// A moment (seconds since the epoch) shown through a strftime format in the
// local time that the offset function gives (minutes east of UTC).
class CXTPReportRecordItemDateTime : public CXTPReportRecordItem {
public:
  explicit CXTPReportRecordItemDateTime(int64_t time) : m_time(time) {}
  int64_t GetValue() const { return m_time; }
  void SetFormatString(const char* format) { m_format = format; }
  void SetUtcOffsetMinutes(int minutes) { m_offsetMinutes = minutes; }
  icu::UnicodeString GetCaption() const override;
  int Compare(const CXTPReportRecordItem& other) const override;
  // False when the moment has no calendar date the format can show.
  bool GetLocalTime(struct tm& out) const;

private:
  int64_t m_time;
  const char* m_format = "%Y/%m/%d %H:%M:%S";
  int m_offsetMinutes = 0;
};

class CXTPReportRecord {
public:
  virtual ~CXTPReportRecord() = default;
  CXTPReportRecordItem* AddItem(std::unique_ptr<CXTPReportRecordItem> item);
  CXTPReportRecordItem* GetItem(int index) const;
  int GetItemCount() const { return static_cast<int>(m_items.size()); }

private:
  std::vector<std::unique_ptr<CXTPReportRecordItem>> m_items;
};

struct CXTPReportColumn {
  int itemIndex = 0;
  icu::UnicodeString caption;
  int width = 0;
  bool autoSize = false;
  bool sortable = true;
  bool visible = true;
};

// A row: a group heading (record null, the group's first record in groupRecord)
// or a record.
struct CXTPReportRow {
  CXTPReportRecord* record = nullptr;
  CXTPReportRecord* groupRecord = nullptr;
  bool IsGroupRow() const { return record == nullptr; }
};

class CXTPReportControl {
public:
  // Notifications of the window half.
  static constexpr int kNotifyClick = 1;
  static constexpr int kNotifySelChanged = -52;

  void AddColumn(const CXTPReportColumn& column) { m_columns.push_back(column); }
  const std::vector<CXTPReportColumn>& GetColumns() const { return m_columns; }
  const CXTPReportColumn* FindColumn(int itemIndex) const;

  CXTPReportRecord* AddRecord(std::unique_ptr<CXTPReportRecord> record);
  const std::vector<std::unique_ptr<CXTPReportRecord>>& GetRecords() const { return m_records; }
  // Records, rows and selection gone.
  void ResetContent();

  // Grouping by one column's item (-1: none).
  void SetGroupColumn(int itemIndex) { m_groupItem = itemIndex; }
  int GetGroupColumn() const { return m_groupItem; }
  void SetSortColumn(int itemIndex, bool ascending);
  int GetSortColumn() const { return m_sortItem; }
  bool IsSortAscending() const { return m_sortAscending; }
  // Records that show the text in no visible cell are left out (case ignored).
  void SetFilterText(const icu::UnicodeString& text) { m_filterText = text; }
  const icu::UnicodeString& GetFilterText() const { return m_filterText; }
  // The rows anew from the records: groups in the order of their value, the
  // records of a group in the sort column's order (else as added). The
  // selection and focus keep the records still shown.
  void Populate();
  const std::vector<CXTPReportRow>& GetRows() const { return m_rows; }
  int FindRow(const CXTPReportRecord* record) const;

  // Selected rows, in the order the window shows them.
  std::vector<int> GetSelectedRows() const;
  void SetSelectedRows(const std::vector<int>& rows);
  void SelectRecords(const std::vector<CXTPReportRecord*>& records);
  bool IsRowSelected(int row) const;
  void SetFocusedRow(int row);
  int GetFocusedRow() const;

  // A click on a cell: the item's own reaction, then the click notification.
  void ClickItem(int row, int itemIndex);
  // The window has the keyboard focus (selections reach the pane only then).
  bool HasFocus() const { return m_bFocus; }
  void SetFocus(bool focus) { m_bFocus = focus; }

  // The pane hears clicks (row, item) and selection changes (-52).
  std::function<void(int code, int row, int itemIndex)> onNotify;
  // The window half redraws after Populate or a change of items.
  std::function<void()> onChanged;
  void RedrawControl() {
    if (onChanged) onChanged();
  }

private:
  std::vector<CXTPReportColumn> m_columns;
  std::vector<std::unique_ptr<CXTPReportRecord>> m_records;
  std::vector<CXTPReportRow> m_rows;
  std::vector<CXTPReportRecord*> m_selected;
  CXTPReportRecord* m_focused = nullptr;
  int m_groupItem = -1;
  int m_sortItem = -1;
  bool m_sortAscending = true;
  icu::UnicodeString m_filterText;
  bool m_bFocus = false;
};

}  // namespace xtp
