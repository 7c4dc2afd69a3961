// Pages of running text (embedded TrueType and CFF programs, as Ghostscript writes them) drawn
// by tools/pdfrender into PNG files, against pdftoppm -r at the same resolution; one process a
// page on both sides, alternating rounds. Prints the medians and the ratio ours / pdftoppm.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../common/bench_run.h"

namespace {

constexpr int kPages = 50;

// PostScript of kPages pages of 46 lines each, in three faces.
std::string document() {
  std::string ps = "%!PS\n<< /PageSize [595 842] >> setpagedevice\n";
  const char* faces[] = {"/DejaVuSans", "/DejaVuSerif-Bold", "/Times-Roman"};
  for (int page = 0; page < kPages; ++page) {
    for (int line = 0; line < 46; ++line) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "%s findfont 10 scalefont setfont 40 %d moveto (Page %d line %d: the quick brown fox jumps "
                    "over the lazy dog, 0123456789.) show\n",
                    faces[(page + line) % 3], 800 - 16 * line, page + 1, line + 1);
      ps += text;
    }
    ps += "showpage\n";
  }
  return ps;
}

}  // namespace

int main() {
  const std::string& dir = fpbench::TempFolder("pdftext");
  {
    std::ofstream(dir + "/Fontmap") << "/DejaVuSans (/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf) ;\n"
                                       "/DejaVuSerif-Bold (/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf) ;\n"
                                       "/Times-Roman (/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1) ;\n";
    std::ofstream(dir + "/text.ps") << document();
  }
  const std::string pdf = dir + "/text.pdf";
  if (fpbench::Run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sFONTMAP=" + dir + "/Fontmap",
                    "-sOutputFile=" + pdf, dir + "/text.ps"},
                   fpbench::kNoOutput) != 0) {
    std::fprintf(stderr, "gs cannot write the document\n");
    return 1;
  }
  for (int dpi : {96, 150}) {
    const std::string r = std::to_string(dpi);
    auto pass = [&](bool ours, bool& ok) {
      double total = 0;
      for (int page = 1; page <= kPages && ok; ++page) {
        const std::string p = std::to_string(page);
        total += ours ? fpbench::Seconds({PDFRENDER_PATH, pdf, p, r, dir + "/ours.png"}, ok, fpbench::kNoOutput)
                      : fpbench::Seconds({"pdftoppm", "-r", r, "-f", p, "-l", p, "-png", "-singlefile", pdf,
                                          dir + "/peer"},
                                         ok, fpbench::kNoOutput);
      }
      return total;
    };
    fpbench::Rounds rounds;
    if (!rounds.Run(5, [&](bool& ok) { return pass(true, ok); }, [&](bool& ok) { return pass(false, ok); })) {
      std::fprintf(stderr, "ours or the peer failed\n");
      return 1;
    }
    char what[128];
    std::snprintf(what, sizeof what, "%d pages of text at %d dpi, one process a page:", kPages, dpi);
    fpbench::Report(what, "pdftoppm", rounds, fpbench::Footing::kProcesses, dpi == 150 ? 1.0 : 0);
  }
  fpbench::RemoveTempFolder(dir);
  return 0;
}
