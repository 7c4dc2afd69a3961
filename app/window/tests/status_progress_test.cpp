// The main frame's status bar: its five panes and the progress of long steps.
#include <QProgressBar>
#include <QTest>

#include "uicommon/qm_status_bar.h"
#include "window/main_frame.h"
#include "window_test_util.h"

using namespace wintest;

TEST(MainFrameStatus, FivePanesAndTheProgressOverTheSecond) {
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.show();
  QTest::qWait(0);
  QXMFCCommon::QMStatusBar* bar = frame.GetStatusBar();
  ASSERT_EQ(bar->GetCount(), 5);
  const uint32_t ids[] = {0, 49150, 49152, 49151, 49153};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bar->GetItemID(i), ids[i]);
  // 30, 34 and 45 spaces, then one ideographic space.
  EXPECT_LT(bar->GetPaneWidth(1), bar->GetPaneWidth(2));
  EXPECT_LT(bar->GetPaneWidth(2), bar->GetPaneWidth(3));
  EXPECT_LT(bar->GetPaneWidth(4), bar->GetPaneWidth(1));
  EXPECT_EQ(bar->GetProgressBarIndex(), 1);
  EXPECT_FALSE(bar->GetProgressCtrl()->IsWindowVisible());
}

TEST(MainFrameStatus, ProgressModes) {
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.show();
  std::vector<int> pauses;
  frame.m_pause = [&](int ms) { pauses.push_back(ms); };
  QXMFCCommon::QMStatusBar* bar = frame.GetStatusBar();
  CProgressCtrl* progress = bar->GetProgressCtrl();

  // Mode 1 and 2 without a range above 0 do nothing.
  bar->SetRange32(0, 0);
  frame.UpdateStautsProgressBar(3, 1, u"無視");
  frame.UpdateStautsProgressBar(3, 2, u"無視");
  EXPECT_EQ(bar->GetPaneText(0), u"");
  EXPECT_TRUE(pauses.empty());

  frame.UpdateStautsProgressBar(8, 0, u"出力中...");
  int32_t lower = 0, upper = 0;
  bar->GetRange(lower, upper);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 8);
  EXPECT_EQ(progress->GetPos(), 1);
  EXPECT_TRUE(progress->IsWindowVisible());
  EXPECT_EQ(bar->GetPaneText(0), u"出力中...");

  // Mode 1 moves within the range only; an empty text keeps the old one.
  frame.UpdateStautsProgressBar(5, 1, u"");
  EXPECT_EQ(progress->GetPos(), 5);
  frame.UpdateStautsProgressBar(9, 1, u"");
  EXPECT_EQ(progress->GetPos(), 5);
  EXPECT_EQ(bar->GetPaneText(0), u"出力中...");

  // Mode 2 runs from the value to the end, 50 ms a step, then hides.
  frame.UpdateStautsProgressBar(6, 2, u"");
  EXPECT_EQ(pauses, (std::vector<int>{50, 50, 50}));
  EXPECT_FALSE(progress->IsWindowVisible());
  EXPECT_EQ(progress->GetPos(), 1);
  EXPECT_EQ(bar->GetPaneText(0), u"");
}
