/*
 * Formats a trace message once and sends it to the debugger output, the log file or both, as the
 * mask bits say. The log is opened, appended to and closed for each message, so no descriptor is
 * kept between calls. Failures to write are dropped silently, so tracing never reports an error to
 * its caller. The time stamp comes from a replaceable clock shared by all threads behind a mutex.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>

#include <unicode/unistr.h>

#include "uicommon/qxm_trace.h"
#include "win32/debug_output.h"
#include "win32/shell_folders.h"

namespace QXMFCCommon {

namespace {

std::mutex& clockLock() {
  static std::mutex m;
  return m;
}

std::function<TraceTime()>& injectedClock() {
  static std::function<TraceTime()> c;
  return c;
}

TraceTime localTimeNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return TraceTime{tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ts.tv_nsec / 1000000)};
}

TraceTime traceTime() {
  // Copied under the lock and called outside it, so a clock that itself traces or sets the clock
  // does not deadlock.
  std::function<TraceTime()> c;
  {
    std::lock_guard<std::mutex> g(clockLock());
    c = injectedClock();
  }
  return c ? c() : localTimeNow();
}

std::string vformat(const char* format, va_list args) {
  char small[512];
  va_list copy;
  // Formatting uses up a va_list, so the first pass gets a copy and args stays fresh for the
  // second.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // n leaves out the terminator: 511 characters fit in the buffer, 512 take the second pass.
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(n);
  return out;
}

bool writeAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t w = ::write(fd, s.data() + done, s.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

void appendToLog(const std::string& line) {
  std::string path = qxm_GetDebugLogPath();
  if (path.empty()) return;
  std::error_code ec;
  // An error here is ignored because the open below then fails as well.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // O_APPEND puts each write at the current end even when other processes log too. O_NOFOLLOW
  // refuses a symbolic link as the last path component.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  writeAll(fd, line);
  ::close(fd);
}

}  // namespace

std::string qxm_GetDebugLogPath() {
  std::string state = fpwin32::GetXdgFolder("XDG_STATE_HOME", "/.local/state");
  if (state.empty()) return std::string();
  return state + "/Formpen/debug_log.txt";
}

void qxm_SetTraceClock(std::function<TraceTime()> clock) {
  std::lock_guard<std::mutex> g(clockLock());
  injectedClock() = std::move(clock);
}

void qxm_DebugTrace(int mask, const char* format, ...) {
  if (mask == 0 || !format) return;
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  if (text.empty() || text.back() != '\n') text += '\n';

  if (mask & kTraceDebugger) {
    icu::UnicodeString wide = icu::UnicodeString::fromUTF8(text);
    OutputDebugStringW(reinterpret_cast<const char16_t*>(wide.getTerminatedBuffer()));
  }
  if (mask & kTraceLogFile) {
    TraceTime t = traceTime();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d : ", t.hour, t.minute, t.second,
                  t.millisecond);
    // Stamp and text go out as one string, so another thread's line doesn't normally land between
    // them.
    appendToLog(stamp + text);
  }
}

}  // namespace QXMFCCommon
