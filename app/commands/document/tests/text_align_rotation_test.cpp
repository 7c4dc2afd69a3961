// Text alignment of text and field boxes, and the pages turned with their objects.
#include "commands/text_align_rotation.h"
#include "format_test_util.h"
#include "pageobjects/pw_table_object.h"
#include "pageobjects/pw_text_object.h"

namespace text_align_rotation_test {

namespace {

class TextAlignRotation : public fmttest::FormatFixture {};

TEST_F(TextAlignRotation, AligningChangesOnlyTextObjectsInOneStep) {
  auto* box = dynamic_cast<CPWTextObject*>(Add(PWOBJ_TEXT, {0, 0, 1000, 500}));
  CPWObject* rect = Add(PWOBJ_RECT, {0, 600, 1000, 1100});
  // A rectangle beside the box: not every object aligns, the command is off.
  EXPECT_FALSE(Update(32978).m_bEnabled);
  rect->SetSelectedFlag(false);
  ASSERT_TRUE(Update(32978).m_bEnabled);
  ASSERT_TRUE(Run(32978));
  EXPECT_EQ(box->GetHorizontalAlign(), 2);
  EXPECT_EQ(Steps(), 1u);
  EXPECT_EQ(Update(32978).m_nCheck, 1);
  EXPECT_EQ(Update(32976).m_nCheck, 0);
  const struct {
    uint32_t id;
    bool horizontal;
    int value;
  } cases[] = {{32980, true, 3}, {32979, true, 4}, {32981, false, 0}, {32985, false, 3}, {32984, false, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(Run(c.id));
    EXPECT_EQ(c.horizontal ? box->GetHorizontalAlign() : box->GetVerticalAlign(), c.value);
  }
  // Undo gives each step back.
  ASSERT_TRUE(doc().OnEditUndo());
  EXPECT_EQ(box->GetVerticalAlign(), 3);
  box->SetLock(true);
  EXPECT_FALSE(Update(32976).m_bEnabled);
  EXPECT_EQ(Update(32976).m_nCheck, 0);
}

TEST_F(TextAlignRotation, TheCheckFollowsTheLastSelectedCell) {
  auto* table = static_cast<CPWTableObject*>(Add(PWOBJ_TABLE, {0, 0, 3000, 2000}));
  table->SetRowCount(1);
  table->SetColumnCount(2);
  table->GetCell(0, 0)->SetHorizontalAlign(1);
  table->GetCell(0, 1)->SetHorizontalAlign(2);
  table->SelectCells({table->GetCell(0, 0), table->GetCell(0, 1)});
  EXPECT_EQ(Update(32978).m_nCheck, 1);
  EXPECT_EQ(Update(32977).m_nCheck, 0);
}

TEST_F(TextAlignRotation, TurningThePages) {
  OpenPaper({{595, 842}, {595, 842}});
  CPWObject* o = Add(PWOBJ_RECT, {0, 0, 100, 100});
  doc().m_pageToRotMap.clear();
  doc().m_pageToOrgRotMap.clear();
  EXPECT_EQ(GetPageRotationDelta(doc(), 1), 0);
  ASSERT_TRUE(Run(32788));
  EXPECT_EQ(GetPageRotation(doc(), 1), 270);
  EXPECT_EQ(GetPageRotation(doc(), 2), 270);
  EXPECT_EQ(o->GetRotation(), 270);
  EXPECT_EQ(doc().m_pPdfDocument->getPageRotation(2), 270);
  ASSERT_TRUE(Run(32786));
  ASSERT_TRUE(Run(32787));
  ASSERT_TRUE(Run(32787));
  EXPECT_EQ(GetPageRotation(doc(), 1), 0);
  // Recorded once opened: the delta is what was added since.
  doc().m_pageToOrgRotMap[1] = 0;
  ASSERT_TRUE(Run(32786));
  EXPECT_EQ(GetPageRotationDelta(doc(), 1), 90);
  EXPECT_EQ(GetPageRotationDelta(doc(), 2), 0);
  EXPECT_TRUE(doc().IsModified());
}

}  // namespace

}  // namespace text_align_rotation_test
