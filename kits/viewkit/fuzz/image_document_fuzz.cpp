// Any bytes opened as a picture: recognised and decoded, or refused; a picture
// that opens is also drawn and cut.
#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "viewkit/image_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Viewkit::ImageDocumentExt doc;
  if (!doc.openMemory(data, size)) return 0;
  const SIZE s = doc.getSize();
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
  HDC dc = gdi::createContextForSurface(target, 96);
  doc.setSmoothing(true, true, true);
  doc.draw(dc, RECT{0, 0, 32, 32}, false);
  DeleteDC(dc);
  cairo_surface_destroy(target);
  (void)s;
  return 0;
}
