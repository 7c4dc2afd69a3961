// The CIDFontType 0 writer: the font loads in FreeType's CID driver with the
// source outlines and widths, and Ghostscript shows a page set in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

#include "corelib/qxobject.h"
#include "fptest/regex.h"
#include "opentype_font.h"
#include "sfnt_test_util.h"

namespace cid_type0_test {

using namespace QXFontService_NS;
using QXCommonNS::QXPtr;

namespace {

struct Source {
  std::string path;
  int face;  // -1: a single font
  // The charstring widths when hmtx (FreeType's advance for the source) differs.
  std::vector<long> widths = {};
};

std::vector<Source> sources() {
  return {{"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0},
          {std::string(FORMPEN_TEST_DATA) + "/cff_ops.otf", -1, {300, 500, 220, 500, 500, 500, 450, 500, 500}},
          {"/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf", -1}};
}

QXPtr<FS_OpenType> open(const Source& s) {
  const QXUri uri(UnicodeString::fromUTF8(s.path), QXUri::FILE_PATH);
  QXPtr<FS_OpenType> f(new FS_OpenType(uri, nullptr));
  std::ifstream in(s.path, std::ios::binary);
  if (s.face >= 0) {
    unsigned char w[4];
    in.seekg(12 + 4 * s.face);
    in.read(reinterpret_cast<char*>(w), 4);
    in.seekg((uint32_t(w[0]) << 24) | (uint32_t(w[1]) << 16) | (uint32_t(w[2]) << 8) | w[3]);
  }
  QXError error;
  if (!f->readFont(error, &in) || !f->loadFont(error, 0, nullptr)) return nullptr;
  return f;
}

std::string bytesOf(QXMemStream& m) {
  std::string s;
  m.appendToString(s);
  return s;
}

// Points in font units, on/off tags, and the advance; coordinates compared
// with a tolerance of one unit.
struct Outline {
  std::vector<short> contours;
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  long advance = 0;
  bool ok = false;
};

Outline outline(FT_Face face, unsigned glyph) {
  Outline o;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING)) return o;
  const FT_Outline& ol = face->glyph->outline;
  o.contours.assign(ol.contours, ol.contours + ol.n_contours);
  o.points.assign(ol.points, ol.points + ol.n_points);
  o.tags.assign(ol.tags, ol.tags + ol.n_points);
  for (char& t : o.tags) t &= 3;
  o.advance = face->glyph->metrics.horiAdvance;
  o.ok = true;
  return o;
}

::testing::AssertionResult sameOutline(const Outline& a, const Outline& b) {
  if (!a.ok || !b.ok) return ::testing::AssertionFailure() << "glyph did not load";
  if (a.contours != b.contours || a.tags != b.tags) return ::testing::AssertionFailure() << "contours differ";
  for (size_t i = 0; i < a.points.size(); ++i)
    if (std::labs(a.points[i].x - b.points[i].x) > 1 || std::labs(a.points[i].y - b.points[i].y) > 1)
      return ::testing::AssertionFailure() << "point " << i << " differs";
  if (std::labs(a.advance - b.advance) > 1) return ::testing::AssertionFailure() << "advance differs";
  return ::testing::AssertionSuccess();
}

std::vector<uint16_t> sampleGlyphs(FS_OpenType& f, FT_Face src) {
  std::vector<uint16_t> glyphs;
  const long n = src->num_glyphs;
  const long step = n > 300 ? n / 150 : 1;
  for (long g = 1; g < n; g += step) glyphs.push_back(static_cast<uint16_t>(g));
  for (int c : {0x65E5, 0x672C, 0x41, 0x67}) {
    const uint16_t g = f.getGlyphID(c, false, 0);
    if (g != 0xFFFF) glyphs.push_back(g);
  }
  return glyphs;
}

}  // namespace

TEST(CIDType0, LoadsInFreeTypesCIDDriverWithTheSourceOutlines) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  for (const Source& s : sources()) {
    if (!std::filesystem::exists(s.path)) continue;
    SCOPED_TRACE(s.path);
    QXPtr<FS_OpenType> f = open(s);
    ASSERT_TRUE(f);
    FT_Face src = nullptr;
    ASSERT_EQ(FT_New_Face(lib, s.path.c_str(), s.face < 0 ? 0 : s.face, &src), 0);
    const std::vector<uint16_t> glyphs = sampleGlyphs(*f, src);

    QXMemStream out;
    UnicodeString name;
    FS_CIDSystemInfo info;
    ASSERT_TRUE(f->makePostScriptCIDFontType0(glyphs, out, name, info, 0));
    const std::string ps = bytesOf(out);
    std::string nameText;
    name.toUTF8String(nameText);
    std::string psName;
    f->getPostScriptName(0, 0).toUTF8String(psName);
    EXPECT_TRUE(fptest::FullMatch(nameText, "QX[0-9A-F]{4}-" + psName)) << nameText;
    EXPECT_EQ(info.registry, "Corvane");
    EXPECT_EQ(info.ordering, nameText.substr(0, 7) + "Subset");
    EXPECT_EQ(info.supplement, 1);
    EXPECT_NE(ps.find("/CIDCount " + std::to_string(glyphs.size() + 1) + " def\n"), std::string::npos);
    if (!f->getCFFData(0)->isCIDKeyed) {
      EXPECT_NE(ps.find("/FDArray 1 array\n"), std::string::npos);
      EXPECT_NE(ps.find("/FDBytes 1 def\n"), std::string::npos);
    }
    // Hex lines of 64 digits, the last one ended by the closing bracket.
    const size_t start = ps.find("StartData\n") + 10, end = ps.find(">\n%%EndData\n");
    ASSERT_LT(start, end);
    std::istringstream hex(ps.substr(start, end - start));
    std::string line;
    while (std::getline(hex, line)) {
      if (hex.peek() != EOF) {
        EXPECT_EQ(line.size(), 64u);
      }
      EXPECT_TRUE(fptest::FullMatch(line, "[0-9a-f]*"));
    }

    // As a resource file: the header line a CIDFont file starts with, then the font.
    const std::string file = "%!PS-Adobe-3.0 Resource-CIDFont\n" + ps;
    FT_Face cid = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(file.data()),
                                 static_cast<FT_Long>(file.size()), 0, &cid),
              0);
    EXPECT_STREQ(FT_Get_Font_Format(cid), "CID Type 1");
    EXPECT_EQ(cid->num_glyphs, static_cast<long>(glyphs.size() + 1));
    std::vector<uint16_t> cids = {0};
    cids.insert(cids.end(), glyphs.begin(), glyphs.end());
    for (size_t i = 0; i < cids.size(); ++i) {
      Outline expected = outline(src, cids[i]);
      if (!s.widths.empty()) expected.advance = s.widths.at(cids[i]);
      EXPECT_TRUE(sameOutline(outline(cid, static_cast<unsigned>(i)), expected)) << "CID " << i << " glyph " << cids[i];
    }
    FT_Done_Face(cid);
    FT_Done_Face(src);
  }
  FT_Done_FreeType(lib);
}

TEST(CIDType0, CIDNumberingAndFailures) {
  const Source s = sources()[0];
  if (!std::filesystem::exists(s.path)) GTEST_SKIP();
  QXPtr<FS_OpenType> f = open(s);
  ASSERT_TRUE(f);
  UnicodeString name;
  FS_CIDSystemInfo info;
  QXMemStream empty, repeats;
  ASSERT_TRUE(f->makePostScriptCIDFontType0({}, empty, name, info, 0));
  EXPECT_NE(bytesOf(empty).find("/CIDCount 1 def\n"), std::string::npos);
  ASSERT_TRUE(f->makePostScriptCIDFontType0({5, 0, 5, 65535}, repeats, name, info, 0));
  const std::string ps = bytesOf(repeats);
  EXPECT_NE(ps.find("/CIDCount 3 def\n"), std::string::npos);
  // Delta-coded blue zones come out absolute, one item after each space.
  EXPECT_TRUE(fptest::Search(ps, "/BlueValues \\[( -?[0-9]+)+ \\] def\n"));

  // A glyph past the font fails the call and changes nothing.
  QXPtr<FS_OpenType> small = open(sources()[1]);
  ASSERT_TRUE(small);
  QXMemStream out;
  out << "kept";
  UnicodeString before(u"before");
  FS_CIDSystemInfo untouched;
  untouched.registry = "R";
  EXPECT_FALSE(small->makePostScriptCIDFontType0({1, 65000}, out, before, untouched, 0));
  EXPECT_TRUE(bytesOf(out) == "kept");
  EXPECT_EQ(before, UnicodeString(u"before"));
  EXPECT_EQ(untouched.registry, "R");
}

// Ghostscript sets a line in the CIDFont through an Identity-H Type 0 font.
TEST(CIDType0, GhostscriptShowsAPage) {
  const Source s = sources()[0];
  if (!std::filesystem::exists(s.path) || !glyphsvc_test::onPath("gs")) GTEST_SKIP();
  QXPtr<FS_OpenType> f = open(s);
  ASSERT_TRUE(f);
  std::vector<uint16_t> glyphs;
  for (int c : {0x65E5, 0x672C, 0x8A9E}) glyphs.push_back(f->getGlyphID(c, false, 0));
  QXMemStream out;
  UnicodeString name;
  FS_CIDSystemInfo info;
  ASSERT_TRUE(f->makePostScriptCIDFontType0(glyphs, out, name, info, 0));
  std::string fontName;
  name.toUTF8String(fontName);
  const std::string page = "%!PS\n" + bytesOf(out) + "/Line /Identity-H [/" + fontName +
                           " /CIDFont findresource] composefont pop\n"
                           "/Line findfont 50 scalefont setfont 100 300 moveto <000100020003> show showpage\n";
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("cid_type0_" + std::to_string(::getpid()) + ".ps")).string();
  std::ofstream(path, std::ios::binary) << page;
  std::string report;
  const bool ok = glyphsvc_test::runCommand("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=bbox '" + path + "' 2>&1",
                                            report);
  std::remove(path.c_str());
  ASSERT_TRUE(ok) << report;
  fptest::Match m;
  ASSERT_TRUE(fptest::Search(report, "%%BoundingBox: (-?\\d+) (-?\\d+) (-?\\d+) (-?\\d+)", &m))
      << report;
  // Three ideographs of 50 points from (100, 300): ink over about 150 points.
  const int x0 = std::stoi(m[1].str()), y0 = std::stoi(m[2].str()), x1 = std::stoi(m[3].str()), y1 = std::stoi(m[4].str());
  EXPECT_GE(x0, 95);
  EXPECT_LE(x0, 110);
  EXPECT_GE(x1, 230);
  EXPECT_LE(x1, 255);
  EXPECT_GE(y0, 285);
  EXPECT_LE(y1, 355);
  EXPECT_EQ(report.find("Error"), std::string::npos) << report;
}

}  // namespace cid_type0_test
