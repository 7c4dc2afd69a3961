// Geometry value types: affine matrix, rectangle, size, point.
#pragma once

namespace QXCommonNS {

// Affine matrix [a b 0; c d 0; e f 1]; a point maps as
// x' = a x + c y + e, y' = b x + d y + f.
class QXTransMatrix {
public:
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  QXTransMatrix() = default;
  QXTransMatrix(float a_, float b_, float c_, float d_, float e_, float f_)
      : a(a_), b(b_), c(c_), d(d_), e(e_), f(f_) {}

  void init() { *this = QXTransMatrix(); }
  bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
  // this := m x this (m applied after this matrix).
  void mulLeft(const QXTransMatrix& m) { *this = multiply(*this, m); }
  // this := this x m (m applied before this matrix).
  void mulRight(const QXTransMatrix& m) { *this = multiply(m, *this); }
  // first applied, then second.
  static QXTransMatrix multiply(const QXTransMatrix& first, const QXTransMatrix& second) {
    const QXTransMatrix& p = first;
    const QXTransMatrix& q = second;
    return QXTransMatrix(p.a * q.a + p.b * q.c, p.a * q.b + p.b * q.d, p.c * q.a + p.d * q.c,
                         p.c * q.b + p.d * q.d, p.e * q.a + p.f * q.c + q.e,
                         p.e * q.b + p.f * q.d + q.f);
  }
  void transform(float x, float y, float& ox, float& oy) const {
    ox = a * x + c * y + e;
    oy = b * x + d * y + f;
  }
  bool operator==(const QXTransMatrix& o) const {
    return a == o.a && b == o.b && c == o.c && d == o.d && e == o.e && f == o.f;
  }
  bool operator!=(const QXTransMatrix& o) const { return !(*this == o); }
};

template <class T>
struct QXPointT {
  T x{}, y{};
  QXPointT() = default;
  QXPointT(T x_, T y_) : x(x_), y(y_) {}
  bool operator==(const QXPointT& o) const { return x == o.x && y == o.y; }
  bool operator!=(const QXPointT& o) const { return !(*this == o); }
};

template <class T>
struct QXSizeT {
  T width{}, height{};
  QXSizeT() = default;
  QXSizeT(T w, T h) : width(w), height(h) {}
  bool operator==(const QXSizeT& o) const { return width == o.width && height == o.height; }
  bool operator!=(const QXSizeT& o) const { return !(*this == o); }
};

template <class T>
struct QXRectT {
  T left{}, top{}, right{}, bottom{};
  QXRectT() = default;
  QXRectT(T l, T t, T r, T b) : left(l), top(t), right(r), bottom(b) {}
  T getWidth() const { return right - left; }
  T getHeight() const { return bottom - top; }
  bool operator==(const QXRectT& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const QXRectT& o) const { return !(*this == o); }
};

}  // namespace QXCommonNS
