// Every face of the installed DejaVu, IPA, IPAex and Noto CJK fonts, read by the
// face reader and compared with fontTools (dumped once by font_oracle.py),
// FreeType and, for vertical forms, hb-shape.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "sfnt_test_util.h"

namespace sfnt_installed_test {

namespace {

using namespace glyphsvc_test;
namespace fs = std::filesystem;

// Handed to dpkg in one shell command. Adjacent literals are joined by the compiler, so the space
// before each closing quote keeps two package names from fusing into one.
const char* const kPackages =
    "fonts-dejavu-core fonts-dejavu-extra fonts-ipafont-gothic fonts-ipafont-mincho fonts-ipaexfont-gothic "
    "fonts-ipaexfont-mincho fonts-noto-cjk";

// Lists the real font files of the packages, sorted and without repeats. The exit status of dpkg
// is ignored, because it fails when one package is absent and still prints the files of the
// others; with none at all the result is empty, which the first test reports.
std::vector<std::string> installedFonts() {
  std::string out;
  runCommand(std::string("dpkg -L ") + kPackages + " 2>/dev/null", out);
  // Keyed by resolved path, so a font reached through several symbolic links is tested once.
  std::set<std::string> files;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    fs::path p(line);
    std::string ext = p.extension().string();
    if (ext != ".ttf" && ext != ".otf" && ext != ".ttc" && ext != ".otc") continue;
    std::error_code ec;
    // The overload with an error code does not throw, so a dangling link or a listed file that was
    // removed is skipped.
    fs::path real = fs::canonical(p, ec);
    if (!ec && fs::is_regular_file(real)) files.insert(real.string());
  }
  return {files.begin(), files.end()};
}

// What the oracle says of one face. A field keeps its default when the dump has no line for it,
// and a weight still at -1 tells the test to skip the style checks.
struct Expected {
  std::string path;
  int index = 0;
  int upem = 0, weight = -1, fsSelection = 0;
  int format = -1, platform = -1, encoding = -1;
  std::vector<std::pair<uint32_t, uint32_t>> map;
  std::vector<std::tuple<int, int, std::string>> names;
  std::vector<std::tuple<int, int, int>> kern;
  int verticalOrigin = 0;
  std::vector<std::pair<int, int>> verticalOrigins;  // (glyph, origin) from VORG
};

// Names travel as hex so that spaces and line ends in them survive word-by-word reading: "4142"
// gives "AB". An odd last digit is ignored, and an empty string gives an empty name.
std::string unhex(const std::string& h) {
  std::string s;
  for (size_t i = 0; i + 1 < h.size(); i += 2) s.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return s;
}

// Parses the dump, one record per line with its kind as the first word. A FACE line starts a new
// entry and the lines after it fill that entry through all.back(), so their order matters. Unknown
// kinds are passed over, as is whatever comes before the first FACE.
std::vector<Expected> readOracle(const std::string& file) {
  std::vector<Expected> all;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    std::string k;
    ls >> k;
    if (k == "FACE") {
      all.emplace_back();
      ls >> all.back().path >> all.back().index;
    } else if (all.empty()) {
      continue;
    } else if (k == "UPEM") {
      ls >> all.back().upem;
    } else if (k == "STYLE") {
      ls >> all.back().weight >> all.back().fsSelection;
    } else if (k == "CMAP") {
      ls >> all.back().format >> all.back().platform >> all.back().encoding;
    } else if (k == "M") {
      uint32_t c, g;
      ls >> c >> g;
      all.back().map.emplace_back(c, g);
    } else if (k == "N") {
      int lang, id;
      std::string hex;
      ls >> lang >> id >> hex;
      all.back().names.emplace_back(lang, id, unhex(hex));
    } else if (k == "VORIGIN") {
      ls >> all.back().verticalOrigin;
    } else if (k == "VO") {
      int g, y;
      ls >> g >> y;
      all.back().verticalOrigins.emplace_back(g, y);
    } else if (k == "K") {
      int l, r, v;
      ls >> l >> r >> v;
      all.back().kern.emplace_back(l, r, v);
    }
  }
  return all;
}

// Runs the Python oracle once for the suite and keeps its answers in static members, since gtest
// makes a new fixture object for each test.
class SfntInstalledFonts : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    fonts_ = installedFonts();
    // An early return leaves oracleOk_ false and expected_ empty. The tests assert on these, so a
    // failed setup shows as a failure and not as loops over nothing.
    if (fonts_.empty()) return;
    // Has to be a writable array, as mkstemp puts the chosen name over the X's. The descriptor is
    // closed at once because the script is given the name.
    char tmpl[] = "/tmp/glyphsvc_oracle_XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return;
    close(fd);
    std::string cmd = std::string(GLYPHSVC_PYTHON) + " '" + FORMPEN_SOURCE_DIR + "/glyphsvc/tests/font_oracle.py' " + tmpl;
    for (const auto& f : fonts_) cmd += " '" + f + "'";
    std::string out;
    oracleOk_ = runCommand(cmd, out);
    expected_ = readOracle(tmpl);
    std::remove(tmpl);
  }
  static std::vector<std::string> fonts_;
  static std::vector<Expected> expected_;
  static bool oracleOk_;
};
std::vector<std::string> SfntInstalledFonts::fonts_;
std::vector<Expected> SfntInstalledFonts::expected_;
bool SfntInstalledFonts::oracleOk_ = false;

// Decides the outline kind from the four bytes at the start of the face's own table directory. For
// a collection member that is its offset in the file, as byte 0 holds the collection's tag. A
// failed read leaves zeros and counts as TrueType.
int fileTypeOf(const std::string& path, uint32_t offset) {
  std::ifstream f(path, std::ios::binary);
  f.seekg(offset);
  char v[4] = {};
  f.read(v, 4);
  return std::string(v, 4) == "OTTO" ? kSfntFileOpenType : kSfntFileTrueType;
}

// Any id other than 1 lands in the subfamily slot, so N lines are expected to carry ids 1 and 2.
int slotOfNameID(int id) { return id == 1 ? FS_SfntNameSet::FAMILY : FS_SfntNameSet::SUBFAMILY; }

TEST_F(SfntInstalledFonts, FacesMatchFontToolsAndFreeType) {
  ASSERT_FALSE(fonts_.empty()) << "no installed fonts; run scripts/setup";
  ASSERT_TRUE(oracleOk_) << "font_oracle.py failed";
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  size_t faceCount = 0, ttc = 0, otf = 0, kernPairs = 0;
  for (const Expected& e : expected_) {
    SCOPED_TRACE(e.path + " #" + std::to_string(e.index));
    const std::vector<uint32_t> offsets = faceOffsets(e.path);
    // faceOffsets gives an empty list for an unreadable file, so the index is checked before it is
    // used.
    ASSERT_LT(size_t(e.index), offsets.size());
    const uint32_t at = offsets[size_t(e.index)];
    const int type = fileTypeOf(e.path, at);
    ++faceCount;
    if (offsets.size() > 1) ++ttc;
    if (type == kSfntFileOpenType) ++otf;
    LoadedFace lf = loadFace(e.path, type, at);
    ASSERT_TRUE(lf.read && lf.loaded) << lf.owner->lastDetail;
    const FS_SfntFace& face = *lf.face;

    FT_Face ft;
    ASSERT_EQ(FT_New_Face(lib, e.path.c_str(), e.index, &ft), 0);
    ASSERT_EQ(FT_Select_Charmap(ft, FT_ENCODING_UNICODE), 0);

    EXPECT_EQ(face.unitsPerEm, e.upem);
    EXPECT_EQ(face.unitsPerEm, ft->units_per_EM);
    if (e.weight >= 0) {
      // Single-digit weights are scaled to the usual hundreds: an oracle value of 4 must read as
      // 400, while 400 stays as it is.
      EXPECT_EQ(face.usWeightClass, e.weight < 10 ? e.weight * 100 : e.weight);
      EXPECT_EQ(face.fsSelection & 1, e.fsSelection & 1);  // italic
    }
    for (const auto& [lang, id, text] : e.names) {
      SCOPED_TRACE(lang);
      EXPECT_EQ(utf8(face.getNameString(lang, slotOfNameID(id))), text);
    }

    EXPECT_EQ(face.cmap.getActiveFormat(), e.format);
    EXPECT_EQ(face.cmap.getPlatformID(), e.platform);
    EXPECT_EQ(face.cmap.getEncodingID(), e.encoding);
    EXPECT_FALSE(e.map.empty());
    int cmapMismatch = 0, ftMismatch = 0;
    EXPECT_GT(e.map.size(), 100u);
    for (const auto& [code, gid] : e.map) {
      // The oracle and FreeType write a missing glyph as 0, the face reader as 0xFFFF. The reader
      // is therefore compared with the translated value and FreeType with the raw one.
      const uint16_t want = gid == 0 ? 0xFFFF : static_cast<uint16_t>(gid);
      // The counter moves only on a mismatch, so the first four are printed and the rest stay
      // quiet; one is enough to fail the test.
      if (face.lookupGlyph(static_cast<int>(code)) != want && ++cmapMismatch < 5) {
        ADD_FAILURE() << "U+" << std::hex << code << ": " << face.lookupGlyph(static_cast<int>(code)) << " not " << want;
      }
      if (FT_Get_Char_Index(ft, code) != gid && ++ftMismatch < 5) {
        ADD_FAILURE() << "FreeType U+" << std::hex << code << ": " << FT_Get_Char_Index(ft, code) << " not " << gid;
      }
    }

    int advMismatch = 0;
    // Goes through glyph ids, not characters, so glyphs that no character maps to are compared
    // too.
    for (FT_Long g = 0; g < ft->num_glyphs; ++g) {
      FT_Fixed adv = 0;
      // FT_LOAD_NO_SCALE returns font units, which is what getGlyphWidth gives for size 0.
      ASSERT_EQ(FT_Get_Advance(ft, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE, &adv), 0);
      if (face.getGlyphWidth(static_cast<uint16_t>(g), 0, false) != float(adv) && ++advMismatch < 5) {
        ADD_FAILURE() << "advance of glyph " << g << ": " << face.getGlyphWidth(static_cast<uint16_t>(g), 0, false)
                      << " not " << adv;
      }
    }

    // Glyphs standing in vertical lines: VORG's origins, the hhea ascender where it has none.
    EXPECT_EQ(face.getDefaultVertOriginY(0), float(e.verticalOrigin));
    for (const auto& [g, y] : e.verticalOrigins)
      EXPECT_EQ(face.getVertOriginY(static_cast<uint16_t>(g), 0), float(y)) << g;

    if (!e.kern.empty()) {
      EXPECT_TRUE(face.hasPairKerningInfo(false));
      kernPairs += e.kern.size();
    }
    for (const auto& [l, r, v] : e.kern) {
      EXPECT_EQ(face.getPairKerningValue(static_cast<uint16_t>(l), static_cast<uint16_t>(r), 0, false), v)
          << l << "," << r;
    }
    FT_Done_Face(ft);
  }
  FT_Done_FreeType(lib);
  // Single files and collection members, TrueType and CFF outlines were all seen.
  EXPECT_GE(faceCount, 50u);
  // These count faces, not files, and a CFF member of a collection adds to both ttc and otf. The
  // minimums stop the test from passing on a machine with few fonts.
  EXPECT_GE(ttc, 20u);
  EXPECT_GE(otf, 20u);
  EXPECT_GT(kernPairs, 1000u);  // the DejaVu kern tables
}

// Vertical forms of the CJK punctuation block, against HarfBuzz's vertical shaping.
TEST_F(SfntInstalledFonts, VerticalFormsMatchHarfBuzz) {
  ASSERT_TRUE(onPath("hb-shape")) << "hb-shape missing; run scripts/setup";
  // One character a line: hb-shape shapes each line alone, so neighbours
  // cannot form ligatures or contextual forms.
  std::vector<int> chars;
  char tmpl[] = "/tmp/glyphsvc_vert_XXXXXX";
  int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    // The block closes the stream, which flushes the text to disk before hb-shape opens the file.
    std::ofstream text(tmpl);
    for (int c = 0x3000; c <= 0x303F; ++c) {
      chars.push_back(c);
      std::string u;
      UnicodeString(UChar32(c)).toUTF8String(u);
      text << u << "\n";
    }
  }
  size_t checked = 0;
  for (const std::string& path : fonts_) {
    if (path.find("ipaex") == std::string::npos && path.find("CJK") == std::string::npos) continue;
    const std::vector<uint32_t> offsets = faceOffsets(path);
    for (size_t i = 0; i < offsets.size(); ++i) {
      SCOPED_TRACE(path + " #" + std::to_string(i));
      std::string out;
      // With names, positions and clusters switched off, the brackets hold bare glyph ids split by
      // bars.
      ASSERT_TRUE(runCommand("hb-shape --direction=ttb --no-glyph-names --no-positions --no-clusters --face-index=" +
                                 std::to_string(i) + " --text-file=" + tmpl + " '" + path + "'",
                             out));
      // one "[gid|gid...]" line per character
      std::vector<std::vector<int>> shaped;
      std::istringstream lines(out);
      for (std::string line; std::getline(lines, line);) {
        shaped.emplace_back();
        // For "[12|34]" the closing bracket is at 6, so five characters from position 1 are taken:
        // "12|34".
        std::istringstream items(line.substr(1, line.find(']') - 1));
        for (std::string item; std::getline(items, item, '|');) shaped.back().push_back(std::stoi(item));
      }
      // Results are matched to characters by line number, so a missing line would shift the
      // comparisons after it.
      ASSERT_EQ(shaped.size(), chars.size());
      LoadedFace lf = loadFace(path, fileTypeOf(path, offsets[i]), offsets[i]);
      ASSERT_TRUE(lf.loaded);
      int substituted = 0;
      for (size_t k = 0; k < chars.size(); ++k) {
        const uint16_t plain = lf.face->getGlyphID(chars[k], false);
        // Skips characters the font lacks and those shaped into several glyphs or none, where
        // there is no single id to compare.
        if (plain == 0xFFFF || shaped[k].size() != 1) continue;
        const uint16_t vert = lf.face->getGlyphID(chars[k], true);
        EXPECT_EQ(vert, shaped[k][0]) << "U+" << std::hex << chars[k];
        if (vert != plain) ++substituted;
        ++checked;
      }
      // Requires real substitutions in each face, so that agreement on unchanged glyphs alone is
      // not enough.
      EXPECT_GT(substituted, 5);
    }
  }
  std::remove(tmpl);
  // A face adds at most 64 checks, so passing takes at least 16 faces.
  EXPECT_GT(checked, 1000u);
}

}  // namespace

}  // namespace sfnt_installed_test
