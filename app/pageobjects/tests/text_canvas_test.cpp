// Text boxes on the screen canvas: drawn through a device context over cairo
// at 150 dpi, their ink falls where pdftoppm puts the ink of the same boxes
// written through the PDF canvas.
#ifdef TEXTPANE_HAVE_PDF
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "fake_document.h"
#include "pdfwriter/page_bounds.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/pw_pdf_canvas.h"
#include "pageobjects/pw_text_object.h"
#include "pdfmaker/pl_api.h"
#include "pdfwriter/pdf_settings.h"
#include "pdfwriter/pw_pdf_creator.h"
#include "textformat/text_formatter.h"

namespace text_canvas_test {

namespace {

// Runs during static initialisation, before main starts any test, so the font configuration path
// is in the environment before text is measured or drawn. The last argument 0 keeps a value that
// is already set.
const bool kFonts = [] {
  setenv("QXFS10_FONT_CONFIGFILE", FORMPEN_SOURCE_DIR "/textpane/engine/tests/data/font-config.xml", 0);
  return true;
}();

// Has to agree with the -r value given to pdftoppm, because DarkBox uses this one scale for both
// images.
constexpr int kDpi = 150;

// Bounds of the pixels darker than mid grey inside a twips rectangle: left,
// top, right, bottom in pixels; empty when there are none.
std::vector<int> DarkBox(cairo_surface_t* s, const RECT& r) {
  // Cairo requires a flush before the pixel memory is read directly; without it, pending drawing
  // could be absent from the data.
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  // Twips become pixels at 1440 to the inch: a right edge of 7200 gives 750, and the added 1 makes
  // the exclusive limit 751, so a partly covered last column is still scanned. Clamping keeps the
  // loops inside the surface.
  const int x0 = std::max<int>(0, r.left * kDpi / 1440), x1 = std::min<int>(w, r.right * kDpi / 1440 + 1);
  const int y0 = std::max<int>(0, r.top * kDpi / 1440), y1 = std::min<int>(h, r.bottom * kDpi / 1440 + 1);
  int l = 1 << 20, t = 1 << 20, rr = -1, b = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      // Rows lie stride bytes apart, so the row is found in bytes before it is read as 32-bit
      // pixels. The alpha byte is ignored.
      const uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
      if ((((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3 >= 128) continue;
      l = std::min(l, x), rr = std::max(rr, x + 1), t = std::min(t, y), b = std::max(b, y + 1);
    }
  // The right bound moves off -1 at the first dark pixel, so a negative value means that no ink
  // was found.
  if (rr < 0) return {};
  return {l, t, rr, b};
}

}  // namespace

TEST(TextCanvas, ScreenInkMatchesThePdfRender) {
  if (!doctest::HaveTool("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  doctest::FakeApp app;
  CTextFormatter::TermLocaleInfo();
  doctest::TempDir dir;
  CPWTextObject across(false, 1, RECT{1440, 1440, 7200, 2880});
  across.SetText(u"画面の文字 Screen text", false);
  across.SetHorizontalAlign(1);
  CPWTextObject down(false, 2, RECT{1440, 3600, 2880, 9000});
  down.SetText(u"縦書きの文字AB", false);
  down.SetVerticalText(true);
  const std::vector<CPWTextObject*> boxes{&across, &down};

  CPWAllPageBounds bounds;
  CPWPdfSettings settings;
  bounds.AddPageBounds(0, PWFloatRect{0, 0, 595, 842}, PWFloatRect{0, 0, 595, 842}, {}, {}, {});
  const std::string pdf = dir.file("boxes.pdf");
  {
    // The creator lives in its own block, so the file is closed and finished before pdftoppm opens
    // it.
    CPWPdfCreator creator(&bounds, &settings);
    ASSERT_TRUE(creator.Initialize() && creator.SetupDocument() && creator.OpenPdf(icu::UnicodeString::fromUTF8(pdf)));
    ASSERT_TRUE(creator.AddPage(1));
    // The page transform is set between push and pop, so it applies to the boxes only, and the
    // canvas is gone before the state is restored.
    pl_PushState(creator.m_pPdf);
    creator.SetPageTransform(1, 0);
    {
      CPWPdfCanvas canvas(creator);
      for (CPWTextObject* b : boxes) b->Draw(canvas);
    }
    pl_PopState(creator.m_pPdf);
    ASSERT_FALSE(creator.HasError());
    ASSERT_TRUE(creator.ClosePdf());
    ASSERT_TRUE(creator.Finish());
  }
  // Integer division cuts 1239.58 to 1239 and 1754.17 to 1754. The same numbers go to pdftoppm, so
  // both images share one pixel grid.
  const int w = 595 * kDpi / 72, h = 842 * kDpi / 72;
  const doctest::ToolResult render = doctest::RunTool("pdftoppm -r 150 -png -singlefile -W " + std::to_string(w) +
                                                      " -H " + std::to_string(h) + " '" + pdf + "' '" +
                                                      dir.file("page") + "'");
  ASSERT_EQ(render.exitCode, 0) << render.output;
  cairo_surface_t* printed = cairo_image_surface_create_from_png(dir.file("page.png").c_str());
  ASSERT_EQ(cairo_surface_status(printed), CAIRO_STATUS_SUCCESS);

  cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(screen);
  // A new ARGB32 surface is all zero, which DarkBox would count as dark because it ignores alpha.
  // The white ground has to come before the text.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  HDC dc = gdi::createContextForSurface(screen, kDpi);
  SetMapMode(dc, MM_ANISOTROPIC);
  // With the viewport extent below, 1440 logical units span 150 pixels, so the boxes can draw in
  // twips here as they do on the PDF page.
  SetWindowExtEx(dc, 1440, 1440, nullptr);
  SetViewportExtEx(dc, kDpi, kDpi, nullptr);
  {
    CPWGdiCanvas canvas(dc, nullptr);
    for (CPWTextObject* b : boxes) b->Draw(canvas);
  }
  DeleteDC(dc);

  for (CPWTextObject* b : boxes) {
    RECT r;
    b->GetRect(r, 0);
    SCOPED_TRACE(r.top);
    const std::vector<int> want = DarkBox(printed, r), got = DarkBox(screen, r);
    // Two empty results would have no edges to compare, so ink is required in both images before
    // the loop indexes them.
    ASSERT_EQ(want.size(), 4u);
    ASSERT_EQ(got.size(), 4u);
    // One pixel of difference per edge is allowed, since two different renderers smooth the glyph
    // outlines.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[size_t(k)], want[size_t(k)], 1) << "edge " << k;
  }
  cairo_surface_destroy(screen);
  cairo_surface_destroy(printed);
  CTextFormatter::TermLocaleInfo();
}

}  // namespace text_canvas_test
#endif
