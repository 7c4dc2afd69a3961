// The text of a paper page: each character with its box, for hit tests and
// selections over the page text.
#pragma once
#include <cstdint>
#include <vector>

#include "gdi/gdi_types.h"

namespace Viewkit {

class PDFCtrlDocument;

struct PageTextChar {
  // Twips from the unturned page's top-left corner (the control's coordinates).
  RECT box{0, 0, 0, 0};
  char32_t ch = 0;
};

// The characters of a page (1-based) in the text's order; empty for a page
// without text or that does not exist.
std::vector<PageTextChar> GetPageText(const PDFCtrlDocument& document, int32_t page);

}  // namespace Viewkit
