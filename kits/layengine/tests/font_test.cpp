// Font selection by family and character, the faces' design metrics, and which
// scripts are set as whole runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "fptest/json_lite.h"
#include "fptest/run_command.h"
#include "glyphsvc/font_info.h"
#include "layengine/formatter.h"
#include "layengine/ql_text.h"

namespace font_test {

using QelFont::QLFont;
using QXCommonNS::QXLang;
using QXCommonNS::QXName;
using QXCommonNS::QXScript;

TEST(QLFontManager, SelectFontExFallsBackForTheCharacter) {
  QelFont::QLFontManager fonts;
  auto pick = [&](const char16_t* families, UChar32 c, int level) {
    return fonts.selectFontEx(families, 0, QXScript(USCRIPT_LATIN), QXLang("en"), c, level, 400, QXName("normal"));
  };
  QXCommonNS::QXPtr<QLFont> latin = pick(u"Arial", 'A', 3);
  EXPECT_EQ(latin->getFaceName(), u"Arial");
  EXPECT_TRUE(latin->hasGlyph('A'));
  // The first family lacks the ideograph: the next one that shows it, or a fallback.
  QXCommonNS::QXPtr<QLFont> listed = pick(u"Arial, IPAGothic", 0x6F22, 3);
  EXPECT_EQ(listed->getFaceName(), u"IPAGothic");
  QXCommonNS::QXPtr<QLFont> fallback = pick(u"Arial", 0x6F22, 3);
  EXPECT_NE(fallback->getFaceName(), u"Arial");
  EXPECT_TRUE(fallback->hasGlyph(0x6F22));
  // Without fallback the first family is kept.
  EXPECT_EQ(pick(u"Arial", 0x6F22, 0)->getFaceName(), u"Arial");
}

// The standard PostScript names and the generic families reach their installed faces (the
// metric twins, as OpenType outlines that find glyphs by character), as fc-match names them.
TEST(QLFontManager, StandardAndGenericNamesFindTheirFaces) {
  if (!fptest::HaveCommand("fc-match")) GTEST_SKIP() << "fc-match missing";
  QelFont::QLFontManager fonts;
  struct Case {
    const char16_t* family;
    const char* fcName;  // the face as fontconfig is asked for it
    int weight;
    const char* style;
  } cases[] = {
      {u"Courier", "Courier", 400, "normal"},
      {u"Courier", "Courier:bold", 700, "normal"},
      {u"Helvetica", "Helvetica:italic", 400, "italic"},
      {u"Times", "Times", 400, "normal"},
      {u"Times-Roman", "Times", 400, "normal"},
      {u"Symbol", "Standard Symbols PS", 400, "normal"},
      {u"ZapfDingbats", "D050000L", 400, "normal"},
      {u"sans-serif", "Helvetica", 400, "normal"},
      {u"serif", "Times:bold", 700, "normal"},
      {u"monospace", "Courier", 400, "normal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fcName);
    const fptest::CommandOutput fc =
        fptest::RunCommand(std::string("fc-match -f '%{family[0]} %{postscriptname}' '") + c.fcName + "'");
    ASSERT_TRUE(fc.ok());
    if (fc.text.find("Nimbus") == std::string::npos && fc.text.find("Standard Symbols") == std::string::npos &&
        fc.text.find("D050000L") == std::string::npos)
      GTEST_SKIP() << "the standard PostScript faces are not installed";
    QXCommonNS::QXPtr<QLFont> font = fonts.selectFont(c.family, 0, QXScript(USCRIPT_LATIN), QXLang("en"), c.weight,
                                                      QXName(c.style), QXName("normal"), QXName("normal"),
                                                      QXName("none"));
    ASSERT_TRUE(font);
    std::string name;
    font->getFontInfo()->getPostScriptName(1033).toUTF8String(name);
    EXPECT_EQ(name, fc.text.substr(fc.text.rfind(' ') + 1));
    if (c.family != std::u16string_view(u"ZapfDingbats")) { EXPECT_TRUE(font->hasGlyph('H')); }
  }
}

TEST(QLFont, DesignMetrics) {
  QelFont::QLFontManager fonts;
  QXCommonNS::QXPtr<QLFont> mono =
      fonts.selectFont(u"DejaVu Sans Mono", 0, QXScript(USCRIPT_LATIN), QXLang("en"), 400, QXName("normal"));
  const float upem = float(mono->getUnitsPerEm());
  // A fixed-pitch face averages its one advance.
  const float advance = mono->getTextWidth1(QXCommonNS::QXLength(upem), u"a", 0, 1).getPoints();
  EXPECT_NEAR(mono->getAverageWidth(), advance, 1.0f);
  EXPECT_GT(mono->getAscent(), mono->getDescent());
  EXPECT_GT(mono->getDescent(), 0.0f);
  EXPECT_LT(mono->getAscent() + mono->getDescent(), 1.5f * upem);
}

TEST(QLFont, AvailableString) {
  struct Case { const char16_t* text; bool blanks, softHyphens; const char16_t* want; };
  const Case kCases[] = {
      {u"a\nb\tc", false, true, u"a\nb\tc"},     {u"a\nb\tc", true, true, u"a b c"},
      {u"a\u00ADb", true, false, u"ab"},           {u"a\u00ADb", false, true, u"a\u00ADb"},
      {u"a\u0007\u0085b\uFFFE", false, true, u"ab"}, {u"\U0001F600x", false, true, u"\U0001F600x"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(QLFont::getAvailableString(c.text, c.blanks, c.softHyphens), icu::UnicodeString(c.want));
  icu::UnicodeString lone(u"a");
  lone.append(char16_t(0xD800)).append(u'b').append(char16_t(0xDC00));
  EXPECT_EQ(QLFont::getAvailableString(lone, false, true), icu::UnicodeString(u"ab"));
}

TEST(QLText, IndependentScripts) {
  struct Case { UScriptCode script; bool independent; };
  const Case kCases[] = {
      {USCRIPT_LATIN, true},  {USCRIPT_ARABIC, true},    {USCRIPT_THAI, true},     {USCRIPT_HAN, false},
      {USCRIPT_HIRAGANA, false}, {USCRIPT_HANGUL, false}, {USCRIPT_JAPANESE, false}, {USCRIPT_COMMON, false},
      {USCRIPT_INHERITED, false},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(QelText::QLText::isIndependentScript(QXScript(c.script)), c.independent) << int(c.script);
}

// Shaping agrees with HarfBuzz's own hb-shape on the same face: glyphs, advances (kerning),
// ligatures and Arabic joining, with each cluster's text units.
TEST(QLText, ShapingAgreesWithHbShape) {
  if (!fptest::HaveCommand("hb-shape")) GTEST_SKIP() << "hb-shape missing";
  QelFont::QLFontManager fonts;
  QXCommonNS::QXPtr<QLFont> font =
      fonts.selectFont(u"DejaVu Sans", 0, QXScript(USCRIPT_LATIN), QXLang("en"), 400, QXName("normal"));
  // The face the font service picks is fontconfig's for the family.
  const std::string file = fptest::RunCommand("fc-match -f '%{file}' 'DejaVu Sans'").text;
  struct Case { const char16_t* text; UScriptCode script; };
  // "x\u0303y": the combining tilde is moved onto the x by an offset, and the y follows the x.
  const Case kCases[] = {{u"AVAfi", USCRIPT_LATIN},
                         {u"office", USCRIPT_LATIN},
                         {u"\u0633\u0644\u0627\u0645", USCRIPT_ARABIC},
                         {u"x\u0303y", USCRIPT_LATIN}};
  for (const Case& c : kCases) {
    const icu::UnicodeString text(c.text);
    std::string utf8;
    text.toUTF8String(utf8);
    SCOPED_TRACE(utf8);
    QelText::QLText shaper;
    shaper.setText(text, 0);
    shaper.setFont(font.get());
    shaper.setScript(QXScript(c.script));
    QelFont::QLStringWithGlyphInfo glyphs;
    ASSERT_TRUE(shaper.glyphSubstitution(glyphs));
    EXPECT_TRUE(shaper.makeGlyphIDInfo(glyphs, font.get()));
    // hb-shape at its default size (one unit per design unit); the pen after each glyph (its
    // offset and advance) is where HarfBuzz's advance leaves it.
    const jsonlite::Value want = jsonlite::Reader(fptest::RunCommand(
        "hb-shape --no-glyph-names --output-format=json '" + file + "' '" + utf8 + "'").text).read();
    ASSERT_EQ(want.size(), glyphs.glyphs.size());
    int units = 0;
    for (size_t i = 0; i < glyphs.glyphs.size(); ++i) {
      const QelFont::QLGlyphInfo& g = glyphs.glyphs[i];
      EXPECT_EQ(g.glyphId, want[i]["g"].i()) << i;
      EXPECT_EQ(g.xOffset, want[i]["dx"].i()) << i;
      EXPECT_EQ(g.xOffset + g.advance, want[i]["ax"].i()) << i;
      units += g.textUnits;
    }
    EXPECT_EQ(units, text.length());
    EXPECT_EQ(glyphs.getString().length(), text.length());
  }
  // Kerning: the first A of "AVA" is drawn closer than its own advance.
  QelText::QLText kern;
  kern.setText(u"AV", 0);
  kern.setFont(font.get());
  kern.setScript(QXScript(USCRIPT_LATIN));
  QelFont::QLStringWithGlyphInfo av;
  ASSERT_TRUE(kern.glyphSubstitution(av));
  EXPECT_LT(av.glyphs[0].advance, av.glyphs[0].nominalAdvance);
}

// Top to bottom: hb-shape's vertical glyphs (its 'vert' forms of brackets, the long vowel mark and
// the comma) and steps down, with the offsets measured from the column's centre line.
TEST(QLText, VerticalShapingAgreesWithHbShape) {
  if (!fptest::HaveCommand("hb-shape")) GTEST_SKIP() << "hb-shape missing";
  QelFont::QLFontManager fonts;
  QXCommonNS::QXPtr<QLFont> font =
      fonts.selectFont(u"IPAGothic", 2, QXScript(USCRIPT_JAPANESE), QXLang("ja"), 400, QXName("normal"));
  const std::string file = fptest::RunCommand("fc-match -f '%{file}' 'IPAGothic'").text;
  const icu::UnicodeString text(u"「縦」ー、");
  std::string utf8;
  text.toUTF8String(utf8);
  auto shape = [&](int32_t flags) {
    QelText::QLText shaper;
    shaper.setText(text, flags);
    shaper.setFont(font.get());
    shaper.setScript(QXScript(USCRIPT_JAPANESE));
    QelFont::QLStringWithGlyphInfo glyphs;
    EXPECT_TRUE(shaper.glyphSubstitution(glyphs));
    return glyphs;
  };
  const QelFont::QLStringWithGlyphInfo vertical = shape(QelText::QLText::VERTICAL), flat = shape(0);
  const jsonlite::Value want = jsonlite::Reader(fptest::RunCommand(
      "hb-shape --direction=ttb --features=vrt2 --no-glyph-names --output-format=json '" + file + "' '" + utf8 + "'")
      .text).read();
  ASSERT_EQ(want.size(), vertical.glyphs.size());
  ASSERT_EQ(flat.glyphs.size(), vertical.glyphs.size());
  int substituted = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    const QelFont::QLGlyphInfo& g = vertical.glyphs[i];
    EXPECT_EQ(g.glyphId, want[i]["g"].i()) << i;
    EXPECT_EQ(g.advance, -want[i]["ay"].i()) << i;
    EXPECT_EQ(g.yOffset, -want[i]["dy"].i()) << i;
    EXPECT_EQ(g.xOffset, want[i]["dx"].i() + g.nominalAdvance / 2) << i;
    EXPECT_EQ(g.nominalAdvance, flat.glyphs[i].advance) << i;
    substituted += g.glyphId != flat.glyphs[i].glyphId;
  }
  // The brackets, the mark and the comma have vertical forms; the ideograph has none.
  EXPECT_EQ(substituted, 4);
  EXPECT_EQ(vertical.getString(), text);
}

}  // namespace font_test
