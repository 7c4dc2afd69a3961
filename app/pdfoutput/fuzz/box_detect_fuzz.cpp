// Both box detections over an image the bytes describe:
//   byte 0   flags: 1 grey, 2 a sub-rectangle, 4 a colour mode the detection
//            refuses, 8 16-bit samples claimed, 16 a stop request midway
//   1-4      width and height (1 + 16-bit value % 700 each)
//   5-8      the sub-rectangle's corners (of 256ths of the image)
//   9...     drawings of 6 bytes: kind, x, y, size, size, thickness (rules,
//            frames, grids, blocks, specks); what is left, pairs of click
//            points (of 256ths).
// Boxes must lie in the image (or the sub-rectangle), also once their edges
// are aligned, never more than the result holds; a refused image must say so
// and give none.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pdfoutput/box_detect.h"

namespace {

using namespace boxdetect;

struct Canvas {
  int w, h, samples;
  std::vector<uint8_t> pixels;
  void Fill(int x0, int y0, int x1, int y1, uint8_t level) {
    x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(w, x1), y1 = std::min(h, y1);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        for (int k = 0; k < samples; ++k) pixels[(size_t(y) * w + x) * samples + k] = level;
  }
};

void Draw(Canvas& c, const uint8_t* op) {
  const int x = op[1] * c.w / 256, y = op[2] * c.h / 256;
  const int a = op[3] * c.w / 128, b = op[4] * c.h / 128, t = 1 + op[5] % 4;
  const uint8_t level = uint8_t(op[5] & 0xf0);
  switch (op[0] % 6) {
    case 0:  // a horizontal rule
      c.Fill(x, y, x + a, y + t, level);
      break;
    case 1:  // a vertical rule
      c.Fill(x, y, x + t, y + b, level);
      break;
    case 2:  // a frame
      c.Fill(x, y, x + a, y + t, level);
      c.Fill(x, y + b - t, x + a, y + b, level);
      c.Fill(x, y, x + t, y + b, level);
      c.Fill(x + a - t, y, x + a, y + b, level);
      break;
    case 3: {  // a grid of op[5] / 16 + 2 rules each way
      const int n = op[5] / 16 + 2;
      for (int k = 0; k < n; ++k) {
        c.Fill(x, y + k * b / (n - 1), x + a + t, y + k * b / (n - 1) + t, 0);
        c.Fill(x + k * a / (n - 1), y, x + k * a / (n - 1) + t, y + b + t, 0);
      }
      break;
    }
    case 4:  // a block
      c.Fill(x, y, x + a / 4 + 1, y + b / 4 + 1, level);
      break;
    default: {  // specks
      uint32_t seed = uint32_t(op[1]) << 16 | uint32_t(op[2]) << 8 | op[3];
      for (int k = 0; k < op[4] * 4; ++k) {
        seed = seed * 1103515245u + 12345u;
        const int sx = int((seed >> 8) % uint32_t(c.w)), sy = int((seed >> 4) % uint32_t(c.h));
        c.Fill(sx, sy, sx + 1, sy + 1, 0);
      }
    }
  }
}

bool Inside(const BoxRect& b, const BoxRect& area) {
  return b.left >= area.left && b.top >= area.top && b.right <= area.right && b.bottom <= area.bottom;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  const uint8_t flags = data[0];
  const int w = 1 + (data[1] | data[2] << 8) % 700, h = 1 + (data[3] | data[4] << 8) % 700;
  const bool grey = flags & 1;
  BoxImageInfo info;
  info.width = w;
  info.height = h;
  info.colorMode = flags & 4 ? 1 : grey ? 2 : 3;
  info.samplesPerPixel = grey ? 1 : 3;
  info.bitsPerSample = flags & 8 ? 16 : 8;
  Canvas canvas{w, h, grey ? 1 : 3, std::vector<uint8_t>(size_t(w) * h * 3, 255)};
  size_t at = 9;
  for (int ops = 0; at + 6 <= size && ops < 64; at += 6, ++ops) {
    if (data[at] == 0xff) {  // the clicks start
      ++at;
      break;
    }
    Draw(canvas, data + at);
  }
  BoxRect area{0, 0, w, h};
  const BoxRect* sub = nullptr;
  BoxRect subRect{};
  if (flags & 2) {
    subRect = BoxRect{data[5] * w / 256, data[6] * h / 256, w - data[7] * w / 256, h - data[8] * h / 256};
    sub = &subRect;
    area = subRect;
  }
  int calls = 0;
  const BoxProgress stop{[&](const char*, int) { return (flags & 16) && ++calls == 3; }, 0, 100};
  const bool refused = (flags & 12) != 0;

  DetectBoxes region;
  if (region.SelectParameters(0) != 0) std::abort();
  const int rc = region.Detect(info, sub, canvas.pixels.data(), stop);
  if (refused && (rc == 0 || region.Valid())) std::abort();
  if (rc != 0 && (region.Valid() || !region.Boxes().empty())) std::abort();
  if (region.Boxes().size() > size_t(DetectBoxes::kMaxBoxes)) std::abort();
  for (const BoxRect& b : region.Boxes())
    if (!Inside(b, area)) std::abort();
  // Aligned as the raster analyser aligns them: as many, still inside.
  std::vector<BoxRect> aligned = region.Boxes();
  AlignBoxEdges(aligned);
  if (aligned.size() != region.Boxes().size()) std::abort();
  for (const BoxRect& b : aligned)
    if (!Inside(b, area)) std::abort();

  DetectPt2Boxes point;
  if (point.SelectParameters(0) != 0) std::abort();
  const int prc = point.Prepare(info, sub, canvas.pixels.data(), stop);
  if (refused && prc == 0) std::abort();
  if (prc != 0) return 0;
  for (int clicks = 0; at + 2 <= size && clicks < 16; at += 2, ++clicks) {
    // Some clicks fall outside the image on purpose.
    const int x = data[at] * (w + 20) / 256 - 10, y = data[at + 1] * (h + 20) / 256 - 10;
    if (const BoxRect* b = point.FindBox(x, y, BoxProgress{}))
      if (!Inside(*b, BoxRect{0, 0, w, h}) || b->left > b->right || b->top > b->bottom) std::abort();
  }
  return 0;
}
