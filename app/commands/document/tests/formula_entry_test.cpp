// The formula dialog's rules without its window: the selection and the
// object reference mode, verifying, storing as one undo step, giving the
// selection back; the function list's help and insertions; the merge order
// by clicks and the viewer showing the cells that fed the selected fields.
#include <memory>

#include "commands/command_ids.h"
#include "commands/data_view_link.h"
#include "commands/formula_entry.h"
#include "document/merge_data.h"
#include "format_test_util.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_table_object.h"
#include "pageobjects/pw_text_object.h"
#include "foundation/resource_strings.h"
#include "shell/formula_document.h"
#include "uicommon/qxm_resource.h"

namespace formula_entry_test {

namespace {

// Turns the text into UTF-8 so that it can be compared with narrow literals and is readable in
// failure messages.
std::string FormulaU8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Adds to the base fixture a formula document and an entry whose callbacks record instead of
// acting: messages are collected as text, and recalculation requests are counted but not carried
// out.
class FormulaEntry : public fmttest::FormatFixture {
protected:
  // The base SetUp goes first, so that the formula document is built on a document that already
  // has its paper open.
  void SetUp() override {
    FormatFixture::SetUp();
    // The function table's texts come from the program's, as at start.
    previousStrings = QXMFCCommon::qxm_SetResourceModule(&strings);
    formulas = std::make_unique<CPWFormulaDocument>(doc());
    entry.showMessage = [this](const icu::UnicodeString& t) { messages.push_back(FormulaU8(t)); };
    entry.postRecalculate = [this](CPenwickDoc&) { ++recalcRequests; };
  }
  void TearDown() override {
    // The module set in SetUp points to the strings member, so the previous one must be back
    // before the fixture is destroyed.
    QXMFCCommon::qxm_SetResourceModule(previousStrings);
    FormatFixture::TearDown();
  }
  CPWTextObject* Text(RECT frame, bool selected = true) {
    return dynamic_cast<CPWTextObject*>(Add(PWOBJ_TEXT, frame, selected));
  }
  const QXMFCCommon::ResourceFunctions strings{FormpenHasString, FormpenLoadString};
  const QXMFCCommon::ResourceModule* previousStrings = nullptr;
  // Declared before entry and so destroyed after it; entry is given this raw pointer in SetUp.
  std::unique_ptr<CPWFormulaDocument> formulas;
  CPWFormulaEntry entry;
  std::vector<std::string> messages;
  int recalcRequests = 0;
};

// Three text objects are selected and one rectangle is not. The formula must reach all three, and
// a single undo must take it away from all of them.
TEST_F(FormulaEntry, OkStoresTheFormulaInEverySelectedTextObjectAsOneStep) {
  auto* field = dynamic_cast<CPWTextObject*>(Add(PWOBJ_FIELDBOX, {0, 0, 900, 300}));
  CPWTextObject* first = Text({0, 400, 900, 700});
  CPWTextObject* second = Text({0, 800, 900, 1100});
  Add(PWOBJ_RECT, {0, 1200, 900, 1500}, false);
  // The starting values are the opposite of what SetUp is expected to set, so both the change and
  // the later restoring show up.
  doc().m_insertMode = 0;
  doc().m_showObjectNames = false;
  doc().m_showSequenceNumbers = true;

  entry.SetUp(doc(), formulas.get());
  EXPECT_EQ(doc().m_insertMode, 36);
  EXPECT_TRUE(doc().m_showObjectNames);
  EXPECT_FALSE(doc().m_showSequenceNumbers);
  EXPECT_FALSE(first->IsSelected() || field->IsSelected());
  // The first text box is the target, though the field box comes first.
  EXPECT_EQ(entry.GetTarget(), first);
  EXPECT_EQ(FormulaU8(entry.CaptionSuffix()), "(" + FormulaU8(first->GetDefaultName()) + ")");
  EXPECT_TRUE(entry.BeginShow().isEmpty());

  ASSERT_TRUE(entry.OnOK(u"=1+2"));
  ASSERT_EQ(Steps(), 1u);
  // The step holds the field box and the two text boxes; the unselected rectangle is left out.
  EXPECT_EQ(doc().m_undoList.back()->m_objects.size(), 3u);
  for (CPWTextObject* t : {field, first, second}) EXPECT_EQ(FormulaU8(t->GetFormula()), "=1+2");
  // One request for each object written.
  EXPECT_EQ(recalcRequests, 3);
  EXPECT_TRUE(doc().IsModified());
  // Selection, mode and display flags as they were.
  EXPECT_TRUE(field->IsSelected() && first->IsSelected() && second->IsSelected());
  EXPECT_EQ(doc().m_insertMode, 0);
  EXPECT_FALSE(doc().m_showObjectNames);
  EXPECT_TRUE(doc().m_showSequenceNumbers);
  EXPECT_FALSE(entry.InUse());

  ASSERT_TRUE(doc().OnEditUndo());
  for (CPWObject* o : doc().GetPage(1))
    if (auto* t = dynamic_cast<CPWTextObject*>(o)) { EXPECT_TRUE(t->GetFormula().isEmpty()); }
}

// With no text to write the formula of, the caption shows no empty brackets.
TEST_F(FormulaEntry, WithoutATargetTheCaptionHasNoBrackets) {
  // The rectangle is selected but has no formula, so there is a selection and still no target.
  Add(PWOBJ_RECT, {0, 0, 900, 300});
  entry.SetUp(doc(), formulas.get());
  EXPECT_EQ(entry.GetTarget(), nullptr);
  EXPECT_TRUE(entry.CaptionSuffix().isEmpty()) << FormulaU8(entry.CaptionSuffix());
  entry.Finish(false);
}

// Separates two kinds of error. A formula that can't be parsed is refused with a message, while
// one that parses but fails when calculated is accepted and shows an error result.
TEST_F(FormulaEntry, VerifyingKeepsSyntaxErrorsOutAndStoresExecutionErrors) {
  CPWTextObject* target = Text({0, 0, 900, 300});
  target->SetFormula(u"=2*3");
  entry.SetUp(doc(), formulas.get());
  // BeginShow hands back the target's stored formula and also calculates it, so the result 6 is
  // there before any call to Verify.
  EXPECT_EQ(FormulaU8(entry.BeginShow()), "=2*3");
  EXPECT_EQ(FormulaU8(entry.GetResultText()), "6");

  // The refused formulas have a null result because none is compared for them. An empty formula
  // may be stored and gives an empty result, and 1.50*2 shows as 3, without trailing zeros.
  const struct {
    const char16_t* formula;
    bool storable;
    const char* result;
  } cases[] = {
      {u"=1/0", true, "#ERROR!"},
      {u"=1.50*2", true, "3"},
      {u"", true, ""},
      {u"=1+", false, nullptr},
      {u"=SUM(1,", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FormulaU8(c.formula));
    // Clearing here lets the count of one below belong to this case alone.
    messages.clear();
    EXPECT_EQ(entry.Verify(c.formula), c.storable);
    EXPECT_EQ(entry.VerificationFailed(), !c.storable);
    if (c.storable) {
      EXPECT_EQ(FormulaU8(entry.GetResultText()), c.result);
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      // With position 0, rfind tests for a prefix; the rest of the message is left open.
      EXPECT_EQ(messages[0].rfind("構文解析エラー", 0), 0u) << messages[0];
    }
  }
  // OK with a syntax error keeps the use open and stores nothing.
  EXPECT_FALSE(entry.OnOK(u"=1+"));
  EXPECT_TRUE(entry.InUse());
  EXPECT_EQ(Steps(), 0u);
  // No new SetUp is needed: the use left open by the refused formula goes on and accepts the next
  // one.
  ASSERT_TRUE(entry.OnOK(u"=1/0"));
  EXPECT_EQ(FormulaU8(target->GetFormula()), "=1/0");
}

// Verifying a different formula first shows that Verify works on the entered text and leaves the
// target alone; after Finish(false) the target still has =5 and there is no undo step.
TEST_F(FormulaEntry, CancelStoresNothingAndGivesTheSelectionBack) {
  CPWTextObject* target = Text({0, 0, 900, 300});
  target->SetFormula(u"=5");
  app.context.hasMainWindow = true;
  // Here the two display flags already have the values that SetUp sets, the reverse of the OK
  // test. Restoring by flipping them, instead of from saved values, would fail here.
  doc().m_insertMode = 2;
  doc().m_showObjectNames = true;
  doc().m_showSequenceNumbers = false;
  entry.SetUp(doc(), formulas.get());
  entry.BeginShow();
  entry.Verify(u"=7");
  entry.Finish(false);
  EXPECT_EQ(FormulaU8(target->GetFormula()), "=5");
  EXPECT_EQ(Steps(), 0u);
  EXPECT_TRUE(target->IsSelected());
  EXPECT_EQ(doc().m_pEditingObject, target);
  EXPECT_EQ(doc().m_insertMode, 2);
  EXPECT_TRUE(doc().m_showObjectNames);
  EXPECT_FALSE(doc().m_showSequenceNumbers);
}

TEST_F(FormulaEntry, ACellTargetNamesItsTableAndTheTableIsStoredOnce) {
  auto* table = static_cast<CPWTableObject*>(Add(PWOBJ_TABLE, {0, 0, 3000, 2000}));
  table->SetRowCount(2);
  table->SetColumnCount(2);
  // Selects the right-hand column, cells (0, 1) and (1, 1). The first of them becomes the target.
  table->SelectCells({table->GetCell(0, 1), table->GetCell(1, 1)});
  entry.SetUp(doc(), formulas.get());
  EXPECT_EQ(entry.GetTarget(), table->GetCell(0, 1));
  EXPECT_EQ(entry.GetTargetTable(), table);
  // Column index 1 is written as b and row index 0 as 1, so cell (0, 1) reads ".b1" after the
  // table's name.
  EXPECT_EQ(FormulaU8(CPWFormulaEntry::GetReferenceText(table, table->GetCell(0, 1))),
            FormulaU8(table->GetDefaultName()) + ".b1");
  EXPECT_EQ(FormulaU8(entry.CaptionSuffix()), "(" + FormulaU8(table->GetDefaultName()) + ".b1)");
  ASSERT_TRUE(entry.OnOK(u"=10"));
  ASSERT_EQ(Steps(), 1u);
  // Two cells are written but both belong to the same table, so the step holds the table once and
  // not an object per cell.
  EXPECT_EQ(doc().m_undoList.back()->m_objects.size(), 1u);
  EXPECT_EQ(FormulaU8(table->GetCell(0, 1)->GetFormula()), "=10");
  EXPECT_EQ(FormulaU8(table->GetCell(1, 1)->GetFormula()), "=10");
  EXPECT_TRUE(table->GetCell(0, 0)->GetFormula().isEmpty());
  // The cells are selected again.
  std::vector<CPWObject*> cells;
  table->GetSelectedCells(&cells);
  EXPECT_EQ(cells.size(), 2u);
}

TEST_F(FormulaEntry, FunctionListHelpAndInsertions) {
  const auto names = CPWFormulaEntry::FunctionNames();
  // The rows include group headings as well as functions: row 0 is a heading, for which
  // IsFunctionRow is false and the description is empty.
  ASSERT_EQ(names.size(), 48u);
  EXPECT_EQ(FormulaU8(names[0]), "- 平均/合計関数 -");
  EXPECT_EQ(FormulaU8(names[1]), "AVG");
  EXPECT_FALSE(CPWFormulaEntry::IsFunctionRow(0));
  EXPECT_TRUE(CPWFormulaEntry::FunctionDescription(0).isEmpty());
  EXPECT_EQ(FormulaU8(CPWFormulaEntry::FunctionDescription(1)),
            "【書式】\n AVG(数値1, 数値2,...)\n【引数】\n 数値1, 数値2...(複数指定可)\n【戻り値】\n 平均値\n"
            "【説明】\n 指定された引数の平均値を返します。");
  // The rows are looked up by name, so the checks below don't depend on where these functions
  // stand in the list.
  int today = -1, sum = -1, weekday = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == u"TODAY") today = static_cast<int>(i);
    if (names[i] == u"SUM") sum = static_cast<int>(i);
    if (names[i] == u"WEEKDAY") weekday = static_cast<int>(i);
  }
  int32_t start = 0, length = 0;
  // Start and length mark the part of the inserted text between the brackets. In "TODAY( )" the
  // bracket is at index 5, so the single space is at 6 with length 1.
  EXPECT_EQ(FormulaU8(CPWFormulaEntry::FunctionInsertion(today, start, length)), "TODAY( )");
  EXPECT_EQ(start, 6);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(FormulaU8(CPWFormulaEntry::FunctionInsertion(sum, start, length)), "SUM(数値1, 数値2,...)");
  EXPECT_EQ(start, 4);
  // The length is counted in UTF-16 units, as ICU does, and not in the UTF-8 bytes of the string
  // compared above.
  EXPECT_EQ(length, icu::UnicodeString(u"数値1, 数値2,...").length());
  EXPECT_NE(FormulaU8(CPWFormulaEntry::FunctionDescription(weekday)).find("3のとき 0 (月曜) ～ 6 (日曜) の範囲の整数\n\n種類を省略"),
            std::string::npos);
  // Every function row has all four help texts.
  for (size_t i = 0; i < names.size(); ++i)
    if (CPWFormulaEntry::IsFunctionRow(static_cast<int32_t>(i))) {
      // A heading followed by a line with nothing but a space would mean that the function's
      // description text came back empty.
      EXPECT_EQ(FormulaU8(CPWFormulaEntry::FunctionDescription(static_cast<int32_t>(i))).find("【説明】\n \n"),
                std::string::npos)
          << FormulaU8(names[i]);
    }
  EXPECT_EQ(FormulaU8(CPWFormulaEntry::OperatorText(9)), "\"");
  EXPECT_EQ(FormulaU8(CPWFormulaEntry::OperatorText(10)), "&");
  EXPECT_TRUE(CPWFormulaEntry::OperatorText(14).isEmpty());
}

// A viewer with two pages that records the cells it is asked to show, in the order of the calls,
// and ignores the other requests.
struct ShownCells : CPWDataSourceViewer {
  std::vector<std::vector<int32_t>> shown;
  int32_t GetPageCount() const override { return 2; }
  void SetDataSource(CPWDataSource* s, bool) override { source = s; }
  const CPWDataSource* GetDataSource() const override { return source; }
  const CPWDataSource* source = nullptr;
  bool HasPage(int32_t i) const override { return i < 2; }
  void ActivatePageByProgram(int32_t) override {}
  void EnableApply(bool) override {}
  void Show(bool) override {}
  bool IsPageChangedByProgram() const override { return false; }
  void ClearPageChangedByProgram() override {}
  void ShowDataCell(int32_t sheet, int32_t row, int32_t column) override { shown.push_back({sheet, row, column}); }
};

TEST_F(FormulaEntry, MergeOrderByClicksAndTheCellsShownForTheSelection) {
  auto* field = static_cast<CPWFieldBoxObject*>(Add(PWOBJ_FIELDBOX, {0, 0, 900, 300}));
  auto* table = static_cast<CPWTableObject*>(Add(PWOBJ_TABLE, {0, 400, 3000, 2400}));
  table->SetRowCount(2);
  table->SetColumnCount(2);
  // Sheet, row and column, with row and column counted from 0. The viewer is given them counted
  // from 1 while the sheet stays as it is, so (1, 4, 2) is shown as {1, 5, 3}.
  field->SetDataCell(1, 4, 2);
  table->GetCell(1, 0)->SetDataCell(0, 7, 0);
  // This cell has data too but isn't selected, so its row must not appear among the shown cells.
  table->GetCell(0, 0)->SetDataCell(0, 6, 0);
  table->SelectCells({table->GetCell(1, 0)});
  table->SetSelectedFlag(true);

  ShownCells viewer;
  // The hooks are shared state and the viewer is a local, so the saved copy is put back straight
  // after the call.
  CPWMergeHooks saved = GetMergeHooks();
  GetMergeHooks().viewer = &viewer;
  ShowSelectedFieldsInData(doc());
  GetMergeHooks() = saved;
  EXPECT_EQ(viewer.shown, (std::vector<std::vector<int32_t>>{{1, 5, 3}, {0, 8, 1}}));

  EXPECT_TRUE(Update(cmdid::kMergeOrderByClicks).m_bEnabled);
  // One locked field among the selection is enough to disable the command; the lock is taken off
  // again before the command is run.
  field->SetLock(true);
  EXPECT_FALSE(Update(cmdid::kMergeOrderByClicks).m_bEnabled);
  field->SetLock(false);
  // Switched on beforehand so that the click mode has something to hide and to bring back when it
  // is left.
  doc().m_showObjectNames = true;
  ASSERT_TRUE(Run(cmdid::kMergeOrderByClicks));
  EXPECT_EQ(doc().m_insertMode, 38);
  EXPECT_FALSE(doc().m_showObjectNames);
  EXPECT_TRUE(doc().m_showSequenceNumbers);
  EXPECT_EQ(doc().m_nextSequenceNo, 1);
  EXPECT_EQ(app.view.seqNoColor, 0x0066FF);
  EXPECT_FALSE(field->IsSelected());
  // In a creating mode the command is off; leaving the click mode brings
  // the names back.
  doc().SetInsertMode(0);
  EXPECT_TRUE(doc().m_showObjectNames);
  // Written straight to the member, without SetInsertMode, because just the command's state in
  // this mode is checked.
  doc().m_insertMode = 10;
  EXPECT_FALSE(Update(cmdid::kMergeOrderByClicks).m_bEnabled);
}

}  // namespace

}  // namespace formula_entry_test
