// A generated 2,000-page file: the page count and every page's five boxes and rotation
// through QXPDF, printed as text, against "pdfinfo -box -f 1 -l 2000" on the same file. Both sides run as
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
      // Each box printed as pdfinfo -box prints it.
      QXPDFRect r;
      auto print = [&](const char* name) {
        std::printf("Page %4d %-9s %8.2f %8.2f %8.2f %8.2f\n", p, name, r.left, r.bottom, r.right, r.top);
      };
      if (!page->getMediaBox(r)) return 1;
      sum += r.right;
      print("MediaBox:");
      page->getCropBox(r);
      print("CropBox:");
      page->getBleedBox(r);
      print("BleedBox:");
      page->getTrimBox(r);
      print("TrimBox:");
      page->getArtBox(r);
      print("ArtBox:");
      sum += page->getRotate();
      std::printf("Page %4d rot:  %d\n", p, page->getRotate());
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
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      kRounds, [&](bool& k) { return fpbench::Seconds({self, "--pages", file}, k, fpbench::kNoStdout); },
      [&](bool& k) {
        return fpbench::Seconds({"pdfinfo", "-box", "-f", "1", "-l", std::to_string(kPages), file}, k,
                                fpbench::kNoStdout);
      });
  if (ok) {
    const std::string what = std::to_string(kPages) + " pages, their boxes and rotation:";
    fpbench::Report(what.c_str(), "pdfinfo -box", rounds, fpbench::Footing::kProcesses, 0);
  } else {
    std::fprintf(stderr, "the library or pdfinfo failed\n");
  }
  fpbench::RemoveTempFolder(Folder());
  return ok ? 0 : 1;
}
