// Text frames of the shape work file as the record reader reads them back: the block's
// object number and length, then the format, position and text records of a line, of
// a line's marked runs, and of a group of paragraphs with blank lines between them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>

#include "analyser.h"
#include "fake_engine.h"
#include "fake_pdf_engine.h"
#include "layoutscan/layoutscan_api.h"
#include "line.h"
#include "record_reader.h"

namespace {

using namespace LAYOUTSCAN;
using records::Record;

struct ShapeBlocks {
  fake::FakeEngine engine;
  fake::FakeItems items;
  CLayoutscan* h = nullptr;
  std::istringstream stream{"%PDF-1.4"};
  int need = -1;
  ShapeBlocks() {
    engine.doc.pages = {{}};
    EXPECT_EQ(Layoutscan_OpenPdfFile(&h, &stream, &need, 0, nullptr, 1, nullptr), 0);
  }
  ~ShapeBlocks() { Layoutscan_ClosePdfFile(h); }
  CPDFPage& page() { return h->page(); }
  int32_t run(const std::u16string& s, float x, float y, uint32_t flags = 0) {
    fake::TextSpec spec;
    spec.text = s;
    spec.x = x;
    spec.y = y;
    spec.size = 10;
    spec.width = 5.0f * static_cast<float>(s.size());
    PdfItemTD item = items.text(spec);
    int32_t offset = 0;
    const float box[4] = {0, -200, 1000, 800};
    const int32_t n = page().textCounter++;
    auto* t = new CPDFText(n, item, offset, static_cast<int32_t>(2 * s.size()), box);
    t->prop.x = x;
    t->prop.y = y;
    t->prop.size = 10;
    t->prop.width = spec.width;
    t->prop.hScale = 100;
    t->prop.box = RectTD{x, y - 10, x + spec.width, y};
    t->flags = flags;
    page().runMap[n] = t;
    return n;
  }
  CPDFLine* line(std::vector<int32_t> texts, float base) {
    const int32_t tag = static_cast<int32_t>(page().lineMap.size()), last = 0;
    auto* l = new CPDFLine(&tag, &last, LineDescriptorTD{});
    l->base = base;
    l->height = 10;
    l->start = 100;
    l->end = 200;
    l->textIndices = std::move(texts);
    page().lineMap[tag] = l;
    return l;
  }
  // The blocks written so far: object number and records of each.
  std::vector<std::pair<int32_t, std::vector<Record>>> blocks() {
    std::ifstream in(h->shapePath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::pair<int32_t, std::vector<Record>>> out;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
      Record head;
      head.payload = bytes.substr(at, 8);
      const int32_t id = head.i32(0), n = head.i32(4);
      at += 8;
      EXPECT_LE(at + static_cast<size_t>(n), bytes.size());
      bool ok = false;
      out.emplace_back(id, records::readAll(bytes.substr(at, static_cast<size_t>(n)), &ok));
      EXPECT_TRUE(ok);
      at += static_cast<size_t>(n);
    }
    EXPECT_EQ(at, bytes.size());
    return out;
  }
};

std::vector<int32_t> codesIn(const std::vector<Record>& r) {
  std::vector<int32_t> v;
  for (const Record& x : r) v.push_back(x.code);
  return v;
}

TEST(ShapeBlocks, LinesAndMarkedRuns) {
  ShapeBlocks s;
  ASSERT_NE(s.h, nullptr);
  s.h->nextObjectId = 7;
  CPDFLine* l = s.line({s.run(u"one", 100, 120), s.run(u"two", 120, 120, 0x100), s.run(u"six", 160, 120)}, 120);
  ASSERT_TRUE(s.h->writeLineBlock(*l));
  s.h->nextObjectId = 8;
  EXPECT_TRUE(s.h->writeMarkedLineBlock(*l));
  CPDFLine* empty = s.line({}, 140);
  EXPECT_FALSE(s.h->writeLineBlock(*empty));
  const auto b = s.blocks();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].first, 7);
  // Format and place of the line, then the runs that are not marked: the second 45 after
  // the first's end, a gap of one 36-point step and 9 points.
  EXPECT_EQ(codesIn(b[0].second), (std::vector<int32_t>{4, 20, 5, 6, 5, 19, 5, 6}));
  EXPECT_EQ(b[0].second[0].i32(24), 200);
  EXPECT_EQ(b[0].second[0].i32(20), 20);  // 100 points in half-characters of 10 points
  EXPECT_EQ(b[0].second[1].i32(0), 2000);
  EXPECT_EQ(b[0].second[1].i32(4), 2400);
  EXPECT_EQ(b[0].second[3].ascii(), "one");
  EXPECT_EQ(b[0].second[4].i32(48), 9 * 20);
  EXPECT_EQ(b[0].second[7].ascii(), "six");
  // The marked run alone, as plain text.
  EXPECT_EQ(b[1].first, 8);
  EXPECT_EQ(codesIn(b[1].second), (std::vector<int32_t>{4, 20, 6}));
  EXPECT_EQ(b[1].second[2].ascii(), "two");
}

TEST(ShapeBlocks, ParagraphsAndGroups) {
  ShapeBlocks s;
  ASSERT_NE(s.h, nullptr);
  auto para = [&](int32_t n, float y, std::vector<int32_t> lines) {
    auto* p = new CPDFPara(n);
    p->rect = RectTD{100, y, 300, y + 10.5f};
    p->charSize = 10.5f;
    p->linePitch = -10.5f;
    for (int32_t l : lines) p->lineNumbers.push_back(l);
    s.page().paragraphMap[n] = p;
    return p;
  };
  s.line({s.run(u"first", 100, 110)}, 110);
  s.line({s.run(u"second", 100, 146)}, 146);
  CPDFPara* a = para(0, 100, {0});
  // 25 below the first: two empty paragraphs, 4 points of space before left.
  CPDFPara* b = para(1, 135.5f, {1});
  ASSERT_TRUE(s.h->writeParagraphBlock(*a));
  ASSERT_TRUE(s.h->writeParagraphGroupBlock({0, 1, 9}, nullptr));
  EXPECT_TRUE(s.h->writeParagraphGroupBlock({}, nullptr));
  CPDFPara none(5);
  EXPECT_FALSE(s.h->writeParagraphBlock(none));
  const auto blocks = s.blocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(codesIn(blocks[0].second), (std::vector<int32_t>{4, 20, 5, 6}));
  EXPECT_EQ(blocks[0].second[0].i32(60), -210);
  EXPECT_EQ(blocks[0].second[1].i32(4), static_cast<int32_t>((100 - 10.5) * 20));
  EXPECT_EQ(codesIn(blocks[1].second), (std::vector<int32_t>{4, 20, 5, 6, 10, 4, 10, 10, 4, 20, 5, 6, 10}));
  EXPECT_NEAR(b->spacingA, 4, 1e-4);
  EXPECT_EQ(blocks[1].second[8].i32(52), 80);
  EXPECT_TRUE(blocks[2].second.empty());
}

TEST(ShapeBlocks, TheOutputOrderOfLinesParagraphsAndFrames) {
  ShapeBlocks s;
  ASSERT_NE(s.h, nullptr);
  CPDFPage& page = s.page();
  auto para = [&](int32_t n, float y, int32_t line) {
    auto* p = new CPDFPara(n);
    p->rect = RectTD{100, y, 300, y + 10.5f};
    p->charSize = 10.5f;
    p->linePitch = -10.5f;
    p->lineNumbers.push_back(line);
    page.paragraphMap[n] = p;
  };
  for (int32_t k = 0; k < 4; ++k) {
    s.line({s.run(u"text", 100, 110.0f + 20 * k)}, 110.0f + 20 * k);
    para(k, 100.0f + 20 * k, k);
  }
  CPDFLine* listed = s.line({s.run(u"1. item", 100, 300)}, 300);
  listed->markCount = 2;
  listed->listId = 4;
  CPDFLine* marked = s.line({s.run(u"note", 100, 320, 0x100)}, 320);

  // Enlisting: a paragraph once however often asked; a frame once, decided by its first
  // paragraph; lines standing alone (without option 0x10 their numbering goes).
  auto& P = page.paragraphMap;
  EXPECT_TRUE(s.h->emitParagraph(P, P.find(0), true));
  EXPECT_TRUE(s.h->emitParagraph(P, P.find(0), true));
  EXPECT_TRUE(s.h->emitTable({1, 2}, true));
  EXPECT_TRUE(s.h->emitTable({1, 3}, true));
  EXPECT_FALSE(page.paragraphMap[3]->flags & 0x40);
  EXPECT_FALSE(s.h->emitTable({}, true));
  EXPECT_FALSE(s.h->emitTable({9, 1}, true));
  EXPECT_TRUE(s.h->outputLine(page, 4, 1));
  EXPECT_FALSE(s.h->outputLine(page, 77, 1));
  EXPECT_TRUE(s.h->emitMarkedLine(page.lineMap, page.lineMap.find(5), true));
  EXPECT_EQ(listed->markCount, 0);
  EXPECT_EQ(listed->listId, 0);
  EXPECT_TRUE(marked->flags & 0x40);
  std::vector<std::pair<int32_t, int32_t>> order;
  for (const KeyedListTD& k : page.outputItems) order.emplace_back(k.kind, k.number);
  EXPECT_EQ(order, (std::vector<std::pair<int32_t, int32_t>>{{4, 0}, {5, -1}, {3, 4}, {2, 5}}));
  EXPECT_EQ(page.outputItems[1].list, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(page.outputItems[1].value, -1);

  // Emitting in that order: a node, a block and the next id each. The frame's paragraphs
  // are indented against the frame (column count 50 while it is written).
  s.h->nextObjectId = 20;
  page.sectionColumnCount = 0;
  ASSERT_TRUE(s.h->emitOutputOrder());
  EXPECT_EQ(page.sectionColumnCount, 0);
  EXPECT_EQ(s.h->nextObjectId, 24);
  EXPECT_EQ(page.shapeIds, (std::set<int32_t>{20, 21, 22, 23}));
  const auto b = s.blocks();
  ASSERT_EQ(b.size(), 4u);
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(b[static_cast<size_t>(k)].first, 20 + k);
  EXPECT_EQ(codesIn(b[1].second), (std::vector<int32_t>{4, 20, 5, 6, 10, 4, 20, 5, 6, 10}));
  EXPECT_EQ(b[1].second[0].i32(44), 36);
  EXPECT_EQ(b[3].second.back().ascii(), "note");
  std::vector<int32_t> kinds;
  for (const ShapeNodeTD* n = s.h->shapeList(); n; n = n->next) {
    int32_t v;
    std::memcpy(&v, n->fields, 4);
    kinds.push_back(v);
  }
  EXPECT_EQ(kinds, (std::vector<int32_t>{20, 21, 22, 23}));

  // Written at once (mode 0): the same line again as a drawing object of its own.
  EXPECT_TRUE(s.h->outputLine(page, 4, 0));
  EXPECT_EQ(page.shapeIds.count(24), 1u);
  EXPECT_EQ(page.outputItems.size(), 4u);
}

}  // namespace
