/*
 * Decodes the 8-bit text of metafile records and helps to place it on the device. A character set
 * byte selects a converter name and a script; decodeText runs the bytes through a Decoder and
 * folds advances given per byte into advances per character. selectMetaFont then finds a font,
 * whose metrics alignText and drawTextLines use for offsets and lines. Failures end in empty text
 * or a null font rather than an exception for a font error, so callers must test for both.
 */
#include "metafile_text.h"

#include <cmath>
#include <string>

#include "charconv/charconv.h"
#include "corelib/qxerror.h"

namespace QelRender_Meta {

// An unlisted set, such as 1, gives the null converter, which Decoder treats differently from the
// empty name.
CharsetCode wmfCharset(uint8_t charSet) {
  switch (charSet) {
    case 0: return {"cp1252", USCRIPT_LATIN};
    case 2: return {"", USCRIPT_LATIN};
    case 128: return {"cp932", USCRIPT_JAPANESE};
    case 129: return {"cp949", USCRIPT_HANGUL};
    case 130: return {"cp1361", USCRIPT_HANGUL};
    case 134: return {"cp936", USCRIPT_SIMPLIFIED_HAN};
    case 136: return {"cp950", USCRIPT_TRADITIONAL_HAN};
    case 161: return {"cp1253", USCRIPT_GREEK};
    case 162: return {"cp1254", USCRIPT_LATIN};
    case 163: return {"cp1258", USCRIPT_LATIN};
    case 177: return {"cp1255", USCRIPT_HEBREW};
    case 178: return {"cp1256", USCRIPT_ARABIC};
    case 186: return {"cp1257", USCRIPT_LATIN};
    case 204: return {"cp1251", USCRIPT_CYRILLIC};
    case 222: return {"cp874", USCRIPT_THAI};
    case 238: return {"cp1250", USCRIPT_LATIN};
    default: return {nullptr, USCRIPT_LATIN};
  }
}

// Not interchangeable with wmfCharset: 0 is read byte for byte here instead of as cp1252, and 130,
// 162, 163, 186, 204 and 238 fall to the default.
CharsetCode emfCharset(uint8_t charSet) {
  switch (charSet) {
    case 0:
    case 2: return {"", USCRIPT_LATIN};
    case 128: return {"cp932", USCRIPT_JAPANESE};
    case 129: return {"cp949", USCRIPT_HANGUL};
    case 134: return {"cp936", USCRIPT_SIMPLIFIED_HAN};
    case 136: return {"cp950", USCRIPT_TRADITIONAL_HAN};
    case 161: return {"cp1253", USCRIPT_GREEK};
    case 177: return {"cp1255", USCRIPT_HEBREW};
    case 178: return {"cp1256", USCRIPT_ARABIC};
    case 222: return {"cp874", USCRIPT_THAI};
    default: return {nullptr, USCRIPT_LATIN};
  }
}

namespace {

// A lenient converter to UTF-16 (bytes it cannot read become U+FFFD); a code
// page the converters lack reads as the default one.
class Decoder {
public:
  // An empty name needs no converter, so m_conv stays null in that mode and decode has to test
  // m_latin1 first.
  explicit Decoder(const char* name) : m_latin1(name && !*name) {
    if (m_latin1) return;
    charconv::Params params;
    params.replacement = u'?';  // stands for what cannot be read (a code page may lack U+FFFD)
    m_conv = charconv::Charconv_Open("UTF-16", params);
    // UTF-8 is tried when the name is null or cannot be prepared. If that fails too, the null
    // m_conv makes decode return empty text.
    if (m_conv && !(name && charconv::Charconv_Prepare(m_conv, name)) && !charconv::Charconv_Prepare(m_conv, "UTF-8")) {
      charconv::Charconv_Close(m_conv);
      m_conv = nullptr;
    }
  }
  ~Decoder() {
    if (m_conv) charconv::Charconv_Close(m_conv);
  }
  // The destructor closes m_conv, so a copy would close the same converter twice.
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  UnicodeString decode(const uint8_t* p, size_t n) const {
    UnicodeString out;
    if (m_latin1) {
      for (size_t i = 0; i < n; ++i) out.append(char16_t(p[i]));
      return out;
    }
    std::string utf16;
    if (!m_conv || !charconv::Charconv_Convert(m_conv, std::string_view(reinterpret_cast<const char*>(p), n), utf16))
      return out;
    // Joins byte pairs with the low byte first; an odd last byte is left out.
    for (size_t i = 0; i + 1 < utf16.size(); i += 2)
      out.append(char16_t(uint8_t(utf16[i]) | uint8_t(utf16[i + 1]) << 8));
    return out;
  }

private:
  bool m_latin1;
  charconv::Converter* m_conv = nullptr;
};

}  // namespace

// Steps by code point, so a letter followed by a surrogate pair, three units, gives two strings.
std::vector<UnicodeString> splitCharacters(const UnicodeString& text) {
  std::vector<UnicodeString> out;
  for (int32_t i = 0; i < text.length();) {
    const int32_t next = text.moveIndex32(i, 1);
    out.emplace_back(text, i, next - i);
    i = next;
  }
  return out;
}

UnicodeString decodeText(const char* converter, const uint8_t* bytes, size_t n,
                         const std::vector<int32_t>& byteAdvances, std::vector<int32_t>& charAdvances) {
  const Decoder decoder(converter);
  const UnicodeString text = decoder.decode(bytes, n);
  charAdvances.clear();
  // Without advances the output stays empty, which callers read as using the font's own widths.
  if (byteAdvances.empty()) return text;
  // The bytes of each character: the shortest prefix from the current byte
  // whose first converted character is that character.
  const std::vector<UnicodeString> chars = splitCharacters(text);
  size_t at = 0;
  for (const UnicodeString& c : chars) {
    // If no prefix of up to 4 bytes gives the character, one byte is used up, so the walk still
    // moves on.
    size_t take = 1;
    // In cp932, the bytes 0x82 0xA0 form one character. The first byte alone does not give it and
    // two bytes do, so advances of 10 and 2 become a single 12.
    for (size_t k = 1; at + k <= n && k <= 4; ++k) {
      const UnicodeString prefix = decoder.decode(bytes + at, k);
      if (!prefix.isEmpty() && prefix.char32At(0) == c.char32At(0)) {
        take = k;
        break;
      }
    }
    int64_t sum = 0;
    for (size_t k = at; k < at + take && k < byteAdvances.size(); ++k) sum += byteAdvances[k];
    // Summed in 64 bits and then clamped, because several large advances could overflow 32 bits.
    charAdvances.push_back(int32_t(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, sum))));
    at = std::min(n, at + take);
  }
  return text;
}

QXCommonNS::QXPtr<QelFont::QLFont> selectMetaFont(QelRender::Formatter* formatter, const UnicodeString& face,
                                                  bool vertical, const QXCommonNS::QXScript& script,
                                                  uint8_t charSet, int32_t weight, bool italic, UChar32 first) {
  // The settings are tested before the font manager is asked for; without either there is no font.
  QelFont::QLFontManager* fonts = formatter && formatter->getSettings() ? formatter->getFontManager() : nullptr;
  if (!fonts) return nullptr;
  const int32_t mode = vertical ? QXCommonNS::QXWritingMode::TB_RL : QXCommonNS::QXWritingMode::LR_TB;
  const QXCommonNS::QXLang english("en");
  const QXCommonNS::QXName style(italic ? "italic" : "normal");
  try {
    if (charSet == 2) return fonts->selectFont(face, mode, script, english, weight, style, QXCommonNS::QXName("none"),
                                               QXCommonNS::QXName("normal"));
    return fonts->selectFontEx(face, mode, script, english, first, 3, weight, style, QXCommonNS::QXName("none"),
                               QXCommonNS::QXName("normal"));
  } catch (const QXCommonNS::QXError&) {
    // A font error counts as no font, so one bad record does not stop the picture.
    return nullptr;
  }
}

void alignText(const QelFont::QLFont& font, float size, float width, const AlignContext& c, float& x, float& y) {
  constexpr uint32_t kBaselineBit = 16, kBottomBit = 8;
  float& along = c.vertical ? y : x;
  // Two bits hold the horizontal choice: for a width of 100, the value 2 moves the start back by
  // 100, 6 by 50, and 0 leaves it.
  const uint32_t horizontal = c.textAlign & 6;
  if (horizontal == 2) along -= width;
  else if (horizontal == 6) along -= width / 2;
  // Tested before the bottom bit, because the Windows baseline value 24 contains both bits.
  if (c.textAlign & kBaselineBit) return;
  const bool bottom = (c.textAlign & kBottomBit) != 0;
  // Scales font units to the text size: size 12 with ascent 1800 of 2048 gives about 10.5. An em
  // size of zero gives a value that is not finite, which the next line drops.
  float off = size * (bottom ? font.getDescent() : font.getAscent()) / float(font.getUnitsPerEm());
  if (!std::isfinite(off) || off == 0) return;
  if (c.vertical) {
    x += c.windowExtX < 0 ? -off : off;
  } else if (bottom) {
    const bool sameSign = (c.windowExtY < 0) == (c.fontHeight < 0);
    y += (c.mapMode == 7 || c.mapMode == 8) && sameSign ? off : -off;
  } else {
    y += off;
  }
}

void drawTextLines(RenderDevice* device, const QelFont::QLFont& font, float size, float x, float y, float length,
                   bool vertical, bool strikeOut, bool underline, bool mirrored, const QXColor& colour) {
  if (!std::isfinite(length) || length == 0) return;
  const float side = mirrored ? -1.0f : 1.0f;
  auto line = [&](float off) {
    // Horizontal text: off above the baseline (y down); vertical: to its right.
    QelRender::QXPointT p[2];
    if (vertical) p[0] = {x + side * off, y}, p[1] = {x + side * off, y + length};
    else p[0] = {x, y - side * off}, p[1] = {x + length, y - side * off};
    if (finiteText(p[0].x, p[0].y) && finiteText(p[1].x, p[1].y))
      device->drawPolyline(p, 2, QelRender::QXLength(size / 20), colour);
  };
  if (strikeOut) line(font.getAltitude(QelRender::QXLength(size)).getPoints() / 3);
  // Negative means below the baseline: at size 20 the line lies 2.5 under it.
  if (underline) line(-(size / 40 + size / 10));
}

void rotateForEscapement(RenderDevice* device, int32_t escapement, float x, float y) {
  // Escapement turns counter-clockwise while y grows downwards, so it is taken from the full turn:
  // 900 gives about 4.71, whose sine is near -1, and the text runs up the page. The origin moves
  // to (x, y), so the caller must draw from (0, 0) afterwards.
  const double angle = (3600.0 - escapement) * 6.28 / 3600;
  const float c = float(std::cos(angle)), s = float(std::sin(angle));
  device->transform(c, s, -s, c, QelRender::QXLength(x), QelRender::QXLength(y));
}

}  // namespace QelRender_Meta
