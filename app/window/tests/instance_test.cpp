// A second start hands its file to the running window.
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <thread>

#include "document/penwick_doc.h"
#include "foundation/resource_strings.h"
#include "shell/penwick_app.h"
#include "win32/instance.h"
#include "window/main_frame.h"
#include "window/window_shell.h"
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
