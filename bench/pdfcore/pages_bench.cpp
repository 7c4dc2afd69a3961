// A generated 2,000-page file: the page count and every page's five boxes and rotation
// through QXPDF, against "pdfinfo -box -f 1 -l 2000" on the same file. Both sides run as
// whole processes (ours: this program again, with --pages FILE), alternately; prints the
// medians and the time ratio ours / pdfinfo.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfpage.h"
#include "../common/bench_run.h"
#include "pdf_file.h"
#include "../common/generated_pdf.h"

using fpbench::Median;
using namespace QXPDFNS;

namespace {

constexpr int kPages = 2000;

const std::string& Folder() { return fpbench::TempFolder("pdfcore_pages_bench"); }

int Pages(const char* path) {
  fpbench::PdfFile file(path);
  QXPtr<QXPDF>& pdf = file.pdf;
  double sum = 0;
  try {
    if (file.begin() != 0) return 1;
    const int count = pdf->getPageCount();
    for (int p = 1; p <= count; ++p) {
      QXPtr<QXPDFPage> page = pdf->getPage(p);
      if (!page) return 1;
      QXPDFRect r;
      if (!page->getMediaBox(r)) return 1;
      sum += r.right;
      page->getCropBox(r);
      page->getBleedBox(r);
      page->getTrimBox(r);
      page->getArtBox(r);
      sum += page->getRotate();
    }
    std::printf("%d pages, %.0f\n", count, sum);
    return count == kPages ? 0 : 1;
  } catch (const QXPDFError&) {
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--pages") == 0) return Pages(argv[2]);
  const std::string file = Folder() + "/pages.pdf";
  std::ofstream(file, std::ios::binary) << fpbench::GeneratedPdf(kPages);
  const std::string self = fpbench::Self();
  constexpr int kRounds = 7;
  bool ok = true;
  std::vector<double> o, p;
  for (int i = 0; i < kRounds && ok; ++i) {
    o.push_back(fpbench::Seconds({self, "--pages", file}, ok, fpbench::kNoStdout));
    p.push_back(fpbench::Seconds({"pdfinfo", "-box", "-f", "1", "-l", std::to_string(kPages), file}, ok,
                                 fpbench::kNoStdout));
  }
  if (ok) {
    std::printf("%d pages, boxes and rotation, medians of %d alternating runs: ours %.1f ms, pdfinfo %.1f ms, "
                "time ratio ours/pdfinfo %.2f\n",
                kPages, kRounds, Median(o) * 1e3, Median(p) * 1e3, Median(o) / Median(p));
  } else {
    std::fprintf(stderr, "the library or pdfinfo failed\n");
  }
  fpbench::RemoveTempFolder(Folder());
  return ok ? 0 : 1;
}
