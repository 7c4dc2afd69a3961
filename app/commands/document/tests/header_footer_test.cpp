/*
 * Tests how header and footer lines become positioned text objects, and how the settings command
 * stores an edited copy. A fake text maker reports a predictable extent and returns objects that
 * keep the part and rectangle given to them, so the tests read alignment, font size, colour and
 * position back from m_hfObjects. That member is indexed by line (0 header, 1 footer), then by
 * page from 0, then by part. The fixture installs the maker and a page size callback as shared
 * hooks and takes them out again afterwards. Objects already built are deleted before each
 * rebuild.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "document/header_footer.h"
#include "commands/header_footer_dialog.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_object.h"

namespace header_footer_test {

namespace {

icu::UnicodeString U(const char* s) { return icu::UnicodeString::fromUTF8(s); }
std::string S(const icu::UnicodeString& s) {
  std::string o;
  s.toUTF8String(o);
  return o;
}

// A text object that keeps what the header and footer gave it.
class FakeText : public CPWObject {
public:
  explicit FakeText(const CPWHeaderFooterPart& p) : CPWObject(false, 0, PWOBJ_TEXT, p.rotation), part(p) {}
  void GetRect(RECT& r, int) const override { r = rect; }
  void SetRect(const RECT& r, bool) override { rect = r; }
  CPWHeaderFooterPart part;
  // Starts at -1 on all sides, so an object that was never placed fails the checks that expect 0.
  RECT rect{-1, -1, -1, -1};
};

// Measures 100 twips per character (or a fixed width) and 240 high.
class FakeMaker : public CPWHeaderFooterTextMaker {
public:
  int32_t fixedWidth = 0;
  CPWObject* MakeText(CPenwickDoc&, const CPWHeaderFooterPart& part, SIZE& extent) override {
    extent.cx = fixedWidth ? fixedWidth : 100 * part.text.length();
    extent.cy = 240;
    return new FakeText(part);
  }
};

struct HeaderFooterFixture : ::testing::Test {
  std::shared_ptr<FakeMaker> maker = std::make_shared<FakeMaker>();
  CPenwickDoc doc;
  void SetUp() override {
    SetHeaderFooterTextMaker(maker);
    // Each page is A4 portrait in twips, which the expected positions below are computed from.
    SetPageSizeProvider([](CPenwickDoc&, int32_t) { return SIZE{11906, 16838}; });
    for (int i = 0; i < 3; ++i) doc.AddPage();
    // Zero offsets put the parts right at the page edges. Unit 29 carries over unscaled: 300.0
    // moves the footer by 300 in the second test.
    doc.m_hfSettings.m_posXL[0] = doc.m_hfSettings.m_posXC[0] = doc.m_hfSettings.m_posXR[0] =
        doc.m_hfSettings.m_posY[0] = CUXValue(0.0f, 29);
    doc.m_hfSettings.m_posXL[1] = doc.m_hfSettings.m_posXC[1] = doc.m_hfSettings.m_posXR[1] =
        doc.m_hfSettings.m_posY[1] = CUXValue(0.0f, 29);
  }
  void TearDown() override {
    DeleteHeaderFooterObjects(doc);
    SetHeaderFooterTextMaker(nullptr);
    SetPageSizeProvider(nullptr);
  }
  // The cast holds because FakeMaker makes the objects, and it returns only FakeText.
  const FakeText& At(int line, int page, size_t i) { return static_cast<const FakeText&>(*(*doc.m_hfObjects[line][page])[i]); }
  RECT RectOf(int line, int page, size_t i) {
    RECT r;
    (*doc.m_hfObjects[line][page])[i]->GetRect(r, 1);
    return r;
  }
};

}  // namespace

TEST_F(HeaderFooterFixture, TitleLeftAndPageOfCountRight) {
  doc.SetTitle(U("見積*.pwd"));
  // The two separators leave the centre empty, and an empty part makes no object. So each page has
  // two objects, and index 1 is the right-hand part.
  doc.m_hfSettings.m_text[0] = U("&f||&p / &P");
  doc.m_hfSettings.m_fontSize[0] = U("10.5");
  doc.m_hfSettings.m_color[0] = 0x0000FF;
  doc.m_hfSettings.m_output[1] = 0;
  for (int page = 0; page < 3; ++page) {
    // Set before the rebuild, so that &p on the page being checked gives page + 1, while &P gives
    // the document's 3 pages.
    doc.m_outputPageNo = page + 1;
    DeleteHeaderFooterObjects(doc);
    BuildHeaderFooterObjects(doc);
    ASSERT_EQ(doc.m_hfObjects[0].size(), 3u);
    ASSERT_EQ(doc.m_hfObjects[0][page]->size(), 2u);
    // The asterisk in the title is dropped from the printed name.
    EXPECT_EQ(S(At(0, page, 0).part.text), "見積.pwd");
    EXPECT_EQ(At(0, page, 0).part.align, 0);
    EXPECT_EQ(S(At(0, page, 1).part.text), std::to_string(page + 1) + " / 3");
    EXPECT_EQ(At(0, page, 1).part.align, 2);
    // 10.5 points at 20 twips each are 210.
    EXPECT_EQ(At(0, page, 1).part.fontSize, 210);
    EXPECT_EQ(At(0, page, 1).part.color, 0x0000FF);
    RECT r = RectOf(0, page, 1);
    // "1 / 3" has 5 characters, so it is 500 wide and starts at 11406.
    EXPECT_EQ(r.left, 11906 - 500);
    EXPECT_EQ(r.right, 11906);
    EXPECT_EQ(r.top, 0);
    // The footer's output is off: empty page arrays until deletion.
    ASSERT_EQ(doc.m_hfObjects[1].size(), 3u);
    for (auto* arr : doc.m_hfObjects[1]) EXPECT_TRUE(arr->empty());
  }
  DeleteHeaderFooterObjects(doc);
  EXPECT_TRUE(doc.m_hfObjects[0].empty());
  EXPECT_TRUE(doc.m_hfObjects[1].empty());
}

TEST_F(HeaderFooterFixture, CentreAndFurtherPartsAndFooterPosition) {
  EXPECT_EQ(HeaderFooterPartX(1, 11906, 1000, 0, 0, 0), 5453);
  // 5953 - 500 - 30 = 5423: a centred part takes the centre offset -30 and ignores the left offset
  // 7.
  EXPECT_EQ(HeaderFooterPartX(1, 11907, 1001, 7, -30, 0), 5953 - 500 - 30);
  maker->fixedWidth = 1000;
  doc.m_hfSettings.m_text[1] = U("a|b|c|d");
  doc.m_hfSettings.m_posXL[1] = CUXValue(10.0f, 7);  // 10 mm
  doc.m_hfSettings.m_posXR[1] = CUXValue(1.0f, 8);   // 1 inch
  doc.m_hfSettings.m_posY[1] = CUXValue(300.0f, 29);
  doc.m_hfSettings.m_output[0] = 0;
  BuildHeaderFooterObjects(doc);
  ASSERT_EQ(doc.m_hfObjects[1][2]->size(), 4u);
  EXPECT_EQ(RectOf(1, 2, 0).left, 566);  // 10 mm, truncated
  EXPECT_EQ(RectOf(1, 2, 1).left, 5453);
  EXPECT_EQ(RectOf(1, 2, 2).left, 11906 - 1000 - 1440);
  // The fourth text falls back to alignment 0 but starts at 0, without the left offset that moved
  // the first text to 566.
  EXPECT_EQ(RectOf(1, 2, 3).left, 0);
  EXPECT_EQ(At(1, 2, 3).part.align, 0);
  // The footer offset counts up from the page's lower edge: the bottom is at 16538 and the top,
  // 240 higher, at 16298.
  EXPECT_EQ(RectOf(1, 2, 3).top, 16838 - 240 - 300);
  EXPECT_EQ(RectOf(1, 2, 3).bottom, 16838 - 300);
  // A line that begins with the separator puts its first text in the centre.
  doc.m_hfSettings.m_text[1] = U("|mid");
  DeleteHeaderFooterObjects(doc);
  BuildHeaderFooterObjects(doc);
  ASSERT_EQ(doc.m_hfObjects[1][0]->size(), 1u);
  EXPECT_EQ(At(1, 0, 0).part.align, 1);
  // With three pages the last page index is 2, and the last line index is 1.
  EXPECT_THROW(MakeHeaderFooterObjects(doc, 1, 3), std::out_of_range);
  EXPECT_THROW(MakeHeaderFooterObjects(doc, 2, 0), std::out_of_range);
}

TEST_F(HeaderFooterFixture, CommandCopiesBackOnlyOnOk) {
  struct Dialog : CPWHeaderFooterDialog {
    bool ok = false;
    bool DoModal(CPWHeaderFooterSettings& s) override {
      // Edits whatever settings it is handed, even when it then answers cancel, so the title check
      // shows whether the document's own settings were passed.
      s.m_title = U("changed");
      return ok;
    }
  } dialog;
  doc.m_hfSettings.m_title = U("orig");
  doc.SetModifiedFlag(false);
  EXPECT_FALSE(OnHeaderFooterSetting(doc, dialog));
  EXPECT_EQ(S(doc.m_hfSettings.m_title), "orig");
  EXPECT_FALSE(doc.IsModified());
  // The time is set even when the dialog is cancelled, without marking the document as modified.
  EXPECT_NE(doc.m_hfTime, 0);
  dialog.ok = true;
  EXPECT_TRUE(OnHeaderFooterSetting(doc, dialog));
  EXPECT_EQ(S(doc.m_hfSettings.m_title), "changed");
  EXPECT_TRUE(doc.IsModified());
}

}  // namespace header_footer_test
