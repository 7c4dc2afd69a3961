// Tables as records of the text work file: rows on a common column grid, and tables of
// stacked single cells.
#include <algorithm>
#include <cmath>

#include "cell.h"
#include "layout_objects.h"
#include "page.h"
#include "record_block.h"
#include "table_rows.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {

// Appends v and moves it left past every larger value.
void insertBoundary(std::vector<float>& list, float v, std::vector<float>* added) {
  list.push_back(v);
  for (size_t i = list.size() - 1; i > 0 && list[i - 1] > list[i]; --i) std::swap(list[i - 1], list[i]);
  // added keeps the order of insertion, so writeRow sorts it before use.
  if (added) added->push_back(v);
}

bool boundaryNear(const std::vector<float>& list, float v, float d) {
  for (float b : list)
    if (std::fabs(b - v) < d) return true;
  return false;
}

const CPDFRow* rowOfPage(const CPDFPage& page, int32_t n) {
  auto it = page.rowMap.find(n);
  return it == page.rowMap.end() ? nullptr : dynamic_cast<const CPDFRow*>(it->second);
}

bool writeRowHeader(std::ostream& out, int32_t left, int32_t height, int32_t columns) {
  RowHeaderBlock b;
  b.put16<0>(1);
  b.put32<4>(left);
  b.put32<8>(height);
  b.put32<16>(columns);
  return b.write(out, 2);
}

}  // namespace

// Finds the column boundaries that rows above bring into the gap from cur to next. The entries are
// walked upward to choose the rows that matter, then right edges of their cells go into list, each
// raising count. The table's first row, or a row not among its entries, adds nothing.
void CPDFRow::collectSpanEdges(float cur, float next, int32_t& count, std::vector<float>& list, CPDFTable& table,
                               CPDFPage& page, size_t cellIndex, std::vector<float>* added) const {
  table.entryListSize = static_cast<int32_t>(table.entries.size());
  const auto self = std::find(table.entries.begin(), table.entries.end(), rowNumber);
  if (self == table.entries.end() || self == table.entries.begin()) return;
  const float tx0 = std::min(table.rect.x1, table.rect.x2), tx1 = std::max(table.rect.x1, table.rect.x2);
  auto fullRow = [&](const CPDFRow& c) {
    // columnCount is set by writeRow, so the rows above must be written before this one. As many
    // cells as columns means that the row had no gap columns.
    return NearlyEqual(c.rect.x1, tx0) && NearlyEqual(c.rect.x2, tx1) &&
           static_cast<int32_t>(c.cells.size()) == c.columnCount;
  };
  float Rx0 = rect.x1, Rx1 = rect.x2;
  const CPDFRow* reference = nullptr;
  std::vector<int32_t> set;
  for (auto it = self; it != table.entries.begin();) {
    --it;
    const int32_t n = *it;
    // Entries are expected in rising row order; a number at or past this row ends the walk.
    if (n < 0 || n >= rowNumber) break;
    const CPDFRow* C = rowOfPage(page, n);
    if (!C) break;
    if (n == rowNumber - 1) {
      set.push_back(n);
      if (C->rect.x1 - 1 < Rx0 + kNear && Rx1 < C->rect.x2 + 1 + kNear) {
        Rx0 = C->rect.x1;
        Rx1 = C->rect.x2;
        reference = C;
        if (fullRow(*C)) break;
      }
    } else if (fullRow(*C)) {
      // A full row shows the whole grid, so nothing above it is needed.
      set.push_back(n);
      break;
    } else if (Rx0 > C->rect.x1 - 1 && Rx1 < C->rect.x2 + 1) {
      set.push_back(n);
      if (NearlyEqual(Rx0, rect.x1) && NearlyEqual(Rx1, rect.x2)) {
        Rx0 = C->rect.x1;
        Rx1 = C->rect.x2;
        reference = C;
      }
    }
  }
  std::sort(set.begin(), set.end());
  const bool lastCell = cellIndex + 1 >= cells.size();
  for (int32_t n : set) {
    const CPDFRow* U = rowOfPage(page, n);
    if (!U) break;
    for (int32_t k : U->cells) {
      const CPDFCell* K = page.cellByNumber(k);
      if (!K) break;
      const float kl = K->box.left, kr = K->box.right;
      // For the row's last cell, edges left of the gap may count as well; an edge past next still
      // ends the walk over that row.
      if (!(kl >= cur - 2 && kr <= next + 2) && !lastCell) continue;
      // A cell that lies within one cell of the reference row adds no boundary, since the
      // reference row shows that stretch undivided.
      if (reference && reference != U) {
        bool inside = false;
        for (int32_t p : reference->cells)
          if (const CPDFCell* P = page.cellByNumber(p))
            if (kl + 1 > P->box.left && kl < P->box.right && kr > P->box.left && kr < P->box.right) inside = true;
        if (inside) continue;
      }
      if (kr > next + 2) break;
      if (cellsTop > K->box.top && !boundaryNear(list, kr, 5)) {
        insertBoundary(list, kr, added);
        ++count;
      }
    }
  }
}

// Past the last cell, a boundary counts when an earlier row's cell starts above this row and
// reaches down to about its bottom. With cellsBottom at 200, a cell ending at 196 counts and one
// ending at 195 does not.
void CPDFRow::collectTrailingSpanEdges(float start, int32_t& count, std::vector<float>& list, const CPDFTable& table,
                                       CPDFPage& page, std::vector<float>* added) const {
  for (int32_t n : table.entries) {
    if (n < 0 || n >= rowNumber) break;
    const CPDFRow* U = rowOfPage(page, n);
    if (!U) break;
    for (int32_t k : U->cells) {
      const CPDFCell* K = page.cellByNumber(k);
      if (!K) break;
      const float kr = K->box.right;
      if (kr >= start + 2 && cellsTop > K->box.top && cellsBottom < K->box.bottom + 5 && !boundaryNear(list, kr, 3)) {
        insertBoundary(list, kr, added);
        ++count;
      }
    }
  }
}

// Writes the header, all column definitions, all contents and the end code, in that order.
// writeTable must have set tableWritten and rowWritten before; if no table is found under
// tableWritten, nothing is written.
bool CPDFRow::writeRow(std::ostream& out, CPDFObj* pageObj, bool noIndent) {
  auto* page = dynamic_cast<CPDFPage*>(pageObj);
  if (!page || page->tableWritten < 0) return false;
  auto t = page->objectMap.find(page->tableWritten);
  CPDFTable* table = t == page->objectMap.end() ? nullptr : dynamic_cast<CPDFTable*>(t->second);
  if (!table) return false;
  const float x0 = std::min(table->rect.x1, table->rect.x2), x1 = std::max(table->rect.x1, table->rect.x2);

  // The row's cells (a number without a cell ends them).
  std::vector<CPDFCell*> row;
  for (int32_t n : cells) {
    CPDFCell* c = page->cellByNumber(n);
    if (!c) break;
    row.push_back(c);
  }

  // Column count: the cells and the boundaries that earlier rows bring in.
  std::vector<float> list;
  int32_t m = 0;
  float cur = x0;
  for (size_t i = 0; i < row.size(); ++i) {
    const float left = row[i]->cellLeft();
    // Take a row that starts at 300 in a table from 100, under a row with cells 100 to 200 and 200
    // to 300. Edges 200 and 300 come in and m becomes 2, then 3 with the cell itself.
    if (cur < left - 1) {
      collectSpanEdges(cur, left, m, list, *table, *page, i);
      // The row's first cell alone can find list empty, as later cells follow an edge already
      // inserted. The gap before it then counts as one column.
      if (list.empty()) {
        insertBoundary(list, left, nullptr);
        ++m;
      }
    }
    ++m;
    cur = row[i]->cellRight();
    insertBoundary(list, cur, nullptr);
  }
  if (std::fabs(x1 - cur) > 3) {
    std::vector<float> scratch = list;
    collectTrailingSpanEdges(cur, m, scratch, *table, *page);
  }
  columnCount = m;

  if (!cells.empty()) {
    const float leftEdge = page->directionBalance < 0 ? std::min(table->rect.y1, table->rect.y2) : x0;
    // An edge at 90 with a margin of 1440 gives 1800 - 1440 = 360.
    const int32_t offset = noIndent ? 0 : truncToInt(static_cast<double>(leftEdge) * 20 - page->sectionLeftMargin);
    // The height goes out negative: 15.5 becomes -310.
    const int32_t height = -std::abs(truncToInt(rowHeight * 20.0f));
    if (!writeRowHeader(out, offset, height, std::max<int32_t>(columnCount, static_cast<int32_t>(cells.size()))))
      return false;
  }

  // Definitions, then contents: the same walk over the grid twice.
  const bool lastRow = !table->entries.empty() && table->entries.back() == page->rowWritten;
  // Both passes rebuild list and the gaps from nothing, so that contents come out for the same
  // columns in the same order as their definitions.
  for (int pass = 0; pass < 2; ++pass) {
    list.clear();
    cur = x0;
    int32_t unused = 0;
    CPDFCell* last = nullptr;
    // A gap column borrows a neighbouring cell for its definition and holds just an empty
    // paragraph with code 8.
    auto gapColumn = [&](CPDFCell& c, float x) {
      if (pass == 0) return c.writeGapDefinition(out, x, page, noIndent, lastRow);
      return CPDFCell::writeEmptyParagraph(out) && WriteCodeValue(out, 8, 0);
    };
    for (size_t i = 0; i < row.size(); ++i) {
      CPDFCell& c = *row[i];
      const float left = c.cellLeft();
      std::vector<float> gaps;
      if (cur < left - 1) {
        collectSpanEdges(cur, left, unused, list, *table, *page, i, &gaps);
        if (list.empty()) insertBoundary(list, left, &gaps);
      }
      std::sort(gaps.begin(), gaps.end());
      size_t g = 0;
      // Gap edges up to the cell's left side come before the cell, the others after it. With left
      // at 300, edges 200 and 300 go first and 320 waits.
      for (; g < gaps.size() && gaps[g] <= left + 3; ++g)
        if (!gapColumn(c, gaps[g])) return false;
      if (!(pass == 0 ? c.writeDefinition(out, page, noIndent) : c.writeContents(out, page, noIndent))) return false;
      for (; g < gaps.size(); ++g)
        if (!gapColumn(c, gaps[g])) return false;
      cur = c.cellRight();
      insertBoundary(list, cur, nullptr);
      last = &c;
    }
    if (std::fabs(x1 - cur) > 3) {
      std::vector<float> trailing;
      collectTrailingSpanEdges(cur, unused, list, *table, *page, &trailing);
      if (!trailing.empty() && !last) return false;
      std::sort(trailing.begin(), trailing.end());
      for (float x : trailing)
        if (!gapColumn(*last, x)) return false;
    }
    out.flush();
  }
  if (!cells.empty() && !WriteCodeValue(out, 9, 0)) return false;
  out.flush();
  // A failed stream stays failed, so the page's output ends with an error.
  return out.good();
}

// Sets the numbers that writeRow looks up; tableWritten changes only if the map holds this table
// under its number. An entry without its row or cell ends the table without an error.
bool CPDFTable::writeTable(std::ostream& out, CPDFObj* pageObj, bool atAreaStart) {
  auto* page = dynamic_cast<CPDFPage*>(pageObj);
  if (!page) return false;
  auto self = page->objectMap.find(number);
  if (self != page->objectMap.end() && self->second == this) page->tableWritten = number;
  const bool vertical = page->directionBalance < 0;
  const float x0 = std::min(rect.x1, rect.x2);
  if (atAreaStart) page->lastTableLeft = x0;
  // Each entry is a cell and becomes a row of one column. A cell from 100 to 130 gets the height
  // 600 - 20 = 580, written negative.
  if (flags & 0x800) {
    const float edge = vertical ? std::min(rect.y1, rect.y2) : x0;
    for (int32_t n : entries) {
      CPDFCell* c = page->cellByNumber(n);
      if (!c) break;
      const int32_t offset = atAreaStart ? 0 : truncToInt(static_cast<double>(edge) * 20 - page->sectionLeftMargin);
      const int32_t height =
          -std::abs(truncToInt((static_cast<double>(c->cellBottom()) - c->cellTop()) * 20 - 20));
      if (!writeRowHeader(out, offset, height, 1)) return false;
      page->rowWritten = -1;
      if (!c->writeDefinition(out, page, atAreaStart) || !c->writeContents(out, page, atAreaStart)) return false;
      if (!WriteCodeValue(out, 9, 0)) return false;
    }
    return out.good();
  }
  float lastTop = -0.1f, lastBottom = -0.1f;
  for (int32_t n : entries) {
    page->rowWritten = n;
    auto it = page->rowMap.find(n);
    auto* row = it == page->rowMap.end() ? nullptr : dynamic_cast<CPDFRow*>(it->second);
    if (!row) break;
    // A row must start or end more than 3 below the last written one. After a row from 100 to 120,
    // one from 101 to 122 adds nothing.
    if (row->cellsBottom > lastBottom + 3 || row->cellsTop > lastTop + 3) {
      if (!row->writeRow(out, page, atAreaStart)) return false;
      lastTop = row->cellsTop;
      lastBottom = row->cellsBottom;
    }
  }
  return out.good();
}

}  // namespace LAYOUTSCAN
