// The font facade: one face of one font, made from a family name with a
// weight and an italic flag, or from a font file. Every query goes to the
// font with the facade's face index and has a fixed answer while the facade
// holds no font. Beside it, the service functions: opening the service,
// enumerating families, adding folders and reading the errors met while the
// fonts were collected.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxerror.h"
#include "corelib/qxuri.h"
#include "glyphsvc/added_fonts.h"
#include "glyphsvc/font_config.h"
#include "glyphsvc/font_description.h"
#include "glyphsvc/font_enum.h"
#include "glyphsvc/font_types.h"
#include "glyphsvc/glyph_array.h"
#include "glyphsvc/glyph_outline.h"
#include "glyphsvc/text_metric.h"

namespace QXCommonNS {
class QXMemStream;
}

namespace QXFontService_NS {

using icu::UnicodeString;

class FS_GSUBGPOSInfo;
class FS_TTGlyphMap;

// Bytes of a font program: in place in the font's mapped file, or a copy of them;
// keep holds whichever it is alive.
struct FS_FontBytes {
  const char* data = nullptr;
  size_t size = 0;
  std::shared_ptr<const void> keep;
};

// 0: no error; else the code of the QXError that building the font
// manager raised.
using FS_ERROR = int32_t;
inline constexpr FS_ERROR FS_NO_ERROR = 0;

class FS_FontInfo {
public:
  FS_FontInfo();
  // Copies share the font. A font made from a file is kept alive by every
  // facade that holds it (each copy holds a reference of its own, given back
  // by deleteFont or the destructor); installed and run-time fonts belong
  // to their pools and are never released by a facade.
  FS_FontInfo(const FS_FontInfo& other);
  FS_FontInfo& operator=(const FS_FontInfo& other);
  ~FS_FontInfo();

  // By family name (weight 0 means 400); the run-time fonts of extras are
  // searched first. False with an empty error when no pool knows the
  // family, false with the font's error when it cannot be loaded; the
  // facade then keeps what it held.
  bool createFont(const UnicodeString& familyName, int weight, bool italic,
                  FS_ExtraFonts* extras = nullptr);
  // From a font file (sfnt data of any extension); face 0.
  bool createFont(const QXCommonNS::QXUri& fontFile);
  // Empties the facade, giving back its reference on a font made from a
  // file. A font of the installed or run-time fonts is not released.
  void deleteFont();
  bool isCreatedFont() const { return font_ != nullptr; }
  // The font was reached through an alias name (the configuration's, or a
  // default one) rather than one of its own names.
  bool isAliasFont() const { return fromAlias_; }
  const QXCommonNS::QXError& getError() const { return error_; }

  FS_FontFileType getFontFileType() const;
  FS_FontFileType getFontFileType2() const;
  bool isType1Font() const;
  bool isTrueTypeFont() const;
  bool isType1OrNoCID() const;
  bool isTrueTypeOrCID() const;

  UnicodeString getFamilyName(LanguageID lang) const;
  UnicodeString getSubFamilyName(LanguageID lang) const;
  UnicodeString getFullFontName(LanguageID lang) const;
  UnicodeString getPostScriptName(LanguageID lang) const;
  UnicodeString getPreferredFamily(LanguageID lang) const;
  UnicodeString getPreferredSubFamily(LanguageID lang) const;
  UnicodeString getPostScriptCIDFindfontName(LanguageID lang) const;
  UnicodeString getCopyright(LanguageID lang) const;
  UnicodeString getManufacturer(LanguageID lang) const;
  UnicodeString getLicenseDescription(LanguageID lang) const;

  // Each output that is given receives the weight, italic flag and width
  // class (0, false and 5 without a font).
  void getFontStyle(int* weight, bool* italic, int* widthClass) const;
  bool getOutlineTextMetrics(FS_NewTextMetricEx& out, int size) const;
  FS_CodePageRange getCodePageRangeBitFields() const;
  // size < 0: em of -size; size > 0: cell height; 0: font units.
  float getTextWidth(int code, int size, bool vertical, int* firstMissing) const;
  float getTextWidth(const UnicodeString& text, int size, bool vertical, int* firstMissing) const;
  float getXHeight() const;
  uint16_t getGlyphID(int code, bool vertical) const;
  // glyphs holds one entry per UTF-16 unit of text.
  bool getGlyphIDs(const UnicodeString& text, uint16_t* glyphs, int& count, bool vertical,
                   int* firstMissing) const;
  uint16_t getGlyphIDfromCID(uint16_t cid) const;
  GlyphClassDef getGlyphClassDef(uint16_t glyph) const;
  float getGlyphWidth(uint16_t glyph, int size, bool vertical) const;
  uint16_t getStringID(uint16_t glyph) const;
  FS_GSUBGPOSInfo* getGSUBGPOSInfo(unsigned scriptTag, unsigned langSysTag) const;

  // Layout statics over a handle from getGSUBGPOSInfo. Only the has*Info
  // queries, processMorx and deleteGSUBGPOSInfo accept a null handle.
  static void deleteGSUBGPOSInfo(FS_GSUBGPOSInfo* info);
  static bool hasGSUBInfo(const FS_GSUBGPOSInfo* info);
  static bool hasGPOSInfo(const FS_GSUBGPOSInfo* info);
  static bool hasMorxInfo(const FS_GSUBGPOSInfo* info);
  static bool processMorx(const FS_GSUBGPOSInfo* info, const GlyphIDArray& input, GlyphIDArray& output);
  static bool hasGSUBFeature(const FS_GSUBGPOSInfo* info, unsigned featureTag);
  static bool hasGPOSFeature(const FS_GSUBGPOSInfo* info, unsigned featureTag);
  static unsigned getGSUBFeatureTag(const FS_GSUBGPOSInfo* info, int entryIndex);
  static unsigned getGPOSFeatureTag(const FS_GSUBGPOSInfo* info, int entryIndex);
  static int processGSUB(const FS_GSUBGPOSInfo* info, unsigned featureTag, const GlyphIDArray& input,
                         int& pos, GlyphIDArray& output, GlyphIDArray& extraGlyphs, int alternateIndex);
  static bool processGSUB3(const FS_GSUBGPOSInfo* info, int entryIndex, const GlyphIDArray2& input,
                           GlyphIDArray2& output, int alternateIndex);
  static bool processGPOS(const FS_GSUBGPOSInfo* info, unsigned featureTag,
                          std::vector<GlyphIDPosition>& positions, int pos, bool rightToLeft);
  static int processGPOS3(const FS_GSUBGPOSInfo* info, int entryIndex,
                          std::vector<GlyphIDPosition>& positions);
  bool isSymbolicFont() const;
  bool isFixedWidthFont() const;
  bool isSerifLikeFont() const;
  bool isScriptLikeFont() const;
  uint32_t getEmbedableCharCount() const;
  bool getEmbedFont(const std::vector<uint16_t>& glyphs, QXCommonNS::QXMemStream& out,
                    const uint32_t* tables) const;
  bool getEmbedFont(const std::vector<uint16_t>& glyphs, QXCommonNS::QXMemStream& out) const;
  bool getEmbedFontWithCmap(const std::vector<uint16_t>& glyphs, QXCommonNS::QXMemStream& out) const;
  bool getEmbedFontStream(QXCommonNS::QXMemStream& out) const;
  // The bytes getEmbedFontStream gives, read in place when they are those of the
  // font's file (a TrueType file's program), else a copy; false when it gives none.
  bool getEmbedFontBytes(FS_FontBytes& out) const;
  bool getPSEmbedFont(const std::vector<uint16_t>& glyphs, QXCommonNS::QXMemStream& out,
                      FS_TTGlyphMap& map) const;
  FS_EMBEDSTATUS getEmbedStatus() const;
  uint16_t getFontEmbeddingLicence() const;
  FS_EncodingScheme getEncodingScheme() const;
  bool getCIDSystemInfo(FS_CIDSystemInfo& out) const;
  bool hasVerticalGlyph() const;
  // The code has a vertical glyph that differs from its horizontal one.
  bool hasVerticalGlyph(int code) const;
  bool hasVerticalMetrics() const;
  int getUnitsPerEm() const;
  bool hasVariationSelector() const;
  uint16_t variationSequence(int code, int selector) const;
  float getDefaultCharWidth(int size) const;
  bool hasPairKerningInfo(bool vertical) const;
  float getPairKerningValue(uint16_t left, uint16_t right, int size, bool vertical) const;
  uint8_t getFamilyClass() const;
  uint8_t getFamilySubclass() const;
  // The ten bytes copied into out; none without them.
  const PANOSE* getPanose(PANOSE& out) const;
  uint16_t getType1CharCode(int code) const;
  uint16_t getType1GlyphIDCode(uint16_t glyph) const;
  const std::vector<std::pair<uint8_t, std::string>>* getType1CMapArray(uint8_t selector) const;
  bool getType1CMapPair(uint8_t selector, int index, uint8_t& code, std::string& name) const;
  bool getType1GlyphName(uint8_t selector, uint8_t code, std::string& name) const;
  bool getType1EmbedFont(uint8_t selector, const char* codes, int count, QXCommonNS::QXMemStream& out,
                         int& length1, int& length2, int& length3) const;
  bool getType1FontStream(QXCommonNS::QXMemStream& out, int& length1, int& length2, int& length3) const;
  bool makePostScriptCIDFontType0(const std::vector<uint16_t>& glyphs, QXCommonNS::QXMemStream& out,
                                  UnicodeString& fontName, FS_CIDSystemInfo& info) const;
  // The outline of a glyph of the face, for drawing.
  bool getGlyphDrawInfo(uint16_t glyph, FS_GlyphDrawInfo& info, bool vertical) const;
  // The vertical origin of the face and of a glyph standing in a vertical line (0 for a face
  // without one), at the size as getGlyphWidth takes it.
  float getDefaultVertOriginY(int size) const;
  float getGlyphVertOriginY(uint16_t glyph, int size) const;
  // The configured size and baseline adjustments of the font's file (1.0
  // and 0.0 without a setting).
  float getFontSizeAdjust() const;
  float getBaselindAdjust() const;
  // The font's file; empty without a font.
  QXCommonNS::QXUri getFontFileName() const;
  // The file of the installed font for a family and style (not loaded).
  static QXCommonNS::QXUri getFontFolderPath(const UnicodeString& familyName, int weight, bool italic);

  // End-user-defined characters: the glyph of an EUDC code point in the
  // face's own EUDC font, else in the system-wide one.
  uint16_t getEudcGlyphID(int code) const;
  bool getEudcFontName(int code, UnicodeString& name, int& weight, bool& italic) const;
  static bool isEUDC(int code);

  // Another installed face that shows a code this face lacks, as the system's font
  // linking finds it: the first outline face in fontconfig's order for this face's
  // family and style that has the code. False when this face has it or none does, and for
  // controls and private-use code points (end-user-defined characters have their own links).
  // Answered once per face and code while the installed fonts stay as they are.
  bool getFallbackFont(int code, FS_FontInfo& out) const;

  static bool getNewTextMetricEx(const UnicodeString& familyName, int weight, bool italic,
                                 FS_NewTextMetricEx& out, FS_ExtraFonts* extras = nullptr);
  static UnicodeString getFamilyName(LanguageID lang, const UnicodeString& familyName,
                                     FS_ExtraFonts* extras = nullptr);

  // The font object and face (for the other parts of the font service).
  FS_BaseFont* getFontObject() const { return font_; }
  int getFaceIndex() const { return face_; }

private:
  FS_BaseFont* font_ = nullptr;
  int face_ = 0;
  QXCommonNS::QXError error_;
  // The facade holds a reference on font_ (a font made from a file).
  bool ownsFont_ = false;
  bool fromAlias_ = false;
};

// Builds the font manager once. With error: the build's error (or an empty
// one) is copied there and its code answered. Without: a build error is
// thrown again.
FS_ERROR FontServiceOpen(QXCommonNS::QXError* error = nullptr);
// Does nothing; 0.
FS_ERROR FontServiceClose();
// The faces of a family (every face when empty; "@family" only vertical
// ones): the run-time fonts of extras, then the aliases, then the installed
// fonts. The first non-zero callback answer, 0 after the last face, 1 when
// the manager cannot be built.
int FS_EnumFontFamilies(const UnicodeString& family, FS_EnumFontFamProc callback, void* userData,
                        FS_ExtraFontManager* extras = nullptr);
// Registers a folder and its font files; the number of fonts added.
int FS_AddFontFolderPath(const QXCommonNS::QXUri& folder);
// Changes whenever installed fonts are added: a family lookup kept by a caller
// is good while this answers the value it had when the lookup was made.
uint64_t FS_GetFontSetGeneration();
// Without error: the number of recorded errors; with one: copies record
// index and answers index, or -1.
int FS_GetFontError(QXCommonNS::QXError* error, int index);
// The folders the configuration names (read into a temporary manager; the
// service is not started). True when one of them has a font-alias entry.
bool FS_GetFontFoldPathVector(std::vector<UnicodeString>& folders);

}  // namespace QXFontService_NS
