// Outside modules by name: the dialog and filter managers and the module paths.
#include "miscfuncs/modules.h"

#include <dlfcn.h>
#include "fpbase/lazy_library.h"
#include "fpbase/module_folder.h"

#include <map>
#include <string>

#include "engine_state.h"
#include "miscfuncs/testing.h"

namespace miscfuncs {
namespace {

std::map<std::string, std::string> g_modulePaths;

std::string libraryFolder() { return fpbase::ModuleFolder(reinterpret_cast<const void*>(&libraryFolder)); }

struct Manager {
  const char* file;
  const char* names[4];
  void* handle = nullptr;
  int uses = 0;
  void* entries[4] = {};

  int init() {
    if (!handle) {
      handle = openOutsideModule(file);
      if (!handle) return 0;
      for (int i = 0; i < 4; ++i) entries[i] = dlsym(handle, names[i]);
    }
    ++uses;
    return 1;
  }
  void end() {
    if (!handle) return;
    if (--uses > 0) return;
    dlclose(handle);
    handle = nullptr;
    uses = 0;
    for (auto& e : entries) e = nullptr;
  }
};

Manager g_dialogs{"Panelkit.so", {"CreateOptDlg", "CreatePropDlg", "CreateMakeDirDlg", "CreateListBoxDlg"}};
Manager g_filters{"Convpipe.so", {"FltEnumObject", "FltGetNextDocName", "FltFreeData", "FltGetErrorMsg"}};

}  // namespace

void setOutsideModulePath(const std::string& name, const std::string& path) {
  if (path.empty()) g_modulePaths.erase(name);
  else g_modulePaths[name] = path;
}

void* openOutsideModule(const std::string& name) {
  std::string file, reason;
  auto it = g_modulePaths.find(name);
  if (it != g_modulePaths.end()) return fpbase::openLibrary(it->second, reason);
  return fpbase::openModule(libraryFolder(), name.c_str(), file, reason);
}

}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

int32_t LwInitDLGMng(void) { return g_dialogs.init(); }
void LwEndDLGMng(void) { g_dialogs.end(); }
int32_t LwInitFLTMng(void) { return g_filters.init(); }
void LwEndFLTMng(void) { g_filters.end(); }

int32_t LwFltEnumObject(LwArg a1, LwArg a2, LwArg a3, LwArg a4, LwArg a5, LwArg a6, LwArg a7, LwArg a8, LwArg a9,
                        LwArg a10, LwArg a11) {
  using Fn = intptr_t (*)(LwArg, LwArg, LwArg, LwArg, LwArg, LwArg, LwArg, LwArg, LwArg, LwArg, LwArg);
  if (!g_filters.entries[0]) return 27;
  return static_cast<int32_t>(reinterpret_cast<Fn>(g_filters.entries[0])(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11));
}

intptr_t LwFltGetNextDocName(void) {
  return g_filters.entries[1] ? reinterpret_cast<intptr_t (*)()>(g_filters.entries[1])() : 0;
}

void LwFltFreeData(void) {
  if (g_filters.entries[2]) reinterpret_cast<void (*)()>(g_filters.entries[2])();
}

intptr_t LwFltGetErrorMsg(LwArg a) {
  return g_filters.entries[3] ? reinterpret_cast<intptr_t (*)(LwArg)>(g_filters.entries[3])(a) : 0;
}

void LwEngineOption(LwArg engine, LwArg b) {
  if (engine >= 0 && g_dialogs.entries[0]) reinterpret_cast<void (*)(LwArg, LwArg)>(g_dialogs.entries[0])(engine, b);
}

intptr_t Cb_PropertyDialog(LwArg a, LwArg b) {
  return g_dialogs.entries[1] ? reinterpret_cast<intptr_t (*)(LwArg, LwArg)>(g_dialogs.entries[1])(a, b) : 0;
}

intptr_t Cb_MakeDirDialog(LwArg a, LwArg b, LwArg c) {
  return g_dialogs.entries[2] ? reinterpret_cast<intptr_t (*)(LwArg, LwArg, LwArg)>(g_dialogs.entries[2])(a, b, c) : 0;
}

intptr_t Cb_CreateListBoxDialog(LwArg a) {
  return g_dialogs.entries[3] ? reinterpret_cast<intptr_t (*)(LwArg)>(g_dialogs.entries[3])(a) : 0;
}

}  // extern "C"
