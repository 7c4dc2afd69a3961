/*
 * Builds colours and converts them between RGB, CMYK, gray, separation and profile forms. The
 * constructors clear the union first, then store a packed 0xRRGGBB word and, for the typed kinds,
 * a type name with that kind's numbers in the slots. The predicates read the kind back from the
 * type name, and comparison depends on them to know which slots count. Keyword lookups in either
 * direction share one pair of tables.
 */
#include <cstring>
#include <map>
#include <unordered_map>

#include "oldcommon/qlcolor.h"

namespace QelCommon {

namespace {

struct Keyword {
  const char16_t* text;
  uint32_t word;
};

const Keyword kKeywords[] = {
#include "colour_keywords.inc"
};

QLNameEnum colourBuiltin(const char16_t* text) { return QLNameTable::getBuiltinNameEnum(UnicodeString(text)); }

struct KeywordTables {
  std::unordered_map<QLNameEnum, uint32_t> byName;
  std::unordered_map<uint32_t, QLNameEnum> byWord;
  KeywordTables() {
    // Where two keywords share a word, these spellings answer.
    for (const char16_t* preferred : {u"cyan", u"magenta"}) {
      for (const Keyword& k : kKeywords) {
        if (UnicodeString(k.text) == preferred) byWord.emplace(k.word, QLName(UnicodeString(k.text)));
      }
    }
    // emplace() leaves an existing key alone, so this pass cannot displace the preferred spellings
    // already in byWord. It must therefore run second. For other shared words the first row of the
    // list wins.
    for (const Keyword& k : kKeywords) {
      const QLNameEnum name = QLName(UnicodeString(k.text));
      byName.emplace(name, k.word);
      byWord.emplace(k.word, name);
    }
    // The all-ones word has bits above the 24 colour bits, so it cannot collide with a packed RGB
    // value.
    const QLNameEnum transparent = QLName(UnicodeString(u"transparent"));
    byName.emplace(transparent, 0xFFFFFFFFu);
    byWord.emplace(0xFFFFFFFFu, transparent);
  }
};

// Built on the first call. C++ makes concurrent first callers wait for that one construction.
const KeywordTables& tables() {
  static const KeywordTables t;
  return t;
}

// Adding a half before truncation rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128. The clamp acts
// on the int, after the conversion.
int channel(float v) {
  const int c = int(v * 255.0f + 0.5f);
  return c < 0 ? 0 : (c > 255 ? 255 : c);
}

uint32_t grayWord(float v) {
  const uint32_t c = uint32_t(channel(v));
  return (c << 16) | (c << 8) | c;
}

}  // namespace

// Clamping each channel keeps the top byte zero, so the result is neither the transparent word nor
// one that isInvalid() rejects for its top byte.
QLColor::QLColor(int r, int g, int b) {
  clearUnion();
  auto clamp = [](int v) { return uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)); };
  m_rgb = (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
}

// Tries the name as spelled, then in lower case. An unknown name ends as 0xFF000000, which
// isInvalid() reports because its top byte is set and it is not the transparent word.
QLColor::QLColor(const QLName& keyword) {
  clearUnion();
  const auto& byName = tables().byName;
  auto it = byName.find(QLNameEnum(keyword));
  if (it == byName.end()) {
    UnicodeString lower(keyword.toString());
    // The root locale keeps the mapping independent of the user's language; Turkish rules would
    // turn "I" into a dotless i.
    lower.toLower(icu::Locale::getRoot());
    if (lower != keyword.toString()) it = byName.find(QLNameEnum(QLName(lower)));
  }
  m_rgb = it == byName.end() ? 0xFF000000u : it->second;
}

QLColor::QLColor(float gray) {
  clearUnion();
  const float v = zeroone(gray);
  m_rgb = grayWord(v);
  m_type = QLName(colourBuiltin(u"#GRAYSCALE"));
  m_slot[0].f = v;
  m_slot[1].b[0] = true;
}

QLColor::QLColor(const QLColor& alternate, float gray) {
  clearUnion();
  m_rgb = alternate.m_rgb;
  m_type = QLName(colourBuiltin(u"#GRAYSCALE"));
  m_slot[0].f = zeroone(gray);
  m_slot[1].b[0] = true;
}

QLColor::QLColor(float c, float m, float y, float k) : QLColor(QLColor(cmyk2rgb(c, m, y, k)), c, m, y, k) {}

QLColor::QLColor(const QLColor& alternate, float c, float m, float y, float k) {
  clearUnion();
  m_rgb = alternate.m_rgb;
  m_type = QLName(colourBuiltin(u"#CMYK"));
  m_slot[0].f = zeroone(c);
  m_slot[1].f = zeroone(m);
  m_slot[2].f = zeroone(y);
  m_slot[3].f = zeroone(k);
  m_slot[4].b[0] = true;
}

// Fills only the type, the name and slot 0. The calling constructor must still set the word, the
// inks in slots 1 to 4 and the flags. An empty name becomes "All", which isRegistrationName()
// recognises.
void QLColor::setSeparation(const UnicodeString& name, float tint) {
  m_type = QLName(colourBuiltin(u"#SEPARATION"));
  m_name = name.isEmpty() ? UnicodeString(u"All") : name;
  m_slot[0].f = zeroone(tint);
}

QLColor::QLColor(const UnicodeString& name, float tint) {
  clearUnion();
  setSeparation(name, tint);
  // Without an alternate the word is the gray complement of the tint: tint 1 gives black, tint 0
  // gives white.
  m_rgb = grayWord(1.0f - m_slot[0].f);
  for (int i = 1; i <= 4; ++i) m_slot[i].f = 1.0f;
  // The flags stand for RGB, tint and CMYK, in that order.
  adjustSeparationFlags(false, true, false);
}

QLColor::QLColor(const UnicodeString& name, float tint, float c, float m, float y, float k) {
  clearUnion();
  // This is the ink at full strength. The tint is kept apart and applied in getSeparationRGB().
  m_rgb = cmyk2rgb(c, m, y, k);
  setSeparation(name, tint);
  m_slot[1].f = zeroone(c);
  m_slot[2].f = zeroone(m);
  m_slot[3].f = zeroone(y);
  m_slot[4].f = zeroone(k);
  adjustSeparationFlags(false, true, true);
}

QLColor::QLColor(const QLColor& alternate, const UnicodeString& name, float tint) {
  clearUnion();
  m_rgb = alternate.m_rgb;
  setSeparation(name, tint);
  const QLColor cmyk = rgb2cmyk(alternate.m_rgb);
  // Shifted by one because slot 0 of a separation holds the tint, while a CMYK colour starts its
  // inks there.
  for (int i = 0; i < 4; ++i) m_slot[i + 1].f = cmyk.m_slot[i].f;
  adjustSeparationFlags(true, true, false);
}

QLColor::QLColor(const QLColor& alternate, const UnicodeString& name, float tint, float c, float m, float y,
                 float k) {
  clearUnion();
  m_rgb = alternate.m_rgb;
  setSeparation(name, tint);
  m_slot[1].f = zeroone(c);
  m_slot[2].f = zeroone(m);
  m_slot[3].f = zeroone(y);
  m_slot[4].f = zeroone(k);
  adjustSeparationFlags(true, true, true);
}

QLColor::QLColor(const QLColor& alternate, const UnicodeString& profile, float v0, float v1, float v2, float v3) {
  clearUnion();
  m_rgb = alternate.m_rgb;
  m_type = QLName(colourBuiltin(u"icc-color"));
  m_name = profile;
  // Profile values are stored as given, without the zeroone() step of the other kinds.
  m_slot[0].f = v0;
  m_slot[1].f = v1;
  m_slot[2].f = v2;
  m_slot[3].f = v3;
}

// Black is mixed into each ink before the complement is taken: x = 0.5 with k = 0.2 gives 0.5 *
// 0.8 + 0.2 = 0.6, so the channel is int(0.4 * 255 + 0.5) = 102.
unsigned int QLColor::cmyk2rgb(float c, float m, float y, float k) {
  const float t = 1.0f - k;
  auto ch = [&](float x) {
    float v = x * t + k;
    // The negated test also catches NaN, which ends as channel 0.
    if (!(v < 1.0f)) v = 1.0f;
    // Negative components would give channels above 255; they end at 255.
    const float r = (1.0f - v) * 255.0f + 0.5f;
    return uint32_t(r >= 255.0f ? 255 : int(r));
  };
  return (ch(c) << 16) | (ch(m) << 8) | ch(y);
}

QLColor QLColor::rgb2cmyk(unsigned int word) {
  const float unit = 1.0f / 255.0f;
  const float c = 1.0f - float(getR(word)) * unit;
  const float m = 1.0f - float(getG(word)) * unit;
  const float y = 1.0f - float(getB(word)) * unit;
  // The smallest complement is the part shared by all three inks, so it moves into black and at
  // least one ink drops to 0.
  const float k = std::min(c, std::min(m, y));
  return QLColor(zeroone(c - k), zeroone(m - k), zeroone(y - k), zeroone(k));
}

bool QLColor::isICCColorProfile() const { return m_type == colourBuiltin(u"icc-color"); }
bool QLColor::isCMYK() const { return m_type == colourBuiltin(u"#CMYK"); }
bool QLColor::isGrayscale() const { return m_type == colourBuiltin(u"#GRAYSCALE"); }
bool QLColor::isSeparation() const { return m_type == colourBuiltin(u"#SEPARATION"); }

bool QLColor::isInvalid() const {
  if ((m_rgb & 0xFF000000u) && m_rgb != 0xFFFFFFFFu) return true;
  if (!isICCColorProfile()) return false;
  const QLNameEnum profile = QLName(m_name);
  for (const char16_t* ok : {u"#CMYK", u"#GRAYSCALE", u"#REGISTRATION", u"#SEPARATION", u"#SPOTCOLOR"}) {
    if (profile == colourBuiltin(ok)) return false;
  }
  // An ordinary profile name is accepted; one that starts with # must be in the list above.
  return m_name.startsWith(u"#");
}

// Scales the inks by the tint and converts again. With cyan 1, the other inks 0 and tint 0.5 the
// result is 0x80FFFF. When only RGB was given, the inks are first recovered from the word.
unsigned int QLColor::getSeparationRGB() const {
  const float t = m_slot[0].f;
  if (!(t < 1.0f)) return m_rgb;
  if (hasSeparationRGB() && !hasSeparationCMYK()) {
    const QLColor cmyk = rgb2cmyk(m_rgb);
    return cmyk2rgb(cmyk.getC() * t, cmyk.getM() * t, cmyk.getY() * t, cmyk.getK() * t);
  }
  return cmyk2rgb(m_slot[1].f * t, m_slot[2].f * t, m_slot[3].f * t, m_slot[4].f * t);
}

bool QLColor::isRegistrationName() const {
  if (m_name.isBogus()) return false;
  UnicodeString lower(m_name);
  lower.toLower(icu::Locale::getRoot());
  return lower == u"all";
}

QLColor QLColor::getDark() const {
  // Integer division truncates: 100 becomes 66 and 255 becomes 170.
  auto d = [](int v) { return uint32_t(2 * v / 3); };
  return QLColor((d(getR()) << 16) | (d(getG()) << 8) | d(getB()));
}

QLColor QLColor::getLight() const {
  // Halves the distance to white: 100 becomes 255 - 77 = 178.
  auto l = [](int v) { return uint32_t(255 - (255 - v) / 2); };
  return QLColor((l(getR()) << 16) | (l(getG()) << 8) | l(getB()));
}

QLName QLColor::getColorName() const {
  const auto& byWord = tables().byWord;
  auto it = byWord.find(m_rgb);
  return it == byWord.end() ? QLName() : QLName(it->second);
}

bool QLColor::operator==(const QLColor& o) const {
  if (m_rgb != o.m_rgb || m_type != o.m_type) return false;
  // Compares bit patterns, not numbers, so 0.0 and -0.0 differ while identical NaNs match.
  auto same = [&](int from, int to) {
    for (int i = from; i <= to; ++i) {
      if (m_slot[i].u != o.m_slot[i].u) return false;
    }
    return true;
  };
  if (isCMYK()) return same(0, 3) && hasCMYKRGB() == o.hasCMYKRGB();
  if (isGrayscale()) return same(0, 0) && hasGrayscaleRGB() == o.hasGrayscaleRGB();
  if (isSeparation()) {
    // Registration names match whatever their case; other separation names must be identical.
    if (isRegistrationName()) {
      if (!o.isRegistrationName()) return false;
    } else if (m_name != o.m_name) {
      return false;
    }
    return same(0, 4) && hasSeparationRGB() == o.hasSeparationRGB() &&
           hasSeparationTint() == o.hasSeparationTint() && hasSeparationCMYK() == o.hasSeparationCMYK();
  }
  if (isICCColorProfile()) return QLName(o.m_name) == QLName(m_name) && same(0, 3);
  return true;
}

}  // namespace QelCommon
