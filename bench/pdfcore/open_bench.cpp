// A generated 2,000-page file opened through QXPDF::begin, every object of its table
// resolved and every stream decoded, plain and with object streams (qpdf
// --object-streams=generate, which also compresses the streams), against "qpdf --check" on
// the same file. Both sides run as whole processes (ours: this program again, with --open
// FILE), alternately; prints the medians and the time ratio ours / qpdf.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfimpl.h"
#include "../common/bench_run.h"
#include "pdf_file.h"
#include "../common/generated_pdf.h"

using fpbench::Median;
using namespace QXPDFNS;

namespace {

constexpr int kPages = 2000;

const std::string& Folder() { return fpbench::TempFolder("pdfcore_bench"); }

int Open(const char* path) {
  fpbench::PdfFile file(path);
  QXPtr<QXPDF>& pdf = file.pdf;
  int objects = 0, streams = 0;
  try {
    if (file.begin() != 0) return 1;
    QXPDFImpl* doc = pdf->getImpl();
    std::vector<uint32_t> numbers;
    for (const auto& [num, e] : doc->getXref()->getTable()) {
      if (e.offset != 0) numbers.push_back(num);
    }
    for (uint32_t num : numbers) {
      QXPDFObjectPtr o = doc->getMainContext()->resolveIndirect(new QXPDFObjectIndirect(QXPDFObjectIdPair(num, 0)));
      if (!o) return 1;
      ++objects;
      if (o->isStream()) {
        auto* s = static_cast<QXPDFObjectStream*>(o.get());
        s->getDecodedStream(doc->getMainContext());
        if (s->isDecodeFailed()) return 1;
        ++streams;
      }
    }
  } catch (const QXPDFError&) {
    return 1;
  }
  std::printf("%d objects, %d streams\n", objects, streams);
  return objects > kPages ? 0 : 1;
}

double Seconds(const std::vector<std::string>& args, bool& ok) {
  return fpbench::Seconds(args, ok, fpbench::kNoStdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--open") == 0) return Open(argv[2]);
  const std::string plain = Folder() + "/plain.pdf", objstm = Folder() + "/objstm.pdf";
  std::ofstream(plain, std::ios::binary) << fpbench::GeneratedPdf(kPages);
  bool ok = fpbench::Run({"qpdf", "--object-streams=generate", plain, objstm}, fpbench::kNoStdout) == 0;
  const std::string self = fpbench::Self();
  constexpr int kRounds = 7;
  std::printf("%d pages, both as processes, medians of %d alternating runs:\n", kPages, kRounds);
  for (const std::string& file : {plain, objstm}) {
    std::vector<double> o, p;
    for (int i = 0; i < kRounds && ok; ++i) {
      o.push_back(Seconds({self, "--open", file}, ok));
      p.push_back(Seconds({"qpdf", "--check", file}, ok));
    }
    if (!ok) break;
    std::printf("  %-7s ours %.1f ms, qpdf --check %.1f ms, time ratio ours/qpdf %.2f\n",
                file == plain ? "plain" : "objstm", Median(o) * 1e3, Median(p) * 1e3, Median(o) / Median(p));
  }
  if (!ok) std::fprintf(stderr, "the library or qpdf failed\n");
  fpbench::RemoveTempFolder(Folder());
  return ok ? 0 : 1;
}
