// A second start hands its file to the running window.
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "../../document/tests/doc_test_util.h"
#include "document/penwick_doc.h"
#include "foundation/resource_strings.h"
#include "shell/penwick_app.h"
#include "win32/instance.h"
#include "window/main_frame.h"
#include "window/window_shell.h"
#include "fptest/run_command.h"
#include "window_test_util.h"

using namespace wintest;

TEST(MainFrameInstance, ASecondStartsFileIsOpenedOnce) {
  CPenwickApp app;
  fpwin32::InstanceLock lock("FormpenWindowTest");
  ASSERT_EQ(lock.Acquire(), fpwin32::InstanceLock::kOwned);
  CMainFrame frame(&app);
  ASSERT_TRUE(frame.Create());
  ASSERT_TRUE(frame.ListenForInstances(lock.SocketPath()));
  frame.showMinimized();

  auto send = [&](uint32_t message) {
    bool answered = false;
    std::thread sender([&] { answered = fpwin32::SendInstanceMessage(lock.SocketPath(), message, 5000); });
    // The window handles the message while the sender waits for its answer.
    for (int i = 0; i < 500 && !answered; ++i) QTest::qWait(10);
    sender.join();
    QTest::qWait(0);
    return answered;
  };
  const icu::UnicodeString example = icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx");
  // A start without a file only brings the window forward.
  EXPECT_TRUE(send(fpwin32::kInstanceShowWindow));
  EXPECT_EQ(frame.GetDocumentCount(), 0u);
  EXPECT_FALSE(frame.isMinimized());
  ASSERT_TRUE(app.WriteProfileString(FormpenLoadString(39600), u"Temp", example));
  EXPECT_TRUE(send(fpwin32::kInstanceOpenTempFile));
  ASSERT_EQ(frame.GetDocumentCount(), 1u);
  EXPECT_EQ(frame.GetActiveDoc()->GetPathName(), example);
  // The same file again, while it is the active document: not opened twice.
  EXPECT_TRUE(send(fpwin32::kInstanceOpenTempFile));
  EXPECT_EQ(frame.GetDocumentCount(), 1u);
}

// The user's runtime folder so deep that the socket's path does not fit a
// socket address: the program's second start, given a file, hands it to the
// window, which opens it. With nobody listening any more the next start says
// that the file was not handed over (no display: on its error stream alone).
TEST(MainFrameInstance, ASecondStartHandsItsFileOverThroughALongFolder) {
  doctest::TempDir dir;
  std::string deep = dir.path.string();
  while (deep.size() < 120) deep += "/a_rather_long_folder_name";
  std::filesystem::create_directories(deep);
  ASSERT_EQ(::chmod(deep.c_str(), 0700), 0);
  const std::string registry = (dir.path / "registry.xml").string();
  const std::string config = (dir.path / "config").string();
  struct Variable {
    const char* name;
    std::string value;
    std::string old;
    bool had;
  };
  std::vector<Variable> variables{{"XDG_RUNTIME_DIR", deep, "", false},
                                  {"FORMPEN_REGISTRY", registry, "", false},
                                  {"XDG_CONFIG_HOME", config, "", false}};
  for (Variable& v : variables) {
    if (const char* old = std::getenv(v.name)) v.old = old, v.had = true;
    ::setenv(v.name, v.value.c_str(), 1);
  }
  {
    CPenwickApp app;
    fpwin32::InstanceLock lock("FormpenApplication");
    ASSERT_EQ(lock.Acquire(), fpwin32::InstanceLock::kOwned);
    ASSERT_GE(lock.SocketPath().size(), 108u);
    auto frame = std::make_unique<CMainFrame>(&app);
    ASSERT_TRUE(frame->Create());
    ASSERT_TRUE(frame->ListenForInstances(lock.SocketPath()));
    frame->show();
    const std::string example = FORMPEN_SOURCE_DIR "/examples/order_form.fpjx";
    const std::string start = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + std::string(FORMPEN_EXE) +
                              " " + fptest::ShellQuote(example) + " 2>&1";
    auto secondStart = [&] {
      auto run = std::async(std::launch::async, [&] { return fptest::RunCommand(start); });
      while (run.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) QTest::qWait(10);
      QTest::qWait(0);
      return run.get();
    };
    const fptest::CommandOutput handed = secondStart();
    EXPECT_EQ(handed.status, 0) << handed.text;
    EXPECT_EQ(handed.text, "");
    ASSERT_EQ(frame->GetDocumentCount(), 1u);
    EXPECT_EQ(frame->GetActiveDoc()->GetPathName(), icu::UnicodeString::fromUTF8(example));

    // The window gone, the lock still held.
    frame.reset();
    const fptest::CommandOutput lost = secondStart();
    EXPECT_EQ(lost.status, 0) << lost.text;
    EXPECT_NE(lost.text.find("起動中のアプリケーションにファイルを渡せませんでした。: " + example), std::string::npos)
        << lost.text;
  }
  for (const Variable& v : variables) v.had ? (void)::setenv(v.name, v.old.c_str(), 1) : (void)::unsetenv(v.name);
}

// A refusal that ends the start is shown in a message box over no window,
// with the exclamation mark of a box of one OK button.
TEST(WindowShell, AStartFailureIsShownInAMessageBox) {
  CPenwickApp app;
  CPWQtWindowShell shell("formpen");
  const icu::UnicodeString text = FormpenLoadString(21910) + u"/tmp/formpen-0 (" + FormpenLoadString(21933) + u")";
  ModalBoxWatch box;
  shell.ShowStartFailure(app, text);
  EXPECT_EQ(box.text.toStdString(), utf8(text));
  EXPECT_EQ(box.icon, QMessageBox::Warning);
}
