// Format detection and the graphic's construction over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "imagesvc/gs_graphic.h"

using namespace QXGraphicService_NS;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GS_GraphicType type = GS_Graphic::ImageTypeChech(data, size);
  std::istringstream s(std::string(reinterpret_cast<const char*>(data), size));
  GS_Graphic g(s, 72);
  // A recognised type is raster; an unrecognised one never has an image.
  if (type == GS_UNKNOWN_TYPE && (g.isRaster() || g.image || g.errCode() != GS_ERR_UNKNOWN_FORMAT))
    __builtin_trap();
  if (g.Loaded() && !g.image) __builtin_trap();
  (void)g.errMessage();
  return 0;
}
