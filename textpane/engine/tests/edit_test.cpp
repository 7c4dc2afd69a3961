// Editing: line ends, control characters, default faces by script, deletion,
// attribute changes, the IME composition and undo records.
#include <gtest/gtest.h>

#include <random>

#include "formatter_support.h"
#include "textpane/eb_command.h"

using namespace textpane_test;

namespace {

// A Latin face, unlike the IPA faces, so that a test can see which characters were given a CJK
// face instead.
EbAttr Latin() { return Attr(u"DejaVu Sans", 200); }

TEST(Edit, LineEndsAndControlCharacters) {
  EbFormatter f;
  // CR LF becomes one line feed and so does a lone CR, which leaves five units with one attribute
  // record each.
  f.insertText(UnicodeString(u"a\r\nb\rc"), Attr());
  EXPECT_EQ(f.getText(), u"a\nb\nc");
  EXPECT_EQ(f.getAttribute().size(), 5u);
  // setText drops the tab along with the control character, while insertText and appendText below
  // keep tabs.
  f.setText(u"x\ty\u0001z");
  EXPECT_EQ(f.getText(), u"xyz");
  f.insertText(u"\t", Attr());
  EXPECT_EQ(f.getText(), u"xyz\t");
  f.appendText(u"\r\n\tq", Attr());
  EXPECT_EQ(f.getText(), u"xyz\t\nq");
  EXPECT_EQ(f.getCursor(), 4);  // appending leaves the cursor
}

TEST(Edit, CjkCharactersTakeTheDefaultCjkFace) {
  EbFormatter f;
  f.setDefaultCJK(u"IPAMincho");
  f.setDefault(Latin());
  f.inputString(u"ab漢");
  EXPECT_EQ(f.getAttr(0).getFaceName(), u"DejaVu Sans");
  // The face is chosen character by character: a and b keep the Latin default, and the kanji takes
  // the CJK one.
  EXPECT_EQ(f.getAttr(2).getFaceName(), u"IPAMincho");
  f.inputChar(U'字');
  EXPECT_EQ(f.getAttr(3).getFaceName(), u"IPAMincho");
  // An attribute passed in explicitly is treated like the default one, so its Latin face doesn't
  // reach the kanji.
  f.insertText(u"c字", Latin());
  EXPECT_EQ(f.getAttr(4).getFaceName(), u"DejaVu Sans");
  EXPECT_EQ(f.getAttr(5).getFaceName(), u"IPAMincho");
  // A Latin face on a mixed selection changes the Latin characters only; a CJK face changes all.
  f.selectAll();
  f.setAttr(Attr(u"DejaVu Serif", 200), ATTR_FACE);
  EXPECT_EQ(f.getAttr(0).getFaceName(), u"DejaVu Serif");
  EXPECT_EQ(f.getAttr(2).getFaceName(), u"IPAMincho");
  f.setAttr(Attr(u"IPAexGothic", 200), ATTR_FACE);
  EXPECT_EQ(f.getAttr(0).getFaceName(), u"IPAexGothic");
  EXPECT_EQ(f.getAttr(2).getFaceName(), u"IPAexGothic");
  // Applying a CJK face to the selection also makes it the default CJK face, in place of
  // IPAMincho.
  EXPECT_EQ(f.getDefaultCJK(), u"IPAexGothic");
}

// Attributes taken over from another text at an offset, as far as both
// reach, and a change of every record of a prefix that either applies whole
// or not at all.
TEST(Edit, AttributesFromAnotherTextAndChangesOfAPrefix) {
  // Six units: three of size 200, then the surrogate pair and c at size 300.
  EbFormatter from;
  from.appendText(u"'ab", Attr(u"IPAexGothic", 200));
  from.appendText(u"\U00020B9Fc", Attr(u"IPAexGothic", 300));
  EbFormatter f;
  f.appendText(u"xyzuvw", Latin());
  f.replaceAttr(1, from, 1);  // from's units 1..5 over f's 1..5
  const std::vector<EbAttr> got = f.getAttribute();
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0], Latin());
  for (int i = 1; i < 6; ++i) EXPECT_EQ(got[size_t(i)], from.getAttr(i)) << i;
  EbFormatter g;
  g.appendText(u"pq", Latin());
  g.replaceAttr(0, from, 5);  // only from's last unit is left
  EXPECT_EQ(g.getAttr(0).getFontSize(), 300);
  EXPECT_EQ(g.getAttr(1), Latin());
  // Offset 6 is the source's length and position 2 is the target's length, so neither call has
  // anything to copy.
  g.replaceAttr(0, from, 6);  // nothing past the end
  g.replaceAttr(2, from, 0);
  EXPECT_EQ(g.getAttr(0).getFontSize(), 300);
  g.replaceAttr(0, g, 1);  // within the text itself
  EXPECT_EQ(g.getAttr(0), Latin());

  const std::vector<EbAttr> before = from.getAttribute();
  // Makes a change that adds 100 to the size, or returns false and leaves the record alone where
  // the result would pass the limit.
  auto grow = [](int limit) {
    return [limit](EbAttr& a) {
      if (a.getFontSize() + 100 > limit) return false;
      a.setFontSize(a.getFontSize() + 100);
      return true;
    };
  };
  // The three records of 200 could grow to 300 within the limit, but the fourth would reach 400.
  // That one refusal must leave the first three unchanged as well.
  EXPECT_FALSE(from.changeAttrs(5, grow(350)));  // the 300 would pass 350
  EXPECT_EQ(from.getAttribute(), before);
  EXPECT_TRUE(from.changeAttrs(4, grow(400)));  // units, not characters: a pair's lead only
  // Units 0 to 2 went from 200 to 300 and the pair's lead from 300 to 400. Its trail, unit 4, lies
  // outside the prefix and stays at 300.
  const std::vector<int> sizes{300, 300, 300, 400, 300, 300};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(from.getAttr(i).getFontSize(), sizes[size_t(i)]) << i;
  // A change that makes one record equal to another keeps the two apart.
  EXPECT_TRUE(from.changeAttrs(3, grow(400)));
  EXPECT_EQ(from.getAttr(0).getFontSize(), 400);
  EXPECT_EQ(from.getAttr(3).getFontSize(), 400);
  // Before this change units 0 to 2 had the same 300 as unit 5, which must not grow along with
  // them.
  EXPECT_EQ(from.getAttr(5).getFontSize(), 300);
}

TEST(Edit, InputAttributeComesFromTheNeighbour) {
  EbFormatter f;
  f.insertText(u"a", Attr(u"IPAexGothic", 200));
  f.insertText(u"\n", Attr(u"IPAexGothic", 300));
  f.insertText(u"b", Attr(u"IPAexGothic", 400));
  f.setCursorPosition(2, 0);
  f.setDefaultAttr();
  EXPECT_EQ(f.getDefault().getFontSize(), 400);  // after a line feed: the character after
  // Position 1 doesn't follow a line feed, so the character before it gives the attribute: a, at
  // 200.
  f.setCursorPosition(1, 0);
  f.setDefaultAttr();
  EXPECT_EQ(f.getDefault().getFontSize(), 200);
  f.setCursorPosition(3, 0);
  f.deleteSelectRange();
  f.setCursorPosition(2, 0);
  // Removes b, so that no character follows the line feed and the choice made at position 2 above
  // is no longer open.
  f.deleteChar();
  f.setDefaultAttr();
  EXPECT_EQ(f.getDefault().getFontSize(), 300);  // at the end: the last character, a line feed
}

TEST(Edit, AssignmentLeavesTheCompositionOut) {
  EbFormatter f;
  f.setAreaExpandable(true);
  f.inputString(u"ab");
  f.inputImeString(u"かな", {0, 2}, {0, 0}, 2, 0);
  EXPECT_EQ(f.getText(), u"abかな");
  // The copy constructor takes over the composition and the expandable setting. Assignment takes
  // neither, and puts the cursor back to 2, where the composition began.
  EbFormatter copy(f), assigned;
  assigned = f;
  EXPECT_EQ(copy.getText(), u"abかな");
  EXPECT_TRUE(copy.isExpandable());
  EXPECT_EQ(assigned.getText(), u"ab");
  EXPECT_FALSE(assigned.isExpandable());
  EXPECT_EQ(assigned.getCursor(), 2);
  // With the composition at the start there is no text before it, and only its own one unit may be
  // cut.
  EbFormatter atZero;
  atZero.inputString(u"xy");
  atZero.setCursorPosition(0, 0);
  atZero.inputImeString(u"か", {0, 1}, {0}, 1, 0);
  EXPECT_EQ(atZero.getText(), u"かxy");
  assigned = atZero;
  EXPECT_EQ(assigned.getText(), u"xy");
}

TEST(Edit, ThreeClauseComposition) {
  EbFormatter f;
  EbAttr a = Attr();
  // A colour with three different components, so that the lightened and inverted colours expected
  // below can't be confused with black or white.
  a.m_textColor = QXColor(0x102030u);
  f.setDefault(a);
  // Clauses かな|漢字|です, the second being converted.
  f.inputImeString(u"かな漢字です", {0, 2, 4, 6}, {0, 0, 1, 1, 0, 0}, 2, 0);
  ASSERT_EQ(f.getText(), u"かな漢字です");
  const QXColor base(0x102030u);
  // Clauses not being converted keep the text colour and get only an underline in its lighter
  // shade.
  for (int i : {0, 1, 4, 5}) {
    EXPECT_EQ(f.getAttr(i).m_underlineColor, base.getLight()) << i;
    EXPECT_EQ(f.getAttr(i).m_textColor, base) << i;
    EXPECT_TRUE(f.getAttr(i).m_backgroundColor.isTransparent()) << i;
  }
  for (int i : {2, 3}) {
    EXPECT_FALSE(f.getAttr(i).getFontUnderline()) << i;
    // The inverse of the text colour: 0xFFFFFF - 0x102030 = 0xEFDFCF.
    EXPECT_EQ(f.getAttr(i).m_textColor, QXColor(0xEFDFCFu)) << i;
    EXPECT_EQ(f.getAttr(i).m_backgroundColor, base.getLight()) << i;
  }
  EXPECT_EQ(f.getImeCharCount(), 6);
  EXPECT_EQ(f.getCaret().left, f.getCaret(6, false).left);  // the caret goes behind the composition
  // The colours and underlines of the composition stay in its own records and don't get into the
  // default for later input.
  EXPECT_EQ(f.getDefault(), a);
  EXPECT_FALSE(f.onMouse({0, 0}, false));  // no hit testing during a composition
  EXPECT_TRUE(f.cancelImeString(0));
  EXPECT_EQ(f.getText(), u"");
  // The first call has removed the composition, so there is nothing left to cancel.
  EXPECT_FALSE(f.cancelImeString(0));
}

TEST(Edit, DeleteAndBackspaceRecordsJoin) {
  EbFormatter f;
  f.inputString(u"abcd");
  f.setCursorPosition(1, 0);
  EbCommand del;
  for (int i = 0; i < 2; ++i) {
    // The record is made before the deletion, while the character is still there to be read. Both
    // deletions happen at position 1, so c is added behind b.
    del.setCommand(COMMAND_DELETE, f);
    f.deleteChar();
  }
  EXPECT_EQ(del.getText(), u"bc");
  EXPECT_EQ(f.getText(), u"ad");
  del.undo(f);
  EXPECT_EQ(f.getText(), u"abcd");
  EbCommand back;
  f.setCursorPosition(3, 0);
  for (int i = 0; i < 2; ++i) {
    // Backspace is a step back followed by a forward deletion, and the record is made between the
    // two. It takes c at 2 and then b at 1, so the later character goes in front and the start
    // moves down to 1.
    f.setCursorPosition(f.getCursorPosition(-1), 0);
    back.setCommand(COMMAND_BACKSPACE, f);
    f.deleteChar();
  }
  EXPECT_EQ(back.getText(), u"bc");
  EXPECT_EQ(back.getStart(), 1);
  back.undo(f);
  EXPECT_EQ(f.getText(), u"abcd");
}

TEST(Edit, UndoOfSelectionDeletesAndAttributes) {
  EbFormatter f;
  f.inputString(u"abcdef");
  f.setSelectRange(1, 4);
  EbCommand sel;
  sel.setCommand(COMMAND_DELETE_SELECTION, f);
  f.deleteSelectRange();
  sel.undo(f);
  EXPECT_EQ(f.getText(), u"abcdef");
  EXPECT_EQ(f.getSelectStartPosition(), 1);
  EXPECT_EQ(f.getSelectEndPosition(), 4);
  EbCommand rem;
  // Uses the selection that the undo above restored. This kind of record brings the text back as
  // the other does, but leaves it unselected.
  rem.setCommand(COMMAND_REMOVE, f);
  f.deleteSelectRange();
  rem.undo(f);
  EXPECT_EQ(f.getText(), u"abcdef");
  EXPECT_FALSE(f.isSelected());
  f.setSelectRange(0, 2);
  EbCommand attr;
  attr.setCommand(COMMAND_ATTRIBUTE, f);
  EbAttr bold = f.getDefault();
  bold.setFontBold(true);
  f.setAttr(bold, ATTR_WEIGHT);
  EXPECT_TRUE(f.getAttr(0).getFontBold());
  attr.undo(f);
  EXPECT_FALSE(f.getAttr(0).getFontBold());
  EbCommand typing;
  f.setCursorPosition(6, 0);
  typing.setCommand(COMMAND_TYPING, f);
  f.inputString(u"xyz");
  // A record of added text is closed after the edit, once the text is in. Deletions and attribute
  // changes record what is there beforehand and need no closing call.
  typing.endCommand(f);
  typing.undo(f);
  EXPECT_EQ(f.getText(), u"abcdef");
}

// Random edits recorded with EbCommand and undone in reverse give the text
// and every record back.
TEST(Edit, RandomScriptsUndoExactly) {
  // The seed is fixed, so a failing round can be run again.
  std::mt19937 rng(42);
  const EbAttr faces[] = {Attr(u"IPAexGothic", 200), Latin(), Attr(u"IPAMincho", 260)};
  for (int round = 0; round < 20; ++round) {
    EbFormatter f;
    f.setSize(QXSizeT<int32_t>(900, 5000));
    f.appendText(u"あいうabc漢\nde\U00020B9Ff", Latin());
    // states[i] holds the text and records as they were just before commands[i]. A skipped step
    // adds to neither vector, which keeps the indexes in line.
    std::vector<std::pair<UnicodeString, std::vector<EbAttr>>> states;
    std::vector<EbCommand> commands;
    for (int step = 0; step < 15; ++step) {
      std::pair<UnicodeString, std::vector<EbAttr>> before(f.getText(), f.getAttribute());
      const int32_t len = f.getLength();
      // The remainder of len + 1 lets the end of the text be chosen too, and getCharStart keeps
      // the position out of a surrogate pair.
      const int32_t a = f.getCharStart(int32_t(rng() % uint32_t(len + 1)));
      const int32_t b = f.getCharStart(int32_t(rng() % uint32_t(len + 1)));
      EbCommand c;
      switch (rng() % 5) {
        case 0:
          f.setCursorPosition(a, 0);
          c.setCommand(COMMAND_INSERT, f);
          f.insertText(u"x漢\U0001F600", faces[rng() % 3]);
          c.endCommand(f);
          break;
        case 1:
          if (a >= len) continue;
          f.setCursorPosition(a, 0);
          c.setCommand(COMMAND_DELETE, f);
          f.deleteChar();
          break;
        case 2:
          if (a == b) continue;
          // a may be greater than b, so selections made backwards are recorded and undone as well.
          f.setSelectRange(a, b);
          c.setCommand(COMMAND_DELETE_SELECTION, f);
          f.deleteSelectRange();
          break;
        case 3:
          if (a == b) continue;
          f.setSelectRange(a, b);
          c.setCommand(COMMAND_ATTRIBUTE, f);
          // A random mask, so the change may take over some parts of the attribute and leave
          // others.
          f.setAttr(faces[rng() % 3], int32_t(rng() % 0x1000));
          break;
        default:
          f.setCursorPosition(a, 0);
          c.setCommand(COMMAND_TYPING, f);
          f.inputString(u"q\U00020B9F");
          c.endCommand(f);
          break;
      }
      // Asks for layout between edits, so that later edits and undos work on a text that already
      // has lines.
      f.getCaret();
      commands.push_back(c);
      states.push_back(std::move(before));
    }
    // The test comes before the decrement, so the unsigned index runs from the last command down
    // to 0 without wrapping. The state is compared after each undo, which shows the command that
    // went wrong.
    for (size_t i = commands.size(); i-- > 0;) {
      commands[i].undo(f);
      EXPECT_EQ(f.getText(), states[i].first) << "round " << round << " undo " << i;
      EXPECT_TRUE(f.getAttribute() == states[i].second) << "round " << round << " undo " << i;
    }
  }
}

}  // namespace
