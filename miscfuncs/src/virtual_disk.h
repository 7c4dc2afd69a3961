// Virtual disk files: the 40-byte header shared by sector stores and archives, and the
// archive back-end's entry points for the virtual-drive table.
#pragma once
#include <cstdint>

#include "backend.h"

namespace miscfuncs {

constexpr int kVirtualHeaderSize = 40;
constexpr uint16_t kVirtualSignature = 0x1A02;
// The data of sector stores and archives is copied in pieces this large.
constexpr int kCopyPiece = 30720;

inline uint16_t vdGet16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t vdGet32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void vdPut16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void vdPut32(uint8_t* p, uint32_t v) {
  vdPut16(p, v);
  vdPut16(p + 2, v >> 16);
}

// The current local date and time as DOS words.
uint16_t vdDateNow();
uint16_t vdTimeNow();

// Writes the initial folders of a new virtual disk on "X:"; 0, or the code that ends
// the creation.
int vdWriteInitialFolders(const uint8_t* binInfo, int drive);

// The virtual-drive table: binds a file to a drive index; 0 or the positive code.
int virtualStart(int drive, const char* path);
int virtualCreate(int drive, const char* path, const uint8_t* binInfo);
int virtualEnd(int drive);  // 0, or the code of the closing write

// Archives (file-system codes with bit 15 set).
Backend& archiveBackend();
int archiveStart(int drive, const char* path);
int archiveCreate(int drive, const char* path, const uint8_t* binInfo);
int archiveEnd(int drive);  // 0, or the code of the failed write

// Sector stores (the other codes), reached through the xd_ calls.
int storeXdInit(int drive, XD_DISK* disk);
int storeXdRead(XD_DISK* disk, int sector, void* buffer, int count);
int storeXdWrite(XD_DISK* disk, int sector, const void* buffer, int count);

// ASPI drives (kind 5): a device value per letter, sector reads through the
// disk-access module's ASPI entries.
int aspiStart(int drive, int device);
int aspiEnd(int drive);
int aspiXdInit(XD_DISK* disk, int drive);
int aspiXdRead(XD_DISK* disk, int sector, void* buffer, int count);

}  // namespace miscfuncs
