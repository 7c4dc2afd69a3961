// Embedded SVG fonts: one font of the font service per embedded font, the
// characters drawn with it and the glyphs handed over by id, written as SVG
// font elements when the document is finished.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxobject.h"
#include "corelib/qxxml.h"
#include "glyphsvc/font_info.h"
#include "svgout/svg_font.h"

namespace SVGCreatorNS {

using QXCommonNS::QXElement;
using QXCommonNS::QXPtr;
class SVGConfig;
class SVGTreeManager;

class SVGGlyphVector {
public:
  SVGGlyphVector(uint16_t glyph, const char16_t* chars, int count);
  virtual ~SVGGlyphVector() = default;
  uint16_t glyphId;
  std::vector<char16_t> chars;  // empty when the count was 0 or less
};

class SVGEmbFont {
public:
  SVGEmbFont(const SVGFont& font, QXFontService_NS::FS_ExtraFonts* extras);
  SVGEmbFont(const SVGEmbFont&) = delete;
  SVGEmbFont& operator=(const SVGEmbFont&) = delete;
  virtual ~SVGEmbFont() = default;

  void ensureFont(QXFontService_NS::FS_ExtraFonts* extras);
  void recordText(const UnicodeString& text, bool vertical);
  bool hasGlyph(uint16_t glyph) const;
  bool canEmbed();
  void addGlyph(uint16_t glyph, const char16_t* chars, int count) { glyphRecords_.emplace_back(glyph, chars, count); }
  void writeFont(SVGTreeManager* tree);

  const SVGFont& font() const { return font_; }
  const UnicodeString& getErrorText() const { return errorText_; }

private:
  QXPtr<QXElement> glyphElement(SVGTreeManager* tree, const QXFontService_NS::FS_GlyphDrawInfo& info,
                                const UnicodeString& chars, bool& empty) const;
  bool writeIndexedGlyphs(SVGTreeManager* tree, QXElement* font);
  bool writeCharacterGlyphs(SVGTreeManager* tree, QXElement* font);

  QXFontService_NS::FS_FontInfo fontInfo_;
  SVGFont font_;
  UnicodeString fontName_;
  // Characters by code point: a character outside the BMP keeps its two units together.
  std::set<UChar32> horizontalChars_;
  std::set<UChar32> verticalChars_;
  std::vector<SVGGlyphVector> glyphRecords_;
  UnicodeString errorText_;
  std::set<UnicodeString> refusedNames_;
};

class SVGFontRegistry {
public:
  explicit SVGFontRegistry(SVGTreeManager* tree) : tree_(tree) {}
  SVGFontRegistry(const SVGFontRegistry&) = delete;
  SVGFontRegistry& operator=(const SVGFontRegistry&) = delete;
  virtual ~SVGFontRegistry() = default;

  // May change the font's reference name (glyph mode).
  void selectFont(SVGFont& font, QXFontService_NS::FS_ExtraFonts* extras);
  void recordText(const UnicodeString& text, bool vertical);
  void setGlyph(const SVGConfig* options, uint16_t glyph, const char16_t* chars, int count);
  void writeFonts();
  SVGEmbFont* currentFont() const { return current_; }

private:
  SVGTreeManager* tree_;
  SVGEmbFont* current_ = nullptr;
  std::map<SVGFont, std::unique_ptr<SVGEmbFont>> fonts_;
};

}  // namespace SVGCreatorNS
