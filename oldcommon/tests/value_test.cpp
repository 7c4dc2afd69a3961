// Lengths, typed values, named-value maps and value arithmetic.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>

#include "fptest/run_command.h"
#include "oldcommon/qllength.h"
#include "oldcommon/qlvalue.h"
#include "oldcommon/qlvocabulary.h"
#include "unicode_print.h"

namespace value_test {

using namespace QelCommon;

// Auto is represented by NaN in a QLLength, so this constant doubles as the auto length in the
// tests below and as a plain not-a-number input for values.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

QLValue real(float x, QLValueUnitType u) { return QLValue(x, u); }
// The unit is attached after construction and the number isn't converted, so integer(1, UNIT_IN)
// still holds the integer 1 and only reads as 72 when asked for points.
QLValue integer(int x, QLValueUnitType u) {
  QLValue v(x);
  v.setUnitType(u);
  return v;
}
QLName name(const char16_t* text) { return QLName(UnicodeString(text)); }

// Lengths are held in points whatever unit they are built from: 1 in becomes 72, 1 twip 0.05, 2 pc
// 24. Units that need a context, such as em and percent, can't be resolved here and give auto.
// Reading back in pixels gives NaN, because a pixel size needs the resolution that getPixelCount
// takes.
TEST(Length, UnitsAndPixels) {
  EXPECT_EQ(float(QLLength(1, QLValueUnitIn)), 72.0f);
  EXPECT_EQ(float(QLLength(1, QLValueUnitTwip)), 0.05f);
  EXPECT_NEAR(float(QLLength(2.54f, QLValueUnitCm)), 72.0f, 1e-4);
  EXPECT_NEAR(float(QLLength(25.4f, QLValueUnitMm)), 72.0f, 1e-4);
  EXPECT_EQ(float(QLLength(2, QLValueUnitPc)), 24.0f);
  EXPECT_TRUE(QLLength(3, QLValueUnitEm).isAuto());
  EXPECT_TRUE(QLLength(3, QLValueUnitPercent).isAuto());
  EXPECT_TRUE(std::isnan(QLLength(10).getRealValue(QLValueUnitPx)));
  EXPECT_EQ(QLLength(10).getRealValue(QLValueUnitPt), 10.0f);
  EXPECT_EQ(QLLength(144).getRealValue(QLValueUnitIn), 2.0f);

  EXPECT_EQ(QLLength(72).getPixelCount(96), 96);
  // Halves round away from zero: 0.375 pt at 96 dpi is 0.375 * 96 / 72 = 0.5 pixel, giving 1, and
  // the negative gives -1, while 0.3 pt is 0.4 pixel and gives 0.
  EXPECT_EQ(QLLength(0.375f).getPixelCount(96), 1);
  EXPECT_EQ(QLLength(-0.375f).getPixelCount(96), -1);
  EXPECT_EQ(QLLength(0.3f).getPixelCount(96), 0);
  // INT_MIN marks a count that can't be expressed, both for auto and for a length too large for an
  // int.
  EXPECT_EQ(QLLength(kNaN).getPixelCount(96), INT_MIN);
  EXPECT_EQ(QLLength(1e30f).getPixelCount(96), INT_MIN);
}

TEST(Length, TestsAndAuto) {
  // The tolerance is exclusive: a length exactly as large as the tolerance no longer counts as
  // almost zero, on either side of zero.
  EXPECT_FALSE(QLLength(0.01f).isAlmostZero(0.01f));
  EXPECT_FALSE(QLLength(-0.01f).isAlmostZero(0.01f));
  EXPECT_TRUE(QLLength(0.009f).isAlmostZero(0.01f));
  EXPECT_FALSE(QLLength(0.01f).isAlmostZeroOrNegative(0.01f));
  EXPECT_TRUE(QLLength(-5).isAlmostZeroOrNegative(0.01f));
  EXPECT_TRUE(QLLength(1.0f).isAlmostEqual(QLLength(1.005f), 0.01f));
  EXPECT_FALSE(QLLength(1.0f).isAlmostEqual(QLLength(1.02f), 0.01f));
  // The limit for a valid length applies to the magnitude, so both signs are tried. Both bounds
  // are whole numbers that a float holds exactly, so neighbours one point apart stay distinct.
  for (float p : {283464.0f, -283464.0f}) EXPECT_FALSE(QLLength(p).isInvalid()) << p;
  for (float p : {283465.0f, -283465.0f}) EXPECT_TRUE(QLLength(p).isInvalid()) << p;
  EXPECT_FALSE(QLLength(5).isZero());
  EXPECT_FALSE(QLLength(5).isNegative());

  QLLength a(kNaN);
  // Auto answers true to every one of these tests, even isNegative and isInvalid together, and it
  // is almost equal to 3 from either side. Code that must tell auto from a real zero or negative
  // length has to ask isAuto as well.
  EXPECT_TRUE(a.isAuto() && a.isZero() && a.isNegative() && a.isAlmostZero(1) && a.isAlmostZeroOrNegative(1) &&
              a.isInvalid() && a.isAlmostEqual(QLLength(3), 1) && QLLength(3).isAlmostEqual(a, 1));
  // Auto absorbs arithmetic: once a length is auto, no later addition or scaling turns it back
  // into a number.
  a += QLLength(3);
  a -= QLLength(3);
  a *= 2;
  a /= 2;
  EXPECT_TRUE(a.isAuto());
  EXPECT_TRUE((a + 1.0).isAuto());
  EXPECT_TRUE((a * 2).isAuto());

  // Traced: 10 + 5 = 15, doubled is 30. The operators after that return new lengths and leave b at
  // 30, which is why the last line gives 29.
  QLLength b(10);
  b += QLLength(5);
  b *= 2;
  EXPECT_EQ(float(b), 30.0f);
  EXPECT_EQ(float(-b), -30.0f);
  EXPECT_EQ(float(b / 4), 7.5f);
  EXPECT_EQ(float(b - 1L), 29.0f);
}

// The kind word combines the value type and the unit type in one number, so the expected numbers
// here pin down both at once. A change to either numbering shows up as a failure in this test.
TEST(Value, KindWordsAndTests) {
  EXPECT_EQ(QLValue().getKindWord(), 0u);
  EXPECT_EQ(QLValue(5).getKindWord(), 9u);
  EXPECT_EQ(QLValue(QLLength(3)).getKindWord(), 74u);
  EXPECT_EQ(QLValue(name(u"bold")).getKindWord(), 187u);
  EXPECT_EQ(QLValue(true).getKindWord(), 187u);
  EXPECT_EQ(QLValue(UnicodeString(u"x"), UNIT_LITERAL).getKindWord(), 172u);
  EXPECT_EQ(real(1, UNIT_PERCENT).getKindWord(), 18u);

  // Braces are needed: with parentheses this line would declare a function taking a QLLength
  // parameter called kNaN. The auto length stays an absolute length in kind, and only its number
  // is NaN.
  const QLValue autoLength{QLLength(kNaN)};
  EXPECT_TRUE(autoLength.isReal() && autoLength.isAbsoluteLength() && std::isnan(autoLength.getRealValue(UNIT_PT)));

  // Booleans are stored as names, which is why true has the same kind word as the name "bold"
  // above. The names "yes" and "no" count as booleans too, but "on" is neither true nor false, so
  // a failed isTrue doesn't imply isFalse.
  EXPECT_TRUE(QLValue(true).isTrue() && QLValue(true).isName());
  EXPECT_EQ(QLValue(true).getStringValue(), UnicodeString(u"true"));
  EXPECT_TRUE(QLValue(false).isFalse());
  EXPECT_TRUE(QLValue(name(u"yes")).isTrue());
  EXPECT_TRUE(QLValue(name(u"no")).isFalse());
  const QLValue on(name(u"on"));
  EXPECT_FALSE(on.isTrue() || on.isFalse());

  // An empty string is empty and yet still a string, whereas the number 0 further down is not
  // empty.
  const QLValue empty(UnicodeString(), UNIT_NONE);
  EXPECT_TRUE(empty.isEmpty() && empty.isString() && empty.isUnknownString());
  EXPECT_TRUE(empty.getNameValue().isEmpty());

  const QLValue five(5);
  EXPECT_TRUE(five.isNumber() && five.isNumeric() && five.isNumericalValue() && five.isInteger());
  EXPECT_FALSE(five.isPercentage() || five.isCharacter() || five.isEmpty() || five.isColor());
  EXPECT_TRUE(QLValue(0).isNumeric() && !QLValue(0).isEmpty());
  // A character is an integer code with its own unit. It is numeric by storage but not a numerical
  // value, so isNumeric alone doesn't show that a value is a quantity.
  const QLValue ch = integer(u'(', UNIT_CHARACTER);
  EXPECT_EQ(ch.getKindWord(), 161u);
  EXPECT_TRUE(ch.isCharacter() && ch.isNumeric() && !ch.isNumericalValue());
  EXPECT_TRUE(real(50, UNIT_PERCENT).isPercentage() && !real(50, UNIT_PERCENT).isNumber());
  EXPECT_TRUE(real(3, UNIT_PX).isRelativeLength());
  EXPECT_TRUE(real(1, UNIT_TWIP).isAbsoluteLength());
  EXPECT_TRUE(real(1, UNIT_GRAD).isAngle());
  EXPECT_TRUE(QLValue(UnicodeString(u"u"), UNIT_URI).isUriString());

  // getStringValue returns only text that is stored as such, so a number gives an empty string.
  // Conversion to a name goes through the written form instead, unit included: 12 pt becomes
  // "12pt".
  EXPECT_TRUE(five.getStringValue().isEmpty());
  EXPECT_EQ(five.toQLName().toString(), UnicodeString(u"5"));
  EXPECT_EQ(QLName(real(12, UNIT_PT)).toString(), UnicodeString(u"12pt"));
  EXPECT_EQ(QLName(QLValue(name(u"bold"))), name(u"bold"));
  EXPECT_EQ(QLName(QLValue(UnicodeString(u"fresh-name-7"), UNIT_LITERAL)).toString(), UnicodeString(u"fresh-name-7"));
  EXPECT_EQ(SVGNameEnum(SVGName(QLValue(name(u"rect")))), SVGNameEnum(SVGName(name(u"rect"))));
  // The equality above would also hold if both lookups had ended in 0, so this rules that out.
  EXPECT_NE(SVGNameEnum(SVGName(QLValue(name(u"rect")))), 0);
  EXPECT_EQ(MathMLNameEnum(MathMLName(QLValue(name(u"mrow")))), MathMLNameEnum(MathMLName(name(u"mrow"))));

  QLValue t = five;
  // Each setter replaces only its own part of the kind word: the type change turns 9 into 10 with
  // the unit kept, and the unit change then gives 74, the same word as a value built from a
  // QLLength.
  t.setValueType(VT_REAL);
  EXPECT_EQ(t.getKindWord(), 10u);
  t.setUnitType(UNIT_PT);
  EXPECT_EQ(t.getKindWord(), 74u);
}

// Conversion works within a family of units (lengths, angles, times, frequencies) and between
// percent and number, where 50% is 0.5. UNIT_NONE returns the stored number untouched, so 7 em
// reads as 7. Pairs with no conversion, and values that are not numbers, give NaN.
TEST(Value, Conversions) {
  EXPECT_EQ(real(72, UNIT_PT).getRealValue(UNIT_IN), 1.0f);
  EXPECT_TRUE(std::isnan(real(2, UNIT_EM).getRealValue(UNIT_PT)));
  EXPECT_NEAR(real(90, UNIT_DEG).getRealValue(UNIT_GRAD), 100.0f, 1e-4);
  EXPECT_NEAR(real(3.14159265f, UNIT_RAD).getRealValue(UNIT_DEG), 180.0f, 1e-3);
  EXPECT_EQ(real(50, UNIT_PERCENT).getRealValue(UNIT_NUMBER), 0.5f);
  EXPECT_EQ(QLValue(2).getRealValue(UNIT_PERCENT), 200.0f);
  EXPECT_EQ(real(1.5f, UNIT_S).getRealValue(UNIT_MS), 1500.0f);
  EXPECT_EQ(real(2, UNIT_KHZ).getRealValue(UNIT_HZ), 2000.0f);
  EXPECT_EQ(real(7, UNIT_EM).getRealValue(UNIT_NONE), 7.0f);
  EXPECT_TRUE(std::isnan(real(7, UNIT_PT).getRealValue(UNIT_AREA)));
  EXPECT_TRUE(std::isnan(QLValue(name(u"x")).getRealValue(UNIT_NUMBER)));

  // Halves round towards positive infinity here, so -2.5 gives -2, unlike getPixelCount, which
  // rounds them away from zero. Text and NaN give 0, and numbers beyond the int range stop at
  // INT_MAX or INT_MIN.
  EXPECT_EQ(real(2.5f, UNIT_NUMBER).getIntegerValue(), 3);
  EXPECT_EQ(real(-2.5f, UNIT_NUMBER).getIntegerValue(), -2);
  EXPECT_EQ(QLValue(name(u"x")).getIntegerValue(), 0);
  EXPECT_EQ(real(kNaN, UNIT_NUMBER).getIntegerValue(), 0);
  EXPECT_EQ(real(1e20f, UNIT_NUMBER).getIntegerValue(), INT_MAX);
  EXPECT_EQ(real(-1e20f, UNIT_NUMBER).getIntegerValue(), INT_MIN);

  // A bare number has no length unit, so it gives auto rather than 2 points.
  EXPECT_TRUE(QLValue(2).getLengthValue().isAuto());
  EXPECT_EQ(float(integer(1, UNIT_IN).getLengthValue()), 72.0f);
  EXPECT_EQ(float(QLLength(real(2, UNIT_PC))), 24.0f);
  QLValue box(real(3, UNIT_PT));
  // A "length" item takes precedence over the value's own number: the box is 3 pt itself but
  // reports 72 from its 1 in item. Other items, such as "page" below, don't affect the result.
  box.setNamedItem(name(u"length"), real(1, UNIT_IN));
  EXPECT_EQ(float(box.getLengthValue()), 72.0f);
  QLValue plain(real(3, UNIT_PT));
  plain.setNamedItem(name(u"page"), QLValue(2));
  EXPECT_EQ(float(plain.getLengthValue()), 3.0f);

  // Normalizing converts to the base unit of the family and turns the number into a real: integer
  // 1 in becomes real 72 pt. A value already in its base unit is left alone, so integer 12 pt
  // remains an integer.
  QLValue n = integer(1, UNIT_IN);
  n.normalizeUnit();
  EXPECT_EQ(n.getKindWord(), 74u);
  EXPECT_EQ(n.getRealValue(UNIT_PT), 72.0f);
  QLValue keep = integer(12, UNIT_PT);
  keep.normalizeUnit();
  EXPECT_TRUE(keep.isInteger());
  QLValue hz = real(1.5f, UNIT_KHZ);
  hz.normalizeUnit();
  EXPECT_EQ(hz.getUnitType(), UNIT_HZ);
  EXPECT_EQ(hz.getRealValue(UNIT_NONE), 1500.0f);
  // Normalizing a named value changes its number and unit but must not drop its name.
  QLNamedValue named(real(1, UNIT_IN), name(u"width"));
  named.normalizeUnit();
  EXPECT_EQ(named.getName(), name(u"width"));
}

// The written form is the number followed by the unit's suffix, with no conversion first. An area
// has no suffix, a null value writes nothing, and a character writes the character itself, here
// one that takes two UTF-16 units.
TEST(Value, StringForms) {
  struct Case {
    QLValue value;
    const char16_t* text;
  } cases[] = {
      {real(12.5f, UNIT_PT), u"12.5pt"}, {real(50, UNIT_PERCENT), u"50%"}, {QLValue(3), u"3"},
      {real(1.5f, UNIT_KHZ), u"1.5kHz"}, {QLValue(), u""},                 {integer(-7, UNIT_TWIP), u"-7twip"},
      {real(2, UNIT_AREA), u"2"},        {integer(0x1F600, UNIT_CHARACTER), u"\U0001F600"},
      {QLValue(name(u"bold")), u"bold"}, {QLValue(UnicodeString(u"a b"), UNIT_URI), u"a b"},
      {real(1e-7f, UNIT_S), u"1e-07s"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.toString(), UnicodeString(c.text));

  QLValue doc(UnicodeString(u"a.pdf"), UNIT_NONE);
  doc.setNamedItem(name(u"page"), QLValue(3));
  // When a value has items, its own content is written first under the key "." and the items
  // follow in braces.
  EXPECT_EQ(doc.toString(), UnicodeString(u"{.: a.pdf; page: 3}"));
  EXPECT_EQ(UnicodeString(doc), doc.toValueText());
  QLPtr<QLNamedValueMap> map(new QLNamedValueMap);
  EXPECT_EQ(QLValue(map.get()).toString(), UnicodeString(u"{}"));
  // The cast picks the constructor for a general object. The same map is then written as "##" and
  // its type name instead of as its items.
  EXPECT_EQ(QLValue(static_cast<const QLRCObject*>(map.get())).toString(), UnicodeString(u"##QLNamedValueMap"));
}

// Every float's text is what the C library's "%g" writes, judged by Python's own formatting.
TEST(Value, RealTextsEqualPrintf) {
  if (!fptest::HaveCommand("python3")) GTEST_SKIP() << "python3 missing";
  // The fixed seed makes each run test the same bit patterns. Python prints the raw bits beside
  // the text, so the exact float can be rebuilt here without going through a decimal form.
  const auto out = fptest::RunCommand(
      "python3 -c \"import random,struct\nr=random.Random(110)\nfor _ in range(100000):\n"
      " b=r.getrandbits(32)\n x=struct.unpack('<f',struct.pack('<I',b))[0]\n"
      " print(b, '%g' % x)\"");
  ASSERT_TRUE(out.ok());
  std::istringstream lines(out.text);
  uint32_t bits;
  std::string want;
  int n = 0;
  while (lines >> bits >> want) {
    float f;
    // Copying the bytes reinterprets the bits without breaking the aliasing rules that a pointer
    // cast would violate.
    std::memcpy(&f, &bits, 4);
    // A NaN's text can carry a sign, so only the fact that it is a NaN is compared. It still
    // counts towards the total.
    if (want == "nan" || want == "-nan") {
      EXPECT_TRUE(std::isnan(f));
      ++n;
      continue;
    }
    std::string got;
    real(f, UNIT_NUMBER).toString().toUTF8String(got);
    ASSERT_EQ(got, want) << bits;
    ++n;
  }
  // The loop also ends quietly on truncated or unreadable output, so the count proves that all the
  // samples were compared.
  EXPECT_EQ(n, 100000);
}

TEST(Value, CopiesShareMapsAndOwnStrings) {
  QLValue a(UnicodeString(u"abc"), UNIT_LITERAL);
  // The copy must keep its string after the source is overwritten with a number.
  QLValue b = a;
  a = QLValue(1);
  EXPECT_EQ(b.getStringValue(), UnicodeString(u"abc"));

  QLValue c(QLValue(4));
  c.setNamedItem(name(u"page"), QLValue(1));
  // Copying shares the named-value map rather than duplicating it. The item set through d is
  // therefore visible through c, and the map's count is 2, one for each value.
  QLValue d = c;
  d.setNamedItem(name(u"length"), real(2, UNIT_PT));
  EXPECT_EQ(c.getNamedItem(name(u"length")), real(2, UNIT_PT));
  EXPECT_EQ(c.getNamedValueMap()->getRefCount(), 2);
  const auto& same = d;  // a self-assignment, as a caller makes one through a reference
  d = same;
  EXPECT_EQ(c.getNamedValueMap()->getRefCount(), 2);
  // Assigning a value its own item: the map it lives in goes away during the assignment.
  QLValue e = QLValue(UnicodeString(u"xyz"), UNIT_NONE);
  e.setNamedItem(name(u"page"), QLValue(UnicodeString(u"inner"), UNIT_NONE));
  e = e.getNamedValueMap()->getNamedItem(name(u"page"));
  EXPECT_EQ(e.getStringValue(), UnicodeString(u"inner"));

  // The empty name stands for the value itself when reading, so 5 returns 5. Any other name on a
  // value without a map gives null.
  EXPECT_EQ(QLValue(5).getNamedItem(QLName()), QLValue(5));
  EXPECT_TRUE(QLValue(5).getNamedItem(name(u"page")).isNull());
  EXPECT_EQ(QLValue(static_cast<const QLRCObject*>(nullptr)).getKindWord(), 0u);
  QLValue f(5);
  // Removing under the empty name does nothing, although reading under it returns the value.
  f.removeNamedItem(QLName());
  EXPECT_EQ(f, QLValue(5));
}

TEST(NamedValueMap, OrderLookupAndRemoval) {
  QLPtr<QLNamedValueMap> map(new QLNamedValueMap);
  EXPECT_EQ(map->getTypeName(), std::string("QLNamedValueMap"));
  EXPECT_TRUE(map->isA(0xE7D947B0u) && map->isA(0x90AF0240u) && map->isA(0xA4EBD8C4u));
  {
    QLNamedValueMapIterator it(map);
    EXPECT_FALSE(it.hasNext() || it.hasPrevious());
  }
  // The names are inserted out of order on purpose: the walk must come back in ascending name
  // number, 3, 700, 1500.
  for (QLNameEnum n : {1500, 3, 700}) map->setNamedItem(QLName(n), QLValue(int(n)));
  QLNamedValueMapIterator it(map);
  for (int want : {3, 700, 1500}) {
    ASSERT_TRUE(it.hasNext());
    const QLNamedValue& v = it.next();
    EXPECT_EQ(QLNameEnum(v.getName()), want);
    EXPECT_EQ(v.getIntegerValue(), want);
  }
  EXPECT_FALSE(it.hasNext());
  // The iterator stands between items, so previous returns the item next has just passed. After
  // stepping back over 1500 and 700, next returns 700 again.
  EXPECT_EQ(it.previous().getIntegerValue(), 1500);
  EXPECT_EQ(it.previous().getIntegerValue(), 700);
  EXPECT_EQ(it.next().getIntegerValue(), 700);
  it.setToEnd();
  EXPECT_EQ(it.previous().getIntegerValue(), 1500);
  EXPECT_TRUE(it.hasNext());
  it.setToStart();
  EXPECT_FALSE(it.hasPrevious());
  EXPECT_EQ(QLNameEnum(map->item(0).getName()), 3);
  // An index outside the map, whether equal to the count or negative, gives a null value with an
  // empty name.
  EXPECT_TRUE(map->item(3).isNull() && map->item(3).getName().isEmpty() && map->item(-1).isNull());

  // Setting an existing name replaces its value, so the count stays at 3.
  map->setNamedItem(QLName(3), QLValue(9));
  EXPECT_EQ(map->getCount(), 3);
  EXPECT_EQ(map->getNamedItem(QLName(3)).getIntegerValue(), 9);
  // A null value is still stored as an entry. Since a missing name also reads as null, only the
  // name on the result tells the two apart: 4 for the stored entry, empty for the absent 5.
  map->setNamedItem(QLName(4), QLValue());
  EXPECT_EQ(map->getCount(), 4);
  EXPECT_EQ(QLNameEnum(map->getNamedItem(QLName(4)).getName()), 4);
  EXPECT_TRUE(map->getNamedItem(QLName(5)).isNull() && map->getNamedItem(QLName(5)).getName().isEmpty());

  const QLName w = name(u"width");
  // Removal with a second argument takes the item out only if its value equals that argument.
  // Stored 1 in equals 72 pt and goes, while the bare number 72 has no length unit and stays.
  struct Case {
    QLValue stored;
    bool removed;
  } cases[] = {{real(72, UNIT_PT), true}, {real(1, UNIT_IN), true}, {QLValue(72), false}};
  for (const Case& c : cases) {
    map->setNamedItem(w, c.stored);
    // Naming an absent item must have no effect, even though the value given may match the one
    // stored under "width".
    map->removeNamedItem(name(u"height"), real(72, UNIT_PT));
    map->removeNamedItem(w, real(72, UNIT_PT));
    EXPECT_EQ(map->getNamedItem(w).isNull(), c.removed) << c.stored.toString();
  }
  // Without a value to compare, removal is unconditional, which clears the 72 that the last case
  // left behind.
  map->removeNamedItem(w);
  EXPECT_TRUE(map->getNamedItem(w).isNull());
}

// The same iterator also walks namespace bindings, returning prefix and URI pairs. The default
// binding, with the empty prefix, comes first although it was set second.
TEST(NamedValueMap, WalksNamespaceBindings) {
  QLPtr<NamespaceMap> ns(new NamespaceMap);
  ns->setNamespaceUri(name(u"svg"), name(u"http://www.w3.org/2000/svg"));
  ns->setNamespaceUri(QLName(), name(u"urn:default"));
  QLNamedValueMapIterator it(ns.get());
  ASSERT_TRUE(it.hasNext());
  auto [prefix, uri] = it.nextBinding();
  EXPECT_TRUE(prefix.isEmpty());
  EXPECT_EQ(uri, name(u"urn:default"));
  ASSERT_TRUE(it.hasNext());
  std::tie(prefix, uri) = it.nextBinding();
  EXPECT_EQ(prefix, name(u"svg"));
  EXPECT_FALSE(it.hasNext());
  QLPtr<NamespaceMap> none(new NamespaceMap);
  EXPECT_FALSE(QLNamedValueMapIterator(none.get()).hasNext());
}

TEST(NamedValueMap, CloneAndNamedValues) {
  QLPtr<QLNamedValueMap> inner(new QLNamedValueMap);
  QLPtr<QLNamedValueMap> outer(new QLNamedValueMap);
  outer->setNamedItem(name(u"value"), QLValue(inner.get()));
  outer->setNamedItem(name(u"name"), QLValue(UnicodeString(u"s"), UNIT_NONE));
  // Taken after the outer map has stored the inner one, so the difference measured below comes
  // from the clone alone.
  const int32_t before = inner->getRefCount();
  QLPtr<QLNamedValueMap> copy = outer->clone();
  EXPECT_EQ(copy->getRefCount(), 1);
  // The clone is shallow: it has its own entries but points to the same nested map, which gains
  // one reference. Replacing an entry in the copy therefore leaves the outer map's "s" in place.
  EXPECT_EQ(inner->getRefCount(), before + 1);
  EXPECT_EQ(copy->getNamedItem(name(u"value")).getNamedValueMap(), inner.get());
  copy->setNamedItem(name(u"name"), QLValue(UnicodeString(u"t"), UNIT_NONE));
  EXPECT_EQ(outer->getNamedItem(name(u"name")).getStringValue(), UnicodeString(u"s"));

  QLNamedValue nv(QLValue(1), name(u"width"));
  // setValue changes the value and keeps the name, whereas assigning another named value below
  // takes over both.
  nv.setValue(real(2, UNIT_PT));
  EXPECT_EQ(nv.getName(), name(u"width"));
  EXPECT_EQ(nv, real(2, UNIT_PT));
  QLNamedValue other(QLValue(3), name(u"height"));
  nv = other;
  EXPECT_EQ(nv.getName(), name(u"height"));
  EXPECT_EQ(QLNamedValue(nv, name(u"depth")).getName(), name(u"depth"));
  EXPECT_TRUE(QLNamedValue::NULL_VALUE.isNull() && QLNamedValue::NULL_VALUE.getName().isEmpty());
}

TEST(Arithmetic, EqualityAndOrder) {
  EXPECT_EQ(QLValue(1), real(1, UNIT_NUMBER));
  EXPECT_EQ(real(1, UNIT_IN), real(72, UNIT_PT));
  // Equality converts between length units, as with 1 in and 72 pt, but not between percent and
  // number, even though getRealValue turns 50% into 0.5.
  EXPECT_NE(real(50, UNIT_PERCENT), real(0.5f, UNIT_NUMBER));
  // A name equals a URI string with the same text, yet two strings with the same text differ if
  // one is a literal and the other a URI.
  EXPECT_EQ(QLValue(name(u"bold")), QLValue(UnicodeString(u"bold"), UNIT_URI));
  EXPECT_NE(QLValue(UnicodeString(u"a"), UNIT_LITERAL), QLValue(UnicodeString(u"a"), UNIT_URI));
  EXPECT_EQ(QLValue(), QLValue());
  // Maps are compared by identity, not by content: m1 and m2 hold equal items in separate maps and
  // differ, while a copy of m1 shares its map and is equal.
  QLValue m1(QLValue(1)), m2(QLValue(1));
  m1.setNamedItem(name(u"page"), QLValue(1));
  m2.setNamedItem(name(u"page"), QLValue(1));
  EXPECT_NE(m1, m2);
  EXPECT_EQ(m1, QLValue(m1));
  QLNamedValue n1(QLValue(4), name(u"a")), n2(QLValue(4), name(u"b"));
  // Comparing as plain values ignores the names.
  EXPECT_EQ(static_cast<const QLValue&>(n1), static_cast<const QLValue&>(n2));

  EXPECT_LT(real(1, UNIT_CM), real(1, UNIT_IN));
  // Values of different kinds are ordered by kind rather than by size, so the number 100 comes
  // before 1 pt. Null sorts before every value tried here, even 0.
  EXPECT_LT(QLValue(100), real(1, UNIT_PT));
  EXPECT_LT(QLValue(), QLValue(0));
  EXPECT_LT(QLValue(UnicodeString(u"ab"), UNIT_NONE), QLValue(UnicodeString(u"abc"), UNIT_NONE));
  EXPECT_LT(QLValue(UnicodeString(u"abc"), UNIT_NONE), QLValue(name(u"abd")));
  EXPECT_FALSE(QLValue() < QLValue());
  EXPECT_TRUE(QLValue(2) <= QLValue(2) && QLValue(2) >= QLValue(2) && QLValue(3) > QLValue(2));
  EXPECT_FALSE(real(kNaN, UNIT_PT) == real(kNaN, UNIT_PT));
}

// Operands in the same unit keep it, so 2 cm + 3 cm is the integer 5 cm. Products and quotients of
// lengths move between length, area and volume: 3 pt * 4 pt is an area of 12, and dividing that by
// 3 pt gives 4 pt. Combinations with no meaningful unit, such as 1 + 50% or degrees times degrees,
// give null.
TEST(Arithmetic, Operators) {
  // The integer edge cases have fixed results: addition and subtraction wrap around, so INT_MAX +
  // 1 is INT_MIN, and abs leaves INT_MIN as it is. A remainder by 0, or of INT_MIN by -1, gives
  // null. The remainder takes the sign of the left operand, so -7 % 3 is -1.
  struct Case {
    QLValue result;
    QLValue want;  // null for "no result"
  } cases[] = {
      {real(12, UNIT_PT) + real(1, UNIT_IN), real(84, UNIT_PT)},
      {QLValue(1) + real(50, UNIT_PERCENT), QLValue()},
      {integer(2, UNIT_CM) + integer(3, UNIT_CM), integer(5, UNIT_CM)},
      {QLValue(UnicodeString(u"s"), UNIT_NONE) + QLValue(1), QLValue()},
      {QLValue(7) % QLValue(3), QLValue(1)},
      {QLValue(-7) % QLValue(3), QLValue(-1)},
      {QLValue(-6) % QLValue(3), QLValue(0)},
      {real(5.5f, UNIT_NUMBER) % QLValue(2), real(1.5f, UNIT_NUMBER)},
      {QLValue(7) % QLValue(0), QLValue()},
      {QLValue(INT_MIN) % QLValue(-1), QLValue()},
      {QLValue(INT_MAX) + QLValue(1), QLValue(INT_MIN)},
      {QLValue(INT_MIN) - QLValue(1), QLValue(INT_MAX)},
      {real(3, UNIT_PT) * real(4, UNIT_PT), real(12, UNIT_AREA)},
      {real(12, UNIT_AREA) / real(3, UNIT_PT), real(4, UNIT_PT)},
      {real(12, UNIT_PT) / real(3, UNIT_PT), real(4, UNIT_NUMBER)},
      {real(12, UNIT_AREA) * real(2, UNIT_PT), real(24, UNIT_VOLUME)},
      {real(24, UNIT_VOLUME) / real(2, UNIT_AREA), real(12, UNIT_PT)},
      {real(10, UNIT_PT) * real(50, UNIT_PERCENT), real(5, UNIT_PT)},
      {real(50, UNIT_PERCENT) * real(50, UNIT_PERCENT), real(0.25f, UNIT_NUMBER)},
      {real(2, UNIT_IN) / real(1, UNIT_IN), real(2, UNIT_NUMBER)},
      {QLValue(1) / real(2, UNIT_PT), QLValue()},
      {real(1, UNIT_DEG) * real(2, UNIT_DEG), QLValue()},
      {real(2.5f, UNIT_NUMBER).round(), real(3, UNIT_NUMBER)},
      {real(-2.5f, UNIT_NUMBER).round(), real(-2, UNIT_NUMBER)},
      {QLValue(7).round(), QLValue(7)},
      {real(2.5f, UNIT_PT).round(), QLValue()},
      {real(2.5f, UNIT_NUMBER).floor(), real(2, UNIT_NUMBER)},
      {real(2.5f, UNIT_NUMBER).ceiling(), real(3, UNIT_NUMBER)},
      {real(-3, UNIT_MM).abs(), real(3, UNIT_MM)},
      {QLValue(INT_MIN).abs(), QLValue(INT_MIN)},
      {-QLValue(name(u"auto")), QLValue()},
      {-real(2, UNIT_EM), real(-2, UNIT_EM)},
  };
  int i = 0;
  for (const Case& c : cases) {
    // Equality alone would accept the integer 1 for the real 1, so the low byte of the kind word
    // is compared too, which separates them as 9 and 10.
    EXPECT_EQ(c.result.getKindWord() & 0xFF, c.want.getKindWord() & 0xFF) << i << ": " << c.result.toString();
    EXPECT_EQ(c.result, c.want) << i << ": " << c.result.toString();
    ++i;
  }
  // Different length units meet in points: 28.346 + 2.835 is about 31.18.
  const QLValue mixed = real(1, UNIT_CM) + real(1, UNIT_MM);
  EXPECT_EQ(mixed.getUnitType(), UNIT_PT);
  EXPECT_NEAR(mixed.getRealValue(UNIT_PT), 31.18f, 0.005f);
  // Division by zero gives infinity for a real dividend, unlike the remainder above, which gives
  // null.
  const QLValue div = real(1, UNIT_NUMBER) / QLValue(0);
  EXPECT_TRUE(std::isinf(div.getRealValue(UNIT_NONE)));

  QLNamedValue named(QLValue(2), name(u"width"));
  named += QLValue(3);
  EXPECT_EQ(named.getName(), name(u"width"));
  // A failed operation clears the whole named value, name included, whereas the successful
  // addition before it kept "width".
  named += QLValue(name(u"x"));
  EXPECT_TRUE(named.isNull() && named.getName().isEmpty());
}

// No results are checked here: the test passes if every operation on these inputs completes. Each
// special number meets an integer zero, a real zero, an auto length and infinity, and the
// remainder is taken in both orders because either operand may be the one that can't become an
// integer.
TEST(Arithmetic, NaNAndInfinityDoNotTrap) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float x : {kNaN, inf, -inf}) {
    const QLValue v = real(x, UNIT_NUMBER);
    for (const QLValue& o : {QLValue(0), real(0, UNIT_NUMBER), real(kNaN, UNIT_PT), real(inf, UNIT_NUMBER)}) {
      (void)(v + o), (void)(v - o), (void)(v * o), (void)(v / o), (void)(v % o), (void)(o % v);
      (void)(v < o), (void)(v == o);
    }
    (void)v.round().getIntegerValue(), (void)v.floor(), (void)v.ceiling(), (void)v.abs(), (void)v.toString();
    (void)v.getIntegerValue();
  }
}

}  // namespace value_test
