// Character attributes: defaults from the GUI font, kinds copied by
// changeAttr, the descriptor string and the metrics at the 2048 em.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "test_fonts.h"
#include "textpane/eb_attr.h"
#include "fptest/run_command.h"

using namespace QxEditbox;

namespace {

const QXColor kRed(0xFF0000u), kGreen(0x00FF00u), kBlue(0x0000FFu);

// The face, character set and CJK flag expected here are those of the GUI font in the test
// environment. The size is in twips: 12 * 1440 / 96 = 180.
TEST(EbAttr, DefaultsComeFromTheGuiFont) {
  EbAttr a;
  EXPECT_EQ(a.getFontSize(), 180);  // 12 px at 96 dpi
  EXPECT_EQ(a.getFaceName(), u"IPAexGothic");
  EXPECT_EQ(a.getFontWeight(), 400);
  EXPECT_FALSE(a.getFontItalic());
  EXPECT_EQ(a.m_textColor, QXColor(0x000000u));
  EXPECT_TRUE(a.m_backgroundColor.isTransparent());
  EXPECT_FALSE(a.getFontUnderline());
  EXPECT_FALSE(a.getFontStrikeout());
  EXPECT_EQ(a.m_charSet, SHIFTJIS_CHARSET);
  EXPECT_EQ(a.m_hasCJKGlyph, 1);
  EXPECT_FLOAT_EQ(a.getOpacity(), 1.0f);
}

TEST(EbAttr, SettersKeepTheirRules) {
  EbAttr a;
  // Zero and negative sizes are ignored, so the default of 180 must survive both calls.
  a.setFontSize(0);
  a.setFontSize(-5);
  EXPECT_EQ(a.getFontSize(), 180);
  a.setFontWeight(600);
  // Switching bold off sets 400 and does not return to an earlier weight. Bold begins just above
  // that, so 401 already counts.
  a.setFontBold(false);
  EXPECT_EQ(a.getFontWeight(), 400);
  a.setFontWeight(401);
  EXPECT_TRUE(a.getFontBold());
  a.setFaceName(u"DejaVu Sans");
  // A new face forgets what was learned about the old one. EbMeasure::select relies on this:
  // DEFAULT_CHARSET makes it read the metrics again.
  EXPECT_EQ(a.m_charSet, DEFAULT_CHARSET);
  EXPECT_EQ(a.m_hasCJKGlyph, 0);
  EbAttr b(a);
  b.m_charSet = 0;
  b.m_hasCJKGlyph = 1;
  EXPECT_EQ(a, b);  // character set and CJK flag are not compared
  EXPECT_TRUE(a.isSameDevFont(b));
  b.setFontSize(200);
  // The log font comparison leaves the size out, the device font comparison does not. This is what
  // lets EbMeasure keep one selected font for different sizes.
  EXPECT_TRUE(a.isSameLogFont(b));
  EXPECT_FALSE(a.isSameDevFont(b));
}

TEST(EbAttr, ChangeAttrTakesTheChosenKinds) {
  // Underline from a red-underlined source onto blue text: a blue underline.
  EbAttr src, dst;
  src.m_underlineColor = kRed;
  dst.m_textColor = kBlue;
  dst.changeAttr(src, ATTR_UNDERLINE);
  EXPECT_EQ(dst.m_underlineColor, kBlue);
  EXPECT_EQ(dst.m_textColor, kBlue);
  src.m_underlineColor = QXColor::getTransparent();
  // A source without underline removes the one in the target, so the kind copies presence in both
  // directions.
  dst.changeAttr(src, ATTR_UNDERLINE);
  EXPECT_FALSE(dst.getFontUnderline());

  // Text colour with both decorations following: only the present one follows.
  EbAttr green, u;
  green.m_textColor = kGreen;
  u.m_underlineColor = kRed;
  // Here the decorations are judged by the target: its red underline turns green with the text,
  // and the absent strike-out is not created.
  u.changeAttr(green, ATTR_COLOR | ATTR_UNDERLINE_FOLLOWS | ATTR_STRIKEOUT_FOLLOWS);
  EXPECT_EQ(u.m_textColor, kGreen);
  EXPECT_EQ(u.m_underlineColor, kGreen);
  EXPECT_FALSE(u.getFontStrikeout());

  EbAttr all;
  EbAttr s2;
  s2.setFaceName(u"DejaVu Sans");
  s2.setFontSize(300);
  s2.setFontBold(true);
  s2.setFontItalic(true);
  s2.m_backgroundColor = kRed;
  // The blue is there to show that it is not copied: only the presence of the strike-out reaches
  // the target.
  s2.m_strikeoutColor = kBlue;
  s2.setOpacity(0.5f);
  all.changeAttr(s2, ATTR_ALL);
  EXPECT_EQ(all.getFaceName(), u"DejaVu Sans");
  EXPECT_EQ(all.getFontSize(), 300);
  EXPECT_TRUE(all.getFontBold());
  EXPECT_TRUE(all.getFontItalic());
  EXPECT_EQ(all.m_backgroundColor, kRed);
  EXPECT_EQ(all.m_strikeoutColor, all.m_textColor);  // strike-out on follows the text colour
  EXPECT_FLOAT_EQ(all.getOpacity(), 0.5f);
  EbAttr zero;
  // Written to the field directly because setFontSize would refuse 0. As a source, such a size
  // leaves the target's 300 in place.
  zero.m_fontSize = 0;
  all.changeAttr(zero, ATTR_SIZE);
  EXPECT_EQ(all.getFontSize(), 300);
}

TEST(EbAttr, DescriptorRoundTrips) {
  EbAttr a;
  a.setFaceName(u"ＭＳ 明朝");
  a.setFontSize(210);
  a.setFontWeight(700);
  a.setFontItalic(true);
  a.m_textColor = kRed;
  a.m_backgroundColor = QXColor(0x123456u);
  a.m_underlineColor = kBlue;
  a.setOpacity(0.25f);
  const UnicodeString d = a.toString();
  // Pins the order and form of the first four fields; the remaining ones are covered only by
  // reading the string back. 0.25 has an exact binary form, so printing it need not lose anything.
  EXPECT_TRUE(d.startsWith(u"'ＭＳ 明朝',210,700,true,")) << d;
  EXPECT_EQ(EbAttr(d), a) << d;
  EbAttr plain;
  EXPECT_EQ(EbAttr(plain.toString()), plain);
}

TEST(EbAttr, ShortOrBadDescriptorsKeepDefaults) {
  const EbAttr def;
  struct Case {
    const char16_t* text;
    int size, weight;
    bool italic;
  };
  // A bad field and an empty one act differently. "abc" keeps the size at 180 and reading goes on
  // to weight 700, while the empty weight in the fifth case ends reading, so the "true" after it
  // leaves italic off.
  const Case cases[] = {
      {u"", 180, 400, false},
      {u"'F'", 180, 400, false},
      {u"'F',0,700", 180, 700, false},     // size 0 keeps the size
      {u"'F',abc,700,yes", 180, 700, true},
      {u"'F',240,,true", 240, 400, false},  // reading stops at the empty field
      {u"'F',240,500,false,'#zz',,,,", 240, 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(textpane_test::utf8(c.text));
    EbAttr a{UnicodeString(c.text)};
    EXPECT_EQ(a.getFontSize(), c.size);
    EXPECT_EQ(a.getFontWeight(), c.weight);
    EXPECT_EQ(a.getFontItalic(), c.italic);
  }
}

// A face reached through an alias keeps the name it was given (as the
// installed face of that name would report it); a face named by another of
// its own names takes its family name.
TEST(EbAttr, TrueFaceNameKeepsAliasesAndTakesFamilyNames) {
  HDC dc = GetDC(nullptr);
  EbAttr mincho{UnicodeString(u"'ＭＳ 明朝',200"), dc};
  EXPECT_EQ(mincho.getFaceName(), u"ＭＳ 明朝");
  EXPECT_EQ(mincho.m_charSet, SHIFTJIS_CHARSET);
  EXPECT_EQ(mincho.m_hasCJKGlyph, 1);
  EbAttr alias{UnicodeString(u"'IPAex Gothic Alias'"), dc};
  EXPECT_EQ(alias.getFaceName(), u"IPAex Gothic Alias");
  EbAttr localised{UnicodeString(u"'IPA明朝'"), dc};
  EXPECT_EQ(localised.getFaceName(), u"IPAMincho");
  EbAttr latin{UnicodeString(u"'DejaVu Sans'"), dc};
  EXPECT_EQ(latin.getFaceName(), u"DejaVu Sans");
  EXPECT_EQ(latin.m_charSet, ANSI_CHARSET);
  EXPECT_FALSE(latin.isCJKCharSet());
  ReleaseDC(nullptr, dc);
  EbAttr gothic;
  gothic.setFaceName(u"ＭＳ ゴシック");
  // This call has to come before the character set is checked: setFaceName left DEFAULT_CHARSET,
  // and no device context was given, so the query itself resolves it.
  EXPECT_TRUE(gothic.isCJKCharSet());
  EXPECT_EQ(gothic.m_charSet, SHIFTJIS_CHARSET);
  // A face in a Western character set with ideographs counts as CJK.
  EbAttr mixed;
  mixed.m_charSet = ANSI_CHARSET;
  mixed.m_hasCJKGlyph = 1;
  EXPECT_TRUE(mixed.isCJKCharSet());
}

std::string run(const std::string& cmd) { return fptest::RunCommand(cmd).text; }

// The hmtx advance of code points and the OS/2 Windows metrics, by fontTools.
std::map<int, int> hmtx(const char* file, const std::string& codes, int& ascent, int& descent) {
  // The script is passed to the shell inside double quotes, so the Python code may use single
  // quotes only. It prints ascent and descent first, then a code point and its advance on each
  // line.
  const std::string script = "from fontTools.ttLib import TTFont\nt=TTFont('" + std::string(file) +
                             "')\no=t['OS/2']; print(o.usWinAscent, o.usWinDescent)\ncm=t.getBestCmap()\n"
                             "for c in [" + codes + "]: print(c, t['hmtx'][cm[c]][0])\n";
  std::istringstream in(run(std::string(TEXTPANE_PYTHON) + " -c \"" + script + "\" 2>/dev/null"));
  std::map<int, int> out;
  // If the script prints nothing these are not positive, and the caller's ASSERT_GT stops the
  // test. A code point without a glyph ends the script early, and adv.at then throws for it.
  ascent = descent = -1;
  in >> ascent >> descent;
  int c, w;
  while (in >> c >> w) out[c] = w;
  return out;
}

TEST(EbAttr, MetricsAreTheFontsScaledBySize) {
  if (run(std::string(TEXTPANE_PYTHON) + " -c 'import fontTools; print(1)' 2>/dev/null") != "1\n")
    GTEST_SKIP() << "python3-fonttools missing";
  struct Case {
    const char16_t* face;
    const char* file;
    const char16_t* sample;
  };
  const Case cases[] = {
      {u"IPAexGothic", "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf", u"Ag1 漢あ。"},
      {u"ＭＳ 明朝", "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf", u"Wq,漢ナ"},
      {u"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", u"AVWaim."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const UnicodeString sample(c.sample);
    std::string codes;
    // Each code is followed by a comma, the last too, which a Python list allows. The samples hold
    // no surrogate pairs, so a unit is a whole code point.
    for (int32_t i = 0; i < sample.length(); ++i) codes += std::to_string(sample.charAt(i)) + ",";
    int ascent, descent;
    const std::map<int, int> adv = hmtx(c.file, codes, ascent, descent);
    ASSERT_GT(ascent, 0);
    // At 2048 the scaling changes nothing and the font's own numbers must appear; 210 and 333
    // bring rounding into play.
    for (int size : {210, 333, 2048}) {
      EbAttr a;
      a.setFaceName(c.face);
      a.setFontSize(size);
      HDC dc = GetDC(nullptr);
      HFONT f = a.createLogFont(QXWritingMode());
      ASSERT_NE(f, nullptr);
      HGDIOBJ old = SelectObject(dc, f);
      TEXTMETRICW tm{};
      // The font must already be selected, since the metrics are read from the context.
      a.getTextMetrics(dc, tm, false, -1);
      EXPECT_EQ(a.getAscent(tm), ebMulDiv(ascent, size, 2048));
      EXPECT_EQ(a.getDescent(tm), ebMulDiv(descent, size, 2048));
      // All three fonts are expected to give 614 design units with line spacing -1; at size 210
      // that is 62.96, rounded to 63. Line spacing 0, tried below, gives no external leading.
      EXPECT_EQ(a.getExternalLeading(tm), ebMulDiv(614, size, 2048));
      for (int32_t i = 0; i < sample.length(); ++i)
        EXPECT_EQ(a.getCharWidth(dc, sample.charAt(i), tm), ebMulDiv(adv.at(sample.charAt(i)), size, 2048));
      TEXTMETRICW none{};
      a.getTextMetrics(dc, none, false, 0);
      EXPECT_EQ(none.tmExternalLeading, 0);
      // The old font goes back first, because a font still selected in a context cannot be
      // deleted.
      SelectObject(dc, old);
      DeleteObject(f);
      ReleaseDC(nullptr, dc);
    }
  }
}

TEST(EbAttr, MulDivRoundsAndClamps) {
  // 1802 * 381 / 2048 is 335.2, which rounds down. Halves go away from zero, so 1.5 becomes 2 and
  // -1.5 becomes -2, and a zero divisor gives -1.
  EXPECT_EQ(ebMulDiv(1802, 381, 2048), 335);
  EXPECT_EQ(ebMulDiv(3, 1, 2), 2);
  EXPECT_EQ(ebMulDiv(-3, 1, 2), -2);
  EXPECT_EQ(ebMulDiv(1, 1, 0), -1);
  // The quotient 2^60 does not fit and is held at the largest int32_t.
  EXPECT_EQ(ebMulDiv(1 << 30, 1 << 30, 1), INT32_MAX);
  // The product exceeds 32 bits but the result, 1310720000, does not, so the multiplication must
  // be done in a wider type.
  EXPECT_EQ(ebMulDiv(2500, 1 << 30, 2048), int32_t(int64_t(2500) * (1 << 30) / 2048));
}

}  // namespace
