// The side of a box: relative (before, after, start, end) or absolute (top, bottom, left, right).
#pragma once
#include <cstdint>

#include "corelib/qxlang.h"
#include "corelib/qxname.h"
#include "corelib/qxvalue.h"

namespace QelCommon {

enum QLSideEnum : int32_t {
  SIDE_BEFORE = 0,
  SIDE_AFTER = 1,
  SIDE_START = 2,
  SIDE_END = 3,
  SIDE_TOP = 4,
  SIDE_BOTTOM = 5,
  SIDE_LEFT = 6,
  SIDE_RIGHT = 7,
};

class QLSide {
 public:
  QLSide();
  // Any name is taken as it is; only the eight side names have an index.
  QLSide(const QXCommonNS::QXName& name);
  QLSide(QXCommonNS::QXNameEnum name);
  // An index outside 0 to 7 gives the empty side.
  QLSide(QLSideEnum index);

  // 0 to 7, or -1 for the empty side and any other name.
  int32_t getIndex() const;
  bool isAbsolute() const;
  bool isRelative() const;
  bool isInline() const;
  bool isBlock() const;
  bool isHorizontal() const;
  bool isVertical() const;

  const QXCommonNS::QXName& getName() const;
  operator QXCommonNS::QXNameEnum() const;
  operator QXCommonNS::QXValue() const;

  QLSide toRelative(const QXCommonNS::QXWritingMode& mode) const;
  QLSide toAbsolute(const QXCommonNS::QXWritingMode& mode) const;
  QLSide toOpposite() const;
  // Turns an absolute side by a page orientation of 90, 180 or 270 degrees.
  QLSide rotate(int32_t orientation) const;

  // The property of this side for a base name ("border-width", "margin", ...).
  QXCommonNS::QXName concatName(const QXCommonNS::QXName& base) const;
  static QLSide getSideFromName(const QXCommonNS::QXName& name);
  static QXCommonNS::QXName removeSideFromName(const QXCommonNS::QXName& name);
  static QXCommonNS::QXName toRelativeName(const QXCommonNS::QXName& name,
                                           const QXCommonNS::QXWritingMode& mode);
  static QXCommonNS::QXName toAbsoluteName(const QXCommonNS::QXName& name,
                                           const QXCommonNS::QXWritingMode& mode);

 private:
  QXCommonNS::QXName m_name;
};

}  // namespace QelCommon
