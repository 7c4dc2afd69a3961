// Quarter-turn orientations, the eight writing modes and the absolute and relative sides, with the
// mapping of side-specific property names between their relative and absolute forms.
#pragma once

#include <cstdint>

#include "oldcommon/qlname.h"
#include "oldcommon/qlvalue.h"

namespace QelCommon {

class QLOrientation {
 public:
  QLOrientation() = default;
  // The angle rounded to the nearest quarter turn (halves away from zero), reduced into 0-270.
  QLOrientation(int angle);  // NOLINT
  explicit QLOrientation(const QLValue& value) : QLOrientation(value.getIntegerValue()) {}
  operator int() const { return m_angle; }
  operator QLValue() const { return QLValue(m_angle); }
  bool isPerpendicular() const { return m_angle % 180 != 0; }

 private:
  int32_t m_angle = 0;
};

class QLWritingMode {
 public:
  QLWritingMode() = default;
  explicit QLWritingMode(int index) : m_index(index) {}
  QLWritingMode(const QLName& name);  // NOLINT
  // The block progression from the mode name, the inline progression from the direction.
  QLWritingMode(const QLName& mode, const QLName& direction);
  explicit QLWritingMode(const QLValue& value) : QLWritingMode(value.toQLName()) {}

  int getIndex() const { return m_index; }
  QLName getName() const;
  operator QLNameEnum() const { return getName(); }
  operator QLValue() const { return QLValue(getName()); }
  QLName getIPDirection() const;
  QLName getBPDirection() const;
  QLName getShiftDirection() const;
  QLName getPagingDirection() const;
  QLName leftRight2oddEven(const QLName& side) const;
  QLName oddEven2leftRight(const QLName& side) const;

  bool isLTR() const { return m_index == 0 || m_index == 4; }
  bool isRTL() const { return m_index == 1 || m_index == 5; }
  bool isTTB() const { return m_index == 2 || m_index == 6; }
  bool isBTT() const { return m_index == 3 || m_index == 7; }
  bool isRtlOrBtt() const { return m_index & 1; }
  bool isVerticalText() const { return m_index & 2; }
  bool isBPDirLtrOrBtt() const { return m_index & 4; }
  bool isBPDirRtlOrBtt() const { return bool(m_index & 4) != bool(m_index & 2); }
  bool isPerpendicularTo(const QLWritingMode& other, const QLOrientation& orientation) const {
    return (isVerticalText() == other.isVerticalText()) == orientation.isPerpendicular();
  }

 private:
  bool pagesRightToLeft() const;
  int32_t m_index = 0;
};

class QLSide {
 public:
  QLSide() = default;
  // 0 before, 1 after, 2 start, 3 end, 4 top, 5 bottom, 6 left, 7 right; others give no side.
  explicit QLSide(int index);
  QLSide(const QLName& name) : m_name(name) {}  // NOLINT

  int getIndex() const;
  QLName getName() const { return QLName(m_name); }
  operator QLNameEnum() const { return m_name; }
  operator QLValue() const { return QLValue(QLName(m_name)); }
  bool isAbsolute() const { return getIndex() >= 4; }
  bool isRelative() const { return getIndex() >= 0 && getIndex() < 4; }
  bool isInline() const { return getIndex() == 2 || getIndex() == 3; }
  bool isBlock() const { return getIndex() == 0 || getIndex() == 1; }
  bool isHorizontal() const { return getIndex() == 6 || getIndex() == 7; }
  bool isVertical() const { return getIndex() == 4 || getIndex() == 5; }
  QLSide toRelative(const QLWritingMode& mode) const;
  QLSide toAbsolute(const QLWritingMode& mode) const;
  QLSide toOpposite() const;
  QLSide rotate(const QLOrientation& orientation) const;
  QLName concatName(const QLName& base) const;

  static QLSide getSideFromName(const QLName& name);
  static QLName removeSideFromName(const QLName& name);
  static QLName toRelativeName(const QLName& name, const QLWritingMode& mode);
  static QLName toAbsoluteName(const QLName& name, const QLWritingMode& mode);

 private:
  QLNameEnum m_name = 0;
};

}  // namespace QelCommon
