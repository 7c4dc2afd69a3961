/*
 * Finds the objects of a page that may touch an area without testing each one. Sync computes a
 * widened frame for every object and either rebuilds the grid of cells or moves just the changed
 * entries; Query then collects candidates from the cells under the area. Cells hold positions in
 * the page's list, not pointers, so Sync has to run after the list or the objects change and
 * before the next Query.
 */
#include "document/page_index.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_object.h"

namespace {

// A shift of a coordinate to its cell that rounds towards minus infinity.
int cellOf(LONG v, int shift) { return static_cast<int>(v >> shift); }

// Frames that share only an edge count as meeting.
bool meets(const RECT& a, const RECT& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool lineLike(int32_t type) {
  return type == PWOBJ_LINE || type == PWOBJ_CURVE || type == PWOBJ_POLYLINE || type == PWOBJ_CONNECTOR;
}

}  // namespace

RECT PageObjectIndex::IndexedFrame(const CPWObject& object, const Reach& reach) {
  RECT r{0, 0, 0, 0};
  object.GetRect(r, 1);
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  // Pixels at 96 per inch to twips; what a line draws past its path: half
  // its width, and arrow heads and line ends a few widths long.
  const double width = GetLineWidthPixels(object.GetLineWidth(), object) * 15.0;
  const int32_t type = object.GetType();
  // With a width of 30 twips, a line reaches 30 * 8 + 240 = 480 twips past its path, and another
  // object 30 / 2 + 15 = 30.
  double d = lineLike(type) ? width * 8 + 240 : width / 2 + 15;
  if (object.IsSelected()) d = std::max(d, width / 2 + reach.handles);
  if (reach.names || (reach.numbers && (type == PWOBJ_FIELDBOX || type == PWOBJ_TABLE)))
    d = std::max(d, static_cast<double>(reach.labels));
  // A reach that is no number is the farthest; the frame is widened in 64 bits and
  // kept in the coordinates' range, so that an object at their end is not left out.
  const int64_t e = std::isnan(d) ? int64_t{1000000} : static_cast<int64_t>(std::clamp(std::ceil(d), 0.0, 1e6));
  auto widened = [](LONG v, int64_t by) {
    return static_cast<LONG>(std::clamp<int64_t>(v + by, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
  };
  return RECT{widened(r.left, -e), widened(r.top, -e), widened(r.right, e), widened(r.bottom, e)};
}

// Handles and labels have a fixed size in pixels, so their reach in logical units changes with the
// zoom, and Sync then computes the frames again.
PageObjectIndex::Reach PageObjectIndex::ShownReach(const CPenwickDoc& doc, const ViewMapping& view) {
  Reach reach;
  reach.handles = view.DeviceToLogicalSize(SIZE{kHandlePixels, kHandlePixels}).cx;
  reach.names = doc.m_showObjectNames;
  reach.numbers = doc.m_showSequenceNumbers;
  reach.labels = view.DeviceToLogicalSize(SIZE{kLabelPixels, kLabelPixels}).cx;
  return reach;
}

// Cells outside the grid are clamped to its border, for stored frames and queried areas alike, so
// far objects are still found there. The result is false when the range covers more than kMaxCells
// cells, but the four bounds are set either way.
bool PageObjectIndex::CellRange(const RECT& f, int& x0, int& y0, int& x1, int& y1) const {
  auto clampX = [this](int c) { return std::clamp(c - m_left, 0, m_columns - 1); };
  auto clampY = [this](int c) { return std::clamp(c - m_top, 0, m_rows - 1); };
  x0 = clampX(cellOf(f.left, kCellShift));
  x1 = clampX(cellOf(f.right, kCellShift));
  y0 = clampY(cellOf(f.top, kCellShift));
  y1 = clampY(cellOf(f.bottom, kCellShift));
  return static_cast<int64_t>(x1 - x0 + 1) * (y1 - y0 + 1) <= kMaxCells;
}

void PageObjectIndex::Insert(uint32_t position) {
  int x0, y0, x1, y1;
  if (!CellRange(m_frames[position], x0, y0, x1, y1)) {
    m_large.push_back(position);
    return;
  }
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) m_cells[static_cast<size_t>(y) * m_columns + x].push_back(position);
}

// Works out the cells from m_frames[position], so that frame must still be the one used by Insert.
void PageObjectIndex::Remove(uint32_t position) {
  auto drop = [position](std::vector<uint32_t>& list) {
    auto it = std::find(list.begin(), list.end(), position);
    if (it != list.end()) list.erase(it);
  };
  int x0, y0, x1, y1;
  if (!CellRange(m_frames[position], x0, y0, x1, y1)) {
    drop(m_large);
    return;
  }
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) drop(m_cells[static_cast<size_t>(y) * m_columns + x]);
}

void PageObjectIndex::Build(const std::vector<CPWObject*>& page, std::vector<RECT> frames) {
  m_objects = page;
  m_frames = std::move(frames);
  // Starting from the origin keeps left and top at or below 0 and right and bottom at or above 0,
  // so the grid has at least one cell even for an empty page.
  RECT all{0, 0, 0, 0};
  for (size_t i = 0; i < page.size(); ++i) {
    const RECT& f = m_frames[i];
    if (f.right < f.left) continue;
    all = RECT{std::min(all.left, f.left), std::min(all.top, f.top), std::max(all.right, f.right),
               std::max(all.bottom, f.bottom)};
  }
  // Frames far off the page are kept in the border cells; the grid stays small.
  constexpr LONG kFar = 20 * 1440 * 4;
  all = RECT{std::max(all.left, -kFar), std::max(all.top, -kFar), std::min(all.right, kFar), std::min(all.bottom, kFar)};
  m_left = cellOf(all.left, kCellShift);
  m_top = cellOf(all.top, kCellShift);
  m_columns = cellOf(all.right, kCellShift) - m_left + 1;
  m_rows = cellOf(all.bottom, kCellShift) - m_top + 1;
  m_cells.assign(static_cast<size_t>(m_columns) * m_rows, {});
  m_large.clear();
  for (uint32_t i = 0; i < page.size(); ++i)
    if (page[i] && m_frames[i].right >= m_frames[i].left) Insert(i);
  m_seen.assign(page.size(), 0);
  m_stamp = 0;
}

void PageObjectIndex::Sync(const std::vector<CPWObject*>& page, const Reach& reach) {
  const bool sameList = page.size() == m_objects.size() && std::equal(page.begin(), page.end(), m_objects.begin());
  if (sameList && m_checked && reach == m_reach) return;
  m_reach = reach;
  m_checked = true;
  std::vector<RECT>& frames = m_scratch;
  frames.resize(page.size());
  size_t changed = 0;
  for (size_t i = 0; i < page.size(); ++i) {
    frames[i] = page[i] ? IndexedFrame(*page[i], reach) : RECT{0, 0, -1, -1};
    if (sameList) {
      const RECT& f = frames[i];
      const RECT& kept = m_frames[i];
      // A null object gets the same inverted frame each time, so it never counts as changed.
      changed += f.left != kept.left || f.top != kept.top || f.right != kept.right || f.bottom != kept.bottom;
    }
  }
  // Many moved (a zoom that changes the labels' reach, a command over the
  // page): the whole anew costs less than moving each.
  if (!sameList || changed > page.size() / 16 + 64) {
    Build(page, frames);
    return;
  }
  for (uint32_t i = 0; changed && i < page.size(); ++i) {
    const RECT& f = frames[i];
    RECT& kept = m_frames[i];
    if (f.left == kept.left && f.top == kept.top && f.right == kept.right && f.bottom == kept.bottom) continue;
    // The old frame leads Remove to the old cells, so it is overwritten only afterwards. The grid
    // keeps its size, and a frame moved beyond it lands in the border cells.
    Remove(i);
    kept = f;
    Insert(i);
    --changed;
  }
}

void PageObjectIndex::Query(const RECT& area, std::vector<CPWObject*>& out) const {
  out.clear();
  ++m_queries;
  if (m_objects.empty() || m_columns <= 0 || m_rows <= 0) return;
  // An object lying in several cells is taken once, because its mark in m_seen then equals the
  // stamp of this query. When the stamp wraps to 0 the marks are cleared, as old ones could
  // otherwise match again.
  if (++m_stamp == 0) {
    std::fill(m_seen.begin(), m_seen.end(), 0);
    m_stamp = 1;
  }
  m_found.clear();
  auto take = [&](uint32_t position) {
    if (m_seen[position] == m_stamp) return;
    m_seen[position] = m_stamp;
    if (meets(m_frames[position], area)) m_found.push_back(position);
  };
  int x0, y0, x1, y1;
  // The result is not needed here: a large area simply visits all its cells.
  CellRange(area, x0, y0, x1, y1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      for (uint32_t position : m_cells[static_cast<size_t>(y) * m_columns + x]) take(position);
  // Objects too large for the cells are tested in every query.
  for (uint32_t position : m_large) take(position);
  // Cells yield positions in grid order; sorting brings back the order of the page's list.
  std::sort(m_found.begin(), m_found.end());
  out.reserve(m_found.size());
  for (uint32_t position : m_found) out.push_back(m_objects[position]);
}
