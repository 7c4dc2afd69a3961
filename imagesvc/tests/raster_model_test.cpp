#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "test_image.h"

using namespace imagesvc_test;

TEST(GS_RasterImage, NewImageDefaults) {
  TestImage img(0);
  EXPECT_FLOAT_EQ(img.Hdpi(), 72);
  EXPECT_FLOAT_EQ(img.Wdpi(), 72);
  EXPECT_EQ(img.Rows(), 0);
  EXPECT_EQ(img.Columns(), 0);
  EXPECT_EQ(img.ClSpace(), GS_CS_UNKNOWN);
  EXPECT_EQ(img.gl_GetColorType(), GS_CT_UNKNOWN);
  EXPECT_EQ(img.Gtype(), GS_UNKNOWN_TYPE);
  EXPECT_EQ(img.Ctype(), GS_COMP_LZW);
  EXPECT_EQ(img.getWhitePoint(), nullptr);
  EXPECT_EQ(img.getBlackPoint(), nullptr);
  EXPECT_EQ(img.getRangeValue(), nullptr);
  EXPECT_FALSE(img.SetDirectory(1));
  EXPECT_EQ(img.GetNumberOfDirectories(), 1u);
  EXPECT_FALSE(img.getCMYConvert()->isColorManaged());
  TestImage other(-5);
  EXPECT_FLOAT_EQ(other.Hdpi(), 72);
}

TEST(GS_RasterImage, ConversionTableOptions) {
  TestImage img;
  img.setCSConvOpt(GS_CS_ALL, GS_CS_RGB);
  for (int cs : {1, 3, 5, 7, 6, 8, 9, 11, 4, 2}) EXPECT_EQ(img.tableTarget(cs), GS_CS_RGB) << cs;

  TestImage img2;
  img2.setCSConvOpt(GS_CS_CMYK, GS_CS_GRAY);
  EXPECT_EQ(img2.tableTarget(GS_CS_CMYK), GS_CS_GRAY);
  EXPECT_EQ(img2.tableTarget(GS_CS_LOGLUV), GS_CS_RGB);
  EXPECT_EQ(img2.tableTarget(GS_CS_GRAYA), GS_CS_GRAY);
  EXPECT_EQ(img2.tableTarget(GS_CS_RGB), GS_CS_RGB);
  img2.setCSConvOpt(42, GS_CS_RGB);  // no such pair: nothing changes
  EXPECT_EQ(img2.tableTarget(GS_CS_CMYK), GS_CS_GRAY);
}

TEST(GS_RasterImage, PngOptions) {
  TestImage img;
  EXPECT_EQ(img.pngLevel(), 6);
  EXPECT_FALSE(img.setPngCompressLevel(10));
  EXPECT_FALSE(img.setPngCompressLevel(-1));
  EXPECT_EQ(img.pngLevel(), 6);
  EXPECT_TRUE(img.setPngCompressLevel(9));
  EXPECT_EQ(img.pngLevel(), 9);
  EXPECT_TRUE(img.setPngFilterType(GS_PNG_FILTER_ALL));
  EXPECT_EQ(img.pngFilter(), 248);
  EXPECT_TRUE(img.setPngFilterType(GS_PNG_FILTER_PAETH));
  EXPECT_EQ(img.pngFilter(), 4);
  EXPECT_FALSE(img.setPngFilterType(static_cast<GS_PNGFilterType>(6)));
}

TEST(GS_RasterImage, OutputResolution) {
  TestImage img(150);
  EXPECT_EQ(img.getConvertResolutionDPIX(), 150);
  EXPECT_EQ(img.getConvertResolutionDPMX(), 5906);  // 150 / 0.0254 + 0.5
  img.gl_setResolution(300, 300, GS_RES_NONE);
  EXPECT_EQ(img.getConvertResolutionDPIX(), 150);
  img.gl_setResolution(120, 0, GS_RES_CENTIMETRE);
  EXPECT_EQ(img.getConvertResolutionDPIX(), 305);
  EXPECT_EQ(img.getConvertResolutionDPMX(), 12000);
  EXPECT_EQ(img.getConvertResolutionDPIY(), 150);  // y not positive: own resolution
  img.gl_setResolution(96, 96, GS_RES_INCH);
  EXPECT_EQ(img.getConvertResolutionDPIY(), 96);
  EXPECT_EQ(img.getConvertResolutionDPMY(), 3780);
  img.gl_setResolution(3937, 3937, GS_RES_METRE);
  EXPECT_EQ(img.getConvertResolutionDPIX(), 100);
  EXPECT_EQ(img.getConvertResolutionDPMX(), 3937);
}

TEST(GS_RasterImage, LoadFrameInvertsZeroIsWhiteAndAppliesTheTable) {
  TestImage img;
  img.set(2, 1, GS_CS_GRAY, 8, {0, 200});
  img.setZeroIsWhite(true);
  img.setCSConvOpt(GS_CS_GRAY, GS_CS_RGB);
  ASSERT_EQ(img.gl_LoadImageData(false), 0);
  EXPECT_FALSE(img.ZeroIsWhite());
  EXPECT_EQ(img.getClSpace(), GS_CS_RGB);
  std::vector<unsigned char> got(img.getImageData(), img.getImageData() + img.getImageDataSize());
  EXPECT_EQ(got, (std::vector<unsigned char>{255, 255, 255, 55, 55, 55}));
  EXPECT_EQ(img.BitsPerPixel(), 24);
}

TEST(GS_RasterImage, TableOnlyOnConvertWhenSwitchIsSet) {
  TestImage img;
  img.set(1, 1, GS_CS_GRAY, 8, {10});
  img.setCSConvOpt(GS_CS_GRAY, GS_CS_RGB);
  EXPECT_EQ(img.setCSpaceConvert(GS_CSCONV_ON_CONVERT), GS_CSCONV_ON_CONVERT);
  ASSERT_EQ(img.gl_LoadImageData(false), 0);
  EXPECT_EQ(img.getClSpace(), GS_CS_GRAY);
  ASSERT_EQ(img.gl_ConvertImage(), 0);
  EXPECT_EQ(img.getClSpace(), GS_CS_RGB);
}

TEST(GS_RasterImage, ProofImageDataDropsMissingRows) {
  TestImage img;
  img.set(10, 5, GS_CS_GRAY, 4, std::vector<unsigned char>(12));  // 5 bytes a row
  img.proofImageData();
  EXPECT_EQ(img.Rows(), 2);
}

// Sizes read from a header are bounded before anything is allocated.
TEST(GS_RasterImage, PlaneSizesAreBounded) {
  auto code = [](int64_t w, int64_t h, int64_t bpp) {
    try {
      TestImage::checkedPlaneBytes(w, h, bpp, GS_ERR_BMP_INVALID);
    } catch (const GS_Error& e) {
      return e.errCode();
    }
    return 0;
  };
  EXPECT_EQ(TestImage::checkedPlaneBytes(10, 3, 1, 123), 6u);
  EXPECT_EQ(TestImage::checkedPlaneBytes(3, 2, 24, 123), 18u);
  EXPECT_EQ(code(0, 10, 8), 123);
  EXPECT_EQ(code(10, -1, 8), 123);
  EXPECT_EQ(code(1 << 20, 1 << 20, 32), 123);
  EXPECT_EQ(code(INT64_MAX / 2, 3, 64), 123);
}

TEST(GS_RasterImage, DataPresentAgainstTheStream) {
  TestImage img;  // over an empty stream
  EXPECT_NO_THROW(img.requireDataPresent(0, 0, GS_ERR_BMP_INVALID));
  EXPECT_THROW(img.requireDataPresent(0, 1, GS_ERR_BMP_INVALID), GS_Error);
  EXPECT_THROW(img.requireDataPresent(5, 0, GS_ERR_BMP_INVALID), GS_Error);
}

TEST(GS_RasterImage, BaseConversionIsRefusedWithItsOwnCode) {
  TestImage img;
  std::stringstream out;
  EXPECT_EQ(img.gl_ImageConvert(out, PNG2PNG, 0), GS_ERR_UNSUPPORTED_CONVERSION);
  EXPECT_TRUE(out.str().empty());
  EXPECT_EQ(img.errCode(), GS_ERR_UNSUPPORTED_CONVERSION);
  // Nothing is left at the path when the conversion fails.
  std::string path = ::testing::TempDir() + "imagesvc_refused.png";
  std::remove(path.c_str());
  EXPECT_EQ(img.gl_ImageConvert(path.c_str(), PNG2PNG, 0), GS_ERR_UNSUPPORTED_CONVERSION);
  EXPECT_FALSE(std::ifstream(path).good());
  CPBlockTD block;
  EXPECT_EQ(img.gl_GetColorProfileData(block), 0);
  EXPECT_EQ(block.size, 0);
  EXPECT_EQ(img.gl_ReleaseColorProfileData(block), 0);
}
