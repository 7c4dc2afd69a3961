/*
 * Checks how font folders are registered and walked, how file types and look-up keys are derived,
 * and how fonts added at run time are kept. The walk tests build a throwaway tree, hand folders to
 * a FS_FontFolderList and compare the calls a RecordingSink collected, with paths cut to the tree
 * so its random name drops out. Settings such as an exclusion are put on a folder before it is
 * added there, since adding empties the caller's pointer. The run-time tests go through
 * FS_ExtraFontManager, which answers with a font's index, or -1 when nothing was added.
 */
#include "font_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "added_fonts.h"
#include "font_registry.h"
#include "glyphsvc/added_fonts.h"

namespace QXFontService_NS {
namespace font_folders_test {
namespace {

namespace fs = std::filesystem;

// Names come back as ICU strings; UTF-8 lets them be joined to paths and read in failure messages.
// toUTF8String appends, so the target starts empty.
std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A fresh folder under /tmp, removed afterwards.
class TempTree {
public:
  TempTree() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/glyphsvc_folders_XXXXXX";
    root_ = mkdtemp(tmpl);
  }
  // remove_all deletes a symbolic link itself and does not follow it, so the looping link of the
  // walk test is no trouble here.
  ~TempTree() { fs::remove_all(root_); }
  std::string path(const std::string& rel) const { return root_ + "/" + rel; }
  // Parent folders are made first because ofstream creates none. The default content is no font at
  // all, which is enough where only names are looked at.
  void file(const std::string& rel, const std::string& data = "x") const {
    fs::create_directories(fs::path(path(rel)).parent_path());
    // The temporary stream is closed at the end of this statement, so the data can be read as soon
    // as the method returns.
    std::ofstream(path(rel), std::ios::binary) << data;
  }
  void dir(const std::string& rel) const { fs::create_directories(path(rel)); }
  const std::string& root() const { return root_; }

private:
  std::string root_;
};

// Records what the walk offers, relative to the tree.
class RecordingSink : public FS_FolderScanSink {
public:
  // The slash makes the prefix end at a folder boundary and leaves no leading slash on what rel()
  // returns.
  explicit RecordingSink(const std::string& root) : root_(root + "/") {}
  bool fontFile(FS_FontFolder& folder, const FS_FontNameKey& file) override {
    // No separator is added: the folder's local path is expected to end in a slash, as in "top/" +
    // "FONT.TTF". The name keeps the letter case it has on disk.
    files.push_back(rel(folder) + utf8(file.getName()));
    return true;
  }
  void folderScanned(FS_FontFolder& folder) override { folders.push_back(rel(folder)); }
  // A folder outside the tree is returned with its full path, so a stray one shows up in the
  // failure message instead of being cut wrongly.
  std::string rel(const FS_FontFolder& f) const {
    std::string p = utf8(f.getLocalPath());
    return p.compare(0, root_.size(), root_) == 0 ? p.substr(root_.size()) : p;
  }
  // Kept in call order with duplicates, so a file offered twice or out of order fails the
  // comparison.
  std::vector<std::string> files, folders;

private:
  std::string root_;
};

QXUri dirUri(const std::string& path) { return QXUri(UnicodeString::fromUTF8(path), QXUri::FILE_PATH); }

// A folder's own files come before its sub-folders: .hid.ttf and FONT.TTF, then A with a.ttc, then
// A1, and B last. The tree is created in another order, so creation order cannot pass for name
// order.
TEST(FontFolders, RecursiveWalkIsDepthFirstInNameOrder) {
  TempTree t;
  t.file("top/B/b.otf");
  t.file("top/A/A1/x.ttf");
  t.file("top/A/a.ttc");
  t.file("top/.hidden/h.ttf");  // a hidden folder is not entered
  t.file("top/.hid.ttf");       // a hidden file is read
  t.file("top/FONT.TTF");
  t.file("top/notes.txt");
  t.file("top/excluded.ttf");
  t.file("next/n.afm");
  t.file("next/sub/s.ttf");  // the second folder is not recursive
  // Opening a pipe for reading waits for a writer, so a walk that opened this one would hang.
  // Despite its extension it is not among the expected files.
  ASSERT_EQ(mkfifo(t.path("top/pipe.ttf").c_str(), 0600), 0);  // never opened
  // The link leads back to an ancestor. A walk that followed it would list top again below A1; the
  // expected folders have nothing there.
  fs::create_directory_symlink(t.path("top"), t.path("top/A/A1/loop"));

  FS_FontFolderList list;
  auto top = std::make_unique<FS_FontFolder>(dirUri(t.path("top")), true);
  // The letter case differs from excluded.ttf on disk on purpose: the entry is found by its
  // lower-cased key.
  top->getFontEntry(FS_FontNameKey::fromFileName(u"Excluded.TTF")).exclude = true;
  ASSERT_TRUE(list.addFontFolder(top));
  auto next = std::make_unique<FS_FontFolder>(dirUri(t.path("next")), false);
  ASSERT_TRUE(list.addFontFolder(next));

  RecordingSink sink(t.root());
  list.scanFontFolders(sink);
  EXPECT_EQ(sink.folders, (std::vector<std::string>{"top/", "top/A/", "top/A/A1/", "top/B/", "next/"}));
  EXPECT_EQ(sink.files, (std::vector<std::string>{"top/.hid.ttf", "top/FONT.TTF", "top/A/a.ttc",
                                                   "top/A/A1/x.ttf", "top/B/b.otf", "next/n.afm"}));
  // The folder "next" was added second and is not recursive, so a true flag at index 1 means the
  // walk has registered a folder found below top ahead of it, recursive like its parent.
  EXPECT_TRUE(list.at(1).recursive);
}

TEST(FontFolders, FolderIsRegisteredOnceWhateverItsLetterCase) {
  FS_FontFolderList list;
  size_t at = 0;
  auto a = std::make_unique<FS_FontFolder>(UnicodeString(u"/fonts/One"), false);
  auto b = std::make_unique<FS_FontFolder>(UnicodeString(u"/fonts/Two"), false);
  ASSERT_TRUE(list.addFontFolder(a, &at));
  ASSERT_TRUE(list.addFontFolder(b, &at));
  // The position starts at 0 and moves past each folder added, so after two additions it is 2
  // while the first folder is still at index 0.
  EXPECT_EQ(at, 2u);
  EXPECT_EQ(a, nullptr);
  // Differs from the first folder in letter case, URI form, trailing slash and recursive flag, and
  // still counts as the same folder.
  auto again = std::make_unique<FS_FontFolder>(UnicodeString(u"file:///FONTS/one/"), true);
  EXPECT_FALSE(list.addFontFolder(again));
  EXPECT_NE(again, nullptr);  // left to the caller
  // Addresses are compared: the look-up returns the list's own object, so changes made through it
  // reach the list.
  EXPECT_EQ(list.findFontFolder(QXUri(u"/fonts/ONE")), &list.at(0));
  EXPECT_EQ(list.findFontFolder(QXUri(u"/fonts/three")), nullptr);
  // A copy carries the settings and the aliases.
  list.at(0).getFontEntry(FS_FontNameKey::fromFileName(u"a.ttf")).unicodeRange =
      std::make_unique<QXCommonNS::QXUnicodeRange>();
  list.at(0).aliasEntries[FS_FontAliasKey{FS_FontNameKey::fromFileName(u"a.ttf"), 0}].insert(FS_FontAlias{u"A", 400, 0});
  FS_FontFolder copy(list.at(0));
  EXPECT_EQ(copy.toString(), list.at(0).toString());
  ASSERT_TRUE(copy.findFontEntry(u"A.TTF"));
  EXPECT_NE(copy.findFontEntry(u"a.ttf")->unicodeRange, nullptr);
  // The range is held by a unique_ptr, so the copy needs one of its own; equal pointers would mean
  // two owners deleting the same object.
  EXPECT_NE(copy.findFontEntry(u"a.ttf")->unicodeRange, list.at(0).findFontEntry(u"a.ttf")->unicodeRange);
  EXPECT_EQ(copy.aliasEntries.size(), 1u);
}

// The expected 2 are one.ttf and TWO.OTF; sub/four.ttf is left out because a folder added this way
// is not recursive. The second call names the same folder with a trailing slash, so it gives 0 and
// the list keeps one entry.
TEST(FontFolders, AddingAFolderTwiceCountsItsFontsOnce) {
  TempTree t;
  t.file("f/one.ttf");
  t.file("f/TWO.OTF");
  t.file("f/three.pfb");  // reached through its metrics file only
  t.file("f/sub/four.ttf");
  FS_FontFolderList list;
  RecordingSink sink(t.root());
  EXPECT_EQ(list.addFontFolderPath(dirUri(t.path("f")), sink), 2);
  EXPECT_EQ(list.addFontFolderPath(dirUri(t.path("f/")), sink), 0);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_FALSE(list.at(0).recursive);
}

struct TypeCase {
  const char* ext;
  // 0 gives no hint: ".tte" yields no type with 0, but TrueType with 13.
  int hint;
  const char* data;  // null: no stream
  FS_FontFileType type;
  // 0 means the length up to the first NUL. The TrueType tag begins with a NUL and would count as
  // empty, so its row gives 4.
  size_t size = 0;  // of data, when it holds NUL bytes
};

// Without a hint, the leading tag settles TrueType against OpenType, and the extension decides
// when there is no stream or no full tag. A hint replaces the extension, yet "OTTO" data still
// turns hints 11 and 13 into OpenType.
const TypeCase kTypes[] = {
    {".ttf", 0, "OTTO....", FS_FILE_OPENTYPE},        // CFF data in a .ttf
    {".otf", 0, "\x00\x01\x00\x00", FS_FILE_TRUETYPE, 4},  // TrueType data in a .otf
    {".otf", 0, nullptr, FS_FILE_OPENTYPE},
    {".ttc", 0, "ttcf", FS_FILE_TTC},
    {".afm", 0, "StartFontMetrics", FS_FILE_AFM},
    {".pfm", 0, nullptr, FS_FILE_PFM},
    {".dfont", 0, nullptr, FS_FILE_DFONT},
    {".tte", 13, nullptr, FS_FILE_TRUETYPE},
    {".tte", 13, "OTTO", FS_FILE_OPENTYPE},
    {".tte", 0, nullptr, FS_FILE_NONE},
    {".pfb", 0, nullptr, FS_FILE_NONE},
    {".afm", 11, "OTTO", FS_FILE_OPENTYPE},  // the hint wins over the extension
    {".ttc", 12, "ttcf", FS_FILE_TRUETYPE},
    {".ttf", 0, "OT", FS_FILE_TRUETYPE},  // too short to be a tag
};

TEST(FontFolders, DetectsTheFileType) {
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(std::string(c.ext) + " hint " + std::to_string(c.hint));
    if (!c.data) {
      EXPECT_EQ(FS_DetectFontFileType(UnicodeString(c.ext), c.hint, nullptr), c.type);
      continue;
    }
    std::string bytes(c.data, c.size ? c.size : std::char_traits<char>::length(c.data));
    // Two bytes are put in front so that detection has to read from the current position:
    // "abOTTO...." has its tag at offset 2, and reading from 0 would see "abOT".
    std::istringstream in("ab" + bytes);
    in.seekg(2);
    EXPECT_EQ(FS_DetectFontFileType(UnicodeString(c.ext), c.hint, &in), c.type);
    // tellg gives -1 on a failed stream, so for the two-byte "OT" row this also requires that a
    // short read leaves no error state behind.
    EXPECT_EQ(in.tellg(), std::streampos(2));  // the position is kept
  }
}

TEST(FontFolders, NameKeys) {
  EXPECT_EQ(FS_FontNameKey::fromFontName(u"MS Mincho"), FS_FontNameKey::fromFontName(u"msmincho"));
  EXPECT_EQ(FS_FontNameKey::fromFontName(u"MS-Mincho").getKey(), u"MSMINCHO");
  // The ideographic space is dropped like a plain one, but full-width letters are not folded to
  // ASCII, so this key differs from that of "MS明朝".
  EXPECT_EQ(FS_FontNameKey::fromFontName(u"ＭＳ\u3000明朝").getKey(), u"ＭＳ明朝");
  EXPECT_EQ(FS_FontNameKey::fromFontName(u"MS-Mincho").getName(), u"MS-Mincho");
  FS_FontNameKey file = FS_FontNameKey::fromFileName(u"FONT.TTF");
  EXPECT_EQ(file.getKey(), u"font.ttf");
  EXPECT_EQ(file.getName(), u"FONT.TTF");
  // The extension includes its dot and is lower-cased, although getName() keeps "FONT.TTF".
  EXPECT_EQ(file.getExtension(), u".ttf");
  EXPECT_EQ(FS_FontNameKey::fromFileName(u"noext").getExtension(), u"");
}

// Keys are the case mapping ICU gives under the default locale, Turkic ones too.
TEST(FontFolders, NameKeysMapCaseAsTheLocale) {
  const icu::Locale saved = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  // Under tr_TR and az a small i becomes a dotted capital, so "Arial Bold Italic" gives
  // "ARİALBOLDITALİC". The ligature in "ﬁne" grows to two letters, which a mapping of one
  // character to one would miss.
  for (const char* locale : {"en_US", "ja_JP", "tr_TR", "az"}) {
    icu::Locale::setDefault(icu::Locale(locale), status);
    for (const char16_t* name : {u"Arial Bold Italic", u"IPAexMincho", u"xyz09_.", u"Déjà Vu", u"ﬁne", u""}) {
      SCOPED_TRACE(std::string(locale) + " " + utf8(name));
      UnicodeString stripped(name);
      stripped.findAndReplace(u" ", u"");
      // toUpper changes the string in place, so it works on a temporary copy. Removing plain
      // spaces is enough here, as none of the names holds a hyphen or an ideographic space.
      EXPECT_EQ(FS_FontNameKey::fromFontName(name).getKey(), UnicodeString(stripped).toUpper());
      EXPECT_EQ(FS_FontNameKey::fromFileName(name).getKey(), UnicodeString(name).toLower());
    }
  }
  // The default locale belongs to the whole process. It is put back before the assertion, which
  // could leave the test early and let later tests run under "az".
  icu::Locale::setDefault(saved, status);
  ASSERT_TRUE(U_SUCCESS(status));
}

TEST(FontFolders, CreatesFontsFromFolderFiles) {
  ASSERT_TRUE(fs::exists(kDejaVu));
  TempTree t;
  fs::copy_file(kDejaVu, t.path("DejaVu.OTF"));  // TrueType data under a CFF extension
  t.file("broken.ttf", std::string(64, '\x7f'));
  auto owned = std::make_unique<FS_FontFolder>(dirUri(t.root()), false);
  // addresses matter below, since the font refers back to this very folder. It is declared before
  // the font and so outlives it.
  FS_FontFolder& folder = *owned;
  std::vector<QXError> errors;

  auto font = FS_CreateFontFromFile(folder, FS_FontNameKey::fromFileName(u"DejaVu.OTF"), false, errors);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->getFontFileType(), FS_FILE_TRUETYPE);
  EXPECT_EQ(font->getFolder(), &folder);
  EXPECT_EQ(font->getFamilyName(0, 0), u"DejaVu Sans");
  EXPECT_TRUE(errors.empty());

  EXPECT_FALSE(FS_CreateFontFromFile(folder, FS_FontNameKey::fromFileName(u"broken.ttf"), false, errors));
  EXPECT_FALSE(FS_CreateFontFromFile(folder, FS_FontNameKey::fromFileName(u"missing.ttf"), false, errors));
  // A damaged file's error is recorded; a missing one is only skipped.
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_FALSE(FS_CreateFontObject(FS_FILE_NONE, QXUri(u"/x.ttf"), nullptr));
  // PFB is a known type, yet no font object is made for it; such fonts come in through their
  // metrics file.
  EXPECT_FALSE(FS_CreateFontObject(FS_FILE_PFB, QXUri(u"/x.pfb"), nullptr));
}

#if FORMPEN_HAVE_PLATFORM_WIN32

// An XML file plays the registry. Of its values, the relative path, the missing file, the text
// file, the excluded font and the number are passed over. The Type 1 value is a list of strings,
// from which the .pfm is offered and the .pfb is not. That key's path is partly in lower case, so
// keys must match in any case.
TEST(FontRegistry, OffersTheExistingAbsoluteFontFiles) {
  TempTree t;
  t.file("reg/Sample.TTF");
  t.file("reg/one.pfm");
  t.file("reg/one.pfb");
  t.file("reg/notes.txt");
  t.file("conf/skip.ttf");
  std::string reg = t.path("registry.xml");
  std::ofstream(reg) << "<registry>\n"
                        "<key path=\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts\">\n"
                        "<value name=\"Sample (TrueType)\" type=\"REG_SZ\">" << t.path("reg/Sample.TTF") << "</value>\n"
                        "<value name=\"Relative\" type=\"REG_SZ\">arial.ttf</value>\n"
                        "<value name=\"Missing\" type=\"REG_SZ\">" << t.path("reg/missing.ttf") << "</value>\n"
                        "<value name=\"Text\" type=\"REG_SZ\">" << t.path("reg/notes.txt") << "</value>\n"
                        "<value name=\"Excluded\" type=\"REG_SZ\">" << t.path("conf/skip.ttf") << "</value>\n"
                        "<value name=\"Number\" type=\"REG_DWORD\">7</value>\n"
                        "</key>\n"
                        "<key path=\"HKEY_LOCAL_MACHINE\\software\\microsoft\\windows nt\\currentversion\\Type 1 Installer\\Type 1 Fonts\">\n"
                        "<value name=\"One\" type=\"REG_MULTI_SZ\"><string>T</string><string>" << t.path("reg/one.pfm")
                     << "</string><string>" << t.path("reg/one.pfb") << "</string></value>\n"
                        "</key>\n</registry>\n";
  setenv("FORMPEN_REGISTRY", reg.c_str(), 1);

  FS_FontFolderList list;
  // Registered before the registry is read, so that its exclusion is already known when skip.ttf
  // turns up. It also takes index 0, which puts the registry's folder at 1.
  auto conf = std::make_unique<FS_FontFolder>(dirUri(t.path("conf")), false);
  conf->getFontEntry(FS_FontNameKey::fromFileName(u"skip.ttf")).exclude = true;
  list.addFontFolder(conf);
  RecordingSink sink(t.root());
  FS_ReadFontRegistry(u"Fonts", list, sink);
  FS_ReadFontRegistry(u"Type 1 Installer\\Type 1 Fonts", list, sink);
  FS_ReadFontRegistry(u"No Such Key", list, sink);
  // Cleared before the checks, because a failed ASSERT returns at once and would leave the
  // variable set for later tests.
  unsetenv("FORMPEN_REGISTRY");

  EXPECT_EQ(sink.files, (std::vector<std::string>{"reg/Sample.TTF", "reg/one.pfm"}));
  EXPECT_TRUE(sink.folders.empty());  // registry folders are not walked
  // The file's folder is registered once, at the end, not recursive.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(sink.rel(list.at(1)), "reg/");
  EXPECT_FALSE(list.at(1).recursive);
}

#endif

// -- fonts added at run time ---------------------------------------------------

QXUri fileUri(const std::string& path) { return QXUri(UnicodeString::fromUTF8(path), QXUri::FILE_PATH); }

TEST(AddedFonts, SameUriIsAddedOnceAndGainsNames) {
  TempTree t;
  fs::copy_file(kDejaVu, t.path("Sans.ttf"));
  fs::copy_file(kDejaVu, t.path("sans.ttf"));
  FS_ExtraFontManager m;
  QXError e;
  EXPECT_EQ(m.appendExtraFont(fileUri(t.path("Sans.ttf")), UnicodeString(), 0, 0, FS_FILE_NONE, &e), 0);
  // Preset to values other than the expected ones, so a call that left its outputs untouched would
  // be noticed.
  int v1 = 7, v2 = 7;
  bool flag = true;
  // Without an extra name there is no face name.
  EXPECT_EQ(m.getExtraFontFaceName(0, &v1, &flag, &v2), u"");
  EXPECT_EQ(v1, 0);
  EXPECT_FALSE(flag);
  EXPECT_EQ(v2, 0);
  // The same URI gives index 0 again, and the count stays at 1; only the extra family name is new.
  EXPECT_EQ(m.appendExtraFont(fileUri(t.path("Sans.ttf")), u"House Sans", 0, 0, FS_FILE_NONE, &e), 0);
  EXPECT_EQ(m.getFontsCount(), 1);
  // The face name is the font's own, not the added "House Sans", and null outputs are accepted.
  EXPECT_EQ(m.getExtraFontFaceName(0, nullptr, nullptr, nullptr), u"DejaVu Sans");
  ASSERT_NE(m.getExtraFontFamilies(0), nullptr);
  EXPECT_EQ(*m.getExtraFontFamilies(0), std::set<UnicodeString>{u"House Sans"});
  // A URI that differs in letter case is another font.
  EXPECT_EQ(m.appendExtraFont(fileUri(t.path("sans.ttf")), u"Other", 0, 0, FS_FILE_TRUETYPE, &e), 1);
  EXPECT_EQ(m.getFontsCount(), 2);
  // Index 2 equals the count and is one past the last font; out of range gives null here and an
  // empty name for -1 below.
  EXPECT_EQ(m.getExtraFontFamilies(2), nullptr);
  EXPECT_EQ(m.getExtraFontFaceName(-1, nullptr, nullptr, nullptr), u"");
  EXPECT_EQ(m.getExtraFonts()->getFont(1)->getFontFileType(), FS_FILE_TRUETYPE);
}

TEST(AddedFonts, TypeComesFromTheData) {
  std::string data = std::string(FORMPEN_TEST_DATA) + "/font_classes/";
  if (!fs::exists(data + "pair.ttc") || !fs::exists(data + "cff.otf")) GTEST_SKIP() << "no font class fixtures";
  TempTree t;
  fs::copy_file(data + "cff.otf", t.path("cff.ttf"));  // CFF data under a TrueType name
  FS_ExtraFontManager m;
  QXError e;
  ASSERT_EQ(m.appendExtraFont(fileUri(data + "pair.ttc"), u"Pair", 0, 0, FS_FILE_NONE, &e), 0) << utf8(e.getRawMessage());
  FS_BaseFont* ttc = m.getExtraFonts()->getFont(0);
  EXPECT_EQ(ttc->getFontFileType(), FS_FILE_TTC);
  EXPECT_GT(ttc->getFaceCount(), 1);
  // The caller's type does not win over the data: 11 is passed, but the CFF tag makes the font
  // OpenType.
  ASSERT_EQ(m.appendExtraFont(fileUri(t.path("cff.ttf")), UnicodeString(), 0, 0, FS_FontFileType(11), &e), 1)
      << utf8(e.getRawMessage());
  EXPECT_EQ(m.getExtraFonts()->getFont(1)->getFontFileType(), FS_FILE_OPENTYPE);
  // Read at once: the file is no longer needed.
  fs::remove(t.path("cff.ttf"));
  EXPECT_EQ(m.getExtraFontFaceName(0, nullptr, nullptr, nullptr).isEmpty(), false);
}

TEST(AddedFonts, FailuresAddNothing) {
  TempTree t;
  t.file("broken.ttf", std::string(64, '\x7f'));
  fs::copy_file(kDejaVu, t.path("ok.ttf"));
  FS_ExtraFontManager m;
  struct Case {
    std::string path;
    FS_FontFileType type;
    // 0 stands for a code set by the font reader; the test then only asks that it is not 0.
    int code;
  };
  const Case cases[] = {
      {t.path("missing.ttf"), FS_FILE_NONE, 1931},
      {t.path("ok.ttf"), FS_FILE_PFB, 1932},
      {t.path("broken.ttf"), FS_FILE_NONE, 0},  // the font's own code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    QXError e;
    EXPECT_EQ(m.appendExtraFont(fileUri(c.path), u"X", 0, 0, c.type, &e), -1);
    if (c.code) {
      EXPECT_EQ(e.getErrorCode(), c.code);
      std::string expected = (c.code == 1931 ? "Cannot open font\n" : "Cannot create font\n") + c.path;
      EXPECT_EQ(utf8(e.getRawMessage()), expected);
    } else {
      EXPECT_NE(e.getErrorCode(), 0);
    }
    // The same failure without an error object must also return -1. Each path is thus tried twice,
    // and the count is still 0 at the end.
    EXPECT_EQ(m.appendExtraFont(fileUri(c.path), u"X", 0, 0, c.type, nullptr), -1);
  }
  EXPECT_EQ(m.getFontsCount(), 0);
}

TEST(AddedFonts, CopiesShareTheFontsAndReleaseThemOnce) {
  TempTree t;
  fs::copy_file(kDejaVu, t.path("a.ttf"));
  auto a = std::make_unique<FS_ExtraFontManager>();
  ASSERT_EQ(a->appendExtraFont(fileUri(t.path("a.ttf")), u"A", 0, 0, FS_FILE_NONE, nullptr), 0);
  FS_ExtraFontManager b;
  b = *a;
  FS_ExtraFontManager c(b);
  // Copying shares one collection and does not clone the fonts, so the pointers are equal.
  EXPECT_EQ(b.getExtraFonts(), a->getExtraFonts());
  a.reset();
  // The fonts outlive the manager that added them.
  EXPECT_EQ(b.getFontsCount(), 1);
  EXPECT_EQ(c.getExtraFontFaceName(0, nullptr, nullptr, nullptr), u"DejaVu Sans");
  // Assigning an empty manager gives up b's share only; c still holds the collection and its one
  // font.
  b = FS_ExtraFontManager();
  EXPECT_EQ(b.getFontsCount(), 0);
  EXPECT_EQ(c.getFontsCount(), 1);
}

}  // namespace
}  // namespace font_folders_test
}  // namespace QXFontService_NS
