// Image bytes through the graphic: header, decoding, pass-through and output.
#include "graphic_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return graphic_fuzz::Run(data, size, QXGraphicService_NS::JPEG2BMP);
}
