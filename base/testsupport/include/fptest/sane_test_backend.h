#pragma once
// Keeps SANE's test backend in the process for good. SANE unloads its backends at
// sane_exit, while the test backend's reader thread may still own memory; once the
// module is gone the leak checker cannot name its frames, and so cannot tell those
// reports (the backend's own, suppressed in tools/sanitizer/lsan.supp) from ours.
#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <string>

#include "fptest/run_command.h"

namespace fptest {

// Defined beside the program's deferred-only pthread_setcanceltype, which SANE's reader
// threads then use (src/sane_reader_cancel.cpp); calling it links that definition in.
void KeepSaneReadersCancelDeferred();

inline void KeepSaneTestBackendLoaded() {
  KeepSaneReadersCancelDeferred();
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

// Exit status of RunScanimage when every run overran its time.
inline constexpr int kScanimageHung = 124;

// Runs "scanimage ARGUMENTS" through the shell with SANE's configuration folder set
// to `configDir`; ARGUMENTS may redirect its output. The test backend cancels its
// reader thread asynchronously at the end of every pass, and now and then the thread
// dies holding a lock of the C library (the allocator's or the dynamic loader's), so
// that scanimage never exits. Each run is therefore bounded: one that overruns is
// killed and run again, and after `attempts` of them the status is kScanimageHung
// and the text says so.
inline CommandOutput RunScanimage(const std::string& configDir, const std::string& arguments, int seconds = 20,
                                  int attempts = 3) {
  std::string quoted = "'";
  for (char c : configDir) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const std::string command = "SANE_CONFIG_DIR=" + quoted + " timeout -k 2 " + std::to_string(seconds) +
                              " scanimage " + arguments;
  CommandOutput result;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    result = RunCommand(command);
    // timeout answers 124 after its signal, 137 when it had to kill.
    if (result.status != 124 && result.status != 137 && result.status != -1) return result;
  }
  result.status = kScanimageHung;
  result.text += "\nscanimage did not finish within " + std::to_string(seconds) + " s in " +
                 std::to_string(attempts) + " runs: " + command + "\n";
  return result;
}

}  // namespace fptest
