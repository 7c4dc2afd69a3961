/*
 * Supplies the neutral answers of the abstract font, together with the shared work of opening a
 * font's bytes as streams, as a mapping and as FreeType faces. The byte sources build on one
 * another: a stream from getFontStream comes first, then the mapping from mappedFile, then
 * whatever the URI opens. Faces made from memory point into bytes the font holds, either the
 * mapping or a buffer in ftData, so these must outlive the faces. One mutex covers the first
 * opening of ftFace, another the mapping, and the FreeType library lock covers making and
 * releasing faces.
 */
#include "font_base.h"

#include <istream>
#include <limits>
#include <string>

#include "corelib/qxlock.h"
#include "corelib/qxmemstream.h"
#include "font_folders.h"
#include "glyphsvc/font_info.h"
#include "font_freetype.h"

namespace QXFontService_NS {

using QXCommonNS::QXMutex;

// The parameters hide the members of the same names, so the body tests the argument. fontEntry
// stays null without a folder, and the destructor does not free it.
FS_BaseFont::FS_BaseFont(const QXUri& uri, FS_FontFolder* folder) : uri(uri), folder(folder) {
  // The settings the folder's configuration gives this file; a font opened
  // straight from a URI has none.
  if (folder) fontEntry = folder->findFontEntry(uri.getFileName());
}

// The body runs before the members are destroyed, so ftFace is released while the mapping or the
// ftData buffer it reads still exists. Other faces obtained from openFreeTypeFace are not released
// here and have to be closed before the font goes.
FS_BaseFont::~FS_BaseFont() {
  if (ftFace) {
    QXMutex guard(FS_FreeTypeLibraryLock());
    FT_Done_Face(ftFace);
    ftFace = nullptr;
  }
}

// Drops the extra name and both values and calls the virtual readFont, so a font kind that
// overrides readFont is reached through either call.
bool FS_BaseFont::readFontEx(QXError& error, std::istream* stream, const UnicodeString&, int32_t,
                             int32_t) {
  return readFont(error, stream);
}

// Success by default: a kind with no tables to load per face passes this step.
bool FS_BaseFont::loadFont(QXError&, int, std::istream*) { return true; }
bool FS_BaseFont::keepAnswers(std::string&) { return false; }
bool FS_BaseFont::readKeptAnswers(std::string_view, bool) { return false; }
void FS_BaseFont::registerFontFile(FS_FontPool&, const QXUri&) {}
void FS_BaseFont::registerFontNames(FS_FontPool&) {}
UnicodeString FS_BaseFont::getFamilyName(LanguageID, int) { return UnicodeString(); }
UnicodeString FS_BaseFont::getSubFamilyName(LanguageID, int) { return UnicodeString(); }
UnicodeString FS_BaseFont::getFullFontName(LanguageID, int) { return UnicodeString(); }
UnicodeString FS_BaseFont::getPostScriptName(LanguageID, int) { return UnicodeString(); }
UnicodeString FS_BaseFont::getPreferredFamily(LanguageID, int) { return UnicodeString(); }
UnicodeString FS_BaseFont::getPreferredSubFamily(LanguageID, int) { return UnicodeString(); }
UnicodeString FS_BaseFont::getPostScriptCIDFindfontName(LanguageID, int) { return UnicodeString(); }
void FS_BaseFont::setUniqueName(const UnicodeString&, int) {}
int FS_BaseFont::getWeight(int) { return 0; }
bool FS_BaseFont::isItalic(int) { return false; }
// Neutral is 5 here, not 0, because 5 is the normal width on the 1 to 9 width class scale of
// OpenType.
int FS_BaseFont::getWidthClass(int) { return 5; }
UnicodeString FS_BaseFont::getCopyright(LanguageID, int) { return UnicodeString(); }
UnicodeString FS_BaseFont::getManufacturer(LanguageID, int) { return UnicodeString(); }
UnicodeString FS_BaseFont::getLicenseDescription(LanguageID, int) { return UnicodeString(); }
bool FS_BaseFont::getEnumLogFontEx(FS_EnumLogFontEx&, int) { return false; }
bool FS_BaseFont::getNewTextMetricEx(FS_NewTextMetricEx&, int) { return false; }
bool FS_BaseFont::getOutlineTextMetrics(FS_NewTextMetricEx&, int, int) { return false; }
FS_CodePageRange FS_BaseFont::getCodePageRangeBitFields(int) { return FS_CodePageRange(); }
float FS_BaseFont::getTextWidth(const UnicodeString&, int, bool, int*, int) { return 0.0f; }
float FS_BaseFont::getXHeight(int) { return 0.0f; }
uint16_t FS_BaseFont::getGlyphID(int, bool, int) { return GLYPH_ID_NONE; }
// On false the glyph buffer, count and firstMissing are left untouched, so a caller must test the
// result before reading them.
bool FS_BaseFont::getGlyphIDs(const UnicodeString&, uint16_t*, int&, bool, int*, int) {
  return false;
}
GlyphClassDef FS_BaseFont::getGlyphClassDef(uint16_t, int) { return GLYPH_CLASS_UNKNOWN; }
float FS_BaseFont::getGlyphWidth(uint16_t, int, bool, int) { return 0.0f; }
uint16_t FS_BaseFont::getStringID(uint16_t, int) { return 0; }
FS_CFFData* FS_BaseFont::getCFFData(int) { return nullptr; }
FS_GSUBGPOSInfo* FS_BaseFont::getGSUBGPOSInfo(unsigned, unsigned, int) { return nullptr; }
bool FS_BaseFont::isSymbolicFont(int) { return false; }
bool FS_BaseFont::isFixedWidthFont(int) { return false; }
bool FS_BaseFont::isSerifLikeFont(int) { return false; }
bool FS_BaseFont::isScriptLikeFont(int) { return false; }
uint32_t FS_BaseFont::getEmbedableCharCount(int) { return 0; }
bool FS_BaseFont::getEmbedFont(const FS_GlyphIDVector&, QXMemStream&, const uint32_t*, int,
                               std::istream*) {
  return false;
}
// The two getEmbedFont overloads do not forward to each other. A kind that supports both has to
// override both, and overriding just one hides the other name in that class.
bool FS_BaseFont::getEmbedFont(const FS_GlyphIDVector&, QXMemStream&, int, std::istream*) {
  return false;
}
bool FS_BaseFont::getEmbedFontWithCmap(const FS_GlyphIDVector&, QXMemStream&, int,
                                       std::istream*) {
  return false;
}
bool FS_BaseFont::getEmbedFontStream(QXMemStream&, int, std::istream*) { return false; }
bool FS_BaseFont::getPSEmbedFont(const FS_GlyphIDVector&, QXMemStream&, FS_TTGlyphMap&, int,
                                 std::istream*) {
  return false;
}
bool FS_BaseFont::isEmbeddable(int) { return false; }
FS_EMBEDSTATUS FS_BaseFont::getEmbedStatus(int) { return FS_EMBED_BITMAP_ONLY; }
uint16_t FS_BaseFont::getFontEmbeddingLicence(int) { return 0; }
FS_EncodingScheme FS_BaseFont::getEncodingScheme(int) { return FS_ENC_NONE; }
bool FS_BaseFont::getCIDSystemInfo(FS_CIDSystemInfo&) { return false; }
bool FS_BaseFont::hasVerticalGlyph(int) { return false; }
bool FS_BaseFont::hasVerticalMetrics(int) { return false; }
void FS_BaseFont::setVerticalGlyph() {}
int FS_BaseFont::getUnitsPerEm(int) { return 0; }
bool FS_BaseFont::hasVariationSelector(int) { return false; }
uint16_t FS_BaseFont::variationSequence(int, int, int) { return GLYPH_ID_NONE; }
float FS_BaseFont::getDefaultCharWidth(int, int) { return 0.0f; }
bool FS_BaseFont::hasPairKerningInfo(bool, int) { return false; }
float FS_BaseFont::getPairKerningValue(uint16_t, uint16_t, int, bool, int) { return 0.0f; }
uint8_t FS_BaseFont::getFamilyClass(int) { return 0; }
uint8_t FS_BaseFont::getFamilySubclass(int) { return 0; }
const PANOSE* FS_BaseFont::getPanose(int) { return nullptr; }
uint16_t FS_BaseFont::getType1CharCode(int, int) { return 0; }
uint16_t FS_BaseFont::getType1GlyphIDCode(uint16_t, int) { return 0; }
const FS_Type1CMapPairs* FS_BaseFont::getType1CMapArray(uint8_t, int) { return nullptr; }
bool FS_BaseFont::getType1CMapPair(uint8_t, int, uint8_t&, std::string&, int) { return false; }
bool FS_BaseFont::getType1GlyphName(uint8_t, uint8_t, std::string&, int) { return false; }
bool FS_BaseFont::getType1EmbedFont(uint8_t, const char*, int, QXMemStream&, int&, int&, int&,
                                    int) {
  return false;
}
bool FS_BaseFont::getType1FontStream(QXMemStream&, int&, int&, int&, int) { return false; }
void FS_BaseFont::setEudcFont(FS_BaseFont*, int, int) {}
FS_FontRef FS_BaseFont::getEudcFont(int) { return FS_FontRef(); }
uint16_t FS_BaseFont::getEudcGlyphID(int, int) { return GLYPH_ID_NONE; }

// The face argument is ignored, and face 0 is returned for any value. ftOpenMutex_ is held while
// openFreeTypeFace takes the library lock, so a caller that already holds the library lock must
// not come in here, or two threads could wait on each other.
FT_Face FS_BaseFont::getFreeTypeFace(int) {
  std::lock_guard<std::mutex> guard(ftOpenMutex_);
  if (!ftFaceOpened) {
    // Set before the attempt, so a null result is remembered and later calls return null without
    // opening the file again.
    ftFaceOpened = true;
    ftFace = openFreeTypeFace(0);
  }
  return ftFace;
}

bool FS_BaseFont::makePostScriptCIDFontType0(const FS_GlyphIDVector&, QXMemStream&,
                                             UnicodeString&, FS_CIDSystemInfo&, int) {
  return false;
}
// Null means the font has no stream of its own, which sends openFontStream and openFreeTypeFace to
// the URI instead.
std::istream* FS_BaseFont::getFontStream() { return nullptr; }
float FS_BaseFont::getDefaultVertOriginY(int, int) { return 0.0f; }
float FS_BaseFont::getGlyphVertOriginY(uint16_t, int, int) { return 0.0f; }

std::istream* FS_BaseFont::openFontStream(bool& owned) {
  owned = false;
  // The font's own stream stays with the font, so owned is still false on this path.
  if (std::istream* own = getFontStream()) return own;
  owned = true;
  std::istream* in = openFileStream();
  // A failed open is returned as null, not wrapped, so the caller can still see the failure.
  if (in && !uri.isFile()) return new QXMemStream(in, 8192, true);
  return in;
}

std::shared_ptr<const fpbase::MappedFile> FS_BaseFont::mappedFile() const {
  if (!uri.isFile()) return nullptr;
  // The lock spans both the test and the open, so threads asking at once share one mapping. A
  // failed open leaves mapped_ null, and the next call tries again.
  std::lock_guard<std::mutex> guard(mapMutex_);
  if (!mapped_) {
    std::string path;
    uri.getLocalPath().toUTF8String(path);
    mapped_ = fpbase::MappedFile::open(path);
  }
  return mapped_;
}

std::istream* FS_BaseFont::openFileStream() const {
  if (std::shared_ptr<const fpbase::MappedFile> file = mappedFile()) return new fpbase::MappedStream(std::move(file));
  return uri.getIStream(nullptr, nullptr, false);
}

// Built on the virtual getEmbedFontStream, so a kind that overrides that gets this form too. out
// is reset first and therefore stays reset when the call fails.
bool FS_BaseFont::getEmbedFontBytes(FS_FontBytes& out, int face) {
  out = FS_FontBytes();
  QXMemStream stream;
  if (!getEmbedFontStream(stream, face, nullptr)) return false;
  auto copy = std::make_shared<std::string>();
  stream.rdbuf()->appendToString(*copy);
  // The pointer and size are taken before copy is moved from. Moving the shared pointer leaves the
  // string where it is, so data stays valid as long as keep holds it.
  out.data = copy->data();
  out.size = copy->size();
  out.keep = std::move(copy);
  return true;
}

FT_Face FS_BaseFont::openFreeTypeFace(int face) {
  FT_Library library = FS_GetFreeTypeLibrary();
  // FreeType treats a negative face index as a query about the file, not as a face to open, so it
  // is refused here.
  if (!library || face < 0) return nullptr;
  std::istream* own = getFontStream();
  if (!own && uri.isFile()) {
    // The font's own mapping of its file, which outlives the faces made over it: the
    // file is opened once, and FreeType reads the bytes the font service read.
    if (std::shared_ptr<const fpbase::MappedFile> file = mappedFile()) {
      // The size must fit FreeType's signed FT_Long. An empty or oversized mapping ends the
      // attempt; it does not go on to the path below.
      if (file->size() == 0 || file->size() > static_cast<size_t>(std::numeric_limits<FT_Long>::max())) return nullptr;
      FT_Face result = nullptr;
      QXMutex guard(FS_FreeTypeLibraryLock());
      if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(file->data()),
                             static_cast<FT_Long>(file->size()), face, &result) != 0)
        return nullptr;
      return result;
    }
    // Paths reach FreeType as UTF-8, the file-system encoding here.
    std::string path;
    uri.getLocalPath().toUTF8String(path);
    FT_Face result = nullptr;
    QXMutex guard(FS_FreeTypeLibraryLock());
    // Reached when the file could not be mapped: FreeType opens the path itself, and no ftData
    // buffer is needed.
    if (FT_New_Face(library, path.c_str(), face, &result) != 0) return nullptr;
    return result;
  }

  QXMemStream memory(nullptr, 8192, false);
  // The font's own stream is only borrowed, while a stream opened here from the URI is handed
  // over.
  if (own)
    memory.setSource(own, false);
  else
    memory.setSource(uri.getIStream(nullptr, nullptr, false), true);
  const size_t length = memory.length();
  if (length == 0 || length > static_cast<size_t>(std::numeric_limits<FT_Long>::max()))
    return nullptr;
  // The non-throwing form turns a failed allocation for a large font into a null face.
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[length]);
  if (!buffer) return nullptr;
  // A stream that reached its end earlier may still carry error flags that would make the read
  // fail, so they are cleared before going back to the start.
  memory.clear();
  memory.seekg(0);
  memory.read(reinterpret_cast<char*>(buffer.get()), static_cast<std::streamsize>(length));
  // A short read gives no face, since the rest of the buffer would be uninitialised.
  const bool complete = static_cast<size_t>(memory.gcount()) == length;
  memory.remove();
  if (!complete) return nullptr;

  FT_Face result = nullptr;
  QXMutex guard(FS_FreeTypeLibraryLock());
  if (FT_New_Memory_Face(library, buffer.get(), static_cast<FT_Long>(length), face, &result) != 0)
    return nullptr;
  // FreeType does not copy the bytes, so the buffer has to be kept. Moving the pointer does not
  // move the block the face points to, and on a failed open the buffer is simply freed on return.
  // The library lock is still held during this push.
  ftData.push_back(std::move(buffer));
  return result;
}

UnicodeString FS_BaseFont::fontErrorText(int code, const UnicodeString& detail) {
  const char16_t* text;
  // The literals are the FS_ERR_ values of font_base.h. A code added there without a case here
  // gets the default text.
  switch (code) {
    case 1921: text = u"Font read error"; break;
    case 1923: text = u"Glyph-list open error"; break;
    case 1924: text = u"Glyph-list read error"; break;
    case 1925: text = u"Cannot read printer font"; break;
    case 1926:
    case 1933: text = u"Cannot read font information"; break;
    case 1928:
    case 1929: text = u"Font file error"; break;
    case 1930: text = u"Already registered font"; break;
    case 1931: text = u"Cannot open font"; break;
    case 1932: text = u"Cannot create font"; break;
    default: text = u"FontService unknown error"; break;
  }
  // For example, 1931 with the detail "bad header" gives "Cannot open font: bad header", and with
  // an empty detail "Cannot open font."
  UnicodeString message(text);
  if (detail.isEmpty())
    message.append(u'.');
  else
    message.append(u": ").append(detail);
  return message;
}

// Puts the file's local path on a second line under the text. The code is narrowed to 16 bits,
// which the FS_ERR_ values from 1921 to 1933 fit.
void FS_BaseFont::makeFontError(QXError& error, int code, const UnicodeString& detail) const {
  UnicodeString message = fontErrorText(code, detail);
  message.append(u'\n').append(uri.getLocalPath());
  error = QXError(static_cast<uint16_t>(code), message);
}

}  // namespace QXFontService_NS
