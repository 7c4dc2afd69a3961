// Small utilities shared by the converters.
#include "miscfuncs/utils.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cp932.h"
#include "path_parts.h"

using miscfuncs::charLen;
using miscfuncs::holdsSingle;
using miscfuncs::isLeadByte;
using miscfuncs::kPartMax;
using miscfuncs::kPathMax;
using miscfuncs::lastSingle;
using miscfuncs::putText;

namespace {

using uchar = unsigned char;

// Cuts a part to 254 bytes, one less when the cut would split a double-byte character.
bool cutPart(std::string& s) {
  // A part that fits is left alone and gives false, which lets fnsplit flag only a folder that was
  // really shortened.
  if (s.size() <= kPartMax) return false;
  size_t end = 0;
  for (size_t i = 0; i < s.size();) {
    size_t len = charLen(s.c_str() + i);
    // With 253 bytes kept and a double-byte character next, 253 + 2 passes 254, so the part ends
    // at 253.
    if (i + len > kPartMax) break;
    i += len;
    end = i;
  }
  s.resize(end);
  return true;
}

}  // namespace

extern "C" {

// ichk and lchk differ only when low is above high, as each tests its own bound first: ichk(5, 10,
// 1) gives 10 and lchk(5, 10, 1) gives 1.
int32_t ichk(int32_t value, int32_t low, int32_t high) { return value < low ? low : value > high ? high : value; }
int32_t lchk(int32_t value, int32_t low, int32_t high) { return value > high ? high : value < low ? low : value; }
int32_t imin(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t lmin(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t imax(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t lmax(int32_t a, int32_t b) { return a > b ? a : b; }
uint32_t smin(uint32_t a, uint32_t b) { return a < b ? a : b; }
uint32_t smax(uint32_t a, uint32_t b) { return a > b ? a : b; }

// Counts the bytes of the server and share: "\\srv\share\dir" gives 11, the length of
// "\\srv\share". A path without the two leading backslashes gives 0.
int GetUncRootNameCnt(const char* path) {
  if (!path || path[0] != '\\' || path[1] != '\\') return 0;
  const char* p = path + 2;
  // The server runs to the next backslash; without one there is no root.
  while (*p && *p != '\\') p += charLen(p);
  if (*p != '\\') return 0;
  ++p;
  while (*p && *p != '\\') p += charLen(p);
  return static_cast<int>(p - path);
}

int GetUncRootName(const char* path, char* buffer) {
  int n = GetUncRootNameCnt(path);
  if (buffer) {
    if (n > 0) std::memcpy(buffer, path, static_cast<size_t>(n));
    // The buffer needs room for n + 1 bytes. Without a root, n is 0 and the buffer becomes an
    // empty string.
    buffer[n] = 0;
  }
  return n;
}

// "C:\DIR\FILE.TXT" splits into "C:", "\DIR\", "FILE" and ".TXT". Problems are reported through
// flags and do not stop the split. The outputs are cleared first, so a null path leaves them
// empty.
uint32_t fnsplit(const char* path, char* drive, char* dir, char* name, char* ext) {
  for (char* out : {drive, dir, name, ext})
    if (out) *out = 0;
  if (!path) return 0;
  std::string rest(path);
  uint32_t flags = 0;
  for (size_t i = 0; i < rest.size();) {
    size_t len = charLen(rest.c_str() + i);
    uchar b = static_cast<uchar>(rest[i]);
    // Looks only at single-byte characters, so the second byte of a double-byte one raises no
    // flag. The string holds no zero byte, which strchr would otherwise match at its terminator.
    if (len == 1 && ((b >= 0x01 && b <= 0x19) || std::strchr("\"/<>`|", b) || b == 0x7F || b == 0xA0))
      flags |= kFnBadCharacter;
    i += len;
  }
  std::string drv;
  if (rest.size() >= 2 && rest[1] == ':' && !isLeadByte(static_cast<uchar>(rest[0]))) {
    drv = rest.substr(0, 2);
    flags |= kFnDrive;
    char c = static_cast<char>(rest[0] | 0x20);
    // A drive that is not a letter, such as "1:", is still split off and gets both kFnDrive and
    // kFnBadDrive.
    if (c < 'a' || c > 'z') flags |= kFnBadDrive;
    rest.erase(0, 2);
  } else if (rest.size() >= 2 && rest[0] == '\\' && rest[1] == '\\') {
    int n = GetUncRootNameCnt(rest.c_str());
    if (n > 0) {
      drv = rest.substr(0, static_cast<size_t>(n));
      flags |= kFnDrive;
      rest.erase(0, static_cast<size_t>(n));
    } else {
      // The text stays in rest and goes through the folder split: "\\srv" ends up as the folder
      // "\\" and the name "srv".
      flags |= kFnBadDrive;
    }
  }
  std::string folder;
  size_t sep = lastSingle(rest, "\\");
  if (sep != std::string::npos) {
    folder = rest.substr(0, sep + 1);
    rest.erase(0, sep + 1);
    flags |= kFnDirectory;
  }
  // A last component of dots is a folder, not a name with an extension: "\X\.." gives the folder
  // "\X\..\" and no name.
  if (rest == "." || rest == "..") {
    folder += rest + "\\";
    rest.clear();
    flags |= kFnDirectory;
  }
  if (!folder.empty()) {
    if (cutPart(folder)) flags |= kFnBadDirectory;
    if (holdsSingle(folder, "*?:")) flags |= kFnBadDirectory;
  }
  if (holdsSingle(rest, "*?")) flags |= kFnWildcards;
  std::string base = rest, extension;
  // The last dot divides, and the extension keeps it: "a.b.c" gives "a.b" and ".c", while ".cfg"
  // gives an empty name.
  size_t dot = lastSingle(rest, ".");
  if (dot != std::string::npos) {
    base = rest.substr(0, dot);
    extension = rest.substr(dot);
  }
  cutPart(base);
  if (holdsSingle(base, ":")) flags |= kFnBadName;
  if (!base.empty()) flags |= kFnName;
  cutPart(extension);
  if (holdsSingle(extension, ":")) flags |= kFnBadExtension;
  if (!extension.empty()) flags |= kFnExtension;
  putText(drive, drv);
  putText(dir, folder);
  putText(name, base);
  putText(ext, extension);
  return flags;
}

// Joins the parts as they are and adds no separators, so each must bring its own colon, backslash
// or dot, as those from fnsplit do. Null parts are skipped. A result above kPathMax gives 0 and an
// empty string.
int fnmerge(char* out, const char* drive, const char* dir, const char* name, const char* ext) {
  if (!out) return 0;
  std::string s;
  for (const char* part : {drive, dir, name, ext})
    if (part) s += part;
  if (s.size() > kPathMax) {
    *out = 0;
    return 0;
  }
  putText(out, s);
  return 1;
}

void sort1(uint8_t* array, int count) {
  if (array && count > 1) std::sort(array, array + count);
}

void sort2(uint16_t* array, int count) {
  if (array && count > 1) std::sort(array, array + count);
}

void* fmemexchange(void* a, void* b, int length) {
  if (a == b || !a || !b) return a;
  auto* p = static_cast<uchar*>(a);
  auto* q = static_cast<uchar*>(b);
  for (int i = 0; i < length; ++i) std::swap(p[i], q[i]);
  return a;
}

// Appends a tab and the width as one byte, then returns the new end of the text, where more can be
// appended. The buffer needs two bytes beyond the old terminator.
char* LwAddWidth(char* text, int width) {
  if (!text) return text;
  char* end = text + std::strlen(text);
  end[0] = '\t';
  end[1] = static_cast<char>(width);
  end[2] = 0;
  return end + 2;
}

void set_driveletter(int drive, char* buffer) {
  if (!buffer) return;
  buffer[0] = static_cast<char>('A' + drive);
  buffer[1] = ':';
  buffer[2] = 0;
}

char* fskipspace(const char* text) {
  if (!text) return nullptr;
  const uchar* p = reinterpret_cast<const uchar*>(text);
  while (*p && *p < 0x80 && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  return const_cast<char*>(reinterpret_cast<const char*>(p));
}

char* fnextspace(const char* text) {
  if (!text) return nullptr;
  const char* p = text;
  while (*p) {
    size_t len = charLen(p);
    uchar b = static_cast<uchar>(*p);
    if (len == 1 && (b == ' ' || (b >= '\t' && b <= '\r'))) break;
    p += len;
  }
  return const_cast<char*>(p);
}

// Trims in place and returns a pointer into the text, past the leading blanks: "  a b  " gives "a
// b". Blanks between words stay, because lastKept moves past them when the next word is reached.
char* fdeblank(char* text) {
  if (!text) return nullptr;
  char* start = fskipspace(text);
  // Trailing blanks are single bytes after the last character that is not one.
  char* lastKept = start;
  for (char* p = start; *p;) {
    size_t len = charLen(p);
    uchar b = static_cast<uchar>(*p);
    p += len;
    if (!(len == 1 && (b == ' ' || (b >= '\t' && b <= '\r')))) lastKept = p;
  }
  *lastKept = 0;
  return start;
}

}  // extern "C"
