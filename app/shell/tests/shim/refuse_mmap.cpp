// A file system that refuses mmap, as some network and FUSE ones do: preloaded (LD_PRELOAD), a
// mapping of a file below the folder FORMPEN_REFUSE_MMAP_UNDER names answers ENODEV, and the
// program must read such files as it reads any other. Each refusal leaves the file
// FORMPEN_REFUSE_MMAP_MARK names, so a test knows the program met one.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) noexcept {
  using Mmap = void* (*)(void*, size_t, int, int, int, off_t);
  static const Mmap real = reinterpret_cast<Mmap>(::dlsym(RTLD_NEXT, "mmap"));
  const char* under = std::getenv("FORMPEN_REFUSE_MMAP_UNDER");
  if (fd >= 0 && under && *under) {
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n > 0) {
      path[n] = '\0';
      if (std::strncmp(path, under, std::strlen(under)) == 0) {
        if (const char* mark = std::getenv("FORMPEN_REFUSE_MMAP_MARK")) {
          const int m = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
          if (m >= 0) ::close(m);
        }
        errno = ENODEV;
        return MAP_FAILED;
      }
    }
  }
  return real(addr, length, prot, flags, fd, offset);
}
