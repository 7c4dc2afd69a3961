// Mac dfont files read as collections of sfnt faces; FreeType, which reads
// resource forks itself, is the oracle for the face count and names.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "corelib/qxmemstream.h"
#include "corelib/qxobject.h"
#include "dfont_font.h"
#include "font_pool.h"
#include "font_registry.h"
#include "layout_info.h"
#include "sfnt_test_util.h"

namespace dfont_test {

namespace {

using namespace QXFontService_NS;
using QXCommonNS::QXPtr;

std::string dfontPath(const std::string& name) { return std::string(FORMPEN_TEST_DATA) + "/otl/" + name; }
QXUri uriOf(const std::string& name) { return QXUri(UnicodeString::fromUTF8(dfontPath(name)), QXUri::FILE_PATH); }

// Keeps the font together with the error and result of its reading, so a test can check a failure
// code as well as a success.
struct Read {
  QXPtr<FS_DFont> font;
  QXError error;
  bool ok = false;
};

Read readDFont(const std::string& name) {
  Read r;
  r.font = QXPtr<FS_DFont>(new FS_DFont(uriOf(name), nullptr));
  // The stream argument is null, so the font has to open the file named by its URI.
  r.ok = r.font->readFont(r.error, nullptr);
  return r;
}

struct FreeTypeFace {
  // The result code is not kept: face starts as null and a failed open leaves it so, which the
  // tests check before they use it.
  FreeTypeFace(FT_Library lib, const std::string& path, int index) { FT_New_Face(lib, path.c_str(), index, &face); }
  // Must run before FT_Done_FreeType, which destroys the library's remaining faces. The tests keep
  // these objects inside the loop body for that reason.
  ~FreeTypeFace() {
    if (face) FT_Done_Face(face);
  }
  FT_Face face = nullptr;
};

TEST(FS_DFont, FacesAndNamesMatchFreeType) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  for (const char* name : {"three.dfont", "single.dfont"}) {
    SCOPED_TRACE(name);
    Read r = readDFont(name);
    ASSERT_TRUE(r.ok) << glyphsvc_test::utf8(r.error.getMessage());
    FreeTypeFace first(lib, dfontPath(name), 0);
    ASSERT_TRUE(first.face);
    // FreeType reports the number of faces in the whole file on any face of it, so opening face 0
    // is enough to get the count.
    ASSERT_EQ(r.font->getFaceCount(), first.face->num_faces);
    for (int i = 0; i < r.font->getFaceCount(); ++i) {
      FreeTypeFace ft(lib, dfontPath(name), i);
      ASSERT_TRUE(ft.face);
      EXPECT_EQ(glyphsvc_test::utf8(r.font->getFamilyName(0, i)), ft.face->family_name) << i;
      EXPECT_EQ(glyphsvc_test::utf8(r.font->getSubFamilyName(0, i)), ft.face->style_name) << i;
      EXPECT_EQ(glyphsvc_test::utf8(r.font->getPostScriptName(0, i)), FT_Get_Postscript_Name(ft.face)) << i;
      EXPECT_TRUE(r.font->getPreferredFamily(0, i).isEmpty());
      QXError e;
      // The names above are asked after readFont alone; glyph IDs and units per em are asked once
      // this face has been loaded.
      ASSERT_TRUE(r.font->loadFont(e, i, nullptr));
      EXPECT_EQ(r.font->getGlyphID('A', false, i), FT_Get_Char_Index(ft.face, 'A'));
      EXPECT_EQ(r.font->getUnitsPerEm(i), ft.face->units_per_EM);
    }
  }
  FT_Done_FreeType(lib);
}

TEST(FS_DFont, ThirdReferenceIsFaceTwoWhateverTheIds) {
  // The generator writes Sans (id 300), Sans Bold (200), Serif (100).
  Read r = readDFont("three.dfont");
  ASSERT_TRUE(r.ok);
  // Faces follow the order of the references, not of the ids. Sorted by id, Serif (100) would be
  // face 0 and Sans (300) would be face 2.
  EXPECT_EQ(glyphsvc_test::utf8(r.font->getFamilyName(0, 0)), "DejaVu Sans");
  EXPECT_EQ(r.font->getWeight(1), 700);
  EXPECT_EQ(glyphsvc_test::utf8(r.font->getFamilyName(0, 2)), "DejaVu Serif");
}

TEST(FS_DFont, IdentityAndFaceIndexesOutside) {
  Read r = readDFont("three.dfont");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.font->getTypeID(), 0x972A6D12u);
  // The first id is the class's own; the other three are ids that a plain FS_BaseFont accepts too.
  for (unsigned id : {0x972A6D12u, 0x523A46D6u, 0xD18D040Au, 0xDF537371u}) EXPECT_TRUE(r.font->isA(id)) << id;
  EXPECT_FALSE(r.font->isA(0x0C261001u));  // not a TrueType collection
  EXPECT_EQ(glyphsvc_test::utf8(r.font->getTypeName()), "FS_DFont");
  EXPECT_EQ(r.font->getFontFileType(), FS_FILE_DFONT);
  EXPECT_TRUE(r.font->isTrueTypeFont());
  EXPECT_FALSE(r.font->isType1Font());
  // The file has faces 0 to 2, so these are the nearest indexes on either side. Each query must
  // give its neutral answer, and loadFont must fail, instead of falling back to face 0.
  for (int outside : {-1, 3}) {
    SCOPED_TRACE(outside);
    EXPECT_EQ(r.font->getFreeTypeFace(outside), nullptr);
    EXPECT_EQ(r.font->getEmbedStatus(outside), FS_EMBED_BITMAP_ONLY);
    EXPECT_EQ(r.font->getGSUBGPOSInfo(0, 0, outside), nullptr);
    EXPECT_EQ(r.font->getGlyphClassDef(1, outside), GLYPH_CLASS_UNKNOWN);
    EXPECT_TRUE(r.font->getFamilyName(0, outside).isEmpty());
    EXPECT_EQ(r.font->getGlyphID('A', false, outside), GLYPH_ID_NONE);
    QXError e;
    EXPECT_FALSE(r.font->loadFont(e, outside, nullptr));
  }
  FT_Face ft = r.font->getFreeTypeFace(2);
  ASSERT_TRUE(ft);
  // The same pointer comes back on a second call, so the font holds on to the face and the test
  // does not release it.
  EXPECT_EQ(r.font->getFreeTypeFace(2), ft);  // opened once
  EXPECT_STREQ(ft->family_name, "DejaVu Serif");
  QXError e;
  ASSERT_TRUE(r.font->loadFont(e, 0, nullptr));
  FS_GSUBGPOSInfo* info = r.font->getGSUBGPOSInfo(0x6C61746E, 0, 0);
  EXPECT_TRUE(info);
  // The info is handed over to the caller, who releases it through the class's own function.
  FS_GSUBGPOSInfo::deleteGSUBGPOSInfo(info);
}

// Two codes tell the failures apart: 1928 for no_sfnt and hidden_sfnt, 1921 for the other three. A
// file that does not exist thus gives the same code as a truncated map.
TEST(FS_DFont, DamagedResourceForksAreRejected) {
  struct Case {
    const char* file;
    int code;
  };
  for (const Case& k : {Case{"no_sfnt.dfont", 1928}, Case{"truncated_map.dfont", 1921},
                        Case{"bad_face.dfont", 1921}, Case{"hidden_sfnt.dfont", 1928},
                        Case{"missing.dfont", 1921}}) {
    SCOPED_TRACE(k.file);
    Read r = readDFont(k.file);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.getErrorCode(), k.code);
  }
}

// Writes face 1 out alone, first whole and then as a subset with the glyph of A, and lets FreeType
// open the bytes. The result must be a plain font with one face, not a collection or a resource
// fork.
TEST(FS_DFont, FaceProgramsAreStandaloneFonts) {
  Read r = readDFont("three.dfont");
  ASSERT_TRUE(r.ok);
  QXError e;
  ASSERT_TRUE(r.font->loadFont(e, 1, nullptr));
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  const uint16_t glyphA = r.font->getGlyphID('A', false, 1);
  for (bool subset : {false, true}) {
    SCOPED_TRACE(subset);
    QXCommonNS::QXMemStream out;
    ASSERT_TRUE(subset ? r.font->getEmbedFont({glyphA}, out, 1, nullptr) : r.font->getEmbedFontStream(out, 1, nullptr));
    // FreeType reads from this buffer without copying it, so the string has to live until
    // FT_Done_Face at the end of the same pass.
    std::string bytes;
    out.appendToString(bytes);
    FT_Face ft = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0, &ft), 0);
    EXPECT_EQ(ft->num_faces, 1);
    if (!subset) {
      EXPECT_STREQ(ft->style_name, "Bold");  // a subset keeps no name table
    }
    // The glyph ID of the source face is used for the subset as well, so subsetting must not
    // renumber glyphs. FT_LOAD_NO_SCALE loads the outline in font units, which needs no size to be
    // set first.
    EXPECT_EQ(FT_Load_Glyph(ft, glyphA, FT_LOAD_NO_SCALE), 0);
    EXPECT_GT(ft->glyph->outline.n_points, 0);
    FT_Done_Face(ft);
  }
  FT_Done_FreeType(lib);
  QXCommonNS::QXMemStream none;
  // Index 3 is one past the last face, so nothing can be written.
  EXPECT_FALSE(r.font->getEmbedFontStream(none, 3, nullptr));
}

// One font object stands for three faces in the pool, so a search result pairs the font with a
// face index. Family and style together choose it: Serif at 400 is face 2, Sans at 700 is face 1.
TEST(FS_DFont, EveryFaceRegistersInThePool) {
  Read r = readDFont("three.dfont");
  ASSERT_TRUE(r.ok);
  FS_FontPool pool;
  pool.addFont(r.font.get());
  pool.appendFontObject(r.font.get());
  const FS_FontRef serif = pool.findFont(u"DejaVu Serif", FS_FontStyle(400, false));
  EXPECT_EQ(serif.font, r.font.get());
  EXPECT_EQ(serif.face, 2);
  const FS_FontRef bold = pool.findFont(u"DejaVu Sans", FS_FontStyle(700, false));
  EXPECT_EQ(bold.face, 1);
}

TEST(FS_DFont, FactoryMakesDFonts) {
  QXPtr<FS_BaseFont> font = FS_CreateFontObject(FS_FILE_DFONT, uriOf("three.dfont"), nullptr);
  ASSERT_TRUE(font);
  // The factory returns a base class pointer, so the kind is checked through isA.
  EXPECT_TRUE(font->isA(FS_DFont::getStaticTypeID()));
  QXError e;
  // The factory only makes the object; its faces are counted after this read.
  EXPECT_TRUE(font->readFont(e, nullptr));
  EXPECT_EQ(font->getFaceCount(), 3);
}

}  // namespace

}  // namespace dfont_test
