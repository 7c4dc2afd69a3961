// Runs a command and writes its seconds (the monotonic clock, to the microsecond), peak memory
// (KiB) and CPU seconds (user and system) into a file, "SECONDS KIB CPU", for the benches' shell
// scripts: GNU time counts in
// steps of 10 ms, a step of a ratio's worth on runs of a quarter of a second. The command's own
// output is left as it is; the exit status is the command's (1 when it could not start or did
// not exit).
//   timed_run OUT COMMAND [ARGUMENTS...]
#include <cstdio>
#include <string>
#include <vector>

#include "bench_run.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: timed_run OUT COMMAND [ARGUMENTS...]\n");
    return 2;
  }
  const std::vector<std::string> command(argv + 2, argv + argc);
  const fpbench::Outcome o = fpbench::Spawn(command);
  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 2;
  std::fprintf(out, "%.6f %ld %.6f\n", o.seconds, o.maxRssKb, o.cpuSeconds);
  std::fclose(out);
  return o.status < 0 ? 1 : o.status;
}
