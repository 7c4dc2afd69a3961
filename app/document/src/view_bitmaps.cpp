#include "document/view_bitmaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/penwick_doc.h"
#include "fpbase/atomic_file.h"
#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/pw_line_object.h"
#include "pageobjects/pw_object.h"

namespace {

// Bitmaps stop here: cairo's side limit, and a pixel count a picture of a
// page at any sensible resolution stays below (A4 at 1200 dpi is 2^27).
constexpr int kMaxBitmapSide = 32767;
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 28;
// The margin around an object's picture and the side given to a side of none.
constexpr int kPictureMargin = 3;
constexpr int kNoSidePixels = 6;

bool bitmapSizeFits(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= kMaxBitmapSide && h <= kMaxBitmapSide && w * h <= kMaxBitmapPixels;
}

void bmpPutU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void bmpPutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Copies the bitmap's pixels into the rows of a block CreateDIB24 made for its size.
bool readPixelsInto(HGLOBAL block, HBITMAP bitmap, int width, int height) {
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  if (!bytes) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = CreateCompatibleDC(nullptr);
  const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), bytes + 54, &info, DIB_RGB_COLORS);
  DeleteDC(dc);
  GlobalUnlock(block);
  return rows == height;
}

HBITMAP newFilledBitmap(int width, int height, COLORREF colour) {
  HBITMAP bitmap = CreateCompatibleBitmap(nullptr, width, height);
  if (!bitmap) return nullptr;
  cairo_surface_t* s = gdi::bitmapSurface(bitmap);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return bitmap;
}

struct BitmapHolder {
  HBITMAP bitmap = nullptr;
  ~BitmapHolder() {
    if (bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  }
};

// An end (or vertex) of a frame mapped into another, proportionally; a side
// of none maps onto the middle of the new one.
LONG mapInto(LONG v, LONG fromLo, LONG fromHi, LONG toLo, LONG toHi) {
  if (fromHi == fromLo) return toLo + (toHi - toLo) / 2;
  return toLo + static_cast<LONG>(std::lround(static_cast<double>(v - fromLo) * (toHi - toLo) / (fromHi - fromLo)));
}

// Puts the copy's shape into frame (page twips): lines by their ends, point
// lists by their vertices, the rest (groups with their members) by their frame.
void fitIntoFrame(CPWObject& copy, const RECT& bounds, const RECT& frame) {
  if (copy.GetType() == PWOBJ_LINE) {
    RECT ends{0, 0, 0, 0};
    copy.GetRect(ends, 0);
    copy.SetRect(RECT{mapInto(ends.left, bounds.left, bounds.right, frame.left, frame.right),
                      mapInto(ends.top, bounds.top, bounds.bottom, frame.top, frame.bottom),
                      mapInto(ends.right, bounds.left, bounds.right, frame.left, frame.right),
                      mapInto(ends.bottom, bounds.top, bounds.bottom, frame.top, frame.bottom)},
                 false);
    return;
  }
  if (auto* curve = dynamic_cast<CPWCurveObject*>(&copy)) {
    std::vector<POINT> points = curve->GetPoints();
    for (POINT& p : points) {
      p.x = mapInto(p.x, bounds.left, bounds.right, frame.left, frame.right);
      p.y = mapInto(p.y, bounds.top, bounds.bottom, frame.top, frame.bottom);
    }
    curve->SetPoints(points, false);
    return;
  }
  // A pure move first, so that a frame of no width or height still moves.
  copy.SetRect(RECT{frame.left, frame.top, frame.left + (bounds.right - bounds.left),
                    frame.top + (bounds.bottom - bounds.top)},
               false);
  copy.SetRect(frame, false);
}

bool writeBlock(HGLOBAL block, const icu::UnicodeString& path) {
  std::string target;
  path.toUTF8String(target);
  if (target.empty()) return false;
  const void* bytes = GlobalLock(block);
  const size_t size = GlobalSize(block);
  fpbase::AtomicFile file(target);
  const bool ok = bytes && file.open() && file.write(bytes, size) && file.commit();
  GlobalUnlock(block);
  return ok;
}

}  // namespace

HGLOBAL CreateDIB24(int height, int width) {
  if (height <= 0 || width <= 0) return nullptr;
  const uint64_t row = (static_cast<uint64_t>(width) * 3 + 3) / 4 * 4;
  const uint64_t size = 54 + row * static_cast<uint64_t>(height);
  if (size > 0x7FFFFFFFu) return nullptr;
  HGLOBAL block = GlobalAlloc(GHND, static_cast<SIZE_T>(size));
  if (!block) return nullptr;
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  if (!p) {
    GlobalFree(block);
    return nullptr;
  }
  p[0] = 'B', p[1] = 'M';
  bmpPutU32(p + 2, static_cast<uint32_t>(size));
  bmpPutU32(p + 10, 54);
  bmpPutU32(p + 14, 40);
  bmpPutU32(p + 18, static_cast<uint32_t>(width));
  bmpPutU32(p + 22, static_cast<uint32_t>(height));
  bmpPutU16(p + 26, 1);
  bmpPutU16(p + 28, 24);
  GlobalUnlock(block);
  return block;
}

bool SaveObjectBitmap(CPenwickDoc* doc, const ViewMapping& view, const CPWObject& object,
                      const icu::UnicodeString& path) {
  if (!doc) return false;
  // The picture's mapping: the view's scale, upright, with the origin at its corner.
  ViewMapping mapping;
  mapping.zoom = view.zoom, mapping.dpiX = view.dpiX, mapping.dpiY = view.dpiY;
  mapping.pageWidth = view.pageWidth, mapping.pageHeight = view.pageHeight;
  if (!(mapping.zoom > 0) || !(mapping.dpiX > 0) || !(mapping.dpiY > 0)) return false;

  RECT bounds{0, 0, 0, 0};
  object.GetRect(bounds, 1);
  if (bounds.left > bounds.right) std::swap(bounds.left, bounds.right);
  if (bounds.top > bounds.bottom) std::swap(bounds.top, bounds.bottom);
  const POINT a = mapping.LogicalToDevice(POINT{bounds.left, bounds.top});
  const POINT b = mapping.LogicalToDevice(POINT{bounds.right, bounds.bottom});
  int64_t width = std::llabs(static_cast<int64_t>(b.x) - a.x), height = std::llabs(static_cast<int64_t>(b.y) - a.y);
  if (width == 0) width = kNoSidePixels;
  if (height == 0) height = kNoSidePixels;
  if (!bitmapSizeFits(width, height)) return false;

  // Id 0 is no object's: the copy is told from the original without taking
  // an id (or a connector record) from the document.
  std::unique_ptr<CPWObject> copy(doc->NewPWObject(object, 0));
  if (!copy) return false;
  copy->SetLock(false);
  copy->SetSelectedFlag(false);
  // The picture in page twips, and the object inside it with its margin
  // (at most half a side, so that a thin object keeps its place).
  const SIZE picture = mapping.DeviceToLogicalSize(SIZE{static_cast<LONG>(width), static_cast<LONG>(height)});
  const SIZE margin = mapping.DeviceToLogicalSize(SIZE{kPictureMargin, kPictureMargin});
  const LONG mx = std::min<LONG>(margin.cx, picture.cx / 2), my = std::min<LONG>(margin.cy, picture.cy / 2);
  fitIntoFrame(*copy, bounds, RECT{mx, my, picture.cx - mx, picture.cy - my});

  HGLOBAL block = CreateDIB24(static_cast<int>(height), static_cast<int>(width));
  if (!block) return false;
  BitmapHolder holder;
  holder.bitmap = newFilledBitmap(static_cast<int>(width), static_cast<int>(height), RGB(255, 255, 255));
  bool ok = holder.bitmap != nullptr;
  if (ok) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(holder.bitmap));
    mapping.ApplyToDC(dc);
    {
      CPWGdiCanvas canvas(dc, nullptr);
      canvas.SetDrawnAt(PWDrawnAt{mapping.Scale(), &mapping, doc});
      copy->Draw(canvas);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    ok = readPixelsInto(block, holder.bitmap, static_cast<int>(width), static_cast<int>(height)) &&
         writeBlock(block, path);
  }
  GlobalFree(block);
  return ok;
}

HGLOBAL GetPageBitmap(CPenwickDoc* doc, const RECT& region, int32_t page, int dpiX, int dpiY) {
  if (!doc || !doc->m_pPdfDocument || !doc->m_pPdfDocument->isOpen() || dpiX <= 0 || dpiY <= 0) return nullptr;
  const Viewkit::PDFCtrlDocument& paper = *doc->m_pPdfDocument;
  if (page < 1 || page > paper.getPageCount()) return nullptr;
  // The page as turned for display, in twips; pixels at each axis's resolution.
  const SIZE size = paper.getRotationPageSize(page);
  if (size.cx <= 0 || size.cy <= 0) return nullptr;
  const double screen = gdi::screenDpi();
  const double sx = dpiX / screen, sy = dpiY / screen;
  const double zoom = std::min(sx, sy);
  auto toPixels = [](double twips, int dpi) { return static_cast<int64_t>(std::lround(twips * dpi / 1440.0)); };

  RECT r = region;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  const bool whole = (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) ||
                     (r.left == 0 && r.top == 0 && r.right == size.cx && r.bottom == size.cy);
  int64_t left = 0, top = 0, width = toPixels(size.cx, dpiX), height = toPixels(size.cy, dpiY);
  if (!whole) {
    left = toPixels(r.left, dpiX), top = toPixels(r.top, dpiY);
    width = toPixels(static_cast<double>(r.right) - r.left, dpiX);
    height = toPixels(static_cast<double>(r.bottom) - r.top, dpiY);
  }
  if (!bitmapSizeFits(width, height) || std::llabs(left) > kMaxBitmapSide * 8 || std::llabs(top) > kMaxBitmapSide * 8)
    return nullptr;

  BitmapHolder holder;
  holder.bitmap = newFilledBitmap(static_cast<int>(width), static_cast<int>(height), RGB(255, 255, 255));
  if (!holder.bitmap) return nullptr;
  // Only the region is drawn: the page moved up and left by the region's corner.
  cairo_t* cr = cairo_create(gdi::bitmapSurface(holder.bitmap));
  const bool drawn = paper.drawPage(page, cr, POINT{static_cast<LONG>(-left), static_cast<LONG>(-top)}, zoom, screen,
                                    true, -1);
  cairo_destroy(cr);
  cairo_surface_flush(gdi::bitmapSurface(holder.bitmap));
  if (!drawn) return nullptr;
  HGLOBAL block = CreateDIB24(static_cast<int>(height), static_cast<int>(width));
  if (!block) return nullptr;
  if (!readPixelsInto(block, holder.bitmap, static_cast<int>(width), static_cast<int>(height))) {
    GlobalFree(block);
    return nullptr;
  }
  return block;
}
