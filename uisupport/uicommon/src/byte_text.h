// Little-endian fields and UTF-8 text, as the file readers of this library use them.
#pragma once

#include <cstdint>
#include <string>

#include <unicode/unistr.h>

namespace QXMFCCommon::bytes {

inline std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

inline uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
inline uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace QXMFCCommon::bytes
