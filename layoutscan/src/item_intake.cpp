// Display items of the engine into the page: paths become graphics (and rule
// candidates), images become work files named once per image object; text items go
// through addTextItem.
#include <cmath>
#include <memory>
#include <new>

#include "graphic.h"
#include "image.h"
#include "page.h"
#include "path_split.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {
constexpr int32_t kPatternSpace = 11;
constexpr int32_t kSplitPointLimit = 1024;
}  // namespace

void CPDFPage::addItem(PdfItemTD& item) {
  switch (item.kind) {
    case PDF_ITEM_TEXT: addTextItem(item); break;
    case PDF_ITEM_PATH: addPathItem(item); break;
    case PDF_ITEM_IMAGE: addImageItem(item); break;
    default: break;
  }
}

void CPDFPage::addPathItem(PdfItemTD& item) {
  PdfGraphicTD& path = item.body.path;
  highestDrawOrder = std::max(highestDrawOrder, path.itemNumber);
  // A pattern fill without colour paints nothing of its own: a fill alone is dropped,
  // a fill and stroke keeps its stroke.
  const PdfColorTD& fill = path.state.fill;
  if (fill.space == kPatternSpace && fill.red < 0.000001f && fill.green < 0.000001f && fill.blue < 0.000001f) {
    switch (path.paintOp) {
      case 11: case 12: case 13: case 14: case 19: return;
      case 15: case 17: path.paintOp = 9; break;
      case 16: case 18: path.paintOp = 10; break;
      default: break;
    }
  }
  std::unique_ptr<CPDFGraphic> g;
  try {
    g = std::make_unique<CPDFGraphic>(path, this);
  } catch (const std::bad_alloc&) {
    throw LAYOUTSCAN_Error{5001, "lyscn_page", 41};
  }
  std::vector<std::unique_ptr<CPDFGraphic>> pieces;
  const int32_t points = path.pointCount > 0 ? path.pointCount : g->segmentCount();
  if (points < kSplitPointLimit) splitPath(*this, *g, pieces);
  if (g->segmentCount() == 0) return;
  g->computeBounds();
  keepRuleCandidate(21, graphicCounter, g->rect);
  drawOrder.emplace(path.itemNumber, g.get());
  graphicMap[graphicCounter++] = g.release();
  for (auto& p : pieces) {
    drawOrder.emplace(path.itemNumber, p.get());
    graphicMap[graphicCounter++] = p.release();
  }
}

void CPDFPage::addImageItem(PdfItemTD& item) {
  PdfImageTD& im = item.body.image;
  if (!im.data.data || im.data.length <= 0) return;
  highestDrawOrder = std::max(highestDrawOrder, im.itemNumber);
  if (im.decoder[3] > 0 || im.kind == 3 || im.kind == 4) im.clipCount = 0;
  const int32_t objectNumber = im.decoder[0];
  auto cached = objectNumber > 0 ? imageNames.find(objectNumber) : imageNames.end();
  if (cached != imageNames.end()) {
    currentImageName = cached->second;
  } else {
    const CPDFImage file(im, imagePrefix, imageCounter);
    currentImageName = file.fileName;
    imageNames[objectNumber > 0 ? objectNumber : -imageCounter] = file.fileName;
  }
  keepRuleCandidate(11, static_cast<int32_t>(imageRecords.size()), imageRect(im));
  ++imageCounter;
}

}  // namespace LAYOUTSCAN
