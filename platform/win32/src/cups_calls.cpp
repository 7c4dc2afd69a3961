#include "cups_calls.h"

#include <dlfcn.h>

#include <cstdio>

#include "fpbase/lazy_library.h"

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
  // Kept for the life of the process, as a linked library would be. Without it no printer can
  // be found: the error stream says why, once, as for the other libraries opened at first use.
  std::string why;
  void* library = fpbase::openLibrary(FORMPEN_CUPS_FILE, why);
  if (!library) {
    l.error = FORMPEN_CUPS_FILE ": " + why;
    std::fprintf(stderr, "%s could not be loaded: %s\n", FORMPEN_CUPS_FILE, why.c_str());
    return l;
  }
  bool ok = Resolve(library, "cupsGetDests2", l.calls.getDests2, l.error);
  ok = Resolve(library, "cupsGetOption", l.calls.getOption, l.error) && ok;
  ok = Resolve(library, "cupsFreeDests", l.calls.freeDests, l.error) && ok;
  ok = Resolve(library, "cupsPrintFile", l.calls.printFile, l.error) && ok;
  ok = Resolve(library, "cupsLastErrorString", l.calls.lastErrorString, l.error) && ok;
  // Optional: without it every queue is taken to read PDF.
  l.calls.getPPD2 = reinterpret_cast<decltype(l.calls.getPPD2)>(::dlsym(library, "cupsGetPPD2"));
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
