// The six tool bars, their special fields, and what a document window's
// activation writes into them.
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <vector>

#include "document/penwick_doc.h"
#include "uicommon/qm_status_bar.h"
#include "view/penwick_view.h"
#include "window/child_frame.h"
#include "window/main_frame.h"
#include "window_test_util.h"
#include "xtp/command_bars.h"
#include "xtp/command_states.h"

using namespace wintest;

namespace {

// The bars that show their extension button: controls hidden behind it.
std::vector<uint32_t> CutShort(xtp::CommandBars& bars) {
  std::vector<uint32_t> cut;
  for (uint32_t id : {129u, 131u, 136u, 132u, 130u, 135u}) {
    QToolBar* bar = bars.GetToolBar(id);
    auto* extension = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
    if (bar->isVisible() && extension && extension->isVisible()) cut.push_back(id);
  }
  return cut;
}

QStringList Items(QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

}  // namespace

TEST(MainFrameToolbars, SixBarsInOrderTheFormatBarHidden) {
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.show();
  QTest::qWait(0);
  xtp::CommandBars& bars = frame.GetCommandBars();
  QStringList titles;
  for (QToolBar* bar : bars.GetToolBars()) titles << bar->windowTitle();
  EXPECT_EQ(titles, (QStringList{"標準", "フォント", "表示形式", "オブジェクト", "PDFビュー", "書式"}));
  EXPECT_TRUE(bars.GetToolBar(135)->isHidden());
  for (uint32_t id : {129u, 131u, 136u, 132u, 130u}) EXPECT_FALSE(bars.GetToolBar(id)->isHidden()) << id;
  // 132 sits right of 129; 136 and 130 right of 131, a row below, where the
  // frame is wide enough for them.
  frame.resize(1400, 800);
  QApplication::processEvents();
  auto at = [&](uint32_t id) { return bars.GetToolBar(id)->geometry(); };
  EXPECT_EQ(at(132).top(), at(129).top());
  EXPECT_GT(at(132).left(), at(129).left());
  EXPECT_EQ(at(136).top(), at(131).top());
  EXPECT_GT(at(130).left(), at(136).left());
  EXPECT_GT(at(131).top(), at(129).top());
  // Hidden controls.
  EXPECT_FALSE(xtp::CommandBars::FindControl(bars.GetToolBar(129), 33092)->isVisible());
  EXPECT_FALSE(xtp::CommandBars::FindControl(bars.GetToolBar(129), 33112)->isVisible());
  EXPECT_FALSE(xtp::CommandBars::FindControl(bars.GetToolBar(132), 21011)->isVisible());
  EXPECT_TRUE(xtp::CommandBars::FindControl(bars.GetToolBar(132), 21010)->isVisible());
  EXPECT_TRUE(xtp::GetCommandStates().HasButton(32913));

  // The bar toggles carry a check mark while their bar shows.
  QAction* toggle = bars.FindAction(32952);
  ASSERT_TRUE(toggle);
  bars.UpdateAll();
  EXPECT_FALSE(toggle->isChecked());
  toggle->trigger();
  EXPECT_FALSE(bars.GetToolBar(135)->isHidden());
  bars.UpdateAll();
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_TRUE(xtp::GetCommandStates().IsChecked(32952));
}

TEST(MainFrameToolbars, ZoomSizeAndFontLists) {
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  ASSERT_TRUE(frame.GetZoomList());
  EXPECT_EQ(Items(frame.GetZoomList()), (QStringList{"6400%", "3200%", "1600%", "800%", "400%", "200%", "150%",
                                                      "125%", "100%", "50%", "25%", "10%"}));
  EXPECT_TRUE(frame.GetZoomList()->isEditable());
  EXPECT_EQ(frame.GetZoomList()->width(), 80);
  EXPECT_EQ(frame.GetPageEdit()->width(), 100);
  const QStringList sizes = Items(frame.GetSizeList());
  ASSERT_EQ(sizes.size(), 18);
  QStringList fractions;
  for (const QString& s : sizes)
    if (s.contains('.')) fractions << s;
  EXPECT_EQ(fractions, QStringList{"10.5"});
  EXPECT_EQ(sizes.front(), "6");
  EXPECT_EQ(sizes.back(), "72");
  EXPECT_FALSE(frame.GetSizeList()->isEditable());
  // The faces come from the font service: its aliases and installed fonts.
  EXPECT_GT(frame.GetFontList()->count(), 0);
  EXPECT_FALSE(frame.GetFontList()->isEditable());
}

TEST(MainFrameToolbars, ActivationWritesPageZoomAndPageSize) {
  struct Case {
    double zoom;
    const char* text;
  };
  const Case cases[] = {{1.25, "125%"}, {0.333, "33.3%"}, {1.0, "100%"}, {64.0, "6400%"}, {0.1, "10%"}};
  for (const Case& c : cases) EXPECT_EQ(CMainFrame::ZoomText(c.zoom), c.text) << c.zoom;

  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.show();
  CPenwickDoc* doc =
      frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx"));
  ASSERT_TRUE(doc);
  QTest::qWait(0);
  EXPECT_EQ(frame.GetPageEdit()->text(), "1 / 1");
  // The view opens fitting the page's width; the box shows that zoom.
  CChildFrame* first = frame.GetFramesOf(doc).front();
  EXPECT_EQ(frame.GetZoomList()->currentText(), CMainFrame::ZoomText(first->GetView().zoom));
  first->GetPenwickView()->SetZoomPercent(100);
  EXPECT_EQ(frame.GetZoomList()->currentText(), "100%");
  EXPECT_EQ(utf8(frame.GetStatusBar()->GetPaneText(3)).rfind("Page Size: ", 0), 0u);
  // A second window at another zoom: each activation writes its own.
  CChildFrame* second = frame.CreateNewFrame(doc);
  second->GetPenwickView()->SetZoomPercent(125);
  frame.GetMdiClient()->setActiveSubWindow(first);
  EXPECT_EQ(frame.GetZoomList()->currentText(), "100%");
  frame.GetMdiClient()->setActiveSubWindow(second);
  EXPECT_EQ(frame.GetZoomList()->currentText(), "125%");
}

// The drawing tool chosen before ファイル > 閉じる shows no longer pressed
// once no document is left.
TEST(MainFrameToolbars, NoToolShowsPressedAfterTheLastClose) {
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.show();
  ASSERT_TRUE(frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx")));
  QAction* tool = wintest::FindToolBarCommand(frame.GetCommandBars().GetToolBar(132), 33093);
  ASSERT_TRUE(tool);
  tool->trigger();
  frame.UpdateToolBars();
  ASSERT_TRUE(tool->isChecked());
  frame.OnCommand(57602);
  QTest::qWait(0);
  ASSERT_EQ(frame.GetDocumentCount(), 0u);
  EXPECT_FALSE(tool->isChecked());
  for (QToolBar* bar : frame.findChildren<QToolBar*>())
    for (QAction* a : bar->actions()) EXPECT_FALSE(a->isChecked() && !a->isEnabled()) << a->text().toStdString();
}

// Closing the document whose tool was chosen leaves the other's tools shown.
TEST(MainFrameToolbars, TheRemainingDocumentsToolShowsAfterAClose) {
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.show();
  CPenwickDoc* first = frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx"));
  CPenwickDoc* second = frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form_paper.pdf"));
  ASSERT_TRUE(first && second);
  QAction* tool = wintest::FindToolBarCommand(frame.GetCommandBars().GetToolBar(132), 33093);
  ASSERT_TRUE(tool);
  tool->trigger();
  frame.UpdateToolBars();
  ASSERT_TRUE(tool->isChecked());
  frame.OnCommand(57602);
  QTest::qWait(0);
  ASSERT_EQ(frame.GetDocumentCount(), 1u);
  ASSERT_EQ(frame.GetActiveDoc(), first);
  EXPECT_FALSE(tool->isChecked());
}

// Fit width in any tab (the third, after others were opened and zoomed)
// shows the zoom the page is drawn at.
TEST(MainFrameToolbars, TheZoomBoxFollowsFitWidthInEveryTab) {
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.resize(1100, 800);
  frame.show();
  QTest::qWait(0);
  const char* files[] = {"/examples/order_form.fpjx", "/examples/order_form_paper.pdf",
                         "/kits/pagectl/tests/data/boxes.pdf"};
  for (const char* f : files) {
    ASSERT_TRUE(frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(std::string(FORMPEN_SOURCE_DIR) + f)));
    QTest::qWait(0);
    frame.OnCommand(32776);  // the whole page
    QTest::qWait(0);
  }
  ASSERT_EQ(frame.GetChildFrames().size(), 3u);
  for (int round = 0; round < 2; ++round)
    for (CChildFrame* c : frame.GetChildFrames()) {
      frame.GetMdiClient()->setActiveSubWindow(c);
      QTest::qWait(0);
      frame.OnCommand(32777);
      QTest::qWait(0);
      EXPECT_EQ(frame.GetZoomList()->currentText(), CMainFrame::ZoomText(c->GetView().zoom))
          << wintest::utf8(c->GetDocument()->GetTitle());
    }
  // A tab in the background that fits its page anew (laid out at another
  // size, say) leaves the box and the page number to the active one.
  CChildFrame* active = frame.GetChildFrames()[2];
  frame.GetMdiClient()->setActiveSubWindow(active);
  QTest::qWait(0);
  const QString shown = frame.GetZoomList()->currentText(), page = frame.GetPageEdit()->text();
  CPenwickView* background = frame.GetChildFrames()[0]->GetPenwickView();
  const double before = background->GetZoomRatio();
  background->SetViewMode(background->GetViewMode() == 1 ? 2 : 1, true);
  ASSERT_NE(background->GetZoomRatio(), before);
  background->GotoPage(1);
  EXPECT_EQ(frame.GetZoomList()->currentText(), shown);
  EXPECT_EQ(frame.GetZoomList()->currentText(), CMainFrame::ZoomText(active->GetView().zoom));
  EXPECT_EQ(frame.GetPageEdit()->text(), page);
}

// A frame narrower than a row of bars wraps them: every bar shows all its
// controls, the zoom box among them; widened again, the rows come back.
TEST(MainFrameToolbars, BarsWrapInANarrowFrameHidingNoControl) {
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  xtp::CommandBars& bars = frame.GetCommandBars();
  bars.GetToolBar(135)->show();
  for (const int width : {1400, 1024, 800, 560, 1400}) {
    SCOPED_TRACE(width);
    frame.resize(width, 700);
    QApplication::processEvents();
    EXPECT_EQ(CutShort(bars), std::vector<uint32_t>{});
    QComboBox* zoom = frame.GetZoomList();
    EXPECT_TRUE(zoom->isVisible());
    EXPECT_TRUE(frame.rect().contains(QRect(zoom->mapTo(&frame, QPoint(0, 0)), zoom->size())));
  }
  auto at = [&](uint32_t id) { return bars.GetToolBar(id)->geometry(); };
  EXPECT_EQ(at(130).top(), at(131).top());
  EXPECT_EQ(at(132).top(), at(129).top());
  // A bar the person hides leaves room for the next.
  frame.resize(900, 700);
  QApplication::processEvents();
  const int below = at(130).top();
  EXPECT_GT(below, at(131).top());
  bars.GetToolBar(131)->hide();
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_LT(at(130).top(), below);
  EXPECT_EQ(CutShort(bars), std::vector<uint32_t>{});
}
