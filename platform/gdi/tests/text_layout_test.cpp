// Text laid out by the context: justification over the spaces, partial extents.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_text.h"
#include "white_surface.h"

namespace text_layout_test {

namespace {

struct Page : gdi_test::WhiteSurface {
  Page(const char16_t* face, int height) : WhiteSurface(400, 80) {
    font = CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, PROOF_QUALITY, 0, face);
    old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BASELINE);
  }
  ~Page() {
    SelectObject(dc, old);
    DeleteObject(font);
  }
  // The first and last inked columns; -1 when none.
  std::pair<int, int> columns() {
    int first = -1, last = -1;
    for (int x = 0; x < 400; ++x)
      for (int y = 0; y < 80; ++y)
        if (at(x, y) != 0xFFFFFF) {
          last = x;
          if (first < 0) first = x;
          break;
        }
    return {first, last};
  }
  void clear() {
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  HFONT font;
  HGDIOBJ old;
};

}  // namespace

TEST(GdiTextLayout, JustificationGrowsTheSpaces) {
  Page p(u"DejaVu Sans", -20);
  const char16_t* text = u"ab cd ef";
  ASSERT_TRUE(TextOutW(p.dc, 10, 50, text, 8));
  const auto natural = p.columns();
  // 31 units over two breaks: the last word 31 further, the first in place.
  p.clear();
  ASSERT_TRUE(SetTextJustification(p.dc, 31, 2));
  ASSERT_TRUE(TextOutW(p.dc, 10, 50, text, 8));
  const auto justified = p.columns();
  EXPECT_EQ(justified.first, natural.first);
  EXPECT_NEAR(justified.second, natural.second + 31, 1);  // whole-unit advances
  // Glyph ids and explicit advances are drawn as given.
  p.clear();
  const int dx[8] = {12, 12, 6, 12, 12, 6, 12, 12};
  ASSERT_TRUE(ExtTextOutW(p.dc, 10, 50, 0, nullptr, text, 8, dx));
  EXPECT_LT(p.columns().second, 10 + 84 + 2);
  // SaveDC keeps the justification; RestoreDC ends what was set after it; a count of 0 ends it.
  const int level = SaveDC(p.dc);
  ASSERT_TRUE(SetTextJustification(p.dc, -20, 2));
  RestoreDC(p.dc, level);
  p.clear();
  ASSERT_TRUE(TextOutW(p.dc, 10, 50, text, 8));
  EXPECT_NEAR(p.columns().second, natural.second + 31, 1);
  ASSERT_TRUE(SetTextJustification(p.dc, 40, 0));
  p.clear();
  ASSERT_TRUE(TextOutW(p.dc, 10, 50, text, 8));
  EXPECT_EQ(p.columns().second, natural.second);
  EXPECT_FALSE(SetTextJustification(p.dc, 10, -1));
  EXPECT_FALSE(SetTextJustification(nullptr, 10, 1));
}

TEST(GdiTextLayout, PartialExtentsAndFit) {
  Page p(u"DejaVu Sans", -20);
  const char16_t text[] = u"ab\U0001F600c";  // a pair without a glyph in the face
  SIZE whole{}, size{};
  ASSERT_TRUE(GetTextExtentPoint32W(p.dc, text, 5, &whole));
  int partial[5] = {}, fit = -1;
  ASSERT_TRUE(GetTextExtentExPointW(p.dc, text, 5, -1, &fit, partial, &size));
  EXPECT_EQ(size.cx, whole.cx);
  EXPECT_EQ(fit, 5);
  EXPECT_EQ(partial[4], whole.cx);
  EXPECT_EQ(partial[2], partial[3]);  // both units of the pair
  EXPECT_TRUE(std::is_sorted(std::begin(partial), std::end(partial)));
  SIZE ab{};
  ASSERT_TRUE(GetTextExtentPoint32W(p.dc, text, 2, &ab));
  EXPECT_EQ(partial[1], ab.cx);
  ASSERT_TRUE(GetTextExtentExPointW(p.dc, text, 5, ab.cx, &fit, nullptr, &size));
  EXPECT_EQ(fit, 2);
  EXPECT_EQ(GetTextAlign(p.dc), UINT(TA_BASELINE));
  SetTextAlign(p.dc, TA_RTLREADING | TA_RIGHT | TA_BASELINE);
  EXPECT_EQ(GetTextAlign(p.dc), UINT(TA_RTLREADING | TA_RIGHT | TA_BASELINE));
}

}  // namespace text_layout_test
