// One piece of a smooth shading: its rectangle, end colours and opacities,
// and the geometry of a linear or a radial gradient.
#pragma once
#include "corelib/qxcolor.h"
#include "corelib/qxgeom.h"
#include "corelib/qxvalue.h"

namespace SVGCreatorNS {

using QXCommonNS::QXColor;
using QXCommonNS::QXLength;
using QXLengthPoint = QXCommonNS::QXPointT<QXLength>;
using QXLengthRect = QXCommonNS::QXRectT<QXLength>;

// Holds what linear and radial cells share. The data is private, so a derived class changes
// colours, flags and opacities only through copyCell and swapEnds.
class SVGGradientCell {
public:
  SVGGradientCell(const QXLengthRect& rect, const QXColor& startColor, const QXColor& endColor,
                  bool startExt, bool endExt, float startOpacity, float endOpacity);
  // Copy construction takes every member, unlike the assignment below. No move operations are
  // generated, so a moved cell is copied by the same two routes.
  SVGGradientCell(const SVGGradientCell&) = default;
  // Copies the rectangle only.
  SVGGradientCell& operator=(const SVGGradientCell& other);
  virtual ~SVGGradientCell() = default;

  // Replaces the rectangle alone; the gradient points kept by a derived cell do not move with it.
  void setRect(const QXLengthRect& rect) { rect_ = rect; }
  const QXLengthRect& getRect() const { return rect_; }
  const QXColor& getStartColor() const { return startColor_; }
  const QXColor& getEndColor() const { return endColor_; }
  bool isStartExt() const { return startExt_; }
  bool isEndExt() const { return endExt_; }
  float getStartOpacity() const { return startOpacity_; }
  float getEndOpacity() const { return endOpacity_; }

protected:
  // Every member, colours, flags and opacities included.
  void copyCell(const SVGGradientCell& other);
  // The points live in the derived class, so whoever exchanges them must exchange these end values
  // too, or the colours would run backwards.
  void swapEnds();

private:
  QXLengthRect rect_;
  QXColor startColor_, endColor_;
  bool startExt_, endExt_;
  float startOpacity_, endOpacity_;
};

class SVGLinearGradientCell : public SVGGradientCell {
public:
  // x part: 16 to greater x, 32 equal, 64 smaller; y part: 1 greater, 2 equal, 4 smaller.
  enum DIRECTION : int {
    // The x part uses the high four bits and the y part the low four, so one of each adds up
    // without a clash: greater x with equal y is 16 + 2 = 18.
    DIR_X_GREATER = 16, DIR_X_EQUAL = 32, DIR_X_LESS = 64,
    DIR_Y_GREATER = 1, DIR_Y_EQUAL = 2, DIR_Y_LESS = 4
  };

  // The ends are ordered top to bottom, then left to right.
  SVGLinearGradientCell(const QXLengthRect& rect, const QXLengthPoint& start, const QXLengthPoint& end,
                        const QXColor& startColor, const QXColor& endColor, bool startExt, bool endExt,
                        float startOpacity, float endOpacity);
  SVGLinearGradientCell(const SVGLinearGradientCell& other);
  SVGLinearGradientCell& operator=(const SVGLinearGradientCell& other);

  // With the ends ordered, this may be the point passed as the end: (9, 4) to (2, 4) starts at (2,
  // 4).
  const QXLengthPoint& getStartPoint() const { return start_; }
  const QXLengthPoint& getEndPoint() const { return end_; }
  static int getDirection(const QXLengthPoint& from, const QXLengthPoint& to);
  // Worked out from the current points at each call, so no stored direction can go stale when the
  // ends change places.
  int getStartEndDirection() const { return getDirection(start_, end_); }
  // The mask drops the x part: 18 & 15 = 2 is horizontal, and so is 34 & 15 = 2, where both points
  // coincide.
  bool isHorizontal() const { return (getStartEndDirection() & 0x0F) == DIR_Y_EQUAL; }
  bool operator<(const SVGLinearGradientCell& other) const;

private:
  void normalise();
  void replaceStartEnd();
  QXLengthPoint start_, end_;
};

class SVGRadialGradientCell : public SVGGradientCell {
public:
  SVGRadialGradientCell(const QXLengthRect& rect, const QXLengthPoint& start, const QXLength& startRadius,
                        const QXLengthPoint& end, const QXLength& endRadius, const QXColor& startColor,
                        const QXColor& endColor, bool startExt, bool endExt, float startOpacity,
                        float endOpacity);
  SVGRadialGradientCell(const SVGRadialGradientCell&) = default;
  // Declared because a defaulted assignment would call the base one, which takes the rectangle
  // only and would leave the old colours, flags and opacities beside the new geometry.
  SVGRadialGradientCell& operator=(const SVGRadialGradientCell& other);

  const QXLengthPoint& getStartPoint() const { return start_; }
  const QXLength& getRadiusStart() const { return startRadius_; }
  const QXLengthPoint& getEndPoint() const { return end_; }
  const QXLength& getRadiusEnd() const { return endRadius_; }
  bool operator<(const SVGRadialGradientCell& other) const;

private:
  QXLengthPoint start_;
  QXLength startRadius_;
  QXLengthPoint end_;
  QXLength endRadius_;
};

}  // namespace SVGCreatorNS
