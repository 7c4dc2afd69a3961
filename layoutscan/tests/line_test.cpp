// Text lines, paragraph continuation, paragraph format records and list marks.
#include <gtest/gtest.h>

#include <sstream>

#include "fake_engine.h"
#include "line.h"
#include "listmark.h"
#include "page.h"
#include "textfuncs.h"

using namespace LAYOUTSCAN;

namespace {

CPDFLine lineOf(float base, float height, float start, float end, uint8_t vertical = 0, int count = 10) {
  const int32_t tag = 0, last = 0;
  CPDFLine l(&tag, &last, LineDescriptorTD{base, height, start, end, 0, vertical});
  l.count1 = count;
  return l;
}

// A page with one text per line, the line's text being the text's.
struct ListPage {
  AnalyserTables tables;
  CPDFPage page;
  fake::FakeItems items;
  std::vector<std::unique_ptr<CPDFLine>> lines;
  ListPage() {
    page.owner = &tables;
    page.pageWidth = 11900;   // 595 x 842 points
    page.pageHeight = 16840;
  }
  CPDFLine& add(const std::u16string& text, float y, float x = 72, std::u16string font = u"Helvetica") {
    fake::TextSpec s{text};
    s.font = font;
    s.x = x;
    s.y = y;
    s.width = 6 * static_cast<float>(text.size());
    PdfItemTD item = items.text(s);
    int32_t off = 0;
    const float nobox[4] = {};
    const int32_t idx = page.textCounter++;
    auto* t = new CPDFText(idx, item, off, item.body.text.text.length, nobox);
    page.runMap[idx] = t;
    const int32_t tag = 0, last = idx + 1;
    auto l = std::make_unique<CPDFLine>(&tag, &last, LineDescriptorTD{y, 10, x, x + t->prop.width, idx, 0});
    l->lineText = text;
    l->count1 = t->count1;
    CPDFLine* prev = lines.empty() ? nullptr : lines.back().get();
    detectListMark(*l, &page, prev, false);
    lines.push_back(std::move(l));
    return *lines.back();
  }
};

}  // namespace

TEST(Lines, RectanglesAndExtents) {
  CPDFLine l = lineOf(100, 12, 50, 200);
  RectTD r = MakeRunRect(l);
  EXPECT_EQ(r.x1, 50); EXPECT_EQ(r.y1, 88); EXPECT_EQ(r.x2, 200); EXPECT_EQ(r.y2, 100);
  l.angle = 90;
  r = MakeRunRect(l);
  EXPECT_EQ(r.x1, 88); EXPECT_EQ(r.y1, 50); EXPECT_EQ(r.x2, 100); EXPECT_EQ(r.y2, 200);
  CPDFLine v = lineOf(300, 10, 20, 80, 1);
  r = MakeRunRect(v);
  EXPECT_EQ(r.x1, 300); EXPECT_EQ(r.y1, 20); EXPECT_EQ(r.x2, 310); EXPECT_EQ(r.y2, 80);
  CPDFLine s = lineOf(0, 10, 0, 5);
  shrinkEnd(s, 2, false);
  EXPECT_EQ(s.end, 0);
  const int32_t tag = 42, last = 7;
  CPDFLine idx(&tag, &last, LineDescriptorTD{0, 0, 0, 0, 4, 0});
  EXPECT_EQ(idx.textIndices, (std::vector<int32_t>{4, 5, 6}));
  EXPECT_EQ(idx.lineTag, 42);
  CPDFObj o;
  widenLeft(o, 30);
  EXPECT_EQ(o.rect.x1, 30);
  widenLeft(o, 40);
  EXPECT_EQ(o.rect.x1, 30);
  widenBottom(o, 9);
  widenBottom(o, 5);
  EXPECT_EQ(o.rect.y2, 9);
}

TEST(Lines, ContinuesParagraph) {
  ParagraphStateTD R;
  uint32_t F = 0;
  int C = 0;
  CPDFLine n = lineOf(100, 12, 50, 300), inner = lineOf(100, 12, 60, 200);
  EXPECT_TRUE(continuesParagraph(inner, 0, n, inner, R, F, C, false, nullptr, false));
  EXPECT_EQ(C, 1);
  CPDFLine below = lineOf(136, 12, 50, 300);
  F = 0;
  C = 0;
  EXPECT_FALSE(continuesParagraph(below, 0, n, below, R, F, C, false, nullptr, false));
  EXPECT_EQ(C, 4);
  // The next line of a paragraph: same start, one line pitch below.
  R = ParagraphStateTD{50, 100, 300, 0, 100, 300};
  CPDFLine next = lineOf(114, 12, 50, 300);
  C = 0;
  EXPECT_TRUE(continuesParagraph(next, 0, n, next, R, F, C, false, nullptr, false));
  EXPECT_EQ(R.lastBase, 114);
  // A line below the region breaks the paragraph.
  const RectTD region{10, 10, 400, 90};
  C = 0;
  EXPECT_FALSE(continuesParagraph(next, 0, n, next, R, F, C, false, &region, false));
  EXPECT_EQ(F, kBreakBelowRegion);
  // Another writing direction breaks.
  CPDFLine vert = lineOf(100, 12, 50, 300, 1);
  F = 0;
  EXPECT_FALSE(continuesParagraph(next, 0, vert, next, R, F, C, false, nullptr, false));
  EXPECT_EQ(F, kBreakParagraph);
}

TEST(Lines, ParagraphRecords) {
  std::ostringstream out;
  ASSERT_TRUE(writeBaseParagraph(out, true));
  const std::string b = out.str();
  ASSERT_EQ(b.size(), 8u + 1408u);
  auto word = [&](const std::string& s, size_t off) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[off + static_cast<size_t>(i)]);
    return static_cast<int32_t>(v);
  };
  EXPECT_EQ(word(b, 0), 4);
  EXPECT_EQ(word(b, 4), 1408);
  EXPECT_EQ(word(b, 8), 0x1101);
  EXPECT_EQ(word(b, 8 + 24), 210);
  EXPECT_EQ(word(b, 8 + 60), -20);
  EXPECT_EQ(word(b, 8 + 112), 5);
  CPDFPage page;
  page.pageHeight = 11900;
  page.pageWidth = 8000;
  struct Case { float start; int32_t align; };
  for (const Case& c : {Case{400, 0x1103}, Case{300, 0x1109}, Case{100, 0x1101}}) {
    std::ostringstream o;
    CPDFLine l = lineOf(500, 12, c.start, c.start + 50);
    ASSERT_TRUE(writeLineParagraph(o, page, l));
    const std::string s = o.str();
    ASSERT_EQ(s.size(), 8u + 1408u + 16u);
    EXPECT_EQ(word(s, 8), c.align) << c.start;
    EXPECT_EQ(word(s, 8 + 24), 288);
    EXPECT_EQ(word(s, 8 + 1408), 20);
    EXPECT_EQ(word(s, 8 + 1408 + 8), static_cast<int32_t>(c.start * 20));
    EXPECT_EQ(word(s, 8 + 1408 + 12), 10000);
  }

  // Section formats: only the words at byte offsets 8-28, 56 and 60 count.
  SectionFormatTD a, b2;
  for (int i = 0; i < 16; ++i) a.words[i] = b2.words[i] = 100 + i;
  for (int w = 0; w < 16; ++w) {
    SectionFormatTD c = a;
    c.words[w] += 1;
    const bool counts = (w >= 2 && w <= 7) || w == 14 || w == 15;
    EXPECT_EQ(sameSectionFormat(a, c), !counts) << "byte offset " << 4 * w;
  }
  EXPECT_TRUE(sameSectionFormat(a, b2));
}

TEST(Lists, NumbersJoinOneList) {
  ListPage p;
  CPDFLine& a = p.add(u"1. Introduction", 100);
  CPDFLine& b = p.add(u"2. Scope", 130);
  EXPECT_EQ(a.listFlags & 1, 1u);
  EXPECT_EQ(a.listId, 11);
  EXPECT_EQ(b.listId, 11);
  ASSERT_EQ(p.tables.lists.size(), 1u);
  EXPECT_EQ(p.tables.lists[0].style, 0);
  EXPECT_EQ(p.tables.lists[0].lastValue, 2);
  EXPECT_EQ(p.tables.lists[0].levels[0].text, u"\\lvlno1 .");
  EXPECT_EQ(a.markCount, 2);
  EXPECT_EQ(toUnits(p.page.runMap[0]->text), u"1.Introduction");  // the space after the mark goes
}

TEST(Lists, BracketedLetters) {
  ListPage p;
  CPDFLine& a = p.add(u"(a) first", 100);
  CPDFLine& b = p.add(u"(b) second", 130);
  ASSERT_EQ(p.tables.lists.size(), 1u);
  EXPECT_EQ(p.tables.lists[0].style, 2);
  EXPECT_EQ(a.listId, 11);
  EXPECT_EQ(b.listId, 11);
  EXPECT_EQ(p.tables.lists[0].levels[0].text, u"(\\lvlno1 )");
  EXPECT_EQ(p.tables.listOverrides.size(), 1u);
}

TEST(Lists, NotLists) {
  ListPage p;
  CPDFLine& year = p.add(u"2024 年度の計画", 100);
  EXPECT_EQ(year.listFlags & 1, 0u);
  EXPECT_EQ(year.listId, 0);
  CPDFLine& folio = p.add(u"- 3 -", 820);
  EXPECT_EQ(folio.listFlags & 1, 0u);
  EXPECT_EQ(folio.listFlags & 2, 2u);  // a page number at the foot
  CPDFLine& foot = p.add(u"12. Footnote mark", 800);  // below 93.5 % of the page
  EXPECT_EQ(foot.listFlags & 1, 0u);
  EXPECT_TRUE(p.tables.lists.empty());
  CPDFLine& chapter = p.add(u"Chapter 12", 300);
  EXPECT_EQ(chapter.listFlags & 2, 2u);
  CPDFLine& sentence = p.add(u"It ends here. ", 320);
  EXPECT_EQ(sentence.listFlags & 2, 2u);
  p.tables.options |= kOptNoLists;
  CPDFLine& off = p.add(u"1. Off", 340);
  EXPECT_EQ(off.listId, 0);
}

TEST(Lists, RomanAndBullets) {
  ListPage p;
  p.add(u"G. seventh", 100);
  p.add(u"H. eighth", 130);
  CPDFLine& i = p.add(u"I. ninth", 160);
  EXPECT_EQ(i.listId, 11);  // continues the letters
  ListPage q;
  CPDFLine& r = q.add(u"I. Roman", 100);
  EXPECT_EQ(q.tables.lists.at(0).style, 7);
  EXPECT_EQ(r.listId, 11);
  CPDFLine& r2 = q.add(u"II. Roman", 130);
  EXPECT_EQ(r2.listId, 11);
  ListPage z;
  CPDFLine& bullet = z.add(u"\x34 item", 100, 72, u"ZapfDingbats");
  EXPECT_EQ(bullet.listFlags & 1, 1u);
  EXPECT_EQ(z.page.runMap[0]->prop.fontName, u"Symbol");
  EXPECT_EQ(unitAt(z.page.runMap[0]->text, 0), 0x00B7);
  ListPage d;
  CPDFLine& dot = d.add(u"\x2022 point", 100);
  EXPECT_EQ(dot.listFlags & 1, 1u);
  EXPECT_EQ(dot.listId, 11);
}
