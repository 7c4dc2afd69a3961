#include "tt_subset.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <memory>

#include "sfnt_face.h"
#include "truetype_font.h"
#include "sfnt_bytes.h"

namespace QXFontService_NS {

namespace {

using sfnt_bytes::tag;

constexpr uint32_t kGlyf = tag("glyf");
constexpr uint32_t kLoca = tag("loca");
constexpr uint32_t kCFF = tag("CFF ");
constexpr uint32_t kMaxp = tag("maxp");
constexpr uint32_t kHmtx = tag("hmtx");
constexpr uint32_t kGdir = tag("gdir");
constexpr uint32_t kPost = tag("post");

using sfnt_bytes::be32;
using sfnt_bytes::be16;
const unsigned char* bytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}
void put32(std::string& out, uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}
uint64_t align4(uint64_t v) { return (v + 3) & ~uint64_t(3); }
void pad4(std::string& out) {
  while (out.size() % 4) out.push_back('\0');
}

uint64_t streamSize(std::istream& s) {
  s.clear();
  s.seekg(0, std::ios::end);
  const std::streamoff end = s.tellg();
  s.clear();
  return end < 0 ? 0 : static_cast<uint64_t>(end);
}

// Exactly n bytes at an absolute offset.
bool readExact(std::istream& s, uint64_t offset, size_t n, std::string& out) {
  out.resize(n);
  if (n == 0) return true;
  s.clear();
  s.seekg(static_cast<std::streamoff>(offset));
  if (!s) {
    s.clear();
    return false;
  }
  s.read(out.data(), static_cast<std::streamsize>(n));
  const bool ok = static_cast<size_t>(s.gcount()) == n;
  s.clear();
  return ok;
}

// The 12-byte offset table for numTables tables.
void offsetTable(std::string& out, uint32_t version, uint32_t numTables) {
  uint32_t p = 1, log = 0;
  while (p * 2 <= numTables) {
    p *= 2;
    ++log;
  }
  if (numTables == 0) p = 0;
  put32(out, version);
  put16(out, numTables);
  put16(out, 16 * p);
  put16(out, log);
  put16(out, 16 * numTables - 16 * p);
}

void dirEntry(std::string& out, const FS_SfntDirEntry& e, uint32_t offset) {
  put32(out, e.tag);
  put32(out, e.checksum);
  put32(out, offset);
  put32(out, e.length);
}

// The caller's stream, or the owner's file opened for the request.
class SubsetSource {
public:
  SubsetSource(const FS_SfntFace& face, std::istream* given) : in(given) {
    if (!in && face.owner) {
      own.reset(face.owner->openSfntFile());
      in = own.get();
    }
  }
  std::istream* in;

private:
  std::unique_ptr<std::istream> own;
};

// Opens the face's source and picks the tables of an output from it, then hands both to make;
// false when the face may not be embedded, there is no source or the tables cannot be picked.
template <class Make>
bool withTables(const FS_SfntFace& face, std::istream* given, const uint32_t* tables, Make make) {
  if (!face.mayEmbedOutlines()) return false;
  SubsetSource in(face, given);
  if (!in.in) return false;
  FS_SfntDirectory directory(face);
  FS_SfntOutputDirectory dir;
  if (!directory.selectTables(*in.in, tables, dir)) return false;
  return make(directory, *in.in, dir);
}

const std::string kEmpty;

}  // namespace

const uint32_t kFS_EmbedTables[] = {tag("OS/2"), tag("cvt "), tag("fpgm"), tag("head"), tag("hhea"),
                                     tag("hmtx"), tag("maxp"), tag("post"), tag("prep"), 0};
const uint32_t kFS_EmbedTablesWithCmap[] = {tag("OS/2"), tag("cmap"), tag("cvt "), tag("fpgm"),
                                            tag("head"), tag("hhea"), tag("hmtx"), tag("maxp"),
                                            tag("post"), tag("prep"), 0};
const uint32_t kFS_GlyphDirectoryTables[] = {tag("cvt "), tag("fpgm"), tag("head"), tag("hhea"),
                                             tag("hmtx"), tag("maxp"), tag("prep"), 0};

FS_SfntDirectory::FS_SfntDirectory(const FS_SfntFace& face) : face_(face) {
  version_ = face.sfntVersion;
  const std::vector<uint8_t>& raw = face.rawDirectory;
  for (size_t i = 0; i + 16 <= raw.size(); i += 16) {
    FS_SfntDirEntry e;
    e.tag = be32(&raw[i]);
    e.checksum = be32(&raw[i + 4]);
    // The face's map holds the offsets made absolute.
    const FS_SfntTableEntry* t = face.findTable(e.tag);
    if (!t) continue;
    e.offset = t->offset;
    e.length = t->length;
    source_.emplace(e.tag, e);
  }
}

bool FS_SfntDirectory::selectTables(std::istream& source, const uint32_t* tables, FS_SfntOutputDirectory& out) {
  out.clear();
  const bool hasTT = source_.count(kLoca) && source_.count(kGlyf);
  if (!hasTT && !source_.count(kCFF)) return false;
  streamSize_ = streamSize(source);
  auto add = [&](uint32_t t) {
    auto it = source_.find(t);
    if (it != source_.end()) out.emplace(t, it->second);
  };
  if (tables) {
    for (const uint32_t* p = tables; *p; ++p) add(*p);
    add(kLoca);
    add(kGlyf);
    add(kCFF);
  } else {
    out = source_;
  }
  // A table cut short by the file's end would give a damaged program.
  for (const auto& [t, e] : out) {
    if (uint64_t(e.offset) + e.length > streamSize_) return false;
  }

  numGlyphs_ = 0;
  if (auto m = source_.find(kMaxp); m != source_.end()) {
    std::string b;
    if (m->second.length < 6 || uint64_t(m->second.offset) + 6 > streamSize_ ||
        !readExact(source, m->second.offset, 6, b))
      return false;
    numGlyphs_ = be16(bytesOf(b) + 4);
  } else if (hasTT) {
    return false;
  }
  // The long metrics and the left side bearings of the rest must be there.
  if (out.count(kHmtx)) {
    const uint64_t longs = face_.numberOfHMetrics;
    if (longs == 0 || longs > 0xFFFF) return false;
    const uint64_t need = 4 * longs + (numGlyphs_ > longs ? 2 * (numGlyphs_ - longs) : 0);
    if (out[kHmtx].length < need) return false;
  }

  hasGlyf_ = false;
  if (hasTT) {
    if (face_.indexToLocFormat > 1) return false;
    longLoca_ = face_.indexToLocFormat == 1;
    const FS_SfntDirEntry& loca = source_[kLoca];
    if (uint64_t(loca.offset) + loca.length > streamSize_) return false;
    if (!readExact(source, loca.offset, loca.length, loca_)) return false;
    if (loca_.size() / (longLoca_ ? 4 : 2) < size_t(numGlyphs_) + 1) return false;
    glyf_ = source_[kGlyf];
    if (uint64_t(glyf_.offset) + glyf_.length > streamSize_) return false;
    hasGlyf_ = true;
  }
  return true;
}

uint32_t FS_SfntDirectory::getGlyphOffset(uint32_t glyph) const {
  const unsigned char* p = bytesOf(loca_);
  if (longLoca_) {
    if (uint64_t(glyph) * 4 + 4 <= loca_.size()) return be32(p + size_t(glyph) * 4);
  } else if (uint64_t(glyph) * 2 + 2 <= loca_.size()) {
    return 2u * be16(p + size_t(glyph) * 2);
  }
  return glyf_.length;
}

bool FS_SfntDirectory::glyphData(uint32_t glyph, std::istream& source, std::string*& bytes) {
  bytes = const_cast<std::string*>(&kEmpty);
  const uint32_t start = getGlyphOffset(glyph), end = getGlyphOffset(glyph + 1);
  if (end == 0 || end <= start) return true;
  // Glyph data outside glyf, or shorter than a glyph header, is damage.
  if (end > glyf_.length || end - start < 10) return false;
  auto it = glyphCache_.find(glyph);
  if (it == glyphCache_.end()) {
    std::string b;
    if (!readExact(source, uint64_t(glyf_.offset) + start, end - start, b)) return false;
    it = glyphCache_.emplace(glyph, std::move(b)).first;
  }
  bytes = &it->second;
  return true;
}

bool FS_SfntDirectory::addGlyph(std::vector<uint16_t>& list, uint16_t glyph, std::istream& source) {
  if (inList_.size() != numGlyphs_) {
    inList_.assign(numGlyphs_, 0);
    onPath_.assign(numGlyphs_, 0);
  }
  return addGlyph(list, glyph, source, 0);
}

bool FS_SfntDirectory::addGlyph(std::vector<uint16_t>& list, uint16_t glyph, std::istream& source, int depth) {
  if (glyph == 0xFFFF) return true;
  // A requested id past the font has nothing to keep; a component there is damage.
  if (glyph >= numGlyphs_) return depth == 0;
  if (onPath_[glyph]) return false;
  if (inList_[glyph]) return true;
  if (!FS_ComponentDepthFits(depth)) return false;
  inList_[glyph] = 1;
  list.push_back(glyph);
  std::string* data = nullptr;
  if (!glyphData(glyph, source, data)) return false;
  if (data->size() <= 10 || static_cast<int16_t>(be16(bytesOf(*data))) >= 0) return true;

  std::vector<uint16_t> components;
  const unsigned char* p = bytesOf(*data);
  size_t pos = 10;
  while (data->size() - pos > 3) {
    const FS_ComponentRecord r = FS_ReadComponent(p + pos);
    components.push_back(r.glyph);
    if (!r.more || data->size() - pos < r.size) break;
    pos += r.size;
  }
  onPath_[glyph] = 1;
  for (uint16_t c : components) {
    if (!addGlyph(list, c, source, depth + 1)) return false;
  }
  onPath_[glyph] = 0;
  return true;
}

bool FS_SfntDirectory::glyphList(std::istream& source, const std::vector<uint16_t>& glyphs, bool keepAll,
                                 std::vector<uint16_t>& list) {
  list.clear();
  inList_.assign(numGlyphs_, 0);
  onPath_.assign(numGlyphs_, 0);
  if (keepAll) {
    for (uint32_t g = 0; g < numGlyphs_; ++g) {
      std::string* data = nullptr;
      if (!glyphData(g, source, data)) return false;
      list.push_back(static_cast<uint16_t>(g));
    }
    return true;
  }
  // Glyph 0 goes with every subset, though no text asked for it: when its outline cannot be had
  // (read past glyf, a component past the count, naming itself or a ring) it goes out empty,
  // without what it alone brought in. A glyph the text asked for fails the subset.
  if (!addGlyph(list, 0, source, 0)) {
    for (uint16_t g : list) inList_[g] = onPath_[g] = 0;
    list.assign(1, 0);
    inList_[0] = kKeptEmpty;
  }
  for (uint16_t g : glyphs) {
    if (!addGlyph(list, g, source, 0)) return false;
  }
  std::sort(list.begin(), list.end());
  return true;
}

bool FS_SfntDirectory::buildSubset(std::istream& source, const std::vector<uint16_t>& glyphs, QXMemStream& out,
                                   FS_SfntOutputDirectory& dir, bool keepAll) {
  if (!hasGlyf_) return false;
  // A font that may not be subset goes out with all of its glyphs.
  if (keepAll) return writeFont(source, out, nullptr, nullptr, nullptr, dir);
  std::vector<uint16_t> list;
  if (!glyphList(source, glyphs, false, list)) return false;

  const size_t entry = longLoca_ ? 4 : 2;
  const size_t n = loca_.size() / entry;
  std::string locaBytes, glyfBytes;
  locaBytes.reserve(loca_.size());
  uint64_t running = 0;
  size_t next = 0;
  for (size_t i = 0; i < n; ++i) {
    if (longLoca_) {
      if (running > 0xFFFFFFFFu) return false;
      put32(locaBytes, static_cast<uint32_t>(running));
    } else {
      if (running / 2 > 0xFFFF) return false;
      put16(locaBytes, static_cast<uint32_t>(running / 2));
    }
    if (next < list.size() && list[next] == i) {
      ++next;
      if (inList_[i] == kKeptEmpty) continue;
      std::string* data = nullptr;
      if (!glyphData(static_cast<uint32_t>(i), source, data)) return false;
      glyfBytes += *data;
      running += data->size();
    }
  }
  // The directory keeps the source's loca length.
  locaBytes.resize(loca_.size(), '\0');
  // Glyph names are of no use to a subset and can outweigh its outlines.
  if (auto post = dir.find(kPost); post != dir.end() && post->second.length > 32) {
    if (!readExact(source, post->second.offset, 32, post_)) return false;
    post_.replace(0, 4, std::string("\x00\x03\x00\x00", 4));
    QXMemStream sum;
    sum.write(post_.data(), 32);
    post->second.length = 32;
    post->second.checksum = sum.calcOTFTableChecksum();
    replacePost_ = true;
  }
  // The metrics of glyphs left out are zeroed: the numbering stays, and runs of zeros compress
  // to almost nothing where a large face would otherwise carry all of its metrics.
  auto hmtx = dir.find(kHmtx);
  auto hhea = dir.find(tag("hhea"));
  if (hmtx != dir.end() && hhea != dir.end() && hhea->second.length >= 36) {
    std::string h;
    if (!readExact(source, hhea->second.offset, 36, h)) return false;
    const size_t metrics = be16(reinterpret_cast<const unsigned char*>(h.data()) + 34);
    if (!readExact(source, hmtx->second.offset, hmtx->second.length, hmtx_)) return false;
    size_t k = 0;
    for (size_t g = 0; g < size_t(numGlyphs_); ++g) {
      while (k < list.size() && list[k] < g) ++k;
      if (k < list.size() && list[k] == g) continue;
      const size_t at = g < metrics ? g * 4 : metrics * 4 + (g - metrics) * 2;
      const size_t width = g < metrics ? 4 : 2;
      if (at + width > hmtx_.size()) break;
      std::memset(hmtx_.data() + at, 0, width);
    }
    QXMemStream sum;
    sum.write(hmtx_.data(), static_cast<std::streamsize>(hmtx_.size()));
    hmtx->second.checksum = sum.calcOTFTableChecksum();
    replaceHmtx_ = true;
  }
  QXMemStream newGlyf, newLoca;
  newGlyf.write(glyfBytes.data(), static_cast<std::streamsize>(glyfBytes.size()));
  newLoca.write(locaBytes.data(), static_cast<std::streamsize>(locaBytes.size()));
  return writeFont(source, out, &newGlyf, &newLoca, nullptr, dir);
}

bool FS_SfntDirectory::writeFont(std::istream& source, QXMemStream& out, QXMemStream* glyf, QXMemStream* loca,
                                 QXMemStream* cff, FS_SfntOutputDirectory& dir) {
  std::string newGlyf, newLoca, newCFF;
  if (glyf && dir.count(kGlyf)) {
    glyf->appendToString(newGlyf);
    dir[kGlyf].length = static_cast<uint32_t>(newGlyf.size());
    dir[kGlyf].checksum = glyf->calcOTFTableChecksum();
  }
  if (loca && dir.count(kLoca)) {
    loca->appendToString(newLoca);
    if (newLoca.size() != dir[kLoca].length) return false;
    dir[kLoca].checksum = loca->calcOTFTableChecksum();
  }
  if (cff && dir.count(kCFF)) {
    cff->appendToString(newCFF);
    if (newCFF.size() > 0xFFFFFFFFu) return false;
    dir[kCFF].length = static_cast<uint32_t>(newCFF.size());
    dir[kCFF].checksum = cff->calcOTFTableChecksum();
  }

  std::string buf;
  const uint32_t numTables = static_cast<uint32_t>(dir.size());
  offsetTable(buf, version_, numTables);
  uint64_t running = 12 + 16 * uint64_t(numTables);
  uint64_t total = running;
  for (const auto& [t, e] : dir) {
    const uint64_t offset = align4(running);
    if (offset + e.length > 0xFFFFFFFFu) return false;
    dirEntry(buf, e, static_cast<uint32_t>(offset));
    running = offset + e.length;
    total += e.length;
  }
  buf.reserve(static_cast<size_t>(total + 4 * numTables));
  std::string bytes;
  for (const auto& [t, e] : dir) {
    pad4(buf);
    if (glyf && t == kGlyf) {
      buf += newGlyf;
    } else if (loca && t == kLoca) {
      buf += newLoca;
    } else if (cff && t == kCFF) {
      buf += newCFF;
    } else if (replacePost_ && t == kPost) {
      buf += post_;
    } else if (replaceHmtx_ && t == kHmtx) {
      buf += hmtx_;
    } else {
      if (!readExact(source, e.offset, e.length, bytes)) return false;
      buf += bytes;
    }
  }
  if (buf.size() != running) return false;
  out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
  return static_cast<bool>(out);
}

bool FS_SfntDirectory::buildGlyphDirectoryFont(std::istream& source, const std::vector<uint16_t>& glyphs,
                                               QXMemStream& out, FS_TTGlyphMap& map, FS_SfntOutputDirectory& dir,
                                               bool keepAll) {
  if (!hasGlyf_) return false;
  std::vector<uint16_t> list;
  if (!glyphList(source, glyphs, keepAll, list)) return false;

  std::vector<const FS_SfntDirEntry*> kept;
  for (const auto& [t, e] : dir) {
    for (const uint32_t* p = kFS_GlyphDirectoryTables; *p; ++p) {
      if (*p == t) kept.push_back(&e);
    }
  }
  const uint32_t numTables = static_cast<uint32_t>(kept.size() + 1);
  std::string buf;
  offsetTable(buf, version_, numTables);
  uint64_t running = 12 + 16 * uint64_t(numTables);
  bool gdir = false;
  const FS_SfntDirEntry gdirEntry{kGdir, 0, 0, 0};
  for (const FS_SfntDirEntry* e : kept) {
    if (!gdir && e->tag > kGdir) {
      dirEntry(buf, gdirEntry, 0);
      gdir = true;
    }
    if (running + e->length > 0xFFFFFFFFu) return false;
    dirEntry(buf, *e, static_cast<uint32_t>(running));
    running = align4(running + e->length);
  }
  if (!gdir) dirEntry(buf, gdirEntry, 0);
  std::string bytes;
  for (const FS_SfntDirEntry* e : kept) {
    if (!readExact(source, e->offset, e->length, bytes)) return false;
    buf += bytes;
    pad4(buf);
  }
  // Every glyph is read before anything goes out.
  std::vector<std::pair<uint16_t, std::string*>> outlines;
  for (uint16_t g : list) {
    if (!keepAll && inList_[g] == kKeptEmpty) continue;
    std::string* data = nullptr;
    if (!glyphData(g, source, data)) return false;
    if (!data->empty()) outlines.emplace_back(g, data);
  }
  out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
  for (const auto& [g, data] : outlines) {
    map.getGlyphStream(g).write(data->data(), static_cast<std::streamsize>(data->size()));
  }
  return static_cast<bool>(out);
}

// --- the face's entry points ---

bool FS_SfntFace::mayEmbedOutlines() const { return sfnt_answers::embedStatus(*this) == FS_EMBED_ALLOWED; }

bool FS_SfntFace::writeSubset(const std::vector<uint16_t>& glyphs, QXMemStream& out, const uint32_t* tables,
                              std::istream* source) const {
  return withTables(*this, source, tables,
                    [&](FS_SfntDirectory& directory, std::istream& in, FS_SfntOutputDirectory& dir) {
                      return directory.buildSubset(in, glyphs, out, dir, forbidsSubsetting());
                    });
}

bool FS_SfntFace::writeTables(QXMemStream& out, const uint32_t* tables, QXMemStream* cff,
                              std::istream* source) const {
  return withTables(*this, source, tables,
                    [&](FS_SfntDirectory& directory, std::istream& in, FS_SfntOutputDirectory& dir) {
                      return directory.writeFont(in, out, nullptr, nullptr, cff, dir);
                    });
}

bool FS_SfntFace::writeFace(QXMemStream& out, std::istream* source) const {
  return writeTables(out, nullptr, nullptr, source);
}

bool FS_SfntFace::writeGlyphDirectoryFont(const std::vector<uint16_t>& glyphs, QXMemStream& out,
                                          FS_TTGlyphMap& map, std::istream* source) const {
  return withTables(*this, source, kFS_GlyphDirectoryTables,
                    [&](FS_SfntDirectory& directory, std::istream& in, FS_SfntOutputDirectory& dir) {
                      return directory.buildGlyphDirectoryFont(in, glyphs, out, map, dir, forbidsSubsetting());
                    });
}

}  // namespace QXFontService_NS
