/*
 * Makes, changes and destroys device contexts, each pairing a drawing surface with selected
 * objects and text and mapping settings. Drawing goes through the cairo context kept in cr, which
 * attachSurface replaces when another bitmap comes in by SelectObject or RestoreDC. Selections and
 * saved states both count in an object's selectedIn, and DeleteObject refuses an object while that
 * count is above zero, so whatever takes or drops a hold must keep the count exact. SaveDC pushes
 * a copy of the state, RestoreDC takes one back, and DeleteDC gives up all remaining holds. State
 * changes are also passed to the emf functions.
 */
#include <atomic>
#include <cmath>
#include <utility>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_print.h"
#include "emf_internal.h"
#include "gdi_object.h"

namespace gdi {
namespace {
std::atomic<int> g_screenDpi{96};
std::atomic<int> g_screenWidth{1920}, g_screenHeight{1080};
// A static object, not one from new: DeleteDC has to refuse it, and ReleaseDC has nothing to free.
DeviceContext g_screen;  // the one screen context; GetDC(null) hands it out
}  // namespace

// Zero and negative values are ignored and the last good one stays. The screen context picks up a
// change at the next GetDC(nullptr); contexts already created keep the resolution they started
// with.
void setScreenDpi(int dpi) {
  if (dpi > 0) g_screenDpi = dpi;
}
int screenDpi() { return g_screenDpi; }

void setScreenSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  g_screenWidth = width;
  g_screenHeight = height;
}

// The old cairo context goes with its own clip, transform and source, so nothing set on it carries
// over to the new surface. cairo_create takes its own reference to the surface; a null surface
// leaves the context with no cr.
void attachSurface(DeviceContext* dc, cairo_surface_t* surface) {
  if (dc->cr) cairo_destroy(dc->cr);
  dc->cr = surface ? cairo_create(surface) : nullptr;
}

// A target surface wins over a selected bitmap. For a bitmap, ownSurface first splits off a
// surface still lent to a reader, so this must run before cairo_create: a cairo context made on
// the lent surface would go on drawing into what the reader sees. The result is borrowed, not a
// new reference.
cairo_surface_t* contextSurface(HDC hdc) {
  if (!hdc) return nullptr;
  if (hdc->target) return hdc->target;
  // A bitmap drawn on through the context has its own surface.
  return ownSurface(objectAs<Bitmap>(hdc->bitmap, OBJ_BITMAP));
}

// Only the horizontal scale is looked at. Null, non-image surfaces and a scale that is not
// positive count as 1, so callers can divide by the result.
double surfacePixelScale(cairo_surface_t* surface) {
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return 1;
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(surface, &sx, &sy);
  return sx > 0 ? sx : 1;
}

// Size in user units rather than pixels, a partly covered unit counting as whole: 101 pixels at
// scale 2 give 50.5 and so 51. The 1e-9 keeps a quotient a hair above a whole number from rounding
// up to the next one. Null or non-image surfaces give 0 by 0.
void surfaceUnits(cairo_surface_t* surface, int* width, int* height) {
  const double scale = surfacePixelScale(surface);
  const bool image = surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE;
  const int w = image ? cairo_image_surface_get_width(surface) : 0, h = image ? cairo_image_surface_get_height(surface) : 0;
  *width = scale == 1 ? w : static_cast<int>(std::ceil(w / scale - 1e-9));
  *height = scale == 1 ? h : static_cast<int>(std::ceil(h / scale - 1e-9));
}

// The mask has the target's pixel size and its device scale, so a shape drawn at the same
// coordinates covers the same pixels in both. The target has to be an image surface, and the
// caller owns the returned mask.
cairo_surface_t* createMaskLike(cairo_surface_t* target) {
  cairo_surface_t* mask =
      cairo_image_surface_create(CAIRO_FORMAT_A8, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target));
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(target, &sx, &sy);
  cairo_surface_set_device_scale(mask, sx, sy);
  return mask;
}

HDC createContextForSurface(cairo_surface_t* surface, int dpi) {
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  auto* dc = new DeviceContext;
  dc->dpiX = dc->dpiY = dpi > 0 ? dpi : screenDpi();
  // The context holds its own reference, dropped in DeleteDC, so the caller may release its
  // surface right after this call.
  dc->target = cairo_surface_reference(surface);
  attachSurface(dc, surface);
  return dc;
}

HDC createContextForWindow(cairo_surface_t* surface, HWND window, int dpi) {
  HDC dc = createContextForSurface(surface, dpi);
  if (dc) dc->window = window;
  return dc;
}

}  // namespace gdi

using gdi::DeviceContext;

HWND WindowFromDC(HDC hdc) { return hdc ? hdc->window : nullptr; }

HDC GetDC(HWND hwnd) {
  if (hwnd) return nullptr;  // windows come with the window layer
  // Refreshed at each call because the screen resolution may have been changed since the last one.
  gdi::g_screen.dpiX = gdi::g_screen.dpiY = gdi::screenDpi();
  return &gdi::g_screen;
}

int ReleaseDC(HWND, HDC hdc) { return hdc == &gdi::g_screen ? 1 : 0; }

// A new memory context starts on the shared 1 x 1 stock bitmap, so its bitmap slot is filled from
// the beginning and SelectObject has something to hand back. The slot must be set before
// contextSurface, which reads it.
HDC CreateCompatibleDC(HDC hdc) {
  auto* dc = new DeviceContext;
  dc->memory = true;
  dc->dpiX = hdc ? hdc->dpiX : gdi::screenDpi();
  dc->dpiY = hdc ? hdc->dpiY : gdi::screenDpi();
  dc->bitmap = gdi::defaultBitmap();
  ++dc->bitmap->selectedIn;
  gdi::attachSurface(dc, gdi::contextSurface(dc));
  return dc;
}

namespace {
// Both kinds of pen share one slot. A type without a slot gives null, which makes SelectObject and
// GetCurrentObject return null too.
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
  if (hdc->printer) gdi::dropPrinterJob(hdc);
  gdi::emfRelease(hdc);
  for (HGDIOBJ* slot : {&hdc->pen, &hdc->brush, &hdc->font, &hdc->bitmap})
    if (*slot) --(*slot)->selectedIn;
  // Each unrestored SaveDC still holds its four objects; without this they could not be deleted
  // after the context is gone.
  for (auto& state : hdc->saved)
    for (HGDIOBJ obj : {state.pen, state.brush, state.font, state.bitmap})
      if (obj) --obj->selectedIn;
  if (hdc->cr) cairo_destroy(hdc->cr);
  if (hdc->target) cairo_surface_destroy(hdc->target);
  delete hdc;
  return 1;
}

namespace {
// Whether the context holds the object, selected or in a saved state.
bool holds(const DeviceContext* dc, HGDIOBJ obj) {
  // Lets SelectObject tell a bitmap held by this context from one in use by another, which
  // selectedIn alone cannot show.
  if (dc->bitmap == obj) return true;
  for (const auto& state : dc->saved)
    if (state.bitmap == obj) return true;
  return false;
}
}  // namespace

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  if (!hdc || !obj) return nullptr;
  HGDIOBJ* slot = slotFor(hdc, obj->type);
  if (!slot) return nullptr;
  HGDIOBJ old = *slot;
  if (old == obj) return old;
  if (obj->type == OBJ_BITMAP) {
    // Bitmaps go into memory contexts, one context at a time.
    if (!hdc->memory || hdc->target) return nullptr;
    // A count above zero is allowed if the hold is this context's own: save with bitmap A, select
    // B, then select A again, and A is still counted once by the saved state. Stock bitmaps may
    // sit in many contexts at once.
    if (!obj->stock && obj->selectedIn > 0 && !holds(hdc, obj)) return nullptr;
  }
  ++obj->selectedIn;
  if (old) --old->selectedIn;
  *slot = obj;
  if (obj->type == OBJ_BITMAP) gdi::attachSurface(hdc, gdi::contextSurface(hdc));
  gdi::emfSelect(hdc, obj);
  // An empty slot hands back the stock object that draws as it does (the
  // default font, no outline, no fill), so selecting it back frees the
  // object selected here for deleting.
  if (!old) {
    if (obj->type == OBJ_FONT) return GetStockObject(DEFAULT_GUI_FONT);
    if (obj->type == OBJ_PEN || obj->type == OBJ_EXTPEN) return GetStockObject(NULL_PEN);
    if (obj->type == OBJ_BRUSH) return GetStockObject(NULL_BRUSH);
  }
  return old;
}

int SaveDC(HDC hdc) {
  if (!hdc) return 0;
  // Filled in place: a save around each drawn shape copies no more than it must.
  DeviceContext::Saved& state = hdc->saved.emplace_back();
  state.mapping = hdc->mapping;
  state.polyFillMode = hdc->polyFillMode;
  state.position = hdc->position;
  state.pen = hdc->pen, state.brush = hdc->brush, state.font = hdc->font, state.bitmap = hdc->bitmap;
  state.clip = hdc->clip;
  state.rop2 = hdc->rop2;
  state.pathState = hdc->pathState;
  state.pathPoints = hdc->pathPoints;
  state.pathTypes = hdc->pathTypes;
  state.textColor = hdc->textColor;
  state.bkColor = hdc->bkColor;
  state.textAlign = hdc->textAlign;
  state.bkMode = hdc->bkMode;
  state.miterLimit = hdc->miterLimit;
  state.stretchMode = hdc->stretchMode;
  state.breakExtra = hdc->breakExtra;
  state.breakCount = hdc->breakCount;
  // The saved state takes holds of its own, so an object deselected after the save cannot be
  // deleted before the restore needs it.
  for (HGDIOBJ obj : {state.pen, state.brush, state.font, state.bitmap})
    if (obj) ++obj->selectedIn;
  if (hdc->emf) gdi::emfValues(hdc, EMR_SAVEDC, {});
  // The returned level counts from 1 and can be passed to RestoreDC as it is.
  return static_cast<int>(hdc->saved.size());
}

BOOL RestoreDC(HDC hdc, int level) {
  if (!hdc || level == 0) return 0;
  const int count = static_cast<int>(hdc->saved.size());
  // A positive level names a state from the bottom, a negative one counts back from the newest.
  // With three states saved, -1 gives index 2, while 2 gives index 1 and drops the third state as
  // well.
  const int index = level > 0 ? level - 1 : count + level;
  if (index < 0 || index >= count) return 0;
  // Recorded as a relative level whichever form the caller used: index 1 of 3 becomes -2.
  if (hdc->emf) gdi::emfValues(hdc, EMR_RESTOREDC, {index - count});
  // The newer states are dropped with the one restored.
  for (int i = count - 1; i > index; --i)
    for (HGDIOBJ obj : {hdc->saved[i].pen, hdc->saved[i].brush, hdc->saved[i].font, hdc->saved[i].bitmap})
      if (obj) --obj->selectedIn;
  // This refers into the saved vector and is gone after the resize below. Until then its clip and
  // path can be moved or swapped out instead of copied, and its objects are put in a local array
  // first.
  DeviceContext::Saved& state = hdc->saved[index];
  hdc->mapping = state.mapping;
  hdc->polyFillMode = state.polyFillMode;
  hdc->position = state.position;
  hdc->clip = std::move(state.clip);
  hdc->rop2 = state.rop2;
  hdc->pathState = state.pathState;
  hdc->pathPoints.swap(state.pathPoints);
  hdc->pathTypes.swap(state.pathTypes);
  hdc->textColor = state.textColor;
  hdc->bkColor = state.bkColor;
  hdc->textAlign = state.textAlign;
  hdc->bkMode = state.bkMode;
  hdc->miterLimit = state.miterLimit;
  hdc->stretchMode = state.stretchMode;
  hdc->breakExtra = state.breakExtra;
  hdc->breakCount = state.breakCount;
  HGDIOBJ* slots[] = {&hdc->pen, &hdc->brush, &hdc->font, &hdc->bitmap};
  HGDIOBJ objects[] = {state.pen, state.brush, state.font, state.bitmap};
  hdc->saved.resize(index);
  bool bitmapChanged = false;
  for (int i = 0; i < 4; ++i) {
    // The restored state's hold becomes the selection's.
    if (*slots[i]) --(*slots[i])->selectedIn;
    // Compared before the slot is overwritten; index 3 is the bitmap. If the bitmap stays the
    // same, the cairo context is kept.
    bitmapChanged |= i == 3 && *slots[i] != objects[i];
    *slots[i] = objects[i];
  }
  if (bitmapChanged) gdi::attachSurface(hdc, gdi::contextSurface(hdc));
  return 1;
}

// A stock object reports success and stays alive, null reports failure, and an object still
// selected or saved is left untouched. emfForget gets the pointer while the object still exists.
BOOL DeleteObject(HGDIOBJ obj) {
  if (!obj || obj->stock) return obj ? 1 : 0;
  if (obj->selectedIn > 0) return 0;
  gdi::emfForget(obj);
  delete obj;
  return 1;
}

DWORD GetObjectType(HGDIOBJ obj) { return obj ? obj->type : 0; }

DWORD GetObjectType(HDC hdc) {
  if (!hdc) return 0;
  if (hdc->emf) return OBJ_ENHMETADC;
  return hdc->memory ? OBJ_MEMDC : OBJ_DC;
}

// An empty slot gives null here, whereas SelectObject answers with a stock object in its place.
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
    case TECHNOLOGY: return hdc->printer ? DT_RASPRINTER : DT_RASDISPLAY;
    case PLANES: return 1;
    case BITSPIXEL: {
      if (hdc->printer) return 24;
      const auto* b = gdi::objectAs<gdi::Bitmap>(hdc->bitmap, OBJ_BITMAP);
      // Monochrome bitmaps report 1 bit although their pixels are held as 32-bit words.
      return hdc->memory && b && b->monochrome ? 1 : 32;
    }
    case RASTERCAPS:
      if (hdc->printer) return gdi::printerDeviceCaps(hdc, index);
      return RC_BITBLT | RC_DI_BITMAP | RC_STRETCHBLT | RC_STRETCHDIB;
    case SHADEBLENDCAPS: return hdc->emf ? 0 : SB_CONST_ALPHA | SB_PIXEL_ALPHA;
    default: break;
  }
  if (hdc->printer) return gdi::printerDeviceCaps(hdc, index);
  // Both stay 0 if the context is neither the screen nor sized by emfDeviceSize and has no image
  // surface.
  int width = 0, height = 0;
  if (hdc == &gdi::g_screen) {
    width = gdi::g_screenWidth;
    height = gdi::g_screenHeight;
  } else if (gdi::emfDeviceSize(hdc, &width, &height)) {
  } else if (cairo_surface_t* s = gdi::contextSurface(hdc);
             s && cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE) {
    gdi::surfaceUnits(s, &width, &height);
  }
  // Pixels times 25.4 over dpi, in whole numbers and rounded to nearest: 1080 pixels at 96 dpi
  // give (274320 + 480) / 960 = 286.
  auto millimetres = [](int pixels, int dpi) { return dpi > 0 ? (pixels * 254 + dpi * 5) / (dpi * 10) : 0; };
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case HORZSIZE: return millimetres(width, hdc->dpiX);
    case VERTSIZE: return millimetres(height, hdc->dpiY);
    case HORZRES: return width;
    case VERTRES: return height;
    default: return 0;
  }
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  if (!hdc) return CLR_INVALID;
  const COLORREF old = hdc->textColor;
  // Only the three colour bytes are kept, so 0x02112233 is stored, recorded and later returned as
  // 0x112233.
  hdc->textColor = color & 0xFFFFFF;
  gdi::emfValues(hdc, EMR_SETTEXTCOLOR, {static_cast<int32_t>(hdc->textColor)});
  return old;
}
COLORREF GetTextColor(HDC hdc) { return hdc ? hdc->textColor : CLR_INVALID; }
COLORREF SetBkColor(HDC hdc, COLORREF color) {
  if (!hdc) return CLR_INVALID;
  const COLORREF old = hdc->bkColor;
  hdc->bkColor = color & 0xFFFFFF;
  gdi::emfValues(hdc, EMR_SETBKCOLOR, {static_cast<int32_t>(hdc->bkColor)});
  return old;
}
COLORREF GetBkColor(HDC hdc) { return hdc ? hdc->bkColor : CLR_INVALID; }
