// The page steps of the text flow in the driver's order, over text items made in the
// test: the runs filed as the intake files them, overprinted runs, reading order, the
// line pass and paragraphs.
#pragma once
#include <cmath>
#include <vector>

#include "page.h"
#include "pagescan/pdf_items.h"

namespace steps {

inline void fileRuns(LAYOUTSCAN::CPDFPage& page, const std::vector<PdfItemTD>& texts) {
  using namespace LAYOUTSCAN;
  const float noBox[4] = {};
  for (const PdfItemTD& item : texts) {
    if (item.kind != PDF_ITEM_TEXT) continue;
    int32_t off = 0;
    const int32_t idx = page.textCounter++;
    auto* t = new CPDFText(idx, item, off, item.body.text.text.length, noBox);
    page.runMap[idx] = t;
    UniteRect(page.contentBox, t->prop.box);
    page.directionBalance += t->prop.isVertical() ? -t->count1 : t->count1;
    SizedLineKey k{t->prop.y, t->prop.x, 0.7f, idx};
    for (int i = 0; i < 20 && !page.positionMap.insert(k).second; ++i) k.a += 0.2f;
  }
}

// False when a step reports a failure.
inline bool runTextFlow(LAYOUTSCAN::CPDFPage& page) {
  page.markOverprintedRuns();
  page.orderRuns(page.directionBalance >= 0, false);
  if (!page.buildLines()) return false;
  return page.buildParagraphs(false);
}

}  // namespace steps
