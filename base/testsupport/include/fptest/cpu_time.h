// The CPU time this process has used, for tests that bound the work of a hostile input. Unlike
// the wall clock it does not grow while the machine runs other work (a loaded CI runner).
#pragma once

#include <time.h>

namespace fptest {

// CPU bounds allow for the address sanitizer's own work in such builds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr double kSanitizerSlowdown = 3.0;
#else
inline constexpr double kSanitizerSlowdown = 1.0;
#endif

inline double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace fptest
