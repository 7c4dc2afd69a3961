// Outside bytes through the image wrapper's load: any input gives an image or none.
// Seeds made with ImageMagick: convert -size 7x5 gradient:red-blue a.png; -size 6x4
// pattern:checkerboard -colors 4 b.gif; -size 5x5 xc:orange c.bmp; -size 8x8 gradient: d.jpg;
// -size 3x3 xc:navy e.tif; a translucent f.png; the first 60 bytes of a.png; a cut BMP header.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "gpwrap/gp_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  QxGdiPlus::QLGpImage image(in);
  if (!image.isImageAvailable()) return 0;
  if (image.getWidth() == 0 || image.getHeight() == 0) __builtin_trap();
  std::vector<unsigned char> palette(static_cast<size_t>(image.getPaletteSize()));
  image.getPalette(reinterpret_cast<QxGdiPlus::QLGpColorPalette*>(palette.data()), image.getPaletteSize());
  return 0;
}
