#include "win32/shell_folders.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include <fontconfig/fontconfig.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/unistr.h>

namespace fpwin32 {

namespace {

// What the font configuration's location depends on, and the time and size of its main file.
std::string fontConfigEnvironment() {
  std::string key;
  const char* file = std::getenv("FONTCONFIG_FILE");
  struct stat st {};
  if (::stat(file && *file ? file : "/etc/fonts/fonts.conf", &st) == 0)
    key += std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + '.' +
           std::to_string(st.st_size);
  key += '\0';
  for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME", "XDG_CONFIG_HOME",
                           "XDG_DATA_HOME"}) {
    const char* v = std::getenv(name);
    key += v ? v : "\x01";  // unset differs from empty
    key += '\0';
  }
  return key;
}

// The folders the font configuration names, in its order. Loading the configuration reads
// every file it includes, so its answer is kept for the environment that located it.
std::vector<std::string> configuredFontFolders() {
  static std::mutex lock;
  static std::string keptFor;
  static std::vector<std::string> kept;
  static bool known = false;
  const std::string key = fontConfigEnvironment();
  std::lock_guard<std::mutex> guard(lock);
  if (known && key == keptFor) return kept;
  std::vector<std::string> dirs;
  FcConfig* config = FcInitLoadConfig();
  if (!config) return dirs;
  if (FcStrList* list = FcConfigGetFontDirs(config)) {
    while (FcChar8* dir = FcStrListNext(list)) dirs.emplace_back(reinterpret_cast<const char*>(dir));
    FcStrListDone(list);
  }
  FcConfigDestroy(config);
  kept = dirs, keptFor = key, known = true;
  return dirs;
}

}  // namespace

std::vector<std::u16string> GetSystemFontFolders() {
  std::vector<std::u16string> out;
  // The configuration only: the fonts themselves are not scanned here. The folders are
  // looked at on every call: one made since is found.
  for (const std::string& dir : configuredFontFolders()) {
    std::error_code ec;
    std::filesystem::path p(dir);
    if (!std::filesystem::is_directory(p, ec)) continue;
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
    std::u16string folder(reinterpret_cast<const char16_t*>(u.getBuffer()), u.length());
    if (std::find(out.begin(), out.end(), folder) == out.end()) out.push_back(folder);
  }
  return out;
}

std::string GetHomeFolder() {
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

std::string GetXdgFolder(const char* variable, const char* fallback) {
  const char* v = std::getenv(variable);
  std::string s;
  if (v && *v == '/') {
    s = v;
  } else {
    std::string home = GetHomeFolder();
    if (home.empty()) return std::string();
    s = (home == "/" ? std::string() : home) + fallback;
  }
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::u16string GetUserDataFolder() {
  std::string base = GetXdgFolder("XDG_DATA_HOME", "/.local/share");
  if (base.empty()) return std::u16string();
  icu::UnicodeString u = icu::UnicodeString::fromUTF8((base == "/" ? std::string() : base) + "/Formpen/");
  return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), u.length());
}

}  // namespace fpwin32

namespace {

std::u16string toUtf16(const std::string& s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), u.length());
}

bool isFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

namespace fpwin32 {

std::vector<std::u16string> GetColorProfileFolders() {
  std::vector<std::string> candidates;
  std::string data = fpwin32::GetXdgFolder("XDG_DATA_HOME", "/.local/share");
  if (!data.empty()) candidates.push_back(data + "/icc");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (!dir.empty() && dir[0] == '/') candidates.push_back(dir + "/color/icc");
    start = end + 1;
  }
  std::vector<std::u16string> out;
  for (const std::string& c : candidates) {
    std::u16string u = toUtf16(c);
    if (isFolder(c) && std::find(out.begin(), out.end(), u) == out.end()) out.push_back(u);
  }
  return out;
}

}  // namespace fpwin32

extern "C" HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  path[0] = 0;
  std::u16string found;
  if (folder == CSIDL_FONTS) {
    std::vector<std::u16string> folders = fpwin32::GetSystemFontFolders();
    if (!folders.empty()) found = folders.front();
  } else if (folder == CSIDL_APPDATA) {
    std::string config = fpwin32::GetXdgFolder("XDG_CONFIG_HOME", "/.config");
    found = toUtf16(config);
  }
  if (found.empty() || found.size() >= static_cast<size_t>(MAX_PATH)) return E_FAIL;
  std::copy(found.begin(), found.end(), path);
  path[found.size()] = 0;
  return S_OK;
}

extern "C" BOOL GetColorDirectoryW(LPCWSTR machineName, LPWSTR buffer, DWORD* size) {
  if (!size || machineName) return 0;
  std::vector<std::u16string> folders = fpwin32::GetColorProfileFolders();
  if (folders.empty()) {
    *size = 0;
    return 0;
  }
  DWORD needed = static_cast<DWORD>((folders.front().size() + 1) * sizeof(char16_t));
  if (!buffer || *size < needed) {
    *size = needed;
    return 0;
  }
  std::copy(folders.front().begin(), folders.front().end(), buffer);
  buffer[folders.front().size()] = 0;
  *size = needed;
  return 1;
}
