#include "fpbase/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace fpbase {

bool LazyLibrary::available() {
  std::call_once(opened_, [this] {
    // Local: its symbols serve only the calls made through this object.
    handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) std::fprintf(stderr, "%s could not be loaded: %s\n", soname_, ::dlerror());
  });
  return handle_ != nullptr;
}

void* LazyLibrary::symbol(const char* name) { return available() ? ::dlsym(handle_, name) : nullptr; }

LazyLibrary& cryptoLibrary() {
  static LazyLibrary library(FPBASE_CRYPTO_SONAME);
  return library;
}

}  // namespace fpbase
