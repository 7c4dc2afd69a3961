/*
 * Describes fonts as SVG attribute texts and writes embedded fonts as SVG font elements. The
 * registry keeps one embedded font for each distinct font and a pointer to the current one.
 * Selecting a font sets that pointer, and the text and glyphs that follow are recorded on it.
 * Nothing is written until the end, when each embedded font turns its recorded characters and
 * glyph ids into outlines. A selection must therefore come before the text it applies to, and the
 * writing after all of it. Failures are gathered as text and do not stop the output.
 */
#include <cmath>

#include "corelib/qxutil.h"
#include "dom_util.h"
#include "font_registry.h"
#include "managers.h"
#include "svgout/svg_config.h"

namespace SVGCreatorNS {

using namespace QelCommon;
using QXCommonNS::QXUtil;

namespace {

// A family name with a space is put in single quotes for the font-family list; a name without one
// is passed on unchanged.
UnicodeString quotedWhenSpaced(const UnicodeString& name) {
  if (name.indexOf(u' ') < 0) return name;
  return UnicodeString(u"'").append(name).append(u"'");
}

// Indexed by size code plus 9, so the order is fixed: -9 is xx-small, -6 is medium and -1 is
// smaller.
const char16_t* const kSizeCodes[] = {u"xx-small", u"x-small", u"small",  u"medium", u"large",
                                      u"x-large",  u"xx-large", u"larger", u"smaller"};
// Indexed by stretch code plus 11: -11 is normal and -1 is ultra-expanded.
const char16_t* const kStretch[] = {u"normal",         u"wider",         u"narrower",      u"ultra-condensed",
                                    u"extra-condensed", u"condensed",     u"semi-condensed", u"semi-expanded",
                                    u"expanded",        u"extra-expanded", u"ultra-expanded"};

const char16_t* const kCRLF = u"\r\n";

}  // namespace

// The reference name is what font-family will show. With useSecond it is the second name alone;
// with a second name that differs from the family it is a quoted list of both, the family first,
// as in 'A','B'; otherwise it is the family. The list is quoted even when neither name has a
// space.
void SVGFont::setFontAttribute(const UnicodeString& family, QXLength size, FONTWEIGHT weight, FSTYLE style,
                               const UnicodeString& second, bool useSecond) {
  attr_.familyName = family;
  attr_.fontSize = size;
  attr_.fontWeight = weight;
  attr_.fontStyle = style;
  if (useSecond)
    attr_.referenceName = quotedWhenSpaced(second);
  else if (!second.isEmpty() && second != family)
    attr_.referenceName = UnicodeString(u"'").append(family).append(u"','").append(second).append(u"'");
  else
    attr_.referenceName = quotedWhenSpaced(family);
}

// Only the nine hundreds from 100 to 900 are accepted; a weight such as 450 falls back to normal.
UnicodeString SVGFont::weightText(FONTWEIGHT weight) {
  switch (weight) {
    case 400: return u"normal";
    case 700: return u"bold";
    case 100: case 200: case 300: case 500: case 600: case 800: case 900:
      return QXUtil::toString(static_cast<int32_t>(weight));
    default: return u"normal";
  }
}

// The position in the array is the contract with the callers: family, size, size adjust, weight,
// style, variant, stretch, reference name. The text writer of the graphic context and the error
// text of ensureFont pick their entries by these indexes.
void SVGFont::fontAttributeStrings(UnicodeString out[8]) const {
  out[0] = attr_.familyName;
  const float size = attr_.fontSize;
  const int code = static_cast<int>(size);
  // Negative whole sizes from -9 to -1 are keyword codes, so -6 reads entry 3, medium. A fraction
  // such as -2.5 is no code and is written as a length.
  if (size >= -9 && size <= -1 && static_cast<float>(code) == size)
    out[1] = kSizeCodes[code + 9];
  else
    out[1] = svgLength(attr_.fontSize);
  // A size adjust of -1 stands for none.
  out[2] = static_cast<float>(attr_.sizeAdjust) == -1.0f ? UnicodeString(u"none") : svgLength(attr_.sizeAdjust);
  out[3] = weightText(attr_.fontWeight);
  out[4] = attr_.fontStyle == STYLE_ITALIC ? u"italic" : attr_.fontStyle == STYLE_OBLIQUE ? u"oblique" : u"normal";
  out[5] = attr_.fontVariant == VARIANT_SMALL_CAPS ? u"small-caps" : u"normal";
  // The range test keeps the index inside the table; a stretch outside the codes gives normal.
  out[6] = attr_.fontStretch >= -11 && attr_.fontStretch <= -1 ? kStretch[attr_.fontStretch + 11] : u"normal";
  // A font described by its family alone is referred to by that family.
  out[7] = attr_.referenceName.isEmpty() ? quotedWhenSpaced(attr_.familyName) : attr_.referenceName;
}

// A null text or a count of 0 or less leaves the characters empty, but the glyph id is still
// recorded and found by hasGlyph.
SVGGlyphVector::SVGGlyphVector(uint16_t glyph, const char16_t* text, int count) : glyphId(glyph) {
  if (text && count > 0) chars.assign(text, text + count);
}

// The name is copied here, so a change to the caller's reference name after this point does not
// reach the written font.
SVGEmbFont::SVGEmbFont(const SVGFont& font, QXFontService_NS::FS_ExtraFonts* extras)
    : font_(font), fontName_(font.getFontFamilyReferenceName()) {
  ensureFont(extras);
}

// Does nothing once the font exists, so it can be called again. After a failure the next call
// tries anew, and each failed try adds its own block to the error text.
void SVGEmbFont::ensureFont(QXFontService_NS::FS_ExtraFonts* extras) {
  if (fontInfo_.isCreatedFont()) return;
  const SVGFont::FONTATTRIBUTE& a = font_.getFontAttribute();
  // The service is built once; a later call only answers.
  QXCommonNS::QXError error;
  QXFontService_NS::FontServiceOpen(&error);
  // Oblique is passed on in the same way as italic, since only the difference from normal counts
  // here.
  if (fontInfo_.createFont(a.familyName, a.fontWeight, a.fontStyle != SVGFont::STYLE_NORMAL, extras)) return;
  UnicodeString texts[8];
  font_.fontAttributeStrings(texts);
  errorText_.append(u"  Create font error:").append(kCRLF);
  errorText_.append(u"    Font name:").append(a.familyName).append(kCRLF);
  errorText_.append(u"    Font weight:").append(texts[3]).append(kCRLF);
  errorText_.append(u"    Font variant:").append(texts[5]).append(kCRLF);
}

// Sorts each character into the vertical or the horizontal set; being sets, they keep a repeated
// character once. A font in glyph mode records nothing here, because its glyphs arrive by id
// through setGlyph.
void SVGEmbFont::recordText(const UnicodeString& text, bool vertical) {
  if (font_.getFontAttribute().embedGlyph) return;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    // The text ends at its first null character, even when its length says more.
    if (c == 0) break;
    // Steps over both units of a surrogate pair, so the loop does not stop in the middle of a
    // character.
    i += U16_LENGTH(c);
    if (vertical) {
      const uint16_t v = fontInfo_.getGlyphID(c, true);
      // A character counts as vertical only if it has a vertical glyph of its own. With glyph 120
      // across and 350 down it goes to the vertical set; with 120 for both it falls through to the
      // horizontal set. The value 0xFFFF means no glyph.
      if (v != 0xFFFF && v != fontInfo_.getGlyphID(c, false)) {
        verticalChars_.insert(c);
        continue;
      }
    }
    horizontalChars_.insert(c);
  }
}

bool SVGEmbFont::hasGlyph(uint16_t glyph) const {
  for (const SVGGlyphVector& g : glyphRecords_)
    if (g.glyphId == glyph) return true;
  return false;
}

// A refusal is remembered under the font name, so later glyphs are turned down without asking for
// the embed status again.
bool SVGEmbFont::canEmbed() {
  if (refusedNames_.count(fontName_)) return false;
  if (fontInfo_.getEmbedStatus() == 0) return true;
  refusedNames_.insert(fontName_);
  return false;
}

// Builds the path from the contours and reports through empty whether it has any outline. The
// element is made in either case, so a space still gets its entry and its advance from the caller.
QXPtr<QXElement> SVGEmbFont::glyphElement(SVGTreeManager* tree, const QXFontService_NS::FS_GlyphDrawInfo& info,
                                          const UnicodeString& chars, bool& empty) const {
  std::string d;
  auto point = [&d](const QXFontService_NS::FS_GlyphPoint& p) {
    std::string x, y;
    svgNumber(p.x).toUTF8String(x);
    svgNumber(p.y).toUTF8String(y);
    d.append(x).append(" ").append(y);
  };
  for (const QXFontService_NS::FS_GlyphContour& c : info.contours) {
    if (c.points.empty()) continue;
    d.push_back('M');
    point(c.points[0]);
    size_t at = 1;
    for (int32_t kind : c.kinds) {
      // The kind of a segment tells how many points it takes after the current one. A contour with
      // a conic and then a line uses four points: M p0, Q p1 p2, L p3, Z.
      const size_t n = kind == QXFontService_NS::FS_SEGMENT_CUBIC ? 3 : kind == QXFontService_NS::FS_SEGMENT_CONIC ? 2 : 1;
      // A segment that asks for more points than are left ends the contour early, which is then
      // closed as it stands.
      if (at + n > c.points.size()) break;
      d.push_back(n == 3 ? 'C' : n == 2 ? 'Q' : 'L');
      for (size_t k = 0; k < n; ++k) {
        if (k) d.push_back(' ');
        point(c.points[at + k]);
      }
      at += n;
    }
    d.push_back('Z');
  }
  empty = d.empty();
  // A single null character is the sign by which writeFont asks for the missing-glyph element,
  // which carries no unicode attribute.
  const bool missing = chars.length() == 1 && chars.charAt(0) == 0;
  QXPtr<QXElement> e = tree->createElement(missing ? SVG_missing_glyph : SVG_glyph);
  if (!missing) setAttr(e, SVG_unicode, chars);
  setAttr(e, SVG_d, fromAscii(d));
  return e;
}

// Writes the glyphs handed over by id. The result is false when there are no records or each of
// them gave an empty outline; writeFont uses it to decide whether the font is worth keeping.
bool SVGEmbFont::writeIndexedGlyphs(SVGTreeManager* tree, QXElement* font) {
  bool reported = false;
  size_t emptyCount = 0;
  for (const SVGGlyphVector& g : glyphRecords_) {
    QXFontService_NS::FS_GlyphDrawInfo info;
    // A record without characters cannot name its glyph; it is left out.
    if (!g.chars.empty() && fontInfo_.getGlyphDrawInfo(g.glyphId, info, false)) {
      bool empty = false;
      QXPtr<QXElement> e =
          glyphElement(tree, info, UnicodeString(g.chars.data(), static_cast<int32_t>(g.chars.size())), empty);
      setAttr(e, SVG_horiz_adv_x, QXUtil::toString(static_cast<int32_t>(info.horiAdvance)));
      font->appendChild(e);
      if (empty) ++emptyCount;
    } else if (!reported) {
      // The error is noted once in a call, however many records fail.
      reported = true;
      errorText_.append(u"  Get glyph from glyph index error(font name:").append(fontName_).append(u"):").append(kCRLF);
    }
  }
  return glyphRecords_.size() != emptyCount;
}

// Writes the recorded characters, the vertical set first. The result has the same meaning as that
// of writeIndexedGlyphs.
bool SVGEmbFont::writeCharacterGlyphs(SVGTreeManager* tree, QXElement* font) {
  bool reported = false;
  size_t emptyCount = 0;
  auto one = [&](UChar32 c, bool vertical) {
    const uint16_t h = fontInfo_.getGlyphID(c, false);
    if (h == 0xFFFF && !reported) {
      reported = true;
      errorText_.append(u"  The glyph which get from unicode is not exist(font name:").append(fontName_).append(u"):")
          .append(kCRLF);
    }
    const UnicodeString text(c);
    const UnicodeString code = QXUtil::toString(static_cast<int32_t>(c));
    QXFontService_NS::FS_GlyphDrawInfo info;
    bool empty = false;
    if (vertical) {
      const uint16_t v = fontInfo_.getGlyphID(c, true);
      // The same test as in recordText, with the outline as a further condition. A vertical glyph
      // gets a vertical advance and the orientation v, a horizontal one only its horizontal
      // advance.
      if (v != 0xFFFF && v != h && fontInfo_.getGlyphDrawInfo(v, info, false)) {
        QXPtr<QXElement> e = glyphElement(tree, info, text, empty);
        setAttr(e, SVG_vert_adv_y, QXUtil::toString(static_cast<int32_t>(info.vertAdvance)));
        setAttr(e, SVG_orientation, u"v");
        font->appendChild(e);
        if (empty) ++emptyCount;
      } else {
        errorText_.append(u"  Unicode->Glyph error:").append(kCRLF).append(u"    Vertical unicode:").append(code)
            .append(u",").append(kCRLF);
      }
      return;
    }
    if (h != 0xFFFF && fontInfo_.getGlyphDrawInfo(h, info, false)) {
      QXPtr<QXElement> e = glyphElement(tree, info, text, empty);
      setAttr(e, SVG_horiz_adv_x, QXUtil::toString(static_cast<int32_t>(info.horiAdvance)));
      font->appendChild(e);
      if (empty) ++emptyCount;
    } else {
      errorText_.append(u"  Unicode->Glyph error:").append(kCRLF).append(u"    Horizon Unicode:").append(code)
          .append(u",").append(kCRLF);
    }
  };
  for (UChar32 c : verticalChars_) one(c, true);
  for (UChar32 c : horizontalChars_) one(c, false);
  return verticalChars_.size() + horizontalChars_.size() != emptyCount;
}

// Builds the whole font element detached from the tree and attaches it last, so that a font
// without any outline can be dropped without a trace in the document.
void SVGEmbFont::writeFont(SVGTreeManager* tree) {
  // Gives a font whose creation failed earlier another try, this time without extra fonts.
  ensureFont(nullptr);
  QXPtr<QXElement> font = tree->createElement(SVG_font);
  setAttr(font, SVG_horiz_adv_x, svgNumber(fontInfo_.getDefaultCharWidth(0)));
  QXPtr<QXElement> face = tree->createElement(SVG_font_face);
  setAttr(face, SVG_font_family, fontName_);
  int weight = 0;
  bool italic = false;
  fontInfo_.getFontStyle(&weight, &italic, nullptr);
  setAttr(face, SVG_font_weight,
          weight == 400 ? UnicodeString(u"normal")
                        : weight == 700 ? UnicodeString(u"bold") : QXUtil::toString(static_cast<int32_t>(weight)));
  setAttr(face, SVG_font_style, italic ? u"italic" : u"normal");
  setAttr(face, SVG_units_per_em, QXUtil::toString(static_cast<int32_t>(fontInfo_.getUnitsPerEm())));
  // A font-face needs its source to be valid SVG: the installed font of the family, which a
  // viewer may use in place of the glyphs written here.
  static const QXName kFaceSrc("font-face-src"), kFaceName("font-face-name"), kName("name");
  QXPtr<QXElement> source = tree->createElement(kFaceSrc);
  QXPtr<QXElement> local = tree->createElement(kFaceName);
  setAttr(local, kName, font_.getFontAttribute().familyName);
  source->appendChild(local);
  face->appendChild(source);
  font->appendChild(face);

  QXFontService_NS::FS_GlyphDrawInfo missing;
  // Glyph 0 is the one drawn for characters the font lacks. It does not count as content below, so
  // it cannot keep a font alone.
  if (fontInfo_.getGlyphDrawInfo(0, missing, false)) {
    bool empty = false;
    QXPtr<QXElement> e = glyphElement(tree, missing, UnicodeString(static_cast<UChar>(0)), empty);
    setAttr(e, SVG_horiz_adv_x, QXUtil::toString(static_cast<int32_t>(missing.horiAdvance)));
    font->appendChild(e);
  }
  // Both writers must run before the test, since each of them also appends its glyphs; joining the
  // calls in one condition could skip the second.
  const bool indexed = !glyphRecords_.empty() && writeIndexedGlyphs(tree, font);
  const bool characters = writeCharacterGlyphs(tree, font);
  if (!indexed && !characters) return;
  tree->appendElement(font, false);
}

// Makes the font current, creating its embedded font on first use. The caller's font is changed
// only in glyph mode, where it takes over the reference name under which the glyphs will be
// written.
void SVGFontRegistry::selectFont(SVGFont& font, QXFontService_NS::FS_ExtraFonts* extras) {
  // Without a current font, recordText and setGlyph do nothing, so the text of a font that is not
  // embedded leaves no record.
  if (!font.getFontAttribute().embedFont) {
    current_ = nullptr;
    return;
  }
  if (current_ && current_->font() == font) {
    if (font.getFontAttribute().embedGlyph)
      font.setFontFamilyReferenceName(current_->font().getFontFamilyReferenceName());
    return;
  }
  auto it = fonts_.find(font);
  if (it == fonts_.end()) {
    // The number of fonts so far makes the name unique: with two fonts present, family F becomes
    // "F Embed Glyph 2". It has to be set before the embedded font and the map key are made, as
    // both copy the font.
    if (font.getFontAttribute().embedGlyph)
      font.setFontFamilyReferenceName(UnicodeString(font.getFontFamilyName())
                                          .append(u" Embed Glyph ")
                                          .append(QXUtil::toString(static_cast<int32_t>(fonts_.size()))));
    auto made = std::make_unique<SVGEmbFont>(font, extras);
    it = fonts_.emplace(font, std::move(made)).first;
  } else if (font.getFontAttribute().embedGlyph) {
    font.setFontFamilyReferenceName(it->second->font().getFontFamilyReferenceName());
  }
  // The map owns the embedded fonts through pointers, so this one stays valid as more fonts are
  // added.
  current_ = it->second.get();
}

void SVGFontRegistry::recordText(const UnicodeString& text, bool vertical) {
  if (current_) current_->recordText(text, vertical);
}

void SVGFontRegistry::setGlyph(const SVGConfig* options, uint16_t glyph, const char16_t* chars, int count) {
  if (!options->isEmbedFontRequired() || !current_) return;
  // The first record of a glyph id wins; characters given later for the same id are ignored.
  if (current_->hasGlyph(glyph) || !current_->canEmbed()) return;
  current_->addGlyph(glyph, chars, count);
}

// Fonts come out in the order of the map's keys, not in the order of their selection.
void SVGFontRegistry::writeFonts() {
  for (auto& [font, embedded] : fonts_) embedded->writeFont(tree_);
}

}  // namespace SVGCreatorNS
