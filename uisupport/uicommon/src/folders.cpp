#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "fpbase/atomic_file.h"
#include "fpbase/cache_file.h"
#include "fpbase/module_folder.h"
#include "uicommon/qxm_resource.h"
#include "win32/shell_folders.h"
#include "byte_text.h"

namespace QXMFCCommon {

namespace {

using bytes::utf8;

UnicodeString fromUtf8(const std::string& s) { return UnicodeString::fromUTF8(s); }

// Lexically normal, without a trailing "/" (the root keeps its "/").
std::filesystem::path normal(const std::filesystem::path& p) {
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? std::filesystem::path(".") : std::filesystem::path(s);
}

// The folder of a file path, as far as the path says.
std::filesystem::path folderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return std::filesystem::path();
  return file.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

UnicodeString qxm_GetModuleFolderPath() {
  return fromUtf8(fpbase::ProgramLibraryFolder());
}

UnicodeString qxm_GetFolderPathFromFullPath(const UnicodeString& path) {
  int32_t slash = path.lastIndexOf(u'/');
  if (slash < 0) return UnicodeString();
  if (slash == 0) return UnicodeString(u"/");
  return UnicodeString(path, 0, slash);
}

UnicodeString qxm_GetSpecialFolderPath(int csidl) {
  char16_t buffer[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK || !buffer[0])
    return UnicodeString();
  UnicodeString folder(buffer);
  folder.append(u'/');
  return folder;
}

UnicodeString qxm_GetAppDataFolderPath(const UnicodeString& a, const UnicodeString& b,
                                       const UnicodeString& c) {
  UnicodeString base = qxm_GetSpecialFolderPath(CSIDL_APPDATA);
  if (base.isEmpty()) return UnicodeString();
  UnicodeString folder = base + a + u"/" + b + u"/" + c + u"/";
  // Only the user's own folders, as the cache's (a shared XDG_CONFIG_HOME where another
  // user made them first): none otherwise, and the settings are those of a first start.
  const std::string path = utf8(folder);
  const int fd = fpbase::OpenOwnFolder(path.substr(0, path.size() - 1), utf8(base + a), true);
  if (fd < 0) return UnicodeString();
  ::close(fd);
  return folder;
}

UnicodeString qxm_GetProfileFolderPath() {
  char16_t buffer[1024] = {};
  DWORD size = sizeof buffer;
  if (!GetColorDirectoryW(nullptr, buffer, &size)) return UnicodeString();
  UnicodeString folder(buffer);
  folder.append(u'/');
  return folder;
}

UnicodeString qxm_RelPathToAbsPath(const UnicodeString& path, const UnicodeString& base) {
  if (path.startsWith(u"/")) return path;
  return fromUtf8(normal(folderOf(utf8(base)) / utf8(path)).string());
}

UnicodeString qxm_AbsPathToRelPath(const UnicodeString& path, const UnicodeString& from) {
  if (!path.startsWith(u"/")) return path;
  std::string fromText = utf8(from);
  // The reference point must be a folder on this file system too.
  if (fromText.empty() || fromText[0] != '/') return path;
  std::filesystem::path rel = normal(utf8(path)).lexically_relative(normal(folderOf(fromText)));
  if (rel.empty()) return path;
  return fromUtf8(rel.string());
}

void qxm_DeleteFolderAndFiles(const UnicodeString& folder) {
  std::string f = utf8(folder);
  if (f.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(f, ec);
}

}  // namespace QXMFCCommon
