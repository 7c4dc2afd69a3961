// Line, fill, arrow and selection property commands: enabling, check marks,
// the one undo step and what the dialogs are offered.
#include "commands/command_ids.h"
#include "commands/format_commands.h"
#include "format_test_util.h"
#include "pageobjects/pw_check_object.h"
#include "pageobjects/pw_line_object.h"
#include "pageobjects/pw_polyline_object.h"

namespace property_commands_test {

namespace {

using fmttest::FormatFixture;


// Checks the property commands from both sides: Update gives the enabled state and check mark of a
// menu item, Run carries the command out. Objects come from Add selected unless its last argument
// is false, so the tests shape the selection by clearing flags. After a run they compare the
// objects' properties, the requests the scripted dialogs recorded and the count of undo steps. Run
// being true does not mean that anything changed, so the step count is what tells an edit from a
// refusal.
class PropertyCommands : public FormatFixture {};

TEST_F(PropertyCommands, FillColourWithNothingSelectedIsEnabledAndDoesNothing) {
  EXPECT_TRUE(Update(cmdid::kFillColor).m_bEnabled);
  EXPECT_TRUE(Run(cmdid::kFillColor));
  // An enabled command with an empty selection must end before it opens a dialog.
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_EQ(Steps(), 0u);
}

TEST_F(PropertyCommands, NoColourGivesMinusOneAndUndoBringsTheFillBack) {
  CPWObject* a = Add(PWOBJ_RECT, {0, 0, 1000, 1000});
  CPWObject* b = Add(PWOBJ_ELLIPSE, {0, 0, 500, 500});
  CPWObject* line = Add(PWOBJ_LINE, {0, 0, 500, 0});
  a->SetFillColor(0x112233);
  b->SetFillColor(0x445566);
  // Lines have no fill: the command is disabled with one selected.
  EXPECT_FALSE(Update(cmdid::kFillColor).m_bEnabled);
  // With the line out of the selection, only the two objects that have a fill remain.
  line->SetSelectedFlag(false);
  CPWScriptedDialogs::Answer none = CPWScriptedDialogs::Number(-1);
  Answer(none);
  ASSERT_TRUE(Run(cmdid::kFillColor));
  ASSERT_EQ(dialogs.numberRequests.size(), 1u);
  // The last selected supporting object gives the value shown.
  EXPECT_EQ(dialogs.numberRequests[0].initial, static_cast<float>(0x445566));
  EXPECT_EQ(a->GetFillColor(), -1);
  EXPECT_EQ(b->GetFillColor(), -1);
  // Two objects change in one step, yet undo must return a different colour to each, so the step
  // has to keep the old state per object.
  EXPECT_EQ(Steps(), 1u);
  ASSERT_TRUE(doc().OnEditUndo());
  EXPECT_EQ(a->GetFillColor(), 0x112233);
  EXPECT_EQ(b->GetFillColor(), 0x445566);
}

TEST_F(PropertyCommands, ALockedLineDisablesTheWidthItems) {
  Add(PWOBJ_RECT, {0, 0, 1000, 1000})->SetLineWidth(2);
  CPWObject* line = Add(PWOBJ_LINE, {0, 0, 500, 0});
  line->SetLineWidth(2);
  line->SetLock(true);
  // One locked object in the selection is enough to disable the whole range. The check marks go
  // too, although both objects have width 2.
  for (uint32_t id = cmdid::kLineWidthFirst; id <= cmdid::kLineWidthLast; ++id) {
    CCmdUI ui = Update(id);
    EXPECT_FALSE(ui.m_bEnabled) << id;
    EXPECT_EQ(ui.m_nCheck, 0) << id;
  }
  line->SetLock(false);
  // Once unlocked, both objects agree on width 2, and the item at offset 2 carries the mark.
  EXPECT_EQ(Update(cmdid::kLineWidthFirst + 2).m_nCheck, 1);
  EXPECT_EQ(Update(cmdid::kLineWidthFirst + 1).m_nCheck, 0);
}

TEST_F(PropertyCommands, ArrowItemsOnARectangleRecordAStepAndChangeNothing) {
  CPWObject* r = Add(PWOBJ_RECT, {0, 0, 1000, 1000});
  auto* line = static_cast<CPWLineObject*>(Add(PWOBJ_LINE, {0, 0, 500, 0}));
  line->SetSelectedFlag(false);
  EXPECT_TRUE(Update(cmdid::kArrowDirectionFirst + 1).m_bEnabled);
  ASSERT_TRUE(Run(cmdid::kArrowDirectionFirst + 1));
  EXPECT_EQ(Steps(), 1u);
  // The step holds the rectangle alone, since the line was deselected, and is recorded even though
  // a rectangle has no arrow to change.
  EXPECT_EQ(doc().m_undoList.back()->m_objects.size(), 1u);
  EXPECT_EQ(r->GetLineWidth(), 1);
  line->SetSelectedFlag(true);
  r->SetSelectedFlag(false);
  ASSERT_TRUE(Run(cmdid::kArrowDirectionLast));
  EXPECT_EQ(line->GetArrowDir(), 3);
  // The offset from the first item is the arrow type itself: offset 4 at the start gives type 4,
  // offset 7 at the end gives type 7.
  ASSERT_TRUE(Run(cmdid::kStartArrowFirst + 4));
  ASSERT_TRUE(Run(cmdid::kEndArrowFirst + 7));
  EXPECT_EQ(line->GetStartArrowType(), 4);
  EXPECT_EQ(line->GetEndArrowType(), 7);
  EXPECT_EQ(Update(cmdid::kStartArrowFirst + 4).m_nCheck, 1);
  EXPECT_EQ(Update(cmdid::kEndArrowFirst + 7).m_nCheck, 1);
  EXPECT_EQ(Update(cmdid::kEndArrowFirst).m_nCheck, 0);
}

TEST_F(PropertyCommands, AToggleWithoutAButtonDoesNothing) {
  auto* poly = static_cast<CPWCurveObject*>(Add(PWOBJ_POLYLINE, {0, 0, 1000, 1000}));
  ASSERT_TRUE(Update(cmdid::kCloseArea).m_bEnabled);
  ASSERT_TRUE(Run(cmdid::kCloseArea));
  // The command is enabled and Run is true, but with no button there is no old state to flip.
  EXPECT_EQ(poly->GetClosed(), 0);
  EXPECT_EQ(Steps(), 0u);
  // With a button the old state is the check the update just gave it.
  xtp::GetCommandStates().SetHasButton(cmdid::kCloseArea, true);
  ASSERT_TRUE(Run(cmdid::kCloseArea));
  EXPECT_EQ(poly->GetClosed(), 1);
  EXPECT_EQ(Update(cmdid::kCloseArea).m_nCheck, 1);
  ASSERT_TRUE(Run(cmdid::kCloseArea));
  EXPECT_EQ(poly->GetClosed(), 0);
  // Three runs leave two steps: closing and opening again count, the run without a button does
  // not.
  EXPECT_EQ(Steps(), 2u);
}

TEST_F(PropertyCommands, OpacityOutsideTheBoundsIsRefused) {
  CPWObject* r = Add(PWOBJ_RECT, {0, 0, 1000, 1000});
  r->SetFillTransparency(30);
  // One value above the range, one below it, and 50.5, which lies inside but is not a whole
  // number.
  for (double bad : {101.0, -1.0, 50.5}) {
    Answer(CPWScriptedDialogs::Number(bad));
    ASSERT_TRUE(Run(cmdid::kFillOpacity));
  }
  EXPECT_EQ(r->GetFillTransparency(), 30);
  EXPECT_EQ(Steps(), 0u);
  // The upper bound itself is accepted. The answer is stored unchanged as the transparency, 100 as
  // 100, with no inversion.
  Answer(CPWScriptedDialogs::Number(100));
  ASSERT_TRUE(Run(cmdid::kFillOpacity));
  EXPECT_EQ(r->GetFillTransparency(), 100);
  EXPECT_EQ(dialogs.numberRequests.back().upper, 100);
}

TEST_F(PropertyCommands, CheckMarkKindsFollowTheLastAndChangeInOneStep) {
  auto* a = static_cast<CPWCheckObject*>(Add(PWOBJ_CHECK, {0, 0, 300, 300}));
  auto* b = static_cast<CPWCheckObject*>(Add(PWOBJ_CHECK, {400, 0, 700, 300}));
  a->SetCheckMarkType(0);
  b->SetCheckMarkType(2);
  EXPECT_TRUE(Update(cmdid::kCheckMarkTypeFirst + 2).m_bEnabled);
  // The two objects differ, 0 and 2, and the mark follows the one added last.
  EXPECT_EQ(Update(cmdid::kCheckMarkTypeFirst + 2).m_nCheck, 1);
  EXPECT_EQ(Update(cmdid::kCheckMarkTypeFirst).m_nCheck, 0);
  // Kind 1 differs from both old kinds, so each object has to change for the checks below to hold.
  ASSERT_TRUE(Run(cmdid::kCheckMarkTypeFirst + 1));
  EXPECT_EQ(a->GetCheckMarkType(), 1);
  EXPECT_EQ(b->GetCheckMarkType(), 1);
  EXPECT_EQ(Steps(), 1u);
}

TEST_F(PropertyCommands, CustomWidthInMillimetresOffersOneDecimal) {
  CPWObject* r = Add(PWOBJ_RECT, {0, 0, 1000, 1000});
  r->SetCustomLineWidth(CUXValue(1.0f, QXCommonNS::QXUnitPt));
  ASSERT_TRUE(Run(cmdid::kLineWidthUnitMm));
  EXPECT_EQ(doc().m_lineWidthUnit, 7);
  // 3.6 mm is about 10.2 pt, while 10 pt is about 3.53 mm, so this answer must be refused.
  Answer(CPWScriptedDialogs::Number(3.6));  // beyond 10 pt
  ASSERT_TRUE(Run(cmdid::kCustomLineWidth));
  ASSERT_EQ(dialogs.numberRequests.size(), 1u);
  const CPWNumberRequest& q = dialogs.numberRequests[0];
  // 1 pt is about 0.353 mm, offered as 0.4 with one decimal.
  EXPECT_FLOAT_EQ(q.initial, 0.4f);
  EXPECT_EQ(q.lower, 0);
  // The bound counts tenths, unlike the initial value: 35 means 3.5 mm, which is why 3.6 fails.
  EXPECT_EQ(q.upper, 35);
  // Neither the change of unit nor the refused width records a step.
  EXPECT_EQ(Steps(), 0u);
  Answer(CPWScriptedDialogs::Number(0.5));
  ASSERT_TRUE(Run(cmdid::kCustomLineWidth));
  EXPECT_NEAR(r->GetCustomLineWidth().GetValue().getRealValue(QXCommonNS::QXUnitMm), 0.5, 1e-6);
  EXPECT_EQ(Steps(), 1u);
}

TEST_F(PropertyCommands, UnlockAllIsOneStepThatUndoLocksAgain) {
  // Added unselected, as is the second object: unlocking must not depend on the selection.
  CPWObject* a = Add(PWOBJ_RECT, {0, 0, 1000, 1000}, false);
  EXPECT_FALSE(Update(cmdid::kUnlockAll).m_bEnabled);
  a->SetLock(true);
  doc().AddPage();
  // Makes the second page current before the next object is added, so the locked objects lie on
  // different pages.
  doc().m_currentPage = 2;
  CPWObject* b = Add(PWOBJ_ELLIPSE, {0, 0, 500, 500}, false);
  b->SetLock(true);
  ASSERT_TRUE(Run(cmdid::kUnlockAll));
  EXPECT_FALSE(a->IsLocked());
  EXPECT_FALSE(b->IsLocked());
  // One step covers both pages, so the single undo below locks both objects again.
  EXPECT_EQ(Steps(), 1u);
  ASSERT_TRUE(doc().OnEditUndo());
  EXPECT_TRUE(a->IsLocked());
  EXPECT_TRUE(b->IsLocked());
}

}  // namespace

}  // namespace property_commands_test
