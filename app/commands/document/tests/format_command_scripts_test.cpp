// The Format menu's commands join the randomised scripts: each picks a
// selection and runs through the command table with a scripted dialog answer
// where the command asks for one; toggles have their tool bar button.
#include <random>

#include "commands/command_dialogs.h"
#include "commands/command_ids.h"
#include "commands/layout_analysis.h"
#include "doc_command_harness.h"
#include "pdfoutput/pw_segment_analyzer.h"
#include "xtp/command_states.h"

namespace cmdtest {
namespace {

// Draws are made with replacement, so the same object can come up twice and fewer than n end up
// selected: on a page of two, both draws may hit index 0. An empty page leaves nothing selected,
// and the command still runs.
void SelectSome(DocFixture& f, std::mt19937& rng) {
  f.DeselectAll();
  CPWObjectArray& page = f.doc.GetPage(f.doc.m_currentPage);
  if (page.empty()) return;
  // The early return for an empty page keeps the upper bound at 1 or more; a distribution from 1
  // to 0 would be undefined. A page of two gives one or two draws, a page of ten one to three.
  const int n = std::uniform_int_distribution<int>(1, std::min<int>(3, static_cast<int>(page.size())))(rng);
  for (int i = 0; i < n; ++i)
    page[std::uniform_int_distribution<size_t>(0, page.size() - 1)(rng)]->SetSelectedFlag(true);
}

// Runs the command with the answer given to its dialog (none: no dialog).
void RunWith(DocFixture& f, uint32_t id, std::optional<CPWScriptedDialogs::Answer> answer) {
  // The registry gets the address of this local, so it has to be cleared again before the function
  // returns.
  CPWScriptedDialogs dialogs;
  if (answer) dialogs.answers.push_back(*answer);
  SetCommandDialogs(&dialogs);
  xtp::GetCommandStates().SetHasButton(id, true);
  doccmd::GetDocCommands().Execute(f.doc, id);
  SetCommandDialogs(nullptr);
}

// An empty answer function means that no dialog answer is queued. The ids must not be empty,
// because size() - 1 would wrap around in the draw below. The lambda copies ids and answer, since
// it is kept and called after Add has returned.
void Add(const std::string& name, std::vector<uint32_t> ids,
         std::function<std::optional<CPWScriptedDialogs::Answer>(std::mt19937&)> answer = nullptr) {
  AddScriptOp({name, [ids, answer](DocFixture& f, std::mt19937& rng) {
                 SelectSome(f, rng);
                 const uint32_t id = ids[std::uniform_int_distribution<size_t>(0, ids.size() - 1)(rng)];
                 // The test relies on the match ids being contiguous. These commands also get a
                 // focused object, the first of the selection, or null when nothing is selected.
                 if (id >= cmdid::kMatchWidth && id <= cmdid::kMatchSize) {
                   std::vector<CPWObject*> selected;
                   f.doc.GetSelectedPWObjects(&selected, false, true);
                   f.doc.m_pFocusedObject = selected.empty() ? nullptr : selected.front();
                 }
                 // The random draws come in a fixed order, selection, then id, then answer, so the
                 // same generator state gives the same operation again.
                 RunWith(f, id, answer ? answer(rng) : std::nullopt);
                 // The focus is dropped after each run so that a later operation can't meet a
                 // pointer to an object that has since been removed.
                 f.doc.m_pFocusedObject = nullptr;
               }});
}

// Answers a 2 x 2 grid of frames for any range and one frame for any point.
class GridAnalyzer : public CPWSegmentAnalyzer {
public:
  // Reports success whatever the paths are, so no segment file has to exist.
  int Open(const icu::UnicodeString&, const icu::UnicodeString&) override { return 1; }
  void Close() override {}
  int IsOpen() override { return 1; }
  // The point used by "layout at a point", 7000,6200, lies inside this frame, which spans 6000 to
  // 8000 across and 6000 to 6500 down.
  int GetRectOfPage(int, POINT, RECT& frame) override {
    frame = RECT{6000, 6000, 8000, 6500};
    return 1;
  }
  // Appends the frames row by row, left to right. Neighbours share their edges, and together they
  // cover 1000 to 5000 across and 7000 to 8000 down. The count returned is 4 if out came in empty.
  int GetRectOfPageByRect(int, const RECT&, std::vector<RECT>& out) override {
    for (LONG y : {7000, 7500})
      for (LONG x : {1000, 3000}) out.push_back(RECT{x, y, x + 2000, y + 500});
    return static_cast<int>(out.size());
  }
};

// Runs a layout analysis with the grid answering; the answerer stays with the
// document once made.
void WithGrid(DocFixture& f, const std::function<void()>& run) {
  // No answers are queued here. Both the dialogs and the factory are global settings, so they are
  // put in place before run and taken away after it; the dialogs are a local and must not stay
  // registered.
  CPWScriptedDialogs dialogs;
  SetCommandDialogs(&dialogs);
  SetSegmentAnalyzerFactory([](bool) { return std::make_unique<GridAnalyzer>(); });
  run();
  SetSegmentAnalyzerFactory(nullptr);
  SetCommandDialogs(nullptr);
  (void)f;
}

// Both ends are included: Range(5, 7) gives 5, 6, 7. With a above b the result is empty, which Add
// can't draw from.
std::vector<uint32_t> Range(uint32_t a, uint32_t b) {
  std::vector<uint32_t> v;
  for (uint32_t i = a; i <= b; ++i) v.push_back(i);
  return v;
}

// Makes an answer function for Add. Rounding goes down, so hi is a bound that is not itself
// answered: Number(1, 6) gives 1 to 5, and Number(0, 101) needs its 101 to reach 100. Without
// integer the value is cut to tenths, so 2.37 becomes 2.3.
auto Number(double lo, double hi, bool integer = true) {
  return [lo, hi, integer](std::mt19937& rng) -> std::optional<CPWScriptedDialogs::Answer> {
    double v = std::uniform_real_distribution<double>(lo, hi)(rng);
    if (integer) v = std::floor(v);
    else v = std::floor(v * 10) / 10;
    return CPWScriptedDialogs::Number(v);
  };
}

// These operations go straight to AddScriptOp, because the analyzer factory has to be in place
// while they run. They don't call SelectSome, so the selection is whatever the previous operation
// left.
void AddLayoutAnalysis() {
  AddScriptOp({"layout whole page", [](DocFixture& f, std::mt19937& rng) {
                 const uint32_t ids[] = {cmdid::kLayoutTextBoxes, cmdid::kLayoutFieldBoxes, cmdid::kLayoutFieldTables};
                 // The upper bound is the last index of ids and has to follow the array's length.
                 const uint32_t id = ids[std::uniform_int_distribution<size_t>(0, 2)(rng)];
                 // Capturing by reference is fine here, as WithGrid calls the function before it
                 // returns.
                 WithGrid(f, [&] { doccmd::GetDocCommands().Execute(f.doc, id); });
               }});
  AddScriptOp({"layout at a point", [](DocFixture& f, std::mt19937& rng) {
                 const int32_t types[] = {PWOBJ_RECT, PWOBJ_TEXT, PWOBJ_TAPE, PWOBJ_ELLIPSE, PWOBJ_CHECK, PWOBJ_FIELDBOX};
                 const int32_t type = types[std::uniform_int_distribution<size_t>(0, 5)(rng)];
                 WithGrid(f, [&] { MakeObjectByLayoutscan(f.doc, type, POINT{7000, 6200}); });
               }});
  AddScriptOp({"layout in a range", [](DocFixture& f, std::mt19937& rng) {
                 const int kind = std::uniform_int_distribution<int>(0, 2)(rng);
                 // Large enough to contain all four grid frames, whose outer edges are 1000, 7000,
                 // 5000 and 8000.
                 const RECT range{0, 6500, 9000, 9000};
                 WithGrid(f, [&] {
                   if (kind == 2)
                     MakeTableObjectByLayoutscan(f.doc, range);
                   else
                     MakeObjectByLayoutscan(f.doc, kind == 0 ? PWOBJ_TEXT : PWOBJ_FIELDBOX, range);
                 });
               }});
}

// The constant exists for its initialiser, which registers the operations during static
// initialisation, before main. AddScriptOp therefore has to work at that time.
const bool kFormatScriptsRegistered = [] {
  Add("line width", Range(cmdid::kLineWidthFirst, cmdid::kLineWidthLast));
  Add("line style", Range(cmdid::kLineStyleFirst, cmdid::kLineStyleLast));
  Add("line count", Range(cmdid::kSingleLine, cmdid::kDoubleLine));
  Add("arrow direction", Range(cmdid::kArrowDirectionFirst, cmdid::kArrowDirectionLast));
  // Takes the two ends and one inner value of both id ranges instead of all the ids.
  Add("arrow heads", {cmdid::kStartArrowFirst, cmdid::kStartArrowFirst + 3, cmdid::kStartArrowLast, cmdid::kEndArrowFirst, cmdid::kEndArrowFirst + 4, cmdid::kEndArrowLast});
  Add("closed outline", {cmdid::kCloseArea});
  Add("colours", {cmdid::kFillColor, cmdid::kLineColor}, [](std::mt19937& rng) -> std::optional<CPWScriptedDialogs::Answer> {
    return CPWScriptedDialogs::Number(std::bernoulli_distribution(0.3)(rng) ? -1.0 : 0x3366CC);
  });
  Add("opacity", {cmdid::kFillOpacity}, Number(0, 101));
  Add("diagonal", Range(cmdid::kDiagonalFirst, cmdid::kDiagonalLast));
  Add("check marks", Range(cmdid::kCheckMarkTypeFirst, cmdid::kCheckMarkTypeLast));
  Add("toggles", {cmdid::kCheckStretch, cmdid::kFixAspectRatio, cmdid::kAutoFontSize, cmdid::kShowImageFile, cmdid::kVerticalText, cmdid::kReversedText, cmdid::kNoOutput, cmdid::kRepeatOnOutput});
  Add("display format", {cmdid::kDisplayFormat}, [](std::mt19937&) -> std::optional<CPWScriptedDialogs::Answer> {
    return CPWScriptedDialogs::Text(u"#,##0");
  });
  Add("margins", {cmdid::kSideMargins, cmdid::kTopBottomMargins}, Number(0, 3, false));
  Add("grid", {cmdid::kColumnGrid, cmdid::kRowGrid}, Number(1, 20));
  Add("lock", {cmdid::kLock, cmdid::kUnlockAll});
  Add("match size", Range(cmdid::kMatchWidth, cmdid::kMatchSize));
  Add("scale", {cmdid::kScaleWidth, cmdid::kScaleHeight}, Number(10, 300));
  Add("rows and columns", {cmdid::kTableRows, cmdid::kTableColumns}, Number(1, 6));
  Add("merge order", {cmdid::kMergeOrderByNumber}, Number(1, 4));
  Add("custom width", {cmdid::kCustomLineWidth}, Number(1, 5, false));
  Add("position and size", {cmdid::kPositionAndSize}, [](std::mt19937& rng) -> std::optional<CPWScriptedDialogs::Answer> {
    CPWScriptedDialogs::Answer a;
    // The empty entries hold their places, so that 1.5 stays third. The first number is cut to
    // hundredths, from 0.00 to 4.99.
    a.numbers = {std::floor(std::uniform_real_distribution<double>(0, 5)(rng) * 100) / 100, std::nullopt, 1.5,
                 std::nullopt};
    return a;
  });
  Add("trimming", {cmdid::kTrimmingRange}, [](std::mt19937&) -> std::optional<CPWScriptedDialogs::Answer> {
    CPWScriptedDialogs::Answer a;
    a.numbers = {0.1, 0.1, std::nullopt, std::nullopt};
    return a;
  });
  AddLayoutAnalysis();
  return true;
}();

}  // namespace
}  // namespace cmdtest
