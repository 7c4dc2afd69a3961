// Character maps over fixtures that each hold one cmap subtable layout.
#include <gtest/gtest.h>

#include "sfnt_test_util.h"

namespace cmap_test {

namespace {

using namespace glyphsvc_test;

struct Lookup {
  int code;
  int glyph;  // 0xFFFF: missing
};

struct CmapCase {
  const char* file;
  int format, platform, encoding;
  std::vector<Lookup> lookups;
};

// Glyph order of the fixtures: .notdef A B hira_a grin zero bullet dash uvs_alt only4
const CmapCase kCases[] = {
    {"cmap_format0.ttf", 0, 1, 0, {{'A', 1}, {'B', 2}, {'C', 0xFFFF}, {0x141, 0xFFFF}}},
    // Shift_JIS coded format 2: U+3042 is 0x82A0; a single-byte code uses high byte 0
    {"cmap_format2.ttf", 2, 3, 2, {{'A', 1}, {0x3042, 3}, {0x3000, 2}, {0, 0xFFFF}, {'B', 0xFFFF}}},
    // format 12 answers; what only format 4 has is missing; glyph 0 is missing
    {"cmap_format4_12.ttf", 12, 3, 10, {{'A', 1}, {0x1F600, 4}, {0x2603, 0xFFFF}, {'0', 0xFFFF}}},
    // (0,3) before (3,1): platform 0 with encoding 1, codes unchanged
    {"cmap_unicode_first.ttf", 4, 0, 1, {{'A', 1}, {'B', 0xFFFF}}},
    // symbol font: codes below 0xF000 move into the private area
    {"cmap_symbol.ttf", 4, 3, 0, {{'A', 1}, {0x20, 2}, {0xF041, 1}, {0x2000, 0xFFFF}}},
    {"cmap_sjis.ttf", 4, 3, 2, {{0x3042, 3}, {'A', 1}, {0x1F600, 0xFFFF}}},
    {"cmap_prc.ttf", 4, 3, 3, {{0x00B7, 6}, {0x2014, 7}}},
    {"cmap_format14.ttf", 4, 0, 1, {{0x3042, 3}, {'A', 1}}},
};

TEST(Cmap, ChoosesTheSubtableAndMapsCodes) {
  for (const CmapCase& c : kCases) {
    SCOPED_TRACE(c.file);
    LoadedFace lf = loadFace(fixture(c.file));
    ASSERT_TRUE(lf.loaded) << lf.owner->lastDetail;
    const FS_SfntCmap& cmap = lf.face->cmap;
    EXPECT_EQ(cmap.getActiveFormat(), c.format);
    EXPECT_EQ(cmap.getPlatformID(), c.platform);
    EXPECT_EQ(cmap.getEncodingID(), c.encoding);
    for (const Lookup& l : c.lookups) {
      SCOPED_TRACE(l.code);
      EXPECT_EQ(lf.face->lookupGlyph(l.code), l.glyph);
    }
  }
}

TEST(Cmap, ConvertsCodesForCJKEncodedSubtables) {
  LoadedFace sjis = loadFace(fixture("cmap_sjis.ttf"));
  ASSERT_TRUE(sjis.loaded);
  EXPECT_EQ(sjis.face->cmap.convertCode(0x3042), 0x82A0);
  EXPECT_EQ(sjis.face->cmap.convertCode(0x1F600), 0);
  LoadedFace prc = loadFace(fixture("cmap_prc.ttf"));
  ASSERT_TRUE(prc.loaded);
  EXPECT_EQ(prc.face->cmap.convertCode(0x00B7), 0xA1A4);
  LoadedFace sym = loadFace(fixture("cmap_symbol.ttf"));
  ASSERT_TRUE(sym.loaded);
  EXPECT_EQ(sym.face->cmap.convertCode(0x41), 0xF041);
  EXPECT_EQ(sym.face->cmap.convertCode(0x2000), 0x2000);
}

TEST(Cmap, ZeroGlyphIsKeptWhenTheFontEntryAsks) {
  LoadedFace lf = loadFace(fixture("cmap_format4_12.ttf"), kSfntFileTrueType, 0, false);
  ASSERT_TRUE(lf.read);
  lf.owner->useZero = true;
  QXCommonNS::QXError e;
  ASSERT_TRUE(lf.face->readTables(e, nullptr));  // opens its own file and takes the setting
  EXPECT_EQ(lf.face->lookupGlyph('0'), 0);
}

TEST(Cmap, VariationSequences) {
  LoadedFace lf = loadFace(fixture("cmap_format14.ttf"));
  ASSERT_TRUE(lf.loaded);
  EXPECT_TRUE(lf.face->hasVariationSelector());
  EXPECT_EQ(lf.face->variationSequence(0x3042, 0xFE00), 3);  // default: the base glyph
  EXPECT_EQ(lf.face->variationSequence(0x3042, 0xFE01), 8);  // its own glyph
  EXPECT_EQ(lf.face->variationSequence(0x3042, 0xFE02), 0xFFFF);
  EXPECT_EQ(lf.face->variationSequence('A', 0xFE01), 0xFFFF);
}

TEST(Cmap, EmbeddableCharacterCount) {
  LoadedFace f0 = loadFace(fixture("cmap_format0.ttf"));
  ASSERT_TRUE(f0.loaded);
  EXPECT_EQ(f0.face->getEmbedableCharCount(), 3u);  // 1 + two mapped bytes
  LoadedFace f12 = loadFace(fixture("cmap_format4_12.ttf"));
  ASSERT_TRUE(f12.loaded);
  EXPECT_GE(f12.face->getEmbedableCharCount(), 4u);
}

}  // namespace

}  // namespace cmap_test
