// The basic, tiny and mobile profiles: what each writes, drops or stands in for.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/qxxml.h"
#include "svg_dom.h"
#include "svgout/svg_creator.h"

namespace profiles_test {

using namespace SVGCreatorNS;
using QXCommonNS::QXDocument;
using QXCommonNS::QXElement;
using QXCommonNS::QXNode;
using QXCommonNS::QXPtr;
using svgdom::all;
using svgdom::attr;
using svgdom::hasAttr;

// Adds two short drawing calls to the shared stream document. The x of a rectangle is the one
// value a test can vary.
struct Doc : svgdom::StreamDoc {
  explicit Doc(SVGConfig::SVGTYPE type) : StreamDoc(type) {}
  void rect(float x = 1) {
    c->drawRect(QXLength(x), QXLength(2.0f), QXLength(3.0f), QXLength(4.0f), QXLength(0.0f), QXLength(0.0f),
                PAINT_FILL);
  }
  void circle() { c->drawCircle(QXLength(5.0f), QXLength(5.0f), QXLength(2.0f), PAINT_FILL); }
};



TEST(BasicProfile, ClampsACopyAndKeepsRectanglesInClips) {
  Doc d(SVGConfig::SVG_BASIC);
  // Three points as six floats; the count passed to drawPolygon is that of the floats. Two values
  // lie outside the range of the basic profile, one on each side.
  float points[] = {1, 2, 40000, -50000, 3, 4};
  d.c->drawPolygon(points, 6, PAINT_FILL);
  d.c->pushState();
  d.c->startClipDef(UNITS_USER_SPACE);
  d.rect();
  d.circle();
  d.c->endClipDef();
  d.c->doClip();
  // Drawn under the clip but outside its definition, so it must not be counted among the clip's
  // children.
  d.rect(9);
  d.c->popState();
  QXElement* root = d.finish();
  EXPECT_EQ(attr(root, "baseProfile"), "basic");
  ASSERT_EQ(all(root, "polygon").size(), 1u);
  EXPECT_EQ(attr(all(root, "polygon")[0], "points"), "1,2 32768,-32768 3,4 ");
  // The array belongs to the caller, so the limits of 32768 and -32768 may show in the output but
  // not here.
  EXPECT_EQ(points[2], 40000);
  EXPECT_EQ(points[3], -50000);
  std::vector<QXElement*> clips = all(root, "clipPath");
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(all(clips[0], "rect").size(), 1u);
  EXPECT_TRUE(all(clips[0], "circle").empty());
}

// The colour that stands in for a gradient is worked out from its stops: red and blue give 255 / 2
// = 127 for both channels, rounded down, and a single stop gives its own colour. An id that was
// never defined paints nothing.
TEST(TinyProfile, GradientsBecomeTheirMeanColour) {
  Doc d(SVGConfig::SVG_TINY);
  const UnicodeString id = d.c->startLinearGradient(QXLength(0.0f), QXLength(0.0f), QXLength(1.0f), QXLength(0.0f),
                                                    SVGMatrix(), UNITS_OBJECT_BBOX, SPREAD_PAD);
  // No gradient element is written, yet the id must not be empty: setFillColorId uses it to find
  // the colour that stands in.
  EXPECT_FALSE(id.isEmpty());
  d.c->setStopColor(QXColor(255, 0, 0), 0, 1);
  d.c->setStopColor(QXColor(0, 0, 255), 1, 1);
  d.c->endGradiant();
  const UnicodeString single = d.c->startRadialGradient(QXLength(0.0f), QXLength(0.0f), QXLength(1.0f),
                                                        QXLength(0.0f), QXLength(0.0f), SVGMatrix(),
                                                        UNITS_OBJECT_BBOX, SPREAD_PAD);
  d.c->setStopColor(QXColor(0, 128, 0), 0.5f, 1);
  d.c->endGradiant();
  d.c->setFillColorId(id);
  d.rect(1);
  d.c->setFillColorId(single);
  d.rect(5);
  d.c->setFillColorId(u"unknown");
  d.rect(9);
  QXElement* root = d.finish();
  EXPECT_EQ(attr(root, "baseProfile"), "tiny");
  EXPECT_TRUE(all(root, "linearGradient").empty());
  EXPECT_TRUE(all(root, "radialGradient").empty());
  EXPECT_TRUE(all(root, "stop").empty());
  std::vector<QXElement*> rects = all(root, "rect");
  ASSERT_EQ(rects.size(), 3u);
  std::string purple, green;
  // The expected text comes from the colour class itself, so the test does not depend on how a
  // colour is written.
  QXColor(127, 0, 127).toString(true).toUTF8String(purple);
  QXColor(0, 128, 0).toString(true).toUTF8String(green);
  // The fill may stand on a group and be inherited, so the search climbs to the nearest element
  // that has one. The check for an element skips the document node at the top.
  auto fillOf = [](QXElement* e) {
    for (QXNode* n = e; n; n = n->getParentNode())
      if (n->isElementNode() && hasAttr(n, "fill")) return attr(n, "fill");
    return std::string();
  };
  EXPECT_EQ(fillOf(rects[0]), purple);
  EXPECT_EQ(fillOf(rects[1]), green);
  EXPECT_EQ(fillOf(rects[2]), "none");
}

TEST(TinyProfile, TextPerPositionMasksPatternsAndViewsDropped) {
  Doc d(SVGConfig::SVG_TINY);
  SVGFont f;
  f.setFontAttribute(u"DejaVu Sans", QXLength(12.0f), 400, SVGFont::STYLE_NORMAL, u"", false);
  f.setFontStretch(static_cast<SVGFont::FONTSTRECH>(-3));
  d.c->setFont(&f);
  d.c->setTextAnchor(ANCHOR_END);
  d.c->setWordSpacing(QXLength(3.0f));
  d.c->setWritingMode(QXName(QXCommonNS::QXN_tb_rl));
  // Two positions give two text elements, one for each. The next call has one x but two y values
  // and gives a single element at 30, 7.
  d.c->drawText(u"ab", {QXLength(10.0f), QXLength(20.0f)}, {QXLength(5.0f), QXLength(6.0f)}, {}, PAINT_FILL, nullptr,
                false, true);
  d.c->drawText(u"cd", {QXLength(30.0f)}, {QXLength(7.0f), QXLength(8.0f)}, {}, PAINT_FILL, nullptr, false, false);
  const UnicodeString mask = d.c->startMask(QXLength(0.0f), QXLength(0.0f), QXLength(9.0f), QXLength(9.0f),
                                            UNITS_USER_SPACE, UNITS_USER_SPACE);
  // An empty id tells the caller that there is no mask. The calls must still be paired, because
  // what is drawn up to endMask is dropped with it.
  EXPECT_TRUE(mask.isEmpty());
  d.circle();
  d.c->endMask();
  const UnicodeString pattern = d.c->startPattern(QXLengthRect(), QXLengthRect(), SVGMatrix(), UNITS_USER_SPACE,
                                                  UNITS_USER_SPACE);
  EXPECT_TRUE(pattern.isEmpty());
  d.circle();
  d.c->endPattern();
  d.c->setInternalView(u"v1", 0, 0, 10, 10);
  // Comes after the dropped mask and pattern and must be written, which shows that the dropping
  // stops at their ends.
  d.rect();
  QXElement* root = d.finish();
  std::vector<QXElement*> texts = all(root, "text");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(attr(texts[0], "x"), "10");
  EXPECT_EQ(attr(texts[1], "x"), "20");
  EXPECT_EQ(attr(texts[1], "y"), "6");
  EXPECT_EQ(attr(texts[2], "x"), "30");
  EXPECT_EQ(attr(texts[2], "y"), "7");
  // The vertical mode set above is not written. The second call, whose last argument is false,
  // states a horizontal mode on the element, while the first call's text states none.
  EXPECT_EQ(attr(texts[2], "writing-mode"), "lr_tb");
  for (QXElement* t : texts) {
    EXPECT_FALSE(hasAttr(t, "word-spacing"));
    EXPECT_FALSE(hasAttr(t, "text-decoration"));
  }
  EXPECT_FALSE(hasAttr(texts[0], "writing-mode"));
  // The anchor is kept, but on the group around the text; the stretch and the writing mode may not
  // turn up there either.
  QXElement* group = static_cast<QXElement*>(texts[0]->getParentNode());
  EXPECT_EQ(attr(group, "text-anchor"), "end");
  EXPECT_FALSE(hasAttr(group, "font-stretch"));
  EXPECT_FALSE(hasAttr(group, "writing-mode"));
  EXPECT_TRUE(all(root, "circle").empty());
  EXPECT_TRUE(all(root, "mask").empty());
  // The page's own view goes too.
  EXPECT_TRUE(all(root, "view").empty());
  EXPECT_EQ(all(root, "rect").size(), 1u);
}

// Unlike the tiny profile, this one keeps clips and draws the content of a mask that it cannot
// write.
TEST(MobileProfile, RootWithoutNamespaceAndClipsInDefs) {
  Doc d(SVGConfig::SVG_MOBILE);
  d.c->pushState();
  d.c->startClipDef(UNITS_USER_SPACE);
  d.rect();
  d.circle();
  d.c->endClipDef();
  d.c->doClip();
  d.rect(9);
  d.c->popState();
  const UnicodeString mask = d.c->startMask(QXLength(0.0f), QXLength(0.0f), QXLength(9.0f), QXLength(9.0f),
                                            UNITS_USER_SPACE, UNITS_USER_SPACE);
  EXPECT_TRUE(mask.isEmpty());
  d.circle();  // no mask element exists: drawn as ordinary content
  d.c->endMask();
  QXElement* root = d.finish();
  EXPECT_FALSE(hasAttr(root, "baseProfile"));
  // Looked for in the raw output, not in the parsed tree. The pattern does not match a prefixed
  // declaration such as xmlns:xlink.
  EXPECT_EQ(d.out.str().find("xmlns=\""), std::string::npos);
  std::vector<QXElement*> clips = all(root, "clipPath");
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0]->getParentNode()->getLocalName(), QXName("defs"));
  EXPECT_EQ(all(clips[0], "rect").size(), 1u);
  EXPECT_TRUE(all(clips[0], "circle").empty());
  // The one circle left is that from between startMask and endMask; the one in the clip definition
  // was dropped.
  EXPECT_EQ(all(root, "circle").size(), 1u);
  EXPECT_TRUE(all(root, "mask").empty());
}

}  // namespace profiles_test
