// The position orders of the analyser's maps.
#pragma once
#include <cstdint>

#include "tolerant_vector.h"

namespace LAYOUTSCAN {

inline constexpr float kLineTolerance = 0.7f;

// Entry of a reading-order map: lineKey across the lines, runKey along them. tie and
// payload ride along.
struct LineOrderEntry {
  float lineKey = 0;
  float runKey = 0;
  int32_t tie = 0;
  int32_t payload = 0;
};

// A before B: B's line lies more than 0.7 further down, or the two lie on one line and
// A's run comes first.
inline bool keyLess(const LineOrderEntry& a, const LineOrderEntry& b) {
  return bandLess(a.lineKey, a.runKey, b.lineKey, b.runKey, kLineTolerance);
}

struct LineKeyLess {
  bool operator()(const LineOrderEntry& a, const LineOrderEntry& b) const { return keyLess(a, b); }
};

using LineOrderMap = TolerantVector<LineOrderEntry, LineKeyLess>;

// A position key with its own tolerance t: x before y when x.a < y.a - y.t, or
// |x.a - y.a| < x.t and x.b < y.b.
struct SizedLineKey {
  float a = 0;
  float b = 0;
  float t = 0;
  int32_t payload = 0;
};

struct SizedLineKeyLess {
  bool operator()(const SizedLineKey& x, const SizedLineKey& y) const {
    if (static_cast<double>(x.a) < static_cast<double>(y.a) - static_cast<double>(y.t)) return true;
    return std::fabs(static_cast<float>(x.a - y.a)) < x.t && x.b < y.b;
  }
};

using SizedLineMap = TolerantVector<SizedLineKey, SizedLineKeyLess>;

// Grid positions: the band rule over integers, a compared as floats. For integers the
// tolerance only merges values that one float cannot tell apart, so this order is a
// strict weak order and may key an ordinary map.
struct GridKey {
  int32_t a = 0;
  int32_t b = 0;
};

struct GridKeyLess {
  bool operator()(const GridKey& x, const GridKey& y) const {
    const float xa = static_cast<float>(x.a), ya = static_cast<float>(y.a);
    if (xa < ya) return true;
    return xa == ya && x.b < y.b;
  }
};

}  // namespace LAYOUTSCAN
