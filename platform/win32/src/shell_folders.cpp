#include "win32/shell_folders.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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

extern "C" HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  path[0] = 0;
  if (folder != CSIDL_FONTS) return E_FAIL;
  std::vector<std::u16string> folders = fpwin32::GetSystemFontFolders();
  if (folders.empty() || folders.front().size() >= static_cast<size_t>(MAX_PATH)) return E_FAIL;
  std::copy(folders.front().begin(), folders.front().end(), path);
  path[folders.front().size()] = 0;
  return S_OK;
}
