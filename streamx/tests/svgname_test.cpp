#include "streamx/svgname.h"
#include "streamx/streamx.h"

#include <gtest/gtest.h>

#include <string>

namespace svgname_test {

using QelCommon::SVGName;
using QelCommon::SVGNameEnum;
using QXCommonNS::QXName;
using QXCommonNS::QXValue;

namespace {

std::string text(const QXName& n) {
  std::string s;
  n.toString().toUTF8String(s);
  return s;
}

// The expected table in number order, from 1.
const char* const kNames[138] = {
    "a", "ascent", "baseProfile", "bevel", "bidi-override", "butt", "circle", "class", "clipPath",
    "clipPathUnits", "clip-path", "clip-rule", "color", "cx", "cy", "d", "defs", "desc", "descent",
    "direction", "display", "ellipse", "evenodd", "fill", "fill-opacity", "fill-rule", "font",
    "font-face", "font-family", "font-size", "font-stretch", "font-style", "font-variant",
    "font-weight", "fx", "fy", "g", "glyph", "gradientTransform", "gradientUnits", "height",
    "horiz-adv-x", "horiz-origin-x", "horiz-origin-y", "id", "image", "letter-spacing", "line",
    "line-through", "linearGradient", "marker", "markerHeight", "markerUnits", "markerWidth",
    "marker-end", "marker-mid", "marker-start", "mask", "maskContentUnits", "maskUnits",
    "missing-glyph", "miter", "new", "nonzero", "objectBoundingBox", "offset", "opacity", "orient",
    "orientation", "overline", "path", "pattern", "patternContentUnits", "patternTransform",
    "patternUnits", "points", "polygon", "polyline", "preserveAspectRatio", "r", "radialGradient",
    "rect", "refX", "refY", "replace", "requiredExtensions", "requiredFeatures", "rotate", "round",
    "rx", "ry", "show", "spreadMethod", "square", "stop", "stop-color", "stop-opacity", "stroke",
    "stroke-dasharray", "stroke-dashoffset", "stroke-linecap", "stroke-linejoin",
    "stroke-miterlimit", "stroke-opacity", "stroke-width", "style", "svg", "switch", "symbol",
    "systemLanguage", "text", "text-anchor", "text-decoration", "transform", "tref", "tspan",
    "underline", "unicode", "unicode-bidi", "units-per-em", "use", "userSpaceOnUse", "version",
    "vert-adv-y", "vert-origin-x", "vert-origin-y", "view", "viewBox", "visibility", "width",
    "word-spacing", "writing-mode", "x", "x1", "x2", "y", "y1", "y2",
};

TEST(SVGName, TableBothWays) {
  for (int i = 1; i <= 138; ++i) {
    const char* name = kNames[i - 1];
    SCOPED_TRACE(name);
    const auto e = static_cast<SVGNameEnum>(i);
    EXPECT_EQ(text(SVGName::toQLName(e)), name);
    EXPECT_EQ(static_cast<SVGNameEnum>(SVGName(QXName(name))), e);
    EXPECT_EQ(static_cast<SVGNameEnum>(SVGName(QXValue(name))), e);
    EXPECT_EQ(static_cast<SVGNameEnum>(SVGName(QXValue(QXName(name)))), e);
    EXPECT_EQ(static_cast<QXName>(SVGName(e)), QXName(name));
  }
}

TEST(SVGName, Lookups) {
  struct Case {
    const char* name;
    int number;
  };
  const Case kCases[] = {
      {"fill", 24}, {"a", 1}, {"y2", 138}, {"viewBox", 128}, {"viewbox", 0}, {"VIEWBOX", 0},
      {"clip-path", 11}, {"clipPath", 9}, {"stroke-width", 105}, {"fill ", 0}, {"", 0},
      {"svg", 107}, {"mask", 58}, {"xlink:href", 0}, {"border-top", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SVGName n{QXName(c.name)};
    EXPECT_EQ(static_cast<int>(static_cast<SVGNameEnum>(n)), c.number);
    EXPECT_EQ(n.isEmpty(), c.number == 0);
  }
  EXPECT_TRUE(SVGName(QXName()).isEmpty());
  EXPECT_TRUE(SVGName(QXValue()).isEmpty());
  EXPECT_TRUE(SVGName(QXValue(int32_t(24))).isEmpty());
}

TEST(SVGName, ValuesCompareByNumber) {
  SVGName fill(QelCommon::SVG_fill);
  EXPECT_EQ(static_cast<int>(QelCommon::SVG_fill), 24);
  EXPECT_EQ(static_cast<int>(QelCommon::SVG_viewBox), 128);
  EXPECT_TRUE(fill == QelCommon::SVG_fill);
  EXPECT_TRUE(fill != QelCommon::SVG_stroke);
  EXPECT_TRUE(fill == SVGName(QXName("fill")));
  EXPECT_TRUE(fill != SVGName());
  SVGName copy = fill;
  EXPECT_TRUE(copy == fill);
  EXPECT_TRUE(SVGName().isEmpty());
  EXPECT_TRUE(SVGName::toQLName(QelCommon::SVG_EMPTY).isEmpty());
}

TEST(SVGName, NumbersOutsideTableGiveEmptyName) {
  for (int n : {-1, 139, 1000, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(SVGName::toQLName(static_cast<SVGNameEnum>(n)).isEmpty());
  }
}

TEST(StreamxLibrary, Version) { EXPECT_EQ(QelCommon::getLibVersion(), 402); }

// Last in this file: cleanup empties the lookup map for the rest of the process.
TEST(StreamxLibrary, CleanupEmptiesLookupOnly) {
  ASSERT_EQ(static_cast<int>(static_cast<SVGNameEnum>(SVGName(QXName("fill")))), 24);
  QelCommon::cleanup();
  EXPECT_TRUE(SVGName(QXName("fill")).isEmpty());
  EXPECT_TRUE(SVGName(QXName("")).isEmpty());
  EXPECT_EQ(text(SVGName::toQLName(QelCommon::SVG_fill)), "fill");
  SVGName::cleanup();
  EXPECT_TRUE(SVGName(QXName("rect")).isEmpty());
}

}  // namespace

}  // namespace svgname_test
