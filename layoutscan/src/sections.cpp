// Sections of a page: the builders of one and of several columns, the planning of a
// candidate's columns from the page's column bands, and the margins and paragraph
// spacing that follow from the sections.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "graphic.h"
#include "image.h"
#include "line.h"
#include "page.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {


CPDFSection* newSection(int32_t line) {
  auto* s = new (std::nothrow) CPDFSection;
  if (!s) throw LAYOUTSCAN_Error{5001, "..\\..\\Source\\Layoutscan\\lyscn_page", line};
  return s;
}

void enterSection(CPDFPage& page, CPDFSection* s) {
  page.sectionMap[page.sectionCounter] = s;
  ++page.sectionCounter;
}

}  // namespace

bool ShrunkOverlap(bool alongX, const RectTD& a, const RectTD& b) {
  const float a0 = (alongX ? a.x1 : a.y1) + 3, a1 = (alongX ? a.x2 : a.y2) - 3;
  const float b0 = (alongX ? b.x1 : b.y1) + 3, b1 = (alongX ? b.x2 : b.y2) - 3;
  auto within = [](float v, float lo, float hi) { return lo <= v && v <= hi; };
  return within(a0, b0, b1) || within(a1, b0, b1) || within(b0, a0, a1) || within(b1, a0, a1);
}

bool CPDFPage::areasInOneColumn() const {
  const bool vertical = directionBalance < 0;
  for (size_t i = 0; i < areaPositions.size(); ++i) {
    const CPDFArea* a = AreaAtPosition(*this, i);
    if (!a) continue;
    for (size_t j = i + 1; j < areaPositions.size(); ++j) {
      const CPDFArea* b = AreaAtPosition(*this, j);
      if (b && ShrunkOverlap(vertical, a->rect, b->rect)) return false;
    }
  }
  return true;
}

bool CPDFPage::hasRuleAt(bool horizontal, float position) {
  for (const KeyedListTD& k : ruleCandidates) {
    if (k.kind == 11) {
      auto it = imageRecords.find(k.number);
      if (it == imageRecords.end()) return false;
      const RectTD r = imageRect(it->second);
      const float thin = horizontal ? r.y2 - r.y1 : r.x2 - r.x1;
      const float at = horizontal ? r.y1 : r.x1;
      if (std::fabs(thin) < 20 && at - 10 < position && position < at + 10) return true;
      continue;
    }
    auto it = graphicMap.find(k.number);
    if (it == graphicMap.end() || !it->second) return false;
    const RectTD& r = it->second->rect;
    const float lo = horizontal ? r.y1 : r.x1, hi = horizontal ? r.y2 : r.x2;
    if (lo - 10 < position && position < hi + 10 && hi - lo < 20) {
      it->second->flags |= 0x100;
      return true;
    }
  }
  return false;
}

CPDFArea* CPDFPage::findAreaInBand(const CPDFArea& area, const ColumnGroup& group,
                                   const std::map<int32_t, CPDFArea*>& placed) const {
  const bool vertical = directionBalance < 0;
  auto low = [&](const RectTD& r) { return vertical ? r.y1 : r.x1; };
  auto high = [&](const RectTD& r) { return vertical ? r.y2 : r.x2; };
  float lo = 0, hi = 0;
  bool found = false;
  for (size_t i = 0; i + 1 < group.bands.size() && !found; i += 2) {
    lo = static_cast<float>(group.bands[i]);
    hi = static_cast<float>(group.bands[i + 1]);
    found = lo < low(area.rect) + kNear && high(area.rect) < hi + kNear;
  }
  if (!found) return nullptr;
  const RectTD A{area.rect.x1 + 3, area.rect.y1 + 3, area.rect.x2 - 3, area.rect.y2 - 3};
  for (int32_t n : group.areaNumbers) {
    auto it = areaMap.find(n);
    if (it == areaMap.end() || !it->second) continue;
    CPDFArea* R = it->second;
    if (R == &area || (R->flags & 0x40) || placed.count(R->number)) continue;
    const float rl = low(R->rect), rh = high(R->rect);
    if (!(lo < rl + kNear && LessOrNear(&rh, &hi))) continue;
    const RectTD B{R->rect.x1 + 3, R->rect.y1 + 3, R->rect.x2 - 3, R->rect.y2 - 3};
    if (!vertical) {
      if (B.y2 < A.y1) continue;  // above it
      if (B.y1 <= A.y2) return R;
      return nullptr;             // wholly below
    }
    if (B.x1 > A.x2) continue;    // to its right
    if (B.x2 < A.x1) return nullptr;
    return R;
  }
  return nullptr;
}

int32_t CPDFPage::firstItemNumberOfLine(const CPDFLine& line) const {
  if (line.textIndices.empty()) return 0;
  auto it = runMap.find(line.textIndices.front());
  if (it == runMap.end() || !it->second) return 0;
  return std::max(it->second->itemNumber, 0);
}

int32_t CPDFPage::firstItemNumberOfParagraph(const CPDFPara& paragraph) const {
  if (paragraph.lineNumbers.empty()) return 0;
  auto it = lineMap.find(paragraph.lineNumbers.front());
  const auto* line = it == lineMap.end() ? nullptr : dynamic_cast<const CPDFLine*>(it->second);
  return line ? firstItemNumberOfLine(*line) : 0;
}

void CPDFPage::collectContentRect() {
  for (const auto& [n, o] : objectMap)
    if (o && !(o->flags & 0x8000)) UniteRect(contentBox, o->rect);
}

bool CPDFPage::makeSingleColumnSection(const SectionCandidateTD& candidate) {
  const bool vertical = directionBalance < 0;
  std::unique_ptr<CPDFSection> s(newSection(7756));
  s->columnCount = 1;
  SectionColumnTD column;
  column.box = candidate.box;
  const std::vector<int32_t>& list = candidate.areas;
  for (size_t i = 0; i < list.size(); ++i) {
    auto it = areaMap.find(list[i]);
    if (it == areaMap.end() || !it->second) return false;
    CPDFArea* cur = it->second;
    if (cur->flags & 0x40) continue;
    if (i + 1 < list.size()) {
      auto nt = areaMap.find(list[i + 1]);
      CPDFArea* next = nt == areaMap.end() ? nullptr : nt->second;
      // An area already out of the flow competes with nothing: leaving it again would
      // write its frame twice.
      if (next && !(next->flags & 0x40) && ShrunkOverlap(vertical, cur->rect, next->rect)) {
        CPDFArea* loser = next->count1 < cur->count1 ? next : cur;
        if (!owner || !owner->detachArea(*this, loser, 1)) return false;
        if (loser == cur) continue;
      }
    }
    column.areas.push_back(cur->number);
  }
  s->columns[0] = std::move(column);
  enterSection(*this, s.release());
  return true;
}

bool CPDFPage::makeColumnSection(SectionCandidateTD& candidate) {
  const bool vertical = directionBalance < 0;
  std::unique_ptr<CPDFSection> s(newSection(7612));
  const float L = static_cast<float>(vertical ? pageHeight / 20 : pageWidth / 20);
  std::vector<int32_t> b = candidate.boundaries;
  std::vector<char> assigned(candidate.areas.size(), 0);
  std::vector<RectTD> boxes;
  int32_t number = 0;
  size_t i = 0;
  while (i + 1 < b.size()) {
    float lo = static_cast<float>(b[i]) - 6, hi = static_cast<float>(b[i + 1]) + 10;
    if (lo < 0) lo = 0;
    else if (i + 3 >= b.size()) hi = L;
    SectionColumnTD column;
    column.box = RectTD{};
    for (size_t k = 0; k < candidate.areas.size(); ++k) {
      if (assigned[k]) continue;
      auto it = areaMap.find(candidate.areas[k]);
      if (it == areaMap.end() || !it->second) continue;
      const RectTD& r = it->second->rect;
      if (AlongStart(r, vertical) > lo - kNear && AlongEnd(r, vertical) < hi + kNear) {
        assigned[k] = 1;
        column.areas.push_back(candidate.areas[k]);
        UniteRect(column.box, r);
      }
    }
    if (column.box.x2 - column.box.x1 < 1 || column.box.y2 - column.box.y1 < 1) {
      // The next column runs from this one's end to its own end.
      b.erase(b.begin() + static_cast<std::ptrdiff_t>(i));
      if (i + 1 < b.size()) b.erase(b.begin() + static_cast<std::ptrdiff_t>(i + 1));
      if (candidate.columnCount > 1) --candidate.columnCount;
      continue;
    }
    boxes.push_back(column.box);
    s->columns[number++] = std::move(column);
    i += 2;
  }
  bool leftOver = false;
  for (char a : assigned) leftOver = leftOver || !a;
  if (leftOver) {
    if (candidate.columnCount == 1) {
      s.reset();
      makeSingleColumnSection(candidate);
      return true;
    }
    for (size_t k = 0; k < candidate.areas.size(); ++k) {
      if (assigned[k]) continue;
      auto it = areaMap.find(candidate.areas[k]);
      if (it != areaMap.end() && it->second && !(it->second->flags & 0x40) && owner)
        owner->detachArea(*this, it->second, 1);
    }
  }
  if (candidate.columnCount > 0) s->columnCount = candidate.columnCount;
  for (size_t k = 1; k < boxes.size(); ++k) {
    float gap = AlongStart(boxes[k], vertical) - AlongEnd(boxes[k - 1], vertical);
    s->columnGaps.push_back(gap < 5 ? 5 : gap);
  }
  enterSection(*this, s.release());
  return true;
}

void CPDFPage::planColumnSection(size_t start, SectionCandidateTD& candidate, std::set<int32_t>& excluded,
                                 bool relabel) {
  if (!owner || start >= areaPositions.size()) return;
  const bool vertical = directionBalance < 0;
  CPDFArea* first = AreaAtPosition(*this, start);
  if (!first) return;
  candidate.box = first->rect;
  candidate.columnCount = first->columnCount;
  candidate.areas = {first->number};

  std::map<int32_t, RectTD> bands;
  size_t stop = areaPositions.size();
  collectColumnBands(start, stop, candidate.columnCount, excluded, bands);
  const size_t limit = areaPositions.size() / 2;
  for (size_t gatherings = 1;
       static_cast<int32_t>(bands.size()) != candidate.columnCount && gatherings < limit; ++gatherings) {
    if (!bands.empty()) {
      for (size_t i = start; i < areaPositions.size(); ++i) {
        CPDFArea* a = AreaAtPosition(*this, i);
        if (!a || (a->flags & 0x40) || excluded.count(a->number)) continue;
        int32_t c = 1;
        countColumns(i, c);
        if (c < candidate.columnCount) {
          excluded.insert(a->number);
          break;
        }
      }
    }
    bands.clear();
    collectColumnBands(start, stop, candidate.columnCount, excluded, bands);
  }

  std::vector<int32_t>& b = candidate.boundaries;
  b.clear();
  bool firstBand = true;
  for (const auto& [key, g] : bands) {
    const int32_t s = truncToInt(static_cast<double>(AlongStart(g, vertical)) - 5);
    const int32_t e = truncToInt(static_cast<double>(AlongEnd(g, vertical)) + 5);
    b.push_back(s);
    b.push_back(e);
    if (!firstBand && hasRuleAt(vertical, static_cast<float>(s + e) / 2)) candidate.kind = 1;
    firstBand = false;
  }
  if (candidate.columnCount <= 1) return;

  const float c0 = AlongStart(contentBox, vertical), c1 = AlongEnd(contentBox, vertical);
  if (b.size() == 2 && candidate.columnCount == 2) {
    const float middle = c0 + (c1 - c0) * 0.5f;
    if (middle > static_cast<float>(b[1])) {
      b.push_back(b[1] + 5);
      b.push_back(truncToInt(static_cast<double>(c1) + 5));
    } else if (middle <= static_cast<float>(b[0])) {
      b.insert(b.begin(), {truncToInt(static_cast<double>(c0) - 5), b[0] - 5});
    }
  }
  if (b.empty()) {
    candidate.columnCount = 1;
    b = {truncToInt(static_cast<double>(c0) - 5), truncToInt(static_cast<double>(c1) + 5)};
    return;
  }
  for (size_t i = 1; i + 1 < b.size(); ++i) b[i] = (i % 2 == 1) ? b[i + 1] - 2 : b[i - 1] + 2;
  if (c1 > static_cast<float>(b.back())) b.back() = truncToInt(static_cast<double>(c1) + 5);
  if (c0 < static_cast<float>(b.front())) b.front() = truncToInt(static_cast<double>(c0) - 5);

  if (!relabel) return;
  for (size_t i = start; i < areaPositions.size(); ++i) {
    CPDFArea* a = AreaAtPosition(*this, i);
    if (!a || a->columnCount == candidate.columnCount || (a->flags & 0x40) || excluded.count(a->number)) continue;
    if (a->columnCount != 1) return;
    const float s = AlongStart(a->rect, vertical), e = AlongEnd(a->rect, vertical);
    bool fits = false;
    for (size_t k = 0; k + 1 < b.size(); k += 2)
      fits = fits || (static_cast<float>(b[k]) <= s && e <= static_cast<float>(b[k + 1]));
    if (!fits) return;
    a->columnCount = candidate.columnCount;
  }
}

bool CPDFPage::fitMarginsAndSpacing() {
  const bool vertical = directionBalance < 0;
  const int32_t W = pageWidth / 20, H = pageHeight / 20;
  RectTD previousBox;
  int32_t index = 1;
  auto setMargin = [](float& margin, double points) { margin = static_cast<float>(truncToInt(points) * 20); };
  for (auto& [sn, section] : sectionMap) {
    if (!section) continue;
    RectTD box;
    if (section->columns.empty()) {
      box = RectTD{0, 0, static_cast<float>(W), static_cast<float>(H)};
    } else {
      box = section->columns.begin()->second.box;
      UniteRect(box, section->columns.rbegin()->second.box);
    }
    const int32_t L = truncToInt(marginLeft / 20), R = truncToInt(marginRight / 20);
    int32_t T = truncToInt(marginTop / 20);
    const int32_t Bm = truncToInt(marginBottom / 20);
    collectContentRect();
    const RectTD& C = contentBox;
    const bool keepAll = headerArea == 1, keepTopBottom = headerArea > 0;
    if (!vertical) {
      if (static_cast<float>(T) > C.y1 && C.y1 > 0.01f && !keepTopBottom) {
        setMargin(marginTop, C.y1);
        T = truncToInt(C.y1);
      }
      if (static_cast<float>(H - Bm) < C.y2 && !keepTopBottom && C.y2 > 1) {
        const int32_t v = truncToInt(static_cast<double>(H) - C.y2);
        if (v >= 0) marginBottom = static_cast<float>(v * 20);
      }
      if (static_cast<float>(L) > C.x1 && !keepAll && C.x1 > 0.01f) setMargin(marginLeft, C.x1);
      if (static_cast<float>(W - R) < C.x2 && !keepAll && C.x2 > 1) {
        const int32_t v = truncToInt(static_cast<double>(W) - C.x2);
        if (v >= 0) marginRight = static_cast<float>(v * 20);
      }
    } else {
      if (static_cast<float>(Bm) > C.x1 && C.x1 > 0.01f && !keepTopBottom) setMargin(marginBottom, C.x1);
      if (static_cast<float>(W - T) < C.x2 && !keepTopBottom && C.x2 > 1) {
        const int32_t v = truncToInt(static_cast<double>(W) - C.x2);
        if (v >= 0) {
          marginTop = static_cast<float>(v * 20);
          T = v;
        }
      }
      if (static_cast<float>(L) > C.y1 && !keepAll && C.y1 > 0.01f) setMargin(marginLeft, C.y1);
      if (static_cast<float>(H - R) < C.y2 && !keepAll && C.y2 > 1) {
        const int32_t v = truncToInt(static_cast<double>(H) - C.y2);
        if (v >= 0) marginRight = static_cast<float>(v * 20);
      }
    }

    for (auto& [cn, column] : section->columns) {
      UniteRect(box, column.box);
      int32_t position = 1;
      CPDFPara* previous = nullptr;
      for (int32_t an : column.areas) {
        auto ai = areaMap.find(an);
        if (ai == areaMap.end() || !ai->second) continue;
        CPDFArea& area = *ai->second;
        const bool tableArea = area.objKind == 6;
        for (size_t k = 0; k < area.paragraphIndices.size(); ++k) {
          CPDFPara* object = nullptr;
          if (tableArea) {
            if (k > 0) break;
            auto oi = objectMap.find(area.paragraphIndices[0]);
            if (oi != objectMap.end()) object = oi->second;
          } else {
            auto pi = paragraphMap.find(area.paragraphIndices[k]);
            if (pi != paragraphMap.end()) object = pi->second;
          }
          if (!object || (object->flags & 0x40)) continue;
          const RectTD& o = object->rect;
          if (position == 1) {
            if (index == 1) {
              float before = vertical ? (static_cast<float>(W) - o.x2) - static_cast<float>(T)
                                      : o.y1 - static_cast<float>(T);
              object->spacingA = before < 0 ? 0 : before;
            } else {
              object->spacingA = vertical ? previousBox.x1 - o.x2 : o.y1 - previousBox.y2;
            }
          } else if (previous) {
            float after = (vertical ? previous->rect.x1 - o.x2 : o.y1 - previous->rect.y2) + object->linePitch +
                          object->charSize;
            previous->spacingB = after < 0.001f ? 0 : after;
          }
          ++position;
          previous = object;
        }
      }
    }
    previousBox = box;
    ++index;
  }
  return true;
}

}  // namespace LAYOUTSCAN
