// The native back-end: DOS-style calls on Linux files.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "backend.h"
#include "cp932.h"

namespace miscfuncs {
namespace {

using uchar = unsigned char;


uint8_t attributesOf(const struct stat& st) {
  uint8_t a = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
  if (!(st.st_mode & S_IWUSR)) a |= 0x01;
  return a;
}


// DOS wildcards over Shift_JIS characters, letters compared ignoring case.
bool matchWild(const char* p, const char* s) {
  while (*p) {
    if (*p == '*') {
      while (*p == '*') ++p;
      if (!*p) return true;
      for (const char* t = s;; t += charLen(t)) {
        if (matchWild(p, t)) return true;
        if (!*t) return false;
      }
    }
    if (!*s) return false;
    size_t pl = charLen(p), sl = charLen(s);
    if (*p == '?') {
      p += 1;
      s += sl;
      continue;
    }
    if (pl != sl || (pl == 1 ? asciiUpper(*p) != asciiUpper(*s) : std::memcmp(p, s, 2) != 0)) return false;
    p += pl;
    s += sl;
  }
  return !*s;
}

bool matchDos(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (matchWild(pattern.c_str(), name.c_str())) return true;
  // "NAME.*" also finds NAME without an extension.
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 && name.find('.') == std::string::npos)
    return matchWild(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
  return false;
}

// Cuts to at most n bytes without splitting a double-byte character.
std::string cutChars(const std::string& s, size_t n) {
  size_t end = 0;
  for (size_t i = 0; i < s.size();) {
    size_t len = charLen(s.c_str() + i);
    if (i + len > n) break;
    i += len;
    end = i;
  }
  return s.substr(0, end);
}

// The short name: Linux keeps no 8.3 names, so the long one is cut.
std::string shortName(const std::string& name) {
  if (!name.empty() && name[0] == '.') return name;
  size_t dot = std::string::npos;
  for (size_t i = 0; i < name.size(); i += charLen(name.c_str() + i))
    if (name[i] == '.') dot = i;
  std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  std::string out = cutChars(base, 8);
  if (dot != std::string::npos) out += "." + cutChars(ext, 3);
  return out;
}

uint64_t fileTimeOf(const struct timespec& t) {
  return static_cast<uint64_t>(t.tv_sec + 11644473600LL) * 10000000ull + static_cast<uint64_t>(t.tv_nsec / 100);
}

struct Search {
  DIR* dir = nullptr;
  std::string folder;   // native, with a trailing "/"
  std::string pattern;  // Shift_JIS
  int filter = 0;
};

class NativeBackend : public Backend {
public:
  void end(int) override {}
  bool ownsHandle(int) override { return true; }

  int open(const char* path, int mode) override {
    if (isReservedDeviceName(path)) {
      setexterror(90);
      return -1;
    }
    auto p = nativePath(path);
    if (!p) return -1;
    int flags = mode == 0 ? O_RDONLY : mode == 1 ? O_WRONLY : O_RDWR;
    int fd = ::open(p->c_str(), flags | O_CLOEXEC);
    if (fd < 0) return -1;
    // Readers share a file; a writer holds it alone.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flock(fd, (mode == 0 ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0 ||
        (mode == 1 && ftruncate(fd, 0) != 0)) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  int create(const char* path, int attributes) override {
    if (isReservedDeviceName(path)) {
      setexterror(90);
      return -1;
    }
    auto p = nativePath(path);
    if (!p) return -1;
    mode_t perm = (attributes & 0x01) ? 0444 : 0666;
    int fd = ::open(p->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, perm);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0 || ftruncate(fd, 0) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  int close(int handle) override { return handle >= 0 && ::close(handle) == 0 ? 0 : -1; }

  int read(int handle, void* buffer, int count) override {
    if (count <= 0 || !buffer) return 0;
    int done = 0;
    while (done < count) {
      ssize_t n = ::read(handle, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<int>(n);
    }
    return done;
  }

  int write(int handle, const void* buffer, int count) override {
    if (count <= 0 || !buffer) return 0;
    int done = 0;
    while (done < count) {
      ssize_t n = ::write(handle, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<int>(n);
    }
    return done;
  }

  int seek(int handle, int offset, int origin) override {
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    off_t r = lseek(handle, offset, whence);
    return r < 0 || r > 0x7FFFFFFF ? -1 : static_cast<int>(r);
  }

  uint32_t getfdate(int handle) override {
    struct stat st;
    return fstat(handle, &st) == 0 ? dosDateWord(st.st_mtim.tv_sec) : 0;
  }

  int setfdate(int handle, uint32_t date) override {
    auto t = unixFromDosDateWord(date);
    if (!t) return -1;
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[0].tv_sec = 0;
    times[1].tv_sec = static_cast<time_t>(*t);
    times[1].tv_nsec = 0;
    return futimens(handle, times) == 0 ? 0 : -1;
  }

  int remove(const char* path) override {
    auto p = nativePath(path);
    return p && unlink(p->c_str()) == 0 ? 0 : -1;
  }

  int mkdir(const char* path) override {
    auto p = nativePath(path);
    return p && ::mkdir(p->c_str(), 0777) == 0 ? 0 : -1;
  }

  int rmdir(const char* path) {
    auto p = nativePath(path);
    return p && ::rmdir(p->c_str()) == 0 ? 0 : -1;
  }

  int rename(const char* from, const char* to) override {
    auto a = nativePath(from), b = nativePath(to);
    // A move never replaces an existing file.
    return a && b && renameat2(AT_FDCWD, a->c_str(), AT_FDCWD, b->c_str(), RENAME_NOREPLACE) == 0 ? 0 : -1;
  }

  int setfattr(const char* path, int attributes) override {
    auto p = nativePath(path);
    struct stat st;
    if (!p || stat(p->c_str(), &st) != 0) return -1;
    mode_t m = st.st_mode & 07777;
    m = (attributes & 0x01) ? (m & ~static_cast<mode_t>(0222)) : (m | S_IWUSR);
    return chmod(p->c_str(), m) == 0 ? 0 : -1;
  }

  int getfattr(const char* path) {
    auto p = nativePath(path);
    struct stat st;
    if (!p || stat(p->c_str(), &st) != 0) return -1;
    return attributesOf(st);
  }

  int findfirst(const char* pattern, int attributes, DOS_FIND* find) override {
    std::string pat(pattern ? pattern : "");
    size_t sep = std::string::npos;
    for (size_t i = 0; i < pat.size(); i += charLen(pat.c_str() + i))
      if (pat[i] == '\\' || pat[i] == '/') sep = i;
    std::string folderPart = sep == std::string::npos ? "" : pat.substr(0, sep + 1);
    std::string namePart = sep == std::string::npos ? pat : pat.substr(sep + 1);
    std::string folder = ".";
    if (!folderPart.empty()) {
      auto p = nativePath(folderPart.c_str());
      if (!p) return -1;
      folder = *p;
    }
    find->drive = static_cast<uint8_t>((pat.empty() ? 0 : (pat[0] | 0x20)) - 'a');
    Search s;
    s.dir = opendir(folder.c_str());
    if (!s.dir) return -1;
    s.folder = folder.back() == '/' ? folder : folder + "/";
    s.pattern = namePart;
    s.filter = attributes == 0x27 ? 0 : attributes & 0x37;
    int id = nextId_++;
    searches_[id] = s;
    find->handle = id;
    find->filter = s.filter;
    return fetch(find);
  }

  int findnext(DOS_FIND* find) override { return fetch(find); }

  int findclose(DOS_FIND* find) override {
    // The record is packed: the handle is read by value, never bound to a reference.
    const int32_t handle = find->handle;
    if (handle == -1) return 0;
    auto it = searches_.find(handle);
    find->handle = -1;
    if (it == searches_.end()) return -1;
    closedir(it->second.dir);
    searches_.erase(it);
    return 0;
  }

  int getdfree(int, DOS_DFREE*) override { return -1; }

  int getdfreePath(const char* path, DOS_DFREE* record) {
    std::string folder = ".";
    if (path && *path) {
      auto p = nativePath(path);
      if (!p) return -1;
      folder = *p;
    }
    struct statvfs v;
    if (statvfs(folder.c_str(), &v) != 0) return -1;
    unsigned long unit = v.f_frsize ? v.f_frsize : v.f_bsize;
    record->freeClusters = static_cast<uint16_t>(v.f_bavail);
    record->totalClusters = static_cast<uint16_t>(v.f_blocks);
    record->bytesPerSector = 512;
    record->sectorsPerCluster = static_cast<uint16_t>(unit / 512);
    return 0;
  }

private:
  int fetch(DOS_FIND* find) {
    const int32_t handle = find->handle;
    auto it = searches_.find(handle);
    if (handle == -1 || it == searches_.end()) return -1;
    Search& s = it->second;
    while (struct dirent* e = readdir(s.dir)) {
      // A name that code page 932 cannot spell cannot be opened through these calls.
      auto name = utf8ToCp932(e->d_name);
      if (!name || name->size() >= sizeof find->data.fileName || !matchDos(s.pattern, *name)) continue;
      struct stat st;
      if (stat((s.folder + e->d_name).c_str(), &st) != 0) continue;
      uint8_t attr = attributesOf(st);
      if (s.filter && !(attr & s.filter)) continue;
      find->attrib = attr;
      uint32_t word = dosDateWord(st.st_mtim.tv_sec);
      find->wr_date = static_cast<uint16_t>(word & 0xFFFF);
      find->wr_time = static_cast<uint16_t>(word >> 16);
      find->size = static_cast<uint32_t>(st.st_size);
      std::string shortForm = shortName(*name);
      std::memset(find->name, 0, sizeof find->name);
      std::memcpy(find->name, shortForm.data(), shortForm.size());
      std::memset(&find->data, 0, sizeof find->data);
      find->data.attributes = attr;
      find->data.lastWriteTime = fileTimeOf(st.st_mtim);
      find->data.lastAccessTime = fileTimeOf(st.st_atim);
      find->data.creationTime = fileTimeOf(st.st_ctim);
      find->data.sizeHigh = static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) >> 32);
      find->data.sizeLow = static_cast<uint32_t>(st.st_size);
      std::memcpy(find->data.fileName, name->data(), name->size());
      if (shortForm != *name) std::memcpy(find->data.alternateName, shortForm.data(), std::min<size_t>(shortForm.size(), 13));
      return 0;
    }
    // Nothing left: the search ends and its handle is closed once.
    closedir(s.dir);
    searches_.erase(it);
    find->handle = -1;
    return -1;
  }

  std::map<int, Search> searches_;
  int nextId_ = 1;
};

NativeBackend g_native;

}  // namespace

Backend& nativeBackend() { return g_native; }

int nativeRmdir(const char* path) { return g_native.rmdir(path); }
int nativeGetfattr(const char* path) { return g_native.getfattr(path); }
int nativeGetdfree(const char* path, DOS_DFREE* record) { return g_native.getdfreePath(path, record); }

std::optional<std::string> nativePath(const char* path) {
  if (!path || !*path) return std::nullopt;
  std::string s(path);
  if (s.size() >= 2 && (s[0] == '\\' || s[0] == '/') && (s[1] == '\\' || s[1] == '/') ) {
    // "//x" is a rooted Linux path; "\\server\share" would be a network share.
    if (s[0] == '\\' || s[1] == '\\') return std::nullopt;
  }
  if (s.size() >= 2 && s[1] == ':' && !isLeadByte(static_cast<uchar>(s[0]))) return std::nullopt;
  for (size_t i = 0; i < s.size();) {
    size_t len = charLen(s.c_str() + i);
    if (len == 1 && s[i] == '\\') s[i] = '/';
    i += len;
  }
  return cp932ToUtf8(s);
}

bool isReservedDeviceName(const char* path) {
  if (!path) return false;
  const char* base = path;
  for (const char* p = path; *p; p += charLen(p))
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  std::string name(base);
  size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  if (name.size() != 3) return false;
  for (char& c : name) c = asciiUpper(c);
  return name == "AUX" || name == "CON" || name == "PRN" || name == "NUL";
}

}  // namespace miscfuncs
