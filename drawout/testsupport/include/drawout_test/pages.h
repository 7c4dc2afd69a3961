// A document of one page for the device tests, and a pixel of a rendered page.
#pragma once
#include <memory>
#include <string>

#include "fptest/run_command.h"
#include "layengine/area.h"
#include "layengine/formatter.h"

namespace drawout_test {

// A formatter whose area tree holds one page of w x h points.
inline QXCommonNS::QXPtr<QelEngine::Formatter> onePageDocument(float w, float h) {
  QXCommonNS::QXPtr<QelEngine::Formatter> f = new QelEngine::Formatter();
  auto root = std::make_unique<QelEngine::Area>(QXCommonNS::QXName("root"));
  QelEngine::Area* page = root->appendChild(std::make_unique<QelEngine::Area>(QXCommonNS::QXName("page-viewport")));
  using QelEngine::LRect;
  page->setRects(LRect(0, 0, w, h), LRect(0, 0, w, h), LRect(0, 0, w, h));
  f->getAreaTree()->setAreaRoot(std::move(root));
  return f;
}

// The colour of pixel (x, y) of a PNG as ImageMagick names it ("srgb(255,0,0)").
inline std::string pixelColour(const std::string& png, int x, int y) {
  std::string c = fptest::RunCommand("convert " + fptest::ShellQuote(png) + " -format '%[pixel:p{" +
                                     std::to_string(x) + "," + std::to_string(y) + "}]' info:")
                      .text;
  while (!c.empty() && (c.back() == '\n' || c.back() == ' ')) c.pop_back();
  return c;
}

}  // namespace drawout_test
