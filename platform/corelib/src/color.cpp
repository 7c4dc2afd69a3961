// Colours: construction, conversions, keywords and the CSS text form.
#include "corelib/qxcolor.h"

#include <cmath>
#include <cstdio>

#include <unicode/locid.h>

#include "corelib/qxvalue.h"
#include "char_values.h"

namespace QXCommonNS {

namespace {

// Builds colours from RGB, gray, CMYK, spot, profile and text input, and converts them back to
// numbers or CSS text. The constructors reduce their input to a packed 0xRRGGBB value in rgb_,
// with the original gray, CMYK or tint values kept beside it and type_ telling which of them
// count. Component values pass through zeroone, round255 and getRGB, which do the clamping and
// rounding. A reserved value, TRANSPARENT_RGB, marks a colour without paint and is tested before
// channel arithmetic in the tint, BGR, light and dark conversions. Colorant and profile names live
// in a block shared between copies, which setName replaces instead of changing.
struct NamedColor {
  const char* name;
  uint32_t rgb;
};

// CSS colour keywords.
const NamedColor kNamedColors[] = {
    {"black", 0x000000},         {"silver", 0xC0C0C0},        {"gray", 0x808080},
    {"white", 0xFFFFFF},         {"maroon", 0x800000},        {"red", 0xFF0000},
    {"purple", 0x800080},        {"fuchsia", 0xFF00FF},       {"green", 0x008000},
    {"lime", 0x00FF00},          {"olive", 0x808000},         {"yellow", 0xFFFF00},
    {"navy", 0x000080},          {"blue", 0x0000FF},          {"teal", 0x008080},
    {"aqua", 0x00FFFF},          {"orange", 0xFFA500},        {"aliceblue", 0xF0F8FF},
    {"antiquewhite", 0xFAEBD7},  {"aquamarine", 0x7FFFD4},    {"azure", 0xF0FFFF},
    {"beige", 0xF5F5DC},         {"bisque", 0xFFE4C4},        {"blanchedalmond", 0xFFEBCD},
    {"blueviolet", 0x8A2BE2},    {"brown", 0xA52A2A},         {"burlywood", 0xDEB887},
    {"cadetblue", 0x5F9EA0},     {"chartreuse", 0x7FFF00},    {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50},         {"cornflowerblue", 0x6495ED}, {"cornsilk", 0xFFF8DC},
    {"crimson", 0xDC143C},       {"cyan", 0x00FFFF},          {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B},      {"darkgoldenrod", 0xB8860B}, {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},     {"darkgrey", 0xA9A9A9},      {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B},   {"darkolivegreen", 0x556B2F}, {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC},    {"darkred", 0x8B0000},       {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F},  {"darkslateblue", 0x483D8B}, {"darkslategray", 0x2F4F4F},
    {"darkslategrey", 0x2F4F4F}, {"darkturquoise", 0x00CED1}, {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},      {"deepskyblue", 0x00BFFF},   {"dimgray", 0x696969},
    {"dimgrey", 0x696969},       {"dodgerblue", 0x1E90FF},    {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0},   {"forestgreen", 0x228B22},   {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},    {"gold", 0xFFD700},          {"goldenrod", 0xDAA520},
    {"greenyellow", 0xADFF2F},   {"grey", 0x808080},          {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4},       {"indianred", 0xCD5C5C},     {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},         {"khaki", 0xF0E68C},         {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5}, {"lawngreen", 0x7CFC00},     {"lemonchiffon", 0xFFFACD},
    {"lightblue", 0xADD8E6},     {"lightcoral", 0xF08080},    {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2}, {"lightgray", 0xD3D3D3}, {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},     {"lightpink", 0xFFB6C1},     {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA}, {"lightskyblue", 0x87CEFA},  {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899}, {"lightsteelblue", 0xB0C4DE}, {"lightyellow", 0xFFFFE0},
    {"limegreen", 0x32CD32},     {"linen", 0xFAF0E6},         {"magenta", 0xFF00FF},
    {"mediumaquamarine", 0x66CDAA}, {"mediumblue", 0x0000CD}, {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB},  {"mediumseagreen", 0x3CB371}, {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A}, {"mediumturquoise", 0x48D1CC}, {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970},  {"mintcream", 0xF5FFFA},     {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5},      {"navajowhite", 0xFFDEAD},   {"oldlace", 0xFDF5E6},
    {"olivedrab", 0x6B8E23},     {"orangered", 0xFF4500},     {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA}, {"palegreen", 0x98FB98},     {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093}, {"papayawhip", 0xFFEFD5},    {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F},          {"pink", 0xFFC0CB},          {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6},    {"rosybrown", 0xBC8F8F},     {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513},   {"salmon", 0xFA8072},        {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57},      {"seashell", 0xFFF5EE},      {"sienna", 0xA0522D},
    {"skyblue", 0x87CEEB},       {"slateblue", 0x6A5ACD},     {"slategray", 0x708090},
    {"slategrey", 0x708090},     {"snow", 0xFFFAFA},          {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4},     {"tan", 0xD2B48C},           {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347},        {"turquoise", 0x40E0D0},     {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3},         {"whitesmoke", 0xF5F5F5},    {"yellowgreen", 0x9ACD32},
    {"rebeccapurple", 0x663399},
};

bool lookupKeyword(const UnicodeString& text, QXColor& out) {
  UnicodeString lower(text);
  lower.trim();
  lower.toLower(icu::Locale::getRoot());
  // Both words mean the default colour rather than a table entry, since the table holds only plain
  // RGB values.
  if (lower == u"none" || lower == u"transparent") {
    out = QXColor();
    return true;
  }
  std::string key;
  lower.toUTF8String(key);
  for (const NamedColor& c : kNamedColors) {
    if (key == c.name) {
      // The unsigned argument selects the packed RGB constructor; a single float would mean a gray
      // level.
      out = QXColor(static_cast<unsigned int>(c.rgb));
      return true;
    }
  }
  return false;
}

using chars::hexVal;

// "rgb(r, g, b)" with integers 0-255 or percentages.
bool parseRgbFunction(const UnicodeString& s, QXColor& out) {
  // Expects lower-case text. The prefix takes 4 characters and the closing parenthesis 1, hence
  // length minus 5: "rgb(1,2,3)" has 10 characters and leaves the 5 of "1,2,3".
  if (!s.startsWith(u"rgb(") || !s.endsWith(u")")) return false;
  UnicodeString inner = s.tempSubString(4, s.length() - 5);
  int comps[3];
  int n = 0;
  int32_t pos = 0;
  while (n < 3) {
    while (pos < inner.length() && (inner.charAt(pos) == ' ' || inner.charAt(pos) == '\t')) ++pos;
    int32_t start = pos;
    double v = 0;
    int digits = 0;
    // At most 12 integer digits are read. A thirteenth stays in the text, where the comma or end
    // test then rejects it.
    while (pos < inner.length() && inner.charAt(pos) >= '0' && inner.charAt(pos) <= '9' && digits < 12) {
      v = v * 10 + (inner.charAt(pos) - '0');
      ++pos;
      ++digits;
    }
    if (pos < inner.length() && inner.charAt(pos) == '.') {
      ++pos;
      double scale = 0.1;
      while (pos < inner.length() && inner.charAt(pos) >= '0' && inner.charAt(pos) <= '9') {
        v += (inner.charAt(pos) - '0') * scale;
        scale /= 10;
        ++pos;
      }
    }
    // Nothing was consumed, so the component is empty or starts with something else, such as a
    // minus sign; negative numbers are therefore rejected, not clamped.
    if (pos == start) return false;
    if (pos < inner.length() && inner.charAt(pos) == '%') {
      v = v * 255.0 / 100.0;
      ++pos;
    }
    // Too large values are capped before rounding, which keeps lround within range. 50% becomes
    // 127.5 and is stored as 128; 300 is stored as 255.
    comps[n++] = v > 255 ? 255 : static_cast<int>(std::lround(v));
    while (pos < inner.length() && (inner.charAt(pos) == ' ' || inner.charAt(pos) == '\t')) ++pos;
    if (n < 3) {
      if (pos >= inner.length() || inner.charAt(pos) != ',') return false;
      ++pos;
    }
  }
  // Anything left after the third component, such as a fourth one, makes the whole text invalid.
  if (pos != inner.length()) return false;
  out = QXColor(comps[0], comps[1], comps[2]);
  return true;
}

}  // namespace

QXColor::QXColor(unsigned int rgb) : rgb_(rgb), type_(rgb == TRANSPARENT_RGB ? TYPE_TRANSPARENT : TYPE_RGB) {}

QXColor::QXColor(int r, int g, int b) : rgb_(getRGB(r, g, b)), type_(TYPE_RGB) {}

// Floats run from 0 to 1 while the int constructor takes 0 to 255, so the argument type decides
// the meaning: 1.0f three times is white, 1 three times is almost black.
QXColor::QXColor(float r, float g, float b)
    : rgb_(getRGB(round255(r), round255(g), round255(b))), type_(TYPE_RGB) {}

// gray_ keeps the exact level for getGray, while rgb_ holds it rounded to a byte: 0.5 shows as
// 0x808080.
QXColor::QXColor(float gray) : type_(TYPE_GRAY), gray_(zeroone(gray)) {
  int v = round255(gray_);
  rgb_ = getRGB(v, v, v);
}

QXColor::QXColor(float c, float m, float y, float k) : type_(TYPE_CMYK) {
  cmyk_[0] = zeroone(c);
  cmyk_[1] = zeroone(m);
  cmyk_[2] = zeroone(y);
  cmyk_[3] = zeroone(k);
  rgb_ = cmyk2rgb(cmyk_[0], cmyk_[1], cmyk_[2], cmyk_[3]);
}

// The given rgb replaces the computed one, so the display value may differ from what cmyk2rgb
// would give for the same components.
QXColor::QXColor(float c, float m, float y, float k, unsigned int rgb) : QXColor(c, m, y, k) { rgb_ = rgb; }

QXColor::QXColor(const QXValue& value) { *this = value.getColorValue(); }

// Accepts keywords only, not the "#" or "rgb()" forms that fromString reads. An unknown name
// leaves the colour in its default state.
QXColor::QXColor(const QXName& name) {
  QXColor c;
  if (lookupKeyword(name.toString(), c)) *this = c;
}

namespace {
// Mixes the colour with white: tint 1 keeps it, tint 0 gives white, and red at 0.5 becomes
// 0xFF8080. The transparent value is passed through, as its channels mean nothing.
uint32_t tintRGB(uint32_t rgb, float tint) {
  if (rgb == QXColor::TRANSPARENT_RGB) return rgb;
  float t = QXColor::zeroone(tint);
  auto mix = [t](int v) { return QXColor::round255(1.0f - t + t * (v / 255.0f)); };
  return QXColor::getRGB(mix(QXColor::getR(rgb)), mix(QXColor::getG(rgb)), mix(QXColor::getB(rgb)));
}
}  // namespace

QXColor::QXColor(const QXColor& alternate, float tint) : QXColor(alternate, UnicodeString(), tint) {}

QXColor::QXColor(const QXColor& alternate, float c, float m, float y, float k)
    : QXColor(alternate, UnicodeString(), 1.0f, c, m, y, k) {}

// The shared base of the constructors with an alternate. It scales the alternate's stored cmyk_ by
// the tint and does not derive CMYK from its RGB value. The alternate's profile type is carried
// over, its profile name is not.
QXColor::QXColor(const QXColor& alternate, const UnicodeString& colorant, float tint)
    : type_(TYPE_SPOT), tint_(zeroone(tint)) {
  rgb_ = tintRGB(alternate.getRGB(), tint_);
  for (int i = 0; i < 4; ++i) cmyk_[i] = alternate.cmyk_[i] * tint_;
  setName(&Names::colorant, colorant);
  setName(&Names::profileType, alternate.getProfileType());
}

QXColor::QXColor(const QXColor& alternate, const UnicodeString& colorant, float c, float m, float y,
                 float k)
    : QXColor(alternate, colorant, 1.0f, c, m, y, k) {}

QXColor::QXColor(const QXColor& alternate, const UnicodeString& colorant, float tint, float c, float m,
                 float y, float k)
    : QXColor(alternate, colorant, tint) {
  // The given components replace those taken from the alternate and must be tinted again here,
  // because the delegated constructor scaled only the alternate's.
  cmyk_[0] = zeroone(c) * tint_;
  cmyk_[1] = zeroone(m) * tint_;
  cmyk_[2] = zeroone(y) * tint_;
  cmyk_[3] = zeroone(k) * tint_;
  // A transparent alternate offers no RGB to show, so the display value comes from the components,
  // which already include the tint: magenta 1 at tint 0.5 gives 0xFF80FF.
  if (alternate.isTransparent()) rgb_ = cmyk2rgb(cmyk_[0], cmyk_[1], cmyk_[2], cmyk_[3]);
}

QXColor::QXColor(const UnicodeString& colorant, float tint) : type_(TYPE_SPOT), tint_(zeroone(tint)) {
  setName(&Names::colorant, colorant);
  // Without an alternate the colorant shows as gray of its tint.
  int v = round255(1.0f - tint_);
  rgb_ = getRGB(v, v, v);
}

// Passes the default colour as alternate, the same one that stands for "transparent", so that the
// display value is worked out from the CMYK components.
QXColor::QXColor(const UnicodeString& colorant, float tint, float c, float m, float y, float k)
    : QXColor(QXColor(), colorant, tint, c, m, y, k) {}

// Red sits in the lowest byte here: 0x0000FF is red. The reserved transparent value must be caught
// first, or it would be split into channels.
QXColor QXColor::fromBGR(uint32_t bgr) {
  if (bgr == TRANSPARENT_RGB) return QXColor();
  return QXColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                 static_cast<int>((bgr >> 16) & 0xFF));
}

uint32_t QXColor::toBGR() const {
  if (isTransparent()) return TRANSPARENT_RGB;
  return static_cast<uint32_t>(getBlue()) << 16 | static_cast<uint32_t>(getGreen()) << 8 |
         static_cast<uint32_t>(getRed());
}

// Tries the hex form, then "rgb()", then the keywords, and leaves out untouched on failure. Text
// of two or more characters that starts with "#" never reaches the later forms.
bool QXColor::fromString(const UnicodeString& text, QXColor& out) {
  UnicodeString s(text);
  s.trim();
  if (s.length() >= 2 && s.charAt(0) == '#') {
    int32_t n = s.length() - 1;
    if (n != 3 && n != 6) return false;
    uint32_t v = 0;
    for (int32_t i = 1; i <= n; ++i) {
      int h = hexVal(s.charAt(i));
      if (h < 0) return false;
      v = v << 4 | static_cast<uint32_t>(h);
    }
    // Doubles each digit of the short form: fa3 yields FF0000, AA00 and 33, together 0xFFAA33.
    if (n == 3) v = ((v >> 8) & 0xF) * 0x110000 + ((v >> 4) & 0xF) * 0x1100 + (v & 0xF) * 0x11;
    out = QXColor(static_cast<unsigned int>(v));
    return true;
  }
  UnicodeString lower(s);
  lower.toLower(icu::Locale::getRoot());
  lower.findAndReplace(u" ", u"");
  if (parseRgbFunction(lower, out)) return true;
  // Uses the text with its inner spaces kept, so "light blue" does not match the keyword
  // lightblue.
  return lookupKeyword(s, out);
}

float QXColor::getGray() const {
  if (type_ == TYPE_GRAY) return gray_;
  return rgb2gray(rgb_);
}

// Several keywords share a value and the first in the table wins: 0x00FFFF is written as "aqua",
// not "cyan". A colour without a keyword falls back to the hex form.
UnicodeString QXColor::toString(bool useName) const {
  if (isTransparent()) return UnicodeString(u"transparent");
  uint32_t v = rgb_ & 0xFFFFFF;
  if (useName) {
    for (const NamedColor& c : kNamedColors)
      if (c.rgb == v) return UnicodeString::fromUTF8(c.name);
  }
  // Room for "#", six digits and the terminator; the mask on v guarantees that six digits are
  // enough.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(v));
  return UnicodeString(buf, -1, US_INV);
}

QXColor QXColor::getLight() const {
  if (isTransparent()) return *this;
  // Averaging with 256 rather than 255 keeps white at 255, since 511 / 2 truncates to 255, while
  // black rises to 128. The result is a plain RGB colour without tint or names.
  return QXColor((getRed() + 256) / 2, (getGreen() + 256) / 2, (getBlue() + 256) / 2);
}

QXColor QXColor::getDark() const {
  if (isTransparent()) return *this;
  return QXColor(getRed() / 2, getGreen() / 2, getBlue() / 2);
}

QXColor QXColor::fromProfile(const UnicodeString& profileName, unsigned int rgb) {
  QXColor c(rgb & 0xFFFFFFu);
  // Set after construction, because the constructor chooses between RGB and transparent only.
  c.type_ = TYPE_ICC;
  c.setName(&Names::profileName, profileName);
  return c;
}

// Compares only the extra values that belong to the type, and floats exactly. Two colours that
// look the same but differ in type, such as gray 0 and RGB black, are unequal.
bool QXColor::operator==(const QXColor& o) const {
  if (rgb_ != o.rgb_ || type_ != o.type_) return false;
  if (type_ == TYPE_CMYK || type_ == TYPE_SPOT) {
    for (int i = 0; i < 4; ++i)
      if (cmyk_[i] != o.cmyk_[i]) return false;
  }
  if (type_ == TYPE_SPOT && (tint_ != o.tint_ || getColorant() != o.getColorant())) return false;
  if (type_ == TYPE_GRAY && gray_ != o.gray_) return false;
  // The names are shared between copies: the same ones (or none) need no comparing.
  if (names_ == o.names_) return true;
  if (type_ == TYPE_ICC && getProfileName() != o.getProfileName()) return false;
  // Reached for every type, so two RGB colours with different profile types are unequal; profile
  // names count only for profile colours.
  return getProfileType() == o.getProfileType();
}

const UnicodeString& QXColor::noName() {
  // Static, so the returned reference stays valid after the call.
  static const UnicodeString empty;
  return empty;
}

// Sets the one name that the member pointer selects. names_ is null while no name is set, so
// clearing a name on such a colour allocates nothing.
void QXColor::setName(UnicodeString Names::*which, const UnicodeString& text) {
  if (!names_ && text.isEmpty()) return;
  // Works on a fresh copy because other colours may hold the same block; writing into it would
  // rename them too.
  auto names = names_ ? std::make_shared<Names>(*names_) : std::make_shared<Names>();
  (*names).*which = text;
  // Clearing the last name drops the block again, which lets operator== settle two nameless
  // colours by comparing pointers.
  if (names->colorant.isEmpty() && names->profileType.isEmpty() && names->profileName.isEmpty()) names_.reset();
  else names_ = std::move(names);
}

void QXColor::setProfileType(const UnicodeString& type) { setName(&Names::profileType, type); }

uint32_t QXColor::getRGB(int r, int g, int b) {
  // Clamping keeps a channel from spilling into its neighbour: 256 would otherwise set a bit of
  // the next byte.
  auto clamp = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

// Each channel is the light left by its ink and by black: 0, 1, 1, 0 gives red, and k of 1 gives
// black whatever the inks are.
uint32_t QXColor::cmyk2rgb(float c, float m, float y, float k) {
  float kk = zeroone(k);
  return getRGB(round255((1 - zeroone(c)) * (1 - kk)), round255((1 - zeroone(m)) * (1 - kk)),
                round255((1 - zeroone(y)) * (1 - kk)));
}

void QXColor::rgb2cmyk(uint32_t rgb, float& c, float& m, float& y, float& k) {
  float r = getR(rgb) / 255.0f, g = getG(rgb) / 255.0f, b = getB(rgb) / 255.0f;
  float mx = std::fmax(r, std::fmax(g, b));
  // Black takes all the darkness the three channels share, so at least one ink ends at 0. 0xFF8000
  // gives c 0, m about 0.5, y 1 and k 0.
  k = 1 - mx;
  // Black has no brightest channel to divide by; it becomes k 1 with no inks.
  if (mx <= 0) {
    c = m = y = 0;
    return;
  }
  c = (mx - r) / mx;
  m = (mx - g) / mx;
  y = (mx - b) / mx;
}

float QXColor::rgb2gray(uint32_t rgb) {
  if (rgb == TRANSPARENT_RGB) return 1.0f;
  // The weights add up to 1, so white stays at 1, while pure green gives 0.587. Transparent counts
  // as white above.
  return zeroone((0.299f * getR(rgb) + 0.587f * getG(rgb) + 0.114f * getB(rgb)) / 255.0f);
}

float QXColor::zeroone(float v) {
  // Written as a negated test so that NaN, which fails every comparison, also becomes 0 and never
  // reaches lround.
  if (!(v > 0)) return 0;
  return v > 1 ? 1 : v;
}

int QXColor::round255(float v) { return static_cast<int>(std::lround(zeroone(v) * 255.0f)); }

}  // namespace QXCommonNS
