// The tiny Type 1 fixture font (tools/fixtures/glyphsvc_type1) through its
// AFM and PFM with PFB and PFA outlines: names, widths, kerning, codes and
// embedded programs, judged by t1disasm and FreeType.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <set>
#include <thread>

#include "font_folders.h"
#include "font_pool.h"
#include "font_registry.h"
#include "glyph_name_list.h"
#include "glyph_outline.h"
#include "pfb_file.h"
#include "t1_charstring.h"
#include "type1_test_util.h"

namespace type1_font_test {

namespace {

using namespace type1_test;
using QXCommonNS::QXError;
using QXCommonNS::QXMemStream;
using QXCommonNS::QXPtr;

// The tiny font as name.afm (or .pfm) beside name.<outline>.
struct TinyFolder {
  // Both files take the stem "font", whatever the fixtures are called, because the companion is
  // looked for by the metric file's name. With "tiny_noleniv.pfb" the folder holds font.afm and
  // font.pfb. A given outlineName replaces the second name whole.
  explicit TinyFolder(const std::string& outline, const std::string& metric = "tiny.afm",
                      const std::string& outlineName = "") {
    std::string mext = metric.substr(metric.rfind('.'));
    std::string oext = outline.substr(outline.rfind('.'));
    metricPath = dir.add(data(metric), "font" + mext);
    if (!outline.empty()) dir.add(data(outline), outlineName.empty() ? "font" + oext : outlineName);
  }
  TempDir dir;
  std::string metricPath;
};

std::string program(QXMemStream& s) {
  std::string out;
  s.appendToString(out);
  return out;
}

// The glyph names of a PFB program, as t1disasm lists them.
std::set<std::string> disassembledGlyphs(const std::string& pfb, std::string* text = nullptr) {
  // The program goes through a file because t1disasm is run as a command. If that command fails,
  // the expectation is recorded and the function still goes on with whatever text came back.
  TempDir t;
  writeAll(t.path("x.pfb"), pfb);
  std::string out;
  EXPECT_TRUE(runCommand("t1disasm " + t.path("x.pfb"), out));
  if (text) *text = out;
  std::set<std::string> names;
  // Only the text from /CharStrings on is searched, so procedures of the private part, which also
  // look like "/name {", are not taken for glyphs. If the word is missing, the substring starts at
  // the end of the text and the set comes back empty.
  size_t at = out.find("/CharStrings");
  std::istringstream in(out.substr(at == std::string::npos ? out.size() : at));
  // A glyph line such as "/A {" has its first space at index 2, so substr(1, 1) gives "A". The
  // line "/CharStrings 2 dict dup begin" has no " {" and is passed over.
  for (std::string line; std::getline(in, line);)
    if (line.size() > 1 && line[0] == '/' && line.find(" {") != std::string::npos)
      names.insert(line.substr(1, line.find(' ') - 1));
  return names;
}

// One library serves all callers: the static is set up on the first call and stays for the rest of
// the process, so a face made from it has only itself to release.
FT_Library ftLibrary() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return lib;
}

TEST(Type1Font, AfmWithPfbAnswersNamesWidthsAndKerning) {
  TinyFolder f("tiny.pfb");
  QXError e;
  auto font = readMetricFont<FS_Type1AFM>(f.metricPath, e);
  ASSERT_TRUE(font) << utf8(e.getMessage());
  ASSERT_NE(font->getCompanion(), nullptr);
  EXPECT_EQ(font->getCompanion()->getFontFileType(), FS_FILE_PFB);
  EXPECT_EQ(utf8(font->getFamilyName(0, 0)), "Tiny Sans");
  EXPECT_EQ(utf8(font->getPostScriptName(0, 0)), "TinySans-Regular");
  EXPECT_EQ(utf8(font->getCompanion()->fontName), "TinySans-Regular");
  // The box runs left, bottom, right, top, so index 0 is the left edge and index 3 the top. A top
  // of 1075 and a height of 1374 put the bottom at -299.
  EXPECT_EQ(font->getCompanion()->fontBBox[0], -210.0f);
  EXPECT_EQ(font->getCompanion()->fontBBox[3], 1075.0f);
  EXPECT_EQ(font->getEmbedStatus(0), FS_EMBED_ALLOWED);
  EXPECT_TRUE(font->isEmbeddable(0));
  EXPECT_EQ(font->getUnitsPerEm(0), 1000);
  // A and V are 667 wide; the box is 1374 high.
  EXPECT_FLOAT_EQ(font->getTextWidth(UnicodeString(u"AV"), -1000, false, nullptr, 0), 1334.0f);
  // A negative size is measured against the em and a positive one against the box height. So -1000
  // gives (667 + 667) * 1000 / 1000 = 1334 and 1374 gives 667 * 1374 / 1374 = 667. The -80 kerning
  // of A and V is not part of the text width.
  EXPECT_FLOAT_EQ(font->getTextWidth(UnicodeString(u"A"), 1374, false, nullptr, 0), 667.0f);
  EXPECT_FLOAT_EQ(font->getPairKerningValue(u'A', u'V', -1000, false, 0), -80.0f);
  // Kerning pairs have a direction: A before V is in the table, V before A is not, and a missing
  // pair answers 0.
  EXPECT_FLOAT_EQ(font->getPairKerningValue(u'V', u'A', -1000, false, 0), 0.0f);
  // Glyph ids come from the outline file.
  FT_Face face = font->getFreeTypeFace(0);
  ASSERT_NE(face, nullptr);
  // The expected id is asked from FreeType by glyph name instead of being written as a number, so
  // the test does not depend on the glyph order in the outline file.
  EXPECT_EQ(font->getGlyphID(u'A', false, 0), FT_Get_Name_Index(face, const_cast<char*>("A")));
  EXPECT_EQ(font->getGlyphID(u'A', true, 0), GLYPH_ID_NONE);  // no vertical metrics
  EXPECT_EQ(font->getGlyphID(u'Z', false, 0), GLYPH_ID_NONE);
  // The companion's records come from FreeType.
  const FS_Type1CharMetric* a = font->getCompanion()->findRecordByName("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->WX, 667);
  // A StandardEncoding font has no custom encoding map.
  EXPECT_TRUE(font->getCompanion()->encodingNames.empty());
}

TEST(Type1Font, PfaReadsLikePfb) {
  QXError e1, e2;
  TinyFolder b("tiny.pfb"), a("tiny.pfa");
  auto pfb = readMetricFont<FS_Type1AFM>(b.metricPath, e1);
  auto pfa = readMetricFont<FS_Type1AFM>(a.metricPath, e2);
  ASSERT_TRUE(pfb && pfa);
  ASSERT_NE(pfa->getCompanion(), nullptr);
  EXPECT_EQ(pfa->getCompanion()->getFontFileType(), FS_FILE_PFA);
  // These references point into the companions that the two fonts hold, so pfb and pfa have to
  // stay alive down to the last comparison.
  FS_Type1Printer& x = *pfb->getCompanion();
  FS_Type1Printer& y = *pfa->getCompanion();
  EXPECT_EQ(x.fontName, y.fontName);
  EXPECT_EQ(x.fullName, y.fullName);
  EXPECT_EQ(x.familyName, y.familyName);
  EXPECT_EQ(x.weightName, y.weightName);
  EXPECT_EQ(x.encodingName, y.encodingName);
  EXPECT_EQ(x.underlinePosition, y.underlinePosition);
  EXPECT_EQ(utf8(y.fullName), "Tiny Sans");
  EXPECT_EQ(y.underlinePosition, -151.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(x.fontBBox[i], y.fontBBox[i]);
  EXPECT_EQ(x.glyphCount, y.glyphCount);
  EXPECT_EQ(x.mappedGlyphCount, y.mappedGlyphCount);
  EXPECT_EQ(x.encodingNames, y.encodingNames);
  EXPECT_EQ(pfa->getGlyphID(u'o', false, 0), pfb->getGlyphID(u'o', false, 0));

  // Whole programs: the same clear text (one CR per line for the PFA) and
  // the same decrypted private part.
  QXMemStream s1, s2;
  int l1[3], l2[3];
  ASSERT_TRUE(pfb->getType1FontStream(s1, l1[0], l1[1], l1[2], 0));
  ASSERT_TRUE(pfa->getType1FontStream(s2, l2[0], l2[1], l2[2], 0));
  std::string d1, d2;
  // Besides the glyph names, these calls fill d1 and d2 with the whole disassembly. The next line
  // compares those, which covers the private entries and charstrings too, so the order of the two
  // checks matters.
  EXPECT_EQ(disassembledGlyphs(program(s1), &d1), disassembledGlyphs(program(s2), &d2));
  EXPECT_EQ(d1, d2);
  // Only the clear-text length is held equal here; the encrypted and trailer lengths are not
  // compared.
  EXPECT_EQ(l1[0], l2[0]);
}

TEST(Type1Font, SubsetKeepsSeacPartsAndLoadsInFreeType) {
  for (const char* outline : {"tiny.pfb", "tiny_noleniv.pfb", "tiny.pfa"}) {
    SCOPED_TRACE(outline);
    TinyFolder f(outline);
    QXError e;
    auto font = readMetricFont<FS_Type1AFM>(f.metricPath, e);
    ASSERT_TRUE(font);
    // Aacute is not in StandardEncoding: it gets the first new code, 128.
    const uint16_t code = font->getType1CharCode(0x00C1, 0);
    EXPECT_EQ(code, 128);
    EXPECT_EQ(font->getType1CharCode(0x00C1, 0), 128);  // again: the same, no new pair
    ASSERT_NE(font->getType1CMapArray(0, 0), nullptr);
    EXPECT_EQ(font->getType1CMapArray(0, 0)->size(), 1u);
    // The code of Aacute is passed twice, so the glyph count further down also shows that a
    // repeated code adds its glyph once.
    const char codes[] = {static_cast<char>(code), static_cast<char>(code), 'T'};
    QXMemStream out;
    int l1 = 0, l2 = 0, l3 = 0;
    ASSERT_TRUE(font->getType1EmbedFont(0, codes, 3, out, l1, l2, l3, 0));
    const std::string pfb = program(out);
    // The extra 20 bytes are the PFB framing: three segment headers of 6 bytes each (marker, type,
    // four length bytes) and the 2-byte end marker, 3 * 6 + 2 = 20.
    ASSERT_EQ(pfb.size(), static_cast<size_t>(l1 + l2 + l3 + 20));
    // Only Aacute and T were asked for. A and acute come along because the charstring of Aacute is
    // a seac that builds it from those two, and .notdef belongs to every subset.
    EXPECT_EQ(disassembledGlyphs(pfb), (std::set<std::string>{".notdef", "A", "Aacute", "T", "acute"}));
    FT_Face face = nullptr;
    // FreeType reads straight from this buffer and makes no copy, so pfb must stay unchanged until
    // FT_Done_Face.
    ASSERT_EQ(FT_New_Memory_Face(ftLibrary(), reinterpret_cast<const FT_Byte*>(pfb.data()),
                                 static_cast<FT_Long>(pfb.size()), 0, &face), 0);
    EXPECT_EQ(face->num_glyphs, 5);
    FT_UInt g = FT_Get_Name_Index(face, const_cast<char*>("Aacute"));
    // FT_Get_Name_Index answers 0 for an unknown name, and 0 is also the index of .notdef. Without
    // this check the load below could succeed on the wrong glyph.
    ASSERT_NE(g, 0u);
    EXPECT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE), 0);
    EXPECT_GT(face->glyph->outline.n_points, 0);  // the base and accent were found
    FT_Done_Face(face);
  }
}

TEST(Type1Font, SubsetSegmentsKeepClearTextAndTrailer) {
  TinyFolder f("tiny.pfb");
  QXError e;
  auto font = readMetricFont<FS_Type1AFM>(f.metricPath, e);
  ASSERT_TRUE(font);
  const std::string file = readAll(f.dir.path("font.pfb"));
  QXMemStream out;
  int l1 = 0, l2 = 0, l3 = 0;
  ASSERT_TRUE(font->getType1EmbedFont(0, "A", 1, out, l1, l2, l3, 0));
  const std::string pfb = program(out);
  // A PFB segment header keeps its length in bytes 2 to 5, lowest byte first. The three lower
  // bytes are enough for a segment below 16 MB: 0x34, 0x12, 0x00 give 0x1234 = 4660.
  const uint32_t fl1 = uint8_t(file[2]) | (uint8_t(file[3]) << 8) | (uint8_t(file[4]) << 16);
  ASSERT_EQ(static_cast<uint32_t>(l1), fl1);
  // The first 6 bytes are the segment header, so this compares the header together with the clear
  // text.
  EXPECT_EQ(pfb.substr(0, 6 + l1), file.substr(0, 6 + l1));
  // The tail is the whole trailer segment: 6 header bytes, l3 bytes of text and the 2-byte end
  // marker, hence l3 + 8.
  EXPECT_EQ(pfb.substr(pfb.size() - l3 - 8), file.substr(file.size() - l3 - 8));
  EXPECT_LT(l2, static_cast<int>(file.size()) - l1 - l3);
  std::string text;
  EXPECT_EQ(disassembledGlyphs(pfb, &text), (std::set<std::string>{".notdef", "A"}));
  // The dictionary size is rewritten to the number of glyphs kept, here .notdef and A.
  EXPECT_NE(text.find("/CharStrings 2 dict dup begin"), std::string::npos);
  // Charstrings call subroutines by their index in this array, so taking one out would shift the
  // numbers of those behind it.
  EXPECT_NE(text.find("/Subrs 5 array"), std::string::npos);  // every subroutine stays
}

TEST(Type1Font, PfmWithPfbUsesTheOutlineRecords) {
  TinyFolder f("tiny.pfb", "tiny.pfm");
  QXError e;
  auto font = readMetricFont<FS_Type1PFM>(f.metricPath, e);
  ASSERT_TRUE(font) << utf8(e.getMessage());
  ASSERT_NE(font->getCompanion(), nullptr);
  EXPECT_EQ(utf8(font->getFamilyName(0, 0)), "Tiny Sans");
  EXPECT_EQ(utf8(font->getPostScriptName(0, 0)), "TinySans-Regular");
  EXPECT_EQ(font->getEncodingScheme(0), FS_ENC_STANDARD);
  // Glyph way: widths of the outline records, unit the outline box (1374).
  EXPECT_FLOAT_EQ(font->getTextWidth(UnicodeString(u"AV"), -1000, false, nullptr, 0), 1334.0f);
  EXPECT_FLOAT_EQ(font->getPairKerningValue('A', 'V', -1000, false, 0), -80.0f);
  // At 1374 the scale against the box height is 1, just as it is at -1000 against the em, so both
  // sizes give the plain -80.
  EXPECT_FLOAT_EQ(font->getPairKerningValue('A', 'V', 1374, false, 0), -80.0f);
  // PFM kerning pairs are keyed by single-byte character codes. 300 does not fit in a byte, so no
  // pair can match and the answer is 0.
  EXPECT_FLOAT_EQ(font->getPairKerningValue(300, 'V', -1000, false, 0), 0.0f);
  EXPECT_EQ(font->getType1CharCode(0x00C1, 0), 128);
  // A character that StandardEncoding has keeps its own code, 65 for A; new codes from 128 are
  // only for the ones it lacks.
  EXPECT_EQ(font->getType1CharCode('A', 0), 'A');
}

TEST(Type1Font, CompanionFollowsTheExtensionCase) {
  struct Case {
    const char* metric;
    const char* outline;
    bool found;
  } cases[] = {{"font.AFM", "font.PFB", true}, {"font.afm", "font.pfb", true},
               {"font.afm", "font.PFB", false}, {"font.AFM", "font.pfa", false}};
  // The extension of the metric file decides the case looked for: .AFM goes with .PFB and .afm
  // with .pfb. The two mixed rows count on a file system that tells upper from lower case.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.metric) + " " + c.outline);
    TempDir t;
    t.add(data("tiny.afm"), c.metric);
    t.add(data("tiny.pfb"), c.outline);
    // Nothing is loaded before the check, so the companion has to be found by the constructor
    // already.
    FS_Type1AFM font(fileUri(t.path(c.metric)), nullptr);
    EXPECT_EQ(font.getCompanion() != nullptr, c.found);
  }
  // With both outlines beside the metric file the PFB wins, although the PFA was put in the folder
  // first.
  TempDir t;
  t.add(data("tiny.afm"), "font.afm");
  t.add(data("tiny.pfa"), "font.pfa");
  t.add(data("tiny.pfb"), "font.pfb");
  FS_Type1AFM font(fileUri(t.path("font.afm")), nullptr);
  ASSERT_NE(font.getCompanion(), nullptr);
  EXPECT_EQ(font.getCompanion()->getFontFileType(), FS_FILE_PFB);
}

TEST(Type1Font, AfmWithoutCompanionHasNoProgram) {
  TempDir t;
  QXError e;
  auto font = readMetricFont<FS_Type1AFM>(t.add(data("tiny.afm"), "x.afm"), e);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->getCompanion(), nullptr);
  EXPECT_EQ(font->getEmbedStatus(0), FS_EMBED_NO_PROGRAM);
  EXPECT_EQ(font->getGlyphID('A', false, 0), GLYPH_ID_NONE);
  QXMemStream out;
  // The lengths are left unset because the call is expected to fail and nothing reads them
  // afterwards.
  int a, b, c;
  EXPECT_FALSE(font->getType1FontStream(out, a, b, c, 0));
  EXPECT_EQ(utf8(font->getPostScriptName(0, 0)), "TinySans-Regular");  // the AFM's FontName
}

TEST(Type1Font, RegistersInThePool) {
  TinyFolder f("tiny.pfb");
  QXError e;
  auto font = readMetricFont<FS_Type1AFM>(f.metricPath, e);
  ASSERT_TRUE(font);
  // The alias is given before the font goes into the pool, and the lookup by "Tiny Alias" below
  // relies on it.
  font->addAliasName(UnicodeString(u"Tiny Alias"));
  // Locals are destroyed in reverse order: the pool goes first, then guard, then the font. So the
  // pool is gone before the font whose raw pointer it was given.
  QXCommonNS::QXMutex guard(FS_GetPoolLock());
  FS_FontPool pool;
  pool.appendFontObject(font.get());
  pool.addFont(font.get());
  for (const char16_t* name : {u"Tiny Sans", u"TinySans-Regular", u"Tiny Alias", u"font.afm"}) {
    SCOPED_TRACE(utf8(UnicodeString(name)));
    FS_FontRef ref = pool.findFont(UnicodeString(name), FS_FontStyle(400, false));
    EXPECT_EQ(ref.font, font.get());
  }
}

TEST(Type1Font, ThreadsShareTheFaceAndTheCodeBook) {
  TinyFolder f("tiny.pfb");
  QXError e;
  auto font = readMetricFont<FS_Type1AFM>(f.metricPath, e, false);
  ASSERT_TRUE(font);
  // The two glyphs the font does not encode get a new code each; the other
  // characters have no glyph (code 0).
  const std::vector<int> keys = {0xC1, 0xC9, 0xE4, 0xCD, 0xD3};
  // The outer vector gets its full size before any thread starts, and each thread appends only to
  // its own codes[t], so the results need no lock.
  std::vector<std::vector<uint16_t>> codes(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value, since the loop variable changes while the threads
    // run. The rest is shared by reference and outlives them because of the join below.
    threads.emplace_back([&, t] {
      QXError le;
      font->loadFont(le, 0, nullptr);
      for (int i = 0; i < 50; ++i) {
        // Even rounds give 'A' and odd rounds 'A' + 21 = 'V', so the threads keep switching glyphs
        // on the one shared face.
        uint16_t g = font->getGlyphID('A' + (i % 2) * ('V' - 'A'), false, 0);
        FS_GlyphDrawInfo info;
        FS_GetGlyphDrawInfo(font.get(), 0, g, info, false);
        font->getPostScriptName(0, 0);
        font->getCompanion()->loadGlyph(g, false);
        // The starting key is shifted by the thread number: in round 0 thread 0 asks for 0xC1,
        // thread 1 for 0xC9, thread 2 for 0xE4. Different threads can thus be the first to need a
        // new code.
        codes[t].push_back(font->getType1CharCode(keys[(i + t) % keys.size()], 0));
      }
    });
  }
  // The code lists and the map may be read only after every thread has ended.
  for (auto& th : threads) th.join();
  EXPECT_EQ(font->getType1CMapArray(0, 0)->size(), 2u);
  std::map<int, uint16_t> byKey;
  std::set<uint16_t> seen;
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 50; ++i) {
      const int key = keys[(i + t) % keys.size()];
      // emplace leaves an existing entry alone, so it->second is the first code seen for the key
      // and each later answer, from whichever thread, must equal it.
      auto [it, fresh] = byKey.emplace(key, codes[t][i]);
      EXPECT_EQ(it->second, codes[t][i]);
      // Uniqueness is checked once per key, at its first sighting. Code 0 is left out because
      // several characters without a glyph share it.
      if (fresh && codes[t][i] != 0) {
        EXPECT_TRUE(seen.insert(codes[t][i]).second) << "code given twice";
      }
    }
}

TEST(Type1Font, FolderFactoryMakesMetricFonts) {
  TempDir t;
  t.add(data("tiny.afm"), "tiny.afm");
  t.add(data("tiny.pfb"), "tiny.pfb");
  t.add(data("tiny.pfm"), "other.pfm");
  t.add(data("tiny.pfa"), "other.pfa");
  t.add(data("tiny.pfm"), "orphan.pfm");  // no outline, not a standard font
  FS_FontFolder folder(UnicodeString::fromUTF8(t.path("")), false);
  std::vector<QXError> errors;
  auto afm = FS_CreateFontFromFile(folder, FS_FontNameKey::fromFileName(UnicodeString(u"tiny.afm")),
                                   false, errors);
  ASSERT_TRUE(afm);
  EXPECT_EQ(afm->getFontFileType(), FS_FILE_AFM);
  EXPECT_TRUE(afm->isA(FS_Type1::getStaticTypeID()));
  EXPECT_EQ(utf8(afm->getTypeName()), "FS_Type1AFM");
  auto pfm = FS_CreateFontFromFile(folder, FS_FontNameKey::fromFileName(UnicodeString(u"other.pfm")),
                                   false, errors);
  ASSERT_TRUE(pfm);
  EXPECT_EQ(pfm->getFontFileType(), FS_FILE_PFM);
  QXError e;
  // The factory is only asked for the object; the font is loaded here before a glyph id is
  // requested.
  ASSERT_TRUE(pfm->loadFont(e, 0, nullptr));
  EXPECT_NE(pfm->getGlyphID('A', false, 0), GLYPH_ID_NONE);
  EXPECT_FALSE(FS_CreateFontFromFile(folder, FS_FontNameKey::fromFileName(UnicodeString(u"orphan.pfm")),
                                     false, errors));
}

}  // namespace

}  // namespace type1_font_test
