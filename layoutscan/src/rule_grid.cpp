#include "rule_grid.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "page.h"

namespace LAYOUTSCAN {

namespace {

constexpr float kSnap = 2.0f;

// Refills map from entries sorted by position and start, which the map's order keeps:
// each goes at the end unless it is equivalent to a kept one nearby (then nudged 0.1 up
// along its extent once when nudge is set, else dropped).
void refillSorted(RuleMap& map, const std::vector<RuleRecordTD>& sorted, bool nudge) {
  map.clear();
  const RuleLess less;
  auto clash = [&](const RuleRecordTD& r) {
    for (size_t k = map.size(); k-- > 0;) {
      const RuleRecordTD& kept = map[k];
      if (static_cast<double>(kept.key) < static_cast<double>(r.key) - 1.0) break;
      if (!less(r, kept) && !less(kept, r)) return true;
    }
    return false;
  };
  for (const RuleRecordTD& r : sorted) {
    if (!clash(r)) {
      map.insertAt(map.size(), r);
      continue;
    }
    if (!nudge) continue;
    RuleRecordTD n = r;
    n.from -= 0.1f;
    if (!clash(n)) map.insert(n);
  }
}

}  // namespace

void snapRules(RuleMap& map, bool horizontal) {
  std::vector<RuleRecordTD> copy(map.begin(), map.end());
  std::stable_sort(copy.begin(), copy.end(), [](const RuleRecordTD& a, const RuleRecordTD& b) {
    return a.key < b.key;
  });
  std::vector<RuleRecordTD> snapped;
  snapped.reserve(copy.size());
  size_t i = 0;
  while (i < copy.size()) {
    double mean = copy[i].key;
    size_t count = 1, j = i + 1;
    while (j < copy.size() && std::fabs(mean - copy[j].key) <= kSnap) {
      mean = (mean * static_cast<double>(count) + copy[j].key) / static_cast<double>(count + 1);
      ++count;
      ++j;
    }
    for (size_t k = i; k < j; ++k) {
      snapped.push_back(copy[k]);
      snapped.back().key = static_cast<float>(mean);
    }
    i = j;
  }
  std::stable_sort(snapped.begin(), snapped.end(), [](const RuleRecordTD& a, const RuleRecordTD& b) {
    return a.key != b.key ? a.key < b.key : a.from < b.from;
  });
  refillSorted(map, snapped, horizontal);
}

void collectRuledBoxes(CPDFPage& page) {
  page.mergeVerticalRules();
  page.snapVerticalRules();
  page.mergeHorizontalRules();
  page.snapHorizontalRules();
  page.collectCellBoxes();
  // The rules are spent: a later pass sees only what is drawn after this one.
  page.verticalRules.clear();
  page.horizontalRules.clear();
  page.otherLines.clear();
}

void innermostRectangles(const CPDFPage& page, const PointList& points, RectArray& out) {
  for (const FloatPointTD& p : points) {
    RectTD best{-1, -1, -1, -1};
    bool have = false;
    for (const RectTD& b : page.boxList) {
      const RectTD n{std::min(b.x1, b.x2), std::min(b.y1, b.y2), std::max(b.x1, b.x2), std::max(b.y1, b.y2)};
      if (p.x < n.x1 || p.x > n.x2 || p.y < n.y1 || p.y > n.y2) continue;
      if (!have || (best.x1 <= n.x1 && best.x2 >= n.x2 && best.y1 <= n.y1 && best.y2 >= n.y2)) {
        best = n;
        have = true;
      }
    }
    out.push_back(best);
  }
}

void rectsInside(const CPDFPage& page, const float* from, const float* to, RectArray& out) {
  // Either corner may come first; the corners of the other diagonal enclose nothing.
  auto inside = [](const RectTD& n, const float* a, const float* b) {
    return n.x1 >= a[0] && n.y1 >= a[1] && n.x2 <= b[0] && n.y2 <= b[1];
  };
  for (const RectTD& b : page.boxList) {
    const RectTD n{std::min(b.x1, b.x2), std::min(b.y1, b.y2), std::max(b.x1, b.x2), std::max(b.y1, b.y2)};
    if (inside(n, from, to) || inside(n, to, from)) out.push_back(n);
  }
}

void settlePointAnswer(RectArray& out, int start, int) {
  auto unset = [](const RectTD& r) { return r.x1 == -1 && r.y1 == -1 && r.x2 == -1 && r.y2 == -1; };
  bool found = false;
  for (int i = start; i < out.size(); ++i) found = found || !unset(out[i]);
  if (!found) return;
  std::vector<RectTD> kept;
  for (int i = 0; i < out.size(); ++i)
    if (i < start || !unset(out[i])) kept.push_back(out[i]);
  out.clear();
  for (const RectTD& r : kept) out.push_back(r);
}

void dropEnclosingRects(RectArray& out) {
  const int n = out.size();
  std::vector<bool> drop(static_cast<size_t>(n), false);
  bool any = false;
  for (int i = 0; i + 1 < n; ++i) {
    const RectTD a = out[i];
    for (int j = i + 1; j < n; ++j) {
      const RectTD b = out[j];
      if (CPDFObj::RectContainsNear(&a, b.x1, b.y1, b.x2, b.y2)) {
        drop[static_cast<size_t>(j)] = any = true;
        break;
      }
      if (CPDFObj::RectContainsNear(&b, a.x1, a.y1, a.x2, a.y2)) {
        drop[static_cast<size_t>(i)] = any = true;
        break;
      }
    }
  }
  if (!any) return;
  std::vector<RectTD> kept;
  for (int i = 0; i < n; ++i)
    if (!drop[static_cast<size_t>(i)]) kept.push_back(out[i]);
  out.clear();
  for (const RectTD& r : kept) out.push_back(r);
}

}  // namespace LAYOUTSCAN
