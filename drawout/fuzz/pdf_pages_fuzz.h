// What the PDF device's fuzz entries share: every page of a formatter's tree (at most 20)
// painted onto the PDF device into memory; a render error ends the document with abort.
#pragma once
#include <sstream>

#include "corelib/qxerror.h"
#include "drawout/render_page.h"
#include "drawout/render_pdf.h"

namespace drawout_fuzz {

inline void paintPagesToPdf(QelEngine::Formatter* f) {
  std::ostringstream out;
  QelRender::RenderPDF device(f);
  try {
    device.open(out);
    for (int n = 1; n <= 20; ++n) {
      QelEngine::Area* page = f->getPage(n);
      if (!page) break;
      QelRender::renderPage(&device, page);
    }
    device.finish();
  } catch (const QXCommonNS::QXError&) {
    device.abort();
  }
}

}  // namespace drawout_fuzz
