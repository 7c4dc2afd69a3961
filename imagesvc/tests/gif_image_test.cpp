// GIF image, judged against ImageMagick's pixels and the PDF LZW decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "gif_image.h"
#include "imagesvc/gs_decode.h"
#include "imagesvc/gs_graphic.h"
#include "tool_helpers.h"

namespace gif_image_test {

using namespace QXGraphicService_NS;
using imagesvc_test::Decoded;
using imagesvc_test::ReadData;

namespace {

// One index a byte looked up in the palette.
std::string AsRgb(const GS_RasterImage* im) {
  std::string out;
  for (int i = 0; i < im->getImageDataSize(); ++i)
    out.append(reinterpret_cast<const char*>(im->getColorMap() + 3 * im->getImageData()[i]), 3);
  return out;
}

}  // namespace

TEST(GifImage, FirstFrameDecodesLikeImageMagick) {
  struct Case { const char* name; int bits; bool interlaced; };
  const Case cases[] = {{"gif_256", 8, false}, {"gif_16_interlaced", 4, true}, {"gif_2", 1, false},
                        {"gif_frames", 6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d(ReadData(std::string(c.name) + ".gif"));
    ASSERT_TRUE(d.graphic->Loaded()) << d.graphic->errMessage();
    GS_RasterImage* im = d.image();
    EXPECT_EQ(im->ClSpace(), GS_CS_INDEXED);
    EXPECT_EQ(im->Ctype(), GS_COMP_LZW);
    EXPECT_EQ(im->Interlace(), c.interlaced);
    EXPECT_EQ(im->BitsPerComponent(), c.bits);
    ASSERT_EQ(im->gl_LoadImageData(false), 0) << im->errMessage();
    EXPECT_EQ(im->getBitsPerComponent(), 8);
    ASSERT_EQ(im->getImageDataSize(), 37 * 23);
    EXPECT_TRUE(AsRgb(im) == ReadData(std::string(c.name) + ".rgb"));
  }
}

TEST(GifImage, TwoColoursPackEightToAByte) {
  Decoded d(ReadData("gif_2.gif"));
  ASSERT_EQ(d.image()->gl_LoadImageData(false), 0);
  const std::string indices(reinterpret_cast<const char*>(d.image()->getImageData()), 37 * 23);
  ASSERT_EQ(d.image()->gl_ConvertImage(), 0);
  EXPECT_EQ(d.image()->getBitsPerComponent(), 1);
  ASSERT_EQ(d.image()->getImageDataSize(), 5 * 23);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) {
      const int bit = (d.image()->getImageData()[y * 5 + x / 8] >> (7 - x % 8)) & 1;
      ASSERT_EQ(bit, indices[y * 37 + x]) << x << "," << y;
    }
}

TEST(GifImage, PassThroughDecodesWithThePdfFilter) {
  Decoded d(ReadData("gif_256.gif"));
  ASSERT_EQ(d.image()->gl_LoadImageData(false), 0);
  const std::string indices(reinterpret_cast<const char*>(d.image()->getImageData()), 37 * 23);
  ASSERT_EQ(d.image()->gl_LoadPassThroughData(), 0) << d.image()->errMessage();
  EXPECT_EQ(d.image()->getCtype(), GS_COMP_LZW);
  char* decoded = nullptr;
  int length = 0;
  const int read = DecodePdfData2(reinterpret_cast<const char*>(d.image()->getImageData()),
                                  d.image()->getImageDataSize(), &decoded, &length, 0);
  EXPECT_GT(read, 0);
  ASSERT_GE(length, 37 * 23);
  EXPECT_TRUE(std::string(decoded, 37 * 23) == indices);
  freeMem(&decoded);
  // A second load starts afresh.
  ASSERT_EQ(d.image()->gl_LoadPassThroughData(), 0);
  EXPECT_EQ(DecodePdfData2(reinterpret_cast<const char*>(d.image()->getImageData()), d.image()->getImageDataSize(),
                           &decoded, &length, 0),
            d.image()->getImageDataSize());
  EXPECT_TRUE(std::string(decoded, 37 * 23) == indices);
  freeMem(&decoded);

  for (const char* refused : {"gif_16_interlaced.gif", "gif_2.gif", "gif_frames.gif"}) {
    Decoded r(ReadData(refused));
    EXPECT_EQ(r.image()->gl_LoadPassThroughData(), GS_ERR_MUST_DECODE) << refused;
  }
}

TEST(GifImage, TransparentIndexGoesToThePng) {
  Decoded d(ReadData("gif_transparent.gif"));
  ASSERT_TRUE(d.graphic->Loaded());
  ASSERT_EQ(d.image()->getTransType_Src(), GS_TRANS_COLOR);
  const uint32_t index = d.image()->getTransColor().low;
  EXPECT_EQ(index, 5u);
  EXPECT_EQ(d.image()->getTransColor().high, index);
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_EQ(d.image()->gl_ImageConvert(out, GIF2PNG, 0), 0) << d.image()->errMessage();
  const std::string png = out.str();
  const size_t trns = png.find("tRNS");
  ASSERT_NE(trns, std::string::npos);
  const uint32_t len = uint8_t(png[trns - 1]);
  ASSERT_EQ(len, index + 1);
  for (uint32_t i = 0; i < len; ++i) EXPECT_EQ(uint8_t(png[trns + 4 + i]), i == index ? 0 : 255);
  const std::string path = imagesvc_test::TempPath("gif_transparent_out.png");
  ASSERT_TRUE(imagesvc_test::WriteFile(path, png.data(), png.size()));
  EXPECT_EQ(imagesvc_test::RunTool("pngcheck -q '" + path + "'").exitCode, 0);
  std::remove(path.c_str());
  // Only the transparent index is transparent.
  ASSERT_EQ(d.image()->gl_LoadImageData(false), 0);
  for (int i = 0; i < d.image()->getImageDataSize(); ++i)
    ASSERT_EQ(d.image()->getAlphaData()[i], d.image()->getImageData()[i] == index ? 0 : 255);
}

TEST(GifImage, HeaderAndDataFailures) {
  struct Case { std::string bytes; int code; const char* message; };
  const Case cases[] = {
      {"GIF87b" + std::string(20, '\0'), GS_ERR_GIF_UNSUPPORTED, "87a or 89a marker not found"},
      {std::string("GIF89a\x01\x00\x01\x00\x00", 11), GS_ERR_EOF, nullptr},
      {std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13), GS_ERR_READ, nullptr},
      {std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00!\xF9\x04", 16), GS_ERR_EOF, nullptr},
  };
  for (const Case& c : cases) {
    std::istringstream s(c.bytes);
    GS_GIFFImage image(s, 72);
    EXPECT_EQ(image.errCode(), c.code);
    if (c.message) {
      EXPECT_STREQ(image.addMessage(), c.message);
    }
  }
  // Invalid codes in the image data are an LZW error.
  std::string file = ReadData("gif_256.gif");
  Decoded ok(file);
  auto* gif = dynamic_cast<GS_GIFFImage*>(ok.image());
  ASSERT_NE(gif, nullptr);
  const size_t data = static_cast<size_t>(gif->imageDataPosition());
  file[data + 2] = char(0xFF);
  file[data + 3] = char(0xFF);
  Decoded bad(file);
  EXPECT_EQ(bad.image()->gl_LoadImageData(false), GS_ERR_LZW);
  // A header that claims far more pixels than the data could hold.
  std::string huge = ReadData("gif_256.gif");
  ASSERT_EQ(uint8_t(huge[data - 1]) & 0x80, 0);  // no local colour table: the width ends 5 bytes before
  huge.replace(data - 5, 4, "\xFF\xFF\xFF\xFF");
  std::istringstream hs(huge);
  GS_GIFFImage big(hs, 72);
  ASSERT_EQ(big.errCode(), 0);
  EXPECT_EQ(big.gl_LoadImageData(false), GS_ERR_GIF_INVALID);
}

}  // namespace gif_image_test
