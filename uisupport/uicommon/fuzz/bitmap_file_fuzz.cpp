// BMP files as qxm_LoadBitmapFile reads them, through a memory file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "gdi/gdi_dc.h"
#include "uicommon/qxm_bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("bmp", MFD_CLOEXEC);
  if (fd < 0) return 0;
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Opening this path gives a new file description that starts at offset 0, so the writes above
  // need no rewind. The descriptor must stay open until the load is over, or the path names
  // nothing.
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  HBITMAP b = QXMFCCommon::qxm_LoadBitmapFile(icu::UnicodeString::fromUTF8(path));
  if (b) DeleteObject(reinterpret_cast<HGDIOBJ>(b));
  close(fd);
  return 0;
}
