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

// 8-bit palette and grey planes of every row width (whole words or not, so that rows are
// taken as they lie or through padded rows), each pixel its palette colour, opaque, and
// the palette index of each pixel handed out when asked.
TEST(ArgbPixels, EightBitPlanesOfEveryRowWidth) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  for (const bool grey : {false, true}) {
    for (const int w : {1, 3, 4, 8, 37, 64}) {
      SCOPED_TRACE(std::to_string(w) + (grey ? " grey" : " palette"));
      const int h = 5;
      std::string palette, pixels;
      for (int i = 0; i < 256; ++i)
        palette += grey ? std::string{char(i), char(i), char(i), 0} : std::string{char(255 - i), char(i * 7), char(i), 0};
      const int stride = (w + 3) / 4 * 4;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < stride; ++x) pixels += char(x < w ? (x * 31 + y * 17) % 256 : 0);
      const uint32_t off = 14 + 40 + static_cast<uint32_t>(palette.size());
      const std::string bmp = "BM" + u32(off + static_cast<uint32_t>(pixels.size())) + u32(0) + u32(off) + u32(40) +
                              u32(static_cast<uint32_t>(w)) + u32(static_cast<uint32_t>(-h)) + u16(1) + u16(8) + u32(0) +
                              u32(0) + u32(0) + u32(0) + u32(256) + u32(0) + palette + pixels;
      std::istringstream in(bmp);
      GS_Graphic g(in, 96);
      ASSERT_TRUE(g.Loaded() && g.image);
      gl_setDrawingOptions(*g.image);
      ASSERT_EQ(g.image->gl_LoadImageData(true), 0);
      std::vector<uint32_t> out(static_cast<size_t>(w + 2) * h, 0x12345678u);
      std::vector<uint8_t> indices;
      ASSERT_TRUE(gl_toPremultipliedArgb(*g.image, out.data(), static_cast<size_t>(w + 2), &indices));
      EXPECT_EQ(indices.size(), grey && g.image->getClSpace() != GS_CS_INDEXED ? 0u : size_t(w) * h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w + 2; ++x) {
          const uint32_t got = out[size_t(y) * (w + 2) + x];
          if (x >= w) {
            EXPECT_EQ(got, 0x12345678u);  // past the row: untouched
            continue;
          }
          const unsigned i = (x * 31 + y * 17) % 256;
          const uint32_t want = grey ? 0xFF000000u | i << 16 | i << 8 | i : 0xFF000000u | i << 16 | (i * 7 % 256) << 8 | (255 - i);
          ASSERT_EQ(got, want) << x << "," << y;
          if (!indices.empty()) { EXPECT_EQ(indices[size_t(y) * w + x], i); }
        }
    }
  }
}

}  // namespace argb_pixels_test
