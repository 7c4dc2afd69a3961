// The edit box window under Qt's offscreen platform: the process's
// application, a parent widget that records the notifications, and a box
// whose protected parts the tests reach.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <vector>

#include "formatter_support.h"
#include "textpane/edit_box_wnd.h"

namespace textpane_test {

class QtProcess : public ::testing::Environment {
public:
  void SetUp() override {
    // Offscreen, unless pictures are asked for on a display of one's own
    // (xvfb-run with TEXTPANE_GRAB_DIR and QT_QPA_PLATFORM=xcb).
    const char* grabs = std::getenv("TEXTPANE_GRAB_DIR");
    ::setenv("QT_QPA_PLATFORM", "offscreen", grabs && *grabs ? 0 : 1);
    static int argc = 1;
    static char name[] = "textpane_window_tests";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete app;
    app = nullptr;
  }
  QApplication* app = nullptr;
};
inline ::testing::Environment* const kQtProcess = ::testing::AddGlobalTestEnvironment(new QtProcess);

// The kinds of an undo or redo list's records.
inline std::vector<int> Kinds(const std::vector<QxEditbox::EbCommand>& list) {
  std::vector<int> out;
  for (const auto& c : list) out.push_back(c.getCommand());
  return out;
}

class TestBox : public QxEditbox::EditBoxWnd {
public:
  using EditBoxWnd::Expand;
  using EditBoxWnd::GetIMECandidatePosition;
  using EditBoxWnd::GetCaretPosition;
  using EditBoxWnd::SetCaret;
  using EditBoxWnd::operator=;
};

// A parent with one edit box of the given styles over (10, 10)-(210, 110),
// holding text in one attribute.
struct BoxFixture {
  explicit BoxFixture(DWORD style = 0, DWORD exStyle = 0, const UnicodeString& text = u"",
                      const EbAttr& attr = Attr(u"IPAexGothic", 200)) {
    parent = std::make_unique<QWidget>();
    parent->resize(400, 300);
    CWnd::SetNotifyHandler(parent.get(), [this](const NMHDR& h) {
      codes.push_back(h.code);
      textAtNotify.push_back(box.GetFormatter().getText());
    });
    parent->show();
    box.Create(exStyle, style | WS_VISIBLE, RECT{10, 10, 210, 110}, parent.get(), 21037);
    EbFormatter f;
    f.setDefault(attr);
    f.setDefaultCJK(attr.getFaceName());
    f.setSize(QXSizeT<int32_t>(3000, 1500));
    f.setText(text);
    box = f;
    box.SetFocus();
    QApplication::setActiveWindow(parent.get());
    QCoreApplication::processEvents();
    codes.clear();
    textAtNotify.clear();
  }
  ~BoxFixture() { CWnd::SetNotifyHandler(parent.get(), nullptr); }
  QWidget* W() const { return box.GetSafeHwnd(); }
  UnicodeString Text() const { return box.GetFormatter().getText(); }
  size_t Count(UINT code) const { return size_t(std::count(codes.begin(), codes.end(), code)); }
  void Key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(W(), k, mods); }
  void Type(const char* s) { QTest::keyClicks(W(), QString::fromUtf8(s)); }
  QImage Grab() const { return W()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  std::unique_ptr<QWidget> parent;
  TestBox box;
  std::vector<UINT> codes;
  std::vector<UnicodeString> textAtNotify;
};

}  // namespace textpane_test
