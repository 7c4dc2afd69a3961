// Caret, hit testing, keys by writing mode, word selection, and properties
// over generated texts: hit(caret(p)) == p, lines partition the text, lazy
// layout after edits equals layout from scratch.
#include <gtest/gtest.h>

#include <random>

#include "formatter_support.h"

using namespace textpane_test;

namespace {

// Sets the shared modifier state for one scope. The destructor runs even when a failed ASSERT
// returns early, so a held key can't reach later tests. It releases both keys rather than
// restoring what was set before, so instances must not be nested.
struct KeyState {
  KeyState(bool shift, bool ctrl) { setKeyModifiers(shift, ctrl); }
  ~KeyState() { setKeyModifiers(false, false); }
};

TEST(Caret, WrapPointShowsOnEitherLine) {
  EbFormatter f;
  // A width of 700 takes three characters of 200 and leaves 100, too little for a fourth, so
  // position 3 is both the end of the first line and the start of the second.
  Prepare(f, u"あいうえお", 3 * 200 + 100);
  const QXRectT<int32_t> end = f.getCaret(3, true), start = f.getCaret(3, false);
  EXPECT_EQ(end.left, 600);
  EXPECT_EQ(start.left, 0);
  EXPECT_LT(end.top, start.top);
  // The caret's thickness comes from the line it stands on, a twentieth of its height in integer
  // division.
  EXPECT_EQ(end.right - end.left, f.getLines()[0].m_height / 20);
  // End sets the flag at the wrap point, a horizontal move clears it.
  f.setCursorPosition(1, 0);
  EXPECT_TRUE(f.onKey(VK_END));
  EXPECT_EQ(f.getCursor(), 3);
  EXPECT_TRUE(f.isAtLineEnd());
  // Without arguments getCaret takes the cursor and the line-end flag, so it must show on the
  // upper line here.
  EXPECT_EQ(f.getCaret().top, end.top);
  EXPECT_TRUE(f.onKey(VK_LEFT));
  EXPECT_FALSE(f.isAtLineEnd());
  EXPECT_EQ(f.getCursor(), 2);
}

TEST(Caret, LineMovesStopAtTheEnds) {
  EbFormatter f;
  Prepare(f, u"あい\nう", 1000);
  f.setCursorPosition(0, 0);
  f.setHorizontalPosition();
  EXPECT_FALSE(f.onKey(VK_UP));
  EXPECT_TRUE(f.onKey(VK_DOWN));
  // The line feed takes position 2, so the second line starts at 3.
  EXPECT_EQ(f.getCursor(), 3);
  EXPECT_FALSE(f.onKey(VK_DOWN));
  {
    KeyState ctrl(false, true);
    EXPECT_TRUE(f.onKey(VK_HOME));
    EXPECT_EQ(f.getCursor(), 0);
  }
  f.setCursorPosition(0, 0);
  EXPECT_TRUE(f.onKey(VK_END));
  EXPECT_EQ(f.getCursor(), 2);  // before the line feed
  // A key that has nowhere to go returns false, and so does one that doesn't move the caret.
  EXPECT_FALSE(f.onKey(VK_END));
  EXPECT_FALSE(f.onKey(0x41));
}

// A text set whole leaves the caret at its end, and line moves start from that caret's place,
// in the formatter and in a copy made before the place was read.
TEST(Caret, LineMovesAfterANewTextStartAtItsEnd) {
  EbFormatter f;
  Prepare(f, u"あい\nうえお", 2000);
  EbFormatter copy(f);
  for (EbFormatter* g : {&f, &copy}) {
    ASSERT_EQ(g->getCursor(), 6);
    EXPECT_EQ(g->getRememberedHorizontalPosition(), g->getCaret(6, false).left);
    EXPECT_TRUE(g->onKey(VK_UP));
    EXPECT_EQ(g->getCursor(), 2);  // the shorter line's end, before the line feed
    // The way back aims at the remembered 600, not at the 400 where the shorter line stopped the
    // caret; otherwise it would end at 5.
    EXPECT_TRUE(g->onKey(VK_DOWN));
    EXPECT_EQ(g->getCursor(), 6);
  }
  // Read only by a line move.
  Prepare(f, u"あいうえ\nう", 2000);
  // The caret stands after う at 200, which is position 1 in the line above. A place of 600 kept
  // from the previous text would lead to 3.
  EXPECT_TRUE(f.onKey(VK_UP));
  EXPECT_EQ(f.getCursor(), 1);
}

TEST(Caret, KeysFollowTheWritingMode) {
  struct Case {
    QXWritingMode::Mode mode;
    int nextChar, nextLine;
  };
  // The next character lies along the line's direction and the next line along the direction in
  // which lines stack, so for TB_RL those are Down and Left.
  for (const Case& c : {Case{QXWritingMode::LR_TB, VK_RIGHT, VK_DOWN}, Case{QXWritingMode::TB_RL, VK_DOWN, VK_LEFT},
                        Case{QXWritingMode::RL_BT, VK_LEFT, VK_UP}, Case{QXWritingMode::BT_LR, VK_UP, VK_RIGHT}}) {
    SCOPED_TRACE(c.mode);
    EbFormatter f;
    Prepare(f, u"あい\nうえ", 1000, Attr(), QXWritingMode(c.mode));
    f.setCursorPosition(0, 0);
    f.setHorizontalPosition();
    EXPECT_TRUE(f.onKey(c.nextChar));
    EXPECT_EQ(f.getCursor(), 1);
    EXPECT_TRUE(f.onKey(c.nextLine));
    // The second line starts at 3, and the move keeps the place of one character into the line: 3
    // + 1.
    EXPECT_EQ(f.getCursor(), 4);
  }
}

TEST(Caret, ShiftExtendsTheSelection) {
  EbFormatter f;
  Prepare(f, u"あいう", 1000);
  f.setCursorPosition(0, 0);
  {
    // Shift is held only inside this block. The anchor stays where the first shifted move began,
    // and the unshifted move after the block drops the selection.
    KeyState shift(true, false);
    EXPECT_TRUE(f.onKey(VK_RIGHT));
    EXPECT_TRUE(f.onKey(VK_RIGHT));
  }
  EXPECT_EQ(f.getSelectAnchor(), 0);
  EXPECT_EQ(f.getCursor(), 2);
  EXPECT_TRUE(f.onKey(VK_RIGHT));
  EXPECT_FALSE(f.isSelected());
}

TEST(Caret, ClicksPlaceTheCursorByHalves) {
  EbFormatter f;
  Prepare(f, u"あい\nう", 1000);
  // Ten units below the caret's top is certain to lie within the first line.
  const int32_t y = f.getCaret(0, false).top + 10;
  f.setCursorPosition(0, 0);
  EXPECT_FALSE(f.onMouse({90, y}, false));  // left half of あ: before it, as it already was
  // A character is 200 wide, so its middle is at 100: 90 falls before it and 110 after it.
  EXPECT_TRUE(f.onMouse({110, y}, false));
  EXPECT_EQ(f.getCursor(), 1);
  EXPECT_TRUE(f.onMouse({900, y}, false));  // beyond the end: before the line feed
  EXPECT_EQ(f.getCursor(), 2);
  // The line ends in a line feed and not at a wrap, so position 2 has one place only and needs no
  // flag.
  EXPECT_FALSE(f.isAtLineEnd());
  EXPECT_TRUE(f.onMouse({10, y}, true));  // a drag keeps the anchor at the old cursor
  EXPECT_EQ(f.getSelectAnchor(), 2);
  EXPECT_EQ(f.getCursor(), 0);
  EXPECT_TRUE(f.onMouse({10, 100000}, false));  // below the last line: the last line
  EXPECT_EQ(f.getCursor(), 3);
  EXPECT_FALSE(f.isSelected());
}

TEST(Caret, WordSelectionByScript) {
  struct Case {
    const char16_t* text;
    int32_t cursor;
    int32_t start, end;
  };
  // A run of kanji or katakana takes in the hiragana after it, from whichever part the cursor is
  // in, but hiragana doesn't run on into katakana. The long vowel mark belongs to its katakana, a
  // comma goes with the word before it and a space does not. A cursor at the end of the text takes
  // the last word.
  const Case cases[] = {
      {u"漢字かな", 0, 0, 4}, {u"ひらカナ", 0, 0, 2}, {u"漢字abc", 0, 0, 2},  {u"漢字、あ", 0, 0, 3},
      {u"abc def", 1, 0, 3},  {u"abc def", 7, 4, 7}, {u"カナひら", 3, 0, 4}, {u"ひらカナ", 3, 2, 4},
      {u"コーヒーを", 0, 0, 5}, {u"漢字コーヒー", 4, 2, 6}, {u"ab コーヒー", 3, 3, 7}, {u"漢字かな", 3, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.text));
    EbFormatter f;
    Prepare(f, c.text, 5000);
    f.setCursorPosition(c.cursor, 0);
    f.selectWord();
    EXPECT_EQ(f.getSelectStartPosition(), c.start);
    EXPECT_EQ(f.getSelectEndPosition(), c.end);
  }
}

TEST(Caret, RepaintStartsAndBands) {
  EbFormatter f;
  Prepare(f, u"あいうえお", 3 * 200 + 100);
  f.setCursorPosition(4, 0);
  // An edit at the start of a wrapped line may change the line before it.
  EXPECT_EQ(f.getInvalidatePosition(1), f.getCaret(2, false));
  f.setCursorPosition(5, 0);
  // One back from 5 is 4, inside the second line, so the repaint starts right there. One back from
  // 4 was 3, the wrap point, and that went back one more, to 2.
  EXPECT_EQ(f.getInvalidatePosition(1), f.getCaret(4, false));
  // Layout is lazy, so the count is asked for first to have both lines present in getLines.
  f.getLineCount();
  const int32_t adv = f.getLines()[0].m_advance;
  // A band that covers the first line gives the second line's band in return.
  const QXRectT<int32_t> band = f.getNextInvalidateLine(QXRectT<int32_t>(0, 0, 0, adv));
  EXPECT_EQ(band.top, adv);
  EXPECT_EQ(band.bottom, 2 * adv);
  EXPECT_EQ(f.getCursorLineHeight(), f.getLines()[1].m_advance);
  const QXSizeT<int32_t> need = f.getExpandSize();
  // The width is that of the longest line, three characters, and not the 700 of the box.
  EXPECT_EQ(need.width, 600);
  EXPECT_EQ(need.height, 2 * adv);
  EbFormatter empty;
  EXPECT_EQ(empty.getExpandSize().width, empty.getDefault().getFontSize() / 2);
}

TEST(Caret, SelectionQueries) {
  EbFormatter f;
  Prepare(f, u"あいう", 1000);
  EXPECT_EQ(f.getSelectStartPosition(), -1);
  EXPECT_EQ(f.getSelectStart(), QXRectT<int32_t>(0, 0, 0, 0));
  f.selectAll();
  EXPECT_TRUE(f.isSelectAll());
  EXPECT_EQ(f.getSelectStart(), f.getCaret(0, false));
  // The anchor is 2 and the cursor 1. The start and end queries put them in order.
  f.setSelectRange(2, 1);
  EXPECT_FALSE(f.isSelectAll());
  EXPECT_EQ(f.getSelectStartPosition(), 1);
  EXPECT_EQ(f.getSelectEndPosition(), 2);
  // The argument is an offset from the cursor at 1, and the result is held within 0 and the
  // length, 3.
  EXPECT_EQ(f.getCursorPosition(5), 3);
  EXPECT_EQ(f.getCursorPosition(-5), 0);
  // 3 + 1 lies past the end, so the move is refused and the cursor stays, yet the selection is
  // dropped.
  EXPECT_FALSE(f.setCursorPosition(3, 1));
  EXPECT_EQ(f.getCursor(), 1);
  EXPECT_FALSE(f.isSelected());
  EXPECT_TRUE(f.setCursorPosition(3, -2));
  EXPECT_EQ(f.getCursor(), 1);
}

// Texts of kana, kanji, Latin words, digits, punctuation, a supplementary
// character and line feeds, each character with a positive width.
UnicodeString Generate(std::mt19937& rng, int n) {
  static const char16_t* pieces[] = {u"あ", u"い", u"カ", u"漢", u"字", u"。", u"、", u"「", u"」", u"ー",
                                     u"a",  u"b",  u"W",  u"1",  u"2",  u",",  u".",  u" ",  u"(",  u")",
                                     u"\U00020B9F", u"\n"};
  std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
  UnicodeString s;
  // n counts pieces, not code units: the supplementary character adds two units, so the text can
  // be longer than n.
  for (int i = 0; i < n; ++i) s += pieces[pick(rng)];
  return s;
}

// One combination of settings for the property tests. A pitch of 0 means that Configure doesn't
// set it.
struct Layout {
  QXWritingMode::Mode mode;
  ALIGN textAlign, lineAlign;
  int32_t pitch;
  int32_t linePitch;
};

void Configure(EbFormatter& f, const UnicodeString& text, const Layout& l) {
  Prepare(f, text, 1300, Attr(u"IPAexGothic", 200), QXWritingMode(l.mode));
  const bool vertical = QXWritingMode(l.mode).isVertical();
  // The sides are swapped for vertical modes, so a line has 1500 to run along in every mode and
  // the lines have 6000 to stack in.
  f.setSize(vertical ? QXSizeT<int32_t>(6000, 1500) : QXSizeT<int32_t>(1500, 6000));
  f.setMargin(QXRectT<int32_t>(50, 60, 150, 40));
  f.setTextAlign(l.textAlign);
  f.setLineAlign(l.lineAlign);
  if (l.pitch) f.setTextPitch(l.pitch);
  if (l.linePitch) f.setLinePitch(l.linePitch);
}

// Four modes by five alignments give 20 layouts. The character pitch is tried with centring only
// and the line pitch with end alignment only.
std::vector<Layout> Layouts() {
  std::vector<Layout> out;
  for (auto mode : {QXWritingMode::LR_TB, QXWritingMode::TB_RL, QXWritingMode::RL_BT, QXWritingMode::BT_LR})
    for (ALIGN a : {ALIGN_START, ALIGN_CENTER, ALIGN_END, ALIGN_JUSTIFY, ALIGN_BOTH})
      out.push_back({mode, a, ALIGN(int(a) % 4), a == ALIGN_CENTER ? 230 : 0, a == ALIGN_END ? 500 : 0});
  return out;
}

TEST(CaretProperty, HitOfCaretIsThePosition) {
  std::mt19937 rng(20261217);
  int checked = 0, total = 0;
  for (const Layout& l : Layouts()) {
    for (int round = 0; round < 3; ++round) {
      const UnicodeString text = Generate(rng, 40);
      SCOPED_TRACE(testing::Message() << "mode " << l.mode << " align " << l.textAlign << " text " << utf8(text));
      EbFormatter f;
      Configure(f, text, l);
      const int32_t n = f.getLineCount();
      ASSERT_GE(n, 1);
      const int32_t inlineSize = f.getStart() + f.getInlineWidth() + f.getEnd();
      // Steps by whole characters, so the middle of a surrogate pair is not tried. At the end of
      // the text p + 1 ends the loop, after the end position itself has been checked.
      for (int32_t p = 0; p <= f.getLength(); p = p < f.getLength() ? f.getCharLimit(p) : p + 1) {
        // The two flags give different carets at a wrap point, and a click on either must lead
        // back to the same position.
        for (bool atEnd : {false, true}) {
          const QXRectT<int32_t> c = f.getCaret(p, atEnd);
          ASSERT_LE(c.right, inlineSize - 1);
          if (c.right == inlineSize - 1) continue;  // pulled back from the end edge
          const EbLine& line = f.getLine(p, atEnd);
          if (line.m_extent > f.getInlineWidth()) continue;  // hanging characters overlap the spacing
          f.clearSelect();
          f.onMouse({c.left, c.top}, false);
          EXPECT_EQ(f.getCursor(), p) << "at line end " << atEnd;
          ++checked;
        }
        ++total;
      }
    }
  }
  // A position adds one to total but up to two to checked, so this fails if the skips above leave
  // too little tested.
  EXPECT_GT(checked, total);  // most positions, both ways
}

TEST(CaretProperty, LinesPartitionTheTextAndLazyLayoutMatchesAFreshOne) {
  std::mt19937 rng(7);
  for (const Layout& l : Layouts()) {
    EbFormatter f;
    Configure(f, Generate(rng, 30), l);
    for (int step = 0; step < 12; ++step) {
      std::uniform_int_distribution<int> at(0, f.getLength());
      // Rounded down to a character's start, so that no edit begins inside a surrogate pair.
      f.setCursorPosition(f.getCharStart(at(rng)), 0);
      switch (rng() % 4) {
        case 0: f.inputString(Generate(rng, 1 + int(rng() % 6))); break;
        case 1:
          if (f.getCursor() < f.getLength()) f.deleteChar();
          break;
        case 2: {
          EbAttr big = Attr(u"IPAMincho", 200 + int(rng() % 5) * 40);
          f.setSelectRange(f.getCursor(), f.getCharLimit(f.getCursor()));
          f.setAttr(big, ATTR_FACE | ATTR_SIZE);
          f.clearSelect();
          break;
        }
        default: f.invalidateLine(f.getCursor()); break;
      }
      // Stopping at a random position leaves some lines without layout, so the next edit meets a
      // text that is only partly laid out.
      f.getCaret(std::min(f.getLength(), int32_t(rng() % 40)), false);  // a partial layout
      EbFormatter fresh;
      // Kept apart from the declaration so that operator= runs and not the copy constructor.
      fresh = f;
      const int32_t n = f.getLineCount();
      // ASSERT, because the loop below indexes both line vectors up to n. The call also completes
      // the layout of fresh.
      ASSERT_EQ(fresh.getLineCount(), n) << "mode " << l.mode << " step " << step;
      for (int32_t i = 0; i < n; ++i) EXPECT_TRUE(f.getLines()[size_t(i)] == fresh.getLines()[size_t(i)]) << i;
      EXPECT_EQ(f.getTotalAdvance(), fresh.getTotalAdvance());
      EXPECT_EQ(f.getMaxExtent(), fresh.getMaxExtent());
      int32_t next = 0;
      // Lines must follow one another without gap or overlap: each starts where the one before
      // ended, and only the line at the end of the text may be empty.
      for (const EbLine& line : f.getLines()) {
        EXPECT_EQ(line.m_start, next);
        EXPECT_TRUE(line.m_length > 0 || line.isEof());
        next = line.nextLineStart();
      }
      EXPECT_EQ(next, f.getLength());
      EXPECT_TRUE(f.getLines().back().isEof());
    }
  }
}

}  // namespace
