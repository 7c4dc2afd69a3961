// Shared by the codec fuzz entries: image bytes through the graphic (header,
// decoding, pass-through) and out again by one conversion.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "imagesvc/gs_graphic.h"
#include "jpegglue/jpeg_glue.h"

namespace graphic_fuzz {

inline int Run(const uint8_t* data, size_t size, QXGraphicService_NS::IMAGE_CONVERT_TYPE convert) {
  using namespace QXGraphicService_NS;
  static const size_t limit = Jpg_SetMaxDecodedBytes(size_t(64) << 20);
  (void)limit;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  GS_Graphic graphic(in, 72);
  if (!graphic.Loaded() || !graphic.image) return 0;
  GS_RasterImage* image = graphic.image;
  // Half the inputs decoded with room to widen the samples in place, as the drawing library asks.
  image->setWideningRoomOpt(size % 2 == 0);
  image->gl_LoadPassThroughData();
  image->gl_LoadImageData(false);
  image->gl_ConvertImage();
  image->gl_GetColorType();
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  image->gl_setResolution(100, 100, GS_RES_INCH);
  image->gl_ImageConvert(out, convert, 75);
  return 0;
}

}  // namespace graphic_fuzz
