// The DmX rewriting of tiny documents, on documents read from text, and the
// facade running it only for tiny output with the option on.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "corelib/qxxml.h"
#include "profile.h"
#include "svgout/svg_creator.h"

namespace dmx_test {

using namespace SVGCreatorNS;
using QXCommonNS::QXDocument;
using QXCommonNS::QXElement;
using QXCommonNS::QXNode;
using QXCommonNS::QXPtr;

// Wraps the body in an svg root with both namespaces, converts the tree in place and writes it
// back as text. The assertions compare that text, so attribute order and spacing matter.
struct Converted {
  QXPtr<QXDocument> dom{new QXDocument()};
  std::string text;
  explicit Converted(const std::string& body) {
    dom->loadXml(UnicodeString::fromUTF8(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">" + body + "</svg>"));
    convertDmX(dom->getDocumentElement());
    dom->saveXml(dom->getDocumentElement()).toUTF8String(text);
  }
};

bool has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

TEST(DmX, LinksBecomeGroups) {
  Converted c("<a xlink:href=\"http://x\" transform=\"translate(1,2)\"><rect width=\"1\"/><circle r=\"2\"/></a>");
  // The link's transform has to survive on the group, or its content would move; the address goes.
  EXPECT_TRUE(has(c.text, "<g transform=\"translate(1,2)\"><rect width=\"1\"/><circle r=\"2\"/></g>")) << c.text;
  EXPECT_FALSE(has(c.text, "<a")) << c.text;
  EXPECT_FALSE(has(c.text, "http://x")) << c.text;
}

TEST(DmX, TextsOneElementPerCharacter) {
  // The texts cover one case each: a list inside defs that is left alone, three x values sharing
  // one y, a single position that keeps its text whole, a missing y that comes out as 0, and
  // rotations dealt out along with the positions.
  Converted c(
      "<defs><text x=\"1 2\" y=\"3\">kept</text></defs>"
      "<text x=\"10 20 30\" y=\"5\" fill=\"red\">abc</text>"
      "<text x=\"7\" y=\"8\">single</text>"
      "<text x=\"4\">noy</text>"
      "<text x=\"1 2\" y=\"3 4\" rotate=\"15 30\">de</text>");
  EXPECT_TRUE(has(c.text, "<text x=\"1 2\" y=\"3\">kept</text>")) << c.text;
  for (const char* t : {"<text x=\"10\" y=\"5\" fill=\"#ff0000\">a</text>", "<text x=\"20\" y=\"5\" fill=\"#ff0000\">b</text>",
                        "<text x=\"30\" y=\"5\" fill=\"#ff0000\">c</text>", "<text x=\"7\" y=\"8\">single</text>",
                        "<text x=\"4\" y=\"0\">noy</text>", "<text x=\"1\" y=\"3\" rotate=\"15\">d</text>",
                        "<text x=\"2\" y=\"4\" rotate=\"30\">e</text>"})
    EXPECT_TRUE(has(c.text, t)) << t << "\n" << c.text;
  // The unsplit text must be gone too, since leaving it beside the single characters would draw it
  // twice.
  EXPECT_FALSE(has(c.text, "abc")) << c.text;
}

TEST(DmX, ImagesInlinedAndDefsGone) {
  // Both uses point to one image, so the data has to be copied into each place. The copy takes its
  // size and position from the surrounding svg element, not the 100% of the definition. The third
  // use points to an id that does not exist and stays as it is.
  Converted c(
      "<defs><image id=\"i1\" width=\"100%\" height=\"100%\" preserveAspectRatio=\"none meet\" "
      "xlink:href=\"data:image/png;base64,AAAA\"/></defs>"
      "<g><svg width=\"4\" height=\"5\" x=\"1\" y=\"2\"><use xlink:href=\"#i1\"/></svg></g>"
      "<g><svg width=\"6\" height=\"7\" x=\"3\" y=\"4\"><use xlink:href=\"#i1\"/></svg></g>"
      "<g><svg width=\"1\" height=\"1\"><use xlink:href=\"#other\"/></svg></g>");
  EXPECT_FALSE(has(c.text, "<defs")) << c.text;
  EXPECT_TRUE(has(c.text, "<image width=\"4\" height=\"5\" x=\"1\" y=\"2\" preserveAspectRatio=\"none meet\" "
                          "xlink:href=\"data:image/png;base64,AAAA\"/>"))
      << c.text;
  EXPECT_TRUE(has(c.text, "<image width=\"6\" height=\"7\" x=\"3\" y=\"4\"")) << c.text;
  EXPECT_TRUE(has(c.text, "<use xlink:href=\"#other\"/>")) << c.text;
}

TEST(DmX, ColoursInOneNotation) {
  // Shapes get the six-digit form, so rgb(0,128,0) becomes #008000. The group keeps its colour
  // name, and none and transparent stay as words.
  Converted c("<rect fill=\"none\" stroke=\"blue\"/><circle fill=\"rgb(0,128,0)\"/><g fill=\"red\"/>"
              "<path fill=\"transparent\"/>");
  EXPECT_TRUE(has(c.text, "<rect fill=\"none\" stroke=\"#0000ff\"/>")) << c.text;
  EXPECT_TRUE(has(c.text, "<circle fill=\"#008000\"/>")) << c.text;
  EXPECT_TRUE(has(c.text, "<g fill=\"red\"/>")) << c.text;
  EXPECT_TRUE(has(c.text, "<path fill=\"transparent\"/>")) << c.text;
}

TEST(DmX, RunsForTinyOutputWithTheOption) {
  // Both runs make the same calls and differ in the option alone, so the link element must appear
  // in exactly one of them.
  for (bool dmx : {false, true}) {
    SVGConfig config;
    config.setMultiplePage(true);
    config.setSVGType(SVGConfig::SVG_TINY);
    config.setDmX(dmx, UnicodeString());
    SVGPageUri pages;
    // Declared before the creator, which holds a pointer to it, so it is destroyed after it.
    std::ostringstream out;
    SVGCreator c(&config, &pages);
    c.initRootSvg(&out);
    c.setCanvasSize(QXLength(20.0f), QXLength(20.0f));
    c.startPage(1, QXLengthRect(QXLength(0.0f), QXLength(0.0f), QXLength(20.0f), QXLength(20.0f)));
    c.startLink(u"http://example.org/", QXName());
    c.drawRect(QXLength(1.0f), QXLength(1.0f), QXLength(2.0f), QXLength(2.0f), QXLength(0.0f), QXLength(0.0f),
               PAINT_FILL);
    c.endLink();
    c.endPage();
    c.finishRootSvg();
    c.finish();
    EXPECT_EQ(has(out.str(), "<a "), !dmx) << out.str();
  }
}

}  // namespace dmx_test
