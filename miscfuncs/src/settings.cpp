// The application's registration and settings on the registry store, registry values
// by explicit path, and the value-list scanners and printers.
#include "miscfuncs/settings.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cp932.h"
#include "miscfuncs/testing.h"
#include "win32/registry.h"

namespace miscfuncs {
namespace {

constexpr size_t kRegNameMax = 260;

struct Registration {
  bool used = false;
  pid_t process = 0;
  void* instance = nullptr;
  void* window = nullptr;
  std::string name, subkey;
};
Registration g_registration;
std::optional<std::string> g_appKey;
bool g_defaultKey = false;

const Registration* registration() {
  return g_registration.used && g_registration.process == getpid() ? &g_registration : nullptr;
}

std::optional<std::string> appKey() {
  if (g_appKey) return g_appKey;
  const Registration* r = registration();
  if (!r) return std::nullopt;
  // No maker's viewer library is installed beside this one: the key keeps its own form.
  g_appKey = "SOFTWARE\\Corvane\\" + r->name + "\\" + r->subkey;
  return g_appKey;
}

std::optional<std::u16string> settingsWide(const char* sjis) {
  return cp932ToUtf16(sjis ? std::string_view(sjis) : std::string_view());
}

struct RegKeyHolder {
  HKEY key = nullptr;
  ~RegKeyHolder() {
    if (key) RegCloseKey(key);
  }
};

bool openPath(HKEY root, const std::string& path, bool create, RegKeyHolder& out) {
  auto p = settingsWide(path.c_str());
  if (!p) return false;
  if (create) return RegCreateKeyExW(root, p->c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out.key, nullptr) == ERROR_SUCCESS;
  return RegOpenKeyExW(root, p->c_str(), 0, KEY_READ, &out.key) == ERROR_SUCCESS;
}

bool openSection(HKEY root, const char* section, bool create, RegKeyHolder& out) {
  auto key = appKey();
  if (!key) return false;
  return openPath(root, *key + "\\" + (section ? section : ""), create, out);
}

std::optional<std::vector<BYTE>> queryValue(HKEY key, const char* name, DWORD& type) {
  auto n = settingsWide(name);
  if (!n) return std::nullopt;
  DWORD size = 0;
  if (RegQueryValueExW(key, n->c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  std::vector<BYTE> data(size);
  if (RegQueryValueExW(key, n->c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return std::nullopt;
  data.resize(size);
  return data;
}

bool setValue(HKEY key, const char* name, DWORD type, const void* data, size_t size) {
  auto n = settingsWide(name);
  if (!n || size > 0x7FFFFFFF) return false;
  return RegSetValueExW(key, n->c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) == ERROR_SUCCESS;
}

// Shift_JIS of stored UTF-16 text; the flag says whether a terminator was stored.
std::optional<std::string> narrowText(const std::vector<BYTE>& data, bool& terminated) {
  std::u16string s(data.size() / 2, u'\0');
  std::memcpy(s.data(), data.data(), s.size() * 2);
  terminated = !s.empty() && s.back() == 0;
  if (terminated) s.pop_back();
  return utf16ToCp932(s);
}

int32_t getInt(HKEY root, const char* section, const char* name, int32_t def) {
  RegKeyHolder k;
  DWORD type = 0;
  if (!openSection(root, section, false, k)) return def;
  auto data = queryValue(k.key, name, type);
  if (!data || type != REG_DWORD || data->size() != 4) return def;
  int32_t v;
  std::memcpy(&v, data->data(), 4);
  return v;
}

int32_t writeValue(HKEY root, const char* section, const char* name, DWORD type, const void* data, size_t size) {
  RegKeyHolder k;
  if (!openSection(root, section, true, k)) return 0;
  return setValue(k.key, name, type, data, size) ? 1 : 0;
}

int32_t copyDefaultText(const char* def, char* out, int32_t size) {
  if (!out || size <= 0) return 0;
  std::string d = def ? def : "";
  size_t n = 0;  // whole characters that fit with the terminator
  while (n < d.size() && n + charLen(d.c_str() + n) < static_cast<size_t>(size)) n += charLen(d.c_str() + n);
  std::memcpy(out, d.data(), n);
  out[n] = 0;
  return static_cast<int32_t>(n);
}

int32_t getString(HKEY root, const char* section, const char* name, const char* def, char* out, int32_t size) {
  RegKeyHolder k;
  DWORD type = 0;
  if (out && size > 0 && openSection(root, section, false, k)) {
    auto data = queryValue(k.key, name, type);
    bool terminated = false;
    std::optional<std::string> text;
    if (data && (type == REG_SZ || type == REG_EXPAND_SZ)) text = narrowText(*data, terminated);
    if (text && text->size() < static_cast<size_t>(size)) {
      std::memcpy(out, text->c_str(), text->size() + 1);
      return static_cast<int32_t>(text->size() + (terminated ? 1 : 0));
    }
  }
  return copyDefaultText(def, out, size);
}

int32_t writeString(HKEY root, const char* section, const char* name, const char* text) {
  auto w = settingsWide(text);
  if (!w) return 0;
  return writeValue(root, section, name, REG_SZ, w->data(), w->size() * 2);
}

int32_t getBin(HKEY root, const char* section, const char* name, const void* def, void* out, int32_t size) {
  if (!out || size < 0) return 0;
  RegKeyHolder k;
  DWORD type = 0;
  if (openSection(root, section, false, k)) {
    auto data = queryValue(k.key, name, type);
    if (data && type == REG_BINARY && data->size() <= static_cast<size_t>(size)) {
      std::memcpy(out, data->data(), data->size());
      return static_cast<int32_t>(data->size());
    }
  }
  if (!def) {
    std::memset(out, 0, static_cast<size_t>(size));
    return 0;
  }
  std::memmove(out, def, static_cast<size_t>(size));
  return size;
}

HKEY explicitRoot(int32_t root) {
  switch (root) {
    case 0: return HKEY_CLASSES_ROOT;
    case 1: return HKEY_CURRENT_USER;
    case 2: return HKEY_LOCAL_MACHINE;
    case 3: return HKEY_USERS;
    default: return nullptr;
  }
}

bool isProfBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
char* skipProfBlanks(char* p) {
  while (*p && isProfBlank(*p)) ++p;
  return p;
}

char* writePrefixes(char* out, uint32_t flags) {
  if (flags & 0x02) *out++ = ',';
  if (flags & 0x04) *out++ = '.';
  if (flags & 0x01) *out++ = ' ';
  return out;
}

}  // namespace
}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

int32_t LwRegisterApp(void* instance, const char* appName, const char* appSubkey) {
  std::string name = appName ? appName : "", subkey = appSubkey ? appSubkey : "";
  if (!instance && name.empty() && subkey.empty()) return 1;
  if (registration() || name.size() >= kRegNameMax || subkey.size() >= kRegNameMax) return 0;
  g_registration = {true, getpid(), instance, nullptr, name, subkey};
  return 1;
}

int32_t LwUnRegisterApp(void) {
  if (!registration()) return 0;
  g_registration = {};
  return 1;
}

int32_t LwRegisterAppWnd(void* window) {
  if (!registration()) return 0;
  g_registration.window = window;
  return 1;
}

void* LwGetAppWnd(void) { return registration() ? registration()->window : activeWindow(); }
void* LwGetAppInst(void) { return registration() ? registration()->instance : nullptr; }

int32_t GetDriveType2(const char* root) {
  if (!root || !root[0] || root[1] != ':') return 3;
  int c = static_cast<unsigned char>(root[0]) | 0x20;
  if (c < 'a' || c > 'z') return 3;
  return isRemovableDrive(c - 'a') ? 2 : 3;
}

void LwDefRegisterApp(void) { g_defaultKey = true; }

const char* LwGetAppKey(void) {
  static std::string kept;
  auto key = appKey();
  kept = key.value_or(std::string());
  return kept.c_str();
}

int32_t Ci_GetProfileInt(const char* s, const char* n, int32_t def) { return getInt(HKEY_CURRENT_USER, s, n, def); }
int32_t Ci_GetLocalInt(const char* s, const char* n, int32_t def) { return getInt(HKEY_LOCAL_MACHINE, s, n, def); }
int32_t Ci_WriteProfileInt(const char* s, const char* n, int32_t v) { return writeValue(HKEY_CURRENT_USER, s, n, REG_DWORD, &v, 4); }
int32_t Ci_WriteLocalInt(const char* s, const char* n, int32_t v) { return writeValue(HKEY_LOCAL_MACHINE, s, n, REG_DWORD, &v, 4); }
int32_t Ci_GetProfileString(const char* s, const char* n, const char* def, char* out, int32_t size) {
  return getString(HKEY_CURRENT_USER, s, n, def, out, size);
}
int32_t Ci_GetLocalString(const char* s, const char* n, const char* def, char* out, int32_t size) {
  return getString(HKEY_LOCAL_MACHINE, s, n, def, out, size);
}
int32_t Ci_WriteProfileString(const char* s, const char* n, const char* t) { return writeString(HKEY_CURRENT_USER, s, n, t); }
int32_t Ci_WriteLocalString(const char* s, const char* n, const char* t) { return writeString(HKEY_LOCAL_MACHINE, s, n, t); }
int32_t Ci_GetProfileBin(const char* s, const char* n, const void* def, void* out, int32_t size) {
  return getBin(HKEY_CURRENT_USER, s, n, def, out, size);
}
int32_t Ci_GetLocalBin(const char* s, const char* n, const void* def, void* out, int32_t size) {
  return getBin(HKEY_LOCAL_MACHINE, s, n, def, out, size);
}
int32_t Ci_WriteProfileBin(const char* s, const char* n, const void* data, int32_t size) {
  if (size < 0 || (!data && size)) return 0;
  return writeValue(HKEY_CURRENT_USER, s, n, REG_BINARY, data, static_cast<size_t>(size));
}
int32_t Ci_WriteLocalBin(const char* s, const char* n, const void* data, int32_t size) {
  if (size < 0 || (!data && size)) return 0;
  return writeValue(HKEY_LOCAL_MACHINE, s, n, REG_BINARY, data, static_cast<size_t>(size));
}

int32_t Ci_DelRegKey(int32_t root, const char* section) {
  auto key = appKey();
  if (!key || !section || !*section) return 0;
  auto path = settingsWide((*key + "\\" + section).c_str());
  if (!path) return 0;
  return RegDeleteKeyW(root == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, path->c_str()) == ERROR_SUCCESS ? 1 : 0;
}

int32_t Ci_GetRegValue(int32_t root, const char* keyPath, const char* name, void* buffer, int32_t size, int32_t* type) {
  HKEY r = explicitRoot(root);
  RegKeyHolder k;
  if (!r || !buffer || size < 0 || !openPath(r, keyPath ? keyPath : "", false, k)) return 0;
  DWORD stored = REG_NONE;
  auto data = queryValue(k.key, name, stored);
  if (type) {
    switch (stored) {
      case REG_BINARY: *type = 0; break;
      case REG_DWORD: *type = 1; break;
      case REG_EXPAND_SZ: *type = 4; break;
      case REG_MULTI_SZ: *type = 6; break;
      case REG_NONE: *type = 7; break;
      case REG_SZ: *type = 9; break;
      default: *type = 0; break;
    }
  }
  if (!data) return 0;
  std::string bytes(data->begin(), data->end());
  if (stored == REG_SZ || stored == REG_EXPAND_SZ || stored == REG_MULTI_SZ) {
    std::u16string s(data->size() / 2, u'\0');
    std::memcpy(s.data(), data->data(), s.size() * 2);
    auto narrow = utf16ToCp932(s);  // the terminators come along
    if (!narrow) return 0;
    bytes = *narrow;
  }
  if (bytes.size() > static_cast<size_t>(size)) return 0;
  std::memcpy(buffer, bytes.data(), bytes.size());
  return 1;
}

int32_t Ci_SetRegValue(int32_t root, const char* keyPath, const char* name, const void* data, int32_t size, int32_t type) {
  HKEY r = explicitRoot(root);
  if (!r || size < 0 || (!data && size)) return 0;
  auto path = settingsWide(keyPath);
  RegKeyHolder k;
  if (!path || RegOpenKeyExW(r, path->c_str(), 0, KEY_SET_VALUE, &k.key) != ERROR_SUCCESS) return 0;
  DWORD stored;
  switch (type) {
    case 0: stored = REG_BINARY; break;
    case 1:
    case 2: stored = REG_DWORD; break;
    case 3: stored = 5; break;  // REG_DWORD_BIG_ENDIAN
    case 4: stored = REG_EXPAND_SZ; break;
    case 5: stored = 6; break;  // REG_LINK
    case 6: stored = REG_MULTI_SZ; break;
    case 8: stored = 8; break;  // REG_RESOURCE_LIST
    case 9: stored = REG_SZ; break;
    default: stored = REG_NONE; break;
  }
  if (stored == REG_SZ || stored == REG_EXPAND_SZ || stored == REG_MULTI_SZ) {
    auto w = cp932ToUtf16(std::string_view(static_cast<const char*>(data), static_cast<size_t>(size)));
    if (!w) return 0;
    return setValue(k.key, name, stored, w->data(), w->size() * 2) ? 1 : 0;
  }
  return setValue(k.key, name, stored, data, static_cast<size_t>(size)) ? 1 : 0;
}

int32_t fscanprofint(char* text, char** rest) {
  if (!text) {
    if (rest) *rest = text;
    return 0;
  }
  char* p = skipProfBlanks(text);
  int base = 10;
  switch (*p | 0x20) {
    case 'b': base = 2, ++p; break;
    case 'o': base = 8, ++p; break;
    case 'x': base = 16, ++p; break;
    default: break;
  }
  char* end = p;
  errno = 0;
  long long v = std::strtoll(p, &end, base);
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  end = skipProfBlanks(end);
  if (*end == ',') end = skipProfBlanks(end + 1);
  if (rest) *rest = end;
  return static_cast<int32_t>(v);
}

int32_t fscanprofintdef(char* text, char** rest, int32_t def) {
  if (!text) {
    if (rest) *rest = text;
    return def;
  }
  char* p = skipProfBlanks(text);
  if (*p == 0 || *p == ',') {
    if (*p == ',') p = skipProfBlanks(p + 1);
    if (rest) *rest = p;
    return def;
  }
  return fscanprofint(text, rest);
}

int32_t fscanprofintposdef(char* text, char** rest, int32_t def) {
  int32_t v = fscanprofintdef(text, rest, def);
  return v < 0 ? def : v;
}

char* fscanprofstring(char* text, char** rest, uint32_t flags) {
  if (!text) {
    if (rest) *rest = text;
    return text;
  }
  char* p = skipProfBlanks(text);
  char* start = p;
  char* q = p;
  char close = (flags & 0x8000) && *p == '"' ? '"' : (flags & 0x4000) && *p == '[' ? ']' : 0;
  if (close) {
    start = q = p + 1;
    while (*q && *q != close) q += charLen(q);
    if (*q) *q++ = 0;
    q = skipProfBlanks(q);
    if (*q == ',') ++q;
  } else {
    bool toEnd = flags & 0x20;
    for (;;) {
      if (*q == 0) break;
      if (*q == ',' && !toEnd) {
        *q++ = 0;
        break;
      }
      if (isProfBlank(*q)) {
        char* after = skipProfBlanks(q);
        bool onlyBlanks = *after == 0 || (*after == ',' && !toEnd);
        if (flags == 0 || onlyBlanks) {
          *q = 0;
          q = after;
          if (*q == ',' && !toEnd) ++q;
          break;
        }
      }
      q += charLen(q);
    }
  }
  if (rest) *rest = skipProfBlanks(q);  // the next field's blanks
  // Blanks at both ends of the field go.
  start = skipProfBlanks(start);
  size_t n = std::strlen(start);
  while (n > 0 && isProfBlank(start[n - 1])) start[--n] = 0;
  return start;
}

char* Ci_PrintProfileInt(char* out, int32_t value, uint32_t flags) {
  if (!out) return out;
  out = writePrefixes(out, flags);
  int n = std::snprintf(out, 12, "%d", value);
  return out + n;
}

char* Ci_PrintProfileString(char* out, const char* text, uint32_t flags) {
  if (!out) return out;
  out = writePrefixes(out, flags);
  if (flags & 0x8000) *out++ = '"';
  if (flags & 0x4000) *out++ = '[';
  for (const char* t = text ? text : ""; *t; ++t) *out++ = static_cast<unsigned char>(*t) < 0x20 ? ' ' : *t;
  if (flags & 0x4000) *out++ = ']';
  if (flags & 0x8000) *out++ = '"';
  *out = 0;
  return out;
}

}  // extern "C"
