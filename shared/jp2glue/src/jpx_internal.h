// Pieces shared by the JPEG 2000 encoder and decoder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include <openjpeg.h>

namespace jpx {

// Bounds on what a file may make us allocate.
constexpr uint64_t kMaxSamples = uint64_t(1) << 27;       // components x pixels
constexpr size_t kMaxInputBytes = size_t(512) << 20;

// Colour types of the glue's callers.
enum : int32_t { kGray = 1, kRgb = 3, kCmyk = 5, kYcc = 6, kLab = 7, kXyz = 10, kYcck = 11 };

// JP2 enumerated colour spaces (colr box, method 1).
enum : uint32_t { kEnumCmyk = 12, kEnumYcck = 13, kEnumLab = 14, kEnumSrgb = 16, kEnumGray = 17, kEnumSycc = 18 };

// Byte buffer that OpenJPEG reads from or writes to through its stream callbacks.
struct MemoryIO {
  std::vector<uint8_t>* bytes;
  size_t pos = 0;
};
// Null when OpenJPEG cannot make a stream. The stream must be destroyed before `io`.
opj_stream_t* openReader(MemoryIO* io);
opj_stream_t* openWriter(MemoryIO* io);

// Owners of OpenJPEG's handles (std::unique_ptr deleters).
struct CodecDeleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// Quiet message handlers for a codec.
void silence(opj_codec_t* codec);

// A JP2 box: type and the payload's extent within the buffer.
struct Box {
  uint32_t type = 0;
  size_t start = 0;    // the box's first byte
  size_t payload = 0;  // first payload byte
  size_t end = 0;      // one past the last byte
};
// The boxes in [from, to) one after another; false when one runs past `to`.
bool listBoxes(const std::vector<uint8_t>& file, size_t from, size_t to, std::vector<Box>& out);
constexpr uint32_t boxType(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

}  // namespace jpx
