// Font programs read from memory: TrueType, a bare CFF table, Type 1, and bytes that are none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "corelib/qxuri.h"
#include "glyphsvc/font_info.h"
#include "glyphsvc/program_font.h"

namespace program_font_test {

using namespace QXFontService_NS;

// A file that cannot be opened gives an empty vector, which the tests take as the sign to skip
// themselves.
std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The table of an sfnt file, or nothing.
std::vector<uint8_t> table(const std::vector<uint8_t>& font, const char* tag) {
  // sfnt numbers are big-endian. The two readers do not check bounds, so the header length is
  // tested before the first use and each record's fit before its fields are read.
  auto u16 = [&](size_t at) { return size_t(font[at]) << 8 | font[at + 1]; };
  auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  if (font.size() < 12) return {};
  const size_t n = u16(4);
  // Directory records of 16 bytes follow the 12-byte header, so record 2 starts at 44. The loop
  // ends at the first record that is not wholly inside the data, whatever count the header claims.
  for (size_t i = 0; i < n && 12 + 16 * i + 16 <= font.size(); ++i) {
    const size_t rec = 12 + 16 * i;
    if (std::memcmp(&font[rec], tag, 4) != 0) continue;
    const size_t off = u32(rec + 8), len = u32(rec + 12);
    // A record that points past the end of the data counts as no table, so the copy below stays
    // within the vector.
    if (off + len > font.size()) return {};
    return std::vector<uint8_t>(font.begin() + long(off), font.begin() + long(off + len));
  }
  return {};
}

// Each side may differ by up to and including the tolerance, so a tolerance of 0 asks for equal
// boxes.
bool sameBox(const FS_GlyphDrawInfo& a, const FS_GlyphDrawInfo& b, float within) {
  for (int i = 0; i < 4; ++i)
    if (std::fabs(a.outlineBBox[i] - b.outlineBBox[i]) > within) return false;
  return true;
}

TEST(ProgramFont, TrueTypeAsTheFontServiceSeesIt) {
  const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::vector<uint8_t> bytes = bytesOf(path);
  if (bytes.empty()) GTEST_SKIP() << path << " missing";
  FS_ProgramFont program;
  ASSERT_TRUE(program.load(bytes.data(), bytes.size()));
  EXPECT_TRUE(program.isSfnt());
  EXPECT_FALSE(program.isCIDKeyed());
  EXPECT_EQ(program.getUnitsPerEm(), 2048);
  // The same file opened by path serves as the reference for the program read from memory.
  FS_FontInfo installed;
  ASSERT_TRUE(installed.createFont(QXCommonNS::QXUri(UnicodeString::fromUTF8(path), QXCommonNS::QXUri::FILE_PATH)));
  for (UChar32 c : {UChar32('A'), UChar32('g'), UChar32(0x00E9)}) {
    // Platform 3 with encoding 1 is the Windows Unicode character map.
    const uint16_t g = program.getGlyphByCode(uint32_t(c), 3, 1);
    EXPECT_EQ(g, installed.getGlyphID(c, false)) << c;
    FS_GlyphDrawInfo ours, theirs;
    ASSERT_TRUE(program.getGlyphDrawInfo(g, ours));
    ASSERT_TRUE(installed.getGlyphDrawInfo(g, theirs, false));
    // Equal counts are asserted first because the loop indexes both outlines with one i. The loop
    // compares segment kinds and numbers of points; the coordinates are checked through the
    // bounding box.
    ASSERT_EQ(ours.contours.size(), theirs.contours.size());
    for (size_t i = 0; i < ours.contours.size(); ++i) {
      EXPECT_EQ(ours.contours[i].kinds, theirs.contours[i].kinds);
      EXPECT_EQ(ours.contours[i].points.size(), theirs.contours[i].points.size());
    }
    EXPECT_TRUE(sameBox(ours, theirs, 0.01f)) << c;
  }
  EXPECT_EQ(program.getGlyphByName("A"), program.getGlyphByCode('A', 3, 1));
  EXPECT_EQ(program.getGlyphByName("no-such-glyph"), 0);
  // Encoding 0 of platform 3 is the symbol map, which this font lacks. The look-up then answers 0
  // and does not fall back to the Unicode map.
  EXPECT_FALSE(program.hasCharMap(3, 0));
  EXPECT_EQ(program.getGlyphByCode('A', 3, 0), 0);
}

TEST(ProgramFont, BareCffAndType1ShowTheSameGlyphs) {
  const std::vector<uint8_t> otf = bytesOf("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
  const std::vector<uint8_t> t1 = bytesOf("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
  if (otf.empty() || t1.empty()) GTEST_SKIP() << "URW fonts missing";
  // The tag has four characters, so the trailing space is needed for the comparison in table().
  const std::vector<uint8_t> cff = table(otf, "CFF ");
  ASSERT_FALSE(cff.empty());
  FS_ProgramFont bare, type1;
  ASSERT_TRUE(bare.load(cff.data(), cff.size()));
  ASSERT_TRUE(type1.load(t1.data(), t1.size()));
  EXPECT_FALSE(bare.isSfnt());
  EXPECT_TRUE(bare.hasGlyphNames());
  EXPECT_EQ(type1.getUnitsPerEm(), 1000);
  for (const char* name : {"A", "g", "eacute", "fi"}) {
    SCOPED_TRACE(name);
    // The two programs may number their glyphs differently, so each is asked by name. 0 is the
    // answer for an unknown name, hence the checks before the outlines are read.
    const uint16_t a = bare.getGlyphByName(name), b = type1.getGlyphByName(name);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    FS_GlyphDrawInfo x, y;
    ASSERT_TRUE(bare.getGlyphDrawInfo(a, x));
    ASSERT_TRUE(type1.getGlyphDrawInfo(b, y));
    EXPECT_FALSE(x.contours.empty());
    // Only the boxes are compared, within 2 units, because the two formats need not describe a
    // shape with the same points.
    EXPECT_TRUE(sameBox(x, y, 2.0f));
  }
  // The Type 1 program's built-in encoding reaches A by its code.
  EXPECT_EQ(type1.getGlyphByCode('A', 7, 0) != 0 || type1.getGlyphByCode('A', 7, 1) != 0, true);
}

TEST(ProgramFont, TrueTypeNamesFindTheGlyphsFreeTypeFinds) {
  // Every glyph's name, and names it lacks, against FreeType's own look-up over the same bytes
  // (which answers the first glyph of a name).
  const std::vector<uint8_t> ttf = bytesOf("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf");
  if (ttf.empty()) GTEST_SKIP() << "DejaVu fonts missing";
  FS_ProgramFont program;
  ASSERT_TRUE(program.load(ttf.data(), ttf.size()));
  ASSERT_TRUE(program.hasGlyphNames());
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  // FreeType reads the caller's memory in place here, so ttf has to live until the face is closed.
  ASSERT_EQ(FT_New_Memory_Face(library, ttf.data(), FT_Long(ttf.size()), 0, &face), 0);
  // Keeps the loop below from passing with little or nothing to compare.
  ASSERT_GT(face->num_glyphs, 1000);
  int differing = 0;
  for (FT_Long i = 0; i < face->num_glyphs; ++i) {
    char name[256];
    if (FT_Get_Glyph_Name(face, FT_UInt(i), name, sizeof name) != 0 || !*name) continue;
    // The expected value is FreeType's answer and not i: if two glyphs share a name, both must
    // lead to the first. Mismatches are counted, so a broken look-up gives one failure and not
    // thousands.
    differing += program.getGlyphByName(name) != FT_Get_Name_Index(face, name);
  }
  EXPECT_EQ(differing, 0);
  for (const char* name : {"no-such-glyph", "A.", "Aa", ".notdeff"})
    EXPECT_EQ(program.getGlyphByName(name), FT_Get_Name_Index(face, name)) << name;
  // The face goes before its library, since closing the library also destroys the faces that
  // belong to it.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// Read where its owner keeps the bytes, a program holds the owner as long as it is loaded and
// draws what a copied one draws; a copied one no longer needs its caller's bytes.
TEST(ProgramFont, ReadInPlaceWhileItsOwnerKeepsTheBytes) {
  std::vector<uint8_t> bytes = bytesOf("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (bytes.empty()) GTEST_SKIP() << "DejaVu fonts missing";
  FS_ProgramFont copied;
  ASSERT_TRUE(copied.load(bytes.data(), bytes.size()));
  // Held by pointer so that the program can be ended inside the test and the release of its owner
  // observed.
  auto inPlace = std::make_unique<FS_ProgramFont>();
  std::weak_ptr<const std::vector<uint8_t>> kept;
  {
    // The owner gets its own copy of the bytes, so clearing the caller's vector later does not
    // touch it. When the block ends, the test gives up its last strong reference and kept only
    // watches.
    auto owner = std::make_shared<const std::vector<uint8_t>>(bytes);
    kept = owner;
    ASSERT_TRUE(inPlace->load(owner, owner->data(), owner->size()));
  }
  EXPECT_FALSE(kept.expired());
  // If the copied program still read from the caller's vector, it would find zeros from here on.
  std::fill(bytes.begin(), bytes.end(), uint8_t(0));
  for (UChar32 c : {UChar32('A'), UChar32('g'), UChar32(0x00E9)}) {
    const uint16_t g = copied.getGlyphByCode(uint32_t(c), 3, 1);
    // Without this check two programs that both failed to find the character would agree on 0.
    ASSERT_NE(g, 0) << c;
    EXPECT_EQ(inPlace->getGlyphByCode(uint32_t(c), 3, 1), g) << c;
    FS_GlyphDrawInfo a, b;
    ASSERT_TRUE(copied.getGlyphDrawInfo(g, a));
    ASSERT_TRUE(inPlace->getGlyphDrawInfo(g, b));
    ASSERT_EQ(a.contours.size(), b.contours.size()) << c;
    for (size_t i = 0; i < a.contours.size(); ++i) {
      EXPECT_EQ(a.contours[i].kinds, b.contours[i].kinds);
      EXPECT_EQ(a.contours[i].points.size(), b.contours[i].points.size());
    }
    EXPECT_TRUE(sameBox(a, b, 0.0f)) << c;
  }
  // A failed load keeps nothing; the program's end lets the bytes go.
  FS_ProgramFont failed;
  const uint8_t junk[] = "junkjunkjunkjunk";
  // The owner can be of any type; this int has nothing to do with the junk bytes. It is moved into
  // the call, so it expires only if the failed load let go of it.
  auto junkOwner = std::make_shared<const int>(0);
  std::weak_ptr<const int> junkKept = junkOwner;
  EXPECT_FALSE(failed.load(std::move(junkOwner), junk, sizeof junk));
  EXPECT_TRUE(junkKept.expired());
  // Ending the program must drop the last reference to the bytes.
  inPlace.reset();
  EXPECT_TRUE(kept.expired());
}

TEST(ProgramFont, BytesThatAreNoFont) {
  const std::vector<uint8_t> ttf = bytesOf("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  FS_ProgramFont p;
  // The first four bytes are a valid TrueType version number, so a look at the signature alone
  // would accept them; the rest is what has to be refused.
  const uint8_t junk[] = "\x00\x01\x00\x00junkjunkjunkjunk";
  EXPECT_FALSE(p.load(junk, sizeof junk));
  EXPECT_FALSE(p.isLoaded());
  EXPECT_FALSE(p.load(nullptr, 0));
  FS_GlyphDrawInfo info;
  // A program with nothing loaded still answers: no outline, glyph 0 for a name, and 1000 units
  // per em.
  EXPECT_FALSE(p.getGlyphDrawInfo(1, info));
  EXPECT_EQ(p.getGlyphByName("A"), 0);
  EXPECT_EQ(p.getUnitsPerEm(), 1000);
  // A cut program: not read, or read without a glyph that loads; never a crash.
  if (ttf.size() > 3000 && p.load(ttf.data(), 3000))
    for (uint16_t g = 0; g < 50; ++g) p.getGlyphDrawInfo(g, info);
}

}  // namespace program_font_test
