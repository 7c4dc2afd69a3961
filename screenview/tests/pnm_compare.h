// The old names of fptest/psnr.h, kept until the raster graphics test moves over.
#pragma once
#include <string>

#include "fptest/psnr.h"

namespace screenview_test {

using Image = fptest::RgbImage;
inline Image readPnm(const std::string& path) { return fptest::ReadPnm(path); }
inline double psnr(const Image& a, const Image& b) { return fptest::Psnr(a, b); }

}  // namespace screenview_test
