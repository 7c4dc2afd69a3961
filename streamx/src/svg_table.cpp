#include "svg_table.h"

#include <map>

namespace QelCommon::svg_table {

namespace {

const char16_t* const kTexts[kCount + 1] = {
    u"",
    u"a", u"ascent", u"baseProfile", u"bevel", u"bidi-override", u"butt", u"circle", u"class",
    u"clipPath", u"clipPathUnits", u"clip-path", u"clip-rule", u"color", u"cx", u"cy", u"d",
    u"defs", u"desc", u"descent", u"direction", u"display", u"ellipse", u"evenodd", u"fill",
    u"fill-opacity", u"fill-rule", u"font", u"font-face", u"font-family", u"font-size",
    u"font-stretch", u"font-style", u"font-variant", u"font-weight", u"fx", u"fy", u"g", u"glyph",
    u"gradientTransform", u"gradientUnits", u"height", u"horiz-adv-x", u"horiz-origin-x",
    u"horiz-origin-y", u"id", u"image", u"letter-spacing", u"line", u"line-through",
    u"linearGradient", u"marker", u"markerHeight", u"markerUnits", u"markerWidth", u"marker-end",
    u"marker-mid", u"marker-start", u"mask", u"maskContentUnits", u"maskUnits", u"missing-glyph",
    u"miter", u"new", u"nonzero", u"objectBoundingBox", u"offset", u"opacity", u"orient",
    u"orientation", u"overline", u"path", u"pattern", u"patternContentUnits", u"patternTransform",
    u"patternUnits", u"points", u"polygon", u"polyline", u"preserveAspectRatio", u"r",
    u"radialGradient", u"rect", u"refX", u"refY", u"replace", u"requiredExtensions",
    u"requiredFeatures", u"rotate", u"round", u"rx", u"ry", u"show", u"spreadMethod", u"square",
    u"stop", u"stop-color", u"stop-opacity", u"stroke", u"stroke-dasharray", u"stroke-dashoffset",
    u"stroke-linecap", u"stroke-linejoin", u"stroke-miterlimit", u"stroke-opacity",
    u"stroke-width", u"style", u"svg", u"switch", u"symbol", u"systemLanguage", u"text",
    u"text-anchor", u"text-decoration", u"transform", u"tref", u"tspan", u"underline", u"unicode",
    u"unicode-bidi", u"units-per-em", u"use", u"userSpaceOnUse", u"version", u"vert-adv-y",
    u"vert-origin-x", u"vert-origin-y", u"view", u"viewBox", u"visibility", u"width",
    u"word-spacing", u"writing-mode", u"x", u"x1", u"x2", u"y", u"y1", u"y2",
};

// Built at the first call that needs them (a program holding the library but
// writing no SVG pays nothing at start) and freed when the library is unloaded.
struct Tables {
  icu::UnicodeString texts[kCount + 1];
  std::map<icu::UnicodeString, int32_t> reverse;

  Tables() {
    for (int32_t i = 0; i <= kCount; ++i) texts[i] = icu::UnicodeString(kTexts[i]);
    for (int32_t i = 0; i <= kCount; ++i) reverse.emplace(texts[i], i);
  }
};

Tables& tables() {
  static Tables t;
  return t;
}

}  // namespace

const icu::UnicodeString& text(int32_t name) {
  Tables& t = tables();
  return name >= 0 && name <= kCount ? t.texts[name] : t.texts[0];
}

int32_t lookup(const icu::UnicodeString& s) {
  const auto& m = tables().reverse;
  auto it = m.find(s);
  return it == m.end() ? 0 : it->second;
}

void clearLookup() { tables().reverse.clear(); }

}  // namespace QelCommon::svg_table
