// Keys, mouse and the input method in the edit box window: what the text
// becomes, the undo pairs and the notifications.
#include <QInputMethodEvent>
#include <QTextCharFormat>

#include "edit_box_support.h"

using namespace textpane_test;
using QxEditbox::EditBoxWnd;

namespace {

// Drives the box with synthesized key, mouse and input method events, then checks the text, the
// kinds of the undo records and the codes the parent received. Undo records come in pairs: the
// first half is 0 or COMMAND_DELETE_SELECTION, the second names the edit. Composition builds a
// preedit event that Send delivers; Commit or Cancel then ends the composition. The tests build
// fresh fixtures, whose constructor clears the recorded codes after its setup, so the counts start
// at zero.
constexpr UINT kChange = EditBoxWnd::EBN_CHANGE;

TEST(EditBoxKeys, TypingAndBackspacesMakeTwoPairs) {
  BoxFixture f;
  f.Type("abc");
  EXPECT_EQ(f.Text(), u"abc");
  for (int i = 0; i < 3; ++i) f.Key(Qt::Key_Backspace);
  EXPECT_EQ(f.Text(), u"");
  // Three typed characters share one pair and three backspaces the next. Both pairs open with 0,
  // as no selection was replaced.
  EXPECT_EQ(Kinds(f.box.GetUndoList()), (std::vector<int>{0, COMMAND_TYPING, 0, COMMAND_BACKSPACE}));
  // One Undo takes back a whole pair: the first brings back all three characters, the second
  // removes them. The Redos then replay the pairs in their first order.
  f.box.Undo();
  EXPECT_EQ(f.Text(), u"abc");
  f.box.Undo();
  EXPECT_EQ(f.Text(), u"");
  EXPECT_FALSE(f.box.CanUndo());
  f.box.Redo();
  EXPECT_EQ(f.Text(), u"abc");
  f.box.Redo();
  EXPECT_EQ(f.Text(), u"");
}

TEST(EditBoxKeys, DeleteAtTheEndAndBackspaceAtTheStartDoNothing) {
  BoxFixture f(0, 0, u"xy");
  f.Key(Qt::Key_End);
  f.Key(Qt::Key_Delete);
  f.Key(Qt::Key_Home);
  f.Key(Qt::Key_Backspace);
  EXPECT_EQ(f.Text(), u"xy");
  EXPECT_TRUE(f.box.GetUndoList().empty());
  EXPECT_EQ(f.Count(kChange), 0u);
  // Deletes in one place join one record.
  f.Key(Qt::Key_Delete);
  // The caret stays at 0, so the two Deletes take x and then y, and the single Undo below has to
  // bring back both.
  f.Key(Qt::Key_Delete);
  EXPECT_EQ(Kinds(f.box.GetUndoList()), (std::vector<int>{0, COMMAND_DELETE}));
  f.box.Undo();
  EXPECT_EQ(f.Text(), u"xy");
  // Undo also puts the caret back where the deletes began, not behind the restored text.
  EXPECT_EQ(f.box.GetFormatter().getCursor(), 0);
}

TEST(EditBoxKeys, ReturnNotifiesOrBreaksAtTheCaret) {
  {
    BoxFixture f(0, 0, u"ab");
    f.Key(Qt::Key_Return);
    EXPECT_EQ(f.Text(), u"ab");
    EXPECT_EQ(f.Count(EditBoxWnd::EBN_RETURN), 1u);
  }
  {
    // Home and Right put the caret at 1 and the two shifted Rights select "bc", up to 3. The break
    // goes in at 3, the moving end, and the selected text is kept; hence the pair opens with 0 and
    // not with COMMAND_DELETE_SELECTION.
    BoxFixture f(ES_WANTRETURN, 0, u"abcd");
    f.Key(Qt::Key_Home);
    f.Key(Qt::Key_Right);
    f.Key(Qt::Key_Right, Qt::ShiftModifier);
    f.Key(Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_TRUE(f.box.IsSelected());
    f.Key(Qt::Key_Return);
    EXPECT_EQ(f.Text(), u"abc\nd");
    EXPECT_EQ(f.Count(EditBoxWnd::EBN_RETURN), 0u);
    EXPECT_EQ(Kinds(f.box.GetUndoList()), (std::vector<int>{0, COMMAND_INSERT}));
  }
  {
    // Read-only outranks ES_WANTRETURN: the key falls back to notifying the parent.
    BoxFixture f(ES_WANTRETURN | ES_READONLY, 0, u"ab");
    f.Key(Qt::Key_Return);
    EXPECT_EQ(f.Text(), u"ab");
    EXPECT_EQ(f.Count(EditBoxWnd::EBN_RETURN), 1u);
  }
}

TEST(EditBoxKeys, WhichKeysReportAChange) {
  struct Case {
    Qt::Key key;
    // Only labels the case in a failure message; keyClick is given the key alone.
    const char* text;
    bool reports;
  } cases[] = {
      {Qt::Key_A, "a", true},     {Qt::Key_5, "5", true},       {Qt::Key_Comma, ",", true},
      {Qt::Key_Space, " ", false}, {Qt::Key_F5, "", false},      {Qt::Key_Shift, "", false},
      {Qt::Key_Tab, "", false},    {Qt::Key_Escape, "", false},  {Qt::Key_CapsLock, "", false},
  };
  for (const Case& c : cases) {
    BoxFixture f;
    QTest::keyClick(f.W(), c.key, Qt::NoModifier);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(f.Count(kChange), c.reports ? 1u : 0u);
    if (c.reports) {
      EXPECT_EQ(f.textAtNotify.at(0), u"");  // before its character
    }
  }
  // The whole list is compared, so the two keys must raise their own codes, in order, and no
  // other.
  BoxFixture f;
  f.Key(Qt::Key_Tab);
  f.Key(Qt::Key_Escape);
  EXPECT_EQ(f.codes, (std::vector<UINT>{EditBoxWnd::EBN_TAB, EditBoxWnd::EBN_ESCAPE}));
}

TEST(EditBoxKeys, ReadOnlyTakesNoInput) {
  BoxFixture f(ES_READONLY, 0, u"ab");
  f.Type("xy");
  f.Key(Qt::Key_Backspace);
  f.Key(Qt::Key_Delete);
  // Both events are sent straight to the widget and so arrive although its input method is
  // switched off; the box has to refuse the preedit and the commit itself.
  QInputMethodEvent e(QString::fromUtf8("かな"), {});
  QCoreApplication::sendEvent(f.W(), &e);
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("仮名"));
  QCoreApplication::sendEvent(f.W(), &commit);
  EXPECT_EQ(f.Text(), u"ab");
  EXPECT_FALSE(f.W()->testAttribute(Qt::WA_InputMethodEnabled));
  EXPECT_FALSE(f.box.CanPaste());
  EXPECT_FALSE(f.box.CanCut());
}

TEST(EditBoxMouse, TripleClickSelectsLinesAndDragsExtendOutside) {
  BoxFixture f(0, 0, u"one two\nthree");
  QTest::mouseClick(f.W(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 6));
  QTest::mouseDClick(f.W(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 6));
  ASSERT_TRUE(f.box.IsSelected());
  const auto& fm = f.box.GetFormatter();
  EXPECT_LT(fm.getSelectEndPosition(), 7);  // a word
  // A press at the same point right after the double click counts as the third click and widens
  // the word to its line.
  QTest::mousePress(f.W(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 6));
  QTest::mouseRelease(f.W(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 6));
  EXPECT_EQ(fm.getSelectStartPosition(), 0);
  EbFormatter copy(fm);
  EXPECT_EQ(fm.getSelectEndPosition(), copy.getLineEnd(0));
  // Index 7 is the break after "one two": a line selection reaches at least that far, the word
  // selected before stays short of it.
  EXPECT_GE(fm.getSelectEndPosition(), 7);

  // A press then a move far below the window: the selection reaches the end.
  QTest::mousePress(f.W(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 6));
  // A move event names no button of its own; the held left button in the button state is what
  // makes it a drag. At y = 400 it is far outside the box, which is 100 pixels high.
  QMouseEvent move(QEvent::MouseMove, QPointF(150, 400), f.W()->mapToGlobal(QPointF(150, 400)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(f.W(), &move);
  EXPECT_TRUE(f.box.IsSelected());
  EXPECT_EQ(fm.getSelectEndPosition(), fm.getLength());
  QTest::mouseRelease(f.W(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 400));
  EXPECT_FALSE(f.box.HasCapture());
}

// The input method --------------------------------------------------------

QInputMethodEvent Composition(const char* text, std::vector<std::pair<int, int>> clauses, int target) {
  // The clauses are start and length pairs counted in UTF-16 units of the text.
  QList<QInputMethodEvent::Attribute> attrs;
  for (size_t i = 0; i < clauses.size(); ++i) {
    QTextCharFormat fmt;
    fmt.setFontUnderline(true);
    // The background marks the target clause. With a target of -1 no index matches and no clause
    // is marked.
    if (int(i) == target) fmt.setBackground(Qt::darkBlue);
    attrs.append({QInputMethodEvent::TextFormat, clauses[i].first, clauses[i].second, fmt});
  }
  attrs.append({QInputMethodEvent::Cursor, 0, 1, QVariant()});
  return QInputMethodEvent(QString::fromUtf8(text), attrs);
}

// The event is taken by value so that a temporary can be passed; sendEvent delivers it before
// returning.
void Send(QWidget* w, QInputMethodEvent e) { QCoreApplication::sendEvent(w, &e); }

void Commit(QWidget* w, const char* text) {
  QInputMethodEvent e;
  e.setCommitString(QString::fromUtf8(text));
  QCoreApplication::sendEvent(w, &e);
}

// An event with neither preedit nor commit string ends the composition and leaves nothing of it.
void Cancel(QWidget* w) {
  QInputMethodEvent e;
  QCoreApplication::sendEvent(w, &e);
}

TEST(EditBoxIme, ThreeClausesShowInTheEngineColours) {
  BoxFixture f;
  QImage before = f.Grab();
  Send(f.W(), Composition("今日は晴れ", {{0, 2}, {2, 1}, {3, 2}}, 1));
  EXPECT_TRUE(f.box.IsComposing());
  EXPECT_EQ(f.Text(), u"今日は晴れ");
  // A reference into the box, so the checks after the commit see the new attributes.
  const auto& fm = f.box.GetFormatter();
  // The target clause has the engine's target background, the others none.
  EXPECT_FALSE(fm.getAttr(2).m_backgroundColor.isTransparent());
  EXPECT_TRUE(fm.getAttr(0).m_backgroundColor.isTransparent());
  EXPECT_TRUE(fm.getAttr(3).m_backgroundColor.isTransparent());
  // Clauses alternate their underlines.
  EXPECT_NE(fm.getAttr(0).getFontUnderline(), fm.getAttr(2).getFontUnderline());
  QImage after = f.Grab();
  // The target's background shows in its cell (the third character, at 200 twips = 13 px each).
  const QColor expected(int(fm.getAttr(2).m_backgroundColor.getRed()), int(fm.getAttr(2).m_backgroundColor.getGreen()),
                        int(fm.getAttr(2).m_backgroundColor.getBlue()));
  int hits = 0;
  // The third cell spans x = 26 to 38; its first column is left out.
  for (int x = 27; x < 39; ++x)
    for (int y = 0; y < 16; ++y)
      if (QColor(after.pixel(x, y)) == expected) ++hits;
  EXPECT_GT(hits, 20);
  EXPECT_NE(before, after);
  // Nothing was committed, so nothing was notified or recorded but the pair's first half.
  EXPECT_EQ(f.Count(kChange), 0u);
  EXPECT_EQ(f.box.GetUndoList().size(), 1u);
  // The pair still lacks its second half, so there is nothing to undo until the commit adds it.
  EXPECT_FALSE(f.box.CanUndo());
  Commit(f.W(), "今日は晴れ");
  EXPECT_FALSE(f.box.IsComposing());
  EXPECT_EQ(f.Text(), u"今日は晴れ");
  EXPECT_TRUE(fm.getAttr(2).m_backgroundColor.isTransparent());
  EXPECT_EQ(Kinds(f.box.GetUndoList()), (std::vector<int>{0, COMMAND_INSERT}));
}

TEST(EditBoxIme, CommitOverASelectionIsOnePair) {
  BoxFixture f(0, 0, u"abc");
  f.box.SelectAll();
  Send(f.W(), Composition("か", {{0, 1}}, -1));
  EXPECT_EQ(f.Text(), u"か");
  Commit(f.W(), "火");
  EXPECT_EQ(f.Text(), u"火");
  // The selection was deleted when the composition began, which made the first half; the commit
  // only adds the second. One Undo therefore restores both text and selection.
  EXPECT_EQ(Kinds(f.box.GetUndoList()), (std::vector<int>{COMMAND_DELETE_SELECTION, COMMAND_INSERT}));
  f.box.Undo();
  EXPECT_EQ(f.Text(), u"abc");
  EXPECT_TRUE(f.box.IsSelected());
}

TEST(EditBoxIme, CancelledOverASelectionUndoRestoresIt) {
  BoxFixture f(0, 0, u"abc");
  f.box.SelectAll();
  Send(f.W(), Composition("か", {{0, 1}}, -1));
  Cancel(f.W());
  EXPECT_FALSE(f.box.IsComposing());
  EXPECT_EQ(f.Text(), u"");
  // The selection is already gone, so the pair is closed with 0 and stays undoable.
  EXPECT_EQ(Kinds(f.box.GetUndoList()), (std::vector<int>{COMMAND_DELETE_SELECTION, 0}));
  f.box.Undo();
  EXPECT_EQ(f.Text(), u"abc");
  EXPECT_TRUE(f.box.IsSelected());
}

TEST(EditBoxIme, LosingTheFocusDropsThePreedit) {
  BoxFixture f(0, 0, u"x");
  f.Key(Qt::Key_End);
  Send(f.W(), Composition("にほん", {{0, 3}}, -1));
  EXPECT_EQ(f.Text(), u"xにほん");
  QWidget other(f.parent.get());
  other.setFocusPolicy(Qt::StrongFocus);
  other.show();
  other.setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(f.Text(), u"x");
  EXPECT_FALSE(f.box.IsComposing());
  EXPECT_GE(f.Count(EditBoxWnd::EBN_KILLFOCUS), 1u);
  // No selection was deleted here, so the opened first half is dropped along with the preedit.
  EXPECT_TRUE(f.box.GetUndoList().empty());
}

TEST(EditBoxIme, CandidateWindowAndFont) {
  struct Case {
    QXWritingMode::Mode mode;
    bool vertical;
  } cases[] = {{QXWritingMode::LR_TB, false}, {QXWritingMode::TB_RL, true}, {QXWritingMode::RL_BT, false},
               {QXWritingMode::BT_LR, true}};
  for (const Case& c : cases) {
    BoxFixture f;
    f.box.SetWritingMode(c.mode);
    f.box.SetScaling(1.5f);
    Send(f.W(), Composition("かな", {{0, 2}}, 0));
    const RECT r = f.box.GetIMECandidatePosition();
    SCOPED_TRACE(int(c.mode));
    if (c.vertical) {
      EXPECT_EQ(r.top, r.bottom);  // across the column at the clause start
      EXPECT_LT(r.left, r.right);
    } else {
      EXPECT_EQ(r.left, r.right);  // along the line's height at the clause start
      EXPECT_LT(r.top, r.bottom);
    }
    const QRect asked = f.W()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_EQ(asked.left(), r.left);
    EXPECT_EQ(asked.top(), r.top);
    const CWnd::ImeFont& font = f.box.GetImeCompositionFont();
    // 200 twips at 96 dpi is 13 pixels, times 1.5.
    EXPECT_EQ(font.height, -int(13 * 1.5f));
    // A leading @ names the face for vertical writing, and the escapement is in tenths of a
    // degree: 2700 is 270 degrees.
    EXPECT_EQ(font.face.startsWith(u"@"), c.vertical);
    EXPECT_EQ(font.escapement, c.vertical ? 2700 : 0);
    const QFont asked_font = qvariant_cast<QFont>(f.W()->inputMethodQuery(Qt::ImFont));
    // 13 * 1.5 = 19.5 is cut to 19, the same size as the negative height above.
    EXPECT_EQ(asked_font.pixelSize(), 19);
  }
}

}  // namespace
