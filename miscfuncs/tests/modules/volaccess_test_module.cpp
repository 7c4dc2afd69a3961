// A disk-access module for the tests: a floppy drive whose disk is an image file.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "miscfuncs/dos.h"

namespace {
std::string g_image;
bool g_protected = false;
int g_failSector = -1;
int g_opens = 0;
unsigned g_aspiBlocks = 0, g_aspiBlockSize = 0;
int g_aspiBusy = 0, g_aspiLastCount = -1, g_aspiLastBlock = -1;

bool io(XD_DISK* d, int sector, void* buf, int count, bool write) {
  int fd = ::open(g_image.c_str(), write ? O_RDWR : O_RDONLY);
  if (fd < 0) return false;
  off_t at = static_cast<off_t>(sector) * (128 << d->sizeCode);
  ssize_t n = write ? pwrite(fd, buf, static_cast<size_t>(count), at) : pread(fd, buf, static_cast<size_t>(count), at);
  close(fd);
  return n == count;
}
}  // namespace

extern "C" {

void test_floppy_set(const char* image, int writeProtected, int failSector) {
  g_image = image ? image : "";
  g_protected = writeProtected != 0;
  g_failSector = failSector;
}
int test_floppy_opens() { return g_opens; }

// An ASPI device of the given geometry that answers busy the first `busy` times it is asked.
void test_aspi_set(unsigned blocks, unsigned blockSize, int busy) {
  g_aspiBlocks = blocks;
  g_aspiBlockSize = blockSize;
  g_aspiBusy = busy;
  g_aspiLastCount = g_aspiLastBlock = -1;
}
int test_aspi_last_count() { return g_aspiLastCount; }
int test_aspi_last_block() { return g_aspiLastBlock; }

int xd_aspi_info(int device, void* out) {
  if (device != 7 || g_aspiBlockSize == 0) return 1;
  if (g_aspiBusy > 0) {
    --g_aspiBusy;
    return -6;
  }
  unsigned v[2] = {g_aspiBlocks, g_aspiBlockSize};
  memcpy(out, v, sizeof v);
  return 0;
}
int xd_aspi_read(int device, int block, void* buf, int count) {
  if (device != 7) return 1;
  g_aspiLastBlock = block;
  g_aspiLastCount = count;
  memset(buf, block & 0xFF, static_cast<size_t>(count));
  return 0;
}

int xdi_open(const char*) {
  if (g_image.empty()) return 0x6000;
  ++g_opens;
  return 0;
}
int xdi_close(const char*) { return 0; }
int xd_init(XD_DISK*, const char*) { return g_image.empty() ? 0x6000 : 0; }
void xd_term(XD_DISK*) {}
int xd_read(XD_DISK* d, int sector, void* buf, int count) { return io(d, sector, buf, count, false) ? 0 : 0x0400; }
int xd_readC(XD_DISK* d, int sector, void* buf, int count) { return io(d, sector, buf, count, false) ? 0 : 0x0400; }
int xd_write(XD_DISK* d, int sector, const void* buf, int count) {
  if (g_protected) return 0x7000;
  if (sector == g_failSector) return 0x0500;
  return io(d, sector, const_cast<void*>(buf), count, true) ? 0 : 0x0500;
}
int xd_cache_init(const char*, int) { return 0; }
int xd_cache_term(const char*) { return 0; }

// The further entries answer with a code of their own and what they were given.
int g_lastTrack = -1, g_lastSide = -1, g_lastCount = -1, g_aspiUp = 0;
int test_last_track() { return g_lastTrack * 100 + g_lastSide; }
int test_last_count() { return g_lastCount; }
int test_aspi_up() { return g_aspiUp; }
int xdi_info(const char* drive, void* info) {
  if (info) std::memcpy(info, "INFO", 4);
  return drive && drive[0] == 'A' ? 40 : 41;
}
int xd_readID(XD_DISK*, int track, int side, void* id) {
  g_lastTrack = track;
  g_lastSide = side;
  if (id) std::memset(id, track, 4);
  return 42;
}
int xd_recalib(XD_DISK* d) { return d ? 43 : -43; }
int xd_getPD(XD_DISK*, void* data) {
  if (data) std::memcpy(data, "PD", 2);
  return 44;
}
int xd_cache_stat(const char* drive) { return drive ? 45 : -45; }
int xd_ReadTrack(XD_DISK*, int track, int side, void* buffer, int count) {
  g_lastTrack = track;
  g_lastSide = side;
  g_lastCount = count;
  std::memset(buffer, 0x5A, static_cast<size_t>(count));
  return 46;
}
int xd_WriteTrack(XD_DISK*, int track, int side, const void*, int count) {
  g_lastTrack = track;
  g_lastSide = side;
  g_lastCount = count;
  return 47;
}
int xdnt_chkFUJISPEC(const char*) { return 48; }
int xdnt_getQXinfo(const char*, void* info) {
  if (info) std::memcpy(info, "QX", 2);
  return 49;
}
int xd_aspi_init() { return ++g_aspiUp, 50; }
void xd_aspi_term() { --g_aspiUp; }

}  // extern "C"
