// The anti-aliasing library: bound only while a loader has started it; the
// wrappers' arithmetic.
#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <thread>
#include <vector>

#include <cairo.h>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "screenview/gdiplus.h"
#include "screenview/render_win.h"

namespace gdiplus_test {

using namespace QelGdiCtl;

TEST(GdiPlusLoader, TableBindsOnlyWhileALoaderHasStartedTheLibrary) {
  // Nobody in the process has loaded the library yet.
  QLGpGraphics::terminateGdiplus();
  EXPECT_FALSE(QLGpGraphics::isGdiplusAvailable());
  EXPECT_TRUE(QLGpFunctionTable::instance().wasTried());
  {
    QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
    ASSERT_TRUE(loader->isStarted());
    EXPECT_EQ(loader->getTypeID(), 0x508EE949u);
    EXPECT_TRUE(loader->isA(0xD18D040Au) && loader->isA(0xDF537371u));
    EXPECT_EQ(loader->getTypeName(), UnicodeString(u"GdiPlusDllLoader"));
    // The start cleared the tried flag: the next question binds, from any thread at once.
    EXPECT_FALSE(QLGpFunctionTable::instance().wasTried());
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([] { EXPECT_TRUE(QLGpGraphics::isGdiplusAvailable()); });
    for (auto& t : threads) t.join();
    // The four encoders the bitmap devices use; no others.
    for (const char16_t* mime : {u"image/png", u"image/jpeg", u"image/bmp", u"image/tiff"})
      EXPECT_TRUE(QLGpImage::isDestinationType(mime));
    EXPECT_FALSE(QLGpImage::isDestinationType(u"image/PNG"));
    EXPECT_FALSE(QLGpImage::isDestinationType(u"image/webp"));

    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(dc, 8, 8);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bm));
    {
      QLGpGraphics graphics(dc);
      EXPECT_NE(graphics.getNative(), nullptr);
      graphics.save();
      graphics.restore();
      graphics.restore();  // an empty stack is left alone
      QLGpPen pen(0.5f, 0x0000FF, 2);
      EXPECT_NE(pen.getNative(), nullptr);
    }
    SelectObject(dc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bm));
    DeleteDC(dc);
  }
  // The loader's end unbinds; the library is no longer loaded, so nothing binds.
  EXPECT_FALSE(QLGpGraphics::isGdiplusAvailable());
  QLGpGraphics graphics(nullptr);
  EXPECT_EQ(graphics.getNative(), nullptr);
  QLGpBitmap bitmap(nullptr, nullptr);
  EXPECT_FALSE(bitmap.isValid());
  EXPECT_FALSE(bitmap.getThumbnail(10, 10));
  EXPECT_EQ(bitmap.getHBITMAP(0xFFFFFF), nullptr);
  EXPECT_FALSE(bitmap.savePNG(u"never.png"));
  EXPECT_FALSE(bitmap.saveFlush());
  QLGpGraphics::terminateGdiplus();
}

TEST(GdiPlusGraphics, WorldTransformGivenAgainAfterARestoreIsSetAgain) {
  // A transform the graphics had when it was saved comes back with the restore: the same
  // elements given afterwards are set again, not taken for the ones already in force.
  QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
  ASSERT_TRUE(QLGpGraphics::isGdiplusAvailable());
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, 16, 8);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bm));
  const RECT all{0, 0, 16, 8};
  HBRUSH white = CreateSolidBrush(0xFFFFFF);
  FillRect(dc, &all, white);
  DeleteObject(reinterpret_cast<HGDIOBJ>(white));
  {
    QLGpGraphics graphics(dc);
    graphics.setPageUnit(2);
    graphics.setWorldTransform(1, 0, 0, 1, 8, 0);
    graphics.save();
    graphics.setWorldTransform(1, 0, 0, 1, 0, 0);
    graphics.restore();
    graphics.setWorldTransform(1, 0, 0, 1, 0, 0);
    const QXCommonNS::QXPointT<float> square[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const unsigned char kinds[] = {0, 1, 1, 1 | 0x80};
    QLGpPath path(square, kinds, 4, 2);
    QLGpSolidBrush black(1.0f, 0);
    graphics.fillPath(&black, &path);
  }
  cairo_surface_t* s = gdi::bitmapSurface(bm);
  cairo_surface_flush(s);
  auto at = [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] &
           0xFFFFFF;
  };
  EXPECT_EQ(at(1, 1), 0u);
  EXPECT_EQ(at(9, 1), 0xFFFFFFu);
  SelectObject(dc, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bm));
  DeleteDC(dc);
}

TEST(GdiPlusGraphics, CallsSeeDeviceUnitsAndLeaveTheContextsMappingAsItWas) {
  // The library maps on its own: its calls see the context without its mapping, which is the
  // context's again afterwards, every part of it.
  QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
  ASSERT_TRUE(QLGpGraphics::isGdiplusAvailable());
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, 40, 20);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bm));
  const RECT all{0, 0, 40, 20};
  HBRUSH white = CreateSolidBrush(0xFFFFFF);
  FillRect(dc, &all, white);
  DeleteObject(reinterpret_cast<HGDIOBJ>(white));
  SetGraphicsMode(dc, GM_ADVANCED);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 200, 100, nullptr);
  SetViewportExtEx(dc, 40, 20, nullptr);
  SetWindowOrgEx(dc, 5, 7, nullptr);
  SetViewportOrgEx(dc, 3, 2, nullptr);
  const XFORM world{2, 0, 0, 2, 11, 13};
  SetWorldTransform(dc, &world);
  {
    QLGpGraphics graphics(dc);
    graphics.setPageUnit(2);
    graphics.save();
    const QXCommonNS::QXPointT<float> square[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const unsigned char kinds[] = {0, 1, 1, 1 | 0x80};
    QLGpPath path(square, kinds, 4, 2);
    QLGpSolidBrush black(1.0f, 0);
    graphics.fillPath(&black, &path);
    EXPECT_TRUE(graphics.isVisible(QXCommonNS::QXRectT<float>(1, 1, 3, 3)));
    graphics.restore();
  }
  SIZE we{}, ve{};
  POINT wo{}, vo{};
  XFORM w{};
  GetWindowExtEx(dc, &we);
  GetViewportExtEx(dc, &ve);
  GetWindowOrgEx(dc, &wo);
  GetViewportOrgEx(dc, &vo);
  GetWorldTransform(dc, &w);
  EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
  EXPECT_EQ(GetGraphicsMode(dc), GM_ADVANCED);
  EXPECT_TRUE(we.cx == 200 && we.cy == 100 && ve.cx == 40 && ve.cy == 20);
  EXPECT_TRUE(wo.x == 5 && wo.y == 7 && vo.x == 3 && vo.y == 2);
  EXPECT_EQ(std::memcmp(&w, &world, sizeof w), 0);
  // The square in device pixels from the corner, whatever the context's mapping.
  cairo_surface_t* s = gdi::bitmapSurface(bm);
  cairo_surface_flush(s);
  auto at = [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                             y * cairo_image_surface_get_stride(s))[x] &
           0xFFFFFF;
  };
  EXPECT_EQ(at(1, 1), 0u);
  EXPECT_EQ(at(3, 3), 0u);
  EXPECT_EQ(at(6, 6), 0xFFFFFFu);
  SelectObject(dc, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bm));
  DeleteDC(dc);
}

TEST(GdiPlusArithmetic, ColourValues) {
  const struct {
    float opacity;
    COLORREF color;
    uint32_t argb;
  } cases[] = {{1.2f, 0, 0xFF000000u},          {-0.5f, 0, 0x00000000u},          {0.5f, 0, 0x7F000000u},
               {1.0f, 0x00336699, 0xFF996633u}, {0.0f, 0x00FFFFFF, 0x00FFFFFFu}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opacity);
    EXPECT_EQ(gpColorValue(c.opacity, c.color), c.argb);
  }
  EXPECT_EQ(QLGpSolidBrush(0x00336699).getColorValue(), 0xFF996633u);
  QLGpSolidBrush brush(1.0f, 0);
  brush.setColor(0.5f, 0x0000FF);
  EXPECT_EQ(brush.getColorValue(), 0x7FFF0000u);
}

TEST(GdiPlusArithmetic, DashArrays) {
  const float three[1] = {3}, pair[2] = {2, 6};
  const struct {
    const float* dashes;
    int count;
    float width;
    int cap;
    float pixel;
    uint32_t phase;
    std::vector<float> array;
    float offset;
  } cases[] = {
      {three, 1, 1, 0, 0.5f, 0, {3, 3}, 0},           // an odd list repeated once
      {three, 1, 1, 2, 0.5f, 0, {4, 2}, 0.5f},        // round caps: dashes +1, gaps -1, shifted by half
      {three, 1, 1, 1, 0.5f, 2, {4, 2}, 0.5f + 2},    // square caps too
      {three, 1, 0.2f, 0, 1, 1, {3, 3}, 1 / 0.2f},    // below a pixel: lengths in pixels
      {pair, 2, 2, 2, 1, 0, {2, 2}, 0.5f},            // a gap never below 0
      {three, 0, 1, 0, 1, 0, {}, 0},                  // no dashes: solid
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    float offset = -1;
    const std::vector<float> a = QLGpPen::dashArray(c.phase, c.dashes, c.count, c.width, c.cap, c.pixel, &offset);
    ASSERT_EQ(a.size(), c.array.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], c.array[i], 1e-5) << i;
    EXPECT_NEAR(offset, c.offset, 1e-5);
  }
}

TEST(GdiPlusArithmetic, EncoderParametersAndClipModes) {
  const struct {
    const char16_t* name;
    std::vector<uint32_t> values;
  } cases[] = {{u"lzw", {2}}, {u"LZW", {}}, {u"ccitt3", {3}}, {u"ccitt4", {4}},
               {u"rle", {5}}, {u"none", {6}}, {u"flate", {}}, {u"", {}}};
  for (const auto& c : cases) {
    QLGpEncoderParameters p;
    p.addCompression(c.name);
    std::vector<uint32_t> got;
    for (const GpEncoderValue& v : p.values()) got.push_back(v.value);
    EXPECT_EQ(got, c.values);
  }
  QLGpEncoderParameters p;
  p.addColorDepth(24);
  EXPECT_TRUE(p.values().empty());
  p.addColorDepth(32);
  p.add(GpEncoderParameter::Quality, 80);
  p.filter({GpEncoderParameter::Quality});
  ASSERT_EQ(p.values().size(), 1u);
  EXPECT_EQ(p.values()[0].value, 80u);
  p.filter({});
  EXPECT_TRUE(p.values().empty());

  const int modes[][2] = {{2, 2}, {3, 3}, {4, 4}, {5, 0}, {1, 1}, {9, 1}};
  for (const auto& m : modes) EXPECT_EQ(QLGpGraphics::combineMode(m[0]), m[1]) << m[0];
}

TEST(GdiPlusArithmetic, CoordinatesFollowTheDcMapping) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 50);
  HDC dc = gdi::createContextForSurface(s, 96);
  {
    RenderWIN dev(nullptr, dc, 1, QXColor::getTransparent());
    dev.setBoundingBox(RECT{10, 20, 110, 70});
    dev.startPage(static_cast<const QelEngine::Area*>(nullptr));
    SIZE we{}, ve{};
    GetWindowExtEx(dc, &we);
    GetViewportExtEx(dc, &ve);
    // A fresh page at 100 % in pixels: the page mapping itself.
    XFORM m = dev.gdiPlusTransform(2, 1);
    EXPECT_FLOAT_EQ(m.eM11, static_cast<float>(ve.cx) / we.cx);
    EXPECT_FLOAT_EQ(m.eM22, static_cast<float>(ve.cy) / we.cy);
    EXPECT_FLOAT_EQ(m.eM12, 0);
    EXPECT_FLOAT_EQ(m.eDx, 10);
    EXPECT_FLOAT_EQ(m.eDy, 20);
    // Millimetres and documents; a page scale of 2 halves everything.
    m = dev.gdiPlusTransform(6, 1);
    EXPECT_FLOAT_EQ(m.eM11, 0.01f);
    EXPECT_NEAR(m.eDx, 10 * 25.4 / 96, 1e-5);
    m = dev.gdiPlusTransform(5, 2);
    EXPECT_NEAR(m.eM11, 300.0 / 2540 / 2, 1e-7);
    EXPECT_NEAR(m.eDy, 20 * 300.0 / 96 / 2, 1e-5);
    // The world transform applies first.
    dev.offsetWorldOrg(100.0f, 0.0f);
    m = dev.gdiPlusTransform(2, 1);
    EXPECT_NEAR(m.eDx, 10 + 100.0f * ve.cx / we.cx, 1e-4);
    dev.endPage(static_cast<const QelEngine::Area*>(nullptr));
  }
  DeleteDC(dc);
  cairo_surface_destroy(s);
}

namespace {

QXLength mm(double v) { return QXLength(static_cast<float>(v * 72.0 / 25.4)); }

// A slanted thin stroke, a thin filled rectangle and a clipped fill on a 96 dpi page of 120 x 80
// pixels; the pixels as drawn. With the library started the device smooths, unless told not to.
std::vector<uint32_t> drawPage(bool started, bool gdiPlus) {
  QXCommonNS::QXPtr<GdiPlusDllLoader> loader(started ? new GdiPlusDllLoader : nullptr);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 120, 80);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  HDC dc = gdi::createContextForSurface(s, 96);
  {
    RenderWIN dev(nullptr, dc, 1, QXColor::getTransparent());
    dev.setupGdiPlus(gdiPlus, gdiPlus, gdiPlus);
    dev.setBoundingBox(RECT{0, 0, 120, 80});
    dev.startPage(static_cast<const QelEngine::Area*>(nullptr));
    EXPECT_EQ(dev.getGdiPlusGraphics() != nullptr, started);
    dev.setStrokeLine(QXColor(0x000000u), mm(0.1), nullptr, 0, mm(0));
    dev.moveTo(mm(2), mm(2));
    dev.lineTo(mm(28), mm(9));
    dev.strokePath(false);
    dev.setFillColor(QXColor(0x0000FFu));
    dev.rectangle(mm(2), mm(12), mm(28), mm(12.05));
    dev.fillPath();
    dev.rectangle(mm(5), mm(15), mm(15), mm(19));
    dev.clipPath();
    dev.setFillColor(QXColor(0xFF0000u));
    dev.moveTo(mm(0), mm(14));
    dev.lineTo(mm(20), mm(21));
    dev.lineTo(mm(0), mm(21));
    dev.closePath();
    dev.fillPath();
    dev.endPage(static_cast<const QelEngine::Area*>(nullptr));
  }
  DeleteDC(dc);
  cairo_surface_flush(s);
  std::vector<uint32_t> px;
  for (int y = 0; y < 80; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    for (int x = 0; x < 120; ++x) px.push_back(row[x] & 0xFFFFFF);
  }
  cairo_surface_destroy(s);
  QLGpGraphics::terminateGdiplus();
  return px;
}

}  // namespace

TEST(GdiPlusDevice, SmoothsWhenStartedAndDrawsAsGdiWhenSwitchedOff) {
  const std::vector<uint32_t> gdi = drawPage(false, true);
  const std::vector<uint32_t> smooth = drawPage(true, true);
  const std::vector<uint32_t> off = drawPage(true, false);
  // The line: grey edge pixels only when smoothed; none of it in the clipped-out corner.
  auto greys = [](const std::vector<uint32_t>& p) {
    int n = 0;
    for (int y = 5; y < 36; ++y)
      for (int x = 5; x < 110; ++x) {
        const uint32_t c = p[size_t(y) * 120 + x];
        const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
        n += r == g && g == b && r > 16 && r < 240;
      }
    return n;
  };
  EXPECT_EQ(greys(gdi), 0);
  EXPECT_GT(greys(smooth), 20);
  // The thin rectangle still shows; the clip keeps red inside its box only.
  int blue = 0, redOutside = 0, redInside = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) {
      const uint32_t c = smooth[size_t(y) * 120 + x];
      blue += y >= 44 && y <= 47 && (c & 0xFF) > 200 && (c >> 16) < 100;
      const bool red = (c >> 16) > 200 && (c & 0xFF) < 100;
      const bool inside = x >= 18 && x <= 57 && y >= 56 && y <= 72;
      (inside ? redInside : redOutside) += red;
    }
  EXPECT_GT(blue, 60);
  EXPECT_GT(redInside, 100);
  EXPECT_EQ(redOutside, 0);
  // Switched off, the device draws exactly what it draws without the library.
  EXPECT_EQ(off, gdi);
}

}  // namespace gdiplus_test
