// The handle's life cycle, error reporting and the safe replacement of the output file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fpbase/atomic_file.h"
#include "pdf_context.h"
#include "test_support.h"

namespace life_cycle_test {

namespace {

// Index 0 is the current message and higher numbers go back in time; an index outside the history
// gives an empty string.
std::string Message(C_Pdf* pdf, int n = 0) {
  std::string s;
  pl_GetErrorMessage2(pdf, n).toUTF8String(s);
  return s;
}

std::string Wide(const char16_t* s) {
  std::string out;
  UnicodeString(s).toUTF8String(out);
  return out;
}

// Counts each entry directly in the folder, hidden ones too, so a leftover temporary file raises
// the number.
int FilesIn(const std::string& dir) {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++n;
  }
  return n;
}

// Writes one page with a rectangle; `between` runs while the page is open.
PL_ERROR WriteFile(const std::string& path, const std::function<void(C_Pdf*)>& between = nullptr,
                   bool clearBeforeFinish = false) {
  C_Pdf* pdf = nullptr;
  pl_Initial(&pdf, 5);
  // The results are ranked: a failed open or close comes first, then the code recorded on the
  // handle, then the result of pl_Finish.
  PL_ERROR first = pl_OpenPdf(pdf, path.c_str(), PL_COORD_PDF, 595, 842);
  pl_CreatePages(pdf);
  pl_CreatePage(pdf);
  pl_Rect(pdf, 10, 10, 100, 100);
  pl_Paint(pdf, PL_OP_f, 0);
  if (between) between(pdf);
  pl_ClosePage(pdf, false, false);
  pl_ClosePages(pdf);
  PL_ERROR close = pl_ClosePdf(pdf);
  if (!first) first = close;
  // Clearing must come after the close and before pl_Finish, because pl_Finish looks at the
  // recorded code when it decides whether the file is put in place.
  if (clearBeforeFinish) pl_ClearErrCode(pdf);
  // Copied now because pl_Finish sets the handle to null. An error from `between` is reported
  // through this value: pl_ClosePdf itself returns 0 even when an earlier call has failed.
  PL_ERROR recorded = pdf->errorCode;
  PL_ERROR fin = pl_Finish(&pdf);
  if (first) return first;
  return recorded ? recorded : fin;
}

TEST(LifeCycle, NullAndFinishedHandlesAnswerWithoutCrashing) {
  C_Pdf* pdf = nullptr;
  ASSERT_EQ(pl_Initial(&pdf, 5), 0);
  // pl_Finish clears only the variable it is given, so this copy still holds the old address. The
  // loop below expects the same answers for it as for a null handle, apart from the result of
  // pl_Finish.
  C_Pdf* stale = pdf;
  ASSERT_EQ(pl_Finish(&pdf), 0);
  EXPECT_EQ(pdf, nullptr);
  // The cast gives both list elements the same type; a bare nullptr would keep the list type from
  // being deduced.
  for (C_Pdf* h : {static_cast<C_Pdf*>(nullptr), stale}) {
    EXPECT_EQ(pl_OpenPdf(h, "/tmp/x.pdf", PL_COORD_PDF, 1, 1), kErrEmptyPointer);
    EXPECT_EQ(pl_CreatePages(h), kErrEmptyPointer);
    EXPECT_EQ(pl_CreatePage(h), kErrEmptyPointer);
    EXPECT_EQ(pl_LineTo(h, 1, 2), kErrEmptyPointer);
    EXPECT_EQ(pl_Paint(h, PL_OP_S, 0), kErrEmptyPointer);
    EXPECT_EQ(pl_SetColor(h, PL_OP_g, 0.5f, 0, 0, 0), kErrEmptyPointer);
    EXPECT_EQ(pl_ClosePage(h, false, false), kErrEmptyPointer);
    EXPECT_EQ(pl_ClosePages(h), kErrEmptyPointer);
    EXPECT_EQ(pl_ClosePdf(h), kErrEmptyPointer);
    EXPECT_EQ(pl_SetPdfVersion(h, 5), kErrEmptyPointer);
    EXPECT_EQ(Wide(pl_GetErrorMessage(h)), "");
    EXPECT_TRUE(pl_GetErrorMessage2(h, 0).isEmpty());
    pl_ClearErrCode(h);
    pl_ClearErrorMessage(h);
    pl_PutASCIIFilter(h, true);
    C_Pdf* copy = h;
    // Finishing a null handle counts as success, while finishing a stale one is an error. The
    // calls work on a copy, so that h keeps its value for the pl_Abort below.
    EXPECT_EQ(pl_Finish(&copy), h ? kErrEmptyPointer : 0);
    copy = h;
    pl_Abort(&copy);
  }
  EXPECT_EQ(pl_Finish(nullptr), 0);
  pl_Abort(nullptr);
  EXPECT_EQ(pl_Initial(nullptr, 5), kErrEmptyPointer);
}

// The stored value is kept within 0 to 5: 9 becomes 5, -2 becomes 0, and 3 is left alone.
TEST(LifeCycle, DecimalPlacesAreClamped) {
  for (auto [given, stored] : {std::pair{9, 5}, {-2, 0}, {3, 3}}) {
    C_Pdf* pdf = nullptr;
    ASSERT_EQ(pl_Initial(&pdf, given), 0);
    EXPECT_EQ(pdf->decimalPlaces, stored);
    pl_Finish(&pdf);
  }
}

TEST(LifeCycle, CallsOutOfOrderGiveEmptyPointerError) {
  C_Pdf* pdf = nullptr;
  pl_Initial(&pdf, 5);
  EXPECT_EQ(pl_LineTo(pdf, 10, 20), 0);  // no page: nothing happens
  // No document is open yet. The number in brackets in the messages below tells which call failed,
  // as the code is the same for all of them; pl_CreatePage adds no number.
  EXPECT_EQ(pl_CreatePage(pdf), kErrEmptyPointer);
  EXPECT_EQ(Message(pdf), "Empty Pointer Error");
  EXPECT_EQ(pl_ClosePage(pdf, false, false), kErrEmptyPointer);
  EXPECT_EQ(Message(pdf), "Empty Pointer Error (14)");
  EXPECT_EQ(pl_ClosePages(pdf), kErrEmptyPointer);
  EXPECT_EQ(Message(pdf), "Empty Pointer Error (15)");
  EXPECT_EQ(pl_ClosePdf(pdf), kErrEmptyPointer);
  EXPECT_EQ(Message(pdf), "Empty Pointer Error (16)");
  EXPECT_EQ(pl_ClosePdf_Temp(pdf), kErrEmptyPointer);
  EXPECT_EQ(Message(pdf), "Empty Pointer Error (17)");
  // Reopening succeeds as a no-op when nothing was temporarily closed.
  EXPECT_EQ(pl_ReOpenPdf(pdf), 0);
  pl_Finish(&pdf);
}

TEST(Errors, HistoryKeepsEarlierMessagesMostRecentFirst) {
  C_Pdf* pdf = nullptr;
  pl_Initial(&pdf, 5);
  // The first error finds an empty current message, so nothing moves to the history. The second
  // error then pushes the miter text to index 1.
  EXPECT_EQ(pl_SetMiterLimit(pdf, 0.5f), kErrMiterLimit);
  EXPECT_TRUE(pdf->errorHistory.empty());  // an empty message is not moved to the history
  EXPECT_EQ(pl_SetLineType(pdf, nullptr), kErrEmptyPointer);
  EXPECT_EQ(Message(pdf, 0), "Empty Pointer Error (25)");
  EXPECT_EQ(Message(pdf, 1), "Invalid Miter Limit Error");
  EXPECT_EQ(Message(pdf, 2), "");
  EXPECT_EQ(Message(pdf, -1), "");
  EXPECT_EQ(Wide(pl_GetErrorMessage(pdf)), "Empty Pointer Error (25)");
  // Code and text are cleared separately. This call resets the code and leaves the message
  // readable.
  pl_ClearErrCode(pdf);
  EXPECT_EQ(pdf->errorCode, 0);
  EXPECT_EQ(Wide(pl_GetErrorMessage(pdf)), "Empty Pointer Error (25)");
  pl_SetMiterLimit(pdf, 0);
  // The reverse case: the current message and the history go, but the recorded code stays, so
  // pl_Finish would still treat the document as failed.
  pl_ClearErrorMessage(pdf);
  EXPECT_EQ(pdf->errorCode, kErrMiterLimit);
  EXPECT_EQ(Message(pdf, 0), "");
  EXPECT_EQ(Message(pdf, 1), "");
  pl_Finish(&pdf);
}

// Every code that the writer's table lists, with the message number that goes with it.
struct CodeMessage {
  // A code can appear more than once, as 3323 does with messages 5 and 6, so it does not identify
  // a single text.
  int code;
  int message;
};
const CodeMessage kCodes[] = {
    {1001, 86}, {1002, 96}, {1003, 99}, {1005, 101}, {1010, 108}, {1011, 109}, {1019, 114},
    {2001, 56}, {2002, 57}, {2003, 58}, {2004, 53},  {2006, 59},  {2007, 60},  {2008, 55},
    {3220, 84}, {3221, 85}, {3222, 83}, {3301, 11},  {3303, 12},  {3304, 13},  {3305, 4},
    {3306, 14}, {3307, 18}, {3308, 43}, {3310, 46},  {3311, 15},  {3312, 16},  {3313, 17},
    {3314, 2},  {3315, 19}, {3316, 51}, {3317, 45},  {3318, 47},  {3319, 49},  {3320, 50},
    {3321, 3},  {3322, 7},  {3323, 5},  {3323, 6},   {3324, 52},  {3325, 62},  {3326, 63},
    {3328, 48}, {3331, 64}, {3332, 65}, {3333, 66},  {3334, 67},  {3335, 68},  {3336, 69},
    {3337, 70}, {3338, 71}, {3339, 72}, {3340, 21},  {3341, 22},  {3342, 23},  {3343, 24},
    {3344, 32}, {3345, 33}, {3346, 25}, {3346, 26},  {3347, 27},  {3347, 28},  {3348, 29},
    {3348, 30}, {3349, 20}, {3350, 73}, {3351, 37},  {3352, 35},  {3353, 36},  {3354, 38},
    {3355, 39}, {3356, 41}, {3357, 34}, {3358, 31},  {3359, 42},  {3361, 75},  {3362, 76},
    {3364, 78}, {3365, 40}, {3366, 80}, {3600, 115},
};

TEST(Errors, EveryCodeHasItsMessage) {
  for (const CodeMessage& c : kCodes) {
    // The code only labels a failure; the lookup goes by message number.
    SCOPED_TRACE(c.code);
    EXPECT_STRNE(pdfw_messageText(c.message), "");
  }
  // Numbers 1 to 115 have a text, except for the gap at 81. The checks on 0 and 116 cover the
  // values just outside the range, which must give an empty string and not null.
  for (int n = 1; n <= 115; ++n)
    if (n != 81) {
      EXPECT_STRNE(pdfw_messageText(n), "") << n;
    }
  EXPECT_STREQ(pdfw_messageText(0), "");
  EXPECT_STREQ(pdfw_messageText(81), "");
  EXPECT_STREQ(pdfw_messageText(116), "");
  EXPECT_STREQ(pdfw_messageText(47),
               "User password and master password are same, different passwords required");
  EXPECT_STREQ(pdfw_messageText(48),
               "Destination names definition is duplicate,duplicated name is : ");
  EXPECT_STREQ(pdfw_messageText(114), "Font Module Error : Can't Get CIDSystemInfo (OpenType)");
}

TEST(Errors, MessagesCarryLocationNameAndLabelledDetail) {
  C_Pdf pdf;
  // The parts are joined in order: the text of message 62, the location in brackets, the name,
  // then on a new line the label with number 8 and its detail. The first text ends in a space,
  // hence the two spaces before "(3)".
  pdf.setErrorMessageWithName(62, 3, UNICODE_STRING_SIMPLE("90ms-RKSJ-H"), 8,
                              UNICODE_STRING_SIMPLE("Mincho"));
  std::string s;
  pdf.errorMessage.toUTF8String(s);
  EXPECT_EQ(s, "FindCmap error, cmap name is :  (3) : 90ms-RKSJ-H\nFont name is : Mincho");
  // Location 0 is left out of the text as well, so only the plain message remains.
  pdf.setErrorMessage(3, 0, 8, UnicodeString());  // no detail: no label
  // toUTF8String appends to its target, so the earlier text has to be removed first.
  s.clear();
  pdf.errorMessage.toUTF8String(s);
  EXPECT_EQ(s, "Flate Compression Error");
}

TEST(Output, EmptyAndUnopenablePaths) {
  C_Pdf* pdf = nullptr;
  pl_Initial(&pdf, 5);
  EXPECT_EQ(pl_OpenPdf(pdf, "", PL_COORD_PDF, 595, 842), kErrEmptyFileName);
  EXPECT_EQ(Message(pdf), "Empty File Name Error (3)");
  // A null path is treated like an empty one.
  EXPECT_EQ(pl_OpenPdf(pdf, nullptr, PL_COORD_PDF, 595, 842), kErrEmptyFileName);
  TempDir dir;
  // The parent folders do not exist and are not created, so the open fails at once and not at the
  // end of the document.
  std::string bad = dir.path("missing/folder/out.pdf");
  EXPECT_EQ(pl_OpenPdf(pdf, bad.c_str(), PL_COORD_PDF, 595, 842), kErrFileOpen);
  EXPECT_EQ(Message(pdf), "File Open Error (2)\nFile name is : " + bad);
  // A failed open must not leave its path behind on the handle.
  EXPECT_TRUE(pdf->outputPath.isEmpty());
  pl_Finish(&pdf);
}

TEST(Output, FileIsReplacedOnlyByAFinishedDocument) {
  TempDir dir;
  std::string path = dir.path("out.pdf");
  {
    // The enclosing block closes this stream, so the old content is on disk before WriteFile runs.
    std::ofstream good(path, std::ios::binary);
    good << "good file";
  }
  // A failure recorded on the way: the existing file stays and no temporary file is left.
  EXPECT_EQ(WriteFile(path, [](C_Pdf* p) { pl_SetMiterLimit(p, 0.5f); }), kErrMiterLimit);
  EXPECT_EQ(ReadFile(path), "good file");
  // One entry means that only out.pdf is there.
  EXPECT_EQ(FilesIn(path.substr(0, path.rfind('/'))), 1);
  // The caller may keep the document after a reported failure by clearing the code.
  EXPECT_EQ(WriteFile(path, [](C_Pdf* p) { pl_SetMiterLimit(p, 0.5f); }, true), 0);
  // With a start position of 0, rfind can match only at the beginning, which makes this a test for
  // the prefix.
  EXPECT_EQ(ReadFile(path).rfind("%PDF-1.4\n", 0), 0u);
  EXPECT_EQ(RunTool({"qpdf", "--check", path}).exitCode, 0);
  // Removing the file makes the next run create it from nothing; the run before replaced an
  // existing one.
  std::filesystem::remove(path);
  EXPECT_EQ(WriteFile(path), 0);
  EXPECT_EQ(RunTool({"qpdf", "--check", path}).exitCode, 0);
  EXPECT_EQ(FilesIn(path.substr(0, path.rfind('/'))), 1);
}

TEST(Output, AbortAndUnfinishedDocumentsLeaveNoFile) {
  TempDir dir;
  std::string path = dir.path("a.pdf");
  C_Pdf* pdf = nullptr;
  pl_Initial(&pdf, 5);
  ASSERT_EQ(pl_OpenPdf(pdf, path.c_str(), PL_COORD_PDF, 595, 842), 0);
  pl_CreatePages(pdf);
  // Two complete pages are written first, to show that pl_Abort discards finished content too.
  for (int i = 0; i < 2; ++i) {
    pl_CreatePage(pdf);
    pl_ClosePage(pdf, false, false);
  }
  pl_Abort(&pdf);
  EXPECT_EQ(pdf, nullptr);
  EXPECT_EQ(FilesIn(dir.path("")), 0);

  pl_Initial(&pdf, 5);
  ASSERT_EQ(pl_OpenPdf(pdf, path.c_str(), PL_COORD_PDF, 595, 842), 0);
  // The page is left open and pl_ClosePdf is never called. pl_Finish still returns 0, so its
  // result alone does not prove that a file was produced.
  pl_CreatePage(pdf);
  EXPECT_EQ(pl_Finish(&pdf), 0);  // never closed: an incomplete file is not put in place
  EXPECT_EQ(FilesIn(dir.path("")), 0);
}

TEST(Output, AbortOnAStreamKeepsWhatWasWritten) {
  std::ostringstream out;
  C_Pdf* pdf = nullptr;
  pl_Initial(&pdf, 5);
  ASSERT_EQ(pl_OpenPdf_Stream(pdf, &out, PL_COORD_PDF, 595, 842), 0);
  // The header is in the stream as soon as the open returns. Aborting can neither take it back nor
  // add to it, unlike a path, where nothing is left.
  std::string before = out.str();
  EXPECT_EQ(before.rfind("%PDF-1.4\n%\xE2\xE3\xCF\xD3\r\n", 0), 0u);
  pl_Abort(&pdf);
  EXPECT_EQ(out.str(), before);
}

TEST(Output, SecondOpenAndSecondCloseAreHarmless) {
  std::ostringstream out, other;
  C_Pdf* pdf = nullptr;
  pl_Initial(&pdf, 5);
  ASSERT_EQ(pl_OpenPdf_Stream(pdf, &out, PL_COORD_PDF, 595, 842), 0);
  // The refused open must leave the first stream in use, so `other` is still empty at the end.
  EXPECT_EQ(pl_OpenPdf_Stream(pdf, &other, PL_COORD_PDF, 595, 842), kErrEmptyPointer);
  EXPECT_EQ(pl_ClosePdf_Temp(pdf), kErrEmptyPointer);  // not an own file
  EXPECT_EQ(pl_ReOpenPdf(pdf), 0);
  pl_CreatePage(pdf);
  pl_ClosePage(pdf, false, false);
  // The two refused calls above have recorded errors, yet the close succeeds.
  ASSERT_EQ(pl_ClosePdf(pdf), 0);
  std::string done = out.str();
  // The second close answers 0 but writes nothing, so the file does not get a second trailer.
  EXPECT_EQ(pl_ClosePdf(pdf), 0);
  EXPECT_EQ(out.str(), done);
  EXPECT_EQ(other.str(), "");
  pl_Finish(&pdf);
  // "%%EOF\r\n" is seven characters long, and nothing may follow it.
  EXPECT_EQ(done.substr(done.size() - 7), "%%EOF\r\n");
}

// Between pl_ClosePdf_Temp and pl_ReOpenPdf the file on disk holds what was
// written. A named temporary (where the file system keeps no unnamed files)
// has no descriptor of ours open meanwhile; an unnamed one lives only through
// the one the writer keeps, and nothing appears beside the path.
TEST(Output, TemporaryCloseAndReopen) {
  for (bool named : {true, false}) {
    SCOPED_TRACE(named);
    fpbase::AtomicFileTestHooks hooks;
    // With true a named temporary is forced; with false the file system decides, so the checks
    // below accept either kind.
    hooks.namedOnly = named;
    fpbase::SetAtomicFileTestHooks(hooks);
    TempDir dir;
    std::string path = dir.path("t.pdf");
    C_Pdf* pdf = nullptr;
    pl_Initial(&pdf, 5);
    ASSERT_EQ(pl_OpenPdf(pdf, path.c_str(), PL_COORD_PDF, 595, 842), 0);
    pl_CreatePages(pdf);
    pl_CreatePage(pdf);
    pl_Rect(pdf, 1, 1, 5, 5);
    pl_Paint(pdf, PL_OP_S, 0);
    pl_ClosePage(pdf, false, false);
    pl_ClosePages(pdf);
    EXPECT_EQ(pl_ClosePdf_Temp(pdf), 0);
    std::string temp, held;
    for (const auto& e : std::filesystem::directory_iterator(dir.path("")))
      if (e.path().filename().string().rfind(".fp", 0) == 0) temp = e.path().string();
    // Each link here shows what an open descriptor points to. This is the only way to find an
    // unnamed file, which Linux shows as its folder followed by "#" and a number.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      // The error_code form gives an empty path for a link that cannot be read, where the other
      // form would throw.
      const std::string to = std::filesystem::read_symlink(fd.path(), ec).string();
      // Without this guard an unreadable link would compare equal to the empty name of an unnamed
      // run and fail the test.
      if (!temp.empty()) {
        EXPECT_NE(to, temp);
      }
      if (to.rfind(dir.path("#"), 0) == 0) held = fd.path().string();
    }
    // Unnamed where the file system keeps such files: then nothing is named.
    if (named || !temp.empty()) {
      ASSERT_FALSE(temp.empty());
      EXPECT_EQ(ReadFile(temp).substr(0, 5), "%PDF-");
    } else {
      ASSERT_FALSE(held.empty());
      // Opening the descriptor's path under /proc opens the file anew from its start, so its
      // content can be read without a name and without moving the writer's position.
      EXPECT_EQ(ReadFile(held).substr(0, 5), "%PDF-");
    }
    // A document that is already temporarily closed cannot be closed that way again.
    EXPECT_EQ(pl_ClosePdf_Temp(pdf), kErrEmptyPointer);
    pl_ClearErrCode(pdf);  // that failure would make pl_Finish drop the file
    EXPECT_EQ(pl_ReOpenPdf(pdf), 0);
    // The page made here joins the one written before the first temporary close, which is why
    // pdfinfo must count two.
    pl_CreatePages(pdf);
    pl_CreatePage(pdf);
    pl_ClosePage(pdf, false, false);
    pl_ClosePages(pdf);
    EXPECT_EQ(pl_ClosePdf_Temp(pdf), 0);
    // pl_Finish finishes a temporarily closed document itself.
    EXPECT_EQ(pl_Finish(&pdf), 0);
    EXPECT_EQ(RunTool({"qpdf", "--check", path}).exitCode, 0);
    EXPECT_NE(RunTool({"pdfinfo", path}).output.find("Pages:           2"), std::string::npos);
  }
  // Puts the default hooks back, so that later tests do not inherit the forced setting.
  fpbase::SetAtomicFileTestHooks({});
}

TEST(Dates, InformationDatesUseTheClockAndItsRealOffset) {
  // The argument is the offset from UTC in minutes. The fixed clock stands at 07:08:09 UTC, so 120
  // gives 09:08:09+02'00'.
  FixedEnvironment summer(120);
  std::string pdf = WriteToString(1, nullptr);
  EXPECT_NE(pdf.find("/CreationDate (D:20240305090809+02'00')\n/ModDate (D:20240305090809+02'00')"),
            std::string::npos);
  // A negative offset with a half hour checks that sign, hours and minutes are split correctly:
  // -210 is -03'30', which turns 07:08:09 into 03:38:09.
  FixedEnvironment west(-210);
  pdf = WriteToString(1, nullptr);
  EXPECT_NE(pdf.find("(D:20240305033809-03'30')"), std::string::npos);
}

TEST(Output, FixedEnvironmentGivesIdenticalFiles) {
  std::string a, b;
  {
    // Each run gets its own environment in its own block, so both start from the same fixed state
    // and the sources are back to normal for the last check.
    FixedEnvironment env;
    a = WriteToString(3, [](C_Pdf* p, int) { pl_Circle(p, 100, 100, 50); pl_Paint(p, PL_OP_S, 0); });
  }
  {
    FixedEnvironment env;
    b = WriteToString(3, [](C_Pdf* p, int) { pl_Circle(p, 100, 100, 50); pl_Paint(p, PL_OP_S, 0); });
  }
  EXPECT_EQ(a, b);
  // Without the fixed sources, the identifier holds a fresh UUID.
  std::string c = WriteToString(3, nullptr), d = WriteToString(3, nullptr);
  // The comparison starts at the identifier, so a clock tick that changes the dates earlier in the
  // file cannot make it pass.
  EXPECT_NE(c.substr(c.find("/ID [")), d.substr(d.find("/ID [")));
}

}  // namespace

}  // namespace life_cycle_test
