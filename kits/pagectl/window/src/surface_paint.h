// The controls' pictures painted into their windows.
#pragma once
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QWidget>

#include <cairo.h>

namespace Viewkit {

// Paints an area of a window-sized picture (ARGB32, premultiplied) over the
// same area of the widget, replacing what was there.
inline void PaintSurface(QWidget* target, cairo_surface_t* picture, const QRect& area) {
  const QImage image(cairo_image_surface_get_data(picture), cairo_image_surface_get_width(picture),
                     cairo_image_surface_get_height(picture), cairo_image_surface_get_stride(picture),
                     QImage::Format_ARGB32_Premultiplied);
  QPainter painter(target);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(area, image, area);
}

}  // namespace Viewkit
