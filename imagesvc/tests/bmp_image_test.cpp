// BMP image, judged against ImageMagick's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bmp_image.h"
#include "imagesvc/gs_graphic.h"
#include "tool_helpers.h"

using namespace QXGraphicService_NS;
using imagesvc_test::Decoded;
using imagesvc_test::ReadData;

namespace {

std::string AsRgb(const GS_RasterImage* im) {
  const int w = im->Columns(), h = im->Rows(), bits = im->getBitsPerComponent();
  const unsigned char* d = im->getImageData();
  const GS_ColorSpace cs = im->getClSpace();
  if (cs == GS_CS_RGB) return std::string(reinterpret_cast<const char*>(d), size_t(w) * h * 3);
  const size_t rowBytes = (size_t(w) * bits + 7) / 8;
  std::string out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t bit = size_t(x) * bits;
      const unsigned v = (d[y * rowBytes + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      if (cs == GS_CS_INDEXED)
        out.append(reinterpret_cast<const char*>(im->getColorMap() + 3 * v), 3);
      else
        out.append(3, static_cast<char>(v * 255 / ((1u << bits) - 1)));
    }
  return out;
}

struct Case {
  const char* name;
  GS_ColorSpace cs;
  int bits;
};

const Case kCases[] = {
    {"bmp_1_grey", GS_CS_GRAY, 1},       {"bmp_1_colour", GS_CS_INDEXED, 1}, {"bmp_4", GS_CS_INDEXED, 4},
    {"bmp_8", GS_CS_INDEXED, 8},         {"bmp_16_555", GS_CS_RGB, 5},       {"bmp_16_565", GS_CS_RGB, 5},
    {"bmp_24", GS_CS_RGB, 8},            {"bmp_24_topdown", GS_CS_RGB, 8},   {"bmp_32_alpha", GS_CS_RGB, 8},
    {"bmp_32_bitfields", GS_CS_RGB, 8},  {"bmp_rle8", GS_CS_INDEXED, 8},     {"bmp_rle4", GS_CS_INDEXED, 8},
    {"bmp_os2_8", GS_CS_INDEXED, 8},     {"bmp_os2_1", GS_CS_GRAY, 1},
};

}  // namespace

TEST(BmpImage, DecodesLikeImageMagick) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Decoded d(ReadData(std::string(c.name) + ".bmp"));
    ASSERT_TRUE(d.graphic->Loaded()) << d.graphic->errMessage();
    GS_RasterImage* im = d.image();
    EXPECT_EQ(im->Gtype(), GS_BMP_TYPE);
    EXPECT_EQ(im->ClSpace(), c.cs);
    EXPECT_EQ(im->BitsPerComponent(), c.bits);
    ASSERT_EQ(im->gl_LoadImageData(false), 0) << im->errMessage();
    const std::string ours = AsRgb(im), theirs = ReadData(std::string(c.name) + ".rgb");
    ASSERT_EQ(ours.size(), theirs.size());
    // 5 and 6-bit samples are scaled by 255 / 31 (63) and rounded; ImageMagick
    // replicates bits, which differs by one level for some values.
    const int tolerance = c.bits == 5 ? 1 : 0;
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(uint8_t(ours[i]) - uint8_t(theirs[i])));
    EXPECT_LE(worst, tolerance);
  }
}

TEST(BmpImage, HeaderFacts) {
  Decoded top(ReadData("bmp_24_topdown.bmp"));
  auto* bmp = dynamic_cast<GS_BMPImage*>(top.image());
  ASSERT_NE(bmp, nullptr);
  EXPECT_TRUE(bmp->topDown());
  EXPECT_EQ(bmp->Rows(), 23);
  EXPECT_NEAR(bmp->Hdpi(), 72.009, 1e-3);  // 2835 pels per metre, not rounded
  EXPECT_EQ(bmp->RgbOrder(), GS_ORDER_BGR);
  EXPECT_EQ(bmp->gl_LoadPassThroughData(), GS_ERR_MUST_DECODE);

  // A white-then-black palette is grey with zero as white; loading turns 0 into black.
  Decoded grey(ReadData("bmp_1_grey.bmp"));
  EXPECT_TRUE(grey.image()->ZeroIsWhite());
  ASSERT_EQ(grey.image()->gl_LoadImageData(false), 0);
  EXPECT_FALSE(grey.image()->ZeroIsWhite());
  // OS/2 files keep the default resolution; their palette is read where it is.
  Decoded os2(ReadData("bmp_os2_1.bmp"));
  EXPECT_EQ(os2.image()->Hdpi(), 72);
  EXPECT_FALSE(os2.image()->ZeroIsWhite());

  // The fourth byte of a 32-bit file is its alpha plane, known from the header on; zero
  // everywhere, it is padding.
  Decoded alpha(ReadData("bmp_32_alpha.bmp"));
  EXPECT_TRUE(alpha.image()->hasTransparency_Src());
  EXPECT_EQ(alpha.image()->getTransType_Src(), GS_TRANS_ALPHA);
  std::string padded = ReadData("bmp_32_alpha.bmp");
  const size_t off = uint8_t(padded[10]) | size_t(uint8_t(padded[11])) << 8;
  for (size_t i = off + 3; i < padded.size(); i += 4) padded[i] = 0;
  Decoded opaque(padded);
  EXPECT_FALSE(opaque.image()->hasTransparency_Src());
  ASSERT_EQ(opaque.image()->gl_LoadImageData(false), 0);
  EXPECT_EQ(opaque.image()->getAlphaDataSize(), 0);
  for (const char* name : {"bmp_32_bitfields.bmp", "bmp_24.bmp"})
    EXPECT_FALSE(Decoded(ReadData(name)).image()->hasTransparency_Src()) << name;
  ASSERT_EQ(alpha.image()->gl_LoadImageData(false), 0);
  ASSERT_EQ(alpha.image()->getAlphaDataSize(), 37 * 23);
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(alpha.image()->getAlphaData()), 37 * 23) ==
              ReadData("bmp_32_alpha.alpha"));
  Decoded fields(ReadData("bmp_32_bitfields.bmp"));
  ASSERT_EQ(fields.image()->gl_LoadImageData(false), 0);
  EXPECT_EQ(fields.image()->getAlphaDataSize(), 0);
}

namespace {
// An 8-bit RLE BMP of width x height with the given pixel data and a grey palette.
std::string RleBmp(int width, int height, const std::string& data, uint32_t compression = 1) {
  std::string palette;
  for (int i = 0; i < 256; ++i) palette += std::string{char(i), char(i), char(i), 0};
  const uint32_t off = 14 + 40 + static_cast<uint32_t>(palette.size());
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string f = "BM" + u32(off + static_cast<uint32_t>(data.size())) + u32(0) + u32(off);
  f += u32(40) + u32(static_cast<uint32_t>(width)) + u32(static_cast<uint32_t>(height)) + u16(1) + u16(8) +
       u32(compression) + u32(static_cast<uint32_t>(data.size())) + u32(0) + u32(0) + u32(256) + u32(0);
  return f + palette + data;
}
}  // namespace

TEST(BmpImage, RleDeltaAndClipping) {
  // Row 0 (the bottom): a run of 3 x 7, then a delta of (2, 1), then a run of 2 x 9.
  const std::string rle("\x03\x07\x00\x02\x02\x01\x02\x09\x00\x01", 10);
  Decoded d(RleBmp(8, 2, rle));
  ASSERT_TRUE(d.graphic->Loaded()) << d.graphic->errMessage();
  ASSERT_EQ(d.image()->gl_LoadImageData(false), 0);
  const unsigned char* p = d.image()->getImageData();
  const unsigned char top[8] = {0, 0, 0, 0, 0, 9, 9, 0}, bottom[8] = {7, 7, 7, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(p, top, 8), 0);
  EXPECT_EQ(std::memcmp(p + 8, bottom, 8), 0);

  // Runs past the row's end and deltas past the image are clipped.
  Decoded wide(RleBmp(4, 1, std::string("\xFF\x05\x00\x02\xFF\xFF\x02\x01\x00\x01", 10)));
  ASSERT_EQ(wide.image()->gl_LoadImageData(false), 0);
  EXPECT_EQ(wide.image()->getImageDataSize(), 4);
  // An RLE pair cut in half is an error.
  Decoded cut(RleBmp(4, 1, std::string("\x02", 1)));
  EXPECT_EQ(cut.image()->gl_LoadImageData(false), GS_ERR_READ);
  EXPECT_EQ(cut.image()->getImageDataSize(), 0);
}

// A header may not make a few hundred bytes of runs decode into hundreds of
// megabytes: widths the data cannot reach are refused before anything is made.
TEST(BmpImage, RleSizeBoundedByItsData) {
  std::string runs;
  for (int i = 0; i < 100; ++i) runs += std::string("\xFF\x01\x00\x00", 4);  // a run, an end of line
  runs += std::string("\x00\x01", 2);
  struct Case { int width, height; bool loads; };
  const Case kCases[] = {{12000000, 20, false}, {17000000, 60, false}, {30000, 1000, false}, {255, 100, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.width);
    Decoded d(RleBmp(c.width, c.height, runs));
    int code = d.graphic->errCode();
    if (code == 0) code = d.image()->gl_LoadImageData(false);
    if (c.loads) {
      EXPECT_EQ(code, 0);
    } else {
      EXPECT_EQ(code, GS_ERR_BMP_INVALID);
      EXPECT_EQ(d.image() ? d.image()->getImageDataSize() : 0, 0);
    }
  }
}

namespace {
// A BMP of 16, 24 or 32 bits per pixel (no palette) with a 40-byte header and the given pixel bytes.
std::string RgbBmp(uint16_t bits, uint32_t compression, int32_t width, int32_t height, const std::string& pixels) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const std::string masks = compression == 3 ? u32(0xF800) + u32(0x07E0) + u32(0x001F) : std::string();
  const uint32_t off = 54 + static_cast<uint32_t>(masks.size());
  return "BM" + u32(off + static_cast<uint32_t>(pixels.size())) + u32(0) + u32(off) + u32(40) +
         u32(static_cast<uint32_t>(width)) + u32(static_cast<uint32_t>(height)) + u16(1) + u16(bits) + u32(compression) +
         u32(0) + u32(0) + u32(0) + u32(0) + u32(0) + masks + pixels;
}
}  // namespace

// Sizes near 2^31 in a header of a few dozen bytes: the header still reads (only
// what the file holds is looked at), the pixels are refused as too large, and
// nothing is allocated for them.
TEST(BmpImage, HugeHeaderSizesRefusedBeforeArithmetic) {
  constexpr int32_t kMax = 2147483647;
  const std::string alphaPixel("\x10\x20\x30\x80", 4);
  struct Case {
    const char* name;
    uint16_t bits;
    uint32_t compression;
    int32_t width, height;
    bool alphaFromHeader;
  };
  const Case kCases[] = {
      {"32-bit, 2^31-1 square", 32, 0, kMax, kMax, true},
      {"32-bit, 2^31-1 top-down", 32, 0, kMax, -kMax, true},
      {"32-bit, 2^31-1 wide", 32, 0, kMax, 1, true},
      {"32-bit, 2^31-1 high", 32, 0, 1, kMax, true},
      {"24-bit, 2^31-1 square", 24, 0, kMax, kMax, false},
      {"16-bit bit fields, 2^31-1 square", 16, 3, kMax, kMax, false},
      {"RLE8, 2^31-1 square", 8, 1, kMax, kMax, false},
      {"32-bit, 40000 x 30000", 32, 0, 40000, 30000, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Decoded d(RgbBmp(c.bits, c.compression, c.width, c.height, alphaPixel));
    ASSERT_TRUE(d.graphic->Loaded()) << d.graphic->errMessage();
    EXPECT_EQ(d.image()->Columns(), c.width);
    EXPECT_EQ(d.image()->Rows(), c.height < 0 ? -c.height : c.height);
    EXPECT_EQ(d.image()->hasTransparency_Src(), c.alphaFromHeader);
    EXPECT_EQ(d.image()->gl_LoadImageData(false), GS_ERR_BMP_INVALID);
    EXPECT_EQ(d.image()->getImageDataSize(), 0);
    EXPECT_EQ(d.image()->getAlphaDataSize(), 0);
  }
  // The same kind of file at a size its data holds reads as before: 2 x 1 pixels with alpha.
  Decoded good(RgbBmp(32, 0, 2, 1, alphaPixel + std::string("\x40\x50\x60\xFF", 4)));
  ASSERT_TRUE(good.image()->hasTransparency_Src());
  ASSERT_EQ(good.image()->gl_LoadImageData(false), 0);
  ASSERT_EQ(good.image()->getImageDataSize(), 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(good.image()->getImageData()), 6),
            std::string("\x30\x20\x10\x60\x50\x40", 6));
  ASSERT_EQ(good.image()->getAlphaDataSize(), 2);
  EXPECT_EQ(good.image()->getAlphaData()[0], 0x80);
  EXPECT_EQ(good.image()->getAlphaData()[1], 0xFF);
}

TEST(BmpImage, BadHeaders) {
  const std::string good = ReadData("bmp_24.bmp");
  struct Case { size_t at; std::string bytes; int code; };
  const Case cases[] = {
      {30, std::string("\x07\x00\x00\x00", 4), GS_ERR_BMP_UNSUPPORTED},  // compression 7
      {18, std::string("\x00\x00\x00\x00", 4), GS_ERR_BMP_INVALID},      // width 0
      // 60000 x 60000 pixels from a file of a few kilobytes.
      {18, std::string("\x60\xEA\x00\x00\x60\xEA\x00\x00", 8), GS_ERR_BMP_INVALID},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    bad.replace(c.at, c.bytes.size(), c.bytes);
    Decoded d(bad);
    int code = d.graphic->errCode();
    if (code == 0) code = d.image()->gl_LoadImageData(false);
    EXPECT_EQ(code, c.code) << c.at;
  }
  // Bit fields whose masks are zero.
  std::string fields = ReadData("bmp_16_565.bmp");
  fields.replace(54, 4, std::string(4, '\0'));
  Decoded d(fields);
  EXPECT_EQ(d.image()->gl_LoadImageData(false), GS_ERR_BMP_UNSUPPORTED);
  EXPECT_STREQ(d.image()->addMessage(), "no mask pattern");
  // Truncated pixel rows.
  Decoded cut(good.substr(0, good.size() - 300));
  EXPECT_EQ(cut.image()->gl_LoadImageData(false), GS_ERR_BMP_INVALID);
}

TEST(BmpImage, PngOutputOfRle4DeclaresItsDepth) {
  Decoded d(ReadData("bmp_rle4.bmp"));
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_EQ(d.image()->gl_ImageConvert(out, BMP2PNG, 0), 0) << d.image()->errMessage();
  const std::string png = out.str();
  const std::string path = imagesvc_test::TempPath("bmp_rle4_out.png");
  ASSERT_TRUE(imagesvc_test::WriteFile(path, png.data(), png.size()));
  EXPECT_EQ(imagesvc_test::RunTool("pngcheck -q '" + path + "'").exitCode, 0);
  std::remove(path.c_str());
  Decoded back(png);
  ASSERT_TRUE(back.graphic->Loaded());
  EXPECT_EQ(back.image()->BitsPerComponent(), 8);
  ASSERT_EQ(back.image()->gl_LoadImageData(false), 0);
  EXPECT_TRUE(AsRgb(back.image()) == ReadData("bmp_rle4.rgb"));
}

TEST(BmpImage, JpegAndRotatedOutput) {
  Decoded d(ReadData("bmp_24.bmp"));
  std::stringstream jpg(std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_EQ(d.image()->gl_ImageConvert(jpg, BMP2JPEG, 90), 0) << d.image()->errMessage();
  Decoded back(jpg.str());
  ASSERT_TRUE(back.graphic->Loaded());
  EXPECT_EQ(back.image()->Columns(), 37);

  std::stringstream rotated(std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_EQ(d.image()->gl_ImageConvert(rotated, BMP2BMP_ROTATE90, 0), 0) << d.image()->errMessage();
  Decoded turned(rotated.str());
  ASSERT_TRUE(turned.graphic->Loaded()) << turned.graphic->errMessage();
  EXPECT_EQ(turned.image()->Columns(), 23);
  EXPECT_EQ(turned.image()->Rows(), 37);

  std::stringstream none(std::ios::in | std::ios::out | std::ios::binary);
  EXPECT_EQ(d.image()->gl_ImageConvert(none, GIF2PNG, 0), GS_ERR_UNSUPPORTED_CONVERSION);
  EXPECT_TRUE(none.str().empty());
}

TEST(BmpImage, TiffOutputReadsBack) {
  for (const char* name : {"bmp_8", "bmp_24", "bmp_1_grey"}) {
    SCOPED_TRACE(name);
    Decoded d(ReadData(std::string(name) + ".bmp"));
    std::stringstream tiff(std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_EQ(d.image()->gl_ImageConvert(tiff, BMP2TIFF, 0), 0) << d.image()->errMessage();
    Decoded back(tiff.str());
    ASSERT_TRUE(back.graphic->Loaded()) << back.graphic->errMessage();
    EXPECT_EQ(back.image()->Gtype(), GS_TIFF_TYPE);
    EXPECT_EQ(back.image()->Columns(), 37);
    EXPECT_EQ(back.image()->Rows(), 23);
  }
}
