// The progress window with Cancel, the wait window and its event, and the
// start-up picture.
#include <QLineEdit>
#include <QProgressBar>
#include <QStyle>
#include <QTest>

#include "window/main_frame.h"
#include "window/progress_windows.h"
#include "window_test_util.h"

using namespace wintest;

TEST(CCancelDialog, SitsInsideItsParentAndCancelSetsTheFlag) {
  QWidget parent;
  parent.setGeometry(200, 150, 800, 600);
  parent.show();
  auto* dlg = new CCancelDialog(&parent);
  dlg->Configure(u"PDFファイル出力処理中...", true, true);
  ASSERT_TRUE(dlg->Create());
  EXPECT_EQ(dlg->windowTitle(), "PDFファイル出力処理中...");
  const int caption = dlg->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, dlg);
  EXPECT_GT(caption, 0);
  EXPECT_EQ(dlg->pos(), parent.frameGeometry().topLeft() + QPoint(caption, 2 * caption));
  EXPECT_TRUE(dlg->GetProgress().IsWindowVisible());
  EXPECT_EQ(dlg->GetCounterText(), "9999/10000");
  // Without the step timer, only the owner moves the bar.
  dlg->GetProgress().SetRange32(1, 120);
  dlg->GetProgress().SetPos(1);
  QTest::qWait(200);
  EXPECT_EQ(dlg->GetProgress().GetPos(), 1);
  // The step timer advances it by one a tick.
  dlg->StartStepTimer();
  EXPECT_TRUE(dlg->IsStepTimerRunning());
  dlg->OnStepTimer();
  EXPECT_EQ(dlg->GetProgress().GetPos(), 2);
  // Escape cancels: hidden, timer stopped, the flag for the owner's next step.
  QTest::keyClick(dlg, Qt::Key_Escape);
  EXPECT_TRUE(dlg->IsCancelled());
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_FALSE(dlg->IsStepTimerRunning());
  dlg->DestroyWindow();
  QTest::qWait(0);

  // The analysis's form: no counter.
  CCancelDialog lines(&parent);
  lines.Configure(u"線分解析中...", true, false);
  lines.Create();
  EXPECT_TRUE(lines.findChild<QWidget*>("1243")->isHidden());
}

TEST(CWaitDlg, TicksStepsAndClosesOnItsEvent) {
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.show();
  // An estimate of 5000 ms: 10 steps of 500 ms.
  frame.ShowWaitDlg(5000 / 500, u"変換中です。");
  CWaitDlg* dlg = frame.GetWaitDlg();
  ASSERT_TRUE(dlg);
  EXPECT_EQ(dlg->TimerInterval(), 500);
  EXPECT_EQ(dlg->windowTitle(), "Quillmark６");
  EXPECT_EQ(dlg->GetMessageText(), "変換中です。");
  EXPECT_TRUE(dlg->IsCancelShown());
  int32_t lower = 0, upper = 0;
  dlg->GetProgress().GetRange(lower, upper);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 10);
  // Painted, each tick is one step; the bar stays full at its end.
  EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg));
  for (int i = 0; i < 100 && !dlg->IsPainted(); ++i) QTest::qWait(10);
  ASSERT_TRUE(dlg->IsPainted());
  const int start = dlg->GetProgress().GetPos();
  for (int i = 0; i < 3; ++i) dlg->OnTimer();
  EXPECT_EQ(dlg->GetProgress().GetPos(), start + 3);
  for (int i = 0; i < 20; ++i) dlg->OnTimer();
  EXPECT_EQ(dlg->GetProgress().GetPos(), 10);
  // Cancel sets the event the step polls.
  std::shared_ptr<CWaitEvent> event = frame.GetWaitEvent();
  QTest::keyClick(dlg, Qt::Key_Escape);
  EXPECT_TRUE(event->IsSet());
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  frame.HideWaitDlg();
  QTest::qWait(0);
  EXPECT_EQ(frame.GetWaitDlg(), nullptr);

  // A stop before the first tick still closes it, with OK, at that tick.
  frame.ShowWaitDlg(4, u"");
  dlg = frame.GetWaitDlg();
  EXPECT_EQ(dlg->GetMessageText(), "しばらくお待ちください。");
  frame.HideWaitDlg();
  EXPECT_TRUE(dlg->isVisible());
  dlg->OnTimer();
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_FALSE(dlg->isVisible());
  QTest::qWait(0);
  EXPECT_EQ(frame.GetWaitDlg(), nullptr);
}

TEST(CWaitDlg, NotCancellableIgnoresEscapeAndAnEventSetBeforeClosesFirst) {
  auto event = std::make_shared<CWaitEvent>();
  CWaitDlg dlg(event);
  dlg.m_bCancellable = false;
  dlg.Start();
  dlg.show();
  EXPECT_FALSE(dlg.IsCancelShown());
  EXPECT_EQ(dlg.TimerInterval(), 100);
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_FALSE(event->IsSet());

  auto set = std::make_shared<CWaitEvent>();
  set->Set();
  CWaitDlg early(set);
  early.Start();
  early.show();
  early.OnTimer();
  EXPECT_FALSE(early.isVisible());
  EXPECT_EQ(early.result(), QDialog::Accepted);
  // The real timer does the same on its own.
  CWaitDlg timed(set);
  timed.m_nPeriod = 10;
  timed.Start();
  timed.show();
  for (int i = 0; i < 100 && timed.isVisible(); ++i) QTest::qWait(10);
  EXPECT_FALSE(timed.isVisible());
}

TEST(CSplashWnd, AKeyClosesItAndNeverReachesTheFrame) {
  CMainFrame frame;
  frame.m_bShowSplash = true;
  ASSERT_TRUE(frame.Create());
  frame.show();
  ASSERT_TRUE(CSplashWnd::Current());
  EXPECT_EQ(CSplashWnd::Current()->TimerInterval(), 750);
  // Never a second one while one shows.
  EXPECT_EQ(CSplashWnd::ShowSplash(&frame, true), nullptr);
  // A field of the frame; without a document the page box is disabled.
  QLineEdit* edit = frame.GetPageEdit();
  edit->setEnabled(true);
  edit->setFocus();
  edit->clear();
  QTest::keyClick(edit, Qt::Key_7);
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  EXPECT_EQ(edit->text(), "");
  // Afterwards keys go where they belong.
  QTest::keyClick(edit, Qt::Key_7);
  EXPECT_EQ(edit->text(), "7");
  // Disabled: none; the timer ends one on its own.
  EXPECT_EQ(CSplashWnd::ShowSplash(&frame, false), nullptr);
  ASSERT_TRUE(CSplashWnd::ShowSplash(&frame, true));
  for (int i = 0; i < 200 && CSplashWnd::Current(); ++i) QTest::qWait(10);
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  // A mouse press closes it too.
  ASSERT_TRUE(CSplashWnd::ShowSplash(&frame, true));
  QTest::mouseClick(edit, Qt::LeftButton);
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
}
