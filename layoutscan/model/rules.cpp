/*
 * Sorts the straight pieces of a page's graphics into vertical rules, horizontal rules and other
 * lines, and cuts segments and rectangles to a clip. addRule and detectDottedRule write into the
 * page they are given and stamp what they file with its graphicCounter, so that counter must
 * already stand for the current path. Both leave out a vertical or horizontal rule that touches
 * one of the page's protectedRects. The clipping functions change the caller's points in place and
 * touch no page: clipRectToPath sends four sides through clipSegmentToPath, which weighs the hits
 * that segmentHit reports.
 */
#include "rules.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "page.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

// On each axis the joint extent is compared with the sum of both extents, which amounts to a gap
// below 3.6. With x ranges 0..10 and 13..20 the test is 20 < 10 + 7 + 3.6, so they touch; with
// 14..21 it is 21 < 20.6, so they don't. Corners must be ordered, but zero width or height is
// fine, and rules are passed that way.
bool rectsTouch(const RectTD& r, const RectTD& q) {
  const double uw = std::max(r.x2, q.x2) - std::min(r.x1, q.x1);
  const double uh = std::max(r.y2, q.y2) - std::min(r.y1, q.y1);
  return uw < (r.x2 - r.x1) + (q.x2 - q.x1) + static_cast<double>(kNear) &&
         uh < (r.y2 - r.y1) + (q.y2 - q.y1) + static_cast<double>(kNear);
}

bool isProtected(const CPDFPage* page, const RectTD& r) {
  for (const RectTD& q : page->protectedRects)
    if (rectsTouch(r, q)) return true;
  return false;
}

namespace {

// Files rec in map: a piece that starts where a kept rule starts either adds nothing
// (same end), merges with it (they overlap) or is kept beside it, nudged by 0.1.
void fileRule(RuleMap& map, RuleRecordTD rec) {
  const size_t at = map.find(rec);
  if (at == map.size()) {
    map.insert(rec);
    return;
  }
  // A copy, because the entry is erased below while its values are still needed.
  const RuleRecordTD found = map[at];
  if (std::fabs(found.to - rec.to) < kNear) return;
  // The product is negative when the two ranges overlap. Kept 10..50 and new 10..80 give (10 - 50)
  // * (80 - 10) = -2800, so they become 10..80. The merged rule takes key, thickness and style
  // from the new piece; only the ends of the old one survive.
  if ((rec.from - found.to) * (rec.to - found.from) < -1) {
    map.erase(at);
    rec.from = std::min(found.from, rec.from);
    rec.to = std::max(found.to, rec.to);
    map.insert(rec);
    return;
  }
  rec.key += 0.1f;
  map.insert(rec);
}

}  // namespace

void addRule(int32_t kind, int32_t, float x0, float y0, float x1, float y1, CPDFPage* page, float thickness,
             int32_t style, int32_t segmentPosition, const PointTD* start) {
  if (!page) return;
  float ax = x0, ay = y0, bx = x1, by = y1;
  if (kind == 1 && start) {
    ax = start->x;
    ay = start->y;
    bx = x0;
    by = y0;
  }
  // A NaN would fail both comparisons with 1 and end up among the other lines, hence the pass over
  // all four coordinates first.
  for (float* v : {&ax, &ay, &bx, &by}) *v = finiteOr0(*v);
  bool filed = false;
  RuleRecordTD rec;
  rec.thickness = thickness;
  rec.style = style;
  rec.graphicNumber = page->graphicCounter;
  rec.segmentPosition = segmentPosition;
  if (std::fabs(ax - bx) <= 1) {
    rec.key = ax;
    rec.from = std::min(ay, by);
    rec.to = std::max(ay, by);
    if (!isProtected(page, RectTD{ax, rec.from, ax, rec.to})) fileRule(page->verticalRules, rec);
    // Set even when the piece was protected, so that a rule dropped there isn't stored as an other
    // line instead.
    filed = true;
  }
  if (std::fabs(ay - by) <= 1) {
    rec.key = ay;
    rec.from = std::min(ax, bx);
    rec.to = std::max(ax, bx);
    if (!isProtected(page, RectTD{rec.from, ay, rec.to, ay})) fileRule(page->horizontalRules, rec);
    filed = true;
  }
  if (!filed) {
    OtherLineTD o;
    o.y0 = ay;
    o.y1 = by;
    o.x0 = ax;
    o.x1 = bx;
    o.thickness = thickness;
    o.style = static_cast<uint8_t>(style);
    o.graphicNumber = page->graphicCounter;
    o.segmentPosition = segmentPosition;
    page->otherLines.insert(o);
  }
}

// Recognises a rule drawn as a row of small filled-in outlines, from 50 segments up. True means
// the path was taken as a dotted rule, also when a protected area kept it from being stored; on
// false no map has been changed.
bool detectDottedRule(const PdfGraphicTD& path, CPDFPage* page) {
  if (!page || path.segmentCount <= 49 || !path.segments) return false;
  std::vector<RectTD> boxes;
  bool open = false;
  RectTD box;
  auto grow = [&](float x, float y) {
    box.x1 = std::min(box.x1, x);
    box.y1 = std::min(box.y1, y);
    box.x2 = std::max(box.x2, x);
    box.y2 = std::max(box.y2, y);
  };
  for (int32_t i = 0; i < path.segmentCount; ++i) {
    const PdfPathSegmentTD& s = path.segments[i];
    switch (s.kind) {
      case 6:
        // A move-to starts the box afresh, so an earlier subpath that was never closed is
        // forgotten.
        box = RectTD{s.x1, s.y1, s.x1, s.y1};
        open = true;
        break;
      case 1:
        if (open) grow(s.x1, s.y1);
        break;
      case 7:
        // A closed outline 6 or more wide or high is skipped without ending the search.
        if (open && box.x2 - box.x1 < 6 && box.y2 - box.y1 < 6) boxes.push_back(box);
        open = false;
        break;
      case 2: case 3: case 4: case 5:
        return false;
      default:
        break;
    }
  }
  if (open) boxes.push_back(box);
  if (boxes.size() < 3) return false;

  // Builds one rule along the row: lo and hi measure across it, alo and ahi along it. Boxes at x
  // 10..12 and y 0..2, 5..7, 10..12 give key 11, thickness 2, from 0 to 12. The insert waits until
  // the whole row has been checked.
  auto follow = [&](bool vertical) -> bool {
    auto lo = [&](const RectTD& b) { return vertical ? b.x1 : b.y1; };
    auto hi = [&](const RectTD& b) { return vertical ? b.x2 : b.y2; };
    auto alo = [&](const RectTD& b) { return vertical ? b.y1 : b.x1; };
    auto ahi = [&](const RectTD& b) { return vertical ? b.y2 : b.x2; };
    RuleRecordTD rec;
    rec.key = (lo(boxes[0]) + hi(boxes[0])) / 2;
    rec.thickness = hi(boxes[0]) - lo(boxes[0]);
    rec.style = 2;
    rec.graphicNumber = page->graphicCounter;
    rec.from = alo(boxes[0]);
    rec.to = ahi(boxes[0]);
    for (size_t i = 1; i < boxes.size(); ++i) {
      const RectTD& p = boxes[i - 1];
      const RectTD& b = boxes[i];
      // Each box is held against its predecessor, not the first one, so a slow drift across the
      // row is accepted. The step along the row may leave a gap of up to 6.
      if (std::fabs(lo(b) - lo(p)) > 1 || hi(b) < hi(p) - 1 || alo(b) - ahi(p) > 6) return false;
      rec.from = std::min(rec.from, alo(b));
      rec.to = std::max(rec.to, ahi(b));
    }
    const RectTD area = vertical ? RectTD{rec.key, rec.from, rec.key, rec.to}
                                 : RectTD{rec.from, rec.key, rec.to, rec.key};
    if (!isProtected(page, area)) (vertical ? page->verticalRules : page->horizontalRules).insert(rec);
    return true;
  };
  const RectTD& a = boxes[0];
  const RectTD& b = boxes[1];
  // The first two boxes alone settle the direction: equal x edges mean a column, equal y edges a
  // row.
  if (std::fabs(a.x1 - b.x1) <= 0.1f && std::fabs(a.x2 - b.x2) <= 0.1f) return follow(true);
  if (std::fabs(a.y1 - b.y1) <= 0.1f && std::fabs(a.y2 - b.y2) <= 0.1f) return follow(false);
  return false;
}

namespace {
struct LineEq {
  bool vertical = false;
  double m = 0, c = 0;
};
// Line as y = m * x + c. With dx within 0.01 the slope is unusable; m and c are then mere fillers
// and callers must look at vertical first.
LineEq lineOf(PointTD a, PointTD b) {
  LineEq l;
  const double dx = static_cast<double>(b.x) - a.x;
  if (std::fabs(dx) <= 0.01) {
    l.vertical = true;
    l.m = l.c = 0.01;
  } else {
    l.m = (static_cast<double>(b.y) - a.y) / dx;
    l.c = a.y - l.m * a.x;
  }
  return l;
}
bool within(double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); }
}  // namespace

// Intersects the two infinite lines, then classifies the point. The segment is tested before the
// edge, so 2 says nothing about whether the point is on the edge. Parallel lines leave hx and hy
// untouched. For (0, 0)-(10, 10) and (0, 10)-(10, 0), m is 1 and -1, c is 0 and 10, and the hit is
// (5, 5) with result 2.
int segmentHit(PointTD p0, PointTD p1, PointTD e0, PointTD e1, float& hx, float& hy) {
  const LineEq s = lineOf(p0, p1), e = lineOf(e0, e1);
  if ((s.vertical && e.vertical) || (!s.vertical && !e.vertical && s.m == e.m)) return 0;
  double x, y;
  if (e.vertical) {
    x = e0.x;
    y = s.c + s.m * x;
  } else if (s.vertical) {
    x = p0.x;
    y = e.c + e.m * x;
  } else {
    x = (e.c - s.c) / (s.m - e.m);
    y = (s.c * e.m - e.c * s.m) / (e.m - s.m);
  }
  hx = static_cast<float>(x);
  hy = static_cast<float>(y);
  if (within(x, p0.x, p1.x) && within(y, p0.y, p1.y)) return 2;
  if (within(x, e0.x, e1.x) && within(y, e0.y, e1.y)) return 1;
  return 0;
}

namespace {

// The clip's edges: successive line-to points after the current point; a single
// rectangle is its closed outline. False when the clip holds a curve.
bool clipEdges(const PdfPathSegmentTD* clip, int32_t count, std::vector<std::pair<PointTD, PointTD>>& edges) {
  edges.clear();
  // No clip counts as success with no edges, which leaves the segment as it is.
  if (!clip || count <= 0) return true;
  for (int32_t i = 0; i < count; ++i)
    if (clip[i].kind >= 3 && clip[i].kind <= 5) return false;
  if (count == 1 && clip[0].kind == 2) {
    const PdfPathSegmentTD& r = clip[0];
    const PointTD p[5] = {{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}, {r.x1, r.y1}};
    for (int i = 0; i < 4; ++i) edges.push_back({p[i], p[i + 1]});
    return true;
  }
  PointTD cur{clip[0].x1, clip[0].y1};
  for (int32_t i = 1; i < count; ++i) {
    if (clip[i].kind == 6) {
      cur = {clip[i].x1, clip[i].y1};
    } else if (clip[i].kind == 1) {
      const PointTD to{clip[i].x1, clip[i].y1};
      edges.push_back({cur, to});
      cur = to;
    }
  }
  return true;
}

struct Hit {
  PointTD p;
  int type = 0;
};

}  // namespace

// Keeps two hits, a the lower and b the upper. Segments with fewer than two hits, or a clip with a
// curve, stay unchanged; so do those whose two hits are both of type 1, since these lie beyond the
// segment's ends.
void clipSegmentToPath(PointTD& p0, PointTD& p1, const PdfPathSegmentTD* clip, int32_t count) {
  std::vector<std::pair<PointTD, PointTD>> edges;
  if (!clipEdges(clip, count, edges)) return;
  Hit a, b;
  int hits = 0;
  for (const auto& [e0, e1] : edges) {
    Hit h;
    h.type = segmentHit(p0, p1, e0, e1, h.p.x, h.p.y);
    if (h.type <= 0) continue;
    if (hits == 0) {
      a = h;
    } else if (hits == 1) {
      if (h.p.x >= a.p.x && h.p.y >= a.p.y) {
        b = h;
      } else {
        b = a;
        a = h;
      }
    } else if ((h.p.x < a.p.x || h.p.y < a.p.y) && h.type >= a.type) {
      a = h;
    } else if ((h.p.x > b.p.x || h.p.y > b.p.y) && h.type >= b.type) {
      b = h;
    }
    ++hits;
  }
  if (hits < 2) return;
  // One hit inside and one outside means that a single end is cut. For (0, 5)-(20, 5) and a clip
  // over x -5..10, the inner hit is (10, 5) and the outer (-5, 5); as -5 <= 20, the right end
  // moves and (0, 5)-(10, 5) remains.
  if (a.type != b.type) {
    const Hit& inner = a.type == 2 ? a : b;
    const Hit& outer = a.type == 2 ? b : a;
    const float larger = std::max(p0.x, p1.x);
    if (outer.p.x <= larger) {
      PointTD& end = p0.x < p1.x + kNear ? p1 : p0;
      end = inner.p;
    } else {
      PointTD& end = p0.x >= p1.x + kNear ? p1 : p0;
      end = inner.p;
    }
  } else if (a.type == 2) {
    const PointTD lo{std::min(a.p.x, b.p.x), std::min(a.p.y, b.p.y)};
    const PointTD hi{std::max(a.p.x, b.p.x), std::max(a.p.y, b.p.y)};
    // The x order of the ends decides which takes lo, so the segment keeps its direction.
    if (p0.x < p1.x) {
      p0 = lo;
      p1 = hi;
    } else {
      p0 = hi;
      p1 = lo;
    }
  }
}

// Works only on nearly upright or level segments lying within 1 of the rectangle's span.
void clipSegmentToRect(PointTD& p0, PointTD& p1, const PdfPathSegmentTD& r) {
  const float xmin = std::min(r.x1, r.x2), xmax = std::max(r.x1, r.x2);
  const float ymin = std::min(r.y1, r.y2), ymax = std::max(r.y1, r.y2);
  // Pulls a value to the border from outside and from up to 3.6 inside. With 10..100, both 5 and
  // 12 become 10, 98 becomes 100 and 50 stays. A segment wholly beyond one border collapses onto
  // it.
  auto snap = [](float& v, float lo, float hi) {
    if (v < lo + kNear) v = lo;
    else if (v > hi - kNear) v = hi;
  };
  if (std::fabs(p0.x - p1.x) < kNear && xmin - 1 < p0.x && p0.x < xmax + 1) {
    snap(p0.y, ymin, ymax);
    snap(p1.y, ymin, ymax);
  } else if (std::fabs(p0.y - p1.y) < kNear && ymin - 1 < p0.y && p0.y < ymax + 1) {
    snap(p0.x, xmin, xmax);
    snap(p1.x, xmin, xmax);
  }
}

// Leaves the overlap in c0 and c1, with negatives raised to 0, or two zero points when the
// rectangles don't meet. A gap below 1 still counts as meeting: 0..10 and 10.5..20 give c0.x =
// 10.5 and c1.x = 10, so c0 can exceed c1.
void intersectRects(PointTD& c0, PointTD& c1, const PdfPathSegmentTD& r) {
  const float ax0 = std::min(c0.x, c1.x), ax1 = std::max(c0.x, c1.x);
  const float ay0 = std::min(c0.y, c1.y), ay1 = std::max(c0.y, c1.y);
  const float bx0 = std::min(r.x1, r.x2), bx1 = std::max(r.x1, r.x2);
  const float by0 = std::min(r.y1, r.y2), by1 = std::max(r.y1, r.y2);
  const bool meetY = (ay1 - ay0) + (by1 - by0) > std::max(ay1, by1) - std::min(ay0, by0) - 1;
  const bool meetX = (ax1 - ax0) + (bx1 - bx0) > std::max(ax1, bx1) - std::min(ax0, bx0) - 1;
  if (meetX && meetY) {
    c0 = {std::max(0.0f, std::max(ax0, bx0)), std::max(0.0f, std::max(ay0, by0))};
    c1 = {std::max(0.0f, std::min(ax1, bx1)), std::max(0.0f, std::min(ay1, by1))};
  } else {
    c0 = c1 = PointTD{0, 0};
  }
}

// Clips the four sides separately and keeps the tightest bound for each edge. If x 0..20 meets a
// clip over 5..15, the upright sides may miss it and stay at 0 and 20, but top and bottom come
// back as 5..15, and the max and min pick these. The sides are copied first because s is
// overwritten at the end.
void clipRectToPath(PdfPathSegmentTD& s, const PdfPathSegmentTD* clip, int32_t count) {
  PointTD t0{s.x1, s.y1}, t1{s.x2, s.y1};   // top
  PointTD r0{s.x2, s.y1}, r1{s.x2, s.y2};   // right
  PointTD b0{s.x2, s.y2}, b1{s.x1, s.y2};   // bottom
  PointTD l0{s.x1, s.y2}, l1{s.x1, s.y1};   // left
  clipSegmentToPath(t0, t1, clip, count);
  clipSegmentToPath(r0, r1, clip, count);
  clipSegmentToPath(b0, b1, clip, count);
  clipSegmentToPath(l0, l1, clip, count);
  const float left = std::max(std::min(r0.x, l0.x), std::max(std::min(t0.x, t1.x), std::min(b0.x, b1.x)));
  const float right = std::min(std::max(r0.x, l0.x), std::min(std::max(t0.x, t1.x), std::max(b0.x, b1.x)));
  const float top = std::max(std::min(t0.y, b0.y), std::max(std::min(r0.y, r1.y), std::min(l0.y, l1.y)));
  const float bottom = std::min(std::max(t0.y, b0.y), std::min(std::max(r0.y, r1.y), std::max(l0.y, l1.y)));
  s.x1 = left;
  s.y1 = top;
  s.x2 = right;
  s.y2 = bottom;
}

}  // namespace LAYOUTSCAN
