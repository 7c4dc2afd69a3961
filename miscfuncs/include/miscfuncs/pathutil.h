// DOS-style path checking, normalising, splitting and joining (Shift_JIS aware),
// file copies, the temporary folder and free temporary names.
//
// On Linux the root "/" (or "\") stands where a drive would: a rooted path counts
// as a full path, and only paths with a drive letter are upper-cased as DOS ones.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

// Path flags.
enum : uint32_t {
  kPathExtension = 0x01,
  kPathName = 0x02,
  kPathFolder = 0x04,
  kPathDrive = 0x08,
  kPathWildcard = 0x10,
  kPathFolderEnd = 0x40,
  kPathRooted = 0x80,
};

int faccess(const char* path, int mode);
uint32_t ffncheck(const char* path, char* out);
uint32_t ffnsplit(const char* path, char* drive, char* folder, char* name, char* ext);
int ffnmerge(char* out, const char* drive, const char* folder, const char* name, const char* ext);
char* ffnchgext(char* path, const char* ext);
char* ffnbase(const char* path);
char* fadddirsep(char* path);
char* fdeldirsep(char* path);
char* fgetdcwd(const char* drive, char* buffer);
uint32_t fmakepath(char* out, const char* name, const char* base, const char* defext);
char* ftempdir(char* buffer);
int FileCopy(const char* source, const char* destination);
int ffcopy(const char* source, const char* destination);
void fqsort(void* array, size_t count, size_t size, int (*compare)(const void*, const void*));
char* makedrivedir(char* path);
char* pathafile(char* out, const char* folder, const char* name);
char* pathrfile(char* out, const char* path, const char* name);
char* searchpath(const char* name);
char* searchmyself(const char* path, const char* name);
char* getmypath(const char* name);
void SetTemporaryPath(const char* folder);
char* GetTemporaryPath(char* buffer);
void GetTemporaryPathName(const char* folder, const char* base, const char* ext, char* out);
int CheckSameRootname(const char* a, const char* b);
void* fmalloc_zero(size_t size);
void* frealloc_zero(void* block, size_t size);
void ffree(void* block);

}  // extern "C"
