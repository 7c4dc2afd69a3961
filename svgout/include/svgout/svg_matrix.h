// 2D affine matrix [a c e; b d f; 0 0 1] with a classification of its kind.
#pragma once

namespace SVGCreatorNS {

class SVGMatrix {
public:
  enum MATRIXTYPE : int {
    TYPE_UNSET = -1,
    TYPE_GENERAL = 0,
    TYPE_TRANSLATE = 2,
    TYPE_SCALE = 3,
    TYPE_SCALE_NON_UNIFORM = 4,
    TYPE_ROTATE = 5,
    TYPE_SKEW_X = 7,
    TYPE_SKEW_Y = 8
  };

  SVGMatrix();
  SVGMatrix(float a, float b, float c, float d, float e, float f);
  SVGMatrix(const SVGMatrix&) = default;
  SVGMatrix& operator=(const SVGMatrix&) = default;
  virtual ~SVGMatrix() = default;

  float getA() const { return a_; }
  float getB() const { return b_; }
  float getC() const { return c_; }
  float getD() const { return d_; }
  float getE() const { return e_; }
  float getF() const { return f_; }

  bool isUnitMatirx() const;
  MATRIXTYPE getMatrixType();
  // The type found by the last classification.
  MATRIXTYPE getType() const { return type_; }

  // Each returns this matrix multiplied on the right by the operation's matrix.
  SVGMatrix matrix(float a, float b, float c, float d, float e, float f) const;
  SVGMatrix multiply(const SVGMatrix& m) const;
  SVGMatrix translate(float x, float y) const;
  SVGMatrix scale(float factor) const;
  SVGMatrix scaleNonUniform(float sx, float sy) const;
  SVGMatrix rotate(float angle) const;
  SVGMatrix rotateFromVector(float x, float y) const;
  SVGMatrix skewX(float angle) const;
  SVGMatrix skewY(float angle) const;
  SVGMatrix inverse() const;

private:
  void setType();
  float a_, b_, c_, d_, e_, f_;
  MATRIXTYPE type_ = TYPE_UNSET;
};

}  // namespace SVGCreatorNS
