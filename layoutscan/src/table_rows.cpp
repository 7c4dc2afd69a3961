// Rows of ruled tables: which cells make a row, the row's measures and checks, and the
// table operations that build rows from the page's cells and judge the result.
#include "table_rows.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <set>

#include "cell.h"
#include "graphic.h"
#include "layout_objects.h"
#include "page.h"
#include "rules.h"

namespace LAYOUTSCAN {

namespace {

constexpr float kRowNear = 3.6f;

bool nearRow(float a, float b) { return std::fabs(a - b) < kRowNear; }

// An edge of 1 or less is unset: it takes v, as does an edge not already below v.
void giveLow(float& edge, float v) {
  // With v at 72, an edge of 0 or 90 becomes 72 and an edge of 50 stays.
  if (edge <= 1 || !(edge < v)) edge = v;
}
void raiseTo(float& edge, float v) {
  if (!(edge > v)) edge = v;
}

CPDFPage* asPage(CPDFObj* o) { return dynamic_cast<CPDFPage*>(o); }

void releaseRuleSide(CPDFPage& page, const RuleLinkTD& link) {
  auto it = page.graphicMap.find(link.graphic);
  if (it == page.graphicMap.end() || !it->second || link.part < 0) return;
  auto* g = static_cast<CPDFGraphic*>(it->second);
  if (link.part < g->segmentCount()) g->segmentAt(link.part).flags &= ~0x100;
}

// A cell goes back to the text flow: its runs, its side rules, then 0x8000.
void releaseCell(CPDFPage& page, CPDFCell& cell) {
  // attachRunToCell sets 0x100 on a run when it enters a cell; clearing it here gives the run
  // back.
  for (int32_t r : cell.runs)
    if (auto t = page.runMap.find(r); t != page.runMap.end() && t->second) t->second->flags &= ~0x300;
  cell.flags &= ~0x200;
  // The order must match the flag bits: bit 0 goes with the left rule, then right, top, bottom and
  // the two diagonals. isTable relies on the same order.
  const RuleLinkTD* links[6] = {&cell.leftLink, &cell.rightLink, &cell.topLink, &cell.bottomLink, &cell.diag1Link,
                                &cell.diag2Link};
  for (int k = 0; k < 6; ++k)
    if (cell.flags & (1u << k)) releaseRuleSide(page, *links[k]);
  cell.flags |= 0x8000;
}

CPDFRow* rowOf(CPDFPage& page, int32_t number) {
  auto it = page.rowMap.find(number);
  return it == page.rowMap.end() ? nullptr : static_cast<CPDFRow*>(it->second);
}

}  // namespace

CPDFCell* CPDFPage::cellByNumber(int32_t number) const {
  auto k = cellNumbers.find(number);
  if (k == cellNumbers.end()) return nullptr;
  // Numbered in map order, a cell mostly sits at its number.
  if (number >= 0 && static_cast<size_t>(number) < cellPositions.size()) {
    const PositionedTD& p = cellPositions[static_cast<size_t>(number)];
    if (p.key.payload == number && p.key.lineKey == k->second.lineKey && p.key.runKey == k->second.runKey)
      return static_cast<CPDFCell*>(p.object);
  }
  const size_t at = cellPositions.find(PositionedTD{k->second, nullptr});
  if (at >= cellPositions.size()) return nullptr;
  return static_cast<CPDFCell*>(cellPositions[at].object);
}

// Tells whether a belongs in one row with b, and grows the row's rectangle on the way. build
// passes the next cell as a and the current one, not yet added, as b. While the row is empty, its
// left and top edges come from b.
bool CPDFRow::acceptsCell(const CPDFCell& a, const CPDFCell& b, const CPDFRow* above) {
  if (std::fabs(a.cellTop() - b.cellTop()) < 2.2f) {
    if (std::fabs(a.cellLeft() - b.cellRight()) < kRowNear) {
      if (cells.empty()) {
        giveLow(rect.x1, b.cellLeft());
        giveLow(rect.y1, b.cellTop());
        raiseTo(rect.y2, b.cellBottom());
      }
      raiseTo(rect.x2, a.cellRight());
      return true;
    }
    // Cells that do not touch still share a row if both lie within the width of the row above. The
    // right edge then grows to b alone.
    if (above && above->rect.x1 < b.cellLeft() + kRowNear && above->rect.x1 < a.cellLeft() + kRowNear &&
        a.cellRight() < above->rect.x2 + kRowNear && b.cellRight() < above->rect.x2 + kRowNear &&
        a.cellTop() < above->rect.y2 + kRowNear) {
      if (cells.empty()) {
        giveLow(rect.x1, b.cellLeft());
        giveLow(rect.y1, b.cellTop());
        raiseTo(rect.y2, b.cellBottom());
      }
      raiseTo(rect.x2, b.cellRight());
      return true;
    }
  }
  if (!cells.empty()) {
    raiseTo(rect.x2, b.cellRight());
    raiseTo(rect.y2, b.cellBottom());
  }
  return false;
}

void CPDFRow::extendRight(float x) { raiseTo(rect.x2, x); }

void CPDFRow::growBy(const CPDFCell& cell) {
  const float l = cell.cellLeft(), r = cell.cellRight(), t = cell.cellTop(), b = cell.cellBottom();
  if (rect.x1 <= 1 || rect.x1 > l) rect.x1 = l;
  if (r > rect.x2) rect.x2 = r;
  if (rect.y1 <= 1 || rect.y1 > t) rect.y1 = t;
  if (b > rect.y2) rect.y2 = b;
}

// Finds the band that the cells share: cellsTop goes to the lowest top, cellsBottom to the highest
// bottom, and steps under 2 are ignored. A row from 100 to 130 with cells ending at 130 and 120
// starts at 29.9, drops to the band of 20 and ends at 19.5.
void CPDFRow::computeRowHeight(CPDFObj* pageObj) {
  CPDFPage* page = asPage(pageObj);
  if (!page) return;
  rowHeight = rect.y2 - rect.y1 - 0.1f;
  for (int32_t n : cells) {
    const CPDFCell* c = page->cellByNumber(n);
    if (!c) {
      rowHeight -= 0.5f;  // the walk stops; only the last step is left
      return;
    }
    const float t = c->cellTop(), b = c->cellBottom();
    if (std::fabs(cellsTop) < 0.01f || (cellsTop > 0.01f && cellsTop < t && std::fabs(cellsTop - t) >= 2)) cellsTop = t;
    if (std::fabs(cellsBottom) < 0.01f || (cellsBottom > 0.01f && cellsBottom > b && std::fabs(cellsBottom - b) >= 2))
      cellsBottom = b;
  }
  const float common = cellsBottom - cellsTop;
  if (common > 0.01f && common < rowHeight) rowHeight = common;
  rowHeight -= 0.5f;
}

// Three cells are enough. With fewer, one cell needs rules on at least three of its four sides,
// and a cell without 0x200 met before it fails the row.
bool CPDFRow::isFramedRow(CPDFObj* pageObj) const {
  if (cells.size() >= 3) return true;
  CPDFPage* page = asPage(pageObj);
  if (!page) return false;
  for (int32_t n : cells) {
    const CPDFCell* c = page->cellByNumber(n);
    if (!c || !(c->flags & 0x200)) return false;
    int sides = 0;
    for (uint32_t bit : {0x1u, 0x2u, 0x4u, 0x8u}) sides += (c->flags & bit) ? 1 : 0;
    if (sides > 2) return true;
  }
  return false;
}

// Reads cellsTop and cellsBottom, so computeRowHeight must have run. Tops may be off by a tenth of
// the height, or by 4 if that is more: a row 60 high allows 6, one 30 high allows 4. A missing
// cell ends the walk as a pass.
bool CPDFRow::cellsLineUp(CPDFObj* pageObj, bool checkBottoms) const {
  CPDFPage* page = asPage(pageObj);
  if (!page) return false;
  const float allowance = std::max((cellsBottom - cellsTop) * 0.1f, 4.0f);
  float previousBottom = 0;
  for (int32_t n : cells) {
    const CPDFCell* c = page->cellByNumber(n);
    if (!c) return true;
    if (!(c->flags & 0x200)) return false;
    if (std::fabs(c->cellTop() - cellsTop) > allowance) return false;
    if (checkBottoms) {
      if (previousBottom >= 0.01f && std::fabs(c->cellBottom() - previousBottom) > 5) return false;
      previousBottom = c->cellBottom();
    }
  }
  return true;
}

// Changes just the flags, and those only of cells taken by a row; releaseCell also frees runs and
// rules.
void CPDFRow::releaseCells(CPDFObj* pageObj) {
  CPDFPage* page = asPage(pageObj);
  if (!page) return;
  for (int32_t n : cells) {
    CPDFCell* c = page->cellByNumber(n);
    if (!c) return;
    if (c->flags & 0x200) c->flags = (c->flags & ~0x200u) | 0x8000u;
  }
}

CPDFRow* CPDFTable::findRowAbove(CPDFPage& page, float left, float right) {
  // The latest filed row that covers left to right, give or take 3.6, wins.
  for (auto it = page.rowMap.rbegin(); it != page.rowMap.rend(); ++it) {
    auto* r = static_cast<CPDFRow*>(it->second);
    if (r && r->rect.x1 <= left + kRowNear && r->rect.x2 >= right - kRowNear) return r;
  }
  return nullptr;
}

// Walks the cells by number and files finished rows in rowMap. current is cell i - 1 and next is
// cell i; comparing the two decides whether the row goes on, closes with current, or current is
// passed over. A page without cells gives no rows and still true; a failed allocation or a number
// without its cell gives false.
bool CPDFTable::build(CPDFObj* pageObj) {
  CPDFPage* page = asPage(pageObj);
  if (!page) return false;
  const int32_t n = static_cast<int32_t>(page->cellNumbers.size());
  if (n < 1) return true;
  int32_t i = 0;
  CPDFCell* current = nullptr;
  const CPDFRow* previousRow = nullptr;
  // Measures, numbers and files a finished row.
  auto file = [&](std::unique_ptr<CPDFRow>& row) {
    // Measured before filing, since later rows and checks read cellsTop and cellsBottom. A row
    // already held under this number is deleted.
    row->computeRowHeight(page);
    row->rowNumber = rowCounter;
    CPDFObj*& slot = page->rowMap[rowCounter++];
    delete slot;
    slot = row.release();
  };
  auto takeCurrent = [&](CPDFRow& row) {
    // The number is right only while i and current move together.
    row.cells.push_back(i - 1);
    current->flags |= 0x200;
  };
  // A row that ends by stepping back, where the row before ended alike, would begin
  // from the same cell again and again: the walk moves on instead.
  int32_t lastBackAt = -1;
  const CPDFCell* lastBackCell = nullptr;
  // Each call records the place, so it is asked only where a step back is about to happen.
  auto stuck = [&] {
    const bool same = lastBackAt == i && lastBackCell == current;
    lastBackAt = i;
    lastBackCell = current;
    return same;
  };
  while (true) {
    std::unique_ptr<CPDFRow> row(new (std::nothrow) CPDFRow);
    if (!row) return false;
    bool endFlag = false;
    bool rowDone = false;
    while (!rowDone) {
      if (!page->cellNumbers.count(i)) {
        if (i > 0 && !row->cells.empty() && current) {
          takeCurrent(*row);
          file(row);
        }
        return true;
      }
      CPDFCell* next = page->cellByNumber(i);
      if (!next) return false;
      // The row above is sought at the first cell and once more at the last. endFlag keeps the
      // last cell from coming through here again after the continue.
      if ((!current || i == n - 1) && !endFlag) {
        if (!current) {
          current = next;
          ++i;
        } else {
          endFlag = true;
        }
        previousRow = findRowAbove(*page, current->cellLeft(), current->cellRight());
        if (i < n) continue;
      }
      if (row->acceptsCell(*next, *current, previousRow)) {
        if (i < n) {
          if (i < 1) return false;
          // With current's right edge at 200, a next cell starting at 192 lets current in, while
          // one at 191 overlaps too far and current stays out. The rectangle that acceptsCell has
          // just begun from it must then go back to unset.
          if (next->cellLeft() + kRowNear > current->cellRight() - 5) takeCurrent(*row);
          else if (row->cells.empty()) row->rect = RectTD{0, 0, 0, 0};
          ++i;
          current = next;
          continue;
        }
        takeCurrent(*row);
        file(row);
        break;
      }
      const bool below = nearRow(current->cellBottom(), next->cellTop()) && nearRow(current->cellLeft(), next->cellLeft());
      const bool backs = (below && !(rowCounter == 0 && i < 1)) || (!below && i > 0 && !row->cells.empty());
      if (backs && stuck()) {
        current = next;
        ++i;
        if (i >= n) {  // the last cell then makes a row of its own
          takeCurrent(*row);
          file(row);
          break;
        }
        continue;
      }
      if (below && !(rowCounter == 0 && i < 1)) {
        takeCurrent(*row);
        row->growBy(*current);
        file(row);
        // Evened out by the ++i after the loop, so the next row starts with the same current and
        // next cell.
        --i;
        break;
      }
      if (!below && i > 0 && !row->cells.empty()) {
        takeCurrent(*row);
        row->computeRowHeight(page);
        // The rectangle's top moves down to the lowest cell top, say from 100 to 103, and file
        // then measures the height again from there.
        if (row->cellsTop > row->rect.y1) row->rect.y1 = row->cellsTop;
        file(row);
        --i;
        break;
      }
      if (previousRow) {
        const LineOrderEntry& key = page->cellNumbers.at(current->number);
        // A cell that starts at the bottom of the row above, within its width, makes a row of its
        // own. Others are passed over.
        if (std::fabs(key.lineKey - previousRow->cellsBottom) < 3 && key.runKey > previousRow->rect.x1 - 3 &&
            key.runKey < previousRow->rect.x2 + 3 && !stuck()) {
          takeCurrent(*row);
          row->growBy(*current);
          file(row);
          --i;
          break;
        }
        current = next;
        ++i;
      } else {
        // Distinct tops after the current cell, and cells right below it.
        int tops = 1, under = 0;
        float running = current->cellTop();
        bool seen = false;
        for (const PositionedTD& p : page->cellPositions) {
          const auto* c = static_cast<const CPDFCell*>(p.object);
          if (!seen) {
            seen = c == current;
            continue;
          }
          if (tops > 2 || under > 1) break;
          if (nearRow(c->cellTop(), running) && nearRow(c->cellTop(), current->cellTop())) continue;
          if (!nearRow(c->cellTop(), running)) {
            ++tops;
            running = c->cellTop();
          }
          if (nearRow(c->cellTop(), current->cellBottom()) && c->cellLeft() > current->cellLeft() - kRowNear &&
              c->cellRight() < current->cellRight() + kRowNear)
            ++under;
        }
        // A cell over two or more cells is a row by itself, like 100 to 300 above 100 to 200 and
        // 200 to 300. Over one cell or none it is passed over here and left for
        // tablesFromCellColumns.
        if (under <= 1 || stuck()) {
          current = next;
          ++i;
        } else {
          takeCurrent(*row);
          row->growBy(*current);
          file(row);
          --i;
          break;
        }
      }
      if (i >= n) break;  // the row is dropped
    }
    ++i;
    if (i >= n) return true;
  }
}

// gatherObjectFrames passes the page's object count as tables and dissolves what is refused here.
// Small grids fail on crowded pages, then come tests for too many different edges and for foreign
// graphics inside the table.
bool CPDFTable::isTable(CPDFObj* pageObj, int32_t tables) {
  CPDFPage* page = asPage(pageObj);
  if (!page) return true;
  const int32_t rows = std::min(rowCount, static_cast<int32_t>(entries.size()));
  if (rows <= 0) return false;
  if (flags & 0x800) return !(tables >= 9 && columnCount * rows <= 2);
  int32_t total = 0;
  std::set<int32_t> edges;
  for (int32_t k = 0; k < rows; ++k) {
    const CPDFRow* row = rowOf(*page, entries[static_cast<size_t>(k)]);
    if (!row) continue;
    total += static_cast<int32_t>(row->cells.size());
    for (int32_t n : row->cells)
      if (const CPDFCell* c = page->cellByNumber(n)) {
        edges.insert(static_cast<int32_t>(c->cellLeft()));
        edges.insert(static_cast<int32_t>(c->cellRight()));
      }
  }
  if (total < 1) return false;
  const float m = (static_cast<float>(total) + 0.01f) / (static_cast<float>(rows) + 0.01f);
  const float c = static_cast<float>(columnCount);
  float v = (c > 10 || m >= 10) ? std::min(c, m) : std::max(c, m);
  v += 0.001f;
  const int32_t edgeGaps = static_cast<int32_t>(edges.size()) - 1;
  // One row of two columns gives 2.001 and passes; a single cell gives 1.001 and fails when there
  // are more than 8 objects.
  if (v * static_cast<float>(rows) <= 2 && tables > 8) return false;
  if (edgeGaps < columnCount + rows && columnCount + rows < 6 && tables > 8) return false;
  const bool vertical = page->directionBalance < 0;
  const float pageW = static_cast<float>(page->pageWidth / 20), pageH = static_cast<float>(page->pageHeight / 20);
  const float w = rect.x2 - rect.x1, h = rect.y2 - rect.y1;
  // With 3 even columns the limit is about 6, so eight different edges, which make 7 gaps, refuse
  // a table that covers a modest part of the page.
  if (v * 2 < static_cast<float>(edgeGaps)) {
    if (!vertical && w < pageW * 0.7f && h < pageH * 0.68f) return false;
    if (vertical && h < pageH * 0.7f && w < pageW * 0.7f) return false;
  }
  // Graphics are searched where the grid is uneven, the table came from findRuledTextTables
  // (0x200) or it has fewer than 6 cells.
  if (std::abs(columnCount * rows - total) > 1 || (flags & 0x200) || total < 6) {
    const bool rejectOnTouch = page->owner && (page->owner->options & kOptKeepNumbering);
    // The table's own rules and cell borders are no graphics inside it.
    std::set<int32_t> own;
    auto ownRules = [&](int32_t n) {
      const CPDFCell* c = page->cellByNumber(n);
      if (!c) return;
      const RuleLinkTD* links[6] = {&c->leftLink, &c->rightLink, &c->topLink, &c->bottomLink, &c->diag1Link, &c->diag2Link};
      for (int k = 0; k < 6; ++k)
        if ((c->flags & (1u << k)) && links[k]->graphic >= 0) own.insert(links[k]->graphic);
    };
    for (int32_t e : entries) {
      if (flags & 0x800) ownRules(e);
      else if (const CPDFRow* row = rowOf(*page, e))
        for (int32_t n : row->cells) ownRules(n);
    }
    for (auto& [k, obj] : page->graphicMap) {
      auto* g = static_cast<CPDFGraphic*>(obj);
      if (!g || own.count(k)) continue;
      g->measureStrokes(0);
      if (g->drawSegments <= 1) continue;
      if (RectContainsNear(&g->rect, rect.x1, rect.y1, rect.x2, rect.y2)) {
        if (!vertical && w < pageW * 0.76f) return false;
        if (vertical && h < pageH * 0.8f) return false;
      }
      if (rejectOnTouch && rectsTouch(g->rect, rect)) return false;
    }
  }
  return true;
}

// Adds to count1, so a second run would count double; a cellCount above 0 prevents that. A number
// without its cell still counts as a cell.
void CPDFTable::countCellsAndChars(CPDFObj* pageObj) {
  CPDFPage* page = asPage(pageObj);
  if (!page || cellCount > 0) return;
  auto countCell = [&](int32_t n) {
    ++cellCount;
    if (const CPDFCell* c = page->cellByNumber(n))
      for (int32_t r : c->runs)
        if (auto t = page->runMap.find(r); t != page->runMap.end() && t->second) count1 += t->second->count1;
  };
  for (int32_t e : entries) {
    if (flags & 0x800) {
      countCell(e);
    } else if (const CPDFRow* row = rowOf(*page, e)) {
      for (int32_t n : row->cells) countCell(n);
    }
  }
}

// Unlike countCellsAndChars it counts from zero and overwrites, so it can be repeated after the
// cells change.
void CPDFTable::refresh(CPDFObj* pageObj) {
  CPDFPage* page = asPage(pageObj);
  if (!page) return;
  int32_t cells = 0, columns = 0, chars = 0;
  auto countCell = [&](int32_t n) {
    ++cells;
    if (const CPDFCell* c = page->cellByNumber(n))
      for (int32_t r : c->runs)
        if (auto t = page->runMap.find(r); t != page->runMap.end() && t->second) chars += t->second->charCount();
  };
  for (int32_t e : entries) {
    if (flags & 0x800) {
      columns = 1;
      countCell(e);
    } else if (const CPDFRow* row = rowOf(*page, e)) {
      columns = std::max(columns, static_cast<int32_t>(row->cells.size()));
      for (int32_t n : row->cells) countCell(n);
    }
  }
  cellCount = cells;
  columnCount = columns;
  count1 = chars;
}

// Returns the cells with their runs and rules to the text flow and marks the rows. Entries, rows
// and cells stay in place, and deleting the table is up to the caller.
void CPDFTable::dissolve(CPDFObj* pageObj) {
  CPDFPage* page = asPage(pageObj);
  if (!page) return;
  rowCount = static_cast<int32_t>(entries.size());
  for (int32_t e : entries) {
    if (flags & 0x800) {
      if (CPDFCell* c = page->cellByNumber(e)) releaseCell(*page, *c);
      continue;
    }
    CPDFRow* row = rowOf(*page, e);
    if (!row) continue;
    for (int32_t n : row->cells)
      if (CPDFCell* c = page->cellByNumber(n)) releaseCell(*page, *c);
    row->flags |= 0x8000;
  }
}

// Compares the chain's top row with row, its last, which is not among the entries yet. A table of
// one row has no entries at this point and passes. A refusal releases the cells of these two rows.
bool CPDFTable::checkRows(CPDFObj* pageObj, CPDFRow& row) {
  if (entries.empty()) return true;
  CPDFPage* page = asPage(pageObj);
  CPDFRow* first = page ? rowOf(*page, entries.front()) : nullptr;
  bool ok = row.isFramedRow(pageObj) && (!first || first->isFramedRow(pageObj));
  const float e = first ? first->rect.x2 : -1;
  // With the first row ending at 300, the last may reach 306 but not 307.
  ok = ok && (!(e > 0) || !(e < row.rect.x2 - 6));
  // In a pair of rows whose second does not line up, the row numbered right after the first is
  // asked instead.
  if (ok && entries.size() == 1 && page && !row.cellsLineUp(pageObj, false)) {
    const CPDFRow* after = rowOf(*page, entries.front() + 1);
    ok = after && after->cellsLineUp(pageObj, false);
  }
  ok = ok && rect.x1 >= -5 && rect.y1 >= -5;
  if (!ok) {
    row.releaseCells(pageObj);
    if (first) first->releaseCells(pageObj);
  }
  return ok;
}

}  // namespace LAYOUTSCAN
