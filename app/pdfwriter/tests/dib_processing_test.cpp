/*
 * Checks the pwdib bitmap functions on small pictures whose results can be worked out by hand, and
 * the conversion to 24 bits against Python's PIL. Helpers build grey or coloured DIBs, and
 * DibOwner frees them at the end of a scope. Pixels are addressed from the top row down, although
 * the DIB stores its bottom row first. Several tests also pin down who owns a handle:
 * ConvertDibTo24Bit takes over its input, so a block given to it must not also sit in a DibOwner.
 */
#include "pdfwriter/dib_processing.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fpbase/environment.h"
#include "fptest/run_command.h"

namespace dib_processing_test {

using namespace pwdib;

namespace {

// Copying is deleted because two owners of one handle would free it twice. release() hands the
// handle on and leaves the owner empty.
struct DibOwner {
  HGLOBAL h = nullptr;
  explicit DibOwner(HGLOBAL dib = nullptr) : h(dib) {}
  ~DibOwner() { FreeDib(h); }
  DibOwner(const DibOwner&) = delete;
  DibOwner& operator=(const DibOwner&) = delete;
  HGLOBAL release() {
    HGLOBAL r = h;
    h = nullptr;
    return r;
  }
};

BITMAPINFOHEADER* headerOf(HGLOBAL dib) { return static_cast<BITMAPINFOHEADER*>(GlobalLock(dib)); }
const RGBQUAD* tableOf(HGLOBAL dib) {
  // The colour table starts right behind the 40-byte header.
  return reinterpret_cast<const RGBQUAD*>(static_cast<BYTE*>(GlobalLock(dib)) + 40);
}

// A grey DIB from top-down rows of values.
HGLOBAL greyDib(const std::vector<std::vector<int>>& rows) {
  // The first row sets the width, so there must be at least one row, and the others should be as
  // long.
  HGLOBAL d = CreateDib(int(rows[0].size()), int(rows.size()), 8);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) SetDibPixel8(d, int(x), int(y), BYTE(rows[y][x]));
  return d;
}

HGLOBAL filledDib24(int w, int h, BYTE b, BYTE g, BYTE r) {
  HGLOBAL d = CreateDib(w, h, 24);
  std::vector<BYTE> row(size_t(w) * 3);
  // DIB pixels are stored blue, green, red, which is also the order of the parameters.
  for (int x = 0; x < w; ++x) row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
  for (int y = 0; y < h; ++y) WriteDibRow24(d, y, 0, w - 1, row.data());
  return d;
}

void setPixel24(HGLOBAL d, int x, int y, BYTE b, BYTE g, BYTE r) {
  const BYTE p[3] = {b, g, r};
  // The span runs from x to x with both ends included, so exactly one pixel is written.
  WriteDibRow24(d, y, x, x, p);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string quoted(const std::string& s) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string opened again: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string runCommand(const std::string& command) { return fptest::RunCommand(command).text; }

}  // namespace

TEST(DibProcessing, CreateDibLaysOutHeaderTableAndRows) {
  struct Case {
    int w, h, bits;
    // Header, colour table and rows, each row padded to a multiple of 4 bytes. Nine pixels take 2
    // bytes at 1 bit, padded to 4; 5 at 4 bits, padded to 8; and 27 at 24 bits, padded to 28.
    size_t bytes;
  };
  const Case cases[] = {
      {9, 3, 1, 40 + 8 + 3 * 4},   {9, 3, 4, 40 + 64 + 3 * 8},     {9, 3, 8, 40 + 1024 + 3 * 12},
      {9, 3, 24, 40 + 3 * 28},     {9, 3, 32, 40 + 3 * 36},        {1, 1, 1, 40 + 8 + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    DibOwner d(CreateDib(c.w, c.h, c.bits));
    ASSERT_NE(d.h, nullptr);
    EXPECT_EQ(GlobalSize(d.h), c.bytes);
    const BITMAPINFOHEADER* h = headerOf(d.h);
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biWidth, c.w);
    EXPECT_EQ(h->biHeight, c.h);
    EXPECT_EQ(h->biPlanes, 1);
    EXPECT_EQ(h->biBitCount, c.bits);
    EXPECT_EQ(h->biCompression, 0u);
    // CreateDib leaves this field 0, whereas ConvertDibTo24Bit is expected to fill it in.
    EXPECT_EQ(h->biSizeImage, 0u);
    int w, hh, b;
    ASSERT_TRUE(GetDibInfo(d.h, w, hh, b));
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(hh, c.h);
    EXPECT_EQ(b, c.bits);
  }
  DibOwner one(CreateDib(2, 2, 1)), four(CreateDib(2, 2, 4)), eight(CreateDib(2, 2, 8));
  const RGBQUAD* t = tableOf(one.h);
  // The sum is 0 only if all four bytes are 0, and the AND below is 255 only if all four are 255,
  // so the reserved byte is checked too.
  EXPECT_EQ(t[0].rgbRed + t[0].rgbGreen + t[0].rgbBlue + t[0].rgbReserved, 0);
  EXPECT_EQ(t[1].rgbRed & t[1].rgbGreen & t[1].rgbBlue & t[1].rgbReserved, 255);
  t = tableOf(four.h);
  // Sixteen even grey steps: 15 * 17 = 255.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t[i].rgbGreen, i * 17);
  t = tableOf(eight.h);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i].rgbRed, i);
  // Unsupported bit counts and sizes of zero or less give a null handle instead of an empty DIB.
  for (int bits : {0, 2, 16, 48}) EXPECT_EQ(CreateDib(4, 4, bits), nullptr) << bits;
  EXPECT_EQ(CreateDib(0, 4, 8), nullptr);
  EXPECT_EQ(CreateDib(4, -1, 8), nullptr);
}

TEST(DibProcessing, RowsAreTopDownAndSpansClipped) {
  DibOwner d(CreateDib(4, 3, 8));
  const BYTE row[4] = {1, 2, 3, 4};
  ASSERT_TRUE(WriteDibRow8(d.h, 0, 0, 3, row));
  // Row 0 is the top row: the last one stored.
  const BYTE* bits = static_cast<BYTE*>(GlobalLock(d.h)) + 40 + 1024;
  // With a stride of 4 and three rows, the top row sits at byte 2 * 4. The bottom row was not
  // written, so the 0 below also shows that a new DIB starts out cleared.
  EXPECT_EQ(bits[2 * 4 + 0], 1);
  EXPECT_EQ(bits[0], 0);

  struct Case {
    int row, from, to;
    bool ok;
    // The buffer's first element stands for column from, even when that column lies outside. With
    // from = -2, columns 0 and 1 land at indexes 2 and 3, and elements without a pixel keep their
    // 9.
    std::vector<int> buffer;  // after reading into a buffer of 9s
  };
  const Case cases[] = {
      {0, 0, 3, true, {1, 2, 3, 4, 9, 9}},
      {0, 2, 5, true, {3, 4, 9, 9, 9, 9}},    // clipped at the right
      {0, -2, 1, true, {9, 9, 1, 2, 9, 9}},   // starts left of column 0: placed at its offset
      {0, 5, 7, true, {9, 9, 9, 9, 9, 9}},    // nothing inside
      {-1, 0, 3, false, {9, 9, 9, 9, 9, 9}},
      {3, 0, 3, false, {9, 9, 9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + " " + std::to_string(c.from) + ".." + std::to_string(c.to));
    std::vector<BYTE> buf(6, 9);
    EXPECT_EQ(ReadDibRow8(d.h, c.row, c.from, c.to, buf.data()), c.ok);
    EXPECT_EQ(std::vector<int>(buf.begin(), buf.end()), c.buffer);
  }
  EXPECT_EQ(GetDibPixel8(d.h, 3, 0), 4);
  // Outside the picture the getter gives -1, which no grey value from 0 to 255 can be mistaken
  // for.
  EXPECT_EQ(GetDibPixel8(d.h, 4, 0), -1);
  EXPECT_FALSE(SetDibPixel8(d.h, 0, 3, 7));
  // The wrong bit count is refused.
  BYTE px[3];
  EXPECT_FALSE(ReadDibRow24(d.h, 0, 0, 0, px));

  DibOwner b(CreateDib(9, 2, 1));
  // Any value other than 0 sets the bit, so 5 reads back as 1.
  EXPECT_TRUE(SetDibBit(b.h, 8, 1, 5));
  EXPECT_EQ(GetDibBit(b.h, 8, 1), 1);
  EXPECT_EQ(GetDibBit(b.h, 7, 1), 0);
  const BYTE* bb = static_cast<BYTE*>(GlobalLock(b.h)) + 48;
  EXPECT_EQ(bb[1], 0x80);  // bottom row stored first, ninth pixel = top bit of its second byte
  // Writing 0 must clear the bit again and not merely leave it; bb still points into the same
  // block.
  EXPECT_TRUE(SetDibBit(b.h, 8, 1, 0));
  EXPECT_EQ(bb[1], 0);
  EXPECT_EQ(GetDibBit(b.h, 9, 0), -1);
}

TEST(DibProcessing, ConvertDibTo24BitEqualsPilDecodeOfImageMagickBmps) {
  // The comparison needs PIL, so the test is skipped when the import fails and no ok is printed.
  if (runCommand("/usr/bin/python3 -c 'import PIL' 2>/dev/null && echo ok") != "ok\n")
    GTEST_SKIP() << "python3-pil missing";
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/app/pdfwriter/tests/data/dib/";
  for (const char* name : {"dib1.bmp", "dib4.bmp", "dib8.bmp", "dib32.bmp"}) {
    SCOPED_TRACE(name);
    const std::string file = readFile(data + name);
    ASSERT_GT(file.size(), 54u);
    // ConvertDibTo24Bit works on a DIB without the 14-byte BMP file header, so the copy starts
    // behind it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, file.size() - 14);
    auto* p = static_cast<BYTE*>(GlobalLock(block));
    std::memcpy(p, file.data() + 14, file.size() - 14);
    uint32_t offset = 0;
    std::memcpy(&offset, file.data() + 10, 4);
    // The pixel offset at byte 10 of the file counts from the file's start, hence the 14 taken
    // off. The block now belongs to the conversion, and only its result is owned here.
    DibOwner out(ConvertDibTo24Bit(block, p + offset - 14));
    ASSERT_NE(out.h, nullptr);
    int w, h, bits;
    ASSERT_TRUE(GetDibInfo(out.h, w, h, bits));
    EXPECT_EQ(bits, 24);
    const BITMAPINFOHEADER* hdr = headerOf(out.h);
    EXPECT_EQ(hdr->biSizeImage, uint32_t(h * DibRowBytes(w, 24)));
    EXPECT_EQ(hdr->biClrUsed, 0u);
    std::string ours;
    for (int y = 0; y < h; ++y) {
      std::vector<BYTE> row(size_t(w) * 3);
      ASSERT_TRUE(ReadDibRow24(out.h, y, 0, w - 1, row.data()));
      for (int x = 0; x < w; ++x) {
        char hex[8];
        // The row holds blue, green, red, while PIL prints red first, so the bytes are swapped
        // back. Six digits and the closing zero fit in the 8 characters.
        std::snprintf(hex, sizeof hex, "%02x%02x%02x", row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        ours += hex;
      }
    }
    const std::string pil = runCommand(
        "/usr/bin/python3 -c 'import sys;from PIL import Image;"
        "sys.stdout.write(Image.open(sys.argv[1]).convert(\"RGB\").tobytes().hex())' " +
        quoted(data + name));
    EXPECT_EQ(ours, pil);
    // A width of 9 makes 1-bit and 4-bit rows end in a partly used byte, where a wrong shift or
    // stride would show.
    EXPECT_EQ(w, 9);
  }
}

TEST(DibProcessing, ConvertDibTo24BitKeepsA24BitDibAndRefusesBrokenOnes) {
  HGLOBAL d = CreateDib(3, 3, 24);
  // A 24-bit DIB comes back as the same handle, so it is freed just once.
  EXPECT_EQ(ConvertDibTo24Bit(d, nullptr), d);
  FreeDib(d);
  // A header that claims more rows than the block holds.
  HGLOBAL broken = CreateDib(8, 2, 8);
  // At 8 bytes a row this claims 800000 bytes of pixels where the block has 16.
  headerOf(broken)->biHeight = 100000;
  int w, h, bits;
  EXPECT_FALSE(GetDibInfo(broken, w, h, bits));
  EXPECT_EQ(ConvertDibTo24Bit(broken, nullptr), nullptr);  // freed on the way
  HGLOBAL rle = CreateDib(8, 2, 8);
  // A compression value other than 0 is refused. The test does not free rle, because the
  // conversion has taken the handle.
  headerOf(rle)->biCompression = 1;
  EXPECT_EQ(ConvertDibTo24Bit(rle, nullptr), nullptr);
}

TEST(DibProcessing, GreyThresholdAndResample) {
  DibOwner c(filledDib24(2, 1, 10, 20, 90));
  setPixel24(c.h, 1, 0, 255, 0, 1);
  DibOwner mean(DibToGrey(c.h, 0)), top(DibToGrey(c.h, 1));
  // Mode 0 is the mean of the three channels: (10 + 20 + 90) / 3 = 40, and (255 + 0 + 1) / 3 = 85
  // rounded down. Mode 1 takes the largest channel.
  EXPECT_EQ(GetDibPixel8(mean.h, 0, 0), 40);
  EXPECT_EQ(GetDibPixel8(mean.h, 1, 0), 85);
  EXPECT_EQ(GetDibPixel8(top.h, 0, 0), 90);
  EXPECT_EQ(GetDibPixel8(top.h, 1, 0), 255);
  // Only a 24-bit source is accepted; this one is already grey.
  EXPECT_EQ(DibToGrey(mean.h, 0), nullptr);

  DibOwner g(greyDib({{199, 200, 255, 0}}));
  // The threshold itself counts as white: 199 becomes ink, 200 does not.
  DibOwner t(ThresholdDib(g.h, 200));
  EXPECT_EQ(GetDibBit(t.h, 0, 0), 0);
  EXPECT_EQ(GetDibBit(t.h, 1, 0), 1);
  EXPECT_EQ(GetDibBit(t.h, 2, 0), 1);
  EXPECT_EQ(GetDibBit(t.h, 3, 0), 0);

  DibOwner s(greyDib({{1, 2, 3}, {4, 5, 6}}));
  DibOwner r(ResampleDib8(s.h, 5, 3));
  // Nearest pixel without blending, as in x * 3 / 5 rounded down: columns 0 to 4 read source
  // columns 0, 0, 1, 1, 2. Rows follow y * 2 / 3, giving 0, 0, 1.
  const std::vector<std::vector<int>> expect = {{1, 1, 2, 2, 3}, {1, 1, 2, 2, 3}, {4, 4, 5, 5, 6}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(GetDibPixel8(r.h, x, y), expect[y][x]) << x << "," << y;
  DibOwner one(ResampleDib8(s.h, 1, 1));
  EXPECT_EQ(GetDibPixel8(one.h, 0, 0), 1);
}

TEST(DibProcessing, StretchContrast) {
  // All 128: low = high = 128 after the fallback, every pixel 127.
  DibOwner flat(greyDib(std::vector<std::vector<int>>(4, std::vector<int>(5, 128))));
  ASSERT_TRUE(StretchContrast(flat.h));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(GetDibPixel8(flat.h, x, y), 127);
  // 20 pixels 0..190 in steps of 10: n*5/100 = 1, so low = 10; n*95/100 = 19, high = 180; mid = 95.
  std::vector<int> ramp;
  for (int i = 0; i < 20; ++i) ramp.push_back(i * 10);
  DibOwner g(greyDib({ramp}));
  ASSERT_TRUE(StretchContrast(g.h));
  // Values from low to mid spread over 0..127 and those from mid to high over 127..255, in whole
  // numbers. Pixel 5 is 50: (50 - 10) * 127 / 85 = 59. Pixel 10 is 100: (100 - 95) * 128 / 85 +
  // 127 = 134. Pixels 0 and 19 lie outside low..high and are clamped.
  const struct {
    int x, value;
  } cases[] = {{0, 0}, {1, 0}, {5, 40 * 127 / 85}, {9, 80 * 127 / 85}, {10, 5 * 128 / 85 + 127}, {18, 255}, {19, 255}};
  for (const auto& c : cases) EXPECT_EQ(GetDibPixel8(g.h, c.x, 0), c.value) << c.x;
  DibOwner c24(CreateDib(2, 2, 24));
  EXPECT_FALSE(StretchContrast(c24.h));
}

TEST(DibProcessing, DitherLevelEightIsACheckerboard) {
  // 136 / 16 rounded down is level 8. The picture is 16 wide so that the 8-pixel pattern has to
  // repeat.
  DibOwner g(greyDib(std::vector<std::vector<int>>(8, std::vector<int>(16, 136))));
  DibOwner d(DitherDib(g.h, false));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      // Bits are counted from the low end: 0xaa has bit 0 clear, so pixel (0, 0) is ink and (1, 0)
      // white, and odd rows are the other way round.
      const int pattern = y % 2 == 0 ? 0xaa : 0x55;
      EXPECT_EQ(GetDibBit(d.h, x, y), (pattern >> (x % 8)) & 1) << x << "," << y;
    }
  // Black stays ink, white stays white.
  DibOwner ends(greyDib({{0, 15, 240, 255}}));
  DibOwner e(DitherDib(ends.h, false));
  EXPECT_EQ(GetDibBit(e.h, 0, 0), 0);
  EXPECT_EQ(GetDibBit(e.h, 1, 0), 0);
  EXPECT_EQ(GetDibBit(e.h, 2, 0), 1);
  EXPECT_EQ(GetDibBit(e.h, 3, 0), 1);
}

TEST(DibProcessing, DitherPhasesComeFromTheRandomSource) {
  // Level 1 (0x88 0 0 0 ...) has one white bit in four rows, so each phase shows.
  DibOwner g(greyDib(std::vector<std::vector<int>>(8, std::vector<int>(8, 16))));
  for (uint64_t seed : {1u, 2u, 3u, 99u}) {
    // Two generators with one seed: b foretells what DitherDib will draw from a. The row phase
    // must be drawn first and the column phase second, one number each, or the expected pattern no
    // longer matches.
    fpbase::SeededRandom a(seed), b(seed);
    const int rowPhase = int(b.nextU32() % 8), columnPhase = int(b.nextU32() % 8);
    DibOwner d(DitherDib(g.h, true, &a));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const int index = (y + rowPhase) % 8;
        // 0x88 has bits 3 and 7 set, in pattern rows 0 and 4. With a row phase of 3, those are
        // picture rows 5 and 1.
        const int pattern = index % 4 == 0 ? 0x88 : 0;
        EXPECT_EQ(GetDibBit(d.h, x, y), (pattern >> ((x + columnPhase) % 8)) & 1) << seed;
      }
  }
}

TEST(DibProcessing, FitSize) {
  struct Case {
    int w, h, bw, bh;
    // Without force a picture is only ever shrunk, so 10 x 5 keeps its size; with it the picture
    // grows until one side meets the box. For 30 x 40 in 300 x 200 the height is the tighter
    // limit: a factor of 5 gives 150 x 200.
    bool force;
    int ow, oh;
  } cases[] = {
      {10, 5, 100, 100, false, 10, 5},   {10, 5, 100, 100, true, 100, 50}, {200, 50, 100, 100, false, 100, 25},
      {50, 100, 100, 100, false, 50, 100}, {30, 40, 300, 200, true, 150, 200},
  };
  for (const Case& c : cases) {
    int ow = 0, oh = 0;
    FitSize(c.w, c.h, c.bw, c.bh, c.force, ow, oh);
    EXPECT_EQ(ow, c.ow) << c.w << "x" << c.h;
    EXPECT_EQ(oh, c.oh) << c.w << "x" << c.h;
  }
}

TEST(DibProcessing, CropWithMarginAddsMarginsAroundTheInk) {
  DibOwner g(greyDib(std::vector<std::vector<int>>(30, std::vector<int>(40, 255))));
  for (int y = 10; y < 20; ++y)
    for (int x = 5; x < 25; ++x) SetDibPixel8(g.h, x, y, 0);
  DibOwner t(ThresholdDib(g.h, 200));
  int l, tp, r, b;
  DibOwner c(CropWithMargin(t.h, 10, l, tp, r, b));
  ASSERT_NE(c.h, nullptr);
  // The ink spans columns 5..24 and rows 10..19, which is 20 x 10, so 10 percent is 2 columns and
  // 1 row on each side. The bounds include both ends: 5 - 2 = 3 and 24 + 2 = 26, a width of 26 - 3
  // + 1 = 24.
  EXPECT_EQ(l, 3);
  EXPECT_EQ(tp, 9);
  EXPECT_EQ(r, 26);
  EXPECT_EQ(b, 20);
  int w, h, bits;
  ASSERT_TRUE(GetDibInfo(c.h, w, h, bits));
  EXPECT_EQ(w, 24);
  EXPECT_EQ(h, 12);
  // These four points straddle two opposite corners of the ink, which starts at (2, 1) and ends at
  // (21, 10) in the cropped picture.
  EXPECT_EQ(GetDibBit(c.h, 1, 0), 1);
  EXPECT_EQ(GetDibBit(c.h, 2, 1), 0);
  EXPECT_EQ(GetDibBit(c.h, 21, 10), 0);
  EXPECT_EQ(GetDibBit(c.h, 22, 11), 1);
  // The crop wants a 1-bit DIB, so the grey original is refused.
  EXPECT_EQ(CropWithMargin(g.h, 10, l, tp, r, b), nullptr);
}

TEST(DibProcessing, FindInkBounds) {
  int l, t, r, b;
  // A red stamp over black text: on a colourful picture black is background.
  DibOwner stamp(filledDib24(40, 30, 255, 255, 255));
  for (int y = 2; y < 28; ++y)
    for (int x = 2; x < 5; ++x) setPixel24(stamp.h, x, y, 0, 0, 0);  // text
  // The stamp has 15 * 10 = 150 red pixels against 3 * 26 = 78 black ones, enough to make the
  // picture count as colourful.
  for (int y = 10; y < 20; ++y)
    for (int x = 15; x < 30; ++x) setPixel24(stamp.h, x, y, 30, 30, 230);  // red stamp
  // Red must outnumber dark pixels for the picture to count as colourful.
  ASSERT_TRUE(FindInkBounds(stamp.h, l, t, r, b));
  EXPECT_EQ(l, 15);
  EXPECT_EQ(t, 10);
  EXPECT_EQ(r, 29);
  EXPECT_EQ(b, 19);
  BYTE px[3];
  // Column 3 of row 5 lies in the black text. It would no longer be black had the search blanked
  // the text in its input.
  ReadDibRow24(stamp.h, 5, 3, 3, px);
  EXPECT_EQ(px[2], 0);  // the picture is unchanged

  // Black ink on white with one stray pixel far away; the border never counts.
  DibOwner ink(filledDib24(20, 20, 255, 255, 255));
  for (int y = 4; y < 8; ++y)
    for (int x = 3; x < 6; ++x) setPixel24(ink.h, x, y, 0, 0, 0);
  // Neither this lone pixel nor the one on the border below may widen the bounds of the 3 x 4
  // block.
  setPixel24(ink.h, 15, 15, 0, 0, 0);
  setPixel24(ink.h, 0, 19, 0, 0, 0);
  ASSERT_TRUE(FindInkBounds(ink.h, l, t, r, b));
  EXPECT_EQ(l, 3);
  EXPECT_EQ(t, 4);
  EXPECT_EQ(r, 5);
  EXPECT_EQ(b, 7);

  DibOwner blank(filledDib24(5, 5, 255, 255, 255));
  // A blank picture is no failure: the call returns true with left above right. A caller must test
  // for that before computing a width, since INT_MIN - INT_MAX overflows.
  ASSERT_TRUE(FindInkBounds(blank.h, l, t, r, b));
  EXPECT_EQ(l, INT_MAX);
  EXPECT_EQ(t, INT_MAX);
  EXPECT_EQ(r, INT_MIN);
  EXPECT_EQ(b, INT_MIN);
}

TEST(DibProcessing, MakeInkMask) {
  DibOwner pic(filledDib24(60, 40, 255, 255, 255));
  for (int y = 10; y < 30; ++y)
    for (int x = 20; x < 40; ++x) setPixel24(pic.h, x, y, 20, 20, 20);
  DibOwner mask(MakeInkMask(pic.h, 100, 100, 5));
  ASSERT_NE(mask.h, nullptr);
  int w, h, bits;
  ASSERT_TRUE(GetDibInfo(mask.h, w, h, bits));
  EXPECT_EQ(bits, 1);
  EXPECT_EQ(w, 100);  // the 20 x 20 ink box fitted to the box
  EXPECT_EQ(h, 100);
  int ink = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ink += GetDibBit(mask.h, x, y) == 0;
  // Each of the 10000 pixels must be ink, so neither gaps from dithering nor a white edge is
  // accepted here.
  EXPECT_EQ(ink, w * h);  // solid dark ink stays solid

  // No ink: all white, of a positive size.
  DibOwner blank(filledDib24(30, 20, 255, 255, 255));
  // The inverted bounds of a blank picture must not reach the size calculation; a usable white
  // mask is expected instead of null.
  DibOwner none(MakeInkMask(blank.h, 90, 90, 5));
  ASSERT_NE(none.h, nullptr);
  ASSERT_TRUE(GetDibInfo(none.h, w, h, bits));
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(GetDibBit(none.h, x, y), 1);

  DibOwner grey(CreateDib(4, 4, 8));
  // An 8-bit source is refused, so callers convert to 24 bits first.
  EXPECT_EQ(MakeInkMask(grey.h, 10, 10, 5), nullptr);
}

}  // namespace dib_processing_test
