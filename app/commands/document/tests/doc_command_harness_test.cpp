// The harness of the command tests, and the randomised scripts: seeded
// sequences of the commands over a sample document, taken back and done
// again, must retrace the states the script went through, byte for byte.
#include "commands/command_ids.h"
#include "doc_command_harness.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "document/merge_data.h"
#include "mfc/cmd_ui.h"
#include "document/project_package.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_group_object.h"

namespace cmdtest {

// Sets up the shared fixture and sample document, then drives the document with operations drawn
// from a table by a seeded generator. ScriptRun stores one snapshot for each undo step the script
// makes, and the tests walk the undo and redo lists and compare the document with those snapshots.
// One test instead compares command states inside and outside a selection pass, and the last
// starts a new baseline after a layer is deleted. The table is filled by static initialisers,
// before any test runs.
size_t RecordingWindow::Count(const std::string& call) const {
  return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

namespace {
std::string paperPath() { return std::string(FORMPEN_SOURCE_DIR) + "/kits/pagectl/tests/data/boxes.pdf"; }
}  // namespace

// The main window flag, the pane and the recording window are set before the paper is opened, so
// the opening already runs with them in place.
DocFixture::DocFixture() : doc(*app.doc) {
  app.context.hasMainWindow = true;
  app.context.panes.push_back(&pane);
  app.context.postRecalculate = [this] { ++recalcRequests; };
  SetDocWindow(&window);
  app.view.editBox = &window;
  doc.OpenInternalFile(true, icu::UnicodeString::fromUTF8(paperPath()), false);
  doc.m_currentPage = 1;
}

// The window and the pane are declared after the app and so are destroyed before it; the global
// window pointer and the pane list let go of them first.
DocFixture::~DocFixture() {
  SetDocWindow(nullptr);
  app.context.panes.clear();
}

CPWObject* DocFixture::Put(int32_t page, int32_t type, RECT frame, std::vector<POINT> points) {
  CPWObject* o = doc.NewPWObject2(-1, type, frame, points, 0, -1);
  doc.AddPWObject(page, o, true, false, false, false);
  return o;
}

void DocFixture::Select(std::initializer_list<CPWObject*> objects) {
  for (CPWObject* o : objects) o->SetSelectedFlag(true);
}

void DocFixture::DeselectAll() {
  for (CPWObjectArray* page : doc.m_pages)
    for (CPWObject* o : *page) o->SetSelectedFlag(false);
}

std::vector<int32_t> DocFixture::Ids(int32_t page) {
  std::vector<int32_t> ids;
  for (CPWObject* o : doc.GetPage(page)) ids.push_back(o->GetId());
  return ids;
}

void BuildSampleDocument(DocFixture& f) {
  CPenwickDoc& doc = f.doc;
  // A fatal assertion returns from this function only, which must therefore return void; the
  // caller carries on.
  ASSERT_TRUE(SetDataSourceText(doc, "name,city\r\nA,Kyoto\r\nB,Nara\r\n"));
  doc.AddLayer();  // the base layer, number 1
  doc.AddLayer();  // number 2
  // Layers are indexed from 0 but numbered from 1, so index 0 is the base layer, number 1. The
  // objects meant for the second layer are given number 2 explicitly below.
  doc.m_currentLayer = 0;
  for (int32_t page = 1; page <= 3; ++page) {
    const LONG y = 400 * page;
    f.Put(page, PWOBJ_TEXT, RECT{500, y, 3000, y + 600});
    f.Put(page, PWOBJ_RECT, RECT{3500, y, 5000, y + 900});
    f.Put(page, PWOBJ_ELLIPSE, RECT{5200, y + 100, 6400, y + 1100});
    // Left is greater than right on purpose of direction: the frame gives the two ends, so the
    // line runs down and to the left.
    f.Put(page, PWOBJ_LINE, RECT{800, y + 2000, 300, y + 2500});
    f.Put(page, PWOBJ_CHECK, RECT{6600, y, 7000, y + 400});
    f.Put(page, PWOBJ_FIELDBOX, RECT{500, y + 3000, 3000, y + 3500});
    f.Put(page, PWOBJ_TABLE, RECT{3500, y + 3000, 7000, y + 4500});
    f.Put(page, PWOBJ_TAPE, RECT{500, y + 5000, 2500, y + 5300});
    f.Put(page, PWOBJ_CURVE, RECT{0, 0, 0, 0}, {{600, y + 6000}, {900, y + 6300}, {1500, y + 6100}});
    f.Put(page, PWOBJ_POLYLINE, RECT{0, 0, 0, 0}, {{2600, y + 6000}, {3000, y + 6400}, {3400, y + 6000}});
    CPWObject* inLayer = f.Put(page, PWOBJ_RECT, RECT{7200, y, 8000, y + 800});
    inLayer->SetLayerNo(2);
  }
  // A group of two boxes and a connector from a box to the group's first member.
  CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{1000, 9000, 2000, 10000});
  CPWObject* b = f.Put(1, PWOBJ_RECT, RECT{2500, 9000, 3500, 10000});
  f.DeselectAll();
  f.Select({a, b});
  doc.GroupObjects(CPWObjectArray{a, b}, false, false);
  CPWObject* box = f.Put(1, PWOBJ_RECT, RECT{5000, 9000, 6000, 10000});
  // The ends touch the middle of two facing sides: (5000, 9500) on the left side of the single box
  // and (3500, 9500) on the right side of the grouped box b.
  f.Put(1, PWOBJ_CONNECTOR, RECT{0, 0, 0, 0}, {{5000, 9500}, {4000, 9500}, {3500, 9500}});
  (void)box;
  f.DeselectAll();
  // The steps made while building are dropped and the result is marked as saved. The tests depend
  // on both: an empty undo list must mean the sample document, unmodified.
  doc.ClearUndoList();
  doc.ClearRedoList();
  doc.OnSaved();
}

std::vector<ScriptOp>& ScriptOps() {
  // Being local, the table is created on first use, so static registrations from other source
  // files work whatever order the files are initialised in.
  static std::vector<ScriptOp> ops;
  return ops;
}

bool AddScriptOp(ScriptOp op) {
  ScriptOps().push_back(std::move(op));
  return true;
}

namespace {

// Selects a random subset of the current page (none, one or several).
void selectSome(DocFixture& f, std::mt19937& rng) {
  f.DeselectAll();
  CPWObjectArray& page = f.doc.GetPage(f.doc.m_currentPage);
  // Without this return, size() - 1 would wrap round to the largest size_t and the draw would
  // index outside the page.
  if (page.empty()) return;
  // This is the number of draws, not of selected objects: the same object can be drawn twice, so
  // draws of 5, 5 and 2 select two objects.
  const int n = std::uniform_int_distribution<int>(0, std::min<int>(4, static_cast<int>(page.size())))(rng);
  for (int i = 0; i < n; ++i)
    page[std::uniform_int_distribution<size_t>(0, page.size() - 1)(rng)]->SetSelectedFlag(true);
}

void command(DocFixture& f, uint32_t id) { doccmd::GetDocCommands().Execute(f.doc, id); }

// The lambda runs once during static initialisation; the bool exists only to trigger it. Scripts
// pick operations by index, so adding, removing or reordering entries can change what a given seed
// does.
const bool kRegistered = [] {
  AddScriptOp({"select", selectSome});
  AddScriptOp({"page", [](DocFixture& f, std::mt19937& rng) {
                 // The selection is cleared first so that no object stays selected on a page that
                 // is no longer current.
                 f.DeselectAll();
                 f.doc.m_currentPage = std::uniform_int_distribution<int>(1, 3)(rng);
               }});
  for (uint32_t id : {cmdid::kAlignLeft, cmdid::kAlignRight, cmdid::kAlignTop, cmdid::kAlignBottom, cmdid::kNudgeUp, cmdid::kNudgeDown, cmdid::kNudgeLeft, cmdid::kNudgeRight, cmdid::kBringToFront, cmdid::kSendToBack, cmdid::kGroup,
                      cmdid::kDistributeVertically, cmdid::kDistributeHorizontally})
    AddScriptOp({"command " + std::to_string(id), [id](DocFixture& f, std::mt19937& rng) {
                   selectSome(f, rng);
                   command(f, id);
                 }});
  AddScriptOp({"add rectangle", [](DocFixture& f, std::mt19937& rng) {
                 const LONG x = std::uniform_int_distribution<LONG>(0, 9000)(rng);
                 CPWObject* o = f.doc.NewPWObject2(-1, PWOBJ_RECT, RECT{x, 1000, x + 700, 1700}, {}, 0, -1);
                 // Put passes false for the last three flags to add an object without an undo
                 // step; here they are true, as the addition should be a step of the script.
                 f.doc.AddPWObject(0, o, true, true, true, true);
               }});
  AddScriptOp({"add field box", [](DocFixture& f, std::mt19937&) {
                 CPWObject* o = f.doc.NewPWObject2(-1, PWOBJ_FIELDBOX, RECT{100, 12000, 2100, 12500}, {}, 0, -1);
                 f.doc.AddPWObject(0, o, true, true, true, true);
               }});
  AddScriptOp({"merge order by click", [](DocFixture& f, std::mt19937& rng) {
                 std::vector<CPWObject*> fields;
                 for (CPWObjectArray* p : f.doc.m_pages)
                   for (CPWObject* o : *p)
                     if (o->GetType() == PWOBJ_FIELDBOX || o->GetType() == PWOBJ_TABLE) fields.push_back(o);
                 // With no fields the range below would be 1 to 0, which the distribution does not
                 // allow.
                 if (fields.empty()) return;
                 f.doc.m_nextSequenceNo =
                     std::uniform_int_distribution<int>(1, static_cast<int>(fields.size()))(rng);
                 f.doc.SetSequenceByClick(fields[std::uniform_int_distribution<size_t>(0, fields.size() - 1)(rng)]);
               }});
  return true;
}();

// Runs a seeded script; states[k] is the snapshot after k undo steps.
struct ScriptRun {
  DocFixture f;
  std::vector<std::string> states;
  // The operation that made each state (none for the start).
  std::vector<std::string> makers{""};
  std::vector<std::string> log;

  explicit ScriptRun(uint32_t seed, int steps) {
    BuildSampleDocument(f);
    states.push_back(Snapshot(f.doc));
    std::mt19937 rng(seed);
    const auto& ops = ScriptOps();
    for (int i = 0; i < steps; ++i) {
      const ScriptOp& op = ops[std::uniform_int_distribution<size_t>(0, ops.size() - 1)(rng)];
      const size_t before = f.doc.m_undoList.size();
      op.run(f, rng);
      log.push_back(op.name);
      const size_t after = f.doc.m_undoList.size();
      std::string now = Snapshot(f.doc);
      // One more entry in the undo list means one new state: with 4 steps before and 5 after, the
      // snapshot becomes states[5].
      if (after == before + 1) {
        states.push_back(now);
        makers.push_back(op.name);
      } else {
        // Without a step of its own an operation changes nothing that is saved.
        EXPECT_EQ(after, before) << op.name;
        EXPECT_EQ(now, states.back()) << "step " << i << ": " << op.name << " changed the document without a step";
        // After a reported difference the new snapshot replaces the old one, so that later
        // operations are not blamed for the same change.
        if (now != states.back()) states.back() = now;
      }
    }
  }
  std::string Trace() const {
    std::string t;
    for (const auto& s : log) t += s + "; ";
    return t;
  }
};

}  // namespace

class RandomScripts : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RandomScripts, UndoAllAndRedoAllRetraceTheStates) {
  ScriptRun run(GetParam(), 30);
  CPenwickDoc& doc = run.f.doc;
  const size_t steps = run.states.size() - 1;
  // There is one state more than there are steps, the first being the untouched sample. The loops
  // below index states by undo depth and need this to hold.
  ASSERT_EQ(doc.m_undoList.size(), steps);
  // The script must be more than selection changes.
  EXPECT_GE(steps, 8u) << run.Trace();
  for (size_t k = steps; k > 0; --k) {
    ASSERT_TRUE(doc.OnEditUndo());
    ASSERT_EQ(Snapshot(doc), run.states[k - 1])
        << "undo of " << run.makers[k] << " to state " << k - 1 << "\n" << run.Trace();
  }
  // With the whole list undone the document is back at the point marked as saved.
  EXPECT_FALSE(doc.IsModified());
  for (size_t k = 1; k <= steps; ++k) {
    ASSERT_TRUE(doc.OnEditRedo());
    ASSERT_EQ(Snapshot(doc), run.states[k]) << "redo of " << run.makers[k] << " to state " << k << "\n" << run.Trace();
  }
  EXPECT_EQ(doc.IsModified(), steps > 0);
}

TEST_P(RandomScripts, InterleavedUndoAndRedoAgreeWithTheModel) {
  ScriptRun run(GetParam(), 20);
  CPenwickDoc& doc = run.f.doc;
  size_t at = run.states.size() - 1;
  const size_t top = at;
  // The walk has its own generator, seeded differently from the script's, so its choices do not
  // repeat the draws that built the script.
  std::mt19937 rng(GetParam() * 7919u + 1);
  for (int i = 0; i < 40; ++i) {
    const bool redo = std::bernoulli_distribution(0.4)(rng);
    if (redo && at < top) {
      ASSERT_TRUE(doc.OnEditRedo());
      ++at;
    } else if (!redo && at > 0) {
      ASSERT_TRUE(doc.OnEditUndo());
      --at;
    } else {
      // A redo at the top or an undo at the start is skipped without a comparison, which keeps the
      // index between 0 and top. The walk begins at the top, so its first real move is an undo.
      continue;
    }
    ASSERT_EQ(Snapshot(doc), run.states[at]) << "move " << i << "\n" << run.Trace();
    EXPECT_EQ(doc.IsModified(), at != 0);
  }
}

// The tool bar's pass answers from what it found last while nothing changed:
// after every step of a script (selections, page changes, additions, groups,
// the Format commands), every undo and every redo, each command's state in a
// pass is the one its update handler gives outside one.
TEST_P(RandomScripts, TheToolBarsPassFollowsEveryStep) {
  DocFixture f;
  BuildSampleDocument(f);
  const doccmd::CommandTable& commands = doccmd::GetDocCommands();
  auto states = [&](bool inPass) {
    std::optional<CPenwickDoc::SelectionAnswers> pass;
    // The pass lasts as long as this object, which is destroyed when the lambda returns; all
    // commands of one call therefore share a single pass.
    if (inPass) pass.emplace(&f.doc);
    std::vector<std::pair<uint32_t, std::pair<bool, int>>> out;
    for (const auto& [id, command] : commands.All()) {
      const CCmdUI ui = commands.Update(f.doc, id);
      out.push_back({id, {ui.m_bEnabled, ui.m_nCheck}});
    }
    return out;
  };
  std::string trace;
  auto check = [&](const std::string& step) {
    trace += step + "; ";
    const auto now = states(false);
    const auto kept = states(true);
    // Both lists come from the same walk over the command table, so equal indexes mean the same
    // command.
    for (size_t i = 0; i < now.size(); ++i)
      ASSERT_EQ(kept[i].second, now[i].second) << "command " << now[i].first << " after " << trace;
  };
  // A first pass before any operation leaves answers behind, so the first step already tests
  // whether stale ones are noticed.
  states(true);
  std::mt19937 rng(GetParam());
  const auto& ops = ScriptOps();
  for (int i = 0; i < 30; ++i) {
    const ScriptOp& op = ops[std::uniform_int_distribution<size_t>(0, ops.size() - 1)(rng)];
    op.run(f, rng);
    // A fatal failure inside the lambda only leaves the lambda; this wrapper is what ends the test
    // at the first step that disagrees.
    ASSERT_NO_FATAL_FAILURE(check(op.name));
    // The draw comes first, so an undo is attempted after about three steps in ten, and a redo
    // only after an undo that succeeded.
    if (std::bernoulli_distribution(0.3)(rng) && f.doc.OnEditUndo()) {
      ASSERT_NO_FATAL_FAILURE(check("undo"));
      if (std::bernoulli_distribution(0.5)(rng) && f.doc.OnEditRedo()) { ASSERT_NO_FATAL_FAILURE(check("redo")); }
    }
  }
}

// Seeds that once failed stay in the list.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomScripts, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 17u, 25u));

TEST(RandomScripts, LayerDeletionRestartsTheBaseline) {
  ScriptRun run(11, 10);
  CPenwickDoc& doc = run.f.doc;
  ASSERT_NE(doc.GetLayer(1), nullptr);
  ASSERT_EQ(doc.GetLayer(1)->GetNumber(), 2);
  doc.DeleteLayer(doc.GetLayer(1)->GetName());
  // The deletion leaves nothing to undo or redo, so earlier states are out of reach and the
  // snapshot below becomes the new floor.
  EXPECT_TRUE(doc.m_undoList.empty());
  EXPECT_TRUE(doc.m_redoList.empty());
  const std::string baseline = Snapshot(doc);
  for (CPWObjectArray* page : doc.m_pages)
    for (CPWObject* o : *page) EXPECT_NE(o->GetLayerNo(), 2);
  // The script goes on from the new baseline.
  std::mt19937 rng(12);
  int steps = 0;
  for (int i = 0; i < 10; ++i) {
    const size_t before = doc.m_undoList.size();
    ScriptOps()[std::uniform_int_distribution<size_t>(0, ScriptOps().size() - 1)(rng)].run(run.f, rng);
    // Counts the steps the operations really made, as some only change the selection or the page.
    // Undoing exactly that many must lead back to the baseline.
    steps += static_cast<int>(doc.m_undoList.size() - before);
  }
  for (int i = 0; i < steps; ++i) ASSERT_TRUE(doc.OnEditUndo());
  EXPECT_EQ(Snapshot(doc), baseline);
}

}  // namespace cmdtest
