// Stencil masks printed in their colour by AND and OR passes, the PNGs they
// come in, and device bitmaps written as BMP files.
#include <gtest/gtest.h>

#include <png.h>

#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fptest/run_command.h"
#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "layengine/ql_graphic_image.h"
#include "screenview/render_win.h"
#include "stencil_png.h"

namespace stencil_bitmap_test {

using namespace QelGdiCtl;

struct PngShape {
  int width = 8, height = 4, depth = 1, colourType = PNG_COLOR_TYPE_PALETTE;
  bool trns = true;
  png_color palette[2] = {{255, 255, 255}, {255, 0, 0}};  // index 0 transparent, 1 red
  size_t cutTo = 0;                                        // keep only this many bytes when not 0
};

void appendBytes(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

// A stencil PNG whose pixels are set in the left half of every row.
std::string makePng(const PngShape& s) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::string();
  }
  png_set_write_fn(png, &out, appendBytes, nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (s.colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, const_cast<png_colorp>(s.palette), 2);
  png_byte alpha[1] = {0};
  if (s.trns) png_set_tRNS(png, info, alpha, 1, nullptr);
  png_write_info(png, info);
  const int bytes = (s.width * s.depth * (s.colourType == PNG_COLOR_TYPE_PALETTE ? 1 : 1) + 7) / 8;
  std::vector<png_byte> row(static_cast<size_t>(bytes) + 8, 0);
  for (int x = 0; x < s.width / 2; ++x) {
    if (s.depth == 1) row[x / 8] |= static_cast<png_byte>(0x80 >> (x % 8));
    else row[x] = 1;
  }
  for (int y = 0; y < s.height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (s.cutTo) out.resize(s.cutTo);
  return out;
}

QXCommonNS::QXPtr<QLGraphicImage> stencil(const std::string& bytes) {
  QXCommonNS::QXPtr<QLGraphicImage> g(
      new QLGraphicImage(std::vector<uint8_t>(bytes.begin(), bytes.end()), UnicodeString()));
  g->setStencilMask(true);
  return g;
}

// A printing device over a memory context of 40 x 20 pixels, one pixel a
// logical unit, painted grey; a one-bit page stands for a monochrome printer.
class PrintingDevice : public RenderWIN {
public:
  explicit PrintingDevice(HDC dc) : RenderWIN(nullptr, dc, 1, QXColor::getTransparent()) {}
  bool isPrinting() const override { return true; }
};

struct Page {
  explicit Page(WORD bits = 24, int w = 40, int h = 20) {
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD c[2];
    } info{{40, w, h, 1, bits, BI_RGB, 0, 0, 0, 0, 0}, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
    bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, nullptr, nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
    HBRUSH grey = CreateSolidBrush(0x808080);
    const RECT all{0, 0, w, h};
    FillRect(dc, &all, grey);
    DeleteObject(reinterpret_cast<HGDIOBJ>(grey));
  }
  ~Page() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  }
  // As stored: 0x00RRGGBB.
  uint32_t at(int x, int y) const {
    cairo_surface_t* s = gdi::bitmapSurface(bitmap);
    cairo_surface_flush(s);
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                             y * cairo_image_surface_get_stride(s))[x] &
           0xFFFFFF;
  }
  HBITMAP bitmap;
  HDC dc;
  HGDIOBJ old;
};

QXLength px(double v) { return QXLength(static_cast<float>(v * 72.0 / 2540.0)); }

// Draws the stencil over (0, 0, 16, 8): logical units are pixels in an identity mapping.
bool draw(PrintingDevice& d, QLGraphicImage* g) { return d.drawStencilMask(g, QXPointT(px(0), px(0)), px(16), px(8)); }

TEST(StencilMask, PaintsItsColourByTwoPasses) {
  const struct {
    png_color colour;
    WORD bits;
    bool stencilMode;
    uint32_t inside;  // a set pixel afterwards
  } cases[] = {
      {{255, 0, 0}, 24, false, 0xFF0000},  // AND then OR: exact red
      {{0, 0, 0}, 24, false, 0x000000},    // black: the AND pass alone
      {{255, 0, 0}, 24, true, 0x800000},   // the player's stencil mode: AND only
      {{255, 0, 0}, 1, false, 0x800000},   // a monochrome printer: AND only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inside);
    PngShape shape;
    shape.palette[1] = c.colour;
    auto g = stencil(makePng(shape));
    Page page(c.bits);
    PrintingDevice d(page.dc);
    d.setStencilMode(c.stencilMode);
    ASSERT_TRUE(draw(d, g.get()));
    EXPECT_EQ(page.at(2, 2), c.inside);    // left half set
    EXPECT_EQ(page.at(12, 2), 0x808080u);  // right half clear: the page stays
    EXPECT_EQ(page.at(30, 2), 0x808080u);  // outside the stencil
  }
}

TEST(StencilMask, RefusesWhatItCannotPrint) {
  Page page;
  PrintingDevice printer(page.dc);
  PngShape nearWhite;
  nearWhite.palette[1] = {240, 250, 255};
  PngShape eightBit;
  eightBit.depth = 8;
  PngShape noTrns;
  noTrns.trns = false;
  PngShape grey;
  grey.colourType = PNG_COLOR_TYPE_GRAY;
  grey.trns = false;
  PngShape cut;
  cut.cutTo = 60;
  for (const PngShape* s : {&nearWhite, &eightBit, &noTrns, &grey, &cut}) {
    auto g = stencil(makePng(*s));
    EXPECT_FALSE(draw(printer, g.get()));
  }
  EXPECT_EQ(page.at(2, 2), 0x808080u);
  auto red = stencil(makePng(PngShape()));
  printer.setOpacity(0.5f, 1);
  EXPECT_FALSE(draw(printer, red.get()));
  printer.setOpacity(1, 1);
  red->setStencilMask(false);
  EXPECT_FALSE(draw(printer, red.get()));
  red->setStencilMask(true);
  RenderWIN screen(nullptr, page.dc, 1, QXColor::getTransparent());
  EXPECT_FALSE(screen.drawStencilMask(red.get(), QXPointT(px(0), px(0)), px(16), px(8)));
  EXPECT_TRUE(draw(printer, red.get()));
}

TEST(StencilMask, CutIntoStripsAndReduced) {
  EXPECT_EQ(cutStencil(70000, 10, true, 70000, 10).d, 3);
  EXPECT_EQ(cutStencil(70000, 10, false, 70000, 10).d, 1);
  // 600 pixels an inch on a 300-dpi printer: reduced first; on 1200 dpi: not.
  const StencilCut half = cutStencil(600, 600, true, 300, 300);
  EXPECT_TRUE(half.reduce);
  EXPECT_EQ(half.nw, 304);  // 300 rounded up to whole bytes
  EXPECT_FALSE(cutStencil(600, 600, true, 1200, 1200).reduce);
  // Bands of about a million pixels.
  EXPECT_EQ(cutStencil(1000, 5000, true, 1000, 5000).k, 6);

  // Reduced on the way, the stencil still lands as exact red.
  PngShape big;
  big.width = 64, big.height = 32;
  auto g = stencil(makePng(big));
  Page page;
  PrintingDevice d(page.dc);
  ASSERT_TRUE(draw(d, g.get()));
  EXPECT_EQ(page.at(3, 3), 0xFF0000u);
  EXPECT_EQ(page.at(13, 3), 0x808080u);
}

TEST(StencilMask, PngReaderChecksTheHeader) {
  StencilImage img;
  std::istringstream ok(makePng(PngShape()));
  ASSERT_TRUE(readStencilPng(ok, img));
  EXPECT_EQ(img.width, 8);
  EXPECT_EQ(img.transparentIndex, 0);
  EXPECT_EQ(img.rows.size(), 4u * 4);
  EXPECT_EQ(img.rows[0], 0xF0);
  std::istringstream tooMany(makePng(PngShape()));
  EXPECT_FALSE(readStencilPng(tooMany, img, 31));
  std::istringstream empty("");
  EXPECT_FALSE(readStencilPng(empty, img));
  // Rows 1 and 2 alone.
  std::istringstream some(makePng(PngShape()));
  ASSERT_TRUE(readStencilPng(some, img, uint64_t(1) << 28, 1, 3));
  EXPECT_EQ(img.firstRow, 1);
  EXPECT_EQ(img.rows.size(), 2u * 4);
}

// Stencils wider than libpng's own limit (1,000,000 pixels a side) are read, and a part of one
// as wide is written and read back with its bits.
TEST(StencilMask, WideStencilsAreReadAndCut) {
  for (int width : {1000000, 1000001, 3000000}) {
    SCOPED_TRACE(width);
    PngShape wide;
    wide.width = width, wide.height = 2;
    StencilImage whole;
    std::istringstream in(makePng(wide));
    ASSERT_TRUE(readStencilPng(in, whole));
    EXPECT_EQ(whole.width, width);
    const std::vector<uint8_t> png = stencilPartPng(whole, 0, 0, width, 2);
    StencilImage part;
    std::istringstream back(std::string(png.begin(), png.end()));
    ASSERT_TRUE(readStencilPng(back, part));
    EXPECT_EQ(part.width, width);
    EXPECT_EQ(part.rows, whole.rows);
  }
}

// A part cut from a stencil at any column keeps its bits, colour and transparency; a part past
// the stencil or the rows read is refused.
TEST(StencilMask, PartsKeepTheirBits) {
  PngShape wide;
  wide.width = 45, wide.height = 6;
  wide.palette[1] = {10, 200, 30};
  StencilImage whole;
  std::istringstream in(makePng(wide));
  ASSERT_TRUE(readStencilPng(in, whole));
  auto bit = [](const StencilImage& s, int x, int y) {
    return (s.rows[s.stride() * size_t(y - s.firstRow) + size_t(x) / 8] >> (7 - x % 8)) & 1;
  };
  for (int x0 : {0, 3, 8, 21})
    for (int w : {1, 7, 9, 45 - x0}) {
      SCOPED_TRACE(std::to_string(x0) + " " + std::to_string(w));
      const std::vector<uint8_t> png = stencilPartPng(whole, x0, 2, w, 3);
      StencilImage part;
      std::istringstream back(std::string(png.begin(), png.end()));
      ASSERT_TRUE(readStencilPng(back, part));
      ASSERT_EQ(part.width, w);
      ASSERT_EQ(part.height, 3);
      EXPECT_EQ(part.transparentIndex, whole.transparentIndex);
      EXPECT_EQ(part.painted[1], 200);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(bit(part, x, y), bit(whole, x0 + x, 2 + y)) << x << "," << y;
    }
  EXPECT_TRUE(stencilPartPng(whole, 40, 0, 6, 1).empty());
  EXPECT_TRUE(stencilPartPng(whole, 0, 5, 1, 2).empty());
  StencilImage lower;
  std::istringstream again(makePng(wide));
  ASSERT_TRUE(readStencilPng(again, lower, uint64_t(1) << 28, 3, 6));
  EXPECT_TRUE(stencilPartPng(lower, 0, 2, 4, 2).empty());
  EXPECT_FALSE(stencilPartPng(lower, 0, 3, 4, 3).empty());
}

// ------------------------------------------------------------------ BMP files

struct Bmp {
  std::string bytes;
  uint32_t u32(size_t at) const {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  }
  uint16_t u16(size_t at) const { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); }
};

Bmp save(const RenderWIN& d, HBITMAP b, int maxBits, int dpi, bool grey) {
  std::ostringstream out;
  EXPECT_TRUE(d.saveBitmapFile(b, out, maxBits, dpi, grey));
  return Bmp{out.str()};
}

TEST(BitmapFile, HeadersMatchTheRows) {
  Page page(32, 10, 3);
  HBRUSH red = CreateSolidBrush(0x0000FF);
  const RECT r{0, 0, 5, 3};
  FillRect(page.dc, &r, red);
  DeleteObject(reinterpret_cast<HGDIOBJ>(red));
  RenderWIN d(nullptr, page.dc, 1, QXColor::getTransparent());
  const struct {
    int maxBits;
    uint16_t count;
    uint32_t colours;
  } cases[] = {{0, 24, 0}, {8, 8, 256}, {4, 4, 16}, {1, 1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    const Bmp b = save(d, page.bitmap, c.maxBits, 300, false);
    const uint32_t stride = (c.count * 10 + 31) / 32 * 4;
    EXPECT_EQ(b.bytes.substr(0, 2), "BM");
    EXPECT_EQ(b.u16(28), c.count);
    EXPECT_EQ(b.u32(30), 0u);  // BI_RGB rows
    EXPECT_EQ(b.u32(34), stride * 3);
    EXPECT_EQ(b.u32(10), 54 + 4 * c.colours);
    EXPECT_EQ(b.u32(2), b.bytes.size());
    EXPECT_EQ(b.bytes.size(), 54 + 4 * c.colours + stride * 3);
    EXPECT_EQ(b.u32(38), 11811u);
    EXPECT_EQ(b.u32(42), 11811u);
  }
  // An outside reader agrees: the left half red, the right half grey (at 8 bits
  // the nearest of the table's greys).
  for (int bits : {0, 8}) {
    const Bmp b = save(d, page.bitmap, bits, 96, false);
    const std::string file = ::testing::TempDir() + "/stencil_bitmap_test_" + std::to_string(::getpid()) + ".bmp";
    {
      std::ofstream out(file, std::ios::binary);
      out << b.bytes;
    }
    EXPECT_EQ(fptest::RunCommand("identify -format '%w %h %[pixel:p{1,1}] %[pixel:p{8,1}]' " + fptest::ShellQuote(file))
                  .text,
              bits ? "10 3 srgb(255,0,0) srgb(130,130,130)" : "10 3 srgb(255,0,0) srgb(128,128,128)");
    std::remove(file.c_str());
  }
}

TEST(BitmapFile, GreyPalettes) {
  // A one-bit black and white bitmap is written unchanged.
  Page mono(1, 8, 2);
  RenderWIN d(nullptr, mono.dc, 1, QXColor::getTransparent());
  const Bmp one = save(d, mono.bitmap, 0, 96, true);
  EXPECT_EQ(one.u16(28), 1);
  EXPECT_EQ(one.u32(54), 0x000000u);
  EXPECT_EQ(one.u32(58), 0xFFFFFFu);
  // At 8 bits every coloured entry becomes its grey level: red is the cube's entry 180.
  Page colour(24, 8, 2);
  const Bmp eight = save(d, colour.bitmap, 8, 96, true);
  const uint32_t red = eight.u32(54 + 4 * 180);
  const int g = static_cast<int>(QXColor::rgb2gray(0xFF0000) * 255);
  EXPECT_EQ(red, uint32_t(g) << 16 | uint32_t(g) << 8 | uint32_t(g));
  for (int i = 0; i < 256; ++i) {
    const uint32_t e = eight.u32(54 + 4 * static_cast<size_t>(i));
    EXPECT_TRUE((e & 0xFF) == ((e >> 8) & 0xFF) && (e & 0xFF) == ((e >> 16) & 0xFF)) << i;
  }
}

}  // namespace stencil_bitmap_test
