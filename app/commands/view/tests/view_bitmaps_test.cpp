// The page view's pictures: BMP blocks of objects and of the paper, read back
// byte by byte, by ImageMagick's identify and against poppler's pdftoppm.
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../document/tests/doc_command_harness.h"
#include "gdi/gdi_dc.h"
#include "pageobjects/pw_group_object.h"
#include "document/view_bitmaps.h"
#include "fptest/run_command.h"

namespace view_bitmaps_test {

namespace fs = std::filesystem;

namespace {

std::string runCommand(const std::string& cmd) { return fptest::RunCommand(cmd).text; }

struct BitmapScratch {
  // The folder's name holds spaces on purpose of the pattern, so each path made from it does too;
  // the shell commands below put such paths in single quotes.
  BitmapScratch() {
    std::string pattern = (fs::temp_directory_path() / "view bitmaps XXXXXX").string();
    // mkdtemp writes the random letters into pattern itself and returns that same buffer, so path
    // has to be a copy made before pattern goes.
    path = ::mkdtemp(pattern.data());
  }
  ~BitmapScratch() { fs::remove_all(path); }
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

// Little-endian, whatever the host's order. The top byte is widened to unsigned first, since a
// value of 128 or more shifted by 24 does not fit a signed int.
uint32_t bmpLe32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// A BMP image as the blocks hold it: 24 bits, rows bottom-up.
struct BmpImage {
  std::vector<uint8_t> bytes;
  int width = 0, height = 0;
  size_t row = 0;
  // Has to return true before grey is used: it sets height and row, which grey needs to find a
  // pixel. The headers take 14 + 40 = 54 bytes, so the pixels must start at byte 54.
  bool parse() {
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || bmpLe32(&bytes[2]) != bytes.size() ||
        bmpLe32(&bytes[10]) != 54 || bmpLe32(&bytes[14]) != 40 || bytes[28] != 24)
      return false;
    width = static_cast<int>(bmpLe32(&bytes[18]));
    height = static_cast<int>(bmpLe32(&bytes[22]));
    // Rows are padded to a multiple of 4 bytes: 1 pixel is 3 bytes and takes 4, 3 pixels are 9 and
    // take 12, 4 pixels are 12 and need no padding.
    row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    // An exact match, so a cut-off picture and one with bytes left over both fail. A negative
    // height, which marks a top-down BMP, fails here as well.
    return bytes.size() == 54 + row * height;
  }
  // Grey level of a pixel, y from the top.
  int grey(int x, int y) const {
    // The last row in memory is the top one. In a 100 x 6 picture a row takes 300 bytes, so pixel
    // (50, 3) starts at 54 + 2 * 300 + 150 = 804. Nothing checks x and y: they must lie inside the
    // picture.
    const uint8_t* p = &bytes[54 + (height - 1 - y) * row + x * 3];
    return (p[0] + p[1] + p[2]) / 3;
  }
};

// Copies the bytes and leaves the block to the caller, who still has to free it. A null block
// gives an empty image, which parse refuses.
BmpImage fromBlock(HGLOBAL block) {
  BmpImage b;
  if (!block) return b;
  const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
  // GlobalSize has to report the exact size of the picture: parse compares this count with the
  // size in the file header, so a rounded one would fail.
  b.bytes.assign(p, p + GlobalSize(block));
  GlobalUnlock(block);
  return b;
}

// A file that cannot be opened gives no bytes, so the caller sees it as a failed parse.
BmpImage fromFile(const std::string& path) {
  BmpImage b;
  std::ifstream in(path, std::ios::binary);
  b.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return b;
}

icu::UnicodeString bitmapPathText(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }

TEST(CreateDIB24, HeadersAndRowPadding) {
  struct Case {
    int height, width;
    size_t size;
  };
  // Height comes first, as in CreateDIB24's arguments. The widths 1, 3, 4 and 5 give rows of 4,
  // 12, 12 and 16 bytes, so padding of 1, 3, 0 and 1 bytes is covered.
  const Case cases[] = {{5, 1, 54 + 4 * 5}, {7, 3, 54 + 12 * 7}, {1, 4, 54 + 12}, {2, 5, 54 + 16 * 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    HGLOBAL block = CreateDIB24(c.height, c.width);
    ASSERT_NE(block, nullptr);
    BmpImage b = fromBlock(block);
    EXPECT_EQ(b.bytes.size(), c.size);
    ASSERT_TRUE(b.parse());
    EXPECT_EQ(b.width, c.width);
    EXPECT_EQ(b.height, c.height);
    EXPECT_EQ(b.bytes[26], 1);  // planes
    // From byte 30 on come the compression field, where 0 means uncompressed, the rest of the
    // header, and then the pixels, which start out black.
    for (size_t i = 30; i < b.bytes.size(); ++i) ASSERT_EQ(b.bytes[i], 0) << i;
    GlobalFree(block);
  }
  EXPECT_EQ(CreateDIB24(0, 5), nullptr);
  EXPECT_EQ(CreateDIB24(5, 0), nullptr);
  EXPECT_EQ(CreateDIB24(-1, 5), nullptr);
  EXPECT_EQ(CreateDIB24(100000, 100000), nullptr);  // past 2 GiB
}

struct ObjectBitmapTest : ::testing::Test {
  cmdtest::DocFixture f;
  BitmapScratch dir;
};

// The expected sizes are the objects' extents divided by 15: the rectangle's 1500 x 750 twips give
// 100 x 50 pixels. The margin lies within that size and adds nothing to it. The level line has no
// height of its own and still gets 6 pixels.
TEST_F(ObjectBitmapTest, PicturesHaveTheObjectsPixelSizeAndAMargin) {
  // The fixture's view draws 15 twips a pixel.
  CPWObject* line = f.Put(1, PWOBJ_LINE, RECT{3000, 3000, 4500, 3000});
  CPWObject* rect = f.Put(1, PWOBJ_RECT, RECT{1500, 1500, 3000, 2250});
  // The rectangle passed is empty; the points give the extent, 1200 x 900 twips, hence 80 x 60
  // pixels.
  CPWObject* polyline = f.Put(1, PWOBJ_POLYLINE, RECT{0, 0, 0, 0}, {{600, 600}, {1200, 1500}, {1800, 600}});
  CPWObject* member = f.Put(1, PWOBJ_RECT, RECT{6000, 6000, 7500, 7500});
  CPWObject* group = f.doc.GroupObjects({member}, false, false);
  ASSERT_NE(group, nullptr);
  rect->SetLock(true);  // a locked object is pictured too
  // Taken after the last object is made and before the first picture, so that any difference at
  // the end comes from the saving. The next id is kept as well because a copy added and removed
  // again could leave the objects as they were and still use up an id.
  const std::string before = cmdtest::Snapshot(f.doc);
  const int32_t nextId = f.doc.m_nextObjectId;
  const size_t links = f.doc.m_connectorLinks.GetCount();

  struct Case {
    CPWObject* object;
    const char* name;
    int width, height;
  };
  const Case cases[] = {
      {line, "line.bmp", 100, 6}, {rect, "rect.bmp", 100, 50}, {polyline, "poly.bmp", 80, 60}, {group, "group.bmp", 100, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    ASSERT_TRUE(SaveObjectBitmap(&f.doc, f.app.view, *c.object, bitmapPathText(path)));
    BmpImage b = fromFile(path);
    ASSERT_TRUE(b.parse());
    EXPECT_EQ(b.width, c.width);
    EXPECT_EQ(b.height, c.height);
    // The format ends without a newline, so the text can be compared whole; with 2>&1 a warning
    // from identify fails the comparison too.
    EXPECT_EQ(runCommand("identify -format '%m %wx%h' '" + path + "' 2>&1"),
              "BMP3 " + std::to_string(c.width) + "x" + std::to_string(c.height));
    // Ink inside the margin only, and some of it. (BMP3: the 40-byte header.)
    int ink = 0, outside = 0;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x)
        if (b.grey(x, y) < 128) {
          ++ink;
          if (x < 2 || y < 2 || x >= b.width - 2 || y >= b.height - 2) ++outside;
        }
    // Without this a blank picture would pass the margin check below.
    EXPECT_GT(ink, 10);
    EXPECT_EQ(outside, 0);
  }
  // The line stays level in the middle of its picture.
  BmpImage b = fromFile(dir.file("line.bmp"));
  ASSERT_TRUE(b.parse());
  // Row 3 is in the middle of the 6 rows; the columns tested are the centre and a point near each
  // end, so a shortened or slanted line fails.
  EXPECT_LT(b.grey(50, 3), 128);
  EXPECT_LT(b.grey(5, 3), 128);
  EXPECT_LT(b.grey(94, 3), 128);
  // The rectangle's frame runs along the margin.
  BmpImage r = fromFile(dir.file("rect.bmp"));
  ASSERT_TRUE(r.parse());
  // Just inside the two-pixel margin: the left side at half height, then the top side at half
  // width. The light centre shows that the frame is not filled.
  EXPECT_LT(r.grey(3, 25), 128);
  EXPECT_LT(r.grey(50, 3), 128);
  EXPECT_GT(r.grey(50, 25), 200);

  // Neither the objects nor the document changed.
  EXPECT_EQ(cmdtest::Snapshot(f.doc), before);
  EXPECT_EQ(f.doc.m_nextObjectId, nextId);
  EXPECT_EQ(f.doc.m_connectorLinks.GetCount(), links);
  RECT now{};
  line->GetRect(now, 0);
  EXPECT_EQ(now.left, 3000);
  EXPECT_EQ(now.right, 4500);
}

TEST_F(ObjectBitmapTest, FailuresWriteNothing) {
  CPWObject* rect = f.Put(1, PWOBJ_RECT, RECT{1500, 1500, 3000, 2250});
  EXPECT_FALSE(SaveObjectBitmap(nullptr, f.app.view, *rect, bitmapPathText(dir.file("none.bmp"))));
  EXPECT_FALSE(fs::exists(dir.file("none.bmp")));
  // A folder is not replaced; a file already there stays when the path is a folder's.
  EXPECT_FALSE(SaveObjectBitmap(&f.doc, f.app.view, *rect, bitmapPathText(dir.path)));
  EXPECT_FALSE(SaveObjectBitmap(&f.doc, f.app.view, *rect, bitmapPathText(dir.file("no folder/x.bmp"))));
  // A picture beyond the bitmap limits.
  CPWObject* huge = f.Put(1, PWOBJ_RECT, RECT{0, 0, 2000000, 2000000});
  // 2,000,000 twips at 15 a pixel make 133,333 pixels a side, or about 53 GB at 3 bytes a pixel.
  EXPECT_FALSE(SaveObjectBitmap(&f.doc, f.app.view, *huge, bitmapPathText(dir.file("huge.bmp"))));
  // Covers all the calls above at once: a partly written or temporary file left in the folder by
  // any of them would show here.
  EXPECT_TRUE(fs::is_empty(dir.path));
}

// A 595 x 842 pt paper of bars, boxes and text, written with cairo.
std::string writeA4Paper(const std::string& path) {
  cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), 595, 842);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // Bars 30 pt wide, one every 60 pt, from 200 to 480 pt tall; they end at y = 540, above the
  // text.
  for (int i = 0; i < 8; ++i) cairo_rectangle(cr, 40 + i * 60, 60, 30, 200 + i * 40);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
  cairo_rectangle(cr, 100, 620, 300, 150);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 0.6);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 40);
  cairo_move_to(cr, 60, 580);
  cairo_show_text(cr, "Formpen 300 dpi");
  cairo_destroy(cr);
  // Releasing the last reference finishes the PDF, so the file is complete when the path is
  // returned. The context holds a reference of its own and goes first.
  cairo_surface_destroy(s);
  return path;
}

// A PPM file of pdftoppm as grey levels.
bool readPpm(const std::string& path, int& w, int& h, std::vector<uint8_t>& grey) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> w >> h >> maxval;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more could swallow
  // pixels whose values happen to be whitespace characters.
  in.get();
  if (magic != "P6" || maxval != 255 || w <= 0 || h <= 0) return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  grey.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = (rgb[i * 3] + rgb[i * 3 + 1] + rgb[i * 3 + 2]) / 3;
  // False when the file held fewer pixels than its header promises, as the short read leaves the
  // stream failed.
  return static_cast<bool>(in);
}

struct PageBitmapTest : ::testing::Test {
  doctest::FakeApp app;
  BitmapScratch dir;
  void open(const std::string& path) { app.doc->OpenInternalFile(true, bitmapPathText(path), false); }
};

TEST_F(PageBitmapTest, ThreeHundredDpiMatchesPdftoppmAndARegionIsItsCrop) {
  const std::string paper = writeA4Paper(dir.file("a4 paper.pdf"));
  open(paper);
  HGLOBAL block = GetPageBitmap(app.doc.get(), RECT{0, 0, 0, 0}, 1, 300, 300);
  ASSERT_NE(block, nullptr);
  BmpImage full = fromBlock(block);
  GlobalFree(block);
  ASSERT_TRUE(full.parse());
  // 595 pt * 300 / 72 = 2479.2 and 842 pt * 300 / 72 = 3508.3; the tolerance of one pixel leaves
  // the rounding open.
  EXPECT_NEAR(full.width, 2480, 1);
  EXPECT_NEAR(full.height, 3508, 1);
  // The page's own rectangle is the whole page too.
  const SIZE size = app.doc->m_pPdfDocument->getRotationPageSize(1);
  block = GetPageBitmap(app.doc.get(), RECT{0, 0, size.cx, size.cy}, 1, 300, 300);
  EXPECT_EQ(fromBlock(block).bytes, full.bytes);
  GlobalFree(block);

  // With -singlefile pdftoppm adds no page number to the name, so the picture is oracle.ppm.
  ASSERT_EQ(std::system(("pdftoppm -r 300 -singlefile '" + paper + "' '" + dir.file("oracle") + "'").c_str()), 0);
  int w = 0, h = 0;
  std::vector<uint8_t> oracle;
  ASSERT_TRUE(readPpm(dir.file("oracle.ppm"), w, h, oracle));
  EXPECT_NEAR(w, full.width, 1);
  EXPECT_NEAR(h, full.height, 1);
  int64_t apart = 0, dark = 0;
  for (int y = 0; y < std::min(h, full.height); ++y)
    for (int x = 0; x < std::min(w, full.width); ++x) {
      const int ours = full.grey(x, y), theirs = oracle[static_cast<size_t>(y) * w + x];
      // Edges are smoothed differently by different renderers, so only a large difference in grey
      // counts.
      if (std::abs(ours - theirs) > 96) ++apart;
      if (ours < 128) ++dark;
    }
  // The bars and the red box, whose grey is about 85, cover some 2.2 million pixels, so the bound
  // is far below what a drawn page gives.
  EXPECT_GT(dark, 200000);  // the bars and boxes are there
  // One pixel in 500, about 17,400 of the 8.7 million.
  EXPECT_LT(apart, int64_t(w) * h / 500) << apart << " pixels apart";

  // One inch by one and a half, two inches in and three down: that crop of the page.
  block = GetPageBitmap(app.doc.get(), RECT{4320, 2880, 2880, 5040}, 1, 300, 300);
  ASSERT_NE(block, nullptr);
  BmpImage part = fromBlock(block);
  GlobalFree(block);
  ASSERT_TRUE(part.parse());
  // The rectangle is in twips, 1440 to the inch, and its left and right are given in reverse
  // order: x runs from 2880 to 4320 and y from 2880 to 5040. At 300 dpi that is 300 x 450 pixels
  // starting at (600, 600), the offset used in the comparison below.
  EXPECT_EQ(part.width, 300);
  EXPECT_EQ(part.height, 450);
  // The crop holds one bar, from about column 67 to 192, with white on both sides, so a sideways
  // shift would show.
  int differ = 0;
  for (int y = 0; y < part.height; ++y)
    for (int x = 0; x < part.width; ++x)
      if (std::abs(part.grey(x, y) - full.grey(x + 600, y + 600)) > 8) ++differ;
  EXPECT_EQ(differ, 0);

  // Another resolution on each axis: the sides follow each.
  block = GetPageBitmap(app.doc.get(), RECT{0, 0, 0, 0}, 1, 72, 144);
  BmpImage wide = fromBlock(block);
  GlobalFree(block);
  ASSERT_TRUE(wide.parse());
  // 595 * 72 / 72 and 842 * 144 / 72; swapped resolutions would give 1190 x 842.
  EXPECT_EQ(wide.width, 595);
  EXPECT_EQ(wide.height, 1684);
  const std::string bmpPath = dir.file("wide.bmp");
  // The unnamed stream closes at the end of this statement, so the file is complete before
  // identify reads it.
  std::ofstream(bmpPath, std::ios::binary).write(reinterpret_cast<const char*>(wide.bytes.data()),
                                                 static_cast<std::streamsize>(wide.bytes.size()));
  EXPECT_EQ(runCommand("identify -format '%m %wx%h' '" + bmpPath + "' 2>&1"), "BMP3 595x1684");
}

TEST_F(PageBitmapTest, BadRequestsAndHugeOrDamagedPapersGiveNoneOrABoundedPicture) {
  EXPECT_EQ(GetPageBitmap(nullptr, RECT{}, 1, 300, 300), nullptr);
  EXPECT_EQ(GetPageBitmap(app.doc.get(), RECT{}, 1, 300, 300), nullptr);  // no paper
  open(writeA4Paper(dir.file("a4.pdf")));
  // Pages count from 1, so on this one-page paper both 0 and 2 are out of range.
  EXPECT_EQ(GetPageBitmap(app.doc.get(), RECT{}, 0, 300, 300), nullptr);
  EXPECT_EQ(GetPageBitmap(app.doc.get(), RECT{}, 2, 300, 300), nullptr);
  EXPECT_EQ(GetPageBitmap(app.doc.get(), RECT{}, 1, 0, 300), nullptr);
  EXPECT_EQ(GetPageBitmap(app.doc.get(), RECT{}, 1, 300, -5), nullptr);
  EXPECT_EQ(GetPageBitmap(app.doc.get(), RECT{}, 1, 1000000, 1000000), nullptr);

  // 200 x 200 inches: too big whole at 300 dpi, a part of it is fine.
  {
    cairo_surface_t* s = cairo_pdf_surface_create(dir.file("huge.pdf").c_str(), 14400, 14400);
    cairo_t* cr = cairo_create(s);
    // No colour is set because cairo's default source is opaque black. The square covers the first
    // inch from the top left corner.
    cairo_rectangle(cr, 0, 0, 72, 72);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  open(dir.file("huge.pdf"));
  // 60,000 x 60,000 pixels, about 10.8 GB. The next call succeeds on the same page, so the limit
  // goes by the part asked for, not by the paper.
  EXPECT_EQ(GetPageBitmap(app.doc.get(), RECT{}, 1, 300, 300), nullptr);
  HGLOBAL corner = GetPageBitmap(app.doc.get(), RECT{0, 0, 2880, 2880}, 1, 300, 300);
  ASSERT_NE(corner, nullptr);
  BmpImage c = fromBlock(corner);
  GlobalFree(corner);
  ASSERT_TRUE(c.parse());
  // 2880 twips are two inches, 600 pixels. The black inch ends at pixel 300, between the two
  // points tested below.
  EXPECT_EQ(c.width, 600);
  EXPECT_LT(c.grey(100, 100), 64);   // the black inch
  EXPECT_GT(c.grey(500, 500), 200);

  // A page whose content cannot be read draws as a blank page.
  const std::string damaged = dir.file("damaged.pdf");
  std::ofstream(damaged, std::ios::binary)
      << "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
         "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >> endobj\n"
         "4 0 obj << /Length 400 /Filter /FlateDecode >> stream\nnot deflate data ((( ] BT Tj\nendstream endobj\n"
         "trailer << /Root 1 0 R >>\n%%EOF\n";
  open(damaged);
  // The page tree is readable and only the content stream is damaged, so the paper has to open;
  // otherwise the picture below would test nothing.
  ASSERT_TRUE(app.doc->m_pPdfDocument && app.doc->m_pPdfDocument->isOpen());
  HGLOBAL blank = GetPageBitmap(app.doc.get(), RECT{}, 1, 96, 96);
  ASSERT_NE(blank, nullptr);
  BmpImage d = fromBlock(blank);
  GlobalFree(blank);
  ASSERT_TRUE(d.parse());
  // 200 * 96 / 72 is 266.67; the integer division gives 266, and the 1 makes it the expected 267.
  EXPECT_EQ(d.width, 200 * 96 / 72 + 1);
}

}  // namespace

}  // namespace view_bitmaps_test
