#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "drawout/render_error.h"
#include "drawout/render_page.h"
#include "drawout/render_pdf.h"
#include "drawout_test/fixture_loader.h"
#include "fptest/run_command.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_font.h"
#include "pdfcore/qxpdfname.h"
#include "screenview/gdiplus.h"
#include "screenview/render_win.h"
#include "white_page.h"

namespace render_win_test {

using namespace QelGdiCtl;
namespace fs = std::filesystem;

// A device over a memory context drawing on an image surface of w x h pixels at 96 dpi.
struct Canvas {
  cairo_surface_t* surface;
  HDC dc;
  // With window, the context is a window's.
  Canvas(int w, int h, bool window = false) : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    dc = window ? gdi::createContextForWindow(surface, this, 96) : gdi::createContextForSurface(surface, 96);
  }
  ~Canvas() {
    DeleteDC(dc);
    cairo_surface_destroy(surface);
  }
};

QXLength mm(double v) { return QXLength(static_cast<float>(v * 72.0 / 25.4)); }

XFORM worldOf(HDC dc) {
  XFORM x{};
  GetWorldTransform(dc, &x);
  return x;
}

TEST(RenderWinCore, ScalingRotationAndState) {
  Canvas c(100, 100);
  // Scalings 0, -1 and 1 keep the factor of one inch per 2540 units.
  for (float s : {0.0f, -1.0f, 1.0f}) {
    SCOPED_TRACE(s);
    RenderWIN dev(nullptr, c.dc, s, QXColor::getTransparent());
    dev.setBoundingBox(RECT{0, 0, 96, 96});
    dev.startPage(static_cast<const Area*>(nullptr));
    SIZE ext{};
    GetWindowExtEx(c.dc, &ext);
    EXPECT_EQ(ext.cx, 2540);
    EXPECT_NEAR(dev.getPixelSize(), 26.458f, 0.001f);
    dev.endPage(static_cast<const Area*>(nullptr));
  }
  RenderWIN dev(nullptr, c.dc, 1, QXColor::getTransparent());
  dev.setBoundingBox(RECT{0, 0, 96, 96});
  dev.startPage(static_cast<const Area*>(nullptr));
  dev.scale(100);
  EXPECT_FLOAT_EQ(worldOf(c.dc).eM11, 10);
  EXPECT_FLOAT_EQ(dev.getLogScale(), 10);
  dev.saveDevice(false);
  dev.scale(2);
  EXPECT_FLOAT_EQ(worldOf(c.dc).eM11, 10);
  EXPECT_FLOAT_EQ(dev.getLogScale(), 20);
  dev.restoreDevice(false);
  EXPECT_FLOAT_EQ(worldOf(c.dc).eM11, 10);
  EXPECT_FLOAT_EQ(dev.getLogScale(), 10);
  dev.endPage(static_cast<const Area*>(nullptr));
  // The page bracket gives the caller its context back.
  EXPECT_EQ(GetMapMode(c.dc), MM_TEXT);

  dev.startPage(static_cast<const Area*>(nullptr));
  dev.rotate(QXCommonNS::QXValue(90.0, QXCommonNS::QXUnitDeg));
  const XFORM r = worldOf(c.dc);
  EXPECT_NEAR(r.eM11, 0, 1e-6);
  EXPECT_NEAR(r.eM12, -1, 1e-6);
  EXPECT_NEAR(r.eM21, 1, 1e-6);
  EXPECT_NEAR(r.eM22, 0, 1e-6);
  dev.endPage(static_cast<const Area*>(nullptr));

  dev.startPage(static_cast<const Area*>(nullptr));
  // -90 is a three-quarter turn; 45 only moves to the rectangle's corner.
  EXPECT_TRUE(dev.rotateWorld(-90, QXRectF(0, 0, 100, 200)));
  const XFORM q = worldOf(c.dc);
  EXPECT_FLOAT_EQ(q.eM12, 1);
  EXPECT_FLOAT_EQ(q.eM21, -1);
  EXPECT_FLOAT_EQ(q.eDx, 100);
  dev.endPage(static_cast<const Area*>(nullptr));
  dev.startPage(static_cast<const Area*>(nullptr));
  EXPECT_TRUE(dev.rotateWorld(45, QXRectF(5, 7, 100, 200)));
  const XFORM t = worldOf(c.dc);
  EXPECT_FLOAT_EQ(t.eM11, 1);
  EXPECT_FLOAT_EQ(t.eDx, 5);
  EXPECT_FLOAT_EQ(t.eDy, 7);
  dev.endPage(static_cast<const Area*>(nullptr));
}

TEST(RenderWinCore, ColoursLengthsAndPixels) {
  EXPECT_EQ(RenderWIN::colorrefOf(QXColor(0xFF0000u)), 0x0000FFu);
  EXPECT_EQ(RenderWIN::colorrefOf(QXColor::getTransparent()), 0xFFFFFFFFu);
  EXPECT_EQ(RenderWIN::colorrefOf(QXColor(0x123456u)), 0x563412u);

  // 720 dpi makes one pixel 3.528 units; the mapping scaled by 10 gives 35.28.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10);
  HDC dc = gdi::createContextForSurface(s, 720);
  {
    RenderWIN dev(nullptr, dc, 1, QXColor::getTransparent());
    dev.setBoundingBox(RECT{0, 0, 7200, 7200});
    dev.startPage(static_cast<const Area*>(nullptr));
    SetWindowExtEx(dc, 254000, 254000, nullptr);
    EXPECT_NEAR(dev.getPixelSizeX(), 35.28, 0.01);
    EXPECT_EQ(dev.adjustLengthByPixel(50), 35);
    EXPECT_EQ(dev.adjustLengthByPixel(60), 71);
    EXPECT_EQ(dev.adjustLengthByPixel(200), 200);
    EXPECT_EQ(dev.getLogLength(mm(10)), 1000);
    dev.endPage(static_cast<const Area*>(nullptr));
  }
  DeleteDC(dc);
  cairo_surface_destroy(s);
}

TEST(RenderWinPaths, RecorderAndPaintState) {
  Canvas c(200, 200);
  RenderWIN dev(nullptr, c.dc, 1, QXColor::getTransparent());
  dev.setBoundingBox(RECT{0, 0, 200, 200});
  dev.startPage(static_cast<const Area*>(nullptr));
  // Two moves in a row keep one start.
  dev.moveTo(mm(1), mm(1));
  dev.moveTo(mm(2), mm(2));
  dev.lineTo(mm(5), mm(2));
  dev.closePath();
  ASSERT_EQ(dev.getPathRecorder().count(), 2);
  EXPECT_EQ(dev.getPathRecorder().kinds()[0], 0);
  EXPECT_EQ(dev.getPathRecorder().kinds()[1], 0x81);
  EXPECT_FLOAT_EQ(dev.getPathRecorder().points()[0].x, 200);
  dev.clearPath();
  EXPECT_EQ(dev.getPathRecorder().count(), 0);

  const QXLength dashes[2] = {mm(1), mm(0.5)};
  dev.setStrokeLine(QXColor(0x00FF00u), mm(0.25), dashes, 2, mm(0));
  EXPECT_EQ(dev.getStrokeColor(), 0x00FF00u);
  EXPECT_EQ(dev.getStrokeWidth(), 25);
  EXPECT_EQ(dev.getDashes(), (std::vector<int>{100, 50}));
  dev.setStrokeLine(QXColor(0x0000FFu), mm(0.25), nullptr, 0, mm(0));
  EXPECT_TRUE(dev.getDashes().empty());

  // A transparent fill leaves the path for the stroke that follows.
  dev.setFillColor(QXColor::getTransparent());
  dev.rectangle(mm(10), mm(10), mm(30), mm(30));
  dev.fillPath();
  EXPECT_GT(GetPath(c.dc, nullptr, nullptr, 0), 0);
  dev.strokePath(false);
  dev.endPage(static_cast<const Area*>(nullptr));
  // Blue edge at 10 mm (37.8 px), white inside.
  const unsigned char* px = cairo_image_surface_get_data(c.surface);
  const int stride = cairo_image_surface_get_stride(c.surface);
  auto at = [&](int x, int y) { return *reinterpret_cast<const uint32_t*>(px + y * stride + x * 4) & 0xFFFFFF; };
  cairo_surface_flush(c.surface);
  EXPECT_EQ(at(38, 75), 0x0000FFu);
  EXPECT_EQ(at(75, 75), 0xFFFFFFu);
}

// A printing device over any context.
class Printing : public RenderWIN {
public:
  explicit Printing(HDC dc) : RenderWIN(nullptr, dc, 1, QXColor::getTransparent()) {}
  bool isPrinting() const override { return true; }
};

TEST(RenderWinCore, Visibility) {
  // A memory context's surface of 50 x 50 pixels, one pixel a logical unit.
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 50, 50);
  HGDIOBJ old = SelectObject(mem, reinterpret_cast<HGDIOBJ>(bitmap));
  RenderWIN onMemory(nullptr, mem, 1, QXColor::getTransparent());
  auto px = [](double v) { return QXLength(static_cast<float>(v * 72.0 / 2540.0)); };
  auto rect = [&](double l, double t, double r, double b) { return QXRectT(px(l), px(t), px(r), px(b)); };
  EXPECT_TRUE(onMemory.isVisible(rect(10, 10, 20, 20)));
  EXPECT_TRUE(onMemory.isVisible(rect(50, 10, 60, 20)));  // just outside: grown by a pixel
  EXPECT_FALSE(onMemory.isVisible(rect(55, 10, 60, 20)));
  // Printers and metafiles are always visible.
  Canvas c(50, 50, true), plain(50, 50);
  Printing printer(c.dc);
  EXPECT_TRUE(printer.isVisible(rect(500, 500, 600, 600)));
  RenderWIN noWindow(nullptr, plain.dc, 1, QXColor::getTransparent());  // a printer's context
  EXPECT_TRUE(noWindow.isVisible(rect(500, 500, 600, 600)));
  HDC emf = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  {
    RenderWIN onEmf(nullptr, emf, 1, QXColor::getTransparent());
    EXPECT_TRUE(onEmf.isVisible(rect(-5000, -5000, -4000, -4000)));
  }
  DeleteEnhMetaFile(CloseEnhMetaFile(emf));
  RenderWIN onWindow(nullptr, c.dc, 1, QXColor::getTransparent());
  EXPECT_FALSE(onWindow.isVisible(rect(500, 500, 600, 600)));
  EXPECT_TRUE(onWindow.isVisible(rect(50, 10, 60, 20)));
  onWindow.renderingIdle();
  SelectObject(mem, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  DeleteDC(mem);
}

TEST(RenderWinCore, HungWindowTimeOutFromTheUsersStore) {
  const fs::path store = fs::path(::testing::TempDir()) / ("render_win_test_" + std::to_string(::getpid()) + ".xml");
  setenv("FORMPEN_REGISTRY", store.c_str(), 1);
  Canvas window(10, 10, true), plain(10, 10);
  const struct {
    const char* value;  // null: no store
    int timeout;
  } cases[] = {{nullptr, 5000}, {"<value name=\"HungAppTimeout\" type=\"REG_SZ\">12000</value>", 12000},
               {"<value name=\"HungAppTimeout\" type=\"REG_SZ\">soon</value>", 5000},
               {"<value name=\"HungAppTimeout\" type=\"REG_DWORD\">9000</value>", 5000}};
  for (const auto& c : cases) {
    fs::remove(store);
    if (c.value) {
      std::ofstream out(store);
      out << "<registry><key path=\"HKEY_CURRENT_USER\\Control Panel\\Desktop\">" << c.value << "</key></registry>";
    }
    RenderWIN onWindow(nullptr, window.dc, 1, QXColor::getTransparent());
    EXPECT_EQ(onWindow.getHungAppTimeout(), c.timeout) << (c.value ? c.value : "none");
    RenderWIN onPrinter(nullptr, plain.dc, 1, QXColor::getTransparent());  // read only on windows
    EXPECT_EQ(onPrinter.getHungAppTimeout(), 5000);
  }
  fs::remove(store);
  unsetenv("FORMPEN_REGISTRY");
}

// A device whose screen has the given depth.
class ScreenDepth : public RenderWIN {
public:
  ScreenDepth(HDC dc, int bits) : RenderWIN(nullptr, dc, 1, QXColor::getTransparent()) { m_screenBitsPerPixel = bits; }
};

TEST(RenderWinPaths, StrokeAndFillRules) {
  // Miter limits outside 1 to 20 are ignored.
  Canvas c(200, 200);
  RenderWIN dev(nullptr, c.dc, 1, QXColor::getTransparent());
  for (float limit : {0.5f, 25.0f, 15.0f}) dev.setMiterLimit(limit);
  float now = 0;
  GetMiterLimit(c.dc, &now);
  EXPECT_EQ(now, 15.0f);

  // Dashes in device pixels: (0, 3) at width 5 and 10 units a pixel give a
  // pen of 1 with (1, 1); a gap given as 0 stays 0.
  const struct {
    int width;
    std::vector<int> dashes;
    float pixel;
    int penWidth;
    std::vector<DWORD> entries;
  } pens[] = {{5, {0, 3}, 10, 1, {1, 1}}, {5, {20, 0}, 10, 1, {2, 0}}, {40, {35, 14}, 10, 4, {4, 1}}};
  for (const auto& p : pens) {
    int w = 0;
    std::vector<DWORD> e;
    RenderWIN::devicePen(p.width, p.dashes, p.pixel, w, e);
    EXPECT_EQ(w, p.penWidth);
    EXPECT_EQ(e, p.entries);
  }

  // A pattern entered at its phase.
  const struct {
    std::vector<DWORD> in;
    double phase;
    bool capped;
    std::vector<DWORD> out;
  } phases[] = {{{4, 2}, 0, false, {4, 2}},       {{4, 2}, 1, false, {3, 2, 1, 0}},
                {{4, 2}, 5, false, {0, 1, 4, 1}}, {{4, 2}, 5, true, {4, 2}},
                {{4, 2}, 6, false, {4, 2}},       {{3}, 1, false, {2, 3, 1, 0}},
                {{4, 2}, 13, false, {3, 2, 1, 0}}};
  for (const auto& p : phases) EXPECT_EQ(RenderWIN::phasedEntries(p.in, p.phase, p.capped), p.out) << p.phase;

  // Stroke opacity 0.5 on plain GDI halves the CMYK components: a tint.
  float k0[4], k1[4];
  QXColor::rgb2cmyk(0x0000FF, k0[0], k0[1], k0[2], k0[3]);
  const COLORREF tinted = RenderWIN::tintColor(0xFF0000, 0.5f);
  QXColor::rgb2cmyk(((tinted & 0xFF) << 16) | (tinted & 0xFF00) | ((tinted >> 16) & 0xFF), k1[0], k1[1], k1[2],
                    k1[3]);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(k1[i], k0[i] * 0.5f, 0.01f) << i;
  EXPECT_EQ(RenderWIN::tintColor(0xFF0000, 1), 0xFF0000u);

  // Blend abilities: constant alpha on a 24-bit screen, per pixel too on a 32-bit one,
  // none for the low-level road.
  ScreenDepth d24(c.dc, 24), d32(c.dc, 32);
  EXPECT_EQ(d24.getBlendCaps(), 1);
  EXPECT_EQ(d32.getBlendCaps(), 3);
  d32.setLowlevelAPI(true);
  EXPECT_EQ(d32.getBlendCaps(), 0);
}

// Glyph outlines are smoothed on bitmaps and windows; aliased when the selected font asks for
// it or text smoothing is off. Other fills stay aliased.
TEST(RenderWinPaths, GlyphFillsAreSmoothedUnlessTheFontAsksOtherwise) {
  enum Road { kBitmap, kWindow, kAliasedFont, kNoTextSmoothing, kPlainFill };
  for (const Road road : {kBitmap, kWindow, kAliasedFont, kNoTextSmoothing, kPlainFill}) {
    SCOPED_TRACE(road);
    Canvas c(100, 100, road == kWindow);
    RenderWIN dev(nullptr, c.dc, 1, QXColor::getTransparent());
    dev.setBoundingBox(RECT{0, 0, 100, 100});
    dev.startPage(static_cast<const Area*>(nullptr));
    if (road == kNoTextSmoothing) dev.setupGdiPlus(false, true, true);
    HFONT font = CreateFontW(-20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, NONANTIALIASED_QUALITY, 0, u"DejaVu Sans");
    HGDIOBJ old = road == kAliasedFont ? SelectObject(c.dc, font) : nullptr;
    const double pixelMm = 25.4 / 96;
    dev.setFillColor(QXColor(0x000000u));
    dev.moveTo(mm(10 * pixelMm), mm(10 * pixelMm));
    dev.lineTo(mm(80 * pixelMm), mm(30 * pixelMm));
    dev.lineTo(mm(30 * pixelMm), mm(90 * pixelMm));
    dev.closePath();
    if (road == kPlainFill) dev.fillPath();
    else dev.fillTextPath();
    if (old) SelectObject(c.dc, old);
    DeleteObject(font);
    cairo_surface_flush(c.surface);
    int black = 0, grey = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        const uint32_t p = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(c.surface) +
                                                            y * cairo_image_surface_get_stride(c.surface) + x * 4) &
                           0xFFFFFF;
        black += p == 0;
        grey += p != 0 && p != 0xFFFFFF;
      }
    EXPECT_GT(black, 1000);
    if (road == kBitmap || road == kWindow) EXPECT_GT(grey, 60);
    else EXPECT_EQ(grey, 0);
    dev.endPage(static_cast<const Area*>(nullptr));
  }
}

// A path only filled is built in the recorder alone; its pixels, and where a segment drawn
// after the fill starts, are those of building the context's path too.
TEST(RenderWinPaths, FillsBuiltInTheRecorderAloneGiveTheSamePixels) {
  QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
  ASSERT_TRUE(QLGpGraphics::isGdiplusAvailable());
  const double px = 25.4 / 96;
  // m move, l line, c curve, h close, r rectangle, q and Q a rectangle of lines (four and five
  // points), f fill, t glyph fill, x segment after the fill.
  const struct {
    const char* name;
    const char* ops;
  } cases[] = {{"triangle", "mllhf"},       {"four corners", "qf"},  {"five corners", "Qf"},
               {"four points", "mlllhf"},   {"rectangle", "rf"},     {"line after close", "mllhllhf"},
               {"curves", "mcchf"},         {"glyph", "mllhmcht"},   {"segment after a fill", "mlllhfx"},
               {"after a glyph", "mllhtx"}, {"open figure", "mllfx"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Bitmaps selected into memory contexts, as the page rasterizer draws.
    HDC dcs[2];
    void* bits[2];
    HBITMAP bitmaps[2];
    for (int alone = 0; alone < 2; ++alone) {
      dcs[alone] = CreateCompatibleDC(nullptr);
      BITMAPINFO info{{40, 120, -120, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, {}};
      bitmaps[alone] = CreateDIBSection(dcs[alone], &info, DIB_RGB_COLORS, &bits[alone], nullptr, 0);
      ASSERT_NE(bitmaps[alone], nullptr);
      SelectObject(dcs[alone], reinterpret_cast<HGDIOBJ>(bitmaps[alone]));
      PatBlt(dcs[alone], 0, 0, 120, 120, WHITENESS);
    }
    for (int alone = 0; alone < 2; ++alone) {
      HDC dc = dcs[alone];
      RenderWIN dev(nullptr, dc, 1, QXColor::getTransparent());
      dev.setBoundingBox(RECT{0, 0, 120, 120});
      dev.startPage(static_cast<const Area*>(nullptr));
      dev.setFillColor(QXColor(0x203040u));
      dev.setStrokeLine(QXColor(0xC00000u), mm(px), nullptr, 0, mm(0));
      const bool text = std::string(c.ops).find('t') != std::string::npos;
      if (alone) text ? dev.glyphFillOnly(true) : dev.pathFillOnly(true);
      double x = 10.3, y = 12.6;
      for (const char* op = c.ops; *op; ++op) {
        switch (*op) {
          case 'm':
            dev.moveTo(mm(x * px), mm(y * px)), x += 37.2;
            break;
          case 'l':
            dev.lineTo(mm(x * px), mm(y * px)), y += 41.7, x -= 13.1;
            break;
          case 'c':
            dev.bezierTo(mm((x + 20) * px), mm(y * px), mm((x + 30) * px), mm((y + 30) * px), mm(x * px),
                         mm((y + 45) * px));
            x -= 21.4, y += 9.9;
            break;
          case 'h':
            dev.closePath(), x += 9.5, y -= 30.3;
            break;
          case 'r':
            dev.rectangle(mm(20.2 * px), mm(30.7 * px), mm(90.4 * px), mm(70.1 * px));
            break;
          case 'q':
          case 'Q':
            dev.moveTo(mm(20.2 * px), mm(30.7 * px));
            dev.lineTo(mm(90.4 * px), mm(30.7 * px));
            dev.lineTo(mm(90.4 * px), mm(70.1 * px));
            dev.lineTo(mm(20.2 * px), mm(70.1 * px));
            if (*op == 'Q') dev.lineTo(mm(20.2 * px), mm(30.7 * px));
            dev.closePath();
            break;
          case 'f':
            // Built in the recorder alone, the path leaves the context's position where it was.
            if (std::string(c.name) == "triangle") {
              POINT at{};
              GetCurrentPositionEx(dc, &at);
              EXPECT_EQ(at.x == 0 && at.y == 0, alone == 1);
            }
            dev.fillPath();
            break;
          case 't':
            dev.fillTextPath();
            break;
          default: {
            // Outside a path the segment is drawn at once from the current position.
            HGDIOBJ pen = reinterpret_cast<HGDIOBJ>(CreatePen(PS_SOLID, 80, 0x0000C0));
            HGDIOBJ old = SelectObject(dc, pen);
            dev.lineTo(mm(100 * px), mm(110 * px));
            SelectObject(dc, old);
            DeleteObject(pen);
            break;
          }
        }
      }
      if (alone) text ? dev.glyphFillOnly(false) : dev.pathFillOnly(false);
      dev.endPage(static_cast<const Area*>(nullptr));
      cairo_surface_flush(gdi::contextSurface(dc));
    }
    EXPECT_EQ(std::memcmp(bits[0], bits[1], size_t(120) * 120 * 4), 0);
    for (int alone = 0; alone < 2; ++alone) {
      DeleteDC(dcs[alone]);
      DeleteObject(reinterpret_cast<HGDIOBJ>(bitmaps[alone]));
    }
  }
}

TEST(RenderWinPaths, ThinShapesDashesOpacityAndExclusion) {
  // 0.25 mm pixels: a 0.01 mm wide rectangle grows by two thirds of a pixel each way.
  {
    Canvas c(100, 100);
    RenderWIN dev(nullptr, c.dc, 2540.0f / (96 * 25), QXColor::getTransparent());
    dev.setBoundingBox(RECT{0, 0, 960, 960});  // 25400 units over 1016 pixels
    dev.startPage(static_cast<const Area*>(nullptr));
    ASSERT_NEAR(dev.getPixelSizeX(), 25, 0.05);
    dev.rectangle(mm(10), mm(5), mm(10.01), mm(15));
    const auto& p = dev.getPathRecorder().points();
    ASSERT_GE(p.size(), 2u);
    EXPECT_NEAR(p[0].x, 983.33, 0.1);
    EXPECT_NEAR(p[1].x, 1017.67, 0.1);
    dev.clearPath();
    dev.rectangle(mm(10), mm(5), mm(10), mm(15));
    EXPECT_NEAR(dev.getPathRecorder().points()[1].x, 1000, 0.01);
    dev.endPage(static_cast<const Area*>(nullptr));
  }
  Canvas c(200, 100, true);
  RenderWIN dev(nullptr, c.dc, 1, QXColor::getTransparent());
  dev.setBoundingBox(RECT{0, 0, 200, 100});
  dev.startPage(static_cast<const Area*>(nullptr));
  const unsigned char* px = cairo_image_surface_get_data(c.surface);
  const int stride = cairo_image_surface_get_stride(c.surface);
  auto at = [&](int x, int y) {
    cairo_surface_flush(c.surface);
    return *reinterpret_cast<const uint32_t*>(px + y * stride + x * 4) & 0xFFFFFF;
  };
  // A glyph stem 0.3 pixels wide on a window: filled and outlined one pixel wide.
  const double pixelMm = 25.4 / 96;
  dev.setFillColor(QXColor(0x000000u));
  dev.moveTo(mm(10 * pixelMm + 0.1 * pixelMm), mm(10 * pixelMm));
  dev.lineTo(mm(10.4 * pixelMm), mm(10 * pixelMm));
  dev.lineTo(mm(10.4 * pixelMm), mm(40 * pixelMm));
  dev.lineTo(mm(10.1 * pixelMm), mm(40 * pixelMm));
  dev.closePath();
  dev.fillTextPath();
  int inked = 0;
  for (int x = 8; x < 13; ++x) inked += at(x, 25) == 0;
  EXPECT_GE(inked, 1);

  // Dashes of 4 and gaps of 2 pixels along a line, counted in device pixels.
  const QXLength dashes[2] = {mm(4 * pixelMm), mm(2 * pixelMm)};
  dev.setStrokeLine(QXColor(0xFF0000u), mm(pixelMm), dashes, 2, mm(0));
  dev.setLineCap(QelRender::RenderDevice::LINECAP(0));
  dev.moveTo(mm(20 * pixelMm), mm(60 * pixelMm));
  dev.lineTo(mm(80 * pixelMm), mm(60 * pixelMm));
  dev.strokePath(false);
  std::string row;
  for (int x = 20; x < 26; ++x) row += at(x, 60) == 0xFF0000 ? '#' : '.';
  EXPECT_EQ(row, "####..");
  for (int k = 1; k < 8; ++k) {
    EXPECT_EQ(at(21 + 6 * k, 60), 0xFF0000u) << k;  // the pattern keeps its period of 6
    EXPECT_EQ(at(25 + 6 * k, 60), 0xFFFFFFu) << k;
  }

  // Fill opacity 0.5 over white through a constant-alpha blit; the stroke that follows keeps the path.
  dev.setFillColor(QXColor(0x0000FFu));
  dev.setStrokeLine(QXColor(0x000000u), mm(pixelMm), nullptr, 0, mm(0));
  dev.setOpacity(0.5f, 1);
  dev.rectangle(mm(100 * pixelMm), mm(10 * pixelMm), mm(140 * pixelMm), mm(50 * pixelMm));
  dev.fillAndStrokePath();
  const uint32_t half = at(120, 30);
  EXPECT_NEAR(static_cast<int>(half & 0xFF), 255, 1);
  EXPECT_NEAR(static_cast<int>((half >> 16) & 0xFF), 128, 2);
  EXPECT_EQ(at(100, 30), 0u);

  // Excluding a path keeps everything but it.
  dev.setOpacity(1, 1);
  dev.saveDevice(false);
  dev.rectangle(mm(160 * pixelMm), mm(10 * pixelMm), mm(170 * pixelMm), mm(20 * pixelMm));
  dev.excludePath();
  dev.drawFillRect(QXRectT(mm(150 * pixelMm), mm(0), mm(190 * pixelMm), mm(30 * pixelMm)), QXColor(0x00FF00u));
  dev.restoreDevice(false);
  EXPECT_EQ(at(155, 5), 0x00FF00u);
  EXPECT_EQ(at(165, 15), 0xFFFFFFu);
  dev.endPage(static_cast<const Area*>(nullptr));
}

// A stroke the library refuses as more than the renderer can draw (round caps of a pen far
// wider than the page on 300 dots) is told in the page's messages, once a page: strokes,
// strokes after fills and strokes inside a group add nothing to the first; the next page
// tells it again. Strokes that are drawn tell nothing.
TEST(RenderWinPaths, RefusedStrokesAreToldOncePerPage) {
  QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
  screenview_test::WhitePage page(64, 48);
  RenderWIN& dev = *page.dev;
  auto told = [&] {
    int n = 0;
    for (const auto& e : page.formatter->getErrors()) n += e.getCode() == QelRender::RENDER_RASTERIZATION;
    return n;
  };
  const double pixel = 72.0 / 96;
  auto dots = [&](QelRender::RenderDevice& d, double width) {
    d.setStrokeLine(QXColor(0xFF0000u), QXLength(float(width)), nullptr, 0, QXLength(0.0f));
    d.setLineCap(QelRender::RenderDevice::LINECAP(1));
    for (int i = 0; i < 300; ++i) {
      d.moveTo(QXLength(float((4 + i % 50) * pixel)), QXLength(float((4 + i / 50 * 6) * pixel)));
      d.lineTo(QXLength(float((4 + i % 50) * pixel)), QXLength(float((5 + i / 50 * 6) * pixel)));
    }
  };
  dots(dev, pixel);
  dev.strokePath(false);
  EXPECT_EQ(page.at(10, 10), 0xFF0000u);
  EXPECT_EQ(told(), 0);
  const double wide = 1e5;
  dots(dev, wide);
  dev.strokePath(false);
  EXPECT_EQ(told(), 1);
  EXPECT_EQ(page.at(2, 40), 0xFFFFFFu);  // none of it drawn
  dots(dev, wide);
  dev.strokePath(true);
  dev.setFillColor(QXColor(0x0000FFu));
  dots(dev, wide);
  dev.fillAndStrokePath();
  const QXRectT whole(QXLength(0.0f), QXLength(0.0f), QXLength(48.0f), QXLength(36.0f));
  QelRender::RenderDevice* group = dev.beginForm(whole, QXPDFName(QXPDFNS::QXPDFN_Multiply), 1.0f);
  ASSERT_NE(group, nullptr);
  dots(*group, wide);
  group->strokePath(false);
  EXPECT_TRUE(dev.endForm(QXPDFName(), nullptr));
  EXPECT_EQ(told(), 1);
  dev.endPage(static_cast<const Area*>(nullptr));
  dev.startPage(static_cast<const Area*>(nullptr));
  dots(dev, wide);
  dev.strokePath(false);
  EXPECT_EQ(told(), 2);
}

TEST(RenderWinPaths, PathTestsClipEdgesAndDirectShapes) {
  Canvas c(100, 100, true);
  RenderWIN dev(nullptr, c.dc, 1, QXColor(0x00FF00u));
  dev.setBoundingBox(RECT{0, 0, 100, 100});
  dev.startPage(static_cast<const Area*>(nullptr));
  const double p = 25.4 / 96;  // one pixel in millimetres
  auto at = [&](int x, int y) {
    cairo_surface_flush(c.surface);
    return *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(c.surface) +
                                              y * cairo_image_surface_get_stride(c.surface) + x * 4) &
           0xFFFFFF;
  };
  // Rectangles are straight; a slanted line is not; a curve never is.
  dev.rectangle(mm(10 * p), mm(10 * p), mm(20 * p), mm(20 * p));
  dev.closePath();
  EndPath(c.dc);
  RECT r{};
  EXPECT_TRUE(dev.isRectPath(&r));
  EXPECT_TRUE(dev.isStraightLinePath());
  dev.clearPath();
  dev.moveTo(mm(10 * p), mm(10 * p));
  dev.lineTo(mm(30 * p), mm(20 * p));
  EndPath(c.dc);
  EXPECT_FALSE(dev.isStraightLinePath());
  EXPECT_FALSE(dev.isRectPath(nullptr));
  dev.clearPath();
  dev.moveTo(mm(10 * p), mm(10 * p));
  dev.bezierTo(mm(20 * p), mm(10 * p), mm(20 * p), mm(10 * p), mm(30 * p), mm(10 * p));
  EndPath(c.dc);
  EXPECT_FALSE(dev.isStraightLinePath());
  dev.clearPath();

  // A clip whose edges fall between pixels keeps both edge pixels whole (a plain
  // clip covers them partly, and the context smooths clip edges).
  dev.saveDevice(false);
  dev.rectangle(mm(40.6 * p), mm(40.6 * p), mm(49.4 * p), mm(49.4 * p));
  dev.clipPathExt();
  dev.drawFillRect(QXRectT(mm(0), mm(0), mm(100 * p), mm(100 * p)), QXColor(0x0000FFu));
  dev.restoreDevice(false);
  EXPECT_EQ(at(40, 45), 0x0000FFu);
  EXPECT_EQ(at(49, 45), 0x0000FFu);
  EXPECT_NE(at(39, 45), 0x0000FFu);
  EXPECT_NE(at(50, 45), 0x0000FFu);

  // The test border in the border colour; none while it is transparent.
  dev.drawTestBorder(QXRectT(mm(60 * p), mm(60 * p), mm(80 * p), mm(80 * p)), nullptr);
  EXPECT_EQ(at(60, 70), 0x00FF00u);
  EXPECT_EQ(at(70, 70), 0xFFFFFFu);
  RenderWIN quiet(nullptr, c.dc, 1, QXColor::getTransparent());
  quiet.drawTestBorder(QXRectT(mm(0), mm(90 * p), mm(10 * p), mm(99 * p)), nullptr);
  EXPECT_EQ(at(0, 95), 0xFFFFFFu);
  // Inverting and XOR on a window; a printer inverts nothing.
  dev.invertRect(QXRectT(mm(0), mm(0), mm(5 * p), mm(5 * p)));
  EXPECT_EQ(at(2, 2), 0x000000u);
  dev.xorRect(QXRectT(mm(0), mm(0), mm(5 * p), mm(5 * p)), QXColor(0xFF0000u));
  EXPECT_EQ(at(2, 2), 0xFF0000u);
  Printing printer(c.dc);
  printer.invertRect(QXRectT(mm(0), mm(0), mm(5 * p), mm(5 * p)));
  EXPECT_EQ(at(2, 2), 0xFF0000u);
  dev.endPage(static_cast<const Area*>(nullptr));
}

// PSNR of our page against the PDF device's page rendered by pdftoppm. Thin
// borders at 96 dpi differ by edge pixels between any two rasterisers (the
// two outside renderers' aliased pages agree to 21 dB); this page scores 25.
std::vector<unsigned char> readPpm(const std::string& path, int& w, int& h) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxv = 0;
  in >> magic >> w >> h >> maxv;
  in.get();
  std::vector<unsigned char> data(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (magic != "P6" || !in) data.clear();
  return data;
}

TEST(RenderWinPixels, FixtureMatchesPdfDevice) {
  const fs::path fixture = fs::path(FORMPEN_SOURCE_DIR) / "drawout/tests/data/pages/rounded_background.xml";
  const fs::path dir = fs::path(::testing::TempDir()) / ("render_win_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string pdf = (dir / "page.pdf").string();
  {
    QXCommonNS::QXPtr<Formatter> f = drawout_test::loadFixtureFile(fixture.string());
    QelRender::RenderPDF device(f.get());
    device.open(pdf.c_str());
    for (int n = 1; Area* page = f->getPage(n); ++n) QelRender::renderPage(&device, page);
    device.finish();
  }
  ASSERT_TRUE(fptest::RunCommand("pdftoppm -r 96 -singlefile '" + pdf + "' '" + (dir / "ref").string() + "'").ok());
  int w = 0, h = 0;
  const std::vector<unsigned char> ref = readPpm((dir / "ref.ppm").string(), w, h);
  ASSERT_FALSE(ref.empty());

  Canvas c(w, h);
  {
    QXCommonNS::QXPtr<Formatter> f = drawout_test::loadFixtureFile(fixture.string());
    RenderWIN device(f.get(), c.dc, 1, QXColor::getTransparent());
    device.setBoundingBox(RECT{0, 0, w, h});
    for (int n = 1; Area* page = f->getPage(n); ++n) QelRender::renderPage(&device, page);
  }
  cairo_surface_flush(c.surface);
  const unsigned char* px = cairo_image_surface_get_data(c.surface);
  const int stride = cairo_image_surface_get_stride(c.surface);
  double se = 0;
  bool anyInk = false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t v = *reinterpret_cast<const uint32_t*>(px + y * stride + x * 4);
      const int ours[3] = {static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255),
                           static_cast<int>(v & 255)};
      for (int k = 0; k < 3; ++k) {
        const double d = ours[k] - ref[(static_cast<size_t>(y) * w + x) * 3 + k];
        se += d * d;
        if (ours[k] != 255) anyInk = true;
      }
    }
  EXPECT_TRUE(anyInk);
  const double mse = se / (static_cast<double>(w) * h * 3);
  const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
  EXPECT_GE(psnr, 23.0) << "PSNR " << psnr;
  fs::remove_all(dir);
}

}  // namespace render_win_test
