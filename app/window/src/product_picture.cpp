#include "window/product_picture.h"

#include <cairo.h>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_text.h"

namespace pwwindow {

QImage PaintProductPicture(int width, int height, int banner) {
  // The name and its band keep to the banner at the top; below is paper.
  const int art = banner > 0 && banner < height ? banner : height;
  // A banner carries a larger name nearer its top.
  const int namePx = art < height ? art * 2 / 5 : art / 5, nameTop = art < height ? art / 8 : art / 5;
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, width, height,
                                                                 static_cast<int>(image.bytesPerLine()));
  HDC dc = gdi::createContextForSurface(surface, 96);
  if (dc) {
    // A light paper with a band and the name on it.
    RECT all{0, 0, width, height};
    HBRUSH paper = CreateSolidBrush(RGB(245, 244, 235));
    FillRect(dc, &all, paper);
    DeleteObject(reinterpret_cast<HGDIOBJ>(paper));
    RECT band{0, art * 3 / 5, width, art * 3 / 5 + art / 8};
    HBRUSH blue = CreateSolidBrush(RGB(58, 95, 159));
    FillRect(dc, &band, blue);
    DeleteObject(reinterpret_cast<HGDIOBJ>(blue));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(58, 95, 159));
    HFONT font = CreateFontW(-namePx, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
    HGDIOBJ old = SelectObject(dc, font);
    const char16_t name[] = u"Formpen";
    TextOutW(dc, width / 12, nameTop, name, 7);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
  }
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return image;
}

}  // namespace pwwindow
