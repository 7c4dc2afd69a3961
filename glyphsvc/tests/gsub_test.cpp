// GSUB lookups over a feaLib-built font, and the common layout readers over
// hand-made bytes.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "gsub_lookups.h"
#include "sfnt_test_util.h"

namespace gsub_test {

namespace {

using namespace glyphsvc_test;
using namespace QXFontService_NS::FS_TrueTypeInfo;

// Glyph ids of the fixture.
enum : uint16_t { a = 1, b, c, f, i, x, y, acute, f_i, f_f_i, v1, v2 };
// Lookup indexes of the fixture.
enum { kSingle = 0, kLiga = 1, kMulti = 2, kAlt = 3, kChain1 = 5, kChain3 = 7, kReverse = 8, kSelf = 10, kSeq1 = 11 };

// Loads the face anew for each test and stops the test if the font or its GSUB table is missing,
// so the test bodies can use face and gsub() without checking for null.
class Gsub : public ::testing::Test {
protected:
  void SetUp() override {
    lf_ = loadFace(fixture("gsub_context.ttf"));
    ASSERT_TRUE(lf_.loaded) << lf_.owner->lastDetail;
    ASSERT_TRUE(lf_.face->gsub());
  }
  // Each id is paired with the class the face reports for it, so acute enters the array as class
  // 3, as it would from real text.
  GlyphIDArray glyphs(std::initializer_list<uint16_t> ids) const {
    GlyphIDArray g;
    for (uint16_t id : ids) g.push_back(id, static_cast<GlyphClassDef>(lf_.face->getGlyphClass(id)));
    return g;
  }
  static std::vector<uint16_t> ids(const GlyphIDArray& g) {
    std::vector<uint16_t> out;
    for (const auto& p : g) out.push_back(p.glyphID);
    return out;
  }
  // Holds one word per output glyph. The low 16 bits count the input glyphs that went into it, so
  // over a run they add up to the input length; the high 16 bits are non-zero for a mark that a
  // ligature stepped over.
  struct Run {
    std::vector<uint16_t> glyphs;
    std::vector<uint32_t> words;
    bool changed;
  };
  // Substitutes in place on a fresh array, so calls do not affect each other. An empty mask holds
  // back no glyph.
  Run apply(int lookup, std::initializer_list<uint16_t> in, std::vector<uint32_t> mask = {}, int alt = 1) const {
    GlyphIDArray g = glyphs(in);
    std::vector<uint32_t> words;
    bool changed = applyGSUBLookup(*lf_.face, lf_.face->gsub()->lookups, lookup, g, words, mask, alt);
    return {ids(g), words, changed};
  }
  LoadedFace lf_;
};

TEST_F(Gsub, GlyphClassesComeFromGDEF) {
  EXPECT_EQ(lf_.face->getGlyphClass(a), 1);
  EXPECT_EQ(lf_.face->getGlyphClass(f_i), 2);
  EXPECT_EQ(lf_.face->getGlyphClass(acute), 3);
  // Glyphs without a class answer -1, not 0, and so does the no-glyph id 0xFFFF.
  EXPECT_EQ(lf_.face->getGlyphClass(0), -1);
  EXPECT_EQ(lf_.face->getGlyphClass(0xFFFF), -1);
}

TEST_F(Gsub, LookupsOverTheWholeArray) {
  struct Case {
    const char* what;
    int lookup;
    std::initializer_list<uint16_t> in;
    std::vector<uint16_t> out;
    std::vector<uint32_t> words;
  };
  // In "ligature over a mark", f, f and i merge into one glyph with word 3, and acute moves behind
  // it with low half 1 and high half 1: 3 + 1 matches the four input glyphs. In the multiple case
  // c becomes x, y, a, where the first takes the 1 and the other two get 0. The self-nesting
  // lookup is there to prove that recursion ends, and it must leave the glyphs as they were.
  const Case cases[] = {
      {"single", kSingle, {a, b, a}, {x, b, x}, {1, 1, 1}},
      {"multiple: words 1, 0, 0", kMulti, {c, b}, {x, y, a, b}, {1, 0, 0, 1}},
      {"alternate 1", kAlt, {b}, {x}, {1}},
      {"ligature over a mark", kLiga, {f, acute, f, i}, {f_f_i, acute}, {3, 1u | (1u << 16)}},
      {"ligature of two", kLiga, {f, i, b}, {f_i, b}, {2, 1}},
      {"ligature past the end", kLiga, {f, f}, {f, f}, {1, 1}},
      {"chained format 1 with backtrack and lookahead", kChain1, {a, b, c}, {a, y, c}, {1, 1, 1}},
      {"chained format 1 without its backtrack", kChain1, {b, c}, {b, c}, {1, 1}},
      {"chained format 3", kChain3, {y, x}, {c, x}, {1, 1}},
      {"reverse chaining", kReverse, {a, a, b}, {a, y, b}, {1, 1, 1}},
      {"context record at sequence index 1", kSeq1, {b, a, c}, {b, x, c}, {1, 1, 1}},
      {"self-nesting context stops", kSelf, {a, b}, {a, b}, {1, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Run r = apply(k.lookup, k.in);
    EXPECT_EQ(r.glyphs, k.out);
    EXPECT_EQ(r.words, k.words);
    // The return value must agree with the ids: a lookup that matches nothing, or nests without
    // effect, may not report a change.
    EXPECT_EQ(r.changed, r.glyphs != std::vector<uint16_t>(k.in));
  }
}

TEST_F(Gsub, MaskedGlyphsStartNoSubstitution) {
  // A non-zero mask word keeps a substitution from starting at its glyph, so the middle a survives
  // while its neighbours become x.
  Run r = apply(kSingle, {a, a, a}, {0, 5, 0});
  EXPECT_EQ(r.glyphs, (std::vector<uint16_t>{x, a, x}));
  // Alternates count from 1: 1 gives x and 2 gives y, while 0 and a number past the last alternate
  // leave the glyph unchanged.
  EXPECT_EQ(apply(kAlt, {b}, {}, 0).glyphs, (std::vector<uint16_t>{b}));
  EXPECT_EQ(apply(kAlt, {b}, {}, 2).glyphs, (std::vector<uint16_t>{y}));
  EXPECT_EQ(apply(kAlt, {b}, {}, 4).glyphs, (std::vector<uint16_t>{b}));
}

TEST_F(Gsub, OnePositionForms) {
  const TTI_LookupList& list = lf_.face->gsub()->lookups;
  GlyphIDArray in = glyphs({f, acute, f, i});
  int pos = 0;
  std::vector<int> stepped;
  // Works at a single position and hands the ligature back. pos moves from 0 to 4, past the whole
  // match including the mark, and stepped lists the index of the mark, 1, so that the caller can
  // put it back after the ligature.
  GlyphIDClassPair lig = applyLigatureSubst(*lf_.face, *list.get(kLiga), in, pos, stepped);
  EXPECT_EQ(lig.glyphID, f_f_i);
  EXPECT_EQ(lig.classDef, 2);
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(stepped, std::vector<int>{1});

  // The contextual step hands back the whole matched span, with the nested
  // substitution at its own sequence index.
  GlyphIDArray ctx = glyphs({c, b, a, c});
  GlyphIDArray out;
  pos = 1;
  // The match starts at index 1 and covers b and a, so the result is 2 and pos goes to 3; only a,
  // at sequence index 1, is replaced.
  EXPECT_EQ(applyContextSubst(*lf_.face, list, *list.get(kSeq1), ctx, pos, out, stepped), 2);
  EXPECT_EQ(ids(out), (std::vector<uint16_t>{b, x}));
  EXPECT_EQ(pos, 3);
  // c at index 0 does not start the context: the result is 0 and pos stays put, which leaves
  // moving on to the caller.
  pos = 0;
  EXPECT_EQ(applyContextSubst(*lf_.face, list, *list.get(kSeq1), ctx, pos, out, stepped), 0);
  EXPECT_EQ(pos, 0);
}

TEST_F(Gsub, VerticalSubstituteFromTheFirstVertFeature) {
  EXPECT_TRUE(lf_.face->hasVerticalGlyph());
  EXPECT_EQ(lf_.face->getGlyphID(0x3001, true), v2);
  EXPECT_EQ(lf_.face->getGlyphID(0x3001, false), v1);
  // A glyph without a vertical form answers 0xFFFF here, while getGlyphID with the vertical flag
  // falls back to the ordinary glyph, as the next check shows.
  EXPECT_EQ(lf_.face->getVerticalSubstitute(a), 0xFFFF);
  EXPECT_EQ(lf_.face->getGlyphID('a', true), a);
}

// GSUB and GPOS are parsed at their first use, from the bytes read with the tables: the face
// never opens its file again for them, and threads asking at once get the same tables.
TEST(GsubLazy, ParsedOnceAtFirstUseWithoutReopening) {
  // Runs once with tables read from the caller's stream and once with tables the face reads
  // through its owner, which costs one open. The count is taken before gsub() is first called, so
  // a later open would show.
  for (const bool fromOwner : {false, true}) {
    LoadedFace lf = loadFace(fixture("gsub_context.ttf"), kSfntFileTrueType, 0, !fromOwner);
    ASSERT_TRUE(lf.read);
    if (fromOwner) {
      ASSERT_TRUE(lf.face->readTables(lf.error, nullptr)) << lf.owner->lastDetail;
    }
    const int opens = lf.owner->opens;
    EXPECT_EQ(opens, fromOwner ? 1 : 0);
    // Each thread writes its own slot and all are joined before the slots are read, so the vector
    // needs no lock. It has its full size from the start, since growing it would move slots under
    // running threads.
    std::vector<const TTI_LayoutTable*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
      threads.emplace_back([&, t] { seen[t] = lf.face->gsub(); });
    for (std::thread& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (const TTI_LayoutTable* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_FALSE(seen[0]->lookups.lookups.empty());
    EXPECT_EQ(lf.owner->opens, opens);
  }
  // Before the tables are read there is nothing to parse, and nothing is kept from asking.
  LoadedFace early = loadFace(fixture("gsub_context.ttf"), kSfntFileTrueType, 0, false);
  ASSERT_TRUE(early.read);
  EXPECT_EQ(early.face->gsub(), nullptr);
  ASSERT_TRUE(early.face->readTables(early.error, nullptr));
  EXPECT_NE(early.face->gsub(), nullptr);
}

TEST(OtlCommon, ClassDefFormat1AnswersItsClassValues) {
  const uint8_t bytes[] = {0, 1, 0, 10, 0, 3, 0, 1, 0, 2, 0, 0};
  // Starts out true so that the later check proves the reader resets it: an absent table is not a
  // bad one.
  bool bad = true;
  std::unique_ptr<TTI_ClassDef> cd(readClassDef(bytes, sizeof bytes, 0 + 0, &bad));
  // offset 0 means none
  EXPECT_FALSE(cd);
  EXPECT_FALSE(bad);
  // Two filler bytes move the table to offset 2, because offset 0 would read as no table.
  uint8_t padded[2 + sizeof bytes] = {0xEE, 0xEE};
  std::copy(bytes, bytes + sizeof bytes, padded + 2);
  cd.reset(readClassDef(padded, sizeof padded, 2, &bad));
  ASSERT_TRUE(cd);
  EXPECT_EQ(cd->getClass(9), -1);
  EXPECT_EQ(cd->getClass(10), 1);
  EXPECT_EQ(cd->getClass(11), 2);
  // Glyph 12 is listed with class 0, which is not the same as the -1 for glyphs 9 and 13 outside
  // the listed range.
  EXPECT_EQ(cd->getClass(12), 0);
  EXPECT_EQ(cd->getClass(13), -1);
}

TEST(OtlCommon, TablesThatDoNotFitAreRejected) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case coverages[] = {
      {"format 1 count past the end", {0xEE, 0xEE, 0, 1, 0, 9, 0, 1}},
      {"format 2 count past the end", {0xEE, 0xEE, 0, 2, 0, 2, 0, 1, 0, 2, 0, 0}},
      {"format 3", {0xEE, 0xEE, 0, 3, 0, 0}},
      {"header past the end", {0xEE, 0xEE, 0}},
  };
  for (const Case& k : coverages) {
    SCOPED_TRACE(k.what);
    // Both readers get the same bytes. readCoverage can only answer null, while readClassDef also
    // sets bad, which separates a broken table from one that is absent.
    EXPECT_EQ(readCoverage(k.bytes.data(), k.bytes.size(), 2), nullptr);
    bool bad = false;
    EXPECT_EQ(readClassDef(k.bytes.data(), k.bytes.size(), 2, &bad), nullptr);
    EXPECT_TRUE(bad);
  }
  // A GSUB header whose lookup list lies past the table is no table at all.
  const uint8_t gsub[] = {0, 1, 0, 0, 0, 0, 0, 0, 0xFF, 0xF0};
  TTI_LayoutTable layout;
  EXPECT_FALSE(readLayoutTable(layout, gsub, sizeof gsub, true, GSUB_createSubTable));
}

}  // namespace

}  // namespace gsub_test
