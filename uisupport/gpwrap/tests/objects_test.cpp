/*
 * Checks the library binding, colour packing, pens, matrices and fonts mostly by reading the
 * values behind handle(), without drawing. The binding tests change state that outlasts a single
 * call, so their fixture clears it again for the tests that follow. Pen and colour tests compare
 * exact stored numbers, and the font test follows the font selected into a device context.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gdi/gdi_font.h"
#include "gp_internal.h"
#include "gpwrap/gp_graphics.h"
#include "scene_helpers.h"

using namespace QxGdiPlus;

namespace {

class BindingFault : public ::testing::Test {
protected:
  // Runs after a failed assertion too. The fault is cleared before the reset, so the next load
  // starts with neither a fault nor a remembered failure.
  void TearDown() override {
    binding::setFault(binding::Fault::None);
    binding::reset();
  }
};

TEST_F(BindingFault, UsableUnlessTheLoadFailsAndThenForGood) {
  binding::reset();
  EXPECT_TRUE(QLGpGraphics::isGdiplusAvailable());
  // Each round must reset first and set the fault before asking, because the first answer is kept.
  // Clearing the fault afterwards does not bring the library back, and even the PNG encoder is
  // then denied.
  for (auto fault : {binding::Fault::NoLibrary, binding::Fault::NoTestPath}) {
    binding::reset();
    binding::setFault(fault);
    EXPECT_FALSE(QLGpGraphics::isGdiplusAvailable());
    binding::setFault(binding::Fault::None);
    EXPECT_FALSE(QLGpGraphics::isGdiplusAvailable());  // no retry
    EXPECT_FALSE(QLGpImage::isDestinationType(u"image/png"));
  }
}

// Types are compared character by character, so other case or a trailing space is refused.
TEST(Binding, EncodersByExactMimeType) {
  EXPECT_TRUE(QLGpImage::isDestinationType(u"image/jpeg"));
  EXPECT_TRUE(QLGpImage::isDestinationType(u"image/png"));
  EXPECT_FALSE(QLGpImage::isDestinationType(u"IMAGE/JPEG"));
  EXPECT_FALSE(QLGpImage::isDestinationType(u"image/jpeg "));
  EXPECT_FALSE(QLGpImage::isDestinationType(u"image/gif"));  // the graphic service writes no GIF
}

// Opacity is multiplied by 255 and cut to a whole number, so 0.5 gives 127, or 0x7F. Values
// outside 0 to 1 are clamped, and the colour survives even at alpha 0. COLORREF keeps red in the
// low byte while the result has it above green and blue, so the order is reversed on the way.
TEST(Colour, OpacityIsTruncatedAndClamped) {
  EXPECT_EQ(toArgb(1.5f, RGB(255, 0, 0)), 0xFFFF0000u);
  EXPECT_EQ(toArgb(-0.2f, RGB(255, 0, 0)), 0x00FF0000u);
  EXPECT_EQ(toArgb(0.5f, RGB(1, 2, 3)), 0x7F010203u);  // 127.5 truncated
  QLGpSolidBrush opaque(RGB(0, 0x80, 0xFF));
  EXPECT_EQ(opaque.handle()->color, 0xFF0080FFu);
  QLGpSolidBrush defaulted[2];
  EXPECT_EQ(defaulted[1].handle()->color, 0xFF000000u);
  QLGpSolidBrush argb(0x40, 1, 2, 3);
  EXPECT_EQ(argb.handle()->color, 0x40010203u);
  argb.setColor(1.5f, RGB(255, 0, 0));
  EXPECT_EQ(argb.handle()->color, 0xFFFF0000u);
}

// Expected dashes are the lengths divided by the reference width: 6 and 2 over 2 give 3 and 1. A
// dash of zero length becomes 0.001 and the gap after it shrinks by one width, so 0 and 4 give
// 0.001 and 3. An odd list is doubled because dashes and gaps swap roles on the second pass.
TEST(Pen, UserStyleBecomesWidthMultiples) {
  struct Case {
    float width;
    std::vector<uint32_t> lengths;
    float reference;
    std::vector<float> dashes;
  } cases[] = {
      {2, {6, 2}, 2, {3, 1}},
      {1, {0, 4}, 1, {0.001f, 3}},
      {1, {1, 2, 3}, 1, {1, 2, 3, 1, 2, 3}},   // odd patterns repeat once
      {1, {4, 2}, 2, {2, 1}},                  // scaled down to the thinner pen
      {0, {6, 2}, 2, {3, 1}},                  // no width: the reference width
      {1, {0, 0}, 1, {0.001f, 0}},             // a gap never goes negative
  };
  for (const Case& c : cases) {
    QLGpPen pen(RGB(0, 0, 0), c.width);
    pen.setUserStyle(0, c.lengths.data(), static_cast<int>(c.lengths.size()), c.reference);
    ASSERT_TRUE(pen.handle()->dashed);
    ASSERT_EQ(pen.handle()->dashes.size(), c.dashes.size());
    for (size_t i = 0; i < c.dashes.size(); ++i) EXPECT_FLOAT_EQ(pen.handle()->dashes[i], c.dashes[i]) << i;
  }
  QLGpPen pen(RGB(0, 0, 0), 4);
  const uint32_t style[2] = {8, 8};
  // An offset of 6 over the reference of 4 gives 1.5. The null list that follows must turn the
  // dashed pen solid again.
  pen.setUserStyle(6, style, 2, 4);
  EXPECT_FLOAT_EQ(pen.handle()->dashOffset, 1.5f);  // the offset is not scaled
  pen.setUserStyle(0, nullptr, 2, 4);
  EXPECT_FALSE(pen.handle()->dashed);
  QLGpPen none(RGB(0, 0, 0), 0);
  none.setUserStyle(0, style, 2, 0);  // nothing to measure by: solid, no division by zero
  EXPECT_FALSE(none.handle()->dashed);
}

// Each call replaces the earlier setting. A square cap applies to the ends of the line while the
// dashes become flat, whereas round applies to the dashes as well.
TEST(Pen, CapsAndJoinsFromGdiFlags) {
  using detail::LineCap;
  using detail::LineJoin;
  QLGpPen pen;
  EXPECT_FLOAT_EQ(pen.handle()->width, 1);
  pen.setLineCap(0);
  EXPECT_EQ(pen.handle()->dashCap, LineCap::Round);
  pen.setLineCap(256);
  EXPECT_EQ(pen.handle()->startCap, LineCap::Square);
  EXPECT_EQ(pen.handle()->dashCap, LineCap::Flat);
  pen.setLineCap(512);
  EXPECT_EQ(pen.handle()->endCap, LineCap::Flat);
  pen.setLineJoin(0);
  EXPECT_EQ(pen.handle()->join, LineJoin::Round);
  pen.setLineJoin(4096);
  EXPECT_EQ(pen.handle()->join, LineJoin::Bevel);
  pen.setLineJoin(8192);
  EXPECT_EQ(pen.handle()->join, LineJoin::MiterClipped);
}

TEST(Matrix, ElementsInWorldTransformOrder) {
  // Six different values reveal any two elements that change places.
  const XFORM x{1, 2, 3, 4, 5, 6};
  float e[6];
  QLGpMatrix(x).getMarixElements(e);
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(e[i], static_cast<float>(i + 1));
  QLGpMatrix().getMarixElements(e);
  EXPECT_FLOAT_EQ(e[0], 1);
  EXPECT_FLOAT_EQ(e[1], 0);
  EXPECT_FLOAT_EQ(e[3], 1);
}

TEST(Font, MadeOnceForTheSameContextFont) {
  gptest::Canvas canvas(10, 10);
  // A negative height asks for the em size itself, so exactly 20 is expected. The positive 30 used
  // later is a cell height, which also includes internal leading.
  HFONT font = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
  ASSERT_NE(font, nullptr);
  HGDIOBJ old = SelectObject(canvas.dc(), font);
  ASSERT_TRUE(QLGpFont::isFontAvailable(canvas.dc()));
  QLGpFont gp(canvas.dc());
  ASSERT_TRUE(gp.isFontAvailable());
  const detail::GpFont* first = gp.handle();
  EXPECT_FLOAT_EQ(first->emSize, 20);
  gp.createFont(canvas.dc());
  // The same pointer shows that a second call with an unchanged context font keeps the existing
  // object.
  EXPECT_EQ(gp.handle(), first);
  HFONT other = CreateFontW(30, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
  SelectObject(canvas.dc(), other);
  gp.createFont(canvas.dc());
  ASSERT_TRUE(gp.isFontAvailable());
  EXPECT_LT(gp.handle()->emSize, 30.0f);  // a cell height of 30 holds a smaller em
  EXPECT_GT(gp.handle()->emSize, 20.0f);
  // GDI does not delete a font that is still selected, so another one must go back into the
  // context before the deletes can succeed.
  SelectObject(canvas.dc(), old ? old : GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_EQ(DeleteObject(font), 1);
  EXPECT_EQ(DeleteObject(other), 1);
}

}  // namespace
