/*
 * Compares loading, drawing and saving by QLGpImage and QLGpBitmap with the results of command
 * line tools, chiefly ImageMagick. The fixture creates the input files in a temporary folder, and
 * the tests feed them to the image classes through streams. Drawn results are read from a canvas
 * or written as PNG and compared with the tool's own decoding. Other tests cover damaged input,
 * refused saves, opacity, colour keys, palettes, GDI bitmaps and module resources. The tools must
 * be installed, because a failed command fails the test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gpwrap/gp_graphics.h"
#include "scene_helpers.h"

using namespace QxGdiPlus;
using gptest::Canvas;
using gptest::run;

namespace {

// Binary mode keeps the bytes unchanged, which the byte comparisons of saved files need. A file
// that can't be opened reads as an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Images : public ::testing::Test {
protected:
  // An image made by ImageMagick.
  std::string make(const std::string& name, const std::string& args, const std::string& format = "") {
    // The file extension selects the format unless a prefix such as BMP3: is given, which then
    // goes directly before the path.
    const std::string path = dir.file(name);
    int status = 0;
    run("convert " + args + " '" + format + path + "' 2>&1", &status);
    // An ASSERT can't be used in a function that returns a value, so a failed conversion is
    // recorded here and the test runs on.
    EXPECT_EQ(status, 0) << name;
    return path;
  }
  // Each test gets a new fixture and so its own folder, which lets several tests reuse names like
  // a.png or src.png.
  gptest::TempDir dir;
};

TEST_F(Images, LoadedSizesEqualIdentify) {
  // Width and height differ in every file, so swapping them would be noticed.
  const std::string files[] = {
      make("a.png", "-size 37x23 gradient:red-blue"),
      make("b.gif", "-size 41x17 pattern:checkerboard -colors 4"),
      make("c.jpg", "-size 29x31 gradient:white-black"),
      make("d.bmp", "-size 13x7 xc:orange"),
      make("e.tif", "-size 19x11 xc:navy"),
      make("f.png", "-size 9x5 xc:gray50 -depth 16"),
      make("g.png", "-size 6x4 xc:red -alpha set -channel A -evaluate set 50%"),
      make("h.jpg", "-size 14x8 gradient:cyan-yellow -colorspace CMYK"),
  };
  for (const std::string& f : files) {
    std::ifstream in(f, std::ios::binary);
    QLGpImage image(in);
    ASSERT_TRUE(image.isImageAvailable()) << f;
    // The format string ends without a newline, so the output can be compared whole, for example
    // with "37 23".
    const std::string want = run("identify -format '%w %h' '" + f + "'");
    EXPECT_EQ(std::to_string(image.getWidth()) + " " + std::to_string(image.getHeight()), want) << f;
  }
}

// Covers bit depths, palettes, grey, transparency, interlacing and compression. Each image is
// drawn on a white canvas and compared with the same file decoded by ImageMagick.
TEST_F(Images, DrawnPixelsEqualImageMagicksDecoding) {
  const std::string files[] = {
      make("rgb16.png", "-size 16x9 gradient:red-blue -depth 16"),
      make("bilevel.png", "-size 13x6 pattern:gray50 -monochrome"),
      make("grey4.png", "-size 11x5 gradient: -depth 4 -define png:color-type=0"),
      make("palette.png", "-size 12x7 plasma:fractal -seed 3 -colors 5 -define png:color-type=3"),
      make("alpha.png", "-size 10x10 gradient:none-green"),
      make("grey.jpg", "-size 14x8 gradient:white-black -colorspace Gray"),
      make("interlaced.gif", "-size 15x9 gradient:orange-blue -colors 8 -interlace GIF"),
      make("rle.bmp", "-size 9x9 gradient:red-yellow -colors 16 -compress RLE", "BMP3:"),
      make("lzw.tif", "-size 10x6 gradient:pink-navy -compress LZW"),
      make("deep.tif", "-size 10x6 gradient:lime-purple -depth 16"),
      make("grey16.tif", "-size 7x6 gradient: -colorspace Gray -depth 16"),
  };
  for (const std::string& f : files) {
    std::ifstream in(f, std::ios::binary);
    QLGpImage image(in);
    ASSERT_TRUE(image.isImageAvailable()) << f;
    const int w = static_cast<int>(image.getWidth()), h = static_cast<int>(image.getHeight());
    // The canvas takes the size of the image, so drawing is one to one and no scaling filter
    // affects the comparison.
    Canvas c(w, h);
    {
      QLGpGraphics g(c.dc());
      g.drawImageI(image, 0, 0, w, h);
    }
    const std::string ours = f + ".ours.png", theirs = f + ".im.png";
    ASSERT_TRUE(c.writePng(ours));
    int status = 0;
    // Flattening over white matches the white canvas under transparent pixels, and 8 bits per
    // channel matches its depth.
    run("convert '" + f + "' -background white -flatten -colorspace sRGB -depth 8 'PNG24:" + theirs + "'", &status);
    ASSERT_EQ(status, 0);
    // A difference within 3 percent is ignored, which leaves room for rounding. A comparison that
    // could not run gives -1 and fails here too.
    EXPECT_EQ(gptest::compareAE(ours, theirs, 3), 0) << f;
  }
}

TEST_F(Images, EmptyOrDamagedBytesGiveNoImage) {
  const std::string good = readFile(make("a.png", "-size 30x30 gradient:red-blue"));
  // The inputs range from nothing at all, through a bare signature and half of a real file, to
  // filler bytes. The zeros come from a std::string because a plain literal would end at the first
  // one.
  const std::string cases[] = {"", "\x89PNG\r\n\x1a\n", good.substr(0, good.size() / 2), std::string(500, '\xff'),
                               "BM" + std::string(60, '\0'), "GIF89a\xff\xff\xff\xff"};
  for (const std::string& bytes : cases) {
    std::istringstream in(bytes);
    QLGpImage image(in);
    // The length identifies the failing case, as the raw bytes would not be readable in a message.
    EXPECT_FALSE(image.isImageAvailable()) << bytes.size();
    // A failed image must still answer calls: its size and palette size are 0, and saving returns
    // false without writing a byte.
    EXPECT_EQ(image.getWidth(), 0u);
    EXPECT_EQ(image.getPaletteSize(), 0);
    std::ostringstream out;
    EXPECT_FALSE(image.save(out, u"image/png", nullptr));
    EXPECT_TRUE(out.str().empty());
  }
}

// Files are saved by name, checked with independent tools, and then compared byte for byte with
// saves into a stream.
TEST_F(Images, SavedFilesPassTheOraclesAndMatchStreamSaves) {
  std::ifstream in(make("src.png", "-size 40x30 gradient:yellow-purple"), std::ios::binary);
  QLGpBitmap image(in);
  ASSERT_TRUE(image.isImageAvailable());
  // PNG stores whole pixels per metre, so 300 per inch becomes 11811 and reads back as 299.9994.
  // That is why the check below rounds.
  image.setResolution(300);
  const std::string png = dir.file("out.png"), jpg = dir.file("out.jpg"), tif = dir.file("out.tif");
  ASSERT_TRUE(image.save(icu::UnicodeString::fromUTF8(png), u"image/png", nullptr));
  int status = -1;
  run("pngcheck -q '" + png + "'", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run("identify -units PixelsPerInch -format '%w %h %[fx:round(resolution.x)]' '" + png + "'"),
            "40 30 300");
  ASSERT_TRUE(image.saveJPEG(icu::UnicodeString::fromUTF8(jpg), 90));
  // Decoding the whole file tests the compressed data as well, where identify checks little more
  // than size and format.
  run("djpeg -pnm '" + jpg + "' > /dev/null 2>&1", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run("identify -format '%w %h %m' '" + jpg + "'"), "40 30 JPEG");
  ASSERT_TRUE(image.save(icu::UnicodeString::fromUTF8(tif), u"image/tiff", nullptr));
  EXPECT_EQ(run("identify -format '%w %h %m' '" + tif + "'"), "40 30 TIFF");

  std::ostringstream pngStream, jpgStream;
  EXPECT_TRUE(image.save(pngStream, u"image/png", nullptr));
  EXPECT_TRUE(image.saveJPEG(jpgStream, 90));
  EXPECT_EQ(pngStream.str(), readFile(png));
  EXPECT_EQ(jpgStream.str(), readFile(jpg));
  std::ostringstream low;
  EXPECT_TRUE(image.saveJPEG(low, 5));
  EXPECT_LT(low.str().size(), jpgStream.str().size());  // the quality reaches the encoder

  // The type must match in case too. A refused type must be noticed before the file is created, so
  // nothing may exist at the path afterwards.
  const std::string refused = dir.file("refused.jpg");
  EXPECT_FALSE(image.save(icu::UnicodeString::fromUTF8(refused), u"IMAGE/JPEG", nullptr));
  EXPECT_FALSE(std::filesystem::exists(refused));
  std::ostringstream none;
  EXPECT_FALSE(image.save(none, u"image/gif", nullptr));
  EXPECT_TRUE(none.str().empty());
}

TEST_F(Images, AFailedSaveKeepsTheOldFile) {
  std::ifstream in(make("src.png", "-size 8x8 xc:red"), std::ios::binary);
  QLGpImage image(in);
  const std::string target = dir.file("keep.png");
  // The temporary stream closes at the end of this statement, so the old content is on disk before
  // the save is tried.
  std::ofstream(target) << "old";
  EXPECT_FALSE(image.save(icu::UnicodeString::fromUTF8(target), u"image/x-unknown", nullptr));
  EXPECT_EQ(readFile(target), "old");
  // Missing folders are not created; the save just fails.
  EXPECT_FALSE(image.save(icu::UnicodeString::fromUTF8(dir.file("no/such/folder.png")), u"image/png", nullptr));
}

// The last number is a transparency in percent: 0 draws the image fully, 50 mixes it with the
// background, and 150, being past 100, draws nothing. The picture is red with a blue square from 5
// to 14, so (1,1) samples red and (10,10) blue.
TEST_F(Images, DrawImage2IOpacityAndColourKey) {
  std::ifstream in(make("key.png", "-size 20x20 xc:red -fill blue -draw 'rectangle 5,5 14,14'"), std::ios::binary);
  QLGpImage image(in);
  ASSERT_TRUE(image.isImageAvailable());
  const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu, white = 0xFFFFFFFFu;
  Canvas opaque(20, 20), hidden(20, 20), keyed(20, 20), half(20, 20);
  const COLORREF key = RGB(255, 0, 0);
  {
    QLGpGraphics a(opaque.dc()), b(hidden.dc()), c(keyed.dc()), d(half.dc());
    a.drawImage2I(image, 0, 0, 20, 20, 0);
    b.drawImage2I(image, 0, 0, 20, 20, 150);
    c.drawImage2I(image, 0, 0, 20, 20, 0, &key);
    d.drawImage2I(image, 0, 0, 20, 20, 50);
  }
  EXPECT_EQ(opaque.pixel(1, 1), red);
  EXPECT_EQ(opaque.pixel(10, 10), blue);
  EXPECT_EQ(hidden.inked(), 0);
  EXPECT_EQ(keyed.pixel(1, 1), white);
  EXPECT_EQ(keyed.pixel(10, 10), blue);
  // Green is 0 in red and 255 in white, so an even mix gives about 128.
  const uint32_t p = half.pixel(1, 1);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 128, 2);  // half red over white
  // drawn at twice the size: the image stretches over the rectangle
  Canvas big(40, 40);
  {
    QLGpGraphics g(big.dc());
    g.drawImageI(image, 0, 0, 40, 40);
  }
  // Doubling moves the blue square to 10 up to 30. (37,37) would still be white if the image had
  // been drawn at its own size.
  EXPECT_EQ(big.pixel(2, 2), red);
  EXPECT_EQ(big.pixel(20, 20), blue);
  EXPECT_EQ(big.pixel(37, 37), red);
}

// The image holds black, white and red pixels. After every palette entry is replaced by green, all
// four pixels must come out green whatever their index; an ignored setPalette would leave the old
// colours.
TEST_F(Images, PaletteOfAnIndexedImage) {
  std::ifstream in(make("p.gif", "-size 4x1 xc:black -fill white -draw 'point 1,0' -fill red -draw 'point 2,0'"),
                   std::ios::binary);
  QLGpImage image(in);
  ASSERT_TRUE(image.isImageAvailable());
  const int size = image.getPaletteSize();
  ASSERT_GE(size, 12);
  // The palette size is in bytes, so a byte buffer of that length is allocated and then viewed as
  // the palette structure.
  std::vector<unsigned char> buffer(size);
  auto* palette = reinterpret_cast<QLGpColorPalette*>(buffer.data());
  image.getPalette(palette, size);
  ASSERT_GE(palette->Count, 3u);
  for (uint32_t i = 0; i < palette->Count; ++i) palette->Entries[i] = 0xFF00FF00u;  // all green
  image.setPalette(palette);
  Canvas c(4, 1);
  {
    QLGpGraphics g(c.dc());
    g.drawImageI(image, 0, 0, 4, 1);
  }
  for (int x = 0; x < 4; ++x) EXPECT_EQ(c.pixel(x, 0), 0xFF00FF00u) << x;
}

TEST_F(Images, BitmapFromAGdiBitmapIsOpaque) {
  BITMAPINFO info{};
  // A positive height means the rows are stored bottom first, so the first pixel in memory appears
  // at (0,1) in this bitmap of two rows.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};  // bottom-up
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bmp, nullptr);
  auto* px = static_cast<uint32_t*>(bits);
  // The unused top byte is 0. If it were read as alpha, the pixel would vanish and the white
  // canvas would show instead of opaque blue.
  px[0] = 0x000000FFu;  // blue, the bottom row's first pixel, no alpha byte
  GdiFlush();
  // The pixels were written directly to memory, so cairo must be told that its surface has
  // changed.
  cairo_surface_mark_dirty(gdi::bitmapSurface(bmp));
  QLGpBitmap bitmap(bmp, nullptr);
  ASSERT_TRUE(bitmap.isImageAvailable());
  EXPECT_EQ(bitmap.getWidth(), 3u);
  EXPECT_EQ(bitmap.getHeight(), 2u);
  Canvas c(3, 2);
  {
    QLGpGraphics g(c.dc());
    g.drawImageI(bitmap, 0, 0, 3, 2);
  }
  EXPECT_EQ(c.pixel(0, 1), 0xFF0000FFu);
  EXPECT_EQ(c.pixel(0, 0), 0xFF000000u);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
}

TEST_F(Images, BitmapResourcesOfAModule) {
  const std::string bytes = readFile(make("r.png", "-size 5x3 xc:teal"));
  // The address of this variable serves as the module handle. Static storage keeps that address
  // valid and unshared until the program ends.
  static int module;
  addBitmapResource(&module, u"LOGO", reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  QLGpBitmap logo(&module, u"LOGO");
  EXPECT_EQ(logo.getWidth(), 5u);
  QLGpBitmap missing(&module, u"OTHER");
  EXPECT_FALSE(missing.isImageAvailable());
}

}  // namespace
