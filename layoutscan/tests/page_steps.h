// The page steps of the text flow in the driver's order, over text items made in the
// test: the text intake, overprinted runs, reading order, the line pass and paragraphs;
// and the item loop of a page over the linked engine.
#pragma once
#include <cmath>
#include <vector>

#include "analyser.h"
#include "engine_calls.h"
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

// Reads a page of the analyser's document into its page model as the page analysis
// does (images asked for, fonts bound, clips filed); 0 or the engine's code.
inline int32_t readEnginePage(CLayoutscan& h, int32_t number) {
  const LAYOUTSCAN::EngineCallsTD& e = LAYOUTSCAN::engineCalls();
  auto* doc = static_cast<PdfDocTD*>(h.engine);
  LAYOUTSCAN::CPDFPage& page = h.page();
  page.deleteObjects();
  page.reset();
  page.setPageNumber(number);
  int32_t n = number, index = 0;
  if (int32_t rc = e.pageBegin(doc, &n, 0)) return rc;
  PdfItemTD item;
  int32_t rc = e.getContent(doc, &item, &index);
  bool first = true;
  while (rc == 0 && item.kind != PDF_ITEM_PAGE_END && item.kind != PDF_ITEM_LAST_END) {
    if (first) {
      const float* box = item.pageInfo.visibleBox;
      page.pageWidth = static_cast<int32_t>(std::fabs(box[2] - box[0]) * 20);
      page.pageHeight = static_cast<int32_t>(std::fabs(box[3] - box[1]) * 20);
      page.rotation = item.pageInfo.rotation;
      first = false;
    }
    if (item.kind == PDF_ITEM_CLIP) {
      h.addClip(number, item);
    } else {
      if (item.kind == PDF_ITEM_TEXT && item.body.text.state.fontIndex >= 0) h.bindItemFont(item);
      page.addItem(item);
    }
    item = PdfItemTD{};
    rc = e.getContent(doc, &item, &index);
  }
  const int32_t end = e.pageEnd(doc);
  return rc ? rc : end;
}

}  // namespace steps
