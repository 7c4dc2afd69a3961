// Objects fitted to the frames that the page analysers find: one at a point,
// one for every frame in a range, field tables from grids of frames, and the
// whole-page commands kLayoutTextBoxes, kLayoutFieldBoxes and kLayoutFieldTables.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "gdi/gdi_types.h"
#include "pdfoutput/pw_segment_analyzer.h"

class CCmdUI;
class CPenwickDoc;

void CreateAndOpenLayoutscan(CPenwickDoc& doc);
// The analysers' count (0: nothing found, or no frame that holds the point at
// the least size), or -1 when an equal object exists.
int32_t MakeObjectByLayoutscan(CPenwickDoc& doc, int32_t type, POINT point);
// The number of frames found.
int32_t MakeObjectByLayoutscan(CPenwickDoc& doc, int32_t type, const RECT& range);
// The number of tables made.
int32_t MakeTableObjectByLayoutscan(CPenwickDoc& doc, const RECT& range);
bool IsSameObjectAtRect(CPenwickDoc& doc, int32_t type, const RECT& rect);

// The whole-page commands; false for other ids.
bool OnLayoutScanCommand(CPenwickDoc& doc, uint32_t id);
bool OnUpdateLayoutScanCommand(CPenwickDoc& doc, CCmdUI& ui);
