// JPEG image and codec glue, judged against djpeg and ImageMagick output.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imagesvc/gs_decode.h"
#include "imagesvc/gs_graphic.h"
#include "jpegglue/jpeg_glue.h"
#include "jpeg_image.h"
#include "tool_helpers.h"

namespace jpeg_image_test {

using namespace QXGraphicService_NS;
using imagesvc_test::Decoded;
using imagesvc_test::ReadData;

namespace {

// Pixels of a binary PNM (P5 or P6) as written by djpeg.
std::string PnmPixels(const std::string& pnm) {
  std::istringstream s(pnm);
  std::string magic;
  int w, h, max;
  s >> magic >> w >> h >> max;
  s.get();
  return pnm.substr(static_cast<size_t>(s.tellg()));
}

std::string Data(const GS_RasterImage* image) {
  return std::string(reinterpret_cast<const char*>(image->getImageData()), image->getImageDataSize());
}

struct PixelCase {
  const char* file;
  const char* expected;
  GS_ColorSpace imageCs;
  GS_ColorSpace dataCs;
};

const PixelCase kPixels[] = {
    {"jpeg_rgb.jpg", "jpeg_rgb.pnm", GS_CS_YCBCR, GS_CS_RGB},
    {"jpeg_grey.jpg", "jpeg_grey.pnm", GS_CS_GRAY, GS_CS_GRAY},
    {"jpeg_rgbcs.jpg", "jpeg_rgbcs.pnm", GS_CS_RGB, GS_CS_RGB},
    {"jpeg_progressive.jpg", "jpeg_progressive.pnm", GS_CS_YCBCR, GS_CS_RGB},
    // Four-component data are stored inverted; loading gives ordinary CMYK.
    {"jpeg_ycck.jpg", "jpeg_ycck.cmyk", GS_CS_YCCK, GS_CS_CMYK},
    {"jpeg_cmyk_adobe.jpg", "jpeg_cmyk_adobe.cmyk", GS_CS_CMYK, GS_CS_CMYK},
    {"jpeg_cmyk_plain.jpg", "jpeg_cmyk_plain.cmyk", GS_CS_CMYK, GS_CS_CMYK},
};

}  // namespace

TEST(JpegImage, DecodesLikeDjpegAndImageMagick) {
  for (const PixelCase& c : kPixels) {
    SCOPED_TRACE(c.file);
    Decoded d(ReadData(c.file));
    ASSERT_TRUE(d.graphic->Loaded()) << d.graphic->errMessage();
    GS_RasterImage* image = d.image();
    EXPECT_EQ(image->Gtype(), GS_JPEG_TYPE);
    EXPECT_EQ(image->Columns(), 37);
    EXPECT_EQ(image->Rows(), 23);
    EXPECT_EQ(image->ClSpace(), c.imageCs);
    EXPECT_EQ(image->Ctype(), GS_COMP_JPEG);
    ASSERT_EQ(image->gl_ConvertImage(), 0) << image->errMessage();
    EXPECT_EQ(image->getClSpace(), c.dataCs);
    std::string expected = ReadData(c.expected);
    if (std::strstr(c.expected, ".pnm")) expected = PnmPixels(expected);
    EXPECT_TRUE(Data(image) == expected);

    // Asked to convert the file's colour space to what libjpeg already gave, a load changes
    // nothing, however often it is repeated; pass-through afterwards names the file's space.
    Decoded again(ReadData(c.file));
    GS_RasterImage* im = again.image();
    im->setCSConvOpt(GS_CS_YCBCR, GS_CS_RGB);
    im->setCSConvOpt(GS_CS_YCCK, GS_CS_CMYK);
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(im->gl_LoadImageData(true), 0) << im->errMessage();
      EXPECT_EQ(im->getClSpace(), c.dataCs);
      EXPECT_TRUE(Data(im) == expected) << "load " << round;
    }
    ASSERT_EQ(image->gl_LoadPassThroughData(), 0);
    EXPECT_EQ(image->getClSpace(), c.imageCs);
    EXPECT_EQ(image->ZeroIsWhite(), c.imageCs == GS_CS_YCCK || c.imageCs == GS_CS_CMYK);
  }
}

TEST(JpegImage, PassThroughKeepsTheStoredBytes) {
  const std::string file = ReadData("jpeg_rgb.jpg");
  Decoded d(file);
  ASSERT_TRUE(d.graphic->Loaded());
  ASSERT_EQ(d.image()->gl_LoadPassThroughData(), 0);
  EXPECT_TRUE(Data(d.image()) == file);
  EXPECT_EQ(d.image()->getCtype(), GS_COMP_JPEG);

  // A JPEG target without resolution or down-sampling is a byte copy.
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_EQ(d.image()->gl_ImageConvert(out, JPEG2JPEG, 80), 0);
  EXPECT_TRUE(out.str() == file);

  // Conversion to another colour space refuses pass-through.
  Decoded c(file);
  c.image()->setCSConvOpt(GS_CS_YCBCR, GS_CS_GRAY);
  EXPECT_EQ(c.image()->gl_LoadPassThroughData(), GS_ERR_MUST_DECODE);
  Decoded r(file);
  r.image()->setNoPassThroughOpt(8);
  EXPECT_EQ(r.image()->gl_LoadPassThroughData(), GS_ERR_MUST_DECODE);
}

TEST(JpegImage, BytesBeforeTheStartOfImage) {
  const std::string file = ReadData("jpeg_grey.jpg");
  std::istringstream s(std::string(128, 'x') + file);
  GS_JPEGImage image(s, 72);
  ASSERT_EQ(image.errCode(), 0) << image.errMessage();
  EXPECT_EQ(image.startOfImage(), 128);
  ASSERT_EQ(image.gl_LoadPassThroughData(), 0);
  EXPECT_TRUE(Data(&image) == file);
  ASSERT_EQ(image.gl_ConvertImage(), 0);
  EXPECT_TRUE(Data(&image) == PnmPixels(ReadData("jpeg_grey.pnm")));
}

namespace {
// The offset of the first frame header of a JPEG.
size_t FrameOffset(const std::string& j) {
  for (size_t i = 2; i + 1 < j.size(); ++i)
    if (static_cast<unsigned char>(j[i]) == 0xFF && (static_cast<unsigned char>(j[i + 1]) & 0xF0) == 0xC0 &&
        j[i + 1] != char(0xC4))
      return i;
  return 0;
}
}  // namespace

// Room for a fourth sample is made for three-sample pixels only: a grey image whose byte count
// happens to divide by three is held at its size.
TEST(JpegImage, WideningRoomOnlyForThreeSamplePixels) {
  std::vector<unsigned char> grey(48 * 16);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<unsigned char>(i * 7);
  std::stringstream made(std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_EQ(Jpg_EncodeImage(grey.data(), 48, 16, 1, 1, 95, &made, 0, 0, 0, 0), 0);
  struct Case {
    std::string file;
    bool roomed;
  };
  for (const Case& c : {Case{made.str(), false}, Case{ReadData("jpeg_rgb.jpg"), true}}) {
    std::istringstream s(c.file);
    GS_JPEGImage image(s, 72);
    ASSERT_EQ(image.errCode(), 0) << image.errMessage();
    image.setWideningRoomOpt(true);
    ASSERT_EQ(image.gl_LoadImageData(false), 0);
    const std::vector<unsigned char> data = image.gl_takeImageData();
    ASSERT_FALSE(data.empty());
    ASSERT_EQ(data.size() % 3, 0u);
    EXPECT_EQ(data.capacity() >= data.size() / 3 * 4, c.roomed) << data.size() << " " << data.capacity();
  }
}

TEST(JpegImage, HeaderFailures) {
  const std::string file = ReadData("jpeg_rgb.jpg");
  const size_t sof = FrameOffset(file);
  ASSERT_GT(sof, 0u);
  {
    std::string lossless = file;
    lossless[sof + 1] = char(0xC3);
    std::istringstream s(lossless);
    GS_JPEGImage image(s, 72);
    EXPECT_EQ(image.errCode(), GS_ERR_JPEG_UNSUPPORTED);
    EXPECT_EQ(image.errMessage(), "Unsupported JPEG format (unsupported SOF)");
  }
  {
    std::string twelve = file;
    twelve[sof + 4] = 12;
    std::istringstream s(twelve);
    GS_JPEGImage image(s, 72);
    EXPECT_EQ(image.errCode(), GS_ERR_JPEG_UNSUPPORTED);
    EXPECT_STREQ(image.addMessage(), "unsupported bits per component 12");
  }
  {
    std::istringstream s(file.substr(0, sof - 10));
    GS_JPEGImage image(s, 72);
    EXPECT_EQ(image.errCode(), GS_ERR_EOF);
  }
  {
    // Truncated pixel data decode with the rest made up.
    const size_t scan = file.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    std::istringstream s(file.substr(0, scan + (file.size() - scan) / 2));
    GS_JPEGImage image(s, 72);
    ASSERT_EQ(image.errCode(), 0);
    EXPECT_EQ(image.gl_ConvertImage(), 0);
    EXPECT_EQ(image.getImageDataSize(), 37 * 23 * 3);
  }
}

TEST(JpegImage, JfifResolution) {
  std::string file = ReadData("jpeg_rgb.jpg");
  ASSERT_EQ(file.substr(6, 5), std::string("JFIF\0", 5));
  struct Case { int units; int density; float dpi; };
  const Case cases[] = {{0, 300, 96}, {1, 300, 300}, {2, 118, 299.72f}};
  for (const Case& c : cases) {
    file[13] = static_cast<char>(c.units);
    file[14] = static_cast<char>(c.density >> 8);
    file[15] = static_cast<char>(c.density & 0xFF);
    std::istringstream s(file);
    GS_JPEGImage image(s, 96);
    EXPECT_NEAR(image.Hdpi(), c.dpi, 0.01);
    EXPECT_NEAR(image.Wdpi(), c.dpi, 0.01);
  }
}

TEST(JpegGlue, QualityEstimate) {
  const int q0[] = {80, 32, 16, 8, 2, 1, 255, 0};
  const int quality[] = {10, 25, 52, 77, 95, 98, 3, 100};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Jpg_QualityFromQuant(q0[i]), quality[i]) << q0[i];
  Decoded d(ReadData("jpeg_rgb.jpg"));
  // Quality 85 scales the DC entry 16 to 5, which the estimate reads as 86.
  EXPECT_EQ(d.image()->gl_GetQuality(), 86);
}

TEST(JpegGlue, EncodeDecodeRoundTripAndFailures) {
  std::vector<unsigned char> grey(64 * 16);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<unsigned char>(i * 7);
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_EQ(Jpg_EncodeImage(grey.data(), 64, 16, 1, 1, 95, &out, 150, 150, 1, 0), 0);
  out.seekg(0);
  char* decoded = nullptr;
  int size = 0, cs = 0, quality = 0;
  ASSERT_EQ(Jpg_DecodeStream(&out, &cs, &decoded, &size, &quality), 0);
  EXPECT_EQ(cs, 1);
  EXPECT_EQ(size, 64 * 16);
  EXPECT_EQ(quality, 95);
  freeMem(&decoded);
  EXPECT_EQ(decoded, nullptr);

  EXPECT_EQ(Jpg_EncodeImage(nullptr, 64, 16, 1, 1, 95, &out, 0, 0, 0, 0), 1);
  EXPECT_EQ(Jpg_EncodeImage(grey.data(), 0, 16, 1, 1, 95, &out, 0, 0, 0, 0), 1);
  // A colour space that does not match the components is libjpeg's error, not an exit.
  EXPECT_EQ(Jpg_EncodeImage(grey.data(), 16, 16, 1, 2, 95, &out, 0, 0, 0, 0), 1);

  std::istringstream empty("");
  EXPECT_EQ(Jpg_DecodeStream(&empty, &cs, &decoded, &size, &quality), 1);
  std::istringstream junk(std::string(100, '\x55'));
  EXPECT_EQ(Jpg_DecodeStream(&junk, &cs, &decoded, &size, &quality), 1);
  std::istringstream junk2(std::string(100, '\x55'));
  int fileCs = -1, outCs = -1;
  EXPECT_EQ(Jpg_GetColorSpaces(&junk2, &fileCs, &outCs), 1);
  EXPECT_EQ(fileCs, 0);
  EXPECT_EQ(outCs, 0);
}

namespace {
// The JPEG with an ICC profile split over APP2 chunks (numbered `seqs`) after SOI.
std::string WithIcc(const std::string& jpeg, const std::string& profile, const std::vector<int>& seqs, int count) {
  std::string out = jpeg.substr(0, 2);
  const size_t part = (profile.size() + count - 1) / count;
  for (int seq : seqs) {
    const std::string piece = profile.substr((seq - 1) * part, part);
    const size_t len = 2 + 14 + piece.size();
    out += std::string("\xFF\xE2", 2);
    out += static_cast<char>(len >> 8);
    out += static_cast<char>(len & 0xFF);
    out += std::string("ICC_PROFILE\0", 12);
    out += static_cast<char>(seq);
    out += static_cast<char>(count);
    out += piece;
  }
  return out + jpeg.substr(2);
}
}  // namespace

TEST(JpegImage, IccProfileFromChunks) {
  const std::string file = ReadData("jpeg_rgb.jpg");
  std::string profile(3000, '\0');
  for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<char>(i * 31);
  {
    Decoded d(WithIcc(file, profile, {2, 1, 3}, 3));
    ASSERT_TRUE(d.graphic->Loaded());
    CPBlockTD block;
    EXPECT_EQ(d.image()->gl_GetColorProfileData(block), 0);
    ASSERT_EQ(block.size, 3000);
    EXPECT_EQ(std::memcmp(block.data, profile.data(), 3000), 0);
    d.image()->gl_ReleaseColorProfileData(block);
  }
  {
    Decoded d(WithIcc(file, profile, {1, 3}, 3));
    CPBlockTD block;
    EXPECT_EQ(d.image()->gl_GetColorProfileData(block), 0);
    EXPECT_EQ(block.size, 0);
  }
}

TEST(JpegImage, WritesJpegBmpAndRefusesOtherTargets) {
  Decoded d(ReadData("jpeg_cmyk_adobe.jpg"));
  GS_RasterImage* image = d.image();
  image->gl_setResolution(200, 200, GS_RES_INCH);
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_EQ(image->gl_ImageConvert(out, JPEG2JPEG, 90), 0) << image->errMessage();
  // The written CMYK file carries JFIF and the Adobe marker and reads back as CMYK.
  const std::string written = out.str();
  EXPECT_NE(written.find("JFIF"), std::string::npos);
  EXPECT_NE(written.find("Adobe"), std::string::npos);
  Decoded back(written);
  ASSERT_TRUE(back.graphic->Loaded());
  EXPECT_EQ(back.image()->ClSpace(), GS_CS_CMYK);
  EXPECT_EQ(back.image()->Hdpi(), 200);

  std::stringstream bmp(std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_EQ(image->gl_ImageConvert(bmp, JPEG2BMP, 0), 0) << image->errMessage();
  EXPECT_EQ(bmp.str().substr(0, 2), "BM");

  std::stringstream none(std::ios::in | std::ios::out | std::ios::binary);
  EXPECT_EQ(image->gl_ImageConvert(none, PNG2PNG, 0), GS_ERR_UNSUPPORTED_CONVERSION);
  EXPECT_EQ(image->gl_WritePNG(none), GS_ERR_UNSUPPORTED_CONVERSION);
  EXPECT_TRUE(none.str().empty());
}

}  // namespace jpeg_image_test
