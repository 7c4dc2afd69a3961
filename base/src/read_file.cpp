#include "fpbase/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fpbase/atomic_file.h"

namespace fpbase {

OpenedFile OpenForReading(const std::string& path) {
  OpenedFile f;
  const OutputTarget target = ResolveOutputTarget(path);
  f.path = target.path;
  switch (target.kind) {
    case OutputTarget::kRegular:
      break;
    case OutputTarget::kMissing:
      f.error = ENOENT;
      return f;
    case OutputTarget::kDirectory:
      f.error = EISDIR;
      return f;
    case OutputTarget::kSpecial:
      f.error = ENODEV;
      return f;
    case OutputTarget::kUnreachable:
      f.error = target.error ? target.error : ENOENT;
      return f;
    case OutputTarget::kForeignLink:
      f.error = EACCES;
      f.refusedLink = target.path;
      return f;
  }
  // The file the walk found and nothing put in its place since: no link at its
  // name, and no FIFO opened in a way that waits for a writer.
  const int fd = ::open(target.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    f.error = errno;
    return f;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != target.device || st.st_ino != target.inode) {
    f.error = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    ::close(fd);
    return f;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  f.fd = fd;
  return f;
}

std::string DescriptorPath(int fd) {
  if (fd < 0) return std::string();
  std::string name = "/proc/self/fd/" + std::to_string(fd);
  struct stat named {}, held {};
  if (::stat(name.c_str(), &named) != 0 || ::fstat(fd, &held) != 0 || named.st_dev != held.st_dev ||
      named.st_ino != held.st_ino)
    return std::string();
  return name;
}

}  // namespace fpbase
