// The CFF reader, the Type 2 interpreter and the conversion to Type 1 against
// fontTools (tests/cff_oracle.py) on the installed OpenType CFF fonts, and the
// converted charstrings in a Type 1 font loaded by FreeType and t1disasm.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <corelib/qxmemstream.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "cff_table.h"
#include "cff_test_util.h"
#include "type2_charstring.h"
#include "type2_to_type1.h"
#include "fptest/run_command.h"

namespace cff_installed_test {

namespace {

using namespace cff_test;
using QXCommonNS::QXStrStream;

struct Face {
  const char* path;
  int face;
  int step;  // every step-th glyph is drawn
};

const Face kFaces[] = {
    {FORMPEN_SOURCE_DIR "/glyphsvc/tests/data/cff_ops.otf", -1, 1},  // every path, flex and hint operator
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0, 211},
    {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc", 1, 307},
    {"/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf", -1, 3},
    {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Italic.otf", -1, 5},
    {"/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf", -1, 1},
};

// What cff_oracle.py reported for one face.
struct Oracle {
  bool cid = false;
  std::string registry, ordering;
  int supplement = 0, glyphs = 0, gsubrs = 0;
  std::map<int, std::string> charset;
  struct FD {
    int subrs;
    std::string defaultWidthX, nominalWidthX, blues;
  };
  std::vector<FD> fds;
  std::map<int, int> fdselect;
  std::map<int, double> width;
  std::map<int, Outline> outline;
};

bool runOracle(const Face& f, Oracle& o) {
  std::string out = testing::TempDir() + "cff_oracle_" + std::to_string(getpid()) + "_" + std::to_string(std::hash<std::string>()(f.path)) + "_" +
                    std::to_string(f.face) + ".txt";
  std::string cmd = std::string(GLYPHSVC_PYTHON) + " '" FORMPEN_SOURCE_DIR "/glyphsvc/tests/cff_oracle.py' " + out + " '" + f.path + "' " +
                    std::to_string(f.face) + " " + std::to_string(f.step);
  if (std::system(cmd.c_str()) != 0) return false;
  std::istringstream in(readFile(out));
  std::remove(out.c_str());
  std::string line;
  int gid = -1;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string w;
    s >> w;
    if (w == "font") {
      std::string kind, ros, g, gs;
      s >> kind >> ros >> o.registry >> o.ordering >> o.supplement >> g >> o.glyphs >> gs >> o.gsubrs;
      o.cid = kind == "cid";
    } else if (w == "charset") {
      int g;
      s >> g >> o.charset[g];
    } else if (w == "fd") {
      Oracle::FD fd;
      std::string k;
      int i;
      s >> i >> k >> fd.subrs >> k >> fd.defaultWidthX >> k >> fd.nominalWidthX >> k >> fd.blues;
      o.fds.push_back(fd);
    } else if (w == "fdselect") {
      int g, fd;
      s >> g >> fd;
      o.fdselect[g] = fd;
    } else if (w == "glyph") {
      std::string k;
      s >> gid >> k >> o.width[gid];
      o.outline[gid];
    } else if (w == "M" || w == "L" || w == "C") {
      Segment seg{w[0], {}};
      double v;
      while (s >> v) seg.pts.push_back(v);
      o.outline[gid].push_back(seg);
    }
  }
  return o.glyphs > 0;
}

std::string num(const QXValue& v) {
  std::string s;
  v.toString().toUTF8String(s);
  return s;
}

// A missing entry reads as 0, as the converter takes it.
std::string numOr0(const QXValue& v) { return v.isNull() ? "0" : num(v); }

std::string tokensText(const FS_TokenList& t) {
  std::string s;
  for (const QXValue& v : t) s += (v.isName() ? FS_Type1KeywordName(FS_TokenKeyword(v)) : num(v)) + " ";
  return s;
}

std::string list(const QXValue& v) {
  std::string s;
  for (int i = 1; v.hasNamedItem(QXCommonNS::QXName(static_cast<QXCommonNS::QXNameEnum>(i))); ++i) {
    if (i > 1) s += ",";
    s += num(v.getNamedItem(QXCommonNS::QXName(static_cast<QXCommonNS::QXNameEnum>(i))));
  }
  return s.empty() ? "-" : s;
}

// Contours as segments, without the closing lines back to the contour's start
// and without contours that draw nothing.
Outline normalise(const Outline& in) {
  Outline out;
  size_t start = 0;
  auto finish = [&]() {
    while (out.size() > start + 1 && out.back().op == 'L' && out.back().pts == out[start].pts) out.pop_back();
    if (out.size() == start + 1) out.pop_back();
  };
  for (const Segment& s : in) {
    if (s.op == 'M') {
      finish();
      start = out.size();
    }
    out.push_back(s);
  }
  finish();
  return out;
}

// Largest coordinate difference, or -1 when the segment structure differs.
double difference(const Outline& a, const Outline& b) {
  if (a.size() != b.size()) return -1;
  double d = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].op != b[i].op || a[i].pts.size() != b[i].pts.size()) return -1;
    for (size_t k = 0; k < a[i].pts.size(); ++k) d = std::max(d, std::fabs(a[i].pts[k] - b[i].pts[k]));
  }
  return d;
}

// The glyph's Type 1 charstring through bytes: encoded, then decoded again
// (with the 4 leading bytes the decoder skips).
FS_TokenList throughBytes(const FS_TokenList& tokens, std::string* encrypted = nullptr) {
  std::ostringstream enc;
  FS_EncodeType1CharString(tokens, enc);
  if (encrypted) *encrypted = enc.str();
  std::string plain = enc.str();
  FS_Type1Decrypt(plain, kCharStringKey);
  plain.insert(0, "\x01\x02\x03\x04", 4);
  FS_Type1Encrypt(plain, kCharStringKey);
  QXMemStream m;
  m.write(plain.data(), std::streamsize(plain.size()));
  FS_TokenList out;
  FS_DecodeType1CharString(m, out);
  return out;
}

// A Type 1 font program in PFB segments holding the given charstrings.
std::string buildType1Font(const std::vector<std::string>& subrs, const std::vector<std::string>& glyphs) {
  std::string clear =
      "%!PS-AdobeFont-1.0: CFFTest 001\n12 dict begin\n/FontName /CFFTest def\n/Encoding StandardEncoding def\n"
      "/PaintType 0 def\n/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
      "/FontBBox {-1000 -1000 3000 3000} readonly def\ncurrentdict end\ncurrentfile eexec\n";
  std::string priv = "1234dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
                     "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n/lenIV 0 def\n"
                     "/MinFeature{16 16}def\n/password 5839 def\n/BlueValues [] def\n";
  priv += "/Subrs " + std::to_string(subrs.size()) + " array\n";
  for (size_t i = 0; i < subrs.size(); ++i)
    priv += "dup " + std::to_string(i) + " " + std::to_string(subrs[i].size()) + " RD " + subrs[i] + " NP\n";
  priv += "ND\n2 index /CharStrings " + std::to_string(glyphs.size()) + " dict dup begin\n";
  for (size_t i = 0; i < glyphs.size(); ++i)
    priv += (i == 0 ? std::string("/.notdef") : "/g" + std::to_string(i)) + " " + std::to_string(glyphs[i].size()) +
            " RD " + glyphs[i] + " ND\n";
  priv += "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n";
  FS_Type1Encrypt(priv, kEexecKey);
  std::string trailer;
  for (int i = 0; i < 8; ++i) trailer += std::string(64, '0') + "\n";
  trailer += "cleartomark\n";
  std::string out;
  auto segment = [&](int type, const std::string& body) {
    out += char(0x80);
    out += char(type);
    for (int k = 0; k < 4; ++k) out += char((body.size() >> (8 * k)) & 0xFF);
    out += body;
  };
  segment(1, clear);
  segment(2, priv);
  segment(1, trailer);
  out += "\x80\x03";
  return out;
}

struct FtSink {
  Outline o;
  static int move(const FT_Vector* p, void* u) {
    static_cast<FtSink*>(u)->o.push_back({'M', {double(p->x), double(p->y)}});
    return 0;
  }
  static int line(const FT_Vector* p, void* u) {
    static_cast<FtSink*>(u)->o.push_back({'L', {double(p->x), double(p->y)}});
    return 0;
  }
  static int conic(const FT_Vector*, const FT_Vector*, void*) { return 1; }
  static int cubic(const FT_Vector* a, const FT_Vector* b, const FT_Vector* p, void* u) {
    static_cast<FtSink*>(u)->o.push_back(
        {'C', {double(a->x), double(a->y), double(b->x), double(b->y), double(p->x), double(p->y)}});
    return 0;
  }
};

class CFFInstalled : public testing::TestWithParam<Face> {};

TEST_P(CFFInstalled, MatchesFontTools) {
  const Face& f = GetParam();
  if (!std::filesystem::exists(f.path)) GTEST_SKIP() << f.path << " is not installed";
  Oracle o;
  ASSERT_TRUE(runOracle(f, o)) << "cff_oracle.py failed on " << f.path;

  std::string file = readFile(f.path);
  uint32_t off = 0, len = 0;
  ASSERT_TRUE(findCFFTable(file, f.face, off, len));
  QXStrStream in(file, false);
  FS_CFFData data;
  ASSERT_TRUE(data.read(in, off, len));
  FS_CFFTable table;
  ASSERT_TRUE(FS_CFFTable::locate(in, off, len, table));

  // Top DICT, ROS, glyph count and global subroutines.
  EXPECT_EQ(data.isCIDKeyed, o.cid);
  if (o.cid) {
    EXPECT_STREQ(data.getString(data.registrySID), o.registry.c_str());
    EXPECT_STREQ(data.getString(data.orderingSID), o.ordering.c_str());
    EXPECT_EQ(data.supplement, o.supplement);
  }
  FS_CFFIndexInfo charStrings;
  ASSERT_TRUE(FS_ReadCFFIndex(table, uint64_t(data.topInt(FS_T1K_CharStrings)), charStrings));
  EXPECT_EQ(charStrings.count(), o.glyphs);
  std::vector<std::string> gsubrs;
  ASSERT_TRUE(FS_ReadCFFGlobalSubrs(table, gsubrs));
  EXPECT_EQ(int(gsubrs.size()), o.gsubrs);

  // Charset.
  for (const auto& [gid, id] : o.charset) {
    uint16_t sid = data.getStringID(uint16_t(gid));
    if (o.cid || gid == 0) {
      EXPECT_EQ(std::to_string(sid), id) << "glyph " << gid;
      if (o.cid && gid) {
        EXPECT_EQ(data.getGlyphIDFromCID(sid), gid);
      }
    } else {
      const char* name = data.getString(sid);
      EXPECT_STREQ(name ? name : "(none)", id.c_str()) << "glyph " << gid;
    }
  }

  // Font DICTs with their Private DICTs and local subroutines, and FDSelect.
  std::vector<FS_CFFFontDict> fds;
  FS_CFFFDSelect select;
  if (o.cid) {
    ASSERT_TRUE(FS_ReadCFFFDArray(table, data, fds));
    ASSERT_TRUE(FS_ReadCFFFDSelect(table, data, select));
    for (const auto& [gid, fd] : o.fdselect) EXPECT_EQ(select.lookup(uint16_t(gid)), fd) << "glyph " << gid;
  } else {
    fds.emplace_back();
    ASSERT_TRUE(FS_ReadCFFTopPrivate(table, data, fds[0]));
  }
  ASSERT_EQ(fds.size(), o.fds.size());
  for (size_t i = 0; i < fds.size(); ++i) {
    SCOPED_TRACE("font DICT " + std::to_string(i));
    EXPECT_EQ(int(fds[i].localSubrs.size()), o.fds[i].subrs);
    EXPECT_EQ(numOr0(FS_GetKeywordItem(fds[i].privateDict, FS_T1K_defaultWidthX)), o.fds[i].defaultWidthX);
    EXPECT_EQ(numOr0(FS_GetKeywordItem(fds[i].privateDict, FS_T1K_nominalWidthX)), o.fds[i].nominalWidthX);
    EXPECT_EQ(list(FS_GetKeywordItem(fds[i].privateDict, FS_T1K_BlueValues)), o.fds[i].blues);
  }

  // Each sampled glyph: flattened, converted to Type 1, encoded and decoded,
  // then drawn, gives fontTools' outline and width.
  std::vector<FS_TokenList> subrs = fixedSubrs();
  std::vector<std::string> t1glyphs;
  std::vector<int> t1gids;
  for (const auto& [gid, want] : o.outline) {
    SCOPED_TRACE("glyph " + std::to_string(gid));
    std::string cs;
    ASSERT_TRUE(FS_ReadCFFIndexElement(table, charStrings, unsigned(gid), cs));
    const FS_CFFFontDict& fd = fds[o.cid ? select.lookup(uint16_t(gid)) : 0];
    FS_TokenList t2, t1;
    ASSERT_TRUE(flattenType2Glyph(cs, gsubrs, fd.localSubrs, t2));
    FS_Type2ToType1Converter conv(fd.privateDict);
    ASSERT_TRUE(conv.convert(t2, t1, subrs)) << tokensText(t2);
    std::string encrypted;
    FS_TokenList decoded = throughBytes(t1, &encrypted);
    t1glyphs.push_back(encrypted);
    t1gids.push_back(gid);

    std::vector<FS_TokenList> decodedSubrs;
    for (const auto& s : subrs) decodedSubrs.push_back(throughBytes(s));
    Type1Drawer drawer(decodedSubrs);
    Outline got;
    double width = 0;
    ASSERT_TRUE(drawer.draw(decoded, got, width)) << drawer.error;
    EXPECT_EQ(width, std::round(o.width[gid]));
    Outline a = normalise(got), b = normalise(want);
    double d = difference(a, b);
    // These fonts hold integer coordinates only, so the outlines are equal.
    EXPECT_EQ(d, 0) << "ours: " << describe(a) << "\nfontTools: " << describe(b);
  }

  // FreeType's Type 1 driver reads a font of the converted charstrings with the
  // same outlines and advances.
  std::vector<std::string> encSubrs;
  for (const auto& s : subrs) {
    std::ostringstream e;
    FS_EncodeType1CharString(s, e);
    encSubrs.push_back(e.str());
  }
  std::string pfb = buildType1Font(encSubrs, t1glyphs);
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(pfb.data()), FT_Long(pfb.size()), 0, &face), 0);
  FT_Outline_Funcs funcs{FtSink::move, FtSink::line, FtSink::conic, FtSink::cubic, 0, 0};
  for (size_t i = 0; i < t1gids.size(); ++i) {
    int gid = t1gids[i];
    SCOPED_TRACE("FreeType glyph " + std::to_string(gid));
    std::string name = i == 0 ? ".notdef" : "g" + std::to_string(i);
    FT_UInt index = FT_Get_Name_Index(face, name.c_str());
    if (i != 0) {
      ASSERT_NE(index, 0u);
    }
    ASSERT_EQ(FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
    FtSink sink;
    ASSERT_EQ(FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink), 0);
    EXPECT_EQ(double(face->glyph->metrics.horiAdvance), std::round(o.width[gid]));
    Outline a = normalise(sink.o), b = normalise(o.outline[gid]);
    double d = difference(a, b);
    EXPECT_EQ(d, 0) << "FreeType: " << describe(a) << "\nfontTools: " << describe(b);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);

  // t1disasm decodes every charstring of that font.
  std::string pfbPath = testing::TempDir() + "cff_t1_" + std::to_string(getpid()) + "_" + std::to_string(off) + ".pfb";
  {
    std::ofstream w(pfbPath, std::ios::binary);
    w << pfb;
  }
  const fptest::CommandOutput disasm = fptest::RunCommand("t1disasm " + pfbPath + " 2>&1");
  const std::string& text = disasm.text;
  EXPECT_EQ(disasm.status, 0) << text.substr(0, 500);
  std::remove(pfbPath.c_str());
  EXPECT_NE(text.find("/g" + std::to_string(t1gids.size() - 1) + " {"), std::string::npos);
  EXPECT_NE(text.find("hsbw"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Fonts, CFFInstalled, testing::ValuesIn(kFaces), [](const auto& info) {
  std::string n = std::filesystem::path(info.param.path).stem().string() + "_" + std::to_string(info.param.face + 1);
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

}  // namespace

}  // namespace cff_installed_test
