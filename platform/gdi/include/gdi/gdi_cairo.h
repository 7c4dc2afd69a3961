// Where the GDI objects meet cairo: the drawing layers above this stand-in
// draw on the surfaces and read the mapping through these.
#pragma once
#include <cairo.h>
#include <vector>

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
// An image surface's pixels per device unit of a context on it: its device
// scale (a window drawn at a scaled screen's device pixels has two pixels a
// unit at twice the scale, and its contexts work in units); 1 otherwise.
double surfacePixelScale(cairo_surface_t* surface);
// An image surface's size in device units (its pixels over that scale).
void surfaceUnits(cairo_surface_t* surface, int* width, int* height);
// A mask (A8) of a target's pixels, drawn on in the target's device units.
cairo_surface_t* createMaskLike(cairo_surface_t* target);
// The context's logical-to-device transform (world transform, then mapping).
cairo_matrix_t logicalToDevice(HDC hdc);
// Points through a transform, rounded to the nearest as LPtoDP and DPtoLP round them.
BOOL transformPoints(const cairo_matrix_t& m, POINT* points, int count);
// RectVisible for the rectangle's device bounds [x0, x1] x [y0, y1], mapped by the caller.
BOOL deviceBoxVisible(HDC hdc, double x0, double y0, double x1, double y1);
// The bitmap's surface, for drawing on or reading. A surface lent out by
// shareBitmapSurface is first left to its borrower and the bitmap given a copy.
cairo_surface_t* bitmapSurface(HBITMAP bitmap);
// The bitmap's surface, referenced, for a reader that keeps its pixels as they
// are now (a bitmap made from it): no copy is made until the bitmap is drawn on
// or its surface asked for again. Null when the surface cannot be lent: the
// bitmap is selected into a context, its memory is the caller's (a 32-bit
// section), its surface is held elsewhere too, or a pixel is not opaque; the
// reader then copies.
cairo_surface_t* shareBitmapSurface(HBITMAP bitmap);
// The region's rectangles; null for a handle that is not a region.
const cairo_region_t* regionRectangles(HRGN rgn);
// Paints an ARGB32 image surface stretched over a logical rectangle of the
// context, inside the context's clip; smooth sampling when asked, else the
// nearest pixel. False for an empty rectangle or a surface that is not an image.
bool paintImageSurface(HDC hdc, cairo_surface_t* image, const RECT& dest, bool smooth);
// FillPath with smoothed edges, the way glyph outlines are rasterised; a
// metafile records it as FILLPATH.
BOOL fillPathSmoothed(HDC hdc);
// Whether the context's clip holds the device rectangle whole: within one rectangle of its
// region, and within each clip path, where each is one axis-aligned rectangle; false where
// that cannot be told so simply.
bool clipHoldsRectangle(HDC hdc, int x, int y, int w, int h);
// The same for the device box [x0, x1] x [y0, y1].
bool clipHoldsExtent(HDC hdc, double x0, double y0, double x1, double y1);

// A drawing layer that maps on its own sees the context in device units (the text mode, both
// origins at 0, no world transform) from enterDeviceUnits until leaveDeviceUnits with the level
// it answered gives back the mapping of before. A context that records a metafile is saved whole
// (SaveDC, RestoreDC: its records show the change); any other sets aside its mapping only, the
// one part of it such a layer changes. 0: nothing to give back.
int enterDeviceUnits(HDC hdc);
void leaveDeviceUnits(HDC hdc, int level);

// Bounds on a stroke's work, on cr's current matrix and path (user space is the pen's). The
// renderer's pen is a polygon whose corners grow with its width, gigabytes for the widths a
// damaged file asks for: the width it is given is at most a few million device pixels across,
// far wider than any surface. Dashes of that period are drawn while they stay within the
// bound of StrokeWork; past it the line is drawn whole (its dashes too fine to see, or the
// line far longer than any surface).
double boundedPenWidth(cairo_t* cr, double width);
bool dashesWithinBound(cairo_t* cr, double width, double period);

// Dashes whose caps lie within their lengths (the pens of GDI+), as cairo takes dashes whose caps
// reach past them: each dash loses a pen width, half at each end, and its gaps gain as much; a dash
// shorter than the pen becomes a dot at its middle. The offset follows the first dash. An odd list
// is repeated once. Lengths, offset and width in user units.
void capsWithinDashes(std::vector<double>& dashes, double& offset, double width);

// What stroking a path asks of the renderer: the edges of its pieces (curves as the renderer
// flattens them), the pen's corners at round joins and caps, and each dash with its caps,
// counted where the pen's reach meets the clip; dashes follow the length cairo measures, its
// fixed-point device path taken back to user space. A stroke fits while that stays within a few
// edges per segment it was given plus so many per pixel of the clip. Made on a context set up
// for the stroke (matrix, clip, tolerance, width, cap, join, miter limit), with the dashes'
// period and their on and off pieces in it (0: none); then fed the path in user space, from
// the caller's own numbers rather than cairo's copy, whose fixed-point device coordinates wrap
// past about eight million pixels.
class StrokeWork {
 public:
  StrokeWork(cairo_t* cr, double dashPeriod = 0, int dashPieces = 0);
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void closePath();
  void addPath(const cairo_path_t* path);
  // Drawn whole, or with the dashes.
  bool fits();
  bool dashesFit();
  // A point past the renderer's coordinate range: cairo would draw it elsewhere.
  bool outOfRange() const { return outOfRange_; }
  // Edges asked for, and allowed.
  double work(bool dashed);
  double allowance() const;

 private:
  void device(double& x, double& y);
  double measured(double x0, double y0, double x1, double y1) const;
  bool meets(double x0, double y0, double x1, double y1) const;
  double visibleShare(double x0, double y0, double x1, double y1) const;
  void turn(double dx, double dy, bool visible);
  void piece(double dx, double dy, double length, double share);
  bool begin(double x, double y);
  void endFigure();

  cairo_matrix_t m_, inverse_;
  bool singular_ = false;
  double curveSlack_ = 0;  // user length a curve piece's rounding may add
  double corners_ = 4, capCost_ = 2, tolerance_ = 0.1;
  bool roundJoins_ = false;
  double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;  // the clip, widened by the pen's reach
  double allowance_ = 0, period_ = 0;
  int pieces_ = 0;
  double work_ = 0, dashWork_ = 0, dashPieces_ = 0, segments_ = 0;
  bool outOfRange_ = false, open_ = false, hasPoint_ = false, haveDirection_ = false;
  double x_ = 0, y_ = 0, startUx_ = 0, startUy_ = 0, startX_ = 0, startY_ = 0;
  double lastDx_ = 0, lastDy_ = 0;
};

// Limits a cairo context whose matrix is the identity (device units) to the
// context's clip (wholePixels: for shapes drawn without smoothing, as clipAsCairoTakesIt);
// false for a handle that is not a context.
bool applyContextClip(HDC hdc, cairo_t* cr, bool wholePixels = false);
// cairo_clip of cr's current path, whose coordinates are device units (the identity matrix).
// cairo keeps a clip of straight edges along the axes as boxes, and boxes off the pixel grid
// with no path beside them are a clip its compositor fails on (an assertion ends the process)
// when a shape drawn without smoothing comes out as whole pixels. For such shapes (wholePixels)
// a path of that kind, unless it is one rectangle, clips whole pixels, as cairo clips those
// shapes at its other edges.
void clipAsCairoTakesIt(cairo_t* cr, bool wholePixels);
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
