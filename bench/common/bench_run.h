// What the benchmarks share: running a program and timing it (or timing a call), the
// median of the rounds, this program's own path (the "ours" side runs it again with a
// switch) and a private folder for the run's files.
#pragma once
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace fpbench {

// Which of the child's outputs go to /dev/null.
enum Output { kShowOutput = 0, kNoStdout = 1, kNoOutput = 3 };

struct Outcome {
  int status = -1;  // the exit status; -1 when it could not be started or did not exit
  double seconds = 0;
  long maxRssKb = 0;  // the child's peak memory
  bool ok() const { return status == 0; }
};

// Runs a program found on PATH with its arguments and waits for it.
inline Outcome Spawn(const std::vector<std::string>& args, Output output = kShowOutput) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (output & kNoStdout) posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  if (output == kNoOutput) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  Outcome out;
  pid_t pid;
  const auto t0 = std::chrono::steady_clock::now();
  const int e = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (e != 0) return out;
  int status = 0;
  struct rusage use {};
  wait4(pid, &status, 0, &use);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  out.maxRssKb = use.ru_maxrss;
  return out;
}

// The exit status of a run.
inline int Run(const std::vector<std::string>& args, Output output = kShowOutput) {
  return Spawn(args, output).status;
}

// The seconds a run takes; ok is cleared when it fails.
inline double Seconds(const std::vector<std::string>& args, bool& ok, Output output = kShowOutput) {
  const Outcome o = Spawn(args, output);
  ok = o.ok() && ok;
  return o.seconds;
}

// The seconds a call in this process takes; ok is cleared when it answers false.
template <class F>
double SecondsOf(F f, bool& ok) {
  const auto t0 = std::chrono::steady_clock::now();
  ok = f() && ok;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The median of the rounds; 0 for none.
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// This program's own path.
inline std::string Self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// A private folder "/tmp/NAME_XXXXXX", made on the first call (the name of later calls is not
// looked at); "/tmp" itself when it cannot be made.
inline const std::string& TempFolder(const char* name) {
  static const std::string dir = [name] {
    std::string pattern = std::string("/tmp/") + name + "_XXXXXX";
    const char* d = mkdtemp(pattern.data());
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

// Removes the private folder with what is in it.
inline void RemoveTempFolder(const std::string& dir) {
  if (dir != "/tmp") std::filesystem::remove_all(dir);
}

}  // namespace fpbench
