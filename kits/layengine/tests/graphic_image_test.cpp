// Graphic images: the type their bytes show, the local stream and the render
// objects devices cache on them.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fptest/psnr.h"
#include "fptest/run_command.h"

#include "corelib/qxerror.h"
#include "layengine/ql_graphic_image.h"
#include "layengine/ql_graphic_loader.h"
#include "layengine/ql_graphic_wingdi.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_picture.h"

namespace graphic_image_test {

using namespace QelGraphic;

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(QLGraphicImage, TypeFromTheBytes) {
  struct Case {
    const char* file;
    int32_t type;
    bool raster;
  };
  const Case cases[] = {
      {"kits/viewkit/tests/data/alpha.png", GRAPHIC_PNG, true},
      {"kits/viewkit/tests/data/gradient.jpg", GRAPHIC_JPEG, true},
      {"kits/viewkit/tests/data/palette.gif", GRAPHIC_GIF, true},
      {"kits/viewkit/tests/data/true.bmp", GRAPHIC_BMP, true},
      {"kits/pagectl/tests/data/boxes.pdf", GRAPHIC_PDF, false},
      {"kits/viewkit/tests/data/text.txt", GRAPHIC_UNKNOWN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    QXPtr<QLGraphicImage> image = new QLGraphicImage(readFile(std::string(FORMPEN_SOURCE_DIR) + "/" + c.file), "x");
    EXPECT_EQ(image->getType(), c.type);
    EXPECT_EQ(image->isRaster(), c.raster);
  }
  const std::string svg = "\xEF\xBB\xBF <?xml?><svg/>";
  EXPECT_EQ(sniffGraphicType(reinterpret_cast<const uint8_t*>(svg.data()), svg.size()), GRAPHIC_SVG);
  // A given type wins over the bytes.
  EXPECT_EQ(QLGraphicImage(bytesOf("abc"), "", GRAPHIC_JPEG).getType(), GRAPHIC_JPEG);
}

TEST(QLGraphicImage, LocalStreamReadsTheBytesFromTheStartEachTime) {
  QXPtr<QLGraphicImage> image = new QLGraphicImage(bytesOf("0123456789"), u"名前.png", GRAPHIC_PNG);
  EXPECT_EQ(image->getOrgFileName(), icu::UnicodeString(u"名前.png"));
  for (int round = 0; round < 2; ++round) {
    QXCommonNS::QXMutex guard(image->getLocalStreamLock());
    std::istream* in = image->getLocalStream();
    ASSERT_NE(in, nullptr);
    std::string all((std::istreambuf_iterator<char>(*in)), {});
    EXPECT_EQ(all, "0123456789");
    in->clear();
    in->seekg(0, std::ios::end);
    EXPECT_EQ(static_cast<int>(in->tellg()), 10);
    in->seekg(4);
    EXPECT_EQ(in->get(), '4');
    image->releaseLocalStream();
  }
  QXPtr<QLGraphicImage> empty = new QLGraphicImage({}, "");
  EXPECT_EQ(empty->getLocalStream(), nullptr);
  empty->releaseLocalStream();
}

class Cached : public QXCommonNS::QXRCObject {
  QX_DECLARE_TYPE_INFO(Cached, QXRCObject, 0x12345678u)
  ~Cached() override { ++destroyed; }
  static inline int destroyed = 0;
};

TEST(QLGraphicImage, RenderObjectsByTypeIdHeldByReference) {
  QXPtr<QLGraphicImage> image = new QLGraphicImage(bytesOf("x"), "");
  image->setRenderObject(new Cached);
  ASSERT_NE(image->getRenderObject(0x12345678u), nullptr);
  EXPECT_EQ(image->getRenderObject(0x1u), nullptr);
  image->setRenderObject(new Cached);  // replaces the first
  EXPECT_EQ(Cached::destroyed, 1);
  image->clearRenderObject(0x12345678u);
  EXPECT_EQ(Cached::destroyed, 2);
  EXPECT_EQ(image->getRenderObject(0x12345678u), nullptr);
}

}  // namespace graphic_image_test

namespace graphic_loader_test {

using namespace QelGraphic;

// Sizes as `file` reports them for the fixtures.
TEST(QLGraphicLoader, LoadsBmpAndPngAndRefusesTheRest) {
  QLGraphicLoader loader;
  struct Case {
    const char* file;
    int32_t type, width, height;
  };
  const Case cases[] = {{"kits/viewkit/tests/data/true.bmp", GRAPHIC_BMP, 16, 8},
                        {"kits/viewkit/tests/data/alpha.png", GRAPHIC_PNG, 20, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    QXPtr<QLGraphicImage> g =
        loader.loadLocalFile(icu::UnicodeString::fromUTF8(std::string(FORMPEN_SOURCE_DIR) + "/" + c.file), nullptr);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->getType(), c.type);
    EXPECT_EQ(g->getPixelWidth(), c.width);
    EXPECT_EQ(g->getPixelHeight(), c.height);
  }
  for (const char* bad : {"kits/viewkit/tests/data/text.txt", "no/such/file.png"}) {
    EXPECT_THROW(loader.loadLocalFile(icu::UnicodeString::fromUTF8(std::string(FORMPEN_SOURCE_DIR) + "/" + bad),
                                      nullptr),
                 QXCommonNS::QXError)
        << bad;
  }
  // The placeholder is one graphic, drawable as a PNG.
  EXPECT_EQ(loader.getBrokenImage(), loader.getBrokenImage());
  EXPECT_EQ(loader.getBrokenImage()->getType(), GRAPHIC_PNG);
  // Base64 of the same PNG bytes.
  const QXPtr<QLGraphicImage> png = loader.loadLocalFile(
      icu::UnicodeString::fromUTF8(std::string(FORMPEN_SOURCE_DIR) + "/kits/viewkit/tests/data/alpha.png"), nullptr);
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::vector<uint8_t>& b = png->getBytes();
  std::string text;
  for (size_t i = 0; i < b.size(); i += 3) {
    const uint32_t v = (b[i] << 16) | ((i + 1 < b.size() ? b[i + 1] : 0) << 8) | (i + 2 < b.size() ? b[i + 2] : 0);
    text += digits[(v >> 18) & 63];
    text += digits[(v >> 12) & 63];
    text += i + 1 < b.size() ? digits[(v >> 6) & 63] : '=';
    text += i + 2 < b.size() ? digits[v & 63] : '=';
  }
  const QXPtr<QLGraphicImage> again = loader.loadFromBase64(icu::UnicodeString::fromUTF8(text), nullptr);
  EXPECT_EQ(again->getBytes(), b);
  QLGraphicImage* mark = again;
  loader.setPrinterMarksImage(u"file:///marks.png", mark);
  EXPECT_EQ(loader.getPrinterMarksImage(u"file:///marks.png"), mark);
  EXPECT_EQ(loader.getPrinterMarksImage(u"file:///other.png"), nullptr);
}

}  // namespace graphic_loader_test

namespace graphic_image_test {

// The bounding box of an EPS, behind a DOS EPS header (epstool's TIFF
// preview) or deferred to the trailer.
TEST(QLGraphicImage, EpsBoundingBox) {
  const std::string dir = std::string(FORMPEN_SOURCE_DIR) + "/screenview/tests/data/eps/";
  std::vector<uint8_t> dos = readFile(dir + "mark_tiff.eps");
  size_t offset = 0, length = 0;
  ASSERT_TRUE(epsPostScriptSection(dos.data(), dos.size(), offset, length));
  const std::vector<uint8_t> plain = readFile(dir + "mark.eps");
  EXPECT_EQ(std::vector<uint8_t>(dos.begin() + offset, dos.begin() + offset + length), plain);
  const struct {
    std::vector<uint8_t> bytes;
    bool found;
    float l, b, r, t;
  } cases[] = {
      {dos, true, 10, 20, 110, 80},
      {bytesOf("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n0 0 moveto\n"
               "%%Trailer\n%%BoundingBox: -5 0 72.5 40\n"),
       true, -5, 0, 72.5f, 40},
      {bytesOf("%!PS-Adobe-3.0 EPSF-3.0\r% %%BoundingBox: 1 2 3 4\r%%BoundingBox: 0 0 8 9\r"), true, 0, 0, 8, 9},
      {bytesOf("%!PS-Adobe-3.0 EPSF-3.0\n%%EndComments\n"), false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    QXPtr<QLGraphicImage> image = new QLGraphicImage(c.bytes, "x.eps");
    ASSERT_EQ(image->getType(), GRAPHIC_EPS);
    float l = 0, b = 0, r = 0, t = 0;
    EXPECT_EQ(image->getEpsBoundingBox(l, b, r, t), c.found);
    if (!c.found) continue;
    EXPECT_EQ(l, c.l);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(t, c.t);
  }
  // A header naming a section beyond the bytes.
  dos.resize(200);
  EXPECT_FALSE(epsPostScriptSection(dos.data(), dos.size(), offset, length));
  QXPtr<QLGraphicImage> cut = new QLGraphicImage(dos, "cut.eps");
  float l, b, r, t;
  EXPECT_FALSE(cut->getEpsBoundingBox(l, b, r, t));
  // Not an EPS.
  QXPtr<QLGraphicImage> png = new QLGraphicImage(bytesOf("\x89PNG\r\n\x1a\n"), "x.png");
  EXPECT_FALSE(png->getEpsBoundingBox(l, b, r, t));
}

}  // namespace graphic_image_test

namespace graphic_pixels_test {

using namespace QelGraphic;

// Each size is resampled once and kept: a size asked again, with either smoothing, gives what a
// fresh resampling gives, also after other sizes and after the decoded data was dropped.
TEST(QLGraphicImage, PixelsOfASizeAskedAgain) {
  QLGraphicLoader loader;
  QXPtr<QLGraphicImage> g = loader.loadLocalFile(
      icu::UnicodeString::fromUTF8(std::string(FORMPEN_SOURCE_DIR) + "/kits/viewkit/tests/data/alpha.png"), nullptr);
  ASSERT_TRUE(g);
  auto pixels = [&](int w, int h, bool smooth) {
    std::vector<uint32_t> p;
    EXPECT_TRUE(g->getPixels(w, h, smooth, p, nullptr));
    EXPECT_EQ(p.size(), static_cast<size_t>(w) * h);
    return p;
  };
  const std::vector<uint32_t> smooth = pixels(7, 3, true), sharp = pixels(7, 3, false);
  EXPECT_NE(smooth, sharp);
  for (int i = 1; i <= 6; ++i) pixels(i, i, true);
  EXPECT_EQ(pixels(7, 3, false), sharp);
  EXPECT_EQ(pixels(7, 3, true), smooth);
  EXPECT_EQ(pixels(7, 3, true), smooth);
  g->releaseData();
  EXPECT_EQ(pixels(7, 3, true), smooth);
  EXPECT_EQ(pixels(0, 0, true).size(), 200u);
}

// The pixels shared are those getPixels copies, at the raster's own size and resampled, and they
// stay whole after the graphic drops its data.
TEST(QLGraphicImage, SharedPixelsAreTheCopiedOnes) {
  QLGraphicLoader loader;
  QXPtr<QLGraphicImage> g = loader.loadLocalFile(
      icu::UnicodeString::fromUTF8(std::string(FORMPEN_SOURCE_DIR) + "/kits/viewkit/tests/data/alpha.png"), nullptr);
  ASSERT_TRUE(g);
  for (const auto& [askW, askH] : {std::pair{0, 0}, std::pair{7, 3}}) {
    int w = askW, h = askH, cw = askW, ch = askH;
    std::vector<uint32_t> copied;
    ASSERT_TRUE(g->getPixels(cw, ch, true, copied, nullptr));
    const std::shared_ptr<const uint32_t> shared = g->sharedPixels(w, h, true, nullptr);
    ASSERT_TRUE(shared);
    EXPECT_EQ(w, cw);
    EXPECT_EQ(h, ch);
    g->releaseData();
    EXPECT_EQ(std::vector<uint32_t>(shared.get(), shared.get() + copied.size()), copied);
  }
}

// A tall RLE8 raster (a few bytes a row): bands of 97 rows, black and white by turns,
// each row one run. Any size asked gives that many pixels, averaged as Pillow's box
// filter averages when smoothed, and only the raster's own colours when not.
std::string tallRle8(int width, int height) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string palette = u32(0) + u32(0xFFFFFF), runs;
  for (int y = 0; y < height; ++y) runs += std::string{char(width), char((y / 97) % 2), 0, 0};
  runs += std::string("\x00\x01", 2);
  const uint32_t off = 14 + 40 + static_cast<uint32_t>(palette.size());
  return "BM" + u32(off + static_cast<uint32_t>(runs.size())) + u32(0) + u32(off) + u32(40) +
         u32(static_cast<uint32_t>(width)) + u32(static_cast<uint32_t>(height)) + u16(1) + u16(8) + u32(1) +
         u32(static_cast<uint32_t>(runs.size())) + u32(2835) + u32(2835) + u32(2) + u32(0) + palette + runs;
}

fptest::RgbImage rgbOf(const std::vector<uint32_t>& p, int w, int h) {
  fptest::RgbImage img;
  img.w = w, img.h = h;
  for (uint32_t v : p) img.rgb.insert(img.rgb.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  return img;
}

TEST(QLGraphicImage, TallRasterResampledToEverySize) {
  constexpr int kW = 37, kH = 65303;
  const std::string bmp = tallRle8(kW, kH);
  QLGraphicLoader loader;
  QXPtr<QLGraphicImage> g = loader.loadFromMemory(std::vector<uint8_t>(bmp.begin(), bmp.end()), u"tall.bmp", nullptr);
  ASSERT_TRUE(g);
  struct Case {
    int w, h;
  };
  // Half the rows (the least a screen decodes), across and down alike, reduced far, enlarged across.
  const Case kSizes[] = {{20, 32651}, {37, 32651}, {18, 32651}, {20, 13}, {61, 51}, {8, 6}, {37, 65303}, {74, 700}};
  // Pillow's box filter over the same bands (the file's first row is the bottom), one PPM a size.
  std::string dir = (std::filesystem::temp_directory_path() / "layengine_tall_XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::string sizes;
  for (const Case& c : kSizes) sizes += " " + std::to_string(c.w) + "x" + std::to_string(c.h);
  const bool oracle =
      fptest::RunCommand("/usr/bin/python3 -c 'import sys, numpy; from PIL import Image\n"
                         "w, h = " + std::to_string(kW) + ", " + std::to_string(kH) + "\n"
                         "rows = (((h - 1 - numpy.arange(h)) // 97) % 2 * 255).astype(numpy.uint8)\n"
                         "im = Image.fromarray(numpy.repeat(rows[:, None], w, axis=1), \"L\").convert(\"RGB\")\n"
                         "for s in sys.argv[2:]:\n"
                         "  x, y = map(int, s.split(\"x\"))\n"
                         "  im.resize((x, y), Image.BOX).save(sys.argv[1] + \"/\" + s + \".ppm\")\n' " +
                         fptest::ShellQuote(dir) + sizes + " 2>/dev/null")
          .ok();
  ASSERT_TRUE(oracle) << "/usr/bin/python3 with numpy and PIL";
  for (const Case& c : kSizes) {
    const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h);
    SCOPED_TRACE(name);
    std::vector<uint32_t> smooth, sharp;
    int w = c.w, h = c.h;
    ASSERT_TRUE(g->getPixels(w, h, true, smooth, nullptr));
    ASSERT_EQ(smooth.size(), size_t(c.w) * c.h);
    ASSERT_TRUE(g->getPixels(w, h, false, sharp, nullptr));
    ASSERT_EQ(sharp.size(), size_t(c.w) * c.h);
    for (uint32_t v : sharp) ASSERT_TRUE(v == 0xFF000000u || v == 0xFFFFFFFFu) << std::hex << v;
    for (uint32_t v : smooth) ASSERT_EQ(v >> 24, 0xFFu);
    // Close overall, and no row far off anywhere (a band's seam or shift would be a whole
    // row of the other colour; the one-row difference of the two filters at an edge is a quarter).
    const fptest::RgbImage ours = rgbOf(smooth, c.w, c.h), box = fptest::ReadPnm(dir + "/" + name + ".ppm");
    ASSERT_EQ(box.rgb.size(), ours.rgb.size());
    EXPECT_GT(fptest::Psnr(ours, box), 30);
    int worst = 0;
    for (size_t i = 0; i < ours.rgb.size(); ++i) worst = std::max(worst, std::abs(int(ours.rgb[i]) - int(box.rgb[i])));
    EXPECT_LE(worst, 64);
  }
  std::filesystem::remove_all(dir);
}

// An RLE8 raster whose rows are black on their left half and white on their right, in runs
// of 160 pixels.
// With greys, the palette is the 256 greys in order and white is index 255.
std::string halvesRle8(int width, int height, bool greys = false) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string palette = u32(0) + u32(0xFFFFFF), runs;
  if (greys) {
    palette.clear();
    for (uint32_t i = 0; i < 256; ++i) palette += u32(i * 0x010101u);
  }
  const char white = greys ? char(255) : char(1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += 160) runs += std::string{char(160), x >= width / 2 ? white : char(0)};
    runs += std::string("\x00\x00", 2);
  }
  runs += std::string("\x00\x01", 2);
  const uint32_t off = 14 + 40 + static_cast<uint32_t>(palette.size());
  return "BM" + u32(off + static_cast<uint32_t>(runs.size())) + u32(0) + u32(off) + u32(40) +
         u32(static_cast<uint32_t>(width)) + u32(static_cast<uint32_t>(height)) + u16(1) + u16(8) + u32(1) +
         u32(static_cast<uint32_t>(runs.size())) + u32(2835) + u32(2835) + u32(static_cast<uint32_t>(palette.size() / 4)) + u32(0) + palette +
         runs;
}

// Sides past what pixman and cairo take: the raster's own pixels are whole, and a
// reduction, smooth or not, keeps both halves pure.
TEST(QLGraphicImage, RastersOfMoreThan32767PixelsASide) {
  struct Case {
    int w, h, askW, askH;
  };
  const Case kCases[] = {{40960, 4, 20, 2}, {320, 40000, 20, 10}, {320, 32767, 20, 10}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const std::string bmp = halvesRle8(c.w, c.h);
    QLGraphicLoader loader;
    QXPtr<QLGraphicImage> g = loader.loadFromMemory(std::vector<uint8_t>(bmp.begin(), bmp.end()), u"halves.bmp", nullptr);
    ASSERT_TRUE(g);
    int w = 0, h = 0;
    std::vector<uint32_t> own;
    ASSERT_TRUE(g->getPixels(w, h, false, own, nullptr));
    ASSERT_EQ(w, c.w);
    ASSERT_EQ(h, c.h);
    for (int y : {0, c.h / 2, c.h - 1})
      for (int x : {0, c.w / 2 - 1, c.w / 2, c.w - 1})
        EXPECT_EQ(own[size_t(y) * c.w + x], x < c.w / 2 ? 0xFF000000u : 0xFFFFFFFFu) << x << "," << y;
    for (const bool smooth : {true, false}) {
      SCOPED_TRACE(smooth ? "smooth" : "sharp");
      w = c.askW, h = c.askH;
      std::vector<uint32_t> px;
      ASSERT_TRUE(g->getPixels(w, h, smooth, px, nullptr));
      ASSERT_EQ(px.size(), size_t(c.askW) * c.askH);
      for (size_t i = 0; i < px.size(); ++i)
        EXPECT_EQ(px[i], int(i % c.askW) < c.askW / 2 ? 0xFF000000u : 0xFFFFFFFFu) << i;
    }
    // The picture the window device draws: the raster over the background, whole; past
    // what a device bitmap holds (32,767 a side), an error.
    QXPtr<QLGraphicWinGDI> picture = QLGraphicWinGDI::convertFrom(&loader, g.get(), 0, 0, RGB(255, 0, 0), u"");
    if (c.w > 32767 || c.h > 32767) {
      EXPECT_TRUE(picture->hasError());
      EXPECT_FALSE(picture->getIPicture());
      continue;
    }
    ASSERT_FALSE(picture->hasError());
    OLE_HANDLE handle = 0;
    ASSERT_EQ(picture->getIPicture()->get_Handle(&handle), S_OK);
    cairo_surface_t* surface = gdi::bitmapSurface(reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(handle)));
    ASSERT_TRUE(surface);
    cairo_surface_flush(surface);
    ASSERT_EQ(cairo_image_surface_get_width(surface), c.w);
    ASSERT_EQ(cairo_image_surface_get_height(surface), c.h);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y : {0, c.h / 2, c.h - 1})
      for (int x : {0, c.w / 2 - 1, c.w / 2, c.w - 1}) {
        const uint32_t v = *reinterpret_cast<const uint32_t*>(data + size_t(y) * stride + size_t(x) * 4);
        EXPECT_EQ(v & 0xFFFFFFu, x < c.w / 2 ? 0u : 0xFFFFFFu) << "picture " << x << "," << y;
      }
  }
}

// A raster past the decoding limit, reduced to three columns: the middle one is the box
// average of its black and white (white from column 4160 of 8200), also for a palette
// of two colours (reduced through the limit's size), and a size asked again is the one
// kept. Its own size is the limit's, with both halves pure.
TEST(QLGraphicImage, RasterPastTheLimitReducedToTheSizeAsked) {
  constexpr int kSide = 8200;  // 67,240,000 pixels, past 2^26
  const double whiteFrom = 4160.0 / kSide, middle = 255 * (2 / 3.0 - whiteFrom) * 3;
  for (const bool greys : {true, false}) {
    SCOPED_TRACE(greys ? "greys" : "two colours");
    const std::string bmp = halvesRle8(kSide, kSide, greys);
    QLGraphicLoader loader;
    QXPtr<QLGraphicImage> g = loader.loadFromMemory(std::vector<uint8_t>(bmp.begin(), bmp.end()), u"big.bmp", nullptr);
    ASSERT_TRUE(g);
    int w = 3, h = 1;
    const std::shared_ptr<const uint32_t> small = g->sharedPixels(w, h, true, nullptr);
    ASSERT_TRUE(small);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 1);
    EXPECT_EQ(small.get()[0], 0xFF000000u);
    EXPECT_EQ(small.get()[2], 0xFFFFFFFFu);
    EXPECT_EQ(small.get()[1] >> 24, 0xFFu);
    EXPECT_NEAR(int(small.get()[1] & 0xFF), middle, 1.5);
    EXPECT_EQ(g->sharedPixels(w, h, true, nullptr), small);
    int ownW = 0, ownH = 0;
    std::vector<uint32_t> own;
    ASSERT_TRUE(g->getPixels(ownW, ownH, false, own, nullptr));
    EXPECT_LE(int64_t(ownW) * ownH, QLGraphicImage::kMaxDecodedPixels);
    EXPECT_GT(ownW, 8000);
    EXPECT_EQ(ownW, ownH);
    const int edge = static_cast<int>(whiteFrom * ownW);
    for (int y : {0, ownH - 1})
      for (int x : {0, edge - 2, edge + 2, ownW - 1})
        EXPECT_EQ(own[size_t(y) * ownW + x], x < edge ? 0xFF000000u : 0xFFFFFFFFu) << x << "," << y;
  }
}

}  // namespace graphic_pixels_test
