// Writes a CSV file of 10^6 rows of 10 cells, loads it through the merge data
// source and through python3's csv.reader (in a child process), and prints the
// times, their ratio and the peak resident memory of each.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "mergedata/pw_data_source.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  char tmpl[] = "/tmp/mergedata-bench-XXXXXX";
  const char* d = mkdtemp(tmpl);
  if (!d) return 1;
  const std::string path = std::string(d) + "/data.csv";
  {
    std::ofstream out(path, std::ios::binary);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < 10; ++c) out << (c ? "," : "") << (c == 3 ? "\"name, " : "") << r * 10 + c << (c == 3 ? "\"" : "");
      out << "\r\n";
    }
  }
  const uint64_t bytes = fs::file_size(path);

  CPWDataSourceLimits limits = CPWDataSource::GetLimits();
  limits.maxFileBytes = std::max<uint64_t>(limits.maxFileBytes, bytes + 1);
  CPWDataSource::SetLimits(limits);
  auto t0 = std::chrono::steady_clock::now();
  CPWDataSource ds;
  const bool ok = ds.LoadFile(icu::UnicodeString::fromUTF8(path), true);
  const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  rusage self{};
  getrusage(RUSAGE_SELF, &self);

  const std::string script = "import csv,sys\nn=0\nrows=list(csv.reader(open(sys.argv[1],newline='',encoding='latin-1')))\n";
  t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execlp("python3", "python3", "-c", script.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double peer = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  rusage child{};
  getrusage(RUSAGE_CHILDREN, &child);

  std::printf("merge data load: %d rows, %.1f MB, loaded %s, %d rows\n", rows, bytes / 1e6, ok ? "yes" : "no",
              ok ? ds.GetRowCount() : 0);
  std::printf("ours %.3f s, peak %.0f MB; python3 csv.reader (kept in a list) %.3f s, peak %.0f MB; ratio %.2f\n",
              ours, self.ru_maxrss / 1024.0, peer, child.ru_maxrss / 1024.0, peer > 0 ? ours / peer : 0.0);
  fs::remove_all(d);
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
