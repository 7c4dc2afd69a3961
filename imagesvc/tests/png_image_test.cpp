// PNG image and writer, judged against ImageMagick's pixels and pngcheck.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imagesvc/gs_graphic.h"
#include "imagesvc/gs_png.h"
#include "png_image.h"
#include "tool_helpers.h"

namespace png_image_test {

using namespace QXGraphicService_NS;
using imagesvc_test::Decoded;
using imagesvc_test::ReadData;

namespace {

// The loaded data as 8-bit R, G, B (palette looked up, low grey depths scaled).
std::string AsRgb(const GS_RasterImage* im) {
  const int w = im->Columns(), h = im->Rows(), bits = im->getBitsPerComponent();
  const unsigned char* d = im->getImageData();
  const GS_ColorSpace cs = im->getClSpace();
  const int channels = cs == GS_CS_RGB ? 3 : 1;
  const size_t rowBytes = (size_t(w) * channels * bits + 7) / 8;
  std::string out;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c) {
        const size_t s = size_t(x) * channels + c;
        unsigned v;
        if (bits == 16) {
          v = d[y * rowBytes + 2 * s];
        } else {
          const size_t bit = s * bits;
          v = (d[y * rowBytes + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        }
        if (cs == GS_CS_INDEXED) {
          const unsigned char* e = im->getColorMap() + 3 * v;
          out.append(reinterpret_cast<const char*>(e), 3);
        } else {
          if (bits < 8) v = v * 255 / ((1u << bits) - 1);
          out.append(cs == GS_CS_RGB ? 1 : 3, static_cast<char>(v));
        }
      }
    }
  }
  return out;
}

struct PixelCase {
  const char* name;
  GS_ColorSpace imageCs;
  int bits;
  bool alpha;  // compare the alpha plane too
};

const PixelCase kPixels[] = {
    {"png_grey1", GS_CS_GRAY, 1, false},  {"png_grey2", GS_CS_GRAY, 2, false},
    {"png_grey4", GS_CS_GRAY, 4, false},  {"png_grey8", GS_CS_GRAY, 8, false},
    {"png_grey16", GS_CS_GRAY, 16, false}, {"png_rgb8", GS_CS_RGB, 8, false},
    {"png_rgb16", GS_CS_RGB, 16, false},  {"png_pal1", GS_CS_INDEXED, 1, false},
    {"png_pal2", GS_CS_INDEXED, 2, false}, {"png_pal4", GS_CS_INDEXED, 4, false},
    {"png_pal8", GS_CS_INDEXED, 8, false}, {"png_ga8", GS_CS_GRAYA, 8, true},
    {"png_rgba8", GS_CS_RGBA, 8, true},   {"png_rgba16", GS_CS_RGBA, 16, false},
    {"png_rgb8_interlaced", GS_CS_RGB, 8, false}, {"png_pal_interlaced", GS_CS_INDEXED, 8, false},
    {"png_rgba8_interlaced", GS_CS_RGBA, 8, true}, {"png_trns_rgb", GS_CS_RGB, 8, true},
    {"png_trns_grey", GS_CS_GRAY, 8, true}, {"png_trns_range", GS_CS_INDEXED, 8, true},
    {"png_trns_table", GS_CS_INDEXED, 8, true}, {"png_split_idat", GS_CS_RGB, 8, false},
};

}  // namespace

TEST(PngImage, DecodesLikeImageMagick) {
  for (const PixelCase& c : kPixels) {
    SCOPED_TRACE(c.name);
    Decoded d(ReadData(std::string(c.name) + ".png"));
    ASSERT_TRUE(d.graphic->Loaded()) << d.graphic->errMessage();
    GS_RasterImage* im = d.image();
    EXPECT_EQ(im->ClSpace(), c.imageCs);
    EXPECT_EQ(im->BitsPerComponent(), c.bits);
    ASSERT_EQ(im->gl_LoadImageData(false), 0) << im->errMessage();
    EXPECT_TRUE(AsRgb(im) == ReadData(std::string(c.name) + ".rgb"));
    if (c.alpha) {
      ASSERT_EQ(im->getAlphaDataSize(), 37 * 23);
      EXPECT_TRUE(std::string(reinterpret_cast<const char*>(im->getAlphaData()), 37 * 23) ==
                  ReadData(std::string(c.name) + ".alpha"));
    }
  }
}

TEST(PngImage, TransparencyKinds) {
  struct Case { const char* file; GS_TransType kind; uint32_t low, high; };
  const std::string rgb = ReadData("png_trns_rgb.rgb");
  const uint32_t key = (uint32_t(uint8_t(rgb[15])) << 16) | (uint32_t(uint8_t(rgb[16])) << 8) | uint8_t(rgb[17]);
  const Case cases[] = {
      {"png_trns_rgb.png", GS_TRANS_COLOR, key, key},
      {"png_trns_range.png", GS_TRANS_COLOR, 2, 3},
      {"png_trns_table.png", GS_TRANS_ALPHA, 0, 0},
      {"png_trns_opaque.png", GS_TRANS_NONE, 0, 0},
      {"png_rgba8.png", GS_TRANS_ALPHA, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Decoded d(ReadData(c.file));
    ASSERT_TRUE(d.graphic->Loaded());
    EXPECT_EQ(d.image()->getTransType_Src(), c.kind);
    EXPECT_EQ(d.image()->hasTransparency_Src(), c.kind != GS_TRANS_NONE);
    if (c.kind == GS_TRANS_COLOR) {
      EXPECT_EQ(d.image()->getTransColor().low, c.low);
      EXPECT_EQ(d.image()->getTransColor().high, c.high);
    }
  }
  // pHYs 2835 pixels per metre is 72 dots per inch.
  Decoded d(ReadData("png_trns_rgb.png"));
  EXPECT_EQ(d.image()->Hdpi(), 72);
}

namespace {
// The concatenated IDAT data of a PNG file.
std::string IdatData(const std::string& png) {
  std::string out;
  for (size_t at = 8; at + 8 <= png.size();) {
    const uint32_t len = (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
                         (uint32_t(uint8_t(png[at + 2])) << 8) | uint8_t(png[at + 3]);
    if (png.compare(at + 4, 4, "IDAT") == 0) out += png.substr(at + 8, len);
    at += 12 + len;
  }
  return out;
}
}  // namespace

TEST(PngImage, PassThroughIsTheJoinedIdatData) {
  for (const char* name : {"png_rgb8.png", "png_split_idat.png", "png_pal4.png"}) {
    SCOPED_TRACE(name);
    const std::string file = ReadData(name);
    Decoded d(file);
    ASSERT_EQ(d.image()->gl_LoadPassThroughData(), 0) << d.image()->errMessage();
    EXPECT_EQ(d.image()->getCtype(), GS_COMP_FLATE);
    EXPECT_EQ(d.image()->Predictor(), GS_PRED_PNG_NONE);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(d.image()->getImageData()), d.image()->getImageDataSize()) ==
                IdatData(file));
  }
  for (const char* name : {"png_rgb8_interlaced.png", "png_rgba8.png", "png_rgb16.png", "png_ga8.png"}) {
    SCOPED_TRACE(name);
    Decoded d(ReadData(name));
    EXPECT_EQ(d.image()->gl_LoadPassThroughData(), GS_ERR_MUST_DECODE);
  }
  Decoded alpha(ReadData("png_trns_table.png"));
  alpha.image()->setAlphaOpt(true);
  EXPECT_EQ(alpha.image()->gl_LoadPassThroughData(), GS_ERR_MUST_DECODE);
}

TEST(PngImage, SixteenBitsKeptForConversion) {
  Decoded d(ReadData("png_grey16.png"));
  d.image()->setBPC16Opt(true);
  ASSERT_EQ(d.image()->gl_ConvertImage(), 0);
  ASSERT_EQ(d.image()->getImageDataSize(), 37 * 23 * 2);
  const std::string grey = ReadData("png_grey16.rgb");
  // Samples of v * 257, little-endian after conversion.
  for (int i = 0; i < 37 * 23; ++i) {
    const unsigned v = uint8_t(grey[3 * i]);
    ASSERT_EQ(d.image()->getImageData()[2 * i], v);
    ASSERT_EQ(d.image()->getImageData()[2 * i + 1], v);
  }
}

TEST(PngImage, CopyWhenNothingChanges) {
  const std::string file = ReadData("png_pal4.png");
  Decoded d(file);
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_EQ(d.image()->gl_ImageConvert(out, PNG2PNG, 0), 0);
  EXPECT_TRUE(out.str() == file);
}

TEST(PngImage, WrittenPngsPassPngcheckAndReadBackEqual) {
  ASSERT_TRUE(imagesvc_test::HaveTool("pngcheck"));
  const char* names[] = {"png_grey1", "png_grey4", "png_grey8", "png_rgb8", "png_pal2", "png_pal8", "png_rgba8",
                         "png_ga8", "png_trns_table", "png_rgb8_interlaced", "png_rgb16"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Decoded d(ReadData(std::string(name) + ".png"));
    // An output resolution makes the writer encode instead of copying.
    d.image()->gl_setResolution(150, 150, GS_RES_INCH);
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_EQ(d.image()->gl_ImageConvert(out, PNG2PNG, 0), 0) << d.image()->errMessage();
    const std::string written = out.str();
    const std::string path = imagesvc_test::TempPath(std::string(name) + "_written.png");
    ASSERT_TRUE(imagesvc_test::WriteFile(path, written.data(), written.size()));
    EXPECT_EQ(imagesvc_test::RunTool("pngcheck -q '" + path + "'").exitCode, 0);
    std::remove(path.c_str());

    Decoded back(written);
    ASSERT_TRUE(back.graphic->Loaded()) << back.graphic->errMessage();
    EXPECT_EQ(back.image()->Hdpi(), 150);
    ASSERT_EQ(back.image()->gl_LoadImageData(false), 0);
    EXPECT_TRUE(AsRgb(back.image()) == ReadData(std::string(name) + ".rgb"));
    EXPECT_EQ(back.image()->getAlphaDataSize(), d.image()->getAlphaDataSize());
  }
}

TEST(PngImage, OtherWritersAndFailures) {
  Decoded d(ReadData("png_rgba8.png"));
  std::stringstream bmp(std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_EQ(d.image()->gl_ImageConvert(bmp, PNG2BMP_ALPHA, 0), 0) << d.image()->errMessage();
  EXPECT_EQ(bmp.str().substr(0, 2), "BM");
  std::stringstream jpg(std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_EQ(d.image()->gl_ImageConvert(jpg, PNG2JPEG, 80), 0) << d.image()->errMessage();
  Decoded back(jpg.str());
  EXPECT_TRUE(back.graphic->Loaded());
  std::stringstream none(std::ios::in | std::ios::out | std::ios::binary);
  EXPECT_EQ(d.image()->gl_ImageConvert(none, JPEG2BMP, 0), GS_ERR_UNSUPPORTED_CONVERSION);

  // A damaged header chunk is libpng's error, reported as an invalid PNG.
  std::string broken = ReadData("png_rgb8.png");
  broken[20] ^= 0x40;  // inside IHDR: the CRC no longer matches
  Decoded bad(broken);
  EXPECT_FALSE(bad.graphic->Loaded());
  EXPECT_EQ(bad.graphic->errCode(), GS_ERR_PNG_INVALID);
  // Truncated image data.
  const std::string file = ReadData("png_rgb8.png");
  Decoded cut(file.substr(0, file.size() - 200));
  ASSERT_TRUE(cut.graphic->Loaded());
  EXPECT_EQ(cut.image()->gl_LoadImageData(false), GS_ERR_PNG_INVALID);
}

TEST(GS_PNG, WritesRowByRow) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  {
    GS_PNG png(true);
    ASSERT_TRUE(png.isSuccess());
    png.init(&out);
    ASSERT_TRUE(png.setHeader(4, 2, 8, PNG_COLOR_TYPE_RGB_ALPHA));
    ASSERT_TRUE(png.setPhys(2835, 2835, 1));
    ASSERT_TRUE(png.setFilter(0, 0));
    ASSERT_TRUE(png.setCompressionLevel(1));
    ASSERT_TRUE(png.setCompressionMemLevel(9));
    ASSERT_TRUE(png.setCompressionStrategy(4));
    ASSERT_TRUE(png.writeBegin());
    unsigned char row[16];
    for (int y = 0; y < 2; ++y) {
      for (int i = 0; i < 16; ++i) row[i] = static_cast<unsigned char>(y * 16 + i);
      ASSERT_TRUE(png.writeRow(row));
    }
    ASSERT_TRUE(png.writeEnd());
  }
  Decoded d(out.str());
  ASSERT_TRUE(d.graphic->Loaded()) << d.graphic->errMessage();
  EXPECT_EQ(d.image()->Columns(), 4);
  ASSERT_EQ(d.image()->gl_LoadImageData(false), 0);
  EXPECT_EQ(d.image()->getImageData()[3], 4);  // second pixel's red
  EXPECT_EQ(d.image()->getAlphaData()[4], 16 + 3);

  // A bad header is libpng's error, reported and not fatal.
  GS_PNG bad(true);
  std::stringstream sink(std::ios::in | std::ios::out | std::ios::binary);
  bad.init(&sink);
  EXPECT_FALSE(bad.setHeader(0, 0, 3, 2));
  EXPECT_FALSE(bad.writeBegin());
}

// Rows deflated by the writer's own stream, switching between run-length and ordinary
// matching from row to row, with enough noise for several IDAT chunks: libpng reads the
// same rows back, through either filter.
TEST(GS_PNG, WritesRowsItDeflatesItself) {
  constexpr int w = 300, h = 400;
  constexpr size_t stride = size_t(w) * 3;
  std::vector<unsigned char> pixels(stride * h);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    unsigned char* r = pixels.data() + size_t(y) * stride;
    const int kind = (y / 7) % 3;  // runs of flat, noisy and repeated rows
    for (size_t i = 0; i < stride; ++i) {
      seed = seed * 1103515245u + 12345u;
      r[i] = kind == 0 ? 0xd0 : kind == 1 ? static_cast<unsigned char>(seed >> 16) : static_cast<unsigned char>(i);
    }
  }
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  {
    GS_PNG png(true);
    png.init(&out);
    ASSERT_TRUE(png.setHeader(w, h, 8, PNG_COLOR_TYPE_RGB));
    ASSERT_TRUE(png.writeBeginDeflated(3));
    std::vector<unsigned char> line(stride + 1);
    for (int y = 0; y < h; ++y) {
      const unsigned char* r = pixels.data() + size_t(y) * stride;
      const bool up = y % 2 == 1;
      line[0] = up ? PNG_FILTER_VALUE_UP : PNG_FILTER_VALUE_NONE;
      for (size_t i = 0; i < stride; ++i) line[i + 1] = static_cast<unsigned char>(up ? r[i] - (r - stride)[i] : r[i]);
      ASSERT_TRUE(png.writeDeflatedRow(line.data(), line.size(), (y / 7) % 3 != 1));
    }
    ASSERT_TRUE(png.writeEndDeflated());
    EXPECT_FALSE(png.writeDeflatedRow(line.data(), line.size(), false));  // the stream is over
  }
  const std::string file = out.str();
  EXPECT_GT(file.size(), size_t{3} << 16);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> back(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr)) << image.message;
  EXPECT_EQ(image.width, unsigned(w));
  EXPECT_EQ(image.height, unsigned(h));
  EXPECT_TRUE(back == pixels);

  // A stream that cannot be written fails the rows, not the process.
  std::stringstream closed(std::ios::in | std::ios::out | std::ios::binary);
  closed.setstate(std::ios::badbit);
  GS_PNG png(true);
  png.init(&closed);
  ASSERT_TRUE(png.setHeader(w, h, 8, PNG_COLOR_TYPE_RGB));
  EXPECT_FALSE(png.writeBeginDeflated(3));
}

}  // namespace png_image_test
