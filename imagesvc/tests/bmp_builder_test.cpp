#include "imagesvc/gs_bmp_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "tool_helpers.h"

using namespace QXGraphicService_NS;
using namespace imagesvc_test;

namespace {

using Bytes = std::vector<unsigned char>;
struct FreeDeleter {
  void operator()(unsigned char* p) const { std::free(p); }
};
using File = std::unique_ptr<unsigned char, FreeDeleter>;

uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// ImageMagick's reading of a file as 8-bit RGB samples.
Bytes magickRgb(const std::string& path, const std::string& ops = "") {
  ToolResult r = RunTool("convert '" + path + "' " + ops + " -depth 8 rgb:- 2>/dev/null");
  EXPECT_EQ(r.exitCode, 0) << path;
  return Bytes(r.out.begin(), r.out.end());
}

}  // namespace

TEST(BmpBuilder, HeaderAndSizes) {
  const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  unsigned char* out = nullptr;
  int32_t size = GS_BuildBmp(rgb.data(), 9, nullptr, 8, 3, 1, 2835, 3780, 3, &out);
  File f(out);
  ASSERT_EQ(size, 66);
  const unsigned char* p = f.get();
  EXPECT_EQ(std::memcmp(p, "BM", 2), 0);
  EXPECT_EQ(le32(p + 2), 66u);
  EXPECT_EQ(le32(p + 10), 54u);
  EXPECT_EQ(le32(p + 14), 40u);
  EXPECT_EQ(le32(p + 18), 3u);
  EXPECT_EQ(le32(p + 22), 1u);
  EXPECT_EQ(le16(p + 26), 1);
  EXPECT_EQ(le16(p + 28), 24);
  EXPECT_EQ(le32(p + 30), 0u);
  EXPECT_EQ(le32(p + 34), 12u);
  EXPECT_EQ(le32(p + 38), 2835u);
  EXPECT_EQ(le32(p + 42), 3780u);
  const Bytes row(p + 54, p + 66);
  EXPECT_EQ(row, (Bytes{0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}));

  const Bytes bits = {0xFF, 0xC0, 0x00, 0x00};  // 10 x 2, 1 bit
  size = GS_BuildBmp(bits.data(), 4, nullptr, 1, 10, 2, 0, 0, 1, &out);
  File f1(out);
  ASSERT_EQ(size, 70);
  EXPECT_EQ(le32(f1.get() + 10), 62u);
  EXPECT_EQ(le16(f1.get() + 28), 1);
  EXPECT_EQ(le32(f1.get() + 58), 0x00FFFFFFu);  // black, then white
  EXPECT_EQ(f1.get()[62 + 4], 0xFF);              // the top row is stored last

  const Bytes grey(6 * 2, 9);
  size = GS_BuildBmp(grey.data(), 12, nullptr, 8, 6, 2, 0, 0, 1, &out);
  File f8(out);
  ASSERT_EQ(size, 1078 + 16);
  EXPECT_EQ(f8.get()[54 + 4 * 200], 200);
}

TEST(BmpBuilder, NothingToBuild) {
  const Bytes rgb(12, 0);
  unsigned char* out = reinterpret_cast<unsigned char*>(1);
  EXPECT_EQ(GS_BuildBmp(nullptr, 12, nullptr, 8, 2, 2, 0, 0, 3, &out), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(GS_BuildBmp(rgb.data(), 12, nullptr, 8, 0, 2, 0, 0, 3, &out), 0);
  EXPECT_EQ(GS_BuildBmp(rgb.data(), 12, nullptr, 8, 2, 2, 0, 0, 2, &out), 0);
  EXPECT_EQ(GS_BuildBmp(rgb.data(), 6, nullptr, 8, 2, 2, 0, 0, 3, &out), 0);  // data too short
  EXPECT_EQ(GS_BuildBmpWithAlpha(rgb.data(), nullptr, 2, 2, 0, 0, 5, &out), 0);
  GS_RotateBmpTD in;
  in.out = &out;
  EXPECT_EQ(GS_BuildRotatedBmp(in), 0);
}

TEST(BmpBuilder, AlphaBlendsOnWhiteOrIsKept) {
  const Bytes red = {255, 0, 0};
  const Bytes alpha = {0};
  unsigned char* out = nullptr;
  ASSERT_EQ(GS_BuildBmp(red.data(), 3, alpha.data(), 8, 1, 1, 0, 0, 3, &out), 58);
  File plain(out);
  EXPECT_EQ(Bytes(plain.get() + 54, plain.get() + 57), (Bytes{255, 255, 255}));
  ASSERT_EQ(GS_BuildBmpWithAlpha(red.data(), alpha.data(), 1, 1, 0, 0, 3, &out), 58);
  File kept(out);
  EXPECT_EQ(le16(kept.get() + 28), 32);
  EXPECT_EQ(Bytes(kept.get() + 54, kept.get() + 58), (Bytes{0, 0, 255, 0}));
  const Bytes half = {128};
  ASSERT_EQ(GS_BuildBmp(red.data(), 3, half.data(), 8, 1, 1, 0, 0, 3, &out), 58);
  File blended(out);
  EXPECT_EQ(Bytes(blended.get() + 54, blended.get() + 57), (Bytes{127, 127, 255}));
}

TEST(BmpBuilder, RotatedTwoByThree) {
  // 2 x 3 RGB, pixels numbered 1..6 row by row.
  Bytes rgb;
  for (int i = 1; i <= 6; ++i) rgb.insert(rgb.end(), {static_cast<unsigned char>(i * 10), 0, 0});
  unsigned char* out = nullptr;
  GS_RotateBmpTD in;
  in.data = rgb.data();
  in.width = 2;
  in.height = 3;
  in.bitsPerPixel = 24;
  in.angle = 90;
  in.out = &out;
  int32_t size = GS_BuildRotatedBmp(in);
  File f(out);
  ASSERT_EQ(size, 54 + 2 * 12);
  EXPECT_EQ(le32(f.get() + 18), 3u);
  EXPECT_EQ(le32(f.get() + 22), 2u);
  // The top displayed row (stored last) is the left column read bottom to top: 5, 3, 1.
  const unsigned char* top = f.get() + 54 + 12;
  EXPECT_EQ(top[2], 50);
  EXPECT_EQ(top[5], 30);
  EXPECT_EQ(top[8], 10);
}

// Each depth turned by each angle reads back in ImageMagick as its own rotation of the source.
TEST(BmpBuilder, RotationMatchesImageMagick) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert not on PATH (scripts/setup)";
  const int W = 13, H = 7;
  Bytes map;
  for (int i = 0; i < 16; ++i)
    map.insert(map.end(), {static_cast<unsigned char>(i * 16), static_cast<unsigned char>(255 - i * 9),
                           static_cast<unsigned char>(i * 5 + 3)});
  struct Depth { int bpp; };
  for (Depth d : {Depth{1}, Depth{4}, Depth{8}, Depth{24}, Depth{32}}) {
    // Source data in the decoded layout, and the same image as a plain BMP.
    Bytes data, alpha;
    const size_t rowBytes = d.bpp <= 8 ? (W * d.bpp + 7) / 8 : W * 3;
    data.assign(rowBytes * H, 0);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        if (d.bpp <= 8) {
          unsigned v = static_cast<unsigned>(x * 3 + y * 5) % (1u << std::min(d.bpp, 4));
          size_t bit = static_cast<size_t>(x) * d.bpp;
          data[y * rowBytes + bit / 8] |= static_cast<unsigned char>(v << (8 - d.bpp - bit % 8));
        } else {
          unsigned char* p = &data[y * rowBytes + x * 3];
          p[0] = static_cast<unsigned char>(x * 19);
          p[1] = static_cast<unsigned char>(y * 37);
          p[2] = static_cast<unsigned char>((x + y) * 11);
        }
      }
    if (d.bpp == 32) alpha.assign(W * H, 255);
    const Bytes* palette = d.bpp <= 8 ? &map : nullptr;
    const int paletteSize = d.bpp == 1 ? 6 : 48;

    // The unrotated reference: the rotating builder at 180 turned back by ImageMagick is
    // checked against an explicit rendering of the source.
    Bytes srcRgb;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        if (d.bpp <= 8) {
          size_t bit = static_cast<size_t>(x) * d.bpp;
          unsigned v = (data[y * rowBytes + bit / 8] >> (8 - d.bpp - bit % 8)) & ((1u << d.bpp) - 1);
          srcRgb.insert(srcRgb.end(), map.begin() + v * 3, map.begin() + v * 3 + 3);
        } else {
          srcRgb.insert(srcRgb.end(), data.begin() + y * rowBytes + x * 3, data.begin() + y * rowBytes + x * 3 + 3);
        }
      }
    Bytes srcBmp;
    {
      unsigned char* out = nullptr;
      int32_t n = GS_BuildBmp(srcRgb.data(), static_cast<int32_t>(srcRgb.size()), nullptr, 8, W, H, 0, 0, 3, &out);
      ASSERT_GT(n, 0);
      srcBmp.assign(out, out + n);
      std::free(out);
    }
    const std::string srcPath = TempPath("src" + std::to_string(d.bpp) + ".bmp");
    ASSERT_TRUE(WriteFile(srcPath, srcBmp.data(), srcBmp.size()));
    ASSERT_EQ(magickRgb(srcPath), srcRgb);

    for (int angle : {90, 180, 270}) {
      SCOPED_TRACE("bpp " + std::to_string(d.bpp) + " angle " + std::to_string(angle));
      unsigned char* out = nullptr;
      GS_RotateBmpTD in;
      in.data = data.data();
      in.colorMap = palette ? palette->data() : nullptr;
      in.colorMapSize = palette ? paletteSize : 0;
      in.width = W;
      in.height = H;
      in.xPelsPerMetre = in.yPelsPerMetre = 2835;
      in.bitsPerPixel = d.bpp;
      in.alpha = alpha.empty() ? nullptr : alpha.data();
      in.angle = angle;
      in.out = &out;
      int32_t n = GS_BuildRotatedBmp(in);
      ASSERT_GT(n, 0);
      File f(out);
      const std::string path = TempPath("rot" + std::to_string(d.bpp) + "_" + std::to_string(angle) + ".bmp");
      ASSERT_TRUE(WriteFile(path, f.get(), static_cast<size_t>(n)));
      EXPECT_EQ(le32(f.get() + 2), static_cast<uint32_t>(n));
      Bytes ours = magickRgb(path);
      Bytes theirs = magickRgb(srcPath, "-rotate " + std::to_string(angle));
      EXPECT_EQ(ours.size(), static_cast<size_t>(W * H * 3));
      EXPECT_TRUE(ours == theirs);
      std::remove(path.c_str());
    }
    std::remove(srcPath.c_str());
  }
}
