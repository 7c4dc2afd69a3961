// The trace log of the program and the edit box, and the console of a batch
// run started by a launcher.
#pragma once
#include <functional>
#include <string>

namespace QXMFCCommon {

// Targets of qxm_DebugTrace's mask. Other bits have no target of their own.
inline constexpr int kTraceDebugger = 2;  // OutputDebugStringW (silent unless switched on)
inline constexpr int kTraceLogFile = 4;   // "debug_log.txt"

// Writes one trace line. format is a printf format in UTF-8 ("%s" takes UTF-8
// text). A line feed is added when the text does not end with one. With bit 4
// the line "hh:mm:ss.mmm : text" (local time) is appended to
// $XDG_STATE_HOME/Formpen/debug_log.txt (~/.local/state when unset), UTF-8;
// a log that cannot be opened loses the line silently. A mask of 0 returns at
// once. The process locale is never touched, and each line reaches the file
// in one write, so lines of several threads do not mix.
void qxm_DebugTrace(int mask, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The path of the log file (the folder is made by the first line written).
std::string qxm_GetDebugLogPath();

// The time of day stamped on a log line.
struct TraceTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};
// Replaces the clock of the log lines (tests); null restores local time.
void qxm_SetTraceClock(std::function<TraceTime()> clock);

// Attaches standard output, input and error to the launcher's FIFOs
// $XDG_RUNTIME_DIR/<pid>cout, <pid>cin and <pid>cerr, in this order, stopping
// at the first that cannot be used. A FIFO is used only when it is a FIFO of
// this user with no access for others, and it is opened without blocking (a
// cout or cerr FIFO without a reader cannot be used). Returns 1 when all three
// were attached. Otherwise, with createConsole 0, returns 0 (streams attached
// before the failing one stay attached); with createConsole non-zero the
// process's own standard streams serve as the console: 1 when all three are
// open, else 0.
int qxm_InitializeDualMode(int createConsole);

}  // namespace QXMFCCommon
