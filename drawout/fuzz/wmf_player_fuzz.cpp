// Outside bytes as a WMF graphic (plain or gzip'd), loaded and played onto
// the recording device.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "corelib/qxerror.h"
#include "drawout/wmf_renderer.h"
#include "drawout_test/recording_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1000000) return 0;
  try {
    QXCommonNS::QXPtr<QelEngine::Formatter> f = new QelEngine::Formatter();
    QXCommonNS::QXPtr<QelGraphic::QLGraphicImage> g =
        new QelGraphic::QLGraphicImage(std::vector<uint8_t>(data, data + size), "fuzz.wmf", QelGraphic::GRAPHIC_WMF);
    QXCommonNS::QXPtr<QelRender_WMF::WmfRenderer> p =
        new QelRender_WMF::WmfRenderer(g, f, icu::UnicodeString(), QXCommonNS::QXLength(0.0f), 0, QXCommonNS::QXName());
    p->loaddata();
    drawout_test::RecordingDevice device(f);
    p->render(&device, QelRender::QXSizeT(72.0f, 72.0f), QelCommon::QLLang());
    // The player leaves the device as it found it, and hands it no NaN or infinity.
    int depth = 0;
    for (const std::string& line : device.lines()) {
      if (line.find("saveDevice") != std::string::npos) ++depth;
      if (line.find("restoreDevice") != std::string::npos) --depth;
      if (line.find("nan") != std::string::npos || line.find("inf") != std::string::npos) std::abort();
    }
    if (depth != 0) std::abort();
  } catch (const QXCommonNS::QXError&) {
  }
  return 0;
}
