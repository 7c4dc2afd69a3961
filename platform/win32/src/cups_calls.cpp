#include "cups_calls.h"

#include <dlfcn.h>

namespace fpwin32::cups {

namespace {

struct Loaded {
  Calls calls{};
  bool ok = false;
  std::string error;
};

template <typename F>
bool Resolve(void* library, const char* name, F& out, std::string& error) {
  out = reinterpret_cast<F>(::dlsym(library, name));
  if (!out && error.empty()) error = std::string("libcups: no ") + name;
  return out != nullptr;
}

Loaded LoadOnce() {
  Loaded l;
  // Kept for the life of the process, as a linked library would be.
  void* library = ::dlopen(FORMPEN_CUPS_FILE, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    l.error = why ? why : FORMPEN_CUPS_FILE ": cannot be loaded";
    return l;
  }
  bool ok = Resolve(library, "cupsGetDests2", l.calls.getDests2, l.error);
  ok = Resolve(library, "cupsGetOption", l.calls.getOption, l.error) && ok;
  ok = Resolve(library, "cupsFreeDests", l.calls.freeDests, l.error) && ok;
  ok = Resolve(library, "cupsPrintFile", l.calls.printFile, l.error) && ok;
  ok = Resolve(library, "cupsLastErrorString", l.calls.lastErrorString, l.error) && ok;
  l.ok = ok;
  return l;
}

}  // namespace

const Calls* Load(std::string* error) {
  static const Loaded loaded = LoadOnce();
  if (!loaded.ok) {
    if (error) *error = loaded.error;
    return nullptr;
  }
  return &loaded.calls;
}

}  // namespace fpwin32::cups
