/*
 * Holds the colours, opacities, extensions and geometry of one piece of a gradient, linear or
 * radial. The shared base keeps what belongs to the two ends, and the derived cells add their
 * points or circles. A linear cell puts its ends into a fixed order when constructed, swapping
 * everything tied to an end together, so that cells can be compared by their start. A radial cell
 * keeps its ends as given.
 */
#include "svgout/svg_gradient_cell.h"

#include <utility>

namespace SVGCreatorNS {

SVGGradientCell::SVGGradientCell(const QXLengthRect& rect, const QXColor& startColor,
                                 const QXColor& endColor, bool startExt, bool endExt,
                                 float startOpacity, float endOpacity)
    : rect_(rect), startColor_(startColor), endColor_(endColor), startExt_(startExt), endExt_(endExt),
      startOpacity_(startOpacity), endOpacity_(endOpacity) {}

SVGGradientCell& SVGGradientCell::operator=(const SVGGradientCell& other) {
  rect_ = other.rect_;
  return *this;
}

// The assignments of both derived cells go through this to take over all the base fields.
void SVGGradientCell::copyCell(const SVGGradientCell& o) {
  rect_ = o.rect_;
  startColor_ = o.startColor_;
  endColor_ = o.endColor_;
  startExt_ = o.startExt_;
  endExt_ = o.endExt_;
  startOpacity_ = o.startOpacity_;
  endOpacity_ = o.endOpacity_;
}

// Colour, extension and opacity belong to an end and must move together. The linear cell calls
// this along with the swap of its points; one without the other would reverse the gradient.
void SVGGradientCell::swapEnds() {
  std::swap(startColor_, endColor_);
  std::swap(startExt_, endExt_);
  std::swap(startOpacity_, endOpacity_);
}

SVGLinearGradientCell::SVGLinearGradientCell(const QXLengthRect& rect, const QXLengthPoint& start,
                                             const QXLengthPoint& end, const QXColor& startColor,
                                             const QXColor& endColor, bool startExt, bool endExt,
                                             float startOpacity, float endOpacity)
    : SVGGradientCell(rect, startColor, endColor, startExt, endExt, startOpacity, endOpacity),
      start_(start), end_(end) {
  normalise();
}

SVGLinearGradientCell::SVGLinearGradientCell(const SVGLinearGradientCell& other)
    : SVGGradientCell(other), start_(other.start_), end_(other.end_) {
  normalise();
}

// Takes the points in the order the other cell holds them, without normalising again.
SVGLinearGradientCell& SVGLinearGradientCell::operator=(const SVGLinearGradientCell& other) {
  if (this != &other) {
    copyCell(other);
    start_ = other.start_;
    end_ = other.end_;
  }
  return *this;
}

// The result is the sum of one code for x and one for y, which normalise takes apart again.
// Coordinates are compared exactly, as floats.
int SVGLinearGradientCell::getDirection(const QXLengthPoint& from, const QXLengthPoint& to) {
  const float fx = from.x, fy = from.y, tx = to.x, ty = to.y;
  const int x = tx > fx ? DIR_X_GREATER : (tx == fx ? DIR_X_EQUAL : DIR_X_LESS);
  const int y = ty > fy ? DIR_Y_GREATER : (ty == fy ? DIR_Y_EQUAL : DIR_Y_LESS);
  return x + y;
}

// After this the end is never above the start in y, and on a level line it is not to the left.
// From (10,50) to (10,20) is swapped, and so is (80,5) to (20,5), but (80,5) to (20,9) stays.
void SVGLinearGradientCell::normalise() {
  const int dir = getStartEndDirection();
  // The low four bits hold the y part of the direction.
  if ((dir & 0x0F) == DIR_Y_LESS || dir == DIR_X_LESS + DIR_Y_EQUAL) replaceStartEnd();
}

void SVGLinearGradientCell::replaceStartEnd() {
  std::swap(start_, end_);
  swapEnds();
}

// Orders by the start's x alone, so two cells that start at the same x count as equivalent,
// whatever their y or colours.
bool SVGLinearGradientCell::operator<(const SVGLinearGradientCell& other) const {
  return static_cast<float>(other.start_.x) > static_cast<float>(start_.x);
}

// The ends are not put in order here; each radius stays with the centre it was given with.
SVGRadialGradientCell::SVGRadialGradientCell(const QXLengthRect& rect, const QXLengthPoint& start,
                                             const QXLength& startRadius, const QXLengthPoint& end,
                                             const QXLength& endRadius, const QXColor& startColor,
                                             const QXColor& endColor, bool startExt, bool endExt,
                                             float startOpacity, float endOpacity)
    : SVGGradientCell(rect, startColor, endColor, startExt, endExt, startOpacity, endOpacity),
      start_(start), startRadius_(startRadius), end_(end), endRadius_(endRadius) {}

SVGRadialGradientCell& SVGRadialGradientCell::operator=(const SVGRadialGradientCell& other) {
  if (this != &other) {
    copyCell(other);
    start_ = other.start_;
    startRadius_ = other.startRadius_;
    end_ = other.end_;
    endRadius_ = other.endRadius_;
  }
  return *this;
}

bool SVGRadialGradientCell::operator<(const SVGRadialGradientCell& other) const {
  if (static_cast<float>(other.startRadius_) > static_cast<float>(startRadius_)) return true;
  return static_cast<float>(other.endRadius_) > static_cast<float>(endRadius_);
}

}  // namespace SVGCreatorNS
