// What the creator writes for each drawing call, read back from the document.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "corelib/qxxml.h"
#include "svgout/svg_creator.h"

namespace document_test {

using namespace SVGCreatorNS;

// One open root document with one page; finish() gives the text written.
struct Doc {
  // These three come before the creator because it holds pointers to them: members are destroyed
  // in reverse order, so the creator goes first.
  SVGConfig config;
  SVGPageUri pages;
  std::ostringstream out;
  std::unique_ptr<SVGCreator> c;

  // Passing false leaves the creator without a root document, which the test for appending without
  // a tree needs.
  explicit Doc(bool open = true) {
    config.setMultiplePage(true);
    c = std::make_unique<SVGCreator>(&config, &pages);
    if (!open) return;
    c->initRootSvg(&out);
    c->setCanvasSize(QXLength(200.0f), QXLength(100.0f));
    c->startPage(1, QXLengthRect(QXLength(0.0f), QXLength(0.0f), QXLength(200.0f), QXLength(100.0f)));
  }
  // The page, the root and the creator are closed from the inside out, and the text is read after
  // that. Call it once, as the last step with the document.
  std::string finish() {
    c->endPage();
    c->finishRootSvg();
    c->finish();
    return out.str();
  }
  // y, width and height are fixed and x is the caller's, so a test can find one particular
  // rectangle in the output by its x alone.
  void rect(float x = 1, int paint = PAINT_FILL) {
    c->drawRect(QXLength(x), QXLength(2.0f), QXLength(3.0f), QXLength(4.0f), QXLength(0.0f), QXLength(0.0f),
                static_cast<PAINTMODE>(paint));
  }
};

int count(const std::string& s, const std::string& what) {
  int n = 0;
  // The search moves on by one character, so overlapping matches count separately: "aa" occurs
  // twice in "aaa".
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

bool has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

// The start tag of the first element with that name.
std::string tag(const std::string& s, const std::string& name) {
  // The space after the name keeps longer element names from matching. It also means that an
  // element without attributes is not found and gives an empty result.
  const size_t at = s.find("<" + name + " ");
  if (at == std::string::npos) return std::string();
  return s.substr(at, s.find('>', at) - at + 1);
}

TEST(Document, RootCarriesTheDefaults) {
  Doc r;
  const std::string svg = r.finish();
  const std::string root = tag(svg, "svg");
  for (const char* a : {"xmlns=\"http://www.w3.org/2000/svg\"", "xmlns:xlink=\"http://www.w3.org/1999/xlink\"",
                        "xml:space=\"preserve\"", "version=\"1.1\"", "fill=\"black\"", "fill-rule=\"evenodd\"",
                        "width=\"200pt\"", "viewBox=\"0 0 200 100\""})
    EXPECT_TRUE(has(root, a)) << a << " in " << root;
  EXPECT_FALSE(has(root, "baseProfile"));
  // The page number given to startPage() becomes the id p1, which an internal link such as #p1 can
  // then point to.
  EXPECT_TRUE(has(svg, "<view viewBox=\"0 0 200 100\" id=\"p1\"/>")) << svg;
}

TEST(Document, CanvasSizeInAUnit) {
  Doc r;
  // The size is given in points and the unit affects just the written width: 72 points become 1in
  // while the viewBox stays at 72 by 36.
  r.c->setCanvasSize(QXLength(72.0f), QXLength(36.0f), QXCommonNS::QXUnitIn);
  std::string root = tag(r.finish(), "svg");
  EXPECT_TRUE(has(root, "width=\"1in\"")) << root;
  EXPECT_TRUE(has(root, "viewBox=\"0 0 72 36\"")) << root;
  Doc t;
  t.c->setCanvasSize(QXLength(20.0f), QXLength(10.0f), QXCommonNS::QXUnitTwip);
  root = tag(t.finish(), "svg");
  // There are 20 twips to a point, so 20 points become 400, written without a unit because SVG has
  // none for twips.
  EXPECT_TRUE(has(root, "width=\"400\"")) << root;
}

TEST(Document, ShapesStateOnlyWhatDiffers) {
  Doc r;
  // Black equals the fill on the root, so the first rectangle carries no fill attribute, whereas
  // nonzero differs from the root's evenodd and is written.
  r.c->setFillColorName(u"black");
  r.rect(1);
  r.c->setFillRule(FILLRULE_NONZERO);
  r.rect(5);
  r.c->setStrokeColor(QXColor(255, 0, 0));
  r.rect(9, PAINT_STROKE);
  // One radius above zero is enough for both to be written, the zero included. The other
  // rectangles have two zero radii and no rx, hence the count of 1 below.
  r.c->drawRect(QXLength(0.0f), QXLength(0.0f), QXLength(3.0f), QXLength(4.0f), QXLength(0.0f), QXLength(2.0f), PAINT_FILL);
  float pts[] = {1, 2, 3.5f, 4};
  // The count is the number of floats, not of points: four values make the two points 1,2 and
  // 3.5,4.
  r.c->drawPolyline(pts, 4, PAINT_STROKE);
  const std::string svg = r.finish();
  EXPECT_TRUE(has(svg, "<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\"/>")) << svg;
  EXPECT_TRUE(has(svg, "<rect x=\"5\" y=\"2\" width=\"3\" height=\"4\" fill-rule=\"nonzero\"/>")) << svg;
  EXPECT_TRUE(has(svg, "<rect x=\"9\" y=\"2\" width=\"3\" height=\"4\" stroke=\"red\" fill=\"none\"")) << svg;
  EXPECT_TRUE(has(svg, "rx=\"0\" ry=\"2\"")) << svg;
  EXPECT_EQ(count(svg, " rx="), 1);
  EXPECT_TRUE(has(svg, "points=\"1,2 3.5,4 \"")) << svg;
}

TEST(Document, GroupsFollowTheDrawingKind) {
  Doc r;
  r.c->setFillColor(QXColor(255, 0, 0));
  r.rect(1);
  r.c->setFillColor(QXColor(0, 0, 255));
  r.rect(5);
  // Paint belongs to the shape, so a new fill colour does not open another group.
  EXPECT_EQ(count(r.finish(), "<g"), 1);
  Doc t;
  t.rect(1);
  t.c->drawText(u"x", QXLength(1.0f), QXLength(1.0f), PAINT_FILL, nullptr, false, true);
  t.rect(5);
  // A text between two shapes splits them: one group for the first shape, one for the text and one
  // for the second shape.
  EXPECT_EQ(count(t.finish(), "<g"), 3);
  Doc f;
  SVGFont a, b;
  a.setFontName(u"DejaVu Sans");
  b.setFontName(u"DejaVu Sans");
  b.setFontVariant(SVGFont::VARIANT_SMALL_CAPS);
  f.c->setFont(&a);
  f.c->drawText(u"x", QXLength(1.0f), QXLength(1.0f), PAINT_FILL, nullptr, false, true);
  f.c->setFont(&b);
  f.c->drawText(u"y", QXLength(1.0f), QXLength(9.0f), PAINT_FILL, nullptr, false, true);
  b.setEmbedAttribute(true, false);
  f.c->setFont(&b);
  f.c->drawText(u"z", QXLength(1.0f), QXLength(19.0f), PAINT_FILL, nullptr, false, true);
  // The variant alone keeps the group; the embedding flag starts a new one (z's glyph is no group).
  const std::string svg = f.finish();
  // Both spellings of the group tag are counted, because a bare "<g" would also match "<glyph".
  EXPECT_EQ(count(svg, "<g>") + count(svg, "<g "), 3);
}

TEST(Document, TextCoordinates) {
  struct Case {
    std::vector<float> xs;
    const char* x;
  };
  // Equal positions shrink to one value, zeros are left out because 0 is the SVG default, and
  // fractions lose their leading zero. The first case passes three x values for two characters,
  // which changes nothing.
  const Case cases[] = {{{10, 10, 10}, " x=\"10\""}, {{0, 0}, ""}, {{0.5f, 1.25f}, " x=\".5 1.25\""}};
  for (const Case& k : cases) {
    Doc r;
    std::vector<QXLength> xs(k.xs.begin(), k.xs.end());
    r.c->drawText(u"ab", xs, {QXLength(3.0f)}, {}, PAINT_FILL, nullptr, false, true);
    r.c->drawText(u"", QXLength(1.0f), QXLength(1.0f), PAINT_FILL, nullptr, false, true);
    const std::string svg = r.finish();
    // No fill colour has been set in this document, so the text states fill none against the black
    // of the root.
    EXPECT_TRUE(has(svg, std::string("<text") + k.x + " y=\"3\" fill=\"none\">ab</text>")) << svg;
    EXPECT_EQ(count(svg, "<text"), 1);
  }
}

TEST(Document, PathData) {
  Doc r;
  auto P = [](float x, float y) { return QXLengthPoint(QXLength(x), QXLength(y)); };
  r.c->startPathData();
  r.c->setPathMoveTo(P(10, 20));
  r.c->setPathLineTo(P(15, 20));
  r.c->setPathLineTo(P(15, 25));
  r.c->setPathClosepath();
  // Closing the path returns the current point to 10,20, so this move to 30,30 comes out as 20,10.
  // The curve is relative to 30,30: the control point 35,40 becomes 5,10 and the end 40,30 becomes
  // 10,0.
  r.c->setPathMoveTo(P(30, 30));
  r.c->setPathQuadraticBezierCurveTo(P(35, 40), P(40, 30));
  r.c->setPathLineTo(P(45, 31));
  r.c->endPathData(PAINT_FILL);
  r.c->startPathData();
  // Without a move there is no current point to be relative to, so both lines keep absolute
  // coordinates.
  r.c->setPathLineTo(P(1, 2));
  r.c->setPathLineTo(P(3, 4));
  r.c->endPathData(PAINT_FILL);
  // Commands outside a path are lost; an empty path writes nothing.
  r.c->setPathLineTo(P(7, 7));
  r.c->endPathData(PAINT_FILL);
  r.c->startPathData();
  r.c->endPathData(PAINT_FILL);
  const std::string svg = r.finish();
  EXPECT_TRUE(has(svg, "d=\"M10,20h5v5zm20,10q5,10 10,0l5,1\"")) << svg;
  EXPECT_TRUE(has(svg, "d=\"L1,2L3,4\"")) << svg;
  EXPECT_EQ(count(svg, "<path"), 2);
}

TEST(Document, PathNumbers) {
  struct Case {
    float value;
    const char* text;
  };
  // Close to zero the value collapses to a plain 0, without a minus sign for -0.002. Elsewhere the
  // text is as short as it can be: 2.1004 loses its last digit, while 1.005 keeps all three
  // decimals.
  const Case cases[] = {{0.001f, "0"}, {12.5f, "12.5"}, {0.25f, ".25"}, {-0.5f, "-.5"}, {3.0f, "3"},
                        {1.005f, "1.005"}, {2.1004f, "2.1"}, {-0.002f, "0"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    Doc r;
    r.c->startPathData();
    r.c->setPathMoveTo(QXLengthPoint(QXLength(k.value), QXLength(1.0f)));
    r.c->endPathData(PAINT_FILL);
    EXPECT_TRUE(has(r.finish(), std::string("d=\"M") + k.text + ",1\""));
  }
}

TEST(Document, PathRefusesNonFiniteAndClampsHugeValues) {
  Doc r;
  const float nan = std::nanf(""), inf = INFINITY;
  auto P = [](float x, float y) { return QXLengthPoint(QXLength(x), QXLength(y)); };
  r.c->startPathData();
  r.c->setPathMoveTo(P(1, 1));
  // A command with a value that is not finite is dropped whole, and the current point stays at
  // 1,1.
  r.c->setPathLineTo(P(nan, 2));
  r.c->setPathLineTo(P(inf, 2));
  // One infinite control point is enough to lose the entire curve.
  r.c->setPathCubicBezierCurveTo(P(1, 1), P(-inf, 1), P(2, 2));
  // Finite values are held to a billion either way, so the step from one limit to the other is
  // -2000000000.
  r.c->setPathLineTo(P(1e38f, 1));
  r.c->setPathLineTo(P(-1e38f, 1));
  r.c->endPathData(PAINT_STROKE);
  const std::string svg = r.finish();
  EXPECT_TRUE(has(svg, "d=\"M1,1h1000000000h-2000000000\"")) << svg;
}

TEST(Document, TransformTexts) {
  const float c30 = std::cos(30 * 3.14159265f / 180), s30 = std::sin(30 * 3.14159265f / 180);
  struct Case {
    SVGMatrix m;
    const char* text;  // empty: no transform attribute
  };
  // The shortest fitting form is expected, and the full matrix just where scale, rotation or skew
  // alone do not describe it. An even scale still names both factors. Unlike path numbers, these
  // keep the zero in 0.2.
  const Case cases[] = {
      {SVGMatrix(), ""},
      {SVGMatrix(1, 0, 0, 1, 10, 0), "translate(10,0)"},
      {SVGMatrix(2, 0, 0, 3, 0, 0), "scale(2,3)"},
      {SVGMatrix(2, 0, 0, 2, 0, 0), "scale(2,2)"},
      {SVGMatrix(c30, s30, -s30, c30, 0, 0), "rotate(30"},
      {SVGMatrix(c30, -s30, s30, c30, 0, 0), "rotate(-30"},
      {SVGMatrix(1, 0, 0.5f, 1, 0, 0), "skewX(26.56"},
      {SVGMatrix(1, 0.2f, 0.5f, 1, 3, 4), "matrix(1,0.2,0.5,1,3,4)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    Doc r;
    r.c->setTransMatrix(k.m);
    r.rect();
    const std::string rect = tag(r.finish(), "rect");
    if (*k.text)
      EXPECT_TRUE(has(rect, std::string("transform=\"") + k.text)) << rect;
    else
      EXPECT_FALSE(has(rect, "transform")) << rect;
  }
}

TEST(Document, StrokeAttributes) {
  Doc r;
  r.c->setStrokeColor(QXColor(0, 0, 0));
  // A zero width is written as a tiny positive one, since SVG does not paint a stroke of width 0.
  r.c->setStrokeWidth(QXLength(0.0f));
  const QXLength dash[] = {QXLength(5.0f)};
  // A single dash length is doubled into a dash and a gap of 5 each.
  r.c->setDashLine(dash, 1, QXLength(0.0f));
  r.c->setLineCap(LINECAP_ROUND);
  r.rect(1, PAINT_STROKE);
  const std::string g = tag(r.finish(), "rect");
  EXPECT_TRUE(has(g, "stroke-width=\"0.00001\"")) << g;
  EXPECT_TRUE(has(g, "stroke-dasharray=\"5,5\"")) << g;
  EXPECT_TRUE(has(g, "stroke-linecap=\"round\"")) << g;
  Doc n;
  // A width is set and a stroke is requested, but without a stroke colour there is nothing to
  // paint, so the width is not written.
  n.c->setStrokeWidth(QXLength(3.0f));
  n.rect(1, PAINT_STROKE);
  EXPECT_FALSE(has(n.finish(), "stroke-width"));
}

TEST(Document, OpacityIsClamped) {
  Doc r;
  // 1.5 is cut to 1, which is the SVG default and is left out; -0.25 is raised to 0 and has to be
  // written.
  r.c->setOpacity(1.5f, OPACITY_GROUP);
  r.c->setOpacity(-0.25f, OPACITY_FILL);
  r.rect();
  const std::string g = tag(r.finish(), "rect");
  EXPECT_TRUE(has(g, "fill-opacity=\"0\"")) << g;
  // The space before the name matters, because without it fill-opacity would match as well.
  EXPECT_FALSE(has(g, " opacity=")) << g;
}

TEST(Document, PushAndPopRestoreTheState) {
  Doc r;
  r.c->setFillColor(QXColor(255, 0, 0));
  r.c->setStrokeColor(QXColor(0, 0, 255));
  r.c->setStrokeWidth(QXLength(2.0f));
  r.c->setTransMatrix(SVGMatrix(1, 0, 0, 1, 5, 5));
  r.rect(1, PAINT_FILL_STROKE);
  r.c->pushState();
  // Between push and pop each property set before is changed and a few more are added, and the
  // circle makes sure the new values were really used for drawing.
  r.c->setFillColor(QXColor(0, 255, 0));
  r.c->setStrokeColorName(u"none");
  r.c->setStrokeWidth(QXLength(7.0f));
  r.c->setLineJoin(LINEJOIN_BEVEL);
  r.c->setOpacity(0.5f, OPACITY_GROUP);
  r.c->setTransMatrix(SVGMatrix(3, 0, 0, 3, 0, 0));
  r.c->setScale(4);
  r.c->drawCircle(QXLength(1.0f), QXLength(1.0f), QXLength(1.0f), PAINT_FILL);
  r.c->popState();
  r.rect(20, PAINT_FILL_STROKE);
  const std::string svg = r.finish();
  // After the pop the rectangle reads as before the push: same paint, same attributes, same place.
  const size_t second = svg.find("<rect x=\"20\"");
  ASSERT_NE(second, std::string::npos) << svg;
  // The compared piece stops before the closing bracket, hence the slash at the end of the
  // expected text. Being an exact match, it also rules out leftovers such as an opacity attribute.
  EXPECT_EQ(svg.substr(second, svg.find('>', second) - second),
            std::string("<rect x=\"20\" y=\"2\" width=\"3\" height=\"4\" stroke=\"blue\" fill=\"red\"/"));
  // Searching backwards finds the nearest group start before the rectangle, where the transform
  // and stroke width are written instead of on the shape.
  const size_t groupOfSecond = svg.rfind("<g", second);
  EXPECT_EQ(svg.substr(groupOfSecond, svg.find('>', groupOfSecond) - groupOfSecond + 1),
            "<g transform=\"translate(5,5)\" stroke-width=\"2\">") << svg;
}

TEST(Document, DefinitionBlocksStartFromDefaults) {
  Doc r;
  r.c->setFillColor(QXColor(255, 0, 0));
  // The first rectangle has its x sides swapped, 10 before 0, yet the pattern comes out as 0 0 10
  // 5: the sides are put in order before use.
  const UnicodeString pattern = r.c->startPattern(QXLengthRect(QXLength(10.0f), QXLength(0.0f), QXLength(0.0f), QXLength(5.0f)),
                                                  QXLengthRect(QXLength(0.0f), QXLength(0.0f), QXLength(10.0f), QXLength(5.0f)),
                                                  SVGMatrix(), UNITS_USER_SPACE, UNITS_USER_SPACE);
  r.rect(1);
  r.c->endPattern();
  r.rect(7);
  const std::string svg = r.finish();
  EXPECT_EQ(pattern, u"t0");
  EXPECT_TRUE(has(svg, "<pattern id=\"t0\" patternUnits=\"userSpaceOnUse\" viewBox=\"0 0 10 5\" x=\"0\" y=\"0\" width=\"10\" height=\"5\">")) << svg;
  // The red fill set before the pattern does not reach its content, but applies again to the
  // rectangle drawn after it.
  EXPECT_TRUE(has(svg, "<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\" fill=\"none\"/>")) << svg;
  EXPECT_TRUE(has(svg, "<rect x=\"7\" y=\"2\" width=\"3\" height=\"4\" fill=\"red\"/>")) << svg;
}

TEST(Document, DefinitionIdsAndPlaces) {
  Doc r;
  // Ids consist of a letter for the kind of definition and a count of its own, so the clip paths
  // become c0 and c1 while the gradients start again at g0.
  r.c->startClipDef(UNITS_OBJECT_BBOX);
  r.c->doClip();  // inside the definition: nothing
  r.rect(1);
  r.c->setInternalView(u"v", 0, 0, 1, 1);  // no view inside a clip path
  r.c->endClipDef();
  r.c->startClipRect(UNITS_USER_SPACE);
  r.c->endClipDef();
  const UnicodeString g0 = r.c->startLinearGradient(QXLength(0.0f), QXLength(0.0f), QXLength(1.0f), QXLength(0.0f), SVGMatrix(), UNITS_OBJECT_BBOX, SPREAD_PAD);
  r.rect(99);  // not a stop: no trace
  r.c->setStopColor(QXColor(255, 0, 0), 0, 1);
  r.c->endGradiant();
  // Five different numbers make a mix-up of the centre, radius and focus arguments visible in the
  // output.
  const UnicodeString g1 = r.c->startRadialGradient(QXLength(1.0f), QXLength(2.0f), QXLength(3.0f), QXLength(4.0f), QXLength(5.0f), SVGMatrix(2, 0, 0, 2, 0, 0), UNITS_USER_SPACE, SPREAD_REPEAT);
  r.c->endGradiant();
  const UnicodeString i0 = r.c->startMask(QXLength(0.0f), QXLength(0.0f), QXLength(9.0f), QXLength(9.0f), UNITS_USER_SPACE, UNITS_OBJECT_BBOX);
  r.c->endMask();
  // Two nested states put the drawing position deep in the tree, to show that the link still lands
  // directly under the root.
  r.c->pushState();
  r.c->pushState();
  r.c->startLink(u"#v", QXName("replace"));
  r.rect(50);
  r.c->endLink();
  r.c->popState();
  r.c->popState();
  const std::string svg = r.finish();
  EXPECT_EQ(g0, u"g0");
  EXPECT_EQ(g1, u"g1");
  EXPECT_EQ(i0, u"i0");
  EXPECT_TRUE(has(svg, "<clipPath id=\"c0\" clipPathUnits=\"userSpaceOnUse\"") ||
              has(svg, "<clipPath id=\"c0\">")) << svg;
  EXPECT_TRUE(has(svg, "<clipPath id=\"c1\"")) << svg;
  // Clip content gets its clip-rule on the shape itself, next to the fill.
  EXPECT_TRUE(has(svg, "<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\" fill=\"none\" clip-rule=\"evenodd\"/>")) << svg;
  EXPECT_FALSE(has(svg, "id=\"v\"")) << svg;
  EXPECT_TRUE(has(svg, "<linearGradient id=\"g0\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"><stop stop-color=\"red\" offset=\"0\" stop-opacity=\"1\"/></linearGradient>")) << svg;
  EXPECT_FALSE(has(svg, "x=\"99\""));
  EXPECT_TRUE(has(svg, "<radialGradient id=\"g1\" gradientUnits=\"userSpaceOnUse\" spreadMethod=\"repeat\" gradientTransform=\"scale(2,2)\" cx=\"1\" cy=\"2\" r=\"3\" fx=\"4\" fy=\"5\"/>")) << svg;
  EXPECT_TRUE(has(svg, "<mask id=\"i0\" maskUnits=\"userSpaceOnUse\" maskContentUnits=\"objectBoundingBox\"")) << svg;
  // The link is a child of the root, with its content inside; the defs lead the root.
  EXPECT_TRUE(has(svg, "<defs><clipPath")) << svg;
  EXPECT_TRUE(has(svg, "</g><a xlink:href=\"#v\"")) << svg;
  EXPECT_TRUE(has(svg, "><g><rect x=\"50\"")) << svg;
  EXPECT_FALSE(has(svg, "target="));
}

TEST(Document, TransformsSetAroundLinksAndClipsStay) {
  Doc r;
  r.c->pushState();
  r.c->startClipDef(UNITS_USER_SPACE);
  r.rect(1);
  r.c->endClipDef();
  r.c->setTransMatrix(SVGMatrix(1, 0, 0, 1, 7, 0));
  r.c->doClip();
  r.rect(2);
  r.c->popState();
  r.c->startLink(u"#p1", QXName());
  // Set inside the link, and unlike popState() the end of a link does not take it back.
  r.c->setTransMatrix(SVGMatrix(1, 0, 0, 1, 0, 9));
  r.rect(3);
  r.c->endLink();
  r.rect(4);
  r.rect(5);
  const std::string svg = r.finish();
  // The clip group carries the translation given just before it.
  EXPECT_TRUE(has(svg, "<g transform=\"translate(7,0)\" clip-path=\"url(#c0)\">")) << svg;
  // What the link's content set goes on after it, for every later group.
  const size_t after = svg.find("</a>");
  ASSERT_NE(after, std::string::npos);
  EXPECT_TRUE(has(svg.substr(after), "<g transform=\"translate(0,9)\"><rect x=\"4\"")) << svg;
}

TEST(Document, LinkValues) {
  Doc r;
  QXValue external;
  external.setNamedItem(QXName(QXCommonNS::QXN_external_destination), QXValue(UnicodeString(u"http://example.com/a")));
  // Asking for a new window yields two attributes, xlink:show and target, while the internal link
  // below has no such entry and gets neither.
  external.setNamedItem(QXName(QXCommonNS::QXN_show_destination), QXValue(QXName(QXCommonNS::QXN_new)));
  r.c->startLink(external);
  r.rect();
  r.c->endLink();
  QXValue named, internal;
  internal.setNamedItem(QXName(QXCommonNS::QXN_nameddest), QXValue(UnicodeString(u"chap1")));
  // The name sits one level down, in a value inside the value, and is written with a # in front as
  // a reference within the document.
  named.setNamedItem(QXName(QXCommonNS::QXN_internal_destination), internal);
  r.c->startLink(named);
  r.rect();
  r.c->endLink();
  const std::string svg = r.finish();
  EXPECT_TRUE(has(svg, "<a xlink:href=\"http://example.com/a\" xlink:show=\"new\" target=\"_blank\">")) << svg;
  EXPECT_TRUE(has(svg, "<a xlink:href=\"#chap1\">")) << svg;
}

TEST(Document, UnbalancedPopsAndAppendsWithoutTree) {
  struct Case {
    const char* name;
    std::function<void(SVGCreator&)> call;
    int code;
  };
  // A pop must find a saved state of its own kind: the second case has one on the stack, but
  // endMask() refuses a plain pushed state just as if the stack were empty.
  const Case cases[] = {
      {"pop without push", [](SVGCreator& c) { c.popState(); }, 16407},
      {"end of another kind", [](SVGCreator& c) { c.pushState(); c.endMask(); }, 16407},
      {"end without start", [](SVGCreator& c) { c.endClipDef(); }, 16407},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case gets a fresh document, as the exception leaves the previous one unfinished.
    Doc r;
    try {
      k.call(*r.c);
      // Reached just when the call did not throw; without it a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const QXError& e) {
      EXPECT_EQ(e.getErrorCode(), k.code);
      EXPECT_EQ(e.getRawMessage(), SVGCreator::getErrorMessage(k.code));
    }
  }
  Doc closed(false);
  try {
    closed.rect();
    ADD_FAILURE() << "no error";
  } catch (const QXError& e) {
    EXPECT_EQ(e.getErrorCode(), 16408);
    EXPECT_EQ(e.getRawMessage(), u"Append an element to a NULL tree.");
  }
}

TEST(Document, EmptyGroupsAndGosvgDefsAreRemoved) {
  Doc r;
  r.c->pushState();
  r.c->startClipDef(UNITS_USER_SPACE);
  r.c->endClipDef();
  r.c->doClip();  // an empty clip group
  r.c->popState();
  const std::string svg = r.finish();
  // Three spellings are checked, since an empty clip group could show up with a transform, with a
  // clip path or with no attributes.
  EXPECT_FALSE(has(svg, "<g transform") || has(svg, "<g clip-path") || has(svg, "<g/>")) << svg;
}

TEST(Creator, Messages) {
  EXPECT_EQ(SVGCreator::getErrorMessage(9999), u"SVGCreator error!");
  EXPECT_EQ(SVGCreator::getErrorMessage(16410), u"The svg output path doesn't exist.");
  // The path is set in brackets in the middle of the sentence; without one the brackets are gone
  // as well.
  EXPECT_EQ(SVGCreator::getErrorMessage(16410, u"/x/"), u"The svg output path (/x/) doesn't exist.");
  SVGConfig config;
  SVGPageUri pages;
  SVGCreator c(&config, &pages);
  EXPECT_EQ(c.getSingleFileMaxPagesError().getErrorCode(), 16426);
  EXPECT_EQ(c.getSingleFileMaxHeightError().getRawMessage(),
            u"The image size height exceeded the limitation of a specified maximum.");
}

}  // namespace document_test
