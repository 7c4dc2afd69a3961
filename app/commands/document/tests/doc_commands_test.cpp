// Scenarios of the document commands of the first set: insert modes, the
// factory, selection, alignment and stacking, merge order numbers, grouping,
// layers, connectors, editing services, and undo and redo.
#include <filesystem>

#include <gtest/gtest.h>

#include "commands/command_ids.h"
#include "doc_command_harness.h"
#include "document/layer.h"
#include "document/pw_settings.h"
#include "document/merge_data.h"
#include "formula/formula_variables.h"
#include "pageobjects/pw_check_object.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_table_object.h"
#include "pageobjects/pw_text_object.h"
#include "xtp/command_states.h"

namespace doc_commands_test {

using cmdtest::DocFixture;
using cmdtest::Snapshot;

namespace {

// Asks for the rectangle with 1 as the second argument, which suits the boxes measured below.
// Tests on lines call GetRect with 0 instead and get the corners in drawn order, so there left may
// exceed right.
RECT rectOf(CPWObject* o) {
  RECT r{0, 0, 0, 0};
  o->GetRect(r, 1);
  return r;
}

// Goes through the shared command table, as Execute does for a real command, so the update rule is
// applied first. With no current page the result is false and the handler has not run.
bool run(CPenwickDoc& doc, uint32_t id) { return doccmd::GetDocCommands().Execute(doc, id); }
CCmdUI update(CPenwickDoc& doc, uint32_t id) { return doccmd::GetDocCommands().Update(doc, id); }

}  // namespace

// ---- Insert modes ----

TEST(InsertModes, TypeOfEachMode) {
  // Each pair is a mode and the type expected for it. Types are shared between modes: 4 and 9 both
  // give 1, and 11 and 48 both give 2. Modes without a type of their own, such as 34 and 64, give
  // 0, which is also the answer for 47, so 0 alone does not tell an unknown mode.
  const std::pair<int32_t, int32_t> cases[] = {{4, 1},  {9, 1},   {11, 2},  {13, 3},  {47, 0},  {48, 2},
                                               {53, 5}, {22, 10}, {33, 11}, {43, 14}, {57, 15}, {63, 16},
                                               {0, 0},  {34, 0},  {64, 0}};
  for (auto [mode, type] : cases) EXPECT_EQ(CPenwickDoc::GetCreateObjectTypeFromInsertMode(mode, 0), type) << mode;
  // With mode -1 the second argument decides: 21 leads to 8, the slot that holds the check object
  // in the default objects.
  EXPECT_EQ(CPenwickDoc::GetCreateObjectTypeFromInsertMode(-1, 21), 8);
}

// The tool is kept when exactly one of the option and the Ctrl key is on, an exclusive or. Both
// on, or both off, leaves 0 as the mode to return to.
TEST(InsertModes, CtrlInvertsKeepingTheToolArmed) {
  struct Case {
    bool keepOption, ctrl;
    int32_t keptAfterPress;
  } cases[] = {{true, true, 0}, {true, false, 10}, {false, true, 10}, {false, false, 0}};
  for (const Case& c : cases) {
    DocFixture f;
    // Bit 0x10 of the option flags keeps a tool armed after use. The other bits are cleared so
    // that no guide option interferes.
    f.app.settings->m_optionFlags = c.keepOption ? 0x10 : 0;
    f.window.ctrl = c.ctrl;
    ASSERT_TRUE(run(f.doc, cmdid::kRectangle));
    // The rectangle command arms mode 10 in all four cases; the cases differ only in what is
    // remembered once the press moves on to mode 11.
    EXPECT_EQ(f.doc.m_insertMode, 10);
    // The page view's press starts the operation; its end returns to the kept mode.
    f.doc.SetInsertMode(11);
    // m_previousInsertMode holds the mode that the end of the operation goes back to: 10 arms the
    // rectangle again, 0 drops to plain selection.
    EXPECT_EQ(f.doc.m_previousInsertMode, c.keptAfterPress) << c.keepOption << c.ctrl;
  }
}

// A kept text tool turns on bit 0x20 by itself and notes in m_tempTextFrames that it did so. The
// note is what lets the next tool turn the bit off again without touching a choice the user made.
TEST(InsertModes, ContinuousTextBoxesSwitchGuideFramesOnAndOff) {
  DocFixture f;
  // A reference and not a copy, so the checks below read what the commands have written into the
  // settings.
  int32_t& options = f.app.settings->m_optionFlags;
  options = 0x10;
  ASSERT_TRUE(run(f.doc, cmdid::kTextBoxByClick));
  EXPECT_TRUE(options & 0x20);
  EXPECT_TRUE(f.doc.m_tempTextFrames);
  ASSERT_TRUE(run(f.doc, cmdid::kSelectMode));  // select mode
  EXPECT_FALSE(options & 0x20);
  EXPECT_FALSE(f.doc.m_tempTextFrames);
  // Field boxes and tables each switch the field guide.
  for (uint32_t id : {cmdid::kFieldBoxByClick, cmdid::kFieldTableByClick}) {
    ASSERT_TRUE(run(f.doc, id));
    EXPECT_TRUE(options & 0x40) << id;
    // Any other tool ends the field tools. The rectangle stands for it here, and it also gives the
    // second id of the loop a start with bit 0x40 clear.
    ASSERT_TRUE(run(f.doc, cmdid::kRectangle));
    EXPECT_FALSE(options & 0x40) << id;
  }
  // Guides already on are left alone, and stay on afterwards.
  options = 0x10 | 0x20;
  ASSERT_TRUE(run(f.doc, cmdid::kTextBoxByClick));
  // The bit was on before the tool was armed, so nothing is noted as temporary. If the note were
  // set here, leaving the tool would wipe the user's own setting.
  EXPECT_FALSE(f.doc.m_tempTextFrames);
  ASSERT_TRUE(run(f.doc, cmdid::kSelectMode));
  EXPECT_TRUE(options & 0x20);
}

// A shape command writes the shape into the document's default check object, so that the next
// check mark drawn takes it. The change is on loan: arming a different tool must put the earlier
// shape back.
TEST(InsertModes, CheckMarkShapeIsUndoneByTheNextTool) {
  DocFixture f;
  // This is the settings' check object, read before any command runs. The document holds its own
  // default objects, and the test compares the two at the end.
  auto* fromSettings = dynamic_cast<CPWCheckObject*>(f.app.settings->GetDefaultObjects()->Get(8));
  ASSERT_NE(fromSettings, nullptr);
  const int32_t original = fromSettings->GetCheckMarkType();
  // The shape is the distance of the id from the first one, so first + 1 sets type 1.
  ASSERT_TRUE(run(f.doc, cmdid::kCheckMarkShapeFirst + 1));  // circle
  auto* check = dynamic_cast<CPWCheckObject*>(f.doc.m_defaultObjects.Get(8));
  EXPECT_EQ(check->GetCheckMarkType(), 1);
  EXPECT_EQ(check->GetFillColor(), -1);
  EXPECT_EQ(f.doc.m_insertMode, 20);
  // The update rule compares the same distance with the present shape, so only one item of the
  // shape menu is checked at a time.
  EXPECT_EQ(update(f.doc, cmdid::kCheckMarkShapeFirst + 1).m_nCheck, 1);
  EXPECT_EQ(update(f.doc, cmdid::kCheckMarkShapeFirst).m_nCheck, 0);
  ASSERT_TRUE(run(f.doc, cmdid::kRectangle));
  EXPECT_EQ(check->GetCheckMarkType(), original);
}

TEST(InsertModes, SelectModesAndInk) {
  DocFixture f;
  // Each command is paired with the two numbers the window must receive. Text selection and
  // correction tape send the same pair, so the window cannot tell these two tools apart by it; the
  // rectangle sends 104 as its second number.
  const std::pair<uint32_t, std::pair<int, int>> modes[] = {
      {cmdid::kHandMode, {2, 0}}, {cmdid::kMarqueeZoom, {3, 0}}, {cmdid::kTextSelection, {1, 0}}, {cmdid::kCorrectionTape, {1, 0}}, {cmdid::kRectangle, {0, 104}}};
  for (auto [id, mode] : modes) {
    ASSERT_TRUE(run(f.doc, id));
    EXPECT_EQ(f.window.selectModes.back(), mode) << id;
  }
  // Leaving the ink tool commits its strokes, except by SetInsertMode(0) alone.
  f.doc.m_insertMode = 56;
  // Setting the mode directly to 0 must leave the strokes uncommitted, while a tool command, tried
  // next, commits them. Code that ends ink work by calling SetInsertMode(0) therefore has to deal
  // with the strokes itself.
  f.doc.SetInsertMode(0);
  EXPECT_EQ(f.window.Count("CommitInkStrokes"), 0u);
  // The call above has moved the mode away from 56, so it is set again. Without this the hand
  // command would not be leaving the ink tool at all.
  f.doc.m_insertMode = 56;
  ASSERT_TRUE(run(f.doc, cmdid::kHandMode));
  EXPECT_EQ(f.window.Count("CommitInkStrokes"), 1u);
}

TEST(InsertModes, LeavingClickMergeOrderTurnsTheViewsBadgesBlueAgain) {
  DocFixture f;
  // Red is in the low byte, as in a Windows COLORREF: 0xC06831 is red 0x31 = 49, green 0x68 = 104
  // and blue 0xC0 = 192.
  constexpr int32_t kBlue = 0xC06831, kOrange = 0x0066FF;  // RGB 49, 104, 192 and RGB 255, 102, 0
  EXPECT_EQ(f.app.view.seqNoColor, kBlue);
  f.app.view.seqNoColor = kOrange;
  f.doc.m_insertMode = 38;
  // Going from 38 to 39 stays within the numbering tool, so the colour must survive. Only a mode
  // outside the pair resets it.
  f.doc.SetInsertMode(39);
  EXPECT_EQ(f.app.view.seqNoColor, kOrange);
  // Emptied here so that the first hint found below comes from leaving the tool and not from the
  // step between 38 and 39.
  f.pane.hints.clear();
  f.doc.SetInsertMode(0);
  EXPECT_EQ(f.app.view.seqNoColor, kBlue);
  ASSERT_FALSE(f.pane.hints.empty());
  // The new colour shows only once the view is painted again, so the reset has to ask for a
  // redraw.
  EXPECT_EQ(f.pane.hints.front(), UpdateHint::kRedraw);
}

// One menu item can stand for several modes, and a split button is checked for the modes under it:
// the text box button is checked in mode 5 but not in 10, and the rectangle is still checked in
// 11, while the object is being drawn.
TEST(InsertModes, UpdateHandlersCheckTheirModes) {
  DocFixture f;
  struct Case {
    uint32_t id;
    int32_t mode;
    int check;
  } cases[] = {{cmdid::kTextBoxSplit, 5, 1},  {cmdid::kTextBoxSplit, 10, 0}, {cmdid::kFieldBox, 23, 1}, {cmdid::kFieldBox, 24, 0}, {cmdid::kFieldTable, 28, 1},
               {cmdid::kSelectMode, 1, 1},  {cmdid::kHandMode, 3, 1},  {cmdid::kRectangle, 11, 1}, {cmdid::kFieldTableSplit, 33, 1}, {cmdid::kHighlight, 49, 1}};
  for (const Case& c : cases) {
    // The member is written directly, passing by SetInsertMode, so that the case tests the update
    // rule alone and no tool is left or entered on the way.
    f.doc.m_insertMode = c.mode;
    CCmdUI ui = update(f.doc, c.id);
    EXPECT_TRUE(ui.m_bEnabled);
    EXPECT_EQ(ui.m_nCheck, c.check) << c.id << " in mode " << c.mode;
    // An update answers twice: in the CCmdUI and in the shared command states. Both must agree, or
    // two displays of the same command would differ.
    EXPECT_EQ(xtp::GetCommandStates().IsChecked(c.id), c.check == 1);
  }
  // Page 0 means that there is no current page. The rule then disables the command, and Execute
  // refuses it for the same reason.
  f.doc.m_currentPage = 0;
  EXPECT_FALSE(update(f.doc, cmdid::kRectangle).m_bEnabled);
  EXPECT_FALSE(run(f.doc, cmdid::kRectangle));
}

// ---- Factory ----

TEST(Factory, IdsSequenceNumbersAndRotation) {
  DocFixture f;
  // An id of -1 asks for a new one. Ids are handed out one after another, which the next check
  // relies on.
  CPWObject* a = f.doc.NewPWObject2(-1, PWOBJ_RECT, RECT{0, 0, 10, 10}, {}, 0, -1);
  CPWObject* b = f.doc.NewPWObject2(-1, PWOBJ_RECT, RECT{0, 0, 10, 10}, {}, 0, -1);
  EXPECT_EQ(b->GetId(), a->GetId() + 1);
  // An object that was made but never added to a page still belongs to the caller, which must
  // delete it. The later ones in this test are held by unique_ptr for that reason.
  delete a;
  delete b;
  // The fields land on pages 1, 2 and 1. Merge order runs over the whole document and counts
  // tables too: fields 1 to 3, the table 4, the plain box none, so the next field gets 5.
  for (int i = 0; i < 3; ++i) f.Put(1 + i % 2, PWOBJ_FIELDBOX, RECT{0, 0, 100, 100});
  f.Put(3, PWOBJ_TABLE, RECT{0, 0, 100, 100});
  f.Put(1, PWOBJ_RECT, RECT{0, 0, 100, 100});
  CPWObject* field = f.Put(1, PWOBJ_FIELDBOX, RECT{0, 0, 100, 100});
  EXPECT_EQ(field->GetSequenceNumber(), 5);
  // The id passed to the copy decides its number. With -1 it is a new object and takes the next
  // free number, 6; with the source's own id it is an undo copy and must keep 5, otherwise an undo
  // would renumber the field.
  std::unique_ptr<CPWObject> fresh(f.doc.NewPWObject(*field, -1));
  EXPECT_EQ(fresh->GetSequenceNumber(), 6);
  std::unique_ptr<CPWObject> same(f.doc.NewPWObject(*field, field->GetId()));
  EXPECT_EQ(same->GetSequenceNumber(), 5);
  EXPECT_EQ(same->GetId(), field->GetId());
  // A table keeps its merge order through its undo copy too.
  CPWObject* table = f.doc.GetPage(3).front();
  std::unique_ptr<CPWObject> tableCopy(f.doc.NewPWObject(*table, table->GetId()));
  EXPECT_EQ(tableCopy->GetSequenceNumber(), table->GetSequenceNumber());

  // A new text object is turned with its page. The map may hold negative angles, and the object
  // stores them within a full turn: -90 becomes 270.
  f.doc.m_pageToRotMap[1] = -90;
  std::unique_ptr<CPWObject> turned(f.doc.NewPWObject2(-1, PWOBJ_TEXT, RECT{0, 0, 10, 10}, {}, 0, -1));
  EXPECT_EQ(turned->GetRotation(), 270);
  // Type 99 has no class, and the factory falls back to a rectangle instead of returning null.
  std::unique_ptr<CPWObject> odd(f.doc.NewPWObject2(-1, 99, RECT{0, 0, 10, 10}, {}, 0, -1));
  EXPECT_EQ(odd->GetType(), PWOBJ_RECT);
  // A line keeps its corners as drawn, since their order gives its direction. Were the rectangle
  // put in order, left would be 50 and bottom 200.
  std::unique_ptr<CPWObject> line(f.doc.NewPWObject2(-1, PWOBJ_LINE, RECT{100, 200, 50, 20}, {}, 0, -1));
  RECT lr{0, 0, 0, 0};
  line->GetRect(lr, 0);
  EXPECT_EQ(lr.left, 100);
  EXPECT_EQ(lr.bottom, 20);
}

TEST(Factory, RedoOfAFieldBoxKeepsItsMergeOrder) {
  DocFixture f;
  f.Put(1, PWOBJ_FIELDBOX, RECT{0, 0, 100, 100});
  CPWObject* field = f.doc.NewPWObject2(-1, PWOBJ_FIELDBOX, RECT{0, 200, 100, 300}, {}, 0, -1);
  // Unlike Put, this addition leaves an undo step, so the undo list now starts with the creation
  // of the field.
  f.doc.AddPWObject(0, field, true, true, true, true);
  const int32_t id = field->GetId();
  EXPECT_EQ(field->GetSequenceNumber(), 2);
  field->SetSelectedFlag(true);
  // A change snapshot and its undo: the number comes back.
  run(f.doc, cmdid::kNudgeUp);
  // This takes back the nudge, which replaces the field's state by its copy. The field is then
  // found by id, because undo and redo may put another object in its place.
  ASSERT_TRUE(f.doc.OnEditUndo());
  EXPECT_EQ(f.doc.FindObjectById(id)->GetSequenceNumber(), 2);
  // The second undo removes the field itself. Its redo must bring back number 2 and not treat the
  // field as a new one.
  ASSERT_TRUE(f.doc.OnEditUndo());
  ASSERT_TRUE(f.doc.OnEditRedo());
  EXPECT_EQ(f.doc.FindObjectById(id)->GetSequenceNumber(), 2);
}

// ---- Selection ----

TEST(Selection, TabAndShiftTabCycle) {
  DocFixture f;
  CPWObject* o[3] = {f.Put(1, PWOBJ_RECT, RECT{0, 0, 10, 10}), f.Put(1, PWOBJ_TEXT, RECT{0, 20, 10, 30}),
                     f.Put(1, PWOBJ_RECT, RECT{0, 40, 10, 50})};
  // One digit for each object in stacking order, so "001" means that only the last is selected.
  auto selected = [&] {
    std::string s;
    for (CPWObject* x : o) s += x->IsSelected() ? '1' : '0';
    return s;
  };
  f.Select({o[1]});
  // The cycle has a stop with nothing selected: from the middle to the last, then none, then the
  // first, then the middle. Starting with nothing selected, Tab takes the first and Shift+Tab the
  // last.
  const char* tabs[] = {"001", "000", "100", "010"};
  for (const char* want : tabs) {
    ASSERT_TRUE(run(f.doc, cmdid::kSelectNext));
    EXPECT_EQ(selected(), want);
  }
  // Reaching a text box by Tab opens its edit box. The text box was selected by a command only in
  // the fourth step, hence one opening.
  EXPECT_EQ(f.window.Count("OpenEditBox"), 1u);  // the text box
  f.DeselectAll();
  ASSERT_TRUE(run(f.doc, cmdid::kSelectPrevious));
  EXPECT_EQ(selected(), "001");
  ASSERT_TRUE(run(f.doc, cmdid::kSelectPrevious));
  EXPECT_EQ(selected(), "010");
  EXPECT_EQ(f.doc.m_pFocusedObject, o[1]);
}

// Once an object is deleted for good, a record that names it can no longer be undone. The records
// are searched for the id in two places, the ids of an addition and the object copies of a change,
// and the other records keep their order.
TEST(Selection, DeletingByIdDropsTheRecordsThatMentionIt) {
  DocFixture f;
  CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{0, 0, 10, 10});
  CPWObject* b = f.Put(1, PWOBJ_RECT, RECT{0, 20, 10, 30});
  const int32_t aId = a->GetId();
  auto* byId = new CUndoObject(CUndoObject::kAdded);
  byId->m_positions = {aId};
  auto* byCopy = new CUndoObject(CUndoObject::kChanged);
  // The copy is given the same id as the object; that is how the record is recognised as one that
  // mentions it.
  byCopy->m_objects.push_back(f.doc.NewPWObject(*a, aId));
  auto* other = new CUndoObject(CUndoObject::kChanged);
  other->m_objects.push_back(f.doc.NewPWObject(*b, b->GetId()));
  // Positions of kind 3 are indexes, not ids: a position equal to the id stays.
  auto* positions = new CUndoObject(CUndoObject::kToFront);
  positions->m_positions = {aId};
  for (CUndoObject* r : {byId, byCopy, other, positions}) f.doc.PushUndo(r, true);
  // The object also becomes the focused one, so the deletion has to clear that pointer or it would
  // point at freed memory.
  f.doc.SetEditingObject(a);
  EXPECT_TRUE(f.doc.DeletePageObjectById(1, aId));
  EXPECT_EQ(f.doc.m_pFocusedObject, nullptr);
  EXPECT_EQ(f.doc.m_undoList, (std::deque<CUndoObject*>{other, positions}));
  // A missing id on an existing page is an ordinary false, while a page that does not exist
  // throws.
  EXPECT_FALSE(f.doc.DeletePageObjectById(1, aId));
  EXPECT_THROW(f.doc.DeletePageObjectById(9, 1), std::out_of_range);
}

TEST(Selection, SelectedObjectsAndDisplaySwitches) {
  DocFixture f;
  CPWObject* text = f.Put(1, PWOBJ_TEXT, RECT{0, 0, 10, 10});
  CPWObject* locked = f.Put(1, PWOBJ_RECT, RECT{0, 20, 10, 30});
  locked->SetLock(true);
  f.Select({text, locked});
  // The last argument says whether locked objects count: both objects with true, the text alone
  // with false.
  EXPECT_EQ(f.doc.GetSelectedPWObjects(nullptr, false, true), 2);
  EXPECT_EQ(f.doc.GetSelectedPWObjects(nullptr, false, false), 1);
  // With true the locked box is passed over, so the text counts as the only thing selected
  // although two objects carry the flag.
  EXPECT_TRUE(f.doc.IsOnlyTextObjSelected(true));
  EXPECT_FALSE(update(f.doc, cmdid::kSetAsDefault).m_bEnabled);  // two selected
  const bool names = f.doc.m_showObjectNames;
  ASSERT_TRUE(run(f.doc, cmdid::kShowObjectNames));
  EXPECT_NE(f.doc.m_showObjectNames, names);
  EXPECT_EQ(update(f.doc, cmdid::kShowObjectNames).m_nCheck, f.doc.m_showObjectNames ? 1 : 0);
  f.app.settings->m_unitType = 0;
  // The sizes are in 1/1440 inch: 11906 * 25.4 / 1440 is 210.01 and 16838 gives 297.00, both shown
  // with one decimal.
  f.doc.SetStatusBarPageSize(11906, 16838);
  std::string status;
  f.window.statusText.toUTF8String(status);
  EXPECT_EQ(status, "Page Size: 210.0 x 297.0 mm");
}

// The answers one pass of command updates keeps are its own: a selection
// made after the pass, or between two passes, is seen by the next question.
TEST(Selection, KeptAnswersLastOnePass) {
  DocFixture f;
  CPWObject* text = f.Put(1, PWOBJ_TEXT, RECT{0, 0, 10, 10});
  CPWObject* box = f.Put(1, PWOBJ_RECT, RECT{0, 20, 10, 30});
  f.Select({text});
  {
    // As long as this object lives, the document answers repeated questions about the selection
    // from the first answer. It must not outlive the pass, or commands would act on an old
    // selection.
    const CPenwickDoc::SelectionAnswers pass(&f.doc);
    CPWObjectArray selected;
    EXPECT_EQ(f.doc.GetSelectedPWObjects(&selected, true, false), 1);
    EXPECT_EQ(selected, CPWObjectArray{text});
    EXPECT_TRUE(f.doc.IsOnlyTextObjSelected(false));
    {
      const CPenwickDoc::SelectionAnswers nested(&f.doc);
      f.Select({text, box});
      // A scope inside a scope starts no new pass. Two objects are selected by now, but the kept
      // answer is still one.
      EXPECT_EQ(f.doc.GetSelectedPWObjects(nullptr, true, false), 1);
    }
    // The end of the inner scope must not drop the answers either; they last until the outer one
    // ends.
    EXPECT_TRUE(f.doc.IsOnlyTextObjSelected(false));
  }
  EXPECT_EQ(f.doc.GetSelectedPWObjects(nullptr, true, false), 2);
  EXPECT_FALSE(f.doc.IsOnlyTextObjSelected(false));
  // A new pass starts without the answers of the last one and keeps the new selection, given in
  // stacking order.
  const CPenwickDoc::SelectionAnswers next(&f.doc);
  CPWObjectArray selected;
  EXPECT_EQ(f.doc.GetSelectedPWObjects(&selected, true, false), 2);
  EXPECT_EQ(selected, (CPWObjectArray{text, box}));
}

// The command takes the one selected object as the model for its type and writes it to two places:
// the document's default objects, used for the next object drawn, and the settings.
TEST(Selection, SetAsDefaultReachesTheSettings) {
  DocFixture f;
  CPWObject* box = f.Put(1, PWOBJ_RECT, RECT{0, 0, 10, 10});
  box->SetLineColor(0x123456);
  f.Select({box});
  ASSERT_TRUE(run(f.doc, cmdid::kSetAsDefault));
  EXPECT_EQ(f.doc.m_defaultObjects.Get(PWOBJ_RECT)->GetLineColor(), 0x123456);
  EXPECT_EQ(f.app.settings->GetDefaultObjects()->Get(PWOBJ_RECT)->GetLineColor(), 0x123456);
  EXPECT_TRUE(f.doc.IsModified());
}

// ---- Alignment, nudging and stacking ----

TEST(Align, EachSideAgainstTheSelection) {
  struct Case {
    // The line covers 300 to 900 across and 200 to 700 down. Left is therefore min(100, 300) =
    // 100, right max(400, 900) = 900, top min(50, 200) = 50 and bottom max(300, 700) = 700.
    uint32_t id;
    LONG want;  // the compared edge of both objects afterwards
  } cases[] = {{cmdid::kAlignLeft, 100}, {cmdid::kAlignRight, 900}, {cmdid::kAlignTop, 50}, {cmdid::kAlignBottom, 700}};
  for (const Case& c : cases) {
    DocFixture f;
    CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{100, 50, 400, 300});
    // A line drawn from right to left and bottom to top.
    CPWObject* line = f.Put(1, PWOBJ_LINE, RECT{900, 700, 300, 200});
    f.Select({a, line});
    const std::string before = Snapshot(f.doc);
    ASSERT_TRUE(run(f.doc, c.id));
    RECT r{0, 0, 0, 0};
    line->GetRect(r, 0);
    // The line was drawn backwards and its corners may still be in that order, so the edge is
    // picked by min or max. For right and bottom the line itself gives the edge and has to stay
    // where it is.
    LONG edge = c.id == cmdid::kAlignLeft ? std::min(r.left, r.right)
              : c.id == cmdid::kAlignRight ? std::max(r.left, r.right)
              : c.id == cmdid::kAlignTop ? std::min(r.top, r.bottom)
                              : std::max(r.top, r.bottom);
    EXPECT_EQ(edge, c.want) << c.id << " line " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    // Aligning several objects is one step, so a single undo must bring all of them back.
    EXPECT_EQ(f.doc.m_undoList.size(), 1u);
    EXPECT_TRUE(f.doc.IsModified());
    ASSERT_TRUE(f.doc.OnEditUndo());
    EXPECT_EQ(Snapshot(f.doc), before);
  }
}

TEST(Align, RightWithNegativeObjectsUsesZero) {
  DocFixture f;
  CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{-500, 0, -100, 10});
  CPWObject* b = f.Put(1, PWOBJ_RECT, RECT{-900, 0, -300, 10});
  f.Select({a, b});
  // The largest right edge is -100, yet both objects end at 0: zero takes part in the maximum, so
  // it acts as a floor when all edges are negative.
  ASSERT_TRUE(run(f.doc, cmdid::kAlignRight));
  EXPECT_EQ(rectOf(a).right, 0);
  EXPECT_EQ(rectOf(b).right, 0);
}

TEST(Nudge, StepFollowsTheViewScale) {
  // The step is counted in screen pixels and shrinks as the view is enlarged. One pixel is 15
  // units, so scale 1.0 moves by 4 * 15 = 60 and scale 5.0 or more by 15.
  const std::pair<float, LONG> cases[] = {{0.5f, 5}, {1.0f, 4}, {3.0f, 2}, {5.0f, 1}, {8.0f, 1}};
  for (auto [scale, pixels] : cases) {
    DocFixture f;
    f.doc.m_viewScale = scale;
    CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{1000, 1000, 2000, 2000});
    f.Select({a});
    ASSERT_TRUE(run(f.doc, cmdid::kNudgeRight));
    EXPECT_EQ(rectOf(a).left, 1000 + pixels * 15) << scale;
    ASSERT_TRUE(run(f.doc, cmdid::kNudgeUp));
    EXPECT_EQ(rectOf(a).top, 1000 - pixels * 15) << scale;
  }
  DocFixture f;
  EXPECT_FALSE(update(f.doc, cmdid::kNudgeRight).m_bEnabled);  // nothing selected
}

TEST(Nudge, AttachedConnectorMovesAlong) {
  DocFixture f;
  CPWObject* box = f.Put(1, PWOBJ_RECT, RECT{1000, 1000, 2000, 2000});
  CPWObject* c = f.Put(1, PWOBJ_CONNECTOR, RECT{0, 0, 0, 0}, {{2000, 1500}, {3000, 1500}, {3000, 3000}});
  // The connector starts on the box, and -1 marks the other end as attached to nothing.
  f.doc.m_connectorLinks.AddLink(c->GetId(), box->GetId(), -1);
  f.Select({box});
  const std::string before = Snapshot(f.doc);
  ASSERT_TRUE(run(f.doc, cmdid::kNudgeDown));
  const auto& points = dynamic_cast<CPWCurveObject*>(c)->GetPoints();
  // At the default scale the step is 4 pixels, 60 units. With no second object to hold the far
  // end, the whole connector moves, its free end included.
  EXPECT_EQ(points.front().y, 1500 + 60);
  EXPECT_EQ(points.back().y, 3000 + 60);
  // The connector was not selected, so the step must have recorded it as well; otherwise undo
  // would leave it 60 units too low.
  ASSERT_TRUE(f.doc.OnEditUndo());
  EXPECT_EQ(Snapshot(f.doc), before);
}

// A connector between two nudged boxes moves once by the step, not once for
// each of its boxes; between a nudged box and one that stays, only the end on
// the nudged box follows, along its side.
TEST(Nudge, AConnectorBetweenTwoBoxesMovesOnce) {
  DocFixture f;
  CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{1000, 1000, 2000, 2000});
  CPWObject* b = f.Put(1, PWOBJ_RECT, RECT{4000, 1000, 5000, 2000});
  CPWObject* c = f.Put(1, PWOBJ_CONNECTOR, RECT{0, 0, 0, 0}, {{2000, 1500}, {3000, 1200}, {4000, 1500}});
  f.doc.m_connectorLinks.AddLink(c->GetId(), a->GetId(), b->GetId());
  auto* curve = dynamic_cast<CPWCurveObject*>(c);
  f.Select({a, b});
  ASSERT_TRUE(run(f.doc, cmdid::kNudgeDown));
  // Moving it once for each box would give 1620 here in place of 1560.
  EXPECT_EQ(curve->GetPoints()[0].y, 1500 + 60);
  EXPECT_EQ(curve->GetPoints()[1].y, 1200 + 60);
  EXPECT_EQ(curve->GetPoints()[2].y, 1500 + 60);
  f.DeselectAll();
  f.Select({a});
  ASSERT_TRUE(run(f.doc, cmdid::kNudgeRight));  // right
  // Only the first point follows box a, to 2060. Its height stays at 1560, left from the first
  // nudge, and the bend and the end on box b keep their places.
  EXPECT_EQ(curve->GetPoints()[0].x, 2000 + 60);
  EXPECT_EQ(curve->GetPoints()[0].y, 1560);
  EXPECT_EQ(curve->GetPoints()[1].x, 3000);
  EXPECT_EQ(curve->GetPoints()[2].x, 4000);
}

TEST(Stacking, FrontAndBackKeepRelativeOrderAndUndo) {
  for (uint32_t id : {cmdid::kBringToFront, cmdid::kSendToBack}) {
    DocFixture f;
    CPWObject* o[4];
    for (int i = 0; i < 4; ++i) o[i] = f.Put(1, PWOBJ_RECT, RECT{0, 0, 10, 10});
    // The page lists its objects from back to front. The ids are noted before the command, so the
    // order can be compared without relying on pointers.
    const int32_t A = o[0]->GetId(), B = o[1]->GetId(), C = o[2]->GetId(), D = o[3]->GetId();
    f.Select({o[1], o[3]});
    ASSERT_TRUE(run(f.doc, id));
    // B and D move together and keep their order: A, C, B, D in front, or B, D, A, C at the back.
    // Only one of them at a time would still pass for one object, so two are selected.
    const std::vector<int32_t> after = id == cmdid::kBringToFront ? std::vector<int32_t>{A, C, B, D} : std::vector<int32_t>{B, D, A, C};
    EXPECT_EQ(f.Ids(1), after);
    ASSERT_TRUE(f.doc.OnEditUndo());
    EXPECT_EQ(f.Ids(1), (std::vector<int32_t>{A, B, C, D}));
    ASSERT_TRUE(f.doc.OnEditRedo());
    EXPECT_EQ(f.Ids(1), after);
  }
}

// ---- Merge order numbers ----

TEST(MergeOrder, ModifyAndRenumber) {
  DocFixture f;
  std::vector<CPWObject*> fields;
  // The fields go to pages 1, 2, 3, 1, 2, 3, which shows that a renumbering reaches beyond one
  // page.
  for (int i = 0; i < 6; ++i) fields.push_back(f.Put(1 + i % 3, PWOBJ_FIELDBOX, RECT{0, 0, 10, 10}));
  auto numbers = [&] {
    std::vector<int32_t> n;
    for (CPWObject* o : fields) n.push_back(o->GetSequenceNumber());
    return n;
  };
  ASSERT_EQ(numbers(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  CUndoObject record(CUndoObject::kChanged);
  // The second field goes from 2 to 5, and the fields numbered 3, 4 and 5 each move down by one to
  // close the gap.
  f.doc.ModifySequence(fields[1], 5, &record);
  EXPECT_EQ(numbers(), (std::vector<int32_t>{1, 5, 2, 3, 4, 6}));
  // The record gets three copies, as many as the fields that shifted to make room.
  EXPECT_EQ(record.m_objects.size(), 3u);
  // The way back shifts upwards: going from 5 to 1 raises the fields numbered 1 to 4 by one. A
  // null record means that the change is not noted for undo.
  f.doc.ModifySequence(fields[1], 1, nullptr);
  EXPECT_EQ(numbers(), (std::vector<int32_t>{2, 1, 3, 4, 5, 6}));

  DocFixture g;
  std::vector<CPWObject*> sparse;
  // Numbers with gaps, in another order than the objects. Renumbering keeps the rank and closes
  // the gaps: 2, 5 and 9 become 1, 2 and 3.
  for (int32_t n : {5, 2, 9}) {
    sparse.push_back(g.Put(1, PWOBJ_FIELDBOX, RECT{0, 0, 10, 10}));
    sparse.back()->SetSequenceNumber(n, false);
  }
  CUndoObject renumbered(CUndoObject::kChanged);
  g.doc.RenumberSequence(&renumbered);
  EXPECT_EQ(sparse[0]->GetSequenceNumber(), 2);
  EXPECT_EQ(sparse[1]->GetSequenceNumber(), 1);
  EXPECT_EQ(sparse[2]->GetSequenceNumber(), 3);
  // Renumbering notes the fields in m_objects2, whereas ModifySequence used m_objects; code that
  // reads such a record must look in the right list.
  EXPECT_EQ(renumbered.m_objects2.size(), 3u);
}

TEST(MergeOrder, ClickNumberingIsOneStepAndUndone) {
  DocFixture f;
  CPWObject* a = f.Put(1, PWOBJ_FIELDBOX, RECT{0, 0, 10, 10});
  CPWObject* b = f.Put(2, PWOBJ_TABLE, RECT{0, 0, 10, 10});
  // The click tool gives out numbers from here upwards, one for each field clicked.
  f.doc.m_nextSequenceNo = 1;
  const std::string before = Snapshot(f.doc);
  // The table takes 1, which pushes the field from 1 to 2. Both changes go into one step, and true
  // says that there are numbers left to give.
  EXPECT_TRUE(f.doc.SetSequenceByClick(b));
  EXPECT_EQ(b->GetSequenceNumber(), 1);
  EXPECT_EQ(a->GetSequenceNumber(), 2);
  EXPECT_EQ(f.doc.m_undoList.size(), 1u);
  EXPECT_FALSE(f.doc.SetSequenceByClick(a));  // already 2: no step, numbers exhausted
  EXPECT_EQ(f.doc.m_undoList.size(), 1u);
  ASSERT_TRUE(f.doc.OnEditUndo());
  EXPECT_EQ(Snapshot(f.doc), before);
}

// ---- Grouping and distribution ----

TEST(Grouping, GroupLeavesTablesOutAndUngroupRestores) {
  DocFixture f;
  CPWObject* back = f.Put(1, PWOBJ_RECT, RECT{0, 0, 10, 10});
  CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{100, 100, 500, 500});
  CPWObject* table = f.Put(1, PWOBJ_TABLE, RECT{600, 100, 900, 500});
  CPWObject* b = f.Put(1, PWOBJ_ELLIPSE, RECT{1000, 100, 1500, 600});
  CPWObject* front = f.Put(1, PWOBJ_RECT, RECT{0, 0, 10, 10});
  const std::vector<int32_t> start = f.Ids(1);
  const int32_t aId = a->GetId();  // undo and redo make the objects anew
  f.Select({a, table, b});
  const std::string before = Snapshot(f.doc);
  EXPECT_EQ(update(f.doc, cmdid::kGroup).m_nCheck, 0);
  ASSERT_TRUE(run(f.doc, cmdid::kGroup));
  ASSERT_EQ(f.doc.GetPage(1).size(), 4u);
  CPWObject* group = f.doc.GetPage(1)[2];
  ASSERT_TRUE(group->IsGroup());
  // The group takes the place of its topmost member, the ellipse. The table stays out, so it ends
  // up directly below the group.
  EXPECT_EQ(f.Ids(1), (std::vector<int32_t>{back->GetId(), table->GetId(), group->GetId(), front->GetId()}));
  EXPECT_EQ(group->GetMemberObjects()->size(), 2u);
  RECT g = rectOf(group);
  // The group's rectangle spans its members: left from the first box, right from the ellipse. The
  // unselected boxes and the table play no part.
  EXPECT_EQ(g.left, 100);
  EXPECT_EQ(g.right, 1500);
  EXPECT_EQ(f.doc.m_undoList.size(), 1u);
  const std::string grouped = Snapshot(f.doc);
  ASSERT_TRUE(f.doc.OnEditUndo());
  EXPECT_EQ(Snapshot(f.doc), before);
  EXPECT_EQ(f.Ids(1), start);
  ASSERT_TRUE(f.doc.OnEditRedo());
  EXPECT_EQ(Snapshot(f.doc), grouped);

  // One group selected: the command is checked and ungroups.
  f.DeselectAll();
  // Fetched again from the page, since the group found before the undo need not be the object that
  // redo put there.
  group = f.doc.GetPage(1)[2];
  f.Select({group});
  EXPECT_EQ(update(f.doc, cmdid::kGroup).m_nCheck, 1);
  ASSERT_TRUE(run(f.doc, cmdid::kGroup));
  EXPECT_EQ(f.doc.GetPage(1).size(), 5u);
  // Members keep their ids through grouping, undo, redo and ungrouping, so records and connector
  // links that name them stay valid.
  EXPECT_NE(f.doc.FindObjectById(aId), nullptr);
  ASSERT_TRUE(f.doc.OnEditUndo());
  EXPECT_EQ(Snapshot(f.doc), grouped);
}

// The window asks every command's state once a pass inside one scope of kept selection
// answers; what it is told follows each change between passes.
TEST(Grouping, TheStateFollowsTheSelectionFromPassToPass) {
  DocFixture f;
  CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{0, 0, 10, 10});
  CPWObject* b = f.Put(1, PWOBJ_ELLIPSE, RECT{20, 0, 30, 10});
  f.Put(1, PWOBJ_TABLE, RECT{40, 0, 90, 50});
  // Asks twice within one scope. The second answer may come from the kept selection, and it must
  // not differ from the first.
  const auto pass = [&f] {
    const CPenwickDoc::SelectionAnswers kept(&f.doc);
    const CCmdUI first = update(f.doc, cmdid::kGroup);
    const CCmdUI again = update(f.doc, cmdid::kGroup);
    EXPECT_EQ(again.m_bEnabled, first.m_bEnabled);
    EXPECT_EQ(again.m_nCheck, first.m_nCheck);
    return std::pair<bool, int>(first.m_bEnabled, first.m_nCheck);
  };
  EXPECT_EQ(pass(), std::make_pair(false, 0));  // nothing selected
  f.Select({a});
  EXPECT_EQ(pass(), std::make_pair(false, 0));  // one groupable object
  f.DeselectAll();
  f.Select({a, f.doc.GetPage(1)[2]});
  EXPECT_EQ(pass(), std::make_pair(false, 0));  // a table is not groupable
  f.DeselectAll();
  f.Select({a, b});
  EXPECT_EQ(pass(), std::make_pair(true, 0));
  ASSERT_TRUE(run(f.doc, cmdid::kGroup));
  CPWObject* group = nullptr;
  for (CPWObject* o : f.doc.GetPage(1))
    if (o->IsGroup()) group = o;
  ASSERT_NE(group, nullptr);
  f.DeselectAll();
  f.Select({group});
  EXPECT_EQ(pass(), std::make_pair(true, 1));
  group->SetLock(true);
  // A locked group cannot be ungrouped, so the command is disabled, but it stays checked because
  // the selection is still one group.
  EXPECT_EQ(pass(), std::make_pair(false, 1));
  group->SetLock(false);
  EXPECT_EQ(pass(), std::make_pair(true, 1));
  ASSERT_TRUE(f.doc.OnEditUndo());
  // The undo took the group away, so the check must be gone as well. Whether the command is
  // enabled is left open here.
  EXPECT_EQ(pass().second, 0);
}

TEST(Grouping, LockedObjectStopsGrouping) {
  DocFixture f;
  std::vector<icu::UnicodeString> messages;
  // Messages are collected here instead of being shown, so the test can count them.
  f.app.context.showMessage = [&](const icu::UnicodeString& t) { messages.push_back(t); };
  CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{0, 0, 10, 10});
  CPWObject* b = f.Put(1, PWOBJ_RECT, RECT{0, 0, 10, 10});
  b->SetLock(true);
  f.Select({a, b});
  const std::string before = Snapshot(f.doc);
  // The command stays enabled and counts as executed. It is the handler that finds the locked box,
  // gives the message and leaves without a step.
  ASSERT_TRUE(run(f.doc, cmdid::kGroup));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], icu::UnicodeString::fromUTF8("ロックされているオブジェクトを含むためグループ化出来ません。"));
  EXPECT_EQ(Snapshot(f.doc), before);
  EXPECT_TRUE(f.doc.m_undoList.empty());
}

TEST(Distribute, MiddleCentreMovesHalfway) {
  DocFixture f;
  CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{0, 80, 100, 120});     // centre 100
  CPWObject* b = f.Put(1, PWOBJ_RECT, RECT{200, 110, 300, 150});  // centre 130
  CPWObject* c = f.Put(1, PWOBJ_RECT, RECT{400, 380, 500, 420});  // centre 400
  f.Select({a, b, c});
  ASSERT_TRUE(run(f.doc, cmdid::kDistributeVertically));
  // The outer centres are 100 and 400, so the middle one goes to (100 + 400) / 2 = 250: b moves
  // down by 120, to 230 through 270.
  EXPECT_EQ((rectOf(b).top + rectOf(b).bottom) / 2, 250);
  EXPECT_EQ(rectOf(a).top, 80);
  EXPECT_EQ(rectOf(c).top, 380);
  // Two objects: nothing moves, yet there is a step.
  f.DeselectAll();
  f.Select({a, b});
  const std::string before = Snapshot(f.doc);
  ASSERT_TRUE(run(f.doc, cmdid::kDistributeHorizontally));
  EXPECT_EQ(Snapshot(f.doc), before);
  EXPECT_EQ(f.doc.m_undoList.size(), 2u);
}

// ---- Layers ----

TEST(Layers, NumbersAreNeverReusedAndDeletionEmptiesUndo) {
  DocFixture f;
  f.doc.AddLayer();  // the base layer, number 1
  ASSERT_TRUE(run(f.doc, cmdid::kAddLayer));
  ASSERT_TRUE(run(f.doc, cmdid::kAddLayer));
  ASSERT_EQ(f.doc.m_layers.size(), 3u);
  // The number is a layer's lasting identity; the index and the current layer position shift when
  // a layer before it is deleted.
  const int32_t second = f.doc.m_layers[2]->GetNumber();
  CPWObject* inFirst = f.Put(2, PWOBJ_RECT, RECT{0, 0, 10, 10});
  inFirst->SetLayerNo(f.doc.m_layers[1]->GetNumber());
  // Kept because the object is deleted along with its layer, after which the pointer must not be
  // used.
  const int32_t gone = inFirst->GetId();
  CPWObject* kept = f.Put(2, PWOBJ_RECT, RECT{0, 0, 10, 10});
  kept->SetSelectedFlag(true);
  run(f.doc, cmdid::kNudgeRight);
  f.doc.DeleteLayer(f.doc.m_layers[1]->GetName());
  EXPECT_EQ(f.doc.FindObjectById(gone), nullptr);
  EXPECT_NE(f.doc.FindObjectById(kept->GetId()), nullptr);
  // Undo records could refer to objects of the deleted layer, so a deletion clears the whole list.
  // A deleted layer can therefore not be brought back by undo.
  EXPECT_TRUE(f.doc.m_undoList.empty());
  EXPECT_EQ(f.doc.m_currentLayer, 0);
  // The last layer moves from index 2 to index 1 but keeps its number.
  EXPECT_EQ(f.doc.m_layers[1]->GetNumber(), second);
  ASSERT_TRUE(run(f.doc, cmdid::kAddLayer));
  // With the numbers 1, 2 and 3 and layer 2 deleted, the next layer gets 4. If 2 were given out
  // again, two different layers would have shared a number.
  EXPECT_EQ(f.doc.m_layers.back()->GetNumber(), second + 1);
  // The base layer stays.
  f.doc.DeleteLayer(f.doc.m_layers[0]->GetName());
  EXPECT_EQ(f.doc.m_layers.size(), 3u);
}

// ---- Connectors ----

TEST(Connectors, EndsFollowAWidenedBoxAndAMovedGroup) {
  DocFixture f;
  CPWObject* box = f.Put(1, PWOBJ_RECT, RECT{1000, 1000, 2000, 2000});
  auto* c = dynamic_cast<CPWCurveObject*>(
      f.Put(1, PWOBJ_CONNECTOR, RECT{0, 0, 0, 0}, {{2000, 1500}, {3000, 1500}, {3000, 2500}}));
  ASSERT_NE(c, nullptr);
  f.doc.m_connectorLinks.AddLink(c->GetId(), box->GetId(), -1);
  CPWConnectorLinkStat* link = f.doc.m_connectorLinks.Lookup(c->GetId());
  ASSERT_NE(link, nullptr);
  // The link stores the side each end sits on. ReattachConnectors needs it to know which edge of
  // the new rectangle to follow.
  link->m_lineNos[0] = 2;  // the right side
  // A copy of the box before the change, under the same id. The old rectangle is needed to work
  // out where along the side the end was, so the copy has to be made before SetRect.
  std::unique_ptr<CPWObject> narrow(f.doc.NewPWObject(*box, box->GetId()));
  box->SetRect(RECT{1000, 1000, 2600, 3000}, false);
  f.doc.ReattachConnectors(box, narrow.get());
  EXPECT_EQ(c->GetPoints().front().x, 2600);
  // The end keeps its share of the side: it was halfway between 1000 and 2000, and halfway between
  // 1000 and 3000 is 2000.
  EXPECT_EQ(c->GetPoints().front().y, 2000);
  EXPECT_EQ(c->GetPoints().back().y, 2500);  // the free end stays

  // A group moved: each member's connectors follow.
  CPWObject* m = f.Put(1, PWOBJ_RECT, RECT{5000, 5000, 6000, 6000});
  CPWObject* n = f.Put(1, PWOBJ_RECT, RECT{7000, 5000, 8000, 6000});
  auto* c2 = dynamic_cast<CPWCurveObject*>(
      f.Put(1, PWOBJ_CONNECTOR, RECT{0, 0, 0, 0}, {{5500, 5000}, {5500, 4000}, {9000, 4000}}));
  // The link names the member and not the group that is formed later, so moving the group has to
  // look up the links of each member.
  f.doc.m_connectorLinks.AddLink(c2->GetId(), m->GetId(), -1);
  f.doc.m_connectorLinks.Lookup(c2->GetId())->m_lineNos[0] = 1;  // the top side
  f.DeselectAll();
  f.Select({m, n});
  CPWObject* group = f.doc.GroupObjects(CPWObjectArray{m, n}, true, true);
  ASSERT_NE(group, nullptr);
  RECT g = rectOf(group);
  std::unique_ptr<CPWObject> was(f.doc.NewPWObject(*group, group->GetId()));
  // The group moves down by 300 with its size unchanged, so the end on the top side of the member
  // goes from 5000 to 5300 and keeps its x.
  group->SetRect(RECT{g.left, g.top + 300, g.right, g.bottom + 300}, false);
  f.doc.ReattachConnectors(group, was.get());
  EXPECT_EQ(c2->GetPoints().front().y, 5300);
  EXPECT_EQ(c2->GetPoints().front().x, 5500);
}

// ---- Editing services ----

TEST(EditServices, PastedTextBoxFitsAndIsCentred) {
  DocFixture f;
  // The visible part of the page; its middle is (6000, 6000), where the new text box has to land.
  f.window.visible = RECT{0, 2000, 12000, 10000};
  CPWObject* o = f.doc.NewTextObjectWithText(icu::UnicodeString(u"一行目\r二行目"), nullptr, -1, -1);
  ASSERT_NE(o, nullptr);
  auto* text = dynamic_cast<CPWTextObject*>(o);
  RECT r = rectOf(o);
  // Works on a copy of the formatter, so that making the area expandable does not alter the object
  // being measured.
  QxEditbox::EbFormatter copy = text->GetFormatter();
  copy.setAreaExpandable(true);
  auto natural = copy.getExpandSize();
  EXPECT_EQ(r.right - r.left, natural.width);
  EXPECT_EQ(r.bottom - r.top, natural.height);
  EXPECT_GT(natural.height, 0);
  // Halving an odd width or height loses half a unit, hence the tolerance of 1.
  EXPECT_NEAR((r.left + r.right) / 2, 6000, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, 6000, 1);
  EXPECT_EQ(f.doc.m_undoList.size(), 1u);
  ASSERT_TRUE(f.doc.OnEditUndo());
  EXPECT_TRUE(f.doc.GetPage(1).empty());
}

TEST(EditServices, EqualFilesShareOneImageId) {
  DocFixture f;
  doctest::TempDir dir;
  const std::string picture = std::string(FORMPEN_SOURCE_DIR) + "/kits/pagectl/tests/data/picture.png";
  // The same bytes under two names: images are shared by content, so the differing paths must not
  // lead to two ids.
  std::filesystem::copy_file(picture, dir.path / "a.png");
  std::filesystem::copy_file(picture, dir.path / "b.png");
  CPWObject* a = f.Put(1, PWOBJ_IMAGE, RECT{0, 0, 100, 100});
  CPWObject* b = f.Put(1, PWOBJ_IMAGE, RECT{0, 0, 100, 100});
  f.doc.UpdateImageLinkedObject(icu::UnicodeString::fromUTF8((dir.path / "a.png").string()), nullptr, a);
  f.doc.UpdateImageLinkedObject(icu::UnicodeString::fromUTF8((dir.path / "b.png").string()), nullptr, b);
  EXPECT_GE(a->GetImageId(), 0);
  EXPECT_EQ(a->GetImageId(), b->GetImageId());
  // Noted so that the last check can show that a call without a path uses up no image id.
  const int32_t next = f.doc.m_nextImageId;
  CPWObject* c = f.Put(1, PWOBJ_IMAGE, RECT{0, 0, 100, 100});
  const int32_t before = c->GetImageId();
  f.doc.UpdateImageLinkedObject(icu::UnicodeString(), nullptr, c);
  EXPECT_EQ(c->GetImageId(), before);
  EXPECT_EQ(f.doc.m_nextImageId, next);
}

TEST(EditServices, ThreeRecalculationRequestsGiveOne) {
  DocFixture f;
  CFormulaHeadlessQueue queue;
  // The request goes into a queue owned by the test, in place of the application's message loop.
  f.app.context.postRecalculate = [&] { queue.PostMessage(kRecalcRequestMessage); };
  f.Put(1, PWOBJ_TEXT, RECT{0, 0, 100, 100});
  for (int i = 0; i < 3; ++i) f.doc.PostRecalculate();
  // At least three and not exactly three, as other actions of the document may post a request too.
  EXPECT_GE(queue.GetCount(), 3u);
  // Dispatch folds the waiting requests into one, so a series of edits costs a single
  // recalculation.
  EXPECT_EQ(queue.Dispatch(nullptr), 1);
}

// ---- Undo and redo ----

TEST(UndoRedo, SaveChangeUndoRedoLeavesTheDocumentModified) {
  DocFixture f;
  CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{0, 0, 100, 100});
  f.doc.OnSaved();
  f.Select({a});
  ASSERT_TRUE(run(f.doc, cmdid::kNudgeRight));
  EXPECT_TRUE(f.doc.IsModified());
  // 57643 and 57644 are the standard MFC ids for Undo and Redo. Undo returns to the saved state,
  // which must clear the modified mark; redo leaves that state again.
  ASSERT_TRUE(run(f.doc, 57643));
  EXPECT_FALSE(f.doc.IsModified());
  ASSERT_TRUE(run(f.doc, 57644));
  EXPECT_TRUE(f.doc.IsModified());
  EXPECT_FALSE(f.window.propertyUpdates.empty());
}

TEST(UndoRedo, RedoOfACreationPutsTheSameObjectBackAtTheEnd) {
  DocFixture f;
  f.Put(1, PWOBJ_RECT, RECT{0, 0, 10, 10});
  CPWObject* o = f.doc.NewPWObject2(-1, PWOBJ_ELLIPSE, RECT{0, 0, 10, 10}, {}, 0, -1);
  f.doc.AddPWObject(0, o, true, true, true, true);
  const int32_t id = o->GetId();
  f.Put(1, PWOBJ_RECT, RECT{0, 0, 10, 10});  // no step of its own
  ASSERT_TRUE(f.doc.OnEditUndo());
  EXPECT_EQ(f.doc.FindObjectById(id), nullptr);
  ASSERT_TRUE(f.doc.OnEditRedo());
  // The step keeps the object itself, so the same pointer comes back. Redo appends it, so it now
  // lies in front of the box that was added after it.
  EXPECT_EQ(f.doc.GetPage(1).back(), o);
  EXPECT_EQ(f.doc.GetPage(1).back()->GetId(), id);
}

TEST(UndoRedo, StepOfAnotherPageIsUndoneThere) {
  DocFixture f;
  f.doc.m_currentPage = 3;
  CPWObject* a = f.Put(3, PWOBJ_RECT, RECT{0, 0, 100, 100});
  f.Select({a});
  ASSERT_TRUE(run(f.doc, cmdid::kNudgeRight));
  f.doc.m_currentPage = 1;
  // The step carries its own page number and is applied to page 3, without switching the user away
  // from page 1.
  ASSERT_TRUE(f.doc.OnEditUndo());
  EXPECT_EQ(rectOf(a).left, 0);
  EXPECT_EQ(f.doc.m_currentPage, 1);
}

TEST(UndoRedo, NewCommandEmptiesRedo) {
  DocFixture f;
  CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{0, 0, 100, 100});
  f.Select({a});
  ASSERT_TRUE(run(f.doc, cmdid::kNudgeRight));
  ASSERT_TRUE(f.doc.OnEditUndo());
  EXPECT_TRUE(update(f.doc, 57644).m_bEnabled);
  // A new edit starts another line of history. The undone step would no longer fit the changed
  // document, so the redo list is emptied.
  ASSERT_TRUE(run(f.doc, cmdid::kNudgeDown));
  EXPECT_FALSE(update(f.doc, 57644).m_bEnabled);
}

TEST(UndoRedo, EditBoxAndInkTakeTheirOwnUndo) {
  DocFixture f;
  CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{0, 0, 100, 100});
  f.Select({a});
  ASSERT_TRUE(run(f.doc, cmdid::kNudgeRight));
  f.window.editBoxVisible = true;
  // While the edit box is open, Undo belongs to it: the command is disabled although the document
  // has a step of its own.
  EXPECT_FALSE(update(f.doc, 57643).m_bEnabled);  // the box has nothing to undo
  f.window.editBoxCanUndo = true;
  ASSERT_TRUE(run(f.doc, 57643));
  EXPECT_EQ(f.window.Count("EditBoxUndo"), 1u);
  EXPECT_EQ(f.doc.m_undoList.size(), 1u);
  EXPECT_TRUE(f.doc.m_redoList.empty());
  f.window.editBoxVisible = false;
  // With ink being drawn, Redo goes to the ink. The document's redo list is empty, so the command
  // could not have run on its account.
  f.window.inkDrawing = f.window.inkLoaded = true;
  ASSERT_TRUE(run(f.doc, 57644));
  EXPECT_EQ(f.window.Count("InkRedo"), 1u);
  EXPECT_EQ(f.doc.m_undoList.size(), 1u);
}

TEST(UndoRedo, StepsThatNoLongerFitAreDropped) {
  DocFixture f;
  CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{0, 0, 100, 100});
  auto* lostPage = new CUndoObject(CUndoObject::kChanged);
  // The document has no page 7, and the other record names position 5 on a page with one object.
  // Neither can be applied.
  lostPage->m_page = 7;
  lostPage->m_objects.push_back(f.doc.NewPWObject(*a, a->GetId()));
  auto* lostPosition = new CUndoObject(CUndoObject::kToBack);
  lostPosition->m_page = 1;
  lostPosition->m_positions = {0, 5};
  f.doc.PushUndo(lostPage, true);
  f.doc.PushUndo(lostPosition, true);
  const std::string before = Snapshot(f.doc);
  // The record pushed last is tried first. A failed undo returns false and discards the record, so
  // it neither blocks the steps below it nor turns up under redo.
  EXPECT_FALSE(f.doc.OnEditUndo());
  EXPECT_FALSE(f.doc.OnEditUndo());
  EXPECT_TRUE(f.doc.m_undoList.empty());
  EXPECT_TRUE(f.doc.m_redoList.empty());
  EXPECT_EQ(Snapshot(f.doc), before);
}

// ---- Every command: enabling, one step, undo ----

TEST(Commands, DisabledWithoutAPageAndChangeNothing) {
  DocFixture f;
  CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{0, 0, 100, 100});
  CPWObject* b = f.Put(1, PWOBJ_RECT, RECT{200, 300, 400, 500});
  CPWObject* c = f.Put(1, PWOBJ_RECT, RECT{600, 900, 700, 1000});
  CPWObject* field = f.Put(1, PWOBJ_FIELDBOX, RECT{0, 1200, 300, 1400});
  // The document is given a data source, a selection and several kinds of object, so that each
  // command would have something to change if its page check were missing.
  ASSERT_TRUE(SetDataSourceText(f.doc, "a\r\n1\r\n2\r\n"));
  f.Select({a, b, c, field});
  f.doc.OnSaved();
  f.doc.m_currentPage = 0;
  const std::string before = Snapshot(f.doc);
  // A page number past the pages is no page either.
  f.doc.m_currentPage = 9;
  EXPECT_FALSE(f.doc.HasCurrentPage());
  f.doc.m_currentPage = 0;
  // Every group's commands, as the groups register them.
  doccmd::CommandTable mine;
  doccmd::RegisterInsertModeCommands(mine);
  doccmd::RegisterSelectionCommands(mine);
  doccmd::RegisterAlignStackCommands(mine);
  doccmd::RegisterUndoRedoCommands(mine);
  doccmd::RegisterGroupingCommands(mine);
  doccmd::RegisterLayerCommands(mine);
  doccmd::RegisterPropertyCommands(mine);
  doccmd::RegisterTextFormatCommands(mine);
  doccmd::RegisterOutputLockSizeCommands(mine);
  doccmd::RegisterMergeDataCommands(mine);
  doccmd::RegisterPositionSizeCommands(mine);
  doccmd::RegisterLayoutScanCommands(mine);
  doccmd::RegisterSaveCommands(mine);
  for (const auto& [id, command] : mine.All()) {
    // Undo and redo are left out, as they act on the step lists and not on the current page.
    if (id == cmdid::kUndo || id == cmdid::kRedo) continue;
    run(f.doc, id);
    // Called anyway, past the update handler.
    const int32_t mode = f.doc.m_insertMode;
    // Calling the handler directly passes by the update rule, so each handler must check for a
    // page itself.
    if (command.handler) command.handler(f.doc);
    EXPECT_EQ(f.doc.m_insertMode, mode) << command.name;
    // Set back in case a command changed the page, so that the next one starts without a page too.
    f.doc.m_currentPage = 0;
    EXPECT_EQ(Snapshot(f.doc), before) << command.name;
    EXPECT_TRUE(f.doc.m_undoList.empty()) << command.name;
    EXPECT_FALSE(f.doc.IsModified()) << command.name;
    // The arrow direction items have no enabling rule and stay enabled.
    const bool alwaysEnabled = id >= cmdid::kArrowDirectionFirst && id <= cmdid::kArrowDirectionLast;
    if (command.update) {
      EXPECT_EQ(update(f.doc, id).m_bEnabled, alwaysEnabled) << command.name;
    }
  }
}

// Each command has one group: a second registration of an id, which would
// silently replace the first, is told by the table.
TEST(Commands, EachIdIsRegisteredOnce) {
  doccmd::CommandTable table;
  table.Register(1, "first", nullptr, nullptr);
  table.Register(2, "other", nullptr, nullptr);
  table.Register(1, "second", nullptr, nullptr);
  // The later registration wins in the table, while the id is remembered as registered twice; the
  // check on the real table then demands that no id is.
  EXPECT_EQ(table.Find(1)->name, "second");
  EXPECT_EQ(table.RegisteredTwice(), std::set<uint32_t>{1});
  EXPECT_EQ(doccmd::GetDocCommands().RegisteredTwice(), std::set<uint32_t>{});
}

TEST(Commands, EachEditMakesOneStepThatUndoRestores) {
  const uint32_t edits[] = {cmdid::kAlignLeft, cmdid::kAlignRight, cmdid::kAlignTop, cmdid::kAlignBottom, cmdid::kNudgeUp, cmdid::kNudgeDown, cmdid::kNudgeLeft,
                            cmdid::kNudgeRight, cmdid::kBringToFront, cmdid::kSendToBack, cmdid::kGroup, cmdid::kDistributeVertically, cmdid::kDistributeHorizontally};
  for (uint32_t id : edits) {
    DocFixture f;
    CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{0, 0, 100, 100});
    // Left unselected and stacked between the selected objects, so that bringing to the front or
    // sending to the back really changes the order.
    f.Put(1, PWOBJ_ELLIPSE, RECT{50, 50, 80, 80});
    CPWObject* b = f.Put(1, PWOBJ_RECT, RECT{200, 300, 400, 500});
    CPWObject* c = f.Put(1, PWOBJ_TEXT, RECT{600, 900, 700, 1000});
    f.Select({a, b, c});
    f.doc.OnSaved();
    const std::string before = Snapshot(f.doc);
    ASSERT_TRUE(update(f.doc, id).m_bEnabled) << id;
    ASSERT_TRUE(run(f.doc, id));
    EXPECT_EQ(f.doc.m_undoList.size(), 1u) << id;
    EXPECT_TRUE(f.doc.IsModified()) << id;
    ASSERT_TRUE(f.doc.OnEditUndo());
    EXPECT_EQ(Snapshot(f.doc), before) << id;
    // Undo must arrive exactly at the state marked by OnSaved, otherwise closing would ask to save
    // a document that has not changed.
    EXPECT_FALSE(f.doc.IsModified()) << id;
  }
}

TEST(UndoRedo, MergeDataStepBringsBackTheSourceAndRecalculates) {
  DocFixture f;
  ASSERT_TRUE(SetDataSourceText(f.doc, "a\r\n1\r\n2\r\n"));
  f.Put(1, PWOBJ_FIELDBOX, RECT{0, 0, 100, 100});
  const std::string before = Snapshot(f.doc);
  auto* record = new CUndoObject(CUndoObject::kDataSource);
  record->m_text = f.doc.m_dataSourcePath;
  record->m_dataSource = f.doc.m_dataSource;
  // The record holds the path and the data as they are now, so it has to be filled before the new
  // source replaces them.
  f.doc.PushUndo(record, true);
  ASSERT_TRUE(SetDataSourceText(f.doc, "x,y\r\n7,8\r\n"));
  ASSERT_NE(Snapshot(f.doc), before);
  const int requests = f.recalcRequests;
  ASSERT_TRUE(f.doc.OnEditUndo());
  // The heading row counts as well: one heading and two values make 3 rows, and the other source
  // has 2.
  EXPECT_EQ(f.doc.m_dataSource.GetRowCount(), 3);
  EXPECT_EQ(Snapshot(f.doc), before);
  // Fields show values of the source, so bringing it back has to ask for a recalculation too.
  EXPECT_GT(f.recalcRequests, requests);
  ASSERT_TRUE(f.doc.OnEditRedo());
  EXPECT_EQ(f.doc.m_dataSource.GetRowCount(), 2);
  // A cleared path clears the source.
  auto* cleared = new CUndoObject(CUndoObject::kDataSource);
  f.doc.PushUndo(cleared, true);
  ASSERT_TRUE(f.doc.OnEditUndo());
  EXPECT_EQ(f.doc.m_dataSource.GetSheetCount(), 0);
}

TEST(UndoRedo, ChangeOfAnObjectThatIsGoneChangesNothing) {
  DocFixture f;
  CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{0, 0, 100, 100});
  CPWObject* b = f.Put(1, PWOBJ_RECT, RECT{0, 0, 100, 100});
  f.Select({a, b});
  ASSERT_TRUE(run(f.doc, cmdid::kNudgeRight));
  // b leaves by other means, with its records; a's step stays and applies.
  const int32_t bId = b->GetId();
  // Takes b off the page directly, passing by DeletePageObjectById, so that the nudge record still
  // names it.
  f.doc.GetPage(1).erase(f.doc.GetPage(1).begin() + 1);
  delete b;
  // The step still succeeds for a. The copy of b finds no object with its id and must not be put
  // on the page.
  ASSERT_TRUE(f.doc.OnEditUndo());
  EXPECT_EQ(rectOf(a).left, 0);
  EXPECT_EQ(f.doc.FindObjectById(bId), nullptr);
  EXPECT_EQ(f.doc.GetPage(1).size(), 1u);
}

TEST(UndoRedo, RedoRestoresTheChangedObjectsNotTheFocusObject) {
  DocFixture f;
  CPWObject* focus = f.Put(1, PWOBJ_TEXT, RECT{0, 0, 100, 100});
  CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{0, 0, 100, 100});
  CPWObject* b = f.Put(1, PWOBJ_RECT, RECT{500, 0, 600, 100});
  // The focused text is not selected, so the nudge does not touch it. Redo has to work on the
  // objects of the record, or it would move this one.
  f.doc.SetEditingObject(focus);
  f.Select({a, b});
  ASSERT_TRUE(run(f.doc, cmdid::kNudgeRight));
  const std::string after = Snapshot(f.doc);
  ASSERT_TRUE(f.doc.OnEditUndo());
  ASSERT_TRUE(f.doc.OnEditRedo());
  EXPECT_EQ(Snapshot(f.doc), after);
  EXPECT_EQ(rectOf(focus).left, 0);
}

TEST(UndoRedo, RedoOnAnotherPageKeepsThatPagesRotation) {
  DocFixture f;
  f.doc.m_pageToRotMap[3] = 90;
  f.doc.m_currentPage = 3;
  CPWObject* o = f.doc.NewPWObject2(-1, PWOBJ_TEXT, RECT{0, 0, 100, 100}, {}, 0, -1);
  f.doc.AddPWObject(0, o, true, true, true, true);
  EXPECT_EQ(o->GetRotation(), 90);
  // Page 1 has no rotation of its own. If redo took the angle from the current page, the text on
  // page 3 would lose its 90 degrees.
  f.doc.m_currentPage = 1;
  ASSERT_TRUE(f.doc.OnEditUndo());
  ASSERT_TRUE(f.doc.OnEditRedo());
  EXPECT_EQ(f.doc.GetPage(3).back(), o);
  EXPECT_EQ(o->GetRotation(), 90);
}

TEST(Selection, DeletedFocusObjectIsClearedWithoutAWindow) {
  DocFixture f;
  CPWObject* a = f.Put(1, PWOBJ_RECT, RECT{0, 0, 100, 100});
  f.doc.SetEditingObject(a);
  ASSERT_EQ(f.doc.m_pFocusedObject, a);
  // Without a main window there is no edit box to close, but both pointers to the object must
  // still be cleared.
  f.app.context.hasMainWindow = false;
  ASSERT_TRUE(f.doc.DeletePageObjectById(1, a->GetId()));
  EXPECT_EQ(f.doc.m_pFocusedObject, nullptr);
  EXPECT_EQ(f.doc.m_pEditingObject, nullptr);
  // The harness gives this text when a document could not be written, so a different result shows
  // that the document can still be saved after the deletion.
  EXPECT_NE(Snapshot(f.doc), "<not saved>");
}

}  // namespace doc_commands_test
