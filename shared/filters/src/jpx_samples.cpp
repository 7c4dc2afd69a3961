// Colour conversion of decoded JPEG 2000 samples.
#include <algorithm>

#include "filter_internal.h"
#include "filters/memblock.h"

namespace filters {
namespace {

uint8_t fromCmyk(uint8_t c, uint8_t k) {
  double v = (1.0 - (c / 255.0 * (1.0 - k / 255.0) + k / 255.0)) * 255.0 + 0.5;
  return static_cast<uint8_t>(std::min(255, static_cast<int>(v)));
}

uint8_t clampByte(double v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255)); }

void fromYcc(uint8_t y, uint8_t cb, uint8_t cr, uint8_t rgb[3]) {
  double r = y + 1.575 * (cr - 128), b = y + 1.8558 * (cb - 128);
  double g = (y - 0.0721 * b - 0.2125 * r) / 0.7154;
  rgb[0] = clampByte(r);
  rgb[1] = clampByte(g);
  rgb[2] = clampByte(b);
}

}  // namespace

int ConvertJpxSamples(const uint8_t* s, size_t n, int32_t colors, int32_t& colorKind, FtCMemBlockTD* out) {
  Output rgb;
  const bool convert = (colorKind == FT_CS_CMYK && colors != 4) || colorKind == FT_CS_YCBCR || colorKind == FT_CS_YCCK;
  if (!convert) {
    if (!rgb.append(s, n)) return FT_ERR_MEMORY;
    return rgb.writeTo(out);
  }
  const size_t group = colorKind == FT_CS_YCBCR ? 3 : 4;
  uint8_t* p = rgb.grow(n / group * 3);
  if (!p && n >= group) return FT_ERR_MEMORY;
  for (size_t i = 0; i + group <= n; i += group, p += 3) {
    if (colorKind == FT_CS_CMYK) {
      p[0] = fromCmyk(s[i], s[i + 3]);
      p[1] = fromCmyk(s[i + 1], s[i + 3]);
      p[2] = fromCmyk(s[i + 2], s[i + 3]);
    } else {
      uint8_t c[3];
      fromYcc(s[i], s[i + 1], s[i + 2], c);
      if (colorKind == FT_CS_YCCK) {
        for (int k = 0; k < 3; ++k) p[k] = fromCmyk(static_cast<uint8_t>(255 - c[k]), s[i + 3]);
      } else {
        std::copy(c, c + 3, p);
      }
    }
  }
  colorKind = FT_CS_RGB;
  return rgb.writeTo(out);
}

}  // namespace filters
