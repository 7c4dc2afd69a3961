// The paper replaced by another file, and scanned pages joined into a new
// paper; sizes read back with pdfinfo.
#include <filesystem>
#include <fstream>

#include "commands/command_ids.h"
#include "commands/scan_paper.h"
#include "document/undo_object.h"
#include "foundation/cux_error.h"
#include "pagectl/pdfctrl_document.h"
#include "format_test_util.h"
#include "fptest/run_command.h"

namespace scan_paper_test {

using icu::UnicodeString;

// Runs ReplacePaper and MakePaperFromScannedPages against the fixture's document and checks both
// the document's state and the paper file on disk. Source PDFs come from Write or Scanned, and
// file paths reach ReplacePaper through scripted dialog answers that are queued before the call.
// GetScannedFiles() is a queue outside the document: Scanned fills it, MakePaperFromScannedPages
// uses it up, and TearDown empties whatever is left. The tools pdfinfo and qpdf must be on the
// path, as page sizes and counts are read from their output.
std::string Sh(const std::string& command) { return fptest::RunCommand(command).text; }

// "W x H" of a page as pdfinfo gives it.
std::string PageSize(const std::string& pdf, int page) {
  const std::string info =
      Sh("pdfinfo -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "'");
  // Limited to one page, pdfinfo prints a line such as "Page    1 size: 300 x 400 pts". A run that
  // prints no size gives an empty string, so the caller's comparison fails instead of substr
  // throwing.
  const size_t at = info.find("size:");
  if (at == std::string::npos) return "";
  // The 5 is the length of "size:". The cut ends before " pts", which leaves "300 x 400" after the
  // padding is stripped.
  std::string s = info.substr(at + 5, info.find(" pts", at) - at - 5);
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

class ScanPaper : public fmttest::FormatFixture {
protected:
  std::string Write(const std::string& name, const std::vector<std::pair<int, int>>& sizes) {
    const std::string path = dir.file(name);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the path is used.
    std::ofstream(path, std::ios::binary) << fmttest::MakePdf(sizes);
    return path;
  }
  // A scanned page: a temporary file holding a one-page PDF of that size.
  std::string Scanned(int w, int h) {
    auto file = std::make_unique<QXCommonNS::QXTempFile>(nullptr, UnicodeString(u"wbk"), UnicodeString(u".pdf"));
    // The name is taken before the move below, which leaves file null.
    const std::string path = fmttest::Utf8(file->getFileName());
    std::ofstream(path, std::ios::binary) << fmttest::MakePdf({{w, h}});
    // The queue now owns the temporary file. The returned path is only a name with which a test
    // can check later that the file is gone.
    GetScannedFiles().push_back(std::move(file));
    return path;
  }
  void TearDown() override {
    // The queue outlives the test, so a page left by a failed test would otherwise join the next
    // test's paper.
    GetScannedFiles().clear();
    FormatFixture::TearDown();
  }
};

TEST_F(ScanPaper, ReplacingKeepsObjectsAndEmptiesUndoAndRedo) {
  Add(PWOBJ_RECT, {100, 100, 900, 900});
  Add(PWOBJ_ELLIPSE, {100, 100, 900, 900});
  doc().PushUndo(new CUndoObject(CUndoObject::kChanged), true);
  doc().m_redoList.push_back(new CUndoObject(CUndoObject::kChanged));
  // Both lists must hold something first, or the checks after the command would pass without
  // proving anything.
  ASSERT_TRUE(doc().CanUndo());
  ASSERT_TRUE(doc().CanRedo());
  const size_t objects = doc().GetPage(1).size();
  Answer(CPWScriptedDialogs::Text(UnicodeString::fromUTF8(Write("new.pdf", {{300, 400}}))));
  ASSERT_TRUE(Run(cmdid::kReplacePaper));
  EXPECT_EQ(doc().GetPage(1).size(), objects);
  EXPECT_FALSE(doc().CanUndo());
  EXPECT_FALSE(doc().CanRedo());
  EXPECT_EQ(doc().m_openKind, 4);
  EXPECT_EQ(PageSize(fmttest::Utf8(doc().GetTempFileName()), 1), "300 x 400");
  EXPECT_TRUE(doc().IsModified());
}

// The presenter is set as a plain function pointer, which cannot capture a local, so the texts are
// collected in a global.
std::vector<std::string> g_shown;
void RecordShown(const UnicodeString& text) {
  std::string s;
  g_shown.push_back(text.toUTF8String(s));
}

// A file that is refused or fails to open leaves the paper, its objects and
// undo as they were.
TEST_F(ScanPaper, ARefusedOrUnopenableFileKeepsTheOldPaper) {
  Add(PWOBJ_RECT, {100, 100, 900, 900});
  doc().PushUndo(new CUndoObject(CUndoObject::kChanged), true);
  // A marker for both outcomes: a refused file has to leave the 90, and the replacement at the end
  // has to bring it to 0.
  doc().m_pageToRotMap[1] = 90;
  const UnicodeString paper = doc().GetTempFileName();
  const Viewkit::PDFCtrlDocument* opened = doc().m_pPdfDocument.get();
  // Opening for output is enough to create a file of zero bytes.
  std::ofstream(dir.file("empty.pdf"));
  // This has a PDF header but no pages, cross-reference table or trailer, so the failure comes
  // from opening it and not from its name or an empty size.
  std::ofstream(dir.file("broken.pdf"), std::ios::binary) << "%PDF-1.4\n1 0 obj << /Type /Catalog >>\n";
  std::ofstream(dir.file("noise.png"), std::ios::binary) << "not a picture at all";
  g_shown.clear();
  CUXError::SetMessageBoxPresenter(&RecordShown);
  // A shared_ptr runs its deleter even for a null pointer, so the presenter is reset on every way
  // out, including the early return of a failed ASSERT.
  const std::shared_ptr<void> restore(nullptr, [](void*) { CUXError::SetMessageBoxPresenter(nullptr); });
  struct Case {
    std::string file;
    uint32_t message;  // through the command dialogs; 0: an open error's message box
  } cases[] = {{dir.file("empty.pdf"), 22005},
               {FORMPEN_SOURCE_DIR "/examples/order_form.fpjx", 22333},
               {dir.file("broken.pdf"), 0},
               {dir.file("noise.png"), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dialogs.messages.clear();
    const size_t boxes = g_shown.size();
    Answer(CPWScriptedDialogs::Text(UnicodeString::fromUTF8(c.file)));
    EXPECT_FALSE(ReplacePaper(doc()));
    if (c.message) {
      EXPECT_EQ(dialogs.messages, std::vector<uint32_t>{c.message});
    } else {
      ASSERT_EQ(g_shown.size(), boxes + 1);
      // rfind from position 0 can only match at the start, so this tests the prefix and leaves the
      // rest of the message free.
      EXPECT_EQ(g_shown.back().rfind("ファイルオープンに失敗しました。", 0), 0u) << g_shown.back();
    }
    EXPECT_EQ(fmttest::Utf8(doc().GetTempFileName()), fmttest::Utf8(paper));
    EXPECT_TRUE(std::filesystem::exists(fmttest::Utf8(paper)));
    // Comparing addresses shows that the old PDF stayed open, not that an equal one was opened
    // again. The next line dereferences it, hence ASSERT.
    ASSERT_EQ(doc().m_pPdfDocument.get(), opened);
    EXPECT_EQ(doc().m_pPdfDocument->getPageCount(), 1);
    EXPECT_TRUE(doc().HasCurrentPage());
    EXPECT_EQ(doc().GetPage(1).size(), 1u);
    EXPECT_TRUE(doc().CanUndo());
    EXPECT_EQ(doc().m_internalFileType, 4);
    EXPECT_EQ(doc().m_pageToRotMap[1], 90);
  }
  // The paper is still good for a replacement that opens.
  Answer(CPWScriptedDialogs::Text(UnicodeString::fromUTF8(Write("new.pdf", {{300, 400}}))));
  ASSERT_TRUE(ReplacePaper(doc()));
  EXPECT_FALSE(std::filesystem::exists(fmttest::Utf8(paper)));
  EXPECT_EQ(PageSize(fmttest::Utf8(doc().GetTempFileName()), 1), "300 x 400");
  EXPECT_EQ(doc().GetPage(1).size(), 1u);
  EXPECT_EQ(doc().m_pageToRotMap[1], 0);
}

TEST_F(ScanPaper, ScannedPagesOfThreeSizesBecomeThePaper) {
  // A braced list is evaluated from left to right, so the queue order is fixed. Three different
  // sizes make a swapped page visible.
  const std::vector<std::string> files = {Scanned(200, 300), Scanned(612, 792), Scanned(420, 297)};
  int steps = 0;
  ASSERT_TRUE(MakePaperFromScannedPages(doc(), [&] { ++steps; }));
  EXPECT_EQ(doc().GetPageCount(), 3);
  const std::string paper = fmttest::Utf8(doc().GetTempFileName());
  EXPECT_EQ(Sh("qpdf --show-npages '" + paper + "'"), "3\n");
  EXPECT_EQ(PageSize(paper, 1), "200 x 300");
  EXPECT_EQ(PageSize(paper, 2), "612 x 792");
  EXPECT_EQ(PageSize(paper, 3), "420 x 297");
  EXPECT_EQ(doc().m_openKind, 6);
  EXPECT_EQ(doc().m_internalFileType, 4);
  EXPECT_TRUE(doc().IsModified());
  // At least six progress calls for three pages; more are allowed.
  EXPECT_GE(steps, 3 + 3);
  // No scan file is left behind.
  EXPECT_TRUE(GetScannedFiles().empty());
  for (const std::string& f : files) EXPECT_FALSE(std::filesystem::exists(f)) << f;
}

TEST_F(ScanPaper, OnePageOpensDirectlyAndNoneChangesNothing) {
  const UnicodeString before = doc().GetTempFileName();
  // With nothing scanned the call returns false and the paper keeps its name. A null progress
  // callback is accepted here and for one page below.
  EXPECT_FALSE(MakePaperFromScannedPages(doc(), nullptr));
  EXPECT_EQ(doc().GetTempFileName(), before);
  const std::string file = Scanned(250, 350);
  ASSERT_TRUE(MakePaperFromScannedPages(doc(), nullptr));
  EXPECT_EQ(doc().GetPageCount(), 1);
  EXPECT_EQ(PageSize(fmttest::Utf8(doc().GetTempFileName()), 1), "250 x 350");
  // The size above was read from the document's paper while the scan is gone, so the paper is not
  // the scan file itself.
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace scan_paper_test
