/*
 * Checks loading and saving of BMP files, with ImageMagick's convert and identify as the
 * independent judge of pixels and resolution. Inputs are built in memory by bmpFile, written to a
 * temporary folder and loaded. The results are then compared as plain top-down R G B bytes. One
 * test damages a good file in a single way at a time and expects a null bitmap for each. The tests
 * need the ImageMagick commands on the machine.
 */
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dc.h"
#include "test_support.h"
#include "uicommon/qxm_bitmap.h"
#include "uicommon/qxm_resource.h"

using namespace QXMFCCommon;
using namespace uicommon_test;

namespace {

// Stores the low n bytes of v, lowest first, as BMP headers want them. The bytes must already
// exist in d.
void put(std::string& d, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) d[at + i] = static_cast<char>(v >> (8 * i));
}

// A BMP file: a packed DIB of the given format with varied pixels, behind
// the file header that qxm_ConverDibToFile gives it.
std::string bmpFile(int width, int height, int bits, uint32_t used = 0) {
  std::string d(40, '\0');
  put(d, 0, 40, 4), put(d, 4, width, 4), put(d, 8, static_cast<uint32_t>(height), 4), put(d, 12, 1, 2);
  put(d, 14, bits, 2), put(d, 24, 3780, 4), put(d, 28, 3780, 4), put(d, 32, used, 4);
  // A used count of 0 stands for the full table: 256 colours at 8 bits, 2 at 1 bit. Above 8 bits
  // there is no table.
  uint32_t colours = bits <= 8 ? (used ? used : 1u << bits) : 0;
  for (uint32_t i = 0; i < colours; ++i)
    d += std::string{char(i * 7), char(255 - i * 3), char(i * 13), 0};
  // Rows are padded to whole 4-byte units: 5 pixels at 8 bits are 40 bits, (40 + 31) / 32 = 2
  // units, so 8 bytes.
  size_t stride = ((width * bits + 31) / 32) * 4;
  int rows = height < 0 ? -height : height;
  for (int y = 0; y < rows; ++y)
    for (size_t x = 0; x < stride; ++x) {
      unsigned v = (x * 37 + y * 101 + 5) & 0xFF;
      // Keeps each index inside a shortened colour table.
      if (bits == 8 && used) v %= used;
      if (bits == 32 && x % 4 == 3) v = 0;  // no alpha in BI_RGB
      d += char(v);
    }
  std::ostringstream out;
  qxm_ConverDibToFile(d.data(), d.size(), out);
  return out.str();
}

// The pixels of a bitmap, top row first, as R G B bytes.
std::string rgbOf(HBITMAP b) {
  BITMAP bm{};
  if (!GetBitmapInfo(b, &bm)) return "";
  std::string out;
  for (int y = 0; y < bm.bmHeight; ++y) {
    // Reads each pixel as 32 bits with red in bits 16 to 23, whatever depth the file had, and
    // takes bmBits to start at the top row.
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const char*>(bm.bmBits) + y * bm.bmWidthBytes);
    for (int x = 0; x < bm.bmWidth; ++x) {
      out += char(row[x] >> 16), out += char(row[x] >> 8), out += char(row[x]);
    }
  }
  return out;
}

// Error output is discarded, so a failed convert shows up as too few bytes.
std::string imageMagickRgb(const std::string& path) { return run("convert " + path + " -depth 8 rgb:- 2>/dev/null"); }

}  // namespace

TEST(BitmapFiles, LoadsEveryUncompressedDepthAsImageMagickReadsIt) {
  struct Case {
    int width, height, bits;
    uint32_t used;
  };
  // Several widths leave rows that need padding, such as 3 pixels at 24 bits, 9 bytes padded to
  // 12. The fourth case has a shortened colour table, and the last has a negative height, meaning
  // its rows are stored top down.
  const Case cases[] = {{9, 3, 1, 0},  {7, 4, 4, 0},   {5, 3, 8, 0},  {5, 3, 8, 16},
                        {6, 2, 16, 0}, {3, 2, 24, 0},  {4, 3, 32, 0}, {3, -2, 24, 0}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, height " + std::to_string(c.height));
    std::string path = dir.file("in.bmp");
    writeFile(path, bmpFile(c.width, c.height, c.bits, c.used));
    HBITMAP b = qxm_LoadBitmapFile(u(path));
    ASSERT_NE(b, nullptr);
    BITMAP bm{};
    GetBitmapInfo(b, &bm);
    EXPECT_EQ(bm.bmWidth, c.width);
    EXPECT_EQ(bm.bmHeight, c.height < 0 ? -c.height : c.height);
    std::string want = imageMagickRgb(path);
    // Stops here if convert gave nothing or another size, before the pixels are compared.
    ASSERT_EQ(want.size(), size_t(bm.bmWidth * bm.bmHeight * 3));
    EXPECT_EQ(rgbOf(b), want);
    DeleteObject(reinterpret_cast<HGDIOBJ>(b));
  }
}

TEST(BitmapFiles, HeadersThatDisagreeWithTheFileFailCleanly) {
  // Laid out as 14 bytes of file header, 40 of DIB header, 1024 of colour table and 3 rows of 8
  // bytes: 1102 in all. The offsets patched below count from the start of the file, so a DIB field
  // lies 14 further on: width at 18, height at 22, bit count at 28.
  const std::string good = bmpFile(5, 3, 8);
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  };
  // Each entry breaks one thing. The most negative height has no positive counterpart in 32 bits,
  // so plain negation can't handle it. A height of 4 asks for 8 bytes more than the file has.
  const std::vector<Case> cases = {
      {"empty", [](std::string& s) { s.clear(); }},
      {"file header only", [](std::string& s) { s.resize(14); }},
      {"not BM", [](std::string& s) { s[0] = 'X'; }},
      {"pixel offset past the end", [](std::string& s) { put(s, 10, uint32_t(s.size() + 1), 4); }},
      {"pixel offset inside the header", [](std::string& s) { put(s, 10, 30, 4); }},
      {"pixel offset inside the colour table", [](std::string& s) { put(s, 10, 54 + 100, 4); }},
      {"rows cut short", [](std::string& s) { s.resize(s.size() - 1); }},
      {"width huge", [](std::string& s) { put(s, 18, 0x7FFFFFFF, 4); }},
      {"width negative", [](std::string& s) { put(s, 18, uint32_t(-5), 4); }},
      {"height zero", [](std::string& s) { put(s, 22, 0, 4); }},
      {"height most negative", [](std::string& s) { put(s, 22, 0x80000000u, 4); }},
      {"height taller than the rows", [](std::string& s) { put(s, 22, 4, 4); }},
      {"bit count 0", [](std::string& s) { put(s, 28, 0, 2); }},
      {"bit count 7", [](std::string& s) { put(s, 28, 7, 2); }},
      {"run-length compressed", [](std::string& s) { put(s, 30, 1, 4); }},
      {"more colours than the depth has", [](std::string& s) { put(s, 46, 257, 4); }},
      {"colours used huge", [](std::string& s) { put(s, 46, 0xFFFFFFFFu, 4); }},
      {"header size huge", [](std::string& s) { put(s, 14, 0xFFFFFFF0u, 4); }},
      {"header size too small", [](std::string& s) { put(s, 14, 12, 4); }},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy each time, so damage does not add up.
    std::string bytes = good;
    c.damage(bytes);
    writeFile(dir.file("bad.bmp"), bytes);
    EXPECT_EQ(qxm_LoadBitmapFile(u(dir.file("bad.bmp"))), nullptr);
  }
  EXPECT_EQ(qxm_LoadBitmapFile(u(dir.file("missing.bmp"))), nullptr);
  EXPECT_EQ(qxm_LoadBitmapFile(u(dir.path)), nullptr);
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_EQ(qxm_LoadBitmapFile(u(dir.file("fifo"))), nullptr);  // no wait for a writer
  // The undamaged bytes must load, which shows that the failures above come from the damage and
  // not from the base file.
  writeFile(dir.file("good.bmp"), good);
  HBITMAP b = qxm_LoadBitmapFile(u(dir.file("good.bmp")));
  EXPECT_NE(b, nullptr);
  DeleteObject(reinterpret_cast<HGDIOBJ>(b));
}

TEST(BitmapFiles, SavesA24BitFileWithTheResolutionAsked) {
  BITMAPINFO bi{};
  // 3 pixels wide, 2 rows stored top down, 32 bits, so the six values below fill the section
  // exactly.
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(b, nullptr);
  // Alpha in the top byte, then red, green and blue. The 24-bit file must drop the alpha.
  const uint32_t pixels[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF123456};
  std::memcpy(bits, pixels, sizeof pixels);
  TempDir dir;
  for (double dpi : {300.0, 96.0, 0.0}) {
    SCOPED_TRACE(dpi);
    std::string path = dir.file("out.bmp");
    qxm_SaveBitmapFile(nullptr, b, u(path), dpi);
    std::string file = readFile(path);
    ASSERT_EQ(file.size(), 78u);  // 54 + 2 rows of 12 bytes
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(file[28], 24);
    // The length 18 is given because the string contains zero bytes.
    EXPECT_EQ(imageMagickRgb(path), std::string("\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\xFF\0\0\0\x12\x34\x56", 18));
    if (dpi != 0) {
      // BMP keeps whole pixels per metre, so 96 dpi does not come back exactly; the values are
      // rounded before comparison.
      EXPECT_EQ(run("identify -units PixelsPerInch -format '%w %h %[fx:round(resolution.x)] %[fx:round(resolution.y)]' " +
                    path),
                "3 2 " + std::to_string(int(dpi)) + " " + std::to_string(int(dpi)));
    } else {
      // The two resolution fields, at 24 and 28 in the DIB header, stay zero when no resolution is
      // asked.
      EXPECT_EQ(file.substr(38, 8), std::string(8, '\0'));
    }
  }
  // A loaded file saved again gives the same pixels.
  writeFile(dir.file("eight.bmp"), bmpFile(5, 3, 8));
  HBITMAP loaded = qxm_LoadBitmapFile(u(dir.file("eight.bmp")));
  ASSERT_NE(loaded, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  // Goes through a device context this time, where the loop above passed null.
  qxm_SaveBitmapFile(dc, loaded, u(dir.file("again.bmp")), 72);
  DeleteDC(dc);
  EXPECT_EQ(imageMagickRgb(dir.file("again.bmp")), imageMagickRgb(dir.file("eight.bmp")));
  // Nowhere to write: nothing written, nothing left behind.
  qxm_SaveBitmapFile(nullptr, b, u(dir.file("no/folder/x.bmp")), 72);
  EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
  // A null bitmap must not leave even an empty file.
  qxm_SaveBitmapFile(nullptr, nullptr, u(dir.file("none.bmp")), 72);
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.bmp")));
  DeleteObject(reinterpret_cast<HGDIOBJ>(loaded));
  DeleteObject(reinterpret_cast<HGDIOBJ>(b));
}
