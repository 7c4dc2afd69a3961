#include "side_rules.h"

#include <map>

namespace QelCommon::side_rules {

namespace {

using icu::UnicodeString;

const UnicodeString& emptyText() {
  static const UnicodeString empty;
  return empty;
}

// Absolute side of before, after, start, end in each writing mode.
constexpr int kAbsoluteOf[8][4] = {
    {kTop, kBottom, kLeft, kRight},     // lr-tb
    {kTop, kBottom, kRight, kLeft},     // rl-tb
    {kRight, kLeft, kTop, kBottom},     // tb-rl
    {kRight, kLeft, kBottom, kTop},     // bt-rl
    {kBottom, kTop, kLeft, kRight},     // lr-bt
    {kBottom, kTop, kRight, kLeft},     // rl-bt
    {kLeft, kRight, kTop, kBottom},     // tb-lr
    {kLeft, kRight, kBottom, kTop},     // bt-lr
};

struct NameEntry {
  int side;
  UnicodeString base;
};

// Every side-specific name that concatName produces, with its side and base.
const std::map<UnicodeString, NameEntry>& sideNames() {
  static const std::map<UnicodeString, NameEntry> names = [] {
    std::map<UnicodeString, NameEntry> m;
    const char* bases[] = {"border-color", "border-style", "border-width", "border-precedence",
                           "padding", "margin", "space", "position", "region"};
    for (const char* b : bases) {
      const UnicodeString base(b, -1, US_INV);
      for (int side = 0; side < 8; ++side) {
        UnicodeString name = concatName(side, base);
        if (name.isEmpty()) continue;
        // "margin" and "space" share their results; each result keeps the base it is spelt with.
        if (base == UNICODE_STRING_SIMPLE("margin") && isRelative(side)) continue;
        if (base == UNICODE_STRING_SIMPLE("space") && isAbsolute(side)) continue;
        m.emplace(name, NameEntry{side, base});
      }
    }
    return m;
  }();
  return names;
}

}  // namespace

const UnicodeString& sideText(int side) {
  static const UnicodeString texts[8] = {
      UNICODE_STRING_SIMPLE("before"), UNICODE_STRING_SIMPLE("after"),
      UNICODE_STRING_SIMPLE("start"),  UNICODE_STRING_SIMPLE("end"),
      UNICODE_STRING_SIMPLE("top"),    UNICODE_STRING_SIMPLE("bottom"),
      UNICODE_STRING_SIMPLE("left"),   UNICODE_STRING_SIMPLE("right")};
  return side >= 0 && side < 8 ? texts[side] : emptyText();
}

int sideFromText(const UnicodeString& text) {
  for (int side = 0; side < 8; ++side)
    if (sideText(side) == text) return side;
  return kNoSide;
}

int toAbsolute(int side, int mode) {
  if (isAbsolute(side)) return side;
  if (!isRelative(side) || mode < 0 || mode > 7) return kNoSide;
  return kAbsoluteOf[mode][side];
}

int toRelative(int side, int mode) {
  if (isRelative(side)) return side;
  if (!isAbsolute(side) || mode < 0 || mode > 7) return kNoSide;
  for (int rel = 0; rel < 4; ++rel)
    if (kAbsoluteOf[mode][rel] == side) return rel;
  return kNoSide;
}

int opposite(int side) {
  if (side < 0 || side > 7) return kNoSide;
  return side ^ 1;  // pairs are adjacent: before/after, start/end, top/bottom, left/right
}

int rotate(int side, int degrees) {
  switch (degrees) {
    case 90:
      switch (side) {
        case kTop: return kLeft;
        case kLeft: return kBottom;
        case kBottom: return kRight;
        case kRight: return kTop;
        default: return side;
      }
    case 180:
      return opposite(side);
    case 270:
      switch (side) {
        case kTop: return kRight;
        case kRight: return kBottom;
        case kBottom: return kLeft;
        case kLeft: return kTop;
        default: return side;
      }
    default:
      return side;
  }
}

UnicodeString concatName(int side, const UnicodeString& base) {
  if (side < 0 || side > 7) return UnicodeString();
  const UnicodeString& s = sideText(side);
  if (base == UNICODE_STRING_SIMPLE("border-color") || base == UNICODE_STRING_SIMPLE("border-style") ||
      base == UNICODE_STRING_SIMPLE("border-width") ||
      (base == UNICODE_STRING_SIMPLE("border-precedence") && isRelative(side))) {
    // border-(side)-(rest)
    UnicodeString rest(base, 7);
    return UNICODE_STRING_SIMPLE("border-") + s + UNICODE_STRING_SIMPLE("-") + rest;
  }
  if (base == UNICODE_STRING_SIMPLE("padding")) return UNICODE_STRING_SIMPLE("padding-") + s;
  if (base == UNICODE_STRING_SIMPLE("margin") || base == UNICODE_STRING_SIMPLE("space"))
    return (isRelative(side) ? UNICODE_STRING_SIMPLE("space-") : UNICODE_STRING_SIMPLE("margin-")) + s;
  if (base == UNICODE_STRING_SIMPLE("position") && isAbsolute(side))
    return s + UNICODE_STRING_SIMPLE("-position");
  if (base == UNICODE_STRING_SIMPLE("region") && isRelative(side))
    return UNICODE_STRING_SIMPLE("region-") + s;
  return UnicodeString();
}

int sideFromName(const UnicodeString& name) {
  const auto& names = sideNames();
  auto it = names.find(name);
  return it == names.end() ? kNoSide : it->second.side;
}

UnicodeString baseFromName(const UnicodeString& name) {
  const auto& names = sideNames();
  auto it = names.find(name);
  return it == names.end() ? UnicodeString() : it->second.base;
}

UnicodeString toRelativeName(const UnicodeString& name, int mode) {
  const bool vertical = isVerticalMode(mode);
  if (name == UNICODE_STRING_SIMPLE("height") || name == UNICODE_STRING_SIMPLE("max-height") ||
      name == UNICODE_STRING_SIMPLE("min-height"))
    return vertical ? UNICODE_STRING_SIMPLE("inline-progression-dimension")
                    : UNICODE_STRING_SIMPLE("block-progression-dimension");
  if (name == UNICODE_STRING_SIMPLE("width") || name == UNICODE_STRING_SIMPLE("max-width") ||
      name == UNICODE_STRING_SIMPLE("min-width"))
    return vertical ? UNICODE_STRING_SIMPLE("block-progression-dimension")
                    : UNICODE_STRING_SIMPLE("inline-progression-dimension");
  return concatName(toRelative(sideFromName(name), mode), baseFromName(name));
}

UnicodeString toAbsoluteName(const UnicodeString& name, int mode) {
  const bool vertical = isVerticalMode(mode);
  if (name == UNICODE_STRING_SIMPLE("block-progression-dimension"))
    return vertical ? UNICODE_STRING_SIMPLE("width") : UNICODE_STRING_SIMPLE("height");
  if (name == UNICODE_STRING_SIMPLE("inline-progression-dimension"))
    return vertical ? UNICODE_STRING_SIMPLE("height") : UNICODE_STRING_SIMPLE("width");
  return concatName(toAbsolute(sideFromName(name), mode), baseFromName(name));
}

}  // namespace QelCommon::side_rules
