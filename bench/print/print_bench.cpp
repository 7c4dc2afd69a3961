// Prints the example project's records into the print file (the sheets the
// print command draws through platform/gdi into cairo's PDF surface) and,
// as the peer, runs pdftocairo -pdf over the batch output of the same
// records: pdftocairo renders every page of a finished PDF through cairo into
// a new one, the nearest outside program to printing a merged form to a file.
// Both sides run as whole processes (ours: this program again with --print
// PROJECT CSV OUT), alternating; prints the medians and the ratio.
//   bench_print FORMPEN_BINARY [RECORDS=100]
// Run from the source folder (examples/ is read from there).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "document/merge_data.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "pageobjects/pw_object_factory.h"
#include "pageview/view_printing.h"
#include "win32/winspool.h"
#include "../common/bench_run.h"

namespace {

namespace fs = std::filesystem;

struct BenchQueue : fpwin32::PrinterSource {
  std::vector<fpwin32::PrinterDestination> destinations() const override {
    fpwin32::PrinterDestination d;
    d.name = u"Bench Queue";
    d.isDefault = true;
    return {d};
  }
};

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// The page count qpdf reads; -1 when it reads none.
int Pages(const std::string& path) {
  FILE* p = ::popen(("qpdf --show-npages '" + path + "' 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  int n = -1;
  if (std::fscanf(p, "%d", &n) != 1) n = -1;
  ::pclose(p);
  return n;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Opens the project, merges the records and prints them into the file, as the print
// command does; 0 when it printed.
int Print(const std::string& project, const std::string& csv, const std::string& printed) {
  AppContext context;
  ScopedAppContext scope(context);
  CPWSettings settings;
  context.settings = &settings;
  ViewMapping view;
  context.activeView = &view;
  RegisterShapeClasses();
  BenchQueue queue;
  fpwin32::SetPrinterSource(&queue);
  CPenwickDoc doc;
  context.activeDoc = &doc;
  if (!doc.OnOpenDocument(icu::UnicodeString::fromUTF8(project)) ||
      !SetDataSourcePath(doc, icu::UnicodeString::fromUTF8(csv))) {
    std::fprintf(stderr, "the example did not open\n");
    return 1;
  }
  doc.m_dataSource.SetCurrentSheet(1);
  ApplyDataSourceRow(doc, false);
  const bool done =
      PrintDocument(doc, 1, true, {}, icu::UnicodeString::fromUTF8(printed)) == CPWPrintCommandResult::kPrinted;
  fpwin32::SetPrinterSource(nullptr);
  context.activeDoc = nullptr;
  return done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--print") return Print(argv[2], argv[3], argv[4]);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_print FORMPEN_BINARY [RECORDS]\n");
    return 2;
  }
  const std::string formpen = fs::absolute(argv[1]).string();
  const int records = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
  const std::string made = fpbench::MakeTempFolder("print-bench");
  if (made.empty()) return 1;
  // The folder goes on every way out, a failed batch job's included.
  struct FolderGone {
    std::string dir;
    ~FolderGone() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } gone{made};
  const fs::path work = made;
  const std::string project = fs::absolute("examples/order_form.fpjx").string();
  const std::string csv = (work / "records.csv").string();
  {
    // The example's columns: customer, order date (serial day), quantity, price.
    std::ofstream out(csv);
    for (int i = 0; i < records; ++i)
      out << "Customer " << i + 1 << "," << 45292 + i % 365 << "," << i % 9 + 1 << "," << 100 + i << "\r\n";
  }

  // The peer's input, made beforehand by the batch program.
  const std::string batch = (work / "batch.pdf").string();
  if (!Shell(Quote(formpen) + " -d " + Quote(project) + " -f " + Quote(csv) + " -o " + Quote(batch) +
             " >/dev/null 2>&1")) {
    std::fprintf(stderr, "the batch output failed\n");
    return 1;
  }

  const std::string printed = (work / "printed.pdf").string(), peerOut = (work / "peer.pdf").string();
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      5, [&](bool& good) { return fpbench::Seconds({fpbench::Self(), "--print", project, csv, printed}, good); },
      [&](bool& good) { return fpbench::Seconds({"pdftocairo", "-pdf", batch, peerOut}, good); });
  char what[96];
  std::snprintf(what, sizeof what, "%d records printed to a file:", records);
  fpbench::Report(what, "pdftocairo -pdf", rounds, fpbench::Footing::kProcesses, 1.0,
                  "the peer draws the pages of the finished batch PDF again: it neither merges the records nor lays "
                  "out the boxes");
  const int oursPages = Pages(printed), peerPages = Pages((work / "peer.pdf").string());
  std::printf("  pages: ours %d, peer %d\n", oursPages, peerPages);
  return ok && oursPages == peerPages ? 0 : 1;
}
