#include "dfont_font.h"

#include <istream>
#include <memory>

#include "font_entry.h"
#include "font_freetype.h"
#include "layout_info.h"
#include "truetype_font.h"
#include "tt_subset.h"
#include "sfnt_bytes.h"

namespace QXFontService_NS {

namespace {

using sfnt_bytes::be16;
using sfnt_bytes::be24;
using sfnt_bytes::be32;

bool readAt(std::istream& s, uint64_t at, unsigned char* out, size_t n) {
  s.clear();
  s.seekg(static_cast<std::streamoff>(at));
  if (!s) return false;
  s.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
  return static_cast<size_t>(s.gcount()) == n;
}

}  // namespace

FS_DFont::FS_DFont(const QXUri& uri, FS_FontFolder* folder) : FS_BaseFont(uri, folder) {}

FS_DFont::~FS_DFont() {
  members_.clear();
  QXCommonNS::QXMutex guard(FS_FreeTypeLibraryLock());
  for (FT_Face f : ftFaces_)
    if (f) FT_Done_Face(f);
}

bool FS_DFont::readFont(QXError& error, std::istream* stream) {
  std::unique_ptr<std::istream> own;
  if (!stream) {
    bool owned = false;
    stream = openFontStream(owned);
    if (owned) own.reset(stream);
  }
  const UnicodeString none;
  unsigned char header[16];
  if (!stream || stream->fail()) {
    makeFontError(error, FS_ERR_FONT_READ, none);
    return false;
  }
  const std::streamoff start = stream->tellg() < 0 ? 0 : static_cast<std::streamoff>(stream->tellg());
  if (!readAt(*stream, uint64_t(start), header, 16)) {
    makeFontError(error, FS_ERR_FONT_READ, none);
    return false;
  }
  const uint64_t base = uint64_t(start);
  const uint64_t dataOffset = be32(header), mapOffset = be32(header + 4);

  unsigned char map[30];
  if (!readAt(*stream, base + mapOffset, map, 30)) {
    makeFontError(error, FS_ERR_FONT_READ, none);
    return false;
  }
  const uint64_t typeList = mapOffset + be16(map + 24);
  const unsigned typeCount = be16(map + 28) + 1u;

  // The type entries follow the type list's own count, which is not used.
  int resources = -1;
  uint64_t referenceList = 0;
  for (unsigned i = 0; i < typeCount; ++i) {
    unsigned char entry[8];
    if (!readAt(*stream, base + typeList + 2 + uint64_t(i) * 8, entry, 8)) {
      makeFontError(error, FS_ERR_FONT_READ, none);
      return false;
    }
    if (entry[0] == 's' && entry[1] == 'f' && entry[2] == 'n' && entry[3] == 't') {
      resources = be16(entry + 4) + 1;
      referenceList = typeList + be16(entry + 6);
      break;
    }
  }
  if (resources < 0) {
    makeFontError(error, FS_ERR_FONT_FILE, none);
    return false;
  }

  std::vector<unsigned char> refs(size_t(resources) * 12);
  if (!readAt(*stream, base + referenceList, refs.data(), refs.size())) {
    makeFontError(error, FS_ERR_FONT_READ, none);
    return false;
  }

  faceCount_ = resources;
  members_.clear();
  members_.resize(size_t(resources));
  for (int i = 0; i < resources; ++i) {
    const uint32_t dataAt = be24(&refs[size_t(i) * 12 + 5]);
    stream->clear();
    stream->seekg(static_cast<std::streamoff>(base + dataOffset + dataAt + 4));
    auto member = std::make_unique<Member>();
    QXError faceError;
    const bool ok = stream->good() && member->face.readFace(faceError, *stream, this);
    member->face.macNames = true;
    member->panose = sfnt_answers::panose(member->face);
    if (!ok) {
      // A face that is not an sfnt at all reports nothing itself.
      if (faceError.getErrorCode() == 0)
        makeFontError(error, FS_ERR_FONT_FILE, none);
      else
        error = faceError;
      return false;
    }
    members_[size_t(i)] = std::move(member);
  }
  ftFaces_.assign(size_t(resources), nullptr);
  return true;
}

FS_SfntFace* FS_DFont::getFace(int face) const {
  if (face < 0 || face >= faceCount_ || size_t(face) >= members_.size()) return nullptr;
  const auto& m = members_[size_t(face)];
  return m ? &m->face : nullptr;
}

bool FS_DFont::loadFont(QXError& error, int face, std::istream* stream) {
  FS_SfntFace* f = getFace(face);
  if (!f) return false;
  // A caller's stream is read without the face's own guard; two callers at
  // once must not build the same tables side by side.
  QXCommonNS::QXMutex guard(f->lock);
  return f->readTables(error, stream);
}

#define FACE_OR(fallback)         \
  FS_SfntFace* f = getFace(face); \
  if (!f) return fallback

UnicodeString FS_DFont::getFamilyName(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getFamilyName(lang);
}
UnicodeString FS_DFont::getSubFamilyName(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getSubFamilyName(lang);
}
UnicodeString FS_DFont::getFullFontName(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getFullFontName(lang);
}
UnicodeString FS_DFont::getPostScriptName(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getPostScriptName(lang);
}
UnicodeString FS_DFont::getPostScriptCIDFindfontName(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getPostScriptCIDFindfontName(lang);
}
UnicodeString FS_DFont::getCopyright(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getCopyright(lang);
}
UnicodeString FS_DFont::getManufacturer(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getManufacturer(lang);
}
UnicodeString FS_DFont::getLicenseDescription(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getLicenseDescription(lang);
}
int FS_DFont::getWeight(int face) {
  FACE_OR(0);
  return sfnt_answers::weight(*f);
}
bool FS_DFont::isItalic(int face) {
  FACE_OR(false);
  return sfnt_answers::italic(*f);
}
bool FS_DFont::getEnumLogFontEx(FS_EnumLogFontEx& out, int face) {
  FACE_OR(false);
  return sfnt_answers::enumLogFont(*f, out);
}
bool FS_DFont::getNewTextMetricEx(FS_NewTextMetricEx& out, int face) {
  FACE_OR(false);
  return sfnt_answers::textMetrics(*f, out, -f->unitsPerEm, fontEntry);
}
bool FS_DFont::getOutlineTextMetrics(FS_NewTextMetricEx& out, int size, int face) {
  FACE_OR(false);
  return sfnt_answers::textMetrics(*f, out, size, fontEntry);
}
FS_CodePageRange FS_DFont::getCodePageRangeBitFields(int face) {
  FACE_OR(FS_CodePageRange());
  return sfnt_answers::codePages(*f);
}
float FS_DFont::getXHeight(int face) {
  FACE_OR(0.0f);
  return sfnt_answers::xHeight(*f);
}
float FS_DFont::getTextWidth(const UnicodeString& text, int size, bool vertical, int* firstMissing, int face) {
  FACE_OR(0.0f);
  return f->getTextWidth(text, size, vertical, firstMissing);
}
uint16_t FS_DFont::getGlyphID(int code, bool vertical, int face) {
  FACE_OR(GLYPH_ID_NONE);
  return f->getGlyphID(code, vertical);
}
bool FS_DFont::getGlyphIDs(const UnicodeString& text, uint16_t* glyphs, int& count, bool vertical,
                           int* firstMissing, int face) {
  FACE_OR(false);
  return f->getGlyphIDs(text, glyphs, count, vertical, firstMissing);
}
float FS_DFont::getGlyphWidth(uint16_t glyph, int size, bool vertical, int face) {
  FACE_OR(0.0f);
  return f->getGlyphWidth(glyph, size, vertical);
}
float FS_DFont::getDefaultCharWidth(int size, int face) {
  FACE_OR(0.0f);
  return f->getDefaultCharWidth(size);
}
bool FS_DFont::hasPairKerningInfo(bool vertical, int face) {
  FACE_OR(false);
  return f->hasPairKerningInfo(vertical);
}
float FS_DFont::getPairKerningValue(uint16_t left, uint16_t right, int size, bool vertical, int face) {
  FACE_OR(0.0f);
  return f->getPairKerningValue(left, right, size, vertical);
}
uint16_t FS_DFont::getEudcGlyphID(int code, int face) {
  FACE_OR(GLYPH_ID_NONE);
  return f->getEudcGlyphID(code);
}
GlyphClassDef FS_DFont::getGlyphClassDef(uint16_t glyph, int face) {
  FACE_OR(GLYPH_CLASS_UNKNOWN);
  return static_cast<GlyphClassDef>(f->getGlyphClass(glyph));
}
FS_GSUBGPOSInfo* FS_DFont::getGSUBGPOSInfo(unsigned scriptTag, unsigned langSysTag, int face) {
  FACE_OR(nullptr);
  return FS_GSUBGPOSInfo::create(*f, scriptTag, langSysTag);
}
bool FS_DFont::isSymbolicFont(int face) {
  FACE_OR(false);
  return sfnt_answers::isSymbolic(*f);
}
bool FS_DFont::isFixedWidthFont(int face) {
  FACE_OR(false);
  return f->isFixedPitch;
}
bool FS_DFont::isSerifLikeFont(int face) {
  FACE_OR(false);
  return sfnt_answers::isSerifLike(*f);
}
bool FS_DFont::isScriptLikeFont(int face) {
  FACE_OR(false);
  return sfnt_answers::isScriptLike(*f);
}
bool FS_DFont::hasVerticalGlyph(int face) {
  FACE_OR(false);
  return f->hasVerticalGlyph();
}
bool FS_DFont::hasVerticalMetrics(int face) {
  FACE_OR(false);
  return f->hasVerticalMetrics();
}
int FS_DFont::getUnitsPerEm(int face) {
  FACE_OR(0);
  return f->unitsPerEm;
}
const PANOSE* FS_DFont::getPanose(int face) {
  FACE_OR(nullptr);
  return f->hasOS2 ? &members_[size_t(face)]->panose : nullptr;
}
uint32_t FS_DFont::getEmbedableCharCount(int face) {
  FACE_OR(0u);
  return f->getEmbedableCharCount();
}
bool FS_DFont::getEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out, const uint32_t* tables, int face,
                            std::istream* source) {
  FACE_OR(false);
  return f->writeSubset(glyphs, out, tables, source);
}
bool FS_DFont::getEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out, int face, std::istream* source) {
  FACE_OR(false);
  return f->writeSubset(glyphs, out, kFS_EmbedTables, source);
}
bool FS_DFont::getEmbedFontWithCmap(const FS_GlyphIDVector& glyphs, QXMemStream& out, int face,
                                    std::istream* source) {
  FACE_OR(false);
  return f->writeSubset(glyphs, out, kFS_EmbedTablesWithCmap, source);
}
bool FS_DFont::getEmbedFontStream(QXMemStream& out, int face, std::istream* source) {
  FACE_OR(false);
  // The resource fork itself is no font program: the face is written out alone.
  return f->writeFace(out, source);
}
bool FS_DFont::getPSEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out, FS_TTGlyphMap& map, int face,
                              std::istream* source) {
  FACE_OR(false);
  return f->writeGlyphDirectoryFont(glyphs, out, map, source);
}
bool FS_DFont::isEmbeddable(int face) {
  FACE_OR(false);
  return sfnt_answers::isEmbeddable(*f);
}
FS_EMBEDSTATUS FS_DFont::getEmbedStatus(int face) {
  FACE_OR(FS_EMBED_BITMAP_ONLY);
  return sfnt_answers::embedStatus(*f);
}
uint16_t FS_DFont::getFontEmbeddingLicence(int face) {
  FACE_OR(uint16_t(0));
  return static_cast<uint16_t>(f->fsType);
}
void FS_DFont::setEudcFont(FS_BaseFont* eudcFont, int eudcFace, int face) {
  FACE_OR();
  members_[size_t(face)]->eudcLink = FS_FontRef(eudcFont, eudcFace);
}
FS_FontRef FS_DFont::getEudcFont(int face) {
  FACE_OR(FS_FontRef());
  return members_[size_t(face)]->eudcLink;
}

#undef FACE_OR

FT_Face FS_DFont::getFreeTypeFace(int face) {
  if (face < 0 || face >= faceCount_ || size_t(face) >= ftFaces_.size()) return nullptr;
  std::lock_guard<std::mutex> guard(ftMutex_);
  FT_Face& stored = ftFaces_[size_t(face)];
  if (!stored) stored = openFreeTypeFace(face);
  return stored;
}

void FS_DFont::makeSfntError(QXError& error, int code, const UnicodeString& detail) const {
  makeFontError(error, code, detail);
}
std::istream* FS_DFont::openSfntFile() const { return uri.getIStream(nullptr, nullptr, false); }
UnicodeString FS_DFont::getSfntFileName() const { return uri.toString(); }
bool FS_DFont::getSfntUseZeroGlyph() const { return fontEntry && fontEntry->useZeroGlyphId; }

}  // namespace QXFontService_NS
