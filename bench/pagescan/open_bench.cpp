// Pdf_FileOpen + Pdf_FileBegin + Pdf_GetPageCount on a generated 2,000-page file, plain and
// with object streams (qpdf --object-streams=generate), with and without the whole-document
// walk (option bit 0), against "qpdf --show-npages" on the same file. Both sides run as
// whole processes (ours: this program again, with --count FILE FLAGS), alternately; prints
// the medians and the time ratios ours / qpdf, then removes its folder.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "pagescan/pdf_api.h"
#include "../common/bench_run.h"
#include "../common/generated_pdf.h"

using fpbench::Median;

namespace {

constexpr int kPages = 2000;

int Run(const std::vector<std::string>& args) { return fpbench::Run(args, fpbench::kNoStdout); }

const std::string& Folder() { return fpbench::TempFolder("pagescan_bench"); }

int Count(const char* path, uint32_t flags) {
  std::ifstream in(path, std::ios::binary);
  PdfOpenOptTD options{};
  options.flags = flags;
  std::strcpy(options.codeSetName, "UTF-16");
  PdfDocTD* doc = nullptr;
  int32_t encrypted = 0, count = 0;
  int rc = Pdf_FileOpen(&in, &doc, &options, &encrypted);
  if (rc == 0) rc = Pdf_FileBegin(doc, nullptr);
  if (rc == 0) rc = Pdf_GetPageCount(doc, &count);
  if (doc) {
    Pdf_FileEnd(doc);
    Pdf_FileClose(doc);
  }
  std::printf("%d\n", count);
  return rc == 0 && count == kPages ? 0 : 1;
}

double Seconds(const std::vector<std::string>& args, bool& ok) {
  return fpbench::Seconds(args, ok, fpbench::kNoStdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--count") == 0) return Count(argv[2], std::strtoul(argv[3], nullptr, 10));
  const std::string plain = Folder() + "/plain.pdf", objstm = Folder() + "/objstm.pdf";
  std::ofstream(plain, std::ios::binary) << fpbench::GeneratedPdf(kPages);
  bool ok = Run({"qpdf", "--object-streams=generate", plain, objstm}) == 0;
  const std::string self = fpbench::Self();
  constexpr int kRounds = 7;
  std::printf("%d pages, both as processes, medians of %d alternating runs:\n", kPages, kRounds);
  for (const std::string& file : {plain, objstm}) {
    for (const char* flags : {"0", "1"}) {
      std::vector<double> o, p;
      for (int i = 0; i < kRounds && ok; ++i) {
        o.push_back(Seconds({self, "--count", file, flags}, ok));
        p.push_back(Seconds({"qpdf", "--show-npages", file}, ok));
      }
      if (!ok) break;
      std::printf("  %-7s option bit 0 %s: ours %.1f ms, qpdf --show-npages %.1f ms, time ratio ours/qpdf %.2f\n",
                  file == plain ? "plain" : "objstm", flags, Median(o) * 1e3, Median(p) * 1e3, Median(o) / Median(p));
    }
  }
  if (!ok) std::fprintf(stderr, "the engine or qpdf failed\n");
  fpbench::RemoveTempFolder(Folder());
  return ok ? 0 : 1;
}
