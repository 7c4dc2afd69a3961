#include "fpbase/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace fpbase {

bool LazyLibrary::available() {
  std::call_once(opened_, [this] {
    // A bare name would be looked for along run paths and LD_LIBRARY_PATH, where an empty entry
    // is the working folder: only a full path is opened.
    if (file_[0] != '/') {
      std::fprintf(stderr, "%s could not be loaded: not a full path\n", file_);
      return;
    }
    // Local: its symbols serve only the calls made through this object.
    handle_ = ::dlopen(file_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) std::fprintf(stderr, "%s could not be loaded: %s\n", file_, ::dlerror());
  });
  return handle_ != nullptr;
}

void* LazyLibrary::symbol(const char* name) { return available() ? ::dlsym(handle_, name) : nullptr; }

LazyLibrary& cryptoLibrary() {
  static LazyLibrary library(FPBASE_CRYPTO_FILE);
  return library;
}

}  // namespace fpbase
