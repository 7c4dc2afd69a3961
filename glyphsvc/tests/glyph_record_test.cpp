/*
 * Checks what one glyph position record holds after each way of changing it, then the arrays of
 * glyph id and class pairs. The record splits its horizontal pen movement into move X1, which
 * shifts the glyph, and move X2, which carries the rest; getMoveX is their sum. Setting, clearing
 * or ignoring a glyph zeroes the flag, and addPosition reads that flag to choose between replacing
 * a placement and adding to it. readGIDs fills an array from a vector of such records, and the
 * class in a record without a glyph decides whether it is taken over.
 */
#include <gtest/gtest.h>

#include "glyphsvc/glyph_record.h"

namespace glyph_record_test {

using namespace QXFontService_NS;

namespace {

// Marks a value as not given: a coordinate passed as N stays as it was, so move Y stays 3 in the
// rows below that omit the y placement.
constexpr int N = GLYPH_POSITION_NO_VALUE;

TEST(GlyphIDPosition, DefaultsAndConstructors) {
  GlyphIDPosition p;
  EXPECT_FALSE(p.hasGlyph());
  EXPECT_FALSE(p.hasGlyphInfo());
  EXPECT_EQ(p.getGlyphID(), 0xFFFF);
  EXPECT_EQ(p.getGlyphClassDef(), GLYPH_CLASS_UNKNOWN);
  EXPECT_EQ(p.getDecompositionType(), U_DT_ISOLATED);
  EXPECT_EQ(p.getJoiningGroup(), U_JG_NO_JOINING_GROUP);
  EXPECT_EQ(p.getCorrespondLength(), 0);
  EXPECT_EQ(p.getWidth(), 0);
  EXPECT_EQ(p.getMoveX1(), 0);
  EXPECT_EQ(p.getMoveX2(), 0);
  EXPECT_EQ(p.getMoveY(), 0);
  EXPECT_EQ(p.getFlag(), 0);
  EXPECT_EQ(p.getSkipInfo(), 0);
  EXPECT_EQ(p.getCompInfo(), 0);

  // The width given here also becomes move X2, so the pen advances by 500 although no glyph is
  // set.
  GlyphIDPosition q(2, 500);
  EXPECT_EQ(q.getCorrespondLength(), 2);
  EXPECT_EQ(q.getWidth(), 500);
  EXPECT_EQ(q.getMoveX1(), 0);
  EXPECT_EQ(q.getMoveX2(), 500);
  EXPECT_EQ(q.getMoveX(), 500);
  EXPECT_FALSE(q.hasGlyph());
}

TEST(GlyphIDPosition, SixteenBitFieldsWrap) {
  GlyphIDPosition p;
  p.setMoveX1(0x12345);  // low 16 bits kept
  EXPECT_EQ(p.getMoveX1(), 0x2345);
  p.setMoveX1(32767);
  // 32767 + 1 wraps to the lowest signed 16-bit value instead of stopping at the highest.
  p.addMoveX1(1);
  EXPECT_EQ(p.getMoveX1(), -32768);
  // The pen movement is the 32-bit sum of the two parts.
  p.setMoveX2(-32768);
  // -32768 + -32768 = -65536, which a 16-bit sum would have turned into 0.
  EXPECT_EQ(p.getMoveX(), -65536);
  p.setCorrespondLength(65535);
  EXPECT_EQ(p.getCorrespondLength(), -1);
  p.incLength();
  EXPECT_EQ(p.getCorrespondLength(), 0);
  p.setFlag(0x18000);  // only the low 16 bits reach the flag
  EXPECT_EQ(p.getFlag(), 0x8000);
}

TEST(GlyphIDPosition, FlagBitsAccumulateUntilAGlyphIsSet) {
  GlyphIDPosition p;
  p.setFlag(0x8000);
  // setFlag ORs into what is there, 0x8000 | 0x0001 = 0x8001, so a bit cannot be taken away by
  // setting another value.
  p.setFlag(0x0001);
  EXPECT_EQ(p.getFlag(), 0x8001);
  p.setGlyphID(7);
  p.setGlyphClassDef(GLYPH_CLASS_BASE);
  EXPECT_EQ(p.getFlag(), 0x8001);  // plain setters keep the flag
  p.setGlyph(7, GLYPH_CLASS_BASE, 300, false);
  EXPECT_EQ(p.getFlag(), 0);
  p.setFlag(0x4000);
  p.clearGlyph();
  EXPECT_EQ(p.getFlag(), 0);
  EXPECT_EQ(p.getGlyphClassDef(), GLYPH_CLASS_UNKNOWN);
  // clearGlyph has just zeroed the flag, so it is set again to make the reset done by ignoreGlyph
  // visible.
  p.setFlag(0x4000);
  p.setMoveY(9);
  p.ignoreGlyph();
  EXPECT_EQ(p.getFlag(), 0);
  EXPECT_EQ(p.getMoveY(), 0);
  EXPECT_EQ(p.getGlyphID(), 0xFFFF);
  EXPECT_EQ(p.getGlyphClassDef(), GLYPH_CLASS_IGNORED);
}

TEST(GlyphIDPosition, SetGlyphForms) {
  struct Case {
    unsigned short glyph;
    int width;
    bool noAdvance;
    int wantWidth, wantX2;
  };
  const Case cases[] = {
      {7, 600, false, 600, 600},
      {7, 600, true, 600, 0},
      {0xFFFF, 600, false, 0, 0},
      {0xFFFF, 600, true, 0, 0},
  };
  // Every field gets a non-default value first, so that a reset can be told from a field never
  // touched. setGlyph brings the length from 5 to 1 but leaves decomposition type and joining
  // group alone. Without an advance the width stays 600 and only move X2 drops to 0; glyph 0xFFFF
  // zeroes both, yet still stores the class it was given.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.glyph << " " << c.noAdvance);
    GlyphIDPosition p(5, 100);
    p.setMoveX1(11);
    p.setMoveY(12);
    p.setSkipInfo(2);
    p.setCompInfo(3);
    p.setFlag(0x2000);
    p.setDecompositionType(U_DT_FINAL);
    p.setJoiningGroup(U_JG_BEH);
    p.setGlyph(c.glyph, GLYPH_CLASS_MARK, c.width, c.noAdvance);
    EXPECT_EQ(p.getCorrespondLength(), 1);
    EXPECT_EQ(p.getGlyphID(), c.glyph);
    EXPECT_EQ(p.getGlyphClassDef(), GLYPH_CLASS_MARK);
    EXPECT_EQ(p.getWidth(), c.wantWidth);
    EXPECT_EQ(p.getMoveX1(), 0);
    EXPECT_EQ(p.getMoveX2(), c.wantX2);
    EXPECT_EQ(p.getMoveY(), 0);
    EXPECT_EQ(p.getFlag(), 0);
    EXPECT_EQ(p.getSkipInfo(), 0);
    EXPECT_EQ(p.getCompInfo(), 0);
    EXPECT_EQ(p.getDecompositionType(), U_DT_FINAL);
    EXPECT_EQ(p.getJoiningGroup(), U_JG_BEH);
  }

  GlyphIDPosition p(4, 100);
  p.setMoveX1(5);
  p.setMoveY(6);
  p.setFlag(0x1000);
  p.setGlyph2(GlyphIDClassPair(9, GLYPH_CLASS_LIGATURE), 700);
  EXPECT_EQ(p.getCorrespondLength(), 4);  // kept by setGlyph2
  EXPECT_EQ(p.getGlyphID(), 9);
  EXPECT_EQ(p.getWidth(), 700);
  EXPECT_EQ(p.getMoveX1(), 0);
  EXPECT_EQ(p.getMoveX2(), 700);
  EXPECT_EQ(p.getMoveY(), 0);
  EXPECT_EQ(p.getFlag(), 0);
  // A default pair gets the same treatment as glyph 0xFFFF above: the 700 passed in is dropped.
  p.setGlyph2(GlyphIDClassPair(), 700);
  EXPECT_EQ(p.getWidth(), 0);
  EXPECT_EQ(p.getMoveX2(), 0);
}

// Start state: width 500, move X1 10, move X2 490, move Y 3.
struct AddCase {
  const char* name;
  bool absolute;
  bool useAddPosition2;
  int xPlacement, yPlacement, xAdvance;
  int wantX1, wantX2, wantY;
};
// A placement moves the glyph without moving the pen: what X1 gains, X2 loses, and the advance is
// then added to X2. For "abs x with advance 40", X1 goes from 10 to 30, so X2 is 490 - 20 + 40 =
// 510 and the sum is 500 + 40. For "rel all", X1 is 10 - 5 = 5 and X2 is 490 + 5 + 20 = 515. The
// advance is added in absolute mode too.
const AddCase kAddCases[] = {
    {"abs y only", true, false, N, 5, N, 10, 490, 5},
    {"rel y only", false, false, N, 5, N, 10, 490, 8},
    {"abs x keeps pen", true, false, 30, N, N, 30, 470, 3},
    {"abs x with advance 0", true, false, 30, N, 0, 30, 470, 3},
    {"abs x with advance 40", true, false, 30, N, 40, 30, 510, 3},
    {"abs advance only", true, false, N, N, 40, 10, 530, 3},
    {"abs nothing", true, false, N, N, N, 10, 490, 3},
    {"rel x moves glyph", false, false, 30, N, N, 40, 460, 3},
    {"rel advance", false, false, N, N, 40, 10, 530, 3},
    {"rel all", false, false, -5, -7, 20, 5, 515, -4},
    // addPosition2 ignores the flag.
    {"pos2 in abs mode", true, true, 30, 5, 40, 40, 500, 8},
};

TEST(GlyphIDPosition, AddPositionCases) {
  for (const AddCase& c : kAddCases) {
    SCOPED_TRACE(c.name);
    GlyphIDPosition p(1, 500);
    p.setMoveX1(10);
    p.setMoveX2(490);
    p.setMoveY(3);
    if (c.absolute) p.setFlag(GLYPH_FLAG_OTL_MODE);
    if (c.useAddPosition2)
      p.addPosition2(c.xPlacement, c.yPlacement, c.xAdvance, 12345);
    else
      p.addPosition(c.xPlacement, c.yPlacement, c.xAdvance, 12345);
    // The 12345 passed as the fourth argument must not show up in any of these fields.
    EXPECT_EQ(p.getMoveX1(), c.wantX1);
    EXPECT_EQ(p.getMoveX2(), c.wantX2);
    EXPECT_EQ(p.getMoveY(), c.wantY);
    // An advance changes the pen movement but not the glyph's own width.
    EXPECT_EQ(p.getWidth(), 500);
  }
}

TEST(GlyphIDArray, InsertAndErase) {
  GlyphIDArray a;
  a.push_back(1, GLYPH_CLASS_BASE);
  a.push_back(GlyphIDClassPair(2, GLYPH_CLASS_BASE));
  a.insert(-1, 3, GLYPH_CLASS_MARK);  // appends
  a.insert(a.size(), 4, GLYPH_CLASS_MARK);  // appends
  a.insert(0, 5, GLYPH_CLASS_LIGATURE);  // front
  a.insert(2, 6, GLYPH_CLASS_NONE);
  // The steps give 1 2, then 1 2 3 4 after the two appends, then 5 1 2 3 4, and last 6 goes in
  // before index 2.
  std::vector<int> ids;
  for (const GlyphIDClassPair& p : a) ids.push_back(p.glyphID);
  EXPECT_EQ(ids, (std::vector<int>{5, 1, 6, 2, 3, 4}));

  // The second argument is an end index, not a count, so 3,3 is empty and 4,2 is reversed; both
  // remove nothing. Then 1,3 takes out ids 1 and 6, and a start of -5 counts as 0.
  a.erase(3, 3);
  a.erase(4, 2);
  EXPECT_EQ(a.size(), 6);
  a.erase(1, 3);
  EXPECT_EQ(a.size(), 4);
  EXPECT_EQ(a[1].glyphID, 2);
  a.erase(2, 100);  // clipped to the end
  EXPECT_EQ(a.size(), 2);
  a.erase(-5, 1);
  ASSERT_EQ(a.size(), 1);
  EXPECT_EQ(a.at(0).glyphID, 2);

  GlyphIDArray n(3);
  EXPECT_EQ(n.size(), 3);
  EXPECT_FALSE(n[2].hasGlyph());
  EXPECT_EQ(n[2].classDef, GLYPH_CLASS_UNKNOWN);
  n.clear();
  EXPECT_TRUE(n.empty());
}

TEST(GlyphIDArray, ReadGIDsKeepsOrDropsUnmapped) {
  std::vector<GlyphIDPosition> positions(3);
  positions[0].clearGlyph();   // 0xFFFF, -1
  positions[1].ignoreGlyph();  // 0xFFFF, -2
  positions[2].setGlyph(7, GLYPH_CLASS_BASE, 100, false);

  GlyphIDArray a;
  // Both unmapped records have id 0xFFFF, so the class tells them apart: the cleared one is kept
  // when the argument is true, the ignored one is dropped either way.
  EXPECT_EQ(a.readGIDs(positions, true), 2);
  EXPECT_EQ(a[0], GlyphIDClassPair(0xFFFF, GLYPH_CLASS_UNKNOWN));
  EXPECT_EQ(a[1], GlyphIDClassPair(7, GLYPH_CLASS_BASE));
  // A result of 1 rather than 3 shows that each read replaces the earlier content.
  EXPECT_EQ(a.readGIDs(positions, false), 1);
  EXPECT_EQ(a[0].glyphID, 7);

  GlyphIDArray2 b(4);
  EXPECT_EQ(b.size(), 4);
  // One word holds two counts, 2 in the low 16 bits and 3 in the high 16 bits.
  b.info[1] = 0x00030002u;
  EXPECT_EQ(b.ligaInfo(1), 2);
  EXPECT_EQ(b.skipInfo(1), 3);
  EXPECT_EQ(b.readGIDs(positions, true), 2);
  // The words described the old glyphs by index, so they must not outlive a refill.
  EXPECT_TRUE(b.info.empty());
}

}  // namespace

}  // namespace glyph_record_test
