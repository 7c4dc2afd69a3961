/*
 * Does coordinate, line and colour arithmetic on plain GDI values, without any shared state.
 * Points are turned between an unrotated page and its view at 90, 180 or 270 degrees, and the
 * rectangle versions map two corners and sort them again. Line helpers compute in floating point
 * and return to integer coordinates by truncation. The colour functions repack a COLORREF with an
 * alpha value or brighten and darken it.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "corelib/qxgeom.h"
#include "fpbase/checked.h"
#include "uicommon/qxm_geometry.h"

namespace QXMFCCommon {

namespace {

// Truncated towards zero and kept in the coordinates' range.
LONG truncated(double v) { return fpbase::saturatedTrunc<LONG>(v); }

// The corners arrive by value, so the rectangle they were taken from can be overwritten.
void normalise(RECT& r, POINT a, POINT b) {
  r.left = std::min(a.x, b.x);
  r.right = std::max(a.x, b.x);
  r.top = std::min(a.y, b.y);
  r.bottom = std::max(a.y, b.y);
}

}  // namespace

// The page size is that of the unrotated page. On a page of 100 by 200 at 90 degrees, (10, 20)
// becomes (20, 100 - 10) = (20, 90). Angles other than the three listed leave the point alone.
POINT qxm_TransCoordAPI2CTRL_Pnt(int rotation, SIZE page, POINT p) {
  switch (rotation) {
    case 90: return POINT{p.y, page.cx - p.x};
    case 180: return POINT{page.cx - p.x, page.cy - p.y};
    case 270: return POINT{page.cy - p.y, p.x};
    default: return p;
  }
}

// The inverse, given the same unrotated page size: (20, 90) at 90 degrees returns to (100 - 90,
// 20) = (10, 20).
POINT qxm_TransCoordCTRL2API_Pnt(int rotation, SIZE page, POINT p) {
  switch (rotation) {
    case 90: return POINT{page.cx - p.y, p.x};
    case 180: return POINT{page.cx - p.x, page.cy - p.y};
    case 270: return POINT{p.y, page.cy - p.x};
    default: return p;
  }
}

void qxm_TransCoordAPI2CTRL_Rect(int rotation, SIZE page, RECT& r) {
  // Turning swaps which corner is top left. At 90 degrees on that page, (10, 20)-(30, 50) maps to
  // (20, 90) and (50, 70), sorted into left 20, top 70, right 50, bottom 90.
  normalise(r, qxm_TransCoordAPI2CTRL_Pnt(rotation, page, POINT{r.left, r.top}),
            qxm_TransCoordAPI2CTRL_Pnt(rotation, page, POINT{r.right, r.bottom}));
}

void qxm_TransCoordCTRL2API_Rect(int rotation, SIZE page, RECT& r) {
  normalise(r, qxm_TransCoordCTRL2API_Pnt(rotation, page, POINT{r.left, r.top}),
            qxm_TransCoordCTRL2API_Pnt(rotation, page, POINT{r.right, r.bottom}));
}

void qxm_CutLine(POINT& p1, POINT& p2, float length, bool onlyWhenLonger) {
  // Differences in doubles: the points may lie the whole range apart.
  const float dx = static_cast<float>(static_cast<double>(p2.x) - p1.x);
  const float dy = static_cast<float>(static_cast<double>(p2.y) - p1.y);
  if (onlyWhenLonger && (std::fabs(dx) <= length || std::fabs(dy) <= length)) return;
  float l = std::sqrt(dx * dx + dy * dy);
  // A line of no length has no direction to cut along.
  if (l == 0) return;
  // Only p2 moves, p1 is the fixed end. From (0, 0) to (30, 40) with length 10, l is 50 and k is
  // 0.8, so p2 becomes (24, 32).
  float k = (l - length) / l;
  p2.x = truncated(static_cast<double>(static_cast<float>(p1.x) + dx * k));
  p2.y = truncated(static_cast<double>(static_cast<float>(p1.y) + dy * k));
}

void qxm_ParallelTranslationLine(POINT& p1, POINT& p2, float distance) {
  // The angle is taken once, before either end is changed, so both are shifted in the same
  // direction. Two equal points give angle 0.
  float theta = std::atan2(static_cast<float>(static_cast<double>(p2.y) - p1.y),
                           static_cast<float>(static_cast<double>(p2.x) - p1.x));
  float c = std::cos(theta), s = std::sin(theta);
  for (POINT* p : {&p1, &p2}) {
    QXCommonNS::QXTransMatrix m(c, s, -s, c, static_cast<float>(p->x), static_cast<float>(p->y));
    float x, y;
    m.transform(0, distance, x, y);
    p->x = truncated(x);
    p->y = truncated(y);
  }
}

int qxm_CalcDistance(POINT a, POINT b) {
  double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  // Adding 0.5 before the cut rounds to the nearest integer: 2.83 becomes 3.
  return static_cast<int>(std::sqrt(dx * dx + dy * dy) + 0.5);
}

float qxm_GetDistance(POINT a, POINT b) {
  // Not in 32-bit integers: the squares of far-apart points do not fit.
  double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

int qxm_RGBtoARGB(COLORREF color, float opacity) {
  float a = opacity >= 0 ? std::min(opacity, 1.0f) * 255 : 0.0f;  // NaN too
  // The fraction is cut off, so an opacity of 0.5 gives 127. COLORREF holds red in its lowest
  // byte, while the result has blue there.
  uint32_t alpha = static_cast<uint32_t>(a);
  uint32_t argb = alpha << 24 | uint32_t(GetRValue(color)) << 16 | uint32_t(GetGValue(color)) << 8 |
                  GetBValue(color);
  return static_cast<int>(argb);
}

COLORREF qxm_ChangeColorBright(COLORREF color, int percent) {
  int rgb[3] = {GetRValue(color), GetGValue(color), GetBValue(color)};
  int sorted[3] = {rgb[0], rgb[1], rgb[2]};
  std::sort(sorted, sorted + 3);
  int mn = sorted[0], mid = sorted[1], mx = sorted[2];
  float f = static_cast<float>(percent) * 2.55f;
  // The largest component may reach 255 at most, and the limited change is what the other two are
  // scaled from.
  if (mx + f > 255) f = 255.0f - mx;
  // A component's share of the change follows its ratio to the largest; one
  // equal to the largest (black and greys too) changes as much, a zero one not.
  auto increment = [&](int component) {
    if (component == mx) return f;
    if (component == 0) return 0.0f;
    // The ratio is an integer division. For RGB(200, 100, 50) and 10 percent f is 25.5; the middle
    // gets 25.5 / 2 = 12.75, the smallest 25.5 / 4 = 6.375.
    return f / static_cast<float>(mx / component);
  };
  auto adjusted = [&](float inc) {
    bool inside = percent >= 0 ? (inc > 20 && inc < 235) : (inc > -235 && inc < -20);
    // Small changes lose one more, so the example goes on with 11.75 and 5.375 and ends as
    // RGB(225, 111, 55).
    return inside ? inc : inc - 1;
  };
  float newMax = mx + f;
  float newMid = mid + adjusted(increment(mid));
  float newMin = mn + adjusted(increment(mn));
  float out[3];
  int maxAt = rgb[0] == mx ? 0 : rgb[1] == mx ? 1 : 2;
  // The two positions left over by the largest, in ascending order; the test below tells which of
  // them held the smallest value.
  int first = maxAt == 0 ? 1 : 0, second = maxAt == 2 ? 1 : 2;
  out[maxAt] = newMax;
  if (rgb[first] == mn) {
    out[first] = newMin, out[second] = newMid;
  } else {
    out[first] = newMid, out[second] = newMin;
  }
  auto component = [](float v) { return static_cast<BYTE>(std::clamp(static_cast<int>(v), 0, 255)); };
  return RGB(component(out[0]), component(out[1]), component(out[2]));
}

}  // namespace QXMFCCommon
