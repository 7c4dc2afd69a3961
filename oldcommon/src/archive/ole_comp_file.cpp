// OLE compound files, read only. Every count read from the file is bounded by the file's size,
// every chain (DIFAT, FAT, mini FAT, directory, mini stream, each stream) and the directory's
// sibling tree are walked with a record of what was visited, so a damaged file ends a walk with a
// failure instead of a loop or a read outside the tables.
#include "oldcommon/olecompfile.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fpbase/atomic_file.h"

namespace QelCommon {

namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Both markers are negative, so a plain test for zero or above tells a real sector number from the
// end of a chain.
constexpr int32_t kEndOfChain = -2, kFatSect = -3;

UnicodeString upper(UnicodeString s) { return s.toUpper(); }

OleDirPath path1(const char* a) {
  OleDirPath p;
  p.count = 1;
  p.names[0] = a;
  return p;
}

OleDirPath path2(const char* a, const char* b) {
  OleDirPath p;
  p.count = 2;
  p.names[0] = a;
  p.names[1] = b;
  return p;
}

}  // namespace

// Decodes one directory entry; the pointer must reach at least 124 bytes, as the size field ends
// there. Only a name length above 64 makes it fail, and that failure makes the whole open fail.
bool OleDirInfo::parse(const unsigned char* e, bool little) {
  auto u16 = [&](int o) -> uint32_t { return little ? e[o] | (e[o + 1] << 8) : (e[o] << 8) | e[o + 1]; };
  auto u32 = [&](int o) -> int32_t {
    const uint32_t lo = u16(o), hi = u16(o + 2);
    return static_cast<int32_t>(little ? (lo | (hi << 16)) : ((lo << 16) | hi));
  };
  const uint32_t nameBytes = u16(64);
  if (nameBytes > 64) return false;
  m_name.remove();
  // The length counts bytes, two to a character, and zero units are dropped. A length of 10 gives
  // five units, so four letters and a terminator leave a name of four letters.
  for (uint32_t i = 0; i < nameBytes / 2; ++i) {
    const char16_t c = static_cast<char16_t>(u16(static_cast<int>(i * 2)));
    if (c != 0) m_name.append(c);
  }
  const uint8_t type = e[66];
  // An unknown type becomes OLE_NONE rather than an error, so the entry still takes its place in
  // the directory and the numbers of those after it do not shift.
  m_type = type >= 1 && type <= 5 ? static_cast<OleStorageType>(type) : OLE_NONE;
  m_colour = e[67];
  m_left = u32(68);
  m_right = u32(72);
  m_child = u32(76);
  const bool storage = m_type == OLE_STORAGE || m_type == OLE_ROOT;
  std::memset(m_classId, 0, sizeof m_classId);
  std::memset(m_created, 0, sizeof m_created);
  std::memset(m_modified, 0, sizeof m_modified);
  m_stateBits = 0;
  // Only storages and the root take these fields from the entry; the clearing above leaves zeros
  // for the other types.
  if (storage) {
    std::memcpy(m_classId, e + 80, 16);
    m_stateBits = static_cast<uint32_t>(u32(96));
    std::memcpy(m_created, e + 100, 8);
    std::memcpy(m_modified, e + 108, 8);
  }
  const bool data = m_type == OLE_STREAM || m_type == OLE_ROOT;
  // The root counts as data because its chain holds the mini stream. Other entries get a start of
  // -1, which no table lookup accepts.
  m_start = data ? u32(116) : -1;
  m_size = data ? u32(120) : 0;
  return true;
}

// Both names are put in upper case first, so "WORKBOOK" finds "Workbook". A null name matches
// nothing.
bool OleDirInfo::compareName(const char* name) const {
  if (!name) return false;
  return upper(UnicodeString::fromUTF8(name)) == upper(m_name);
}

OleCompFile::OleCompFile() = default;

// The I/O object is closed in either case but deleted only when the path overload created it. A
// caller's own object must therefore outlive this one.
OleCompFile::~OleCompFile() {
  if (m_io) {
    m_io->Close();
    if (m_ownsIo) delete m_io;
  }
}

uint16_t OleCompFile::u16(const unsigned char* p) const {
  return static_cast<uint16_t>(m_littleEndian ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1]);
}

uint32_t OleCompFile::u32(const unsigned char* p) const {
  return m_littleEndian ? p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)
                        : (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// An object opens once: m_io stays set even when parsing fails, so a second call on the same
// object returns false.
bool OleCompFile::OLEopen(const char* path) {
  if (!path || m_io) return false;
  m_io = new WYFileIOobj(path, "rb");
  m_ownsIo = true;
  return OLEopenSub();
}

bool OleCompFile::OLEopen(WYIOobj* io) {
  if (!io || m_io) return false;
  m_io = io;
  m_ownsIo = false;
  return OLEopenSub();
}

// The order matters: the header gives the sector size and the table positions, and the mini FAT
// and directory are chains that can be followed only once the FAT is loaded.
bool OleCompFile::OLEopenSub() {
  if (!m_io || !m_io->Open()) return false;
  return parseHeader() && buildFAT() && buildMiniFAT() && buildDirInfo();
}

bool OleCompFile::SeekIO(long offset, int whence) { return m_io && m_io->Seek(offset, whence); }

int OleCompFile::ReadIO(char* buffer, int count) { return m_io ? m_io->Read(buffer, count) : -1; }

int OleCompFile::ReadIO(unsigned char* buffer, int count) { return ReadIO(reinterpret_cast<char*>(buffer), count); }

bool OleCompFile::parseHeader() {
  const long start = m_io->Tell();
  unsigned char h[512];
  if (ReadIO(h, 512) != 512 || std::memcmp(h, kSignature, 8) != 0) return false;
  // The mark is compared byte by byte because u16 and u32 depend on the flag set here. Bytes FE FF
  // mean little-endian; anything else is read as big-endian.
  m_littleEndian = (h[28] | (h[29] << 8)) == 0xFFFE;
  char version[8];
  std::snprintf(version, sizeof version, "%.2x %.2x", h[26], h[27]);
  m_version = version;
  m_shift = u16(h + 30);
  m_miniShift = u16(h + 32);
  // Sectors of 512 or 4096 bytes and mini sectors of 64, as the format allows; anything else
  // would size buffers and tables from damaged fields.
  if ((m_shift != 9 && m_shift != 12) || m_miniShift != 6) return false;
  m_fatCount = static_cast<int32_t>(u32(h + 44));
  m_dirStart = static_cast<int32_t>(u32(h + 48));
  m_miniCutoff = static_cast<int32_t>(u32(h + 56));
  m_miniFatStart = static_cast<int32_t>(u32(h + 60));
  m_miniFatCount = static_cast<int32_t>(u32(h + 64));
  m_difatStart = static_cast<int32_t>(u32(h + 68));
  m_difatCount = static_cast<int32_t>(u32(h + 72));
  // The directory must have a real first sector, while the mini FAT and the DIFAT chain may be
  // absent, which the end-of-chain value says. Other negative starts are refused.
  if (m_dirStart < 0 || (m_miniFatStart < 0 && m_miniFatStart != kEndOfChain) ||
      (m_difatStart < 0 && m_difatStart != kEndOfChain)) {
    return false;
  }
  m_bytesPerBlock = 1 << m_shift;
  m_bytesPerMini = 1 << m_miniShift;
  m_minisPerBlock = 1 << (m_shift - m_miniShift);
  // Table entries take four bytes, so a sector of 512 bytes holds 128 of them and one of 4096
  // bytes holds 1024.
  m_longsPerBlock = m_bytesPerBlock / 4;
  // What the file can hold bounds every count.
  if (!m_io->Seek(0, 2)) return false;
  const long end = m_io->Tell();
  if (end < 0 || start < 0 || !m_io->Seek(start + 512, 0)) return false;
  m_fileSize = end - start;
  const int64_t sectors = m_fileSize / m_bytesPerBlock;
  // Each table sector takes up a sector of the file, so a count above what the file holds is
  // false. Refusing it here keeps the tables allocated later in proportion to the file.
  if (m_fatCount < 0 || m_fatCount > sectors || m_miniFatCount < 0 || m_miniFatCount > sectors) return false;
  // This one buffer serves all the sector reads, so whatever is needed from a sector must be taken
  // out before the next readBlock.
  m_block.assign(static_cast<size_t>(m_bytesPerBlock), 0);
  m_difat.clear();
  // The header has room for 109 FAT sector numbers: 76 + 4 * 109 is 512, its full length. Further
  // ones come from the DIFAT chain.
  for (int32_t i = 0; i < std::min(m_fatCount, 109); ++i) m_difat.push_back(static_cast<int32_t>(u32(h + 76 + 4 * i)));
  if (m_fatCount >= 110) {
    if (m_difatStart < 0) return false;
    std::vector<bool> seen(static_cast<size_t>(sectors) + 1, false);
    int32_t next = m_difatStart;
    while (static_cast<int32_t>(m_difat.size()) < m_fatCount) {
      if (next < 0 || next >= sectors || seen[static_cast<size_t>(next)]) return false;
      seen[static_cast<size_t>(next)] = true;
      if (!readBlock(next)) return false;
      // The last entry of a DIFAT sector is the link to the next one, so 127 of the 128 entries in
      // a 512-byte sector are FAT sector numbers.
      for (int32_t i = 0; i < m_longsPerBlock - 1 && static_cast<int32_t>(m_difat.size()) < m_fatCount; ++i) {
        m_difat.push_back(static_cast<int32_t>(u32(m_block.data() + 4 * i)));
      }
      next = static_cast<int32_t>(u32(m_block.data() + 4 * (m_longsPerBlock - 1)));
    }
  }
  return true;
}

// Loads a sector into m_block, replacing what was there. It fails unless the whole sector lies
// within the file size.
bool OleCompFile::readBlock(int32_t sector) {
  if (sector < 0) return false;
  // The header takes the place of one full sector, hence the added one: sector 0 starts at 512
  // with small sectors and at 4096 with large ones.
  const int64_t at = (int64_t(sector) + 1) * m_bytesPerBlock;
  if (at + m_bytesPerBlock > m_fileSize) return false;
  return SeekIO(static_cast<long>(at), 0) && ReadIO(m_block.data(), m_bytesPerBlock) == m_bytesPerBlock;
}

bool OleCompFile::buildFAT() {
  m_fat.assign(static_cast<size_t>(m_fatCount) * static_cast<size_t>(m_longsPerBlock), -1);
  for (size_t i = 0; i < m_difat.size(); ++i) {
    if (!readBlock(m_difat[i])) return false;
    for (int32_t j = 0; j < m_longsPerBlock; ++j) {
      // The position in the DIFAT decides the slot, so m_fat can be indexed directly by sector
      // number. With 128 entries a sector, the link of sector 300 is entry 44 of the third FAT
      // sector.
      m_fat[i * static_cast<size_t>(m_longsPerBlock) + static_cast<size_t>(j)] = static_cast<int32_t>(u32(m_block.data() + 4 * j));
    }
  }
  return true;
}

bool OleCompFile::buildMiniFAT() {
  m_miniFat.clear();
  if (m_miniFatCount == 0) return true;
  m_miniFat.assign(static_cast<size_t>(m_miniFatCount) * static_cast<size_t>(m_longsPerBlock), -1);
  std::vector<bool> seen(m_fat.size(), false);
  int32_t sector = m_miniFatStart;
  // The header's count ends this walk, not the end-of-chain marker; a chain shorter than the count
  // fails at the next pass, where the sector is negative.
  for (int32_t i = 0; i < m_miniFatCount; ++i) {
    if (sector < 0 || static_cast<size_t>(sector) >= m_fat.size() || seen[static_cast<size_t>(sector)]) return false;
    seen[static_cast<size_t>(sector)] = true;
    if (!readBlock(sector)) return false;
    for (int32_t j = 0; j < m_longsPerBlock; ++j) {
      m_miniFat[static_cast<size_t>(i) * static_cast<size_t>(m_longsPerBlock) + static_cast<size_t>(j)] =
          static_cast<int32_t>(u32(m_block.data() + 4 * j));
    }
    sector = m_fat[static_cast<size_t>(sector)];
  }
  return true;
}

// Reads the directory chain to its end marker. Any other way of leaving the chain, including a
// free or repeated sector, fails the open.
bool OleCompFile::buildDirInfo() {
  m_dir.clear();
  m_miniStart = -1;
  std::vector<bool> seen(m_fat.size(), false);
  const int32_t perBlock = m_bytesPerBlock / 128;
  for (int32_t sector = m_dirStart; sector != kEndOfChain;) {
    if (sector < 0 || static_cast<size_t>(sector) >= m_fat.size() || seen[static_cast<size_t>(sector)]) return false;
    seen[static_cast<size_t>(sector)] = true;
    if (!readBlock(sector)) return false;
    for (int32_t i = 0; i < perBlock; ++i) {
      OleDirInfo entry;
      if (!entry.parse(m_block.data() + 128 * i, m_littleEndian)) return false;
      // The number is the entry's index in m_dir, which is what the child and sibling fields refer
      // to. Unused entries are therefore kept as well.
      entry.setDirID(static_cast<int32_t>(m_dir.size()));
      // The root's start sector is where the mini stream begins; miniStreamSector follows the
      // chain from here.
      if (entry.isRoot()) m_miniStart = entry.getStartSect();
      m_dir.push_back(entry);
    }
    sector = m_fat[static_cast<size_t>(sector)];
  }
  m_dirCount = static_cast<int32_t>(m_dir.size());
  m_miniChain.clear();
  m_miniChainBuilt = false;
  return true;
}

const OleDirInfo* OleCompFile::getDirInfo(int32_t id) const {
  return id >= 0 && id < static_cast<int32_t>(m_dir.size()) ? &m_dir[static_cast<size_t>(id)] : nullptr;
}

// A sector outside the table gives -1, which GetStreamChainIndex takes as a broken chain and not
// as its end.
int32_t OleCompFile::getNextBlock(int32_t sector, bool mini) const {
  const std::vector<int32_t>& table = mini ? m_miniFat : m_fat;
  return sector >= 0 && static_cast<size_t>(sector) < table.size() ? table[static_cast<size_t>(sector)] : -1;
}

// The sibling tree is searched left before right without entering children; an entry met twice
// (a sibling loop) is not searched again.
int32_t OleCompFile::findDirEntryByName(const OleDirInfo* entry, const char* name) const {
  // The search visits entries regardless of the tree's name order, so a badly sorted directory
  // still gives up its entries, at the cost of looking at each one in the worst case.
  if (!entry) return -1;
  std::vector<bool> seen(m_dir.size(), false);
  std::vector<int32_t> pending{entry->getDirID()};
  while (!pending.empty()) {
    const int32_t id = pending.back();
    pending.pop_back();
    const OleDirInfo* e = getDirInfo(id);
    if (!e || seen[static_cast<size_t>(id)]) continue;
    seen[static_cast<size_t>(id)] = true;
    if (e->compareName(name)) return id;
    // The right sibling goes on the stack first so that the left one is taken off first. Missing
    // siblings need no test here, since getDirInfo returns null for them.
    pending.push_back(e->getRightSiblingID());
    pending.push_back(e->getLeftSiblingID());
  }
  return -1;
}

// Resolves a path of one to four names. Each name but the last selects the entry whose children
// are searched next, starting from the children of entry 0.
int32_t OleCompFile::getDirIndex(const OleDirPath* path) const {
  if (!path || path->count < 1 || path->count > 4 || m_dir.empty()) return -1;
  int32_t current = m_dir[0].getChildID();
  for (int32_t i = 0; i + 1 < path->count; ++i) {
    const int32_t id = findDirEntryByName(getDirInfo(current), path->names[i]);
    if (id < 0) return -1;
    current = m_dir[static_cast<size_t>(id)].getChildID();
  }
  return findDirEntryByName(getDirInfo(current), path->names[path->count - 1]);
}

// The caller owns the returned stream and gives it back through OLEcloseStream. The stream keeps
// using this object for its reads, so it must not be used after the file is gone.
OleStream* OleCompFile::OLEopenStream(const OleDirPath* path) {
  const int32_t id = getDirIndex(path);
  if (id < 0) return nullptr;
  auto* s = new OleStream(this);
  if (!s->GetStreamChain(id) || s->OLEseek(0, 0) < 0) {
    delete s;
    return nullptr;
  }
  return s;
}

// The path names a storage here, and a stream inside it is chosen: the presentation stream if
// there is one, otherwise an entry picked by its place in the sibling chain.
OleStream* OleCompFile::OLEopenObject(const OleDirPath* path) {
  const int32_t id = getDirIndex(path);
  const OleDirInfo* storage = getDirInfo(id);
  if (!storage || storage->getChildID() < 0) return nullptr;
  const OleDirInfo* child = getDirInfo(storage->getChildID());
  int32_t chosen = findDirEntryByName(child, "\x02OlePres000");
  if (chosen < 0 && child) {
    // The last-but-one entry of the right-hand chain from the child (the child when alone).
    std::vector<bool> seen(m_dir.size(), false);
    std::vector<int32_t> chain;
    for (const OleDirInfo* e = child; e && !seen[static_cast<size_t>(e->getDirID())]; e = getDirInfo(e->getRightSiblingID())) {
      seen[static_cast<size_t>(e->getDirID())] = true;
      chain.push_back(e->getDirID());
    }
    // A right-hand chain of entries 5, 7, 9 gives 7. The chain holds at least the child itself, so
    // front() is valid.
    chosen = chain.size() >= 2 ? chain[chain.size() - 2] : chain.front();
  }
  if (chosen < 0) return nullptr;
  auto* s = new OleStream(this);
  if (!s->GetStreamChain(chosen) || s->OLEseek(0, 0) < 0) {
    delete s;
    return nullptr;
  }
  return s;
}

void OleCompFile::OLEcloseStream(OleStream* stream) { delete stream; }

// Maps a mini sector to the ordinary sector that contains it. The mini stream's chain is collected
// on the first call and kept for all streams of the file.
int32_t OleCompFile::miniStreamSector(int32_t miniSector) {
  if (!m_miniChainBuilt) {
    m_miniChainBuilt = true;
    std::vector<bool> seen(m_fat.size(), false);
    for (int32_t s = m_miniStart; s >= 0 && static_cast<size_t>(s) < m_fat.size() && !seen[static_cast<size_t>(s)];
         s = m_fat[static_cast<size_t>(s)]) {
      seen[static_cast<size_t>(s)] = true;
      m_miniChain.push_back(s);
    }
  }
  if (miniSector < 0) return -1;
  // With 512-byte sectors eight mini sectors share one, so mini sector 19 lies in the third sector
  // of the chain, index 2.
  const size_t index = static_cast<size_t>(miniSector / m_minisPerBlock);
  return index < m_miniChain.size() ? m_miniChain[index] : -1;
}

// Prepares the stream without walking its chain; sectors are looked up as positions are asked for.
// The object is unusable for reading until a successful OLEseek replaces the position of -1.
bool OleStream::GetStreamChain(int32_t dirId) {
  const OleDirInfo* e = m_file->getDirInfo(dirId);
  if (!e || !e->isStream() || e->getStreamSize() < 0) return false;
  m_size = e->getStreamSize();
  // Streams below the cutoff live in the mini stream, and their start is then a mini sector number
  // to be followed through the mini FAT.
  m_mini = m_size < m_file->getMiniFatCutoff();
  if (m_mini && m_file->getMiniStartSect() < 0 && m_size > 0) return false;
  m_chain.clear();
  m_seen.clear();
  m_next = e->getStartSect();
  m_position = -1;
  return true;
}

// Extends the known chain until it covers the index. True does not promise an entry there, because
// a chain that ends earlier also succeeds; callers must compare the index with the chain's length.
bool OleStream::GetStreamChainIndex(int32_t index) {
  if (index < 0) return false;
  if (static_cast<int32_t>(m_chain.size()) > index || m_next == kEndOfChain) return true;
  while (m_next >= 0) {
    const size_t n = static_cast<size_t>(m_next);
    // The record of visited sectors grows with the highest number met, so a small stream needs no
    // table as large as the FAT.
    if (m_seen.size() <= n) m_seen.resize(n + 1, false);
    if (m_seen[n]) return false;  // a cycle
    m_seen[n] = true;
    m_chain.push_back(m_next);
    m_next = m_file->getNextBlock(m_next, m_mini);
    if (static_cast<int32_t>(m_chain.size()) > index) return true;
  }
  if (m_next != kEndOfChain && m_next != kFatSect) return false;
  m_chain.push_back(kEndOfChain);
  m_next = kEndOfChain;
  return true;
}

// The file offset where unit k of the stream starts, or -1 when the chain has no such unit. The
// file position is not moved, so OLEread can look ahead with it.
int64_t OleStream::UnitOffset(int32_t k) {
  if (!GetStreamChainIndex(k) || k >= static_cast<int32_t>(m_chain.size())) return -1;
  const int32_t sector = m_chain[static_cast<size_t>(k)];
  if (sector < 0) return -1;
  if (!m_mini) return (int64_t(sector) + 1) * m_file->getBytesPerBlock();
  const int32_t block = m_file->miniStreamSector(sector);
  if (block < 0) return -1;
  // Mini sector 19 is the fourth in its 512-byte sector, 19 % 8 being 3, so it starts 192 bytes
  // into that sector.
  return (int64_t(block) + 1) * m_file->getBytesPerBlock() +
         int64_t(sector % m_file->getMinisPerBlock()) * m_file->getBytesPerMini();
}

// Moves the stream and the underlying file together and returns the new position, or -1. With
// whence 2 the offset counts back from the end: 100 in a stream of 1000 bytes gives 900.
long OleStream::OLEseek(long offset, int whence) {
  int64_t position;
  if (whence == 0) position = offset;
  else if (whence == 1) position = int64_t(std::max<int32_t>(m_position, 0)) + offset;
  else if (whence == 2) position = int64_t(m_size) - offset;
  else return -1;
  // A position outside the stream is moved to the nearer end and is no error, so a caller that
  // needs the exact place must compare the result.
  position = std::clamp<int64_t>(position, 0, m_size);
  const int32_t unit = m_mini ? m_file->getBytesPerMini() : m_file->getBytesPerBlock();
  const int32_t k = static_cast<int32_t>(position / unit);
  if (!GetStreamChainIndex(k)) return -1;
  if (k >= static_cast<int32_t>(m_chain.size())) {
    if (position != 0 || !m_chain.empty()) return -1;
    m_position = 0;  // an empty chain: nothing to seek to
    return 0;
  }
  int64_t at;
  if (m_chain[static_cast<size_t>(k)] == kEndOfChain) {
    if (k == 0) {
      m_position = static_cast<int32_t>(position);
      return m_position;
    }
    at = UnitOffset(k - 1);
    if (at < 0) return -1;
    at += unit;
  } else {
    at = UnitOffset(k);
    if (at < 0) return -1;
    at += position % unit;
  }
  if (!m_file->SeekIO(static_cast<long>(at), 0)) return -1;
  m_position = static_cast<int32_t>(position);
  return m_position;
}

// Returns the bytes actually read, which are fewer than asked for at the end of the stream or
// after a failed read. Before the first seek it returns 0.
unsigned int OleStream::OLEread(unsigned char* buffer, unsigned int count) {
  if (!buffer || m_position < 0 || m_position >= m_size) return 0;
  const int64_t n = std::min<int64_t>(count, int64_t(m_size) - m_position);
  const int32_t unit = m_mini ? m_file->getBytesPerMini() : m_file->getBytesPerBlock();
  // The limit keeps a joined piece within the int that ReadIO takes; at most one more unit is
  // added after the last test.
  constexpr int64_t kMostAtOnce = int64_t{1} << 30;
  int64_t total = 0;
  while (total < n) {
    // All streams of the file share one I/O position, so it is set anew before each piece in case
    // another stream moved it.
    if (OLEseek(m_position, 0) < 0) break;
    // The units that follow this one in the file as in the chain are read with it, in one read.
    const int32_t k = m_position / unit;
    int64_t piece = std::min<int64_t>(n - total, unit - m_position % unit);
    const int64_t start = UnitOffset(k);
    for (int32_t next = k + 1; start >= 0 && total + piece < n && piece < kMostAtOnce; ++next) {
      // With 512-byte sectors and the chain 5, 6, 9, 10, reading 1500 bytes from position 100
      // takes 412 + 512 = 924 bytes in the first read, then 512 + 64 from sector 9 on.
      if (UnitOffset(next) != start + int64_t(next - k) * unit) break;
      piece += std::min<int64_t>(n - total - piece, unit);
    }
    const int got = m_file->ReadIO(buffer + total, static_cast<int>(piece));
    if (got <= 0) break;
    total += got;
    m_position += got;
    if (got < piece) break;
  }
  return static_cast<unsigned int>(total);
}

bool OleStream::CopyToFile(const unsigned char* path) {
  if (!path) return false;
  fpbase::AtomicFile out(reinterpret_cast<const char*>(path));
  if (!out.open() || OLEseek(0, 0) < 0) return false;
  unsigned char two[2];
  if (OLEread(two, 2) != 2) return false;
  // The first two bytes, low byte first, give the offset where the copied data begins. They have
  // just been read, so a value of 28 needs a further 26 bytes from position 2.
  const long skip = long(two[0] | (two[1] << 8)) - 2;
  if (OLEseek(skip, 1) < 0) return false;
  std::vector<unsigned char> buffer(10240);
  for (;;) {
    const unsigned int got = OLEread(buffer.data(), 10240);
    // A lost write (a full disk) drops the copy: the file that was there stays.
    if (got && !out.write(buffer.data(), got)) return false;
    if (got < 10240) break;
  }
  return out.commit();
}

// Refills the buffer once the characters in it are used up. A negative limit means the stream is
// read to its end.
QLOleStreamBuf::int_type QLOleStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!m_stream || (m_limit >= 0 && m_blocks * 4096 >= m_limit)) return traits_type::eof();
  if (!m_buffer) m_buffer.reset(new char[4096]);
  unsigned int want = 4096;
  // A limit of 5000 gives a block of 4096 and one of 904; then two blocks count as 8192, past the
  // limit, and the next call reports the end.
  if (m_limit >= 0) want = static_cast<unsigned int>(std::min<int64_t>(4096, m_limit - m_blocks * 4096));
  const unsigned int got = m_stream->OLEread(reinterpret_cast<unsigned char*>(m_buffer.get()), want);
  ++m_blocks;
  if (got == 0) return traits_type::eof();
  setg(m_buffer.get(), m_buffer.get(), m_buffer.get() + got);
  return traits_type::to_int_type(*gptr());
}

// Takes 512 bytes from the stream and does not put them back, so a caller that goes on to parse it
// has to rewind. Streams shorter than a header are not OLE.
bool OleCompFile::isOLEUri(std::istream& in) {
  try {
    if (in.eof()) return false;
    char h[512];
    in.read(h, 512);
    return in.gcount() == 512 && std::memcmp(h, kSignature, 8) == 0;
  } catch (...) {
    return false;
  }
}

bool OleCompFile::isOLEUri(QLUri uri) {
  std::unique_ptr<std::istream> in(uri.getStream());
  return in && isOLEUri(*in);
}

OleCompFile::OLEDOCUMENT_TYPE OleCompFile::detectOLEDocument(std::istream& in) {
  // The wrapper must be declared before the file: locals are destroyed in reverse order, and the
  // file's destructor still calls Close on the wrapper.
  WYStreamIOobj io(&in);
  OleCompFile file;
  if (!file.OLEopen(&io)) return OLEDOC_UNKNOWN;
  // Tests for a stream of at least the given size and closes it again; a missing stream gives a
  // null pointer, which the close accepts.
  auto has = [&file](const OleDirPath& p, long minimum = 0) {
    OleStream* s = file.OLEopenStream(&p);
    const bool ok = s && s->GetStreamSize() >= minimum;
    file.OLEcloseStream(s);
    return ok;
  };
  if (has(path1("WordDocument"))) return OLEDOC_WORD;
  if (has(path1("Workbook"))) return OLEDOC_EXCEL;
  // Once the dual storage has its "Current User", the plain names are no longer tried: without a
  // document stream beside it, control goes on to the view styles.
  if (has(path2("PP97_DUALSTORAGE", "Current User"))) {
    if (has(path2("PP97_DUALSTORAGE", "PowerPoint Document"))) return OLEDOC_POWERPOINT;
  } else if (has(path1("Current User"), 20) && has(path1("PowerPoint Document"))) {
    return OLEDOC_POWERPOINT;
  }
  if (has(path1("DocumentViewStyles"))) return OLEDOC_VIEWSTYLES;
  return OLEDOC_UNKNOWN;
}

OleCompFile::OLEDOCUMENT_TYPE OleCompFile::detectOLEDocument(QLUri uri) {
  std::unique_ptr<std::istream> in(uri.getStream());
  return in ? detectOLEDocument(*in) : OLEDOC_UNKNOWN;
}

}  // namespace QelCommon
