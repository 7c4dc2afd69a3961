// A TrueType collection: one file, several sfnt faces, each answered by its
// index. An index outside the faces answers like the abstract font.
#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "font_base.h"
#include "sfnt_face.h"
#include "sfnt_owner.h"

namespace QXFontService_NS {

class FS_TrueTypeCollection : public FS_BaseFont, public FS_SfntOwner {
  QX_DECLARE_TYPE_INFO(FS_TrueTypeCollection, FS_BaseFont, 0x0C261001u)

public:
  // More faces than this make the header a file-structure error.
  static constexpr uint32_t kMaxFaces = 4096;

  FS_TrueTypeCollection(const QXUri& uri, FS_FontFolder* folder);
  ~FS_TrueTypeCollection() override;

  FS_FontFileType getFontFileType() override { return FS_FILE_TTC; }
  bool isType1Font() override { return false; }
  bool isTrueTypeFont() override { return true; }
  bool isType1OrNoCID() override { return false; }
  bool isTrueTypeOrCID() override { return true; }
  // Reads the collection header and every face; a null stream reads the
  // font's own file.
  bool readFont(QXError& error, std::istream* stream) override;
  bool loadFont(QXError& error, int face, std::istream* stream) override;
  int getFaceCount() override { return count_; }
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
  bool isEmbeddable(int face) override;
  FS_EMBEDSTATUS getEmbedStatus(int face) override;
  uint16_t getFontEmbeddingLicence(int face) override;
  bool hasVerticalGlyph(int face) override;
  bool hasVerticalMetrics(int face) override;
  int getUnitsPerEm(int face) override;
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
  // The face's CFF data (read with its tables when it has CFF outlines).
  FS_CFFData* getCFFData(int face) override;
  // Faces with CFF outlines are OpenType CFF (CID-keyed or not) for the embedding paths.
  FS_FontFileType getFaceFileType(int face) override;
  bool getFaceCIDSystemInfo(FS_CIDSystemInfo& out, int face) override;
  bool getEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out, int face,
                    std::istream* source) override;
  bool getEmbedFontWithCmap(const FS_GlyphIDVector& glyphs, QXMemStream& out, int face,
                            std::istream* source) override;
  // One face alone: the collection file itself is no font program.
  bool getEmbedFontStream(QXMemStream& out, int face, std::istream* source) override;
  // Each face's own FreeType face, opened on first use and remembered.
  FT_Face getFreeTypeFace(int face) override;

  // While a member with CFF outlines ("OTTO") is being read it counts as an
  // OpenType font, so that OpenType collections are read like TrueType ones.
  int getSfntFileType() const override { return readingCFFMember_ ? FS_FILE_OPENTYPE : FS_FILE_TTC; }
  void makeSfntError(QXError& error, int code, const UnicodeString& detail) const override;
  std::istream* openSfntFile() const override;
  UnicodeString getSfntFileName() const override;
  bool getSfntUseZeroGlyph() const override;

  // Face i when it was read, else none.
  FS_SfntFace* getFace(int face) const;

private:
  struct Member {
    FS_SfntFace face;
    PANOSE panose;
    FS_FontRef eudcLink;
  };

  int count_ = 0;
  // One per face; a face after the first that failed to read stays none.
  std::vector<std::unique_ptr<Member>> members_;
  std::vector<FT_Face> ftFaces_;
  std::vector<bool> ftOpened_;
  std::mutex ftMutex_;
  bool readingCFFMember_ = false;
};

}  // namespace QXFontService_NS
