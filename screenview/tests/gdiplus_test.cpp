// The anti-aliasing library is absent here: the loader starts nothing, the
// table stays unbound, wrappers hold no handle. Their arithmetic still holds.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include <cairo.h>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "screenview/gdiplus.h"
#include "screenview/render_win.h"

namespace gdiplus_test {

using namespace QelGdiCtl;

TEST(GdiPlusAbsent, LoaderTableAndWrappersDoNothing) {
  EXPECT_FALSE(QLGpGraphics::isGdiplusAvailable());
  EXPECT_TRUE(QLGpFunctionTable::instance().wasTried());
  {
    QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
    EXPECT_FALSE(loader->isStarted());
    EXPECT_EQ(loader->getTypeID(), 0x508EE949u);
    EXPECT_TRUE(loader->isA(0xD18D040Au) && loader->isA(0xDF537371u));
    EXPECT_EQ(loader->getTypeName(), UnicodeString(u"GdiPlusDllLoader"));
  }
  // A failed start leaves the table as it was: tried and unbound.
  EXPECT_TRUE(QLGpFunctionTable::instance().wasTried());
  EXPECT_FALSE(QLGpImage::isDestinationType(u"image/png"));
  EXPECT_EQ(QLGpFunctionTable::instance().findEncoder(u"image/png"), -1);
  // After an unbind the next test binds again, from any thread at once.
  QLGpGraphics::terminateGdiplus();
  EXPECT_FALSE(QLGpFunctionTable::instance().wasTried());
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { EXPECT_FALSE(QLGpGraphics::isGdiplusAvailable()); });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(QLGpFunctionTable::instance().wasTried());

  QLGpGraphics graphics(nullptr);
  EXPECT_EQ(graphics.getNative(), nullptr);
  graphics.save();
  graphics.restore();
  graphics.restore();  // an empty stack is left alone
  QLGpPen pen(0.5f, 0x0000FF, 2);
  EXPECT_EQ(pen.getNative(), nullptr);
  const float dashes[1] = {3};
  pen.setUserStyle(0, dashes, 1, 0.5f);
  QLGpBitmap bitmap(nullptr, nullptr);
  EXPECT_FALSE(bitmap.isValid());
  EXPECT_FALSE(bitmap.getThumbnail(10, 10));
  EXPECT_EQ(bitmap.getHBITMAP(0xFFFFFF), nullptr);
  EXPECT_FALSE(bitmap.savePNG(u"never.png"));
  EXPECT_FALSE(bitmap.saveFlush());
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
      {three, 1, 1, 2, 0.5f, 0, {4, 2}, 0},           // round caps: dashes +1, gaps -1
      {three, 1, 1, 1, 0.5f, 2, {4, 2}, 0.5f + 2},    // square caps shift by half
      {three, 1, 0.2f, 0, 1, 1, {3, 3}, 1 / 0.2f},    // below a pixel: lengths in pixels
      {pair, 2, 2, 2, 1, 0, {2, 2}, 0},               // a gap never below 0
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

}  // namespace gdiplus_test
