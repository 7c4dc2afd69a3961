// A generated 2,000-page file opened through QXPDF::begin, every object of its table
// resolved and every stream decoded, plain and with object streams (qpdf
// --object-streams=generate, which also compresses the streams), against "qpdf --check" on
// the same file. Both sides run as whole processes (ours: this program again, with --open
// FILE), alternately; prints the medians and the time ratio ours / qpdf. Then the same over
// a corpus of PDFs of every kind (the repository's fixture corpora, CUPS's data, Debian's
// documentation PDFs), one process per file on each side, against "qpdf --check" and against
// "qpdf --json=2 --json-stream-data=inline --decode-level=all" (which also decodes every
// stream); and the start-up of one process on a one-object file against qpdf --check's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The files of the corpus: damaged, encrypted and clean ones alike.
std::vector<std::string> CorpusFiles() {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  auto add = [&](const fs::path& folder, bool recursive) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    auto take = [&](const fs::directory_entry& e) {
      if (e.is_regular_file() && e.path().extension() == ".pdf") files.push_back(e.path().string());
    };
    if (recursive) {
      for (const auto& e : fs::recursive_directory_iterator(folder, ec)) take(e);
    } else {
      for (const auto& e : fs::directory_iterator(folder, ec)) take(e);
    }
  };
  for (const char* f : {"pagescan/tests/data", "pagereuse/tests/data", "fastview/tests/data", "pdfcore/tests/data"}) {
    add(fs::path(PDFCORE_BENCH_SOURCE) / f, true);
  }
  add("/usr/share/cups/data", false);
  add("/usr/share/doc", true);
  std::sort(files.begin(), files.end());
  return files;
}

// Seconds of one process per file; a file either side refuses counts all the same.
double CorpusSeconds(const std::vector<std::string>& files, const std::vector<std::string>& command) {
  double total = 0;
  for (const std::string& f : files) {
    std::vector<std::string> args = command;
    args.push_back(f);
    bool ignored = true;
    total += fpbench::Seconds(args, ignored, fpbench::kNoOutput);
  }
  return total;
}

// The files qpdf --json writes within 2 GB of address space and 60 s, each tried once beforehand;
// one that runs into either (an outline cycle drives it to any memory it is given) is named and
// left out of that comparison on both sides.
const char* const kJson[] = {"qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=all"};

std::vector<std::string> JsonFiles(const std::vector<std::string>& files) {
  constexpr long kBoundKb = 2L << 20;
  std::vector<std::string> kept;
  for (const std::string& f : files) {
    std::vector<std::string> args = {"prlimit", "--as=" + std::to_string(kBoundKb << 10), "timeout", "60"};
    args.insert(args.end(), std::begin(kJson), std::end(kJson));
    args.push_back(f);
    const fpbench::Outcome o = fpbench::Spawn(args, fpbench::kNoOutput);
    if (o.status == 124 || (o.status != 0 && o.maxRssKb >= kBoundKb / 2))
      std::printf("  left out of the qpdf --json row: %s (qpdf --json %s)\n", f.c_str(),
                  o.status == 124 ? "past 60 s" : "ran into 2 GB");
    else
      kept.push_back(f);
  }
  return kept;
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
  if (ok) {
    const std::vector<std::string> files = CorpusFiles();
    std::printf("corpus: %zu files\n", files.size());
    fpbench::Rounds check, json;
    check.Run(3, [&](bool&) { return CorpusSeconds(files, {self, "--open"}); },
              [&](bool&) { return CorpusSeconds(files, {"qpdf", "--check"}); });
    const std::vector<std::string> jsonFiles = JsonFiles(files);
    json.Run(3, [&](bool&) { return CorpusSeconds(jsonFiles, {self, "--open"}); },
             [&](bool&) { return CorpusSeconds(jsonFiles, {std::begin(kJson), std::end(kJson)}); });
    fpbench::Report("corpus, every object resolved and every stream decoded, against qpdf --check", "qpdf --check",
                    check, fpbench::Footing::kProcesses, 0.75,
                    "qpdf --check decodes streams only as far as it checks them");
    fpbench::Report("corpus, against qpdf --json=2 --json-stream-data=inline --decode-level=all", "qpdf --json",
                    json, fpbench::Footing::kProcesses, 0,
                    "qpdf also writes every object and stream as JSON");
    // Start-up: a one-object file, 20 processes a round.
    const std::string tiny = Folder() + "/tiny.pdf";
    std::ofstream(tiny, std::ios::binary) << fpbench::GeneratedPdf(1);
    fpbench::Rounds start;
    auto twenty = [&](const std::vector<std::string>& args) {
      double t = 0;
      for (int i = 0; i < 20; ++i) {
        bool ignored = true;
        t += fpbench::Seconds(args, ignored, fpbench::kNoOutput);
      }
      return t / 20;
    };
    start.Run(9, [&](bool&) { return twenty({self, "--open", tiny}); },
              [&](bool&) { return twenty({"qpdf", "--check", tiny}); });
    fpbench::Report("start-up: one process on a one-page file", "qpdf --check", start, fpbench::Footing::kProcesses, 1.0);
  }
  if (!ok) std::fprintf(stderr, "the library or qpdf failed\n");
  fpbench::RemoveTempFolder(Folder());
  return ok ? 0 : 1;
}
