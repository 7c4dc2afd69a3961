#include "win32/instance.h"

#include "fpbase/cache_file.h"
#include "fpbase/module_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fpwin32 {
namespace {

bool privateFolder(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// A socket's address. A path too long for sun_path (a deep cache folder, a
// long XDG_RUNTIME_DIR) is reached through a descriptor of its folder,
// "/proc/self/fd/N/name", which fits whatever the folder's length; the
// descriptor is held until the bind or connect is done.
class SocketAddress {
public:
  explicit SocketAddress(const std::string& path) {
    std::memset(&addr_, 0, sizeof addr_);
    addr_.sun_family = AF_UNIX;
    if (path.empty()) return;
    std::string reached = path;
    if (path.size() >= sizeof addr_.sun_path) {
      const size_t slash = path.rfind('/');
      if (slash == std::string::npos || slash + 1 == path.size()) return;
      const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
      folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (folder_ < 0) return;
      reached = "/proc/self/fd/" + std::to_string(folder_) + path.substr(slash);
      if (reached.size() >= sizeof addr_.sun_path) return;
    }
    std::memcpy(addr_.sun_path, reached.c_str(), reached.size() + 1);
    ok_ = true;
  }
  ~SocketAddress() {
    if (folder_ >= 0) ::close(folder_);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;
  bool ok() const { return ok_; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t size() const { return sizeof addr_; }

private:
  sockaddr_un addr_;
  int folder_ = -1;
  bool ok_ = false;
};

bool waitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, timeoutMs);
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

bool readAll(int fd, void* data, size_t n, int timeoutMs) {
  auto* p = static_cast<unsigned char*>(data);
  while (n > 0) {
    if (!waitFor(fd, POLLIN, timeoutMs)) return false;
    ssize_t r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool writeAll(int fd, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// The user's own folder for the lock when the one under TMPDIR may not be used
// (another user made it first, or put a link or a file there): "run" in the
// cache folder, by its real path (fpbase::CacheRunFolder). Empty when there is
// none; with create unset, one that is missing is not made.
std::string ownRuntimeFolder(bool create, std::string* tried = nullptr, int* error = nullptr) {
  const std::string folder = fpbase::CacheRunFolder(create, tried, error);
  return folder.empty() ? folder : folder + "/";
}

// Whether someone other than the user and root may rename or remove what the
// folder above path holds (TMPDIR, for the folder below it): the rule of the
// run's temporary folder.
bool othersMayMoveWhatItHolds(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string above = slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
  std::string refusal;
  return fpbase::HolderPath(above, refusal).empty() || !refusal.empty();
}

// The runtime folder (see GetRuntimeFolder); underTmp tells the one below TMPDIR.
std::string runtimeFolder(std::string& folder, int& error, bool& underTmp) {
  error = 0;
  underTmp = false;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Each folder is checked and then used by its real path: a link on the way
  // (the user's own, in a folder others may write) may be turned meanwhile.
  std::string refusal;
  if (runtime && runtime[0] == '/') {
    folder = runtime;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat st {};
    const std::string real = fpbase::HolderPath(folder, refusal);
    if (::stat(folder.c_str(), &st) != 0) {
      error = errno;
    } else if (!S_ISDIR(st.st_mode)) {
      error = ENOTDIR;
    } else if (real.empty() || !refusal.empty() || !privateFolder(real)) {
      error = EPERM;
    }
    if (error) return std::string();
    return real == "/" ? real : real + "/";
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  if (const std::string real = fpbase::HolderPath(base, refusal); !real.empty()) base = real;
  if (base.back() != '/') base += '/';
  folder = base + "formpen-" + std::to_string(::getuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = errno;
    return std::string();
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    error = errno;
    return std::string();
  }
  if (S_ISLNK(st.st_mode)) {
    error = ELOOP;
  } else if (!S_ISDIR(st.st_mode)) {
    error = ENOTDIR;
  } else if (!privateFolder(folder)) {
    error = EPERM;
  }
  if (!error) {
    underTmp = true;
    return folder + "/";
  }
  // What stands there is not the user's private folder: the user's own one
  // elsewhere, so that no one else's folder, link or file stops the runs.
  const std::string own = ownRuntimeFolder(true);
  if (!own.empty()) error = 0;
  return own;
}

}  // namespace

std::string GetRuntimeFolder() {
  std::string folder;
  int error = 0;
  return GetRuntimeFolder(folder, error);
}

std::string GetRuntimeFolder(std::string& folder, int& error) {
  bool underTmp = false;
  return runtimeFolder(folder, error, underTmp);
}

InstanceLock::InstanceLock(std::string name) : name_(std::move(name)) {}

InstanceLock::~InstanceLock() { Release(); }

std::string InstanceLock::LockPath() const {
  std::string folder = folder_.empty() ? GetRuntimeFolder() : folder_;
  return folder.empty() ? folder : folder + name_ + ".lock";
}

std::string InstanceLock::SocketPath() const {
  std::string folder = folder_.empty() ? GetRuntimeFolder() : folder_;
  return folder.empty() ? folder : folder + name_ + ".sock";
}

namespace {

// Locks the file, made 0600 when missing, without waiting; the descriptor
// in fd when owned, the errno in error when failed.
InstanceLock::Result lockFile(const std::string& path, bool create, int& fd, int& error) {
  fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
  if (fd < 0) {
    error = errno;
    return InstanceLock::kFailed;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int e = errno;
    ::close(fd);
    fd = -1;
    if (e == EWOULDBLOCK) return InstanceLock::kHeldByOther;
    error = e;
    return InstanceLock::kFailed;
  }
  return InstanceLock::kOwned;
}

void unlockFile(int& fd) {
  if (fd < 0) return;
  ::flock(fd, LOCK_UN);
  ::close(fd);
  fd = -1;
}

}  // namespace

InstanceLock::Result InstanceLock::Acquire() {
  if (fd_ >= 0) return kOwned;
  error_ = 0;
  bool underTmp = false;
  std::string folder = runtimeFolder(failedFolder_, error_, underTmp);
  if (folder.empty()) return kFailed;
  // The folder found now stays the lock's: TMPDIR may change after it.
  folder_ = folder;
  int fd = -1;
  const Result result = lockFile(folder + name_ + ".lock", true, fd, error_);
  if (result != kOwned) return result;
  if (underTmp) {
    // Where others may rename what TMPDIR holds, the folder below it can be
    // moved away during the run, and the next run, finding another folder
    // there, takes the user's own: the run holds the lock there too. Without
    // it the lock below TMPDIR stands alone only where no one else can move
    // that folder away.
    std::string tried;
    int ownFd = -1, ownError = 0;
    const std::string own = ownRuntimeFolder(true, &tried, &ownError);
    const Result there = own.empty() ? kFailed : lockFile(own + name_ + ".lock", true, ownFd, ownError);
    if (there == kHeldByOther) {
      // A run that found the folder below TMPDIR taken by someone else.
      unlockFile(fd);
      folder_ = own;
      return kHeldByOther;
    }
    if (there == kFailed && othersMayMoveWhatItHolds(failedFolder_)) {
      unlockFile(fd);
      folder_.clear();
      failedFolder_ = own.empty() ? (tried.empty() ? failedFolder_ : tried) : own;
      error_ = ownError ? ownError : EACCES;
      return kFailed;
    }
    ownFd_ = ownFd;
  }
  fd_ = fd;
  return kOwned;
}

void InstanceLock::Release() {
  unlockFile(ownFd_);
  unlockFile(fd_);
}

InstanceListener::~InstanceListener() { Close(); }

bool InstanceListener::Listen(const std::string& socketPath) {
  Close();
  const SocketAddress addr(socketPath);
  if (!addr.ok()) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  struct stat st {};
  if (::lstat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(socketPath.c_str());
  mode_t old = ::umask(077);
  int bound = ::bind(fd, addr.get(), addr.size());
  ::umask(old);
  if (bound != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = socketPath;
  return true;
}

void InstanceListener::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(path_.c_str());
  fd_ = -1;
  path_.clear();
}

bool InstanceListener::Serve(int timeoutMs, const std::function<void(uint32_t)>& handler) {
  if (fd_ < 0 || !waitFor(fd_, POLLIN, timeoutMs)) return false;
  int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return false;
  ucred cred{};
  socklen_t len = sizeof cred;
  bool served = false;
  unsigned char bytes[4];
  if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid() &&
      readAll(c, bytes, 4, 2000)) {
    uint32_t message = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
    if (handler) handler(message);
    const unsigned char done = 1;
    writeAll(c, &done, 1);
    served = true;
  }
  ::close(c);
  return served;
}

bool SendInstanceMessage(const std::string& socketPath, uint32_t message, int timeoutMs) {
  const SocketAddress addr(socketPath);
  if (!addr.ok()) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = false;
  if (::connect(fd, addr.get(), addr.size()) == 0) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(message), static_cast<unsigned char>(message >> 8),
                                    static_cast<unsigned char>(message >> 16),
                                    static_cast<unsigned char>(message >> 24)};
    unsigned char answer = 0;
    ok = writeAll(fd, bytes, 4) && readAll(fd, &answer, 1, timeoutMs) && answer == 1;
  }
  ::close(fd);
  return ok;
}

}  // namespace fpwin32
