// The layout handle over feaLib-built fonts (one per GSUB and GPOS lookup type
// and format), judged against hb-shape, and the GPOS rules where this engine
// keeps its own model (cursive attachment, modes the engine selects by flags).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

#include "gpos_lookups.h"
#include "layout_info.h"
#include "sfnt_test_util.h"

namespace otl_layout_test {

namespace {

using namespace glyphsvc_test;
using namespace QXFontService_NS::FS_TrueTypeInfo;
using QXFontService_NS::FS_GSUBGPOSInfo;

constexpr unsigned kLatn = makeTag('l', 'a', 't', 'n');
constexpr unsigned kEng = makeTag('E', 'N', 'G', ' ');
constexpr unsigned kTest = makeTag('t', 'e', 's', 't');
// Both flags reach the engine through positions(), which sets them on each glyph of a run. A run
// with flags 0 goes through the same lookups with neither mode on.
constexpr uint16_t OTL = GLYPH_FLAG_OTL_MODE;
constexpr uint16_t LIG_MARKS = GLYPH_FLAG_LIGATURE_MARKS;

std::string otlFixture(const std::string& name) { return std::string(FORMPEN_TEST_DATA) + "/otl/" + name; }

// Glyph ids of the fixtures.
enum : uint16_t { a = 1, b, c, d, f, i, x, y, z, acute, grave, f_i };

// The four vectors run in parallel, one entry per output glyph, so index i means the same glyph in
// all of them. Values follow hb-shape's directions, with dy growing upward. Layout::shape() fills
// one for the engine and hbShape() one for the expectation.
struct Shaped {
  std::vector<int> g, dx, dy, ax;
};

// A face with its handle for (script, language).
struct Layout {
  // info stays null when the font did not load, so a test checks lf.loaded or info before it
  // relies on the handle. The defaults, latn and ENG, agree with the script and language hbShape()
  // passes to hb-shape.
  explicit Layout(const std::string& font, unsigned script = kLatn, unsigned lang = kEng)
      : lf(loadFace(otlFixture(font))) {
    if (lf.loaded) info = FS_GSUBGPOSInfo::create(*lf.face, script, lang);
  }
  // The destructor body runs before the members are destroyed, so the handle goes while lf still
  // holds its face. After a failed load this passes null.
  ~Layout() { FS_GSUBGPOSInfo::deleteGSUBGPOSInfo(info); }
  // info is a raw pointer owned by this object; a copy would release the same handle a second
  // time.
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  // The class is asked of the face, so inputs and expected values built here carry the same class
  // for the same glyph id.
  GlyphIDClassPair pair(uint16_t g) const {
    return GlyphIDClassPair(g, static_cast<GlyphClassDef>(lf.face->getGlyphClass(g)));
  }
  GlyphIDArray2 glyphs(const std::vector<uint16_t>& ids) const {
    GlyphIDArray2 out;
    for (uint16_t id : ids) out.push_back(pair(id));
    return out;
  }
  // Each glyph starts with its own advance from the face: a 500-unit glyph reports getMoveX() 500
  // until a lookup changes it. The same flags go on the whole run; MarkToLigatureComponents shows
  // how to set them per glyph afterwards.
  std::vector<GlyphIDPosition> positions(const GlyphIDArray& glyphs, uint16_t flags) const {
    std::vector<GlyphIDPosition> out;
    for (const GlyphIDClassPair& p : glyphs) {
      GlyphIDPosition r;
      r.setGlyph(p.glyphID, p.classDef, lf.face->getAdvanceWidth(p.glyphID), false);
      r.setFlag(flags);
      out.push_back(r);
    }
    return out;
  }
  // Every GSUB entry in order, then every GPOS entry, as an engine walks them.
  Shaped shape(const std::vector<int>& text, uint16_t flags) const {
    GlyphIDArray2 g;
    for (int code : text) g.push_back(pair(lf.face->lookupGlyph(code)));
    // A tag of 0 marks the end of the entries, so the walk needs no count. The GPOS loop below
    // ends the same way.
    for (int e = 0; FS_GSUBGPOSInfo::getGSUBFeatureTag(info, e) != 0; ++e) {
      // out is new for each entry, and g is replaced only after a true answer. An entry that does
      // not apply therefore hands its input unchanged to the next one.
      GlyphIDArray2 out;
      if (FS_GSUBGPOSInfo::processGSUB3(info, e, g, out, 1)) {
        // Only the glyph part of out is taken over, into a fresh array. The info words that
        // processGSUB3 returned stay behind; carried along, they could keep the next entry from
        // starting at a glyph, as ProcessGSUB3MasksStartsAndResetsWords shows for a word of 5.
        g = GlyphIDArray2();
        static_cast<GlyphIDArray&>(g) = out;
      }
    }
    // Advances are looked up after the last substitution because they belong to the glyphs that
    // remain: f and i joined into f_i take the width of the ligature, not of the letters.
    std::vector<GlyphIDPosition> pos = positions(g, flags);
    for (int e = 0; FS_GSUBGPOSInfo::getGPOSFeatureTag(info, e) != 0; ++e) FS_GSUBGPOSInfo::processGPOS3(info, e, pos);
    Shaped s;
    for (const GlyphIDPosition& r : pos) {
      s.g.push_back(r.getGlyphID());
      s.dx.push_back(r.getMoveX1());
      // getMoveY() counts downward and hb-shape's dy upward, hence the sign: a glyph raised by 100
      // has getMoveY() -100 and must compare equal to dy 100.
      s.dy.push_back(-r.getMoveY());
      s.ax.push_back(r.getMoveX());
    }
    return s;
  }

  LoadedFace lf;
  FS_GSUBGPOSInfo* info = nullptr;
};

// The integer values of one key in hb-shape's JSON output, in order.
std::vector<int> jsonField(const std::string& json, const std::string& key) {
  std::vector<int> out;
  // The quotes and the colon are part of the pattern, so key g cannot match inside a longer key.
  // It relies on output with no space before the number.
  const std::string pat = "\"" + key + "\":";
  // atoi accepts a minus sign and stops at the first character that is no digit, so the text
  // -40,"dy" yields -40.
  for (size_t at = json.find(pat); at != std::string::npos; at = json.find(pat, at + 1))
    out.push_back(std::atoi(json.c_str() + at + pat.size()));
  return out;
}

// Answers false when the command fails and also when its output holds no glyph, so that an empty
// result cannot pass for a match.
bool hbShape(const std::string& font, const std::vector<int>& text, Shaped& out) {
  std::string codes;
  for (int c : text) {
    char buf[16];
    // Each code but the first gets a comma in front: a followed by 0x301 becomes U+0061,U+0301.
    std::snprintf(buf, sizeof buf, "%sU+%04X", codes.empty() ? "" : ",", c);
    codes += buf;
  }
  std::string json;
  // Without glyph names hb-shape prints g as a number, which jsonField() needs. The test feature
  // has to be switched on by name, because a shaper does not apply an unknown feature by itself.
  // The quotes keep the font path one word for the shell.
  if (!runCommand("hb-shape --output-format=json --no-glyph-names --features=test --script=latn --language=en "
                  "--direction=ltr --unicodes=" + codes + " '" + otlFixture(font) + "'",
                  json))
    return false;
  out.g = jsonField(json, "g");
  out.dx = jsonField(json, "dx");
  out.dy = jsonField(json, "dy");
  out.ax = jsonField(json, "ax");
  return !out.g.empty();
}

// Looks at the first subtable of the first lookup that has the type and a subtable. typeid gets
// the object and not the pointer, so it names the concrete format class. The spelling of name()
// depends on the compiler, so callers search it for a part such as Format1; the empty string for
// no match fails that search.
std::string subtableName(const TTI_LookupList& list, int lookupType) {
  for (const TTI_Lookup& l : list.lookups)
    if (l.lookupType == lookupType && !l.subTables.empty() && l.subTables[0]) {
      const auto& table = *l.subTables[0];
      return typeid(table).name();
    }
  return "";
}

struct Case {
  const char* font;
  std::vector<int> text;
  // Used by the GPOS pass alone, through positions(). The substitution pass does not see these
  // flags, so the GSUB rows hold 0.
  uint16_t flags;
  bool positions;      // compare positions too (GPOS fonts)
  int lookupType;      // the type of the lookup the case is about ...
  const char* format;  // ... and its subtable's format
};

// The text of a row has to reach the lookup named at its end, or the comparison proves little
// about it. gpos2_f1.ttf appears with flags 0 and with OTL, and both must agree with hb-shape. The
// gsub7 row expects its lookup under type 1 and accepts either format, while the gpos9 row looks
// for type 9 itself. A new row needs a font name starting with gsub or gpos, since the test reads
// the table from it.
const Case kCases[] = {
    {"gsub1_f1.ttf", {'a', 'b', 'c'}, 0, false, 1, "Format1"},
    {"gsub1_f2.ttf", {'a', 'b', 'c'}, 0, false, 1, "Format2"},
    {"gsub2.ttf", {'c', 'a', 'c'}, 0, false, 2, "Format1"},
    {"gsub3.ttf", {'b', 'a'}, 0, false, 3, "Format1"},
    {"gsub4.ttf", {'f', 0x301, 'i', 'f', 'i'}, 0, false, 4, "Format1"},
    {"gsub5_f1.ttf", {'a', 'b', 'b', 'a'}, 0, false, 5, "Format1"},
    {"gsub5_f2.ttf", {'c', 'd', 'a', 'b', 'b'}, 0, false, 5, "Format2"},
    {"gsub5_f3.ttf", {'c', 'b', 'a', 'd'}, 0, false, 5, "Format3"},
    {"gsub6_f1.ttf", {'a', 'b', 'c', 'a', 'b', 'd'}, 0, false, 6, "Format1"},
    {"gsub6_f2.ttf", {'a', 'b', 'c', 'c', 'd', 'a', 'd'}, 0, false, 6, "Format2"},
    {"gsub6_f3.ttf", {'c', 'b', 'a', 'd', 'b'}, 0, false, 6, "Format3"},
    {"gsub7.ttf", {'a', 'b'}, 0, false, 1, "Format"},
    {"gsub8.ttf", {'b', 'b', 'a', 'b'}, 0, false, 8, "Format1"},
    {"gpos1_f1.ttf", {'a', 'b'}, 0, true, 1, "Format1"},
    {"gpos1_f2.ttf", {'a', 'b', 'c'}, 0, true, 1, "Format2"},
    {"gpos2_f1.ttf", {'a', 'b', 'c'}, 0, true, 2, "Format1"},
    {"gpos2_f1.ttf", {'a', 'b', 'c'}, OTL, true, 2, "Format1"},
    {"gpos2_f1_v2.ttf", {'a', 'b', 'c'}, OTL, true, 2, "Format1"},
    {"gpos2_f2.ttf", {'a', 'b', 'c', 'd', 'a', 'a'}, OTL, true, 2, "Format2"},
    {"gpos4.ttf", {'a', 0x301, 0x301, 'b', 0x301}, 0, true, 4, "Format1"},
    {"gpos5.ttf", {0xE000, 0x301}, LIG_MARKS, true, 5, "Format1"},
    {"gpos6.ttf", {'a', 0x301, 0x300}, OTL, true, 6, "Format1"},
    {"gpos7_f1.ttf", {'a', 'b', 'b'}, 0, true, 7, "Format1"},
    {"gpos7_f2.ttf", {'c', 'd', 'a', 'b'}, 0, true, 7, "Format2"},
    {"gpos7_f3.ttf", {'a', 'b', 'c', 'b'}, 0, true, 7, "Format3"},
    {"gpos8_f1.ttf", {'x', 'a', 'b', 'a', 'b'}, 0, true, 8, "Format1"},
    {"gpos8_f2.ttf", {'x', 'c', 'y', 'a', 'a'}, 0, true, 8, "Format2"},
    {"gpos8_f3.ttf", {'y', 'a', 'x', 'c', 'd'}, 0, true, 8, "Format3"},
    {"gpos9.ttf", {'a', 'b'}, 0, true, 9, "Format1"},
};

// The EXPECT checks let the loop go on to the next font, but a failed ASSERT leaves the whole
// test, so the rows after it are not run.
TEST(OtlShaping, MatchesHarfBuzzForEveryLookupTypeAndFormat) {
  if (!onPath("hb-shape")) GTEST_SKIP() << "hb-shape is not installed";
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.font);
    Layout layout(k.font);
    ASSERT_TRUE(layout.lf.loaded);
    ASSERT_TRUE(layout.info);
    // The third letter of the file name tells the tables apart: u in gsub4.ttf, o in gpos4.ttf.
    const bool gsub = k.font[2] == 'u';
    const TTI_LayoutTable* table = gsub ? layout.lf.face->gsub() : layout.lf.face->gpos();
    ASSERT_TRUE(table);
    // The font compiler may choose a subtable format by itself. This check makes sure the row
    // exercises the format it names, which matching output alone would not show.
    EXPECT_NE(subtableName(table->lookups, k.lookupType).find(k.format), std::string::npos)
        << "no lookup of type " << k.lookupType << " with a subtable of " << k.format;
    Shaped theirs;
    ASSERT_TRUE(hbShape(k.font, k.text, theirs));
    const Shaped ours = layout.shape(k.text, k.flags);
    EXPECT_EQ(ours.g, theirs.g);
    if (k.positions) {
      EXPECT_EQ(ours.ax, theirs.ax);
      EXPECT_EQ(ours.dx, theirs.dx);
      EXPECT_EQ(ours.dy, theirs.dy);
    }
  }
}

// --- the handle ------------------------------------------------------------------

TEST(OtlHandle, SelectsScriptAndLanguageSystemWithoutOtherFallback) {
  const unsigned kTrk = makeTag('T', 'R', 'K', ' '), kLiga = makeTag('l', 'i', 'g', 'a');
  Layout eng("layout_select.ttf", kLatn, kEng);
  ASSERT_TRUE(eng.info);
  EXPECT_TRUE(FS_GSUBGPOSInfo::hasGSUBInfo(eng.info));
  EXPECT_TRUE(FS_GSUBGPOSInfo::hasGPOSInfo(eng.info));
  EXPECT_TRUE(FS_GSUBGPOSInfo::hasGSUBFeature(eng.info, kTest));
  EXPECT_FALSE(FS_GSUBGPOSInfo::hasGSUBFeature(eng.info, kLiga));  // only under TRK
  Layout trk("layout_select.ttf", kLatn, kTrk);
  EXPECT_TRUE(FS_GSUBGPOSInfo::hasGSUBFeature(trk.info, kLiga));
  // A script the font does not list still yields a handle, but an empty one. It does not borrow
  // the lookups of latn, its first entry already has tag 0, and processGPOS3 answers -1.
  Layout cyrl("layout_select.ttf", makeTag('c', 'y', 'r', 'l'), kEng);
  ASSERT_TRUE(cyrl.info);
  EXPECT_FALSE(FS_GSUBGPOSInfo::hasGSUBInfo(cyrl.info));
  EXPECT_FALSE(FS_GSUBGPOSInfo::hasGPOSInfo(cyrl.info));
  EXPECT_EQ(FS_GSUBGPOSInfo::getGSUBFeatureTag(cyrl.info, 0), 0u);
  std::vector<GlyphIDPosition> none;
  EXPECT_EQ(FS_GSUBGPOSInfo::processGPOS3(cyrl.info, 0, none), -1);

  EXPECT_FALSE(FS_GSUBGPOSInfo::hasGSUBInfo(nullptr));
  EXPECT_FALSE(FS_GSUBGPOSInfo::hasGPOSInfo(nullptr));
  EXPECT_FALSE(FS_GSUBGPOSInfo::hasMorxInfo(eng.info));
  // out is filled beforehand so that the check after the call can show that a refused processMorx
  // leaves it as it was.
  GlyphIDArray in = eng.glyphs({a, b}), out = eng.glyphs({c});
  EXPECT_FALSE(FS_GSUBGPOSInfo::processMorx(eng.info, in, out));
  EXPECT_EQ(out, eng.glyphs({c}));
  // Releasing null has to be harmless, because ~Layout() does so whenever a font failed to load.
  FS_GSUBGPOSInfo::deleteGSUBGPOSInfo(nullptr);
}

// An entry is a pair of lookup and feature. Three lookups, one of them in two features, give four
// entries, numbered 0 to 3; index 4 and index -1 both answer tag 0.
TEST(OtlHandle, LookupEntriesFollowLookupIndexesAndListSharedLookupsTwice) {
  const unsigned kKern = makeTag('k', 'e', 'r', 'n');
  Layout l("layout_select.ttf");
  // GPOS lookups: A1 (test), A2 (test and kern), A3 (test).
  EXPECT_EQ(FS_GSUBGPOSInfo::getGPOSFeatureTag(l.info, 0), kTest);
  // Which of the two features comes first for the shared lookup is left open; only their place
  // between the first and the third lookup is fixed.
  const unsigned t1 = FS_GSUBGPOSInfo::getGPOSFeatureTag(l.info, 1), t2 = FS_GSUBGPOSInfo::getGPOSFeatureTag(l.info, 2);
  EXPECT_TRUE((t1 == kTest && t2 == kKern) || (t1 == kKern && t2 == kTest));
  EXPECT_EQ(FS_GSUBGPOSInfo::getGPOSFeatureTag(l.info, 3), kTest);
  EXPECT_EQ(FS_GSUBGPOSInfo::getGPOSFeatureTag(l.info, 4), 0u);
  EXPECT_EQ(FS_GSUBGPOSInfo::getGPOSFeatureTag(l.info, -1), 0u);
  // Two separate reasons for -1: here the run has a glyph but entry 4 does not exist, and below
  // entry 1 exists but the run is empty.
  std::vector<GlyphIDPosition> pos = l.positions(l.glyphs({a}), 0);
  EXPECT_EQ(FS_GSUBGPOSInfo::processGPOS3(l.info, 4, pos), -1);
  std::vector<GlyphIDPosition> empty;
  EXPECT_EQ(FS_GSUBGPOSInfo::processGPOS3(l.info, 1, empty), -1);
}

TEST(OtlHandle, ProcessGSUBTakesTheFirstLookupThatApplies) {
  Layout l("layout_select.ttf");
  GlyphIDArray in = l.glyphs({a, b}), out, extra;
  int pos = 1;
  // The feature's first lookup (a -> x) does not apply to b; the second does.
  EXPECT_EQ(FS_GSUBGPOSInfo::processGSUB(l.info, kTest, in, pos, out, extra, 0), 1);
  // The answer counts the glyphs written to out, and pos moves past the input that was used, here
  // from 1 to 2. When nothing applies the answer is 0 and pos keeps its value, so the caller has
  // to step on by itself.
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(out, l.glyphs({y}));
  pos = 0;
  GlyphIDArray cc = l.glyphs({c});
  EXPECT_EQ(FS_GSUBGPOSInfo::processGSUB(l.info, kTest, cc, pos, out, extra, 0), 0);
  EXPECT_EQ(pos, 0);
  pos = 5;  // past the end
  EXPECT_EQ(FS_GSUBGPOSInfo::processGSUB(l.info, kTest, in, pos, out, extra, 0), 0);
}

// All three input glyphs are consumed, so pos goes from 0 to 3, yet out holds only the ligature.
// The mark between f and i comes back in extra; a caller that ignored extra would lose it.
TEST(OtlHandle, ProcessGSUBLigatureReportsTheSteppedOverMark) {
  Layout l("gsub4.ttf");
  GlyphIDArray in = l.glyphs({f, acute, i}), out, extra;
  int pos = 0;
  EXPECT_EQ(FS_GSUBGPOSInfo::processGSUB(l.info, kTest, in, pos, out, extra, 0), 1);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(out, l.glyphs({f_i}));
  EXPECT_EQ(extra, l.glyphs({acute}));
}

TEST(OtlHandle, ProcessGSUBAlternatesAndSequences) {
  Layout alt("gsub3.ttf");
  GlyphIDArray in = alt.glyphs({b}), out, extra;
  // The last argument picks the alternate and counts from 1: 1 gives x and 3 gives z. 0 picks
  // nothing, and 4 lies past the last one. A want of -1 stands for no substitution.
  for (auto [n, want] : {std::pair<int, int>{1, x}, {3, z}, {0, -1}, {4, -1}}) {
    // Set back for each round, since a successful call moves it past b.
    int pos = 0;
    const int r = FS_GSUBGPOSInfo::processGSUB(alt.info, kTest, in, pos, out, extra, n);
    EXPECT_EQ(r, want < 0 ? 0 : 1) << n;
    if (want >= 0) {
      EXPECT_EQ(out, alt.glyphs({uint16_t(want)}));
    }
  }
  Layout multi("gsub2.ttf");
  GlyphIDArray cin = multi.glyphs({c});
  int pos = 0;
  // One glyph becomes two, so the answer is 2 while pos advances by the single input glyph.
  EXPECT_EQ(FS_GSUBGPOSInfo::processGSUB(multi.info, kTest, cin, pos, out, extra, 0), 2);
  EXPECT_EQ(out, multi.glyphs({x, y}));
  EXPECT_EQ(pos, 1);
}

TEST(OtlHandle, ProcessGSUB3MasksStartsAndResetsWords) {
  Layout l("gsub1_f2.ttf");
  GlyphIDArray2 in = l.glyphs({a, a, a}), out;
  // The word 5 on the middle glyph keeps the lookup from starting there, so a a a turns into x a
  // x. Afterwards each output glyph has the word 1, the one left alone included.
  in.info = {0, 5, 0};
  EXPECT_TRUE(FS_GSUBGPOSInfo::processGSUB3(l.info, 0, in, out, 0));
  // The casts compare the glyphs alone; the words are checked on their own in the next line.
  EXPECT_EQ(static_cast<const GlyphIDArray&>(out), static_cast<const GlyphIDArray&>(l.glyphs({x, a, x})));
  EXPECT_EQ(out.info, (std::vector<uint32_t>{1, 1, 1}));
  GlyphIDArray2 untouched = l.glyphs({c});
  // Entry 1 applies nothing here, and a false answer leaves the output array with the c it held
  // before.
  EXPECT_FALSE(FS_GSUBGPOSInfo::processGSUB3(l.info, 1, in, untouched, 0));
  EXPECT_EQ(static_cast<const GlyphIDArray&>(untouched), static_cast<const GlyphIDArray&>(l.glyphs({c})));
}

TEST(OtlHandle, ProcessGPOSAppliesAllLookupsOrOnlyTheLastForArabic) {
  Layout latn("layout_select.ttf");
  std::vector<GlyphIDPosition> pos = latn.positions(latn.glyphs({a}), 0);
  // For latn the adjustments add up on the 500-unit advance: 500 + 20 + 30 = 550. For arab only
  // the last lookup counts, which gives 500 + 30 = 530.
  EXPECT_TRUE(FS_GSUBGPOSInfo::processGPOS(latn.info, kTest, pos, 0, false));
  EXPECT_EQ(pos[0].getMoveX(), 550);  // 20 and 30
  Layout arab("layout_select.ttf", makeTag('a', 'r', 'a', 'b'), 0);
  // A new run is needed, because processGPOS adds to the positions it is given and the latn result
  // would otherwise be counted in.
  pos = arab.positions(arab.glyphs({a}), 0);
  EXPECT_TRUE(FS_GSUBGPOSInfo::processGPOS(arab.info, kTest, pos, 0, false));
  EXPECT_EQ(pos[0].getMoveX(), 530);
  EXPECT_FALSE(FS_GSUBGPOSInfo::processGPOS(arab.info, kTest, pos, 7, false));
  EXPECT_FALSE(FS_GSUBGPOSInfo::processGPOS(arab.info, makeTag('n', 'o', 'n', 'e'), pos, 0, false));
}

// The last argument of loadFace leaves the tables unloaded. create() still returns a handle, which
// reports no GPOS information. Layout makes a handle only for a loaded face, so this test creates
// and releases its own.
TEST(OtlHandle, FaceWithoutLoadedTablesHasNoInformation) {
  LoadedFace lf = loadFace(otlFixture("gpos1_f1.ttf"), kSfntFileTrueType, 0, false);
  ASSERT_TRUE(lf.read);
  FS_GSUBGPOSInfo* info = FS_GSUBGPOSInfo::create(*lf.face, kLatn, 0);
  ASSERT_TRUE(info);
  EXPECT_FALSE(FS_GSUBGPOSInfo::hasGPOSInfo(info));
  FS_GSUBGPOSInfo::deleteGSUBGPOSInfo(info);
}

// --- GPOS rules of this engine ---------------------------------------------------

// Applies the GPOS lookup of the given type at p.
bool applyAt(const Layout& l, int lookupType, std::vector<GlyphIDPosition>& pos, int& p, bool rtl) {
  // Goes to the lookup directly, past script, language and feature selection, and takes the first
  // one of the type. p is passed by reference, so a test can see where the lookup left it.
  for (const TTI_Lookup& lk : l.lf.face->gpos()->lookups.lookups)
    if (lk.lookupType == lookupType) return applyGPOSLookup(*l.lf.face, l.lf.face->gpos()->lookups, lk, pos, p, rtl);
  // The recorded failure matters: the false that follows would otherwise satisfy a test that
  // expects the lookup not to apply.
  ADD_FAILURE() << "no lookup of type " << lookupType;
  return false;
}

TEST(GposRules, SingleAdjustmentArithmetic) {
  Layout l("gpos1_f1.ttf");
  std::vector<GlyphIDPosition> pos = l.positions(l.glyphs({a}), 0);
  int p = 0;
  ASSERT_TRUE(applyAt(l, 1, pos, p, false));
  // The parts add up to the pen position: 50 before the glyph and 470 after it make 520, the
  // advance of 500 raised by 20.
  EXPECT_EQ(pos[0].getMoveX1(), 50);
  EXPECT_EQ(pos[0].getMoveX2(), 470);  // pen 520
  EXPECT_EQ(pos[0].getMoveY(), -100);  // moved up
  p = 1;
  EXPECT_FALSE(applyAt(l, 1, pos, p, false));
}

TEST(GposRules, SingleAdjustmentWithOnlyDeviceBitsAppliesNothing) {
  QXFontService_NS::FS_SfntFace face;
  GPOS_SinglePosFormat1 sub;
  auto cov = std::make_unique<TTI_CoverageFormat1>();
  cov->glyphs = {a};
  sub.coverage = std::move(cov);
  // Bit 0x10 announces a device table for the x placement and no plain value. The glyph is
  // covered, so the refusal comes from the value format and not from the coverage.
  sub.valueFormat = 0x10;
  TTI_LookupList list;
  TTI_Lookup lookup;
  std::vector<GlyphIDPosition> pos(1);
  pos[0].setGlyph(a, GLYPH_CLASS_BASE, 500, false);
  int p = 0;
  EXPECT_FALSE(sub.position(face, list, lookup, pos, p, false));
  EXPECT_EQ(pos[0].getMoveX(), 500);
}

// Three glyphs form two overlapping pairs. After a-b has moved b by 10 through its second record,
// b is still allowed to open the pair b-c. The kCases row for this font runs the same text in OTL
// mode against hb-shape.
TEST(GposRules, PairValueRecord2WithoutOtlModeLetsTheSecondGlyphStartAPair) {
  Layout l("gpos2_f1_v2.ttf");
  std::vector<GlyphIDPosition> pos = l.positions(l.glyphs({a, b, c}), 0);
  for (int e = 0; FS_GSUBGPOSInfo::getGPOSFeatureTag(l.info, e); ++e) FS_GSUBGPOSInfo::processGPOS3(l.info, e, pos);
  EXPECT_EQ(pos[0].getMoveX(), 470);
  EXPECT_EQ(pos[1].getMoveX1(), 10);
  EXPECT_EQ(pos[1].getMoveX(), 460);  // b-c applied as well
}

TEST(GposRules, PairFormat2NeedsClassesWithoutOtlMode) {
  Layout l("gpos2_f2.ttf");
  std::vector<GlyphIDPosition> pos = l.positions(l.glyphs({a, a}), 0);
  // Here the pair a a is refused because the flags are 0; the kCases row for this font ends in the
  // same two glyphs with OTL set.
  int p = 0;
  EXPECT_FALSE(applyAt(l, 2, pos, p, false));
  pos = l.positions(l.glyphs({c, d}), OTL);
  p = 0;
  EXPECT_TRUE(applyAt(l, 2, pos, p, false));
  EXPECT_EQ(pos[0].getMoveX(), 460);
  EXPECT_EQ(p, 0);  // value format 2 is 0: the next round starts at d
}

TEST(GposRules, CursiveAttachment) {
  Layout l("gpos3.ttf");
  // a: exit (500, 100); b: entry (20, 50), width 500.
  std::vector<GlyphIDPosition> pos = l.positions(l.glyphs({a, acute, b}), 0);
  int p = 0;
  ASSERT_TRUE(applyAt(l, 3, pos, p, false));  // the zero-width mark is passed over
  // Entry x 20, less exit x 500, less the width 500, is -980. The vertical move is exit y less
  // entry y, 100 - 50 = 50.
  EXPECT_EQ(pos[0].getMoveX1(), 20 - 500 - 500);
  EXPECT_EQ(pos[0].getMoveY(), 100 - 50);
  // With OTL mode the lookup flag decides, and the mark is not covered.
  pos = l.positions(l.glyphs({a, acute, b}), OTL);
  p = 0;
  EXPECT_FALSE(applyAt(l, 3, pos, p, false));
  // Right to left, chained.
  pos = l.positions(l.glyphs({b, a, b}), OTL);
  // The first b is marked as an initial form before a is attached to the b after it. The 50 units
  // a moves are then given to that first b too, so the joined glyphs shift together.
  pos[0].setDecompositionType(U_DT_INITIAL);
  p = 1;
  ASSERT_TRUE(applyAt(l, 3, pos, p, true));
  EXPECT_EQ(pos[1].getMoveX1(), -980);
  EXPECT_EQ(pos[1].getMoveY(), 50);
  EXPECT_EQ(pos[0].getMoveY(), 50);  // carried back to the glyph before
  p = 2;
  EXPECT_FALSE(applyAt(l, 3, pos, p, false));  // nothing follows
}

TEST(GposRules, MarkToLigatureComponents) {
  Layout l("gpos5.ttf");
  // Components: (150, 700) and (450, 720); mark anchor (50, 600); width 700.
  struct K {
    uint16_t ligFlags;
    int skip;
    int dx, moveY;
  };
  // The offset is component x less the ligature width less mark x: 150 - 700 - 50 = -600 or 450 -
  // 700 - 50 = -300. The vertical move is mark y less component y, 600 - 700 = -100 or 600 - 720 =
  // -120. Without LIG_MARKS the first component is used. With it the skip number counts components
  // from 1, and both 0 and 9 end at the last one.
  for (const K& k : {K{0, 0, 150 - 700 - 50, -100}, K{LIG_MARKS, 1, 150 - 700 - 50, -100},
                     K{LIG_MARKS, 2, 450 - 700 - 50, -120}, K{LIG_MARKS, 0, 450 - 700 - 50, -120},
                     K{LIG_MARKS, 9, 450 - 700 - 50, -120}}) {
    SCOPED_TRACE(k.skip);
    std::vector<GlyphIDPosition> pos = l.positions(l.glyphs({f_i, acute}), 0);
    // The mode flag sits on the ligature and the skip number on the mark, so both glyphs take part
    // in the choice.
    pos[0].setFlag(k.ligFlags);
    pos[1].setSkipInfo(k.skip);
    int p = 1;
    ASSERT_TRUE(applyAt(l, 5, pos, p, false));
    EXPECT_EQ(pos[1].getMoveX1(), k.dx);
    EXPECT_EQ(pos[1].getMoveY(), k.moveY);
  }
}

// Only the refusals are tried here. Attachment itself, with two marks after one base, is compared
// with hb-shape in the gpos4 row of kCases.
TEST(GposRules, MarkToBaseFindsTheBaseOverMarks) {
  Layout l("gpos4.ttf");
  std::vector<GlyphIDPosition> pos = l.positions(l.glyphs({acute}), 0);
  int p = 0;
  EXPECT_FALSE(applyAt(l, 4, pos, p, false));  // nothing before it
  pos = l.positions(l.glyphs({x, acute}), 0);
  p = 1;
  EXPECT_FALSE(applyAt(l, 4, pos, p, false));  // x is no base of the lookup
}

TEST(GposRules, ContextualRecordsAtLaterSequenceIndexesApplyThere) {
  // The record of `pos a' b' lookup KB` sits at sequence index 1: b moves,
  // a does not.
  Layout l("gpos7_f1.ttf");
  std::vector<GlyphIDPosition> pos = l.positions(l.glyphs({a, b}), 0);
  int p = 0;
  ASSERT_TRUE(applyAt(l, 7, pos, p, false));
  // The lookup is called at a, which keeps its 500, while b grows to 500 + 25.
  EXPECT_EQ(pos[0].getMoveX(), 500);
  EXPECT_EQ(pos[1].getMoveX(), 525);
}

// The point is that the loop comes back at all and that the run keeps its four glyphs; the
// positions themselves are not compared.
TEST(GposRules, SelfReferringContextStops) {
  Layout l("gpos_selfref.ttf");
  ASSERT_TRUE(l.lf.face->gpos());
  std::vector<GlyphIDPosition> pos = l.positions(l.glyphs({a, b, a, b}), 0);
  for (int e = 0; FS_GSUBGPOSInfo::getGPOSFeatureTag(l.info, e); ++e) FS_GSUBGPOSInfo::processGPOS3(l.info, e, pos);
  EXPECT_EQ(pos.size(), 4u);
}

}  // namespace

}  // namespace otl_layout_test
