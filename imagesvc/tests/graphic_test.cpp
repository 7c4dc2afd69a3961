#include "imagesvc/gs_graphic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "codec_registry.h"

namespace graphic_test {

using namespace QXGraphicService_NS;

namespace {

std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

GS_GraphicType detect(const std::string& s) {
  return GS_Graphic::ImageTypeChech(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

std::string jpegApp0(int at, const char* tag) {
  std::string s = bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10});
  s.resize(16, '\0');
  std::memcpy(&s[at], tag, 5);
  return s;
}

struct Case {
  const char* name;
  std::string head;
  GS_GraphicType type;
};

}  // namespace

TEST(Detection, Signatures) {
  const Case cases[] = {
      {"GIF87a", "GIF87a\x01\x00", GS_GIF_TYPE},
      {"GIF89a", "GIF89a", GS_GIF_TYPE},
      {"GIF88a", "GIF88a", GS_UNKNOWN_TYPE},
      {"PNG", bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13}), GS_PNG_TYPE},
      {"PNG broken", bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x00}), GS_UNKNOWN_TYPE},
      {"TIFF II*\\0", bytes({'I', 'I', 0x2A, 0x00, 8, 0, 0, 0}), GS_TIFF_TYPE},
      {"TIFF MM\\0*", bytes({'M', 'M', 0x00, 0x2A, 0, 0, 0, 8}), GS_TIFF_TYPE},
      {"TIFF either order", bytes({'I', 'I', 0x00, 0x2A}), GS_TIFF_TYPE},
      {"II without 2A", bytes({'I', 'I', 0x00, 0x00}), GS_UNKNOWN_TYPE},
      {"BM", "BM\x36\x00", GS_BMP_TYPE},
      {"BA", "BA", GS_BMP_TYPE},
      {"CI", "CI", GS_BMP_TYPE},
      {"CP", "CP", GS_BMP_TYPE},
      {"IC", "IC", GS_BMP_TYPE},
      {"PT", "PT", GS_BMP_TYPE},
      {"JP2 box", bytes({0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A}), GS_JPEG2K_TYPE},
      {"JP2 box, tail not compared", bytes({0, 0, 0, 0x0C, 0x6A, 0x50, 0, 0}), GS_JPEG2K_TYPE},
      {"J2K code stream", bytes({0xFF, 0x4F, 0xFF, 0x51}), GS_JPEG2K_TYPE},
      {"J2K two bytes only", bytes({0xFF, 0x4F}), GS_JPEG2K_TYPE},
      {"JFIF at 6", jpegApp0(6, "JFIF\0"), GS_JPEG_TYPE},
      {"JFIF at 8", jpegApp0(8, "JFIF\0"), GS_JPEG_TYPE},
      {"JFXX at 6", jpegApp0(6, "JFXX\0"), GS_JPEG_TYPE},
      {"JFXX at 8", jpegApp0(8, "JFXX\0"), GS_UNKNOWN_TYPE},
      {"APP0 without tag", jpegApp0(6, "ABCD\0"), GS_UNKNOWN_TYPE},
      {"JFIF without zero", jpegApp0(6, "JFIFx"), GS_UNKNOWN_TYPE},
      {"Exif", bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x12, 0x34, 'E', 'x', 'i', 'f', 0, 0}), GS_JPEG_TYPE},
      {"APP1 not Exif", bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x12, 0x34, 'h', 't', 't', 'p', 0, 0}), GS_UNKNOWN_TYPE},
      {"APP2", bytes({0xFF, 0xD8, 0xFF, 0xE2}), GS_JPEG_TYPE},
      {"APP8", bytes({0xFF, 0xD8, 0xFF, 0xE8}), GS_JPEG_TYPE},
      {"APP13", bytes({0xFF, 0xD8, 0xFF, 0xED}), GS_JPEG_TYPE},
      {"APP14", bytes({0xFF, 0xD8, 0xFF, 0xEE}), GS_JPEG_TYPE},
      {"COM", bytes({0xFF, 0xD8, 0xFF, 0xFE}), GS_JPEG_TYPE},
      {"DHT", bytes({0xFF, 0xD8, 0xFF, 0xC4}), GS_JPEG_TYPE},
      {"DQT", bytes({0xFF, 0xD8, 0xFF, 0xDB}), GS_JPEG_TYPE},
      {"SOF0 first", bytes({0xFF, 0xD8, 0xFF, 0xC0}), GS_UNKNOWN_TYPE},
      {"SOI only", bytes({0xFF, 0xD8}), GS_UNKNOWN_TYPE},
      {"empty", "", GS_UNKNOWN_TYPE},
      {"text", "%PDF-1.4\n", GS_UNKNOWN_TYPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detect(c.head), c.type);
  }
}

TEST(GS_Error, Messages) {
  EXPECT_EQ(GS_Error(1, "x").errMessage(), "Out of memory. (x)");
  EXPECT_EQ(GS_Error(2, "x").errMessage(), "");
  EXPECT_EQ(GS_Error(107, nullptr).errMessage(), "Unknown file format");
  EXPECT_EQ(GS_Error(102, "GIF marker not found").errMessage(),
            "Unsupported GIF format (GIF marker not found)");
  GS_Error e;
  EXPECT_EQ(e.errCode(), 0);
  EXPECT_EQ(e.addMessage(), nullptr);
  e.setError(7, "");
  EXPECT_EQ(e.addMessage(), nullptr);
  EXPECT_EQ(e.errMessage(), "Unexpected EOF");
  GS_Error copy = GS_Error(301, "bad");
  EXPECT_STREQ(copy.addMessage(), "bad");
  EXPECT_EQ(copy.errMessage(), "ICC Color profile error (bad)");
}

TEST(GS_Graphic, UnknownAndEmptyStreamsAreRefused) {
  for (std::string data : {std::string(), std::string("hello world, no image"), bytes({0xFF, 0xD8, 0xFF, 0xC0})}) {
    std::istringstream s(data);
    GS_Graphic g(s, 72);
    EXPECT_FALSE(g.Loaded());
    EXPECT_FALSE(g.isRaster());
    EXPECT_FALSE(g.isVector());
    EXPECT_EQ(g.image, nullptr);
    EXPECT_EQ(g.errCode(), 107);
    EXPECT_EQ(g.errMessage(), "Unknown file format");
  }
}

TEST(GS_Graphic, MissingFileIsUnknownFormat) {
  GS_Graphic g("/nonexistent/dir/none.png", 72);
  EXPECT_FALSE(g.Loaded());
  EXPECT_EQ(g.errCode(), 107);
}

namespace {
// A format class stand-in that records what the graphic gave it.
struct Probe {
  static inline float dpi = 0;
  static inline std::streamoff position = -1;
  static inline int code = 0;
};

class ProbeImage : public GS_RasterImage {
public:
  ProbeImage(std::istream& s, float dpi) : GS_RasterImage(s, dpi) {
    Probe::dpi = Hdpi();
    Probe::position = s.tellg();
    m_gtype = GS_TIFF_TYPE;
    if (Probe::code) MakeErrCode(Probe::code, "header broken");
  }
  int gl_LoadPassThroughData() override { return 101; }
  int gl_WriteJPEG(std::iostream&, int) override { return 116; }
  int gl_WriteJPEG2K(std::iostream&, int) override { return 116; }
  int gl_WriteTIFF(std::iostream&, int) override { return 116; }
  int gl_WritePNG(std::iostream&) override { return 116; }
  int gl_WriteBMP(std::iostream&) override { return 116; }
  int gl_LoadImageData(bool) override { return 0; }
  bool gl_CanPassThrough() override { return true; }
};

// Registers the probe for TIFF while a test runs, restoring what was there.
struct ProbeRegistration {
  GS_ImageFactory saved = GS_FindImageFactory(GS_TIFF_TYPE);
  ProbeRegistration() {
    GS_RegisterImageFactory(GS_TIFF_TYPE, [](std::istream& s, float dpi) -> GS_RasterImage* {
      return new ProbeImage(s, dpi);
    });
  }
  ~ProbeRegistration() { GS_RegisterImageFactory(GS_TIFF_TYPE, saved); }
};

const std::string kTiffHead = std::string("II*\0\x08\0\0\0", 8) + std::string(8, '\0');
}  // namespace

TEST(GS_Graphic, BuildsTheRegisteredImageFromOffsetZero) {
  ProbeRegistration reg;
  Probe::code = 0;
  std::istringstream s(kTiffHead);
  s.seekg(5);
  GS_Graphic g(s, 0);
  EXPECT_TRUE(g.Loaded());
  EXPECT_TRUE(g.isRaster());
  ASSERT_NE(g.image, nullptr);
  EXPECT_EQ(g.image->Gtype(), GS_TIFF_TYPE);
  EXPECT_EQ(Probe::position, 0);
  EXPECT_FLOAT_EQ(Probe::dpi, 72.0f);  // dpi 0 means 72
  EXPECT_EQ(g.errCode(), 0);

  std::istringstream s2(kTiffHead);
  GS_Graphic g2(s2, 150);
  EXPECT_FLOAT_EQ(Probe::dpi, 150.0f);
}

TEST(GS_Graphic, ImageFailureIsCopiedAndTheImageKept) {
  ProbeRegistration reg;
  Probe::code = 126;
  std::istringstream s(kTiffHead);
  GS_Graphic g(s, 72);
  Probe::code = 0;
  EXPECT_FALSE(g.Loaded());
  EXPECT_TRUE(g.isRaster());
  ASSERT_NE(g.image, nullptr);
  EXPECT_EQ(g.image->errCode(), 126);
  EXPECT_EQ(g.errCode(), 126);
  EXPECT_EQ(g.errMessage(), "Invalid TIFF image (header broken)");
}

TEST(GS_Graphic, RecognisedFormatWithoutItsClassIsUnsupported) {
  GS_ImageFactory saved = GS_FindImageFactory(GS_TIFF_TYPE);
  GS_RegisterImageFactory(GS_TIFF_TYPE, nullptr);
  std::istringstream s(kTiffHead);
  GS_Graphic g(s, 72);
  GS_RegisterImageFactory(GS_TIFF_TYPE, saved);
  EXPECT_FALSE(g.Loaded());
  EXPECT_TRUE(g.isRaster());
  EXPECT_EQ(g.image, nullptr);
  EXPECT_EQ(g.errCode(), 106);
  EXPECT_EQ(g.errMessage(), "Unsupported TIFF format");
}

// Files made by outside tools (tools/fixtures/imagesvc/make_detect_corpus.sh).
TEST(Detection, FilesFromOutsideTools) {
  struct FileCase { const char* name; GS_GraphicType type; };
  const FileCase cases[] = {
      {"rgb.png", GS_PNG_TYPE},        {"indexed.gif", GS_GIF_TYPE},   {"old.gif", GS_GIF_TYPE},
      {"jfif.jpg", GS_JPEG_TYPE},      {"intel.tif", GS_TIFF_TYPE},    {"motorola.tif", GS_TIFF_TYPE},
      {"v3.bmp", GS_BMP_TYPE},         {"file.jp2", GS_JPEG2K_TYPE},   {"stream.j2k", GS_JPEG2K_TYPE},
      {"sof0_first.jpg", GS_UNKNOWN_TYPE}, {"truncated.png", GS_UNKNOWN_TYPE}, {"text.txt", GS_UNKNOWN_TYPE},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::ifstream f(std::string(FORMPEN_TEST_DATA) + "/detect/" + c.name, std::ios::binary);
    ASSERT_TRUE(f.good());
    std::string head(16, '\0');
    f.read(&head[0], 16);
    head.resize(static_cast<size_t>(f.gcount()));
    EXPECT_EQ(detect(head), c.type);
  }
  GS_Graphic g((std::string(FORMPEN_TEST_DATA) + "/detect/text.txt").c_str(), 72);
  EXPECT_EQ(g.errCode(), GS_ERR_UNKNOWN_FORMAT);
}

}  // namespace graphic_test
