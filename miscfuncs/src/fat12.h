// The FAT12 file system of floppy-disk volumes, over any sector store: disk-image
// files here, whole external disks later.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "backend.h"

namespace miscfuncs {

// Bytes of a volume: sector n at a fixed place in the store.
class SectorStore {
public:
  virtual ~SectorStore() = default;
  virtual bool read(uint64_t offset, void* out, size_t n) = 0;
  virtual bool write(uint64_t offset, const void* data, size_t n) = 0;
  virtual uint64_t size() const = 0;
  // Called after every successful write.
  virtual void written() {}
};

struct Fat12Format {
  uint8_t media;
  int clusters;
  int sectorSize;
  int sectorsPerCluster;
  int fatSectors;
  int rootFirst;
  int rootSectors;
  int dataFirst;
  int formatNumber;
};

// The format of a media byte and format number, or null.
const Fat12Format* fat12Format(uint8_t media, int formatNumber);
// The format of a media byte alone (a real disk has no image header).
const Fat12Format* fat12FormatByMedia(uint8_t media);

// A mounted volume and the DOS-style calls on it.
class Fat12Volume;

// Mounts the volume of a store whose sector n lies at base + n * sector size.
// Codes: 0, 24 (unreadable or unknown format), 2 (no memory).
int fat12Mount(std::unique_ptr<SectorStore> store, uint64_t base, uint8_t media, int formatNumber, bool writeProtected,
               std::unique_ptr<Fat12Volume>& out);

// Backend-shaped operations on a volume; handles are process-unique.
class Fat12Volume {
public:
  virtual ~Fat12Volume() = default;
  virtual int unmount() = 0;  // 0, or 23 when the FAT cannot be written
  virtual void setProtected(bool on) = 0;
  virtual bool ownsHandle(int handle) = 0;
  virtual int open(const char* path, int mode) = 0;
  virtual int create(const char* path, int attributes) = 0;
  virtual int close(int handle) = 0;
  virtual int read(int handle, void* buffer, int count) = 0;
  virtual int write(int handle, const void* buffer, int count) = 0;
  virtual int seek(int handle, int offset, int origin) = 0;
  virtual uint32_t getfdate(int handle) = 0;
  virtual int setfdate(int handle, uint32_t date) = 0;
  virtual int remove(const char* path) = 0;
  virtual int mkdir(const char* path) = 0;
  virtual int rename(const char* from, const char* to) = 0;
  virtual int setfattr(const char* path, int attributes) = 0;
  virtual int findfirst(const char* pattern, int attributes, DOS_FIND* find) = 0;
  virtual int findnext(DOS_FIND* find) = 0;
  virtual int getdfree(DOS_DFREE* record) = 0;
};

}  // namespace miscfuncs
