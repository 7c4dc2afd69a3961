#include "win32/shell_folders.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/unistr.h>

#include "fpbase/cache_file.h"
#include "fpbase/reader.h"
#include "fpbase/writer.h"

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

// What a file or folder of the configuration was: missing, or its stamp.
void putStampOf(fpbase::Writer& w, const std::string& path, bool& settled) {
  fpbase::FileStamp st;
  const bool present = fpbase::StampOf(path, st);
  w.flag(present);
  if (present) fpbase::PutStamp(w, st);
  settled = !present || fpbase::Settled(st);
}

bool sameStampOf(fpbase::Reader& r, const std::string& path) {
  bool present = false;
  fpbase::FileStamp kept, now;
  if (!r.flag(present) || (present && !fpbase::GetStamp(r, kept))) return false;
  const bool there = fpbase::StampOf(path, now);
  return present ? there && now == kept : !there;
}

const char kFolderCacheMagic[8] = {'F', 'P', 'F', 'C', 'D', 'I', 'R', 'S'};
constexpr uint32_t kFolderCacheVersion = 2;

std::string folderCachePath() { return fpbase::CacheFilePath("font-folders"); }

// The folders kept by an earlier process for this environment, while every file and
// folder that located them is as it was then.
bool keptFolders(const std::string& path, const std::string& environment, std::vector<std::string>& dirs) {
  std::string payload;
  if (path.empty() || !fpbase::ReadCacheFile(path, kFolderCacheMagic, kFolderCacheVersion, payload, 1u << 20))
    return false;
  fpbase::Reader r(payload.data(), payload.size());
  std::string env;
  uint32_t watched = 0, count = 0;
  if (!r.sized(env) || env != environment || !r.count32le(watched, 4 + 1)) return false;
  for (uint32_t i = 0; i < watched; ++i) {
    std::string file;
    if (!r.sized(file) || !sameStampOf(r, file)) return false;
  }
  if (!r.count32le(count, 4)) return false;
  dirs.clear();
  for (uint32_t i = 0; i < count; ++i) {
    std::string d;
    if (!r.sized(d) || d.empty() || d[0] != '/') return false;
    dirs.push_back(std::move(d));
  }
  return r.atEnd();
}

// Loads the configuration (every file it includes) and keeps its folders for later
// processes, with the files and folders it came from and the user's places that a
// configuration added later would be in.
std::vector<std::string> loadFontFolders(const std::string& cachePath, const std::string& environment) {
  std::vector<std::string> dirs;
  FcConfig* config = FcInitLoadConfig();
  if (!config) return dirs;
  if (FcStrList* list = FcConfigGetFontDirs(config)) {
    while (FcChar8* dir = FcStrListNext(list)) dirs.emplace_back(reinterpret_cast<const char*>(dir));
    FcStrListDone(list);
  }
  std::vector<std::string> watched;
  if (FcStrList* list = FcConfigGetConfigFiles(config)) {
    while (FcChar8* file = FcStrListNext(list)) watched.emplace_back(reinterpret_cast<const char*>(file));
    FcStrListDone(list);
  }
  FcConfigDestroy(config);
  if (cachePath.empty()) return dirs;
  const size_t files = watched.size();
  for (size_t i = 0; i < files; ++i) {
    const size_t slash = watched[i].rfind('/');
    if (slash != std::string::npos && slash > 0) watched.push_back(watched[i].substr(0, slash));
  }
  const std::string user = GetXdgFolder("XDG_CONFIG_HOME", "/.config"), home = GetHomeFolder();
  if (!user.empty())
    watched.insert(watched.end(), {user + "/fontconfig", user + "/fontconfig/fonts.conf", user + "/fontconfig/conf.d"});
  if (!home.empty()) watched.insert(watched.end(), {home + "/.fonts.conf", home + "/.fonts.conf.d"});
  std::sort(watched.begin(), watched.end());
  watched.erase(std::unique(watched.begin(), watched.end()), watched.end());
  std::string payload;
  fpbase::Writer w(payload);
  w.sized(environment);
  w.u32le(static_cast<uint32_t>(watched.size()));
  for (const std::string& file : watched) {
    bool settled = false;
    w.sized(file);
    putStampOf(w, file, settled);
    if (!settled) return dirs;
  }
  w.u32le(static_cast<uint32_t>(dirs.size()));
  for (const std::string& d : dirs) w.sized(d);
  std::vector<std::string> same;
  // Written only when it says something new: two processes starting at once both
  // may, and either file is whole.
  if (!keptFolders(cachePath, environment, same) || same != dirs)
    fpbase::WriteCacheFile(cachePath, kFolderCacheMagic, kFolderCacheVersion, payload);
  return dirs;
}

// The folders the font configuration names, in its order. Loading the configuration reads
// every file it includes, so its answer is kept for the environment that located it, in
// this process and, while none of its files changes, in the user's cache folder.
std::vector<std::string> configuredFontFolders() {
  static std::mutex lock;
  static std::string keptFor;
  static std::vector<std::string> kept;
  static bool known = false;
  const std::string key = fontConfigEnvironment();
  std::lock_guard<std::mutex> guard(lock);
  if (known && key == keptFor) return kept;
  const std::string cachePath = folderCachePath();
  std::vector<std::string> dirs;
  if (!keptFolders(cachePath, key, dirs)) dirs = loadFontFolders(cachePath, key);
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

std::string GetHomeFolder() { return fpbase::HomeFolder(); }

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
