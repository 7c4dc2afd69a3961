// The print preview in the main window's place: it lies over the whole
// window while shown, nothing below it takes a command, and however it ends
// the panes, the tab, the zoom and the page are back as they were.
#include <QApplication>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "document/penwick_doc.h"
#include "view/penwick_view.h"
#include "view/preview_view.h"
#include "window/child_frame.h"
#include "window/main_frame.h"
#include "window_test_util.h"

namespace {

const icu::UnicodeString kSample = icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx");
const icu::UnicodeString kTwoPages =
    icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/app/window/tests/data/two_pages.pdf");

constexpr uint32_t kPrintPreview = 57609, kPreviousPage = 32772, kSelectAll = 57642;

// What the preview must leave as it found it.
struct WindowLook {
  bool thumbnails = false, properties = false, objectList = false;
  CChildFrame* tab = nullptr;
  bool tabsShown = false;
  double zoom = 0;
  int32_t page = 0;
  bool viewEnabled = false;
  bool operator==(const WindowLook&) const = default;
};

std::ostream& operator<<(std::ostream& out, const WindowLook& l) {
  return out << "panes " << l.thumbnails << l.properties << l.objectList << " tab " << l.tab << " shown "
             << l.tabsShown << " zoom " << l.zoom << " page " << l.page << " enabled " << l.viewEnabled;
}

CPenwickView* ActiveView(CMainFrame& frame) {
  CChildFrame* c = frame.GetActiveChild();
  return c ? c->GetPenwickView() : nullptr;
}

WindowLook LookOf(CMainFrame& frame) {
  WindowLook l;
  l.thumbnails = !frame.IsPaneClosed(kPaneThumbnails);
  l.properties = !frame.IsPaneClosed(kPaneProperties);
  l.objectList = !frame.IsPaneClosed(kPaneObjectList);
  l.tab = frame.GetActiveChild();
  QTabBar* tabs = frame.GetMdiClient()->findChild<QTabBar*>();
  l.tabsShown = tabs && tabs->isVisible();
  if (CPenwickView* v = ActiveView(frame)) {
    l.zoom = v->GetZoomRatio();
    l.page = v->GetCurrentPageNumber();
    l.viewEnabled = v->isEnabledTo(&frame) && frame.isEnabled();
  }
  return l;
}

void Settle() {
  for (int i = 0; i < 4; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The sample and, in the tab shown, a two-page paper on its second page, the
// three side panes open.
struct PreviewWindow {
  PreviewWindow() {
    EXPECT_TRUE(frame.Create());
    frame.resize(1600, 980);
    frame.show();
    EXPECT_TRUE(frame.OpenDocumentFile(kSample));
    doc = frame.OpenDocumentFile(kTwoPages);
    EXPECT_TRUE(doc);
    if (frame.IsPaneClosed(kPaneObjectList)) frame.OnCommand(33539);
    if (frame.IsPaneClosed(kPaneThumbnails)) frame.OnCommand(32843);
    Settle();
    if (CPenwickView* v = ActiveView(frame)) v->GotoPageNumber(2);
    Settle();
  }
  CMainFrame frame;
  CPenwickDoc* doc = nullptr;
};

// While shown: the preview is the topmost thing at every point of the
// window, follows its size, and the window below runs no command.
void ExpectCovered(CMainFrame& frame, PWPreviewView* preview) {
  ASSERT_TRUE(preview);
  EXPECT_TRUE(preview->isVisible());
  EXPECT_EQ(preview->parentWidget(), &frame);
  EXPECT_EQ(preview->geometry(), frame.rect());
  auto coversEverywhere = [&] {
    int uncovered = 0;
    for (int i = 0; i <= 8; ++i)
      for (int j = 0; j <= 8; ++j) {
        const QPoint at((frame.width() - 1) * i / 8, (frame.height() - 1) * j / 8);
        QWidget* top = frame.childAt(at);
        if (top != preview && !preview->isAncestorOf(top)) ++uncovered;
      }
    return uncovered;
  };
  EXPECT_EQ(coversEverywhere(), 0);
  const QSize before = frame.size();
  frame.resize(before.width() - 200, before.height() - 100);
  Settle();
  EXPECT_EQ(preview->geometry(), frame.rect());
  EXPECT_EQ(coversEverywhere(), 0);
  frame.resize(before);
  Settle();
  EXPECT_EQ(preview->geometry(), frame.rect());
  // Below it: no menu, no keys, no commands.
  EXPECT_FALSE(frame.menuBar()->isEnabled());
  EXPECT_FALSE(ActiveView(frame)->isEnabledTo(&frame));
  CPenwickView* view = ActiveView(frame);
  const int32_t page = view->GetCurrentPageNumber();
  frame.OnCommand(kPreviousPage);
  frame.OnCommand(kSelectAll);
  EXPECT_EQ(view->GetCurrentPageNumber(), page);
}

// Where a key typed now goes: the focus, which the preview holds.
QWidget* KeyTarget(PWPreviewView* preview) {
  QWidget* focus = QApplication::focusWidget();
  EXPECT_TRUE(focus && (focus == preview || preview->isAncestorOf(focus)));
  return focus ? focus : preview;
}

// Answers the next message box with No and keeps its text.
void AnswerNextMessageBoxNo(QString& text) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, &text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    text = box->text();
    timer->stop();
    timer->deleteLater();
    box->button(QMessageBox::No)->click();
  });
  timer->start();
}

}  // namespace

TEST(PrintPreviewCover, CoversTheWindowAndEachEndGivesItBack) {
  struct Way {
    const char* name;
    std::function<void(CMainFrame&, PWPreviewView*)> end;
    // Closing the window ends the preview only: the program goes on.
  };
  const Way kWays[] = {
      {"閉じる", [](CMainFrame&, PWPreviewView* p) { QTest::mouseClick(p->closeButton(), Qt::LeftButton); }},
      {"Escape", [](CMainFrame&, PWPreviewView* p) { QTest::keyClick(KeyTarget(p), Qt::Key_Escape); }},
      {"Escape on a button of its bar",
       [](CMainFrame&, PWPreviewView* p) {
         p->pagesButton()->setFocus();
         QTest::keyClick(KeyTarget(p), Qt::Key_Escape);
       }},
      {"the window's close (Alt+F4, its title bar)", [](CMainFrame& f, PWPreviewView*) { f.close(); }},
      {"the frame's own end", [](CMainFrame& f, PWPreviewView*) { EXPECT_TRUE(f.EndPrintPreview()); }},
  };
  PreviewWindow w;
  ASSERT_TRUE(w.doc);
  const WindowLook before = LookOf(w.frame);
  ASSERT_TRUE(before.thumbnails && before.properties && before.objectList);
  ASSERT_EQ(before.page, 2);
  ASSERT_TRUE(before.tabsShown);
  ASSERT_EQ(w.frame.GetChildFrames().size(), 2u);
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    w.frame.OnCommand(kPrintPreview);
    Settle();
    QPointer<PWPreviewView> preview = w.frame.GetPrintPreview();
    ExpectCovered(w.frame, preview);
    if (!preview) continue;
    // The panes the preview closes behind it.
    EXPECT_TRUE(w.frame.IsPaneClosed(kPaneThumbnails));
    wintest::Screenshot(w.frame, "print_preview_covering");
    way.end(w.frame, preview);
    Settle();
    EXPECT_TRUE(preview.isNull() || !preview->isVisible());
    EXPECT_EQ(w.frame.GetPrintPreview(), nullptr);
    EXPECT_TRUE(w.frame.isVisible());
    EXPECT_EQ(w.frame.GetDocumentCount(), 2u);
    EXPECT_EQ(LookOf(w.frame), before);
    EXPECT_TRUE(w.frame.menuBar()->isEnabled());
    EXPECT_FALSE(w.doc->m_bOutputting);
  }
}

// Closing the window while the preview shows ends the preview and asks
// nothing; the next close asks about the modified document as always.
TEST(PrintPreviewCover, ClosingTheWindowEndsThePreviewThenClosesAsUsual) {
  PreviewWindow w;
  ASSERT_TRUE(w.doc);
  w.doc->SetModifiedFlag(true);
  const WindowLook before = LookOf(w.frame);
  w.frame.OnCommand(kPrintPreview);
  Settle();
  ASSERT_TRUE(w.frame.GetPrintPreview());
  QString asked;
  w.frame.close();
  Settle();
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(w.frame.GetPrintPreview(), nullptr);
  EXPECT_TRUE(w.frame.isVisible());
  EXPECT_EQ(LookOf(w.frame), before);
  AnswerNextMessageBoxNo(asked);
  w.frame.close();
  Settle();
  EXPECT_TRUE(asked.contains(QString::fromUtf8("への変更を保存しますか"))) << asked.toStdString();
  EXPECT_FALSE(w.frame.isVisible());
  EXPECT_EQ(w.frame.GetDocumentCount(), 0u);
}
