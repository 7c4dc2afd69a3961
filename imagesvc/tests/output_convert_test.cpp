// TIFF output: single pages, the CMYK writer and multi-page files, judged by
// libtiff's tiffinfo, ImageMagick's identify and by reading them back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imagesvc/gs_graphic.h"
#include "imagesvc/gs_multi_tiff.h"
#include "tiff_stream.h"
#include "tiff_writer.h"
#include "tool_helpers.h"

namespace output_convert_test {

using namespace QXGraphicService_NS;
using imagesvc_test::HaveTool;
using imagesvc_test::ReadFile;
using imagesvc_test::RunTool;
using imagesvc_test::TempPath;
using imagesvc_test::WriteFile;

namespace {

std::string Data(const std::string& name) { return std::string(FORMPEN_TEST_DATA) + "/" + name; }

std::string Bytes(const std::string& name) {
  std::vector<unsigned char> v = ReadFile(Data(name));
  return std::string(v.begin(), v.end());
}

std::vector<unsigned char> Decoded(const std::string& file, unsigned directory = 0) {
  std::istringstream s(file);
  GS_Graphic g(s, 72);
  EXPECT_TRUE(g.Loaded()) << g.errMessage();
  if (!g.Loaded() || !g.image->SetDirectory(directory) || g.image->gl_ConvertImage() != 0) return {};
  return std::vector<unsigned char>(g.image->getImageData(), g.image->getImageData() + g.image->getImageDataSize());
}

// tiffinfo -D's report of a written file; the test fails when tiffinfo complains.
std::string TiffInfo(const std::string& file) {
  const std::string path = TempPath("info.tif");
  WriteFile(path, file.data(), file.size());
  auto r = RunTool("tiffinfo -D '" + path + "' 2>&1");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.find("rror"), std::string::npos) << r.out;
  std::remove(path.c_str());
  return r.out;
}

int IdentifyPages(const std::string& file) {
  const std::string path = TempPath("identify.tif");
  WriteFile(path, file.data(), file.size());
  auto r = RunTool("identify '" + path + "' 2>/dev/null | wc -l");
  std::remove(path.c_str());
  return std::atoi(r.out.c_str());
}

// Writes the first directory of a fixture as TIFF, with `setup` applied first.
std::string WriteTiff(const std::string& fixture, void (*setup)(GS_RasterImage&) = nullptr) {
  std::istringstream in(Bytes(fixture));
  GS_Graphic g(in, 72);
  EXPECT_TRUE(g.Loaded());
  if (!g.Loaded()) return {};
  if (setup) setup(*g.image);
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  EXPECT_EQ(g.image->gl_ImageConvert(out, TIFF2TIFF, 80), 0) << g.image->errMessage();
  return out.str();
}

TEST(TiffOutput, RoundTripKeepsThePixels) {
  if (!HaveTool("tiffinfo")) GTEST_SKIP() << "libtiff-tools missing";
  struct { const char* fixture; const char* photometric; } cases[] = {
      {"tiff_rgb8_lzw.tif", "RGB color"}, {"tiff_grey8_deflate.tif", "min-is-black"},
      {"tiff_grey8_miniswhite.tif", "min-is-black"}, {"tiff_grey16_lzw.tif", "min-is-black"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string written = WriteTiff(c.fixture);
    const std::string info = TiffInfo(written);
    EXPECT_NE(info.find(std::string("Photometric Interpretation: ") + c.photometric), std::string::npos) << info;
    EXPECT_EQ(Decoded(written), Decoded(Bytes(c.fixture)));
  }
  // Palette images are written as RGB; alpha is kept as an extra sample.
  EXPECT_EQ(Decoded(WriteTiff("tiff_pal_lzw.tif")).size(), 37u * 23 * 3);
  const std::string rgba = WriteTiff("tiff_rgba8_lzw.tif");
  EXPECT_NE(TiffInfo(rgba).find("Extra Samples: 1<unassoc-alpha>"), std::string::npos);
}

TEST(TiffOutput, GroupFourMakesDarkPixelsSetBits) {
  if (!HaveTool("tiffinfo")) GTEST_SKIP() << "libtiff-tools missing";
  // A vertical grey gradient, dithered to 1 bit.
  const std::string written = WriteTiff("tiff_grey16_lzw.tif", [](GS_RasterImage& im) {
    im.setTiffCompressionType(GS_COMP_CCITT4);
  });
  const std::string info = TiffInfo(written);
  EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
  EXPECT_NE(info.find("min-is-white"), std::string::npos) << info;
  // Read back: 1-bit rows in which white (after the min-is-white inversion) is set.
  std::istringstream s(written);
  GS_Graphic g(s, 72);
  ASSERT_TRUE(g.Loaded());
  ASSERT_EQ(g.image->BitsPerComponent(), 1);
  ASSERT_EQ(g.image->gl_ConvertImage(), 0);
  const std::vector<unsigned char> grey = Decoded(Bytes("tiff_grey16_lzw.tif"));
  ASSERT_EQ(grey.size(), 37u * 23);
  const unsigned char* bits = g.image->getImageData();
  // The share of white in each band of eight rows (one dither cycle) follows its grey.
  for (int band = 0; band < 2; ++band) {
    double mean = 0, white = 0;
    for (int y = band * 8; y < band * 8 + 8; ++y)
      for (int x = 0; x < 32; ++x) {
        mean += grey[y * 37 + x] / 255.0;
        white += (bits[y * 5 + x / 8] >> (7 - x % 8)) & 1;
      }
    EXPECT_NEAR(white / 256, mean / 256, 0.08) << "band " << band;
  }
}

TEST(TiffOutput, JpegFallsBackToLzwForOneBitData) {
  if (!HaveTool("tiffinfo")) GTEST_SKIP() << "libtiff-tools missing";
  const std::string bw = WriteTiff("tiff_bw_g4.tif", [](GS_RasterImage& im) { im.setTiffCompressionType(GS_COMP_JPEG); });
  EXPECT_NE(TiffInfo(bw).find("Compression Scheme: LZW"), std::string::npos);
  EXPECT_EQ(Decoded(bw), Decoded(Bytes("tiff_bw_g4.tif")));
  const std::string rgb = WriteTiff("tiff_rgb8_lzw.tif", [](GS_RasterImage& im) { im.setTiffCompressionType(GS_COMP_JPEG); });
  EXPECT_NE(TiffInfo(rgb).find("Compression Scheme: JPEG"), std::string::npos);
  const std::string packbits =
      WriteTiff("tiff_rgb8_lzw.tif", [](GS_RasterImage& im) { im.setTiffCompressionType(GS_COMP_PACKBITS); });
  EXPECT_NE(TiffInfo(packbits).find("PackBits"), std::string::npos);
  EXPECT_EQ(Decoded(packbits), Decoded(Bytes("tiff_rgb8_lzw.tif")));
}

TEST(TiffOutput, CmykWriter) {
  if (!HaveTool("tiffinfo")) GTEST_SKIP() << "libtiff-tools missing";
  const std::string cmyk = WriteTiff("tiff_grey8_none.tif", [](GS_RasterImage& im) {
    im.setOutputCMYKTiffFlag(true);
    im.setTiffCompressionType(GS_COMP_NONE);
  });
  const std::string info = TiffInfo(cmyk);
  EXPECT_NE(info.find("separated"), std::string::npos) << info;
  EXPECT_NE(info.find("Samples/Pixel: 4"), std::string::npos) << info;
  // Grey becomes black ink only.
  std::istringstream s(cmyk);
  GS_Graphic g(s, 72);
  ASSERT_TRUE(g.Loaded());
  g.image->setCSConvOpt(GS_CS_CMYK, GS_CS_CMYK);
  ASSERT_EQ(g.image->gl_ConvertImage(), 0);
  ASSERT_EQ(g.image->getImageDataSize(), 37 * 23 * 4);
  const std::vector<unsigned char> grey = ReadFile(Data("tiff_grey8_none.gray"));
  const unsigned char* px = g.image->getImageData();
  for (int i = 0; i < 37 * 23; ++i) EXPECT_NEAR(px[i * 4 + 3], 255 - grey[i], 2) << i;
}

TEST(TiffOutput, MultiPageFromPathsSkipsWhatDoesNotLoad) {
  if (!HaveTool("tiffinfo") || !HaveTool("identify")) GTEST_SKIP() << "tools missing";
  const std::string out = TempPath("multi.tif");
  const std::string text = TempPath("text.txt");
  WriteFile(text, "not an image", 12);
  const std::string a = Data("tiff_rgb8_lzw.tif"), c = Data("tiff_bw_g4.tif");
  const char* inputs[] = {a.c_str(), text.c_str(), c.c_str()};
  GS_OutMultiTiffOpt opt;
  opt.resolutionUnit = GS_RES_INCH;
  opt.xResolution = opt.yResolution = 200;
  opt.compression = GS_COMP_LZW;
  ASSERT_EQ(GS_RasterImage::gl_MultiImageConvert(out.c_str(), inputs, 3, 75, &opt), 0);
  std::vector<unsigned char> v = ReadFile(out);
  const std::string file(v.begin(), v.end());
  EXPECT_EQ(IdentifyPages(file), 2);
  const std::string info = TiffInfo(file);
  EXPECT_NE(info.find("Subfile Type: multi-page document"), std::string::npos) << info;
  EXPECT_NE(info.find("Page Number: 1-2"), std::string::npos) << info;
  EXPECT_NE(info.find("Page Number: 2-2"), std::string::npos) << info;
  EXPECT_NE(info.find("PageName: Page 1"), std::string::npos) << info;
  EXPECT_NE(info.find("PageName: Page 2"), std::string::npos) << info;
  EXPECT_NE(info.find("Resolution: 200, 200 pixels/inch"), std::string::npos) << info;
  // The first directory links to the third input's page.
  EXPECT_EQ(Decoded(file, 0), Decoded(Bytes("tiff_rgb8_lzw.tif")));
  std::istringstream s(file);
  GS_Graphic g(s, 72);
  ASSERT_EQ(g.image->GetNumberOfDirectories(), 2u);
  ASSERT_TRUE(g.image->SetDirectory(1));
  // A chosen compression keeps the 1-bit data 1-bit.
  EXPECT_EQ(g.image->BitsPerComponent(), 1);
  EXPECT_EQ(Decoded(file, 1), Decoded(Bytes("tiff_bw_g4.tif")));
  std::remove(out.c_str());
  std::remove(text.c_str());
}

TEST(TiffOutput, MultiPageWithoutInputs) {
  const std::string out = TempPath("none.tif");
  std::remove(out.c_str());
  const char* inputs[] = {nullptr};
  EXPECT_EQ(GS_RasterImage::gl_MultiImageConvert(out.c_str(), inputs, 0, 75, nullptr), GS_ERR_MEMORY);
  FILE* f = std::fopen(out.c_str(), "rb");
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);
}

TEST(TiffOutput, PagesAddedOneByOne) {
  if (!HaveTool("identify")) GTEST_SKIP() << "identify missing";
  OutMulTifInfo none;
  std::istringstream unused(Bytes("tiff_grey8_none.tif"));
  EXPECT_EQ(GS_RasterImage::gl_MultiImageConvertAddImage(none, unused), GS_ERR_EOF);
  EXPECT_EQ(GS_RasterImage::gl_MultiImageConvertEnd(none), GS_ERR_EOF);

  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  OutMulTifInfo info;
  info.out = &out;
  info.expectedPages = 3;
  EXPECT_EQ(GS_RasterImage::gl_MultiImageConvertEnd(info), 0);  // nothing added yet
  for (const char* page : {"tiff_grey8_none.tif", "tiff_rgb8_jpeg.tif", "tiff_pal_lzw.tif"}) {
    std::istringstream in(Bytes(page));
    ASSERT_EQ(GS_RasterImage::gl_MultiImageConvertAddImage(info, in), 0) << page;
  }
  std::istringstream junk("junk");
  EXPECT_EQ(GS_RasterImage::gl_MultiImageConvertAddImage(info, junk), 0);
  EXPECT_EQ(info.pagesAdded, 3);
  ASSERT_EQ(GS_RasterImage::gl_MultiImageConvertEnd(info), 0);
  const std::string file = out.str();
  EXPECT_EQ(IdentifyPages(file), 3);
  if (HaveTool("tiffinfo")) {
    EXPECT_NE(TiffInfo(file).find("Page Number: 3-3"), std::string::npos);
  }
  EXPECT_EQ(Decoded(file, 0), Decoded(Bytes("tiff_grey8_none.tif")));
  EXPECT_EQ(Decoded(file, 2).size(), 37u * 23 * 3);
}

TEST(TiffOutput, MultiPageFromStreams) {
  if (!HaveTool("identify")) GTEST_SKIP() << "identify missing";
  std::istringstream a(Bytes("tiff_grey8_none.tif")), b(Bytes("tiff_cmyk8_lzw.tif"));
  std::istream* inputs[] = {&a, &b};
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_EQ(GS_RasterImage::gl_MultiImageConvert(out, inputs, 2, 75, nullptr), 0);
  EXPECT_EQ(IdentifyPages(out.str()), 2);
}

// Pages written straight through the page writer.
std::string WritePage(Tif_PageInfo& page) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  TIFF* tif = Tif_OpenOutputStream(&out, "a");
  EXPECT_NE(tif, nullptr);
  EXPECT_EQ(Tif_WritePage(tif, page), 0);
  TIFFClose(tif);
  return out.str();
}

TEST(TiffPageWriter, PaletteRampIsGrey) {
  if (!HaveTool("tiffinfo")) GTEST_SKIP() << "libtiff-tools missing";
  std::vector<unsigned char> data(8 * 4, 7), ramp(256 * 3), other(256 * 3, 9);
  for (int i = 0; i < 256; ++i) ramp[3 * i] = ramp[3 * i + 1] = ramp[3 * i + 2] = static_cast<unsigned char>(i);
  for (auto* map : {&ramp, &other}) {
    const std::vector<unsigned char> before = *map;
    Tif_PageInfo p;
    p.rows = 4;
    p.columns = 8;
    p.bitsPerPixel = 8;
    p.data = data.data();
    p.dataSize = static_cast<int32_t>(data.size());
    p.colorMap = map->data();
    p.colorMapSize = static_cast<int32_t>(map->size());
    p.compression = 1;
    const std::string info = TiffInfo(WritePage(p));
    const bool grey = map == &ramp;
    EXPECT_NE(info.find(grey ? "min-is-black" : "palette color"), std::string::npos) << info;
    EXPECT_EQ(info.find("Color Map:") != std::string::npos, !grey) << info;
    EXPECT_EQ(*map, before);  // the caller's palette is left as it was
  }
}

TEST(TiffPageWriter, AlphaPlaneShorterThanTheImage) {
  if (!HaveTool("tiffinfo")) GTEST_SKIP() << "libtiff-tools missing";
  std::vector<unsigned char> rgb(6 * 5 * 3, 100), alpha(7, 10);  // 7 of 30 alpha bytes
  Tif_PageInfo p;
  p.rows = 5;
  p.columns = 6;
  p.bitsPerPixel = 24;
  p.data = rgb.data();
  p.dataSize = static_cast<int32_t>(rgb.size() - 10);  // the last row is short too
  p.alpha = alpha.data();
  p.alphaSize = static_cast<int32_t>(alpha.size());
  p.compression = 1;
  const std::string file = WritePage(p);
  const std::string info = TiffInfo(file);
  EXPECT_NE(info.find("Samples/Pixel: 4"), std::string::npos) << info;
  EXPECT_EQ(p.photometric, PHOTOMETRIC_RGB);
  std::istringstream s(file);
  GS_Graphic g(s, 72);
  ASSERT_TRUE(g.Loaded());
  ASSERT_EQ(g.image->gl_ConvertImage(), 0);
  ASSERT_EQ(g.image->getAlphaDataSize(), 30);
  EXPECT_EQ(g.image->getAlphaData()[6], 10);
  EXPECT_EQ(g.image->getAlphaData()[7], 255);
}

TEST(TiffPageWriter, JpegStripsAreMultiplesOfEight) {
  std::vector<unsigned char> rgb(9 * 20 * 3, 50);
  Tif_PageInfo p;
  p.rows = 20;
  p.columns = 9;
  p.bitsPerPixel = 24;
  p.data = rgb.data();
  p.dataSize = static_cast<int32_t>(rgb.size());
  p.compression = 7;
  std::istringstream s(WritePage(p));
  TIFF* tif = Tif_OpenInputStream(&s, "r");
  ASSERT_NE(tif, nullptr);
  uint32_t rowsPerStrip = 0;
  uint16_t compression = 0;
  TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFClose(tif);
  EXPECT_EQ(compression, COMPRESSION_JPEG);
  EXPECT_EQ(rowsPerStrip % 8, 0u);
}

TEST(TiffStream, OutputSeekToMinusOne) {
  std::stringstream out("abcdef");
  out.seekp(2);
  EXPECT_EQ(tiff_io::seekOutput(&out, static_cast<toff_t>(-1), 0), static_cast<toff_t>(-1));
  EXPECT_EQ(out.tellp(), 2);
  // Seeking past the end fills the gap with zeros.
  EXPECT_EQ(tiff_io::seekOutput(&out, 9, 0), 9u);
  EXPECT_EQ(out.str(), std::string("abcdef\0\0\0", 9));
  EXPECT_EQ(Tif_OpenOutputStream(&out, "x"), nullptr);
}

}  // namespace

}  // namespace output_convert_test
