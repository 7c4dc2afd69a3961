// The drawing layer is linked in, so the load only checks that it works: it
// makes and deletes a test path, as the callers' fallback to GDI expects.
#include <memory>

#include "gp_internal.h"
#include "gpwrap/gp_graphics.h"

namespace QxGdiPlus::binding {
namespace {
bool g_loaded = false;  // the once flag
bool g_usable = false;
Fault g_fault = Fault::None;

detail::GpPath* makeTestPath() { return g_fault == Fault::NoTestPath ? nullptr : new detail::GpPath; }
}  // namespace

bool load() {
  if (g_loaded) return g_usable;
  g_loaded = true;
  if (g_fault == Fault::NoLibrary) return g_usable = false;
  std::unique_ptr<detail::GpPath> probe(makeTestPath());
  if (!probe) return g_usable = false;
  if (detail::encoders().empty()) return g_usable = false;
  return g_usable = true;
}

void setFault(Fault fault) { g_fault = fault; }

void reset() {
  g_loaded = false;
  g_usable = false;
}

}  // namespace QxGdiPlus::binding

namespace QxGdiPlus {
bool QLGpGraphics::isGdiplusAvailable() { return binding::load(); }
}  // namespace QxGdiPlus
