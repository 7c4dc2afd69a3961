// CID-keyed CFF subsets: layout cases on Noto Sans CJK, checked by our reader,
// by fontTools' cffLib against the source and by FreeType against the source
// outlines.
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <corelib/qxmemstream.h>

#include <filesystem>
#include <sstream>

#include "cff_subset.h"
#include "cff_table.h"
#include "cff_test_util.h"
#include "fptest/run_command.h"

namespace cff_subset_test {

namespace {

using namespace QXFontService_NS;
using namespace cff_test;
using QXCommonNS::QXStrStream;

const char* kNoto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const int kNotoFace = 0;

struct Source {
  std::string file;
  uint32_t offset = 0, length = 0;
  std::unique_ptr<QXStrStream> in;
  FS_CFFTable table;
  FS_CFFData data;

  bool open(const char* path, int face) {
    file = readFile(path);
    if (!findCFFTable(file, face, offset, length)) return false;
    in = std::make_unique<QXStrStream>(file, false);
    return data.read(*in, offset, length) && FS_CFFTable::locate(*in, offset, length, table);
  }
};

std::string subset(Source& src, const std::vector<uint16_t>& cids) {
  QXMemStream out;
  if (!FS_WriteCFFSubset(src.table, src.data, cids, out)) return "";
  std::string s;
  out.appendToString(s);
  return s;
}

std::string run(const std::string& cmd) { return fptest::RunCommand(cmd).text; }

struct Outliner {
  Outline o;
  static int move(const FT_Vector* p, void* u) { return add(u, 'M', {p}); }
  static int line(const FT_Vector* p, void* u) { return add(u, 'L', {p}); }
  static int conic(const FT_Vector* a, const FT_Vector* p, void* u) { return add(u, 'Q', {a, p}); }
  static int cubic(const FT_Vector* a, const FT_Vector* b, const FT_Vector* p, void* u) { return add(u, 'C', {a, b, p}); }
  static int add(void* u, char op, std::initializer_list<const FT_Vector*> pts) {
    Segment s{op, {}};
    for (const FT_Vector* v : pts) {
      s.pts.push_back(double(v->x));
      s.pts.push_back(double(v->y));
    }
    static_cast<Outliner*>(u)->o.push_back(s);
    return 0;
  }
};

bool outline(FT_Face face, unsigned glyph, Outline& o, long& advance) {
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING)) return false;
  FT_Outline_Funcs funcs{Outliner::move, Outliner::line, Outliner::conic, Outliner::cubic, 0, 0};
  Outliner sink;
  if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink)) return false;
  o = sink.o;
  advance = face->glyph->metrics.horiAdvance;
  return true;
}

class CFFSubset : public testing::Test {
protected:
  void SetUp() override {
    if (!std::filesystem::exists(kNoto)) GTEST_SKIP() << kNoto << " is not installed";
    ASSERT_TRUE(src.open(kNoto, kNotoFace));
    ASSERT_TRUE(src.data.isCIDKeyed);
  }
  Source src;
};

TEST_F(CFFSubset, KeptCIDsCharsetAndFDSelect) {
  struct Case {
    const char* what;
    std::vector<uint16_t> cids;
    std::vector<uint16_t> kept;
    int charsetFormat;
  };
  std::vector<uint16_t> run300, spread300;
  for (int c = 1000; c < 1300; ++c) run300.push_back(uint16_t(c));
  for (int c = 0; c < 300; ++c) spread300.push_back(uint16_t(2000 + c + c / 200));  // runs of 200
  const Case kCases[] = {
      {"duplicates, 0 and 0xFFFF", {300, 5, 5, 0, 0xFFFF}, {5, 300}, 1},
      {"a run of 300", run300, run300, 2},
      {"300 CIDs in short runs", spread300, spread300, 1},
      {"nothing but .notdef", {0, 0xFFFF}, {}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string out = subset(src, c.cids);
    ASSERT_FALSE(out.empty());
    QXStrStream in(out, false);
    FS_CFFData d;
    ASSERT_TRUE(d.read(in, 0, out.size()));
    EXPECT_TRUE(d.isCIDKeyed);
    FS_CFFTable t;
    ASSERT_TRUE(FS_CFFTable::locate(in, 0, out.size(), t));
    FS_CFFIndexInfo cs;
    ASSERT_TRUE(FS_ReadCFFIndex(t, uint64_t(d.topInt(FS_T1K_CharStrings)), cs));
    EXPECT_EQ(cs.count(), c.kept.size() + 1);
    uint8_t format = 0xFF;
    ASSERT_TRUE(t.readAt(uint64_t(d.topInt(FS_T1K_charset)), 1, &format));
    EXPECT_EQ(format, c.charsetFormat);
    for (size_t k = 0; k < c.kept.size(); ++k) EXPECT_EQ(d.getStringID(uint16_t(k + 1)), c.kept[k]);
    // Each new glyph keeps the Font DICT of its source glyph.
    FS_CFFFDSelect srcSel, newSel;
    ASSERT_TRUE(FS_ReadCFFFDSelect(src.table, src.data, srcSel));
    ASSERT_TRUE(FS_ReadCFFFDSelect(t, d, newSel));
    EXPECT_EQ(newSel.format, 3);
    for (size_t k = 0; k < c.kept.size(); ++k)
      EXPECT_EQ(newSel.lookup(uint16_t(k + 1)), srcSel.lookup(src.data.getGlyphIDFromCID(c.kept[k])));
    // Font DICTs and Private DICTs read back as in the source; the local
    // subroutines are those the kept glyphs call, renumbered (the outline
    // test below checks what they draw).
    std::vector<FS_CFFFontDict> a, b;
    ASSERT_TRUE(FS_ReadCFFFDArray(src.table, src.data, a));
    ASSERT_TRUE(FS_ReadCFFFDArray(t, d, b));
    ASSERT_EQ(a.size(), b.size());
    for (size_t j = 0; j < a.size(); ++j) {
      // Only the local subroutines' offset may move.
      QXValue pa = a[j].privateDict, pb = b[j].privateDict;
      pa.removeNamedItem(QXCommonNS::QXName(static_cast<QXCommonNS::QXNameEnum>(FS_T1K_Subrs)));
      pb.removeNamedItem(QXCommonNS::QXName(static_cast<QXCommonNS::QXNameEnum>(FS_T1K_Subrs)));
      EXPECT_TRUE(pa == pb) << j;
      EXPECT_LE(b[j].localSubrs.size(), a[j].localSubrs.size()) << j;
    }
  }
}

TEST_F(CFFSubset, FontToolsAndFreeTypeSeeTheSourceOutlines) {
  std::vector<uint16_t> cids;
  for (int c = 1; c < 65000; c += 331) cids.push_back(uint16_t(c));
  for (int c = 13000; c < 13040; ++c) cids.push_back(uint16_t(c));
  std::string out = subset(src, cids);
  ASSERT_FALSE(out.empty());
  std::sort(cids.begin(), cids.end());
  cids.erase(std::unique(cids.begin(), cids.end()), cids.end());

  std::string path = testing::TempDir() + "cff_subset_test_" + std::to_string(getpid()) + ".cff";
  {
    std::ofstream w(path, std::ios::binary);
    w << out;
  }
  std::string report = run(std::string(GLYPHSVC_PYTHON) + " '" FORMPEN_SOURCE_DIR "/glyphsvc/tests/cff_subset_oracle.py' " + path + " " + kNoto + " " +
                           std::to_string(kNotoFace) + " 2>&1");
  std::remove(path.c_str());
  EXPECT_NE(report.find("glyphs " + std::to_string(cids.size() + 1) + "\n"), std::string::npos) << report;
  EXPECT_NE(report.find("same " + std::to_string(cids.size() + 1) + "\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("differ"), std::string::npos) << report;

  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face sub, whole;
  ASSERT_EQ(FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(out.data()), FT_Long(out.size()), 0, &sub), 0);
  ASSERT_EQ(FT_New_Face(lib, kNoto, kNotoFace, &whole), 0);
  // A bare CID-keyed CFF is indexed by CID in FreeType.
  EXPECT_EQ(sub->num_glyphs, FT_Long(cids.back()) + 1);
  for (size_t k = 0; k <= cids.size(); ++k) {
    SCOPED_TRACE(k);
    unsigned srcGlyph = k == 0 ? 0 : src.data.getGlyphIDFromCID(cids[k - 1]);
    Outline a, b;
    long wa = 0, wb = 0;
    ASSERT_TRUE(outline(sub, k == 0 ? 0u : cids[k - 1], a, wa));
    ASSERT_TRUE(outline(whole, srcGlyph, b, wb));
    EXPECT_EQ(wa, wb);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].pts, b[i].pts) << i;
  }
  FT_Done_Face(sub);
  FT_Done_Face(whole);
  FT_Done_FreeType(lib);
}

TEST_F(CFFSubset, DamagedSourceFails) {
  // The table cut short after its CharStrings offset: the subset fails, nothing crashes.
  std::string cut = src.file.substr(src.offset, size_t(src.data.topInt(FS_T1K_FDArray)) + 10);
  QXStrStream in(cut, false);
  FS_CFFTable t;
  ASSERT_TRUE(FS_CFFTable::locate(in, 0, cut.size(), t));
  QXMemStream out;
  EXPECT_FALSE(FS_WriteCFFSubset(t, src.data, {1, 2, 3}, out));
}

TEST(CFFSubsetWhole, CopiesTheTable) {
  std::string file = readFile(std::string(FORMPEN_TEST_DATA) + "/cff_ops.otf");
  uint32_t off, len;
  ASSERT_TRUE(findCFFTable(file, -1, off, len));
  QXStrStream in(file, false);
  FS_CFFTable t;
  ASSERT_TRUE(FS_CFFTable::locate(in, off, len, t));
  QXMemStream out;
  ASSERT_TRUE(FS_CopyCFFTable(t, out));
  std::string s;
  out.appendToString(s);
  EXPECT_EQ(s, file.substr(off, len));
  // A directory entry running past the file copies nothing.
  FS_CFFTable longer = t;
  longer.length = file.size() - off + 10;
  QXMemStream out2;
  EXPECT_FALSE(FS_CopyCFFTable(longer, out2));
}

}  // namespace

}  // namespace cff_subset_test
