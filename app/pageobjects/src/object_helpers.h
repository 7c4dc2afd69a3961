// Small geometry, command and XML helpers that the page object classes share.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "corelib/qxxml.h"
#include "gdi/gdi_types.h"
#include "pageobjects/pw_xml_util.h"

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

inline RECT inflate(const RECT& r, LONG m) { return RECT{r.left - m, r.top - m, r.right + m, r.bottom + m}; }

// An integer attribute, 0 when absent.
inline int32_t readIntOrZero(QXCommonNS::QXElement* e, const char* name) {
  const QXCommonNS::QXValue v = pwxml::Attr(e, name);
  return pwxml::IsAbsent(v) ? 0 : pwxml::ToInt(v);
}

}  // namespace pwobj
