// Decoded rasters as drawable pixels: the conversions a drawing caller asks
// for before loading, and the loaded data as premultiplied ARGB rows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imagesvc/gs_api.h"
#include "imagesvc/gs_raster_image.h"

namespace QXGraphicService_NS {

// Alpha kept and every colour space converted to RGB or grey; set before loading.
GS_API void gl_setDrawingOptions(GS_RasterImage& image);

// The loaded data as premultiplied 0xAARRGGBB pixels, rows top down, into out (room for
// Rows() rows of `stride` pixels); alpha from the alpha data, else 0 where the mask data
// masks a pixel out; a palette index outside the palette reads black. indices, when given,
// receive each pixel's palette index of an indexed image. False for a layout not known
// (bits per component other than 1, 2, 4, 8 or 16; spaces other than bilevel, grey,
// indexed and RGB; too little data).
GS_API bool gl_toPremultipliedArgb(const GS_RasterImage& image, uint32_t* out, size_t stride,
                                   std::vector<uint8_t>* indices = nullptr);

}  // namespace QXGraphicService_NS
