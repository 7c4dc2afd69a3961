#include <gtest/gtest.h>

#include "test_image.h"

using namespace imagesvc_test;

namespace {
std::vector<unsigned char> dataOf(const GS_RasterImage& img) {
  return std::vector<unsigned char>(img.getImageData(), img.getImageData() + img.getImageDataSize());
}
using Bytes = std::vector<unsigned char>;
}  // namespace

TEST(ConvertColorSpace, RgbToCmyk) {
  struct Case { Bytes rgb, cmyk; };
  const Case cases[] = {
      {{255, 255, 255}, {0, 0, 0, 0}},
      {{0, 0, 0}, {0, 0, 0, 255}},
      {{255, 0, 0}, {0, 255, 255, 0}},
      {{128, 64, 32}, {0, 127, 191, 127}},
  };
  for (const Case& c : cases) {
    TestImage img;
    img.set(1, 1, GS_CS_RGB, 8, c.rgb);
    ASSERT_EQ(img.ConvertColorSpace(GS_CS_RGB, GS_CS_CMYK), 0);
    EXPECT_EQ(dataOf(img), c.cmyk);
    EXPECT_EQ(img.getClSpace(), GS_CS_CMYK);
    EXPECT_EQ(img.ClSpace(), GS_CS_CMYK);
  }
}

TEST(ConvertColorSpace, FormulaPairs) {
  struct Case { const char* name; GS_ColorSpace from; int bits; Bytes in; GS_ColorSpace to; Bytes out; };
  const Case cases[] = {
      {"grey to rgb", GS_CS_GRAY, 8, {7, 200}, GS_CS_RGB, {7, 7, 7, 200, 200, 200}},
      {"rgb to grey", GS_CS_RGB, 8, {255, 0, 0, 10, 20, 30}, GS_CS_GRAY, {76, 18}},
      {"rgb to ycbcr", GS_CS_RGB, 8, {255, 255, 255}, GS_CS_YCBCR, {255, 128, 128}},
      {"cmyk to rgb", GS_CS_CMYK, 8, {0, 255, 255, 0, 0, 0, 0, 255}, GS_CS_RGB, {255, 0, 0, 0, 0, 0}},
      {"cmyk to grey", GS_CS_CMYK, 8, {0, 0, 0, 0}, GS_CS_GRAY, {255}},
      {"ycbcr to rgb", GS_CS_YCBCR, 8, {128, 128, 128}, GS_CS_RGB, {128, 127, 128}},
      {"ycck to cmyk", GS_CS_YCCK, 8, {255, 128, 128, 40}, GS_CS_CMYK, {0, 1, 0, 40}},
      {"lab white", GS_CS_LAB, 8, {255, 128, 128}, GS_CS_RGB, {255, 254, 254}},
      {"lab black", GS_CS_LAB, 8, {0, 128, 128}, GS_CS_RGB, {8, 8, 8}},
      {"grey 1-bit to rgb", GS_CS_GRAY, 1, {0x80}, GS_CS_RGB, {255, 255, 255}},
      {"indexed to rgb", GS_CS_INDEXED, 8, {1, 0}, GS_CS_RGB, {4, 5, 6, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage img;
    int columns = static_cast<int>(c.out.size()) / (c.to == GS_CS_GRAY ? 1 : c.to == GS_CS_CMYK ? 4 : 3);
    if (c.from == GS_CS_INDEXED) img.setPalette({1, 2, 3, 4, 5, 6});
    img.set(columns, 1, c.from, c.bits, c.in);
    ASSERT_EQ(img.ConvertColorSpace(c.from, c.to), 0);
    EXPECT_EQ(dataOf(img), c.out);
    EXPECT_EQ(img.getClSpace(), c.to);
    EXPECT_EQ(img.getBitsPerComponent(), 8);
    EXPECT_EQ(img.getCtype(), GS_COMP_NONE);
  }
}

TEST(ConvertColorSpace, Errors) {
  TestImage empty;
  EXPECT_EQ(empty.ConvertColorSpace(GS_CS_RGB, GS_CS_CMYK), GS_ERR_NO_DATA);
  TestImage idx;
  idx.setPalette({1, 2, 3});
  idx.set(1, 1, GS_CS_INDEXED, 8, {0});
  EXPECT_EQ(idx.ConvertColorSpace(GS_CS_INDEXED, GS_CS_GRAY), GS_ERR_UNKNOWN_CSPACE);
  EXPECT_EQ(idx.ConvertColorSpaceToGray(GS_CS_INDEXED), GS_ERR_CSPACE_PAIR);
  TestImage ten;
  ten.set(1, 1, static_cast<GS_ColorSpace>(10), 8, {1, 2, 3});
  EXPECT_EQ(ten.ConvertColorSpace(10, GS_CS_GRAY), GS_ERR_UNKNOWN_CSPACE);
}

// Lab (101) and LogLuv (100) are refused by the colour-managed path; the formulas
// then convert them, and the conversion reports success.
TEST(ConvertColorSpace, FallbackConversionReportsSuccess) {
  TestImage lab;
  lab.set(1, 1, GS_CS_LAB, 8, {255, 128, 128});
  // Lab is not taken by the colour-managed path (101) but converts by formula.
  EXPECT_EQ(lab.ConvertColorSpace(GS_CS_LAB, GS_CS_CMYK), 0);
  EXPECT_EQ(lab.getClSpace(), GS_CS_CMYK);
  EXPECT_EQ(dataOf(lab), (Bytes{0, 1, 1, 0}));

  TestImage luv;
  // L = 0 is black in the 32-bit encoding.
  luv.set(1, 1, GS_CS_LOGLUV, 16, {0, 0, 0, 0, 0, 0});
  EXPECT_EQ(luv.ConvertColorSpace(GS_CS_LOGLUV, GS_CS_RGB), 0);
  EXPECT_EQ(dataOf(luv), (Bytes{0, 0, 0}));
  EXPECT_EQ(luv.getBitsPerComponent(), 8);
}

TEST(ConvertColorSpace, RgbToGrayThroughTheReduction) {
  TestImage img;
  img.set(1, 1, GS_CS_RGB, 8, {100, 200, 50});
  ASSERT_EQ(img.ConvertColorSpaceToGray(GS_CS_RGB), 0);
  EXPECT_EQ(dataOf(img), (Bytes{153}));  // 0.59*200 + 0.30*100 + 0.11*50 = 153.5
}

TEST(BitExpansion, GreyAndPalette) {
  TestImage g1;
  g1.set(10, 1, GS_CS_GRAY, 1, {0xA0, 0x40});
  g1.ConvGrayBits(8);
  EXPECT_EQ(dataOf(g1), (Bytes{255, 0, 255, 0, 0, 0, 0, 0, 0, 255}));
  EXPECT_EQ(g1.getBitsPerComponent(), 8);

  TestImage g1w;
  g1w.set(3, 1, GS_CS_GRAY, 1, {0xA0});
  g1w.setZeroIsWhite(true);
  g1w.ConvGrayBits(8);
  EXPECT_EQ(dataOf(g1w), (Bytes{0, 255, 0}));

  TestImage g2;
  g2.set(4, 1, GS_CS_GRAY, 2, {0x1B});  // 0 1 2 3
  g2.ConvGrayBits(8);
  EXPECT_EQ(dataOf(g2), (Bytes{0, 85, 170, 255}));

  TestImage g4;
  g4.set(3, 2, GS_CS_GRAY, 4, {0x0F, 0x70, 0x12, 0x30});  // rows end on a byte
  g4.ConvGrayBits(8);
  EXPECT_EQ(dataOf(g4), (Bytes{0, 255, 119, 17, 34, 51}));

  TestImage p4;
  p4.set(3, 1, GS_CS_INDEXED, 4, {0x21, 0xF0});
  p4.ConvPaletteBits(8);
  EXPECT_EQ(dataOf(p4), (Bytes{2, 1, 15}));
  p4.ConvPaletteBits(8);  // already 8 bits: unchanged
  EXPECT_EQ(dataOf(p4), (Bytes{2, 1, 15}));

  TestImage p1;
  p1.setPalette({10, 20, 30, 40, 50, 60});
  p1.set(2, 1, GS_CS_INDEXED, 1, {0x40});
  p1.MakeRGBFromIndex();
  EXPECT_EQ(dataOf(p1), (Bytes{10, 20, 30, 40, 50, 60}));
}

// Samples of 3, 5, 6 and 7 bits straddle bytes; each row starts on a byte.
TEST(BitExpansion, GreySamplesAcrossByteBoundaries) {
  struct Case { int bits; Bytes packed; Bytes expanded; };
  const Case kCases[] = {
      // 5 bits: 31, 0, 16 | 1, 2, 30 (two bytes a row)
      {5, {0xF8, 0x20, 0x08, 0xBC}, {255, 0, 131, 8, 16, 246}},
      // 3 bits: 7, 1, 4 | 2, 5, 0
      {3, {0xE6, 0x00, 0x54, 0x00}, {255, 36, 145, 72, 182, 0}},
      // 6 bits: 63, 1, 32 | 0, 62, 3
      {6, {0xFC, 0x18, 0x00, 0x03, 0xE0, 0xC0}, {255, 4, 129, 0, 250, 12}},
      // 7 bits: 127, 64, 1 | 0, 0, 127
      {7, {0xFF, 0x00, 0x08, 0x00, 0x03, 0xF8}, {255, 128, 2, 0, 0, 255}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bits);
    TestImage img;
    img.set(3, 2, GS_CS_GRAY, c.bits, c.packed);
    Bytes out(6, 0xAA);
    ASSERT_TRUE(img.expandGray(out.data()));
    EXPECT_EQ(out, c.expanded);
  }
}

TEST(BitExpansion, InvertAndWhitePixel) {
  TestImage g;
  g.set(2, 1, GS_CS_GRAY, 8, {0, 250});
  g.InvertImageData();
  EXPECT_EQ(dataOf(g), (Bytes{255, 5}));
  EXPECT_TRUE(g.ZeroIsWhite());
  float v[4];
  unsigned char n = 0;
  g.getWhitePixel(v, n);
  EXPECT_EQ(n, 1);
  EXPECT_FLOAT_EQ(v[0], 0.0f);

  struct Case { GS_ColorSpace cs; unsigned char count; float first; };
  for (Case c : {Case{GS_CS_RGB, 3, 1}, Case{GS_CS_CMYK, 4, 0}, Case{GS_CS_YCCK, 4, 0}, Case{GS_CS_LAB, 3, 100}}) {
    TestImage img;
    img.set(1, 1, c.cs, 8, {0, 0, 0, 0});
    img.getWhitePixel(v, n);
    EXPECT_EQ(n, c.count);
    EXPECT_FLOAT_EQ(v[0], c.first);
  }
  TestImage bad;
  bad.set(1, 1, static_cast<GS_ColorSpace>(10), 8, {0});
  EXPECT_THROW(bad.getWhitePixel(v, n), GS_Error);
  EXPECT_EQ(bad.errCode(), GS_ERR_UNKNOWN_CSPACE);
}

TEST(BitExpansion, PixelComponentsAndGreyPalettes) {
  TestImage img;
  img.setPalette({1, 2, 3, 9, 9, 9});
  img.set(4, 1, GS_CS_INDEXED, 2, {0x40});  // indices 1 0 0 0
  EXPECT_EQ(img.getPixelCompont(0, 0, false), 9);
  EXPECT_EQ(img.getPixelCompont(1, 2, false), 3);
  EXPECT_EQ(img.getPixelCompont(0, 1, true), 2);
  EXPECT_EQ(img.getPixelCompont(5, 0, true), 255);  // beyond the colour map
  TestImage rgb;
  rgb.set(1, 1, GS_CS_RGB, 8, {1, 2, 3});
  EXPECT_EQ(rgb.getPixelCompont(0, 0, false), 0);
  const unsigned char grey[] = {5, 5, 5, 0, 7, 7, 7, 0};
  EXPECT_TRUE(TestImage::IsGrayScale(grey, 2, 4));
  const unsigned char colour[] = {5, 5, 5, 7, 7, 8};
  EXPECT_FALSE(TestImage::IsGrayScale(colour, 2, 3));
}

TEST(OneBit, DitherOfRgbAndAlreadyOneBit) {
  TestImage img;
  // Black and white pixels: after the complement black is bright, so it sets its bit.
  img.set(2, 1, GS_CS_RGB, 8, {0, 0, 0, 255, 255, 255});
  ASSERT_TRUE(img.convertAnyBitTo1Bit());
  EXPECT_TRUE(img.ZeroIsWhite());
  EXPECT_EQ(dataOf(img), (Bytes{0x80, 0, 0, 0}));  // one row padded to 4 bytes
  EXPECT_EQ(img.getBitsPerComponent(), 1);
  EXPECT_EQ(img.getClSpace(), GS_CS_BILEVEL);

  TestImage one;
  one.set(8, 1, GS_CS_GRAY, 1, {0x0F});
  ASSERT_TRUE(one.convertAnyBitTo1Bit());
  EXPECT_EQ(dataOf(one), (Bytes{0xF0}));
}

TEST(OneBit, TransparentPixelsDropOut) {
  TestImage img;
  // Three black pixels, the middle one transparent (its dither threshold is 48).
  img.set(3, 1, GS_CS_RGB, 8, Bytes(9, 0));
  img.setAlpha({255, 0, 255}, GS_TRANS_ALPHA);
  ASSERT_TRUE(img.convertAnyBitTo1Bit());
  EXPECT_EQ(dataOf(img)[0], 0xA0);
}

TEST(Mask, ForcedMaskStrength) {
  auto maskOf = [](TestImage& img) {
    uint32_t n = img.gl_getMaskDataSize();
    return Bytes(img.gl_getMaskData(), img.gl_getMaskData() + n);
  };
  TestImage full;
  full.set(10, 2, GS_CS_RGB, 8, Bytes(60, 0));
  full.gl_setMaskOpt(GS_MASK4_OPAQUE);
  full.gl_createMask(100);
  EXPECT_EQ(full.getTransType(), GS_TRANS_MASK);
  EXPECT_TRUE(full.hasTransparency());
  EXPECT_EQ(maskOf(full), (Bytes{0xFF, 0xC0, 0xFF, 0xC0}));

  TestImage none;
  none.set(10, 2, GS_CS_RGB, 8, Bytes(60, 0));
  none.gl_setMaskOpt(GS_MASK4_OPAQUE);
  none.gl_createMask(0);
  EXPECT_EQ(maskOf(none), (Bytes{0, 0, 0, 0}));

  // Half strength: the dither masks out about half of the pixels.
  TestImage half;
  half.set(8, 8, GS_CS_GRAY, 8, Bytes(64, 0));
  half.gl_setMaskOpt(GS_MASK4_OPAQUE);
  half.gl_createMask(50);
  int set = 0;
  for (unsigned char b : maskOf(half)) set += __builtin_popcount(b);
  EXPECT_NEAR(set, 32, 2);
}

TEST(Mask, NothingWithoutTheOption) {
  TestImage img;
  img.set(4, 1, GS_CS_RGB, 8, Bytes(12, 0));
  img.gl_createMask(100);  // no mask kinds allowed
  EXPECT_EQ(img.gl_getMaskData(), nullptr);
  EXPECT_EQ(img.gl_getMaskDataSize(), 0u);

  TestImage alpha;
  alpha.set(2, 1, GS_CS_RGB, 8, Bytes(6, 0));
  alpha.setAlpha({0, 255}, GS_TRANS_ALPHA);
  alpha.gl_setMaskOpt(GS_MASK4_OPAQUE);  // alpha needs bit 2
  alpha.gl_createMask(0);
  EXPECT_EQ(alpha.gl_getMaskData(), nullptr);
  alpha.gl_setMaskOpt(GS_MASK4_ALPHA);
  alpha.gl_createMask(0);
  ASSERT_EQ(alpha.gl_getMaskDataSize(), 1u);
  EXPECT_EQ(alpha.gl_getMaskData()[0], 0x80);  // the transparent pixel is masked out
}

TEST(Mask, Alpha2MaskLevels) {
  TestImage img;
  img.set(3, 1, GS_CS_GRAY, 8, Bytes(3, 0));
  const unsigned char levels[] = {0, 255, 1};
  ASSERT_TRUE(img.Alpha2Mask(levels));
  // 0 is always masked; 255 never; 1 is masked where the threshold is above 0.
  EXPECT_EQ(img.gl_getMaskData()[0], 0x80 | 0x20);
  EXPECT_FALSE(img.Alpha2Mask(nullptr));
}
