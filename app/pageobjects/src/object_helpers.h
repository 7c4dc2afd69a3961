// Small geometry, command and XML helpers that the page object classes share.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "corelib/qxxml.h"
#include "fpbase/checked.h"
#include "gdi/gdi_types.h"
#include "foundation/pw_xml_util.h"

namespace pwobj {

// Truncates toward zero; the value must fit.
inline LONG tr(double v) { return static_cast<LONG>(std::trunc(v)); }
// Truncates toward zero, out-of-range values clamped and NaN as 0.
inline LONG clampedTr(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<LONG>(std::trunc(std::clamp(v, -2147483648.0, 2147483647.0)));
}

inline bool inList(int id, std::initializer_list<int> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

inline bool ptIn(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Coordinates read from a project may be any 32-bit numbers: sums of two of them are made in
// 64 bits, results kept to the range.
inline LONG clampedLong(int64_t v) {
  return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
// (a + b) / 2 and a + (b - a) / 2, which always fit.
inline LONG midOf(LONG a, LONG b) { return static_cast<LONG>((int64_t(a) + b) / 2); }
inline LONG halfway(LONG a, LONG b) { return static_cast<LONG>(a + (int64_t(b) - a) / 2); }
// b - a and a + d, kept to the range.
inline LONG extentOf(LONG a, LONG b) { return fpbase::saturatedSub(b, a); }
inline LONG offsetOf(LONG a, int64_t d) { return clampedLong(a + d); }

inline RECT inflate(const RECT& r, LONG m) {
  return RECT{offsetOf(r.left, -int64_t(m)), offsetOf(r.top, -int64_t(m)), offsetOf(r.right, m), offsetOf(r.bottom, m)};
}

// An integer attribute, 0 when absent.
inline int32_t readIntOrZero(QXCommonNS::QXElement* e, const char* name) {
  const QXCommonNS::QXValue v = pwxml::Attr(e, name);
  return pwxml::IsAbsent(v) ? 0 : pwxml::ToInt(v);
}

}  // namespace pwobj
