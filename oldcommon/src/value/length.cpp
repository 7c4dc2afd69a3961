/*
 * Converts lengths between units, holding each one as a float number of points. getLengthFactor()
 * gives the points per unit and 0 for any unit that is not an absolute length; both conversion
 * directions turn that 0 into NaN.
 */
#include <cmath>
#include <limits>

#include "oldcommon/qllength.h"
#include "oldcommon/qlvalue.h"

namespace QelCommon {

namespace {

// 25.4 is taken as a float before the factors of cm and mm are computed.
const double kInchMm = double(25.4f);
// 720 / 25.4, about 28.35 points to the centimetre.
const float kCm = float(72.0 * 10.0 / kInchMm);
const float kMm = float(72.0 / kInchMm);
// The limit is 100000 mm, about 283465 points either way.
const float kInvalidLimit = float(double(kMm) * 100000.0);

}  // namespace

float getLengthFactor(uint32_t unit) {
  switch (unit) {
    case UNIT_CM:
      return kCm;
    case UNIT_MM:
      return kMm;
    case UNIT_IN:
      return 72.0f;
    case UNIT_PT:
      return 1.0f;
    case UNIT_PC:
      return 12.0f;
    case UNIT_TWIP:
      return 0.05f;
    default:
      return 0.0f;
  }
}

const char* getUnitSuffix(uint32_t unit) {
  // Indexed directly by unit number, so the order must follow the unit values.
  static const char* const kSuffix[32] = {"",   "",   "%",  "em", "ex",  "px",   "cm", "mm", "in", "pt", "pc",
                                          "",   "",   "deg", "rad", "grad", "ms", "s",  "Hz", "kHz", "",  "",
                                          "",   "",   "",   "",   "",    "",     "",   "twip", "", ""};
  return unit < 32 ? kSuffix[unit] : "";
}

QLLength::QLLength(float value, QLValueUnitType unit) {
  const float f = getLengthFactor(unit);
  // Multiplies in double and rounds to float once: 2 in gives 144.
  m_points = f == 0 ? std::numeric_limits<float>::quiet_NaN() : float(double(value) * double(f));
}

QLLength::QLLength(const QLValue& value) : m_points(float(value.getLengthValue())) {}

float QLLength::getRealValue(QLValueUnitType unit) const {
  const float f = getLengthFactor(unit);
  return f == 0 ? std::numeric_limits<float>::quiet_NaN() : float(double(m_points) / double(f));
}

int QLLength::getPixelCount(float pixelsPerInch) const {
  const double p = double(pixelsPerInch) * double(m_points) / 72.0;
  // Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. At 96 pixels per inch, 36
  // points give 48.
  const double r = p >= 0 ? p + 0.5 : p - 0.5;
  // Out of range and NaN give the most negative int, as the processor's conversion does.
  if (!(r > -2147483649.0 && r < 2147483648.0)) return std::numeric_limits<int>::min();
  return int(r);
}

bool QLLength::isInvalid() const { return isAuto() || m_points < -kInvalidLimit || m_points > kInvalidLimit; }

}  // namespace QelCommon
