#include "win32/module.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win32/last_error.h"

namespace {

struct Module {
  std::u16string name;  // lower case, without ".dll"
  win32::ModuleExports exports = nullptr;
  int loads = 0;
};

// Modules are never freed, so a handle stays a valid address for the process.
struct Registry {
  std::mutex lock;
  std::vector<std::unique_ptr<Module>> modules;
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

std::u16string keyOf(const char16_t* name) {
  std::u16string k;
  if (!name) return k;
  for (const char16_t* p = name; *p; ++p) k += (*p >= u'A' && *p <= u'Z') ? char16_t(*p - u'A' + u'a') : *p;
  if (k.size() > 4 && k.compare(k.size() - 4, 4, u".dll") == 0) k.resize(k.size() - 4);
  return k;
}

Module* findLocked(Registry& r, const char16_t* name) {
  const std::u16string k = keyOf(name);
  if (k.empty()) return nullptr;
  for (auto& m : r.modules)
    if (m->name == k) return m.get();
  return nullptr;
}

Module* loadedLocked(Registry& r, HMODULE h) {
  for (auto& m : r.modules)
    if (m.get() == h && m->loads > 0) return m.get();
  return nullptr;
}

}  // namespace

namespace win32 {
void registerBuiltinModule(const char16_t* name, ModuleExports exports) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  if (Module* m = findLocked(r, name)) {
    m->exports = exports;
    return;
  }
  auto m = std::make_unique<Module>();
  m->name = keyOf(name);
  m->exports = exports;
  if (!m->name.empty()) r.modules.push_back(std::move(m));
}
}  // namespace win32

extern "C" {

HMODULE LoadLibraryW(LPCWSTR name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  Module* m = findLocked(r, name);
  if (!m || !m->exports) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  ++m->loads;
  return m;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  Module* m = findLocked(r, name);
  if (!m || m->loads <= 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return m;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  Module* m = module ? loadedLocked(r, module) : nullptr;
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  FARPROC f = name ? m->exports(name) : nullptr;
  if (!f) SetLastError(ERROR_PROC_NOT_FOUND);
  return f;
}

BOOL FreeLibrary(HMODULE module) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  Module* m = module ? loadedLocked(r, module) : nullptr;
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  --m->loads;
  return 1;
}
}
