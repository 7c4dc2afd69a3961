#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "uicommon/qxm_trace.h"

namespace QXMFCCommon {

namespace {

// Opens the launcher's FIFO without blocking and checks that it is a FIFO of
// this user that nobody else can use; -1 otherwise.
int openFifo(const std::string& path, int mode) {
  int fd = ::open(path.c_str(), mode | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    return -1;
  }
  // Blocking from here on, as standard streams are.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Puts fd in place of the standard stream target (0, 1 or 2).
bool attach(int fd, int target) {
  std::fflush(nullptr);
  if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
  bool ok = ::dup2(fd, target) == target;
  ::close(fd);
  return ok;
}

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

}  // namespace

int qxm_InitializeDualMode(int createConsole) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  bool attached = false;
  if (runtime && runtime[0] == '/') {
    std::string base = std::string(runtime) + "/" + std::to_string(static_cast<long>(::getpid()));
    struct Stream {
      const char* suffix;
      int mode;
      int target;
    };
    const Stream streams[] = {
        {"cout", O_WRONLY, STDOUT_FILENO}, {"cin", O_RDONLY, STDIN_FILENO}, {"cerr", O_WRONLY, STDERR_FILENO}};
    attached = true;
    for (const Stream& s : streams) {
      int fd = openFifo(base + s.suffix, s.mode);
      if (fd < 0 || !attach(fd, s.target)) {
        attached = false;
        break;
      }
    }
  }
  if (!attached) {
    if (createConsole == 0) return 0;
    // No console is made here: the process's own standard streams are it.
    if (!isOpen(STDOUT_FILENO) || !isOpen(STDIN_FILENO) || !isOpen(STDERR_FILENO)) return 0;
  }
  std::clearerr(stdout);
  std::clearerr(stdin);
  std::clearerr(stderr);
  std::ios::sync_with_stdio(true);
  return 1;
}

}  // namespace QXMFCCommon
