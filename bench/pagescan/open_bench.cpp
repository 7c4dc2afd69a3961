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

using fpbench::Median;

namespace {

constexpr int kPages = 2000;

int Run(const std::vector<std::string>& args) { return fpbench::Run(args, fpbench::kNoStdout); }

const std::string& Folder() { return fpbench::TempFolder("pagescan_bench"); }

// A page tree of 20 nodes of 100 pages, each page with a small content stream.
std::string PlainFile() {
  std::map<int, std::string> o;
  o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  std::string kids;
  int next = 3;
  const int nodes = kPages / 100;
  std::vector<int> nodeNums;
  for (int n = 0; n < nodes; ++n) nodeNums.push_back(next++);
  for (int n : nodeNums) kids += std::to_string(n) + " 0 R ";
  o[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " /MediaBox [0 0 595 842] >>";
  for (int n = 0; n < nodes; ++n) {
    std::string pk;
    for (int p = 0; p < 100; ++p) {
      const int page = next++, content = next++;
      const std::string text = "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(n * 100 + p + 1) + ") Tj ET";
      o[page] = "<< /Type /Page /Parent " + std::to_string(nodeNums[n]) + " 0 R /Contents " +
                std::to_string(content) + " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
                "/BaseFont /Helvetica >> >> >> >>";
      o[content] = "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream";
      pk += std::to_string(page) + " 0 R ";
    }
    o[nodeNums[n]] = "<< /Type /Pages /Parent 2 0 R /Kids [" + pk + "] /Count 100 >>";
  }
  std::string out = "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n";
  std::vector<size_t> at(next, 0);
  for (const auto& [n, body] : o) {
    at[n] = out.size();
    out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(next) + "\n0000000000 65535 f \n";
  char line[32];
  for (int n = 1; n < next; ++n) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at[n]);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(next) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return out;
}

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
  std::ofstream(plain, std::ios::binary) << PlainFile();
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
