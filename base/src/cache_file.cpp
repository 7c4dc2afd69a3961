#include "fpbase/cache_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

#include "fpbase/atomic_file.h"
#include "fpbase/module_folder.h"
#include "fpbase/reader.h"
#include "fpbase/writer.h"

namespace fpbase {

namespace {

constexpr size_t kHeaderSize = 8 + 4 + 8 + 8;

// Whether the bytes are a header of this magic and version and its payload.
bool checkHeader(const std::string& all, const char magic[8], uint32_t version);

// A descriptor kept open for a scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The folder opened (a link is not followed) when it is the user's own; made 0700 when
// it is not so already and fix is set, else refused when others may write it. -1
// otherwise. at and name as for openat.
int openOwnFolder(int at, const char* name, bool create, bool fix) {
  int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create && (::mkdirat(at, name, 0700) == 0 || errno == EEXIST))
    fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    // A link there is refused as one (O_DIRECTORY answers ENOTDIR first).
    if (errno == ENOTDIR && ::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) errno = ELOOP;
    return -1;
  }
  int error = 0;
  if (::fstat(fd, &st) != 0)
    error = errno;
  else if (st.st_uid != ::geteuid())
    error = EPERM;
  else if ((st.st_mode & 07777) != 0700 && (fix ? ::fchmod(fd, 0700) != 0 : (st.st_mode & 022) != 0))
    error = fix ? errno : EPERM;
  if (error) {
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

int OpenOwnFolder(const std::string& folder, const std::string& top, bool create) {
  if (folder.empty() || folder[0] != '/') return -1;
  std::string root = top;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  const bool inside = !root.empty() && root != "/" && folder.compare(0, root.size(), root) == 0 &&
                      (folder.size() == root.size() || folder[root.size()] == '/');
  if (!inside) root = folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  const size_t cut = root.rfind('/');
  if (root.size() < 2 || cut == std::string::npos) return -1;
  const std::string above = cut == 0 ? std::string("/") : root.substr(0, cut);
  // Made and opened by the walk of the writes: nothing made or found through another
  // user's link (a shared XDG_CACHE_HOME or XDG_CONFIG_HOME).
  if (create && !MakeFolders(above, 0700)) return -1;
  Descriptor parent;
  parent.fd = OpenFolder(above);
  if (parent.fd < 0) return -1;
  int fd = openOwnFolder(parent.fd, root.c_str() + cut + 1, create, inside);
  // The folders below the top one, name by name.
  for (size_t at = root.size() + 1; fd >= 0 && at <= folder.size();) {
    size_t end = folder.find('/', at);
    if (end == std::string::npos) end = folder.size();
    const std::string name = folder.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    const int next = name == "." || name == ".." ? -1 : openOwnFolder(fd, name.c_str(), create, inside);
    ::close(fd);
    fd = next;
  }
  return fd;
}

int OpenOwnFile(const std::string& path, const std::string& top) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) {
    errno = EACCES;
    return -1;
  }
  Descriptor folder;
  folder.fd = OpenOwnFolder(path.substr(0, slash), top, false);
  if (folder.fd < 0) {
    errno = EACCES;
    return -1;
  }
  const int fd = ::openat(folder.fd, path.c_str() + slash + 1, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  // Only the user's own file: another's, even in the user's folder, is not read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

namespace {

// A file changed this recently may change again within the same tick of its clock unseen.
constexpr int64_t kSettleNs = 2'000'000'000;

int64_t nanoseconds(const struct timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

}  // namespace

bool StampOf(const std::string& path, FileStamp& out, bool* directory, bool* regular) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  out.device = st.st_dev;
  out.inode = st.st_ino;
  out.size = static_cast<uint64_t>(st.st_size);
  out.modified = nanoseconds(st.st_mtim);
  out.changed = nanoseconds(st.st_ctim);
  if (directory) *directory = S_ISDIR(st.st_mode);
  if (regular) *regular = S_ISREG(st.st_mode);
  return true;
}

bool Settled(const FileStamp& s) {
  struct timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  const int64_t now = nanoseconds(t);
  return s.modified < now - kSettleNs && s.changed < now - kSettleNs;
}

bool StampShowsReplacement(const std::string& path, const FileStamp& stamp) {
  static std::mutex lock;
  static std::map<uint64_t, bool> devices;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = devices.find(stamp.device);
    if (it != devices.end()) return it->second;
  }
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return false;
  constexpr long kMsdos = 0x4d44, kExfat = 0x2011BAB0, kFuse = 0x65735546;
  const long type = static_cast<long>(fs.f_type);
  const bool shows = type != kMsdos && type != kExfat && type != kFuse;
  std::lock_guard<std::mutex> guard(lock);
  devices.emplace(stamp.device, shows);
  return shows;
}

void PutStamp(Writer& w, const FileStamp& st) {
  w.u64le(st.device);
  w.u64le(st.inode);
  w.u64le(st.size);
  w.i64le(st.modified);
  w.i64le(st.changed);
}

bool GetStamp(Reader& r, FileStamp& st) {
  uint64_t m = 0, c = 0;
  if (!r.u64le(st.device) || !r.u64le(st.inode) || !r.u64le(st.size) || !r.u64le(m) || !r.u64le(c)) return false;
  st.modified = static_cast<int64_t>(m);
  st.changed = static_cast<int64_t>(c);
  return true;
}

std::string HomeFolder() {
  std::string h;
  const char* home = std::getenv("HOME");
  if (home && *home == '/') {
    h = home;
  } else {
    // HOME unset or relative: the account's own home, never the root or the working folder.
    std::vector<char> buf(16384);
    passwd pw {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
      h = found->pw_dir;
  }
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  return h == "/" && !(home && *home == '/') ? std::string() : h;
}

std::string CacheFolderPath() {
  std::string base;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && *cache == '/') {
    base = cache;
  } else {
    const std::string home = HomeFolder();
    if (home.empty()) return std::string();
    base = (home == "/" ? std::string() : home) + "/.cache";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") base.clear();
  return base + "/Formpen";
}

std::string CacheRunFolder(bool create, std::string* tried, int* error) {
  const std::string cache = CacheFolderPath();
  const std::string folder = cache.empty() ? cache : cache + "/run";
  if (tried) *tried = folder;
  int why = ENOENT;
  std::string real;
  if (!folder.empty()) {
    errno = 0;
    const int fd = OpenOwnFolder(folder, cache, create);
    why = fd < 0 ? (errno ? errno : EACCES) : 0;
    if (fd >= 0) ::close(fd);
    // Checked again by its real path, which is then the one used: a link on the way to the
    // cache folder may since lead elsewhere.
    std::string refusal;
    if (!why) real = HolderPath(folder, refusal);
    if (!why && (real.empty() || !refusal.empty())) why = EPERM;
  }
  if (error) *error = why;
  return why ? std::string() : real;
}

std::string CacheFilePath(const std::string& name) {
  const std::string folder = CacheFolderPath();
  return folder.empty() ? folder : folder + '/' + name;
}

uint64_t CacheChecksum(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint64_t h = 0xcbf29ce484222325ull ^ n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001b3ull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h ^ (h >> 32);
}

std::string CacheFileHeader(const char magic[8], uint32_t version, const std::string& payload) {
  std::string h(magic, 8);
  Writer w(h);
  w.u32le(version);
  w.u64le(payload.size());
  w.u64le(CacheChecksum(payload.data(), payload.size()));
  return h;
}

bool ReadCacheFile(const std::string& path, const char magic[8], uint32_t version, std::string& payload,
                   size_t maxPayload) {
  payload.clear();
  Descriptor file;
  file.fd = OpenOwnFile(path, CacheFolderPath());
  if (file.fd < 0) return false;
  const int fd = file.fd;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(kHeaderSize) &&
            static_cast<uint64_t>(st.st_size) - kHeaderSize <= maxPayload;
  std::string all;
  if (ok) {
    all.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < all.size()) {
      ssize_t n = ::read(fd, all.data() + got, all.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // One byte more than the size said: the file grew under us.
    char extra;
    ok = got == all.size() && ::read(fd, &extra, 1) == 0;
  }
  if (!ok || !checkHeader(all, magic, version)) return false;
  // The payload in place of the whole, without a second copy.
  all.erase(0, kHeaderSize);
  payload.swap(all);
  return true;
}

bool ParseCacheFile(const std::string& all, const char magic[8], uint32_t version, std::string& payload) {
  payload.clear();
  if (!checkHeader(all, magic, version)) return false;
  payload.assign(all, kHeaderSize, std::string::npos);
  return true;
}

namespace {

bool checkHeader(const std::string& all, const char magic[8], uint32_t version) {
  Reader r(all.data(), all.size());
  char m[8];
  uint32_t v = 0;
  uint64_t size = 0, sum = 0;
  return r.bytes(m, 8) && std::memcmp(m, magic, 8) == 0 && r.u32le(v) && v == version && r.u64le(size) &&
         r.u64le(sum) && size == r.remaining() && CacheChecksum(r.cursor(), r.remaining()) == sum;
}

}  // namespace

bool WriteCacheFile(const std::string& path, const char magic[8], uint32_t version, const std::string& payload) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) return false;
  Descriptor folder;
  folder.fd = OpenOwnFolder(path.substr(0, slash), CacheFolderPath(), true);
  if (folder.fd < 0) return false;
  AtomicFile out(path);
  return out.open() && out.write(CacheFileHeader(magic, version, payload)) && out.write(payload) && out.commit();
}

}  // namespace fpbase
