/*
 * Implements a two-dimensional affine matrix whose six floats map a point to a*x + c*y + e and b*x
 * + d*y + f. The operations leave the object alone and return a new matrix, with the added
 * transform applied to points before the existing one. Arithmetic runs in double and is rounded to
 * float at the end, and the constructors classify the result through setType.
 */
#include "svgout/svg_matrix.h"

#include <cmath>

namespace SVGCreatorNS {

namespace {
constexpr double kPi = 3.14159265;
}

SVGMatrix::SVGMatrix() : a_(1), b_(0), c_(0), d_(1), e_(0), f_(0) { setType(); }

SVGMatrix::SVGMatrix(float a, float b, float c, float d, float e, float f)
    : a_(a), b_(b), c_(c), d_(d), e_(e), f_(f) {
  setType();
}

// The tests run from narrow to general and compare exactly. The unit matrix is neither a
// translation nor a scale here and is classed as a rotation, so test it with isUnitMatirx instead.
void SVGMatrix::setType() {
  if (a_ == 1 && b_ == 0 && c_ == 0 && d_ == 1 && (e_ != 0 || f_ != 0)) {
    type_ = TYPE_TRANSLATE;
  } else if (b_ == 0 && c_ == 0 && e_ == 0 && f_ == 0 && !(a_ == 1 && d_ == 1)) {
    type_ = a_ == d_ ? TYPE_SCALE : TYPE_SCALE_NON_UNIFORM;
  } else {
    // A rotation needs a squared plus b squared near 1, which tolerates rounded input: 0.98 and
    // 0.17 give 0.9893 and pass if c is -0.17.
    const long double sum = static_cast<long double>(a_) * a_ + static_cast<long double>(b_) * b_;
    const bool unitRange = a_ >= -1 && a_ <= 1 && b_ >= -1 && b_ <= 1 && c_ >= -1 && c_ <= 1 &&
                           d_ >= -1 && d_ <= 1;
    if (unitRange && sum > 0.95L && sum <= 1.0L && b_ + c_ == 0 && e_ == 0 && f_ == 0)
      type_ = TYPE_ROTATE;
    else if (a_ == 1 && b_ == 0 && c_ != 0 && d_ == 1 && e_ == 0 && f_ == 0)
      type_ = TYPE_SKEW_X;
    else if (a_ == 1 && b_ != 0 && c_ == 0 && d_ == 1 && e_ == 0 && f_ == 0)
      type_ = TYPE_SKEW_Y;
    else
      type_ = TYPE_GENERAL;
  }
}

bool SVGMatrix::isUnitMatirx() const {
  return a_ == 1 && b_ == 0 && c_ == 0 && d_ == 1 && e_ == 0 && f_ == 0;
}

SVGMatrix::MATRIXTYPE SVGMatrix::getMatrixType() {
  setType();
  return type_;
}

// Computes this matrix times the argument, so order matters: the argument acts on a point first.
SVGMatrix SVGMatrix::matrix(float a, float b, float c, float d, float e, float f) const {
  const double A = a_, B = b_, C = c_, D = d_, E = e_, F = f_;
  return SVGMatrix(static_cast<float>(A * a + C * b), static_cast<float>(B * a + D * b),
                   static_cast<float>(A * c + C * d), static_cast<float>(B * c + D * d),
                   static_cast<float>(A * e + C * f + E), static_cast<float>(B * e + D * f + F));
}

SVGMatrix SVGMatrix::multiply(const SVGMatrix& m) const {
  return matrix(m.a_, m.b_, m.c_, m.d_, m.e_, m.f_);
}

// The offset passes through the existing linear part. A matrix that scales by 2, translated by
// 3,4, gets e = 6 and f = 8.
SVGMatrix SVGMatrix::translate(float x, float y) const {
  const double A = a_, B = b_, C = c_, D = d_;
  return SVGMatrix(a_, b_, c_, d_, static_cast<float>(A * x + C * y + e_),
                   static_cast<float>(B * x + D * y + f_));
}

SVGMatrix SVGMatrix::scale(float s) const {
  const double k = s;
  return SVGMatrix(static_cast<float>(a_ * k), static_cast<float>(b_ * k), static_cast<float>(c_ * k),
                   static_cast<float>(d_ * k), e_, f_);
}

SVGMatrix SVGMatrix::scaleNonUniform(float sx, float sy) const {
  const double x = sx, y = sy;
  return SVGMatrix(static_cast<float>(a_ * x), static_cast<float>(b_ * x), static_cast<float>(c_ * y),
                   static_cast<float>(d_ * y), e_, f_);
}

// The angle is in degrees and the offset stays as it is. Turning the unit matrix by 90 gives about
// 0, 1, -1, 0 for a to d.
SVGMatrix SVGMatrix::rotate(float angle) const {
  const double r = angle * kPi / 180.0;
  const double s = std::sin(r), k = std::cos(r);
  const double A = a_, B = b_, C = c_, D = d_;
  return SVGMatrix(static_cast<float>(A * k + C * s), static_cast<float>(B * k + D * s),
                   static_cast<float>(C * k - A * s), static_cast<float>(D * k - B * s), e_, f_);
}

SVGMatrix SVGMatrix::rotateFromVector(float x, float y) const {
  if (x == 0 || y == 0) return SVGMatrix();
  const float ratio = y / x;
  const float angle = std::atan(ratio);
  return rotate(static_cast<float>(angle * 57.29577957855229));
}

// Adds the tangent times the first column to the second, so 45 degrees on the unit matrix makes c
// about 1.
SVGMatrix SVGMatrix::skewX(float angle) const {
  const double t = std::tan(angle * kPi / 180.0);
  return SVGMatrix(a_, b_, static_cast<float>(a_ * t + c_), static_cast<float>(b_ * t + d_), e_, f_);
}

SVGMatrix SVGMatrix::skewY(float angle) const {
  const double t = std::tan(angle * kPi / 180.0);
  return SVGMatrix(static_cast<float>(a_ + c_ * t), static_cast<float>(b_ + d_ * t), c_, d_, e_, f_);
}

SVGMatrix SVGMatrix::inverse() const {
  const double A = a_, B = b_, C = c_, D = d_, E = e_, F = f_;
  // A matrix with zero determinant has no inverse. The unit matrix is returned instead of dividing
  // by zero, and the caller gets no other sign of it.
  if (D * A == C * B) return SVGMatrix();
  const double n = A * D - C * B;
  // With scale 2 and e = 6 the determinant is 4 and the new e is -12 / 4 = -3, which undoes 2x + 6
  // as 0.5x - 3.
  return SVGMatrix(static_cast<float>(D / n), static_cast<float>(-B / n), static_cast<float>(-C / n),
                   static_cast<float>(A / n), static_cast<float>((C * F - D * E) / n),
                   static_cast<float>((B * E - A * F) / n));
}

}  // namespace SVGCreatorNS
