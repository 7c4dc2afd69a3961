// An area-tree fixture from outside bytes, every page painted onto the
// recording device.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/qxerror.h"
#include "drawout/render_page.h"
#include "drawout_test/fixture_loader.h"
#include "drawout_test/recording_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  try {
    QXCommonNS::QXPtr<QelEngine::Formatter> f =
        drawout_test::loadFixtureText(std::string(reinterpret_cast<const char*>(data), size), "/nonexistent");
    for (int n = 1; n <= 20; ++n) {
      QelEngine::Area* page = f->getPage(n);
      if (!page) break;
      drawout_test::RecordingDevice device(f);
      QelRender::renderPage(&device, page);
    }
  } catch (const QXCommonNS::QXError&) {
  }
  return 0;
}
