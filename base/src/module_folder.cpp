#include "fpbase/module_folder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifndef FPBASE_INSTALLED_LIBRARY_FOLDER
#define FPBASE_INSTALLED_LIBRARY_FOLDER "/usr/local/lib/formpen/"
#endif

namespace fpbase {
namespace {

// The program's file as the kernel names it (one call, no walk of the path).
std::string programFile() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 && path[0] == '/' ? std::string(path, static_cast<size_t>(n)) : std::string();
}

std::string moduleFolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// Whether address lies in the program itself (dladdr names the program by argv[0]); else file
// is the shared object's path as the loader opened it, empty when that is no full path.
bool inProgram(const void* address, std::string& file) {
  Dl_info info{};
  link_map* map = nullptr;
  if (!::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return true;
  if (!map->l_name || map->l_name[0] == '\0') return true;
  if (map->l_name[0] == '/') file = map->l_name;
  return false;
}

bool trustedOwner(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

std::string ownerReason(const char* what, uid_t uid) {
  return std::string("別のユーザーの") + what + "です（uid " + std::to_string(uid) + "）";
}

// The folder's real path: the path itself when no name on it is a link, "." or ".." (the
// program's folders as the kernel names them: nothing to resolve), else what realpath makes of
// it. Empty with errno set when it cannot be reached.
std::string realFolder(const std::string& folder) {
  std::string path;
  bool plain = true;
  for (size_t at = 1; at <= folder.size() && plain;) {
    size_t end = folder.find('/', at);
    if (end == std::string::npos) end = folder.size();
    const std::string name = folder.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    if (name == "." || name == "..") {
      plain = false;
      break;
    }
    path += "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::string();
    plain = !S_ISLNK(st.st_mode);
  }
  if (plain) return path.empty() ? std::string("/") : path;
  char real[PATH_MAX];
  return ::realpath(folder.c_str(), real) ? std::string(real) : std::string();
}

// The folder's real path ('/' at its end) when FolderRefusal has nothing against it; with
// holder set, when HolderPath has nothing against it (the folder itself may be open to all
// when sticky, as those above it may). resolved: the real path the rule was held to, refused or
// not (empty when the folder cannot be reached).
std::string trustedFolder(const std::string& folder, std::string* refusal, bool holder = false,
                          std::string* resolved = nullptr) {
  std::string why;
  std::string real;
  if (resolved) resolved->clear();
  if (folder.empty() || folder[0] != '/') {
    why = "絶対パスではありません";
  } else if ((real = realFolder(folder)).empty()) {
    why = std::strerror(errno);
  } else {
    if (resolved) *resolved = real;
    // From the folder up to the root: each the user's or root's, written by no one else; one
    // above may be open to all when sticky, as what it holds of the user's or root's stays so.
    std::string path = real;
    for (bool first = true;; first = false) {
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0) {
        why = path + ": " + std::strerror(errno);
        break;
      }
      if (!S_ISDIR(st.st_mode)) {
        why = path + ": フォルダーではありません";
        break;
      }
      if (!trustedOwner(st.st_uid)) {
        why = path + ": " + ownerReason("フォルダー", st.st_uid);
        break;
      }
      if ((st.st_mode & (S_IWGRP | S_IWOTH)) && ((first && !holder) || !(st.st_mode & S_ISVTX))) {
        why = path + ": 他のユーザーが書き込めるフォルダーです";
        break;
      }
      if (path == "/") break;
      const size_t slash = path.rfind('/');
      path = slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    if (why.empty()) return real == "/" ? real : real + "/";
  }
  if (refusal) *refusal = folder + " (" + why + ")";
  return std::string();
}

}  // namespace

std::string FolderRefusal(const std::string& folder) {
  std::string refusal;
  return trustedFolder(folder, &refusal).empty() ? refusal : std::string();
}

std::string HolderPath(const std::string& folder, std::string& refusal) {
  std::string real;
  refusal.clear();
  trustedFolder(folder, &refusal, true, &real);
  return real;
}

int OpenTrustedFile(const std::string& folder, const char* name, std::string& reason) {
  const std::string real = trustedFolder(folder, &reason);
  if (real.empty()) return -1;
  const std::string path = real + name;
  // No link followed: the folder's owners chose this file, not where a link of theirs leads.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    reason = path + " (" + (errno == ELOOP ? std::string("リンクです") : std::strerror(errno)) + ")";
    return -1;
  }
  struct stat st {};
  std::string why;
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "通常のファイルではありません";
  } else if (!trustedOwner(st.st_uid)) {
    why = ownerReason("ファイル", st.st_uid);
  } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    why = "他のユーザーが書き込めるファイルです";
  }
  if (!why.empty()) {
    ::close(fd);
    reason = path + " (" + why + ")";
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::string ProgramFile() { return programFile(); }

std::string ModuleFile(const void* address) {
  std::string file;
  return inProgram(address, file) ? programFile() : file;
}

std::string ModuleFolder(const void* address) {
  std::string file;
  return inProgram(address, file) ? ProgramLibraryFolder() : moduleFolderOf(file);
}

std::string ProgramLibraryFolder() {
  // The program does not move while it runs.
  static const std::string folder = [] {
    // Installed, the libraries' files lie beside the shared libraries, not the program.
    const std::string installed = ProgramModuleFolder();
    std::string reason;
    if (!installed.empty()) {
      const int fd = OpenTrustedFile(installed, "libfpbase.so", reason);
      if (fd >= 0) {
        ::close(fd);
        return installed;
      }
    }
    const std::string own = trustedFolder(moduleFolderOf(programFile()), nullptr);
    return own.empty() ? std::string(FPBASE_INSTALLED_LIBRARY_FOLDER) : own;
  }();
  return folder;
}

std::string ProgramModuleFolder(std::string* refusal) {
  struct Found {
    std::string folder, refusal;
  };
  static const Found found = [] {
    Found f;
    const std::string program = moduleFolderOf(programFile());
    if (program.empty()) {
      f.refusal = "プログラムのファイルがわかりません";
      return f;
    }
    const std::string parent = program.size() > 1 ? moduleFolderOf(program.substr(0, program.size() - 1)) : program;
    f.folder = trustedFolder(parent + "lib/formpen/", &f.refusal);
    return f;
  }();
  if (refusal) *refusal = found.refusal;
  return found.folder;
}

}  // namespace fpbase
