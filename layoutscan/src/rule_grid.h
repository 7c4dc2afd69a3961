// The rule grid of the held page: snapping and joining rules, the boxes that ruled
// lines close, and the lookups of the rectangle queries over those boxes.
#pragma once
#include <cstddef>

#include "layoutscan/layoutscan_api.h"
#include "rules.h"

namespace LAYOUTSCAN {

class CPDFPage;

// Rules whose positions lie within 2 of their cluster's running mean take the mean;
// a vertical rule that then collides with a kept one is dropped, a horizontal one is
// tried once more 0.1 further up along its extent.
void snapRules(RuleMap& map, bool horizontal);
// Merges and snaps the rule maps, appends to the page's box list the boxes of the cells
// found on them (the page's cells stay as they were), then empties the rule maps.
void collectRuledBoxes(CPDFPage& page);
// One rectangle per point: the innermost box holding it, bounds inclusive, or
// (-1, -1, -1, -1).
void innermostRectangles(const CPDFPage& page, const PointList& points, RectArray& out);
// Every box lying inside the rectangle of the two corners (either order).
void rectsInside(const CPDFPage& page, const float* from, const float* to, RectArray& out);
// Of the answer from index start on: the (-1, -1, -1, -1) placeholders of lookups made
// before a box existed go when a box was found.
void settlePointAnswer(RectArray& out, int start, int pointCount);
// Of two rectangles that nest within 3.6, the enclosing one goes (for each i the first
// partner j > i decides).
void dropEnclosingRects(RectArray& out);

}  // namespace LAYOUTSCAN
