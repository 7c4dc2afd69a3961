// Outside bytes as a metafile graphic (plain or gzip'd), loaded by a player and played onto
// the recording device; shared by the EMF and WMF entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "corelib/qxerror.h"
#include "drawout_test/recording_device.h"

template <class Renderer>
int PlayFuzzInput(const uint8_t* data, size_t size, const char* name, QelGraphic::QLGraphicType type) {
  if (size > 1000000) return 0;
  try {
    QXCommonNS::QXPtr<QelEngine::Formatter> f = new QelEngine::Formatter();
    QXCommonNS::QXPtr<QelGraphic::QLGraphicImage> g =
        new QelGraphic::QLGraphicImage(std::vector<uint8_t>(data, data + size), name, type);
    QXCommonNS::QXPtr<Renderer> p =
        new Renderer(g, f, icu::UnicodeString(), QXCommonNS::QXLength(0.0f), 0, QXCommonNS::QXName());
    p->loaddata();
    drawout_test::RecordingDevice device(f);
    const unsigned long nonFinite = drawout_test::RecordingDevice::nonFiniteNumbers();
    p->render(&device, QelRender::QXSizeT(72.0f, 72.0f), QelCommon::QLLang());
    // The player leaves the device as it found it, and hands it no NaN or infinity.
    if (device.saveDepth() != 0 || drawout_test::RecordingDevice::nonFiniteNumbers() != nonFinite) std::abort();
  } catch (const QXCommonNS::QXError&) {
  }
  return 0;
}
