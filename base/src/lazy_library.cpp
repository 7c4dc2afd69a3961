#include "fpbase/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace fpbase {

void* openLibrary(const std::string& file, std::string& reason) {
  if (file.empty() || file[0] != '/') {
    reason = "not a full path";
    return nullptr;
  }
  if (void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  reason = loaderReason(file, "not loaded");
  return nullptr;
}

std::string loaderReason(const std::string& file, const char* otherwise) {
  const char* error = ::dlerror();
  std::string reason = error ? error : otherwise;
  if (reason.starts_with(file + ": ")) reason.erase(0, file.size() + 2);
  return reason;
}

bool LazyLibrary::available() {
  std::call_once(opened_, [this] {
    std::string reason;
    handle_ = openLibrary(file_, reason);
    if (!handle_) std::fprintf(stderr, "%s could not be loaded: %s\n", file_, reason.c_str());
  });
  return handle_ != nullptr;
}

void* LazyLibrary::symbol(const char* name) { return available() ? ::dlsym(handle_, name) : nullptr; }

LazyLibrary& cryptoLibrary() {
  static LazyLibrary library(FPBASE_CRYPTO_FILE);
  return library;
}

}  // namespace fpbase
