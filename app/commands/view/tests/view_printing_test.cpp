// Printing from the page view: which page and record each sheet shows, the
// options between the document and the dialog, and the printed PDF read back
// by pdfinfo and pdftotext; the edge-correction fields of the dialog.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../document/tests/format_test_util.h"
#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/merge_data.h"
#include "document/pw_settings.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_text_object.h"
#include "pageview/view_printing.h"
#include "pdfoutput/document_pdf_output.h"
#include "win32/winspool.h"
#include "fptest/run_command.h"

namespace view_printing_test {

namespace fs = std::filesystem;

namespace {

std::string printOutput(const std::string& cmd) { return fptest::RunCommand(cmd).text; }

// The single quotes let the shell take a path with blanks, such as "text paper.pdf", as one
// argument. The path must not hold a single quote itself, since that would end the quoting early.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Gives 0 when pdfinfo prints no "Pages:" line, as for a file that was not written. A test then
// fails on its page count instead of ending in an exception from std::stoi.
int pdfPages(const std::string& pdf) {
  const std::string info = printOutput("pdfinfo " + quoted(pdf) + " 2>/dev/null");
  const size_t at = info.find("Pages:");
  // The 6 is the length of "Pages:". std::stoi skips the blanks that follow and stops at the end
  // of the line, so "Pages:          7" gives 7.
  return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
}

// Blanks, line ends and form feeds are dropped, so a comparison does not depend on how pdftotext
// lays the words out. A page without text gives an empty string, which the tests use as the sign
// of an empty sheet.
std::string pageText(const std::string& pdf, int page) {
  std::string t = printOutput("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                              quoted(pdf) + " - 2>/dev/null");
  std::string out;
  for (char c : t)
    if (c != '\n' && c != '\f' && c != ' ') out += c;
  return out;
}

// The left and top of the first word on page 1 (pdftotext -bbox), in points.
bool firstWordAt(const std::string& pdf, double& x, double& y) {
  // With -bbox, pdftotext writes HTML in which a word element carries its box as attributes. Its y
  // runs downwards from the top of the page, so a sheet moved down gives a larger yMin.
  const std::string html = printOutput("pdftotext -f 1 -l 1 -bbox " + quoted(pdf) + " - 2>/dev/null");
  const size_t w = html.find("<word ");
  if (w == std::string::npos) return false;
  // Both searches start at the word element found above, so the numbers come from that word and
  // not from markup before it.
  const size_t xa = html.find("xMin=\"", w), ya = html.find("yMin=\"", w);
  if (xa == std::string::npos || ya == std::string::npos) return false;
  // The 6 skips the attribute's name, equals sign and opening quote. std::stod stops at the
  // closing quote.
  x = std::stod(html.substr(xa + 6));
  y = std::stod(html.substr(ya + 6));
  return true;
}

// A PDF whose pages say "PaperN" in Helvetica (sizes in points).
std::string paperWithText(int pages) {
  // The place in this vector decides an object's number, starting from 1: catalog 1, page tree 2,
  // font 3, then a page and its content in turn. Page i (from 0) is object 4 + 2i and its content
  // 5 + 2i, so three pages are 4, 6 and 8 with contents 5, 7 and 9. An object inserted before the
  // pages would shift these references.
  std::vector<std::string> objects;
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int i = 0; i < pages; ++i) {
    const std::string content = "BT /F1 20 Tf 300 100 Td (Paper" + std::to_string(i + 1) + ") Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  return fptest::AssemblePdf(objects);
}

// A fixed list of one default queue, so the tests do not depend on the printers set up on the
// machine that runs them.
struct OneQueue : fpwin32::PrinterSource {
  std::vector<fpwin32::PrinterDestination> destinations() const override {
    fpwin32::PrinterDestination d;
    d.name = u"Sheet Queue";
    d.isDefault = true;
    return {d};
  }
};

class ViewPrinting : public fmttest::FormatFixture {
protected:
  void SetUp() override {
    FormatFixture::SetUp();
    // The source is passed as a pointer to a member of this fixture, so the fixture must take it
    // back before it is destroyed.
    fpwin32::SetPrinterSource(&queue);
  }
  void TearDown() override {
    // Reset first, while the queue still exists; otherwise a later test could reach a printer
    // source that is gone.
    fpwin32::SetPrinterSource(nullptr);
    FormatFixture::TearDown();
  }
  // Three pages, a repeating field box on page 2, five records.
  CPWObject* MergeForm() {
    OpenPaper({{595, 842}, {595, 842}, {595, 842}});
    // The new object goes to the current page, so page 2 is made current before Add. The page is
    // set back to 1 at the end, where the tests expect to start.
    doc().m_currentPage = 2;
    CPWObject* field = Add(PWOBJ_FIELDBOX, {1440, 1440, 5000, 2000}, false);
    field->SetRepeatData(true);
    EXPECT_TRUE(SetDataSourceText(doc(), "r1\nr2\nr3\nr4\nr5\n"));
    // Puts a record's value into the field. The tests rely on the first record, "r1", being the
    // one shown before and after a job.
    ApplyDataSourceRow(doc(), false);
    doc().m_currentPage = 1;
    return field;
  }
  std::string PaperFile(int pages) {
    const std::string path = dir.file("text paper.pdf");
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before its path is returned.
    std::ofstream(path, std::ios::binary) << paperWithText(pages);
    return path;
  }
  // The ASSERT leaves just this helper when the page count is wrong, not the test that called it.
  void OpenFile(const std::string& path, int pages) {
    doc().OpenInternalFile(true, icu::UnicodeString::fromUTF8(path), false);
    ASSERT_EQ(doc().GetPageCount(), pages);
    doc().m_currentPage = 1;
    doc().m_internalFileType = 4;
  }
  // Builds the answer from the document's settings as they are at this call, so a test must change
  // the settings before it asks for an answer. The range starts as all pages (0), and the callback
  // then changes the fields that the test is about.
  CPWScriptedDialogs::Answer PrintAnswer(std::function<void(CPWPrintRequest&)> change) {
    CPWScriptedDialogs::Answer a;
    CPWPrintRequest r;
    FillPrintRequest(doc(), r);
    r.rangeKind = 0;
    change(r);
    a.print = r;
    return a;
  }
  OneQueue queue;
};

TEST_F(ViewPrinting, SheetsFollowTheMergePageAndTheRecords) {
  CPWObject* field = MergeForm();
  // Reads the field's value at the moment of the call, so it shows which record PrepareSheet has
  // just put in place.
  auto shown = [&] { return fmttest::Utf8(dynamic_cast<CPWTextObject*>(field)->GetValueText()); };
  struct Case {
    bool allPages;
    int32_t sheets;
    std::vector<int32_t> pages;
    std::vector<std::string> texts;  // the field's value on each sheet that shows page 2
  };
  // Without all-pages merge only page 2 repeats: 1 + 5 + 1 = 7 sheets. With it the three pages
  // repeat for each of five records: 3 x 5 = 15 sheets.
  const Case cases[] = {
      {false, 7, {1, 2, 2, 2, 2, 2, 3}, {"r1", "r2", "r3", "r4", "r5"}},
      {true, 15, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}, {"r1", "r2", "r3", "r4", "r5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allPages);
    doc().m_bAllPagesRepeat = c.allPages;
    CPWMergePrinting job(doc());
    // Passed by reference: it goes in as a document page and comes back as the sheet on which that
    // page first appears. Page 3 comes after page 1 and five copies of page 2, hence 1 + 5 + 1 =
    // 7.
    int32_t current = 3;
    EXPECT_EQ(job.CountSheets(current), c.sheets);
    EXPECT_EQ(current, c.allPages ? 3 : 7);  // page 3 is sheet 7 without all-pages merge
    job.Begin();
    EXPECT_TRUE(doc().m_bOutputting);
    std::vector<int32_t> pages;
    std::vector<std::string> texts;
    for (int32_t sheet = 1; sheet <= c.sheets; ++sheet) {
      pages.push_back(job.PrepareSheet(sheet));
      EXPECT_EQ(doc().m_outputPageNo, sheet);
      // The field lies on page 2, so its value is taken on the sheets of that page alone.
      if (pages.back() == 2) texts.push_back(shown());
    }
    // One sheet past the last gives 0, which is no valid page, as pages count from 1.
    EXPECT_EQ(job.PageOfSheet(c.sheets + 1), 0);
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(texts, c.texts);
    // Sheet 7 with all-pages merge is page 1 of record 3; afterwards the
    // first record shows again.
    if (c.allPages) { EXPECT_EQ(job.PageOfSheet(7), 1); }
    // After End the document must be usable for editing again: the first record back in the field,
    // the output mark off and the sheet number 0.
    job.End(false);
    EXPECT_EQ(shown(), "r1");
    EXPECT_FALSE(doc().m_bOutputting);
    EXPECT_EQ(doc().m_outputPageNo, 0);
  }
}

TEST_F(ViewPrinting, WithoutRepeatingFieldsTheDocumentPrintsItsPagesOnce) {
  CPWObject* field = MergeForm();
  // The five records stay in the data source; what goes is the field's wish to repeat. The three
  // pages are then counted once.
  field->SetRepeatData(false);
  CPWMergePrinting job(doc());
  int32_t current = 1;
  EXPECT_EQ(job.CountSheets(current), 3);
  // No field objects at all: the same.
  OpenPaper({{595, 842}, {595, 842}});
  // The same job object counts again after another document was opened, so the count must come
  // from the document as it is now and not from the earlier call.
  EXPECT_EQ(job.CountSheets(current), 2);
}

TEST_F(ViewPrinting, ThePrintedFileHasASheetPerRecordWithItsValue) {
  MergeForm();
  const std::string out = dir.file("merged sheets.pdf");
  Answer(PrintAnswer([](CPWPrintRequest&) {}));
  ASSERT_EQ(PrintDocument(doc(), 1, false, {}, icu::UnicodeString::fromUTF8(out)), CPWPrintCommandResult::kPrinted);
  ASSERT_EQ(pdfPages(out), 7);
  // The dialog's highest page number counts sheets, not the three document pages; otherwise a user
  // could not choose sheets 4 to 7.
  EXPECT_EQ(dialogs.lastPrint.maxPage, 7);
  EXPECT_EQ(dialogs.lastPrint.flags, 0x40004u);
  // Sheet 1 is page 1, so record n stands on sheet n + 1: sheet 2 shows "r1" and sheet 6 shows
  // "r5".
  for (int sheet = 2; sheet <= 6; ++sheet) EXPECT_EQ(pageText(out, sheet), "r" + std::to_string(sheet - 1)) << sheet;
  EXPECT_EQ(pageText(out, 1), "");
  EXPECT_EQ(pageText(out, 7), "");

  // A range of sheets 3..4.
  const std::string part = dir.file("part.pdf");
  // The range is in sheets as well. Sheets 3 and 4 are two copies of page 2, with records 2 and 3.
  Answer(PrintAnswer([](CPWPrintRequest& r) {
    r.rangeKind = 2;
    r.fromPage = 3;
    r.toPage = 4;
  }));
  ASSERT_EQ(PrintDocument(doc(), 1, false, {}, icu::UnicodeString::fromUTF8(part)), CPWPrintCommandResult::kPrinted);
  ASSERT_EQ(pdfPages(part), 2);
  EXPECT_EQ(pageText(part, 1), "r2");
  EXPECT_EQ(pageText(part, 2), "r3");
}

// What an output page shows: its paper page and, on the merge page, the
// record the field holds ("2/r3"; a page without a value is its number alone).
std::string PageLabel(std::string text) {
  // For "Paper2r3" the digit after "Paper" gives "2", erasing six characters leaves "r3", and the
  // label is "2/r3". The search also copes with a value that comes before the paper's text. One
  // digit is read, so page numbers must stay below 10.
  const size_t at = text.find("Paper");
  if (at == std::string::npos) return "?" + text;
  std::string label(1, text[at + 5]);
  text.erase(at, 6);
  if (!text.empty()) label += "/" + text;
  return label;
}

// A file that pdfinfo cannot read counts as 0 pages and gives an empty list, which fails against
// the expected labels.
std::vector<std::string> PageLabels(const std::string& pdf) {
  std::vector<std::string> labels;
  for (int page = 1, pages = pdfPages(pdf); page <= pages; ++page) labels.push_back(PageLabel(pageText(pdf, page)));
  return labels;
}

// The PDF output and printing give the same pages for each range: all pages,
// the page shown (a document page, which comes out after the further copies
// of a merge page before it) and a range of output pages, with a merge page
// repeated per record and with every page repeated.
TEST_F(ViewPrinting, PdfOutputAndPrintingGiveTheSamePages) {
  InstallDocumentPdfOutput();
  const std::string paper = PaperFile(3);
  // These are the range numbers of the PDF output options. The print dialog counts differently, 0
  // for all pages, 1 for the current page and 2 for a range, so the print answer below converts
  // them.
  enum Kind { kAll = 1, kCurrent = 2, kRange = 3 };
  struct Case {
    int32_t mergePage;  // the page of the repeating field; 0 a field that does not repeat, -1 none
    int32_t records;
    bool allPages;
    int32_t current;
    Kind kind;
    int32_t from, to;  // a range; for all pages, what the range fields were left at
    std::vector<std::string> pages;
  };
  const std::vector<std::string> seven = {"1", "2/r1", "2/r2", "2/r3", "2/r4", "2/r5", "3"};
  // In the rows with 12 records page 1 takes sheets 1 to 12, so page 2 is sheet 13 and must still
  // come out as "2". In the row with every page repeated and the range 4 to 6, sheets 1 to 3
  // belong to record 1, so the range is the whole of record 2.
  const Case cases[] = {
      {2, 5, false, 3, kCurrent, 0, 0, {"3"}},
      {2, 5, false, 2, kCurrent, 0, 0, {"2/r1"}},
      {2, 5, false, 1, kCurrent, 0, 0, {"1"}},
      {1, 12, false, 2, kCurrent, 0, 0, {"2"}},
      {1, 12, false, 3, kCurrent, 0, 0, {"3"}},
      {3, 4, false, 3, kCurrent, 0, 0, {"3/r1"}},
      {2, 5, false, 3, kAll, 1, 7, seven},
      {2, 5, false, 1, kAll, 1, 4, seven},
      {2, 5, false, 3, kRange, 3, 6, {"2/r2", "2/r3", "2/r4", "2/r5"}},
      {2, 5, false, 1, kRange, 6, 7, {"2/r5", "3"}},
      {2, 3, true, 3, kCurrent, 0, 0, {"3"}},
      {2, 3, true, 2, kCurrent, 0, 0, {"2/r1"}},
      {2, 3, true, 2, kAll, 1, 2, {"1", "2/r1", "3", "1", "2/r2", "3", "1", "2/r3", "3"}},
      {2, 3, true, 1, kRange, 4, 6, {"1", "2/r2", "3"}},
      {0, 5, false, 3, kCurrent, 0, 0, {"3/r1"}},
      {0, 5, false, 1, kAll, 1, 3, {"1", "2", "3/r1"}},
      {-1, 0, false, 2, kCurrent, 0, 0, {"2"}},
      {-1, 0, true, 3, kAll, 1, 3, {"1", "2", "3"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("merge page " + std::to_string(c.mergePage) + ", " + std::to_string(c.records) + " records" +
                 (c.allPages ? ", every page repeated" : "") + ", page " + std::to_string(c.current) +
                 " shown, range " + std::to_string(c.kind) + " " + std::to_string(c.from) + "-" + std::to_string(c.to));
    // Opened anew for each case, so that the field, the records and the settings of the case
    // before do not carry over.
    OpenFile(paper, 3);
    // Deletes the first object until the page is empty. The later ones move up, so index 0 stays
    // right while the list shrinks.
    for (int32_t p = 1; p <= 3; ++p)
      while (!doc().GetPage(p).empty()) doc().DeletePageObject(p, 0, false, true);
    if (c.mergePage != -1) {
      // Chooses the page that Add puts the field on. A mergePage of 0 puts a field that does not
      // repeat on page 3, which then shows the first record once as "3/r1".
      doc().m_currentPage = c.mergePage > 0 ? c.mergePage : 3;
      Add(PWOBJ_FIELDBOX, {1440, 1440, 5000, 2000}, false)->SetRepeatData(c.mergePage > 0);
      std::string data;
      for (int r = 1; r <= c.records; ++r) data += "r" + std::to_string(r) + "\n";
      ASSERT_TRUE(SetDataSourceText(doc(), data));
      ApplyDataSourceRow(doc(), false);
    }
    doc().m_bAllPagesRepeat = c.allPages;
    doc().m_currentPage = c.current;
    doc().m_printSettings.m_printFlags = 2;

    // ファイル > PDF出力 with the range chosen in its dialog.
    const std::string written = dir.file("written " + std::to_string(++n) + ".pdf");
    CPWScriptedDialogs::Answer save = CPWScriptedDialogs::Text(icu::UnicodeString::fromUTF8(written));
    CPWOutputOptions options;
    options.rangeKind = c.kind;
    // For the current page the range fields are left at 1 to 1 on purpose. With page 3 shown,
    // output that read them would give "1" instead of the expected "3".
    options.firstPage = c.kind == kCurrent ? 1 : c.from;
    options.lastPage = c.kind == kCurrent ? 1 : c.to;
    save.options = options;
    Answer(save);
    ASSERT_TRUE(doccmd::GetDocCommands().Execute(doc(), cmdid::kPdfOutput));
    // The dialog gets the document page, not the sheet: page 3 stays 3 even where it is sheet 7.
    EXPECT_EQ(dialogs.lastSave.options.currentPage, c.current);

    // 印刷 with the same range in the print dialog, into a file.
    const std::string printed = dir.file("printed " + std::to_string(n) + ".pdf");
    Answer(PrintAnswer([&](CPWPrintRequest& r) {
      r.objectsOnly = false;
      r.rangeKind = c.kind == kCurrent ? 1 : c.kind == kRange ? 2 : 0;
      r.fromPage = c.kind == kCurrent ? 1 : c.from;
      r.toPage = c.kind == kCurrent ? 1 : c.to;
    }));
    ASSERT_EQ(PrintDocument(doc(), c.current, false, {}, icu::UnicodeString::fromUTF8(printed)),
              CPWPrintCommandResult::kPrinted);

    EXPECT_EQ(PageLabels(written), c.pages) << "PDF output";
    EXPECT_EQ(PageLabels(printed), c.pages) << "printing";
  }
}

// The job, and so the printed file, is named for the document without the
// window's modified mark.
TEST_F(ViewPrinting, TheJobTitleHasNoModifiedMark) {
  MergeForm();
  // The name has " *" of its own before the extension, so only the mark added at the end may go.
  // Removing each " *" would spoil the name and fail the last check.
  doc().SetTitle(u"注文書 *.fpjx");
  doc().SetModifiedFlag(true);
  ASSERT_EQ(doc().GetTitle(), icu::UnicodeString(u"注文書 *.fpjx *"));
  const std::string out = dir.file("titled.pdf");
  Answer(PrintAnswer([](CPWPrintRequest&) {}));
  ASSERT_EQ(PrintDocument(doc(), 1, false, {}, icu::UnicodeString::fromUTF8(out)), CPWPrintCommandResult::kPrinted);
  const std::string info = printOutput("pdfinfo " + quoted(out) + " 2>/dev/null");
  const size_t at = info.find("Title:");
  ASSERT_NE(at, std::string::npos) << info;
  // Takes the rest of the "Title:" line; the next statement removes the blanks that pdfinfo puts
  // before the value.
  std::string title = info.substr(at + 6, info.find('\n', at) - at - 6);
  title.erase(0, title.find_first_not_of(' '));
  EXPECT_EQ(title, "注文書 *.fpjx");
}

TEST_F(ViewPrinting, PaperObjectsOnlyAndCorrections) {
  const std::string paper = PaperFile(1);
  OpenFile(paper, 1);
  const std::string plain = dir.file("plain.pdf"), moved = dir.file("moved.pdf"), bare = dir.file("bare.pdf");
  // Unit 0 is millimetres, so the offsets 10 and 5 below are read as millimetres.
  app.settings->m_unitType = 0;
  Answer(PrintAnswer([](CPWPrintRequest& r) { r.objectsOnly = false; }));
  ASSERT_EQ(PrintDocument(doc(), 1, false, {}, icu::UnicodeString::fromUTF8(plain)), CPWPrintCommandResult::kPrinted);
  EXPECT_EQ(pageText(plain, 1), "Paper1");
  Answer(PrintAnswer([](CPWPrintRequest& r) {
    r.objectsOnly = false;
    r.offsetLeft = 10;
    r.offsetTop = 5;
  }));
  ASSERT_EQ(PrintDocument(doc(), 1, false, {}, icu::UnicodeString::fromUTF8(moved)), CPWPrintCommandResult::kPrinted);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_TRUE(firstWordAt(plain, x0, y0));
  ASSERT_TRUE(firstWordAt(moved, x1, y1));
  // 10 mm are 10 x 72 / 25.4 = 28.35 points, and 5 mm are 14.17. The tolerance of 0.2 point allows
  // for rounding on the way to the PDF.
  EXPECT_NEAR(x1 - x0, 28.35, 0.2);
  EXPECT_NEAR(y1 - y0, 14.17, 0.2);
  // Stored back in the document and as the defaults, in millimetres.
  EXPECT_EQ(doc().m_printSettings.m_printFlags & 2, 2);
  EXPECT_NEAR(doc().m_printSettings.m_adjustSize.width.GetValue().getRealValue(QXCommonNS::QXUnitMm), 10, 1e-4);
  EXPECT_NEAR(app.settings->m_pPrintSettings->m_adjustSize.height.GetValue().getRealValue(QXCommonNS::QXUnitMm), 5,
              1e-4);
  // The page holds no objects, so leaving out the paper must leave a sheet without text.
  Answer(PrintAnswer([](CPWPrintRequest& r) { r.objectsOnly = true; }));
  ASSERT_EQ(PrintDocument(doc(), 1, false, {}, icu::UnicodeString::fromUTF8(bare)), CPWPrintCommandResult::kPrinted);
  EXPECT_EQ(pageText(bare, 1), "");
}

TEST_F(ViewPrinting, APaperWithoutPrintPermissionPrintsObjectsOnly) {
  if (std::system("qpdf --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no qpdf";
  const std::string paper = PaperFile(1), locked = dir.file("no print.pdf");
  // The empty user password lets the file open without asking, while --print=none withholds the
  // right to print. Opening works and printing the paper does not, which is the case under test.
  ASSERT_EQ(std::system(("qpdf --encrypt '' owner 256 --print=none -- " + quoted(paper) + " " + quoted(locked))
                            .c_str()),
            0);
  OpenFile(locked, 1);
  EXPECT_FALSE(IsPaperPrintable(doc()));
  doc().m_printSettings.m_printFlags = 2 | 8;  // paper and annotations stored
  CPWPrintRequest r;
  FillPrintRequest(doc(), r);
  EXPECT_TRUE(r.objectsOnly);
  EXPECT_FALSE(r.annotations);
  EXPECT_FALSE(r.pagePrintable);
  // The dialog cannot turn the paper on.
  const std::string out = dir.file("locked out.pdf");
  // The answer asks for the paper in spite of the permission, so the check cannot rest on the
  // dialog's starting values: the print itself must leave the paper out.
  Answer(PrintAnswer([](CPWPrintRequest& q) { q.objectsOnly = false; }));
  ASSERT_EQ(PrintDocument(doc(), 1, false, {}, icu::UnicodeString::fromUTF8(out)), CPWPrintCommandResult::kPrinted);
  EXPECT_EQ(pageText(out, 1), "");
  OpenFile(paper, 1);
  EXPECT_TRUE(IsPaperPrintable(doc()));
}

TEST_F(ViewPrinting, CancelledDialogsChangeNothing) {
  MergeForm();
  doc().SetModifiedFlag(false);
  // A known starting value, so that both cancelled dialogs can be seen to leave it alone.
  doc().m_printSettings.m_printFlags = 2;
  Answer(CPWScriptedDialogs::Cancel());
  EXPECT_FALSE(OnPrintSetting(doc()));
  EXPECT_TRUE(dialogs.lastPrint.setupOnly);
  EXPECT_EQ(dialogs.lastPrint.flags, 0x14000Cu);
  EXPECT_FALSE(doc().IsModified());
  Answer(CPWScriptedDialogs::Cancel());
  EXPECT_EQ(PrintDocument(doc(), 1, false), CPWPrintCommandResult::kCancelled);
  EXPECT_EQ(doc().m_printSettings.m_printFlags, 2);
  EXPECT_EQ(doc().m_outputPageCount, 0);
  // Confirmed: stored, modified, and the defaults of the next document.
  Answer(PrintAnswer([](CPWPrintRequest& r) {
    r.fitToPaper = true;
    r.annotations = true;
  }));
  EXPECT_TRUE(OnPrintSetting(doc()));
  EXPECT_TRUE(doc().IsModified());
  // Fit to paper is 1, the paper 2 and annotations 8, together 11. The 2 was stored before and
  // must survive, as the answer did not ask for objects only.
  EXPECT_EQ(doc().m_printSettings.m_printFlags, 1 | 2 | 8);
  EXPECT_EQ(app.settings->m_pPrintSettings->m_printFlags, 1 | 2 | 8);
}

TEST_F(ViewPrinting, ARefusedJobReportsThePrintFailure) {
  MergeForm();
  Answer(PrintAnswer([](CPWPrintRequest&) {}));
  // A folder cannot take the output.
  EXPECT_EQ(PrintDocument(doc(), 1, false, {}, icu::UnicodeString::fromUTF8(dir.file(""))),
            CPWPrintCommandResult::kFailed);
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.messages.back(), 61702u);
  // The failed job must also end the output state, or the document would go on behaving as if it
  // were being printed.
  EXPECT_FALSE(doc().m_bOutputting);
  // The fixture's printer source knows a single queue with another name, so the job fails for want
  // of its printer.
  Answer(PrintAnswer([](CPWPrintRequest& r) { r.printer = u"No Such Queue"; }));
  EXPECT_EQ(PrintDocument(doc(), 1, false), CPWPrintCommandResult::kFailed);
}

TEST(PrintOffsetField, StepsLimitsAndValidation) {
  const pwprintfield::Unit mm = pwprintfield::UnitOf(0), in = pwprintfield::UnitOf(1);
  // Limits are whole numbers of the unit's smallest step. In inches that is a hundredth, so -196
  // and 197 stand for -1.96 and 1.97, and the range is not symmetric.
  EXPECT_EQ(in.minimum, -196);
  EXPECT_EQ(in.maximum, 197);
  struct Step {
    const char* text;
    int32_t step;
    bool inches;
    const char* result;
  };
  // A step is 0.1 mm or 0.01 inch, and the result stops at the limit: 49.96 + 0.1 = 50.06 becomes
  // "50.0". Empty text counts as 0, and 0.004 + 0.01 = 0.014 is written as "0.01".
  const Step steps[] = {
      {"49.96", 1, false, "50.0"}, {"50.0", 1, false, "50.0"}, {"0", -1, false, "-0.1"},
      {"-50", -1, false, "-50.0"}, {"", 1, false, "0.1"},      {"1.96", 1, true, "1.97"},
      {"1.97", 1, true, "1.97"},   {"-1.96", -1, true, "-1.96"}, {"0.004", 1, true, "0.01"},
  };
  for (const Step& s : steps)
    EXPECT_EQ(pwprintfield::StepLengthText(icu::UnicodeString::fromUTF8(s.text), s.step, s.inches ? in : mm),
              icu::UnicodeString::fromUTF8(s.result))
        << s.text;
  struct Check {
    const char* text;
    bool inches;
    const char* message;  // empty: accepted
  };
  // The millimetre rows let 50.9 pass and refuse 60, while in inches 1.98 is refused just past
  // 1.97. Empty text is accepted; text that is no number gets a message of its own, apart from the
  // one for the range.
  const Check checks[] = {
      {"12.7", false, ""},
      {"50.9", false, ""},  // its integer part is in range
      {"60", false, "入力された値は範囲外です。\r\n-50 ～ 50 の範囲で指定してください。"},
      {"-51", false, "入力された値は範囲外です。\r\n-50 ～ 50 の範囲で指定してください。"},
      {"", false, ""},
      {"abc", false, "指定された入力値は不正です。半角数字で入力してください。"},
      {"1.97", true, ""},
      {"1.98", true, "入力された値は範囲外です。\r\n-1.96 ～ 1.97 の範囲で指定してください。"},
      {"-1.96", true, ""},
  };
  for (const Check& c : checks) {
    icu::UnicodeString message;
    EXPECT_EQ(pwprintfield::Validate(icu::UnicodeString::fromUTF8(c.text), c.inches ? in : mm, message),
              std::string(c.message).empty())
        << c.text;
    // Checked for accepted text too, where the message must stay empty.
    EXPECT_EQ(message, icu::UnicodeString::fromUTF8(c.message)) << c.text;
  }
  EXPECT_DOUBLE_EQ(pwprintfield::ReadNumber(u"12.7"), 12.7);
  EXPECT_EQ(pwprintfield::Format(12.7, mm), icu::UnicodeString(u"12.7"));
}

}  // namespace

}  // namespace view_printing_test
