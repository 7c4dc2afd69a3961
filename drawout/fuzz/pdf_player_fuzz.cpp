// Outside bytes as an embedded PDF file: every page (up to 20) loaded by the page player and
// played onto the recording device, which must be left as it was found.
#include <cstdlib>
#include <string>
#include <vector>

#include "corelib/qxerror.h"
#include "drawout/pdf_renderer.h"
#include "drawout_test/recording_device.h"
#include "pdfcore/qxpdf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1000000) return 0;
  QXCommonNS::QXPtr<QelEngine::Formatter> f = new QelEngine::Formatter();
  QXCommonNS::QXPtr<QelGraphic::QLGraphicImage> g = new QelGraphic::QLGraphicImage(
      std::vector<uint8_t>(data, data + size), "fuzz.pdf", QelGraphic::GRAPHIC_PDF);
  QelRender_PDF::QxPdfLib* lib = QelRender_PDF::QxPdfLib::forGraphic(g.get());
  int pages = 0;
  try {
    pages = lib->isOpen() ? lib->getDocument()->getPageCount() : 0;
  } catch (...) {
    pages = 0;
  }
  for (int page = 1; page <= pages && page <= 20; ++page) {
    g->setPageNumber(page);
    try {
      QXCommonNS::QXPtr<QelRender_PDF::PdfRenderer> p = new QelRender_PDF::PdfRenderer(g.get(), f.get());
      p->loaddata();
      drawout_test::RecordingDevice device(f.get());
      p->render(&device, QelRender::QXSizeT(72.0f, 72.0f), QelCommon::QLLang());
      int depth = 0;
      for (const std::string& line : device.lines()) {
        if (line.find("saveDevice") != std::string::npos) ++depth;
        if (line.find("restoreDevice") != std::string::npos) --depth;
      }
      if (depth != 0) std::abort();
    } catch (const QXCommonNS::QXError&) {
    }
  }
  return 0;
}
