// A shared library opened at the first call that needs it, so that a process which never calls it
// neither maps it nor resolves its symbols at start (libcrypto alone is some 4,000 symbol look-ups).
//
//   FPBASE_LAZY(fpbase::cryptoLibrary, EVP_MD_CTX_new)()   or   FPBASE_CRYPTO(EVP_MD_CTX_new)()
//
// calls the library's function by its declared type, resolved once per call site. When the library
// or the function cannot be found, the call does nothing and answers a zero value (a null pointer,
// 0, false), which every caller already takes for a failure of the library.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <type_traits>

namespace fpbase {

// The shared library at the full path file, its symbols local to the handle; null when it cannot
// be opened, why in reason (the loader's text without the path it leads with, or
// LibraryFileProblem's). A bare name would be looked for along run paths and LD_LIBRARY_PATH,
// where an empty entry is the working folder: only a full path is opened. The file is read and
// checked before the loader maps it.
void* openLibrary(const std::string& file, std::string& reason);
// The module name in folder (one of the program's or a library's own, ending in '/'): the file as
// OpenTrustedFile takes it, checked as openLibrary checks it, then opened. file gets its path;
// null when it cannot be used, why in reason, which names the file or folder first.
void* openModule(const std::string& folder, const char* name, std::string& file, std::string& reason);
// openModule in the program's module folder (ProgramModuleFolder).
void* openProgramModule(const char* name, std::string& file, std::string& reason);
// Why the open file fd cannot be a shared library of this process: not an ELF file, one of
// another kind or machine, not a shared object, or cut short (its headers, or what its segments
// or sections hold, past its end: the loader would map those pages and the process fault on
// them). Empty when it can.
std::string LibraryFileProblem(int fd);
// The loader's last error about file (dlerror) without the path it leads with; otherwise when
// there is none.
std::string loaderReason(const std::string& file, const char* otherwise);

class LazyLibrary {
 public:
  // file: the full path of the library's file under the name the linker would have recorded
  // (/usr/lib/x86_64-linux-gnu/libcrypto.so.3, formpen_library_file in cmake/Formpen.cmake).
  explicit LazyLibrary(const char* file) : file_(file) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // The address of a function of the library; null when the library or the function is missing.
  void* symbol(const char* name);
  // Whether the library could be opened (opens it).
  bool available();
  // Why the library could not be opened, once an open was tried and failed (the loader's text
  // or the file's problem); empty otherwise. Opens nothing.
  std::string failure() const { return failed_.load(std::memory_order_acquire) ? reason_ : std::string(); }
  const char* file() const { return file_; }

 private:
  const char* file_;
  std::once_flag opened_;
  void* handle_ = nullptr;
  std::string reason_;
  std::atomic<bool> failed_{false};
};

// OpenSSL's libcrypto (digests, ciphers, random bytes).
LazyLibrary& cryptoLibrary();

namespace lazy {

// A function of the declared type that answers a zero value.
template <class F>
struct Missing;
template <class R, class... A>
struct Missing<R(A...)> {
  static R call(A...) {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};
template <class R, class... A>
struct Missing<R(A..., ...)> {
  static R call(A..., ...) {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};
template <class R, class... A>
struct Missing<R(A...) noexcept> {
  static R call(A...) noexcept {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

// A function's name as a template argument, so that each function is resolved once.
template <size_t N>
struct Name {
  constexpr Name(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
  char text[N];
};

template <LazyLibrary& (*Library)(), Name N, class F>
F* function() {
  static F* const f = [] {
    void* p = Library().symbol(N.text);
    return p ? reinterpret_cast<F*>(p) : static_cast<F*>(&Missing<F>::call);
  }();
  return f;
}

}  // namespace lazy
}  // namespace fpbase

// The name is expanded first, so a library's renamed entry points (ICU's ucsdet_open, named
// ucsdet_open_72) are looked up by the names they were given.
#define FPBASE_LAZY_NAME(name) #name
#define FPBASE_LAZY(library, name) (::fpbase::lazy::function<&library, FPBASE_LAZY_NAME(name), decltype(::name)>())
// A function of libcrypto: FPBASE_CRYPTO(EVP_md5)().
#define FPBASE_CRYPTO(name) FPBASE_LAZY(::fpbase::cryptoLibrary, name)
