// Virtual file archives: members stored one after another as a 123-byte record and the
// member's bytes. An opened archive is read in place; a made one keeps each member in a
// private temporary file and is written in one pass when its drive ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cp932.h"
#include "miscfuncs/dos.h"
#include "miscfuncs/jstring.h"
#include "virtual_disk.h"

namespace miscfuncs {
namespace varchive {

constexpr size_t kArchives = 5;
// One pool for all archives. A slot holds a member of a made archive or one open handle of an
// opened archive.
constexpr size_t kMembers = 40;
// Record layout: path at 0, drive at 80, padded name and extension at 81 and 89, attribute at 92
// and again at 101, time at 102, date at 104, size at 106 and the name as text at 110. The
// member's bytes follow directly.
constexpr int kRecord = 123;
constexpr int kPathField = 80;

// One bound archive. The pattern, mask and cursor of a search live here, so an archive carries one
// search at a time.
struct Archive {
  bool used = false;
  int drive = -1;
  int handle = -1;
  int mode = 0;  // 1 opened, 0 made
  std::string pattern;
  std::string path;
  int mask = 0;
  uint64_t cursor = 0;  // member slot (made) or file position (opened)
  // Bounds every record read, so a walk stops at the end of the file.
  uint32_t fileSize = 0;
  // Where the first record starts.
  uint32_t dataOffset = 0;
};

// In a made archive this is a stored file or folder and lasts until the drive ends. In an opened
// archive it stands for one open handle and goes when that is closed.
struct Member {
  int drive = -1;
  int handle = -1;
  bool open = false;
  // A deleted member is passed over by lookups and its slot may be taken by a new one.
  bool deleted = false;
  uint8_t attr = 0;
  uint32_t size = 0;
  uint16_t time = 0, date = 0;
  std::string temp;  // made archives: the member's bytes until the end
  std::string path;
  uint32_t recordPos = 0;  // opened archives
  // Counted from the member's first byte, not from the start of the archive.
  uint32_t readPos = 0;
};

std::array<Archive, kArchives> g_archives;
std::array<std::unique_ptr<Member>, kMembers> g_members;

// Setting bit 0x20 folds the letter's case, so "C:" and "c:" both give 2. A null or empty path
// gives -1.
int driveIndexOf(const char* path) {
  if (!path || !*path) return -1;
  return (static_cast<unsigned char>(path[0]) | 0x20) - 'a';
}

Archive* archiveOf(int drive) {
  for (Archive& a : g_archives)
    if (a.used && a.drive == drive) return &a;
  return nullptr;
}

std::string upperPath(const char* path) {
  std::string s = path ? path : "";
  fjstrupr(s.data());
  return s;
}

// Paths compare upper-cased, the drive letter left out.
bool samePath(const std::string& a, const std::string& b) {
  // The letter is skipped because a record keeps the letter of the drive it was made on, while the
  // archive may later be bound to another: "c:\A.TXT" equals "E:\a.txt".
  std::string x = upperPath(a.c_str()), y = upperPath(b.c_str());
  return x.size() == y.size() && (x.size() < 2 || x.compare(1, std::string::npos, y, 1, std::string::npos) == 0);
}

// Components after "X:", split at backslashes outside double-byte characters.
std::vector<std::string> componentsOf(const std::string& p) {
  std::vector<std::string> out;
  std::string cur;
  // The prefix is skipped and empty components are dropped, so "C:\A\\B" gives A and B.
  size_t i = p.size() >= 2 && p[1] == ':' ? 2 : 0;
  while (i < p.size()) {
    // A lead byte at the very end counts as a single byte, so the step never passes the end of the
    // string.
    size_t n = isLeadByte(static_cast<unsigned char>(p[i])) && i + 1 < p.size() ? 2 : 1;
    if (n == 1 && p[i] == '\\') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.append(p, i, n);
    }
    i += n;
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// A name as 8 + 3 space-padded bytes, upper-cased; none when a part does not fit.
std::optional<std::array<char, 11>> split83(const std::string& comp) {
  // "read.me" becomes "READ", four spaces, "ME" and one space. The last dot divides, so "a.b.c"
  // has the name "A.B" and the extension "C".
  std::array<char, 11> n;
  n.fill(' ');
  size_t dot = std::string::npos;
  for (size_t i = 0; i < comp.size();) {
    size_t cl = isLeadByte(static_cast<unsigned char>(comp[i])) && i + 1 < comp.size() ? 2 : 1;
    if (cl == 1 && comp[i] == '.') dot = i;
    i += cl;
  }
  std::string name = upperPath(comp.substr(0, dot).c_str());
  std::string ext = dot == std::string::npos ? "" : upperPath(comp.substr(dot + 1).c_str());
  // A component without a name, such as ".TXT", is refused along with parts that are too long.
  if (name.empty() || name.size() > 8 || ext.size() > 3) return std::nullopt;
  std::memcpy(n.data(), name.data(), name.size());
  std::memcpy(n.data() + 8, ext.data(), ext.size());
  return n;
}

// The name and extension cut to 8 and 3 bytes, never inside a double-byte character.
std::string cutPart(const std::string& s, size_t room) {
  size_t i = 0;
  while (i < s.size()) {
    size_t cl = isLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
    // With room for 8 and 7 bytes kept, a double-byte character would reach 9, so the result stays
    // at 7 bytes.
    if (i + cl > room) break;
    i += cl;
  }
  return s.substr(0, i);
}

// Where split83 refuses a long part, this one shortens it: "longfilename.html" gives "LONGFILE"
// and "HTM". It fills the fixed fields of a record, which must hold something for any path.
void nameParts(const std::string& path, std::string& name, std::string& ext) {
  std::vector<std::string> parts = componentsOf(upperPath(path.c_str()));
  std::string last = parts.empty() ? "" : parts.back();
  size_t dot = std::string::npos;
  for (size_t i = 0; i < last.size();) {
    size_t cl = isLeadByte(static_cast<unsigned char>(last[i])) && i + 1 < last.size() ? 2 : 1;
    if (cl == 1 && last[i] == '.') dot = i;
    i += cl;
  }
  name = cutPart(last.substr(0, dot), 8);
  ext = dot == std::string::npos ? "" : cutPart(last.substr(dot + 1), 3);
}

// '?' matches any byte; from a '*' on, the rest of its part matches anything.
std::array<char, 11> wildcardOf(const std::array<char, 11>& n) {
  std::array<char, 11> p = n;
  for (int part = 0; part < 2; ++part) {
    bool star = false;
    for (int i = part ? 8 : 0; i < (part ? 11 : 8); ++i) {
      if (p[static_cast<size_t>(i)] == '*') star = true;
      if (star) p[static_cast<size_t>(i)] = '?';
    }
  }
  return p;
}

// 1 when the candidate is reported, 0 when not, -1 when the pattern cannot be split.
int candidateMatches(const Archive& a, const std::string& candidate, uint8_t attr) {
  // The attribute must share a bit with the search mask, even when the path is an exact match.
  if (!(attr & a.mask)) return 0;
  // Tested before the 8 + 3 split, so a member with a longer name can still be found by its full
  // path.
  if (samePath(candidate, a.pattern)) return 1;
  std::vector<std::string> want = componentsOf(upperPath(a.pattern.c_str()));
  std::vector<std::string> have = componentsOf(upperPath(candidate.c_str()));
  if (want.empty()) return -1;
  auto last = split83(want.back());
  if (!last) return -1;
  // A search stays inside the pattern's folder.
  if (have.size() != want.size()) return 0;
  // Folders must be equal after upper-casing; wildcards count only in the last component.
  for (size_t i = 0; i + 1 < want.size(); ++i)
    if (want[i] != have[i]) return 0;
  auto name = split83(have.back());
  if (!name) return 0;
  std::array<char, 11> p = wildcardOf(*last);
  // Padding takes part in the comparison: "*." has a blank extension and matches only names
  // without one, while "*.*" matches every name that fits 8 + 3.
  for (size_t i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != (*name)[i]) return 0;
  return 1;
}

void fillFind(DOS_FIND* find, const Archive& a, uint8_t attr, uint16_t time, uint16_t date, uint32_t size,
              const char* nameText) {
  // Clears the caller's whole record, so the drive is set again right after; findnext needs it to
  // find the archive.
  std::memset(find, 0, sizeof *find);
  find->drive = static_cast<uint8_t>(a.drive);
  std::vector<std::string> want = componentsOf(upperPath(a.pattern.c_str()));
  if (!want.empty())
    if (auto p = split83(want.back())) std::memcpy(find->state, wildcardOf(*p).data(), 11);
  find->attrib = attr;
  find->wr_time = time;
  find->wr_date = date;
  find->size = size;
  // Reads 13 bytes whatever the length of the text, so callers pass a zero-filled buffer of 14.
  std::memcpy(find->name, nameText, 13);
  find->name[13] = 0;
  find->handle = -1;
}

// --- Opened archives ---

bool readRecord(Archive& a, uint64_t at, uint8_t* rec) {
  // The position is 64 bits wide, so a huge size field cannot wrap the sum round to a small value.
  // A record that would pass the end of the file is not read.
  if (at + kRecord > a.fileSize) return false;
  return dos_seek(a.handle, static_cast<int>(at), 0) == static_cast<int>(at) && dos_read(a.handle, rec, kRecord) == kRecord;
}

std::string recordPath(const uint8_t* rec) {
  // The extra byte ends the string even when the path fills its whole field.
  char p[kPathField + 1] = {};
  std::memcpy(p, rec, kPathField);
  return p;
}

// The record of a path, walked from the data offset; each step moves at least one record on.
std::optional<uint32_t> findRecord(Archive& a, const std::string& path) {
  uint8_t rec[kRecord];
  // The next record lies 123 bytes plus the member's size further on: from 40, a member of 100
  // bytes leads to 263.
  for (uint64_t at = a.dataOffset; readRecord(a, at, rec); at += kRecord + static_cast<uint64_t>(vdGet32(rec + 106)))
    if (samePath(recordPath(rec), path)) return static_cast<uint32_t>(at);
  return std::nullopt;
}

int nextRecord(Archive& a, DOS_FIND* find) {
  uint8_t rec[kRecord];
  while (readRecord(a, a.cursor, rec)) {
    uint64_t at = a.cursor;
    // Moved on before the match is tested, so the next call starts after this record whether it is
    // reported or skipped.
    a.cursor = at + kRecord + static_cast<uint64_t>(vdGet32(rec + 106));
    int m = candidateMatches(a, recordPath(rec), rec[101]);
    if (m < 0) return -1;
    if (m == 0) continue;
    char text[14] = {};
    std::memcpy(text, rec + 110, 13);
    fillFind(find, a, rec[101], vdGet16(rec + 102), vdGet16(rec + 104), vdGet32(rec + 106), text);
    return 0;
  }
  return -1;
}

// --- Made archives ---

Member* liveMember(int drive, const std::string& path) {
  for (auto& m : g_members)
    if (m && !m->deleted && m->drive == drive && samePath(m->path, path)) return m.get();
  return nullptr;
}

Member* memberByHandle(int handle) {
  if (handle < 0) return nullptr;
  for (auto& m : g_members)
    if (m && m->open && m->handle == handle) return m.get();
  return nullptr;
}

std::unique_ptr<Member>* freeSlot() {
  for (auto& m : g_members)
    if (!m || m->deleted) return &m;
  return nullptr;
}

int makeTemp(std::string& path) {
  const std::string& dir = privateTempDir();
  if (dir.empty()) return -1;
  // mkostemp replaces the X characters in place, so t holds the real name afterwards. The caller's
  // path is set only when the file was made.
  std::string t = dir + "vXXXXXX";
  int fd = mkostemp(t.data(), O_CLOEXEC);
  if (fd >= 0) path = t;
  return fd;
}

void closeMember(Member& m) {
  if (m.open && m.handle >= 0) {
    struct stat st;
    // The size is taken while the descriptor is still open; writes do not update it as they go.
    if (fstat(m.handle, &st) == 0) m.size = static_cast<uint32_t>(st.st_size);
    ::close(m.handle);
  }
  m.open = false;
  m.handle = -1;
}

// Empties the drive's slots and closes whatever is still open. The temporary files of deleted
// members were unlinked by remove, so they are left out.
void releaseMembers(int drive, bool deleteTemps) {
  for (auto& m : g_members) {
    if (!m || m->drive != drive) continue;
    if (m->open && m->handle >= 0) ::close(m->handle);
    if (deleteTemps && !m->deleted && !m->temp.empty()) ::unlink(m->temp.c_str());
    m.reset();
  }
}

// A short write counts as a failure.
bool writeAll(int handle, const void* data, int n) { return dos_write(handle, data, n) == n; }

// Writes the members after the header and fixes the header's data length: 0 or the code.
int writeArchive(Archive& a) {
  std::vector<uint8_t> piece;
  try {
    // The buffer is allocated before anything is written, so a lack of memory gives code 2 with
    // the archive file untouched.
    piece.resize(kCopyPiece);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  // Records are appended behind the header that archiveCreate wrote, in the order of the slots.
  if (dos_seek(a.handle, 0, 2) < 0) return 23;
  for (auto& slot : g_members) {
    if (!slot || slot->drive != a.drive || slot->deleted) continue;
    Member& m = *slot;
    // Folders have no temporary file: they get a record with size 0 and no bytes after it.
    bool folder = m.attr & 0x10;
    // The member may still be open when the drive ends; it is closed before its bytes are copied.
    closeMember(m);
    int in = -1;
    if (!folder) {
      in = ::open(m.temp.c_str(), O_RDONLY | O_CLOEXEC);
      if (in < 0) return 1;
      struct stat st;
      if (fstat(in, &st) == 0) m.size = static_cast<uint32_t>(st.st_size);
    }
    uint8_t rec[kRecord] = {};
    std::string p = upperPath(m.path.c_str());
    // The letter of the current drive replaces the one the path was given with.
    if (!p.empty()) p[0] = static_cast<char>('a' + a.drive);
    // At most 79 bytes are copied into the zeroed record, so the path ends in a zero.
    std::memcpy(rec, p.data(), p.size() < kPathField ? p.size() : kPathField - 1);
    std::string name, ext;
    nameParts(m.path, name, ext);
    rec[80] = static_cast<uint8_t>(a.drive);
    std::memset(rec + 81, ' ', 11);
    std::memcpy(rec + 81, name.data(), name.size());
    std::memcpy(rec + 89, ext.data(), ext.size());
    rec[92] = m.attr;
    rec[101] = m.attr;
    vdPut16(rec + 102, m.time);
    vdPut16(rec + 104, m.date);
    vdPut32(rec + 106, folder ? 0 : m.size);
    std::string text = ext.empty() ? name : name + "." + ext;
    // The longest text, 8 + 1 + 3 = 12 bytes, leaves one zero in the 13-byte field.
    std::memcpy(rec + 110, text.data(), text.size() < 13 ? text.size() : 12);
    if (!writeAll(a.handle, rec, kRecord)) {
      if (in >= 0) ::close(in);
      return 23;
    }
    for (uint32_t done = 0; !folder && done < m.size;) {
      int want = static_cast<int>(m.size - done < kCopyPiece ? m.size - done : kCopyPiece);
      ssize_t got = ::read(in, piece.data(), static_cast<size_t>(want));
      // The record already states the full size, and readers find the next record from it. Fewer
      // bytes would shift all that follow, so a short read ends the write with 24.
      if (got != want) {
        ::close(in);
        return 24;
      }
      if (!writeAll(a.handle, piece.data(), want)) {
        ::close(in);
        return 23;
      }
      done += static_cast<uint32_t>(want);
    }
    if (in >= 0) ::close(in);
  }
  int size = dos_seek(a.handle, 0, 2);
  uint8_t header[kVirtualHeaderSize];
  // The header is read back so that only its length field changes.
  if (size < 0 || dos_seek(a.handle, 0, 0) != 0 || dos_read(a.handle, header, kVirtualHeaderSize) != kVirtualHeaderSize)
    return 22;
  // File size less data offset: a file of 263 bytes with data at 40 gives 223, one record of 123
  // and 100 bytes of data.
  vdPut32(header + 36, static_cast<uint32_t>(size) - vdGet32(header + 32));
  if (dos_seek(a.handle, 0, 0) != 0 || !writeAll(a.handle, header, kVirtualHeaderSize)) return 22;
  return 0;
}

class ArchiveBackend : public Backend {
public:
  void end(int drive) override { virtualEnd(drive); }
  bool ownsHandle(int handle) override { return memberByHandle(handle) != nullptr; }

  int open(const char* path, int mode) override {
    Archive* a = archiveOf(driveIndexOf(path));
    if (!a) return -1;
    if (a->mode == 1) {
      // For an opened archive the handle is only a reserved number and reads go through the
      // archive's own handle. Each open takes its own slot and position, so one member can be open
      // several times.
      auto at = findRecord(*a, path);
      std::unique_ptr<Member>* slot = at ? freeSlot() : nullptr;
      if (!slot) return -1;
      uint8_t rec[kRecord];
      if (!readRecord(*a, *at, rec)) return -1;
      int h = reserveHandle();
      if (h < 0) return -1;
      auto m = std::make_unique<Member>();
      m->drive = a->drive;
      m->handle = h;
      m->open = true;
      m->recordPos = *at;
      m->size = vdGet32(rec + 106);
      m->path = path;
      *slot = std::move(m);
      return h;
    }
    Member* m = liveMember(a->drive, path);
    // A made member can be open only once at a time, and folders cannot be opened.
    if (!m || m->open || (m->attr & 0x10)) return -1;
    int flags = mode == 0 ? O_RDONLY : mode == 1 ? O_WRONLY | O_TRUNC : O_RDWR;
    int fd = ::open(m->temp.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return -1;
    // Opening in a mode that can write stamps the member with the current date and time, even if
    // nothing is written.
    if (mode != 0) {
      m->date = vdDateNow();
      m->time = vdTimeNow();
    }
    m->handle = fd;
    m->open = true;
    return fd;
  }

  int create(const char* path, int attributes) override {
    Archive* a = archiveOf(driveIndexOf(path));
    // The path must be shorter than its 80-byte field to leave room for the zero. An existing
    // member is not replaced; the call fails.
    if (!a || a->mode != 0 || std::strlen(path) >= kPathField || liveMember(a->drive, path)) return -1;
    std::unique_ptr<Member>* slot = freeSlot();
    if (!slot) return -1;
    auto m = std::make_unique<Member>();
    // Made before the slot is touched, so a failure leaves the table as it was.
    int fd = makeTemp(m->temp);
    if (fd < 0) return -1;
    m->drive = a->drive;
    m->handle = fd;
    m->open = true;
    m->attr = static_cast<uint8_t>(attributes ? attributes : 0x20);
    m->date = vdDateNow();
    m->time = vdTimeNow();
    m->path = upperPath(path);
    *slot = std::move(m);
    return fd;
  }

  int close(int handle) override {
    Member* m = memberByHandle(handle);
    if (!m) return -1;
    Archive* a = archiveOf(m->drive);
    if (a && a->mode == 0) {
      // The member keeps its slot and temporary file, since its bytes are needed when the archive
      // is written.
      closeMember(*m);
      return 0;
    }
    ::close(m->handle);
    // In an opened archive the slot stood for this handle only, so it is freed.
    for (auto& slot : g_members)
      if (slot.get() == m) slot.reset();
    return 0;
  }

  int read(int handle, void* buffer, int count) override {
    Member* m = memberByHandle(handle);
    Archive* a = m ? archiveOf(m->drive) : nullptr;
    if (!a || count <= 0) return 0;
    if (a->mode == 0) {
      ssize_t n = ::read(m->handle, buffer, static_cast<size_t>(count));
      return n > 0 ? static_cast<int>(n) : 0;
    }
    if (m->readPos >= m->size) return 0;
    // Cut at the member's end, as the next record follows directly: size 100, position 90 and
    // count 50 give 10 bytes.
    uint32_t want = m->size - m->readPos < static_cast<uint32_t>(count) ? m->size - m->readPos : static_cast<uint32_t>(count);
    uint64_t at = static_cast<uint64_t>(m->recordPos) + kRecord + m->readPos;
    // Seeks before each read because all open members share the archive's single handle and
    // another may have moved it.
    if (at > 0x7FFFFFFF || dos_seek(a->handle, static_cast<int>(at), 0) != static_cast<int>(at)) return 0;
    int got = dos_read(a->handle, buffer, static_cast<int>(want));
    if (got > 0) m->readPos += static_cast<uint32_t>(got);
    return got > 0 ? got : 0;
  }

  int write(int handle, const void* buffer, int count) override {
    Member* m = memberByHandle(handle);
    Archive* a = m ? archiveOf(m->drive) : nullptr;
    // Members of an opened archive cannot be written.
    if (!a || a->mode != 0 || count <= 0) return 0;
    ssize_t n = ::write(m->handle, buffer, static_cast<size_t>(count));
    return n > 0 ? static_cast<int>(n) : 0;
  }

  int seek(int handle, int offset, int origin) override {
    Member* m = memberByHandle(handle);
    Archive* a = m ? archiveOf(m->drive) : nullptr;
    if (!a) return -1;
    if (a->mode == 0) {
      off_t r = lseek(m->handle, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
      return r < 0 || r > 0x7FFFFFFF ? -1 : static_cast<int>(r);
    }
    int64_t pos;
    if (origin == 0)
      pos = offset;
    else if (origin == 1)
      pos = static_cast<int64_t>(m->readPos) + offset;
    else if (offset == 0)
      pos = m->size;
    else
      return 0;
    // A position past the member's end is accepted; read then returns 0.
    if (pos < 0 || pos > 0x7FFFFFFF) return -1;
    m->readPos = static_cast<uint32_t>(pos);
    return static_cast<int>(pos);
  }

  uint32_t getfdate(int handle) override {
    Member* m = memberByHandle(handle);
    Archive* a = m ? archiveOf(m->drive) : nullptr;
    if (!a) return 0;
    // Date in the low half and time in the high half, the packing that setfdate takes apart.
    if (a->mode == 0) return m->date | static_cast<uint32_t>(m->time) << 16;
    uint8_t rec[kRecord];
    if (!readRecord(*a, m->recordPos, rec)) return 0;
    return vdGet16(rec + 104) | static_cast<uint32_t>(vdGet16(rec + 102)) << 16;
  }

  int setfdate(int handle, uint32_t date) override {
    Member* m = memberByHandle(handle);
    Archive* a = m ? archiveOf(m->drive) : nullptr;
    if (!a || a->mode != 0) return -1;
    m->date = static_cast<uint16_t>(date);
    m->time = static_cast<uint16_t>(date >> 16);
    return 0;
  }

  int remove(const char* path) override {
    Member* m = madeMember(path);
    if (!m || (m->attr & 0x10)) return -1;
    // Closed before the file is unlinked; marking it deleted then frees the slot for reuse.
    if (m->open) closeMember(*m);
    ::unlink(m->temp.c_str());
    m->deleted = true;
    return 0;
  }

  int mkdir(const char* path) override {
    Archive* a = archiveOf(driveIndexOf(path));
    if (!a || a->mode != 0 || std::strlen(path) >= kPathField || liveMember(a->drive, path)) return -1;
    std::unique_ptr<Member>* slot = freeSlot();
    if (!slot) return -1;
    auto m = std::make_unique<Member>();
    m->drive = a->drive;
    // The folder bit stands in for a temporary file, and the member is never open.
    m->attr = 0x10;
    m->date = vdDateNow();
    m->time = vdTimeNow();
    m->path = upperPath(path);
    *slot = std::move(m);
    return 0;
  }

  int rename(const char* from, const char* to) override {
    Member* m = madeMember(from);
    // Two members under one path would make two records of it.
    if (!m || std::strlen(to) >= kPathField || liveMember(m->drive, to)) return -1;
    m->path = to;
    return 0;
  }

  int setfattr(const char* path, int attributes) override {
    Member* m = madeMember(path);
    if (!m) return -1;
    m->attr = static_cast<uint8_t>(attributes);
    return 0;
  }

  int findfirst(const char* pattern, int attributes, DOS_FIND* find) override {
    find->drive = static_cast<uint8_t>(driveIndexOf(pattern));
    Archive* a = archiveOf(find->drive);
    if (!a) return -1;
    std::string oldPattern = a->pattern;
    int oldMask = a->mask;
    a->pattern = pattern;
    a->mask = attributes;
    // The cursor starts at slot 0 in a made archive and at the first record in an opened one.
    a->cursor = a->mode == 0 ? 0 : a->dataOffset;
    int rc = next(*a, find);
    if (rc != 0) {
      a->pattern = oldPattern;
      a->mask = oldMask;
    }
    return rc;
  }

  int findnext(DOS_FIND* find) override {
    Archive* a = archiveOf(find->drive);
    return a ? next(*a, find) : -1;
  }

  // The search state lies in the archive, so there is nothing to release.
  int findclose(DOS_FIND*) override { return 0; }

  int getdfree(int drive, DOS_DFREE* record) override {
    // The drive counts from 1 here, unlike the zero-based index used elsewhere.
    if (!archiveOf(drive - 1)) return -1;
    *record = DOS_DFREE{1210, 1221, 1024, 1};
    return 0;
  }

private:
  Member* madeMember(const char* path) {
    Archive* a = archiveOf(driveIndexOf(path));
    return a && a->mode == 0 ? liveMember(a->drive, path) : nullptr;
  }

  int next(Archive& a, DOS_FIND* find) {
    if (a.mode == 1) return nextRecord(a, find);
    while (a.cursor < kMembers) {
      // The cursor moves past the slot before it is tested, so the next call goes on behind it.
      Member* m = g_members[a.cursor++].get();
      if (!m || m->deleted || m->drive != a.drive) continue;
      int hit = candidateMatches(a, m->path, m->attr);
      if (hit < 0) return -1;
      if (hit == 0) continue;
      // An open member's stored size is only brought up to date on closing, so the current one is
      // asked from the descriptor.
      if (m->open) {
        struct stat st;
        if (fstat(m->handle, &st) == 0) m->size = static_cast<uint32_t>(st.st_size);
      }
      std::string name, ext;
      nameParts(m->path, name, ext);
      char text[14] = {};
      std::string t = ext.empty() ? name : name + "." + ext;
      std::memcpy(text, t.data(), t.size() < 13 ? t.size() : 12);
      fillFind(find, a, m->attr, m->time, m->date, m->attr & 0x10 ? 0 : m->size, text);
      return 0;
    }
    return -1;
  }
};

ArchiveBackend g_archiveBackend;

Archive* freeArchive() {
  for (Archive& a : g_archives)
    if (!a.used) return &a;
  return nullptr;
}

}  // namespace varchive

using namespace varchive;

Backend& archiveBackend() { return g_archiveBackend; }

// Returns 0, 1 when no archive entry is free, 21 when the file cannot be opened and 24 when its
// header cannot be read. The entry is filled only after the header was read, so a failure leaves
// it free.
int archiveStart(int drive, const char* path) {
  Archive* a = freeArchive();
  if (!a) return 1;
  int h = dos_open(path, 0);
  if (h < 0) return 21;
  uint8_t header[kVirtualHeaderSize];
  int size = dos_seek(h, 0, 2);
  if (size < 0 || dos_seek(h, 0, 0) != 0 || dos_read(h, header, kVirtualHeaderSize) != kVirtualHeaderSize) {
    dos_close(h);
    return 24;
  }
  *a = Archive();
  a->used = true;
  a->drive = drive;
  a->handle = h;
  a->mode = 1;
  a->path = path;
  a->fileSize = static_cast<uint32_t>(size);
  a->dataOffset = vdGet32(header + 32);
  return 0;
}

int archiveCreate(int drive, const char* path, const uint8_t* binInfo) {
  Archive* a = freeArchive();
  if (!a) return 1;
  int h = dos_create(path, 0);
  if (h < 0) return 21;
  uint8_t header[kVirtualHeaderSize] = {};
  // binInfo must supply at least 24 bytes.
  std::memcpy(header, binInfo, 24);
  vdPut16(header + 24, 40);
  vdPut16(header + 28, 40);
  // The data offset, which archiveStart reads back. The length at 36 stays 0 until writeArchive
  // fills it in.
  vdPut32(header + 32, 40);
  if (dos_write(h, header, kVirtualHeaderSize) != kVirtualHeaderSize) {
    dos_close(h);
    return 23;
  }
  *a = Archive();
  a->used = true;
  a->drive = drive;
  a->handle = h;
  a->mode = 0;
  a->path = path;
  a->dataOffset = kVirtualHeaderSize;
  // The archive is entered in the table first, because members can be added only to a drive that
  // archiveOf finds. On failure, members made so far are dropped and the entry is freed.
  int rc = vdWriteInitialFolders(binInfo, drive);
  if (rc != 0) {
    dos_close(h);
    releaseMembers(drive, true);
    *a = Archive();
  }
  return rc;
}

int archiveEnd(int drive) {
  Archive* a = archiveOf(drive);
  if (!a) return 0;
  int rc = 0;
  if (a->mode == 0) {
    // Must come before releaseMembers, which unlinks the temporary files the members are copied
    // from.
    rc = writeArchive(*a);
    dos_close(a->handle);
    // A half-written archive never remains.
    if (rc != 0) dos_delete(a->path.c_str());
    releaseMembers(drive, true);
  } else {
    dos_close(a->handle);
    // Nothing was made for an opened archive; only handles still open are closed and their slots
    // freed.
    releaseMembers(drive, false);
  }
  *a = Archive();
  return rc;
}

}  // namespace miscfuncs
