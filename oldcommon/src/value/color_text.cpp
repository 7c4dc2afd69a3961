/*
 * Writes colours as text, parses them back, and converts them to and from generic values. Output
 * is either an SVG colour followed by icc-color(...) or an rgb-icc(...) form. The profile forms
 * share parseIccArguments(), whose result bits tell its callers which separation flags to set. As
 * a value, a typed colour keeps its numbers in a named item keyed by kind, and getColorValue()
 * unpacks it, so both sides must agree on the keys and flag bits.
 */
#include <cmath>
#include <cstdio>
#include <vector>

#include "oldcommon/qlcolor.h"
#include "oldcommon/qltokenizer.h"
#include "oldcommon/qlvalue.h"

namespace QelCommon {

namespace {

QLName colourKey(const char16_t* text) { return QLName(UnicodeString(text)); }

// US_INV converts without a code page but covers only the invariant ASCII characters, which is
// enough for the formatted numbers passed in. The -1 means the text ends at its zero.
UnicodeString invariant(const char* text) { return UnicodeString(text, -1, US_INV); }

// "%g" of a float, as the C library writes it.
UnicodeString gText(float x) {
  // "%g" gives at most six significant digits, so 0.123456789 is written as 0.123457 and the
  // buffer has ample room.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", double(x));
  return invariant(buffer);
}

UnicodeString uText(int x) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%u", unsigned(x));
  return invariant(buffer);
}

// Ends with a comma so the profile label can follow directly, as in "rgb-icc(255,0,0,".
UnicodeString rgbPrefix(const QLColor& c) {
  return UnicodeString(u"rgb-icc(").append(uText(c.getR())).append(u',').append(uText(c.getG())).append(u',').append(
      uText(c.getB())).append(u',');
}

bool isAmount(const QLValue& v) { return v.isNumericalValue(); }

// Percentages scale to 255, so 20% gives 51. Integers are only clamped, while other numbers are
// rounded to nearest first.
int channelOf(const QLValue& v) {
  float x = v.isPercentage() ? float(v.getRealValue(UNIT_NONE) * 0.01f * 255.0f) : v.getRealValue(UNIT_NONE);
  if (v.isInteger()) {
    const int32_t i = v.getIntegerValue();
    return i < 0 ? 0 : (i > 255 ? 255 : i);
  }
  const double r = std::floor(double(x) + 0.5);
  // Written as a negated test so that NaN gives 0 and never reaches the int conversion.
  if (!(r > 0)) return 0;
  return r > 255 ? 255 : int(r);
}

// An argument as a fraction: numbers as they are, percentages / 100, other units NaN.
float fraction(const QLValue& v) {
  if (v.isPercentage()) return v.getRealValue(UNIT_NONE) / 100.0f;
  if (v.isInteger() || v.isNumber()) return v.getRealValue(UNIT_NONE);
  return NAN;
}

// The profile part after "rgb-icc(" and its RGB numbers, or after "icc-color(", through ")" and
// the end of the text. Bits: 1 read, 2 a separation, 4 a tint, 8 a CMYK alternate; 0 not read.
int parseIccArguments(QLColor& colour, QLTokenizer& t) {
  // The colour comes in holding the RGB part, and its word becomes the alternate of the typed
  // colour that replaces it. Each failing return comes before any assignment, so on 0 the colour
  // is unchanged.
  t.skipSeparator(u',');
  // The # is read as a token of its own, so it is consumed here and put back in front of the
  // profile name.
  const bool hash = t.skipSeparator(u'#');
  UnicodeString profile = t.nextTokenValue().toValueText();
  if (hash) profile = UnicodeString(u"#").append(profile);
  std::vector<QLValue> args;
  // Six is the longest form: a separation name, a tint and four inks. The next token is peeked at
  // and pushed back, so a closing bracket ends the list early and an argument is still read whole.
  for (int i = 0; i < 6; ++i) {
    t.skipSeparator(u',');
    const int32_t k = t.nextToken();
    t.pushBack();
    if (k == u')') break;
    args.push_back(t.nextTokenValueSigned());
  }
  // A seventh argument fails here too, since the token after the sixth is then not the bracket.
  if (t.nextToken() != u')' || t.nextToken() != QLTokenEnd) return 0;
  // Pads the list so the fixed indexes below stay in bounds when arguments are missing.
  args.resize(6);
  profile.toUpper(icu::Locale::getRoot());
  auto numbers = [&](size_t from, size_t n) {
    for (size_t i = from; i < from + n; ++i) {
      if (!isAmount(args[i])) return false;
    }
    return true;
  };
  if (profile == u"#CMYK") {
    if (!numbers(0, 4)) return 0;
    colour = QLColor(colour, fraction(args[0]), fraction(args[1]), fraction(args[2]), fraction(args[3]));
    return 1;
  }
  if (profile == u"#GRAYSCALE") {
    if (!numbers(0, 1)) return 0;
    colour = QLColor(colour, fraction(args[0]));
    return 1;
  }
  UnicodeString name;
  size_t s;
  if (profile == u"#REGISTRATION") {
    // A registration colour has no name argument, so its tint comes first. The name stays empty
    // and the colour constructor turns it into "All".
    s = 0;
  } else if (profile == u"#SEPARATION") {
    name = args[0].toString();
    s = 1;
  } else {
    return 0;
  }
  // For #SEPARATION,"Gold",0.5,0,0.2,1,0 the name is args[0], the tint args[1] and the inks
  // args[2] to args[5]. All four inks must be numeric, otherwise only the tint is used.
  if (isAmount(args[s]) && s + 5 <= args.size() && numbers(s + 1, 4)) {
    colour = QLColor(colour, name, fraction(args[s]), fraction(args[s + 1]), fraction(args[s + 2]),
                     fraction(args[s + 3]), fraction(args[s + 4]));
    return 15;
  }
  if (isAmount(args[s])) {
    colour = QLColor(colour, name, fraction(args[s]));
    return 7;
  }
  // With no tint the colour is at full strength, and the missing bit 4 makes the callers clear the
  // tint flag.
  colour = QLColor(colour, name, 1.0f);
  return 3;
}

// Reads an optional icc-color(...) after an SVG colour. Anything else, or arguments that cannot be
// read, returns the colour as it came, so trailing text does not make the SVG parse fail.
QLColor parseIccColorSuffix(const QLColor& colour, QLTokenizer& t) {
  const QLValue v = t.nextTokenValueSigned();
  if (v.isNull() || t.getTokenKind() != QLTokenName || t.nextToken() != u'(' ||
      v.getStringValue() != u"icc-color") {
    return colour;
  }
  QLColor copy(colour);
  // Works on a copy so that a failed read can still return the original.
  const int bits = parseIccArguments(copy, t);
  if (!bits) return colour;
  if (bits & 2) copy.adjustSeparationFlags(true, bits & 4, bits & 8);
  return copy;
}

}  // namespace

UnicodeString QLColor::toString(bool svg) const {
  // Must precede the invalid test, so that the transparent word is always written by name.
  if (m_rgb == 0xFFFFFFFFu) return UnicodeString(u"transparent");
  if (m_type.isEmpty() && isInvalid()) return UnicodeString();
  char hex[16];
  // Six digits with leading zeros: 0x0000FF becomes #0000FF, not #FF.
  std::snprintf(hex, sizeof hex, "#%06X", m_rgb);
  UnicodeString colour = invariant(hex);
  if (svg) {
    const QLName keyword = getColorName();
    if (!keyword.isEmpty()) colour = keyword.toString();
  }
  if (m_type.isEmpty()) return colour;
  const UnicodeString kind = m_type.toString();
  const UnicodeString svgHead = UnicodeString(colour).append(u" icc-color(");
  // Every form is built in a growing string: names of any length fit.
  UnicodeString out;
  if (isCMYK() || isICCColorProfile()) {
    const UnicodeString label = isCMYK() ? kind : m_name;
    if (svg) {
      out = svgHead;
    } else if (isICCColorProfile() || hasCMYKRGB()) {
      // A profile colour is always written with its RGB numbers; a CMYK colour only when
      // hasCMYKRGB() holds. The result looks like "rgb-icc(255,0,0,#CMYK,0,1,1,0)".
      out = rgbPrefix(*this);
    } else {
      out = UnicodeString(u"rgb-icc(");
    }
    return out.append(label).append(u',').append(gText(m_slot[0].f)).append(u',').append(gText(m_slot[1].f)).append(
        u',').append(gText(m_slot[2].f)).append(u',').append(gText(m_slot[3].f)).append(u')');
  }
  if (isGrayscale()) {
    out = svg ? svgHead : (hasGrayscaleRGB() ? rgbPrefix(*this) : UnicodeString(u"rgb-icc("));
    return out.append(kind).append(u',').append(gText(m_slot[0].f)).append(u')');
  }
  if (isSeparation()) {
    out = svg ? svgHead : (hasSeparationRGB() ? rgbPrefix(*this) : UnicodeString(u"rgb-icc("));
    out.append(kind);
    if (!isRegistrationName()) out.append(u",\"").append(m_name).append(u'"');
    if (hasSeparationTint()) {
      out.append(u',').append(gText(m_slot[0].f));
      // The inks are written only behind a tint, because the parser finds them by their position
      // after it.
      if (hasSeparationCMYK()) {
        for (int i = 1; i <= 4; ++i) out.append(u',').append(gText(m_slot[i].f));
      }
    }
    return out.append(u')');
  }
  return UnicodeString();
}

QLColor::QLColor(const QLValue& value) : QLColor(value.getColorValue()) {}

// Starts as a plain colour integer, and a plain RGB colour stays one. Typed kinds get one extra
// item named after the kind; getColorValue() reads the RGB base back under the empty name.
QLValue::QLValue(const QLColor& colour) : m_kind(bitfield(VT_INTEGER, UNIT_COLOR)) {
  m_payload.i = int32_t(colour.getRGB());
  auto reals = [](std::initializer_list<std::pair<const char16_t*, float>> items) {
    QLValue map;
    for (const auto& [name, x] : items) map.setNamedItem(colourKey(name), QLValue(x, UNIT_NUMBER));
    return map;
  };
  if (colour.isGrayscale()) {
    setNamedItem(colourKey(u"#GRAYSCALE"), QLValue(colour.getGrayscale(), UNIT_NUMBER));
  } else if (colour.isCMYK()) {
    setNamedItem(colourKey(u"#CMYK"), reals({{u"cyan", colour.getC()},
                                         {u"magenta", colour.getM()},
                                         {u"yellow", colour.getY()},
                                         {u"black", colour.getK()}}));
  } else if (colour.isSeparation()) {
    QLValue sep = reals({{u"value", colour.getSeparationTint()},
                         {u"cyan", colour.getSeparationC()},
                         {u"magenta", colour.getSeparationM()},
                         {u"yellow", colour.getSeparationY()},
                         {u"black", colour.getSeparationK()}});
    sep.setNamedItem(colourKey(u"name"), QLValue(colour.getSeparationColorName(), UNIT_NONE));
    // Packs RGB into bit 0, tint into bit 1 and CMYK into bit 2, so RGB with a tint is 3.
    // getColorValue() tests the same bits.
    sep.setNamedItem(colourKey(u"#SEPARATION"), QLValue(int(colour.hasSeparationRGB()) | int(colour.hasSeparationTint()) << 1 |
                                                   int(colour.hasSeparationCMYK()) << 2));
    setNamedItem(colourKey(u"#SEPARATION"), sep);
  } else if (colour.isICCColorProfile()) {
    // The ink names serve here only as keys for positions 0 to 3 of the profile's values.
    QLValue icc = reals({{u"cyan", colour.getICCValue(0)},
                         {u"magenta", colour.getICCValue(1)},
                         {u"yellow", colour.getICCValue(2)},
                         {u"black", colour.getICCValue(3)}});
    icc.setNamedItem(colourKey(u"name"), QLValue(colour.getICCColorProfileName()));
    setNamedItem(colourKey(u"icc-color"), icc);
  } else {
    return;
  }
  // Set after the items are added, because getColorValue() chooses its path by the unit.
  setUnitType(UNIT_COLOR);
}

QLColor QLValue::getColorValue() const {
  const uint32_t unit = getUnitType();
  if (unit == UNIT_NAME) {
    const QLColor c(getNameValue());
    return c.isInvalid() ? QLColor::getTransparent() : c;
  }
  if (unit != UNIT_COLOR) {
    const QLValue parsed = parseColor(getStringValue(), false);
    // Only a parsed result that already has the colour unit is unpacked again, which ends the
    // recursion. Other text gives transparent.
    return parsed.getUnitType() == UNIT_COLOR ? parsed.getColorValue() : QLColor::getTransparent();
  }
  if (isInteger()) return QLColor(uint32_t(m_payload.i));
  if (!isCompound()) return QLColor::getTransparent();
  const QLColor base = getNamedItem(QLName()).getColorValue();
  if (base.isTransparent()) return base;
  QLNamedValue item;
  // The base sits in the same map under the empty name, so the first entry with a real name is the
  // kind.
  for (QLNamedValueMapIterator it(getNamedValueMap()); it.hasNext();) {
    const QLNamedValue& entry = it.next();
    if (!entry.getName().isEmpty()) {
      item = entry;
      break;
    }
  }
  const UnicodeString& kind = item.getName().toString();
  auto number = [&](const char16_t* name) { return item.getNamedItem(colourKey(name)).getRealValue(UNIT_NONE); };
  if (kind == u"#GRAYSCALE") return QLColor(base, item.getRealValue(UNIT_NONE));
  if (kind == u"#CMYK") return QLColor(base, number(u"cyan"), number(u"magenta"), number(u"yellow"), number(u"black"));
  if (kind == u"#SEPARATION") {
    QLColor c(base, item.getNamedItem(colourKey(u"name")).toString(), number(u"value"), number(u"cyan"),
              number(u"magenta"), number(u"yellow"), number(u"black"));
    // The constructor above marks RGB, tint and CMYK as all present, so the stored flags must be
    // applied afterwards.
    const int32_t flags = item.getNamedItem(colourKey(u"#SEPARATION")).getIntegerValue();
    c.adjustSeparationFlags(flags & 1, flags & 2, flags & 4);
    return c;
  }
  if (kind == u"icc-color") {
    return QLColor(base, item.getNamedItem(colourKey(u"name")).toString(), number(u"cyan"), number(u"magenta"),
                   number(u"yellow"), number(u"black"));
  }
  return QLColor::getTransparent();
}

// On failure the text itself comes back with UNIT_NONE, so callers must check the unit. Without
// svg the whole text must be used up; with it, a colour may be followed by an icc-color suffix.
QLValue QLValue::parseColor(const UnicodeString& text, bool svg) {
  const QLValue failure(text.isBogus() ? UnicodeString() : text, UNIT_NONE);
  QLTokenizer t(text);
  const QLValue v = t.nextTokenValueSigned();
  if (v.isNull()) return failure;
  switch (t.getTokenKind()) {
    case QLTokenColor: {
      if (t.nextToken() == QLTokenEnd) return v;
      if (!svg) return failure;
      // Gives back the token read to test for the end, so the suffix parser sees it.
      t.pushBack();
      return QLValue(parseIccColorSuffix(v.getColorValue(), t));
    }
    case QLTokenString:
    // Lone strings and numbers are returned as they are, not as colours.
    case QLTokenNumber:
      return t.nextToken() == QLTokenEnd ? v : failure;
    case QLTokenName:
      break;
    default:
      return failure;
  }
  const int32_t k = t.nextToken();
  // A lone name stays a name in both modes and is looked up only when getColorValue() is called on
  // it.
  if (k == QLTokenEnd) return v;
  const UnicodeString& name = v.getNameValue().toString();
  if (k == u'(') {
    if (name == u"rgb") {
      const QLValue r = t.nextTokenValueSigned();
      t.skipSeparator(u',');
      const QLValue gr = t.nextTokenValueSigned();
      t.skipSeparator(u',');
      const QLValue b = t.nextTokenValueSigned();
      if (t.nextToken() != u')') return failure;
      if (!svg && t.nextToken() != QLTokenEnd) return failure;
      if (!isAmount(r) || !isAmount(gr) || !isAmount(b)) return failure;
      QLColor c(channelOf(r), channelOf(gr), channelOf(b));
      if (svg) c = parseIccColorSuffix(c, t);
      return QLValue(c);
    }
    if (name == u"rgb-icc") {
      QLColor c(0u);
      bool rgb = false;
      // A # here means the profile follows at once without RGB numbers. The word then stays 0 and
      // the RGB flag ends up false for a separation.
      if (!t.scanSeparator(u'#')) {
        const QLValue r = t.nextTokenValueSigned();
        t.skipSeparator(u',');
        const QLValue gr = t.nextTokenValueSigned();
        t.skipSeparator(u',');
        const QLValue b = t.nextTokenValueSigned();
        t.skipSeparator(u',');
        if (isAmount(r) && isAmount(gr) && isAmount(b)) {
          c = QLColor(channelOf(r), channelOf(gr), channelOf(b));
          rgb = true;
        }
      }
      const int bits = parseIccArguments(c, t);
      if (!bits) return failure;
      if (bits & 2) c.adjustSeparationFlags(rgb, bits & 4, bits & 8);
      return QLValue(c);
    }
    if (name == u"icc-color") {
      if (!svg) return failure;
      QLColor c(0u);
      const int bits = parseIccArguments(c, t);
      if (!bits) return failure;
      if (bits & 2) c.adjustSeparationFlags(false, bits & 4, bits & 8);
      return QLValue(c);
    }
    return failure;
  }
  if (!svg) return failure;
  const QLColor c(v.getNameValue());
  if (c.isInvalid()) return failure;
  t.pushBack();
  return QLValue(parseIccColorSuffix(c, t));
}

}  // namespace QelCommon
