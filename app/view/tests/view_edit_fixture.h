// The main frame on the example project at 100 %, for the page view's
// editing tests: scripted mouse input in client pixels of the page.
#pragma once
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/penwick_doc.h"
#include "pageobjects/pw_object.h"
#include "view/penwick_view.h"
#include "window/child_frame.h"
#include "window/main_frame.h"

namespace viewtest {

inline const icu::UnicodeString kEditExample =
    icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx");

// The main frame on the example at 100 %, with the page's top-left corner
// known: client pixel (x, y) of the page is At(x, y).
struct EditFixture {
  EditFixture() {
    frame = std::make_unique<CMainFrame>();
    EXPECT_TRUE(frame->Create());
    frame->resize(1280, 1000);
    frame->show();
    doc = frame->OpenDocumentFile(kEditExample);
    EXPECT_TRUE(doc);
    view = frame->GetActiveChild()->GetPenwickView();
    view->SetZoomPercent(100);
    view->verticalScrollBar()->setValue(0);
    view->horizontalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
  }
  // A click with Control leaves Control held in the application's state (the click sends
  // no key release): a test in the same process after this one starts with no key held.
  ~EditFixture() {
    if (view) QTest::keyRelease(view, Qt::Key_Control, Qt::NoModifier);
  }
  QPoint At(int x, int y) const {
    const POINT o = view->GetPageOrigin();
    return QPoint(o.x + x, o.y + y);
  }
  QWidget* Port() const { return view->viewport(); }
  // A move with the left button and the keys held.
  void Move(QPoint to, Qt::KeyboardModifiers mods) {
    QMouseEvent move(QEvent::MouseMove, QPointF(to), Port()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, mods);
    QApplication::sendEvent(Port(), &move);
  }
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mousePress(Port(), Qt::LeftButton, mods, from);
    // Through a point halfway, as a hand would.
    Move((from + to) / 2, mods);
    Move(to, mods);
    QTest::mouseRelease(Port(), Qt::LeftButton, mods, to);
  }
  void Click(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mousePress(Port(), Qt::LeftButton, mods, at);
    QTest::mouseRelease(Port(), Qt::LeftButton, mods, at);
  }
  CPWObject* Last() { return doc->GetPage(1).back(); }
  RECT Rect(CPWObject* o) {
    RECT r{0, 0, 0, 0};
    o->GetRect(r, 1);
    return r;
  }
  size_t Count() { return doc->GetPage(1).size(); }
  // An object put on page 1 at a rectangle of page pixels (15 twips each),
  // without an undo step.
  CPWObject* Put(int32_t type, int x1, int y1, int x2, int y2, std::vector<POINT> pixels = {}) {
    for (POINT& p : pixels) p = POINT{p.x * 15, p.y * 15};
    CPWObject* o = doc->NewPWObject2(-1, type, RECT{x1 * 15, y1 * 15, x2 * 15, y2 * 15}, pixels, 0, -1);
    doc->AddPWObject(1, o, true, false, true, true);
    return o;
  }
  std::unique_ptr<CMainFrame> frame;
  CPenwickDoc* doc = nullptr;
  CPenwickView* view = nullptr;
};

}  // namespace viewtest
