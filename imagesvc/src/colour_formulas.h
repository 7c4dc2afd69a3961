// Per-pixel colour formulas shared by the converter and the image conversions.
#pragma once
#include <algorithm>

namespace QXGraphicService_NS {

// RGB to CMYK with full under-colour removal.
inline void RgbToCmykUcr(int r, int g, int b, unsigned char* out) {
  int c = 255 - r, m = 255 - g, y = 255 - b;
  int k = std::min(c, std::min(m, y));
  if (k == 255) {
    out[0] = out[1] = out[2] = 0;
    out[3] = 255;
    return;
  }
  out[0] = static_cast<unsigned char>((c - k) * 255 / (255 - k));
  out[1] = static_cast<unsigned char>((m - k) * 255 / (255 - k));
  out[2] = static_cast<unsigned char>((y - k) * 255 / (255 - k));
  out[3] = static_cast<unsigned char>(k);
}

// One RGB channel from its CMY ink and black.
inline unsigned char CmykToRgbChannel(int ink, int black) {
  double c = ink / 255.0, k = black / 255.0;
  double v = (1 - std::min(1.0, k + (1 - k) * c)) * 255 + 0.5;
  return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace QXGraphicService_NS
