#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "uicommon/qxm_trace.h"
#include "win32/debug_output.h"

namespace trace_test {

using namespace QXMFCCommon;

namespace {

struct TempDir {
  std::string path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "uicommon-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every test starts with its own state folder and clock.
class Trace : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("XDG_STATE_HOME", dir.path.c_str(), 1);
    qxm_SetTraceClock([] { return TraceTime{9, 5, 7, 42}; });
  }
  void TearDown() override {
    qxm_SetTraceClock(nullptr);
    fpwin32::SetDebugOutputHandler(nullptr);
  }
  std::string log() const { return readFile(dir.path + "/Formpen/debug_log.txt"); }
  TempDir dir;
};

}  // namespace

TEST_F(Trace, LogLineFormatAndNewlineAddedOnlyWhenMissing) {
  EXPECT_EQ(qxm_GetDebugLogPath(), dir.path + "/Formpen/debug_log.txt");
  qxm_DebugTrace(4, "%s ---sss---", "Open");
  qxm_DebugTrace(4, "count %d\n", 12);
  qxm_DebugTrace(4, "%s", "");
  qxm_DebugTrace(4, "二行\n目");
  EXPECT_EQ(log(),
            "09:05:07.042 : Open ---sss---\n"
            "09:05:07.042 : count 12\n"
            "09:05:07.042 : \n"
            "09:05:07.042 : 二行\n目\n");
}

TEST_F(Trace, MasksWithoutTheFileBitWriteNoFile) {
  int calls = 0;
  fpwin32::SetDebugOutputHandler([&](std::u16string_view) { ++calls; });
  qxm_DebugTrace(0, "nothing %s", "at all");
  qxm_DebugTrace(1, "formatted, written nowhere");
  qxm_DebugTrace(8, "no target");
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/Formpen"));
}

TEST_F(Trace, MaskSixWritesTheSameTextToBothTargets) {
  std::u16string seen;
  fpwin32::SetDebugOutputHandler([&](std::u16string_view t) { seen += t; });
  qxm_DebugTrace(6, "ページ %d", 3);
  EXPECT_EQ(seen, u"ページ 3\n");
  EXPECT_EQ(log(), "09:05:07.042 : ページ 3\n");
}

TEST_F(Trace, LocaleIsNeverSwitched) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  qxm_DebugTrace(4, "%s %.1f", "日本語", 1.5);
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
  EXPECT_EQ(log(), "09:05:07.042 : 日本語 1.5\n");
}

TEST_F(Trace, LogThatCannotBeOpenedLosesTheLineOnly) {
  // The log's place is taken by a folder.
  std::filesystem::create_directories(dir.path + "/Formpen/debug_log.txt");
  std::u16string seen;
  fpwin32::SetDebugOutputHandler([&](std::u16string_view t) { seen += t; });
  qxm_DebugTrace(6, "still seen");
  EXPECT_EQ(seen, u"still seen\n");
}

TEST_F(Trace, LongLinesAreWrittenWhole) {
  std::string big(5000, 'x');
  qxm_DebugTrace(4, "%s", big.c_str());
  EXPECT_EQ(log(), "09:05:07.042 : " + big + "\n");
}

TEST_F(Trace, RealClockStampsThreeDigitMilliseconds) {
  qxm_SetTraceClock(nullptr);
  qxm_DebugTrace(4, "now");
  std::string line = log();
  ASSERT_EQ(line.size(), std::string("hh:mm:ss.mmm : now\n").size()) << line;
  for (int i : {0, 1, 3, 4, 6, 7, 9, 10, 11}) EXPECT_TRUE(isdigit(line[i])) << line;
  EXPECT_EQ(line.substr(12), " : now\n");
}

namespace {

// Runs body in a child whose stdout, stdin and stderr start on /dev/null and
// whose standard error is the write end of a pipe when captureStderr; answers
// the child's exit code and what it wrote to standard error.
template <class Body>
std::pair<int, std::string> inChild(Body body, bool captureStderr = false) {
  int err[2];
  EXPECT_EQ(::pipe(err), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(err[0]);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0), ::dup2(null, 1);
    ::dup2(captureStderr ? err[1] : null, 2);
    ::_exit(body());
  }
  ::close(err[1]);
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = ::read(err[0], buf, sizeof buf)) > 0) text.append(buf, n);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

}  // namespace

TEST_F(Trace, DebuggerOutputIsSilentUnlessSwitchedOn) {
  auto [code, text] = inChild(
      [] {
        ::unsetenv("FORMPEN_DEBUG_OUTPUT");
        qxm_DebugTrace(2, "hidden");
        ::setenv("FORMPEN_DEBUG_OUTPUT", "0", 1);
        qxm_DebugTrace(2, "hidden too");
        ::setenv("FORMPEN_DEBUG_OUTPUT", "1", 1);
        qxm_DebugTrace(2, "shown %s", "日本");
        return 0;
      },
      true);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(text, "shown 日本\n");
}

namespace {

enum class Fifo { kNone, kGood, kOpenToOthers, kPlainFile };

struct ConsoleCase {
  const char* name;
  Fifo cout, cin, cerr;
  int flag;
  int result;
  bool outputOnFifo;
};

// The launcher: makes the streams for the child's process number, then lets
// the child attach and write.
void runConsoleCase(const ConsoleCase& c) {
  SCOPED_TRACE(c.name);
  TempDir runtime;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(go[1]);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
    char b;
    if (::read(go[0], &b, 1) != 1) ::_exit(99);
    ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    int r = qxm_InitializeDualMode(c.flag);
    std::cout << "result " << r << std::endl;
    std::cerr << "to cerr" << std::endl;
    ::_exit(r);
  }
  ::close(go[0]);
  std::string base = runtime.path + "/" + std::to_string(pid);
  int readers[2] = {-1, -1};
  int cinEnd = -1;
  auto make = [&](Fifo kind, const char* suffix) {
    std::string path = base + suffix;
    if (kind == Fifo::kGood || kind == Fifo::kOpenToOthers) {
      EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
      if (kind == Fifo::kOpenToOthers) ::chmod(path.c_str(), 0666);
    } else if (kind == Fifo::kPlainFile) {
      std::ofstream(path) << "";
    }
  };
  make(c.cout, "cout");
  make(c.cin, "cin");
  make(c.cerr, "cerr");
  if (c.cout != Fifo::kNone) readers[0] = ::open((base + "cout").c_str(), O_RDONLY | O_NONBLOCK);
  if (c.cerr != Fifo::kNone) readers[1] = ::open((base + "cerr").c_str(), O_RDONLY | O_NONBLOCK);
  if (c.cin == Fifo::kGood) cinEnd = ::open((base + "cin").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ::close(go[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), c.result);
  auto drain = [](int fd) {
    std::string text;
    if (fd < 0) return text;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, n);
    ::close(fd);
    return text;
  };
  std::string out = drain(readers[0]);
  std::string errText = drain(readers[1]);
  if (cinEnd >= 0) ::close(cinEnd);
  ::close(err[0]), ::close(err[1]);
  if (c.outputOnFifo) {
    EXPECT_EQ(out, "result " + std::to_string(c.result) + "\n");
  } else {
    EXPECT_EQ(out, "");
  }
  EXPECT_EQ(errText, c.result == 1 && c.cerr == Fifo::kGood ? "to cerr\n" : "");
}

}  // namespace

TEST(DualMode, LauncherFifos) {
  const ConsoleCase cases[] = {
      {"all three", Fifo::kGood, Fifo::kGood, Fifo::kGood, 0, 1, true},
      {"only cout, flag 0", Fifo::kGood, Fifo::kNone, Fifo::kNone, 0, 0, true},
      {"only cout, flag 1: own streams", Fifo::kGood, Fifo::kNone, Fifo::kNone, 1, 1, true},
      {"none, flag 0", Fifo::kNone, Fifo::kNone, Fifo::kNone, 0, 0, false},
      {"none, flag 1", Fifo::kNone, Fifo::kNone, Fifo::kNone, 1, 1, false},
      {"cout open to others", Fifo::kOpenToOthers, Fifo::kGood, Fifo::kGood, 0, 0, false},
      {"cout a plain file", Fifo::kPlainFile, Fifo::kGood, Fifo::kGood, 0, 0, false},
      {"cin open to others", Fifo::kGood, Fifo::kOpenToOthers, Fifo::kGood, 0, 0, true},
  };
  for (const ConsoleCase& c : cases) runConsoleCase(c);
}

TEST(DualMode, CoutFifoWithoutReaderDoesNotHang) {
  TempDir runtime;
  auto [code, text] = inChild([&] {
    ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    std::string base = runtime.path + "/" + std::to_string(::getpid());
    for (const char* s : {"cout", "cin", "cerr"}) ::mkfifo((base + s).c_str(), 0600);
    return qxm_InitializeDualMode(0);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace trace_test
