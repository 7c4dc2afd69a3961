#include "win32/shell_folders.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <fontconfig/fontconfig.h>
#include <unicode/unistr.h>

namespace fpwin32 {

std::vector<std::u16string> GetSystemFontFolders() {
  std::vector<std::u16string> out;
  // The configuration only: the fonts themselves are not scanned here.
  FcConfig* config = FcInitLoadConfig();
  if (!config) return out;
  if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
    while (FcChar8* dir = FcStrListNext(dirs)) {
      std::error_code ec;
      std::filesystem::path p(reinterpret_cast<const char*>(dir));
      if (!std::filesystem::is_directory(p, ec)) continue;
      std::string s = p.lexically_normal().string();
      while (s.size() > 1 && s.back() == '/') s.pop_back();
      icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
      std::u16string folder(reinterpret_cast<const char16_t*>(u.getBuffer()), u.length());
      if (std::find(out.begin(), out.end(), folder) == out.end()) out.push_back(folder);
    }
    FcStrListDone(dirs);
  }
  FcConfigDestroy(config);
  return out;
}

std::u16string GetUserDataFolder() {
  std::string base;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "") + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(base + "/Formpen/");
  return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), u.length());
}

}  // namespace fpwin32

namespace {

std::string absoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  std::string s = v && *v == '/' ? v : "";
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string homeFolder(const char* below) {
  const char* home = std::getenv("HOME");
  std::string h = home && *home == '/' ? home : "";
  while (!h.empty() && h.back() == '/') h.pop_back();
  return h.empty() ? std::string() : h + below;
}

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
  std::string data = absoluteEnv("XDG_DATA_HOME");
  if (data.empty()) data = homeFolder("/.local/share");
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
    std::string config = absoluteEnv("XDG_CONFIG_HOME");
    if (config.empty()) config = homeFolder("/.config");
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
