// Pages inserted into the paper PDF and the paper file saved elsewhere,
// measured with qpdf, pdfinfo, pdftoppm and ImageMagick's compare.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "commands/command_ids.h"
#include "commands/page_insert.h"
#include "document/undo_object.h"
#include "format_test_util.h"
#include "foundation/resource_strings.h"
#include "fptest/run_command.h"
#include "pdfwriter/pdf_settings.h"
#include "pagectl/pdfctrl_document.h"

namespace page_insert_test {

namespace {

// Inserts pages into a paper PDF and checks the resulting file with external tools run through the
// shell. InsertSh returns what a command printed, including a final newline, which is why some
// expected texts end in one. Tests check HaveTools first, then build the paper with
// OpenThreePages. Paper() asks the document for its path each time, so checks after an insertion
// read the file that the document uses then.
std::string InsertSh(const std::string& command) { return fptest::RunCommand(command).text; }

// command -v prints one line for each tool found, so a count of 4 means that none is missing.
bool HaveTools() {
  return InsertSh("for t in qpdf pdfinfo pdftoppm compare; do command -v $t; done | wc -l") == "4\n";
}

// Keeps spaces and shell characters in a path literal. The string itself must not contain a single
// quote, which would end the quoting.
std::string InsertQuote(const std::string& s) { return "'" + s + "'"; }

class PageInsert : public fmttest::FormatFixture {
protected:
  // A paper of three pages from qpdf: blank 612 x 792, the example's order
  // form (A4, drawn), blank 420 x 595.
  void OpenThreePages() {
    const std::string one = dir.file("one.pdf"), three = dir.file("three.pdf"), paper = dir.file("qpaper.pdf");
    std::ofstream(one, std::ios::binary) << fmttest::MakePdf({{612, 792}});
    std::ofstream(three, std::ios::binary) << fmttest::MakePdf({{420, 595}});
    InsertSh("qpdf --empty --pages " + InsertQuote(one) + " " + InsertQuote(FORMPEN_SOURCE_DIR "/examples/order_form_paper.pdf") +
       " " + InsertQuote(three) + " -- " + InsertQuote(paper));
    doc().OpenInternalFile(true, icu::UnicodeString::fromUTF8(paper), false);
    ASSERT_EQ(doc().GetPageCount(), 3);
    doc().m_currentPage = 1;
    doc().m_internalFileType = 4;
  }
  std::string Paper() { return fmttest::Utf8(doc().GetTempFileName()); }
  // Cuts out the text between "size:" and " pts" in pdfinfo's line for the page; the 5 is the
  // length of "size:". Leading blanks remain, so callers use Trim. An empty string means that no
  // size was found.
  std::string PageSize(int page) {
    const std::string info =
        InsertSh("pdfinfo -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + InsertQuote(Paper()));
    const size_t at = info.find("size:");
    return at == std::string::npos ? "" : info.substr(at + 5, info.find(" pts", at) - at - 5);
  }
  std::string Trim(std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
  }
};

TEST_F(PageInsert, TwoBlankPagesAtTheFrontMoveTheObjectsBack) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf, poppler-utils or ImageMagick missing";
  OpenThreePages();
  CPWObject* onFirst = Add(PWOBJ_RECT, {100, 100, 900, 900});
  const int32_t id = onFirst->GetId();
  // Gives the document something to undo, so that CanUndo being false later shows that the
  // insertion dropped the history.
  doc().PushUndo(new CUndoObject(CUndoObject::kChanged), true);
  // An empty list asks for blank pages: two of them, starting at position 1, with the size in
  // points. Old page 1 becomes page 3 and takes its rectangle along.
  ASSERT_TRUE(InsertPages(doc(), icu::UnicodeString(), 2, 1, 595.28f, 841.89f));
  EXPECT_EQ(InsertSh("qpdf --show-npages " + InsertQuote(Paper())), "5\n");
  EXPECT_EQ(doc().GetPageCount(), 5);
  EXPECT_EQ(Trim(PageSize(1)), "595.28 x 841.89");
  EXPECT_EQ(Trim(PageSize(2)), "595.28 x 841.89");
  EXPECT_EQ(Trim(PageSize(3)), "612 x 792");
  EXPECT_EQ(Trim(PageSize(5)), "420 x 595");
  ASSERT_EQ(doc().GetPage(3).size(), 1u);
  EXPECT_EQ(doc().GetPage(3)[0]->GetId(), id);
  EXPECT_TRUE(doc().GetPage(1).empty());
  EXPECT_EQ(doc().m_currentPage, 1);
  EXPECT_FALSE(doc().CanUndo());
  EXPECT_TRUE(doc().IsModified());
}

TEST_F(PageInsert, ACopyOfPageTwoAppendedRendersAsPageTwo) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf, poppler-utils or ImageMagick missing";
  OpenThreePages();
  // The list names the page to copy, so count and size are 0. Position 4 is one behind the last of
  // three pages and therefore appends.
  ASSERT_TRUE(InsertPages(doc(), u"2", 0, 4, 0, 0));
  ASSERT_EQ(doc().GetPageCount(), 4);
  EXPECT_EQ(doc().m_currentPage, 4);
  const std::string a = dir.file("p2"), b = dir.file("p4");
  InsertSh("pdftoppm -r 36 -png -f 2 -l 2 -singlefile " + InsertQuote(Paper()) + " " + InsertQuote(a));
  InsertSh("pdftoppm -r 36 -png -f 4 -l 4 -singlefile " + InsertQuote(Paper()) + " " + InsertQuote(b));
  // The metric AE counts differing pixels and goes to the error output, hence the redirection;
  // null: discards the difference image. "0" means that the two pages are identical.
  EXPECT_EQ(InsertSh("compare -metric AE " + InsertQuote(a + ".png") + " " + InsertQuote(b + ".png") + " null: 2>&1"), "0");
  // The first page differs from the drawn one: the comparison can fail.
  const std::string c = dir.file("p1");
  // The first page has another size, so it is scaled to that of the A4 picture: at 36 dpi, 595.28
  // / 2 gives 298 and 841.89 / 2 gives 421. The difference then comes from the content.
  InsertSh("pdftoppm -r 36 -png -f 1 -l 1 -scale-to-x 298 -scale-to-y 421 -singlefile " + InsertQuote(Paper()) + " " + InsertQuote(c));
  EXPECT_NE(InsertSh("compare -metric AE " + InsertQuote(c + ".png") + " " + InsertQuote(a + ".png") + " null: 2>&1"), "0");

  // A list that selects no page adds none but writes the paper anew.
  ASSERT_TRUE(InsertPages(doc(), u"9", 0, 1, 0, 0));
  EXPECT_EQ(doc().GetPageCount(), 4);
}

// A paper whose permissions forbid changes is neither copied nor drawn into
// an unprotected one: the insertion is refused and nothing changes.
TEST_F(PageInsert, AProtectedPaperRefusesInsertionAndChangesNothing) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf, poppler-utils or ImageMagick missing";
  OpenThreePages();
  const std::string protectedPaper = dir.file("protected.pdf");
  // With an empty user password the file opens without asking, so what stops the insertion is the
  // permissions and not a failed opening.
  InsertSh("qpdf --encrypt '' owner 256 --modify=none --extract=n -- " + InsertQuote(Paper()) + " " +
           InsertQuote(protectedPaper));
  ASSERT_NE(InsertSh("qpdf --show-encryption " + InsertQuote(protectedPaper)).find("modify"), std::string::npos);
  doc().DeleteContents();
  doc().m_openKind = doc().m_internalFileType = 4;
  doc().OpenInternalFile(true, icu::UnicodeString::fromUTF8(protectedPaper), false);
  ASSERT_EQ(doc().GetPageCount(), 3);
  doc().m_currentPage = 1;
  Add(PWOBJ_RECT, {100, 100, 900, 900});
  doc().PushUndo(new CUndoObject(CUndoObject::kChanged), true);
  // Cleared after the object and the undo step are in place, so that a flag found set later can
  // only come from the insertions.
  doc().SetModifiedFlag(false);
  // Reading from standard input keeps the file name out of the result, so the sums compare
  // contents alone.
  const std::string before = InsertSh("md5sum < " + InsertQuote(Paper()));
  const icu::UnicodeString paperName = doc().GetTempFileName();

  // Keeps the number and text of each message, so that the reason inside the text can be checked
  // too.
  struct Texts : CPWScriptedDialogs {
    std::vector<std::pair<uint32_t, icu::UnicodeString>> shown;
    void Message(uint32_t id, const icu::UnicodeString& text) override { shown.push_back({id, text}); }
  } texts;
  SetCommandDialogs(&texts);
  // Blank pages and copied pages are both tried, as each has to be refused with its own message.
  const bool inserted = InsertPages(doc(), icu::UnicodeString(), 2, 1, 595.28f, 841.89f);
  const bool copied = InsertPages(doc(), u"1", 0, 4, 0, 0);
  // The fixture's dialogs return before the checks, because texts is local to this test.
  SetCommandDialogs(&dialogs);
  EXPECT_FALSE(inserted);
  EXPECT_FALSE(copied);
  ASSERT_EQ(texts.shown.size(), 2u);
  EXPECT_EQ(texts.shown[0].first, 23100u);
  EXPECT_NE(texts.shown[0].second.indexOf(FormpenLoadString(23101)), -1);
  // Nothing of the document moved: paper, pages, objects, undo, modified flag.
  EXPECT_EQ(doc().GetTempFileName(), paperName);
  EXPECT_EQ(InsertSh("md5sum < " + InsertQuote(Paper())), before);
  EXPECT_EQ(doc().GetPageCount(), 3);
  EXPECT_EQ(doc().GetPage(1).size(), 1u);
  EXPECT_TRUE(doc().CanUndo());
  EXPECT_FALSE(doc().IsModified());
  EXPECT_TRUE(doc().HasCurrentPage());
}

// Pages written under PDF settings that lock the file with a password: the
// new paper asks for it, and when that is declined the document keeps its
// old paper, pages, objects and undo.
TEST_F(PageInsert, ANewPaperThatDoesNotOpenLeavesTheOldOne) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf, poppler-utils or ImageMagick missing";
  OpenThreePages();
  Add(PWOBJ_RECT, {100, 100, 900, 900});
  doc().PushUndo(new CUndoObject(CUndoObject::kChanged), true);
  const std::string before = InsertSh("md5sum < " + InsertQuote(Paper()));
  const icu::UnicodeString paperName = doc().GetTempFileName();
  // Comparing this pointer later shows that the open document was kept, not closed and opened
  // again from the same file.
  const Viewkit::PDFCtrlDocument* opened = doc().m_pPdfDocument.get();
  CPWPdfSettings locked;
  locked.m_security.m_bSetUserPassword = 1;
  locked.m_security.m_strUserPassword = u"secret";
  AppContext& app = GetAppContext();
  CPWPdfSettings* settings = app.pdfSettings;
  const auto ask = app.askPassword;
  int asked = 0;
  app.pdfSettings = &locked;
  // The comma counts the question and then returns false, which declines it. A count of 1 shows
  // that a refusal is not followed by another question.
  app.askPassword = [&](const icu::UnicodeString&, icu::UnicodeString&) { return ++asked, false; };
  const bool inserted = InsertPages(doc(), icu::UnicodeString(), 2, 1, 595.28f, 841.89f);
  // Both settings refer to locals of this test, so they are restored before any check.
  app.pdfSettings = settings;
  app.askPassword = ask;
  EXPECT_FALSE(inserted);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(fmttest::Utf8(doc().GetTempFileName()), fmttest::Utf8(paperName));
  EXPECT_EQ(InsertSh("md5sum < " + InsertQuote(Paper())), before);
  EXPECT_EQ(doc().m_pPdfDocument.get(), opened);
  EXPECT_EQ(doc().GetPageCount(), 3);
  EXPECT_EQ(doc().GetPage(1).size(), 1u);
  EXPECT_TRUE(doc().CanUndo());
  EXPECT_TRUE(doc().HasCurrentPage());
  EXPECT_EQ(doc().m_internalFileType, 4);
}

// Holds both directions of the hooks. The test sets answer, ok, yes and chosen as replies; the
// hooks fill confirmations, filter, defaultExtension and proposed with what they were passed.
struct InsertAnswers {
  CPWInsertPagesRequest answer;
  bool ok = true, yes = true;
  std::vector<std::string> confirmations;
  icu::UnicodeString chosen;
  std::string filter, defaultExtension, proposed;
};

TEST_F(PageInsert, CommandsAskConfirmAndSaveThePaperWhole) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf, poppler-utils or ImageMagick missing";
  OpenThreePages();
  InsertAnswers a;
  // A copy of the hooks to put back at the end, since the lambdas below capture the local a by
  // reference.
  CPWPageInsertHooks saved = GetPageInsertHooks();
  CPWPageInsertHooks& h = GetPageInsertHooks();
  h.blankPagesDialog = [&](CPWInsertPagesRequest& r) {
    // The request arrives with the page count filled in, which must be read before the answer
    // overwrites it.
    EXPECT_EQ(r.pageCount, 3);
    r = a.answer;
    return a.ok;
  };
  h.confirm = [&](const icu::UnicodeString& t) {
    a.confirmations.push_back(fmttest::Utf8(t));
    return a.yes;
  };
  h.saveFile = [&](const icu::UnicodeString& filter, const icu::UnicodeString& ext, const icu::UnicodeString& proposed,
                   icu::UnicodeString& path) {
    a.filter = fmttest::Utf8(filter);
    a.defaultExtension = fmttest::Utf8(ext);
    a.proposed = fmttest::Utf8(proposed);
    path = a.chosen;
    return a.ok;
  };
  app.settings->m_unitType = 0;
  // Two pages after page 3 become pages 4 and 5, and the first of them becomes the current page.
  // With unit type 0 the size is in millimetres: 210 / 25.4 * 72 = 595.276 points.
  a.answer.page = 3;
  a.answer.after = true;
  a.answer.count = 2;
  a.answer.width = 210;
  a.answer.height = 297;
  // No: nothing changes.
  a.yes = false;
  ASSERT_TRUE(Run(cmdid::kInsertBlankPages));
  ASSERT_EQ(a.confirmations.size(), 1u);
  // rfind with position 0 tests only the start of the text, so whatever follows the first sentence
  // is free.
  EXPECT_EQ(a.confirmations[0].rfind("3 ページ目の 後ろ に 白紙ページを 2 枚 挿入します。", 0), 0u) << a.confirmations[0];
  EXPECT_EQ(doc().GetPageCount(), 3);
  a.yes = true;
  ASSERT_TRUE(Run(cmdid::kInsertBlankPages));
  ASSERT_EQ(doc().GetPageCount(), 5);
  EXPECT_EQ(doc().m_currentPage, 4);
  // 210 x 297 mm.
  EXPECT_EQ(Trim(PageSize(4)), "595.276 x 841.89");
  EXPECT_EQ(Trim(PageSize(3)), "420 x 595");
  doc().m_insertMode = 58;
  EXPECT_FALSE(Update(cmdid::kInsertBlankPages).m_bEnabled);
  doc().m_insertMode = 0;

  // The paper saved elsewhere: byte for byte, over an existing file.
  doc().m_openKind = 3;
  // The proposed name joins two sources: folder and base name from the document's path, extension
  // from the source file with its case kept, giving "order.JPG".
  doc().m_sourcePath = icu::UnicodeString::fromUTF8(dir.file("scan.JPG"));
  std::ofstream(dir.file("scan.JPG")) << "x";
  doc().SetPathName(icu::UnicodeString::fromUTF8(dir.file("order.fpjx")), false);
  const std::string target = dir.file("saved.jpg");
  // The target already has contents, so the comparison below also shows that they were replaced
  // entirely.
  std::ofstream(target) << "old contents";
  a.chosen = icu::UnicodeString::fromUTF8(target);
  ASSERT_TRUE(Update(cmdid::kSavePaperFile).m_bEnabled);
  ASSERT_TRUE(Run(cmdid::kSavePaperFile));
  EXPECT_EQ(a.proposed, dir.file("order.JPG"));
  EXPECT_EQ(a.defaultExtension, "*.JPG");
  EXPECT_EQ(a.filter.rfind("画像 ファイル", 0), 0u) << a.filter;
  // cmp prints nothing for equal files and echo runs only on success, so "same" stands for
  // equality. The comparison is with the document's temporary paper, not with scan.JPG.
  EXPECT_EQ(InsertSh("cmp " + InsertQuote(Paper()) + " " + InsertQuote(target) + " && echo same"), "same\n");
  // A copy that cannot be made: the message, and an existing file stays.
  a.chosen = icu::UnicodeString::fromUTF8(dir.file("no such folder/x.pdf"));
  // The folder does not exist, so the copy fails; the command still counts as run and reports the
  // failure by a message.
  ASSERT_TRUE(Run(cmdid::kSavePaperFile));
  EXPECT_EQ(dialogs.messages.back(), 21912u);
  doc().m_openKind = 4;
  EXPECT_FALSE(Update(cmdid::kSavePaperFile).m_bEnabled);
  GetPageInsertHooks() = saved;
}

}  // namespace

}  // namespace page_insert_test
