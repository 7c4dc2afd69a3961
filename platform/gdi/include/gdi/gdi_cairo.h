// Where the GDI objects meet cairo: the drawing layers above this stand-in
// draw on the surfaces and read the mapping through these.
#pragma once
#include <cairo.h>

#include "gdi/gdi_types.h"

namespace gdi {

// A context that draws on the caller's surface (kept referenced while the
// context lives); the resolution is the screen's unless given.
HDC createContextForSurface(cairo_surface_t* surface, int dpi = 0);
// The same for a window's surface: WindowFromDC answers the window.
HDC createContextForWindow(cairo_surface_t* surface, HWND window, int dpi = 0);
// The surface a context draws on: its selected bitmap's or the caller's; null
// for the screen context.
cairo_surface_t* contextSurface(HDC hdc);
// The context's logical-to-device transform (world transform, then mapping).
cairo_matrix_t logicalToDevice(HDC hdc);
cairo_surface_t* bitmapSurface(HBITMAP bitmap);
// The region's rectangles; null for a handle that is not a region.
const cairo_region_t* regionRectangles(HRGN rgn);
// Paints an ARGB32 image surface stretched over a logical rectangle of the
// context, inside the context's clip; smooth sampling when asked, else the
// nearest pixel. False for an empty rectangle or a surface that is not an image.
bool paintImageSurface(HDC hdc, cairo_surface_t* image, const RECT& dest, bool smooth);
// FillPath with smoothed edges, the way glyph outlines are rasterised; a
// metafile records it as FILLPATH.
BOOL fillPathSmoothed(HDC hdc);

}  // namespace gdi
