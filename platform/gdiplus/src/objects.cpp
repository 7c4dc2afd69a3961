// Matrices, paths, pens, brushes, string formats, regions and image attributes.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "gp_objects.h"

namespace gdiplus {

// Implements the GDI+ objects that hold drawing state, and the helpers that turn them into cairo
// paths, sources and surfaces. The flat functions check their arguments, then create, change or
// delete one object and report a status; a created object belongs to the caller until the matching
// delete function. Paths keep points and types in two parallel arrays, and the figureOpen flag
// decides whether an added point continues a figure or starts one. Paths made from points may
// reuse a spare object that the current thread put aside when deleting an earlier path.
void GpPath::start(GpPointF p) {
  points.push_back(p);
  types.push_back(kStart);
  figureOpen = true;
}

// With no figure open the given type is dropped and the point becomes a start point. Bezier points
// therefore need an open figure: otherwise the first of the three would be used up as the start.
void GpPath::add(GpPointF p, BYTE type) {
  if (!figureOpen) {
    start(p);
    return;
  }
  points.push_back(p);
  types.push_back(type);
}

void GpPath::closeFigure() {
  // The close mark is a flag on the last point's type, next to the kind of point, so no point is
  // added and closing twice changes nothing. An empty path has no point to mark.
  if (!types.empty()) types.back() |= kClose;
  figureOpen = false;
}

// Adds to whatever path the context already holds, as no new path is begun here. The adapter gives
// walk the same four calls as FixedSink, so kept masks and ordinary fills are built from the same
// sequence of operations.
void GpPath::append(cairo_t* cr) const {
  struct Cairo {
    cairo_t* cr;
    void moveTo(double x, double y) { cairo_move_to(cr, x, y); }
    void lineTo(double x, double y) { cairo_line_to(cr, x, y); }
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
      cairo_curve_to(cr, x1, y1, x2, y2, x3, y3);
    }
    void closePath() { cairo_close_path(cr); }
  } sink{cr};
  walk(sink);
}

// Alpha is the top byte and the colour is passed on unpremultiplied, as cairo expects: 0x80FF0000
// becomes red 1.0 with alpha 128/255, about 0.5.
void setArgb(cairo_t* cr, ARGB c) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                        (c >> 24) / 255.0);
}

// For a gradient, cairo fixes the pattern to the user space in force when the source is set, so
// the context's matrix has to be in place before this call.
void GpBrush::setSource(cairo_t* cr) const {
  if (kind == Kind::Solid) {
    setArgb(cr, color);
    return;
  }
  cairo_pattern_t* p = cairo_pattern_create_linear(p1.X, p1.Y, p2.X, p2.Y);
  for (const auto& [offset, c] : {std::pair<double, ARGB>{0, color1}, {1, color2}})
    cairo_pattern_add_color_stop_rgba(p, offset, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                      (c & 0xFF) / 255.0, (c >> 24) / 255.0);
  // Tile repeats; the flipping modes mirror every other tile.
  cairo_pattern_set_extend(p, wrap == 0 ? CAIRO_EXTEND_REPEAT : wrap == 4 ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_REFLECT);
  cairo_set_source(cr, p);
  // The context holds its own reference by now; this drops only the one from creation.
  cairo_pattern_destroy(p);
}

GpStatus statusOf(cairo_status_t status) {
  return status == CAIRO_STATUS_SUCCESS ? Ok : status == CAIRO_STATUS_NO_MEMORY ? OutOfMemory : GenericError;
}

// The caller owns the surface and must destroy it; null means bad dimensions or a failed
// allocation.
cairo_surface_t* makeSurface(int width, int height) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  // The limit of 2^28 pixels is 1 GiB at four bytes each. 16384 x 16384 just fits; 20000 x 20000
  // passes the limit per side but is refused here.
  if (int64_t(width) * height > (int64_t(1) << 28)) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // cairo reports failure through an error surface, not a null pointer, so the status has to be
  // tested.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

}  // namespace gdiplus

using namespace gdiplus;

namespace {
template <class T>
GpStatus made(T* object, T** out) {
  *out = object;
  return Ok;
}
bool isFinite(REAL v) { return std::isfinite(v); }

// The last small path deleted on this thread, kept for the next one made from points: a caller
// making and deleting a path for each shape it fills allocates nothing after the first.
constexpr size_t kKeptPathPoints = 64;
// One slot per thread needs no lock. A path deleted on another thread than its maker's goes into
// the deleting thread's slot, and the slot is freed when its thread ends.
thread_local std::unique_ptr<GpPath> t_spare;
GpPath* newPath() {
  // release empties the slot, so the same object cannot be handed out twice. The arrays come back
  // empty but keep their capacity, which is what saves the allocations.
  if (GpPath* p = t_spare.release()) return p;
  return new (std::nothrow) GpPath;
}
// Tests capacity, not size: a path that once grew large would otherwise keep its memory alive in
// the slot. With the slot already taken, the path is simply freed.
void deletePath(GpPath* p) {
  if (t_spare || p->points.capacity() > kKeptPathPoints || p->types.capacity() > kKeptPathPoints) {
    delete p;
    return;
  }
  // A reused path must look like a new one, so a field added to GpPath has to be reset here as
  // well.
  p->points.clear();
  p->types.clear();
  p->fillMode = 0;
  p->figureOpen = false;
  t_spare.reset(p);
}
}  // namespace

extern "C" {

// ------------------------------------------------------------------ matrices

GpStatus GdipCreateMatrix(GpMatrix** matrix) {
  if (!matrix) return InvalidParameter;
  return made(new GpMatrix, matrix);
}

// The output is nulled before the elements are checked, so a refused call leaves no stale pointer
// behind.
GpStatus GdipCreateMatrix2(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy, GpMatrix** matrix) {
  if (!matrix) return InvalidParameter;
  *matrix = nullptr;
  for (REAL v : {m11, m12, m21, m22, dx, dy})
    if (!isFinite(v)) return InvalidParameter;
  auto* m = new GpMatrix;
  // The arguments fall in cairo's order xx, yx, xy, yy, x0, y0, giving x' = m11 x + m21 y + dx.
  // Elements 2, 0, 0, 3, 10, 20 take the point (1, 1) to (12, 23).
  cairo_matrix_init(&m->m, m11, m12, m21, m22, dx, dy);
  return made(m, matrix);
}

GpStatus GdipSetMatrixElements(GpMatrix* matrix, REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy) {
  if (!matrix) return InvalidParameter;
  // All six are checked before the matrix is written, so a refused call leaves it unchanged.
  for (REAL v : {m11, m12, m21, m22, dx, dy})
    if (!isFinite(v)) return InvalidParameter;
  cairo_matrix_init(&matrix->m, m11, m12, m21, m22, dx, dy);
  return Ok;
}

GpStatus GdipGetMatrixElements(const GpMatrix* matrix, REAL* out) {
  if (!matrix || !out) return InvalidParameter;
  const cairo_matrix_t& m = matrix->m;
  // The order the elements were set in: yx comes before xy. The caller's array must have room for
  // six values.
  const double v[6] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  for (int i = 0; i < 6; ++i) out[i] = REAL(v[i]);
  return Ok;
}

GpStatus GdipDeleteMatrix(GpMatrix* matrix) {
  if (!matrix) return InvalidParameter;
  delete matrix;
  return Ok;
}

// ------------------------------------------------------------------ brushes

GpStatus GdipDeleteBrush(GpBrush* brush) {
  if (!brush) return InvalidParameter;
  delete brush;
  return Ok;
}

GpStatus GdipCreateSolidFill(ARGB color, GpSolidFill** brush) {
  if (!brush) return InvalidParameter;
  auto* b = new GpBrush;
  b->color = color;
  return made(b, brush);
}

GpStatus GdipSetSolidFillColor(GpSolidFill* brush, ARGB color) {
  // A gradient is refused, since setSource would not read its color field.
  if (!brush || brush->kind != GpBrush::Kind::Solid) return InvalidParameter;
  brush->color = color;
  return Ok;
}

GpStatus GdipCreateLineBrush(const GpPointF* p1, const GpPointF* p2, ARGB c1, ARGB c2, int wrapMode,
                             GpLineGradient** brush) {
  if (!brush) return InvalidParameter;
  *brush = nullptr;
  // A line brush cannot clamp, and its two points must differ.
  if (!p1 || !p2 || wrapMode < 0 || wrapMode > 3) return InvalidParameter;
  if (!isFinite(p1->X) || !isFinite(p1->Y) || !isFinite(p2->X) || !isFinite(p2->Y)) return InvalidParameter;
  // Equal points leave the gradient without a direction; this case has its own status, apart from
  // the InvalidParameter of the checks above.
  if (p1->X == p2->X && p1->Y == p2->Y) return OutOfMemory;
  auto* b = new GpBrush;
  b->kind = GpBrush::Kind::Linear;
  b->p1 = *p1;
  b->p2 = *p2;
  b->color1 = c1;
  b->color2 = c2;
  b->wrap = wrapMode;
  return made(b, brush);
}

GpStatus GdipCreateLineBrushI(const GpPoint* p1, const GpPoint* p2, ARGB c1, ARGB c2, int wrapMode,
                              GpLineGradient** brush) {
  if (!p1 || !p2) return InvalidParameter;
  // REAL has 24 bits of precision, so large coordinates can fall together: 16777216 and 16777217
  // become the same value, and points differing only by that are refused as equal.
  const GpPointF a{REAL(p1->X), REAL(p1->Y)}, b{REAL(p2->X), REAL(p2->Y)};
  return GdipCreateLineBrush(&a, &b, c1, c2, wrapMode, brush);
}

// ------------------------------------------------------------------ pens

GpStatus GdipCreatePen1(ARGB color, REAL width, int unit, GpPen** pen) {
  if (!pen) return InvalidParameter;
  *pen = nullptr;
  // The negated comparison also catches NaN, which fails every comparison. A width of zero is
  // accepted.
  if (!(width >= 0) || !isFinite(width) || unit < 0 || unit > 6 || unit == 1) return InvalidParameter;
  auto* p = new GpPen;
  p->brush.color = color;
  p->width = width;
  p->unit = unit;
  return made(p, pen);
}

GpStatus GdipCreatePen2(GpBrush* brush, REAL width, int unit, GpPen** pen) {
  if (!brush) return InvalidParameter;
  GpStatus s = GdipCreatePen1(0, width, unit, pen);
  // The brush is copied into the pen, so the caller may change or delete its own afterwards. The
  // colour 0 passed above is only a placeholder until this line.
  if (s == Ok) (*pen)->brush = *brush;
  return s;
}

GpStatus GdipDeletePen(GpPen* pen) {
  if (!pen) return InvalidParameter;
  delete pen;
  return Ok;
}

GpStatus GdipSetPenWidth(GpPen* pen, REAL width) {
  if (!pen || !(width >= 0) || !isFinite(width)) return InvalidParameter;
  pen->width = width;
  return Ok;
}

GpStatus GdipGetPenWidth(GpPen* pen, REAL* width) {
  if (!pen || !width) return InvalidParameter;
  *width = pen->width;
  return Ok;
}

// Sets all three caps together: to change one, a caller passes the current values of the other
// two, which the getters below return.
GpStatus GdipSetPenLineCap197819(GpPen* pen, int startCap, int endCap, int dashCap) {
  if (!pen) return InvalidParameter;
  pen->startCap = startCap;
  pen->endCap = endCap;
  pen->dashCap = dashCap;
  return Ok;
}

GpStatus GdipGetPenStartCap(GpPen* pen, int* cap) {
  if (!pen || !cap) return InvalidParameter;
  *cap = pen->startCap;
  return Ok;
}

GpStatus GdipGetPenEndCap(GpPen* pen, int* cap) {
  if (!pen || !cap) return InvalidParameter;
  *cap = pen->endCap;
  return Ok;
}

GpStatus GdipGetPenDashCap197819(GpPen* pen, int* cap) {
  if (!pen || !cap) return InvalidParameter;
  *cap = pen->dashCap;
  return Ok;
}

GpStatus GdipSetPenLineJoin(GpPen* pen, int join) {
  if (!pen || join < 0 || join > 3) return InvalidParameter;
  pen->join = join;
  return Ok;
}

GpStatus GdipSetPenMiterLimit(GpPen* pen, REAL limit) {
  if (!pen || !isFinite(limit)) return InvalidParameter;
  // Limits below 1 are raised rather than refused: 0.5 and -3 are both stored as 1.
  pen->miterLimit = std::max<REAL>(1, limit);
  return Ok;
}

GpStatus GdipGetPenMiterLimit(GpPen* pen, REAL* limit) {
  if (!pen || !limit) return InvalidParameter;
  *limit = pen->miterLimit;
  return Ok;
}

GpStatus GdipSetPenColor(GpPen* pen, ARGB color) {
  if (!pen) return InvalidParameter;
  // Replaces the whole brush, not just the colour: a pen made from a gradient would otherwise keep
  // its kind, and setSource would go on drawing the gradient.
  pen->brush = GpBrush{};
  pen->brush.color = color;
  return Ok;
}

GpStatus GdipSetPenDashStyle(GpPen* pen, int style) {
  if (!pen || style < 0 || style > 5) return InvalidParameter;
  // Leaves the dash array alone, so lengths set earlier are still there when the style goes back
  // to 5.
  pen->dashStyle = style;
  return Ok;
}

GpStatus GdipSetPenDashOffset(GpPen* pen, REAL offset) {
  if (!pen || !isFinite(offset)) return InvalidParameter;
  pen->dashOffset = offset;
  return Ok;
}

GpStatus GdipSetPenDashArray(GpPen* pen, const REAL* dashes, int count) {
  if (!pen || !dashes || count <= 0 || count > 4096) return InvalidParameter;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    if (!(dashes[i] >= 0) || !isFinite(dashes[i])) return InvalidParameter;
    any = any || dashes[i] > 0;
  }
  // cairo puts a context into an error state when all dash lengths are zero, so {0, 0} is refused
  // while {0, 3} passes.
  if (!any) return InvalidParameter;
  // Copied only once the whole list has passed, so a refused call keeps the old pattern. Setting
  // the array also selects the custom style, with no separate call to GdipSetPenDashStyle.
  pen->dashes.assign(dashes, dashes + count);
  pen->dashStyle = 5;
  return Ok;
}

// ------------------------------------------------------------------ string formats

GpStatus GdipCreateStringFormat(int flags, LANGID language, GpStringFormat** format) {
  if (!format) return InvalidParameter;
  auto* f = new GpStringFormat;
  f->flags = flags;
  f->language = language;
  return made(f, format);
}

GpStatus GdipDeleteStringFormat(GpStringFormat* format) {
  if (!format) return InvalidParameter;
  delete format;
  return Ok;
}

GpStatus GdipSetStringFormatFlags(GpStringFormat* format, int flags) {
  if (!format) return InvalidParameter;
  format->flags = flags;
  return Ok;
}

GpStatus GdipSetStringFormatAlign(GpStringFormat* format, int align) {
  if (!format || align < 0 || align > 2) return InvalidParameter;
  format->align = align;
  return Ok;
}

GpStatus GdipSetStringFormatLineAlign(GpStringFormat* format, int align) {
  if (!format || align < 0 || align > 2) return InvalidParameter;
  format->lineAlign = align;
  return Ok;
}

// ------------------------------------------------------------------ paths

GpStatus GdipCreatePath(int fillMode, GpPath** path) {
  // Mode 1 is the winding rule and 0 is even-odd, as fillKeptCoverage reads them.
  if (!path || fillMode < 0 || fillMode > 1) return InvalidParameter;
  auto* p = new GpPath;
  p->fillMode = fillMode;
  return made(p, path);
}

GpStatus GdipCreatePath2(const GpPointF* points, const BYTE* types, int count, int fillMode, GpPath** path) {
  if (!path) return InvalidParameter;
  *path = nullptr;
  if (!points || !types || count < 0 || fillMode < 0 || fillMode > 1) return InvalidParameter;
  if (size_t(count) > kMaxPathPoints) return OutOfMemory;
  // Every figure starts with a start point; Bezier points come in threes.
  for (int i = 0; i < count;) {
    // Each pass of the outer loop takes one figure. For start, line and three Beziers, i goes 0,
    // 1, 2, 5; a list that opens with a line is refused here.
    if ((types[i] & kTypeMask) != kStart) return InvalidParameter;
    ++i;
    while (i < count && (types[i] & kTypeMask) != kStart) {
      // Masking removes the close flag, so a closing line or Bezier point is still recognized by
      // its kind.
      const BYTE t = types[i] & kTypeMask;
      if (t == kBezier) {
        // The bound is tested first so the two types ahead are not read past the end: with count 6
        // a triple may start at 3 (3 + 2 = 5) but not at 4.
        if (i + 2 >= count || (types[i + 1] & kTypeMask) != kBezier || (types[i + 2] & kTypeMask) != kBezier)
          return InvalidParameter;
        i += 3;
      } else if (t == kLine) {
        ++i;
      } else {
        return InvalidParameter;
      }
    }
  }
  GpPath* p = newPath();
  if (!p) return OutOfMemory;
  p->fillMode = fillMode;
  try {
    p->points.assign(points, points + count);
    p->types.assign(types, types + count);
  } catch (const std::bad_alloc&) {
    // The exception is caught here because it must not cross the C interface. The half-filled path
    // goes back through deletePath, which empties or frees it.
    deletePath(p);
    return OutOfMemory;
  }
  // If the last point is not marked closed, a later add continues this figure instead of starting
  // another.
  p->figureOpen = count > 0 && !(types[count - 1] & kClose);
  return made(p, path);
}

GpStatus GdipCreatePath2I(const GpPoint* points, const BYTE* types, int count, int fillMode, GpPath** path) {
  // Checked before the vector is made: a negative count turned into size_t would ask for a huge
  // allocation. The types, fill mode and output pointer are left to GdipCreatePath2.
  if (!points || count < 0) return InvalidParameter;
  if (size_t(count) > kMaxPathPoints) return OutOfMemory;
  std::vector<GpPointF> f(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) f[size_t(i)] = {REAL(points[i].X), REAL(points[i].Y)};
  return GdipCreatePath2(f.data(), types, count, fillMode, path);
}

GpStatus GdipDeletePath(GpPath* path) {
  if (!path) return InvalidParameter;
  deletePath(path);
  return Ok;
}

GpStatus GdipAddPathRectangle(GpPath* path, REAL x, REAL y, REAL w, REAL h) {
  if (!path) return InvalidParameter;
  // An empty rectangle adds nothing.
  if (!(w > 0) || !(h > 0)) return Ok;
  if (path->points.size() + 4 > kMaxPathPoints) return OutOfMemory;
  path->start({x, y});
  path->add({x + w, y}, kLine);
  path->add({x + w, y + h}, kLine);
  path->add({x, y + h}, kLine);
  // The closing flag supplies the fourth side, so four points are enough: 0, 0, 10, 5 gives (0,0),
  // (10,0), (10,5), (0,5).
  path->closeFigure();
  return Ok;
}

GpStatus GdipAddPathRectangleI(GpPath* path, int x, int y, int w, int h) {
  return GdipAddPathRectangle(path, REAL(x), REAL(y), REAL(w), REAL(h));
}

GpStatus GdipAddPathEllipse(GpPath* path, REAL x, REAL y, REAL w, REAL h) {
  if (!path) return InvalidParameter;
  // One start point plus four quarters of three points each.
  if (path->points.size() + 13 > kMaxPathPoints) return OutOfMemory;
  // Four Bezier quarters, the control points at the usual distance.
  const REAL k = 0.5522847498f;
  const REAL cx = x + w / 2, cy = y + h / 2, rx = w / 2, ry = h / 2;
  path->start({cx + rx, cy});
  // Runs from the rightmost point through the bottom, left and top, with y downwards. For a 200 x
  // 200 box at the origin the start is (200, 100), and the first quarter is (200, 155.2), (155.2,
  // 200), (100, 200).
  const GpPointF q[12] = {{cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry},
                          {cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy},
                          {cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry},
                          {cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy}};
  // start has opened the figure, so all twelve keep their Bezier type. The last one falls on the
  // start point, so closing joins the ends without a visible edge.
  for (const GpPointF& p : q) path->add(p, kBezier);
  path->closeFigure();
  return Ok;
}

// ------------------------------------------------------------------ regions and attributes

GpStatus GdipCreateRegion(GpRegion** region) {
  if (!region) return InvalidParameter;
  return made(new GpRegion, region);
}

GpStatus GdipDeleteRegion(GpRegion* region) {
  if (!region) return InvalidParameter;
  delete region;
  return Ok;
}

GpStatus GdipCreateImageAttributes(GpImageAttributes** attributes) {
  if (!attributes) return InvalidParameter;
  return made(new GpImageAttributes, attributes);
}

GpStatus GdipDisposeImageAttributes(GpImageAttributes* attributes) {
  if (!attributes) return InvalidParameter;
  delete attributes;
  return Ok;
}

GpStatus GdipSetImageAttributesColorMatrix(GpImageAttributes* attributes, int adjustType, BOOL enable,
                                           const ColorMatrix* matrix, const ColorMatrix*, int flags) {
  if (!attributes || adjustType < 0 || adjustType > 4 || flags < 0 || flags > 2) return InvalidParameter;
  // Only the default and bitmap adjustments reach bitmaps drawn here.
  if (adjustType != 0 && adjustType != 1) return Ok;
  // Comes before the null test, so a caller may pass no matrix when switching off. The old values
  // stay stored, but hasMatrix marks them as not in force.
  if (!enable) {
    attributes->hasMatrix = false;
    return Ok;
  }
  if (!matrix) return InvalidParameter;
  for (const auto& row : matrix->m)
    for (REAL v : row)
      if (!isFinite(v)) return InvalidParameter;
  // Copied after all values have passed, so the caller's matrix need not outlive the call and a
  // refused one leaves the earlier setting in force.
  attributes->matrix = *matrix;
  attributes->hasMatrix = true;
  return Ok;
}

}  // extern "C"
