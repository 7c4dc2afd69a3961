// Merge data commands: enabling by field objects and locks, merge order by
// number, loading that fails, the settings step and the all-pages switch.
#include <fstream>

#include "commands/command_ids.h"
#include "commands/format_commands.h"
#include "document/merge_data.h"
#include "format_test_util.h"

namespace merge_data_commands_test {

namespace {

class MergeDataCommands : public fmttest::FormatFixture {
protected:
  // The merge hooks are shared by all tests in the process, so they go back to their defaults here
  // before the base fixture is taken down.
  void TearDown() override {
    SetMergeHooks(CPWMergeHooks());
    FormatFixture::TearDown();
  }
};

TEST_F(MergeDataCommands, LoadingNeedsAFieldObjectAndNoLockedOne) {
  Add(PWOBJ_TEXT, {0, 0, 1000, 500});
  EXPECT_FALSE(Update(cmdid::kLoadMergeData).m_bEnabled);
  CPWObject* box = Add(PWOBJ_FIELDBOX, {0, 600, 1000, 1000}, false);
  EXPECT_TRUE(Update(cmdid::kLoadMergeData).m_bEnabled);
  // Without data the other data commands stay disabled.
  EXPECT_FALSE(Update(cmdid::kClearMergeData).m_bEnabled);
  // One locked field object is enough to disable all four commands, although the text object
  // beside it is not locked.
  box->SetLock(true);
  for (uint32_t id : {cmdid::kLoadMergeData, cmdid::kMergeOrderByNumber, cmdid::kRepeatOnOutput, cmdid::kMergeDataSettings}) EXPECT_FALSE(Update(id).m_bEnabled) << id;
}

TEST_F(MergeDataCommands, MergeOrderThreeGivenToTheFifthOfSixRenumbersInOneStep) {
  std::vector<CPWObject*> boxes;
  for (int i = 1; i <= 6; ++i) {
    boxes.push_back(Add(PWOBJ_FIELDBOX, {0, i * 600, 1000, i * 600 + 500}, false));
    ASSERT_EQ(boxes.back()->GetSequenceNumber(), i);
  }
  // Only the fifth box is selected, so it is the one that receives the number.
  boxes[4]->SetSelectedFlag(true);
  ASSERT_TRUE(Update(cmdid::kMergeOrderByNumber).m_bEnabled);
  // 7 is above the upper limit of 6, the number of boxes. The command still counts as run, but it
  // changes nothing and leaves no undo step.
  CPWScriptedDialogs::Answer tooMany = CPWScriptedDialogs::Number(7);
  Answer(tooMany);
  ASSERT_TRUE(Run(cmdid::kMergeOrderByNumber));
  EXPECT_EQ(dialogs.numberRequests.back().upper, 6);
  EXPECT_EQ(Steps(), 0u);
  Answer(CPWScriptedDialogs::Number(3));
  ASSERT_TRUE(Run(cmdid::kMergeOrderByNumber));
  // The fifth box takes 3, the boxes that had 3 and 4 move up to 4 and 5, and 1, 2 and 6 stay.
  const std::vector<int32_t> expected{1, 2, 4, 5, 3, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(boxes[i]->GetSequenceNumber(), expected[i]) << i;
  ASSERT_EQ(Steps(), 1u);
  ASSERT_TRUE(doc().OnEditUndo());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(doc().FindObjectById(boxes[i]->GetId())->GetSequenceNumber(), i + 1) << i;
}

TEST_F(MergeDataCommands, AFailedLoadKeepsTheUndoListAndShowsTheOpenError) {
  Add(PWOBJ_FIELDBOX, {0, 0, 1000, 500});
  const std::string good = dir.file("data.csv");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // command reads it.
  std::ofstream(good) << "a,b\nc,d\n";
  Answer(CPWScriptedDialogs::Text(icu::UnicodeString::fromUTF8(good)));
  ASSERT_TRUE(Run(cmdid::kLoadMergeData));
  ASSERT_EQ(Steps(), 1u);
  // Kept to show that the failed load below leaves the source as it was, along with its path.
  const int32_t sheets = doc().m_dataSource.GetSheetCount();
  Answer(CPWScriptedDialogs::Text(icu::UnicodeString::fromUTF8(dir.file("missing.csv"))));
  // The command is handled even though the file is missing: the user gets message 21901, and the
  // one step of the good load remains.
  ASSERT_TRUE(Run(cmdid::kLoadMergeData));
  EXPECT_EQ(Steps(), 1u);
  EXPECT_EQ(dialogs.messages, (std::vector<uint32_t>{21901}));
  EXPECT_EQ(doc().m_dataSourcePath, icu::UnicodeString::fromUTF8(good));
  EXPECT_EQ(doc().m_dataSource.GetSheetCount(), sheets);
  // The data file's path is the next dialog's folder.
  EXPECT_EQ(dialogs.lastOpenFolder, icu::UnicodeString::fromUTF8(good));
  // Clearing is one step that undo takes back.
  ASSERT_TRUE(Run(cmdid::kClearMergeData));
  EXPECT_TRUE(doc().m_dataSourcePath.isEmpty());
  ASSERT_TRUE(doc().OnEditUndo());
  EXPECT_EQ(doc().m_dataSourcePath, icu::UnicodeString::fromUTF8(good));
}

TEST_F(MergeDataCommands, TheSettingsViewerLeavesOneStepAndAllPagesHasNone) {
  Add(PWOBJ_FIELDBOX, {0, 0, 1000, 500});
  // Set directly rather than by a command, this adds no undo step, so the single step counted next
  // comes from the settings command.
  ASSERT_TRUE(SetDataSourceText(doc(), "x,y\n"));
  ASSERT_TRUE(Run(cmdid::kMergeDataSettings));
  EXPECT_EQ(Steps(), 1u);
  // The switch changes the document's flag without an undo step, so the count stays at 1.
  ASSERT_TRUE(Run(cmdid::kMergeAllPages));
  EXPECT_TRUE(doc().m_bAllPagesRepeat);
  EXPECT_EQ(Update(cmdid::kMergeAllPages).m_nCheck, 1);
  EXPECT_EQ(Steps(), 1u);
}

TEST_F(MergeDataCommands, RepeatOnOutputTogglesFieldObjects) {
  CPWObject* box = Add(PWOBJ_FIELDBOX, {0, 0, 1000, 500});
  // Read first so that the test holds whichever way a new box starts.
  const bool before = box->IsRepeatData();
  xtp::GetCommandStates().SetHasButton(cmdid::kRepeatOnOutput, true);
  ASSERT_TRUE(Run(cmdid::kRepeatOnOutput));
  EXPECT_NE(box->IsRepeatData(), before);
  ASSERT_TRUE(doc().OnEditUndo());
  EXPECT_EQ(doc().FindObjectById(box->GetId())->IsRepeatData(), before);
}

}  // namespace

}  // namespace merge_data_commands_test
