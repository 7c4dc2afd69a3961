/*
 * Holds report records and turns them into the rows that are shown. The control owns the records,
 * while rows, selection and focus only point at them. Populate filters, groups and sorts the
 * records into rows, then drops selection and focus for records that no longer have a row. Adding
 * a record or changing the sort therefore shows only after Populate runs. Row numbers are
 * positions in that list, headings included, and a heading has a null record.
 */
#include "xtp/report_control.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace xtp {

int CXTPReportRecordItem::Compare(const CXTPReportRecordItem& other) const {
  // A checkbox on either side makes the check state decide, not the text: unchecked against
  // checked gives 0 - 1 = -1, so unchecked comes first in ascending order.
  if (HasCheckbox() || other.HasCheckbox()) return int(IsChecked()) - int(other.IsChecked());
  return GetCaption().compare(other.GetCaption());
}

void CXTPReportRecordItem::OnClick() {
  if (m_bCheckbox && m_bEditable) m_bChecked = !m_bChecked;
}

icu::UnicodeString CXTPReportRecordItemNumber::GetCaption() const {
  char text[64];
  // The caption has no decimals, but Compare uses the full value: 1.2 and 1.4 both show as 1 and
  // still sort apart.
  std::snprintf(text, sizeof text, "%.0f", m_value);
  return icu::UnicodeString::fromUTF8(text);
}

int CXTPReportRecordItemNumber::Compare(const CXTPReportRecordItem& other) const {
  // Against another kind of item there is no common value, so the base comparison by check state
  // or caption decides.
  if (auto* n = dynamic_cast<const CXTPReportRecordItemNumber*>(&other))
    return m_value < n->m_value ? -1 : m_value > n->m_value ? 1 : 0;
  return CXTPReportRecordItem::Compare(other);
}

bool CXTPReportRecordItemDateTime::GetLocalTime(struct tm& out) const {
  // Only moments after the epoch and before year 3001 have a date here.
  if (m_time < 0 || m_time > 32535215999LL) return false;
  // The offset is added first and the sum is then read as UTC, which keeps the process time zone
  // out of it. With an offset of 540 minutes, time 0 becomes 32400 and reads as 09:00 on 1 January
  // 1970.
  const std::time_t local = static_cast<std::time_t>(m_time + int64_t(m_offsetMinutes) * 60);
  return gmtime_r(&local, &out) != nullptr;
}

icu::UnicodeString CXTPReportRecordItemDateTime::GetCaption() const {
  struct tm t {};
  if (!GetLocalTime(t)) return icu::UnicodeString(u"なし");
  char text[128];
  // strftime returns 0 when the text doesn't fit the buffer, and the caption is then empty.
  const size_t n = std::strftime(text, sizeof text, m_format, &t);
  return icu::UnicodeString::fromUTF8(std::string(text, n));
}

int CXTPReportRecordItemDateTime::Compare(const CXTPReportRecordItem& other) const {
  if (auto* d = dynamic_cast<const CXTPReportRecordItemDateTime*>(&other))
    return m_time < d->m_time ? -1 : m_time > d->m_time ? 1 : 0;
  return CXTPReportRecordItem::Compare(other);
}

CXTPReportRecordItem* CXTPReportRecord::AddItem(std::unique_ptr<CXTPReportRecordItem> item) {
  m_items.push_back(std::move(item));
  return m_items.back().get();
}

CXTPReportRecordItem* CXTPReportRecord::GetItem(int index) const {
  return index >= 0 && index < GetItemCount() ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

const CXTPReportColumn* CXTPReportControl::FindColumn(int itemIndex) const {
  for (const CXTPReportColumn& c : m_columns)
    if (c.itemIndex == itemIndex) return &c;
  return nullptr;
}

CXTPReportRecord* CXTPReportControl::AddRecord(std::unique_ptr<CXTPReportRecord> record) {
  m_records.push_back(std::move(record));
  return m_records.back().get();
}

void CXTPReportControl::ResetContent() {
  // Rows, selection and focus point into the records, so they are emptied before the records are
  // destroyed.
  m_rows.clear();
  m_selected.clear();
  m_focused = nullptr;
  m_records.clear();
  RedrawControl();
}

void CXTPReportControl::SetSortColumn(int itemIndex, bool ascending) {
  m_sortItem = itemIndex;
  m_sortAscending = ascending;
}

namespace {

bool ShowsText(const CXTPReportControl& report, const CXTPReportRecord& record, const icu::UnicodeString& folded) {
  for (const CXTPReportColumn& c : report.GetColumns()) {
    if (!c.visible) continue;
    const CXTPReportRecordItem* item = record.GetItem(c.itemIndex);
    // A missing cell or a checkbox has no text to match, so the filter passes over it.
    if (!item || item->HasCheckbox()) continue;
    icu::UnicodeString caption = item->GetCaption();
    if (caption.foldCase().indexOf(folded) >= 0) return true;
  }
  return false;
}

int CompareItems(const CXTPReportRecord* a, const CXTPReportRecord* b, int item) {
  const CXTPReportRecordItem* x = a->GetItem(item);
  const CXTPReportRecordItem* y = b->GetItem(item);
  // A record without the item sorts before one that has it, and two without it count as equal.
  if (!x || !y) return int(x != nullptr) - int(y != nullptr);
  return x->Compare(*y);
}

}  // namespace

void CXTPReportControl::Populate() {
  icu::UnicodeString folded = m_filterText;
  folded.foldCase();
  std::vector<CXTPReportRecord*> shown;
  for (const auto& r : m_records)
    if (folded.isEmpty() || ShowsText(*this, *r, folded)) shown.push_back(r.get());
  // The group decides first and is ascending whatever the sort direction. The stable sort keeps
  // ties in the order the records were added. Descending tests s > 0 rather than negating s < 0,
  // because equal items must not count as less than each other.
  std::stable_sort(shown.begin(), shown.end(), [this](const CXTPReportRecord* a, const CXTPReportRecord* b) {
    if (m_groupItem >= 0) {
      const int g = CompareItems(a, b, m_groupItem);
      if (g != 0) return g < 0;
    }
    if (m_sortItem >= 0) {
      const int s = CompareItems(a, b, m_sortItem);
      return m_sortAscending ? s < 0 : s > 0;
    }
    return false;
  });
  m_rows.clear();
  for (size_t i = 0; i < shown.size(); ++i) {
    // A heading goes in wherever the group value differs from the previous record's. Groups A, A,
    // B give five rows: heading, record, record, heading, record. The heading's second field is
    // the first record of its group.
    if (m_groupItem >= 0 && (i == 0 || CompareItems(shown[i - 1], shown[i], m_groupItem) != 0))
      m_rows.push_back(CXTPReportRow{nullptr, shown[i]});
    m_rows.push_back(CXTPReportRow{shown[i], shown[i]});
  }
  // FindRow searches the new rows, so this has to come after they are rebuilt.
  std::erase_if(m_selected, [this](CXTPReportRecord* r) { return FindRow(r) < 0; });
  if (m_focused && FindRow(m_focused) < 0) m_focused = nullptr;
  RedrawControl();
}

int CXTPReportControl::FindRow(const CXTPReportRecord* record) const {
  // Headings hold a null record, so without this test a null focus would be found at the first
  // heading.
  if (!record) return -1;
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].record == record) return static_cast<int>(i);
  return -1;
}

std::vector<int> CXTPReportControl::GetSelectedRows() const {
  std::vector<int> rows;
  for (CXTPReportRecord* r : m_selected)
    if (const int i = FindRow(r); i >= 0) rows.push_back(i);
  return rows;
}

void CXTPReportControl::SetSelectedRows(const std::vector<int>& rows) {
  m_selected.clear();
  // Headings, rows out of range and repeats are dropped.
  for (int i : rows)
    if (i >= 0 && i < static_cast<int>(m_rows.size()) && m_rows[static_cast<size_t>(i)].record &&
        std::find(m_selected.begin(), m_selected.end(), m_rows[static_cast<size_t>(i)].record) == m_selected.end())
      m_selected.push_back(m_rows[static_cast<size_t>(i)].record);
}

void CXTPReportControl::SelectRecords(const std::vector<CXTPReportRecord*>& records) {
  std::vector<int> rows;
  // A record that isn't shown gives -1, which SetSelectedRows ignores. Sorting makes the selection
  // follow row order, not the caller's order.
  for (CXTPReportRecord* r : records) rows.push_back(FindRow(r));
  std::sort(rows.begin(), rows.end());
  SetSelectedRows(rows);
}

bool CXTPReportControl::IsRowSelected(int row) const {
  if (row < 0 || row >= static_cast<int>(m_rows.size()) || !m_rows[static_cast<size_t>(row)].record) return false;
  return std::find(m_selected.begin(), m_selected.end(), m_rows[static_cast<size_t>(row)].record) != m_selected.end();
}

void CXTPReportControl::SetFocusedRow(int row) {
  m_focused = row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(row)].record : nullptr;
}

int CXTPReportControl::GetFocusedRow() const { return FindRow(m_focused); }

void CXTPReportControl::ClickItem(int row, int itemIndex) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
  // The item changes before the listener is told, so the listener sees the new check state. A
  // click on a heading is reported too.
  if (CXTPReportRecord* r = m_rows[static_cast<size_t>(row)].record)
    if (CXTPReportRecordItem* item = r->GetItem(itemIndex)) item->OnClick();
  if (onNotify) onNotify(kNotifyClick, row, itemIndex);
}

}  // namespace xtp
