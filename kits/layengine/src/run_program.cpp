/*
 * Starts a child with posix_spawn, its output and error joined in one pipe, then drains that pipe
 * and reaps the child under a single deadline. A start failure, a timeout and an exit status are
 * reported in the result, not thrown. The remaining code makes a temporary folder that lives as
 * long as its object, and reads or writes whole files.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace QelGraphic {

namespace {

constexpr size_t kMaxOutput = 64 * 1024;

}  // namespace

ProgramResult runProgram(const std::vector<std::string>& argv, int timeoutSeconds) {
  ProgramResult result;
  if (argv.empty() || argv[0].empty()) return result;
  int fds[2];
  // Both ends are close-on-exec, so the child keeps just the copies dup2 makes on 1 and 2. End of
  // file can then arrive once those are closed.
  if (::pipe2(fds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  // A group of its own, so that a program that starts others (an office suite does) is
  // ended with all of them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's pid, which is why kill(-pid) below reaches
  // it.
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const bool path = argv[0].find('/') != std::string::npos;
  const int spawned = path ? ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ)
                           : ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return result;
  }
  result.started = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(-pid, SIGKILL);
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    // On a timeout poll gives 0, and the check at the top of the loop then marks it and kills.
    if (r <= 0) continue;
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past the cap the bytes are still read but dropped, so the child never blocks on a full pipe.
    // With 65,000 bytes kept and 4,096 read, 536 are added.
    if (result.output.size() < kMaxOutput)
      result.output.append(buf, std::min(static_cast<size_t>(n), kMaxOutput - result.output.size()));
  }
  ::close(fds[0]);
  // A program that closed its output may still run: it is waited for until the limit too.
  int status = 0;
  for (;;) {
    // After a kill the wait blocks; before one it polls about every 5 ms, so the deadline still
    // counts.
    const pid_t done = ::waitpid(pid, &status, result.timedOut ? 0 : WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return result;
    if (done == 0 && std::chrono::steady_clock::now() >= deadline) {
      result.timedOut = true;
      ::kill(-pid, SIGKILL);
    } else if (done == 0) {
      ::usleep(5000);
    }
  }
  // Whatever the program left running in its group goes with it.
  ::kill(-pid, SIGKILL);
  // A child ended by a signal keeps the status -1.
  if (!result.timedOut && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

WorkFolder::WorkFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/formpen-graphic-XXXXXX";
  // mkdtemp fills in the X's in place; on failure m_path stays empty and ok() is false.
  if (::mkdtemp(pattern.data())) m_path = pattern;
}

WorkFolder::~WorkFolder() {
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing from the destructor.
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

std::vector<uint8_t> readWholeFile(const std::string& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> out;
  char buf[65536];
  // A short last read fails the stream but its bytes count: 70,000 bytes come as 65,536 and 4,464.
  while (in && (in.read(buf, sizeof buf), in.gcount() > 0)) {
    out.insert(out.end(), buf, buf + in.gcount());
    if (out.size() > limit) return {};
  }
  return out;
}

bool writeWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // A failed open or write leaves the stream failed, so this one test covers them all.
  return static_cast<bool>(f.flush());
}

}  // namespace QelGraphic
