// The status bar with its progress pane, the progress control and the
// keeper, under Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMainWindow>
#include <QProgressBar>
#include <QTest>

#include "fptest/qt_offscreen.h"
#include "uicommon/qm_status_bar.h"
#include "uicommon/qxm_resource.h"

using QXMFCCommon::QMProgressCtrl;
using QXMFCCommon::QMProgressKeeper;
using QXMFCCommon::QMStatusBar;

namespace {

FPTEST_QT_OFFSCREEN_APPLICATION("uicommon_window_tests");

// The sizing texts of the panes: 30, 34 and 45 spaces and one ideographic space.
const QXMFCCommon::ResourceStringEntry kTexts[] = {
    {49150, "                              "},
    {49152, "                                  "},
    {49151, "                                             "},
    {49153, "　"},
};
const uint32_t kIndicators[] = {0, 49150, 49152, 49151, 49153};

struct Bar {
  Bar() : strings(kTexts) {
    previous = QXMFCCommon::qxm_SetResourceModule(&strings);
    frame.resize(900, 300);
    bar = new QMStatusBar(&frame);
    frame.setStatusBar(bar);
    bar->SetIndicators(kIndicators, 5);
    bar->OnCreate();
    bar->SetProgressBarIndex(1);
    frame.show();
    QTest::qWait(0);
  }
  ~Bar() { QXMFCCommon::qxm_SetResourceModule(previous); }
  QXMFCCommon::ResourceStringTable strings;
  const QXMFCCommon::ResourceModule* previous;
  QMainWindow frame;
  QMStatusBar* bar;
};

}  // namespace

TEST(QMStatusBar, FivePanesSizedByTheirTexts) {
  Bar b;
  ASSERT_EQ(b.bar->GetCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(b.bar->GetItemID(i), kIndicators[i]);
  EXPECT_EQ(b.bar->CommandToIndex(49151), 3);
  EXPECT_EQ(b.bar->CommandToIndex(12345), -1);
  // Each fixed pane is as wide as its text in the bar's font (plus the
  // same frame), the message pane takes the rest.
  const QFontMetrics fm(b.bar->font());
  const int frame = b.bar->GetPaneWidth(1) - fm.horizontalAdvance(QString(30, ' '));
  EXPECT_GT(frame, 0);
  EXPECT_EQ(b.bar->GetPaneWidth(2), fm.horizontalAdvance(QString(34, ' ')) + frame);
  EXPECT_EQ(b.bar->GetPaneWidth(3), fm.horizontalAdvance(QString(45, ' ')) + frame);
  EXPECT_EQ(b.bar->GetPaneWidth(4), fm.horizontalAdvance(QString::fromUtf8("　")) + frame);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(b.bar->GetItemRect(i).width(), b.bar->GetPaneWidth(i));
  EXPECT_GT(b.bar->GetItemRect(0).width(), b.bar->GetItemRect(3).width());
  // Left to right in their order.
  for (int i = 1; i < 5; ++i) EXPECT_LT(b.bar->GetItemRect(i - 1).right(), b.bar->GetItemRect(i).left());
  EXPECT_TRUE(b.bar->SetPaneText(3, u"210 x 297 mm"));
  EXPECT_EQ(b.bar->GetPaneText(3), u"210 x 297 mm");
  EXPECT_FALSE(b.bar->SetPaneText(5, u"x"));
}

TEST(QMStatusBar, TheProgressBarFollowsItsPane) {
  Bar b;
  QProgressBar* progress = b.bar->GetProgressCtrl()->GetSafeHwnd();
  ASSERT_TRUE(progress);
  EXPECT_FALSE(progress->isVisible());
  // After each resize: over the pane, one pixel lower.
  for (int width : {900, 700}) {
    b.frame.resize(width, 300);
    QTest::qWait(0);
    const QRect pane = b.bar->GetItemRect(1);
    EXPECT_EQ(progress->geometry(), QRect(pane.x(), pane.y(), pane.width(), pane.height() - 1));
  }
  // -1 changes nothing, not even the index.
  b.bar->SetProgressBarIndex(-1);
  EXPECT_EQ(b.bar->GetProgressBarIndex(), 1);
  b.bar->SetProgressBarIndex(2);
  EXPECT_EQ(progress->geometry(), b.bar->GetItemRect(2));
  EXPECT_EQ(b.bar->GetPos(), 0);

  b.bar->SetRange32(1, 10);
  b.bar->SetPos(5);
  b.bar->ShowProgressBar(1);
  EXPECT_TRUE(progress->isVisible());
  EXPECT_EQ(b.bar->GetPos(), 1);
  b.bar->SetPos(5);
  b.bar->ShowProgressBar(0);
  EXPECT_FALSE(progress->isVisible());
  EXPECT_EQ(b.bar->GetPos(), 1);
}

TEST(CProgressCtrl, PositionsRangeAndSteps) {
  CProgressCtrl c;
  int32_t lower = -1, upper = -1;
  c.GetRange(lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 100);
  // The 16-bit range keeps the signs.
  c.SetRange(-5, 20);
  c.GetRange(lower, upper);
  EXPECT_EQ(lower, -5);
  EXPECT_EQ(upper, 20);
  EXPECT_EQ(c.SetPos(3), 0);
  EXPECT_EQ(c.OffsetPos(4), 3);
  EXPECT_EQ(c.GetPos(), 7);
  // Outside the range the position stops at its bounds.
  c.SetPos(99);
  EXPECT_EQ(c.GetPos(), 20);
  c.OffsetPos(-1000);
  EXPECT_EQ(c.GetPos(), -5);
  // StepIt starts over from the lower bound past the upper.
  EXPECT_EQ(c.SetStep(10), 10);
  c.SetPos(15);
  EXPECT_EQ(c.StepIt(), 15);
  EXPECT_EQ(c.GetPos(), 0);
  c.SetPos(20);
  c.StepIt();
  EXPECT_EQ(c.GetPos(), 5);
  // The window shows what the control holds, made before or after.
  ASSERT_TRUE(c.Create(nullptr));
  EXPECT_EQ(c.GetSafeHwnd()->value(), 5);
  EXPECT_EQ(c.GetSafeHwnd()->minimum(), -5);
  EXPECT_FALSE(c.IsWindowVisible());
}

TEST(QMProgressKeeper, ShowsForItsScopeAndNullDoesNothing) {
  QWidget parent;
  parent.show();
  CProgressCtrl c;
  c.Create(&parent);
  c.SetRange32(0, 10);
  c.SetPos(7);
  {
    QMProgressKeeper keeper(&c);
    EXPECT_TRUE(c.IsWindowVisible());
    EXPECT_EQ(c.GetPos(), 1);
    QMProgressCtrl reporter(&c);
    EXPECT_EQ(reporter.OffsetPos(2), 1);
    EXPECT_EQ(c.GetPos(), 3);
    EXPECT_EQ(reporter.CheckCancelButton(), 0);
  }
  EXPECT_FALSE(c.IsWindowVisible());
  EXPECT_EQ(c.GetPos(), 3);
  { QMProgressKeeper none(nullptr); }
  QMProgressCtrl none(nullptr);
  EXPECT_EQ(none.OffsetPos(1), 0);
}
