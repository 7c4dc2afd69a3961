/*
 * Draws short strings through the wrapper and judges them by where the ink falls, with no outside
 * renderer. The fixture owns one GDI font; its draw() selects that font into a canvas, hands a
 * graphics object, font and brush to the test's lambda, and puts another font back afterwards. The
 * tests then read the canvas pixel by pixel or reduce it to the box around its ink. Most limits
 * are loose, such as 30 pixels for a line of the 24-pixel font, so they check layout and not glyph
 * shapes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "gdi/gdi_font.h"
#include "gpwrap/gp_graphics.h"
#include "scene_helpers.h"

using namespace QxGdiPlus;
using gptest::Canvas;

namespace {

struct Ink {
  // The start values are inside out, so the first inked pixel sets all four edges through min and
  // max. The edges are inclusive, and right stays -1 on a blank canvas.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool any() const { return right >= 0; }
};

Ink inkOf(const Canvas& c) {
  Ink ink;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x)
      if (c.pixel(x, y) != 0xFFFFFFFFu) {
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

class Text : public ::testing::Test {
protected:
  void SetUp() override {
    // In GDI a negative height asks for the height of the characters, here 24 units, and not of
    // the whole line cell.
    font_ = CreateFontW(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
    ASSERT_NE(font_, nullptr);
  }
  void TearDown() override { EXPECT_EQ(DeleteObject(font_), 1); }
  // Draws with the test font selected into the canvas.
  template <class F>
  void draw(Canvas& c, F f) {
    HGDIOBJ old = SelectObject(c.dc(), font_);
    {
      QLGpGraphics g(c.dc());
      // This font is built from the context alone, so the test font must be selected before this
      // point.
      QLGpFont font(c.dc());
      ASSERT_TRUE(font.isFontAvailable());
      QLGpSolidBrush brush(RGB(0, 0, 0));
      f(g, font, brush);
    }
    // a new context holds no font: the stock one takes the test font's place
    SelectObject(c.dc(), old ? old : GetStockObject(DEFAULT_GUI_FONT));
  }
  HFONT font_ = nullptr;
};

TEST_F(Text, SubstringToTheEndDrawsTheSameAsThatText) {
  Canvas part(300, 60), whole(300, 60);
  draw(part, [](QLGpGraphics& g, QLGpFont& f, QLGpBrush& b) {
    g.drawString(icu::UnicodeString(u"abcdef"), 2, -1, &f, 10, 10, nullptr, &b);
  });
  draw(whole, [](QLGpGraphics& g, QLGpFont& f, QLGpBrush& b) { g.drawString(u"cdef", 4, &f, 10, 10, nullptr, &b); });
  // Two blank canvases would also compare equal, so the text must first be shown to be there.
  ASSERT_GT(part.inked(), 50);
  int differ = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 300; ++x) differ += part.pixel(x, y) != whole.pixel(x, y);
  EXPECT_EQ(differ, 0);
  const Ink ink = inkOf(part);
  EXPECT_GE(ink.top, 10);   // the layout point is the top of the line
  EXPECT_LE(ink.bottom, 10 + 30);
  EXPECT_GE(ink.left, 10);
  Canvas three(300, 60);
  draw(three, [](QLGpGraphics& g, QLGpFont& f, QLGpBrush& b) { g.drawString(u"cdef", 3, &f, 10, 10, nullptr, &b); });
  EXPECT_LT(inkOf(three).right, ink.right);  // the length counts
}

TEST_F(Text, AlignmentsPlaceTheLineInItsRectangle) {
  Canvas c(300, 100);
  draw(c, [](QLGpGraphics& g, QLGpFont& f, QLGpBrush& b) {
    QLGpStringFormat format;
    format.setAlign(QLGpStringFormat::StringAlignmentCenter);
    format.setLineAlign(QLGpStringFormat::StringAlignmentFar);
    // The word reads the same from both ends, so the middle of its ink lies close to the middle of
    // the line, 300 / 2 = 150.
    g.drawString(icu::UnicodeString(u"xmx"), 0, 3, &f, RECT{0, 0, 300, 100}, &format, &b);
  });
  const Ink ink = inkOf(c);
  ASSERT_TRUE(ink.any());
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 150, 3);
  EXPECT_GT(ink.top, 60);
}

TEST_F(Text, RectanglesWrapAtSpacesUnlessTold) {
  Canvas wrapped(120, 200), single(120, 200);
  const RECT box{0, 0, 120, 200};
  draw(wrapped, [&](QLGpGraphics& g, QLGpFont& f, QLGpBrush& b) {
    g.drawString(u"one two three four", -1, &f, box, nullptr, &b);
  });
  draw(single, [&](QLGpGraphics& g, QLGpFont& f, QLGpBrush& b) {
    QLGpStringFormat format(StringFormatFlagsNoWrap, 0);
    g.drawString(u"one two three four", -1, &f, box, &format, &b);
  });
  const Ink w = inkOf(wrapped), s = inkOf(single);
  ASSERT_TRUE(w.any() && s.any());
  EXPECT_GT(w.bottom - w.top, 30);  // two lines or more
  EXPECT_LT(s.bottom - s.top, 30);
  EXPECT_EQ(s.right, 119);  // one line, clipped at the rectangle
}

TEST_F(Text, VerticalTextRunsDownwards) {
  Canvas c(100, 200);
  draw(c, [](QLGpGraphics& g, QLGpFont& f, QLGpBrush& b) {
    QLGpStringFormat format(StringFormatFlagsDirectionVertical, 0);
    g.drawString(u"abcd", 4, &f, 10, 10, &format, &b);
  });
  const Ink ink = inkOf(c);
  ASSERT_TRUE(ink.any());
  EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left));
}

TEST_F(Text, UnderlineAndStrikeoutOfTheLogicalFont) {
  Canvas plain(200, 60), decorated(200, 60);
  draw(plain, [](QLGpGraphics& g, QLGpFont& f, QLGpBrush& b) { g.drawString(u"nnnn", 4, &f, 10, 10, nullptr, &b); });
  HFONT lined = CreateFontW(-24, 0, 0, 0, FW_NORMAL, 0, 1, 1, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
  // draw() uses font_, so the lined font takes its place for one call. The second swap must come
  // before the deletion, or TearDown would delete the wrong font.
  std::swap(font_, lined);
  draw(decorated, [](QLGpGraphics& g, QLGpFont& f, QLGpBrush& b) {
    g.drawString(u"nnnn", 4, &f, 10, 10, nullptr, &b);
  });
  std::swap(font_, lined);
  EXPECT_EQ(DeleteObject(lined), 1);
  const Ink a = inkOf(plain), b = inkOf(decorated);
  EXPECT_GT(b.bottom, a.bottom);  // the underline lies below the baseline
  // the strikeout: a row through the letters inked from end to end
  auto solidRows = [&a](const Canvas& c) {
    int rows = 0;
    for (int y = a.top; y <= a.bottom; ++y) {
      bool solid = true;
      // The rows and columns come from the plain text's ink for both canvases, without its
      // outermost columns. The gaps between the letters break each row of the plain text, so only
      // a line drawn across can make a row solid.
      for (int x = a.left + 1; x < a.right && solid; ++x) solid = c.pixel(x, y) != 0xFFFFFFFFu;
      rows += solid;
    }
    return rows;
  };
  EXPECT_EQ(solidRows(plain), 0);
  EXPECT_GE(solidRows(decorated), 1);
}

TEST_F(Text, NothingWithoutFontOrBrush) {
  Canvas c(100, 50);
  draw(c, [](QLGpGraphics& g, QLGpFont& f, QLGpBrush& b) {
    g.drawString(u"abc", 3, nullptr, 5, 5, nullptr, &b);
    g.drawString(u"abc", 3, &f, 5, 5, nullptr, nullptr);
    g.drawString(icu::UnicodeString(u"abc"), 9, 4, &f, 5, 5, nullptr, &b);  // past the end: nothing
  });
  EXPECT_EQ(c.inked(), 0);
}

}  // namespace
