#include <atomic>

#include "gdi_object.h"

namespace gdi {
namespace {
std::atomic<int> g_screenDpi{96};
DeviceContext g_screen;  // the one screen context; GetDC(null) hands it out
}  // namespace

void setScreenDpi(int dpi) {
  if (dpi > 0) g_screenDpi = dpi;
}
int screenDpi() { return g_screenDpi; }

}  // namespace gdi

using gdi::DeviceContext;

HDC GetDC(HWND hwnd) {
  if (hwnd) return nullptr;  // windows come with the window layer
  gdi::g_screen.dpiX = gdi::g_screen.dpiY = gdi::screenDpi();
  return &gdi::g_screen;
}

int ReleaseDC(HWND, HDC hdc) { return hdc == &gdi::g_screen ? 1 : 0; }

HDC CreateCompatibleDC(HDC hdc) {
  auto* dc = new DeviceContext;
  dc->memory = true;
  dc->dpiX = hdc ? hdc->dpiX : gdi::screenDpi();
  dc->dpiY = hdc ? hdc->dpiY : gdi::screenDpi();
  return dc;
}

namespace {
HGDIOBJ* slotFor(DeviceContext* dc, DWORD type) {
  switch (type) {
    case OBJ_PEN:
    case OBJ_EXTPEN: return &dc->pen;
    case OBJ_BRUSH: return &dc->brush;
    case OBJ_FONT: return &dc->font;
    case OBJ_BITMAP: return &dc->bitmap;
    default: return nullptr;
  }
}
}  // namespace

BOOL DeleteDC(HDC hdc) {
  if (!hdc || hdc == &gdi::g_screen) return 0;
  for (HGDIOBJ* slot : {&hdc->pen, &hdc->brush, &hdc->font, &hdc->bitmap})
    if (*slot) --(*slot)->selectedIn;
  if (hdc->cr) cairo_destroy(hdc->cr);
  delete hdc;
  return 1;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  if (!hdc || !obj) return nullptr;
  HGDIOBJ* slot = slotFor(hdc, obj->type);
  if (!slot) return nullptr;
  HGDIOBJ old = *slot;
  if (old == obj) return old;
  ++obj->selectedIn;
  if (old) --old->selectedIn;
  *slot = obj;
  return old;
}

BOOL DeleteObject(HGDIOBJ obj) {
  if (!obj || obj->stock) return obj ? 1 : 0;
  if (obj->selectedIn > 0) return 0;
  delete obj;
  return 1;
}

DWORD GetObjectType(HGDIOBJ obj) { return obj ? obj->type : 0; }

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  if (!hdc) return nullptr;
  HGDIOBJ* slot = slotFor(hdc, type);
  return slot ? *slot : nullptr;
}

int GetDeviceCaps(HDC hdc, int index) {
  if (!hdc) return 0;
  switch (index) {
    case LOGPIXELSX: return hdc->dpiX;
    case LOGPIXELSY: return hdc->dpiY;
    default: return 0;
  }
}
