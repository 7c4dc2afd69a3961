// Reading a regular file without blocking on anything else (a FIFO or a
// device named in its place).
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace QXMFCCommon {

// Up to limit bytes from the start of the file; false when it is not a
// regular file, cannot be read or is larger than maxSize.
inline bool readRegularFile(const std::string& path, size_t limit, size_t maxSize, std::vector<unsigned char>& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxSize;
  if (ok) {
    size_t want = std::min(limit, static_cast<size_t>(st.st_size));
    out.resize(want);
    size_t done = 0;
    while (done < want) {
      ssize_t n = ::read(fd, out.data() + done, want - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    out.resize(done);
    ok = done == want;
  }
  ::close(fd);
  return ok;
}

}  // namespace QXMFCCommon
