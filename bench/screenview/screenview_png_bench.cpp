// Fifty pages made of the painter's fixture pages without text or images,
// rendered at 150 dpi into PNG files: ours through the PNG device (this
// program again with --render XML FOLDER), the peer pdftoppm -png on the PDF
// device's file of the same pages. Whole processes, alternately; prints the
// medians and the ratio ours / pdftoppm.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "../common/bench_run.h"
#include "fixture_pages.h"
#include "drawout/render_page.h"
#include "drawout/render_pdf.h"
#include "drawout_test/fixture_loader.h"
#include "screenview/rasterizer.h"

namespace {

constexpr int kPages = 50, kDpi = 150, kRounds = 7;

std::string document() { return screenview_bench::document(kPages); }

int Render(const char* xmlPath, const std::string& folder) {
  std::ifstream in(xmlPath);
  std::stringstream s;
  s << in.rdbuf();
  auto f = drawout_test::loadFixtureText(s.str(), folder);
  QelGdiCtl::RenderPNG device(f.get());
  device.setRenderDPI(kDpi);
  device.setOutputFile(icu::UnicodeString::fromUTF8(folder + "/ours-.png"), icu::UnicodeString(), true);
  for (int n = 1; QelEngine::Area* p = f->getPage(n); ++n) {
    p->setPageNumbers(n, n);
    QelRender::renderPage(&device, p);
  }
  device.finish();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--render") == 0) return Render(argv[2], argv[3]);
  const std::string& folder = fpbench::TempFolder("screenview_png_bench");
  const std::string xml = folder + "/pages.xml", pdf = folder + "/pages.pdf";
  screenview_bench::writeDocumentFiles(document(), folder, xml, pdf);
  fpbench::Rounds r;
  const bool ok = r.Run(
      kRounds, [&](bool& k) { return fpbench::Seconds({fpbench::Self(), "--render", xml, folder}, k); },
      [&](bool& k) { return fpbench::Seconds({"pdftoppm", "-png", "-r", std::to_string(kDpi), pdf, folder + "/peer"}, k); });
  if (!ok) {
    std::fprintf(stderr, "rendering failed\n");
    fpbench::RemoveTempFolder(folder);
    return 1;
  }
  fpbench::Report("50 vector pages at 150 dpi to PNG files", "pdftoppm -png", r, fpbench::Footing::kProcesses, 0);
  fpbench::RemoveTempFolder(folder);
  return 0;
}
