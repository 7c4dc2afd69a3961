#include <gtest/gtest.h>

#include "test_image.h"

namespace downsample_test {

using namespace imagesvc_test;

namespace {
using Bytes = std::vector<unsigned char>;
Bytes dataOf(const GS_RasterImage& img) {
  return Bytes(img.getImageData(), img.getImageData() + img.getImageDataSize());
}
Bytes ramp(int w, int h, int comps) {
  Bytes b(static_cast<size_t>(w) * h * comps);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 7);
  return b;
}
}  // namespace

TEST(Downsample, RatioSizes) {
  struct Case { float ratio; int size; };
  for (Case c : {Case{0.5f, 50}, Case{0.333f, 33}, Case{1.0f, 100}, Case{0.0f, 100}, Case{1.5f, 100}}) {
    SCOPED_TRACE(c.ratio);
    TestImage img;
    img.set(100, 100, GS_CS_RGB, 8, ramp(100, 100, 3));
    img.gl_setDownsample(c.ratio, GSMP_BICUBIC);
    ASSERT_EQ(img.gl_LoadImageData(false), 0);
    EXPECT_EQ(img.Columns(), c.size);
    EXPECT_EQ(img.Rows(), c.size);
    EXPECT_EQ(img.getImageDataSize(), c.size * c.size * 3);
  }
}

TEST(Downsample, SizeRequestsThatDoNotReduceAreDropped) {
  struct Case { int w, h; };
  for (Case c : {Case{40, 20}, Case{40, 30}, Case{80, 10}, Case{0, 10}}) {
    TestImage img(72);
    img.set(40, 30, GS_CS_GRAY, 8, ramp(40, 30, 1));
    img.gl_setDownsample(c.w, c.h, GSMP_NEAREST);
    ASSERT_EQ(img.gl_LoadImageData(false), 0);
    EXPECT_EQ(img.Columns(), 40);
    EXPECT_EQ(img.Rows(), 30);
    EXPECT_EQ(dataOf(img), ramp(40, 30, 1));
  }
}

TEST(Downsample, NearestAndAreaAverage) {
  // 4 x 2 grey: rows {0 10 20 30} {40 50 60 70}
  Bytes src = {0, 10, 20, 30, 40, 50, 60, 70};
  TestImage nearest;
  nearest.set(4, 2, GS_CS_GRAY, 8, src);
  nearest.gl_setDownsample(2, 1, GSMP_NEAREST);
  ASSERT_EQ(nearest.gl_LoadImageData(false), 0);
  EXPECT_EQ(dataOf(nearest), (Bytes{50, 70}));  // centres at (1, 1) and (3, 1)

  TestImage average;
  average.set(4, 2, GS_CS_GRAY, 8, src);
  average.gl_setDownsample(2, 1, GSMP_AVERAGE);
  ASSERT_EQ(average.gl_LoadImageData(false), 0);
  EXPECT_EQ(dataOf(average), (Bytes{25, 45}));
  EXPECT_FLOAT_EQ(average.ContentWidth(), 2 / 72.0f);

  // Non-integer boxes weigh partly covered pixels: 3 -> 2 covers 1.5 pixels each.
  TestImage third;
  third.set(3, 1, GS_CS_GRAY, 8, {0, 90, 180});
  third.gl_setDownsample(2, 1, GSMP_AVERAGE);  // height stays: not a reduction
  ASSERT_EQ(third.gl_LoadImageData(false), 0);
  EXPECT_EQ(third.Columns(), 3);
}

TEST(Downsample, BicubicKeepsAFlatImageFlat) {
  TestImage img;
  img.set(9, 9, GS_CS_RGB, 8, Bytes(9 * 9 * 3, 120));
  img.gl_setDownsample(4, 4, GSMP_BICUBIC);
  ASSERT_EQ(img.gl_LoadImageData(false), 0);
  EXPECT_EQ(dataOf(img), Bytes(4 * 4 * 3, 120));
}

TEST(Downsample, OneBitRowsArePadded) {
  EXPECT_EQ(TestImage::getImgPadBits(5, 1, 8), 3);
  EXPECT_EQ(TestImage::getImgPadBits(8, 1, 8), 0);
  EXPECT_EQ(TestImage::getImgPadBits(0.5f, 10, 1, 8), 3);
  EXPECT_EQ(TestImage::getImgDataBytes(5, 4, 1, 3), 4);
  EXPECT_EQ(TestImage::getImgDataBytes(0, 4, 1, 3), 0);
  EXPECT_EQ(TestImage::getImgDataBytes(5, 4, 1, -1), 0);
  EXPECT_EQ(TestImage::getImgDataBytes(0.5f, 10, 3, 24, 0), 45);

  TestImage img;
  // 10 x 2, 1 bit: all black but the last column of each row.
  img.set(10, 2, GS_CS_GRAY, 1, {0x00, 0x40, 0x00, 0x40});
  img.setBitsPerPixel(1);
  img.gl_setDownsample(5, 1, GSMP_NEAREST);
  ASSERT_EQ(img.gl_LoadImageData(false), 0);
  EXPECT_EQ(img.Columns(), 5);
  // Sampled columns 1, 3, 5, 7, 9 of row 1: only the last is white; pad bits clear.
  EXPECT_EQ(dataOf(img), (Bytes{0x08}));
}

TEST(Downsample, PaletteAndAlphaPlanes) {
  TestImage img;
  img.setPalette({0, 0, 0, 255, 255, 255, 250, 0, 0});
  // 4 x 4 indices: left half 1 (white), right half 2 (red).
  Bytes idx;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) idx.push_back(x < 2 ? 1 : 2);
  img.set(4, 4, GS_CS_INDEXED, 8, idx);
  img.setBitsPerPixel(8);
  img.setAlpha(Bytes(16, 200), GS_TRANS_ALPHA);
  img.gl_setDownsample(0.5f, GSMP_AVERAGE);
  ASSERT_EQ(img.gl_LoadImageData(false), 0);
  EXPECT_EQ(dataOf(img), (Bytes{1, 2, 1, 2}));
  ASSERT_EQ(img.getAlphaDataSize(), 4);
  EXPECT_EQ(img.getAlphaData()[3], 200);
}

TEST(Downsample, BicubicUsesTheLastRowBelowTheImage) {
  // A vertical ramp 0, 100, 200: the last output row reads rows clamped to the image.
  TestImage img;
  img.set(1, 3, GS_CS_GRAY, 8, {0, 100, 200});
  img.gl_setDownsample(0.7f, GSMP_BICUBIC);  // 3 -> 2 rows, but 1 -> 0 columns: dropped
  ASSERT_EQ(img.gl_LoadImageData(false), 0);
  EXPECT_EQ(img.Rows(), 3);

  TestImage wide;
  Bytes d;
  for (int y = 0; y < 3; ++y) d.insert(d.end(), 4, static_cast<unsigned char>(y * 100));
  wide.set(4, 3, GS_CS_GRAY, 8, d);
  wide.gl_setDownsample(2, 2, GSMP_BICUBIC);
  ASSERT_EQ(wide.gl_LoadImageData(false), 0);
  Bytes got = dataOf(wide);
  ASSERT_EQ(got.size(), 4u);
  // Row 0 samples y = 0: (1 x 0 + 4 x 0 + 1 x 100) / 6; row 1 samples y = 1.5.
  EXPECT_EQ(got[0], 17);
  EXPECT_EQ(got[2], 148);  // (0 + 23 x 100 + 23 x 200 + 1 x 200) / 48
}

}  // namespace downsample_test
