// Importing all pages of a 500-page PDF into a new file, against
// "qpdf --empty --pages in.pdf -- out.pdf" on the same input. The input is made once by
// ghostscript: every page has text in embedded fonts and some paths.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "pdfmaker/pl_api.h"

extern char** environ;

namespace {

int Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Folder() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/pagereuse_bench_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

const std::string& Input() {
  static std::string path = [] {
    const std::string ps = Folder() + "/in.ps", pdf = Folder() + "/in.pdf";
    std::ofstream(ps) << "%!PS\n"
                         "/Helvetica findfont 14 scalefont setfont\n"
                         "1 1 500 { /n exch def\n"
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
  }();
  return path;
}

int ImportAll(const std::string& in, const std::string& out) {
  C_Pdf* pdf = nullptr;
  if (int e = pl_Initial(&pdf, 5)) return e;
  int err = pl_OpenPdf(pdf, out.c_str(), PL_COORD_PDF, 595, 842);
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

void BM_ImportAllPages(benchmark::State& state) {
  const std::string in = Input(), out = Folder() + "/imported.pdf";
  for (auto _ : state)
    if (ImportAll(in, out) != 0) state.SkipWithError("import failed");
}

void BM_QpdfPages(benchmark::State& state) {
  const std::string in = Input(), out = Folder() + "/qpdf.pdf";
  for (auto _ : state)
    if (Run({"qpdf", "--empty", "--pages", in, "--", out}) != 0) state.SkipWithError("qpdf failed");
}

BENCHMARK(BM_ImportAllPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_QpdfPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
