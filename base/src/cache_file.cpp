#include "fpbase/cache_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fpbase/atomic_file.h"
#include "fpbase/reader.h"

namespace fpbase {

namespace {

constexpr size_t kHeaderSize = 8 + 4 + 8 + 8;

// Whether the bytes are a header of this magic and version and its payload.
bool checkHeader(const std::string& all, const char magic[8], uint32_t version);

void put64(std::string& s, uint64_t v) {
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

bool makeFolders(const std::string& path) {
  for (size_t at = 1; (at = path.find('/', at)) != std::string::npos; ++at) {
    std::string folder = path.substr(0, at);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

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

std::string CacheFilePath(const std::string& name) {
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
  return base + "/Formpen/" + name;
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
  for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>(version >> (8 * i)));
  put64(h, payload.size());
  put64(h, CacheChecksum(payload.data(), payload.size()));
  return h;
}

bool ReadCacheFile(const std::string& path, const char magic[8], uint32_t version, std::string& payload,
                   size_t maxPayload) {
  payload.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(kHeaderSize) &&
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
  ::close(fd);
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
  if (path.empty() || path[0] != '/' || !makeFolders(path)) return false;
  AtomicFile out(path);
  return out.open() && out.write(CacheFileHeader(magic, version, payload)) && out.write(payload) && out.commit();
}

}  // namespace fpbase
