// The edit box window's growth, caret and painting, its formatting
// commands, the clipboard and undo.
#include <QClipboard>
#include <QMimeData>
#include <QPaintEvent>
#include <QScreen>

#include <cstring>

#include "edit_box_support.h"

using namespace textpane_test;
using QxEditbox::EditBoxWnd;

namespace {

// Checks what the box shows and exchanges: its rectangle in the parent, its caret mask, grabbed
// pixels, the attributes in its formatter and the clipboard data. The growth tests compare
// Geometry before and after typing, and the paint tests count pixels or log paint events with
// PaintAreas and read the screen with Shown. The clipboard tests decode or build runs: a
// little-endian 32-bit count, then a UTF-8 descriptor ended by a zero byte, repeated until a count
// of 0. The clipboard is shared by the process, so a test that pastes first puts its own data
// there.
RECT Geometry(const TestBox& b) {
  RECT r;
  b.GetWindowRectInParent(&r);
  return r;
}

// Growth ------------------------------------------------------------------

TEST(EditBoxGrowth, WholePixelsAtTheScale) {
  // An empty text needs half its font size inline: 2000 twips give 1000.
  BoxFixture f(0, 0, u"", Attr(u"IPAexGothic", 2000));
  f.box.SetScaling(2.0f);
  f.box.SetAreaExpandable(true);
  // 1000 twips at scale 2 are 1000 * 192 / 1440 = 133.3 pixels. The width is raised to 134 whole
  // pixels, which are 134 * 1440 / 192 = 1005 twips.
  const SIZE s = f.box.GetFormatSize();
  EXPECT_EQ(s.cx, 1005);  // 134 px at 96 dpi and scale 2
  EXPECT_EQ(Geometry(f.box).right - Geometry(f.box).left, 134);
  EXPECT_GE(f.Count(EditBoxWnd::EBN_EXPAND), 1u);
}

TEST(EditBoxGrowth, GrowsWithoutForceShrinksWithIt) {
  BoxFixture f(0, 0, u"", Attr(u"IPAexGothic", 200));
  f.box.SetAreaExpandable(true);
  // Taken after growth is switched on, so this is the box already fitted to its empty text and not
  // the 200 by 100 pixels it was created with.
  const RECT empty = Geometry(f.box);
  f.Type("abcdefghij");
  const RECT grown = Geometry(f.box);
  EXPECT_GT(grown.right - grown.left, empty.right - empty.left);
  for (int i = 0; i < 10; ++i) f.Key(Qt::Key_Backspace);
  EXPECT_EQ(Geometry(f.box).right, grown.right);  // no shrinking while typing
  // Only a forced Expand gives space back; the width must then equal that of the empty box.
  f.box.Expand(true);
  EXPECT_EQ(Geometry(f.box).right - Geometry(f.box).left, empty.right - empty.left);
}

TEST(EditBoxGrowth, AnchoredByAlignmentAndMode) {
  struct Case {
    QXWritingMode::Mode mode;
    QxEditbox::ALIGN textAlign;
    const char* kept;  // which edges stay
  } cases[] = {
      {QXWritingMode::LR_TB, QxEditbox::ALIGN_START, "left top"},
      {QXWritingMode::LR_TB, QxEditbox::ALIGN_END, "right top"},
      {QXWritingMode::LR_TB, QxEditbox::ALIGN_CENTER, "centre top"},
      {QXWritingMode::BT_LR, QxEditbox::ALIGN_START, "bottom"},
      {QXWritingMode::RL_BT, QxEditbox::ALIGN_START, "right bottom"},
      {QXWritingMode::TB_RL, QxEditbox::ALIGN_START, "right top"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    BoxFixture f(0, 0, u"", Attr(u"IPAexGothic", 200));
    f.box.SetWritingMode(c.mode);
    f.box.SetTextAlign(c.textAlign);
    f.box.SetAreaExpandable(true);
    // Switching growth on may already resize the box, so the edges are noted after it and only the
    // typing is measured.
    const RECT before = Geometry(f.box);
    f.Type("abcdefghijklmnop");
    const RECT after = Geometry(f.box);
    // The words can be combined, as in "right top"; an edge that is not named is not checked.
    const std::string kept = c.kept;
    if (kept.find("left") != std::string::npos) {
      EXPECT_EQ(after.left, before.left);
    }
    if (kept.find("right") != std::string::npos) {
      EXPECT_EQ(after.right, before.right);
    }
    if (kept.find("top") != std::string::npos) {
      EXPECT_EQ(after.top, before.top);
    }
    if (kept.find("bottom") != std::string::npos) {
      EXPECT_EQ(after.bottom, before.bottom);
    }
    if (kept.find("centre") != std::string::npos) {
      // Each step widens to both sides (halves rounded toward zero).
      EXPECT_LT(after.left, before.left);
      EXPECT_GT(after.right, before.right);
    }
    // In these two modes the lines run along the height, so longer text makes the box taller
    // instead of wider.
    const bool vertical = c.mode == QXWritingMode::TB_RL || c.mode == QXWritingMode::BT_LR;
    if (vertical) {
      EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
    }
    else EXPECT_GT(after.right - after.left, before.right - before.left);
  }
}

// The caret ---------------------------------------------------------------

TEST(EditBoxCaret, ThicknessAtEveryScale) {
  // The bounds below are the same at each scale: a plain caret is 2 to 3 pixels thick and a bold
  // one 3 to 4, whether the text is halved or enlarged four times.
  for (float scale : {0.5f, 1.0f, 1.5f, 2.0f, 4.0f}) {
    for (bool bold : {false, true}) {
      BoxFixture f(0, 0, u"ab");
      f.box.SetScaling(scale);
      if (bold) {
        f.Key(Qt::Key_End);
        f.box.SetFontBold(true);  // no selection: the typing attribute
        // The typed character carries the bold typing attribute, so the caret behind it is a
        // styled one.
        f.Type("c");
      }
      f.box.SetCaret();
      SCOPED_TRACE(scale);
      const SIZE s = f.box.GetCaretSize();
      const int thick = bold ? s.cx - 0 : s.cx;
      if (bold) {
        // A styled caret is a bitmap; its bar is the pen: count one row's lit pixels.
        const auto& mask = f.box.GetCaretMask();
        ASSERT_FALSE(mask.empty());
        int lit = 0;
        // The middle row crosses the bar alone; an underline mark would fill a row at the edge.
        const int row = s.cy / 2;
        for (int x = 0; x < s.cx; ++x) lit += mask[size_t(row * s.cx + x)];
        EXPECT_GE(lit, 3);
        EXPECT_LE(lit, 4);
      } else {
        EXPECT_GE(thick, 2);
        EXPECT_LE(thick, 3);
      }
    }
  }
}

TEST(EditBoxCaret, StaysInsideAtAFullLinesEnd) {
  BoxFixture f;
  f.box.SetFormatSize(SIZE{1200, 1500});  // 80 px: a line of 6 characters of 200 twips
  // The window is made exactly as wide as the format, 1200 * 96 / 1440 = 80 pixels, so there is no
  // spare room to the right of the lines.
  f.box.MoveWindow(RECT{10, 10, 10 + 80, 110});
  f.Type("abcdefghijklmnopqrstuvwxyz");
  f.Key(Qt::Key_Home);
  f.Key(Qt::Key_End);
  f.box.SetCaret();
  RECT c;
  f.box.GetClientRect(&c);
  // The right edge of a RECT is exclusive, so c.right - 1 is the last visible column. A caret
  // placed beyond it would not be seen at all.
  EXPECT_LE(f.box.GetCaretPos().x, c.right - 1);
}

TEST(EditBoxCaret, StyledCaretMarks) {
  struct Case {
    QXWritingMode::Mode mode;
    bool markOnBottom;
  } cases[] = {{QXWritingMode::LR_TB, true}, {QXWritingMode::RL_BT, false}};
  for (const Case& c : cases) {
    BoxFixture f;
    f.box.SetWritingMode(c.mode);
    f.box.SetFontBold(true);
    f.box.SetFontItalic(true);
    f.box.SetTextUnderline(true);
    f.Type("a");
    f.box.SetCaret();
    const SIZE s = f.box.GetCaretSize();
    const auto& mask = f.box.GetCaretMask();
    ASSERT_EQ(mask.size(), size_t(s.cx * s.cy));
    // The width follows the height by integer division, with a floor of 4: a height of 30 gives
    // 10, while a height of 9 would give 3 and is raised to 4.
    EXPECT_EQ(s.cx, std::max<LONG>(4, s.cy / 3));
    auto rowLit = [&](int y) {
      int n = 0;
      for (int x = 0; x < s.cx; ++x) n += mask[size_t(y * s.cx + x)];
      return n;
    };
    // The underline mark fills the last row in LR_TB and the first one in RL_BT.
    const int markRow = c.markOnBottom ? s.cy - 1 : 0;
    EXPECT_EQ(rowLit(markRow), s.cx);
    // Slanted: the bar's top lies right of its bottom.
    auto firstLit = [&](int y) {
      for (int x = 0; x < s.cx; ++x)
        if (mask[size_t(y * s.cx + x)]) return x;
      return -1;
    };
    // Rows 1 and s.cy - 2 lie just inside the edges. The mark row itself is lit from column 0 and
    // would hide the slant.
    EXPECT_GT(firstLit(1), firstLit(s.cy - 2));
  }
}

// Painting ----------------------------------------------------------------

int DarkPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 100) ++n;
  return n;
}

TEST(EditBoxPaint, OpaqueAndTransparent) {
  BoxFixture opaque(0, 0, u"漢字");
  // This yellow has a gray value of (255 * 11 + 255 * 16) / 32 = 215, far above the limit of
  // DarkPixels, so only the text is counted.
  opaque.box.SetBackgroundColor(RGB(255, 255, 0));
  opaque.box.Invalidate(true);
  QImage a = opaque.Grab();
  // Two characters of 13 pixels end near x = 26, so this point far right and below shows bare
  // background.
  EXPECT_EQ(QColor(a.pixel(150, 90)), QColor(255, 255, 0));
  EXPECT_GT(DarkPixels(a), 40);  // the glyphs

  BoxFixture clear(0, WS_EX_TRANSPARENT, u"漢字");
  clear.parent->setStyleSheet("background: rgb(0, 128, 0)");
  clear.parent->setAutoFillBackground(true);
  QCoreApplication::processEvents();
  // The picture is of the parent, so a point of the box is found 10 pixels further right and down.
  QImage b = clear.parent->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The parent shows through the box, and the text is over it.
  EXPECT_EQ(QColor(b.pixel(10 + 150, 10 + 90)), QColor(0, 128, 0));
  EXPECT_GT(DarkPixels(b.copy(10, 10, 200, 100)), 40);
}

// A selection in a transparent box inverts what shows beneath it: the
// parent's green turns magenta and the text stays readable, white on it.
TEST(EditBoxPaint, ASelectionOverTheParentIsVisible) {
  BoxFixture clear(0, WS_EX_TRANSPARENT, u"漢字漢字");
  clear.parent->setStyleSheet("background: rgb(0, 128, 0)");
  clear.parent->setAutoFillBackground(true);
  clear.box.SelectAll();
  QCoreApplication::processEvents();
  const QImage b = clear.parent->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(10, 10, 200, 100);
  int inverted = 0, white = 0;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      const QColor c(b.pixel(x, y));
      // Green (0, 128, 0) inverts to (255, 127, 255), and black text to white. The ranges leave
      // some room around these values.
      if (c.red() > 200 && c.green() > 100 && c.green() < 160 && c.blue() > 200) ++inverted;
      if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++white;
    }
  EXPECT_GT(inverted, 200);
  EXPECT_GT(white, 20);
}

// The areas the box's widget is asked to paint.
struct PaintAreas : QObject {
  // The filter goes on the widget itself, so the log holds its paint events in the order they
  // arrive, from this moment on.
  explicit PaintAreas(QWidget* w) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) areas.push_back(static_cast<QPaintEvent*>(e)->region().boundingRect());
    // Returning false passes the event on; returning true would keep the widget from painting.
    return false;
  }
  std::vector<QRect> areas;
};

// What the screen shows of the box, the caret's column left out (it blinks).
QImage Shown(BoxFixture& f) {
  // This reads what is already on the screen. Grabbing the widget would paint it afresh and hide
  // an area that the box had failed to update.
  QImage shown = QGuiApplication::primaryScreen()->grabWindow(f.parent->winId()).toImage().convertToFormat(
      QImage::Format_RGB32);
  if (shown.isNull()) return shown;
  const QPoint at = f.W()->mapTo(f.parent.get(), QPoint(0, 0));
  shown = shown.copy(at.x(), at.y(), f.W()->width(), f.W()->height());
  // The columns from 2 left of the caret to 5 right of it are set to 0 over the full height,
  // clamped to the picture. Two pictures can be compared only if the caret has not moved between
  // them.
  const POINT caret = f.box.GetCaretPosition();
  for (int y = 0; y < shown.height(); ++y)
    for (int x = std::max(0, int(caret.x) - 2); x < std::min(shown.width(), int(caret.x) + 6); ++x)
      shown.setPixel(x, y, 0);
  return shown;
}

// A key on the third line of a full box paints that line first and then, one
// paint at a time, the lines after it, never those above it; what the screen
// then shows is what a redraw of the whole box shows.
TEST(EditBoxPaint, AKeyPaintsFromItsLineOn) {
  BoxFixture f(0, 0, u"一行目の文章\n二行目の文章\n三行目の文章\n四行目\n五行目\n六行目\n七行目");
  f.Key(Qt::Key_Home, Qt::ControlModifier);
  f.Key(Qt::Key_Down);
  f.Key(Qt::Key_Down);
  f.Key(Qt::Key_End);
  // Paints still pending from the caret moves must be done before the log starts, or the first
  // logged area would not belong to the key.
  QCoreApplication::processEvents();
  PaintAreas painted(f.W());
  f.Type("x");
  // The later lines are painted in further passes of the event loop, so one pass would not be
  // enough; 40 leave ample room for seven lines.
  for (int i = 0; i < 40; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(f.Text(), UnicodeString(u"一行目の文章\n二行目の文章\n三行目の文章x\n四行目\n五行目\n六行目\n七行目"));
  const int lineTop = f.box.GetCaretPosition().y;
  // Turns the line's advance from twips into pixels, rounded up: 200 twips give (200 * 96 + 1439)
  // / 1440 = 14, not 13.
  const int lineBottom = lineTop + (f.box.GetFormatter().getLines().at(2).m_advance * 96 + 1439) / 1440;
  ASSERT_GT(lineTop, 20);  // two lines above it
  ASSERT_GE(painted.areas.size(), 2u);
  const QRect first = painted.areas.front();
  // Up to 6 pixels above the line are allowed, less than a line's height, so a repaint of the
  // whole line above would still fail.
  EXPECT_GE(first.top(), lineTop - 6);
  EXPECT_LE(first.bottom(), lineBottom + 1);
  for (const QRect& r : painted.areas) EXPECT_GE(r.top(), lineTop - 6) << r.top();
  const QImage afterKey = Shown(f);
  if (afterKey.isNull()) GTEST_SKIP() << "this platform grabs no screen";
  f.box.Invalidate(true);
  QCoreApplication::processEvents();
  // The box is 100 pixels high, so the last paint can only be the full redraw, which gives the
  // picture to compare with.
  EXPECT_GT(painted.areas.back().height(), 90);  // the whole box
  const QImage whole = Shown(f);
  EXPECT_GT(DarkPixels(whole), 200);
  EXPECT_TRUE(afterKey == whole);
}

// Formatting and undo -----------------------------------------------------

TEST(EditBoxFormat, BoldOverASelectionUndoesPerCharacter) {
  BoxFixture f(0, 0, u"abcd");
  f.box.SelectAll();
  f.box.SetFontBold(true);  // all bold
  f.box.SelectAll();
  // Make "b" plain again so that the characters differ.
  f.Key(Qt::Key_Home);
  f.Key(Qt::Key_Right);
  // Selects just "b", from 1 to 2.
  f.Key(Qt::Key_Right, Qt::ShiftModifier);
  f.box.SetFontBold(false);
  const auto& fm = f.box.GetFormatter();
  ASSERT_FALSE(fm.getAttr(1).getFontBold());
  f.box.SelectAll();
  f.box.SetTextUnderline(true);
  // Underline and bold are separate commands with separate records, so the one Undo below takes
  // back the bold and leaves the underline.
  f.box.SetFontBold(true);
  EXPECT_TRUE(fm.getAttr(1).getFontBold());
  f.box.Undo();  // bold
  EXPECT_TRUE(fm.getAttr(0).getFontBold());
  // The record keeps the former attribute of each character; a single one for the whole range
  // would have made "b" bold or its neighbours plain.
  EXPECT_FALSE(fm.getAttr(1).getFontBold());
  EXPECT_TRUE(fm.getAttr(1).getFontUnderline());
  f.box.Redo();
  EXPECT_TRUE(fm.getAttr(1).getFontBold());
  EXPECT_EQ(Kinds(f.box.GetUndoList()).back(), COMMAND_ATTRIBUTE);
}

TEST(EditBoxFormat, WithoutASelectionOnlyTheTypingAttribute) {
  BoxFixture f(0, 0, u"ab");
  f.box.SetFontSize(400);
  EXPECT_TRUE(f.box.GetUndoList().empty());
  // The text already there keeps its 200 twips; the new size waits in the typing attribute, which
  // GetFontSize reports.
  EXPECT_EQ(f.box.GetFormatter().getAttr(0).getFontSize(), 200);
  EXPECT_EQ(f.box.GetFontSize(), 400);
  f.box.SetFontSize(0);  // ignored
  EXPECT_EQ(f.box.GetFontSize(), 400);
  EXPECT_FALSE(f.box.CanUndo());
  // Attributes at the caret follow what the command set.
  f.box.SetTextStrikeout(true);
  EXPECT_TRUE(f.box.GetTextStrikeout());
}

// Clipboard ---------------------------------------------------------------

std::string RunsOf(const QMimeData* d) {
  const QByteArray b = d->data(QString::fromLatin1(EditBoxWnd::kClipboardMimeType));
  // The length is passed on because the data holds zero bytes, at which a plain C string would
  // end.
  return std::string(b.constData(), size_t(b.size()));
}

int32_t Le32(const std::string& s, size_t at) {
  // The low byte comes first: FD FF FF FF gives -3. Casting to uint8_t keeps a char above 127 from
  // spreading its sign into the higher bytes. The caller must make sure that four bytes follow.
  uint32_t u = 0;
  for (int k = 0; k < 4; ++k) u |= uint32_t(uint8_t(s[at + size_t(k)])) << (8 * k);
  return int32_t(u);
}

TEST(EditBoxClipboard, CopyWritesRunsAndPasteRestoresThem) {
  BoxFixture f(0, 0, u"abc");
  f.box.SelectAll();
  // Home drops the full selection, and the two shifted Rights select "ab", so the text has a bold
  // run of 2 and a plain run of 1.
  f.Key(Qt::Key_Home);
  f.Key(Qt::Key_Right, Qt::ShiftModifier);
  f.Key(Qt::Key_Right, Qt::ShiftModifier);
  f.box.SetFontBold(true);
  f.box.SelectAll();
  ASSERT_TRUE(f.box.CanCopy());
  f.box.Copy();
  const QMimeData* d = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->text(), QStringLiteral("abc"));
  const std::string runs = RunsOf(d);
  // Run 2 with its descriptor, run 1 with its descriptor, the terminator.
  ASSERT_GE(runs.size(), 12u);
  EXPECT_EQ(Le32(runs, 0), 2);
  // The search starts behind the 4 count bytes, as a small count has zero bytes of its own. In the
  // same way the next search starts at d1 + 5.
  const size_t d1 = runs.find('\0', 4);
  ASSERT_NE(d1, std::string::npos);
  EXPECT_EQ(icu::UnicodeString::fromUTF8(runs.substr(4, d1 - 4)), f.box.GetFormatter().getAttr(0).toString());
  EXPECT_EQ(Le32(runs, d1 + 1), 1);
  const size_t d2 = runs.find('\0', d1 + 5);
  EXPECT_EQ(icu::UnicodeString::fromUTF8(runs.substr(d1 + 5, d2 - d1 - 5)),
            f.box.GetFormatter().getAttr(2).toString());
  EXPECT_EQ(Le32(runs, d2 + 1), 0);
  // The 4 bytes of the final count start at d2 + 1, so nothing may follow d2 + 4.
  EXPECT_EQ(runs.size(), d2 + 5);

  // A second box shares nothing with the first but the clipboard, so the bold it shows must come
  // from the runs.
  BoxFixture g(0, 0, u"xy");
  g.Key(Qt::Key_End);
  ASSERT_TRUE(g.box.CanPaste());
  g.box.Paste();
  EXPECT_EQ(g.Text(), u"xyabc");
  const auto& fm = g.box.GetFormatter();
  EXPECT_TRUE(fm.getAttr(2).getFontBold());
  EXPECT_TRUE(fm.getAttr(3).getFontBold());
  EXPECT_FALSE(fm.getAttr(4).getFontBold());
  EXPECT_EQ(Kinds(g.box.GetUndoList()), (std::vector<int>{0, COMMAND_INSERT}));
  EXPECT_EQ(g.Count(EditBoxWnd::EBN_CHANGE), 0u);  // pasting into no selection
}

TEST(EditBoxClipboard, PasteOverASelectionIsOnePair) {
  QGuiApplication::clipboard()->setText(QStringLiteral("NEW"));
  BoxFixture f(0, 0, u"old");
  f.box.SelectAll();
  f.box.Paste();
  EXPECT_EQ(f.Text(), u"NEW");
  EXPECT_EQ(Kinds(f.box.GetUndoList()), (std::vector<int>{COMMAND_DELETE_SELECTION, COMMAND_INSERT}));
  // Here a selection is replaced, and the parent is told once.
  EXPECT_EQ(f.Count(EditBoxWnd::EBN_CHANGE), 1u);
  f.box.Undo();
  EXPECT_EQ(f.Text(), u"old");
  EXPECT_TRUE(f.box.IsSelected());
  EXPECT_EQ(f.box.GetFormatter().getSelectStartPosition(), 0);
  EXPECT_EQ(f.box.GetFormatter().getSelectEndPosition(), 3);
  f.box.Redo();
  EXPECT_EQ(f.Text(), u"NEW");
}

TEST(EditBoxClipboard, ForeignTextTakesTheTypingAttribute) {
  QGuiApplication::clipboard()->setText(QStringLiteral("zz"));
  BoxFixture f(0, 0, u"a");
  f.Key(Qt::Key_End);
  f.box.SetFontItalic(true);
  // The clipboard holds plain text without runs, so the pasted characters take the italic just set
  // at the caret.
  f.box.Paste();
  EXPECT_EQ(f.Text(), u"azz");
  EXPECT_FALSE(f.box.GetFormatter().getAttr(0).getFontItalic());
  EXPECT_TRUE(f.box.GetFormatter().getAttr(1).getFontItalic());
}

TEST(EditBoxClipboard, DamagedRunsAreIgnored) {
  // The reverse of Le32: a count becomes four bytes, low byte first.
  auto le = [](int32_t n) {
    std::string s(4, '\0');
    for (int k = 0; k < 4; ++k) s[size_t(k)] = char((uint32_t(n) >> (8 * k)) & 0xFF);
    return s;
  };
  const std::string bold = [] {
    QxEditbox::EbAttr a = Attr();
    a.setFontBold(true);
    std::string d;
    a.toString().toUTF8String(d);
    return d;
  }();
  // One bold run over all 3 characters of "pqr", then the final count of 0. The cases below vary
  // this.
  const std::string good = le(3) + bold + std::string(1, '\0') + le(0);
  struct Case {
    const char* name;
    std::string data;
    // False means that the runs are dropped as a whole and the text takes the plain typing
    // attribute.
    bool bold;
  } cases[] = {
      {"good", good, true},
      {"good, padded", good + std::string(7, '\0'), true},
      {"runs past the text", le(5) + bold + std::string(1, '\0') + le(0), false},
      {"runs short of the text", le(2) + bold + std::string(1, '\0') + le(0), false},
      {"no terminator", le(3) + bold + std::string(1, '\0'), false},
      {"descriptor without its 0", le(3) + bold, false},
      {"negative count", le(-3) + bold + std::string(1, '\0') + le(0), false},
      {"1 MiB descriptor", le(3) + std::string(1 << 20, 'x') + std::string(1, '\0') + le(0), false},
      {"bytes after the terminator", good + "junk", false},
      {"cut inside a length", good.substr(0, good.size() - 2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* data = new QMimeData;
    data->setText(QStringLiteral("pqr"));
    data->setData(QString::fromLatin1(EditBoxWnd::kClipboardMimeType), QByteArray(c.data.data(), qsizetype(c.data.size())));
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    BoxFixture f;
    f.box.Paste();
    // Damaged runs cost only the formatting; the text itself is pasted in each case.
    EXPECT_EQ(f.Text(), u"pqr");
    // The middle character is the telling one: a run of 2 covers it, so runs applied in part would
    // show here as bold.
    EXPECT_EQ(f.box.GetFormatter().getAttr(1).getFontBold(), c.bold);
  }
}

TEST(EditBoxClipboard, CutAndAvailability) {
  BoxFixture f(0, 0, u"abc");
  EXPECT_FALSE(f.box.CanUndo());  // right after loading
  // Without a selection there is nothing to copy, although there is text to select.
  EXPECT_FALSE(f.box.CanCopy());
  EXPECT_TRUE(f.box.CanSelectAll());
  f.box.SelectAll();
  f.box.Cut();
  EXPECT_EQ(f.Text(), u"");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
  EXPECT_TRUE(f.box.CanUndo());
  // Once the text is empty, deleting and selecting are no longer offered, while the cut itself can
  // be undone.
  EXPECT_FALSE(f.box.CanDelete());
  EXPECT_FALSE(f.box.CanSelectAll());
}

}  // namespace
