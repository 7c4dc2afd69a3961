// Players on the GDI device: blending players in bands or over a coverage mask,
// the printer's stencil mode, patterns dropped after playing; enhanced metafiles
// played record by record with their repairs; the metafile fixtures on the PNG
// device against the outside converters.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "drawout/graphic_renderer.h"
#include "drawout/pdf_renderer.h"
#include "drawout/render_page.h"
#include "drawout_test/fixture_loader.h"
#include "fptest/run_command.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_picture.h"
#include "layengine/formatter.h"
#include "pdfcore/qxpdfname.h"
#include "screenview/rasterizer.h"
#include "screenview/render_win.h"
#include "white_page.h"

namespace metafile_playback_test {

using namespace QelGdiCtl;
namespace fs = std::filesystem;

// A device that prints, as far as the playing asks, and tells its stencil mode.
class PrintingDevice : public RenderWIN {
public:
  using RenderWIN::RenderWIN;
  bool isPrinting() const override { return true; }
  bool stencil() const { return m_stencilMode; }
};

using Page = screenview_test::WhitePage;
const Page::MakeDevice kPrinting = [](Formatter* f, HDC dc) -> RenderWIN* {
  return new PrintingDevice(f, dc, 1, QXColor::getTransparent());
};

QXLength px(double v) { return QXLength(static_cast<float>(v * 72.0 / 96.0)); }

// A page player that fills what it is given in red and says what it saw.
class ProbePlayer : public QelRender::GraphicRenderer {
public:
  ProbePlayer(QLGraphicImage* g, Formatter* f)
      : GraphicRenderer(g, f, UnicodeString(), QXLength(0.0f), 0, QXName()) {}
  unsigned int getTypeID() const override { return QelRender_PDF::PdfRenderer::getStaticTypeID(); }
  bool hasBlending() override { return blending; }
  bool isCompressedPDF() override { return compressed; }
  void render(QelRender::RenderDevice* target, const QelRender::QXSizeT& size, QelCommon::QLLang) override {
    auto* dev = static_cast<RenderWIN*>(target);
    targets.push_back(dev);
    mirrors.push_back(dev->getMirrorDC());
    if (auto* printer = dynamic_cast<PrintingDevice*>(dev)) stencils.push_back(printer->stencil());
    const QXColor colour = colours.empty() ? QXColor(255, 0, 0) : colours[(targets.size() - 1) % colours.size()];
    if (!screenGroup) dev->drawFillRect(QXRectT(QXLength(0.0f), QXLength(0.0f), size.width + overhang, size.height), colour);
    if (fillSquare) {
      // Seen by the coverage mask at its place.
      dev->drawFillRect(QXRectT(px(10), px(10), px(30), px(30)), QXColor(0, 0, 255));
      HDC mirror = dev->getMirrorDC();
      cairo_surface_t* s = mirror ? gdi::contextSurface(mirror) : nullptr;
      if (s) {
        cairo_surface_flush(s);
        auto pixel = [s](int x, int y) {
          return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                   y * cairo_image_surface_get_stride(s))[x] & 0xFFFFFF;
        };
        coveredInside = pixel(20, 20) == 0xFFFFFF;
        coveredOutside = pixel(cairo_image_surface_get_width(s) - 2, cairo_image_surface_get_height(s) - 2) == 0xFFFFFF;
      }
    }
    if (screenGroup) {
      // Red on the left half, then a Screen group of blue over the whole.
      dev->drawFillRect(QXRectT(QXLength(0.0f), QXLength(0.0f), size.width * 0.5f, size.height), QXColor(255, 0, 0));
      const QXRectT all(QXLength(0.0f), QXLength(0.0f), size.width, size.height);
      if (QelRender::RenderDevice* form = dev->beginForm(all, QXPDFName(QXPDFNS::QXPDFN_Screen), 1.0f)) {
        form->drawFillRect(all, QXColor(0, 0, 255));
        dev->endForm(QXPDFName(), nullptr);
      }
    }
    if (pattern) {
      const QXRectT cell(QXLength(0.0f), QXLength(0.0f), px(4), px(4));
      if (dev->beginPattern(UnicodeString(u"cell"), cell, cell, px(4), px(4), QelRender::QXTransMatrix())) {
        dev->endPattern();
        registered = dev->isPatternRegistered(UnicodeString(u"cell"));
      }
    }
  }
  bool blending = true, compressed = false, pattern = false, fillSquare = false, screenGroup = false;
  std::vector<QXColor> colours;  // one a playing in turn (none: red)
  QXLength overhang{0.0f};       // painted beyond the size on the right
  std::vector<RenderWIN*> targets;
  std::vector<HDC> mirrors;
  std::vector<bool> stencils;
  bool registered = false, coveredInside = false, coveredOutside = true;
};

// A page graphic with the probe cached as its player.
struct Probe {
  QXCommonNS::QXPtr<QLGraphicImage> graphic =
      new QLGraphicImage(std::vector<uint8_t>(16, 0), u"probe.pdf", QelGraphic::GRAPHIC_PDF);
  ProbePlayer* player;
  explicit Probe(Formatter* f) : player(new ProbePlayer(graphic.get(), f)) { graphic->setRenderObject(player); }
  void draw(Page& p, double x, double y, double w, double h, const QXRectT* clip = nullptr, bool repeat = false) {
    p.dev->drawGraphic(graphic.get(), QXPointT(px(x), px(y)), px(w), px(h), clip, repeat, false, UnicodeString(),
                       QXLength(0.0f), 0, QXName(), QelCommon::QLLang());
  }
};

TEST(PlayersOnGdi, BlendingPagesInBandsOrDirectly) {
  // A probe bitmap of four times the frame's device height at the screen's depth must be
  // made; each refusal (beyond 32767 pixels) halves it and doubles the bands. Every band is a
  // form of its own that receives the whole playing; together they paint the frame.
  struct Case {
    int width, height;
    size_t renders;
  };
  for (const Case& c : {Case{200, 3000, 1}, Case{200, 9000, 2}, Case{200, 20000, 4}}) {
    SCOPED_TRACE(c.height);
    Page p(220, c.height + 20);
    Probe probe(p.formatter.get());
    probe.draw(p, 0, 0, c.width, c.height);
    ASSERT_EQ(probe.player->targets.size(), c.renders);
    for (RenderWIN* t : probe.player->targets) EXPECT_NE(t, p.dev.get());
    for (int y : {1, c.height / 3, c.height / 2, c.height - 2}) EXPECT_EQ(p.at(100, y), 0xFF0000u) << y;
    EXPECT_EQ(p.at(210, 10), 0xFFFFFFu);
    EXPECT_EQ(p.at(100, c.height + 10), 0xFFFFFFu);
  }
  {
    // A frame no probe can hold (wider than any bitmap): drawn directly, without forms.
    Page p(220, 120);
    Probe probe(p.formatter.get());
    probe.draw(p, 0, 0, 40000, 100);
    ASSERT_EQ(probe.player->targets.size(), 1u);
    EXPECT_EQ(probe.player->targets[0], p.dev.get());
    EXPECT_EQ(p.at(100, 50), 0xFF0000u);
  }
  {
    // A first band whose form is refused (above 2^24 pixels) is tried again at half the height.
    Page p(4100, 4100);
    Probe probe(p.formatter.get());
    probe.draw(p, 0, 0, 4100, 4100);
    ASSERT_EQ(probe.player->targets.size(), 2u);
    EXPECT_NE(probe.player->targets[0], p.dev.get());
    for (int y : {5, 2000, 2100, 4090}) EXPECT_EQ(p.at(2000, y), 0xFF0000u) << y;
  }
}

TEST(PlayersOnGdi, RepeatedTilesAreClippedOnePixelWider) {
  // Tiles at 200, 100 and 0 (in that order), each painting 20 pixels beyond its right edge:
  // a tile's clip reaches one device pixel into its right neighbour, never two.
  Page p(300, 60);
  Probe probe(p.formatter.get());
  probe.player->blending = false;
  probe.player->colours = {QXColor(255, 0, 0), QXColor(0, 255, 0), QXColor(0, 0, 255)};
  probe.player->overhang = px(20);
  const QXRectT clip(px(0), px(0), px(300), px(50));
  probe.draw(p, 200, 0, 100, 50, &clip, true);
  ASSERT_EQ(probe.player->targets.size(), 3u);
  // The tiles' colours along a row, by the strongest channel (the clip's edge is smoothed).
  auto tile = [&](int x) {
    const uint32_t c = p.at(x, 25);
    const int r = int(c >> 16), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
    return r > 128 ? 'r' : g > 128 ? 'g' : b > 128 ? 'b' : '?';
  };
  std::string row;
  for (int x = 0; x < 300; ++x) row += tile(x);
  const size_t green = row.find('g'), red = row.find('r');
  ASSERT_EQ(row.find_first_not_of("bgr"), std::string::npos) << row;
  EXPECT_EQ(row.find_first_not_of('b'), green);
  EXPECT_EQ(row.find_first_not_of('g', green), red);
  EXPECT_EQ(row.find_first_not_of('r', red), std::string::npos);
  // The tile at 0 reaches the pixel at 100, the tile at 100 the one at 200.
  EXPECT_EQ(green, 101u) << row;
  EXPECT_EQ(red, 201u) << row;
  EXPECT_EQ(p.at(150, 55), 0xFFFFFFu);  // not below the clip
}

TEST(PlayersOnGdi, WindowsLendACoverageMaskAndPrintersTheStencilMode) {
  {
    // On a window a blending player draws on the device itself over a coverage mask that
    // holds what it painted, gone after the tile.
    Page p(200, 200, nullptr, true);
    Probe probe(p.formatter.get());
    probe.player->fillSquare = true;
    probe.draw(p, 20, 20, 100, 80);
    ASSERT_EQ(probe.player->targets.size(), 1u);
    EXPECT_EQ(probe.player->targets[0], p.dev.get());
    EXPECT_NE(probe.player->mirrors[0], nullptr);
    EXPECT_TRUE(probe.player->coveredInside);
    EXPECT_TRUE(probe.player->coveredOutside);  // the whole frame was filled first
    EXPECT_EQ(p.dev->getMirrorDC(), nullptr);
    EXPECT_EQ(p.at(40, 40), 0x0000FFu);
    EXPECT_EQ(p.at(60, 60), 0xFF0000u);
    // A Screen group acts as Normal where the page's player has not painted: blue over the
    // untouched white, magenta over the red it painted.
    Page q(200, 120, nullptr, true);
    Probe screen(q.formatter.get());
    screen.player->screenGroup = true;
    screen.draw(q, 20, 20, 100, 80);
    EXPECT_EQ(q.at(40, 60), 0xFF00FFu);
    EXPECT_EQ(q.at(100, 60), 0x0000FFu);
    EXPECT_EQ(q.at(150, 60), 0xFFFFFFu);
    // Without blending no mask.
    probe.player->blending = false;
    probe.draw(p, 20, 20, 100, 80);
    EXPECT_EQ(probe.player->mirrors.back(), nullptr);
  }
  {
    // A page of compressed PDF printed: its stencil masks print without their colour pass
    // while it plays, and only then.
    Page p(200, 200, nullptr, false, kPrinting);
    auto* printer = static_cast<PrintingDevice*>(p.dev.get());
    Probe probe(p.formatter.get());
    probe.player->blending = false;
    probe.player->compressed = true;
    probe.draw(p, 20, 20, 100, 80);
    probe.player->compressed = false;
    probe.draw(p, 20, 20, 100, 80);
    EXPECT_EQ(probe.player->stencils, (std::vector<bool>{true, false}));
    EXPECT_FALSE(printer->stencil());
    EXPECT_EQ(probe.player->targets[0], p.dev.get());
  }
  {
    // Patterns a player registers are gone after it has played.
    Page p(100, 100);
    Probe probe(p.formatter.get());
    probe.player->blending = false;
    probe.player->pattern = true;
    probe.draw(p, 0, 0, 50, 50);
    EXPECT_TRUE(probe.player->registered);
    EXPECT_FALSE(p.dev->isPatternRegistered(UnicodeString(u"cell")));
  }
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The GDI fuzz corpus's metafile of transfers (masked, plain and stretched), with its header;
// null when it cannot be read.
HENHMETAFILE transfersMetafile(ENHMETAHEADER& h) {
  const std::vector<uint8_t> bytes =
      readFile(std::string(FORMPEN_SOURCE_DIR) + "/platform/gdi/fuzz/corpus/metafile/transfers.emf");
  HENHMETAFILE emf = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
  h = ENHMETAHEADER{};
  if (emf) GetEnhMetaFileHeader(emf, sizeof h, &h);
  return emf;
}

// A white surface and its context, for the metafile calls alone.
struct Surface {
  cairo_surface_t* s;
  HDC dc;
  int window = 0;
  Surface(int w, int h, uint32_t colour = 0xFFFFFF, bool onWindow = false)
      : s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)),
        dc(onWindow ? gdi::createContextForWindow(s, &window, 96) : gdi::createContextForSurface(s, 96)) {
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  ~Surface() {
    DeleteDC(dc);
    cairo_surface_destroy(s);
  }
  uint32_t at(int x, int y) {
    cairo_surface_flush(s);
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] &
           0xFFFFFF;
  }
  int rowsInked(int x) {
    int n = 0;
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y) n += at(x, y) != 0xFFFFFF;
    return n;
  }
};

TEST(MetafilePictures, RecordsAreRepairedAsTheyPlay) {
  {
    // A line one unit high in a metafile of 960 dpi, played at 96 dpi: a tenth of a pixel,
    // lost by plain playing, kept a device pixel high here.
    const RECT frame{0, 0, 2540, 2540};
    HDC meta = gdi::createMetafileContext(nullptr, &frame, nullptr, SIZE{9600, 9600}, SIZE{254, 254});
    ASSERT_NE(meta, nullptr);
    SelectObject(meta, GetStockObject(BLACK_BRUSH));
    PatBlt(meta, 0, 480, 960, 1, PATCOPY);  // 960 reference pixels an inch
    HENHMETAFILE emf = CloseEnhMetaFile(meta);
    ASSERT_NE(emf, nullptr);
    Surface plain(96, 96), repaired(96, 96);
    const RECT dest{0, 0, 96, 96};
    PlayEnhMetaFile(plain.dc, emf, &dest);
    EXPECT_EQ(plain.rowsInked(40), 0);
    ASSERT_TRUE(RenderWIN::playEnhMetaFileInRect(repaired.dc, emf, 0, 0, 96, 96, 0, 0, 2540, 2540));
    EXPECT_EQ(repaired.rowsInked(40), 1);
    EXPECT_EQ(repaired.at(40, 48), 0u);
    DeleteEnhMetaFile(emf);
  }
  {
    // A one-pixel checker shrunk 2:1 is stretched in halftone: grey, not black or white.
    std::vector<uint8_t> bits(16 * 16 * 4);
    for (int i = 0; i < 16 * 16; ++i)
      for (int k = 0; k < 3; ++k) bits[size_t(i) * 4 + k] = ((i % 16) + (i / 16)) % 2 ? 255 : 0;
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const RECT frame{0, 0, 212, 212};  // 8 pixels at 96 dpi
    HDC meta = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    ASSERT_NE(meta, nullptr);
    StretchDIBits(meta, 0, 0, 8, 8, 0, 0, 16, 16, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    HENHMETAFILE emf = CloseEnhMetaFile(meta);
    ASSERT_NE(emf, nullptr);
    Surface plain(8, 8), repaired(8, 8);
    const RECT dest{0, 0, 8, 8};
    PlayEnhMetaFile(plain.dc, emf, &dest);
    const uint32_t pure = plain.at(3, 3);
    EXPECT_TRUE(pure == 0 || pure == 0xFFFFFF) << std::hex << pure;
    ASSERT_TRUE(RenderWIN::playEnhMetaFileInRect(repaired.dc, emf, 0, 0, 8, 8, 0, 0, 212, 212));
    EXPECT_NEAR(int(repaired.at(3, 3) & 0xFF), 128, 40);
    DeleteEnhMetaFile(emf);
  }
  {
    // A masked transfer (the player's seed: copy where the mask is set, keep elsewhere) on a
    // context of no window is printed opaque, white where the mask is clear; a window keeps
    // what was there.
    ENHMETAHEADER h;
    HENHMETAFILE emf = transfersMetafile(h);
    ASSERT_NE(emf, nullptr);
    const int fw = h.rclFrame.right - h.rclFrame.left, fh = h.rclFrame.bottom - h.rclFrame.top;
    Surface memory(40, 40, 0x00FF00), window(40, 40, 0x00FF00, true);
    ASSERT_TRUE(RenderWIN::playEnhMetaFileInRect(memory.dc, emf, 0, 0, 40, 40, 0, 0, fw, fh));
    ASSERT_TRUE(RenderWIN::playEnhMetaFileInRect(window.dc, emf, 0, 0, 40, 40, 0, 0, fw, fh));
    // Row 10 of the mask reads 0101: clear at x 2, set at x 3.
    // (The bitmap's metafile takes its frame from rounded millimetres: edges may blend a little.)
    auto near = [](uint32_t a, uint32_t b) {
      for (int k = 0; k < 24; k += 8)
        if (std::abs(int((a >> k) & 0xFF) - int((b >> k) & 0xFF)) > 8) return false;
      return true;
    };
    EXPECT_TRUE(near(memory.at(2, 10), 0xFFFFFF)) << std::hex << memory.at(2, 10);
    EXPECT_EQ(window.at(2, 10), 0x00FF00u);
    EXPECT_TRUE(near(memory.at(3, 10), window.at(3, 10))) << std::hex << memory.at(3, 10) << " " << window.at(3, 10);
    EXPECT_NE(window.at(3, 10), 0x00FF00u);
    // Around the transfer both are untouched.
    EXPECT_EQ(memory.at(1, 10), 0x00FF00u);
    EXPECT_EQ(memory.at(7, 10), 0x00FF00u);

    // The source part of the frame over a rectangle, nothing outside it: the right half of
    // the frame over 20 x 40 pixels at (10, 0).
    Surface half(40, 40, 0x00FF00);
    ASSERT_TRUE(RenderWIN::playEnhMetaFileInRect(half.dc, emf, 10, 0, 20, 40, fw / 2, 0, fw / 2, fh));
    for (int y = 0; y < 40; ++y) {
      EXPECT_EQ(half.at(9, y), 0x00FF00u) << y;
      EXPECT_EQ(half.at(30, y), 0x00FF00u) << y;
    }
    // The source's x 20 (the XOR transfer at 20..24, 2..5) lands at 10.
    EXPECT_EQ(half.at(11, 3), window.at(21, 3));
    EXPECT_FALSE(RenderWIN::playEnhMetaFileInRect(half.dc, emf, 0, 0, 40, 40, 0, 0, 0, fh));
    DeleteEnhMetaFile(emf);
  }
}

// A device that lets the tests hand it metafile pictures (the graphic library makes none here).
class PictureDevice : public RenderWIN {
public:
  using RenderWIN::RenderWIN;
  using RenderWIN::drawMetafilePicture;
};

TEST(MetafilePictures, PicturesOfMetafilesPlayPerTile) {
  ENHMETAHEADER h;
  HENHMETAFILE emf = transfersMetafile(h);
  ASSERT_NE(emf, nullptr);
  IPicture* picture = nullptr;
  ASSERT_EQ(CreateEnhMetaFilePicture(emf, &picture), S_OK);  // the picture owns the metafile now
  short type = 0;
  long w = 0, hh = 0;
  picture->get_Type(&type), picture->get_Width(&w), picture->get_Height(&hh);
  EXPECT_EQ(type, PICTYPE_ENHMETAFILE);
  EXPECT_EQ(w, h.rclFrame.right - h.rclFrame.left);
  EXPECT_EQ(hh, h.rclFrame.bottom - h.rclFrame.top);
  IPicture* none = nullptr;
  EXPECT_EQ(CreateEnhMetaFilePicture(nullptr, &none), E_POINTER);

  // Three tiles of 40 pixels from (10, 10) over an area 120 pixels wide: each as the metafile
  // played record by record into its own rectangle, nothing beside or below them.
  Page tiled(160, 80, nullptr, false, [](Formatter* f, HDC dc) -> RenderWIN* {
    return new PictureDevice(f, dc, 1, QXColor::getTransparent());
  });
  Page single(160, 80);
  auto* dev = static_cast<PictureDevice*>(tiled.dev.get());
  const POINT origin = dev->getLP(px(10), px(10));
  const RECT area = dev->getLP(QXRectT(px(10), px(10), px(129), px(50)));  // (no clip here: the area ends inside the third tile)
  const int dst = dev->getLogLength(px(40));
  dev->drawMetafilePicture(picture, type, origin, area, dst, dst, w, hh, true, false);
  OLE_HANDLE handle = 0;
  picture->get_Handle(&handle);
  for (int k = 0; k < 3; ++k) {
    const POINT at = single.dev->getLP(px(10 + 40 * k), px(10));
    ASSERT_TRUE(RenderWIN::playEnhMetaFileInRect(single.dev->getDC(), reinterpret_cast<HENHMETAFILE>(handle), at.x, at.y,
                                                 dst, dst, 0, 0, int(w), int(hh)));
  }
  int differing = 0, inked = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 160; ++x) {
      differing += tiled.at(x, y) != single.at(x, y);
      inked += tiled.at(x, y) != 0xFFFFFF;
      if (x < 9 || x > 131 || y < 9 || y > 51) {
        EXPECT_EQ(tiled.at(x, y), 0xFFFFFFu) << x << "," << y;
      }
    }
  EXPECT_GT(inked, 1500);
  EXPECT_LE(differing, 40);  // tile edges a pixel apart at most

  // The picture renders its source part (y upwards) over a rectangle: the whole upright as
  // the metafile over it, the right half over half the width as the right half of that.
  Surface whole(40, 40), viaPicture(40, 40), half(20, 40);
  const RECT dest{0, 0, 40, 40};
  PlayEnhMetaFile(whole.dc, reinterpret_cast<HENHMETAFILE>(handle), &dest);
  EXPECT_EQ(picture->Render(viaPicture.dc, 0, 0, 40, 40, 0, hh, w, -hh, nullptr), S_OK);
  EXPECT_EQ(picture->Render(half.dc, 0, 0, 20, 40, w / 2, hh, w / 2, -hh, nullptr), S_OK);
  int apart = 0, halfApart = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      apart += whole.at(x, y) != viaPicture.at(x, y);
      if (x >= 20) halfApart += whole.at(x, y) != half.at(x - 20, y);
    }
  EXPECT_EQ(apart, 0);
  EXPECT_LE(halfApart, 8);
  picture->Release();
}

// PSNR of two images of one size (compare's figure).
double psnr(const std::string& a, const std::string& b) {
  return fptest::ComparePsnr(a, b, nullptr, 99);
}

TEST(MetafilePictures, FixturesOnThePngDeviceAgreeWithOutsideRenderings) {
  // The metafile fixtures of the renderer's tests placed on a page at their own size and
  // rendered at 96 dpi, against emf2svg-conv or wmf2svg drawn through rsvg-convert and against
  // LibreOffice's rendering committed beside them, all blurred by one pixel: at least 25 dB
  // against one of them. (The converters lose texts, curves, pies and the WMF's placement.)
  for (const char* tool : {"emf2svg-conv", "wmf2svg", "rsvg-convert", "compare", "convert", "identify", "iconv"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  struct Fixture {
    const char* file;
    bool wmf;
    double widthMm, heightMm;
    double least;  // dB
  };
  // libEMF's drawing has 1-pixel dashed curves, which LibreOffice draws as grey hairlines a
  // pixel up and left and the converter drops (measured 23.6 and 22.0 dB).
  const Fixture kFixtures[] = {
      {"libemf_drawing.emf", false, 40, 30, 22.0},
      {"lo_drawing.emf", false, 60, 40, 25.0},
      {"lo_drawing.wmf", true, 60, 40, 25.0},
      {"wmf_arcs.wmf", true, 200 * 25.4 / 72, 100 * 25.4 / 72, 25.0},
  };
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/metafile/";
  const fs::path dir = fs::path(::testing::TempDir()) / ("metafile_playback_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  bool keep = false;
  for (const Fixture& fx : kFixtures) {
    SCOPED_TRACE(fx.file);
    const double wPt = fx.widthMm * 72 / 25.4, hPt = fx.heightMm * 72 / 25.4;
    const std::string stem = (dir / fx.file).string();
    {
      std::ofstream xml(stem + ".xml");
      xml << "<document><page-viewport id=\"p\" rect=\"0 0 " << wPt << " " << hPt << "\"><graphic id=\"g\" rect=\"0 0 "
          << wPt << " " << hPt << "\" image=\"" << data << fx.file << "\"/></page-viewport></document>\n";
    }
    {
      QXCommonNS::QXPtr<QelEngine::Formatter> f = drawout_test::loadFixtureFile(stem + ".xml");
      ASSERT_TRUE(f->getErrors().empty());
      RenderPNG device(f.get());
      device.setRenderDPI(96);
      device.setOutputFile(UnicodeString::fromUTF8(stem + ".ours.png"), UnicodeString(), false);
      QelRender::renderPage(&device, f->getPage(1));
      device.finish();
      EXPECT_TRUE(f->getErrors().empty());
    }
    const std::string size = fptest::RunCommand("identify -format '%wx%h' '" + stem + ".ours.png'").text;
    ASSERT_NE(size.find('x'), std::string::npos) << size;
    const std::string svg = stem + ".svg";
    // wmf2svg writes the text's bytes as they are: read as Latin-1, the SVG parses.
    const std::string convert = fx.wmf ? "wmf2svg -o '" + svg + ".raw' '" + data + fx.file + "' && iconv -f ISO-8859-1 -t UTF-8 '" +
                                             svg + ".raw' > '" + svg + "'"
                                       : "emf2svg-conv -i '" + data + fx.file + "' -o '" + svg + "'";
    ASSERT_TRUE(fptest::RunCommand(convert + " 2>/dev/null").ok());
    ASSERT_TRUE(fptest::RunCommand("rsvg-convert -b white -w " + size.substr(0, size.find('x')) + " '" + svg +
                                   "' -o '" + stem + ".conv.png'").ok());
    const std::vector<std::string> images = {stem + ".ours.png", stem + ".conv.png", data + fx.file + ".lo.png"};
    for (size_t i = 0; i < images.size(); ++i)
      ASSERT_TRUE(fptest::RunCommand("convert '" + images[i] + "' -background white -alpha remove -gravity northwest "
                                     "-extent " + size + " -blur 0x1 '" + stem + "." + std::to_string(i) + "_b.png'").ok());
    const double converter = psnr(stem + ".0_b.png", stem + ".1_b.png");
    const double office = psnr(stem + ".0_b.png", stem + ".2_b.png");
    std::printf("%-20s ours/converter %5.1f dB, ours/LibreOffice %5.1f dB\n", fx.file, converter, office);
    EXPECT_GE(std::max(converter, office), fx.least) << " in " << dir;
    keep |= std::max(converter, office) < fx.least;
  }
  if (!keep && !getenv("SCREENVIEW_KEEP")) fs::remove_all(dir);
}

TEST(PlayersOnGdi, PagePatternsArePhasedToTheFrame) {
  // The patterns fixture (a 20-point cell of a red and a blue square, and an uncoloured one)
  // played by the page player on the PNG device at 72 dpi, once at the page's corner and
  // once 7 and 5 points in: the second rendering is the first moved by the frame's offset.
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/patterns.pdf";
  const fs::path dir = fs::path(::testing::TempDir()) / ("pattern_phase_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto render = [&](int dx, int dy) {
    const std::string stem = (dir / ("at_" + std::to_string(dx))).string();
    {
      std::ofstream xml(stem + ".xml");
      xml << "<document><page-viewport id=\"p\" rect=\"0 0 220 220\"><graphic id=\"g\" rect=\"" << dx << " " << dy
          << " 200 200\" image=\"" << data << "\"/></page-viewport></document>\n";
    }
    QXCommonNS::QXPtr<QelEngine::Formatter> f = drawout_test::loadFixtureFile(stem + ".xml");
    EXPECT_TRUE(f->getErrors().empty());
    {
      RenderPNG device(f.get());
      device.setRenderDPI(72);
      device.setOutputFile(UnicodeString::fromUTF8(stem + ".png"), UnicodeString(), false);
      QelRender::renderPage(&device, f->getPage(1));
      device.finish();
    }
    return cairo_image_surface_create_from_png((stem + ".png").c_str());
  };
  cairo_surface_t* base = render(0, 0);
  cairo_surface_t* moved = render(7, 5);
  ASSERT_EQ(cairo_surface_status(base), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_surface_status(moved), CAIRO_STATUS_SUCCESS);
  ASSERT_GE(cairo_image_surface_get_width(moved), 207);
  ASSERT_GE(cairo_image_surface_get_height(moved), 205);
  auto pixel = [](cairo_surface_t* s, int x, int y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] &
           0xFFFFFF;
  };
  cairo_surface_flush(base);
  cairo_surface_flush(moved);
  // The tiling patterns fill the lower half of the page (PDF y 10 to 90).
  int differ = 0, red = 0;
  for (int y = 102; y < 198; ++y)
    for (int x = 2; x < 198; ++x) {
      const uint32_t a = pixel(base, x, y), b = pixel(moved, x + 7, y + 5);
      red += a == 0xFF0000;
      int d = 0;
      for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
      differ += d > 64;
    }
  cairo_surface_destroy(base);
  cairo_surface_destroy(moved);
  EXPECT_GT(red, 1000);  // the coloured cells were drawn
  EXPECT_LT(differ, 200) << " in " << dir;
  if (!HasFailure() && !getenv("SCREENVIEW_KEEP")) fs::remove_all(dir);
}

}  // namespace metafile_playback_test
