/*
 * Clears the model of one page between pages, files its paragraphs by position, and makes the
 * geometric choices that line, paragraph and area building depend on. Maps from numbers to raw
 * pointers hold the objects, while position indexes sorted along the reading direction refer to
 * them by number or pointer, so an index entry has to be checked against its map before use. A
 * negative directionBalance swaps the roles of x and y. The line-building methods share the line
 * in progress (startCoord, lineSize, nearEdge, farEdge, lineVertical, lastText), and the text
 * trimmers add the leading spaces they remove to count4.
 */
#include "page.h"

#include <algorithm>
#include <cmath>

#include "textfuncs.h"

namespace LAYOUTSCAN {

CPDFPage::CPDFPage() = default;

CPDFPage::~CPDFPage() { deleteObjects(); }

namespace {
template <class Map>
void deleteValues(Map& m) {
  for (auto& kv : m) {
    delete kv.second;
    // Nulling the pointer makes a second pass harmless, since deleting a null pointer does
    // nothing; the destructor may therefore run after an earlier deleteObjects.
    kv.second = nullptr;
  }
}
}  // namespace

bool CPDFPage::deleteObjects() {
  deleteValues(sectionMap);
  deleteValues(runMap);
  deleteValues(lineMap);
  deleteValues(paragraphMap);
  deleteValues(graphicMap);
  for (PositionedTD& c : cellPositions) {
    delete c.object;
    c.object = nullptr;
  }
  deleteValues(rowMap);
  deleteValues(objectMap);
  // areaPositions points at these same areas and is not nulled here, so it must not be followed
  // until reset has cleared it.
  deleteValues(areaMap);
  // reset relies on this call to empty imageNames and does not clear it itself.
  imageNames.clear();
  return true;
}

bool CPDFPage::reset() {
  count1 = count2 = 0;
  // Has to come before the clears below: the maps own raw pointers, and clearing them first would
  // leak the objects.
  deleteObjects();
  sectionMap.clear();
  imageRecords.clear();
  runMap.clear();
  positionMap.clear();
  readingOrder.clear();
  lineMap.clear();
  paragraphMap.clear();
  graphicMap.clear();
  verticalRules.clear();
  horizontalRules.clear();
  otherLines.clear();
  cellPositions.clear();
  cellNumbers.clear();
  rowMap.clear();
  tableRects.clear();
  objectMap.clear();
  paragraphPositions.clear();
  shapeIds.clear();
  shapeClipRefs.clear();
  boxList.clear();
  outputItems.clear();
  headerFooterCandidates.clear();
  headerLines.clear();
  footerLines.clear();
  presetFrames.clear();
  protectedRects.clear();
  presetRegions.clear();
  ruleCandidates.clear();
  centreRules.clear();
  standAloneLines.clear();
  areaMap.clear();
  areaPositions.clear();
  drawOrder.clear();
  columnRects.clear();
  shapeGroups.clear();
  usedImages.clear();

  contentBox = bodyBox = previousBodyBox = RectTD{};
  sectionLeftMargin = sectionRightMargin = 0;
  sectionColumnCount = 0;
  startCoord = lineSize = nearEdge = farEdge = 0;
  lastTextIndex = 0;
  lineVertical = 0;
  lastText = nullptr;
  lineClosed = 0;
  count4 = 0;
  cellCounter = rowCounter = objectCounter = textCounter = graphicCounter = sectionCounter = 0;
  highestDrawOrder = 0;
  pageWidth = pageHeight = 0;
  rotation = 0;
  directionBalance = 0;
  headerArea = 0;
  std::fill(std::begin(headerLayout), std::end(headerLayout), 0);
  std::fill(std::begin(footerLayout), std::end(footerLayout), 0);
  columnGap = 0;
  columnMode = 0;
  columnCount = 0;
  duplicateCount = 0;
  tableWritten = rowWritten = 0;
  lastTableLeft = 0;
  outputState[0] = 0;
  outputFlag = 0;
  reanalysis = 0;
  bottomGap = 0;
  // The page number is stored in spare, so setPageNumber must be called after reset, not before.
  spare = 0;
  // This flag and the four margins repeat the member initialisers in page.h; change both places
  // together.
  singleCharPage = 1;
  marginLeft = 1440;
  marginTop = 1800;
  marginRight = 1440;
  marginBottom = 1800;
  regionFlag = 0;
  regionRecords.clear();
  return true;
}

bool CPDFPage::registerParagraph(CPDFPara* para, bool vertical) { return registerParagraph(para, paragraphMap, vertical); }

bool CPDFPage::registerParagraph(CPDFPara* para, std::map<int32_t, CPDFPara*>& target, bool vertical) {
  // The size is a free number only while target is numbered 0, 1, 2 without gaps. With 0 and 2
  // left after a removal the size is 2, and the paragraph filed under 2 would be replaced.
  const int32_t number = static_cast<int32_t>(target.size());
  para->number = number;
  const RectTD& r = para->rect;
  ParaPositionTD rec;
  // Vertical text is read from right to left, so x2 is negated to make the rightmost paragraph
  // sort first.
  rec.key = vertical ? LineOrderEntry{-r.x2, r.y1, 0, number} : LineOrderEntry{r.y1, r.x1, 0, number};
  rec.box = r;
  // A taken place is resolved by moving the key, not the box: y1 = 100 is tried at 100, 100.1 and
  // so on up to about 100.9. If all ten tries fail, the paragraph is still entered in target but
  // is absent from the position index.
  for (int i = 0; i < 10; ++i) {
    rec.key.tie = i;
    if (paragraphPositions.insert(rec).second) break;
    rec.key.lineKey += 0.1f;
  }
  target[number] = para;
  return true;
}

// The source paragraph stays in paragraphMap with its own line list, so retiring it is left to the
// caller. The two numbers must differ, or the counts would be doubled.
void CPDFPage::mergeParagraphInto(int32_t source, int32_t target) {
  auto si = paragraphMap.find(source), ti = paragraphMap.find(target);
  if (si == paragraphMap.end() || ti == paragraphMap.end() || !si->second || !ti->second) return;
  CPDFPara& from = *si->second;
  CPDFPara& to = *ti->second;
  LineOrderMap order;
  for (CPDFPara* p : {&from, &to}) {
    const bool vertical = p->kind == 1;
    for (int32_t n : p->lineNumbers) {
      auto li = lineMap.find(n);
      if (li == lineMap.end() || !li->second) continue;
      const RectTD& r = li->second->rect;
      order.insert(LineOrderEntry{vertical ? -r.y2 : r.y2, r.x1, 0, n});
    }
  }
  // Emptied only now because the loop above also reads the target's old lines.
  to.lineNumbers.clear();
  for (const LineOrderEntry& e : order) to.addLine(e.payload, &standAloneLines);
  to.count1 += from.count1;
  to.count2 += from.count2;
}

// The first paragraph in position order that reaches the object decides, and its extent along the
// lines is not compared. For an object at y 200 to 220, a paragraph at 100 to 150 is passed over
// and one at 190 to 210 is returned; if 230 to 260 came next instead, the result would be end().
// Paragraphs flagged 0x40 are ignored, and an index entry without a paragraph ends the search.
std::map<int32_t, CPDFPara*>::iterator CPDFPage::findParagraphAcross(const CPDFObj& o) {
  const bool vertical = directionBalance < 0;
  for (const ParaPositionTD& e : paragraphPositions) {
    auto it = paragraphMap.find(e.key.payload);
    if (it == paragraphMap.end() || !it->second) return paragraphMap.end();
    const CPDFPara& p = *it->second;
    if (p.flags & 0x40) continue;
    if (!vertical) {
      if (p.rect.y2 >= o.rect.y1) return p.rect.y1 <= o.rect.y2 ? it : paragraphMap.end();
    } else if (p.rect.x1 <= o.rect.x2) {
      return p.rect.x2 >= o.rect.x1 ? it : paragraphMap.end();
    }
  }
  return paragraphMap.end();
}

bool CPDFPage::assignAreaBand(size_t start, int32_t sectionColumns, std::map<int32_t, RectTD> bands) {
  if (start >= areaPositions.size()) return false;
  const bool vertical = directionBalance < 0;
  auto areaAt = [&](size_t i) { return static_cast<CPDFArea*>(areaPositions[i].object); };
  auto withinBands = [&](const CPDFArea& a) {
    for (const auto& [n, b] : bands) {
      if (!vertical ? b.x1 <= a.rect.x1 && a.rect.x2 <= b.x2 : b.y1 <= a.rect.y1 && a.rect.y2 <= b.y2) return true;
    }
    return false;
  };
  CPDFArea* first = areaAt(start);
  if (!first) return false;
  const int32_t v = first->columnCount;
  // An area of one column is relabelled alone; the areas after it are not looked at even if they
  // have one column too.
  if (v == 1) {
    if (!withinBands(*first)) return false;
    first->columnCount = sectionColumns;
    return true;
  }
  // The whole run is checked before anything is written, so a false return leaves every count
  // unchanged. With counts 3, 3, 2 from start, the first two areas are relabelled and the third
  // ends the run.
  size_t end = start;
  for (; end < areaPositions.size(); ++end) {
    CPDFArea* a = areaAt(end);
    if (!a || a->columnCount != v) break;
    if (!withinBands(*a)) return false;
  }
  for (size_t i = start; i < end; ++i) areaAt(i)->columnCount = sectionColumns;
  return true;
}

bool CPDFPage::setAsideLine(int32_t line, bool output) {
  if (!owner) return false;
  auto it = lineMap.find(line);
  if (it == lineMap.end() || !it->second) return false;
  if (output) {
    // The mark is set only after the output succeeds, so a line that failed stays unmarked.
    if (!owner->outputLine(*this, line, 1)) return false;
    it->second->flags |= 0x40;
    return true;
  }
  standAloneLines[line] = it->second->rect;
  return true;
}

void CPDFPage::releaseOverlappingAreas() {
  if (!owner) return;
  auto areaAt = [&](size_t i) { return static_cast<CPDFArea*>(areaPositions[i].object); };
  for (size_t i = 0; i < areaPositions.size(); ++i) {
    CPDFArea* p = areaAt(i);
    if (!p || (p->flags & 0x40)) continue;
    for (size_t j = i + 1; j < areaPositions.size(); ++j) {
      CPDFArea* q = areaAt(j);
      if (!q || (q->flags & 0x40) || q->vertical != p->vertical) continue;
      const RectTD& P = p->rect;
      const RectTD& Q = q->rect;
      bool overlap;
      if (!(p->vertical & 1)) {
        // The right edges must differ by more than 1, so areas ending at the same x do not count
        // as overlapping. P at x 50 to 300 and Q at 250 to 500 meet the first test (250 < 299 and
        // 301 < 500); P must then also reach more than 1 below Q's top.
        overlap = ((Q.x1 < P.x2 - 1 && P.x2 + 1 < Q.x2) || (P.x1 < Q.x2 - 3 && P.x2 > Q.x2 + 1)) && P.y2 > Q.y1 + 1;
        // Stopping here relies on areaPositions running down the page: once one area starts below
        // P, the later ones do as well.
        if (!overlap && Q.y1 > P.y2 - 1) break;
      } else {
        overlap = ((Q.y1 < P.y2 - 1 && P.y2 + 1 < Q.y2) || (P.y1 < Q.y2 - 1 && P.y2 > Q.y2 + 1)) && Q.x2 > P.x1;
        if (!overlap && Q.x2 < P.x1) break;
      }
      // On equal counts p, the earlier of the two, is detached.
      if (overlap) owner->detachArea(*this, q->count1 < p->count1 ? q : p, 1);
    }
  }
}

// Returns whether the run is vertical, not whether anything was trimmed. The text holds two bytes
// per unit, so units are cut in pairs of bytes.
bool CPDFPage::trimEdgeSpaces(CPDFText& t) {
  CPDFTxtProp& p = t.prop;
  float s = 0;
  // Estimated advance of one space, with the average character width capped at 0.6 of the size.
  // Width 50, 10 characters, size 10 and no extra spacing give min(5, 6) = 5. Without characters
  // it stays 0 and the geometry is not moved.
  if (t.count1 >= 1)
    s = p.wordSpacing + std::min((p.width - p.wordSpacing) / static_cast<float>(t.count1), p.size * 0.6f) +
        p.charSpacing;
  auto shrinkCounts = [&] {
    t.reduceCharCount(1);
    t.reduceSpaceCount(1);
    p.width -= s;
  };
  if (unitCount(t.text) >= 2 && isSpaceUnit(unitAt(t.text, 0))) {
    t.text.erase(0, 2);
    ++count4;
    shrinkCounts();
    // The start moves by the same amount the width lost, so the far end of the run stays where it
    // was.
    if (p.isVertical()) p.y += s;
    else p.x += s;
    if (t.count2 <= 0) p.wordSpacing = 0;
  }
  const int n = unitCount(t.text);
  if (n >= 1 && isSpaceUnit(unitAt(t.text, n - 1))) {
    const char16_t before = n >= 2 ? unitAt(t.text, n - 2) : 0;
    // A trailing space after a unit from 0x20 to 0xFF is kept as a word gap; after a wider
    // character, or when the space is the whole text, it is removed.
    if (n < 2 || before < 0x20 || before > 0xFF) {
      t.text.resize(static_cast<size_t>(n - 1) * 2);
      shrinkCounts();
      if (t.count2 <= 0) p.wordSpacing = 0;
    }
  }
  p.recomputeBox();
  return p.isVertical();
}

void CPDFPage::dropLeadingSpaces(CPDFText* previous, CPDFText& t, int& keepFlag, int& count) {
  const int n = unitCount(t.text);
  if (n < 1 || !isSpaceUnit(unitAt(t.text, 0))) {
    keepFlag = 0;
    return;
  }
  if (previous) {
    if (unitCount(previous->text) >= 1 && isSpaceUnit(unitAt(previous->text, 0))) previous->text.erase(0, 2);
    previous->clearText();
  } else if (count <= 0) {
    // With nothing counted yet, a run of fewer than two characters leaves keepFlag as it is, and a
    // single leading space before other text stays but clears the flag. Only two or more leading
    // spaces go on to trimSpaces.
    if (t.count1 < 2) return;
    if (n < 2 || !isSpaceUnit(unitAt(t.text, 1))) {
      keepFlag = 0;
      return;
    }
  }
  int removedSpaces = 0;
  const bool left = t.trimSpaces(count, removedSpaces, true);
  count4 += removedSpaces;
  if (left) keepFlag = 0;
}

// The result tells whether a leading space is there, even when flag is unset and nothing is
// removed. A minBytes of 2 refuses a lone space, and 0 still keeps unitAt from reading an empty
// text.
bool CPDFPage::dropLeadingSpace(std::string& text, bool flag, int minBytes) {
  if (static_cast<int>(text.size()) <= minBytes || !isSpaceUnit(unitAt(text, 0))) return false;
  if (flag) {
    text.erase(0, 2);
    ++count4;
  }
  return true;
}

void CPDFPage::extendLineEdge(const CPDFText& t) {
  const CPDFTxtProp& p = t.prop;
  // The remainder keeps the sign of the angle, which is why each quarter turn is tested in both
  // its positive and negative form.
  const int r = p.angle % 360;
  if (!lineVertical) {
    if (r == 0) {
      // The maximum keeps an overlapping run from pulling the edge back: with farEdge at 200, a
      // run from 150 to 180 changes nothing. The other directions simply overwrite the edge.
      farEdge = std::max(farEdge, p.x + p.width);
    } else if (r == 90 || r == -270) {
      if (rotation == 90) {
        nearEdge = p.y;
        farEdge = p.y - p.width;
      } else {
        nearEdge = p.y - p.width;
        farEdge = p.y;
      }
    } else if (r == 180 || r == -180) {
      farEdge = p.x - p.width;
    } else if (r == 270 || r == -90) {
      farEdge = p.y - p.width;
    } else {
      farEdge = p.x + p.width;
    }
  } else if (r == 90 || r == -270) {
    farEdge = NearlyEqual(startCoord, p.x) ? p.y + p.width : p.y - p.width;
  } else if (r == 180 || r == -180) {
    farEdge = p.y - p.width;
  } else {
    farEdge = p.y + p.width;
  }
}

// Decides whether a short run continues the previous one as stacked characters, and turns the line
// in progress vertical if it does. Needs at least one unit of 0x80 or above in the text, equal
// angles and at most two characters on each side.
bool CPDFPage::joinStackedPair(CPDFText& t) {
  const int n = unitCount(t.text);
  bool wide = false;
  for (int i = 0; i < n; ++i) wide = wide || unitAt(t.text, i) >= 0x80;
  if (!wide) return false;
  CPDFText* last = lastText;
  if (!last) return false;
  if ((!lineVertical && t.index > lastTextIndex + 1) || t.count1 > 2) return false;
  if (last->count1 > 2 || last->prop.angle != t.prop.angle) return false;
  CPDFTxtProp& p = t.prop;
  CPDFTxtProp& lp = last->prop;
  // The step down may lie between -0.2 and 2.2 times the previous size: at size 10, from 2 above
  // to 22 below.
  if (NearlyEqual(p.x, lp.x) && std::fabs(p.y - lp.y - lp.size) <= 1.2f * lp.size) {
    for (CPDFText* x : {&t, last}) {
      if (EndsWithSpace(x->text, true)) {
        x->reduceCharCount(1);
        x->reduceSpaceCount(1);
      }
    }
    if (t.count1 > 1 || last->count1 > 1) return false;
    if (p.isVertical() == lp.isVertical()) {
      if (NearlyEqual(p.x, nearEdge) || NearlyEqual(p.x, lp.x)) {
        if (last->count1 <= 0 || lineClosed) return false;
        for (CPDFTxtProp* q : {&p, &lp}) {
          if (!q->isVertical()) {
            q->propFlags |= 1;
            q->vertical |= 1;
          }
          // Stacked characters advance by their height, so the size takes the place of the
          // measured width.
          q->width = std::fabs(q->size);
        }
        startCoord = lp.x;
        // Must be set before extendLineEdge, which picks its axis by it. For unrotated runs of
        // size 12 at y 100 and 112, nearEdge becomes 88 and farEdge ends at 112 + 12 = 124.
        lineVertical = p.vertical & 1;
        nearEdge = lp.y - lp.width;
        farEdge = p.y;
      }
      extendLineEdge(t);
      return true;
    }
    if (NearlyEqual(p.x, startCoord) && !lineClosed) {
      // A size close to zero would give the character no advance, so stateFloatA stands in for it.
      p.width = std::fabs(p.size) > 0.01f ? std::fabs(p.size) : std::fabs(p.stateFloatA);
      p.vertical |= 1;
      extendLineEdge(t);
      return true;
    }
    return false;
  }
  const int a = p.angle;
  // Quarter-turned characters follow each other along x on one y, with a step of 0.4 to 1.6 times
  // the previous size. The line is anchored again at the previous run if it was not yet on that y.
  if (NearlyEqual(p.y, lp.y) && (a == 90 || a == 270 || a == -90 || a == -270) &&
      std::fabs(p.x - lp.x - lp.size) <= 0.6f * lp.size) {
    if (!NearlyEqual(startCoord, lp.y)) {
      startCoord = lp.y;
      nearEdge = lp.x - lp.width;
    }
    farEdge = p.x;
    return true;
  }
  return false;
}

namespace {
// A rule of the list lies across the line in progress (its span meets the line's
// height) after the line's far end and before the text.
bool crossesRuleOf(const std::vector<RectTD>& rules, const CPDFPage& pg, const CPDFText& t, int direction) {
  for (const RectTD& c : rules) {
    if (direction < 0) {
      if (c.x2 < pg.startCoord - pg.lineSize || pg.startCoord < c.x1) continue;
      if (pg.farEdge < c.y1 && c.y1 < t.prop.y) return true;
    } else {
      // The line is taken to span from startCoord - lineSize to startCoord: at 500 with size 12, a
      // rule ending at y 480 is skipped because it stops short of 488.
      if (c.y2 < pg.startCoord - pg.lineSize || pg.startCoord < c.y1) continue;
      if (pg.farEdge < c.x1 && c.x1 < t.prop.x) return true;
    }
  }
  return false;
}
}  // namespace

bool CPDFPage::crossesColumn(const CPDFText& t, int direction) const {
  if (columnCount < 2 || columnRects.empty()) return false;
  // Only the near edge of a column rectangle is compared, so a crossing means that a column starts
  // in the gap between the line's end and the text.
  return crossesRuleOf(columnRects, *this, t, direction);
}

bool CPDFPage::crossesCentreRule(const CPDFText& t, int balance) const {
  if (columnMode < 2 || centreRules.empty()) return false;
  return crossesRuleOf(centreRules, *this, t, balance);
}

// Rebuilds the area's list from the sorted entries, so numbers whose paragraph is gone drop out.
// Horizontal text sorts by y2 here, whereas registerParagraph files by y1, so the two orders can
// differ.
bool CPDFArea::sortByReadingOrder(CPDFPage* page) {
  if (!page) return false;
  LineOrderMap order;
  for (size_t i = 0; i < paragraphIndices.size(); ++i) {
    auto it = page->paragraphMap.find(paragraphIndices[i]);
    if (it == page->paragraphMap.end() || !it->second) continue;
    const RectTD& r = it->second->rect;
    LineOrderEntry e = vertical ? LineOrderEntry{-r.x2, r.y1, 0, paragraphIndices[i]}
                                : LineOrderEntry{r.y2, r.x1, 0, paragraphIndices[i]};
    std::pair<size_t, bool> res{0, false};
    for (int attempt = 0; attempt < 10 && !res.second; ++attempt) {
      e.tie = attempt;
      res = order.insert(e);
      if (!res.second) e.lineKey += 0.1f;
    }
    // Ten tries could not separate it from paragraphs at the same place: it follows
    // the one it met last, so that it keeps its place in the area.
    if (!res.second) order.insertAt(res.first + 1, e);
  }
  paragraphIndices.clear();
  for (const LineOrderEntry& e : order) paragraphIndices.push_back(e.payload);
  return true;
}

// A plain mean over paragraphs, not weighted by length: sizes 10 and 14 give 12 however long each
// one is. An empty list or a missing paragraph leaves the previous average in place.
void CPDFArea::updateAverageSize(CPDFPage* page) {
  if (!page) return;
  float sum = 0;
  for (int32_t i : paragraphIndices) {
    auto it = page->paragraphMap.find(i);
    if (it == page->paragraphMap.end() || !it->second) return;
    sum += it->second->charSize;
  }
  if (!paragraphIndices.empty()) averageSize = sum / static_cast<float>(paragraphIndices.size());
}

}  // namespace LAYOUTSCAN
