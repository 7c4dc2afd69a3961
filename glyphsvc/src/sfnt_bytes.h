// Big-endian fields, table tags and plain-ASCII texts, as the font file readers use them.
#pragma once

#include <cstdint>
#include <cstdio>

#include <unicode/unistr.h>

namespace QXFontService_NS::sfnt_bytes {

constexpr uint32_t tag(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint32_t(uint8_t(t[3]));
}

inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t be24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]); }
inline uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline icu::UnicodeString latin(const char* s) { return icu::UnicodeString(s, -1, icu::UnicodeString::kInvariant); }
// pattern with one %ld.
inline icu::UnicodeString withNumber(const char* pattern, long n) {
  char buf[128];
  std::snprintf(buf, sizeof buf, pattern, n);
  return latin(buf);
}

}  // namespace QXFontService_NS::sfnt_bytes
