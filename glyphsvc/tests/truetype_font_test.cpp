/*
 * Checks the TrueType, CFF OpenType and collection font classes through their public calls,
 * against small fixture fonts whose right answers are written out in tables. A font is used in two
 * stages: readFont supplies names, style and licence, and loadFont then brings in what glyph and
 * metric calls need, face by face. Damaged or unusual input is made by patching the bytes of a
 * fixture in memory and handing readFont a stream in place of the file. The closing tests cover
 * concurrent loading and the recognition of CFF files.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "collection_font.h"
#include "corelib/qxmemstream.h"
#include "font_settings.h"
#include "opentype_font.h"
#include "truetype_font.h"

namespace truetype_font_test {

using namespace QXFontService_NS;
using QXCommonNS::QXMemStream;
using QXCommonNS::QXPtr;
using QXCommonNS::QXStrStream;

namespace {

const std::string kData = std::string(FORMPEN_TEST_DATA) + "/font_classes/";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QXUri fileUri(const std::string& path) {
  return QXUri(UnicodeString::fromUTF8(path), QXUri::FILE_PATH);
}

// Each byte goes through uint8_t first, since a plain char may be signed and a value from 0x80 up
// would spread its sign over the higher bits.
uint32_t be32(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

// Overwrites two bytes in place, high byte first. The string keeps its length, so table offsets
// stay valid, and it must already reach past the position.
void put16(std::string& b, size_t at, unsigned v) {
  b[at] = char(v >> 8);
  b[at + 1] = char(v);
}

void put32(std::string& b, size_t at, uint32_t v) {
  // Shifts by 24, 16, 8 and 0, so the highest byte lands first.
  for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (24 - 8 * i));
}

// Offset of a table in a single sfnt.
size_t tableOffset(const std::string& b, const char* tag) {
  const unsigned numTables = (uint8_t(b[4]) << 8) | uint8_t(b[5]);
  for (unsigned i = 0; i < numTables; ++i) {
    // The directory starts at byte 12 with 16 bytes for each table: the tag first, the data offset
    // at 8 and the length at 12.
    const size_t e = 12 + 16 * i;
    if (b.compare(e, 4, tag) == 0) return be32(b, e + 8);
  }
  // 0 can mean "not found" because the file header is there and no table can start at it.
  return 0;
}

// Builds a font over a fixture and does the first stage only; a test that needs glyphs calls
// loadFont itself. It uses EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value, so a font that failed to read is still returned.
template <class Font>
QXPtr<Font> openFont(const std::string& name) {
  QXPtr<Font> f(new Font(fileUri(kData + name), nullptr));
  QXError error;
  EXPECT_TRUE(f->readFont(error, nullptr)) << name << ": " << error.what();
  return f;
}

// Restores the manager settings a test changes.
struct SettingsGuard {
  // The setting is global to the process. Restoring it in the destructor also covers a test that
  // leaves early through a failed ASSERT, so later tests see the value they expect.
  ~SettingsGuard() { FS_GetFontSettings().usePreferredFamily = saved; }
  bool saved = FS_GetFontSettings().usePreferredFamily;
};

// Single-face fixtures and what each answers before its tables are loaded.
struct FaceCase {
  const char* file;
  bool openType;
  const char16_t *family, *subFamily, *fullName, *psName, *preferred;
  int weight;
  bool italic;
  int widthClass;
  FS_FontFileType type;
  bool hasPanose;
  int familyClass, familySubclass;
  bool serif, script, symbolic, fixed;
  // First word of the OS/2 code page bits: 0x20001 is bit 0 for Latin 1 and bit 17 for Japanese.
  uint32_t cp1;
  // A share of the em, not font units: 0.52 is 520 units in a 1000-unit em.
  float xHeight;
  bool verticalMetrics;
  FS_EMBEDSTATUS embed;
  uint16_t licence;
};
// The rows differ where the answers are decided differently. Licence 0x204 sets bits 9 and 2 and
// still allows embedding, a lone 2 forbids it, and a font with no OS/2 table reports 0, which
// allows it. That same font is also the one with no Panose data.
const FaceCase kFaces[] = {
    {"basic.ttf", false, u"Fixture Sans", u"Regular", u"Fixture Sans Regular", u"FixtureSans-Regular",
     u"", 400, false, 5, FS_FILE_TRUETYPE, true, 1, 5, true, false, false, false, 0x20001u, 0.52f,
     false, FS_EMBED_ALLOWED, 8},
    {"typo.ttf", false, u"Fixture Typo", u"Bold Oblique", u"Fixture Typo Bold Oblique",
     u"FixtureTypo-BoldOblique", u"Fixture Typo Family", 700, true, 3, FS_FILE_TRUETYPE, true, 12, 0,
     false, true, true, false, 1u, 0.0f, true, FS_EMBED_ALLOWED, 0x204},
    // No OS/2: the style comes from head's macStyle (bold and italic).
    {"noos2.ttf", false, u"Fixture Plain", u"Bold Italic", u"Fixture Plain Bold Italic",
     u"FixturePlain-BoldItalic", u"", 700, true, 5, FS_FILE_TRUETYPE, false, 0, 0, false, false, false,
     true, 1u, 0.0f, false, FS_EMBED_ALLOWED, 0},
    {"cff.otf", true, u"Fixture CFF", u"Regular", u"Fixture CFF Regular", u"FixtureCFF-Regular", u"",
     500, false, 5, FS_FILE_OPENTYPE, true, 0, 0, false, false, false, false, 1u, 0.0f, false,
     FS_EMBED_RESTRICTED, 2},
};

TEST(FS_TrueType, FaceAnswersOfEachFixture) {
  for (const FaceCase& c : kFaces) {
    SCOPED_TRACE(c.file);
    // Both arms of the conditional must have one type, so the OpenType pointer is converted to the
    // base class by hand. The checks then run through FS_TrueType whatever the real class is.
    QXPtr<FS_TrueType> f = c.openType ? QXPtr<FS_TrueType>(openFont<FS_OpenType>(c.file))
                                      : openFont<FS_TrueType>(c.file);
    // Language 0 asks for the default name and 1033 for US English; these fixtures answer both
    // alike. No loadFont call comes first, so what is checked here has to be ready after readFont.
    for (LanguageID lang : {0, 1033}) {
      EXPECT_EQ(f->getFamilyName(lang, 0), UnicodeString(c.family));
      EXPECT_EQ(f->getSubFamilyName(lang, 0), UnicodeString(c.subFamily));
      EXPECT_EQ(f->getFullFontName(lang, 0), UnicodeString(c.fullName));
      EXPECT_EQ(f->getPostScriptName(lang, 0), UnicodeString(c.psName));
      EXPECT_EQ(f->getPreferredFamily(lang, 0), UnicodeString(c.preferred));
      EXPECT_EQ(f->getCopyright(lang, 0), UnicodeString(u"Copyright fixture"));
      EXPECT_EQ(f->getManufacturer(lang, 0), UnicodeString(u"Fixture Works"));
      EXPECT_EQ(f->getLicenseDescription(lang, 0), UnicodeString(u"Free to use in tests"));
    }
    EXPECT_EQ(f->getFontFileType(), c.type);
    EXPECT_FALSE(f->isType1Font());
    EXPECT_TRUE(f->isTrueTypeFont());
    EXPECT_EQ(f->isType1OrNoCID(), c.openType);
    EXPECT_EQ(f->isTrueTypeOrCID(), !c.openType);
    EXPECT_EQ(f->getFaceCount(), 1);
    EXPECT_EQ(f->getWeight(0), c.weight);
    EXPECT_EQ(f->isItalic(0), c.italic);
    EXPECT_EQ(f->getWidthClass(0), c.widthClass);
    EXPECT_EQ(f->getUnitsPerEm(0), 1000);
    EXPECT_EQ(f->getPanose(0) != nullptr, c.hasPanose);
    EXPECT_EQ(f->getFamilyClass(0), c.familyClass);
    EXPECT_EQ(f->getFamilySubclass(0), c.familySubclass);
    EXPECT_EQ(f->isSerifLikeFont(0), c.serif);
    EXPECT_EQ(f->isScriptLikeFont(0), c.script);
    EXPECT_EQ(f->isSymbolicFont(0), c.symbolic);
    EXPECT_EQ(f->isFixedWidthFont(0), c.fixed);
    EXPECT_EQ(f->getCodePageRangeBitFields(0).range1, c.cp1);
    EXPECT_EQ(f->getCodePageRangeBitFields(0).range2, 0u);
    EXPECT_FLOAT_EQ(f->getXHeight(0), c.xHeight);
    EXPECT_EQ(f->hasVerticalMetrics(0), c.verticalMetrics);
    EXPECT_EQ(f->getEmbedStatus(0), c.embed);
    // Embeddable means fully allowed: a status that permits only bitmaps counts as no.
    EXPECT_EQ(f->isEmbeddable(0), c.embed == FS_EMBED_ALLOWED);
    EXPECT_EQ(f->getFontEmbeddingLicence(0), c.licence);
    EXPECT_EQ(f->getEudcFont(0).font, nullptr);
  }
}

// 1041 is Japanese, for which this fixture has a family name but no PostScript name. 1042 is
// Korean, for which the names asked here are absent. Both gaps give an empty string instead of the
// English name.
TEST(FS_TrueType, NamesPerLanguage) {
  QXPtr<FS_TrueType> f = openFont<FS_TrueType>("basic.ttf");
  EXPECT_EQ(f->getFamilyName(1041, 0), UnicodeString::fromUTF8("フィクスチャ サンス"));
  EXPECT_EQ(f->getSubFamilyName(1041, 0), UnicodeString::fromUTF8("標準"));
  EXPECT_TRUE(f->getPostScriptName(1041, 0).isEmpty());  // no fallback for a given language
  EXPECT_TRUE(f->getFamilyName(1042, 0).isEmpty());
  // Each font face has its own face index argument; one face answers for all.
  EXPECT_EQ(f->getFamilyName(1033, 3), UnicodeString(u"Fixture Sans"));
}

// The replacement answers only for the default language; asking for 1033 still gives the name
// stored in the file. A collection takes the call but goes on giving its member's own name.
TEST(FS_TrueType, UniqueNameReplacesDefaultPostScriptName) {
  QXPtr<FS_TrueType> f = openFont<FS_TrueType>("basic.ttf");
  f->setUniqueName(u"FixtureSans-Added", 0);
  EXPECT_EQ(f->getPostScriptName(0, 0), UnicodeString(u"FixtureSans-Added"));
  EXPECT_EQ(f->getPostScriptName(1033, 0), UnicodeString(u"FixtureSans-Regular"));

  QXPtr<FS_TrueTypeCollection> c = openFont<FS_TrueTypeCollection>("pair.ttc");
  c->setUniqueName(u"Other", 0);
  EXPECT_EQ(c->getPostScriptName(0, 0), UnicodeString(u"FixtureSans-Regular"));
}

// Both fonts are opened before the loop changes the setting, so the face name has to be chosen at
// the time of the call and not when the font is read.
TEST(FS_TrueType, EnumLogFontFollowsUsePreferredFamily) {
  SettingsGuard guard;
  QXPtr<FS_TrueType> f = openFont<FS_TrueType>("typo.ttf");
  QXPtr<FS_TrueType> plain = openFont<FS_TrueType>("basic.ttf");
  struct Case {
    bool usePreferred;
    FS_TrueType* font;
    const char16_t* faceName;
  };
  const Case cases[] = {
      {true, f.get(), u"Fixture Typo Family"},
      {false, f.get(), u"Fixture Typo"},
      {true, plain.get(), u"Fixture Sans"},  // no typographic family: the family name
  };
  for (const Case& c : cases) {
    FS_GetFontSettings().usePreferredFamily = c.usePreferred;
    FS_EnumLogFontEx e;
    ASSERT_TRUE(c.font->getEnumLogFontEx(e, 0));
    EXPECT_EQ(e.logFont.getFaceName(), UnicodeString(c.faceName));
    EXPECT_EQ(e.logFont.getWeight(), c.font->getWeight(0));
    EXPECT_EQ(e.logFont.isItalic(), c.font->isItalic(0));
    EXPECT_EQ(e.fullName, c.font->getFullFontName(0, 0));
  }
}

// A font is restricted when bit 1 is set and bits 2, 3 and 9 are clear. So 0x0002 and 0x0102
// forbid embedding, while 0x0006 allows it, as bit 2 grants more than bit 1 takes away.
TEST(FS_TrueType, EmbeddingPermissionFromFsType) {
  const std::string bytes = readBytes(kData + "basic.ttf");
  const size_t os2 = tableOffset(bytes, "OS/2");
  ASSERT_NE(os2, 0u);
  struct Case {
    unsigned fsType;
    FS_EMBEDSTATUS status;
  };
  const Case cases[] = {
      {0x0000, FS_EMBED_ALLOWED},     {0x0002, FS_EMBED_RESTRICTED},
      {0x0004, FS_EMBED_ALLOWED},     {0x0006, FS_EMBED_ALLOWED},
      {0x0008, FS_EMBED_ALLOWED},     {0x000A, FS_EMBED_ALLOWED},
      {0x0100, FS_EMBED_ALLOWED},     {0x0102, FS_EMBED_RESTRICTED},
      {0x0001, FS_EMBED_ALLOWED},  // bit 0 is reserved and not looked at
      // Bit 9 alone (or with bit 1) allows bitmaps only; bits 2 or 3 win over it.
      {0x0200, FS_EMBED_BITMAP_ONLY}, {0x0202, FS_EMBED_BITMAP_ONLY},
      {0x0204, FS_EMBED_ALLOWED},     {0x0208, FS_EMBED_ALLOWED},
      {0x030C, FS_EMBED_ALLOWED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fsType);
    std::string patched = bytes;
    // The licence word is at byte 8 of the OS/2 table. Table checksums are not brought up to date,
    // and the font must be read all the same.
    put16(patched, os2 + 8, c.fsType);
    QXStrStream in(patched);
    // The path is that of the unpatched fixture, but the stream given to readFont takes its place,
    // so the patched bytes are the ones read.
    QXPtr<FS_TrueType> f(new FS_TrueType(fileUri(kData + "basic.ttf"), nullptr));
    QXError error;
    ASSERT_TRUE(f->readFont(error, &in));
    EXPECT_EQ(f->getEmbedStatus(0), c.status);
    EXPECT_EQ(f->isEmbeddable(0), c.status == FS_EMBED_ALLOWED);
    // The licence is returned as the raw word, including bits that do not affect the status.
    EXPECT_EQ(f->getFontEmbeddingLicence(0), c.fsType);
  }
}

// The OS/2 table cut short in the directory: what lies past its end reads as 0.
TEST(FS_TrueType, ShortOS2ReadsZerosPastItsEnd) {
  const std::string bytes = readBytes(kData + "basic.ttf");
  size_t entry = 0;
  // Walks the directory records to find the entry itself, because the length field is changed
  // there and tableOffset returns only where the data lies. Records begin at 12, so 0 can stand
  // for "not found".
  for (size_t e = 12; e + 16 <= bytes.size(); e += 16)
    if (bytes.compare(e, 4, "OS/2") == 0) {
      entry = e;
      break;
    }
  ASSERT_NE(entry, 0u);
  struct Case {
    uint32_t length;
    int weight;
    uint8_t familyClass;
    uint32_t cp1;
    float xHeight;
  };
  // The lengths cut between fields. Weight takes bytes 4 and 5, so it survives even a length of 6;
  // the family class at 30 needs more. The code page word starts at 78, so 80 keeps its upper
  // half: 0x20001 becomes 0x20000. The x-height at 86 is then gone too.
  const Case cases[] = {
      {96, 400, 1, 0x20001u, 0.52f},
      {80, 400, 1, 0x20000u, 0.0f},  // version 4, code page word cut after two bytes
      {40, 400, 1, 0u, 0.0f},
      {6, 400, 0, 0u, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string patched = bytes;
    // Only the length in the directory shrinks. The bytes past it are still in the file, so a
    // reader that ignored the length would return the old values and fail here.
    put32(patched, entry + 12, c.length);
    QXStrStream in(patched);
    QXPtr<FS_TrueType> f(new FS_TrueType(fileUri(kData + "basic.ttf"), nullptr));
    QXError error;
    ASSERT_TRUE(f->readFont(error, &in)) << error.what();
    EXPECT_EQ(f->getWeight(0), c.weight);
    EXPECT_EQ(f->getFamilyClass(0), c.familyClass);
    EXPECT_EQ(f->getCodePageRangeBitFields(0).range1, c.cp1);
    EXPECT_FLOAT_EQ(f->getXHeight(0), c.xHeight);
    // The Panose pointer depends on the table being there, not on its length: even 6 bytes give
    // one.
    EXPECT_NE(f->getPanose(0), nullptr);
  }
}

TEST(FS_TrueType, LoadedFaceAnswersGlyphsAndMetrics) {
  QXPtr<FS_TrueType> f = openFont<FS_TrueType>("basic.ttf");
  QXError error;
  // Glyph, width and metric calls rely on this second stage.
  ASSERT_TRUE(f->loadFont(error, 0, nullptr)) << error.what();
  EXPECT_EQ(f->getGlyphID('A', false, 0), 2);
  EXPECT_EQ(f->getGlyphID('B', false, 0), 3);
  EXPECT_EQ(f->getGlyphID('Z', false, 0), 0xFFFF);
  // Size 0 means unscaled font units.
  EXPECT_FLOAT_EQ(f->getGlyphWidth(2, 0, false, 0), 600.0f);
  EXPECT_FLOAT_EQ(f->getGlyphWidth(3, -10, false, 0), 6.2f);  // 620 units at a 10-point em
  // A negative size gives the em height, so -1000 on a 1000-unit em scales by 1: 600 for A plus
  // 620 for B.
  EXPECT_FLOAT_EQ(f->getTextWidth(u"AB", -1000, false, nullptr, 0), 1220.0f);
  uint16_t glyphs[4];
  int count = 0;
  // Starts at a value that is not the expected answer, so the 1 checked below must have been
  // written by the call.
  int missing = 7;
  EXPECT_TRUE(f->getGlyphIDs(u"BZA", glyphs, count, false, &missing, 0));
  // A missing character keeps its place as 0xFFFF, so glyph positions still match text positions.
  ASSERT_EQ(count, 3);
  EXPECT_EQ(glyphs[0], 3);
  EXPECT_EQ(glyphs[1], 0xFFFF);
  EXPECT_EQ(glyphs[2], 2);
  EXPECT_EQ(missing, 1);
  EXPECT_EQ(f->getGlyphClassDef(2, 0), GLYPH_CLASS_UNKNOWN);  // no GDEF
  EXPECT_FALSE(f->hasPairKerningInfo(false, 0));
  EXPECT_GE(f->getEmbedableCharCount(0), 3u);

  FS_NewTextMetricEx tm;
  ASSERT_TRUE(f->getNewTextMetricEx(tm, 0));  // font units
  EXPECT_FLOAT_EQ(tm.getAscent(), 900.0f);
  EXPECT_FLOAT_EQ(tm.getDescent(), 250.0f);
  EXPECT_FLOAT_EQ(tm.getCapHeight(), 700.0f);
  EXPECT_FLOAT_EQ(tm.getTypoAscender(), 800.0f);
  EXPECT_TRUE(tm.isSerifLike());
  EXPECT_TRUE(tm.isJapanese());
  EXPECT_EQ(tm.fontEntry, nullptr);
  // A positive size is the height of the cell, ascent plus descent, unlike the negative em size
  // above. 900 + 250 = 1150 units shown at 575 gives a scale of one half, so the ascent is 450.
  FS_NewTextMetricEx half;
  ASSERT_TRUE(f->getOutlineTextMetrics(half, 575, 0));  // cell height 1150 units
  EXPECT_FLOAT_EQ(half.getAscent(), 450.0f);

  EXPECT_FALSE(f->hasVerticalGlyph(0));
  f->setVerticalGlyph();
  EXPECT_TRUE(f->hasVerticalGlyph(0));
}

TEST(FS_TrueType, WholeFileIsTheEmbeddedStream) {
  const std::string bytes = readBytes(kData + "basic.ttf");
  QXPtr<FS_TrueType> f = openFont<FS_TrueType>("basic.ttf");
  QXMemStream out;
  ASSERT_TRUE(f->getEmbedFontStream(out, 0, nullptr));
  std::string got;
  out.appendToString(got);
  EXPECT_EQ(got, bytes);

  // A stream from the caller takes the place of the font's own file.
  QXStrStream source(bytes);
  QXMemStream fromCaller;
  ASSERT_TRUE(f->getEmbedFontStream(fromCaller, 0, &source));
  EXPECT_EQ(fromCaller.length(), bytes.size());

  QXStrStream empty{std::string()};
  QXMemStream none;
  // An empty source is reported as a failure, not as an empty font.
  EXPECT_FALSE(f->getEmbedFontStream(none, 0, &empty));

  // A CFF font's program is its 'CFF ' table, not the whole file; cff.otf
  // has a restricted licence (fsType 2) and gives none.
  QXPtr<FS_OpenType> restricted = openFont<FS_OpenType>("cff.otf");
  QXMemStream refused;
  EXPECT_FALSE(restricted->getEmbedFontStream(refused, 0, nullptr));
  // A refusal must leave the output untouched, so nothing half-written can be mistaken for a font
  // program.
  EXPECT_EQ(refused.length(), 0u);
  QXPtr<FS_OpenType> otf = openFont<FS_OpenType>("../cff_ops.otf");
  QXMemStream cff;
  ASSERT_TRUE(otf->getEmbedFontStream(cff, 0, nullptr));
  const std::string otfBytes = readBytes(kData + "../cff_ops.otf");
  std::string program;
  cff.appendToString(program);
  ASSERT_GE(program.size(), 4u);
  // The program must differ in size from the file and yet be found in it unbroken, which shows it
  // was copied out as one piece and not rebuilt.
  EXPECT_NE(program.size(), otfBytes.size());
  // The length is given because a string built from the literal alone would end at the zero byte.
  EXPECT_EQ(program.substr(0, 2), std::string("\x01\x00", 2));  // CFF major, minor
  EXPECT_NE(otfBytes.find(program), std::string::npos);
}

// The second argument is the face inside the linked font, the third the face that receives the
// link. In a collection each member has a link of its own: setting it for member 1 leaves member 0
// empty, and an index outside the collection is ignored.
TEST(FS_TrueType, EudcLinkPerFace) {
  QXPtr<FS_TrueType> f = openFont<FS_TrueType>("basic.ttf");
  QXPtr<FS_TrueType> eudc = openFont<FS_TrueType>("typo.ttf");
  f->setEudcFont(eudc.get(), 0, 0);
  EXPECT_EQ(f->getEudcFont(0), FS_FontRef(eudc.get(), 0));

  QXPtr<FS_TrueTypeCollection> c = openFont<FS_TrueTypeCollection>("pair.ttc");
  c->setEudcFont(eudc.get(), 0, 1);
  c->setEudcFont(eudc.get(), 0, 5);  // outside: nothing
  EXPECT_TRUE(c->getEudcFont(0).isEmpty());
  EXPECT_EQ(c->getEudcFont(1), FS_FontRef(eudc.get(), 0));
  EXPECT_TRUE(c->getEudcFont(5).isEmpty());
}

TEST(FS_TrueTypeCollection, EachMemberAndOutOfRange) {
  QXPtr<FS_TrueTypeCollection> c = openFont<FS_TrueTypeCollection>("pair.ttc");
  EXPECT_EQ(c->getFontFileType(), FS_FILE_TTC);
  EXPECT_TRUE(c->isTrueTypeFont());
  EXPECT_TRUE(c->isTrueTypeOrCID());
  ASSERT_EQ(c->getFaceCount(), 2);
  EXPECT_EQ(c->getFamilyName(0, 0), UnicodeString(u"Fixture Sans"));
  EXPECT_EQ(c->getFamilyName(1041, 0), UnicodeString::fromUTF8("フィクスチャ サンス"));
  EXPECT_EQ(c->getFamilyName(0, 1), UnicodeString(u"Fixture Typo"));
  EXPECT_EQ(c->getWeight(1), 700);
  EXPECT_TRUE(c->isItalic(1));
  EXPECT_EQ(c->getEmbedStatus(0), FS_EMBED_ALLOWED);
  EXPECT_EQ(c->getEmbedStatus(1), FS_EMBED_ALLOWED);
  EXPECT_TRUE(c->hasVerticalMetrics(1));
  EXPECT_TRUE(c->isScriptLikeFont(1));
  ASSERT_NE(c->getPanose(0), nullptr);
  // The two members have different Panose family types, so an answer taken from the wrong member
  // would show.
  EXPECT_EQ(c->getPanose(0)->bFamilyType, 2);
  EXPECT_EQ(c->getPanose(1)->bFamilyType, 3);

  QXError error;
  // One index below and one above the valid 0 and 1. Calls on such a face return neutral values
  // and do not fail hard: normal width 5, no glyph, null pointers. The embedding status errs on
  // the strict side, so the face is not embeddable even though its licence word reads 0.
  for (int face : {-1, 2}) {
    SCOPED_TRACE(face);
    EXPECT_TRUE(c->getFamilyName(0, face).isEmpty());
    EXPECT_TRUE(c->getFullFontName(1033, face).isEmpty());
    EXPECT_EQ(c->getWeight(face), 0);
    EXPECT_FALSE(c->isItalic(face));
    EXPECT_EQ(c->getWidthClass(face), 5);
    EXPECT_EQ(c->getUnitsPerEm(face), 0);
    EXPECT_EQ(c->getEmbedStatus(face), FS_EMBED_BITMAP_ONLY);
    EXPECT_FALSE(c->isEmbeddable(face));
    EXPECT_EQ(c->getFontEmbeddingLicence(face), 0);
    EXPECT_EQ(c->getPanose(face), nullptr);
    EXPECT_EQ(c->getGlyphID('A', false, face), 0xFFFF);
    EXPECT_EQ(c->getGlyphClassDef(1, face), GLYPH_CLASS_UNKNOWN);
    EXPECT_EQ(c->getCodePageRangeBitFields(face).range1, 0u);
    FS_EnumLogFontEx e;
    EXPECT_FALSE(c->getEnumLogFontEx(e, face));
    FS_NewTextMetricEx tm;
    EXPECT_FALSE(c->getNewTextMetricEx(tm, face));
    EXPECT_FALSE(c->loadFont(error, face, nullptr));
    EXPECT_EQ(c->getFreeTypeFace(face), nullptr);
  }

  // The failed loads above must not disturb the valid members, so member 1 still loads and answers
  // afterwards.
  ASSERT_TRUE(c->loadFont(error, 1, nullptr)) << error.what();
  EXPECT_EQ(c->getGlyphID('B', false, 1), 3);
  EXPECT_FLOAT_EQ(c->getGlyphWidth(3, 0, false, 1), 620.0f);
}

// Collection headers built byte by byte, and the error each one gives.
TEST(FS_TrueTypeCollection, HeaderErrors) {
  const std::string pair = readBytes(kData + "pair.ttc");
  ASSERT_GT(pair.size(), 20u);
  std::string lateSecond = pair;
  // Member offsets follow the 12-byte collection header, four bytes each, so the second one is at
  // 16.
  put32(lateSecond, 16, uint32_t(pair.size() + 100));  // member 1 past the end
  // Just the header, with a count that cannot be true. It has to be turned down for the count
  // itself; trying to read offsets would give the 1921 read error instead of 1928.
  std::string huge = pair.substr(0, 12);
  put32(huge, 8, 0xFFFFFFFFu);

  struct Case {
    const char* name;
    std::string bytes;
    int code;
    const char16_t* detail;
  };
  // Code 1921 is used where data runs out and 1928 where it is there but makes no sense. The
  // literals hold zero bytes, so their lengths are passed explicitly. In "offsets short" the
  // header announces three members and room is left for one offset.
  const Case cases[] = {
      {"short header", std::string("ttcf\0\1\0\0", 8), 1921, u"TTC header read error"},
      {"empty", std::string(), 1921, u"TTC header read error"},
      {"bad tag", std::string("abcd\0\1\0\0\0\0\0\1\0\0\0\20", 16), 1928, u"Unknown TTC tag 61626364"},
      {"no fonts", std::string("ttcf\0\1\0\0\0\0\0\0", 12), 1928, u"numTables = 0"},
      {"too many fonts", huge, 1928, u"numTables = 4294967295"},
      {"offsets short", std::string("ttcf\0\1\0\0\0\0\0\3\0\0\0\30", 16), 1921,
       u"Offset table read error"},
      {"member past the end", lateSecond, 1921, u"Offset table read error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QXPtr<FS_TrueTypeCollection> f(new FS_TrueTypeCollection(fileUri(kData + "x.ttc"), nullptr));
    QXStrStream in(c.bytes);
    QXError error;
    EXPECT_FALSE(f->readFont(error, &in));
    EXPECT_EQ(error.getErrorCode(), c.code);
    // Compares the start of the message only, so text that follows the standard wording does not
    // break the test.
    EXPECT_TRUE(error.getRawMessage().startsWith(FS_BaseFont::fontErrorText(c.code, c.detail)))
        << error.what();
  }

  // The members before the one that failed stay read.
  QXPtr<FS_TrueTypeCollection> f(new FS_TrueTypeCollection(fileUri(kData + "pair.ttc"), nullptr));
  QXStrStream in(lateSecond);
  QXError error;
  EXPECT_FALSE(f->readFont(error, &in));
  // The count comes from the header, so it stays 2 although the second member could not be read;
  // that member answers with empty names.
  EXPECT_EQ(f->getFaceCount(), 2);
  EXPECT_EQ(f->getFamilyName(0, 0), UnicodeString(u"Fixture Sans"));
  EXPECT_TRUE(f->getFamilyName(0, 1).isEmpty());
}

// A font whose file opens are counted.
template <class Base>
class CountingFont : public Base {
public:
  // Wraps any of the font classes and counts calls to its file opening before passing them on. The
  // counter is mutable because the overridden method is const, and atomic because two threads may
  // reach it at once.
  explicit CountingFont(const std::string& path) : Base(fileUri(path), nullptr) {}
  std::istream* openSfntFile() const override {
    ++opens;
    return Base::openSfntFile();
  }
  mutable std::atomic<int> opens{0};
};

// Two threads ask for the same face at nearly the same moment. Both must report success, yet the
// file may be opened once, so one has to make use of the other's result. Twenty rounds, each with
// a new font, give the race more chances to appear.
TEST(FS_TrueType, TwoThreadsLoadingAFaceReadItsFileOnce) {
  for (int round = 0; round < 20; ++round) {
    QXPtr<CountingFont<FS_TrueType>> f(new CountingFont<FS_TrueType>(kData + "basic.ttf"));
    QXError error;
    ASSERT_TRUE(f->readFont(error, nullptr));
    bool ok1 = false, ok2 = false;
    // Each thread has its own error object and its own result flag. The flags are read after both
    // joins, so the test adds no race of its own.
    std::thread a([&] {
      QXError e;
      ok1 = f->loadFont(e, 0, nullptr);
    });
    std::thread b([&] {
      QXError e;
      ok2 = f->loadFont(e, 0, nullptr);
    });
    a.join();
    b.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
    // The total covers readFont as well as both loads.
    EXPECT_EQ(f->opens.load(), 1);
    EXPECT_EQ(f->getGlyphID('A', false, 0), 2);
  }

  QXPtr<CountingFont<FS_TrueTypeCollection>> c(
      new CountingFont<FS_TrueTypeCollection>(kData + "pair.ttc"));
  QXError error;
  ASSERT_TRUE(c->readFont(error, nullptr));
  std::thread a([&] {
    QXError e;
    c->loadFont(e, 1, nullptr);
  });
  std::thread b([&] {
    QXError e;
    c->loadFont(e, 1, nullptr);
  });
  a.join();
  b.join();
  EXPECT_EQ(c->opens.load(), 1);
  EXPECT_EQ(c->getGlyphID('A', false, 1), 2);
  // Loading is done per face: after member 1 is loaded, member 0 still reports every character as
  // missing.
  EXPECT_EQ(c->getGlyphID('A', false, 0), 0xFFFF);  // face 0 is not loaded yet
}

TEST(FS_OpenType, RecognisesCFFFiles) {
  struct Case {
    const char* file;
    bool cff;
  };
  for (const Case& c : {Case{"cff.otf", true}, Case{"basic.ttf", false}, Case{"pair.ttc", false}}) {
    std::ifstream in(kData + c.file, std::ios::binary);
    EXPECT_EQ(FS_IsOpenTypeCFF(in), c.cff) << c.file;
    // The check must put the stream back at the start, so the same stream can then be handed to a
    // reader.
    EXPECT_EQ(in.tellg(), 0) << c.file;
  }
  // Two bytes that match the beginning of the tag are not enough; a stream too short to hold it
  // counts as not CFF.
  QXStrStream shortStream(std::string("OT"));
  EXPECT_FALSE(FS_IsOpenTypeCFF(shortStream));

  // A TrueType file read as an OpenType CFF font is refused.
  QXPtr<FS_OpenType> f(new FS_OpenType(fileUri(kData + "basic.ttf"), nullptr));
  QXError error;
  EXPECT_FALSE(f->readFont(error, nullptr));
}

}  // namespace

}  // namespace truetype_font_test
