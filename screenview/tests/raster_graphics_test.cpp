// Raster graphics on the GDI device: the decode size and smoothing rules,
// constant alpha, the OR/AND mask road, snapping and tiling by whole pixels,
// failures reported, hostile headers; and a page of the image service's test
// images against the PDF device's page rendered by pdftoppm.
#include <gtest/gtest.h>

#include <cairo.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "drawout/render_page.h"
#include "drawout/render_pdf.h"
#include "drawout_test/fixture_loader.h"
#include "fixture_pdf_png.h"
#include "fptest/psnr.h"
#include "fptest/run_command.h"
#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "layengine/formatter.h"
#include "pdfcore/qxpdfname.h"
#include "layengine/ql_graphic_loader.h"
#include "layengine/ql_graphic_wingdi.h"
#include "layengine/ql_settings.h"
#include "screenview/gdiplus.h"
#include "screenview/rasterizer.h"
#include "screenview/render_win.h"

namespace raster_graphics_test {

using namespace QelGdiCtl;
namespace fs = std::filesystem;
using QelGraphic::QLGraphicWinGDI;
using fptest::RunCommand;
using fptest::ShellQuote;

const std::string kImages = std::string(FORMPEN_SOURCE_DIR) + "/imagesvc/tests/data/";

// A device whose blending abilities the test chooses.
class Device : public RenderWIN {
public:
  Device(Formatter* f, HDC dc, int caps) : RenderWIN(f, dc, 1, QXColor::getTransparent()), m_caps(caps) {}
  int getBlendCaps() const override { return m_caps < 0 ? RenderWIN::getBlendCaps() : m_caps; }
  bool isPrinting() const override { return m_printing; }
  using RenderWIN::shownStencilPart;
  bool m_printing = false;

private:
  int m_caps;
};

// A 96-dpi page of w x h pixels in a colour: a window context, or with memory a memory context.
struct Page {
  QXCommonNS::QXPtr<QelEngine::Formatter> formatter{new QelEngine::Formatter()};
  cairo_surface_t* surface = nullptr;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  std::unique_ptr<Device> dev;
  int w, h;
  Page(int width, int height, bool memory = false, int caps = -1, uint32_t colour = 0xFFFFFF) : w(width), h(height) {
    if (memory) {
      dc = CreateCompatibleDC(nullptr);
      bitmap = CreateCompatibleBitmap(dc, w, h);
      old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
      surface = cairo_surface_reference(gdi::bitmapSurface(bitmap));
    } else {
      surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
      dc = gdi::createContextForSurface(surface, 96);
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, (colour >> 16 & 0xFF) / 255.0, (colour >> 8 & 0xFF) / 255.0, (colour & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    dev = std::make_unique<Device>(formatter.get(), dc, caps);
    dev->setBoundingBox(RECT{0, 0, w, h});
    dev->startPage(static_cast<const Area*>(nullptr));
  }
  ~Page() {
    dev->endPage(static_cast<const Area*>(nullptr));
    dev.reset();
    if (bitmap) {
      SelectObject(dc, old);
      DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    }
    DeleteDC(dc);
    cairo_surface_destroy(surface);
  }
  uint32_t at(int x, int y) const {
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }
  // Columns of row y whose colour differs from c.
  int changedInRow(int y, uint32_t c) const {
    int n = 0;
    for (int x = 0; x < w; ++x) n += at(x, y) != c;
    return n;
  }
  // Columns of row y darker than mid-grey (clip edges are anti-aliased).
  int darkInRow(int y) const {
    int n = 0;
    for (int x = 0; x < w; ++x) n += (at(x, y) & 0xFF) < 128;
    return n;
  }
};

QXLength px(double v) { return QXLength(static_cast<float>(v * 72.0 / 96.0)); }

void draw(Page& p, QLGraphicImage* g, double x, double y, double w, double h, const QXRectT* clip = nullptr,
          bool rx = false, bool ry = false) {
  p.dev->drawGraphic(g, QXPointT(px(x), px(y)), px(w), px(h), clip, rx, ry, UnicodeString(), QXLength(0.0f), 0,
                     QXName(), QelCommon::QLLang());
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A PNG of w x h pixels made by cairo, each pixel from the function (0xAARRGGBB, straight alpha).
template <class F>
QXCommonNS::QXPtr<QLGraphicImage> makePng(QelEngine::Formatter* f, int w, int h, F pixel) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  unsigned char* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = pixel(x, y), a = c >> 24;
      auto m = [a](uint32_t v) { return (v * a + 127) / 255; };
      reinterpret_cast<uint32_t*>(data + y * cairo_image_surface_get_stride(s))[x] =
          a << 24 | m(c >> 16 & 0xFF) << 16 | m(c >> 8 & 0xFF) << 8 | m(c & 0xFF);
    }
  cairo_surface_mark_dirty(s);
  std::vector<uint8_t> bytes;
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* d, unsigned int n) {
        auto* out = static_cast<std::vector<uint8_t>*>(closure);
        out->insert(out->end(), d, d + n);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(s);
  return f->getSettings()->getGraphicLoader()->loadFromMemory(std::move(bytes), u"made.png", nullptr);
}

QXCommonNS::QXPtr<QLGraphicImage> corpus(QelEngine::Formatter* f, const std::string& name) {
  return f->getSettings()->getGraphicLoader()->loadFromMemory(readFile(kImages + name),
                                                              UnicodeString::fromUTF8(name), nullptr);
}

TEST(RasterGraphics, DecodeSizeRules) {
  Page window(120, 20), memory(20, 20, true);
  QXCommonNS::QXPtr<QLGraphicImage> g = new QLGraphicImage({}, u"wide.png", QelGraphic::GRAPHIC_PNG);
  struct Case {
    Page* page;
    int pw, ph, devW, devH, decodeW, decodeH;
  } cases[] = {
      // 200 pixels an inch of a 96-dpi window, never below half the raster's pixels.
      {&window, 4000, 40, 100, 1, 2000, 20},
      {&window, 400, 400, 100, 100, 208, 208},
      // A memory context decodes at its device size, the raster's own size within 1 %.
      {&memory, 4000, 40, 3990, 40, 4000, 40},
      {&memory, 4000, 4000, 3000, 3000, 3000, 3000},
      // On a window at most 5000 a side, even, keeping the proportions.
      {&window, 12000, 9000, 3000, 2500, 5000, 4166},
      {&window, 10001, 10001, 4801, 4801, 5000, 5000},
  };
  for (const Case& c : cases) {
    g->setPixelSize(c.pw, c.ph);
    int w = 0, h = 0;
    c.page->dev->graphicDecodeSize(g.get(), c.devW * 25.4 / 96, c.devH * 25.4 / 96, c.devW, c.devH, w, h);
    EXPECT_EQ(w, c.decodeW) << c.pw << " x " << c.ph << " at " << c.devW;
    EXPECT_EQ(h, c.decodeH) << c.pw << " x " << c.ph << " at " << c.devW;
    if (w > 5000 || h > 5000) ADD_FAILURE();
    if (c.page == &window && c.pw > 10000) { EXPECT_TRUE(w % 2 == 0 && h % 2 == 0); }
  }
  // Without the anti-aliasing library nothing is prepared, on a window or a printer.
  EXPECT_FALSE(window.dev->preprocessGraphic(g.get()));
  Page printer(20, 20);
  printer.dev->m_printing = true;
  EXPECT_FALSE(printer.dev->preprocessGraphic(g.get()));
  // Not raster: nothing to decode.
  QXCommonNS::QXPtr<QLGraphicImage> emf = new QLGraphicImage({}, u"x.emf", QelGraphic::GRAPHIC_EMF);
  int w = 1, h = 1;
  window.dev->graphicDecodeSize(emf.get(), 10, 10, 40, 40, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);

  // Drawn on the window, the conversion cached on the graphic has the decode size.
  QXCommonNS::QXPtr<QLGraphicImage> wide =
      makePng(window.formatter.get(), 4000, 8, [](int x, int) { return x < 2000 ? 0xFF000000u : 0xFFFFFFFFu; });
  draw(window, wide.get(), 0, 10, 100, 4);
  auto* converted = static_cast<QLGraphicWinGDI*>(wide->getRenderObject(QLGraphicWinGDI::getStaticTypeID()));
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(converted->getPixelWidth(), 2000);
  EXPECT_EQ(window.at(25, 11), 0u);
  EXPECT_EQ(window.at(75, 11), 0xFFFFFFu);
}

TEST(RasterGraphics, SmoothingByModeAndResolution) {
  Page window(20, 20);
  QXCommonNS::QXPtr<QLGraphicImage> g = new QLGraphicImage({}, u"small.png", QelGraphic::GRAPHIC_PNG);
  g->setPixelSize(32, 32);
  // 32 pixels over an inch is below 48 an inch: not smoothed in the automatic mode.
  EXPECT_FALSE(window.dev->graphicImageSmoothing(g.get(), 25.4, 25.4));
  EXPECT_TRUE(window.dev->graphicImageSmoothing(g.get(), 25.4 / 2, 25.4 / 2));
  window.dev->setImageSmoothingMode(QXName("true"));
  EXPECT_TRUE(window.dev->graphicImageSmoothing(g.get(), 25.4, 25.4));
  window.dev->setImageSmoothingMode(QXName("false"));
  EXPECT_FALSE(window.dev->graphicImageSmoothing(g.get(), 25.4 / 2, 25.4 / 2));
  // The resolution is the page's: a page player draws its images in a space scaled onto the page.
  window.dev->setImageSmoothingMode(QXName("auto"));
  struct Case {
    float scale;
    double mm;  // in the scaled space
    bool smoothed;
  } cases[] = {{2, 25.4 / 2, false}, {0.25f, 25.4 * 2, true}, {72, 25.4 / 72, false}, {1 / 72.0f, 25.4 * 36, true}};
  for (const Case& c : cases) {
    window.dev->saveDevice(false);
    window.dev->transform(c.scale, 0, 0, c.scale, QXLength(0.0f), QXLength(0.0f));
    EXPECT_EQ(window.dev->graphicImageSmoothing(g.get(), c.mm, c.mm), c.smoothed) << c.scale;
    window.dev->restoreDevice(false);
  }
}

TEST(RasterGraphics, ConstantAlphaAndOpacityZero) {
  // Constant alpha only, the anti-aliasing road off: 0.5 gives AlphaBlend with 127.
  Page p(40, 20, false, 1);
  p.dev->setupGdiPlus(true, true, false);
  QXCommonNS::QXPtr<QLGraphicImage> black = makePng(p.formatter.get(), 4, 4, [](int, int) { return 0xFF000000u; });
  p.dev->setOpacity(0.5f, 1.0f);
  draw(p, black.get(), 2, 2, 8, 8);
  EXPECT_EQ(p.at(5, 5), 0x808080u);  // 255 - 127
  EXPECT_EQ(p.at(15, 5), 0xFFFFFFu);
  // Opacity 0 touches nothing and reports nothing.
  p.dev->setOpacity(0.0f, 1.0f);
  draw(p, black.get(), 20, 2, 8, 8);
  EXPECT_EQ(p.changedInRow(5, 0xFFFFFF), 8 + 1);
  EXPECT_TRUE(p.formatter->getErrors().empty());
}

TEST(RasterGraphics, MaskRoadShowsTheBackground) {
  // No alpha blending at all: a GIF whose left half is transparent goes by OR with its mask
  // and AND with the masked image, so the red background shows through that half.
  Page p(60, 30, false, 0, 0xFF0000);
  QXCommonNS::QXPtr<QLGraphicImage> gif = p.formatter->getSettings()->getGraphicLoader()->loadFromMemory(
      readFile(std::string(FORMPEN_SOURCE_DIR) + "/screenview/tests/data/mask_halves.gif"), u"halves.gif", nullptr);
  ASSERT_TRUE(gif->hasTransparencyMask());
  ASSERT_FALSE(gif->hasAlphaChannel());
  draw(p, gif.get(), 10, 5, 32, 16);
  for (int y = 6; y < 20; ++y) {
    for (int x = 11; x < 24; ++x) ASSERT_EQ(p.at(x, y), 0xFF0000u) << x << "," << y;
    for (int x = 28; x < 41; ++x) ASSERT_EQ(p.at(x, y), 0x008000u) << x << "," << y;
  }
  EXPECT_EQ(p.at(50, 10), 0xFF0000u);
  // With per-pixel alpha the same holds through AlphaBlend.
  Page q(60, 30, false, 3, 0xFF0000);
  draw(q, gif.get(), 10, 5, 32, 16);
  EXPECT_EQ(q.at(15, 10), 0xFF0000u);
  EXPECT_EQ(q.at(35, 10), 0x008000u);
}

TEST(RasterGraphics, SnappingAndTilingByWholePixels) {
  QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
  Page p(60, 40);
  QXCommonNS::QXPtr<QLGraphicImage> dot = makePng(p.formatter.get(), 1, 1, [](int, int) { return 0xFF000000u; });
  // Width 0, not repeated: 1.5 device pixels, drawn over two columns.
  draw(p, dot.get(), 10, 2, 0, 4);
  EXPECT_GE(p.darkInRow(3), 1);
  EXPECT_LE(p.darkInRow(3), 2);
  // A one-pixel raster repeated in a tile thinner than a pixel tiles by whole pixels: the clip is filled.
  const QXRectT clip(px(5), px(10), px(45), px(14));
  draw(p, dot.get(), 20, 10, 0.4, 4, &clip, true, false);
  EXPECT_EQ(p.darkInRow(12), 40);
  EXPECT_GT(p.at(3, 12) & 0xFF, 128u);
  EXPECT_GT(p.at(46, 12) & 0xFF, 128u);
  // A clip on fractions of pixels, grown by half a pixel, clips to whole ones, as GDI rounds a clip
  // rectangle: no column is a share of a tile (4-pixel tiles reach past both edges). The library
  // is started: the GDI road keeps its clip as it was.
  QXCommonNS::QXPtr<QLGraphicImage> bar = makePng(p.formatter.get(), 4, 1, [](int, int) { return 0xFF000000u; });
  const QXRectT between(px(5.3), px(15), px(44.8), px(19));
  draw(p, bar.get(), 20, 15, 4, 4, &between, true, false);
  std::vector<int> tile;
  for (int x = 0; x < 60; ++x) {
    EXPECT_TRUE(p.at(x, 17) == 0 || p.at(x, 17) == 0xFFFFFFu) << x;
    if (p.at(x, 17) == 0) tile.push_back(x);
  }
  ASSERT_EQ(tile.size(), 40u);
  EXPECT_EQ(tile.front(), 5);
  // A wider raster (as a metafile or EPS tile) thinner than three pixels widens to three: a
  // 4-pixel image with a black first column repeats its dark column every 3 pixels.
  QXCommonNS::QXPtr<QLGraphicImage> four =
      makePng(p.formatter.get(), 4, 1, [](int x, int) { return x == 0 ? 0xFF000000u : 0xFFFFFFFFu; });
  const QXRectT strip(px(5), px(30), px(50), px(34));
  draw(p, four.get(), 20, 30, 0.5, 4, &strip, true, false);
  std::vector<int> dark;
  for (int x = 6; x < 49; ++x)
    if ((p.at(x, 32) & 0xFF) < 160) dark.push_back(x);
  ASSERT_GE(dark.size(), 10u);
  for (size_t i = 1; i < dark.size(); ++i) EXPECT_EQ(dark[i] - dark[i - 1], 3) << dark[i];
  // Tiles left of the position keep its phase: a 2-pixel black-and-white tile from x = 31.
  QXCommonNS::QXPtr<QLGraphicImage> pair =
      makePng(p.formatter.get(), 2, 1, [](int x, int) { return x == 0 ? 0xFF000000u : 0xFFFFFFFFu; });
  const QXRectT band(px(0), px(20), px(60), px(24));
  draw(p, pair.get(), 31, 20, 2, 4, &band, true, false);
  int wrong = 0;
  for (int x = 1; x < 59; ++x) wrong += ((p.at(x, 22) & 0xFF) < 128) != ((x - 31) % 2 == 0 || (31 - x) % 2 == 0);
  EXPECT_EQ(wrong, 0);
}

// On a window's or a bitmap's own pixels, with the anti-aliasing library started, a raster covers
// the pixels from the one its first edge falls in to the one its last edge falls in; strongly
// enlarged, each raster pixel repeats over a run of whole pixels, the longer runs last (as
// pdftoppm draws images). The GDI road keeps GDI's rounding.
TEST(RasterGraphics, EnlargedRastersCoverWholePixelsLongerRunsLast) {
  struct Case {
    double at, size;              // device pixels, along both axes
    std::vector<int> starts;      // where each of the 4 raster pixels starts
    int end;                      // the first pixel after the raster
  };
  const Case cases[] = {
      {13 + 1 / 3.0, 80, {13, 33, 53, 73}, 94},  // 81 pixels: runs 20, 20, 20, 21
      {8, 10, {8, 10, 13, 16}, 19},              // edges on pixel edges: the last edge's pixel counts
      {5.75, 21.75, {5, 10, 16, 22}, 28},        // 23 pixels: runs 5, 6, 6, 6
  };
  // The GDI road (the library not started): the snapped size from the origin, sampled at pixel
  // centres.
  const Case gdi = {13 + 1 / 3.0, 80, {13, 34, 54, 74}, 94};
  struct Run {
    const Case* c;
    bool started, memory, swapped;
  };
  std::vector<Run> runs{{&gdi, false, true, false}, {&gdi, false, false, false}};
  // Also in a world whose axes are the device's swapped (as on a page turned by a quarter).
  for (const Case& c : cases)
    for (bool memory : {false, true})
      for (bool swapped : {false, true}) runs.push_back({&c, true, memory, swapped});
  for (const Run& r : runs) {
    const Case& c = *r.c;
    SCOPED_TRACE(std::to_string(c.at) + (r.started ? "" : " GDI road") + (r.memory ? " memory" : " window") +
                 (r.swapped ? " swapped" : ""));
    QXCommonNS::QXPtr<GdiPlusDllLoader> loader(r.started ? new GdiPlusDllLoader : nullptr);
    Page p(110, 110, r.memory);
    // Red grows with x, blue with y.
    QXCommonNS::QXPtr<QLGraphicImage> grid = makePng(p.formatter.get(), 4, 4, [](int x, int y) {
      return 0xFF000000u | uint32_t(x * 64 + 32) << 16 | uint32_t(y * 64 + 32);
    });
    if (r.swapped) p.dev->transform(0, 1, 1, 0, QXLength(0.0f), QXLength(0.0f));
    draw(p, grid.get(), c.at, c.at, c.size, c.size);
    const int inside = c.starts[1];
    // The colour at a place of the raster's space, in the device's.
    auto at = [&](int x, int y) { return r.swapped ? p.at(y, x) : p.at(x, y); };
    auto alongX = [&](int x, int y) { return at(x, y) >> 16; };
    auto alongY = [&](int x, int y) { return at(x, y) & 0xFF; };
    std::vector<int> columns, rows;
    for (int i = 0; i < 110; ++i) {
      if (i == 0 || alongX(i, inside) != alongX(i - 1, inside)) columns.push_back(i);
      if (i == 0 || alongY(inside, i) != alongY(inside, i - 1)) rows.push_back(i);
    }
    std::vector<int> expected{0};
    expected.insert(expected.end(), c.starts.begin(), c.starts.end());
    expected.push_back(c.end);
    EXPECT_EQ(columns, expected);
    EXPECT_EQ(rows, expected);
  }
}

TEST(RasterGraphics, PiecesAndBandsMeetWithoutSeams) {
  // On a memory context AlphaBlend goes in pieces of 166 rows of a 300-pixel bitmap; they
  // meet on whole pixels wherever they land.
  Page memory(320, 320, true);
  QXCommonNS::QXPtr<QLGraphicImage> square =
      makePng(memory.formatter.get(), 100, 1000, [](int, int) { return 0xFF204080u; });
  draw(memory, square.get(), 5.4, 5.4, 300, 300);
  int wrong = 0;
  for (int y = 7; y < 304; ++y)
    for (int x = 7; x < 304; ++x) wrong += memory.at(x, y) != 0x204080u;
  EXPECT_EQ(wrong, 0);
  // A printer without alpha blending: bands of the picture through the block transfer of the
  // device, and at opacity 0.5 by MERGEPAINT and AND, which leaves destination AND image.
  for (float opacity : {1.0f, 0.5f}) {
    Page printer(60, 60, false, 0, 0xFF00FF);
    printer.dev->m_printing = true;
    QXCommonNS::QXPtr<QLGraphicImage> halves = makePng(printer.formatter.get(), 300, 400, [](int x, int) {
      return x < 150 ? 0xFF00FF00u : 0xFFFFFFFFu;
    });
    printer.dev->setOpacity(opacity, 1.0f);
    draw(printer, halves.get(), 10, 10, 30, 40);
    const uint32_t left = opacity < 1 ? 0x00FF00u & 0xFF00FFu : 0x00FF00u;
    for (int y = 12; y < 48; ++y) {
      ASSERT_EQ(printer.at(15, y), left) << y;
      ASSERT_EQ(printer.at(35, y), opacity < 1 ? 0xFF00FFu : 0xFFFFFFu) << y;
    }
    EXPECT_EQ(printer.at(5, 30), 0xFF00FFu);
    EXPECT_TRUE(printer.formatter->getErrors().empty());
  }
}

TEST(RasterGraphics, GroupCoverageFollowsTheAlpha) {
  // Inside a group the coverage context learns the pixels the image covers by its alpha, not
  // its whole rectangle: the transparent half stays uncovered.
  Page p(100, 60, false, -1, 0x808080);
  QXCommonNS::QXPtr<QLGraphicImage> half =
      makePng(p.formatter.get(), 20, 10, [](int x, int) { return x < 10 ? 0x00000000u : 0xFFFFFFFFu; });
  ASSERT_TRUE(half->hasAlphaChannel());
  auto* g = static_cast<RenderWIN*>(
      p.dev->beginForm(QXRectT(px(0), px(0), px(100), px(60)), QXPDFName(QXPDFNS::QXPDFN_Normal), 0.5f));
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->getMirrorDC(), nullptr);
  g->drawGraphic(half.get(), QXPointT(px(10), px(10)), px(80), px(40), nullptr, false, false, UnicodeString(),
                 QXLength(0.0f), 0, QXName(), QelCommon::QLLang());
  cairo_surface_t* mirror = gdi::contextSurface(g->getMirrorDC());
  cairo_surface_flush(mirror);
  auto covered = [&](int x, int y) {
    const unsigned char* row = cairo_image_surface_get_data(mirror) + y * cairo_image_surface_get_stride(mirror);
    return (reinterpret_cast<const uint32_t*>(row)[x] & 0xFF) > 128;
  };
  EXPECT_FALSE(covered(25, 30));
  EXPECT_TRUE(covered(75, 30));
  EXPECT_FALSE(covered(95, 30));
  EXPECT_TRUE(p.dev->endForm(QXPDFName(), nullptr));
  EXPECT_TRUE(p.formatter->getErrors().empty());
}

uint32_t crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

TEST(RasterGraphics, FailuresAreReportedAndBounded) {
  Page p(40, 40);
  // Headers claiming 100000 x 100000 pixels (the PNG's header checksum mended, so only
  // the size is hostile), as the loader takes them and as a graphic that claims them.
  std::vector<uint8_t> png = readFile(kImages + "png_rgb8.png");
  ASSERT_GT(png.size(), 33u);
  const uint32_t big = 100000;
  for (int i = 0; i < 4; ++i) png[16 + i] = png[20 + i] = static_cast<uint8_t>(big >> (24 - 8 * i));
  const uint32_t crc = crc32(png.data() + 12, 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  std::vector<QXCommonNS::QXPtr<QLGraphicImage>> hostile;
  try {
    hostile.push_back(p.formatter->getSettings()->getGraphicLoader()->loadFromMemory(png, u"huge.png", nullptr));
    EXPECT_EQ(hostile.back()->getPixelWidth(), 100000);
  } catch (const QXCommonNS::QXError&) {
    // refused by the loader: drawn below as a graphic that claims the size
  }
  QXCommonNS::QXPtr<QLGraphicImage> claimed = new QLGraphicImage(png, u"claimed.png", QelGraphic::GRAPHIC_PNG);
  claimed->setPixelSize(100000, 100000);
  hostile.push_back(claimed);
  for (auto& g : hostile) {
    const size_t before = p.formatter->getErrors().size();
    draw(p, g.get(), 0, 0, 30, 30);
    EXPECT_GT(p.formatter->getErrors().size(), before);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    EXPECT_FALSE(g->getPixels(w, h, true, pixels, nullptr));
  }
  EXPECT_EQ(p.changedInRow(10, 0xFFFFFF), 0);
  // A graphic kind without a converter: its conversion error once on a window, nothing drawn again.
  const size_t before = p.formatter->getErrors().size();
  QXCommonNS::QXPtr<QLGraphicImage> svg = new QLGraphicImage({'<', 's', 'v', 'g', '/', '>'}, u"a.svg");
  draw(p, svg.get(), 0, 0, 30, 30);
  draw(p, svg.get(), 0, 0, 30, 30);
  EXPECT_EQ(p.formatter->getErrors().size(), before + 1);
  // Places no page holds, on both contexts, on both roads and in worlds scaled far down and up:
  // nothing drawn where it cannot be, no failure.
  const double nan = std::nan(""), huge = 1e30;
  const double places[][4] = {{nan, 5, 10, 10}, {5, 5, nan, 10}, {huge, 5, 10, 10}, {-huge, 5, 10, 10},
                              {5, 5, huge, 10}, {5, 5, -10, 10},  {1e8, 1e8, 10, 10}, {5, 5, 1e-9, 1e-9}};
  for (bool started : {false, true})
    for (bool memory : {false, true})
      for (float scale : {1.0f, 1e-6f, 1e6f}) {
        QXCommonNS::QXPtr<GdiPlusDllLoader> loader(started ? new GdiPlusDllLoader : nullptr);
        Page q(40, 40, memory);
        QXCommonNS::QXPtr<QLGraphicImage> dot = makePng(q.formatter.get(), 2, 2, [](int, int) { return 0xFF000000u; });
        q.dev->saveDevice(false);
        q.dev->transform(scale, 0, 0, scale, QXLength(0.0f), QXLength(0.0f));
        for (const auto& at : places) draw(q, dot.get(), at[0], at[1], at[2], at[3]);
        q.dev->restoreDevice(false);
        EXPECT_EQ(q.changedInRow(30, 0xFFFFFF), 0) << scale;
      }
}

// A raster that counts how often it is asked whether it is one and for its stream: a draw asks a
// fixed number of times, and every decode (of its pixels, or of its stream by the anti-aliasing
// library) and every conversion once more.
class Counted : public QLGraphicImage {
public:
  explicit Counted(const QLGraphicImage& from) : QLGraphicImage(from.getBytes(), u"counted", from.getType()) {
    setPixelSize(from.getPixelWidth(), from.getPixelHeight());
    setRasterFacts(from.hasAlphaChannel()       ? TRANSPARENCY_ALPHA
                   : from.hasTransparencyMask() ? TRANSPARENCY_MASK
                                                : TRANSPARENCY_NONE,
                   from.getColorDepth());
  }
  bool isRaster() const override {
    ++asked;
    return QLGraphicImage::isRaster();
  }
  std::istream* getLocalStream() override {
    ++asked;
    return QLGraphicImage::getLocalStream();
  }
  mutable int asked = 0;
};

// A bitmap device lets a raster's decoded pixels go after every draw; a page player drawn in
// tiles draws the same image once a tile. What a draw made of the raster serves the page's next
// draws of it at that size, on every road, until the page ends or the graphic's objects are cleared.
TEST(RasterGraphics, ABitmapPageDecodesARasterOnceForItsDraws) {
  struct Case {
    const char* name;
    int caps;
    float opacity;
    bool gdiPlus;
    const char* file;  // under screenview's test data, or a made opaque PNG
  };
  const Case cases[] = {{"alpha blending", 3, 1, false, nullptr},  {"bands", 0, 1, false, nullptr},
                        {"constant alpha", 1, 0.5f, false, nullptr}, {"mask", 0, 1, false, "mask_halves.gif"},
                        {"anti-aliasing", 3, 1, true, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QXCommonNS::QXPtr<GdiPlusDllLoader> loader(c.gdiPlus ? new GdiPlusDllLoader : nullptr);
    Page p(64, 24, true, c.caps);
    p.dev->setupGdiPlus(true, true, c.gdiPlus);
    p.dev->setOpacity(c.opacity, 1.0f);
    QXCommonNS::QXPtr<QLGraphicImage> source =
        c.file ? p.formatter->getSettings()->getGraphicLoader()->loadFromMemory(
                     readFile(std::string(FORMPEN_SOURCE_DIR) + "/screenview/tests/data/" + c.file), u"f", nullptr)
               : makePng(p.formatter.get(), 40, 30, [](int x, int y) { return 0xFF000000u | (x * 6) << 16 | y * 8; });
    QXCommonNS::QXPtr<Counted> g = new Counted(*source);
    auto asks = [&](double x) {
      const int before = g->asked;
      draw(p, g.get(), x, 2, 14, 10);
      return g->asked - before;
    };
    const int first = asks(2);
    EXPECT_LT(asks(20), first);
    // From what the first draw made, the pixels of a draw on a page of its own.
    Page q(64, 24, true, c.caps);
    q.dev->setupGdiPlus(true, true, c.gdiPlus);
    q.dev->setOpacity(c.opacity, 1.0f);
    draw(q, g.get(), 20, 2, 14, 10);
    for (int y = 0; y < 14; ++y)
      for (int x = 18; x < 38; ++x) ASSERT_EQ(p.at(x, y), q.at(x, y)) << x << "," << y;
    p.dev->clearGraphicObjects(g.get());
    EXPECT_EQ(asks(38), first);
    EXPECT_LT(asks(38), first);
    p.dev->endPage(static_cast<const Area*>(nullptr));
    p.dev->startPage(static_cast<const Area*>(nullptr));
    EXPECT_EQ(asks(2), first);
    EXPECT_TRUE(p.formatter->getErrors().empty());
  }
}

TEST(RasterGraphics, EpsThatDoesNotConvertIsDrawnFromItsPreview) {
  // A DOS EPS: the binary header, a little PostScript and a TIFF preview.
  const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 37 23\nshowpage\n";
  const std::vector<uint8_t> tiff = readFile(kImages + "tiff_rgb8_none.tif");
  std::vector<uint8_t> eps(30, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) eps[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  eps[0] = 0xC5, eps[1] = 0xD0, eps[2] = 0xD3, eps[3] = 0xC6;
  put32(4, 30);
  put32(8, static_cast<uint32_t>(ps.size()));
  put32(20, static_cast<uint32_t>(30 + ps.size()));
  put32(24, static_cast<uint32_t>(tiff.size()));
  eps[28] = eps[29] = 0xFF;
  eps.insert(eps.end(), ps.begin(), ps.end());
  eps.insert(eps.end(), tiff.begin(), tiff.end());
  // Ghostscript is missing, so the conversion fails.
  Page p(60, 40);
  p.formatter->getSettings()->getGraphicLoader()->setGhostscript(u"/nonexistent/gs");
  QXCommonNS::QXPtr<QLGraphicImage> withPreview =
      p.formatter->getSettings()->getGraphicLoader()->loadFromMemory(eps, u"preview.eps", nullptr);
  ASSERT_EQ(withPreview->getType(), QelGraphic::GRAPHIC_EPS);
  draw(p, withPreview.get(), 5, 5, 37, 23);
  EXPECT_TRUE(p.formatter->getErrors().empty());
  EXPECT_GT(p.changedInRow(15, 0xFFFFFF), 30);
  // Without a preview its conversion error is reported once on a window, on every call on a printer.
  QXCommonNS::QXPtr<QLGraphicImage> plain =
      new QLGraphicImage(std::vector<uint8_t>(ps.begin(), ps.end()), u"plain.eps", QelGraphic::GRAPHIC_EPS);
  draw(p, plain.get(), 5, 5, 37, 23);
  draw(p, plain.get(), 5, 5, 37, 23);
  EXPECT_EQ(p.formatter->getErrors().size(), 1u);
  Page printer(60, 40);
  printer.formatter->getSettings()->getGraphicLoader()->setGhostscript(u"/nonexistent/gs");
  printer.dev->m_printing = true;
  QXCommonNS::QXPtr<QLGraphicImage> printed =
      new QLGraphicImage(std::vector<uint8_t>(ps.begin(), ps.end()), u"plain.eps", QelGraphic::GRAPHIC_EPS);
  draw(printer, printed.get(), 5, 5, 37, 23);
  draw(printer, printed.get(), 5, 5, 37, 23);
  EXPECT_EQ(printer.formatter->getErrors().size(), 2u);
}

// The image service's test images on a page, 1:1, enlarged and reduced, on the PNG device
// against the PDF device's page through pdftoppm.
TEST(RasterGraphics, FixturePageAgreesWithThePdfDevice) {
  const std::string fixture = std::string(FORMPEN_SOURCE_DIR) + "/screenview/tests/data/raster_images.xml";
  const fs::path dir = fs::path(::testing::TempDir()) / ("raster_graphics_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string stem = (dir / "raster").string(), pdf = stem + ".pdf";
  // The GDI road, then the anti-aliasing library's road with the library started.
  for (bool started : {false, true}) {
    QXCommonNS::QXPtr<GdiPlusDllLoader> loader(started ? new GdiPlusDllLoader : nullptr);
    EXPECT_EQ(screenview_test::renderFixturePdfAndPng(fixture, pdf, stem + ".png"), 0u);
    ASSERT_TRUE(RunCommand("convert " + ShellQuote(stem + ".png") + " " + ShellQuote(stem + ".ppm")).ok());
    ASSERT_TRUE(
        RunCommand("pdftoppm -r 96 -singlefile -aaVector no " + ShellQuote(pdf) + " " + ShellQuote(stem + "_p")).ok());
    const fptest::RgbImage ours = fptest::ReadPnm(stem + ".ppm"), peer = fptest::ReadPnm(stem + "_p.ppm");
    ASSERT_FALSE(ours.rgb.empty());
    const double db = fptest::Psnr(ours, peer);
    std::printf("raster images%s: ours/pdftoppm -aaVector no %5.1f dB\n", started ? " (smoothed road)" : "", db);
    RecordProperty(started ? "psnr_smoothed" : "psnr", std::to_string(db));
    // Photographs 1:1 agree at 35 dB and more; one-pixel patterns, which both stretch over the
    // pixel each covers beyond its size, interpolated by pdftoppm, at 15 to 20 on the GDI road;
    // filtered as pdftoppm filters them on the smoothed one.
    EXPECT_GE(db, started ? 30.0 : 27.0);
  }
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// With the anti-aliasing library started, rasters go its road: smoothed where the GDI road
// converts, pixel for pixel where they are strongly enlarged (under 48 an inch), and with
// the fill opacity; the road off draws what the GDI road draws.
TEST(RasterGraphics, AntiAliasingRoadAgainstTheGdiRoad) {
  QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
  ASSERT_TRUE(loader->isStarted());
  auto drawOn = [](bool road, auto&& graphic, double size, float opacity, bool repeat, int caps = -1) {
    auto p = std::make_unique<Page>(64, 64, true, caps);
    p->dev->setupGdiPlus(true, true, road);
    p->dev->setOpacity(opacity, 1.0f);
    QXCommonNS::QXPtr<QLGraphicImage> g = graphic(p->formatter.get());
    const QXRectT area(px(0), px(0), px(64), px(64));
    draw(*p, g.get(), 4, 4, size, size, repeat ? &area : nullptr, repeat, repeat);
    std::vector<uint32_t> out;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) out.push_back(p->at(x, y));
    return out;
  };
  auto checker = [](int n) {
    return [n](QelEngine::Formatter* f) {
      return makePng(f, n, n, [](int x, int y) { return (x + y) % 2 ? 0xFF000000u : 0xFFFFFFFFu; });
    };
  };
  auto ramp = [](QelEngine::Formatter* f) {
    return makePng(f, 48, 48, [](int x, int y) { return 0xFF000000u | uint32_t(x * 5) << 16 | uint32_t(y * 5); });
  };
  auto greys = [](const std::vector<uint32_t>& v) {
    size_t n = 0;
    for (uint32_t c : v) n += c != 0 && c != 0xFFFFFF;
    return n;
  };
  // Over the image's inside: the two roads meet the edges differently (whole pixels on one).
  auto psnr = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    double e = 0;
    int n = 0;
    for (int y = 6; y < 34; ++y)
      for (int x = 6; x < 34; ++x, ++n)
        for (int k = 0; k < 24; k += 8) {
          const double d = double(a[y * 64 + x] >> k & 0xFF) - double(b[y * 64 + x] >> k & 0xFF);
          e += d * d;
        }
    e /= n * 3.0;
    return e == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / e);
  };
  // Smoothed too, a raster covers whole pixels: 40 black pixels from 10.5 fill columns 10 to 50
  // and leave their neighbours white.
  const std::vector<uint32_t> black = [] {
    auto p = std::make_unique<Page>(64, 64, true);
    p->dev->setupGdiPlus(true, true, true);
    QXCommonNS::QXPtr<QLGraphicImage> g = makePng(p->formatter.get(), 40, 40, [](int, int) { return 0xFF000000u; });
    draw(*p, g.get(), 10.5, 10.5, 40, 40);
    std::vector<uint32_t> row;
    for (int x = 0; x < 64; ++x) row.push_back(p->at(x, 30));
    return row;
  }();
  EXPECT_EQ(black[9], 0xFFFFFFu);
  for (int x = 10; x <= 50; ++x) EXPECT_EQ(black[x], 0u) << x;
  EXPECT_EQ(black[51], 0xFFFFFFu);
  // 4 pixels over 40 (about 10 an inch): strongly enlarged, so the GDI road draws it on both.
  const std::vector<uint32_t> hardGp = drawOn(true, checker(4), 40, 1, false), hardGdi = drawOn(false, checker(4), 40, 1, false);
  EXPECT_EQ(greys(hardGp), 0u);
  EXPECT_EQ(hardGp, hardGdi);
  // 48 pixels over 32 (144 an inch): reduced smoothly; near the GDI road's conversion, though
  // not filtered alike.
  const std::vector<uint32_t> smoothGp = drawOn(true, ramp, 32, 1, false), smoothGdi = drawOn(false, ramp, 32, 1, false);
  EXPECT_GT(psnr(smoothGp, smoothGdi), 35);
  EXPECT_NE(smoothGp, smoothGdi);
  // Half opacity over white.
  const std::vector<uint32_t> half = drawOn(true, ramp, 32, 0.5f, false);
  for (int k = 0; k < 24; k += 8)
    EXPECT_NEAR(double(half[20 * 64 + 20] >> k & 0xFF), ((smoothGp[20 * 64 + 20] >> k & 0xFF) + 255) / 2.0, 2) << k;
  // A transparent raster on a device without per-pixel blending takes this road even when
  // repeated: tiles fill the area with square pixels, the background through the holes.
  auto holes = [](QelEngine::Formatter* f) {
    return makePng(f, 8, 8, [](int x, int y) { return (x / 4 + y / 4) % 2 ? 0xFF000000u : 0x00FFFFFFu; });
  };
  const std::vector<uint32_t> tiled = drawOn(true, holes, 8, 1, true, 1);
  EXPECT_EQ(greys(tiled), 0u);
  EXPECT_EQ(tiled[1 * 64 + 1], 0xFFFFFFu);
  EXPECT_EQ(tiled[1 * 64 + 61], 0u);
  EXPECT_EQ(tiled[61 * 64 + 61], tiled[53 * 64 + 53]);
}

// A raster over 10000 pixels is decoded once for a window at 5000 at most; on a memory
// context nothing is prepared.
TEST(RasterGraphics, VeryLargeRastersArePreparedForAWindow) {
  QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
  Page window(20, 20), memory(20, 20, true);
  QXCommonNS::QXPtr<QLGraphicImage> wide =
      makePng(window.formatter.get(), 10001, 20, [](int x, int) { return x % 2 ? 0xFF000000u : 0xFFFFFFFFu; });
  EXPECT_FALSE(memory.dev->preprocessGraphic(wide.get()));
  ASSERT_TRUE(window.dev->preprocessGraphic(wide.get()));
  auto* image = static_cast<GDIPImage*>(wide->getRenderObject(GDIPImage::kTypeID));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->getWidth(), 5000);
  EXPECT_EQ(image->getHeight(), 10);
  uint32_t w = 0, h = 0;
  image->getImage()->getSize(w, h);
  EXPECT_EQ(w, 5000u);
  EXPECT_EQ(h, 10u);
  EXPECT_FALSE(window.dev->preprocessGraphic(wide.get()));  // already prepared
  window.dev->clearGraphicObjects(wide.get());
  EXPECT_EQ(wide->getRenderObject(GDIPImage::kTypeID), nullptr);
}

// A one-bit stencil of w x h pixels as the page player hands it: palette and transparency,
// index 1 painted in colour where set(x, y); unless stencil, the same PNG as a plain raster.
template <class F>
QXCommonNS::QXPtr<QLGraphicImage> stencilPng(int w, int h, uint32_t colour, F set, bool stencil = true) {
  std::vector<uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return nullptr;
  }
  png_set_write_fn(
      png, &bytes,
      [](png_structp p, png_bytep d, png_size_t n) {
        auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        out->insert(out->end(), d, d + n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, 1, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[2] = {{255, 255, 255},
                          {png_byte(colour >> 16), png_byte(colour >> 8 & 0xFF), png_byte(colour & 0xFF)}};
  png_byte alpha[1] = {0};
  png_set_PLTE(png, info, palette, 2);
  png_set_tRNS(png, info, alpha, 1, nullptr);
  png_write_info(png, info);
  std::vector<png_byte> row(size_t(w + 7) / 8);
  for (int y = 0; y < h; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < w; ++x)
      if (set(x, y)) row[size_t(x) / 8] |= png_byte(0x80 >> (x % 8));
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  QXCommonNS::QXPtr<QLGraphicImage> g = new QLGraphicImage(std::move(bytes), UnicodeString(), QelGraphic::GRAPHIC_PNG);
  g->setPixelSize(w, h);
  g->setStencilMask(stencil);
  return g;
}

// A stencil drawn far larger than the page (enlarged or reduced, the world upright or turned
// upside down) is drawn by a part of it around what the page shows: on a window and on a memory
// context, with and without alpha blending, the page comes out as the geometry gives it, at
// least as near as the same PNG drawn whole as a plain raster. A part that is itself far larger
// than what shows (a page of many pixels) is drawn as it is, not cut again.
TEST(RasterGraphics, StencilsFarLargerThanThePageAreDrawnByThePartShown) {
  // Cells of 7 x 11 stencil pixels, alternating: a part cut a column or a row off shifts edges.
  const auto cells = [](int x, int y) { return ((x / 7) ^ (y / 11)) & 1; };
  QXCommonNS::QXPtr<QLGraphicImage> enlarged = stencilPng(2048, 2048, 0xC02040, cells);
  QXCommonNS::QXPtr<QLGraphicImage> reduced = stencilPng(3000, 3000, 0xC02040, cells);
  QXCommonNS::QXPtr<QLGraphicImage> enlargedPlain = stencilPng(2048, 2048, 0xC02040, cells, false);
  QXCommonNS::QXPtr<QLGraphicImage> reducedPlain = stencilPng(3000, 3000, 0xC02040, cells, false);
  ASSERT_TRUE(enlarged && reduced && enlargedPlain && reducedPlain);
  struct Case {
    const char* what;
    QLGraphicImage *g, *plain;
    double x, y, side;  // where the stencil lies, in device pixels
    bool flipped;       // drawn under a world transform that turns the page upside down
    int kW = 96, kH = 64;
  };
  const Case cases[] = {
      {"enlarged 1.5 times", enlarged.get(), enlargedPlain.get(), -1201.3, -877.6, 3072, false},
      {"reduced to 0.75", reduced.get(), reducedPlain.get(), -1013.2, -640.7, 2250, false},
      {"enlarged, upside down", enlarged.get(), enlargedPlain.get(), -1201.3, -877.6, 3072, true},
      {"enlarged 4 times, large page", enlarged.get(), enlargedPlain.get(), -3001.3, -2877.6, 8192, false, 640, 600},
  };
  for (const Case& c : cases)
    for (bool memory : {false, true})
      for (int caps : {3, 0}) {
        SCOPED_TRACE(std::string(c.what) + (memory ? ", memory" : ", window") + ", caps " + std::to_string(caps));
        const int kW = c.kW, kH = c.kH;
        Page part(kW, kH, memory, caps), whole(kW, kH, memory, caps);
        for (Page* p : {&part, &whole})
          if (c.flipped) p->dev->transform(1, 0, 0, -1, QXLength(0.0f), px(kH));
        QXPointT at;
        QXLength w, h;
        QXCommonNS::QXPtr<QLGraphicImage> shown =
            part.dev->shownStencilPart(c.g, QXPointT(px(c.x), px(c.y)), px(c.side), px(c.side), at, w, h);
        ASSERT_TRUE(shown);
        // Far less than the stencil.
        EXPECT_LT(int64_t(shown->getPixelWidth()) * shown->getPixelHeight(),
                  int64_t(c.g->getPixelWidth()) * c.g->getPixelHeight() / 4);
        draw(part, c.g, c.x, c.y, c.side, c.side);
        EXPECT_FALSE(
            whole.dev->shownStencilPart(c.plain, QXPointT(px(c.x), px(c.y)), px(c.side), px(c.side), at, w, h));
        draw(whole, c.plain, c.x, c.y, c.side, c.side);
        // Against the page as the geometry gives it: each device pixel the share of it the set
        // cells cover, over white.
        const double scale = c.side / c.g->getPixelWidth();
        auto share = [](double a, double b, int cell) {  // of [a, b] in stencil pixels, odd cells
          double on = 0;
          for (double u = a; u < b;) {
            const double next = std::min(b, (std::floor(u / cell) + 1) * cell);
            if (int64_t(std::floor(u / cell)) & 1) on += next - u;
            u = next;
          }
          return on / (b - a);
        };
        double errPart = 0, errWhole = 0;
        int painted = 0;
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            const double fx = share((x - c.x) / scale, (x + 1 - c.x) / scale, 7);
            const double top = c.flipped ? kH - y - 1 : y;
            const double fy = share((top - c.y) / scale, (top + 1 - c.y) / scale, 11);
            const double cover = fx * (1 - fy) + (1 - fx) * fy;
            const double expected[3] = {255 - cover * (255 - 0x40), 255 - cover * (255 - 0x20),
                                        255 - cover * (255 - 0xC0)};
            const uint32_t a = part.at(x, y), b = whole.at(x, y);
            painted += (a & 0xFF) < 128;
            for (int k = 0; k < 3; ++k) {
              errPart += std::pow((a >> (8 * k) & 0xFF) - expected[k], 2);
              errWhole += std::pow((b >> (8 * k) & 0xFF) - expected[k], 2);
            }
          }
        auto psnr = [&](double sum) { return 10 * std::log10(255.0 * 255.0 / std::max(1e-9, sum / (kW * kH * 3))); };
        EXPECT_GT(painted, kW * kH / 4);
        EXPECT_LT(painted, kW * kH * 3 / 4);
        // Cells a stencil pixel off come out near 10 dB; each road's own rounding costs less.
        EXPECT_GE(psnr(errPart), 15.0);
        EXPECT_GE(psnr(errPart), psnr(errWhole) - 1);
      }
}

}  // namespace raster_graphics_test
