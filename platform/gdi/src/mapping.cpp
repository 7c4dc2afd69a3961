#include <cmath>
#include <cstdlib>

#include "emf_internal.h"
#include "gdi/gdi_cairo.h"
#include "gdi_object.h"

namespace gdi {

void mappingMatrix(const DeviceContext::Mapping& m, cairo_matrix_t* out) {
  const double sx = static_cast<double>(m.viewportExt.cx) / m.windowExt.cx;
  const double sy = static_cast<double>(m.viewportExt.cy) / m.windowExt.cy;
  cairo_matrix_t world;
  cairo_matrix_init(&world, m.world.eM11, m.world.eM12, m.world.eM21, m.world.eM22, m.world.eDx, m.world.eDy);
  cairo_matrix_t page;
  cairo_matrix_init(&page, sx, 0, 0, sy, m.viewportOrg.x - m.windowOrg.x * sx, m.viewportOrg.y - m.windowOrg.y * sy);
  if (m.graphicsMode == GM_ADVANCED)
    cairo_matrix_multiply(out, &world, &page);
  else
    *out = page;
}

cairo_matrix_t logicalToDevice(HDC hdc) {
  cairo_matrix_t m;
  cairo_matrix_init_identity(&m);
  if (hdc) mappingMatrix(hdc->mapping, &m);
  if (hdc && hdc->hasBase) cairo_matrix_multiply(&m, &m, &hdc->base);
  return m;
}

int enterDeviceUnits(HDC hdc) {
  if (!hdc) return 0;
  if (hdc->emf) {
    // Recorded as it is done: saved, set to device units call by call, restored.
    const int saved = SaveDC(hdc);
    SetMapMode(hdc, MM_TEXT);
    SetWindowOrgEx(hdc, 0, 0, nullptr);
    SetViewportOrgEx(hdc, 0, 0, nullptr);
    SetWindowExtEx(hdc, 1, 1, nullptr);
    SetViewportExtEx(hdc, 1, 1, nullptr);
    const XFORM identity{1, 0, 0, 1, 0, 0};
    SetWorldTransform(hdc, &identity);
    return -saved;
  }
  hdc->deviceUnits.push_back(hdc->mapping);
  DeviceContext::Mapping& m = hdc->mapping;
  m.mapMode = MM_TEXT;
  m.windowOrg = m.viewportOrg = POINT{0, 0};
  m.windowExt = m.viewportExt = SIZE{1, 1};
  if (m.graphicsMode == GM_ADVANCED) m.world = XFORM{1, 0, 0, 1, 0, 0};
  return static_cast<int>(hdc->deviceUnits.size());
}

void leaveDeviceUnits(HDC hdc, int level) {
  if (!hdc || level == 0) return;
  if (level < 0) {
    RestoreDC(hdc, -level);
    return;
  }
  if (static_cast<size_t>(level) > hdc->deviceUnits.size()) return;
  hdc->mapping = hdc->deviceUnits[level - 1];
  hdc->deviceUnits.resize(level - 1);
}

}  // namespace gdi

using gdi::DeviceContext;

namespace {

// The fixed modes' units per inch; 0 for the modes whose extents the caller sets.
int unitsPerInch(int mode) {
  switch (mode) {
    case MM_LOMETRIC: return 254;
    case MM_HIMETRIC: return 2540;
    case MM_LOENGLISH: return 100;
    case MM_HIENGLISH: return 1000;
    case MM_TWIPS: return 1440;
    default: return 0;
  }
}

// The isotropic mode keeps one scale on both axes: the larger viewport extent shrinks.
void fitIsotropic(DeviceContext::Mapping& m) {
  if (m.mapMode != MM_ISOTROPIC) return;
  const double sx = std::fabs(static_cast<double>(m.viewportExt.cx) / m.windowExt.cx);
  const double sy = std::fabs(static_cast<double>(m.viewportExt.cy) / m.windowExt.cy);
  if (sx < sy) {
    const long v = std::lround(std::abs(m.windowExt.cy) * sx);
    m.viewportExt.cy = static_cast<LONG>(m.viewportExt.cy < 0 ? -v : v);
  } else if (sy < sx) {
    const long v = std::lround(std::abs(m.windowExt.cx) * sy);
    m.viewportExt.cx = static_cast<LONG>(m.viewportExt.cx < 0 ? -v : v);
  }
}

bool scalable(const DeviceContext* dc) {
  return dc->mapping.mapMode == MM_ISOTROPIC || dc->mapping.mapMode == MM_ANISOTROPIC;
}

XFORM toXform(const cairo_matrix_t& m) {
  return XFORM{static_cast<float>(m.xx), static_cast<float>(m.yx), static_cast<float>(m.xy),
               static_cast<float>(m.yy), static_cast<float>(m.x0), static_cast<float>(m.y0)};
}
cairo_matrix_t toMatrix(const XFORM& x) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy);
  return m;
}

}  // namespace

int SetMapMode(HDC hdc, int mode) {
  if (!hdc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  auto& m = hdc->mapping;
  const int old = m.mapMode;
  m.mapMode = mode;
  if (mode == MM_TEXT) {
    m.windowExt = {1, 1};
    m.viewportExt = {1, 1};
  } else if (const int units = unitsPerInch(mode)) {
    // y grows upwards in the metric and English modes
    m.windowExt = {units, units};
    m.viewportExt = {hdc->dpiX, -hdc->dpiY};
  } else {
    fitIsotropic(m);
  }
  gdi::emfValues(hdc, EMR_SETMAPMODE, {mode});
  return old;
}

int GetMapMode(HDC hdc) { return hdc ? hdc->mapping.mapMode : 0; }

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) {
  if (!hdc) return 0;
  if (old) *old = hdc->mapping.windowOrg;
  hdc->mapping.windowOrg = {x, y};
  gdi::emfValues(hdc, EMR_SETWINDOWORGEX, {x, y});
  return 1;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
  if (!hdc) return 0;
  if (old) *old = hdc->mapping.viewportOrg;
  hdc->mapping.viewportOrg = {x, y};
  gdi::emfValues(hdc, EMR_SETVIEWPORTORGEX, {x, y});
  return 1;
}

BOOL GetWindowOrgEx(HDC hdc, POINT* org) {
  if (!hdc || !org) return 0;
  *org = hdc->mapping.windowOrg;
  return 1;
}

BOOL GetViewportOrgEx(HDC hdc, POINT* org) {
  if (!hdc || !org) return 0;
  *org = hdc->mapping.viewportOrg;
  return 1;
}

BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) {
  if (!hdc) return 0;
  if (old) *old = hdc->mapping.windowExt;
  if (!scalable(hdc)) return 1;  // ignored in the fixed modes
  if (x == 0 || y == 0) return 0;
  hdc->mapping.windowExt = {x, y};
  fitIsotropic(hdc->mapping);
  gdi::emfValues(hdc, EMR_SETWINDOWEXTEX, {x, y});
  return 1;
}

BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) {
  if (!hdc) return 0;
  if (old) *old = hdc->mapping.viewportExt;
  if (!scalable(hdc)) return 1;
  if (x == 0 || y == 0) return 0;
  hdc->mapping.viewportExt = {x, y};
  fitIsotropic(hdc->mapping);
  gdi::emfValues(hdc, EMR_SETVIEWPORTEXTEX, {x, y});
  return 1;
}

BOOL GetWindowExtEx(HDC hdc, SIZE* ext) {
  if (!hdc || !ext) return 0;
  *ext = hdc->mapping.windowExt;
  return 1;
}

BOOL GetViewportExtEx(HDC hdc, SIZE* ext) {
  if (!hdc || !ext) return 0;
  *ext = hdc->mapping.viewportExt;
  return 1;
}

namespace gdi {
BOOL transformPoints(const cairo_matrix_t& m, POINT* points, int count) {
  if (count < 0 || (count > 0 && !points)) return 0;
  for (int i = 0; i < count; ++i) {
    double x = points[i].x, y = points[i].y;
    cairo_matrix_transform_point(&m, &x, &y);
    points[i] = {static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
  }
  return 1;
}
}  // namespace gdi

BOOL LPtoDP(HDC hdc, POINT* points, int count) {
  if (!hdc) return 0;
  return gdi::transformPoints(gdi::logicalToDevice(hdc), points, count);
}

BOOL DPtoLP(HDC hdc, POINT* points, int count) {
  if (!hdc) return 0;
  cairo_matrix_t m = gdi::logicalToDevice(hdc);
  if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return 0;
  return gdi::transformPoints(m, points, count);
}

int SetGraphicsMode(HDC hdc, int mode) {
  if (!hdc || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
  auto& m = hdc->mapping;
  const XFORM& w = m.world;
  // Leaving the advanced mode needs the identity transform.
  if (mode == GM_COMPATIBLE &&
      (w.eM11 != 1 || w.eM12 != 0 || w.eM21 != 0 || w.eM22 != 1 || w.eDx != 0 || w.eDy != 0))
    return 0;
  const int old = m.graphicsMode;
  m.graphicsMode = mode;
  return old;
}

int GetGraphicsMode(HDC hdc) { return hdc ? hdc->mapping.graphicsMode : 0; }

BOOL SetWorldTransform(HDC hdc, const XFORM* xform) {
  if (!hdc || !xform || hdc->mapping.graphicsMode != GM_ADVANCED) return 0;
  hdc->mapping.world = *xform;
  gdi::emfTransform(hdc, EMR_SETWORLDTRANSFORM, *xform, 0);
  return 1;
}

BOOL GetWorldTransform(HDC hdc, XFORM* xform) {
  if (!hdc || !xform) return 0;
  *xform = hdc->mapping.world;
  return 1;
}

BOOL ModifyWorldTransform(HDC hdc, const XFORM* xform, DWORD mode) {
  if (!hdc || hdc->mapping.graphicsMode != GM_ADVANCED) return 0;
  if (mode == MWT_IDENTITY) {
    hdc->mapping.world = XFORM{1, 0, 0, 1, 0, 0};
    gdi::emfTransform(hdc, EMR_MODIFYWORLDTRANSFORM, hdc->mapping.world, mode);
    return 1;
  }
  if (!xform || (mode != MWT_LEFTMULTIPLY && mode != MWT_RIGHTMULTIPLY)) return 0;
  const cairo_matrix_t given = toMatrix(*xform), current = toMatrix(hdc->mapping.world);
  cairo_matrix_t result;
  // left: the given transform applies first
  if (mode == MWT_LEFTMULTIPLY)
    cairo_matrix_multiply(&result, &given, &current);
  else
    cairo_matrix_multiply(&result, &current, &given);
  hdc->mapping.world = toXform(result);
  gdi::emfTransform(hdc, EMR_MODIFYWORLDTRANSFORM, *xform, mode);
  return 1;
}
