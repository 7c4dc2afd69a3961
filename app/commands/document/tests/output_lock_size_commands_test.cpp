// Output, lock, size matching, scaling and table row commands.
#include "commands/command_ids.h"
#include "commands/format_commands.h"
#include "document/merge_data.h"
#include "format_test_util.h"
#include "pageobjects/pw_line_object.h"
#include "pageobjects/pw_table_cell_object.h"
#include "pageobjects/pw_table_object.h"
#include "pageobjects/pw_text_object.h"

namespace output_lock_size_commands_test {

namespace {

// Runs commands by id on a fixture document and checks whether each one is enabled, what it does
// to the objects and how many undo steps it records. A test adds objects, asks Update for the
// state of a command, calls Run and then reads the objects back. Where a command opens a dialog,
// Answer comes before Run, so that the reply is ready. After an undo the object is looked up by
// its id, so the checks read what the document now holds.
class OutputLockSizeCommands : public fmttest::FormatFixture {};

// With flag 0 a line comes back as it was drawn, so left can be greater than right and right -
// left is not always a width.
RECT RectOf(const CPWObject* o, int flag = 0) {
  RECT r{};
  o->GetRect(r, flag);
  return r;
}

// One object is locked and the other is not, so there is no common state to toggle and the command
// is disabled. Called directly, the handler settles the mix by unlocking both.
TEST_F(OutputLockSizeCommands, LockingMixedObjectsIsDisabledAndTheCommandUnlocksBoth) {
  CPWObject* a = Add(PWOBJ_RECT, {0, 0, 1000, 1000});
  CPWObject* b = Add(PWOBJ_ELLIPSE, {0, 0, 500, 500});
  b->SetLock(true);
  EXPECT_FALSE(Update(cmdid::kLock).m_bEnabled);
  // Run past its update handler.
  doccmd::GetDocCommands().Find(cmdid::kLock)->handler(doc());
  EXPECT_FALSE(a->IsLocked());
  EXPECT_FALSE(b->IsLocked());
}

// The lock has to reach the member cells as well as the table, and a single undo has to release
// them all.
TEST_F(OutputLockSizeCommands, ALockedTableLocksItsCellsAndUndoUnlocksThem) {
  auto* t = static_cast<CPWTableObject*>(Add(PWOBJ_TABLE, {0, 0, 3000, 2000}));
  t->SetRowCount(2);
  t->SetColumnCount(2);
  ASSERT_TRUE(Run(cmdid::kLock));
  EXPECT_TRUE(t->IsLocked());
  for (CPWObject* c : *t->GetMemberObjects()) EXPECT_TRUE(c->IsLocked());
  EXPECT_EQ(Update(cmdid::kLock).m_nCheck, 1);
  ASSERT_TRUE(doc().OnEditUndo());
  auto* restored = static_cast<CPWTableObject*>(doc().FindObjectById(t->GetId()));
  EXPECT_FALSE(restored->IsLocked());
  for (CPWObject* c : *restored->GetMemberObjects()) EXPECT_FALSE(c->IsLocked());
}

// The end at x 3000 stays and the other goes to 3000 + 2000 = 5000, so left remains greater than
// right and the drawing direction survives. A step is recorded although the numbers equal the old
// ones.
TEST_F(OutputLockSizeCommands, MatchingWidthOnALineKeepsTheEndWithTheSmallerX) {
  CPWObject* focus = Add(PWOBJ_RECT, {0, 0, 2000, 500});
  doc().m_pFocusedObject = focus;
  CPWObject* line = Add(PWOBJ_LINE, {5000, 100, 3000, 900});  // drawn right to left
  ASSERT_TRUE(Update(cmdid::kMatchWidth).m_bEnabled);
  ASSERT_TRUE(Run(cmdid::kMatchWidth));
  const RECT r = RectOf(line);
  EXPECT_EQ(r.right, 3000);
  EXPECT_EQ(r.left, 5000);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(r.bottom, 900);
  EXPECT_EQ(Steps(), 1u);
}

// The seal is 20 x 10 and the focus 40 x 15. The width asks for a factor of 2, the height for 1.5;
// both sides take 2, giving 40 x 20, which is higher than the focus. The top left corner stays.
TEST_F(OutputLockSizeCommands, ASealKeepsItsAspectRatioWhenMatched) {
  CPWObject* focus = Add(PWOBJ_RECT, {0, 0, 40, 15});
  doc().m_pFocusedObject = focus;
  CPWObject* seal = Add(PWOBJ_SEAL, {100, 100, 120, 110});
  ASSERT_TRUE(Run(cmdid::kMatchSize));
  const RECT r = RectOf(seal, 1);
  EXPECT_EQ(r.right - r.left, 40);
  EXPECT_EQ(r.bottom - r.top, 20);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 100);
}

// Run still succeeds here; only the step count shows that nothing was done.
TEST_F(OutputLockSizeCommands, MatchingWithoutAFocusObjectRecordsNothing) {
  Add(PWOBJ_RECT, {0, 0, 40, 15});
  Add(PWOBJ_RECT, {0, 0, 80, 15});
  ASSERT_TRUE(Run(cmdid::kMatchHeight));
  EXPECT_EQ(Steps(), 0u);
}

TEST_F(OutputLockSizeCommands, TheRowsDialogIsBoundedAtSixtyFour) {
  auto* t = static_cast<CPWTableObject*>(Add(PWOBJ_TABLE, {0, 0, 3000, 2000}));
  t->SetRowCount(64);
  t->SetColumnCount(1);
  // One value above the range and two below it: each is refused without a step, so the count stays
  // 0 after three runs.
  for (double bad : {65.0, 0.0, -3.0}) {
    Answer(CPWScriptedDialogs::Number(bad));
    ASSERT_TRUE(Run(cmdid::kTableRows));
  }
  EXPECT_EQ(Steps(), 0u);
  // The dialog starts from the current row count, which here equals the upper bound.
  EXPECT_FLOAT_EQ(dialogs.numberRequests[0].initial, 64.0f);
  EXPECT_EQ(dialogs.numberRequests[0].upper, 64);
  Answer(CPWScriptedDialogs::Number(3));
  ASSERT_TRUE(Run(cmdid::kTableRows));
  EXPECT_EQ(t->GetRowCount(), 3);
  ASSERT_TRUE(doc().OnEditUndo());
  EXPECT_EQ(static_cast<CPWTableObject*>(doc().FindObjectById(t->GetId()))->GetRowCount(), 64);
}

TEST_F(OutputLockSizeCommands, SplittingARowNeedsCellsOfOneRow) {
  auto* t = static_cast<CPWTableObject*>(Add(PWOBJ_TABLE, {0, 0, 3000, 2000}));
  t->SetRowCount(2);
  t->SetColumnCount(2);
  // These cells share column 0 but lie in two rows, so only the column split has a single target.
  t->SelectCells({t->GetCell(0, 0), t->GetCell(1, 0)});
  EXPECT_FALSE(Update(cmdid::kSplitRow).m_bEnabled);
  EXPECT_TRUE(Update(cmdid::kSplitColumn).m_bEnabled);
  t->DeselectAllCells(false);
  // Both cells lie in row 1, so the row is split once: 2 rows become 3, not 4, in one step.
  t->SelectCells({t->GetCell(1, 0), t->GetCell(1, 1)});
  ASSERT_TRUE(Run(cmdid::kSplitRow));
  EXPECT_EQ(t->GetRowCount(), 3);
  EXPECT_EQ(Steps(), 1u);
}

// The rows and columns dialogs and the splits fill the new cells from the
// current record; a hand-typed field box that the record overwrote again
// comes back with the undo of the same step.
TEST_F(OutputLockSizeCommands, NewCellsTakeTheRecordAndUndoTakesItAllBack) {
  // The box shows record 1, table row 0 record 2, row 1 record 3 and a new row 2 record 4; the
  // columns follow the fields. Cell (2, 1) is therefore the second field of record 4, "Kobe".
  ASSERT_TRUE(SetDataSourceText(doc(), "Aoki,Tokyo,AX301\nBaba,Osaka,BX402\nChiba,Nara,CX503\nDoi,Kobe,DX604\n"));
  auto text = [](CPWObject* o) { return fmttest::Utf8(static_cast<CPWTextObject*>(o)->GetFormatter().getText()); };
  struct Case {
    uint32_t command;
    int row, column;  // the cell to look at afterwards
    const char* value;
  } cases[] = {
      {cmdid::kTableColumns, 0, 2, "BX402"},  // a third column
      {cmdid::kTableRows, 2, 1, "Kobe"},   // a third row
      {cmdid::kSplitColumn, 1, 2, "CX503"},  // column 1 split: the new last column
      {cmdid::kSplitRow, 2, 0, "Doi"},    // row 1 split: the new last row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    app.context.hasMainWindow = true;
    CPWObject* box = Add(PWOBJ_FIELDBOX, {0, 3000, 2000, 3500}, false);
    auto* t = static_cast<CPWTableObject*>(Add(PWOBJ_TABLE, {0, 0, 3000, 2000}));
    t->SetRowCount(2);
    t->SetColumnCount(2);
    ApplyDataSourceRow(doc(), false);
    ASSERT_EQ(text(t->GetCell(0, 0)), "Baba");  // the box took the first record
    // A text no record contains: "Aoki" afterwards proves that the record was applied again, and
    // "typed" after the undo proves that the step also covers the box.
    static_cast<CPWTextObject*>(box)->GetFormatter().setText(u"typed");
    if (c.command == cmdid::kSplitRow || c.command == cmdid::kSplitColumn) {
      t->SelectCells({t->GetCell(1, 1)});
    } else {
      Answer(CPWScriptedDialogs::Number(3));
    }
    // The cases share one document, so steps are counted from here and not from zero.
    const size_t steps = Steps();
    ASSERT_TRUE(Run(c.command));
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(text(t->GetCell(c.row, c.column)), c.value);
    EXPECT_EQ(text(box), "Aoki");
    ASSERT_TRUE(doc().OnEditUndo());
    EXPECT_EQ(text(doc().FindObjectById(box->GetId())), "typed");
    auto* back = static_cast<CPWTableObject*>(doc().FindObjectById(t->GetId()));
    // 2 x 2 gives 4; a row or column left over would give 6.
    EXPECT_EQ(back->GetRowCount() * back->GetColumnCount(), 4);
    app.context.hasMainWindow = false;
    // The next case needs an empty page, otherwise the old box and table would still be there to
    // take records.
    for (CPWObject* o : doc().GetPage(1)) delete o;
    doc().GetPage(1).clear();
  }
}

TEST_F(OutputLockSizeCommands, OutputOnOtherPagesNeedsTwoPages) {
  CPWObject* text = Add(PWOBJ_TEXT, {0, 0, 2000, 500});
  EXPECT_FALSE(Update(cmdid::kOutputPages).m_bEnabled);
  OpenPaper({{595, 842}, {595, 842}, {595, 842}});
  ASSERT_TRUE(Update(cmdid::kOutputPages).m_bEnabled);
  CPWScriptedDialogs::Answer a;
  a.code = 2;
  a.text = u"1,3";
  Answer(a);
  ASSERT_TRUE(Run(cmdid::kOutputPages));
  // The dialog was offered the full range of the three pages, while the object stores the list
  // exactly as answered.
  EXPECT_EQ(dialogs.lastOutPages.area, icu::UnicodeString(u"1-3\n"));
  EXPECT_EQ(text->GetOutputPageType(), 2);
  EXPECT_EQ(text->GetOutputPageArea(), icu::UnicodeString(u"1,3"));
}

TEST_F(OutputLockSizeCommands, NoOutputToggleFollowsTheButton) {
  CPWObject* r = Add(PWOBJ_RECT, {0, 0, 1000, 1000});
  xtp::GetCommandStates().SetHasButton(cmdid::kNoOutput, true);
  ASSERT_TRUE(Run(cmdid::kNoOutput));
  EXPECT_FALSE(r->IsOutput());
  // The check mark is the inverse of IsOutput: checked means that the object is left out.
  EXPECT_EQ(Update(cmdid::kNoOutput).m_nCheck, 1);
  ASSERT_TRUE(Run(cmdid::kNoOutput));
  EXPECT_TRUE(r->IsOutput());
}

}  // namespace

}  // namespace output_lock_size_commands_test
