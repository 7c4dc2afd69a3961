// The document written as PDF: counters to pages and records, the merged
// pages over the paper, the settings in the file, edit information, the
// conversion path for papers that cannot be imported, and failures that keep
// the previous file. Outside tools judge the files.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../document/tests/doc_test_util.h"
#include "document/merge_data.h"
#include "document/output_objects_pdf.h"
#include "corelib/qxutil.h"
#include "document/penwick_doc.h"
#include "document/project_package.h"
#include "fptest/full_disk.h"
#include "fptest/regex.h"
#include "glyphsvc/font_info.h"
#include "pageobjects/pw_object.h"
#include "pdfmaker/pl_text.h"
#include "pdfoutput/document_pdf_output.h"
#include "pdfwriter/pw_pdf_creator.h"
#include "pdfoutput/pw_pdf_linearizer.h"
#include "pageobjects/pw_seal_object.h"
#include "seals/seal_data.h"
#include "seals/seal_preview.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"

namespace document_pdf_output_test {

namespace fs = std::filesystem;
using doctest::RunTool;
using doctest::TempDir;
using icu::UnicodeString;

namespace {

const std::string kData = std::string(FORMPEN_SOURCE_DIR) + "/app/pdfoutput/tests/data/";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Q(const std::string& s) { return "'" + s + "'"; }

// The package carried in a PDF's edit-information comment; empty without one.
std::string EditInfoPackage(const std::string& pdf) {
  const std::string marker = std::string("%%%") + kProjectNamespaceUri + " ";
  const size_t key = pdf.find(marker);
  if (key == std::string::npos || key > 1280) return std::string();
  std::istringstream fields(pdf.substr(key + marker.size()));
  size_t length = 0;
  fields >> length;
  fields.get();
  std::string base64(length, '\0');
  fields.read(base64.data(), static_cast<std::streamsize>(length));
  std::ostringstream zip;
  if (!fields || !QXCommonNS::QXUtil::decodeBase64(base64.data(), base64.size(), zip)) return std::string();
  return zip.str();
}

// --- Counters ---

TEST(OutputCounters, MergePageRepeatsOncePerRecord) {
  // L = 2, P = 3, M = 2.
  const int pages[] = {1, 2, 2, 2, 3}, records[] = {1, 1, 2, 3, 1};
  for (int c = 1; c <= 5; ++c) {
    SCOPED_TRACE(c);
    const PWOutputSlot s = MapOutputCounter(c, 3, 2, 2, false);
    EXPECT_EQ(s.page, pages[c - 1]);
    EXPECT_EQ(s.record, records[c - 1]);
  }
  // No merge page: the counter is the page.
  EXPECT_EQ(MapOutputCounter(3, 3, 0, 2, false).page, 3);
}

TEST(OutputCounters, EveryRecordRepeatsAllPages) {
  struct Case { int counter, page, record; } cases[] = {{1, 1, 1}, {2, 2, 1}, {3, 1, 2}, {4, 2, 2}, {5, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    const PWOutputSlot s = MapOutputCounter(c.counter, 2, 0, 2, true);
    EXPECT_EQ(s.page, c.page);
    EXPECT_EQ(s.record, c.record);
  }
}

TEST(OutputCounters, RangeByPageMode) {
  PWOutputInfo info;
  info.m_nCurPage = 4, info.m_nMinPage = 2, info.m_nMaxPage = 6;
  int first = 0, last = 0;
  info.m_nPageMode = 2;
  GetOutputRange(info, first, last);
  EXPECT_EQ(first, 4);
  EXPECT_EQ(last, 4);
  info.m_nPageMode = 3;
  GetOutputRange(info, first, last);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 6);
  info.m_nPageMode = 1;
  GetOutputRange(info, first, last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 6);
}

TEST(EditInfoComment, LayoutAndSecrets) {
  EXPECT_EQ(MakeEditInfoComment("QUJD"), std::string("%%") + kProjectNamespaceUri + " 4 QUJD");
  const std::string utf16("p\0w\0", 4);
  EXPECT_TRUE(ContainsSecret("xx" + utf16 + "yy", {UnicodeString(u"pw")}));
  EXPECT_TRUE(ContainsSecret("a pw b", {UnicodeString(u"pw")}));
  EXPECT_FALSE(ContainsSecret("a p w b", {UnicodeString(u"pw"), UnicodeString()}));
}

// --- Whole outputs ---

// A rendering that differs from the paper's only by anti-aliasing.
bool Near(long difference, long limit) { return difference >= 0 && difference < limit; }

// The writer of the current page, for the test's field box.
CPWPdfCreator* g_creator = nullptr;

// A repeating field box on the merge page that writes its value as text.
class TextField : public CPWObject, public CPWMergeField {
public:
  TextField() : CPWObject(false, 1, PWOBJ_FIELDBOX, 0) {}
  bool IsFieldTable() const override { return false; }
  void SetEditText(const UnicodeString& text) override { value = text; }
  bool IsRepeatData() const override { return true; }
  int32_t GetSequenceNumber() const override { return 1; }
  void Draw(CPWCanvas&) override {
    if (!g_creator || value.isEmpty()) return;
    C_Pdf* pdf = g_creator->GetPdf();
    PL_FontTD font{};
    const char16_t face[] = u"IPAexGothic";
    std::copy(std::begin(face), std::end(face), font.face);
    font.weight = 400;
    font.size = 18;
    g_creator->SetupError(pl_SetFont(pdf, &font));
    g_creator->SetupError(pl_TextTo(pdf, 72, 300));
    g_creator->SetupError(pl_ShowTextU(pdf, value.getTerminatedBuffer()));
    if (failOnDraw) g_creator->SetupError(3308);
  }
  UnicodeString value;
  bool failOnDraw = false;
};

class DocumentOutput : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(QXFontService_NS::FontServiceOpen(nullptr), 0);
    CUXError::SetStringLoader(&FormpenLoadString);
  }

  void SetUp() override {
    InstallDocumentPdfOutput();
    CPWPdfOutputHooks hooks;
    hooks.ui = &ui;
    hooks.saveProject = [this](CPenwickDoc&, const UnicodeString& path) { return SaveProject(path); };
    SetPdfOutputHooks(hooks);
    GetOutputObjectsHooks().makeCanvas = [inner = GetOutputObjectsHooks().makeCanvas](CPWPdfCreator& c) {
      g_creator = &c;
      return inner(c);
    };
    UsePaper("paper3.pdf");
    for (int i = 0; i < 3; ++i) doc().AddPage();
    field = new TextField();
    doc().GetPage(2).push_back(field);
    CPWPdfSettings& s = doc().m_pdfSettings;
    s.m_general.m_strPdfVersion = u"1.6";
    s.m_info.m_strTitle = u"Merged title";
    s.m_info.m_strSubTitle = u"Merged subject";
    s.m_info.m_strAuthor = u"Merged author";
    s.m_info.m_strKeyWord = u"merge keywords";
  }

  void TearDown() override {
    SetPdfOutputHooks(CPWPdfOutputHooks());
    GetOutputObjectsHooks() = CPWOutputObjectsHooks();
    GetMergeHooks() = CPWMergeHooks();
    g_creator = nullptr;
  }

  CPenwickDoc& doc() { return *app.doc; }

  void UsePaper(const std::string& name) {
    const std::string copy = dir.file("paper-" + name);
    fs::copy_file(kData + name, copy, fs::copy_options::overwrite_existing);
    doc().m_internalFile.setFileName(UnicodeString::fromUTF8(copy));
    doc().m_internalFileType = 4;
  }

  // A package holding project.xml, or whatever the test puts in its place.
  bool SaveProject(const UnicodeString& path) {
    std::string p;
    path.toUTF8String(p);
    if (!projectBytes.empty()) {
      std::ofstream(p, std::ios::binary) << projectBytes;
      return true;
    }
    CPWPackageWriter w;
    return w.Open(p) && w.AddBytes(ProjectEntryName("project.xml"), projectXml.data(), projectXml.size()) &&
           w.Close();
  }

  // Three records on the merge page 2.
  void MergeThree(const std::string& out) {
    ASSERT_TRUE(SetDataSourceText(doc(), "Alpha\r\nBravo\r\nCharlie\r\n"));
    OutputMergedPDF(doc(), UnicodeString(), UnicodeString::fromUTF8(out), 0);
  }

  bool Output(const std::string& out, bool batch = true, bool embed = false) {
    PWOutputInfo info;
    info.m_nMaxPage = 3;
    PWPdfOutputRequest r;
    r.m_pszPath = UnicodeString::fromUTF8(out);
    r.m_pOutputInfo = &info;
    r.m_bBatch = batch;
    r.m_bEmbedProject = embed;
    return doc().OutputPDF({}, r);
  }

  int32_t BatchCode(const std::string& out, bool embed = false) {
    try {
      Output(out, true, embed);
    } catch (const CUXError& e) {
      std::string t;
      e.GetMessageText().toUTF8String(t);
      lastError = t;
      return e.GetCode();
    }
    return 0;
  }

  std::string PageText(const std::string& pdf, int page, const std::string& extra = "") {
    return RunTool("pdftotext " + extra + " -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                   Q(pdf) + " -").output;
  }

  // Differing pixels between page a of one file and page b of another.
  long PixelDifference(const std::string& one, int a, const std::string& two, int b,
                       const std::string& extraTwo = "") {
    const std::string pa = dir.file("a"), pb = dir.file("b");
    RunTool("pdftoppm -r 50 -gray -singlefile -f " + std::to_string(a) + " -l " + std::to_string(a) + " " + Q(one) +
            " " + Q(pa));
    RunTool("pdftoppm -r 50 -gray -singlefile " + extraTwo + " -f " + std::to_string(b) + " -l " +
            std::to_string(b) + " " + Q(two) + " " + Q(pb));
    if (!fs::exists(pa + ".pgm") || !fs::exists(pb + ".pgm")) return -1;
    const doctest::ToolResult r = RunTool("compare -metric AE -fuzz 25% " + Q(pa + ".pgm") + " " + Q(pb + ".pgm") +
                                          " null:");
    fs::remove(pa + ".pgm"), fs::remove(pb + ".pgm");
    // 0 same, 1 different; anything else (such as unequal sizes) is no answer.
    if ((r.exitCode != 0 && r.exitCode != 1) || r.output.empty() || !std::isdigit(static_cast<unsigned char>(r.output[0])))
      return -1;
    return std::atol(r.output.c_str());
  }

  bool NoTempFilesBeside(const std::string& target) {
    for (const auto& e : fs::directory_iterator(fs::path(target).parent_path()))
      if (e.path().filename().string().rfind(fs::path(target).filename().string() + ".", 0) == 0) return false;
    return true;
  }

  doctest::FakeApp app;
  TempDir dir;
  CPWPdfOutputUI ui;
  TextField* field = nullptr;
  std::string projectXml = "<pw:root xmlns:pw=\"http://www.corvane.co.jp/names/Formpen/Project\"/>";
  std::string projectBytes;
  std::string lastError;
};

TEST_F(DocumentOutput, MergePageOverThreeRecords) {
  const std::string out = dir.file("merged.pdf");
  MergeThree(out);
  ASSERT_TRUE(fs::exists(out)) << lastError;
  const std::string info = RunTool("pdfinfo " + Q(out)).output;
  EXPECT_NE(info.find("Pages:           5"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           Merged title"), std::string::npos) << info;
  EXPECT_NE(info.find("Subject:         Merged subject"), std::string::npos) << info;
  EXPECT_NE(info.find("Author:          Merged author"), std::string::npos) << info;
  EXPECT_NE(info.find("Keywords:        merge keywords"), std::string::npos) << info;
  EXPECT_NE(info.find("Creator:         Dravik Quillmark6"), std::string::npos) << info;
  EXPECT_EQ(RunTool("qpdf --check " + Q(out)).exitCode, 0);
  const char* records[] = {"", "Alpha", "Bravo", "Charlie", ""};
  const int paper[] = {1, 2, 2, 2, 3};
  for (int p = 1; p <= 5; ++p) {
    SCOPED_TRACE(p);
    const std::string text = PageText(out, p);
    EXPECT_NE(text.find("Paper page " + std::to_string(paper[p - 1])), std::string::npos) << text;
    for (const char* r : {"Alpha", "Bravo", "Charlie"})
      EXPECT_EQ(text.find(r) != std::string::npos, std::string(r) == records[p - 1]) << text;
  }
  // A page without objects is the paper page.
  EXPECT_EQ(PixelDifference(out, 1, kData + "paper3.pdf", 1), 0);
  EXPECT_EQ(PixelDifference(out, 5, kData + "paper3.pdf", 3), 0);
  // The document is back on its current row, out of output.
  EXPECT_EQ(field->value, UnicodeString(u"Alpha"));
  EXPECT_FALSE(doc().m_bOutputting);
  EXPECT_EQ(doc().m_outputPageCount, 0);
}

// The outline as mutool prints it: one line an item, its level in the
// leading marks, open or closed, and the target page and view.
std::string OutlineOf(const std::string& pdf) {
  std::istringstream lines(RunTool("mutool show " + Q(pdf) + " outline").output);
  std::string out;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("warning:", 0) != 0) out += line + "\n";
  return out;
}

std::string WithPage(std::string outline, int from, int to) {
  const std::string a = "#page=" + std::to_string(from) + "&", b = "#page=" + std::to_string(to) + "&";
  for (size_t at = 0; (at = outline.find(a, at)) != std::string::npos; at += b.size()) outline.replace(at, a.size(), b);
  return outline;
}

TEST_F(DocumentOutput, ThePapersBookmarksReachTheOutput) {
  const std::string paperOutline = OutlineOf(kData + "paper3_outline.pdf");
  ASSERT_NE(paperOutline.find("Item 1.1.1"), std::string::npos) << paperOutline;
  UsePaper("paper3_outline.pdf");
  const std::string out = dir.file("outline.pdf");
  ASSERT_TRUE(Output(out)) << lastError;
  EXPECT_EQ(RunTool("qpdf --check " + Q(out)).exitCode, 0);
  // Titles, levels, open state, targets and the web link as the paper has them.
  EXPECT_EQ(OutlineOf(out), paperOutline);

  // Merged: a target on a repeated page is the page of the first record; the
  // pages after it move on by the further records.
  struct Case {
    bool allPagesRepeat;
    int pages;
    int third;  // the output page of paper page 3
  };
  for (const Case& c : {Case{false, 5, 5}, Case{true, 9, 3}}) {
    SCOPED_TRACE(c.allPagesRepeat);
    doc().m_bAllPagesRepeat = c.allPagesRepeat;
    const std::string merged = dir.file("merged-outline.pdf");
    MergeThree(merged);
    ASSERT_TRUE(fs::exists(merged)) << lastError;
    EXPECT_NE(RunTool("pdfinfo " + Q(merged)).output.find("Pages:           " + std::to_string(c.pages)),
              std::string::npos);
    EXPECT_EQ(OutlineOf(merged), WithPage(paperOutline, 3, c.third));
    fs::remove(merged);
  }
  doc().m_bAllPagesRepeat = false;

  // A paper without an outline gives none.
  UsePaper("paper3.pdf");
  const std::string plain = dir.file("plain.pdf");
  ASSERT_TRUE(Output(plain)) << lastError;
  EXPECT_EQ(OutlineOf(plain), "");
  EXPECT_EQ(RunTool("mutool show " + Q(plain) + " Root/Outlines").output.find("<<"), std::string::npos);
}

TEST_F(DocumentOutput, ChosenPagesAndCurrentPageMode) {
  const std::string out = dir.file("chosen.pdf");
  doc().m_outputPageList = {1, 3};
  ASSERT_TRUE(Output(out));
  EXPECT_NE(RunTool("pdfinfo " + Q(out)).output.find("Pages:           2"), std::string::npos);
  EXPECT_NE(PageText(out, 2).find("Paper page 3"), std::string::npos);
  doc().m_outputPageList.clear();
  PWOutputInfo info;
  info.m_nPageMode = 2;
  info.m_nCurPage = 2;
  PWPdfOutputRequest r;
  r.m_pszPath = UnicodeString::fromUTF8(out);
  r.m_pOutputInfo = &info;
  r.m_bBatch = 1;
  ASSERT_TRUE(doc().OutputPDF({}, r));
  EXPECT_NE(RunTool("pdfinfo " + Q(out)).output.find("Pages:           1"), std::string::npos);
  EXPECT_NE(PageText(out, 1).find("Paper page 2"), std::string::npos);
}

TEST_F(DocumentOutput, SecurityAndOpenView) {
  CPDFSettingDataSecurity& s = doc().m_pdfSettings.m_security;
  s.m_bSetUserPassword = s.m_bSetOwnerPassword = 1;
  s.m_strUserPassword = u"usersecret";
  s.m_strOwnerPassword = u"ownersecret";
  s.m_strEditPM = u"NOTPAGE";
  s.m_strPrintPM = u"LOW";
  s.m_bCopyPM = s.m_bAccessPM = 1;
  doc().m_pdfSettings.m_open.m_strMag = u"WIDTH";
  doc().m_pdfSettings.m_open.m_n1stPNo = 2;
  field->value = u"Protected text";
  const std::string out = dir.file("secure.pdf");
  ASSERT_TRUE(Output(out)) << lastError;
  const std::string enc = RunTool("qpdf --show-encryption --password=ownersecret " + Q(out)).output;
  EXPECT_NE(enc.find("P = -3076"), std::string::npos) << enc;  // 0xFFFFF3FC
  EXPECT_NE(PageText(out, 2, "-upw usersecret").find("Protected text"), std::string::npos);
  const std::string root = RunTool("mutool show -p ownersecret " + Q(out) + " Root").output;
  EXPECT_NE(root.find("/OpenAction"), std::string::npos) << root;
  // The destination: the second page, fitting its width from the top.
  const std::string action = RunTool("mutool show -p ownersecret " + Q(out) + " Root/OpenAction").output;
  fptest::Match m;
  ASSERT_TRUE(fptest::Search(action, "\\[\\s*(\\d+) 0 R /FitH 842", &m)) << action;
  const std::string pages = RunTool("mutool show -p ownersecret " + Q(out) + " pages").output;
  EXPECT_TRUE(fptest::Search(pages, "page 2 = " + m[1].str() + " 0 R")) << pages;
  const std::string bytes = ReadAll(out);
  EXPECT_FALSE(ContainsSecret(bytes, {UnicodeString(u"usersecret"), UnicodeString(u"ownersecret")}));
}

TEST_F(DocumentOutput, AProtectedOutputIsAesFromOnePointSix) {
  // Whichever way the file is made: one file, a copy of every page for each
  // record, or linearized afterwards.
  enum Road { kOneFile, kPerRecord, kLinearized };
  struct Case {
    const char16_t* version;
    Road road;
    int revision;
    const char* method;  // as qpdf names a crypt filter's; none: RC4 without filters
  };
  const Case cases[] = {
      {u"1.4", kOneFile, 3, nullptr},   {u"1.5", kOneFile, 3, nullptr},    {u"1.6", kOneFile, 4, "AESv2"},
      {u"1.7", kOneFile, 4, "AESv2"},   {u"1.7", kLinearized, 4, "AESv2"}, {u"1.5", kLinearized, 3, nullptr},
      {u"1.6", kPerRecord, 4, "AESv2"},  // last: the records stay the document's data
  };
  CPDFSettingDataSecurity& s = doc().m_pdfSettings.m_security;
  s.m_bSetUserPassword = s.m_bSetOwnerPassword = 1;
  s.m_strUserPassword = u"usersecret";
  s.m_strOwnerPassword = u"ownersecret";
  s.m_strEditPM = u"NOTPAGE";
  s.m_strPrintPM = u"LOW";
  s.m_bCopyPM = 0;
  s.m_bAccessPM = 1;
  field->value = u"Protected text";
  CPWPdfLinearizer::Install();
  for (const Case& c : cases) {
    std::string version;
    UnicodeString(c.version).toUTF8String(version);
    SCOPED_TRACE(version + " road " + std::to_string(c.road));
    doc().m_pdfSettings.m_general.m_strPdfVersion = c.version;
    doc().m_pdfSettings.m_general.m_bLinearize = c.road == kLinearized;
    doc().m_bAllPagesRepeat = c.road == kPerRecord;
    const std::string out = dir.file("protected-" + version + "-" + std::to_string(c.road) + ".pdf");
    if (c.road == kPerRecord) {
      MergeThree(out);
    } else {
      ASSERT_EQ(BatchCode(out), 0) << lastError;
    }
    ASSERT_TRUE(fs::exists(out));
    const std::string enc = RunTool("qpdf --show-encryption --password=usersecret " + Q(out)).output;
    EXPECT_NE(enc.find("R = " + std::to_string(c.revision) + "\n"), std::string::npos) << enc;
    EXPECT_NE(enc.find("P = -3092\n"), std::string::npos) << enc;  // 0xFFFFF0C0 | 0x200 | 0x128 | 0x04
    if (c.method) {
      EXPECT_NE(enc.find("stream encryption method: " + std::string(c.method) + "\n"), std::string::npos) << enc;
      EXPECT_NE(enc.find("string encryption method: " + std::string(c.method) + "\n"), std::string::npos) << enc;
    } else {
      EXPECT_EQ(enc.find("encryption method"), std::string::npos) << enc;
    }
    for (const char* permission : {"print low resolution: allowed", "print high resolution: not allowed",
                                   "extract for accessibility: allowed", "extract for any purpose: not allowed",
                                   "modify annotations: allowed", "modify forms: allowed",
                                   "modify document assembly: not allowed"})
      EXPECT_NE(enc.find(permission), std::string::npos) << permission << "\n" << enc;
    const doctest::ToolResult check = RunTool("qpdf --check --password=usersecret " + Q(out));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    if (c.road == kLinearized) {
      const doctest::ToolResult lin = RunTool("qpdf --check-linearization --password=usersecret " + Q(out));
      EXPECT_EQ(lin.exitCode, 0) << lin.output;
    }
    // The user password opens it, and the page text is there.
    EXPECT_NE(PageText(out, 1, "-upw usersecret").find("Paper page 1"), std::string::npos);
    if (c.road == kPerRecord) {
      EXPECT_NE(PageText(out, 2, "-upw usersecret").find("Alpha"), std::string::npos);
      EXPECT_NE(PageText(out, 5, "-upw usersecret").find("Bravo"), std::string::npos);
    } else {
      EXPECT_NE(PageText(out, 2, "-upw usersecret").find("Protected text"), std::string::npos);
    }
    EXPECT_NE(RunTool("pdftotext " + Q(out) + " -").exitCode, 0);  // nor opens without it
  }
  CPWPdfCreator::SetLinearizeHook({});
  doc().m_bAllPagesRepeat = false;
}

TEST_F(DocumentOutput, PasswordFlagWithoutPasswordIsASettingsError) {
  const std::string out = dir.file("nopw.pdf");
  std::ofstream(out) << "previous";
  doc().m_pdfSettings.m_security.m_bSetUserPassword = 1;
  EXPECT_EQ(BatchCode(out), 21908);
  EXPECT_EQ(ReadAll(out), "previous");
  // Equal passwords are refused by the writer: a settings error as well, and
  // in window mode a message box.
  CPDFSettingDataSecurity& s = doc().m_pdfSettings.m_security;
  s.m_strUserPassword = s.m_strOwnerPassword = u"same";
  s.m_bSetOwnerPassword = 1;
  EXPECT_EQ(BatchCode(out), 21908);
  EXPECT_FALSE(Output(out, false));
  ASSERT_EQ(ui.messages.size(), 1u);
  std::string m;
  ui.messages[0].toUTF8String(m);
  EXPECT_EQ(m.rfind("PDF出力設定に誤りがありました。\n\n詳細：\r\n", 0), 0u) << m;
  EXPECT_EQ(ReadAll(out), "previous");
}

TEST_F(DocumentOutput, EditInformationInTheHeader) {
  doc().m_pdfSettings.m_general.m_bLinearize = 1;  // switched off with edit information
  const std::string out = dir.file("edit.pdf");
  ASSERT_TRUE(Output(out, true, true)) << lastError;
  const std::string bytes = ReadAll(out);
  std::istringstream lines(bytes);
  std::string line;
  for (int i = 0; i < 3; ++i) std::getline(lines, line);
  ASSERT_EQ(line.rfind("%%%", 0), 0u) << line.substr(0, 80);
  const size_t key = bytes.find(std::string("%%%") + kProjectNamespaceUri);
  ASSERT_NE(key, std::string::npos);
  EXPECT_LT(key + 3 + std::strlen(kProjectNamespaceUri), 1280u);
  std::istringstream fields(line.substr(3 + std::strlen(kProjectNamespaceUri)));
  size_t length = 0;
  std::string base64;
  fields >> length >> base64;
  while (!base64.empty() && (base64.back() == '\r')) base64.pop_back();
  ASSERT_EQ(base64.size(), length);
  std::ofstream zip(dir.file("edit.zip"), std::ios::binary);
  ASSERT_TRUE(QXCommonNS::QXUtil::decodeBase64(base64.data(), base64.size(), zip));
  zip.close();
  const doctest::ToolResult t = RunTool("unzip -t " + Q(dir.file("edit.zip")));
  EXPECT_EQ(t.exitCode, 0) << t.output;
  EXPECT_NE(t.output.find("project.xml"), std::string::npos);
  EXPECT_EQ(RunTool("qpdf --check " + Q(out)).exitCode, 0);
}

TEST_F(DocumentOutput, EditInformationNeverCarriesPasswordsInClear) {
  const std::string out = dir.file("edit-secure.pdf");
  std::ofstream(out) << "previous";
  // A protected output takes no plain package.
  CPDFSettingDataSecurity& s = doc().m_pdfSettings.m_security;
  s.m_bSetUserPassword = 1;
  s.m_strUserPassword = u"usersecret";
  EXPECT_EQ(BatchCode(out, true), 21902);
  EXPECT_NE(lastError.find("PDF出力に失敗しました。"), std::string::npos);
  EXPECT_EQ(ReadAll(out), "previous");
  // An enciphered package is taken, as long as no password shows in it.
  projectBytes = std::string("\x50\x34\x02\xFB", 4) + "ciphered bytes";
  EXPECT_EQ(BatchCode(out, true), 0) << lastError;
  EXPECT_FALSE(ContainsSecret(ReadAll(out), {s.m_strUserPassword}));
  // The paper's open password in the project text refuses it too.
  s.m_bSetUserPassword = 0;
  projectBytes.clear();
  doc().m_internalFilePassword = u"paperopen";
  projectXml = "<pw:root paper-password=\"paperopen\"/>";
  std::ofstream(out) << "previous";
  EXPECT_EQ(BatchCode(out, true), 21902);
  EXPECT_EQ(ReadAll(out), "previous");
  // A short password that merely occurs inside other texts is no leak.
  doc().m_internalFilePassword = u"o";
  projectXml = "<pw:root xmlns:pw=\"http://www.corvane.co.jp/names/Formpen/Project\" note=\"other\"/>";
  EXPECT_EQ(BatchCode(out, true), 0) << lastError;
  doc().m_internalFilePassword = u"a&b";
  projectXml = "<pw:root password=\"a&amp;b\"/>";
  EXPECT_EQ(BatchCode(out, true), 21902);
}

TEST_F(DocumentOutput, PaperThatCannotBeImportedIsDrawn) {
  // An open password: batch takes the conversion path without asking.
  UsePaper("paper3_secure.pdf");
  doc().m_internalFilePassword = u"paperopen";
  const std::string out = dir.file("drawn.pdf");
  ASSERT_TRUE(Output(out)) << lastError;
  EXPECT_TRUE(ui.warnings.empty());
  EXPECT_NE(RunTool("pdfinfo " + Q(out)).output.find("Pages:           3"), std::string::npos);
  EXPECT_PRED2(Near, PixelDifference(out, 1, kData + "paper3_secure.pdf", 1, "-upw paperopen"), 20);
  EXPECT_NE(PageText(out, 3).find("Paper page 3"), std::string::npos);
  EXPECT_FALSE(ContainsSecret(ReadAll(out), {UnicodeString(u"paperopen"), UnicodeString(u"paperowner")}));

  // A paper newer than the settings: window mode warns with the reason, and
  // Cancel writes nothing.
  UsePaper("paper3_v17.pdf");
  doc().m_pdfSettings.m_general.m_strPdfVersion = u"1.4";
  ui.warningAnswer = false;
  const std::string cancelled = dir.file("cancelled.pdf");
  EXPECT_FALSE(Output(cancelled, false));
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_EQ(ui.warnings[0], FormpenLoadString(23100) + FormpenLoadString(23102));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_FALSE(fs::exists(cancelled));
  ui.warningAnswer = true;
  ASSERT_TRUE(Output(cancelled, false));
  EXPECT_PRED2(Near, PixelDifference(cancelled, 2, kData + "paper3_v17.pdf", 2), 20);
}

TEST_F(DocumentOutput, AFailedOutputKeepsThePreviousFile) {
  const std::string out = dir.file("kept.pdf");
  std::ofstream(out) << "previous";
  // A writer error while page 2 is drawn.
  field->value = u"x";
  field->failOnDraw = true;
  EXPECT_EQ(BatchCode(out), 21902);
  EXPECT_NE(lastError.find("PDF出力に失敗しました。\n"), std::string::npos) << lastError;
  EXPECT_GT(lastError.size(), std::string("PDF出力に失敗しました。\n").size());
  EXPECT_EQ(ReadAll(out), "previous");
  EXPECT_TRUE(NoTempFilesBeside(out));
  // Window mode shows the failure message with the writer's detail.
  EXPECT_FALSE(Output(out, false));
  ASSERT_EQ(ui.messages.size(), 1u);
  std::string m;
  ui.messages[0].toUTF8String(m);
  EXPECT_EQ(m.rfind("PDF出力に失敗しました。\n\r\n", 0), 0u) << m;
  field->failOnDraw = false;

  // Without a linearizer a linearized output fails clearly, never as a plain file.
  CPWPdfCreator::SetLinearizeHook({});
  doc().m_pdfSettings.m_general.m_bLinearize = 1;
  EXPECT_EQ(BatchCode(out), 21902);
  EXPECT_NE(lastError.find("Web表示用に最適化"), std::string::npos) << lastError;
  EXPECT_EQ(ReadAll(out), "previous");
  EXPECT_TRUE(NoTempFilesBeside(out));
  doc().m_pdfSettings.m_general.m_bLinearize = 0;

  // A full disk while the file is put in place (a small file size limit in a
  // child process).
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {2048, 2048};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(BatchCode(out) == 21902 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadAll(out), "previous");
  EXPECT_TRUE(NoTempFilesBeside(out));

  // A target that cannot be written: the failure and the write message, with the file and why.
  const std::string missing = dir.file("missing/out.pdf");
  EXPECT_EQ(BatchCode(missing), 21902);
  EXPECT_NE(lastError.find("出力ファイルへの書込ができません。"), std::string::npos) << lastError;
  ui.messages.clear();
  EXPECT_FALSE(Output(missing, false));
  ASSERT_EQ(ui.messages.size(), 1u);
  ui.messages[0].toUTF8String(m = std::string());
  std::string reason;
  FormpenErrorReason(ENOENT).toUTF8String(reason);
  EXPECT_EQ(m, "PDF出力に失敗しました。\n\r\n出力ファイルへの書込ができません。\n"
               "ファイルが読み取り専用、または他のアプリで開かれていないか確認してください。\n" +
                   missing + " (" + reason + ")");

  // A disk that runs out of room under the target: said with the file and the reason.
  fptest::FullDisk disk(dir.file("small"));
  if (!disk.mounted()) GTEST_SKIP() << "needs a tmpfs of its own (root)";
  const std::string full = disk.file("full.pdf");
  std::ofstream(full) << "previous";
  ASSERT_TRUE(disk.Fill());
  ui.messages.clear();
  EXPECT_FALSE(Output(full, false));
  ASSERT_EQ(ui.messages.size(), 1u);
  ui.messages[0].toUTF8String(m = std::string());
  FormpenErrorReason(ENOSPC).toUTF8String(reason = std::string());
  EXPECT_NE(m.find("\n" + full + " (" + reason + ")"), std::string::npos) << m;
  EXPECT_EQ(ReadAll(full), "previous");
  EXPECT_TRUE(NoTempFilesBeside(full));

  // The temporary folder full: the output fails with the temporary's name and why.
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string previousTmp = tmpdir ? tmpdir : "";
  ::setenv("TMPDIR", disk.folder().c_str(), 1);
  ui.messages.clear();
  EXPECT_FALSE(Output(out, false));
  if (tmpdir)
    ::setenv("TMPDIR", previousTmp.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ASSERT_EQ(ui.messages.size(), 1u);
  ui.messages[0].toUTF8String(m = std::string());
  EXPECT_NE(m.find("\n" + disk.folder() + "/"), std::string::npos) << m;
  EXPECT_NE(m.find(" (" + reason + ")"), std::string::npos) << m;
  EXPECT_EQ(ReadAll(out), "previous");
}

// Pages beyond the paper (a project listing more pages than its paper has) or
// a page list that meets none of the range: no file without pages over the
// previous one, and the failure is said.
TEST_F(DocumentOutput, ARangeThatMeetsNoPaperPageFailsAndKeepsThePreviousFile) {
  const std::string out = dir.file("kept.pdf");
  struct Case {
    int32_t first, last;
    std::vector<int32_t> chosen;
  };
  for (const Case& c : {Case{4, 5, {}}, Case{1, 3, {7}}}) {
    SCOPED_TRACE(c.first);
    std::ofstream(out) << "previous";
    doc().m_outputPageList = c.chosen;
    PWOutputInfo info;
    info.m_nPageMode = 3;
    info.m_nMinPage = c.first;
    info.m_nMaxPage = c.last;
    PWPdfOutputRequest r;
    r.m_pszPath = UnicodeString::fromUTF8(out);
    r.m_pOutputInfo = &info;
    r.m_bBatch = true;
    try {
      doc().OutputPDF({}, r);
      ADD_FAILURE() << "no failure";
    } catch (const CUXError& e) {
      EXPECT_EQ(e.GetCode(), 21902);
      std::string t;
      e.GetMessageText().toUTF8String(t);
      EXPECT_NE(t.find("出力するページがありません。"), std::string::npos) << t;
    }
    EXPECT_EQ(ReadAll(out), "previous");
    EXPECT_TRUE(NoTempFilesBeside(out));
    ui.messages.clear();
    r.m_bBatch = false;
    EXPECT_FALSE(doc().OutputPDF({}, r));
    ASSERT_EQ(ui.messages.size(), 1u);
    std::string m;
    ui.messages[0].toUTF8String(m);
    EXPECT_EQ(m, "PDF出力に失敗しました。\n\r\n出力するページがありません。");
    EXPECT_EQ(ReadAll(out), "previous");
    EXPECT_FALSE(doc().m_bOutputting);
  }
  doc().m_outputPageList.clear();
}

TEST_F(DocumentOutput, APageTurnedFromItsPaperRotationIsPlacedTurned) {
  doc().m_pageToRotMap = {{1, 90}, {2, 0}};
  doc().m_pageToOrgRotMap = {{1, 0}, {2, 0}};
  const std::string out = dir.file("turned.pdf");
  ASSERT_TRUE(Output(out)) << lastError;
  const std::string sizes = RunTool("pdfinfo -f 1 -l 2 " + Q(out)).output;
  EXPECT_NE(sizes.find("Page    1 size:  842 x 595"), std::string::npos) << sizes;
  EXPECT_NE(sizes.find("Page    2 size:  595 x 842"), std::string::npos) << sizes;
  // The paper page turned clockwise by an outside tool looks the same.
  const std::string turned = dir.file("paper-turned.pdf");
  ASSERT_EQ(RunTool("qpdf --rotate=+90:1 " + Q(kData + "paper3.pdf") + " " + Q(turned)).exitCode, 0);
  EXPECT_PRED2(Near, PixelDifference(out, 1, turned, 1), 20);
}

TEST_F(DocumentOutput, CancelFromTheProgressWritesNothingAndSaysNothing) {
  struct CancellingUI : CPWPdfOutputUI {
    int pumped = 0;
    int32_t first = 0, last = 0;
    std::vector<UnicodeString> texts;
    int modal = 0, shown = 0;
    void BeginModalState() override { ++modal; }
    void EndModalState() override { --modal; }
    void CreateProgress(const UnicodeString& text, int32_t f, int32_t l) override {
      first = f, last = l, ++shown;
      EXPECT_EQ(text, UnicodeString(u"PDFファイル出力処理中..."));
    }
    void DestroyProgress() override { --shown; }
    void SetProgressText(const UnicodeString& t) override { texts.push_back(t); }
    bool PumpAndCheckCancel() override { return ++pumped == 2; }
  } cancelling;
  GetPdfOutputHooks().ui = &cancelling;
  const std::string out = dir.file("cancel.pdf");
  EXPECT_FALSE(Output(out, false));
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(cancelling.messages.empty());
  EXPECT_EQ(cancelling.first, 1);
  EXPECT_EQ(cancelling.last, 3);
  ASSERT_EQ(cancelling.texts.size(), 2u);
  EXPECT_EQ(cancelling.texts[1], UnicodeString(u"   2 /    3 ページ"));
  // The frame left its modal state and the dialog is gone.
  EXPECT_EQ(cancelling.modal, 0);
  EXPECT_EQ(cancelling.shown, 0);
  EXPECT_FALSE(doc().m_bOutputting);
}

TEST_F(DocumentOutput, APaperThatCannotBeOpenedFailsClearly) {
  const std::string bad = dir.file("not-a-pdf.pdf");
  std::ofstream(bad) << "not a PDF at all";
  doc().m_internalFile.setFileName(UnicodeString::fromUTF8(bad));
  const std::string out = dir.file("bad.pdf");
  EXPECT_EQ(BatchCode(out), 21902);
  EXPECT_NE(lastError.find("用紙PDFファイルを開けません。"), std::string::npos) << lastError;
  EXPECT_FALSE(fs::exists(out));
}

// The document's own project package, decoded back out of the header.
TEST_F(DocumentOutput, TheDocumentsOwnPackageAsEditInformation) {
  GetPdfOutputHooks().saveProject = nullptr;
  UsePaper("paper3_secure.pdf");
  doc().m_internalFilePassword = u"paperopen";
  const std::string out = dir.file("own.pdf");
  ASSERT_TRUE(Output(out, true, true)) << lastError;
  const std::string bytes = ReadAll(out);
  const std::string marker = std::string("%%%") + kProjectNamespaceUri + " ";
  const size_t key = bytes.find(marker);
  ASSERT_NE(key, std::string::npos);
  EXPECT_LT(key, 1280u);
  std::istringstream fields(bytes.substr(key + marker.size()));
  size_t length = 0;
  fields >> length;
  fields.get();
  std::string base64(length, '\0');
  fields.read(base64.data(), static_cast<std::streamsize>(length));
  const std::string zipPath = dir.file("own.zip");
  {
    std::ofstream zip(zipPath, std::ios::binary);
    ASSERT_TRUE(QXCommonNS::QXUtil::decodeBase64(base64.data(), base64.size(), zip));
  }
  EXPECT_EQ(RunTool("unzip -t " + Q(zipPath)).exitCode, 0);
  const doctest::ToolResult xml = RunTool("unzip -p " + Q(zipPath) + " '*project.xml'");
  EXPECT_NE(xml.output.find("pdf-settings"), std::string::npos) << xml.output.substr(0, 200);
  const std::vector<UnicodeString> secrets = {UnicodeString(u"paperopen")};
  EXPECT_FALSE(ContainsSecret(bytes, secrets));
  EXPECT_FALSE(ContainsSecret(ReadAll(zipPath), secrets));
  EXPECT_FALSE(ContainsSecret(xml.output, secrets));

  // A protected output takes the package enciphered with the project password.
  doc().m_projectPassword = u"projectsecret";
  CPDFSettingDataSecurity& s = doc().m_pdfSettings.m_security;
  s.m_bSetOwnerPassword = 1;
  s.m_strOwnerPassword = u"ownersecret";
  ASSERT_TRUE(Output(out, true, true)) << lastError;
  const std::string protectedBytes = ReadAll(out);
  const std::string package = EditInfoPackage(protectedBytes);
  ASSERT_FALSE(package.empty());
  EXPECT_NE(package.compare(0, 2, "PK"), 0);  // enciphered, no plain zip
  const std::vector<UnicodeString> all = {UnicodeString(u"paperopen"), UnicodeString(u"ownersecret"),
                                          UnicodeString(u"projectsecret")};
  EXPECT_FALSE(ContainsSecret(protectedBytes, all));
  EXPECT_FALSE(ContainsSecret(package, all));
}

TEST_F(DocumentOutput, APicturePaperIsPlacedAsItsPage) {
  UsePaper("paper.png");
  doc().m_internalFileType = 1;
  while (doc().GetPageCount() > 1) {
    doc().DeletePageObjects(doc().GetPageCount());
  }
  const std::string out = dir.file("picture.pdf");
  ASSERT_EQ(BatchCode(out), 0) << lastError;
  EXPECT_NE(RunTool("pdfinfo " + Q(out)).output.find("Pages:           1"), std::string::npos);
  // The picture's 400 x 300 pixels make a page of 300 x 225 points; drawn
  // again at 96 dpi it is the picture, but for the rectangle's softened edges
  // (missing, the rectangle alone would differ by 30000 pixels).
  EXPECT_NE(RunTool("pdfinfo " + Q(out)).output.find("Page size:       300 x 225 pts"), std::string::npos);
  const std::string page = dir.file("picture-page"), image = dir.file("picture-image.pgm");
  ASSERT_EQ(RunTool("pdftoppm -r 96 -gray -singlefile " + Q(out) + " " + Q(page)).exitCode, 0);
  ASSERT_EQ(RunTool("convert " + Q(kData + "paper.png") + " -colorspace Gray " + Q(image)).exitCode, 0);
  const doctest::ToolResult r =
      RunTool("compare -metric AE -fuzz 25% " + Q(page + ".pgm") + " " + Q(image) + " null:");
  ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.output;
  EXPECT_PRED2(Near, std::atol(r.output.c_str()), 1000) << r.output;
}

TEST_F(DocumentOutput, APaperPageTurnedByItsFileStaysAsTheFileShowsIt) {
  // The document has no rotations of its own: the file's /Rotate 90 holds.
  UsePaper("paper3_rot90.pdf");
  const std::string out = dir.file("file-turned.pdf");
  ASSERT_TRUE(Output(out)) << lastError;
  // Shown the same way as the paper (a distorted page would not even have its
  // size).
  EXPECT_PRED2(Near, PixelDifference(out, 1, kData + "paper3_rot90.pdf", 1), 20);
  EXPECT_PRED2(Near, PixelDifference(out, 2, kData + "paper3_rot90.pdf", 2), 20);
}

TEST_F(DocumentOutput, LinearizedOutputThroughTheLinearizer) {
  CPWPdfLinearizer::Install();
  doc().m_pdfSettings.m_general.m_bLinearize = 1;
  const std::string out = dir.file("linear.pdf");
  const int32_t code = BatchCode(out);
  CPWPdfCreator::SetLinearizeHook({});
  ASSERT_EQ(code, 0) << lastError;
  const doctest::ToolResult check = RunTool("qpdf --check-linearization " + Q(out));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(RunTool("pdfinfo " + Q(out)).output.find("Pages:           3"), std::string::npos);
}

}  // namespace

TEST_F(DocumentOutput, ASealsWorkImageIsDrawnInTheOutput) {
  // A date seal's EMF work image placed as a seal object of 23 x 23 mm at
  // (1 inch, 1 inch) of the first page: its red ring shows where it sits.
  const std::string emf = dir.file("seal work.emf");
  CSealData data(CSealData::kDateSeal);
  data.m_crColor = RGB(255, 0, 0);
  ASSERT_TRUE(WriteSealImageFile(data, UnicodeString::fromUTF8(emf)));
  const int32_t id = doc().m_imageList.AddImage(&doc(), UnicodeString::fromUTF8(emf));
  ASSERT_GE(id, 0);
  auto* seal = new CPWSealObject(doc().m_nextObjectId++, RECT{1440, 1440, 1440 + 1304, 1440 + 1304});
  seal->GetSealData().Copy(data);
  seal->SetImageId(id);
  doc().GetPage(1).push_back(seal);
  const std::string out = dir.file("seal.pdf");
  ASSERT_EQ(BatchCode(out), 0) << lastError;
  const std::string page = dir.file("seal-page");
  ASSERT_EQ(RunTool("pdftoppm -r 96 -f 1 -l 1 -singlefile " + Q(out) + " " + Q(page)).exitCode, 0);
  // The ring crosses the seal's horizontal middle 1.5 mm and 21.5 mm from its
  // left edge: at 96 dpi 96 + 5.7 and 96 + 81.3 pixels; the middle is inside it.
  const std::string ppm = ReadAll(page + ".ppm");
  std::istringstream head(ppm);
  std::string magic;
  int w = 0, h = 0, max = 0;
  head >> magic >> w >> h >> max;
  head.get();
  const size_t start = static_cast<size_t>(head.tellg());
  auto red = [&](int x, int y) {
    const size_t at = start + (static_cast<size_t>(y) * w + x) * 3;
    return at + 2 < ppm.size() && uint8_t(ppm[at]) > 200 && uint8_t(ppm[at + 1]) < 120 && uint8_t(ppm[at + 2]) < 120;
  };
  const int y = 96 + 43;
  int left = 0, right = 0;
  for (int x = 96; x < 96 + 12; ++x) left += red(x, y);
  for (int x = 96 + 75; x < 96 + 87; ++x) right += red(x, y);
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
  EXPECT_FALSE(red(96 + 43, 96 + 30));
}

}  // namespace document_pdf_output_test
