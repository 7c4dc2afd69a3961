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
    : FS_SfntFaceList(uri, folder) {}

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

  faceCount_ = static_cast<int>(numFonts);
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

bool FS_TrueTypeCollection::readKeptAnswers(std::string_view in, bool checkFile) {
  if (!readKeptFaces(in, "TTC1", checkFile, kMaxFaces)) return false;
  ftFaces_.assign(static_cast<size_t>(faceCount_), nullptr);
  ftOpened_.assign(static_cast<size_t>(faceCount_), false);
  return true;
}

void FS_TrueTypeCollection::readingKeptFace(uint32_t version) { readingCFFMember_ = version == 0x4F54544Fu; }  // "OTTO"

bool FS_TrueTypeCollection::loadFont(QXError& error, int face, std::istream* stream) {
  FS_SfntFace* f = getFace(face);
  return f ? f->readTables(error, stream) : false;
}

#define FACE_OR(fallback)        \
  FS_SfntFace* f = getFace(face); \
  if (!f) return fallback

UnicodeString FS_TrueTypeCollection::getPreferredFamily(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getPreferredFamily(lang);
}
UnicodeString FS_TrueTypeCollection::getPreferredSubFamily(LanguageID lang, int face) {
  FACE_OR(UnicodeString());
  return f->getPreferredSubFamily(lang);
}
int FS_TrueTypeCollection::getWidthClass(int face) {
  FACE_OR(5);
  return f->usWidthClass;
}
bool FS_TrueTypeCollection::hasVariationSelector(int face) {
  FACE_OR(false);
  return f->hasVariationSelector();
}
uint16_t FS_TrueTypeCollection::variationSequence(int code, int selector, int face) {
  FACE_OR(GLYPH_ID_NONE);
  return f->variationSequence(code, selector);
}
uint8_t FS_TrueTypeCollection::getFamilyClass(int face) {
  FACE_OR(uint8_t(0));
  return f->hasOS2 ? f->familyClass : 0;
}
uint8_t FS_TrueTypeCollection::getFamilySubclass(int face) {
  FACE_OR(uint8_t(0));
  return f->hasOS2 ? f->familySubClass : 0;
}

#undef FACE_OR

FT_Face FS_TrueTypeCollection::getFreeTypeFace(int face) {
  if (face < 0 || face >= faceCount_) return nullptr;
  std::lock_guard<std::mutex> guard(ftMutex_);
  const size_t i = static_cast<size_t>(face);
  if (!ftOpened_[i]) {
    ftOpened_[i] = true;
    ftFaces_[i] = openFreeTypeFace(face);
  }
  return ftFaces_[i];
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
