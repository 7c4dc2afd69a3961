// Writer steps shared by the TIFF and JPEG 2000 image classes.
#pragma once
#include <iosfwd>

#include "jpeg_png_output.h"

namespace QXGraphicService_NS {

class GS_ConvertingImage : public GS_CodecImage {
public:
  using GS_CodecImage::GS_CodecImage;

protected:
  // 16-bit samples (host order) to their most significant bytes.
  void samplesTo8Bit();
  // The loaded grey, RGB or palette data as a PNG file; 113 for other data.
  int writeDecodedPng(std::iostream& out);
};

}  // namespace QXGraphicService_NS
