// Position and size by numbers, by reference point, and the trimming range.
#include "commands/command_ids.h"
#include "commands/format_commands.h"
#include "format_test_util.h"
#include "document/connector_links.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_image_object.h"

namespace position_size_commands_test {

namespace {

// Runs the position-and-size and trimming commands against scripted dialog answers and checks the
// geometry that results. A test adds an object, queues an answer, runs the command, then compares
// rectangles and the number of undo steps. Answers are in inches while rectangles are in twips,
// 1440 to the inch, so an answer of 2.0 shows up as 2880. An empty entry in the answer leaves that
// value as it was.
class PositionSizeCommands : public fmttest::FormatFixture {
protected:
  void SetUp() override {
    FormatFixture::SetUp();
    app.settings->m_unitType = 1;  // inches
  }
};

// Returns a copy, so a rectangle read before a command or an undo keeps its old numbers.
RECT RectOf(const CPWObject* o) {
  RECT r{};
  o->GetRect(r, 1);
  return r;
}

// An image of a known size in twips.
class SizedImage : public CPWImageObject {
public:
  SizedImage(int32_t id, RECT frame, SIZE size) : CPWImageObject(id, frame, true), m_size(size) {}
  // Fixes the picture size from the test, so proportions and trimming follow from known numbers
  // and not from image data.
  SIZE GetImageSize() override { return m_size; }
  SIZE m_size;
};

TEST_F(PositionSizeCommands, ReferencePointsPlaceTheFrame) {
  struct Case {
    int32_t code;
    int field;  // 0 x, 1 y
    double value;  // inches
    RECT expected;
  };
  // Each case starts from a box 2000 wide and 1000 high. For code 5, x = 3.0 in is 4320, and half
  // the width on either side gives 3320 to 5320. Code 1 puts the bottom at 2880 and the top at
  // 1880; code 9 puts the right edge at 5760 and the left at 3760.
  const Case cases[] = {
      // Centre column: left = x - width / 2.
      {5, 0, 3.0, {4320 - 1000, 1000, 4320 + 1000, 2000}},
      // Bottom row: bottom = y, top = y - height.
      {1, 1, 2.0, {1000, 2880 - 1000, 3000, 2880}},
      // Top row, right column.
      {9, 0, 4.0, {5760 - 2000, 1000, 5760, 2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    CPWObject* r = Add(PWOBJ_RECT, {1000, 1000, 3000, 2000});
    r->SetPosRectArrange(c.code);
    CPWScriptedDialogs::Answer a;
    // The four entries start empty and one is filled, so the other axis must stay at its old
    // place.
    a.numbers.resize(4);
    a.numbers[c.field] = c.value;
    Answer(a);
    ASSERT_TRUE(Update(cmdid::kPositionAndSize).m_bEnabled);
    ASSERT_TRUE(Run(cmdid::kPositionAndSize));
    const RECT got = RectOf(r);
    EXPECT_EQ(got.left, c.expected.left);
    EXPECT_EQ(got.top, c.expected.top);
    EXPECT_EQ(got.right, c.expected.right);
    EXPECT_EQ(got.bottom, c.expected.bottom);
    // Without this the box would still be selected in the next case, and the command would act on
    // it too.
    r->SetSelectedFlag(false);
  }
  EXPECT_EQ(Steps(), 3u);
}

// A box moved and widened by numbers takes the connector linked to its right
// side along; undo puts both back.
TEST_F(PositionSizeCommands, TheConnectorOfAPlacedBoxFollowsIt) {
  CPWObject* box = Add(PWOBJ_RECT, {1000, 1000, 3000, 2000});
  // The start point (3000, 1500) is the middle of the box's right side; the end point touches
  // nothing.
  CPWObject* connector = doc().NewPWObject2(-1, PWOBJ_CONNECTOR, RECT{0, 0, 0, 0}, {{3000, 1500}, {5000, 1500}}, 0, -1);
  doc().GetPage(1).push_back(connector);
  ASSERT_TRUE(doc().m_connectorLinks.AddLink(connector->GetId(), box->GetId(), -1));
  doc().m_connectorLinks.Lookup(connector->GetId())->m_lineNos[0] = 2;  // the right side
  // Finds the connector by id on each call, so the reading after undo comes from the object the
  // document holds then.
  auto points = [&] { return dynamic_cast<CPWCurveObject*>(doc().FindObjectById(connector->GetId()))->GetPoints(); };
  CPWScriptedDialogs::Answer a;
  a.numbers = {2.0, std::nullopt, 2.0, std::nullopt};  // x 2 in at the top left, 2 in wide
  Answer(a);
  ASSERT_TRUE(Run(cmdid::kPositionAndSize));
  // The connector checks below rest on these edges: left 2880 plus a width of 2880 gives 5760.
  ASSERT_EQ(RectOf(box).left, 2880);
  ASSERT_EQ(RectOf(box).right, 5760);
  EXPECT_EQ(points().front().x, 5760);
  EXPECT_EQ(points().front().y, 1500);
  EXPECT_EQ(points().back().x, 5000);  // the free end stays
  // Box and connector share one step, which is why a single undo brings both back.
  ASSERT_EQ(Steps(), 1u);
  ASSERT_TRUE(doc().OnEditUndo());
  EXPECT_EQ(points().front().x, 3000);
}

TEST_F(PositionSizeCommands, CancelChangesNoGeometryButMarksModified) {
  CPWObject* r = Add(PWOBJ_RECT, {1000, 1000, 3000, 2000});
  // Cleared first, so that the flag found set at the end comes from the cancelled command.
  doc().SetModifiedFlag(false);
  Answer(CPWScriptedDialogs::Cancel());
  ASSERT_TRUE(Run(cmdid::kPositionAndSize));
  EXPECT_EQ(RectOf(r).left, 1000);
  EXPECT_TRUE(doc().IsModified());
  EXPECT_EQ(Steps(), 0u);
}

TEST_F(PositionSizeCommands, NegativeSizesAreRefused) {
  CPWObject* r = Add(PWOBJ_RECT, {1000, 1000, 3000, 2000});
  CPWScriptedDialogs::Answer a;
  a.numbers = {std::nullopt, std::nullopt, -1.0, std::nullopt};
  Answer(a);
  // Run is true even for a refused value; the refusal shows only in the unchanged edge and the
  // missing undo step.
  ASSERT_TRUE(Run(cmdid::kPositionAndSize));
  EXPECT_EQ(RectOf(r).right, 3000);
  EXPECT_EQ(Steps(), 0u);
}

TEST_F(PositionSizeCommands, AnAspectLockedImageKeepsItsProportionsInOneStep) {
  auto* image = new SizedImage(doc().m_nextObjectId++, {0, 0, 2000, 1000}, {2000, 1000});
  doc().GetPage(1).push_back(image);
  ASSERT_TRUE(image->IsFixRatio());
  CPWScriptedDialogs::Answer a;
  a.numbers = {std::nullopt, std::nullopt, 2.0, std::nullopt};
  Answer(a);
  ASSERT_TRUE(Run(cmdid::kPositionAndSize));
  const RECT r = RectOf(image);
  // Only the width was answered: 2.0 in is 2880, and the 2:1 picture makes the height 1440.
  EXPECT_EQ(r.right - r.left, 2880);
  EXPECT_EQ(r.bottom - r.top, 1440);
  ASSERT_EQ(Steps(), 1u);
  ASSERT_TRUE(doc().OnEditUndo());
  const RECT back = RectOf(doc().FindObjectById(image->GetId()));
  EXPECT_EQ(back.right, 2000);
  EXPECT_EQ(back.bottom, 1000);
}

TEST_F(PositionSizeCommands, TrimmingMarginOfHalfAnInchOnTheRight) {
  auto* image = new SizedImage(doc().m_nextObjectId++, {0, 0, 2000, 1000}, {2000, 1000});
  doc().GetPage(1).push_back(image);
  ASSERT_TRUE(Update(cmdid::kTrimmingRange).m_bEnabled);
  CPWScriptedDialogs::Answer a;
  a.numbers = {std::nullopt, 0.5, std::nullopt, std::nullopt};
  Answer(a);
  ASSERT_TRUE(Run(cmdid::kTrimmingRange));
  // The recorded request keeps the margin that was offered, 0 for an untrimmed image, not the 0.5
  // answered.
  EXPECT_DOUBLE_EQ(dialogs.lastTrimming.fields[1].value, 0.0);
  const RECT t = image->GetTrimRect();
  // The trim rectangle is the part that remains, not the margins: 0.5 in is 720, and 2000 - 720 =
  // 1280.
  EXPECT_EQ(t.right, 1280);
  EXPECT_EQ(t.left, 0);
  EXPECT_EQ(t.top, 0);
  EXPECT_EQ(t.bottom, 1000);
  EXPECT_EQ(Steps(), 1u);
}

}  // namespace

}  // namespace position_size_commands_test
