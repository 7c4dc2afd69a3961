// The disk-access module's sector entries, for the xd_ front and the whole-disk cache.
#pragma once
#include "miscfuncs/dos.h"

namespace miscfuncs {

// 1 (init) or -1 when the module or the entry is missing; else the entry's result.
int libXdInit(XD_DISK* disk, const char* drive);
void libXdTerm(XD_DISK* disk);
int libXdRead(XD_DISK* disk, int sector, void* buffer, int count);
int libXdReadC(XD_DISK* disk, int sector, void* buffer, int count);
int libXdWrite(XD_DISK* disk, int sector, const void* buffer, int count);
int libXdFormat(XD_DISK* disk);

// What the module's ASPI information entry reports of a device.
struct AspiCapacity {
  uint32_t blockCount;
  uint32_t blockSize;  // bytes
};
// -1 when the module or the entry is missing; -6 while the device is busy.
int libAspiInfo(int device, AspiCapacity* out);
int libAspiRead(int device, int block, void* buffer, int count);

}  // namespace miscfuncs
