/*
 * Drives FS_FontManager from an XML configuration to finished lookups, using real font files
 * linked into a temporary folder. Each test makes its folder before any manager, so the manager is
 * destroyed first, while its files still exist. Lookups are then checked by family, alias and file
 * name, along with the linking of EUDC fonts, folders added later and lookups from a second
 * thread. The tests that set QXFS10_FONT_CONFIGFILE or apply font settings change process-wide
 * state and put it back by hand before they end.
 */
#include "font_manager.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "eudc.h"
#include "font_entry.h"
#include "font_settings.h"
#include "glyphsvc/font_info.h"

namespace QXFontService_NS {
namespace font_manager_test {
namespace {

namespace fs = std::filesystem;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
const std::string kPoolData = std::string(FORMPEN_TEST_DATA) + "/pool/";

std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

QXUri fileUri(const std::string& path) { return QXUri(UnicodeString::fromUTF8(path), QXUri::FILE_PATH); }

// A folder of links to installed fonts and fixtures, with a configuration
// file; removed at the end.
class ConfiguredFolder {
public:
  ConfiguredFolder() {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/fontmgrXXXXXX";
    dir_ = mkdtemp(tmpl);
    fs::create_directories(dir_ + "/fonts");
    fs::create_directories(dir_ + "/eudc");
    fs::create_directories(dir_ + "/extra");
    // The links give the fonts a path inside the temporary folder, which is what the configuration
    // and the file name lookups see; the installed files are not copied.
    fs::create_symlink(kDejaVu + "DejaVuSans.ttf", dir_ + "/fonts/DejaVuSans.ttf");
    fs::create_symlink(kDejaVu + "DejaVuSans-Bold.ttf", dir_ + "/fonts/DejaVuSans-Bold.ttf");
    fs::create_symlink(kPoolData + "eudc_system.tte", dir_ + "/eudc/eudc_system.tte");
    fs::create_symlink(kPoolData + "eudc_family.ttf", dir_ + "/eudc/eudc_family.ttf");
    fs::create_symlink(kDejaVu + "DejaVuSerif.ttf", dir_ + "/extra/DejaVuSerif.ttf");
    fs::create_symlink(kDejaVu + "DejaVuSerif-Bold.ttf", dir_ + "/extra/DejaVuSerif-Bold.ttf");
    // Gives the folder scan a file that is no font: adding this folder has to count 2, not 3.
    std::ofstream(dir_ + "/extra/notes.txt") << "not a font";
  }
  ~ConfiguredFolder() {
    std::error_code ec;
    // Symbolic links are removed themselves and not followed, so the installed fonts stay. The
    // error_code overload reports failure without throwing, which a destructor must not do.
    fs::remove_all(dir_, ec);
  }
  std::string write(const std::string& name, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the path is returned. A name used again is truncated first and holds the new text only.
    std::ofstream(dir_ + "/" + name) << text;
    return dir_ + "/" + name;
  }
  const std::string& dir() const { return dir_; }

private:
  std::string dir_;
};

// The font folder is absolute, while the EUDC paths are relative and name files beside the
// configuration. Some entries are there for their edge cases: "dejavusans.ttf" differs in case
// from the link it has to match, "Heading Plain" gives no weight, and "Unknown Family" names a
// family no font has, which must not count as an error.
std::string configText(const std::string& dir) {
  return "<font-config windows-registry=\"disable\">\n"
         "  <font-folder path=\"" + dir + "/fonts\">\n"
         "    <font-alias file=\"DejaVuSans-Bold.ttf\">\n"
         "      <alias family-name=\"Heading\" weight=\"700\"/>\n"
         "      <alias family-name=\"Heading Plain\"/>\n"
         "    </font-alias>\n"
         "    <font-entry file=\"dejavusans.ttf\" font-size-adjust=\"1.5\" baseline-adjust=\"-2\"/>\n"
         "  </font-folder>\n"
         "  <eudc-processing>\n"
         "    <eudc-system-default file-path=\"eudc/eudc_system.tte\"/>\n"
         "    <eudc-map family-name=\"DejaVu Sans\" file-path=\"eudc/eudc_family.ttf\"/>\n"
         "    <eudc-map family-name=\"Unknown Family\" file-path=\"eudc/eudc_family.ttf\"/>\n"
         "  </eudc-processing>\n"
         "</font-config>\n";
}

// A manager of its own, built from a configuration file like the
// process-wide one.
struct LocalManager {
  explicit LocalManager(const std::string& config) {
    // Reading comes first because buildFonts takes its folders, aliases and EUDC fonts from the
    // configuration.
    manager.readConfiguration(fileUri(config));
    manager.buildFonts();
  }
  FS_FontManager manager;
};

TEST(FontManager, ConfiguredFoldersAliasesAndSettings) {
  ConfiguredFolder folder;
  LocalManager m(folder.write("font-config.xml", configText(folder.dir())));
  EXPECT_EQ(m.manager.getErrorCount(), 0);
  EXPECT_FALSE(m.manager.getConfiguration().useWindowsRegistry);

  FS_FontRef regular = m.manager.findFont(u"DejaVu Sans", FS_FontStyle(400, false));
  FS_FontRef bold = m.manager.findFont(u"DejaVu Sans", FS_FontStyle(700, false));
  ASSERT_FALSE(regular.isEmpty());
  ASSERT_FALSE(bold.isEmpty());
  EXPECT_EQ(utf8(regular.font->getUri().getFileName()), "DejaVuSans.ttf");
  EXPECT_EQ(utf8(bold.font->getUri().getFileName()), "DejaVuSans-Bold.ttf");
  // The per-file settings reach the font of that file only.
  ASSERT_NE(regular.font->getFontEntry(), nullptr);
  EXPECT_FLOAT_EQ(regular.font->getFontEntry()->fontSizeAdjust, 1.5f);
  EXPECT_FLOAT_EQ(regular.font->getFontEntry()->baselineAdjust, -2.0f);
  // A font without a font-entry element has a null entry, so callers must test the pointer before
  // reading an adjustment.
  EXPECT_EQ(bold.font->getFontEntry(), nullptr);

  // Aliases answer from the alias pool, under the weights they were given.
  bool fromAlias = false;
  EXPECT_EQ(m.manager.findFont(u"Heading", FS_FontStyle(700, false), &fromAlias), bold);
  EXPECT_TRUE(fromAlias);
  // The alias was configured without a weight and answers a request for 400 with the bold file:
  // the alias decides the font, whatever the file's own weight. The lower-case spelling shows that
  // alias names ignore case.
  EXPECT_EQ(m.manager.findFont(u"heading plain", FS_FontStyle(400, false), &fromAlias), bold);
  EXPECT_TRUE(fromAlias);
  // fromAlias is still true from the lookup before, so this shows that a hit in the main pool
  // writes false and does not just leave the flag alone.
  m.manager.findFont(u"DejaVu Sans", FS_FontStyle(400, false), &fromAlias);
  EXPECT_FALSE(fromAlias);
  // File names with and without extension.
  EXPECT_EQ(m.manager.findFont(u"dejavusans-bold", FS_FontStyle(400, false)), bold);
  // A file name leads to that file's own font: "dejavusans-bold" above gave the bold face although
  // 400 was asked for.
  EXPECT_EQ(m.manager.findFont(u"DejaVuSans.TTF", FS_FontStyle(400, false)), regular);
}

TEST(FontManager, EudcFontsAreLoadedAndLinked) {
  ConfiguredFolder folder;
  LocalManager m(folder.write("font-config.xml", configText(folder.dir())));
  const FS_EudcData& eudc = m.manager.getEudcData();
  // No configured ranges and no registry: the private-use area.
  EXPECT_TRUE(m.manager.isEudcCode(0xE000));
  // The range includes both ends, U+E000 and U+F8FF. Negative codes and codes above 16 bits are
  // accepted as input and answer false.
  EXPECT_TRUE(m.manager.isEudcCode(0xF8FF));
  EXPECT_FALSE(m.manager.isEudcCode(0xF900));
  EXPECT_FALSE(m.manager.isEudcCode(0x10000));
  EXPECT_FALSE(m.manager.isEudcCode(-1));

  // The system-wide font twice, the second with vertical glyphs, each under
  // a name of its own.
  ASSERT_FALSE(eudc.eudcFont.isEmpty());
  ASSERT_FALSE(eudc.eudcFontVertical.isEmpty());
  // These must be two objects, not one font under two names: vertical use is a state of the font
  // object, so a shared one could not serve both directions.
  EXPECT_NE(eudc.eudcFont.font, eudc.eudcFontVertical.font);
  EXPECT_FALSE(eudc.eudcFont.font->hasVerticalGlyph(0));
  EXPECT_TRUE(eudc.eudcFontVertical.font->hasVerticalGlyph(0));
  EXPECT_EQ(m.manager.findFont(u"PoolEudcSystem-Regular", FS_FontStyle()), eudc.eudcFont);
  // The vertical instance is filed under the same PostScript name with a "V" in front, which keeps
  // the two apart in the pool.
  EXPECT_EQ(m.manager.findFont(u"VPoolEudcSystem-Regular", FS_FontStyle()), eudc.eudcFontVertical);
  // EUDC files are not registered under their own names or file names.
  EXPECT_TRUE(m.manager.findFont(u"PoolEudcSystem", FS_FontStyle()).isEmpty());
  EXPECT_TRUE(m.manager.findFont(u"eudc_system.tte", FS_FontStyle()).isEmpty());

  // The family font serves the first face of its family; what it lacks
  // comes from the system-wide font.
  FS_FontRef regular = m.manager.findFont(u"DejaVu Sans", FS_FontStyle(400, false));
  FS_FontRef bold = m.manager.findFont(u"DejaVu Sans", FS_FontStyle(700, false));
  // The link is kept per face, so the face index of the reference goes with the font.
  FS_FontRef link = regular.font->getEudcFont(regular.face);
  ASSERT_FALSE(link.isEmpty());
  // Its PostScript name is now the unique name it was registered under.
  EXPECT_EQ(utf8(link.font->getPostScriptName(0, 0)), "DejaVuSansPoolEudcFamily-Regular");
  EXPECT_TRUE(bold.font->getEudcFont(bold.face).isEmpty());
  // Registered under the base font's PostScript name as prefix.
  EXPECT_EQ(m.manager.findFont(u"DejaVuSansPoolEudcFamily-Regular", FS_FontStyle()), link);

  struct Case {
    FS_FontRef face;
    int code;
    // An empty reference means that no EUDC font serves the code.
    FS_FontRef serving;
  };
  QXError loadError;
  // The glyph and width checks below work on loaded fonts, so a failure to load ends the test
  // here.
  ASSERT_TRUE(regular.font->loadFont(loadError, 0, nullptr));
  ASSERT_TRUE(bold.font->loadFont(loadError, 0, nullptr));
  ASSERT_TRUE(link.font->loadFont(loadError, 0, nullptr));
  const Case cases[] = {
      {regular, 0xE000, link},           // the family's own EUDC font
      {regular, 0xE001, eudc.eudcFont},  // not in it: the system-wide font
      {bold, 0xE000, eudc.eudcFont},     // only the first face is linked
      {regular, 0xE002, FS_FontRef()},   // in no EUDC font
      {regular, 0x0041, FS_FontRef()},   // no EUDC code point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Starts at 0 so that 0xFFFF, the value for no glyph, can only come from the call.
    uint16_t glyph = 0;
    EXPECT_EQ(FS_FindEudcGlyph(eudc, c.face, c.code, glyph), c.serving);
    // Checks both directions: a miss must set 0xFFFF, and a hit must not return it.
    EXPECT_EQ(glyph == 0xFFFF, c.serving.isEmpty());
  }
  // The face's text widths take the EUDC glyphs (1000 units, an em).
  int missing = 0;
  // At size 10 each glyph is 1000/1000 * 10 = 10 wide, and two make 20. The font-size-adjust of
  // 1.5 configured for this file does not enter the result.
  EXPECT_FLOAT_EQ(regular.font->getTextWidth(u"\uE000\uE001", -10, false, &missing, 0), 20.0f);
  // -1 says that every character had a glyph; the variable started at 0, so the call wrote it.
  EXPECT_EQ(missing, -1);
  regular.font->getTextWidth(u"\uE001\uE002", -10, false, &missing, 0);
  // missing is the zero-based index of the character without a glyph: U+E001 at 0 comes from the
  // system-wide font, U+E002 at 1 from none.
  EXPECT_EQ(missing, 1);
  // A vertical face without its own EUDC glyph takes the vertical instance.
  bold.font->setVerticalGlyph();
  uint16_t glyph = 0;
  // The direction follows the asking face: bold got the horizontal instance for U+E000 above and
  // gets the vertical one after setVerticalGlyph. The switch stays on the font object, so any
  // later lookup with bold would see it too.
  EXPECT_EQ(FS_FindEudcGlyph(eudc, bold, 0xE001, glyph), eudc.eudcFontVertical);
}

TEST(FontManager, EudcSwitches) {
  struct Case {
    const char* name;
    std::string eudc;  // the eudc-processing element
    // Holds for the horizontal and the vertical instance alike; they are loaded together or not at
    // all.
    bool systemFont;   // the system-wide font is loaded
    int probe;         // a code point
    bool isEudc;
  };
  // Range ends are decimal and inclusive: 100 to 101 contains 101, and 61440 to 61455 is 0xF000 to
  // 0xF00F, which leaves 0xE000 outside. The last two cases configure no range, so the private-use
  // area still counts as EUDC although no font could be loaded for it.
  const Case cases[] = {
      {"mapping disabled: configured ranges only, no font",
       "<eudc-processing mapping=\"disable\"><eudc-range start=\"100\" end=\"101\"/>"
       "<eudc-system-default file-path=\"eudc/eudc_system.tte\"/></eudc-processing>",
       false, 0xE000, false},
      {"mapping disabled keeps the configured range", 
       "<eudc-processing mapping=\"disable\"><eudc-range start=\"100\" end=\"101\"/></eudc-processing>",
       false, 101, true},
      {"a configured range replaces the private-use area",
       "<eudc-processing><eudc-range start=\"61440\" end=\"61455\"/>"
       "<eudc-system-default file-path=\"eudc/eudc_system.tte\"/></eudc-processing>",
       true, 0xE000, false},
      {"a collection is no EUDC font",
       "<eudc-processing><eudc-system-default file-path=\"eudc/set.ttc\"/></eudc-processing>", false, 0xE000,
       true},
      {"a missing EUDC file loads nothing",
       "<eudc-processing><eudc-system-default file-path=\"eudc/none.tte\"/></eudc-processing>", false, 0xF8FF,
       true},
  };
  ConfiguredFolder folder;
  // The link can be made whether or not the collection is installed; a dangling link leads to the
  // same expectation, no EUDC font.
  fs::create_symlink("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", folder.dir() + "/eudc/set.ttc");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same file is overwritten in each round, but the manager is new, so no range or font
    // carries over from the case before.
    LocalManager m(folder.write("eudc.xml", "<font-config windows-registry=\"disable\"><font-folder path=\"" +
                                                folder.dir() + "/fonts\"/>" + c.eudc + "</font-config>"));
    EXPECT_EQ(!m.manager.getEudcData().eudcFont.isEmpty(), c.systemFont);
    EXPECT_EQ(!m.manager.getEudcData().eudcFontVertical.isEmpty(), c.systemFont);
    EXPECT_EQ(m.manager.isEudcCode(c.probe), c.isEudc);
  }
}

TEST(FontManager, AddFontFolderPathOnce) {
  ConfiguredFolder folder;
  LocalManager m(folder.write("font-config.xml", configText(folder.dir())));
  const QXUri extra = fileUri(folder.dir() + "/extra");
  // The folder "extra" is not in the configuration, so its family is unknown until it is added.
  EXPECT_TRUE(m.manager.findFont(u"DejaVu Serif", FS_FontStyle()).isEmpty());
  // The result is the number of fonts added: the two serif files, without notes.txt. A folder that
  // is already known adds 0, so a caller may repeat the call without filling the pool twice.
  EXPECT_EQ(m.manager.addFontFolderPath(extra), 2);
  EXPECT_EQ(m.manager.addFontFolderPath(extra), 0);
  EXPECT_EQ(m.manager.addFontFolderPath(fileUri(folder.dir() + "/EXTRA")), 0);
  FS_FontRef bold = m.manager.findFont(u"DejaVu Serif", FS_FontStyle(700, false));
  ASSERT_FALSE(bold.isEmpty());
  EXPECT_EQ(utf8(bold.font->getUri().getFileName()), "DejaVuSerif-Bold.ttf");
}

// A folder added while another thread looks fonts up: the pools change only
// under the pool lock, so the lookups see the fonts before or after.
TEST(FontManager, FolderAddedDuringLookups) {
  ConfiguredFolder folder;
  LocalManager m(folder.write("font-config.xml", configText(folder.dir())));
  // Taken before the thread starts, as the fixed answer that each concurrent lookup is compared
  // with.
  const FS_FontRef regular = m.manager.findFont(u"DejaVu Sans", FS_FontStyle(400, false));
  std::atomic<bool> done{false};
  // A plain int is enough: only the reader thread changes it, and the main thread reads it after
  // join.
  int mismatches = 0;
  std::thread reader([&] {
    while (!done) {
      if (m.manager.findFont(u"DejaVu Sans", FS_FontStyle(400, false)) != regular) ++mismatches;
      // The answer is ignored because it depends on timing: empty before the folder is added, a
      // font after.
      m.manager.findFont(u"DejaVu Serif", FS_FontStyle(700, true));
    }
  });
  int added = m.manager.addFontFolderPath(fileUri(folder.dir() + "/extra"));
  // Must come before join, since the reader loops until it sees the flag.
  done = true;
  reader.join();
  EXPECT_EQ(added, 2);
  EXPECT_EQ(mismatches, 0);
  // The folder has only upright serif faces, so bold italic is answered by style fallback and not
  // by an exact match.
  EXPECT_FALSE(m.manager.findFont(u"DejaVu Serif", FS_FontStyle(700, true)).isEmpty());
}

TEST(FontManager, ConfigurationErrorLeavesAnEmptyManager) {
  ConfiguredFolder folder;
  FS_FontManager manager;
  // bad.xml is well-formed XML, but its root element is not font-config, so the configuration is
  // rejected as a whole.
  setenv("QXFS10_FONT_CONFIGFILE", folder.write("bad.xml", "<fonts/>").c_str(), 1);
  // The caller gets null, while the manager passed in keeps the error for getError to read
  // afterwards.
  EXPECT_EQ(FS_GetFontManager(&manager), nullptr);
  // The variable belongs to the process; left set, it would send later tests to a file that is
  // deleted with this folder.
  unsetenv("QXFS10_FONT_CONFIGFILE");
  ASSERT_EQ(manager.getErrorCount(), 1);
  QXError e;
  ASSERT_TRUE(manager.getError(0, e));
  EXPECT_EQ(e.getErrorCode(), 1028);
  // Error indexes start at 0, so with one error index 1 is past the end and answers false.
  EXPECT_FALSE(manager.getError(1, e));
  EXPECT_EQ(manager.mainPool.getFontCount(), 0u);
}

TEST(FontManager, FoldPathVectorReadsATemporaryManager) {
  ConfiguredFolder folder;
  const std::string config = folder.write("font-config.xml", configText(folder.dir()));
  setenv("QXFS10_FONT_CONFIGFILE", config.c_str(), 1);
  // The old entry shows that the result replaces the vector's content: appending would give two
  // folders, not one.
  std::vector<UnicodeString> folders{u"left over"};
  EXPECT_TRUE(FS_GetFontFoldPathVector(folders));  // the folder has an alias entry
  EXPECT_EQ(utf8(FS_GetFontConfigPath(false)), config);
  unsetenv("QXFS10_FONT_CONFIGFILE");
  ASSERT_EQ(folders.size(), 1u);
  // The path comes back with a closing slash that the configuration does not have.
  EXPECT_EQ(utf8(folders[0]), folder.dir() + "/fonts/");

  const std::string plain = folder.write("plain.xml", "<font-config><font-folder path=\"" + folder.dir() +
                                                          "/extra\"/></font-config>");
  setenv("QXFS10_FONT_CONFIGFILE", plain.c_str(), 1);
  // False says only that no folder has an alias entry; the vector is still filled. It holds one
  // folder again, not two, so it was replaced here as well.
  EXPECT_FALSE(FS_GetFontFoldPathVector(folders));
  EXPECT_EQ(folders.size(), 1u);
  setenv("QXFS10_FONT_CONFIGFILE", (folder.dir() + "/missing.xml").c_str(), 1);
  // With false, a path whose file does not exist comes back empty; with true, the path is returned
  // without that condition. The missing file tells the two apart.
  EXPECT_TRUE(FS_GetFontConfigPath(false).isEmpty());
  EXPECT_EQ(utf8(FS_GetFontConfigPath(true)), folder.dir() + "/missing.xml");
  unsetenv("QXFS10_FONT_CONFIGFILE");
}

TEST(FontManager, SettingsReachTheFontClasses) {
  ConfiguredFolder folder;
  const std::string config = folder.write(
      "settings.xml", "<font-config use-preferred-family=\"no\"><otf-metrics-mode mode=\"windows\"/>"
                      "<font-folder path=\"" + folder.dir() + "/extra\"/></font-config>");
  FS_FontManager manager;
  // There is no buildFonts here: applySettings needs only the configuration that was read.
  manager.readConfiguration(fileUri(config));
  FS_FontSettings& s = FS_GetFontSettings();
  // s refers to the process-wide settings, so the old values have to be copied before
  // applySettings overwrites them.
  const bool preferred = s.usePreferredFamily, windows = s.otfMetricsWindows;
  manager.applySettings();
  // These are EXPECT and not ASSERT checks: an ASSERT would return on failure and skip the two
  // lines that restore the settings for later tests.
  EXPECT_FALSE(s.usePreferredFamily);
  EXPECT_TRUE(s.otfMetricsWindows);
  s.usePreferredFamily = preferred;
  s.otfMetricsWindows = windows;
}

}  // namespace
}  // namespace font_manager_test
}  // namespace QXFontService_NS
