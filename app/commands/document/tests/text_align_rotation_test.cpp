// Text alignment of text and field boxes, and the pages turned with their objects.
#include "commands/command_ids.h"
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
  EXPECT_FALSE(Update(cmdid::kAlignTextRight).m_bEnabled);
  rect->SetSelectedFlag(false);
  ASSERT_TRUE(Update(cmdid::kAlignTextRight).m_bEnabled);
  ASSERT_TRUE(Run(cmdid::kAlignTextRight));
  EXPECT_EQ(box->GetHorizontalAlign(), 2);
  EXPECT_EQ(Steps(), 1u);
  EXPECT_EQ(Update(cmdid::kAlignTextRight).m_nCheck, 1);
  EXPECT_EQ(Update(cmdid::kAlignTextLeft).m_nCheck, 0);
  const struct {
    uint32_t id;
    bool horizontal;
    int value;
  } cases[] = {{cmdid::kAlignTextDistribute, true, 3}, {cmdid::kAlignTextJustify, true, 4}, {cmdid::kAlignTextTop, false, 0}, {cmdid::kAlignTextVerticalDistribute, false, 3}, {cmdid::kAlignTextVerticalJustify, false, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(Run(c.id));
    EXPECT_EQ(c.horizontal ? box->GetHorizontalAlign() : box->GetVerticalAlign(), c.value);
  }
  // Undo gives each step back.
  ASSERT_TRUE(doc().OnEditUndo());
  EXPECT_EQ(box->GetVerticalAlign(), 3);
  box->SetLock(true);
  EXPECT_FALSE(Update(cmdid::kAlignTextLeft).m_bEnabled);
  EXPECT_EQ(Update(cmdid::kAlignTextLeft).m_nCheck, 0);
}

TEST_F(TextAlignRotation, TheCheckFollowsTheLastSelectedCell) {
  auto* table = static_cast<CPWTableObject*>(Add(PWOBJ_TABLE, {0, 0, 3000, 2000}));
  table->SetRowCount(1);
  table->SetColumnCount(2);
  table->GetCell(0, 0)->SetHorizontalAlign(1);
  table->GetCell(0, 1)->SetHorizontalAlign(2);
  table->SelectCells({table->GetCell(0, 0), table->GetCell(0, 1)});
  EXPECT_EQ(Update(cmdid::kAlignTextRight).m_nCheck, 1);
  EXPECT_EQ(Update(cmdid::kAlignTextCenter).m_nCheck, 0);
}

TEST_F(TextAlignRotation, TurningThePages) {
  OpenPaper({{595, 842}, {595, 842}});
  CPWObject* o = Add(PWOBJ_RECT, {0, 0, 100, 100});
  doc().m_pageToRotMap.clear();
  doc().m_pageToOrgRotMap.clear();
  EXPECT_EQ(GetPageRotationDelta(doc(), 1), 0);
  ASSERT_TRUE(Run(cmdid::kRotateLeft));
  EXPECT_EQ(GetPageRotation(doc(), 1), 270);
  EXPECT_EQ(GetPageRotation(doc(), 2), 270);
  EXPECT_EQ(o->GetRotation(), 270);
  EXPECT_EQ(doc().m_pPdfDocument->getPageRotation(2), 270);
  ASSERT_TRUE(Run(cmdid::kRotateRight));
  ASSERT_TRUE(Run(cmdid::kRotate180));
  ASSERT_TRUE(Run(cmdid::kRotate180));
  EXPECT_EQ(GetPageRotation(doc(), 1), 0);
  // Recorded once opened: the delta is what was added since.
  doc().m_pageToOrgRotMap[1] = 0;
  ASSERT_TRUE(Run(cmdid::kRotateRight));
  EXPECT_EQ(GetPageRotationDelta(doc(), 1), 90);
  EXPECT_EQ(GetPageRotationDelta(doc(), 2), 0);
  EXPECT_TRUE(doc().IsModified());
}

// Objects turn with the paper, clockwise as a page's rotation does: a frame
// at the shown page's top-left corner goes to the top-right corner at +90;
// turning on round the full circle, and back, brings every object back.
TEST_F(TextAlignRotation, ObjectsTurnWithThePaper) {
  OpenPaper({{595, 842}});  // 11900 x 16840 twips
  CPWObject* box = Add(PWOBJ_RECT, {100, 200, 1100, 700});
  CPWObject* line = Add(PWOBJ_LINE, {300, 400, 2300, 900});
  auto rect = [](CPWObject* o) {
    RECT r{0, 0, 0, 0};
    o->GetRect(r, 0);
    return r;
  };
  const RECT boxAt = rect(box), lineAt = rect(line);
  ASSERT_TRUE(Run(cmdid::kRotateRight));  // +90: shown 16840 x 11900
  RECT r = rect(box);
  EXPECT_EQ(r.left, 16840 - 700);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(r.right, 16840 - 200);
  EXPECT_EQ(r.bottom, 1100);
  EXPECT_EQ(box->GetRotation(), 90);
  ASSERT_TRUE(Run(cmdid::kRotateLeft));  // -90: back
  r = rect(box);
  EXPECT_EQ(r.left, boxAt.left);
  EXPECT_EQ(r.top, boxAt.top);
  EXPECT_EQ(r.right, boxAt.right);
  EXPECT_EQ(r.bottom, boxAt.bottom);
  for (uint32_t id : {cmdid::kRotateRight, cmdid::kRotateRight, cmdid::kRotate180, cmdid::kRotate180, cmdid::kRotateLeft, cmdid::kRotateRight}) ASSERT_TRUE(Run(id));
  EXPECT_EQ(GetPageRotation(doc(), 1), 180);
  r = rect(box);
  // At 180 the corner at the far side, the page shown the same size.
  EXPECT_EQ(r.left, 11900 - boxAt.right);
  EXPECT_EQ(r.top, 16840 - boxAt.bottom);
  ASSERT_TRUE(Run(cmdid::kRotate180));
  const RECT l = rect(line);
  EXPECT_EQ(l.left, lineAt.left);
  EXPECT_EQ(l.top, lineAt.top);
  EXPECT_EQ(l.right, lineAt.right);
  EXPECT_EQ(l.bottom, lineAt.bottom);
  EXPECT_EQ(box->GetRotation(), 0);
}

// A step taken before the pages were turned, undone after: the object comes
// back as it was, on the page as it is now turned (not at its old place of
// the page as it was shown, nor turned against it).
TEST_F(TextAlignRotation, UndoAfterTurningKeepsTheObjectOnThePaper) {
  OpenPaper({{595, 842}});
  auto* box = dynamic_cast<CPWTextObject*>(Add(PWOBJ_TEXT, {100, 200, 1100, 700}));
  ASSERT_TRUE(box);
  ASSERT_TRUE(Run(cmdid::kAlignTextCenter));  // centred: one step
  ASSERT_EQ(box->GetHorizontalAlign(), 1);
  ASSERT_TRUE(Run(cmdid::kRotateRight));
  RECT turned{0, 0, 0, 0};
  box->GetRect(turned, 0);
  ASSERT_TRUE(doc().OnEditUndo());
  EXPECT_EQ(box->GetHorizontalAlign(), 0);
  EXPECT_EQ(box->GetRotation(), 90);
  RECT r{0, 0, 0, 0};
  box->GetRect(r, 0);
  EXPECT_EQ(r.left, turned.left);
  EXPECT_EQ(r.top, turned.top);
  EXPECT_EQ(r.right, turned.right);
  EXPECT_EQ(r.bottom, turned.bottom);
}

}  // namespace

}  // namespace text_align_rotation_test
