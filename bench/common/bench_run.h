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
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace fpbench {

// Which of the child's outputs go to /dev/null.
enum Output { kShowOutput = 0, kNoStdout = 1, kNoOutput = 3 };

struct Outcome {
  int status = -1;  // the exit status; -1 when it could not be started or did not exit
  double seconds = 0;
  double cpuSeconds = 0;  // the child's user and system time
  long maxRssKb = 0;      // the child's peak memory
  bool ok() const { return status == 0; }
};

// Debian's interpreter, by its path: a bench never runs the first python3 on PATH.
inline constexpr const char* kPython = "/usr/bin/python3";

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
  out.cpuSeconds = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                   static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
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

// The folder for temporary files: TMPDIR when it names one, else "/tmp".
inline std::string TempRoot() {
  const char* t = std::getenv("TMPDIR");
  std::error_code ec;
  if (t && *t && std::filesystem::is_directory(t, ec)) return t;
  return "/tmp";
}

// A new private folder "TMPDIR/NAME_XXXXXX" at each call; empty when it cannot be made.
inline std::string MakeTempFolder(const char* name) {
  std::string pattern = TempRoot() + "/" + name + "_XXXXXX";
  const char* d = mkdtemp(pattern.data());
  return d ? std::string(d) : std::string();
}

// The run's one private folder, made on the first call (the name of later calls is not looked
// at); the temporary folder itself when it cannot be made.
inline const std::string& TempFolder(const char* name) {
  static const std::string dir = [name] {
    std::string d = MakeTempFolder(name);
    return d.empty() ? TempRoot() : d;
  }();
  return dir;
}

// Removes the private folder with what is in it.
inline void RemoveTempFolder(const std::string& dir) {
  if (!dir.empty() && dir != TempRoot()) std::filesystem::remove_all(dir);
}

// How the two sides of a comparison are timed.
enum class Footing {
  kProcesses,  // whole process against whole process, start-up included on both sides
  kCalls,      // library call against library call, in this process
  kNoStartUp,  // ours in this process against the peer's processes less their empty runs, in the same round
};

inline const char* FootingText(Footing f) {
  switch (f) {
    case Footing::kProcesses: return "whole process against whole process";
    case Footing::kCalls: return "library call against library call";
    default: return "ours in process against the peer's processes less their start-up (their empty runs, same round)";
  }
}

// The rounds of a comparison: each side answers its seconds (clearing ok when it fails); the
// side that goes first alternates from round to round, so that the drift of a loaded machine
// favours neither. Stops at the first failure; answers ok.
struct Rounds {
  std::vector<double> ours, peer;
  bool Run(int rounds, const std::function<double(bool&)>& oursSide, const std::function<double(bool&)>& peerSide) {
    bool ok = true;
    for (int i = 0; i < rounds && ok; ++i) {
      if (i % 2 == 0) {
        ours.push_back(oursSide(ok));
        if (ok) peer.push_back(peerSide(ok));
      } else {
        peer.push_back(peerSide(ok));
        if (ok) ours.push_back(oursSide(ok));
      }
    }
    return ok;
  }
  double Ours() const { return Median(ours); }
  double Peer() const { return Median(peer); }
  int Count() const { return static_cast<int>(std::min(ours.size(), peer.size())); }
};

// The lines every comparison ends with: both medians, the ratio ours / peer against its goal
// (0: none), and whether the two sides do the same work on the same footing; `unlike` says how
// they differ where they do not (nullptr: like for like).
inline void Report(const char* what, const char* peerName, double ours, double peer, int rounds, Footing footing,
                   double goal, const char* unlike = nullptr) {
  const double ratio = peer > 0 ? ours / peer : 0;
  std::printf("%s\n", what);
  std::printf("  ours %.4g s, %s %.4g s (medians of %d alternating rounds)\n", ours, peerName, peer, rounds);
  if (goal > 0)
    std::printf("  ratio ours/peer %.2f, goal <= %.2f: %s\n", ratio, goal, ratio <= goal ? "met" : "missed");
  else
    std::printf("  ratio ours/peer %.2f, goal: none set\n", ratio);
  if (unlike)
    std::printf("  like for like: no, %s (%s)\n", FootingText(footing), unlike);
  else
    std::printf("  like for like: yes, %s\n", FootingText(footing));
}

inline void Report(const char* what, const char* peerName, const Rounds& r, Footing footing, double goal,
                   const char* unlike = nullptr) {
  Report(what, peerName, r.Ours(), r.Peer(), r.Count(), footing, goal, unlike);
}

}  // namespace fpbench
