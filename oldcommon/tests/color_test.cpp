// Colours: construction, conversions, keywords, string forms, parsing and the colour values.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fptest/run_command.h"
#include "oldcommon/qlcolor.h"
#include "oldcommon/qlvalue.h"
#include "unicode_print.h"

namespace color_test {

using namespace QelCommon;

QLName name(const char16_t* t) { return QLName(UnicodeString(t)); }
UnicodeString text(const char16_t* t) { return UnicodeString(t); }

TEST(Color, Construction) {
  // Components are clamped before they are packed: 300 becomes FF, -5 becomes 00 and 128 is 80.
  EXPECT_EQ(QLColor(300, -5, 128).getRGB(), 0xFF0080u);
  // A word with bits above the 24 of RGB is kept as given and counts as invalid; the transparent
  // colour is the exception, so the two states exclude each other.
  const QLColor odd(0x12345678u);
  EXPECT_EQ(odd.getRGB(), 0x12345678u);
  EXPECT_TRUE(odd.isInvalid() && !odd.isTransparent());
  EXPECT_FALSE(QLColor::getTransparent().isInvalid());
  EXPECT_TRUE(QLColor::getInvalidColor().isInvalid());
  EXPECT_EQ(QLColor::fromBGR(0x112233u).getRGB(), 0x332211u);
  // The swapped form has room for three bytes, so transparent comes out like white and can't be
  // told from it afterwards.
  EXPECT_EQ(QLColor::getTransparent().getBGR(), 0xFFFFFFu);
  // The argument type picks the constructor: a float is a grey level, clamped to 0 through 1,
  // while an unsigned value is an RGB word. Dropping the "f" or "u" from a literal can change the
  // meaning.
  EXPECT_EQ(QLColor(1.5f).getGrayscale(), 1.0f);
  EXPECT_EQ(QLColor(1.5f).getRGB(), 0xFFFFFFu);
  EXPECT_EQ(QLColor(-0.2f).getGrayscale(), 0.0f);
  EXPECT_EQ(QLColor(-0.2f).getRGB(), 0u);

  // Black scales the other inks: red is (1 - 0.2) * (1 - 0.1) * 255 = 183.6, rounded to 184 or B8.
  // Green is 0.54 * 255, giving 8A, and blue 0.36 * 255, giving 5C.
  const QLColor cmyk(0.2f, 0.4f, 0.6f, 0.1f);
  EXPECT_TRUE(cmyk.isCMYK() && cmyk.hasCMYKRGB());
  EXPECT_EQ(cmyk.getRGB(), 0xB88A5Cu);
  // Inks outside 0 through 1 are clamped, so 2 acts as 1 and -1 as 0. Half an ink gives 127.5,
  // which rounds up to 0x80.
  struct Case {
    float c, m, y, k;
    uint32_t rgb;
  } words[] = {{0, 0, 0, 0, 0xFFFFFF}, {1, 0, 0, 0, 0x00FFFF}, {0.5f, 0, 0, 0, 0x80FFFF},
               {0, 0, 0, 0.5f, 0x808080}, {1, 1, 1, 1, 0}, {2, 0, 0, 0, 0x00FFFF}, {-1, 0, 0, 0, 0xFFFFFF}};
  for (const Case& w : words) EXPECT_EQ(QLColor::cmyk2rgb(w.c, w.m, w.y, w.k), w.rgb) << w.c << " " << w.k;
  // K comes from the largest component, 1 - 128/255, and the inks are plain differences from it: M
  // is (128 - 64)/255 and Y is (128 - 32)/255. They aren't divided by 1 - K, so converting back
  // doesn't restore 804020: green becomes 0.749 * 128, about 96 or 0x60.
  const QLColor back = QLColor::rgb2cmyk(0x804020u);
  EXPECT_NEAR(back.getM(), 0.25098f, 1e-5);
  EXPECT_NEAR(back.getY(), 0.376471f, 1e-5);
  EXPECT_NEAR(back.getK(), 0.498039f, 1e-5);
  EXPECT_EQ(back.getRGB(), 0x806050u);
  // The conversion is exact both ways when the largest component is 255, as K is then 0, or when
  // the three are equal, as C, M and Y are then 0.
  for (uint32_t w : {0xFF0000u, 0x00FF80u, 0x808080u, 0u, 0xFFFFFFu}) EXPECT_EQ(QLColor::rgb2cmyk(w).getRGB(), w);

  // An empty colorant name stands for the registration colour, which prints on each plate and
  // reports its name as "All".
  const QLColor all(UnicodeString(), 0.5f);
  EXPECT_TRUE(all.isRegistration());
  EXPECT_EQ(all.getSeparationColorName(), text(u"All"));
  EXPECT_EQ(all.getRGB(), 0x808080u);
  EXPECT_EQ(all.getSeparationC(), 1.0f);
  EXPECT_EQ(all.getSeparationK(), 1.0f);
  // getRGB lightens black by the tint, giving 808080, but here the tint is put on the four inks
  // first. At 0.5 for each, a component is 0.5 * 0.5 * 255 = 63.75, rounded to 0x40.
  EXPECT_EQ(all.getSeparationRGB(), 0x404040u);
  EXPECT_EQ(QLColor(text(u"Gold"), 1.0f, 0, 0.2f, 1, 0).getSeparationRGB(), QLColor::cmyk2rgb(0, 0.2f, 1, 0));
  const QLColor gold(QLColor(0xFF0000u), text(u"Gold"), 0.5f);
  EXPECT_TRUE(gold.hasSeparationRGB() && gold.hasSeparationTint() && !gold.hasSeparationCMYK());
  // Without CMYK values the tint mixes the given RGB with white: at 0.5 the red stays FF and the
  // zeros go halfway, to 0x80.
  EXPECT_EQ(gold.getSeparationRGB(), 0xFF8080u);

  // Colorant names are compared with case, except that "All" in any case means registration.
  EXPECT_NE(QLColor(text(u"Gold"), 0.5f), QLColor(text(u"gold"), 0.5f));
  EXPECT_EQ(QLColor(text(u"ALL"), 0.5f), QLColor(text(u"all"), 0.5f));
  EXPECT_EQ(QLColor(0x123456u), QLColor(0x123456u));
  EXPECT_NE(QLColor(0x123456u), QLColor(0x123457u));
  // Equality has no tolerance: 0.5f + 1e-7f is a neighbouring float, two steps above 0.5f, and
  // already makes a different colour.
  EXPECT_NE(QLColor(0.5f), QLColor(QLColor(0x808080u), 0.5f + 1e-7f));
  const QLColor black(0u);
  // Names that start with "#" are reserved, so an unknown one, or one that doesn't fit these four
  // values, makes the colour invalid. A name without "#" is taken as a profile name and isn't
  // looked up.
  EXPECT_TRUE(QLColor(black, text(u"#RGB"), 1, 0, 0, 0).isInvalid());
  EXPECT_TRUE(QLColor(black, text(u"#Foo"), 1, 0, 0, 0).isInvalid());
  EXPECT_FALSE(QLColor(black, text(u"#CMYK"), 1, 0, 0, 0).isInvalid());
  EXPECT_FALSE(QLColor(black, text(u"sRGB"), 1, 0, 0, 0).isInvalid());
  // Dark is two thirds of each component: 3 gives 2 and 255 gives 170, or AA.
  EXPECT_EQ(QLColor(0x030303u).getDark().getRGB(), 0x020202u);
  EXPECT_EQ(QLColor(0xFFFFFFu).getDark().getRGB(), 0xAAAAAAu);
  // Light goes halfway to white and rounds up: 100 gives 177.5 and so 178 or B2, and 0 gives 128.
  EXPECT_EQ(QLColor(0x646464u).getLight().getRGB(), 0xB2B2B2u);
  EXPECT_EQ(QLColor(0u).getLight().getRGB(), 0x808080u);
}

TEST(Color, KeywordsAndStringForms) {
  // Keywords are matched without regard to case, and an unknown one gives the invalid colour
  // rather than black.
  EXPECT_TRUE(QLColor(name(u"Transparent")).isTransparent());
  EXPECT_EQ(QLColor(name(u"DarkSeaGreen")).getRGB(), 0x8FBC8Fu);
  EXPECT_TRUE(QLColor(name(u"foo")).isInvalid());
  EXPECT_TRUE(QLColor(name(u"Foo")).isInvalid());
  // Several keywords share an RGB value, so the way back has to settle on one: cyan over aqua,
  // magenta over fuchsia, and the "gray" spellings over "grey".
  EXPECT_EQ(QLColor(0x00FFFFu).getColorName(), name(u"cyan"));
  EXPECT_EQ(QLColor(0xFF00FFu).getColorName(), name(u"magenta"));
  EXPECT_EQ(QLColor(0x808080u).getColorName(), name(u"gray"));
  EXPECT_EQ(QLColor(0x2F4F4Fu).getColorName(), name(u"darkslategray"));
  EXPECT_EQ(QLColor(0xFFFFFFFFu).getColorName(), name(u"transparent"));
  EXPECT_TRUE(QLColor(0x123456u).getColorName().isEmpty());

  // Each row holds the two spellings of one colour. The XSL form packs RGB and the extra values
  // into a single rgb-icc call, while the SVG form puts a keyword or hex value first and adds
  // icc-color after it. "Ink" is purple because its RGB is taken from the inks at full strength,
  // without the tint of 0.25.
  struct Case {
    QLColor colour;
    const char16_t* xsl;
    const char16_t* svg;
  } cases[] = {
      {QLColor(0xFF0000u), u"#FF0000", u"red"},
      {QLColor(0x123456u), u"#123456", u"#123456"},
      {QLColor::getInvalidColor(), u"", u""},
      {QLColor::getTransparent(), u"transparent", u"transparent"},
      {QLColor(0.2f, 0.4f, 0.6f, 0.1f), u"rgb-icc(184,138,92,#CMYK,0.2,0.4,0.6,0.1)",
       u"#B88A5C icc-color(#CMYK,0.2,0.4,0.6,0.1)"},
      {QLColor(QLColor(0xFF0000u), text(u"Gold"), 0.5f), u"rgb-icc(255,0,0,#SEPARATION,\"Gold\",0.5)",
       u"red icc-color(#SEPARATION,\"Gold\",0.5)"},
      {QLColor(UnicodeString(), 1.0f), u"rgb-icc(#SEPARATION,1)", u"black icc-color(#SEPARATION,1)"},
      {QLColor(text(u"Ink"), 0.25f, 0, 1, 0, 0.5f), u"rgb-icc(#SEPARATION,\"Ink\",0.25,0,1,0,0.5)",
       u"purple icc-color(#SEPARATION,\"Ink\",0.25,0,1,0,0.5)"},
      {QLColor(0.5f), u"rgb-icc(128,128,128,#GRAYSCALE,0.5)", u"gray icc-color(#GRAYSCALE,0.5)"},
      {QLColor(QLColor(0x0000FFu), text(u"sRGB"), 1, 0.5f, 0, 1e-5f), u"rgb-icc(0,0,255,sRGB,1,0.5,0,1e-05)",
       u"blue icc-color(sRGB,1,0.5,0,1e-05)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.colour.toString(false), text(c.xsl));
    EXPECT_EQ(c.colour.toString(true), text(c.svg));
  }
}

// Every keyword parses to what rsvg-convert paints for it, and the keyword of that RGB names it again.
TEST(Color, KeywordsEqualRsvg) {
  // The oracle is an external renderer, so the test is skipped where the tools aren't installed.
  if (!fptest::HaveCommand("rsvg-convert") || !fptest::HaveCommand("python3")) GTEST_SKIP() << "no rsvg-convert";
  const std::string script = std::string(FORMPEN_TEST_DATA) + "/paint_keywords.py";
  const std::string names =
      "aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond blue blueviolet brown "
      "burlywood cadetblue chartreuse chocolate coral cornflowerblue cornsilk crimson cyan darkblue darkcyan "
      "darkgoldenrod darkgray darkgreen darkgrey darkkhaki darkmagenta darkolivegreen darkorange darkorchid darkred "
      "darksalmon darkseagreen darkslateblue darkslategray darkslategrey darkturquoise darkviolet deeppink "
      "deepskyblue dimgray dimgrey dodgerblue firebrick floralwhite forestgreen fuchsia gainsboro ghostwhite gold "
      "goldenrod gray grey green greenyellow honeydew hotpink indianred indigo ivory khaki lavender lavenderblush "
      "lawngreen lemonchiffon lightblue lightcoral lightcyan lightgoldenrodyellow lightgray lightgreen lightgrey "
      "lightpink lightsalmon lightseagreen lightskyblue lightslategray lightslategrey lightsteelblue lightyellow "
      "lime limegreen linen magenta maroon mediumaquamarine mediumblue mediumorchid mediumpurple mediumseagreen "
      "mediumslateblue mediumspringgreen mediumturquoise mediumvioletred midnightblue mintcream mistyrose moccasin "
      "navajowhite navy oldlace olive olivedrab orange orangered orchid palegoldenrod palegreen paleturquoise "
      "palevioletred papayawhip peachpuff peru pink plum powderblue purple red rosybrown royalblue saddlebrown "
      "salmon sandybrown seagreen seashell sienna silver skyblue slateblue slategray slategrey snow springgreen "
      "steelblue tan teal thistle tomato turquoise violet wheat white whitesmoke yellow yellowgreen";
  // The names go in on standard input, and the script answers with pairs of a keyword and a
  // hexadecimal RGB value, which the loop below reads.
  const auto out = fptest::RunCommand("echo '" + names + "' | /usr/bin/python3 " + fptest::ShellQuote(script));
  ASSERT_TRUE(out.ok());
  std::istringstream lines(out.text);
  std::string keyword, hex;
  int n = 0;
  while (lines >> keyword >> hex) {
    const uint32_t painted = uint32_t(std::stoul(hex, nullptr, 16));
    const UnicodeString spelled = UnicodeString::fromUTF8(keyword);
    const QLValue parsed = QLValue::parseColor(spelled, false);
    EXPECT_EQ(parsed.getColorValue().getRGB(), painted) << keyword;
    // The upper-case spelling takes the other way in, the name constructor, so both lookups are
    // held to the same table.
    UnicodeString upper(spelled);
    upper.toUpper();
    EXPECT_EQ(QLColor(QLName(upper)).getRGB(), painted) << keyword;
    // The keyword written for an RGB value may differ from the one read, as aqua comes back as
    // cyan, so the check compares the colours and not the names.
    const UnicodeString svg = QLColor(painted).toString(true);
    EXPECT_EQ(QLColor(QLName(svg)).getRGB(), painted) << keyword;
    if (keyword == "aqua") { EXPECT_EQ(svg, text(u"cyan")); }
    if (keyword == "grey") { EXPECT_EQ(svg, text(u"gray")); }
    ++n;
  }
  // Without this count, a script that printed nothing or stopped early would pass, since the loop
  // would just end.
  EXPECT_EQ(n, 147);
}

TEST(Color, Parsing) {
  auto colourOf = [](const char16_t* t, bool svg) { return QLValue::parseColor(UnicodeString(t), svg); };
  // A parse that fails isn't an empty value: the whole input comes back as an unknown string, so
  // the caller can still see the text.
  auto failed = [&](const char16_t* t, bool svg) {
    const QLValue v = colourOf(t, svg);
    return v.isUnknownString() && v.getStringValue() == UnicodeString(t);
  };
  // Three hex digits are doubled one by one, so f80 means FF8800.
  EXPECT_EQ(colourOf(u"#f80", false).getColorValue().getRGB(), 0xFF8800u);
  EXPECT_EQ(colourOf(u"  red ", false), QLValue(name(u"red")));
  // A quoted word is a string and a bare number is a number, even though either was passed to the
  // colour parser.
  EXPECT_TRUE(colourOf(u"'red'", false).isLiteralString());
  EXPECT_EQ(colourOf(u"12", false), QLValue(12));
  // These fail outside SVG mode. A trailing icc-color belongs to SVG alone, profile colours aren't
  // read from text, and function names are case-sensitive, so "RGB(1,2,3)" fails although keywords
  // ignore case.
  for (const char16_t* t : {u"", u"rgb(1,2)", u"rgb(255,0,0) icc-color(#CMYK,0,1,1,0)", u"red foo",
                            u"red icc-color(#GRAYSCALE,0.5)", u"rgb-icc(255,0,0,MyProfile,0.5)",
                            u"rgb-icc(255,0,0,#RGB,1,0,0)", u"icc-color(#CMYK,0,1,1,0)", u"(", u"rgb(,,)", u"foo(1)", u"RGB(1,2,3)"}) {
    EXPECT_TRUE(failed(t, false)) << UnicodeString(t);
  }
  // SVG mode forgives unknown text after a plain colour, as "red foo" shows further down, but not
  // after rgb-icc.
  EXPECT_TRUE(failed(u"rgb-icc(255,0,0,#CMYK,0,1,1,0) x", true));
  EXPECT_TRUE(failed(u"bogus icc-color(#CMYK,0,1,1,0)", true));
  EXPECT_TRUE(QLValue::parseColor(QLBogusString::BOGUS_VALUE, false).getStringValue().isEmpty());

  // Percentages and numbers are rounded and clamped like other components: 50% is 127.5 and gives
  // 80, 300 gives FF, -20 gives 00 and 7.5 gives 08. Blanks may take the place of commas.
  struct Rgb {
    const char16_t* text;
    uint32_t rgb;
  } rgbs[] = {{u"rgb(100%, 50%, 0%)", 0xFF8000}, {u"rgb(300,-20,7.5)", 0xFF0008}, {u"rgb(1 2 3)", 0x010203}};
  for (const Rgb& r : rgbs) {
    const QLValue v = colourOf(r.text, false);
    EXPECT_EQ(v.getKindWord(), 193u) << UnicodeString(r.text);
    EXPECT_EQ(v.getColorValue().getRGB(), r.rgb) << UnicodeString(r.text);
  }
  QLColor c = colourOf(u"rgb(255,0,0) icc-color(#CMYK,0,1,1,0)", true).getColorValue();
  EXPECT_TRUE(c.isCMYK());
  EXPECT_EQ(c.getRGB(), 0xFF0000u);
  EXPECT_EQ(c.getM(), 1.0f);
  // With no RGB numbers in front, the RGB part is black. It isn't worked out from the inks, which
  // would give FF0000 here.
  c = colourOf(u"rgb-icc(#CMYK,0,1,1,0)", false).getColorValue();
  EXPECT_TRUE(c.isCMYK() && c.hasCMYKRGB());
  EXPECT_EQ(c.getRGB(), 0u);
  // The tint defaults to 1, so getSeparationTint can't tell a tint of 1 from one that was left
  // out; hasSeparationTint can.
  c = colourOf(u"rgb-icc(0,0,255,#Separation,'Blue Ink')", false).getColorValue();
  EXPECT_TRUE(c.isSeparation());
  EXPECT_EQ(c.getSeparationColorName(), text(u"Blue Ink"));
  EXPECT_EQ(c.getSeparationTint(), 1.0f);
  EXPECT_EQ(c.getRGB(), 0x0000FFu);
  EXPECT_TRUE(c.hasSeparationRGB() && !c.hasSeparationTint() && !c.hasSeparationCMYK());
  c = colourOf(u"rgb-icc(255,0,0,#REGISTRATION,1)", false).getColorValue();
  EXPECT_TRUE(c.isRegistration());
  EXPECT_EQ(c.getSeparationColorName(), text(u"All"));
  EXPECT_EQ(c.getSeparationTint(), 1.0f);
  // The number after the name is the tint, here as a percentage, and the four after it are the
  // inks. As nothing stands before #SEPARATION, the colour reports no RGB of its own.
  c = colourOf(u"rgb-icc(#SEPARATION,\"Ink\",50%,0,1,0,0.5)", false).getColorValue();
  EXPECT_TRUE(!c.hasSeparationRGB() && c.hasSeparationTint() && c.hasSeparationCMYK());
  EXPECT_EQ(c.getSeparationTint(), 0.5f);
  c = colourOf(u"red icc-color(#GRAYSCALE,0.5)", true).getColorValue();
  EXPECT_TRUE(c.isGrayscale());
  EXPECT_EQ(c.getGrayscale(), 0.5f);
  EXPECT_EQ(c.getRGB(), 0xFF0000u);
  EXPECT_EQ(colourOf(u"red foo", true).getColorValue().getRGB(), 0xFF0000u);
  // SVG mode accepts icc-color without a colour in front; the other mode refuses such text.
  c = colourOf(u"icc-color(#SEPARATION,'Gold',0.5)", true).getColorValue();
  EXPECT_TRUE(c.isSeparation() && !c.hasSeparationRGB() && c.hasSeparationTint());

  // These string forms read back to the same colour. (A registration form names no colorant, and a
  // separation without an RGB part reads back over black: those two do not.)
  const QLColor forms[] = {QLColor(0.2f, 0.4f, 0.6f, 0.1f), QLColor(QLColor(0xFF0000u), text(u"Gold"), 0.5f),
                           QLColor(QLColor(0x102030u), text(u"Ink"), 0.25f, 0, 1, 0, 0.5f), QLColor(0.5f),
                           QLColor(0x123456u)};
  for (const QLColor& f : forms) {
    for (bool svg : {false, true}) {
      // The same flag has to be used for writing and reading, because the icc-color suffix of the
      // SVG form doesn't parse in the other mode.
      const QLColor again = QLValue::parseColor(f.toString(svg), svg).getColorValue();
      EXPECT_EQ(again, f) << f.toString(svg);
    }
  }
}

// Colorant and profile names of any length, also outside ASCII, pass through the string forms whole.
TEST(Color, LongAndWideNames) {
  // Lengths count code points. The emoji takes two UTF-16 units, so 10000 of them make a name of
  // 20000 units, which would show a fixed buffer or a cut inside a pair.
  for (int length : {200, 10000}) {
    for (const char16_t* unit : {u"x", u"日", u"\U0001F600"}) {
      UnicodeString ink;
      while (ink.countChar32() < length) ink.append(UnicodeString(unit));
      const QLColor sep(QLColor(0x102030u), ink, 0.5f);
      for (bool svg : {false, true}) {
        const UnicodeString form = sep.toString(svg);
        EXPECT_GE(form.indexOf(ink), 0);
        const QLColor again = QLValue::parseColor(form, svg).getColorValue();
        EXPECT_EQ(again, sep) << length;
        EXPECT_EQ(again.getSeparationColorName(), ink);
      }
      // The long name now serves as a profile name, and it is written without quotes, unlike a
      // colorant name.
      const QLColor icc(QLColor(0x102030u), ink, 1, 0, 0, 0);
      const UnicodeString form = icc.toString(false);
      EXPECT_EQ(form, UnicodeString(u"rgb-icc(16,32,48,").append(ink).append(u",1,0,0,0)"));
      // Real profiles are not read back: the text comes back whole as a string.
      EXPECT_EQ(QLValue::parseColor(form, false).getStringValue(), form);
      // Wrapping the colour in a value and taking it out again doesn't go through text, so the
      // profile colour survives here.
      EXPECT_EQ(QLValue(icc).getColorValue(), icc);
    }
  }
}

TEST(Color, ColourValues) {
  const QLValue plain{QLColor(0x123456u)};
  EXPECT_EQ(plain.getKindWord(), 193u);
  EXPECT_EQ(plain.toString(), text(u"#123456"));
  const QLValue gray{QLColor(0.5f)};
  EXPECT_TRUE(gray.isColor() && gray.isCompound());
  // A colour with extra data is a compound value: the part is stored under its "#" name, and the
  // RGB fallback under the empty name.
  EXPECT_EQ(gray.getNamedItem(name(u"#GRAYSCALE")), QLValue(0.5f, UNIT_NUMBER));
  EXPECT_EQ(gray.getNamedItem(QLName()).getKindWord(), 193u);
  EXPECT_EQ(gray.toString(), text(u"rgb-icc(128,128,128,#GRAYSCALE,0.5)"));
  const QLValue sep{QLColor(QLColor(0xFF0000u), text(u"Gold"), 0.5f, 0, 0, 1, 0)};
  // The separation part is a compound in turn, and its inner #SEPARATION item records which parts
  // were given: 7 when RGB, tint and inks are all there, 2 when there is just the tint. This is
  // how a default tint stays distinct from a given one.
  EXPECT_EQ(sep.getNamedItem(name(u"#SEPARATION")).getNamedItem(name(u"#SEPARATION")), QLValue(7));
  EXPECT_EQ(QLValue(QLColor(text(u"Gold"), 0.5f)).getNamedItem(name(u"#SEPARATION")).getNamedItem(name(u"#SEPARATION")),
            QLValue(2));
  const QLColor colours[] = {QLColor(0.2f, 0.4f, 0.6f, 0.1f), QLColor(0.5f), QLColor(QLColor(0xFF0000u), text(u"Gold"), 0.5f),
                             QLColor(QLColor(0u), text(u"sRGB"), 0.1f, 0.2f, 0.3f, 0.4f), QLColor(0xABCDEFu)};
  for (const QLColor& c : colours) {
    EXPECT_EQ(QLValue(c).getColorValue(), c) << c.toString(false);
    EXPECT_EQ(QLColor(QLValue(c)), c);
    // The two values are built separately, so equality has to compare the contents of compound
    // values.
    EXPECT_EQ(QLValue(c), QLValue(c));
  }
  EXPECT_NE(QLValue(QLColor(0.5f)), QLValue(QLColor(0.25f)));
  // A string isn't looked up as a keyword, so "red" converts as a name but not as a string, while
  // hex text converts from a string too. Values that aren't colours give transparent, not the
  // invalid colour that the QLColor constructor gives for an unknown name.
  EXPECT_TRUE(QLValue(UnicodeString(u"red"), UNIT_NONE).getColorValue().isTransparent());
  EXPECT_EQ(QLValue(name(u"red")).getColorValue().getRGB(), 0xFF0000u);
  EXPECT_EQ(QLValue(UnicodeString(u"#00ff00"), UNIT_NONE).getColorValue().getRGB(), 0x00FF00u);
  EXPECT_TRUE(QLValue(5).getColorValue().isTransparent());
  EXPECT_TRUE(QLValue(name(u"nocolour")).getColorValue().isTransparent());
}

}  // namespace color_test
