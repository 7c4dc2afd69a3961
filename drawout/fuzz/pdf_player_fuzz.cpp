// Outside bytes as an embedded PDF file: every page (up to 20) loaded by the page player and
// played onto the recording device (answering as a raster device that shows an image with 300
// pixels a side) with every annotation appearance, which must be left as it was found; link
// hits at each annotation, the classification queries and the text queries.
#include <cstdlib>
#include <string>
#include <vector>

#include "corelib/qxerror.h"
#include "drawout/pdf_interact_obj.h"
#include "drawout/pdf_renderer.h"
#include "drawout_test/recording_device.h"
#include "gdi/gdi_dc.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfdestination.h"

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
      p->setInteractObjectDrawMode(0);
      drawout_test::RecordingDevice device(f.get());
      device.answerRasterPixels = 300;
      p->render(&device, QelRender::QXSizeT(72.0f, 72.0f), QelCommon::QLLang());
      if (device.saveDepth() != 0) std::abort();
      const QelRender_PDF::PdfInteractObjList* objects = p->getInteractObjects();
      for (size_t i = 0; objects && i < objects->size() && i < 100; ++i) {
        const QelRender::QXRectT r = p->transTargetArea((*objects)[i]->getApRect());
        QelRender::QXRectT unused;
        p->hitTestAnchor(QelRender::QXPointT((r.left + r.right) / 2, (r.top + r.bottom) / 2), unused);
        p->getLastHitExternalUri();
        p->getlastHitExternalBookmark();
        p->getLastHitInternalBookmark();
        p->getLastHitInternalTarget();
      }
      p->getRasterizeDPI();
      p->isCompressedPDF();
      for (int index = 0; p->enumGraphic(index);) {
      }
      // The text queries over the whole page, and a selection drawn.
      const int length = p->getText().length();
      const QelRender::QXRectT whole(-1e4f, -1e4f, 1e4f, 1e4f);
      p->getRectText(whole);
      p->getPositionText(0, length);
      p->getTextPosition(QelRender::QXPointT(36, 36));
      p->getTextRect(length / 2, length, true);
      p->getTextRect(length, -length, false);
      if (HRGN r = p->getTextRegion(0, length, true, true, 9)) DeleteObject(reinterpret_cast<HGDIOBJ>(r));
      if (HRGN r = p->getRectTextRegion(whole, true, true, 9)) DeleteObject(reinterpret_cast<HGDIOBJ>(r));
      p->addSelection(1, length, QXCommonNS::QXColor(255, 0, 0), QXCommonNS::QXColor(0, 0, 255));
      p->setTextRange(1, length / 2);
      drawout_test::RecordingDevice again(f.get());
      again.answerRasterPixels = 300;
      p->render(&again, QelRender::QXSizeT(72.0f, 72.0f), QelCommon::QLLang());
      p->clearSelection();
      p->clearTextRange();
    } catch (const QXCommonNS::QXError&) {
    }
  }
  return 0;
}
