#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "blend_modes.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "pdfcore/qxpdffunction.h"
#include "pdfcore/qxpdfname.h"
#include "pdfcore/qxpdfobjectimpl.h"
#include "pdfcore/qxpdfparser.h"
#include "layengine/ql_font.h"
#include "screenview/gdiplus.h"
#include "screenview/render_win.h"
#include "white_page.h"

namespace form_blend_test {

using namespace QelGdiCtl;
using QXPDFNS::QXPDFName;

struct Rgb {
  int r, g, b;
};

// A 96-dpi device over an image of w x h pixels, black as a new surface is.
struct Page : screenview_test::WhitePage {
  explicit Page(int w = 120, int h = 120, const MakeDevice& make = screenview_test::deviceWithoutFormatter)
      : WhitePage(w, h, screenview_test::Backdrop{0x000000}, make) {}
};

// Pixels of a context's surface.
Rgb pixel(HDC dc, int x, int y) {
  cairo_surface_t* s = gdi::contextSurface(dc);
  cairo_surface_flush(s);
  const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  const uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
  return Rgb{static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
}

// The alpha of a pixel of a context's surface.
int alphaAt(HDC dc, int x, int y) {
  cairo_surface_t* s = gdi::contextSurface(dc);
  cairo_surface_flush(s);
  const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  return static_cast<int>(reinterpret_cast<const uint32_t*>(row)[x] >> 24);
}

// Millimetres as lengths; one pixel at 96 dpi is 0.2646 mm.
QXLength px(double v) { return QXLength(static_cast<float>(v * 72.0 / 96.0)); }
QXRectT box(double l, double t, double r, double b) { return QXRectT(px(l), px(t), px(r), px(b)); }

void fill(QelRender::RenderDevice* d, const QXRectT& r, Rgb c) {
  d->setFillColor(QXColor(c.r, c.g, c.b));
  d->rectangle(r);
  d->fillPath();
}

#define EXPECT_RGB(got, want, tol)          \
  do {                                      \
    const Rgb g_ = (got), w_ = (want);      \
    EXPECT_NEAR(g_.r, w_.r, tol);           \
    EXPECT_NEAR(g_.g, w_.g, tol);           \
    EXPECT_NEAR(g_.b, w_.b, tol);           \
  } while (0)

// Backdrop, source, the ISO 32000-1 11.3.5 formulas in double precision and
// the pixel mutool draws (tools/fixtures/screenview_blend/blend_oracle.py);
// mutool's own arithmetic is within 4 of the formulas.
struct Case {
  QXPDFNS::QXPDFNameEnum mode;
  Rgb backdrop, source, want, mutool;
};
const Rgb kB1{204, 102, 51}, kS1{77, 153, 230}, kB2{30, 200, 120}, kS2{240, 60, 10};
const Case kCases[] = {
    {QXPDFNS::QXPDFN_Normal, kB1, kS1, {77, 153, 230}, {77, 153, 230}},
    {QXPDFNS::QXPDFN_Multiply, kB1, kS1, {62, 61, 46}, {62, 61, 46}},
    {QXPDFNS::QXPDFN_Screen, kB1, kS1, {219, 194, 235}, {219, 194, 235}},
    {QXPDFNS::QXPDFN_Overlay, kB1, kS1, {184, 122, 92}, {184, 122, 92}},
    {QXPDFNS::QXPDFN_Darken, kB1, kS1, {77, 102, 51}, {77, 102, 51}},
    {QXPDFNS::QXPDFN_Lighten, kB1, kS1, {204, 153, 230}, {204, 153, 230}},
    {QXPDFNS::QXPDFN_ColorDodge, kB1, kS1, {255, 255, 255}, {255, 255, 255}},
    {QXPDFNS::QXPDFN_ColorBurn, kB1, kS1, {86, 0, 29}, {86, 0, 29}},
    {QXPDFNS::QXPDFN_HardLight, kB1, kS1, {123, 133, 215}, {123, 133, 215}},
    {QXPDFNS::QXPDFN_SoftLight, kB1, kS1, {188, 114, 102}, {188, 114, 102}},
    {QXPDFNS::QXPDFN_Difference, kB1, kS1, {127, 51, 179}, {127, 51, 179}},
    {QXPDFNS::QXPDFN_Exclusion, kB1, kS1, {158, 133, 189}, {157, 133, 189}},
    {QXPDFNS::QXPDFN_Hue, kB1, kS1, {65, 141, 218}, {66, 142, 219}},
    {QXPDFNS::QXPDFN_Saturation, kB1, kS1, {204, 102, 51}, {204, 102, 51}},
    {QXPDFNS::QXPDFN_Color, kB1, kS1, {65, 141, 218}, {66, 142, 219}},
    {QXPDFNS::QXPDFN_Luminosity, kB1, kS1, {216, 114, 63}, {215, 113, 62}},
    {QXPDFNS::QXPDFN_Normal, kB2, kS2, {240, 60, 10}, {239, 59, 10}},
    {QXPDFNS::QXPDFN_Multiply, kB2, kS2, {28, 47, 5}, {27, 46, 5}},
    {QXPDFNS::QXPDFN_Screen, kB2, kS2, {242, 213, 125}, {241, 213, 124}},
    {QXPDFNS::QXPDFN_Overlay, kB2, kS2, {56, 171, 9}, {54, 170, 9}},
    {QXPDFNS::QXPDFN_Darken, kB2, kS2, {30, 60, 10}, {29, 59, 10}},
    {QXPDFNS::QXPDFN_Lighten, kB2, kS2, {240, 200, 120}, {239, 200, 119}},
    {QXPDFNS::QXPDFN_ColorDodge, kB2, kS2, {255, 255, 125}, {255, 255, 124}},
    {QXPDFNS::QXPDFN_ColorBurn, kB2, kS2, {16, 21, 0}, {14, 17, 0}},
    {QXPDFNS::QXPDFN_HardLight, kB2, kS2, {229, 94, 9}, {227, 93, 9}},
    {QXPDFNS::QXPDFN_SoftLight, kB2, kS2, {78, 177, 61}, {75, 177, 60}},
    {QXPDFNS::QXPDFN_Difference, kB2, kS2, {210, 140, 110}, {210, 141, 109}},
    {QXPDFNS::QXPDFN_Exclusion, kB2, kS2, {214, 166, 121}, {214, 167, 119}},
    {QXPDFNS::QXPDFN_Hue, kB2, kS2, {237, 104, 67}, {238, 103, 67}},
    {QXPDFNS::QXPDFN_Saturation, kB2, kS2, {0, 216, 115}, {0, 215, 114}},
    {QXPDFNS::QXPDFN_Color, kB2, kS2, {255, 98, 54}, {255, 97, 54}},
    {QXPDFNS::QXPDFN_Luminosity, kB2, kS2, {0, 167, 89}, {0, 166, 88}},
};

TEST(BlendModes, EveryModeAgreesWithAnOutsideRenderer) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(QXPDFName::toString(c.mode));
    // The formulas on their own: the oracle's 8-bit value within 1 (its own rounding).
    blend::Mode mode;
    ASSERT_TRUE(blend::modeOfName(c.mode, mode));
    const uint32_t b = static_cast<uint32_t>(c.backdrop.r << 16 | c.backdrop.g << 8 | c.backdrop.b);
    const uint32_t s = static_cast<uint32_t>(c.source.r << 16 | c.source.g << 8 | c.source.b);
    const uint32_t v = blend::compositeRgb(mode, b, s, 1.0f);
    EXPECT_RGB((Rgb{static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)}),
               c.want, 1);
    // Through a group on the device: the painted pixels blended, the rest of the canvas untouched.
    Page p;
    fill(p.dev.get(), box(0, 0, 120, 120), c.backdrop);
    QelRender::RenderDevice* g = p.dev->beginForm(box(10, 10, 90, 90), QXPDFName(c.mode), 1.0f);
    ASSERT_NE(g, nullptr);
    fill(g, box(20, 20, 60, 60), c.source);
    EXPECT_TRUE(p.dev->endForm(QXPDFName(), nullptr));
    EXPECT_RGB(pixel(p.dc, 40, 40), c.want, 1);
    EXPECT_RGB(pixel(p.dc, 40, 40), c.mutool, 4);
    EXPECT_RGB(pixel(p.dc, 75, 75), c.backdrop, 0);
    EXPECT_RGB(pixel(p.dc, 5, 5), c.backdrop, 0);
  }
  blend::Mode mode;
  EXPECT_FALSE(blend::modeOfName(QXPDFNS::QXPDFN_DeviceRGB, mode));
  Page p;
  EXPECT_EQ(p.dev->beginForm(box(10, 10, 90, 90), QXPDFName(QXPDFNS::QXPDFN_DeviceRGB), 1.0f), nullptr);
}

class Printer : public RenderWIN {
public:
  using RenderWIN::RenderWIN;
  bool isPrinting() const override { return true; }
};

TEST(TransparencyGroups, CanvasStartsAndRefusals) {
  {
    Page q(120, 120, [](QelEngine::Formatter*, HDC dc) -> RenderWIN* {
      return new Printer(nullptr, dc, 1, QXColor::getTransparent());
    });
    fill(q.dev.get(), box(0, 0, 120, 120), kB1);
    EXPECT_EQ(q.dev->beginForm(box(10, 10, 90, 90), QXPDFName(QXPDFNS::QXPDFN_Multiply), 1.0f), nullptr);
    EXPECT_EQ(q.dev->beginForm(box(10, 10, 90, 90), QXPDFName(QXPDFNS::QXPDFN_Normal), 0.5f), nullptr);
    auto* g = static_cast<RenderWIN*>(q.dev->beginForm(box(10, 10, 90, 90), QXPDFName(QXPDFNS::QXPDFN_Normal), 1));
    ASSERT_NE(g, nullptr);
    EXPECT_RGB(pixel(g->getDC(), 30, 30), (Rgb{255, 255, 255}), 0);
    EXPECT_TRUE(q.dev->endForm(QXPDFName(), nullptr));
  }
  Page p;
  fill(p.dev.get(), box(0, 0, 120, 120), kB1);
  // On the device's own pixels every canvas starts transparent, whatever the blend mode: the
  // group is composited by the alpha it paints.
  for (const auto name : {QXPDFNS::QXPDFN_Normal, QXPDFNS::QXPDFN_Multiply, QXPDFNS::QXPDFN_Screen}) {
    auto* g = static_cast<RenderWIN*>(p.dev->beginForm(box(10, 10, 90, 90), QXPDFName(name), 0.5f));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(alphaAt(g->getDC(), 30, 30), 0);
    // One group per device at a time.
    EXPECT_EQ(p.dev->beginForm(box(10, 10, 90, 90), QXPDFName(name), 0.5f), nullptr);
    EXPECT_TRUE(p.dev->endForm(QXPDFName(), nullptr));
  }
  // Reversed and empty boxes, a canvas beyond the cap, and endForm without a group.
  EXPECT_EQ(p.dev->beginForm(box(90, 10, 10, 90), QXPDFName(QXPDFNS::QXPDFN_Normal), 1), nullptr);
  EXPECT_EQ(p.dev->beginForm(box(10, 10, 10, 90), QXPDFName(QXPDFNS::QXPDFN_Normal), 1), nullptr);
  EXPECT_EQ(p.dev->beginForm(RECT{0, 0, 3000, 3000}, QXPDFName(QXPDFNS::QXPDFN_Normal), 1, 1e5f), nullptr);
  EXPECT_EQ(p.dev->beginSoftMask(QXPDFName(QXPDFNS::QXPDFN_Luminosity), QXColor(0, 0, 0), false, false), nullptr);
  EXPECT_FALSE(p.dev->endForm(QXPDFName(), nullptr));
  EXPECT_RGB(pixel(p.dc, 40, 40), kB1, 0);
}

TEST(TransparencyGroups, AlphaAndColourSpaces) {
  Page p;
  fill(p.dev.get(), box(0, 0, 120, 120), (Rgb{0, 0, 0}));
  // Screen over black at 0.5: half the source.
  auto* g = p.dev->beginForm(box(10, 10, 90, 90), QXPDFName(QXPDFNS::QXPDFN_Screen), 0.5f);
  ASSERT_NE(g, nullptr);
  fill(g, box(20, 20, 60, 60), (Rgb{200, 100, 50}));
  EXPECT_TRUE(p.dev->endForm(QXPDFName(), nullptr));
  EXPECT_RGB(pixel(p.dc, 40, 40), (Rgb{100, 50, 25}), 1);

  // Multiply in a CMYK group blends the complemented inks: still darker than both.
  fill(p.dev.get(), box(0, 0, 120, 120), kB1);
  g = p.dev->beginForm(box(10, 10, 90, 90), QXPDFName(QXPDFNS::QXPDFN_Multiply), 1.0f);
  fill(g, box(20, 20, 60, 60), kS1);
  EXPECT_TRUE(p.dev->endForm(QXPDFName(QXPDFNS::QXPDFN_DeviceCMYK), nullptr));
  const Rgb m = pixel(p.dc, 40, 40);
  EXPECT_LE(m.r, 77);
  EXPECT_LE(m.g, 102);
  EXPECT_LE(m.b, 51);
  // Hue blends in RGB whatever the group's space.
  fill(p.dev.get(), box(0, 0, 120, 120), kB2);
  g = p.dev->beginForm(box(10, 10, 90, 90), QXPDFName(QXPDFNS::QXPDFN_Hue), 1.0f);
  fill(g, box(20, 20, 60, 60), kS2);
  EXPECT_TRUE(p.dev->endForm(QXPDFName(QXPDFNS::QXPDFN_DeviceCMYK), nullptr));
  EXPECT_RGB(pixel(p.dc, 40, 40), (Rgb{238, 103, 67}), 1);
}

// A transfer function y = 3x - 1 (outputs outside [0, 1] for dark and light masks).
class Steep : public QXPDFNS::QXPDFFunction {
public:
  bool evaluate(QXPDFNS::QXPDFParser& parser, bool) override {
    const float x = parser.popObject()->getNumber();
    inputs.push_back(x);
    parser.pushObject(new QXPDFNS::QXPDFObjectReal(3 * x - 1));
    return true;
  }
  std::vector<float> inputs;
};

TEST(TransparencyGroups, LuminositySoftMasks) {
  struct MaskCase {
    Rgb backdrop;       // of the mask group
    bool paintMask;     // a grey square painted on the mask
    bool steep;         // through the transfer function
    Rgb want;
  };
  const Rgb grey{160, 160, 160};
  const MaskCase cases[] = {
      {{255, 255, 255}, false, false, kS1},  // white: the group's own alpha
      {{0, 0, 0}, false, false, kB1},        // black: the group is hidden
      {{0, 0, 0}, true, false, {124, 134, 163}},  // grey: alpha 0.627
      {{255, 255, 255}, false, true, kS1},   // 3 - 1 = 2, clamped to 1
      {{0, 0, 0}, true, true, {92, 147, 209}},    // 3 x 0.627 - 1 = 0.882
  };
  for (const MaskCase& c : cases) {
    Page p;
    fill(p.dev.get(), box(0, 0, 120, 120), kB1);
    auto* g = p.dev->beginForm(box(10, 10, 90, 90), QXPDFName(QXPDFNS::QXPDFN_Normal), 1.0f);
    ASSERT_NE(g, nullptr);
    fill(g, box(20, 20, 60, 60), kS1);
    auto* mask = p.dev->beginSoftMask(QXPDFName(QXPDFNS::QXPDFN_Luminosity),
                                      QXColor(c.backdrop.r, c.backdrop.g, c.backdrop.b), false, false);
    ASSERT_NE(mask, nullptr);
    if (c.paintMask) fill(mask, box(10, 10, 90, 90), grey);
    QXCommonNS::QXPtr<Steep> fn(new Steep);
    EXPECT_TRUE(p.dev->endForm(QXPDFName(), c.steep ? fn.get() : nullptr));
    EXPECT_RGB(pixel(p.dc, 40, 40), c.want, 1);
    EXPECT_RGB(pixel(p.dc, 70, 70), kB1, 0);
    // One evaluation per mask colour.
    if (c.steep) { EXPECT_EQ(fn->inputs.size(), 1u); }
  }
  // A masked group that paints nothing leaves the backdrop as it was, though its canvas starts black.
  Page p;
  fill(p.dev.get(), box(0, 0, 120, 120), kB1);
  auto* g = p.dev->beginForm(box(10, 10, 90, 90), QXPDFName(QXPDFNS::QXPDFN_Screen), 1.0f);
  ASSERT_NE(g, nullptr);
  ASSERT_NE(p.dev->beginSoftMask(QXPDFName(QXPDFNS::QXPDFN_Luminosity), QXColor(255, 255, 255), false, false),
            nullptr);
  EXPECT_TRUE(p.dev->endForm(QXPDFName(), nullptr));
  EXPECT_RGB(pixel(p.dc, 40, 40), kB1, 0);
}

TEST(TransparencyGroups, NestedGroupsAndCoverage) {
  // Inside an enclosing group that has not painted there, Multiply is Normal; Difference stays.
  const std::pair<QXPDFNS::QXPDFNameEnum, Rgb> inner[] = {{QXPDFNS::QXPDFN_Multiply, kS1},
                                                          {QXPDFNS::QXPDFN_Difference, {127, 51, 179}}};
  for (const auto& [name, want] : inner) {
    Page p;
    fill(p.dev.get(), box(0, 0, 120, 120), kB1);
    auto* outer = static_cast<RenderWIN*>(p.dev->beginForm(box(5, 5, 110, 110), QXPDFName(QXPDFNS::QXPDFN_Normal), 1));
    ASSERT_NE(outer, nullptr);
    fill(outer, box(80, 80, 100, 100), (Rgb{0, 0, 255}));
    auto* g = outer->beginForm(box(10, 10, 90, 90), QXPDFName(name), 1.0f);
    ASSERT_NE(g, nullptr);
    fill(g, box(20, 20, 60, 60), kS1);
    EXPECT_TRUE(outer->endForm(QXPDFName(), nullptr));
    // The outer coverage now holds the inner group's pixels beside its own.
    // (The outer canvas starts 2 pixels left of and above its box.)
    EXPECT_RGB(pixel(outer->getMirrorDC(), 37, 37), (Rgb{255, 255, 255}), 0);
    EXPECT_RGB(pixel(outer->getMirrorDC(), 87, 87), (Rgb{255, 255, 255}), 0);
    EXPECT_RGB(pixel(outer->getMirrorDC(), 67, 67), (Rgb{0, 0, 0}), 0);
    EXPECT_TRUE(p.dev->endForm(QXPDFName(), nullptr));
    EXPECT_RGB(pixel(p.dc, 40, 40), want, 1);
    EXPECT_RGB(pixel(p.dc, 90, 90), (Rgb{0, 0, 255}), 0);
    EXPECT_RGB(pixel(p.dc, 70, 70), kB1, 0);
  }
  // A hundred groups inside one another: each composites into the one around it.
  Page p;
  fill(p.dev.get(), box(0, 0, 120, 120), (Rgb{255, 255, 255}));
  std::vector<QelRender::RenderDevice*> chain{p.dev.get()};
  for (int i = 0; i < 100; ++i) {
    auto* g = chain.back()->beginForm(box(10, 10, 90, 90), QXPDFName(QXPDFNS::QXPDFN_Multiply), 1.0f);
    ASSERT_NE(g, nullptr);
    chain.push_back(g);
  }
  fill(chain.back(), box(20, 20, 60, 60), (Rgb{128, 128, 128}));
  for (int i = 100; i-- > 0;) EXPECT_TRUE(chain[static_cast<size_t>(i)]->endForm(QXPDFName(), nullptr));
  EXPECT_RGB(pixel(p.dc, 40, 40), (Rgb{128, 128, 128}), 1);
  EXPECT_RGB(pixel(p.dc, 70, 70), (Rgb{255, 255, 255}), 0);
}

// Text, a triangle and a pattern fill drawn in a Multiply group over white land as they land
// drawn directly: on a device whose y axis runs up the page (as the page player sets it) and
// on one turned by a quarter, by GDI and smoothed. A canvas mirrored against the device held
// the text upside down, one turned by a quarter held nothing, the smoothed edges the coverage
// missed kept the backdrop, and pattern cells lay from the canvas's corner.
TEST(TransparencyGroups, GroupsDrawAsTheDeviceDoes) {
  static QelFont::QLFontManager fonts;
  QXCommonNS::QXPtr<QLFont> font = fonts.selectFont(u"DejaVu Sans", 0, QXCommonNS::QXScript(USCRIPT_LATIN),
                                                    QXCommonNS::QXLang("en"), 400, QXName("normal"));
  ASSERT_TRUE(font && font->getFontInfo());
  struct Case {
    const char* name;
    float a, b, c, d, f;  // the page's transform; f in pixels
    bool smooth;
  };
  const Case cases[] = {{"y up", 1, 0, 0, -1, 120, false},
                        {"y up, smoothed", 1, 0, 0, -1, 120, true},
                        {"turned", 0, 1, 1, 0, 0, false},
                        {"turned, smoothed", 0, 1, 1, 0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QXCommonNS::QXPtr<GdiPlusDllLoader> loader(c.smooth ? new GdiPlusDllLoader : nullptr);
    auto draw = [&](QelRender::RenderDevice* d) {
      d->setFillColor(QXColor(200, 30, 30));
      d->moveTo(px(10), px(10));
      d->lineTo(px(70), px(10));
      d->lineTo(px(10), px(50));
      d->closePath();
      d->fillPath();
      d->saveDevice(false);
      d->transform(1, 0, 0, -1, px(10.4), px(80.4));  // text space, as the player turns it over
      d->setFillColor(QXColor(20, 20, 220));
      d->showText(font.get(), px(24), px(0), px(0), UnicodeString(u"Rgb"), QXWritingMode(), 1);
      d->restoreDevice(false);
      // A tiling pattern: a cell of two squares, one corner of it red, the opposite one green.
      const UnicodeString cells(u"cells");
      // (Cell edges off the pixel edges, where a fiftieth of a pixel decides nothing.)
      ASSERT_TRUE(d->beginPattern(cells, box(0, 0, 12, 12), box(0, 0, 12, 12), px(12), px(12),
                                  QXTransMatrix(1, 0, 0, 1, 0.3f, 0.3f)));
      d->setFillColor(QXColor(230, 0, 0));
      d->rectangle(box(0, 0, 6, 6));
      d->fillPath();
      d->setFillColor(QXColor(0, 160, 0));
      d->rectangle(box(6, 6, 12, 12));
      d->fillPath();
      d->endPattern();
      d->setFillColor(cells);
      d->rectangle(box(72, 55, 96, 96));
      d->fillPath();
    };
    auto render = [&](bool grouped, double at) {
      screenview_test::WhitePage p(120, 120, nullptr, false, screenview_test::deviceWithoutFormatter);
      EXPECT_EQ(p.dev->getGdiPlusGraphics() != nullptr, c.smooth);
      p.dev->saveDevice(false);
      p.dev->transform(c.a, c.b, c.c, c.d, px(0), px(c.f));
      if (grouped) {
        QelRender::RenderDevice* g =
            p.dev->beginForm(box(at, at, 100 + at, 100 + at), QXPDFName(QXPDFNS::QXPDFN_Multiply), 1);
        EXPECT_NE(g, nullptr);
        if (g) draw(g);
        EXPECT_TRUE(p.dev->endForm(QXPDFName(), nullptr));
      } else {
        draw(p.dev.get());
      }
      p.dev->restoreDevice(false);
      std::vector<uint32_t> px;
      for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) px.push_back(p.at(x, y));
      return px;
    };
    const std::vector<uint32_t> direct = render(false, 0);
    // The group's box on whole pixels and between them.
    for (double at : {0.0, 3.37, 5.5}) {
      SCOPED_TRACE(at);
      const std::vector<uint32_t> grouped = render(true, at);
      int ink = 0, differ = 0;
      for (size_t i = 0; i < direct.size(); ++i) {
        ink += direct[i] != 0xFFFFFF;
        // The canvas lies within a fiftieth of a pixel of the device's pixels, and edges turned in
        // another order: smoothed edges may come out a sample step apart.
        for (int shift : {0, 8, 16})
          if (std::abs(int((direct[i] >> shift) & 0xFF) - int((grouped[i] >> shift) & 0xFF)) > 16) {
            ++differ;
            break;
          }
      }
      EXPECT_GT(ink, 1000);
      // Smoothed, the pattern's tiles go on whole pixels: one row of them may land a pixel apart.
      EXPECT_LE(differ, c.smooth ? 24 : 0);
    }
  }
}

// Columns a pixel wide every other pixel and red rows every rowStep over a 120-pixel page, for
// pixels moved or written where they should not be; the page's pixels, row by row.
std::vector<uint32_t> stripes(screenview_test::WhitePage& p, Rgb column, int rowStep) {
  for (int x = 0; x < 120; x += 2) fill(p.dev.get(), box(x, 0, x + 1, 120), column);
  for (int y = 0; y < 120; y += rowStep) fill(p.dev.get(), box(0, y, 120, y + 1), Rgb{255, 0, 0});
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x) pixels.push_back(p.at(x, y));
  return pixels;
}

// A composited group whose box falls between pixels gives back every backdrop pixel it did not
// paint as it was: stripes a pixel wide stay in place up to the box's edges.
TEST(TransparencyGroups, BoxesBetweenPixelsKeepTheBackdrop) {
  for (double at : {0.0, 0.2, 0.5, 0.8}) {
    SCOPED_TRACE(at);
    screenview_test::WhitePage p(120, 120, nullptr, false, screenview_test::deviceWithoutFormatter);
    const std::vector<uint32_t> before = stripes(p, Rgb{0, 0, 0}, 2);
    QelRender::RenderDevice* g =
        p.dev->beginForm(box(10 + at, 10 + at, 90 + at, 90 + at), QXPDFName(QXPDFNS::QXPDFN_Normal), 0.5f);
    ASSERT_NE(g, nullptr);
    fill(g, box(40, 40, 50, 50), Rgb{0, 0, 255});
    EXPECT_TRUE(p.dev->endForm(QXPDFName(), nullptr));
    int moved = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 120; ++x)
        if ((x < 40 || x >= 50 || y < 40 || y >= 50) && p.at(x, y) != before[size_t(y * 120 + x)]) ++moved;
    EXPECT_EQ(moved, 0);
    EXPECT_RGB(pixel(p.dc, 44, 45), (Rgb{0, 0, 128}), 1);  // over a black column
  }
}

// A group composited back writes only inside its device's clip (a rectangle off the pixel
// origin, a triangle): outside it the striped backdrop stays as it was, copied or blended.
TEST(TransparencyGroups, CompositingKeepsToTheDevicesClip) {
  struct Case {
    const char* name;
    bool triangle;
    QXPDFNS::QXPDFNameEnum mode;
    float alpha;
  };
  const Case cases[] = {{"rectangle, copied", false, QXPDFNS::QXPDFN_Normal, 1},
                        {"rectangle, blended", false, QXPDFNS::QXPDFN_Multiply, 0.5f},
                        {"triangle, copied", true, QXPDFNS::QXPDFN_Normal, 1},
                        {"triangle, blended", true, QXPDFNS::QXPDFN_Multiply, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screenview_test::WhitePage p(120, 120, nullptr, false, screenview_test::deviceWithoutFormatter);
    const std::vector<uint32_t> before = stripes(p, Rgb{128, 128, 128}, 3);
    QelRender::RenderDevice* d = p.dev.get();
    d->saveDevice(false);
    if (c.triangle) {
      d->moveTo(px(30), px(10));
      d->lineTo(px(110), px(10));
      d->lineTo(px(30), px(90));
      d->closePath();
    } else {
      d->rectangle(box(33, 17, 71, 63));
    }
    d->clipPath();
    QelRender::RenderDevice* g = d->beginForm(box(10, 10, 100, 100), QXPDFName(c.mode), c.alpha);
    ASSERT_NE(g, nullptr);
    fill(g, box(20, 20, 95, 95), Rgb{0, 0, 255});
    EXPECT_TRUE(d->endForm(QXPDFName(), nullptr));
    d->restoreDevice(false);
    // Pixel centres a pixel or more from the clip's edges and the fill's.
    auto depth = [&](double x, double y) {
      const double clip = c.triangle ? std::min({x - 30, y - 10, (120 - x - y) / std::sqrt(2.0)})
                                     : std::min({x - 33, 71 - x, y - 17, 63 - y});
      return std::min({clip, x - 20, 95 - x, y - 20, 95 - y});
    };
    int outside = 0, moved = 0, inside = 0, painted = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 120; ++x) {
        const double d = depth(x + 0.5, y + 0.5);
        const uint32_t was = before[size_t(y * 120 + x)], now = p.at(x, y);
        if (d <= -1) ++outside, moved += now != was;
        if (d >= 1) ++inside, painted += now != was;
      }
    EXPECT_GT(outside, 5000);
    EXPECT_EQ(moved, 0);
    EXPECT_GT(inside, 500);
    EXPECT_EQ(painted, inside);
  }
}

}  // namespace form_blend_test
