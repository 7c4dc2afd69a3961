// Outside bytes as a metafile graphic (plain or gzip'd), loaded by a player and played onto
// the recording device; shared by the EMF and WMF entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "corelib/qxerror.h"
#include "drawout_test/play_metafile.h"

template <class Renderer>
int PlayFuzzInput(const uint8_t* data, size_t size, const char* name, QelGraphic::QLGraphicType type) {
  if (size > 1000000) return 0;
  try {
    const unsigned long nonFinite = drawout_test::RecordingDevice::nonFiniteNumbers();
    const drawout_test::PlayedMetafile played =
        drawout_test::playMetafile<Renderer>(std::vector<uint8_t>(data, data + size), name, type);
    // The player leaves the device as it found it, and hands it no NaN or infinity.
    if (played.saveDepth != 0 || drawout_test::RecordingDevice::nonFiniteNumbers() != nonFinite) std::abort();
  } catch (const QXCommonNS::QXError&) {
  }
  return 0;
}
