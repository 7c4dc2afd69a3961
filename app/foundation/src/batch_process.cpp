#include "foundation/batch_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "fpbase/atomic_file.h"
#include "fpbase/cache_file.h"
#include "fpbase/module_folder.h"

namespace pwprocess {

namespace {

struct ProcessState {
  std::mutex lock;
  bool terminalKept = false;
  int terminalFd = -1;
  termios terminal {};
  std::string runFolder;
  int runFolderLock = -1;  // the folder itself, locked while the run lives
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
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) return;
  }
}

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

// When a process started, in clock ticks after boot (/proc/PID/stat's 22nd
// field); 0 when it cannot be read.
unsigned long long startTimeOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return 0;
  // The command's name, in parentheses, may hold spaces and parentheses itself.
  const std::string::size_type close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int n = 3; n <= 22 && fields >> field; ++n)
    if (n == 22) return std::strtoull(field.c_str(), nullptr, 10);
  return 0;
}

constexpr char kRunFolderPrefix[] = "formpen-run-";

// A run folder's name: the prefix, the process and its start time, then
// mkdtemp's six characters ("formpen-run-1234-5678-Ab3dEf").
bool parseRunFolderName(const std::string& name, pid_t& pid, unsigned long long& started) {
  const size_t prefix = sizeof kRunFolderPrefix - 1;
  if (name.compare(0, prefix, kRunFolderPrefix) != 0) return false;
  const char* p = name.c_str() + prefix;
  char* end = nullptr;
  const long long n = std::strtoll(p, &end, 10);
  if (end == p || *end != '-' || n <= 0 || n > INT32_MAX) return false;
  p = end + 1;
  const unsigned long long t = std::strtoull(p, &end, 10);
  if (end == p || *end != '-' || std::strlen(end + 1) != 6) return false;
  pid = static_cast<pid_t>(n);
  started = t;
  return true;
}

// Removes the run folders below base that are the user's own and whose run is
// over: its process gone (or another one under its number), and the folder's
// lock free. A run killed outright (SIGKILL, a crash, a power cut) leaves its
// folder with unpacked and deciphered copies of its project; the next start
// takes it away.
void removeFoldersOfEndedRuns(const std::string& base) {
  DIR* dir = ::opendir(base.c_str());
  if (!dir) return;
  std::vector<std::string> ended;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    pid_t pid = 0;
    unsigned long long started = 0;
    if (!parseRunFolderName(name, pid, started)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    const unsigned long long now = startTimeOf(pid);
    // Without /proc a process that is there still counts as the run.
    const bool alive = now != 0 ? now == started : (::kill(pid, 0) == 0 || errno == EPERM);
    if (!alive) ended.push_back(name);
  }
  for (const std::string& name : ended) {
    const int fd = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // Still the user's own folder, and no run holds it.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      removeFolder(base + "/" + name);
    ::close(fd);
  }
  ::closedir(dir);
}

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
  return set;
}

}  // namespace

int OpenClosedStandardStreams() {
  int closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed |= 1 << fd;
    int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return closed;
}

void HandleEndingSignals() {
  sigset_t set = endingSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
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

bool MakeRunFolder(RunFolderFailure& failure) {
  failure = RunFolderFailure();
  const char* tmp = std::getenv("TMPDIR");
  std::string given = tmp && *tmp ? tmp : "/tmp";
  while (given.size() > 1 && given.back() == '/') given.pop_back();
  failure.folder = given;
  // A TMPDIR that is missing or no folder stays the failure it is.
  struct stat there {};
  const bool found = ::stat(given.c_str(), &there) == 0;
  if (!found || !S_ISDIR(there.st_mode)) {
    failure.error = found ? ENOTDIR : errno;
    return false;
  }
  // Every library reaches the run's files by name: where someone else could move the
  // folder away and put one of theirs under its name (a TMPDIR others may write without
  // the sticky bit, theirs, or below such a folder), the run's folder goes in the user's
  // own instead. Either is made and named by the real path that was checked, never by
  // TMPDIR's own name, which a link on the way may turn elsewhere meanwhile.
  std::string refusal;
  std::string base = fpbase::HolderPath(given, refusal);
  const bool inCache = base.empty() || !refusal.empty();
  if (inCache) {
    base = fpbase::CacheRunFolder(true, &failure.cache, &failure.cacheError);
    if (base.empty()) {
      failure.error = EPERM;
      return false;
    }
  }
  const std::string folder = base == "/" ? std::string() : base;
  // The process and its start time in the name, and the folder locked from the
  // moment it is made: a later start tells a live run's folder from one left behind.
  const pid_t pid = ::getpid();
  const std::string pattern = folder + "/" + kRunFolderPrefix + std::to_string(pid) + "-" +
                              std::to_string(startTimeOf(pid)) + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  ProcessState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (!::mkdtemp(buf.data())) {
    const int error = errno;
    failure.error = inCache ? EPERM : error;
    if (inCache) failure.cacheError = error;
    return false;
  }
  s.runFolderLock = ::open(buf.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (s.runFolderLock >= 0) ::flock(s.runFolderLock, LOCK_EX | LOCK_NB);
  removeFoldersOfEndedRuns(base);
  s.hadTmpdir = tmp != nullptr;
  if (tmp) s.previousTmpdir = tmp;
  s.runFolder = buf.data();
  // Its files are thrown away with it: none is synced.
  fpbase::SetScratchFolder(s.runFolder);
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
  int lock = -1;
  {
    std::lock_guard<std::mutex> g(s.lock);
    folder = s.runFolder;
    s.runFolder.clear();
    if (folder.empty()) return;
    lock = s.runFolderLock;
    s.runFolderLock = -1;
    fpbase::SetScratchFolder(std::string());
    if (s.hadTmpdir)
      ::setenv("TMPDIR", s.previousTmpdir.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  removeFolder(folder);
  if (lock >= 0) ::close(lock);
}

}  // namespace pwprocess
