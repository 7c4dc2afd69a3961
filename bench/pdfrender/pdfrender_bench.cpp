// Every page of a set of PDF files played by tools/pdfrender into our PDF device, against
// pdftocairo -pdf rewriting the same files through cairo (the pages into PNG files are
// pdfrender_png_bench's). Whole processes, alternating, one round a pass over all files.
// Prints the medians and the ratio ours / peer.
#include <cstdio>
#include <string>
#include <vector>

#include "../common/bench_run.h"
#include "corpus_files.h"

int main() {
  const std::vector<std::string> files = fpbench::PdfCorpusFiles(SOURCE_ROOT);
  if (files.empty()) {
    std::fprintf(stderr, "no files\n");
    return 1;
  }
  const std::string& dir = fpbench::TempFolder("pdfrender");
  auto pass = [&](bool ours, bool& ok) {
    double total = 0;
    for (size_t i = 0; i < files.size() && ok; ++i) {
      const std::string out = dir + "/" + std::to_string(i) + (ours ? ".ours.pdf" : ".cairo.pdf");
      bool good = true;
      total += ours ? fpbench::Seconds({PDFRENDER_PATH, files[i], out}, good, fpbench::kNoOutput)
                    : fpbench::Seconds({"pdftocairo", "-pdf", files[i], out}, good, fpbench::kNoOutput);
      (void)good;  // a file one side cannot read still counts its time
    }
    return total;
  };
  fpbench::Rounds rounds;
  if (!rounds.Run(5, [&](bool& ok) { return pass(true, ok); }, [&](bool& ok) { return pass(false, ok); })) {
    std::fprintf(stderr, "ours or the peer failed\n");
    return 1;
  }
  char what[128];
  std::snprintf(what, sizeof what, "%zu PDF files, every page played into a PDF:", files.size());
  fpbench::Report(what, "pdftocairo -pdf", rounds, fpbench::Footing::kProcesses, 0);
  fpbench::RemoveTempFolder(dir);
  return 0;
}
