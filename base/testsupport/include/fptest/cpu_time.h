// The CPU time this process has used, for tests that bound the work of a hostile input. Unlike
// the wall clock it does not grow while the machine runs other work (a loaded CI runner).
#pragma once

#include <time.h>

namespace fptest {

// Whether this is an address sanitizer build: GCC says so by a macro, clang (before 16) only by
// a feature test.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
inline constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
inline constexpr bool kAddressSanitizer = false;
#endif
// CPU bounds allow for the address sanitizer's own work in such builds.
inline constexpr double kSanitizerSlowdown = kAddressSanitizer ? 3.0 : 1.0;

inline double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace fptest
