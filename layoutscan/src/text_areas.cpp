// Text areas: paragraphs stacked closely and aligned (or lying inside one another) form
// an area; areas side by side give a band's column count; a crowded page merges areas
// that belong together.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "line.h"
#include "page.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {

struct ParagraphGroupTD {
  std::vector<int32_t> members;
  RectTD box;
  int32_t chars = 0, spaces = 0;
  // Zero until a second paragraph joins by position; from then on the relation bits of that join,
  // 0x3 or 0x7, which later paragraphs have to repeat.
  uint32_t state = 0;
  int32_t kind = 0;
  bool open = false;
};

void openAreaGroup(ParagraphGroupTD& g, const CPDFPara* p) {
  g = ParagraphGroupTD{};
  if (!p) return;
  g.members = {p->number};
  g.box = p->rect;
  g.chars = p->count1;
  g.spaces = p->count2;
  g.kind = p->kind;
  g.open = true;
}

bool areaRectHolds(const RectTD& outer, const RectTD& inner) {
  return CPDFObj::RectContainsNear(&inner, outer.x1, outer.y1, outer.x2, outer.y2);
}

}  // namespace

void CPDFPage::fileArea(CPDFArea* area) {
  areaMap[area->number] = area;
  const RectTD& r = area->rect;
  PositionedTD p;
  // Horizontal areas sort by top, then left edge. On a vertical page, or for a vertical area, the
  // negated right edge leads, so an area ending at x 500 (key -500) comes before one ending at 300
  // (key -300).
  p.key = directionBalance < 0 || (area->vertical & 1) ? LineOrderEntry{-r.x2, r.y1, 0, area->number}
                                                       : LineOrderEntry{r.y1, r.x1, 0, area->number};
  p.object = area;
  for (int i = 0; i < 10; ++i) {
    std::pair<size_t, bool> at = areaPositions.insert(p);
    if (at.second) return;
    if (i == 9) {
      // Ten nudges could not part it from an area at the same place: it follows that one.
      areaPositions.insertAt(at.first + 1, p);
      return;
    }
    p.key.lineKey += 0.1f;
  }
}

// Runs through the paragraphs in map order with one open group, comparing a paragraph with the one
// before it. closeGroup hands a finished group to an existing area or a new one and opens the next
// group.
void CPDFPage::groupParagraphs() {
  if (paragraphMap.empty()) return;
  const bool verticalPage = directionBalance < 0;
  const int32_t direction = verticalPage ? 1 : 0;
  ParagraphGroupTD g;
  auto firstIt = paragraphMap.begin();
  while (firstIt != paragraphMap.end() && !firstIt->second) ++firstIt;
  if (firstIt == paragraphMap.end()) return;
  openAreaGroup(g, firstIt->second);
  const CPDFPara* prev = firstIt->second;
  RectTD prevBox = prev->rect;
  int32_t prevKind = prev->kind;
  float p = std::fabs(prev->linePitch);

  auto closeGroup = [&](const CPDFPara* next) {
    if (g.open) {
      bool placed = false;
      for (auto& [n, a] : areaMap)
        if (a && areaRectHolds(a->rect, g.box)) {
          for (int32_t m : g.members) a->addIndex(m);
          a->count1 += g.chars;
          a->count2 += g.spaces;
          placed = true;
          break;
        }
      if (!placed && !areaMap.empty()) {
        // The area with the highest number may take the group when it follows within 10 units,
        // sticks out less than 20 on either side and is wider than 80% of the area: against an
        // area from 100 to 300 the group must be wider than 160. Vertical text is tested with the
        // axes exchanged.
        CPDFArea* last = areaMap.rbegin()->second;
        const RectTD& L = last->rect;
        const RectTD& G = g.box;
        bool joins = false;
        if (g.kind == 0 && !(last->vertical & 1))
          joins = L.x1 - G.x1 < 20 && G.x2 - L.x2 < 20 && G.y1 > L.y2 && G.y1 - L.y2 < 10 &&
                  G.x2 - G.x1 > 0.8f * (L.x2 - L.x1);
        else if (g.kind == 1 && (last->vertical & 1))
          joins = L.y1 - G.y1 < 20 && G.y2 - L.y2 < 20 && L.x1 > G.x2 && L.x1 - G.x2 < 10 &&
                  G.y2 - G.y1 > 0.8f * (L.y2 - L.y1);
        if (joins) {
          for (int32_t m : g.members) last->addIndex(m);
          last->count1 += g.chars;
          last->count2 += g.spaces;
          // The group lies beyond the area in reading direction, so uniting leaves the top, or the
          // right edge of a vertical area, in place. That edge leads the position key, which is
          // not filed anew here.
          UniteRect(last->rect, g.box);
          placed = true;
        }
      }
      if (!placed) {
        auto* a = new (std::nothrow) CPDFArea(5, static_cast<int32_t>(areaMap.size()));
        if (!a) throw LAYOUTSCAN_Error{5001, "..\\..\\Source\\Layoutscan\\lyscn_page", 3774};
        for (int32_t m : g.members) a->addIndex(m);
        a->rect = g.box;
        a->setVertical(static_cast<uint8_t>(g.kind == 1 ? 1 : 0));
        a->count1 = g.chars;
        a->count2 = g.spaces;
        // Every area gets its size, the last one too (its stand-alone lines need it).
        a->updateAverageSize(this);
        fileArea(a);
      }
    }
    openAreaGroup(g, next);
  };

  for (auto it = std::next(firstIt); it != paragraphMap.end(); ++it) {
    const CPDFPara* q = it->second;
    if (!q || q->kind != direction) continue;
    const RectTD& Q = q->rect;
    // A paragraph inside the group's box joins without becoming the previous one, so the next
    // paragraph is still measured against the outer neighbour.
    if (g.open && areaRectHolds(g.box, Q)) {
      g.members.push_back(q->number);
      g.chars += q->count1;
      g.spaces += q->count2;
      continue;
    }
    // Three line pitches of the previous paragraph, at most 36: a pitch of 10 allows 30, a pitch
    // of 14 allows 36.
    const float gap = p > 12 ? 36 : 3 * p;
    if (prevKind != direction) {
      prevBox = Q;
      prevKind = q->kind;
      p = std::fabs(q->linePitch);
      continue;
    }
    uint32_t bits = 0;
    if (!verticalPage) {
      if (Q.y1 > prevBox.y2 && Q.y1 - prevBox.y2 < gap) bits |= 0x1;
      if (std::fabs(Q.x1 - prevBox.x1) < gap || std::fabs(Q.x2 - prevBox.x2) < gap ||
          std::fabs((Q.x1 + Q.x2) / 2 - (prevBox.x1 + prevBox.x2) / 2) < gap)
        bits |= 0x2;
    } else {
      if (prevBox.x1 > Q.x2 && prevBox.x1 - Q.x2 < gap) bits |= 0x1;
      if (std::fabs(Q.y1 - prevBox.y1) < 3 * p || std::fabs(Q.y2 - prevBox.y2) < gap ||
          std::fabs((Q.y1 + Q.y2) / 2 - (prevBox.y1 + prevBox.y2) / 2) < gap)
        bits |= 0x2;
    }
    const bool acrossQ = findParagraphAcross(*q) != paragraphMap.end();
    if (!acrossQ) bits |= 0x4;
    bool joins;
    // The first pair has to be close and aligned, and findParagraphAcross has to give the same
    // answer for both. Later ones must repeat the stored bits: after a pair with nothing across
    // (0x7), a close and aligned paragraph with something across gives 0x3 and starts a new group.
    if (g.state == 0) {
      CPDFObj prevObj;
      prevObj.rect = prevBox;
      const bool acrossPrev = findParagraphAcross(prevObj) != paragraphMap.end();
      joins = (bits & 0x3) == 0x3 && acrossPrev == acrossQ;
    } else {
      joins = bits == g.state;
    }
    if (joins && g.open) {
      g.members.push_back(q->number);
      UniteRect(g.box, Q);
      g.chars += q->count1;
      g.spaces += q->count2;
      g.state = bits;
    } else {
      closeGroup(q);
    }
    prevBox = Q;
    prevKind = q->kind;
    p = std::fabs(q->linePitch);
  }
  closeGroup(nullptr);
}

// Counts the columns beside the area at start and returns the first other position in its band, or
// the list's size when there is none. A missing start area gives one column.
size_t CPDFPage::countColumns(size_t start, int32_t& columns) {
  columns = 1;
  const size_t end = areaPositions.size();
  if (start >= end) return end;
  const bool vertical = directionBalance < 0;
  CPDFArea* startArea = AreaAtPosition(*this, start);
  if (!startArea) return end;
  // Positions along the lines (x, or y on a vertical page).
  auto lo = [vertical](const RectTD& r) { return vertical ? r.y1 : r.x1; };
  auto hi = [vertical](const RectTD& r) { return vertical ? r.y2 : r.x2; };
  const RectTD S = startArea->rect;
  struct BandEntry {
    RectTD box;
    const CPDFArea* area;
  };
  std::vector<BandEntry> band{{S, startArea}};
  std::vector<size_t> keys;
  size_t result = end;
  for (size_t i = 0; i < end; ++i) {
    CPDFArea* A = AreaAtPosition(*this, i);
    if (i == start || !A || (A->flags & 0x40)) continue;
    const RectTD& R = A->rect;
    // Areas ending before the band are passed over and the first one beginning after it ends the
    // scan. This relies on areaPositions being sorted by top, or from the right on a vertical
    // page.
    if (!vertical ? R.y2 < S.y1 : R.x1 > S.x2) continue;
    if (!vertical ? R.y1 > S.y2 : R.x2 < S.x1) break;
    if (result == end) result = i;
    bool matched = false;
    for (const BandEntry& E : band) {
      // An area shares a column with a band entry when its near edge falls within the entry, when
      // it starts earlier, reaches in and has fewer characters, or when it spans the entry.
      // Against 100 to 200, an area from 90 to 150 matches with fewer characters but opens a new
      // column with more.
      const float al = lo(R), ar = hi(R), el = lo(E.box), er = hi(E.box);
      if ((al >= el - 1.1f && al - 1.1f <= er) || (al - 1.1f <= el && ar >= el - 1.1f && A->count1 < E.area->count1) ||
          (el >= al - 1.1f && ar >= er - 1.1f)) {
        matched = true;
        break;
      }
    }
    if (!matched) ++columns;
    band.push_back({R, A});
    keys.push_back(i);
  }
  const int32_t keyCount = static_cast<int32_t>(keys.size());
  // Some neighbour shared a column. The recount looks at areas about as wide as the start area,
  // and its result is taken if it is higher and below five.
  if (columns < keyCount) {
    // Band areas of the start's width, counted by their overlaps alone.
    const float tol = vertical ? 1.1f : 4.5f;
    std::vector<RectTD> list{S};
    int32_t q = 1;
    for (size_t k : keys) {
      const CPDFArea* A = AreaAtPosition(*this, k);
      if (!A) continue;
      const RectTD& R = A->rect;
      if (std::fabs((hi(R) - lo(R)) - (hi(S) - lo(S))) >= kNear) continue;
      bool matched = false;
      for (const RectTD& E : list)
        if ((lo(R) - tol <= lo(E) && hi(R) >= hi(E) - tol) || (lo(R) >= lo(E) - tol && hi(R) - tol <= hi(E))) {
          matched = true;
          break;
        }
      if (!matched) {
        list.push_back(R);
        ++q;
      }
    }
    if (q > columns && q < 5) columns = q;
  }
  // With three neighbours and three columns found, the count rises to 4 if the three already carry
  // a columnCount of 4.
  if (columns == keyCount && columns > 1) {
    bool all = true;
    for (size_t k : keys) {
      const CPDFArea* A = AreaAtPosition(*this, k);
      if (!A || A->columnCount != keyCount + 1) all = false;
    }
    if (all) columns = keyCount + 1;
  }
  return result;
}

// Joins touching, aligned areas of a horizontal page, then rebuilds areaMap with numbers from 0.
// On a vertical page just the rebuild takes place.
void CPDFPage::mergeAreas() {
  areaMap.clear();
  const bool vertical = directionBalance < 0;
  constexpr uint32_t kMerged = 1u << 28;
  if (!vertical) {
    const float W = static_cast<float>(pageWidth / 20);
    for (size_t fi = 0; fi < areaPositions.size(); ++fi) {
      CPDFArea* F = AreaAtPosition(*this, fi);
      if (!F || (F->flags & kMerged)) continue;
      for (size_t mi = 0; mi < areaPositions.size(); ++mi) {
        CPDFArea* M = AreaAtPosition(*this, mi);
        if (mi == fi || !M || (M->flags & kMerged)) continue;
        const RectTD& f = F->rect;
        const RectTD& m = M->rect;
        bool aligned = std::fabs(f.x1 - m.x1) < 8 || std::fabs(f.x2 - m.x2) < 8 ||
                       std::fabs((f.x1 + f.x2) - (m.x1 + m.x2)) < 5;
        const bool adjacent = std::fabs(f.y1 - m.y2) < 6 || std::fabs(f.y2 - m.y1) < 6;
        if (!aligned && m.y1 < f.y2 && f.y2 < m.y2 && f.x1 < m.x1 && f.x2 > m.x2) aligned = true;
        bool merge = false;
        // M is wide and lies within F's height: with W at 600, F must start left of 85.7 and end
        // past 300, and M must be wider than 330. They merge if F is the first other area in M's
        // band and at most two columns are found there.
        if (f.x1 < W / 7 && f.x2 > 0.5f * W && m.x2 - m.x1 > 0.55f * W && m.y1 > f.y1 && m.y2 < f.y2) {
          int32_t columns = 1;
          const size_t first = countColumns(mi, columns);
          merge = first == fi && columns <= 2;
        }
        if (!merge) merge = aligned && adjacent;
        if (!merge) continue;
        if (m.y1 > f.y1) {
          for (int32_t n : M->paragraphIndices) F->paragraphIndices.push_back(n);
        } else {
          std::vector<int32_t> v = M->paragraphIndices;
          v.insert(v.end(), F->paragraphIndices.begin(), F->paragraphIndices.end());
          F->paragraphIndices = std::move(v);
        }
        // M is marked, not removed, because fi and mi index areaPositions and must keep their
        // meaning until both loops end.
        M->flags |= kMerged;
        UniteRect(F->rect, M->rect);
        F->count1 += M->count1;
        F->count2 += M->count2;
      }
    }
  }
  std::vector<PositionedTD> before(areaPositions.begin(), areaPositions.end());
  areaPositions.clear();
  // Absorbed areas are deleted here, their paragraphs having moved to F; the rest are appended in
  // the old order with fresh numbers and keys.
  for (PositionedTD& p : before) {
    auto* a = static_cast<CPDFArea*>(p.object);
    if (!a) continue;
    if (a->flags & kMerged) {
      delete a;
      continue;
    }
    a->number = static_cast<int32_t>(areaMap.size());
    areaMap[a->number] = a;
    PositionedTD q;
    q.key = vertical ? LineOrderEntry{-a->rect.x2, a->rect.y1, 0, a->number} : LineOrderEntry{a->rect.y1, a->rect.x1, 0, a->number};
    q.object = a;
    areaPositions.insertAt(areaPositions.size(), q);
  }
}

// Stand-alone lines are offered to the areas after merging, the leftovers go to the owner, and the
// areas are sorted after that so that adopted lines take part. Without an owner it fails, but the
// areas built so far remain.
bool CPDFPage::buildAreas() {
  groupParagraphs();
  for (int pass = 0; pass < 3 && areaMap.size() >= 15; ++pass) mergeAreas();
  std::vector<int32_t> placed;
  for (const auto& [ln, box] : standAloneLines) {
    auto li = lineMap.find(ln);
    auto* line = li == lineMap.end() ? nullptr : dynamic_cast<CPDFLine*>(li->second);
    if (!line) continue;
    for (auto& [an, area] : areaMap) {
      if (!area || !area->containsRect(box.x1, box.y1, box.x2, box.y2)) continue;
      if ((area->vertical & 1) != (line->vertical & 1)) continue;
      const float s = area->averageSize, size = line->height;
      if (!(s < 2 * size && size < 2 * s)) continue;
      auto* para = new (std::nothrow) CPDFPara(static_cast<int32_t>(paragraphMap.size()));
      if (!para) throw LAYOUTSCAN_Error{5001, "..\\..\\Source\\Layoutscan\\lyscn_page", 4050};
      if ((line->listFlags & 1) && line->listId) {
        para->flags |= 0x1000;
        para->alternateAttribute = line->listId;
      }
      para->kind = line->isVertical() ? 1 : 0;
      para->charSize = line->height;
      para->rotation = line->angle;
      para->firstLineValue = line->start;
      para->lineNumbers.push_back(ln);
      para->estimateLinePitch(lineMap);
      para->rect = box;
      registerParagraph(para, (area->vertical & 1) != 0);
      area->addIndex(para->number);
      // Erasing from standAloneLines here would invalidate the range loop's iterator, so the
      // numbers are collected and erased afterwards.
      placed.push_back(ln);
      break;
    }
  }
  for (int32_t ln : placed) standAloneLines.erase(ln);
  if (!owner) return false;
  for (const auto& [ln, box] : standAloneLines) {
    auto li = lineMap.find(ln);
    if (li == lineMap.end() || !li->second) continue;
    li->second->flags |= 0x40;
    if (!owner->outputLine(*this, ln, 1)) return false;
  }
  for (auto& [n, area] : areaMap)
    if (area) area->sortByReadingOrder(this);
  if (directionBalance >= 0) {
    for (auto& [n, obj] : objectMap) {
      if (!obj) continue;
      auto* a = new (std::nothrow) CPDFArea(6, static_cast<int32_t>(areaMap.size()));
      if (!a) throw LAYOUTSCAN_Error{5001, "..\\..\\Source\\Layoutscan\\lyscn_page", 4129};
      // In these areas paragraphIndices holds an objectMap number, not a paragraph number.
      a->paragraphIndices.push_back(n);
      a->rect = obj->rect;
      a->count1 = obj->count1;
      a->count2 = obj->count2;
      areaMap[a->number] = a;
      PositionedTD p;
      p.key = LineOrderEntry{obj->rect.y1, obj->rect.x1, 0, a->number};
      p.object = a;
      areaPositions.insertAt(areaPositions.lower_bound(p), p);
    }
  }
  return true;
}

// Walks the areas from start and gathers the column extents into bands. stop receives the position
// of the area that ended the walk, or the list's size if it ran through.
void CPDFPage::collectColumnBands(size_t start, size_t& stop, int32_t candidateColumns, const std::set<int32_t>& taken,
                                  std::map<int32_t, RectTD>& bands) {
  if (!owner) return;
  const bool vertical = directionBalance < 0;
  for (size_t i = start; i < areaPositions.size(); ++i) {
    CPDFArea* A = AreaAtPosition(*this, i);
    if (!A || (A->flags & 0x40) || taken.count(A->number)) continue;
    if (A->columnCount < candidateColumns && !assignAreaBand(i, candidateColumns, bands)) {
      stop = i;
      return;
    }
    if (candidateColumns == 1) {
      bands.emplace(truncToInt(vertical ? contentBox.y1 : contentBox.x1), contentBox);
      stop = i;
      return;
    }
    const RectTD& b = A->rect;
    auto overlaps = [vertical](const RectTD& p, const RectTD& g) {
      const float p0 = vertical ? p.y1 : p.x1, p1 = vertical ? p.y2 : p.x2;
      const float g0 = vertical ? g.y1 : g.x1, g1 = vertical ? g.y2 : g.x2;
      return (p0 <= g0 && g0 <= p1) || (g0 <= p0 && p0 <= g1);
    };
    auto G = bands.begin();
    while (G != bands.end() && !overlaps(b, G->second)) ++G;
    if (G != bands.end()) {
      RectTD& g = G->second;
      if (vertical) {
        g.y1 = std::min(g.y1, b.y1);
        g.y2 = std::max(g.y2, b.y2);
      } else {
        // Bands are ordered by left edge, so the next one is the right-hand neighbour. An area
        // reaching that one too widens neither: with bands 50 to 200 and 220 to 400, one from 60
        // to 300 leaves both as they are, which keeps the columns apart.
        auto after = std::next(G);
        if (after == bands.end() || !overlaps(b, after->second)) {
          g.x1 = std::min(g.x1, b.x1);
          g.x2 = std::max(g.x2, b.x2);
        }
      }
    } else if (vertical) {
      bands.emplace(truncToInt(b.y1), b);
    } else {
      // A new band is drawn in by 3 on both sides, so an area from 100 to 200 gives 103 to 197
      // under key 103, and a neighbour that just touches it does not fall into the same band.
      bands.emplace(truncToInt(b.x1 + 3), RectTD{b.x1 + 3, b.y1, b.x2 - 3, b.y2});
    }
  }
  stop = areaPositions.size();
}

}  // namespace LAYOUTSCAN
