// Text attributes and embedded SVG fonts, read back from the written document;
// glyph outlines against fontTools' reading of the same fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/qxuri.h"
#include "corelib/qxutil.h"
#include "corelib/qxxml.h"
#include "fptest/json_lite.h"
#include "glyphsvc/added_fonts.h"
#include "glyphsvc/font_info.h"
#include "svg_dom.h"
#include "svgout/svg_creator.h"

namespace fonts_test {

using namespace SVGCreatorNS;
using QXCommonNS::QXDocument;
using QXCommonNS::QXElement;
using QXCommonNS::QXNode;
using QXCommonNS::QXPtr;
using svgdom::all;
using svgdom::attr;
using svgdom::hasAttr;

// Shorthands over the stream document for the tests below: call font() before the text() it should
// apply to, then finish() once to get the root element that the checks read.
struct Doc : svgdom::StreamDoc {
  void text(const UnicodeString& t, float x = 10, float y = 20) {
    c->drawText(t, QXLength(x), QXLength(y), PAINT_FILL, nullptr, false, true);
  }
  // Negative sizes are keyword codes, not lengths; -6 comes out as 12. The SVGFont is local to
  // this call, so a test that wants to read the font back after setFont, as
  // GlyphModeNamesRecordsAndRefusal does with its reference names, must keep an SVGFont of its
  // own.
  void font(const UnicodeString& family, int weight = 400, int style = 0, float size = 12, bool embed = false,
            bool glyphs = false, QXFontService_NS::FS_ExtraFonts* extras = nullptr) {
    SVGFont f;
    f.setFontAttribute(family, QXLength(size), weight, static_cast<SVGFont::FSTYLE>(style), UnicodeString(), false);
    f.setEmbedAttribute(embed, glyphs);
    c->setFont(&f, extras);
  }
};



// Collects the g elements whose first element child is a text. Only that first child is examined,
// so a g that merely wraps another g with text inside is left out, and a g holding several texts
// is listed once.
std::vector<QXElement*> textGroups(QXNode* root) {
  std::vector<QXElement*> out;
  for (QXElement* g : all(root, "g"))
    for (QXNode* k = g->getFirstChild(); k; k = k->getNextSibling())
      if (k->isElementNode()) {
        if (k->getLocalName() == QXName("text")) out.push_back(g);
        // Stops after the first element child whatever it is; nodes that are not elements, such as
        // white space, are passed over before it.
        break;
      }
  return out;
}

std::string content(QXNode* e) {
  std::string s;
  for (QXNode* k = e->getFirstChild(); k; k = k->getNextSibling())
    if (!k->isElementNode()) {
      std::string t;
      k->getText().toUTF8String(t);
      s += t;
    }
  return s;
}

// A name with a space is quoted, a single word is not. The second family is appended after a comma
// unless it is empty or equal to the first; with useSecond it replaces the first altogether, so
// Arial with My Font gives only 'My Font'.
TEST(SVGFont, ReferenceNames) {
  struct Case {
    const char16_t* family;
    const char16_t* second;
    bool useSecond;
    const char16_t* expected;
  } cases[] = {
      {u"Times New Roman", u"", false, u"'Times New Roman'"},
      {u"Arial", u"", false, u"Arial"},
      {u"Family One", u"Family Two", false, u"'Family One','Family Two'"},
      {u"Arial", u"Arial", false, u"Arial"},
      {u"Arial", u"My Font", true, u"'My Font'"},
      {u"Arial", u"Mine", true, u"Mine"},
  };
  for (const Case& k : cases) {
    SVGFont f;
    f.setFontAttribute(k.family, QXLength(10.0f), 400, SVGFont::STYLE_NORMAL, k.second, k.useSecond);
    EXPECT_EQ(f.getFontFamilyReferenceName(), UnicodeString(k.expected));
  }
}

TEST(SVGFont, AttributeTexts) {
  SVGFont f;
  // fontAttributeStrings fills fixed positions: the checks below read size at 1, weight at 3,
  // style at 4, variant at 5 and stretch at 6. The first call runs on a font with nothing set, to
  // fix the defaults.
  UnicodeString t[8];
  f.fontAttributeStrings(t);
  EXPECT_EQ(t[1], u"medium");
  EXPECT_EQ(t[2], u"none");
  EXPECT_EQ(t[3], u"normal");
  f.setFontAttribute(u"A", QXLength(12.5f), 700, SVGFont::STYLE_OBLIQUE, u"", false);
  // Stretch is passed as a negative code, hence the cast: -6 reads back as condensed here, and -3
  // as expanded in the anchor test further down.
  f.setFontStretch(static_cast<SVGFont::FONTSTRECH>(-6));
  f.setFontVariant(SVGFont::VARIANT_SMALL_CAPS);
  f.fontAttributeStrings(t);
  EXPECT_EQ(t[1], u"12.5");
  EXPECT_EQ(t[3], u"bold");
  EXPECT_EQ(t[4], u"oblique");
  EXPECT_EQ(t[5], u"small-caps");
  EXPECT_EQ(t[6], u"condensed");
  for (int w : {100, 300, 500, 900}) EXPECT_EQ(SVGFont::weightText(w), QXCommonNS::QXUtil::toString(w));
  // Only the listed weights have a text of their own; 450 lies between two steps and falls back to
  // normal, not to the nearest hundred.
  EXPECT_EQ(SVGFont::weightText(450), u"normal");
}

// The family of the first font goes on the root, and a group repeats it only when its own differs,
// as the serif group does. Weight 400 and style normal are the initial values, so the second group
// writes neither, while the size is written on each of the three groups.
TEST(Text, FontAttributesOnGroupsOnlyWhereTheyDiffer) {
  Doc d;
  d.font(u"DejaVu Sans", 700, 1);
  d.text(u"one");
  d.font(u"DejaVu Sans", 400, 0, 14);
  d.text(u"two");
  d.font(u"DejaVu Serif", 400, 0, -6);
  d.text(u"three");
  QXElement* root = d.finish();
  EXPECT_EQ(attr(root, "font-family"), "'DejaVu Sans'");
  std::vector<QXElement*> groups = textGroups(root);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_FALSE(hasAttr(groups[0], "font-family"));
  EXPECT_EQ(attr(groups[0], "font-weight"), "bold");
  EXPECT_EQ(attr(groups[0], "font-style"), "italic");
  EXPECT_EQ(attr(groups[0], "font-size"), "12");
  EXPECT_FALSE(hasAttr(groups[1], "font-family"));
  EXPECT_FALSE(hasAttr(groups[1], "font-weight"));
  EXPECT_FALSE(hasAttr(groups[1], "font-style"));
  EXPECT_EQ(attr(groups[1], "font-size"), "14");
  EXPECT_EQ(attr(groups[2], "font-family"), "'DejaVu Serif'");
  EXPECT_EQ(attr(groups[2], "font-size"), "12");  // medium, in the points of the page
}

// Size keywords are CSS pixels to a viewer, the page is in points: the absolute ones are written
// as their points, the relative ones as they are.
TEST(Text, SizeKeywordsAsThePointsTheyStandFor) {
  // The absolute rows step by a factor of 1.2 around 12 points at code -6: one step up, -5, gives
  // 14.4; three steps up, -3, gives 12 * 1.728 = 20.736; three steps down, -9, gives 12 / 1.728 =
  // 6.944. Codes -2 and -1 have no fixed size and stay words.
  const struct {
    float code;
    const char* written;
  } cases[] = {{-9, "6.944"}, {-7, "10"}, {-6, "12"}, {-5, "14.4"}, {-3, "20.736"}, {-2, "larger"}, {-1, "smaller"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Doc d;
    d.font(u"DejaVu Sans", 400, 0, c.code);
    d.text(u"sized");
    QXElement* root = d.finish();
    ASSERT_EQ(textGroups(root).size(), 1u);
    EXPECT_EQ(attr(textGroups(root)[0], "font-size"), c.written);
  }
}

// Text drawn with no setFont call at all: no family may be made up on the root or the group, yet
// the default medium size is still written as its 12 points.
TEST(Text, AFontWithoutFamilyNamesNone) {
  Doc d;
  d.text(u"plain");
  QXElement* root = d.finish();
  EXPECT_FALSE(hasAttr(root, "font-family"));
  ASSERT_EQ(textGroups(root).size(), 1u);
  EXPECT_FALSE(hasAttr(textGroups(root)[0], "font-family"));
  EXPECT_EQ(attr(textGroups(root)[0], "font-size"), "12");
}

TEST(Text, AnchorDecorationSpacingAndWritingMode) {
  Doc d;
  d.font(u"DejaVu Sans");
  d.c->setTextAnchor(ANCHOR_MIDDLE);
  d.c->setTextDecoration(DECORATION_UNDERLINE);
  d.c->setWordSpacing(QXLength(2.0f));
  // A null font between two real ones must not disturb the rest of the state: the anchor,
  // decoration and word spacing set before it are still expected on the text drawn after the next
  // setFont.
  d.c->setFont(nullptr);
  SVGFont f;
  f.setFontAttribute(u"DejaVu Sans", QXLength(12.0f), 400, SVGFont::STYLE_NORMAL, u"", false);
  f.setFontStretch(static_cast<SVGFont::FONTSTRECH>(-3));
  d.c->setFont(&f);
  d.text(u"ab");
  // Turning the decoration off makes the attribute disappear from the next text; it is not written
  // as none.
  d.c->setTextDecoration(DECORATION_NONE);
  d.c->drawText(u"cd", QXLength(1.0f), QXLength(2.0f), PAINT_FILL, nullptr, false, false);
  d.c->setWritingMode(QXName(QXCommonNS::QXN_tb_rl));
  d.c->drawText(u"ef", QXLength(1.0f), QXLength(2.0f), PAINT_FILL, nullptr, false, true);
  // An empty string produces no element, which is why four draws after the font change give three
  // texts.
  d.c->drawText(u"", QXLength(1.0f), QXLength(2.0f), PAINT_FILL, nullptr, false, false);
  QXElement* root = d.finish();
  std::vector<QXElement*> texts = all(root, "text");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(attr(texts[2], "writing-mode"), "tb-rl");
  EXPECT_EQ(attr(texts[0], "text-decoration"), "underline");
  EXPECT_EQ(attr(texts[0], "word-spacing"), "2");
  EXPECT_FALSE(hasAttr(texts[0], "writing-mode"));
  EXPECT_FALSE(hasAttr(texts[1], "text-decoration"));
  EXPECT_EQ(attr(texts[1], "writing-mode"), "lr_tb");
  std::vector<QXElement*> groups = textGroups(root);
  ASSERT_FALSE(groups.empty());
  // Anchor and stretch belong to the group around the text, whereas decoration and word spacing
  // sit on the text element itself. The last check guards that split.
  EXPECT_EQ(attr(groups[0], "text-anchor"), "middle");
  EXPECT_EQ(attr(groups[0], "font-stretch"), "expanded");
  EXPECT_FALSE(hasAttr(groups[0], "text-decoration"));
}

// Path data as commands with their numbers; the closing line back to a
// contour's start (which FreeType reports and fontTools leaves to Z) is dropped.
struct Command {
  char letter;
  // While parsing, this can hold the operands of several repeated commands; in the result it holds
  // exactly one command's worth: 2 for M and L, 4 for Q, 6 for C, none for Z.
  std::vector<double> numbers;
};

// Works in three passes: split into letters and numbers, rewrite to one command per entry, then
// drop closing lines. The path must use absolute commands and start with a letter, since a number
// is added to the last command read. An empty string gives an empty list, as for the glyph of a
// space.
std::vector<Command> parsePath(const std::string& d) {
  std::vector<Command> raw;
  size_t i = 0;
  while (i < d.size()) {
    // The cast matters because isalpha is undefined for negative char values.
    if (std::isalpha(static_cast<unsigned char>(d[i]))) {
      raw.push_back({d[i], {}});
      ++i;
      continue;
    }
    if (d[i] == ' ' || d[i] == ',') {
      ++i;
      continue;
    }
    size_t used = 0;
    // stod takes the longest number it can and reports its length, so operands need no separator:
    // 10-5 is read as 10 and then -5, two characters each.
    raw.back().numbers.push_back(std::stod(d.substr(i), &used));
    i += used;
  }
  // Absolute M, L, Q, C and Z only: H and V become L, repeated operands their own commands.
  std::vector<Command> out;
  // The current point, needed because H and V give only one coordinate. Z does not move it, so
  // each contour is expected to begin with its own M.
  double cx = 0, cy = 0;
  for (const Command& c : raw) {
    const size_t n = c.letter == 'M' || c.letter == 'L' ? 2 : c.letter == 'Q' ? 4 : c.letter == 'C' ? 6 : 1;
    if (c.letter == 'Z') {
      out.push_back(c);
      continue;
    }
    for (size_t k = 0; k + n <= c.numbers.size(); k += n) {
      // Further pairs after an M are lines by the SVG rules: M 0 0 10 0 becomes M 0 0 and L 10 0.
      Command one{c.letter == 'M' && k > 0 ? 'L' : c.letter, {}};
      // With the current point at 10,20, H 50 becomes L 50 20; a following V 80 then becomes L 50
      // 80.
      if (c.letter == 'H') one = {'L', {c.numbers[k], cy}};
      else if (c.letter == 'V') one = {'L', {cx, c.numbers[k]}};
      else one.numbers.assign(c.numbers.begin() + k, c.numbers.begin() + k + n);
      // The end point is the last pair of operands, also for Q and C, whose earlier pairs are
      // control points.
      cx = one.numbers[one.numbers.size() - 2];
      cy = one.numbers.back();
      out.push_back(one);
    }
  }
  // The closing line back to a contour's start (which FreeType reports and fontTools leaves to Z).
  std::vector<Command> kept;
  double sx = 0, sy = 0;
  for (size_t k = 0; k < out.size(); ++k) {
    const Command& c = out[k];
    if (c.letter == 'M') sx = c.numbers[0], sy = c.numbers[1];
    // Hinting can shift the end of the closing line slightly off the start, so equality would miss
    // it. The limit of 15 font units exceeds the 12.8 a point may move at the outline scale of 10
    // used below. Both paths pass through here, so a genuine short last edge is dropped from each
    // alike.
    if (c.letter == 'L' && k + 1 < out.size() && out[k + 1].letter == 'Z' && std::abs(c.numbers[0] - sx) < 15 &&
        std::abs(c.numbers[1] - sy) < 15)
      continue;
    kept.push_back(c);
  }
  return kept;
}

// Returns void because the ASSERT macros need it. They leave only this function, so a glyph whose
// commands differ is reported and the caller carries on with the next one. Counts and letters are
// checked first, so that numbers are compared only between matching commands.
void expectSamePath(const std::string& ours, const std::string& theirs, double tolerance, const std::string& what) {
  const std::vector<Command> a = parsePath(ours), b = parsePath(theirs);
  ASSERT_EQ(a.size(), b.size()) << what << "\nours   " << ours << "\ntheirs " << theirs;
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].letter, b[i].letter) << what << " command " << i;
    ASSERT_EQ(a[i].numbers.size(), b[i].numbers.size()) << what << " command " << i;
    for (size_t k = 0; k < a[i].numbers.size(); ++k)
      EXPECT_NEAR(a[i].numbers[k], b[i].numbers[k], tolerance) << what << " command " << i;
  }
}

TEST(EmbeddedFonts, OutlinesAdvancesAndUnitsAgreeWithFontTools) {
  std::ifstream in(std::string(FORMPEN_TEST_DATA) + "/fonts/outlines.json", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const jsonlite::Value oracle = jsonlite::Reader(ss.str()).read();
  for (const char* family : {"DejaVu Sans", "IPAGothic"}) {
    SCOPED_TRACE(family);
    const jsonlite::Value& fontData = oracle[family];
    Doc d;
    d.font(UnicodeString::fromUTF8(family), 400, 0, 12, true);
    const jsonlite::Value& wanted = fontData["glyphs"];
    UnicodeString chars;
    // The characters are drawn in the reverse of the expected order, so the order of the glyphs in
    // the document has to come from the writer and not from the text.
    for (size_t i = wanted.size(); i-- > 0;) chars.append(static_cast<UChar32>(wanted[i]["code"].i()));
    d.text(chars);
    QXElement* root = d.finish();
    // The font service takes outlines hinted at its outline scale (units per em times s, in 26.6
    // pixels); points move up to two of its pixels, advances round to one.
    const int upem = wanted.size() ? fontData["unitsPerEm"].i() : 0;
    // Rounded down to an even number and at least 10. For 1000 units per em, 4096 / 1000 gives 4,
    // raised to 10; a pixel is then 64 / 10 = 6.4 font units, so advances may differ by 6.4 and
    // points by 12.8.
    const int scale = std::max(10, (4096 / upem) & ~1);
    const double pixel = 64.0 / scale;
    std::vector<QXElement*> fonts = all(root, "font");
    ASSERT_EQ(fonts.size(), 1u);
    std::vector<QXElement*> faces = all(fonts[0], "font-face");
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(attr(faces[0], "units-per-em"), std::to_string(static_cast<int>(fontData["unitsPerEm"].f())));
    EXPECT_EQ(all(fonts[0], "missing-glyph").size(), 1u);
    std::vector<QXElement*> glyphs = all(fonts[0], "glyph");
    // One glyph per character, in code order.
    ASSERT_EQ(glyphs.size(), wanted.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
      const jsonlite::Value& want = wanted[i];
      const std::string ch = attr(glyphs[i], "unicode");
      // Compares whole code points, so a character outside the basic plane would not be cut to
      // half a surrogate pair.
      EXPECT_EQ(UnicodeString::fromUTF8(ch).char32At(0), want["code"].i());
      EXPECT_NEAR(std::stod(attr(glyphs[i], "horiz-adv-x")), want["advance"].i(), pixel) << ch;
      expectSamePath(attr(glyphs[i], "d"), want["d"].ascii(), 2 * pixel, ch);
    }
  }
}

TEST(EmbeddedFonts, CharactersOnceSizesShareSpacesAndFailures) {
  Doc d;
  d.font(u"DejaVu Sans", 400, 0, 12, true);
  d.text(u"aba");
  d.font(u"DejaVu Sans", 400, 0, 30, true);  // another size: the same embedded font
  d.text(u"b a");
  d.font(u"DejaVu Serif", 400, 0, 12, true);
  d.text(u"  ");  // spaces alone: the font is removed
  d.font(u"No Such Family Anywhere", 400, 0, 12, true);
  d.text(u"x");
  d.font(u"DejaVu Sans Mono", 400, 0, 12);  // not embedded: records nothing
  d.text(u"q");
  QXElement* root = d.finish();
  std::vector<QXElement*> fonts = all(root, "font");
  // Of the five fonts set, the two sizes of DejaVu Sans share one element, the serif is removed
  // and the mono was never embedded. That leaves DejaVu Sans and the family that cannot be found.
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(attr(all(fonts[0], "font-face")[0], "font-family"), "'DejaVu Sans'");
  std::vector<QXElement*> glyphs = all(fonts[0], "glyph");
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(attr(glyphs[0], "unicode"), " ");
  EXPECT_EQ(attr(glyphs[0], "d"), "");
  // A space has no outline, but its d attribute must still be written, with an empty value.
  EXPECT_TRUE(hasAttr(glyphs[0], "d"));
  EXPECT_EQ(attr(glyphs[1], "unicode"), "a");
  EXPECT_EQ(attr(glyphs[2], "unicode"), "b");
  EXPECT_NE(attr(fonts[0], "horiz-adv-x"), "0");
  // The font that cannot be opened is written with the empty answers and no glyphs.
  QXElement* face = all(fonts[1], "font-face")[0];
  EXPECT_EQ(attr(face, "font-family"), "'No Such Family Anywhere'");
  EXPECT_EQ(attr(fonts[1], "horiz-adv-x"), "0");
  EXPECT_EQ(attr(face, "font-weight"), "0");
  EXPECT_EQ(attr(face, "font-style"), "normal");
  EXPECT_EQ(attr(face, "units-per-em"), "0");
  EXPECT_TRUE(all(fonts[1], "glyph").empty());
  EXPECT_TRUE(all(fonts[1], "missing-glyph").empty());
}

// In glyph mode setFont renames the caller's SVGFont to a numbered embedded name. The number
// follows the face and not the size: regular gets 0, bold gets 1, and regular at 20 points gets 0
// again. Glyphs enter the font through setGlyph, not through drawn text.
TEST(EmbeddedFonts, GlyphModeNamesRecordsAndRefusal) {
  Doc d;
  d.config.setEmbedAllFonts(true);
  SVGFont regular;
  regular.setFontAttribute(u"DejaVu Sans", QXLength(12.0f), 400, SVGFont::STYLE_NORMAL, u"", false);
  regular.setEmbedAttribute(false, true);
  // Copied before setFont renames regular, so bold starts from the plain family and keeps the
  // glyph flag; the setFontAttribute call that follows does not reset it.
  SVGFont bold = regular;
  bold.setFontAttribute(u"DejaVu Sans", QXLength(12.0f), 700, SVGFont::STYLE_NORMAL, u"", false);
  d.c->setFont(&regular);
  EXPECT_EQ(regular.getFontFamilyReferenceName(), u"DejaVu Sans Embed Glyph 0");
  d.c->setGlyph(68, u"a", 1);
  d.c->setGlyph(68, u"b", 1);  // the same id again: the first record stays
  d.text(u"zzz");                // glyph mode records no characters
  d.c->setFont(&bold);
  EXPECT_EQ(bold.getFontFamilyReferenceName(), u"DejaVu Sans Embed Glyph 1");
  d.c->setGlyph(69, u"b", 1);
  SVGFont again;
  again.setFontAttribute(u"DejaVu Sans", QXLength(20.0f), 400, SVGFont::STYLE_NORMAL, u"", false);
  again.setEmbedAttribute(false, true);
  d.c->setFont(&again);
  EXPECT_EQ(again.getFontFamilyReferenceName(), u"DejaVu Sans Embed Glyph 0");

  // A font whose licence forbids embedding takes no glyph records.
  QXFontService_NS::FS_ExtraFontManager extras;
  QXCommonNS::QXError error;
  ASSERT_GE(extras.appendExtraFont(QXCommonNS::QXUri(UnicodeString::fromUTF8(std::string(FORMPEN_TEST_DATA) +
                                                                              "/fonts/restricted.ttf")),
                                   UnicodeString(), 0, 0, QXFontService_NS::FS_FontFileType(0), &error),
            0);
  QXFontService_NS::FS_FontInfo probe;
  ASSERT_TRUE(probe.createFont(u"Formpen Restricted Sans", 400, false, extras.getExtraFonts()));
  // Confirms first that the font opens and carries the restricted status. Otherwise the missing
  // records below could just as well come from a font that was not found.
  EXPECT_EQ(probe.getEmbedStatus(), 2);
  d.font(u"Formpen Restricted Sans", 400, 0, 12, false, true, extras.getExtraFonts());
  d.c->setGlyph(68, u"a", 1);
  d.c->setGlyph(69, u"b", 1);
  QXElement* root = d.finish();
  std::vector<QXElement*> fonts = all(root, "font");
  // Only regular and bold appear: the restricted font gets no font element at all, even though two
  // glyphs were offered for it.
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(attr(all(fonts[0], "font-face")[0], "font-family"), "DejaVu Sans Embed Glyph 0");
  std::vector<QXElement*> g0 = all(fonts[0], "glyph");
  // One glyph although ids were set twice and zzz was drawn: the second record for id 68 and the
  // drawn characters both left no trace.
  ASSERT_EQ(g0.size(), 1u);
  EXPECT_EQ(attr(g0[0], "unicode"), "a");
  EXPECT_EQ(attr(all(fonts[1], "font-face")[0], "font-family"), "DejaVu Sans Embed Glyph 1");
  EXPECT_EQ(attr(all(fonts[1], "font-face")[0], "font-weight"), "bold");
  ASSERT_EQ(all(fonts[1], "glyph").size(), 1u);
}

TEST(EmbeddedFonts, VerticalGlyphs) {
  Doc d;
  // The vertical mode is set before the font and the text, so that the characters are recorded for
  // vertical use.
  d.c->setWritingMode(QXName(QXCommonNS::QXN_tb_rl));
  d.font(u"IPAGothic", 400, 0, 12, true);
  // U+3001 has a vertical form of its own; A's vertical glyph is its horizontal one.
  d.c->drawText(u"\u3001A", QXLength(1.0f), QXLength(2.0f), PAINT_FILL, nullptr, false, true);
  QXElement* root = d.finish();
  std::vector<QXElement*> glyphs = all(root, "glyph");
  ASSERT_EQ(glyphs.size(), 2u);
  // U+3001 stands ahead of A although its code is higher, so the plain code order of the
  // horizontal test does not hold for this mix of vertical and horizontal glyphs.
  EXPECT_EQ(attr(glyphs[0], "unicode"), "\u3001");
  EXPECT_EQ(attr(glyphs[0], "orientation"), "v");
  EXPECT_TRUE(hasAttr(glyphs[0], "vert-adv-y"));
  EXPECT_EQ(attr(glyphs[1], "unicode"), "A");
  // Without a vertical form the glyph is written as an ordinary one: no orientation, and a
  // horizontal advance.
  EXPECT_FALSE(hasAttr(glyphs[1], "orientation"));
  EXPECT_TRUE(hasAttr(glyphs[1], "horiz-adv-x"));
}

}  // namespace fonts_test
