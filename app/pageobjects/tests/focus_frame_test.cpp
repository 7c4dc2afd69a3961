// Focus outlines, guide lines and the curve's tracker on real pixels: an XOR
// outline shows on white and a second drawing restores every pixel.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "fake_document.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/pw_check_object.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_line_object.h"
#include "pageobjects/pw_polyline_object.h"
#include "pageobjects/pw_rect_object.h"

using doctest::FakeApp;

namespace {

// A white 300 x 200 pixel surface whose context maps page twips at 96 dpi
// (15 twips a pixel), as the page view draws.
struct PageSurface : doctest::WhiteScreen {
  PageSurface() : WhiteScreen(300, 200, 15) {}
  std::vector<uint32_t> pixels() {
    cairo_surface_flush(surface);
    std::vector<uint32_t> out;
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < 200; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) + y * stride);
      out.insert(out.end(), row, row + 300);
    }
    return out;
  }
  uint32_t at(int x, int y) { return pixels()[static_cast<size_t>(y) * 300 + x] & 0xFFFFFF; }
  // Whether a pixel of the colour lies within 6 pixels of (x, y).
  bool near(int x, int y, uint32_t colour) {
    const std::vector<uint32_t> px = pixels();
    for (int j = std::max(0, y - 6); j <= std::min(199, y + 6); ++j)
      for (int i = std::max(0, x - 6); i <= std::min(299, x + 6); ++i)
        if ((px[static_cast<size_t>(j) * 300 + i] & 0xFFFFFF) == colour) return true;
    return false;
  }
};

size_t changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

struct Maker {
  const char* name;
  std::function<std::unique_ptr<CPWObject>()> make;
};

const std::vector<POINT> kWave = {{300, 300}, {1500, 2400}, {2700, 300}, {3900, 2400}};

const Maker kObjects[] = {
    {"rectangle", [] { return std::make_unique<CPWRectObject>(false, 1, RECT{300, 300, 3000, 2400}); }},
    {"ellipse", [] { return std::make_unique<CPWEllipseObject>(false, 1, RECT{300, 300, 3000, 2400}); }},
    {"line", [] { return std::make_unique<CPWLineObject>(false, 1, 300, 300, 3000, 2400); }},
    {"curve", [] { return std::make_unique<CPWCurveObject>(false, 1, PWOBJ_CURVE, kWave); }},
    {"poly-line", [] { return std::make_unique<CPWPolyLineObject>(false, 1, kWave); }},
    {"check mark", [] { return std::make_unique<CPWCheckObject>(1, RECT{300, 300, 3000, 2400}); }},
};

}  // namespace

TEST(FocusFrame, ShowsOnWhiteAndASecondDrawingRemovesIt) {
  FakeApp app;
  for (const Maker& m : kObjects) {
    SCOPED_TRACE(m.name);
    std::unique_ptr<CPWObject> o = m.make();
    PageSurface s;
    const std::vector<uint32_t> before = s.pixels();
    o->DrawFocusFrame(s.dc);
    const std::vector<uint32_t> once = s.pixels();
    EXPECT_GT(changed(before, once), 20u);
    // Only inverted pixels: nothing grey or coloured.
    for (size_t i = 0; i < once.size(); ++i)
      if (once[i] != before[i]) {
        ASSERT_EQ(once[i] & 0xFFFFFF, 0u) << i;
      }
    o->DrawFocusFrame(s.dc);
    EXPECT_EQ(changed(before, s.pixels()), 0u);

    o->SetLock(true);
    o->DrawFocusFrame(s.dc);
    EXPECT_EQ(changed(before, s.pixels()), 0u);
  }
}

TEST(FocusFrame, RectangleFrameLiesOnTheDeviceFrame) {
  FakeApp app;
  CPWRectObject r(false, 1, RECT{300, 300, 3000, 2400});  // pixels (20, 20) to (200, 160)
  PageSurface s;
  const std::vector<uint32_t> before = s.pixels();
  r.DrawFocusFrame(s.dc);
  const std::vector<uint32_t> after = s.pixels();
  size_t inside = 0, outside = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      const size_t i = static_cast<size_t>(y) * 300 + x;
      if (after[i] == before[i]) continue;
      // The outline's pixels, one pixel of slack at the right and bottom.
      const bool onX = x >= 20 && x <= 200, onY = y >= 20 && y <= 160;
      const bool onFrame = ((x == 20 || x >= 199) && onY) || ((y == 20 || y >= 159) && onX);
      (onFrame ? inside : outside)++;
    }
  EXPECT_GT(inside, 250u);
  EXPECT_EQ(outside, 0u);
}

TEST(FocusFrame, ConnectorGuideLinesOnlyInVertexEditing) {
  FakeApp app;
  app.view.clientRect = RECT{0, 0, 300, 200};
  auto* c = new CPWConnectorObject(true, 1, {{1500, 1500}, {3000, 1500}, {3000, 2700}});  // (100,100) ...
  app.doc->GetPage(app.doc->AddPage()).push_back(c);
  struct Case {
    int insertMode;
    int vertex;
    bool guides;
  };
  const Case cases[] = {{0, 0, false}, {54, -1, false}, {54, 0, true}, {55, 0, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.insertMode * 10 + k.vertex);
    app.doc->m_insertMode = k.insertMode;
    c->HitTest(k.vertex >= 0 ? POINT{100, 100} : POINT{5, 5});
    ASSERT_EQ(c->GetCurrentVertex(), k.vertex);
    PageSurface s;
    c->DrawFocusFrame(s.dc);
    // Red XOR on white leaves cyan on the four rays from the vertex.
    for (POINT p : {POINT{100, 3}, POINT{3, 100}, POINT{100, 195}, POINT{295, 100}})
      EXPECT_EQ(s.at(p.x, p.y) == 0x00FFFFu, k.guides) << p.x << "," << p.y;
  }
  // A second selected object: no guide lines.
  auto* other = new CPWRectObject(true, 2, RECT{0, 0, 150, 150});
  app.doc->GetPage(1).push_back(other);
  app.doc->m_insertMode = 54;
  c->HitTest(POINT{100, 100});
  PageSurface s;
  c->DrawFocusFrame(s.dc);
  EXPECT_NE(s.at(100, 3), 0x00FFFFu);
}

TEST(CurveTracker, VertexCirclesInVertexEditingElseTheFrameHandles) {
  FakeApp app;
  CPWCurveObject curve(true, 1, PWOBJ_CURVE, kWave);  // vertices at pixels (20,20) (100,160) (180,20) (260,160)
  curve.SelectVertex(1, true);
  {
    PageSurface s;
    curve.DrawTracker(s.dc);
    // The frame's dark blue handles: the top centre of (20,20)-(260,160), no vertex circle.
    EXPECT_TRUE(s.near(140, 20, 0x0000A0u));
    EXPECT_FALSE(s.near(180, 20, 0x000000u));
  }
  app.doc->m_insertMode = 54;
  PageSurface s;
  curve.DrawTracker(s.dc);
  EXPECT_EQ(s.at(100, 160), 0x0000FFu);  // selected: COLORREF 0xFF0000 is blue
  EXPECT_EQ(s.at(180, 20), 0xFFFFFFu);   // white inside its black ring
  EXPECT_TRUE(s.near(180, 20, 0x000000u));
  EXPECT_FALSE(s.near(140, 20, 0x0000A0u));  // no frame handle
}
