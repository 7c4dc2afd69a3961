/*
 * Pins down how numbers with units, names, strings and colours are parsed, converted, compared and
 * written back. Many tests go through QXParser::parse, which turns a text into a QXValue of a
 * fitting kind; others build values directly, convert them through QXLength or step through
 * QXTokenizer. Some kinds, units and name numbers are written out as figures, so a renumbering in
 * the library shows up here. Text that cannot be read as asked gives a fallback in these tests,
 * such as a string, 0, null or NaN, rather than an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "corelib/qxvalue.h"

namespace value_test {

using namespace QXCommonNS;

namespace {
UnicodeString U(const char* s) { return UnicodeString::fromUTF8(s); }
std::string S(const UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}
}  // namespace

struct LengthCase {
  const char* text;
  int unit;
  double points;
};
// Points follow from 72 to the inch: 10 mm is 10 * 72 / 25.4, and 1440 twips at 20 to the point
// are 72. The suffixes tw and twip must give the same unit, 29.
const LengthCase kLengths[] = {
    {"10mm", 7, 28.346456692913385}, {"1in", 8, 72.0},  {"12pt", 9, 12.0},  {"1440tw", 29, 72.0},
    {"1440twip", 29, 72.0},          {"2.54cm", 6, 72.0}, {"1pc", 10, 12.0}, {"-3.5mm", 7, -9.921259842519685},
};

TEST(QXParser, ParsesEachLengthUnit) {
  for (const LengthCase& c : kLengths) {
    SCOPED_TRACE(c.text);
    QXValue v = QXParser::parse(U(c.text), 0);
    ASSERT_TRUE(v.isReal());
    EXPECT_EQ(v.getUnitType(), c.unit);
    // The kind packs the unit above three low bits that hold 2 for these lengths: millimetres,
    // unit 7, give 7 * 8 + 2 = 58.
    EXPECT_EQ(v.getKind(), c.unit * 8 + 2);
    EXPECT_NEAR(v.getRealValue(QXUnitPt), c.points, 1e-9);
    EXPECT_NEAR(QXLength(v).getRealValue(QXUnitPt), c.points, 1e-4);
  }
}

TEST(QXValue, TextFormsReadBackUnchanged) {
  // The picks are ones that writing as text could spoil: the int32_t limits must stay integers,
  // 12.0 must not come back as the integer 12, and 1/3 needs enough digits to read back exactly.
  std::vector<QXValue> values = {
      QXValue(0), QXValue(42), QXValue(-7), QXValue(std::numeric_limits<int32_t>::max()),
      QXValue(std::numeric_limits<int32_t>::min()), QXValue(12.0), QXValue(0.1), QXValue(-2.5e-7),
      QXValue(1e300), QXValue(123456789.125), QXValue(1.0 / 3.0), QXValue(50.0, QXUnitPercent),
      QXValue(QXColor(0x12AB34)), QXValue(QXColor::getTransparent()), QXValue(QXName(QXN_none)),
      QXValue(U("some text"), QXUnitNone), QXValue(U("quoted"), QXUnitLiteral),
      QXValue(QXLength(28.5f)), QXValue(3.0f, QXUnitDeg)};
  const int units[] = {QXUnitCm, QXUnitMm, QXUnitIn, QXUnitPt, QXUnitPc, QXUnitTwip, QXUnitEm, QXUnitPx};
  for (int u : units) {
    values.push_back(QXValue(10.0, u));
    values.push_back(QXValue(0.3, u));
    values.push_back(QXValue(-1234.5678, u));
    values.push_back(QXValue(1.0 / 7.0, u));
  }
  for (const QXValue& v : values) {
    UnicodeString text = v.toString();
    SCOPED_TRACE(S(text));
    QXValue back = QXParser::parse(text, 0);
    EXPECT_EQ(back.getKind(), v.getKind());
    EXPECT_TRUE(back == v);
    EXPECT_EQ(back.toString(), text);
  }
}

TEST(QXParser, KindsOfText) {
  // Asked again, the same texts give the same values; one changed by its holder stays its own.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(QXParser::parse(U("12")).isInteger());
    EXPECT_EQ(QXParser::parse(U(" 12 ")).getIntegerValue(), 12);
    EXPECT_TRUE(QXParser::parse(U("12.0")).isReal());
    EXPECT_TRUE(QXParser::parse(U("3000000000")).isReal());
    EXPECT_EQ(QXParser::parse(U("-5")).getIntegerValue(), -5);
    EXPECT_DOUBLE_EQ(QXParser::parse(U("1e3")).getRealValue(), 1000.0);
    EXPECT_DOUBLE_EQ(QXParser::parse(U("2.5E-2")).getRealValue(), 0.025);
    EXPECT_EQ(QXParser::parse(U("1em")).getUnitType(), QXUnitEm);
    EXPECT_DOUBLE_EQ(QXParser::parse(U("50%")).getRealValue(QXUnitNumber), 0.5);
    EXPECT_DOUBLE_EQ(QXParser::parse(U("50%")).getRealValue(QXUnitPercent), 50.0);
    QXValue name = QXParser::parse(U("true"));
    EXPECT_TRUE(name.isName());
    EXPECT_TRUE(name.isTrue());
    EXPECT_TRUE(QXParser::parse(U("yes")).isTrue());
    // A number followed by other words is no number: the whole text stays a string and reads as 0
    // when an integer is asked for.
    QXValue text = QXParser::parse(U("12 apples"));
    EXPECT_TRUE(text.isString());
    EXPECT_EQ(text.getStringValue(), U("12 apples"));
    EXPECT_EQ(text.getIntegerValue(), 0);
    // Empty text gives an empty string, not the null value of kind 0; isEmpty holds for both and
    // cannot tell them apart.
    QXValue empty = QXParser::parse(UnicodeString());
    EXPECT_TRUE(empty.isString());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.getStringValue().length(), 0);
    EXPECT_TRUE(QXParser::parse(U("#12345")).isString());  // not a CSS colour
    EXPECT_EQ(QXParser::parse(U("#abc")).getColorValue().getRGB(), 0xAABBCCu);
    EXPECT_EQ(QXParser::parse(U("rgb(1, 2, 3)")).getColorValue().getRGB(), 0x010203u);
    EXPECT_TRUE(QXValue().isEmpty());
    EXPECT_EQ(QXValue().getKind(), 0);
    QXValue changed = QXParser::parse(U("12"));
    // Setting an item on this result must not reach a later parse of the same text, which still
    // has to be a plain integer.
    changed.setNamedItem(QXName(U("x")), QXValue(1));
    EXPECT_TRUE(QXParser::parse(U("12")).isInteger());
    EXPECT_FALSE(QXParser::parse(U("12")).isCompound());
  }
}

TEST(QXValue, ConversionsAndStrings) {
  // Halves round away from zero, and 1e20 is held to the largest int32_t rather than wrapping.
  EXPECT_EQ(QXValue(2.5).getIntegerValue(), 3);
  EXPECT_EQ(QXValue(-2.5).getIntegerValue(), -3);
  EXPECT_EQ(QXValue(1e20).getIntegerValue(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(QXValue(U("42")).getIntegerValue(), 42);
  EXPECT_NEAR(QXValue(U("10mm")).getRealValue(QXUnitIn), 10 / 25.4, 1e-12);
  // An em depends on a font size that is not given here, so the conversion has no answer and gives
  // NaN.
  EXPECT_TRUE(std::isnan(QXValue(1.0, QXUnitEm).getRealValue(QXUnitPt)));
  EXPECT_TRUE(std::isnan(QXValue(U("abc")).getRealValue()));
  EXPECT_NEAR(QXValue(180.0, QXUnitDeg).getRealValue(QXUnitRad), 3.14159265358979, 1e-12);
  EXPECT_DOUBLE_EQ(QXValue(7).getRealValue(QXUnitMm), 7.0);
  EXPECT_EQ(QXValue(QXName(U("hello"))).getStringValue(), U("hello"));
  EXPECT_EQ(QXValue(U("Hello")).getLowerNameValue(), QXName(U("hello")));
  EXPECT_EQ(QXValue(U("x")).getNameValue(), QXName());
}

TEST(QXValue, NamedItems) {
  QXValue v(QXName(U("chapter1")));
  // The null name stands for the value itself, so a plain value answers it; once items are set it
  // still gives the original base value, and toString shows that alone.
  EXPECT_EQ(v.getNamedItem(QXName()).getNameValue(), QXName(U("chapter1")));
  EXPECT_TRUE(v.getNamedItem(QXName(QXN_page)).isNull());
  v.setNamedItem(QXName(QXN_nameddest), QXValue(QXName(U("chapter1"))));
  v.setNamedItem(QXName(QXN_page), QXValue(7));
  EXPECT_TRUE(v.isCompound());
  EXPECT_TRUE(v.getNamedValueMap().hasNamedItem(QXName(QXN_page)));
  // Read through its number, 1167, the entry must be the one set as QXN_page, which fixes that
  // enum value.
  EXPECT_EQ(v.getNamedItem(QXName(QXNameEnum(1167))).getIntegerValue(), 7);
  EXPECT_EQ(v.getNamedItem(QXName()).toString(), U("chapter1"));
  EXPECT_EQ(v.toString(), U("chapter1"));
  QXValue copy = v;
  copy.setNamedItem(QXName(QXN_page), QXValue(8));  // copies do not share changes
  EXPECT_EQ(v.getNamedItem(QXName(QXN_page)).getIntegerValue(), 7);
  EXPECT_FALSE(copy == v);
  copy.setNamedItem(QXName(QXN_page), QXValue(7));
  EXPECT_TRUE(copy == v);
  EXPECT_TRUE(QXValue(3).getNamedValueMap().empty());
  EXPECT_TRUE(QXValue::NULL_VALUE.isNull());
}

TEST(QXValue, Arithmetic) {
  EXPECT_EQ((QXValue(2) + QXValue(3)).getIntegerValue(), 5);
  EXPECT_TRUE((QXValue(2) + QXValue(3)).isInteger());
  // A sum past the int32_t range turns real instead of overflowing, as does the negation of the
  // smallest int32_t below.
  EXPECT_TRUE((QXValue(std::numeric_limits<int32_t>::max()) + QXValue(1)).isReal());
  // The left operand sets the unit: 10 mm minus 1 cm is 0 mm.
  QXValue len = QXValue(10.0, QXUnitMm) - QXValue(1.0, QXUnitCm);
  EXPECT_EQ(len.getUnitType(), QXUnitMm);
  EXPECT_NEAR(len.getRealValue(QXUnitMm), 0.0, 1e-12);
  EXPECT_EQ((QXValue(2.0, QXUnitPt) * QXValue(3)).getUnitType(), QXUnitPt);
  EXPECT_TRUE((QXValue(U("x")) + QXValue(1)).isNull());
  EXPECT_EQ((-QXValue(4)).getIntegerValue(), -4);
  EXPECT_TRUE((-QXValue(std::numeric_limits<int32_t>::min())).isReal());
}

TEST(QXLength, ConversionAndTolerance) {
  EXPECT_FLOAT_EQ(QXLength(1.0, QXUnitIn), 72.0f);
  EXPECT_FLOAT_EQ(QXLength(1.0, QXUnitTwip), 0.05f);
  EXPECT_TRUE(QXLength(3.0, QXUnitEm).isAuto());
  EXPECT_NEAR(QXLength(72.0f).getRealValue(QXUnitMm), 25.4, 1e-5);
  EXPECT_EQ(static_cast<int>(QXLength(10.0, QXUnitMm).getRealValue(29)), 566);
  // The tolerance is exclusive: 0.01 itself is not almost zero at 0.01.
  EXPECT_FALSE(QXLength(0.01f).isAlmostZero(0.01f));
  EXPECT_TRUE(QXLength(0.009f).isAlmostZero(0.01f));
  EXPECT_TRUE(QXLength(10.0f).isAlmostEqual(QXLength(10.0005f)));
  EXPECT_FALSE(QXLength(10.0f).isAlmostEqual(QXLength(10.1f)));
  EXPECT_FLOAT_EQ(QXLength(10.0f) - 2.5f, 7.5f);
  QXValue v(QXLength(12.0f));
  EXPECT_EQ(v.getKind(), 74);
}

struct TokenCase {
  const char* text;
  std::vector<int> kinds;
};

TEST(QXTokenizer, TokenKinds) {
  // A number takes its unit along as one token, and a hyphen stays inside an identifier. Single
  // characters are returned as their own code, as is a quote that is not closed; the text after it
  // is then read as usual. At the end of the text the end token repeats.
  const TokenCase cases[] = {
      {"12pt", {QXTokenizer::QXTokenNumber, QXTokenizer::QXTokenEnd}},
      {"abc-d 12", {QXTokenizer::QXTokenIdentifier, QXTokenizer::QXTokenNumber, QXTokenizer::QXTokenEnd}},
      {"#fff,x", {QXTokenizer::QXTokenColor, ',', QXTokenizer::QXTokenIdentifier, QXTokenizer::QXTokenEnd}},
      {"'abc", {'\'', QXTokenizer::QXTokenIdentifier, QXTokenizer::QXTokenEnd}},
      {"''", {QXTokenizer::QXTokenString, QXTokenizer::QXTokenEnd}},
      {"# (", {'#', '(', QXTokenizer::QXTokenEnd}},
      {"", {QXTokenizer::QXTokenEnd, QXTokenizer::QXTokenEnd}},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.text);
    QXTokenizer t(U(c.text));
    for (int k : c.kinds) {
      EXPECT_EQ(t.nextToken(), k);
      EXPECT_EQ(t.getTokenType(), k);
    }
  }
  // foo is not a unit, so the number ends after 12 and the rest becomes a name of its own.
  QXTokenizer t(U("12foo"));
  EXPECT_EQ(t.nextTokenValue().getIntegerValue(), 12);
  EXPECT_EQ(t.nextTokenValue().getNameValue(), QXName(U("foo")));
  QXTokenizer p(U("1 2"));
  EXPECT_EQ(p.nextToken(), QXTokenizer::QXTokenNumber);
  p.pushBack();
  EXPECT_EQ(p.nextToken(), QXTokenizer::QXTokenNumber);
  EXPECT_DOUBLE_EQ(p.getTokenNumber(), 1.0);
}

TEST(QXTokenizer, SeparatedValues) {
  // Blanks inside a value shrink to one and quotes are taken off. An empty result alone is
  // ambiguous; the end token tells that the text is finished.
  QXTokenizer t(U("Arial  Unicode , 'Times New', serif"));
  EXPECT_EQ(t.nextSeparatedValue(u','), U("Arial Unicode"));
  EXPECT_EQ(t.nextSeparatedValue(u','), U("Times New"));
  EXPECT_EQ(t.nextSeparatedValue(u','), U("serif"));
  EXPECT_EQ(t.nextSeparatedValue(u','), UnicodeString());
  EXPECT_EQ(t.getTokenType(), QXTokenizer::QXTokenEnd);

  QXTokenizer s(U(" 1.5  2 3"));
  EXPECT_EQ(s.nextSeparatedValue(u' '), U("1.5"));
  EXPECT_EQ(s.nextSeparatedValue(u' '), U("2"));
  EXPECT_EQ(s.nextSeparatedValue(u' '), U("3"));
  EXPECT_TRUE(s.nextSeparatedValue(u' ').isEmpty());

  // A comma inside quotes does not split, and an unclosed quote is dropped with the rest of the
  // text taken as the value.
  QXTokenizer q(U("'a,b',c,'unclosed"));
  EXPECT_EQ(q.nextSeparatedValue(u','), U("a,b"));
  EXPECT_EQ(q.nextSeparatedValue(u','), U("c"));
  EXPECT_EQ(q.nextSeparatedValue(u','), U("unclosed"));
  EXPECT_TRUE(q.nextSeparatedValue(u',').isEmpty());
}

namespace {
double item(const QXValue& v, QXNameEnum n, int unit = QXUnitNumber) {
  return v.getNamedItem(QXName(n)).getRealValue(unit);
}
}  // namespace

TEST(QXParser, Destinations) {
  QXValue a = QXParser::parsePDFOpenParameters(U("a.pdf#page=3&zoom=150,10,20"), false);
  EXPECT_EQ(a.getNamedItem(QXName(QXN_uri)).getStringValue(), U("a.pdf"));
  EXPECT_EQ(item(a, QXN_page), 3);
  // A single page is also the last page; a backward range such as 5-2 below is cut to its first
  // page, so both give 5.
  EXPECT_EQ(item(a, QXN_last_page), 3);
  EXPECT_EQ(item(a, QXN_zoom), 150);
  EXPECT_NEAR(item(a, QXN_left, QXUnitPt), 10, 1e-6);
  EXPECT_NEAR(item(a, QXN_top, QXUnitPt), 20, 1e-6);
  EXPECT_EQ(a.getNamedItem(QXName(QXN_view)).getNameValue(), QXName(QXN_xyz));

  QXValue b = QXParser::parsePDFOpenParameters(U("b.pdf"), false);
  EXPECT_EQ(item(b, QXN_page), 1);
  EXPECT_TRUE(QXParser::parsePDFOpenParameters(U("#page=2"), false).isNull());
  // A named destination wins over a page, even one written before it, and the page is left out.
  QXValue c = QXParser::parsePDFOpenParameters(U("c.pdf#page=3&nameddest=intro"), false);
  EXPECT_EQ(c.getNamedItem(QXName(QXN_nameddest)).getNameValue(), QXName(U("intro")));
  EXPECT_FALSE(c.hasNamedItem(QXName(QXN_page)));
  QXValue r = QXParser::parsePDFOpenParameters(U("d.pdf#page=5-2"), false);
  EXPECT_EQ(item(r, QXN_page), 5);
  EXPECT_EQ(item(r, QXN_last_page), 5);

  EXPECT_EQ(QXParser::parseDestinationType(U("FitH")).getNameValue(), QXName(QXN_fith));
  QXValue z = QXParser::parseDestinationType(U("150%"));
  EXPECT_EQ(z.getNamedItem(QXName()).getNameValue(), QXName(QXN_xyz_top));
  EXPECT_EQ(item(z, QXN_zoom), 150);
  EXPECT_EQ(item(QXParser::parseDestinationType(U("XYZ 200")), QXN_zoom), 200);
  EXPECT_EQ(QXParser::parseDestinationType(U("bogus")).getNameValue(), QXName(QXN_xyz_top));

  // The second argument is the page to fall back on: #zoom=50 names none and gets 9, while #page=4
  // overrides it.
  QXValue n = QXParser::parseInternalDestination(U("chapter1"), 9);
  EXPECT_EQ(n.getNamedItem(QXName(QXN_nameddest)).getStringValue(), U("chapter1"));
  EXPECT_EQ(n.getNamedItem(QXName()).getStringValue(), U("chapter1"));
  QXValue p = QXParser::parseInternalDestination(U("7#zoom=200"), 9);
  EXPECT_EQ(item(p, QXN_page), 7);
  EXPECT_EQ(item(p, QXN_zoom), 200);
  EXPECT_EQ(item(QXParser::parseInternalDestination(U("#page=4"), 9), QXN_page), 4);
  EXPECT_EQ(item(QXParser::parseInternalDestination(U("#zoom=50"), 9), QXN_page), 9);
  EXPECT_TRUE(QXParser::parseInternalDestination(U("  "), 9).isNull());
}

}  // namespace value_test
