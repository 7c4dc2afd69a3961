// Rule maps: insertion, merging of pieces and doubled strokes, joining, clean-up, and the
// centre separators among the rule candidates.
#include <algorithm>
#include <cmath>
#include <vector>

#include "graphic.h"
#include "image.h"
#include "page.h"
#include "rule_grid.h"

namespace LAYOUTSCAN {

namespace {

float mergeLo(const RuleRecordTD& r) { return std::min(r.from, r.to); }
float mergeHi(const RuleRecordTD& r) { return std::max(r.from, r.to); }

// Sets the span s..e keeping the rule's own order of start and end.
void setSpanInOrder(RuleRecordTD& r, float s, float e) {
  if (r.from <= r.to) {
    r.from = s;
    r.to = e;
  } else {
    r.from = e;
    r.to = s;
  }
}

RuleRecordTD madeRule(float position, float start, float end) {
  RuleRecordTD r;
  r.key = position;
  r.from = start;
  r.to = end;
  r.thickness = 1.0f;
  r.style = 0;
  r.graphicNumber = -1;
  r.segmentPosition = -1;
  r.flags = 0;
  return r;
}

void refillRules(RuleMap& map, const std::vector<RuleRecordTD>& rules) {
  map.clear();
  for (const RuleRecordTD& r : rules) map.insert(r);
}

}  // namespace

void CPDFPage::addHorizontalRule(const float* y, const float values[5]) {
  horizontalRules.insert(madeRule(*y, values[0], values[2]));
}

void CPDFPage::addVerticalRule(const float* x, const float box[4]) {
  verticalRules.insert(madeRule(*x, box[1], box[3]));
}

bool CPDFPage::markPathPart(int32_t graphic, int32_t part) {
  if (graphic < 0 || part < 0) return false;
  auto it = graphicMap.find(graphic);
  if (it == graphicMap.end() || !it->second) return false;
  auto* g = static_cast<CPDFGraphic*>(it->second);
  if (part >= g->segmentCount()) return false;
  PdfPathSegmentTD& s = g->segmentAt(part);
  if (s.flags < 256) s.flags |= 0x100;
  return true;
}

bool CPDFPage::rulePiecesJoin(int ia, int ib) const {
  const RuleMap& m = verticalRules;
  const RuleRecordTD& A = m[static_cast<size_t>(ia)];
  const RuleRecordTD& B = m[static_cast<size_t>(ib)];
  const float nearA = mergeLo(A), farA = mergeHi(A);
  const float gap = std::fabs(farA - mergeLo(B));
  if (gap >= 22) return false;
  if (gap < 8) return true;
  // A parallel rule must span A: one further left, or one further right.
  const int n = static_cast<int>(m.size());
  int k = 0;
  float p = 0;
  while (k < n && std::fabs(m[static_cast<size_t>(k)].key - A.key) > 8) p = m[static_cast<size_t>(k++)].key;
  int q = -1;
  for (; k < ia && k < n; ++k) {
    const RuleRecordTD& P = m[static_cast<size_t>(k)];
    if (std::fabs(A.key - P.key) < 8 && std::fabs(P.key - p) < 1 && LessOrNear(&P.from, &nearA) &&
        LessOrNear(&farA, &P.to))
      break;
    q = k;
  }
  // A rule that ends where A ends is the other side of A's own box, not one
  // running on across the gap: boxes stacked a little apart stay apart.
  auto reachesGap = [&](const RuleRecordTD& r) { return mergeHi(r) > farA + kNear; };
  int nn = -1;
  for (int j = ib + 1; j < n; ++j) {
    const RuleRecordTD& N = m[static_cast<size_t>(j)];
    if (std::fabs(N.key - A.key) > 8 && LessOrNear(&N.from, &nearA) && LessOrNear(&farA, &N.to) && reachesGap(N)) {
      nn = j;
      break;
    }
  }
  auto strictlySpans = [&](int i) {
    const RuleRecordTD& r = m[static_cast<size_t>(i)];
    return mergeLo(r) < nearA && mergeHi(r) > farA && reachesGap(r);
  };
  auto looselySpans = [&](int i) {
    const RuleRecordTD& r = m[static_cast<size_t>(i)];
    return mergeLo(r) < nearA + 0.1f && mergeHi(r) > farA - 0.1f && reachesGap(r);
  };
  if (q >= 0 && nn >= 0) return looselySpans(q) || looselySpans(nn);
  if (q >= 0) return strictlySpans(q);
  if (nn >= 0) return strictlySpans(nn);
  return false;
}

bool CPDFPage::mergeRules(bool horizontal) {
  RuleMap& map = horizontal ? horizontalRules : verticalRules;
  // Phase 1: pieces of one rule become one entry.
  for (size_t i = 0; i < map.size(); ++i) {
    if (!horizontal && map[i].style >= 16) continue;
    size_t j = i + 1;
    while (j < map.size()) {
      RuleRecordTD& R = map[i];
      const RuleRecordTD U = map[j];
      if (std::fabs(U.key - R.key) > 2) break;
      const float sR = mergeLo(R), eR = mergeHi(R), sU = mergeLo(U), eU = mergeHi(U);
      const bool bridged = horizontal ? std::fabs(eR - sU) < 3 : rulePiecesJoin(static_cast<int>(i), static_cast<int>(j));
      if (bridged || (sR < sU && sU < eR && eU > eR)) {
        setSpanInOrder(R, std::min(sR, sU), std::max(eR, eU));
        markPathPart(U.graphicNumber, U.segmentPosition);
        map.erase(j);
        j = i + 1;
        continue;
      }
      const bool uInside = horizontal ? (sR < sU && eU < eR) : (eU < eR + kNear && sR < sU + kNear);
      if (uInside) {
        markPathPart(U.graphicNumber, U.segmentPosition);
        map.erase(j);
        j = i + 1;
        continue;
      }
      const bool rInside = horizontal ? (sU < sR && eR < eU) : (eR < eU + kNear && sU < sR + kNear);
      if (rInside) {
        markPathPart(R.graphicNumber, R.segmentPosition);
        map[i] = U;
        map.erase(j);
        continue;
      }
      ++j;
    }
  }
  // Phase 2: doubled strokes become one rule in the middle.
  for (size_t i = 0; i < map.size(); ++i) {
    size_t j = i + 1;
    while (j < map.size() && std::fabs(map[j].key - map[i].key) <= 2) {
      RuleRecordTD& D = map[i];
      const RuleRecordTD& T = map[j];
      const float c = std::fabs(mergeLo(D) - mergeLo(T));
      const float lengths = std::fabs((mergeHi(D) - mergeLo(D)) - (mergeHi(T) - mergeLo(T)));
      const bool twin = ((c <= 2 && (D.style & 0x3)) || (c <= 3 && (D.style & 0x4))) && lengths <= 7;
      if (!twin) {
        ++j;
        continue;
      }
      const float mean = (D.key + T.key) / 2;
      if (D.style & 0x4) {
        D.style = (D.style & ~0x4) | 0x8;
        D.key = mean;
      } else if (!(D.style & 0x8)) {
        D.style |= 0x4;
        D.key = mean;
      }
      markPathPart(T.graphicNumber, T.segmentPosition);
      map.erase(j);
    }
  }
  std::vector<RuleRecordTD> kept(map.begin(), map.end());
  refillRules(map, kept);
  return true;
}

bool CPDFPage::joinHorizontalRules() {
  RuleMap joined;
  if (horizontalRules.empty()) return true;
  RuleRecordTD c = horizontalRules[0];
  float s = mergeLo(c), e = mergeHi(c);
  auto finish = [&]() {
    RuleRecordTD r = c;
    r.from = s;
    r.to = e;
    joined.insert(r);
  };
  for (size_t i = 1; i < horizontalRules.size(); ++i) {
    const RuleRecordTD& u = horizontalRules[i];
    const float dy = std::fabs(c.key - u.key);
    if (dy < kNear) {
      const float gap = std::fabs(e - mergeLo(u));
      if (gap < kNear || (dy < 1 && gap < 15)) {
        e = mergeHi(u);
        c.graphicNumber = u.graphicNumber;
        c.segmentPosition = u.segmentPosition;
        c.flags = u.flags;
        continue;
      }
      if (u.from - e <= kNear && e - u.to <= kNear) {
        e = u.to;
        continue;
      }
      if (s - u.from <= kNear && e >= u.to - kNear) continue;
    }
    finish();
    c = u;
    s = mergeLo(c);
    e = mergeHi(c);
  }
  finish();
  horizontalRules = std::move(joined);
  return true;
}

void CPDFPage::cleanRules(bool horizontal) {
  RuleMap& map = horizontal ? horizontalRules : verticalRules;
  std::vector<RuleRecordTD> copy(map.begin(), map.end());
  map.clear();
  std::vector<RuleRecordTD> out;
  size_t i = 0;
  while (i < copy.size()) {
    float lo = mergeLo(copy[i]), hi = mergeHi(copy[i]);
    std::vector<float> gaps;
    std::vector<size_t> run{i};
    size_t j = i + 1;
    while (j < copy.size() && std::fabs(copy[j].key - copy[i].key) < 1.0f) {
      const float a0 = mergeLo(copy[j]), a1 = mergeHi(copy[j]);
      if (hi < a0 && a0 - hi > 0.5f && a0 - hi <= 4) {
        gaps.push_back(a0 - hi);
      } else if (a0 >= lo - kNear && a1 <= hi + kNear) {
        int32_t& f = copy[i].flags;
        if (f & 0x4)
          f = (f & ~0x4) | 0x8;
        else if ((f & 0x3) && !(f & 0x8))
          f |= 0x4;
        markPathPart(copy[j].graphicNumber, copy[j].segmentPosition);
        copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(j));
        continue;
      } else {
        gaps.push_back(0);
      }
      lo = a0;
      hi = a1;
      run.push_back(j++);
    }
    gaps.push_back(0);
    for (size_t k = 0; k < run.size(); ++k) {
      RuleRecordTD r = copy[run[k]];
      (r.from < r.to ? r.to : r.from) += gaps[k];
      out.push_back(r);
    }
    i = j;
  }
  if (horizontal) {
    // Of two pieces on one line, one within the other by less than 3, the shorter goes.
    std::vector<RuleRecordTD> kept;
    for (size_t k = 0; k < out.size(); ++k) {
      const RuleRecordTD& f = out[k];
      bool dropped = false;
      while (k + 1 < out.size() && std::fabs(out[k + 1].key - f.key) < 1) {
        const RuleRecordTD& n = out[k + 1];
        if (n.from > f.from - 3 && n.to < f.to + 3) {
          out.erase(out.begin() + static_cast<std::ptrdiff_t>(k + 1));
          continue;
        }
        dropped = f.from > n.from - 3 && f.to < n.to + 3;
        break;
      }
      if (!dropped) kept.push_back(f);
    }
    out.swap(kept);
  }
  for (const RuleRecordTD& r : out)
    if (std::fabs(r.to - r.from) > 3) map.insert(r);
}

void CPDFPage::snapVerticalRules() {
  snapRules(verticalRules, false);
  cleanVerticalRules();
}

void CPDFPage::snapHorizontalRules() {
  snapRules(horizontalRules, true);
  cleanHorizontalRules();
}

bool CPDFPage::keepRuleCandidate(int32_t kind, int32_t number, const RectTD& bounds) {
  const double share = kind == 11 ? 0.7 : 0.5;
  const double w = std::fabs(bounds.x2 - bounds.x1), h = std::fabs(bounds.y2 - bounds.y1);
  const double tall = static_cast<double>(pageHeight) * share / 20, wide = static_cast<double>(pageWidth) * share / 20;
  if (!((w < kNear && h > tall) || (h < kNear && w > wide))) return false;
  ruleCandidates.emplace_back(kind, number);
  return true;
}

bool CPDFPage::isSeparatorCandidate(size_t index, int32_t& kind, const void*& object) {
  if (index >= ruleCandidates.size()) return false;
  const KeyedListTD& k = ruleCandidates[index];
  const bool horizontalPage = directionBalance >= 0;
  if (k.kind == 11) {
    auto it = imageRecords.find(k.number);
    if (it == imageRecords.end()) return false;
    kind = 11;
    object = &it->second;
    const RectTD ib = imageRect(it->second);
    const float w = ib.x2 - ib.x1, h = ib.y2 - ib.y1;
    return horizontalPage ? (w < 20 && h > 100) : (h < 20 && w > 100);
  }
  auto it = graphicMap.find(k.number);
  if (it == graphicMap.end() || !it->second) return false;
  kind = 21;
  object = it->second;
  const float w = std::fabs(it->second->rect.x2 - it->second->rect.x1);
  const float h = std::fabs(it->second->rect.y2 - it->second->rect.y1);
  if (horizontalPage ? (h > 100 && w < 20) : (w > 100 && h < 20)) {
    it->second->flags |= 0x100;
    return true;
  }
  return false;
}

void CPDFPage::findCentreSeparators() {
  if (columnMode > 0) return;
  centreRules.clear();
  const int32_t rowFrom = pageHeight / 60, rowTo = (2 * pageHeight / 3) / 20;
  const int32_t colFrom = pageWidth / 60, colTo = (2 * pageWidth / 3) / 20;
  bool have = false, horizontalFirst = false;
  RectTD first{};
  for (const KeyedListTD& k : ruleCandidates) {
    if (k.kind != 21) continue;
    auto it = graphicMap.find(k.number);
    if (it == graphicMap.end() || !it->second) continue;
    RectTD r = it->second->rect;
    NormalizeRect(r);
    if (!have) {
      have = true;
      first = r;
      horizontalFirst = (r.y2 - r.y1) < (r.x2 - r.x1);
    } else if (horizontalFirst ? (std::fabs(r.x1 - first.x1) >= kNear || std::fabs(r.x2 - first.x2) >= kNear)
                               : (std::fabs(r.y1 - first.y1) >= kNear || std::fabs(r.y2 - first.y2) >= kNear)) {
      return;
    }
    const bool vertical = directionBalance < 0;
    if (vertical && horizontalFirst && r.y1 > rowFrom && r.y1 < rowTo) centreRules.push_back(r);
    if (!vertical && !horizontalFirst && r.x1 > colFrom && r.x1 < colTo) centreRules.push_back(r);
  }
  if (!centreRules.empty()) {
    columnMode = 2;
    return;
  }
  const bool vertical = directionBalance < 0;
  if (vertical != horizontalFirst) directionBalance = -directionBalance;
}

}  // namespace LAYOUTSCAN
