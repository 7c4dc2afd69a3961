// A font file that holds several sfnt faces, each answered by its index (the
// collection and the dfont classes). An index outside the faces, or a face that
// was not read, answers like the abstract font.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "font_base.h"
#include "sfnt_face.h"
#include "sfnt_owner.h"

namespace QXFontService_NS {

class FS_SfntFaceList : public FS_BaseFont, public FS_SfntOwner {
public:
  FS_SfntFaceList(const QXUri& uri, FS_FontFolder* folder) : FS_BaseFont(uri, folder) {}

  bool isType1Font() override { return false; }
  bool isTrueTypeFont() override { return true; }
  bool isType1OrNoCID() override { return false; }
  bool isTrueTypeOrCID() override { return true; }
  int getFaceCount() override { return faceCount_; }
  // Every face under the file and under its names (with the pool's code).
  void registerFontFile(FS_FontPool& pool, const QXUri& uri) override;
  void registerFontNames(FS_FontPool& pool) override;

  UnicodeString getFamilyName(LanguageID lang, int face) override;
  UnicodeString getSubFamilyName(LanguageID lang, int face) override;
  UnicodeString getFullFontName(LanguageID lang, int face) override;
  UnicodeString getPostScriptName(LanguageID lang, int face) override;
  UnicodeString getPostScriptCIDFindfontName(LanguageID lang, int face) override;
  UnicodeString getCopyright(LanguageID lang, int face) override;
  UnicodeString getManufacturer(LanguageID lang, int face) override;
  UnicodeString getLicenseDescription(LanguageID lang, int face) override;
  int getWeight(int face) override;
  bool isItalic(int face) override;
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
  float getDefaultVertOriginY(int size, int face) override;
  float getGlyphVertOriginY(uint16_t glyph, int size, int face) override;
  float getDefaultCharWidth(int size, int face) override;
  bool hasPairKerningInfo(bool vertical, int face) override;
  float getPairKerningValue(uint16_t left, uint16_t right, int size, bool vertical,
                            int face) override;
  const PANOSE* getPanose(int face) override;
  void setEudcFont(FS_BaseFont* eudcFont, int eudcFace, int face) override;
  FS_FontRef getEudcFont(int face) override;
  uint16_t getEudcGlyphID(int code, int face) override;

  void makeSfntError(QXError& error, int code, const UnicodeString& detail) const override;
  std::istream* openSfntFile() const override;
  UnicodeString getSfntFileName() const override;
  bool getSfntUseZeroGlyph() const override;

  // Face i when it was read, else none.
  FS_SfntFace* getFace(int face) const;

protected:
  // The answers of every face after the tag, and the faces read back from them (at most
  // maxFaces; with checkFile each face's directory is held against the file first).
  bool keepFaces(std::string& out, std::string_view tag) const;
  bool readKeptFaces(std::string_view in, std::string_view tag, bool checkFile, uint32_t maxFaces);
  // Called before a face of the given version tag is read back from its answers.
  virtual void readingKeptFace(uint32_t version) { (void)version; }

  struct Member {
    FS_SfntFace face;
    PANOSE panose;
    FS_FontRef eudcLink;
  };

  int faceCount_ = 0;
  // One per face; a face that failed to read stays none.
  std::vector<std::unique_ptr<Member>> members_;
};

}  // namespace QXFontService_NS
