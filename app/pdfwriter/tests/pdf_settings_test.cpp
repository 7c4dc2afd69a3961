/*
 * Exercises CPWPdfSettings and its general, security, open and information parts through four
 * forms: the object in memory, an ini file, project XML and the legacy binary archive. Most tests
 * set fields away from their defaults, write them out, read them into a second object and compare,
 * so a field that is dropped on the way shows up. External tools (python3, xmllint, getfacl) act
 * as independent readers, which keeps writer and reader from agreeing on a shared mistake. The
 * file tests point XDG_DATA_HOME at a temporary folder and some change the umask. Both are
 * process-wide, so these tests can't run side by side in threads of one process.
 */
#include "pdfwriter/pdf_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "corelib/qxxml.h"
#include "foundation/cux_archive.h"
#include "foundation/cux_error.h"
#include "fptest/run_command.h"

namespace pdf_settings_test {

namespace {

using QXCommonNS::QXDocument;
using QXCommonNS::QXPtr;
using QXCommonNS::QXXmlUtil;

// toUTF8String appends to its argument, hence the empty string to start with.
std::string Utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Reports a non-zero exit with EXPECT, since ASSERT can't be used in a function that returns a
// value. The caller therefore carries on with whatever text came back, and may report a second
// failure caused by the first.
std::string RunTool(const std::string& cmd) {
  fptest::CommandOutput r = fptest::RunCommand(cmd);
  EXPECT_EQ(r.status, 0) << cmd;
  return r.text;
}

// Reads in binary so that byte comparisons are exact. A file that can't be opened gives an empty
// string, the same as an empty file, and a symbolic link is followed to its target.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fresh per-user data folder for each test.
class PdfSettingsFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/pdfsettings_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid once the variable changes. hadOld_ keeps "unset" apart from "set to
    // empty", which TearDown has to restore differently.
    const char* old = std::getenv("XDG_DATA_HOME");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    // Must come before any test builds a CPWPdfSettings(1), whose path is expected to lie under
    // this folder.
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    std::filesystem::create_directories(dir_ + "/Formpen");
    ini_ = dir_ + "/Formpen/PDFSettings.ini";
  }
  void TearDown() override {
    if (hadOld_) setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(dir_);
  }
  // Settings backed by a file of the test folder that are not the defaults.
  CPWPdfSettings named(const std::string& name, const std::string& content = std::string()) {
    // Empty content creates no file, so named("mine.ini") stands for settings that have never been
    // saved, and a later call with the same name finds what an earlier object wrote.
    std::string path = dir_ + "/" + name;
    if (!content.empty()) std::ofstream(path, std::ios::binary) << content;
    // Built with 0, so m_bDefault stays 0 and Save and Load treat the object as ordinary settings,
    // even with a type and a path set by hand.
    CPWPdfSettings s(0);
    s.m_nType = 1;
    s.m_strPath = icu::UnicodeString::fromUTF8(path);
    return s;
  }
  // Every section and key as python's configparser reads them, one "[S] k=v" a line.
  std::string configparserDump(const std::string& path) {
    // optionxform=str keeps the case of the keys, which configparser would otherwise lower, and
    // interpolation=None leaves a % in a value alone. configparser is strict by default, so a
    // section or key written twice raises and fails the exit status check. A missing file is
    // skipped silently and gives an empty dump.
    return RunTool("python3 -c \"import configparser,sys\n"
               "c=configparser.ConfigParser(interpolation=None)\n"
               "c.optionxform=str\n"
               "c.read(sys.argv[1], encoding='utf-8')\n"
               "for s in c.sections():\n"
               "  for k,v in c.items(s): print('[%s] %s=%s' % (s,k,v))\" '" +
               path + "'");
  }
  // Masks off the file type and keeps the permission bits with setuid, setgid and sticky. stat
  // follows links, and 0 is returned for a missing file as well as for mode 0000, so existence
  // needs its own check.
  static mode_t mode(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  std::string dir_, old_, ini_;
  bool hadOld_ = false;
};

// --- The model ----------------------------------------------------------------

void ExpectDefaults(const CPWPdfSettings& s) {
  // Checks just the values that CPWPdfSettings(0) and CPWPdfSettings(1) have in common.
  // m_bDefault, m_strTitle and the path differ between the two, and the callers check them.
  EXPECT_EQ(s.m_general.m_strPdfVersion, u"1.6");
  EXPECT_EQ(s.m_general.m_bLinearize, 0);
  EXPECT_EQ(s.m_general.m_bTlComp, 1);
  EXPECT_EQ(s.m_general.m_bOlComp, 0);
  EXPECT_EQ(s.m_general.m_bEmbedFont, 1);
  const CPDFSettingDataSecurity& sec = s.m_security;
  EXPECT_EQ(sec.m_bSetUserPassword, 0);
  EXPECT_EQ(sec.m_bSetOwnerPassword, 0);
  EXPECT_TRUE(sec.m_strUserPassword.isEmpty());
  EXPECT_TRUE(sec.m_strOwnerPassword.isEmpty());
  // The six flags hold 0 or 1, so a sum of 6 means that each is set. A failure shows only the
  // total: 5 says that one is off but not which.
  EXPECT_EQ(sec.m_bCopyPM + sec.m_bAccessPM + sec.m_bPrintPM13 + sec.m_bEditPM13 + sec.m_bCopyPM13 +
                sec.m_bComPM13,
            6);
  EXPECT_EQ(sec.m_strEditPM, u"ALL");
  EXPECT_EQ(sec.m_strPrintPM, u"HIGH");
  const CPDFSettingDataOpen& o = s.m_open;
  EXPECT_EQ(o.m_nPageLayout, 0);
  EXPECT_EQ(o.m_strDir, u"LR");
  EXPECT_EQ(o.m_strMag, u"DEF");
  EXPECT_EQ(o.m_strPMode, u"DEF");
  EXPECT_EQ(o.m_n1stPNo, 1);
  // The same trick the other way round: with flags of 0 or 1, a sum of 0 means that all seven are
  // off.
  EXPECT_EQ(o.m_bFullScr + o.m_bDispTitle + o.m_bHideTBar + o.m_bHideMBar + o.m_bHideWCtl +
                o.m_bFitWnd + o.m_bCenterWnd,
            0);
  EXPECT_EQ(s.m_info, CPDFSettingDataInfo());
  EXPECT_TRUE(s.m_info.m_strTitle.isEmpty() && s.m_info.m_strKeyWord.isEmpty());
  EXPECT_EQ(s.m_bModified, 0);
  EXPECT_EQ(s.m_bUseLayer, 0);
  EXPECT_EQ(s.m_nType, 0);
}

TEST(PdfSettingsModel, NewSettingsHoldTheDefaults) {
  CPWPdfSettings s(0);
  ExpectDefaults(s);
  EXPECT_EQ(s.m_bDefault, 0);
  EXPECT_TRUE(s.m_strTitle.isEmpty());
  EXPECT_TRUE(s.GetFilePath().isEmpty());
  // A part on its own, and one reset after changes.
  CPDFSettingDataOpen open;
  // A part built alone must start with the same values as the one inside the settings; otherwise
  // resetting a part would give something other than new settings.
  EXPECT_EQ(open, s.m_open);
  open.m_strDir = u"RL";
  open.m_n1stPNo = 9;
  // SetDefault has to undo both changes, RL back to LR and 9 back to 1, for the comparison with
  // the untouched part to hold.
  open.SetDefault();
  EXPECT_EQ(open, s.m_open);
}

TEST_F(PdfSettingsFiles, FileBackedSettingsNameTheDefaultFile) {
  CPWPdfSettings s(1);
  ExpectDefaults(s);
  EXPECT_EQ(s.m_bDefault, 1);
  EXPECT_EQ(s.m_strTitle, u"PDFSettings");
  EXPECT_EQ(Utf8(s.GetFilePath()), ini_);
  // The settings folder and the default file sit side by side under Formpen and differ only in the
  // .ini ending.
  EXPECT_EQ(Utf8(CPWPdfSettings::GetSettingsFolder()), dir_ + "/Formpen/PDFSettings");
  EXPECT_EQ(CPWPdfSettings::GetDefaultFilePath(), s.m_strPath);
}

TEST(PdfSettingsModel, CodeTables) {
  struct Case {
    const char* name;
    // A reference, so each case looks at the shared table itself and not at a copy.
    const PDFSettingCodeTable& table;
    const char16_t* text;
    int32_t index;
  };
  const Case cases[] = {
      {"magnification in lower case", g_magnificationTable, u"heigth", 3},
      {"binding has no DEF", g_bindingTable, u"DEF", -1},
      {"empty text", g_bindingTable, u"", -1},
      {"version", g_pdfVersionTable, u"1.7", 4},
      {"changes", g_editPermTable, u"notPage", 3},
      {"printing", g_printPermTable, u"high", 2},
      {"page mode", g_pageModeTable, u"Thumbnail", 3},
      {"the marker of a missing key", g_pdfVersionTable, u"Invalid-String", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // FindCode ignores case and gives the position in the table, or -1 when the text isn't there:
    // "heigth" finds HEIGTH at 3, while DEF is a code for magnification but not for binding and
    // gives -1. The spelling HEIGTH is the code used in the files, so it has to stay as it is for
    // stored settings to be recognised.
    EXPECT_EQ(FindCode(c.table, c.text), c.index);
  }
  EXPECT_EQ(GetCodeText(g_magnificationTable, 3), u"HEIGTH");
  EXPECT_EQ(GetCodeText(g_editPermTable, 0), u"NO");
  // Both ends of the range: the table's last index is 2, so -1 and 3 must give empty text and not
  // read outside the table. This lets the -1 from FindCode be passed straight on.
  EXPECT_TRUE(GetCodeDisplayText(g_printPermTable, -1).isEmpty());
  EXPECT_TRUE(GetCodeDisplayText(g_printPermTable, 3).isEmpty());
  EXPECT_EQ(Utf8(GetCodeDisplayText(g_printPermTable, 2)), "高解像度の印刷を許可");
  EXPECT_EQ(Utf8(GetCodeDisplayText(g_pdfVersionTable, 0)), "PDF1.3 (Acrobat 4.x以上に対応)");
  EXPECT_EQ(Utf8(GetCodeDisplayText(g_pageModeTable, 2)), "しおりパネルとページ");
  // Every entry of every table has its text.
  for (const PDFSettingCodeTable* t : {&g_pdfVersionTable, &g_editPermTable, &g_printPermTable,
                                       &g_bindingTable, &g_magnificationTable, &g_pageModeTable})
    for (int32_t i = 0; i < t->count; ++i) EXPECT_FALSE(GetCodeDisplayText(*t, i).isEmpty()) << i;
  // Any non-zero value counts as true, so a flag holding 2 is still written as "true".
  EXPECT_EQ(BoolToText(2), u"true");
  EXPECT_EQ(BoolToText(0), u"false");
  // The smallest 32-bit value is spelled as a subtraction because 2147483648 on its own doesn't
  // fit an int.
  EXPECT_EQ(IntToText(-2147483647 - 1), u"-2147483648");
}

TEST(PdfSettingsModel, EqualityAndCopies) {
  CPDFSettingDataSecurity a, b;
  // Passwords compare with case: "Secret" and "secret" must make the two objects differ.
  a.m_strUserPassword = u"Secret";
  b.m_strUserPassword = u"secret";
  EXPECT_NE(a, b);
  b.m_strUserPassword = u"Secret";
  EXPECT_EQ(a, b);
  CPDFSettingDataOpen o1, o2;
  o2.m_n1stPNo = 2;
  EXPECT_NE(o1, o2);
  CPDFSettingDataInfo i1, i2;
  i2.m_strKeyWord = u"k";
  EXPECT_TRUE(i1 != i2);

  CPWPdfSettings s(0);
  // Each field gets a value that CPWPdfSettings(0) doesn't give it, so a copy that forgets a field
  // would show the constructor's value below.
  s.m_bUseLayer = 1;
  s.m_bModified = 1;
  s.m_bDefault = 1;
  s.m_nType = 1;
  s.m_strTitle = u"t";
  s.m_general.m_bLinearize = 1;
  s.m_security.m_strOwnerPassword = u"o";
  s.m_open.m_strMag = u"WIDTH";
  s.m_info.m_strAuthor = u"a";
  CPWPdfSettings copied(s);
  // Built with defaults first, so the assignment has to replace existing values, which the copy
  // constructor never has to do.
  CPWPdfSettings assigned(0);
  assigned = s;
  for (const CPWPdfSettings* cp : {&copied, &assigned}) {
    SCOPED_TRACE(cp == &copied ? "copy constructor" : "assignment");
    const CPWPdfSettings& c = *cp;
    EXPECT_EQ(c.m_bUseLayer, 1);
    EXPECT_EQ(c.m_bModified, 1);
    EXPECT_EQ(c.m_bDefault, 1);
    EXPECT_EQ(c.m_nType, 1);
    EXPECT_EQ(c.m_strTitle, u"t");
    EXPECT_EQ(c.m_general.m_bLinearize, 1);
    EXPECT_EQ(c.m_security, s.m_security);
    EXPECT_EQ(c.m_open, s.m_open);
    EXPECT_EQ(c.m_info, s.m_info);
  }
}

// --- Settings files -----------------------------------------------------------

const char kFreshDump[] =
    "[General] PdfVersion=1.6\n[General] Linearize=false\n[General] TlComp=true\n"
    "[General] OlComp=false\n[General] EmbedFont=true\n"
    "[Security] CopyPM=true\n[Security] AccessPM=true\n[Security] EditPM=ALL\n"
    "[Security] PrintPM=HIGH\n[Security] PrintPM13=true\n[Security] EditPM13=true\n"
    "[Security] CopyPM13=true\n[Security] ComPM13=true\n"
    "[Open] PageLayout=0\n[Open] 1stPNo=1\n[Open] Dir=LR\n[Open] Mag=DEF\n[Open] PMode=DEF\n"
    "[Open] FullScr=false\n[Open] DispTitle=false\n[Open] HideTBar=false\n[Open] HideMBar=false\n"
    "[Open] HideWCtl=false\n[Open] FitWnd=false\n[Open] CenterWnd=false\n"
    "[Info] Title=\n[Info] SubTitle=\n[Info] Author=\n[Info] KeyWord=\n";

TEST_F(PdfSettingsFiles, SaveWritesTheDefaultFileReadOnly) {
  CPWPdfSettings s(1);
  // Passwords and their flags never reach a settings file.
  s.m_security.m_bSetUserPassword = 1;
  // With the flags set and both texts filled, any leak into the file would have something to show;
  // all four are looked for in the bytes below.
  s.m_security.m_bSetOwnerPassword = 1;
  s.m_security.m_strUserPassword = u"open-sesame";
  s.m_security.m_strOwnerPassword = u"owner-secret";
  // m_bModified is still 0 here. The default settings write their file anyway when it doesn't
  // exist yet, unlike settings from named(), which stay unwritten until they are modified.
  ASSERT_TRUE(s.Save());
  EXPECT_EQ(s.m_bModified, 0);
  // The dump is compared as one string, so the order of sections and keys counts as well as the
  // values.
  EXPECT_EQ(configparserDump(ini_), kFreshDump);
  // The exact value depends on the umask of the test run: 0444 & ~022 is 0444, but a umask of 077
  // would give 0400.
  EXPECT_EQ(mode(ini_), 0444u);
  std::string bytes = ReadAll(ini_);
  for (const char* word : {"Password", "password", "open-sesame", "owner-secret", "PDFSettings"})
    EXPECT_EQ(bytes.find(word), std::string::npos) << word;
  // Nothing is left beside the file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ + "/Formpen"),
                          std::filesystem::directory_iterator()),
            1);

  // A second Save without changes leaves the file as it is.
  struct stat before{}, after{};
  ASSERT_EQ(stat(ini_.c_str(), &before), 0);
  // Waits 20 ms so that a file rewritten by the second Save would get a visibly later time;
  // without the pause a quick rewrite could fall on the same timestamp.
  usleep(20000);
  ASSERT_TRUE(s.Save());
  ASSERT_EQ(stat(ini_.c_str(), &after), 0);
  EXPECT_EQ(ReadAll(ini_), bytes);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  // The inode catches a Save that writes a new file and renames it over the old one, even if times
  // and bytes were to match.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(mode(ini_), 0444u);

  // A change is written through the read-only attribute, which comes back.
  s.m_open.m_strDir = u"RL";
  // Assigning a field directly doesn't mark the settings as changed, so the flag is set by hand.
  // Without it Save would treat the existing file as up to date.
  s.m_bModified = 1;
  ASSERT_TRUE(s.Save());
  EXPECT_NE(configparserDump(ini_).find("[Open] Dir=RL\n"), std::string::npos);
  EXPECT_EQ(mode(ini_), 0444u);

  // A second object starts from the defaults, so Dir=RL in it can only have come from the file.
  CPWPdfSettings loaded(1);
  loaded.Load();
  EXPECT_EQ(loaded.m_open, s.m_open);
  // Load leaves the passwords and their flags alone.
  EXPECT_TRUE(loaded.m_security.m_strUserPassword.isEmpty());
  EXPECT_EQ(loaded.m_security.m_bSetOwnerPassword, 0);
  // Loading into the object that still holds passwords shows the other half of the rule: they
  // aren't cleared just because the file has none.
  s.Load();
  EXPECT_EQ(s.m_security.m_strOwnerPassword, u"owner-secret");
  EXPECT_EQ(s.m_security.m_bSetUserPassword, 1);
}

TEST_F(PdfSettingsFiles, SettingsThatAreNotTheDefaultsAreWrittenOnlyWhenModified) {
  CPWPdfSettings s = named("mine.ini");
  // Save reports success although it writes nothing: having nothing to do is not a failure.
  ASSERT_TRUE(s.Save());
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/mine.ini"));
  s.m_bModified = 1;
  ASSERT_TRUE(s.Save());
  EXPECT_EQ(configparserDump(dir_ + "/mine.ini"), kFreshDump);
  // An ordinary settings file stays writable, for example 0666 & ~022 = 0644. umask can't be read
  // without being set, so the lambda sets it to 0, takes the old value and puts it back at once.
  EXPECT_EQ(mode(dir_ + "/mine.ini"), 0666u & ~[] { mode_t m = umask(0); umask(m); return m; }());
}

TEST_F(PdfSettingsFiles, AFileWrittenByConfigparserLoads) {
  std::string path = dir_ + "/py.ini";
  // configparser writes "key = value" with spaces around the equals sign, so this also needs the
  // reader to trim both sides. Most values are chosen to differ from the defaults, so that a key
  // which isn't found would be noticed.
  RunTool("python3 -c \"import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None)\n"
      "c.optionxform=str\n"
      "c['General']={'PdfVersion':'1.4','Linearize':'True','TlComp':'false','OlComp':'TRUE','EmbedFont':'no'}\n"
      "c['Security']={'CopyPM':'false','EditPM':'NOTPAGE','PrintPM':'LOW','ComPM13':'true'}\n"
      "c['Open']={'PageLayout':'3','1stPNo':'7','Dir':'RL','Mag':'HEIGTH','PMode':'OUTLINE','FitWnd':'true'}\n"
      "c['Info']={'Title':'見積書','Author':'山田 太郎','KeyWord':'a; b'}\n"
      "c.write(open(sys.argv[1],'w',encoding='utf-8'))\" '" + path + "'");
  CPWPdfSettings s = named("py.ini");
  s.Load();
  EXPECT_EQ(s.m_general.m_strPdfVersion, u"1.4");
  EXPECT_EQ(s.m_general.m_bLinearize, 1);
  EXPECT_EQ(s.m_general.m_bTlComp, 0);
  EXPECT_EQ(s.m_general.m_bOlComp, 1);
  // "no" reads as 0 because only the word true, in any case, counts as set. The default is 1, so
  // this is not just a missing key.
  EXPECT_EQ(s.m_general.m_bEmbedFont, 0);
  EXPECT_EQ(s.m_security.m_bCopyPM, 0);
  EXPECT_EQ(s.m_security.m_bAccessPM, 1);  // missing: its default
  EXPECT_EQ(s.m_security.m_strEditPM, u"NOTPAGE");
  EXPECT_EQ(s.m_security.m_strPrintPM, u"LOW");
  EXPECT_EQ(s.m_security.m_bComPM13, 1);
  EXPECT_EQ(s.m_open.m_nPageLayout, 3);
  EXPECT_EQ(s.m_open.m_n1stPNo, 7);
  EXPECT_EQ(FindCode(g_magnificationTable, s.m_open.m_strMag), 3);
  EXPECT_EQ(s.m_open.m_strPMode, u"OUTLINE");
  EXPECT_EQ(s.m_open.m_bFitWnd, 1);
  EXPECT_EQ(Utf8(s.m_info.m_strTitle), "見積書");
  EXPECT_EQ(Utf8(s.m_info.m_strAuthor), "山田 太郎");
  // A semicolon inside a value belongs to the text and doesn't start a comment.
  EXPECT_EQ(Utf8(s.m_info.m_strKeyWord), "a; b");
  EXPECT_TRUE(s.m_info.m_strSubTitle.isEmpty());
  EXPECT_EQ(s.m_nType, 1);  // header fields untouched
  EXPECT_EQ(s.m_bModified, 0);
}

TEST_F(PdfSettingsFiles, ReadingRules) {
  struct Case {
    const char* name;
    const char* file;
    // Each case carries its own checks, run after Load on settings that still held their default
    // parts before it.
    std::function<void(const CPWPdfSettings&)> check;
  };
  // The last case holds bytes that aren't valid UTF-8. The reader must then take them as CP932,
  // where the three pairs 8C A9, 90 CF and 8F 91 are the three characters expected.
  const Case cases[] = {
      {"missing sections and keys read as their defaults, never as 0", "[Info]\nTitle=x\n",
       [](const CPWPdfSettings& s) {
         CPWPdfSettings fresh(1);
         EXPECT_EQ(s.m_general.m_strPdfVersion, u"1.6");
         EXPECT_EQ(s.m_general.m_bEmbedFont, 1);
         EXPECT_EQ(s.m_general.m_bTlComp, 1);
         EXPECT_EQ(s.m_security.m_bCopyPM13, 1);
         EXPECT_EQ(s.m_security.m_strPrintPM, u"HIGH");
         // The first page to show is the first, as a fresh document's.
         EXPECT_EQ(s.m_open.m_n1stPNo, 1);
         // Compares the whole part against new settings, so an open-view field added later is
         // covered as long as its equality operator knows it.
         EXPECT_EQ(s.m_open, fresh.m_open);
         EXPECT_EQ(s.m_info.m_strTitle, u"x");
         EXPECT_TRUE(s.m_info.m_strAuthor.isEmpty());
       }},
      {"TRUE reads 1, yes and 1 read 0", "[General]\nEmbedFont=TRUE\nTlComp=yes\nOlComp=1\nLinearize= true \n",
       [](const CPWPdfSettings& s) {
         EXPECT_EQ(s.m_general.m_bEmbedFont, 1);
         // yes and 1 give 0. The default of TlComp is 1, so the key was found and its text
         // refused, not skipped.
         EXPECT_EQ(s.m_general.m_bTlComp, 0);
         EXPECT_EQ(s.m_general.m_bOlComp, 0);
         EXPECT_EQ(s.m_general.m_bLinearize, 1);
       }},
      {"numbers", "[Open]\n1stPNo=12ab\nPageLayout=\n",
       [](const CPWPdfSettings& s) {
         // Leading digits are taken and the rest is dropped, so "12ab" gives 12. A key that is
         // present but empty gives 0, which is a different rule from a missing key, whose default
         // applies.
         EXPECT_EQ(s.m_open.m_n1stPNo, 12);
         EXPECT_EQ(s.m_open.m_nPageLayout, 0);
       }},
      {"signs and overflow", "[Open]\n1stPNo=-3x\nPageLayout=99999999999\n",
       [](const CPWPdfSettings& s) {
         EXPECT_EQ(s.m_open.m_n1stPNo, -3);
         // 99999999999 is larger than a 32-bit integer can hold and stops at the maximum,
         // 2147483647, instead of wrapping round.
         EXPECT_EQ(s.m_open.m_nPageLayout, 2147483647);
       }},
      {"no equals sign, repeated sections and keys",
       "[Open]\nDir\n1stPNo=4\n1stPNo=5\n[Open]\nMag=ALL\n[open]\nPMode=PAGE\n",
       [](const CPWPdfSettings& s) {
         // The first match wins: of 4 and 5 the reader takes 4, and the second [Open] section is
         // never consulted, so Mag stays DEF and not ALL. A line with no equals sign, such as Dir,
         // counts as a missing key.
         EXPECT_EQ(s.m_open.m_n1stPNo, 4);
         EXPECT_EQ(s.m_open.m_strDir, u"LR");
         EXPECT_EQ(s.m_open.m_strMag, u"DEF");
       }},
      {"NUL bytes", "[Gen\0eral]\nPdfVersion=1.\0" "4\n[Info]\nTitle=a\0b\n",
       [](const CPWPdfSettings& s) {
         // A NUL inside the section name stops it from matching General, so its version is ignored
         // and 1.6 remains. In a value the text ends at the NUL, leaving "a" from "a", NUL, "b".
         EXPECT_EQ(s.m_general.m_strPdfVersion, u"1.6");
         EXPECT_EQ(s.m_info.m_strTitle, u"a");
       }},
      {"CP932 text", "[Info]\nTitle=\x8C\xA9\x90\xCF\x8F\x91\n",
       [](const CPWPdfSettings& s) { EXPECT_EQ(Utf8(s.m_info.m_strTitle), "見積書"); }},
  };
  // The explicit length 44 is the sum of the lines with their NULs and line ends: 11 + 16 + 7 +
  // 10. It has to change together with the text. The literal is split before the 4 because "\04"
  // would be read as a single octal character.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The NUL case holds bytes past the literal's first NUL.
    std::string content = std::string(c.name) == "NUL bytes"
                              ? std::string("[Gen\0eral]\nPdfVersion=1.\0" "4\n[Info]\nTitle=a\0b\n", 44)
                              : std::string(c.file);
    CPWPdfSettings s = named("rules.ini", content);
    // Set before Load so that a reader which resets the security part as a whole would be caught
    // in every case.
    s.m_security.m_strUserPassword = u"kept";
    s.m_security.m_bSetUserPassword = 1;
    s.Load();
    c.check(s);
    EXPECT_EQ(s.m_security.m_strUserPassword, u"kept");
    EXPECT_EQ(s.m_security.m_bSetUserPassword, 1);
  }
}

TEST_F(PdfSettingsFiles, LongTitleIsWrittenWholeAndReadBackCut) {
  // The character takes three bytes in UTF-8 but one UTF-16 unit, so 300 of them are 900 bytes in
  // the file and a length of 300 in memory. That keeps a limit in bytes apart from a limit in
  // characters.
  std::string title;
  for (int i = 0; i < 300; ++i) title += "あ";
  CPWPdfSettings s = named("long.ini");
  s.m_info.m_strTitle = icu::UnicodeString::fromUTF8(title);
  s.m_bModified = 1;
  ASSERT_TRUE(s.Save());
  EXPECT_NE(ReadAll(dir_ + "/long.ini").find("Title=" + title + "\n"), std::string::npos);
  CPWPdfSettings r = named("long.ini");
  r.Load();
  // The limit applies on reading and counts UTF-16 units: 255 characters come back, which are 255
  // * 3 = 765 bytes of the original title.
  EXPECT_EQ(r.m_info.m_strTitle.length(), 255);
  EXPECT_EQ(Utf8(r.m_info.m_strTitle), title.substr(0, 255 * 3));
}

TEST_F(PdfSettingsFiles, DamagedFilesLoadWithoutFault) {
  // 65536 characters on one line, far past the 255 that a value may keep.
  std::string longLine(64 * 1024, 'x');
  const std::string files[] = {
      "garbage without any equals sign or bracket",
      "[General]\nPdfVersion=" + longLine + "\n[Open]\n1stPNo=" + longLine + "\n",
      std::string(1000, '\0'),
      "\xFF\xFE\x00",
      "[[[]]]\n=\n==\n[General\nEmbedFont=true\n",
      "\x80\x81\xFC\xFF[Info]\nTitle=\x82\n",
  };
  // Each round overwrites the same file. The main point is that Load returns at all; the length
  // check adds that an oversized version is cut like any other value.
  for (const std::string& f : files) {
    CPWPdfSettings s = named("damaged.ini", f);
    s.Load();
    EXPECT_LE(s.m_general.m_strPdfVersion.length(), 255);
  }
  // "[General" without its bracket still opens the section.
  CPWPdfSettings s = named("damaged.ini", files[4]);
  s.Load();
  EXPECT_EQ(s.m_general.m_bEmbedFont, 1);
  // A folder in place of the file reads like a missing file: nothing changes.
  std::filesystem::create_directories(dir_ + "/folder.ini");
  CPWPdfSettings d = named("folder.ini");
  // Values that differ from the defaults, so a Load that resets the fields before it finds out
  // that the file can't be read would fail here.
  d.m_general.m_bTlComp = 0;
  d.m_info.m_strTitle = u"kept";
  d.Load();
  EXPECT_EQ(d.m_general.m_bTlComp, 0);
  EXPECT_EQ(d.m_info.m_strTitle, u"kept");
}

TEST_F(PdfSettingsFiles, FailedSaveKeepsTheFileAndTheModifiedFlag) {
  // A read-only file that is not the defaults' is left as it is.
  const std::string old = "[General]\nPdfVersion=1.3\n";
  CPWPdfSettings s = named("ro.ini", old);
  ASSERT_EQ(chmod((dir_ + "/ro.ini").c_str(), 0444), 0);
  // Needed to reach the refusal: unmodified settings of this kind would return true without trying
  // to write.
  s.m_bModified = 1;
  CUXError failure(0);
  EXPECT_FALSE(s.Save(&failure));
  // The flag survives the failure, so the change still counts as unsaved and a later Save tries
  // again. The error object carries the code and, as its text, the path that couldn't be written.
  EXPECT_EQ(s.m_bModified, 1);
  EXPECT_EQ(failure.GetCode(), 22004);
  EXPECT_EQ(Utf8(failure.GetText()), dir_ + "/ro.ini");
  EXPECT_EQ(ReadAll(dir_ + "/ro.ini"), old);

  // The defaults with their folder missing.
  std::filesystem::remove_all(dir_ + "/Formpen");
  CPWPdfSettings d(1);
  EXPECT_FALSE(d.Save());
  // The test never sets this flag; the failed Save does. That way the settings remain pending even
  // though no field was changed.
  EXPECT_EQ(d.m_bModified, 1);
  // Save doesn't create the missing folder on its own. That is left to CreateSettingsFolder or,
  // here, to the test.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/Formpen"));
  // Once the folder is there the next Save writes the file.
  std::filesystem::create_directories(dir_ + "/Formpen");
  EXPECT_TRUE(d.Save());
  EXPECT_EQ(d.m_bModified, 0);
  EXPECT_EQ(mode(ini_), 0444u);
  // No temporary file stays behind after either Save.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()),
            2);
}

// The default file and its folder are used only as the user's own: the folder
// made 0700, the file read through its descriptor without waiting, never
// through a link, and written with the mode the umask gives (read-only).
TEST_F(PdfSettingsFiles, TheDefaultFileIsReadAndWrittenOnlyAsTheUsersOwn) {
  // The folders made under the rule: the user's own, 0700, also when they were open to others.
  std::filesystem::permissions(dir_ + "/Formpen", std::filesystem::perms(0755));
  // Formpen exists with 0755 at this point, so the call must tighten a folder it didn't create,
  // and also make PDFSettings inside it.
  ASSERT_TRUE(CPWPdfSettings::CreateSettingsFolder());
  EXPECT_EQ(mode(dir_ + "/Formpen"), 0700u);
  EXPECT_EQ(mode(dir_ + "/Formpen/PDFSettings"), 0700u);

  // The file's mode follows the umask, less the write permissions.
  for (mode_t mask : {022u, 077u, 002u}) {
    SCOPED_TRACE(mask);
    // Each round needs a file created from nothing, because an existing file passes its own mode
    // on to the new one and the umask would have no effect.
    std::filesystem::remove(ini_);
    const mode_t before = umask(mask);
    CPWPdfSettings s(1);
    // EXPECT and not ASSERT: an early return here would skip the next line and leave the changed
    // umask in force for the tests that follow.
    EXPECT_TRUE(s.Save());
    umask(before);
    // 022 and 002 take away write bits that aren't there and leave 0444, while 077 gives 0400.
    EXPECT_EQ(mode(ini_), 0444u & ~mask);
  }

  // A FIFO there is no file: nothing waits on it, nothing replaces it.
  std::filesystem::remove(ini_);
  // Opening a FIFO for reading normally blocks until a writer turns up, so a Load that opened it
  // in the plain way would hang here instead of failing.
  ASSERT_EQ(mkfifo(ini_.c_str(), 0600), 0);
  CPWPdfSettings f(1);
  f.m_open.m_n1stPNo = 7;
  f.Load();
  // 7 and not the default 1: a FIFO is treated like a missing file, so the fields keep what they
  // held.
  EXPECT_EQ(f.m_open.m_n1stPNo, 7);
  f.m_bModified = 1;
  EXPECT_FALSE(f.Save());
  struct stat st {};
  // lstat looks at the entry itself and shows that Save didn't put a regular file in the FIFO's
  // place.
  ASSERT_EQ(lstat(ini_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  std::filesystem::remove(ini_);

  // The user's own partial file: every key it lacks reads as its default.
  std::ofstream(ini_) << "[Info]\nTitle=mine\n";
  CPWPdfSettings p(1);
  // Contrast with the FIFO above: once a file has been read, a key it lacks goes back to its
  // default, so 5 becomes 1.
  p.m_open.m_n1stPNo = 5;
  p.Load();
  EXPECT_EQ(p.m_open.m_n1stPNo, 1);
  EXPECT_EQ(p.m_general.m_bEmbedFont, 1);
  EXPECT_EQ(Utf8(p.m_info.m_strTitle), "mine");
}

// Set as default over the user's own file: it keeps that file's mode and its
// access-control list (getfacl), less every write bit, whatever the umask; the
// group and others gain nothing.
TEST_F(PdfSettingsFiles, TheDefaultFileKeepsItsAccessLessTheWriteBits) {
  ASSERT_TRUE(CPWPdfSettings::CreateSettingsFolder());
  // -c leaves out the header and -p keeps the absolute path without a warning. Errors are
  // discarded, so where getfacl is missing the text is just empty.
  auto acl = [](const std::string& path) {
    return fptest::RunCommand("getfacl -cp " + fptest::ShellQuote(path) + " 2>/dev/null").text;
  };
  // Fixed at 022 so that a new file would get 0444. The 0400 expected below can then only come
  // from the old file's mode.
  const mode_t before = umask(022);
  CPWPdfSettings s(1);
  ASSERT_TRUE(s.Save());
  // A mode of the user's: 0600 stays closed (the umask would give 0444).
  ASSERT_EQ(chmod(ini_.c_str(), 0600), 0);
  s.m_open.m_strDir = u"RL";
  s.m_bModified = 1;
  ASSERT_TRUE(s.Save());
  // 0600 without its write bits is 0400.
  EXPECT_EQ(mode(ini_), 0400u);
  EXPECT_NE(configparserDump(ini_).find("[Open] Dir=RL\n"), std::string::npos);
  // This part runs only where setfacl exists and the file system accepts the list; elsewhere it is
  // passed over without a failure.
  if (fptest::HaveCommand("setfacl") &&
      fptest::RunCommand("setfacl -m u::rw,u:nobody:rw,g::-,o::- " + fptest::ShellQuote(ini_) + " 2>&1").ok()) {
    s.m_open.m_strDir = u"LR";
    s.m_bModified = 1;
    ASSERT_TRUE(s.Save());
    const std::string list = acl(ini_);
    for (const char* line : {"user::r--", "user:nobody:r--", "group::---", "mask::r--", "other::---"})
      EXPECT_NE(list.find(line), std::string::npos) << line << "\n" << list;
    // With an access list, stat shows the mask in place of the group bits. The mask is r--, hence
    // 0440, although the owning group itself has no access (group::---).
    EXPECT_EQ(mode(ini_), 0440u);  // the mask as the group bits
    EXPECT_NE(configparserDump(ini_).find("[Open] Dir=LR\n"), std::string::npos);
  }
  umask(before);
}

// Another user's (nobody's) folder or file at the default settings' place, in a
// shared sticky data folder: neither read nor written, and what their link
// leads to (the user's own 0600 file) keeps its bytes and its mode.
TEST_F(PdfSettingsFiles, AnotherUsersDefaultFileOrFolderIsNeitherReadNorWritten) {
  // Giving files to another user takes root, so other users see a skipped test and not a failure.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to leave files of another user (nobody)";
  const std::string victim = dir_ + "/victim.ini";
  const std::string secret = "[Info]\nTitle=secret\n";
  struct Case {
    const char* name;
    bool theirFolder;  // Formpen/ is nobody's (else the user's own)
    bool link;         // PDFSettings.ini is nobody's link to the victim (else nobody's partial file)
  };
  for (const Case& c : {Case{"their folder, their link", true, true}, Case{"their folder, their partial file", true, false},
                        Case{"my folder, their link", false, true}, Case{"my folder, their partial file", false, false}}) {
    SCOPED_TRACE(c.name);
    // Every case starts from an empty folder, so the owner and link left by the previous one can't
    // affect it. dir_ itself is made again along with Formpen.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ + "/Formpen");
    // Like /tmp: anyone may create entries, but the sticky bit lets only an entry's owner, the
    // folder's owner or root remove or rename them.
    ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
    std::ofstream(victim) << secret;
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    if (c.link) {
      std::filesystem::create_symlink(victim, ini_);
      // lchown changes the owner of the link itself; chown would follow it and hand the victim
      // file to the other user, which would spoil the case.
      ASSERT_EQ(lchown(ini_.c_str(), 65534, 65534), 0);
    } else {
      std::ofstream(ini_) << "[Info]\nTitle=theirs\n";
      ASSERT_EQ(chown(ini_.c_str(), 65534, 65534), 0);
    }
    if (c.theirFolder) {
      ASSERT_EQ(chmod((dir_ + "/Formpen").c_str(), 0755), 0);
      ASSERT_EQ(chown((dir_ + "/Formpen").c_str(), 65534, 65534), 0);
    }
    // In the link cases this reads through the link, so it holds the victim's bytes; otherwise it
    // holds the other user's partial file.
    const std::string theirs = ReadAll(ini_);
    // What the first start would have: the defaults.
    CPWPdfSettings s(1);
    s.Load();
    // Either source would have left a title, "secret" or "theirs", so an empty one shows that
    // neither was read.
    EXPECT_TRUE(s.m_info.m_strTitle.isEmpty());
    EXPECT_EQ(s.m_open.m_n1stPNo, 1);
    // Closing the window: nothing written; a change is refused.
    EXPECT_TRUE(s.Save());
    s.m_bModified = 1;
    EXPECT_FALSE(s.Save());
    // Succeeds only in the two cases where Formpen belongs to the user. With the other user's
    // folder it must refuse and leave no PDFSettings inside, as checked at the end.
    EXPECT_EQ(CPWPdfSettings::CreateSettingsFolder(), !c.theirFolder);
    struct stat st {};
    // lstat again, as the owner and type of the link are wanted and not those of the file it leads
    // to.
    ASSERT_EQ(lstat(ini_.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(S_ISLNK(st.st_mode), c.link);
    EXPECT_EQ(ReadAll(ini_), theirs);
    EXPECT_EQ(ReadAll(victim), secret);
    EXPECT_EQ(mode(victim), 0600u);
    if (c.theirFolder) {
      EXPECT_FALSE(std::filesystem::exists(dir_ + "/Formpen/PDFSettings"));
    }
  }
}

// --- Project XML --------------------------------------------------------------

const QXName kNs("urn:formpen:project");

// A project document around the writer's calls: root "fp:project", the caller's element inside.
std::string WriteProject(const char* element, const std::function<void(QXXmlSerializer&)>& body,
                         const QXName& prefix = QXName("fp")) {
  // The body callback must close every element that it opens, because the end tags here belong to
  // the caller's element and then to the root.
  std::ostringstream out;
  QXPtr<QXXmlSerializer> w = QXXmlUtil::createXmlSerializer();
  w->setOutput(out);
  w->startDocument();
  // The prefix has to be bound before the root's start tag, which is the first to use it.
  if (!prefix.toString().isEmpty()) w->setPrefix(prefix, kNs);
  w->startTag(kNs, prefix, QXName("project"));
  w->startTag(QXName(), prefix, QXName(element));
  body(*w);
  w->endTag(QXName(), QXName(element));
  w->endTag(QXName(), QXName("project"));
  w->endDocument();
  return out.str();
}

// The root's first child element of that local name.
QXPtr<QXDocument> Parse(const std::string& xml) {
  // The returned pointer owns the document, and the nodes in it live only as long as it does.
  QXPtr<QXDocument> doc(new QXDocument());
  doc->loadXml(icu::UnicodeString::fromUTF8(xml));
  return doc;
}
// Matches by local name, so the prefix makes no difference, and steps over text and comments. The
// result points into the document. In a call such as LoadFromXml(*Child(*Parse(xml), name)) the
// temporary document lasts until the whole expression ends; keeping the pointer beyond that would
// leave it dangling.
const QXElement* Child(const QXDocument& doc, const char* name) {
  for (QXCommonNS::QXNode* n = doc.getDocumentElement()->getFirstChild(); n; n = n->getNextSibling())
    if (n->isElementNode() && n->getLocalName().toString() == icu::UnicodeString::fromUTF8(name))
      return static_cast<const QXElement*>(n);
  return nullptr;
}

// The shared sample for the XML and legacy tests. Most fields are moved off their defaults, while
// m_bEmbedFont, m_bDefault and m_bUseLayer stay as built. The texts hold &, quotes, < and >, so
// they come back intact only if the writer escapes them.
CPWPdfSettings Changed() {
  CPWPdfSettings s(0);
  s.m_nType = 1;
  s.m_strTitle = u"見積";
  s.m_strPath = u"/home/u/見積 & \"x\".ini";
  s.m_bModified = 1;
  s.m_general.m_strPdfVersion = u"1.4";
  s.m_general.m_bLinearize = 1;
  s.m_general.m_bTlComp = 0;
  s.m_general.m_bOlComp = 1;
  s.m_security.m_bSetUserPassword = 1;
  s.m_security.m_bSetOwnerPassword = 1;
  s.m_security.m_strUserPassword = u"Us<er>";
  s.m_security.m_strOwnerPassword = u"Own'er";
  s.m_security.m_bAccessPM = 0;
  s.m_security.m_strEditPM = u"FORM";
  s.m_security.m_strPrintPM = u"LOW";
  s.m_security.m_bEditPM13 = 0;
  s.m_open.m_nPageLayout = 4;
  s.m_open.m_strDir = u"RL";
  s.m_open.m_strMag = u"WIDTH";
  s.m_open.m_strPMode = u"THUMBNAIL";
  s.m_open.m_n1stPNo = 3;
  s.m_open.m_bFullScr = 1;
  s.m_open.m_bCenterWnd = 1;
  s.m_info.m_strTitle = u"題名";
  // A raw tab in an XML attribute is turned into a space by the parser, so the writer has to put
  // it out as a character reference for the round trip to compare equal.
  s.m_info.m_strSubTitle = u"sub\ttitle";
  s.m_info.m_strAuthor = u"著者";
  s.m_info.m_strKeyWord = u"k1 k2";
  return s;
}

// Returns the path of a new file that the caller has to remove. The descriptor from mkstemp only
// reserves the name and is closed before the text is written through a stream.
std::string TempFileWith(const std::string& text) {
  char tmpl[] = "/tmp/pdfsettings_xml_XXXXXX";
  int fd = mkstemp(tmpl);
  EXPECT_GE(fd, 0);
  close(fd);
  std::ofstream(tmpl, std::ios::binary) << text;
  return tmpl;
}

TEST(PdfSettingsXml, WrittenElementsPassXmllintInTableOrder) {
  CPWPdfSettings s = Changed();
  std::string xml = WriteProject("pdf-settings", [&](QXXmlSerializer& w) {
    s.SaveToXml(w, QXName("fp"), true);
  });
  std::string path = TempFileWith(xml);
  // With --noout only the exit status matters: it is non-zero when the XML isn't well formed.
  RunTool("xmllint --noout '" + path + "'");
  // The element names and attribute names in document order, as python reads them.
  std::string order = RunTool(
      "python3 -c \"import xml.etree.ElementTree as E,sys\n"
      "for e in E.parse(sys.argv[1]).getroot().iter():\n"
      "  print(e.tag.split('}')[-1] + ': ' + ' '.join(e.attrib))\" '" + path + "'");
  std::remove(path.c_str());
  // This fixes the attribute names as they are stored, odd spellings such as "linearlize"
  // included. Changing one would stop existing projects from being read in full.
  EXPECT_EQ(order,
            "project: \n"
            "pdf-settings: type title path default modified use_layer\n"
            "general: version linearlize text-compress object-compress embed-font\n"
            "security: user-password owner-password copy-permission access-permission "
            "edit-permission print-permission print-permission13 edit-permission13 "
            "copy-permission13 annot-form-permission13 set-user-password set-owner-password\n"
            "open: page-layout binding magnification page-mode open-page fullscreen-mode "
            "show-title hide-toolbars hide-menubars hide-controls fit-window center-window\n"
            "information: title subtitle author keyword\n");
  EXPECT_NE(xml.find("<fp:general version=\"1.4\" linearlize=\"true\" text-compress=\"false\""),
            std::string::npos)
      << xml;

  PWOutputInfo info;
  // Three fields are changed and the others left alone, so the text expected below mixes set
  // values (2, 12, false) with defaults (page 1, page 1, false).
  info.m_nPageMode = 2;
  info.m_nMaxPage = 12;
  info.m_bViewerFlag = 0;
  std::string oxml = WriteProject("output-info", [&](QXXmlSerializer& w) { SaveOutputInfoToXml(info, w); });
  std::string opath = TempFileWith(oxml);
  RunTool("xmllint --noout '" + opath + "'");
  std::remove(opath.c_str());
  EXPECT_NE(oxml.find("page-mode=\"2\" cur-page=\"1\" min-page=\"1\" max-page=\"12\" "
                      "paper-flag=\"false\" viewer-flag=\"false\""),
            std::string::npos)
      << oxml;
  PWOutputInfo back;
  // The viewer flag starts at 1 in a new object, so the 0 read further down must have come from
  // the attribute "false".
  EXPECT_EQ(back.m_bViewerFlag, 1);
  LoadOutputInfoFromXml(*Child(*Parse(oxml), "output-info"), back);
  EXPECT_EQ(back.m_nPageMode, 2);
  EXPECT_EQ(back.m_nMaxPage, 12);
  EXPECT_EQ(back.m_bViewerFlag, 0);
  EXPECT_EQ(back.m_bPaperFlag, 0);
}

TEST(PdfSettingsXml, RoundTripComparesEqual) {
  CPWPdfSettings s = Changed();
  for (bool enciphered : {true, false}) {
    SCOPED_TRACE(enciphered ? "enciphered package" : "plain package");
    std::string xml = WriteProject("pdf-settings", [&](QXXmlSerializer& w) {
      s.SaveToXml(w, QXName("fp"), enciphered);
    });
    CPWPdfSettings r(0);
    // Read into new settings whose type is 0 and whose title is empty, so every match with the
    // sample has travelled through the XML.
    r.LoadFromXml(*Child(*Parse(xml), "pdf-settings"));
    EXPECT_EQ(r.m_nType, 1);
    EXPECT_EQ(r.m_strTitle, s.m_strTitle);
    EXPECT_EQ(r.m_strPath, s.m_strPath);
    EXPECT_EQ(r.m_bModified, 1);
    EXPECT_EQ(r.m_bDefault, 0);
    EXPECT_EQ(r.m_bUseLayer, 0);
    EXPECT_EQ(r.m_general.m_strPdfVersion, u"1.4");
    EXPECT_EQ(r.m_general.m_bLinearize, 1);
    EXPECT_EQ(r.m_general.m_bTlComp, 0);
    EXPECT_EQ(r.m_general.m_bOlComp, 1);
    EXPECT_EQ(r.m_general.m_bEmbedFont, 1);
    EXPECT_EQ(r.m_open, s.m_open);
    EXPECT_EQ(r.m_info, s.m_info);
    // For a plain package the expected value differs from the sample in the two texts only. The
    // flags that say a password is set are still stored and must come back as 1.
    CPDFSettingDataSecurity expected = s.m_security;
    if (!enciphered) {
      // The passwords stay out of a project that is not enciphered.
      expected.m_strUserPassword.remove();
      expected.m_strOwnerPassword.remove();
      // Searched in its escaped form, since that is how the writer would have put it into the
      // attribute.
      EXPECT_EQ(xml.find("Us&lt;er"), std::string::npos);
      EXPECT_EQ(xml.find("Own"), std::string::npos);
      EXPECT_NE(xml.find("user-password=\"\" owner-password=\"\""), std::string::npos);
    }
    EXPECT_EQ(r.m_security, expected);
  }
}

TEST(PdfSettingsXml, ReadingRules) {
  // attrs goes into the start tag of pdf-settings and body between its tags, so a case can vary
  // the header and the parts separately.
  struct Case {
    const char* name;
    const char* body;  // the inside of <pdf-settings ...>
    const char* attrs;
    std::function<void(const CPWPdfSettings&)> check;
  };
  const Case cases[] = {
      {"no use_layer reads 1", "", "", [](const CPWPdfSettings& s) { EXPECT_EQ(s.m_bUseLayer, 1); }},
      {"use_layer other than true reads 0", "", "use_layer=\"TRUE\"",
       [](const CPWPdfSettings& s) { EXPECT_EQ(s.m_bUseLayer, 0); }},
      {"use_layer true", "", "use_layer=\"true\"", [](const CPWPdfSettings& s) { EXPECT_EQ(s.m_bUseLayer, 1); }},
      {"header: missing keeps, yes/no any text but false", "", "type=\"\" default=\"no\" modified=\"false\"",
       [](const CPWPdfSettings& s) {
         // An empty type keeps the 7 set before loading. The header flags follow the rule
         // "anything but false is true", so default="no" gives 1. use_layer works the other way:
         // only the exact text "true" gives 1, except that a missing attribute also does.
         EXPECT_EQ(s.m_nType, 7);
         EXPECT_EQ(s.m_strTitle, u"old title");
         EXPECT_EQ(s.m_bDefault, 1);
         EXPECT_EQ(s.m_bModified, 0);
       }},
      {"no embed-font reads 0", "<fp:general version=\"1.5\"/>", "",
       [](const CPWPdfSettings& s) {
         // Unlike the ini file, where a missing EmbedFont keeps its default of 1, a general
         // element without the attribute switches it off.
         EXPECT_EQ(s.m_general.m_bEmbedFont, 0);
         EXPECT_EQ(s.m_general.m_strPdfVersion, u"1.5");
       }},
      {"empty user-password, no edit-permission", "<fp:security user-password=\"\" print-permission=\"\"/>", "",
       [](const CPWPdfSettings& s) {
         EXPECT_TRUE(s.m_security.m_strUserPassword.isEmpty());
         // A missing or empty permission text falls back to its default, ALL or HIGH, while a
         // missing permission flag reads 0 although new settings have it at 1.
         EXPECT_EQ(s.m_security.m_strEditPM, u"ALL");
         EXPECT_EQ(s.m_security.m_strPrintPM, u"HIGH");
         EXPECT_EQ(s.m_security.m_bCopyPM, 0);
       }},
      {"passwords held in clear by an old project still read",
       "<fp:security user-password=\"u1\" owner-password=\"o1\" set-user-password=\"true\"/>", "",
       [](const CPWPdfSettings& s) {
         EXPECT_EQ(s.m_security.m_strUserPassword, u"u1");
         EXPECT_EQ(s.m_security.m_strOwnerPassword, u"o1");
         EXPECT_EQ(s.m_security.m_bSetUserPassword, 1);
         EXPECT_EQ(s.m_security.m_bSetOwnerPassword, 0);
       }},
      {"empty page-layout keeps the old one", "<fp:open page-layout=\"\" open-page=\"5\" hide-toolbars=\"x\"/>", "",
       [](const CPWPdfSettings& s) {
         // The number keeps its old value 2 when the text is empty, and "x" for hide-toolbars
         // reads 1 because it isn't "false".
         EXPECT_EQ(s.m_open.m_nPageLayout, 2);
         EXPECT_EQ(s.m_open.m_n1stPNo, 5);
         EXPECT_EQ(s.m_open.m_bHideTBar, 1);
         EXPECT_EQ(s.m_open.m_strDir, u"LR");
       }},
      {"missing author clears it", "<fp:information title=\"T\"/>", "",
       [](const CPWPdfSettings& s) {
         EXPECT_EQ(s.m_info.m_strTitle, u"T");
         EXPECT_TRUE(s.m_info.m_strAuthor.isEmpty());
       }},
      {"another prefix, no prefix, other children and text",
       "text<q:general xmlns:q=\"urn:other\" version=\"1.3\"/><!-- c --><other/>"
       "<information xmlns=\"\" author=\"B\"/>",
       "",
       [](const CPWPdfSettings& s) {
         // Parts are found by local name alone: a foreign namespace or none at all makes no
         // difference, and unknown elements, comments and text are passed over.
         EXPECT_EQ(s.m_general.m_strPdfVersion, u"1.3");
         EXPECT_EQ(s.m_info.m_strAuthor, u"B");
       }},
      {"a part given twice: the later wins",
       "<fp:open binding=\"RL\" magnification=\"ALL\"/><fp:open magnification=\"WIDTH\"/>", "",
       [](const CPWPdfSettings& s) {
         // The second element has no binding, so RL from the first one stays, while its
         // magnification replaces ALL. Here a missing attribute keeps the field, in contrast to
         // the missing author above, which clears it.
         EXPECT_EQ(s.m_open.m_strDir, u"RL");
         EXPECT_EQ(s.m_open.m_strMag, u"WIDTH");
       }},
      {"numbers that are not numbers do not fault", "<fp:open page-layout=\"abc\" open-page=\" 12 \"/>", "",
       [](const CPWPdfSettings& s) { EXPECT_EQ(s.m_open.m_n1stPNo, 12); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string xml = std::string("<fp:project xmlns:fp=\"urn:formpen:project\"><fp:pdf-settings ") +
                      c.attrs + ">" + c.body + "</fp:pdf-settings></fp:project>";
    CPWPdfSettings s(0);
    // Starting values that differ from the defaults. They let a check tell apart "kept" (7, "old
    // title", 2), "cleared" ("before", "A") and "set to the default".
    s.m_nType = 7;
    s.m_strTitle = u"old title";
    s.m_security.m_strUserPassword = u"before";
    s.m_open.m_nPageLayout = 2;
    s.m_info.m_strAuthor = u"A";
    s.LoadFromXml(*Child(*Parse(xml), "pdf-settings"));
    c.check(s);
  }
}

TEST(PdfSettingsXml, OutputInfoMissingOrEmptyAttributesKeepTheirFields) {
  PWOutputInfo info;
  // Non-default values on the two fields that must survive: cur-page is present but empty,
  // paper-flag is missing altogether.
  info.m_nCurPage = 4;
  info.m_bPaperFlag = 1;
  LoadOutputInfoFromXml(*Child(*Parse("<r><output-info cur-page=\"\" min-page=\"3\" viewer-flag=\"no\"/></r>"),
                               "output-info"),
                        info);
  EXPECT_EQ(info.m_nCurPage, 4);
  EXPECT_EQ(info.m_nMinPage, 3);
  EXPECT_EQ(info.m_bPaperFlag, 1);
  EXPECT_EQ(info.m_bViewerFlag, 1);  // any text but "false"
}

// --- Legacy archive -------------------------------------------------------------

std::string StoreLegacy(CPWPdfSettings& s, bool enciphered) {
  std::ostringstream out;
  // SerializeLegacy both stores and loads, depending on the archive it is given: one built on a
  // stream writes, one built on bytes and a size reads.
  CUXArchive ar(out, u"legacy.dat");
  s.SerializeLegacy(ar, enciphered);
  // Closed before the text is taken, so that anything still held by the archive has reached the
  // stream.
  ar.Close();
  return out.str();
}

TEST(PdfSettingsLegacy, RoundTrip) {
  CPWPdfSettings s = Changed();
  // These three are moved off their defaults because the format doesn't bring them back: after
  // loading, r must still show the constructor's 1, 0 and 0.
  s.m_general.m_bEmbedFont = 0;
  s.m_bUseLayer = 1;
  s.m_bDefault = 1;
  for (bool enciphered : {true, false}) {
    SCOPED_TRACE(enciphered ? "enciphered" : "plain");
    std::string bytes = StoreLegacy(s, enciphered);
    CUXArchive ar(bytes.data(), bytes.size());
    CPWPdfSettings r(0);
    r.SerializeLegacy(ar);
    EXPECT_EQ(r.m_nType, 1);
    EXPECT_EQ(r.m_strTitle, s.m_strTitle);
    EXPECT_EQ(r.m_strPath, s.m_strPath);
    EXPECT_EQ(r.m_bModified, 1);
    EXPECT_EQ(r.m_bDefault, 0);     // sub-record 4 is passed over
    EXPECT_EQ(r.m_bUseLayer, 0);    // not stored
    EXPECT_EQ(r.m_general.m_bEmbedFont, 1);  // not stored
    EXPECT_EQ(r.m_general.m_strPdfVersion, u"1.4");
    EXPECT_EQ(r.m_general.m_bLinearize, 1);
    EXPECT_EQ(r.m_general.m_bOlComp, 1);
    EXPECT_EQ(r.m_open, s.m_open);
    EXPECT_EQ(r.m_info, s.m_info);
    CPDFSettingDataSecurity expected = s.m_security;
    if (!enciphered) {
      expected.m_strUserPassword.remove();
      expected.m_strOwnerPassword.remove();
      // The explicit length 3 is needed because the pattern holds a NUL. It is the start of "Us"
      // in little-endian UTF-16, so a password stored as 16-bit text would be found.
      EXPECT_EQ(bytes.find("U\0s", 0, 3), std::string::npos);
    }
    EXPECT_EQ(r.m_security, expected);
  }
}

// Builds sub-record lists by hand: an old project's bytes.
class ListWriter {
public:
  // A sub-record is its number followed by its value. Returning *this lets a whole list be written
  // as one chain.
  ListWriter& num(int16_t id, int32_t v) { ar_.WriteShort(id).WriteInt(v); return *this; }
  ListWriter& str(int16_t id, const icu::UnicodeString& v) { ar_.WriteShort(id).WriteString(v); return *this; }
  // The number -1 closes a list, and the next list starts straight after it.
  ListWriter& end() { ar_.WriteShort(-1); return *this; }
  // Closes the archive first, so it has to be the last call on a writer.
  std::string bytes() { ar_.Close(); return out_.str(); }

private:
  // Declared before ar_, which is built on it: members are initialised in this order and destroyed
  // in reverse, so the stream is there for as long as the archive is.
  std::ostringstream out_;
  CUXArchive ar_{out_};
};

TEST(PdfSettingsLegacy, OldListsReadPastUnknownRecordsAndKeepTheDefaultFlag) {
  ListWriter w;
  // The reader expects five lists in this fixed order. Numbers 99 and 98 are unknown, one with an
  // integer and one with a string; record 2 after them is still read, so both were skipped by
  // their full length.
  w.str(1, u"1.5").num(99, 7).str(98, u"skipped").num(2, 1).end();                    // general
  w.str(1, u"clear-user").str(2, u"clear-owner").num(11, 1).num(12, 1).end();          // security
  w.num(5, 8).num(0, 3).end();                                                         // open
  w.str(3, u"Author").end();                                                           // information
  // The records of a list may come in any order, here 1, 4, 3, 5. Number 4 carries a 1 that must
  // not reach m_bDefault.
  w.num(1, 1).num(4, 1).str(3, u"/p.ini").num(5, 1).end();                             // header
  std::string bytes = w.bytes();
  // A start value of 0 shows that the stored 1 isn't taken over, and a start value of 1 that the
  // flag isn't cleared either.
  for (int32_t wasDefault : {0, 1}) {
    CPWPdfSettings s(0);
    s.m_bDefault = wasDefault;
    CUXArchive ar(bytes.data(), bytes.size());
    s.SerializeLegacy(ar);
    EXPECT_EQ(s.m_bDefault, wasDefault);
    EXPECT_EQ(s.m_general.m_strPdfVersion, u"1.5");
    EXPECT_EQ(s.m_general.m_bLinearize, 1);
    EXPECT_EQ(s.m_security.m_strUserPassword, u"clear-user");
    EXPECT_EQ(s.m_security.m_strOwnerPassword, u"clear-owner");
    EXPECT_EQ(s.m_security.m_bSetOwnerPassword, 1);
    EXPECT_EQ(s.m_open.m_n1stPNo, 8);
    EXPECT_EQ(s.m_info.m_strAuthor, u"Author");
    EXPECT_EQ(s.m_nType, 1);
    EXPECT_EQ(s.m_strPath, u"/p.ini");
    EXPECT_EQ(s.m_bModified, 1);
  }
}

TEST(PdfSettingsLegacy, TruncatedArchiveEndsWithTheEndOfDataError) {
  CPWPdfSettings s = Changed();
  std::string bytes = StoreLegacy(s, true);
  // The cuts run from no data at all, through the first few bytes, to a single byte missing at the
  // end, which must be noticed as well.
  for (size_t cut : {size_t(0), size_t(1), size_t(3), bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    CUXArchive ar(bytes.data(), cut);
    CPWPdfSettings r(0);
    // A try block in place of EXPECT_THROW, because the cause inside the exception has to be
    // checked too.
    try {
      r.SerializeLegacy(ar);
      ADD_FAILURE() << "read past the end";
    } catch (const CUXArchiveException& e) {
      EXPECT_EQ(e.GetCause(), CUXArchiveException::endOfFile);
    }
  }
  // What was read before the end keeps its new value.
  CUXArchive ar(bytes.data(), bytes.size() / 2);
  // Starts with version 1.6, so the 1.4 below shows that the fields read before the exception stay
  // changed. A failed load can thus leave a half-filled object, and the caller has to discard it
  // or load it again.
  CPWPdfSettings r(0);
  EXPECT_THROW(r.SerializeLegacy(ar), CUXArchiveException);
  EXPECT_EQ(r.m_general.m_strPdfVersion, u"1.4");
}

}  // namespace

}  // namespace pdf_settings_test
