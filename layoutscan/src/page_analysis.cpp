// The analysis steps of a page once its display items are in the page model.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "analyser.h"
#include "graphic.h"
#include "line.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

int32_t CLayoutscan::analyzePage(int32_t page) {
  if (const int32_t rc = takePageItems(page)) return rc;
  analysePageModel();
  return writePage();
}

int32_t CLayoutscan::takePageItems(int32_t page) {
  if (const int32_t rc = checkPage(page)) return rc;
  if (heldPage_ > 0) clearPage();
  firstPageOfOpen_ = !pageAnalysed_;
  heldPage_ = page;
  page_.setPageNumber(page);
  int32_t flags = (options & kOptQueried) ? 0x100 : 0;
  if ((options & kOptNoDrawing) && (options & kOptNoRefresh)) flags |= 0x200;
  int32_t number = page;
  if (const int32_t rc = engine_.pageBegin(doc_, &number, flags)) return rc;
  // On the first page, a document the engine flagged at its open runs without the
  // header and footer bands.
  if (documentFlag_ == 1 && !firstPageSeen_) options &= ~kOptHeaderFooter;
  firstPageSeen_ = true;
  pageAnalysed_ = true;
  // An engine failure ends the engine's page; the partly filled model is discarded by
  // the next page call.
  auto fail = [&](int32_t code) {
    engine_.pageEnd(doc_);
    return code;
  };
  int32_t index = 0, rc;
  item_ = PdfItemTD{};
  if ((rc = engine_.getContent(doc_, &item_, &index)) != 0) return fail(rc);
  {
    const float* box = item_.pageInfo.visibleBox;
    page_.pageWidth = truncToInt(static_cast<double>(box[2] - box[0]) * 20);
    page_.pageHeight = truncToInt(static_cast<double>(box[3] - box[1]) * 20);
    page_.rotation = item_.pageInfo.rotation % 360;
    page_.firstObjectNumber = nextObjectId;
    lastWidth_ = page_.pageWidth;
    lastHeight_ = page_.pageHeight;
  }
  setUpPageFromHints();
  selectPageRegions();
  if (!page_.regionRecords.empty()) page_.columnMode = 1;
  while (item_.kind != PDF_ITEM_PAGE_END && item_.kind != PDF_ITEM_LAST_END) {
    if (item_.kind == PDF_ITEM_CLIP) {
      addClip(page, item_);
    } else {
      if (item_.kind == PDF_ITEM_TEXT && item_.body.text.state.fontIndex >= 0)
        bindItemFont(item_);
      const size_t namesBefore = page_.imageNames.size();
      page_.currentImageName.clear();
      page_.addItem(item_);
      if (item_.kind == PDF_ITEM_IMAGE) {
        PdfImageTD& im = item_.body.image;
        const bool sized = std::fabs(im.width * im.scaleX) >= 6 || std::fabs(im.height * im.scaleY) >= 6;
        if ((sized || page_.imageNames.size() > namesBefore) && !page_.currentImageName.empty()) {
          std::string name = page_.currentImageName;
          // A turned or mirrored image, or one of several value lists, becomes a picture
          // of its own (listed there); its first file goes with the work folder.
          if (im.decoder[1] > 1 || im.matrix[0] < -1 || std::fabs(im.matrix[1] * im.matrix[2]) > 1) {
            std::string picture = name;
            PdfImageTD copy = im;
            if (writeImageEmf(&copy, picture) && !picture.empty() && picture != name) {
              im.decoder[1] = 0;
              name.clear();
            }
          }
          if (!name.empty()) {
            const int32_t n = static_cast<int32_t>(page_.imageRecords.size());
            page_.outputItems.emplace_back(11, n);
            page_.outputItems.back().text = name;
            page_.imageRecords[n] = im;
          }
        }
      }
    }
    item_ = PdfItemTD{};
    if ((rc = engine_.getContent(doc_, &item_, &index)) != 0) return fail(rc);
    if (item_.kind != PDF_ITEM_PATH && item_.kind != PDF_ITEM_CLIP && item_.pageInfo.rotation >= 1440)
      item_.pageInfo.rotation %= 360;
  }
  return 0;
}

int32_t CLayoutscan::writePage() {
  auto fail = [&](int32_t code) {
    engine_.pageEnd(doc_);
    return code;
  };
  int32_t rc;
  RecordBlock<356> attributes;
  page_.fillPageAttributes(attributes);
  std::memcpy(pageBlock, attributes.bytes, sizeof pageBlock);
  if (!(options & kOptNoDrawing)) page_.releaseRuleParts();

  if (!writePageDrawings()) return fail(1003);
  // Lines, paragraphs, frames, images and drawings leave as shapes in the page's output
  // order; a failed node or work file ends the page.
  if (!emitOutputOrder()) return fail(1003);

  // Objects inside others leave as frames of their own; when that fails the page's text
  // is not written.
  if (!page_.objectMap.empty() && !page_.sectionMap.empty() && !(page_.markNestedObjects() && writeDrawnObjects()))
    return fail(1003);
  page_.lastObjectNumber = nextObjectId;
  // The page's records are made in memory (each record writer flushes) and appended to
  // the text work file at once.
  {
    std::ostringstream records;
    if (!page_.writeDocument(records, textFile_.tellp() > 0)) return fail(1003);
    const std::string bytes = records.str();
    textFile_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    textFile_.flush();
    if (!textFile_.good()) return fail(1003);
  }
  if ((rc = engine_.pageEnd(doc_)) != 0) return rc;
  if (!shapeFile_.good()) return 1003;
  shapeFile_.flush();
  if (firstPageOfOpen_) {
    documentLandscape_ = page_.pageWidth > page_.pageHeight;
    documentVertical_ = page_.directionBalance < 0;
  }
  std::memcpy(previousPageBlock, pageBlock, sizeof pageBlock);
  std::memset(pageBlock, 0, sizeof pageBlock);
  return 0;
}

void CLayoutscan::analysePageModel() {
  analyseTextModel();
  CPDFPage& page = page_;
  estimateBodyFrame(page);

  if (page.sectionMap.empty()) {
    auto* s = new (std::nothrow) CPDFSection;
    if (!s) throw LAYOUTSCAN_Error{5001, "..\\..\\Source\\Layoutscan\\lyscn_pagescan", 5240};
    s->columnCount = 1;
    page.sectionMap[page.sectionCounter++] = s;
  }
  if (wantsRebuild()) {
    page.reanalysis = 1;
    rebuildPage(page);
    page.reanalysis = 0;
  }
  page.fitMarginsAndSpacing();
  page.layoutHeaderFooter();
}

void CLayoutscan::analyseTextModel() {
  CPDFPage& page = page_;
  const int32_t Wp = page.pageWidth / 20, Hp = page.pageHeight / 20;

  // Ruled tables, undone where the page gives them little ground.
  if (!(options & kOptNoRefresh)) {
    page.prepareRuledTables();
    const size_t F = page.presetFrames.size();
    bool large = false, dominant = false, medium = false;
    for (const auto& [n, o] : page.objectMap) {
      if (!o || (o->flags & 0x8000)) continue;
      const float w = o->rect.x2 - o->rect.x1, h = o->rect.y2 - o->rect.y1;
      if (w > 50 && h > 40) {
        large = true;
        if (w > 0.7f * static_cast<float>(Wp) || h > 0.7f * static_cast<float>(Hp)) {
          dominant = true;
          break;
        }
      } else if (w > 19 && h > 19) {
        medium = true;
      }
    }
    const size_t cells = page.cellPositions.size();
    if (cells < 10 || page.objectMap.size() > 9 || !large) {
      const size_t O = page.objectMap.size();
      page.gatherObjectFrames(F, false);
      const size_t P = page.objectMap.size();
      const bool presetRules = hints_.lines.count(page.pageNumber()) != 0;
      if ((cells < 10 || P > 8 || !medium) && (O != P || O == 0) && !presetRules && !(options & kOptKeepNumbering) &&
          !dominant) {
        for (PositionedTD& c : page.cellPositions) {
          delete c.object;
          c.object = nullptr;
        }
        for (auto& [n, r] : page.rowMap) delete r;
        for (auto& [n, o] : page.objectMap) delete o;
        page.cellPositions.clear();
        page.rowMap.clear();
        page.objectMap.clear();
        page.cellNumbers.clear();
        page.objectCounter = 0;
        if (F == 0) page.findRuledTextTables();
      }
    }
    page.gatherObjectFrames(F, true);
  }

  if (page.ruleCandidates.size() > 3) page.ruleCandidates.clear();
  else page.findCentreSeparators();

  if (!page.runMap.empty()) page.prepareRuns(false);
  layoutCells(page);
  page.dissolveDoubtfulTables();
  page.buildShapeGroups();
  page.buildLines();
  if (!page.lineMap.empty()) {
    page.buildParagraphs((options & kOptKeepNumbering) || page.columnMode == 1);
    page.markBoxedText();
    if (!page.paragraphMap.empty()) page.buildAreas();
  }
  if (page.contentBox.x2 > static_cast<float>(Wp)) page.contentBox.x2 = static_cast<float>(Wp - 30);
}

bool CLayoutscan::wantsRebuild() const {
  const CPDFPage& page = page_;
  if (options & (kOptSecondPass | kOptKeepNumbering)) return false;
  for (const auto& [n, s] : page.sectionMap)
    if (s && s->columnCount > 1) return false;
  // Frames of areas out of the flow (kind 5) were placed by the body frame and call for
  // nothing; the other items do.
  int32_t slanted = 0, upright = 0;
  bool queued = false;
  for (const KeyedListTD& k : page.outputItems) {
    if (k.kind == 5) continue;
    queued = true;
    if (k.kind < 1 || k.kind > 6) continue;
    auto it = page.lineMap.find(k.number);
    const auto* line = it == page.lineMap.end() ? nullptr : dynamic_cast<const CPDFLine*>(it->second);
    if (!line) continue;
    const int32_t r = line->angle;
    if (r > 0 && r < 90) slanted += line->charCount();
    else if (line->isVertical()) upright += line->charCount();
    else if (line->charCount() > 2) return true;
  }
  return (10 * upright <= page.directionBalance || upright == 0) && (slanted == 0 || upright != 0) && queued;
}

}  // namespace LAYOUTSCAN
