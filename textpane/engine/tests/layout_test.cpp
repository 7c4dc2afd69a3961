// Line layout: breaking, hanging punctuation, the prohibition rules, grids
// and line heights.
#include <gtest/gtest.h>

#include "formatter_support.h"

using namespace textpane_test;
using Lines = std::vector<std::u16string>;

namespace {

// An empty text still lays out to one line, so getLines()[0] exists once getLineCount has run.
// Nothing is set beforehand, so the expected height comes from the default size: 158 for the
// ascent plus 35 for the descent, each rounded on its own, make 193.
TEST(Layout, EmptyTextHasOneEndOfTextLine) {
  EbFormatter f;
  EXPECT_EQ(f.getLength(), 0);
  EXPECT_EQ(f.getLineCount(), 1);
  const EbLine& l = f.getLines()[0];
  EXPECT_EQ(l.m_start, 0);
  EXPECT_EQ(l.m_charCount, 0);
  EXPECT_TRUE(l.isEof());
  EXPECT_EQ(l.m_height, ebMulDiv(1802, 180, 2048) + ebMulDiv(401, 180, 2048));
  EXPECT_EQ(f.getCursor(), 0);
  EXPECT_FALSE(f.isSelected());
  EXPECT_EQ(f.getAttr(), f.getDefault());
}

TEST(Layout, BreaksAndProhibitions) {
  const EbAttr a = Attr();
  struct Case {
    const char* name;
    UnicodeString text;
    // Excludes the end margin, which the loop adds to the area and then takes away again as the
    // right margin. Widths such as ExtentOf(u"abcd") + 1 let that prefix fit with one twip to
    // spare, so the next character is the one that overflows.
    int32_t width;     // inline width
    int32_t endMargin;  // room for hanging
    Lines lines;
  };
  // A kana is as wide as the font size, so five fill 1000 twips. A full stop after them would end
  // at 1200: with an end margin of 200 it hangs there, and without one it wraps. It may not start
  // a line, so the kana before it goes down too.
  const int32_t kana = 200;
  const std::vector<Case> cases = {
      {"full stop hangs into the end margin", u"あいうえお。かき", 5 * kana, kana, {u"あいうえお。", u"かき"}},
      {"hiragana in its place wraps", u"あいうえおかき", 5 * kana, kana, {u"あいうえお", u"かき"}},
      {"without an end margin the stop cannot hang and takes a kana along", u"あいうえお。か", 5 * kana, 0,
       {u"あいうえ", u"お。か"}},
      {"opening parenthesis moves down with the letter", u"xx (bcd", ExtentOf(u"xx (") + 1, 0, {u"xx ", u"(bc", u"d"}},
      {"a number moves whole", u"ab 12,345", ExtentOf(u"ab 12,34") + 1, 0, {u"ab ", u"12,345"}},
      {"a word moves whole", u"ab cdef", ExtentOf(u"ab cde") + 1, 0, {u"ab ", u"cdef"}},
      {"a word that fills the line breaks at the width", u"abcdefgh", ExtentOf(u"abcd") + 1, 0,
       {u"abcd", u"efgh"}},
      {"a number that fills the line breaks at the width", u"12,345678", ExtentOf(u"12,3") + 1, 0,
       {u"12,3", u"456", u"78"}},
      {"a space that does not fit stays", u"abc d", ExtentOf(u"abc") + 1, 0, {u"abc ", u"d"}},
      {"closing bracket does not start a line", u"あいう」え", 3 * kana, 0, {u"あい", u"う」え"}},
      {"a character wider than the line stands alone", u"あい", kana / 2, 0, {u"あ", u"い"}},
      {"line feeds end lines; an empty last line follows", u"あ\nい\n", 5 * kana, 0, {u"あ\n", u"い\n", u""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EbFormatter f;
    Prepare(f, c.text, c.width + c.endMargin, a);
    f.setMargin(QXRectT<int32_t>(0, 0, c.endMargin, 0));
    EXPECT_EQ(LineTexts(f), c.lines);
  }
}

// At 400 twips a line would hold two kana. The expandable area ignores that width, so the ten kana
// before the line feed stay together and give the extent of 10 * 200 = 2000.
TEST(Layout, ExpandableAreaBreaksOnlyAtLineFeeds) {
  EbFormatter f;
  Prepare(f, u"あいうえおかきくけこ\nさし", 400);
  f.setAreaExpandable(true);
  EXPECT_EQ(LineTexts(f), (Lines{u"あいうえおかきくけこ\n", u"さし"}));
  EXPECT_EQ(f.getMaxExtent(), 2000);
  const QXSizeT<int32_t> need = f.getExpandSize();
  EXPECT_EQ(need.width, 2000);
}

TEST(Layout, LineHeightsAdvancesAndLeading) {
  // Ascent 1802 and descent 401 at 381 twips give a height of 335 + 75.
  EbFormatter f;
  Prepare(f, u"あい\nう", 2000, Attr(u"IPAexGothic", 381));
  // Called for its effect: getLines returns what has been laid out so far and does not start a
  // layout itself.
  f.getLineCount();
  const EbLine first = f.getLines()[0];
  EXPECT_EQ(first.m_height, 410);
  EXPECT_EQ(first.m_descent, 75);
  EXPECT_EQ(first.m_leading, ebMulDiv(614, 381, 2048));
  EXPECT_EQ(first.m_advance, 410 + ebMulDiv(614, 381, 2048));
  // With a line pitch the advance is a whole number of pitches. The line is 410 high and does not
  // fit into one pitch of 400, so it takes two, 800, and the two lines together 1600.
  f.setLinePitch(400);
  f.getLineCount();
  EXPECT_EQ(f.getLines()[0].m_advance, 800);
  EXPECT_EQ(f.getLines()[0].m_leading, 0);  // the font's own line gap, none in this face
  EXPECT_EQ(f.getTotalAdvance(), 1600);
  f.setLinePitch(0);
  f.setLineSpacing(0);
  // Drops the lines from the first one on, so that the next getLineCount lays them out with the
  // new spacing.
  f.invalidateLine(0);
  f.getLineCount();
  for (const EbLine& l : f.getLines()) EXPECT_EQ(l.m_advance, l.m_height);
}

// The text is inserted in two pieces because Prepare gives one attribute to the whole text. The
// empty line has no character of its own to measure; at the line feed's 400 twips it is 352 + 78 =
// 430 high, where the kana's 200 would give 215.
TEST(Layout, LastEmptyLineTakesTheLineFeedsAttribute) {
  EbFormatter f;
  Prepare(f, u"", 2000);
  f.insertText(u"あ", Attr(u"IPAexGothic", 200));
  f.insertText(u"\n", Attr(u"IPAexGothic", 400));
  f.getLineCount();
  ASSERT_EQ(f.getLines().size(), 2u);
  EXPECT_EQ(f.getLines()[1].m_height, ebMulDiv(1802, 400, 2048) + ebMulDiv(401, 400, 2048));
}

TEST(Layout, CharacterGrid) {
  EbFormatter f;
  Prepare(f, u"aあいうえおか", 1000);
  // The pitch is derived from the count: 1000 / 4 = 250. Each character takes one cell, the narrow
  // Latin letter included, so four of them fill the line.
  f.setInlineCharCount(4);
  EXPECT_EQ(f.getTextPitch(), 250);
  EXPECT_EQ(LineTexts(f), (Lines{u"aあいう", u"えおか"}));
  EXPECT_EQ(f.getLines()[0].m_extent, 1000);
  // Resizing derives the pitch again from the stored count, rounding down: 1010 / 4 gives 252.
  f.setSize(QXSizeT<int32_t>(1010, 100000));
  EXPECT_EQ(f.getTextPitch(), 252);
  f.setTextPitch(150);  // widths 200 take two cells
  // Setting a pitch directly puts the count back to 1. Widths then round up to whole cells of 150:
  // 200 becomes 300, while 300 is already a multiple and stays.
  EXPECT_EQ(f.getInlineCharCount(), 1);
  EXPECT_EQ(f.getGridWidth(200), 300);
  EXPECT_EQ(f.getGridWidth(300), 300);
  f.setAreaExpandable(true);
  EXPECT_EQ(f.getTextPitch(), 150);  // a pitch set directly stays
}

TEST(Layout, SettingsAndSides) {
  EbFormatter f;
  // RL_TB is not taken up: the formatter reports the default mode afterwards. The table below
  // holds the modes that are.
  f.setWritingMode(QXWritingMode(QXWritingMode::RL_TB));
  EXPECT_EQ(f.getWritingMode(), QXWritingMode());
  f.setSize(QXSizeT<int32_t>(1000, 2000));
  f.setMargin(QXRectT<int32_t>(10, 20, 30, 40));
  struct Case {
    QXWritingMode::Mode mode;
    // The margins are physical (left, top, right, bottom), and the mode decides which of them is
    // start, end, before or after. The reach is the limit plus the end margin, the room for
    // hanging: 960 + 30 = 990 in LR_TB, but 960 + 10 = 970 in RL_BT, where the end is on the left.
    int start, end, before, after, inlineWidth, block, limit, reach;
  };
  const Case cases[] = {
      {QXWritingMode::LR_TB, 10, 30, 20, 40, 960, 1940, 960, 990},
      {QXWritingMode::TB_RL, 20, 40, 30, 10, 1940, 960, 1940, 1980},
      {QXWritingMode::RL_BT, 30, 10, 40, 20, 960, 1940, 960, 970},
      {QXWritingMode::BT_LR, 40, 20, 10, 30, 1940, 960, 1940, 1960},
  };
  for (const Case& c : cases) {
    f.setWritingMode(c.mode);
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(f.getStart(), c.start);
    EXPECT_EQ(f.getEnd(), c.end);
    EXPECT_EQ(f.getBefore(), c.before);
    EXPECT_EQ(f.getAfter(), c.after);
    EXPECT_EQ(f.getInlineWidth(), c.inlineWidth);
    EXPECT_EQ(f.getBlockHeight(), c.block);
    int32_t reach = 0;
    EXPECT_EQ(f.getInlineLimit(reach), c.limit);
    EXPECT_EQ(reach, c.reach);
  }
  // Physical alignment in tb-rl: horizontal start is the block end.
  f.setWritingMode(QXWritingMode(QXWritingMode::TB_RL));
  f.setHorizontalAlign(ALIGN_START);
  EXPECT_EQ(f.getLineAlign(), ALIGN_END);
  EXPECT_EQ(f.getHorizontalAlign(), ALIGN_START);
  f.setVerticalAlign(ALIGN_CENTER);
  EXPECT_EQ(f.getTextAlign(), ALIGN_CENTER);
  // Keeping the physical alignment through a change of mode.
  f.setHorizontalAlign(ALIGN_END);
  f.setVerticalAlign(ALIGN_START);
  // In tb-rl the horizontal alignment is held as the line alignment, in lr-tb as the text
  // alignment. Keeping the physical sides therefore means exchanging the two, and ALIGN_END ends
  // up in the text alignment.
  f.setWritingModeKeepAlign(QXWritingMode());
  EXPECT_EQ(f.getHorizontalAlign(), ALIGN_END);
  EXPECT_EQ(f.getVerticalAlign(), ALIGN_START);
  EXPECT_EQ(f.getTextAlign(), ALIGN_END);
}

TEST(Layout, VerticalAdvancesAreVerticalMetrics) {
  // Proportional kana stand one em tall; Latin lies sideways at its width.
  EbFormatter h, v;
  Prepare(h, u"ぃA", 100000, Attr(u"ＭＳ Ｐゴシック", 2048));
  Prepare(v, u"ぃA", 100000, Attr(u"ＭＳ Ｐゴシック", 2048), QXWritingMode(QXWritingMode::TB_RL));
  h.getLineCount();
  v.getLineCount();
  EXPECT_NE(h.getLines()[0].m_widths[0], v.getLines()[0].m_widths[0]);
  EXPECT_EQ(v.getLines()[0].m_widths[0], 1434);  // vmtx (hb-shape --direction=ttb)
  EXPECT_EQ(v.getLines()[0].m_widths[1], h.getLines()[0].m_widths[1]);
}

TEST(Layout, BadInputEnds) {
  struct Case {
    const char* name;
    EbAttr attr;
    UnicodeString text;
    int32_t width;
    QXRectT<int32_t> margin;
  };
  UnicodeString longLine;
  // Letters only, with no place to break, so each line has to be cut at the width.
  for (int i = 0; i < 100000; ++i) longLine.append(char16_t(u'a' + i % 26));
  // The literal is split after \xD800 because a hex escape takes in every hex digit that follows,
  // and the b would be one.
  UnicodeString odd(u"a\xD800" u"b\xDC00\u0000c\xD83D");
  // A UnicodeString made from a plain pointer ends at the first NUL, so a NUL inside the text has
  // to be appended as a unit.
  odd.append(char16_t(0));
  const Case cases[] = {
      {"unknown face", Attr(u"No Such Face", 200), u"あいabc", 500, {}},
      {"huge size", Attr(u"IPAexGothic", 1 << 30), u"あいabc\nde", 500, {}},
      {"margins wider than the area", Attr(), u"あいうabc", 100, {80, 0, 80, 0}},
      {"a long line without breaks", Attr(u"DejaVu Sans", 200), longLine, 3000, {}},
      {"lone surrogates and nul", Attr(), odd, 300, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EbFormatter f;
    Prepare(f, c.text, c.width, c.attr);
    // In the third case the margins take 160 of 100 twips, which leaves a negative inline width;
    // layout must still move on by at least a character per line.
    f.setMargin(c.margin);
    f.insertText(c.text, c.attr);  // keeps control characters
    const int32_t n = f.getLineCount();
    ASSERT_GE(n, 1);
    // The lines must cover the text without gap or overlap: each begins where the one before
    // ended, and the last ends at the text length. Only the line at the end of the text may be
    // empty.
    int32_t next = 0;
    for (const EbLine& l : f.getLines()) {
      EXPECT_EQ(l.m_start, next);
      EXPECT_TRUE(l.m_length > 0 || l.isEof());
      EXPECT_GE(l.m_advance, 0);
      next = l.nextLineStart();
    }
    EXPECT_EQ(next, f.getLength());
    f.getCaret(f.getLength(), false);
  }
}

TEST(Layout, FacesChangingFromLineToLine) {
  // Lines begin in a face other than the one the line before ended in; other
  // code selects its own font into the screen context between lines (a layout
  // is asked for lazily) and must find its font still there afterwards.
  const EbAttr latin = Attr(u"DejaVu Sans", 200), kana = Attr(u"IPAexGothic", 200);
  const int32_t wa = ExtentOf(u"a", latin), wk = ExtentOf(u"あ", kana);
  // The expected width lists below show which face was measured only if the two widths differ.
  ASSERT_NE(wa, wk);
  EbFormatter src;
  Prepare(src, u"", 3 * wk, latin);
  src.insertText(u"aaaa\n", latin);
  src.insertText(u"あああ", kana);
  src.insertText(u"ああ", kana);
  src.insertText(u"\naa", latin);
  EbFormatter f(src);
  f.invalidateLine(0);  // laid out afresh, line by line below
  ASSERT_TRUE(f.getLines().empty());
  HDC screen = GetDC(nullptr);
  HFONT other = latin.createDevFont(QXWritingMode());
  ASSERT_NE(other, nullptr);
  HGDIOBJ before = SelectObject(screen, other);
  // Asking for one position after another makes the layout advance in steps, and the selected font
  // is checked after each of them.
  for (int32_t pos = 0; pos <= f.getLength(); ++pos) {
    f.getLine(pos, false);
    EXPECT_EQ(GetCurrentObject(screen, OBJ_FONT), reinterpret_cast<HGDIOBJ>(other)) << pos;
  }
  // A font must not be deleted while it is selected into a device context, so the earlier one goes
  // back first.
  SelectObject(screen, before);
  DeleteObject(other);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(LineTexts(f), (Lines{u"aaaa\n", u"あああ", u"ああ\n", u"aa"}));
  const std::vector<int32_t> widths[] = {{wa, wa, wa, wa, 0}, {wk, wk, wk}, {wk, wk, 0}, {wa, wa}};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(f.getLines()[i].m_widths, widths[i]) << i;

  // A copy made part way lays out the rest the same.
  EbFormatter g;
  Prepare(g, u"", 3 * wk, latin);
  g.insertText(u"aaaaaa\nあああああ\naa", latin);
  // Lays out no further than needed for position 0, so the copy starts from a partial layout.
  g.getLine(0, false);
  EbFormatter h(g);
  EXPECT_EQ(LineTexts(h), LineTexts(g));
}

TEST(Layout, WidthsAreThoseOfEachAttributesOwnFont) {
  // Measuring fonts and the widths measured in them are kept from text to text: each text still
  // gets the widths of its own face, weight, italic and direction, in any order.
  struct Case {
    const char16_t* face;
    int weight;
    bool italic;
    bool vertical;
  };
  const Case kCases[] = {{u"DejaVu Serif", 400, false, false}, {u"DejaVu Serif", 700, false, false},
                         {u"DejaVu Serif", 400, true, false},  {u"IPAexGothic", 400, false, false},
                         {u"IPAexGothic", 400, false, true}};
  const UnicodeString text(u"Wiあｱ");
  // The second round meets fonts and widths kept from the first. Neighbouring cases share a face
  // and differ in weight, italic or direction, which would show up if one were served with the
  // font of another.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message() << round << " " << c.weight << c.italic << c.vertical);
      EbAttr a = Attr(c.face, 200);
      a.setFontWeight(c.weight);
      a.setFontItalic(c.italic);
      const QXWritingMode mode(c.vertical ? 2 : 0);
      EbFormatter f;
      Prepare(f, text, 100000, a, mode);
      ASSERT_EQ(f.getLineCount(), 1);
      // The widths measured afresh in a font of the attribute's own.
      HDC dc = GetDC(nullptr);
      HFONT font = a.createLogFont(mode);
      ASSERT_NE(font, nullptr);
      HGDIOBJ old = SelectObject(dc, font);
      TEXTMETRICW tm{};
      a.getTextMetrics(dc, tm, false, -1);
      std::vector<int32_t> want;
      // The text has no surrogate pairs, so each index is one whole character and gives one entry,
      // as in m_widths.
      for (int32_t i = 0; i < text.length(); ++i) want.push_back(a.getCharWidth(dc, text.char32At(i), tm));
      SelectObject(dc, old);
      DeleteObject(font);
      ReleaseDC(nullptr, dc);
      EXPECT_EQ(f.getLines()[0].m_widths, want);
    }
  }
}

}  // namespace
