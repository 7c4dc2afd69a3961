#include "fpbase/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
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

// A link another user owns is followed only where no one but the folder's owner
// could have put it: never in a folder others may write (the kernel's
// protected-symlink rule for sticky world-writable folders, kept for every
// folder open to others and for every link of the path). The user's own links
// and root's are always followed.
bool mayFollow(const struct stat& link, const struct stat& folder) {
  if (link.st_uid == ::geteuid() || link.st_uid == 0) return true;
  return (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The names of path, in order; a name to end with "." when the path ends with a
// slash (what it names must then be a folder).
void appendNames(const std::string& path, std::deque<std::string>& names, bool front) {
  std::vector<std::string> parts;
  std::string::size_type at = 0;
  while (at < path.size()) {
    std::string::size_type slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  if (!path.empty() && path.back() == '/' && !parts.empty()) parts.emplace_back(".");
  if (front)
    names.insert(names.begin(), parts.begin(), parts.end());
  else
    names.insert(names.end(), parts.begin(), parts.end());
}

std::string joinName(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

OutputTarget ResolveOutputTarget(const std::string& path) {
  OutputTarget t;
  t.path = path;
  if (path.empty()) {
    t.kind = OutputTarget::kUnreachable;
    t.error = ENOENT;
    return t;
  }
  auto unreachable = [&t](int error) {
    t.kind = OutputTarget::kUnreachable;
    t.error = error;
    return t;
  };
  // done: the folders walked so far, no link among them (empty: the current
  // folder); names: what is still to be walked.
  std::string done = path[0] == '/' ? "/" : "";
  std::deque<std::string> names;
  appendNames(path, names, false);
  int links = 0;
  while (!names.empty()) {
    const std::string name = names.front();
    names.pop_front();
    const bool last = names.empty();
    if (name == ".") continue;
    if (name == "..") {
      // done holds no link, so its parent is the folder above it.
      const std::string::size_type slash = done.rfind('/');
      const std::string tail = slash == std::string::npos ? done : done.substr(slash + 1);
      if (done.empty() || tail == "..")
        done = joinName(done, "..");
      else if (done != "/")
        done = slash == std::string::npos ? std::string() : (slash == 0 ? "/" : done.substr(0, slash));
      continue;
    }
    const std::string here = joinName(done, name);
    struct stat st {};
    if (::lstat(here.c_str(), &st) != 0) {
      const int lstatError = errno;
      if (lstatError == ENOENT && last) {
        // A link of /proc (/dev/stdout on a pipe: "pipe:[N]") names no path,
        // but the kernel still follows it to the pipe or socket.
        struct stat real {};
        if (links > 0 && ::stat(path.c_str(), &real) == 0 && !S_ISREG(real.st_mode) && !S_ISDIR(real.st_mode)) {
          t.kind = OutputTarget::kSpecial;
          t.device = real.st_dev;
          t.inode = real.st_ino;
          return t;
        }
        // Nothing there, in a folder that exists: what gets created.
        t.path = here;
        t.kind = OutputTarget::kMissing;
        return t;
      }
      return unreachable(lstatError);
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > 40) return unreachable(ELOOP);
      struct stat folder {};
      if (::stat(done.empty() ? "." : done.c_str(), &folder) != 0) return unreachable(errno);
      if (!mayFollow(st, folder)) {
        t.kind = OutputTarget::kForeignLink;
        t.path = here;
        t.error = EACCES;
        return t;
      }
      std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
      const ssize_t n = ::readlink(here.c_str(), buf.data(), buf.size());
      if (n < 0 || static_cast<size_t>(n) >= buf.size()) return unreachable(n < 0 ? errno : ENAMETOOLONG);
      const std::string link(buf.data(), static_cast<size_t>(n));
      if (link.empty()) return unreachable(ENOENT);
      if (link[0] == '/') done = "/";
      appendNames(link, names, true);
      continue;
    }
    if (!last && !S_ISDIR(st.st_mode)) return unreachable(ENOTDIR);
    done = here;
  }
  t.path = done.empty() ? "." : done;
  struct stat st {};
  if (::lstat(t.path.c_str(), &st) != 0) return unreachable(errno);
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
  // A new file gets the usual permissions rather than mkstemp's 0600; a file of
  // the user's keeps its own, without the set-id bits; another user's gives none
  // of its own to the user's output.
  mode_t mask = umask(0);
  umask(mask);
  struct stat st {};
  mode_t mode = 0666 & ~mask;
  if (mode_ >= 0)
    mode = static_cast<mode_t>(mode_);
  else if (::stat(target_.c_str(), &st) == 0 && st.st_uid == ::geteuid())
    mode = st.st_mode & 0777;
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
