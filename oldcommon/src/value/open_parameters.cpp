/*
 * Turns link targets and the parameters after their # into values with named items. Lists are
 * split at "&" and each chunk at its first "=". The PDF, internal and XLink parsers hand their
 * lists to parseOpenParameterList() with a base that already holds the target, while the Excel and
 * generic fragment parsers run their own loops. The PDF and XLink parsers finish by filling in a
 * default page and view.
 */
#include <cmath>
#include <vector>

#include <unicode/locid.h>

#include "oldcommon/qltokenizer.h"
#include "oldcommon/qluri.h"
#include "oldcommon/qlvalue.h"

namespace QelCommon {

namespace {

QLName key(const char16_t* text) { return QLName(UnicodeString(text)); }

UnicodeString lower(const UnicodeString& text) {
  UnicodeString out(text);
  out.toLower(icu::Locale::getRoot());
  return out;
}

// The chunks of a text split at the separator, up to the first empty one.
std::vector<UnicodeString> chunks(const UnicodeString& text, char16_t separator) {
  std::vector<UnicodeString> out;
  QLTokenizer tokens(text);
  for (;;) {
    UnicodeString chunk = tokens.nextSeparatedValue(separator);
    // The end of the text also shows as an empty chunk, which is what stops the loop.
    if (chunk.isEmpty()) break;
    out.push_back(chunk);
  }
  return out;
}

// A coordinate in points: a length, else a bare number or a percentage's fraction; NaN when missing.
float coordinate(const std::vector<UnicodeString>& parts, size_t index) {
  if (index >= parts.size()) return NAN;
  const QLValue v = QLValue::parse(parts[index]);
  // "1in" is a length and gives 72, while a bare "50" is not and is read as the number 50.
  const float length = float(v.getLengthValue());
  return std::isnan(length) ? v.getRealValue(UNIT_NUMBER) : length;
}

QLValue points(float x) { return QLValue(QLLength(x)); }

// A copy whose map is its own, so items set on it leave the original alone.
QLValue detached(const QLValue& v) {
  // A value without a map has nothing to share, so it can be returned as it is.
  if (!v.isCompound()) return v;
  QLPtr<QLNamedValueMap> map = v.getNamedValueMap()->clone();
  QLValue copy(map.get());
  // The copy is built from the map alone, so the unit has to be carried over separately.
  copy.setUnitType(v.getUnitType());
  return copy;
}

bool hasNamedDest(const QLValue& v) {
  const QLValue d = v.getNamedItem(key(u"nameddest"));
  return d.isName() && !d.getNameValue().isEmpty();
}

// A named destination already fixes the place, so it gets no page or view. Otherwise only missing
// items are filled in, with page 1 and view xyz.
void addDefaults(QLValue& v) {
  if (hasNamedDest(v)) return;
  if (v.getNamedItem(key(u"page")).isNull()) v.setNamedItem(key(u"page"), QLValue(1));
  if (v.getNamedItem(key(u"view")).isNull()) v.setNamedItem(key(u"view"), QLValue(key(u"xyz")));
}

// Peeks without moving the tokenizer. The closing zero is not a space, so the scan stops at the
// end of the text.
char16_t nextNonSpace(const QLTokenizer& tokens) {
  const char16_t* p = tokens.getPtr();
  while (*p == 0x20 || *p == 0x09 || *p == 0x0A || *p == 0x0D) ++p;
  return *p;
}

// The text after the first "#" at or after the tokenizer's position.
UnicodeString afterHash(const QLTokenizer& tokens) {
  const UnicodeString rest(tokens.getPtr());
  const int32_t hash = rest.indexOf(u'#');
  // With no # the index is -1, and adding 1 keeps the whole rest.
  return UnicodeString(rest, hash + 1);
}

float zoomOf(const QLValue& v) {
  // NaN fails the callers' "zoom > 0" tests, so they need no separate check for a missing zoom.
  if (!v.isNumeric()) return NAN;
  return v.isPercentage() ? v.getRealValue(UNIT_PERCENT) : v.getRealValue(UNIT_NUMBER);
}

}  // namespace

// Applies the chunks from left to right to a copy of the base. A named destination or an
// unrecognised name ends the parse at once and returns a fresh copy of the base with just that
// item, so "page=3&nameddest=a" loses the page.
QLValue QLValue::parseOpenParameterList(UnicodeString parameters, QLValue base, int32_t defaultPage) {
  QLValue w = detached(base);
  for (const UnicodeString& chunk : chunks(parameters, u'&')) {
    const int32_t eq = chunk.indexOf(u'=');
    // Skips chunks with no "=" as well as those with an empty name.
    if (eq <= 0) continue;
    const UnicodeString name = lower(UnicodeString(chunk, 0, eq));
    const UnicodeString value(chunk, eq + 1);
    if (name == u"page") {
      // In "page=3-7" the "=" is at 4 and the dash at 6, giving page 3 and last-page 7. The larger
      // number becomes last-page, so "page=7-3" gives 7 for both.
      const int32_t dash = chunk.indexOf(u'-');
      if (dash >= 0) {
        const int32_t first = parse(UnicodeString(chunk, eq + 1, dash - eq - 1)).getIntegerValue();
        const int32_t second = parse(UnicodeString(chunk, dash + 1)).getIntegerValue();
        if (first > 0) w.setNamedItem(key(u"page"), QLValue(first));
        if (second > 0) w.setNamedItem(key(u"last-page"), QLValue(std::max(first, second)));
      } else {
        const int32_t page = parse(value).getIntegerValue();
        if (page > 0) {
          w.setNamedItem(key(u"page"), QLValue(page));
          w.setNamedItem(key(u"last-page"), QLValue(page));
        }
      }
    } else if (name == u"nameddest") {
      const QLName dest(parse(value).getStringValue());
      if (dest.isEmpty()) continue;
      QLValue r = detached(base);
      r.setNamedItem(key(u"nameddest"), QLValue(dest));
      return r;
    } else if (name == u"view") {
      const std::vector<UnicodeString> parts = chunks(value, u',');
      if (parts.empty()) continue;
      const UnicodeString kind = lower(parts[0]);
      // An unlisted kind skips the whole parameter and leaves any earlier view in place.
      if (kind != u"fit" && kind != u"fitb" && kind != u"fitbh" && kind != u"fitbv" && kind != u"fith" &&
          kind != u"fitv") {
        continue;
      }
      w.setNamedItem(key(u"view"), QLValue(QLName(kind)));
      float at = coordinate(parts, 1);
      // A missing position counts as 0, so "view=fith" still gets a top item.
      if (std::isnan(at)) at = 0;
      if (kind == u"fith" || kind == u"fitbh") w.setNamedItem(key(u"top"), points(at));
      if (kind == u"fitv" || kind == u"fitbv") w.setNamedItem(key(u"left"), points(at));
    } else if (name == u"viewrect") {
      const std::vector<UnicodeString> parts = chunks(value, u',');
      float left = coordinate(parts, 0), top = coordinate(parts, 1);
      const float width = coordinate(parts, 2), height = coordinate(parts, 3);
      if (std::isnan(left)) left = 0;
      if (std::isnan(top)) top = 0;
      // The negated test also rejects NaN, so a missing size drops the whole parameter before any
      // item is set.
      if (!(width > 0 && height > 0)) continue;
      w.setNamedItem(key(u"view"), QLValue(key(u"viewrect")));
      w.setNamedItem(key(u"left"), points(left));
      w.setNamedItem(key(u"top"), points(top));
      w.setNamedItem(key(u"width"), points(width));
      w.setNamedItem(key(u"height"), points(height));
    } else if (name == u"zoom") {
      const std::vector<UnicodeString> parts = chunks(value, u',');
      if (!parts.empty()) {
        const float zoom = parse(parts[0]).getRealValue(UNIT_NUMBER);
        if (zoom > 0) w.setNamedItem(key(u"zoom"), QLValue(zoom, UNIT_NUMBER));
      }
      const float left = coordinate(parts, 1), top = coordinate(parts, 2);
      // The position is optional, and a missing part leaves an earlier left or top as it was.
      // "zoom=150,10,20" sets zoom 150, left 10 and top 20 points.
      if (!std::isnan(left)) w.setNamedItem(key(u"left"), points(left));
      if (!std::isnan(top)) w.setNamedItem(key(u"top"), points(top));
      // Makes sure the item exists even when no positive zoom was ever given; it is then 0.
      if (w.getNamedItem(key(u"zoom")).isNull()) w.setNamedItem(key(u"zoom"), QLValue(0));
      w.setNamedItem(key(u"view"), QLValue(key(u"xyz")));
    } else {
      QLTokenizer tokens(value);
      const UnicodeString first = tokens.nextSeparatedValue(u',');
      if (first.isEmpty()) continue;
      QLValue r = detached(base);
      r.setNamedItem(QLName(name), QLValue(first, UNIT_NONE));
      return r;
    }
  }
  // Applies only when neither the base nor a chunk supplied a page.
  if (w.getNamedItem(key(u"page")).isNull()) w.setNamedItem(key(u"page"), QLValue(defaultPage));
  return w;
}

QLValue QLValue::parsePDFOpenParameters(const UnicodeString& text) {
  const int32_t hash = text.indexOf(u'#');
  // A text that starts with # names no document, so there is nothing to open.
  if (hash == 0) return NULL_VALUE;
  QLValue result;
  if (hash < 0) {
    result.setNamedItem(key(u"uri"), QLValue(text, UNIT_NONE));
  } else {
    // The uri goes in before the list is parsed, so it is part of the base and survives the early
    // returns there.
    result.setNamedItem(key(u"uri"), QLValue(UnicodeString(text, 0, hash), UNIT_NONE));
    result = parseOpenParameterList(UnicodeString(text, hash + 1), result, 1);
  }
  addDefaults(result);
  return result;
}

// Accepts a positive zoom number, a fit kind, or an xyz kind with an optional zoom, as in
// "xyz-left 2". Anything else gives xyz-top.
QLValue QLValue::parseDestinationType(const UnicodeString& text) {
  const QLValue fallback{key(u"xyz-top")};
  QLTokenizer tokens(text);
  const UnicodeString word = tokens.nextSeparatedValue(u' ');
  if (word.isEmpty()) return fallback;
  const QLValue v = parse(lower(word));
  if (v.isNumeric()) {
    const float zoom = zoomOf(v);
    if (!(zoom > 0)) return fallback;
    QLValue r = fallback;
    r.setNamedItem(key(u"zoom"), QLValue(zoom, UNIT_NUMBER));
    return r;
  }
  if (!v.isName()) return fallback;
  const UnicodeString& name = v.getNameValue().toString();
  for (const char16_t* fit : {u"fit", u"fitb", u"fitbh", u"fitbv", u"fith", u"fitr", u"fitv"}) {
    // Words after a fit kind are ignored, since only the xyz kinds read a zoom.
    if (name == fit) return v;
  }
  for (const char16_t* xyz : {u"xyz", u"xyz-left", u"xyz-left-top", u"xyz-top"}) {
    if (name != xyz) continue;
    QLValue r = v;
    // The tokenizer already stands behind the first word, so this reads the second.
    const float zoom = zoomOf(tokens.nextTokenValue());
    if (zoom > 0) r.setNamedItem(key(u"zoom"), QLValue(zoom, UNIT_NUMBER));
    return r;
  }
  return fallback;
}

// A leading name or number is the target: the value keeps it and also gets it as a nameddest or
// page item. Parameters after a # are added on top. Text that begins with # has no target, and
// only there does defaultPage apply.
QLValue QLValue::parseInternalDestination(const UnicodeString& text, int32_t defaultPage) {
  QLTokenizer tokens(text);
  const QLValue v = tokens.nextTokenValue();
  if (v.isNull()) return NULL_VALUE;
  const int32_t kind = tokens.getTokenKind();
  if (kind == QLTokenName || kind == QLTokenNumber) {
    QLValue r = v;
    if (kind == QLTokenName) {
      r.setNamedItem(key(u"nameddest"), v);
    } else {
      r.setNamedItem(key(u"page"), QLValue(v.getIntegerValue()));
    }
    if (nextNonSpace(tokens) == u'#') r = parseOpenParameterList(afterHash(tokens), r, 1);
    return r;
  }
  UnicodeString trimmed(text);
  trimmed.trim();
  if (trimmed.startsWith(u"#")) return parseOpenParameterList(UnicodeString(trimmed, 1), NULL_VALUE, defaultPage);
  return NULL_VALUE;
}

QLValue QLValue::parseXlinkHref(const UnicodeString& text) {
  if (text.isEmpty()) return NULL_VALUE;
  const int32_t hash = text.indexOf(u'#');
  QLValue result;
  if (hash < 0) {
    result.setNamedItem(key(u"uri"), QLValue(text, UNIT_NONE));
  } else {
    // Unlike in parsePDFOpenParameters(), a leading # is allowed here and simply leaves out the
    // uri.
    if (hash > 0) result.setNamedItem(key(u"uri"), QLValue(UnicodeString(text, 0, hash), UNIT_NONE));
    const UnicodeString fragment(text, hash + 1);
    QLTokenizer tokens(fragment);
    const QLValue first = tokens.nextTokenValue();
    if (!first.isNull() && tokens.getTokenKind() == QLTokenName) {
      // The character after the first name decides: "#page=3" is a parameter list, while "#intro"
      // is a named destination.
      if (nextNonSpace(tokens) == u'=') {
        result = parseOpenParameterList(fragment, result, 1);
      } else {
        result.setNamedItem(key(u"nameddest"), first);
      }
    }
  }
  addDefaults(result);
  return result;
}

QLValue QLValue::parseExcelOpenParameters(const UnicodeString& text) {
  const int32_t hash = text.indexOf(u'#');
  if (hash < 0) return NULL_VALUE;
  QLValue result;
  for (const UnicodeString& chunk : chunks(UnicodeString(text, hash + 1), u'&')) {
    const int32_t eq = chunk.indexOf(u'=');
    if (eq <= 0) continue;
    const UnicodeString name = lower(UnicodeString(chunk, 0, eq));
    if (name != u"sheet" && name != u"chart") continue;
    const int32_t n = parse(UnicodeString(chunk, eq + 1)).getIntegerValue();
    // Zero is accepted, unlike page numbers, which must be above 0.
    if (n >= 0) result.setNamedItem(QLName(name), QLValue(n));
  }
  return result;
}

// Without a # the text comes back as a plain value; otherwise each parameter becomes an item on
// the part before the #.
QLValue QLValue::parseUriFragmentParameters(const UnicodeString& text, bool lowerKeys) {
  const int32_t hash = text.indexOf(u'#');
  if (hash < 0) return QLValue(text, UNIT_NONE);
  QLValue result = hash == 0 ? QLValue() : QLValue(UnicodeString(text, 0, hash), UNIT_NONE);
  for (const UnicodeString& chunk : chunks(UnicodeString(text, hash + 1), u'&')) {
    const int32_t eq = chunk.indexOf(u'=');
    if (eq <= 0) continue;
    // Unescaping comes after the split, so an escaped "&" or "=" stays inside its name or value:
    // "a%26b=1" yields the name "a&b". Trimming comes last and so also removes escaped spaces at
    // the ends.
    UnicodeString name = QLUri::unescape(UnicodeString(chunk, 0, eq));
    name.trim();
    if (lowerKeys) name = lower(name);
    UnicodeString value = QLUri::unescape(UnicodeString(chunk, eq + 1));
    value.trim();
    result.setNamedItem(QLName(name), QLValue(value, UNIT_NONE));
  }
  return result;
}

}  // namespace QelCommon
