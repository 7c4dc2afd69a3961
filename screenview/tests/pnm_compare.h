// Pixel comparison of test renderings: binary PPM files read into RGB rows,
// and the peak signal-to-noise ratio of two of them.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace screenview_test {

struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
};

// A P6 file of 8-bit samples; empty rows on any other.
inline Image readPnm(const std::string& path) {
  Image img;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxv = 0;
  in >> magic >> img.w >> img.h >> maxv;
  in.get();
  if (magic != "P6" || maxv != 255 || img.w <= 0 || img.h <= 0) return Image();
  img.rgb.resize(static_cast<size_t>(img.w) * img.h * 3);
  in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
  if (!in) img.rgb.clear();
  return img;
}

// Over the area both cover; 99 for equal images, 0 when the sizes differ by more than a pixel.
inline double psnr(const Image& a, const Image& b) {
  if (a.rgb.empty() || b.rgb.empty() || std::abs(a.w - b.w) > 1 || std::abs(a.h - b.h) > 1) return 0;
  const int w = std::min(a.w, b.w), h = std::min(a.h, b.h);
  double se = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) {
      const double d = double(a.rgb[(size_t(y) * a.w) * 3 + x]) - b.rgb[(size_t(y) * b.w) * 3 + x];
      se += d * d;
    }
  const double mse = se / (double(w) * h * 3);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace screenview_test
