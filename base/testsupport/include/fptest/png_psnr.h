// PNG files read as RGB, for the tests and benchmarks that hold a renderer's pages against
// another's (compared with fptest/psnr.h). Needs libpng at link time.
#pragma once
#include <png.h>

#include <string>
#include <vector>

#include "fptest/psnr.h"

namespace fptest {

// The file's pixels as 8-bit RGB; empty when it cannot be read.
inline RgbImage ReadPng(const std::string& path) {
  RgbImage img;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return img;
  png.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> buffer(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, buffer.data(), 0, nullptr)) return img;
  img.w = int(png.width), img.h = int(png.height), img.rgb = std::move(buffer);
  return img;
}

}  // namespace fptest
