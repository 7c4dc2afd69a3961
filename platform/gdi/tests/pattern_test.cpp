// Monochrome pattern brushes and PatBlt, read back from the surface's pixels.
#include <gtest/gtest.h>

#include <cairo.h>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_region.h"

namespace pattern_test {

namespace {

struct Surface {
  explicit Surface(double grey = 1.0) {
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, grey, grey, grey);
    cairo_paint(cr);
    cairo_destroy(cr);
    dc = gdi::createContextForSurface(s, 96);
  }
  ~Surface() {
    if (dc) DeleteDC(dc);
    cairo_surface_destroy(s);
  }
  uint32_t at(int x, int y) {
    cairo_surface_flush(s);
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] &
           0xFFFFFF;
  }
  cairo_surface_t* s;
  HDC dc;
};

HGDIOBJ obj(HBRUSH b) { return reinterpret_cast<HGDIOBJ>(b); }

// One clear bit a row on the diagonal, rows padded to 16 bits.
const uint8_t kDiagonal[16] = {0x7F, 0, 0xBF, 0, 0xDF, 0, 0xEF, 0, 0xF7, 0, 0xFB, 0, 0xFD, 0, 0xFE, 0};

}  // namespace

TEST(PatternBrush, MonochromeBitsTakeTextAndBackgroundColours) {
  Surface s;
  HBITMAP bits = CreateBitmap(8, 8, 1, 1, kDiagonal);
  ASSERT_NE(bits, nullptr);
  HBRUSH brush = CreatePatternBrush(bits);
  ASSERT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(bits)));  // the brush keeps its own copy
  ASSERT_NE(brush, nullptr);
  SelectObject(s.dc, obj(brush));
  SetTextColor(s.dc, RGB(255, 0, 0));
  SetBkColor(s.dc, RGB(0, 0, 255));
  ASSERT_TRUE(PatBlt(s.dc, 0, 0, 16, 16, PATCOPY));
  EXPECT_EQ(s.at(0, 0), 0xFF0000u);   // a clear bit: the text colour
  EXPECT_EQ(s.at(1, 0), 0x0000FFu);   // a set bit: the background
  EXPECT_EQ(s.at(9, 9), 0xFF0000u);   // the pattern repeats
  EXPECT_EQ(s.at(20, 20), 0xFFFFFFu); // outside the rectangle
  DeleteDC(s.dc);
  s.dc = nullptr;
  EXPECT_TRUE(DeleteObject(obj(brush)));
}

TEST(PatternBrush, PatBltOperations) {
  struct Case {
    const char* name;
    DWORD rop;
    double grey;
    uint32_t expected;
  };
  const Case cases[] = {
      {"pattern AND white", PATAND, 1.0, 0xB6CAEA},
      {"pattern AND black keeps black", PATAND, 0.0, 0x000000},
      {"pattern XOR white", PATINVERT, 1.0, 0x493515},
      {"destination inverted", DSTINVERT, 1.0, 0x000000},
      {"blackness", BLACKNESS, 1.0, 0x000000},
      {"destination kept", DSTCOPY, 1.0, 0xFFFFFF},
  };
  HBITMAP bits = CreateBitmap(8, 8, 1, 1, nullptr);  // a pattern brush does not own its bitmap
  HBRUSH tint = CreatePatternBrush(bits);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s(c.grey);
    SelectObject(s.dc, obj(tint));
    SetTextColor(s.dc, 0xEACAB6);
    ASSERT_TRUE(PatBlt(s.dc, 2, 2, 4, 4, c.rop));
    EXPECT_EQ(s.at(3, 3), c.expected);
    EXPECT_EQ(s.at(7, 7), c.grey == 1.0 ? 0xFFFFFFu : 0u);
  }
  EXPECT_TRUE(DeleteObject(obj(tint)));
  EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(bits)));
  // Operations with a source are not PatBlt's.
  Surface s;
  EXPECT_FALSE(PatBlt(s.dc, 0, 0, 4, 4, 0x00CC0020));
}

// A context without a clip is filled without a mask: the pixels are those a clip of the whole
// surface gives, for a rectangle reaching past the surface's edges too; a smaller clip still
// bounds the fill.
TEST(PatternBrush, PatBltWithoutAClipAsWithOne) {
  const DWORD kRops[] = {PATCOPY, PATINVERT, DSTINVERT, BLACKNESS, WHITENESS};
  HBITMAP bits = CreateBitmap(8, 8, 1, 1, kDiagonal);
  HBRUSH brush = CreatePatternBrush(bits);
  for (const DWORD rop : kRops) {
    SCOPED_TRACE(rop);
    Surface plain(0.5), clipped(0.5), small(0.5);
    for (Surface* s : {&plain, &clipped, &small}) {
      SelectObject(s->dc, obj(brush));
      SetTextColor(s->dc, 0x2040F0);
    }
    ASSERT_NE(IntersectClipRect(clipped.dc, 0, 0, 32, 32), 0);
    ASSERT_NE(IntersectClipRect(small.dc, 4, 4, 12, 12), 0);
    for (Surface* s : {&plain, &clipped, &small}) ASSERT_TRUE(PatBlt(s->dc, -3, 5, 40, 20, rop));
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        ASSERT_EQ(plain.at(x, y), clipped.at(x, y)) << x << "," << y;
        const bool inSmall = x >= 4 && x < 12 && y >= 5 && y < 12;
        ASSERT_EQ(small.at(x, y), inSmall ? plain.at(x, y) : 0x808080u) << x << "," << y;
      }
    EXPECT_NE(plain.at(0, 5), 0x808080u);
    EXPECT_EQ(plain.at(0, 4), 0x808080u);
  }
  EXPECT_TRUE(DeleteObject(obj(brush)));
  EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(bits)));
}

TEST(PatternBrush, ColoursAreSavedWithTheContextAndMapped) {
  Surface s;
  SetTextColor(s.dc, 0x112233);
  const int level = SaveDC(s.dc);
  SetTextColor(s.dc, 0x445566);
  EXPECT_EQ(GetTextColor(s.dc), 0x445566u);
  RestoreDC(s.dc, level);
  EXPECT_EQ(GetTextColor(s.dc), 0x112233u);
  // Logical units through the mapping: 1440 twips an inch at 96 pixels an inch.
  SetMapMode(s.dc, MM_ANISOTROPIC);
  SetWindowExtEx(s.dc, 1440, 1440, nullptr);
  SetViewportExtEx(s.dc, 96, 96, nullptr);
  HBRUSH solid = CreateSolidBrush(0x000000);
  SelectObject(s.dc, obj(solid));
  ASSERT_TRUE(PatBlt(s.dc, 150, 150, 150, 150, PATCOPY));  // pixels 10 to 19
  EXPECT_EQ(s.at(10, 10), 0u);
  EXPECT_EQ(s.at(19, 19), 0u);
  EXPECT_EQ(s.at(20, 20), 0xFFFFFFu);
  EXPECT_EQ(s.at(9, 9), 0xFFFFFFu);
  DeleteDC(s.dc);
  s.dc = nullptr;
  EXPECT_TRUE(DeleteObject(obj(solid)));
}

}  // namespace pattern_test
