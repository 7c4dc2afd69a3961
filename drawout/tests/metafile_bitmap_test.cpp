// Bitmaps of metafile records: the BMP and PNG writers checked by pngcheck,
// ImageMagick and libpng's reader, and the EMF block-transfer records on the
// recording device.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "corelib/qxtempfile.h"
#include "drawout/emf_renderer.h"
#include "drawout_test/logs.h"
#include "drawout_test/recording_device.h"
#include "gdi/gdi_emf.h"
#include "metafile_dib.h"

namespace metafile_bitmap_test {

using namespace QelRender;
using QelRender_Meta::DibKind;
using QelRender_Meta::writeDibBmp;
using QelRender_Meta::writeDibPng;

void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void put16(std::vector<uint8_t>& v, uint16_t x) { v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8)); }

// A DIB: header, colour table of `colours` entries (grey ramp), rows as given.
std::vector<uint8_t> dib(int w, int h, int bits, uint32_t compression, uint32_t colours,
                         const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> d;
  put32(d, 40), put32(d, uint32_t(w)), put32(d, uint32_t(h));
  put16(d, 1), put16(d, uint16_t(bits));
  put32(d, compression), put32(d, uint32_t(rows.size())), put32(d, 3779), put32(d, 3779), put32(d, colours), put32(d, 0);
  for (uint32_t i = 0; i < colours; ++i) {
    const uint8_t g = uint8_t(i * 255 / (colours > 1 ? colours - 1 : 1));
    d.push_back(g), d.push_back(g), d.push_back(uint8_t(255 - g)), d.push_back(0x7F);
  }
  d.insert(d.end(), rows.begin(), rows.end());
  return d;
}

std::string bytesOf(std::stringstream& s) { return s.str(); }

bool havePngTools() {
  return std::system("command -v pngcheck >/dev/null 2>&1 && command -v compare >/dev/null 2>&1") == 0;
}

std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

struct PngRead {
  int width = 0, height = 0, colourType = -1, paletteSize = 0;
  std::vector<uint8_t> trns;
  std::vector<std::vector<uint8_t>> rows;  // as stored (indexes or RGBA)
};

PngRead readPng(const std::string& bytes) {
  PngRead r;
  png_image img{};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return PngRead();
  }
  struct Src {
    const std::string* s;
    size_t at;
  } src{&bytes, 0};
  png_set_read_fn(png, &src, [](png_structp p, png_bytep out, png_size_t n) {
    auto* s = static_cast<Src*>(png_get_io_ptr(p));
    if (s->at + n > s->s->size()) png_error(p, "short");
    std::memcpy(out, s->s->data() + s->at, n);
    s->at += n;
  });
  png_read_info(png, info);
  r.width = int(png_get_image_width(png, info));
  r.height = int(png_get_image_height(png, info));
  r.colourType = png_get_color_type(png, info);
  png_colorp pal;
  if (png_get_PLTE(png, info, &pal, &r.paletteSize) == 0) r.paletteSize = 0;
  png_bytep t;
  int nt = 0;
  if (png_get_tRNS(png, info, &t, &nt, nullptr)) r.trns.assign(t, t + nt);
  if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  r.rows.assign(size_t(r.height), std::vector<uint8_t>(rowBytes));
  std::vector<png_bytep> ptrs;
  for (auto& row : r.rows) ptrs.push_back(row.data());
  png_read_image(png, ptrs.data());
  png_destroy_read_struct(&png, &info, nullptr);
  (void)img;
  return r;
}

TEST(MetafileDib, PaletteTransparencyAndRunLengths) {
  // 8 bits, 16 colours used: a 16-entry palette; entry 15, red 0, green 255, blue 255, is the transparent colour.
  std::vector<uint8_t> rows;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) rows.push_back(uint8_t(x * 5 + y));
  const std::vector<uint8_t> d8 = dib(4, 2, 8, 0, 16, rows);
  std::stringstream png;
  ASSERT_TRUE(writeDibPng(png, d8.data(), d8.size(), 0, QXColor(0, 255, 255), DibKind::kEmf));
  PngRead r = readPng(png.str());
  EXPECT_EQ(r.colourType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(r.paletteSize, 16);
  ASSERT_EQ(r.trns.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r.trns[size_t(i)], i == 15 ? 0 : 255) << i;
  // The first stored row is the bottom one.
  EXPECT_EQ(r.rows[1][1], 5);
  EXPECT_EQ(r.rows[0][1], 6);

  // RLE8: a run of 3 and an end of bitmap in the first row: the rest stays index 0.
  const std::vector<uint8_t> rle = dib(4, 3, 8, 1, 4, {3, 2, 0, 1, 4, 3});
  std::stringstream png2;
  ASSERT_TRUE(writeDibPng(png2, rle.data(), rle.size(), 0, QXColor(1, 2, 3), DibKind::kWmf));
  r = readPng(png2.str());
  ASSERT_EQ(r.height, 3);
  EXPECT_EQ(r.rows[2], (std::vector<uint8_t>{2, 2, 2, 0}));
  EXPECT_EQ(r.rows[1], (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(r.rows[0], (std::vector<uint8_t>{0, 0, 0, 0}));

  // 24 bits: white transparent.
  const std::vector<uint8_t> d24 = dib(2, 1, 24, 0, 0, {255, 255, 255, 0, 0, 255, 0, 0});
  std::stringstream png3;
  ASSERT_TRUE(writeDibPng(png3, d24.data(), d24.size(), 0, QXColor(255, 255, 255), DibKind::kEmf));
  r = readPng(png3.str());
  EXPECT_EQ(r.rows[0], (std::vector<uint8_t>{255, 255, 255, 0, 255, 0, 0, 255}));

  // 16 bits: BMP yes, PNG only for the EMF member.
  const std::vector<uint8_t> d16 = dib(2, 1, 16, 0, 0, {0x1F, 0x7C, 0xE0, 0x03});
  std::stringstream a, b, c;
  EXPECT_TRUE(writeDibBmp(a, d16.data(), d16.size(), 0, DibKind::kEmf));
  EXPECT_FALSE(writeDibPng(b, d16.data(), d16.size(), 0, QXColor(0, 0, 0), DibKind::kWmf));
  EXPECT_TRUE(writeDibPng(c, d16.data(), d16.size(), 0, QXColor(0, 0, 0), DibKind::kEmf));
}

TEST(MetafileDib, RefusedAndClamped) {
  std::stringstream s;
  const std::vector<uint8_t> rows(64, 1);
  struct Bad {
    int w, h, bits;
    uint32_t compression, colours;
  } bad[] = {{-4, 2, 8, 0, 0}, {4, -2, 8, 0, 0}, {1000000, 1000000, 8, 0, 0}, {4, 2, 7, 0, 0},
             {4, 2, 1, 1, 0},  {4, 2, 24, 1, 0}, {4, 2, 24, 0, 5}};
  for (const Bad& b : bad) {
    const std::vector<uint8_t> d = dib(b.w, b.h, b.bits, b.compression, b.colours, rows);
    EXPECT_FALSE(writeDibBmp(s, d.data(), d.size(), 0, DibKind::kEmf)) << b.w << " " << b.bits;
    EXPECT_FALSE(writeDibPng(s, d.data(), d.size(), 0, QXColor(0, 0, 0), DibKind::kEmf)) << b.w << " " << b.bits;
  }
  // 2^32 - 1 colours used on 4 bits: the table is clamped to 16 entries.
  std::vector<uint8_t> d = dib(2, 2, 4, 0, 16, std::vector<uint8_t>(8, 0x12));
  d[32] = d[33] = d[34] = d[35] = 0xFF;
  std::stringstream png;
  ASSERT_TRUE(writeDibPng(png, d.data(), d.size(), 0, QXColor(0, 0, 0), DibKind::kEmf));
  EXPECT_EQ(readPng(png.str()).paletteSize, 16);
  // Fewer bytes than the rows need: refused for PNG, never read past the data.
  const std::vector<uint8_t> cut = dib(64, 64, 24, 0, 0, std::vector<uint8_t>(100, 7));
  EXPECT_FALSE(writeDibPng(s, cut.data(), cut.size(), 0, QXColor(0, 0, 0), DibKind::kEmf));
  EXPECT_FALSE(writeDibBmp(s, cut.data(), 39, 0, DibKind::kEmf));
}

// Outside tools read what the writers wrote: pngcheck passes the PNG, and ImageMagick sees the
// same pixels in our BMP and our PNG of one DIB.
TEST(MetafileDib, OutsideReadersAgree) {
  if (!havePngTools()) GTEST_SKIP() << "pngcheck or ImageMagick missing";
  char dir[] = "/tmp/metafile_dib_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string base(dir);
  std::vector<uint8_t> rows;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 8; ++x) rows.push_back(uint8_t((x + y) % 16));
  const std::vector<std::vector<uint8_t>> dibs = {dib(7, 5, 8, 0, 16, rows), dib(5, 2, 24, 0, 0, std::vector<uint8_t>(32, 90))};
  int n = 0;
  for (const auto& d : dibs) {
    std::stringstream bmp, png;
    ASSERT_TRUE(writeDibBmp(bmp, d.data(), d.size(), 0, DibKind::kEmf));
    ASSERT_TRUE(writeDibPng(png, d.data(), d.size(), 0, QXColor(1, 2, 3), DibKind::kEmf));
    const std::string b = base + "/" + std::to_string(n) + ".bmp", p = base + "/" + std::to_string(n) + ".png";
    std::ofstream(b, std::ios::binary) << bmp.str();
    std::ofstream(p, std::ios::binary) << png.str();
    EXPECT_NE(run("pngcheck " + p + " 2>&1").find("OK"), std::string::npos);
    EXPECT_EQ(run("compare -metric AE " + b + " " + p + " null: 2>&1"), "0") << n;
    ++n;
  }
  run("rm -rf " + base);
}

// ---- the EMF block-transfer records ----

std::vector<uint8_t> emfWith(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& recs) {
  std::vector<uint8_t> e;
  std::vector<int32_t> h(20, 0);
  h[2] = 96, h[3] = 96, h[6] = 2540, h[7] = 2540, h[8] = 0x464D4520, h[9] = 0x10000, h[12] = 4;
  h[16] = 960, h[17] = 960, h[18] = 254, h[19] = 254;
  put32(e, EMR_HEADER), put32(e, 88);
  for (int32_t v : h) put32(e, uint32_t(v));
  for (const auto& [type, data] : recs) {
    put32(e, type), put32(e, uint32_t(data.size() + 8));
    e.insert(e.end(), data.begin(), data.end());
  }
  return e;
}

// A block-transfer record: fields (offsets in the data) set, and the DIB after the fixed part.
std::vector<uint8_t> blt(size_t fixedData, std::vector<std::pair<size_t, int32_t>> fields, const std::vector<uint8_t>& d,
                         size_t offBmiField, size_t cbBmiField, size_t offBitsField, size_t bitsInDib) {
  std::vector<uint8_t> r(fixedData, 0);
  auto set = [&](size_t at, int32_t v) { std::memcpy(&r[at], &v, 4); };
  for (auto [at, v] : fields) set(at, v);
  if (!d.empty()) {
    set(offBmiField, int32_t(fixedData + 8));
    set(cbBmiField, 40);
    set(offBitsField, int32_t(fixedData + 8 + bitsInDib));
    r.insert(r.end(), d.begin(), d.end());
  }
  return r;
}

std::string play(const std::vector<uint8_t>& bytes) {
  QXCommonNS::QXPtr<Formatter> f = new Formatter();
  QXCommonNS::QXPtr<QLGraphicImage> g = new QLGraphicImage(bytes, "x.emf", QelGraphic::GRAPHIC_EMF);
  QXCommonNS::QXPtr<QelRender_EMF::EmfRenderer> p =
      new QelRender_EMF::EmfRenderer(g, f, UnicodeString(), QXLength(0.0f), 0, QXName());
  p->loaddata();
  drawout_test::RecordingDevice d(f);
  p->render(&d, QXSizeT(72.0f, 72.0f), QelCommon::QLLang());
  return d.text();
}

using drawout_test::count;

TEST(EmfBitmaps, RasterOperationsAndPlacement) {
  const std::vector<uint8_t> d = dib(4, 3, 24, 0, 0, std::vector<uint8_t>(36, 200));
  struct Case {
    const char* what;
    uint32_t type;
    std::vector<uint8_t> data;
    int graphics, fills;
    const char* line;
  } cases[] = {
      // BLACKNESS fills black though a bitmap is there.
      {"blackness", EMR_BITBLT, blt(92, {{16, 0}, {20, 0}, {24, 10}, {28, 10}, {32, 0x42}}, d, 76, 80, 84, 40), 0, 1,
       "setFillColor #000000"},
      // PATINVERT without a bitmap draws nothing.
      {"patinvert", EMR_BITBLT, blt(92, {{24, 10}, {28, 10}, {32, 0x005A0049}}, {}, 76, 80, 84, 40), 0, 0, nullptr},
      // SRCCOPY with a bitmap: drawn.
      {"srccopy", EMR_BITBLT, blt(92, {{24, 8}, {28, 8}, {32, 0x00CC0020}}, d, 76, 80, 84, 40), 1, 0,
       "drawGraphic"},
      // SETDIBITSTODEVICE 400 x 300 is drawn 300 x 225 points at 96 dpi.
      {"setdibits", EMR_SETDIBITSTODEVICE, blt(68, {{16, 0}, {20, 0}, {32, 400}, {36, 300}}, d, 40, 44, 48, 40), 1, 0,
       "(0 0) 300 225"},
      // STRETCHDIBITS with SRCAND goes through PNG.
      {"srcand", EMR_STRETCHDIBITS, blt(72, {{60, 0x008800C6}, {64, 20}, {68, 20}}, d, 40, 44, 48, 40), 1, 0,
       "(0 0) 15 15"},
      // STRETCHBLT PATCOPY without a bitmap: a rectangle in the selected (white) brush.
      {"stretchblt_patcopy", EMR_STRETCHBLT, blt(100, {{24, 8}, {28, 8}, {32, 0x00F00021}}, {}, 76, 80, 84, 40), 0, 1,
       "rectangle 0 0 6 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string log = play(emfWith({{c.type, c.data}}));
    EXPECT_EQ(count(log, "drawGraphic"), c.graphics) << log;
    EXPECT_EQ(count(log, "fillPath"), c.fills) << log;
    if (c.line) {
      EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
  }
  // Low metric: yDest 0 lies above yDest + cy, so the image is drawn through the flip.
  std::vector<uint8_t> mapMode{2, 0, 0, 0};
  const std::string log =
      play(emfWith({{EMR_SETMAPMODE, mapMode},
                    {EMR_STRETCHDIBITS, blt(72, {{60, 0x00CC0020}, {64, 100}, {68, 100}}, d, 40, 44, 48, 40)}}));
  EXPECT_NE(log.find("saveDevice false\ntransform [1 0 0 -1 0 0]\ndrawGraphic"), std::string::npos) << log;
  EXPECT_NE(log.find("(0 0) 28.346 28.346"), std::string::npos) << log;
  // Damaged DIBs in the record draw nothing.
  std::vector<uint8_t> broken = d;
  broken[4] = 0xFF, broken[5] = 0xFF, broken[6] = 0xFF, broken[7] = 0x7F;
  EXPECT_EQ(count(play(emfWith({{EMR_STRETCHDIBITS, blt(72, {{60, 0x00CC0020}, {64, 10}, {68, 10}}, broken, 40, 44, 48, 40)}})),
                  "drawGraphic"),
            0);
}

}  // namespace metafile_bitmap_test
