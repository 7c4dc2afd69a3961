// Outside bytes as a WMF graphic (plain or gzip'd), loaded and played onto the recording device.
#include "drawout/wmf_renderer.h"
#include "player_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return PlayFuzzInput<QelRender_WMF::WmfRenderer>(data, size, "fuzz.wmf", QelGraphic::GRAPHIC_WMF);
}
