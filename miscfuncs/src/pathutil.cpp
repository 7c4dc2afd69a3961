// Path utilities, file copies and the temporary folder.
#include "miscfuncs/pathutil.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend.h"
#include "cp932.h"
#include "fpbase/atomic_file.h"
#include "fpbase/module_folder.h"
#include "miscfuncs/dos.h"
#include "miscfuncs/jstring.h"
#include "miscfuncs/utils.h"
#include "path_parts.h"

namespace miscfuncs {
namespace {

using uchar = unsigned char;

// Setting bit 0x20 folds capitals to small letters, so "C:" and "c:" both pass and "1:" does not.
bool isDriveLetter(const std::string& s) {
  return s.size() >= 2 && s[1] == ':' && ((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z');
}

// Result of check. Flags of 0 mean that the path was refused, and this is the test its callers
// make.
struct Checked {
  uint32_t flags = 0;
  std::string prefix;  // drive or UNC root
  std::string rest;    // the normalised part after it
  std::string full() const { return prefix + rest; }
};

// Normalises a path and classifies it; the other path functions build on it. "c:/a/./b/../x.txt"
// gives the prefix "c:" and the rest "\a\x.txt". A null, empty or too long path, a forbidden
// character or a misplaced wildcard gives flags 0.
Checked check(const char* path) {
  Checked c;
  if (!path || !*path || std::strlen(path) >= kPathMax) return c;
  std::string s(path);
  // Steps by whole characters, because in code page 932 the second byte of a double-byte character
  // can equal a backslash. Every scan for separators or dots in this function has to do the same.
  for (size_t i = 0; i < s.size(); i += charLen(s.c_str() + i))
    if (s[i] == '/') s[i] = '\\';
  uint32_t flags = 0;
  if (isDriveLetter(s)) {
    c.prefix = s.substr(0, 2);
    s.erase(0, 2);
    flags |= kPathDrive;
  } else if (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') {
    if (int n = GetUncRootNameCnt(s.c_str())) {
      c.prefix = s.substr(0, static_cast<size_t>(n));
      s.erase(0, static_cast<size_t>(n));
      flags |= kPathDrive;
    }
  }
  // The drive's colon has already been cut off, so a colon found here is out of place.
  if (holdsSingle(s, "\":<>|")) return Checked();
  bool rooted = !s.empty() && s[0] == '\\';
  if (rooted) flags |= kPathRooted;
  // Components with whether a separator followed each.
  std::vector<std::pair<std::string, bool>> parts;
  std::string cur;
  for (size_t i = rooted ? 1 : 0; i < s.size();) {
    size_t len = charLen(s.c_str() + i);
    if (len == 1 && s[i] == '\\') {
      // Empty components are dropped, so repeated separators collapse into one.
      if (!cur.empty()) parts.push_back({cur, true});
      cur.clear();
    } else {
      cur.append(s, i, len);
    }
    i += len;
  }
  if (!cur.empty()) parts.push_back({cur, false});
  bool endsInSep = !s.empty() && s.back() == '\\' && !(charLen(s.c_str() + s.size() - 1) == 1 && s.size() >= 2 &&
                                                       isLeadByte(static_cast<uchar>(s[s.size() - 2])));
  if (rooted || (!parts.empty() && parts.front().second)) flags |= kPathFolder;
  std::vector<std::string> out;
  bool trailing = endsInSep;
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string& p = parts[k].first;
    bool sep = parts[k].second;
    bool last = k + 1 == parts.size();
    if (p == ".") {
      if (last) {
        flags |= 0x44;
        trailing = true;
      }
      continue;
    }
    if (p == "..") {
      // Takes back the component before it: "a\..\b" becomes "b". With nothing to take back it is
      // kept, so "..\b" stays as it is.
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else {
        out.push_back(p);
        flags |= 0x44;
      }
      if (last) {
        flags |= 0x44;
        trailing = true;
      }
      // A separator after a component makes everything so far a folder. The name and extension
      // bits are cleared because they describe only the last component.
      if (sep) flags = (flags | kPathFolder) & ~(kPathExtension | kPathName);
      continue;
    }
    if (p[0] == '.') {
      // A component that starts with a dot passes only as the last one and with no second dot:
      // ".txt" is an extension by itself, while ".a.b" and ".a\b" are refused.
      if (!last || p.size() > kPartMax || p.find('.', 1) != std::string::npos) return Checked();
      flags |= kPathExtension;
    } else {
      flags |= kPathName;
      size_t dot = lastSingle(p, ".");
      if (dot != std::string::npos) {
        flags |= kPathExtension;
        // Both halves have their own limit. For "report.txt" the dot is at 6, so the name has 6
        // bytes and the extension, dot included, 4.
        if (dot > kPartMax || p.size() - dot > kPartMax) return Checked();
      } else if (p.size() > kPartMax) {
        return Checked();
      }
      if (holdsSingle(p, "*?")) {
        // Wildcards may stand only in the last component, never in a folder.
        if (sep) return Checked();
        flags |= kPathWildcard;
      }
    }
    if (sep) flags = (flags | kPathFolderEnd | kPathFolder) & ~(kPathExtension | kPathName);
    out.push_back(p);
  }
  std::string rest = rooted ? "\\" : "";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k) rest += "\\";
    rest += out[k];
  }
  if (trailing && !out.empty()) rest += "\\";
  if (flags == 0 && rest.empty() && !c.prefix.empty()) flags = kPathDrive;
  c.flags = flags;
  c.rest = rest;
  return c;
}

std::string g_tempSetting;
unsigned g_tempCounter = 0;
// searchpath, searchmyself and getmypath return pointers into these strings. A result lasts until
// the next call that assigns the same string, and the caller must not free it.
std::string g_searchResult;
std::string g_programPath;
std::string g_myPath;

// Decides whether a path goes to the native file system or through the DOS layer. A leading
// separator is enough; otherwise the drive type must be 0.
bool isNativeRoute(const char* path) {
  if (!path) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  return iodisp_get_drive_type(path) == 0;
}

// Empty when the folder cannot be read or has no form in code page 932; callers treat that as
// failure.
std::string cwdSjis() {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return "";
  return utf8ToCp932(buf).value_or("");
}

bool exists(const std::string& path) {
  DOS_FIND f;
  bool found = dos_findfirst(path.c_str(), 0x27, &f) == 0;
  dos_findclose(&f);
  return found;
}

// A writable folder takes a new file; the file is made exclusively and removed.
bool usableFolder(const std::string& nativeFolder) {
  // mkstemp writes the chosen name over the six X characters, so it needs this modifiable copy,
  // which unlink then uses.
  std::string t = nativeFolder + (nativeFolder.empty() || nativeFolder.back() != '/' ? "/" : "") + ".mfXXXXXX";
  int fd = mkstemp(t.data());
  if (fd < 0) return false;
  close(fd);
  unlink(t.c_str());
  return true;
}

}  // namespace
}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

// Bit 2 of mode asks for writing and bit 4 for reading, so 6 asks for both; with neither,
// existence is enough. On a drive of the DOS layer only existence is tested.
int faccess(const char* path, int mode) {
  if (!path || !*path) return -1;
  if (!isNativeRoute(path)) return exists(path) ? 0 : -1;
  auto p = nativePath(path);
  int m = (mode & 2 ? W_OK : 0) | (mode & 4 ? R_OK : 0);
  return p && access(p->c_str(), m ? m : F_OK) == 0 ? 0 : -1;
}

// Writes the normalised path only when it is accepted; after a 0 the output is as it was.
uint32_t ffncheck(const char* path, char* out) {
  Checked c = check(path);
  if (c.flags && out) putText(out, c.full());
  return c.flags;
}

uint32_t ffnsplit(const char* path, char* drive, char* folder, char* name, char* ext) {
  // Cleared before the check, so a refused path leaves empty strings. Any output may be null; the
  // others need room for a whole path.
  for (char* o : {drive, folder, name, ext})
    if (o) *o = 0;
  Checked c = check(path);
  if (!c.flags) return 0;
  uint32_t flags = c.flags;
  std::string rest = c.rest;
  if (flags & kPathDrive) putText(drive, c.prefix);
  size_t sep = lastSingle(rest, "\\");
  std::string dir, file;
  if (sep != std::string::npos) {
    dir = rest.substr(0, sep + 1);
    file = rest.substr(sep + 1);
  } else if (flags & kPathFolder) {
    dir = rest + "\\";
    flags &= ~(kPathExtension | kPathName);
  } else {
    file = rest;
  }
  if (flags & kPathFolder) putText(folder, dir);
  // The last dot divides: "b.tar.gz" gives the name "b.tar" and the extension ".gz".
  size_t dot = lastSingle(file, ".");
  if ((flags & kPathExtension) && dot != std::string::npos) putText(ext, file.substr(dot));
  if (flags & kPathName) putText(name, dot == std::string::npos ? file : file.substr(0, dot));
  return flags;
}

int ffnmerge(char* out, const char* drive, const char* folder, const char* name, const char* ext) {
  if (!out) return 0;
  std::string s = drive ? drive : "";
  if (folder && *folder) {
    s += folder;
    // A separator is added only after a folder that lacks one; the drive and the extension are
    // joined exactly as given.
    if (flastchar(folder) != '\\') s += "\\";
  }
  if (name) s += name;
  if (ext) s += ext;
  if (s.size() > kPathMax) {
    *out = 0;
    return 0;
  }
  putText(out, s);
  return 1;
}

char* ffnbase(const char* path) {
  if (!path) return nullptr;
  const char* base = path;
  for (const char* p = path; *p; p += charLen(p))
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  // A path that ends in a separator has no base name, so the whole path is returned. ffnchgext has
  // to recognise that case.
  return const_cast<char*>(*base ? base : path);
}

char* ffnchgext(char* path, const char* ext) {
  if (!path) return nullptr;
  char* base = ffnbase(path);
  // A base equal to the whole path although it holds separators means that the path ended in one,
  // so there is no file name to change.
  if (base == path && (std::strchr(path, '\\') || std::strchr(path, '/'))) return nullptr;
  if (!*base || *base == '.') return nullptr;
  std::string b(base);
  size_t dot = lastSingle(b, ".");
  if (dot != std::string::npos) b.resize(dot);
  b += ext ? ext : "";
  // Checked before anything is written, so a refusal leaves the path unchanged. The caller's
  // buffer must be able to hold the longer name, up to 259 bytes and the NUL.
  if (static_cast<size_t>(base - path) + b.size() >= kPathMax) return nullptr;
  putText(base, b);
  return path;
}

// Works in place, so the buffer needs a spare byte for the separator. An empty path becomes "\",
// which needs two bytes.
char* fadddirsep(char* path) {
  if (!path) return nullptr;
  if (!*path) {
    std::strcpy(path, "\\");
    return path;
  }
  if (!check(path).flags) return nullptr;
  if (flastchar(path) != '\\' && flastchar(path) != '/') {
    size_t n = std::strlen(path);
    if (n + 1 >= kPathMax) return nullptr;
    path[n] = '\\';
    path[n + 1] = 0;
  }
  return path;
}

// Removes one closing separator in place. A path without one comes back unchanged, and "\" and
// "C:\" keep theirs, as they would otherwise no longer name a root.
char* fdeldirsep(char* path) {
  if (!path) return nullptr;
  Checked c = check(path);
  if (!c.flags) return nullptr;
  size_t n = std::strlen(path);
  uint16_t last = flastchar(path);
  if (last != '\\' && last != '/') return path;
  // A root keeps its separator.
  std::string withoutSep(path, n - 1);
  if (n == 1 || c.rest == "\\") return path;
  (void)withoutSep;
  path[n - 1] = 0;
  return path;
}

char* fgetdcwd(const char* drive, char* buffer) {
  if (!buffer) return nullptr;
  // No drive, or a path that begins with a single separator, asks for the current folder of the
  // process.
  if (drive && *drive && !(drive[0] == '/' || (drive[0] == '\\' && drive[1] != '\\'))) {
    // A mounted drive's current folder is its root; other letters are no drives.
    if (iodisp_get_drive_type(drive) == 0) return nullptr;
    buffer[0] = static_cast<char>(drive[0] & ~0x20);
    std::strcpy(buffer + 1, ":\\");
    return buffer;
  }
  std::string cwd = cwdSjis();
  if (cwd.empty() || cwd.size() >= kPathMax) return nullptr;
  putText(buffer, cwd);
  return buffer;
}

// Builds a full normalised path from a name, a base folder and a default extension, and returns
// its flags or 0. Without a base the current folder is used; without a name the result is the
// folder alone.
uint32_t fmakepath(char* out, const char* name, const char* base, const char* defext) {
  if (!out) return 0;
  std::string folder;
  if (base && *base) {
    if (std::strlen(base) > 259) return 0;
    // Leaves room for the separator that fadddirsep may add.
    char tmp[kPathMax + 2];
    putText(tmp, base);
    if (!fadddirsep(tmp)) return 0;
    Checked b = check(tmp);
    // The base must itself be fixed by a drive or a root; a relative one is refused.
    if (!(b.flags & (kPathDrive | kPathRooted))) return 0;
    folder = b.full();
  } else {
    folder = cwdSjis();
    if (folder.empty()) return 0;
    folder += "\\";
  }
  if (!name || !*name) {
    Checked c = check(folder.c_str());
    if (!c.flags) return 0;
    std::string s = c.full();
    if (c.flags & kPathDrive) fjstrupr(s.data());
    putText(out, s);
    return c.flags;
  }
  if (defext && *defext && check(defext).flags != kPathExtension) return 0;
  char drive[kPathMax], dir[kPathMax], fname[kPathMax], ext[kPathMax];
  uint32_t nf = ffnsplit(name, drive, dir, fname, ext);
  if (!nf) return 0;
  // A lone closing dot counts as no extension, so "abc." with the default ".txt" becomes
  // "abc.txt".
  if (std::strcmp(ext, ".") == 0) ext[0] = 0;
  std::string s;
  Checked fb = check(folder.c_str());
  // A name with a drive and a root stands alone. With only a drive, "c:x.txt" becomes "c:\x.txt".
  // With only a root it takes the base's drive, and with neither it goes below the base folder.
  if ((nf & (kPathDrive | kPathRooted)) == (kPathDrive | kPathRooted)) {
    s = std::string(drive) + dir;
  } else if (nf & kPathDrive) {
    s = std::string(drive) + "\\" + dir;
  } else if (nf & kPathRooted) {
    s = fb.prefix + dir;
  } else {
    s = folder + dir;
  }
  s += fname;
  s += ext;
  if (defext && *defext && *fname && !*ext) s += defext;
  // Checks the joined text once more, which resolves dots across the seam: "..\x" below "c:\a\b"
  // becomes "c:\a\x".
  Checked r = check(s.c_str());
  if (!r.flags) return 0;
  putText(out, r.full());
  return r.flags;
}

char* ftempdir(char* buffer) { return GetTemporaryPath(buffer); }

// Returns 0, or 2 for the destination, 3 for the source, 4 for reading, 5 for writing and 6 for
// the final commit. FileCopy translates these codes.
int ffcopy(const char* source, const char* destination) {
  auto src = nativePath(source), dst = nativePath(destination);
  if (!src) return 3;
  if (!dst) return 2;
  int in = ::open(src->c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return 3;
  struct stat st;
  fstat(in, &st);
  // The destination is replaced only once the copy is whole.
  fpbase::AtomicFile out(*dst);
  if (!out.open()) {
    close(in);
    return 2;
  }
  std::vector<char> buf(32768);
  int code = 0;
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      code = 4;
      break;
    }
    if (n == 0) break;
    if (!out.write(buf.data(), static_cast<size_t>(n))) {
      code = 5;
      break;
    }
  }
  close(in);
  if (code) return code;
  if (!out.commit()) return 6;
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  // Done by name after the commit, when that name stands for the finished copy. A failure here
  // does not fail the copy.
  utimensat(AT_FDCWD, dst->c_str(), times, 0);
  return 0;
}

int FileCopy(const char* source, const char* destination) {
  if (!source || !destination) return 1;
  if (isReservedDeviceName(destination)) return 90;
  // Chooses both the copying method and the comparison of names: case counts when both paths are
  // native and is ignored otherwise.
  bool native = isNativeRoute(source) && isNativeRoute(destination);
  // A file is never copied onto itself (it would be emptied first).
  if (native ? std::strcmp(source, destination) == 0 : fjstricmp(source, destination) == 0) return 28;
  if (native) {
    switch (ffcopy(source, destination)) {
      case 0: return 0;
      case 1: return 2;
      case 2: return 22;
      case 3: return 21;
      case 4: return 24;
      case 5:
      case 6: return 23;
      default: return 1;
    }
  }
  DOS_FIND f;
  if (dos_findfirst(source, 0x27, &f) != 0) return 13;
  dos_findclose(&f);
  std::vector<char> data;
  try {
    data.resize(f.size);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  int in = dos_open(source, 0);
  if (in < 0) return 21;
  int got = dos_read(in, data.data(), static_cast<int>(data.size()));
  uint32_t date = dos_getfdate(in);
  dos_close(in);
  // A short read returns before the old destination is deleted, so it survives a bad source.
  if (got != static_cast<int>(data.size())) return 24;
  dos_delete(destination);
  int out = dos_create(destination, 0);
  if (out < 0) return 22;
  int put = dos_write(out, data.data(), static_cast<int>(data.size()));
  if (date) dos_setfdate(out, date);
  dos_close(out);
  // A partly written destination is removed, so that it cannot be taken for a complete copy.
  if (put != static_cast<int>(data.size())) {
    dos_delete(destination);
    return 23;
  }
  return 0;
}

// Sorts in place by exchanging whole elements, with the middle one as pivot. Equal elements may
// change their order.
void fqsort(void* array, size_t count, size_t size, int (*compare)(const void*, const void*)) {
  if (!array || !compare || size == 0) return;
  char* base = static_cast<char*>(array);
  auto at = [&](size_t i) { return base + i * size; };
  auto swap = [&](size_t i, size_t j) {
    if (i != j) fmemexchange(at(i), at(j), static_cast<int>(size));
  };
  size_t lo = 0, n = count;
  while (n > 1) {
    if (n == 2) {
      if (compare(at(lo), at(lo + 1)) > 0) swap(lo, lo + 1);
      return;
    }
    size_t hi = lo + n - 1, mid = lo + n / 2;
    // Three compare-and-swap steps put lo, mid and hi in order. That makes mid the median of the
    // three and finishes a range of three elements.
    if (compare(at(lo), at(mid)) > 0) swap(lo, mid);
    if (compare(at(mid), at(hi)) > 0) swap(mid, hi);
    if (compare(at(lo), at(mid)) > 0) swap(lo, mid);
    if (n == 3) return;
    size_t pivot = mid, i = lo, j = hi;
    while (i <= j) {
      while (compare(at(i), at(pivot)) < 0) ++i;
      while (compare(at(j), at(pivot)) > 0) --j;
      if (i <= j) {
        swap(i, j);
        // The pivot is tracked by index, not by a copy, so when a swap moves it the index has to
        // follow.
        if (pivot == i) pivot = j;
        else if (pivot == j) pivot = i;
        ++i;
        // j is unsigned and would wrap below 0.
        if (j == 0) break;
        --j;
      }
    }
    // The smaller side by recursion, the larger by the loop.
    size_t leftN = j >= lo ? j - lo + 1 : 0;
    size_t rightN = hi >= i ? hi - i + 1 : 0;
    if (i > hi) rightN = 0;
    // Recursion takes at most half of the range, so the depth stays near the base-2 logarithm:
    // about 20 for a million elements.
    if (leftN < rightN) {
      fqsort(at(lo), leftN, size, compare);
      lo = i;
      n = rightN;
    } else {
      fqsort(at(i), rightN, size, compare);
      n = leftN;
    }
  }
}

// Makes a path absolute in place: "c:x" becomes "c:\x", and a relative one goes below the current
// folder. If the result does not fit in 260 bytes, the path stays as it was.
char* makedrivedir(char* path) {
  if (!path) return nullptr;
  std::string s(path);
  if (isDriveLetter(s)) {
    if (s.size() == 2 || (s[2] != '\\' && s[2] != '/')) s.insert(2, "\\");
  } else if (!s.empty() && s[0] != '\\' && s[0] != '/') {
    std::string cwd = cwdSjis();
    if (cwd.empty()) return path;
    s = cwd + "\\" + s;
  }
  if (s.size() >= kPathMax) return path;
  putText(path, s);
  return path;
}

char* pathafile(char* out, const char* folder, const char* name) {
  if (!out) return out;
  std::string s = folder ? folder : "";
  if (!s.empty() && flastchar(s.c_str()) != '\\' && flastchar(s.c_str()) != '/') s += "\\";
  s += name ? name : "";
  // A result that is too long becomes an empty string, never a cut path. searchpath relies on this
  // and skips such entries.
  putText(out, s.size() < kPathMax ? s : std::string());
  return out;
}

// Puts name into the folder of path, whose own file name is dropped.
char* pathrfile(char* out, const char* path, const char* name) {
  if (!out) return out;
  char drive[kPathMax], dir[kPathMax];
  fnsplit(path ? path : "", drive, dir, nullptr, nullptr);
  std::string s = std::string(drive) + dir + (name ? name : "");
  putText(out, s.size() < kPathMax ? s : std::string());
  return out;
}

char* searchpath(const char* name) {
  if (!name || !*name) return nullptr;
  // A name that already exists as given wins over the search list and is returned in absolute
  // form.
  if (exists(name)) {
    char buf[kPathMax];
    if (std::strlen(name) >= kPathMax) return nullptr;
    putText(buf, name);
    g_searchResult = makedrivedir(buf);
    return g_searchResult.data();
  }
  const char* env = std::getenv("PATH");
  std::string list = env ? utf8ToCp932(env).value_or("") : "";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find_first_of(" ;:", start);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(start, end - start);
    // After the last entry end equals the size, so start goes one past it and the loop ends.
    start = end + 1;
    if (entry.empty()) continue;
    char cand[kPathMax];
    pathafile(cand, entry.c_str(), name);
    if (*cand && exists(cand)) {
      g_searchResult = cand;
      return g_searchResult.data();
    }
  }
  return nullptr;
}

char* searchmyself(const char* path, const char* name) {
  if (path && *path) {
    g_programPath = path;
    return g_programPath.data();
  }
  (void)name;
  // The program's name in the folder its files come from (getmypath's base): never a folder
  // found along PATH or one that others may write.
  const std::string exe = fpbase::ProgramFile();
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole name is used.
  const std::string file = fpbase::ProgramLibraryFolder() + exe.substr(exe.rfind('/') + 1);
  auto s = utf8ToCp932(file);
  if (!s) return nullptr;
  g_programPath = *s;
  return g_programPath.data();
}

char* getmypath(const char* name) {
  // Needs an earlier searchmyself, which sets the program path that gives the folder.
  if (g_programPath.empty() || !name) return nullptr;
  char out[kPathMax];
  pathrfile(out, g_programPath.c_str(), name);
  if (!*out || !exists(out)) return nullptr;
  g_myPath = out;
  return g_myPath.data();
}

void SetTemporaryPath(const char* folder) { g_tempSetting = folder ? folder : ""; }

// The configured folder is used only while it exists, is a folder and accepts a new file, which is
// tested on each call. Otherwise the private folder is used, and "/tmp/" when that has no usable
// form. The buffer must hold 260 bytes.
char* GetTemporaryPath(char* buffer) {
  if (!buffer) return buffer;
  if (!g_tempSetting.empty()) {
    auto native = nativePath(g_tempSetting.c_str());
    struct stat st;
    if (native && stat(native->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && usableFolder(*native) &&
        g_tempSetting.size() < kPathMax) {
      putText(buffer, g_tempSetting);
      return buffer;
    }
  }
  auto s = utf8ToCp932(privateTempDir());
  putText(buffer, s && !s->empty() && s->size() < kPathMax ? *s : std::string("/tmp/"));
  return buffer;
}

void GetTemporaryPathName(const char* folder, const char* base, const char* ext, char* out) {
  if (!out) return;
  *out = 0;
  char drive[kPathMax] = "", dir[kPathMax] = "", name[kPathMax] = "", extension[kPathMax] = "";
  if (folder) {
    fnsplit(folder, drive, dir, nullptr, nullptr);
  } else {
    char tmp[kPathMax];
    GetTemporaryPath(tmp);
    fnsplit(tmp, drive, dir, nullptr, nullptr);
    // When the split yields no folder, the whole temporary path serves as one.
    if (!*dir) std::strcpy(dir, tmp);
  }
  if (base) fnsplit(base, nullptr, nullptr, name, nullptr);
  if (ext) fnsplit(ext, nullptr, nullptr, nullptr, extension);
  for (int tries = 0; tries < 10000; ++tries) {
    char number[16];
    // The remainder keeps the number at four digits, as in "rep_tmp0007.txt". The counter is
    // shared by all calls, so successive names differ even when no file was made.
    snprintf(number, sizeof number, "_tmp%04u", g_tempCounter++ % 10000);
    std::string candidate = std::string(drive) + dir + name + number + extension;
    if (candidate.size() >= kPathMax) return;
    if (isNativeRoute(candidate.c_str())) {
      // The name is taken by making the file, exclusively: no one can slip in under it.
      auto p = nativePath(candidate.c_str());
      if (!p) return;
      int fd = ::open(p->c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
      if (fd < 0) {
        // Only a name already taken is worth another number. Any other error ends the search with
        // out empty.
        if (errno == EEXIST) continue;
        return;
      }
      // The empty file stays behind and reserves the name. On a drive of the DOS layer nothing is
      // made; the name is only checked to be free.
      close(fd);
    } else if (exists(candidate)) {
      continue;
    }
    putText(out, candidate);
    return;
  }
}

// Returns 1 for the same root, 0 for different ones, -1 when a path names a drive or share that is
// not available here, and -2 when one is null or has no root. -2 takes precedence over -1.
int CheckSameRootname(const char* a, const char* b) {
  if (!a || !b) return -2;
  int ka = iodisp_get_drive_type(a), kb = iodisp_get_drive_type(b);
  if (ka != kb) return 0;
  // Both are drives of the same type here, so the letters decide, whatever their case.
  if (ka != 0) return (a[0] | 0x20) == (b[0] | 0x20) ? 1 : 0;
  auto rooted = [](const char* p) { return p[0] == '/' || (p[0] == '\\' && p[1] != '\\'); };
  auto kind = [&](const char* p) -> int {
    if (rooted(p)) return 1;
    if (p[0] && p[1] == ':') return -1;  // a letter that is no drive
    if (GetUncRootNameCnt(p)) return -1;
    return -2;
  };
  int ra = kind(a), rb = kind(b);
  if (ra == -2 || rb == -2) return -2;
  if (ra == -1 || rb == -1) return -1;
  return 1;
}

// Size 0 is raised to 1, so that a null result means only that memory ran out.
void* fmalloc_zero(size_t size) { return std::calloc(1, size ? size : 1); }

void* frealloc_zero(void* block, size_t size) {
  size_t old = block ? malloc_usable_size(block) : 0;
  // When this fails the result is null and the old block is still valid and still the caller's to
  // free.
  void* p = std::realloc(block, size ? size : 1);
  if (p && size > old) std::memset(static_cast<char*>(p) + old, 0, size - old);
  return p;
}

void ffree(void* block) { std::free(block); }

}  // extern "C"
