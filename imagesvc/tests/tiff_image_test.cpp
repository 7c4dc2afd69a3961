// TIFF reading: pixels against what ImageMagick reads from the same files,
// directories, pass-through and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imagesvc/gs_graphic.h"
#include "tiff_image.h"
#include "tool_helpers.h"

namespace tiff_image_test {

using namespace QXGraphicService_NS;
using imagesvc_test::ReadFile;

namespace {

std::string Data(const std::string& name) { return std::string(FORMPEN_TEST_DATA) + "/" + name; }

struct Loaded {
  std::istringstream stream;
  std::unique_ptr<GS_Graphic> graphic;
  explicit Loaded(const std::string& name) {
    std::vector<unsigned char> bytes = ReadFile(Data(name));
    stream.str(std::string(bytes.begin(), bytes.end()));
    graphic = std::make_unique<GS_Graphic>(stream, 72.0f);
  }
  GS_RasterImage* image() const { return graphic->image; }
};

// Decoded data as 8-bit samples, palette expanded and 1-bit rows unpacked.
std::vector<unsigned char> Samples(GS_RasterImage* im) {
  const unsigned char* d = im->getImageData();
  const size_t w = im->Columns(), h = im->Rows();
  std::vector<unsigned char> out;
  const int bits = im->getBitsPerComponent();
  if (im->getClSpace() == GS_CS_INDEXED) {
    const size_t rowBytes = (w * bits + 7) / 8;
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x) {
        const size_t bit = x * bits;
        const unsigned idx = (d[y * rowBytes + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        for (int c = 0; c < 3; ++c) out.push_back(im->getColorMap()[idx * 3 + c]);
      }
  } else if (bits == 1) {
    const size_t rowBytes = (w + 7) / 8;
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x) out.push_back((d[y * rowBytes + x / 8] >> (7 - x % 8)) & 1 ? 255 : 0);
  } else {
    out.assign(d, d + im->getImageDataSize());
  }
  return out;
}

// The high bytes of big-endian 16-bit samples.
std::vector<unsigned char> HighBytes(const std::vector<unsigned char>& be) {
  std::vector<unsigned char> out;
  for (size_t i = 0; i + 1 < be.size(); i += 2) out.push_back(be[i]);
  return out;
}

void ExpectNear(const std::vector<unsigned char>& got, const std::vector<unsigned char>& want, int tolerance) {
  ASSERT_EQ(got.size(), want.size());
  int worst = 0;
  size_t at = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const int d = std::abs(int(got[i]) - int(want[i]));
    if (d > worst) worst = d, at = i;
  }
  EXPECT_LE(worst, tolerance) << "at sample " << at;
}

struct Case {
  const char* file;
  const char* expected;
  GS_ColorSpace dataSpace;
  int tolerance;
  bool expected16;  // expected samples are 16-bit big-endian
};

const Case kCorpus[] = {
    {"tiff_rgb8_none.tif", "tiff_rgb8_none.rgb", GS_CS_RGB, 0, false},
    {"tiff_rgb8_packbits.tif", "tiff_rgb8_packbits.rgb", GS_CS_RGB, 0, false},
    {"tiff_rgb8_lzw.tif", "tiff_rgb8_lzw.rgb", GS_CS_RGB, 0, false},
    {"tiff_rgb8_lzw_pred2.tif", "tiff_rgb8_lzw_pred2.rgb", GS_CS_RGB, 0, false},
    {"tiff_rgb8_jpeg.tif", "tiff_rgb8_jpeg.rgb", GS_CS_RGB, 0, false},
    {"tiff_grey8_none.tif", "tiff_grey8_none.gray", GS_CS_GRAY, 0, false},
    {"tiff_grey8_deflate.tif", "tiff_grey8_deflate.gray", GS_CS_GRAY, 0, false},
    {"tiff_grey8_deflate_pred2.tif", "tiff_grey8_deflate_pred2.gray", GS_CS_GRAY, 0, false},
    {"tiff_grey8_deflate_pred2_onestrip.tif", "tiff_grey8_deflate_pred2_onestrip.gray", GS_CS_GRAY, 0, false},
    {"tiff_grey8_jpeg.tif", "tiff_grey8_jpeg.gray", GS_CS_GRAY, 0, false},
    {"tiff_grey8_miniswhite.tif", "tiff_grey8_miniswhite.gray", GS_CS_GRAY, 0, false},
    {"tiff_bw_g3.tif", "tiff_bw_g3.gray", GS_CS_GRAY, 0, false},
    {"tiff_bw_g4.tif", "tiff_bw_g4.gray", GS_CS_GRAY, 0, false},
    {"tiff_pal_lzw.tif", "tiff_pal_lzw.rgb", GS_CS_INDEXED, 0, false},
    {"tiff_cmyk8_lzw.tif", "tiff_cmyk8_lzw.cmyk", GS_CS_CMYK, 0, false},
    // The whole-image reader rounds 16-bit samples to 8 bits; the strip decoder keeps the high byte.
    {"tiff_rgb16_none.tif", "tiff_rgb16_none.rgb16", GS_CS_RGB, 1, true},
    {"tiff_grey16_lzw.tif", "tiff_grey16_lzw.gray16", GS_CS_GRAY, 0, true},
};

TEST(TiffImage, CorpusReadsToImageMagicksPixels) {
  for (const Case& c : kCorpus) {
    SCOPED_TRACE(c.file);
    Loaded t(c.file);
    ASSERT_TRUE(t.graphic->Loaded()) << t.graphic->errMessage();
    GS_RasterImage* im = t.image();
    EXPECT_EQ(im->Gtype(), GS_TIFF_TYPE);
    EXPECT_EQ(im->Columns(), 37);
    EXPECT_EQ(im->Rows(), 23);
    // The conversion table keeps every colour space here.
    im->setCSConvOpt(GS_CS_CMYK, GS_CS_CMYK);
    ASSERT_EQ(im->gl_ConvertImage(), 0) << im->errMessage();
    EXPECT_EQ(im->getClSpace(), c.dataSpace);
    std::vector<unsigned char> want = ReadFile(Data(c.expected));
    if (c.expected16) want = HighBytes(want);
    ExpectNear(Samples(im), want, c.tolerance);
  }
}

TEST(TiffImage, UnassociatedAlphaBecomesAnAlphaPlane) {
  Loaded t("tiff_rgba8_lzw.tif");
  ASSERT_TRUE(t.graphic->Loaded());
  GS_RasterImage* im = t.image();
  EXPECT_EQ(im->getTransType_Src(), GS_TRANS_ALPHA);
  ASSERT_EQ(im->gl_ConvertImage(), 0);
  const std::vector<unsigned char> rgba = ReadFile(Data("tiff_rgba8_lzw.rgba"));
  std::vector<unsigned char> rgb, alpha;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
    alpha.push_back(rgba[i + 3]);
  }
  ASSERT_EQ(im->getAlphaDataSize(), 37 * 23);
  ExpectNear(Samples(im), rgb, 0);
  ExpectNear(std::vector<unsigned char>(im->getAlphaData(), im->getAlphaData() + im->getAlphaDataSize()), alpha, 0);
}

TEST(TiffImage, SixteenBitGreyKeptWithTheOption) {
  Loaded t("tiff_grey16_lzw.tif");
  GS_RasterImage* im = t.image();
  im->setBPC16Opt(true);
  ASSERT_EQ(im->gl_ConvertImage(), 0);
  EXPECT_EQ(im->getBitsPerComponent(), 16);
  // Converted data come most significant byte first, as PDF wants them.
  const std::vector<unsigned char> want = ReadFile(Data("tiff_grey16_lzw.gray16"));
  ExpectNear(std::vector<unsigned char>(im->getImageData(), im->getImageData() + im->getImageDataSize()), want, 0);
}

TEST(TiffImage, DirectoriesOfAMultiPageFile) {
  Loaded t("tiff_multi3.tif");
  GS_RasterImage* im = t.image();
  ASSERT_TRUE(t.graphic->Loaded());
  EXPECT_EQ(im->GetNumberOfDirectories(), 3u);
  EXPECT_EQ(im->ClSpace(), GS_CS_RGB);
  ASSERT_TRUE(im->SetDirectory(2));
  EXPECT_EQ(im->BitsPerComponent(), 1);
  EXPECT_TRUE(im->ZeroIsWhite());
  ASSERT_EQ(im->gl_ConvertImage(), 0);
  ExpectNear(Samples(im), ReadFile(Data("tiff_multi3_p2.gray")), 0);
  // Past the last directory: refused, the facts of page 3 stay.
  EXPECT_FALSE(im->SetDirectory(3));
  EXPECT_EQ(im->BitsPerComponent(), 1);
  ASSERT_TRUE(im->SetDirectory(1));
  EXPECT_EQ(im->ClSpace(), GS_CS_GRAY);
  ASSERT_EQ(im->gl_ConvertImage(), 0);
  ExpectNear(Samples(im), ReadFile(Data("tiff_multi3_p1.gray")), 0);
  ASSERT_TRUE(im->SetDirectory(0));
  ASSERT_EQ(im->gl_ConvertImage(), 0);
  ExpectNear(Samples(im), ReadFile(Data("tiff_multi3_p0.rgb")), 0);
}

TEST(TiffImage, TiledFileIsRefused) {
  Loaded t("tiff_rgb8_tiled.tif");
  EXPECT_FALSE(t.graphic->Loaded());
  EXPECT_TRUE(t.graphic->isRaster());
  EXPECT_EQ(t.graphic->errCode(), GS_ERR_TIFF_INVALID);
  EXPECT_EQ(t.graphic->errMessage(), "Invalid TIFF image");
}

TEST(TiffImage, PassThroughOfStoredStrips) {
  {
    Loaded t("tiff_grey8_none.tif");
    GS_RasterImage* im = t.image();
    ASSERT_TRUE(im->gl_CanPassThrough());
    ASSERT_EQ(im->gl_LoadPassThroughData(), 0);
    EXPECT_EQ(im->getCtype(), GS_COMP_NONE);
    ExpectNear(std::vector<unsigned char>(im->getImageData(), im->getImageData() + im->getImageDataSize()),
               ReadFile(Data("tiff_grey8_none.gray")), 0);
  }
  {
    // One Flate strip is one stream, passed through with its predictor.
    Loaded t("tiff_grey8_deflate_pred2_onestrip.tif");
    ASSERT_EQ(t.image()->gl_LoadPassThroughData(), 0);
    EXPECT_EQ(t.image()->getCtype(), GS_COMP_FLATE);
    EXPECT_EQ(t.image()->Predictor(), GS_PRED_TIFF);
    EXPECT_GT(t.image()->getImageDataSize(), 0);
    EXPECT_LT(t.image()->getImageDataSize(), 37 * 23);
  }
  // Several Flate strips are as many streams: decoded, never handed out end to end.
  for (const char* refused : {"tiff_grey8_deflate.tif", "tiff_grey8_deflate_pred2.tif", "tiff_rgb8_jpeg.tif",
                              "tiff_bw_g4.tif", "tiff_rgba8_lzw.tif"}) {
    SCOPED_TRACE(refused);
    Loaded t(refused);
    EXPECT_EQ(t.image()->gl_LoadPassThroughData(), GS_ERR_MUST_DECODE);
  }
  {
    // Asked to convert CMYK: the stored data cannot be used.
    Loaded t("tiff_cmyk8_lzw.tif");
    EXPECT_EQ(t.image()->gl_LoadPassThroughData(), GS_ERR_MUST_DECODE);
  }
}

TEST(TiffImage, ResolutionInCentimetres) {
  Loaded t("tiff_res_cm.tif");
  EXPECT_NEAR(t.image()->Hdpi(), 300.0, 0.01);
  EXPECT_NEAR(t.image()->Wdpi(), 300.0, 0.01);
  EXPECT_NEAR(t.image()->ContentWidth(), 37 / 300.0, 1e-4);
}

TEST(TiffImage, ColourTypes) {
  struct { const char* file; int type; } cases[] = {
      {"tiff_bw_g4.tif", GS_CT_BILEVEL}, {"tiff_grey8_none.tif", GS_CT_GRAY},
      {"tiff_rgb8_lzw.tif", GS_CT_COLOR}, {"tiff_pal_lzw.tif", GS_CT_INDEXED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Loaded t(c.file);
    EXPECT_EQ(t.image()->gl_GetColorType(), c.type);
  }
}

// A little-endian TIFF of one directory with the given (tag, type, value) entries.
std::string TinyTiff(const std::vector<std::array<uint32_t, 3>>& entries, size_t padding) {
  std::string f = "II*";
  f.push_back(0);
  auto u16 = [&](uint32_t v) { f.push_back(char(v & 0xFF)), f.push_back(char(v >> 8 & 0xFF)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  u32(8);
  u16(static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) {
    u16(e[0]);
    u16(e[1]);
    u32(1);
    if (e[1] == 3) u16(e[2]), u16(0);
    else u32(e[2]);
  }
  u32(0);
  f.append(padding, '\x55');
  return f;
}

TEST(TiffImage, SizesFromTagsAreBoundedByTheData) {
  // 100000 x 100000 grey pixels in one strip claimed to hold 4000000000 bytes.
  const std::string file = TinyTiff({{256, 4, 100000}, {257, 4, 100000}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                                     {273, 4, 100}, {277, 3, 1}, {278, 4, 100000}, {279, 4, 4000000000u}},
                                    64);
  testing::internal::CaptureStderr();
  std::istringstream s(file);
  GS_Graphic g(s, 72);
  ASSERT_TRUE(g.Loaded()) << g.errMessage();
  EXPECT_EQ(g.image->gl_LoadPassThroughData(), GS_ERR_TIFF_INVALID);
  EXPECT_EQ(g.image->gl_ConvertImage(), GS_ERR_TIFF_INVALID);
  EXPECT_EQ(g.image->getImageDataSize(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Fax data code one bilevel sample a pixel, and expand a great deal but not without end.
TEST(TiffImage, FaxSizesAreBoundedByTheData) {
  testing::internal::CaptureStderr();
  {
    // Group 4 with 32769 samples a pixel (once decoded into 895 MB).
    const std::string file = TinyTiff({{256, 3, 9509}, {257, 3, 23}, {258, 3, 1}, {259, 3, 4}, {262, 3, 0},
                                       {273, 4, 200}, {277, 3, 32769}, {278, 4, 23}, {279, 4, 64}},
                                      200);
    std::istringstream s(file);
    GS_Graphic g(s, 72);
    EXPECT_FALSE(g.Loaded());
    EXPECT_EQ(g.errCode(), GS_ERR_TIFF_INVALID);
  }
  {
    // One sample, but 1,000,000 x 1000 pixels (125 MB) from 200 bytes of fax data.
    const std::string file = TinyTiff({{256, 4, 1000000}, {257, 4, 1000}, {258, 3, 1}, {259, 3, 4}, {262, 3, 0},
                                       {273, 4, 200}, {277, 3, 1}, {278, 4, 1000}, {279, 4, 200}},
                                      200);
    std::istringstream s(file);
    GS_Graphic g(s, 72);
    ASSERT_TRUE(g.Loaded()) << g.errMessage();
    EXPECT_EQ(g.image->gl_ConvertImage(), GS_ERR_TIFF_INVALID);
    EXPECT_EQ(g.image->getImageDataSize(), 0);
  }
  testing::internal::GetCapturedStderr();
}

TEST(TiffImage, DamagedFilesFailQuietly) {
  const std::vector<unsigned char> good = ReadFile(Data("tiff_rgb8_lzw.tif"));
  testing::internal::CaptureStderr();
  for (size_t cut : {size_t(8), size_t(200)}) {
    SCOPED_TRACE(cut);
    std::istringstream s(std::string(good.begin(), good.begin() + cut));
    GS_Graphic g(s, 72);
    EXPECT_FALSE(g.Loaded());
    EXPECT_TRUE(g.isRaster());
    EXPECT_NE(g.errCode(), 0);
  }
  // Coded strips overwritten: through the whole-image reader (RGB) and the strip decoder (grey).
  for (const char* name : {"tiff_rgb8_lzw.tif", "tiff_grey8_deflate.tif"}) {
    SCOPED_TRACE(name);
    std::string broken;
    for (unsigned char c : ReadFile(Data(name))) broken.push_back(static_cast<char>(c));
    ASSERT_GT(broken.size(), 700u);
    std::fill(broken.begin() + 20, broken.begin() + 700, '\xFF');
    std::istringstream s(broken);
    GS_Graphic g(s, 72);
    ASSERT_TRUE(g.Loaded());
    EXPECT_NE(g.image->gl_ConvertImage(), 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

}  // namespace tiff_image_test
