// Fonts from the font service: metrics at the 2048 em against fontTools'
// reading of the font files, vertical advances against hb-shape, faces the
// service does not know, glyph indices and the stock GUI font.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/unistr.h>
#include <unistd.h>

#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_text.h"
#include "corelib/qxuri.h"
#include "fptest/run_command.h"
#include "glyphsvc/font_info.h"
#include "white_surface.h"

namespace QXFontService_NS {
class FS_FontManager;
// The built font manager, null while no one has opened the service; opens nothing.
FS_FontManager* FS_FindFontManager();
}  // namespace QXFontService_NS

namespace {

std::string run(const std::string& cmd) { return fptest::RunCommand(cmd).text; }

bool haveFontTools() { return run("/usr/bin/python3 -c 'import fontTools; print(1)' 2>/dev/null") == "1\n"; }

struct FaceCase {
  const char16_t* face;
  const char* file;
  const char16_t* sample;
};

const FaceCase kFaces[] = {
    {u"IPAexGothic", "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf", u"Aag1,. 漢字あア。（ｱ"},
    {u"IPAMincho", "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf", u"Wiq9;漢かナ、」"},
    {u"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", u"AVWaimq0.,;-é"},
};

// usWinAscent, usWinDescent and the hmtx advance of each code point, from fontTools.
struct Oracle {
  int ascent = -1, descent = -1, upem = 0;
  std::map<int, int> advances;
};

Oracle readOracle(const char* file, const std::u16string& sample) {
  std::string codes;
  icu::UnicodeString s(sample.data(), int32_t(sample.size()));
  for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) codes += std::to_string(s.char32At(i)) + ",";
  const std::string script =
      "from fontTools.ttLib import TTFont\n"
      "t=TTFont('" + std::string(file) + "')\n"
      "o=t['OS/2']; print(t['head'].unitsPerEm, o.usWinAscent, o.usWinDescent)\n"
      "cm=t.getBestCmap(); hm=t['hmtx']\n"
      "for c in [" + codes + "]: print(c, hm[cm[c]][0])\n";
  std::istringstream in(run("/usr/bin/python3 -c \"" + script + "\""));
  Oracle o;
  in >> o.upem >> o.ascent >> o.descent;
  int c, a;
  while (in >> c >> a) o.advances[c] = a;
  return o;
}

struct Selected {
  explicit Selected(const std::u16string& face, int height = -2048) {
    dc = GetDC(nullptr);
    font = CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0, face.c_str());
    if (font) old = SelectObject(dc, font);
  }
  ~Selected() {
    if (font) {
      SelectObject(dc, old);
      DeleteObject(font);
    }
    ReleaseDC(nullptr, dc);
  }
  int width(const std::u16string& text) const {
    SIZE s{-1, -1};
    return GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &s) ? int(s.cx) : -1;
  }
  std::u16string family() const {
    UINT need = GetOutlineTextMetricsW(dc, 0, nullptr);
    std::vector<uint64_t> buf((need + 7) / 8);
    auto* otm = reinterpret_cast<OUTLINETEXTMETRICW*>(buf.data());
    if (GetOutlineTextMetricsW(dc, need, otm) != need) return u"";
    return reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(otm) +
                                             reinterpret_cast<uintptr_t>(otm->otmpFamilyName));
  }
  HDC dc;
  HFONT font;
  HGDIOBJ old = nullptr;
};

TEST(GdiFont, MetricsAndAdvancesAreTheFontFilesAtTheDesignEm) {
  if (!haveFontTools()) GTEST_SKIP() << "python3-fonttools missing";
  for (const FaceCase& c : kFaces) {
    SCOPED_TRACE(c.file);
    const Oracle o = readOracle(c.file, c.sample);
    ASSERT_EQ(o.upem, 2048);
    Selected s(c.face);
    ASSERT_NE(s.font, nullptr);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(s.dc, &tm));
    EXPECT_EQ(tm.tmAscent, o.ascent);
    EXPECT_EQ(tm.tmDescent, o.descent);
    EXPECT_EQ(tm.tmHeight, o.ascent + o.descent);
    EXPECT_EQ(tm.tmOverhang, 0);
    icu::UnicodeString sample(c.sample);
    for (int32_t i = 0; i < sample.length(); i = sample.moveIndex32(i, 1)) {
      const UChar32 ch = sample.char32At(i);
      std::u16string one;
      one += char16_t(ch);
      EXPECT_EQ(s.width(one), o.advances.at(ch)) << "U+" << std::hex << ch;
    }
  }
}

TEST(GdiFont, HeightScalesTheEm) {
  // The screen context is one: measure each font while it is selected.
  int big = 0;
  {
    Selected s(u"DejaVu Sans", -2048);
    big = s.width(u"AVWa");
  }
  Selected small(u"DejaVu Sans", -1024);
  EXPECT_EQ(big, 6082);  // 1401 + 1401 + 2025 + 1255 font units
  EXPECT_EQ(small.width(u"AVWa"), big / 2);
}

TEST(GdiFont, VerticalFaceAdvancesCjkByVmtxAndLatinSideways) {
  const std::string hb = run("hb-shape --version 2>/dev/null");
  if (hb.empty()) GTEST_SKIP() << "hb-shape missing";
  // A proportional face: its kana are narrower across than down.
  const char* file = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
  const std::u16string cjk = u"漢字あア。、ー「ぃ";
  std::string utf8;
  icu::UnicodeString(cjk.data(), int32_t(cjk.size())).toUTF8String(utf8);
  const std::string out = run(std::string("hb-shape --direction=ttb --no-glyph-names --output-format=json ") + file +
                              " '" + utf8 + "'");
  std::vector<int> ay;
  for (size_t at = out.find("\"ay\":"); at != std::string::npos; at = out.find("\"ay\":", at + 1))
    ay.push_back(-std::stoi(out.substr(at + 5)));
  ASSERT_EQ(ay.size(), cjk.size()) << out;
  std::vector<int> down, across;
  const std::u16string latin = u"AgW1";
  {
    Selected v(u"@IPAPGothic");
    ASSERT_NE(v.font, nullptr);
    for (char16_t c : cjk) down.push_back(v.width(std::u16string(1, c)));
    for (char16_t c : latin) down.push_back(v.width(std::u16string(1, c)));
  }
  {
    Selected h(u"IPAPGothic");
    for (char16_t c : cjk) across.push_back(h.width(std::u16string(1, c)));
    for (char16_t c : latin) across.push_back(h.width(std::u16string(1, c)));
  }
  bool someDiffer = false;
  for (size_t i = 0; i < cjk.size(); ++i) {
    EXPECT_EQ(down[i], ay[i]) << i;
    someDiffer |= down[i] != across[i];
  }
  EXPECT_TRUE(someDiffer);
  for (size_t i = cjk.size(); i < down.size(); ++i) EXPECT_EQ(down[i], across[i]) << i;
}

TEST(GdiFont, UnknownFaceGetsTheGuiFace) {
  Selected s(u"No Such Face 123");
  ASSERT_NE(s.font, nullptr);
  EXPECT_EQ(s.family(), u"IPAexGothic");
  EXPECT_GT(s.width(u"A"), 0);
}

// The Windows faces of projects reach an installed face of their kind through
// the font service's default aliases, and answer to their own names, so that
// a face name read back from the font is the one that was asked for. The
// Latin faces are fontconfig's metric-compatible matches.
TEST(GdiFont, WindowsFacesDrawWithFacesOfTheirKindAndKeepTheirNames) {
  if (!haveFontTools()) GTEST_SKIP() << "python3-fonttools missing";
  auto fcMatch = [](const char* face) { return run(std::string("fc-match -f '%{file}' '") + face + "'"); };
  struct Case {
    const char16_t* face;
    std::string file;
    const char16_t* sample;
  };
  const std::string ipa = "/usr/share/fonts/opentype/ipafont-";
  const Case cases[] = {
      {u"ＭＳ 明朝", ipa + "mincho/ipam.ttf", u"Wi漢あ"},
      {u"ＭＳ Ｐ明朝", ipa + "mincho/ipamp.ttf", u"Wi漢あ"},
      {u"ＭＳ ゴシック", ipa + "gothic/ipag.ttf", u"Wi漢あ"},
      {u"ＭＳ Ｐゴシック", ipa + "gothic/ipagp.ttf", u"Wi漢あ"},
      {u"Arial", fcMatch("Arial"), u"AVWai,"},
      {u"Times New Roman", fcMatch("Times New Roman"), u"AVWai,"},
      {u"Courier New", fcMatch("Courier New"), u"AVWai,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Oracle o = readOracle(c.file.c_str(), c.sample);
    ASSERT_GT(o.upem, 0);
    Selected s(c.face);
    ASSERT_NE(s.font, nullptr);
    EXPECT_TRUE(s.family() == c.face);
    icu::UnicodeString sample(c.sample);
    for (int32_t i = 0; i < sample.length(); i = sample.moveIndex32(i, 1)) {
      const UChar32 ch = sample.char32At(i);
      const std::u16string one(1, char16_t(ch));
      EXPECT_EQ(s.width(one), (o.advances.at(ch) * 2048 + o.upem / 2) / o.upem) << "U+" << std::hex << ch;
    }
    // The vertical form answers to the name without its "@".
    EXPECT_TRUE(Selected(u"@" + std::u16string(c.face)).family() == c.face);
  }
  // A face installed under its own name keeps answering by its family name.
  EXPECT_TRUE(Selected(u"IPAPMincho").family() == u"IPAPMincho");
}

// Fonts of one description share the service's face but not their handles:
// deleting one leaves the other whole. A family the service first did not
// know is found once its font is installed, and the stand-in for unknown
// families follows the GUI face.
TEST(GdiFont, FontsOfOneDescriptionFollowInstalledFontsAndTheGuiFace) {
  const std::u16string face = u"Gdi Added Test Face";
  {
    Selected b(face);
    ASSERT_NE(b.font, nullptr);
    EXPECT_EQ(b.family(), u"IPAexGothic");
    const int w = b.width(u"W");
    HFONT a = CreateFontW(-2048, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0, face.c_str());
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b.font);
    EXPECT_EQ(DeleteObject(a), 1);
    EXPECT_EQ(b.width(u"W"), w);
    EXPECT_EQ(b.family(), u"IPAexGothic");
  }
  gdi::setGuiFont(u"DejaVu Sans", 0);
  EXPECT_EQ(Selected(face).family(), u"DejaVu Sans");
  gdi::setGuiFont(u"IPAexGothic", 0);
  EXPECT_EQ(Selected(face).family(), u"IPAexGothic");

  if (!haveFontTools()) GTEST_SKIP() << "python3-fonttools missing";
  char dirName[] = "/tmp/gdi_font_test_XXXXXX";
  ASSERT_NE(mkdtemp(dirName), nullptr);
  const std::string dir = dirName;
  const std::string script =
      "from fontTools.ttLib import TTFont\n"
      "t=TTFont('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')\n"
      "n=t['name']\n"
      "for r in list(n.names):\n"
      "  if r.nameID in (1,4,16): r.string='Gdi Added Test Face'\n"
      "  elif r.nameID == 6: r.string='GdiAddedTestFace'\n"
      "t.save('" + dir + "/added.ttf')\n";
  run("/usr/bin/python3 -c \"" + script + "\"");
  const int added = QXFontService_NS::FS_AddFontFolderPath(
      QXCommonNS::QXUri(icu::UnicodeString::fromUTF8(dir), QXCommonNS::QXUri::FILE_PATH));
  EXPECT_EQ(added, 1);
  EXPECT_EQ(Selected(face).family(), face);
  std::remove((dir + "/added.ttf").c_str());
  rmdir(dir.c_str());
}

TEST(GdiFont, UnknownVerticalFaceGetsTheGuiFace) {
  Selected v(u"@No Such Face 123");
  ASSERT_NE(v.font, nullptr);
  EXPECT_GT(v.width(u"漢"), 0);
}

TEST(GdiFont, CharacterSetAndCjkGlyph) {
  struct Case {
    const char16_t* face;
    BYTE charSet;
    bool hasIdeograph;
  };
  for (const Case& c : {Case{u"IPAexGothic", SHIFTJIS_CHARSET, true}, Case{u"IPAMincho", SHIFTJIS_CHARSET, true},
                        Case{u"DejaVu Sans", ANSI_CHARSET, false}}) {
    Selected s(c.face);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(s.dc, &tm));
    EXPECT_EQ(tm.tmCharSet, c.charSet);
    WORD g = 0;
    ASSERT_EQ(GetGlyphIndicesW(s.dc, u"\u4E00", 1, &g, GGI_MARK_NONEXISTING_GLYPHS), 1u);
    EXPECT_EQ(g != 0xFFFF, c.hasIdeograph);
    ASSERT_EQ(GetGlyphIndicesW(s.dc, u"\u4E00", 1, &g, 0), 1u);
    EXPECT_EQ(g != 0, c.hasIdeograph);
  }
}

TEST(GdiFont, StockGuiFontIsASettingAndNeverDeleted) {
  HGDIOBJ gui = GetStockObject(DEFAULT_GUI_FONT);
  ASSERT_NE(gui, nullptr);
  LOGFONTW lf{};
  ASSERT_EQ(GetObjectW(gui, sizeof lf, &lf), int(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -12);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"IPAexGothic");
  EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
  EXPECT_EQ(DeleteObject(gui), 1);
  EXPECT_EQ(GetStockObject(DEFAULT_GUI_FONT), gui);
  gdi::setGuiFont(u"DejaVu Sans", 16);
  HGDIOBJ other = GetStockObject(DEFAULT_GUI_FONT);
  ASSERT_EQ(GetObjectW(other, sizeof lf, &lf), int(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -16);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"DejaVu Sans");
  gdi::setGuiFont(u"IPAexGothic", 12);
  // A context without a font measures with the GUI font.
  HDC dc = GetDC(nullptr);
  TEXTMETRICW tm{};
  EXPECT_TRUE(GetTextMetricsW(dc, &tm));
  EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);
  ReleaseDC(nullptr, dc);
}

TEST(GdiFont, BadArgumentsFailCleanly) {
  EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
  Selected s(u"DejaVu Sans");
  SIZE size{};
  EXPECT_FALSE(GetTextExtentPoint32W(s.dc, nullptr, 3, &size));
  EXPECT_FALSE(GetTextExtentPoint32W(s.dc, u"a", -1, &size));
  EXPECT_TRUE(GetTextExtentPoint32W(s.dc, u"\xD800", 1, &size));  // a lone surrogate measures as a missing glyph
  EXPECT_EQ(GetGlyphIndicesW(nullptr, u"a", 1, nullptr, 0), GDI_ERROR);
  EXPECT_EQ(GetObjectW(static_cast<HGDIOBJ>(nullptr), 0, nullptr), 0);
  // Huge heights do not overflow.
  Selected huge(u"DejaVu Sans", -(1 << 30));
  EXPECT_GT(huge.width(u"W"), 0);
}

// The number of pixels that differ, or -1 when the first surface is blank.
int pixelDifference(gdi_test::WhiteSurface& a, gdi_test::WhiteSurface& b, int w, int h) {
  int differ = 0, inked = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      differ += a.at(x, y) != b.at(x, y);
      inked += a.at(x, y) != 0xFFFFFF;
    }
  return inked ? differ : -1;
}

// The bytes of a metafile context's recording once a rectangle is drawn.
std::vector<BYTE> metafileWithRectangle(HDC emf) {
  if (!emf || !Rectangle(emf, 10, 10, 200, 100)) return {};
  HENHMETAFILE meta = CloseEnhMetaFile(emf);
  std::vector<BYTE> bits(GetEnhMetaFileBits(meta, 0, nullptr));
  if (GetEnhMetaFileBits(meta, UINT(bits.size()), bits.data()) != bits.size()) bits.clear();
  DeleteEnhMetaFile(meta);
  return bits;
}

// A metafile context with a rectangle, then text with the stock font, in a
// process of its own; 0 when all went as it should, else the failing step.
int metafileThenText() {
  auto closed = [] { return QXFontService_NS::FS_FindFontManager() == nullptr; };
  if (!closed()) return 2;
  const RECT frame{0, 0, 2000, 1000};
  HDC emf = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  if (!emf) return 3;
  // The stock font's description answers without a face.
  LOGFONTW lf{};
  if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf) != int(sizeof lf) || lf.lfHeight != -12 ||
      std::u16string(lf.lfFaceName) != u"IPAexGothic" || lf.lfCharSet != SHIFTJIS_CHARSET)
    return 4;
  const std::vector<BYTE> before = metafileWithRectangle(emf);
  if (before.empty() || !closed()) return 5;
  // The first text with the stock font finds its face, and draws and
  // measures as the same face made on purpose does.
  gdi_test::WhiteSurface stock(160, 40), made(160, 40);
  const std::u16string text = u"Aag 漢字あア";
  if (!TextOutW(stock.dc, 4, 10, text.c_str(), int(text.size())) || closed()) return 8;
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, u"IPAexGothic");
  if (!font) return 9;
  HGDIOBJ old = SelectObject(made.dc, font);
  TextOutW(made.dc, 4, 10, text.c_str(), int(text.size()));
  if (pixelDifference(stock, made, 160, 40) != 0) return 10;
  TEXTMETRICW a{}, b{};
  SIZE sa{}, sb{};
  if (!GetTextMetricsW(stock.dc, &a) || !GetTextMetricsW(made.dc, &b) ||
      std::memcmp(&a, &b, sizeof a) != 0 ||
      !GetTextExtentPoint32W(stock.dc, text.c_str(), int(text.size()), &sa) ||
      !GetTextExtentPoint32W(made.dc, text.c_str(), int(text.size()), &sb) || sa.cx != sb.cx || sa.cy != sb.cy)
    return 11;
  SelectObject(made.dc, old);
  DeleteObject(font);
  // With the face found, a metafile context records the same.
  if (metafileWithRectangle(CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr)) != before) return 12;
  return 0;
}

TEST(GdiFont, MetafileContextOpensNoFontServiceUntilTextNeedsIt) {
  // A fresh process: the service is opened once per process, and other tests open it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(metafileThenText()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
