// Bytes as a stamp picture (BMP) made into a seal mask, and as a mask
// recoloured, re-weighted and read back in place. The first byte chooses.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "pdfwriter/seal_mask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    std::istringstream in(bytes);
    std::ostringstream out;
    QXColor colour;
    if (DibToMaskPng(in, out, colour, 0.5, data[0] >> 4)) {
      // A mask just made takes a colour and reads it back.
      std::stringstream io(out.str(), std::ios::in | std::ios::out | std::ios::binary);
      if (!SetPngMaskColor(io, QXColor(1, 2, 3))) std::abort();
      QXColor read;
      GetPngMaskColor(io, read);
      if (read.getRGB() != 0x010203u) std::abort();
    }
    return 0;
  }
  std::stringstream io(bytes, std::ios::in | std::ios::out | std::ios::binary);
  SetPngMaskColor(io, QXColor(10, 20, 30));
  SetPngMaskOpacity(io, 0.25);
  QXColor read;
  GetPngMaskColor(io, read);
  // In-place changes never change the size.
  if (io.str().size() != bytes.size()) std::abort();
  return 0;
}
