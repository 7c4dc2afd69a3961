#include "codec_registry.h"

namespace QXGraphicService_NS {

namespace {
constexpr int kTypeCount = 6;
// Filled by static registrars while the library loads; read afterwards only.
GS_ImageFactory& slot(int type) {
  static GS_ImageFactory factories[kTypeCount] = {};
  return factories[type];
}
}  // namespace

void GS_RegisterImageFactory(GS_GraphicType type, GS_ImageFactory factory) {
  if (type >= 0 && type < kTypeCount) slot(type) = factory;
}

GS_ImageFactory GS_FindImageFactory(GS_GraphicType type) {
  if (type < 0 || type >= kTypeCount) return nullptr;
  return slot(type);
}

}  // namespace QXGraphicService_NS
