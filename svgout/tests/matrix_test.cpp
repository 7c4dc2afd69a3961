/*
 * Checks matrix arithmetic and gradient cells on plain values, without a document or an output
 * file. The matrix tests fix the type numbers, the order of multiplication and the results for
 * input that has no proper answer, such as a singular matrix. The cell tests fix when a linear
 * cell exchanges its two ends, and what assignment and ordering of cells take into account.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "svgout/svg_gradient_cell.h"
#include "svgout/svg_matrix.h"

namespace matrix_test {

using namespace SVGCreatorNS;

// The six floats are in SVG order: x' = a x + c y + e and y' = b x + d y + f. The last field is
// the number getMatrixType must return.
struct TypeCase {
  const char* name;
  float a, b, c, d, e, f;
  int type;
};

// The identity shares number 5 with the rotations. 0.97 and 0.1 still count as a rotation although
// their squares add up to 0.9509, but a shift of 1 turns the same matrix into type 0. A scale of
// 0.9 is not taken for a rotation.
TEST(SVGMatrix, ClassifiesEachKind) {
  const float c30 = std::cos(30 * 3.14159265f / 180), s30 = std::sin(30 * 3.14159265f / 180);
  const TypeCase cases[] = {
      {"uniform scale", 2, 0, 0, 2, 0, 0, 3},      {"non-uniform scale", 2, 0, 0, 3, 0, 0, 4},
      {"translation", 1, 0, 0, 1, 5, 0, 2},        {"skew x", 1, 0, 0.5f, 1, 0, 0, 7},
      {"skew y", 1, 0.5f, 0, 1, 0, 0, 8},          {"rotation 30", c30, s30, -s30, c30, 0, 0, 5},
      {"identity", 1, 0, 0, 1, 0, 0, 5},           {"small scale", 0.9f, 0, 0, 0.9f, 0, 0, 3},
      {"near rotation", 0.97f, 0.1f, -0.1f, 0.97f, 0, 0, 5},
      {"near rotation moved", 0.97f, 0.1f, -0.1f, 0.97f, 1, 0, 0},
  };
  for (const TypeCase& t : cases) {
    SCOPED_TRACE(t.name);
    SVGMatrix m(t.a, t.b, t.c, t.d, t.e, t.f);
    EXPECT_EQ(m.getMatrixType(), t.type);
  }
  EXPECT_TRUE(SVGMatrix().isUnitMatirx());
  // The test for the unit matrix is exact: even a shift of 1e-30 counts as a difference.
  EXPECT_FALSE(SVGMatrix(1, 0, 0, 1, 0, 1e-30f).isUnitMatirx());
}

TEST(SVGMatrix, OperationsMultiplyOnTheRight) {
  // The determinant is 2 * 2 - 4 * 1 = 0. A matrix without an inverse yields the unit matrix, not
  // an error.
  const SVGMatrix singular = SVGMatrix(2, 4, 1, 2, 0, 0).inverse();
  EXPECT_TRUE(singular.isUnitMatirx());
  const SVGMatrix back = SVGMatrix(1, 0, 0, 1, 5, 7).inverse();
  EXPECT_FLOAT_EQ(back.getE(), -5);
  EXPECT_FLOAT_EQ(back.getF(), -7);
  // A vector along either axis gives the unit matrix, without the scale and shift of the receiver.
  EXPECT_TRUE(SVGMatrix(3, 0, 0, 3, 1, 1).rotateFromVector(1, 0).isUnitMatirx());
  EXPECT_TRUE(SVGMatrix(3, 0, 0, 3, 1, 1).rotateFromVector(0, 1).isUnitMatirx());
  const SVGMatrix r45 = SVGMatrix(2, 0, 0, 2, 0, 0).rotateFromVector(1, 1);
  EXPECT_NEAR(r45.getA(), 2 * std::cos(3.14159265 / 4), 1e-5);
  EXPECT_NEAR(r45.getB(), 2 * std::sin(3.14159265 / 4), 1e-5);
  // The shift happens in the scaled coordinates, so 10 becomes 20.
  EXPECT_FLOAT_EQ(SVGMatrix(2, 0, 0, 2, 0, 0).translate(10, 0).getE(), 20);
  // The receiver's transformation applies after the new one, as in SVG.
  const SVGMatrix m = SVGMatrix(1, 0, 0, 1, 10, 0).scaleNonUniform(2, 3);
  EXPECT_FLOAT_EQ(m.getA(), 2);
  EXPECT_FLOAT_EQ(m.getD(), 3);
  EXPECT_FLOAT_EQ(m.getE(), 10);
  // The angle is in degrees: the tangent of 45 degrees is 1.
  const SVGMatrix sk = SVGMatrix().skewX(45);
  EXPECT_NEAR(sk.getC(), 1, 1e-6);
}

TEST(SVGGradientCell, LinearCellOrdersItsEnds) {
  const QXColor red(255, 0, 0), blue(0, 0, 255);
  const QXLengthRect box(0.f, 0.f, 10.f, 10.f);
  auto P = [](float x, float y) { return QXLengthPoint(QXLength(x), QXLength(y)); };
  // This cell runs upwards, from y = 10 to y = 0, and gets its ends exchanged. Colour, extension
  // flag and opacity must move with the points, so the start takes blue, true and 0.75.
  SVGLinearGradientCell up(box, P(0, 10), P(0, 0), red, blue, false, true, 0.25f, 0.75f);
  EXPECT_FLOAT_EQ(up.getStartPoint().y, 0);
  EXPECT_EQ(up.getStartColor(), blue);
  EXPECT_TRUE(up.isStartExt());
  EXPECT_FLOAT_EQ(up.getStartOpacity(), 0.75f);
  struct DirCase {
    float sx, sy, ex, ey;
    int direction;
    bool swapped;
  };
  // Both of the first two cases run leftwards, but only the level one is exchanged; the diagonal
  // from 10, 0 to 0, 5 keeps its ends.
  const DirCase dirs[] = {{10, 5, 0, 5, 66, true}, {10, 0, 0, 5, 65, false}, {0, 5, 10, 5, 18, false},
                          {0, 0, 10, 10, 17, false}};
  for (const DirCase& d : dirs) {
    SCOPED_TRACE(d.direction);
    EXPECT_EQ(SVGLinearGradientCell::getDirection(P(d.sx, d.sy), P(d.ex, d.ey)), d.direction);
    SVGLinearGradientCell cell(box, P(d.sx, d.sy), P(d.ex, d.ey), red, blue, false, false, 1, 1);
    EXPECT_EQ(cell.getStartColor() == blue, d.swapped);
  }
  EXPECT_TRUE(SVGLinearGradientCell(box, P(0, 5), P(10, 5), red, blue, false, false, 1, 1).isHorizontal());
  EXPECT_FALSE(SVGLinearGradientCell(box, P(0, 0), P(10, 10), red, blue, false, false, 1, 1).isHorizontal());
}

TEST(SVGGradientCell, BaseAssignmentCopiesTheRectangleOnly) {
  SVGGradientCell a(QXLengthRect(1.f, 2.f, 3.f, 4.f), QXColor(255, 0, 0), QXColor(0, 255, 0), true, false, 0.5f, 1);
  SVGGradientCell b(QXLengthRect(0.f, 0.f, 0.f, 0.f), QXColor(0, 0, 255), QXColor(0, 0, 0), false, true, 1, 1);
  // Only the rectangle is taken over. The target keeps its own colours and extension flags, so
  // this assignment does not make two cells equal.
  b = a;
  EXPECT_EQ(b.getRect(), a.getRect());
  EXPECT_EQ(b.getStartColor(), QXColor(0, 0, 255));
  EXPECT_TRUE(b.isEndExt());
  SVGRadialGradientCell r1(a.getRect(), QXLengthPoint(), QXLength(1.f), QXLengthPoint(), QXLength(5.f),
                           QXColor(0), QXColor(0), false, false, 1, 1);
  SVGRadialGradientCell r2(a.getRect(), QXLengthPoint(), QXLength(1.f), QXLengthPoint(), QXLength(7.f),
                           QXColor(0), QXColor(0), false, false, 1, 1);
  // The two cells differ only in their second length, 5 against 7, so that value alone must decide
  // the order.
  EXPECT_TRUE(r1 < r2);
  EXPECT_FALSE(r2 < r1);
}

}  // namespace matrix_test
