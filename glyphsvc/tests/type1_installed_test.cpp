// The installed URW Type 1 fonts: every AFM of fonts-urw-base35, alone and
// with the matching PFB of /usr/share/fonts/X11/Type1, against fontTools
// afmLib and FreeType with the metric file attached; a PFM made from one of
// them against FreeType with the PFM attached.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <set>
#include <vector>

#include "glyph_name_list.h"
#include "type1_test_util.h"

namespace type1_installed_test {

namespace {

using namespace type1_test;
using QXCommonNS::QXError;

// The metrics and the PFB outlines are in separate folders, so an AFM read in place finds no
// companion. The tests link both into one temporary folder to bring them together.
const char* const kAfmFolder = "/usr/share/fonts/type1/urw-base35";
const char* const kPfbFolder = "/usr/share/fonts/X11/Type1";

// The expected values of one AFM: chars holds glyph name, code and width, kern holds left name,
// right name and amount.
struct Oracle {
  std::vector<std::tuple<std::string, int, int>> chars;
  std::vector<std::tuple<std::string, std::string, int>> kern;
};

std::map<std::string, Oracle> readOracle(const std::vector<std::string>& files) {
  TempDir t;
  std::string cmd = std::string(GLYPHSVC_PYTHON) + " '" + FORMPEN_TEST_DATA +
                    "/../type1_afm_oracle.py' " + t.path("o.txt");
  // The paths are added without quotes, so a path with a space would reach the script as two
  // arguments.
  for (const std::string& f : files) cmd += " " + f;
  std::string ignored;
  EXPECT_TRUE(runCommand(cmd, ignored));
  std::map<std::string, Oracle> all;
  std::ifstream in(t.path("o.txt"));
  // Points into the map at the font being read. Elements of a std::map do not move when others are
  // inserted, so it stays valid as fonts are added.
  Oracle* cur = nullptr;
  // Each line starts with its kind. "C A 65 667" becomes ("A", 65, 667) and "K A V -80" becomes
  // ("A", "V", -80), both for the font named by the last FONT line. Lines ahead of the first FONT
  // are dropped.
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    std::string k, a, b;
    int x = 0, y = 0;
    ls >> k;
    if (k == "FONT") {
      ls >> a;
      cur = &all[a];
    } else if (k == "C" && cur) {
      ls >> a >> x >> y;
      cur->chars.emplace_back(a, x, y);
    } else if (k == "K" && cur) {
      ls >> a >> b >> x;
      cur->kern.emplace_back(a, b, x);
    }
  }
  return all;
}

std::vector<std::string> installedAfms() {
  std::vector<std::string> out;
  std::error_code ec;
  // With the error_code form a missing folder gives an iterator already at its end, not an
  // exception. The list is then empty and the caller skips its test.
  for (const auto& e : fs::directory_iterator(kAfmFolder, ec))
    if (e.path().extension() == ".afm") out.push_back(e.path().string());
  // Directory order is unspecified; sorting gives the same order on each run.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Type1Installed, AfmMetricsAndKerningEqualAfmLibAndFreeType) {
  const std::vector<std::string> afms = installedAfms();
  if (afms.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  const auto oracle = readOracle(afms);
  ASSERT_EQ(oracle.size(), afms.size());
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  int withOutline = 0;
  for (const std::string& afm : afms) {
    SCOPED_TRACE(afm);
    const std::string stem = fs::path(afm).stem().string();
    const std::string pfb = std::string(kPfbFolder) + "/" + stem + ".pfb";
    TempDir t;
    const std::string local = t.path(stem + ".afm");
    fs::create_symlink(afm, local);
    // An AFM without a matching PFB is still tested for metrics and kerning pairs; it just gets no
    // companion.
    if (fs::exists(pfb)) fs::create_symlink(pfb, t.path(stem + ".pfb"));
    QXError e;
    // Read where the package puts it (beside its .t1, no companion) and
    // beside the PFB.
    auto alone = readMetricFont<FS_Type1AFM>(afm, e);
    ASSERT_TRUE(alone) << utf8(e.getMessage());
    EXPECT_EQ(alone->getCompanion(), nullptr);
    auto font = readMetricFont<FS_Type1AFM>(local, e);
    ASSERT_TRUE(font) << utf8(e.getMessage());
    const Oracle& o = oracle.at(afm);
    ASSERT_EQ(font->getCharCount(), static_cast<int>(o.chars.size()));
    for (const auto& [name, code, width] : o.chars) {
      const FS_Type1CharMetric* m = font->findMetricByName(name);
      ASSERT_NE(m, nullptr) << name;
      EXPECT_EQ(m->WX, width) << name;
      EXPECT_EQ(m->code, code) << name;
    }
    // Kerning by the characters the glyph list gives the names.
    std::map<std::pair<uint16_t, uint16_t>, int> expected;
    // The font keys its pairs by character, the AFM by glyph name. Names without a character (0)
    // drop out, and where two names lead to the same pair of characters emplace keeps the first
    // amount.
    for (const auto& [l, r, v] : o.kern) {
      uint16_t a = FS_GlyphList::nameToUnicode(l), b = FS_GlyphList::nameToUnicode(r);
      if (a && b) expected.emplace(std::make_pair(a, b), v);
    }
    EXPECT_EQ(font->getKernPairs(), expected);

    FT_Face face = nullptr;
    // No face is open yet at this point, so going on to the next font leaves nothing to release.
    if (!font->getCompanion()) continue;
    ++withOutline;
    ASSERT_EQ(FT_New_Face(lib, pfb.c_str(), 0, &face), 0);
    // Kerning is in the metric file and not in the PFB; attaching the AFM is what gives FreeType
    // pairs to answer with.
    ASSERT_EQ(FT_Attach_File(face, afm.c_str()), 0);
    int compared = 0;
    for (const auto& [l, r, v] : o.kern) {
      uint16_t a = FS_GlyphList::nameToUnicode(l), b = FS_GlyphList::nameToUnicode(r);
      // Skips a pair whose amount lost to an earlier one for the same characters. If two name
      // pairs mean the same characters with -20 and then -30, expected holds -20 and the second
      // cannot be compared by character.
      if (!a || !b || expected.at({a, b}) != v) continue;
      FT_UInt gl = FT_Get_Name_Index(face, const_cast<char*>(l.c_str()));
      FT_UInt gr = FT_Get_Name_Index(face, const_cast<char*>(r.c_str()));
      FT_Vector k;
      ASSERT_EQ(FT_Get_Kerning(face, gl, gr, FT_KERNING_UNSCALED, &k), 0);
      EXPECT_NEAR(font->getPairKerningValue(a, b, -1000, false, 0), static_cast<float>(k.x), 1e-3)
          << l << " " << r;
      ++compared;
    }
    // At least one pair must have been compared exactly when the font has any, so the loop cannot
    // pass by skipping everything.
    EXPECT_EQ(compared > 0, !expected.empty());
    // Widths of a text against FreeType's advances.
    const UnicodeString text(u"Type 1 fonts, AV Wa.");
    float sum = 0;
    bool mapped = true;
    for (int32_t i = 0; i < text.length(); ++i) {
      FT_UInt g = FT_Get_Char_Index(face, text.charAt(i));
      // One character without a glyph makes this false for good, and the width check below is then
      // left out, as the sum would contain the advance of .notdef.
      mapped = mapped && g != 0;
      ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE), 0);
      sum += static_cast<float>(face->glyph->metrics.horiAdvance);
    }
    if (mapped) {
      // The sum is in font units without kerning, which is what a size of -1000 gives for a
      // 1000-unit em.
      EXPECT_NEAR(font->getTextWidth(text, -1000, false, nullptr, 0), sum, 1e-2);
    }
    FT_Done_Face(face);
  }
  // Fonts without a PFB skip the FreeType comparison, so this asks for at least 31 that went
  // through it.
  EXPECT_GT(withOutline, 30);
  FT_Done_FreeType(lib);
}

TEST(Type1Installed, PfbSubsetDisassemblesAndLoads) {
  const std::string pfb = std::string(kPfbFolder) + "/NimbusRoman-Italic.pfb";
  const std::string afm = std::string(kAfmFolder) + "/NimbusRoman-Italic.afm";
  if (!fs::exists(pfb) || !fs::exists(afm)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  TempDir t;
  fs::create_symlink(afm, t.path("f.afm"));
  fs::create_symlink(pfb, t.path("f.pfb"));
  QXError e;
  auto font = readMetricFont<FS_Type1AFM>(t.path("f.afm"), e);
  ASSERT_TRUE(font);
  std::string codes;
  for (char16_t c : std::u16string(u"Hello éŁ"))
    codes.push_back(static_cast<char>(font->getType1CharCode(c, 0) & 0xFF));
  QXCommonNS::QXMemStream out;
  int l1 = 0, l2 = 0, l3 = 0;
  ASSERT_TRUE(font->getType1EmbedFont(0, codes.data(), static_cast<int>(codes.size()), out, l1, l2, l3, 0));
  std::string bytes;
  out.appendToString(bytes);
  writeAll(t.path("sub.pfb"), bytes);
  std::string text;
  ASSERT_TRUE(runCommand("t1disasm " + t.path("sub.pfb"), text));
  std::set<std::string> names;
  std::istringstream in(text.substr(text.find("/CharStrings")));
  for (std::string line; std::getline(in, line);)
    if (line.size() > 1 && line[0] == '/' && line.find(" {") != std::string::npos)
      names.insert(line.substr(1, line.find(' ') - 1));
  // The text has eight characters, but l occurs twice, so seven glyphs are left and .notdef makes
  // eight.
  EXPECT_EQ(names, (std::set<std::string>{".notdef", "H", "e", "l", "o", "space", "eacute", "Lslash"}));
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(lib, t.path("sub.pfb").c_str(), 0, &face), 0);
  EXPECT_EQ(face->num_glyphs, 8);
  FT_UInt g = FT_Get_Name_Index(face, const_cast<char*>("Lslash"));
  EXPECT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE), 0);
  EXPECT_GT(face->glyph->outline.n_points, 0);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

TEST(Type1Installed, PfmKerningEqualsFreeType) {
  const std::string pfb = std::string(kPfbFolder) + "/NimbusSans-Regular.pfb";
  if (!fs::exists(pfb)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  TempDir t;
  const std::string pfm = t.add(data("NimbusSans-Regular.pfm"), "NimbusSans-Regular.pfm");
  fs::create_symlink(pfb, t.path("NimbusSans-Regular.pfb"));
  QXError e;
  auto font = readMetricFont<FS_Type1PFM>(pfm, e);
  ASSERT_TRUE(font) << utf8(e.getMessage());
  ASSERT_NE(font->getCompanion(), nullptr);
  EXPECT_EQ(utf8(font->getFamilyName(0, 0)), "Nimbus Sans");

  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(lib, pfb.c_str(), 0, &face), 0);
  ASSERT_EQ(FT_Attach_File(face, pfm.c_str()), 0);
  // The pairs of a PFM hold character codes, not Unicode values, so the face must look them up in
  // the same encoding. Code 0xC1 is grave in StandardEncoding but Aacute in Unicode.
  ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_ADOBE_STANDARD), 0);
  // Without this an empty pair table would let the loop below pass with nothing compared.
  ASSERT_FALSE(font->getKernPairs().empty());
  for (const auto& [pair, amount] : font->getKernPairs()) {
    FT_Vector k;
    FT_UInt l = FT_Get_Char_Index(face, pair.first), r = FT_Get_Char_Index(face, pair.second);
    ASSERT_EQ(FT_Get_Kerning(face, l, r, FT_KERNING_UNSCALED, &k), 0);
    EXPECT_EQ(k.x, amount) << int(pair.first) << " " << int(pair.second);
    EXPECT_NEAR(font->getPairKerningValue(pair.first, pair.second, -1000, false, 0),
                static_cast<float>(amount), 1e-3);
  }
  // The glyph way takes the outline's widths.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  // The width is looked up by Unicode again, hence the change of charmap just before. The face has
  // a single glyph slot, so the advance must be read before another glyph is loaded.
  FT_Load_Glyph(face, FT_Get_Char_Index(face, 'W'), FT_LOAD_NO_SCALE);
  EXPECT_FLOAT_EQ(font->getTextWidth(UnicodeString(u"W"), -1000, false, nullptr, 0),
                  static_cast<float>(face->glyph->metrics.horiAdvance));
  // The face goes before the library, since FT_Done_FreeType also destroys the faces still open in
  // it.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

}  // namespace

}  // namespace type1_installed_test
