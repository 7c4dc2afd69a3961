// A font as the caller describes it: family, size, weight, style and whether
// it is to be embedded.
#pragma once
#include <unicode/unistr.h>

#include "corelib/qxvalue.h"

namespace SVGCreatorNS {

using icu::UnicodeString;
using QXCommonNS::QXLength;

class SVGFont {
public:
  enum FSTYLE : int { STYLE_NORMAL = 0, STYLE_ITALIC = 1, STYLE_OBLIQUE = 2 };
  enum FVARIANT : int { VARIANT_NORMAL = 0, VARIANT_SMALL_CAPS = 1 };
  // -11 normal, -10 wider, -9 narrower, -8 to -1 ultra-condensed to ultra-expanded.
  enum FONTSTRECH : int { STRETCH_NORMAL = -11, STRETCH_WIDER = -10, STRETCH_NARROWER = -9 };
  using FONTWEIGHT = int;

  struct FONTATTRIBUTE {
    UnicodeString familyName;
    // The codes -9 to -1 stand for the size keywords; -6 is "medium".
    QXLength fontSize = QXLength(-6.0f);
    QXLength sizeAdjust = QXLength(-1.0f);
    FONTWEIGHT fontWeight = 400;
    FSTYLE fontStyle = STYLE_NORMAL;
    FVARIANT fontVariant = VARIANT_NORMAL;
    FONTSTRECH fontStretch = STRETCH_NORMAL;
    bool embedFont = false;
    bool embedGlyph = false;
    UnicodeString referenceName;
  };

  SVGFont() = default;
  SVGFont(const SVGFont&) = default;
  SVGFont& operator=(const SVGFont&) = default;
  virtual ~SVGFont() = default;

  // Family, size, weight and style; the reference name is the second name
  // (flag set), both names as a list (flag clear, second name given), or the
  // family, quoted when it holds a space.
  void setFontAttribute(const UnicodeString& family, QXLength size, FONTWEIGHT weight, FSTYLE style,
                        const UnicodeString& second, bool useSecond);
  // The texts of family, size, size adjust, weight, style, variant, stretch
  // and the family reference, in that order.
  void fontAttributeStrings(UnicodeString out[8]) const;
  static UnicodeString weightText(FONTWEIGHT weight);

  // Glyph mode implies embedding.
  void setEmbedAttribute(bool embed, bool glyphs) {
    attr_.embedGlyph = glyphs;
    attr_.embedFont = embed || glyphs;
  }
  void setFontAdjust(QXLength v) { attr_.sizeAdjust = v; }
  void setFontVariant(FVARIANT v) { attr_.fontVariant = v; }
  void setFontStretch(FONTSTRECH v) { attr_.fontStretch = v; }
  void setFontName(const UnicodeString& family) { attr_.familyName = family; }
  void setFontFamilyReferenceName(const UnicodeString& name) { attr_.referenceName = name; }
  const FONTATTRIBUTE& getFontAttribute() const { return attr_; }
  const UnicodeString& getFontFamilyName() const { return attr_.familyName; }
  const UnicodeString& getFontFamilyReferenceName() const { return attr_.referenceName; }
  const UnicodeString& getSvgFontId() const { return attr_.referenceName; }

  // Family, size, weight, style and the two embedding flags.
  bool operator==(const SVGFont& o) const {
    return attr_.familyName == o.attr_.familyName &&
           static_cast<float>(attr_.fontSize) == static_cast<float>(o.attr_.fontSize) &&
           attr_.fontWeight == o.attr_.fontWeight && attr_.fontStyle == o.attr_.fontStyle &&
           attr_.embedGlyph == o.attr_.embedGlyph && attr_.embedFont == o.attr_.embedFont;
  }
  bool operator!=(const SVGFont& o) const { return !(*this == o); }
  // By family, weight, style, then the flags (set first); the size is not part of the order.
  bool operator<(const SVGFont& o) const {
    if (attr_.familyName != o.attr_.familyName) return attr_.familyName < o.attr_.familyName;
    if (attr_.fontWeight != o.attr_.fontWeight) return attr_.fontWeight < o.attr_.fontWeight;
    if (attr_.fontStyle != o.attr_.fontStyle) return attr_.fontStyle < o.attr_.fontStyle;
    if (attr_.embedGlyph != o.attr_.embedGlyph) return attr_.embedGlyph;
    if (attr_.embedFont != o.attr_.embedFont) return attr_.embedFont;
    return false;
  }

protected:
  FONTATTRIBUTE attr_;
};

}  // namespace SVGCreatorNS
