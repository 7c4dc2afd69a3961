// A single TrueType font file (one sfnt face), and the answers every sfnt
// font class gives from one of its faces.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "font_base.h"
#include "sfnt_face.h"
#include "sfnt_owner.h"

namespace QXFontService_NS {

// The answers of one sfnt face shared by the TrueType, OpenType and
// collection classes.
namespace sfnt_answers {
int weight(const FS_SfntFace& f);
// fsSelection bit 0, or a slanted face.
bool italic(const FS_SfntFace& f);
// From the OS/2 embedding bits.
FS_EMBEDSTATUS embedStatus(const FS_SfntFace& f);
bool isEmbeddable(const FS_SfntFace& f);
bool enumLogFont(const FS_SfntFace& f, FS_EnumLogFontEx& out);
// size < 0: em of -size points; > 0: cell height; the font entry is added.
bool textMetrics(const FS_SfntFace& f, FS_NewTextMetricEx& out, int size,
                 const FS_FontEntry* entry);
FS_CodePageRange codePages(const FS_SfntFace& f);
float xHeight(const FS_SfntFace& f);
bool isSymbolic(const FS_SfntFace& f);
bool isSerifLike(const FS_SfntFace& f);
bool isScriptLike(const FS_SfntFace& f);
PANOSE panose(const FS_SfntFace& f);
// The whole file (or the caller's stream) as the source of out.
bool wholeFile(FS_BaseFont& font, QXMemStream& out, std::istream* source);
// Whether the font's file holds each face's offset table and directory as read.
bool directoriesInFile(const FS_BaseFont& font, const std::vector<const FS_SfntFace*>& faces);
}  // namespace sfnt_answers

class FS_TrueType : public FS_BaseFont, public FS_SfntOwner {
  QX_DECLARE_TYPE_INFO(FS_TrueType, FS_BaseFont, 0xD8D7409Bu)

public:
  FS_TrueType(const QXUri& uri, FS_FontFolder* folder);
  ~FS_TrueType() override;

  FS_FontFileType getFontFileType() override { return FS_FILE_TRUETYPE; }
  bool isType1Font() override { return false; }
  bool isTrueTypeFont() override { return true; }
  bool isType1OrNoCID() override { return false; }
  bool isTrueTypeOrCID() override { return true; }
  // A null stream reads the font's own file.
  bool readFont(QXError& error, std::istream* stream) override;
  bool loadFont(QXError& error, int face, std::istream* stream) override;
  bool keepAnswers(std::string& out) override;
  bool readKeptAnswers(std::string_view in, bool checkFile) override;
  void registerFontFile(FS_FontPool& pool, const QXUri& uri) override;
  void registerFontNames(FS_FontPool& pool) override;

  UnicodeString getFamilyName(LanguageID lang, int face) override;
  UnicodeString getSubFamilyName(LanguageID lang, int face) override;
  UnicodeString getFullFontName(LanguageID lang, int face) override;
  UnicodeString getPostScriptName(LanguageID lang, int face) override;
  UnicodeString getPreferredFamily(LanguageID lang, int face) override;
  UnicodeString getPreferredSubFamily(LanguageID lang, int face) override;
  UnicodeString getPostScriptCIDFindfontName(LanguageID lang, int face) override;
  UnicodeString getCopyright(LanguageID lang, int face) override;
  UnicodeString getManufacturer(LanguageID lang, int face) override;
  UnicodeString getLicenseDescription(LanguageID lang, int face) override;
  // Replaces the PostScript name of the default name set.
  void setUniqueName(const UnicodeString& name, int face) override;
  int getWeight(int face) override;
  bool isItalic(int face) override;
  int getWidthClass(int face) override;
  bool getEnumLogFontEx(FS_EnumLogFontEx& out, int face) override;
  bool getNewTextMetricEx(FS_NewTextMetricEx& out, int face) override;
  bool getOutlineTextMetrics(FS_NewTextMetricEx& out, int size, int face) override;
  FS_CodePageRange getCodePageRangeBitFields(int face) override;
  float getTextWidth(const UnicodeString& text, int size, bool vertical, int* firstMissing,
                     int face) override;
  float getXHeight(int face) override;
  uint16_t getGlyphID(int code, bool vertical, int face) override;
  bool getGlyphIDs(const UnicodeString& text, uint16_t* glyphs, int& count, bool vertical,
                   int* firstMissing, int face) override;
  GlyphClassDef getGlyphClassDef(uint16_t glyph, int face) override;
  FS_GSUBGPOSInfo* getGSUBGPOSInfo(unsigned scriptTag, unsigned langSysTag, int face) override;
  float getGlyphWidth(uint16_t glyph, int size, bool vertical, int face) override;
  bool isSymbolicFont(int face) override;
  bool isFixedWidthFont(int face) override;
  bool isSerifLikeFont(int face) override;
  bool isScriptLikeFont(int face) override;
  uint32_t getEmbedableCharCount(int face) override;
  // TrueType subsets keep the glyph numbering; see FS_SfntFace::writeSubset.
  bool getEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out, const uint32_t* tables, int face,
                    std::istream* source) override;
  bool getEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out, int face,
                    std::istream* source) override;
  bool getEmbedFontWithCmap(const FS_GlyphIDVector& glyphs, QXMemStream& out, int face,
                            std::istream* source) override;
  bool getPSEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out, FS_TTGlyphMap& map, int face,
                      std::istream* source) override;
  bool getEmbedFontStream(QXMemStream& out, int face, std::istream* source) override;
  // The file's own bytes, mapped.
  bool getEmbedFontBytes(FS_FontBytes& out, int face) override;
  bool isEmbeddable(int face) override;
  FS_EMBEDSTATUS getEmbedStatus(int face) override;
  uint16_t getFontEmbeddingLicence(int face) override;
  bool hasVerticalGlyph(int face) override;
  bool hasVerticalMetrics(int face) override;
  void setVerticalGlyph() override { verticalGlyphForced = true; }
  int getUnitsPerEm(int face) override;
  float getDefaultVertOriginY(int size, int face) override;
  float getGlyphVertOriginY(uint16_t glyph, int size, int face) override;
  bool hasVariationSelector(int face) override;
  uint16_t variationSequence(int code, int selector, int face) override;
  float getDefaultCharWidth(int size, int face) override;
  bool hasPairKerningInfo(bool vertical, int face) override;
  float getPairKerningValue(uint16_t left, uint16_t right, int size, bool vertical,
                            int face) override;
  uint8_t getFamilyClass(int face) override;
  uint8_t getFamilySubclass(int face) override;
  const PANOSE* getPanose(int face) override;
  void setEudcFont(FS_BaseFont* eudcFont, int eudcFace, int face) override;
  FS_FontRef getEudcFont(int face) override;
  uint16_t getEudcGlyphID(int code, int face) override;

  // What the face needs of its font.
  int getSfntFileType() const override;
  void makeSfntError(QXError& error, int code, const UnicodeString& detail) const override;
  std::istream* openSfntFile() const override;
  UnicodeString getSfntFileName() const override;
  bool getSfntUseZeroGlyph() const override;

  FS_SfntFace& getFace() { return face_; }

protected:
  FS_SfntFace face_;
  std::atomic<bool> verticalGlyphForced{false};
  PANOSE panose_;
  FS_FontRef eudcLink_;
};

}  // namespace QXFontService_NS
