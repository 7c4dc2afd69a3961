// The page steps of the text flow in the driver's order, over text items made in the
// test: the text intake, overprinted runs, reading order, the line pass and paragraphs.
#pragma once
#include <vector>

#include "page.h"
#include "pagescan/pdf_items.h"

namespace steps {

inline void fileRuns(LAYOUTSCAN::CPDFPage& page, const std::vector<PdfItemTD>& texts) {
  for (PdfItemTD item : texts)
    if (item.kind == PDF_ITEM_TEXT) page.addTextItem(item);
}

// False when a step reports a failure.
inline bool runTextFlow(LAYOUTSCAN::CPDFPage& page) {
  page.markOverprintedRuns();
  page.orderRuns(page.directionBalance >= 0, false);
  if (!page.buildLines()) return false;
  return page.buildParagraphs(false);
}

}  // namespace steps
