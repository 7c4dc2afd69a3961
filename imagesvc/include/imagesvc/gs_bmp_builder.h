// Builds complete BMP files (40-byte information header) in one block of the C
// heap; the caller writes the block and releases it with free().
#pragma once
#include <cstddef>
#include <cstdint>

#include "imagesvc/gs_api.h"

namespace QXGraphicService_NS {

// Plain BMP of decoded data (rows top to bottom, components R, G, B); an alpha
// plane is blended on white. components is 1, 3 or 4. Returns the file size;
// 0 when there is nothing to build, -2 when memory runs out.
GS_API int32_t GS_BuildBmp(const unsigned char* data, int32_t dataSize, const unsigned char* alpha,
                           int bitsPerComponent, int32_t width, int32_t height, int32_t xPelsPerMetre,
                           int32_t yPelsPerMetre, int components, unsigned char** out);

// 32-bit BMP that keeps the alpha plane as the fourth byte of each pixel.
GS_API int32_t GS_BuildBmpWithAlpha(const unsigned char* data, const unsigned char* alpha,
                                    int32_t width, int32_t height, int32_t xPelsPerMetre,
                                    int32_t yPelsPerMetre, int components, unsigned char** out);

// Input of the rotating builder.
struct GS_RotateBmpTD {
  const unsigned char* data = nullptr;      // rows top to bottom, R, G, B samples
  const unsigned char* colorMap = nullptr;  // R, G, B triples
  int32_t colorMapSize = 0;                 // bytes
  int32_t width = 0;                        // of the source
  int32_t height = 0;
  int32_t xPelsPerMetre = 0;
  int32_t yPelsPerMetre = 0;
  int32_t bitsPerPixel = 0;                 // of the source: 1, 4, 8, 16, 24 or 32
  const unsigned char* alpha = nullptr;     // or null
  int32_t angle = 90;                       // clockwise: 90, 180 or 270
  unsigned char** out = nullptr;
};

// BMP of the source turned clockwise by the angle. Returns the file size; 0 when
// there is nothing to build, -2 when memory runs out.
GS_API int32_t GS_BuildRotatedBmp(const GS_RotateBmpTD& in);

}  // namespace QXGraphicService_NS
