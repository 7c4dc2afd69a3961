// Table rows: the cells of one row of a ruled table, the tests that build and judge a
// row, and the table operations over rows.
#pragma once
#include <cstdint>
#include <vector>

#include "obj.h"

namespace LAYOUTSCAN {

class CPDFCell;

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
