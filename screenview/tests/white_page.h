// A white 96-dpi page of w x h pixels (or one of another backdrop) with a window
// device drawing on it: a surface's context or a window's, the device made by the
// test when it asks.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "layengine/formatter.h"
#include "screenview/render_win.h"

namespace screenview_test {

// A page's colour before anything is drawn, 0x00RRGGBB.
struct Backdrop {
  uint32_t rgb;
};

// A window device with no formatter, for drawing that needs none (a page's MakeDevice).
inline QelGdiCtl::RenderWIN* deviceWithoutFormatter(QelEngine::Formatter*, HDC dc) {
  return new QelGdiCtl::RenderWIN(nullptr, dc, 1, QelRender::QXColor::getTransparent());
}

struct WhitePage {
  using MakeDevice = std::function<QelGdiCtl::RenderWIN*(QelEngine::Formatter*, HDC)>;
  QXCommonNS::QXPtr<QelEngine::Formatter> formatter;
  cairo_surface_t* surface;
  HDC dc;
  std::unique_ptr<QelGdiCtl::RenderWIN> dev;
  int window = 0;  // the window a window context paints (its address)
  // The formatter outlives the players a graphic keeps: pages drawing one graphic share it.
  explicit WhitePage(int w, int h, QelEngine::Formatter* shared = nullptr, bool onWindow = false,
                     const MakeDevice& make = {})
      : WhitePage(w, h, Backdrop{0xFFFFFF}, shared, onWindow, make) {}
  WhitePage(int w, int h, Backdrop backdrop, const MakeDevice& make = {})
      : WhitePage(w, h, backdrop, nullptr, false, make) {}
  ~WhitePage() {
    if (dev) dev->endPage(static_cast<const QelRender::Area*>(nullptr));
    dev.reset();
    DeleteDC(dc);
    cairo_surface_destroy(surface);
  }
  WhitePage(const WhitePage&) = delete;
  WhitePage& operator=(const WhitePage&) = delete;
  // 0x00RRGGBB of a pixel.
  uint32_t at(int x, int y) const {
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }
  // Pixels that are not white, inside and outside the rectangle.
  void count(int l, int t, int r, int b, int& inside, int& outside) const {
    inside = outside = 0;
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
      for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
        if (at(x, y) != 0xFFFFFF) ++((x >= l && x < r && y >= t && y < b) ? inside : outside);
  }

private:
  WhitePage(int w, int h, Backdrop backdrop, QelEngine::Formatter* shared, bool onWindow, const MakeDevice& make)
      : formatter(shared ? shared : new QelEngine::Formatter()),
        surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)),
        dc(onWindow ? gdi::createContextForWindow(surface, &window, 96) : gdi::createContextForSurface(surface, 96)) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, (backdrop.rgb >> 16 & 0xFF) / 255.0, (backdrop.rgb >> 8 & 0xFF) / 255.0,
                         (backdrop.rgb & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    if (make)
      dev.reset(make(formatter.get(), dc));
    else
      dev = std::make_unique<QelGdiCtl::RenderWIN>(formatter.get(), dc, 1, QelRender::QXColor::getTransparent());
    dev->setBoundingBox(RECT{0, 0, w, h});
    dev->startPage(static_cast<const QelRender::Area*>(nullptr));
  }
};

}  // namespace screenview_test
