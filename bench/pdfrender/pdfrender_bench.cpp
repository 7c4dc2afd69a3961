// Every page of a set of PDF files played by tools/pdfrender into our PDF device, against
// pdftocairo -pdf rewriting the same files through cairo; then the first page of each drawn by
// tools/pdfrender into a PNG at 96 and at 150 dpi, against pdftoppm at the same resolution,
// unsmoothed as ours. Whole processes, alternating, one round a pass over all files. Prints the
// medians and the ratio ours / peer.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/bench_run.h"

int main() {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const char* dir : {"/drawout/tests/data/pdfplayer", "/pdfcore/tests/data/content", "/pdfcore/tests/data/images",
                          "/pdfcore/tests/data/functions"}) {
    const fs::path d = fs::path(SOURCE_ROOT) / std::string(dir).substr(1);
    if (!fs::is_directory(d)) continue;
    for (const auto& e : fs::directory_iterator(d))
      if (e.path().extension() == ".pdf") files.push_back(e.path().string());
  }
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
  for (const char* dpi : {"96", "150"}) {
    auto png = [&](bool ours, bool& ok) {
      double total = 0;
      for (size_t i = 0; i < files.size() && ok; ++i) {
        const std::string out = dir + "/" + std::to_string(i) + (ours ? ".ours" : ".poppler");
        bool good = true;
        total += ours ? fpbench::Seconds({PDFRENDER_PATH, files[i], "1", dpi, out + ".png"}, good, fpbench::kNoOutput)
                      : fpbench::Seconds({"pdftoppm", "-r", dpi, "-aaVector", "no", "-f", "1", "-l", "1", "-png",
                                          "-singlefile", files[i], out},
                                         good, fpbench::kNoOutput);
        (void)good;
      }
      return total;
    };
    fpbench::Rounds pngRounds;
    if (!pngRounds.Run(5, [&](bool& ok) { return png(true, ok); }, [&](bool& ok) { return png(false, ok); })) {
      std::fprintf(stderr, "ours or the peer failed\n");
      return 1;
    }
    char pngWhat[128];
    std::snprintf(pngWhat, sizeof pngWhat, "%zu PDF files, the first page into a PNG at %s dpi:", files.size(), dpi);
    const std::string peer = std::string("pdftoppm -r ") + dpi + " -aaVector no";
    fpbench::Report(pngWhat, peer.c_str(), pngRounds, fpbench::Footing::kProcesses, 0);
  }
  fpbench::RemoveTempFolder(dir);
  return 0;
}
