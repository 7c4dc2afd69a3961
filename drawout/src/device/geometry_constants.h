// Constants the shape code of the devices shares.
#pragma once
#include "drawout/render_device.h"

namespace QelRender {

// (sqrt 2 - 1) * 4 / 3, computed in double and kept as a float.
float kappa();
// 0.001 mm in points: lengths below it count as zero.
inline constexpr double kArcEpsilon = 0.001 * 72.0 / 25.4;

enum SideIndex : int { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3, kNoSide = -1 };

// Sides by index: 0 top, 1 right, 2 bottom, 3 left; -1 for any other name.
inline int sideIndex(const QXName& side) {
  const UnicodeString& s = side.toString();
  if (s == u"top") return 0;
  if (s == u"right") return 1;
  if (s == u"bottom") return 2;
  if (s == u"left") return 3;
  return -1;
}
inline const QXName& sideName(int i) {
  static const QXName names[4] = {QXName("top"), QXName("right"), QXName("bottom"), QXName("left")};
  return names[i & 3];
}
// Empty when the width or the height is not above zero.
inline bool isEmptyRect(const QXRectT& r) { return !(r.right - r.left > 0) || !(r.bottom - r.top > 0); }

}  // namespace QelRender
