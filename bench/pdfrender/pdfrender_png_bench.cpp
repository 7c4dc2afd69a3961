// Pages drawn by tools/pdfrender into PNG files at 96 and at 150 dpi, against pdftoppm and
// mutool drawing the same pages, one process a page on every side: the first page of each of
// the player's fixtures and the object library's corpus, then a 50-page text document
// (text_document.ps through ps2pdf at run time, DejaVu and IPA Gothic embedded). Ours draws
// text and graphics unsmoothed as GDI does, so the like-for-like peers are pdftoppm -aa no
// -aaVector no and mutool -A 0; pdftoppm smoothing its text (-aaVector no only) is timed too,
// for scale. Whole processes, alternating, one round a pass over a set's pages. Prints the
// medians, the ratios ours / peer and the PSNR of our pages against pdftoppm's (and of the
// peers' against each other: aliased glyphs of two rasterisers differ along every edge).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/bench_run.h"
#include "corpus_files.h"
#include "fptest/png_psnr.h"

namespace {

constexpr int kRounds = 5;

enum Side { kOurs, kPoppler, kMupdf, kPopplerSmooth, kSides };
const char* const kSideNames[] = {"ours", "poppler", "mupdf", "poppler_aa"};

struct Page {
  std::string pdf;
  int number;
};

std::string outPath(const std::string& dir, Side side, size_t index, const char* dpi) {
  return dir + "/" + kSideNames[side] + "_" + dpi + "_" + std::to_string(index);
}

// One pass over the pages on one side. A page one side cannot draw still counts its time
// (some corpus files are broken on purpose); ok is cleared when a tool cannot be started.
double pass(Side side, const std::vector<Page>& pages, const std::string& dir, const char* dpi, bool& ok) {
  double total = 0;
  for (size_t i = 0; i < pages.size() && ok; ++i) {
    const std::string n = std::to_string(pages[i].number), out = outPath(dir, side, i, dpi), & pdf = pages[i].pdf;
    std::vector<std::string> args;
    switch (side) {
      case kOurs: args = {PDFRENDER_PATH, pdf, n, dpi, out + ".png"}; break;
      case kPoppler:
        args = {"pdftoppm", "-r", dpi, "-aa", "no", "-aaVector", "no", "-f", n, "-l", n, "-png", "-singlefile",
                pdf, out};
        break;
      case kPopplerSmooth:
        args = {"pdftoppm", "-r", dpi, "-aaVector", "no", "-f", n, "-l", n, "-png", "-singlefile", pdf, out};
        break;
      default: args = {"mutool", "draw", "-q", "-r", dpi, "-A", "0", "-o", out + ".png", pdf, n}; break;
    }
    const fpbench::Outcome o = fpbench::Spawn(args, fpbench::kNoOutput);
    ok = o.status != -1 && ok;
    total += o.seconds;
  }
  return total;
}

// The mean and the worst PSNR of side a's pages against side b's, over the pages both drew.
template <class F>
void psnrLine(const char* what, const std::vector<Page>& pages, const std::string& dir, const char* dpi, Side a,
              Side b, F psnr) {
  double sum = 0, worst = 99;
  size_t worstPage = 0, counted = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    const fptest::RgbImage pa = fptest::ReadPng(outPath(dir, a, i, dpi) + ".png");
    const fptest::RgbImage pb = fptest::ReadPng(outPath(dir, b, i, dpi) + ".png");
    if (pa.rgb.empty() || pb.rgb.empty()) continue;
    const double p = psnr(pa, pb);
    sum += p, ++counted;
    if (p < worst) worst = p, worstPage = i;
  }
  if (counted == 0) return;
  std::printf("  PSNR %s: mean %.1f dB, worst %.1f (%s page %d), over %zu pages\n", what, sum / double(counted),
              worst, std::filesystem::path(pages[worstPage].pdf).filename().c_str(), pages[worstPage].number,
              counted);
}

// The pages of one set at one resolution on every side; false when a tool could not be run.
bool compare(const char* what, const std::vector<Page>& pages, const std::string& dir, const char* dpi, double goal) {
  // The side that goes first turns from round to round.
  std::vector<double> times[kSides];
  bool ok = true;
  for (int round = 0; round < kRounds && ok; ++round)
    for (int k = 0; k < kSides && ok; ++k) {
      const Side side = Side((round + k) % kSides);
      times[side].push_back(pass(side, pages, dir, dpi, ok));
    }
  if (!ok) {
    std::fprintf(stderr, "pdfrender, pdftoppm or mutool could not be run\n");
    return false;
  }
  double median[kSides];
  for (int s = 0; s < kSides; ++s) median[s] = fpbench::Median(times[s]);
  char line[160];
  std::snprintf(line, sizeof line, "%s, each into a PNG at %s dpi, one process a page:", what, dpi);
  const std::string peer = std::string("pdftoppm -r ") + dpi + " -aa no -aaVector no";
  fpbench::Report(line, peer.c_str(), median[kOurs], median[kPoppler], kRounds, fpbench::Footing::kProcesses, goal);
  auto ratio = [&](Side s) { return median[s] > 0 ? median[kOurs] / median[s] : 0; };
  std::printf("  mutool draw -r %s -A 0 %.4g s, ratio ours/mutool %.2f\n", dpi, median[kMupdf], ratio(kMupdf));
  std::printf("  pdftoppm -r %s -aaVector no (text smoothed, more work than ours) %.4g s, ratio %.2f\n", dpi,
              median[kPopplerSmooth], ratio(kPopplerSmooth));
  // The pixels of the last round's pages.
  psnrLine("ours/pdftoppm", pages, dir, dpi, kOurs, kPoppler, fptest::Psnr);
  psnrLine("ours/pdftoppm within a pixel", pages, dir, dpi, kOurs, kPoppler, fptest::PsnrWithinPixel);
  psnrLine("ours/mutool within a pixel", pages, dir, dpi, kOurs, kMupdf, fptest::PsnrWithinPixel);
  psnrLine("pdftoppm/mutool within a pixel", pages, dir, dpi, kPoppler, kMupdf, fptest::PsnrWithinPixel);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main() {
  const std::string& dir = fpbench::TempFolder("pdfrender_png");
  std::vector<Page> corpus;
  for (const std::string& f : fpbench::PdfCorpusFiles(SOURCE_ROOT)) corpus.push_back({f, 1});
  const std::string here = std::string(SOURCE_ROOT) + "/bench/pdfrender/";
  const std::string text = dir + "/text_document.pdf";
  if (fpbench::Run({"ps2pdf", "-sFONTMAP=" + here + "text_document.Fontmap", here + "text_document.ps", text},
                   fpbench::kNoOutput) != 0) {
    std::fprintf(stderr, "ps2pdf could not write the text document (ghostscript, DejaVu and IPA fonts needed)\n");
    fpbench::RemoveTempFolder(dir);
    return 1;
  }
  std::vector<Page> textPages;
  for (int n = 1; n <= 50; ++n) textPages.push_back({text, n});
  char corpusWhat[96];
  std::snprintf(corpusWhat, sizeof corpusWhat, "The first pages of %zu PDF files", corpus.size());
  bool ok = true;
  for (const char* dpi : {"96", "150"}) {
    ok = ok && compare("50 text pages (ps2pdf)", textPages, dir, dpi, std::string(dpi) == "150" ? 1.0 : 0);
    ok = ok && (corpus.empty() || compare(corpusWhat, corpus, dir, dpi, 0));
  }
  fpbench::RemoveTempFolder(dir);
  return ok ? 0 : 1;
}
