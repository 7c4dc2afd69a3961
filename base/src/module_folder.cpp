#include "fpbase/module_folder.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fpbase {
namespace {

std::string resolvedFile(const char* path) {
  char real[PATH_MAX];
  return ::realpath(path, real) ? std::string(real) : std::string();
}

std::string moduleFolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// The program's own file: dladdr names it by argv[0].
bool inProgram(const void* address, std::string& file) {
  Dl_info info{};
  link_map* map = nullptr;
  if (!::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return true;
  if (map->l_name && map->l_name[0] == '/') {
    file = resolvedFile(map->l_name);
    return false;
  }
  return !map->l_name || map->l_name[0] == '\0';
}

}  // namespace

std::string ModuleFile(const void* address) {
  std::string file;
  if (inProgram(address, file)) return resolvedFile("/proc/self/exe");
  return file;
}

std::string ModuleFolder(const void* address) {
  std::string file;
  return inProgram(address, file) ? ProgramLibraryFolder() : moduleFolderOf(file);
}

std::string ProgramLibraryFolder() {
  const std::string program = moduleFolderOf(resolvedFile("/proc/self/exe"));
  if (program.empty()) return program;
  // Installed, the libraries' files lie beside the shared libraries, not the program.
  const std::string installed = resolvedFile((program + "../lib/formpen").c_str());
  struct stat st {};
  if (!installed.empty() && ::stat((installed + "/libfpbase.so").c_str(), &st) == 0) return installed + "/";
  return program;
}

}  // namespace fpbase
