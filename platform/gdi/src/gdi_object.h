// Internal model of GDI objects and device contexts. Pens, brushes, fonts,
// bitmaps and regions derive from GdiObject; a context keeps what is selected.
#pragma once
#include <cairo.h>

#include "gdi/gdi_dc.h"

namespace gdi {

struct GdiObject {
  explicit GdiObject(DWORD type) : type(type) {}
  virtual ~GdiObject() = default;
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  const DWORD type;
  bool stock = false;     // stock objects are never deleted
  int selectedIn = 0;     // contexts holding it; DeleteObject refuses while selected
};

// Checked down-cast of a handle: null when the handle is not of that type.
template <class T>
T* objectAs(HGDIOBJ h, DWORD type) {
  if (!h || h->type != type) return nullptr;
  return static_cast<T*>(h);
}

struct DeviceContext {
  bool memory = false;
  int dpiX = 96;
  int dpiY = 96;
  // Drawing target: a cairo context over the selected bitmap's surface (memory
  // contexts) or a caller's surface; null for the screen context.
  cairo_t* cr = nullptr;
  // Selected objects, by type.
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  HGDIOBJ bitmap = nullptr;
};

}  // namespace gdi
