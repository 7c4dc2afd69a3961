#include "fpbase/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fpbase/atomic_file.h"

namespace fpbase {

OpenedFile OpenFileForReading(const std::string& path) {
  OpenedFile f;
  f.fd = OpenForReading(path, &f.refusedLink);
  if (f.fd < 0) f.error = errno;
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
