// The sfnt face reader and the table loading over small fontTools-built fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "fpbase/mapped_file.h"

#include "sfnt_test_util.h"

namespace sfnt_face_test {

namespace {

using namespace glyphsvc_test;

// One row per font that must be refused: the stage at which loading stops, and the code and exact
// text its owner must have received.
struct Reject {
  const char* file;
  bool firstStage;  // fails in readFace (else in readTables)
  int code;         // 0: fails without a message
  const char* text;
};

// The rows with code 1921 are reads that ended too soon, and those with 1928 are tables that are
// missing or hold unusable values. The stage matters as much as the code: a glyph count too large
// for hmtx already stops readFace, while a short maxp is noticed only in readTables. Four
// different faults share the message about glyph counts.
const Reject kRejects[] = {
    {"reject_offset_table_short.ttf", true, 1921, "Offset table read error"},
    {"reject_num_tables_zero.ttf", true, 1928, "OffsetTable.numTables = 0"},
    {"reject_directory_short.ttf", true, 1921, "Table directory read error"},
    {"reject_bad_version.ttf", true, 0, ""},
    {"reject_head_missing.ttf", true, 1928, "'head' table not found"},
    {"reject_head_short.ttf", true, 1921, "'head' table read error"},
    {"reject_hhea_missing.ttf", true, 1928, "'hhea' table not found"},
    {"reject_hhea_short.ttf", true, 1921, "'hhea' table read error"},
    {"reject_os2_short.ttf", true, 1921, "'OS/2' table read error"},
    {"reject_name_missing.ttf", true, 1928, "'name' table not found"},
    {"reject_name_count_zero.ttf", true, 1928, "nameTable.count = 0"},
    {"reject_name_records_short.ttf", true, 1921, "nameRecord read error"},
    {"reject_name_string_short.ttf", true, 1921, "'name' #0 read error"},
    {"reject_name_no_font_name.ttf", true, 1928, "'name' table has no font name"},
    {"reject_post_missing.ttf", true, 1928, "'post' table not found"},
    {"reject_post_short.ttf", true, 1921, "'post' table read error"},
    {"reject_vmtx_short.ttf", true, 1921, "'vmtx' table metric read error"},
    {"reject_maxp_count_past_hmtx.ttf", true, 1928, "Glyph counts past the tables"},
    {"reject_maxp_count_past_loca.ttf", true, 1928, "Glyph counts past the tables"},
    {"reject_hhea_metrics_past_hmtx.ttf", true, 1928, "Glyph counts past the tables"},
    {"reject_hhea_metrics_zero.ttf", true, 1928, "Glyph counts past the tables"},
    {"reject_cmap_missing.ttf", false, 1928, "'cmap' table not found"},
    {"reject_cmap_no_record.ttf", false, 1928, "'cmap' table has no record error"},
    {"reject_cmap_records_short.ttf", false, 1921, "'cmap' table record read error"},
    {"reject_cmap_format4_odd.ttf", false, 1928, "'cmap' table format length error"},
    {"reject_cmap_format4_short.ttf", false, 1921, "'cmap' table segment read error"},
    {"reject_kern_pairs_size.ttf", false, 1928, "'kern' invalid pairs size"},
    {"reject_maxp_short.ttf", false, 1921, "'maxp' table read error"},
    {"reject_hmtx_missing.ttf", false, 1928, "'hmtx' table not found"},
    {"cmap_format6.ttf", false, 1928, "'cmap' table format 6 unsupported"},
    {"cmap_no_valid.ttf", false, 1928, "'cmap' table has no valid record error"},
};

TEST(SfntFace, EachDamageIsRejectedWithItsMessage) {
  // The sound font is loaded first, so that a broken set-up does not look like a series of correct
  // rejections.
  LoadedFace good = loadFace(fixture("valid.ttf"));
  ASSERT_TRUE(good.read && good.loaded) << good.owner->lastDetail;
  for (const Reject& r : kRejects) {
    SCOPED_TRACE(r.file);
    // Each row has a new face and owner, so no code or text is left over from the row before.
    LoadedFace lf = loadFace(fixture(r.file));
    if (r.firstStage) {
      EXPECT_FALSE(lf.read);
    } else {
      // A second-stage failure leaves a face that was read but does not count as loaded.
      EXPECT_TRUE(lf.read);
      EXPECT_FALSE(lf.loaded);
      EXPECT_FALSE(lf.face->isTablesLoaded());
    }
    // The row with code 0 expects an empty text too, so a refusal that suddenly reports something
    // also fails.
    EXPECT_EQ(lf.owner->lastCode, r.code);
    EXPECT_EQ(lf.owner->lastDetail, r.text);
  }
}

TEST(SfntFace, ReadsNamesMetricsAndKernOfValidFont) {
  LoadedFace lf = loadFace(fixture("valid.ttf"));
  ASSERT_TRUE(lf.loaded);
  const FS_SfntFace& f = *lf.face;
  EXPECT_EQ(utf8(f.getFamilyName(1033)), "Fixture");
  EXPECT_EQ(utf8(f.getSubFamilyName(0)), "Regular");
  EXPECT_TRUE(f.getFamilyName(1041).isEmpty());  // no Japanese names, no fallback
  EXPECT_EQ(utf8(f.getFamilyName(0)), "Fixture");
  EXPECT_EQ(f.unitsPerEm, 1000);
  EXPECT_EQ(f.usWinAscent, 900);
  EXPECT_EQ(f.usWeightClass, 400);
  // kern pairs as fontTools wrote them
  const uint16_t A = f.lookupGlyph('A'), B = f.lookupGlyph('B');
  EXPECT_TRUE(f.hasPairKerningInfo(false));
  EXPECT_FALSE(f.hasPairKerningInfo(true));
  // Size 0 and positive sizes give the stored value in font units. A negative size scales it: -40
  // at size -12 on 1000 units per em is -40 * 12 / 1000 = -0.48.
  EXPECT_EQ(f.getPairKerningValue(A, B, 0, false), -40);
  EXPECT_EQ(f.getPairKerningValue(B, A, 12, false), 25);  // positive sizes answer font units
  EXPECT_FLOAT_EQ(f.getPairKerningValue(A, B, -12, false), -40.0f * 12 / 1000);
  EXPECT_EQ(f.getPairKerningValue(A, B, 0, true), 0);
  // A pair that the table does not list has the value 0.
  EXPECT_EQ(f.getPairKerningValue(A, A, 0, false), 0);
  // widths: size -1000 on a 1000-unit font gives font units, size 0 gives nothing
  EXPECT_FLOAT_EQ(f.getTextWidth(UnicodeString(u"AB"), -1000, false, nullptr), 1000);
  EXPECT_FLOAT_EQ(f.getTextWidth(UnicodeString(u"AB"), 0, false, nullptr), 0);
  EXPECT_FLOAT_EQ(f.getGlyphWidth(5000, 0, false), 500);  // past the long metrics: the last one
  EXPECT_FLOAT_EQ(f.getDefaultCharWidth(-1000), 500);
  // a second load reads nothing
  lf.owner->opens = 0;
  QXCommonNS::QXError e;
  // With a null stream a real load would have to open the file through the owner, so the counter
  // staying at 0 shows that the earlier result was reused.
  EXPECT_TRUE(lf.face->readTables(e, nullptr));
  EXPECT_EQ(lf.owner->opens.load(), 0);
}

TEST(SfntFace, MissingGlyphsUseTheDefaultCharacterOnceAndRecordTheFirstMiss) {
  LoadedFace lf = loadFace(fixture("valid.ttf"));
  ASSERT_TRUE(lf.loaded);
  // The default character is set by hand to one the font has, so that a replacement can be told
  // from a miss.
  lf.face->usDefaultChar = 'B';
  uint16_t glyphs[8];
  int count = 0, firstMissing = 0;
  // A is found. The first unknown character takes the glyph of B, the second gets 0xFFFF because
  // the default is used once. firstMissing is the index of the first unknown character, 1,
  // although that one was replaced.
  EXPECT_TRUE(lf.face->getGlyphIDs(UnicodeString(u"A\u3042\u3043"), glyphs, count, false, &firstMissing));
  ASSERT_EQ(count, 3);
  EXPECT_EQ(glyphs[0], lf.face->lookupGlyph('A'));
  EXPECT_EQ(glyphs[1], lf.face->lookupGlyph('B'));
  EXPECT_EQ(glyphs[2], 0xFFFF);
  EXPECT_EQ(firstMissing, 1);
}

TEST(SfntFace, NamesPerLanguage) {
  LoadedFace lf = loadFace(fixture("names.ttf"));
  ASSERT_TRUE(lf.read) << lf.owner->lastDetail;
  // The numbers are Windows language ids: 1033 US English, 1041 Japanese, 1036 French and 1031
  // German.
  const FS_SfntFace& f = *lf.face;
  EXPECT_EQ(utf8(f.getFamilyName(1033)), "Names Family");
  EXPECT_EQ(utf8(f.getFamilyName(1041)), "\u540d\u524d");  // the first record of a language wins
  EXPECT_EQ(utf8(f.getSubFamilyName(1036)), "Style");       // the record with a tab was rejected
  EXPECT_EQ(utf8(f.getFullFontName(1041)), "\u3042");       // Shift_JIS bytes in 16-bit units
  EXPECT_EQ(utf8(f.getNameString(1041, FS_SfntNameSet::UNIQUE_ID)), "\u3044");
  // A specific language without names answers with an empty string; falling back to another
  // language is reserved for language 0.
  EXPECT_TRUE(f.getFamilyName(1031).isEmpty());
  EXPECT_EQ(f.names.count(0), 0u);
  // language 0: the default set, then US English, then the first language that has it
  EXPECT_EQ(utf8(f.getPostScriptName(0)), "NamesPS");
  EXPECT_EQ(utf8(f.getSubFamilyName(0)), "Style");
  EXPECT_FALSE(f.isSymbolFont);
  LoadedFace sym = loadFace(fixture("names_symbol.ttf"));
  ASSERT_TRUE(sym.read);
  EXPECT_TRUE(sym.face->isSymbolFont);
}

TEST(SfntFace, TrueTypeWithoutOS2TakesItsStyleFromHead) {
  LoadedFace lf = loadFace(fixture("no_os2.ttf"));
  ASSERT_TRUE(lf.read) << lf.owner->lastDetail;
  const FS_SfntFace& f = *lf.face;
  EXPECT_FALSE(f.hasOS2);
  EXPECT_EQ(f.usWeightClass, 700);
  // 0x21 joins bit 0, italic, and bit 5, bold, which fits the weight of 700 above.
  EXPECT_EQ(f.fsSelection, 0x21);
  // 3 sets the bits for Basic Latin and Latin-1 Supplement, and the code page value 1 below is the
  // bit for Latin 1.
  EXPECT_EQ(f.ulUnicodeRange[0], 3u);
  EXPECT_EQ(f.ulCodePageRange1, 1u);
  EXPECT_EQ(f.usWinAscent, 800);
  EXPECT_EQ(f.usWinDescent, 200);
  // An OpenType face must have OS/2.
  LoadedFace otf = loadFace(fixture("no_os2.ttf"), kSfntFileOpenType);
  EXPECT_FALSE(otf.read);
  // The same file is read as a member of a collection; there too the missing table is an error,
  // with its own message.
  LoadedFace otfTyped = loadFace(fixture("no_os2.ttf"), kSfntFileCollection);
  EXPECT_FALSE(otfTyped.read);
  EXPECT_EQ(otfTyped.owner->lastDetail, "'OS/2' table not found");
}

TEST(SfntFace, OS2VersionsAndShortTables) {
  LoadedFace v1 = loadFace(fixture("os2_v1.ttf"));
  ASSERT_TRUE(v1.read);
  EXPECT_EQ(v1.face->usWeightClass, 400);  // 4 reads as 400
  EXPECT_EQ(v1.face->ulCodePageRange1, 0x20000u);
  // The highest bit is set, so this also shows that the word is kept unsigned and at its full
  // width.
  EXPECT_EQ(v1.face->ulCodePageRange2, 0x80000000u);
  // The x-height came with version 2 of the table, so a version 1 table leaves it at 0.
  EXPECT_EQ(v1.face->sxHeight, 0);
  // A 68-byte table: what lies past its end reads as zero, and usWinAscent
  // then comes from hhea.
  LoadedFace s = loadFace(fixture("os2_short68.ttf"));
  ASSERT_TRUE(s.read);
  EXPECT_EQ(s.face->usWeightClass, 400);
  // This field starts at byte 68, the first one that the shortened table no longer holds.
  EXPECT_EQ(s.face->sTypoAscender, 0);
  EXPECT_EQ(s.face->ulCodePageRange1, 0u);
  EXPECT_EQ(s.face->usWinAscent, 800);
  EXPECT_EQ(s.face->usWinDescent, 200);
}

TEST(SfntFace, TwoThreadsLoadingOneFaceReadTheFileOnce) {
  // The tables are left unloaded so that both threads have a load to compete for.
  LoadedFace lf = loadFace(fixture("valid.ttf"), kSfntFileTrueType, 0, /*loadTables=*/false);
  ASSERT_TRUE(lf.read);
  // The delay keeps the first load busy long enough for the second thread to arrive in the middle
  // of it. Without it the loads could simply follow one another and the test would show less.
  lf.owner->openDelay = std::chrono::milliseconds(50);
  // Each thread writes its own element and uses its own error object, and the results are read
  // after both joins, so the test adds no data race.
  bool ok[2] = {false, false};
  std::thread t1([&] {
    QXCommonNS::QXError e;
    ok[0] = lf.face->readTables(e, nullptr);
  });
  std::thread t2([&] {
    QXCommonNS::QXError e;
    ok[1] = lf.face->readTables(e, nullptr);
  });
  t1.join();
  t2.join();
  EXPECT_TRUE(ok[0]);
  EXPECT_TRUE(ok[1]);
  // Both calls succeed but the file is opened once: the later thread has to end up with the tables
  // the other one loaded.
  EXPECT_EQ(lf.owner->opens.load(), 1);
  EXPECT_NE(lf.face->lookupGlyph('A'), 0xFFFF);
}

TEST(SfntFace, UnreadableFileIsReported) {
  LoadedFace lf = loadFace(fixture("valid.ttf"), kSfntFileTrueType, 0, false);
  ASSERT_TRUE(lf.read);
  FileOwner gone("/nonexistent/font.ttf");
  // The face was read from a good file and then gets an owner whose path does not exist. With a
  // null stream readTables has to open the file through that owner, so the failure and its message
  // arrive there.
  lf.face->owner = &gone;
  QXCommonNS::QXError e;
  EXPECT_FALSE(lf.face->readTables(e, nullptr));
  EXPECT_EQ(gone.lastCode, 1921);
  // The text is compared exactly, with the line break at its end.
  EXPECT_EQ(gone.lastDetail, "Cannot read font: /nonexistent/font.ttf\n");
}

TEST(SfntFace, VerticalGlyphsFromMortWithoutGsub) {
  LoadedFace lf = loadFace(fixture("mort_vertical.ttf"));
  ASSERT_TRUE(lf.loaded) << lf.owner->lastDetail;
  const uint16_t A = lf.face->lookupGlyph('A'), B = lf.face->lookupGlyph('B');
  EXPECT_TRUE(lf.face->hasVerticalGlyph());
  EXPECT_EQ(lf.face->mortPairCount, 1);
  // With true the character is first mapped to its glyph and then to that glyph's vertical form,
  // so A leads to B. With false the substitution is not applied.
  EXPECT_EQ(lf.face->getGlyphID('A', true), B);
  EXPECT_EQ(lf.face->getGlyphID('A', false), A);
  EXPECT_EQ(lf.face->getGlyphID('B', true), B);  // the horizontal chain is not used
  LoadedFace plain = loadFace(fixture("valid.ttf"));
  EXPECT_FALSE(plain.face->hasVerticalGlyph());
}

TEST(SfntFace, TextMetricsInBothModes) {
  LoadedFace lf = loadFace(fixture("valid.ttf"));
  ASSERT_TRUE(lf.loaded);
  FS_SfntTextMetrics typo, win;
  // Size -1000 on a font of 1000 units per em gives results in font units, so they can be compared
  // with the table values directly.
  lf.face->fillTextMetrics(typo, -1000, false);
  lf.face->fillTextMetrics(win, -1000, true);
  EXPECT_FLOAT_EQ(typo.ascent, 900);
  EXPECT_FLOAT_EQ(typo.descent, 250);
  EXPECT_FLOAT_EQ(typo.typoAscender, 800);
  EXPECT_FLOAT_EQ(typo.typoDescender, -200);
  // a = 800, d = -200, g = 50, h = 0, l = 0: leading 100 above, 50 below
  EXPECT_FLOAT_EQ(typo.internalLeadingA, 100);
  EXPECT_FLOAT_EQ(typo.internalLeadingD, 50);
  // The last argument selects the mode. In this one typoAscender stays 0, and the leading above is
  // 75, half of the 150 units that the first mode divides into 100 and 50.
  EXPECT_FLOAT_EQ(win.typoAscender, 0);
  EXPECT_FLOAT_EQ(win.internalLeadingA, 75);
  EXPECT_EQ(typo.pitchAndFamily & 1, 1);
}

}  // namespace

namespace {

// A composite whose parts cannot be had (a component past the count, a ring) is a glyph the
// face lacks, in either direction; its sound neighbours stay. Read in place, as the font
// service maps its files.
TEST(SfntFace, CompositesWhosePartsCannotBeHadLackTheirCharacters) {
  struct Case {
    const char* file;
    // Character codes that must have no glyph; the other letters from B to M must have one.
    std::vector<int> lacking;
  };
  // The first font has only composites that can be built, so it lacks nothing and guards against
  // refusing too much. In the other two F and J are the characters to lose.
  const Case cases[] = {{"composite.ttf", {}}, {"cycle.ttf", {'F', 'J'}}, {"component_range.ttf", {'F', 'J'}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(FORMPEN_TEST_DATA) + "/subset/" + c.file;
    auto file = fpbase::MappedFile::open(path);
    ASSERT_TRUE(file);
    fpbase::MappedStream in(file);
    // The mapping, the stream and the owner are all declared before the face, so they are
    // destroyed after it.
    FileOwner owner(path);
    FS_SfntFace face;
    QXCommonNS::QXError error;
    ASSERT_TRUE(face.readFace(error, in, &owner));
    // The stream is passed along this time, so the tables come from the mapped file and need not
    // be opened through the owner.
    ASSERT_TRUE(face.readTables(error, &in));
    for (int code = 'B'; code <= 'M'; ++code) {
      const bool lacks = std::find(c.lacking.begin(), c.lacking.end(), code) != c.lacking.end();
      // Comparing two truth values checks both directions: a listed character that still has a
      // glyph fails, and so does a sound neighbour that lost its own.
      EXPECT_EQ(face.getGlyphID(code, false) == 0xFFFF, lacks) << char(code);
      // The same must hold when vertical forms are asked for, so that path cannot bring a refused
      // glyph back.
      EXPECT_EQ(face.getGlyphID(code, true) == 0xFFFF, lacks) << char(code);
    }
  }
}

}  // namespace

}  // namespace sfnt_face_test
