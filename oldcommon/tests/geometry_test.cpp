// Orientations, writing modes, sides and side-specific property names, and the matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "oldcommon/qlwritingmode.h"
#include "oldcommon/transmatrix.h"
#include "unicode_print.h"

namespace geometry_test {

using namespace QelCommon;

// Builds a name from a literal, so that expected values are compared as names and not as raw text.
QLName n(const char16_t* t) { return QLName(UnicodeString(t)); }

TEST(Orientation, QuarterTurns) {
  // Halves round away from zero on the signed angle, before wrapping to 0..270. So 315 is 3.5
  // turns, rounds to 4 and wraps to 0, while -45 rounds to -90 and wraps to 270, although both
  // angles point the same way.
  const int cases[][2] = {{44, 0}, {45, 90}, {-45, 270}, {-46, 270}, {315, 0}, {-405, 270}, {-90, 270},
                          {135, 180}, {360, 0}};
  for (const auto& c : cases) EXPECT_EQ(int(QLOrientation(c[0])), c[1]) << c[0];
  // Adding to or negating such values can overflow an int. Only a valid quarter turn is required
  // here, not a particular one.
  for (int extreme : {INT32_MAX, INT32_MIN, INT32_MIN + 1}) {
    const int a = QLOrientation(extreme);
    EXPECT_TRUE(a >= 0 && a <= 270 && a % 90 == 0) << extreme;
  }
  EXPECT_TRUE(QLOrientation(-90).isPerpendicular());
  EXPECT_FALSE(QLOrientation(180).isPerpendicular());
  EXPECT_EQ(int(QLOrientation(QLValue(100))), 90);
  EXPECT_EQ(QLValue(QLOrientation(270)), QLValue(270));
}

TEST(WritingMode, NamesAndDirections) {
  // The position in this array is the mode's index, which the numeric constructors below rely on,
  // so the order must stay.
  const char16_t* names[8] = {u"lr-tb", u"rl-tb", u"tb-rl", u"bt-rl", u"lr-bt", u"rl-bt", u"tb-lr", u"bt-lr"};
  for (int i = 0; i < 8; ++i) {
    const QLWritingMode m{n(names[i])};
    EXPECT_EQ(m.getIndex(), i);
    EXPECT_EQ(m.getName(), n(names[i]));
    EXPECT_EQ(QLWritingMode(QLValue(n(names[i]))).getIndex(), i);
  }
  EXPECT_EQ(QLWritingMode(n(u"rl")).getIndex(), 1);
  EXPECT_EQ(QLWritingMode(n(u"tb")).getIndex(), 2);
  EXPECT_EQ(QLWritingMode(n(u"lr")).getIndex(), 0);
  // A second argument of ltr or rtl replaces the inline half of the name: tb-rl with rtl becomes
  // bt-rl. The short tb means index 2 when alone, but together with rtl it ends as lr-tb.
  EXPECT_EQ(QLWritingMode(n(u"rl-tb"), n(u"ltr")).getName(), n(u"lr-tb"));
  EXPECT_EQ(QLWritingMode(n(u"tb-rl"), n(u"rtl")).getName(), n(u"bt-rl"));
  EXPECT_EQ(QLWritingMode(n(u"tb"), n(u"rtl")).getName(), n(u"lr-tb"));
  // With two long direction names the block direction comes first and the inline direction second,
  // the reverse of their order in the mode's name: bottom-to-top, then right-to-left, gives rl-bt.
  EXPECT_EQ(QLWritingMode(n(u"bottom-to-top"), n(u"right-to-left")).getName(), n(u"rl-bt"));
  EXPECT_EQ(QLWritingMode(n(u"left-to-right"), n(u"bottom-to-top")).getName(), n(u"bt-lr"));
  const QLWritingMode tbrl(2);
  EXPECT_EQ(tbrl.getIPDirection(), n(u"top-to-bottom"));
  EXPECT_EQ(tbrl.getBPDirection(), n(u"right-to-left"));
  // The shift direction runs against the block direction: blocks advance right to left here, so a
  // shift goes left to right.
  EXPECT_EQ(tbrl.getShiftDirection(), n(u"left-to-right"));
  EXPECT_EQ(tbrl.getPagingDirection(), n(u"right-to-left"));
  EXPECT_TRUE(tbrl.isTTB() && tbrl.isVerticalText() && tbrl.isBPDirRtlOrBtt() && !tbrl.isBPDirLtrOrBtt());
  // An index outside 0..7 still reports the name lr-tb, yet isLTR is false, so the name alone does
  // not prove a valid mode.
  const QLWritingMode odd(9);
  EXPECT_EQ(odd.getName(), n(u"lr-tb"));
  EXPECT_FALSE(odd.isLTR());
  EXPECT_EQ(odd.getShiftDirection(), n(u"bottom-to-top"));
  // Left is odd in rl-tb and even in lr-tb. A word that is neither left nor right, such as inside,
  // comes back unchanged.
  EXPECT_EQ(QLWritingMode(1).leftRight2oddEven(n(u"left")), n(u"odd"));
  EXPECT_EQ(QLWritingMode(0).leftRight2oddEven(n(u"left")), n(u"even"));
  EXPECT_EQ(QLWritingMode(0).leftRight2oddEven(n(u"inside")), n(u"inside"));
  EXPECT_EQ(QLWritingMode(3).oddEven2leftRight(n(u"odd")), n(u"left"));
  EXPECT_EQ(QLWritingMode(6).oddEven2leftRight(n(u"odd")), n(u"right"));
  EXPECT_TRUE(QLWritingMode(0).isPerpendicularTo(QLWritingMode(2), QLOrientation(0)));
  // Modes 0 and 4 both run their lines horizontally, so they are parallel until a quarter turn is
  // added.
  EXPECT_FALSE(QLWritingMode(0).isPerpendicularTo(QLWritingMode(4), QLOrientation(0)));
  EXPECT_TRUE(QLWritingMode(0).isPerpendicularTo(QLWritingMode(4), QLOrientation(90)));
}

TEST(Side, SidesAndRotation) {
  // Positive angles turn counterclockwise: top goes to left at 90 and to right at 270. The
  // relative side start keeps its name at 90 and becomes end at 180.
  EXPECT_EQ(QLSide(n(u"top")).rotate(QLOrientation(90)).getName(), n(u"left"));
  EXPECT_EQ(QLSide(n(u"top")).rotate(QLOrientation(270)).getName(), n(u"right"));
  EXPECT_EQ(QLSide(n(u"start")).rotate(QLOrientation(90)).getName(), n(u"start"));
  EXPECT_EQ(QLSide(n(u"start")).rotate(QLOrientation(180)).getName(), n(u"end"));
  EXPECT_TRUE(QLSide(n(u"width")).rotate(QLOrientation(180)).getName().isEmpty());
  EXPECT_EQ(QLSide(n(u"width")).rotate(QLOrientation(90)).getName(), n(u"width"));
  // A dimension is not a side and has index -1, though its name survives a rotation by 90.
  EXPECT_EQ(QLSide(n(u"width")).getIndex(), -1);
  EXPECT_TRUE(QLSide(8).getName().isEmpty());
  EXPECT_EQ(QLSide(5).getName(), n(u"bottom"));
  EXPECT_TRUE(QLSide(n(u"left")).isHorizontal() && QLSide(n(u"left")).isAbsolute());
  EXPECT_TRUE(QLSide(n(u"end")).isInline() && QLSide(n(u"after")).isBlock());
  // An absolute side needs no mode and passes even with an invalid one; a relative side cannot be
  // resolved then and comes back empty.
  EXPECT_TRUE(QLSide(n(u"top")).toAbsolute(QLWritingMode(9)).getName() == n(u"top"));
  EXPECT_TRUE(QLSide(n(u"before")).toAbsolute(QLWritingMode(9)).getName().isEmpty());
  // The two tables of the writing modes, side by side.
  const char16_t* rel[4][8] = {{u"top", u"top", u"right", u"right", u"bottom", u"bottom", u"left", u"left"},
                               {u"bottom", u"bottom", u"left", u"left", u"top", u"top", u"right", u"right"},
                               {u"left", u"right", u"top", u"bottom", u"left", u"right", u"top", u"bottom"},
                               {u"right", u"left", u"bottom", u"top", u"right", u"left", u"bottom", u"top"}};
  // Rows are the relative sides before, after, start and end, and columns are the mode indexes.
  // Row 2, column 3 says that start in bt-rl is bottom. Each column holds four different sides,
  // which is what makes the way back through toRelative unique.
  for (int side = 0; side < 4; ++side) {
    for (int mode = 0; mode < 8; ++mode) {
      const QLSide abs = QLSide(side).toAbsolute(QLWritingMode(mode));
      EXPECT_EQ(abs.getName(), n(rel[side][mode])) << side << " " << mode;
      EXPECT_EQ(abs.toRelative(QLWritingMode(mode)).getIndex(), side);
    }
  }
}

TEST(Side, PropertyNames) {
  struct Case {
    const char16_t* name;
    const char16_t* mode;
    bool relative;
    const char16_t* want;
  } cases[] = {
      {u"border-left-color", u"rl-tb", true, u"border-end-color"},
      {u"border-left-color", u"tb-rl", true, u"border-after-color"},
      {u"padding-start", u"bt-rl", false, u"padding-bottom"},
      {u"space-end", u"tb-lr", false, u"margin-bottom"},
      {u"margin-top", u"lr-tb", true, u"space-before"},
      {u"space-before", u"lr-tb", false, u"margin-top"},
      {u"max-width", u"tb-rl", true, u"block-progression-dimension"},
      {u"height", u"lr-tb", true, u"block-progression-dimension"},
      {u"inline-progression-dimension", u"tb-rl", false, u"height"},
      {u"font-size", u"lr-tb", false, u""},
      {u"top-position", u"rl-bt", true, u""},
      {u"region-before", u"lr-tb", false, u""},
      {u"border-before-precedence", u"lr-tb", false, u""},
      {u"border-start-width", u"lr-tb", true, u"border-start-width"},
  };
  // The flag picks the direction of the conversion. For border-left-color in rl-tb, left stands in
  // the end row of column 1 above, giving border-end-color. Space and margin swap along with the
  // side, max-width loses its prefix, and a name already in the wanted form stays as it is.
  // Unsupported names give an empty result, even when they contain a side word, as region-before
  // does.
  for (const Case& c : cases) {
    const QLWritingMode mode{n(c.mode)};
    const QLName got = c.relative ? QLSide::toRelativeName(n(c.name), mode) : QLSide::toAbsoluteName(n(c.name), mode);
    EXPECT_EQ(got, n(c.want)) << UnicodeString(c.name) << " " << UnicodeString(c.mode);
  }
  EXPECT_EQ(QLSide::getSideFromName(n(u"margin-left")).getName(), n(u"left"));
  EXPECT_EQ(QLSide::removeSideFromName(n(u"space-after")), n(u"space"));
  EXPECT_EQ(QLSide::removeSideFromName(n(u"bottom-position")), n(u"position"));
  // A name without a side gives an empty result, not the name itself.
  EXPECT_TRUE(QLSide::removeSideFromName(n(u"width")).isEmpty());

  // Every absolute side-bearing name survives the trip to its relative form and back in every mode.
  int names = 0;
  for (const char16_t* base : {u"border-color", u"border-style", u"border-width", u"padding", u"margin"}) {
    // Indexes 4 to 7 are the absolute sides, as 0 to 3 are the relative ones.
    for (int side = 4; side < 8; ++side) {
      const QLName p = QLSide(side).concatName(n(base));
      ++names;
      for (int mode = 0; mode < 8; ++mode) {
        const QLWritingMode m(mode);
        EXPECT_EQ(QLSide::toAbsoluteName(QLSide::toRelativeName(p, m), m), p) << p.toString() << " " << mode;
      }
    }
  }
  // Only the plain dimensions can make the round trip: max-width turns into
  // block-progression-dimension, which has no trace of the prefix left to restore.
  for (const char16_t* dimension : {u"width", u"height"}) {
    for (int mode = 0; mode < 8; ++mode) {
      const QLWritingMode m(mode);
      EXPECT_EQ(QLSide::toAbsoluteName(QLSide::toRelativeName(n(dimension), m), m), n(dimension));
    }
  }
  // Five bases times four sides; the count shows that the loops really ran.
  EXPECT_EQ(names, 20);
}

// Compares exactly, in the order a to f, with 0 and -0 counting as equal. Pass six values: a
// shorter list checks only the first ones, and a longer one would read past the array.
bool same(const TransMatrix& m, std::initializer_list<float> want) {
  const float got[6] = {m.a(), m.b(), m.c(), m.d(), m.e(), m.f()};
  int i = 0;
  for (float w : want) {
    if (got[i++] != w) return false;
  }
  return true;
}

TEST(Matrix, MapComposeInvert) {
  const TransMatrix scale(2, 0, 0, 2, 10, 20);
  // The last two members are added after scaling: 2 * 3 + 10 = 16 and 2 * 4 + 20 = 28.
  const QLPointT<float> p = scale.translate(3, 4);
  EXPECT_EQ(p.x, 16);
  EXPECT_EQ(p.y, 28);
  EXPECT_EQ(TransMatrix().translate(QLPointT<float>{3, 4}).y, 4);
  // An inch counts as 72 units, so x is 2 * 72 + 10 = 154.
  const QLPointT<QLLength> l = scale.translate(QLLength(1, QLValueUnitIn), QLLength(5));
  EXPECT_EQ(float(l.x), 154);
  EXPECT_EQ(float(l.y), 30);
  // A NaN length is auto, and one auto coordinate makes both results auto.
  const QLPointT<QLLength> a = scale.translate(QLPointT<QLLength>{QLLength(1), QLLength(NAN)});
  EXPECT_TRUE(a.x.isAuto() && a.y.isAuto());

  TransMatrix t(1, 0, 0, 1, 10, 0);
  const TransMatrix s(2, 0, 0, 2, 0, 0);
  // The two operators compose in opposite order. t * s moves first and then scales, so the offset
  // becomes 10 * 2 = 20; t *= s scales first and the offset stays 10. Replacing one with the other
  // changes the result.
  EXPECT_TRUE(same(t * s, {2, 0, 0, 2, 20, 0}));
  t *= s;
  EXPECT_TRUE(same(t, {2, 0, 0, 2, 10, 0}));

  TransMatrix shift(1, 0, 0, 1, 10, 20);
  EXPECT_TRUE(shift.reverse());
  EXPECT_TRUE(same(shift, {1, 0, 0, 1, -10, -20}));
  // This maps (x, y) to (5 - y, x + 7), so the inverse maps (x, y) to (y - 7, 5 - x), which are
  // the values expected below.
  TransMatrix quarter(0, 1, -1, 0, 5, 7);
  const TransMatrix original = quarter;
  EXPECT_TRUE(quarter.reverse());
  EXPECT_TRUE(same(quarter, {0, -1, 1, 0, -7, 5}));
  EXPECT_TRUE((original * quarter).isUnitMatrix());
  // Each determinant is 0, for example 1 * 4 - 2 * 2. A failed reverse returns false and also
  // resets the matrix to the unit matrix, so a caller who needs the old values must keep a copy.
  for (TransMatrix singular : {TransMatrix(1, 2, 2, 4, 0, 0), TransMatrix(0, 0, 1, 1, 0, 0), TransMatrix(0, 0, 0, 0, 3, 4)}) {
    EXPECT_FALSE(singular.reverse());
    EXPECT_TRUE(singular.isUnitMatrix());
  }
  TransMatrix general(3, 1, -2, 5, 7, -11);
  const TransMatrix g0 = general;
  // Stops the test on failure, since the matrix would then have been reset and the mapping back
  // would mean nothing.
  ASSERT_TRUE(general.reverse());
  // The point goes to (16, -20.75) and back. The determinant is 17, so the inverse cannot be exact
  // in floats and the checks allow a small tolerance.
  const QLPointT<float> back = general.translate(g0.translate(1.5f, -2.25f));
  EXPECT_NEAR(back.x, 1.5f, 1e-5);
  EXPECT_NEAR(back.y, -2.25f, 1e-5);

  TransMatrix id;
  EXPECT_TRUE(id.isUnitMatrix());
  EXPECT_TRUE(id.reverse());
  EXPECT_TRUE(id.isUnitMatrix());
  // Negative zeros count as zeros, so products and inverses that yield them still compare as the
  // unit matrix.
  EXPECT_TRUE(TransMatrix(1, -0.0f, 0, 1, -0.0f, 0).isUnitMatrix());
  EXPECT_EQ(TransMatrix(1, 0, 0, 1, 0, 0), TransMatrix());
  // Equality has no tolerance: the next float above 1 already makes the matrices differ.
  EXPECT_NE(TransMatrix(1, 0, 0, std::nextafter(1.0f, 2.0f), 0, 0), TransMatrix());
  id.init();
  EXPECT_TRUE(id.isUnitMatrix());
}

}  // namespace geometry_test
