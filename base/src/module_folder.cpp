#include "fpbase/module_folder.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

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
    const std::string installed = ProgramModuleFolder();
    // Installed, the libraries' files lie beside the shared libraries, not the program.
    struct stat st {};
    return !installed.empty() && ::stat((installed + "libfpbase.so").c_str(), &st) == 0
               ? installed
               : moduleFolderOf(programFile());
  }();
  return folder;
}

std::string ProgramModuleFolder() {
  static const std::string folder = [] {
    const std::string program = moduleFolderOf(programFile());
    if (program.empty()) return program;
    const std::string parent = program.size() > 1 ? moduleFolderOf(program.substr(0, program.size() - 1)) : program;
    return parent + "lib/formpen/";
  }();
  return folder;
}

}  // namespace fpbase
