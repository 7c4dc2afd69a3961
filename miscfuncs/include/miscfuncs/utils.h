// Small shared utilities: clamping, DOS-style path splitting and joining, blank
// skipping, sorting.
#pragma once
#include <cstdint>

extern "C" {

int32_t ichk(int32_t value, int32_t low, int32_t high);
int32_t lchk(int32_t value, int32_t low, int32_t high);
int32_t imin(int32_t a, int32_t b);
int32_t lmin(int32_t a, int32_t b);
int32_t imax(int32_t a, int32_t b);
int32_t lmax(int32_t a, int32_t b);
uint32_t smin(uint32_t a, uint32_t b);
uint32_t smax(uint32_t a, uint32_t b);

int GetUncRootNameCnt(const char* path);
int GetUncRootName(const char* path, char* buffer);

// Flags of fnsplit: parts found in the low byte, errors in the second.
enum : uint32_t {
  kFnExtension = 0x01,
  kFnName = 0x02,
  kFnDirectory = 0x04,
  kFnDrive = 0x08,
  kFnWildcards = 0x10,
  kFnBadCharacter = 0x80,
  kFnBadExtension = 0x0100,
  kFnBadName = 0x0200,
  kFnBadDirectory = 0x0400,
  kFnBadDrive = 0x0800,
};
// Each part buffer (when given) holds 255 bytes.
uint32_t fnsplit(const char* path, char* drive, char* dir, char* name, char* ext);
int fnmerge(char* out, const char* drive, const char* dir, const char* name, const char* ext);

void sort1(uint8_t* array, int count);
void sort2(uint16_t* array, int count);
void* fmemexchange(void* a, void* b, int length);
char* LwAddWidth(char* text, int width);
void set_driveletter(int drive, char* buffer);
char* fskipspace(const char* text);
char* fnextspace(const char* text);
char* fdeblank(char* text);

}  // extern "C"
