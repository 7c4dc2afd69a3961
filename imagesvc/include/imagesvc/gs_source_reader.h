// Reads the caller's input stream for the graphic and the image classes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>

#include "imagesvc/gs_api.h"

namespace QXGraphicService_NS {

// Number and byte reads throw GS_Error (3 when data is missing, 5 for a bad
// position); block reads and seeks never throw and leave the stream usable.
class GS_API GS_SourceReader {
public:
  GS_SourceReader() = default;
  GS_SourceReader(const GS_SourceReader&) = delete;
  GS_SourceReader& operator=(const GS_SourceReader&) = delete;

  // Keeps the stream and moves it to offset 0; returns it (null when none).
  std::istream* attach(std::istream* stream);
  void detach() { m_stream = nullptr; }
  std::istream* stream() const { return m_stream; }

  // Reads up to size * count bytes; returns the number of bytes actually read.
  // A failed stream state is cleared.
  size_t read(void* buffer, size_t size, size_t count);
  // Reads exactly n bytes or throws GS_Error 7 (the data ends early).
  void readExact(void* buffer, size_t n);
  // origin 1 current, 2 end, anything else the beginning. Returns 0.
  int seek(int64_t offset, int origin);
  bool atEnd() const;

  // One byte 0..255; at the end -1 when endAllowed, else throws 3.
  int getByte(bool endAllowed);
  uint16_t readU16BE();
  uint16_t readU16LE();
  uint32_t readU32LE();
  uint32_t readU32BE();

  int64_t tell();
  int64_t length();
  // Reads count bytes at position and restores the previous position;
  // returns the number of bytes actually read.
  size_t readAt(void* buffer, size_t count, int64_t position);

private:
  std::istream* m_stream = nullptr;
};

// Grows a byte array made with new[]: a zeroed array of newSize bytes holding the
// first `used` bytes of `old`; `old` is freed in any case. Null when allocation fails.
GS_API unsigned char* GS_GrowArray(unsigned char* old, size_t used, size_t newSize);

}  // namespace QXGraphicService_NS
