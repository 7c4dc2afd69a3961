// Cutting a path of several sub-paths into one graphic per sub-path.
#pragma once
#include <memory>
#include <vector>

#include "graphic.h"

namespace LAYOUTSCAN {

class CPDFPage;

// The graphic keeps its first sub-path and pieces receives the others, unless a piece
// spans the whole path within 50 on every side (then it stays whole). A path without
// sub-paths that is taller than 0.6 of the page and wider than 150, made of rectangles
// only, is cut at its rectangles larger than 100 each way. Always true.
bool splitPath(const CPDFPage& page, CPDFGraphic& graphic, std::vector<std::unique_ptr<CPDFGraphic>>& pieces);

}  // namespace LAYOUTSCAN
