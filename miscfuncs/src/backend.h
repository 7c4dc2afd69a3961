// The operations a drive back-end offers the dispatch, and the services back-ends share.
#pragma once
#include <optional>
#include <string>

#include "miscfuncs/dos.h"
#include "ole/storage.h"

#include <memory>

namespace miscfuncs {

// The drive index of a path's letter, 0 for A (either case); -1 for an empty path.
inline int driveIndex(const char* path) {
  if (!path || !*path) return -1;
  return (static_cast<unsigned char>(path[0]) | 0x20) - 'a';
}

// Drive kinds of the slot table.
enum DriveKind { kKindNative = 0, kKindStorage = 1, kKindImage = 2, kKindVirtual = 4, kKindAspi = 5 };

class Backend {
public:
  virtual ~Backend() = default;
  virtual void end(int drive) = 0;
  virtual bool ownsHandle(int handle) = 0;
  virtual int open(const char* path, int mode) = 0;
  virtual int create(const char* path, int attributes) = 0;
  virtual int close(int handle) = 0;
  virtual int read(int handle, void* buffer, int count) = 0;
  virtual int write(int handle, const void* buffer, int count) = 0;
  virtual int seek(int handle, int offset, int origin) = 0;
  virtual uint32_t getfdate(int handle) = 0;
  virtual int setfdate(int, uint32_t) { return -1; }
  virtual int remove(const char* path) = 0;
  virtual int mkdir(const char* path) = 0;
  virtual int findfirst(const char* pattern, int attributes, DOS_FIND* find) = 0;
  virtual int findnext(DOS_FIND* find) = 0;
  virtual int findclose(DOS_FIND* find) = 0;
  // drive: 1 for A.
  virtual int getdfree(int drive, DOS_DFREE* record) = 0;
  virtual int rename(const char*, const char*) { return -1; }
  virtual int setfattr(const char*, int) { return -1; }
};

Backend& nativeBackend();
Backend& storageBackend();
Backend& imageBackend();
// Binds a disk image to a drive index: 0, or the positive code of the failure.
int imageStart(int drive, const char* path);
int imageSetProtect(int drive);
int imageCheckProtected(int drive);
int imageCheckRenew(int drive);
// Sector mode of an image: the xd_ calls on its letter.
int imageXdInit(int drive, XD_DISK* disk);
int imageXdRead(XD_DISK* disk, int sector, void* buffer, int count);
int imageXdWrite(XD_DISK* disk, int sector, const void* buffer, int count);
// The external disk: at most one, on its own letter, outside the slot table.
Backend& externalBackend();
int externalDrive();  // its drive index, or -1
int externalStart(const char* path);
int externalEnd(int index);  // 0 or the flush's code; 1 when none is open there
// Binds a compound file to a drive index: 0, or the positive code of the failure.
int storageStart(int drive, const char* path);
int storageCreate(int drive, const char* path, const uint8_t* clsid);

// The storage a path on a storage drive reaches (its folders entered through the shared
// cache, held while `hold` lives) and the path's last name; none without such a drive or
// when a folder is missing. With wholePath the last name is entered too when it names a
// storage (the name is then empty).
struct ResolvedStorage {
  ole::IStorage* storage = nullptr;
  ole::IStorage* root = nullptr;
  std::string name;
  std::shared_ptr<void> hold;
};
std::optional<ResolvedStorage> resolveStorage(const char* path, bool wholePath = false);

// A native path for a Shift_JIS path: backslashes become "/", the name UTF-8. None for
// a drive letter (no such drive), a UNC path or a name without a code page 932 form.
std::optional<std::string> nativePath(const char* path);
// True when the base name without extension is aux, con, prn or nul (any case).
bool isReservedDeviceName(const char* path);

// The process's private temporary folder (0700, made once), with a trailing "/".
const std::string& privateTempDir();
// A handle for a file inside a container: a descriptor of an unnamed file in the
// private folder, so it never collides with another handle. -1 when none can be made.
int reserveHandle();

// Local time of a moment (seconds since the epoch) and back, as the DOS-style words.
uint32_t dosDateWord(long long unixSeconds);
std::optional<long long> unixFromDosDateWord(uint32_t word);

}  // namespace miscfuncs
