#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gsmp_image.h"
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

namespace {

float spline(float t) {
  if (t > 2) return 0;
  auto p3 = [](float u) { return u > 0 ? u * u * u : 0.0f; };
  return (p3(t + 2) - 4 * p3(t + 1) + 6 * p3(t) - 4 * p3(t - 1)) / 6;
}

// Each output pixel on its own, every source pixel through readPixel: what the row-wise resampler
// must give byte for byte.
template <class Sampler>
struct OneByOne : Sampler {
  using Sampler::Sampler;
  void run(GSMP_SAMPLINGTYPE method) {
    this->m_outWidth = this->m_dst.width;
    this->m_outHeight = this->m_dst.height;
    const int W = this->m_src.width, H = this->m_src.height;
    const double sx = double(W) / this->m_outWidth, sy = double(H) / this->m_outHeight;
    for (int i = 0; i < this->m_outHeight; ++i)
      for (int j = 0; j < this->m_outWidth; ++j) {
        GSMP_Pixel out;
        if (method == GSMP_NEAREST) {
          out = this->readPixel(std::min(W - 1, int((j + 0.5) * sx)), std::min(H - 1, int((i + 0.5) * sy)));
        } else if (method == GSMP_AVERAGE) {
          const double x0 = sx * j, x1 = std::min<double>(W, sx * (j + 1));
          const double y0 = sy * i, y1 = std::min<double>(H, sy * (i + 1));
          double sum[4] = {}, total = 0;
          for (int y = int(y0); y < y1 && y < H; ++y) {
            const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
            for (int x = int(x0); wy > 0 && x < x1 && x < W; ++x) {
              const double wx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
              if (wx <= 0) continue;
              const GSMP_Pixel p = this->readPixel(x, y);
              out.count = p.count, out.bits = p.bits;
              for (int c = 0; c < p.count; ++c) sum[c] += p.c[c] * wx * wy;
              total += wx * wy;
            }
          }
          for (int c = 0; total > 0 && c < out.count; ++c) out.c[c] = float(sum[c] / total);
        } else {
          const float x = float(j * sx), y = float(i * sy);
          const float fx = x - std::floor(x), fy = y - std::floor(y);
          const int bx = int(std::floor(x)), by = int(std::floor(y));
          double sum[4] = {};
          for (int k = -1; k <= 2; ++k)
            for (int l = -1; l <= 2; ++l) {
              const float w = spline(k - fy) * spline(fx - l);
              const GSMP_Pixel p = this->readPixel(std::clamp(l + bx, 0, W - 1), std::clamp(k + by, 0, H - 1));
              out.count = p.count, out.bits = p.bits;
              for (int c = 0; c < p.count; ++c) sum[c] += w * p.c[c];
            }
          for (int c = 0; c < out.count; ++c) out.c[c] = float(sum[c]);
        }
        this->writePixel(j, i, out);
      }
  }
};

}  // namespace

TEST(Downsample, RowsGiveWhatPixelByPixelGives) {
  struct Layout {
    const char* name;
    int bpc, bpp;
    bool palette;
  };
  const Layout layouts[] = {{"grey 1", 1, 1, false},   {"grey 2", 2, 2, false},  {"grey 4", 4, 4, false},
                            {"grey 8", 8, 8, false},   {"grey 16", 16, 16, false}, {"565", 5, 16, false},
                            {"rgb 8", 8, 24, false},   {"cmyk 8", 8, 32, false}, {"rgb 16", 16, 48, false},
                            {"cmyk 16", 16, 64, false}, {"index 4", 4, 4, true},  {"index 8", 8, 8, true}};
  struct Size {
    int w, h, outW, outH;
  };
  const Size sizes[] = {{37, 23, 11, 7}, {37, 23, 36, 22}, {40, 40, 20, 20}, {9, 31, 1, 4}};
  // A palette of a few greys and colours, fewer entries than a byte can index.
  Bytes palette;
  for (int e = 0; e < 13; ++e)
    for (int c = 0; c < 3; ++c) palette.push_back(static_cast<unsigned char>((e * 37 + c * 91) % 256));
  uint32_t seed = 12345;
  for (const Layout& l : layouts)
    for (const Size& z : sizes)
      for (GSMP_SAMPLINGTYPE method : {GSMP_AVERAGE, GSMP_NEAREST, GSMP_BICUBIC}) {
        SCOPED_TRACE(::testing::Message() << l.name << " " << z.w << "x" << z.h << " -> " << z.outW << "x"
                                          << z.outH << " method " << method);
        GSMP_SRC_IMGDATA src;
        src.bitsPerComponent = l.bpc;
        src.bitsPerPixel = l.bpp;
        src.width = z.w;
        src.height = z.h;
        if (l.bpp < 8) {
          src.alignment = 8;
          src.padBits = TestImage::getImgPadBits(z.w, l.bpp, 8);
        }
        const size_t rowBytes = (size_t(z.w) * l.bpp + src.padBits) / 8;
        Bytes data(rowBytes * z.h);
        for (unsigned char& b : data) b = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 24);
        src.data = data.data();
        src.dataLength = static_cast<int32_t>(data.size());
        if (l.palette) {
          src.paletteCount = 13;  // indices past it read as black
          src.paletteEntrySize = 3;
          src.paletteBits = 8;
          src.colorMap = palette.data();
        }
        auto run = [&](bool rows) {
          GSMP_DST_IMGDATA dst;
          dst.width = z.outW;
          dst.height = z.outH;
          dst.padBits = l.bpp < 8 ? TestImage::getImgPadBits(z.outW, l.bpp, 8) : 0;
          Bytes out((size_t(z.outW) * l.bpp + dst.padBits) / 8 * z.outH, 0);
          dst.data = out.data();
          const bool paletteSampler = l.palette && method != GSMP_NEAREST;
          if (rows) {
            std::unique_ptr<GSMP_ColorImage> s(paletteSampler ? new GSMP_PaletteImage(src, dst)
                                                               : new GSMP_ColorImage(src, dst));
            EXPECT_TRUE(s->validate());
            s->resample(method);
          } else if (paletteSampler) {
            OneByOne<GSMP_PaletteImage>(src, dst).run(method);
          } else {
            OneByOne<GSMP_ColorImage>(src, dst).run(method);
          }
          return out;
        };
        EXPECT_EQ(run(true), run(false));
      }
}

}  // namespace downsample_test

namespace downsample_test {

// Indices into a palette of the 256 greys in order are sampled as grey samples; the
// result must be what matching the palette's colours gives, and any other palette
// (here one entry off the ramp) must still be matched.
TEST(Downsample, GreyRampPaletteGivesThePaletteSamplersIndices) {
  constexpr int kW = 61, kH = 43, kOutW = 17, kOutH = 12;
  Bytes data(size_t(kW) * kH);
  uint32_t seed = 99;
  for (unsigned char& b : data) b = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 24);
  for (bool offRamp : {false, true})
    for (GSMP_SAMPLINGTYPE method : {GSMP_AVERAGE, GSMP_BICUBIC}) {
      SCOPED_TRACE(::testing::Message() << "off ramp " << offRamp << " method " << method);
      Bytes palette;
      for (int e = 0; e < 256; ++e) palette.insert(palette.end(), 3, static_cast<unsigned char>(e));
      if (offRamp) palette[128 * 3 + 2] = 131;
      GSMP_SRC_IMGDATA src;
      src.bitsPerComponent = src.bitsPerPixel = 8;
      src.width = kW, src.height = kH;
      src.data = data.data();
      src.dataLength = static_cast<int32_t>(data.size());
      src.paletteCount = 256, src.paletteEntrySize = 3, src.paletteBits = 8;
      src.colorMap = palette.data();
      GSMP_DST_IMGDATA dst;
      dst.width = kOutW, dst.height = kOutH;
      Bytes matched(size_t(kOutW) * kOutH, 0);
      dst.data = matched.data();
      GSMP_PaletteImage sampler(src, dst);
      ASSERT_TRUE(sampler.validate());
      sampler.resample(method);

      TestImage img;
      img.setPalette(palette);
      img.set(kW, kH, GS_CS_INDEXED, 8, data);
      img.setBitsPerPixel(8);
      img.gl_setDownsample(kOutW, kOutH, method);
      ASSERT_EQ(img.gl_LoadImageData(false), 0);
      EXPECT_EQ(dataOf(img), matched);
    }
}

}  // namespace downsample_test
