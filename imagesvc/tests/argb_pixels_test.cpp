// Decoded rasters as premultiplied ARGB against the reference samples kept
// beside the test images (RGB rows and, where the image has one, its alpha).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "imagesvc/gs_argb.h"
#include "imagesvc/gs_graphic.h"
#include "tool_helpers.h"

namespace argb_pixels_test {

using namespace QXGraphicService_NS;
using imagesvc_test::ReadData;

TEST(ArgbPixels, DecodedImagesEqualTheirReferences) {
  const char* const images[] = {
      "bmp_16_555.bmp", "bmp_16_565.bmp", "bmp_1_colour.bmp", "bmp_1_grey.bmp",    "bmp_24.bmp",
      "bmp_24_topdown.bmp", "bmp_32_alpha.bmp", "bmp_32_bitfields.bmp", "bmp_4.bmp", "bmp_8.bmp",
      "bmp_os2_1.bmp", "bmp_os2_8.bmp", "bmp_rle4.bmp", "bmp_rle8.bmp", "gif_16_interlaced.gif", "gif_2.gif",
      "gif_256.gif", "png_ga8.png", "png_grey1.png", "png_grey16.png", "png_grey2.png", "png_grey4.png",
      "png_grey8.png", "png_pal1.png", "png_pal8.png", "png_pal_interlaced.png", "png_rgb16.png", "png_rgb8.png",
      "png_rgba16.png", "png_rgba8.png", "png_trns_grey.png", "png_trns_rgb.png", "png_trns_table.png",
      "tiff_pal_lzw.tif", "tiff_rgb8_lzw.tif", "tiff_rgb8_none.tif", "tiff_rgb8_packbits.tif"};
  for (const char* name : images) {
    SCOPED_TRACE(name);
    const std::string stem = std::string(name).substr(0, std::string(name).rfind('.'));
    std::istringstream in(ReadData(name));
    GS_Graphic g(in, 96);
    ASSERT_TRUE(g.Loaded() && g.image);
    gl_setDrawingOptions(*g.image);
    ASSERT_EQ(g.image->gl_LoadImageData(true), 0);
    const int w = g.image->Columns(), h = g.image->Rows();
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    ASSERT_TRUE(gl_toPremultipliedArgb(*g.image, pixels.data(), static_cast<size_t>(w)));
    const std::string rgb = ReadData(stem + ".rgb");
    std::string alpha;
    {
      std::ifstream a(std::string(FORMPEN_SOURCE_DIR) + "/imagesvc/tests/data/" + stem + ".alpha", std::ios::binary);
      if (a) alpha.assign(std::istreambuf_iterator<char>(a), {});
    }
    ASSERT_EQ(rgb.size(), pixels.size() * 3);
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const unsigned a = alpha.size() == pixels.size() ? static_cast<unsigned char>(alpha[i]) : 255;
      EXPECT_NEAR(static_cast<int>(pixels[i] >> 24), static_cast<int>(a), 1);
      for (int c = 0; c < 3; ++c) {
        const unsigned want = (static_cast<unsigned char>(rgb[3 * i + c]) * a + 127) / 255;
        const int got = static_cast<int>((pixels[i] >> (16 - 8 * c)) & 0xFF);
        worst = std::max(worst, std::abs(got - static_cast<int>(want)));
      }
    }
    EXPECT_LE(worst, 1);
  }
  // A layout the drawing does not know (nothing loaded) is refused.
  std::istringstream in(ReadData("png_rgb8.png"));
  GS_Graphic g(in, 96);
  ASSERT_TRUE(g.Loaded() && g.image);
  std::vector<uint32_t> pixels(static_cast<size_t>(g.image->Columns()) * g.image->Rows());
  EXPECT_FALSE(gl_toPremultipliedArgb(*g.image, pixels.data(), static_cast<size_t>(g.image->Columns())));
}

}  // namespace argb_pixels_test
