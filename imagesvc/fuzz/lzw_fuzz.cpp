// LZW data through the decoding exports, in both code conventions.
#include <cstddef>
#include <cstdint>

#include "imagesvc/gs_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  char* buffer = nullptr;
  int length = 0;
  DecodePdfData2(bytes + 1, static_cast<int>(size - 1), &buffer, &length, data[0] & 1);
  freeMem(&buffer);
  // The first two bytes choose a small GIF image size.
  const int width = 1 + data[0] % 64, height = 1 + data[1] % 64;
  DecodeGifDataBuf(bytes + 2, static_cast<int>(size - 2), width, height, data[0] & 0x80, &buffer, &length);
  freeMem(&buffer);
  return 0;
}
