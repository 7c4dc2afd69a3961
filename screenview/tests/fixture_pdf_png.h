// A fixture's first page drawn twice for the pixel tests: through the PDF device (for the
// outside rasterisers) and through the PNG device at 96 dpi.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "drawout/render_page.h"
#include "drawout/render_pdf.h"
#include "drawout_test/fixture_loader.h"
#include "screenview/rasterizer.h"

namespace screenview_test {

// Into pdf and png, each from a load of its own with prepare (when given) applied to the page
// first; the errors the PNG side's formatter reported.
inline size_t renderFixturePdfAndPng(const std::string& fixture, const std::string& pdf, const std::string& png,
                                     const std::function<void(QelEngine::Area*)>& prepare = {}) {
  {
    QXCommonNS::QXPtr<QelEngine::Formatter> f = drawout_test::loadFixtureFile(fixture);
    if (prepare) prepare(f->getPage(1));
    QelRender::RenderPDF device(f.get());
    device.open(pdf.c_str());
    QelRender::renderPage(&device, f->getPage(1));
    device.finish();
  }
  QXCommonNS::QXPtr<QelEngine::Formatter> f = drawout_test::loadFixtureFile(fixture);
  if (prepare) prepare(f->getPage(1));
  QelGdiCtl::RenderPNG device(f.get());
  device.setRenderDPI(96);
  device.setOutputFile(icu::UnicodeString::fromUTF8(png), icu::UnicodeString(), false);
  QelRender::renderPage(&device, f->getPage(1));
  device.finish();
  return f->getErrors().size();
}

}  // namespace screenview_test
