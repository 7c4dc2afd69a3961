// The PDF settings sheet under QTest: the rules of its four pages, the
// password checks, apply and the document's modified flag, and the settings
// files of load, save and set as default (read back by Python's configparser).
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "../../document/tests/doc_test_util.h"
#include "document/penwick_doc.h"
#include "window/pdf_settings_sheet.h"
#include "view/qt_text.h"
#include "window_test_util.h"
#include "fptest/run_command.h"

using namespace wintest;
namespace fs = std::filesystem;

namespace {

// Drives the PDF output settings sheet through its widgets and checks the result in the document's
// stored settings. The fixture owns a fake application whose document is reset before each test,
// and Open puts a sheet over that document and collects the ids of its messages. Edits stay in the
// pages until Apply, OK, or a save or set-as-default that applies first writes them to the
// document; Cancel drops them. A derived fixture adds a temporary folder and the default settings
// file, and reads the written files back with an independent parser.
class PdfSettingsSheet : public ::testing::Test {
protected:
  void SetUp() override {
    app.doc->m_pdfSettings.m_general.SetDefault();
    app.doc->m_pdfSettings.m_security.SetDefault();
    app.doc->m_pdfSettings.m_open.SetDefault();
    app.doc->m_pdfSettings.m_info.SetDefault();
    // Apply sets this flag, and SetUp also runs again for each row of the password test, so it is
    // cleared by hand here.
    app.doc->SetModifiedFlag(false);
  }
  // A sheet over the document, opened on the page given.
  std::unique_ptr<CPDFSetSheet> Open(int page, bool noLinearize = false) {
    auto sheet = std::make_unique<CPDFSetSheet>("PDF出力設定");
    sheet->SetNoLinearize(noLinearize);
    sheet->SetPdfSettings(app.doc.get());
    // Records the id instead of showing a box that would wait for an answer. The lambda holds the
    // fixture, so a sheet must not outlive its test.
    sheet->showMessage = [this](uint32_t id, const QString&) { messages.push_back(id); };
    // A new sheet comes up on the page that was last in front, so the page is set explicitly;
    // otherwise a test would depend on the one run before it.
    sheet->tabs()->setCurrentIndex(page);
    return sheet;
  }
  CPWPdfSettings& settings() { return app.doc->m_pdfSettings; }
  doctest::FakeApp app;
  std::vector<uint32_t> messages;
};

TEST_F(PdfSettingsSheet, ObjectCompressionNeedsAVersionFromOnePointFiveAndNoLinearization) {
  // The document starts with compression on, so the box is ticked on opening and the test can
  // watch it being disabled and enabled.
  settings().m_general.m_bOlComp = 1;
  auto sheet = Open(0);
  CPDFSetGeneralPage* g = sheet->general();
  EXPECT_EQ(g->version()->currentText().left(6), QString("PDF1.6"));
  EXPECT_TRUE(g->objectCompression()->isEnabled());
  EXPECT_FALSE(sheet->applyButton()->isEnabled());
  g->linearize()->click();
  EXPECT_FALSE(g->objectCompression()->isEnabled());
  EXPECT_TRUE(sheet->applyButton()->isEnabled());
  g->linearize()->click();
  EXPECT_TRUE(g->objectCompression()->isEnabled());
  // Back to what the document has: nothing to apply.
  EXPECT_FALSE(sheet->applyButton()->isEnabled());
  g->version()->setCurrentIndex(1);  // 1.4
  EXPECT_FALSE(g->objectCompression()->isEnabled());
  // The tick survives while the box is disabled, but a disabled box counts as off on Apply: with
  // version 1.4 the stored 1 becomes 0 although the box still looks ticked.
  EXPECT_TRUE(g->objectCompression()->isChecked());
  ASSERT_TRUE(sheet->Apply());
  EXPECT_EQ(settings().m_general.m_strPdfVersion, icu::UnicodeString(u"1.4"));
  EXPECT_EQ(settings().m_general.m_bOlComp, 0);
  EXPECT_TRUE(app.doc->IsModified());
  EXPECT_FALSE(sheet->applyButton()->isEnabled());
}

TEST_F(PdfSettingsSheet, WithoutLinearizationTheBoxIsClearedAndStaysOff) {
  settings().m_general.m_bLinearize = 1;
  auto sheet = Open(0, true);
  EXPECT_FALSE(sheet->general()->linearize()->isChecked());
  EXPECT_FALSE(sheet->general()->linearize()->isEnabled());
  // OK stores the cleared box even though nothing was edited, so the document's 1 turns into 0
  // just by opening the sheet in this mode and accepting it.
  sheet->accept();
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
  EXPECT_EQ(settings().m_general.m_bLinearize, 0);
}

TEST_F(PdfSettingsSheet, TheSecurityPageShowsThePermissionsOfTheVersion) {
  settings().m_general.m_strPdfVersion = u"1.3";
  auto sheet = Open(1);
  CPDFSetSecurityPage* s = sheet->security();
  // isHidden is asked rather than isVisible because the sheet is never shown, and a child of an
  // unshown window is never visible, whatever its own state.
  EXPECT_FALSE(s->print13()->isHidden());
  EXPECT_TRUE(s->copy()->isHidden());
  EXPECT_TRUE(s->edit()->isHidden());
  // Permissions only with the permissions password.
  EXPECT_FALSE(s->print13()->isEnabled());
  EXPECT_FALSE(s->ownerPassword()->isEnabled());
  s->ownerPasswordBox()->click();
  EXPECT_TRUE(s->print13()->isEnabled());
  EXPECT_TRUE(s->ownerPassword()->isEnabled());
  // The version chosen on the general page decides when the page comes back.
  sheet->tabs()->setCurrentIndex(0);
  // The switch to page 0 is taken back: the box is ticked with no text, so the sheet reports 22337
  // and returns to page 1.
  EXPECT_FALSE(messages.empty());  // the ticked permissions password is empty
  EXPECT_EQ(messages.back(), 22337u);
  EXPECT_EQ(sheet->tabs()->currentIndex(), 1);
  s->ownerPassword()->setText("owner");
  sheet->tabs()->setCurrentIndex(0);
  sheet->general()->version()->setCurrentIndex(4);
  // The new version takes effect on this page only when it comes to the front, so the test has to
  // go back to it before looking at the boxes.
  sheet->tabs()->setCurrentIndex(1);
  EXPECT_TRUE(s->print13()->isHidden());
  EXPECT_FALSE(s->copy()->isHidden());
  sheet->reject();
  // Reopened on the security page it shows the document's version's set at once.
  EXPECT_EQ(CPDFSetSheet::LastPageIndex(), 1);
  // Built without Open, which would choose the page itself and hide the remembered one. The
  // rejected sheet stored nothing, so the document is still at 1.3 and the 1.3 set shows.
  auto again = std::make_unique<CPDFSetSheet>("PDF出力設定");
  again->SetPdfSettings(app.doc.get());
  EXPECT_EQ(again->tabs()->currentIndex(), 1);
  EXPECT_FALSE(again->security()->print13()->isHidden());
  EXPECT_FALSE(app.doc->IsModified());
}

TEST_F(PdfSettingsSheet, PasswordsAreCheckedBeforeTheyApply) {
  struct Case {
    bool user;
    const char* userText;
    bool owner;
    const char* ownerText;
    uint32_t message;  // 0: applied
  };
  // The rows fix the order of the checks. Two equal passwords give 21909 even when both are empty,
  // so equality is tested before emptiness; an empty permissions password alone gives 22337.
  // Full-width letters and a tab are refused, with 21910 for the user password and 21911 for the
  // owner's. The last row passes with tilde, space and exclamation mark, so a space is allowed.
  const Case cases[] = {
      {true, "same", true, "same", 21909},
      {true, "", true, "", 21909},
      {true, "ｐａｓｓ", false, "", 21910},
      {true, "tab\there", false, "", 21910},
      {false, "", true, "", 22337},
      {true, "user", true, "ｏｗｎｅｒ", 21911},
      {true, "user", true, "owner", 0},
      {false, "", true, "~ !", 0},
  };
  for (const Case& c : cases) {
    // An accepted row leaves its passwords in the document, so every row starts again from the
    // defaults.
    SetUp();
    messages.clear();
    auto sheet = Open(1);
    CPDFSetSecurityPage* s = sheet->security();
    if (c.user) s->userPasswordBox()->click();
    if (c.owner) s->ownerPasswordBox()->click();
    s->userPassword()->setText(QString::fromUtf8(c.userText));
    s->ownerPassword()->setText(QString::fromUtf8(c.ownerText));
    // Leaving the page checks only for an empty ticked password.
    sheet->tabs()->setCurrentIndex(3);
    const bool left = sheet->tabs()->currentIndex() == 3;
    // A ticked user password decides alone here; the owner's counts only when the user box is off.
    // That suffices because no row pairs a filled user password with an empty ticked owner one.
    // Row one, with "same" twice, may leave the page although Apply then refuses it.
    EXPECT_EQ(left, !(c.user ? *c.userText == 0 : c.owner && *c.ownerText == 0)) << c.userText << c.ownerText;
    sheet->tabs()->setCurrentIndex(1);
    // Drops what leaving the page reported, so that the id checked below can come only from Apply.
    messages.clear();
    const bool applied = sheet->Apply();
    if (c.message) {
      EXPECT_FALSE(applied) << c.userText << "/" << c.ownerText;
      // Must stop the test here, since back() on an empty vector is undefined.
      ASSERT_FALSE(messages.empty()) << c.userText << "/" << c.ownerText;
      EXPECT_EQ(messages.back(), c.message) << c.userText << "/" << c.ownerText;
      EXPECT_EQ(settings().m_security.m_bSetOwnerPassword, 0);
      EXPECT_EQ(sheet->tabs()->currentIndex(), 1);
    } else {
      EXPECT_TRUE(applied) << c.userText << "/" << c.ownerText;
      EXPECT_EQ(settings().m_security.m_bSetOwnerPassword, 1);
      EXPECT_EQ(pwwindow::ToQString(settings().m_security.m_strOwnerPassword), QString::fromUtf8(c.ownerText));
    }
  }
}

TEST_F(PdfSettingsSheet, TwoPageViewNeedsOnePointFiveAndTheFirstPageAloneChangesNothing) {
  settings().m_general.m_strPdfVersion = u"1.4";
  settings().m_open.m_nPageLayout = 4;
  settings().m_open.m_strMag = u"NOSUCH";
  auto sheet = Open(2);
  CPDFSetOpenPage* o = sheet->openPage();
  // Layout 4 is stored but not offered at 1.4, so the sheet falls back to layout 0. That fallback
  // is what Apply later stores, replacing the 4.
  EXPECT_FALSE(o->layout(4)->isEnabled());
  EXPECT_TRUE(o->layout(0)->isChecked());
  EXPECT_EQ(o->magnification()->currentIndex(), -1);
  o->firstPage()->setText("7");
  // A changed first page number does not count as a change by itself. It is still stored once
  // something else enables the button: the 7 reaches the document together with option 6.
  EXPECT_FALSE(sheet->applyButton()->isEnabled());
  o->option(6)->click();
  EXPECT_TRUE(sheet->applyButton()->isEnabled());
  ASSERT_TRUE(sheet->Apply());
  EXPECT_EQ(settings().m_open.m_n1stPNo, 7);
  EXPECT_EQ(settings().m_open.m_bCenterWnd, 1);
  EXPECT_EQ(settings().m_open.m_nPageLayout, 0);
  // An entry the table does not have is kept as it was.
  EXPECT_EQ(settings().m_open.m_strMag, icu::UnicodeString(u"NOSUCH"));
  // Sheets read the settings when they are given the document, so the same stored 4 is tested at
  // 1.5 through a new sheet.
  settings().m_general.m_strPdfVersion = u"1.5";
  settings().m_open.m_nPageLayout = 4;
  auto later = Open(2);
  EXPECT_TRUE(later->openPage()->layout(4)->isEnabled());
  EXPECT_TRUE(later->openPage()->layout(4)->isChecked());
}

class PdfSettingsFiles : public PdfSettingsSheet {
protected:
  void SetUp() override {
    PdfSettingsSheet::SetUp();
    std::string pattern = (fs::temp_directory_path() / "pdf sheet XXXXXX").string();
    // mkdtemp replaces the six X characters in the buffer itself, hence the writable data(). The
    // folder name contains spaces, so paths below it need quoting in a shell command.
    folder = ::mkdtemp(pattern.data());
    // The per-user data folder, as the program makes it at start.
    fs::create_directories(fs::path(CPWPdfSettingsDefault()).parent_path());
  }
  void TearDown() override {
    // The error code overloads do not throw, so a test that never wrote the default file ends
    // quietly. That file lies outside the temporary folder and must be removed separately, or the
    // next run would find it where the save test expects none.
    std::error_code ec;
    fs::permissions(CPWPdfSettingsDefault(), fs::perms::owner_all, ec);
    fs::remove(CPWPdfSettingsDefault(), ec);
    fs::remove_all(folder);
  }
  static std::string CPWPdfSettingsDefault() { return utf8(CPWPdfSettings::GetDefaultFilePath()); }
  // One value of an ini file as Python's configparser reads it.
  static std::string IniValue(const std::string& path, const std::string& section, const std::string& key) {
    const std::string script = "import configparser,sys\nc=configparser.ConfigParser(interpolation=None)\n"
                               "c.optionxform=str\nc.read(sys.argv[1],encoding='utf-8-sig')\n"
                               "print(c.get(sys.argv[2],sys.argv[3],fallback='<none>'))\n";
    const std::string scriptPath = path + ".py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python starts.
    std::ofstream(scriptPath) << script;
    // Single quotes protect the spaces in the paths; no argument may contain a single quote
    // itself.
    const std::string command = "python3 '" + scriptPath + "' '" + path + "' '" + section + "' '" + key + "'";
    std::string out = fptest::RunCommand(command).text;
    fs::remove(scriptPath);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  std::string folder;
};

TEST_F(PdfSettingsFiles, SaveLoadAndSetAsDefault) {
  app.doc->SetPathName(icu::UnicodeString::fromUTF8(folder + "/quote.fpjx"));
  auto sheet = Open(3);
  sheet->info()->field(0)->setText("見積書");
  sheet->chooseSaveFile = [this](const QString&, const QString&, const QString& name, const QString&) {
    // The suggested name comes from the document's path: quote.fpjx becomes quote.ini.
    EXPECT_EQ(name, QString("quote.ini"));
    return QString::fromStdString(folder + "/mine.ini");
  };
  sheet->OnSave();
  const std::string saved = folder + "/mine.ini";
  ASSERT_TRUE(fs::exists(saved));
  // The settings take their title from the chosen file name without its extension, so mine.ini
  // gives "mine".
  EXPECT_EQ(settings().m_strTitle, icu::UnicodeString(u"mine"));
  EXPECT_EQ(settings().m_bDefault, 0);
  // The sheet applied first: the title is in the document and the file.
  EXPECT_EQ(settings().m_info.m_strTitle, icu::UnicodeString(u"見積書"));
  EXPECT_EQ(IniValue(saved, "Info", "Title"), "見積書");

  // Saving onto the default settings file is refused and writes nothing.
  messages.clear();
  sheet->chooseSaveFile = [](const QString&, const QString&, const QString&, const QString&) {
    return pwwindow::ToQString(CPWPdfSettings::GetDefaultFilePath());
  };
  sheet->OnSave();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), 22339u);
  // Holds only if no default file existed before the test.
  EXPECT_FALSE(fs::exists(CPWPdfSettingsDefault()));

  // Load: the other file's values show on the page in front.
  settings().m_info.m_strTitle = u"changed";
  sheet->chooseLoadFile = [&](const QString&, const QString&, const QString&) {
    return QString::fromStdString(saved);
  };
  sheet->OnLoad();
  EXPECT_EQ(sheet->info()->field(0)->text(), QString("見積書"));
  EXPECT_EQ(settings().m_strPath, icu::UnicodeString::fromUTF8(saved));

  // Set as default: the default file holds the document's settings.
  sheet->info()->field(2)->setText("author");
  // Applies the sheet first, as saving does: the author was only typed, yet it is in the file,
  // beside the title that the load brought back.
  sheet->OnSetDefault();
  EXPECT_EQ(settings().m_bDefault, 1);
  EXPECT_EQ(settings().m_nType, 0);
  EXPECT_EQ(settings().m_strTitle, icu::UnicodeString(u"PDFSettings"));
  ASSERT_TRUE(fs::exists(CPWPdfSettingsDefault()));
  EXPECT_EQ(IniValue(CPWPdfSettingsDefault(), "Info", "Author"), "author");
  EXPECT_EQ(IniValue(CPWPdfSettingsDefault(), "Info", "Title"), "見積書");
}

}  // namespace
