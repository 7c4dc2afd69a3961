// Outside bytes as an EMF graphic (plain or gzip'd), loaded and played onto the recording device.
#include "drawout/emf_renderer.h"
#include "player_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return PlayFuzzInput<QelRender_EMF::EmfRenderer>(data, size, "fuzz.emf", QelGraphic::GRAPHIC_EMF);
}
