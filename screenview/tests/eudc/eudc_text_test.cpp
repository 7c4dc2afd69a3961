// End-user-defined characters in text runs on the window device: drawn from the EUDC font's
// outlines where the run's face has none. The font service reads its EUDC settings once per
// process, so this executable sets them up (a registry and a fonts folder of its own, with the
// PDF writer's test EUDC font) first.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fptest/eudc_font_setup.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "glyphsvc/font_info.h"
#include "layengine/ql_font.h"
#include "screenview/render_win.h"

namespace eudc_text_test {

using namespace QelGdiCtl;
namespace fs = std::filesystem;

// U+E000 1000 units wide, U+E001 700 units.
const std::string kEudcFile = std::string(FORMPEN_SOURCE_DIR) + "/pdfmaker/tests/data/fonts/eudc/eudc.tte";

[[maybe_unused]] fptest::EudcFontEnvironment* const kEnvironment =
    fptest::AddEudcFontEnvironment(kEudcFile, [] { return QXFontService_NS::FontServiceOpen(nullptr); });

// Inked pixels of a run drawn opaquely at (10, 60) on a white 300 x 100 window, 40 px.
int ink(const UnicodeString& text, int* right = nullptr) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, 100);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  HDC dc = gdi::createContextForSurface(s, 96);
  int count = 0, last = -1;
  {
    static QelFont::QLFontManager fonts;
    QXCommonNS::QXPtr<QLFont> f = fonts.selectFont(u"DejaVu Sans", 0, QXCommonNS::QXScript(USCRIPT_LATIN),
                                                   QXCommonNS::QXLang("en"), 400, QXName("normal"));
    RenderWIN dev(nullptr, dc, 1, QXColor::getTransparent());
    dev.setBoundingBox(RECT{0, 0, 300, 100});
    dev.startPage(static_cast<const Area*>(nullptr));
    dev.setFillColor(QXColor(0, 0, 0));
    const auto px = [](double v) { return QXLength(static_cast<float>(v * 72 / 96)); };
    dev.showText(f.get(), px(40), px(10), px(60), text, QXWritingMode(), 1);
    dev.endPage(static_cast<const Area*>(nullptr));
  }
  cairo_surface_flush(s);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x)
      if ((reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] &
           0xFFFFFF) != 0xFFFFFF)
        ++count, last = std::max(last, x);
  DeleteDC(dc);
  cairo_surface_destroy(s);
  if (right) *right = last;
  return count;
}

TEST(EudcText, DrawnFromTheEudcFontsOutlines) {
  QXFontService_NS::FS_FontInfo face;
  ASSERT_TRUE(face.createFont(u"DejaVu Sans", 400, false));
  ASSERT_TRUE(QXFontService_NS::FS_FontInfo::isEUDC(0xE000));
  ASSERT_NE(face.getEudcGlyphID(0xE000), 0) << "the EUDC font is not set up";
  // The EUDC glyph of U+E000 is a filled square, 900 of 1000 units on each side: 36 pixels
  // at 40, after the letter (the face's missing-glyph box would ink a thin outline only).
  const int a = ink(UnicodeString(u"A"));
  int withRight = 0, aloneRight = 0;
  const int both = ink(UnicodeString(u"A\uE000"), &withRight);
  ink(UnicodeString(u"A"), &aloneRight);
  ASSERT_GT(a, 100);
  EXPECT_NEAR(both - a, 36 * 36, 150);
  EXPECT_GT(withRight, aloneRight + 30);
}

}  // namespace eudc_text_test
