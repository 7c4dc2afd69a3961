// Seams for tests and hosts: the clock the DOS-style calls read, and the letters
// that count as real drives (none on Linux).
#pragma once
#include <cstdint>
#include <functional>

namespace miscfuncs {

struct LocalMoment {
  int year, month, day;  // month 1-12
  int weekday;           // 0 = Sunday
  int hour, minute, second, millisecond;
};

// An empty function restores the system clock.
void setLocalClock(std::function<LocalMoment()> clock);

// Bit n set: letter A + n is a real drive that mounts skip.
void setRealDrives(uint32_t mask);

}  // namespace miscfuncs
