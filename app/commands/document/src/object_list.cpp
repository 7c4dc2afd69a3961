/*
 * Shows a document's objects in a grid grouped by page, and turns clicks and commands there into
 * changes of the document. Rebuild makes one record per object that passes the type and date
 * filters; the keyword filter is left to the grid, which applies it to its rows. Document updates
 * lead back to Rebuild through OnDocumentUpdate, so the row handlers set m_bBusy while they change
 * the document: a rebuild would discard the records they still read. A hidden view only notes the
 * document, and RebuildIfStale catches up later. Print and PDF commands copy the visible rows into
 * one table per page for the output functions.
 */
#include "commands/object_list.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <unicode/datefmt.h>
#include <unicode/parsepos.h>
#include <unicode/timezone.h>

#include "commands/command_ids.h"
#include "document/doc_window.h"
#include "document/penwick_doc.h"
#include "document/undo_object.h"
#include "fpbase/environment.h"
#include "pageobjects/pw_object.h"

using icu::UnicodeString;
using xtp::CXTPReportRecord;
using xtp::CXTPReportRecordItem;

const uint32_t kObjectListTypeCommands[14] = {
    cmdid::kObjectListTextBoxes, cmdid::kObjectListRectangles, cmdid::kObjectListCorrectionTapes,
    cmdid::kObjectListEllipses,  cmdid::kObjectListLines,      cmdid::kObjectListConnectors,
    cmdid::kObjectListPolylines, cmdid::kObjectListFreeCurves, cmdid::kObjectListInk,
    cmdid::kObjectListCheckMarks, cmdid::kObjectListImages,    cmdid::kObjectListSeals,
    cmdid::kObjectListFields,    cmdid::kObjectListFieldTables};

namespace {

// Items of a record.
enum : int {
  // The values are positions in a record and must match the order of the AddItem calls in
  // CPWObjectListRecord. Position 5 holds an empty text item, which is why it has no name here.
  kItemId = 0,
  kItemDraw = 1,
  kItemOutput = 2,
  kItemLock = 3,
  kItemPage = 4,
  kItemTypeName = 6,
  kItemName = 7,
  kItemCreator = 8,
  kItemCreated = 9,
};

// The offset is looked up for the moment t itself, since one time zone can have different offsets
// over the year. Without a clock it is 0, and times are read as UTC.
int LocalOffsetMinutes(int64_t t) {
  fpbase::Clock* clock = fpbase::defaultEnvironment().clock;
  return clock ? clock->utcOffsetMinutes(static_cast<std::time_t>(t)) : 0;
}

// Rounds down below zero too, where plain division rounds towards zero: -1 / 86400 gives 0, and
// the correction makes it -1. Otherwise the days on both sides of the epoch would share the number
// 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Numbers the local calendar day, counted from 1 January 1970. With an offset of 540 minutes, t =
// 54000 becomes 54000 + 32400 = 86400, which is day 1, although it is still day 0 in UTC.
int64_t LocalDay(int64_t t) { return FloorDiv(t + int64_t(LocalOffsetMinutes(t)) * 60, 86400); }

int64_t Today() {
  fpbase::Clock* clock = fpbase::defaultEnvironment().clock;
  return LocalDay(clock ? static_cast<int64_t>(clock->now()) : 0);
}

// Fills the first two "%s" of a UTF-8 pattern in order. The values go straight to the output and
// are not scanned again, so a percent sign in a date the user typed stays as it is. Other percent
// signs are copied unchanged.
UnicodeString Format(const char* pattern, const UnicodeString& a, const UnicodeString& b = UnicodeString()) {
  const UnicodeString values[2] = {a, b};
  const UnicodeString format = UnicodeString::fromUTF8(pattern);
  UnicodeString out;
  int next = 0;
  for (int32_t i = 0; i < format.length(); ++i) {
    if (format[i] == u'%' && i + 1 < format.length() && format[i + 1] == u's' && next < 2) {
      out += values[next++];
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// The row numbers come from grid notifications and the grid's selection, so the range is checked
// here. Callers must also expect null for a row that has no record.
CPWObjectListRecord* RecordOf(const xtp::CXTPReportControl& report, int row) {
  if (row < 0 || row >= static_cast<int>(report.GetRows().size())) return nullptr;
  return static_cast<CPWObjectListRecord*>(report.GetRows()[static_cast<size_t>(row)].record);
}

}  // namespace

void CPWReportControlView::OnCreate() {
  CreateColumns();
  m_wndReport.Populate();
}

// Sets the page grouping only when there is none, so that a grouping chosen in the grid survives a
// rebuild.
void CPWReportControlView::GroupByPageIfNone() {
  if (m_wndReport.GetGroupColumn() < 0) m_wndReport.SetGroupColumn(kItemPage);
}

void CPWReportControlView::SelectRowsOfRecords(const std::vector<CXTPReportRecord*>& records) {
  m_wndReport.SelectRecords(records);
}

// The rows are made again by Populate; setting the text alone is not relied on to change them. The
// records stay, so a shorter keyword can bring rows back without a Rebuild.
void CPWReportControlView::SetFilterText(const UnicodeString& text) {
  m_wndReport.SetFilterText(text);
  m_wndReport.Populate();
}

CPWObjectListItemCheck::CPWObjectListItemCheck(bool checked, int column) : m_column(column) {
  HasCheckbox(true);
  SetChecked(checked);
}

void CPWObjectListItemCheck::OnClick() {
  // Output can change only while the object is shown.
  if (m_column == kItemDraw && m_pOutputItem) m_pOutputItem->SetEditable(!IsChecked());
  // The base call comes last, because the line above needs the check mark as it was before the
  // click and passes on its opposite.
  CXTPReportRecordItem::OnClick();
}

// Orders unchecked before checked: 0 - 1 gives -1.
int CPWObjectListItemCheck::Compare(const CXTPReportRecordItem& other) const {
  return int(IsChecked()) - int(other.IsChecked());
}

// Each item carries the offset valid at its own time, the same one LocalDay uses, so the date
// shown agrees with the day the date filter compares.
CPWObjectListItemDateTime::CPWObjectListItemDateTime(int64_t time) : CXTPReportRecordItemDateTime(time) {
  SetFormatString("%Y/%m/%d %H:%M:%S");
  SetUtcOffsetMinutes(LocalOffsetMinutes(time));
}

CPWObjectListRecord::CPWObjectListRecord(int32_t id, bool draw, bool output, bool lock, int32_t page,
                                         const UnicodeString& typeName, const UnicodeString& name,
                                         const UnicodeString& creator, int64_t created) {
  // The order of these calls sets the item positions, and GetObjectId and GetPageNumber cast by
  // position without a check. A new item belongs at the end, or the enum and the column table must
  // change with it.
  AddItem(std::make_unique<xtp::CXTPReportRecordItemNumber>(id));
  auto* drawItem = static_cast<CPWObjectListItemCheck*>(AddItem(std::make_unique<CPWObjectListItemCheck>(draw, kItemDraw)));
  CXTPReportRecordItem* outputItem = AddItem(std::make_unique<CPWObjectListItemCheck>(output, kItemOutput));
  // Links the two check boxes so that a click on the draw item can lock or free the output item.
  // The pointer is not owning; both items belong to this record.
  drawItem->m_pOutputItem = outputItem;
  AddItem(std::make_unique<CPWObjectListItemCheck>(lock, kItemLock));
  AddItem(std::make_unique<xtp::CXTPReportRecordItemNumber>(page));
  // Keeps position 5 occupied, so that the type name lands on 6. No column shows it.
  AddItem(std::make_unique<xtp::CXTPReportRecordItemText>(UnicodeString()));
  AddItem(std::make_unique<xtp::CXTPReportRecordItemText>(typeName));
  AddItem(std::make_unique<xtp::CXTPReportRecordItemText>(name));
  AddItem(std::make_unique<xtp::CXTPReportRecordItemText>(creator));
  AddItem(std::make_unique<CPWObjectListItemDateTime>(created));
}

// The cast holds because the constructor puts a number item at this position.
int32_t CPWObjectListRecord::GetObjectId() const {
  return static_cast<int32_t>(static_cast<xtp::CXTPReportRecordItemNumber*>(GetItem(kItemId))->GetValue());
}

int32_t CPWObjectListRecord::GetPageNumber() const {
  return static_cast<int32_t>(static_cast<xtp::CXTPReportRecordItemNumber*>(GetItem(kItemPage))->GetValue());
}

CPWObjectListView::CPWObjectListView() : CPWReportControlView(260) {
  // Every type starts out listed; entry 0 stands for the switch of all types in OnCommand.
  std::fill(std::begin(m_typeFilter), std::end(m_typeFilter), true);
  m_wndReport.onNotify = [this](int code, int row, int item) { OnReportNotify(code, row, item); };
}

// The first value of an entry is the item's position in the record, not the column's place on
// screen. Positions 5 and 8 are skipped, so the creator is stored in the record but has no column.
void CPWObjectListView::CreateColumns() {
  struct Column {
    int item;
    const char16_t* caption;
    int width;
    bool autoSize;
  };
  static const Column kColumns[] = {{0, u"No", 20, true},          {1, u"表示", 45, false},
                                    {2, u"出力", 45, false},       {3, u"ロック", 45, false},
                                    {4, u"ページ", 45, true},      {6, u"オブジェクト種類", 60, true},
                                    {7, u"オブジェクト名", 60, true}, {9, u"作成日付", 80, true}};
  for (const Column& c : kColumns) {
    xtp::CXTPReportColumn column;
    column.itemIndex = c.item;
    column.caption = UnicodeString(c.caption);
    column.width = c.width;
    column.autoSize = c.autoSize;
    m_wndReport.AddColumn(column);
  }
  GroupByPageIfNone();
}

void CPWObjectListView::OnUpdate(CPenwickDoc* doc, UpdateHint hint, void*) {
  OnDocumentUpdate(static_cast<int>(hint), doc);
}

// Hints 1, 2, 3 and 6 ask for a new list, hint 4 empties it, and other hints are ignored. Without
// a main window or a document nothing happens.
void CPWObjectListView::OnDocumentUpdate(int hint, CPenwickDoc* doc) {
  if (!GetAppContext().hasMainWindow || !doc) return;
  switch (hint) {
    case 1:
    case 2:
    case 3:
    case 6:
      // While the view is hidden the work is put off: only the document is remembered, however
      // many updates arrive, and RebuildIfStale does one rebuild for them.
      if (isShown && !isShown()) {
        m_pStaleDoc = doc;
        break;
      }
      m_pStaleDoc = nullptr;
      // During the view's own changes the update is dropped, not postponed. The handler that set
      // m_bBusy must therefore bring its records up to date itself.
      if (doc->HasCurrentPage() && !m_bBusy) Rebuild(*doc);
      break;
    case 4:
      m_wndReport.ResetContent();
      // Both pointers are cleared only if they point to this document, so that a later command or
      // RebuildIfStale cannot reach it, while another document's pointer is kept.
      if (m_pDoc == doc) m_pDoc = nullptr;
      if (m_pStaleDoc == doc) m_pStaleDoc = nullptr;
      break;
    default:
      break;
  }
}

// Turns the typed date into a day number of the same kind as LocalDay, so the two can be compared
// directly. Empty text, or text that does not parse, counts as today.
int64_t CPWObjectListView::ParseFilterDate(const UnicodeString& text) {
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kShort));
  if (!format || text.isEmpty()) return Today();
  // The fields as written: no time zone moves the day.
  format->adoptTimeZone(icu::TimeZone::createTimeZone(UNICODE_STRING_SIMPLE("GMT")));
  format->setLenient(true);
  icu::ParsePosition position(0);
  const UDate date = format->parse(text, position);
  if (position.getIndex() == 0 || position.getErrorIndex() >= 0) return Today();
  // UDate is in milliseconds. Midnight GMT of 2 January 1970 is 86400000, which becomes 86400
  // seconds and then day 1.
  return FloorDiv(static_cast<int64_t>(std::floor(date / 1000.0)), 86400);
}

void CPWObjectListView::RebuildIfStale() {
  CPenwickDoc* doc = m_pStaleDoc;
  // When busy, the stale mark is left in place, so a later call can still do the rebuild.
  if (!doc || m_bBusy) return;
  m_pStaleDoc = nullptr;
  if (doc->HasCurrentPage()) Rebuild(*doc);
}

// Replaces the whole content of the grid with the current state of the document. Record pointers
// taken before this call must not be used afterwards.
void CPWObjectListView::Rebuild(CPenwickDoc& doc) {
  m_pDoc = &doc;
  m_wndReport.ResetContent();
  const int64_t start = m_bDateFilter ? ParseFilterDate(m_startDate) : 0;
  // The end date is parsed only for a range; the other two modes compare with the start date
  // alone.
  const int64_t end = m_bDateFilter && m_dateMode == kDateRange ? ParseFilterDate(m_endDate) : 0;
  std::vector<CXTPReportRecord*> selected;
  CXTPReportRecord* focus = nullptr;
  CXTPReportRecord* fallback = nullptr;
  for (int32_t p = 1; p <= doc.GetPageCount(); ++p) {
    for (CPWObject* o : doc.GetPage(p)) {
      const int32_t type = o->GetType();
      // The range check comes first because the type is used as an index into the filter.
      if (type < 0 || type >= kTypeCount || !m_typeFilter[type]) continue;
      if (m_bDateFilter) {
        const int64_t day = LocalDay(o->GetCreateTime());
        bool keep = true;
        // Both ends belong to the range, and their order does not matter: start 20 and end 10 keep
        // the days 10 to 20.
        if (m_dateMode == kDateRange)
          keep = day >= std::min(start, end) && day <= std::max(start, end);
        else if (m_dateMode == kDateBefore)
          keep = day <= start;
        else
          keep = day >= start;
        if (!keep) continue;
      }
      auto* record = static_cast<CPWObjectListRecord*>(m_wndReport.AddRecord(std::make_unique<CPWObjectListRecord>(
          o->GetId(), o->IsDraw(), o->IsOutput(), o->IsLocked(), p, o->GetTypeDisplayName(), o->GetDefaultName(),
          o->GetCreator(), o->GetCreateTime())));
      if (o->IsSelected()) {
        selected.push_back(record);
        // The focus goes to the object being edited, if it is selected and listed. Otherwise it
        // goes to the first listed object on the current page or a later one.
        if (o == doc.m_pEditingObject && !focus) focus = record;
      }
      if (!fallback && p >= doc.m_currentPage) fallback = record;
      // Output can be edited only for an object that is drawn, the same rule the draw item's click
      // keeps up afterwards.
      record->GetItem(kItemOutput)->SetEditable(o->IsDraw());
    }
  }
  GroupByPageIfNone();
  m_wndReport.Populate();
  // Rows exist only after Populate, so the focus and the selection can be looked up only from here
  // on.
  m_wndReport.SetFocusedRow(m_wndReport.FindRow(focus ? focus : fallback));
  SelectRowsOfRecords(selected);
  // Looks at the records and not the rows: a keyword that matches nothing leaves no rows, and the
  // user must still be able to change it.
  m_bKeywordEnabled = !m_wndReport.GetRecords().empty();
  m_wndReport.RedrawControl();
  ToolBarChanged();
}

// Appends in the order shown and does not clear ids first, so the result counts entries the caller
// already had in it. Objects hidden by the keyword are not in the rows and so are left out.
int CPWObjectListView::GetListedObjectIds(int32_t page, std::vector<int32_t>& ids) const {
  for (const xtp::CXTPReportRow& row : m_wndReport.GetRows()) {
    if (row.IsGroupRow()) continue;
    const auto* r = static_cast<const CPWObjectListRecord*>(row.record);
    if (r->GetPageNumber() == page) ids.push_back(r->GetObjectId());
  }
  return static_cast<int>(ids.size());
}

// Uses the dates as the user typed them, not as parsed. The text is empty when the date filter is
// off, and the report then leaves out that part of its heading.
UnicodeString CPWObjectListView::GetDateFilterCaption() const {
  if (!m_bDateFilter) return UnicodeString();
  if (m_dateMode == kDateRange) return Format("%s ～ %s", m_startDate, m_endDate);
  return Format(m_dateMode == kDateBefore ? "%s 以前" : "%s 以降", m_startDate);
}

// Sets one flag on the object with this id and returns how many objects really changed. Callers
// set m_bBusy first, because the update sent below would otherwise reach Rebuild, and they push
// the undo record only if the count is above zero.
int CPWObjectListView::SetObjectFlag(bool value, int32_t id, int column, CUndoObject& record) {
  if (!m_pDoc) return 0;
  CPenwickDoc& doc = *m_pDoc;
  int changed = 0;
  for (CPWObjectArray* page : doc.m_pages)
    for (CPWObject* o : *page) {
      if (o->GetId() != id) continue;
      const bool current = column == kItemDraw ? o->IsDraw() : column == kItemOutput ? o->IsOutput() : o->IsLocked();
      // An object that already has the value is skipped, so the undo record holds real changes
      // only. A column outside draw, output and lock changes nothing.
      if (column < kItemDraw || column > kItemLock || current == value) continue;
      // The copy must be made before the flag is set, since undo needs the old state. It keeps the
      // object's id.
      record.m_objects.push_back(doc.NewPWObject(*o, o->GetId()));
      if (column == kItemDraw)
        o->SetDraw(value);
      else if (column == kItemOutput)
        o->SetOutput(value);
      else
        o->SetLock(value);
      o->Invalidate();
      ++changed;
    }
  if (changed > 0) {
    doc.SetModifiedFlag(true);
    doc.UpdateAllViews(UpdateHint::kSelectionChanged, &doc);
  }
  return changed;
}

void CPWObjectListView::OnReportNotify(int code, int row, int itemIndex) {
  if (!m_pDoc) return;
  // A click on a check box changes that object's flag and ends here, without touching the
  // document's selection.
  if (code == xtp::CXTPReportControl::kNotifyClick && itemIndex >= kItemDraw && itemIndex <= kItemLock) {
    CPWObjectListRecord* r = RecordOf(m_wndReport, row);
    if (!r || r->GetObjectId() < 0) return;
    auto undo = std::make_unique<CUndoObject>(CUndoObject::kChanged);
    m_bBusy = true;
    const int n = SetObjectFlag(r->GetItem(itemIndex)->IsChecked(), r->GetObjectId(), itemIndex, *undo);
    m_bBusy = false;
    // PushUndo receives the raw pointer through release. When nothing changed, the unique_ptr
    // frees the unused record.
    if (n > 0) m_pDoc->PushUndo(undo.release(), true);
    return;
  }
  // Only a grid with the focus drives the document's selection, so row changes made while the user
  // works elsewhere do not feed back into it.
  if ((code == xtp::CXTPReportControl::kNotifyClick || code == xtp::CXTPReportControl::kNotifySelChanged) &&
      m_wndReport.HasFocus())
    SelectInDocument();
}

// Sets or clears one flag for the selected rows. They share a single undo object, so one undo step
// takes back the whole command.
void CPWObjectListView::OnCheckSelected(int itemIndex, uint32_t command) {
  if (!m_pDoc || itemIndex < kItemDraw || itemIndex > kItemLock ||
      (command != cmdid::kObjectListCheckSelected && command != cmdid::kObjectListUncheckSelected))
    return;
  const bool value = command == cmdid::kObjectListCheckSelected;
  auto undo = std::make_unique<CUndoObject>(CUndoObject::kChanged);
  int changed = 0;
  for (int row : m_wndReport.GetSelectedRows()) {
    CPWObjectListRecord* r = RecordOf(m_wndReport, row);
    if (!r) continue;
    m_bBusy = true;
    changed += SetObjectFlag(value, r->GetObjectId(), itemIndex, *undo);
    m_bBusy = false;
    // No rebuild happens while busy, so the check mark, and the output item's editable state, are
    // set here by hand.
    r->GetItem(itemIndex)->SetChecked(value);
    if (itemIndex == kItemDraw) r->GetItem(kItemOutput)->SetEditable(value);
  }
  if (changed > 0) m_pDoc->PushUndo(undo.release(), true);
  m_wndReport.RedrawControl();
}

// Carries the row selection over to the document; the caller has checked m_pDoc. Only one page can
// be shown, and the last selected row decides it: with rows from pages 2 and 3 in that order, just
// the objects on page 3 are selected.
void CPWObjectListView::SelectInDocument() {
  CPenwickDoc& doc = *m_pDoc;
  std::vector<int32_t> ids;
  int32_t page = 0;
  for (int row : m_wndReport.GetSelectedRows())
    if (CPWObjectListRecord* r = RecordOf(m_wndReport, row)) {
      ids.push_back(r->GetObjectId());
      page = r->GetPageNumber();
    }
  // With no record selected page is still 0, and the document keeps its selection. The return must
  // stay ahead of m_bBusy, or the flag would remain set.
  if (page < 1 || page > doc.GetPageCount()) return;
  m_bBusy = true;
  doc.DeselectAllExcept(0);
  if (page != doc.m_currentPage) {
    GetDocWindow().EnsureVisible(page, RECT{0, 0, 0, 0});
    // Headless there is no view to turn the page.
    if (doc.m_currentPage != page) doc.m_currentPage = page;
  }
  CPWObject* last = nullptr;
  for (CPWObject* o : doc.GetPage(page))
    if (std::find(ids.begin(), ids.end(), o->GetId()) != ids.end()) {
      o->SetSelect(true, true);
      o->SetSelectedFlag(true);
      last = o;
    }
  if (last) {
    // The last match in the page's order becomes the editing object, which Rebuild later uses to
    // place the focus.
    doc.SetEditingObject(last);
    GetDocWindow().EnsureObjectVisible(last);
    doc.UpdateAllViews(UpdateHint::kSelectionChanged, &doc);
  }
  m_bBusy = false;
}

// Maps a command to its entry in the type filter by its distance from the first type command. The
// table is needed because the two orders differ: distance 6 gives 14 and distance 7 gives 6. Ids
// outside the range give 0.
int CPWObjectListView::TypeIndexOfCommand(uint32_t id) {
  static const int kIndex[] = {0, 1, 2, 3, 4, 5, 14, 6, 15, 8, 7, 9, 10, 11, 0, 16};
  if (id < cmdid::kObjectListAllTypes || id > cmdid::kObjectListTypesLast) return 0;
  const uint32_t k = id - cmdid::kObjectListAllTypes;
  return k < std::size(kIndex) ? kIndex[k] : 0;
}

// Applies the keyword even when it is empty, but remembers only non-empty ones, each once. The
// comparison is exact, so texts that differ in case are kept separately.
void CPWObjectListView::ApplyKeyword() {
  SetFilterText(m_keyword);
  if (!m_keyword.isEmpty() && std::find(m_keywordList.begin(), m_keywordList.end(), m_keyword) == m_keywordList.end())
    m_keywordList.push_back(m_keyword);
  ToolBarChanged();
}

// Page 0 means no record seen yet, as pages count from 1. An empty selection therefore gives true.
bool CPWObjectListView::SelectedRowsOnOnePage() const {
  int32_t page = 0;
  for (int row : m_wndReport.GetSelectedRows()) {
    const CPWObjectListRecord* r = RecordOf(m_wndReport, row);
    if (!r) continue;
    if (page != 0 && r->GetPageNumber() != page) return false;
    page = r->GetPageNumber();
  }
  return true;
}

// Needs m_pDoc set. The keyword is applied first, so that the output holds what the text in the
// box asks for, even if the user did not confirm it.
void CPWObjectListView::RunOutput(uint32_t id) {
  CPenwickDoc& doc = *m_pDoc;
  ApplyKeyword();
  doc.UpdateAllViews(UpdateHint::kSelectionChanged, &doc);
  // A listed object takes two rows when grouped, its group row and its own, so a single row means
  // there is nothing to output.
  if (m_wndReport.GetRows().size() <= 1) return;
  const bool report = id == cmdid::kObjectListReportPdf || id == cmdid::kObjectListReportPrint;
  if (report) doc.DeselectAllExcept(0);
  // Entry p - 1 belongs to page p. Pages without rows keep an empty table, which is how the output
  // functions know to leave them out.
  CPWObjectListTables tables(static_cast<size_t>(doc.GetPageCount()));
  std::vector<int> widths;
  for (int32_t p = 1; p <= doc.GetPageCount(); ++p) {
    CPWObjectListTable& table = tables[static_cast<size_t>(p - 1)];
    for (const xtp::CXTPReportRow& row : m_wndReport.GetRows()) {
      if (row.IsGroupRow()) continue;
      const auto* r = static_cast<const CPWObjectListRecord*>(row.record);
      if (r->GetPageNumber() != p) continue;
      if (table.empty()) {
        // The captions form row 0, so a table with 5 rows lists 4 objects. The widths are
        // percentages and are repeated for each listed page; the report reads them by column, so
        // the first four serve.
        table.push_back({u"No", u"オブジェクト種類", u"オブジェクト名", u"作成日付"});
        widths.insert(widths.end(), {10, 20, 20, 25});
      }
      table.push_back({UnicodeString::fromUTF8(std::to_string(r->GetObjectId())), r->GetItem(kItemTypeName)->GetCaption(),
                       r->GetItem(kItemName)->GetCaption(), r->GetItem(kItemCreated)->GetCaption()});
    }
  }
  if (report)
    OutputObjectListReport(GetDateFilterCaption(), tables, doc, id == cmdid::kObjectListReportPrint, m_keyword, widths);
  else
    OutputListedPages(doc, id == cmdid::kObjectListPagesPrint, tables);
  doc.UpdateAllViews(UpdateHint::kSelectionChanged, &doc);
}

// Returns true for a command that belongs to this view, even when there is no document to apply it
// to.
bool CPWObjectListView::OnCommand(uint32_t id) {
  if (id == cmdid::kObjectListTypes || (id >= cmdid::kObjectListAllTypes && id <= cmdid::kObjectListTypesLast)) {
    if (!m_pDoc) return true;
    const int index = id == cmdid::kObjectListTypes ? 0 : TypeIndexOfCommand(id);
    m_typeFilter[index] = !m_typeFilter[index];
    // Entry 0 acts for all types: its new value is copied to the others.
    if (index == 0) std::fill(std::begin(m_typeFilter) + 1, std::end(m_typeFilter), m_typeFilter[0]);
    m_pDoc->UpdateAllViews(UpdateHint::kSelectionChanged, m_pDoc);
    return true;
  }
  switch (id) {
    case cmdid::kObjectListKeyword:
      ApplyKeyword();
      return true;
    case cmdid::kObjectListSearch:
      ApplyKeyword();
      if (m_pDoc) m_pDoc->UpdateAllViews(UpdateHint::kSelectionChanged, m_pDoc);
      return true;
    case cmdid::kObjectListDates:
      // Switching only sets the flag and the enabled state of the date fields. The list itself
      // changes at the next Rebuild, which the search command can bring about.
      m_bDateFilter = !m_bDateFilter;
      m_bStartEnabled = m_bModeEnabled = m_bDateFilter;
      m_bEndEnabled = m_bDateFilter && m_dateMode == kDateRange;
      ToolBarChanged();
      return true;
    case cmdid::kObjectListPagesPdf:
    case cmdid::kObjectListPagesPrint:
    case cmdid::kObjectListReportPdf:
    case cmdid::kObjectListReportPrint:
      if (m_pDoc) RunOutput(id);
      return true;
    case cmdid::kDelete:
      if (sendViewCommand) sendViewCommand(cmdid::kDelete);
      return true;
    default:
      return false;
  }
}

bool CPWObjectListView::OnUpdateCommand(CCmdUI& ui) {
  const uint32_t id = ui.m_nID;
  const bool objects = m_pDoc && m_pDoc->CountPWObjects(0, 0) > 0;
  if (id == cmdid::kObjectListTypes || (id >= cmdid::kObjectListAllTypes && id <= cmdid::kObjectListTypesLast)) {
    ui.SetCheck(m_typeFilter[id == cmdid::kObjectListTypes ? 0 : TypeIndexOfCommand(id)]);
    ui.Enable(objects);
    return true;
  }
  switch (id) {
    case cmdid::kObjectListDates:
      ui.SetCheck(m_bDateFilter);
      ui.Enable(objects);
      return true;
    case cmdid::kObjectListSearch:
      ui.Enable(objects);
      return true;
    case cmdid::kObjectListStartDateMenu:
    case cmdid::kObjectListEndDateMenu:
      ui.Enable(m_bDateFilter);
      return true;
    case cmdid::kObjectListPagesPdf:
    case cmdid::kObjectListPagesPrint:
    case cmdid::kObjectListReportPdf:
    case cmdid::kObjectListReportPrint:
      // Uses the same row limit as RunOutput, so an enabled command has something to output.
      ui.Enable(m_pDoc && m_wndReport.GetRows().size() > 1);
      return true;
    case cmdid::kDelete:
      // Deletion goes through the document's selection, and SelectInDocument covers one page only.
      // Rows from several pages would show more as selected than would be deleted, so the command
      // is disabled for them.
      ui.Enable(m_pDoc && m_pDoc->GetSelectedPWObjects(nullptr, false, true) > 0 && !m_wndReport.GetRows().empty() &&
                SelectedRowsOnOnePage());
      return true;
    default:
      return false;
  }
}

void CPWObjectListView::OnDateModeChanged(int mode) {
  // Values outside 0 to 2 are pulled to the nearest one, so 5 becomes 2.
  m_dateMode = std::clamp(mode, 0, 2);
  m_bEndEnabled = m_bDateFilter && m_dateMode == kDateRange;
  ToolBarChanged();
}
