// The object list pane's logic: one report row per page object of the
// document, grouped by page, filtered by type, keyword and creation date;
// check boxes that switch an object's display, output and lock flags (one
// undo step each); selecting rows selects the objects in the page view; the
// outputs of the listed pages and of the list itself. The window shows the
// report and the tool bar's controls as this leaves them.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include <unicode/unistr.h>

#include "commands/object_list_output.h"
#include "document/app_context.h"
#include "mfc/cmd_ui.h"
#include "xtp/report_control.h"

class CPenwickDoc;
class CPWObject;
class CUndoObject;

// A window holding a report control under an optional tool bar.
class CPWReportControlView {
public:
  explicit CPWReportControlView(int32_t toolBarId) : m_toolBarId(toolBarId) {}
  virtual ~CPWReportControlView() = default;

  xtp::CXTPReportControl& GetReportCtrl() { return m_wndReport; }
  const xtp::CXTPReportControl& GetReportCtrl() const { return m_wndReport; }
  int32_t GetToolBarId() const { return m_toolBarId; }
  // Creation: the columns, then the rows.
  void OnCreate();
  virtual void OnToolBarCreated() {}
  virtual void CreateColumns() {}

  // The "ページ" column (item 4) groups the rows when nothing else does.
  void GroupByPageIfNone();
  void SelectRowsOfRecords(const std::vector<xtp::CXTPReportRecord*>& records);
  void SetFilterText(const icu::UnicodeString& text);

protected:
  xtp::CXTPReportControl m_wndReport;
  int32_t m_toolBarId;
};

// A check cell; the display cell decides whether the output cell can change.
class CPWObjectListItemCheck : public xtp::CXTPReportRecordItem {
public:
  CPWObjectListItemCheck(bool checked, int column);
  void OnClick() override;
  int Compare(const xtp::CXTPReportRecordItem& other) const override;
  // The record's output cell (set for the display cell).
  xtp::CXTPReportRecordItem* m_pOutputItem = nullptr;

private:
  int m_column;
};

class CPWObjectListItemDateTime : public xtp::CXTPReportRecordItemDateTime {
public:
  explicit CPWObjectListItemDateTime(int64_t time);
};

class CPWObjectListRecord : public xtp::CXTPReportRecord {
public:
  CPWObjectListRecord(int32_t id, bool draw, bool output, bool lock, int32_t page, const icu::UnicodeString& typeName,
                      const icu::UnicodeString& name, const icu::UnicodeString& creator, int64_t created);
  int32_t GetObjectId() const;
  int32_t GetPageNumber() const;
};

class CPWObjectListView : public CPWReportControlView, public DocumentObserver {
public:
  static constexpr int kTypeCount = 17;
  // Date modes of the mode box: 期間, 以前, 以降.
  static constexpr int kDateRange = 0;
  static constexpr int kDateBefore = 1;
  static constexpr int kDateAfter = 2;

  CPWObjectListView();
  void CreateColumns() override;

  void OnUpdate(CPenwickDoc* doc, UpdateHint hint, void* object) override;
  void OnDocumentUpdate(int hint, CPenwickDoc* doc);

  bool IsDateFilterOn() const { return m_bDateFilter; }
  // The day a text gives (days since 1970-01-01 in the local calendar), read
  // by the date parser of the default locale; today when it does not parse.
  static int64_t ParseFilterDate(const icu::UnicodeString& text);
  // Appends the ids of the rows of the page, in row order; the array's count.
  int GetListedObjectIds(int32_t page, std::vector<int32_t>& ids) const;
  // "%s ～ %s", "%s 以前", "%s 以降", or empty with the date filter off.
  icu::UnicodeString GetDateFilterCaption() const;
  // Sets a flag (column 1 display, 2 output, 3 lock) of every object of
  // that id; the changed ones are copied into the record first. The count.
  int SetObjectFlag(bool value, int32_t id, int column, CUndoObject& record);

  // The pane's commands (the type menu, the tool bar); false for others.
  bool OnCommand(uint32_t id);
  bool OnUpdateCommand(CCmdUI& ui);
  // The type filter index of a type command (kObjectListAllTypes + k).
  static int TypeIndexOfCommand(uint32_t id);
  // The report's notifications (click, selection change -52).
  void OnReportNotify(int code, int row, int itemIndex);
  // A right click's menu answer for a check column: kObjectListCheckSelected sets, kObjectListUncheckSelected
  // clears the column's flag of every selected row (one undo step).
  void OnCheckSelected(int itemIndex, uint32_t command);
  // The mode box's selection.
  void OnDateModeChanged(int mode);

  // Tool bar state, shown by the window.
  icu::UnicodeString m_keyword;
  std::vector<icu::UnicodeString> m_keywordList;
  bool m_bKeywordEnabled = false;
  bool m_bDateFilter = false;
  icu::UnicodeString m_startDate;
  icu::UnicodeString m_endDate;
  int m_dateMode = kDateRange;
  bool m_bStartEnabled = false;
  bool m_bEndEnabled = false;
  bool m_bModeEnabled = false;

  bool m_typeFilter[kTypeCount];
  bool m_bBusy = false;

  // The window: the tool bar's controls follow the state above; a command
  // for the page view (kDelete).
  std::function<void()> onToolBarChanged;
  std::function<void(uint32_t command)> sendViewCommand;

  // The window: whether the pane is shown. While it is not, a change leaves
  // the rows to be rebuilt when they are next needed (RebuildIfStale).
  std::function<bool()> isShown;
  void RebuildIfStale();

  // The document the rows show (the last rebuilt), or null.
  CPenwickDoc* GetDocument() const { return m_pDoc; }

private:
  void Rebuild(CPenwickDoc& doc);
  void ApplyKeyword();
  void SelectInDocument();
  void RunOutput(uint32_t id);
  bool SelectedRowsOnOnePage() const;
  void ToolBarChanged() {
    if (onToolBarChanged) onToolBarChanged();
  }

  CPenwickDoc* m_pDoc = nullptr;
  // The document whose change the rows have not followed yet, or null.
  CPenwickDoc* m_pStaleDoc = nullptr;
};

// The command of a type filter entry shown in menu 267, in menu order
// (after kObjectListAllTypes and a separator).
extern const uint32_t kObjectListTypeCommands[14];
