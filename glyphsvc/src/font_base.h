// The abstract font: one object per font file with all the faces inside it.
// Every operation takes the face index last and has a neutral answer here, so
// a font kind overrides only what it supports.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxerror.h"
#include "corelib/qxobject.h"
#include "corelib/qxuri.h"
#include "fpbase/mapped_file.h"
#include "glyphsvc/font_description.h"
#include "glyphsvc/font_types.h"
#include "glyphsvc/glyph_record.h"
#include "glyphsvc/text_metric.h"

typedef struct FT_FaceRec_* FT_Face;

namespace QXCommonNS {
class QXMemStream;
}

namespace QXFontService_NS {

using icu::UnicodeString;
using QXCommonNS::QXError;
using QXCommonNS::QXMemStream;
using QXCommonNS::QXUri;

class FS_FontPool;
class FS_FontFolder;
class FS_CFFData;
class FS_GSUBGPOSInfo;
class FS_TTGlyphMap;
struct FS_FontEntry;
struct FS_FontBytes;

// Font error codes.
enum : int {
  FS_ERR_FONT_READ = 1921,
  FS_ERR_GLYPHLIST_OPEN = 1923,
  FS_ERR_GLYPHLIST_READ = 1924,
  FS_ERR_PRINTER_FONT = 1925,
  FS_ERR_FONT_INFO = 1926,
  FS_ERR_FONT_FILE = 1928,
  FS_ERR_FONT_FILE2 = 1929,
  FS_ERR_ALREADY_REGISTERED = 1930,
  FS_ERR_OPEN_FONT = 1931,
  FS_ERR_CREATE_FONT = 1932,
  FS_ERR_FONT_INFO2 = 1933,
};

using FS_GlyphIDVector = std::vector<uint16_t>;
using FS_Type1CMapPairs = std::vector<std::pair<uint8_t, std::string>>;

class FS_BaseFont : public QXCommonNS::QXRCObject {
public:
  static unsigned int getStaticTypeID() { return 0x523A46D6u; }
  unsigned int getTypeID() const override { return getStaticTypeID(); }
  // Every font class accepts its own id, this one and the two base ids.
  bool isA(unsigned int id) const override {
    return id == 0x523A46D6u || id == 0xD18D040Au || id == 0xDF537371u ||
           QXCommonNS::QXRCObject::isA(id);
  }
  UnicodeString getTypeName() const override { return UnicodeString(u"FS_BaseFont"); }

  virtual FS_FontFileType getFontFileType() = 0;
  virtual FS_FontFileType getFontFileType2() { return getFontFileType(); }
  // The type of one face's program (a collection's faces may hold CFF outlines).
  virtual FS_FontFileType getFaceFileType(int face) {
    (void)face;
    return getFontFileType2();
  }
  virtual bool isType1Font() = 0;
  virtual bool isTrueTypeFont() = 0;
  virtual bool isType1OrNoCID() = 0;
  virtual bool isTrueTypeOrCID() = 0;
  // The run-time pool passes an extra name and two values, which are ignored.
  virtual bool readFontEx(QXError& error, std::istream* stream, const UnicodeString& extraName,
                          int32_t value1, int32_t value2);
  // Reads the file's header or directory from the stream.
  virtual bool readFont(QXError& error, std::istream* stream) = 0;
  // What readFont found, as bytes the font index keeps, and the same answers read back
  // from them in place of reading the file (which the font then reads at its first use).
  // false where a kind keeps none or the bytes are not its own: the file is read. With
  // checkFile (a stamp that may not show a replaced file) a kind that can tell its own
  // file's answers from another's looks at the file first.
  virtual bool keepAnswers(std::string& out);
  virtual bool readKeptAnswers(std::string_view in, bool checkFile);
  // Reads a face's tables, once; a null stream means the font opens its own file.
  virtual bool loadFont(QXError& error, int face, std::istream* stream);
  virtual int getFaceCount() { return 1; }
  virtual void registerFontFile(FS_FontPool& pool, const QXUri& uri);
  virtual void registerFontNames(FS_FontPool& pool);
  virtual UnicodeString getFamilyName(LanguageID lang, int face);
  virtual UnicodeString getSubFamilyName(LanguageID lang, int face);
  virtual UnicodeString getFullFontName(LanguageID lang, int face);
  virtual UnicodeString getPostScriptName(LanguageID lang, int face);
  virtual UnicodeString getPreferredFamily(LanguageID lang, int face);
  virtual UnicodeString getPreferredSubFamily(LanguageID lang, int face);
  virtual UnicodeString getPostScriptCIDFindfontName(LanguageID lang, int face);
  virtual void setUniqueName(const UnicodeString& name, int face);
  virtual int getWeight(int face);
  virtual bool isItalic(int face);
  virtual int getWidthClass(int face);
  virtual UnicodeString getCopyright(LanguageID lang, int face);
  virtual UnicodeString getManufacturer(LanguageID lang, int face);
  virtual UnicodeString getLicenseDescription(LanguageID lang, int face);
  virtual bool getEnumLogFontEx(FS_EnumLogFontEx& out, int face);
  virtual bool getNewTextMetricEx(FS_NewTextMetricEx& out, int face);
  virtual bool getOutlineTextMetrics(FS_NewTextMetricEx& out, int size, int face);
  virtual FS_CodePageRange getCodePageRangeBitFields(int face);
  virtual float getTextWidth(const UnicodeString& text, int size, bool vertical, int* firstMissing,
                             int face);
  virtual float getXHeight(int face);
  virtual uint16_t getGlyphID(int code, bool vertical, int face);
  virtual bool getGlyphIDs(const UnicodeString& text, uint16_t* glyphs, int& count, bool vertical,
                           int* firstMissing, int face);
  virtual GlyphClassDef getGlyphClassDef(uint16_t glyph, int face);
  virtual float getGlyphWidth(uint16_t glyph, int size, bool vertical, int face);
  virtual uint16_t getStringID(uint16_t glyph, int face);
  virtual FS_CFFData* getCFFData(int face);
  virtual FS_GSUBGPOSInfo* getGSUBGPOSInfo(unsigned scriptTag, unsigned langSysTag, int face);
  virtual bool isSymbolicFont(int face);
  virtual bool isFixedWidthFont(int face);
  virtual bool isSerifLikeFont(int face);
  virtual bool isScriptLikeFont(int face);
  virtual uint32_t getEmbedableCharCount(int face);
  // tables: tags to keep, ended by 0; none keeps every table.
  virtual bool getEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out,
                            const uint32_t* tables, int face, std::istream* source);
  virtual bool getEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out, int face,
                            std::istream* source);
  virtual bool getEmbedFontWithCmap(const FS_GlyphIDVector& glyphs, QXMemStream& out, int face,
                                    std::istream* source);
  virtual bool getEmbedFontStream(QXMemStream& out, int face, std::istream* source);
  // What getEmbedFontStream gives, here as a copy of it; a kind whose program is its
  // file's own bytes hands out the mapped file instead.
  virtual bool getEmbedFontBytes(FS_FontBytes& out, int face);
  virtual bool getPSEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out,
                              FS_TTGlyphMap& map, int face, std::istream* source);
  virtual bool isEmbeddable(int face);
  virtual FS_EMBEDSTATUS getEmbedStatus(int face);
  virtual uint16_t getFontEmbeddingLicence(int face);
  virtual FS_EncodingScheme getEncodingScheme(int face);
  virtual bool getCIDSystemInfo(FS_CIDSystemInfo& out);
  virtual bool getFaceCIDSystemInfo(FS_CIDSystemInfo& out, int face) {
    (void)face;
    return getCIDSystemInfo(out);
  }
  virtual bool hasVerticalGlyph(int face);
  virtual bool hasVerticalMetrics(int face);
  virtual void setVerticalGlyph();
  virtual int getUnitsPerEm(int face);
  virtual bool hasVariationSelector(int face);
  virtual uint16_t variationSequence(int code, int selector, int face);
  virtual float getDefaultCharWidth(int size, int face);
  virtual bool hasPairKerningInfo(bool vertical, int face);
  virtual float getPairKerningValue(uint16_t left, uint16_t right, int size, bool vertical,
                                    int face);
  virtual uint8_t getFamilyClass(int face);
  virtual uint8_t getFamilySubclass(int face);
  virtual const PANOSE* getPanose(int face);
  virtual uint16_t getType1CharCode(int code, int face);
  virtual uint16_t getType1GlyphIDCode(uint16_t glyph, int face);
  virtual const FS_Type1CMapPairs* getType1CMapArray(uint8_t selector, int face);
  virtual bool getType1CMapPair(uint8_t selector, int index, uint8_t& code, std::string& name,
                                int face);
  virtual bool getType1GlyphName(uint8_t selector, uint8_t code, std::string& name, int face);
  virtual bool getType1EmbedFont(uint8_t selector, const char* codes, int count, QXMemStream& out,
                                 int& length1, int& length2, int& length3, int face);
  virtual bool getType1FontStream(QXMemStream& out, int& length1, int& length2, int& length3,
                                  int face);
  virtual void setEudcFont(FS_BaseFont* eudcFont, int eudcFace, int face);
  virtual FS_FontRef getEudcFont(int face);
  virtual uint16_t getEudcGlyphID(int code, int face);
  // The installed face that shows a code this face lacks, as the system links
  // fonts (font_fallback.cpp); empty when there is none. Looked up once per face
  // and code while the installed fonts stay as they are.
  FS_FontRef findFallbackFace(int code, int face);
  // Face 0 of the file, opened on the first call; a failed first attempt is
  // not repeated.
  virtual FT_Face getFreeTypeFace(int face);
  virtual bool makePostScriptCIDFontType0(const FS_GlyphIDVector& glyphs, QXMemStream& out,
                                          UnicodeString& fontName, FS_CIDSystemInfo& info,
                                          int face);
  virtual std::istream* getFontStream();
  virtual float getDefaultVertOriginY(int size, int face);
  virtual float getGlyphVertOriginY(uint16_t glyph, int size, int face);

  // An input stream over the font file; delete it when owned comes back true.
  std::istream* openFontStream(bool& owned);
  // A new stream over the file the URI names, read in place from the font's one
  // mapping of it (made on the first call, kept with the font); for another URI, or
  // a file that cannot be mapped, the stream QXUri gives. Null when neither opens.
  std::istream* openFileStream() const;
  // The font's mapping of its file; none when the URI is not a file or it cannot be mapped.
  std::shared_ptr<const fpbase::MappedFile> mappedFile() const;
  // Face number face of the file through FreeType, or none.
  FT_Face openFreeTypeFace(int face);
  // Fills error with a font failure of this file.
  void makeFontError(QXError& error, int code, const UnicodeString& detail) const;
  // The message of a font error code, with the detail after ": " or a full stop.
  static UnicodeString fontErrorText(int code, const UnicodeString& detail);

  const QXUri& getUri() const { return uri; }
  FS_FontFolder* getFolder() const { return folder; }
  const FS_FontEntry* getFontEntry() const { return fontEntry; }
  const std::set<UnicodeString>& getAliasNames() const { return aliasNames; }
  void addAliasName(const UnicodeString& name) { aliasNames.insert(name); }

protected:
  FS_BaseFont(const QXUri& uri, FS_FontFolder* folder);
  ~FS_BaseFont() override;
  FS_BaseFont(const FS_BaseFont&) = delete;
  FS_BaseFont& operator=(const FS_BaseFont&) = delete;

  QXUri uri;
  FS_FontFolder* folder = nullptr;
  FT_Face ftFace = nullptr;
  bool ftFaceOpened = false;
  // Copies of the file behind FreeType memory faces; each lives as long as
  // the font, since a collection may open several faces from memory.
  std::vector<std::unique_ptr<unsigned char[]>> ftData;
  std::set<UnicodeString> aliasNames;
  const FS_FontEntry* fontEntry = nullptr;

private:
  // Guards the first opening of ftFace, so that two threads asking at once
  // open the face only once.
  std::mutex ftOpenMutex_;
  mutable std::mutex mapMutex_;
  mutable std::shared_ptr<const fpbase::MappedFile> mapped_;
  // The answers of findFallbackFace, by face and code, of one font set generation.
  std::mutex fallbackMutex_;
  uint64_t fallbackGeneration_ = 0;
  std::unordered_map<uint64_t, FS_FontRef> fallbackFaces_;
};

}  // namespace QXFontService_NS
