// Shapes and translucent fills drawn through the canvas on a twips mapping at 96 and 150 dpi against
// the same geometry filled with plain cairo calls, compared by ImageMagick.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <string>

#include "fake_document.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/pw_check_object.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/pw_polyline_object.h"
#include "pageobjects/pw_rect_object.h"

namespace canvas_oracle_test {

namespace {

// RGB24 carries no alpha, and the white fill makes every pixel nobody draws on read 0xFFFFFF in
// its low 24 bits, which the painted count below relies on. The caller owns the returned surface
// and has to destroy it.
cairo_surface_t* White(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

}  // namespace

TEST(CanvasOracle, FilledShapesMatchPlainCairo) {
  if (!doctest::HaveTool("compare")) GTEST_SKIP() << "ImageMagick compare not installed";
  doctest::FakeApp app;
  doctest::TempDir dir;
  // At 96 dpi a pixel is exactly 15 logical units, at 150 dpi it is 9.6, so the second pass also
  // covers coordinates that do not divide evenly.
  for (int dpi : {96, 150}) {
    const int w = 3 * dpi, h = 2 * dpi;  // a 3 x 2 inch scene
    cairo_surface_t* drawn = White(w, h);
    HDC dc = gdi::createContextForSurface(drawn, dpi);
    SetMapMode(dc, MM_ANISOTROPIC);
    // 1440 logical units map onto dpi pixels, which makes one unit a twip: x = 1500 lands on pixel
    // 100 at 96 dpi.
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, dpi, dpi, nullptr);
    CPWCheckObject tick(1, RECT{100, 100, 1900, 1300});
    // The cairo side only fills its paths, so both objects get -1 as line colour and are compared
    // by their fills alone.
    tick.SetLineColor(-1);
    // Colours are COLORREF, red in the low byte: 0x0000FF is the red that cairo gets as (1, 0, 0),
    // and 0xFF0000 below is blue.
    tick.SetFillColor(0x0000FF);
    CPWPolyLineObject poly(false, 2, {{2200, 200}, {4200, 400}, {3600, 2600}, {2400, 2000}});
    poly.SetClosed(1);
    poly.SetLineColor(-1);
    poly.SetFillColor(0xFF0000);
    {
      // The inner block ends the canvas before DeleteDC takes away the context it draws on.
      CPWGdiCanvas canvas(dc, nullptr);
      tick.Draw(canvas);
      poly.Draw(canvas);
    }
    DeleteDC(dc);
    // Pending drawing has to reach the image before its bytes are read directly.
    cairo_surface_flush(drawn);
    long painted = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        painted += (reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(drawn) +
                                                y * cairo_image_surface_get_stride(drawn))[x] &
                    0xFFFFFF) != 0xFFFFFF;
    // More than a tenth of the scene must have lost its white: at 96 dpi over 5529 of the 288 x
    // 192 pixels.
    EXPECT_GT(painted, w * h / 10) << dpi;

    // The same outlines in device units, filled by cairo directly.
    cairo_surface_t* plain = White(w, h);
    cairo_t* cr = cairo_create(plain);
    // Without antialiasing an edge pixel is either fill or background, so no blended shades enter
    // the difference count.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_scale(cr, dpi / 1440.0, dpi / 1440.0);
    // The tick fills its whole 1800 x 1200 frame at (100, 100): x at 0, 0.4, 1 and 0.5 of the
    // width (0.4 * 1800 = 720), y at 0.5, 0.715, 0 and 1 of the height (1200 - 342 = 858). The
    // fifth point repeats the first.
    const int tx[5] = {100, 100 + 720, 1900, 100 + 900, 100};
    const int ty[5] = {100 + 600, 1300 - 342, 100, 1300, 100 + 600};
    for (int i = 0; i < 5; ++i) (i ? cairo_line_to : cairo_move_to)(cr, tx[i], ty[i]);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_fill(cr);
    cairo_move_to(cr, 2200, 200);
    cairo_line_to(cr, 4200, 400);
    cairo_line_to(cr, 3600, 2600);
    cairo_line_to(cr, 2400, 2000);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_fill(cr);
    cairo_destroy(cr);

    const std::string a = dir.file("canvas" + std::to_string(dpi) + ".png");
    const std::string b = dir.file("plain" + std::to_string(dpi) + ".png");
    ASSERT_EQ(cairo_surface_write_to_png(drawn, a.c_str()), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_surface_write_to_png(plain, b.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(drawn);
    cairo_surface_destroy(plain);
    auto r = doctest::RunTool("compare -metric AE -fuzz 5% '" + a + "' '" + b + "' null:");
    // AE prints the count of differing pixels; edge rounding may differ by a few.
    const long differing = std::atol(r.output.c_str());
    // The allowance follows the edge length, not the area: 96 pixels at 96 dpi, 150 at 150 dpi.
    EXPECT_LE(differing, 2 * (w + h) / 10) << dpi << " dpi: " << r.output;
    // compare exits with 1 when the pictures differ at all, so a nonzero code is accepted here and
    // the pixel count decides.
    EXPECT_GE(r.exitCode, 0);
  }
}

TEST(CanvasOracle, TranslucentFillsMatchPlainCairo) {
  if (!doctest::HaveTool("compare")) GTEST_SKIP() << "ImageMagick compare not installed";
  doctest::FakeApp app;
  doctest::TempDir dir;
  for (int dpi : {96, 150}) {
    const int w = 4 * dpi, h = 3 * dpi;
    cairo_surface_t* drawn = White(w, h);
    HDC dc = gdi::createContextForSurface(drawn, dpi);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, dpi, dpi, nullptr);
    // An opaque rectangle under a translucent rectangle and a translucent ellipse.
    CPWRectObject red(false, 1, RECT{300, 300, 3300, 2600});
    CPWRectObject green(false, 2, RECT{2600, 500, 5400, 2400});
    CPWEllipseObject blue(false, 3, RECT{1500, 1200, 4800, 3900});
    // Transparency is a percentage, the complement of cairo's alpha: 40 pairs with 0.6 and 60 with
    // 0.4 below. The ellipse is set up through the same rectangle pointer as the others.
    const struct {
      CPWRectObject* o;
      int32_t fill;
      int transparency;
    } kFills[] = {{&red, 0x0000FF, 0}, {&green, 0x00C000, 40}, {&blue, 0xFF0000, 60}};
    for (const auto& f : kFills) {
      f.o->SetLineColor(-1);
      f.o->SetFillColor(f.fill);
      f.o->SetFillTransparency(f.transparency);
    }
    {
      CPWGdiCanvas canvas(dc, nullptr);
      // The order matters because each translucent fill blends with what lies beneath; the cairo
      // side paints red, green, blue as well.
      red.Draw(canvas);
      green.Draw(canvas);
      blue.Draw(canvas);
    }
    DeleteDC(dc);
    cairo_surface_flush(drawn);

    cairo_surface_t* plain = White(w, h);
    cairo_t* cr = cairo_create(plain);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_scale(cr, dpi / 1440.0, dpi / 1440.0);
    // cairo wants width and height where RECT holds right and bottom: 3300 - 300 = 3000 and 2600 -
    // 300 = 2300.
    cairo_rectangle(cr, 300, 300, 3000, 2300);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_fill(cr);
    cairo_rectangle(cr, 2600, 500, 2800, 1900);
    cairo_set_source_rgba(cr, 0, 0xC0 / 255.0, 0, 0.6);
    cairo_fill(cr);
    cairo_save(cr);
    // A unit circle moved to the frame's centre, (1500 + 4800) / 2 = 3150 and (1200 + 3900) / 2 =
    // 2550, and scaled by half its sides, 1650 and 1350. The path keeps its stretched shape after
    // the restore, since cairo transforms points as they are added.
    cairo_translate(cr, 3150, 2550);
    cairo_scale(cr, 1650, 1350);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 0, 0, 1, 0.4);
    cairo_fill(cr);
    cairo_destroy(cr);

    const std::string a = dir.file("translucent" + std::to_string(dpi) + ".png");
    const std::string b = dir.file("translucent_plain" + std::to_string(dpi) + ".png");
    ASSERT_EQ(cairo_surface_write_to_png(drawn, a.c_str()), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_surface_write_to_png(plain, b.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(drawn);
    cairo_surface_destroy(plain);
    // Colours within 3 % (a step of the constant alpha's rounding) everywhere
    // inside; the outlines' pixels may fall on either side (about 1970 pixels
    // of outline at 96 dpi), while one wrong colour would cost thousands.
    auto r = doctest::RunTool("compare -metric AE -fuzz 3% '" + a + "' '" + b + "' null:");
    const long differing = std::atol(r.output.c_str());
    // Outline length grows linearly with resolution, so the limit does too: 1970 pixels at 96 dpi,
    // 3078 at 150.
    EXPECT_LE(differing, 1970L * dpi / 96) << dpi << " dpi: " << r.output;
    EXPECT_GE(r.exitCode, 0);
  }
}

}  // namespace canvas_oracle_test
