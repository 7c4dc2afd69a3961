// Font selection by family and character, the faces' design metrics, and which
// scripts are set as whole runs.
#include <gtest/gtest.h>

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

}  // namespace font_test
