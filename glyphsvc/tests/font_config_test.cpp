/*
 * Checks how the font configuration is located, parsed and refused, and what an
 * FS_FontConfiguration holds afterwards. The parsing tests send an XML fixture through
 * readFixture, which turns a thrown QXError into a code and message pair, and then look at the
 * object that was filled. The tests on locating the file steer the search through environment
 * variables: ScopedEnv sets or removes one and puts it back, and FontconfigDirs uses it to give
 * fontconfig a set-up of its own. The environment belongs to the whole process, so a test holding
 * such a guard must not share it with threads that read or change variables.
 */
#include "font_config.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config_diag.h"
#include "corelib/qxerror.h"

namespace QXFontService_NS {
namespace font_config_test {
namespace {

using QXCommonNS::QXError;

// toUTF8String appends to the string it is given, so out has to start empty.
std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// The diagnostics quote the path as it was handed in, so expected messages are built with this
// same function.
std::string fixture(const std::string& name) { return std::string(FORMPEN_TEST_DATA) + "/" + name; }

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
  // A null value removes the variable, which is not the same as setting it to empty text. The name
  // is kept as a pointer, so it must outlive the object; the string literals used here do.
  ScopedEnv(const char* name, const std::string* value) : name_(name) {
    // The old text is copied before the variable is changed, because setenv and unsetenv may
    // invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // Puts back the earlier state, including the absence of the variable. Two guards on one name
  // must end in reverse order of their making, as nested scopes ensure, or the outer value is
  // lost.
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

private:
  const char* name_;
  std::string old_;
  // Tells a variable that was set to empty text from one that was not set; old_ is empty in both
  // cases.
  bool had_ = false;
};

// Reads a fixture; the code and message of the diagnostic (0 and "" when none).
std::pair<int, std::string> readFixture(FS_FontConfiguration& c, const std::string& name) {
  // Only a QXError becomes a result; an exception of another type leaves the function and fails
  // the test. What c gathered before the throw stays in it for the caller to inspect.
  try {
    c.readConfiguration(QXUri(UnicodeString::fromUTF8(fixture(name)), QXUri::FILE_PATH));
  } catch (const QXError& e) {
    return {e.getErrorCode(), utf8(e.getRawMessage())};
  }
  return {0, ""};
}

// One faulty fixture and the diagnostic it must raise. The file member is the middle of the name:
// not_root is read from config_not_root.xml.
struct DiagCase {
  const char* file;
  int code;
  const char* message;  // "@" stands for the file's path
};

// Throughout the table a code goes with one wording: 1028 for a tag out of place, 1030 for a wrong
// value, 1031 for an empty one, 1034 for one registered before, 1036 for a font file given with a
// folder part, 1037 for text that is no integer. An empty value is reported by element and
// attribute name alone, while a wrong one is quoted. A new row needs a fixture of the matching
// name.
const DiagCase kDiagnostics[] = {
    {"not_root", 1028, "Unexpected start tag: <fonts> in @"},
    {"no_folder", 1027, "No <font-folder> in @"},
    {"unknown_child", 1028, "Unexpected start tag: <bogus> in @"},
    {"npm_attr_and_child", 1028, "Unexpected start tag: <name-processing-mode> in @"},
    {"npm_after_folder", 1028, "Unexpected start tag: <name-processing-mode> in @"},
    {"omm_attr_and_child", 1028, "Unexpected start tag: <otf-metrics-mode> in @"},
    {"wr_attr_and_child", 1028, "Unexpected start tag: <windows-registry> in @"},
    {"second_eudc", 1028, "Unexpected start tag: <eudc-processing> in @"},
    {"npm_capital", 1030, "Invalid value: <font-config name-processing-mode=\"Windows\"> in @"},
    {"omm_attr_bad", 1030, "Invalid value: <font-config otf-metrics-mode=\"mac\"> in @"},
    {"omm_elem_bad", 1030, "Invalid value: <otf-metrics-mode mode=\"mac\"> in @"},
    {"npm_elem_bad", 1030, "Invalid value: <name-processing-mode mode=\"unix\"> in @"},
    {"upf_bad", 1030, "Invalid value: <font-config use-preferred-family=\"maybe\"> in @"},
    {"wr_attr_bad", 1030, "Invalid value: <font-config windows-registry=\"off\"> in @"},
    {"wr_elem_empty", 1031, "Empty value: <windows-registry reference> in @"},
    {"wr_elem_bad", 1030, "Invalid value: <windows-registry reference=\"Enable\"> in @"},
    {"folder_no_path", 1031, "Empty value: <font-folder path> in @"},
    {"folder_http", 1032, "No-file path is not allowed: <font-folder path=\"http://example.com/fonts\"> in @"},
    {"folder_relative", 1033, "Relative path is not allowed: <font-folder path=\"fonts/a\"> in @"},
    {"folder_twice_case", 1034, "Already registered value: <font-folder path=\"/FONTS/type1/\"> in @"},
    {"folder_bad_child", 1028, "Unexpected start tag: <font-folder> in @"},
    {"glyphlist_none", 1031, "Empty value: <glyph-list afm> in @"},
    {"glyphlist_nofile", 1031, "Empty value: <glyph-list file> in @"},
    // The afm record is looked at first, so the second element names afm.
    {"glyphlist_twice", 1034, "Already registered value: <glyph-list afm=\"times.afm\"> in @"},
    {"glyphlist_twice_pfm", 1034, "Already registered value: <glyph-list pfm=\"shared.PFM\"> in @"},
    {"glyphlist_folder_part", 1036, "Font file must be base file name: <glyph-list afm=\"sub/Times.afm\"> in @"},
    {"skip_none", 1031, "Empty value: <skip-glyphname-mapping afm> in @"},
    {"skip_folder_part", 1036, "Font file must be base file name: <skip-glyphname-mapping pfm=\"x/Symbol.pfm\"> in @"},
    {"exclude_folder_part", 1036, "Font file must be base file name: <font-exclude file=\"a/b.ttf\"> in @"},
    {"exclude_empty", 1031, "Empty value: <font-exclude file> in @"},
    {"zero_empty", 1031, "Empty value: <use-zero-glyph-id file> in @"},
    {"entry_no_file", 1031, "Empty value: <font-entry file> in @"},
    {"entry_folder_part", 1036, "Font file must be base file name: <font-entry file=\"x/y.ttf\"> in @"},
    {"entry_size_zero", 1030, "Invalid value: <font-entry font-size-adjust=\"0\"> in @"},
    {"entry_size_negative", 1030, "Invalid value: <font-entry font-size-adjust=\"-1\"> in @"},
    {"entry_size_tiny", 1030, "Invalid value: <font-entry font-size-adjust=\"0.00000001\"> in @"},
    {"entry_range_bad", 1030, "Invalid value: <font-entry unicode-range=\"nonsense\"> in @"},
    {"entry_exclude_bad", 1030, "Invalid value: <font-entry font-exclude=\"maybe\"> in @"},
    {"entry_zero_bad", 1030, "Invalid value: <font-entry use-zero-glyph-id=\"1\"> in @"},
    {"entry_skip_bad_ttf", 1030, "Invalid value: <font-entry skip-glyphname-mapping=\"perhaps\"> in @"},
    {"entry_child", 1028, "Unexpected start tag: <alias> in @"},
    {"alias_entry_zero", 1030, "Invalid value: <font-alias entry=\"0\"> in @"},
    {"alias_entry_word", 1037, "Not an integer value: <font-alias entry=\"two\"> in @"},
    {"alias_twice", 1034, "Already registered value: <font-alias file=\"SET.ttc\"> in @"},
    {"alias_no_file", 1031, "Empty value: <font-alias file> in @"},
    {"alias_weight_950", 1030, "Invalid value: <alias weight=\"950\"> in @"},
    {"alias_weight_50", 1030, "Invalid value: <alias weight=\"50\"> in @"},
    {"alias_dup", 1034, "Already registered value: <alias family-name=\"X\"> in @"},
    {"alias_no_family", 1031, "Empty value: <alias family-name> in @"},
    {"alias_italic_bad", 1030, "Invalid value: <alias italic=\"oblique\"> in @"},
    {"alias_bad_child", 1028, "Unexpected start tag: <bogus> in @"},
    {"leaf_child", 1028, "Unexpected start tag: <x> in @"},
    {"eudc_mapping_bad", 1030, "Invalid value: <eudc-processing mapping=\"on\"> in @"},
    {"eudc_range_zero", 1030, "Invalid value: <eudc-range start=\"0\"> in @"},
    {"eudc_range_65536", 1030, "Invalid value: <eudc-range start=\"65536\"> in @"},
    {"eudc_range_end_big", 1030, "Invalid value: <eudc-range end=\"70000\"> in @"},
    {"eudc_range_word", 1037, "Not an integer value: <eudc-range start=\"E000\"> in @"},
    {"eudc_range_real", 1037, "Not an integer value: <eudc-range end=\"57345.5\"> in @"},
    {"eudc_range_nostart", 1031, "Empty value: <eudc-range start> in @"},
    {"eudc_default_twice", 1028, "Unexpected start tag: <eudc-system-default> in @"},
    {"eudc_default_empty", 1031, "Empty value: <eudc-system-default file-path> in @"},
    {"eudc_map_twice", 1034, "Already registered value: <eudc-map family-name=\"Mincho\"> in @"},
    {"eudc_map_nofile", 1031, "Empty value: <eudc-map file-path> in @"},
    {"eudc_map_nofamily", 1031, "Empty value: <eudc-map family-name> in @"},
    {"eudc_bad_child", 1028, "Unexpected start tag: <x> in @"},
};

TEST(FontConfig, EachFaultyFileGivesItsDiagnostic) {
  for (const DiagCase& c : kDiagnostics) {
    std::string name = std::string("config_") + c.file + ".xml";
    SCOPED_TRACE(name);
    std::string expected = c.message;
    // Replaces the single @ that each message carries at its end. A row without one would make
    // find return npos, and replace would throw std::out_of_range.
    expected.replace(expected.find('@'), 1, fixture(name));
    // A new object for each row, since a failed read leaves behind what it had registered, and
    // that could disturb the diagnostic of the next fixture.
    FS_FontConfiguration config;
    auto [code, message] = readFixture(config, name);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(message, expected);
  }
}

TEST(FontConfig, ReadingStopsAtTheFirstProblemAndKeepsWhatWasRead) {
  FS_FontConfiguration c;
  EXPECT_EQ(readFixture(c, "config_unknown_child.xml").first, 1028);
  // The folder read before the bogus element stays registered. ASSERT is used because at(0) below
  // needs it to exist.
  ASSERT_EQ(c.folders.size(), 1u);
  EXPECT_EQ(utf8(c.folders.at(0).getLocalPath()), "/fonts/a/");
  // Malformed XML is the XML parser's error.
  FS_FontConfiguration broken;
  EXPECT_EQ(readFixture(broken, "config_not_wellformed.xml").first, 179);
}

TEST(FontConfig, ReadsEveryElement) {
  FS_FontConfiguration c;
  // Comparing the whole pair prints the diagnostic's message if the fixture fails to read. All the
  // checks below need a complete read, hence ASSERT.
  ASSERT_EQ(readFixture(c, "config_good.xml"), std::make_pair(0, std::string()));
  // configUri records which file the settings came from; it stays empty when a file is refused or
  // missing, which later tests use to tell the cases apart.
  EXPECT_EQ(c.configUri.getLocalPath(), UnicodeString::fromUTF8(fixture("config_good.xml")));
  EXPECT_FALSE(c.usePreferredFamily);
  EXPECT_FALSE(c.useWindowsRegistry);
  EXPECT_TRUE(c.otfMetricsWindows);
  EXPECT_FALSE(c.eudcProcessing);

  ASSERT_EQ(c.folders.size(), 2u);
  FS_FontFolder& f = c.folders.at(0);
  EXPECT_TRUE(f.recursive);
  EXPECT_FALSE(c.folders.at(1).recursive);  // "on" is no affirmative keyword
  // The folder is found although the question has capital letters and no trailing slash. Comparing
  // addresses shows that the registered object itself is returned, not an equal one.
  EXPECT_EQ(c.folders.findFontFolder(QXUri(u"/FONTS/Type1")), &f);

  // Gives null when the folder has no record for the file, so each name is asserted before it is
  // dereferenced or is known to exist. Letter case does not matter: TIMES.PFM and times.pfm find
  // the same record.
  auto entry = [&](const char16_t* file) -> const FS_FontEntry* { return f.findFontEntry(file); };
  // glyph-list with only afm: both metrics files get the list.
  ASSERT_TRUE(entry(u"times.afm") && entry(u"TIMES.PFM"));
  EXPECT_EQ(utf8(entry(u"times.afm")->glyphList.getLocalPath()), "/fonts/type1/lists/times.txt");
  EXPECT_EQ(entry(u"times.pfm")->glyphList, entry(u"times.afm")->glyphList);
  EXPECT_TRUE(entry(u"symbol.pfm")->skipGlyphNameMapping);
  EXPECT_TRUE(entry(u"symbol.afm")->skipGlyphNameMapping);
  EXPECT_TRUE(f.isExcluded(FS_FontNameKey::fromFileName(u"BROKEN.ttf")));
  EXPECT_TRUE(entry(u"zero.ttf")->useZeroGlyphId);

  const FS_FontEntry* a = entry(u"a.pfm");
  ASSERT_TRUE(a);
  EXPECT_FLOAT_EQ(a->fontSizeAdjust, 0.5f);
  EXPECT_FLOAT_EQ(a->baselineAdjust, 0.1f);
  EXPECT_EQ(utf8(a->glyphList.getLocalPath()), "/fonts/type1/a.txt");
  EXPECT_TRUE(a->skipGlyphNameMapping);
  ASSERT_TRUE(a->unicodeRange);
  EXPECT_TRUE(a->unicodeRange->inRange(0x41));
  EXPECT_FALSE(a->unicodeRange->inRange(0x100));
  // The companion of A.pfm shares the glyph list and the mapping switch.
  ASSERT_TRUE(entry(u"a.afm"));
  EXPECT_EQ(entry(u"a.afm")->glyphList, a->glyphList);
  EXPECT_TRUE(entry(u"a.afm")->skipGlyphNameMapping);
  // The character range is not shared with the companion; it stays with the file that the entry
  // names.
  EXPECT_FALSE(entry(u"a.afm")->unicodeRange);

  // A .ttf keeps no glyph list; a second font-entry changes the same record.
  const FS_FontEntry* plain = entry(u"plain.ttf");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->glyphList.isEmpty());
  EXPECT_FALSE(plain->skipGlyphNameMapping);
  EXPECT_FLOAT_EQ(plain->fontSizeAdjust, 1.5f);
  EXPECT_FLOAT_EQ(plain->baselineAdjust, -2.0f);
  EXPECT_TRUE(plain->useZeroGlyphId);

  // Aliases: entry 3 of a collection is face 2; no entry is face 0; the
  // entry attribute of a .ttf is not read.
  ASSERT_EQ(f.aliasEntries.size(), 3u);
  // at() throws when nothing is registered under that file and face, so a wrong key fails the test
  // instead of passing as an empty set. The set is returned by value.
  auto aliases = [&](const char16_t* file, int face) {
    return f.aliasEntries.at(FS_FontAliasKey{FS_FontNameKey::fromFileName(file), face});
  };
  std::set<FS_FontAlias> third = aliases(u"set.ttc", 2);
  ASSERT_EQ(third.size(), 3u);
  // The walk follows the sort order of the set, not the order in the file: weights 400, 550, 700.
  // A change to how FS_FontAlias compares would move these positions.
  auto it = third.begin();
  EXPECT_EQ(it->weight, 400);  // "light" is no bold word
  EXPECT_EQ(it->italic, -1);
  ++it;
  EXPECT_EQ(it->weight, 550);
  EXPECT_EQ(it->italic, 1);
  ++it;
  EXPECT_EQ(it->weight, 700);  // DemiBold
  // The returned set is a temporary that lives to the end of this statement, so its iterator may
  // be used here but not kept. That is why the walk above goes over the named copy, third.
  EXPECT_EQ(aliases(u"set.ttc", 0).begin()->familyName, u"First");
  EXPECT_EQ(aliases(u"ONE.ttf", 0).begin()->weight, -1);

  // End-user-defined characters: a reversed range is swapped.
  EXPECT_TRUE(c.eudc.eudcRangesGiven);
  // The range stops after 57345 (0xE001): 57344 and 57345 belong to it, 57346 does not. In the
  // same way 100 is the last code of the other one and 101 is out.
  EXPECT_TRUE(c.eudc.isEudcCode(57344));
  EXPECT_TRUE(c.eudc.isEudcCode(57345));
  EXPECT_FALSE(c.eudc.isEudcCode(57346));
  EXPECT_TRUE(c.eudc.isEudcCode(100));
  EXPECT_FALSE(c.eudc.isEudcCode(101));
  std::string dir = std::string(FORMPEN_TEST_DATA) + "/";
  // A relative font path is taken from the folder of the configuration file, while /abs/mincho.tte
  // below stays as written. A font-folder path is treated differently: there a relative one raises
  // 1033.
  EXPECT_EQ(utf8(c.eudc.eudcFontUri.getLocalPath()), dir + "eudc/system.tte");
  // Family names compare exactly.
  ASSERT_EQ(c.eudc.eudcFontsByFamily.size(), 2u);
  EXPECT_EQ(utf8(c.eudc.eudcFontsByFamily.at(u"Mincho").getLocalPath()), "/abs/mincho.tte");
  EXPECT_EQ(utf8(c.eudc.eudcFontsByFamily.at(u"mincho").getLocalPath()), dir + "eudc/lower.tte");
}

// The answer has three states: 1 for an affirmative word, 0 for a negative one, 2 for text that is
// neither. A caller must not use it as a plain bool, since the 2 given for the digit 1 or for
// empty text would count as true.
TEST(FontConfig, ParsesBooleans) {
  EXPECT_EQ(parseBooleanValue(u"TRUE"), 1);
  EXPECT_EQ(parseBooleanValue(u"Yes"), 1);
  EXPECT_EQ(parseBooleanValue(u"no"), 0);
  EXPECT_EQ(parseBooleanValue(u"False"), 0);
  EXPECT_EQ(parseBooleanValue(u"1"), 2);
  EXPECT_EQ(parseBooleanValue(u""), 2);
}

// The folder of the loaded font service library.
std::string libraryFolder() {
  Dl_info info{};
  // dladdr tells which loaded object a function's address lies in. FS_GetFontConfigPath is used
  // because its answers are the ones compared with this folder.
  EXPECT_NE(dladdr(reinterpret_cast<void*>(&FS_GetFontConfigPath), &info), 0);
  // As the service names it: the program may have been started by a path such as ./x/y.
  return std::filesystem::weakly_canonical(info.dli_fname).parent_path().string() + "/";
}

TEST(FontConfig, FileIsFoundBesideTheLibrary) {
  const std::string lib = libraryFolder();
  {
    // A null value removes the variable, so a setting in the shell that started the test can't
    // change the result.
    ScopedEnv env("QXFS10_FONT_CONFIGFILE", nullptr);
    EXPECT_EQ(utf8(FS_GetFontConfigPath(true)), lib + "font-config.xml");
  }
  {
    // The slash and 1023 letters make 1024 characters. A value this long is passed over as if the
    // variable were not set, rather than cut short.
    std::string tooLong = "/" + std::string(1023, 'x');
    ScopedEnv env("QXFS10_FONT_CONFIGFILE", &tooLong);
    EXPECT_EQ(utf8(FS_GetFontConfigPath(true)), lib + "font-config.xml");
  }
  {
    // A relative name is taken beside the library, not in the current folder.
    std::string relative = "sub/cfg.xml";
    ScopedEnv env("QXFS10_FONT_CONFIGFILE", &relative);
    EXPECT_EQ(utf8(FS_GetFontConfigPath(true)), lib + "sub/cfg.xml");
    // With false the same relative name gives an empty path, while the fixture below, which
    // exists, gives its own path.
    EXPECT_EQ(utf8(FS_GetFontConfigPath(false)), "");
  }
  {
    std::string good = fixture("config_good.xml");
    ScopedEnv env("QXFS10_FONT_CONFIGFILE", &good);
    EXPECT_EQ(utf8(FS_GetFontConfigPath(false)), good);
    FS_FontConfiguration c;
    // Without an argument the reader finds its file through the same variable; two folders show
    // that config_good.xml was the one read.
    c.readConfiguration();
    EXPECT_EQ(c.folders.size(), 2u);
  }
}

// The configuration that comes with the program is read only when its file and folder are the
// user's or root's and written by no one else; any other file there is taken for none (the
// defaults, or their diagnostic where the system has no fonts folder), never a link's target.
TEST(FontConfig, TheProgramsFileIsReadOnlyWhenNoOneElseMayWriteIt) {
  namespace fs = std::filesystem;
  // mkdtemp writes the final name over the six X characters, so this has to be a writable array
  // and not a pointer to a literal.
  char tmpl[] = "/tmp/glyphsvc_trustXXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  // The file goes into a lib folder inside the temporary one, so that each case can change the
  // rights of that folder and have it built anew.
  const std::string good = fixture("config_good.xml"), file = dir + "/lib/font-config.xml";
  // make plants the file in the fresh lib folder, and read tells whether the reader must accept
  // what it finds there.
  struct Case {
    const char* what;
    std::function<void()> make;
    bool read;
    bool needsRoot = false;
  };
  // The first case is the accepted one and each later case departs from it in one respect. Rights
  // are changed with chmod, which the umask does not reduce, so 0666 and 0777 really let others
  // write. Opening a FIFO for reading normally waits for a writer, and none comes here, so a
  // reader that did so would hang the test. The lambdas hold dir, good and file by reference, so
  // those must outlive the list.
  const std::vector<Case> cases = {
      {"the user's, 0644", [&] { fs::copy_file(good, file); }, true},
      {"others may write it", [&] { fs::copy_file(good, file); ::chmod(file.c_str(), 0666); }, false},
      {"its group may write it", [&] { fs::copy_file(good, file); ::chmod(file.c_str(), 0664); }, false},
      {"its folder others may write", [&] { fs::copy_file(good, file); ::chmod((dir + "/lib").c_str(), 0777); }, false},
      {"a link to a sound file", [&] { fs::create_symlink(good, file); }, false},
      {"a FIFO", [&] { ::mkfifo(file.c_str(), 0644); }, false},
      {"another user's", [&] { fs::copy_file(good, file); EXPECT_EQ(::chown(file.c_str(), 65534, 65534), 0); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Giving a file to another user needs root, so that case is skipped for an ordinary user.
    if (c.needsRoot && ::geteuid() != 0) continue;
    // The file of the case before has to go first: copy_file and create_symlink fail when the
    // target exists, and one case leaves the folder at 0777.
    fs::remove_all(dir + "/lib");
    // The mode of a new folder depends on the umask: with 002 it would be 0775, writable by the
    // group. The chmod that follows sets 0755 whatever the umask.
    fs::create_directory(dir + "/lib");
    ::chmod((dir + "/lib").c_str(), 0755);
    c.make();
    FS_FontConfiguration config;
    try {
      config.readProgramConfiguration(QXUri(UnicodeString::fromUTF8(file), QXUri::FILE_PATH));
    } catch (const QXError& e) {
      // A throw is wrong only for the file that ought to be read. For a refused one it is a
      // permitted outcome, and the checks below still run on what config holds.
      EXPECT_FALSE(c.read) << utf8(e.getRawMessage());
    }
    EXPECT_EQ(utf8(config.configUri.getLocalPath()), c.read ? file : "");
    // The fixture's folders lie below /fonts/, so that prefix shows its content was taken.
    // Counting folders would not do, as a refused file may leave the system's own folders in the
    // list. rfind with position 0 tests for a prefix.
    bool planted = false;
    for (size_t i = 0; i < config.folders.size(); ++i)
      planted = planted || utf8(config.folders.at(i).getLocalPath()).rfind("/fonts/", 0) == 0;
    EXPECT_EQ(planted, c.read);
  }
  fs::remove_all(dir);
}

#if FORMPEN_HAVE_PLATFORM_WIN32

// A fontconfig set-up of its own, naming the given folders.
class FontconfigDirs {
public:
  // Writes a minimal fonts.conf into a new temporary folder and points FONTCONFIG_FILE at it, so
  // that the results do not depend on the fonts set up on the machine. The names go into the XML
  // unescaped and so must not hold & or <.
  explicit FontconfigDirs(const std::vector<std::string>& dirs) {
    char tmpl[] = "/tmp/glyphsvc_fc_XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::ofstream conf(dir_ + "/fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<fontconfig>";
    for (const std::string& d : dirs) conf << "<dir>" << d << "</dir>";
    conf << "</fontconfig>\n";
    // Closing flushes the buffered text, so the file is whole before the variable names it.
    conf.close();
    path_ = dir_ + "/fonts.conf";
    env_ = std::make_unique<ScopedEnv>("FONTCONFIG_FILE", &path_);
  }
  ~FontconfigDirs() {
    // The variable is put back before the folder is removed, so it does not point at a deleted
    // file.
    env_.reset();
    std::filesystem::remove_all(dir_);
  }
  const std::string& dir() const { return dir_; }

private:
  std::string dir_, path_;
  // Held by pointer because the guard can be built only once path_ is known, inside the
  // constructor's body.
  std::unique_ptr<ScopedEnv> env_;
};

TEST(FontConfig, WithoutFileTheSystemFontFoldersAreWalked) {
  // Of the two folders one does not exist; it is left out without a diagnostic, and so a single
  // folder is expected below.
  FontconfigDirs fc({"/nonexistent/formpen", std::string(FORMPEN_TEST_DATA)});
  std::string missing = "/nonexistent/font-config.xml";
  ScopedEnv env("QXFS10_FONT_CONFIGFILE", &missing);
  FS_FontConfiguration c;
  // Both switches are set against the values expected afterwards, to show that readConfiguration
  // restores the defaults and does not merely leave them alone.
  c.useWindowsRegistry = false;
  c.eudcProcessing = false;
  c.readConfiguration();
  EXPECT_TRUE(c.configUri.isEmpty());
  ASSERT_EQ(c.folders.size(), 1u);
  // The folder was named without a trailing slash; the registered path has one added.
  EXPECT_EQ(utf8(c.folders.at(0).getLocalPath()), std::string(FORMPEN_TEST_DATA) + "/");
  EXPECT_TRUE(c.folders.at(0).recursive);
  EXPECT_TRUE(c.useWindowsRegistry);
  EXPECT_TRUE(c.eudcProcessing);
}

TEST(FontConfig, WithoutFileOrFontFolderTheFileIsNotFound) {
  FontconfigDirs fc({"/nonexistent/formpen"});
  // Covers both ways of having no file: the variable names a missing one, or is not set at all.
  // The second pass also relies on there being no font-config.xml beside the library.
  for (const char* value : {"/nonexistent/font-config.xml", (const char*)nullptr}) {
    std::string v = value ? value : "";
    ScopedEnv env("QXFS10_FONT_CONFIGFILE", value ? &v : nullptr);
    FS_FontConfiguration c;
    try {
      c.readConfiguration();
      // Reached only if nothing was thrown; without it a silent return would pass the test.
      ADD_FAILURE() << "no diagnostic";
    } catch (const QXError& e) {
      EXPECT_EQ(e.getErrorCode(), 1026);
      // The message ends with the value of the variable, so with the variable unset nothing
      // follows the colon and blank, not even the path beside the library.
      EXPECT_EQ(utf8(e.getRawMessage()), "FontConfig file is not found: " + v);
    }
  }
}

#endif

}  // namespace
}  // namespace font_config_test
}  // namespace QXFontService_NS
