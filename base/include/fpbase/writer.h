// Little-endian fields appended to a string: the writing side of Reader, for the
// files of answers kept between processes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace fpbase {

class Writer {
public:
  explicit Writer(std::string& out) : out_(out) {}

  void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void flag(bool v) { u8(v ? 1 : 0); }
  void u16le(uint16_t v) { uintN(v, 2); }
  void u32le(uint32_t v) { uintN(v, 4); }
  void u64le(uint64_t v) { uintN(v, 8); }
  void i32le(int32_t v) { u32le(static_cast<uint32_t>(v)); }
  void i64le(int64_t v) { u64le(static_cast<uint64_t>(v)); }
  // The bits of the number, as Reader::f32le reads them back.
  void f32le(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    u32le(bits);
  }
  void bytes(std::string_view b) { out_.append(b); }
  // A 32-bit length, then the bytes (Reader::sized).
  void sized(std::string_view b) {
    u32le(static_cast<uint32_t>(b.size()));
    bytes(b);
  }
  // A 32-bit count of UTF-16 units, then the units (Reader::sized16).
  void sized16(const char16_t* units, size_t n) {
    u32le(static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) u16le(static_cast<uint16_t>(units[i]));
  }

  size_t size() const { return out_.size(); }

private:
  void uintN(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<char>(v >> (8 * i)));
  }
  std::string& out_;
};

}  // namespace fpbase
