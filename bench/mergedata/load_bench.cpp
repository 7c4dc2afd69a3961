// Writes a CSV file of 10^6 rows of 10 cells, loads it through the merge data
// source and through python3's csv.reader keeping the rows in a list, both as
// whole processes (ours: this program again with --load FILE), alternating, and
// prints the medians, their ratio and the peak resident memory of each.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "mergedata/pw_data_source.h"
#include "../common/bench_run.h"

namespace fs = std::filesystem;

namespace {

// Loads the file as the merge does; 0 when every row came in.
int Load(const std::string& path, int rows) {
  CPWDataSourceLimits limits = CPWDataSource::GetLimits();
  limits.maxFileBytes = std::max<uint64_t>(limits.maxFileBytes, fs::file_size(path) + 1);
  CPWDataSource::SetLimits(limits);
  CPWDataSource ds;
  return ds.LoadFile(icu::UnicodeString::fromUTF8(path), true) && ds.GetRowCount() >= rows ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--load") return Load(argv[2], std::atoi(argv[3]));
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const std::string d = fpbench::MakeTempFolder("mergedata-bench");
  if (d.empty()) return 1;
  const std::string path = d + "/data.csv";
  {
    std::ofstream out(path, std::ios::binary);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < 10; ++c) out << (c ? "," : "") << (c == 3 ? "\"name, " : "") << r * 10 + c << (c == 3 ? "\"" : "");
      out << "\r\n";
    }
  }
  const uint64_t bytes = fs::file_size(path);
  const std::string script = "import csv,sys\nrows=list(csv.reader(open(sys.argv[1],newline='',encoding='latin-1')))\n";
  const std::string self = fpbench::Self();
  long oursKb = 0, peerKb = 0;
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      5,
      [&](bool& good) {
        const fpbench::Outcome o = fpbench::Spawn({self, "--load", path, std::to_string(rows)}, fpbench::kNoOutput);
        good = o.ok() && good;
        oursKb = std::max(oursKb, o.maxRssKb);
        return o.seconds;
      },
      [&](bool& good) {
        const fpbench::Outcome o = fpbench::Spawn({fpbench::kPython, "-c", script, path}, fpbench::kNoOutput);
        good = o.ok() && good;
        peerKb = std::max(peerKb, o.maxRssKb);
        return o.seconds;
      });
  fs::remove_all(d);
  if (!ok) {
    std::fprintf(stderr, "the load or python3 failed\n");
    return 1;
  }
  char what[96];
  std::snprintf(what, sizeof what, "merge data load: %d rows, %.1f MB of CSV:", rows, bytes / 1e6);
  fpbench::Report(what, "python3 csv.reader (kept in a list)", rounds, fpbench::Footing::kProcesses, 1.0);
  std::printf("  peak memory: ours %.0f MB, python3 %.0f MB\n", oursKb / 1024.0, peerKb / 1024.0);
  return 0;
}
