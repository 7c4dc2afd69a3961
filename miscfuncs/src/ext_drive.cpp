// The external-disk back-end: the FAT12 volume of a real floppy, read and written
// through the whole-disk sector cache.
#include <memory>

#include "backend.h"
#include "disk_cache.h"
#include "fat12.h"

namespace miscfuncs {
namespace {

// Adapts the volume's 64-bit byte offsets to the cache's int seek, read and write. A call succeeds
// only when the seek lands exactly on the offset and the full length is transferred, so a short
// transfer counts as failure.
class CacheStore : public SectorStore {
public:
  bool read(uint64_t offset, void* out, size_t n) override {
    return cacheSeek(kDiskHandle, static_cast<int>(offset), 0) == static_cast<int>(offset) &&
           cacheRead(kDiskHandle, out, static_cast<int>(n)) == static_cast<int>(n);
  }
  bool write(uint64_t offset, const void* data, size_t n) override {
    if (cacheWriteProtected()) return false;
    return cacheSeek(kDiskHandle, static_cast<int>(offset), 0) == static_cast<int>(offset) &&
           cacheWrite(kDiskHandle, data, static_cast<int>(n)) == static_cast<int>(n);
  }
  uint64_t size() const override {
    // The size is worked out from the media byte on each call: for 0xF0, (33 + 2847 * 1) * 512 =
    // 1474560 bytes. An unknown media byte gives 0, which makes the volume refuse every block
    // write.
    const Fat12Format* f = fat12FormatByMedia(cacheMediaByte());
    return f ? static_cast<uint64_t>(f->dataFirst + f->clusters * f->sectorsPerCluster) * static_cast<uint32_t>(f->sectorSize) : 0;
  }
  void written() override { cacheMarkWritten(); }
};

// Non-null exactly while a disk is mounted; g_drive is its 0-based letter then and -1 otherwise.
std::unique_ptr<Fat12Volume> g_volume;
int g_drive = -1;

// Forwards each call to g_volume and gives a failure value or 0 when nothing is mounted. The
// volume is mounted as writable, so write protection is asked of the cache here and in
// CacheStore::write.
class ExternalBackend : public Backend {
public:
  void end(int) override {}
  bool ownsHandle(int handle) override { return g_volume && g_volume->ownsHandle(handle); }
  int open(const char* path, int mode) override {
    // A write open on a write-protected disk is refused.
    if (!g_volume || (mode != 0 && cacheWriteProtected())) return -1;
    return g_volume->open(path, mode);
  }
  int create(const char* path, int attributes) override { return g_volume && !cacheWriteProtected() ? g_volume->create(path, attributes) : -1; }
  int close(int handle) override { return g_volume ? g_volume->close(handle) : -1; }
  int read(int handle, void* buffer, int count) override { return g_volume ? g_volume->read(handle, buffer, count) : 0; }
  int write(int handle, const void* buffer, int count) override { return g_volume ? g_volume->write(handle, buffer, count) : 0; }
  int seek(int handle, int offset, int origin) override { return g_volume ? g_volume->seek(handle, offset, origin) : 0; }
  uint32_t getfdate(int handle) override { return g_volume ? g_volume->getfdate(handle) : 0; }
  int setfdate(int handle, uint32_t date) override { return g_volume ? g_volume->setfdate(handle, date) : -1; }
  int remove(const char* path) override { return g_volume ? g_volume->remove(path) : -1; }
  int mkdir(const char* path) override { return g_volume ? g_volume->mkdir(path) : -1; }
  int rename(const char* from, const char* to) override { return g_volume ? g_volume->rename(from, to) : -1; }
  int setfattr(const char* path, int attributes) override { return g_volume ? g_volume->setfattr(path, attributes) : -1; }
  int findfirst(const char* pattern, int attributes, DOS_FIND* find) override {
    find->drive = static_cast<uint8_t>(g_drive);
    return g_volume ? g_volume->findfirst(pattern, attributes, find) : -1;
  }
  int findnext(DOS_FIND* find) override { return g_volume ? g_volume->findnext(find) : -1; }
  // A search keeps its whole state in the DOS_FIND record, so there is nothing to release.
  int findclose(DOS_FIND*) override { return 0; }
  int getdfree(int, DOS_DFREE* record) override { return g_volume ? g_volume->getdfree(record) : -1; }
};

ExternalBackend g_external;

}  // namespace

Backend& externalBackend() { return g_external; }
int externalDrive() { return g_volume ? g_drive : -1; }

int externalStart(const char* path) {
  if (!path || !*path) return 24;
  // Setting bit 0x20 folds the letter to lower case: "B:" gives 'b' - 'a' = 1.
  int index = (static_cast<unsigned char>(path[0]) | 0x20) - 'a';
  if (index < 0 || index > 25) return 24;
  // One cache handle serves one disk, so an earlier mount is ended before the cache is opened
  // again.
  if (g_volume) externalEnd(g_drive);
  if (cacheOpen(index) < 0) return cacheStatus() == 31 ? 24 : cacheStatus();
  const Fat12Format* f = fat12FormatByMedia(cacheMediaByte());
  int rc = f ? fat12Mount(std::make_unique<CacheStore>(), 0, f->media, f->formatNumber, false, g_volume) : 24;
  if (rc != 0) {
    // A failed mount leaves g_volume null, so externalEnd would refuse to close the cache later;
    // it has to be closed here.
    cacheClose(kDiskHandle);
    return rc;
  }
  g_drive = index;
  return 0;
}

int externalEnd(int index) {
  if (!g_volume || index != g_drive) return 1;
  // Unmounting may still write the table through the cache, so it comes before cacheClose. Its
  // error takes precedence over the one from closing.
  int rc = g_volume->unmount();
  g_volume.reset();
  g_drive = -1;
  int closed = cacheClose(kDiskHandle);
  return rc ? rc : closed;
}

}  // namespace miscfuncs
