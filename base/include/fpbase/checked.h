// Size arithmetic that reports overflow instead of wrapping.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace fpbase {

template <class T>
[[nodiscard]] bool checkedAdd(T a, T b, T& out) {
  return !__builtin_add_overflow(a, b, &out);
}
template <class T>
[[nodiscard]] bool checkedMul(T a, T b, T& out) {
  return !__builtin_mul_overflow(a, b, &out);
}
template <class T>
[[nodiscard]] bool checkedSub(T a, T b, T& out) {
  return !__builtin_sub_overflow(a, b, &out);
}

// a - b kept to T's range: the extent between two coordinates read from a file.
template <class T>
[[nodiscard]] T saturatedSub(T a, T b) {
  T out;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  return b < 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

// A real as an integer of T, truncated towards zero and kept to T's range (no number: 0):
// a coordinate computed from ones at the ends of the range.
template <class T>
[[nodiscard]] T saturatedTrunc(double v) {
  static_assert(std::is_integral_v<T>);
  if (!(v == v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

// a * b * c, for image and table sizes.
[[nodiscard]] inline bool checkedMul3(size_t a, size_t b, size_t c, size_t& out) {
  size_t t;
  return checkedMul(a, b, t) && checkedMul(t, c, out);
}

// A value read from a file converted to a narrower type only when it fits.
template <class To, class From>
[[nodiscard]] bool fitsIn(From v, To& out) {
  static_assert(std::is_integral_v<To> && std::is_integral_v<From>);
  if constexpr (std::is_signed_v<From> == std::is_signed_v<To>) {
    if (v < std::numeric_limits<To>::min() || v > std::numeric_limits<To>::max()) return false;
  } else if constexpr (std::is_signed_v<From>) {
    if (v < 0 || static_cast<std::make_unsigned_t<From>>(v) > std::numeric_limits<To>::max()) return false;
  } else {
    if (v > static_cast<std::make_unsigned_t<To>>(std::numeric_limits<To>::max())) return false;
  }
  out = static_cast<To>(v);
  return true;
}

}  // namespace fpbase
