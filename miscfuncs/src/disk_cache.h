// The whole-disk sector cache of an external floppy: one disk at a time, offered as a
// seekable pseudo-file with the fixed handle 5555.
#pragma once
#include <cstdint>

namespace miscfuncs {

constexpr int kDiskHandle = 5555;

int cacheOpen(int driveIndex);  // 5555, or -1 (cacheStatus tells why)
int cacheClose(int handle);
int cacheRead(int handle, void* buffer, int count);
int cacheWrite(int handle, const void* data, int count);
int cacheSeek(int handle, int offset, int origin);
bool cacheIsOnDrive(const char* path);
int cacheSectorSize();
uint8_t cacheMediaByte();
void cacheMarkWritten();
bool cacheWriteProtected();
int cacheStatus();

}  // namespace miscfuncs
