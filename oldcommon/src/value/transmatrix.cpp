#include "oldcommon/transmatrix.h"

#include <cstring>

namespace QelCommon {

QLPointT<float> TransMatrix::translate(float x, float y) const {
  const double X = x, Y = y;
  return {float(m[0] * X + m[2] * Y + m[4]), float(m[1] * X + m[3] * Y + m[5])};
}

QLPointT<QLLength> TransMatrix::translate(QLLength x, QLLength y) const {
  const QLPointT<float> p = translate(x.getRealValue(QLValueUnitPt), y.getRealValue(QLValueUnitPt));
  return {QLLength(p.x), QLLength(p.y)};
}

TransMatrix TransMatrix::operator*(const TransMatrix& o) const {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
  const double A = o.m[0], B = o.m[1], C = o.m[2], D = o.m[3], E = o.m[4], F = o.m[5];
  return TransMatrix(float(a * A + b * C), float(a * B + b * D), float(c * A + d * C), float(c * B + d * D),
                     float(e * A + f * C + E), float(e * B + f * D + F));
}

TransMatrix& TransMatrix::operator*=(const TransMatrix& o) {
  *this = o * *this;
  return *this;
}

bool TransMatrix::operator==(const TransMatrix& o) const {
  for (int i = 0; i < 6; ++i) {
    if (!(m[i] == o.m[i])) return false;
  }
  return true;
}

bool TransMatrix::isUnitMatrix() const {
  uint32_t a, d;
  const float one = 1.0f;
  uint32_t oneBits;
  std::memcpy(&a, &m[0], 4);
  std::memcpy(&d, &m[3], 4);
  std::memcpy(&oneBits, &one, 4);
  return a == oneBits && d == oneBits && m[1] == 0 && m[2] == 0 && m[4] == 0 && m[5] == 0;
}

bool TransMatrix::reverse() {
  double r[3][6] = {{m[0], m[1], 0, 1, 0, 0}, {m[2], m[3], 0, 0, 1, 0}, {m[4], m[5], 1, 0, 0, 1}};
  const bool exchanged = m[0] == 0;
  if (exchanged) {
    r[0][0] = m[2];
    r[0][1] = m[3];
    r[1][0] = -double(m[0]);
    r[1][1] = -double(m[1]);
  }
  // Gauss-Jordan on the rows as they stand: an exact zero pivot means no inverse.
  for (int col = 0; col < 3; ++col) {
    const double pivot = r[col][col];
    if (pivot == 0) {
      init();
      return false;
    }
    for (int k = 0; k < 6; ++k) r[col][k] /= pivot;
    for (int row = 0; row < 3; ++row) {
      if (row == col || r[row][col] == 0) continue;
      const double factor = r[row][col];
      for (int k = 0; k < 6; ++k) r[row][k] -= factor * r[col][k];
    }
  }
  float inv[6] = {float(r[0][3]), float(r[0][4]), float(r[1][3]), float(r[1][4]), float(r[2][3]), float(r[2][4])};
  if (exchanged) {
    const float t[6] = {-inv[1], inv[0], -inv[3], inv[2], -inv[5], inv[4]};
    std::memcpy(inv, t, sizeof inv);
  }
  std::memcpy(m, inv, sizeof m);
  return true;
}

}  // namespace QelCommon
