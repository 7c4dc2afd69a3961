// The controls' pictures painted into their windows.
#pragma once
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QWidget>

#include <cairo.h>

#include <cmath>

#include "gdi/gdi_cairo.h"

namespace Viewkit {

// The window's device pixels per logical pixel (2 on a screen scaled by two).
inline double PixelRatio(const QWidget* widget) {
  const double ratio = widget ? widget->devicePixelRatioF() : 1.0;
  return ratio > 0 && std::isfinite(ratio) ? ratio : 1.0;
}

// A picture's device pixels for a logical size.
inline int DevicePixels(int logical, double ratio) {
  return ratio == 1 ? logical : static_cast<int>(std::ceil(logical * ratio - 1e-9));
}

// Whether a picture has the device pixels and scale of a logical size.
inline bool HasLogicalSize(cairo_surface_t* picture, int w, int h, double ratio) {
  if (!picture) return false;
  return gdi::surfacePixelScale(picture) == ratio && cairo_image_surface_get_width(picture) == DevicePixels(std::max(w, 1), ratio) &&
         cairo_image_surface_get_height(picture) == DevicePixels(std::max(h, 1), ratio);
}

// Paints an area (logical pixels) of a window-sized picture (ARGB32,
// premultiplied, at the window's device pixels with their device scale) over
// the same area of the widget, replacing what was there. A picture known to be
// opaque everywhere is handed over as RGB32, which a window's backing store of
// that format takes as a plain copy.
inline void PaintSurface(QWidget* target, cairo_surface_t* picture, const QRect& area, bool opaque = false) {
  const double scale = gdi::surfacePixelScale(picture);
  QImage image(cairo_image_surface_get_data(picture), cairo_image_surface_get_width(picture),
               cairo_image_surface_get_height(picture), cairo_image_surface_get_stride(picture),
               opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  QPainter painter(target);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QRectF(area), image, QRectF(area.x() * scale, area.y() * scale, area.width() * scale, area.height() * scale));
}

}  // namespace Viewkit
