// Importing all pages of a 500-page and of a 3,000-page PDF into a new file (the time per page
// should not grow with the pages before it), against
// "qpdf --empty --pages in.pdf -- out.pdf" on the same input, both compressing the page
// streams they write (ours as the program's PDF output does with text compression on). The
// input is made once by ghostscript: every page has text in two standard fonts (not embedded),
// which all pages share, and a filled rectangle. Both sides run as whole processes (ours: this
// program again, with --import IN OUT), alternately; prints the medians and the time and size
// ratios ours / qpdf, then removes its folder. Ours writes each page as a form XObject drawn by
// a page content stream of its own, and every stream with a length object: per page three
// objects more than qpdf writes, which the size ratio shows.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "pdfmaker/pl_api.h"
#include "../common/bench_run.h"

using fpbench::Median;
using fpbench::Run;
using fpbench::Seconds;

namespace {

const std::string& Folder() { return fpbench::TempFolder("pagereuse_bench"); }

std::string Input(int pages) {
  const std::string count = std::to_string(pages);
  const std::string ps = Folder() + "/in" + count + ".ps", pdf = Folder() + "/in" + count + ".pdf";
  std::ofstream(ps) << "%!PS\n"
                       "/Helvetica findfont 14 scalefont setfont\n"
                       "1 1 " << count << " { /n exch def\n"
                       "  72 720 moveto (Page ) show n 10 string cvs show\n"
                       "  72 700 moveto (The quick brown fox jumps over the lazy dog.) show\n"
                       "  /Times-Roman findfont 11 scalefont setfont\n"
                       "  0 1 30 { /i exch def 72 680 i 18 mul sub moveto\n"
                       "    (Line of text on the page, with numbers ) show i 10 string cvs show } for\n"
                       "  /Helvetica findfont 14 scalefont setfont\n"
                       "  0.2 0.4 0.8 setrgbcolor 72 72 n 400 mod 50 add 40 rectfill 0 setgray\n"
                       "  showpage } for\n";
  Run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", pdf, ps});
  return pdf;
}

int ImportAll(const std::string& in, const std::string& out) {
  C_Pdf* pdf = nullptr;
  if (int e = pl_Initial(&pdf, 5)) return e;
  int err = pl_OpenPdf(pdf, out.c_str(), PL_COORD_PDF, 595, 842);
  PL_CompressOption2TD compress{};
  compress.colorQuality = compress.grayQuality = 80;
  compress.compressText = 1;
  if (!err) pl_PutCompressOpt2(pdf, compress);
  if (!err) err = pl_CreatePages(pdf);
  C_ImpPdf* imp = nullptr;
  if (!err) err = pl_ImpPdf_Initial(pdf, in.c_str(), &imp);
  int32_t count = 0;
  if (!err) err = pl_ImpPdf_GetPgCount(pdf, imp, &count);
  for (int n = 1; !err && n <= count; ++n) {
    float w = 0, h = 0;
    err = pl_ImpPdf_SetPgNo(pdf, imp, n);
    if (!err) err = pl_ImpPdf_GetPgSize(pdf, imp, &w, &h);
    if (!err) err = pl_CreatePage(pdf);
    if (!err) err = pl_SetPagePaper(pdf, w, h);
    if (!err) err = pl_ImpPdf_Do(pdf, imp, 0, 0, w, h);
    if (!err) err = pl_ClosePage(pdf, false, false);
  }
  pl_ImpPdf_Finish(pdf, &imp);
  if (!err) err = pl_ClosePages(pdf);
  if (!err) err = pl_ClosePdf(pdf);
  if (err) {
    pl_Abort(&pdf);
    return err;
  }
  return pl_Finish(&pdf);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--import") == 0) return ImportAll(argv[2], argv[3]) == 0 ? 0 : 1;
  const std::string self = fpbench::Self();
  int rc = 0;
  // The goals: the times the page streams' compression took before it used a deeper search for the
  // short streams (each page's own contents), with files no larger than that search makes them.
  for (const auto& [pages, goal] : {std::pair{500, 0.46}, std::pair{3000, 0.35}}) {
    const std::string in = Input(pages), ours = Folder() + "/imported.pdf", peer = Folder() + "/qpdf.pdf";
    constexpr int kRounds = 7;
    fpbench::Rounds rounds;
    const bool ok = std::filesystem::exists(in) &&
                    rounds.Run(
                        kRounds, [&](bool& good) { return Seconds({self, "--import", in, ours}, good); },
                        [&](bool& good) { return Seconds({"qpdf", "--empty", "--pages", in, "--", peer}, good); });
    if (!ok) {
      std::fprintf(stderr, "import, qpdf or ghostscript failed\n");
      rc = 1;
      break;
    }
    const double so = static_cast<double>(std::filesystem::file_size(ours));
    const double sp = static_cast<double>(std::filesystem::file_size(peer));
    const std::string what = std::to_string(pages) + " pages imported into a new file, streams compressed on both sides:";
    fpbench::Report(what.c_str(), "qpdf", rounds, fpbench::Footing::kProcesses, goal);
    std::printf("  files %.0f and %.0f bytes, size ratio ours/qpdf %.3f\n", so, sp, so / sp);
  }
  fpbench::RemoveTempFolder(Folder());
  return rc;
}
