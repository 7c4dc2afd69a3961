// Lengths in points (NaN is "auto") and the unit codes shared with typed values.
#pragma once

#include <cstdint>

namespace QelCommon {

// Stores a length as one float in points and treats NaN as auto, so no separate flag travels with
// the value. Unit codes come in through the constructors and go out through getRealValue; in
// between, the arithmetic works on plain points. Binary operators compute in double and round to
// float at the end. An auto operand makes a binary result auto, since NaN spreads through
// arithmetic.
class QLValue;

// The 5-bit unit field of a typed value; both spellings name the same codes.
enum QLValueUnitType : uint32_t {
  // The codes must stay within 0 to 31 to fit the field. A code changed here needs the same edit
  // in the UNIT_ list, or the two spellings stop comparing equal.
  QLValueUnitNone = 0,
  QLValueUnitNumber = 1,
  QLValueUnitPercent = 2,
  QLValueUnitEm = 3,
  QLValueUnitEx = 4,
  QLValueUnitPx = 5,
  QLValueUnitCm = 6,
  QLValueUnitMm = 7,
  QLValueUnitIn = 8,
  QLValueUnitPt = 9,
  QLValueUnitPc = 10,
  QLValueUnitDeg = 13,
  QLValueUnitRad = 14,
  QLValueUnitGrad = 15,
  QLValueUnitMs = 16,
  QLValueUnitS = 17,
  QLValueUnitHz = 18,
  QLValueUnitKHz = 19,
  QLValueUnitCharacter = 20,
  QLValueUnitLiteral = 21,
  QLValueUnitUri = 22,
  QLValueUnitName = 23,
  QLValueUnitColor = 24,
  QLValueUnitTwip = 29,
  QLValueUnitArea = 30,
  QLValueUnitVolume = 31,

  UNIT_NONE = 0,
  UNIT_NUMBER = 1,
  UNIT_PERCENT = 2,
  UNIT_EM = 3,
  UNIT_EX = 4,
  UNIT_PX = 5,
  UNIT_CM = 6,
  UNIT_MM = 7,
  UNIT_IN = 8,
  UNIT_PT = 9,
  UNIT_PC = 10,
  UNIT_DEG = 13,
  UNIT_RAD = 14,
  UNIT_GRAD = 15,
  UNIT_MS = 16,
  UNIT_S = 17,
  UNIT_HZ = 18,
  UNIT_KHZ = 19,
  UNIT_CHARACTER = 20,
  UNIT_LITERAL = 21,
  UNIT_URI = 22,
  UNIT_NAME = 23,
  UNIT_COLOR = 24,
  UNIT_TWIP = 29,
  UNIT_AREA = 30,
  UNIT_VOLUME = 31,
};

// Points per unit for the absolute lengths, 0 for every unit without a factor.
float getLengthFactor(uint32_t unit);
// The suffix written behind a number of the unit ("" for none).
const char* getUnitSuffix(uint32_t unit);

class QLLength {
 public:
  QLLength() = default;
  QLLength(float points) : m_points(points) {}  // NOLINT: lengths and floats mix freely
  QLLength(float value, QLValueUnitType unit);
  explicit QLLength(const QLValue& value);

  operator float() const { return m_points; }
  float getRealValue(QLValueUnitType unit) const;
  int getPixelCount(float pixelsPerInch) const;

  // An auto length satisfies every test.
  bool isZero() const { return isAuto() || m_points == 0; }
  bool isNegative() const { return isAuto() || m_points < 0; }
  bool isAlmostZero(float eps) const { return isAuto() || (-eps < m_points && m_points < eps); }
  bool isAlmostZeroOrNegative(float eps) const { return isAuto() || m_points < eps; }
  // The difference is NaN when either side is auto, and that counts as equal. The bounds are
  // strict: 10 and 10.5 with eps 0.5 give false.
  bool isAlmostEqual(const QLLength& other, float eps) const {
    const double d = double(m_points) - double(other.m_points);
    return d != d || (-double(eps) < d && d < double(eps));
  }
  // NaN is the one float value unequal to itself. A build option that assumes there are no NaNs
  // would break this test.
  bool isAuto() const { return m_points != m_points; }
  bool isInvalid() const;

  // An auto length stays as it is, while adding auto to 5 points makes this length auto too.
  QLLength& operator+=(const QLLength& o) {
    if (!isAuto()) m_points = float(double(m_points) + double(o.m_points));
    return *this;
  }
  QLLength& operator-=(const QLLength& o) {
    if (!isAuto()) m_points = float(double(m_points) - double(o.m_points));
    return *this;
  }
  QLLength& operator*=(float f) {
    if (!isAuto()) m_points = float(double(m_points) * double(f));
    return *this;
  }
  QLLength& operator/=(float f) {
    if (!isAuto()) m_points = float(double(m_points) / double(f));
    return *this;
  }
  QLLength operator+() const { return *this; }
  QLLength operator-() const { return QLLength(-m_points); }
  QLLength operator+(double d) const { return QLLength(float(double(m_points) + d)); }
  QLLength operator-(double d) const { return QLLength(float(double(m_points) - d)); }
  QLLength operator*(double d) const { return QLLength(float(double(m_points) * d)); }
  QLLength operator/(double d) const { return QLLength(float(double(m_points) / d)); }
  QLLength operator+(float d) const { return *this + double(d); }
  QLLength operator-(float d) const { return *this - double(d); }
  QLLength operator*(float d) const { return *this * double(d); }
  QLLength operator/(float d) const { return *this / double(d); }
  // An exact match for length * 2. Without it the double overload and the built-in float product,
  // reached through operator float, would be ambiguous.
  QLLength operator*(int d) const { return *this * double(d); }
  QLLength operator/(int d) const { return *this / double(d); }
  QLLength operator*(long d) const { return *this * double(d); }
  QLLength operator/(long d) const { return *this / double(d); }
  QLLength operator+(long d) const { return *this + double(d); }
  QLLength operator-(long d) const { return *this - double(d); }

 private:
  float m_points = 0.0f;
};

}  // namespace QelCommon
