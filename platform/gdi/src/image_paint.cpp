#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_mapping.h"
#include "gdi_object.h"

namespace gdi {

namespace {

// hdc's context saved, clipped to hdc's clip, drawing in hdc's logical units.
cairo_t* beginLogicalDrawing(HDC hdc) {
  cairo_t* cr = hdc->cr;
  const cairo_matrix_t l2d = logicalToDevice(hdc);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  applyClip(hdc, cr);
  cairo_set_matrix(cr, &l2d);
  return cr;
}

}  // namespace

bool paintImageSurface(HDC hdc, cairo_surface_t* image, const RECT& dest, bool smooth) {
  if (!hdc || !image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  const int iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
  const double w = static_cast<double>(dest.right) - dest.left, h = static_cast<double>(dest.bottom) - dest.top;
  if (iw <= 0 || ih <= 0 || w == 0 || h == 0) return false;
  if (!hdc->cr) return true;  // the screen context draws nowhere
  cairo_surface_flush(image);
  cairo_t* cr = beginLogicalDrawing(hdc);
  cairo_rectangle(cr, dest.left, dest.top, w, h);
  cairo_clip(cr);
  cairo_translate(cr, dest.left, dest.top);
  cairo_scale(cr, w / iw, h / ih);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
  return true;
}

bool playMetafileAsPoints(HDC hdc, const void* data, size_t size, SIZE twips, const RECT& dest, std::string* error) {
  if (!hdc || twips.cx <= 0 || twips.cy <= 0) return false;
  const double w = static_cast<double>(dest.right) - dest.left, h = static_cast<double>(dest.bottom) - dest.top;
  if (w == 0 || h == 0) return false;
  const cairo_rectangle_t page{0, 0, twips.cx / 20.0, twips.cy / 20.0};
  cairo_surface_t* points = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &page);
  HDC pc = createContextForSurface(points, 72);
  bool ok = pc != nullptr;
  if (ok) {
    SetMapMode(pc, MM_ANISOTROPIC);
    SetWindowExtEx(pc, 20, 20, nullptr);
    SetViewportExtEx(pc, 1, 1, nullptr);
    ok = playMetafile(pc, data, size, RECT{0, 0, twips.cx, twips.cy}, error);
    DeleteDC(pc);
  }
  if (ok && hdc->cr) {
    cairo_t* cr = beginLogicalDrawing(hdc);
    cairo_translate(cr, dest.left, dest.top);
    cairo_scale(cr, w / page.width, h / page.height);
    cairo_set_source_surface(cr, points, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  cairo_surface_destroy(points);
  return ok;
}

}  // namespace gdi
