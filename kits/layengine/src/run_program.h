// Running an outside program from an argument vector: no shell, standard input from
// /dev/null, its output collected, and a time limit after which it is killed.
#pragma once
#include <string>
#include <vector>

namespace QelGraphic {

struct ProgramResult {
  bool started = false;
  bool timedOut = false;
  int status = -1;     // the exit status; -1 when it did not end normally
  std::string output;  // standard output and error, the first 64 KiB
  bool ok() const { return started && !timedOut && status == 0; }
};

// argv[0] is a path, or a name looked up on PATH.
ProgramResult runProgram(const std::vector<std::string>& argv, int timeoutSeconds);

}  // namespace QelGraphic
