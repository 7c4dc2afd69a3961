// A project of 200,000 text boxes opened in the window: its reading shows
// the progress window (the one data files convert under) while the event
// loop runs and the frame repaints, the frame takes no commands meanwhile,
// Cancel there opens nothing and says nothing, closing the frame stops the
// reading and then closes it, and a file asked for meanwhile opens after it.
#include <QMdiArea>
#include <QMenuBar>
#include <QTimer>

#include <filesystem>

#include "document/penwick_doc.h"
#include "fptest/run_command.h"
#include "window/main_frame.h"
#include "window/progress_windows.h"
#include "window_test_util.h"

using namespace wintest;

TEST(LargeProjectOpen, ReadingShowsTheProgressWindowAndCancelOpensNothing) {
  const std::string folder = Environment().root + "/large_open";
  std::filesystem::create_directories(folder);
  const std::string project = folder + "/boxes.fpjx";
  const fptest::CommandOutput made = fptest::RunCommand(
      "python3 '" FORMPEN_SOURCE_DIR "/bench/text_boxes/make_project.py' '" + project + "' 200000 2>&1");
  ASSERT_EQ(made.status, 0) << made.text;
  const icu::UnicodeString other = icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx");
  enum Way { kRead, kCancel, kClose, kSecondFile };
  for (Way way : {kRead, kCancel, kClose, kSecondFile}) {
    SCOPED_TRACE(way);
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.show();
    std::vector<QString> messages;
    frame.m_messageBox = [&messages](const QString& text, bool) {
      messages.push_back(text);
      return true;
    };
    // Runs at each turn of the event loop, which only the progress window
    // gives while the project is read.
    int turns = 0, lastPercent = -1, paints = 0;
    bool menusOff = false;
    bool askedOpenedAtOnce = false;
    // Paints of the frame's document area while the progress window is up.
    struct PaintCounter : QObject {
      CMainFrame* frame;
      int* paints;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
          for (CCancelDialog* d : frame->findChildren<CCancelDialog*>())
            if (d->isVisible()) ++*paints;
        return false;
      }
    } counter;
    counter.frame = &frame;
    counter.paints = &paints;
    frame.GetMdiClient()->viewport()->installEventFilter(&counter);
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      for (CCancelDialog* d : frame.findChildren<CCancelDialog*>()) {
        if (!d->isVisible()) continue;
        ++turns;
        lastPercent = d->GetProgress().GetPos();
        menusOff = !frame.menuBar()->isEnabled();
        frame.GetMdiClient()->viewport()->update();
        if (way == kCancel) d->reject();
        if (way == kClose && turns == 1) frame.close();
        if (way == kSecondFile && turns == 1) askedOpenedAtOnce = frame.OpenDocumentFile(other) != nullptr;
      }
    });
    probe.start();
    CPenwickDoc* doc = frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(project));
    probe.stop();
    frame.GetMdiClient()->viewport()->removeEventFilter(&counter);
    EXPECT_GT(turns, 0);
    EXPECT_TRUE(menusOff);
    EXPECT_TRUE(frame.menuBar()->isEnabled());
    QApplication::processEvents();
    for (CCancelDialog* d : frame.findChildren<CCancelDialog*>()) EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(messages.empty());
    switch (way) {
      case kRead:
      case kSecondFile:
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetPage(1).size(), 200000u);
        EXPECT_GT(lastPercent, 50);
        EXPECT_GT(paints, 0);
        EXPECT_TRUE(frame.isVisible());
        if (way == kSecondFile) {
          // Asked for during the reading: not opened inside it, but after it.
          EXPECT_FALSE(askedOpenedAtOnce);
          EXPECT_EQ(frame.GetDocumentCount(), 2u);
          ASSERT_NE(frame.GetActiveDoc(), nullptr);
          EXPECT_EQ(frame.GetActiveDoc()->GetPathName(), other);
        } else {
          EXPECT_EQ(frame.GetDocumentCount(), 1u);
        }
        break;
      case kCancel:
      case kClose:
        EXPECT_EQ(doc, nullptr);
        EXPECT_EQ(frame.GetDocumentCount(), 0u);
        // Closed: the reading stopped, then the frame closed.
        EXPECT_EQ(frame.isVisible(), way == kCancel);
        break;
    }
  }
}
