#pragma once
// Keeps SANE's test backend in the process for good. SANE unloads its backends at
// sane_exit, while the test backend's reader thread may still own memory; once the
// module is gone the leak checker cannot name its frames, and so cannot tell those
// reports (the backend's own, suppressed in tools/sanitizer/lsan.supp) from ours.
#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <string>

namespace fptest {

inline void KeepSaneTestBackendLoaded() {
  static const bool done = [] {
    // The backends live in "sane/" beside the front library.
    void* front = ::dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!front) return false;
    char origin[PATH_MAX] = {};
    const bool found = ::dlinfo(front, RTLD_DI_ORIGIN, origin) == 0;
    if (found) ::dlopen((std::string(origin) + "/sane/libsane-test.so.1").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ::dlclose(front);
    return found;
  }();
  (void)done;
}

}  // namespace fptest
