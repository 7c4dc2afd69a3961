// FAT12 volumes: the table in memory, directories walked block by block, files
// read and written cluster by cluster; both FAT copies rewritten after each change.
#include "fat12.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "cp932.h"
#include "miscfuncs/dos.h"

namespace miscfuncs {
namespace {

// The sector layout of a row adds up. In the last one, sector 0 and two FATs of 9 sectors put the
// root at 19, its 14 sectors end at 33 where the data starts, and 2847 one-sector clusters make
// 2880 sectors in all.
const Fat12Format kFormats[] = {
    {0xFE, 1221, 1024, 1, 2, 5, 6, 11, 9},
    {0xF9, 713, 512, 2, 3, 7, 7, 14, 7},
    {0xFB, 633, 512, 2, 2, 5, 7, 12, 7},
    {0xF0, 2847, 512, 1, 9, 19, 14, 33, 15},
};

// The mark written for the last cluster of a chain. Reading is wider: isEnd takes everything from
// kBad upwards as an end.
constexpr uint16_t kEnd = 0xFFF;
constexpr uint16_t kBad = 0xFF7;
// Limits files open at once on one volume; open and create return -1 when every slot is taken.
constexpr size_t kOpenFiles = 16;
// First name byte of a deleted entry. New folder clusters are filled with it too, so that each of
// their slots reads as free.
constexpr uint8_t kDeleted = 0xE5;

using Entry = std::array<uint8_t, 32>;

// Disk fields are little-endian whatever the host: bytes 34 12 give 0x1234.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

uint16_t firstCluster(const Entry& e) { return u16(&e[26]); }
uint32_t fileSize(const Entry& e) { return u32(&e[28]); }

// The current DOS date and time words.
void stamp(Entry& e) {
  DOS_DATE d;
  DOS_TIME t;
  dos_getdate(&d);
  dos_gettime(&t);
  // Seconds are kept in steps of two: 13:45:30 packs as 13 << 11 | 45 << 5 | 15 = 0x6DAF.
  put16(&e[22], static_cast<uint32_t>(t.hour << 11 | t.minute << 5 | t.second / 2));
  // Years count from 1980, so 7 May 1998 packs as 18 << 9 | 5 << 5 | 7 = 0x24A7.
  put16(&e[24], static_cast<uint32_t>((d.year - 1980) << 9 | d.month << 5 | d.day));
}


// One path component as the 11 bytes of an entry name; none when too long.
std::optional<std::array<char, 11>> splitName(const std::string& comp) {
  std::array<char, 11> n;
  n.fill(' ');
  // The dots here are the name itself; the loop below would take the first one as the start of an
  // extension.
  if (comp == "." || comp == "..") {
    std::memcpy(n.data(), comp.data(), comp.size());
    return n;
  }
  size_t len = 0, elen = 0;
  bool ext = false;
  for (size_t i = 0; i < comp.size();) {
    // A double-byte character is taken whole, because its second byte can equal a lower-case
    // letter and must not be upper-cased.
    size_t cl = isLeadByte(static_cast<unsigned char>(comp[i])) && i + 1 < comp.size() ? 2 : 1;
    // Only the first dot separates; a later one is stored as an extension byte. "readme.md"
    // becomes "README  MD ".
    if (cl == 1 && comp[i] == '.' && !ext) {
      ext = true;
      ++i;
      continue;
    }
    size_t& used = ext ? elen : len;
    size_t room = ext ? 3 : 8;
    // Nothing is cut short: a ninth base byte or fourth extension byte rejects the name, and so
    // does a double-byte character with just one byte of room left.
    if (used + cl > room) return std::nullopt;
    for (size_t k = 0; k < cl; ++k) n[(ext ? 8 : 0) + used + k] = cl == 1 ? asciiUpper(comp[i]) : comp[i + k];
    used += cl;
    i += cl;
  }
  if (len == 0 && elen == 0) return std::nullopt;
  return n;
}

// "X:\A\B\NAME.EXT" -> components after the drive.
std::vector<std::string> components(const char* path) {
  std::vector<std::string> out;
  std::string p(path ? path : "");
  // The drive prefix is dropped without being checked, and a null path behaves like an empty one.
  size_t i = p.size() >= 2 && p[1] == ':' ? 2 : 0;
  std::string cur;
  for (; i < p.size();) {
    // The second byte of a CP932 character can be 0x5C, the backslash, so pairs are stepped over
    // together to keep the name in one piece.
    size_t cl = isLeadByte(static_cast<unsigned char>(p[i])) && i + 1 < p.size() ? 2 : 1;
    if (cl == 1 && (p[i] == '\\' || p[i] == '/')) {
      // Empty parts are dropped, so doubled, leading and trailing separators make no difference.
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.append(p, i, cl);
    }
    i += cl;
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Testing single bytes is enough, since the second byte of a CP932 character is 0x40 or higher and
// can be neither '*' nor '?'. Null has no wildcard.
bool hasWildcard(const char* path) {
  for (const char* p = path; p && *p; ++p)
    if (*p == '*' || *p == '?') return true;
  return false;
}

// An entry without attributes counts as if it had 0x20. Otherwise one shared bit is enough: mask
// 0x20 accepts 0x21 but not 0x01 or 0x10.
bool attributeTest(uint8_t attr, int mask) { return (attr == 0 && (mask & 0x20)) || (attr & mask); }

// Pattern bytes: '?' matches any byte; a '*' turns the rest of the part into '?'.
std::array<char, 11> patternOf(const std::array<char, 11>& n) {
  std::array<char, 11> p = n;
  for (int part = 0; part < 2; ++part) {
    int from = part ? 8 : 0, to = part ? 11 : 8;
    bool star = false;
    for (int i = from; i < to; ++i) {
      if (p[static_cast<size_t>(i)] == '*') star = true;
      if (star) p[static_cast<size_t>(i)] = '?';
    }
  }
  return p;
}

bool matches(const std::array<char, 11>& pattern, const uint8_t* name) {
  // '?' also matches the padding spaces, so "AB?" finds "AB". The cast lets bytes above 0x7F
  // compare equal where char is signed.
  for (size_t i = 0; i < 11; ++i)
    if (pattern[i] != '?' && static_cast<uint8_t>(pattern[i]) != name[i]) return false;
  return true;
}

// Where an entry lives: a block (root sector or cluster) and its index there.
struct Location {
  // Selects the meaning of block: an absolute sector number within the volume for the root, a
  // cluster number for any other folder.
  bool root = true;
  uint32_t block = 0;
  uint32_t index = 0;
};

// A slot of the open-file table. The entry is a working copy: writes change its size in memory,
// and close puts it on disk at the place held in where.
struct OpenFile {
  bool used = false;
  int handle = -1;
  int mode = 0;
  bool modified = false;
  Entry entry{};
  Entry original{};
  Location where;
  uint32_t pos = 0;
};

// Operations find entries by walking folders through the store, change chains in fat_ with setFat,
// and then call writeFat to put both copies on disk. Chain changes exist only in memory until that
// call. Open files live in files_ and are found by handle.
class Volume : public Fat12Volume {
public:
  Volume(std::unique_ptr<SectorStore> store, uint64_t base, const Fat12Format& f, bool prot)
      : store_(std::move(store)), base_(base), f_(f), protected_(prot), clusterSize_(f.sectorSize * f.sectorsPerCluster) {}

  int load() {
    try {
      fat_.assign(static_cast<size_t>(f_.fatSectors) * static_cast<size_t>(f_.sectorSize), 0);
    } catch (const std::bad_alloc&) {
      return 2;
    }
    // Only the first FAT copy, which starts at sector 1, is read; the second is written but not
    // consulted.
    return store_->read(sectorOffset(1), fat_.data(), fat_.size()) ? 0 : 24;
  }

  ~Volume() override {
    // Gives back the descriptors of files still open. It writes neither entries nor the table, so
    // unmount has to come first.
    for (OpenFile& o : files_)
      if (o.used) ::close(o.handle);
  }

  // The table is written only if a change is still pending; 23 reports that this write failed.
  int unmount() override { return fatChanged_ && !writeFat() ? 23 : 0; }
  void setProtected(bool on) override { protected_ = on; }

  bool ownsHandle(int handle) override { return file(handle) != nullptr; }

  int open(const char* path, int mode) override {
    if (mode != 0 && protected_) return -1;
    OpenFile* o = freeFile();
    if (!o) return -1;
    Location where;
    Entry e;
    // Mask 0 finds an entry whatever its attributes; folders and volume labels (0x10, 0x08) are
    // then refused.
    if (!lookup(path, 0, e, where) || (e[11] & 0x18)) return -1;
    // Reserved after the lookup, so a missing file leaves no handle to give back.
    int h = reserveHandle();
    if (h < 0) return -1;
    *o = OpenFile();
    o->used = true;
    o->handle = h;
    o->mode = mode;
    o->entry = o->original = e;
    o->where = where;
    // Mode 1 starts from an empty file. The freed chain goes to disk at once, while the emptied
    // entry stays in memory until close; modified makes sure close writes it.
    if (mode == 1) {
      freeChain(firstCluster(e));
      put16(&o->entry[26], 0);
      put32(&o->entry[28], 0);
      o->modified = true;
      if (!writeFat()) {
        release(*o);
        return -1;
      }
    }
    return h;
  }

  int create(const char* path, int attributes) override {
    if (hasWildcard(path) || protected_) return -1;
    Entry e;
    Location where;
    if (lookup(path, 0x3F, e, where)) {
      // A file is replaced only if it has no attributes or has 0x20; one marked just read-only,
      // hidden or system makes the call fail.
      if (e[11] != 0 && !(e[11] & 0x20)) return -1;
      if ((e[11] & 0x18) || remove(path) != 0) return -1;
    }
    // Checked before the new entry is added, so a full table leaves no stray entry on disk.
    if (!freeFile()) return -1;
    Entry n{};
    auto comps = components(path);
    if (comps.empty()) return -1;
    auto name = splitName(comps.back());
    if (!name) return -1;
    std::memcpy(n.data(), name->data(), 11);
    // Folder and label bits are masked off: 0x13 is stored as 0x03. Zero means a plain 0x20. Size
    // and first cluster stay 0 until the first write.
    n[11] = static_cast<uint8_t>(attributes ? attributes & 0x27 : 0x20);
    stamp(n);
    if (!addEntry(path, n, where)) return -1;
    OpenFile* o = freeFile();
    int h = reserveHandle();
    if (h < 0) {
      // The entry is already on disk at this point, so it is taken back when no handle can be had.
      markDeleted(where);
      return -1;
    }
    *o = OpenFile();
    o->used = true;
    o->handle = h;
    o->mode = 1;
    o->entry = o->original = n;
    o->where = where;
    return h;
  }

  int close(int handle) override {
    OpenFile* o = file(handle);
    if (!o) return -1;
    int rc = 0;
    // Files opened for reading leave their entry alone. For the others the block is read again, so
    // that neighbouring entries keep changes made since the open.
    if (o->mode != 0) {
      std::vector<uint8_t> block;
      if (!readBlock(o->where, block)) {
        rc = -1;
      } else {
        uint8_t* onDisk = block.data() + o->where.index * 32;
        if (o->modified || std::memcmp(onDisk, o->entry.data(), 32) != 0) {
          stamp(o->entry);
          if (o->entry[11] == 0) o->entry[11] = 0x20;
          std::memcpy(onDisk, o->entry.data(), 32);
          if (!writeBlock(o->where, block)) rc = -1;
        }
      }
    }
    // The slot and handle are given up even when writing the entry failed; after -1 there is
    // nothing left to close again.
    release(*o);
    return rc;
  }

  int read(int handle, void* buffer, int count) override {
    OpenFile* o = file(handle);
    if (!o || count <= 0 || !buffer) return 0;
    uint32_t size = fileSize(o->entry);
    if (o->pos >= size) return 0;
    // Clipped to the bytes left in the file. Subtracting is safe from wrap-around because pos is
    // below size here.
    uint32_t want = std::min<uint32_t>(static_cast<uint32_t>(count), size - o->pos);
    std::vector<uint16_t> chain;
    if (!chainOf(firstCluster(o->entry), chain)) return 0;
    uint32_t done = 0;
    std::vector<uint8_t> block;
    // Each round copies from one cluster. With 1024-byte clusters, 100 bytes at position 1000 come
    // as 24 from cluster index 0 and 76 from index 1.
    while (done < want) {
      uint32_t at = o->pos + done;
      size_t k = at / static_cast<uint32_t>(clusterSize_);
      // A chain shorter than the size, or a failed read, ends the loop; what was copied so far is
      // still returned and the position moves by that much.
      if (k >= chain.size() || !readCluster(chain[k], block)) break;
      uint32_t off = at % static_cast<uint32_t>(clusterSize_);
      uint32_t n = std::min<uint32_t>(want - done, static_cast<uint32_t>(clusterSize_) - off);
      std::memcpy(static_cast<uint8_t*>(buffer) + done, block.data() + off, n);
      done += n;
    }
    o->pos += done;
    return static_cast<int>(done);
  }

  int write(int handle, const void* buffer, int count) override {
    OpenFile* o = file(handle);
    if (!o || count <= 0 || !buffer || o->mode == 0 || protected_) return 0;
    std::vector<uint16_t> chain;
    if (!chainOf(firstCluster(o->entry), chain)) return 0;
    uint32_t size = fileSize(o->entry);
    // Added in 64 bits, so that an end beyond the 32-bit size field is seen instead of wrapping
    // round.
    uint64_t end64 = static_cast<uint64_t>(o->pos) + static_cast<uint32_t>(count);
    if (end64 > 0xFFFFFFFFull) return 0;
    uint32_t end = static_cast<uint32_t>(end64);
    bool hadCluster = !chain.empty();
    // Clusters up to the end of the write; a volume that fills up takes what fits.
    size_t need = (end + clusterSize_ - 1) / static_cast<uint32_t>(clusterSize_);
    // With 1024-byte clusters, 100 bytes at position 1000 need (1100 + 1023) / 1024 = 2 clusters.
    while (chain.size() < need) {
      uint16_t c = freeCluster();
      if (!c) break;
      // Marked before the next search, since freeCluster would otherwise return the same cluster
      // again. It also ends the chain if no more are found.
      setFat(c, kEnd);
      if (chain.empty()) {
        put16(&o->entry[26], c);
      } else {
        setFat(chain.back(), c);
      }
      chain.push_back(c);
    }
    uint32_t room = static_cast<uint32_t>(chain.size() * static_cast<size_t>(clusterSize_));
    // A file that had no clusters has 0 in its entry on disk, so the new start is recorded now
    // instead of waiting for close.
    if (!hadCluster && !chain.empty() && !updateFirstCluster(*o)) return 0;
    // A gap after the old end reads as zeros.
    uint32_t from = std::min(size, o->pos);
    // With size 100 and position 300, bytes 100 to 299 are cleared. When the position is within
    // the file the range is empty and nothing is written.
    bool ok = fill(chain, from, std::min(o->pos, room), nullptr);
    uint32_t stop = std::min(end, room);
    uint32_t written = 0;
    if (ok && stop > o->pos) {
      ok = fill(chain, o->pos, stop, static_cast<const uint8_t*>(buffer));
      if (ok) written = stop - o->pos;
    }
    if (written == 0 && !ok) return 0;
    o->pos += written;
    // The length grows only when the write passes the old end; overwriting inside the file keeps
    // it.
    if (o->pos > size) put32(&o->entry[28], o->pos);
    if (written) o->modified = true;
    if (!writeFat()) return 0;
    return static_cast<int>(written);
  }

  int seek(int handle, int offset, int origin) override {
    OpenFile* o = file(handle);
    if (!o || origin < 0 || origin > 2) return 0;
    // Origins are 0 for the start, 1 for the current position and 2 for the end. A bad handle or
    // origin gives 0, a target out of range -1.
    int64_t base = origin == 0 ? 0 : origin == 1 ? o->pos : fileSize(o->entry);
    int64_t to = base + offset;
    if (to < 0 || to > 0x7FFFFFFF) return -1;
    // A position past the end is allowed: reads there return 0, and a later write clears the gap.
    o->pos = static_cast<uint32_t>(to);
    return static_cast<int>(to);
  }

  uint32_t getfdate(int handle) override {
    OpenFile* o = file(handle);
    // The date is in the low word and the time in the high word, taken from the open file's copy
    // of the entry.
    return o ? (u16(&o->entry[24]) | static_cast<uint32_t>(u16(&o->entry[22])) << 16) : 0;
  }

  int setfdate(int handle, uint32_t date) override {
    OpenFile* o = file(handle);
    if (!o || protected_) return -1;
    put16(&o->entry[24], date & 0xFFFF);
    put16(&o->entry[22], date >> 16);
    return 0;
  }

  int remove(const char* path) override {
    if (hasWildcard(path) || protected_) return -1;
    Entry e;
    Location where;
    if (!lookup(path, 0x20, e, where) || (e[11] & 0x18)) return -1;
    // The entry goes before its clusters. If the second step fails, space stays allocated on disk,
    // but no live entry points at clusters that are free to reuse.
    if (!markDeleted(where)) return -1;
    // An empty file has first cluster 0 and owns no chain, so the table needs no writing.
    if (firstCluster(e)) {
      freeChain(firstCluster(e));
      if (!writeFat()) return -1;
    }
    return 0;
  }

  int mkdir(const char* path) override {
    if (hasWildcard(path) || protected_) return -1;
    Entry e;
    Location where;
    if (lookup(path, 0x3F, e, where)) return -1;
    auto comps = components(path);
    if (comps.empty()) return -1;
    auto name = splitName(comps.back());
    if (!name) return -1;
    uint16_t c = freeCluster();
    if (!c) return -1;
    // Claimed before addEntry, which may need a free cluster itself to extend the parent folder
    // and would otherwise pick this one.
    setFat(c, kEnd);
    Entry n{};
    std::memcpy(n.data(), name->data(), 11);
    n[11] = 0x10;
    stamp(n);
    put16(&n[26], c);
    uint16_t parent = 0;
    // Also fetches the parent's first cluster for the ".." entry; it is 0 when the parent is the
    // root.
    if (!addEntry(path, n, where, &parent)) {
      setFat(c, 0);
      return -1;
    }
    std::vector<uint8_t> block(static_cast<size_t>(clusterSize_), kDeleted);
    // Both start as copies of the new entry, so "." already has the folder attribute, the time
    // stamp and the folder's own cluster.
    Entry dot = n, dotdot = n;
    std::memcpy(dot.data(), ".          ", 11);
    std::memcpy(dotdot.data(), "..         ", 11);
    put16(&dotdot[26], parent);
    std::memcpy(block.data(), dot.data(), 32);
    std::memcpy(block.data() + 32, dotdot.data(), 32);
    Location cl{false, c, 0};
    return writeBlock(cl, block) && writeFat() ? 0 : -1;
  }

  int rename(const char* from, const char* to) override {
    if (hasWildcard(from) || hasWildcard(to) || protected_) return -1;
    // Both paths must start with the same drive letter, in either case; files are not moved
    // between drives.
    if (!from || !to || (from[0] | 0x20) != (to[0] | 0x20)) return -1;
    Entry e, other;
    Location where, ignored;
    // The target must not exist under any attributes, while the source must pass mask 0x20 and be
    // no folder.
    if (lookup(to, 0x3F, other, ignored) || !lookup(from, 0x20, e, where) || (e[11] & 0x18)) return -1;
    auto a = components(from), b = components(to);
    if (a.empty() || b.empty()) return -1;
    auto name = splitName(b.back());
    if (!name) return -1;
    // Folder parts are compared as entry names, so "dir" and "DIR" are the same folder.
    bool sameFolder = a.size() == b.size() && std::equal(a.begin(), a.end() - 1, b.begin(), [](const std::string& x, const std::string& y) {
                        return splitName(x) == splitName(y);
                      });
    if (sameFolder) {
      std::vector<uint8_t> block;
      if (!readBlock(where, block)) return -1;
      // Within one folder only the 11 name bytes change; attributes, date and place in the folder
      // stay.
      std::memcpy(block.data() + where.index * 32, name->data(), 11);
      return writeBlock(where, block) ? 0 : -1;
    }
    // The copy keeps first cluster and size, so the move transfers no file data. Attributes are
    // reset to 0x20 and the time is renewed.
    Entry n = e;
    std::memcpy(n.data(), name->data(), 11);
    n[11] = 0x20;
    stamp(n);
    Location added;
    // Added before the old entry is marked, so a full target folder leaves the file where it was.
    if (!addEntry(to, n, added)) return -1;
    return markDeleted(where) ? 0 : -1;
  }

  int setfattr(const char* path, int attributes) override {
    if (hasWildcard(path) || protected_) return -1;
    Entry e;
    Location where;
    if (!lookup(path, 0x2F, e, where)) return -1;
    std::vector<uint8_t> block;
    if (!readBlock(where, block)) return -1;
    // Folder and label bits come from the entry, the rest from the caller: 0x11 set to 0x02
    // becomes 0x12.
    block[where.index * 32 + 11] = static_cast<uint8_t>((e[11] & 0x18) | (attributes & 0x27));
    return writeBlock(where, block) ? 0 : -1;
  }

  int findfirst(const char* pattern, int attributes, DOS_FIND* find) override {
    auto comps = components(pattern);
    std::string last = comps.empty() ? "*.*" : comps.back();
    if (!comps.empty()) comps.pop_back();
    uint16_t folder = 0;
    if (!walkFolders(comps, folder)) return -1;
    // A lone "*" is widened to "*.*"; run through splitName it would match only names without an
    // extension.
    auto name = last == "*.*" || last == "*" ? std::optional<std::array<char, 11>>(std::array<char, 11>{'*', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '*', ' ', ' '})
                                              : splitName(last);
    if (!name) return -1;
    auto pat = patternOf(*name);
    // The search lives in find->state: pattern in bytes 0 to 10, mask in 11, folder cluster in 12
    // and 13, next slot number from 14. The volume remembers nothing, so searches can be
    // interleaved.
    std::memcpy(find->state, pat.data(), 11);
    find->state[11] = static_cast<uint8_t>(attributes);
    put16(&find->state[12], folder);
    put32(&find->state[14], 0);
    return fetch(find);
  }

  int findnext(DOS_FIND* find) override { return fetch(find); }

  int getdfree(DOS_DFREE* record) override {
    int free = 0;
    // Counted in the table in memory, over cluster numbers 2 to clusters + 1.
    for (int c = 2; c < f_.clusters + 2; ++c)
      if (getFat(static_cast<uint16_t>(c)) == 0) ++free;
    record->freeClusters = static_cast<uint16_t>(free);
    record->totalClusters = static_cast<uint16_t>(f_.clusters);
    record->bytesPerSector = static_cast<uint16_t>(f_.sectorSize);
    record->sectorsPerCluster = static_cast<uint16_t>(f_.sectorsPerCluster);
    return 0;
  }

private:
  uint64_t sectorOffset(uint32_t sector) const { return base_ + static_cast<uint64_t>(sector) * static_cast<uint32_t>(f_.sectorSize); }

  uint16_t getFat(uint16_t n) const {
    // Two 12-bit entries share three bytes. Clusters 2 and 3 lie at bytes 3 to 5: 03 40 00 reads
    // as 3 for the even one and 4 for the odd one.
    size_t at = static_cast<size_t>(n / 2) * 3;
    // A number beyond the table reads as an end mark, so a walk stops instead of leaving the
    // buffer.
    if (at + 2 >= fat_.size()) return kEnd;
    return n & 1 ? static_cast<uint16_t>(fat_[at + 1] >> 4 | fat_[at + 2] << 4)
                 : static_cast<uint16_t>(fat_[at] | (fat_[at + 1] & 0x0F) << 8);
  }

  void setFat(uint16_t n, uint16_t v) {
    size_t at = static_cast<size_t>(n / 2) * 3;
    if (at + 2 >= fat_.size()) return;
    // The middle byte belongs to both entries of a pair; each branch keeps the other entry's four
    // bits.
    if (n & 1) {
      fat_[at + 1] = static_cast<uint8_t>((fat_[at + 1] & 0x0F) | (v & 0x0F) << 4);
      fat_[at + 2] = static_cast<uint8_t>(v >> 4);
    } else {
      fat_[at] = static_cast<uint8_t>(v);
      fat_[at + 1] = static_cast<uint8_t>((fat_[at + 1] & 0xF0) | (v >> 8 & 0x0F));
    }
    fatChanged_ = true;
  }

  // Numbering starts at 2, so 2847 clusters run from 2 to 2848.
  bool isCluster(uint16_t c) const { return c >= 2 && c < f_.clusters + 2; }
  static bool isEnd(uint16_t v) { return v >= kBad; }

  // The clusters of a chain; false for a chain that loops, leaves the volume or
  // meets a free entry.
  bool chainOf(uint16_t first, std::vector<uint16_t>& out) const {
    out.clear();
    if (first == 0) return true;
    uint16_t c = first;
    while (true) {
      // No valid chain has more clusters than the volume, so reaching that count means a loop.
      if (!isCluster(c) || out.size() >= static_cast<size_t>(f_.clusters)) return false;
      out.push_back(c);
      uint16_t next = getFat(c);
      if (isEnd(next)) return true;
      if (next == 0) return false;
      c = next;
    }
  }

  void freeChain(uint16_t first) {
    std::vector<uint16_t> chain;
    uint16_t c = first;
    // Frees up to an end marker, a free entry or a cluster seen before.
    for (size_t steps = 0; isCluster(c) && steps < static_cast<size_t>(f_.clusters); ++steps) {
      uint16_t next = getFat(c);
      if (next == 0) break;
      // Clearing each link in passing is what stops a looped chain: coming back, the walk meets
      // the zero. Callers must still call writeFat.
      setFat(c, 0);
      if (isEnd(next)) break;
      c = next;
    }
  }

  // Returns the lowest free cluster without claiming it; 0 can mean a full volume because it is
  // never a valid number.
  uint16_t freeCluster() const {
    for (int c = 2; c < f_.clusters + 2; ++c)
      if (getFat(static_cast<uint16_t>(c)) == 0) return static_cast<uint16_t>(c);
    return 0;
  }

  bool writeFat() {
    fatChanged_ = false;
    // The second copy follows directly on the first: with 9 sectors each, they start at sectors 1
    // and 10.
    if (!store_->write(sectorOffset(1), fat_.data(), fat_.size()) ||
        !store_->write(sectorOffset(1 + static_cast<uint32_t>(f_.fatSectors)), fat_.data(), fat_.size()))
      return false;
    store_->written();
    return true;
  }

  bool readCluster(uint16_t c, std::vector<uint8_t>& out) {
    Location l{false, c, 0};
    return readBlock(l, out);
  }

  uint64_t blockOffset(const Location& l) const {
    // Cluster 2 is the first in the data area. With data from sector 14 and 2 sectors per cluster,
    // cluster 5 starts at 14 + 3 * 2 = sector 20.
    return l.root ? sectorOffset(l.block)
                  : sectorOffset(static_cast<uint32_t>(f_.dataFirst) + (l.block - 2u) * static_cast<uint32_t>(f_.sectorsPerCluster));
  }
  size_t blockSize(const Location& l) const { return l.root ? static_cast<size_t>(f_.sectorSize) : static_cast<size_t>(clusterSize_); }

  bool readBlock(const Location& l, std::vector<uint8_t>& out) {
    if (!l.root && !isCluster(static_cast<uint16_t>(l.block))) return false;
    out.resize(blockSize(l));
    return store_->read(blockOffset(l), out.data(), out.size());
  }

  bool writeBlock(const Location& l, const std::vector<uint8_t>& data) {
    if (!l.root && !isCluster(static_cast<uint16_t>(l.block))) return false;
    uint64_t at = blockOffset(l);
    // A write reaching past the end of the store is refused before any byte goes out.
    if (at + data.size() > store_->size()) return false;
    if (!store_->write(at, data.data(), data.size())) return false;
    store_->written();
    return true;
  }

  // Bytes [from, to) of a file's clusters: the data, or zeros.
  bool fill(const std::vector<uint16_t>& chain, uint32_t from, uint32_t to, const uint8_t* data) {
    std::vector<uint8_t> block;
    uint32_t start = from;
    while (from < to) {
      size_t k = from / static_cast<uint32_t>(clusterSize_);
      uint32_t off = from % static_cast<uint32_t>(clusterSize_);
      uint32_t n = std::min<uint32_t>(to - from, static_cast<uint32_t>(clusterSize_) - off);
      if (k >= chain.size()) return false;
      Location l{false, chain[k], 0};
      // A partly covered cluster is read first to keep the bytes around the range; a fully covered
      // one needs no read.
      if (n != static_cast<uint32_t>(clusterSize_) && !readBlock(l, block)) return false;
      block.resize(static_cast<size_t>(clusterSize_));
      if (data) {
        // The source is indexed from the start of the range, since off restarts in each cluster.
        std::memcpy(block.data() + off, data + (from - start), n);
      } else {
        std::memset(block.data() + off, 0, n);
      }
      if (!writeBlock(l, block)) return false;
      from += n;
    }
    return true;
  }

  // The blocks of a folder (0: the root), in order; false for a damaged chain.
  bool blocksOf(uint16_t folder, std::vector<Location>& out) const {
    out.clear();
    if (folder == 0) {
      // The root is a fixed run of sectors outside the cluster area, 19 to 32 in the last format.
      for (int s = f_.rootFirst; s < f_.dataFirst; ++s) out.push_back({true, static_cast<uint32_t>(s), 0});
      return true;
    }
    std::vector<uint16_t> chain;
    if (!chainOf(folder, chain)) return false;
    for (uint16_t c : chain) out.push_back({false, c, 0});
    return true;
  }

  // Finds a name in a folder; mask 0 takes any entry.
  bool findIn(uint16_t folder, const std::array<char, 11>& name, int mask, Entry& e, Location& where) {
    std::vector<Location> blocks;
    if (!blocksOf(folder, blocks)) return false;
    auto pat = patternOf(name);
    std::vector<uint8_t> block;
    for (const Location& l : blocks) {
      if (!readBlock(l, block)) return false;
      for (uint32_t i = 0; i < block.size() / 32; ++i) {
        const uint8_t* p = block.data() + i * 32;
        // A zero first byte is skipped and does not end the search, so entries behind it are still
        // found. Volume labels never match.
        if (p[0] == 0 || p[0] == kDeleted || (p[11] & 0x08)) continue;
        if (!matches(pat, p)) continue;
        if (mask && !attributeTest(p[11], mask)) continue;
        std::memcpy(e.data(), p, 32);
        where = l;
        where.index = i;
        return true;
      }
    }
    return false;
  }

  bool walkFolders(const std::vector<std::string>& folders, uint16_t& folder) {
    folder = 0;
    int depth = 0;
    for (const std::string& comp : folders) {
      auto name = splitName(comp);
      Entry e;
      Location where;
      // The depth test allows at most 64 folder parts. A missing, misnamed or non-folder part
      // fails the whole walk.
      if (!name || !findIn(folder, *name, 0x10, e, where) || !(e[11] & 0x10) || ++depth > 64) return false;
      folder = firstCluster(e);
      // Cluster 0 is accepted because ".." in a first-level folder stands for the root.
      if (folder != 0 && !isCluster(folder)) return false;
    }
    return true;
  }

  bool lookup(const char* path, int mask, Entry& e, Location& where) {
    auto comps = components(path);
    if (comps.empty()) return false;
    std::string last = comps.back();
    comps.pop_back();
    uint16_t folder;
    auto name = splitName(last);
    // All failures look alike to the caller: a bad name, a missing folder, a read error and an
    // absent entry each give false.
    return name && walkFolders(comps, folder) && findIn(folder, *name, mask, e, where);
  }

  bool addEntry(const char* path, const Entry& n, Location& where, uint16_t* parent = nullptr) {
    auto comps = components(path);
    if (comps.empty()) return false;
    comps.pop_back();
    uint16_t folder;
    if (!walkFolders(comps, folder)) return false;
    if (parent) *parent = folder;
    std::vector<Location> blocks;
    if (!blocksOf(folder, blocks)) return false;
    std::vector<uint8_t> block;
    for (const Location& l : blocks) {
      if (!readBlock(l, block)) return false;
      for (uint32_t i = 0; i < block.size() / 32; ++i) {
        uint8_t first = block[i * 32];
        // The first slot that is unused or deleted is taken, and where tells the caller its place
        // for later updates or undoing.
        if (first != 0 && first != kDeleted) continue;
        std::memcpy(block.data() + i * 32, n.data(), 32);
        where = l;
        where.index = i;
        return writeBlock(l, block);
      }
    }
    // The root cannot grow; a folder gets one more cluster.
    if (folder == 0) return false;
    uint16_t c = freeCluster();
    if (!c) return false;
    // A non-root folder has at least one cluster here, so there is a last one to link from. The
    // new cluster is then marked as the end.
    setFat(blocks.back().block, c);
    setFat(c, kEnd);
    std::vector<uint8_t> fresh(static_cast<size_t>(clusterSize_), kDeleted);
    std::memcpy(fresh.data(), n.data(), 32);
    where = {false, c, 0};
    return writeBlock(where, fresh) && writeFat();
  }

  bool markDeleted(const Location& where) {
    std::vector<uint8_t> block;
    if (!readBlock(where, block)) return false;
    // Only the name's first byte changes and the chain is left allocated; rename depends on this,
    // as the clusters then belong to the new entry.
    block[where.index * 32] = kDeleted;
    return writeBlock(where, block);
  }

  bool updateFirstCluster(OpenFile& o) {
    std::vector<uint8_t> block;
    if (!readBlock(o.where, block)) return false;
    // Copies just the two cluster bytes; the size on disk stays as it was until close.
    std::memcpy(block.data() + o.where.index * 32 + 26, &o.entry[26], 2);
    return writeBlock(o.where, block);
  }

  int fetch(DOS_FIND* find) {
    std::array<char, 11> pat;
    std::memcpy(pat.data(), find->state, 11);
    int mask = find->state[11];
    uint16_t folder = u16(&find->state[12]);
    // Counts slots over the whole folder. With 16 entries per 512-byte root sector, ordinal 20
    // resumes at block 1, slot 4.
    uint32_t ordinal = u32(&find->state[14]);
    std::vector<Location> blocks;
    if (!blocksOf(folder, blocks)) return -1;
    size_t perBlock = blocks.empty() ? 0 : blockSize(blocks[0]) / 32;
    std::vector<uint8_t> block;
    for (size_t b = perBlock ? ordinal / perBlock : 0; b < blocks.size(); ++b) {
      if (!readBlock(blocks[b], block)) return -1;
      for (size_t i = b == ordinal / perBlock ? ordinal % perBlock : 0; i < perBlock; ++i) {
        const uint8_t* p = block.data() + i * 32;
        if (p[0] == 0 || p[0] == kDeleted || (p[11] & 0x08)) continue;
        if (!matches(pat, p) || !attributeTest(p[11], mask)) continue;
        // Stores the slot after the match, so the next call does not return the same entry again.
        put32(&find->state[14], static_cast<uint32_t>(b * perBlock + i + 1));
        find->attrib = p[11];
        find->wr_time = u16(p + 22);
        find->wr_date = u16(p + 24);
        find->size = u32(p + 28);
        std::string base(reinterpret_cast<const char*>(p), 8), ext(reinterpret_cast<const char*>(p) + 8, 3);
        while (!base.empty() && base.back() == ' ') base.pop_back();
        while (!ext.empty() && ext.back() == ' ') ext.pop_back();
        // The dot stays even without an extension: "README" is reported as "README.". The longest
        // result is 8 + 1 + 3 = 12 characters.
        std::string name = base == "." || base == ".." ? base : base + "." + ext;
        std::memset(find->name, 0, sizeof find->name);
        std::memcpy(find->name, name.data(), name.size());
        return 0;
      }
    }
    return -1;
  }

  OpenFile* file(int handle) {
    for (OpenFile& o : files_)
      if (o.used && o.handle == handle) return &o;
    return nullptr;
  }
  OpenFile* freeFile() {
    for (OpenFile& o : files_)
      if (!o.used) return &o;
    return nullptr;
  }
  void release(OpenFile& o) {
    ::close(o.handle);
    // Comes after the close because the reset also clears the handle number.
    o = OpenFile();
  }

  std::unique_ptr<SectorStore> store_;
  // Byte offset of the volume's sector 0 within the store, added to every sector address.
  uint64_t base_;
  Fat12Format f_;
  bool protected_;
  int clusterSize_;
  std::vector<uint8_t> fat_;
  bool fatChanged_ = false;
  std::array<OpenFile, kOpenFiles> files_;
};

}  // namespace

// Both values must agree. The result points into the constant table, so it stays valid and is not
// to be freed.
const Fat12Format* fat12Format(uint8_t media, int formatNumber) {
  for (const Fat12Format& f : kFormats)
    if (f.media == media && f.formatNumber == formatNumber) return &f;
  return nullptr;
}

const Fat12Format* fat12FormatByMedia(uint8_t media) {
  // The media bytes in the table are all different, so the first match is the only one.
  for (const Fat12Format& f : kFormats)
    if (f.media == media) return &f;
  return nullptr;
}

int fat12Mount(std::unique_ptr<SectorStore> store, uint64_t base, uint8_t media, int formatNumber, bool writeProtected,
               std::unique_ptr<Fat12Volume>& out) {
  const Fat12Format* f = fat12Format(media, formatNumber);
  if (!f) return 24;
  // The volume takes over the store, so a failed load destroys both. The caller's pointer is
  // replaced only after success.
  auto v = std::make_unique<Volume>(std::move(store), base, *f, writeProtected);
  if (int rc = v->load()) return rc;
  out = std::move(v);
  return 0;
}

}  // namespace miscfuncs
