// The PDF writer gateway through the real writer, judged by qpdf, poppler's
// tools and mutool.
#include "pdfwriter/pw_pdf_creator.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "pdfwriter/page_bounds.h"
#include "pdfmaker/pl_api.h"
#include "pdfwriter/pdf_settings.h"
#include "pdfwriter/seal_mask.h"
#include "fptest/run_command.h"

namespace pw_pdf_creator_test {

namespace {

namespace fs = std::filesystem;

// The appended 2>&1 binds to the last command of cmd. In strings of the form "tool ... ; echo $?"
// it therefore applies to echo, and the answer is the exit status plus a newline, which is why
// callers compare with "0\n".
std::string Shell(const std::string& cmd) { return fptest::RunCommand(cmd + " 2>&1").text; }

bool Have(const char* tool) { return fptest::HaveCommand(tool); }

// Reads in binary mode so that carriage returns and raw bytes arrive unchanged. A file that cannot
// be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Owns a unique temporary directory for one test; the destructor deletes it with everything in it,
// also when an ASSERT leaves the test early.
struct Folder {
  fs::path path;
  Folder() {
    std::string t = (fs::temp_directory_path() / "fpcreator-XXXXXX").string();
    // mkdtemp replaces the X's in t's own buffer, so t holds the real name only after the call;
    // the condition is evaluated before t is copied into path.
    path = mkdtemp(t.data()) ? t : t;
  }
  ~Folder() {
    // With the error_code overload a failed removal is reported in ec and not thrown out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // Takes a C string, so callers that build a name as std::string pass its c_str().
  std::string operator/(const char* name) const { return (path / name).string(); }
};

// Holds the page bounds and settings that a creator is given by address. Tests edit settings
// before the creator runs, and an Output has to outlive each creator built on it.
struct Output {
  CPWAllPageBounds bounds;
  CPWPdfSettings settings;
  explicit Output(int pages = 1, float w = 595, float h = 842) {
    for (int i = 0; i < pages; ++i)
      bounds.AddPageBounds(0, PWFloatRect{0, 0, w, h}, PWFloatRect{0, 0, w, h}, {}, {}, {});
  }
  // Writes `pages` pages through the creator; false when any step failed.
  bool Write(const std::string& path, CPWPdfCreator* keep = nullptr,
             const std::function<void(CPWPdfCreator&)>& draw = {}) {
    // Built even when keep is given, but then left unused. Passing keep lets the caller read the
    // error after Write returns, since own is destroyed with this frame.
    CPWPdfCreator own(&bounds, &settings);
    CPWPdfCreator& c = keep ? *keep : own;
    // The calls follow the order Initialize, SetupDocument, OpenPdf, the pages, ClosePdf, Finish.
    // A failure before ClosePdf returns at once, without ClosePdf or Finish.
    if (!c.Initialize() || !c.SetupDocument()) return false;
    if (!c.OpenPdf(icu::UnicodeString::fromUTF8(path))) return false;
    // Page numbers passed to the creator start at 1, so the loop includes GetCount().
    for (size_t p = 1; p <= bounds.GetCount(); ++p) {
      if (!c.AddPage(static_cast<int>(p))) return false;
      // Every push is matched by the pop after draw, so the page transform and whatever draw sets
      // stay within this page.
      pl_PushState(c.m_pPdf);
      c.SetPageTransform(static_cast<int>(p), 0);
      if (draw) draw(c);
      pl_PopState(c.m_pPdf);
    }
    // The result is stored first so that Finish still runs when closing fails. HasError is read
    // after Finish, and it also catches errors recorded inside draw, whose callback returns
    // nothing.
    const bool closed = c.ClosePdf();
    return c.Finish() && closed && !c.HasError();
  }
};

// The listed versions 1.0, 1.3, 1.5 and 1.7 map to their minor digit; 1.9, an empty text and "x"
// fall back to index 6.
TEST(PdfCreator, VersionIndexOfEachText) {
  const std::pair<const char16_t*, int> cases[] = {{u"1.0", 0}, {u"1.3", 3}, {u"1.7", 7}, {u"1.9", 6},
                                                   {u"", 6},    {u"1.5", 5}, {u"x", 6}};
  for (const auto& [text, index] : cases) EXPECT_EQ(CPWPdfCreator::GetPdfVersionIndex(text), index);
}

TEST(PdfCreator, InformationReachesTheFile) {
  if (!Have("pdfinfo")) GTEST_SKIP() << "pdfinfo not installed";
  Folder dir;
  Output out;
  out.settings.m_info.m_strTitle = u"発注書 Title";
  out.settings.m_info.m_strSubTitle = u"Subject line";
  out.settings.m_info.m_strAuthor = u"Author Name";
  out.settings.m_info.m_strKeyWord = u"alpha, beta";
  ASSERT_TRUE(out.Write(dir / "info.pdf"));
  // pdfinfo pads its labels to a fixed column, so the runs of spaces in the expected texts are
  // part of the match. The Japanese title checks that non-Latin text survives the trip into the
  // file.
  const std::string info = Shell("pdfinfo '" + (dir / "info.pdf") + "'");
  EXPECT_NE(info.find("Title:           発注書 Title"), std::string::npos) << info;
  EXPECT_NE(info.find("Subject:         Subject line"), std::string::npos) << info;
  EXPECT_NE(info.find("Author:          Author Name"), std::string::npos) << info;
  EXPECT_NE(info.find("Keywords:        alpha, beta"), std::string::npos) << info;
  // The test sets no creator name; this value comes from the code under test.
  EXPECT_NE(info.find("Creator:         Dravik Quillmark6"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       595 x 842 pts"), std::string::npos) << info;
  // qpdf --check exits with 0 only when it has neither errors nor warnings, so this is stricter
  // than a file that merely opens.
  EXPECT_EQ(Shell("qpdf --check '" + (dir / "info.pdf") + "' >/dev/null; echo $?"), "0\n");
}

// One row of input settings and the encryption values expected back. The fields ending in 13 are
// the separate permission flags for PDF 1.3; the others are the edit, print, copy and access
// settings of later versions.
struct SecurityCase {
  const char* name;
  const char16_t* version;
  bool user, owner;
  const char16_t* edit;
  const char16_t* print;
  int copy, access;
  int print13, edit13, copy13, com13;
  // The permission word as a signed 32-bit number, the way qpdf prints it. For notpage-low the
  // bits combine to 0xFFFFF3FC, which is -3076. For pdf13 the word 0xFFFFFFD4 is -44: bits 0x08
  // and 0x20 (modify and annotate) are clear because edit13 and com13 are 0, although edit is ALL.
  int P;
  int R, V, length;
};

TEST(PdfCreator, SecurityPermissionsAndKeys) {
  if (!Have("qpdf") || !Have("mutool")) GTEST_SKIP() << "qpdf or mutool not installed";
  const SecurityCase cases[] = {
      // NOTPAGE + LOW + copy + access: 0xFFFFF0C0 | 0x10 | 0x200 | 0x128 | 0x04.
      // From PDF 1.6 AES-128: revision 4 with crypt filters.
      {"notpage-low", u"1.6", true, true, u"NOTPAGE", u"LOW", 1, 1, 0, 0, 0, 0, -3076, 4, 4, 128},
      {"all-high", u"1.7", true, true, u"ALL", u"HIGH", 1, 1, 0, 0, 0, 0, -4, 4, 4, 128},
      {"nothing", u"1.4", false, true, u"NO", u"NO", 0, 0, 0, 0, 0, 0, static_cast<int>(0xFFFFF0C0), 3, 2, 128},
      // PDF 1.3: RC4 40 bits and only the four permissions of 1.3 (print and copy here).
      {"pdf13", u"1.3", true, true, u"ALL", u"HIGH", 1, 1, 1, 0, 1, 0, static_cast<int>(0xFFFFFFD4), 2, 1, 40},
      // No owner password: 128 bits, every permission.
      {"user-only", u"1.6", true, false, u"NO", u"NO", 0, 0, 0, 0, 0, 0, -4, 4, 4, 128},
      {"user-only-15", u"1.5", true, false, u"NO", u"NO", 0, 0, 0, 0, 0, 0, -4, 3, 2, 128},
      // PDF 1.3 has no 128-bit keys: the writer keeps RC4 40, every permission.
      {"user-only-13", u"1.3", true, false, u"NO", u"NO", 0, 0, 0, 0, 0, 0, -4, 2, 1, 40},
  };
  Folder dir;
  for (const SecurityCase& c : cases) {
    SCOPED_TRACE(c.name);
    Output out;
    CPDFSettingDataSecurity& s = out.settings.m_security;
    out.settings.m_general.m_strPdfVersion = c.version;
    // Both password texts are filled in for every row; these two flags alone decide which of them
    // is used. In the row "nothing" the user text is present but must have no effect.
    s.m_bSetUserPassword = c.user;
    s.m_bSetOwnerPassword = c.owner;
    s.m_strUserPassword = u"Ux7secretUser";
    s.m_strOwnerPassword = u"Ow9secretOwner";
    s.m_strEditPM = c.edit;
    s.m_strPrintPM = c.print;
    s.m_bCopyPM = c.copy;
    s.m_bAccessPM = c.access;
    s.m_bPrintPM13 = c.print13;
    s.m_bEditPM13 = c.edit13;
    s.m_bCopyPM13 = c.copy13;
    s.m_bComPM13 = c.com13;
    const std::string path = dir / (std::string(c.name) + ".pdf").c_str();
    ASSERT_TRUE(out.Write(path));
    // A row without an owner password can only be opened with the user password.
    const std::string password = c.owner ? "Ow9secretOwner" : "Ux7secretUser";
    const std::string shown = Shell("qpdf --show-encryption --password=" + password + " '" + path + "'");
    // The closing newline makes the match exact: without it "P = -4" would also be found in "P =
    // -44".
    EXPECT_NE(shown.find("R = " + std::to_string(c.R) + "\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("P = " + std::to_string(c.P) + "\n"), std::string::npos) << shown;
    const std::string dict = Shell("mutool show -p " + password + " '" + path + "' trailer/Encrypt");
    EXPECT_NE(dict.find("/V " + std::to_string(c.V)), std::string::npos) << dict;
    // V 1 implies a 40-bit key, so no /Length entry is demanded for it.
    if (c.V > 1) {
      EXPECT_NE(dict.find("/Length " + std::to_string(c.length)), std::string::npos) << dict;
    }
    // Checked in both directions: AES must appear for V 4 and must be absent from the RC4 rows.
    EXPECT_EQ(dict.find("/CFM /AESV2") != std::string::npos, c.V == 4) << dict;
    // Neither password is in the file in clear.
    const std::string bytes = ReadAll(path);
    EXPECT_EQ(bytes.find("Ux7secretUser"), std::string::npos);
    EXPECT_EQ(bytes.find("Ow9secretOwner"), std::string::npos);
    // Without the password the file does not open.
    if (c.user) {
      // Only rows with a user password are tested here. A file protected by an owner password
      // alone opens with an empty password, and its restrictions lie in the permission word.
      EXPECT_NE(Shell("qpdf --check '" + path + "' >/dev/null 2>&1; echo $?"), "0\n");
    }
    EXPECT_EQ(Shell("qpdf --check --password=" + password + " '" + path + "' >/dev/null; echo $?"), "0\n");
  }
}

// Checks that the viewer settings reach the document catalog, first with several entries set, then
// with the defaults plus full screen.
TEST(PdfCreator, OpenViewEntriesInTheCatalog) {
  if (!Have("mutool")) GTEST_SKIP() << "mutool not installed";
  Folder dir;
  Output out;
  CPDFSettingDataOpen& o = out.settings.m_open;
  o.m_nPageLayout = 4;  // two pages, left
  o.m_strPMode = u"OUTLINE";
  o.m_strMag = u"WIDTH";
  o.m_strDir = u"RL";
  o.m_bDispTitle = 1;
  o.m_bHideTBar = 1;
  o.m_bCenterWnd = 1;
  ASSERT_TRUE(out.Write(dir / "open.pdf"));
  const std::string root = Shell("mutool show '" + (dir / "open.pdf") + "' Root");
  EXPECT_NE(root.find("/PageLayout /TwoPageLeft"), std::string::npos) << root;
  EXPECT_NE(root.find("/PageMode /UseOutlines"), std::string::npos) << root;
  const std::string action = Shell("mutool show '" + (dir / "open.pdf") + "' Root/OpenAction");
  // The number after /FitH is the top edge to show, here the page height of the default 595 x 842
  // page.
  EXPECT_NE(action.find("/FitH 842"), std::string::npos) << action;
  const std::string prefs = Shell("mutool show '" + (dir / "open.pdf") + "' Root/ViewerPreferences");
  EXPECT_NE(prefs.find("/HideToolbar true"), std::string::npos) << prefs;
  EXPECT_NE(prefs.find("/CenterWindow true"), std::string::npos) << prefs;
  EXPECT_NE(prefs.find("/DisplayDocTitle true"), std::string::npos) << prefs;
  EXPECT_NE(prefs.find("/Direction /R2L"), std::string::npos) << prefs;
  // A setting left off is omitted from the dictionary altogether, not written as false.
  EXPECT_EQ(prefs.find("/HideMenubar"), std::string::npos) << prefs;

  // The default view: XYZ at the top of the first page with a null zoom; full
  // screen overrides the page mode.
  Output def;
  def.settings.m_open.m_bFullScr = 1;
  ASSERT_TRUE(def.Write(dir / "def.pdf"));
  const std::string root2 = Shell("mutool show '" + (dir / "def.pdf") + "' Root");
  const std::string action2 = Shell("mutool show '" + (dir / "def.pdf") + "' Root/OpenAction");
  EXPECT_NE(action2.find("/XYZ 0 842 null"), std::string::npos) << action2;
  EXPECT_NE(root2.find("/PageMode /FullScreen"), std::string::npos) << root2;
}

TEST(PdfCreator, WriterFailuresBecomeTheCreatorsError) {
  Folder dir;
  {
    // Equal passwords: the writer refuses them; the set-up fails with its message.
    Output out;
    out.settings.m_security.m_bSetUserPassword = 1;
    out.settings.m_security.m_bSetOwnerPassword = 1;
    out.settings.m_security.m_strUserPassword = u"same";
    out.settings.m_security.m_strOwnerPassword = u"same";
    // Driven by hand and not through Write, so that the result of each step can be checked
    // separately.
    CPWPdfCreator c(&out.bounds, &out.settings);
    ASSERT_TRUE(c.Initialize());
    EXPECT_FALSE(c.SetupDocument());
    EXPECT_EQ(c.GetErrorCode(), 3318);
    EXPECT_FALSE(c.GetError().isEmpty());
    EXPECT_TRUE(c.HasError());
    // A later failure keeps the first one.
    const icu::UnicodeString first = c.GetError();
    // SetupError returns false for any real code, so callers can return its result directly; the
    // first recorded code and text stay in place.
    EXPECT_FALSE(c.SetupError(3324, u" later"));
    EXPECT_EQ(c.GetErrorCode(), 3318);
    EXPECT_EQ(c.GetError(), first);
    c.Abort();
    // Finish after Abort still reports failure, so a caller that looks only at Finish does not
    // take an aborted run for a success.
    EXPECT_FALSE(c.Finish());
  }
  {
    // Quiet failures are answered, not recorded; a code without a message is
    // still recorded, with the detail.
    Output out;
    CPWPdfCreator c(&out.bounds, &out.settings);
    // In quiet mode SetupError still answers false, so the caller learns of the failure while the
    // creator stays free of errors. The block after it relies on that: 2004 can be recorded
    // because 2003 was not.
    c.m_bQuiet = true;
    EXPECT_FALSE(c.SetupError(2003));
    EXPECT_FALSE(c.HasError());
    c.m_bQuiet = false;
    // Code 0 means no failure: the answer is true and nothing is recorded, so the next code still
    // counts as the first.
    EXPECT_TRUE(c.SetupError(0));
    EXPECT_FALSE(c.SetupError(2004, u" (detail)"));
    EXPECT_EQ(c.GetErrorCode(), 2004);
    std::string text;
    c.GetError().toUTF8String(text);
    EXPECT_NE(text.find("2004"), std::string::npos) << text;
    EXPECT_NE(text.find(" (detail)"), std::string::npos) << text;
  }
  {
    // A version the writer does not write: the output never opens.
    Output out;
    out.settings.m_general.m_strPdfVersion = u"1.0";
    EXPECT_FALSE(out.Write(dir / "v10.pdf"));
    EXPECT_FALSE(fs::exists(dir / "v10.pdf"));
  }
  {
    // An output folder that does not exist.
    Output out;
    CPWPdfCreator c(&out.bounds, &out.settings);
    // Passing &c as keep leaves the creator alive, so its error can be read once Write has failed.
    EXPECT_FALSE(out.Write(dir / "missing/sub/out.pdf", &c));
    EXPECT_TRUE(c.HasError());
    EXPECT_NE(c.GetErrorCode(), 0);
  }
  {
    // A first page to show that the paper does not have.
    Output out;
    // The default Output has a single page, so page 5 is out of range.
    out.settings.m_open.m_n1stPNo = 5;
    CPWPdfCreator c(&out.bounds, &out.settings);
    EXPECT_FALSE(out.Write(dir / "page5.pdf", &c));
    EXPECT_TRUE(c.HasError());
  }
}

TEST(PdfCreator, HeaderCommentLine) {
  Folder dir;
  Output out;
  CPWPdfCreator c(&out.bounds, &out.settings);
  ASSERT_TRUE(c.Initialize());
  ASSERT_TRUE(c.SetupDocument());
  // The text has two percent signs and the file is expected to show three: the writer puts one in
  // front to make it a PDF comment.
  std::istringstream comment("%%urn:example 4 QUJD");
  // Set before OpenPdf, because the comment has to land among the first lines of the file.
  ASSERT_TRUE(c.SetHeaderComment(comment));
  ASSERT_TRUE(c.OpenPdf(icu::UnicodeString::fromUTF8(dir / "comment.pdf")));
  ASSERT_TRUE(c.AddPage(1));
  ASSERT_TRUE(c.ClosePdf());
  ASSERT_TRUE(c.Finish());
  std::istringstream file(ReadAll(dir / "comment.pdf"));
  std::string line1, line2, line3;
  std::getline(file, line1);
  std::getline(file, line2);
  // The comment is expected on the third line, after the version line and a second line that is
  // read only to step over it.
  std::getline(file, line3);
  EXPECT_EQ(line1.rfind("%PDF-1.6", 0), 0u);
  // getline removes only the line feed, so the carriage return of the file's line ending stays in
  // line3.
  EXPECT_EQ(line3, "%%%urn:example 4 QUJD\r");
}

// Writes a blank source file, imports its pages into a second document, then tries a source page
// that is out of range and a file that is not a PDF.
TEST(PdfCreator, BlankPagesAndPageImport) {
  if (!Have("qpdf") || !Have("pdfinfo")) GTEST_SKIP() << "qpdf or pdfinfo not installed";
  Folder dir;
  Output out(2, 420, 595);
  {
    CPWPdfCreator c(&out.bounds, &out.settings);
    ASSERT_TRUE(c.Initialize());
    // WriteBlankPdf opens and closes its own document, so only Initialize and Finish surround it.
    // The count and size come from the arguments: three pages are written although bounds holds
    // two.
    ASSERT_TRUE(c.WriteBlankPdf(icu::UnicodeString::fromUTF8(dir / "blank.pdf"), 3, 420, 595));
    ASSERT_TRUE(c.Finish());
  }
  const std::string info = Shell("pdfinfo '" + (dir / "blank.pdf") + "'");
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  EXPECT_NE(info.find("420 x 595 pts"), std::string::npos) << info;

  // Importable as it is; each output page shows a source page.
  int mask = -1;
  const std::string blank = dir / "blank.pdf";
  {
    CPWPdfCreator c(&out.bounds, &out.settings);
    ASSERT_TRUE(c.Initialize());
    EXPECT_TRUE(c.CheckImportable(blank.c_str(), mask));
    // mask started at -1, so 0 shows that the check wrote it.
    EXPECT_EQ(mask, 0);
    c.Finish();
  }
  C_ImpPdf* import = nullptr;
  CPWPdfCreator c(&out.bounds, &out.settings);
  ASSERT_TRUE(c.Initialize() && c.SetupDocument());
  ASSERT_TRUE(c.OpenPdf(icu::UnicodeString::fromUTF8(dir / "imported.pdf")));
  for (int p = 1; p <= 2; ++p) {
    ASSERT_TRUE(c.AddPage(p));
    pl_PushState(c.m_pPdf);
    ASSERT_TRUE(c.SetPageTransform(p, 0));
    // The source is opened once, on the first page, and the same handle then serves both pages.
    if (!import) {
      ASSERT_TRUE(c.InitImportImpl(blank.c_str(), &import));
    }
    // Output page p shows source page p, scaled to fill the 420 x 595 page.
    EXPECT_TRUE(c.DoImport(p, 0, 0, 420, 595, import));
    pl_PopState(c.m_pPdf);
  }
  ASSERT_TRUE(c.ClosePdf());
  // Finish takes the address of the import handle and leaves it null, so it must not be used
  // afterwards.
  ASSERT_TRUE(c.Finish(&import));
  EXPECT_EQ(import, nullptr);
  EXPECT_EQ(Shell("qpdf --check '" + (dir / "imported.pdf") + "' >/dev/null; echo $?"), "0\n");
  // QDF mode with object streams disabled writes the dictionaries as plain text, so they can be
  // searched. An imported page shows up as a form XObject.
  const std::string qdf = Shell("qpdf --qdf --object-streams=disable '" + (dir / "imported.pdf") + "' -");
  EXPECT_NE(qdf.find("/Subtype /Form"), std::string::npos);

  // A source page that does not exist is the creator's error.
  CPWPdfCreator bad(&out.bounds, &out.settings);
  ASSERT_TRUE(bad.Initialize() && bad.SetupDocument());
  ASSERT_TRUE(bad.OpenPdf(icu::UnicodeString::fromUTF8(dir / "bad.pdf")));
  ASSERT_TRUE(bad.AddPage(1));
  C_ImpPdf* imp2 = nullptr;
  ASSERT_TRUE(bad.InitImportImpl(blank.c_str(), &imp2));
  // The source has three pages, so page 9 cannot be imported.
  EXPECT_FALSE(bad.DoImport(9, 0, 0, 10, 10, imp2));
  EXPECT_TRUE(bad.HasError());
  // Finish still runs after the failure so that the import handle is given back; its result is not
  // of interest here.
  bad.Finish(&imp2);

  // A file that is not a PDF cannot be imported.
  std::ofstream(dir / "junk.pdf") << "not a pdf";
  CPWPdfCreator junk(&out.bounds, &out.settings);
  ASSERT_TRUE(junk.Initialize());
  const std::string junkPath = dir / "junk.pdf";
  EXPECT_FALSE(junk.CheckImportable(junkPath.c_str(), mask));
  // A mask of 0 comes with success as well as with this refusal, so callers must go by the return
  // value and not by the mask.
  EXPECT_EQ(mask, 0);
}

TEST(PdfCreator, ImportCheckReasons) {
  if (!Have("qpdf")) GTEST_SKIP() << "qpdf not installed";
  Folder dir;
  const std::string plain = dir / "plain.pdf", locked = dir / "locked.pdf", newer = dir / "newer.pdf";
  {
    Output out;
    ASSERT_TRUE(out.Write(plain));
  }
  // qpdf wants --allow-weak-crypto before it writes 128-bit RC4, which is what these options
  // select.
  Shell("qpdf --allow-weak-crypto --encrypt user owner 128 -- '" + plain + "' '" + locked + "'");
  // Only the version in the header changes; the pages stay those of plain.
  Shell("qpdf --force-version=1.7 '" + plain + "' '" + newer + "'");
  Output out;
  out.settings.m_general.m_strPdfVersion = u"1.4";
  CPWPdfCreator c(&out.bounds, &out.settings);
  ASSERT_TRUE(c.Initialize() && c.SetupDocument());
  int mask = 0;
  EXPECT_FALSE(c.CheckImportable(locked.c_str(), mask));
  // 2 is the answer for an encrypted source and 4 for one newer than the output version.
  EXPECT_EQ(mask, 2);
  // A paper that is only refused is no failure of the output.
  EXPECT_FALSE(c.HasError());
  EXPECT_FALSE(c.CheckImportable(newer.c_str(), mask));
  EXPECT_EQ(mask, 4);
  // The creator reads the settings through its pointer at each check, so the same object now
  // accepts the same file: 1.7 is not above 1.7.
  out.settings.m_general.m_strPdfVersion = u"1.7";
  EXPECT_TRUE(c.CheckImportable(newer.c_str(), mask));
  EXPECT_EQ(mask, 0);
}

TEST(PdfCreator, LinearizedOutputGoesThroughTheHook) {
  if (!Have("qpdf")) GTEST_SKIP() << "qpdf not installed";
  Folder dir;
  Output out;
  out.settings.m_general.m_bLinearize = 1;
  out.settings.m_security.m_bSetUserPassword = 1;
  out.settings.m_security.m_strUserPassword = u"pw";
  // No linearizer: the output fails with the message, the plain file is at the final path.
  {
    CPWPdfCreator c(&out.bounds, &out.settings);
    // Depends on no hook being installed. The hook is static and shared by all creators, so a test
    // that sets one has to clear it.
    EXPECT_FALSE(out.Write(dir / "plain.pdf", &c));
    std::string text;
    c.GetError().toUTF8String(text);
    EXPECT_NE(text.find("Web表示用に最適化"), std::string::npos) << text;
    EXPECT_EQ(Shell("qpdf --check --password=pw '" + (dir / "plain.pdf") + "' >/dev/null; echo $?"), "0\n");
  }
  // A linearizer gets the temporary file, the final path and the password.
  std::string seenSource, seenPassword;
  // The lambda captures the two local strings by reference, so it must not stay installed beyond
  // this test.
  CPWPdfCreator::SetLinearizeHook([&](const icu::UnicodeString& source, const icu::UnicodeString& dest,
                                      const icu::UnicodeString& password, icu::UnicodeString&) {
    source.toUTF8String(seenSource);
    password.toUTF8String(seenPassword);
    std::string d;
    dest.toUTF8String(d);
    // The hook's result decides whether the output counts as written: true only when qpdf exits
    // with 0 after writing to the final path.
    return Shell("qpdf --linearize --password=pw '" + seenSource + "' '" + d + "' >/dev/null; echo $?") == "0\n";
  });
  {
    CPWPdfCreator c(&out.bounds, &out.settings);
    EXPECT_TRUE(out.Write(dir / "fast.pdf", &c));
    EXPECT_NE(seenSource, dir / "fast.pdf");
    EXPECT_EQ(seenPassword, "pw");
  }
  // The checks in the block above use EXPECT, which does not leave the test, so this reset is
  // always reached before the captured strings go away.
  CPWPdfCreator::SetLinearizeHook({});
  // The temporary source must be gone once the linearized file is in place.
  EXPECT_FALSE(fs::exists(seenSource));
  EXPECT_EQ(Shell("qpdf --check-linearization --password=pw '" + (dir / "fast.pdf") + "' >/dev/null; echo $?"),
            "0\n");
}

// The second argument of ToInternalLength picks the scale: 8 gives 1440 for one unit, 9 gives 240
// for 12, that is 20 each. Results are whole numbers.
TEST(PdfCreator, LineTypesAndInternalLength) {
  EXPECT_EQ(ToInternalLength(1, 8), 1440);
  EXPECT_EQ(ToInternalLength(10, 7), 566);
  EXPECT_EQ(ToInternalLength(12, 9), 240);
  // Without a writer handle nothing is written and nothing is recorded.
  Output out;
  // Initialize is deliberately not called. The line and colour setters then answer false while
  // Paint answers true, so a false from them does not imply a recorded error.
  CPWPdfCreator c(&out.bounds, &out.settings);
  EXPECT_FALSE(c.SetLineType(1, 1, 0.75f));
  EXPECT_FALSE(c.SetFillColor(1, 2, 3));
  EXPECT_TRUE(c.Paint(true, true, true));
  EXPECT_FALSE(c.HasError());
}

}  // namespace

namespace {

// Row-vector matrices as PDF composes them: p' = p * M.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Matrix operator*(const Matrix& m) const {
    return {a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c, c * m.b + d * m.d, e * m.a + f * m.c + m.e,
            e * m.b + f * m.d + m.f};
  }
  std::pair<double, double> apply(double x, double y) const { return {x * a + y * c + e, x * b + y * d + f}; }
};

// Draws one line under each page rotation, recovers its end points in PDF page space from the
// content stream and compares them with a separately composed matrix.
TEST(PdfCreator, PageSystemOfEachRotation) {
  if (!Have("qpdf")) GTEST_SKIP() << "qpdf not installed";
  Folder dir;
  for (int rotation : {0, 90, 180, 270}) {
    SCOPED_TRACE(rotation);
    // A crop box inside the media box: x1 50, y1 40, W 500, H 700.
    CPWAllPageBounds bounds;
    // The crop box differs from the media box and has unequal offsets and sides, so mixing up x1
    // with y1 or W with H would change the result.
    bounds.AddPageBounds(0, PWFloatRect{0, 0, 600, 800}, PWFloatRect{50, 40, 550, 740}, {}, {}, {});
    CPWPdfSettings settings;
    settings.m_general.m_bTlComp = 0;
    CPWPdfCreator c(&bounds, &settings);
    const std::string path = dir / ("rot" + std::to_string(rotation) + ".pdf").c_str();
    ASSERT_TRUE(c.Initialize() && c.SetupDocument() && c.OpenPdf(icu::UnicodeString::fromUTF8(path)));
    ASSERT_TRUE(c.AddPage(1));
    pl_PushState(c.m_pPdf);
    ASSERT_TRUE(c.SetPageTransform(1, rotation));
    pl_GraphicTo(c.m_pPdf, 10, 20);
    pl_LineTo(c.m_pPdf, 300, 400);
    pl_Paint(c.m_pPdf, PL_OP_S, 0);
    pl_PopState(c.m_pPdf);
    ASSERT_TRUE(c.ClosePdf() && c.Finish());
    const std::string qdf = Shell("qpdf --qdf --object-streams=disable '" + path + "' -");
    // qpdf writes this marker as a comment in QDF output, just ahead of the page's content object.
    const size_t at = qdf.find("%% Contents for page 1");
    ASSERT_NE(at, std::string::npos);
    // The 7 skips the characters of "stream\n", so reading starts at the first operand.
    std::istringstream in(qdf.substr(qdf.find("stream\n", at) + 7));
    // Compose the matrices; take the two points.
    Matrix ctm;
    std::vector<double> args;
    std::vector<std::pair<double, double>> points;
    std::string tok;
    while (in >> tok && tok != "endstream") {
      char* end = nullptr;
      const double v = std::strtod(tok.c_str(), &end);
      // strtod stops at the terminator only if the whole token is a number. Anything else is
      // treated as an operator, or as a name operand, and ends the current run of numbers.
      if (*end == 0) {
        args.push_back(v);
        continue;
      }
      if (tok == "cm" && args.size() >= 6) {
        const size_t k = args.size() - 6;
        // A cm matrix acts before the ones already in force, so it goes on the left. The walk does
        // not follow q and Q, so both points must lie under the same nested state.
        ctm = Matrix{args[k], args[k + 1], args[k + 2], args[k + 3], args[k + 4], args[k + 5]} * ctm;
      } else if ((tok == "m" || tok == "l") && args.size() >= 2) {
        points.push_back(ctm.apply(args[args.size() - 2], args[args.size() - 1]));
      }
      args.clear();
    }
    ASSERT_EQ(points.size(), 2u) << qdf.substr(at, 400);
    // The page system of the bottom-left writer: the flip by H, then the
    // rotation's own steps.
    const double x1 = 50, y1 = 40, W = 500, H = 700;
    Matrix expect = Matrix{1, 0, 0, -1, 0, H};
    // In each case the translation acts first, then the quarter turns, then the flip y' = 700 - y.
    // For rotation 0, (10, 20) moves to (60, -20) and flips to (60, 720), which is 10 right of the
    // crop box's left edge and 20 below its top at 740. For 90 it goes through (-30, -530) and
    // (530, -30) to (530, 730), 20 in from the right edge and 10 below the top.
    switch (rotation) {
      case 0: expect = Matrix{1, 0, 0, 1, x1, -y1} * expect; break;
      case 90: expect = Matrix{1, 0, 0, 1, -y1, -W - x1} * (Matrix{0, 1, -1, 0, 0, 0} * expect); break;
      case 180: expect = Matrix{1, 0, 0, 1, -W - x1, y1 - H} * (Matrix{-1, 0, 0, -1, 0, 0} * expect); break;
      default: expect = Matrix{1, 0, 0, 1, y1 - H, x1} * (Matrix{0, -1, 1, 0, 0, 0} * expect); break;
    }
    const std::pair<double, double> want[2] = {expect.apply(10, 20), expect.apply(300, 400)};
    for (int i = 0; i < 2; ++i) {
      // The tolerance allows for the rounded decimals in the content stream.
      EXPECT_NEAR(points[static_cast<size_t>(i)].first, want[i].first, 1e-3) << i;
      EXPECT_NEAR(points[static_cast<size_t>(i)].second, want[i].second, 1e-3) << i;
    }
  }
}

}  // namespace

namespace {

// The test pictures are read from the source tree, whose root comes from a macro defined outside
// this code.
std::string SourceFile(const char* path) { return std::string(FORMPEN_SOURCE_DIR) + "/" + path; }

TEST(PdfCreator, PicturesTheWriterRefusesGoThroughTheViewerKit) {
  if (!Have("qpdf") || !Have("pdfimages")) GTEST_SKIP() << "qpdf or pdfimages not installed";
  Folder dir;
  const std::string gif = SourceFile("kits/viewkit/tests/data/palette.gif");
  const std::string png = SourceFile("app/pageobjects/tests/data/quadrants.png");
  const std::string junk = SourceFile("app/pageobjects/tests/data/not_a_picture.png");
  {
    Output out;
    bool imported = false, placed = false;
    ASSERT_TRUE(out.Write(dir / "kit.pdf", nullptr, [&](CPWPdfCreator& c) {
      // The results are kept in flags because the draw callback returns nothing; they are checked
      // once the file is complete.
      imported = c.ImportImage(gif.c_str(), 72, 72, 160, 80);
      placed = c.PutImageFile(png.c_str(), 72, 200, 80, 40);
    }));
    EXPECT_TRUE(imported);
    EXPECT_TRUE(placed);
    EXPECT_EQ(Shell("qpdf --check '" + (dir / "kit.pdf") + "' >/dev/null; echo $?"), "0\n");
    const std::string list = Shell("pdfimages -list '" + (dir / "kit.pdf") + "'");
    // pdfimages lists pixel sizes, not placed sizes: 16 x 8 for the GIF although it fills 160 x 80
    // on the page, and 40 x 20 for the PNG.
    EXPECT_NE(list.find("   16     8"), std::string::npos) << list;
    EXPECT_NE(list.find("   40    20"), std::string::npos) << list;
    const std::string qdf = Shell("qpdf --qdf --object-streams=disable '" + (dir / "kit.pdf") + "' -");
    EXPECT_NE(qdf.find("/Subtype /Form"), std::string::npos);
  }
  if (Have("pdftoppm") && Have("convert")) {
    // The imported page lands upright in its rectangle: the quadrants red,
    // green over blue, yellow.
    Output out;
    ASSERT_TRUE(out.Write(dir / "quadrants.pdf", nullptr, [&](CPWPdfCreator& c) {
      EXPECT_TRUE(c.ImportImage(png.c_str(), 72, 72, 160, 80));
    }));
    // At 72 dpi one pixel is one point, so the crop offsets below are page positions counted from
    // the top left.
    ASSERT_EQ(Shell("pdftoppm -r 72 -png -singlefile '" + (dir / "quadrants.pdf") + "' '" + (dir / "q") + "'"), "");
    std::string colours;
    // The picture covers x 72 to 232 and y 72 to 152. The first four points are the centres of its
    // quadrants; the fifth, at y 60, lies just above it and must stay white.
    for (const char* at : {"+112+92", "+192+92", "+112+132", "+192+132", "+150+60"})
      colours += Shell("convert '" + (dir / "q.png") + "' -crop 1x1" + at +
                       " -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)] ' info:");
    EXPECT_EQ(colours, "255,0,0 0,255,0 0,0,255 255,255,0 255,255,255 ");
  }
  {
    // A file that is no picture: the writer refuses it quietly, the kit
    // cannot read it, and that is the creator's error.
    Output out;
    CPWPdfCreator c(&out.bounds, &out.settings);
    // Write fails although the callback reports nothing, because the error that PutImageFile
    // records on the creator is seen by the HasError check at its end.
    EXPECT_FALSE(out.Write(dir / "junk.pdf", &c, [&](CPWPdfCreator& cr) {
      EXPECT_FALSE(cr.PutImageFile(junk.c_str(), 72, 72, 100, 100));
    }));
    std::string text;
    c.GetError().toUTF8String(text);
    EXPECT_EQ(text.rfind("ImageDocument::openDocument error = ", 0), 0u) << text;
  }
}

}  // namespace

namespace {

TEST(PdfCreator, SealMasksPaintAsStencilsInTheirInkColourAndOpacity) {
  if (!Have("pdfimages") || !Have("pdftoppm") || !Have("convert")) GTEST_SKIP() << "poppler or ImageMagick missing";
  Folder dir;
  // A stamp picture of one red block, made a mask in blue at half opacity.
  ASSERT_EQ(Shell("convert -size 40x20 xc:white -fill '#e62828' -draw 'rectangle 10,5 29,14' BMP3:'" +
                  (dir / "stamp.bmp") + "'"),
            "");
  {
    // The inner block closes both streams, so the mask is fully on disk before it is opened again
    // for recolouring.
    std::ifstream in(dir / "stamp.bmp", std::ios::binary);
    std::ofstream out(dir / "mask.png", std::ios::binary);
    QXColor colour;
    ASSERT_TRUE(DibToMaskPng(in, out, colour, 0.5, 0));
  }
  {
    // Opening with in and out together keeps the existing bytes, so the colour is changed in place
    // and the mask and its opacity remain.
    std::fstream io(dir / "mask.png", std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(SetPngMaskColor(io, QXColor(0, 0, 255)));
  }
  const std::string mask = dir / "mask.png";
  const std::string photo = SourceFile("app/pageobjects/tests/data/quadrants.png");
  Output out;
  bool placed = false, refused = true;
  ASSERT_TRUE(out.Write(dir / "seal.pdf", nullptr, [&](CPWPdfCreator& c) {
    placed = c.PutImageMask(mask.c_str(), 72, 72, 200, 100);
    // An ordinary colour picture is not accepted as a mask. Write is still expected to succeed, so
    // this refusal must not be recorded as an error.
    refused = !c.PutImageMask(photo.c_str(), 300, 300, 40, 20);
  }));
  EXPECT_TRUE(placed);
  EXPECT_TRUE(refused);
  const std::string list = Shell("pdfimages -list '" + (dir / "seal.pdf") + "'");
  EXPECT_NE(list.find("stencil"), std::string::npos) << list;
  ASSERT_EQ(Shell("pdftoppm -r 72 -png -singlefile '" + (dir / "seal.pdf") + "' '" + (dir / "s") + "'"), "");
  std::string colours;
  // The seal covers x 72 to 272 and y 72 to 172, five times the 40 x 20 stamp. Its block therefore
  // spans about x 122 to 222 and y 97 to 147, with the first point at its centre; the second point
  // is well outside the seal.
  for (const char* at : {"+172+122", "+400+400"})
    colours += Shell("convert '" + (dir / "s.png") + "' -crop 1x1" + at +
                     " -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)] ' info:");
  // Half-opaque blue over white inside the seal; white outside.
  EXPECT_EQ(colours, "128,128,255 255,255,255 ") << colours;
}

}  // namespace

}  // namespace pw_pdf_creator_test
