/*
 * Checks which code points count as EUDC, where their ranges and fonts come from, and which font
 * gives the glyph in the end. FS_EudcData is the shared state: the settings readers fill its
 * marks, font URI and family map, and FS_FindEudcGlyph works from its marks and fonts. Values
 * already in it win over the registry, so a configuration has to be read before
 * FS_ReadEudcSettings. The EudcRegistry tests need the Win32 platform layer and run against a
 * registry file and a fontconfig file written for each test.
 */
#include "eudc.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "font_base.h"
#include "font_config.h"
#include "font_folders.h"

namespace QXFontService_NS {
namespace eudc_test {
namespace {

namespace fs = std::filesystem;

std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Counts marks from 0 to 0xFFFF by adding up the boolean answers. Together with a few probes, the
// count shows that nothing outside the expected range was marked.
int countMarked(const FS_EudcData& e) {
  int n = 0;
  for (int c = 0; c < 0x10000; ++c) n += e.isEudcCode(c);
  return n;
}

TEST(Eudc, DefaultRangeIsThePrivateUseArea) {
  FS_EudcData e;
  // New data marks nothing; even the default range appears only once the settings have been read.
  EXPECT_FALSE(e.isEudcCode(0xE000));
  FS_ReadEudcSettings(e, /*useWindowsRegistry=*/false);
  EXPECT_TRUE(e.isEudcCode(0xE000));
  EXPECT_TRUE(e.isEudcCode(0xF8FF));
  EXPECT_FALSE(e.isEudcCode(0xDFFF));
  EXPECT_FALSE(e.isEudcCode(0xF900));
  EXPECT_FALSE(e.isEudcCode(0x10000));
  EXPECT_FALSE(e.isEudcCode(-1));
  // Both ends are included, which makes 6400 code points.
  EXPECT_EQ(countMarked(e), 0xF8FF - 0xE000 + 1);
  // The flag stays false for the default range, so it tells given ranges from the fallback.
  EXPECT_FALSE(e.eudcRangesGiven);
}

struct RangeCase {
  const char16_t* text;
  // Number of marked codes from 0 to 0xFFFF; anything higher is not counted.
  int marked;
  // Expected both as the return value and as eudcRangesGiven. It is true as soon as one piece has
  // the form of a range, even if that range marks nothing, as with 10000-10010.
  bool given;
  // A negative value skips the probe, for texts that mark nothing.
  int32_t probe;  // marked
};

// Numbers are hexadecimal, with or without 0x, and blanks around them are ignored. For example,
// E000-E001 marks two codes and E100-E100 one, which gives 3; FFF0-1FFFF keeps only FFF0 to FFFF,
// which gives 16.
const RangeCase kRanges[] = {
    {u"E000-E0FF,F000", 256, true, 0xE0FF},  // a piece without "-" marks nothing
    {u"F000", 0, false, -1},
    {u"FFF0-1FFFF", 16, true, 0xFFFF},  // cut at FFFF
    {u"E010-E000", 1, true, 0xE010},    // a smaller end marks the start only
    {u" 0xE000-0xE001 , E100-E100", 3, true, 0xE100},
    {u"10000-10010", 0, true, -1},
    {u"-5-3", 0, true, -1},
    {u"", 0, false, -1},
};

TEST(Eudc, RangeTexts) {
  for (const RangeCase& c : kRanges) {
    SCOPED_TRACE(utf8(c.text));
    FS_EudcData e;
    EXPECT_EQ(markEudcRangeText(e, c.text), c.given);
    EXPECT_EQ(e.eudcRangesGiven, c.given);
    EXPECT_EQ(countMarked(e), c.marked);
    if (c.probe >= 0) {
      EXPECT_TRUE(e.isEudcCode(c.probe));
    }
  }
}

TEST(Eudc, CodePageFollowsTheLocale) {
  EXPECT_EQ(eudcCodePage(icu::Locale("zh", "TW")), u"950");
  EXPECT_EQ(eudcCodePage(icu::Locale("ko")), u"949");
  EXPECT_EQ(eudcCodePage(icu::Locale("ko", "KR")), u"932");  // not the bare Korean locale
  EXPECT_EQ(eudcCodePage(icu::Locale("zh", "CN")), u"936");
  EXPECT_EQ(eudcCodePage(icu::Locale("ja", "JP")), u"932");
  // 932 is also the answer for a locale without a code page of its own here.
  EXPECT_EQ(eudcCodePage(icu::Locale("en", "US")), u"932");
}

// A font that answers EUDC glyphs from a table.
class TableFont : public FS_BaseFont {
public:
  // The path is never opened, because readFont below succeeds without reading anything.
  explicit TableFont(bool vertical = false) : FS_BaseFont(QXUri(u"/x.tte"), nullptr), vertical_(vertical) {}
  FS_FontFileType getFontFileType() override { return FS_FILE_TRUETYPE; }
  bool isType1Font() override { return false; }
  bool isTrueTypeFont() override { return true; }
  bool isType1OrNoCID() override { return false; }
  bool isTrueTypeOrCID() override { return true; }
  bool readFont(QXError&, std::istream*) override { return true; }
  // Decides which system font a lookup turns to: the normal one or the vertical instance.
  bool hasVerticalGlyph(int) override { return vertical_; }
  void setEudcFont(FS_BaseFont* f, int eudcFace, int) override { link_ = FS_FontRef(f, eudcFace); }
  FS_FontRef getEudcFont(int) override { return link_; }
  uint16_t getEudcGlyphID(int code, int) override {
    auto it = glyphs.find(code);
    // 0xFFFF means that the font has no glyph for the code, which sends the search on to the next
    // font.
    return it == glyphs.end() ? 0xFFFF : it->second;
  }
  std::map<int, uint16_t> glyphs;

private:
  bool vertical_;
  FS_FontRef link_;
};

// The text font links to family, which has only 0xE000, so that code gives glyph 10 and 0xE001
// goes on to the system font for glyph 21. The vertical font has no link and goes straight to the
// vertical instance.
TEST(Eudc, GlyphComesFromTheFaceLinkThenTheSystemFont) {
  QXCommonNS::QXPtr<TableFont> text(new TableFont), vtext(new TableFont(true));
  QXCommonNS::QXPtr<TableFont> family(new TableFont), system(new TableFont), systemV(new TableFont);
  family->glyphs = {{0xE000, 10}};
  system->glyphs = {{0xE000, 20}, {0xE001, 21}};
  systemV->glyphs = {{0xE001, 31}};
  text->setEudcFont(family, 0, 0);
  FS_EudcData e;
  // Marking comes first: a code outside the marked range gets no glyph, whatever the fonts hold.
  e.markRange(0xE000, 0xE0FF);
  e.eudcFont = FS_FontRef(system, 0);
  e.eudcFontVertical = FS_FontRef(systemV, 0);

  uint16_t g = 0;
  EXPECT_EQ(FS_FindEudcGlyph(e, FS_FontRef(text, 0), 0xE000, g), FS_FontRef(family, 0));
  EXPECT_EQ(g, 10);
  EXPECT_EQ(FS_FindEudcGlyph(e, FS_FontRef(text, 0), 0xE001, g), FS_FontRef(system, 0));
  EXPECT_EQ(g, 21);
  // A vertical face without its own EUDC font uses the vertical instance.
  EXPECT_EQ(FS_FindEudcGlyph(e, FS_FontRef(vtext, 0), 0xE001, g), FS_FontRef(systemV, 0));
  EXPECT_EQ(g, 31);
  // The vertical instance lacks 0xE000. The normal system font has it as glyph 20, but a vertical
  // face does not fall back to it.
  EXPECT_TRUE(FS_FindEudcGlyph(e, FS_FontRef(vtext, 0), 0xE000, g).isEmpty());
  // A failed search overwrites the 31 left from the call before, so the caller never sees an old
  // glyph.
  EXPECT_EQ(g, 0xFFFF);
  // Not an EUDC code point, or no face: no glyph.
  system->glyphs[0x41] = 5;
  // The system font was just given a glyph for 0x41, so the empty answer comes from the missing
  // mark and not from a missing glyph.
  EXPECT_TRUE(FS_FindEudcGlyph(e, FS_FontRef(text, 0), 0x41, g).isEmpty());
  EXPECT_EQ(g, 0xFFFF);
  EXPECT_TRUE(FS_FindEudcGlyph(e, FS_FontRef(), 0xE000, g).isEmpty());
}

TEST(Eudc, FontFilesMustBeTrueTypeAndNotExcluded) {
  FS_FontFolderList list;
  auto owned = std::make_unique<FS_FontFolder>(UnicodeString(u"/eudc/fonts"), false);
  // Taken before the list takes the folder over, since owned can no longer be relied on after
  // that.
  FS_FontFolder* configured = owned.get();
  configured->getFontEntry(FS_FontNameKey::fromFileName(u"off.tte")).exclude = true;
  list.addFontFolder(owned);
  // The extension is matched without regard to case, and a folder already in the list is used
  // again.
  EXPECT_EQ(FS_PrepareEudcFontFolder(list, QXUri(u"/eudc/fonts/EUDC.TTE")), configured);
  EXPECT_EQ(FS_PrepareEudcFontFolder(list, QXUri(u"/eudc/fonts/off.tte")), nullptr);
  EXPECT_EQ(FS_PrepareEudcFontFolder(list, QXUri(u"/eudc/fonts/set.ttc")), nullptr);
  // A file in an unknown folder adds that folder to the list, not recursive and with a closing
  // slash on its path. The two refused files added nothing, so the list ends with two folders.
  FS_FontFolder* other = FS_PrepareEudcFontFolder(list, QXUri(u"/eudc/other/e.otf"));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(utf8(other->getLocalPath()), "/eudc/other/");
  EXPECT_FALSE(other->recursive);
  EXPECT_EQ(list.size(), 2u);
}

#if FORMPEN_HAVE_PLATFORM_WIN32

// A registry and a fonts folder of their own for the EUDC readers.
class EudcRegistry : public ::testing::Test {
protected:
  // Builds the whole environment before a reader runs: folder, font file, fontconfig file, the two
  // variables and the locale. The locale matters because it chooses the code page key; ja_JP leads
  // to 932.
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/glyphsvc_eudc_XXXXXX";
    dir_ = mkdtemp(tmpl);
    fs::create_directory(dir_ + "/fonts");
    // One byte is enough, since the readers look only for the file's existence. The temporary
    // stream closes at the end of the statement, so the file is complete before anything reads it.
    std::ofstream(dir_ + "/fonts/eudc.tte") << "x";
    std::ofstream(dir_ + "/fonts.conf") << "<fontconfig><dir>" << dir_ << "/fonts</dir></fontconfig>";
    setenv("FONTCONFIG_FILE", (dir_ + "/fonts.conf").c_str(), 1);
    setenv("FORMPEN_REGISTRY", (dir_ + "/registry.xml").c_str(), 1);
    UErrorCode status = U_ZERO_ERROR;
    // The default locale belongs to the whole process, so the old one is kept for TearDown to put
    // back.
    oldLocale_ = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("ja", "JP"), status);
  }
  void TearDown() override {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(oldLocale_, status);
    unsetenv("FONTCONFIG_FILE");
    unsetenv("FORMPEN_REGISTRY");
    fs::remove_all(dir_);
  }
  // Replaces the whole file, so one call must hold all the keys of a test. Names and texts go in
  // without XML escaping.
  void registry(const std::string& keys) {
    std::ofstream(dir_ + "/registry.xml") << "<registry>" << keys << "</registry>";
  }
  static std::string key(const std::string& path, const std::string& values) {
    return "<key path=\"" + path + "\">" + values + "</key>";
  }
  static std::string sz(const std::string& name, const std::string& text) {
    return "<value name=\"" + name + "\" type=\"REG_SZ\">" + text + "</value>";
  }
  std::string dir_;
  icu::Locale oldLocale_;
};

const char kRangeKey[] = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\NLS\\CodePage\\EUDCCodeRange";

TEST_F(EudcRegistry, FontsFolderIsTheFirstFontconfigFolder) {
  EXPECT_EQ(utf8(findSystemFontsFolder()), dir_ + "/fonts/");
}

// With ja_JP the system font comes from key 932, but families are gathered from 936 as well. A
// relative name is placed in the fonts folder, while /abs/song.tte stays as it is. Number is
// skipped because it is not a string, and SystemDefaultEUDCFont is never taken as a family, in
// either spelling.
TEST_F(EudcRegistry, ReadsRangesFontAndFamilies) {
  registry(key(kRangeKey, sz("Unicode", "E000-E0FF,F000")) +
           key("HKEY_CURRENT_USER\\EUDC\\932",
               sz("SystemDefaultEUDCFont", "eudc.tte") + sz("Mincho", "mincho.tte") +
                   sz("Configured", "registry.tte") +
                   "<value name=\"Number\" type=\"REG_DWORD\">1</value>") +
           key("HKEY_CURRENT_USER\\EUDC\\936", sz("Mincho", "cn.tte") + sz("Song", "/abs/song.tte") +
                                                  sz("systemdefaulteudcfont", "lower.tte")) +
           key("HKEY_CURRENT_USER\\EUDC\\950", sz("SystemDefaultEUDCFont", "tw.tte")));
  FS_EudcData e;
  // Stands for a value from the configuration and must be there before the registry is read.
  e.eudcFontsByFamily.emplace(u"Configured", QXUri(u"/conf/configured.tte"));
  FS_ReadEudcSettings(e, true);
  // E000-E0FF gives 256 codes; F000 has no hyphen and adds none.
  EXPECT_EQ(countMarked(e), 256);  // the registry ranges, not the default one
  EXPECT_FALSE(e.isEudcCode(0xF000));
  EXPECT_EQ(utf8(e.eudcFontUri.getLocalPath()), dir_ + "/fonts/eudc.tte");
  std::map<std::string, std::string> families;
  // Only eudc.tte exists in the folder, yet mincho.tte is listed: the files of families are not
  // checked here, unlike that of the system font.
  for (const auto& [name, uri] : e.eudcFontsByFamily) families[utf8(name)] = utf8(uri.getLocalPath());
  // The configuration wins over the registry, "932" over "936".
  EXPECT_EQ(families, (std::map<std::string, std::string>{{"Configured", "/conf/configured.tte"},
                                                          {"Mincho", dir_ + "/fonts/mincho.tte"},
                                                          {"Song", "/abs/song.tte"}}));
}

TEST_F(EudcRegistry, ConfiguredValuesAreNotReadAgain) {
  registry(key(kRangeKey, sz("Unicode", "E000-E0FF")) +
           key("HKEY_CURRENT_USER\\EUDC\\932", sz("SystemDefaultEUDCFont", "eudc.tte") + sz("Gothic", "g.tte")));
  FS_FontConfiguration c;
  c.readConfiguration(QXUri(UnicodeString::fromUTF8(std::string(FORMPEN_TEST_DATA) + "/eudc_config.xml"),
                            QXUri::FILE_PATH));
  // Without both switches the registry would play no part and the checks below would prove nothing
  // about precedence.
  ASSERT_TRUE(c.useWindowsRegistry && c.eudcProcessing);
  FS_ReadEudcSettings(c.eudc, c.useWindowsRegistry);
  // Only the configured range, the configured font; the families still come.
  EXPECT_EQ(countMarked(c.eudc), 16);
  // 61440 is 0xF000, which lies outside the registry's E000-E0FF, so the mark can only come from
  // the configuration.
  EXPECT_TRUE(c.eudc.isEudcCode(61440));
  EXPECT_EQ(utf8(c.eudc.eudcFontUri.getFileName()), "eudc_system.tte");
  // One family comes from the configuration and Gothic from the registry.
  EXPECT_EQ(c.eudc.eudcFontsByFamily.size(), 2u);
  EXPECT_EQ(c.eudc.eudcFontsByFamily.count(u"Gothic"), 1u);
}

TEST_F(EudcRegistry, FontMustExistAndLocaleChoosesTheKey) {
  registry(key("HKEY_CURRENT_USER\\EUDC\\932", sz("SystemDefaultEUDCFont", "missing.tte")) +
           key("HKEY_CURRENT_USER\\EUDC\\949", sz("SystemDefaultEUDCFont", "eudc.tte")));
  FS_EudcData e;
  readRegistryEudcFont(e, findSystemFontsFolder());
  // The value is there but names a file that does not exist, so the URI stays empty and the second
  // call can still fill it.
  EXPECT_TRUE(e.eudcFontUri.isEmpty());
  UErrorCode status = U_ZERO_ERROR;
  // The bare Korean locale moves the search from key 932 to 949, whose font file exists.
  icu::Locale::setDefault(icu::Locale("ko"), status);
  readRegistryEudcFont(e, findSystemFontsFolder());
  EXPECT_EQ(utf8(e.eudcFontUri.getLocalPath()), dir_ + "/fonts/eudc.tte");
}

// The registry holds usable values, so empty results show that it was not asked. The range then
// falls back to the default one.
TEST_F(EudcRegistry, NoRegistryMeansNoRegistryValues) {
  registry(key(kRangeKey, sz("Unicode", "E000-E0FF")) +
           key("HKEY_CURRENT_USER\\EUDC\\932", sz("SystemDefaultEUDCFont", "eudc.tte") + sz("Gothic", "g.tte")));
  FS_EudcData e;
  FS_ReadEudcSettings(e, false);
  EXPECT_TRUE(e.eudcFontUri.isEmpty());
  EXPECT_TRUE(e.eudcFontsByFamily.empty());
  EXPECT_EQ(countMarked(e), 0xF8FF - 0xE000 + 1);
}

#endif

}  // namespace
}  // namespace eudc_test
}  // namespace QXFontService_NS
