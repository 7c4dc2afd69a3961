/*
 * Builds GDI regions on cairo regions: each handle leads to a Region whose rects holds the area as
 * integer rectangles. Calls taking a handle resolve it through regionOf first and report failure
 * when that gives null. Creating or resetting a region passes its edges through normalised, and
 * calls that return a region's kind take it from kindOf.
 */
#include <algorithm>
#include <cstdint>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_region.h"
#include "gdi_object.h"

namespace gdi {
Region::~Region() {
  if (rects) cairo_region_destroy(rects);
}

// The result is borrowed: the Region still owns it, and a later CombineRgn into this handle or
// SetRectRgn on it destroys it.
const cairo_region_t* regionRectangles(HRGN rgn) {
  auto* r = objectAs<Region>(reinterpret_cast<HGDIOBJ>(rgn), OBJ_REGION);
  return r ? r->rects : nullptr;
}
}  // namespace gdi

using gdi::Region;

namespace {
Region* regionOf(HRGN h) { return gdi::objectAs<Region>(reinterpret_cast<HGDIOBJ>(h), OBJ_REGION); }

// Edges are held within half the int range, so that every width and far edge is an int.
constexpr int kRegionLimit = INT32_MAX / 2;

// Clamping comes before the subtraction, so INT32_MIN to INT32_MAX becomes -1073741823 to
// 1073741823, whose width 2147483646 still fits. Swapped edges are put in order: left 10, right 4
// gives x 4, width 6.
cairo_rectangle_int_t normalised(int left, int top, int right, int bottom) {
  const auto held = [](int v) { return std::clamp(v, -kRegionLimit, kRegionLimit); };
  left = held(left), top = held(top), right = held(right), bottom = held(bottom);
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  return {left, top, right - left, bottom - top};
}

// An L shape needs two rectangles, so it counts as COMPLEXREGION.
int kindOf(const cairo_region_t* r) {
  const int n = cairo_region_num_rectangles(r);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto* r = new Region;
  const cairo_rectangle_int_t rect = normalised(left, top, right, bottom);
  // Equal edges give an empty region, not a failure; kindOf then reports NULLREGION.
  r->rects = rect.width > 0 && rect.height > 0 ? cairo_region_create_rectangle(&rect) : cairo_region_create();
  // The handle carries the GdiObject address, which may differ from the Region's.
  return reinterpret_cast<HRGN>(static_cast<gdi::GdiObject*>(r));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) return nullptr;
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  Region* d = regionOf(dest);
  Region* a = regionOf(src1);
  Region* b = mode == RGN_COPY ? nullptr : regionOf(src2);
  if (!d || !a || (mode != RGN_COPY && !b)) return RGN_ERROR;
  // Working on a copy lets dest be the same handle as src1 or src2.
  cairo_region_t* result = cairo_region_copy(a->rects);
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  switch (mode) {
    case RGN_AND: status = cairo_region_intersect(result, b->rects); break;
    case RGN_OR: status = cairo_region_union(result, b->rects); break;
    case RGN_XOR: status = cairo_region_xor(result, b->rects); break;
    case RGN_DIFF: status = cairo_region_subtract(result, b->rects); break;
    case RGN_COPY: break;
    default: status = CAIRO_STATUS_INVALID_CONTENT;
  }
  // On failure, an unknown mode included, only the copy is freed and dest keeps its old area.
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_region_destroy(result);
    return RGN_ERROR;
  }
  // The old area goes only now, since b may have been this very region.
  cairo_region_destroy(d->rects);
  d->rects = result;
  return kindOf(result);
}

int GetRgnBox(HRGN rgn, RECT* box) {
  Region* r = regionOf(rgn);
  if (!r || !box) return RGN_ERROR;
  cairo_rectangle_int_t e;
  cairo_region_get_extents(r->rects, &e);
  *box = {e.x, e.y, e.x + e.width, e.y + e.height};
  return kindOf(r->rects);
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  Region* r = regionOf(rgn);
  if (!r) return RGN_ERROR;
  cairo_region_translate(r->rects, dx, dy);
  return kindOf(r->rects);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  Region* r = regionOf(rgn);
  // Right and bottom edges lie outside: a region from 0 to 10 holds 9 but not 10.
  return r && cairo_region_contains_point(r->rects, x, y) ? 1 : 0;
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  Region* r = regionOf(rgn);
  if (!r) return 0;
  const cairo_rectangle_int_t rect = normalised(left, top, right, bottom);
  // The area is replaced inside the same object, so the caller's handle stays valid.
  cairo_region_destroy(r->rects);
  r->rects = rect.width > 0 && rect.height > 0 ? cairo_region_create_rectangle(&rect) : cairo_region_create();
  return 1;
}
