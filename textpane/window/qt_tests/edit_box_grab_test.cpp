// Pictures of the edit box on the screen: the styled caret inverts what lies
// under its shape, and a transparent box shows its parent through it and
// stays under a window that covers it. With TEXTPANE_GRAB_DIR set the
// pictures are also written there, to be looked at.
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <string>

#include "edit_box_support.h"

using namespace textpane_test;

namespace {

void SaveGrab(const QImage& image, const char* name) {
  if (const char* dir = std::getenv("TEXTPANE_GRAB_DIR"); dir && *dir)
    image.save(QString::fromUtf8(dir) + u'/' + QString::fromUtf8(name));
}

TEST(EditBoxGrab, StyledCaretInvertsUnderItsShape) {
  struct Case {
    QXWritingMode::Mode mode;
    const char* file;
  } cases[] = {{QXWritingMode::LR_TB, "caret-lr-tb.png"}, {QXWritingMode::RL_BT, "caret-rl-bt.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    BoxFixture f(0, 0, u"", Attr(u"IPAexGothic", 400));
    f.box.SetWritingMode(c.mode);
    f.box.SetFontBold(true);
    f.box.SetFontItalic(true);
    f.box.SetTextUnderline(true);
    f.Type("ab");
    f.box.SetCaret();
    ASSERT_TRUE(f.box.IsCaretShown());
    const QImage g = f.Grab();
    SaveGrab(g, c.file);
    const POINT at = f.box.GetCaretPos();
    const SIZE s = f.box.GetCaretSize();
    const auto& mask = f.box.GetCaretMask();
    ASSERT_EQ(mask.size(), size_t(s.cx * s.cy));
    // The box is white where no glyph is: lit mask pixels show dark there, the others light.
    int darkLit = 0, lit = 0;
    for (int y = 0; y < s.cy; ++y)
      for (int x = 0; x < s.cx; ++x) {
        if (!mask[size_t(y * s.cx + x)]) continue;
        ++lit;
        if (qGray(g.pixel(at.x + x, at.y + y)) < 128) ++darkLit;
      }
    EXPECT_GT(lit, s.cy);
    EXPECT_GT(darkLit, lit * 8 / 10);
    // The underline mark's row is dark across the caret.
    const int row = c.mode == QXWritingMode::LR_TB ? s.cy - 1 : 0;
    int darkRow = 0;
    for (int x = 0; x < s.cx; ++x)
      if (qGray(g.pixel(at.x + x, at.y + row)) < 128) ++darkRow;
    EXPECT_GE(darkRow, s.cx - 1);
  }
}

TEST(EditBoxGrab, TransparentBoxHalfUnderAnotherWindow) {
  BoxFixture f(0, WS_EX_TRANSPARENT, u"漢字かな");
  f.parent->setStyleSheet("background: rgb(0, 160, 0)");
  f.parent->setAutoFillBackground(true);
  f.parent->move(0, 0);
  QWidget cover;
  cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  cover.setStyleSheet("background: rgb(200, 0, 0)");
  cover.setAutoFillBackground(true);
  const QPoint boxAt = f.W()->mapToGlobal(QPoint(0, 0));
  cover.setGeometry(boxAt.x() + 100, boxAt.y() - 20, 300, 200);
  cover.show();
  cover.raise();
  QCoreApplication::processEvents();
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  SaveGrab(screen, "transparent-half-covered.png");
  if (screen.isNull()) GTEST_SKIP() << "this platform grabs no screen";
  // Left half: the parent's green through the box, with the text; right half: the cover.
  EXPECT_EQ(QColor(screen.pixel(boxAt.x() + 90, boxAt.y() + 90)), QColor(0, 160, 0));
  EXPECT_EQ(QColor(screen.pixel(boxAt.x() + 150, boxAt.y() + 50)), QColor(200, 0, 0));
  int dark = 0;
  for (int y = boxAt.y(); y < boxAt.y() + 30; ++y)
    for (int x = boxAt.x(); x < boxAt.x() + 100; ++x)
      if (qGray(screen.pixel(x, y)) < 60) ++dark;
  EXPECT_GT(dark, 40);
}

}  // namespace
