// Pictures, PDF pages and scans placed as image objects: the sizing and
// placing rule, the messages, and the PDF page turned into a picture.
#include <cairo.h>

#include <filesystem>
#include <fstream>

#include "commands/command_ids.h"
#include "document/doc_window.h"
#include "document/merge_data.h"
#include "format_test_util.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_image_object.h"

namespace {

// The page view's visible part of the page.
class VisibleArea : public CPWDocWindow {
public:
  RECT GetVisiblePageRect() override { return visible; }
  // All zero until a test sets it; a picture placed without a drop point is positioned from this
  // rectangle.
  RECT visible{0, 0, 0, 0};
};

// A PNG of w x h pixels; without a resolution of its own a pixel is 15 twips.
std::string WritePng(const std::string& path, int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.2, 0.5, 0.9);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
  return path;
}

class PlacePictures : public fmttest::FormatFixture {
protected:
  void SetUp() override {
    FormatFixture::SetUp();
    // The fixture's window is registered through a raw pointer, so TearDown clears it before the
    // member is destroyed.
    SetDocWindow(&window);
  }
  void TearDown() override {
    SetDocWindow(nullptr);
    FormatFixture::TearDown();
  }
  RECT Frame(const CPWObject* o) {
    RECT r{};
    o->GetRect(r, 1);
    return r;
  }
  // A repeated name overwrites the earlier file, which lets the table test below write picture.png
  // anew at each size.
  icu::UnicodeString Png(const char* name, int w, int h) {
    return icu::UnicodeString::fromUTF8(WritePng(dir.file(name), w, h));
  }
  VisibleArea window;
};

// A4 portrait: 11900 x 16840 twips.
TEST_F(PlacePictures, TheRuleFitsCentresAndKeepsOnThePage) {
  struct Case {
    const char* what;
    int w, h;  // pixels (15 twips each)
    RECT visible;
    bool dropped;
    // Read only when dropped is true; otherwise a null point is passed and the visible part
    // decides the place.
    POINT at;
    RECT expected;
  };
  // The height follows the width in proportion: 18000 x 4500 shrunk to 11900 wide is 2975 high,
  // and shrunk to the 1900 left beside the drop point it is 475 high. A picture shrunk to the page
  // starts at the top of the visible part: the second case expects top 0, where centring in 9000
  // would give 3012. Only the one that fits is centred, at (1000 + 9000 - 1500) / 2 = 4250 and
  // (2000 + 10000 - 750) / 2 = 5625.
  const Case cases[] = {
      // 18000 x 4500 twips: the page's width, at the left edge, moved up to end on the page.
      {"wider than the page", 1200, 300, {0, 15000, 11900, 16840}, false, {}, {0, 16840 - 2975, 11900, 16840}},
      {"wider, visible from the top", 1200, 300, {0, 0, 11900, 9000}, false, {}, {0, 0, 11900, 2975}},
      // 1500 x 750 twips centred in the visible part.
      {"fitting", 100, 50, {1000, 2000, 9000, 10000}, false, {}, {4250, 5625, 5750, 6375}},
      // Dropped 1900 twips from the right edge: the width between point and edge.
      {"dropped near the right edge", 1200, 300, {0, 0, 11900, 16840}, true, {10000, 3000}, {10000, 3000, 11900, 3475}},
      // Dropped so that it would end below the page: moved up.
      {"dropped near the bottom", 100, 50, {0, 0, 11900, 16840}, true, {200, 16500}, {200, 16090, 1700, 16840}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window.visible = c.visible;
    // Earlier cases leave their pictures and undo steps in the same document, so the count is
    // taken afresh and each placement must add exactly one.
    const size_t steps = Steps();
    CPWObject* o = doc().AddObjIdToImage(doc().m_imageList.AddImage(&doc(), Png("picture.png", c.w, c.h)),
                                         c.dropped ? &c.at : nullptr);
    ASSERT_NE(o, nullptr);
    const RECT r = Frame(o);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
    EXPECT_EQ(o->GetType(), PWOBJ_IMAGE);
    EXPECT_TRUE(o->IsSelected());
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_TRUE(doc().IsModified());
  }
}

TEST_F(PlacePictures, ThreeScansCascadeByFiveMillimetres) {
  window.visible = RECT{0, 3000, 11900, 12000};
  std::vector<icu::UnicodeString> files;
  for (const char* name : {"scan 1.png", "scan 2.png", "scan 3.png"}) files.push_back(Png(name, 200, 100));
  ASSERT_TRUE(doc().AddScannedImages(files));
  EXPECT_TRUE(files.empty());
  const CPWObjectArray& page = doc().GetPage(1);
  ASSERT_EQ(page.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const RECT r = Frame(page[i]);
    // Scans start at the visible part's top left corner and are not centred, although 3000 twips
    // would fit. Five millimetres are 5 * 1440 / 25.4 = 283 twips, so the third scan lies at 566,
    // 3566.
    EXPECT_EQ(r.left, 283 * i);
    EXPECT_EQ(r.top, 3000 + 283 * i);
    EXPECT_EQ(r.right - r.left, 3000);
  }
  EXPECT_FALSE(page[0]->IsSelected());
  EXPECT_TRUE(page[2]->IsSelected());
  // Placing the scans also removes their files from disk, just as it empties the caller's list, so
  // neither can be used again afterwards.
  for (const char* name : {"scan 1.png", "scan 2.png", "scan 3.png"}) EXPECT_FALSE(std::filesystem::exists(dir.file(name)));
}

TEST_F(PlacePictures, AFileThatIsNoPictureShows22008AndAddsNothing) {
  const std::string path = dir.file("notes.png");
  std::ofstream(path) << "not a picture";
  // Replies are queued before the command runs, because it asks for the file while it is running.
  Answer(CPWScriptedDialogs::Text(icu::UnicodeString::fromUTF8(path)));
  ASSERT_TRUE(Run(cmdid::kImageFromFile));
  EXPECT_EQ(dialogs.asked.front(), "open");
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], 22008u);
  EXPECT_TRUE(doc().GetPage(1).empty());
  EXPECT_EQ(Steps(), 0u);
}

TEST_F(PlacePictures, ASealAloneKeepsThePictureInUse) {
  const int32_t id = doc().m_imageList.AddImage(&doc(), Png("seal.png", 40, 40));
  ASSERT_GE(id, 0);
  // Being in the image list does not count as use; an object on a page has to carry the id.
  EXPECT_FALSE(doc().IsSameImageObjectExist(id));
  CPWObject* seal = Add(PWOBJ_SEAL, {0, 0, 600, 600});
  seal->SetImageId(id);
  EXPECT_TRUE(doc().IsSameImageObjectExist(id));
  // The neighbouring id shows that the seal's own id is compared, not merely that some seal
  // exists.
  EXPECT_FALSE(doc().IsSameImageObjectExist(id + 1));
}

// A page of another PDF: chosen in the page dialog, placed at the page's size
// as the picture pdftoppm makes of it.
TEST_F(PlacePictures, APdfPageIsPlacedAsItsPicture) {
  // The position in this list is the object number the references rely on, counted from 1. The two
  // pages differ in size, so the placed frame tells which one was taken.
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 72] /Contents 5 0 R >>"};
  const std::string content = "1 0 0 rg 10 10 60 40 re f 0 0 1 RG 4 w 80 10 m 140 60 l S";
  // Must be the fifth entry, since the second page names 5 0 R as its contents.
  objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  const std::string source = dir.file("form pages.pdf");
  std::ofstream(source, std::ios::binary) << fptest::AssemblePdf(objects);
  Answer(CPWScriptedDialogs::Text(icu::UnicodeString::fromUTF8(source)));
  CPWScriptedDialogs::Answer page;
  // Page numbers count from 1 here, as in the pdftoppm call below.
  page.numbers.push_back(2);
  page.code = 1;  // white behind the page
  Answer(page);
  window.visible = RECT{0, 0, 11900, 16840};
  ASSERT_TRUE(Run(cmdid::kImageFromFile));
  ASSERT_EQ(dialogs.asked.size(), 2u);
  EXPECT_EQ(dialogs.asked[1], "pdfpage");
  EXPECT_EQ(dialogs.lastPdfPage.pageCount, 2);
  ASSERT_EQ(doc().GetPage(1).size(), 1u);
  CPWObject* o = doc().GetPage(1)[0];
  const RECT r = Frame(o);
  // A point is 20 twips, giving 2880 x 1440; the first page would have given 4000 x 2000.
  EXPECT_EQ(r.right - r.left, 144 * 20);
  EXPECT_EQ(r.bottom - r.top, 72 * 20);
  CPWImageHolder* holder = doc().m_imageList.GetImageHolder(o->GetImageId());
  ASSERT_NE(holder, nullptr);
  std::string picture;
  icu::UnicodeString(holder->GetFileName()).toUTF8String(picture);
  const std::string shot = dir.file("poppler page");
  auto run = [](const std::string& command) { return doctest::RunTool(command); };
  // At 300 dpi the page of 144 x 72 pt becomes 600 x 300 pixels. With -singlefile the output is
  // the given name plus .png, without a page number.
  ASSERT_EQ(run("pdftoppm -png -singlefile -r 300 -f 2 -l 2 '" + source + "' '" + shot + "'").exitCode, 0);
  // The AE metric counts differing pixels, and the fuzz lets slight differences at smoothed edges
  // pass. An exit code of 1 only means that the pictures differ; 2 is an error. The count may
  // reach just under 1800 of the 180000 pixels.
  const doctest::ToolResult diff =
      run("compare -metric AE -fuzz 20% 'png:" + picture + "' '" + shot + ".png' null:");
  // Same size (compare fails otherwise) and nearly every pixel alike.
  ASSERT_NE(diff.exitCode, 2) << diff.output;
  EXPECT_LT(std::stod(diff.output), 600 * 300 * 0.01) << diff.output;
  dialogs.answers.clear();
  EXPECT_TRUE(doc().OnEditUndo());
  EXPECT_TRUE(doc().GetPage(1).empty());
}

}  // namespace

namespace {

// Closing: the tool windows hide, hint 4 reaches the views, the insert mode
// ends; the save prompt comes after the pending ink.
class ClosingViewer : public CPWDataSourceViewer {
public:
  int32_t GetPageCount() const override { return 0; }
  void SetDataSource(CPWDataSource*, bool) override {}
  const CPWDataSource* GetDataSource() const override { return nullptr; }
  bool HasPage(int32_t) const override { return false; }
  void ActivatePageByProgram(int32_t) override {}
  void EnableApply(bool) override {}
  // Every call is kept with its argument, so a second hide or a stray show would also fail the
  // comparison.
  void Show(bool show) override { shown.push_back(show); }
  bool IsPageChangedByProgram() const override { return false; }
  void ClearPageChangedByProgram() override {}
  std::vector<bool> shown;
};

class HintLog : public DocumentObserver {
public:
  void OnUpdate(CPenwickDoc*, UpdateHint hint, void*) override { hints.push_back(static_cast<int>(hint)); }
  std::vector<int> hints;
};

class InkWindow : public CPWDocWindow {
public:
  // The log belongs to the test and is shared with its prompt, which puts both kinds of event in
  // one sequence; it must outlive this window.
  explicit InkWindow(std::vector<std::string>& log) : m_log(log) {}
  void CommitInkStrokes() override { m_log.push_back("ink"); }
  std::vector<std::string>& m_log;
};

TEST_F(PlacePictures, ClosingHidesTheToolWindowsAndSendsHint4) {
  ClosingViewer viewer;
  CPWMergeHooks hooks = GetMergeHooks();
  CPWMergeHooks mine = hooks;
  mine.viewer = &viewer;
  SetMergeHooks(mine);
  int formulaHidden = 0;
  app.context.hasMainWindow = true;
  app.context.hideSecondToolWindow = [&] { ++formulaHidden; };
  HintLog views;
  app.context.panes.push_back(&views);
  // Any mode other than 0 would do; it makes the reset visible.
  doc().m_insertMode = 6;
  doc().OnCloseDocument();
  EXPECT_EQ(viewer.shown, std::vector<bool>{false});
  EXPECT_EQ(formulaHidden, 1);
  EXPECT_EQ(doc().m_insertMode, 0);
  EXPECT_TRUE(doc().m_bClosing);
  ASSERT_FALSE(views.hints.empty());
  // Other hints may come first; only the last one is fixed.
  EXPECT_EQ(views.hints.back(), 4);
  // The pane, the callback and the viewer refer to locals of this test, so they are taken out of
  // the shared context and hooks before it returns.
  app.context.panes.clear();
  app.context.hideSecondToolWindow = nullptr;
  app.context.hasMainWindow = false;
  SetMergeHooks(hooks);
}

TEST_F(PlacePictures, InkIsCommittedBeforeTheSavePrompt) {
  std::vector<std::string> log;
  InkWindow ink(log);
  SetDocWindow(&ink);
  app.context.activeDoc = &doc();
  // Returning false stands for a cancelled prompt, which SaveModified passes on as its own result.
  auto prompt = [&](CPenwickDoc&) {
    log.push_back("prompt");
    return false;
  };
  EXPECT_TRUE(doc().SaveModified(prompt));  // not modified: no prompt
  doc().SetModifiedFlag(true);
  EXPECT_FALSE(doc().SaveModified(prompt));
  // The first ink entry comes from the unmodified call: strokes are committed on every call, while
  // the prompt appears only for a modified document.
  EXPECT_EQ(log, (std::vector<std::string>{"ink", "ink", "prompt"}));
  app.context.activeDoc = nullptr;
  // The ink window is a local, so the fixture's own window is registered again before it goes.
  SetDocWindow(&window);
}

}  // namespace
