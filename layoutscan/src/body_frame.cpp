// The body of a page: which areas flow in sections and which leave the flow as
// positioned frames, from the page's column bands, its preset regions or as one column;
// and the second text pass over a page whose tables and figures are settled.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "cell.h"
#include "line.h"
#include "page.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {

float extentOf(const RectTD& r, bool vertical) { return AlongEnd(r, vertical) - AlongStart(r, vertical); }

// An area may stick out of the column by less than kNear on either side and still belong to it.
bool inColumn(const RectTD& r, int32_t s, int32_t e, bool vertical) {
  return static_cast<float>(s) < AlongStart(r, vertical) + kNear && AlongEnd(r, vertical) < static_cast<float>(e) + kNear;
}

// The area falls into a column of the candidate in which another of its areas (not
// excluded) stands at an overlapping height.
bool collidesIn(const CPDFPage& page, const CPDFArea& a, const SectionCandidateTD& c, const std::set<int32_t>& excluded) {
  const bool vertical = page.directionBalance < 0;
  // The boundaries are a flat list of start and end pairs, so {40, 290, 310, 560} is two columns,
  // 40 to 290 and 310 to 560. A candidate without boundaries has no column to test and gives no
  // collision.
  for (size_t k = 0; k + 1 < c.boundaries.size(); k += 2) {
    const int32_t s = c.boundaries[k], e = c.boundaries[k + 1];
    if (!inColumn(a.rect, s, e, vertical)) continue;
    for (int32_t n : c.areas) {
      auto it = page.areaMap.find(n);
      if (it == page.areaMap.end() || !it->second || it->second == &a || excluded.count(n)) continue;
      const RectTD& b = it->second->rect;
      if (inColumn(b, s, e, vertical) && ShrunkOverlap(vertical, a.rect, b)) return true;
    }
  }
  return false;
}

// Widens the candidate's box along the lines to the content box and enters it.
void closeCandidate(CPDFPage& page, SectionCandidateTD& r, SectionCandidates& map) {
  const RectTD& c = page.contentBox;
  if (page.directionBalance < 0) {
    r.box.y1 = std::min(r.box.y1, c.y1);
    r.box.y2 = std::max(r.box.y2, c.y2);
  } else {
    r.box.x1 = std::min(r.box.x1, c.x1);
    r.box.x2 = std::max(r.box.x2, c.x2);
  }
  // The map's size is the next key, so candidates are numbered from 0 without gaps;
  // layoutBandSections finds the measured boundaries again by that number.
  map[static_cast<int32_t>(map.size())] = r;
}

// Puts four bytes together lowest first, whatever the byte order of the machine. The shifts are
// done unsigned because a top byte of 0x80 or more would not fit a signed int.
int32_t regionWord(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The gap is 50 unless less room is left under the box, with 10 kept spare: on a page 842 points
// high, a box ending at 700 leaves 132 and gives 50, one ending at 800 gives 32.
void setBottomGap(CPDFPage& page, const RectTD& box) {
  page.bottomGap = 50.0f;
  const float room = static_cast<float>(page.pageHeight / 20) - box.y2 - 10;
  if (room < 50) page.bottomGap = room;
}

}  // namespace

bool AnalyserTables::writeAreaFrame(CPDFPage&, CPDFArea&, int32_t) { return false; }

void AnalyserTables::layoutCells(CPDFPage& page) {
  if (page.cellPositions.empty() || page.objectMap.empty()) return;
  page.finishCells();
  for (PositionedTD& e : page.cellPositions) {
    auto* cell = dynamic_cast<CPDFCell*>(e.object);
    if (!cell) break;
    if (!cell->lines.empty() && !(cell->flags & 0x8000)) buildCellParagraphs(*cell);
  }
}

bool AnalyserTables::detachArea(CPDFPage& page, CPDFArea* area, int32_t p) {
  if (!area) return false;
  // Kind 5 without paragraphs is refused before the flag is set, so the area stays in the flow.
  if (area->objKind == 5 && area->paragraphIndices.empty()) return false;
  // 0x40 takes the area out of the flow: the loops that fill columns skip areas carrying it. It is
  // set before the frame is written and so holds whatever writeAreaFrame returns.
  area->flags |= 0x40;
  if (area->objKind == 5) return writeAreaFrame(page, *area, p);
  if (area->objKind == 6 && !area->paragraphIndices.empty()) {
    auto it = page.objectMap.find(area->paragraphIndices.front());
    if (it != page.objectMap.end() && it->second) it->second->flags |= 0x2000;
  }
  return true;
}

bool AnalyserTables::detachAllAreas(CPDFPage& page) {
  // The result for a single area is not looked at, so one refusal does not keep the others in the
  // flow.
  for (size_t i = 0; i < page.areaPositions.size(); ++i) detachArea(page, AreaAtPosition(page, i), 1);
  page.bottomGap = 50.0f;
  return true;
}

// Walks the areas in position order with prev as the one still waiting for its place. prev enters
// the column once the area after it does not stand beside it; of two side by side, one is
// detached. Say A and B stand side by side with count1 of 3 and 10, and C lies below: A is
// detached, B becomes prev, C lets B into the column, and C itself follows after the loop.
bool AnalyserTables::singleColumnLayout(CPDFPage& page) {
  const bool vertical = page.directionBalance < 0;
  auto sideBySide = [vertical](const CPDFArea* a, const CPDFArea* b) {
    return a && b && ShrunkOverlap(vertical, a->rect, b->rect);
  };
  auto* s = new (std::nothrow) CPDFSection;
  if (!s) throw LAYOUTSCAN_Error{5001, "..\\..\\Source\\Layoutscan\\lyscn_pagescan", page.areaPositions.empty() ? 2858 : 2927};
  // Owns the section until release() hands it to sectionMap, so the early false returns free it.
  // Sections in the map are raw pointers that rebuildPage deletes.
  std::unique_ptr<CPDFSection> section(s);
  section->columnCount = 1;
  // A page without areas still gets a section with one empty column; its content box and bottom
  // gap stay as they were.
  if (page.areaPositions.empty()) {
    section->columns[0] = SectionColumnTD{};
    page.sectionMap[page.sectionCounter++] = section.release();
    return true;
  }
  SectionColumnTD column;
  RectTD box = AreaAtPosition(page, 0)->rect;
  CPDFArea* prev = AreaAtPosition(page, 0);
  auto take = [&](CPDFArea* a) {
    UniteRect(box, a->rect);
    column.areas.push_back(a->number);
  };
  const size_t n = page.areaPositions.size();
  for (size_t i = 1; i < n; ++i) {
    CPDFArea* cur = AreaAtPosition(page, i);
    // 0x40 is an area already out of the flow, 0x80 one already given to a section.
    if (!cur || (cur->flags & 0xC0)) continue;
    CPDFArea* next = i + 1 < n ? AreaAtPosition(page, i + 1) : cur;
    const bool a = sideBySide(prev, cur), b = sideBySide(cur, next), c = sideBySide(prev, next);
    // cur overlaps the next area while prev overlaps cur or that next area, so cur is taken out
    // and prev goes on waiting.
    if (b && (a || c)) {
      if (!detachArea(page, cur, 1)) return false;
    } else if (a) {
      // The larger count1 keeps its place in the column; on a tie the earlier area stays.
      if (cur->count1 > prev->count1) {
        if (!detachArea(page, prev, 1)) return false;
        prev = cur;
      } else if (!detachArea(page, cur, 1)) {
        return false;
      }
    } else {
      if (!(prev->flags & 0x40)) take(prev);
      prev = cur;
    }
  }
  // The loop places an area only when a later one arrives, so the last one waiting is placed here.
  if (prev && !(prev->flags & 0x40)) take(prev);
  page.contentBox = box;
  setBottomGap(page, box);
  column.box = box;
  section->columns[0] = std::move(column);
  page.sectionMap[page.sectionCounter++] = section.release();
  return true;
}

// Fills bands with the column count of each run of areas and candidates with the sections to
// match. Empty bands, or the single count 1, make estimateBodyFrame use singleColumnLayout, and
// areas detached here stay out of the flow there too.
bool AnalyserTables::measureColumnBands(CPDFPage& page, std::vector<int32_t>& bands, SectionCandidates& candidates) {
  if (page.areaPositions.empty()) return true;
  if (page.areasInOneColumn()) {
    bands = {1};
    return true;
  }
  page.releaseOverlappingAreas();
  const bool vertical = page.directionBalance < 0;
  const size_t n = page.areaPositions.size();
  // excluded holds areas whose column count disagrees with a neighbour's: they stay in the flow
  // but sit out the counting until a candidate's column is found for them. taken holds areas
  // already used for a candidate.
  std::set<int32_t> excluded, taken;

  // Column counts, pass by pass until a pass changes nothing (at least two passes; each
  // repeat takes an area out or excludes one, so the areas bound them).
  RectTD passBox;
  bool repeat = true;
  for (size_t pass = 0; (pass < 2 || repeat) && pass < n + 2; ++pass) {
    // Counts made before an area was detached or excluded no longer hold, so they all return to 1.
    // After a quiet first pass they are kept, and the second pass can compare A with counts of
    // later areas that the first had not reached yet.
    if (repeat && pass > 0)
      for (size_t i = 0; i < n; ++i)
        if (CPDFArea* a = AreaAtPosition(page, i)) a->columnCount = 1;
    repeat = false;
    auto exclude = [&](int32_t number) {
      if (excluded.insert(number).second) repeat = true;
    };
    for (size_t i = 0; i < n; ++i) {
      CPDFArea* A = AreaAtPosition(page, i);
      if (!A) continue;
      // This comes before the direction test, which then passes over the area because 0x40 is set.
      if (vertical && A->objKind == 6 && !(A->flags & 0x40)) detachArea(page, A, 1);
      if (!(A->flags & 0x40) && ((A->vertical & 1) != 0) != vertical && !detachArea(page, A, 1)) return false;
      if ((A->flags & 0x40) || excluded.count(A->number)) continue;
      int32_t c = 1;
      // countColumns sets c and returns the position of the area to compare with; a position of n
      // or more means there is none.
      const size_t ni = page.countColumns(i, c);
      CPDFArea* N = ni < n ? AreaAtPosition(page, ni) : nullptr;
      const float eA = extentOf(A->rect, vertical);
      if (c >= 2) {
        // Among several columns, a short or narrow area leaves the flow instead of counting as a
        // column. That changes its neighbours' counts, so another pass is due.
        if (A->count1 <= 2 || eA < 36) {
          if (!detachArea(page, A, 1)) return false;
          repeat = true;
          continue;
        }
        if (N && !(N->flags & 0x40) && (N->count1 <= 2 || extentOf(N->rect, vertical) < 36)) {
          if (!detachArea(page, N, 1)) return false;
          repeat = true;
        }
      }
      if (c > 6) {
        if (!detachArea(page, A, 1)) return false;
        repeat = true;
        continue;
      }
      UniteRect(passBox, A->rect);
      if (c >= 10) c = 10;
      bool ended = false;
      if (N) {
        const int32_t nc = N->columnCount;
        const float E = extentOf(passBox, vertical), eN = extentOf(N->rect, vertical);
        // The lower count gives way if its area is narrow enough for the higher one. With c = 2,
        // nc = 3 and a pass box 500 wide, the limit is 500 / 4 = 125: an A of 100 takes 3 columns,
        // while an A of 240 goes on to the comparison of widths below. The next branch does the
        // same for N.
        if (c < nc && c > 1 && E / static_cast<float>(nc + 1) > eA) {
          c = nc;
        } else if (nc < c && nc > 1 && E / static_cast<float>(c + 1) > eN) {
          N->columnCount = c;
        } else if (c < nc && c > 1) {
          if (std::fabs(eA - eN) < kNear) c = nc;
          else {
            exclude(A->number);
            ended = true;
          }
        } else if (nc < c && nc > 1) {
          if (std::fabs(eA - eN) < kNear) N->columnCount = c;
          else {
            // On a horizontal page the area with the smaller count1 is excluded, N on a tie; on a
            // vertical page it is N in either case.
            exclude(!vertical && A->count1 < N->count1 ? A->number : N->number);
            ended = true;
          }
        }
      }
      // The rest of the pass would build on a count in dispute. A new exclusion has set repeat, so
      // the next pass starts from counts of 1.
      if (ended) break;
      A->columnCount = std::max(c, 1);
    }
  }

  // Candidates of consecutive areas of one column count.
  SectionCandidateTD R;
  // The loop header does not advance i. When the column count changes, the candidate is closed and
  // i stays, so the same area opens the next candidate; advancing there would lose it.
  for (size_t i = 0; i < n;) {
    CPDFArea* A = AreaAtPosition(page, i);
    if (!A || taken.count(A->number) || (A->flags & 0x40) || excluded.count(A->number)) {
      ++i;
      continue;
    }
    if (R.areas.empty()) {
      page.planColumnSection(i, R, excluded, true);
      // With no plan for this area, the candidate starts as the area alone, without boundaries.
      // layoutBandSections later gives such a section one column over the content box.
      if (R.areas.empty()) R = SectionCandidateTD{{A->number}, A->rect, A->columnCount, {}, 0, 0};
      taken.insert(A->number);
      ++i;
    } else if (A->columnCount == R.columnCount) {
      if (collidesIn(page, *A, R, excluded)) {
        if (!detachArea(page, A, 1)) return false;
      } else {
        UniteRect(R.box, A->rect);
        R.areas.push_back(A->number);
        taken.insert(A->number);
      }
      ++i;
    } else {
      closeCandidate(page, R, candidates);
      R = SectionCandidateTD{};
    }
  }
  if (!R.areas.empty()) closeCandidate(page, R, candidates);

  // Excluded areas take the column count of the candidate whose column holds them.
  for (int32_t number : excluded) {
    auto it = page.areaMap.find(number);
    if (it == page.areaMap.end() || !it->second || (it->second->flags & 0x40)) continue;
    CPDFArea& a = *it->second;
    bool found = false;
    for (const auto& [key, c] : candidates) {
      // The area must lie in the candidate's box, with the slack of RectContainsNear, and then
      // strictly between the two boundaries of one column.
      if (!CPDFObj::RectContainsNear(&a.rect, c.box.x1, c.box.y1, c.box.x2, c.box.y2)) continue;
      for (size_t k = 0; k + 1 < c.boundaries.size() && !found; k += 2)
        found = static_cast<float>(c.boundaries[k]) < AlongStart(a.rect, vertical) &&
                static_cast<float>(c.boundaries[k + 1]) > AlongEnd(a.rect, vertical);
      if (found) {
        a.columnCount = c.columnCount;
        break;
      }
    }
    // Without a column there is no count to give the area, so it leaves the flow before the bands
    // are listed.
    if (!found && !detachArea(page, &a, 1)) return false;
  }

  // The bands from the top (from the right on a vertical page) and their far edges.
  std::vector<int32_t> edges;
  for (size_t i = 0; i < n; ++i) {
    CPDFArea* A = AreaAtPosition(page, i);
    if (!A || (A->flags & 0x40)) continue;
    // The edge lies 5 beyond the area's far side: y2 = 300 gives 305. Vertical pages fill from
    // right to left, so there x1 = 120 gives 115 and a band's edge moves towards smaller values.
    const int32_t edge = vertical ? truncToInt(A->rect.x1) - 5 : truncToInt(A->rect.y2) + 5;
    if (!bands.empty() && bands.back() == A->columnCount) {
      if (vertical ? edge < edges.back() : edge > edges.back()) edges.back() = edge;
    } else {
      bands.push_back(A->columnCount);
      edges.push_back(edge);
    }
  }

  // A page whose bands of columns are all thin strips is laid out as one column.
  if (!vertical && (bands.size() == 2 || bands.size() == 3)) {
    int32_t running = truncToInt(page.contentBox.y1);
    bool stopped = false;
    // running is the edge of the band before. With the content top at 100, bands {1, 2} and edges
    // {300, 312}, the two-column band is 12 high, nothing stops the loop and bands is cleared. An
    // edge of 400 makes it 100 high and the bands stay.
    for (size_t k = 0; k < bands.size() && !stopped; ++k) {
      if (bands[k] > 1 && std::abs(edges[k] - running) > 16) stopped = true;
      running = edges[k];
    }
    if (!stopped) bands.clear();
  }
  return true;
}

void AnalyserTables::layoutBandSections(CPDFPage& page, const std::vector<int32_t>&, SectionCandidates& candidates,
                                        RectTD& box) {
  const bool vertical = page.directionBalance < 0;
  // The measured candidates are kept aside while the list is built anew from the areas' final
  // counts. The new candidate with number n takes over the boundaries, separator and box measured
  // under n.
  const SectionCandidates copied = candidates;
  candidates.clear();
  const std::set<int32_t> none;
  SectionCandidateTD o;
  auto close = [&] {
    if (o.boundaries.size() < 2) {
      // No candidate of the first measure fell to it: one column over the content.
      const RectTD& c = page.contentBox;
      o.boundaries = {truncToInt(static_cast<double>(AlongStart(c, vertical)) - 5),
                      truncToInt(static_cast<double>(AlongEnd(c, vertical)) + 5)};
    }
    // The count now follows the boundaries, not the areas: four values make two columns, whatever
    // columnCount served to group the areas.
    o.columnCount = static_cast<int32_t>(o.boundaries.size() / 2);
    // Two one-column sections in a row become one whose column spans both: {50, 500} and {40, 480}
    // give {40, 500}.
    if (!candidates.empty() && candidates.rbegin()->second.columnCount == 1 && o.columnCount == 1) {
      SectionCandidateTD& last = candidates.rbegin()->second;
      UniteRect(last.box, o.box);
      last.boundaries[0] = std::min(last.boundaries[0], o.boundaries[0]);
      last.boundaries[1] = std::max(last.boundaries[1], o.boundaries[1]);
      last.areas.insert(last.areas.end(), o.areas.begin(), o.areas.end());
    } else {
      candidates[static_cast<int32_t>(candidates.size())] = o;
    }
    o = SectionCandidateTD{};
  };
  for (size_t i = 0; i < page.areaPositions.size();) {
    CPDFArea* A = AreaAtPosition(page, i);
    if (!A || (A->flags & 0xC0)) {
      ++i;
      continue;
    }
    if (o.areas.empty()) {
      o.box = A->rect;
      o.columnCount = A->columnCount;
      o.areas = {A->number};
      auto it = copied.find(static_cast<int32_t>(candidates.size()));
      if (it != copied.end()) {
        o.boundaries = it->second.boundaries;
        o.separator = it->second.separator;
        o.box = it->second.box;
      }
      // 0x80 marks the area as placed, so that no other section takes it as well.
      A->flags |= 0x80;
      ++i;
    } else if (A->columnCount == o.columnCount) {
      if (collidesIn(page, *A, o, none)) {
        detachArea(page, A, 1);
      } else {
        UniteRect(o.box, A->rect);
        o.areas.push_back(A->number);
        A->flags |= 0x80;
      }
      ++i;
    } else {
      // i stays where it is, so this area opens the next candidate after close() has emptied o.
      close();
    }
  }
  if (!o.areas.empty()) close();
  // estimateBodyFrame stores this box as the content box, which therefore stays the same on this
  // path; presetRegionSections collects the box of the areas it places instead.
  box = page.contentBox;
}

bool AnalyserTables::presetRegionSections(CPDFPage& page, SectionCandidates& candidates, RectTD& box) {
  const bool vertical = page.directionBalance < 0;
  const float W = static_cast<float>(page.pageWidth / 20);
  int32_t previousEnd = 0;
  for (size_t k = 0; k < page.regionRecords.size(); ++k) {
    const unsigned char* rec = page.regionRecords[k].data();
    const int32_t end = regionWord(rec);
    // A record is the region's end, the column count, then a start and end word per column from
    // byte 8 on. The clamp bounds the reading: five columns reach to byte 47, so a record needs 48
    // bytes for them.
    const int32_t count = std::clamp(regionWord(rec + 4), 0, 5);
    SectionCandidateTD c;
    std::vector<std::pair<float, float>> columns;
    for (int32_t j = 0; j < count; ++j) {
      // Positions are in twentieths of a point: a column from 1440 to 5400 is 72 to 270 points and
      // is taken as 62 to 280.
      const int32_t s = regionWord(rec + 8 + 8 * j), e = regionWord(rec + 12 + 8 * j);
      // The columns with 10 points of slack on both sides, as the section takes them.
      c.boundaries.push_back(s / 20 - 10);
      c.boundaries.push_back(e / 20 + 10);
      columns.emplace_back(static_cast<float>(s / 20 - 10), static_cast<float>(e / 20 + 10));
    }
    RectTD r;
    const float first = count > 0 ? static_cast<float>(regionWord(rec + 8) / 20) : 0;
    const float last = count > 0 ? static_cast<float>(regionWord(rec + 12 + 8 * (count - 1)) / 20) : 0;
    // Each region begins where the one before ended, so the records must come in reading order:
    // downwards from 0, or on a vertical page leftwards from the page width.
    if (!vertical) r = RectTD{first, static_cast<float>(k == 0 ? 0 : previousEnd / 20), last, static_cast<float>(end / 20)};
    else r = RectTD{static_cast<float>(end / 20), first, k == 0 ? W : static_cast<float>(previousEnd / 20), last};
    for (size_t i = 0; i < page.areaPositions.size(); ++i) {
      CPDFArea* A = AreaAtPosition(page, i);
      if (!A || (A->flags & 0xC0)) continue;
      const RectTD& a = A->rect;
      const bool inBand = vertical ? r.x1 < a.x1 + kNear && a.x2 < r.x2 + kNear : r.y1 < a.y1 + kNear && a.y2 < r.y2 + kNear;
      if (!inBand) continue;
      for (const auto& [s, e] : columns) {
        if (s < AlongStart(a, vertical) + kNear && AlongEnd(a, vertical) < e + kNear) {
          UniteRect(box, a);
          c.areas.push_back(A->number);
          A->flags |= 0x80;
          break;
        }
      }
    }
    c.box = r;
    c.columnCount = count;
    c.kind = 0;
    candidates[static_cast<int32_t>(k)] = std::move(c);
    previousEnd = end;
  }
  // Areas that fitted no column of any region leave the flow as frames.
  for (size_t i = 0; i < page.areaPositions.size(); ++i) {
    CPDFArea* A = AreaAtPosition(page, i);
    if (A && !(A->flags & 0xC0) && !detachArea(page, A, 1)) return false;
  }
  return true;
}

bool AnalyserTables::sectionsFromCandidates(CPDFPage& page, const SectionCandidates& candidates) {
  // The section makers work on a copy, which leaves the caller's candidates unchanged. The first
  // failure ends the loop, and sections made before it stay in the page.
  SectionCandidates copy = candidates;
  for (auto& [key, c] : copy) {
    const bool ok = c.columnCount == 1 ? page.makeSingleColumnSection(c) : page.makeColumnSection(c);
    if (!ok) return false;
  }
  return true;
}

bool AnalyserTables::estimateBodyFrame(CPDFPage& page) {
  if (options & kOptKeepNumbering) return detachAllAreas(page);
  SectionCandidates candidates;
  RectTD box;
  std::vector<int32_t> bands;
  if (page.columnMode != 0 && page.columnMode != 2) {
    presetRegionSections(page, candidates, box);
  } else {
    measureColumnBands(page, bands, candidates);
    // These cases drop the candidates and lay the page out as one column: no bands left, ten or
    // more, a single band of one column, or the second pass.
    if (bands.empty() || bands.size() >= 10 || (bands.size() == 1 && bands[0] < 2) || (options & kOptSecondPass))
      return singleColumnLayout(page);
    layoutBandSections(page, bands, candidates, box);
  }
  sectionsFromCandidates(page, candidates);
  page.contentBox = box;
  setBottomGap(page, box);
  return true;
}

// Throws away what the first pass derived from the runs and builds it again in the same order of
// dependence. Runs, graphics and the cells' sides and boxes survive; the maps of raw pointers are
// deleted entry by entry before they are cleared.
void AnalyserTables::rebuildPage(CPDFPage& page) {
  std::vector<KeyedListTD> kept;
  // Output of kinds 1 to 6 is dropped and the rest moved over in its old order.
  for (KeyedListTD& k : page.outputItems)
    if (k.kind < 1 || k.kind > 6) kept.push_back(std::move(k));
  page.outputItems = std::move(kept);

  page.usedImages.clear();
  for (auto& [n, p] : page.paragraphMap) delete p;
  page.paragraphMap.clear();
  page.paragraphPositions.clear();
  for (auto& [n, l] : page.lineMap) delete l;
  page.lineMap.clear();
  for (PositionedTD& e : page.cellPositions) {
    auto* cell = dynamic_cast<CPDFCell*>(e.object);
    if (!cell) continue;
    cell->runs.clear();
    cell->count1 = 0;
    cell->paragraphs.clear();
    cell->lines.clear();
    cell->runPositions.clear();
  }
  for (auto& [n, s] : page.sectionMap) delete s;
  page.sectionMap.clear();
  page.sectionCounter = 0;
  page.standAloneLines.clear();
  for (auto& [n, g] : page.graphicMap) {
    if (!g) break;
    g->flags &= ~0x800u;
  }
  page.shapeGroups.clear();
  // Only runs carrying both 0x200 and 0x400 lose them; a run with just one of the two keeps it.
  for (auto& [n, r] : page.runMap)
    if (r && (r->flags & 0x600) == 0x600) r->flags &= ~0x600u;
  for (auto& [n, a] : page.areaMap) delete a;
  page.areaMap.clear();
  page.areaPositions.clear();

  options |= kOptSecondPass;
  if (!page.runMap.empty()) page.prepareRuns(true);
  layoutCells(page);
  page.buildShapeGroups();
  // Each step reads what the one before made: paragraphs need lines, and markBoxedText looks runs
  // up through paragraphs and lines. Without lines there are no areas, and singleColumnLayout
  // makes an empty section.
  page.buildLines();
  if (!page.lineMap.empty()) {
    page.buildParagraphs(false);
    page.markBoxedText();
    if (!page.paragraphMap.empty()) page.buildAreas();
  }
  singleColumnLayout(page);
  options &= ~kOptSecondPass;
}

}  // namespace LAYOUTSCAN
