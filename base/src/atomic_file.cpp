#include "fpbase/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace fpbase {

namespace {

// The temporaries not committed yet, so that a process told to end can remove them.
struct Uncommitted {
  std::mutex lock;
  std::vector<std::string> paths;
  bool closed = false;
  WriteFailure last;
};

Uncommitted& uncommitted() {
  static Uncommitted* u = new Uncommitted;  // outlives every static AtomicFile
  return *u;
}

void forget(std::vector<std::string>& paths, const std::string& path) {
  auto it = std::find(paths.begin(), paths.end(), path);
  if (it != paths.end()) paths.erase(it);
}

std::string folderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

OutputTarget ResolveOutputTarget(const std::string& path) {
  OutputTarget t;
  t.path = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(t.path.c_str(), &st) != 0) {
      // A link of /proc (/dev/stdout on a pipe: "pipe:[N]") names no path,
      // but the kernel still follows it to the pipe or socket.
      const int lstatError = errno;
      struct stat real {};
      if (lstatError == ENOENT && hops > 0 && ::stat(path.c_str(), &real) == 0 && !S_ISREG(real.st_mode) &&
          !S_ISDIR(real.st_mode)) {
        t.kind = OutputTarget::kSpecial;
        t.device = real.st_dev;
        t.inode = real.st_ino;
        return t;
      }
      errno = lstatError;
      if (errno == ENOENT) {
        // Nothing there: the folder must exist for a file to be made.
        struct stat dir {};
        if (::stat(folderOf(t.path).c_str(), &dir) == 0 && S_ISDIR(dir.st_mode)) {
          t.kind = OutputTarget::kMissing;
          return t;
        }
        t.error = ENOENT;
      } else {
        t.error = errno;
      }
      t.kind = OutputTarget::kUnreachable;
      return t;
    }
    if (S_ISLNK(st.st_mode)) {
      if (hops >= 40) {
        t.kind = OutputTarget::kUnreachable;
        t.error = ELOOP;
        return t;
      }
      // A link is followed as the kernel's protected-symlink rule follows it:
      // one left by another user in a sticky world-writable folder that is not
      // theirs is refused, whatever the system's setting.
      const std::string folder = folderOf(t.path);
      struct stat dir {};
      if (::stat(folder.c_str(), &dir) != 0) {
        t.kind = OutputTarget::kUnreachable;
        t.error = errno;
        return t;
      }
      const bool shared = (dir.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
      if (st.st_uid != ::geteuid() && shared && dir.st_uid != st.st_uid) {
        t.kind = OutputTarget::kForeignLink;
        t.error = EACCES;
        return t;
      }
      std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
      ssize_t n = ::readlink(t.path.c_str(), buf.data(), buf.size());
      if (n < 0 || static_cast<size_t>(n) >= buf.size()) {
        t.kind = OutputTarget::kUnreachable;
        t.error = n < 0 ? errno : ENAMETOOLONG;
        return t;
      }
      std::string link(buf.data(), static_cast<size_t>(n));
      if (link.empty() || link[0] != '/') {
        std::string dir = folderOf(t.path);
        link = (dir == "/" ? std::string() : dir) + "/" + link;
      }
      t.path = link;
      continue;
    }
    t.device = st.st_dev;
    t.inode = st.st_ino;
    if (S_ISREG(st.st_mode))
      t.kind = OutputTarget::kRegular;
    else if (S_ISDIR(st.st_mode))
      t.kind = OutputTarget::kDirectory;
    else
      t.kind = OutputTarget::kSpecial;
    return t;
  }
}

void AtomicFile::fail(int error) {
  error_ = error;
  Uncommitted& u = uncommitted();
  std::lock_guard<std::mutex> g(u.lock);
  u.last.path = temp_.empty() ? (target_.empty() ? final_ : target_) : temp_;
  u.last.error = error;
  u.last.refusedLink = refusedLink_;
  ++u.last.count;
}

WriteFailure LastWriteFailure() {
  Uncommitted& u = uncommitted();
  std::lock_guard<std::mutex> g(u.lock);
  return u.last;
}

AtomicFile::AtomicFile(std::string finalPath) : final_(std::move(finalPath)) {}

AtomicFile::~AtomicFile() { abandon(); }

bool AtomicFile::open() {
  abandon();
  error_ = 0;
  refusedLink_.clear();
  OutputTarget target = ResolveOutputTarget(final_);
  switch (target.kind) {
    case OutputTarget::kMissing:
    case OutputTarget::kRegular:
      break;
    case OutputTarget::kDirectory:
      fail(EISDIR);
      return false;
    case OutputTarget::kSpecial:
      fail(ENODEV);
      return false;
    case OutputTarget::kUnreachable:
      fail(target.error ? target.error : ENOENT);
      return false;
    case OutputTarget::kForeignLink:
      refusedLink_ = target.path;
      fail(EACCES);
      return false;
  }
  target_ = target.path;
  std::string dir = folderOf(target_);
  std::string pattern = (dir == "/" ? "" : dir) + "/.fpXXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int made = 0;
  {
    Uncommitted& u = uncommitted();
    std::lock_guard<std::mutex> g(u.lock);
    if (u.closed) {
      made = ECANCELED;
    } else {
      int fd = ::mkostemp(buf.data(), O_CLOEXEC);
      if (fd < 0) {
        made = errno;
      } else {
        fd_ = fd;
        temp_.assign(buf.data());
        u.paths.push_back(temp_);
        committed_ = false;
      }
    }
  }
  if (made) fail(made);
  return made == 0;
}

bool AtomicFile::write(const void* data, size_t n) {
  if (fd_ < 0) return false;
  auto* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      fail(errno);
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
  if (!ok) fail(errno);
  return ok;
}

bool AtomicFile::reopen() {
  if (fd_ >= 0) return true;
  if (temp_.empty() || committed_) return false;
  int fd = ::open(temp_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    fail(errno);
    return false;
  }
  fd_ = fd;
  return true;
}

bool AtomicFile::commit() {
  if (fd_ < 0 && !reopen()) return false;
  // A new file gets the usual permissions rather than mkstemp's 0600.
  mode_t mask = umask(0);
  umask(mask);
  struct stat st{};
  mode_t mode = (::stat(target_.c_str(), &st) == 0) ? (st.st_mode & 07777) : (0666 & ~mask);
  fchmod(fd_, mode);
  int failure = ::fsync(fd_) == 0 ? 0 : errno;
  if (::close(fd_) != 0 && !failure) failure = errno;
  fd_ = -1;
  if (!failure) {
    Uncommitted& u = uncommitted();
    std::lock_guard<std::mutex> g(u.lock);
    forget(u.paths, temp_);
    // A process being ended has removed the temporary already: nothing is put in place.
    if (u.closed) {
      failure = ECANCELED;
    } else if (::rename(temp_.c_str(), target_.c_str()) == 0) {
      committed_ = true;
      temp_.clear();
      return true;
    } else {
      failure = errno;
    }
  }
  fail(failure);
  abandon();
  return false;
}

void AtomicFile::abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!committed_ && !temp_.empty()) {
    Uncommitted& u = uncommitted();
    std::lock_guard<std::mutex> g(u.lock);
    forget(u.paths, temp_);
    ::unlink(temp_.c_str());
  }
  temp_.clear();
}

void RemoveUncommittedFiles() {
  Uncommitted& u = uncommitted();
  std::lock_guard<std::mutex> g(u.lock);
  u.closed = true;
  for (const std::string& p : u.paths) ::unlink(p.c_str());
  u.paths.clear();
}

}  // namespace fpbase
