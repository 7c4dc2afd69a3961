// The whole-disk sector cache: a disk's sectors loaded a cylinder at a time, changes
// kept in memory and written back when the disk is closed.
#include "disk_cache.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "miscfuncs/dos.h"
#include "miscfuncs/testing.h"
#include "volaccess.h"

namespace miscfuncs {
namespace {

struct Format {
  uint16_t mediaType;
  uint16_t sectorsPerTrack;
  uint16_t heads;
  uint16_t cylinders;
  uint16_t sizeCode;
  uint8_t media;
};

const Format kDiskFormats[] = {
    {0x70, 8, 2, 80, 2, 0xFB},
    {0x90, 8, 2, 77, 3, 0xFE},
    {0x70, 9, 2, 80, 2, 0xF9},
    {0x30, 18, 2, 80, 2, 0xF0},
};

constexpr uint32_t kRead = 0x1;
constexpr uint32_t kChanged = 0x10;
constexpr uint32_t kFailed = 0x1000;

struct State {
  int selected = -1;
  int status = 0;
  std::string drive;
  uint64_t position = 0;
  bool probed = false;
  bool writeProtected = false;
  bool written = false;
  bool trackCache = false;
  XD_DISK disk{};
  std::vector<uint32_t> flags;
  std::vector<uint8_t> data;
};

State g;

const Format& format() { return kDiskFormats[g.selected]; }
int sectorSize() { return 128 << format().sizeCode; }
uint32_t sectorCount() { return static_cast<uint32_t>(format().cylinders) * format().heads * format().sectorsPerTrack; }
uint64_t diskSize() { return static_cast<uint64_t>(sectorCount()) * static_cast<uint32_t>(sectorSize()); }

void describe(XD_DISK& d, const Format& f) {
  std::memset(&d, 0, sizeof d);
  d.mode = f.mediaType;
  d.reserved1 = 0x40;
  d.sectorsPerTrack = f.sectorsPerTrack;
  d.heads = f.heads;
  d.cylinders = f.cylinders;
  d.sizeCode = f.sizeCode;
  std::snprintf(d.drive, sizeof d.drive, "%s", g.drive.c_str());
}

// The sectors from the first one wanted to the end of the cylinder that holds the last.
uint32_t rangeEnd(uint64_t position, uint64_t count) {
  uint32_t perCylinder = static_cast<uint32_t>(format().heads) * format().sectorsPerTrack;
  uint64_t last = (position + count) / static_cast<uint32_t>(sectorSize());
  uint64_t end = (last / perCylinder + 1) * perCylinder;
  return static_cast<uint32_t>(std::min<uint64_t>(end, sectorCount()));
}

void load(uint32_t sector) {
  if (g.flags[sector] & (kRead | kFailed)) return;
  uint8_t* buf = g.data.data() + static_cast<size_t>(sector) * static_cast<size_t>(sectorSize());
  g.flags[sector] |= libXdRead(&g.disk, static_cast<int>(sector), buf, sectorSize()) == 0 ? kRead : kFailed;
}

void reset() {
  g = State();
}

}  // namespace

int cacheOpen(int driveIndex) {
  if (g.selected >= 0) cacheClose(kDiskHandle);
  reset();
  g.drive = std::string(1, static_cast<char>('A' + driveIndex)) + ":";
  if (xdi_open(g.drive.c_str()) != 0) {
    g.status = 21;
    return -1;
  }
  for (int i = 0; i < 4; ++i) {
    describe(g.disk, kDiskFormats[i]);
    int rc = libXdInit(&g.disk, g.drive.c_str());
    uint8_t media = 0;
    if (rc == 0 && libXdReadC(&g.disk, 1, &media, 1) == 0 && media == kDiskFormats[i].media) {
      g.selected = i;
      break;
    }
    if (rc == 0) libXdTerm(&g.disk);
    if ((rc >> 8 & 0xFF) == 0x60) {
      xdi_close(g.drive.c_str());
      std::string drive = g.drive;
      reset();
      g.status = 36;
      return -1;
    }
  }
  if (g.selected < 0) {
    xdi_close(g.drive.c_str());
    reset();
    g.status = 31;
    return -1;
  }
  g.trackCache = xd_cache_init(g.drive.c_str(), 1) == 0;
  try {
    g.flags.assign(sectorCount(), 0);
    g.data.assign(static_cast<size_t>(diskSize()), 0);
  } catch (const std::bad_alloc&) {
    libXdTerm(&g.disk);
    xdi_close(g.drive.c_str());
    reset();
    g.status = 2;
    return -1;
  }
  return kDiskHandle;
}

int cacheClose(int handle) {
  if (handle != kDiskHandle) return 1;
  if (g.selected < 0) return 31;
  int failures = 0;
  if (g.written) {
    int size = sectorSize();
    for (uint32_t s = 0; s < sectorCount(); ++s) {
      if (!(g.flags[s] & kChanged)) continue;
      const uint8_t* buf = g.data.data() + static_cast<size_t>(s) * static_cast<size_t>(size);
      if (libXdWrite(&g.disk, static_cast<int>(s), buf, size) == 0) continue;
      ++failures;
      bool cancelled = false;
      for (;;) {
        char text[128];
        std::snprintf(text, sizeof text, "\xBE\xB8\xC0 %u \x82\xCC\x8F\x91\x82\xAB\x8D\x9E\x82\xDD \xB4\xD7\xB0 \x82\xC5\x82\xB7. \xD8\xC4\xD7\xB2 \x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81\x48", s);
        // OK retries, Cancel stops the flush.
        if (askMessageBox(text, 0x31) != 1) {
          cancelled = true;
          break;
        }
        if (libXdWrite(&g.disk, static_cast<int>(s), buf, size) == 0) break;
      }
      if (cancelled) break;
    }
  }
  libXdTerm(&g.disk);
  if (g.trackCache) xd_cache_term(g.drive.c_str());
  xdi_close(g.drive.c_str());
  reset();
  g.status = failures ? 33 : 0;
  return g.status;
}

int cacheRead(int handle, void* buffer, int count) {
  if (handle != kDiskHandle) return 1;
  if (g.selected < 0) return 31;
  if (count <= 0 || g.position >= diskSize()) return 0;
  int size = sectorSize();
  uint32_t first = static_cast<uint32_t>(g.position / static_cast<uint32_t>(size));
  uint32_t end = rangeEnd(g.position, static_cast<uint64_t>(count));
  int done = 0;
  for (uint32_t s = first; s < end; ++s) {
    load(s);
    if (done >= count) continue;  // read ahead
    if (g.flags[s] & kFailed) {
      // Nothing more is delivered, but the cylinder is still read ahead.
      count = done;
      continue;
    }
    int n = std::min(size, count - done);
    std::memcpy(static_cast<uint8_t*>(buffer) + done, g.data.data() + static_cast<size_t>(s) * static_cast<size_t>(size), static_cast<size_t>(n));
    done += n;
    g.position += static_cast<uint64_t>(n);
  }
  return done;
}

int cacheWrite(int handle, const void* data, int count) {
  if (handle != kDiskHandle) return 1;
  if (g.selected < 0) return 31;
  if (g.writeProtected || count <= 0) return 0;
  if (!g.probed) {
    g.probed = true;
    uint8_t media = format().media;
    int rc = libXdWrite(&g.disk, 1, &media, 1);
    if (rc != 0) {
      if ((rc >> 8 & 0xFF) == 0x70) g.writeProtected = true;
      return 0;
    }
  }
  int size = sectorSize();
  uint32_t first = static_cast<uint32_t>(g.position / static_cast<uint32_t>(size));
  uint32_t end = rangeEnd(g.position, static_cast<uint64_t>(count));
  int done = 0;
  for (uint32_t s = first; s < end && done < count; ++s) {
    load(s);
    if (g.flags[s] & kFailed) break;
    g.flags[s] |= kChanged;
    int n = std::min(size, count - done);
    std::memcpy(g.data.data() + static_cast<size_t>(s) * static_cast<size_t>(size), static_cast<const uint8_t*>(data) + done, static_cast<size_t>(n));
    done += n;
    g.position += static_cast<uint64_t>(n);
  }
  return done;
}

int cacheSeek(int handle, int offset, int origin) {
  if (handle != kDiskHandle) return 1;
  if (g.selected < 0) return 31;
  int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(g.position) : static_cast<int64_t>(diskSize()) - 1;
  int64_t to = base + offset;
  g.position = to < 0 || static_cast<uint64_t>(to) >= diskSize() ? 0 : static_cast<uint64_t>(to);
  return static_cast<int>(g.position);
}

bool cacheIsOnDrive(const char* path) {
  return g.selected >= 0 && path && *path && (static_cast<unsigned char>(path[0]) | 0x20) == (static_cast<unsigned char>(g.drive[0]) | 0x20);
}

int cacheSectorSize() { return g.selected >= 0 ? sectorSize() : 0; }
uint8_t cacheMediaByte() { return g.selected >= 0 ? format().media : 0; }
void cacheMarkWritten() { g.written = true; }
bool cacheWriteProtected() { return g.writeProtected; }
int cacheStatus() { return g.status; }

}  // namespace miscfuncs
