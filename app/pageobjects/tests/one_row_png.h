// A PNG whose header promises width x height RGB pixels while its data holds
// rows of them only (one by default): a few hundred bytes that stand for a
// picture of any size.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <string>

namespace pngtest {

inline std::string Chunk(const char* type, const std::string& data) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((data.size() >> shift) & 0xFF);
  const std::string body = std::string(type, 4) + data;
  out += body;
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((crc >> shift) & 0xFF);
  return out;
}

inline std::string Be32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

inline std::string OneRowPng(uint32_t width, uint32_t height, uint32_t rows = 1) {
  std::string raw;
  for (uint32_t y = 0; y < rows; ++y) raw += '\0' + std::string(size_t(width) * 3, '\x80');
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  packed.resize(packedSize);
  // 8 bits, colour type 2 (RGB), no interlace.
  const std::string header = Be32(width) + Be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", packed) + Chunk("IEND", "");
}

}  // namespace pngtest
