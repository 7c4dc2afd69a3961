// Format classes register a factory here; the graphic builds images through it.
// A format without a registered factory is refused as unsupported.
#pragma once
#include <istream>

#include "imagesvc/gs_raster_image.h"
#include "imagesvc/gs_types.h"

namespace QXGraphicService_NS {

// Builds the image object over the stream (header read only); may return null
// when the object could not be created.
using GS_ImageFactory = GS_RasterImage* (*)(std::istream& stream, float dpi);

void GS_RegisterImageFactory(GS_GraphicType type, GS_ImageFactory factory);
GS_ImageFactory GS_FindImageFactory(GS_GraphicType type);

// One static object per format file:
//   static GS_ImageRegistrar registerPng(GS_PNG_TYPE,
//       [](std::istream& s, float dpi) -> GS_RasterImage* { return new GS_PNGImage(s, dpi); });
struct GS_ImageRegistrar {
  GS_ImageRegistrar(GS_GraphicType type, GS_ImageFactory factory) {
    GS_RegisterImageFactory(type, factory);
  }
};

}  // namespace QXGraphicService_NS
