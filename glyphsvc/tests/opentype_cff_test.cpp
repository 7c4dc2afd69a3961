// The CFF answers of FS_OpenType on the installed OpenType CFF fonts (Noto CJK
// collection members, CID-keyed; URW fonts, name-keyed) against fontTools.
#include <gtest/gtest.h>

#include <corelib/qxmemstream.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

#include "cff_test_util.h"
#include "collection_font.h"
#include "opentype_font.h"
#include "fptest/run_command.h"

namespace opentype_cff_test {

namespace {

using namespace cff_test;
using QXCommonNS::QXMemStream;
using QXCommonNS::QXPtr;
using QXCommonNS::QXStrStream;

struct Case {
  const char* path;
  int face;  // -1: a single font
  bool cid;
};

const Case kCases[] = {
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0, true},
    {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc", 1, true},
    {"/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf", -1, false},
    {"/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf", -1, false},
};

std::string run(const std::string& cmd) { return fptest::RunCommand(cmd).text; }

// A temporary file of this process and case (ctest runs the cases at once).
std::string tempPath(const Case& c, const char* what) {
  return testing::TempDir() + "opentype_cff_" + std::to_string(getpid()) + "_" +
         std::to_string(std::hash<std::string>()(c.path)) + "_" + std::to_string(c.face) + what;
}

std::string bytesOf(QXMemStream& s) {
  std::string b;
  s.appendToString(b);
  return b;
}

// fontTools' view of the face: "ros REGISTRY ORDERING SUPPLEMENT" (or "ros -")
// and the raw 'CFF ' table written to rawPath.
std::string oracle(const Case& c, const std::string& rawPath) {
  std::string py =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "f = TTFont(sys.argv[1], fontNumber=int(sys.argv[2])) if int(sys.argv[2]) >= 0 else TTFont(sys.argv[1])\n"
      "open(sys.argv[3], 'wb').write(f.reader['CFF '])\n"
      "top = f['CFF '].cff.topDictIndex[0]\n"
      "ros = getattr(top, 'ROS', None)\n"
      "print('ros %s %s %d' % ros if ros else 'ros -')\n";
  const std::string script = tempPath(c, "_oracle.py");
  std::ofstream(script) << py;
  std::string report = run(std::string(GLYPHSVC_PYTHON) + " " + script + " " + c.path + " " +
                           std::to_string(c.face) + " " + rawPath + " 2>&1");
  std::remove(script.c_str());
  return report;
}

// The font opened as FS_OpenType, at its member's offset table for a collection.
QXPtr<FS_OpenType> open(const Case& c) {
  const QXUri uri(UnicodeString::fromUTF8(c.path), QXUri::FILE_PATH);
  QXPtr<FS_OpenType> f(new FS_OpenType(uri, nullptr));
  std::ifstream in(c.path, std::ios::binary);
  if (c.face >= 0) {
    unsigned char word[4];
    in.seekg(12 + 4 * c.face);
    in.read(reinterpret_cast<char*>(word), 4);
    in.seekg((uint32_t(word[0]) << 24) | (uint32_t(word[1]) << 16) | (uint32_t(word[2]) << 8) | word[3]);
  }
  QXError error;
  if (!f->readFont(error, &in)) return nullptr;
  return f;
}

class OpenTypeCFF : public testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    if (!std::filesystem::exists(GetParam().path)) GTEST_SKIP() << GetParam().path << " is not installed";
  }
};

TEST_P(OpenTypeCFF, FileTypeSystemInfoAndProgramAsFontTools) {
  const Case& c = GetParam();
  QXPtr<FS_OpenType> f = open(c);
  ASSERT_TRUE(f);
  // Before the tables are read the font counts as a plain CFF font.
  EXPECT_EQ(f->getFontFileType(), FS_FILE_OPENTYPE);
  QXError error;
  ASSERT_TRUE(f->loadFont(error, 0, nullptr)) << error.what();

  const std::string rawPath = tempPath(c, "_raw.bin");
  const std::string report = oracle(c, rawPath);
  const std::string raw = readFile(rawPath);
  std::remove(rawPath.c_str());
  ASSERT_FALSE(raw.empty()) << report;

  EXPECT_EQ(f->getFontFileType(), c.cid ? FS_FILE_OPENTYPE_CID : FS_FILE_OPENTYPE);
  EXPECT_EQ(f->isTrueTypeOrCID(), c.cid);
  EXPECT_EQ(f->isType1OrNoCID(), !c.cid);
  FS_CIDSystemInfo info;
  if (c.cid) {
    ASSERT_TRUE(f->getCIDSystemInfo(info));
    EXPECT_EQ("ros " + info.registry + " " + info.ordering + " " + std::to_string(info.supplement) + "\n", report);
  } else {
    EXPECT_FALSE(f->getCIDSystemInfo(info));
    EXPECT_EQ(report, "ros -\n");
  }
  ASSERT_NE(f->getCFFData(0), nullptr);
  EXPECT_EQ(f->getCFFData(0)->isCIDKeyed, c.cid);

  QXMemStream program;
  ASSERT_TRUE(f->getEmbedFontStream(program, 0, nullptr));
  EXPECT_TRUE(bytesOf(program) == raw);
  // The caller's stream gives the same bytes.
  std::ifstream in(c.path, std::ios::binary);
  QXMemStream fromCaller;
  ASSERT_TRUE(f->getEmbedFontStream(fromCaller, 0, &in));
  EXPECT_TRUE(bytesOf(fromCaller) == raw);

  // A name-keyed font embeds the whole table whatever glyphs are asked for.
  if (!c.cid) {
    QXMemStream embed;
    ASSERT_TRUE(f->getEmbedFont({3, 5, 7}, embed, 0, nullptr));
    EXPECT_TRUE(bytesOf(embed) == raw);
  }

  // The Global Subrs as the table's own reader sees them.
  std::vector<std::string> subrs;
  ASSERT_TRUE(f->readCFFGlobalSubrs(in, subrs));
  FS_CFFTable whole;
  QXStrStream rawIn(raw, false);
  ASSERT_TRUE(FS_CFFTable::locate(rawIn, 0, raw.size(), whole));
  std::vector<std::string> expected;
  ASSERT_TRUE(FS_ReadCFFGlobalSubrs(whole, expected));
  EXPECT_EQ(subrs, expected);
  FS_CFFIndexInfo names;
  EXPECT_FALSE(f->readCFFIndex(in, 0, names));
  ASSERT_TRUE(f->readCFFIndex(in, 4, names));
  EXPECT_EQ(names.count(), 1);
}

TEST_P(OpenTypeCFF, CIDSubsetKeepsTheOutlines) {
  const Case& c = GetParam();
  if (!c.cid) GTEST_SKIP() << "name-keyed";
  QXPtr<FS_OpenType> f = open(c);
  ASSERT_TRUE(f);
  // The subset loads the tables itself when they are not loaded yet.
  QXMemStream out;
  ASSERT_TRUE(f->getEmbedFont({34, 1200, 17, 17, 0, 0xFFFF, 14000}, out, 0, nullptr));
  const std::string path = tempPath(c, "_subset.cff");
  std::ofstream(path, std::ios::binary) << bytesOf(out);
  const std::string report = run(std::string(GLYPHSVC_PYTHON) + " '" FORMPEN_SOURCE_DIR "/glyphsvc/tests/cff_subset_oracle.py' " + path + " " +
                                 c.path + " " + std::to_string(c.face) + " 2>&1");
  std::remove(path.c_str());
  EXPECT_NE(report.find("charset 0 17 34 1200 14000\n"), std::string::npos) << report;
  EXPECT_NE(report.find("same 5\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("differ"), std::string::npos) << report;
}

// A collection's member with CFF outlines answers as the same face read as an OpenType font:
// its file type, CIDSystemInfo, whole program (fontTools' table) and subsets, byte for byte.
TEST_P(OpenTypeCFF, CollectionMemberEmbedsLikeItsOpenTypeFont) {
  const Case& c = GetParam();
  if (c.face < 0) GTEST_SKIP() << "not a collection";
  QXPtr<FS_OpenType> single = open(c);
  ASSERT_TRUE(single);
  QXPtr<FS_TrueTypeCollection> member(
      new FS_TrueTypeCollection(QXUri(UnicodeString::fromUTF8(c.path), QXUri::FILE_PATH), nullptr));
  QXError error;
  ASSERT_TRUE(member->readFont(error, nullptr)) << error.what();
  EXPECT_EQ(member->getFontFileType(), FS_FILE_TTC);
  EXPECT_EQ(member->getFaceFileType(c.face), c.cid ? FS_FILE_OPENTYPE_CID : FS_FILE_OPENTYPE);
  ASSERT_TRUE(single->loadFont(error, 0, nullptr));
  FS_CIDSystemInfo a, b;
  ASSERT_TRUE(single->getCIDSystemInfo(a));
  ASSERT_TRUE(member->getFaceCIDSystemInfo(b, c.face));
  EXPECT_EQ(a.registry + a.ordering + std::to_string(a.supplement),
            b.registry + b.ordering + std::to_string(b.supplement));

  const std::string rawPath = tempPath(c, "_member_raw.bin");
  oracle(c, rawPath);
  const std::string raw = readFile(rawPath);
  std::remove(rawPath.c_str());
  QXMemStream whole;
  ASSERT_TRUE(member->getEmbedFontStream(whole, c.face, nullptr));
  EXPECT_TRUE(!raw.empty() && bytesOf(whole) == raw);

  const FS_GlyphIDVector cids = {0, 17, 34, 1200, 14000};
  QXMemStream fromMember, fromSingle, withCmap;
  ASSERT_TRUE(member->getEmbedFont(cids, fromMember, c.face, nullptr));
  ASSERT_TRUE(single->getEmbedFont(cids, fromSingle, 0, nullptr));
  ASSERT_TRUE(member->getEmbedFontWithCmap(cids, withCmap, c.face, nullptr));
  const std::string subset = bytesOf(fromMember);
  EXPECT_TRUE(subset == bytesOf(fromSingle));
  EXPECT_TRUE(subset == bytesOf(withCmap));
  EXPECT_LT(subset.size(), raw.size());
  // A face past the collection's end has nothing to give.
  QXMemStream none;
  EXPECT_FALSE(member->getEmbedFont(cids, none, 99, nullptr));
  EXPECT_FALSE(member->getEmbedFontStream(none, 99, nullptr));
}

TEST_P(OpenTypeCFF, Type1CodesFromTheCharsetNames) {
  const Case& c = GetParam();
  if (c.cid || std::string(c.path).find("NimbusRoman") == std::string::npos) GTEST_SKIP() << "one Latin font";
  QXPtr<FS_OpenType> f = open(c);
  ASSERT_TRUE(f);
  QXError error;
  ASSERT_TRUE(f->loadFont(error, 0, nullptr));
  EXPECT_EQ(f->getEncodingScheme(0), FS_ENC_STANDARD);
  // StandardEncoding names keep their codes.
  const uint16_t glyphA = f->getGlyphID('A', false, 0);
  ASSERT_NE(glyphA, 0xFFFF);
  EXPECT_EQ(f->getType1GlyphIDCode(glyphA, 0), 65);
  EXPECT_EQ(f->getType1CharCode('A', 0), 65);
  EXPECT_EQ(f->getType1CharCode('z', 0), 'z');
  // A name StandardEncoding lacks gets the next free code, the same each time.
  const uint16_t glyphEacute = f->getGlyphID(0xE9, false, 0);
  ASSERT_NE(glyphEacute, 0xFFFF);
  const uint16_t code = f->getType1CharCode(0xE9, 0);
  EXPECT_EQ(code, 128);
  EXPECT_EQ(f->getType1CharCode(0xE9, 0), code);
  EXPECT_EQ(f->getType1GlyphIDCode(glyphEacute, 0), code);
  std::string name;
  ASSERT_TRUE(f->getType1GlyphName(0, uint8_t(code), name, 0));
  EXPECT_EQ(name, "eacute");
  ASSERT_NE(f->getType1CMapArray(0, 0), nullptr);
  // No glyph, no code.
  EXPECT_EQ(f->getType1GlyphIDCode(0xFFFF, 0), 0);
}

// cff.otf with its 'CFF ' table changed by damage (offset, length of the table).
std::string damagedFixture(void (*damage)(std::string& file, uint32_t offset, uint32_t length)) {
  std::string file = readFile(std::string(FORMPEN_TEST_DATA) + "/font_classes/cff.otf");
  uint32_t offset = 0, length = 0;
  if (!findCFFTable(file, -1, offset, length)) return std::string();
  damage(file, offset, length);
  return file;
}

TEST(OpenTypeCFFDamaged, BadTableFailsTheLoadAndCutTableIsNoProgram) {
  const QXUri uri(UnicodeString::fromUTF8(std::string(FORMPEN_TEST_DATA) + "/font_classes/cff.otf"), QXUri::FILE_PATH);
  // The Name INDEX claims an offset size of 9.
  std::string bad = damagedFixture([](std::string& f, uint32_t at, uint32_t) { f[at + 6] = 9; });
  ASSERT_FALSE(bad.empty());
  {
    QXStrStream in(bad, false);
    QXPtr<FS_OpenType> f(new FS_OpenType(uri, nullptr));
    QXError error;
    ASSERT_TRUE(f->readFont(error, &in));
    EXPECT_FALSE(f->loadFont(error, 0, &in));
    EXPECT_EQ(error.getErrorCode(), 1928);
    EXPECT_EQ(f->getFontFileType(), FS_FILE_OPENTYPE);
    QXMemStream out;
    EXPECT_FALSE(f->getEmbedFont({1}, out, 0, &in));
  }
  // The file ends inside the table: no program, whatever the caller asks.
  std::string cut = damagedFixture([](std::string& f, uint32_t at, uint32_t len) { f.resize(at + len / 2); });
  {
    QXStrStream in(cut, false);
    QXPtr<FS_OpenType> f(new FS_OpenType(uri, nullptr));
    QXError error;
    ASSERT_TRUE(f->readFont(error, &in));
    QXMemStream program, embed;
    EXPECT_FALSE(f->getEmbedFontStream(program, 0, &in));
    EXPECT_FALSE(f->getEmbedFont({1}, embed, 0, &in));
    std::vector<std::string> subrs;
    EXPECT_FALSE(f->readCFFGlobalSubrs(in, subrs));
  }
}

INSTANTIATE_TEST_SUITE_P(Installed, OpenTypeCFF, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = std::filesystem::path(info.param.path).stem().string();
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name + (info.param.face >= 0 ? "_" + std::to_string(info.param.face) : "");
                         });

}  // namespace

}  // namespace opentype_cff_test
