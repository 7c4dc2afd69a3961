#include "rule_grid.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "page.h"

namespace LAYOUTSCAN {

namespace {

constexpr float kSnap = 2.0f;
// A rule end may stop this short of a crossing rule and still meet it.
constexpr float kReach = 2.0f;
// A column's last box may lack its lower rule when its sides run on further than this.
constexpr float kOpenBottom = 7.0f;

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

void joinCollinearRules(RuleMap& map) {
  std::vector<RuleRecordTD> all(map.begin(), map.end());
  std::stable_sort(all.begin(), all.end(), [](const RuleRecordTD& a, const RuleRecordTD& b) {
    return a.key != b.key ? a.key < b.key : a.from < b.from;
  });
  std::vector<RuleRecordTD> joined;
  for (const RuleRecordTD& r : all) {
    if (!joined.empty()) {
      RuleRecordTD& last = joined.back();
      if (std::fabs(last.key - r.key) < 0.5f && r.from - last.to < kNear) {
        last.to = std::max(last.to, r.to);
        last.thickness = std::max(last.thickness, r.thickness);
        continue;
      }
    }
    joined.push_back(r);
  }
  refillSorted(map, joined, true);
}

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
  joinCollinearRules(map);
}

namespace {

struct Grid {
  std::vector<RuleRecordTD> v, h;  // sorted by key

  // The vertical rule runs through the horizontal one's position and the horizontal
  // rule reaches the vertical one's.
  static bool crossesAt(const RuleRecordTD& vert, const RuleRecordTD& hor) {
    return vert.from <= hor.key + kReach && vert.to >= hor.key - kReach && hor.from <= vert.key + kReach &&
           hor.to >= vert.key - kReach;
  }
  // From the corner downwards (or rightwards): the rule goes on past the corner.
  static bool runsPast(float from, float to, float at) { return from <= at + kReach && to > at + kReach; }
};

struct CellKey {
  float top, left;
  bool operator<(const CellKey& o) const {
    if (std::fabs(top - o.top) >= 0.7f) return top < o.top;
    if (std::fabs(left - o.left) >= 0.7f) return left < o.left;
    return false;
  }
};

}  // namespace

void collectRuledBoxes(CPDFPage& page) {
  snapRules(page.verticalRules, false);
  snapRules(page.horizontalRules, true);
  Grid g;
  g.v.assign(page.verticalRules.begin(), page.verticalRules.end());
  g.h.assign(page.horizontalRules.begin(), page.horizontalRules.end());
  auto byKey = [](const RuleRecordTD& a, const RuleRecordTD& b) { return a.key < b.key; };
  std::stable_sort(g.v.begin(), g.v.end(), byKey);
  std::stable_sort(g.h.begin(), g.h.end(), byKey);
  auto keyAbove = [](const std::vector<RuleRecordTD>& m, float k) {
    return std::lower_bound(m.begin(), m.end(), k, [](const RuleRecordTD& r, float x) { return r.key < x; });
  };

  std::set<CellKey> made;
  std::set<CellKey> bottoms;  // (bottom, left) of boxes made, for open bottoms below them
  for (const RuleRecordTD& left : g.v) {
    for (auto t = keyAbove(g.h, left.from - kReach); t != g.h.end() && t->key <= left.to + kReach; ++t) {
      const RuleRecordTD& top = *t;
      if (!Grid::crossesAt(left, top) || !Grid::runsPast(left.from, left.to, top.key) ||
          !Grid::runsPast(top.from, top.to, left.key))
        continue;
      if (made.count(CellKey{top.key, left.key})) continue;
      // The nearest rule to the right that comes down from the top rule.
      const RuleRecordTD* right = nullptr;
      for (auto r = keyAbove(g.v, left.key + 1.0f); r != g.v.end() && r->key <= top.to + kReach; ++r)
        if (Grid::crossesAt(*r, top) && Grid::runsPast(r->from, r->to, top.key)) {
          right = &*r;
          break;
        }
      if (!right) continue;
      // The nearest rule below that comes from the left rule across to the right one.
      const RuleRecordTD* bottom = nullptr;
      for (auto b = keyAbove(g.h, top.key + 1.0f); b != g.h.end() && b->key <= left.to + kReach; ++b)
        if (Grid::crossesAt(left, *b) && Grid::runsPast(b->from, b->to, left.key)) {
          bottom = &*b;
          break;
        }
      float bottomAt = 0;
      if (bottom && bottom->to >= right->key - kReach && right->to >= bottom->key - kReach) {
        bottomAt = bottom->key;
      } else if (!bottom && std::fabs(left.to - right->to) < kNear && left.to - top.key > kOpenBottom &&
                 bottoms.count(CellKey{top.key, left.key})) {
        bottomAt = std::min(left.to, right->to);  // the last box of a column, open at the bottom
      } else {
        continue;
      }
      made.insert(CellKey{top.key, left.key});
      bottoms.insert(CellKey{bottomAt, left.key});
      page.boxList.push_back(RectTD{left.key, top.key, right->key, bottomAt});
    }
  }
  // The rules are spent: a later pass sees only what is drawn after this one.
  page.verticalRules.clear();
  page.horizontalRules.clear();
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
