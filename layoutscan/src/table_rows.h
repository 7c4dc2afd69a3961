// Table rows: the cells of one row of a ruled table, the tests that build and judge a
// row, and the table operations over rows.
#pragma once
#include <cstdint>
#include <ostream>
#include <vector>

#include "obj.h"

namespace LAYOUTSCAN {

class CPDFCell;
class CPDFPage;
class CPDFTable;

class CPDFRow : public CPDFObj {
public:
  CPDFRow() = default;
  ~CPDFRow() override = default;

  // Whether cell a continues the row after cell b (the last taken), given the row
  // above; the row's box grows by them.
  bool acceptsCell(const CPDFCell& a, const CPDFCell& b, const CPDFRow* above);
  void extendRight(float x);
  // The common top and bottom of the cells and the row height (nothing without a page).
  void computeRowHeight(CPDFObj* page);
  // Three cells or more, or a table cell ruled on more than two sides.
  bool isFramedRow(CPDFObj* page) const;
  // Every cell a table cell whose top lines up with the common top (and, asked, whose
  // bottoms agree); false without a page.
  bool cellsLineUp(CPDFObj* page, bool checkBottoms) const;
  // The table cells of the row go back to the page (0x200 becomes 0x8000).
  void releaseCells(CPDFObj* page);
  // Grows the box by a cell's.
  void growBy(const CPDFCell& cell);

  // The row's records in the text work file (table_records.cpp): the row header, a cell
  // definition per column, each column's contents and the row end, the row's cells laid
  // on the column grid of the rows above (empty columns where cells of earlier rows reach
  // down into this one). The table written is the page's tableWritten. False when that is
  // no table of the page, a writer fails or the stream is not good.
  bool writeRow(std::ostream& out, CPDFObj* page, bool noIndent);
  // Right edges of cells of earlier rows that reach into this row between cur and next
  // (cellIndex: the position of the cell at next in this row), into the ascending list.
  void collectSpanEdges(float cur, float next, int32_t& count, std::vector<float>& list, CPDFTable& table,
                        CPDFPage& page, size_t cellIndex, std::vector<float>* added = nullptr) const;
  // The same right of start, after the row's last cell.
  void collectTrailingSpanEdges(float start, int32_t& count, std::vector<float>& list, const CPDFTable& table,
                                CPDFPage& page, std::vector<float>* added = nullptr) const;

  int32_t rowSpare = 0;
  int32_t rowNumber = 0;
  float rowFloatA = 0;
  float rowHeight = 0;
  float rowFloatB = 0;
  float cellsTop = 0;           // the common top: the lowest cell top
  float cellsBottom = 0;        // the common bottom: the highest cell bottom
  std::vector<int32_t> cells;
  int32_t rowWord = 0;
  int32_t columnCount = 0;
};

}  // namespace LAYOUTSCAN
