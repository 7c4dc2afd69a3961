// Runs the box detection's passes step over whole: white pixels and empty labels.
#pragma once
#include <cstdint>
#include <cstring>

namespace boxdetect {

// Whether the 16 pixels from p are all white (255).
inline bool White16(const uint8_t* p) {
  uint64_t a, b;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, p + 8, 8);
  return (a & b) == ~uint64_t(0);
}

// Whether the 4 labels from p are all 0 (no component).
inline bool Empty4(const int32_t* p) {
  uint64_t a, b;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, p + 2, 8);
  return (a | b) == 0;
}

}  // namespace boxdetect
