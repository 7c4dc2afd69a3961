// The formpen program as a process: no display, texts on the streams as
// UTF-8, one exit status per outcome.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>

#include "foundation/resource_strings.h"
#include "shell_test_util.h"
#include "win32/instance.h"

namespace formpen_exe_test {

using namespace shelltest;

namespace {

struct Outcome {
  // -1 when the shell itself did not exit normally.
  int status;
  std::string out, err;
};

// Runs the program through the shell with its streams in files of the test home. Arguments are
// passed unquoted so that one string can hold several; a path with spaces needs its own quotes.
Outcome RunFormpen(const TestHome& home, const std::string& args, const std::string& display = "",
                   const std::string& program = FORMPEN_EXE) {
  const std::string out = home.root + "/stdout", err = home.root + "/stderr";
  // env removes the display variables first and then applies what display sets, so the caller's
  // session cannot leak in. timeout ends a hung program after 60 seconds with status 124.
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + display + " timeout 60 '" + program +
                        "' " + args + " >'" + out + "' 2>'" + err + "' </dev/null";
  int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
}

TEST(FormpenProgram, SwitchesHelpAndStatuses) {
  TestHome home;
  const std::string leader = utf8(FormpenLoadString(21900));
  Outcome help = RunFormpen(home, "-h -x");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, utf8(FormpenLoadString(23000)) + "\n");
  EXPECT_EQ(help.err, "");

  struct Case {
    const char* args;
    // The text's id less 21900, so 21904 ends with 4.
    int status;
    unsigned text;
  };
  const Case cases[] = {{"-d p.fpjx", 3, 21903},       {"-d p.fpjx -p @PDF", 3, 21903}, {"-z", 3, 21903},
                        {"-o out.pdf -d", 4, 21904},   {"-d a -d b -o c", 5, 21905},    {"a.fpjx b.fpjx", 5, 21905},
                        {"-w -f data.csv", 5, 21905}, {"-d p -QXCmdLunch -o c", 3, 21903}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = RunFormpen(home, c.args);
    EXPECT_EQ(r.status, c.status);
    // The whole error stream is compared, so a stray warning from a library fails the test too.
    EXPECT_EQ(r.err, leader + utf8(FormpenLoadString(c.text)) + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(FormpenProgram, ASecondBatchInstanceIsRefused) {
  TestHome home;
  fpwin32::InstanceLock running("FormpenApplication");
  ASSERT_EQ(running.Acquire(), fpwin32::InstanceLock::kOwned);
  // The project need not exist: the held lock ends the run with status 2 before a missing file
  // could be reported.
  Outcome r = RunFormpen(home, "-d p.fpjx -o out.pdf");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "エラー:アプリケーションは既に起動中です。二重起動はできません。\n");
  running.Release();
  EXPECT_EQ(RunFormpen(home, "-h").status, 0);
}

TEST(FormpenProgram, TheWindowModeWithoutADisplaySaysSo) {
  TestHome home;
  // The message is the error prefix, the text 21920 and then the display or platform that was
  // asked for, which is empty when none was named.
  const std::string leader = utf8(FormpenLoadString(21900)) + utf8(FormpenLoadString(21920));
  struct Case {
    std::string args, display, shown;
  };
  // No display named, and one named that is not there: a message and a
  // status of its own, no abort, nothing written.
  const Case cases[] = {{"", "", ""},
                        {"'" FORMPEN_SOURCE_DIR "/examples/order_form.fpjx'", "", ""},
                        {"-w", "DISPLAY=:64999", ":64999"},
                        {"", "QT_QPA_PLATFORM=nosuchplatform", "nosuchplatform"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + " " + c.display);
    Outcome r = RunFormpen(home, c.args, c.display);
    // Not the text's id less 21900, as it is for the switches: that would be 20.
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.err, leader + c.shown + "\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(std::filesystem::is_empty(home.root + "/config"));
}

// The program alone, without the window module of its lib/formpen: a batch job runs as ever and
// the window mode ends as without a window side, why on the error stream.
TEST(FormpenProgram, BatchNeedsNoWindowModule) {
  TestHome home;
  const std::string program = home.root + "/bin/formpen";
  std::filesystem::create_directories(home.root + "/bin");
  // The copy has no lib/formpen beside its bin. The program looks there relative to its own place,
  // as the folder in the expected message shows.
  std::filesystem::copy_file(FORMPEN_EXE, program);
  Outcome job = RunFormpen(home,
                           "-d '" FORMPEN_SOURCE_DIR "/examples/order_form.fpjx' -f '" FORMPEN_SOURCE_DIR
                           "/examples/order_form.csv' -o '" + home.root + "/out.pdf'",
                           "", program);
  EXPECT_EQ(job.status, 0) << job.err;
  EXPECT_EQ(ReadFile(home.root + "/out.pdf").rfind("%PDF-", 0), 0u);
  // The offscreen platform needs no display, so the failure comes from the missing module and ends
  // with 1, not 6.
  Outcome window = RunFormpen(home, "", "QT_QPA_PLATFORM=offscreen", program);
  EXPECT_EQ(window.status, 1);
  const std::string folder = home.root + "/lib/formpen/";
  EXPECT_EQ(window.err, utf8(FormpenLoadString(21900)) + "ウィンドウのモジュールを使用できません。: " + folder +
                            " (No such file or directory)\n");
  EXPECT_EQ(window.out, "");
}

}  // namespace

}  // namespace formpen_exe_test
