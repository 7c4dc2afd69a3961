// Text formatting commands: cells recorded through their table, enabling over
// mixed selections, writing-mode toggles and the margin dialog's units.
#include "commands/command_ids.h"
#include "commands/format_commands.h"
#include "document/pw_settings.h"
#include "format_test_util.h"
#include "pageobjects/pw_table_object.h"
#include "pageobjects/pw_text_object.h"

namespace text_format_commands_test {

namespace {

// Runs formatting commands on table cells and text boxes and checks the new value together with
// the number of undo steps. Objects are selected as they are added, so each Add also widens the
// selection that Update and Run work on. Values come from scripted answers queued before Run, and
// a refused value shows as a step count that has not moved, since Run returns true all the same.
class TextFormatCommands : public fmttest::FormatFixture {
protected:
  CPWTableObject* Table(RECT frame, int rows, int columns) {
    auto* t = static_cast<CPWTableObject*>(Add(PWOBJ_TABLE, frame));
    t->SetRowCount(rows);
    t->SetColumnCount(columns);
    return t;
  }
};

TEST_F(TextFormatCommands, TwoCellsOfOneTableGiveOneSnapshotAndUndoRestoresBoth) {
  CPWTableObject* t = Table({0, 0, 3000, 2000}, 2, 2);
  // Two diagonal cells are selected, so a format that spills along a row would show in cell (0,
  // 1), checked below.
  t->SelectCells({t->GetCell(0, 0), t->GetCell(1, 1)});
  ASSERT_TRUE(Update(cmdid::kDisplayFormat).m_bEnabled);
  Answer(CPWScriptedDialogs::Text(u"#,##0"));
  ASSERT_TRUE(Run(cmdid::kDisplayFormat));
  ASSERT_EQ(Steps(), 1u);
  // The step holds one object, the table, and not one for each cell; restoring it brings both
  // cells back.
  EXPECT_EQ(doc().m_undoList.back()->m_objects.size(), 1u);
  EXPECT_EQ(t->GetCell(0, 0)->GetDisplayFormat(), icu::UnicodeString(u"#,##0"));
  EXPECT_EQ(t->GetCell(1, 1)->GetDisplayFormat(), icu::UnicodeString(u"#,##0"));
  EXPECT_TRUE(t->GetCell(0, 1)->GetDisplayFormat().isEmpty());
  ASSERT_TRUE(doc().OnEditUndo());
  EXPECT_TRUE(t->GetCell(0, 0)->GetDisplayFormat().isEmpty());
  EXPECT_TRUE(t->GetCell(1, 1)->GetDisplayFormat().isEmpty());
}

TEST_F(TextFormatCommands, ATextBoxWithARectangleDisablesTheDisplayFormat) {
  Add(PWOBJ_TEXT, {0, 0, 2000, 500});
  EXPECT_TRUE(Update(cmdid::kDisplayFormat).m_bEnabled);
  Add(PWOBJ_RECT, {0, 600, 2000, 1000});
  // One object that cannot take the format is enough to turn the command off for the whole
  // selection.
  EXPECT_FALSE(Update(cmdid::kDisplayFormat).m_bEnabled);
  EXPECT_FALSE(Update(cmdid::kSideMargins).m_bEnabled);
}

TEST_F(TextFormatCommands, VerticalWritingKeepsTheReversedBit) {
  auto* t = static_cast<CPWTextObject*>(Add(PWOBJ_TEXT, {0, 0, 2000, 500}));
  t->SetReversalText(true);
  ASSERT_EQ(t->GetFormatter().getWritingMode(), QXCommonNS::QXWritingMode(5));  // rl-bt
  xtp::GetCommandStates().SetHasButton(cmdid::kVerticalText, true);
  ASSERT_TRUE(Run(cmdid::kVerticalText));
  // The toggle adds 2 to the mode, 5 to 7, and the second run takes it off again, so what
  // SetReversalText set is kept throughout.
  EXPECT_EQ(t->GetFormatter().getWritingMode(), QXCommonNS::QXWritingMode(7));  // bt-lr
  EXPECT_EQ(Update(cmdid::kVerticalText).m_nCheck, 1);
  ASSERT_TRUE(Run(cmdid::kVerticalText));
  EXPECT_EQ(t->GetFormatter().getWritingMode(), QXCommonNS::QXWritingMode(5));
  EXPECT_EQ(Steps(), 2u);
}

TEST_F(TextFormatCommands, TenMillimetresShowInInchesWithTheSpinLimitOfHundredMillimetres) {
  app.settings->m_unitType = 1;
  auto* t = static_cast<CPWTextObject*>(Add(PWOBJ_TEXT, {0, 0, 2000, 500}));
  t->SetHorizontalMargin(QXCommonNS::QXValue(10.0, QXCommonNS::QXUnitMm));
  // 100 mm are 3.937 inches, rounded to 394 hundredths. 3.95 is 395 hundredths, one too many, so
  // the margin stays and no step is recorded.
  Answer(CPWScriptedDialogs::Number(3.95));  // beyond 394 hundredths
  ASSERT_TRUE(Run(cmdid::kSideMargins));
  ASSERT_EQ(dialogs.numberRequests.size(), 1u);
  // 10 mm are 0.3937 inches, shown as 0.39 with two decimals.
  EXPECT_FLOAT_EQ(dialogs.numberRequests[0].initial, 0.39f);
  EXPECT_EQ(dialogs.numberRequests[0].upper, 394);
  EXPECT_EQ(dialogs.numberRequests[0].decimals, 2);
  EXPECT_EQ(Steps(), 0u);
  Answer(CPWScriptedDialogs::Number(0.5));
  ASSERT_TRUE(Run(cmdid::kSideMargins));
  EXPECT_NEAR(t->GetHorizontalMargin().getRealValue(QXCommonNS::QXUnitIn), 0.5, 1e-9);
  // Millimetres: one decimal up to 1000 tenths.
  app.settings->m_unitType = 0;
  // Cleared so that index 0 below is the request of the next command.
  dialogs.numberRequests.clear();
  // No answer is queued for this run; only the limits the dialog was asked with matter.
  ASSERT_TRUE(Run(cmdid::kTopBottomMargins));
  EXPECT_EQ(dialogs.numberRequests[0].upper, 1000);
  EXPECT_EQ(dialogs.numberRequests[0].decimals, 1);
}

TEST_F(TextFormatCommands, GridCountsAreBoundedAtOneAndHundred) {
  auto* t = static_cast<CPWTextObject*>(Add(PWOBJ_TEXT, {0, 0, 2000, 500}));
  // 0 and 101 lie just outside the allowed 1 to 100, one at each end.
  for (double bad : {0.0, 101.0}) {
    Answer(CPWScriptedDialogs::Number(bad));
    ASSERT_TRUE(Run(cmdid::kColumnGrid));
  }
  EXPECT_EQ(Steps(), 0u);
  Answer(CPWScriptedDialogs::Number(12));
  ASSERT_TRUE(Run(cmdid::kColumnGrid));
  EXPECT_EQ(t->GetHorizontalPitch(), 12);
  EXPECT_EQ(Steps(), 1u);
}

}  // namespace

}  // namespace text_format_commands_test
