// The second stage of an sfnt face: the tables read once, on first use.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <istream>
#include <memory>

#include "corelib/qxlock.h"
#include "fpbase/read_window.h"
#include "glyf_components.h"
#include "gpos_lookups.h"
#include "gsub_lookups.h"
#include "sfnt_face.h"
#include "sfnt_bytes.h"

namespace QXFontService_NS {

using QXCommonNS::QXError;
using namespace FS_TrueTypeInfo;

namespace {

using sfnt_bytes::tag;
using sfnt_bytes::be16;
using sfnt_bytes::be32;
using sfnt_bytes::latin;
using sfnt_bytes::withNumber;

}  // namespace

bool FS_SfntFace::readTables(QXError& error, std::istream* stream) {
  if (tablesLoaded) return true;
  if (stream) return readTablesFrom(error, *stream);

  QXCommonNS::QXMutex guard(lock);
  if (tablesLoaded) return true;
  std::unique_ptr<std::istream> own(owner ? owner->openSfntFile() : nullptr);
  if (!own) {
    UnicodeString text = latin("Cannot read font: ");
    if (owner) text += owner->getSfntFileName();
    text += u'\n';
    return fail(error, kFontReadError, text);
  }
  useZeroGlyph = owner->getSfntUseZeroGlyph();
  // Answers kept from an earlier reading are this file's only while its directory is the one read.
  if (fromAnswers_ && !directoryIsIn(*own))
    return fail(error, kFontFileError, latin("Table directory changed: ") + owner->getSfntFileName());
  readTablesFrom(error, *own);
  return tablesLoaded;
}

bool FS_SfntFace::readTablesFrom(QXError& error, std::istream& s) {
  // As readFace: a file through a window of its own.
  if (auto* file = dynamic_cast<std::filebuf*>(s.rdbuf())) {
    fpbase::ReadWindow window(file, 16 * 1024);
    std::istream in(&window);
    return readTablesThrough(error, in);
  }
  return readTablesThrough(error, s);
}

bool FS_SfntFace::readTablesThrough(QXError& error, std::istream& s) {
  std::vector<uint8_t> buf;
  const int fileType = owner ? owner->getSfntFileType() : kSfntFileTrueType;
  // The CFF data of an OpenType face; a retry after a later failure keeps what
  // was read. The reader reports nothing itself.
  // Faces of a collection read theirs too: their programs are embedded from it.
  if ((fileType == kSfntFileOpenType || fileType == kSfntFileOpenTypeCID ||
       fileType == kSfntFileCollection) &&
      !cffRead) {
    if (const FS_SfntTableEntry* cff = findTable(tag("CFF "))) {
      FS_CFFData data;
      if (!data.read(s, cff->offset, cff->length))
        return fail(error, kFontFileError, latin("'CFF ' table read error"));
      cffData = std::move(data);
      cffRead = true;
    }
  }

  if (!readLayout(error, s)) return false;

  const FS_SfntTableEntry* t;
  if (!cmap.hasCharMap()) {
    if (!(t = findTable(tag("cmap")))) return fail(error, kFontFileError, latin("'cmap' table not found"));
    if (!cmap.read(s, t->offset, t->length, owner, error)) return false;
  }

  if (kernPairCount == -1 && !readKern(error, s)) return false;
  readVertOrigins(s);

  if ((t = findTable(tag("maxp")))) {
    sfnt_io::readUpTo(s, t->offset, t->length < 32 ? t->length : 32, buf);
    if (buf.size() < 4) return fail(error, kFontReadError, latin("'maxp' table read error"));
    maxpVersion = be32(&buf[0]);
    if (maxpVersion == 0x00010000u && buf.size() < 32) return fail(error, kFontReadError, latin("'maxp' table read error"));
    numGlyphs = buf.size() >= 6 ? be16(&buf[4]) : 0;
  }
  findUsableGlyphs(s);

  if (numberOfHMetrics != 0 && numberOfHMetrics != 0xFFFFFFFFu) {
    if (!(t = findTable(tag("hmtx")))) return fail(error, kFontFileError, latin("'hmtx' table not found"));
    const size_t n = size_t(numberOfHMetrics) * 4;
    // In place when the file is mapped, else one read of the metrics.
    if (!sfnt_io::readAt(s, t->offset, n, hMetrics, hMetricsKeep))
      return fail(error, kFontReadError, latin("'hmtx' table metric read error"));
    hMetricCount = numberOfHMetrics;
  }

  // A 'mort' table serves vertical forms only where the GSUB has none: such a font has its GSUB
  // parsed now.
  if (mortPairCount == -1 && findTable(tag("mort"))) {
    layoutRead_ = true;
    parseLayout();
    if ((!gsub_ || !gsub_->features.firstVertFeature) && !readMort(error, s)) return false;
  }

  layoutRead_ = true;
  tablesLoaded = true;
  return true;
}

bool FS_SfntFace::readLayout(QXError& error, std::istream& s) {
  // GDEF is parsed from a buffer that each thread keeps; the GSUB and GPOS bytes are kept
  // for their first use (parseLayout), so the face never opens its file again for them.
  thread_local std::vector<uint8_t> buf;
  const FS_SfntTableEntry* t;
  if ((t = findTable(tag("GDEF")))) {
    if (!sfnt_io::readAt(s, t->offset, t->length, buf)) return fail(error, kFontReadError, latin("'GDEF' table read error"));
    if (buf.size() >= 6) {
      bool bad = false;
      glyphDef.glyphClassDef.reset(readClassDef(buf.data(), buf.size(), be16(&buf[4]), &bad));
      if (bad) return fail(error, kFontFileError, latin("'GDEF' glyph ClassDef error"));
    }
    if (buf.size() >= 12) {
      bool bad = false;
      glyphDef.markAttachClassDef.reset(readClassDef(buf.data(), buf.size(), be16(&buf[10]), &bad));
      if (bad) {
        fail(error, kFontFileError, latin("'GDEF' markAttach ClassDef error"));
        glyphDef.markAttachClassDef.reset();
      }
    }
  }
  if (layoutRead_) return true;
  for (const bool isGsub : {false, true}) {
    if (!(t = findTable(isGsub ? tag("GSUB") : tag("GPOS")))) continue;
    std::vector<uint8_t>& bytes = isGsub ? gsubBytes_ : gposBytes_;
    if (!sfnt_io::readAt(s, t->offset, t->length, bytes))
      return fail(error, kFontReadError, latin(isGsub ? "'GSUB' table read error" : "'GPOS' table read error"));
  }
  return true;
}

void FS_SfntFace::parseLayout() const {
  if (layoutParsed_.load(std::memory_order_acquire)) return;
  QXCommonNS::QXMutex guard(lock);
  if (layoutParsed_.load(std::memory_order_relaxed) || !layoutRead_) return;
  for (const bool isGsub : {false, true}) {
    std::vector<uint8_t>& bytes = isGsub ? gsubBytes_ : gposBytes_;
    if (bytes.empty()) continue;
    auto layout = std::make_unique<TTI_LayoutTable>();
    // A table whose lists do not fit is treated as absent.
    if (readLayoutTable(*layout, bytes.data(), bytes.size(), isGsub, isGsub ? GSUB_createSubTable : GPOS_createSubTable))
      (isGsub ? gsub_ : gpos_) = std::move(layout);
    std::vector<uint8_t>().swap(bytes);
  }
  layoutParsed_.store(true, std::memory_order_release);
}

void FS_SfntFace::findUsableGlyphs(std::istream& s) {
  locaPlaces = nullptr;
  locaKeep.reset();
  glyfPlaces = nullptr;
  glyfKeep.reset();
  verdicts_.store(nullptr, std::memory_order_relaxed);
  verdictWords_.reset();
  glyfStream_.reset();
  glyfStreamTried_ = false;
  // A face without maxp is not held to a count.
  uint32_t count = findTable(tag("maxp")) ? numGlyphs : 0x10000;
  if (cffRead && cffData.charStringCount < count) count = cffData.charStringCount;
  usableGlyphCount = count;
  const FS_SfntTableEntry* glyf = findTable(tag("glyf"));
  const FS_SfntTableEntry* loca = findTable(tag("loca"));
  if (!glyf || !loca || indexToLocFormat > 1 || cffRead) return;
  const size_t entry = indexToLocFormat == 1 ? 4 : 2;
  const size_t places = std::min<size_t>(loca->length / entry, size_t(count) + 1);
  // The subset takes loca and glyf whole: a file cut short of either embeds no glyph, an
  // empty one (a space) included.
  if (places < 2 || !sfnt_io::holds(s, loca->offset, loca->length) || !sfnt_io::holds(s, glyf->offset, glyf->length) ||
      !sfnt_io::readAt(s, loca->offset, places * entry, locaPlaces, locaKeep)) {
    locaPlaces = nullptr;
    usableGlyphCount = 0;
    return;
  }
  // Glyphs past the last place loca gives have none.
  if (places - 1 < usableGlyphCount) usableGlyphCount = uint32_t(places - 1);
  longLocaPlaces = entry == 4;
  glyfLength = glyf->length;
  glyfOffset = glyf->offset;
  // Only in place: a copy of glyf would cost a large face its outlines' size.
  if (sfnt_io::inPlace(s) && !sfnt_io::readAt(s, glyf->offset, glyf->length, glyfPlaces, glyfKeep)) glyfPlaces = nullptr;
}

bool FS_SfntFace::readGlyf(uint64_t at, size_t n, uint8_t* out) const {
  if (at > glyfLength || n > glyfLength - at) return false;
  if (glyfPlaces) {
    std::memcpy(out, glyfPlaces + at, n);
    return true;
  }
  // The bytes the subset will read: the face's file, opened once and kept for the glyphs to come.
  QXCommonNS::QXMutex guard(lock);
  if (!glyfStreamTried_) {
    glyfStreamTried_ = true;
    glyfStream_.reset(owner ? owner->openSfntFile() : nullptr);
    if (glyfStream_ && !directoryIsIn(*glyfStream_)) glyfStream_.reset();
  }
  thread_local std::vector<uint8_t> buf;
  if (!glyfStream_ || !sfnt_io::readAt(*glyfStream_, glyfOffset + at, n, buf)) return false;
  std::memcpy(out, buf.data(), n);
  return true;
}

bool FS_SfntFace::glyphCanBeHad(uint16_t glyph) const {
  std::atomic<uint32_t>* words = verdicts_.load(std::memory_order_acquire);
  if (!words) {
    QXCommonNS::QXMutex guard(lock);
    words = verdicts_.load(std::memory_order_relaxed);
    if (!words) {
      verdictWords_.reset(new std::atomic<uint32_t>[(size_t(usableGlyphCount) + 15) / 16]());
      words = verdictWords_.get();
      verdicts_.store(words, std::memory_order_release);
    }
  }
  std::atomic<uint32_t>& word = words[glyph / 16];
  const unsigned shift = 2 * (glyph % 16);
  const uint32_t known = (word.load(std::memory_order_relaxed) >> shift) & 3;
  if (known) return known == 1;
  bool usable = hasOutlinePlace(glyph);
  const uint64_t start = locaPlace(glyph), end = locaPlace(glyph + 1u);
  uint8_t head = 0;
  if (usable && end - start >= 10)  // not empty: a simple outline, or a composite whose parts must be had
    usable = readGlyf(start, 1, &head) && (!(head & 0x80) || componentsUsable(glyph));
  word.fetch_or(uint32_t(usable ? 1 : 2) << shift, std::memory_order_relaxed);
  return usable;
}

bool FS_SfntFace::componentsUsable(uint16_t glyph) const {
  // Depth first through the components; a legitimate composite has a handful of parts a level
  // or two deep, so a glyph whose tree needs more visits than this is refused as well.
  constexpr int kMaxVisits = 1024;
  struct Level {
    uint16_t glyph;
    uint64_t at, end;  // the next component record, the glyph's end
  };
  Level path[kFS_MaxComponentDepth + 1];
  int depth = 0, visits = 0;
  path[0] = {glyph, locaPlace(glyph) + 10, locaPlace(glyph + 1u)};
  for (;;) {
    Level& level = path[depth];
    if (level.at == 0) {  // the last component was read
      if (depth == 0) return true;
      --depth;
      continue;
    }
    // Each record lies whole inside its glyph, one that says another follows too, as FreeType
    // reads them: a record cut short is an outline that cannot be drawn.
    const uint64_t left = level.end - level.at;
    uint8_t record[kFS_MaxComponentRecord];
    if (left < 4 || !readGlyf(level.at, std::min<uint64_t>(left, sizeof record), record)) return false;
    const FS_ComponentRecord r = FS_ReadComponent(record);
    if (left < r.size) return false;
    level.at = r.more ? level.at + r.size : 0;
    if (++visits > kMaxVisits || !FS_ComponentDepthFits(depth + 1)) return false;
    if (r.glyph >= usableGlyphCount || !hasOutlinePlace(r.glyph)) return false;
    for (int i = 0; i <= depth; ++i)
      if (path[i].glyph == r.glyph) return false;
    const uint64_t start = locaPlace(r.glyph), end = locaPlace(r.glyph + 1u);
    if (end - start < 10) continue;  // empty
    uint8_t head = 0;
    if (!readGlyf(start, 1, &head)) return false;
    if (!(head & 0x80)) continue;  // a simple outline
    path[++depth] = {r.glyph, start + 10, end};
  }
}

void FS_SfntFace::readVertOrigins(std::istream& s) {
  // A table whose entries do not fit is treated as absent.
  hasVertOrigins = false;
  vertOrigins.clear();
  const FS_SfntTableEntry* t = findTable(tag("VORG"));
  std::vector<uint8_t> buf;
  if (!t || t->length < 8 || !sfnt_io::readAt(s, t->offset, 8, buf) || be16(&buf[0]) != 1) return;
  const size_t count = be16(&buf[6]);
  if (8 + count * 4 > t->length || (count && !sfnt_io::readAt(s, uint64_t(t->offset) + 8, count * 4, vertOrigins))) {
    vertOrigins.clear();
    return;
  }
  defaultVertOrigin = static_cast<int16_t>(be16(&buf[4]));
  hasVertOrigins = true;
}

bool FS_SfntFace::readKern(QXError& error, std::istream& s) {
  kernPairCount = 0;
  const FS_SfntTableEntry* t = findTable(tag("kern"));
  if (!t) return true;
  std::vector<uint8_t> buf;
  if (!sfnt_io::readAt(s, t->offset, 4, buf)) return fail(error, kFontReadError, latin("'kern' table read error"));
  const uint16_t nTables = be16(&buf[2]);
  uint64_t at = uint64_t(t->offset) + 4;
  const uint64_t end = uint64_t(t->offset) + t->length;
  for (int i = 0; i < nTables; ++i) {
    if (!sfnt_io::readAt(s, at, 6, buf)) return fail(error, kFontReadError, withNumber("'kern' subtable %ld read error", i));
    const uint16_t length = be16(&buf[2]);
    kernCoverage = be16(&buf[4]);
    if ((kernCoverage >> 8) != 0) {
      // A zero length would never move on.
      if (length < 6) break;
      at += length;
      continue;
    }
    if (!sfnt_io::readAt(s, at + 6, 8, buf)) return fail(error, kFontReadError, withNumber("'kern' format0 %ld read error", i));
    const uint16_t nPairs = be16(&buf[0]);
    kernPairCount = nPairs;
    if (nPairs == 0) return true;
    if (static_cast<uint16_t>(nPairs * 6u) != static_cast<uint16_t>(length - 14u)) {
      kernPairCount = 0;
      return fail(error, kFontFileError, withNumber("'kern' invalid pairs size", i));
    }
    // The pairs must also lie inside the kern table.
    if (at + 14 + uint64_t(nPairs) * 6 > end || !sfnt_io::readAt(s, at + 14, size_t(nPairs) * 6, kernPairs)) {
      kernPairCount = 0;
      return fail(error, kFontReadError, withNumber("'kern' pairs %ld read error", i));
    }
    return true;
  }
  return true;
}

bool FS_SfntFace::readMort(QXError& error, std::istream& s) {
  const FS_SfntTableEntry* t = findTable(tag("mort"));
  std::vector<uint8_t> m;
  if (!sfnt_io::readAt(s, t->offset, t->length, m)) return fail(error, kFontReadError, latin("'mort' table read error"));
  const size_t size = m.size();
  if (size < 8) return true;
  const uint32_t nChains = be32(&m[4]);
  size_t chain = 8;
  for (uint32_t c = 0; c < nChains; ++c) {
    if (chain + 12 > size) break;
    const uint32_t chainLength = be32(&m[chain + 4]);
    const uint16_t nFeatures = be16(&m[chain + 8]);
    const size_t sub = chain + 12 + 12 * size_t(nFeatures);
    if (sub + 14 > size) break;
    const uint16_t coverage = be16(&m[sub + 2]);
    if ((coverage & 0x8000) && (coverage & 7) == 4) {
      if (be16(&m[sub + 8]) == 6) {
        // The pairs claimed must lie inside the table.
        size_t n = be16(&m[sub + 12]);
        const size_t room = sub + 20 <= size ? (size - sub - 20) / 4 : 0;
        if (n > room) n = room;
        mortPairs.resize(n);
        for (size_t i = 0; i < n; ++i) {
          mortPairs[i].glyph = be16(&m[sub + 20 + 4 * i]);
          mortPairs[i].substitute = be16(&m[sub + 22 + 4 * i]);
        }
        mortPairCount = static_cast<int32_t>(n);
      }
      return true;
    }
    if (chainLength == 0) break;
    chain += chainLength;
  }
  return true;
}

}  // namespace QXFontService_NS
