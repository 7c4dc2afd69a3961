// A project of 200,000 text boxes opened in the window: its reading shows
// the progress window (the one data files convert under) while the event
// loop runs and the frame repaints, the frame takes no commands meanwhile,
// and Cancel there opens nothing and says nothing.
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
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "read");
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
        if (cancel) d->reject();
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
    if (cancel) {
      EXPECT_EQ(doc, nullptr);
      EXPECT_EQ(frame.GetActiveDoc(), nullptr);
    } else {
      ASSERT_NE(doc, nullptr);
      EXPECT_EQ(doc->GetPage(1).size(), 200000u);
      EXPECT_GT(lastPercent, 50);
      EXPECT_GT(paints, 0);
    }
  }
}
