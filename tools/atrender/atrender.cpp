// Reads FOP's area-tree XML into the formatter kit's areas and paints every page
// onto the renderer's PDF device:
//   atrender TREE.xml OUT.pdf
// Errors go to standard error; the status is 0 when the PDF was written, 1 when
// the tree could not be read or the PDF not written, 2 for wrong arguments.
#include <cstdio>
#include <string>

#include "corelib/qxerror.h"
#include "drawout/render_page.h"
#include "drawout/render_pdf.h"
#include "drawout_test/fop_area_tree.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: atrender TREE.xml OUT.pdf\n", stderr);
    return 2;
  }
  try {
    QXCommonNS::QXPtr<QelEngine::Formatter> f = drawout_test::loadFopAreaTreeFile(argv[1]);
    QelRender::RenderPDF device(f.get());
    device.open(argv[2]);
    try {
      for (int n = 1; QelEngine::Area* page = f->getPage(n); ++n) QelRender::renderPage(&device, page);
      device.finish();
    } catch (...) {
      device.abort();
      throw;
    }
  } catch (const QXCommonNS::QXError& e) {
    std::string m;
    e.getMessage().toUTF8String(m);
    std::fprintf(stderr, "atrender: %s\n", m.c_str());
    return 1;
  }
  return 0;
}
