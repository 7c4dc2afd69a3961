// A scanner library for tests, named by FORMPEN_SANE_LIBRARY: it hands every
// call to the system's scanner library, except that each device lookup first
// waits SLOW_SANE_LOOKUP_MS milliseconds (a network lookup) and finds nothing
// when SLOW_SANE_NO_DEVICES is set. slow_sane_lookups() counts the lookups.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <sane/sane.h>

// Unmangled and exported even from a build with hidden symbols, so dlsym finds each function by
// its plain name.
#define SLOW_SANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void* systemLibrary() {
  // Opened on first use and never closed, so the function pointers kept below stay valid.
  // RTLD_LOCAL keeps its symbols, which have the same names as the ones here, out of the global
  // scope.
  static void* const library = ::dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
  return library;
}

template <class Function>
Function bound(const char* name) {
  // Null when the library or the symbol is missing; each caller tests for it.
  return systemLibrary() ? reinterpret_cast<Function>(::dlsym(systemLibrary(), name)) : nullptr;
}

std::atomic<int> g_lookups{0};

// Only the variable's presence counts: even "0" or an empty value means no devices.
bool noDevices() { return std::getenv("SLOW_SANE_NO_DEVICES") != nullptr; }

}  // namespace

SLOW_SANE_EXPORT int slow_sane_lookups() { return g_lookups.load(); }

SLOW_SANE_EXPORT SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback authorize) {
  static const auto f = bound<decltype(&sane_init)>("sane_init");
  // Without a system library, starting up still succeeds if no devices are wanted, since the empty
  // list needs none.
  if (!f) return noDevices() ? SANE_STATUS_GOOD : SANE_STATUS_INVAL;
  return f(version, authorize);
}

SLOW_SANE_EXPORT void sane_exit() {
  static const auto f = bound<decltype(&sane_exit)>("sane_exit");
  if (f) f();
}

SLOW_SANE_EXPORT SANE_Status sane_get_devices(const SANE_Device*** list, SANE_Bool localOnly) {
  // Counted before the wait, so a lookup still under way is already in the count.
  ++g_lookups;
  if (const char* ms = std::getenv("SLOW_SANE_LOOKUP_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
  if (noDevices()) {
    // Static, because the caller reads the list after the return; a null first entry ends it at
    // once.
    static const SANE_Device* none[] = {nullptr};
    *list = none;
    return SANE_STATUS_GOOD;
  }
  static const auto f = bound<decltype(&sane_get_devices)>("sane_get_devices");
  return f ? f(list, localOnly) : SANE_STATUS_INVAL;
}

// The parameters and arguments come in their own parentheses, so their commas don't split the
// macro's arguments; #fn gives dlsym the name.
#define SLOW_SANE_FORWARD(fn, params, args)          \
  SLOW_SANE_EXPORT SANE_Status fn params {           \
    static const auto f = bound<decltype(&fn)>(#fn); \
    return f ? f args : SANE_STATUS_INVAL;           \
  }

SLOW_SANE_FORWARD(sane_open, (SANE_String_Const name, SANE_Handle* h), (name, h))
SLOW_SANE_FORWARD(sane_control_option, (SANE_Handle h, SANE_Int n, SANE_Action a, void* v, SANE_Int* i),
                  (h, n, a, v, i))
SLOW_SANE_FORWARD(sane_get_parameters, (SANE_Handle h, SANE_Parameters* p), (h, p))
SLOW_SANE_FORWARD(sane_start, (SANE_Handle h), (h))
SLOW_SANE_FORWARD(sane_read, (SANE_Handle h, SANE_Byte* d, SANE_Int n, SANE_Int* got), (h, d, n, got))
SLOW_SANE_FORWARD(sane_set_io_mode, (SANE_Handle h, SANE_Bool b), (h, b))
SLOW_SANE_FORWARD(sane_get_select_fd, (SANE_Handle h, SANE_Int* fd), (h, fd))

SLOW_SANE_EXPORT const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle h, SANE_Int n) {
  static const auto f = bound<decltype(&sane_get_option_descriptor)>("sane_get_option_descriptor");
  return f ? f(h, n) : nullptr;
}

SLOW_SANE_EXPORT void sane_close(SANE_Handle h) {
  static const auto f = bound<decltype(&sane_close)>("sane_close");
  if (f) f(h);
}

SLOW_SANE_EXPORT void sane_cancel(SANE_Handle h) {
  static const auto f = bound<decltype(&sane_cancel)>("sane_cancel");
  if (f) f(h);
}
