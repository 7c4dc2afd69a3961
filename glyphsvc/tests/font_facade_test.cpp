#include "glyphsvc/font_info.h"

#include <barrier>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "font_base.h"
#include "font_manager.h"
#include "fptest/run_command.h"

namespace QXFontService_NS {
namespace font_facade_test {
namespace {

namespace fs = std::filesystem;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::string realPath(const std::string& p) {
  std::error_code ec;
  fs::path r = fs::canonical(p, ec);
  return ec ? p : r.string();
}

// fc-match's answer "file|index" for a pattern.
std::string fcMatch(const std::string& pattern) {
  std::string cmd = "fc-match -f '%{file}|%{index}' '" + pattern + "' 2>/dev/null";
  const std::string out = fptest::RunCommand(cmd).text;
  size_t bar = out.rfind('|');
  if (bar == std::string::npos) return out;
  return realPath(out.substr(0, bar)) + out.substr(bar);
}

class FontFacade : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    QXError error;
    ASSERT_EQ(FontServiceOpen(&error), FS_NO_ERROR) << utf8(error.getMessage());
  }
};

// Family lookups of the installed fonts, checked against fontconfig where
// the style rules agree with its matching.
TEST_F(FontFacade, FamilyLookupsAgreeWithFontconfig) {
  struct Case {
    const char16_t* family;
    int weight;
    bool italic;
    const char* pattern;
  };
  const Case cases[] = {
      {u"DejaVu Sans", 400, false, "DejaVu Sans"},
      {u"DejaVu Sans", 700, false, "DejaVu Sans:bold"},
      {u"DejaVu Sans", 400, true, "DejaVu Sans:italic"},
      {u"DejaVu Sans", 700, true, "DejaVu Sans:bold:italic"},
      {u"DejaVu Sans", 300, false, "DejaVu Sans:light"},  // nearest lighter: ExtraLight
      {u"DejaVu Serif", 400, true, "DejaVu Serif:italic"},
      {u"DejaVu Sans Mono", 700, false, "DejaVu Sans Mono:bold"},
      {u"DejaVu Sans Condensed", 700, false, "DejaVu Sans Condensed:bold"},
      {u"IPAGothic", 400, false, "IPAGothic"},
      {u"IPAPGothic", 400, false, "IPAPGothic"},
      {u"IPAMincho", 700, false, "IPAMincho:bold"},  // no bold face: the regular one
      {u"IPAexMincho", 400, false, "IPAexMincho"},
      {u"IPAexGothic", 400, true, "IPAexGothic:italic"},
      {u"Noto Sans CJK JP", 400, false, "Noto Sans CJK JP"},
      {u"Noto Sans CJK JP", 700, false, "Noto Sans CJK JP:bold"},
      {u"Noto Sans CJK KR", 400, true, "Noto Sans CJK KR:italic"},
      {u"Noto Serif CJK SC", 700, false, "Noto Serif CJK SC:bold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    FS_FontInfo f;
    ASSERT_TRUE(f.createFont(c.family, c.weight, c.italic));
    std::string ours = realPath(utf8(f.getFontFileName().getLocalPath())) + "|" + std::to_string(f.getFaceIndex());
    EXPECT_EQ(ours, fcMatch(c.pattern));
  }
}

// Without a configuration file the Windows faces of projects reach installed
// faces of their kind: the ones fontconfig picks for the IPA names and, for
// the Latin faces, for the Windows names themselves.
TEST_F(FontFacade, WindowsFacesReachInstalledFacesOfTheirKind) {
  struct Case {
    const char16_t* family;
    int weight;
    bool italic;
    const char* pattern;
  };
  const Case cases[] = {
      {u"ＭＳ 明朝", 400, false, "IPAMincho"},       {u"MS Mincho", 700, false, "IPAMincho"},
      {u"ＭＳ Ｐ明朝", 400, false, "IPAPMincho"},    {u"ＭＳ ゴシック", 400, false, "IPAGothic"},
      {u"ＭＳ Ｐゴシック", 400, false, "IPAPGothic"}, {u"MS UI Gothic", 400, false, "IPAPGothic"},
      {u"Arial", 700, false, "Arial:bold"},          {u"Times New Roman", 400, true, "Times New Roman:italic"},
      {u"Courier New", 400, false, "Courier New"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    FS_FontInfo f;
    ASSERT_TRUE(f.createFont(c.family, c.weight, c.italic));
    EXPECT_TRUE(f.isAliasFont());
    std::string ours = realPath(utf8(f.getFontFileName().getLocalPath())) + "|" + std::to_string(f.getFaceIndex());
    EXPECT_EQ(ours, fcMatch(c.pattern));
    // A copy remembers how the font was reached.
    FS_FontInfo copy(f);
    EXPECT_TRUE(copy.isAliasFont());
  }
  FS_FontInfo own;
  ASSERT_TRUE(own.createFont(u"IPAMincho", 400, false));
  EXPECT_FALSE(own.isAliasFont());
}

TEST_F(FontFacade, FreshFacadeAnswersItsFixedValues) {
  FS_FontInfo f;
  EXPECT_FALSE(f.isCreatedFont());
  EXPECT_EQ(f.getGlyphID('A', false), 0xFFFF);
  EXPECT_EQ(f.getEmbedStatus(), FS_EMBED_RESTRICTED);
  int weight = -1, width = -1;
  bool italic = true;
  f.getFontStyle(&weight, &italic, &width);
  EXPECT_EQ(weight, 0);
  EXPECT_FALSE(italic);
  EXPECT_EQ(width, 5);
  EXPECT_FLOAT_EQ(f.getFontSizeAdjust(), 1.0f);
  EXPECT_FLOAT_EQ(f.getBaselindAdjust(), 0.0f);
  EXPECT_TRUE(f.getFamilyName(0).isEmpty());
  EXPECT_TRUE(f.getFontFileName().isEmpty());
  EXPECT_EQ(f.getEudcGlyphID(0xE000), 0xFFFF);
  PANOSE p;
  EXPECT_EQ(f.getPanose(p), nullptr);
  f.deleteFont();  // nothing held: nothing happens
  EXPECT_FALSE(f.isCreatedFont());
}

TEST_F(FontFacade, CreateByNameKeepsTheEarlierFontOnFailure) {
  FS_FontInfo f, zero;
  ASSERT_TRUE(f.createFont(u"DejaVu Sans", 400, false));
  ASSERT_TRUE(zero.createFont(u"DejaVu Sans", 0, false));
  EXPECT_EQ(zero.getFontObject(), f.getFontObject());
  EXPECT_EQ(utf8(f.getFamilyName(0)), "DejaVu Sans");
  int weight = 0;
  f.getFontStyle(&weight, nullptr, nullptr);
  EXPECT_EQ(weight, 400);
  FS_BaseFont* before = f.getFontObject();
  EXPECT_FALSE(f.createFont(u"No Such Family", 400, false));
  EXPECT_TRUE(f.isCreatedFont());
  EXPECT_EQ(f.getFontObject(), before);
  EXPECT_EQ(f.getError().getErrorCode(), 0);
  EXPECT_NE(f.getGlyphID('A', false), 0xFFFF);
  EXPECT_GT(f.getTextWidth(u"AV", -1000, false, nullptr), 0.0f);
  EXPECT_FLOAT_EQ(f.getTextWidth(UnicodeString(), -1000, false, nullptr), 0.0f);
  // No VORG: every glyph stands from the ascender.
  EXPECT_GT(f.getDefaultVertOriginY(1000), 0.0f);
  EXPECT_FLOAT_EQ(f.getGlyphVertOriginY(f.getGlyphID('A', false), 1000), f.getDefaultVertOriginY(1000));
  FS_GlyphDrawInfo outline;
  EXPECT_TRUE(f.getGlyphDrawInfo(f.getGlyphID('A', false), outline, false));
  EXPECT_FALSE(outline.contours.empty());
  EXPECT_FALSE(FS_FontInfo().getGlyphDrawInfo(1, outline, false));
  EXPECT_FALSE(f.hasVerticalGlyph(0x10FFFD));  // no glyph at all
  EXPECT_FALSE(f.hasVerticalGlyph('A'));       // the same glyph both ways
  PANOSE p;
  EXPECT_EQ(f.getPanose(p), &p);
  EXPECT_EQ(realPath(utf8(f.getFontFileName().getLocalPath())), realPath(kDejaVu + "DejaVuSans.ttf"));
  EXPECT_EQ(realPath(utf8(FS_FontInfo::getFontFolderPath(u"DejaVu Sans", 700, false).getLocalPath())),
            realPath(kDejaVu + "DejaVuSans-Bold.ttf"));
  EXPECT_TRUE(FS_FontInfo::getFontFolderPath(u"No Such Family", 400, false).isEmpty());
}

TEST_F(FontFacade, VerticalGlyphOfAJapaneseFont) {
  FS_FontInfo f;
  ASSERT_TRUE(f.createFont(u"IPAGothic", 400, false));
  EXPECT_TRUE(f.hasVerticalGlyph(0x3001));  // the ideographic comma turns
  EXPECT_FALSE(f.hasVerticalGlyph(0x4E00));
}

TEST_F(FontFacade, StaticQueries) {
  EXPECT_EQ(utf8(FS_FontInfo::getFamilyName(0, u"dejavu-sans")), "DejaVu Sans");
  EXPECT_TRUE(FS_FontInfo::getFamilyName(0, u"No Such Family").isEmpty());
  FS_NewTextMetricEx tm;
  EXPECT_TRUE(FS_FontInfo::getNewTextMetricEx(u"DejaVu Sans", 700, false, tm));
  EXPECT_GT(tm.getAscent(), 0.0f);
  EXPECT_FALSE(FS_FontInfo::getNewTextMetricEx(u"No Such Family", 400, false, tm));
  // The service was opened with EUDC handling and no configured ranges.
  EXPECT_TRUE(FS_FontInfo::isEUDC(0xE000));
  EXPECT_FALSE(FS_FontInfo::isEUDC(0xF900));
  EXPECT_FALSE(FS_FontInfo::isEUDC(0x10000));
  EXPECT_FALSE(FS_FontInfo::isEUDC(-1));
  // No EUDC font is installed: no glyph, no name.
  FS_FontInfo f;
  ASSERT_TRUE(f.createFont(u"DejaVu Sans", 400, false));
  EXPECT_EQ(f.getEudcGlyphID(0xE000), 0xFFFF);
  UnicodeString name;
  int weight = 0;
  bool italic = false;
  EXPECT_FALSE(f.getEudcFontName(0xE000, name, weight, italic));
  EXPECT_FALSE(f.getEudcFontName(0x10000, name, weight, italic));
}

TEST_F(FontFacade, ErrorsAndClose) {
  const int count = FS_GetFontError(nullptr, 0);
  EXPECT_GE(count, 0);
  QXError e;
  EXPECT_EQ(FS_GetFontError(&e, count), -1);
  EXPECT_EQ(FS_GetFontError(&e, -1), -1);
  if (count > 0) {
    EXPECT_EQ(FS_GetFontError(&e, 0), 0);
  }
  EXPECT_EQ(FontServiceClose(), FS_NO_ERROR);
  EXPECT_EQ(FontServiceOpen(nullptr), FS_NO_ERROR);  // built once; answers 0 again
  FS_FontInfo f;
  EXPECT_TRUE(f.createFont(u"DejaVu Sans", 400, false));
}

struct Seen {
  int faces = 0;
  int stopAt = 0;
  std::vector<int> weights;
};

int collect(FS_FontResourceType type, const FS_EnumLogFontEx* elf, const FS_NewTextMetricEx*, void* user) {
  auto* s = static_cast<Seen*>(user);
  EXPECT_EQ(type, FS_RESOURCE_POOL);
  s->weights.push_back(elf->logFont.weight);
  return ++s->faces == s->stopAt ? 42 : 0;
}

TEST_F(FontFacade, EnumeratesAFamily) {
  Seen all;
  EXPECT_EQ(FS_EnumFontFamilies(u"DejaVu Serif", collect, &all), 0);
  EXPECT_GE(all.faces, 2);
  Seen some;
  some.stopAt = 2;
  EXPECT_EQ(FS_EnumFontFamilies(u"DejaVu Serif", collect, &some), 42);
  EXPECT_EQ(some.faces, 2);
  Seen none;
  EXPECT_EQ(FS_EnumFontFamilies(u"No Such Family", collect, &none), 0);
  EXPECT_EQ(none.faces, 0);
}

// A facade made from a file owns its font; every other facade only points
// at a font of a pool, and deleteFont never takes a pool font's reference.
TEST_F(FontFacade, OnlyAFileFontIsReleased) {
  FS_FontInfo pooled;
  ASSERT_TRUE(pooled.createFont(u"DejaVu Sans", 400, false));
  FS_BaseFont* poolFont = pooled.getFontObject();
  const int32_t poolRefs = poolFont->getRefCount();
  FS_FontInfo copy(pooled);
  copy.deleteFont();
  pooled.deleteFont();
  EXPECT_FALSE(pooled.isCreatedFont());
  EXPECT_EQ(poolFont->getRefCount(), poolRefs);

  FS_FontInfo file;
  ASSERT_TRUE(file.createFont(QXUri(UnicodeString::fromUTF8(kDejaVu + "DejaVuSans-Bold.ttf"), QXUri::FILE_PATH)));
  EXPECT_EQ(file.getFaceIndex(), 0);
  EXPECT_EQ(utf8(file.getPostScriptName(0)), "DejaVuSans-Bold");
  EXPECT_NE(file.getFontObject(), poolFont);
  EXPECT_EQ(file.getFontObject()->getRefCount(), 1);
  {
    FS_FontInfo viewer(file);  // a copy keeps the font alive too
    EXPECT_EQ(file.getFontObject()->getRefCount(), 2);
    viewer.deleteFont();  // and gives back only its own reference
    EXPECT_EQ(file.getFontObject()->getRefCount(), 1);
    viewer.deleteFont();
    EXPECT_EQ(file.getFontObject()->getRefCount(), 1);
    FS_FontInfo other(file);
    other = pooled;  // gives its reference back, takes none on a pool font
    EXPECT_EQ(file.getFontObject()->getRefCount(), 1);
    other = file;
    const FS_FontInfo& same = other;  // a self-assignment, as a caller makes one through a reference
    other = same;
    EXPECT_EQ(file.getFontObject()->getRefCount(), 2);
  }
  // The copy outlives the facade it came from.
  auto survivor = std::make_unique<FS_FontInfo>(file);
  file.deleteFont();
  EXPECT_EQ(survivor->getFontObject()->getRefCount(), 1);
  EXPECT_EQ(utf8(survivor->getPostScriptName(0)), "DejaVuSans-Bold");
  file = *survivor;
  survivor.reset();
  EXPECT_EQ(file.getFontObject()->getRefCount(), 1);
  // A file that is no font: false, and the facade keeps what it held.
  FS_BaseFont* held = file.getFontObject();
  EXPECT_FALSE(file.createFont(QXUri(UnicodeString::fromUTF8(std::string(FORMPEN_TEST_DATA) + "/config_good.xml"),
                                     QXUri::FILE_PATH)));
  EXPECT_EQ(file.getFontObject(), held);
  EXPECT_FALSE(file.createFont(QXUri(u"/no/such/font.ttf", QXUri::FILE_PATH)));
  EXPECT_EQ(file.getError().getErrorCode(), FS_ERR_OPEN_FONT);
  file.deleteFont();
  EXPECT_FALSE(file.isCreatedFont());
}

TEST_F(FontFacade, RunTimeFontsComeFirst) {
  FS_ExtraFontManager extras;
  QXError error;
  ASSERT_EQ(extras.appendExtraFont(QXUri(UnicodeString::fromUTF8(kDejaVu + "DejaVuSerif-Bold.ttf"), QXUri::FILE_PATH),
                                   u"DejaVu Sans", 0, 0, FS_FILE_NONE, &error),
            0);
  FS_FontInfo f;
  ASSERT_TRUE(f.createFont(u"DejaVu Sans", 400, false, extras.getExtraFonts()));
  EXPECT_EQ(utf8(f.getPostScriptName(0)), "DejaVuSerif-Bold");
  // Its own names and file name find it too.
  ASSERT_TRUE(f.createFont(u"DejaVuSerif-Bold.ttf", 400, false, extras.getExtraFonts()));
  EXPECT_EQ(utf8(f.getPostScriptName(0)), "DejaVuSerif-Bold");
  // The same file again: its first index, and the new name finds it too.
  EXPECT_EQ(extras.appendExtraFont(QXUri(UnicodeString::fromUTF8(kDejaVu + "DejaVuSerif-Bold.ttf"), QXUri::FILE_PATH),
                                   u"Second Name", 0, 0, FS_FILE_NONE, &error),
            0);
  EXPECT_EQ(extras.getFontsCount(), 1);
  ASSERT_TRUE(f.createFont(u"Second Name", 700, true, extras.getExtraFonts()));
  EXPECT_EQ(utf8(f.getPostScriptName(0)), "DejaVuSerif-Bold");
  // Without the run-time set the installed font answers.
  ASSERT_TRUE(f.createFont(u"DejaVu Sans", 400, false));
  EXPECT_EQ(utf8(f.getPostScriptName(0)), "DejaVuSans");
  EXPECT_EQ(utf8(FS_FontInfo::getFamilyName(0, u"DejaVu Sans", extras.getExtraFonts())), "DejaVu Serif");

  struct Count {
    int extra = 0, pool = 0;
  } n;
  auto cb = [](FS_FontResourceType t, const FS_EnumLogFontEx*, const FS_NewTextMetricEx*, void* u) {
    auto* c = static_cast<Count*>(u);
    (t == FS_RESOURCE_EXTRA ? c->extra : c->pool)++;
    return 0;
  };
  EXPECT_EQ(FS_EnumFontFamilies(u"DejaVu Sans", cb, &n, &extras), 0);
  EXPECT_EQ(n.extra, 18);  // its one face, under every style the lookup completed
  EXPECT_GE(n.pool, 4);
}

// Two threads open the service and ask for the same fonts at once: one
// manager, the same pool fonts.
TEST_F(FontFacade, ConcurrentRequestsGetTheSameFonts) {
  const std::pair<const char16_t*, int> requests[] = {
      {u"DejaVu Sans", 400}, {u"DejaVu Sans", 650}, {u"IPAGothic", 700}, {u"Noto Sans CJK JP", 300},
      {u"DejaVu Serif", 250}, {u"Noto Serif CJK SC", 900},
  };
  std::barrier start(2);
  struct Result {
    FS_FontManager* manager = nullptr;
    std::vector<std::pair<FS_BaseFont*, int>> fonts;
  } results[2];
  auto run = [&](int t) {
    start.arrive_and_wait();
    FontServiceOpen(nullptr);
    results[t].manager = FS_GetFontManager();
    for (auto [family, weight] : requests) {
      FS_FontInfo f;
      f.createFont(family, weight, false);
      results[t].fonts.push_back({f.getFontObject(), f.getFaceIndex()});
    }
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  EXPECT_EQ(results[0].manager, results[1].manager);
  EXPECT_EQ(results[0].manager, FS_FindFontManager());
  EXPECT_EQ(results[0].fonts, results[1].fonts);
  for (const auto& [font, face] : results[0].fonts) EXPECT_NE(font, nullptr);
}

}  // namespace
}  // namespace font_facade_test
}  // namespace QXFontService_NS
