#include "svg_library.h"

#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace QelGraphic {

namespace {

// librsvg's file under its run-time name (the build's formpen_library_file): a full path, never
// looked for along the run paths.
constexpr const char* kSvgLibraryName = LAYENGINE_RSVG_FILE;

struct Opened {
  SvgLibrary functions{};
  bool ok = false;
  std::string reason;

  Opened() {
    // Never closed: GLib's types stay registered for the life of the process.
    void* handle = dlopen(kSvgLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* e = dlerror();
      reason = e ? e : kSvgLibraryName;
      return;
    }
    bool all = true;
    auto bind = [&](auto& f, const char* name) {
      f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(handle, name));
      if (!f) {
        if (all) reason = std::string(kSvgLibraryName) + " lacks " + name;
        all = false;
      }
    };
    bind(functions.newFromData, "rsvg_handle_new_from_data");
    bind(functions.setDpi, "rsvg_handle_set_dpi");
    bind(functions.intrinsicSizeInPixels, "rsvg_handle_get_intrinsic_size_in_pixels");
    bind(functions.renderDocument, "rsvg_handle_render_document");
    // GLib's, found through librsvg's own dependencies.
    bind(functions.errorFree, "g_error_free");
    bind(functions.objectUnref, "g_object_unref");
    ok = all;
  }
};

}  // namespace

const SvgLibrary* svgLibrary(const char** reason) {
  static const Opened opened;
  if (reason) *reason = opened.ok ? nullptr : opened.reason.c_str();
  return opened.ok ? &opened.functions : nullptr;
}

}  // namespace QelGraphic
