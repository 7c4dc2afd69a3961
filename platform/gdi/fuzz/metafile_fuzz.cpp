// Any bytes as a metafile: refused with a reason, or checked and played onto
// a small surface in a y-up metric mapping.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_mapping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gdi::MetafileInfo info;
  std::string error;
  if (!gdi::inspectMetafile(data, size, &info, &error)) return 0;
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 48);
  HDC dc = gdi::createContextForSurface(target, 96);
  SetMapMode(dc, MM_HIMETRIC);
  gdi::playMetafile(dc, data, size, RECT{0, 0, 1270, -1270}, &error);
  DeleteDC(dc);
  cairo_surface_destroy(target);
  return 0;
}
