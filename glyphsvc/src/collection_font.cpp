#include "collection_font.h"

#include <cstdio>
#include <istream>
#include <memory>
#include <string>

#include "cff_subset.h"
#include "corelib/qxmemstream.h"
#include "font_entry.h"
#include "font_freetype.h"
#include "layout_info.h"
#include "opentype_font.h"
#include "truetype_font.h"
#include "tt_subset.h"
#include "sfnt_bytes.h"

namespace QXFontService_NS {

namespace {

using sfnt_bytes::be32;

UnicodeString formatted(const char* pattern, unsigned value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return UnicodeString(text, -1, US_INV);
}

}  // namespace

FS_TrueTypeCollection::FS_TrueTypeCollection(const QXUri& uri, FS_FontFolder* folder)
    : FS_BaseFont(uri, folder) {}

FS_TrueTypeCollection::~FS_TrueTypeCollection() {
  QXCommonNS::QXMutex guard(FS_FreeTypeLibraryLock());
  for (FT_Face f : ftFaces_)
    if (f) FT_Done_Face(f);
}

bool FS_TrueTypeCollection::readFont(QXError& error, std::istream* stream) {
  std::unique_ptr<std::istream> own;
  if (!stream) {
    bool owned = false;
    stream = openFontStream(owned);
    if (owned) own.reset(stream);
    if (!stream) {
      makeFontError(error, FS_ERR_FONT_READ, u"TTC header read error");
      return false;
    }
  }

  unsigned char header[12];
  if (!stream->good() || !stream->read(reinterpret_cast<char*>(header), 12)) {
    makeFontError(error, FS_ERR_FONT_READ, u"TTC header read error");
    return false;
  }
  const uint32_t tag = be32(header);
  if (tag != 0x74746366u) {  // "ttcf"
    makeFontError(error, FS_ERR_FONT_FILE, formatted("Unknown TTC tag %08X", tag));
    return false;
  }
  const uint32_t numFonts = be32(header + 8);
  if (numFonts == 0 || numFonts > kMaxFaces) {
    makeFontError(error, FS_ERR_FONT_FILE,
                  UnicodeString(("numTables = " + std::to_string(numFonts)).c_str(), -1, US_INV));
    return false;
  }

  std::vector<uint32_t> offsets(numFonts);
  for (uint32_t i = 0; i < numFonts; ++i) {
    unsigned char word[4];
    if (!stream->read(reinterpret_cast<char*>(word), 4)) {
      makeFontError(error, FS_ERR_FONT_READ, u"Offset table read error");
      return false;
    }
    offsets[i] = be32(word);
  }

  count_ = static_cast<int>(numFonts);
  members_.clear();
  members_.resize(numFonts);
  ftFaces_.assign(numFonts, nullptr);
  ftOpened_.assign(numFonts, false);
  for (uint32_t i = 0; i < numFonts; ++i) {
    stream->clear();
    stream->seekg(static_cast<std::streamoff>(offsets[i]));
    auto member = std::make_unique<Member>();
    readingCFFMember_ = stream->good() && FS_IsOpenTypeCFF(*stream);
    const bool ok = stream->good() && member->face.readFace(error, *stream, this);
    readingCFFMember_ = false;
    if (!stream->good() && !ok && error.getErrorCode() == 0)
      makeFontError(error, FS_ERR_FONT_READ, u"Offset table read error");
    member->panose = sfnt_answers::panose(member->face);
    members_[i] = std::move(member);
    if (!ok) return false;
  }
  return true;
}

FS_SfntFace* FS_TrueTypeCollection::getFace(int face) const {
  if (face < 0 || face >= count_) return nullptr;
  const auto& m = members_[static_cast<size_t>(face)];
  return m ? &m->face : nullptr;
}

bool FS_TrueTypeCollection::loadFont(QXError& error, int face, std::istream* stream) {
  FS_SfntFace* f = getFace(face);
  return f ? f->readTables(error, stream) : false;
}

#define FACE_OR(fallback)        \
  FS_SfntFace* f = getFace(face); \
  if (!f) return fallback

UnicodeString FS_TrueTypeCollection::getFamilyName(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getFamilyName(lang);
}
UnicodeString FS_TrueTypeCollection::getSubFamilyName(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getSubFamilyName(lang);
}
UnicodeString FS_TrueTypeCollection::getFullFontName(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getFullFontName(lang);
}
UnicodeString FS_TrueTypeCollection::getPostScriptName(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getPostScriptName(lang);
}
UnicodeString FS_TrueTypeCollection::getPreferredFamily(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getPreferredFamily(lang);
}
UnicodeString FS_TrueTypeCollection::getPreferredSubFamily(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getPreferredSubFamily(lang);
}
UnicodeString FS_TrueTypeCollection::getPostScriptCIDFindfontName(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getPostScriptCIDFindfontName(lang);
}
UnicodeString FS_TrueTypeCollection::getCopyright(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getCopyright(lang);
}
UnicodeString FS_TrueTypeCollection::getManufacturer(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getManufacturer(lang);
}
UnicodeString FS_TrueTypeCollection::getLicenseDescription(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getLicenseDescription(lang);
}
int FS_TrueTypeCollection::getWeight(int face) {
  FACE_OR(0);
  return sfnt_answers::weight(*f);
}
bool FS_TrueTypeCollection::isItalic(int face) {
  FACE_OR(false);
  return sfnt_answers::italic(*f);
}
int FS_TrueTypeCollection::getWidthClass(int face) {
  FACE_OR(5);
  return f->usWidthClass;
}
bool FS_TrueTypeCollection::getEnumLogFontEx(FS_EnumLogFontEx& out, int face) {
  FACE_OR(false);
  return sfnt_answers::enumLogFont(*f, out);
}
bool FS_TrueTypeCollection::getNewTextMetricEx(FS_NewTextMetricEx& out, int face) {
  FACE_OR(false);
  return sfnt_answers::textMetrics(*f, out, -f->unitsPerEm, fontEntry);
}
bool FS_TrueTypeCollection::getOutlineTextMetrics(FS_NewTextMetricEx& out, int size, int face) {
  FACE_OR(false);
  return sfnt_answers::textMetrics(*f, out, size, fontEntry);
}
FS_CodePageRange FS_TrueTypeCollection::getCodePageRangeBitFields(int face) {
  FACE_OR(FS_CodePageRange());
  return sfnt_answers::codePages(*f);
}
float FS_TrueTypeCollection::getTextWidth(const UnicodeString& text, int size, bool vertical,
                                          int* firstMissing, int face) {
  FACE_OR(0.0f);
  return f->getTextWidth(text, size, vertical, firstMissing);
}
float FS_TrueTypeCollection::getXHeight(int face) {
  FACE_OR(0.0f);
  return sfnt_answers::xHeight(*f);
}
uint16_t FS_TrueTypeCollection::getGlyphID(int code, bool vertical, int face) {
  FACE_OR(GLYPH_ID_NONE);
  return f->getGlyphID(code, vertical);
}
bool FS_TrueTypeCollection::getGlyphIDs(const UnicodeString& text, uint16_t* glyphs, int& count,
                                        bool vertical, int* firstMissing, int face) {
  FACE_OR(false);
  return f->getGlyphIDs(text, glyphs, count, vertical, firstMissing);
}
GlyphClassDef FS_TrueTypeCollection::getGlyphClassDef(uint16_t glyph, int face) {
  FACE_OR(GLYPH_CLASS_UNKNOWN);
  return static_cast<GlyphClassDef>(f->getGlyphClass(glyph));
}
FS_GSUBGPOSInfo* FS_TrueTypeCollection::getGSUBGPOSInfo(unsigned scriptTag, unsigned langSysTag, int face) {
  FACE_OR(nullptr);
  return FS_GSUBGPOSInfo::create(*f, scriptTag, langSysTag);
}
float FS_TrueTypeCollection::getGlyphWidth(uint16_t glyph, int size, bool vertical, int face) {
  FACE_OR(0.0f);
  return f->getGlyphWidth(glyph, size, vertical);
}
bool FS_TrueTypeCollection::isSymbolicFont(int face) {
  FACE_OR(false);
  return sfnt_answers::isSymbolic(*f);
}
bool FS_TrueTypeCollection::isFixedWidthFont(int face) {
  FACE_OR(false);
  return f->isFixedPitch;
}
bool FS_TrueTypeCollection::isSerifLikeFont(int face) {
  FACE_OR(false);
  return sfnt_answers::isSerifLike(*f);
}
bool FS_TrueTypeCollection::isScriptLikeFont(int face) {
  FACE_OR(false);
  return sfnt_answers::isScriptLike(*f);
}
uint32_t FS_TrueTypeCollection::getEmbedableCharCount(int face) {
  FACE_OR(0u);
  return f->getEmbedableCharCount();
}
bool FS_TrueTypeCollection::isEmbeddable(int face) {
  FACE_OR(false);
  return sfnt_answers::isEmbeddable(*f);
}
FS_EMBEDSTATUS FS_TrueTypeCollection::getEmbedStatus(int face) {
  FACE_OR(FS_EMBED_BITMAP_ONLY);
  return sfnt_answers::embedStatus(*f);
}
uint16_t FS_TrueTypeCollection::getFontEmbeddingLicence(int face) {
  FACE_OR(uint16_t(0));
  return static_cast<uint16_t>(f->fsType);
}
bool FS_TrueTypeCollection::hasVerticalGlyph(int face) {
  FACE_OR(false);
  return f->hasVerticalGlyph();
}
bool FS_TrueTypeCollection::hasVerticalMetrics(int face) {
  FACE_OR(false);
  return f->hasVerticalMetrics();
}
int FS_TrueTypeCollection::getUnitsPerEm(int face) {
  FACE_OR(0);
  return f->unitsPerEm;
}
bool FS_TrueTypeCollection::hasVariationSelector(int face) {
  FACE_OR(false);
  return f->hasVariationSelector();
}
uint16_t FS_TrueTypeCollection::variationSequence(int code, int selector, int face) {
  FACE_OR(GLYPH_ID_NONE);
  return f->variationSequence(code, selector);
}
float FS_TrueTypeCollection::getDefaultCharWidth(int size, int face) {
  FACE_OR(0.0f);
  return f->getDefaultCharWidth(size);
}
bool FS_TrueTypeCollection::hasPairKerningInfo(bool vertical, int face) {
  FACE_OR(false);
  return f->hasPairKerningInfo(vertical);
}
float FS_TrueTypeCollection::getPairKerningValue(uint16_t left, uint16_t right, int size,
                                                 bool vertical, int face) {
  FACE_OR(0.0f);
  return f->getPairKerningValue(left, right, size, vertical);
}
uint8_t FS_TrueTypeCollection::getFamilyClass(int face) {
  FACE_OR(uint8_t(0));
  return f->hasOS2 ? f->familyClass : 0;
}
uint8_t FS_TrueTypeCollection::getFamilySubclass(int face) {
  FACE_OR(uint8_t(0));
  return f->hasOS2 ? f->familySubClass : 0;
}
const PANOSE* FS_TrueTypeCollection::getPanose(int face) {
  FACE_OR(nullptr);
  return f->hasOS2 ? &members_[static_cast<size_t>(face)]->panose : nullptr;
}
void FS_TrueTypeCollection::setEudcFont(FS_BaseFont* eudcFont, int eudcFace, int face) {
  FACE_OR();
  members_[static_cast<size_t>(face)]->eudcLink = FS_FontRef(eudcFont, eudcFace);
}
FS_FontRef FS_TrueTypeCollection::getEudcFont(int face) {
  FACE_OR(FS_FontRef());
  return members_[static_cast<size_t>(face)]->eudcLink;
}
uint16_t FS_TrueTypeCollection::getEudcGlyphID(int code, int face) {
  FACE_OR(GLYPH_ID_NONE);
  return f->getEudcGlyphID(code);
}

#undef FACE_OR

FT_Face FS_TrueTypeCollection::getFreeTypeFace(int face) {
  if (face < 0 || face >= count_) return nullptr;
  std::lock_guard<std::mutex> guard(ftMutex_);
  const size_t i = static_cast<size_t>(face);
  if (!ftOpened_[i]) {
    ftOpened_[i] = true;
    ftFaces_[i] = openFreeTypeFace(face);
  }
  return ftFaces_[i];
}

void FS_TrueTypeCollection::makeSfntError(QXError& error, int code,
                                          const UnicodeString& detail) const {
  makeFontError(error, code, detail);
}
std::istream* FS_TrueTypeCollection::openSfntFile() const {
  return uri.getIStream(nullptr, nullptr, false);
}
UnicodeString FS_TrueTypeCollection::getSfntFileName() const { return uri.toString(); }
bool FS_TrueTypeCollection::getSfntUseZeroGlyph() const {
  return fontEntry && fontEntry->useZeroGlyphId;
}

FS_CFFData* FS_TrueTypeCollection::getCFFData(int face) {
  FS_SfntFace* f = getFace(face);
  return f ? &f->cffData : nullptr;
}

namespace {

constexpr uint32_t kCFFTableTag = FS_TrueTypeInfo::makeTag('C', 'F', 'F', ' ');

// The face with its tables (and its CFF data) loaded, or none.
FS_SfntFace* loadedFace(FS_TrueTypeCollection& c, int face, std::istream* source) {
  FS_SfntFace* f = c.getFace(face);
  if (!f) return nullptr;
  if (!f->isTablesLoaded()) {
    QXError error;
    if (!f->readTables(error, source)) return nullptr;
  }
  return f;
}

// The face's whole CFF table, or its subset of the CIDs of a CID-keyed face.
bool writeCFF(const FS_SfntFace& f, const FS_GlyphIDVector* cids, QXMemStream& out,
              std::istream* source, std::istream* file) {
  const FS_SfntTableEntry* t = f.findTable(kCFFTableTag);
  std::istream* in = source ? source : file;
  if (!t || !in || !f.mayEmbedOutlines()) return false;
  FS_CFFTable table;
  if (!FS_CFFTable::locate(*in, t->offset, t->length, table) || table.length != t->length)
    return false;
  if (!cids || !f.cffData.isCIDKeyed || f.forbidsSubsetting()) return FS_CopyCFFTable(table, out);
  return FS_WriteCFFSubset(table, f.cffData, *cids, out);
}

}  // namespace

FS_FontFileType FS_TrueTypeCollection::getFaceFileType(int face) {
  FS_SfntFace* f = loadedFace(*this, face, nullptr);
  if (!f || !f->findTable(kCFFTableTag)) return FS_FILE_TTC;
  return f->cffData.isCIDKeyed ? FS_FILE_OPENTYPE_CID : FS_FILE_OPENTYPE;
}

bool FS_TrueTypeCollection::getFaceCIDSystemInfo(FS_CIDSystemInfo& out, int face) {
  FS_SfntFace* f = loadedFace(*this, face, nullptr);
  if (!f) return false;
  return f->cffData.getCIDSystemInfo(out);
}

bool FS_TrueTypeCollection::getEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out,
                                         int face, std::istream* source) {
  FS_SfntFace* f = loadedFace(*this, face, source);
  if (!f) return false;
  if (!f->findTable(kCFFTableTag)) return f->writeSubset(glyphs, out, kFS_EmbedTables, source);
  std::unique_ptr<std::istream> file(source ? nullptr : openSfntFile());
  return writeCFF(*f, &glyphs, out, source, file.get());
}

bool FS_TrueTypeCollection::getEmbedFontWithCmap(const FS_GlyphIDVector& glyphs,
                                                 QXMemStream& out, int face,
                                                 std::istream* source) {
  FS_SfntFace* f = loadedFace(*this, face, source);
  if (!f) return false;
  if (!f->findTable(kCFFTableTag))
    return f->writeSubset(glyphs, out, kFS_EmbedTablesWithCmap, source);
  std::unique_ptr<std::istream> file(source ? nullptr : openSfntFile());
  return writeCFF(*f, &glyphs, out, source, file.get());
}

bool FS_TrueTypeCollection::getEmbedFontStream(QXMemStream& out, int face, std::istream* source) {
  FS_SfntFace* f = loadedFace(*this, face, source);
  if (!f) return false;
  if (!f->findTable(kCFFTableTag)) return f->mayEmbedOutlines() && f->writeFace(out, source);
  std::unique_ptr<std::istream> file(source ? nullptr : openSfntFile());
  return writeCFF(*f, nullptr, out, source, file.get());
}

}  // namespace QXFontService_NS
