// The text flow over runs made in the test: reading order, lines (joining spaces,
// punctuation, line ends), line merging, centre-rule bands, paragraphs and their
// pitch, overprinted runs and rule decoration.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "graphic.h"
#include "line.h"
#include "page.h"
#include "textfuncs.h"

namespace {

using namespace LAYOUTSCAN;
using fake::seg;

struct RunSpec {
  std::u16string text;
  float x = 0, y = 0, size = 10;
  float width = -1;             // -1: half the size a character
  bool vertical = false;
  std::u16string font = u"Helvetica";
  std::string encoding = "WinAnsiEncoding";
};

struct Flow {
  AnalyserTables tables;
  CPDFPage page;
  fake::FakeItems items;
  explicit Flow(uint32_t options = 0) {
    tables.options = options;
    page.owner = &tables;
    page.pageWidth = 11900;
    page.pageHeight = 16840;
  }
  CPDFText* add(const RunSpec& r) {
    fake::TextSpec s{r.text};
    s.x = r.x;
    s.y = r.y;
    s.size = r.size;
    s.font = r.font;
    s.encoding = r.encoding;
    s.vertical = r.vertical;
    s.width = r.width >= 0 ? r.width : r.size * 0.5f * static_cast<float>(r.text.size());
    s.itemNumber = page.textCounter;
    PdfItemTD item = items.text(s);
    int32_t off = 0;
    const float nobox[4] = {};
    const int32_t idx = page.textCounter++;
    auto* t = new CPDFText(idx, item, off, item.body.text.text.length, nobox);
    page.runMap[idx] = t;
    page.readingOrder.insert(LineOrderEntry{t->prop.y, t->prop.x, 0, idx});
    page.directionBalance += r.vertical ? -t->count1 : t->count1;
    return t;
  }
  std::vector<CPDFLine*> lines() {
    std::vector<CPDFLine*> v;
    for (auto& kv : page.lineMap) v.push_back(static_cast<CPDFLine*>(kv.second));
    return v;
  }
  // The texts of the line's runs in the line's run order.
  std::u16string runText(const CPDFLine& l) {
    std::u16string s;
    for (int32_t n : l.textIndices) s += toUnits(page.runMap.at(n)->text);
    return s;
  }
  std::u16string order() {
    std::u16string s;
    for (auto& kv : page.runMap) {
      EXPECT_EQ(kv.second->index, kv.first);
      s += toUnits(kv.second->text);
    }
    return s;
  }
};

TEST(TextFlow, BandedOrderCutsBandsFromTheFirstRunOfEach) {
  Flow f;
  // Drawn at y = 100, 103, 104.9, 106, 101: bands {a, b, c} (by x), {d}, {e}.
  f.add({u"a", 50, 100});
  f.add({u"b", 10, 103});
  f.add({u"c", 30, 104.9f});
  f.add({u"d", 5, 106});
  f.add({u"e", 1, 101});
  f.add({u"", 2, 101});  // no characters: destroyed
  f.page.orderRuns(true, false);
  EXPECT_EQ(f.order(), u"bcade");
  EXPECT_EQ(f.page.runMap.size(), 5u);

  // Two runs at one integer x keep both, the later one moved on by one.
  Flow g;
  g.add({u"x", 10.2f, 50});
  g.add({u"y", 10.7f, 50});
  g.page.orderRuns(true, false);
  EXPECT_EQ(g.order(), u"xy");

  Flow empty;
  empty.page.orderRuns(true, false);
  EXPECT_TRUE(empty.page.runMap.empty());
}

TEST(TextFlow, SortedOrderIsDeterministicAndKeepsTies) {
  auto run = [](bool horizontal) {
    auto f = std::make_unique<Flow>(0x1);
    f->add({u"second", 200, 100});
    f->add({u"first", 72, 100.4f});
    f->add({u"tie1", 72, 300});
    f->add({u"tie2", 72, 300});
    f->add({u"above", 300, 50});
    CPDFText* kept = f->add({u"kept", 100, 400});
    kept->flags = 0x200 | 0x400 | 0x1;
    CPDFText* gone = f->add({u"gone", 100, 500});
    gone->flags = 0x200;
    f->page.orderRuns(horizontal, false);
    return f;
  };
  auto a = run(true), b = run(true);
  EXPECT_EQ(a->page.runMap.size(), 6u);
  const std::u16string o = a->order();
  EXPECT_EQ(o, b->order());
  EXPECT_EQ(o.substr(0, 16), u"abovefirstsecond");
  EXPECT_TRUE(o == u"abovefirstsecondtie1tie2kept" || o == u"abovefirstsecondtie2tie1kept") << std::string(o.begin(), o.end());
  EXPECT_EQ(a->page.runMap.rbegin()->second->flags, 0u);
  EXPECT_TRUE(a->page.readingOrder.empty());
  // On a vertical page the removed run goes whatever its keep bit; columns right to left.
  auto v = run(false);
  EXPECT_EQ(v->page.runMap.size(), 5u);
  EXPECT_EQ(toUnits(v->page.runMap.begin()->second->text), u"above");
}

TEST(TextFlow, RunTextsOfClosedLines) {
  struct Case {
    std::vector<std::u16string> runs;  // one line, runs side by side
    std::u16string stored;             // the runs' texts after closing
    std::u16string lineText;
    const char* font = "Helvetica";
  } cases[] = {
      {{u"e.g.x"}, u"e. g. x ", u"e.g.x"},
      {{u"pi=3.14"}, u"pi=3.14 ", u"pi=3.14"},
      {{u"1,000"}, u"1,000 ", u"1,000"},
      {{u"see www.a.b"}, u"see www.a.b ", u"see www.a.b"},
      {{u"mail", u"x@y.z"}, u"mail x@y.z ", u"mail x@y.z"},
      {{u"end,"}, u"end, ", u"end,"},
      {{u"exam-"}, u"exam", u"exam"},
      {{u"1-"}, u"1- ", u"1-"},
      {{u"\u6f22\u5b57\u3000"}, u"\u6f22\u5b57", u"\u6f22\u5b57\u3000", "MS-Mincho"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored.begin(), c.stored.end()));
    Flow f;
    float x = 72;
    for (const std::u16string& t : c.runs) {
      const bool latin = std::string(c.font) == "Helvetica";
      RunSpec r{t, x, 100};
      if (!latin) {
        r.font = u"MS-Mincho";
        r.encoding = "UniJIS-UCS2-H";
      }
      f.add(r);
      x += 5.0f * static_cast<float>(t.size()) + 4;  // a gap of 4: one joining space
    }
    ASSERT_TRUE(f.page.buildLines());
    auto lines = f.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(f.runText(*lines[0]), c.stored);
    EXPECT_EQ(lines[0]->lineText, c.lineText);
  }
}

TEST(TextFlow, ListMarksAtLineStart) {
  struct Case {
    std::vector<std::u16string> runs;  // the first runs of a line
    int count;                         // mark characters found
    bool possible;                     // a mark may still go on in the next run
  } cases[] = {
      {{u"1."}, 2, true},         {{u"1. Item"}, 2, false},  {{u"\u2022"}, 1, true},
      {{u"\u2022", u"Item"}, 1, false},                     {{u"(a)", u"text"}, 3, false},
      {{u"a) text"}, 2, false},   {{u"12", u")"}, 3, true},  {{u"12"}, 2, true},
      {{u"Item"}, 0, false},      {{u"3.14"}, 0, false},     {{u"Hello."}, 0, false},
      {{u"."}, 0, false},         {{u"\u4e09\u3001"}, 2, true}, {{u"abc)"}, 4, true},
      {{u"abcde)"}, 0, false},    {{u"1.", u"2.", u"3.", u"4.", u"5."}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.runs[0].begin(), c.runs[0].end()));
    Flow f;
    bool possible = true;
    int count = 0;
    const CPDFText* previous = nullptr;
    for (const std::u16string& t : c.runs) {
      const CPDFText* run = f.add({t, 72, 100});
      if (possible) f.page.listMarkTest(previous, *run, possible, count);
      previous = run;
    }
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(possible, c.possible);
  }
  // A line that opens with a mark starts at the mark's box: seen on turned text, whose
  // extent the line does not widen otherwise.
  for (bool marked : {true, false}) {
    Flow f;
    CPDFText* first = f.add({marked ? u"1." : u"An", 72, 100});
    CPDFText* rest = f.add({u"Item", 90, 100});
    for (CPDFText* t : {first, rest}) t->prop.angle = 30;
    first->prop.box.x1 = 60;
    ASSERT_TRUE(f.page.buildLines());
    auto lines = f.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FLOAT_EQ(lines[0]->start, marked ? 60 : 72) << marked;
  }
}

TEST(TextFlow, LinePassCutsLines) {
  Flow f;
  f.add({u"Hello", 72, 100});
  f.add({u"world", 101, 100});     // gap 4 after "Hello" (25 wide): a space
  f.add({u"next", 72, 114});
  CPDFText* marker = f.add({u"x", 100, 114});
  marker->flags |= 0x100;          // a line break: in no line
  f.add({u"after", 110, 114});
  f.add({u"a", 72, 128});
  for (float x : {80.f, 88.f, 96.f, 104.f}) f.add({u"b", x, 128});
  f.add({u"W", 112, 128, 30});     // a big initial six runs on: a line of its own
  ASSERT_TRUE(f.page.buildLines());
  auto lines = f.lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(f.runText(*lines[0]), u"Hello world ");
  EXPECT_FLOAT_EQ(lines[0]->base, 100);
  EXPECT_EQ(f.runText(*lines[1]), u"next ");
  EXPECT_EQ(f.runText(*lines[2]), u"after ");
  EXPECT_EQ(lines[4]->lineText, u"W");
  int chars = 0;
  for (CPDFLine* l : lines) chars += l->count1;
  EXPECT_EQ(f.page.directionBalance, chars);

  // A centre rule between two runs of one baseline makes two lines.
  for (int mode : {0, 2}) {
    Flow c;
    c.page.columnMode = mode;
    c.page.centreRules.push_back(RectTD{300, 50, 300.5f, 700});
    c.page.contentBox = RectTD{72, 90, 520, 110};
    c.add({u"left", 250, 100});
    c.add({u"right", 320, 100});
    ASSERT_TRUE(c.page.buildLines());
    EXPECT_EQ(c.page.lineMap.size(), mode == 2 ? 2u : 1u) << mode;
  }
}

TEST(TextFlow, LineMerging) {
  // A line drawn twice (the copy turned by a degree, so not continuing the line): the
  // copy goes into the first line.
  Flow f;
  f.add({u"same", 72, 100});
  f.add({u"same", 72, 100.5f});
  f.page.runMap.at(1)->prop.angle = 1;
  ASSERT_TRUE(f.page.buildLines());
  ASSERT_EQ(f.page.lineMap.size(), 1u);
  // The source's runs take their places first; the target's run moves on by one.
  EXPECT_EQ(f.lines()[0]->textIndices, (std::vector<int32_t>{1, 0}));
  // Two runs at one x inside one line: both texts, the run list keeps the first.
  Flow x;
  x.add({u"ab", 72, 100});
  x.add({u"cd", 72, 100});
  ASSERT_TRUE(x.page.buildLines());
  ASSERT_EQ(x.page.lineMap.size(), 1u);
  EXPECT_EQ(x.lines()[0]->textIndices, (std::vector<int32_t>{0}));
  EXPECT_EQ(x.lines()[0]->lineText, u"abcd");

  // '12' set across between two pieces of one vertical column becomes vertical.
  Flow v;
  const float col = 300;
  v.add({u"\u7e26\u66f8", col, 100, 10, 20, true});
  v.add({u"12", 296, 130, 10, 10});
  v.add({u"\u304d\u3067\u3059", col, 140, 10, 30, true});
  ASSERT_TRUE(v.page.buildLines());
  auto lines = v.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0]->isVertical());
  EXPECT_EQ(lines[0]->textIndices.size(), 3u);
  EXPECT_EQ(v.page.runMap.at(1)->prop.vertical & 1, 1);
  EXPECT_EQ(v.page.runMap.at(1)->prop.propFlags & 1, 1);

  // Nothing merges: the map is left as it was.
  Flow n;
  n.add({u"one", 72, 100});
  n.add({u"two", 72, 200});
  ASSERT_TRUE(n.page.buildLines());
  EXPECT_EQ(n.page.lineMap.size(), 2u);
}

TEST(TextFlow, CentreRuleBandsReadEachColumnInTurn) {
  Flow f;
  f.page.columnMode = 2;
  f.page.centreRules = {RectTD{200, 100, 200.5f, 400}, RectTD{400, 100, 400.5f, 400}};
  f.page.contentBox = RectTD{50, 50, 590, 420};
  f.add({u"title", 72, 60});
  for (float y : {120.f, 140.f}) {
    f.add({u"L", 72, y});
    f.add({u"M", 250, y});
    f.add({u"R", 450, y});
  }
  ASSERT_TRUE(f.page.buildLines());
  std::u16string order;
  for (CPDFLine* l : f.lines()) order += l->lineText;
  EXPECT_EQ(order, u"titleLLMMRR");
}

TEST(TextFlow, ParagraphLinePitch) {
  auto lineAt = [](float base, float size, int chars, int narrow) {
    const int32_t tag = 0, last = 0;
    auto* l = new CPDFLine(&tag, &last, LineDescriptorTD{base, size, 72, 300, 0, 0});
    l->count1 = chars;
    l->count3 = narrow;
    return l;
  };
  struct Case {
    std::vector<float> bases;
    float size;
    int narrow;
    float next;                  // a following line of the map (0: none)
    float pitch;
  } cases[] = {
      {{100, 114}, 10, 0, 0, -14.14f},
      {{100}, 9, 0, 0, -9.9f * 1.01f},
      {{100}, 9, 0, 110, -10 * 1.01f},
      {{100}, 10, 0, 110, -11 * 1.01f},
      {{100, 150}, 30, 0, 0, -50 * 1.01f * 0.95f},
      {{100, 114}, 10, 9, 0, -14 * 0.92f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitch);
    std::map<int32_t, CPDFObj*> lines;
    CPDFPara p(0);
    for (float b : c.bases) {
      p.addLine(static_cast<int32_t>(lines.size()));
      lines[static_cast<int32_t>(lines.size())] = lineAt(b, c.size, 10, c.narrow);
    }
    if (c.next > 0) lines[static_cast<int32_t>(lines.size())] = lineAt(c.next, c.size, 10, 0);
    p.estimateLinePitch(lines);
    EXPECT_NEAR(p.linePitch, c.pitch, 1e-3);
    EXPECT_EQ(p.count1, 10 * static_cast<int>(c.bases.size()));
    for (auto& kv : lines) delete kv.second;
  }
  // A set-aside line is not added.
  CPDFPara p(0);
  std::map<int32_t, RectTD> aside{{3, RectTD{}}};
  p.addLine(3, &aside);
  EXPECT_TRUE(p.lineNumbers.empty());
}

TEST(TextFlow, ParagraphMerging) {
  auto para = [](float x0, float y0, float x1, float y1, int kind) {
    auto* p = new CPDFPara(0);
    p->rect = RectTD{x0, y0, x1, y1};
    p->kind = kind;
    return p;
  };
  struct Case {
    std::vector<CPDFPara*> paras;
    std::vector<RectTD> boxes;
  };
  Case cases[] = {
      {{para(72, 100, 300, 140, 0), para(72, 100, 300, 140, 0)}, {{72, 100, 300, 140}}},
      {{para(72, 100, 300, 140, 0), para(72, 100, 300, 140, 1)}, {{72, 100, 300, 140}, {72, 100, 300, 140}}},
      {{para(72, 100, 300, 140, 0), para(302, 101, 500, 139, 0)}, {{72, 100, 500, 140}}},
      {{para(300, 72, 340, 300, 1), para(301, 302, 339, 500, 1)}, {{300, 72, 340, 500}}},
      {{para(100, 100, 200, 120, 0), para(72, 90, 300, 300, 0)}, {{72, 90, 300, 300}}},
      {{para(72, 100, 300, 140, 0), para(72, 200, 300, 240, 0)}, {{72, 100, 300, 140}, {72, 200, 300, 240}}},
  };
  for (Case& c : cases) {
    Flow f;
    for (CPDFPara* p : c.paras) f.page.registerParagraph(p, false);
    f.page.mergeParagraphs();
    ASSERT_EQ(f.page.paragraphMap.size(), c.boxes.size());
    size_t i = 0;
    for (auto& [n, p] : f.page.paragraphMap) {
      EXPECT_EQ(n, static_cast<int32_t>(i));
      EXPECT_FLOAT_EQ(p->rect.x1, c.boxes[i].x1);
      EXPECT_FLOAT_EQ(p->rect.x2, c.boxes[i].x2);
      EXPECT_FLOAT_EQ(p->rect.y2, c.boxes[i].y2);
      ++i;
    }
  }
}

TEST(TextFlow, ParagraphsFromLines) {
  Flow f;
  f.page.headerArea = 1;
  f.page.marginTop = 1440;     // 72 points
  f.page.marginBottom = 1440;  // 770 points down
  const std::u16string words = u"Lorem ipsum dolor sit amet consectetur";
  f.add({words, 72, 100});
  f.add({words, 72, 114});
  f.add({u"ipsum", 72, 128});
  f.add({words, 72, 170});
  f.add({words, 72, 184});
  f.add({u"- 3 -", 280, 800, 9});
  f.page.orderRuns(true, false);
  ASSERT_TRUE(f.page.buildLines());
  ASSERT_EQ(f.page.lineMap.size(), 6u);
  ASSERT_TRUE(f.page.buildParagraphs(false));
  ASSERT_EQ(f.page.paragraphMap.size(), 2u);
  EXPECT_EQ(f.page.paragraphMap[0]->lineNumbers, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(f.page.paragraphMap[1]->lineNumbers, (std::vector<int32_t>{3, 4}));
  // Helvetica at half an em a character counts as narrow text.
  EXPECT_NEAR(f.page.paragraphMap[0]->linePitch, -14 * 0.92f, 1e-3);
  EXPECT_EQ(f.page.headerFooterCandidates.size(), 1u);
  EXPECT_EQ(f.page.headerFooterCandidates[5], 0x20000);

  // One tiny line at the page end stands alone; no paragraph.
  Flow t;
  t.add({u"x", 72, 100, 3});
  t.page.orderRuns(true, false);
  ASSERT_TRUE(t.page.buildLines());
  ASSERT_TRUE(t.page.buildParagraphs(false));
  EXPECT_TRUE(t.page.paragraphMap.empty());
  EXPECT_EQ(t.page.standAloneLines.size(), 1u);
}

TEST(TextFlow, OverprintedWordBecomesOneBoldRun) {
  Flow f;
  f.add({u"bold", 72, 100});
  f.add({u"bold", 72.3f, 100});
  f.add({u"far", 300, 400});
  f.page.highestDrawOrder = 7;
  EXPECT_TRUE(f.page.markOverprintedRuns());
  CPDFText* first = f.page.runMap.at(0);
  CPDFText* second = f.page.runMap.at(1);
  EXPECT_TRUE(first->flags & 0x200);
  EXPECT_EQ(second->prop.styleFlags & 1, 1);
  EXPECT_EQ(second->itemNumber, 7);
  EXPECT_EQ(f.page.runMap.at(2)->itemNumber, 8);
  EXPECT_EQ(f.page.runMap.at(2)->prop.styleFlags & 1, 0);
  f.page.orderRuns(true, false);
  ASSERT_TRUE(f.page.buildLines());
  EXPECT_EQ(f.page.lineMap.size(), 2u);

  Flow empty;
  EXPECT_FALSE(empty.page.markOverprintedRuns());
}

TEST(TextFlow, RuleDecoration) {
  struct Case {
    float ruleY;
    uint8_t bits;
  } cases[] = {{111, 0x1}, {105, 0x2}, {112.5f, 0}, {99, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ruleY);
    Flow f;
    CPDFText* run = f.add({u"underlined", 100, 110});
    run->prop.box = RectTD{100, 100, 150, 110};
    const float red[3] = {1, 0, 0};
    PdfItemTD item = f.items.path({seg(6, 90, c.ruleY), seg(1, 160, c.ruleY)}, 9, 0.5f, 0, nullptr);
    item.body.path.state.stroke.red = red[0];
    f.page.graphicMap[0] = new CPDFGraphic(item.body.path, &f.page);
    f.page.horizontalRules.clear();
    RuleRecordTD r;
    r.key = c.ruleY;
    r.from = 90;
    r.to = 160;
    r.graphicNumber = 0;
    r.segmentPosition = 1;
    f.page.horizontalRules.insert(r);
    f.page.markRuleDecoration(*run);
    EXPECT_EQ(run->prop.decoration, c.bits);
    EXPECT_EQ(f.page.decoratedAreas.size(), c.bits ? 1u : 0u);
    if (c.bits) {
      EXPECT_EQ(run->prop.decorationWidth, 20);
      EXPECT_EQ(run->prop.decorationSet, 1);
      const float want[3] = {1, 0, 0};
      EXPECT_EQ(run->prop.decorationColour, f.tables.colourIndexOf(want));
    }
  }
  // A rule along the top of a table under the run belongs to the table.
  Flow t;
  CPDFText* run = t.add({u"cell", 100, 110});
  run->prop.box = RectTD{100, 100, 150, 110};
  PdfItemTD item = t.items.path({seg(6, 90, 111), seg(1, 160, 111)}, 9, 2);
  t.page.graphicMap[0] = new CPDFGraphic(item.body.path, &t.page);
  t.page.horizontalRules.clear();
  RuleRecordTD r;
  r.key = 111;
  r.from = 90;
  r.to = 160;
  r.graphicNumber = 0;
  r.segmentPosition = 1;
  t.page.horizontalRules.insert(r);
  auto* table = new CPDFPara(0);
  table->rect = RectTD{90, 111, 160, 200};
  t.page.objectMap[0] = table;
  t.page.markRuleDecoration(*run);
  EXPECT_EQ(run->prop.decoration, 0);
  EXPECT_EQ(run->prop.decorationWidth, 40);
}

}  // namespace

#include "page_steps.h"

namespace {

TEST(TextFlow, OnePageReadTwiceGivesTheSameLinesAndParagraphs) {
  fake::FakeItems items;
  std::vector<PdfItemTD> texts;
  // Two columns of words with ties: runs drawn twice at one place, and runs at one x.
  for (int col = 0; col < 2; ++col)
    for (int line = 0; line < 12; ++line)
      for (int w = 0; w < 4; ++w) {
        fake::TextSpec s{w % 2 ? u"word" : u"tie"};
        s.x = 72 + 260.0f * static_cast<float>(col) + 30.0f * static_cast<float>(w % 3);
        s.y = 100 + 14.0f * static_cast<float>(line) + (w == 3 ? 0.2f : 0);
        s.width = 20;
        texts.push_back(items.text(s));
      }
  auto read = [&](uint32_t options) {
    auto f = std::make_unique<Flow>(options);
    steps::fileRuns(f->page, texts);
    EXPECT_TRUE(steps::runTextFlow(f->page));
    std::vector<std::u16string> out;
    for (CPDFLine* l : f->lines()) out.push_back(f->runText(*l));
    for (auto& [n, p] : f->page.paragraphMap) {
      std::u16string s = u"P";
      for (int32_t l : p->lineNumbers) s += static_cast<char16_t>(u'0' + l);
      out.push_back(s);
    }
    return out;
  };
  for (uint32_t options : {0u, 1u}) {
    const auto a = read(options), b = read(options);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b) << options;
  }
}

}  // namespace

namespace {

TEST(TextIntake, RunsFromTextItems) {
  struct Case {
    const char* name;
    std::vector<fake::TextSpec> items;
    size_t runs;
    std::u16string texts;       // the runs' texts in run order
  };
  auto spec = [](std::u16string t, float x, float y) {
    fake::TextSpec s{std::move(t)};
    s.x = x;
    s.y = y;
    s.width = 5 * static_cast<float>(s.text.size());
    return s;
  };
  fake::TextSpec spaced = spec(u"abcde", 72, 100);
  spaced.charSpacing = 12;      // at least the scaled size: one run a character
  spaced.width = 100;
  Case cases[] = {
      {"a lone ideographic space makes no run", {spec(u"\u3000", 72, 100)}, 0, u""},
      {"a letter-spaced run", {spaced}, 5, u"abcde"},
      {"two runs", {spec(u"one", 72, 100), spec(u"two", 200, 100)}, 2, u"onetwo"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flow f;
    for (fake::TextSpec& s : c.items) {
      PdfItemTD item = f.items.text(s);
      f.page.addTextItem(item);
    }
    EXPECT_EQ(f.page.runMap.size(), c.runs);
    EXPECT_EQ(f.order(), c.texts);
    EXPECT_EQ(f.page.readingOrder.size(), c.runs);
  }
  // The lone space still counts in the page's totals.
  Flow lone;
  PdfItemTD item = lone.items.text(spec(u"\u3000", 72, 100));
  lone.page.addTextItem(item);
  EXPECT_EQ(lone.page.count1, 1);
}

TEST(TextIntake, DuplicatesPlacesAndTurns) {
  // Drawn twice at one place: the first is removed, the second bold.
  Flow f;
  for (int i = 0; i < 2; ++i) {
    fake::TextSpec s{u"bold"};
    s.x = 72;
    s.y = 100;
    s.width = 20;
    PdfItemTD item = f.items.text(s);
    f.page.addTextItem(item);
  }
  ASSERT_EQ(f.page.runMap.size(), 2u);
  EXPECT_TRUE(f.page.runMap.at(0)->flags & 0x200);
  EXPECT_EQ(f.page.runMap.at(1)->prop.styleFlags & 1, 1);
  EXPECT_EQ(f.page.duplicateCount, 1);
  // Both keep a place in the position map, the second moved down by 0.2 at a time
  // until it lies 0.7 off the first.
  ASSERT_EQ(f.page.readingOrder.size(), 2u);
  EXPECT_FLOAT_EQ(f.page.readingOrder[1].lineKey, 100.8f);

  // A run turned by 90 degrees after a vertical one becomes vertical, unturned.
  Flow v;
  fake::TextSpec a{u"\u7e26"};
  a.vertical = true;
  a.x = 300;
  a.y = 100;
  a.width = 10;
  fake::TextSpec b{u"AB"};
  b.x = 300;
  b.y = 110;
  b.width = 10;
  b.matrix[0] = 0;
  b.matrix[1] = 1;
  b.matrix[2] = -1;
  b.matrix[3] = 0;
  for (fake::TextSpec* s : {&a, &b}) {
    PdfItemTD item = v.items.text(*s);
    v.page.addTextItem(item);
  }
  CPDFText* turned = v.page.runMap.at(1);
  EXPECT_TRUE(turned->prop.isVertical());
  EXPECT_EQ(turned->prop.angle, 0);
  EXPECT_EQ(turned->prop.propFlags & 1, 1);
  EXPECT_EQ(v.page.directionBalance, -3);
}

}  // namespace
