// JPEG 2000 images: samples against opj_decompress, pass-through, resolution
// and the writers, on the JPEG 2000 glue's fixtures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imagesvc/gs_graphic.h"
#include "jpx_image.h"
#include "jpx_image_glue.h"
#include "tool_helpers.h"

namespace jpx_image_test {

using namespace QXGraphicService_NS;
using imagesvc_test::HaveTool;
using imagesvc_test::ReadFile;
using imagesvc_test::RunTool;
using imagesvc_test::TempPath;
using imagesvc_test::WriteFile;

namespace {

std::string GlueData(const std::string& name) {
  return std::string(FORMPEN_SOURCE_DIR) + "/shared/jp2glue/tests/data/" + name;
}
std::string Data(const std::string& name) { return std::string(FORMPEN_TEST_DATA) + "/" + name; }

std::string Bytes(const std::string& path) {
  std::vector<unsigned char> v = ReadFile(path);
  return std::string(v.begin(), v.end());
}

// Samples of a binary PGM or PPM; 16-bit samples stay big-endian pairs.
std::vector<unsigned char> PnmSamples(const std::vector<unsigned char>& f, int& maxval) {
  std::istringstream s(std::string(f.begin(), f.end()));
  auto field = [&]() {
    std::string t;
    while (s >> t && t[0] == '#') std::getline(s, t);
    return t;
  };
  const std::string magic = field();
  const int w = std::atoi(field().c_str()), h = std::atoi(field().c_str());
  maxval = std::atoi(field().c_str());
  s.get();
  const size_t n = size_t(w) * h * (magic == "P6" ? 3 : 1) * (maxval > 255 ? 2 : 1);
  std::vector<unsigned char> out(n);
  s.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(n));
  return out;
}

// opj_decompress's samples for a file, as PGM or PPM.
std::vector<unsigned char> Opj(const std::string& path, int components, int& maxval) {
  const std::string out = TempPath(components == 1 ? "opj.pgm" : "opj.ppm");
  auto r = RunTool("opj_decompress -quiet -upsample -i '" + path + "' -o '" + out + "' >/dev/null 2>&1");
  EXPECT_EQ(r.exitCode, 0);
  std::vector<unsigned char> samples = PnmSamples(ReadFile(out), maxval);
  std::remove(out.c_str());
  return samples;
}

struct Image {
  std::istringstream stream;
  std::unique_ptr<GS_Graphic> graphic;
  explicit Image(const std::string& path) : stream(Bytes(path)) { graphic = std::make_unique<GS_Graphic>(stream, 72.0f); }
  GS_RasterImage* image() const { return graphic->image; }
  std::vector<unsigned char> data() const {
    return std::vector<unsigned char>(image()->getImageData(), image()->getImageData() + image()->getImageDataSize());
  }
};

struct Case {
  const char* file;
  int components;
  int precision;
  GS_ColorSpace space;
};

const Case kFiles[] = {
    {"jpx_gray8_jp2.jp2", 1, 8, GS_CS_GRAY},  {"jpx_gray8_j2k.j2k", 1, 8, GS_CS_GRAY},
    {"jpx_gray16_jp2.jp2", 1, 16, GS_CS_GRAY}, {"jpx_rgb8_jp2.jp2", 3, 8, GS_CS_RGB},
    {"jpx_rgb8_j2k.j2k", 3, 8, GS_CS_RGB},     {"jpx_rgb16_jp2.jp2", 3, 16, GS_CS_RGB},
    {"jpx_rgb8lossy_jp2.jp2", 3, 8, GS_CS_RGB}, {"jpx_sub_j2k.j2k", 3, 8, GS_CS_RGB},
};

TEST(Jpeg2000Image, SamplesEqualOpjDecompress) {
  if (!HaveTool("opj_decompress")) GTEST_SKIP() << "opj_decompress missing";
  for (const Case& c : kFiles) {
    SCOPED_TRACE(c.file);
    Image t(GlueData(c.file));
    ASSERT_TRUE(t.graphic->Loaded()) << t.graphic->errMessage();
    EXPECT_EQ(t.image()->Gtype(), GS_JPEG2K_TYPE);
    EXPECT_EQ(t.image()->ClSpace(), c.space);
    EXPECT_EQ(t.image()->BitsPerComponent(), c.precision);
    int maxval = 0;
    const std::vector<unsigned char> want = Opj(GlueData(c.file), c.components, maxval);
    ASSERT_EQ(t.image()->gl_ConvertImage(), 0) << t.image()->errMessage();
    EXPECT_EQ(t.image()->getBitsPerComponent(), 8);
    // Without the 16-bit option, deeper samples keep their high byte.
    std::vector<unsigned char> expected;
    for (size_t i = 0; i < want.size(); i += maxval > 255 ? 2 : 1) expected.push_back(want[i]);
    EXPECT_EQ(t.data(), expected);
  }
}

TEST(Jpeg2000Image, SixteenBitSamplesWithTheOption) {
  if (!HaveTool("opj_decompress")) GTEST_SKIP() << "opj_decompress missing";
  Image t(GlueData("jpx_rgb16_jp2.jp2"));
  t.image()->setBPC16Opt(true);
  ASSERT_EQ(t.image()->gl_ConvertImage(), 0);
  EXPECT_EQ(t.image()->getBitsPerComponent(), 16);
  int maxval = 0;
  EXPECT_EQ(t.data(), Opj(GlueData("jpx_rgb16_jp2.jp2"), 3, maxval));  // big-endian after conversion
  EXPECT_GT(maxval, 255);
}

TEST(Jpeg2000Image, FourComponentsEqualOpjPlanes) {
  // The code stream says nothing of colour: four components are CMYK. The JP2
  // file declares sRGB: its fourth component is alpha.
  for (const char* name : {"jpx_cmyk8_j2k.j2k", "jpx_cmyk8_jp2.jp2"}) {
    SCOPED_TRACE(name);
    Image t(GlueData(name));
    ASSERT_TRUE(t.graphic->Loaded());
    const bool rgba = t.image()->ClSpace() == GS_CS_RGB;
    EXPECT_EQ(rgba, std::string(name).find("jp2") != std::string::npos);
    t.image()->setCSConvOpt(GS_CS_CMYK, GS_CS_CMYK);
    t.image()->setAlphaOpt(true);
    ASSERT_EQ(t.image()->gl_ConvertImage(), 0);
    // opj_decompress's raw output holds the planes one after another.
    std::string raw = name;
    raw.replace(raw.rfind('.'), std::string::npos, ".raw");
    const std::vector<unsigned char> planes = ReadFile(GlueData(raw));
    const size_t pixels = 33 * 20;
    ASSERT_EQ(planes.size(), pixels * 4);
    std::vector<unsigned char> interleaved(pixels * 4);
    for (size_t i = 0; i < pixels; ++i)
      for (size_t c = 0; c < 4; ++c) interleaved[i * 4 + c] = planes[c * pixels + i];
    if (!rgba) {
      EXPECT_EQ(t.data(), interleaved);
      continue;
    }
    std::vector<unsigned char> colour, alpha(planes.begin() + 3 * pixels, planes.end());
    for (size_t i = 0; i < pixels; ++i) colour.insert(colour.end(), &interleaved[i * 4], &interleaved[i * 4 + 3]);
    EXPECT_EQ(t.data(), colour);
    ASSERT_EQ(t.image()->getAlphaDataSize(), static_cast<int32_t>(pixels));
    EXPECT_EQ(std::vector<unsigned char>(t.image()->getAlphaData(), t.image()->getAlphaData() + pixels), alpha);
  }
}

TEST(Jpeg2000Image, PassThroughByKind) {
  {
    Image t(GlueData("jpx_rgb8_j2k.j2k"));
    EXPECT_TRUE(t.image()->gl_CanPassThrough());
    ASSERT_EQ(t.image()->gl_LoadPassThroughData(), 0);
    EXPECT_EQ(t.image()->getCtype(), GS_COMP_JPEG2K);
    EXPECT_EQ(t.data(), ReadFile(GlueData("jpx_rgb8_j2k.j2k")));
  }
  {
    Image t(GlueData("jpx_rgb8_jp2.jp2"));
    EXPECT_EQ(Jpx_GetKind(&t.stream), 2);
    EXPECT_TRUE(t.image()->gl_CanPassThrough());
    t.image()->gl_setDownsample(0.5f, GSMP_AVERAGE);
    EXPECT_EQ(t.image()->gl_LoadPassThroughData(), GS_ERR_MUST_DECODE);
  }
  {
    Image t(GlueData("jpx_rgb8_jp2.jp2"));
    t.image()->setNoPassThroughOpt(16);
    EXPECT_EQ(t.image()->gl_LoadPassThroughData(), GS_ERR_MUST_DECODE);
  }
}

TEST(Jpeg2000Image, ResolutionBox) {
  {
    Image t(Data("jpx_res300.jp2"));  // "resd", 11811 pixels per metre both ways
    ASSERT_TRUE(t.graphic->Loaded());
    EXPECT_NEAR(t.image()->Hdpi(), 300.0, 0.1);
    EXPECT_NEAR(t.image()->Wdpi(), 300.0, 0.1);
  }
  {
    Image t(GlueData("jpx_rgb8res_jp2.jp2"));  // "resc": 150 across, 300 down
    EXPECT_NEAR(t.image()->Hdpi(), 150 / 39.37, 0.01);
    EXPECT_NEAR(t.image()->Wdpi(), 300 / 39.37, 0.01);
  }
  {
    Image t(GlueData("jpx_rgb8_jp2.jp2"));  // none: the default resolution
    EXPECT_FLOAT_EQ(t.image()->Hdpi(), 72);
  }
}

TEST(Jpeg2000Image, BrokenStreamsFailTheHeader) {
  for (std::string bytes : {std::string("\xFF\x4F\xFF\x51junk", 8), std::string("\x00\x00\x00\x0C\x6A\x50  ", 8)}) {
    std::istringstream s(bytes);
    GS_Graphic g(s, 72);
    EXPECT_FALSE(g.Loaded());
    EXPECT_TRUE(g.isRaster());
    EXPECT_EQ(g.errCode(), GS_ERR_ICC);
  }
  std::string cut = Bytes(GlueData("jpx_rgb8_jp2.jp2"));
  cut.resize(cut.size() / 2);
  std::istringstream s(cut);
  GS_Graphic g(s, 72);
  EXPECT_FALSE(g.Loaded());
}

// The header is read without decoding: an image the decoder could not hold is refused with
// the "too large" error at once, and damaged tile data are found when the pixels are loaded.
TEST(Jpeg2000Image, HeaderIsReadWithoutDecoding) {
  for (const char* name : {"jpx_many_blocks_j2k.j2k", "jpx_tall_blocks_j2k.j2k", "jpx_thin_blocks_j2k.j2k"}) {
    SCOPED_TRACE(name);
    std::istringstream s(Bytes(GlueData(name)));
    GS_Graphic g(s, 72);
    EXPECT_FALSE(g.Loaded());
    EXPECT_EQ(g.errCode(), GS_ERR_ICC);
    EXPECT_NE(g.errMessage().find("image too large"), std::string::npos) << g.errMessage();
  }
  std::string cut = Bytes(GlueData("jpx_rgb8_j2k.j2k"));
  cut.resize(cut.size() - 40);  // the end of the tile data
  Image t(GlueData("jpx_rgb8_j2k.j2k"));
  std::istringstream s(cut);
  GS_Graphic g(s, 72);
  ASSERT_TRUE(g.Loaded());
  EXPECT_EQ(g.image->Columns(), t.image()->Columns());
  EXPECT_EQ(g.image->Rows(), t.image()->Rows());
  EXPECT_EQ(g.image->ClSpace(), GS_CS_RGB);
  EXPECT_EQ(g.image->gl_ConvertImage(), GS_ERR_JPEG2K_INFO);
  ASSERT_EQ(t.image()->gl_ConvertImage(), 0);
}

TEST(Jpeg2000Image, Writers) {
  Image t(GlueData("jpx_rgb8_jp2.jp2"));
  ASSERT_EQ(t.image()->gl_ConvertImage(), 0);
  const std::vector<unsigned char> pixels = t.data();
  std::stringstream none(std::ios::in | std::ios::out | std::ios::binary);
  EXPECT_EQ(t.image()->gl_ImageConvert(none, BMP2JPEG, 75), GS_ERR_UNSUPPORTED_CONVERSION);
  EXPECT_TRUE(none.str().empty());

  // TIFF: read back to the same pixels.
  std::stringstream tiff(std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_EQ(t.image()->gl_ImageConvert(tiff, JPEG2K2TIFF, 75), 0);
  std::istringstream back(tiff.str());
  GS_Graphic g(back, 72);
  ASSERT_TRUE(g.Loaded());
  ASSERT_EQ(g.image->gl_ConvertImage(), 0);
  EXPECT_EQ(std::vector<unsigned char>(g.image->getImageData(), g.image->getImageData() + g.image->getImageDataSize()),
            pixels);
  // PNG, BMP and JPEG: ImageMagick reads them at the image's size.
  if (!HaveTool("identify")) return;
  for (IMAGE_CONVERT_TYPE type : {JPEG2K2PNG, JPEG2K2BMP, JPEG2K2JPEG}) {
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_EQ(t.image()->gl_ImageConvert(out, type, 80), 0) << type;
    const std::string path = TempPath("jpx_out");
    const std::string bytes = out.str();
    WriteFile(path, bytes.data(), bytes.size());
    EXPECT_EQ(RunTool("identify -format '%w %h' '" + path + "' 2>/dev/null").out, "40 30") << type;
    std::remove(path.c_str());
  }
}

TEST(Jpeg2000Glue, BoxesAndEncoding) {
  std::istringstream jp2(Bytes(GlueData("jpx_rgb8res_jp2.jp2")));
  float h = -1, v = -1;
  EXPECT_EQ(Jpx_ReadResolution(&jp2, &h, &v), 0);
  EXPECT_FLOAT_EQ(h, 150);
  EXPECT_FLOAT_EQ(v, 300);
  EXPECT_EQ(Jpx_FindBox(&jp2, "ihdr"), 1);
  char box[8];
  jp2.read(box, 8);
  EXPECT_EQ(std::string(box + 4, 4), "ihdr");
  std::istringstream j2k(Bytes(GlueData("jpx_gray8_j2k.j2k")));
  int32_t codestream = -1;
  EXPECT_EQ(Jpx_CheckSignature(&j2k, &codestream), 0);
  EXPECT_EQ(codestream, 1);
  EXPECT_EQ(Jpx_GetKind(&j2k), 4);
  EXPECT_EQ(Jpx_FindBox(&j2k, "ihdr"), 0);
  unsigned char* icc = nullptr;
  int32_t length = -1;
  EXPECT_EQ(Jpx_GetIccProfile(&jp2, &icc, &length), 0);  // enumerated colour space: no profile
  EXPECT_EQ(icc, nullptr);
  EXPECT_EQ(length, 0);

  std::vector<unsigned char> grey(16 * 16);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<unsigned char>(i);
  unsigned char* coded = nullptr;
  EXPECT_EQ(Jpx_Encode(16, 16, 8, 8, 1, grey.data(), &coded, &length, 1, 101, 0, 0), -1);
  ASSERT_EQ(Jpx_Encode(16, 16, 8, 8, 1, grey.data(), &coded, &length, 1, 100, 0, 0), 0);
  std::istringstream again(std::string(reinterpret_cast<char*>(coded), static_cast<size_t>(length)));
  std::free(coded);
  unsigned char* samples = nullptr;
  int32_t n = 0, cs = 0;
  ASSERT_EQ(Jpx_Decode(&again, &samples, &n, &cs), 0);
  EXPECT_EQ(std::vector<unsigned char>(samples, samples + n), grey);  // rate 1.0 is lossless here
  EXPECT_EQ(cs, GS_CS_GRAY);
  std::free(samples);
}

}  // namespace

}  // namespace jpx_image_test
