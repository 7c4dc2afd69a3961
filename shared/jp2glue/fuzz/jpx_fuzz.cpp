// JPEG 2000 decoding and box reading of arbitrary bytes.
#include <cstdint>
#include <sstream>
#include <string>

#include "jp2glue/jpx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream in(bytes, std::ios::binary);
  int32_t kind = 0, comps = 0;
  Pdf_JpxSniff(&in, &kind);
  Pdf_JpxFileType(&in);
  Pdf_JpxReadImageHeader(&in, &comps);
  uint8_t* block = nullptr;
  int32_t length = 0, colorType = 0;
  if (Pdf_JpxDecode(&in, &block, &length, &colorType) == 0 && length > 0) {
    volatile uint8_t sink = block[length - 1];
    (void)sink;
  }
  Pdf_FreeBlock(&block);
  return 0;
}
