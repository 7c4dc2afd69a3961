#include "pageobjects/pw_table_object.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "corelib/qxxml.h"
#include "pageobjects/object_context.h"
#include "pageobjects/pw_geometry.h"
#include "pageobjects/object_settings.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "object_helpers.h"
#include "pageobjects/object_document.h"
#include "pageobjects/pw_canvas.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/pw_object_factory.h"
#include "foundation/pw_xml_util.h"
#include "foundation/cux_archive.h"
#include "uicommon/qxm_resource.h"

using QXCommonNS::QXElement;
using QXCommonNS::QXName;

namespace {

using pwobj::ptIn;

CPWObject* createTable(bool select, const RECT& frame, int32_t, int32_t id, int32_t seqNo,
                       const std::vector<POINT>& points, int32_t rotation) {
  // The grid size comes with the first point: rows, then columns.
  const int rows = points.empty() ? 3 : static_cast<int>(points[0].x);
  const int columns = points.empty() ? 3 : static_cast<int>(points[0].y);
  auto* t = new CPWTableObject(id, frame, seqNo, rows, columns, select);
  if (rotation != 0) t->CPWObject::SetRotation(rotation, SIZE{0, 0});
  return t;
}

// A product of a length and a ratio, truncated; file ratios that are not
// finite or far out of range give no length instead of an undefined cast.
LONG truncLength(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::clamp(v, -1073741824.0, 1073741824.0);
  return static_cast<LONG>(std::trunc(v));
}

// A boundary moved by a length, kept inside the coordinate range.
LONG addLength(LONG base, double length) {
  const int64_t v = static_cast<int64_t>(base) + truncLength(length);
  return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool inFrame(const RECT& r, POINT p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }
// GDI's point-in-rectangle: right and bottom edges excluded.
// The C library's atof of a token: the longest number at its start, else 0.
double atofToken(const std::string& token) {
  size_t b = token.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return 0.0;
  if (token[b] == '+') ++b;
  double v = 0.0;
  auto [ptr, ec] = std::from_chars(token.data() + b, token.data() + token.size(), v);
  return ec == std::errc() ? v : 0.0;
}

// The ratios of "height-ratios" / "width-ratios": tokens between spaces up to
// the first empty one. False for a value that is not a finite number or a
// list longer than any grid may be.
bool readRatios(QXElement* e, const char* name, std::vector<float>& out) {
  out.clear();
  std::string text;
  pwxml::Text(e, name).toUTF8String(text);
  if (text.empty()) return true;
  size_t pos = 0;
  for (;;) {
    const size_t end = text.find(' ', pos);
    const std::string token = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (token.empty()) break;
    const double v = atofToken(token);
    if (!std::isfinite(v) || out.size() >= static_cast<size_t>(CPWTableObject::kMaxCount)) return false;
    out.push_back(static_cast<float>(v));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return true;
}

// Six decimals and a space each, as "%f " writes them in the C locale: a
// window toolkit may set the user's locale, whose decimal comma the readers
// would not take.
icu::UnicodeString ratioText(const std::vector<float>& ratios) {
  std::string s;
  char buf[64];
  for (float r : ratios) {
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<double>(r), std::chars_format::fixed, 6);
    if (ec != std::errc()) continue;
    s.append(buf, end);
    s += ' ';
  }
  return icu::UnicodeString::fromUTF8(s);
}

void deleteRows(std::vector<CPWTableObject::CellRow>& rows) {
  for (auto& row : rows)
    for (CPWTableCellObject* c : row) delete c;
  rows.clear();
}

// The view's client context prepared for the current page; released on scope exit.
class PageDC {
public:
  PageDC() : m_view(GetObjectContext().activeView) {
    if (m_view) m_dc = m_view->GetPageDC();
  }
  ~PageDC() {
    if (m_dc) m_view->ReleasePageDC(m_dc);
  }
  PageDC(const PageDC&) = delete;
  PageDC& operator=(const PageDC&) = delete;
  HDC get() const { return m_dc; }

private:
  ViewMapping* m_view;
  HDC m_dc = nullptr;
};

}  // namespace

void CPWTableObject::RegisterClass() {
  RegisterPWObjectClass(PWOBJ_TABLE, createTable);
  CPWTableCellObject::RegisterClass();
}

CPWTableObject::CPWTableObject(int32_t id, const RECT& frame, int32_t seqNo, int rows, int columns, bool select)
    : CPWRectObject(select, id, frame, PWOBJ_TABLE, 0), m_sequenceNumber(seqNo) {
  m_lineColor = -1;
  m_fillColor = -1;
  m_dragPoint = NoDragPoint();
  SetRowCount(rows, -1, false, false);
  SetColumnCount(columns, -1, false, false);
}

CPWTableObject::~CPWTableObject() { DeleteAllCells(); }

CPWObject* CPWTableObject::CreateObject() { return new CPWTableObject(0, RECT{0, 0, 0, 0}, 0, 0, 0, true); }

CPWTableCellObject* CPWTableObject::GetCell(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return nullptr;
  const CellRow& r = m_rows[row];
  if (column < 0 || column >= static_cast<int>(r.size())) return nullptr;
  return r[column];
}

CPWTableCellObject* CPWTableObject::NewCell(int row, int column) {
  auto* c = new CPWTableCellObject(row + 1, RECT{0, 0, 0, 0});
  c->m_column = column;
  c->m_pTable = this;
  return c;
}

void CPWTableObject::RebuildCellList() {
  StateChanged();
  m_cellList.clear();
  for (const CellRow& row : m_rows) m_cellList.insert(m_cellList.end(), row.begin(), row.end());
}

void CPWTableObject::DeleteAllCells() {
  deleteRows(m_rows);
  m_cellList.clear();
  StateChanged();
}

LONG CPWTableObject::RowBoundary(int i) const {
  LONG y = m_rect.top;
  const double h = static_cast<double>(m_rect.bottom) - m_rect.top;
  for (int k = 0; k <= i && k < static_cast<int>(m_rowHeightRatios.size()); ++k)
    y = addLength(y, h * m_rowHeightRatios[k]);
  return y;
}

LONG CPWTableObject::ColumnBoundary(int j) const {
  LONG x = m_rect.left;
  const double w = static_cast<double>(m_rect.right) - m_rect.left;
  for (int k = 0; k <= j && k < static_cast<int>(m_columnWidthRatios.size()); ++k)
    x = addLength(x, w * m_columnWidthRatios[k]);
  return x;
}

void CPWTableObject::LayoutCells() {
  // In double: frames near the coordinate range have widths past it.
  const double w = static_cast<double>(m_rect.right) - m_rect.left;
  const double h = static_cast<double>(m_rect.bottom) - m_rect.top;
  if (w == 0 || h == 0) return;
  std::vector<LONG> xs{m_rect.left}, ys{m_rect.top};
  for (float r : m_columnWidthRatios) xs.push_back(addLength(xs.back(), w * r));
  for (float r : m_rowHeightRatios) ys.push_back(addLength(ys.back(), h * r));
  for (size_t i = 0; i < m_rows.size() && i + 1 < ys.size(); ++i)
    for (size_t j = 0; j < m_rows[i].size() && j + 1 < xs.size(); ++j)
      m_rows[i][j]->SetRect(RECT{xs[j], ys[i], xs[j + 1], ys[i + 1]}, false);
}

void CPWTableObject::SetCount(bool byRows, int count, int split, bool notify, bool redrawFilled) {
  if (count <= 0 || count > kMaxCount) return;
  const int m = byRows ? m_rowCount : m_columnCount;
  const int n = count - m;
  std::vector<float>& ratios = byRows ? m_rowHeightRatios : m_columnWidthRatios;
  const std::vector<float> old = ratios;
  const double extent = byRows ? static_cast<double>(m_rect.bottom) - m_rect.top
                               : static_cast<double>(m_rect.right) - m_rect.left;
  LONG& edge = byRows ? m_rect.bottom : m_rect.right;
  if (split >= 0 && (n != 1 || split >= m)) split = -1;  // a split halves an existing row, adding one
  auto oldRatio = [&](int k) { return k < static_cast<int>(old.size()) ? old[k] : 0.0f; };

  CPWObjectDocument* doc = ActiveObjectDocument();
  auto styleNewCell = [&](CPWTableCellObject* c) {
    if (m_sequenceNumber == 0 || !doc) return;
    if (CPWObject* d = doc->DefaultObject(PWOBJ_CELL)) c->CopyStyle(*d);
    c->CPWObject::SetRotation(doc->GetCurrentPageRotation(), SIZE{0, 0});
  };

  float e = 0.0f;
  RECT changed{0, 0, 0, 0};
  bool frameChanged = false;
  if (n > 0) {
    if (byRows) {
      for (int r = m; r < count; ++r) {
        CellRow row;
        for (int j = 0; j < m_columnCount; ++j) {
          row.push_back(NewCell(r, j));
          styleNewCell(row.back());
        }
        m_rows.push_back(std::move(row));
      }
    } else {
      for (size_t r = 0; r < m_rows.size(); ++r)
        for (int j = m; j < count; ++j) {
          m_rows[r].push_back(NewCell(static_cast<int>(r), j));
          styleNewCell(m_rows[r].back());
        }
    }
    if (m >= 1 && split < 0) {
      e = static_cast<float>(n) * oldRatio(m - 1);
      edge += truncLength(extent * e);
      changed = m_rect;
      frameChanged = true;
    }
  } else if (n < 0) {
    changed = m_rect;
    if (byRows) {
      for (int r = m - 1; r >= count && !m_rows.empty(); --r) {
        for (CPWTableCellObject* c : m_rows.back()) delete c;
        m_rows.pop_back();
      }
    } else {
      for (CellRow& row : m_rows)
        while (static_cast<int>(row.size()) > count) {
          delete row.back();
          row.pop_back();
        }
    }
    if (m >= 1) {
      double s = 0.0;
      float removed = 0.0f;
      for (int k = m - 1; k >= count; --k) {
        s += extent * oldRatio(k);
        removed += oldRatio(k);
      }
      e = -removed;
      edge -= truncLength(s);
      frameChanged = true;
    }
  }

  std::vector<float> next(count);
  if (split < 0 && old.empty()) {
    std::fill(next.begin(), next.end(), 1.0f / static_cast<float>(count));
  } else if (split < 0) {
    const float last = oldRatio(m - 1);
    for (int k = 0; k < count; ++k) next[k] = (k < m ? oldRatio(k) : last) / (1.0f + e);
  } else {
    for (int k = 0; k < count; ++k)
      next[k] = k < split ? oldRatio(k) : (k <= split + 1 ? oldRatio(split) / 2.0f : oldRatio(k - 1));
  }
  ratios = std::move(next);
  (byRows ? m_rowCount : m_columnCount) = static_cast<int16_t>(count);
  RebuildCellList();
  LayoutCells();

  ObjectContext& app = GetObjectContext();
  if (app.hasMainWindow && doc) {
    if (frameChanged) {
      doc->InvalidatePageRect(changed, 7);
    }
    if (notify) doc->ShowDataSourceRow(redrawFilled);
  }
}

void CPWTableObject::SetRowCount(int count, int split, bool notify, bool redrawFilled) {
  SetCount(true, count, split, notify, redrawFilled);
}

void CPWTableObject::SetColumnCount(int count, int split, bool notify, bool redrawFilled) {
  SetCount(false, count, split, notify, redrawFilled);
}

void CPWTableObject::SetSizes(bool byRows, const std::vector<int>& sizes) {
  if (sizes.empty()) return;
  SetCount(byRows, static_cast<int>(sizes.size()), -1, true, false);
  if ((byRows ? m_rowCount : m_columnCount) != static_cast<int>(sizes.size())) return;
  float sum = 0.0f;
  for (int s : sizes) sum += static_cast<float>(s);
  // Sizes that add up to nothing give no fractions: the counts' ratios stay.
  if (!(sum > 0.0f)) return;
  LONG& edge = byRows ? m_rect.bottom : m_rect.right;
  edge = (byRows ? m_rect.top : m_rect.left) + truncLength(sum);
  std::vector<float>& ratios = byRows ? m_rowHeightRatios : m_columnWidthRatios;
  for (size_t k = 0; k < sizes.size(); ++k) ratios[k] = static_cast<float>(sizes[k]) / sum;
  LayoutCells();
}

void CPWTableObject::SetRowHeights(const std::vector<int>& heights) { SetSizes(true, heights); }
void CPWTableObject::SetColumnWidths(const std::vector<int>& widths) { SetSizes(false, widths); }

CPWObject& CPWTableObject::Copy(const CPWObject& other) {
  CPWRectObject::Copy(other);
  auto* t = dynamic_cast<const CPWTableObject*>(&other);
  if (!t || t == this) return *this;
  m_sequenceNumber = t->m_sequenceNumber;
  m_rowCount = t->m_rowCount;
  m_columnCount = t->m_columnCount;
  m_repeatData = t->m_repeatData;
  m_columnWidthRatios = t->m_columnWidthRatios;
  m_rowHeightRatios = t->m_rowHeightRatios;
  CopyCells(t->m_rows);
  return *this;
}

void CPWTableObject::CopyCells(const std::vector<CellRow>& rows) {
  DeleteAllCells();
  for (size_t i = 0; i < rows.size(); ++i) {
    CellRow row;
    for (CPWTableCellObject* s : rows[i]) {
      CPWTableCellObject* c = NewCell(static_cast<int>(i), s ? s->m_column : 0);
      if (s) c->Copy(*s);
      c->SetId(static_cast<int32_t>(i) + 1);
      c->m_pTable = this;
      row.push_back(c);
    }
    m_rows.push_back(std::move(row));
  }
  RebuildCellList();
}

void CPWTableObject::CopyStyle(const CPWObject& other) {
  CPWRectObject::CopyStyle(other);
  auto* t = dynamic_cast<const CPWTableObject*>(&other);
  if (!t) return;
  m_repeatData = t->m_repeatData;
  SetRowCount(t->m_rowCount, -1, false, false);
  SetColumnCount(t->m_columnCount, -1, false, false);
  if (!t->m_columnWidthRatios.empty() && t->m_columnWidthRatios.size() == m_columnWidthRatios.size())
    m_columnWidthRatios = t->m_columnWidthRatios;
  if (!t->m_rowHeightRatios.empty() && t->m_rowHeightRatios.size() == m_rowHeightRatios.size())
    m_rowHeightRatios = t->m_rowHeightRatios;
}

void CPWTableObject::SetRotation(int32_t angle, SIZE pageSize) {
  CPWRectObject::SetRotation(angle, pageSize);
  for (CPWObject* c : m_cellList) c->SetRotation(angle, pageSize);
}

void CPWTableObject::SetRect(const RECT& rect, bool repaint) {
  if (repaint) Invalidate();
  if (m_bLock) return;
  m_rect = rect;
  if (m_rect.left > m_rect.right) std::swap(m_rect.left, m_rect.right);
  if (m_rect.top > m_rect.bottom) std::swap(m_rect.top, m_rect.bottom);
  LayoutCells();
  if (repaint) Invalidate();
}

void CPWTableObject::Invalidate() {
  ObjectContext& app = GetObjectContext();
  if (!app.ActiveDocument() || !app.activeView) return;
  const int number = m_sequenceNumber;
  InvalidateLabelAreas(true, &number);
  CPWRectObject::Invalidate();
}

void CPWTableObject::SetSequenceNumber(int32_t number, bool redraw) {
  ObjectContext& app = GetObjectContext();
  // The number is kept even where no view shows it (readers and converters
  // set it without one).
  if (!app.ActiveDocument() || !app.activeView) {
    m_sequenceNumber = number;
    return;
  }
  if (redraw) {
    const int old = m_sequenceNumber;
    InvalidateLabelAreas(false, &old);
  }
  m_sequenceNumber = number;
  if (redraw) InvalidateLabelAreas(false, &number);
}

bool CPWTableObject::IsPropertySupported(int id, bool toolMode) const {
  if (m_cellSelectMode) {
    CPWTableCellObject* first = GetCell(0, 0);
    return first ? first->IsPropertySupported(id, toolMode) : false;
  }
  if (toolMode) return id == 0 || id == 500;
  for (int k : {100, 101, 102, 500, 600, 601, 602, 700, 701})
    if (id == k) return true;
  return false;
}

int CPWTableObject::HitTest(POINT p) {
  int c = HitTestFrame(m_rect, *this, p, m_lineWidth, -1);
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (!doc) return PWHIT_NONE;
  const POINT q = DeviceToLogicalPoint(p);
  const POINT o = LogicalToDevicePoint(POINT{0, 0});
  const LONG t7 = std::labs(DeviceToLogicalPoint(POINT{o.x + 7, o.y}).x);
  const LONG tb = truncLength(ActiveViewScale() * 3.0);
  const RECT& f = m_rect;
  const double w = static_cast<double>(f.right) - f.left, h = static_cast<double>(f.bottom) - f.top;
  auto rowH = [&](int k) { return k >= 0 && k < static_cast<int>(m_rowHeightRatios.size()) ? h * m_rowHeightRatios[k] : 0.0; };
  auto colW = [&](int k) {
    return k >= 0 && k < static_cast<int>(m_columnWidthRatios.size()) ? w * m_columnWidthRatios[k] : 0.0;
  };
  const bool inside = ptIn(f, q);
  int state = c;
  if (c == PWHIT_NONE) {
    state = inside ? static_cast<int>(kHitCell) : static_cast<int>(PWHIT_NONE);
  } else if (c == PWHIT_BODY && inside) {
    // Next to an edge whose row or column is thinner than 7 pixels the cell wins over the frame.
    const bool thin = (q.y < f.top + t7 && t7 > rowH(0)) || (q.y > f.bottom - t7 && t7 > rowH(m_rowCount - 1)) ||
                      (q.x < f.left + t7 && t7 > colW(0)) || (q.x > f.right - t7 && t7 > colW(m_columnCount - 1));
    state = thin ? static_cast<int>(kHitCell) : static_cast<int>(PWHIT_BODY);
  } else if (c == PWHIT_BODY) {
    state = q.y < f.top ? static_cast<int>(kHitColumnZone)
                        : (q.x < f.left ? static_cast<int>(kHitRowZone) : static_cast<int>(PWHIT_BODY));
  }

  auto onLine = [&](POINT a, POINT b) {
    RECT d = LogicalToDeviceRect(RECT{a.x, a.y, b.x, b.y}, true);
    d = RECT{d.left - tb, d.top - tb, d.right + tb, d.bottom + tb};
    return ptIn(d, p);
  };
  if (state == kHitRowZone || state == kHitCell) {
    m_hitRow = 0;
    for (int i = 0; i <= m_rowCount - 2; ++i) {
      const LONG y = RowBoundary(i);
      if (state == kHitCell && onLine(POINT{f.left, y}, POINT{f.right, y})) {
        state = kHitRowBoundary;
        m_hitRow = i;
        if (q.y >= y) {
          for (int k = i + 1; k < m_rowCount; ++k)
            if (truncLength(rowH(k)) > t7) {
              m_hitRow = k - 1;
              break;
            }
        }
        break;
      }
      if (q.y < y) {
        m_hitRow = i;
        break;
      }
      m_hitRow = i + 1;
    }
  }
  if (state == kHitColumnZone || state == kHitCell) {
    m_hitColumn = 0;
    for (int j = 0; j <= m_columnCount - 2; ++j) {
      const LONG x = ColumnBoundary(j);
      if (state == kHitCell && onLine(POINT{x, f.top}, POINT{x, f.bottom})) {
        state = kHitColumnBoundary;
        m_hitColumn = j;
        if (q.x >= x) {
          for (int k = j + 1; k < m_columnCount; ++k)
            if (truncLength(colW(k)) > t7) {
              m_hitColumn = k - 1;
              break;
            }
        }
        break;
      }
      if (q.x < x) {
        m_hitColumn = j;
        break;
      }
      m_hitColumn = j + 1;
    }
  }
  m_hitState = state;
  m_dragPoint = NoDragPoint();
  if (state == PWHIT_NONE) return PWHIT_NONE;
  return GetHitCode(*this, state);
}

void CPWTableObject::SetSelect(bool select, bool repaint) {
  CPWObject::SetSelect(select, repaint);
  m_cellSelectMode = true;
  StateChanged();
  m_savedSelection.clear();
  if (select) {
    for (CPWObject* c : m_cellList) m_savedSelection.push_back(c->IsSelected());
    auto selectIf = [&](CPWTableCellObject* c) {
      if (c && !c->IsSelected()) c->SetSelect(true, repaint);
    };
    switch (m_hitState) {
      case kHitColumnZone:
        for (CellRow& row : m_rows) selectIf(m_hitColumn < static_cast<int>(row.size()) ? row[m_hitColumn] : nullptr);
        break;
      case kHitRowZone:
        if (m_hitRow >= 0 && m_hitRow < static_cast<int>(m_rows.size()))
          for (CPWTableCellObject* c : m_rows[m_hitRow]) selectIf(c);
        break;
      case kHitCell: selectIf(GetCell(m_hitRow, m_hitColumn)); break;
      default:
        m_savedSelection.clear();
        for (CPWObject* c : m_cellList)
          if (c->IsSelected()) c->SetSelect(false, repaint);
        m_cellSelectMode = false;
        StateChanged();
        break;
    }
    return;
  }
  for (CPWObject* c : m_cellList)
    if (c->IsSelected()) c->SetSelect(false, repaint);
  m_cellSelectMode = false;
  StateChanged();
}

int CPWTableObject::GetSelectedCells(std::vector<CPWObject*>* out) const {
  if (!m_cellSelectMode) return 0;
  int n = 0;
  for (CPWObject* c : m_cellList) {
    if (!c->IsSelected()) continue;
    ++n;
    if (out) out->push_back(c);
  }
  return n;
}

void CPWTableObject::SelectCells(const std::vector<CPWObject*>& cells) {
  m_cellSelectMode = false;
  StateChanged();
  for (CPWObject* c : cells)
    if (c) c->SetSelect(true, true);
  if (!cells.empty()) {
    CPWObject::SetSelect(true, true);
    m_cellSelectMode = true;
    StateChanged();
  }
}

void CPWTableObject::DeselectAllCells(bool redraw) {
  for (CPWObject* c : m_cellList) c->SetSelect(false, redraw);
}

int CPWTableObject::GetSelectedRow() const {
  if (!m_cellSelectMode) return -1;
  int found = -1;
  for (size_t i = 0; i < m_rows.size(); ++i)
    for (CPWTableCellObject* c : m_rows[i]) {
      if (!c->IsSelected()) continue;
      if (found >= 0 && found != static_cast<int>(i)) return -1;
      found = static_cast<int>(i);
    }
  return found;
}

int CPWTableObject::GetSelectedColumn() const {
  if (!m_cellSelectMode) return -1;
  int found = -1;
  for (const CellRow& row : m_rows)
    for (size_t j = 0; j < row.size(); ++j) {
      if (!row[j]->IsSelected()) continue;
      if (found >= 0 && found != static_cast<int>(j)) return -1;
      found = static_cast<int>(j);
    }
  return found;
}

bool CPWTableObject::DragPointInFrame() const { return inFrame(m_rect, m_dragPoint); }

void CPWTableObject::DrawDragLine(HDC dc, POINT at) const {
  if (!dc) return;
  const POINT line[2] = {m_hitState == kHitColumnBoundary ? POINT{at.x, m_rect.top} : POINT{m_rect.left, at.y},
                         m_hitState == kHitColumnBoundary ? POINT{at.x, m_rect.bottom} : POINT{m_rect.right, at.y}};
  Polyline(dc, line, 2);
}

void CPWTableObject::DragTo(const POINT* q) {
  ObjectContext& app = GetObjectContext();
  if (!app.ActiveDocument() || !app.activeView) return;
  PageDC page;
  HDC dc = page.get();
  HPEN pen = nullptr;
  if (dc) {
    SaveDC(dc);
    SetROP2(dc, R2_XORPEN);
    // XOR with a black pen leaves every pixel as it is: white inverts, so the
    // line shows on any background and a second pass takes it away.
    pen = CreatePen(PS_DOT, 1, 0xFFFFFF);
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
  }
  const bool boundary = m_hitState == kHitColumnBoundary || m_hitState == kHitRowBoundary;
  if (!q) {
    if (boundary && DragPointInFrame()) {
      DrawDragLine(dc, m_dragPoint);
      m_dragPoint = NoDragPoint();
    }
  } else if (boundary) {
    const bool cols = m_hitState == kHitColumnBoundary;
    const int k = cols ? m_hitColumn : m_hitRow;
    const std::vector<float>& ratios = cols ? m_columnWidthRatios : m_rowHeightRatios;
    if (k >= 0 && k + 1 < static_cast<int>(ratios.size())) {
      const LONG lo = cols ? ColumnBoundary(k - 1) : RowBoundary(k - 1);
      const double extent = cols ? static_cast<double>(m_rect.right) - m_rect.left
                                 : static_cast<double>(m_rect.bottom) - m_rect.top;
      const LONG hi = lo + truncLength((static_cast<double>(ratios[k]) + ratios[k + 1]) * extent);
      const LONG v = cols ? q->x : q->y;
      if (v >= lo && v <= hi) {
        if (DragPointInFrame()) DrawDragLine(dc, m_dragPoint);
        m_dragPoint = cols ? POINT{v, pwobj::midOf(m_rect.top, m_rect.bottom)}
                           : POINT{pwobj::midOf(m_rect.left, m_rect.right), v};
        DrawDragLine(dc, m_dragPoint);
      }
    }
  } else if (m_hitState == kHitColumnZone || m_hitState == kHitRowZone || m_hitState == kHitCell) {
    auto columnAt = [&](LONG x) {
      for (int j = 0; j < m_columnCount; ++j)
        if (ColumnBoundary(j) > x) return j;
      return std::max(m_columnCount - 1, 0);
    };
    auto rowAt = [&](LONG y) {
      for (int i = 0; i < m_rowCount; ++i)
        if (RowBoundary(i) > y) return i;
      return std::max(m_rowCount - 1, 0);
    };
    int r0 = 0, r1 = m_rowCount - 1, c0 = 0, c1 = m_columnCount - 1;
    if (m_hitState != kHitRowZone) c0 = std::min(m_hitColumn, columnAt(q->x)), c1 = std::max(m_hitColumn, columnAt(q->x));
    if (m_hitState != kHitColumnZone) r0 = std::min(m_hitRow, rowAt(q->y)), r1 = std::max(m_hitRow, rowAt(q->y));
    size_t index = 0;
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i)
      for (int j = 0; j < static_cast<int>(m_rows[i].size()); ++j, ++index) {
        const bool want = (i >= r0 && i <= r1 && j >= c0 && j <= c1) ||
                          (!(i >= r0 && i <= r1 && j >= c0 && j <= c1) && index < m_savedSelection.size() &&
                           m_savedSelection[index]);
        CPWTableCellObject* c = m_rows[i][j];
        if (c->IsSelected() != want) c->SetSelect(want, true);
      }
  }
  if (dc) {
    RestoreDC(dc, -1);
    DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
  }
}

// The selected cells' highlight goes with the handles, so it shows only where
// handles are drawn (the page view, not the thumbnails or a picture).
void CPWTableObject::DrawTracker(HDC dc) {
  if (!dc) return;
  for (const CellRow& row : m_rows)
    for (CPWTableCellObject* c : row)
      if (c->IsSelected()) c->DrawTracker(dc);
  CPWRectObject::DrawTracker(dc);
}

void CPWTableObject::FinishDrag(POINT q) {
  DragTo(&q);
  CPWObjectDocument* doc = ActiveObjectDocument();
  const bool boundary = m_hitState == kHitColumnBoundary || m_hitState == kHitRowBoundary;
  if (boundary && DragPointInFrame() && doc) {
    const bool cols = m_hitState == kHitColumnBoundary;
    const int k = cols ? m_hitColumn : m_hitRow;
    std::vector<float>& ratios = cols ? m_columnWidthRatios : m_rowHeightRatios;
    const double extent =
        cols ? static_cast<double>(m_rect.right) - m_rect.left : static_cast<double>(m_rect.bottom) - m_rect.top;
    if (k >= 0 && k + 1 < static_cast<int>(ratios.size())) {
      CPWObject* before = doc->NewPWObject(*this, m_id);
      // A copy made with a given id gets no merge order of its own: undoing
      // must give the table back its own.
      before->SetSequenceNumber(m_sequenceNumber, false);
      doc->AddChangeUndo(before);
      const float f = ratios[k] + ratios[k + 1];
      const double s = extent * f;
      const double d = static_cast<double>((cols ? m_dragPoint.x : m_dragPoint.y)) -
                       (cols ? ColumnBoundary(k - 1) : RowBoundary(k - 1));
      // Two rows of no height have nothing to share.
      if (s > 0.0) {
        ratios[k] = static_cast<float>(f * (d / s));
        ratios[k + 1] = static_cast<float>(f * ((s - d) / s));
      }
    }
    DragTo(nullptr);
    LayoutCells();
    Invalidate();
    doc->MarkModified();
  }
  m_savedSelection.clear();
}

void CPWTableObject::Draw(CPWCanvas& canvas) {
  if (!m_bDraw) return;
  auto* gdiCanvas = dynamic_cast<CPWGdiCanvas*>(&canvas);
  const bool printing = gdiCanvas && gdiCanvas->m_bPrinting;
  for (const CellRow& row : m_rows)
    for (CPWTableCellObject* c : row) {
      if (printing && !c->IsOutput()) continue;
      c->Draw(canvas);
    }
  const CPWObjectSettings* settings = GetObjectContext().ObjectSettings();
  if (m_lineColor == -1 && m_fillColor == -1 && gdiCanvas && !printing && settings &&
      (settings->m_optionFlags & 0x40)) {
    canvas.SaveState();
    canvas.SetBrush(-1);
    canvas.SetPen(1, 15.0f, settings->m_fieldBoxColor, 0);
    canvas.BeginPath();
    canvas.Rectangle(m_rect);
    for (int i = 0; i <= m_rowCount - 2; ++i) {
      const LONG y = RowBoundary(i);
      canvas.MoveTo(m_rect.left + 1, y);
      canvas.LineTo(m_rect.right - 1, y);
    }
    for (int j = 0; j <= m_columnCount - 2; ++j) {
      const LONG x = ColumnBoundary(j);
      canvas.MoveTo(x, m_rect.top + 1);
      canvas.LineTo(x, m_rect.bottom - 1);
    }
    canvas.EndPath();
    canvas.FillStrokePath(1.0f, nullptr);
    canvas.RestoreState();
  }
  DrawNameLabel(canvas, true);
  DrawSequenceLabel(canvas, m_sequenceNumber, true);
  m_dragPoint = NoDragPoint();
}

void CPWTableObject::FillCellsFromData(const std::vector<std::vector<icu::UnicodeString>>& data, int sheet,
                                       int firstRecord, bool fill, bool redraw) {
  if (m_rowCount == 0 || m_columnCount == 0) return;
  for (size_t i = 0; i < m_rows.size(); ++i)
    for (size_t j = 0; j < m_rows[i].size(); ++j) {
      CPWTableCellObject* c = m_rows[i][j];
      c->SetDataCell(sheet, firstRecord + static_cast<int>(i), static_cast<int>(j));
      if (!fill) continue;
      const icu::UnicodeString value =
          i < data.size() && j < data[i].size() ? data[i][j] : icu::UnicodeString();
      c->SetValue(value);
    }
  if (redraw) Invalidate();
}

void CPWTableObject::ClearCellTexts() {
  for (CPWObject* c : m_cellList) static_cast<CPWTableCellObject*>(c)->ClearText();
}

bool CPWTableObject::SaveToXml(QXCommonNS::QXXmlSerializer* s) {
  if (!CPWRectObject::SaveToXml(s)) return false;
  pwxml::WriteInt(s, "sequence-number", m_sequenceNumber);
  pwxml::WriteSwitch(s, "repeat-data", m_repeatData);
  pwxml::Write(s, "height-ratios", ratioText(m_rowHeightRatios));
  pwxml::Write(s, "width-ratios", ratioText(m_columnWidthRatios));
  const QXName prefix(GetObjectContext().GetXmlPrefix());
  const QXName rowName("row"), objectName("object");
  for (const CellRow& row : m_rows) {
    s->startTag(QXName(), prefix, rowName);
    for (CPWTableCellObject* c : row) {
      s->startTag(QXName(), prefix, objectName);
      c->SaveToXml(s);
      s->endTag(QXName(), objectName);
    }
    s->endTag(QXName(), rowName);
  }
  return true;
}

void CPWTableObject::TakeGrid(std::vector<CellRow>& rows, std::vector<float>& rowRatios,
                              std::vector<float>& columnRatios) {
  DeleteAllCells();
  m_rows.swap(rows);
  m_rowHeightRatios.swap(rowRatios);
  m_columnWidthRatios.swap(columnRatios);
  m_rowCount = static_cast<int16_t>(m_rowHeightRatios.size());
  m_columnCount = static_cast<int16_t>(m_columnWidthRatios.size());
  for (CellRow& row : m_rows)
    for (CPWTableCellObject* c : row) c->m_pTable = this;
  RebuildCellList();
}

bool CPWTableObject::LoadFromXml(int32_t version, QXElement* e, CPWObjectDocument* doc) {
  if (!CPWRectObject::LoadFromXml(version, e, doc)) return false;
  pwxml::ReadInt(e, "sequence-number", m_sequenceNumber);
  m_repeatData = pwxml::ToSwitch(pwxml::Attr(e, "repeat-data"));
  std::vector<float> rowRatios, columnRatios;
  if (!readRatios(e, "height-ratios", rowRatios) || !readRatios(e, "width-ratios", columnRatios)) return false;
  if (rowRatios.size() * columnRatios.size() > static_cast<size_t>(kMaxCells)) return false;

  // The grid is built aside and taken only when rows and cells match the ratios.
  std::vector<CellRow> rows;
  struct Guard {
    std::vector<CellRow>& rows;
    ~Guard() { deleteRows(rows); }
  } guard{rows};
  const icu::UnicodeString rowName(u"row"), objectName(u"object");
  int i = 0;
  for (auto child = QXMFCCommon::qxm_GetNextElement(e->getFirstChild()); child;
       child = QXMFCCommon::qxm_GetNextElement(child->getNextSibling()), ++i) {
    if (child->getLocalName().toString() != rowName) continue;
    if (rows.size() >= rowRatios.size()) return false;
    rows.emplace_back();
    int j = 0;
    for (auto cell = QXMFCCommon::qxm_GetNextElement(child->getFirstChild()); cell;
         cell = QXMFCCommon::qxm_GetNextElement(cell->getNextSibling()), ++j) {
      if (cell->getLocalName().toString() != objectName) continue;
      if (rows.back().size() >= columnRatios.size()) return false;
      auto* c = NewCell(i, j);
      rows.back().push_back(c);
      c->LoadFromXml(version, cell.get(), doc);
      c->SetId(i + 1);
    }
    if (rows.back().size() != columnRatios.size()) return false;
  }
  if (rows.size() != rowRatios.size()) return false;
  TakeGrid(rows, rowRatios, columnRatios);
  return true;
}

void CPWTableObject::Serialize(CUXArchive& ar) {
  CPWRectObject::Serialize(ar);
  if (ar.IsStoring()) {
    ar.WriteShort(1).WriteInt(m_sequenceNumber);
    ar.WriteShort(2).WriteShort(m_rowCount);
    ar.WriteShort(3).WriteShort(m_columnCount);
    ar.WriteShort(4).WriteByte(m_repeatData ? 1 : 0);
    ar.WriteShort(5);
    for (int k = 0; k < m_columnCount; ++k) ar.WriteFloat(m_columnWidthRatios[k]);
    ar.WriteShort(6);
    for (int k = 0; k < m_rowCount; ++k) ar.WriteFloat(m_rowHeightRatios[k]);
    ar.WriteShort(7);
    for (CPWObject* c : m_cellList) c->Serialize(ar);
    ar.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker));
    return;
  }
  // The record is read aside; a record that ends early, gives counts outside
  // the grid's bounds or lists that do not match them leaves the grid as it was.
  int16_t rowCount = m_rowCount, columnCount = m_columnCount;
  std::vector<float> rowRatios = m_rowHeightRatios, columnRatios = m_columnWidthRatios;
  std::vector<CellRow> rows;
  bool cellsRead = false;
  struct Guard {
    std::vector<CellRow>& rows;
    ~Guard() { deleteRows(rows); }
  } guard{rows};
  auto refuse = [&ar]() { throw CUXArchiveException(CUXArchiveException::endOfFile, ar.GetFileName()); };
  auto checkCounts = [&]() {
    if (rowCount < 0 || columnCount < 0 || static_cast<int>(rowCount) * columnCount > kMaxCells) refuse();
  };
  for (;;) {
    uint16_t tag = 0;
    ar.ReadShort(tag);
    if (tag == CUXArchive::kEndMarker) break;
    uint8_t b = 0;
    switch (tag) {
      case 1: ar.ReadInt(m_sequenceNumber); break;
      case 2: ar.ReadShort(rowCount); break;
      case 3: ar.ReadShort(columnCount); break;
      case 4:
        ar.ReadByte(b);
        m_repeatData = b != 0;
        break;
      case 5:
      case 6: {
        checkCounts();
        std::vector<float>& list = tag == 5 ? columnRatios : rowRatios;
        list.clear();
        // Each float is read before the next is kept: a count beyond the data ends in the archive's error.
        for (int k = 0, n = tag == 5 ? columnCount : rowCount; k < n; ++k) {
          float f = 0;
          ar.ReadFloat(f);
          list.push_back(f);
        }
        break;
      }
      case 7:
        checkCounts();
        deleteRows(rows);
        for (int r = 0; r < rowCount; ++r) {
          rows.emplace_back();
          for (int j = 0; j < columnCount; ++j) {
            rows.back().push_back(NewCell(r, j));
            rows.back().back()->Serialize(ar);
            rows.back().back()->SetId(r + 1);
          }
        }
        cellsRead = true;
        break;
      default: ar.SkipValue(); break;
    }
  }
  checkCounts();
  if (rowRatios.size() != static_cast<size_t>(rowCount) || columnRatios.size() != static_cast<size_t>(columnCount))
    refuse();
  if (!cellsRead) {
    // A record without cells keeps the cells it had when the counts did not change.
    if (rowCount != m_rowCount || columnCount != m_columnCount) refuse();
    for (auto& row : m_rows) rows.push_back(row);
    m_rows.clear();
  }
  for (std::vector<float>* l : {&rowRatios, &columnRatios})
    for (float f : *l)
      if (!std::isfinite(f)) refuse();
  TakeGrid(rows, rowRatios, columnRatios);
  LayoutCells();
}

// The merge walk's view of a field table.
bool CPWTableObject::IsFieldTable() const { return true; }
int32_t CPWTableObject::GetTableRowCount() const { return m_rowCount; }
void CPWTableObject::SetTableRows(int32_t sheet, int32_t row, const std::vector<CPWDsRow*>& rows, bool apply) {
  std::vector<std::vector<icu::UnicodeString>> data;
  for (const CPWDsRow* r : rows) data.push_back(r ? *r : CPWDsRow());
  if (apply) ClearCellTexts();
  FillCellsFromData(data, sheet, row, apply, false);
}

std::vector<CFormulaObject*> CPWTableObject::GetCells() const {
  std::vector<CFormulaObject*> out;
  for (CPWObject* c : m_cellList) out.push_back(static_cast<CPWTableCellObject*>(c));
  return out;
}
