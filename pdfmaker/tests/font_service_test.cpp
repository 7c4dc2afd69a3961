// Font service access through the writer: the font cache, base font names, new records, glyph
// ids and widths (FreeType's advances as the oracle), registration and missing glyphs.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <string>

#include "font_table.h"
#include "pdf_context.h"
#include "pdfmaker/pl_api.h"
#include "test_support.h"

namespace font_service_test {

namespace {

using QXFontService_NS::FontServiceOpen;

// toUTF8String appends to the string it is given, so out has to start empty. Tests also pass
// char16_t names straight in, which convert to UnicodeString on the call.
std::string Utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// The font service is opened once for the suite, while each test gets its own context in SetUp and
// gives it back in TearDown. Checks on cache sizes and table indexes, such as two cached fonts or
// record 0, rely on starting from a fresh context.
class FontService : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_EQ(FontServiceOpen(nullptr), 0); }
  void SetUp() override { ASSERT_EQ(pl_Initial(&pdf, 5), 0); }
  void TearDown() override { pl_Finish(&pdf); }

  // The returned pointer belongs to the context's font cache, so tests compare it and read through
  // it but do not free it. A failed open is reported through EXPECT with the face name, and the
  // test goes on.
  C_Pdf::ServiceFont* Open(const char16_t* face, int32_t weight = 400) {
    C_Pdf::ServiceFont* f = nullptr;
    EXPECT_EQ(pdf->openFontInfo(face, weight, false, &f), 0) << Utf8(face);
    return f;
  }

  // Advance of the character's glyph in thousandths of the em, as FreeType reads the file.
  static int32_t FreeTypeWidth(const C_Pdf::ServiceFont& f, uint16_t ch) {
    FT_Library lib;
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    const std::string path = Utf8(f.info.getFontFileName().getLocalPath());
    // A font collection holds several faces in one file, so the face index the service chose has
    // to be passed on; index 0 could measure a different face of the same file.
    EXPECT_EQ(FT_New_Face(lib, path.c_str(), f.info.getFaceIndex(), &face), 0) << path;
    const FT_UInt glyph = FT_Get_Char_Index(face, ch);
    // FT_LOAD_NO_SCALE leaves the metrics in font design units, so no pixel size has to be set
    // first and no hinting or scaling changes the advance.
    EXPECT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE), 0);
    // The factor 1000.0 makes this a floating point division, and the fraction survives until
    // lround. For example, an advance of 1401 units in an em of 2048 gives 684.08, which is
    // returned as 684.
    const double w = face->glyph->metrics.horiAdvance * 1000.0 / face->units_per_EM;
    // The face is released before the library: FT_Done_FreeType also destroys the faces still open
    // in it, so the reverse order would release this one twice.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return static_cast<int32_t>(std::lround(w));
  }

  C_Pdf* pdf = nullptr;
};

TEST_F(FontService, OneFontPerFaceWeightAndStyle) {
  C_Pdf::ServiceFont* a = Open(u"DejaVu Sans");
  ASSERT_NE(a, nullptr);
  // Comparing pointers, not contents, shows that the second request is answered from the cache and
  // not by opening the font again.
  EXPECT_EQ(Open(u"DejaVu Sans"), a);
  C_Pdf::ServiceFont* bold = Open(u"DejaVu Sans", 700);
  EXPECT_NE(bold, a);
  // Three successful opens leave two entries, one for weight 400 and one for 700.
  EXPECT_EQ(pdf->fonts().service.fonts.size(), 2u);

  // An unknown face fails and is asked again next time: nothing is cached for it.
  C_Pdf::ServiceFont* none = nullptr;
  FaceIdentity id;
  // The identity is filled in although the open fails: passing true as the third argument is
  // expected to come back as style 2 in id, while the font pointer stays null.
  EXPECT_EQ(pdf->openFontInfo(u"No Such Face", 400, true, &none, &id), 1001);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(pdf->errorCode, 1001);
  EXPECT_EQ(Utf8(pdf->errorMessage),
            "Font Module Error : Font Not Found\nFont name is : No Such Face");
  EXPECT_EQ(id.style, 2);
  EXPECT_EQ(pdf->fonts().service.fonts.size(), 2u);
  EXPECT_EQ(pdf->openFontInfo(u"No Such Face", 400, true, &none), 1001);
}

TEST_F(FontService, BaseFontNamesAreThePostScriptNames) {
  struct Case {
    const char16_t* face;
    int32_t weight, style, language;
    const char* name;
  } cases[] = {
      {u"DejaVu Sans", 400, 0, kLangNone, "DejaVuSans"},
      {u"DejaVu Sans", 700, 0, kLangNone, "DejaVuSans-Bold"},
      {u"IPAexGothic", 400, 0, kLangJapanese, "IPAexGothic"},
      {u"Noto Sans CJK JP", 400, 0, kLangJapanese, "NotoSansCJKjp-Regular"},
  };
  for (const Case& c : cases) {
    std::string name;
    // The argument order differs from openFontInfo: here the style comes before the weight. Both
    // are int32_t, so swapping them would compile without complaint.
    ASSERT_EQ(pdf->resolveBaseFontName(c.face, c.style, c.weight, c.language, &name), 0);
    EXPECT_EQ(name, c.name) << Utf8(c.face);
  }
  // Kept on each opened face by language and style.
  const auto keptNames = [&] {
    // Sums the names kept over all cached fonts, so a name added to any one of them changes the
    // count.
    size_t n = 0;
    for (const auto& [key, font] : pdf->fonts().service.fonts) n += font->memo.baseNames.size();
    return n;
  };
  // The four cases open four different fonts, DejaVu Sans counting once for each weight, and each
  // keeps a single name.
  EXPECT_EQ(keptNames(), 4u);
  std::string name;
  // Repeats the second case; the unchanged count afterwards shows that the kept name was found
  // again under its language and style.
  ASSERT_EQ(pdf->resolveBaseFontName(u"DejaVu Sans", 0, 700, kLangNone, &name), 0);
  EXPECT_EQ(name, "DejaVuSans-Bold");
  EXPECT_EQ(keptNames(), 4u);
  // A face that cannot be opened has no entry to keep a name on, so the failure must leave the
  // count at 4.
  EXPECT_EQ(pdf->resolveBaseFontName(u"No Such Face", 0, 400, kLangNone, &name), 1001);
  EXPECT_EQ(keptNames(), 4u);
}

TEST_F(FontService, NameEscapesAndStandardNames) {
  // The number sign introduces an escape in a PDF name and so has to be escaped itself, as #23.
  // The slash, percent sign and parentheses are PDF delimiters and would end the name early if
  // they were written as they are.
  EXPECT_EQ(pdfw_escapeName("A#B%C/D(E)"), "A#23B#25C#2FD#28E#29");
  // Bytes above the ASCII range are escaped one by one, while the comma before the style stays
  // readable. In the literal, the comma also ends the hexadecimal escape \xA0.
  EXPECT_EQ(pdfw_escapeName("\x82\xA0,Bold"), "#82#A0,Bold");
  EXPECT_TRUE(pdfw_isBase14Name("Times"));
  EXPECT_TRUE(pdfw_isBase14Name("ZapfDingbats"));
  // The comparison respects case, so a lower-case spelling is not taken for a standard name.
  EXPECT_FALSE(pdfw_isBase14Name("helvetica"));
  EXPECT_FALSE(pdfw_isBase14Name("Arial"));
  EXPECT_STREQ(pdfw_languageCodePage(kLangNone), "cp1252");
  EXPECT_STREQ(pdfw_languageCodePage(9), "cp932");
}

TEST_F(FontService, FaceStyleAndVerticalGlyphs) {
  int32_t style = 0, weight = 0, flags = 0;
  ASSERT_EQ(pdf->getFontStyleFlags(u"DejaVu Sans", 0, 700, &style, &weight, &flags), 0);
  EXPECT_EQ(weight, 700);
  EXPECT_EQ(flags, 2 | 16);
  // Cleared so that a bit left over from the bold call cannot pass for a result of the regular
  // one.
  flags = 0;
  ASSERT_EQ(pdf->getFontStyleFlags(u"DejaVu Sans", 0, 400, &style, &weight, &flags), 0);
  EXPECT_EQ(flags, 4 | 16);
  // Starts as the opposite of the expected answer, so a call that returned 0 without setting it
  // would be noticed. The false it leaves behind does the same for the second call.
  bool vertical = true;
  ASSERT_EQ(pdf->hasVerticalGlyphs(u"DejaVu Sans", 0, 400, &vertical), 0);
  EXPECT_FALSE(vertical);
  ASSERT_EQ(pdf->hasVerticalGlyphs(u"IPAexGothic", 0, 400, &vertical), 0);
  EXPECT_TRUE(vertical);

  int faces = 0;
  // The lambda captures nothing, so it can convert to a plain callback pointer; the counter
  // travels through the user argument instead. Returning 0 lets the enumeration go on, which the
  // count of at least two faces depends on.
  const auto count = [](QXFontService_NS::FS_FontResourceType, const QXFontService_NS::FS_EnumLogFontEx*,
                        const QXFontService_NS::FS_NewTextMetricEx*, void* user) {
    ++*static_cast<int*>(user);
    return 0;
  };
  EXPECT_EQ(pdfw_enumFontFamilies(*pdf, u"DejaVu Sans", count, &faces), 0);
  EXPECT_GE(faces, 2);  // at least Book and Bold
}

TEST_F(FontService, WidthsAreTheFontsAdvances) {
  struct Case {
    const char16_t* face;
    std::u16string text;
  } cases[] = {
      {u"DejaVu Sans", u"AWi .\u00E9\u20AC"},
      {u"IPAexGothic", u"AWi\u3042\u6F22\u30FC"},
      {u"Noto Sans CJK JP", u"AWi\u3042\u6F22\uAC00"},
  };
  for (const Case& c : cases) {
    FontRecord r;
    C_Pdf::ServiceFont* f = nullptr;
    // The open also fills the record's face identity. The width calls below receive the record and
    // not the font pointer, so this is what tells them which font to measure.
    ASSERT_EQ(pdf->openFontInfo(c.face, 400, false, &f, &r.face), 0);
    // The sample characters all lie in the Basic Multilingual Plane, so one char16_t is one
    // character. A character written as a surrogate pair would be looked up as two halves.
    for (char16_t ch : c.text) {
      uint16_t glyph = 0;
      // Neither starting value is an expected result, so an output that was never written fails
      // the comparisons.
      int32_t width = -1, origin = -1;
      ASSERT_EQ(pdf->getGlyphAndWidth(r, ch, &glyph, -1000, &width, &origin, false), 0);
      EXPECT_NE(glyph, 0) << Utf8(c.face) << " U+" << std::hex << static_cast<int>(ch);
      EXPECT_EQ(width, FreeTypeWidth(*f, ch)) << Utf8(c.face) << " U+" << std::hex << static_cast<int>(ch);
      EXPECT_EQ(origin, 0);
      int32_t byGlyph = -1;
      // Measuring by the glyph id just found must agree with measuring by character, since text
      // can be registered either way.
      ASSERT_EQ(pdf->getGlyphIdWidth(r, glyph, -1000, &byGlyph), 0);
      EXPECT_EQ(byGlyph, width);
    }
    // Vertical text also gives the glyph's vertical origin, never 0.
    uint16_t glyph = 0;
    int32_t width = 0, origin = 0;
    // DejaVu Sans has no glyph for this character, so in that round the origin belongs to glyph 0
    // and still has to be positive.
    ASSERT_EQ(pdf->getGlyphAndWidth(r, u'\u3042', &glyph, -1000, &width, &origin, true), 0);
    EXPECT_GT(origin, 0) << Utf8(c.face);
  }
}

TEST_F(FontService, MissingGlyphs) {
  FontRecord r;
  C_Pdf::ServiceFont* f = nullptr;
  ASSERT_EQ(pdf->openFontInfo(u"DejaVu Sans", 400, false, &f, &r.face), 0);
  // Starts at a nonzero id, so the expected 0 must have been written by the call.
  uint16_t glyph = 7;
  int32_t width = 0, origin = 0;
  // Option clear: glyph 0 with its width, no error; the character and face are kept.
  ASSERT_EQ(pdf->getGlyphAndWidth(r, 0x6F22, &glyph, -1000, &width, &origin, false), 0);
  EXPECT_EQ(glyph, 0);
  int32_t notdef = 0;
  // Glyph 0 is the font's glyph for missing characters. Its width measured directly is what the
  // missing character must have been given.
  pdf->getGlyphIdWidth(r, 0, -1000, &notdef);
  EXPECT_EQ(width, notdef);
  char16_t ch = 0;
  char16_t face[64] = {};
  pl_GetMissGlyphChar(pdf, &ch);
  pl_GetCurAssignedFont(pdf, face);
  EXPECT_EQ(ch, 0x6F22);
  EXPECT_EQ(std::u16string(face), u"DejaVu Sans");

  pl_PutMissGlyphOpt(pdf, 2);  // only exactly 1 turns the option on
  EXPECT_EQ(pdf->getGlyphAndWidth(r, 0x6F22, &glyph, -1000, &width, &origin, false), 0);
  pl_PutMissGlyphOpt(pdf, 1);
  // A different missing character from the one above, so the check after the next read shows that
  // the kept character was replaced by this failure.
  EXPECT_EQ(pdf->getGlyphAndWidth(r, 0x3042, &glyph, -1000, &width, &origin, false), 1002);
  EXPECT_EQ(Utf8(pdf->errorMessage),
            "Font Module Error : Can't Get Character Width\nFont name is : DejaVu Sans");
  pl_GetMissGlyphChar(pdf, &ch);
  EXPECT_EQ(ch, 0x3042);
  bool found = true;
  // Looking up the glyph id alone fails with its own code, 1003, where asking for the width gives
  // 1002. The found flag starts true and has to be cleared by the call.
  EXPECT_EQ(pdf->getGlyphId(*f, 0x3043, false, &glyph, u"DejaVu Sans", &found), 1003);
  EXPECT_FALSE(found);

  bool present = true;
  FaceIdentity eudc;
  // This check reports 1005 with a message naming the code point, so the three ways of meeting a
  // missing glyph can be told apart by code.
  EXPECT_EQ(pdf->checkGlyphOrEudc(*f, 0x3042, u"DejaVu Sans", &eudc, &present), 1005);
  EXPECT_FALSE(present);
  EXPECT_EQ(Utf8(pdf->errorMessage), "Glyph not found : U+3042\nFont name is : DejaVu Sans");
  EXPECT_EQ(pdf->checkGlyphOrEudc(*f, u'A', u"DejaVu Sans", &eudc, &present), 0);
  EXPECT_TRUE(present);
}

TEST_F(FontService, SimpleTrueTypeRecordRegistersWinAnsiCodes) {
  FontKey key;
  key.face = u"DejaVu Sans";
  key.baseFont = "DejaVuSans";
  key.variant = kVariantUcs2;
  FontRecord r;
  ASSERT_EQ(pdf->createFontRecord(r, key), 0);
  EXPECT_EQ(r.subtype, "TrueType");
  EXPECT_EQ(r.encoding, "WinAnsiEncoding");
  EXPECT_EQ(r.descriptor.fontName, "DejaVuSans");
  EXPECT_EQ(r.usage, kUsageCharacters);
  // push_back stores a copy. The calls below address the record by its index in the table, and r
  // no longer changes with it.
  pdf->fonts().table.push_back(r);

  C_Pdf::ServiceFont* f = Open(u"DejaVu Sans");
  int32_t width = 0;
  ASSERT_EQ(pdf->registerCharacterInRecord(0, u'A', &width, false), 0);
  EXPECT_EQ(width, FreeTypeWidth(*f, u'A'));
  // The euro sign is U+20AC in Unicode but 0x80 in WinAnsi, so it shows that codes is keyed by the
  // encoded byte while the entry keeps the Unicode value.
  ASSERT_EQ(pdf->registerCharacterInRecord(0, 0x20AC, &width, false), 0);
  // A character without a WinAnsi code has a width but no code.
  ASSERT_EQ(pdf->registerCharacterInRecord(0, 0x0416, &width, false), 0);
  EXPECT_EQ(width, FreeTypeWidth(*f, 0x0416));
  // The table does not grow after this point, so the reference stays valid to the end of the test.
  const FontRecord& t = pdf->fonts().table[0];
  ASSERT_EQ(t.codes.size(), 2u);
  EXPECT_EQ(t.codes.at(0x41).unicode, u'A');
  EXPECT_EQ(t.codes.at(0x80).unicode, 0x20AC);
  EXPECT_EQ(t.unicodes.count(0x0416), 0u);
  // Known characters come from the record.
  pdf->fonts().table[0].unicodes[u'A'].width = 1;
  // The stored width was just changed to 1, a value the font would not give. Getting 1 back shows
  // that a known character is not measured again.
  ASSERT_EQ(pdf->registerCharacterInRecord(0, u'A', &width, false), 0);
  EXPECT_EQ(width, 1);
  // The table holds one record, so index 1 is the first one past its end.
  EXPECT_EQ(pdf->registerCharacterInRecord(1, u'A', &width, false), kErrRange);
}

#ifdef PDFMAKER_HAVE_RESBANK
TEST_F(FontService, Type0RecordRegistersCidsExceptDefaultWidths) {
  FontKey key;
  key.language = kLangJapanese;
  key.variant = kVariantUcs2;
  key.face = u"IPAexGothic";
  key.baseFont = "IPAexGothic";
  FontRecord r;
  ASSERT_EQ(pdf->createFontRecord(r, key), 0);
  EXPECT_EQ(r.subtype, "Type0");
  EXPECT_EQ(r.encoding, "UniJIS-UCS2-H");
  EXPECT_EQ(r.descendant.subtype, "CIDFontType2");
  EXPECT_EQ(r.descendant.cidSystemInfo.ordering, "Japan1");
  EXPECT_EQ(r.cidOrdering, 1u);
  // This is the width a CID has when the record lists none for it, which is why characters of
  // exactly this width need no entry.
  EXPECT_EQ(r.defaultWidth, 1000);
  pdf->fonts().table.push_back(r);

  int32_t width = 0;
  ASSERT_EQ(pdf->registerCharacterInRecord(0, 0x3042, &width, false), 0);
  EXPECT_EQ(width, 1000);  // the default width: not registered
  // The Latin letter is narrower than the em in this proportional font, so its width differs from
  // the default and has to be recorded.
  ASSERT_EQ(pdf->registerCharacterInRecord(0, u'A', &width, false), 0);
  EXPECT_NE(width, 1000);
  const FontRecord& t = pdf->fonts().table[0];
  ASSERT_EQ(t.codes.size(), 1u);
  // In Adobe-Japan1 the printable ASCII characters start with the space at CID 1, so "A" is 0x41 -
  // 0x20 + 1 = 34.
  EXPECT_EQ(t.codes.begin()->first, 34);  // Adobe-Japan1 CID of "A"
  EXPECT_EQ(t.unicodes.at(u'A').code, 34);
}
#endif

}  // namespace

namespace {

// Keys made here differ in their usage alone, so different lookup results for them come from the
// usage and not from the face or name.
FontKey DejaVuKey(int32_t usage) {
  FontKey key;
  key.face = u"DejaVu Sans";
  key.baseFont = "DejaVuSans";
  key.variant = kVariantUcs2;
  key.usage = usage;
  return key;
}

// The values start at -1, which no check expects, so an output the lookup left alone cannot look
// like a match at index 0.
struct FindResult {
  int32_t error = -1, code = -1, index = -1;
};

// Works on a selection of its own, so a lookup does not disturb the positions collected in the
// caller's selection.
FindResult Find(C_Pdf* p, const FontKey& key) {
  FontSelection sel;
  sel.baseFont = key.baseFont;
  FindResult r;
  r.error = p->findFontResource(sel, key, &r.code, &r.index);
  return r;
}

TEST_F(FontService, RecordsAreReusedVariedAndShared) {
  const FontKey chars = DejaVuKey(kUsageCharacters), glyphs = DejaVuKey(kUsageGlyphIds);
  std::vector<std::string> failures;
  // Notes the failed condition and goes on, so the drawing callback runs to its end and the
  // document is completed. The list is reported in one go afterwards.
  const auto expect = [&](bool ok, const std::string& what) {
    if (!ok) failures.push_back(what);
  };
  // The callback runs once for each page with the same context, so records added on page 0 are
  // still in the table when page 1 looks for them.
  WriteToString(2, [&](C_Pdf* p, int page) {
    FontContext& fc = p->fonts();
    FontSelection sel;
    sel.baseFont = "DejaVuSans";
    if (page == 0) {
      expect(Find(p, chars).code == 0, "nothing to reuse at first");
      expect(p->addFontResource(sel, chars) == 0 && fc.table.size() == 1, "a new record");
      expect(sel.horizontalPosition == 0, "first position");
      const FindResult again = Find(p, chars);
      expect(again.code == 1 && again.index == 0, "found in this content");
      // The whole document is searched after the content: code 6 replaces the content's 5.
      expect(Find(p, glyphs).code == 6, "text by glyph ids needs a variant");
      expect(p->addFontResource(sel, glyphs) == 0 && fc.table.size() == 2, "the variant");
      const FontRecord& v = fc.table[1];
      // The variant takes over the font's name and descriptor name but starts without codes: its
      // text is identified by glyph ids, and codes gathered for characters would not fit it.
      expect(v.usage == kUsageGlyphIds && v.baseFont == "DejaVuSans" &&
                 v.descriptor.fontName == fc.table[0].descriptor.fontName && v.codes.empty(),
             "the variant shares the font");
      expect(fc.resources.size() == 2 && fc.resources[1].tableIndex == 1 &&
                 fc.resources[1].objectNumber > fc.resources[0].objectNumber,
             "one resource per record");
      expect(sel.horizontalPosition == 1, "second position");
    } else {
      // Another page takes the document's record into its own list.
      const FindResult shared = Find(p, chars);
      expect(shared.code == 2 && shared.index == 0, "found in the document");
      // Finding the record also changes the page: its table index, 0, is entered in the current
      // target's font list, without adding a record.
      expect(p->currentTarget->resources.fontList == std::vector<int32_t>{0}, "page list");
      expect(fc.table.size() == 2, "no new record");
    }
  });
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

TEST_F(FontService, SameBaseNameInAnotherLanguageIsRefused) {
  int32_t error = 0;
  std::string message;
  WriteToString(1, [&](C_Pdf* p, int) {
    FontKey western = DejaVuKey(kUsageCharacters);
    western.variant = kVariantIdentity;
    FontSelection sel;
    sel.baseFont = western.baseFont;
    // Leaves error at 0 if the first record cannot be added, and the expectation of 3312 after the
    // document is written then fails.
    if (p->addFontResource(sel, western) != 0) return;
    FontKey japanese = western;
    japanese.language = kLangJapanese;
    // The second key differs from the stored record in its language alone. The lookup itself
    // refuses it, before any attempt to add a record.
    error = Find(p, japanese).error;
    p->errorMessage.toUTF8String(message);
  });
  EXPECT_EQ(error, 3312);
  EXPECT_EQ(message, "Invalid Language Type Error (1)");
}

}  // namespace

namespace {

// A face without a PostScript name, added at run time: named from its family name in the
// language's code page, without spaces, with the style the font reports.
TEST_F(FontService, FaceWithoutPostScriptNameIsNamedFromItsFamily) {
  QXFontService_NS::FS_ExtraFontManager extras;
  QXCommonNS::QXError error;
  const std::string path = std::string(FORMPEN_TEST_DATA) + "/fonts/nopsname.ttf";
  ASSERT_GE(extras.appendExtraFont(
                QXCommonNS::QXUri(UnicodeString::fromUTF8(path), QXCommonNS::QXUri::FILE_PATH),
                UnicodeString(), 0, 0, QXFontService_NS::FS_FILE_NONE, &error),
            0);
  const UnicodeString family = UnicodeString::fromUTF8("テスト ゴシック");
  std::string name;
  // Asked before the manager is attached, so the family is unknown. The same request succeeds
  // below, which means the failure must not be remembered.
  EXPECT_EQ(pdf->resolveBaseFontName(family, 0, 700, kLangJapanese, &name), 1001);
  pl_SetExtraFontManager(pdf, &extras);
  ASSERT_EQ(pdf->resolveBaseFontName(family, 0, 700, kLangJapanese, &name), 0);
  // "テストゴシック" in code page 932, escaped.
  EXPECT_EQ(name, "#83e#83X#83g#83S#83V#83b#83N,Bold");
  // Same family and weight with another style value. The name kept by the call above must not be
  // returned here, as names are kept by style.
  ASSERT_EQ(pdf->resolveBaseFontName(family, 0x100, 700, kLangJapanese, &name), 0);
  EXPECT_EQ(name, "#83e#83X#83g#83S#83V#83b#83N,BoldItalic");
  // The manager is a local object and is destroyed at the end of this body, before TearDown
  // finishes the context, so it is detached first.
  pl_SetExtraFontManager(pdf, nullptr);
}

}  // namespace

}  // namespace font_service_test
