// A generated 2,000-page file of text and paths: every page's content interpreted with
// every category asked for (glyphs laid out with the fonts' widths) through QXPDF, each
// operator written out as a line, against "mutool draw -F trace", which writes every
// device call, on the same file; both write to /dev/null. Both sides run as whole
// processes (ours: this program again, with --content FILE), alternately; prints the
// medians and the time ratio ours / mutool.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdfpage.h"
#include "../common/bench_run.h"
#include "../common/generated_pdf.h"
#include "pdf_file.h"

using namespace QXPDFNS;

namespace {

constexpr int kPages = 2000;

const std::string& Folder() { return fpbench::TempFolder("pdfcore_content_bench"); }

std::string PageContent(int n) {
  std::string s = "q 0.9 0 0 0.9 30 40 cm BT /F1 11 Tf 14 TL 40 760 Td ";
  for (int line = 0; line < 30; ++line) {
    s += "(Line " + std::to_string(line) + " of page " + std::to_string(n) + ", some text to lay out) Tj T* ";
    if (line % 5 == 0) s += "[(Kerned) -120 (pairs) 80 (here)] TJ T* ";
  }
  s += "ET Q 0.2 0.4 0.6 RG 1.5 w ";
  for (int k = 0; k < 20; ++k) {
    const int x = 50 + k * 20;
    s += std::to_string(x) + " 100 m " + std::to_string(x + 10) + " 140 l " + std::to_string(x + 15) + " 150 " +
         std::to_string(x + 20) + " 120 " + std::to_string(x + 5) + " 100 c S ";
  }
  s += "1 0 0 rg 400 50 120 60 re f q 0.5 g 0 0 1 1 re f Q";
  return s;
}

int Content(const char* path) {
  fpbench::PdfFile file(path);
  QXPtr<QXPDF>& pdf = file.pdf;
  long operators = 0;
  double sum = 0;
  try {
    if (file.begin() != 0) return 1;
    const int count = pdf->getPageCount();
    for (int p = 1; p <= count; ++p) {
      QXPtr<QXPDFPage> page = pdf->getPage(p);
      if (!page) return 1;
      QXPtr<QXPDFContent> content = page->beginContent();
      while (QXPtr<QXPDFOperator> op = content->nextOperator(0x3FFFF)) {
        ++operators;
        const std::string line = op->serialize();
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        if (op->isTextShowingOperator()) sum += static_cast<QXPDFOperatorShowText*>(op.get())->getTotalWidth();
      }
    }
    std::printf("%d pages, %ld operators, %.0f\n", count, operators, sum);
    return count == kPages ? 0 : 1;
  } catch (const QXPDFError&) {
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--content") == 0) return Content(argv[2]);
  const std::string file = Folder() + "/content.pdf";
  std::ofstream(file, std::ios::binary) << fpbench::GeneratedPdf(kPages, PageContent);
  const std::string self = fpbench::Self();
  constexpr int kRounds = 5;
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      kRounds, [&](bool& k) { return fpbench::Seconds({self, "--content", file}, k, fpbench::kNoStdout); },
      [&](bool& k) {
        return fpbench::Seconds({"mutool", "draw", "-F", "trace", "-o", "/dev/null", file}, k, fpbench::kNoOutput);
      });
  if (ok) {
    const std::string what = std::to_string(kPages) + " pages of text and paths interpreted, every operator written:";
    fpbench::Report(what.c_str(), "mutool draw -F trace", rounds, fpbench::Footing::kProcesses, 0,
                    "the peer writes every device call with its glyphs and coordinates as XML; ours writes each "
                    "operator's keyword");
  } else {
    std::fprintf(stderr, "the library or mutool failed\n");
  }
  fpbench::RemoveTempFolder(Folder());
  return ok ? 0 : 1;
}
