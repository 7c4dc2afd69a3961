// Object-name and sequence-number labels on real pixels: where they lie, when
// they are drawn at all, the font size's clamp, and the areas repainted.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>

#include "fake_document.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/pw_rect_object.h"
#include "pageobjects/pw_table_object.h"

namespace labels_test {

using doctest::FakeApp;

namespace {

// A white 300 x 200 pixel surface, its context mapping page twips at 96 dpi.
struct PageSurface : doctest::WhiteScreen {
  PageSurface() : WhiteScreen(300, 200, 15) {}
  uint32_t at(int x, int y) {
    cairo_surface_flush(surface);
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                       y * cairo_image_surface_get_stride(surface))[x] &
           0xFFFFFF;
  }
  // Light pixels (every channel above 0xB0) inside [x0, x1) x [y0, y1): text strokes.
  int light(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t p = at(x, y);
        n += (p & 0xFF) > 0xB0 && ((p >> 8) & 0xFF) > 0xB0 && (p >> 16) > 0xB0;
      }
    return n;
  }
  // Pixels of the colour inside [x0, x1) x [y0, y1).
  int count(int x0, int y0, int x1, int y1, uint32_t colour) {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, 200); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, 300); ++x) n += at(x, y) == colour;
    return n;
  }
};

constexpr uint32_t kDarkRed = 0x9C0000;  // COLORREF 0x9C as a pixel

}  // namespace

TEST(NameLabel, DarkRedBoxWithWhiteNameAtTheFrameCorner) {
  FakeApp app;
  app.doc->m_showObjectNames = true;
  CPWRectObject r(false, 12, RECT{1500, 1500, 3000, 3000});  // pixels (100, 100) ...
  PageSurface s;
  CPWGdiCanvas canvas(s.dc, nullptr);
  canvas.SetDrawnAt(app.Drawn());
  r.DrawNameLabel(canvas, true);
  RECT label{0, 0, 0, 0};
  r.GetNameLabelRect(s.dc, label);
  EXPECT_EQ(label.left, 100);
  EXPECT_EQ(label.top, 100);
  // "R12" in a 9-point face: a box about 25 x 16 pixels.
  EXPECT_GT(label.right - label.left, 12);
  EXPECT_LT(label.right - label.left, 40);
  EXPECT_GT(label.bottom - label.top, 10);
  EXPECT_LT(label.bottom - label.top, 24);
  const int area = (label.right - label.left) * (label.bottom - label.top);
  const int red = s.count(label.left, label.top, label.right, label.bottom, kDarkRed);
  const int white = s.light(label.left, label.top, label.right, label.bottom);
  EXPECT_GT(red, area / 2);
  EXPECT_GT(white, 10);  // the name's strokes
  EXPECT_EQ(s.count(0, 0, 300, label.top, kDarkRed), 0);
  EXPECT_EQ(s.count(label.right + 1, 0, 300, 200, kDarkRed), 0);
}

TEST(NameLabel, DrawnOnlyOnTheScreenForFreeObjectsWhileNamesShow) {
  struct Case {
    const char* what;
    bool showNames;
    bool printing;
    bool inGroup;
    bool drawn;
  };
  const Case cases[] = {
      {"shown", true, false, false, true},
      {"names off", false, false, false, false},
      {"printing", true, true, false, false},
      {"group member", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeApp app;
    app.doc->m_showObjectNames = c.showNames;
    CPWRectObject r(false, 12, RECT{1500, 1500, 3000, 3000});
    if (c.inGroup) r.SetBelongToGroup(true, 5);
    PageSurface s;
    CPWGdiCanvas canvas(s.dc, nullptr);
    canvas.SetDrawnAt(app.Drawn());
    canvas.m_bPrinting = c.printing;
    r.DrawNameLabel(canvas, true);
    EXPECT_EQ(s.count(95, 95, 150, 130, kDarkRed) > 0, c.drawn);
  }
  // No active document: nothing.
  FakeApp headless(false);
  CPWRectObject r(false, 12, RECT{1500, 1500, 3000, 3000});
  PageSurface s;
  CPWGdiCanvas canvas(s.dc, nullptr);
  r.DrawNameLabel(canvas, true);
  EXPECT_EQ(s.count(95, 95, 150, 130, kDarkRed), 0);
}

TEST(NameLabel, FontFollowsTheZoomWithinItsClamp) {
  // Size floor(zoom x 180) clamped to 160..300, height size / zoom twips.
  const struct {
    float zoom;
    double twips;
  } kCases[] = {{1.0f, 180}, {0.5f, 320}, {2.0f, 150}, {0.8f, 200}};
  double perTwip = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.zoom);
    FakeApp app;
    app.view.zoom = c.zoom;
    CPWRectObject r(false, 12, RECT{1500, 1500, 3000, 3000});
    PageSurface s;
    RECT label{0, 0, 0, 0};
    r.GetNameLabelRect(s.dc, label);
    // The view's pixels at that zoom, back to twips.
    const double h = (label.bottom - label.top) / c.zoom;
    if (perTwip == 0) perTwip = h / c.twips;
    EXPECT_NEAR(h / c.twips, perTwip, perTwip * 0.12);
  }
}

TEST(NameLabel, TableLabelSitsAboveLeftAndRepaintsWidened) {
  FakeApp app;
  doctest::FakeObjectDocument& view = *app.doc;
  app.doc->m_showObjectNames = true;
  CPWTableObject t(3, RECT{1500, 1500, 3000, 3000});
  PageSurface s;
  RECT label{0, 0, 0, 0};
  t.GetNameLabelRect(s.dc, label);
  EXPECT_EQ(label.right, 100);
  EXPECT_EQ(label.bottom, 100);
  CPWGdiCanvas canvas(s.dc, nullptr);
  canvas.SetDrawnAt(app.Drawn());
  t.DrawNameLabel(canvas, true);
  EXPECT_GT(s.count(label.left, label.top, 100, 100, kDarkRed), 0);
  EXPECT_EQ(s.count(100, 100, 300, 200, kDarkRed), 0);
  view.invalidated.clear();
  t.DrawNameLabel(canvas, false);
  ASSERT_EQ(view.invalidated.size(), 1u);
  // The label's pixels are taken back to twips (they scale with the zoom).
  EXPECT_EQ(view.invalidated[0].rect.right, 1500);
  EXPECT_EQ(view.invalidated[0].rect.bottom, 1500);
  const RECT d = app.view.PageAreaToDevice(view.invalidated[0]);
  EXPECT_EQ(d.left, label.left - 1);
  EXPECT_EQ(d.bottom, label.bottom + 1);
}

TEST(SequenceLabel, NumberLeftOfTheFrameInTheViewColour) {
  FakeApp app;
  doctest::FakeObjectDocument& view = *app.doc;
  app.view.seqNoColor = 0x00FF00;  // green
  CPWFieldBoxObject f(4, RECT{1500, 1500, 3000, 3000}, false, 7);
  PageSurface s;
  CPWGdiCanvas canvas(s.dc, nullptr);
  canvas.SetDrawnAt(app.Drawn());
  f.DrawSequenceLabel(canvas, 7, true);
  EXPECT_GT(s.count(80, 100, 100, 118, 0x00FF00), 40);
  EXPECT_EQ(s.count(100, 0, 300, 200, 0x00FF00), 0);
  EXPECT_EQ(s.count(0, 0, 300, 99, 0x00FF00), 0);
  EXPECT_GT(s.light(80, 100, 100, 118), 3);  // the digit

  app.doc->m_showSequenceNumbers = false;
  PageSurface hidden;
  CPWGdiCanvas hiddenCanvas(hidden.dc, nullptr);
  hiddenCanvas.SetDrawnAt(app.Drawn());
  f.DrawSequenceLabel(hiddenCanvas, 7, true);
  EXPECT_EQ(hidden.count(0, 0, 300, 200, 0x00FF00), 0);
  // Invalidating repaints the box itself, right edge on the frame.
  f.DrawSequenceLabel(hiddenCanvas, 7, false);
  ASSERT_EQ(view.invalidated.size(), 1u);
  EXPECT_EQ(view.invalidated[0].rect.right, 1500);
  EXPECT_EQ(view.invalidated[0].rect.top, 1500);
  EXPECT_EQ(view.invalidated[0].margin, 0);
  EXPECT_EQ(app.view.PageAreaToDevice(view.invalidated[0]).right, 100);
  EXPECT_EQ(app.view.PageAreaToDevice(view.invalidated[0]).top, 100);
}

}  // namespace labels_test
