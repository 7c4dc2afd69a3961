// Virtual disk files: the header with its bin-info record and document texts, the
// table of file-system codes, the virtual-drive table and the sector store.
#include "virtual_disk.h"

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fpbase/atomic_file.h"
#include "miscfuncs/dos.h"
#include "miscfuncs/pathutil.h"
#include "miscfuncs/testing.h"
#include "miscfuncs/vdisk.h"

namespace miscfuncs {
namespace vdisk {

// Maps four-character file-system codes to disk geometry and serves virtual disk files bound to
// drive numbers. virtualStart and virtualCreate look up the code at byte 16 of the bin-info
// record: bit 15 of its value hands the drive to the archive back-end, while other values go to a
// sector store kept here. virtualEnd must follow to release the drive, and for a store made here
// it also completes the header. The storeXd calls find their store by drive number in the shared
// tables. The extern "C" functions below work on a closed file by path and leave those tables
// alone.
struct FsRow {
  const char* code;
  uint32_t value;
  bool params;
  uint16_t format, tracks;
  uint8_t media, flag0;
  uint8_t sectors[3], size[3];
};

// Rows in lookup order: the first row of a code or a value wins.
const FsRow kFsTable[] = {
    {"FT00", 0x8000, false, 0, 0, 0, 0, {0, 0, 0}, {0, 0, 0}},
    {"FT01", 0x8000, false, 0, 0, 0, 0, {0, 0, 0}, {0, 0, 0}},
    {"FTFF", 0x8000, false, 0, 0, 0, 0, {0, 0, 0}, {0, 0, 0}},
    {"HP03", 0x8000, false, 0, 0, 0, 0, {0, 0, 0}, {0, 0, 0}},
    {"NT03", 0x8000, false, 0, 0, 0, 0, {0, 0, 0}, {0, 0, 0}},
    {"O_00", 0x4140, true, 7, 160, 0x70, 0x40, {16, 16, 5}, {1, 1, 3}},
    {"O_01", 0x4140, true, 9, 152, 0x90, 0x00, {26, 26, 8}, {0, 1, 3}},
    {"S_00", 0x4200, true, 7, 160, 0x70, 0x00, {16, 16, 16}, {0, 1, 1}},
    {"P_00", 0x0100, true, 7, 160, 0x70, 0x40, {16, 16, 16}, {1, 1, 1}},
    {"P_01", 0x0100, true, 9, 160, 0x90, 0x40, {15, 15, 15}, {2, 2, 2}},
    {"I_00", 0x4300, true, 9, 154, 0x90, 0x00, {26, 26, 26}, {0, 1, 1}},
    {"HH00", 0x8400, true, 9, 154, 0x90, 0x40, {8, 8, 8}, {3, 3, 3}},
    {"N_00", 0x4700, true, 9, 154, 0x90, 0x00, {26, 26, 26}, {0, 1, 1}},
    {"U_00", 0x8500, true, 15, 160, 0x30, 0x40, {18, 18, 18}, {2, 2, 2}},
    {"F_00", 0x0200, true, 9, 160, 0x90, 0x40, {8, 8, 8}, {3, 3, 3}},
    {"L_00", 0x0300, true, 7, 160, 0x70, 0x40, {9, 9, 9}, {2, 2, 2}},
    {"L_01", 0x0300, true, 9, 160, 0x90, 0x40, {15, 15, 15}, {2, 2, 2}},
    {"G_00", 0x2100, true, 7, 160, 0x70, 0x40, {16, 16, 16}, {1, 1, 1}},
    {"B_00", 0x8100, true, 9, 154, 0x90, 0x40, {8, 8, 8}, {3, 3, 3}},
    {"H_00", 0x8220, true, 9, 154, 0x90, 0x40, {8, 8, 8}, {3, 3, 3}},
    {"HA00", 0x8240, true, 9, 154, 0x90, 0x40, {8, 8, 8}, {3, 3, 3}},
    {"HA00", 0x8260, true, 9, 154, 0x90, 0x40, {8, 8, 8}, {3, 3, 3}},
    {"PB00", 0x7000, true, 9, 160, 0x90, 0x40, {15, 15, 15}, {2, 2, 2}},
    {"NL00", 0x4600, true, 9, 154, 0x90, 0x00, {26, 26, 26}, {0, 1, 1}},
    {"C_00", 0x8800, true, 9, 154, 0x90, 0x40, {8, 8, 8}, {3, 3, 3}},
    {"OD00", 0x8700, true, 9, 160, 0x90, 0x40, {18, 18, 18}, {2, 2, 2}},
    {"HFFF", 0x3000, true, 15, 160, 0x30, 0x40, {18, 18, 18}, {2, 2, 2}},
    {"SB00", 0x8600, true, 9, 154, 0x90, 0x40, {8, 8, 8}, {3, 3, 3}},
    {"NP00", 0x4800, true, 9, 154, 0x90, 0x00, {26, 26, 26}, {0, 1, 1}},
    {"BA00", 0x8A00, true, 9, 154, 0x90, 0x40, {8, 8, 8}, {3, 3, 3}},
    {"UC00", 0x0400, true, 9, 154, 0x90, 0x40, {8, 8, 8}, {3, 3, 3}},
};
// A row added to or removed from the table has to change this count too.
static_assert(sizeof kFsTable / sizeof kFsTable[0] == 31, "file-system table rows");

// Five leading bytes, then three track groups of six bytes each, then two bytes that stay zero.
constexpr int kParamSize = 25;
// Ten 16-bit words, in the order descriptorOf gives them.
constexpr int kDescriptorSize = 20;
constexpr int kDocBlock = 258;
// Half of kDocBlock: the two texts lie back to back, so the second starts 129 bytes into the
// block.
constexpr int kDocText = 129;

// Writes exactly kParamSize bytes. A row without geometry gives five 0xFF bytes followed by zeros,
// so a caller can tell it from an unknown code, for which GetFs2Fdpd leaves all zeros.
void paramBlock(const FsRow& r, uint8_t* out) {
  std::memset(out, 0, kParamSize);
  if (!r.params) {
    std::memset(out, 0xFF, 5);
    return;
  }
  vdPut16(out, r.format);
  vdPut16(out + 2, r.tracks);
  out[4] = r.media;
  for (int g = 0; g < 3; ++g) {
    uint8_t* t = out + 5 + 6 * g;
    // The groups start at bytes 5, 11 and 17. Only the first group takes its flag from the row;
    // the other two have 0x40 fixed.
    t[0] = g == 0 ? r.flag0 : 0x40;
    t[1] = r.sectors[g];
    t[2] = r.size[g];
  }
}

// Compares four characters at most, so the code may sit in a header without a terminating zero.
// Null or an unlisted code gives null.
const FsRow* rowOf(const char* code) {
  if (!code) return nullptr;
  for (const FsRow& r : kFsTable)
    if (std::strncmp(code, r.code, 4) == 0) return &r;
  return nullptr;
}

// The store descriptor: media type, then flag, sectors and size code of the three track groups.
std::array<uint16_t, 10> descriptorOf(const uint8_t* params) {
  // These offsets follow the layout of paramBlock: the media byte at 4, then the first three bytes
  // of each group. A change there has to be made here as well.
  static const int kBytes[10] = {4, 5, 6, 7, 11, 12, 13, 17, 18, 19};
  std::array<uint16_t, 10> d{};
  for (size_t i = 0; i < 10; ++i) d[i] = params[kBytes[i]];
  return d;
}

// A file opened through the dispatch, closed when it goes out of scope.
struct DosFile {
  int handle = -1;
  // A null path opens nothing. Callers use that to wrap a handle they already have, and must set
  // the handle back to -1 before the scope ends if it is to stay open.
  DosFile(const char* path, int mode) : handle(path ? dos_open(path, mode) : -1) {}
  ~DosFile() {
    if (handle >= 0) dos_close(handle);
  }
  bool ok() const { return handle >= 0; }
  bool readAt(uint32_t at, void* out, int n) {
    // dos_seek takes a signed position, so offsets above 0x7FFFFFFF are refused before the cast. A
    // short read counts as failure.
    return at <= 0x7FFFFFFF && dos_seek(handle, static_cast<int>(at), 0) == static_cast<int>(at) &&
           dos_read(handle, out, n) == n;
  }
  bool writeAt(uint32_t at, const void* data, int n) {
    return at <= 0x7FFFFFFF && dos_seek(handle, static_cast<int>(at), 0) == static_cast<int>(at) &&
           dos_write(handle, data, n) == n;
  }
};

// --- Drive table and sector stores ---

constexpr size_t kDrives = 10;
// Fewer stores than drives: a sixth store is refused with code 1 even when drive entries are free,
// while archives take no slot here.
constexpr size_t kStores = 5;
// Limit on the records of one store, applied both when a file is listed and when a sector is
// added.
constexpr size_t kStoreSectors = 1536;

struct DriveEntry {
  bool used = false;
  int drive = -1;
  int mode = 0;  // 0 archive, 1 sector store
};

struct SectorRecord {
  uint16_t index;
  uint32_t pos;  // of the record's 16-bit index
};

struct Store {
  bool used = false;
  // True for a store read from an existing file. Such a store refuses writes, and storeEnd leaves
  // its header as it is.
  bool opened = false;
  int drive = -1;
  // Stays open from storeOpen or storeMake until storeEnd or clearStore.
  int handle = -1;
  // In file order, which is the order of writing and need not be the order of the indexes.
  std::vector<SectorRecord> records;
  std::array<uint16_t, 10> descriptor{};
  // Position of the descriptor; the first record follows kDescriptorSize bytes later.
  uint32_t dataOffset = 0;
  std::string path;
};

std::array<DriveEntry, kDrives> g_drives;
std::array<Store, kStores> g_stores;

DriveEntry* driveOf(int drive) {
  for (DriveEntry& d : g_drives)
    if (d.used && d.drive == drive) return &d;
  return nullptr;
}

Store* storeOf(int drive) {
  for (Store& s : g_stores)
    if (s.used && s.drive == drive) return &s;
  return nullptr;
}

Store* freeStore() {
  for (Store& s : g_stores)
    if (!s.used && s.handle < 0) return &s;
  return nullptr;
}

// Closes the file before the reset, since the assignment alone would lose the open handle.
void clearStore(Store& s) {
  if (s.handle >= 0) dos_close(s.handle);
  s = Store();
}

// Group 0 is the first track, group 1 the second and group 2 the rest. With 16 sectors in each of
// the first two, indexes 0 to 15 are group 0, 16 to 31 group 1, and 32 onwards group 2.
int groupOf(const Store& s, uint32_t index) {
  uint32_t count0 = s.descriptor[2], count1 = s.descriptor[5];
  if (index < count0) return 0;
  if (index < count0 + count1) return 1;
  return 2;
}

uint32_t sectorSize(const Store& s, uint32_t index) {
  // Size codes stand at words 3, 6 and 9 of the descriptor. Code 1 gives 256 bytes and code 3
  // gives 1024; the mask keeps the shift at 7 or less.
  return 128u << (s.descriptor[3 + 3 * groupOf(s, index)] & 7);
}

// A linear search. Null means the sector has no record in the file, which a read answers with the
// fill byte and a write with a new record.
const SectorRecord* recordOf(const Store& s, uint32_t index) {
  for (const SectorRecord& r : s.records)
    if (r.index == index) return &r;
  return nullptr;
}

// The store's sector index of a linear sector, by the caller's geometry.
bool storeIndex(const Store& s, const XD_DISK& d, int sector, uint32_t& index) {
  if (sector < 0 || d.sectorsPerTrack == 0 || d.heads == 0) return false;
  uint64_t spt = d.sectorsPerTrack, heads = d.heads, n = static_cast<uint64_t>(sector);
  // Worked example: 5 sectors per track, 2 heads and sector 17 give cylinder 1, head 1, sector 2.
  // With track counts of 16, 16 and 5 the index is 16 + 16 + 5 * (1 + 2 - 2) + 2 = 39.
  uint64_t c = n / spt / heads, h = (n / spt) % heads, sec = n % spt;
  uint64_t count0 = s.descriptor[2], count1 = s.descriptor[5], count2 = s.descriptor[8];
  uint64_t i;
  if (c == 0 && h == 0)
    i = sec;
  else if (c == 0 && h == 1)
    i = count0 + sec;
  else
    i = count0 + count1 + count2 * (h + 2 * c - 2) + sec;
  // A record keeps its index in 16 bits, so a larger one could not be stored or found.
  if (i > 0xFFFF) return false;
  index = static_cast<uint32_t>(i);
  return true;
}

// Builds the store in a local and moves it into the slot only when the whole file has been listed,
// so a failed open leaves the slot free. Returns 1 without a free slot and 24 for a file that
// can't be opened or read.
int storeOpen(int drive, const char* path) {
  Store* s = freeStore();
  if (!s) return 1;
  Store st;
  st.records.reserve(kStoreSectors);
  st.handle = dos_open(path, 0);
  if (st.handle < 0) return 24;
  // The guard closes the file on each early return below. It has to give up the handle before the
  // store takes it over, or the store would keep a closed one.
  DosFile guard(nullptr, 0);
  guard.handle = st.handle;
  uint8_t header[kVirtualHeaderSize];
  uint8_t desc[kDescriptorSize];
  int size = dos_seek(st.handle, 0, 2);
  if (size < 0 || !guard.readAt(0, header, kVirtualHeaderSize)) return 24;
  st.dataOffset = vdGet32(header + 32);
  if (!guard.readAt(st.dataOffset, desc, kDescriptorSize)) return 24;
  for (size_t i = 0; i < 10; ++i) st.descriptor[i] = vdGet16(desc + 2 * i);
  // Every record of the file is listed; the walk moves on by each record's own size.
  uint64_t at = static_cast<uint64_t>(st.dataOffset) + kDescriptorSize;
  while (at < static_cast<uint64_t>(size)) {
    uint8_t idx[2];
    if (st.records.size() >= kStoreSectors || !guard.readAt(static_cast<uint32_t>(at), idx, 2)) return 24;
    uint16_t index = vdGet16(idx);
    st.records.push_back({index, static_cast<uint32_t>(at)});
    // The step is two index bytes plus the data. With the descriptor at 40 the first record is at
    // 60, and after a 256-byte sector the next is at 318.
    at += 2 + sectorSize(st, index);
  }
  guard.handle = -1;
  st.used = true;
  st.opened = true;
  st.drive = drive;
  st.path = path;
  *s = std::move(st);
  return 0;
}

// Writes header and descriptor, then has the initial folders written. The descriptor must be
// stored first, because it fixes the size of every record that follows.
int storeMake(int drive, const char* path, const uint8_t* binInfo, const std::array<uint16_t, 10>& descriptor) {
  Store* s = freeStore();
  if (!s) return 1;
  Store st;
  st.records.reserve(kStoreSectors);
  st.handle = dos_create(path, 0);
  if (st.handle < 0) return 22;
  uint8_t header[kVirtualHeaderSize] = {};
  std::memcpy(header, binInfo, 24);
  // Both text offsets and the data offset point just past the header, meaning that there is no
  // text block. The text lengths and the data length at byte 36 start as zero; storeEnd fills in
  // the latter.
  vdPut16(header + 24, 40);
  vdPut16(header + 28, 40);
  vdPut32(header + 32, 40);
  uint8_t desc[kDescriptorSize];
  for (size_t i = 0; i < 10; ++i) vdPut16(desc + 2 * i, descriptor[i]);
  if (dos_write(st.handle, header, kVirtualHeaderSize) != kVirtualHeaderSize ||
      dos_write(st.handle, desc, kDescriptorSize) != kDescriptorSize) {
    dos_close(st.handle);
    return 23;
  }
  st.used = true;
  st.drive = drive;
  st.descriptor = descriptor;
  st.dataOffset = kVirtualHeaderSize;
  st.path = path;
  *s = std::move(st);
  // The store is already in its slot here, so sector writes made by the folder writer can find it
  // by drive number.
  int rc = vdWriteInitialFolders(binInfo, drive);
  if (rc != 0) clearStore(*s);
  return rc;
}

// Closes the store and frees its slot on every path. For a store made by storeMake it first
// records the data length.
int storeEnd(Store& s) {
  int rc = 0;
  if (!s.opened) {
    uint8_t header[kVirtualHeaderSize];
    DosFile f(nullptr, 0);
    f.handle = s.handle;
    int size = dos_seek(s.handle, 0, 2);
    bool ok = size >= 0 && f.readAt(0, header, kVirtualHeaderSize);
    if (ok) {
      // The length counts the descriptor too: a file of 318 bytes with its data at 40 gets 278.
      vdPut32(header + 36, static_cast<uint32_t>(size) - s.dataOffset);
      ok = f.writeAt(0, header, kVirtualHeaderSize);
    }
    f.handle = -1;
    if (!ok) {
      dos_close(s.handle);
      // Closed here because the file is deleted next; the -1 keeps clearStore from closing the
      // handle again.
      s.handle = -1;
      dos_delete(s.path.c_str());
      rc = 22;
    }
  }
  clearStore(s);
  return rc;
}

// Empty until setInitialFolderWriter is called, and until then storeMake ends with code 1.
std::function<int(const uint8_t*, const char*)> g_folderWriter;

}  // namespace vdisk

using namespace vdisk;

void setInitialFolderWriter(std::function<int(const uint8_t* binInfo, const char* drive)> writer) {
  g_folderWriter = std::move(writer);
}

int vdWriteInitialFolders(const uint8_t* binInfo, int drive) {
  char name[3] = {static_cast<char>('A' + drive), ':', 0};
  // Without a converter engine nothing offers the folders: the engine call's mapped 1.
  return g_folderWriter ? g_folderWriter(binInfo, name) : 1;
}

uint16_t vdDateNow() {
  DOS_DATE d;
  dos_getdate(&d);
  // Day in bits 0 to 4, month in bits 5 to 8, and years since 1980 in the seven bits above.
  return static_cast<uint16_t>((d.year - 1980) << 9 | d.month << 5 | d.day);
}

uint16_t vdTimeNow() {
  DOS_TIME t;
  dos_gettime(&t);
  // Seconds are halved to fit five bits, so odd seconds are lost: 13:45:30 becomes 26624 + 1440 +
  // 15 = 28079.
  return static_cast<uint16_t>(t.hour << 11 | t.minute << 5 | t.second / 2);
}

// Returns 1 if the drive is already bound or the table is full, 21 if the file won't open, 24 if
// its header is short, and otherwise the result of the back-end.
int virtualStart(int drive, const char* path) {
  if (driveOf(drive)) return 1;
  DriveEntry* entry = nullptr;
  for (DriveEntry& d : g_drives)
    if (!d.used) {
      entry = &d;
      break;
    }
  if (!entry) return 1;
  uint8_t header[kVirtualHeaderSize];
  {
    // The inner scope closes this handle before the back-end opens the same file for itself.
    DosFile f(path, 0);
    if (!f.ok()) return 21;
    if (dos_read(f.handle, header, kVirtualHeaderSize) != kVirtualHeaderSize) return 24;
  }
  uint32_t value = GetFs2Fdpd(reinterpret_cast<const char*>(header + 16), nullptr);
  // An unknown code has the value 0 and so is opened as a sector store, whose layout comes from
  // the file's own descriptor.
  int mode = value & 0x8000 ? 0 : 1;
  *entry = DriveEntry{true, drive, mode};
  int rc = mode == 0 ? archiveStart(drive, path) : storeOpen(drive, path);
  if (rc != 0) *entry = DriveEntry();
  return rc;
}

// Needs at least 24 bytes of bin-info, with the code at byte 16. Unlike virtualStart it rejects an
// unknown code, because the new descriptor is built from the table row.
int virtualCreate(int drive, const char* path, const uint8_t* binInfo) {
  if (!binInfo || driveOf(drive)) return 1;
  DriveEntry* entry = nullptr;
  for (DriveEntry& d : g_drives)
    if (!d.used) {
      entry = &d;
      break;
    }
  if (!entry) return 1;
  uint8_t params[kParamSize];
  uint32_t value = GetFs2Fdpd(reinterpret_cast<const char*>(binInfo + 16), params);
  int mode = value & 0x8000 ? 0 : 1;
  *entry = DriveEntry{true, drive, mode};
  int rc;
  if (mode == 0) {
    rc = archiveCreate(drive, path, binInfo);
  } else if (value == 0) {
    rc = 1;  // a code of no known disk format has no sector layout
  } else {
    rc = storeMake(drive, path, binInfo, descriptorOf(params));
  }
  // The entry is taken before the back-end runs and has to be given back on failure, or the drive
  // would stay bound to nothing.
  if (rc != 0) *entry = DriveEntry();
  return rc;
}

// An unbound drive gives 0. The entry is released even when the closing write fails, so the caller
// gets the code but can't try again.
int virtualEnd(int drive) {
  DriveEntry* entry = driveOf(drive);
  if (!entry) return 0;
  int rc = 0;
  if (entry->mode == 0) {
    rc = archiveEnd(drive);
  } else if (Store* s = storeOf(drive)) {
    rc = storeEnd(*s);
  }
  *entry = DriveEntry();
  return rc;
}

// Accepts the disk only if its mode equals the store's media type. The drive name set here is what
// storeXdRead and storeXdWrite use to find the store.
int storeXdInit(int drive, XD_DISK* disk) {
  Store* s = storeOf(drive);
  if (!s || disk->mode != s->descriptor[0]) return 1;
  disk->driveIndex = static_cast<uint16_t>(drive);
  disk->drive[0] = static_cast<char>('A' + drive);
  disk->drive[1] = ':';
  disk->drive[2] = 0;
  return 0;
}

int storeXdRead(XD_DISK* disk, int sector, void* buffer, int count) {
  // Setting bit 0x20 makes the letter lower case, so "C" and "c" both give drive 2.
  Store* s = storeOf((static_cast<unsigned char>(disk->drive[0]) | 0x20) - 'a');
  if (!s) return 1;
  if (count < 0) return 24;
  uint32_t index;
  if (!storeIndex(*s, *disk, sector, index)) return 24;
  const int size = 128 << (disk->sizeCode & 7);
  auto* out = static_cast<uint8_t*>(buffer);
  DosFile f(nullptr, 0);
  f.handle = s->handle;
  int rc = 0;
  // The count is in bytes. The last sector may be partial, and then only the bytes asked for are
  // read.
  for (int done = 0; done < count; done += size, ++index) {
    int n = count - done < size ? count - done : size;
    const SectorRecord* r = index <= 0xFFFF ? recordOf(*s, index) : nullptr;
    if (!r) {
      std::memset(out + done, disk->fillByte & 0xFF, static_cast<size_t>(n));
      continue;
    }
    // A sector of another size than the record's would read across records.
    if (static_cast<uint32_t>(size) != sectorSize(*s, index) || !f.readAt(r->pos + 2, out + done, n)) {
      rc = 24;
      break;
    }
  }
  f.handle = -1;
  return rc;
}

// Only a store made by storeMake can be written. A sector that already has a record is overwritten
// in place; a new one is appended.
int storeXdWrite(XD_DISK* disk, int sector, const void* buffer, int count) {
  Store* s = storeOf((static_cast<unsigned char>(disk->drive[0]) | 0x20) - 'a');
  if (!s) return 24;
  if (s->opened || count < 0) return 23;
  uint32_t index;
  if (!storeIndex(*s, *disk, sector, index)) return 23;
  const int size = 128 << (disk->sizeCode & 7);
  const auto* in = static_cast<const uint8_t*>(buffer);
  std::vector<uint8_t> whole(static_cast<size_t>(size));
  DosFile f(nullptr, 0);
  f.handle = s->handle;
  int rc = 0;
  for (int done = 0; done < count; done += size, ++index) {
    int n = count - done < size ? count - done : size;
    // Every record of the file has its track group's size, so the file can be walked again.
    if (index > 0xFFFF || static_cast<uint32_t>(size) != sectorSize(*s, index)) {
      rc = 23;
      break;
    }
    // A short last piece is padded with zeros to a full sector, since the record has to keep its
    // full size.
    std::memset(whole.data(), 0, whole.size());
    std::memcpy(whole.data(), in + done, static_cast<size_t>(n));
    const SectorRecord* r = recordOf(*s, index);
    bool ok;
    if (r) {
      ok = f.writeAt(r->pos + 2, whole.data(), size);
    } else {
      // The end position is taken before the write because it becomes the record's position; the
      // seek also makes the two writes below append.
      int end = dos_seek(s->handle, 0, 2);
      uint8_t idx[2];
      vdPut16(idx, index);
      ok = s->records.size() < kStoreSectors && end >= 0 && dos_write(s->handle, idx, 2) == 2 &&
           dos_write(s->handle, whole.data(), size) == size;
      if (ok) s->records.push_back({static_cast<uint16_t>(index), static_cast<uint32_t>(end)});
    }
    if (!ok) {
      rc = 23;
      break;
    }
  }
  f.handle = -1;
  return rc;
}

}  // namespace miscfuncs

using namespace miscfuncs;
using namespace miscfuncs::vdisk;

extern "C" {

// The parameter block, if given, must hold 25 bytes and is filled in either case. Of the two HA00
// rows the first answers, so that code gives 0x8240.
uint32_t GetFs2Fdpd(const char* code, uint8_t* params) {
  const FsRow* r = rowOf(code);
  if (!r) {
    if (params) std::memset(params, 0, kParamSize);
    return 0;
  }
  if (params) paramBlock(*r, params);
  return r->value;
}

// The buffer needs five bytes. Several codes can share a value, so the way back may differ: O_01
// gives 0x4140, which comes back as O_00.
int GetCf2Fs(uint32_t value, char* code) {
  for (const FsRow& r : kFsTable)
    if (r.value == value) {
      if (code) {
        std::memcpy(code, r.code, 4);
        code[4] = 0;
      }
      return 0;
    }
  if (code) std::memset(code, 0, 5);
  return -1;
}

// Replaces just the first 24 bytes of the header; text offsets, data offset and lengths stay as
// they were.
int SetBinInfo(const char* path, const uint8_t* record) {
  if (!record) return 23;
  DosFile f(path, 2);
  if (!f.ok()) return 21;
  return dos_write(f.handle, record, 24) == 24 ? 0 : 23;
}

// A short file and a wrong signature both give 12. With a null record the call just tests for a
// virtual disk file.
int GetBinInfo(const char* path, uint8_t* record) {
  DosFile f(path, 0);
  if (!f.ok()) return 21;
  uint8_t header[kVirtualHeaderSize];
  if (dos_read(f.handle, header, kVirtualHeaderSize) != kVirtualHeaderSize || vdGet16(header) != kVirtualSignature)
    return 12;
  if (record) std::memcpy(record, header, 24);
  return 0;
}

// Puts both texts between header and data, which makes the data start at 298. Either text may be
// null and is then stored as empty.
int SetDocInfo(const char* path, const char* text1, const char* text2, uint32_t value) {
  uint8_t header[kVirtualHeaderSize];
  uint8_t block[kDocBlock] = {};
  // A text of 129 bytes or more fills its half with no terminating zero; the rest is cut off.
  size_t len1 = text1 ? strnlen(text1, kDocText) : 0;
  size_t len2 = text2 ? strnlen(text2, kDocText) : 0;
  if (len1) std::memcpy(block, text1, len1);
  if (len2) std::memcpy(block + kDocText, text2, len2);
  DosFile f(path, 2);
  if (!f.ok()) return 21;
  if (!f.readAt(0, header, kVirtualHeaderSize)) return 23;
  uint32_t off1 = vdGet16(header + 24), off2 = vdGet16(header + 28);
  uint32_t dataOffset = vdGet32(header + 32), dataLength = vdGet32(header + 36);
  // The block is rewritten in place only over the block this call writes; any other layout
  // moves the data to its new offset, so that the header never points beside it.
  bool move = !(off1 == kVirtualHeaderSize && off2 == kVirtualHeaderSize + kDocText &&
                dataOffset == kVirtualHeaderSize + kDocBlock);
  vdPut32(header + 8, value);
  vdPut16(header + 24, 40);
  vdPut16(header + 26, static_cast<uint32_t>(len1));
  vdPut16(header + 28, 40 + kDocText);
  vdPut16(header + 30, static_cast<uint32_t>(len2));
  vdPut32(header + 32, kVirtualHeaderSize + kDocBlock);
  if (!move) return f.writeAt(0, header, kVirtualHeaderSize) && f.writeAt(kVirtualHeaderSize, block, kDocBlock) ? 0 : 23;

  std::vector<uint8_t> piece;
  try {
    piece.resize(kCopyPiece);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  // A native file is rebuilt beside itself and renamed over the old one, so that a failure
  // halfway leaves the old file whole.
  if (auto native = nativePath(path)) {
    fpbase::AtomicFile out(*native);
    if (!out.open()) return 21;
    if (!out.write(header, kVirtualHeaderSize) || !out.write(block, kDocBlock)) return 23;
    // Copies in pieces: 70000 bytes go as 30720, 30720 and 8560.
    for (uint32_t done = 0; done < dataLength;) {
      int n = static_cast<int>(dataLength - done < kCopyPiece ? dataLength - done : kCopyPiece);
      if (!f.readAt(dataOffset + done, piece.data(), n)) return 24;
      if (!out.write(piece.data(), static_cast<size_t>(n))) return 23;
      done += static_cast<uint32_t>(n);
    }
    // The old file must not be held open while the new one is renamed over it.
    dos_close(f.handle);
    f.handle = -1;
    return out.commit() ? 0 : 23;
  }
  // On a mounted drive the data goes through a temporary copy and back after the new header.
  char temp[260];
  GetTemporaryPathName(nullptr, "", nullptr, temp);
  if (!*temp) return 21;
  int rc = 0;
  {
    // The detour is needed because old and new places overlap: moving data from 40 to 298 front to
    // back would overwrite bytes not yet read. The scope closes the copy before it is deleted.
    DosFile t(temp, 2);
    if (!t.ok()) rc = 21;
    for (uint32_t done = 0; rc == 0 && done < dataLength;) {
      int n = static_cast<int>(dataLength - done < kCopyPiece ? dataLength - done : kCopyPiece);
      if (!f.readAt(dataOffset + done, piece.data(), n)) rc = 24;
      else if (!t.writeAt(done, piece.data(), n)) rc = 23;
      done += static_cast<uint32_t>(n);
    }
    // The first write to the disk file itself, made once all data is in the copy; a failure before
    // this leaves the file unchanged.
    if (rc == 0 && !(f.writeAt(0, header, kVirtualHeaderSize) && f.writeAt(kVirtualHeaderSize, block, kDocBlock)))
      rc = 23;
    for (uint32_t done = 0; rc == 0 && done < dataLength;) {
      int n = static_cast<int>(dataLength - done < kCopyPiece ? dataLength - done : kCopyPiece);
      if (!t.readAt(done, piece.data(), n)) rc = 24;
      else if (!f.writeAt(kVirtualHeaderSize + kDocBlock + done, piece.data(), n)) rc = 23;
      done += static_cast<uint32_t>(n);
    }
  }
  dos_delete(temp);
  return rc;
}

// Each text buffer must hold 129 bytes and may be null. A text that fills all 129 comes back
// without a terminating zero.
int GetDocInfo(const char* path, char* text1, char* text2, uint8_t* record) {
  DosFile f(path, 0);
  if (!f.ok()) return 21;
  uint8_t header[kVirtualHeaderSize];
  if (dos_read(f.handle, header, kVirtualHeaderSize) != kVirtualHeaderSize || vdGet16(header) != kVirtualSignature)
    return 12;
  if (record) std::memcpy(record, header, 24);
  uint32_t off1 = vdGet16(header + 24), off2 = vdGet16(header + 28), dataOffset = vdGet32(header + 32);
  // Data right after the header means there is no text block, so nothing is read below and both
  // texts come out empty.
  if (dataOffset == kVirtualHeaderSize) off1 = off2 = kVirtualHeaderSize;
  uint8_t block[kDocBlock + 1] = {};
  // Texts can lie only between header and data. Data at 298 gives the full 258 bytes; data at 100
  // gives 60.
  uint32_t have = dataOffset > kVirtualHeaderSize ? dataOffset - kVirtualHeaderSize : 0;
  if (have > kDocBlock) have = kDocBlock;
  if (have && dos_read(f.handle, block, static_cast<int>(have)) != static_cast<int>(have)) return 24;
  // Each text is taken from its place in the block, never from past what was read.
  auto take = [&](char* out, uint32_t offset) {
    if (!out) return;
    std::memset(out, 0, kDocText);
    // An offset inside the header is turned into the end of the block, which yields an empty text.
    uint32_t from = offset >= kVirtualHeaderSize ? offset - kVirtualHeaderSize : have;
    for (uint32_t i = 0; i < kDocText && from + i < have && block[from + i]; ++i) out[i] = static_cast<char>(block[from + i]);
  };
  take(text1, off1);
  take(text2, off2);
  return 0;
}

}  // extern "C"
