// Linearizing a 500-page and a 2,000-page PDF, against "qpdf --linearize in.pdf out.pdf" on the
// same input. The inputs are made once by ghostscript: every page has text in embedded fonts and
// some paths. Both sides run as whole processes (ours: this program again, with --linearize IN
// OUT), alternately; prints the medians and the time and size ratios ours / qpdf, then removes
// its folder.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fastview/pdf_linearizer.h"
#include "../common/bench_run.h"

using fpbench::Run;
using fpbench::Seconds;

namespace {

const std::string& Folder() { return fpbench::TempFolder("fastview_bench"); }

std::string Input(int pages) {
  const std::string ps = Folder() + "/in" + std::to_string(pages) + ".ps";
  const std::string pdf = Folder() + "/in" + std::to_string(pages) + ".pdf";
  std::ofstream(ps) << "%!PS\n"
                       "/Helvetica findfont 14 scalefont setfont\n"
                       "1 1 " << pages << " { /n exch def\n"
                       "  72 720 moveto (Page ) show n 10 string cvs show\n"
                       "  /Times-Roman findfont 11 scalefont setfont\n"
                       "  0 1 30 { /i exch def 72 680 i 18 mul sub moveto\n"
                       "    (Line of text on the page, with numbers ) show i 10 string cvs show } for\n"
                       "  /Helvetica findfont 14 scalefont setfont\n"
                       "  0.2 0.4 0.8 setrgbcolor 72 72 n 400 mod 50 add 40 rectfill 0 setgray\n"
                       "  showpage } for\n";
  Run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", pdf, ps});
  return pdf;
}

int Linearize(const char* in, const char* out) {
  using namespace PDF_Linearizer;
  try {
    PDFSTATE state;
    CPDFLinearizer lin(in, state, nullptr);
    if (state != PDFSTATE_OPENED) return 2;
    return lin.DoLinearizePDF(out) == PDFLINEARIZE_DONE ? 0 : 1;
  } catch (PDFLinearizeErr) {
    return 3;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--linearize") == 0) return Linearize(argv[2], argv[3]);
  const std::string self = fpbench::Self();
  int rc = 0;
  for (int pages : {500, 2000}) {
    const std::string in = Input(pages), ours = Folder() + "/ours.pdf", peer = Folder() + "/qpdf.pdf";
    constexpr int kRounds = 5;
    fpbench::Rounds r;
    bool ok = std::filesystem::exists(in) &&
              r.Run(kRounds, [&](bool& k) { return Seconds({self, "--linearize", in, ours}, k); },
                    [&](bool& k) { return Seconds({"qpdf", "--linearize", in, peer}, k); });
    ok = ok && Run({"qpdf", "--check-linearization", ours}) == 0;
    if (!ok) {
      std::fprintf(stderr, "%d pages: linearizing, checking, qpdf or ghostscript failed\n", pages);
      rc = 1;
      continue;
    }
    const double so = static_cast<double>(std::filesystem::file_size(ours));
    const double sp = static_cast<double>(std::filesystem::file_size(peer));
    const std::string what = std::to_string(pages) + " pages linearized";
    fpbench::Report(what.c_str(), "qpdf --linearize", r, fpbench::Footing::kProcesses, 0);
    std::printf("  files %.0f and %.0f bytes, size ratio ours/qpdf %.3f\n", so, sp, so / sp);
  }
  fpbench::RemoveTempFolder(Folder());
  return rc;
}
