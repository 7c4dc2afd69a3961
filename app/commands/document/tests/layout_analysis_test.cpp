// Objects and field tables from the frames a fake analyser answers.
#include "commands/command_ids.h"
#include "commands/layout_analysis.h"
#include "format_test_util.h"
#include "pageobjects/pw_table_object.h"
#include "pdfoutput/pw_segment_analyzer.h"

namespace layout_analysis_test {

namespace {

// Answers the frames it is given; the raster one may answer a code instead.
class FakeAnalyzer : public CPWSegmentAnalyzer {
public:
  explicit FakeAnalyzer(std::vector<RECT>* frames, int* code, std::vector<RECT>* ranges, const RECT* answer = nullptr)
      : m_frames(frames), m_code(code), m_ranges(ranges), m_answer(answer) {}
  int Open(const icu::UnicodeString&, const icu::UnicodeString&) override { return 1; }
  void Close() override {}
  int IsOpen() override { return 1; }
  int GetRectOfPage(int, POINT p, RECT& frame) override {
    if (*m_code) return *m_code;
    // An answer given whatever the point, as a raster's rounding may give.
    if (m_answer && m_answer->right > m_answer->left) {
      frame = *m_answer;
      return 1;
    }
    for (const RECT& r : *m_frames)
      if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
        frame = r;
        return 1;
      }
    return 0;
  }
  int GetRectOfPageByRect(int, const RECT& range, std::vector<RECT>& out) override {
    m_ranges->push_back(range);
    if (*m_code) return *m_code;
    out.insert(out.end(), m_frames->begin(), m_frames->end());
    return static_cast<int>(out.size());
  }

private:
  std::vector<RECT>* m_frames;
  int* m_code;
  std::vector<RECT>* m_ranges;
  const RECT* m_answer;
};

class LayoutAnalysis : public fmttest::FormatFixture {
protected:
  void SetUp() override {
    FormatFixture::SetUp();
    SetSegmentAnalyzerFactory([this](bool layout) {
      return layout ? std::make_unique<FakeAnalyzer>(&layoutFrames, &noCode, &ranges, &layoutAnswer)
                    : std::make_unique<FakeAnalyzer>(&rasterFrames, &rasterCode, &ranges);
    });
  }
  void TearDown() override {
    SetSegmentAnalyzerFactory(nullptr);
    FormatFixture::TearDown();
  }
  std::vector<CPWObject*> OfType(int32_t type) {
    std::vector<CPWObject*> out;
    for (CPWObject* o : doc().GetPage(1))
      if (o->GetType() == type) out.push_back(o);
    return out;
  }

  std::vector<RECT> layoutFrames, rasterFrames, ranges;
  RECT layoutAnswer{};
  int noCode = 0, rasterCode = 0;
};

RECT RectOf(const CPWObject* o) {
  RECT r{};
  o->GetRect(r, 1);
  return r;
}

TEST_F(LayoutAnalysis, ASecondClickAtThePointMakesNothing) {
  layoutFrames = {{1000, 1000, 3000, 2000}};
  EXPECT_EQ(MakeObjectByLayoutscan(doc(), PWOBJ_RECT, POINT{1500, 1500}), 1);
  EXPECT_EQ(MakeObjectByLayoutscan(doc(), PWOBJ_RECT, POINT{1500, 1500}), -1);
  EXPECT_EQ(dialogs.messages, (std::vector<uint32_t>{22354}));
  EXPECT_EQ(OfType(PWOBJ_RECT).size(), 1u);
  EXPECT_EQ(Steps(), 1u);
  // Nothing found at a point: 0 and no message.
  EXPECT_EQ(MakeObjectByLayoutscan(doc(), PWOBJ_RECT, POINT{9000, 9000}), 0);
}

TEST_F(LayoutAnalysis, ThreeFramesWithOneTakenMakeTwoObjectsInOneStep) {
  layoutFrames = {{0, 0, 1000, 500}, {0, 600, 1000, 1100}, {0, 1200, 1000, 1700}};
  Add(PWOBJ_TEXT, layoutFrames[1], false);
  EXPECT_EQ(MakeObjectByLayoutscan(doc(), PWOBJ_TEXT, RECT{0, 0, 5000, 5000}), 3);
  EXPECT_EQ(OfType(PWOBJ_TEXT).size(), 3u);
  EXPECT_EQ(Steps(), 1u);
  EXPECT_EQ(dialogs.messages, (std::vector<uint32_t>{22356}));
  ASSERT_TRUE(doc().OnEditUndo());
  EXPECT_EQ(OfType(PWOBJ_TEXT).size(), 1u);
  // All taken: 22355 and no step.
  doc().ClearUndoList();
  for (const RECT& r : layoutFrames)
    if (!IsSameObjectAtRect(doc(), PWOBJ_TEXT, r)) Add(PWOBJ_TEXT, r, false);
  EXPECT_EQ(MakeObjectByLayoutscan(doc(), PWOBJ_TEXT, RECT{0, 0, 5000, 5000}), 3);
  EXPECT_EQ(dialogs.messages.back(), 22355u);
  EXPECT_EQ(Steps(), 0u);
}

TEST_F(LayoutAnalysis, AGridOfCellsBecomesOneTableFollowingTheirEdges) {
  // 3 columns by 4 rows; a 30-unit gap between rows 2 and 3.
  const LONG xs[] = {1000, 2000, 3500, 4000};
  const LONG ys[][2] = {{500, 900}, {900, 1400}, {1430, 1800}, {1800, 2600}};
  for (int c = 0; c < 3; ++c)
    for (const auto& y : ys) layoutFrames.push_back(RECT{xs[c], y[0], xs[c + 1], y[1]});
  EXPECT_EQ(MakeTableObjectByLayoutscan(doc(), RECT{0, 0, 10000, 10000}), 1);
  auto tables = OfType(PWOBJ_TABLE);
  ASSERT_EQ(tables.size(), 1u);
  auto* t = static_cast<CPWTableObject*>(tables[0]);
  ASSERT_EQ(t->GetRowCount(), 4);
  ASSERT_EQ(t->GetColumnCount(), 3);
  const RECT r = RectOf(t);
  EXPECT_EQ(r.left, 1000);
  EXPECT_EQ(r.top, 500);
  EXPECT_EQ(r.right, 4000);
  EXPECT_EQ(r.bottom, 2600);
  EXPECT_NEAR(t->RowBoundary(0), 900, 1);
  EXPECT_NEAR(t->RowBoundary(1), 1415, 1);  // midway in the gap
  EXPECT_NEAR(t->RowBoundary(2), 1800, 1);
  EXPECT_NEAR(t->ColumnBoundary(0), 2000, 1);
  EXPECT_NEAR(t->ColumnBoundary(1), 3500, 1);
  EXPECT_EQ(Steps(), 1u);
  // The same grid again: the table exists, nothing made.
  EXPECT_EQ(MakeTableObjectByLayoutscan(doc(), RECT{0, 0, 10000, 10000}), 0);
  EXPECT_EQ(dialogs.messages.back(), 22355u);
}

TEST_F(LayoutAnalysis, StacksWhoseTopsDifferMakeSeparateTables) {
  layoutFrames = {{0, 0, 1000, 500}, {0, 500, 1000, 1000}, {1000, 10, 2000, 510}, {1000, 510, 2000, 1010}};
  EXPECT_EQ(MakeTableObjectByLayoutscan(doc(), RECT{0, 0, 10000, 10000}), 2);
  EXPECT_EQ(OfType(PWOBJ_TABLE).size(), 2u);
  EXPECT_EQ(Steps(), 1u);
}

// A click fits an object to a frame that holds it and is at least 72 twips
// (0.05 in) both ways; a smaller one, or one beside the click, is no frame.
// The shrink of tape, ellipse and check mark is taken only while the shrunk
// frame still holds the click at that size.
TEST_F(LayoutAnalysis, AClickFitsOnlyAFrameThatHoldsItAtTheLeastSize) {
  constexpr RECT kNone{};
  struct Case {
    const char* what;
    int32_t type;
    RECT frame;  // the analyser's answer
    POINT click;
    RECT want;  // empty: nothing made
  };
  const Case cases[] = {
      {"the loop inside a fill, 15 x 15", PWOBJ_CHECK, {1000, 1000, 1015, 1015}, {1008, 1008}, kNone},
      {"a speck of a rule, 400 x 30", PWOBJ_TAPE, {1000, 1000, 1400, 1030}, {1200, 1015}, kNone},
      {"71 wide", PWOBJ_RECT, {1000, 1000, 1071, 2000}, {1030, 1500}, kNone},
      {"beside the click", PWOBJ_ELLIPSE, {1000, 1000, 2000, 2000}, {2010, 1500}, kNone},
      {"a text box beside the click", PWOBJ_TEXT, {1000, 1000, 2000, 2000}, {1500, 990}, kNone},
      {"72 x 72", PWOBJ_RECT, {1000, 1000, 1072, 1072}, {1072, 1000}, {1000, 1000, 1072, 1072}},
      {"a check mark in 72 x 72", PWOBJ_CHECK, {1000, 1000, 1072, 1072}, {1030, 1030}, {1000, 1000, 1072, 1072}},
      {"a check mark in 192 x 192", PWOBJ_CHECK, {1000, 1000, 1192, 1192}, {1100, 1100}, {1060, 1060, 1132, 1132}},
      {"a check mark in 180 x 180", PWOBJ_CHECK, {1000, 1000, 1180, 1180}, {1100, 1100}, {1000, 1000, 1180, 1180}},
      {"an ellipse clicked near its frame's edge", PWOBJ_ELLIPSE, {1000, 1000, 3000, 3000}, {1030, 2000},
       {1000, 1000, 3000, 3000}},
      {"an ellipse in the middle", PWOBJ_ELLIPSE, {1000, 1000, 3000, 3000}, {2000, 2000}, {1060, 1060, 2940, 2940}},
      {"a tape in 100 high", PWOBJ_TAPE, {1000, 1000, 4000, 1100}, {2000, 1050}, {1000, 1000, 4000, 1100}},
      {"a tape in 200 high", PWOBJ_TAPE, {1000, 1000, 4000, 1200}, {2000, 1100}, {1020, 1020, 3980, 1180}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (CPWObject* o : OfType(c.type)) doc().DeletePageObjectById(1, o->GetId());
    layoutAnswer = c.frame;
    const bool made = c.want.right > c.want.left;
    EXPECT_EQ(MakeObjectByLayoutscan(doc(), c.type, c.click), made ? 1 : 0);
    const auto objects = OfType(c.type);
    ASSERT_EQ(objects.size(), made ? 1u : 0u);
    if (!made) continue;
    const RECT r = RectOf(objects[0]);
    EXPECT_EQ(r.left, c.want.left);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.bottom, c.want.bottom);
  }
  EXPECT_TRUE(dialogs.messages.empty());
  // A speck from the layout analyser is none: the raster one is asked.
  layoutAnswer = RECT{1000, 1000, 1010, 1010};
  rasterFrames = {{500, 500, 3000, 3000}};
  ASSERT_EQ(MakeObjectByLayoutscan(doc(), PWOBJ_RECT, POINT{1005, 1005}), 1);
  EXPECT_EQ(RectOf(OfType(PWOBJ_RECT).back()).right, 3000);
}

// Text and field boxes are never thinner or lower than a line of 6 pt text
// (120 twips); a range or page with nothing else says so. Other objects keep
// thin frames.
TEST_F(LayoutAnalysis, NoTextBoxBelowALineOfTextAndNothingFoundIsTold) {
  struct Case {
    const char* what;
    RECT frame;
    bool made;
  };
  const Case cases[] = {
      {"a dotted rule's piece, 0.00 x 0.01 in", {3000, 3000, 3005, 3014}, false},
      {"a gap between boxes, 5 pt", {3000, 3000, 9000, 3100}, false},
      {"a narrow column, 5 pt", {3000, 3000, 3100, 6000}, false},
      {"one line of 6 pt", {3000, 3000, 9000, 3120}, true},
      {"a box", {3000, 3000, 9000, 3500}, true},
  };
  for (int32_t type : {PWOBJ_TEXT, PWOBJ_FIELDBOX}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " type " + std::to_string(type));
      for (CPWObject* o : OfType(type)) doc().DeletePageObjectById(1, o->GetId());
      layoutFrames = {c.frame};
      dialogs.messages.clear();
      const int32_t clicked = MakeObjectByLayoutscan(doc(), type, POINT{c.frame.left + 2, c.frame.top + 2});
      // A click that finds nothing is left to the view, which makes its own box.
      EXPECT_EQ(clicked, c.made ? 1 : 0);
      EXPECT_EQ(OfType(type).size(), c.made ? 1u : 0u);
      EXPECT_TRUE(dialogs.messages.empty());
      for (CPWObject* o : OfType(type)) doc().DeletePageObjectById(1, o->GetId());
      dialogs.messages.clear();
      MakeObjectByLayoutscan(doc(), type, RECT{0, 0, 20000, 20000});
      EXPECT_EQ(OfType(type).size(), c.made ? 1u : 0u);
      EXPECT_EQ(dialogs.messages, c.made ? std::vector<uint32_t>{} : std::vector<uint32_t>{22357});
    }
  }
  // A correction tape may be as thin as the rule it covers.
  layoutFrames = {cases[1].frame};
  EXPECT_EQ(MakeObjectByLayoutscan(doc(), PWOBJ_TAPE, POINT{3010, 3010}), 1);
  // Nothing at all found: told too, for tables as well.
  layoutFrames.clear();
  dialogs.messages.clear();
  EXPECT_EQ(MakeTableObjectByLayoutscan(doc(), RECT{0, 0, 20000, 20000}), 0);
  EXPECT_EQ(dialogs.messages, std::vector<uint32_t>{22357});
}

TEST_F(LayoutAnalysis, WholePageCommandsTakeTheRotatedOrUnrotatedSize) {
  OpenPaper({{600, 800}}, 90);
  ASSERT_TRUE(Update(cmdid::kLayoutTextBoxes).m_bEnabled);
  ASSERT_TRUE(Run(cmdid::kLayoutTextBoxes));
  ASSERT_TRUE(Run(cmdid::kLayoutFieldBoxes));
  ASSERT_TRUE(Run(cmdid::kLayoutFieldTables));
  ASSERT_EQ(ranges.size(), 6u);  // layout, then raster, per command
  EXPECT_EQ(ranges[0].right, 16000);
  EXPECT_EQ(ranges[0].bottom, 12000);
  EXPECT_EQ(ranges[2].right, 12000);
  EXPECT_EQ(ranges[2].bottom, 16000);
  EXPECT_EQ(ranges[4].right, 12000);
}

TEST_F(LayoutAnalysis, ARasterAnswerBelowMinusOneShowsTheA4Message) {
  rasterCode = -2;
  EXPECT_EQ(MakeObjectByLayoutscan(doc(), PWOBJ_TEXT, POINT{10, 10}), 0);
  EXPECT_EQ(MakeObjectByLayoutscan(doc(), PWOBJ_TEXT, RECT{0, 0, 20000, 30000}), 0);
  EXPECT_EQ(MakeTableObjectByLayoutscan(doc(), RECT{0, 0, 20000, 30000}), 0);
  EXPECT_EQ(dialogs.messages, (std::vector<uint32_t>{22536, 22553, 22553}));
  EXPECT_EQ(Steps(), 0u);
}

TEST_F(LayoutAnalysis, BadFramesBuildNothingWrongAndEnd) {
  // Inverted, empty and huge frames.
  layoutFrames = {{3000, 3000, 1000, 1000}, {500, 500, 500, 900}, {-2000000000, -2000000000, 2000000000, 2000000000}};
  EXPECT_EQ(MakeObjectByLayoutscan(doc(), PWOBJ_RECT, RECT{0, 0, 10000, 10000}), 1);
  auto rects = OfType(PWOBJ_RECT);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(RectOf(rects[0]).left, 1000);
  EXPECT_EQ(RectOf(rects[0]).right, 3000);
  EXPECT_GE(MakeTableObjectByLayoutscan(doc(), RECT{0, 0, 10000, 10000}), 0);
  // A flood of frames is cut at the limit.
  layoutFrames.clear();
  for (int i = 0; i < 100000; ++i) layoutFrames.push_back(RECT{i % 300 * 10, i / 300 * 10, i % 300 * 10 + 10, i / 300 * 10 + 10});
  EXPECT_GE(MakeTableObjectByLayoutscan(doc(), RECT{0, 0, 10000, 10000}), 1);
  EXPECT_LE(OfType(PWOBJ_TABLE).size(), kMaxAnalyzedFrames);
}

}  // namespace

}  // namespace layout_analysis_test
