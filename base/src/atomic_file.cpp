#include "fpbase/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <vector>

namespace fpbase {

namespace {

// The named temporaries not committed yet, so that a process told to end can remove them.
struct Named {
  const AtomicFile* owner;
  int folder;
  std::string name;
};

struct Uncommitted {
  std::mutex lock;
  std::vector<Named> named;
  bool closed = false;
  WriteFailure last;
  AtomicFileTestHooks hooks;
  bool scratch = false;  // a scratch folder is set: scratchDevice, scratchInode
  dev_t scratchDevice = 0;
  ino_t scratchInode = 0;
  // The unnamed temporaries whose commit syncs them (device, inode): what is written into one
  // in place is written back early too.
  std::vector<std::pair<dev_t, ino_t>> synced;
};

Uncommitted& uncommitted() {
  static Uncommitted* u = new Uncommitted;  // outlives every static AtomicFile
  return *u;
}

void forget(std::vector<Named>& named, const AtomicFile* owner) {
  named.erase(std::remove_if(named.begin(), named.end(), [owner](const Named& n) { return n.owner == owner; }),
              named.end());
}

class Fd {
public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    reset(o.release());
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

private:
  int fd_;
};

std::string folderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joinName(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The kernel's name of a descriptor of ours, when /proc answers for it.
std::string procName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool procReaches(int fd) {
  struct stat a {};
  struct stat b {};
  return ::fstat(fd, &a) == 0 && ::stat(procName(fd).c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool onProc(int folder) {
  struct statfs s {};
  return ::fstatfs(folder, &s) == 0 && s.f_type == PROC_SUPER_MAGIC;
}

// Six characters for a temporary's name; O_EXCL makes it safe, the randomness
// only makes a clash unlikely.
std::string randomName() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<uint64_t> counter{0};
  uint64_t v = 0;
  if (::getrandom(&v, sizeof v, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof v))
    v = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(::time(nullptr)) ^ (counter++ << 16);
  unsigned char bytes[6];
  for (unsigned char& b : bytes) {
    b = static_cast<unsigned char>(v % 62);
    v /= 62;
  }
  std::string name = ".fp";
  for (unsigned char b : bytes) name += kChars[b];
  return name;
}

// A link another user owns is followed only where no one but the user or root
// could have put it: never in a folder others may write (the kernel's
// protected-symlink rule for sticky world-writable folders, kept for every
// folder open to others and for every link of the path), and never in a folder
// of another user, who may always write there. The user's own links and root's
// are always followed.
bool mayFollow(const struct stat& link, const struct stat& folder) {
  const uid_t me = ::geteuid();
  if (link.st_uid == me || link.st_uid == 0) return true;
  return (folder.st_uid == me || folder.st_uid == 0) && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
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

// What a walk of a path reached, and the descriptors that reach it again
// without a look-up by name.
struct Walk {
  OutputTarget target;
  Fd folder;             // the folder holding name (kMissing, kRegular, kSpecial)
  std::string name;      // the last name, in folder
  Fd object;             // O_PATH of what was reached (not with kMissing)
  bool unnamed = false;  // object is a regular file with no name, reached through /proc
};

// One look-up for every name: each folder is opened (O_PATH, no link followed)
// from the descriptor of the one before, and a link is read from its own
// descriptor. With a makeMode, a missing folder on the way is made (and then
// walked like any name).
Walk walk(const std::string& path, int makeMode = -1) {
  Walk w;
  OutputTarget& t = w.target;
  t.path = path;
  auto unreachable = [&t](int error) {
    t.kind = OutputTarget::kUnreachable;
    t.error = error;
  };
  auto reached = [&t](const std::string& at, const struct stat& st) {
    t.path = at;
    t.device = st.st_dev;
    t.inode = st.st_ino;
    if (S_ISREG(st.st_mode))
      t.kind = OutputTarget::kRegular;
    else if (S_ISDIR(st.st_mode))
      t.kind = OutputTarget::kDirectory;
    else
      t.kind = OutputTarget::kSpecial;
  };
  if (path.empty()) {
    unreachable(ENOENT);
    return w;
  }
  const int rootFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  // done: the folders walked so far, no link among them (empty: the current
  // folder), and here its descriptor; names: what is still to be walked.
  std::string done = path[0] == '/' ? "/" : "";
  Fd here(::open(path[0] == '/' ? "/" : ".", rootFlags));
  if (here.get() < 0) {
    unreachable(errno);
    return w;
  }
  std::deque<std::string> names;
  appendNames(path, names, false);
  int links = 0;
  while (!names.empty()) {
    const std::string name = names.front();
    names.pop_front();
    const bool last = names.empty();
    if (name == ".") continue;
    if (name == "..") {
      Fd up(::openat(here.get(), "..", rootFlags));
      if (up.get() < 0) {
        unreachable(errno);
        return w;
      }
      here = std::move(up);
      // done holds no link, so its parent is the folder above it.
      const std::string::size_type slash = done.rfind('/');
      const std::string tail = slash == std::string::npos ? done : done.substr(slash + 1);
      if (done.empty() || tail == "..")
        done = joinName(done, "..");
      else if (done != "/")
        done = slash == std::string::npos ? std::string() : (slash == 0 ? "/" : done.substr(0, slash));
      continue;
    }
    const std::string at = joinName(done, name);
    Fd next(::openat(here.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0 && errno == ENOENT && !last && makeMode >= 0 &&
        (::mkdirat(here.get(), name.c_str(), static_cast<mode_t>(makeMode)) == 0 || errno == EEXIST))
      next.reset(::openat(here.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (next.get() < 0 || ::fstat(next.get(), &st) != 0) {
      const int error = errno;
      if (error == ENOENT && last) {
        // Nothing there, in a folder that exists: what gets created.
        t.kind = OutputTarget::kMissing;
        t.path = at;
        w.folder = std::move(here);
        w.name = name;
        return w;
      }
      unreachable(error);
      return w;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > 40) {
        unreachable(ELOOP);
        return w;
      }
      struct stat folder {};
      if (::fstat(here.get(), &folder) != 0) {
        unreachable(errno);
        return w;
      }
      if (!mayFollow(st, folder)) {
        t.kind = OutputTarget::kForeignLink;
        t.path = at;
        t.error = EACCES;
        return w;
      }
      if (onProc(here.get())) {
        // The kernel's own links (/proc/self, /proc/self/fd/N) lead to the object
        // itself; what they read as may be no path ("pipe:[N]"), or a name
        // since given to another file.
        Fd object(::openat(here.get(), name.c_str(), O_PATH | O_CLOEXEC));
        struct stat os {};
        if (object.get() < 0 || ::fstat(object.get(), &os) != 0) {
          unreachable(errno);
          return w;
        }
        if (S_ISDIR(os.st_mode)) {
          here = std::move(object);
          done = at;
          continue;
        }
        if (!last) {
          unreachable(ENOTDIR);
          return w;
        }
        if (!S_ISREG(os.st_mode) || os.st_nlink == 0) {
          reached(at, os);
          w.unnamed = S_ISREG(os.st_mode);
          w.object = std::move(object);
          return w;
        }
        // A file with a name: walked by that name, like any link's.
      }
      // The size a link reports is no bound of what it reads as: /proc's give 64
      // whatever their length.
      std::vector<char> buf(static_cast<size_t>(std::max<off_t>(st.st_size, 64)) + 1);
      ssize_t n = ::readlinkat(next.get(), "", buf.data(), buf.size());
      while (n >= 0 && static_cast<size_t>(n) >= buf.size() && buf.size() <= PATH_MAX) {
        buf.resize(buf.size() * 2);
        n = ::readlinkat(next.get(), "", buf.data(), buf.size());
      }
      if (n < 0 || static_cast<size_t>(n) >= buf.size()) {
        unreachable(n < 0 ? errno : ENAMETOOLONG);
        return w;
      }
      const std::string link(buf.data(), static_cast<size_t>(n));
      if (link.empty()) {
        unreachable(ENOENT);
        return w;
      }
      if (link[0] == '/') {
        here.reset(::open("/", rootFlags));
        if (here.get() < 0) {
          unreachable(errno);
          return w;
        }
        done = "/";
      }
      appendNames(link, names, true);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      here = std::move(next);
      done = at;
      continue;
    }
    if (!last) {
      unreachable(ENOTDIR);
      return w;
    }
    reached(at, st);
    w.folder = std::move(here);
    w.name = name;
    w.object = std::move(next);
    return w;
  }
  // The path names a folder.
  struct stat st {};
  if (::fstat(here.get(), &st) != 0) {
    unreachable(errno);
    return w;
  }
  reached(done.empty() ? "." : done, st);
  w.object = std::move(here);
  return w;
}

// The errno of a target that may not be written or read: EISDIR, ENODEV for
// special files, EACCES for a link not followed, or the walk's own.
int refusal(const OutputTarget& t) {
  switch (t.kind) {
    case OutputTarget::kDirectory:
      return EISDIR;
    case OutputTarget::kSpecial:
      return ENODEV;
    case OutputTarget::kForeignLink:
      return EACCES;
    case OutputTarget::kUnreachable:
      return t.error ? t.error : ENOENT;
    default:
      return 0;
  }
}

// An access list as the kernel keeps it in its attribute: a version, then
// entries of a tag, permissions and an id, little-endian; no library reads it.
constexpr const char* kAccessListAttribute = "system.posix_acl_access";
constexpr size_t kListHeader = sizeof(posix_acl_xattr_header);
constexpr size_t kListEntry = sizeof(posix_acl_xattr_entry);

uint16_t le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Whether the bytes are a list of this form.
bool wellFormedList(const std::string& b) {
  if (b.size() < kListHeader || (b.size() - kListHeader) % kListEntry != 0) return false;
  return (static_cast<uint32_t>(le16(b, 0)) | static_cast<uint32_t>(le16(b, 2)) << 16) == POSIX_ACL_XATTR_VERSION;
}

// The permissions of an entry of tag, as the mode bits of the group; 0 without one.
mode_t entryBits(const std::string& list, uint16_t tag) {
  for (size_t at = kListHeader; at + kListEntry <= list.size(); at += kListEntry)
    if (le16(list, at) == tag) return static_cast<mode_t>((le16(list, at + 2) & 07) << 3);
  return 0;
}

// Whether the list says more than mode bits could: a named user or group, a mask.
bool moreThanModeBits(const std::string& list) {
  for (size_t at = kListHeader; at + kListEntry <= list.size(); at += kListEntry)
    if (le16(list, at) & (ACL_USER | ACL_GROUP | ACL_MASK)) return true;
  return false;
}

// The attribute's bytes of the file (through a descriptor that can read it, else its
// /proc name); empty when it has none or it cannot be read.
std::string listOf(int readable, const std::string& procPath) {
  for (int tries = 0; tries < 4; ++tries) {
    const ssize_t n = readable >= 0 ? ::fgetxattr(readable, kAccessListAttribute, nullptr, 0)
                                    : ::getxattr(procPath.c_str(), kAccessListAttribute, nullptr, 0);
    if (n <= 0) return std::string();
    std::string bytes(static_cast<size_t>(n), '\0');
    const ssize_t got = readable >= 0 ? ::fgetxattr(readable, kAccessListAttribute, bytes.data(), bytes.size())
                                      : ::getxattr(procPath.c_str(), kAccessListAttribute, bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<size_t>(got));
      return bytes;
    }
    if (errno != ERANGE) return std::string();
    // The list grew between the two calls: its size is asked again.
  }
  return std::string();
}

// The permissions of an open file: its mode bits and, when it has more than
// they say, its access-control list's bytes. fd may be O_PATH.
mode_t accessOf(int fd, const struct stat& st, std::string* list) {
  list->clear();
  mode_t mode = st.st_mode & 0777;
  Fd readable(::open(procName(fd).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  std::string bytes = listOf(readable.get(), procName(fd));
  if (!wellFormedList(bytes) || !moreThanModeBits(bytes)) return mode;  // the mode bits say it all
  // Under a list the group bits are its mask: the group's own entry says what the group may do.
  mode = (mode & ~S_IRWXG) | entryBits(bytes, ACL_GROUP_OBJ);
  *list = std::move(bytes);
  return mode;
}

// Whether the folder has a default access-control list, which a new file in it
// takes in place of the umask. folder may be O_PATH.
bool hasDefaultList(int folder) {
  static const char kName[] = "system.posix_acl_default";
  Fd readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const ssize_t n = readable.get() >= 0 ? ::fgetxattr(readable.get(), kName, nullptr, 0)
                                        : ::getxattr(procName(folder).c_str(), kName, nullptr, 0);
  return n > static_cast<ssize_t>(kListHeader);  // at least one entry
}

// The list without the permissions that the bits clear: the owner's entry loses
// the owner bits, the group's, the mask and the named entries the group bits,
// the others' entry the others' bits.
void clearPermissions(std::string& list, mode_t bits) {
  for (size_t at = kListHeader; at + kListEntry <= list.size(); at += kListEntry) {
    const uint16_t tag = le16(list, at);
    const int shift = tag == ACL_USER_OBJ ? 6 : tag == ACL_OTHER ? 0 : 3;
    const uint16_t perm = le16(list, at + 2) & static_cast<uint16_t>(~((bits >> shift) & 07));
    list[at + 2] = static_cast<char>(perm & 0xFF);
    list[at + 3] = static_cast<char>(perm >> 8);
  }
}

AtomicFileTestHooks testHooks() {
  Uncommitted& u = uncommitted();
  std::lock_guard<std::mutex> g(u.lock);
  return u.hooks;
}

// Whether folder (a descriptor) is the process's scratch folder.
bool isScratchFolder(int folder) {
  dev_t device;
  ino_t inode;
  {
    Uncommitted& u = uncommitted();
    std::lock_guard<std::mutex> g(u.lock);
    if (!u.scratch) return false;
    device = u.scratchDevice;
    inode = u.scratchInode;
  }
  struct stat st {};
  return ::fstat(folder, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

}  // namespace

OutputTarget ResolveOutputTarget(const std::string& path) { return walk(path).target; }

int OpenForReading(const std::string& path, std::string* refusedLink) {
  Walk w = walk(path);
  if (w.target.kind != OutputTarget::kRegular) {
    if (w.target.kind == OutputTarget::kForeignLink && refusedLink) *refusedLink = w.target.path;
    errno = w.target.kind == OutputTarget::kMissing ? ENOENT : refusal(w.target);
    return -1;
  }
  // The file the walk reached, opened again through its own descriptor; without
  // /proc, by its name in the folder reached, no link followed, and only when
  // it is still that file.
  int fd = ::open(procName(w.object.get()).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && w.folder.get() >= 0)
    fd = ::openat(w.folder.get(), w.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_dev != w.target.device || st.st_ino != w.target.inode) {
    ::close(fd);
    errno = EAGAIN;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int OpenFolder(const std::string& path, std::string* refusedLink) {
  Walk w = walk(path);
  if (w.target.kind == OutputTarget::kDirectory) return w.object.release();
  if (w.target.kind == OutputTarget::kForeignLink && refusedLink) *refusedLink = w.target.path;
  const int error = refusal(w.target);
  errno = w.target.kind == OutputTarget::kMissing ? ENOENT : (error ? error : ENOTDIR);
  return -1;
}

OpenedFile OpenFileForReading(const std::string& path) {
  OpenedFile f;
  f.fd = OpenForReading(path, &f.refusedLink);
  if (f.fd < 0) f.error = errno;
  return f;
}

std::string DescriptorPath(int fd) { return fd >= 0 && procReaches(fd) ? procName(fd) : std::string(); }

bool MakeFolders(const std::string& path, mode_t mode, std::string* refusedLink) {
  Walk w = walk(path.empty() || path.back() == '/' ? path : path + "/", static_cast<int>(mode & 07777));
  if (w.target.kind == OutputTarget::kDirectory) return true;
  if (w.target.kind == OutputTarget::kForeignLink && refusedLink) *refusedLink = w.target.path;
  const bool folderExpected = w.target.kind == OutputTarget::kUnreachable || w.target.kind == OutputTarget::kForeignLink;
  errno = folderExpected ? refusal(w.target) : ENOTDIR;
  return false;
}

void SetAtomicFileTestHooks(const AtomicFileTestHooks& hooks) {
  Uncommitted& u = uncommitted();
  std::lock_guard<std::mutex> g(u.lock);
  u.hooks = hooks;
}

void AtomicFile::fail(int error) {
  error_ = error;
  Uncommitted& u = uncommitted();
  std::lock_guard<std::mutex> g(u.lock);
  u.last.path = !tempName_.empty() ? joinName(folderOf(target_), tempName_) : (target_.empty() ? final_ : target_);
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

void AtomicFile::keepAccessOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  list_.clear();
  std::string list;
  const mode_t mode = accessOf(fd, st, &list);
  foreign_ = st.st_uid != ::geteuid();
  // Another user's is narrowed at the commit as a new file's permissions are in the folder written.
  if (!foreign_) list_ = std::move(list);
  mode_ = static_cast<int>(mode);
}

bool AtomicFile::open() {
  abandon();
  error_ = 0;
  refusedLink_.clear();
  target_.clear();
  Walk w = walk(final_);
  if (w.target.kind != OutputTarget::kMissing && w.target.kind != OutputTarget::kRegular) {
    if (w.target.kind == OutputTarget::kForeignLink) refusedLink_ = w.target.path;
    fail(refusal(w.target));
    return false;
  }
  target_ = w.target.path;
  const AtomicFileTestHooks hooks = testHooks();
  if (hooks.beforeCreate) hooks.beforeCreate();
  committed_ = false;
  if (w.unnamed) {
    // Another AtomicFile's temporary, seen by nothing else until its commit.
    const int fd = ::open(procName(w.object.get()).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      fail(errno);
      return false;
    }
    fd_ = fd;
    inPlace_ = true;
    temp_ = final_;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
      Uncommitted& u = uncommitted();
      std::lock_guard<std::mutex> g(u.lock);
      writeback_ = std::find(u.synced.begin(), u.synced.end(), std::pair{st.st_dev, st.st_ino}) != u.synced.end();
    }
    return true;
  }
  folder_ = w.folder.release();
  writeback_ = !isScratchFolder(folder_);
  name_ = w.name;
  // Under the folder's default list the temporary is made as any new file is
  // there (its mode then a mask of the list) when the file gets a new file's
  // permissions or fewer: a new file, one replacing another user's, a copy of
  // another user's. Else 0600 until the commit gives it what it keeps.
  listed_ = hasDefaultList(folder_);
  bool asNew = false;
  if (listed_) {
    struct stat old {};
    const bool own = w.target.kind == OutputTarget::kRegular && ::fstat(w.object.get(), &old) == 0 &&
                     old.st_uid == ::geteuid();
    asNew = mode_ < 0 ? !own : foreign_;
  }
  inherits_ = asNew;
  const mode_t createMode = !asNew ? 0600 : mode_ < 0 ? 0666 : 0777;
  int made = 0;
  {
    Uncommitted& u = uncommitted();
    std::lock_guard<std::mutex> g(u.lock);
    if (u.closed) made = ECANCELED;
    if (!made && !hooks.namedOnly) {
      // Unnamed, where the file system allows it and /proc can give it a name at commit.
      const int fd = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
      if (fd >= 0 && procReaches(fd)) {
        fd_ = fd;
        temp_ = procName(fd);
        struct stat st {};
        if (writeback_ && ::fstat(fd, &st) == 0) {
          unnamedId_ = {st.st_dev, st.st_ino};
          u.synced.push_back(unnamedId_);
          listedUnnamed_ = true;
        }
        return true;
      }
      if (fd >= 0) ::close(fd);
    }
    for (int tries = 0; !made && fd_ < 0; ++tries) {
      const std::string name = randomName();
      const int fd = ::openat(folder_, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, createMode);
      if (fd >= 0) {
        fd_ = fd;
        tempName_ = name;
        u.named.push_back(Named{this, folder_, name});
      } else if (errno != EEXIST || tries >= 100) {
        made = errno;
      }
    }
  }
  if (made) {
    fail(made);
    abandon();
    return false;
  }
  temp_ = procReaches(folder_) ? procName(folder_) + "/" + tempName_ : joinName(folderOf(target_), tempName_);
  return true;
}

bool AtomicFile::write(const void* data, size_t n) {
  if (fd_ < 0) return false;
  const size_t written = n;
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
  // The sync at the commit then waits for the last few megabytes, not for the whole file.
  if (writeback_ && (unkicked_ += written) >= kWritebackStep) {
    if (const AtomicFileTestHooks hooks = testHooks(); hooks.beforeWriteback) hooks.beforeWriteback(fd_);
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    unkicked_ = 0;
  }
  return true;
}

bool AtomicFile::close() {
  if (fd_ < 0 || temp_.empty()) return false;
  if (tempName_.empty() && !inPlace_) {
    // An unnamed temporary lives only as long as a descriptor of it.
    held_ = fd_;
    fd_ = -1;
    return true;
  }
  bool ok = ::close(fd_) == 0;
  fd_ = -1;
  if (!ok) fail(errno);
  return ok;
}

bool AtomicFile::reopen() {
  if (fd_ >= 0) return true;
  if (temp_.empty() || committed_) return false;
  if (held_ >= 0) {
    fd_ = held_;
    held_ = -1;
    ::lseek(fd_, 0, SEEK_END);
    return true;
  }
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC;
  const int fd = inPlace_ ? ::open(temp_.c_str(), flags) : ::openat(folder_, tempName_.c_str(), flags | O_NOFOLLOW);
  if (fd < 0) {
    fail(errno);
    return false;
  }
  fd_ = fd;
  return true;
}

// Gives the unnamed temporary a name of its own in the folder, for the rename.
bool AtomicFile::linkUnnamed() {
  const std::string from = procName(fd_);
  for (int tries = 0;; ++tries) {
    const std::string name = randomName();
    if (::linkat(AT_FDCWD, from.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      tempName_ = name;
      return true;
    }
    if (errno != EEXIST || tries >= 100) return false;
  }
}

bool AtomicFile::commit() {
  if (fd_ < 0 && !reopen()) return false;
  int failure = 0;
  if (!inPlace_) {
    // A new file gets the usual permissions rather than the temporary's 0600 (the
    // folder's default list where it has one, else the umask's); a file of the
    // user's keeps its own, without the set-id bits; another user's gives none of
    // its own to the user's output.
    mode_t mask = umask(0);
    umask(mask);
    mode_t mode = 0666 & ~mask;
    std::string list;
    bool asMade = false;  // the temporary has a new file's permissions already
    struct stat made {};
    if (mode_ >= 0 && foreign_) {
      // Another user's bits, as far as a new file's here allow.
      const mode_t allowed = inherits_ && ::fstat(fd_, &made) == 0 ? made.st_mode & 0777 : ~mask & 0777;
      mode = static_cast<mode_t>(mode_) & allowed;
    } else if (mode_ >= 0) {
      mode = static_cast<mode_t>(mode_);
      list = list_;
    } else if (inherits_) {
      asMade = true;
    } else {
      // The file being replaced, reached in the folder without a link followed.
      Fd old(::openat(folder_, name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      struct stat st {};
      if (old.get() >= 0 && ::fstat(old.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        mode = accessOf(old.get(), st, &list);
      }
    }
    if (readOnly_) {
      mode &= ~0222;
      clearPermissions(list, 0222);
    }
    if (asMade) {
      if (readOnly_ && ::fstat(fd_, &made) == 0) fchmod(fd_, made.st_mode & 0777 & ~0222);
    } else {
      fchmod(fd_, mode);
      // The list before the rename, so the file is never in place without it;
      // one the temporary took from the folder goes when the file keeps only bits.
      // The list's bytes as they were: the kernel sets the group bits to its mask. Refused (a
      // file system without lists), the file keeps the bits, the group's its own entry's.
      if (!list.empty()) {
        if (::fsetxattr(fd_, kAccessListAttribute, list.data(), list.size(), 0) != 0) fchmod(fd_, mode);
      } else if (listed_ && !inherits_) {
        ::fremovexattr(fd_, kAccessListAttribute);
      }
    }
  }
  const AtomicFileTestHooks hooks = testHooks();
  // What goes into the scratch folder is thrown away by the process: never synced.
  const bool synced = !inPlace_ && !isScratchFolder(folder_);
  if (synced) {
    if (hooks.beforeSync) hooks.beforeSync(fd_);
    if (::fsync(fd_) != 0) failure = errno;
  }
  if (!failure) {
    Uncommitted& u = uncommitted();
    std::lock_guard<std::mutex> g(u.lock);
    forget(u.named, this);
    // A process being ended has removed the temporary already: nothing is put in place.
    if (u.closed) {
      failure = ECANCELED;
    } else if (inPlace_) {
      committed_ = true;
    } else if (tempName_.empty() && !linkUnnamed()) {
      failure = errno;
    } else if (::renameat(folder_, tempName_.c_str(), folder_, name_.c_str()) == 0) {
      committed_ = true;
    } else {
      failure = errno;  // the abandon below removes the name given
    }
  }
  ::close(fd_);  // after the rename: an unnamed temporary is linked through it
  fd_ = -1;
  if (committed_ && synced) {
    // The rename is kept once the folder is: synced through a descriptor that can be synced
    // (O_PATH cannot); a folder that cannot be read is left to the system.
    Fd folder(::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) {
      if (hooks.beforeSync) hooks.beforeSync(folder.get());
      ::fsync(folder.get());
    }
  }
  if (committed_) {
    temp_.clear();
    tempName_.clear();
    abandon();
    return true;
  }
  fail(failure);
  abandon();
  return false;
}

void AtomicFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  if (held_ >= 0) ::close(held_);
  fd_ = held_ = -1;
  if (listedUnnamed_) {
    Uncommitted& u = uncommitted();
    std::lock_guard<std::mutex> g(u.lock);
    if (auto it = std::find(u.synced.begin(), u.synced.end(), unnamedId_); it != u.synced.end()) u.synced.erase(it);
    listedUnnamed_ = false;
  }
  writeback_ = false;
  unkicked_ = 0;
  if (folder_ >= 0) {
    Uncommitted& u = uncommitted();
    std::lock_guard<std::mutex> g(u.lock);
    forget(u.named, this);
    if (!committed_ && !tempName_.empty()) ::unlinkat(folder_, tempName_.c_str(), 0);
    ::close(folder_);
    folder_ = -1;
  }
  temp_.clear();
  tempName_.clear();
  name_.clear();
  inPlace_ = false;
}

void SetScratchFolder(const std::string& path) {
  struct stat st {};
  const bool found = !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  Uncommitted& u = uncommitted();
  std::lock_guard<std::mutex> g(u.lock);
  u.scratch = found;
  u.scratchDevice = found ? st.st_dev : 0;
  u.scratchInode = found ? st.st_ino : 0;
}

void RemoveUncommittedFiles() {
  Uncommitted& u = uncommitted();
  std::lock_guard<std::mutex> g(u.lock);
  u.closed = true;
  for (const Named& n : u.named) ::unlinkat(n.folder, n.name.c_str(), 0);
  u.named.clear();
}

}  // namespace fpbase
