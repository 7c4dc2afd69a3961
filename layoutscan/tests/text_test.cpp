// Text objects, their operations, and the text and code-set helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "fake_engine.h"
#include "page.h"
#include "text.h"
#include "textfuncs.h"

using namespace LAYOUTSCAN;
using fake::FakeItems;
using fake::TextSpec;

namespace {

// An all-zero font box gives the plain text box, which reaches from the baseline up by one text
// size, as BoxesFromTheFontBox checks.
const float kNoBox[4] = {0, 0, 0, 0};

// Makes one object from the complete run: it starts at byte 0 and takes the run's length in bytes.
// The constructor advances the offset, which is local and dropped here. The caller owns the result
// and has to hold it in a unique_ptr.
CPDFText* whole(FakeItems& items, const TextSpec& s, const float box[4] = kNoBox) {
  PdfItemTD item = items.text(s);
  int32_t offset = 0;
  return new CPDFText(0, item, offset, item.body.text.text.length, box);
}

// An object keeps its text as bytes, two to a UTF-16 unit, so it is converted before it can be
// compared with a u"" literal.
std::u16string units(const CPDFText& t) { return toUnits(t.text); }

}  // namespace

TEST(TextObject, SizesWidthsAndAngles) {
  FakeItems items;
  {
    // Size 0.5 is raised to 9, a factor of 18, and the width must follow by the same factor: 10 *
    // 18 = 180.
    TextSpec s{u"AB"};
    s.size = 0.5f;
    s.width = 10;
    std::unique_ptr<CPDFText> t(whole(items, s));
    EXPECT_FLOAT_EQ(t->prop.size, 9);
    EXPECT_FLOAT_EQ(t->prop.width, 180);
    EXPECT_FLOAT_EQ(t->prop.width0, 180);
  }
  struct M { float a, b, c, d; int angle; };
  // The angle is the direction of the first matrix row in degrees: (0, 1) gives 90, and (0, -1)
  // gives -90 rather than 270.
  for (const M& m : {M{0, 1, -1, 0, 90}, M{-1, 0, 0, -1, 180}, M{0, -1, 1, 0, -90}, M{1, 0, 0, 1, 0},
                     M{0.7071f, 0.7071f, -0.7071f, 0.7071f, 45}}) {
    TextSpec s{u"A"};
    s.width = 6;
    // Copies a to d as one array, so M must keep these four floats first, adjacent and in the
    // matrix's order.
    std::copy(&m.a, &m.a + 4, s.matrix);
    std::unique_ptr<CPDFText> t(whole(items, s));
    EXPECT_EQ(t->prop.angle, m.angle) << m.a << " " << m.b;
  }
  // A width far too small for the text is estimated from the size.
  struct W { const char* enc; float width; };
  // The width of 1 is replaced by 4 a character for the two named Latin encodings (3 * 4 = 12) and
  // by 8 for the other two cases (3 * 8 = 24), one of which has no encoding name.
  for (const W& w : {W{"WinAnsiEncoding", 12}, W{"MacRomanEncoding", 12}, W{"Identity-H", 24}, W{"", 24}}) {
    TextSpec s{u"abc"};
    s.encoding = w.enc;
    s.width = 1;
    std::unique_ptr<CPDFText> t(whole(items, s));
    EXPECT_FLOAT_EQ(t->prop.width, w.width) << w.enc;
  }
  // A font name with "Black" is bold; the encodeobj marker reads as no encoding.
  TextSpec b{u"Bold"};
  b.font = u"Arial-Black";
  b.encoding = "encodeobj";
  b.width = 30;
  std::unique_ptr<CPDFText> t(whole(items, b));
  EXPECT_EQ(t->prop.styleFlags & 1, 1);
  EXPECT_EQ(t->prop.encodeObj, 1);
  EXPECT_TRUE(t->prop.encoding.empty());
  EXPECT_EQ(t->objKind, 1);
  EXPECT_EQ(t->count1, 4);
  EXPECT_EQ(t->linkA, -1);
}

TEST(TextObject, BoxesFromTheFontBox) {
  FakeItems items;
  TextSpec s{u"Hello"};
  s.size = 10;
  s.x = 100;
  s.y = 200;
  s.width = 25;
  // The font box is in thousandths of the text size with y upwards, while page y grows downwards.
  // At size 10 the 900 reaches 9 above the baseline, 200 - 9 = 191, and the -200 reaches 2 below
  // it, 202. Left and right come from x and the width instead, 100 to 125.
  const float box[4] = {-100, -200, 1000, 900};
  std::unique_ptr<CPDFText> h(whole(items, s, box));
  EXPECT_FLOAT_EQ(h->prop.box.x1, 100);
  EXPECT_FLOAT_EQ(h->prop.box.y1, 191);
  EXPECT_FLOAT_EQ(h->prop.box.x2, 125);
  EXPECT_FLOAT_EQ(h->prop.box.y2, 202);
  std::unique_ptr<CPDFText> plain(whole(items, s));
  EXPECT_FLOAT_EQ(plain->prop.box.y1, 190);
  EXPECT_FLOAT_EQ(plain->prop.box.y2, 200);
  // Vertical text swaps the roles: the font box's x values give the sides, 100 - 1 = 99 and 100 +
  // 10 = 110, and the width runs down the page, 200 to 225.
  s.vertical = true;
  std::unique_ptr<CPDFText> v(whole(items, s, box));
  EXPECT_FLOAT_EQ(v->prop.box.x1, 99);
  EXPECT_FLOAT_EQ(v->prop.box.y1, 200);
  EXPECT_FLOAT_EQ(v->prop.box.x2, 110);
  EXPECT_FLOAT_EQ(v->prop.box.y2, 225);
}

TEST(TextObject, PiecesOfARun) {
  FakeItems items;
  TextSpec s{u"ab\x3000"};
  s.x = 10;
  s.y = 50;
  s.width = 30;
  PdfItemTD item = items.text(s);
  int32_t offset = 0;
  // Offset and length are in bytes, and each constructor moves the shared offset past what it
  // took, so the pieces must be built in text order. Three characters over a width of 30 get 10
  // each: the piece at byte 2 starts at x = 10 + 10 = 20, the one at byte 4 at 30.
  CPDFText first(0, item, offset, 2, kNoBox);
  EXPECT_EQ(offset, 2);
  EXPECT_EQ(first.count1, 1);
  EXPECT_EQ(first.count2, 0);
  CPDFText second(1, item, offset, 2, kNoBox);
  CPDFText third(2, item, offset, 2, kNoBox);
  EXPECT_EQ(third.count2, 1);  // the ideographic space counts as a space
  EXPECT_FLOAT_EQ(second.prop.x, 20);
  EXPECT_FLOAT_EQ(third.prop.x, 30);
  EXPECT_FLOAT_EQ(third.prop.width, 10);
  // A page rotated by 90 moves pieces of a horizontal run along y.
  TextSpec r = s;
  r.matrix[0] = 0; r.matrix[1] = 1; r.matrix[2] = -1; r.matrix[3] = 0;
  PdfItemTD ritem = items.text(r);
  // Byte 2 is the second character, one step of 10 along the run, so y goes from 50 to 60 and x
  // stays at 10.
  offset = 2;
  CPDFText down(1, ritem, offset, 2, kNoBox);
  EXPECT_FLOAT_EQ(down.prop.x, 10);
  EXPECT_FLOAT_EQ(down.prop.y, 60);
  // A piece asked past the end of the run is cut at the end; nothing is read beyond it.
  offset = 4;
  // Only bytes 4 and 5 of the six are left, so 2 of the 100 asked for are taken.
  CPDFText tail(3, item, offset, 100, kNoBox);
  EXPECT_EQ(tail.text.size(), 2u);
  offset = 1000;
  CPDFText none(4, item, offset, 2, kNoBox);
  EXPECT_TRUE(none.text.empty());
}

TEST(TextObject, BadRecordsStayFinite) {
  FakeItems items;
  TextSpec s{u"x"};
  s.x = std::nanf("");
  s.y = INFINITY;
  s.size = std::nanf("");
  s.width = 3e38f;
  std::unique_ptr<CPDFText> t(whole(items, s));
  // Coordinates that are not finite become 0, and a NaN size becomes 9, the value a size of 0.5
  // also gets.
  EXPECT_EQ(t->prop.x, 0);
  EXPECT_EQ(t->prop.y, 0);
  EXPECT_EQ(t->prop.size, 9);
  // An odd byte length: the half unit is not read as a character.
  PdfItemTD item = items.text(TextSpec{u"ab"});
  item.body.text.text.length = 3;
  int32_t offset = 0;
  CPDFText odd(0, item, offset, 3, kNoBox);
  EXPECT_EQ(unitCount(odd.text), 1);
}

TEST(TextOps, TrimEdgeSpaces) {
  FakeItems items;
  CPDFPage page;
  TextSpec one{u" "};
  one.width = 5;
  std::unique_ptr<CPDFText> sp(whole(items, one));
  page.trimEdgeSpaces(*sp);
  EXPECT_TRUE(sp->text.empty());
  EXPECT_EQ(sp->count1, 0);
  EXPECT_LT(sp->prop.width, 5);
  // Latin text keeps its trailing space, whereas the Japanese text below loses the spaces at both
  // ends.
  TextSpec latin{u"ab "};
  latin.width = 15;
  std::unique_ptr<CPDFText> l(whole(items, latin));
  page.trimEdgeSpaces(*l);
  EXPECT_EQ(units(*l), u"ab ");
  TextSpec jp{u" 日本 "};
  jp.width = 40;
  jp.x = 100;
  std::unique_ptr<CPDFText> j(whole(items, jp));
  page.trimEdgeSpaces(*j);
  EXPECT_EQ(units(*j), u"日本");
  // The counter belongs to the page and adds up over calls: after all three it stands at 1.
  EXPECT_EQ(page.count4, 1);
  // The start must move right past the leading space that was removed, or the characters left
  // would shift onto its place.
  EXPECT_GT(j->prop.x, 100);
  EXPECT_EQ(j->count1, 2);
}

TEST(TextOps, LeadingSpacesAndTheTwoForms) {
  CPDFPage page;
  std::string t = toBytes(u"\x3000");
  // The refused call must leave the ideographic space in t, because the next call works on the
  // same string and has to find it there to drop it.
  EXPECT_FALSE(page.dropLeadingSpace(t, true, 2));
  EXPECT_TRUE(page.dropLeadingSpace(t, true, 1));
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(page.count4, 1);
  FakeItems items;
  TextSpec s{u"  ab"};
  s.width = 20;
  s.x = 10;
  std::unique_ptr<CPDFText> a(whole(items, s));
  int keep = 1, count = 0;
  // The last two arguments report the outcome: count goes from 0 to the 2 spaces dropped, and keep
  // from 1 to 0.
  page.dropLeadingSpaces(nullptr, *a, keep, count);
  EXPECT_EQ(units(*a), u"ab");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(keep, 0);
  EXPECT_GT(a->prop.x, 10);
}

TEST(TextOps, CollapseAppendAndTrim) {
  FakeItems items;
  TextSpec three{u"a   b"};
  three.width = 25;
  std::unique_ptr<CPDFText> t(whole(items, three));
  t->collapseSpaceRuns();
  EXPECT_EQ(units(*t), u"a b");
  EXPECT_EQ(t->count1, 3);
  EXPECT_EQ(t->count2, 1);
  // Both texts have a width of 5 a character (25 / 5 and 35 / 7), so only the length of the gap
  // differs: three spaces become one, five stay as they are.
  TextSpec five{u"a     b"};
  five.width = 35;
  std::unique_ptr<CPDFText> f(whole(items, five));
  f->collapseSpaceRuns();
  EXPECT_EQ(units(*f), u"a     b");

  TextSpec stop{u"終\xFF0E"};
  stop.width = 20;
  std::unique_ptr<CPDFText> s(whole(items, stop));
  // After a full-width full stop no space is added and the stop itself is returned; 0 means that a
  // space was added.
  EXPECT_EQ(s->appendSpace(), 0xFF0E);
  EXPECT_EQ(units(*s), u"終\xFF0E");
  TextSpec word{u"ab"};
  word.width = 10;
  std::unique_ptr<CPDFText> w(whole(items, word));
  EXPECT_EQ(w->appendSpace(), 0);
  EXPECT_EQ(units(*w), u"ab ");
  // The new space is as wide as the average character, 10 / 2 = 5, and the box's right edge has to
  // grow with the width.
  EXPECT_FLOAT_EQ(w->prop.width, 15);
  EXPECT_FLOAT_EQ(w->prop.box.x2, 15);

  TextSpec pad{u"ab  "};
  pad.width = 20;
  std::unique_ptr<CPDFText> p(whole(items, pad));
  int r = 0, sp = 0;
  EXPECT_TRUE(p->trimSpaces(r, sp, false));
  EXPECT_EQ(units(*p), u"ab");
  EXPECT_EQ(r, 2);
  EXPECT_EQ(p->count1, 2);
  TextSpec blank{u"  "};
  blank.width = 10;
  std::unique_ptr<CPDFText> b(whole(items, blank));
  r = sp = 0;
  EXPECT_TRUE(b->trimSpaces(r, sp, false));  // two removed of two
  EXPECT_EQ(b->count1, 0);
}

TEST(TextOps, PageNumbers) {
  // from and to are byte offsets, two to a character, with to just past the end. In "- 12 -" the
  // range 2 to 10 covers the number and the space on each side of it; in "(12)" 2 to 6 is the
  // digits alone. The -1 values are placeholders, as a case that is not marked has no range to
  // compare.
  struct Case { const char16_t* text; bool marked; int from, to; };
  const Case kCases[] = {
      {u"- 12 -", true, 2, 10},
      {u"12ページ", true, 0, 4},
      {u"(12)", true, 2, 6},
      {u"Page 12", false, -1, -1},
      {u"12", true, 0, 4},
      {u"3/10", true, 0, 2},
  };
  FakeItems items;
  for (const Case& c : kCases) {
    TextSpec s{c.text};
    s.width = 40;
    std::unique_ptr<CPDFText> t(whole(items, s));
    SCOPED_TRACE(std::string(reinterpret_cast<const char*>(t->text.data()), t->text.size()));
    EXPECT_EQ(t->markPageNumber(), c.marked);
    if (c.marked) {
      EXPECT_EQ(t->linkB, c.from);
      EXPECT_EQ(t->linkC, c.to);
      EXPECT_TRUE(t->flags & 0x800);
    }
  }
}

TEST(TextOps, Repeats) {
  FakeItems items;
  TextSpec a{u"ABCDE"};
  a.width = 35;
  a.x = 100;
  a.y = 100;
  TextSpec b = a;
  b.x = 100.5f;
  std::unique_ptr<CPDFText> p(whole(items, a)), n(whole(items, b));
  EXPECT_TRUE(n->isRepeatOf(*p));
  // isRepeatOf changes its argument: the flag is set on p, the text that n repeats.
  EXPECT_TRUE(p->flags & 0x200);
  TextSpec i1{u"ill"};  // 8 points: half a point is more than a twentieth of the size
  i1.size = 8;
  i1.width = 10;
  i1.x = 100;
  i1.y = 100;
  TextSpec i2 = i1;
  i2.x = 100.5f;
  std::unique_ptr<CPDFText> q(whole(items, i1)), m(whole(items, i2));
  // The limit here is 8 / 20 = 0.4, below the shift of 0.5.
  EXPECT_FALSE(m->isRepeatOf(*q));
  TextSpec far = a;
  far.y = 130;
  std::unique_ptr<CPDFText> other(whole(items, far));
  EXPECT_FALSE(other->isRepeatOf(*p));
}

TEST(TextOps, SplitIntoCharactersAndWords) {
  FakeItems items;
  CPDFPage page;
  TextSpec s{u"ab cd"};
  s.width = 50;
  s.x = 10;
  s.y = 100;
  std::unique_ptr<CPDFText> t(whole(items, s));
  t->splitChars(&page);
  // The lookups below use operator[], which would add a null entry for an absent key, so a wrong
  // count has to end the test here.
  ASSERT_EQ(page.runMap.size(), 5u);
  EXPECT_EQ(page.readingOrder.size(), 5u);
  // Each character gets 50 / 5 = 10 of the width, so the second starts at 10 + 10 = 20.
  EXPECT_FLOAT_EQ(static_cast<CPDFText*>(page.runMap[1])->prop.x, 20);
  EXPECT_EQ(toUnits(page.runMap[3]->text), u"c");
  EXPECT_TRUE(t->text.empty());
  EXPECT_FALSE(t->splitChars(nullptr));
  // Empties the page so that the words split next are the only entries in runMap.
  page.reset();
  EXPECT_TRUE(page.runMap.empty());

  TextSpec w{u"ab  cd ef"};
  w.width = 90;
  w.x = 0;
  std::unique_ptr<CPDFText> words(whole(items, w));
  words->splitAtSpaces(&page);
  std::vector<std::u16string> got;
  for (auto& [k, v] : page.runMap) got.push_back(toUnits(v->text));
  // The walk ends at the last space: what follows it stays in the split text.
  EXPECT_EQ(got, (std::vector<std::u16string>{u"ab", u"  ", u"cd"}));
  EXPECT_EQ(toUnits(words->text), u" ef");
  // The counts come down to the text that is left: three characters, one of them a space.
  EXPECT_EQ(words->count1, 3);
  EXPECT_EQ(words->count2, 1);
}

TEST(TextOps, BackToARun) {
  FakeItems items;
  TextSpec s{u"xy"};
  s.width = 12;
  s.x = 3;
  s.y = 4;
  std::unique_ptr<CPDFText> t(whole(items, s));
  t->prop.angle = 90;
  PdfTextRunTD run;
  ASSERT_EQ(t->toTextRun(run), 0);
  // A second call appends to the run instead of replacing its text: 2 calls * 2 characters * 2
  // bytes = 8.
  ASSERT_EQ(t->toTextRun(run), 0);
  EXPECT_EQ(run.text.length, 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(run.text.data), 8), t->text + t->text);
  // The matrix is worked out from the angle in floating point, where the cosine of 90 degrees can
  // come out as a tiny non-zero number, hence the tolerance.
  EXPECT_NEAR(run.state.textMatrix[1], 1, 1e-6);
  EXPECT_NEAR(run.state.textMatrix[0], 0, 1e-6);
  EXPECT_EQ(run.state.x, 3);
  // The run's bytes are the caller's to free. BufferRelease takes a GrowBuffer, so the run's
  // fields are gathered into one; run.text.data must not be used afterwards.
  GrowBuffer b{run.text.length, run.text.capacity, run.text.position, run.text.data};
  BufferRelease(&b);
}

TEST(TextFuncs, Cases) {
  EXPECT_TRUE(ContainsIgnoringSpaces("Times New Roman", "TimesNewRoman"));
  EXPECT_TRUE(ContainsIgnoringSpaces("Arial", "Arial Black"));
  // An empty name matches nothing, although an empty string is formally contained in every string.
  EXPECT_FALSE(ContainsIgnoringSpaces("", "Arial"));
  EXPECT_TRUE(ContainsIgnoringSpacesWide(u"ＭＳ ゴシック", u"ＭＳ\x3000ゴシック"));
  std::string cjk = toBytes(u"日 ");
  // With true the trailing space is also removed from the string. After a Latin letter a space is
  // no separator, but a space standing alone is.
  EXPECT_TRUE(EndsWithSeparatorSpace(cjk, true));
  EXPECT_EQ(cjk, toBytes(u"日"));
  std::string a = toBytes(u"a ");
  EXPECT_FALSE(EndsWithSeparatorSpace(a, false));
  std::string sp = toBytes(u" ");
  EXPECT_TRUE(EndsWithSeparatorSpace(sp, false));
  EXPECT_TRUE(EndsWithSpace(sp, false));
  // 0x4E8C is the kanji for two and counts as numbering; 0x767E, the kanji for hundred, does not.
  EXPECT_TRUE(IsNumberingChar(0x4E8C));
  EXPECT_FALSE(IsNumberingChar(0x767E));
  MatrixTD m;
  RotateMatrix(m, 90);
  EXPECT_EQ(m.a, 0); EXPECT_EQ(m.b, 1); EXPECT_EQ(m.c, -1); EXPECT_EQ(m.d, 0);
  MatrixTD i;
  // At 45 degrees a and d stay at 1, where a real rotation would put 0.7071.
  RotateMatrix(i, 45);
  EXPECT_EQ(i.a, 1); EXPECT_EQ(i.d, 1);
  std::u16string w;
  // The explicit length keeps the NUL and three bytes after it inside the string; without it the
  // literal would end at the NUL. The conversion has to stop there by itself.
  ASSERT_TRUE(ToUtf16(w, std::string("\x82\x6c\x82\x72 Mincho\0junk", 15)));
  EXPECT_EQ(w, u"ＭＳ Mincho");
  std::string j;
  ASSERT_TRUE(ToShiftJis(j, u"ＭＳ"));
  EXPECT_EQ(j, "\x82\x6c\x82\x72");
  EXPECT_FALSE(ToShiftJis(j, u"\xD800"));  // a lone surrogate
  EXPECT_EQ(TextLength(u"abc"), 3);
  // A plain cast of either value is undefined in C++; here too large a value is held at the int
  // maximum and NaN gives 0.
  EXPECT_EQ(truncToInt(1e20), 2147483647);
  EXPECT_EQ(truncToInt(std::nan("")), 0);
}
