#include "pageobjects/pw_table_cell_object.h"

#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/object_document.h"
#include "pageobjects/pw_object_factory.h"
#include "pageobjects/pw_table_object.h"

namespace {

CPWObject* createCell(bool, const RECT& frame, int32_t, int32_t id, int32_t, const std::vector<POINT>&, int32_t) {
  return new CPWTableCellObject(id, frame);
}

}  // namespace

void CPWTableCellObject::RegisterClass() { RegisterPWObjectClass(PWOBJ_CELL, createCell); }

CPWTableCellObject::CPWTableCellObject(int32_t id, const RECT& frame) : Base(id, frame) { SetSelectedFlag(false); }

CPWObject* CPWTableCellObject::CreateObject() { return new CPWTableCellObject(0, RECT{0, 0, 0, 0}); }

icu::UnicodeString CPWTableCellObject::ColumnLetters(int32_t column) {
  icu::UnicodeString s;
  if (column < 0) return s;
  if (column / 26 >= 1) s.append(static_cast<char16_t>(u'a' + (column / 26 - 1) % 26));
  s.append(static_cast<char16_t>(u'a' + column % 26));
  return s;
}

CPWObject& CPWTableCellObject::Copy(const CPWObject& other) {
  Base::Copy(other);
  if (auto* c = dynamic_cast<const CPWTableCellObject*>(&other)) m_column = c->m_column;
  return *this;
}

// Only the text box's record: a cell has no order or repeat flag of its own.
void CPWTableCellObject::Serialize(CUXArchive& ar) { CPWTextObject::Serialize(ar); }

void CPWTableCellObject::Draw(CPWCanvas& canvas) {
  if (!m_bDraw) return;
  Base::Draw(canvas);
}

void CPWTableCellObject::DrawTracker(HDC dc) {
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (!doc || !dc || !doc->PatternBrush(2)) return;
  SaveDC(dc);
  SetTextColor(dc, 0xEACAB6);
  SetBkColor(dc, 0xFFFFFF);
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(doc->PatternBrush(2)));
  PatBlt(dc, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, PATAND);
  RestoreDC(dc, -1);
}

int CPWTableCellObject::HitTest(POINT p) { return CPWRectObject::HitTest(p); }

void CPWTableCellObject::Invalidate() { CPWRectObject::Invalidate(); }

bool CPWTableCellObject::IsPropertySupported(int id, bool toolMode) const {
  if (toolMode) return false;
  for (int k : {100, 101, 300, 302, 303, 304, 305, 306, 308, 600, 603})
    if (id == k) return true;
  return false;
}

CFormulaObject* CPWTableCellObject::GetTable() const { return m_pTable; }

void CPWTableCellObject::SetValue(const icu::UnicodeString& value) {
  SetText(value, false);
  ClearImage(value);
  if (m_imageForm) AddImage(value);
}

void CPWTableCellObject::ClearText() { SetText(icu::UnicodeString(), false); }

bool IsLockedObject(const CPWObject& o) {
  if (o.GetType() == PWOBJ_CELL) {
    const auto& cell = static_cast<const CPWTableCellObject&>(o);
    if (cell.GetParentTable() && cell.GetParentTable()->IsLocked()) return true;
  }
  return o.IsLocked();
}
