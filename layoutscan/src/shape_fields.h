// Words of a shape node's field block, and page points as whole twips.
#pragma once

#include <cstdint>
#include <cstring>

#include "layoutscan/layoutscan_api.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

inline void put32(ShapeNodeTD& n, size_t at, int32_t v) { std::memcpy(n.fields + at, &v, 4); }
inline void putDouble(ShapeNodeTD& n, size_t at, double v) { std::memcpy(n.fields + at, &v, 8); }
inline int32_t get32(const ShapeNodeTD& n, size_t at) {
  int32_t v;
  std::memcpy(&v, n.fields + at, 4);
  return v;
}
inline int32_t twips(double points) { return truncToInt(points * 20); }

}  // namespace LAYOUTSCAN
