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

FS_DFont::FS_DFont(const QXUri& uri, FS_FontFolder* folder) : FS_SfntFaceList(uri, folder) {}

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

bool FS_DFont::readKeptAnswers(std::string_view in, bool checkFile) {
  // The resource count is a 16-bit field plus one.
  if (!readKeptFaces(in, "DFN1", checkFile, 0x10000)) return false;
  ftFaces_.assign(static_cast<size_t>(faceCount_), nullptr);
  return true;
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

#undef FACE_OR

FT_Face FS_DFont::getFreeTypeFace(int face) {
  if (face < 0 || face >= faceCount_ || size_t(face) >= ftFaces_.size()) return nullptr;
  std::lock_guard<std::mutex> guard(ftMutex_);
  FT_Face& stored = ftFaces_[size_t(face)];
  if (!stored) stored = openFreeTypeFace(face);
  return stored;
}

}  // namespace QXFontService_NS
