// librsvg, opened the first time an SVG is drawn. Most processes draw none, and the library
// with the GLib, GIO and Pango it brings costs every process that links it some 10 ms of
// start-up and 10 MB of memory.
#pragma once
#include <librsvg/rsvg.h>

namespace QelGraphic {

struct SvgLibrary {
  decltype(&rsvg_handle_new_from_data) newFromData;
  decltype(&rsvg_handle_set_dpi) setDpi;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) intrinsicSizeInPixels;
  decltype(&rsvg_handle_render_document) renderDocument;
  decltype(&g_error_free) errorFree;
  decltype(&g_object_unref) objectUnref;
};

// The library's functions, or null when it cannot be opened (why in reason).
const SvgLibrary* svgLibrary(const char** reason);

}  // namespace QelGraphic
