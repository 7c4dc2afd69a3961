// A white image surface with a device context drawing on it, for the tests that read the
// drawn pixels back.
#pragma once
#include <cairo.h>

#include <cstdint>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"

namespace gdi_test {

struct WhiteSurface {
  WhiteSurface(int w, int h, int dpi = 96) {
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    dc = gdi::createContextForSurface(s, dpi);
  }
  ~WhiteSurface() {
    DeleteDC(dc);
    cairo_surface_destroy(s);
  }
  WhiteSurface(const WhiteSurface&) = delete;
  WhiteSurface& operator=(const WhiteSurface&) = delete;

  // 0x00RRGGBB of a pixel.
  uint32_t at(int x, int y) {
    cairo_surface_flush(s);
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    return row[x] & 0xFFFFFF;
  }

  cairo_surface_t* s;
  HDC dc;
};

}  // namespace gdi_test
