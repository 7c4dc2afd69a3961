// Bounded reading of untrusted bytes: every read is checked against the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace fpbase {

class Reader {
public:
  Reader() = default;
  Reader(const void* data, size_t size)
      : p_(static_cast<const uint8_t*>(data)), size_(size) {}

  size_t size() const { return size_; }
  size_t pos() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  bool has(size_t n) const { return n <= size_ - pos_; }
  bool atEnd() const { return pos_ == size_; }
  const uint8_t* data() const { return p_; }
  const uint8_t* cursor() const { return p_ + pos_; }

  bool seek(size_t to) {
    if (to > size_) return false;
    pos_ = to;
    return true;
  }
  bool skip(size_t n) {
    if (!has(n)) return false;
    pos_ += n;
    return true;
  }

  bool u8(uint8_t& v) {
    if (!has(1)) return false;
    v = p_[pos_++];
    return true;
  }
  bool i8(int8_t& v) {
    uint8_t u;
    if (!u8(u)) return false;
    v = static_cast<int8_t>(u);
    return true;
  }
  bool u16be(uint16_t& v) { return uintN(v, 2, true); }
  bool u16le(uint16_t& v) { return uintN(v, 2, false); }
  bool u24be(uint32_t& v) { return uintN(v, 3, true); }
  bool u32be(uint32_t& v) { return uintN(v, 4, true); }
  bool u32le(uint32_t& v) { return uintN(v, 4, false); }
  bool u64be(uint64_t& v) { return uintN(v, 8, true); }
  bool u64le(uint64_t& v) { return uintN(v, 8, false); }
  bool i16be(int16_t& v) { return signedN(v, 2, true); }
  bool i16le(int16_t& v) { return signedN(v, 2, false); }
  bool i32be(int32_t& v) { return signedN(v, 4, true); }
  bool i32le(int32_t& v) { return signedN(v, 4, false); }

  bool bytes(void* out, size_t n) {
    if (!has(n)) return false;
    if (n) std::memcpy(out, p_ + pos_, n);
    pos_ += n;
    return true;
  }
  bool bytes(std::string& out, size_t n) {
    if (!has(n)) return false;
    out.assign(reinterpret_cast<const char*>(p_ + pos_), n);
    pos_ += n;
    return true;
  }
  bool flag(bool& v) {
    uint8_t u = 0;
    if (!has(1) || p_[pos_] > 1) return false;
    u8(u);
    v = u == 1;
    return true;
  }
  bool f32le(float& v) {
    uint32_t bits = 0;
    if (!u32le(bits)) return false;
    std::memcpy(&v, &bits, sizeof v);
    return true;
  }
  // A 32-bit length, then that many bytes (Writer::sized).
  bool sized(std::string& out) {
    uint32_t n = 0;
    const size_t at = pos_;
    if (u32le(n) && bytes(out, n)) return true;
    pos_ = at;
    return false;
  }
  // A 32-bit count of UTF-16 units, then the units (Writer::sized16).
  bool sized16(std::u16string& out) {
    uint32_t n = 0;
    if (!has(4)) return false;
    uintN(n, 4, false);
    if (n > remaining() / 2) {
      pos_ -= 4;
      return false;
    }
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t u = 0;
      u16le(u);
      out[i] = static_cast<char16_t>(u);
    }
    return true;
  }
  // A count of items of at least minSize bytes each that the rest can hold.
  bool count32le(uint32_t& n, size_t minSize) { return u32le(n) && n <= remaining() / minSize; }

  // A sub-reader over the next n bytes; this reader moves past them.
  bool sub(Reader& out, size_t n) {
    if (!has(n)) return false;
    out = Reader(p_ + pos_, n);
    pos_ += n;
    return true;
  }

private:
  template <class T>
  bool uintN(T& v, size_t n, bool bigEndian) {
    if (!has(n)) return false;
    uint64_t r = 0;
    for (size_t i = 0; i < n; ++i) {
      uint64_t b = p_[pos_ + (bigEndian ? i : n - 1 - i)];
      r = (r << 8) | b;
    }
    pos_ += n;
    v = static_cast<T>(r);
    return true;
  }
  template <class T>
  bool signedN(T& v, size_t n, bool bigEndian) {
    uint64_t u;
    if (!uintN(u, n, bigEndian)) return false;
    using U = std::make_unsigned_t<T>;
    v = static_cast<T>(static_cast<U>(u));
    return true;
  }

  const uint8_t* p_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
};

}  // namespace fpbase
