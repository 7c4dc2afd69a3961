/*
 * Undoes what a run leaves behind, whether it ends normally or by a signal: changed terminal
 * settings, uncommitted output files and a private temporary folder. The main code records in one
 * mutex-guarded state what must be undone, and a detached thread waits for the ending signals and
 * does the undoing. HandleEndingSignals has to run before other threads start, since a new thread
 * inherits its creator's signal mask. MakeRunFolder points TMPDIR at the folder, and
 * RemoveRunFolder puts the former value back.
 */
#include "shell/batch_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "fpbase/atomic_file.h"

namespace pwprocess {

namespace {

struct ProcessState {
  std::mutex lock;
  bool terminalKept = false;
  int terminalFd = -1;
  termios terminal {};
  std::string runFolder;
  std::string previousTmpdir;
  bool hadTmpdir = false;
};

ProcessState& state() {
  static ProcessState* s = new ProcessState;  // used until _exit, never destroyed
  return *s;
}

void removeFolder(const std::string& folder) {
  if (folder.empty()) return;
  // A file made while the folder is emptied keeps it; a few rounds catch those.
  for (int round = 0; round < 5; ++round) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // symlink_status does not follow links, so even a dangling link left at the path counts as
    // still there and gets another round.
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) return;
  }
}

// Runs on the waiting thread, not in a signal handler, so it may take locks and allocate. _exit
// skips static destructors, which could collide with threads still running. The status is 128 plus
// the signal: SIGINT (2) gives 130.
[[noreturn]] void endRun(int signal) {
  ProcessState& s = state();
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (s.terminalKept) ::tcsetattr(s.terminalFd, TCSANOW, &s.terminal);
  }
  fpbase::RemoveUncommittedFiles();
  std::string folder;
  {
    std::lock_guard<std::mutex> g(s.lock);
    folder = s.runFolder;
  }
  removeFolder(folder);
  ::_exit(128 + signal);
}

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
  return set;
}

}  // namespace

void OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    // A file opened later would otherwise take the free number 0, 1 or 2 and receive the program's
    // messages.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

void HandleEndingSignals() {
  sigset_t set = endingSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // sigwait needs the signals blocked, so the mask is set before this thread is created and
  // inherits it.
  std::thread([set] {
    for (;;) {
      int signal = 0;
      if (::sigwait(&set, &signal) == 0) endRun(signal);
    }
  }).detach();
}

void KeepTerminalSettings(int fd) {
  ProcessState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.terminalKept = ::tcgetattr(fd, &s.terminal) == 0;
  s.terminalFd = fd;
}

void ForgetTerminalSettings() {
  ProcessState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.terminalKept = false;
}

bool MakeRunFolder(std::string& base, int& error) {
  const char* tmp = std::getenv("TMPDIR");
  base = tmp && *tmp ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // A base of "/" is dropped here to avoid a double slash; "/tmp//" was already cut to "/tmp".
  std::string pattern = (base == "/" ? std::string() : base) + "/formpen-run-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  ProcessState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (!::mkdtemp(buf.data())) {
    error = errno;
    return false;
  }
  // Unset and empty are kept apart, so that RemoveRunFolder restores exactly the one that was
  // found.
  s.hadTmpdir = tmp != nullptr;
  if (tmp) s.previousTmpdir = tmp;
  s.runFolder = buf.data();
  ::setenv("TMPDIR", s.runFolder.c_str(), 1);
  return true;
}

std::string RunFolder() {
  ProcessState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.runFolder;
}

void RemoveRunFolder() {
  ProcessState& s = state();
  std::string folder;
  {
    std::lock_guard<std::mutex> g(s.lock);
    folder = s.runFolder;
    // Clearing the name under the lock makes a second call return early, leaving TMPDIR alone.
    s.runFolder.clear();
    if (folder.empty()) return;
    if (s.hadTmpdir)
      ::setenv("TMPDIR", s.previousTmpdir.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  removeFolder(folder);
}

}  // namespace pwprocess
