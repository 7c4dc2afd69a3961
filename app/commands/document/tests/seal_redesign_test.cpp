// The properties command on seals: the designer over a copy of the seal and
// its old picture; its new picture, size and description in one undo step.
#include <filesystem>

#include "commands/command_ids.h"
#include "format_test_util.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_seal_object.h"
#include "seals/seal_preview.h"

namespace {

// Runs the object properties command on a seal, with a scripted callback playing the designer.
// AddSeal puts a seal with a picture on the page; the command hands the callback a request holding
// the seal's data and the path of a picture file, and the callback answers by setting result and
// rewriting that file. The tests then compare the seal's rectangle, image id, data and number of
// undo steps with the values noted before. Answers have to be queued before Run, which uses one
// for each time the designer opens.
class SealRedesign : public fmttest::FormatFixture {
protected:
  // A date seal of 20 x 20 mm with its work image, at (1000, 2000).
  CPWSealObject* AddSeal() {
    auto* seal = static_cast<CPWSealObject*>(Add(PWOBJ_SEAL, {0, 0, 0, 0}));
    const std::string path = dir.file("old.emf");
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a pointer.
    EXPECT_TRUE(WriteSealImageFile(seal->GetSealData(), icu::UnicodeString::fromUTF8(path)));
    const int32_t id = doc().m_imageList.AddImage(&doc(), icu::UnicodeString::fromUTF8(path));
    EXPECT_GE(id, 0);
    seal->SetImageId(id);
    const SIZE size = doc().m_imageList.GetImageHolder(id)->GetImageSize();
    // The frame is taken from the picture's size, so a later picture twice as wide must give a
    // frame twice as wide.
    seal->SetRect(RECT{1000, 2000, 1000 + size.cx, 2000 + size.cy}, false);
    return seal;
  }
  static double WidthMm(const CSealData& d) { return d.m_Size.width.GetValue().getRealValue(QXCommonNS::QXUnitMm); }
  static RECT RectOf(const CPWObject* o) {
    RECT r{};
    o->GetRect(r, 0);
    return r;
  }
};

TEST_F(SealRedesign, ASealMadeTwiceAsWideDoublesItsWidthInOneStep) {
  CPWSealObject* seal = AddSeal();
  const RECT before = RectOf(seal);
  const int32_t oldImage = seal->GetImageId();
  const uintmax_t oldBytes = std::filesystem::file_size(dir.file("old.emf"));
  CPWScriptedDialogs::Answer a;
  uintmax_t copied = 0;
  // This runs inside Run below, while the command waits for the designer, so the captured locals
  // are still alive. A failed ASSERT leaves only the callback.
  a.design = [&](CPWSealDesignRequest& r) {
    EXPECT_EQ(r.captionId, 23150u);
    ASSERT_NE(r.initial, nullptr);
    EXPECT_TRUE(r.initial->IsEqual(seal->GetSealData()));
    // Measured before the picture is rewritten below; equal to oldBytes, it shows that the
    // designer starts from the old picture.
    copied = std::filesystem::file_size(fmttest::Utf8(r.imagePath));
    // 43 mm: the picture's frame grows from 23 to 46 mm.
    r.result = std::make_shared<CSealData>(*r.initial);
    // The picture is 3 mm wider than the seal: 20 + 3 = 23 and 43 + 3 = 46. A width of 40 would
    // give 43 and not the double.
    r.result->m_Size.width = CUXValue(43.0f, QXCommonNS::QXUnitMm);
    ASSERT_TRUE(WriteSealImageFile(*r.result, r.imagePath));
  };
  Answer(a);
  ASSERT_TRUE(Update(cmdid::kObjectProperties).m_bEnabled);
  ASSERT_TRUE(Run(cmdid::kObjectProperties));
  EXPECT_EQ(copied, oldBytes);
  const RECT after = RectOf(seal);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  // The two units of tolerance leave room for rounding between millimetres and the page's units.
  EXPECT_NEAR(after.right - after.left, 2 * (before.right - before.left), 2);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  EXPECT_NE(seal->GetImageId(), oldImage);
  EXPECT_NEAR(WidthMm(seal->GetSealData()), 43.0, 1e-4);
  EXPECT_TRUE(seal->IsFixRatio());
  EXPECT_TRUE(doc().IsModified());
  EXPECT_EQ(Steps(), 1u);
  // The designer's file is gone once the command ends.
  EXPECT_FALSE(std::filesystem::exists(fmttest::Utf8(dialogs.lastSealDesign.imagePath)));

  ASSERT_TRUE(doc().OnEditUndo());
  // Looked up again by id, so that the checks read the object that is on the page after the undo.
  auto* restored = dynamic_cast<CPWSealObject*>(doc().FindObjectById(seal->GetId()));
  ASSERT_NE(restored, nullptr);
  const RECT back = RectOf(restored);
  EXPECT_EQ(back.right, before.right);
  EXPECT_EQ(back.bottom, before.bottom);
  EXPECT_EQ(restored->GetImageId(), oldImage);
  EXPECT_NEAR(WidthMm(restored->GetSealData()), 20.0, 1e-4);
}

TEST_F(SealRedesign, AnUnreadablePictureShows22008AndRecordsNothing) {
  CPWSealObject* seal = AddSeal();
  const RECT before = RectOf(seal);
  CPWScriptedDialogs::Answer a;
  a.design = [](CPWSealDesignRequest& r) {
    r.result = std::make_shared<CSealData>(*r.initial);
    // The result is valid and only the file is spoilt, so message 22008 can only come from reading
    // the picture.
    std::ofstream(fmttest::Utf8(r.imagePath), std::ios::binary | std::ios::trunc) << "no picture";
  };
  Answer(a);
  ASSERT_TRUE(Run(cmdid::kObjectProperties));
  EXPECT_EQ(dialogs.messages, std::vector<uint32_t>{22008});
  EXPECT_EQ(Steps(), 0u);
  EXPECT_EQ(RectOf(seal).right, before.right);
}

TEST_F(SealRedesign, CancelNoResultOrAnEmptyPathLeaveTheSeal) {
  CPWSealObject* seal = AddSeal();
  const int32_t image = seal->GetImageId();
  // The three answers are used up in the order they are queued, one for each Run in the loop
  // below.
  Answer(CPWScriptedDialogs::Cancel());
  CPWScriptedDialogs::Answer none;  // OK without a seal
  Answer(none);
  CPWScriptedDialogs::Answer empty;
  empty.design = [](CPWSealDesignRequest& r) {
    r.result = std::make_shared<CSealData>(*r.initial);
    // The result is set, so the empty path alone has to stop the change.
    r.imagePath.remove();
  };
  Answer(empty);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Run(cmdid::kObjectProperties));
  // The designer did open each time, so the unchanged seal is due to the answers and not to a
  // command that never ran.
  EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"seal", "seal", "seal"}));
  EXPECT_EQ(seal->GetImageId(), image);
  EXPECT_EQ(Steps(), 0u);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SealRedesign, OtherSelectionsNeverOpenTheDesigner) {
  AddSeal();
  AddSeal();
  // Added objects stay selected, so two seals are selected here and the designer must not open for
  // either.
  ASSERT_TRUE(Run(cmdid::kObjectProperties));
  for (CPWObject* o : doc().GetPage(doc().m_currentPage)) o->SetSelectedFlag(false);
  Add(PWOBJ_RECT, {0, 0, 100, 100});
  ASSERT_TRUE(Run(cmdid::kObjectProperties));
  EXPECT_TRUE(dialogs.asked.empty());
  for (CPWObject* o : doc().GetPage(doc().m_currentPage)) o->SetSelectedFlag(false);
  // With nothing selected the command is off, whereas the selections above could still run it.
  EXPECT_FALSE(Update(cmdid::kObjectProperties).m_bEnabled);
}

}  // namespace
