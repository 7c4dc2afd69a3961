// FOP's area-tree XML from outside bytes, read into areas and every page painted
// onto the PDF device into memory; a render error ends the document with abort.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "corelib/qxerror.h"
#include "drawout/render_page.h"
#include "drawout/render_pdf.h"
#include "drawout_test/fop_area_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  QXCommonNS::QXPtr<QelEngine::Formatter> f;
  try {
    f = drawout_test::loadFopAreaTreeText(std::string(reinterpret_cast<const char*>(data), size), "/nonexistent");
  } catch (const QXCommonNS::QXError&) {
    return 0;
  }
  std::ostringstream out;
  QelRender::RenderPDF device(f.get());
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
  return 0;
}
