// Fifty pages made of the painter's fixture pages without text or images,
// rendered at 150 dpi into PNG files: ours through the PNG device (this
// program again with --render XML FOLDER), the peer pdftoppm -png on the PDF
// device's file of the same pages. Whole processes, alternately; prints the
// medians and the ratio ours / pdftoppm.
#include <cstring>
#include <string>

#include "../common/bench_run.h"
#include "fixture_pages.h"
#include "png_bench.h"

namespace {

constexpr int kPages = 50, kDpi = 150, kRounds = 7;

std::string document() { return screenview_bench::document(kPages); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--render") == 0) {
    screenview_bench::renderPngFiles(argv[2], argv[3], kDpi);  // timed whatever the formatter reports
    return 0;
  }
  const std::string& folder = fpbench::TempFolder("screenview_png_bench");
  const std::string xml = folder + "/pages.xml", pdf = folder + "/pages.pdf";
  screenview_bench::writeDocumentFiles(document(), folder, xml, pdf);
  return screenview_bench::timePngAgainstPdftoppm("50 vector pages at 150 dpi to PNG files", kRounds, kDpi, folder, xml,
                                                  pdf);
}
