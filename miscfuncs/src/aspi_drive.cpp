// ASPI drives: a device unit bound to a letter, read block by block through the
// disk-access module's ASPI entries; never written.
#include <array>
#include <cstdint>
#include <cstring>

#include "virtual_disk.h"
#include "volaccess.h"

namespace miscfuncs {
namespace aspi {

struct Unit {
  bool used = false;
  int drive = -1;
  int device = 0;
  uint32_t blockCount = 0;
  uint32_t blockSize = 0;
};

std::array<Unit, 2> g_units;

Unit* unitOf(int drive) {
  for (Unit& u : g_units)
    if (u.used && u.drive == drive) return &u;
  return nullptr;
}

}  // namespace aspi

using namespace aspi;

int aspiStart(int drive, int device) {
  for (Unit& u : g_units)
    if (!u.used) {
      u = Unit{true, drive, device, 0, 0};
      return 0;
    }
  return 1;
}

int aspiEnd(int drive) {
  Unit* u = unitOf(drive);
  if (!u) return 1;
  *u = Unit();
  return 0;
}

int aspiXdInit(XD_DISK* disk, int drive) {
  disk->drive[0] = static_cast<char>('A' + drive);
  disk->drive[1] = ':';
  disk->drive[2] = 0;
  disk->driveIndex = static_cast<uint16_t>(drive);
  Unit* u = unitOf(drive);
  if (!u) return 1;
  AspiCapacity cap{};
  int rc = -6;
  for (int tries = 0; tries < 32 && rc == -6; ++tries) rc = libAspiInfo(u->device, &cap);
  if (rc != 0 || cap.blockSize == 0) return 1;
  u->blockCount = cap.blockCount;
  u->blockSize = cap.blockSize;
  disk->cylinders = static_cast<uint16_t>(cap.blockCount);
  disk->sectorsPerTrack = static_cast<uint16_t>(cap.blockSize / 512);
  return 0;
}

int aspiXdRead(XD_DISK* disk, int sector, void* buffer, int count) {
  Unit* u = unitOf((static_cast<unsigned char>(disk->drive[0]) | 0x20) - 'a');
  if (!u || u->blockSize == 0 || sector < 0 || count < 0) return 24;
  // Blocks shorter than 512 bytes hold one sector each.
  uint32_t perBlock = u->blockSize / 512 ? u->blockSize / 512 : 1;
  uint32_t block = static_cast<uint32_t>(sector) / perBlock;
  if (block >= u->blockCount) return 24;
  uint64_t room = static_cast<uint64_t>(u->blockCount - block) * u->blockSize;
  // The count is never raised past the caller's buffer, only shortened at the last block.
  int n = static_cast<uint64_t>(count) > room ? static_cast<int>(room) : count;
  return libAspiRead(u->device, static_cast<int>(block), buffer, n) == 0 ? 0 : 24;
}

}  // namespace miscfuncs
