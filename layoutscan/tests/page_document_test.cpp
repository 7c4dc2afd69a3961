// The page's records in the text work file for pages made in the test: section records
// and breaks, the column table, margins and grid of the section record, empty lines for
// the spacing, paragraphs joined on one baseline, column breaks, header line keys.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "line.h"
#include "page.h"
#include "record_reader.h"

namespace page_document_test {

using namespace LAYOUTSCAN;
using records::Record;

struct Doc {
  AnalyserTables owner;
  CPDFPage page;
  Doc() {
    page.owner = &owner;
    page.pageWidth = 595 * 20;
    page.pageHeight = 842 * 20;
    page.directionBalance = 10;
  }
  // A text area of one paragraph (no lines) at the box.
  int32_t area(RectTD r, float before = 0, float after = 0) {
    auto* p = new CPDFPara(0);
    p->rect = r;
    p->charSize = 10;
    p->linePitch = -12;
    p->spacingA = before;
    p->spacingB = after;
    page.registerParagraph(p, false);
    auto* a = new CPDFArea(5, static_cast<int32_t>(page.areaMap.size()));
    a->rect = r;
    a->addIndex(p->number);
    page.fileArea(a);
    return a->number;
  }
  CPDFSection* section(std::vector<std::vector<int32_t>> columns) {
    auto* s = new CPDFSection;
    int32_t c = 0;
    for (auto& list : columns) {
      SectionColumnTD col;
      col.areas = list;
      for (int32_t a : list) UniteRect(col.box, page.areaMap.at(a)->rect);
      s->columns[c++] = col;
    }
    s->columnCount = c;
    page.sectionMap[page.sectionCounter++] = s;
    return s;
  }
  std::vector<Record> write() {
    std::ostringstream out;
    EXPECT_TRUE(page.writeDocument(out));
    bool ok = false;
    std::vector<Record> recs = records::readAll(out.str(), &ok);
    EXPECT_TRUE(ok);
    return recs;
  }
};

std::vector<int32_t> codes(const std::vector<Record>& recs) {
  std::vector<int32_t> v;
  for (const Record& r : recs) v.push_back(r.code);
  return v;
}

size_t countOf(const std::vector<Record>& recs, int32_t code) {
  size_t n = 0;
  for (const Record& r : recs) n += r.code == code;
  return n;
}

TEST(PageDocument, SectionsBreaksAndColumns) {
  {
    // Two sections: a section record each, one section break between them, none after.
    Doc d;
    d.section({{d.area({72, 100, 500, 200})}});
    d.section({{d.area({72, 300, 280, 400})}, {d.area({300, 300, 500, 400})}});
    const std::vector<Record> recs = d.write();
    const std::vector<int32_t> c = codes(recs);
    ASSERT_EQ(countOf(recs, 1), 2u);
    ASSERT_EQ(countOf(recs, 12), 1u);
    const size_t brk = std::find(c.begin(), c.end(), 12) - c.begin();
    EXPECT_LT(std::find(c.begin(), c.end(), 1) - c.begin(), static_cast<std::ptrdiff_t>(brk));
    EXPECT_EQ(std::find(c.begin() + static_cast<std::ptrdiff_t>(brk), c.end(), 1) - c.begin(), static_cast<std::ptrdiff_t>(brk + 1));
    EXPECT_NE(c.back(), 12);
    // The two-column section breaks its column once; no drawing objects, no code 7.
    EXPECT_EQ(countOf(recs, 13), 1u);
    EXPECT_EQ(countOf(recs, 7), 0u);
    // The first section: its record, the default format, the paragraph end after it.
    EXPECT_EQ(std::vector<int32_t>(c.begin(), c.begin() + 3), (std::vector<int32_t>{1, 4, 10}));
    const Record& second = *std::find_if(recs.begin() + 1, recs.end(), [](const Record& r) { return r.code == 1; });
    EXPECT_EQ(second.i32(56), 2);
    EXPECT_EQ(second.i32(4) & 0x400, 0x400);
    EXPECT_EQ(second.i32(60), 400);  // the gap of its columns, 300 - 280 points
  }
  {
    // Ten columns: nine widths and gaps in the table, ten in the count.
    Doc d;
    std::vector<std::vector<int32_t>> cols;
    for (int i = 0; i < 10; ++i) cols.push_back({d.area({float(40 + 52 * i), 100, float(80 + 52 * i), 400})});
    d.section(cols);
    const std::vector<Record> recs = d.write();
    const Record& s = recs.at(0);
    ASSERT_EQ(s.code, 1);
    EXPECT_EQ(s.i32(56), 10);
    for (int i = 0; i < 9; ++i) EXPECT_GT(s.i32(276 + 8 * i), 0) << i;
    EXPECT_EQ(s.i32(348), 0);
    EXPECT_EQ(countOf(recs, 13), 9u);
  }
  {
    // A page continuing one of the same set-up starts with a page break, not a section.
    Doc d;
    d.section({{d.area({72, 100, 500, 200})}});
    RecordBlock<356> b;
    d.page.fillPageAttributes(b);
    std::memcpy(d.owner.pageBlock, b.bytes, 356);
    std::memcpy(d.owner.previousPageBlock, b.bytes, 356);
    // Both blocks carry the top margin the writer sets from the header block.
    const int32_t top = 100;
    std::memcpy(d.owner.previousPageBlock + 24, &top, 4);
    std::ostringstream out;
    out << "x";
    ASSERT_TRUE(d.page.writeDocument(out));
    const std::vector<Record> recs = records::readAll(out.str().substr(1));
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].code, 11);
    EXPECT_EQ(countOf(recs, 1), 0u);
  }
}

TEST(PageDocument, SectionRecordValues) {
  struct Case {
    const char* what;
    int32_t width;
    float left, right, bottom;
    int32_t headerArea;
    int32_t perLine, bottomOut;
  };
  const Case cases[] = {
      {"a usable width under 210 twips: 80 per line", 1000, 400, 400, 1800, 0, 80, 1412},
      {"420 twips: 4 per line", 1240, 400, 420, 1800, 0, 4, 1412},
      {"no header area: the bottom loses 388, never below 288", 11900, 1440, 1440, 500, 0, 84, 288},
      {"a header area of 3 keeps the bottom", 11900, 1440, 1440, 500, 3, 84, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc d;
    d.page.pageWidth = c.width;
    d.page.marginLeft = c.left;
    d.page.marginRight = c.right;
    d.page.marginBottom = c.bottom;
    d.page.headerArea = c.headerArea;
    CPDFSection* s = d.section({{d.area({30, 100, 40, 200})}});
    std::ostringstream out;
    ASSERT_TRUE(s->writeProperties(out, &d.page, 0, true));
    const std::vector<Record> recs = records::readAll(out.str());
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].i32(36), c.perLine);
    EXPECT_EQ(recs[0].i32(28), c.bottomOut);
    EXPECT_EQ(recs[0].i32(72), 1);
    EXPECT_EQ(recs[0].i32(52), 210);
  }
  // Not decided: nothing written; no page: false.
  Doc d;
  CPDFSection* s = d.section({{d.area({72, 100, 500, 200})}});
  std::ostringstream out;
  EXPECT_TRUE(s->writeProperties(out, &d.page, 0, false));
  EXPECT_TRUE(out.str().empty());
  CPDFObj notAPage;
  EXPECT_FALSE(s->writeProperties(out, &notAPage, 0, true));
  EXPECT_FALSE(s->writeBody(out, &notAPage));
}

TEST(PageDocument, BodySpacingAndJoinedParagraphs) {
  {
    // 25 before: two empty lines, 4 left; 20.9 after: two held back, -0.1 left.
    Doc d;
    const int32_t a = d.area({72, 100, 500, 160}, 25, 20.9f);
    d.section({{a}});
    d.page.contentBox = {72, 100, 500, 160};
    std::ostringstream out;
    ASSERT_TRUE(d.page.sectionMap.at(0)->writeBody(out, &d.page));
    const CPDFPara& p = *d.page.paragraphMap.at(0);
    EXPECT_NEAR(p.spacingA, 4, 1e-4);
    EXPECT_NEAR(p.spacingB, -0.1, 1e-4);
    // Empty format, two ends; the paragraph; its end; empty format, two ends.
    const std::vector<int32_t> c = codes(records::readAll(out.str()));
    EXPECT_EQ(c, (std::vector<int32_t>{4, 10, 10, 4, 20, 10, 4, 10, 10}));
  }
  {
    // Two one-line paragraphs on one baseline, equal pitch: one output paragraph with an
    // indent for the gap (60 points: one step of 36 and 24 in the block), ended once.
    Doc d;
    auto* area = d.page.areaMap.at(d.area({72, 100, 200, 110}));
    auto* second = new CPDFPara(0);
    second->rect = {260, 100, 400, 110};
    second->charSize = 10;
    second->linePitch = -12;
    d.page.registerParagraph(second, false);
    area->addIndex(second->number);
    d.section({{area->number}});
    std::ostringstream out;
    ASSERT_TRUE(d.page.sectionMap.at(0)->writeBody(out, &d.page));
    const std::vector<Record> recs = records::readAll(out.str());
    EXPECT_EQ(countOf(recs, 4), 1u);
    EXPECT_EQ(countOf(recs, 10), 1u);
    ASSERT_GE(countOf(recs, 5), 1u);
    const Record& indent = *std::find_if(recs.begin(), recs.end(), [](const Record& r) { return r.code == 5; });
    EXPECT_EQ(indent.i32(12), 24 * 20);
    EXPECT_EQ(countOf(recs, 19), 1u);
  }
}

TEST(PageDocument, HeaderLineKeys) {
  Doc d;
  LineDescriptorTD at{60, 10, 300, 400, 0, 0}, before{60.2f, 10, 72, 200, 0, 0};
  d.page.lineMap[0] = new CPDFLine(nullptr, nullptr, at);
  d.page.lineMap[1] = new CPDFLine(nullptr, nullptr, before);
  d.page.headerFooterCandidates = {{0, 0x10000}, {1, 0x10000}};
  d.page.layoutHeaderFooter();
  // One baseline: the second line, which starts first, comes two units before.
  ASSERT_EQ(d.page.headerLines.size(), 2u);
  EXPECT_EQ(d.page.headerLines.begin()->first, 58);
  EXPECT_EQ(d.page.headerLines.begin()->second, 1);
  EXPECT_EQ(d.page.headerLines.rbegin()->first, 60);
  // The header block: its top and height fit 288 to 1800 twips together.
  int32_t top, height;
  std::memcpy(&top, d.page.headerLayout + 4, 4);
  std::memcpy(&height, d.page.headerLayout + 12, 4);
  EXPECT_GE(top + height, 288);
  EXPECT_LE(top + height, 1800);
  std::ostringstream out;
  ASSERT_TRUE(d.page.writeHeaderLines(out));
  const std::vector<Record> recs = records::readAll(out.str());
  // Written as one paragraph: its format, and an indent for the second line's gap.
  EXPECT_EQ(countOf(recs, 4), 1u);
  EXPECT_EQ(countOf(recs, 10), 0u);
}

// The objects no section wrote follow the last section, each after the empty lines down
// to it from the last one written; one within 3 points of the page's edge is not
// written, so the next counts its lines from the one before.
TEST(PageDocument, ObjectsAfterTheLastSection) {
  Doc d;
  d.section({{d.area({72, 100, 300, 120})}});
  const RectTD boxes[] = {{72, 1, 300, 2.5f}, {72, 180, 300, 200}, {72, 250, 300, 260}, {72, 300, 300, 310}};
  for (int32_t k = 0; k < 4; ++k) {
    auto* t = new CPDFTable;
    t->number = 10 + k;
    t->rect = boxes[k];
    if (k == 3) t->flags |= 0x1000;  // written already
    d.page.objectMap[t->number] = t;
  }
  std::vector<int32_t> c = codes(d.write());
  // After the body's paragraph (bottom 120): the first object has no lines to go down and
  // is not written; the second is 6 lines below the paragraph and is written (its bottom,
  // 200, is the next start); the third is 5 lines below that; the fourth is passed over.
  const std::vector<int32_t> tail{4, 20, 10, 4, 4, 10, 10, 10, 10, 10, 10, 4, 10, 10, 10, 10, 10};
  ASSERT_GE(c.size(), tail.size());
  EXPECT_EQ(std::vector<int32_t>(c.end() - static_cast<std::ptrdiff_t>(tail.size()), c.end()), tail);
  EXPECT_EQ(d.page.tableWritten, 12);
}

// A table listed in two columns is written once (its empty lines after it too), and a
// header or footer flagged without lines gets no brackets.
TEST(PageDocument, ATableListedTwiceAndAnEmptyHeader) {
  Doc d;
  auto* t = new CPDFTable;
  t->number = 5;
  t->rect = {72, 100, 300, 160};
  t->spacingB = 21;  // two empty lines after it
  d.page.objectMap[5] = t;
  auto* a = new CPDFArea(6, static_cast<int32_t>(d.page.areaMap.size()));
  a->rect = t->rect;
  a->addIndex(5);
  d.page.fileArea(a);
  auto* s = new CPDFSection;
  for (int32_t c = 0; c < 2; ++c) {
    SectionColumnTD col;
    col.areas = {a->number};
    col.box = t->rect;
    s->columns[c] = col;
  }
  s->columnCount = 2;
  d.page.sectionMap[d.page.sectionCounter++] = s;
  d.page.hasHeader = 1;
  d.page.hasFooter = 1;
  const std::vector<Record> recs = d.write();
  EXPECT_NE(t->flags & 0x1000, 0u);
  // The paragraph end after the object list, the two after the table; one column break.
  EXPECT_EQ(countOf(recs, 10), 3u);
  EXPECT_EQ(countOf(recs, 13), 1u);
  for (int32_t code : {14, 15, 16, 17}) EXPECT_EQ(countOf(recs, code), 0u) << code;
}

}  // namespace page_document_test
