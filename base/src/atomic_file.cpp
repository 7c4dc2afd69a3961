#include "fpbase/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace fpbase {

AtomicFile::AtomicFile(std::string finalPath) : final_(std::move(finalPath)) {}

AtomicFile::~AtomicFile() { abandon(); }

bool AtomicFile::open() {
  abandon();
  std::string dir = ".";
  std::string::size_type slash = final_.rfind('/');
  if (slash != std::string::npos) dir = slash == 0 ? "/" : final_.substr(0, slash);
  std::string base = slash == std::string::npos ? final_ : final_.substr(slash + 1);
  std::string pattern = (dir == "/" ? "" : dir) + "/." + base + ".XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = mkstemp(buf.data());
  if (fd < 0) return false;
  fd_ = fd;
  temp_.assign(buf.data());
  committed_ = false;
  return true;
}

bool AtomicFile::write(const void* data, size_t n) {
  if (fd_ < 0) return false;
  auto* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool AtomicFile::close() {
  if (fd_ < 0 || temp_.empty()) return false;
  bool ok = ::close(fd_) == 0;
  fd_ = -1;
  return ok;
}

bool AtomicFile::reopen() {
  if (fd_ >= 0) return true;
  if (temp_.empty() || committed_) return false;
  int fd = ::open(temp_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return false;
  fd_ = fd;
  return true;
}

bool AtomicFile::commit() {
  if (fd_ < 0 && !reopen()) return false;
  // A new file gets the usual permissions rather than mkstemp's 0600.
  mode_t mask = umask(0);
  umask(mask);
  struct stat st{};
  mode_t mode = (::stat(final_.c_str(), &st) == 0) ? (st.st_mode & 07777) : (0666 & ~mask);
  fchmod(fd_, mode);
  bool ok = ::fsync(fd_) == 0;
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  if (ok && ::rename(temp_.c_str(), final_.c_str()) == 0) {
    committed_ = true;
    temp_.clear();
    return true;
  }
  ::unlink(temp_.c_str());
  temp_.clear();
  return false;
}

void AtomicFile::abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace fpbase
