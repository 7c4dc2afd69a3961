// A metafile's bytes loaded by its player and played onto the recording device, 72 points a
// side; shared by the player tests and the metafile fuzz entries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "drawout_test/recording_device.h"

namespace drawout_test {

struct PlayedMetafile {
  std::string log;
  int saveDepth = 0;  // saves less restores, counted by call
};

template <class Renderer>
PlayedMetafile playMetafile(const std::vector<uint8_t>& bytes, const char* name, QelGraphic::QLGraphicType type) {
  QXCommonNS::QXPtr<QelEngine::Formatter> f = new QelEngine::Formatter();
  QXCommonNS::QXPtr<QelGraphic::QLGraphicImage> g = new QelGraphic::QLGraphicImage(bytes, name, type);
  QXCommonNS::QXPtr<Renderer> p =
      new Renderer(g, f, icu::UnicodeString(), QXCommonNS::QXLength(0.0f), 0, QXCommonNS::QXName());
  p->loaddata();
  RecordingDevice device(f);
  p->render(&device, QelRender::QXSizeT(72.0f, 72.0f), QelCommon::QLLang());
  return {device.text(), device.saveDepth()};
}

}  // namespace drawout_test
