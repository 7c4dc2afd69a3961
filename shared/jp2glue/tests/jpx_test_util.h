// Helpers of the JPEG 2000 glue tests.
#pragma once
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes readData(const std::string& name) {
  std::ifstream in(std::string(FORMPEN_TEST_DATA) + "/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::istringstream streamOf(const Bytes& b) {
  return std::istringstream(std::string(b.begin(), b.end()), std::ios::binary);
}

// Boxes written by hand: length, type, payload.
inline Bytes box(const char* type, const Bytes& payload) {
  const uint32_t n = static_cast<uint32_t>(payload.size() + 8);
  Bytes out(n);
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint8_t>(n >> (24 - 8 * i));
    out[4 + i] = static_cast<uint8_t>(type[i]);
  }
  std::copy(payload.begin(), payload.end(), out.begin() + 8);
  return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

inline const Bytes kSignature = box("jP  ", {0x0D, 0x0A, 0x87, 0x0A});
