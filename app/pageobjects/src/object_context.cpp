/*
 * Keeps the pointer to the current object context and converts between page units, 1440 to the
 * inch, and device pixels. The ViewMapping functions share zoom, resolution, origin and rotation,
 * and ApplyToDC gives a device context the same mapping, so that GDI drawing in page units lands
 * where LogicalToDevice says. Change one and the others have to follow.
 */
#include "pageobjects/object_context.h"

#include <algorithm>
#include <cmath>

#include "gdi/gdi_mapping.h"
#include "pageobjects/object_document.h"

namespace {

ObjectContext* g_objectContext = nullptr;

LONG roundToLong(double v) { return static_cast<LONG>(std::lround(v)); }

}  // namespace

ObjectContext& GetObjectContext() {
  // Built on the first call, so callers get a valid reference even before SetObjectContext.
  static ObjectContext headless;
  return g_objectContext ? *g_objectContext : headless;
}

// Not owned: the context has to outlive its use here, and null brings the headless one back.
void SetObjectContext(ObjectContext* context) { g_objectContext = context; }

CPWObjectDocument* ActiveObjectDocument() { return GetObjectContext().ActiveDocument(); }

POINT ViewMapping::LogicalToDevice(POINT p) const {
  // Turn the page first (clockwise), then scale and shift.
  double x = p.x, y = p.y;
  switch (rotation) {
    // The page's top left corner goes to the top right: with pageHeight 10000, (0, 0) becomes
    // (10000, 0).
    case 90: x = pageHeight - static_cast<double>(p.y); y = p.x; break;
    case 180: x = pageWidth - static_cast<double>(p.x); y = pageHeight - static_cast<double>(p.y); break;
    case 270: x = p.y; y = pageWidth - static_cast<double>(p.x); break;
    default: break;
  }
  return POINT{roundToLong(x * zoom * dpiX / 1440.0) + origin.x, roundToLong(y * zoom * dpiY / 1440.0) + origin.y};
}

// Undoes LogicalToDevice in reverse order: shift and scale first, then the turn.
POINT ViewMapping::DeviceToLogical(POINT p) const {
  double x = (p.x - origin.x) * 1440.0 / (zoom * dpiX);
  double y = (p.y - origin.y) * 1440.0 / (zoom * dpiY);
  switch (rotation) {
    case 90: return POINT{roundToLong(y), roundToLong(pageHeight - x)};
    case 180: return POINT{roundToLong(pageWidth - x), roundToLong(pageHeight - y)};
    case 270: return POINT{roundToLong(pageWidth - y), roundToLong(x)};
    default: return POINT{roundToLong(x), roundToLong(y)};
  }
}

SIZE ViewMapping::DeviceToLogicalSize(SIZE s) const {
  return SIZE{roundToLong(s.cx * 1440.0 / (zoom * dpiX)), roundToLong(s.cy * 1440.0 / (zoom * dpiY))};
}

SIZE ViewMapping::LogicalToDeviceSize(SIZE s) const {
  return SIZE{roundToLong(s.cx * zoom * dpiX / 1440.0), roundToLong(s.cy * zoom * dpiY / 1440.0)};
}

bool ViewMapping::ApplyToDC(HDC dc) const {
  // Written as !(x > 0) so that NaN is refused too.
  if (!dc || !(zoom > 0) || !(dpiX > 0) || !(dpiY > 0)) return false;
  // Extents in thousandths of a pixel an inch keep fractional zooms exact enough.
  constexpr int kInch = 1440000;
  // At zoom 1 and 96 dpi this is 96000 over 1440000, one pixel for 15 units.
  const double vx = std::round(zoom * dpiX * 1000.0), vy = std::round(zoom * dpiY * 1000.0);
  if (vx < 1 || vy < 1 || vx > 2e9 || vy > 2e9) return false;
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetWindowExtEx(dc, kInch, kInch, nullptr);
  SetViewportExtEx(dc, static_cast<int>(vx), static_cast<int>(vy), nullptr);
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
  // The page turned clockwise: the same turn as LogicalToDevice.
  XFORM turn{1, 0, 0, 1, 0, 0};
  const float w = static_cast<float>(pageWidth), h = static_cast<float>(pageHeight);
  switch (rotation) {
    case 90: turn = XFORM{0, 1, -1, 0, h, 0}; break;
    case 180: turn = XFORM{-1, 0, 0, -1, w, h}; break;
    case 270: turn = XFORM{0, -1, 1, 0, 0, w}; break;
    default: break;
  }
  if (rotation == 90 || rotation == 180 || rotation == 270) {
    SetGraphicsMode(dc, GM_ADVANCED);
    SetWorldTransform(dc, &turn);
  } else if (GetGraphicsMode(dc) == GM_ADVANCED) {
    // A context used before for a turned page would otherwise keep that turn.
    ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
  }
  return true;
}

RECT ViewMapping::PageAreaToDevice(const PageArea& area) const {
  if (area.wholeView) return clientRect;
  const POINT a = LogicalToDevice(POINT{area.rect.left, area.rect.top});
  const POINT b = LogicalToDevice(POINT{area.rect.right, area.rect.bottom});
  const LONG m = area.margin;
  // A turn can swap the corners, so they are sorted again; the margin is added in pixels.
  return RECT{std::min(a.x, b.x) - m, std::min(a.y, b.y) - m, std::max(a.x, b.x) + m, std::max(a.y, b.y) + m};
}
