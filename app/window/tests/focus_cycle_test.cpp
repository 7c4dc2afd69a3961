// The focus cycle of commands 33060 and 33061: thumbnails, page view and
// property grid, from wherever inside them the focus is.
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "window/child_frame.h"
#include "window/main_frame.h"
#include "window_test_util.h"
#include "xtp/docking_panes.h"

using namespace wintest;

namespace {

const icu::UnicodeString kCycleExample = icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx");

// A pane view holding one control that takes its focus.
QLineEdit* GiveControl(QWidget* view, const char* name) {
  // The pane's own view may have its layout already.
  QLayout* layout = view->layout() ? view->layout() : new QVBoxLayout(view);
  auto* control = new QLineEdit(view);
  control->setObjectName(name);
  layout->addWidget(control);
  view->setFocusProxy(control);
  control->show();
  return control;
}

}  // namespace

TEST(MainFrameFocusCycle, ForwardAndBackwardAroundTheThreePlaces) {
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  QLineEdit* thumbnails = GiveControl(frame.GetPaneManager().GetView(kPaneThumbnails), "thumbnails");
  QLineEdit* grid = GiveControl(frame.GetPaneManager().GetView(kPaneProperties), "grid");
  ASSERT_EQ(frame.GetThumbnailControl(), thumbnails);
  ASSERT_EQ(frame.GetPropertyGrid(), grid);

  // Without a document: from the grid to the thumbnails, then no view to
  // go to clears the focus.
  grid->setFocus();
  frame.OnCommand(kFocusNext);
  EXPECT_EQ(QApplication::focusWidget(), thumbnails);
  frame.OnCommand(kFocusNext);
  EXPECT_EQ(QApplication::focusWidget(), nullptr);

  ASSERT_TRUE(frame.OpenDocumentFile(kCycleExample));
  QWidget* view = frame.GetActiveViewWidget();
  ASSERT_TRUE(view);
  thumbnails->setFocus();
  const struct {
    uint32_t command;
    QWidget* expected;
  } steps[] = {{kFocusNext, view},     {kFocusNext, grid},     {kFocusNext, thumbnails},
               {kFocusPrevious, grid}, {kFocusPrevious, view}, {kFocusPrevious, thumbnails}};
  for (const auto& s : steps) {
    frame.OnCommand(s.command);
    EXPECT_EQ(QApplication::focusWidget(), s.expected) << s.command;
  }

  // The focus deep inside the grid counts as the grid's.
  auto* editor = new QLineEdit(grid);
  editor->show();
  editor->setFocus();
  frame.OnCommand(kFocusNext);
  EXPECT_EQ(QApplication::focusWidget(), thumbnails);

  // Outside the three places the commands do nothing.
  QWidget* zoom = reinterpret_cast<QWidget*>(frame.GetZoomList());
  zoom->setFocus();
  frame.OnCommand(kFocusNext);
  EXPECT_EQ(QApplication::focusWidget(), zoom);
}

TEST(MainFrameFocusCycle, WithoutThumbnailsTheFocusStaysAndF6RunsTheCommand) {
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  ASSERT_TRUE(frame.OpenDocumentFile(kCycleExample));
  QLineEdit* grid = GiveControl(frame.GetPaneManager().GetView(kPaneProperties), "grid");
  ASSERT_EQ(frame.GetThumbnailControl(), nullptr);
  // A closed property pane opens to take the focus.
  frame.GetPaneManager().ClosePane(kPaneProperties);
  QWidget* view = frame.GetActiveViewWidget();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_F6);
  EXPECT_EQ(QApplication::focusWidget(), grid);
  EXPECT_FALSE(frame.GetPaneManager().IsClosed(kPaneProperties));
  QTest::keyClick(grid, Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), view);
  // Back from the view is the thumbnails, which are not there.
  frame.OnCommand(kFocusPrevious);
  EXPECT_EQ(QApplication::focusWidget(), view);
}
