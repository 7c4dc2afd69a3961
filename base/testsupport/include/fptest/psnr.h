// Test renderings held against each other: 8-bit RGB pixels, binary PPM files read into
// them, and the peak signal-to-noise ratio of two of them.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace fptest {

struct RgbImage {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
};

// A P6 file of 8-bit samples; empty on any other or on a short file.
inline RgbImage ReadPnm(const std::string& path) {
  RgbImage img;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxv = 0;
  in >> magic >> img.w >> img.h >> maxv;
  in.get();
  if (!in || magic != "P6" || maxv != 255 || img.w <= 0 || img.h <= 0) return RgbImage();
  img.rgb.resize(size_t(img.w) * img.h * 3);
  in.read(reinterpret_cast<char*>(img.rgb.data()), std::streamsize(img.rgb.size()));
  if (!in) img.rgb.clear();
  return img;
}

// Over the area both cover: renderers round a page's size each their own way, so one may have
// a column or row more; 99 for identical pixels, 0 when either is empty or they differ by more.
inline double Psnr(const RgbImage& a, const RgbImage& b) {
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

// The same, but each pixel is matched with the nearest in colour among the other image's 3x3
// neighbourhood, both ways, the worse way counting: two aliased rasterisers that round an edge
// falling on a pixel boundary each their own way (GDI samples pixel centres, pdftoppm takes
// the boundary pixel) differ by one pixel along every edge, which this forgives; a shape
// missing, misplaced by more than a pixel or in the wrong colour is not forgiven.
inline double PsnrWithinPixel(const RgbImage& a, const RgbImage& b) {
  if (a.rgb.empty() || b.rgb.empty() || std::abs(a.w - b.w) > 1 || std::abs(a.h - b.h) > 1) return 0;
  const int w = std::min(a.w, b.w), h = std::min(a.h, b.h);
  auto oneWay = [w, h](const RgbImage& p, const RgbImage& q) {
    double se = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned char* c = &p.rgb[(size_t(y) * p.w + x) * 3];
        double best = 1e30;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int yy = y + dy, xx = x + dx;
            if (yy < 0 || yy >= h || xx < 0 || xx >= w) continue;
            const unsigned char* o = &q.rgb[(size_t(yy) * q.w + xx) * 3];
            double d = 0;
            for (int k = 0; k < 3; ++k) d += (double(c[k]) - o[k]) * (double(c[k]) - o[k]);
            best = std::min(best, d);
          }
        se += best;
      }
    return se / (double(w) * h * 3);
  };
  const double mse = std::max(oneWay(a, b), oneWay(b, a));
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace fptest
