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

// Bounds on a stroke's work, on cr's current matrix and path (user space is the pen's). The
// renderer's pen is a polygon whose corners grow with its width, gigabytes for the widths a
// damaged file asks for: the width it is given is at most a few million device pixels across,
// far wider than any surface. Dashes are drawn while their number times those corners stays
// bounded; past it the line is drawn whole (its dashes too fine to see, or the line far longer
// than any surface).
double boundedPenWidth(cairo_t* cr, double width);
bool dashesWithinBound(cairo_t* cr, double width, double period);

// Limits a cairo context whose matrix is the identity (device units) to the
// context's clip; false for a handle that is not a context.
bool applyContextClip(HDC hdc, cairo_t* cr);
// A line of text in the font, on a cairo context whose user space is the
// font's logical units: the glyphs of the face the font service chose for it,
// from the baseline point (x, y), placed with the font's own advances; upright
// forms of an "@" font stand. With asPath the glyph outlines are appended to
// the context's path instead of painted. The line's length goes to advance.
// False when the font has no face.
bool showFontText(cairo_t* cr, HFONT font, double x, double y, const char16_t* text, int count, bool smooth,
                  bool asPath, double* advance);
// The font's ascent, descent and em height in its logical units; false without a face.
bool fontExtents(HFONT font, double* ascent, double* descent, double* em);

}  // namespace gdi
