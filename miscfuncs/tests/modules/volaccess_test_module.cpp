// A disk-access module for the tests: a floppy drive whose disk is an image file.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "miscfuncs/dos.h"

namespace {
std::string g_image;
bool g_protected = false;
int g_failSector = -1;
int g_opens = 0;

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

}  // extern "C"
