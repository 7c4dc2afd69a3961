// The library's 2-D affine transformation (a, b, c, d, e, f): (x, y) maps to
// (a·x + c·y + e, b·x + d·y + f).
#pragma once

#include "oldcommon/qllength.h"

namespace QelCommon {

template <class T>
struct QLPointT {
  T x{};
  T y{};
};

class TransMatrix {
 public:
  TransMatrix() = default;
  TransMatrix(float a, float b, float c, float d, float e, float f) : m{a, b, c, d, e, f} {}

  void init() { *this = TransMatrix(); }
  QLPointT<float> translate(float x, float y) const;
  QLPointT<float> translate(const QLPointT<float>& p) const { return translate(p.x, p.y); }
  QLPointT<QLLength> translate(QLLength x, QLLength y) const;
  QLPointT<QLLength> translate(const QLPointT<QLLength>& p) const { return translate(p.x, p.y); }

  // This transformation first, then other.
  TransMatrix operator*(const TransMatrix& other) const;
  // Other first, then this transformation.
  TransMatrix& operator*=(const TransMatrix& other);
  bool operator==(const TransMatrix& o) const;
  bool operator!=(const TransMatrix& o) const { return !(*this == o); }
  bool isUnitMatrix() const;
  // Replaces the matrix by its inverse; a singular one becomes the identity and gives false.
  bool reverse();

  float a() const { return m[0]; }
  float b() const { return m[1]; }
  float c() const { return m[2]; }
  float d() const { return m[3]; }
  float e() const { return m[4]; }
  float f() const { return m[5]; }

 private:
  float m[6] = {1, 0, 0, 1, 0, 0};
};

}  // namespace QelCommon
