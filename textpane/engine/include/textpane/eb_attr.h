// The attribute record of one character of rich text: face, size, weight,
// italic, colours, decorations and opacity, with the two facts about the face
// that layout needs (its character set and whether it has CJK glyphs).
// Lengths are twips (20 per point); fonts are measured at an em of 2048.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>

#include <unicode/unistr.h>

#include "corelib/qxcolor.h"
#include "corelib/qxlang.h"
#include "corelib/qxname.h"
#include "gdi/gdi_font.h"

namespace QXCommonNS {
class QXValue;
}

namespace QxEditbox {

using icu::UnicodeString;
using QXCommonNS::QXColor;
using QXCommonNS::QXName;
using QXCommonNS::QXWritingMode;

// Kinds of attribute that changeAttr copies.
enum ATTRTYPE : int32_t {
  ATTR_FACE = 0x1,
  ATTR_SIZE = 0x2,
  ATTR_WEIGHT = 0x4,
  ATTR_ITALIC = 0x8,
  ATTR_COLOR = 0x10,
  ATTR_BACKGROUND = 0x20,
  ATTR_UNDERLINE = 0x40,
  ATTR_STRIKEOUT_COLOR = 0x80,
  ATTR_STRIKEOUT = 0x100,
  ATTR_UNDERLINE_FOLLOWS = 0x200,
  ATTR_STRIKEOUT_FOLLOWS = 0x400,
  ATTR_OPACITY = 0x800,
  ATTR_ALL = -1,
};

// The design height of measuring fonts.
inline constexpr int kDesignHeight = 2048;

// A measuring font shared on this thread (EbAttr::sharedLogFont), with the extents of the
// characters measured in it so far.
class EbSharedFont {
public:
  explicit EbSharedFont(HFONT font) : font_(font) {}
  ~EbSharedFont();
  EbSharedFont(const EbSharedFont&) = delete;
  EbSharedFont& operator=(const EbSharedFont&) = delete;
  HFONT font() const { return font_; }
  // GetTextExtentPoint32W's answer for c alone, with this font selected in hdc.
  bool extentOf(HDC hdc, UChar32 c, LONG& cx);

private:
  HFONT font_;
  std::unordered_map<UChar32, LONG> extents_;  // failed ones as -1 - LONG_MAX
};

// a * b / c rounded half away from zero in 64 bits, clamped to the int range;
// -1 for c == 0, as the Windows call gives.
int32_t ebMulDiv(int32_t a, int32_t b, int32_t c);

class EbAttr {
public:
  EbAttr();
  EbAttr(const EbAttr& other) = default;
  EbAttr& operator=(const EbAttr& other) = default;
  // Nine comma-separated fields (see toString); hdc, when given, resolves
  // the face to the font's own family name.
  explicit EbAttr(const UnicodeString& descriptor, HDC hdc = nullptr);
  virtual ~EbAttr();

  bool operator==(const EbAttr& o) const;
  bool operator!=(const EbAttr& o) const { return !(*this == o); }
  bool isSameLogFont(const EbAttr& o) const;
  bool isSameDevFont(const EbAttr& o) const;

  void setFaceName(const UnicodeString& face);
  const UnicodeString& getFaceName() const { return m_faceName.toString(); }
  void setFontSize(int size) {
    if (size > 0) m_fontSize = size;
  }
  int getFontSize() const { return m_fontSize; }
  void setFontWeight(int weight) { m_fontWeight = weight; }
  int getFontWeight() const { return m_fontWeight; }
  void setFontBold(bool bold) { m_fontWeight = bold ? 700 : 400; }
  bool getFontBold() const { return m_fontWeight > 400; }
  void setFontItalic(bool italic) { m_fontItalic = italic ? 1 : 0; }
  bool getFontItalic() const { return m_fontItalic != 0; }
  bool getFontUnderline() const { return !m_underlineColor.isTransparent(); }
  bool getFontStrikeout() const { return !m_strikeoutColor.isTransparent(); }
  float getOpacity() const { return m_opacity; }
  void setOpacity(float opacity) { m_opacity = opacity; }

  // Fonts: the measuring font at the 2048 em, and the font at the record's size.
  HFONT createLogFont(QXWritingMode mode) const;
  // The same font, shared on this thread while faces resolve as they did: measuring every text
  // box needs the same few. It goes with the last holder; never deleted by the caller.
  std::shared_ptr<EbSharedFont> sharedLogFont(QXWritingMode mode) const;
  HFONT createDevFont(QXWritingMode mode) const;
  // The font createDevFont makes, one a thread for equal ones while faces resolve as they did.
  std::shared_ptr<EbSharedFont> sharedDevFont(QXWritingMode mode) const;
  // Metrics of the font selected in hdc, with the external-leading rule:
  // unless pitchedLines, lineSpacing -1 raises it to 30 % of the em and any
  // other value removes it.
  void getTextMetrics(HDC hdc, TEXTMETRICW& tm, bool pitchedLines, int lineSpacing) const;
  int getAscent(const TEXTMETRICW& tm) const { return ebMulDiv(tm.tmAscent, m_fontSize, kDesignHeight); }
  int getDescent(const TEXTMETRICW& tm) const { return ebMulDiv(tm.tmDescent, m_fontSize, kDesignHeight); }
  int getExternalLeading(const TEXTMETRICW& tm) const {
    return ebMulDiv(tm.tmExternalLeading, m_fontSize, kDesignHeight);
  }
  int getCharWidth(HDC hdc, UChar32 c, const TEXTMETRICW& tm) const;
  // The same, measured in font (selected in hdc) once per character.
  int getCharWidth(EbSharedFont& font, HDC hdc, UChar32 c, const TEXTMETRICW& tm) const;
  void setTrueFaceName(HDC hdc);
  bool isCJKCharSet() const;

  void changeAttr(const EbAttr& source, int32_t kinds);
  UnicodeString toString() const;
  // Applies CSS declarations ("name:value;..."); gives the declared text
  // alignment as an ALIGN value, 0 when none is declared.
  int32_t loadFromCSS(const QXCommonNS::QXValue& value);

  int m_fontSize;
  int m_fontWeight = 400;
  uint8_t m_fontItalic = 0;
  QXColor m_textColor;
  QXColor m_backgroundColor;
  QXColor m_underlineColor;
  QXColor m_strikeoutColor;
  float m_opacity = 1.0f;
  QXName m_faceName;
  // Facts of the face, found at the first measurement (1: not yet).
  mutable uint8_t m_charSet;
  mutable uint8_t m_hasCJKGlyph;

protected:
  void checkCJKGlyph(HDC hdc) const;
  // Consumes the font.
  void checkCJKGlyph(HFONT font) const;
};

}  // namespace QxEditbox
