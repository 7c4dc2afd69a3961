// The analysis steps of a page once its display items are in the page model.
#include <cmath>
#include <memory>
#include <new>

#include "analyser.h"
#include "line.h"

namespace LAYOUTSCAN {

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
  page.buildShapeGroups();
  page.buildLines();
  if (!page.lineMap.empty()) {
    page.buildParagraphs((options & kOptKeepNumbering) || page.columnMode == 1);
    if (!page.paragraphMap.empty()) page.buildAreas();
  }
  if (page.contentBox.x2 > static_cast<float>(Wp)) page.contentBox.x2 = static_cast<float>(Wp - 30);
}

bool CLayoutscan::wantsRebuild() const {
  const CPDFPage& page = page_;
  if (options & (kOptSecondPass | kOptKeepNumbering)) return false;
  for (const auto& [n, s] : page.sectionMap)
    if (s && s->columnCount > 1) return false;
  int32_t slanted = 0, upright = 0;
  for (const KeyedListTD& k : page.outputItems) {
    if (k.kind < 1 || k.kind > 6) continue;
    auto it = page.lineMap.find(k.number);
    const auto* line = it == page.lineMap.end() ? nullptr : dynamic_cast<const CPDFLine*>(it->second);
    if (!line) continue;
    const int32_t r = line->angle;
    if (r > 0 && r < 90) slanted += line->charCount();
    else if (line->isVertical()) upright += line->charCount();
    else if (line->charCount() > 2) return true;
  }
  return (10 * upright <= page.directionBalance || upright == 0) && (slanted == 0 || upright != 0) &&
         !page.outputItems.empty();
}

}  // namespace LAYOUTSCAN
