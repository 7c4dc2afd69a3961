// Plays the pages of a PDF file through the object library and the renderer's PDF page
// player into the renderer's PDF device: one output page per page, of the page box's size
// as the page shows it (rotation applied).
//   pdfrender IN.pdf OUT.pdf [PAGE]
// Messages of the player go to standard error; the status is 0 when OUT.pdf was written.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "corelib/qxerror.h"
#include "drawout/pdf_renderer.h"
#include "drawout/render_pdf.h"
#include "pdfcore/qxpdf.h"

int main(int argc, char** argv) {
  using namespace QelRender;
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: pdfrender IN.pdf OUT.pdf [PAGE]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "pdfrender: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  QXCommonNS::QXPtr<Formatter> f = new Formatter();
  QXCommonNS::QXPtr<QLGraphicImage> g = new QLGraphicImage(bytes, argv[1], QelGraphic::GRAPHIC_PDF);
  QelRender_PDF::QxPdfLib* lib = QelRender_PDF::QxPdfLib::forGraphic(g.get());
  int pages = 0;
  try {
    pages = lib->isOpen() ? lib->getDocument()->getPageCount() : 0;
  } catch (...) {
    pages = 0;
  }
  if (pages <= 0) {
    std::fprintf(stderr, "pdfrender: %s has no pages that can be read\n", argv[1]);
    return 1;
  }
  int first = 1, last = pages;
  if (argc == 4) {
    first = last = std::atoi(argv[3]);
    if (first < 1 || first > pages) {
      std::fprintf(stderr, "pdfrender: no page %s\n", argv[3]);
      return 2;
    }
  }
  // The players first, so the page sizes are known when the area tree is made.
  std::vector<QXCommonNS::QXPtr<QelRender_PDF::PdfRenderer>> players;
  auto root = std::make_unique<Area>(QXName("root"));
  for (int n = first; n <= last; ++n) {
    g->setPageNumber(n);
    QXCommonNS::QXPtr<QelRender_PDF::PdfRenderer> p = new QelRender_PDF::PdfRenderer(g.get(), f.get());
    try {
      p->loaddata();
    } catch (const QXCommonNS::QXError& e) {
      std::string text;
      e.getMessage().toUTF8String(text);
      std::fprintf(stderr, "pdfrender: page %d: %s\n", n, text.c_str());
    }
    const bool turned = p->getPageRotation() % 180 != 0;
    float w = turned ? p->getPageHeight() : p->getPageWidth();
    float h = turned ? p->getPageWidth() : p->getPageHeight();
    if (!(w > 0 && h > 0)) w = 612, h = 792;
    Area* page = root->appendChild(std::make_unique<Area>(QXName("page-viewport")));
    page->setRects(QelEngine::LRect(0, 0, w, h), QelEngine::LRect(0, 0, w, h), QelEngine::LRect(0, 0, w, h));
    players.push_back(p);
  }
  f->getAreaTree()->setAreaRoot(std::move(root));
  try {
    RenderPDF device(f.get());
    device.open(argv[2]);
    for (size_t i = 0; i < players.size(); ++i) {
      const Area* page = f->getPage(int(i) + 1);
      device.startPage(page);
      players[i]->render(&device, QXSizeT(players[i]->getPageWidth(), players[i]->getPageHeight()), QelCommon::QLLang());
      device.endPage(page);
    }
    device.finish();
  } catch (const QXCommonNS::QXError& e) {
    std::string text;
    e.getMessage().toUTF8String(text);
    std::fprintf(stderr, "pdfrender: %s\n", text.c_str());
    return 1;
  }
  for (const auto& e : f->getErrors()) {
    std::string text;
    e.getMessage().toUTF8String(text);
    std::fprintf(stderr, "pdfrender: %d %s\n", int(e.getCode()), text.c_str());
  }
  return 0;
}
