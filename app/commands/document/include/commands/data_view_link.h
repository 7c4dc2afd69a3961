// The link from the data viewer's grid to the field that took a cell's value.
#pragma once
#include <cstdint>

class CPenwickDoc;
class CPWObject;

// The field box, or the cell of a field table, whose current value came from
// the data cell of grid (row, column) of the sheet (grid row and column 0
// are the headers): selected and made the object being edited, its page
// shown and scrolled into view. Null when no field took it; the current
// page's selection is cleared either way.
CPWObject* SelectFieldOfDataCell(CPenwickDoc& doc, int32_t sheet, int32_t gridRow, int32_t gridColumn);

// Each selected field box, and each selected cell of each selected field
// table, has the viewer show the data cell its current value came from.
void ShowSelectedFieldsInData(CPenwickDoc& doc);

// Command kMergeOrderByClicks: the merge order set by clicking the field objects one
// after the other (insert mode 38, names off, merge order numbers on).
void StartMergeOrderByClicks(CPenwickDoc& doc);
bool IsMergeOrderByClicksEnabled(CPenwickDoc& doc);
