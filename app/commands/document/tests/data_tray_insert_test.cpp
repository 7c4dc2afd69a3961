// Data tray entries inserted at a point or into the object pointed at.
#include <cairo.h>

#include <fstream>

#include "commands/data_tray_insert.h"
#include "format_test_util.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_seal_object.h"
#include "pageobjects/pw_text_object.h"
#include "seals/seal_data.h"

namespace {

// An entry that records what insertion asked of it.
class RecordingEntry : public CPWTrayEntry {
public:
  RecordingEntry(int32_t kind, icu::UnicodeString text) : m_kind(kind), m_text(std::move(text)) {}
  int32_t GetKind() const override { return m_kind; }
  icu::UnicodeString GetText() const override { return m_text; }
  // Returns a text that differs from GetText, so a test can tell which of the two was inserted.
  // The counter is mutable because the method is const.
  icu::UnicodeString GetComputedText() const override {
    ++computed;
    return u"computed";
  }
  const CPWObject* GetTemplate() const override { return templ; }
  const CSealData* GetSealData() const override { return seal; }
  int32_t GetUseOrder() const override { return order; }
  void SetUseOrder(int32_t o) override { order = o; }
  int32_t m_kind;
  icu::UnicodeString m_text;
  // Both pointers are borrowed: the test owns the template and the seal data and must keep them
  // alive during insertion.
  const CPWObject* templ = nullptr;
  const CSealData* seal = nullptr;
  int32_t order = 0;
  mutable int computed = 0;
};

class TrayInsert : public fmttest::FormatFixture {
protected:
  std::string Png(const char* name, int w, int h) {
    const std::string path = dir.file(name);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    return path;
  }
  RECT Frame(const CPWObject* o) {
    RECT r{};
    o->GetRect(r, 1);
    return r;
  }
  // Valid for text objects only, since the result of the cast is used without a test.
  std::string TextOf(CPWObject* o) { return fmttest::Utf8(dynamic_cast<CPWTextObject*>(o)->GetFormatter().getText()); }
};

TEST_F(TrayInsert, ATextOnAPictureReplacesItByATextBoxInOneStep) {
  CPWObject* image = Add(PWOBJ_IMAGE, {1000, 1000, 4000, 3000}, false);
  const int32_t imageId = image->GetId();
  // The entry's own text is "*", yet the box must hold the computed text, asked for exactly once.
  RecordingEntry text(1, u"*");
  ASSERT_TRUE(doc().InsertDataTrayEntry(image, POINT{0, 0}, &text));
  EXPECT_EQ(text.computed, 1);
  ASSERT_EQ(doc().GetPage(1).size(), 1u);
  CPWObject* box = doc().GetPage(1)[0];
  EXPECT_EQ(box->GetType(), PWOBJ_TEXT);
  EXPECT_EQ(TextOf(box), "computed");
  // The new box takes over the picture's frame; the point passed in plays no part when there is a
  // target.
  const RECT r = Frame(box);
  EXPECT_EQ(r.left, 1000);
  EXPECT_EQ(r.bottom, 3000);
  EXPECT_TRUE(box->IsSelected());
  EXPECT_EQ(Steps(), 1u);
  // A single undo must both remove the box and bring back the picture under its former id.
  ASSERT_TRUE(doc().OnEditUndo());
  ASSERT_EQ(doc().GetPage(1).size(), 1u);
  EXPECT_EQ(doc().GetPage(1)[0]->GetId(), imageId);
  EXPECT_EQ(doc().GetPage(1)[0]->GetType(), PWOBJ_IMAGE);
}

TEST_F(TrayInsert, ATextOnATextBoxChangesOnlyItsText) {
  auto* box = static_cast<CPWTextObject*>(Add(PWOBJ_TEXT, {0, 0, 3000, 1000}, false));
  box->SetText(u"before", false);
  RecordingEntry text(1, u"after");
  ASSERT_TRUE(doc().InsertDataTrayEntry(box, POINT{0, 0}, &text));
  // The same pointer shows that the box was changed in place, whereas a picture is replaced by a
  // new object.
  EXPECT_EQ(doc().GetPage(1)[0], box);
  EXPECT_EQ(TextOf(box), "after");
  EXPECT_EQ(Steps(), 1u);
  ASSERT_TRUE(doc().OnEditUndo());
  // The box is looked up on the page again, because undo may have put another object in its place.
  EXPECT_EQ(TextOf(doc().GetPage(1)[0]), "before");
}

TEST_F(TrayInsert, AnInvalidPictureShows22008AndChangesNothing) {
  // The file exists but holds plain text, so the failure comes from reading the picture and not
  // from a missing file.
  const std::string bad = dir.file("broken.png");
  std::ofstream(bad) << "no picture";
  RecordingEntry image(2, icu::UnicodeString::fromUTF8(bad));
  EXPECT_FALSE(doc().InsertDataTrayEntry(nullptr, POINT{100, 100}, &image));
  EXPECT_EQ(dialogs.messages, std::vector<uint32_t>{22008});
  EXPECT_TRUE(doc().GetPage(1).empty());
  EXPECT_EQ(Steps(), 0u);
  // A failed insertion must not use up a number from the counter.
  EXPECT_EQ(image.order, 0);
  RecordingEntry empty(1, u"");
  EXPECT_FALSE(doc().InsertDataTrayEntry(nullptr, POINT{0, 0}, &empty));
  EXPECT_FALSE(doc().InsertDataTrayEntry(nullptr, POINT{0, 0}, nullptr));
}

TEST_F(TrayInsert, UseOrderIsGivenOnceFromTheCounter) {
  // From 7, the first insertion gives a the number 7 and the second leaves it alone. The 99 of b
  // lies beyond the counter, so b gets 8 and the counter ends at 9.
  DataTrayUseCounter() = 7;
  RecordingEntry a(1, u"a"), b(1, u"b");
  ASSERT_TRUE(doc().InsertDataTrayEntry(nullptr, POINT{0, 0}, &a));
  EXPECT_EQ(a.order, 7);
  ASSERT_TRUE(doc().InsertDataTrayEntry(nullptr, POINT{0, 2000}, &a));
  EXPECT_EQ(a.order, 7);
  b.order = 99;  // beyond the counter: renumbered
  ASSERT_TRUE(doc().InsertDataTrayEntry(nullptr, POINT{0, 4000}, &b));
  EXPECT_EQ(b.order, 8);
  EXPECT_EQ(DataTrayUseCounter(), 9);
  EXPECT_EQ(Steps(), 3u);
}

// A picture 9000 twips wide placed 3000 twips from the right edge: reduced on
// a portrait page, kept on a landscape one (only the lower edge counts there).
TEST_F(TrayInsert, APictureNearTheRightEdgeIsFittedOnlyOnPortraitPages) {
  struct Case {
    int w, h;  // page in points
    LONG expectedWidth;
  };
  const Case cases[] = {{595, 842, 3000}, {842, 595, 9000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    // Each case opens paper of its own size, and the page is then emptied so that the count of one
    // object below holds.
    OpenPaper({{c.w, c.h}});
    while (!doc().GetPage(1).empty()) doc().DeleteObjectById(doc().GetPage(1)[0]->GetId());
    RecordingEntry image(2, icu::UnicodeString::fromUTF8(Png("wide.png", 600, 100)));
    // A point is 20 twips: the portrait page is 595 * 20 = 11900 wide, so the picture starts at
    // 8900. It is 600 pixels of 15 twips, or 9000, and only 3000 of that fits.
    const POINT at{c.w * 20 - 3000, 1000};
    ASSERT_TRUE(doc().InsertDataTrayEntry(nullptr, at, &image));
    ASSERT_EQ(doc().GetPage(1).size(), 1u);
    const RECT r = Frame(doc().GetPage(1)[0]);
    EXPECT_EQ(r.left, at.x);
    EXPECT_EQ(r.top, at.y);
    EXPECT_EQ(r.right - r.left, c.expectedWidth);
    EXPECT_TRUE(doc().GetPage(1)[0]->IsFixRatio());
  }
}

TEST_F(TrayInsert, StoredObjectsAreCopiedAtThePointOrIntoTheTarget) {
  // This object is never put on the page; it serves as the template, and the test deletes it at
  // the end.
  CPWObject* stored = doc().NewPWObject2(0, PWOBJ_RECT, RECT{0, 0, 500, 300}, {}, 0, 0);
  stored->SetRect(RECT{0, 0, 500, 300}, false);
  RecordingEntry objects(4, u"rectangle");
  objects.templ = stored;
  ASSERT_TRUE(doc().InsertDataTrayEntry(nullptr, POINT{2000, 1000}, &objects));
  ASSERT_EQ(doc().GetPage(1).size(), 1u);
  CPWObject* copy = doc().GetPage(1)[0];
  EXPECT_NE(copy, stored);
  EXPECT_EQ(copy->GetType(), PWOBJ_RECT);
  RECT r = Frame(copy);
  // The point becomes the upper left corner and the template's size is kept: 2000 + 500 = 2500.
  EXPECT_EQ(r.left, 2000);
  EXPECT_EQ(r.right, 2500);
  CPWObject* target = Add(PWOBJ_ELLIPSE, {5000, 5000, 6000, 7000}, false);
  ASSERT_TRUE(doc().InsertDataTrayEntry(target, POINT{0, 0}, &objects));
  ASSERT_EQ(doc().GetPage(1).size(), 2u);
  // With a target the template's size does not count: the copy fills the ellipse's frame and
  // stands at the same index on the page.
  r = Frame(doc().GetPage(1)[1]);
  EXPECT_EQ(doc().GetPage(1)[1]->GetType(), PWOBJ_RECT);
  EXPECT_EQ(r.left, 5000);
  EXPECT_EQ(r.bottom, 7000);
  EXPECT_EQ(Steps(), 2u);
  delete stored;
}

TEST_F(TrayInsert, APictureTakesItsOwnSizeAtTheTemplatesScales) {
  // Templates as the tray makes them for new entries: an empty frame.
  const std::string picture = Png("pic.png", 40, 20);
  // The expected factor is the ratio in percent times the seal's scale: 150 gives 1.5, and 100
  // with a seal scale of 2 gives 2. The last case adds a trim rectangle.
  const struct {
    int32_t kind;
    float ratio;       // the template's width and height scale
    float sealScale;   // the seal's image scale
    double expected;   // the frame over the picture's size
    bool trimmedLeftHalf;
  } cases[] = {{2, 100.0f, 1.0f, 1.0, false},
               {2, 50.0f, 1.0f, 0.5, false},
               {3, 100.0f, 2.0f, 2.0, false},
               {3, 150.0f, 1.0f, 1.5, false},
               {2, 100.0f, 1.0f, 1.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " ratio " << c.ratio << " seal scale " << c.sealScale);
    std::unique_ptr<CPWObject> templ(
        doc().NewPWObject2(0, c.kind == 3 ? PWOBJ_SEAL : PWOBJ_IMAGE, RECT{0, 0, 0, 0}, {}, 0, 0));
    // The cast must succeed for both kinds, so a seal has to be an image object as well.
    auto* image = dynamic_cast<CPWImageObject*>(templ.get());
    ASSERT_TRUE(image);
    image->SetWidthRatio(c.ratio, false);
    image->SetHeightRatio(c.ratio, false);
    // The picture is 40 x 20 pixels at 15 twips each.
    if (c.trimmedLeftHalf) image->SetTrimRect(RECT{0, 0, 300, 300});
    CSealData seal(CSealData::kImageSeal);
    seal.m_fImageScale = c.sealScale;
    RecordingEntry entry(c.kind, icu::UnicodeString::fromUTF8(picture));
    entry.templ = templ.get();
    // Seal data goes with kind 3 only; for pictures the pointer stays null.
    if (c.kind == 3) entry.seal = &seal;
    ASSERT_TRUE(doc().InsertDataTrayEntry(nullptr, POINT{1000, 2000}, &entry));
    // Objects pile up over the cases, and the newest is the last on the page.
    CPWObject* placed = doc().GetPage(1).back();
    const SIZE size = doc().m_imageList.GetImageHolder(placed->GetImageId())->GetImageSize();
    const RECT r = Frame(placed);
    EXPECT_EQ(r.left, 1000);
    EXPECT_EQ(r.top, 2000);
    // The picture is 600 x 300 twips, so the trim rectangle keeps its left half at full height:
    // the width is halved to 300 and the height stays 300.
    EXPECT_EQ(r.right - r.left, static_cast<LONG>(size.cx * c.expected / (c.trimmedLeftHalf ? 2 : 1)));
    EXPECT_EQ(r.bottom - r.top, static_cast<LONG>(size.cy * c.expected));
    // If the picture's size were read as zero, the two comparisons above would hold for an empty
    // frame; this check rules that out.
    EXPECT_GT(r.right - r.left, 0);
  }
}

}  // namespace
